#include "zovp/search/restart/restart_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/incumbent_receiver.h"
#include "zovp/search/phase_goals.h"
#include "zovp/search/restart/restart_goals.h"
#include "zovp/search/restart_limit.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr std::int64_t restartSearchInt64Max = std::numeric_limits<std::int64_t>::max();
}  // namespace

ZovIncumbentReceiverI::~ZovIncumbentReceiverI() = default;
void ZovIncumbentReceiverI::acceptIntervals(const std::vector<std::int64_t>&) {}

// ---- set-up ----------------------------------------------------------------------------------------

ZovRestartSearch::ZovRestartSearch(ZovDefaultSearch* ds)
    : defaultSearch_(ds),
      solver_(ds->getSolver()),
      manager_(solver_->getManager()),
      objective_(solver_->getObjective()),
      strategySet_(ds),
      pool_(ZovRestartPoolSettings{}) {
  bound_ = lowestObjective();
  incumbent_ = solverObjective();
  incumbentLow_ = incumbent_;
  lastImprovement_ = solverObjective();
}

double ZovRestartSearch::param(std::int64_t id) const { return ZovParameterValue(solver_, id); }
std::int64_t ZovRestartSearch::intParam(std::int64_t id) const { return static_cast<std::int64_t>(param(id)); }

ZovKSRObjectiveValue ZovRestartSearch::solverObjective() const {
  if (!objective_) return ZovKSRObjectiveValue();
  const ZovKSRObjectiveValue& v = solver_->getObjectiveValue();
  // The solver keeps a value from its first solution of the current search on; before it the
  // value is released (its count stays).
  if (solver_->getSolutionCount() > 0 && v.getCount() == objective_->getCount() && v.getCount() > 0) {
    ZovKSRObjectiveValue r;
    r.initForObjective(objective_);
    for (std::int64_t i = 0; i < v.getCount(); ++i) r[i] = v[i];
    return r;
  }
  return objective_->makeInfiniteValue();
}

ZovKSRObjectiveValue ZovRestartSearch::lowestObjective() const {
  return objective_ ? objective_->makeMinusInfiniteValue() : ZovKSRObjectiveValue();
}

void ZovRestartSearch::init(const std::vector<ZovKSRIntVarI*>& intVars, const std::vector<ZovKSRIntVarI*>& second,
                            const std::vector<ZovKSRIntVarI*>& third, const std::vector<ZovKSRFloatExpI*>& floatVars) {
  floatVars_ = floatVars;
  phase_ = 1;
  incumbent_ = solverObjective();
  incumbentLow_ = incumbent_;
  lastImprovement_ = solverObjective();
  adaptMaxProportion_ = 1;
  fragmentProportion_ = 0;
  minProportion_ = 0.0;
  maxProportion_ = 0.8999;
  failMinimum_ = restartSearchInt64Max;
  failMaximum_ = 0;
  intVarCount_ = static_cast<std::int64_t>(intVars.size());
  useAllVars_ = intParam(ZovParamRestartUseAllVars);
  vars_ = intVars;
  vars_.insert(vars_.end(), second.begin(), second.end());
  vars_.insert(vars_.end(), third.begin(), third.end());
  positionOf_.clear();
  for (std::size_t i = 0; i < vars_.size(); ++i) positionOf_.emplace(vars_[i], static_cast<std::int64_t>(i));
  if (objective_) bound_ = objective_->getLowerBounds();
  ZovRestartPoolSettings& s = pool_.settings();
  s.entries = static_cast<std::int64_t>(vars_.size());
  s.hasObjective = objective_ != nullptr;
  s.maxSize = intParam(ZovParamRestartSolutionPoolMaxSize);
  s.tournamentSteps = intParam(ZovParamRestartOptFromLowIterSolutionSteps);
  s.tournamentProportion = param(ZovParamRestartOptFromLowIterSolutionProportion);
  s.random = defaultSearch_->getRandom();
  strategySet_.setUp();
  if (ZovRestartHookI* hook = defaultSearch_->getRestartHook()) {
    hook->attach(this);
    hook->start();
  }
}

bool ZovRestartSearch::stopping() const {
  if (manager_->isAborting()) return true;
  ZovKSRSearchLimitI* limit = solver_->getActiveSearchLimit();
  return limit && limit->isReached();
}

