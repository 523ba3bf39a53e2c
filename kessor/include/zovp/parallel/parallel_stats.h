// What the master of a parallel search knows of its workers: the live sums of their counters while
// the strategy exists, the snapshot the master keeps when the search ends (the strategy and the
// workers are gone by then), the idle-time tables, and the state dumps of the strategy, the
// workers and the solver objects.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/information.h"

class KivCPI;
class ZovParallelStrategy;
class ZovWorkerThread;

// The three search types a worker may run.
inline constexpr std::int64_t ZovDepthFirstSearchType = ZovDepthFirst;
inline constexpr std::int64_t ZovRestartSearchType = ZovRestart;
inline constexpr std::int64_t ZovMultiPointSearchType = ZovMultiPoint;

class ZovParallelStatistics {
public:
  virtual ~ZovParallelStatistics() = default;
  std::int64_t memoryUsage = 0;
  std::int64_t branchCount = 0, failCount = 0, choicePointCount = 0;
  std::int64_t synchronizationCount = 0;
};

class ZovMasterStatistics final : public ZovParallelStatistics {
public:
  // The sums over the workers of the strategy, taken after they have ended.
  explicit ZovMasterStatistics(const ZovParallelStrategy* strategy);
  // By search type 24, 25, 26.
  double idleTimes[3] = {0, 0, 0};
  std::int64_t workerCounts[3] = {0, 0, 0};
};

// Live sums over the workers (each counter read atomically; values may move during the sum).
std::int64_t ZovSumWorkerBranches(const ZovParallelStrategy* strategy);
std::int64_t ZovSumWorkerFails(const ZovParallelStrategy* strategy);
std::int64_t ZovSumWorkerChoicePoints(const ZovParallelStrategy* strategy);
std::int64_t ZovSumWorkerMemory(const ZovParallelStrategy* strategy);
double ZovSumIdleTime(const ZovParallelStrategy* strategy, std::int64_t type);
std::int64_t ZovCountWorkers(const ZovParallelStrategy* strategy, std::int64_t type);
// A worker's idle time: the accumulated time plus the running part.
double ZovWorkerIdleTime(const ZovWorkerThread* worker);
void ZovStartIdleClock(ZovWorkerThread* worker);
void ZovStopIdleClock(ZovWorkerThread* worker);

// The solver's kept snapshot (Part of the solver's state between two parallel searches).
void ZovMakeMasterStatistics(KivCPI* solver, const ZovParallelStrategy* strategy);
void ZovDropMasterStatistics(KivCPI* solver);
const ZovMasterStatistics* ZovGetMasterStatistics(const KivCPI* solver);

// The counters and information values of a solver over its parallel search: ZovGetParallelInfo
// (zovp/solver/information.h).

// The idle-time tables written at the end of a parallel search when LogDisplayWorkerIdleTime is on.
void ZovWriteIdleTimeTables(const ZovParallelStrategy* strategy, const ZovMasterStatistics& statistics,
                            std::ostream& os);

// The hooks of the parallel search's start and end (statistics, tables, determinism runs).
void ZovOnParallelSearchStarting(ZovParallelStrategy* strategy);
void ZovOnParallelSearchEnded(ZovParallelStrategy* strategy);

// State dumps.
std::int32_t ZovCurrentRoundMode();
void ZovDisplayStrategyState(const ZovParallelStrategy* strategy, std::ostream& os);
void ZovDisplayWorkerState(const ZovWorkerThread* worker, std::ostream& os);
void ZovDisplaySolverState(const KivCPI* solver, std::ostream& os);
