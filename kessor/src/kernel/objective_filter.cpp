#include "zovp/kernel/objective_filter.h"

#include "zovp/kernel/manager.h"

ZovKSRGeneralOptFilterI::ZovKSRGeneralOptFilterI(ZovKSRSearchI* search, ZovKSRObjective* objective, bool checkOnly)
    : search_(search), objective_(objective), checkOnly_(checkOnly ? 1 : 0), mode_(Unknown) {
  best_ = objective->makeInfiniteValue();
}

void ZovKSRGeneralOptFilterI::onRestart() {
  if (search_->isOptimising()) mode_ = BoundMode;
}

void ZovKSRGeneralOptFilterI::onGoalLoopStart() {
  if (!search_->isOptimising() || checkOnly_) return;
  ZovManagerI* m = objective_->getManager();
  ZovKSRConstraintI* c = nullptr;
  if (mode_ == BoundMode)
    c = objective_->makeUpperBoundConstraint(best_);
  else if (mode_ == ImprovementMode)
    c = objective_->makeImprovementConstraint(best_);
  if (c) m->add(c);
  if (const ZovKSRObjectiveValue* bound = search_->getExternalBound()) {
    if (ZovKSRConstraintI* e = objective_->makeImprovementConstraint(*bound)) m->add(e);
  }
}

// Failures leave by a jump, so the value vectors live only inside this test.
bool ZovKSRGeneralOptFilterI::accept() {
  ZovKSRObjectiveValue v = objective_->getUpperBounds();
  if (mode_ == ImprovementMode && checkOnly_) {
    if (!objective_->isGreater(v, best_)) return false;
    const ZovKSRObjectiveValue* bound = search_->getExternalBound();
    if (bound && !objective_->isGreater(v, *bound)) return false;
  }
  mode_ = ImprovementMode;
  best_ = v;
  return true;
}

void ZovKSRGeneralOptFilterI::onSolution() {
  if (search_->isOptimising() && !accept()) objective_->getManager()->fail();
}
