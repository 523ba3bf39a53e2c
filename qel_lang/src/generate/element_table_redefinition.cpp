// The element table's supply, replacement and ending of elements: externals resolved on request,
// values replaced by data sources and scripts (the type kept, a referenced collection refused),
// elements ended by name for good, and post-processing elements put back to pending after a solve.
#include <algorithm>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kivqel/element.h"
#include "kivqel/exception.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/initializer.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"

namespace {

constexpr const char* elementTableTableUnit = "src/elementtable";

[[noreturn]] void raiseEnded(const char* name) {
  KivQelExceptionImpl error(KivQelKeyId::GENERATE_216_ELEMENT_ENDED);
  error.addStringArgument(name);
  throw error;
}

// The data collection a value holds, or null.
KivDataCollectionI* dataCollectionOf(const KivQelValue& value) {
  if (value.getKind() != KivQelValue::Object || value.getObject() == nullptr) return nullptr;
  return dynamic_cast<KivDataCollectionI*>(static_cast<KivRtti*>(value.getObject()));
}

// "-SCRIPTING_ASSIGN_TYPE" when the element's type does not accept the value's.
void checkAssignable(const KivQelType* type, const KivQelType* valueType, const char* name) {
  if (type == nullptr || valueType == nullptr || type == valueType || type->isAssignableFrom(valueType)) return;
  KivQelExceptionImpl error(KivQelKeyId::SCRIPTING_ASSIGN_TYPE);
  error.addStringArgument(type->getName()).addStringArgument(valueType->getName()).addStringArgument(name);
  throw error;
}

// The value of an element handle; a handle without value is an internal fault.
KivQelValue valueOf(const KivQelElementI& element) {
  KivQelValue value = element.getValue();
  const bool hasValue =
      value.getType() != nullptr || (value.getKind() == KivQelValue::Object && value.getObject() != nullptr);
  KIV_QEL_ASSERT(hasValue, elementTableTableUnit, __LINE__);
  return value;
}

}  // namespace

const KivQelValue* KivQelElementTable::resolveExternal(const char* name) {
  name = intern(name);
  if (unsupplied_.count(name) == 0) return nullptr;
  auto found = resolved_.find(name);
  if (found != resolved_.end()) return &found->second;
  // The element ends for the profiler when its value is supplied.
  if (settings_ != nullptr) settings_->profilerBeginElement(name);
  if (!resolve(name, true)) return nullptr;
  return &resolved_.find(name)->second;
}

const KivQelValue& KivQelElementTable::getPending(const char* name) {
  if (const KivQelValue* value = resolveExternal(name)) return *value;
  if (lookupLocal(name) != nullptr) throw ElementAlreadyResolved(intern(name));
  throw ElementUndefined(intern(name));
}

