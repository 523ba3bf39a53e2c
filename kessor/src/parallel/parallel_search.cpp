// The parallel strategy, its worker threads, the master goals and the opportunistic mode.
#include "zovp/parallel/parallel_search.h"
#include "zovp/kernel/parameter_ids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <ostream>

#include "kiv/end_watch.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/kernel/startup.h"
#include "zovp/la/la_model.h"
#include "zovp/parallel/decomposition.h"
#include "zovp/parallel/determinism_checker.h"
#include "zovp/parallel/parallel_stats.h"
#include "zovp/parallel/sched_no_goods.h"
#include "zovp/parallel/sync_strategy.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/parallel/worker_profile.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/incumbent_receiver.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/search_limit.h"
#include "zovp/solver/search_log.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr double parallelSearchInfinity = std::numeric_limits<double>::infinity();

const char* searchTypeText(std::int64_t type) {
  switch (type) {
    case 24:
      return "depth first";
    case 25:
      return "restart";
    case 26:
      return "multipoint";
    default:
      return "<unknown>";
  }
}

// The engine's abort kinds carry the stop codes as they are.
void writeStop(ZovManagerI* manager, std::int32_t code) {
  manager->setAbortKind(code);
  manager->setAbortFlag(true);
}

// ---- master goals ----------------------------------------------------------------------------

class ZovParallelGoalMasterLoopI final : public ZovKSRGoalI {
public:
  ZovParallelGoalMasterLoopI(ZovManagerI* manager, ZovParallelStrategy* strategy)
      : ZovKSRGoalI(manager), strategy_(strategy) {}
  ZovKSRGoalI* execute() override { return strategy_->nextMasterGoal(this); }

protected:
  const char* getClassText() const override { return "ZovParallelGoalMasterLoop"; }

private:
  ZovParallelStrategy* strategy_;
};

// Records the restored solution once, however the restore ends.
class ZovCleanupMasterRestore final : public ZovKSRGoalI {
public:
  ZovCleanupMasterRestore(ZovManagerI* manager, ZovParallelStrategy* strategy, ZovSharedSolution* record)
      : ZovKSRGoalI(manager), strategy_(strategy) {
    ZovAssignSolution(record_, record);
  }
  ZovKSRGoalI* execute() override {
    if (done_) return nullptr;
    done_ = true;
    ZovAssignSolution(strategy_->restored, record_);
    ZovAssignSolution(record_, nullptr);
    strategy_->onRestoreDone();
    return nullptr;
  }
  std::int32_t state = 1;

protected:
  const char* getClassText() const override { return "ZovCleanupMasterRestore"; }

private:
  ZovParallelStrategy* strategy_;
  ZovSharedSolution* record_ = nullptr;
  bool done_ = false;
};

