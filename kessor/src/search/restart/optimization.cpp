// The optimisation driver of the restart search: reach the lower bound, find a first solution, then
// alternate between improving the incumbent and proving that nothing better exists.
#include <algorithm>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/phase_goals.h"
#include "zovp/search/restart/restart_goals.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {
enum Phase : std::int64_t {
  Finished = 0,
  Initial = 1,
  FirstSolution = 2,
  ImprovementChoice = 3,
  Decide = 4,
  FragmentImprovement = 5,
  Dichotomy = 6,
  Proof = 7
};
enum StepAnswer : int { StepFinished = 0, StepSolution = 1, StepContinue = 2 };
}  // namespace

ZovKSRObjectiveValue ZovRestartSearch::objectiveValueOf(const std::vector<double>& v) const {
  ZovKSRObjectiveValue r;
  if (!objective_) return r;
  r.initForObjective(objective_);
  for (std::int64_t i = 0; i < r.getCount() && i < static_cast<std::int64_t>(v.size()); ++i)
    r[i] = v[static_cast<std::size_t>(i)];
  return r;
}

bool ZovRestartSearch::isStrictlyBetter(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q) const {
  return objective_->failsToImprove(p, q);
}

// A lexicographic lower bound leaves room for an improvement on the value when some vector at or
// above it satisfies the improving constraint: one equal to the bound up to a criterion that is
// below the value by the tolerance there, or that is below the value before the last criterion
// (every later criterion is then free). Comparing the criteria one by one instead ended the search
// with an improvement on a later criterion still open.
bool ZovRestartSearch::noRoomBelow(const ZovKSRObjectiveValue& lower, const ZovKSRObjectiveValue& value) const {
  if (objective_->getKind() != ZovKSRObjective::StaticLex) return isStrictlyBetter(lower, value);
  const double rel = objective_->getRelativeTolerance(), abs = objective_->getAbsoluteTolerance();
  const std::int64_t n = objective_->getCount();
  for (std::int64_t i = 0; i < n; ++i) {
    if (lower[i] <= objective_->lowerByTolerance(i, value[i], rel, abs)) return false;
    if (lower[i] > value[i]) return true;
    if (i < n - 1 && lower[i] < value[i]) return false;
  }
  return true;
}

ZovKSRObjectiveValue ZovRestartSearch::successor(const ZovKSRObjectiveValue& v) const {
  return objective_->nextValue(v);
}

std::int64_t ZovRestartSearch::work() const {
  if (intParam(ZovParamRestartOptUseBranchMeasure) == 1)
    return manager_->getNumberOfBranches() + defaultSearch_->fixingCount;
  return manager_->getNumberOfFails();
}

void ZovRestartSearch::startFeasible() {
  manager_->getQueue()->freeze();
  defaultSearch_->applyRootUnits();
  manager_->getQueue()->unfreeze();
}

void ZovRestartSearch::proofConstraints() {
  manager_->getQueue()->freeze();
  if (objective_) {
    objective_->postLowerBound(bound_);
    if (ZovKSRConstraintI* c = objective_->makeImprovementConstraint(incumbent_)) manager_->add(c);
  }
  defaultSearch_->applyRootUnits();
  manager_->getQueue()->unfreeze();
}

bool ZovRestartSearch::optimize() {
  auto* cells = manager_->make<ZovOptimizeCells>();
  cells->proofFailLimit = intParam(ZovParamRestartFailLimit) * (intParam(ZovParamRestartNew) == 0 ? 10 : 1);
  cells->emphasis = param(ZovParamRestartProofEmphasis);
  cells->result = StepContinue;
  ZovSearchScope search(manager_, ZovCallNext(this, cells));
  while (cells->result == StepContinue) {
    search->restart();
    search->next();
    if (cells->result == StepContinue && stopping()) cells->result = StepFinished;
  }
  return cells->result == StepSolution;
}

int ZovRestartSearch::step(ZovOptimizeCells& c) {
  const std::int64_t phase = phase_;
  const std::int64_t fails = manager_->getNumberOfFails();
  const int r = stepIn(c);
  if (phase >= 0 && phase < 8) failsInPhase[phase] += manager_->getNumberOfFails() - fails;
  return r;
}

