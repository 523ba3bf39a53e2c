/*
 * Keeps named properties in a doubly linked list and defines the exceptions for duplicate, absent
 * and wrongly typed ones. New entries go to the front, and lookups compare names from the newest
 * entry to the oldest. The set holds one use of each property: add takes it, and removal or the
 * set's destructor releases it. List entries come from the set's memory manager, and a property
 * must share that manager to be accepted.
 */
#include <cstring>
#include <ostream>

#include "kiv/exception.h"
#include "kiv/properties.h"

// ---- exceptions ---------------------------------------------------------------------------------

KivNamedPropertySet::AlreadyPresent::AlreadyPresent(const char* name) : KivException(name, 1) {}
KivNamedPropertySet::AlreadyPresent::~AlreadyPresent() = default;
void KivNamedPropertySet::AlreadyPresent::print(std::ostream& os) const {
  os << "Named property <" << getMessage() << "> already present";
}

KivNamedPropertySet::NotPresent::NotPresent(const char* name, KivNamedPropertyI* property)
    : KivException(name, 1), property_(property) {}
KivNamedPropertySet::NotPresent::~NotPresent() = default;
void KivNamedPropertySet::NotPresent::print(std::ostream& os) const {
  os << "Named property <";
  // A removal by pointer also passes the property, and its address is then printed instead of the
  // name, which helps when the property has no name.
  if (property_ != nullptr)
    os << static_cast<const void*>(property_);
  else
    os << getMessage();
  os << "> not present";
}

KivNamedPropertySet::BadType::BadType(const char* name) : KivException(name, 1) {}
KivNamedPropertySet::BadType::~BadType() = default;
void KivNamedPropertySet::BadType::print(std::ostream& os) const {
  os << "Named property <" << getMessage() << "> has wrong type";
}

// ---- KivNamedPropertySetI -----------------------------------------------------------------------

KivNamedPropertySetI::~KivNamedPropertySetI() {
  while (head_ != nullptr) {
    Entry* entry = head_;
    KivNamedPropertyI* property = entry->property;
    // The property was read first because unlink frees the entry. Unlinking before the release
    // keeps the list from ever pointing to a released property.
    unlink(entry);
    property->release();
  }
}

KivNamedPropertySetI::Entry* KivNamedPropertySetI::find(const char* name) const {
  // A null name matches nothing, so unnamed properties are never found by name, and add can accept
  // several of them.
  if (name == nullptr) return nullptr;
  for (Entry* e = head_; e != nullptr; e = e->next) {
    const char* n = e->property->getName();
    // Equal pointers settle the match without comparing the characters.
    if (n != nullptr && (n == name || std::strcmp(n, name) == 0)) return e;
  }
  return nullptr;
}

KivNamedPropertyI* KivNamedPropertySetI::get(const char* name) const {
  Entry* entry = find(name);
  if (entry == nullptr) throw KivNamedPropertySet::NotPresent(name);
  return entry->property;
}

KivNamedPropertyI* KivNamedPropertySetI::getIfPresent(const char* name) const {
  Entry* entry = find(name);
  return entry != nullptr ? entry->property : nullptr;
}

// All checks and the allocation come before the use count changes, so a failed add leaves both the
// property and the list as they were.
void KivNamedPropertySetI::add(KivNamedPropertyI* property) {
  if (property == nullptr) throw KivWrongUsage("KivNamedPropertySetI::add: null property");
  if (property->getMemoryManagerImpl() != memoryManager_) throw KivEnvironmentMismatch("Environment mismatch");
  if (find(property->getName()) != nullptr) throw KivNamedPropertySet::AlreadyPresent(property->getName());
  Entry* entry = static_cast<Entry*>(memoryManager_->alloc(sizeof(Entry)));
  if (entry == nullptr) throw KivMemoryException();
  property->incrUseCount();
  entry->property = property;
  entry->prev = nullptr;
  entry->next = head_;
  if (head_ != nullptr) head_->prev = entry;
  head_ = entry;
}

// Frees the entry as well, so callers must take what they need from it beforehand. An entry
// without a predecessor is the head, which then moves to the next one.
void KivNamedPropertySetI::unlink(Entry* entry) {
  if (entry->prev != nullptr)
    entry->prev->next = entry->next;
  else
    head_ = entry->next;
  if (entry->next != nullptr) entry->next->prev = entry->prev;
  memoryManager_->free(entry, sizeof(Entry));
}

void KivNamedPropertySetI::remove(KivNamedPropertyI* property) {
  for (Entry* e = head_; e != nullptr; e = e->next) {
    if (e->property == property) {
      unlink(e);
      property->release();
      // The entry is already freed here, so the loop must not go on to read its next pointer.
      return;
    }
  }
  throw KivNamedPropertySet::NotPresent(property != nullptr ? property->getName() : nullptr, property);
}

void KivNamedPropertySetI::remove(const char* name) {
  Entry* entry = find(name);
  if (entry == nullptr) throw KivNamedPropertySet::NotPresent(name);
  KivNamedPropertyI* property = entry->property;
  unlink(entry);
  // The name may be the property's own text, so it must not be read after this release.
  property->release();
}
