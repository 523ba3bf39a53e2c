/*
 * Stores named properties and an optional name for environments and for objects with a memory
 * manager. An owner holds one holder pointer, which stays null until something is stored, so
 * lookups accept a null holder and treat the property as absent. Setting a value first looks up
 * the name: a match of the right type is updated in place, otherwise a new property is filed,
 * making the holder and its set on the way. Typed reads use the same lookup and then check the
 * type. Memory returns to the allocator it came from, so a holder must be destroyed with the
 * allocator that made it.
 */
#include <cstring>
#include <new>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/owned.h"
#include "kiv/properties.h"
#include "kiv/scope_guard.h"

// ---- KivPropertyHolder --------------------------------------------------------------------------

KivPropertyHolder* KivPropertyHolder::Make(KivPropertyHolder*& slot, KivGenAlloc* alloc) {
  // An existing holder is returned before alloc is looked at, so the allocator matters only for
  // the first call on a slot.
  if (slot != nullptr) return slot;
  if (alloc == nullptr) throw KivEmptyHandleException();
  void* p = alloc->alloc(sizeof(KivPropertyHolder));
  if (p == nullptr) throw KivMemoryException();
  slot = new (p) KivPropertyHolder();
  return slot;
}

void KivPropertyHolder::Destroy(KivPropertyHolder*& slot, KivGenAlloc* alloc) {
  KivPropertyHolder* holder = slot;
  if (holder == nullptr) return;
  // The slot is emptied before the teardown, so code that runs while properties are released finds
  // no holder rather than a half-destroyed one.
  slot = nullptr;
  holder->clear(alloc);
  holder->~KivPropertyHolder();
  alloc->free(holder, sizeof(KivPropertyHolder));
}

KivNamedPropertyI* KivPropertyHolder::Find(const KivPropertyHolder* holder, const char* name) {
  if (holder == nullptr) return nullptr;
  KivNamedPropertySetI* set = holder->getPropertySet();
  return set != nullptr ? set->getIfPresent(name) : nullptr;
}

void KivPropertyHolder::AddProperty(KivPropertyHolder*& slot, KivGenAlloc* alloc, KivNamedPropertyI* property) {
  KivPropertyHolder* holder = Make(slot, alloc);
  if (holder->getPropertySet() == nullptr) {
    // The guard owns the new set until setPropertySet has returned. If making the record throws,
    // the set is deleted here; afterwards the holder owns it, and the release prevents a second
    // deletion.
    KivOwned<KivNamedPropertySetI> set(new (alloc) KivNamedPropertySetI(alloc));
    holder->setPropertySet(set.get());
    (void)set.release();
  }
  holder->getPropertySet()->add(property);
}

void KivPropertyHolder::setName(KivGenAlloc* alloc, const char* text) {
  // The copy is complete before the old name is freed. A failed allocation therefore keeps the old
  // name, and text may even point into it. Null leaves the holder without a name.
  char* copy = nullptr;
  if (text != nullptr) {
    std::size_t n = std::strlen(text) + 1;
    copy = static_cast<char*>(alloc->alloc(n));
    if (copy == nullptr) throw KivMemoryException();
    std::memcpy(copy, text, n);
  }
  // The block size is not stored but recomputed from the text: "ab" was allocated as 3 bytes and
  // is freed as 3. Shortening name_ in place would break this.
  if (name_ != nullptr) alloc->free(name_, std::strlen(name_) + 1);
  name_ = copy;
}

KivNamedPropertySetI* KivPropertyHolder::getPropertySet() const { return set_ != nullptr ? set_->set : nullptr; }

// Takes ownership of the set and deletes the one it replaces. If the record cannot be allocated,
// nothing has been stored and the set still belongs to the caller.
void KivPropertyHolder::setPropertySet(KivNamedPropertySetI* set) {
  if (set_ == nullptr) {
    if (set == nullptr) return;
    // The record comes from the set's allocator, which its first word keeps for its release.
    KivGenAlloc* alloc = set->getMemoryManagerImpl();
    SetRecord* record = static_cast<SetRecord*>(alloc->alloc(sizeof(SetRecord)));
    if (record == nullptr) throw KivMemoryException();
    record->reserved = alloc;
    record->set = set;
    set_ = record;
    return;
  }
  // Without this test, passing the current set again would delete it while the record still points
  // to it.
  if (set_->set == set) return;
  KivNamedPropertySetI* old = set_->set;
  set_->set = set;
  delete old;
}

