// Search control of the CP solver: solve, the search opened by startNewSearch and advanced by next,
// its end, nested solves, propagation, abort and replay, the saved states that bring the engine
// back to the state right after extraction, and the engine's events of a top-level search.
#include <cstdint>
#include <exception>
#include <limits>
#include <ostream>

#include "kiv/solution.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/search.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_extractor.h"
#include "zovp/la/la_model.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/model_goal.h"
#include "zovp/solver/search_limit.h"
#include "zovp/solver/search_log.h"
#include "zovp/solver/solver.h"
#include "zovp/solver/stage_entries.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

namespace {

// The engine's events of a top-level search, told to the solver.
class SearchHooks final : public ZovKSRSearchMonitorI {
public:
  explicit SearchHooks(KivCPI* solver) : solver_(solver) {}
  void beforeInitialPropagation() override { solver_->beforePost(); }
  void afterInitialPropagation() override { solver_->afterPost(); }
  void onNext(bool) override { solver_->beforeSearch(); }
  void onSolution() override { solver_->afterSuccess(); }
  std::uint32_t getHooks() const override {
    return BeforeInitialPropagation | AfterInitialPropagation | OnNext | OnSolution;
  }

private:
  KivCPI* solver_;
};

// The root goal of every top-level search: the goal the solver chooses when it runs.
class SetupGoal final : public ZovKSRGoalI {
public:
  SetupGoal(ZovManagerI* manager, KivCPI* solver) : ZovKSRGoalI(manager), solver_(solver) {}
  ZovKSRGoalI* execute() override { return solver_->buildRootGoal(); }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << "ZovGoalI";
  }

private:
  KivCPI* solver_;
};

// The end of a top-level search: the scheduler closes its networks and ends its solve (its impact
// search and the intervals' search-time lists go).
void endSchedulingSolve(ZovLaCPConverter* converter) {
  ZovsSchedulerI* scheduler = converter ? converter->getScheduler() : nullptr;
  if (!scheduler) return;
  scheduler->closeNetworks();
  scheduler->endSolve();
}

// Run when a search opened by startNewSearch ends.
class EndSearchCallback final : public ZovKSRGoalI {
public:
  EndSearchCallback(ZovManagerI* manager, KivCPI* solver) : ZovKSRGoalI(manager), solver_(solver) {}
  ZovKSRGoalI* execute() override {
    solver_->endSearchCallback();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "KivKSREndSearchCallback"; }

private:
  KivCPI* solver_;
};

// The goal of a start whose time limit is already spent: it stops the search as a limit does.
class PrematureTimeoutGoal final : public ZovKSRGoalI {
public:
  PrematureTimeoutGoal(ZovManagerI* manager, KivCPI* solver) : ZovKSRGoalI(manager), solver_(solver) {}
  ZovKSRGoalI* execute() override {
    solver_->setInSearch(false);
    solver_->writePendingLoadTimeoutReport();
    manager_->setAbortKind(ZovManagerI::LimitReached);
    manager_->setAbortFlag(true);
    manager_->fail();
  }

protected:
  const char* getClassText() const override { return "ZovPrematureTimeoutGoal"; }

private:
  KivCPI* solver_;
};

