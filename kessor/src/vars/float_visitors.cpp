// The visitor walk over an array of float variables (zovp/kernel/visitors.h).
#include "zovp/kernel/visitors.h"
#include "zovp/vars/float_expr.h"

void KivKSRVisitorWalk<ZovKSRFloatExpI*, ZovKSRFloatVarArray>::walk(KivKSRAnyVisitorDriver* driver,
                                                                    const ZovKSRFloatVarArray& a) {
  ZovKSRExpArrayI* impl = a.getImpl();
  KivKSRWalkIndexed<ZovKSRFloatExpI*>(driver, impl ? impl->getCount() : 0, [impl](std::int64_t i) {
    return static_cast<ZovKSRFloatExpI*>(impl->getElement(i));
  });
}
