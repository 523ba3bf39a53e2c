/*
 * Gives clonable objects and visitors a base behaviour that throws, so a subclass must override
 * makeClone or visit before it is called, and defines the two shared default array visitors.
 */
#include "zovp/kernel/visitors.h"

#include "zovp/kernel/manager.h"

KIV_RTTI_DEFINE(KivKSRClonableObjectI, KivRttiMemoryManagerObjectI)

KivKSRClonableObjectI::~KivKSRClonableObjectI() = default;

// Throws before allocating, so the allocator argument goes unused here.
KivKSRClonableObjectI* KivKSRClonableObjectI::makeClone(KivGenAlloc*) const {
  throw KivKSRCloneMethodNotImplementedException();
}

KivKSRAnyVisitorDriver::~KivKSRAnyVisitorDriver() = default;

KIV_RTTI_DEFINE(KivKSRAnyVisitorI, KivKSRClonableObjectI)

KivKSRAnyVisitorI::~KivKSRAnyVisitorI() = default;

void KivKSRAnyVisitorI::visit(KivKSRAnyVisitorDriver*, const void*) const { throw KivKSRUndefinedVisitorException(); }

KivKSRDefaultVisitorI<KivInt, ZovKSRIntArray> KivKSRDefaultIntArrayVisitor;
KivKSRDefaultVisitorI<double, ZovKSRFloatArray> KivKSRDefaultFloatArrayVisitor;
