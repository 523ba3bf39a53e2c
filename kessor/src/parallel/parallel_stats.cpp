/*
 * Collects search counters, memory use and idle time from the workers of a parallel strategy and
 * reports them. Ending a search stores a snapshot on the solver, and starting the next one drops
 * it. Queries prefer that snapshot, then sum over a live strategy, then fall back to the solver's
 * own counters or zero. The idle-time tables combine the snapshot with fresh readings from the
 * workers, so the snapshot has to exist before they are written. The state dumps are separate:
 * they descend from strategy to worker to solver and print what each level holds.
 */
#include "zovp/parallel/parallel_stats.h"
#include "zovp/kernel/parameter_ids.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <mutex>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/parallel/determinism_checker.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/solver/information.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {
// This order is also the index order of SearchTypeNames, of idleTimes and workerCounts in the
// snapshot, and of the per-type queries in ZovGetParallelInfo. Change them together.
constexpr std::int64_t SearchTypes[3] = {ZovDepthFirstSearchType, ZovRestartSearchType, ZovMultiPointSearchType};
const char* const SearchTypeNames[3] = {"DepthFirst", "Restart", "MultiPoint"};

double now() { return ZovElapsedSeconds(); }

// The type the worker was given, which is its solver's SearchType (the solver's own value before the
// worker is set up).
std::int64_t workerSearchType(const ZovWorkerThread* w) {
  // With a negative searchType and no solver, the negative value itself is returned.
  return w->searchType >= 0 || !w->getSolver() ? w->searchType : w->getSolver()->getSearchType();
}

// Calls f(worker) for every worker of the strategy that exists.
template <class F>
void forWorkers(const ZovParallelStrategy* strategy, F f) {
  for (ZovWorkerThread* w : strategy->workers)
    if (w) f(w);
}

template <class Read>
std::int64_t sumOverManagers(const ZovParallelStrategy* strategy, Read read) {
  std::int64_t sum = 0;
  forWorkers(strategy, [&](ZovWorkerThread* w) {
    // Workers that have no solver or manager add nothing to the sum.
    if (w->getSolver() && w->getSolver()->getManager()) sum += read(w->getSolver()->getManager());
  });
  return sum;
}

double workerElapsed(const ZovWorkerThread* w) {
  const KivCPI* s = w->getSolver();
  // A clock whose time source is unset counts as 0 elapsed, which the tables then show as 0
  // percent idle.
  if (!s || !s->getSolveClock().now) return 0;
  return s->getSolveClock().read();
}

