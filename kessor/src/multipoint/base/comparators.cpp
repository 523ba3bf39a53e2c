/*
 * Defines the shared ready-made comparators and the making of inverted ones, which takes its
 * memory from the comparator's own memory manager.
 */
#include "zovp/multipoint/base/comparators.h"

KIV_RTTI_DEFINE(KivKSRAnyComparatorI, KivKSRCacheableObjectI)

KivKSRAnyComparatorI::~KivKSRAnyComparatorI() = default;

KivGenAlloc* KivKSRAnyComparatorI::invertedAllocator() const {
  if (!memoryManager_) throw KivWrongUsage("makeInverted: a static comparator has no memory manager");
  return memoryManager_;
}

// Asking for the allocator first makes a comparator without a memory manager throw before anything
// is allocated.
KivKSRAnyComparatorI* KivKSRAnyComparatorI::makeInverted() const {
  KivGenAlloc* memoryManager = invertedAllocator();
  return new (memoryManager) KivKSRInvertedAnyComparatorI(memoryManager, this);
}

KivKSRComparatorFromOperatorI<long long> KivKSRIntOrderComparator;
KivKSRComparatorFromOperatorI<double> KivKSRNumOrderComparator;
KivKSRDefaultComparatorI<KivSolution> KivKSRDefaultSolutionIdentityComparator;
