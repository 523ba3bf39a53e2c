// The visitor walks over the variables' collections (zovp/vars/var_visitors.h).
#include "zovp/vars/var_visitors.h"

#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_set.h"

void KivKSRVisitorWalk<ZovKSRFloatExpI*, ZovKSRFloatVarArray>::walk(KivKSRAnyVisitorDriver* driver,
                                                                    const ZovKSRFloatVarArray& a) {
  ZovKSRExpArrayI* impl = a.getImpl();
  // A null array counts as zero elements, so the lambda never reads through a null impl.
  KivKSRWalkIndexed<ZovKSRFloatExpI*>(driver, impl ? impl->getCount() : 0, [impl](std::int64_t i) {
    return static_cast<ZovKSRFloatExpI*>(impl->getElement(i));
  });
}

void KivKSRVisitorWalk<KivInt, ZovKSRIntSet>::walk(KivKSRAnyVisitorDriver* driver, const ZovKSRIntSet& s) {
  const ZovKSRIntSetI* set = s.getImpl();
  // The loop below takes a first member without asking, so empty sets must leave here.
  if (!set || set->getSize() == 0) return;
  for (std::int64_t p = set->firstMember();;) {
    // Asked before each value, so a driver that has seen enough ends the walk early.
    if (!driver->needsMore()) return;
    KivInt value = set->valueAt(p);
    driver->apply(&value, nullptr, nullptr);
    std::int64_t next = set->nextMember(p);
    // At the last member nextMember returns the position it was given, which is the loop's only
    // sign of the end.
    if (next == p) return;
    p = next;
  }
}

KivKSRDefaultVisitorI<ZovKSRIntVar, ZovKSRIntVarArray> KivKSRDefaultIntVarArrayVisitor;
KivKSRDefaultVisitorI<KivInt, ZovKSRIntSet> KivKSRDefaultIntSetVisitor;
KivKSRDefaultVisitorI<ZovKSRFloatExpI*, ZovKSRFloatVarArray> KivKSRDefaultFloatVarArrayVisitor;