// The root goal of a propagation: the object given, when there is one, is extracted, converted and
// posted within the search.
class PropagateImmediatelyGoal final : public ZovKSRGoalI {
public:
  PropagateImmediatelyGoal(ZovManagerI* manager, KivCPI* solver, KivExtractableI* object)
      : ZovKSRGoalI(manager), solver_(solver), object_(object) {}
  ZovKSRGoalI* execute() override {
    if (object_) solver_->propagateNow(object_);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovPropagateConstraintImmediately"; }

private:
  KivCPI* solver_;
  KivExtractableI* object_;
};

// Undoes an immediate propagation when the search backtracks over it.
class RestoreImmediatePropagationGoal final : public ZovKSRGoalI {
public:
  RestoreImmediatePropagationGoal(ZovManagerI* manager, KivCPI* solver, KivInt extracting)
      : ZovKSRGoalI(manager), solver_(solver), extracting_(extracting) {}
  ZovKSRGoalI* execute() override {
    // A failure during the conversion jumped over the propagation's frame: its conversions are
    // still the converter's recorded ones, and its words are put back here.
    if (!taken_) {
      takeConverted(solver_->getConverter());
      solver_->endImmediateMode(extracting_);
    }
    solver_->forgetLaExtraction(record_);
    return nullptr;
  }
  // Copies the extractor's two recorded lists (on the manager's heap, as the goal is).
  void takeExtracted(KivLaExtractorI* extractor, KivExtractableI* target, KivInt targetCount) {
    record_.target = target;
    record_.targetCount = targetCount;
    auto& extractables = extractor->getRecordedExtractables();
    record_.extractableCount = extractables.size;
    record_.extractables = copyOf<KivExtractableI*>(extractables.size, [&](std::int64_t i) { return extractables[i]; });
    ZovLaPtrArray& objects = extractor->getRecordedLaObjects();
    record_.laObjectCount = objects.size;
    record_.laObjects = copyOf<ZovLaObject*>(objects.size, [&](std::int64_t i) { return objects[i]; });
  }
  // Copies the conversions the converter recorded since.
  void takeConverted(ZovLaCPConverter* converter) {
    taken_ = true;
    record_.convertedCount = converter->getRecordedCount();
    record_.converted =
        copyOf<const ZovLaObject*>(record_.convertedCount, [&](std::int64_t i) { return converter->getRecorded(i); });
  }

protected:
  const char* getClassText() const override { return "ZovRestoreImmediatePropagation"; }

private:
  template <class T, class F>
  T* copyOf(std::int64_t n, F at) {
    if (n == 0) return nullptr;
    T* copy = static_cast<T*>(manager_->alloc(sizeof(T) * n));
    for (std::int64_t i = 0; i < n; ++i) copy[i] = at(i);
    return copy;
  }
  KivCPI* solver_;
  KivInt extracting_;
  bool taken_ = false;
  KivCPI::ImmediateExtraction record_;
};

// Sets the decision variables to recorded values (the replayed solution).
class RestoreValuesGoal final : public ZovKSRGoalI {
public:
  RestoreValuesGoal(ZovManagerI* manager, const std::vector<ZovKSRIntVarI*>& vars,
                    const std::vector<std::int64_t>& values, ZovsSchedulerI* scheduler,
                    const std::vector<std::int64_t>& intervals)
      : ZovKSRGoalI(manager), vars_(vars), values_(values), scheduler_(scheduler), intervals_(intervals) {}
  ZovKSRGoalI* execute() override {
    for (std::size_t i = 0; i < vars_.size() && i < values_.size(); ++i) vars_[i]->setValue(values_[i]);
    // The intervals of the recorded solution: its presences, then its times.
    if (scheduler_) scheduler_->restoreIntervalValues(intervals_);
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "KivSolutionRestoreGoal"; }

private:
  const std::vector<ZovKSRIntVarI*>& vars_;
  const std::vector<std::int64_t>& values_;
  ZovsSchedulerI* scheduler_;
  const std::vector<std::int64_t>& intervals_;
};

// Stops the solve clock and leaves the activity when a public search operation returns, also by an
// exception.
struct ActivityScope {
  KivCPI* solver;
  ZovSolverClock& clock;
  ~ActivityScope() {
    clock.stop();
    solver->leaveActivity();
  }
};

// A complete search (solve, propagate) left by an exception: its engine search is ended and the
// solver is no longer searching, so that the next solve can start.
struct CompleteSearchScope {
  KivCPI* solver;
  int exceptions = std::uncaught_exceptions();
  ~CompleteSearchScope() {
    if (std::uncaught_exceptions() > exceptions) solver->abandonSearch();
  }
};

// Sets a word for a scope and puts the old value back.
struct WordScope {
  KivInt& word;
  KivInt old;
  WordScope(KivInt& w, KivInt v) : word(w), old(w) { w = v; }
  ~WordScope() { word = old; }
};

// A parameter forced to a value for a scope, through its record and setter, and put back at the
// end of the scope, also when it is left by an exception (a value is written only when it differs).
class ForcedParameter {
public:
  ForcedParameter(KivCPI* solver, KivInt id, double value) : solver_(solver), record_(recordOf(solver, id)) {
    old_ = record_->value;
    record_->setValue(solver, value);
  }
  ForcedParameter(const ForcedParameter&) = delete;
  ForcedParameter& operator=(const ForcedParameter&) = delete;
  ~ForcedParameter() { record_->setValue(solver_, old_); }

private:
  static ZovParamRecord* recordOf(KivCPI* solver, KivInt id) {
    ZovParamRecord* r = solver->getParameters()->getParameter(id);
    if (!r) throw KivCP::Exception("Unknown parameter");
    return r;
  }
  KivCPI* solver_;
  ZovParamRecord* record_;
  double old_ = 0;
};

// Whether the innermost open engine search of the manager is between two of its steps.
bool isBetweenSteps(const ZovManagerI* m) {
  return m->getCurrentSearch() && m->getSolveDepth() - m->getSearchNesting() == 1 &&
         m->getCurrentSearch()->getState() != ZovKSRSearchI::Idle;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Small steps

std::int64_t KivCPI::getSolutionCount() const { return __atomic_load_n(&solutionCount_, __ATOMIC_RELAXED); }

std::int32_t KivCPI::getStopKind() const { return manager_->getAbortKind(); }

KivInt KivCPI::getFailStatus() const { return isInSearch() ? 12 : 12 + manager_->getAbortKind(); }

bool KivCPI::isAborted() const { return manager_->getAbortKind() == ZovManagerI::StopRequested; }

bool KivCPI::checkNoAbortRequested() const {
  return !(manager_->isAborting() && manager_->getAbortKind() == ZovManagerI::StopRequested);
}

void KivCPI::traceState(const char* text, bool withState) const {
  if (!syncLogMode_) return;
  out() << text;
  if (withState) out() << searchState_;
  out() << '\n';
}

void KivCPI::beginSearchActivity() {
  lockSearchClocks();
  enterActivity();
  solveClock_.begin();
  unlockSearchClocks();
}

void KivCPI::endSearchActivity() {
  lockSearchClocks();
  solveClock_.stop();
  leaveActivity();
  unlockSearchClocks();
}

void KivCPI::endCurrentSearch(KivInt ending) {
  WordScope scope(ending_, ending);
  if (isBetweenSteps(manager_)) manager_->getCurrentSearch()->end();
}

void KivCPI::abandonSearch() {
  if (isBetweenSteps(manager_) && manager_->getSolveDepth() == 1) manager_->getCurrentSearch()->end();
  setInSearch(false);
  propagateMode_ = 0;
  activeLimit_ = nullptr;
  manager_->setTopLimit(nullptr);
}

void KivCPI::resetSearchCounters() {
  setInSearch(false);
  status_ = 0;
  manager_->setAbortKind(ZovManagerI::LimitReached);
  manager_->setAbortFlag(true);
}

void KivCPI::setUserGoal(const KivKSRGoalI* goal) {
  userGoal_ = goal;
  propagateTarget_ = nullptr;
  propagateMode_ = 0;
}

void KivCPI::copyObjectiveValue() {
  if (objective_ && objective_->isFixed()) objectiveValue_ = objective_->getCurrentValue(getObjectiveAllocator());
}

// ---------------------------------------------------------------------------------------------
// Preparation

void KivCPI::prepareSolve() {
  prepareSearch();
  collectDecisionVariables();
}

void KivCPI::prepareSearch() {
  const ZovParamRecord* mode = parameters_->getParameter(ZovParamTimeMode);
  double (*now)() = mode && mode->value == static_cast<double>(ZovValueCPUTime) ? &ZovCpuSeconds : &ZovElapsedSeconds;
  extractionClock_ = ZovSolverClock{0, -1, now};
  auxClock_ = ZovSolverClock{0, -1, now};
  startExtractionClock();
  if (isInSearch()) throw KivCP::MultipleSearchException("KivCP can not handle multiple searches");
  const ZovParamRecord* always = parameters_->getParameter(ZovParamAlwaysExtract);
  if (always && always->value == 1 && stage_ != Empty) stage_ = Reextract;
  switch (stage_) {
    case Empty:
      if (getModel()) extractAll();
      break;
    case Searched:
      if (!pendingHead_ && !objective_ && fastRestartMode_ && searchState_ == 2) {
        stage_ = Extracted;
        manager_->popState();
        searchState_ = 3;
        traceState("@@ Fast Restart Optim active, popping once", false);
        break;
      }
      [[fallthrough]];
    case Changed:
    case ChangedMore:
      applyPendingChanges();
      break;
    case Reextract:
      if (!getModel()) throw KivCP::ModelNotExtracted("Model is not loaded");
      extractAll();
      break;
    default:
      break;
  }
  // The optimality tolerances in force when the search starts bound its improvements.
  if (objective_)
    const_cast<ZovKSRObjective*>(objective_)
        ->setTolerances(ZovParameterValue(this, ZovParamRelativeOptimalityTolerance, 0.0001),
                        ZovParameterValue(this, ZovParamOptimalityTolerance, 1e-9));
  // The phases in force reach the engine before the state after extraction is saved.
  if (master_ == nullptr && !isTimeLimitReached()) refreshSearchPhases();
  markAfterExtraction();
  stopExtractionClock();
}

void KivCPI::applyPendingChanges() {
  goToAfterExtraction();
  {
    WordScope scope(extracting_, 1);
    try {
      for (ZovKSRChange* c = pendingHead_; c; c = c->next) c->apply(this);
    } catch (const KivAlgorithm::RemoveFailure&) {
      pendingHead_ = pendingLast_ = nullptr;
      changeHeap_->reset();
      if (!getModel()) throw KivCP::ModelNotExtracted("Model is not loaded");
      extracting_ = 0;
      extractAll();
      return;
    }
  }
  pendingHead_ = pendingLast_ = nullptr;
  changeHeap_->reset();
  stage_ = Extracted;
}

// ---------------------------------------------------------------------------------------------
// Saved states

void KivCPI::markAfterExtraction() {
  if (searchState_ == 0) {
    manager_->pushState();
    searchState_ = 1;
    traceState("@@ markAfterExtraction, pushing once", false);
  } else if (searchState_ >= 2) {
    traceState("@@ markAfterExtraction, doing nothing", false);
  }
}

void KivCPI::goToAfterExtraction() {
  static const struct {
    int pops;
    const char* text;
  } moves[4] = {{0, nullptr},
                {1, "@@ goToAfterExtraction, popping once"},
                {3, "@@ goToAfterExtraction, popping thrice"},
                {2, "@@ goToAfterExtraction, popping twice after fast restart optim"}};
  if (searchState_ < 0 || searchState_ > 3) return;
  const auto& move = moves[searchState_];
  if (move.text) traceState(move.text, false);
  if (isBetweenSteps(manager_) && manager_->getSolveDepth() == 1) manager_->getCurrentSearch()->end();
  for (int i = 0; i < move.pops && manager_->getStateDepth() > 0; ++i) manager_->popState();
  searchState_ = 0;
}

// ---------------------------------------------------------------------------------------------
// The engine's events

void KivCPI::beforePost() {
  if (manager_->getSolveDepth() == 1) recordSearchStart();
  traceState("@@ before post, search state = ");
}

void KivCPI::afterPost() {
  if (fastRestartMode_) {
    if (searchState_ == 1) {
      traceState("@@ after post, pushing twice", false);
      manager_->pushState();
      manager_->pushState();
      searchState_ = 2;
    } else if (searchState_ == 2) {
      traceState("@@ after post, cleaning goals", false);
      manager_->cleanGoals();
    } else if (searchState_ == 3) {
      traceState("@@ after post, pushing once and cleaning goals", false);
      manager_->pushState();
      manager_->cleanGoals();
      searchState_ = 2;
    }
  }
  traceState("@@ after post, search state = ");
  if (workerNumber_ == 0) {
    ZovGlobalMutexLock();
    lowBound_ = -std::numeric_limits<double>::infinity();
    ZovGlobalMutexUnlock();
    if (objective_ && objective_->getCount() > 0) raiseLowBound(objective_->getCriterion(0)->getMin());
  }
}

void KivCPI::raiseLowBound(double value) {
  ZovGlobalMutexLock();
  if (value > lowBound_) lowBound_ = value;
  ZovGlobalMutexUnlock();
}

double KivCPI::getLowBound() const {
  ZovGlobalMutexLock();
  const double value = lowBound_;
  ZovGlobalMutexUnlock();
  return value;
}

void KivCPI::beforeSearch() {
  if (beforeSearchDone_) return;
  beforeSearchDone_ = 1;
  if (replaying_) return;
  traceState("@@ before search, search state = ");
}

// The search log when the log is on (the solver owns it until the next search), with the
// failure-explanation monitor where it applies; no log otherwise.
// Attached before the search's first step, so that it stays with the search when the step's
// choices are undone.
void KivCPI::attachSearchMonitors(ZovKSRSearchI* search) {
  searchLog_.reset();
  // A log is kept for its output, for another profiler's sections, or for the search callback.
  if (!search || (logPeriod_ <= 0 && profiler_ == ownProfiler_ && !searchCallback_)) return;
  searchLog_ = std::make_unique<ZovSolverSearchLogI>(this, logPeriod_);
  search->addMonitor(searchLog_.get());
  attachInferenceExplanation(search);
}

void KivCPI::openProfilerSection(KivInt state, KivInt section, const char* label) {
  profilerState_ = state;
  if (section == 2) profiler_->sectionCounter = 0;
  profiler_->beginSection(section, label);
}

void KivCPI::closeProfilerPhase() {
  if (profilerState_ >= 1 && profilerState_ <= 5) profiler_->endSection(profilerState_ - 1, nullptr);
  profilerState_ = 0;
}

void KivCPI::checkPropagationLog() const {
  const ZovParamRecord* trace = parameters_->getParameter(ZovParamPropagationLog);
  if (!trace) throw KivCP::Exception("Unknown parameter");
  if (trace->value == static_cast<double>(ZovValueQuiet)) return;
  if (isParallel()) throw KivCP::WrongUsage("Parallelism is not supported with the propagation log");
  if (getSearchType() != ZovDepthFirst)
    throw KivCP::WrongUsage("Only Depth First is supported with the propagation log");
}

void KivCPI::afterSuccess() {
  const ZovParamRecord* replay = parameters_->getParameter(ZovParamAutomaticReplay);
  if (!replay) throw KivCP::Exception("Unknown parameter");
  if (replay->value == 1 && !replaying_) recordSolution();
  traceState("@@ after success, search state = ");
}

void KivCPI::afterFailure() { traceState("@@ after failure, search state = "); }

void KivCPI::afterSearch() { traceState("@@ after search, search state = "); }

void KivCPI::endSearchCallback() {
  endSchedulingSolve(converter_.get());
  setInSearch(false);
  if (stage_ == Extracted) stage_ = Searched;
  activeLimit_ = nullptr;
  afterSearch();
}

// ---------------------------------------------------------------------------------------------
// The root goal

ZovKSRGoalI* KivCPI::buildRootGoal() {
  if (propagateMode_) return ZovGoalTrue(manager_);
  if (!replaying_ && isTimeLimitReached()) {
    manager_->setAbortKind(ZovManagerI::LimitReached);
    manager_->setAbortFlag(true);
    return ZovGoalFail(manager_);
  }
  // Without a user goal the default search gives the goal.
  ZovKSRGoalI* goal;
  if (userGoal_) {
    if (usesParallelSearch()) throw KivCP::WrongContext("You cannot solve a custom goal with multiple workers");
    goal = userGoal_->makeEngineGoal(manager_);
  } else if (runsParallelSearch()) {
    // The workers search with this solver's phases; their solutions come back with the values of
    // the integer and the float decision variables. Phases with the caller's own choosers or
    // evaluators stay on this thread.
    goal = presolveInfeasible_ ? ZovGoalFail(manager_) : ZovMakeParallelMasterGoal(this);
  } else {
    // The preparation propagates (its constraints, the limit and stop checks of propagation) and
    // its frames own memory: a failure there unwinds them before the search takes it.
    goal = manager_->runUnwinding(
        [this] { return KivCPPrepareDefaultSearch(this, decisionIntVars_, decisionFloatVars_); });
  }
  if (pendingRestore_) goal = ZovAnd(ZovKSRRestoreSolution(this, pendingRestore_->getImpl()), goal);
  if (replaying_ && replayState_ == 2) {
    // The record holds the decision variables and the intervals, not what the search fixed beyond
    // them (the heights of pulses with a range of heights, say): the recorded objective value
    // bounds the completion, so that the replay reaches the recorded solution's value (within the
    // bounds it had: a float criterion's value, the middle of its bounds, may lie a rounding
    // outside the bounds that the replay's propagation gives it).
    if (objective_ && replayObjective_.getCount() == objective_->getCount())
      if (ZovKSRGoalI* bounds = objective_->makeRangeGoal(replayObjectiveLow_, replayObjectiveHigh_))
        goal = ZovAnd(bounds, goal);
    goal =
        ZovAnd(manager_->make<RestoreValuesGoal>(manager_, decisionIntVars_, replayValues_,
                                                 converter_ ? converter_->getScheduler() : nullptr, replayIntervals_),
               goal);
  }
  return goal;
}

// The top-level engine search on the setup goal under a new solver limit, with the objective filter
// of the model's objective when asked, and the solver's monitor of the engine's events.
void KivCPI::startSearchOn(ZovKSRGoalI* root, bool withObjectiveFilter) {
  manager_->setTopLimit(nullptr);
  activeLimit_ = makeSearchLimit();
  ZovKSRGoalI* goal = ZovLimitSearch(root, activeLimit_);
  manager_->setTopLimit(activeLimit_);
  beforeSearchDone_ = 0;
  ZovKSRSearchI* s = manager_->startNewSearch(goal);
  if (withObjectiveFilter && objective_) s->addObjectiveFilter(const_cast<ZovKSRObjective*>(objective_));
  s->addMonitor(manager_->make<SearchHooks>(this));
  if (!replaying_) attachSearchMonitors(s);
}

// ---------------------------------------------------------------------------------------------
// Solve

// The outermost activity of a new search, timed on a reset solve clock.
void KivCPI::beginFreshActivity() {
  activityDepth_ = 0;
  lockSearchClocks();
  enterActivity();
  resetSolveClock();
  solveClock_.begin();
  unlockSearchClocks();
}

// The common start of solve and startNewSearch: the call's phases, the preparation, and the goal
// recorded (with the mark of a search without user goal, saved on the trail).
void KivCPI::prepareTopSearch(const KivKSRGoalI* goal, const KivArrayI* phases) {
  searchPhasesAlt_->setSize(0);
  for (KivInt i = 0; phases && i < phases->getSize(); ++i) searchPhasesAlt_->add(phases->get<void*>(i));
  prepareSolve();
  // An enumeration runs on one search unless a decomposition of the space for the workers is asked.
  enumerating_ = solveMode_ == 0 && !objective_ && !ZovSplitsSearch(this);
  checkPropagationLog();
  objectiveValue_.release();
  // The solution recorded for replay belongs to the search that found it.
  releaseReplayRecord();
  manager_->saveValue(&noUserGoal_);
  noUserGoal_ = goal ? 0 : 1;
  ZovPrepareSearchDecomposition(this);
}

namespace {
// Phases given to a solver that has no model to search.
void checkModelForPhases(const KivCPI* solver, const KivArrayI* phases) {
  if (phases && phases->getSize() > 0 && !solver->getModel() && !solver->getLaModel())
    throw KivErrorNoModel("No model specified");
}
}  // namespace

bool KivCPI::solveImpl(const KivKSRGoalI* goal, const KivArrayI* phases) {
  checkModelForPhases(this, phases);
  loadTimeoutPending_ = false;
  if (!checkNoAbortRequested()) return false;
  solveMode_ = 1;
  manager_->resetCounters();
  __atomic_store_n(&solutionCount_, 0, __ATOMIC_RELAXED);
  beginFreshActivity();
  ActivityScope activity{this, solveClock_};
  CompleteSearchScope complete{this};
  endCurrentSearch(0);
  prepareTopSearch(goal, phases);
  setInSearch(true);
  if (isTimeLimitReached()) {
    resetSearchCounters();
    closeProfilerPhase();
    printLoadTimeoutReport();
    return false;
  }
  status_ = 0;
  reseedOnSolve();
  setUserGoal(goal);
  getGoal_ = manager_->make<SetupGoal>(manager_, this);
  startSearchOn(getGoal_, true);
  ZovKSRSearch search(manager_->getCurrentSearch());
  bool found = false;
  if (!objective_) {
    found = search.next();
    takeDeferredException();
    if (found)
      __atomic_fetch_add(&solutionCount_, 1, __ATOMIC_RELAXED);
    else
      afterFailure();
    status_ = found ? KivAlgorithm::Feasible : KivAlgorithm::Infeasible;
  } else {
    while (search.next()) {
      found = true;
      copyObjectiveValue();
      __atomic_fetch_add(&solutionCount_, 1, __ATOMIC_RELAXED);
    }
    takeDeferredException();
    afterFailure();
    const ZovParamRecord* replayParam = parameters_->getParameter(ZovParamAutomaticReplay);
    if (found && replayParam && replayParam->value == 1) replay();
    if (!found) status_ = KivAlgorithm::Infeasible;
  }
  {
    // The complete search ends with its summary.
    WordScope ending(ending_, 1);
    search.end();
  }
  endSchedulingSolve(converter_.get());
  setInSearch(false);
  activeLimit_ = nullptr;
  manager_->setTopLimit(nullptr);
  afterSearch();
  if (stage_ == Extracted) stage_ = Searched;
  if (status_ == KivAlgorithm::Infeasible && manager_->getAbortKind() != ZovManagerI::Exhausted) status_ = 0;
  // A worker's exception that the end of a parallel search handed over reaches the caller now.
  takeDeferredException();
  return found;
}

bool KivCPI::solve() { return solveImpl(nullptr); }

ZovKSRSearchI* KivCPI::startNewSearchImpl(const KivKSRGoalI* goal, const KivArrayI* phases) {
  checkModelForPhases(this, phases);
  solveMode_ = 0;
  loadTimeoutPending_ = false;
  beginFreshActivity();
  ActivityScope activity{this, solveClock_};
  endCurrentSearch(0);
  replaying_ = 0;
  status_ = 0;
  manager_->resetCounters();
  __atomic_store_n(&solutionCount_, 0, __ATOMIC_RELAXED);
  prepareTopSearch(goal, phases);
  setInSearch(true);
  if (isTimeLimitReached()) {
    manager_->setTopLimit(nullptr);
    beforeSearchDone_ = 0;
    loadTimeoutPending_ = true;
    ZovKSRSearchI* s = manager_->startNewSearch(manager_->make<PrematureTimeoutGoal>(manager_, this));
    s->setEndCallback(manager_->make<EndSearchCallback>(manager_, this));
    return s;
  }
  reseedOnSolve();
  setUserGoal(goal);
  getGoal_ = manager_->make<SetupGoal>(manager_, this);
  startSearchOn(getGoal_, true);
  ZovKSRSearchI* s = manager_->getCurrentSearch();
  s->setEndCallback(manager_->make<EndSearchCallback>(manager_, this));
  return s;
}

bool KivCPI::next() {
  ZovKSRSearchI* s = manager_->getCurrentSearch();
  if (!s) throw KivCP::WrongContext("There is no active search");
  beginSearchActivity();
  ActivityScope activity{this, solveClock_};
  bool found = s->next();
  // The propagation left pending by an extraction that the time limit stopped ends the search
  // before its goal writes the report.
  writePendingLoadTimeoutReport();
  takeDeferredException();
  if (found) {
    status_ = KivAlgorithm::Feasible;
    copyObjectiveValue();
    __atomic_fetch_add(&solutionCount_, 1, __ATOMIC_RELAXED);
  } else {
    status_ = KivAlgorithm::Infeasible;
    afterFailure();
    const ZovParamRecord* replayParam = parameters_->getParameter(ZovParamAutomaticReplay);
    if (replayParam && replayParam->value == 1 && getSolutionCount() > 0) replay();
  }
  if (status_ == KivAlgorithm::Infeasible && manager_->getAbortKind() != ZovManagerI::Exhausted) status_ = 0;
  return found;
}

void KivCPI::endSearch() {
  beginSearchActivity();
  ActivityScope activity{this, solveClock_};
  endCurrentSearch(1);
  takeDeferredException();
}

// ---------------------------------------------------------------------------------------------
// Nested searches

bool KivCPI::solveSubSearch(ZovKSRGoalI* goal, bool restore) {
  if (manager_->getSearchNesting() != manager_->getSolveDepth() || manager_->getSolveDepth() == 0)
    throw KivCP::WrongContext("You cannot call KivCP::solve here");
  return manager_->solve(goal, restore);
}

ZovKSRSearchI* KivCPI::newSearch(ZovKSRGoalI* goal) {
  if (manager_->getSearchNesting() != manager_->getSolveDepth() || manager_->getSolveDepth() == 0)
    throw KivCP::WrongContext("You cannot call KivCP::newSearch here");
  return manager_->startNewSearch(goal);
}

void KivCPI::add(ZovKSRConstraintI* constraint) {
  bool inStep = manager_->getSearchNesting() == manager_->getSolveDepth() && manager_->getSolveDepth() != 0;
  if (!extracting_ && !inStep) throw KivCP::WrongContext("You cannot call KivCP::add here");
  manager_->add(constraint);
}

// ---------------------------------------------------------------------------------------------
// Propagation, abort, replay, restore

void KivCPI::reseedOnSolve() {
  const ZovParamRecord* onSolve = parameters_->getParameter(ZovParamSeedRandomOnSolve);
  if (!onSolve) throw KivCP::Exception("Unknown parameter");
  if (onSolve->value == 1.0)
    getRandom()->reSeed(static_cast<KivInt>(parameters_->getParameter(ZovParamRandomSeed)->value));
}

bool KivCPI::propagate(KivExtractableI* object, bool keep) {
  beginFreshActivity();
  ActivityScope activity{this, solveClock_};
  CompleteSearchScope complete{this};
  if (fastRestartMode_ && stage_ == Searched) stage_ = Changed;
  manager_->resetCounters();
  __atomic_store_n(&solutionCount_, 0, __ATOMIC_RELAXED);
  try {
    prepareSolve();
  } catch (const KivCP::ModelInconsistent&) {
    setInSearch(false);
    status_ = 0;
    return false;
  }
  if (isTimeLimitReached()) {
    resetSearchCounters();
    closeProfilerPhase();
    printLoadTimeoutReport();
    return false;
  }
  setInSearch(true);
  objectiveValue_.release();
  status_ = 0;
  userGoal_ = nullptr;
  propagateTarget_ = object;
  propagateMode_ = 1;
  // One quiet sequential search; both parameters are put back however it ends.
  ForcedParameter workers(this, ZovParamWorkers, 1);
  ForcedParameter verbosity(this, ZovParamLogVerbosity, ZovValueQuiet);
  startSearchOn(manager_->make<PropagateImmediatelyGoal>(manager_, this, object), false);
  ZovKSRSearch search(manager_->getCurrentSearch());
  bool found = search.next();
  status_ = found ? KivAlgorithm::Feasible : KivAlgorithm::Infeasible;
  if (found && keep) search.restart();
  search.end();
  propagateMode_ = 0;
  setInSearch(false);
  activeLimit_ = nullptr;
  manager_->setTopLimit(nullptr);
  if (stage_ == Extracted) stage_ = Searched;
  return found;
}

void KivCPI::propagateNow(KivExtractableI* object) {
  if (!laModel_) throw KivCP::ModelNotExtracted("Model is not loaded");
  const KivInt countBefore = getUseCount(object);
  converter_->clearRecorded();
  laExtractor_->getRecordedExtractables().release();
  laExtractor_->getRecordedLaObjects().release();
  // Puts the extraction words back when the propagation ends; a failure of the engine jumps over
  // this frame, and the undo goal below puts them back as the search backtracks.
  struct Words {
    KivCPI* solver;
    KivInt extracting;
    ~Words() { solver->endImmediateMode(extracting); }
  } words{this, extracting_};
  extracting_ = 1;
  laExtractor_->setRecording(true);
  extractOne(object);
  laExtractor_->setRecording(false);
  // What goes into the engine: the object, or the members a model brought in (on the manager's
  // heap, as nothing of this frame is released when the engine fails).
  ZovLaObject* la = getLaObject(object);
  ZovLaPtrArray& seen = laExtractor_->getRecordedLaObjects();
  auto** posted = static_cast<ZovLaObject**>(manager_->alloc(sizeof(ZovLaObject*) * (seen.size + 1)));
  std::int64_t count = 0;
  if (la && !KivLaExtractorI::isModelMarker(la)) {
    laModel_->addObject(la);
    posted[count++] = la;
  }
  for (std::int64_t i = 0; i < seen.size; ++i)
    if (seen[i] != la && seen[i]->isAdded()) posted[count++] = seen[i];
  auto* undo = manager_->make<RestoreImmediatePropagationGoal>(manager_, this, words.extracting);
  undo->takeExtracted(laExtractor_.get(), object, countBefore);
  manager_->addReversibleGoal(undo);
  converter_->setRecording(true);
  ZovPropagationQueue* queue = manager_->getQueue();
  queue->freeze();
  // An exception out of the conversion leaves nothing queued behind.
  struct Thaw {
    ZovPropagationQueue* queue;
    int exceptions = std::uncaught_exceptions();
    ~Thaw() {
      if (std::uncaught_exceptions() > exceptions) queue->reset();
    }
  } thaw{queue};
  bool converted = true;
  for (std::int64_t i = 0; converted && i < count; ++i) converted = converter_->convertRegular(posted[i]);
  undo->takeConverted(converter_.get());
  converter_->setRecording(false);
  for (std::int64_t i = 0; converted && i < count; ++i) {
    const ZovLaCPConverter::Conversion* first = converter_->getConversion(posted[i]);
    if (first && (first->type == ZovLaType_BoolExpr || first->type == ZovLaType_Constraint))
      manager_->add(static_cast<ZovKSRConstraintI*>(first->getPointer()), posted[i]);
  }
  queue->unfreeze();
}

void KivCPI::endImmediateMode(KivInt extracting) {
  extracting_ = extracting;
  laExtractor_->setRecording(false);
  converter_->setRecording(false);
  converter_->clearRecorded();
}

void KivCPI::abortSearch() {
  lock();
  manager_->setAbortKind(ZovManagerI::StopRequested);
  manager_->setAbortFlag(true);
  unlock();
}

bool KivCPI::replay() {
  ZovKSRSearchI* s = manager_->getCurrentSearch();
  if (!s) throw KivCP::WrongContext("There is no active search");
  std::int32_t kind = manager_->getAbortKind();
  s->restart();
  WordScope replaying(replaying_, 1);
  std::int64_t limits = s->setRevValue(0);
  manager_->clearAbort();
  if (replayState_ == 1) replayState_ = 2;
  s->setObjectiveFiltersActive(false);
  bool found = s->next();
  if (!found) {
    if (!(manager_->isAborting() && manager_->getAbortKind() == ZovManagerI::StopRequested))
      throw KivCP::Exception("KivCP internal error: cannot replay solution");
    kind = ZovManagerI::StopRequested;
  }
  s->setRevValue(limits);
  status_ = kind == ZovManagerI::Exhausted && objective_ ? KivAlgorithm::Optimal : KivAlgorithm::Feasible;
  manager_->setAbortKind(kind);
  return found;
}

bool KivCPI::restore(const KivSolution& solution) {
  WordScope restoring(restoring_, 1);
  if (isInSearch()) return solveSubSearch(ZovKSRRestoreSolution(this, solution.getImpl()), false);
  const KivSolution* previous = pendingRestore_;
  struct Pending {
    const KivSolution*& slot;
    const KivSolution* old;
    ~Pending() { slot = old; }
  } pending{pendingRestore_, previous};
  pendingRestore_ = &solution;
  // A quiet sequential search for the first solution; the three parameters are put back however it
  // ends.
  ForcedParameter verbosity(this, ZovParamLogVerbosity, ZovValueQuiet);
  ForcedParameter solutions(this, ZovParamSolutionLimit, 1);
  ForcedParameter workers(this, ZovParamWorkers, 1);
  return solveImpl(userGoal_);
}

// ---------------------------------------------------------------------------------------------
// Starting point

void KivCPI::setStartingPoint(const KivSolution& solution) {
  if (solution.isEmpty()) throw KivCP::EmptyHandle("KivSolution is an empty handle");
  ZovSetStartingPoint(defaultSearch_.get(), solution.getImpl());
}

void KivCPI::clearStartingPoint() { ZovSetStartingPoint(defaultSearch_.get(), nullptr); }
