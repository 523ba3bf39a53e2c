#include "convert/la_access.h"

#include "zovp/la/la_call.h"
#include "zovp/la/la_constraints.h"

namespace ZovLaAccess {

// Every call with two float parameters keeps them in one data block of its base.
double floatParameter(const ZovLaObject& object, int k) {
  return static_cast<const ZovLaCallBase<ZovLaFloatData<2>>&>(object).getData().values[k];
}

ZovKSRConstraintI* extractCustomConstraint(ZovLaObject& object, KivCPI* solver) {
  return static_cast<ZovLaCustomConstraint&>(object).getExtractor()->extract(solver, &object);
}

}  // namespace ZovLaAccess
