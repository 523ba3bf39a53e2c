// The synchronized parallel mode: a parallel search that is reproducible whatever the thread
// timing. A worker never hands anything to the master directly: its events go into its own queue.
// Every exchange happens at a rendez-vous of all workers and the master on one barrier (two
// cycles: "enter sync", then "leave sync"; between them only the master runs, drains the worker
// queues in a fixed circular order, picks the solution to restore and decides the termination).
// A worker decides when to meet only from its own search counters, never from the clock; the time
// limit can only stop the search.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "zovp/parallel/parallel_search.h"

class ZovSynchronizedThread;

class ZovSynchronizedStrategy final : public ZovParallelStrategy {
public:
  explicit ZovSynchronizedStrategy(KivCPI* master);
  ~ZovSynchronizedStrategy() override;
  void stopWorkersBeforeModelEnds() override;

  bool hasWaitingEvents() const;
  ZovKSRGoalI* waitForMasterGoal(ZovKSRGoalI* loopGoal) override;
  void onWorkerSolution(ZovWorkerThread* worker) override;
  void endSearch() override;
  void startWorkers() override;
  void onRestoreDone() override;
  bool checkWorker() override { return shouldTerminate(); }
  bool shouldTerminate() const { return terminate.load(std::memory_order_acquire); }
  void stopFromWorker(std::int64_t index, std::int32_t code, const char* location) override;
  ZovWorkerThread* makeWorker(std::int64_t index) override;
  void onWorkerStarted(ZovWorkerThread* worker) override;
  void onWorkerFinished(ZovWorkerThread* worker) override;
  // A worker that explored its space meets until the search ends, or until the master hands it the
  // held solution to search again below it (see handOverHeldSolution).
  bool searchesAgain(ZovWorkerThread* worker) override;
  void onMasterLimit() override {}
  bool isLimitReached(std::int64_t workerIndex) override;
  bool workersHoldTimeAndObjectiveLimits() const override { return false; }
  void display(std::ostream& os) const;

  // The master's side of a rendez-vous up to "enter sync" passed; the caller ends it with
  // masterWait("leave sync").
  void syncPoint(const char* location);
  void masterWait(const char* what);
  void workerWait(ZovSynchronizedThread* worker, const char* what);
  // A worker's whole rendez-vous: "enter sync", then "leave sync".
  void workerMeets(ZovSynchronizedThread* worker);
  void checkTermination();
  // Whether a worker that explored its space, all its solutions taken, proved the held solution.
  bool provedByACompleteWorker() const;
  // Inside a rendez-vous, when no complete worker proved the held solution: the first complete
  // worker of a search bounded by incumbents whose bound the held solution improves on searches
  // again below it; whether there was one.
  bool handOverHeldSolution();
  // Inside a rendez-vous: deals what is left of each limit on the workers' fails, choice points and
  // branches out to the workers in equal shares; a worker meets once it has spent its share, so
  // that the master sees such a limit reached within a few counts, at a point that depends on the
  // workers' own counters only.
  void shareCounterLimits();
  // The check point of a thread of the search, when the master solver holds a checker.
  void checkPoint(std::int64_t index, const char* location, bool active = true);
  ZovSynchronizedThread* getSyncWorker(std::int64_t index) const;

  std::int64_t syncTicks;
  std::atomic<bool> terminate{false};
  ZovBarrier barrier;
  std::int64_t synchronizeInMasterLimit;
  std::atomic<bool> terminated{false};
  std::atomic<bool> slavesStarted{false};
  std::int64_t nonEmptyQueues = 0;
  std::int64_t workersWithSolutions = 0;
  std::int64_t completeWorkers = 0;
  std::int64_t abnormalWorker = 0;
  bool byDeterministicTime;
  std::int64_t workStep = std::numeric_limits<std::int64_t>::max();
  std::int64_t branchStep = std::numeric_limits<std::int64_t>::max();
  std::int64_t cursor = 0;
  bool firstRendezVous = true;
  // The search was stopped at a rendez-vous by a limit on the workers' fails, choice points or
  // branches.
  bool stoppedByCounters = false;

private:
  // Counts the end of a worker's search, under the monitor.
  void countWorkerEnd(ZovSynchronizedThread* w);
  // Releases every worker from its rendez-vous loops (the end of the search).
  void releaseWorkers();
  void drainWorkerQueues();
};

class ZovSynchronizedThread final : public ZovWorkerThread {
public:
  ZovSynchronizedThread(ZovSynchronizedStrategy* strategy, std::int64_t index);
  ~ZovSynchronizedThread() override;
  void tick() override;
  void postEvent(ZovParallelEventI* event) override;
  // Sets the meeting period from the parameters, once the worker runs.
  void start();
  void maybeSynchronize();
  void queueSolution(ZovSharedSolution* record);
  void waitForQueueSpace();
  // Master side, inside a rendez-vous: the oldest event of the queue with a counted reference.
  ZovParallelEventI* takeOldestEvent();
  // Processed propagation events plus the deterministic work, the measure of the worker's work.
  std::int64_t getWorkMeasure() const;
  std::int64_t getProcessed() const;
  // Whether the master's time limit is reached, for the poll of every few ticks.
  bool timeLimitReached();

  ZovSynchronizedStrategy* sync;
  bool skipIntermediate;
  std::int64_t started = -1;
  double multiPointScale = -1;
  std::int64_t syncPeriod = -1;
  ZovParallelEventQueue ownQueue;
  std::int64_t branchesAtSync = 0, workAtSync = 0;
  std::int64_t limitTicks = 0;
  bool byDeterministicTime;
  bool finiteTimeLimit;
  // Ticks between two polls of the time limit: the master's effective number of workers.
  std::int64_t limitPollPeriod;
  // The reading of the master's clock function, on this thread, before which the time limit
  // cannot be reached, and that function (none until the first poll that took the clock lock).
  double timeLimitEarliest = 0;
  double (*timeLimitClock)() = nullptr;
  // Set, under the monitor, once the strategy knows that the worker has ended.
  bool finishReported = false;
  // Set by the master inside a rendez-vous: the worker, which explored its space, searches again
  // below the record it was handed (its buffered incumbent).
  bool searchAgain = false;
  // Set while the worker, which explored its space, meets waiting for such a record.
  bool awaitsRecord = false;
  // The worker's fails, choice points and branches at which it meets to have its share of a
  // counter limit renewed; written by the master inside a rendez-vous.
  std::int64_t counterMarks[3] = {Never, Never, Never};
  // Whether one of the worker's counters has reached its mark.
  bool hasSpentItsShare() const;
  static constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();
};