// A worker of a parallel search draws its cycles' seeds from its master's seed, spread by the number
// of workers and told apart by its index; its own seed (the master's moved by its index) is not used.
std::int64_t ZovRestartSearch::restartSeed(std::int64_t n) const {
  KivCPI* parent = solver_;
  if (solver_->getMaster())
    parent = solver_->getMaster();
  else if (solver_->getWorkerNumber() != 0)
    parent = solver_->getSharedBoundHolder();
  const auto s = static_cast<std::int64_t>(ZovParameterValue(parent, ZovParamRandomSeed));
  const std::int64_t p = parent != solver_ ? parent->getEffectiveWorkers() : 1;
  if (p > 1) return s + n * p + solver_->getWorkerNumber();
  return n + s + 1;
}

std::vector<double> ZovRestartSearch::objectiveVector(const ZovKSRObjectiveValue& v) const {
  std::vector<double> r(static_cast<std::size_t>(v.getCount()));
  for (std::int64_t i = 0; i < v.getCount(); ++i) r[static_cast<std::size_t>(i)] = v[i];
  return r;
}

// ---- records ---------------------------------------------------------------------------------------

// A criterion the engine rounds outward (a root, an exponential, a quotient) holds at a solution a
// range a few units of the last place wide about its value. Its lower bound is better than any
// value the decisions reach: a criterion bounded by it (the lexicographic improving constraint
// keeps an earlier criterion at most at the incumbent's) is narrowed to a point that propagates
// back into the decisions as a bound the solution itself breaks, so that the solutions which only
// improve a later criterion were refused and a worse one proved optimal. The upper bound is one
// the solution met when it was found, as the objective filter of the depth-first search keeps it;
// an integer criterion is fixed, both bounds are its value.
ZovKSRObjectiveValue ZovRestartSearch::solutionObjective() const { return objective_->getUpperBounds(); }

// The solver's value of the solution is the middle of those ranges, which a criterion narrowed by
// the dive that found it holds a unit of the last place or two below the solution's own value: a
// dive bounded by it found no solution and the search ended as proved.
ZovKSRObjectiveValue ZovRestartSearch::currentObjective() const { return incumbent_; }

ZovRestartSolution* ZovRestartSearch::makeCurrentRecord() {
  std::vector<double> value;
  if (objective_) value = objectiveVector(solutionObjective());
  ZovRestartSolution* r = pool_.newRecord(value);
  for (std::size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i]->isFixed()) r->values[i] = vars_[i]->getValue();
  return r;
}

ZovRestartSolution* ZovRestartSearch::makePartialRecord(const std::vector<ZovDecisionEntry>& decisions, std::size_t n) {
  ZovRestartSolution* r = pool_.newRecord(objectiveVector(currentObjective()));
  std::int64_t set = 0;
  for (std::size_t i = 0; i < n && i < decisions.size(); ++i) {
    const ZovDecisionEntry& e = decisions[i];
    if (!e.isEquality || !e.var) continue;
    auto found = positionOf_.find(e.var);
    if (found == positionOf_.end()) continue;
    std::int64_t& slot = r->values[static_cast<std::size_t>(found->second)];
    if (slot == ZovNoValue) ++set;
    slot = e.value;
  }
  r->unfixed = static_cast<std::int64_t>(vars_.size()) - set;
  return r;
}

std::int64_t ZovRestartSearch::currentValueOf(const ZovKSRIntVarI* x) const {
  if (!current_) return ZovNoValue;
  auto found = positionOf_.find(x);
  if (found == positionOf_.end()) return ZovNoValue;
  const auto i = static_cast<std::size_t>(found->second);
  return i < current_->values.size() ? current_->values[i] : ZovNoValue;
}

ZovRestartSolution* ZovRestartSearch::makeSolutionRecord(const KivSolutionI* solution) {
  ZovRestartSolution* r = pool_.newRecord({});
  for (const auto& [var, value] : defaultSearch_->solutionValues(solution)) {
    auto found = positionOf_.find(var);
    if (found != positionOf_.end()) r->values[static_cast<std::size_t>(found->second)] = value;
  }
  return r;
}

