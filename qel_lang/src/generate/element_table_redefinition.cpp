// The element table's supply, replacement and ending of elements: externals resolved on request,
// values replaced by data sources and scripts (the type kept, a referenced collection refused), and
// elements ended by name for good.
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kivqel/exception.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/type.h"

namespace {

[[noreturn]] void raiseNamed(KivQelKeyId key, const char* name) {
  KivQelExceptionImpl error(key);
  error.addStringArgument(name);
  throw error;
}

// The data collection a value holds, or null.
KivDataCollectionI* dataCollectionOf(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  return dynamic_cast<KivDataCollectionI*>(static_cast<KivRtti*>(value.getObject()));
}

}  // namespace

const KivQelValue* KivQelElementTable::resolveExternal(const char* name) {
  name = intern(name);
  if (unsupplied_.count(name) == 0) return nullptr;
  auto found = resolved_.find(name);
  if (found != resolved_.end()) return &found->second;
  if (!resolve(name)) return nullptr;
  return &resolved_.find(name)->second;
}

const KivQelValue& KivQelElementTable::getPending(const char* name) {
  if (const KivQelValue* value = resolveExternal(name)) return *value;
  if (lookupLocal(name) != nullptr) raiseNamed(KivQelKeyId::GENERATE_208_ELEMENT_ALREADY_RESOLVED, intern(name));
  raiseNamed(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED, intern(name));
}

const KivQelValue& KivQelElementTable::getPendingOrLocal(const char* name) {
  if (const KivQelValue* value = resolveExternal(name)) return *value;
  if (const KivQelValue* value = lookupLocal(name)) return *value;
  raiseNamed(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED, intern(name));
}

const KivQelType* KivQelElementTable::getResolvedType(const char* name) const {
  auto found = resolved_.find(intern(name));
  return found != resolved_.end() ? found->second.getType() : nullptr;
}

bool KivQelElementTable::hasName(const char* name) const {
  const char* key = intern(name);
  if (key[0] == '.') return false;
  for (const KivQelElementTable* table = this; table != nullptr; table = table->parent_) {
    const char* own = table->intern(name);
    if (table->resolved_.count(own) != 0 || table->pending_.count(own) != 0) return true;
  }
  return false;
}

void KivQelElementTable::redefineElement(const char* name, const KivQelValue& value) {
  name = intern(name);
  // An external that waits for its value takes it without running its initializer.
  auto waiting = pending_.find(name);
  const bool unresolvedExternal = waiting != pending_.end() && unsupplied_.count(name) != 0 &&
                                  resolved_.count(name) == 0 && resolving_.count(name) == 0;
  const KivQelValue* current = unresolvedExternal ? nullptr : resolveExternal(name);
  if (current == nullptr && !unresolvedExternal) current = lookupLocal(name);
  if (current == nullptr && !unresolvedExternal) raiseNamed(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED, name);
  // The new value keeps the element's location.
  KivQelValue replacement = value;
  replacement.setLocation(unresolvedExternal ? waiting->second->getLocation() : current->getLocation());
  const KivQelType* existing = unresolvedExternal ? waiting->second->getType() : current->getType();
  if (existing != nullptr && value.getType() != nullptr && existing != value.getType() &&
      !existing->isAssignableFrom(value.getType())) {
    KivQelExceptionImpl error(KivQelKeyId::SCRIPTING_ASSIGN_TYPE);
    error.addStringArgument(existing->getName()).addStringArgument(value.getType()->getName()).addStringArgument(name);
    throw error;
  }
  if (unresolvedExternal) {
    delete waiting->second;
    pending_.erase(waiting);
    unsupplied_.erase(name);
    supplied_.insert(name);
    storeValue(name, replacement);
    return;
  }
  // A collection that another collection refers to stays.
  const KivDataCollectionI* held = dataCollectionOf(*current);
  if (held != nullptr && held != dataCollectionOf(value) && held->getReferenceCount() > 0)
    raiseNamed(KivQelKeyId::GENERATE_215_ELEMENT_IMMUTABLE, name);
  if (unsupplied_.erase(name) != 0) supplied_.insert(name);
  storeValue(name, replacement);
}

KivInt KivQelElementTable::endNamedElement(const char* name) {
  name = intern(name);
  const KivQelValue* value = lookupLocal(name);
  if (value == nullptr && parent_ != nullptr) value = parent_->find(name);
  if (value == nullptr) raiseNamed(KivQelKeyId::GENERATE_200_ELEMENT_UNDEFINED, name);
  if (!ended_.insert(name).second) raiseNamed(KivQelKeyId::GENERATE_216_ELEMENT_ENDED, name);
  return resolved_.erase(name) != 0 ? 1 : 0;
}

void KivQelElementTable::endAll() {
  resolved_.clear();
  order_.clear();
}