int ZovRestartSearch::stepIn(ZovOptimizeCells& c) {
  if (intParam(ZovParamRestartNew) == 1)
    pool_.trim();
  else
    pool_.thin();
  importSolution();
  defaultSearch_->getDecisionRecorder()->clear();
  if ((objective_ && noRoomBelow(bound_, incumbent_)) || stopping()) {
    phase_ = Finished;
    return StepFinished;
  }
  auto decide = [&]() {
    phase_ = static_cast<double>(c.proofWork + c.improveWork) * c.emphasis > static_cast<double>(c.proofWork)
                 ? Proof
                 : ImprovementChoice;
    return StepContinue;
  };
  switch (phase_) {
    case Initial: {
      tightenBound();
      defaultSearch_->setBestObjective(bound_);
      // A solution the dive at the bound finds is optimal only where nothing is left below it. On
      // float criteria the improved bound may stop short of their values (below 1.625 by 1e-11,
      // its later criteria near their largest values), and the dive admits solutions above it
      // within the roundings: one that a later criterion still improves (the first found, taken
      // for the optimum). The test at the start of the next step ends the search when it is proved.
      const bool a = tryBound();
      phase_ = a ? Dichotomy : FirstSolution;
      return a ? StepSolution : StepContinue;
    }
    case FirstSolution: {
      if (intParam(ZovParamRestartNewFindFeasible) == 1) {
        bool found = true, out = false;
        const bool a = findFeasible(out, found);
        if (a && found) return StepSolution;
        if (a) return decide();
        phase_ = out ? Finished : Dichotomy;
        return out ? StepFinished : StepContinue;
      }
      phase_ = Finished;
      bool found = false;
      if (!findFeasibleOld(found)) return StepFinished;
      phase_ = Dichotomy;
      return found ? StepSolution : decide();
    }
    case ImprovementChoice: {
      // The replay dives run once the phase is fragment improvement and count as its work, so the
      // proof's share is taken of all the improvement work. Left out of the balance, the replays ran
      // unchecked after the optimum was found: the proof of the Golomb ruler of 10 marks no longer
      // ended within a minute (24 s with them counted).
      phase_ = FragmentImprovement;
      const std::int64_t w = work();
      const int a = improvePhase();
      c.improveWork += work() - w;
      return a == 2 ? StepSolution : a == 3 ? StepFinished : StepContinue;
    }
    case Decide:
      return decide();
    case FragmentImprovement: {
      const std::int64_t w = work();
      if (improveLoop() == 2) return StepSolution;
      c.improveWork += work() - w;
      phase_ = Decide;
      return StepContinue;
    }
    case Dichotomy:
      if (dichotomy(5)) return StepSolution;
      phase_ = FragmentImprovement;
      return StepContinue;
    case Proof: {
      const std::int64_t w = work();
      const int b = prove(c.proofFailLimit);
      c.proofWork += work() - w;
      c.proofFailLimit = ZovDefaultSearch::scaleLimit(c.proofFailLimit, param(ZovParamRestartGrowthFactor));
      if (b == ZovDiveImproving) {
        phase_ = FragmentImprovement;
        return StepSolution;
      }
      if (b == ZovDiveUndecided) {
        phase_ = Decide;
        return StepContinue;
      }
      phase_ = Finished;
      return StepFinished;
    }
    default:
      return StepFinished;
  }
}

void ZovRestartSearch::tightenBound() {
  if (!objective_) return;
  bound_ = objective_->getLowerBounds();
  ZovKSRObjectiveValue infinite;
  defaultSearch_->improveObjectiveBound(bound_, infinite);
}

bool ZovRestartSearch::tryBound() {
  if (!objective_ || !objective_->isGreater(lowestObjective(), bound_)) return false;
  const std::int64_t limit = intParam(ZovParamRestartFailLimit);
  for (ZovKSRGoalI* g : strategySet_.getPermanentGoals()) {
    const int r = dive(g, limit, bound_, bound_);
    if (stopping()) return false;
    if (r == ZovDiveImproving) return true;
    if (r == ZovDiveProof) {
      ZovKSRObjectiveValue s = successor(bound_);
      if (objective_->isGreater(bound_, s)) bound_ = s;
      return false;
    }
  }
  return false;
}

bool ZovRestartSearch::findFeasible(bool& out, bool& found) {
  if (defaultSearch_->getStartingPoint() && tryStartingPoint()) {
    out = false;
    return true;
  }
  const int a = rotate();
  if (a == ZovDiveImproving) {
    out = false;
    return true;
  }
  if (a == ZovDiveProof || !pool_.empty()) {
    out = a == ZovDiveProof;
    return false;
  }
  if (intParam(ZovParamRestartExtendForOptimization) != 1) return restartUntilSolution();
  const bool r = extendUntilSolution(found);
  out = !r;
  return r;
}