class ZovParallelGoalMasterRestoreI final : public ZovKSRGoalI {
public:
  ZovParallelGoalMasterRestoreI(ZovManagerI* manager, ZovParallelStrategy* strategy, ZovSharedSolution* record)
      : ZovKSRGoalI(manager), strategy_(strategy), record_(record) {}
  ZovKSRGoalI* execute() override {
    auto* cleanup = manager_->make<ZovCleanupMasterRestore>(manager_, strategy_, record_);
    manager_->pushReversibleGoal(cleanup);
    if (strategy_->traceEvents)
      strategy_->trace([&](std::ostream& os) {
        os << "[M] restores ";
        record_->print(os);
      });
    // The values are set first, then propagated together: a failure there fails this branch only.
    ZovPropagationQueue* queue = manager_->getQueue();
    queue->freeze();
    const std::vector<ZovKSRIntVarI*>& vars = strategy_->solver->getDecisionVariables();
    const std::vector<std::int64_t>& values = record_->storedSolution;
    for (std::size_t i = 0; i < vars.size() && i < values.size(); ++i) vars[i]->setValue(values[i]);
    // A float variable the integer values fix keeps the value they give it: the worker's range is
    // another enclosure of that value, which the worker's improving bound may have narrowed within
    // its rounding to a point that, carried back to the integers, excludes them.
    queue->unfreeze();
    queue->freeze();
    const std::vector<ZovKSRFloatExpI*>& floats = strategy_->solver->getDecisionFloatVariables();
    const std::vector<double>& ranges = record_->storedFloatRanges;
    for (std::size_t i = 0; i < floats.size() && 2 * i + 1 < ranges.size(); ++i)
      if (!floats[i]->isFixed()) floats[i]->setRange(ranges[2 * i], ranges[2 * i + 1]);
    ZovLaCPConverter* converter = strategy_->solver->getConverter();
    if (ZovsSchedulerI* scheduler = converter ? converter->getScheduler() : nullptr)
      scheduler->restoreIntervalValues(record_->storedIntervals);
    // Told once the restored values hold: their propagation may still fail this branch.
    queue->unfreeze();
    if (strategy_->traceEvents)
      strategy_->trace([&](std::ostream& os) {
        os << "[M] successfully restored ";
        record_->print(os);
      });
    ZovAssignSolution(strategy_->lastRestored, record_);
    cleanup->state = 0;
    cleanup->execute();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovParallelGoalMasterRestore"; }

private:
  ZovParallelStrategy* strategy_;
  ZovSharedSolution* record_;
};

class ZovParallelGoalMasterI final : public ZovKSRGoalI {
public:
  ZovParallelGoalMasterI(ZovManagerI* manager, KivCPI* solver) : ZovKSRGoalI(manager), solver_(solver) {}
  ZovKSRGoalI* execute() override {
    ZovParallelStrategy* strategy = ZovCreateParallelStrategy(solver_);
    return strategy->makeMasterGoal();
  }

protected:
  const char* getClassText() const override { return "ZovParallelGoalMaster"; }

private:
  KivCPI* solver_;
};

// Ends the parallel search once: on backtrack past the start of the workers, or at the end of the
// master's search.
class ZovParallelMasterEndSearchActionI final : public ZovKSRGoalI {
public:
  ZovParallelMasterEndSearchActionI(ZovManagerI* manager, KivCPI* solver) : ZovKSRGoalI(manager), solver_(solver) {}
  ZovKSRGoalI* execute() override {
    if (done_) return nullptr;
    done_ = true;
    if (ZovParallelStrategy* strategy = solver_->getParallelStrategy()) strategy->endSearch();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovParallelMasterEndSearchAction"; }

private:
  KivCPI* solver_;
  bool done_ = false;
};

class ZovParallelMasterEndSearchActionMonitor final : public ZovKSRSearchMonitorI {
public:
  ZovParallelMasterEndSearchActionMonitor(KivCPI* solver, ZovKSRGoalI* action) : solver_(solver), action_(action) {}
  // A solution of the master completes the record restored last: the master holds that one now.
  void onSolution() override {
    if (ZovParallelStrategy* strategy = solver_->getParallelStrategy())
      ZovAssignSolution(strategy->heldSolution, strategy->lastRestored);
  }
  void onSearchEnd() override {
    if (solver_->getParallelStrategy()) action_->execute();
  }
  std::uint32_t getHooks() const override { return OnSolution | OnSearchEnd; }

private:
  KivCPI* solver_;
  ZovKSRGoalI* action_;
};

// ---- worker monitor --------------------------------------------------------------------------

class ZovParallelWorkerMonitorI final : public ZovKSRSearchMonitorI {
public:
  explicit ZovParallelWorkerMonitorI(ZovWorkerThread* worker) : worker_(worker) {}
  void onSolution() override { worker_->minSearchSize = std::numeric_limits<std::int64_t>::max(); }
  void onBranch(int) override {
    // Branches of the nested searches that prepare the worker's search do not count.
    if (worker_->inOwnSearch()) worker_->branched = true;
    worker_->onBranchLog();
    worker_->tick();
  }
  bool isInherited() const override { return true; }
  std::uint32_t getHooks() const override { return OnSolution | OnBranch; }

private:
  ZovWorkerThread* worker_;
};
}  // namespace

// The periodic check of the worker's propagation: a stop of the parallel search ends its search.
class ZovWorkerThread::ExternalStop final : public KivCPExternalStopI {
public:
  explicit ExternalStop(ZovWorkerThread* worker) : worker_(worker) {}
  // Not before the first branch: the preparation of the worker's search is left to finish.
  bool shouldStop() override { return worker_->branched && worker_->check(); }
  void acknowledge() override { worker_->allowTermination(); }

private:
  ZovWorkerThread* worker_;
};

namespace {
std::atomic<ZovWorkerFaultsI*> installedFaults{nullptr};
}  // namespace

ZovWorkerFaultsI::~ZovWorkerFaultsI() = default;
void ZovWorkerFaultsI::onSetUp(ZovWorkerThread&) {}
void ZovWorkerFaultsI::onStart(ZovWorkerThread&) {}
void ZovWorkerFaultsI::onRecord(ZovWorkerThread&, ZovSharedSolution&) {}
void ZovWorkerFaultsI::afterSolution(ZovWorkerThread&) {}
void ZovWorkerFaultsI::onEnd(ZovWorkerThread&) {}
void ZovSetWorkerFaults(ZovWorkerFaultsI* faults) { installedFaults.store(faults); }
ZovWorkerFaultsI* ZovGetWorkerFaults() { return installedFaults.load(); }

ZovWorkerThread* ZovCurrentWorker() { return static_cast<ZovWorkerThread*>(ZovWorkerThreadKey->get()); }

// ---------------------------------------------------------------------------------------------
// Strategy

// Watches the end of the master's modelling objects, which the workers' searches reach (their
// solutions hold them): the workers stop before any of them ends, or the environment does.
class ZovParallelModelWatch final : public KivEndWatcher {
public:
  explicit ZovParallelModelWatch(ZovParallelStrategy* strategy)
      : strategy_(strategy), env_(strategy->solver->getEnv()) {
    for (const ZovModelObjectLink& link : strategy->modelLinks) KivWatchEnd(link.object, this);
  }
  ~ZovParallelModelWatch() {
    if (!env_) return;
    for (const ZovModelObjectLink& link : strategy_->modelLinks) KivUnwatchEnd(env_, link.object, this);
  }
  ZovParallelModelWatch(const ZovParallelModelWatch&) = delete;
  ZovParallelModelWatch& operator=(const ZovParallelModelWatch&) = delete;
  void referentEnded(KivExtractableI*) override { strategy_->stopWorkersBeforeModelEnds(); }
  void watchedEnvEnded(KivEnvI*) override {
    env_ = nullptr;
    strategy_->stopWorkersBeforeModelEnds();
  }
  bool isToldFirst() const override { return true; }

private:
  ZovParallelStrategy* strategy_;
  KivEnvI* env_;
};

void ZovParallelStrategy::stopWorkersBeforeModelEnds() {
  {
    ZovMonitorLock guard(monitor);
    setStop(ZovSearchStoppedByAbort);
  }
  joinWorkers();
}

ZovParallelStrategy::ZovParallelStrategy(KivCPI* master) : solver(master) {
  workerCount = master->getEffectiveWorkers();
  randomSeed = ZovIntParameterValue(master, ZovParamRandomSeed);
  searchType = master->getSearchType();
  logPeriod = ZovIntParameterValue(master, ZovParamLogPeriod);
  traceLevel = ZovIntParameterValue(master, ZovParamParallelTrace);
  communicateEachSolution = ZovIntParameterValue(master, ZovParamParallelCommunicateEachSolution);
  communicateSolutions = ZovIntParameterValue(master, ZovParamParallelCommunicateSolutions);
  skipEquivalentSolutions =
      ZovIntParameterValue(master, ZovParamParallelSkipEquivalentSolutions) == 1 && !master->hasObjective();
  const KivInt capacity = ZovIntParameterValue(master, ZovParamParallelEventQueueCapacity);
  queueCapacityPerWorker = capacity == -1 ? 10 : capacity;
  solutionPoolLimit = queueCapacityPerWorker * workerCount;
  traceSolutions = traceLevel > 20;
  traceEvents = traceLevel > 21;
  skipIntermediateImprovements =
      master->hasObjective() && ZovIntParameterValue(master, ZovParamMasterSkipsIntermediateImprovements) != 0;
  ownsThreadRecord = !ZovHasCurrentThread();
  onlyElapsedTimeLimit = hasOnlyElapsedTimeLimit();
  hasCounterLimit = master->getFailLimit() != KivIntMax || master->getChoicePointLimit() != KivIntMax ||
                    master->getBranchLimit() != KivIntMax || master->getSolutionLimit() != KivIntMax;
  partialSearch = ZovIntParameterValue(master, ZovParamParallelWorkersPartialSearch);
  faults = ZovGetWorkerFaults();
  // Each worker's scheduler installs the no-good exchange when its init event runs.
  ZovsSchedulerI::setInitHook(&ZovsInstallWorkerNoGoodExchange);
  // In a split search each worker searches its share only: as in a partial search, no single
  // worker's complete search ends the whole one.
  if (!partialSearch && ZovIsSearchSplit(master)) partialSearch = 1;
  if (ownsThreadRecord) ZovCurrentThread();
  workers.assign(static_cast<std::size_t>(workerCount), nullptr);
  // Every worker starts from the master's values of all parameters, the internal ones included.
  for (ZovParamIterator it(master, true); it.ok(); ++it)
    if (const ZovParamRecord* r = it.current()) {
      intParameterIds.push_back(r->id);
      parameterValues.push_back(r->value);
    }
  modelLinks = master->listModelObjectLinks();
  modelWatch = std::make_unique<ZovParallelModelWatch>(this);
  eventQueue =
      getSharedState()->make<ZovParallelEventQueue>(getSharedState(), solutionPoolLimit, skipIntermediateImprovements);
}

ZovParallelStrategy::~ZovParallelStrategy() {
  // Workers still searching (the master left by an exception) are stopped and joined first.
  stopWorkersBeforeModelEnds();
  modelWatch.reset();
  for (ZovWorkerThread*& w : workers) {
    delete w;
    w = nullptr;
  }
  clearEvents();
  getSharedState()->destroy(eventQueue);
  while (freeSolutions) {
    ZovSharedSolution* r = freeSolutions;
    freeSolutions = r->next;
    --freeSolutionCount;
    --allocatedSolutions;
    r->clear();
    getSharedState()->destroy(r);
  }
  delete workerException;
  if (ownsThreadRecord) ZovReleaseCurrentThread();
}

void ZovParallelStrategy::clearEvents() {
  eventQueue->clear();
  ZovAssignSolution(improvement, nullptr);
  ZovAssignSolution(restored, nullptr);
  ZovAssignSolution(lastRestored, nullptr);
  ZovAssignSolution(heldSolution, nullptr);
  ZovAssignSolution(exported, nullptr);
}

ZovParallelAllocator* ZovParallelStrategy::getSharedState() const { return solver->getParallelAllocator(); }
std::ostream& ZovParallelStrategy::getOutput() const { return solver->out(); }
bool ZovParallelStrategy::hasObjective() const { return solver->hasObjective(); }

std::int64_t ZovParallelStrategy::getSynchronizationTicks() const {
  const KivInt t = ZovIntParameterValue(solver, ZovParamParallelSynchronizationTicks);
  return t == -1 ? 1000 : t;
}

namespace {
void workerEntry(void* argument) { static_cast<ZovWorkerThread*>(argument)->run(); }
}  // namespace

void ZovParallelStrategy::startWorker(std::int64_t index) {
  ZovWorkerThread* worker = getWorker(index);
  ZovThreadStart(worker, &workerEntry, worker->attributes, worker);
}

ZovKSRGoalI* ZovParallelStrategy::makeMasterGoal() {
  startWorkers();
  ZovManagerI* manager = solver->getManager();
  return manager->make<ZovParallelGoalMasterLoopI>(manager, this);
}

ZovKSRGoalI* ZovParallelStrategy::nextMasterGoal(ZovKSRGoalI* loopGoal) {
  if (ZovKSRGoalI* goal = waitForMasterGoal(loopGoal)) return goal;
  stopMaster();
  ZovManagerI* manager = solver->getManager();
  // A search that ended normally fails as an exhausted one; any other stop aborts the master.
  if (stopCode == ZovSearchHasFailedNormally || stopCode == ZovSearchHasNotFailed ||
      stopCode == ZovUnknownFailureStatus)
    manager->fail();
  manager->failUncounted(nullptr);
}

void ZovParallelStrategy::stopMaster() {
  if (stopCode != ZovSearchHasFailedNormally && stopCode != ZovSearchHasNotFailed &&
      stopCode != ZovUnknownFailureStatus)
    writeStop(solver->getManager(), stopCode);
}

void ZovParallelStrategy::joinWorkers() {
  // A thread ends its solver once dismissed, and the limit checks of the others read it: the
  // threads that searched (told to stop before) are dismissed once every one is parked.
  if (workersStarted) awaitWorkersParked();
  // Threads still waiting for the word to search (the start failed on the master) end at once;
  // every thread ends its solver before it ends.
  {
    std::lock_guard<std::mutex> guard(setUpLock);
    if (setUpVerdict == 0) setUpVerdict = 2;
    dismissed = true;
  }
  setUpChanged.notify_all();
  for (ZovWorkerThread* w : workers)
    if (w) w->join();
}

void ZovParallelStrategy::startWorkers() {
  ZovOnParallelSearchStarting(this);
  ZovManagerI* manager = solver->getManager();
  auto* action = manager->make<ZovParallelMasterEndSearchActionI>(manager, solver);
  manager->pushReversibleGoal(action);
  if (ZovKSRSearchI* search = manager->getCurrentSearch())
    search->addMonitor(manager->make<ZovParallelMasterEndSearchActionMonitor>(solver, action));
  planWorkers();
  // Each worker builds its own solver on its own thread, all at once; none searches before every
  // one is built.
  for (std::int64_t i = 1; i <= workerCount; ++i) startWorker(i);
  awaitWorkerSetUps();
  workersStarted = true;
  ZovMonitorLock guard(monitor);
  afterWorkersStarted();
}

void ZovParallelStrategy::createWorkers() {
  planWorkers();
  for (ZovWorkerThread* w : workers) {
    w->runPlannedSetUp();
    if (w->getSetUpFailure()) std::rethrow_exception(w->getSetUpFailure());
  }
}

void ZovParallelStrategy::planWorkers() {
  for (std::int64_t i = 1; i <= workerCount; ++i) workers[static_cast<std::size_t>(i - 1)] = makeWorker(i);
  const KivKSRCurrentProfile profile(solver);
  // A search that ends only once every worker has explored its space (a partial or a split one)
  // takes no multi-point worker from the automatic choice: a multi-point search evolves solutions
  // and explores no space to its end, so the whole search would never end.
  const bool everyWorkerExplores = partialSearch != 0 && searchType == ZovValueAuto;
  std::int64_t restarts = 0;
  for (std::int64_t p = 0; p < workerCount; ++p) {
    std::int64_t type = profile.getWorkerSearchType(p);
    if (everyWorkerExplores && type == ZovMultiPoint) type = ZovRestart;
    if (type == ZovRestart) ++restarts;
    workers[static_cast<std::size_t>(p)]->planSetUp(type, type == ZovRestart && restarts == 1);
  }
}

void ZovParallelStrategy::parkUntilDismissed() {
  std::unique_lock<std::mutex> guard(setUpLock);
  if (++parkedCount == workerCount) workersArrived.notify_one();
  setUpChanged.wait(guard, [this] { return dismissed; });
}

void ZovParallelStrategy::awaitWorkersParked() {
  std::unique_lock<std::mutex> guard(setUpLock);
  workersArrived.wait(guard, [this] { return parkedCount == workerCount; });
}

bool ZovParallelStrategy::awaitStartAfterSetUp() {
  std::unique_lock<std::mutex> guard(setUpLock);
  if (++setUpCount == workerCount) workersArrived.notify_one();
  setUpChanged.wait(guard, [this] { return setUpVerdict != 0; });
  return setUpVerdict == 1;
}

void ZovParallelStrategy::awaitWorkerSetUps() {
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> guard(setUpLock);
    workersArrived.wait(guard, [this] { return setUpCount == workerCount; });
    for (ZovWorkerThread* w : workers)
      if (w->getSetUpFailure()) {
        failure = w->getSetUpFailure();
        break;
      }
    if (!failure) setUpVerdict = 1;
  }
  setUpChanged.notify_all();
  // The threads end their solvers when the strategy goes, as after a search: what the exception
  // refers to in a worker's model outlives it until then.
  if (failure) std::rethrow_exception(failure);
}

