// Root of the strategy objects that searches copy onto their own memory: objects that live on a
// memory manager, take part in the run-time types and can clone themselves.
#pragma once

#include <atomic>

#include "kiv/exception.h"
#include "kiv/rtti.h"

// Raised by makeClone of a class that does not implement it.
class KivKSRCloneMethodNotImplementedException : public KivException {
public:
  KivKSRCloneMethodNotImplementedException()
      : KivException("Not implemented: KivKSRClonableObjectI* makeClone(const KivKSRClonableObjectI* x) const") {}
};

class KivKSRClonableObjectI : public KivRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivKSRClonableObjectI)
public:
  // A null memory manager makes an object that deletion never frees (the static instances).
  explicit KivKSRClonableObjectI(KivGenAlloc* memoryManager) : KivRttiMemoryManagerObjectI(memoryManager) {}
  ~KivKSRClonableObjectI() override;
  // A copy of the object on the memory manager; here KivKSRCloneMethodNotImplementedException.
  virtual KivKSRClonableObjectI* makeClone(KivGenAlloc* memoryManager) const;
};

// Run-time type operations of a class template whose instances each have their own type index and
// token but share one class name; goes in the template's body, Base being its direct base.
#define KIV_KSR_TEMPLATE_RTTI(Base, Name)                                                                  \
public:                                                                                                    \
  static KivTypeToken GetTypeInfo() noexcept {                                                             \
    static const KivTypeTokenRecord token{&Base::GetTypeInfo, Name};                                       \
    return &token;                                                                                         \
  }                                                                                                        \
  static KivInt GetTypeIndex() {                                                                           \
    static std::atomic<KivInt> index{0};                                                                   \
    return KivRtti::AssignTypeIndex(index);                                                                \
  }                                                                                                        \
  KivInt getTypeIndex() const override { return GetTypeIndex(); }                                          \
  KivTypeToken getTypeInfo() const override { return GetTypeInfo(); }                                      \
  bool isType(KivTypeToken token) const override { return token == GetTypeInfo() || Base::isType(token); } \
  const char* getClassName() const override { return Name; }                                               \
  KivTypeToken getParentTypeInfo() const override { return Base::GetTypeInfo(); }                          \
  KivInt getParentTypeIndex() const override { return Base::GetTypeIndex(); }