ZovRestartSolution* ZovRestartSearch::makeDeepestRecord() {
  ZovDecisionRecorder* recorder = defaultSearch_->getDecisionRecorder();
  const std::int64_t type = intParam(ZovParamRestartDeepestAssignmentType);
  if (type == 2) return makePartialRecord(recorder->getPath(), static_cast<std::size_t>(recorder->getPathLength()));
  const std::vector<ZovDecisionEntry>& deepest = recorder->getDeepestPath();
  std::size_t n = deepest.size();
  if (type == 1 && n > 0) --n;
  ZovRestartSolution* r = makePartialRecord(deepest, n);
  r->unfixed = recorder->getFewestOpen();
  return r;
}

bool ZovRestartSearch::recordSolution(bool flag) {
  ZovRestartSolution* r = makeCurrentRecord();
  if (flag && current_) current_->fresh = 0;
  r->fresh = 1;
  r->parent = current_;
  pool_.insert(r);
  current_ = r;
  if (!objective_) {
    if (ZovRestartHookI* hook = defaultSearch_->getRestartHook()) hook->onSolution();
    return true;
  }
  if (!objective_->isFixed()) throw KivCP::Exception(-1, "Objective is not fixed when a solution is found");
  // The bounds of a float criterion fixed within its precision may differ by a rounding between
  // two dives on the same solution: a better value improves only beyond the optimality
  // tolerances, as the improving constraints of the other searches require. The fragment dives
  // cut by a smaller tolerance, and a lexicographic value ahead on a criterion by less than the
  // tolerance is no improvement when a later criterion is worse. A criterion before the last
  // decides only where its spans at the two solutions are apart: at 3.5e299 the same value spans
  // several units of the last place, and a dive that held it lower at a worse later criterion was
  // taken for an improvement, after which the cut at that lower value left out the optimum.
  ZovKSRObjectiveValue v = solutionObjective();
  const ZovKSRObjectiveValue low = objective_->getLowerBounds();
  if (!objective_->isGreaterBeyondSpans(v, low, v, incumbent_, incumbentLow_, incumbent_) ||
      !objective_->improvesOn(v, incumbent_, &low, &incumbentLow_))
    return false;
  incumbent_ = v;
  incumbentLow_ = low;
  if (ZovRestartHookI* hook = defaultSearch_->getRestartHook()) hook->onSolution();
  return true;
}

std::size_t ZovRestartSearch::AssignmentHash::operator()(const std::vector<std::int64_t>& a) const {
  std::uint64_t h = 14695981039346656037ULL;
  for (std::int64_t v : a) {
    h ^= static_cast<std::uint64_t>(v);
    h *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(h);
}

// With an objective every solution the search reports improves on the last one.
bool ZovRestartSearch::reportOnce(bool remember) {
  if (objective_) return true;
  std::vector<std::int64_t> a(vars_.size(), ZovNoValue);
  for (std::size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i]->isFixed()) a[i] = vars_[i]->getValue();
  if (!remember) return reported_.count(a) == 0;
  return reported_.insert(std::move(a)).second;
}

// ---- dives -----------------------------------------------------------------------------------------

int ZovRestartSearch::dive(ZovKSRGoalI* goal, std::int64_t failLimit, const ZovKSRObjectiveValue& lo,
                           const ZovKSRObjectiveValue& hi) {
  ++diveCount;
  std::int64_t hit = 0;
  // An incumbent of the master bounds the dives as the search's own solutions do.
  const ZovKSRObjectiveValue* top = &hi;
  if (imported_.getCount() > 0 && objective_->isGreater(imported_, hi)) top = &imported_;
  ZovSearchScope search(manager_, ZovDiveGoal(this, goal, &lo, top, failLimit, &hit));
  if (search->next()) {
    if (recordSolution(false)) return ZovDiveImproving;
    search->restart();
    return ZovDiveSolution;
  }
  return hit == 1 ? ZovDiveUndecided : ZovDiveProof;
}

bool ZovRestartSearch::importSolution() {
  struct Receiver final : ZovIncumbentReceiverI {
    ZovRestartSearch* search;
    explicit Receiver(ZovRestartSearch* s) : search(s) {}
    void acceptIncumbent(const std::vector<std::int64_t>& values, const std::vector<double>& objective) override {
      search->takeIncumbent(values, objective);
    }
  } receiver(this);
  return solver_->notifyListener(&receiver);
}