void ZovParallelStrategy::endSearch() {
  if (endSearchDone) return;
  endSearchDone = true;
  if (workersStarted) {
    if (traceEvents) trace([](std::ostream& os) { os << "[M] has no more solutions"; });
    bool stoppedBefore;
    {
      ZovMonitorLock guard(monitor);
      stoppedBefore = stopFromMaster();
    }
    // The threads end their solvers once the figures are read (joinWorkers, when the strategy goes).
    awaitWorkersParked();
    // A worker's explored space that proved another solution than the one the master holds (a
    // record the master could not restore under its own bound, say) proves nothing of the held one:
    // the search ends as stopped, its solution feasible. (The master's own search, bounded by the
    // held solution, proves that one when it ends first.)
    std::int32_t stop = stopCode;
    if (stoppedBefore && stop == ZovSearchHasFailedNormally && !provesHeldSolution()) stop = ZovSearchStoppedByLimit;
    const std::int32_t code = stop == ZovSearchHasFailedNormally ? 0 : stop;
    if (code != 0 && code != ZovUnknownFailureStatus) solver->getManager()->setAbortKind(code);
    solver->keepDeferredException(workerException);
    workerException = nullptr;
    ZovOnParallelSearchEnded(this);
  }
  solver->destroyParallelStrategy();
}

bool ZovParallelStrategy::stopFromMaster() {
  if (stopRequested) return true;
  ZovManagerI* m = solver->getManager();
  setStop(m->isAborting() ? m->getAbortKind() : ZovSearchHasFailedNormally);
  return false;
}

