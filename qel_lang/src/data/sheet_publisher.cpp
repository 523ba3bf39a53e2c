// The sheet publisher: the "SheetWrite" statements of a data source, carried out after
// post-processing into workbooks opened for writing, each saved once at the end.
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/map_handles.h"
#include "kiv/ordered_set.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/message.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/excel_data_source.h"
#include "kivqel/private/sheet_connections.h"

// Collects spreadsheet writes in a queue and carries them out together, in queue order, in
// publish(). A connection has to be registered with addConnection() before a write that names it
// is run. run() opens a workbook at the first write to its connection and keeps it in open_, so
// later writes to that connection go into the same workbook. Saving comes last, after the whole
// queue has succeeded.
KIV_RTTI_DEFINE(KivQelSheetPublisherI, KivQelResultPublisherI)

namespace {

// Deletes the publisher when the environment ends: the model's list of publishers does not own it.
class PublisherKeeper : public KivDestroyableI {
public:
  PublisherKeeper(KivEnvI* env, KivQelSheetPublisherI* publisher) : KivDestroyableI(env), publisher_(publisher) {}
  ~PublisherKeeper() override { delete publisher_; }

private:
  KivQelSheetPublisherI* publisher_;
};

}  // namespace

KivQelSheetPublisherI::KivQelSheetPublisherI(KivEnvI* env, const char* name)
    : KivQelResultPublisherI(env), name_(name != nullptr ? name : "") {
  // The keeper deletes this object, so a publisher must be created with new and must not be
  // deleted by anyone else, or it would be freed twice.
  new (env) PublisherKeeper(env, this);
}

KivQelSheetPublisherI::~KivQelSheetPublisherI() = default;

void KivQelSheetPublisherI::addConnection(const char* connection, const std::string& fileText,
                                          const std::string& fullPath) {
  // emplace keeps the first definition of a connection, so registering the same name again before
  // each write changes nothing.
  connections_.emplace(connection, KivQelSheetDefinition{fileText, fullPath});
}

void KivQelSheetPublisherI::queueWrite(const char* connection, const char* element, const char* range,
                                       const KivQelLocationI* location) {
  // A null range is stored as empty text. The range is kept unresolved here; run() resolves it
  // when the write is carried out.
  writes_.push_back(Write{connection, element, range != nullptr ? range : "", location});
}

void KivQelSheetPublisherI::closeDataSources(bool save) {
  for (auto& [name, source] : open_)
    if (save) source->save();
  open_.clear();
}

void KivQelSheetPublisherI::publish() {
  // However publishing ends, no workbook stays open; only a complete run saves them.
  KivAtScopeExit close([this] { open_.clear(); });
  for (const Write& write : writes_) {
    try {
      run(write);
    } catch (const KivQelException& e) {
      // The first failure ends the run: with three writes queued and the second failing, the third
      // is not run and the first is not saved.
      open_.clear();
      getErrorHandler()->reportFatal(*e.getQelMessage(), write.location);
      return;
    } catch (const KivException& e) {
      open_.clear();
      KivQelMessageImpl message(e);
      getErrorHandler()->reportFatal(message, write.location);
      return;
    }
  }
  // This stands outside the try block, so an exception from save() goes on to the caller while the
  // scope guard still clears open_.
  closeDataSources(true);
}

void KivQelSheetPublisherI::run(const Write& write) {
  auto open = open_.find(write.connection);
  if (open == open_.end()) {
    // at() throws when the connection was not registered, where operator[] would make an empty
    // definition and go on with an empty path.
    const KivQelSheetDefinition& definition = connections_.at(write.connection);
    std::unique_ptr<KivExcelDataSourceI> source(
        new (getEnv()) KivExcelDataSourceI(getEnv(), KivQelNativePath(definition.second.c_str()).c_str(), false));
    // The entry is made only after the constructor has succeeded, so a workbook that fails to open
    // leaves nothing in open_ to be saved.
    open = open_.emplace(write.connection, std::move(source)).first;
  }
  KivExcelDataSourceI& sheet = *open->second;
  const char* range = resolveText(write.range.c_str());
  KivQelElementI* element = getElement(write.element.c_str());
  // An absent element gets kind 0, which has no case below and so ends in the same error as an
  // unsupported type.
  const KivInt kind = element != nullptr ? element->getElementType() : 0;
  switch (kind) {
    case 1:
      sheet.writeInt(element->asInt(), range);
      return;
    case 2:
      sheet.writeNum(element->asNum(), range);
      return;
    case 3:
      sheet.writeSymbol(getEnv()->makeSymbol(element->asString()), range);
      return;
    case 5:
      sheet.writeNumMap(static_cast<KivMapI*>(element->asNumMap().getImpl()), range);
      return;
    case 6:
      sheet.writeIntMap(static_cast<KivMapI*>(element->asIntMap().getImpl()), range);
      return;
    case 7:
      sheet.writeSymbolMap(static_cast<KivMapI*>(element->asStringMap().getImpl()), range);
      return;
    case 8: {
      // The value of an array of tuples is its tuple map.
      const KivQelValue value = element->getValue();
      // The break leaves the switch for the error below, so the cast is reached only with a
      // non-null object.
      if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) break;
      sheet.writeTupleMap(static_cast<KivTupleMapI*>(value.getObject()), range);
      return;
    }
    case 13:
      sheet.writeNumSet(element->asNumSet().getImpl(), range);
      return;
    case 14:
      sheet.writeIntSet(element->asIntSet().getImpl(), range);
      return;
    case 15:
      sheet.writeSymbolSet(element->asStringSet().getImpl(), range);
      return;
    case 16:
      sheet.writeTupleSet(element->asTupleSet().getImpl(), range);
      return;
    default:
      break;
  }
  KivQelDataDefaultLoader::Error error(KivQelKeyId::DATA_102_DATA_LOADER_DB_TYPE_NOT_SUPPORTED);
  error.addStringArgument(write.element).addStringArgument("");
  throw error;
}
