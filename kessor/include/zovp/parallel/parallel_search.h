// The parallel search: one master (the solver on whose thread the search was started) and N
// workers, each a complete solver object of its own, built from the master's model and
// parameters, searching on its own thread. Workers hand solutions to the master as reference-
// counted shared solution records carried by events; the master restores each improving one in
// its own search, so that the user receives it as the master's solution, and communicates it back
// to the other workers as their incumbent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "kiv/env.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/objective.h"
#include "zovp/parallel/deferred_exception.h"
#include "zovp/parallel/thread.h"
#include "zovp/solver/adopted_model.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/stage_entries.h"

class KivCPI;
class ZovKSRGoalI;
class ZovManagerI;
class ZovIncumbentReceiverI;
class ZovParallelStrategy;
class ZovParallelModelWatch;
class ZovWorkerFaultsI;
class ZovWorkerThread;
class ZovKSRSearchI;

// Stop codes of a parallel search (the manager's fail-status codes).
enum ZovParallelStopCode : std::int32_t {
  ZovSearchHasNotFailed = 0,
  ZovSearchHasFailedNormally = 1,
  ZovSearchStoppedByLimit = 2,
  ZovSearchStoppedByLabel = 3,
  ZovSearchStoppedByExit = 4,
  ZovSearchStoppedByAbort = 5,
  ZovSearchStoppedByException = 6,
  ZovUnknownFailureStatus = 7
};

// ---------------------------------------------------------------------------------------------
// The allocator of everything the threads of a parallel search share.

class ZovParallelAllocator final : public ZovAllocator {
public:
  explicit ZovParallelAllocator(KivCPI* master) : master_(master) {}
  // KivMemoryException "not enough memory" when no block can be had.
  void* allocate(std::uint64_t bytes) override;
  void free(void* block, std::uint64_t bytes) override;
  std::uint64_t getBytesInUse() const;
  std::uint64_t getPeakBytes() const;
  KivCPI* getMaster() const { return master_; }
  template <class T, class... Args>
  T* make(Args&&... args) {
    void* block = allocate(sizeof(T));
    try {
      return ::new (block) T(static_cast<Args&&>(args)...);
    } catch (...) {
      free(block, sizeof(T));
      throw;
    }
  }
  template <class T>
  void destroy(T* object) {
    if (!object) return;
    object->~T();
    free(object, sizeof(T));
  }

private:
  KivCPI* master_;
  mutable std::mutex lock_;
  std::uint64_t inUse_ = 0;
  std::uint64_t peak_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Shared solution records

class ZovSharedSolution {
public:
  explicit ZovSharedSolution(ZovParallelStrategy* strategy) : strategy(strategy) {}
  ZovSharedSolution(const ZovSharedSolution&) = delete;
  ZovSharedSolution& operator=(const ZovSharedSolution&) = delete;
  // Stores the worker's current values, its counters and, with an objective, its bounds and value.
  void fill(KivCPI* workerSolver);
  // Frees the stored values and the vectors.
  void clear();
  void addRef();
  void release();
  // Whether this record improves on the other one (none, or one without values, is improved on).
  bool improves(const ZovSharedSolution* other) const;
  void print(std::ostream& os) const;
  bool hasStoredSolution() const { return stored; }

  ZovParallelStrategy* strategy;
  KivCPI* solver = nullptr;
  // The values of the worker's decision variables, in the order the master holds its own.
  std::vector<std::int64_t> storedSolution;
  // The ranges of the worker's float decision variables: lower and upper bound of each, in turn.
  std::vector<double> storedFloatRanges;
  // The worker's intervals, demand heights and state functions in the solution
  // (ZovsSchedulerI::storeIntervalValues).
  std::vector<std::int64_t> storedIntervals;
  bool stored = false;
  std::int64_t workerIndex = -1, branchCount = -1, solutionNumber = -1;
  ZovKSRObjectiveValue lowerBounds, upperBounds, objectiveValue;
  std::int64_t refCount = 0;
  std::mutex lock;
  ZovSharedSolution* next = nullptr;
};

// Stores a record in a field: a reference on the new one is taken before the old one's is dropped.
void ZovAssignSolution(ZovSharedSolution*& slot, ZovSharedSolution* record);

// ---------------------------------------------------------------------------------------------
// Events

class ZovParallelEventI {
public:
  enum Kind : std::int64_t { Solution = 1, SearchLog = 2, Console = 3, Engine = 4 };
  ZovParallelEventI(ZovParallelStrategy* strategy, std::int64_t kind, ZovWorkerThread* worker)
      : strategy(strategy), kind(kind), worker(worker) {}
  ZovParallelEventI(const ZovParallelEventI&) = delete;
  ZovParallelEventI& operator=(const ZovParallelEventI&) = delete;
  virtual ~ZovParallelEventI();
  virtual const char* getName() const = 0;
  // The name, "@" and the address.
  void display(std::ostream& os) const;
  void addRef();
  // The last reference destroys the event, its memory going back to the parallel allocator.
  void release();
  std::int64_t getRefCount() const;