void ZovParallelStrategy::onRestoreDone() {
  ZovMonitorLock guard(monitor);
  countFinalSolution();
}

void ZovParallelStrategy::countFinalSolution() {
  if (partialSearch || !restored) return;
  ZovWorkerThread* w = getWorker(restored->workerIndex < 1 ? 1 : restored->workerIndex);
  if (w->provedOptimal(restored)) ++finalSolutionCount;
}

// A worker that explored its space proved that nothing improves on its bound by the tolerances: its
// last solution, or for a search bounded by the incumbents it takes (not the multi-point search,
// which proves its own best) the better of that and the last one taken. That proves a held solution
// no worse on a single criterion; on several, compared criterion by criterion within the
// tolerances, only one of the same value.
bool ZovParallelStrategy::workerProves(const ZovWorkerThread* w, const ZovSharedSolution* held) const {
  const ZovSharedSolution* bound = provedBound(w);
  if (!bound || !held || bound == held) return true;
  return !bound->improves(held) &&
         (solver->getObjective()->getKind() == ZovKSRObjective::Simple || !held->improves(bound));
}

const ZovSharedSolution* ZovParallelStrategy::provedBound(const ZovWorkerThread* w) const {
  const ZovSharedSolution* bound = w->lastRecord;
  if (w->searchType != ZovMultiPoint && w->takenIncumbent && w->takenIncumbent->improves(bound))
    bound = w->takenIncumbent;
  return bound;
}

bool ZovParallelStrategy::provesHeldSolution() const {
  // A master that holds no solution although a worker found one (every restore of the workers'
  // records failed in the master) has no answer to give: the model has a solution.
  if (!heldSolution)
    return std::none_of(workers.begin(), workers.end(), [](const ZovWorkerThread* w) { return w && w->lastRecord; });
  if (partialSearch || !hasObjective()) return true;
  for (const ZovWorkerThread* w : workers)
    if (w && w->exploredAll && workerProves(w, heldSolution)) return true;
  return false;
}

void ZovParallelStrategy::abortFromMaster() {
  ZovMonitorLock guard(monitor);
  if (traceEvents) trace([](std::ostream& os) { os << "[M] has been aborted."; });
  setStop(ZovSearchStoppedByAbort);
}

bool ZovParallelStrategy::setStop(std::int32_t code) {
  if (stopRequested) return true;
  stopCode = code;
  stopRequested = true;
  return false;
}

void ZovParallelStrategy::stopFromWorker(std::int64_t, std::int32_t code, const char*) {
  ZovMonitorLock guard(monitor);
  setStop(code);
}

void ZovParallelStrategy::onWorkerAborted(std::int64_t index) {
  if (traceEvents) trace([&](std::ostream& os) { os << "[" << index << "] has been aborted, forwarding to master"; });
  stopFromWorker(index, ZovSearchStoppedByAbort, "../../../src/parstrat:482");
}

void ZovParallelStrategy::onWorkerException(ZovAnyDeferredException* holder) {
  if (traceEvents) trace([&](std::ostream& os) { os << "[" << holder->getWorker() << "] has raised an exception"; });
  ZovMonitorLock guard(monitor);
  // The holder handed over last replaces an earlier one.
  delete workerException;
  workerException = holder;
  setStop(ZovSearchStoppedByException);
}

void ZovParallelStrategy::onWorkerStarted(ZovWorkerThread* worker) {
  ZovMonitorLock guard(monitor);
  workerStarted(worker);
}

void ZovParallelStrategy::onWorkerFinished(ZovWorkerThread* worker) {
  ZovMonitorLock guard(monitor);
  workerFinished(worker);
}

void ZovParallelStrategy::workerFinished(ZovWorkerThread* worker) {
  ++finishedWorkers;
  worker->finished = true;
  // A worker of a partial search that explored its part leaves the others searching; the last
  // one to finish ends the search.
  if (partialSearch && worker->exploredAll && finishedWorkers < workerCount) return;
  if (worker->exploredAll && leavesSearchToOthers(worker)) return;
  setStop(worker->exploredAll ? ZovSearchHasFailedNormally : worker->getSolver()->getStopKind());
}

namespace {
// What the master shows of an event of each kind (solutions are the master loop's; engine
// messages go to the solvers' processors only).
void parallelShowLogLine(ZovParallelStrategy* strategy, ZovParallelEventI* event) {
  // A worker's line in the master's log; the event keeps its decision text.
  KivCPI* solver = strategy->solver;
  ZovSolverSearchLogI* log = solver->getSearchLog();
  if (!log) return;
  const auto* snapshot = static_cast<const ZovSolverLogEventBase*>(event);
  ZovSearchLogLine line;
  line.kind = ZovSearchLogLine::Branch;
  line.branches = snapshot->branchCount;
  line.nonFixed = snapshot->currentSearchSize;
  line.worker = snapshot->workerIndex;
  line.searchType = snapshot->searchType;
  line.text = snapshot->decisionText;
  ZovSharedOutputLock lock(solver);
  log->printLine(line);
}

void parallelShowConsoleMessage(ZovParallelStrategy* strategy, ZovParallelEventI* event) {
  auto* console = static_cast<ZovConsoleEventI*>(event);
  const std::int32_t i = console->messageIndex;
  if (i < 0 || i >= ZovConsoleMessageCount) return;
  if (console->printOnce && strategy->consoleMessagePrinted[i]) return;
  strategy->consoleMessagePrinted[i] = true;
  strategy->solver->printConsoleMessage(i);
}

using ParallelEventShow = void (*)(ZovParallelStrategy*, ZovParallelEventI*);
constexpr ParallelEventShow parallelEventShows[] = {nullptr, nullptr, &parallelShowLogLine, &parallelShowConsoleMessage,
                                                    nullptr};
}  // namespace

void ZovParallelStrategy::processEvent(ZovParallelEventI* event) {
  const std::int64_t kind = event->kind;
  if (kind < 0 || kind >= static_cast<std::int64_t>(std::size(parallelEventShows))) return;
  if (ParallelEventShow show = parallelEventShows[kind]) show(this, event);
}

void ZovParallelStrategy::dispatchEvent(ZovParallelEventI* event) {
  ZovEventRef hold(event);
  processEvent(event);
  solver->dispatchToProcessors(event);
  const std::int64_t sender = event->worker ? event->worker->workerIndex : 0;
  for (ZovWorkerThread* w : workers)
    if (w && w->workerIndex != sender && w->getSolver()) w->getSolver()->dispatchToProcessors(event);
}

void KivCPI::dispatchToProcessors(ZovParallelEventI* event) {
  if (event) eventProcessors_.dispatch(event->kind, event);
}

void KivCPI::sendEvent(ZovParallelEventI* event) {
  ZovWorkerThread* worker = ZovCurrentWorker();
  if (!worker || worker->getSolver() != this) throw KivNotImplemented("Cannot send an event from the master");
  ZovEventRef hold(event);
  worker->postEvent(event);
}

void ZovParallelStrategy::dispatchEventsBeforeSolution(ZovMonitor* unlocked) {
  while (!eventQueue->isEmpty() && !eventQueue->oldestIsSolution()) {
    ZovEventRef event(eventQueue->getOldest());
    eventQueue->account(eventQueue->getOldestNode());
    eventQueue->popOldest();
    if (unlocked) unlocked->unlock();
    dispatchEvent(event.get());
    if (unlocked) unlocked->lock();
  }
}

