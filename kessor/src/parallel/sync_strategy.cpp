#include "zovp/parallel/sync_strategy.h"
#include "zovp/kernel/parameter_ids.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <ostream>
#include <string_view>

#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/parallel/determinism_checker.h"
#include "zovp/parallel/parallel_stats.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/clocks.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {
constexpr KivInt syncStrategyInfoEffectiveWorkers = 16;
constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

// The engine's work besides propagation events: none of its components weighs its work yet.
double deterministicWork(const ZovManagerI*) { return 0; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Strategy

ZovSynchronizedStrategy::ZovSynchronizedStrategy(KivCPI* master)
    : ZovParallelStrategy(master),
      syncTicks(getSynchronizationTicks()),
      barrier(static_cast<std::int32_t>(workerCount + 1)),
      synchronizeInMasterLimit(
          static_cast<std::int64_t>(ZovParameterValue(master, ZovParamWorkersSynchronizeInMasterLimit))) {
  const auto byTime = static_cast<std::int64_t>(ZovParameterValue(master, ZovParamSynchronizeByDeterministicTime));
  if (byTime == 1 || byTime == 0) {
    byDeterministicTime = byTime == 1;
  } else {
    // Automatic: by deterministic time when the model schedules intervals or state functions.
    const ZovLaCPConverter* converter = master->getConverter();
    const ZovsSchedulerI* scheduler = converter ? converter->getScheduler() : nullptr;
    byDeterministicTime = scheduler && (scheduler->getNumberOfIntervals() > 0 ||
                                        scheduler->getRegistry(ZovsSchedulerI::StateFunctions).size() > 0);
  }
}

ZovSynchronizedStrategy::~ZovSynchronizedStrategy() {
  stopWorkersBeforeModelEnds();
  eventQueue->clear();
}

void ZovSynchronizedStrategy::stopWorkersBeforeModelEnds() {
  // A search left without its end (an exception of the master, the end of the model): the workers
  // are released from their rendez-vous and told to end before they are joined.
  if (workersStarted && !terminated) {
    {
      ZovMonitorLock guard(monitor);
      setStop(ZovSearchStoppedByAbort);
    }
    releaseWorkers();
  }
  joinWorkers();
}

bool ZovSynchronizedStrategy::hasWaitingEvents() const { return workersWithSolutions != 0 || !eventQueue->isEmpty(); }

ZovSynchronizedThread* ZovSynchronizedStrategy::getSyncWorker(std::int64_t index) const {
  return static_cast<ZovSynchronizedThread*>(getWorker(index));
}

void ZovSynchronizedStrategy::checkPoint(std::int64_t index, const char* location, bool active) {
  if (ZovDeterminismChecker* checker = solver->getDeterminismChecker())
    checker->checkPoint(this, index, location, active);
}

void ZovSynchronizedStrategy::masterWait(const char* what) {
  if (traceEvents)
    trace([&](std::ostream& os) {
      os << "[M]"
         << " waits " << what;
    });
  // Leaving a rendez-vous that the workers come back to, the master holds back the worker that ran
  // on its processor until it sleeps again: that worker then finds its processor free.
  if (!terminated && std::string_view(what) == "leave sync")
    barrier.waitHoldingLast();
  else
    barrier.wait();
  if (traceEvents)
    trace([&](std::ostream& os) {
      os << "[M]"
         << " resumes after " << what;
    });
}

void ZovSynchronizedStrategy::workerWait(ZovSynchronizedThread* worker, const char* what) {
  if (traceEvents)
    trace([&](std::ostream& os) {
      os << "[" << worker->workerIndex << "]"
         << " waits " << what;
    });
  ZovStartIdleClock(worker);
  barrier.wait();
  ZovStopIdleClock(worker);
  if (traceEvents)
    trace([&](std::ostream& os) {
      os << "[" << worker->workerIndex << "]"
         << " resumes after " << what;
    });
}

void ZovSynchronizedStrategy::workerMeets(ZovSynchronizedThread* worker) {
  if (traceEvents) {
    workerWait(worker, "enter sync");
    workerWait(worker, "leave sync");
    return;
  }
  // Between the two cycles only the master runs: the worker sleeps through both at once, and the
  // last arrival wakes the master alone.
  ZovStartIdleClock(worker);
  barrier.waitTwice(static_cast<std::int32_t>(worker->workerIndex - 1));
  ZovStopIdleClock(worker);
}

namespace {
// The worker counters a limit may bound, with the master's limit on each.
struct CounterLimit {
  std::int64_t (KivCPI::*count)() const;
  KivInt (KivCPI::*limit)() const;
};
constexpr CounterLimit counterLimits[3] = {{&KivCPI::getNumberOfFails, &KivCPI::getFailLimit},
                                           {&KivCPI::getNumberOfChoicePoints, &KivCPI::getChoicePointLimit},
                                           {&KivCPI::getNumberOfBranches, &KivCPI::getBranchLimit}};
}  // namespace

void ZovSynchronizedStrategy::shareCounterLimits() {
  std::size_t k = 0;
  for (const CounterLimit& counter : counterLimits) {
    const std::size_t mark = k++;
    const KivInt limit = (solver->*counter.limit)();
    if (limit == KivIntMax) continue;
    std::int64_t total = 0;
    for (std::int64_t i = 1; i <= workerCount; ++i) total += (getWorker(i)->getSolver()->*counter.count)();
    const std::int64_t left = limit - total;
    const std::int64_t share = left <= workerCount ? 1 : (left + workerCount - 1) / workerCount;
    for (std::int64_t i = 1; i <= workerCount; ++i) {
      ZovSynchronizedThread* w = getSyncWorker(i);
      w->counterMarks[mark] = (w->getSolver()->*counter.count)() + share;
    }
  }
}

bool ZovSynchronizedThread::hasSpentItsShare() const {
  for (std::size_t k = 0; k < 3; ++k)
    if (counterMarks[k] != Never && (solver->*counterLimits[k].count)() >= counterMarks[k]) return true;
  return false;
}

void ZovSynchronizedStrategy::syncPoint(const char* location) {
  masterWait("enter sync");
  ++synchronizationCount;
  checkPoint(0, location);
  if (!stopRequested) checkTermination();
  if (hasCounterLimit) shareCounterLimits();
  if (!byDeterministicTime) return;
  if (firstRendezVous) {
    firstRendezVous = false;
    branchStep = syncTicks;
    return;
  }
  double sum = 0;
  for (std::int64_t i = 1; i <= workerCount; ++i) {
    const ZovSynchronizedThread* w = getSyncWorker(i);
    const std::int64_t work = w->getWorkMeasure();
    sum +=
        w->branchesAtSync == 0 || work == 0 ? 1.0 : static_cast<double>(work) / static_cast<double>(w->branchesAtSync);
  }
  workStep =
      static_cast<std::int64_t>(std::trunc(sum / static_cast<double>(workerCount) * static_cast<double>(syncTicks)));
  branchStep = Never - 1;
}

void ZovSynchronizedStrategy::checkTermination() {
  const auto say = [&](auto write) {
    if (traceEvents)
      trace([&](std::ostream& os) {
        os << "[M]";
        write(os);
      });
  };
  if (finalSolutionCount > 0) {
    setStop(ZovSearchHasFailedNormally);
    say([](std::ostream& os) { os << " master terminates because of restored optimal solution"; });
  } else if (abnormalWorker > 0) {
    setStop(getWorker(abnormalWorker)->getSolver()->getStopKind());
    terminate = true;
    say([&](std::ostream& os) {
      os << " master terminates because worker #" << abnormalWorker << " terminated abnormally.";
    });
  } else if (eventQueue->getSolutionCount() == 0 && restored == improvement) {
    if (partialSearch ? completeWorkers == workerCount : completeWorkers > 0 && provedByACompleteWorker()) {
      setStop(ZovSearchHasFailedNormally);
      terminate = true;
      say([](std::ostream& os) { os << " master terminates normally."; });
    } else if (!partialSearch && completeWorkers > 0 && handOverHeldSolution()) {
      // A complete worker searches again below the held solution: the search goes on.
    } else if (finishedWorkers == workerCount && workersWithSolutions == 0) {
      ZovManagerI* m = solver->getManager();
      setStop(m->isAborting() ? m->getAbortKind() : ZovSearchHasFailedNormally);
      say([](std::ostream& os) {
        os << " master terminates because all workers are terminated and their improvement queues are empty.";
      });
    }
  }
  if (!stopRequested && (isGlobalLimitReached() || isObjectiveLimitReached())) {
    setStop(ZovSearchStoppedByLimit);
    // The counters of the workers decided it at this rendez-vous: what the workers queued before it
    // is the same in every run, and the master delivers the best of it before the search ends.
    stoppedByCounters = isCounterLimitReached() && !isSolutionLimitReached();
    say([](std::ostream& os) { os << " master terminates because of limit"; });
  }
}

// A complete worker proved that nothing improves on its own bound by the tolerances; on several
// criteria that says nothing of a held solution lexicographically smaller than the bound (a
// multi-point worker's proof of its own worse best, or the proof of a worker that ended before it
// took the held solution): the others search on.
bool ZovSynchronizedStrategy::provedByACompleteWorker() const {
  if (!hasObjective()) return true;
  for (std::int64_t i = 1; i <= workerCount; ++i) {
    const ZovSynchronizedThread* w = getSyncWorker(i);
    if (w->exploredAll && w->finishReported && w->ownQueue.getSolutionCount() == 0 && workerProves(w, lastRestored))
      return true;
  }
  return false;
}

// A multi-point worker of a complete search ends only by a proof of its own best or by a limit:
// without a complete worker whose proof covers the held solution, the search would wait for it
// without end. A complete worker bounded by the incumbents it takes, whose bound the held solution
// improves on (on several criteria, smaller by the values yet no improvement on it by the
// tolerances: the same point reached first with a wider enclosure of a float criterion, or a
// solution the master took after the worker ended), searches again bounded by that solution from
// its start: it proves it or finds an improvement on it. Each new bound is smaller than the last,
// so this ends. The first such worker in index order is chosen, the same in every run.
bool ZovSynchronizedStrategy::handOverHeldSolution() {
  if (!hasObjective() || !lastRestored) return false;
  for (std::int64_t i = 1; i <= workerCount; ++i) {
    ZovSynchronizedThread* w = getSyncWorker(i);
    if (!w->awaitsRecord || w->searchAgain || !w->exploredAll || w->ownQueue.getSolutionCount() != 0) continue;
    const ZovSharedSolution* bound = provedBound(w);
    if (!bound || !lastRestored->improves(bound)) continue;
    if (traceEvents)
      trace([&](std::ostream& os) {
        os << "[" << w->workerIndex << "] searches again below ";
        lastRestored->print(os);
      });
    {
      ZovMonitorLock guard(monitor);
      w->finishReported = false;
      --completeWorkers;
      --finishedWorkers;
    }
    w->searchAgain = true;
    // The record replaces what a tick buffered, and no tick replaces it before the search takes it.
    w->incumbentNotified = false;
    ZovAssignSolution(w->bufferedIncumbent, lastRestored);
    return true;
  }
  return false;
}

void ZovSynchronizedStrategy::drainWorkerQueues() {
  while (nonEmptyQueues > 0 && eventQueue->getPending() < eventQueue->getCapacity()) {
    ZovSynchronizedThread* w = getSyncWorker(cursor + 1);
    if (!w->ownQueue.isEmpty()) {
      ZovEventRef event(w->takeOldestEvent());
      event.get()->release();
      if (event.get()->kind == ZovParallelEventI::Solution) {
        if (isNewImprovement(static_cast<ZovSolutionEventI*>(event.get())->solution))
          eventQueue->pushSolution(event.get());
      } else {
        eventQueue->push(event.get());
        if (event.get()->kind != ZovParallelEventI::SearchLog) eventQueue->addPending();
      }
    }
    cursor = (cursor + 1) % workerCount;
  }
}

ZovKSRGoalI* ZovSynchronizedStrategy::waitForMasterGoal(ZovKSRGoalI* loopGoal) {
  if (traceEvents)
    trace([](std::ostream& os) {
      os << "[M]"
         << " enters waits for solution";
    });
  ZovKSRGoalI* goal = nullptr;
  // After a stop by the counter limits, the workers end and the master goes on meeting them until
  // it has taken every solution they queued before the stop: none of them is lost.
  const auto delivering = [this] { return stoppedByCounters && stopCode == ZovSearchStoppedByLimit; };
  while ((!stopRequested || stopCode != ZovSearchStoppedByAbort) &&
         (!terminate || (delivering() && hasWaitingEvents())) && !goal) {
    syncPoint("../../../src/parsync:640");
    const bool deliver = delivering();
    if (!terminate || deliver) {
      if (!stopRequested || (stopCode != ZovSearchHasFailedNormally && (solver->getSolutionCount() == 0 || deliver) &&
                             hasWaitingEvents())) {
        if (deliver) terminate = true;
        drainWorkerQueues();
        dispatchEventsBeforeSolution(nullptr);
        if ((!terminate || deliver) && eventQueue->oldestIsSolution()) {
          ZovSharedSolution* record = eventQueue->takeOldestSolution();
          if (!skipEquivalentSolutions || record->improves(improvement)) {
            ZovAssignSolution(improvement, record);
            goal = pullImprovement(loopGoal);
          } else if (traceEvents) {
            trace([&](std::ostream& os) {
              os << "[M]"
                 << " ignored non improvement ";
              record->print(os);
            });
          }
          record->release();
        }
      } else {
        if (traceEvents)
          trace([](std::ostream& os) {
            os << "[M]"
               << " terminates slaves because master terminates";
          });
        terminate = true;
      }
    }
    masterWait("leave sync");
    solver->notifySearchCallbackPeriodic();
  }
  if (traceEvents)
    trace([](std::ostream& os) {
      os << "[M]"
         << " leaves waits for solution";
    });
  return goal;
}

void ZovSynchronizedStrategy::onWorkerSolution(ZovWorkerThread* worker) {
  auto* w = static_cast<ZovSynchronizedThread*>(worker);
  const auto ignored = [&] {
    if (traceEvents)
      trace([](std::ostream& os) {
        os << "[M]"
           << " ignored non improving solver state";
      });
  };
  if (terminate) return ignored();
  ZovSharedSolution* L = w->ownQueue.getLatest();
  ZovSharedSolution* G = eventQueue->getLatest();
  KivCPI* s = w->getSolver();
  // The worker's last solution bounds what its explored space proves, whether the master takes it
  // or not.
  ZovSharedSolution* record = acquireSolution(s);
  ZovAssignSolution(w->lastRecord, record);
  const bool better = skipEquivalentSolutions ? isBetterThan(s, L) && isBetterThan(s, G) : isBetterThan(s, L ? L : G);
  if (!better) return ignored();
  if (faults) faults->onRecord(*w, *record);
  ZovSharedSolution* held = nullptr;
  ZovAssignSolution(held, record);
  const bool improves =
      skipEquivalentSolutions ? record->improves(L) && isNewImprovement(record) : record->improves(L ? L : G);
  if (improves) {
    if (traceEvents)
      trace([&](std::ostream& os) {
        os << "[" << w->workerIndex << "]"
           << " pushes ";
        record->print(os);
      });
    w->queueSolution(record);
  } else if (traceEvents) {
    trace([&](std::ostream& os) {
      os << "[M]"
         << " ignored non improving ";
      record->print(os);
    });
  }
  ZovAssignSolution(held, nullptr);
}

void ZovSynchronizedStrategy::releaseWorkers() {
  syncPoint("../../../src/parsync:849");
  ZovManagerI* m = solver->getManager();
  setStop(m->isAborting() ? m->getAbortKind() : ZovSearchHasFailedNormally);
  terminate = true;
  while (hasRunningWorkers()) {
    masterWait("leave sync");
    syncPoint("../../../src/parsync:862");
  }
  terminated = true;
  masterWait("leave sync");
}

void ZovSynchronizedStrategy::endSearch() {
  if (workersStarted && !terminated) {
    releaseWorkers();
    if (traceSolutions)
      trace([&](std::ostream& os) { os << " ! Number of synchronization points: " << synchronizationCount; });
  }
  ZovParallelStrategy::endSearch();
}

void ZovSynchronizedStrategy::startWorkers() {
  ZovParallelStrategy::startWorkers();
  do {
    syncPoint("../../../src/parsync:922");
    slavesStarted = startedWorkers == workerCount;
    masterWait("leave sync");
  } while (!slavesStarted);
}

void ZovSynchronizedStrategy::onRestoreDone() {
  syncPoint("../../../src/parsync:218");
  {
    ZovMonitorLock guard(monitor);
    countFinalSolution();
  }
  masterWait("leave sync");
}

void ZovSynchronizedStrategy::stopFromWorker(std::int64_t index, std::int32_t code, const char* location) {
  {
    ZovMonitorLock guard(monitor);
    setStop(code);
  }
  if (index <= 0) return;
  ZovSynchronizedThread* w = getSyncWorker(index);
  while (!terminate && cursor != index - 1) {
    checkPoint(index, location, false);
    workerMeets(w);
  }
}

ZovWorkerThread* ZovSynchronizedStrategy::makeWorker(std::int64_t index) {
  return new ZovSynchronizedThread(this, index);
}

void ZovSynchronizedStrategy::onWorkerStarted(ZovWorkerThread* worker) {
  ZovParallelStrategy::onWorkerStarted(worker);
  auto* w = static_cast<ZovSynchronizedThread*>(worker);
  w->start();
  while (!slavesStarted) {
    checkPoint(w->workerIndex, "../../../src/parsync:932");
    workerMeets(w);
  }
}

void ZovSynchronizedStrategy::countWorkerEnd(ZovSynchronizedThread* w) {
  ZovMonitorLock guard(monitor);
  const std::int32_t code = w->getSolver()->getStopKind();
  if (!w->exploredAll &&
      (code == ZovSearchStoppedByLimit || code == ZovSearchStoppedByAbort || code == ZovSearchStoppedByException) &&
      abnormalWorker == 0)
    abnormalWorker = w->workerIndex;
  // A worker's last solution may have been taken while it was ending (a full queue keeps it at
  // the rendez-vous): it is counted complete here, or when that solution is taken, never twice.
  w->finishReported = true;
  if (w->exploredAll && w->ownQueue.getSolutionCount() == 0) ++completeWorkers;
  ++finishedWorkers;
}

bool ZovSynchronizedStrategy::searchesAgain(ZovWorkerThread* worker) {
  auto* w = static_cast<ZovSynchronizedThread*>(worker);
  // Only a worker of a complete search on an objective, bounded by the incumbents, is handed one.
  if (partialSearch || !hasObjective() || w->searchType == ZovMultiPoint) return false;
  countWorkerEnd(w);
  w->awaitsRecord = true;
  while (!terminate && !w->searchAgain) {
    checkPoint(w->workerIndex, "../../../src/parsync:908");
    workerMeets(w);
  }
  w->awaitsRecord = false;
  const bool again = w->searchAgain;
  w->searchAgain = false;
  // Handed a record at the rendez-vous that ends the search, the worker ends: it is counted again.
  if (!again || terminate) return false;
  w->exploredAll = false;
  return true;
}

void ZovSynchronizedStrategy::onWorkerFinished(ZovWorkerThread* worker) {
  auto* w = static_cast<ZovSynchronizedThread*>(worker);
  if (!w->finishReported) countWorkerEnd(w);
  while (!terminated) {
    checkPoint(w->workerIndex, "../../../src/parsync:908");
    workerMeets(w);
  }
}

bool ZovSynchronizedStrategy::isLimitReached(std::int64_t workerIndex) {
  if (workerIndex > 0) return terminate && getWorker(workerIndex)->inOwnSearch();
  if (synchronizeInMasterLimit) {
    syncPoint("../../../src/parsync:1018");
    masterWait("leave sync");
  }
  return false;
}

void ZovSynchronizedStrategy::display(std::ostream& os) const {
  os << "ZovSynchronizedStrategy:"
     << " rendezVous: " << synchronizationCount << " slavesStarted: " << slavesStarted.load()
     << " slavesTerminated: " << terminated.load() << " slavesShouldTerminate: " << terminate.load() << '\n';
  ZovDisplayStrategyState(this, os);
}

// ---------------------------------------------------------------------------------------------
// Worker

ZovSynchronizedThread::ZovSynchronizedThread(ZovSynchronizedStrategy* strategy, std::int64_t index)
    : ZovWorkerThread(strategy, index),
      sync(strategy),
      skipIntermediate(strategy->skipIntermediateImprovements),
      ownQueue(strategy->getSharedState(), strategy->queueCapacityPerWorker, strategy->skipIntermediateImprovements),
      byDeterministicTime(strategy->byDeterministicTime),
      finiteTimeLimit(strategy->solver->getTimeLimit() != std::numeric_limits<double>::infinity()),
      // The master's number of workers does not change during the search: read here, on the
      // master's thread, not at each tick from the worker's.
      limitPollPeriod(static_cast<std::int64_t>(strategy->solver->getInfoValue(syncStrategyInfoEffectiveWorkers))) {}

ZovSynchronizedThread::~ZovSynchronizedThread() { ownQueue.clear(); }

void ZovSynchronizedThread::start() {
  started = 1;
  const double scale = ZovParameterValue(strategy->solver, ZovParamWorkersMultiPointTicksScale);
  multiPointScale = scale > 0 ? scale : 1.0;
  syncPeriod = sync->syncTicks;
  if (searchType == ZovMultiPointSearchType)
    syncPeriod = static_cast<std::int64_t>(static_cast<double>(syncPeriod) * multiPointScale);
  branchesAtSync = workAtSync = 0;
}

std::int64_t ZovSynchronizedThread::getProcessed() const {
  const ZovManagerI* m = solver->getManager();
  return m->getQueue() ? m->getQueue()->getPropagateCount() : 0;
}

std::int64_t ZovSynchronizedThread::getWorkMeasure() const {
  return getProcessed() - static_cast<std::int64_t>(std::trunc(deterministicWork(solver->getManager()) / -1213.0));
}

void ZovSynchronizedThread::tick() {
  // The worker the master held back at the last rendez-vous is woken from a running worker, once
  // the master sleeps.
  sync->barrier.releaseHeld();
  if (check()) {
    allowTermination();
    return;
  }
  maybeSynchronize();
}

void ZovSynchronizedThread::maybeSynchronize() {
  // The time limit only requests the stop: the worker still meets where its counters say, so that
  // every rendez-vous before the master ends the search is one of the run without the limit, and
  // the solutions reported are the first ones of that run.
  // Once the master has reported a solution, a stop makes it end the search at the next rendez-vous
  // without taking another one: then the worker meets at once.
  bool timeUp = false;
  if (finiteTimeLimit && ++limitTicks >= limitPollPeriod) {
    limitTicks = 0;
    if (timeLimitReached()) {
      if (!strategy->stopRequested) {
        ZovMonitorLock guard(strategy->monitor);
        strategy->setStop(ZovSearchStoppedByLimit);
      }
      timeUp = strategy->solver->getSolutionCount() > 0;
    }
  }
  const std::int64_t b = solver->getNumberOfBranches();
  const std::int64_t db = b - branchesAtSync;
  const bool spent = hasSpentItsShare();
  bool byCounters;
  if (byDeterministicTime) {
    const std::int64_t w = getWorkMeasure();
    byCounters = spent || w - workAtSync >= sync->workStep || db >= sync->branchStep;
    if (!byCounters && !timeUp) return;
    branchesAtSync = b;
    workAtSync = w;
  } else {
    const std::int64_t p = getProcessed();
    const std::int64_t dp = p - workAtSync;
    byCounters = spent || db > syncPeriod ||
                 (p > 0 && static_cast<double>(dp) * static_cast<double>(b) / static_cast<double>(p) >
                               static_cast<double>(syncPeriod));
    if (!byCounters && !timeUp) return;
    branchesAtSync = b;
    workAtSync = p;
  }
  sync->checkPoint(workerIndex, "../../../src/parsync:822");
  sync->workerMeets(this);
  if (!byCounters || !communicateSolutions || !incumbentNotified) return;
  incumbentNotified = false;
  ZovAssignSolution(bufferedIncumbent, strategy->exported);
  if (strategy->traceEvents && bufferedIncumbent)
    strategy->trace([&](std::ostream& os) {
      os << "[" << workerIndex << "]"
         << " buffers incumbent ";
      bufferedIncumbent->print(os);
    });
  // As in the opportunistic mode: a depth-first search takes the incumbent as its bound at once;
  // the restart search asks for it between its dives, so that it becomes the incumbent of the
  // restart search itself and not only the bound of the dive running now.
  if (bufferedIncumbent && searchType == ZovDepthFirst) receiveIncumbent(nullptr);
}

// The test of the time limit takes the clock lock, which every worker polling it every few
// branches kept queueing for. The solve time grows no faster than the readings of its clock
// function (it stands still while the clock is stopped): a reading below the one at which the
// limit would fall, had the time run at that pace since the last test, says it is not reached.
bool ZovSynchronizedThread::timeLimitReached() {
  if (timeLimitClock && timeLimitClock() < timeLimitEarliest) return false;
  std::lock_guard<std::mutex> guard(strategy->clockLock);
  const KivCPI* root = strategy->solver;
  while (root->getMaster()) root = root->getMaster();
  const ZovSolverClock clock(root->getSolveClock());
  const double before = clock.now ? clock.now() : 0;
  const double elapsed = strategy->solver->getRootSolveTime();
  const double limit = strategy->solver->getTimeLimit();
  if (elapsed >= limit) return true;
  timeLimitClock = clock.now;
  timeLimitEarliest = before + (limit - elapsed);
  return false;
}

void ZovSynchronizedThread::waitForQueueSpace() {
  while (ownQueue.getPending() >= ownQueue.getCapacity() && !sync->shouldTerminate()) {
    sync->checkPoint(workerIndex, "../../../src/parsync:370");
    sync->workerMeets(this);
  }
}

void ZovSynchronizedThread::queueSolution(ZovSharedSolution* record) {
  waitForQueueSpace();
  if (sync->shouldTerminate()) return;
  ZovEventRef event(strategy->getSharedState()->make<ZovSolutionEventI>(strategy, this, record));
  const bool wasEmpty = ownQueue.isEmpty();
  const bool hadSolutions = ownQueue.getSolutionCount() > 0;
  ownQueue.pushSolution(event.get());
  ZovMonitorLock guard(strategy->monitor);
  if (!hadSolutions && ownQueue.getSolutionCount() > 0) ++sync->workersWithSolutions;
  if (wasEmpty && !ownQueue.isEmpty()) ++sync->nonEmptyQueues;
}

void ZovSynchronizedThread::postEvent(ZovParallelEventI* event) {
  waitForQueueSpace();
  if (sync->shouldTerminate()) return;
  ownQueue.push(event);
  if (event->kind != ZovParallelEventI::SearchLog) ownQueue.addPending();
  ZovMonitorLock guard(strategy->monitor);
  if (ownQueue.getNodeCount() == 1) ++sync->nonEmptyQueues;
}

ZovParallelEventI* ZovSynchronizedThread::takeOldestEvent() {
  ZovParallelEventI* event = ownQueue.getOldest();
  event->addRef();
  const bool solution = event->kind == ZovParallelEventI::Solution;
  ownQueue.account(ownQueue.getOldestNode());
  ownQueue.popOldest();
  ZovMonitorLock guard(strategy->monitor);
  if (solution && ownQueue.getSolutionCount() == 0) {
    --sync->workersWithSolutions;
    if (exploredAll && finishReported) ++sync->completeWorkers;
  }
  if (ownQueue.isEmpty()) --sync->nonEmptyQueues;
  return event;
}