  ZovParallelStrategy* strategy;
  std::int64_t kind;
  std::int64_t refCount = 0;
  ZovWorkerThread* worker;
  mutable std::mutex lock;

protected:
  // Destroys the object and returns its memory.
  virtual void destroy() = 0;
};

// A counted reference to an event.
class ZovEventRef {
public:
  ZovEventRef() = default;
  explicit ZovEventRef(ZovParallelEventI* event) : event_(event) {
    if (event_) event_->addRef();
  }
  ZovEventRef(const ZovEventRef&) = delete;
  ZovEventRef& operator=(const ZovEventRef&) = delete;
  ~ZovEventRef() { reset(); }
  void reset() {
    if (event_) event_->release();
    event_ = nullptr;
  }
  ZovParallelEventI* get() const { return event_; }

private:
  ZovParallelEventI* event_ = nullptr;
};

// The event classes, allocated from the parallel allocator.
template <class Derived, class Base>
class ZovAllocatedEvent : public Base {
public:
  using Base::Base;

protected:
  void destroy() override;
};

class ZovConsoleEventBase : public ZovParallelEventI {
public:
  ZovConsoleEventBase(ZovParallelStrategy* strategy, ZovWorkerThread* worker, std::int32_t index, bool once)
      : ZovParallelEventI(strategy, Console, worker), messageIndex(index), printOnce(once) {}
  const char* getName() const override { return "CONSOLE"; }
  std::int32_t messageIndex;
  bool printOnce;
};
class ZovConsoleEventI final : public ZovAllocatedEvent<ZovConsoleEventI, ZovConsoleEventBase> {
public:
  using ZovAllocatedEvent::ZovAllocatedEvent;
};

// A snapshot of a worker solver for a search-log line.
class ZovSolverLogEventBase : public ZovParallelEventI {
public:
  ZovSolverLogEventBase(ZovParallelStrategy* strategy, ZovWorkerThread* worker, std::int64_t kind = SearchLog);
  ~ZovSolverLogEventBase() override;
  const char* getName() const override { return "LOG"; }
  std::int64_t currentSearchSize = 0, minSearchSize = 0;
  std::uint64_t memoryUsage = 0;
  std::int64_t branchCount = 0, failCount = 0, choicePointCount = 0;
  double elapsedTime = 0;
  std::int64_t workerIndex = 0, searchType = 0;
  char* decisionText = nullptr;
};
class ZovSolverLogEventI final : public ZovAllocatedEvent<ZovSolverLogEventI, ZovSolverLogEventBase> {
public:
  using ZovAllocatedEvent::ZovAllocatedEvent;
};

class ZovSolutionEventBase : public ZovSolverLogEventBase {
public:
  ZovSolutionEventBase(ZovParallelStrategy* strategy, ZovWorkerThread* worker, ZovSharedSolution* record);
  ~ZovSolutionEventBase() override;
  const char* getName() const override { return "SOLUTION"; }
  ZovSharedSolution* solution = nullptr;
};
class ZovSolutionEventI final : public ZovAllocatedEvent<ZovSolutionEventI, ZovSolutionEventBase> {
public:
  using ZovAllocatedEvent::ZovAllocatedEvent;
};

// The console message table.
const char* ZovConsoleMessage(std::int32_t index);
inline constexpr std::int32_t ZovConsoleMessageCount = 1;

// ---------------------------------------------------------------------------------------------
// The event queue: a FIFO of event references; a newer solution may replace a waiting one.

class ZovParallelEventQueue {
public:
  struct Node {
    ZovParallelEventI* event;
    Node* older;
    Node* newer;
  };
  ZovParallelEventQueue(ZovParallelAllocator* allocator, std::int64_t capacity, bool replaceImprovements)
      : allocator_(allocator), capacity_(capacity), replaceImprovements_(replaceImprovements) {}
  ZovParallelEventQueue(const ZovParallelEventQueue&) = delete;
  ZovParallelEventQueue& operator=(const ZovParallelEventQueue&) = delete;
  ~ZovParallelEventQueue();