int typeSlot(std::int64_t type) {
  for (int i = 0; i < 3; ++i)
    if (SearchTypes[i] == type) return i;
  // Callers must test for -1 before using the result as an index.
  return -1;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Live sums and the snapshot

std::int64_t ZovSumWorkerBranches(const ZovParallelStrategy* strategy) {
  return sumOverManagers(strategy, [](const ZovManagerI* m) { return m->getNumberOfBranches(); });
}
std::int64_t ZovSumWorkerFails(const ZovParallelStrategy* strategy) {
  return sumOverManagers(strategy, [](const ZovManagerI* m) { return m->getNumberOfFails(); });
}
std::int64_t ZovSumWorkerChoicePoints(const ZovParallelStrategy* strategy) {
  return sumOverManagers(strategy, [](const ZovManagerI* m) { return m->getNumberOfChoicePoints(); });
}
std::int64_t ZovSumWorkerMemory(const ZovParallelStrategy* strategy) {
  std::int64_t sum = 0;
  forWorkers(strategy, [&](ZovWorkerThread* w) {
    if (w->getSolver()) sum += static_cast<std::int64_t>(w->getSolver()->getMemoryUsage());
  });
  return sum;
}

double ZovWorkerIdleTime(const ZovWorkerThread* worker) {
  // idleSeconds holds the finished idle periods, and a non-negative idleStart marks one still
  // running. With idleSeconds 2.5, idleStart 10 and a current time of 14, the result is 6.5.
  return worker->idleSeconds + (worker->idleStart >= 0 ? now() - worker->idleStart : 0);
}
void ZovStartIdleClock(ZovWorkerThread* worker) {
  // A repeated start keeps the earlier start time, so the period already running is not cut short.
  if (worker->idleStart < 0) worker->idleStart = now();
}
void ZovStopIdleClock(ZovWorkerThread* worker) {
  // Stopping a clock that isn't running adds nothing, so an unmatched stop is harmless.
  if (worker->idleStart >= 0) worker->idleSeconds += now() - worker->idleStart;
  worker->idleStart = -1;
}

double ZovSumIdleTime(const ZovParallelStrategy* strategy, std::int64_t type) {
  double sum = 0;
  forWorkers(strategy, [&](ZovWorkerThread* w) {
    if (workerSearchType(w) == type) sum += ZovWorkerIdleTime(w);
  });
  return sum;
}
std::int64_t ZovCountWorkers(const ZovParallelStrategy* strategy, std::int64_t type) {
  std::int64_t n = 0;
  forWorkers(strategy, [&](ZovWorkerThread* w) { n += workerSearchType(w) == type ? 1 : 0; });
  return n;
}

// Copies plain figures, so they stay readable after the workers are gone. Each figure comes from
// its own walk over the workers; together they describe a single moment only if the workers have
// stopped changing them.
ZovMasterStatistics::ZovMasterStatistics(const ZovParallelStrategy* strategy) {
  memoryUsage = ZovSumWorkerMemory(strategy);
  branchCount = ZovSumWorkerBranches(strategy);
  failCount = ZovSumWorkerFails(strategy);
  choicePointCount = ZovSumWorkerChoicePoints(strategy);
  synchronizationCount = strategy->synchronizationCount;
  for (int i = 0; i < 3; ++i) {
    idleTimes[i] = ZovSumIdleTime(strategy, SearchTypes[i]);
    workerCounts[i] = ZovCountWorkers(strategy, SearchTypes[i]);
  }
}

void ZovMakeMasterStatistics(KivCPI* solver, const ZovParallelStrategy* strategy) {
  // Built before the old snapshot is dropped, so if the construction throws, the solver keeps the
  // one it had.
  auto* statistics = new ZovMasterStatistics(strategy);
  ZovDropMasterStatistics(solver);
  solver->masterStatistics_ = statistics;
}

void ZovDropMasterStatistics(KivCPI* solver) {
  delete solver->masterStatistics_;
  // The null pointer makes a second drop harmless and sends later queries back to the live
  // figures.
  solver->masterStatistics_ = nullptr;
}

// The solver keeps ownership. The result is null when there is no snapshot and dangles after the
// next drop or replacement.
const ZovMasterStatistics* ZovGetMasterStatistics(const KivCPI* solver) { return solver->masterStatistics_; }

double ZovGetParallelInfo(const KivCPI* solver, ZovParallelInfo which) {
  using I = ZovParallelInfo;
  const ZovMasterStatistics* kept = solver->masterStatistics_;
  // A snapshot hides the strategy completely: live is set only when nothing was kept, so each case
  // below tests kept first.
  const ZovParallelStrategy* live = kept ? nullptr : solver->getParallelStrategy();
  // Turns an enumerator into an array index by its distance from the first of its group. The three
  // enumerators of a group must therefore be consecutive and in SearchTypes order, which gives
  // RestartWorkers index 1.
  const auto slot = [](I base, I w) { return static_cast<int>(w) - static_cast<int>(base); };
  switch (which) {
    case I::Branches:
      return static_cast<double>(kept   ? kept->branchCount
                                 : live ? ZovSumWorkerBranches(live)
                                        : solver->getNumberOfBranches());
    case I::Fails:
      return static_cast<double>(kept ? kept->failCount : live ? ZovSumWorkerFails(live) : solver->getNumberOfFails());
    case I::ChoicePoints:
      return static_cast<double>(kept   ? kept->choicePointCount
                                 : live ? ZovSumWorkerChoicePoints(live)
                                        : solver->getNumberOfChoicePoints());
    case I::Memory:
      // Unlike the three counters above, memory has no fallback to the solver's own figure and
      // reads 0 without a snapshot or strategy.
      return static_cast<double>(kept ? kept->memoryUsage : live ? ZovSumWorkerMemory(live) : 0);
    case I::DepthFirstWorkers:
    case I::RestartWorkers:
    case I::MultiPointWorkers: {
      const int i = slot(I::DepthFirstWorkers, which);
      return static_cast<double>(kept ? kept->workerCounts[i] : live ? ZovCountWorkers(live, SearchTypes[i]) : 0);
    }
    case I::DepthFirstIdleTime:
    case I::RestartIdleTime:
    case I::MultiPointIdleTime: {
      const int i = slot(I::DepthFirstIdleTime, which);
      return kept ? kept->idleTimes[i] : live ? ZovSumIdleTime(live, SearchTypes[i]) : 0;
    }
    case I::Synchronizations:
      return static_cast<double>(kept ? kept->synchronizationCount : live ? live->synchronizationCount : 0);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Idle-time tables

void ZovWriteIdleTimeTables(const ZovParallelStrategy* strategy, const ZovMasterStatistics& statistics,
                            std::ostream& os) {
  // Elapsed time is added up per worker, so a type's percentage is relative to the total time of
  // its workers. Two workers with 10 seconds each and 3 idle seconds between them give 3 * 100 /
  // 20 = 15.
  double elapsedByType[3] = {0, 0, 0};
  forWorkers(strategy, [&](ZovWorkerThread* w) {
    const int i = typeSlot(workerSearchType(w));
    // A worker of some other type is left out of these totals but still gets its own row below,
    // with an empty type name.
    if (i >= 0) elapsedByType[i] += workerElapsed(w);
  });
  ZovGlobalMutexLock();
  // The precision set below stays on the caller's stream until it is put back at the end.
  const std::streamsize precision = os.precision();
  const std::streamsize width = os.width();
  os << std::setw(2) << " !"
     << " " << std::setw(10) << "Worker"
     << " " << std::setw(10) << "Search Type"
     << " " << std::setw(10) << "Idle Time"
     << " " << std::setw(10) << "Idle %" << '\n';
  os.precision(4);
  // Counts existing workers only, so after an empty entry these numbers differ from those in
  // ZovDisplayStrategyState, which counts the empty entries too.
  std::int64_t number = 0;
  forWorkers(strategy, [&](ZovWorkerThread* w) {
    ++number;
    const int i = typeSlot(workerSearchType(w));
    const double idle = ZovWorkerIdleTime(w);
    double elapsed;
    {
      // Locking changes the mutex, hence the const_cast. The lock covers just the clock reading
      // and is taken while the global mutex is held, so code holding clockLock must not wait for
      // the global mutex.
      std::lock_guard<std::mutex> guard(const_cast<ZovParallelStrategy*>(strategy)->clockLock);
      elapsed = workerElapsed(w);
    }
    os << std::setw(2) << " !"
       << " " << std::setw(10) << number << " " << std::setw(10) << (i >= 0 ? SearchTypeNames[i] : "") << " "
       << std::setw(10) << idle << " " << std::setw(10) << (elapsed == 0 ? 0.0 : idle * 100 / elapsed) << '\n';
  });
  os << " !" << '\n';
  os << std::setw(2) << " !"
     << " " << std::setw(10) << "Search Type"
     << " " << std::setw(10) << "Idle Time"
     << " " << std::setw(10) << "Idle%" << '\n';
  for (int i = 0; i < 3; ++i) {
    // Taken from the snapshot, whereas the worker rows read the idle clocks again; a clock still
    // running makes the rows add up to slightly more.
    const double idle = statistics.idleTimes[i];
    os << std::setw(2) << " !"
       << " " << std::setw(10) << SearchTypeNames[i] << " " << std::setw(10) << idle << " " << std::setw(10)
       << (elapsedByType[i] == 0 ? 0.0 : idle * 100 / elapsedByType[i]) << '\n';
  }
  os.precision(precision);
  os.width(width);
  os.flush();
  ZovGlobalMutexUnlock();
}

// ---------------------------------------------------------------------------------------------
// Start and end of a parallel search

void ZovOnParallelSearchStarting(ZovParallelStrategy* strategy) {
  // A snapshot left from the previous search would otherwise keep answering queries in place of
  // the live sums.
  ZovDropMasterStatistics(strategy->solver);
  if (ZovDeterminismChecker* checker = strategy->solver->getDeterminismChecker()) checker->startRun();
}

void ZovOnParallelSearchEnded(ZovParallelStrategy* strategy) {
  KivCPI* solver = strategy->solver;
  // Must come first, because the tables dereference the snapshot made here.
  ZovMakeMasterStatistics(solver, strategy);
  if (ZovParameterValue(solver, ZovParamLogDisplayWorkerIdleTime) != 0)
    ZovWriteIdleTimeTables(strategy, *solver->masterStatistics_, strategy->getOutput());
  if (ZovDeterminismChecker* checker = solver->getDeterminismChecker()) checker->newRun();
}

// ---------------------------------------------------------------------------------------------
// State dumps

std::int32_t ZovCurrentRoundMode() {
  // The numbering is that of FLT_ROUNDS: 0 toward zero, 1 to nearest, 2 upward, 3 downward. An
  // unrecognised mode is also reported as 1.
  switch (std::fegetround()) {
    case FE_DOWNWARD:
      return 3;
    case FE_UPWARD:
      return 2;
    case FE_TOWARDZERO:
      return 0;
    default:
      return 1;
  }
}

namespace {
void displayRecord(std::ostream& os, const char* label, const ZovSharedSolution* record) {
  if (!record) return;
  os << label;
  record->print(os);
  os << " = ";
  for (std::size_t i = 0; i < record->storedSolution.size(); ++i) os << (i ? " " : "") << record->storedSolution[i];
  os << '\n';
}

const char* statusName(KivInt status) {
  static const char* const names[] = {"Unknown",    "Feasible",  "Optimal",
                                      "Infeasible", "Unbounded", "Infeasible or Unbounded"};
  // The status is used directly as an index, so the names must stay in the order of the status
  // values.
  return status >= 0 && status <= 5 ? names[status] : "Error";
}
}  // namespace

void ZovDisplayStrategyState(const ZovParallelStrategy* strategy, std::ostream& os) {
  os << " RoundMode " << ZovCurrentRoundMode() << '\n';
  displayRecord(os, " Improvement ", strategy->improvement);
  displayRecord(os, " Exported ", strategy->exported);
  std::int64_t i = 0;
  for (const ZovWorkerThread* w : strategy->workers) {
    // Incremented before the null test, so the printed number is the worker's position in the list
    // even when earlier entries are empty.
    ++i;
    if (!w) continue;
    os << "Worker #" << i << " ";
    ZovDisplayWorkerState(w, os);
    os << '\n';
  }
}

void ZovDisplayWorkerState(const ZovWorkerThread* worker, std::ostream& os) {
  const KivCPI* s = worker->getSolver();
  // A worker without a solver or manager still prints its header, with zero counts.
  const ZovManagerI* m = s ? s->getManager() : nullptr;
  os << "ZovThread: " << worker->checkPointName << " RoundMode: " << worker->roundMode
     << " Processed: " << (m && m->getQueue() ? m->getQueue()->getPropagateCount() : 0)
     << " Propagations: " << (m ? m->getNumberOfPropagations() : 0);
  if (s) ZovDisplaySolverState(s, os);
}

void ZovDisplaySolverState(const KivCPI* solver, std::ostream& os) {
  os << "KivCPI:"
     << " status: " << statusName(solver->getStatus()) << " solutions: " << solver->getSolutionCount() << '\n';
  os << " StateLine: ";
  if (const ZovInfoManager* infos = solver->getInformation()) {
    for (KivInt id = infos->firstId(); id >= 0; id = infos->nextId(id)) {
      const ZovInfoManager::Record* r = infos->getInfo(id);
      // Memory and clock readings depend on the allocators and the machine, not on the search.
      if (!r || std::strstr(r->name, "Memory") || std::strstr(r->name, "Time")) continue;
      double v = 0;
      try {
        // An entry whose value can't be read is left out, and the rest of the line is still
        // printed.
        v = infos->getValue(id);
      } catch (...) {
        continue;
      }
      // The cast drops the fraction, so 2.9 is shown as 2.
      os << " " << r->name << "=\"" << static_cast<long long>(v) << "\"";
    }
  }
  const ZovKSRObjective* objective = solver->getObjective();
  os << " ProblemType=\""
     << (!objective                  ? "Satisfiability"
         : objective->getSense() < 0 ? "Maximization"
                                     : "Minimization")
     << "\"" << '\n';
  if (solver->getManager()) solver->getManager()->display(os);
}
