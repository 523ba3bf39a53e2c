#include "zovp/kernel/objective_filter.h"

#include "zovp/kernel/manager.h"

ZovKSRGeneralOptFilterI::ZovKSRGeneralOptFilterI(ZovKSRSearchI* search, ZovKSRObjective* objective, bool checkOnly)
    : search_(search), objective_(objective), checkOnly_(checkOnly ? 1 : 0), mode_(Unknown) {
  best_ = objective->makeInfiniteValue();
  bestLow_ = best_;
}

void ZovKSRGeneralOptFilterI::onRestart() {
  if (search_->isOptimising()) mode_ = BoundMode;
}

namespace {
// Whether the current bounds of a single criterion already imply the cut against v (strictly better
// than v when strict, else at most v): adding it would change nothing. Lexicographic and other
// objectives are always cut.
bool optFilterCutImplied(const ZovKSRObjective* objective, const ZovKSRObjectiveValue& v, bool strict) {
  if (objective->getKind() != ZovKSRObjective::Simple || v.getCount() < 1) return false;
  const double bound = strict ? objective->lowerByTolerance(0, v[0], objective->getRelativeTolerance(),
                                                            objective->getAbsoluteTolerance())
                              : v[0];
  return objective->upperBoundAtMost(0, bound);
}
}  // namespace

// The goal loop starts again after every backtrack, where the cut added above the choice point
// mostly still holds: a cut the current bounds imply is not made again.
void ZovKSRGeneralOptFilterI::onGoalLoopStart() {
  if (!search_->isOptimising() || checkOnly_) return;
  ZovManagerI* m = objective_->getManager();
  ZovKSRConstraintI* c = nullptr;
  if (mode_ == BoundMode) {
    if (!optFilterCutImplied(objective_, best_, false)) c = objective_->makeUpperBoundConstraint(best_);
  } else if (mode_ == ImprovementMode) {
    if (!optFilterCutImplied(objective_, best_, true)) c = objective_->makeImprovementConstraint(best_, bestLow_);
  }
  if (c) m->add(c);
  if (const ZovKSRObjectiveValue* bound = search_->getExternalBound()) {
    if (optFilterCutImplied(objective_, *bound, true)) return;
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
  record(v);
  return true;
}

void ZovKSRGeneralOptFilterI::record(const ZovKSRObjectiveValue& v) {
  mode_ = ImprovementMode;
  best_ = v;
  bestLow_ = objective_->getLowerBounds();
}

// A solution reported while the filter is off (a search that improves by its own means) is still
// the one to improve on once the filter is on again: kept unless the best one is better, so that
// the same value is not reported a second time.
void ZovKSRGeneralOptFilterI::onSolution() {
  if (search_->isOptimising()) {
    if (!accept()) objective_->getManager()->fail();
    return;
  }
  const ZovKSRObjectiveValue v = objective_->getUpperBounds();
  if (mode_ != ImprovementMode || objective_->isGreater(v, best_)) record(v);
}
