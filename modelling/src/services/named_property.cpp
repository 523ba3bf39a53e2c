/*
 * Implements named properties that carry an integer, a KivNum, a text or a raw pointer, together
 * with the handles that create and access them. Names are interned in the memory manager, whereas
 * texts are copied through the environment behind it and freed by the property. A property leaves
 * either through release, which counts users down, or through end, which insists that no user is
 * left. Cloning builds a new property of the same kind in a chosen memory manager.
 */
#include <cstring>
#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/properties.h"

namespace {

// A null name stays null and needs no memory manager; any other name does, because interning
// happens there.
const char* internName(KivGenAlloc* memoryManager, const char* name) {
  if (name == nullptr) return nullptr;
  if (memoryManager == nullptr) throw KivEmptyHandleException();
  return memoryManager->intern(name);
}

// Writes a text that may be null (as nothing).
std::ostream& writeText(std::ostream& os, const char* text) {
  // Streaming a null character pointer is undefined behaviour, so null has to be caught here.
  if (text != nullptr) os << text;
  return os;
}

}  // namespace

// ---- KivNamedPropertyI --------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNamedPropertyI, KivRttiMemoryManagerObjectI)

KivNamedPropertyI::Exception::Exception(const char* message, KivBool copy) : KivException(message, copy) {}
KivNamedPropertyI::Exception::~Exception() = default;

KivNamedPropertyI::KivNamedPropertyI(KivGenAlloc* memoryManager) : KivRttiMemoryManagerObjectI(memoryManager) {}

KivNamedPropertyI::~KivNamedPropertyI() = default;

void KivNamedPropertyI::display(std::ostream& os) const { writeText(os, getName()); }

// A derived class that does not override this can be used but not cloned; trying to do so raises
// the exception.
KivNamedPropertyI* KivNamedPropertyI::makeClone(KivGenAlloc*) const {
  throw Exception("Cloning of KivNamedProperty forbidden - makeClone(KivEnv) has not been defined");
}

void KivNamedPropertyI::release() {
  // The last user deletes the property, so the caller must not touch it after this call. With a
  // count of 2 the first release leaves 1 and the second deletes. A count that was already 0 also
  // leads to deletion.
  if (--useCount_ <= 0) delete this;
}

void KivNamedPropertyI::end() {
  // Refused while users remain, since they would be left with a dangling pointer. The property
  // stays intact when this throws.
  if (useCount_ != 0) throw KivWrongUsage("Dangerous deletion of named property");
  delete this;
}

// ---- named and valued properties ----------------------------------------------------------------

KIV_RTTI_DEFINE(KivPreNamedPropertyI, KivNamedPropertyI)

KivPreNamedPropertyI::KivPreNamedPropertyI(KivGenAlloc* memoryManager, const char* name)
    : KivNamedPropertyI(memoryManager), name_(internName(memoryManager, name)) {}

// The name is not freed here: it came from the memory manager's intern, not from a copy made by
// this property.
KivPreNamedPropertyI::~KivPreNamedPropertyI() = default;

void KivPreNamedPropertyI::display(std::ostream& os) const { writeText(os, name_); }

KIV_RTTI_DEFINE(KivNamedIntPropertyI, KivPreNamedPropertyI)

KivNamedIntPropertyI::KivNamedIntPropertyI(KivGenAlloc* memoryManager, const char* name, KivInt value)
    : KivPreNamedPropertyI(memoryManager, name), value_(value) {}

KivNamedIntPropertyI::~KivNamedIntPropertyI() = default;

// A property named limit with value 5 prints as "limit (5)"; without a name only " (5)" is
// written.
void KivNamedIntPropertyI::display(std::ostream& os) const { writeText(os, name_) << " (" << value_ << ")"; }

KivNamedPropertyI* KivNamedIntPropertyI::makeClone(KivGenAlloc* memoryManager) const {
  if (memoryManager == nullptr) throw KivEmptyHandleException();
  // The constructor interns the name again in the target memory manager, which may differ from the
  // one this property lives in.
  return new (memoryManager) KivNamedIntPropertyI(memoryManager, name_, value_);
}

KIV_RTTI_DEFINE(KivNamedNumPropertyI, KivPreNamedPropertyI)

KivNamedNumPropertyI::KivNamedNumPropertyI(KivGenAlloc* memoryManager, const char* name, KivNum value)
    : KivPreNamedPropertyI(memoryManager, name), value_(value) {}

KivNamedNumPropertyI::~KivNamedNumPropertyI() = default;

void KivNamedNumPropertyI::display(std::ostream& os) const { writeText(os, name_) << " (" << value_ << ")"; }

KivNamedPropertyI* KivNamedNumPropertyI::makeClone(KivGenAlloc* memoryManager) const {
  if (memoryManager == nullptr) throw KivEmptyHandleException();
  return new (memoryManager) KivNamedNumPropertyI(memoryManager, name_, value_);
}

KIV_RTTI_DEFINE(KivNamedStringPropertyI, KivPreNamedPropertyI)

KivNamedStringPropertyI::KivNamedStringPropertyI(KivGenAlloc* memoryManager, const char* name, const char* value)
    : KivPreNamedPropertyI(memoryManager, name) {
  // A null value returns from setValue at once, so a property without text does not need an
  // environment.
  setValue(value);
}

KivNamedStringPropertyI::~KivNamedStringPropertyI() {
  // A text was only ever stored when the memory manager had an environment behind it.
  if (value_ != nullptr) KivEnvOfAllocator(memoryManager_)->freeString(value_);
}