ZovKSRGoalI* ZovParallelStrategy::pullImprovement(ZovKSRGoalI* loopGoal) {
  ZovKSRGoalI* goal = makeRestoreGoal(loopGoal);
  if (traceSolutions)
    trace([&](std::ostream& os) {
      os << "[M] pulled ";
      improvement->print(os);
    });
  if (communicateSolutions) communicateIncumbent();
  return goal;
}

void ZovParallelStrategy::communicateIncumbent() {
  ZovSharedSolution* record;
  if (communicateEachSolution) {
    record = improvement;
    if (!record || record == exported) return;
    if (traceEvents)
      trace([&](std::ostream& os) {
        os << "[M] communicating current improvement ";
        record->print(os);
      });
  } else {
    record = eventQueue->getLatest();
    if (!record || record == exported) return;
    if (traceEvents)
      trace([&](std::ostream& os) {
        os << "[M] communicating current best ";
        record->print(os);
      });
  }
  exportSolution(record);
}

void ZovParallelStrategy::exportSolution(ZovSharedSolution* record) {
  ZovAssignSolution(exported, record);
  for (ZovWorkerThread* w : workers)
    if (w->workerIndex != record->workerIndex) w->notifyIncumbent();
}

ZovKSRGoalI* ZovParallelStrategy::makeRestoreGoal(ZovKSRGoalI* loopGoal) {
  ZovManagerI* manager = solver->getManager();
  ZovKSRGoalI* r = manager->make<ZovParallelGoalMasterRestoreI>(manager, this, improvement);
  // The master's log line for the solution names the worker that found it.
  if (ZovSolverSearchLogI* log = solver->getSearchLog()) {
    const ZovWorkerThread* w = improvement->workerIndex >= 1 ? getWorker(improvement->workerIndex) : nullptr;
    log->setPendingSolution(improvement->branchCount, improvement->workerIndex, w ? w->searchType : -1,
                            solver->getDecisionText(true));
  }
  // The record holds the decision variables and the intervals, not what the worker's search fixed
  // beyond them (the heights of pulses with a range of heights, say): the worker's objective bounds
  // and the objective's own goal complete the assignment, so that the master's objective is fixed
  // at the worker's value when the solution reaches the user. The goals are made of the master's
  // current objective (the default search is not prepared on the master, and what it kept of an
  // earlier search may belong to an earlier extraction).
  ZovKSRGoalI* bounds = nullptr;
  ZovKSRGoalI* completion = nullptr;
  if (const ZovKSRObjective* objective = solver->getObjective()) {
    if (improvement->lowerBounds.getCount() == objective->getCount() &&
        improvement->upperBounds.getCount() == objective->getCount())
      bounds = objective->makeRangeGoal(improvement->lowerBounds, improvement->upperBounds);
    completion = objective->makeGoal();
  }
  ZovKSRGoalI* complete =
      ZovAnd(bounds ? bounds : ZovGoalTrue(manager), completion ? completion : ZovGoalTrue(manager));
  return ZovOr(ZovAnd(r, complete), loopGoal);
}

bool ZovParallelStrategy::hasTimeLimitElapsed() const {
  const double limit = solver->getTimeLimit();
  return limit != parallelSearchInfinity && solver->getRootSolveTime() >= limit;
}

bool ZovParallelStrategy::isGlobalLimitReached() const { return isSolutionLimitReached() || isCounterLimitReached(); }

bool ZovParallelStrategy::isSolutionLimitReached() const {
  const KivInt limit = solver->getSolutionLimit();
  return limit != KivIntMax && solver->getSolutionCount() >= limit;
}

bool ZovParallelStrategy::isCounterLimitReached() const {
  auto sum = [this](std::int64_t (KivCPI::*counter)() const) {
    std::int64_t n = 0;
    for (ZovWorkerThread* w : workers)
      if (w && w->getSolver()) n += (w->getSolver()->*counter)();
    return n;
  };
  auto set = [](KivInt limit) { return limit != KivIntMax; };
  if (set(solver->getFailLimit()) && sum(&KivCPI::getNumberOfFails) >= solver->getFailLimit()) return true;
  if (set(solver->getChoicePointLimit()) && sum(&KivCPI::getNumberOfChoicePoints) >= solver->getChoicePointLimit())
    return true;
  if (set(solver->getBranchLimit()) && sum(&KivCPI::getNumberOfBranches) >= solver->getBranchLimit()) return true;
  return false;
}

bool ZovParallelStrategy::isObjectiveLimitReached() const {
  if (std::fabs(solver->getObjectiveLimit()) == parallelSearchInfinity) return false;
  const auto* limit = dynamic_cast<const KivCPSolverLimitI*>(solver->getActiveSearchLimit());
  return limit && limit->isObjectiveLimitReached();
}

bool ZovParallelStrategy::hasOnlyElapsedTimeLimit() const {
  if (solver->getFailLimit() != KivIntMax || solver->getBranchLimit() != KivIntMax ||
      solver->getSolutionLimit() != KivIntMax || std::fabs(solver->getObjectiveLimit()) != parallelSearchInfinity)
    return false;
  return solver->getTimeLimit() != parallelSearchInfinity && ZovIntParameterValue(solver, ZovParamTimeMode) == 34;
}

// ---------------------------------------------------------------------------------------------
// Worker threads

ZovWorkerThread::ZovWorkerThread(ZovParallelStrategy* strategy, std::int64_t index)
    : strategy(strategy), traceLevel(strategy->traceLevel), workerIndex(index) {
  KivCPI* master = strategy->solver;
  communicateSolutions = strategy->communicateSolutions;
  minSearchSize = master->getCurrentSearchSize();
  logPeriod = nextLogBranch = strategy->logPeriod;
  logEnabled = ZovIntParameterValue(master, ZovParamLogVerbosity) != ZovValueQuiet;
  singleSolve = master->isSingleSolve();
}

ZovWorkerThread::~ZovWorkerThread() {
  join();
  ZovAssignSolution(bufferedIncumbent, nullptr);
  ZovAssignSolution(takenIncumbent, nullptr);
  ZovAssignSolution(lastRecord, nullptr);
  endSolver();
}

void ZovWorkerThread::endSolver() {
  if (solver) {
    solver->setExternalStop(nullptr);
    KivCP(solver).end();
  }
  solver = nullptr;
  if (env_) env_->end();
  env_.reset();
}

void ZovWorkerThread::setUp(std::int64_t type, bool firstRestartWorker) {
  createWorkerSolver(type);
  if (type == ZovRestart && !firstRestartWorker)
    solver->restoreParameterValue(ZovParamSchedulingInterleavedDepthFirst, 0);
  searchType = type;
  propagateBounds = type == ZovDepthFirst && ZovIntParameterValue(solver, ZovParamPropagateBoundsBetweenWorkers) != 0 &&
                    strategy->hasObjective();
}