  void push(ZovParallelEventI* event);
  void pushSolution(ZovParallelEventI* event);
  void popOldest();
  // The oldest entry must be a solution event: it is removed and its record returned with a
  // reference the caller owns.
  ZovSharedSolution* takeOldestSolution();
  void remove(Node* node);
  // Removes every entry, applying the accounting rule.
  void clear();

  bool isEmpty() const { return oldest_ == nullptr; }
  ZovParallelEventI* getOldest() const { return oldest_ ? oldest_->event : nullptr; }
  bool oldestIsSolution() const { return oldest_ && oldest_->event->kind == ZovParallelEventI::Solution; }
  Node* getOldestNode() const { return oldest_; }
  Node* getNewestNode() const { return newest_; }
  std::int64_t getNodeCount() const { return nodeCount_; }
  std::int64_t getSolutionCount() const { return solutionCount_; }
  std::int64_t getPending() const { return pending_; }
  std::int64_t getCapacity() const { return capacity_; }
  ZovSharedSolution* getLatest() const { return latest_; }
  Node* getLastSolution() const { return lastSolution_; }
  std::int64_t getFreeNodeCount() const;
  // The accounting rule of a removal, applied before the node goes.
  void account(Node* node);
  // An append other than a solution's: pending grows by one unless the event is a log line.
  void addPending() { ++pending_; }

private:
  Node* makeNode(ZovParallelEventI* event);
  void unlink(Node* node);

  ZovParallelAllocator* allocator_;
  std::int64_t capacity_;
  bool replaceImprovements_;
  Node* oldest_ = nullptr;
  Node* newest_ = nullptr;
  Node* free_ = nullptr;
  std::int64_t nodeCount_ = 0;
  std::int64_t solutionCount_ = 0;
  Node* lastSolution_ = nullptr;
  ZovSharedSolution* latest_ = nullptr;
  std::int64_t pending_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Worker threads

class ZovWorkerThread : public ZovThread {
public:
  ZovWorkerThread(ZovParallelStrategy* strategy, std::int64_t index);
  ~ZovWorkerThread() override;
  void run() override;
  // Builds the worker solver for the search type (25 and not the first restart worker: the
  // interleaved depth-first setting is cleared).
  void setUp(std::int64_t type, bool firstRestartWorker);
  // The set-up the strategy planned for this worker (`setUp`'s arguments), which the worker's own
  // thread runs before its search; what it raised goes to the master, which raises it.
  void planSetUp(std::int64_t type, bool firstRestartWorker) {
    plannedType_ = type;
    plannedFirstRestart_ = firstRestartWorker;
  }
  void runPlannedSetUp();
  const std::exception_ptr& getSetUpFailure() const { return setUpFailure_; }
  // Ends the worker solver and the worker's environment (on the worker's thread once the master
  // has read the solver's figures, else in the destructor).
  void endSolver();
  void notifyIncumbent();
  // Hands a buffered incumbent to the receiver, or without one makes its objective value the bound
  // of the worker's running search; false when none waits.
  bool receiveIncumbent(ZovIncumbentReceiverI* receiver = nullptr);
  // Whether the worker's complete search proved the record, its own last solution, optimal: it
  // explored its whole space, the record is its last solution, and no incumbent it took from the
  // master was better than the record (its search then proved nothing better than that incumbent).
  bool provedOptimal(const ZovSharedSolution* record) const;
  void searchLoop();
  // One search of the worker solver to its end, each solution sent to the master; `again` for a
  // search after the first (see ZovParallelStrategy::searchesAgain).
  void searchOnce(bool again);
  void endSolve();
  void markRunning() { running = true; }
  void onWorkerLimit();
  void allowTermination();
  bool check();
  // Whether the worker's own search runs, not a nested search that prepares it: the nested
  // searches of the evolutionary solver, once it runs, are that search.
  bool inOwnSearch() const;
  virtual void tick() = 0;
  virtual void postEvent(ZovParallelEventI* event) = 0;
  // A search-log event when the branch count passed the next multiple of the log period.
  void onBranchLog();
  void postConsoleEvent(std::int32_t index, bool once);
  KivCPI* getSolver() const { return solver; }

