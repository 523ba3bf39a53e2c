#include "zovp/kernel/visitors.h"

#include "zovp/kernel/manager.h"

KIV_RTTI_DEFINE(KivKSRClonableObjectI, KivRttiMemoryManagerObjectI)

KivKSRClonableObjectI::~KivKSRClonableObjectI() = default;

KivKSRClonableObjectI* KivKSRClonableObjectI::makeClone(KivGenAlloc*) const {
  throw KivKSRCloneMethodNotImplementedException();
}

KivKSRAnyVisitorDriver::~KivKSRAnyVisitorDriver() = default;

KIV_RTTI_DEFINE(KivKSRAnyVisitorI, KivKSRClonableObjectI)

KivKSRAnyVisitorI::~KivKSRAnyVisitorI() = default;

void KivKSRAnyVisitorI::visit(KivKSRAnyVisitorDriver*, const void*) const { throw KivKSRUndefinedVisitorException(); }

void KivKSRVisitorWalk<KivInt, ZovKSRIntSet>::walk(KivKSRAnyVisitorDriver* driver, const ZovKSRIntSet& s) {
  const ZovKSRIntSetI* set = s.getImpl();
  if (!set || set->getSize() == 0) return;
  for (std::int64_t p = set->firstMember();;) {
    if (!driver->needsMore()) return;
    KivInt value = set->valueAt(p);
    driver->apply(&value, nullptr, nullptr);
    std::int64_t next = set->nextMember(p);
    if (next == p) return;
    p = next;
  }
}

KivKSRDefaultVisitorI<ZovKSRIntVar, ZovKSRIntVarArray> KivKSRDefaultIntVarArrayVisitor;
KivKSRDefaultVisitorI<KivInt, ZovKSRIntArray> KivKSRDefaultIntArrayVisitor;
KivKSRDefaultVisitorI<KivInt, ZovKSRIntSet> KivKSRDefaultIntSetVisitor;
KivKSRDefaultVisitorI<ZovKSRFloatExpI*, ZovKSRFloatVarArray> KivKSRDefaultFloatVarArrayVisitor;
KivKSRDefaultVisitorI<double, ZovKSRFloatArray> KivKSRDefaultFloatArrayVisitor;