void ZovWorkerThread::createWorkerSolver(std::int64_t type) {
  KivCPI* master = strategy->solver;
  env_ = std::make_unique<KivEnv>();
  KivEnvI* impl = env_->getImpl();
  impl->setOutputStream(impl->getNullStream());
  impl->setWarningStream(impl->getNullStream());
  solver = KivCP(*env_).getImpl();
  for (std::size_t i = 0; i < strategy->intParameterIds.size(); ++i)
    solver->restoreParameterValue(strategy->intParameterIds[i], strategy->parameterValues[i]);
  solver->restoreParameterValue(ZovParamParallelOptimizeSingleWorker, 1);
  solver->restoreParameterValue(ZovParamWorkers, 1);
  solver->restoreParameterValue(ZovParamAutomaticReplay, 0);
  solver->restoreParameterValue(ZovParamSearchType, static_cast<double>(type));
  solver->restoreParameterValue(
      ZovParamPropagateBoundsBetweenWorkers,
      type == ZovDepthFirst ? ZovParameterValue(master, ZovParamPropagateBoundsBetweenWorkers) : 0);
  solver->restoreParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  solver->restoreParameterValue(ZovParamRandomSeed,
                                static_cast<double>(strategy->randomSeed + 1000 * (workerIndex - 1)));
  // The limits on counters hold for the whole search: the strategy tests them. In a mode that
  // tests the time and objective limits too, the worker's own search holds none.
  for (KivInt id : {ZovParamFailLimit, ZovParamChoicePointLimit, ZovParamBranchLimit, ZovParamSolutionLimit})
    solver->restoreParameterValue(id, solver->getParameterDefault(id));
  if (!strategy->workersHoldTimeAndObjectiveLimits())
    for (KivInt id : {ZovParamTimeLimit, ZovParamObjectiveLimit})
      solver->restoreParameterValue(id, solver->getParameterDefault(id));
  externalStop_ = std::make_unique<ExternalStop>(this);
  solver->setExternalStop(externalStop_.get());
  if (master->getLaModel()) {
    solver->installModelCopy(*master);
    // The worker searches with the master's phases, its own copies of them.
    solver->adoptPhaseList(*master);
    // The searches that work on modelling objects (the scheduling LNS, its solutions) reach the
    // worker's engine objects from the master's modelling objects.
    solver->adoptModelObjects(strategy->modelLinks, master->getModelEnv());
  }
  solver->setParallelWorker(workerIndex, strategy->workerCount, master, strategy->searchType == ZovValueAuto);
  if (solver->getDecisionVariables().size() != master->getDecisionVariables().size() ||
      solver->getDecisionFloatVariables().size() != master->getDecisionFloatVariables().size() ||
      solver->getNumberOfIntervalVariables() != master->getNumberOfIntervalVariables())
    throw KivCP::Exception("The worker's model does not match the master's");
  ZovAddWorkerShare(master, solver, workerIndex, strategy->workerCount);
}

void ZovWorkerThread::runPlannedSetUp() {
  try {
    if (strategy->faults) strategy->faults->onSetUp(*this);
    setUp(plannedType_, plannedFirstRestart_);
  } catch (...) {
    setUpFailure_ = std::current_exception();
  }
}

void ZovWorkerThread::run() {
  runPlannedSetUp();
  if (strategy->awaitStartAfterSetUp()) {
    ZovSetThreadValue(ZovWorkerThreadKey, this);
    ZovSetWorkerThread(this);
    searchLoop();
  }
  strategy->parkUntilDismissed();
  endSolver();
}

namespace {
// Catches the classes of the list, the last one first: a base precedes its derived classes.
template <class... T>
struct ZovDeferringRunner;
template <>
struct ZovDeferringRunner<> {
  template <class F>
  static void run(ZovWorkerThread*, F f) {
    f();
  }
};
template <class First, class... Rest>
struct ZovDeferringRunner<First, Rest...> {
  template <class F>
  static void run(ZovWorkerThread* worker, F f) {
    try {
      ZovDeferringRunner<Rest...>::run(worker, f);
    } catch (const First& e) {
      worker->strategy->onWorkerException(new KivDeferredException<First>(e, worker->workerIndex));
    }
  }
};
using ZovWorkerExceptionRunner = ZovDeferringRunner<
    KivCP::Exception, KivCP::InvalidDiffException, KivCP::NoSuchXException, KivCP::NoSuchInfoException,
    KivCP::NoSuchParameterValueException, KivCP::NoSuchParameterException, KivCP::ModelInconsistent,
    KivCP::IntervalInconsistent, KivCP::SolverErrorException, KivCP::SolverErrorExceptionExprI,
    KivCP::SolverErrorExceptionExprsI, KivCP::SolverErrorExceptionAny, KivCP::SolverErrorExceptionFloat,
    KivCP::SolverErrorExceptionInt, KivCP::SolverErrorExceptionIntInt, KivCP::MultipleObjException,
    KivCP::MultipleSearchException, KivCP::UnimplementedFeature, KivCP::ObjectNotExtracted, KivCP::ModelNotExtracted,
    KivCP::BadParameterType, KivCP::NumIsNotInteger, KivCP::NumIsNotBoolean, KivCP::IntegerOverflow,
    KivCP::MixedTypeVariableArray, KivCP::VariableShouldBeInteger, KivCP::VariableShouldBeFloat, KivCP::WrongContext,
    KivCP::WrongType, KivCP::WrongUsage, KivCP::EmptyHandle, KivCP::SizeMustBePositive,
    KivCP::StateFunctionNoTriangularInequality, KivCP::UndefinedFunctionValue, KivCP::PropagatorException,
    KivCP::ParameterCannotBeSetHereException, KivCP::MetaConstraintNotAllowed,
    KivCP::IncompatibleMemoryManagerException, KivMemoryException>;
}  // namespace

void ZovWorkerThread::searchLoop() {
  if (strategy->traceSolutions)
    strategy->trace([&](std::ostream& os) {
      os << "[" << workerIndex << "]"
         << " started in " << searchTypeText(searchType) << " based search";
    });
  strategy->onWorkerStarted(this);
  markRunning();
  try {
    ZovWorkerExceptionRunner::run(this, [this] {
      // A failed attach or detach reaches the master as this worker's exception; a search that
      // raises still leaves the virtual machine.
      struct JavaAttachment {
        ZovJavaEnv* env;
        ~JavaAttachment() {
          if (!env) return;
          try {
            ZovDetachWorkerThread(env, ZovGetStartupSwitches());
          } catch (const KivCP::Exception& e) {
            std::fprintf(stderr, "%s\n", e.getMessage());
          }
        }
      } java{ZovAttachWorkerThread(strategy->solver->getJavaVM(), ZovGetStartupSwitches())};
      if (strategy->faults) strategy->faults->onStart(*this);
      searchOnce(false);
      while (exploredAll && strategy->searchesAgain(this)) searchOnce(true);
      ZovDetachWorkerThread(java.env, ZovGetStartupSwitches());
    });
  } catch (const KivEnv::AbortException&) {
    strategy->onWorkerAborted(workerIndex);
  } catch (...) {
    // Not one of the solver's classes: it reaches the master's caller as it was raised.
    strategy->onWorkerException(new ZovForeignDeferredException(std::current_exception(), workerIndex));
  }
  endSolve();
  if (strategy->traceEvents) {
    strategy->trace([&](std::ostream& os) {
      if (exploredAll)
        os << "[" << workerIndex << "]"
           << " explored the entire space\n";
      os << "[" << workerIndex << "]"
         << " solve ended with"
         << " fails: " << solver->getNumberOfFails() << " branches: " << solver->getNumberOfBranches()
         << " solutions: " << solver->getSolutionCount();
    });
  }
  if (strategy->faults) strategy->faults->onEnd(*this);
  strategy->onWorkerFinished(this);
}