  ZovParallelStrategy* strategy;
  std::int64_t traceLevel;
  std::int64_t workerIndex;
  std::int64_t searchType = -1;
  KivCPI* solver = nullptr;
  bool running = false, endSolveDone = false;
  // Set under the monitor once the strategy counted the worker's end.
  bool finished = false;
  // Set by the worker's thread when its search ends, read by the master under the monitor.
  std::atomic<bool> exploredAll{false};
  bool propagateBounds = false;
  std::int64_t communicateSolutions;
  ZovSharedSolution* bufferedIncumbent = nullptr;
  // The last incumbent the worker's search took (the master exports improving records only).
  ZovSharedSolution* takenIncumbent = nullptr;
  // The record of the worker's last solution.
  ZovSharedSolution* lastRecord = nullptr;
  bool incumbentNotified = false;
  std::int64_t minSearchSize;
  std::int64_t logPeriod, nextLogBranch;
  bool logEnabled;
  bool singleSolve;
  std::atomic<bool> stopPending{false};
  ZovKSRSearchI* topSearch = nullptr;
  // Set at the first branch of the top-level search: the worker is not stopped before it.
  bool branched = false;
  // The state dump's name (the last check point the worker passed) and rounding-mode code.
  const char* checkPointName = "";
  std::int32_t roundMode = 1;
  // Seconds spent waiting for the other threads; the start of the running wait, negative when none.
  double idleSeconds = 0, idleStart = -1;

private:
  void createWorkerSolver(std::int64_t type);
  std::int64_t plannedType_ = -1;
  bool plannedFirstRestart_ = false;
  std::exception_ptr setUpFailure_;
  // The worker's own environment: nothing of its memory is shared with another thread.
  std::unique_ptr<KivEnv> env_;
  class ExternalStop;
  std::unique_ptr<ExternalStop> externalStop_;
};

// ---------------------------------------------------------------------------------------------
// The strategy

class ZovParallelStrategy {
public:
  explicit ZovParallelStrategy(KivCPI* master);
  ZovParallelStrategy(const ZovParallelStrategy&) = delete;
  ZovParallelStrategy& operator=(const ZovParallelStrategy&) = delete;
  virtual ~ZovParallelStrategy();

  bool hasPendingEvents() const { return !eventQueue->isEmpty(); }
  void clearEvents();
  void startWorker(std::int64_t index);
  ZovKSRGoalI* makeMasterGoal();
  ZovKSRGoalI* nextMasterGoal(ZovKSRGoalI* loopGoal);
  virtual void stopMaster();
  virtual ZovKSRGoalI* waitForMasterGoal(ZovKSRGoalI* loopGoal) = 0;
  virtual void onWorkerSolution(ZovWorkerThread* worker) = 0;
  void joinWorkers();
  // Stops and joins the workers (the master is not searching): the master's modelling objects,
  // which the workers reach, are about to end, or the strategy is.
  virtual void stopWorkersBeforeModelEnds();
  virtual void endSearch();
  virtual void startWorkers();
  bool stopFromMaster();
  virtual void afterWorkersStarted() {}
  virtual void onRestoreDone();
  virtual void countFinalSolution();
  // Whether a search that ended as explored proved the solution the master holds (read once the
  // workers are parked).
  bool provesHeldSolution() const;
  // Whether the worker, which explored its space, proved the record.
  bool workerProves(const ZovWorkerThread* w, const ZovSharedSolution* held) const;
  // What a worker that explored its space proved nothing improves on (see workerProves).
  const ZovSharedSolution* provedBound(const ZovWorkerThread* w) const;
  // Whether a worker that explored its space leaves the search to the others still running.
  virtual bool leavesSearchToOthers(const ZovWorkerThread*) const { return false; }
  // Whether a worker that explored its space searches again, bounded by the record it is handed
  // (its buffered incumbent), because its proof does not cover the solution the master holds.
  virtual bool searchesAgain(ZovWorkerThread*) { return false; }
  void abortFromMaster();
  virtual bool checkWorker() = 0;
  // The first request wins; answers whether a stop had been requested.
  virtual bool setStop(std::int32_t code);
  virtual void stopFromWorker(std::int64_t index, std::int32_t code, const char* location);
  void onWorkerAborted(std::int64_t index);
  void onWorkerException(ZovAnyDeferredException* holder);
  virtual ZovWorkerThread* makeWorker(std::int64_t index) = 0;
  virtual void onWorkerStarted(ZovWorkerThread* worker);
  virtual void onWorkerFinished(ZovWorkerThread* worker);
  virtual void workerFinished(ZovWorkerThread* worker);
  void workerStarted(ZovWorkerThread*) { ++startedWorkers; }
  virtual void onMasterLimit() = 0;
  virtual bool isLimitReached(std::int64_t workerIndex) = 0;
  void processEvent(ZovParallelEventI* event);
  void dispatchEvent(ZovParallelEventI* event);
  // The two modes' master loops share these steps. Dispatches the queued events up to the oldest
  // solution; with `unlocked`, that monitor is released while each event is dispatched.
  void dispatchEventsBeforeSolution(ZovMonitor* unlocked);
  // The master's step for the improvement just taken (`improvement`): the goal that restores it
  // before loopGoal, the trace line, and the incumbent passed on to the workers.
  ZovKSRGoalI* pullImprovement(ZovKSRGoalI* loopGoal);

