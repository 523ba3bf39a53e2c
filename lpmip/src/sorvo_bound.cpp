/*
 * Presents one side of a variable's bounds as a constraint: visitors get the variable as its
 * child, and printing asks the variable for the bound at that moment, so later changes show.
 */
#include "kiv/sorvo_bound.h"

#include <ostream>

#include "kiv/extractable_visitor.h"
#include "kiv/variables.h"

KIV_RTTI_DEFINE(KivBoundI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivBoundI)

KivBoundI::KivBoundI(KivNumVarI* var, int side)
    : KivConstraintI(var->getEnv(), var->getName()), var_(var), side_(side) {}

KivBoundI::~KivBoundI() = default;

void KivBoundI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, var_);
  visitor->endVisit(this);
}

void KivBoundI::display(std::ostream& os) const {
  const char* name = var_->getName();
  os << (name != nullptr ? name : "?");
  // Any `side_` other than Upper prints as a lower bound.
  if (side_ == Upper) {
    os << " <= " << var_->getUB();
  } else {
    os << " >= " << var_->getLB();
  }
}