void ZovRestartSearch::takeIncumbent(const std::vector<std::int64_t>& values, const std::vector<double>& objective) {
  ZovRestartSolution* r = pool_.newRecord(objective_ ? objective : std::vector<double>());
  const std::vector<ZovKSRIntVarI*>& decisions = solver_->getDecisionVariables();
  for (std::size_t i = 0; i < decisions.size() && i < values.size(); ++i) {
    auto found = positionOf_.find(decisions[i]);
    if (found != positionOf_.end()) r->values[static_cast<std::size_t>(found->second)] = values[i];
  }
  r->unfixed = static_cast<std::int64_t>(std::count(r->values.begin(), r->values.end(), ZovNoValue));
  if (!objective_ || objective.size() != static_cast<std::size_t>(objective_->getCount())) {
    pool_.release(r);
    return;
  }
  ZovKSRObjectiveValue v = objective_->makeInfiniteValue();
  for (std::size_t i = 0; i < objective.size(); ++i) v[static_cast<std::int64_t>(i)] = objective[i];
  if (objective_->isGreater(v, incumbent_) && !objective_->isGreater(incumbent_, v)) {
    incumbent_ = v;
    incumbentLow_ = v;
    imported_ = v;
  }
  pool_.insert(r);
  current_ = r;
}

// ---- the restart loop ------------------------------------------------------------------------------

void ZovRestartExtendState::init(ZovRestartSearch* o, const std::vector<ZovKSRGoalI*>& goals) {
  owner = o;
  ZovManagerI* m = o->getManager();
  strategyCount = static_cast<std::int64_t>(goals.size());
  strategyGoals = static_cast<ZovKSRGoalI**>(m->alloc(sizeof(ZovKSRGoalI*) * (goals.size() + 1)));
  std::copy(goals.begin(), goals.end(), strategyGoals);
  strategyIndex = -1;
  bestUnfixed = std::numeric_limits<std::int64_t>::max();
  const double proportion = o->param(ZovParamRestartExtendProportion);
  autoProportion = proportion < 0 ? 1 : 0;
  extendProportion = proportion >= 0 ? proportion : 0.5;
  extendFails = o->intParam(ZovParamRestartExtendFail);
  restartFailLimit = o->intParam(ZovParamRestartFailLimit);
  maxIterExtend = o->intParam(ZovParamRestartMaxIterExtend);
  currentFailLimit = restartFailLimit;
  growthFactor = o->param(ZovParamRestartGrowthFactor);
  extending = extendProportion >= 1.0 ? 1 : 0;
}

bool ZovRestartExtendState::shouldExtend() const {
  if (extendProportion >= 1) return true;
  return static_cast<double>(restartFails + extendFails) * extendProportion > static_cast<double>(extendFails);
}

ZovKSRGoalI* ZovRestartSearch::startDecisionLoop() {
  auto* state = manager_->make<ZovRestartExtendState>();
  state->init(this, strategySet_.getPermanentGoals());
  auto* cell = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t)));
  *cell = 1;
  return ZovRestartDecisionLoopGoal(this, state, cell);
}