  ZovParallelAllocator* getSharedState() const;
  std::ostream& getOutput() const;
  std::int64_t getSynchronizationTicks() const;
  bool hasRunningWorkers() const { return finishedWorkers < workerCount; }
  // Makes and sets up every worker on the calling thread.
  void createWorkers();
  // Makes every worker and plans its set-up (its search type), which its thread runs.
  void planWorkers();
  // Worker side of the start: after its set-up, waits for the master's word; false when the master
  // calls the search off (a worker's set-up failed), and the thread then ends without searching.
  bool awaitStartAfterSetUp();
  // Master side: waits until every worker has set itself up, then lets them all search, or, when one
  // failed, calls the search off and raises the failure of the lowest-numbered worker.
  void awaitWorkerSetUps();
  // Worker side of the end: the thread waits until the master has read its solver, then ends the
  // solver itself, so that the workers' solvers end at once.
  void parkUntilDismissed();
  // Master side: waits until every worker has left its search (its solver is then only read).
  void awaitWorkersParked();
  ZovSharedSolution* acquireSolution(KivCPI* workerSolver);
  void releaseSolution(ZovSharedSolution* record);
  bool isBetterThan(KivCPI* workerSolver, const ZovSharedSolution* record) const;
  bool isNewImprovement(const ZovSharedSolution* record) const;
  void communicateIncumbent();
  void exportSolution(ZovSharedSolution* record);
  ZovKSRGoalI* makeRestoreGoal(ZovKSRGoalI* loopGoal);
  // The global limit test over the counters of the whole search (any thread may ask).
  bool isGlobalLimitReached() const;
  // Its parts: the master's solutions; the workers' fails, choice points and branches.
  bool isSolutionLimitReached() const;
  bool isCounterLimitReached() const;
  // The objective limit is set and the master's best solution reaches it (on the master's thread).
  bool isObjectiveLimitReached() const;
  // Whether each worker's own search keeps the time and objective limits (else the strategy tests
  // them for the whole search).
  virtual bool workersHoldTimeAndObjectiveLimits() const { return true; }
  bool hasTimeLimitElapsed() const;
  bool hasOnlyElapsedTimeLimit() const;
  // Writes a trace line under the process-wide engine mutex and flushes the master's log.
  template <class F>
  void trace(F write) const;
  bool hasObjective() const;
  ZovWorkerThread* getWorker(std::int64_t index) const { return workers[static_cast<std::size_t>(index - 1)]; }