void KivPropertyHolder::clear(KivGenAlloc* alloc) {
  if (set_ != nullptr) {
    SetRecord* record = set_;
    // Detached before the set is deleted, since deleting the set releases its properties and
    // getPropertySet should no longer lead to it.
    set_ = nullptr;
    delete record->set;
    // The record goes back to the allocator noted in it, while the name below goes back to alloc,
    // so alloc must be the one that setName was given.
    static_cast<KivGenAlloc*>(record->reserved)->free(record, sizeof(SetRecord));
  }
  if (name_ != nullptr) {
    alloc->free(name_, std::strlen(name_) + 1);
    name_ = nullptr;
  }
}

// ---- owners -------------------------------------------------------------------------------------

namespace {

// The typed property of that name: NotPresent when absent, BadType when of another class.
template <class P>
P* typedProperty(const KivPropertyHolder* holder, const char* name) {
  KivNamedPropertyI* property = KivPropertyHolder::Find(holder, name);
  if (property == nullptr) throw KivNamedPropertySet::NotPresent(name);
  // The cast below is unchecked and relies on this test.
  if (!property->isType(P::GetTypeInfo())) throw KivNamedPropertySet::BadType(name);
  return static_cast<P*>(property);
}

// Gives the property the value when the owner has one of that name, else files a new one.
template <class P, class V>
void setProperty(KivPropertyHolder*& slot, KivGenAlloc* alloc, const char* name, V value) {
  if (KivNamedPropertyI* existing = KivPropertyHolder::Find(slot, name)) {
    // A property keeps its class for life: setting an integer under a name that holds a pointer
    // property throws instead of replacing it.
    if (!existing->isType(P::GetTypeInfo())) throw KivNamedPropertySet::BadType(name);
    static_cast<P*>(existing)->setValue(value);
    return;
  }
  P* property = new (alloc) P(alloc, name, value);
  // AddProperty can throw after the property exists, for instance when memory for the list entry
  // runs out. The guard then ends the property, which no set has taken.
  KivOnUnwind endProperty([property] { property->end(); });
  KivPropertyHolder::AddProperty(slot, alloc, property);
}

KivGenAlloc* ownAllocator(KivGenAlloc* alloc) {
  if (alloc == nullptr) throw KivWrongUsage("KivExtensibleRttiMemoryManagerObjectI: object without memory manager");
  return alloc;
}

}  // namespace

void KivEnvI::setAnyProperty(const char* name, void* value) {
  setProperty<KivNamedAnyPropertyI>(properties, allocator, name, value);
}

void* KivEnvI::getAnyProperty(const char* name) const {
  return typedProperty<KivNamedAnyPropertyI>(properties, name)->getValue();
}

KivNamedPropertyI* KivEnvI::getProperty(const char* name) const {
  KivNamedPropertyI* property = KivPropertyHolder::Find(properties, name);
  if (property == nullptr) throw KivNamedPropertySet::NotPresent(name);
  return property;
}

bool KivEnvI::hasProperty(const char* name) const { return KivPropertyHolder::Find(properties, name) != nullptr; }

void KivEnvI::removeProperty(const char* name) {
  KivNamedPropertySetI* set = properties != nullptr ? properties->getPropertySet() : nullptr;
  if (set == nullptr) throw KivNamedPropertySet::NotPresent(name);
  // A set that exists but lacks the name throws NotPresent from its own remove, so both cases look
  // the same to the caller.
  set->remove(name);
}

void KivEnvI::addProperty(KivNamedPropertyI* property) {
  KivPropertyHolder::AddProperty(properties, allocator, property);
}

void KivExtensibleRttiMemoryManagerObjectI::setName(const char* name) {
  // Clearing the name of an object that never had a holder needs no work, so it succeeds even
  // without a memory manager.
  if (holder_ == nullptr && name == nullptr) return;
  KivGenAlloc* alloc = ownAllocator(memoryManager_);
  KivPropertyHolder::Make(holder_, alloc)->setName(alloc, name);
}

void KivExtensibleRttiMemoryManagerObjectI::setAnyProperty(const char* name, void* value) {
  setProperty<KivNamedAnyPropertyI>(holder_, ownAllocator(memoryManager_), name, value);
}

void KivExtensibleRttiMemoryManagerObjectI::setIntProperty(const char* name, KivInt value) {
  setProperty<KivNamedIntPropertyI>(holder_, ownAllocator(memoryManager_), name, value);
}

void* KivExtensibleRttiMemoryManagerObjectI::getAnyProperty(const char* name) const {
  return typedProperty<KivNamedAnyPropertyI>(holder_, name)->getValue();
}

KivInt KivExtensibleRttiMemoryManagerObjectI::getIntProperty(const char* name) const {
  return typedProperty<KivNamedIntPropertyI>(holder_, name)->getValue();
}

bool KivExtensibleRttiMemoryManagerObjectI::hasProperty(const char* name) const {
  return KivPropertyHolder::Find(holder_, name) != nullptr;
}
