// The spreadsheet statements of data files: "SheetConnection" opens a workbook for reading,
// "SheetRead" fills an element from a range, "SheetWrite" queues a write in the sheet publisher.
#include "kiv/env.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_map.h"
#include "kivqel/data_source.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/private/data_loader.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/excel_data_source.h"
#include "kivqel/private/sheet_connections.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"

namespace {

// Checks and carries out the spreadsheet statements as the loader meets them. A connection must be
// declared first: sheetConnection() records its definition and opens the workbook, and reads then
// look it up among the open workbooks. Writes need only the definition and are handed to a
// publisher registered with the model. The state shared by the statements is sheets_, created by
// the first connection that gets past the name check, so the other methods must allow for it being
// null. Failures leave as exceptions.
constexpr const char* SheetUnit = "src/data/sheet";

using Error = KivQelDataDefaultLoader::Error;

[[noreturn]] void sheetStatementsRaise(KivQelKeyId key, const char* first) {
  Error error(key);
  error.addStringArgument(first);
  throw error;
}

// Called first in each statement, so that in cloud mode nothing is resolved, opened or queued
// before the refusal.
void refuseInCloudMode(const char* operation) {
  if (KivQelGetCloudMode()) sheetStatementsRaise(KivQelKeyId::CLOUD_UNSUPPORTED_SHEET_OP1, operation);
}

// Integers, floats and strings; in a set also tuples of those; in an array also arrays of those and
// tuples of them.
bool isScalar(const KivQelType* type) { return type->isInt() || type->isFloat() || type->isString(); }

// Tuples are checked component by component, to any depth: a set of <int, <string, float>> passes,
// while one array or set among the components refuses the whole type.
bool isSetItemReadable(const KivQelType* type) {
  if (isScalar(type)) return true;
  if (!type->isTuple()) return false;
  const KivQelTupleType* tuple = type->asTuple();
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i)
    if (!isSetItemReadable(tuple->getComponentType(i))) return false;
  return true;
}

// Unlike the check for set items, this one accepts arrays, both as the item and inside a tuple; a
// set anywhere is refused. The number of dimensions is not limited here but in sheetReadElement().
bool isArrayItemReadable(const KivQelType* type) {
  // Nested arrays are walked in a loop; tuples by their components.
  while (type->isArray()) type = type->asArray()->getItemType();
  if (isScalar(type)) return true;
  if (!type->isTuple()) return false;
  const KivQelTupleType* tuple = type->asTuple();
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i)
    if (!isArrayItemReadable(tuple->getComponentType(i))) return false;
  return true;
}

bool isSheetReadable(const KivQelType* type) {
  if (isScalar(type)) return true;
  if (type->isSet()) return isSetItemReadable(type->asSet()->getItemType());
  if (type->isArray()) return isArrayItemReadable(type->asArray()->getItemType());
  return false;
}

// Counts the array levels down to the first item type that is not an array: 0 for int, 1 for an
// array of int, 2 for an array of arrays of int.
KivInt dimensionsOf(const KivQelType* type) {
  KivInt count = 0;
  for (; type->isArray(); type = type->asArray()->getItemType()) ++count;
  return count;
}

}  // namespace

KivQelSheetConnections::KivQelSheetConnections() = default;
KivQelSheetConnections::~KivQelSheetConnections() = default;

void KivQelDataElementLoader::sheetConnection(const char* name, const char* file) {
  refuseInCloudMode("sheetConnection");
  const std::string fileText = resolveStringArgument(file) != nullptr ? resolveStringArgument(file) : "";
  KivQelModelI* model = store_->getModel();
  // A connection may not take the name of a model element. Without a model or an element table
  // there is nothing to compare with and the check is skipped.
  if (model != nullptr && model->getElementTable() != nullptr && model->getElementTable()->hasName(name))
    sheetStatementsRaise(KivQelKeyId::DATA_009_DATA_LOADER_NAME_EXISTS, name);
  if (!sheets_) sheets_ = std::make_unique<KivQelSheetConnections>();
  if (sheets_->definitions.count(name) != 0)
    sheetStatementsRaise(KivQelKeyId::DATA_201_DATA_LOADER_SHEET_ALREADY_DEFINED, name);
  // Points into fileText, which lives to the end of the method; without a model or settings the
  // text is used as written.
  const char* resolved = fileText.c_str();
  if (model != nullptr && model->getSettings() != nullptr)
    resolved = model->getSettings()->getResourceResolver()->resolve(source_ != nullptr ? source_->getName() : nullptr,
                                                                    fileText.c_str());
  if (!KivQelFileExists(resolved)) {
    Error error(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE);
    error.addStringArgument(resolved);
    throw error;
  }
  const std::string fullPath = KivQelMakeAbsolutePath(resolved);
  std::unique_ptr<KivExcelDataSourceI> source(
      new (env_) KivExcelDataSourceI(env_, KivQelNativePath(fullPath.c_str()).c_str(), true));
  // Both maps are filled only after the workbook has opened, so a failed open does not leave the
  // name taken.
  sheets_->open[name] = std::move(source);
  sheets_->definitions[name] = {fileText, fullPath};
}