  KivCPI* solver;
  std::int64_t workerCount;
  std::vector<KivInt> intParameterIds;
  std::vector<double> parameterValues;
  // The master's extracted modelling objects and their La objects, taken on the master's thread:
  // each worker answers for them through its copy of the model.
  std::vector<ZovModelObjectLink> modelLinks;
  std::unique_ptr<ZovParallelModelWatch> modelWatch;
  std::int64_t randomSeed, searchType, logPeriod, traceLevel;
  std::vector<ZovWorkerThread*> workers;
  std::int64_t synchronizationCount = 0;
  ZovSharedSolution* freeSolutions = nullptr;
  std::int64_t allocatedSolutions = 0, freeSolutionCount = 0;
  std::int64_t communicateEachSolution, communicateSolutions;
  bool skipEquivalentSolutions;
  std::int64_t queueCapacityPerWorker, solutionPoolLimit;
  ZovParallelEventQueue* eventQueue = nullptr;
  ZovSharedSolution* improvement = nullptr;
  ZovSharedSolution* restored = nullptr;
  // The last record the master restored without failing.
  ZovSharedSolution* lastRestored = nullptr;
  // The record of the master's last solution: the one it holds (none before its first).
  ZovSharedSolution* heldSolution = nullptr;
  std::atomic<bool> stopRequested{false};
  std::int64_t finalSolutionCount = 0;
  // Written by setStop before stopRequested; workers read it when they stop.
  std::atomic<std::int32_t> stopCode{ZovUnknownFailureStatus};
  std::int64_t finishedWorkers = 0, startedWorkers = 0;
  ZovAnyDeferredException* workerException = nullptr;
  ZovSharedSolution* exported = nullptr;
  bool traceSolutions, traceEvents;
  std::mutex storeLock, poolLock, callbackLock, clockLock;
  ZovMonitor monitor;
  bool skipIntermediateImprovements;
  bool workersStarted = false;
  // The rendez-vous of the workers' set-ups: how many are done and the master's word (0 none yet,
  // 1 search, 2 called off). The workers wait for the word on setUpChanged, which only the master
  // signals; the master waits for the counts on workersArrived, signalled by the last worker only.
  std::mutex setUpLock;
  std::condition_variable setUpChanged;
  std::condition_variable workersArrived;
  std::int64_t setUpCount = 0;
  int setUpVerdict = 0;
  // Workers that left their search and wait for the word to end their solvers; the word.
  std::int64_t parkedCount = 0;
  bool dismissed = false;
  bool ownsThreadRecord = false;
  bool onlyElapsedTimeLimit;
  // A limit on fails, choice points, branches or solutions is set: workers test it at every branch.
  bool hasCounterLimit = false;
  bool hasProgressCallback = false;
  bool consoleMessagePrinted[ZovConsoleMessageCount] = {};
  std::int64_t partialSearch;
  bool endSearchDone = false;
  // The scripted worker faults of a test, or null.
  ZovWorkerFaultsI* faults = nullptr;
};

class ZovOpportunisticStrategy final : public ZovParallelStrategy {
public:
  explicit ZovOpportunisticStrategy(KivCPI* master) : ZovParallelStrategy(master) {}
  ~ZovOpportunisticStrategy() override;
  void stopMaster() override;
  ZovKSRGoalI* waitForMasterGoal(ZovKSRGoalI* loopGoal) override;
  void onWorkerSolution(ZovWorkerThread* worker) override;
  void countFinalSolution() override;
  // The best record the master holds or is about to take: the queue's latest, else the last taken.
  ZovSharedSolution* masterBest() const;
  bool leavesSearchToOthers(const ZovWorkerThread* worker) const override;
  bool searchesAgain(ZovWorkerThread* worker) override;
  bool checkWorker() override { return stopRequested.load(std::memory_order_relaxed); }
  bool setStop(std::int32_t code) override;
  ZovWorkerThread* makeWorker(std::int64_t index) override;
  void workerFinished(ZovWorkerThread* worker) override;
  void onMasterLimit() override;
  bool isLimitReached(std::int64_t workerIndex) override;
  bool isMasterLimitReached() const;
  void postToMaster(ZovParallelEventI* event);
  // No stop requested and the master limit not yet hit, or some worker still running.
  bool shouldWait() const;

  std::int32_t waitTimeout = 100;
};

class ZovOpportunisticThread final : public ZovWorkerThread {
public:
  ZovOpportunisticThread(ZovParallelStrategy* strategy, std::int64_t index);
  void tick() override;
  void postEvent(ZovParallelEventI* event) override;
  std::int64_t syncTicks;
  std::int64_t ticks = 0;
};

// The process-wide engine mutex (all trace and log output).
void ZovGlobalMutexLock();
void ZovGlobalMutexUnlock();

template <class F>
void ZovParallelStrategy::trace(F write) const {
  ZovGlobalMutexLock();
  std::ostream& os = getOutput();
  write(os);
  os << '\n';
  os.flush();
  ZovGlobalMutexUnlock();
}

// ---------------------------------------------------------------------------------------------
// Entry points of the solver object

// ZovMakeParallelMasterGoal: zovp/solver/stage_entries.h.
// Whether the solver's search phases in force hold the caller's own choosers or evaluators: they
// work on the caller's model objects, which only this solver knows, so such a search stays on the
// caller's thread.
bool ZovPhasesUseCallerObjects(const KivCPI* solver);
// Makes the strategy of the solver's parallel mode.
ZovParallelStrategy* ZovCreateParallelStrategy(KivCPI* solver);
// The worker thread running on the calling thread, or null.
ZovWorkerThread* ZovCurrentWorker();