void ZovWorkerThread::searchOnce(bool again) {
  // A search again goes on with the worker's work: its counters (the limits of the whole search
  // add them up) go on from those of the search before.
  const ZovManagerI::Counters before = solver->getManager()->getCounters();
  ZovKSRSearchI* search = solver->startNewSearchImpl(nullptr);
  topSearch = search;
  ZovManagerI* manager = solver->getManager();
  if (again) manager->setCounters(before);
  search->addMonitor(manager->make<ZovParallelWorkerMonitorI>(this));
  // The record handed over for a search again bounds it from its start: a depth-first search takes
  // it now, the restart search at its first step.
  if (again && bufferedIncumbent && searchType == ZovDepthFirst) receiveIncumbent(nullptr);
  const bool objective = solver->hasObjective();
  while (solver->next()) {
    strategy->onWorkerSolution(this);
    if (strategy->faults) strategy->faults->afterSolution(*this);
    if (singleSolve && !objective) break;
  }
  exploredAll = !stopPending && manager->getAbortKind() == ZovManagerI::Exhausted;
  solver->endSearch();
}

void ZovWorkerThread::endSolve() {
  if (endSolveDone) return;
  endSolveDone = true;
  if (strategy->traceEvents)
    strategy->trace([&](std::ostream& os) {
      os << "[" << workerIndex << "]"
         << " end solve";
    });
}

void ZovWorkerThread::notifyIncumbent() {
  incumbentNotified = true;
  if (strategy->traceEvents)
    strategy->trace([&](std::ostream& os) {
      os << "[" << workerIndex << "]"
         << " notified of incumbent ";
      if (strategy->exported) strategy->exported->print(os);
    });
}

bool ZovWorkerThread::receiveIncumbent(ZovIncumbentReceiverI* receiver) {
  if (!bufferedIncumbent) return false;
  // The worker's search looks for solutions better than the record only: the record's objective
  // bounds become the bound of the search, in this worker's memory (the record's vectors belong to
  // the shared allocator).
  const ZovKSRObjective* objective = solver->getObjective();
  ZovKSRSearchI* search = solver->getManager()->getCurrentSearch();
  const ZovKSRObjectiveValue& recorded = bufferedIncumbent->lowerBounds;
  if (receiver) {
    // The objective as the engine holds it at the record's solution.
    const ZovKSRObjectiveValue& value = recorded;
    std::vector<double> objectiveValue(static_cast<std::size_t>(value.getCount()));
    for (std::int64_t i = 0; i < value.getCount(); ++i) objectiveValue[static_cast<std::size_t>(i)] = value[i];
    receiver->acceptIntervals(bufferedIncumbent->storedIntervals);
    receiver->acceptIncumbent(bufferedIncumbent->storedSolution, objectiveValue);
  } else if (objective && search && recorded.getCount() == objective->getCount()) {
    ZovKSRObjectiveValue bound;
    bound.initForObjective(objective);
    for (std::int64_t i = 0; i < bound.getCount(); ++i) bound[i] = recorded[i];
    search->updateBestObjective(bound);
  }
  if (strategy->traceEvents)
    strategy->trace([&](std::ostream& os) {
      os << "[" << workerIndex << "]"
         << " receives buffered incumbent ";
      bufferedIncumbent->print(os);
    });
  ZovAssignSolution(takenIncumbent, bufferedIncumbent);
  ZovAssignSolution(bufferedIncumbent, nullptr);
  return true;
}

bool ZovWorkerThread::provedOptimal(const ZovSharedSolution* record) const {
  if (!exploredAll || record->solutionNumber != solver->getSolutionCount()) return false;
  return !takenIncumbent || !takenIncumbent->improves(record);
}

void ZovWorkerThread::onWorkerLimit() {
  strategy->stopFromWorker(workerIndex, ZovSearchStoppedByLimit, "../../../src/parstrat:1963");
  allowTermination();
}

void ZovWorkerThread::allowTermination() {
  if (strategy->traceEvents)
    strategy->trace([&](std::ostream& os) { os << "[" << workerIndex << "] is allowed to terminate by master"; });
  writeStop(solver->getManager(), strategy->stopCode);
}

bool ZovWorkerThread::check() { return strategy->checkWorker(); }

bool ZovWorkerThread::inOwnSearch() const {
  return !solver->isInNestedSolve() || solver->getCurrentEASolver() != nullptr;
}

void ZovWorkerThread::onBranchLog() {
  if (!logEnabled) return;
  const std::int64_t size = solver->getCurrentSearchSize();
  if (size < minSearchSize) minSearchSize = size;
  const std::int64_t b = solver->getNumberOfBranches();
  if (logPeriod <= 0 || b < nextLogBranch) return;
  nextLogBranch = logPeriod * (b / logPeriod + 1);
  ZovEventRef event(strategy->getSharedState()->make<ZovSolverLogEventI>(strategy, this));
  postEvent(event.get());
}

void ZovWorkerThread::postConsoleEvent(std::int32_t index, bool once) {
  ZovEventRef event(strategy->getSharedState()->make<ZovConsoleEventI>(strategy, this, index, once));
  postEvent(event.get());
}

// ---------------------------------------------------------------------------------------------
// Opportunistic mode

ZovOpportunisticStrategy::~ZovOpportunisticStrategy() {
  {
    ZovMonitorLock guard(monitor);
    setStop(ZovSearchStoppedByAbort);
  }
  joinWorkers();
  eventQueue->clear();
}

void ZovOpportunisticStrategy::stopMaster() {
  ZovMonitorLock guard(monitor);
  ZovParallelStrategy::stopMaster();
}

void ZovOpportunisticStrategy::countFinalSolution() {
  ZovParallelStrategy::countFinalSolution();
  if (finalSolutionCount != 0) setStop(ZovSearchHasFailedNormally);
}

bool ZovOpportunisticStrategy::setStop(std::int32_t code) {
  const bool was = ZovParallelStrategy::setStop(code);
  for (ZovWorkerThread* w : workers)
    if (w) w->stopPending = true;
  monitor.broadcast();
  return was;
}

ZovSharedSolution* ZovOpportunisticStrategy::masterBest() const {
  return eventQueue->getLatest() ? eventQueue->getLatest() : improvement;
}

// A worker that explored its space without proving the best solution sent to the master (a
// multi-point worker that proved its own worse best on a lexicographic objective, say) ends
// nothing while a worker of a complete search still runs: that one, bounded by the incumbents,
// goes on to prove or improve that solution. Without one the search ends on it, as stopped.
bool ZovOpportunisticStrategy::leavesSearchToOthers(const ZovWorkerThread* worker) const {
  if (partialSearch || !hasObjective()) return false;
  if (workerProves(worker, masterBest())) return false;
  for (const ZovWorkerThread* w : workers)
    if (w && w != worker && !w->finished && w->searchType != ZovMultiPoint) return true;
  return false;
}

// A worker bounded by its own solutions (it takes an incumbent of the master only between its dives,
// or at its ticks) may explore its space before it takes a record of another worker that is smaller
// but, on several criteria, no improvement on its own by the tolerances: its proof then says nothing
// of that record, which the master holds or is about to. Such a worker searches again, bounded by
// the record from the start: it finds an improvement on it, or proves it within the tolerances. A
// multi-point worker proves its own best only. Each new search is bounded by a smaller record than
// the last, so this ends.
bool ZovOpportunisticStrategy::searchesAgain(ZovWorkerThread* worker) {
  ZovMonitorLock guard(monitor);
  if (stopRequested || partialSearch || !hasObjective() || worker->searchType == ZovMultiPoint) return false;
  ZovSharedSolution* best = masterBest();
  const ZovSharedSolution* bound = provedBound(worker);
  if (!best || !bound || workerProves(worker, best) || !best->improves(bound)) return false;
  if (traceEvents)
    trace([&](std::ostream& os) {
      os << "[" << worker->workerIndex << "] searches again below ";
      best->print(os);
    });
  worker->exploredAll = false;
  // The record replaces what a tick buffered, and no tick replaces it before the search takes it.
  worker->incumbentNotified = false;
  ZovAssignSolution(worker->bufferedIncumbent, best);
  return true;
}