// Replaces the stored text by a copy of the given one, so the caller keeps ownership of its own
// text.
void KivNamedStringPropertyI::setValue(const char* value) {
  if (value == nullptr && value_ == nullptr) return;
  KivEnvI* env = KivEnvOfAllocator(memoryManager_);
  // Copied before the old text is freed: value may point into the old text, and if copying throws,
  // the property still holds what it had.
  char* copy = env->copyString(value);
  // Pointers to the old text are invalid from here on.
  env->freeString(value_);
  value_ = copy;
}

// Unlike the numeric properties, this puts no space before the parenthesis: name unit and text kg
// print as "unit(kg)". A missing text prints as "()".
void KivNamedStringPropertyI::display(std::ostream& os) const {
  writeText(os, name_) << "(";
  writeText(os, value_) << ")";
}

KivNamedPropertyI* KivNamedStringPropertyI::makeClone(KivGenAlloc* memoryManager) const {
  if (memoryManager == nullptr) throw KivEmptyHandleException();
  // Checked before allocating: a memory manager without environment cannot hold the text.
  if (value_ != nullptr) KivEnvOfAllocator(memoryManager);
  // The constructor copies the text through the target's environment, so original and clone can be
  // changed or deleted separately.
  return new (memoryManager) KivNamedStringPropertyI(memoryManager, name_, value_);
}

KIV_RTTI_DEFINE(KivNamedAnyPropertyI, KivPreNamedPropertyI)

KivNamedAnyPropertyI::KivNamedAnyPropertyI(KivGenAlloc* memoryManager, const char* name, void* value)
    : KivPreNamedPropertyI(memoryManager, name), value_(value) {}

KivNamedAnyPropertyI::~KivNamedAnyPropertyI() = default;

// Writes the address held in the pointer, not what it points to.
void KivNamedAnyPropertyI::display(std::ostream& os) const { writeText(os, name_) << " (" << value_ << ")"; }

KivNamedPropertyI* KivNamedAnyPropertyI::makeClone(KivGenAlloc* memoryManager) const {
  if (memoryManager == nullptr) throw KivEmptyHandleException();
  // Only the pointer is copied. Original and clone refer to the same data, which neither of them
  // deletes.
  return new (memoryManager) KivNamedAnyPropertyI(memoryManager, name_, value_);
}

// ---- handles ------------------------------------------------------------------------------------

namespace {

// Turns an empty handle into an exception before the implementation is used, and returns the
// pointer so the test fits inside an expression.
template <class T>
T* checked(T* impl) {
  if (impl == nullptr) throw KivEmptyHandleException();
  return impl;
}

// Called before anything is allocated, so an empty memory manager handle fails with nothing to
// undo.
KivGenAlloc* allocatorOf(const KivMemoryManager& memoryManager) { return checked(memoryManager.getImpl()); }

}  // namespace

const char* KivNamedProperty::getName() const { return checked(impl_)->getName(); }

void KivNamedProperty::end() {
  if (impl_ == nullptr) return;
  // If the property still has users this throws and the next line is skipped, so the handle keeps
  // pointing at the living property.
  impl_->end();
  impl_ = nullptr;
}

KivNamedAnyProperty::KivNamedAnyProperty(const KivMemoryManager& memoryManager, const char* name, void* value) {
  KivGenAlloc* alloc = allocatorOf(memoryManager);
  // The allocator is passed twice: once to place the object and once for the object to keep for
  // its name.
  impl_ = new (alloc) KivNamedAnyPropertyI(alloc, name, value);
}
void* KivNamedAnyProperty::getValue() const { return checked(getImpl())->getValue(); }
// The handle is const but the property behind it is not; the change shows through every handle on
// the same property.
void KivNamedAnyProperty::setValue(void* value) const { checked(getImpl())->setValue(value); }

KivNamedIntProperty::KivNamedIntProperty(const KivMemoryManager& memoryManager, const char* name, KivInt value) {
  KivGenAlloc* alloc = allocatorOf(memoryManager);
  impl_ = new (alloc) KivNamedIntPropertyI(alloc, name, value);
}
KivInt KivNamedIntProperty::getValue() const { return checked(getImpl())->getValue(); }
void KivNamedIntProperty::setValue(KivInt value) const { checked(getImpl())->setValue(value); }

KivNamedNumProperty::KivNamedNumProperty(const KivMemoryManager& memoryManager, const char* name, KivNum value) {
  KivGenAlloc* alloc = allocatorOf(memoryManager);
  // Follows the same steps as the integer property, with the value held as a KivNum.
  impl_ = new (alloc) KivNamedNumPropertyI(alloc, name, value);
}
KivNum KivNamedNumProperty::getValue() const { return checked(getImpl())->getValue(); }
void KivNamedNumProperty::setValue(KivNum value) const { checked(getImpl())->setValue(value); }

KivNamedStringProperty::KivNamedStringProperty(const KivMemoryManager& memoryManager, const char* name,
                                               const char* value) {
  KivGenAlloc* alloc = allocatorOf(memoryManager);
  // Checked before allocating: a memory manager without environment cannot hold the text.
  if (value != nullptr) KivEnvOfAllocator(alloc);
  impl_ = new (alloc) KivNamedStringPropertyI(alloc, name, value);
}
const char* KivNamedStringProperty::getValue() const { return checked(getImpl())->getValue(); }
// Passing null to a property that holds no text changes nothing.
void KivNamedStringProperty::setValue(const char* value) const { checked(getImpl())->setValue(value); }
