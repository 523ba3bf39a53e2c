/*
 * Answers requests for named data from the element table, and turns to the loader for elements
 * whose data has not been supplied. The loader also makes sets and array components and owns
 * adopted objects, so the store must not outlive the table and the loader it refers to.
 * Definitions made here enter the table as external ones.
 */
#include "kivqel/private/generation_data_store.h"

#include "kivqel/exception.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/loader.h"
#include "kivqel/private/type.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"

namespace {

[[noreturn]] void generationDataRaise(KivQelKeyId key, const char* name) {
  KivQelExceptionImpl error(key);
  error.addStringArgument(name);
  throw error;
}

}  // namespace

KivQelGenerationDataStore::~KivQelGenerationDataStore() = default;

KivQelScripting* KivQelGenerationDataStore::getScripting() const { return loader_.getScripting(); }

KivQelModelI* KivQelGenerationDataStore::getModel() const { return loader_.getScriptingModel(); }

// The order of tests decides the error: an unsupplied element gets a pending value, a declared one
// that is no longer unsupplied counts as resolved, and a name without a declaration position is
// undefined.
KivQelValue KivQelGenerationDataStore::getPending(const char* name) {
  if (table_.isUnsupplied(name)) return loader_.makePendingValue(name);
  if (table_.getDeclarationPosition(name) >= 0)
    generationDataRaise(KivQelKeyId::GENERATE_208_ELEMENT_ALREADY_RESOLVED, name);
  generationDataRaise(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED, name);
}

// Unlike getPending, a supplied element is no error here: its value is returned.
KivQelValue KivQelGenerationDataStore::getAny(const char* name) {
  if (table_.isUnsupplied(name)) return loader_.makePendingValue(name);
  return table_.get(name);
}

KivQelValue KivQelGenerationDataStore::get(const char* name) { return table_.get(name); }

KivQelElementI* KivQelGenerationDataStore::getElement(const char*) { return nullptr; }

void KivQelGenerationDataStore::define(const char* name, const KivQelValue& value) {
  KivQelValue stored = value;
  const KivQelType* type = value.getType();
  // An integer given for a float element is stored as a float, so 3 becomes 3.0. The caller's
  // value stays unchanged, as the copy is converted.
  if (type != nullptr && type->isFloat() && value.getKind() == KivQelValue::Integer)
    stored.setNum(static_cast<KivNum>(value.getInt()));
  table_.defineExternal(name, stored);
}

void KivQelGenerationDataStore::redefine(const char* name, const KivQelValue& value) { define(name, value); }

void* KivQelGenerationDataStore::makeSet(const KivQelType* setType) { return loader_.makeSet(setType); }

KivDiscreteDataCollectionI* KivQelGenerationDataStore::makeArrayComponent(const KivQelType* arrayType,
                                                                          const char* name) {
  return loader_.makeArrayComponent(arrayType, name);
}

// Checks are on when there are no settings.
bool KivQelGenerationDataStore::hasDataChecks() const { return settings_ == nullptr || settings_->getDatachecks(); }

bool KivQelGenerationDataStore::hasWarnings() const { return settings_ == nullptr || settings_->getWarnings(); }

// Null means either that the element is not pending or that no external declaration was found.
const KivQelType* KivQelGenerationDataStore::getPendingType(const char* name) {
  if (!table_.isUnsupplied(name)) return nullptr;
  const KivQelLocalVarNode* node = loader_.findExternal(name);
  return node != nullptr ? node->getType() : nullptr;
}

bool KivQelGenerationDataStore::hasElement(const char* name) { return table_.hasName(name); }

bool KivQelGenerationDataStore::adopt(KivRttiEnvObjectI* object) {
  loader_.own(object);
  return true;
}