ZovWorkerThread* ZovOpportunisticStrategy::makeWorker(std::int64_t index) {
  return new ZovOpportunisticThread(this, index);
}

void ZovOpportunisticStrategy::workerFinished(ZovWorkerThread* worker) {
  ZovParallelStrategy::workerFinished(worker);
  monitor.broadcast();
}

void ZovOpportunisticStrategy::onMasterLimit() {
  if (traceSolutions)
    trace([](std::ostream& os) {
      os << "[M]"
         << " stopped by limit";
    });
  solver->getManager()->abortSearch();
  solver->getManager()->failUncounted(nullptr);
}

// The counters are atomic: the test takes no lock.
bool ZovOpportunisticStrategy::isLimitReached(std::int64_t) { return isMasterLimitReached(); }

bool ZovOpportunisticStrategy::isMasterLimitReached() const { return isGlobalLimitReached(); }

bool ZovOpportunisticStrategy::shouldWait() const {
  if (!stopRequested) return true;
  return hasRunningWorkers();
}

void ZovOpportunisticStrategy::onWorkerSolution(ZovWorkerThread* worker) {
  worker->tick();
  ZovMonitorLock guard(monitor);
  if (stopRequested) return;
  if (traceSolutions)
    trace([&](std::ostream& os) {
      os << "[" << worker->workerIndex << "]";
      if (worker->getSolver()->hasObjective()) {
        os << " found a solution of value ";
        worker->getSolver()->getObjectiveValue().print(os);
      } else {
        os << " found a solution";
      }
    });
  if (stopRequested) return;
  ZovSharedSolution* record = acquireSolution(worker->getSolver());
  ZovAssignSolution(worker->lastRecord, record);
  if (faults) faults->onRecord(*worker, *record);
  ZovSharedSolution* held = nullptr;
  ZovAssignSolution(held, record);
  {
    ZovEventRef event(getSharedState()->make<ZovSolutionEventI>(this, worker, record));
    if (isBetterThan(worker->getSolver(), eventQueue->getLatest()) && isNewImprovement(record))
      eventQueue->pushSolution(event.get());
    monitor.broadcast();
  }
  ZovAssignSolution(held, nullptr);
}

void ZovOpportunisticStrategy::postToMaster(ZovParallelEventI* event) {
  ZovMonitorLock guard(monitor);
  if (event->kind == ZovParallelEventI::Solution) {
    if (isNewImprovement(static_cast<ZovSolutionEventI*>(event)->solution)) eventQueue->pushSolution(event);
  } else {
    eventQueue->push(event);
    // Search-log lines do not count as pending.
    if (event->kind != ZovParallelEventI::SearchLog) eventQueue->addPending();
  }
  monitor.broadcast();
}

ZovKSRGoalI* ZovOpportunisticStrategy::waitForMasterGoal(ZovKSRGoalI* loopGoal) {
  monitor.lock();
  if (finalSolutionCount != 0) {
    monitor.unlock();
    return nullptr;
  }
  ZovKSRGoalI* goal = nullptr;
  if (shouldWait() && !eventQueue->oldestIsSolution()) {
    for (;;) {
      monitor.wait();
      dispatchEventsBeforeSolution(&monitor);
      if (solver->getSearchCallback()) {
        monitor.unlock();
        solver->notifySearchCallbackPeriodic();
        monitor.lock();
      }
      ++synchronizationCount;
      if (eventQueue->oldestIsSolution()) break;
      if (!stopRequested) {
        if (!isLimitReached(0) && !hasTimeLimitElapsed()) continue;
        setStop(ZovSearchStoppedByLimit);
      }
      if (!hasRunningWorkers()) break;
    }
  }
  if (eventQueue->oldestIsSolution()) {
    if (ZovDeterminismChecker* checker = solver->getDeterminismChecker())
      checker->checkPoint(this, 0, "../../../src/paropp:307", true);
    ZovSharedSolution* record = eventQueue->takeOldestSolution();
    ZovAssignSolution(improvement, record);
    record->release();
    monitor.broadcast();
    goal = pullImprovement(loopGoal);
    ZovWorkerThread* w = getWorker(improvement->workerIndex);
    if (!partialSearch && w->provedOptimal(improvement)) {
      eventQueue->clear();
      monitor.broadcast();
      setStop(ZovSearchHasFailedNormally);
    }
  } else if (traceSolutions) {
    trace([&](std::ostream& os) {
      os << (workerException ? "[M] has detected that one worker raised an exception "
                             : "[M] has detected there are no more workers, exiting");
    });
  }
  monitor.unlock();
  return goal;
}

ZovOpportunisticThread::ZovOpportunisticThread(ZovParallelStrategy* strategy, std::int64_t index)
    : ZovWorkerThread(strategy, index), syncTicks(strategy->getSynchronizationTicks()) {}

void ZovOpportunisticThread::tick() {
  if (stopPending && branched && inOwnSearch()) {
    allowTermination();
    return;
  }
  ++ticks;
  if (strategy->hasCounterLimit && strategy->isLimitReached(workerIndex)) {
    onWorkerLimit();
    return;
  }
  if (!(communicateSolutions && (syncTicks < 1 || ticks % syncTicks == 0))) return;
  bool received = false;
  {
    ZovMonitorLock guard(strategy->monitor);
    if (incumbentNotified && bufferedIncumbent != strategy->exported) {
      incumbentNotified = false;
      ZovAssignSolution(bufferedIncumbent, strategy->exported);
      if (strategy->traceEvents && strategy->hasObjective() && bufferedIncumbent)
        strategy->trace([&](std::ostream& os) {
          os << "[" << workerIndex << "] buffers incumbent ";
          bufferedIncumbent->print(os);
        });
      received = bufferedIncumbent != nullptr;
    }
  }
  // A depth-first search takes the incumbent as its bound at once; the restart and multi-point
  // searches ask for it between their dives.
  if (received && searchType == ZovDepthFirst) receiveIncumbent(nullptr);
}

void ZovOpportunisticThread::postEvent(ZovParallelEventI* event) {
  static_cast<ZovOpportunisticStrategy*>(strategy)->postToMaster(event);
}

// ---------------------------------------------------------------------------------------------
// Entry points

ZovKSRGoalI* ZovMakeParallelMasterGoal(KivCPI* solver) {
  ZovManagerI* manager = solver->getManager();
  return manager->make<ZovParallelGoalMasterI>(manager, solver);
}

ZovParallelStrategy* ZovCreateParallelStrategy(KivCPI* solver) {
  solver->lock();
  struct Unlock {
    KivCPI* s;
    ~Unlock() { s->unlock(); }
  } unlock{solver};
  solver->getParallelAllocator();
  // ParallelMode 1 is the opportunistic mode; Auto (-1) and 0 the synchronized one.
  ZovParallelStrategy* strategy;
  if (ZovIntParameterValue(solver, ZovParamParallelMode) == 1)
    strategy = new ZovOpportunisticStrategy(solver);
  else
    strategy = new ZovSynchronizedStrategy(solver);
  solver->setParallelStrategy(strategy);
  return strategy;
}