ZovKSRGoalI* ZovRestartSearch::nextDecision(ZovRestartExtendState* state, std::int64_t* cell) {
  if (*cell == 0 || stopping() || state->strategyCount == 0) return ZovGoalFail(manager_);
  pool_.trim();
  if (state->autoProportion) {
    const double a = state->restartCycles > 0
                         ? static_cast<double>(state->restartDepthSum) / static_cast<double>(state->restartCycles)
                         : 0.0;
    const double b = state->extendDives > 0
                         ? static_cast<double>(state->extendDepthSum) / static_cast<double>(state->extendDives)
                         : 0.0;
    if (a > 0 && b > 0) {
      double r = a / (a + b);
      if (r < 0.7) r = 0.7 * r;
      state->extendProportion = std::clamp(r, 0.1, 0.8);
    }
  }
  ZovDecisionRecorder* recorder = defaultSearch_->getDecisionRecorder();
  const std::int64_t fails = manager_->getNumberOfFails();
  // The no-goods of the dive that ended are posted at the loop's level: when they fail there, no
  // solution is left and the loop ends, instead of posting them again at every turn.
  *cell = 0;
  if (state->extending) {
    state->extendFails += fails - state->failsAtDiveStart;
    if (state->foundSolution) {
      if (current_) defaultSearch_->forbidAssignment(vars_, current_->values);
      state->foundSolution = 0;
    }
    state->extending = state->shouldExtend() && !state->completing ? 1 : 0;
    if (!state->extending && state->strategyIndex < 0) state->strategyIndex = 0;
  } else {
    state->restartFails += fails - state->failsAtDiveStart;
    defaultSearch_->addPathNoGoods();
    state->strategyIndex += 1;
    if (state->strategyIndex >= state->strategyCount) {
      state->strategyIndex = 0;
      if (storeDeepest(state)) state->extendIterations = state->maxIterExtend;
      state->restartCycles += 1;
      state->restartDepthSum += recorder->getFewestOpen() == restartSearchInt64Max ? 0 : recorder->getFewestOpen();
      state->currentFailLimit = ZovDefaultSearch::scaleLimit(state->currentFailLimit, state->growthFactor);
      state->extending = state->shouldExtend() && !state->completing ? 1 : 0;
    }
  }
  recorder->clear();
  recorder->setTrackDeepest(true);
  state->failsAtDiveStart = manager_->getNumberOfFails();
  // An extension leaves the cell at 1. An ordinary restart starts at 0: its limit writes 1 once it
  // is reached, so a dive that ends without any check (no choice point) counts as exhausted.
  *cell = state->extending ? 1 : 0;
  state->diveLimit = nullptr;
  if (state->extending) return ZovAnd(ZovExtendGoal(this, state), ZovExtendFoundSolutionGoal(this, state));
  auto* limit = manager_->make<ZovKSRRestartLimitI>(manager_, state->currentFailLimit, cell);
  state->diveLimit = limit;
  if (state->completing) {
    state->completing = 2;
    limit->lift();
    const std::size_t completing = strategySet_.getCompletingGoalIndex();
    ZovKSRGoalI* g = state->strategyGoals[completing < static_cast<std::size_t>(state->strategyCount) ? completing : 0];
    return ZovLimitSearch(ZovAnd(g, ZovRestartFoundSolutionGoal(this, state)), limit);
  }
  ZovKSRGoalI* g =
      ZovAllowStrongInferenceAndExecute(state->strategyGoals[static_cast<std::size_t>(state->strategyIndex)]);
  if (intParam(ZovParamRestartReseed) == 1) defaultSearch_->getRandom()->reSeed(restartSeed(state->restartCycles));
  return ZovLimitSearch(ZovAnd(g, ZovRestartFoundSolutionGoal(this, state)), limit);
}

// ---- the top-level goal ----------------------------------------------------------------------------

ZovKSRGoalI* ZovRestartSearch::makeTopGoal() {
  ZovManagerI* m = manager_;
  ZovKSRGoalI* g;
  if (objective_) {
    auto* cell = static_cast<std::int64_t*>(m->alloc(sizeof(std::int64_t)));
    *cell = 0;
    g = ZovAnd(ZovDeactivateObjectiveFilter(m), ZovRestartOptimizationLoop(this, cell));
  } else if (intParam(ZovParamRestartExtend) == 1) {
    g = ZovAnd(ZovDeactivateObjectiveFilter(m), ZovRestartDecisionGoal(this));
  } else {
    std::vector<ZovKSRGoalI*> goals = defaultSearch_->makeStrategy(true);
    auto* cell = static_cast<std::int64_t*>(m->alloc(sizeof(std::int64_t)));
    *cell = 1;
    g = ZovAnd(ZovAllowStrongInferenceAndExecute(
                   ZovMakePortfolio(m, goals.data(), static_cast<std::int64_t>(goals.size()),
                                    intParam(ZovParamRestartFailLimit), param(ZovParamRestartGrowthFactor), -1, cell)),
               ZovRestartNewSolutionGoal(this));
  }
  const std::int64_t sac = intParam(ZovParamSACLimit);
  if (sac > 1) g = ZovAnd(ZovPerformSAC(m, this, sac), g);
  if (ZovKSRGoalI* init = defaultSearch_->makeImpactInitGoal()) return ZovOr(init, g);
  return g;
}