bool ZovRestartSearch::findFeasibleOld(bool& found) {
  if (defaultSearch_->getStartingPoint() && tryStartingPoint()) {
    found = true;
    return true;
  }
  if (intParam(ZovParamRestartExtendForOptimization) == 1) return extendUntilSolution(found);
  found = false;
  return restartUntilSolution();
}

int ZovRestartSearch::rotate() {
  defaultSearch_->getDecisionRecorder()->setTrackDeepest(false);
  const std::vector<ZovKSRGoalI*>& goals = strategySet_.getGoals();
  if (goals.empty()) return ZovDiveUndecided;
  const std::int64_t limit = intParam(ZovParamRestartFailLimit);
  const ZovKSRObjectiveValue lo = lowestObjective();
  while (rotationCounter_ < intParam(ZovParamRestartExtendDive)) {
    if (rotationIndex_ >= static_cast<std::int64_t>(goals.size())) rotationIndex_ = 0;
    const ZovKSRObjectiveValue hi = currentObjective();
    const int r = dive(goals[static_cast<std::size_t>(rotationIndex_)], limit, lo, hi);
    rotationIndex_ += 1;
    rotationCounter_ += 1;
    if (r == ZovDiveProof || r == ZovDiveImproving) return r;
    if (stopping()) return ZovDiveUndecided;
  }
  rotationCounter_ = 0;
  return ZovDiveUndecided;
}

bool ZovRestartSearch::restartUntilSolution() {
  std::int64_t limit = intParam(ZovParamRestartFailLimit);
  double growth = param(ZovParamRestartGrowthFactor);
  if (objective_) growth = std::max(growth, 2.0);
  defaultSearch_->getDecisionRecorder()->setTrackDeepest(false);
  for (;;) {
    const int d = diveAll(limit);
    if (stopping() || d == ZovDiveProof) return false;
    if (d == ZovDiveSolution || d == ZovDiveImproving) return true;
    limit = ZovDefaultSearch::scaleLimit(limit, growth);
  }
}

int ZovRestartSearch::diveAll(std::int64_t limit) {
  for (ZovKSRGoalI* g : strategySet_.getPermanentGoals()) {
    defaultSearch_->getDecisionRecorder()->clear();
    const ZovKSRObjectiveValue hi = currentObjective();
    const int r = dive(ZovAnd(ZovStartSearchFeasible(this), ZovAllowStrongInferenceAndExecute(g)), limit, bound_, hi);
    if (stopping()) return ZovDiveUndecided;
    if (r != ZovDiveUndecided) return r;
  }
  return ZovDiveUndecided;
}

bool ZovRestartSearch::extendUntilSolution(bool& found) {
  auto* state = manager_->make<ZovRestartExtendState>();
  state->init(this, strategySet_.getGoals());
  auto* cell = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t)));
  *cell = 1;
  bool d = false;
  for (;;) {
    if (stopping()) return false;
    if (importSolution()) break;
    ZovSearchScope search(manager_, nextDecision(state, cell));
    if (search->next()) {
      d = true;
      break;
    }
    if (*cell != 1) return false;
  }
  pool_.dropPartial();
  found = d;
  return true;
}

int ZovRestartSearch::improvePhase() {
  const ZovKSRObjectiveValue upper = objective_->getUpperBounds();
  const ZovKSRObjectiveValue hi = objective_->isGreater(lastImprovement_, upper) ? lastImprovement_ : upper;
  if (defaultSearch_->getRandom()->getFloat() >= param(ZovParamRestartOptReplayProp)) {
    current_ = selectRecord();
    return 1;
  }
  const std::int64_t limit = intParam(ZovParamRestartFailLimit);
  for (int i = 0; i < 5; ++i) {
    ZovKSRObjectiveValue w = objective_->combineValues(bound_, hi, false);
    for (int k = 0; k < 5 - i; ++k) w = objective_->combineValues(bound_, w, false);
    const int r = diveAllInWindow(limit, bound_, w);
    if (stopping()) return 3;
    if (r == ZovDiveImproving) {
      current_ = pool_.best();
      return 2;
    }
    if (r == ZovDiveSolution) return 1;
  }
  std::int64_t l = limit;
  for (int i = 0; i < 5; ++i) {
    const int r = diveAllInWindow(l, bound_, currentObjective());
    if (stopping()) return 3;
    if (r == ZovDiveImproving) {
      current_ = pool_.best();
      return 2;
    }
    if (r == ZovDiveSolution) return 1;
    l = ZovDefaultSearch::scaleLimit(l, 1.41);
  }
  current_ = selectRecord();
  return 1;
}