void KivQelDataElementLoader::sheetReadElement(const char* element, const char* connection, const char* range) {
  refuseInCloudMode("sheetRead");
  const char* text = resolveStringArgument(range);
  // A redefinition may name any element of the store, otherwise the element has to be a pending
  // one. The value also brings the type and, for collections, the object to fill.
  KivQelValue value = redefining_ ? store_->getAny(element) : store_->getPending(element);
  const KivQelType* type = value.getType();
  if (type == nullptr || !isSheetReadable(type)) {
    Error error(KivQelKeyId::DATA_203_DATA_LOADER_SHEET_TYPE_NOT_SUPPORTED);
    error.addStringArgument(element).addStringArgument(type != nullptr ? type->getName() : "?");
    throw error;
  }
  auto open = sheets_ ? sheets_->open.find(connection) : decltype(sheets_->open.end()){};
  // The test of sheets_ must come first: without it the iterator above is only a default one and
  // may not be compared.
  if (!sheets_ || open == sheets_->open.end())
    sheetStatementsRaise(KivQelKeyId::DATA_202_DATA_LOADER_SHEET_NOT_DEFINED, connection);
  KivExcelDataSourceI& sheet = *open->second;
  if (type->isSet()) {
    const KivQelType* item = type->asSet()->getItemType();
    void* set = value.getObject();
    if (item->isInt()) {
      sheet.readIntSet(static_cast<KivIntSetI*>(set), text);
    } else if (item->isFloat()) {
      sheet.readNumSet(static_cast<KivNumSetI*>(set), text);
    } else if (item->isString()) {
      sheet.readSymbolSet(static_cast<KivAnySetI*>(set), text);
    } else if (item->isTuple()) {
      sheet.readTupleSet(static_cast<KivTupleSetI*>(set), text);
    } else {
      // Reached only if this chain and isSetItemReadable() disagree about the item types.
      throw KivQelInternal("unsupported Sheet collection type", SheetUnit, 195);
    }
  } else if (!type->isArray()) {
    // A scalar is read from the first cell of the range into a copy of the value, which keeps its
    // type. It is stored here, and the return skips the store call for collections at the end.
    KivQelValue read = value;
    if (type->isInt()) {
      read.setInt(sheet.getIntFromTable(text, 0, 0));
    } else if (type->isFloat()) {
      read.setNum(sheet.getNumFromTable(text, 0, 0));
    } else {
      read.setText(sheet.getSymbolFromTable(text, 0, 0)->getText());
    }
    redefining_ ? store_->redefine(element, read) : store_->define(element, read);
    return;
  } else {
    const KivQelArrayType* array = type->asArray();
    const KivQelType* innermost = array->getInnermostItemType();
    const KivInt dimensions = dimensionsOf(type);
    bool tupleIndexed = false;
    // Looks at the index of each level, since a tuple index at either of two levels is enough to
    // refuse the array.
    for (const KivQelType* level = type; level->isArray(); level = level->asArray()->getItemType()) {
      const KivQelType* indexer = level->asArray()->getIndexerType();
      const KivQelType* index = indexer != nullptr ? indexer->getIndexType() : nullptr;
      if (index != nullptr && index->isTuple()) tupleIndexed = true;
    }
    // One dimension is accepted with any index, two only when neither index is a tuple. An array
    // of arrays of int indexed by strings passes; the same array with one tuple index is refused,
    // as is one with three dimensions.
    if (dimensions > 2 || (dimensions == 2 && tupleIndexed)) {
      Error error(KivQelKeyId::DATA_204_DATA_LOADER_SHEET_MAP_DIMENSION);
      error.addStringArgument(element).addStringArgument(innermost->getName()).addLongArgument(dimensions);
      throw error;
    }
    void* map = value.getObject();
    if (innermost->isInt()) {
      sheet.readIntMap(static_cast<KivMapI*>(map), text);
    } else if (innermost->isFloat()) {
      sheet.readNumMap(static_cast<KivMapI*>(map), text);
    } else if (innermost->isString()) {
      sheet.readSymbolMap(static_cast<KivMapI*>(map), text);
    } else if (innermost->isTuple()) {
      sheet.readTupleMap(static_cast<KivTupleMapI*>(map), text);
    } else {
      throw KivQelInternal("unsupported Sheet collection type", SheetUnit, 222);
    }
  }
  // The set or map was filled in place through its pointer, so the value handed over is the one
  // fetched above.
  redefining_ ? store_->redefine(element, value) : store_->define(element, value);
}

void KivQelDataElementLoader::sheetWriteElement(const char* element, const char* connection, const char* range) {
  refuseInCloudMode("sheetWrite");
  // Tests the definitions and not the open workbooks, so a write can still be queued after
  // closeSheetConnections().
  if (!sheets_ || sheets_->definitions.count(connection) == 0)
    sheetStatementsRaise(KivQelKeyId::DATA_202_DATA_LOADER_SHEET_NOT_DEFINED, connection);
  const char* name = source_ != nullptr && source_->getName() != nullptr ? source_->getName() : "";
  // A publisher serves consecutive writes from one data source. Two writes from a.dat share one, a
  // following write from b.dat makes a second, and the first stays registered with the model.
  if (sheets_->publisher == nullptr || std::string(sheets_->publisher->getName()) != name) {
    KivQelModelI* model = store_->getModel();
    if (model == nullptr) throw KivQelAssertFailed(SheetUnit, 260);
    sheets_->publisher = new (env_) KivQelSheetPublisherI(env_, name);
    model->addResultPublisher(sheets_->publisher);
  }
  const KivQelSheetDefinition& definition = sheets_->definitions[connection];
  sheets_->publisher->addConnection(connection, definition.first, definition.second);
  sheets_->publisher->queueWrite(connection, element, range, publishLocation_);
  // Cleared once handed over, so that a later write cannot carry the location of this one.
  publishLocation_ = nullptr;
}

void KivQelDataElementLoader::closeSheetConnections() {
  // The definitions stay: later reads fail as not defined, and declaring the same name again is
  // still refused.
  if (sheets_) sheets_->open.clear();
}