const KivQelValue& KivQelElementTable::getPendingOrLocal(const char* name) {
  if (const KivQelValue* value = resolveExternal(name)) return *value;
  if (const KivQelValue* value = lookupLocal(name)) return *value;
  throw ElementUndefined(intern(name));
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

void KivQelElementTable::collectNames(const KivQelElementTable* table, std::set<const char*>& names,
                                      bool resolvedOnly) {
  for (; table != nullptr; table = table->parent_) {
    for (const auto& entry : table->resolved_)
      if (entry.first[0] != '.') names.insert(entry.first);
    if (resolvedOnly) continue;
    for (const auto& entry : table->pending_)
      if (entry.first[0] != '.') names.insert(entry.first);
  }
}

KivRttiEnvObjectI* KivQelElementTable::getMapObject(const char* name) {
  name = intern(name);
  auto cached = mapObjects_.find(name);
  if (cached != mapObjects_.end()) return cached->second;
  const KivQelValue* value = find(name);
  if (value == nullptr) throw ElementUndefined(name);
  KIV_QEL_ASSERT(value->getKind() == KivQelValue::Object && value->getObject() != nullptr, elementTableTableUnit,
                 __LINE__);
  auto* object = static_cast<KivRttiEnvObjectI*>(static_cast<KivRtti*>(value->getObject()));
  mapObjects_.emplace(name, object);
  return object;
}

void KivQelElementTable::setValue(const char* name, const KivQelValue& value) {
  name = intern(name);
  // Whatever was cached for the name no longer holds.
  forgetMapObject(name);
  auto found = resolved_.find(name);
  if (found == resolved_.end()) {
    order_.push_back(name);
    storeValue(name, value);
    return;
  }
  const KivQelValue existing = found->second;
  checkAssignable(existing.getType(), value.getType(), name);
  bool same = false;
  if (existing.getKind() == KivQelValue::Object && value.getKind() == KivQelValue::Object) {
    same = existing.getObject() == value.getObject();
    if (!same) {
      // A collection that another collection refers to stays.
      const KivDataCollectionI* held = dataCollectionOf(existing);
      if (held != nullptr && held->getReferenceCount() > 0) {
        KivQelExceptionImpl error(KivQelKeyId::GENERATE_215_ELEMENT_IMMUTABLE);
        error.addStringArgument(name);
        throw error;
      }
      endElement(name, existing);
    }
  }
  resolved_.erase(found);
  storeValue(name, value);
  // Storing the same object again took a second reference.
  if (same) endElement(name, value);
}

void KivQelElementTable::redefineElement(const char* name, const KivQelValue& value) {
  name = intern(name);
  // An external that waits for its value takes it without running its initializer.
  auto waiting = pending_.find(name);
  if (waiting != pending_.end() && unsupplied_.count(name) != 0 && resolved_.count(name) == 0 &&
      resolving_.count(name) == 0) {
    KivQelValue replacement = value;
    replacement.setLocation(waiting->second->getLocation());
    checkAssignable(waiting->second->getType(), value.getType(), name);
    delete waiting->second;
    pending_.erase(waiting);
    unsupplied_.erase(name);
    supplied_.insert(name);
    setValue(name, replacement);
    return;
  }
  const KivQelValue* current = resolveExternal(name);
  if (current == nullptr) current = lookupLocal(name);
  if (current == nullptr) throw ElementUndefined(name);
  // The new value keeps the element's location.
  KivQelValue replacement = value;
  replacement.setLocation(current->getLocation());
  if (unsupplied_.erase(name) != 0) supplied_.insert(name);
  setValue(name, replacement);
}

void KivQelElementTable::redefineFromElement(const KivQelElementI& element) {
  const KivQelValue value = valueOf(element);
  redefineElement(element.getName(), value);
}

void KivQelElementTable::supplyExternal(const KivQelElementI& element) {
  KivQelValue value = valueOf(element);
  const char* name = intern(element.getName());
  value.setLocation(getPending(name).getLocation());
  defineExternal(name, value);
}

KivInt KivQelElementTable::endNamedElement(const char* name) {
  name = intern(name);
  const KivQelValue* value = lookupLocal(name);
  if (value == nullptr && parent_ != nullptr) value = parent_->find(name);
  if (value == nullptr) throw ElementUndefined(name);
  // A parent's element holds no reference of this table: ending it gives nothing back.
  endElement(name, *value);
  if (!ended_.insert(name).second) raiseEnded(name);
  forgetMapObject(name);
  return resolved_.erase(name) != 0 ? 1 : 0;
}

void KivQelElementTable::endAll() {
  for (const char* name : order_) {
    auto found = resolved_.find(name);
    if (found == resolved_.end()) continue;
    const KivQelValue value = found->second;
    // A name stored twice in the order ends once.
    resolved_.erase(found);
    endElement(name, value);
  }
  resolved_.clear();
  order_.clear();
  mapObjects_.clear();
}

void KivQelElementTable::resetPostProcessing() {
  // Each initializer moves before its value ends, so that a failure leaves it owned once.
  while (!kept_.empty()) {
    auto kept = kept_.begin();
    const char* name = kept->first;
    KivQelInitializer* initializer = kept->second;
    kept_.erase(kept);
    auto [entry, added] = pending_.emplace(name, initializer);
    if (!added && entry->second != initializer) delete initializer;
    ended_.erase(name);
    forgetMapObject(name);
    order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
    auto found = resolved_.find(name);
    if (found == resolved_.end()) continue;
    const KivQelValue value = found->second;
    resolved_.erase(found);
    endElement(name, value);
  }
}