int ZovRestartSearch::diveAllInWindow(std::int64_t limit, const ZovKSRObjectiveValue& lo,
                                      const ZovKSRObjectiveValue& hi) {
  for (ZovKSRGoalI* g : strategySet_.getGoals()) {
    const int r = dive(g, limit, lo, hi);
    if (stopping()) return ZovDiveUndecided;
    if (r == ZovDiveSolution || r == ZovDiveImproving) return r;
  }
  return ZovDiveUndecided;
}

ZovRestartSolution* ZovRestartSearch::selectRecord() {
  ZovKSRRandomI* random = defaultSearch_->getRandom();
  if (pool_.empty()) return current_;
  if (param(ZovParamRestartOptBestProp) >= random->getFloat()) return pool_.best();
  if (param(ZovParamRestartOptFromLowIterSolution) > random->getFloat()) return pool_.pickByTournament();
  return pool_.at(random->getInt(pool_.size()));
}

int ZovRestartSearch::improveLoop() {
  if (!current_) return 3;
  ZovRestartSolution* p = current_;
  auto* cell = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t)));
  *cell = 3;
  ZovSearchScope search(manager_, ZovKSRImproveGoal(this, cell));
  for (;;) {
    search->restart();
    search->next();
    if ((*cell == 1 || *cell == 2) && intParam(ZovParamRestartNew) == 1 && current_ != p) {
      pool_.remove(p);
      pool_.release(p);
      pool_.insert(current_);
      p = current_;
    }
    if (stopping()) {
      search->restart();
      return 3;
    }
    if (*cell == 1) continue;
    if (*cell == 2) return 2;
    search->restart();
    return 3;
  }
}

bool ZovRestartSearch::dichotomy(std::int64_t k) {
  ZovKSRObjectiveValue a = bound_;
  const ZovKSRObjectiveValue h = incumbent_;
  ZovKSRObjectiveValue m = objective_->combineValues(a, h, false);
  const std::int64_t limit = intParam(ZovParamRestartFailLimit);
  const bool withBreak = intParam(ZovParamRestartNewImproveWithBreak) == 1;
  std::int64_t i = 0;
  for (;;) {
    bool raised = false;
    for (ZovKSRGoalI* g : strategySet_.getGoals()) {
      ++dichotomyDives;
      const int r = dive(g, limit, a, m);
      if (stopping()) return false;
      if (r == ZovDiveImproving) {
        lastImprovement_ = incumbent_;
        return true;
      }
      if (r == ZovDiveProof && objective_->isEqual(a, bound_)) {
        // The midpoints of the criteria one by one may lie lexicographically below the bound (a
        // first criterion below the incumbent's by a rounding, a later one above it): the empty
        // window raises nothing, and taking its successor for the bound went round for ever.
        const ZovKSRObjectiveValue s = successor(m);
        if (!objective_->isGreater(bound_, s)) return false;
        bound_ = s;
        raised = true;
        i = 0;
        break;
      }
      if (!withBreak) i += 1;
    }
    a = raised ? successor(m) : m;
    if (noRoomBelow(a, h)) return false;
    m = objective_->combineValues(a, h, true);
    if (withBreak) i += 1;
    if (i > k) return false;
  }
}

int ZovRestartSearch::prove(std::int64_t limit) {
  ++proofCount;
  ZovDecisionRecorder* recorder = defaultSearch_->getDecisionRecorder();
  recorder->setTrackDeepest(false);
  recorder->clear();
  auto* flag = static_cast<std::int64_t*>(manager_->alloc(2 * sizeof(std::int64_t)));
  std::int64_t* cell = flag + 1;
  *flag = 1;
  *cell = 1;
  const std::vector<ZovKSRGoalI*>& goals = strategySet_.getPermanentGoals();
  ZovKSRGoalI* g = ZovAllowStrongInferenceAndExecute(
      ZovMakePortfolio(manager_, goals.data(), static_cast<std::int64_t>(goals.size()), limit, 1.4, 1, cell));
  ZovSearchScope search(manager_, ZovAnd(ZovStartSearchObjProof(this, flag), g));
  // The improvement constraint admits a float criterion whose bounds still straddle the incumbent's
  // value, and such a solution improves on nothing: the proof goes on past it. Answered as an
  // improvement, it was handed out as a new solution, and the next proof found it again for ever.
  while (search->next()) {
    if (!recordSolution(false)) continue;
    search.end();
    current_ = pool_.best();
    return ZovDiveImproving;
  }
  search.end();
  if (*flag == 0 && *cell == 1) return ZovDiveUndecided;
  bound_ = incumbent_;
  return ZovDiveProof;
}
