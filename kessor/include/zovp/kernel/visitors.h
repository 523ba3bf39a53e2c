// Visitors: objects that walk the elements of one kind of collection and hand each one to a driver,
// which says before every element whether it wants more. The typed visitor of an (element,
// collection) pair only gives the typed entry; its default form walks the collection in order and
// exists once, as a static instance, for each of the engine's arrays and integer sets.
#pragma once

#include <cstdint>

#include "kiv/types.h"
#include "zovp/kernel/clonable_object.h"
#include "zovp/kernel/engine_arrays.h"

// Raised by visit on a visitor that defines no walk.
class KivKSRUndefinedVisitorException : public KivException {
public:
  KivKSRUndefinedVisitorException() : KivException("Undefined visitor, use the KIVVISITORi macros to define one") {}
};

// The caller's side of a walk: asked before each element whether it wants more, then given the
// address of a copy of the element (valid during the call).
class KivKSRAnyVisitorDriver {
public:
  virtual bool apply(void* element, void* unused1, void* unused2) = 0;
  virtual bool needsMore() = 0;
  virtual ~KivKSRAnyVisitorDriver();
};

class KivKSRAnyVisitorI : public KivKSRClonableObjectI {
  KIV_RTTI_DECLARE(KivKSRAnyVisitorI)
public:
  explicit KivKSRAnyVisitorI(KivGenAlloc* memoryManager) : KivKSRClonableObjectI(memoryManager) {}
  ~KivKSRAnyVisitorI() override;
  // Walks the collection at the address; here KivKSRUndefinedVisitorException.
  virtual void visit(KivKSRAnyVisitorDriver* driver, const void* collection) const;
};

// Walks of indexed collections: the count is read once; the element at each index when it is offered.
template <class T, class Read>
void KivKSRWalkIndexed(KivKSRAnyVisitorDriver* driver, std::int64_t count, Read read) {
  for (std::int64_t i = 0; i < count; ++i) {
    if (!driver->needsMore()) return;
    T element = read(i);
    driver->apply(&element, nullptr, nullptr);
  }
}

// How the default visitor of (T, A) reads a collection. Engine value arrays (integers, doubles):
// the values by index, an empty handle counting as an empty array; the other collections have
// their own walk (zovp/vars/var_visitors.h for the variables' collections).
template <class T, class A>
struct KivKSRVisitorWalk {
  static void walk(KivKSRAnyVisitorDriver* driver, const A& a) {
    KivKSRWalkIndexed<T>(driver, a.getImpl() ? a.getSize() : 0, [&a](std::int64_t i) { return T(a[i]); });
  }
};

template <class T, class A>
class KivKSRVisitorI : public KivKSRAnyVisitorI {
  KIV_KSR_TEMPLATE_RTTI(KivKSRAnyVisitorI, "KivKSRVisitorI<KivObject,KivCollection>")
public:
  explicit KivKSRVisitorI(KivGenAlloc* memoryManager) : KivKSRAnyVisitorI(memoryManager) {}
  using KivKSRAnyVisitorI::visit;
  // The untyped walk of the collection's address.
  virtual void visit(KivKSRAnyVisitorDriver* driver, const A& collection) const {
    visit(driver, static_cast<const void*>(&collection));
  }
};

template <class T, class A>
class KivKSRDefaultVisitorI : public KivKSRVisitorI<T, A> {
  using TypedVisitor = KivKSRVisitorI<T, A>;
  KIV_KSR_TEMPLATE_RTTI(TypedVisitor, "KivKSRDefaultVisitorI<KivObject,KivContainer>")
public:
  // Default visitors hold no state: they live without a memory manager and their clone is themselves.
  KivKSRDefaultVisitorI() : KivKSRVisitorI<T, A>(nullptr) {}
  KivKSRClonableObjectI* makeClone(KivGenAlloc*) const override { return const_cast<KivKSRDefaultVisitorI*>(this); }
  using KivKSRVisitorI<T, A>::visit;
  // Elements in index order; the driver is asked before each one and the walk stops when it declines.
  void visit(KivKSRAnyVisitorDriver* driver, const void* collection) const override {
    KivKSRVisitorWalk<T, A>::walk(driver, *static_cast<const A*>(collection));
  }
};

// The static default visitors of the engine's value arrays (those of the variables' collections are
// in zovp/vars/var_visitors.h).
using KivKSRIntArrayVisitorI = KivKSRVisitorI<KivInt, ZovKSRIntArray>;
using KivKSRFloatArrayVisitorI = KivKSRVisitorI<double, ZovKSRFloatArray>;
extern KivKSRDefaultVisitorI<KivInt, ZovKSRIntArray> KivKSRDefaultIntArrayVisitor;
extern KivKSRDefaultVisitorI<double, ZovKSRFloatArray> KivKSRDefaultFloatArrayVisitor;
