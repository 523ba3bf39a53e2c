// The synchronized parallel mode end to end: repeated runs with the same workers report the same
// solutions in the same order, the same branch counts and the same number of rendez-vous (also
// with other threads loading the machine, and with the determinism checker as the oracle); the
// master's statistics after the search; the meeting period; a worker's fail limit; the meetings
// by work steps; a worker held at the rendez-vous while its own queue is full; the partial search;
// the time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_var.h"
#include "machine_load.h"
#include "zovp/la/la_extractor.h"
#include "zovp/la/la_model.h"
#include "zovp/parallel/determinism_checker.h"
#include "zovp/parallel/parallel_stats.h"
#include "zovp/parallel/sync_strategy.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt SyncStrategyParamWorkers = 25;
constexpr KivInt SyncStrategyParamLogVerbosity = 11;
constexpr KivInt SyncStrategyParamSearchType = 13;
constexpr KivInt SyncStrategyParamFailLimit = 9;
constexpr KivInt SyncStrategyParamSynchronizationTicks = 71;
constexpr KivInt ParamEventQueueCapacity = 74;
constexpr KivInt ParamSynchronizeByDeterministicTime = 80;
constexpr KivInt SyncStrategyParamSkipsIntermediateImprovements = 1039;
constexpr KivInt SyncStrategyParamParallelTrace = 1052;
constexpr KivInt ParamWorkersPartialSearch = 1054;
constexpr KivInt SyncStrategyParamLogPeriod = 12;
constexpr KivInt SyncStrategyParamTimeLimit = 1003;
constexpr KivInt InfoBranches = 3;
constexpr KivInt SyncStrategyInfoFailStatus = 11;
constexpr KivInt InfoDepthFirstWorkers = 17;
constexpr KivInt InfoRestartWorkers = 19;
constexpr KivInt InfoSynchronizations = 1008;

struct SearchRecord {
  std::vector<std::vector<KivInt>> solutions;  // each: the objective, then the marks
  double branches = 0, synchronizations = 0, restartWorkers = 0, depthFirstWorkers = 0;
  bool operator==(const SearchRecord& o) const {
    return solutions == o.solutions && branches == o.branches && synchronizations == o.synchronizations;
  }
};

std::ostream& operator<<(std::ostream& os, const SearchRecord& r) {
  os << r.solutions.size() << " solutions, " << r.branches << " branches, " << r.synchronizations << " rendez-vous;";
  for (const auto& s : r.solutions) os << " " << s.front();
  return os;
}

struct Synchronized : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<KivIntVar> marks;
  std::ostringstream log;
  ~Synchronized() override {
    cp.end();
    env.end();
  }
  void golomb(int n) {
    marks = modelGolomb(env, model, n);
    cp.getImpl()->extract(model.getImpl());
    cp.getImpl()->setOut(log);
    cp.setParameterValue(SyncStrategyParamLogVerbosity, 20);
  }
  SearchRecord run(KivInt workers) {
    cp.setParameterValue(SyncStrategyParamWorkers, workers);
    SearchRecord r;
    cp.startNewSearch();
    while (cp.next()) {
      std::vector<KivInt> s{static_cast<KivInt>(cp.getObjValue())};
      for (const KivIntVar& v : marks) s.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
      r.solutions.push_back(s);
    }
    cp.endSearch();
    r.branches = cp.getImpl()->getInfoValue(InfoBranches);
    r.synchronizations = cp.getImpl()->getInfoValue(InfoSynchronizations);
    r.restartWorkers = cp.getImpl()->getInfoValue(InfoRestartWorkers);
    r.depthFirstWorkers = cp.getImpl()->getInfoValue(InfoDepthFirstWorkers);
    return r;
  }
};

TEST_F(Synchronized, RepeatedRunsReportTheSameSequenceCountsAndRendezVous) {
  golomb(7);
  constexpr KivInt ParamParallelTrace = 1052, TraceEvents = 22, NoTrace = 20;
  for (KivInt workers : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(workers);
    const SearchRecord first = run(workers);
    ASSERT_FALSE(first.solutions.empty());
    EXPECT_EQ(first.solutions.back().front(), 25);
    // One worker searches alone, without rendez-vous.
    if (workers > 1) {
      EXPECT_GT(first.synchronizations, 0);
    }
    for (int r = 0; r < 2; ++r) EXPECT_EQ(run(workers), first) << "run " << r + 2;
    // The traced rendez-vous wakes the workers between its two cycles; the result is the same.
    cp.getImpl()->restoreParameterValue(ParamParallelTrace, TraceEvents);
    EXPECT_EQ(run(workers), first) << "with event traces";
    cp.getImpl()->restoreParameterValue(ParamParallelTrace, NoTrace);
    // Other threads change the timing of every thread of the search, not its result.
    Load load(4);
    EXPECT_EQ(run(workers), first) << "under load";
  }
}

TEST_F(Synchronized, TheDeterminismCheckerFindsNoDifferenceBetweenRuns) {
  golomb(7);
  auto* checker = new ZovDeterminismChecker(1);
  cp.getImpl()->setDeterminismChecker(checker);
  const SearchRecord first = run(2);
  const std::size_t points = checker->digests.size();
  EXPECT_GT(points, 2u);
  EXPECT_EQ(checker->runs, 1);
  run(2);
  {
    Load load(3);
    run(2);
  }
  EXPECT_EQ(checker->runs, 3);
  EXPECT_EQ(checker->errors, 0);
  EXPECT_EQ(checker->digests.size(), points);
  EXPECT_EQ(log.str().find("DETERMINISM ERROR"), std::string::npos) << log.str();
}

TEST_F(Synchronized, TwoRestartWorkersAndTheBranchesSummedInTheSnapshot) {
  golomb(6);
  cp.setParameterValue(SyncStrategyParamSearchType, 25);
  const SearchRecord r = run(2);
  EXPECT_EQ(r.restartWorkers, 2);
  EXPECT_EQ(r.depthFirstWorkers, 0);
  const ZovMasterStatistics* kept = ZovGetMasterStatistics(cp.getImpl());
  ASSERT_NE(kept, nullptr);
  EXPECT_GT(kept->branchCount, 0);
  EXPECT_EQ(r.branches, static_cast<double>(kept->branchCount));
  EXPECT_EQ(r.synchronizations, static_cast<double>(kept->synchronizationCount));
  EXPECT_EQ(cp.getImpl()->getParallelStrategy(), nullptr);
}

TEST_F(Synchronized, AShorterMeetingPeriodMeansMoreRendezVous) {
  golomb(7);
  cp.setParameterValue(SyncStrategyParamSearchType, 25);
  cp.setParameterValue(SyncStrategyParamSynchronizationTicks, 1000);
  const SearchRecord rare = run(2);
  cp.setParameterValue(SyncStrategyParamSynchronizationTicks, 100);
  const SearchRecord often = run(2);
  EXPECT_GT(often.synchronizations, rare.synchronizations);
  // Each rendez-vous decided by the counters waits for every worker's 100 branches: the count of
  // rendez-vous stays below the branches of the search over 100, plus the start, the restores and
  // the end.
  EXPECT_LE(often.synchronizations, often.branches / 100 + static_cast<double>(often.solutions.size()) * 2 + 8);
  EXPECT_EQ(often.solutions.back().front(), 25);
}

TEST_F(Synchronized, AWorkerStoppedByItsFailLimitStopsTheSearchWithItsCode) {
  golomb(9);
  cp.setParameterValue(SyncStrategyParamFailLimit, 40);
  cp.setParameterValue(SyncStrategyParamWorkers, 1);
  cp.solve();
  const double sequential = cp.getImpl()->getInfoValue(SyncStrategyInfoFailStatus);
  const SearchRecord r = run(2);
  EXPECT_EQ(cp.getImpl()->getInfoValue(SyncStrategyInfoFailStatus), sequential);
  EXPECT_NE(cp.getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(run(2), r);
}

// The search's output, line by line: the handler runs on the thread that wrote the line, under the
// engine's output mutex. The traces of the rendez-vous serve as probes: when the master writes that
// it resumes after "enter sync", every worker has arrived and none searches until "leave sync".
class LineWatcher : public std::streambuf {
public:
  explicit LineWatcher(std::function<void(const std::string&)> onLine) : onLine_(std::move(onLine)) {}

protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    if (c == '\n') {
      onLine_(line_);
      line_.clear();
    } else {
      line_.push_back(static_cast<char>(c));
    }
    return c;
  }

private:
  std::function<void(const std::string&)> onLine_;
  std::string line_;
};

// The state of one worker as the master sees it inside a rendez-vous.
struct WorkerAtRendezVous {
  std::string place;  // the last check point the worker passed
  std::int64_t branches = 0, branchesAtSync = 0, workAtSync = 0, work = 0;
  std::int64_t pending = 0, entries = 0;
};

struct RendezVous {
  std::int64_t workStep = 0, branchStep = 0, completeWorkers = 0;
  std::vector<WorkerAtRendezVous> workers;
  std::vector<std::int64_t> pendingAfterDrain;
};

constexpr const char* WorkerMeets = "../../../src/parsync:822";
constexpr const char* WorkerWaitsForQueueSpace = "../../../src/parsync:370";

struct SynchronizedProbe : Synchronized {
  std::vector<RendezVous> meetings;
  std::vector<std::string> lines;  // the traces of the workers' ends and of the master's decisions
  std::size_t decidedAt = 0;       // the rendez-vous of the master's last decision
  LineWatcher watcher{[this](const std::string& line) { onLine(line); }};
  std::ostream probe{&watcher};
  ~SynchronizedProbe() override { cp.getImpl()->setOut(log); }

  // Traces on and a determinism checker attached (its check points name where each worker waits).
  void watch() {
    cp.getImpl()->setOut(probe);
    cp.getImpl()->restoreParameterValue(SyncStrategyParamParallelTrace, 22);
    cp.getImpl()->setDeterminismChecker(new ZovDeterminismChecker(1));
  }
  ZovSynchronizedStrategy* strategy() const {
    return static_cast<ZovSynchronizedStrategy*>(cp.getImpl()->getParallelStrategy());
  }
  void onLine(const std::string& line) {
    if (line.find("explored the entire space") != std::string::npos || line.find("[M] master terminates") == 0)
      lines.push_back(line);
    if (line.find("[M] master terminates") == 0) decidedAt = meetings.size() - 1;
    ZovSynchronizedStrategy* s = strategy();
    if (!s) return;
    if (line == "[M] resumes after enter sync") {
      RendezVous r;
      r.workStep = s->workStep;
      r.branchStep = s->branchStep;
      r.completeWorkers = s->completeWorkers;
      for (std::int64_t i = 1; i <= s->workerCount; ++i) {
        const ZovSynchronizedThread* w = s->getSyncWorker(i);
        r.workers.push_back({w->checkPointName, w->getSolver()->getNumberOfBranches(), w->branchesAtSync, w->workAtSync,
                             w->getWorkMeasure(), w->ownQueue.getPending(), w->ownQueue.getNodeCount()});
      }
      meetings.push_back(r);
    } else if (line == "[M] waits leave sync" && !meetings.empty()) {
      for (std::int64_t i = 1; i <= s->workerCount; ++i)
        meetings.back().pendingAfterDrain.push_back(s->getSyncWorker(i)->ownQueue.getPending());
    }
  }
};

TEST_F(SynchronizedProbe, ByDeterministicTimeTheFirstMeetingComesAfterTheTicksThenAfterTheWorkStep) {
  golomb(6);
  watch();
  const std::int64_t ticks = 80;
  cp.setParameterValue(SyncStrategyParamSynchronizationTicks, static_cast<KivNum>(ticks));
  cp.setParameterValue(ParamSynchronizeByDeterministicTime, 1);
  const SearchRecord r = run(2);
  EXPECT_EQ(r.solutions.back().front(), 17);
  ASSERT_GT(meetings.size(), 4u);
  constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
  // The start: no step yet.
  EXPECT_EQ(meetings[0].workStep, never);
  EXPECT_EQ(meetings[0].branchStep, never);
  // The first meeting: the branch step is the ticks, and each worker comes at its tick-th branch.
  EXPECT_EQ(meetings[1].branchStep, ticks);
  EXPECT_EQ(meetings[1].workStep, never);
  for (const WorkerAtRendezVous& w : meetings[1].workers) {
    EXPECT_EQ(w.place, WorkerMeets);
    EXPECT_EQ(w.branchesAtSync, ticks);
    EXPECT_EQ(w.branches, ticks);
  }
  // Later meetings: the work step is the workers' mean work per branch at the previous meeting
  // times the ticks, and a worker meets once its work since its last meeting reaches the step.
  std::size_t byWork = 0;
  for (std::size_t k = 2; k < meetings.size(); ++k) {
    const RendezVous& before = meetings[k - 1];
    double sum = 0;
    for (const WorkerAtRendezVous& w : before.workers)
      sum += w.branchesAtSync == 0 || w.work == 0 ? 1.0
                                                  : static_cast<double>(w.work) / static_cast<double>(w.branchesAtSync);
    const auto step = static_cast<std::int64_t>(
        std::trunc(sum / static_cast<double>(before.workers.size()) * static_cast<double>(ticks)));
    SCOPED_TRACE(k);
    EXPECT_EQ(meetings[k].workStep, step);
    EXPECT_EQ(meetings[k].branchStep, never - 1);
    for (std::size_t i = 0; i < meetings[k].workers.size(); ++i) {
      const WorkerAtRendezVous& w = meetings[k].workers[i];
      if (w.place != WorkerMeets || w.workAtSync == before.workers[i].workAtSync) continue;
      ++byWork;
      EXPECT_GE(w.workAtSync - before.workers[i].workAtSync, step);
      EXPECT_EQ(w.workAtSync, w.work);
      EXPECT_EQ(w.branchesAtSync, w.branches);
    }
  }
  EXPECT_GT(byWork, 2u);
}

// SynchronizeByDeterministicTime left automatic: a model with an interval variable meets by
// deterministic time (the first meeting sets the branch step to the ticks), one without by
// branches (no step ever).
TEST_F(SynchronizedProbe, AutomaticDeterministicTimeOnlyWhenTheModelHasIntervals) {
  const std::int64_t ticks = 80;
  constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();
  for (const bool withInterval : {false, true}) {
    SCOPED_TRACE(withInterval);
    KivModel scheduled(env);
    marks = modelGolomb(env, scheduled, 6);
    if (withInterval) scheduled.add(KivIntervalVar(env, "task"));
    cp.getImpl()->extract(scheduled.getImpl());
    cp.setParameterValue(SyncStrategyParamLogVerbosity, 20);
    watch();
    cp.setParameterValue(SyncStrategyParamSynchronizationTicks, static_cast<KivNum>(ticks));
    meetings.clear();
    const SearchRecord r = run(2);
    EXPECT_EQ(r.solutions.back().front(), 17);
    ASSERT_GT(meetings.size(), 2u);
    EXPECT_EQ(meetings[1].branchStep, withInterval ? ticks : never);
  }
}

TEST_F(SynchronizedProbe, AWorkerWhoseQueueIsFullMeetsWithoutSearchingUntilTheMasterDrainsIt) {
  golomb(6);
  watch();
  cp.setParameterValue(ParamEventQueueCapacity, 1);
  const SearchRecord r = run(2);
  EXPECT_EQ(r.solutions.back().front(), 17);
  std::size_t held = 0, heldAgain = 0;
  for (std::size_t k = 0; k < meetings.size(); ++k)
    for (std::size_t i = 0; i < meetings[k].workers.size(); ++i) {
      const WorkerAtRendezVous& w = meetings[k].workers[i];
      if (w.place != WorkerWaitsForQueueSpace) continue;
      SCOPED_TRACE(::testing::Message() << "rendez-vous " << k << ", worker " << i + 1);
      ++held;
      EXPECT_EQ(w.pending, 1);
      ASSERT_EQ(meetings[k].pendingAfterDrain.size(), meetings[k].workers.size());
      if (k + 1 == meetings.size()) continue;
      const WorkerAtRendezVous& next = meetings[k + 1].workers[i];
      if (meetings[k].pendingAfterDrain[i] == 1) {
        // Not drained: the worker comes back to the next rendez-vous without a branch more.
        ++heldAgain;
        EXPECT_EQ(next.place, WorkerWaitsForQueueSpace);
        EXPECT_EQ(next.branches, w.branches);
      } else if (next.place == WorkerWaitsForQueueSpace) {
        // Drained, searched, and full again.
        EXPECT_GT(next.branches, w.branches);
      }
    }
  EXPECT_GT(held, 0u);
  EXPECT_GT(heldAgain, 0u);
}

TEST_F(SynchronizedProbe, SearchLogLinesAloneNeverMakeAWorkerWait) {
  // No ruler of 6 marks is shorter than 17: the search proves it without a solution, and the
  // workers' queues hold nothing but their search-log lines, one every 10 branches.
  marks = modelGolomb(env, model, 6);
  model.add(marks.back() <= 16);
  cp.getImpl()->extract(model.getImpl());
  cp.setParameterValue(SyncStrategyParamLogVerbosity, 22);
  cp.setParameterValue(SyncStrategyParamLogPeriod, 10);
  cp.setParameterValue(ParamEventQueueCapacity, 1);
  watch();
  const SearchRecord r = run(2);
  EXPECT_TRUE(r.solutions.empty());
  EXPECT_EQ(cp.getStatus(), KivAlgorithm::Infeasible);
  std::int64_t mostEntries = 0;
  for (const RendezVous& m : meetings)
    for (const WorkerAtRendezVous& w : m.workers) {
      EXPECT_NE(w.place, WorkerWaitsForQueueSpace);
      EXPECT_EQ(w.pending, 0);
      mostEntries = std::max(mostEntries, w.entries);
    }
  EXPECT_GT(mostEntries, 1);
}

TEST_F(SynchronizedProbe, APartialSearchEndsNormallyOnlyOnceEveryWorkerHasExploredItsSpace) {
  golomb(6);
  watch();
  cp.getImpl()->restoreParameterValue(ParamWorkersPartialSearch, 1);
  // With one entry per queue, workers that have explored their space still hold a solution the
  // master has not taken: they are complete only once it is taken, and counted once.
  // With the search log on, the workers also queue their log lines, up to their last.
  const struct { KivInt workers, capacity, verbosity; } cases[] = {{2, 10, 20}, {3, 1, 22}};
  for (const auto& c : cases) {
    const KivInt workers = c.workers;
    SCOPED_TRACE(::testing::Message() << workers << " workers, queues of " << c.capacity << ", verbosity "
                                      << c.verbosity);
    cp.setParameterValue(ParamEventQueueCapacity, c.capacity);
    cp.setParameterValue(SyncStrategyParamLogVerbosity, c.verbosity);
    cp.setParameterValue(SyncStrategyParamLogPeriod, 10);
    lines.clear();
    meetings.clear();
    const SearchRecord r = run(workers);
    ASSERT_FALSE(r.solutions.empty());
    EXPECT_EQ(r.solutions.back().front(), 17);
    EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
    std::size_t explored = 0;
    bool ended = false;
    for (const std::string& line : lines) {
      if (line.find("explored the entire space") != std::string::npos) {
        EXPECT_FALSE(ended) << line;
        ++explored;
      } else {
        EXPECT_EQ(line, "[M] master terminates normally.");
        ended = true;
      }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(explored, static_cast<std::size_t>(workers));
    // The rendez-vous of the decision counts every worker complete, each once.
    ASSERT_LT(decidedAt, meetings.size());
    EXPECT_EQ(meetings[decidedAt].completeWorkers, workers);
    for (const RendezVous& m : meetings) EXPECT_LE(m.completeWorkers, workers);
  }
}

TEST_F(Synchronized, TheTimeLimitOnlyStopsTheSearch) {
  golomb(6);
  const SearchRecord all = run(2);
  EXPECT_EQ(all.solutions.back().front(), 17);
  // A limit the search does not reach changes nothing, not even the rendez-vous.
  cp.setParameterValue(SyncStrategyParamTimeLimit, 1000);
  EXPECT_EQ(run(2), all);
  // A limit that stops it leaves the solutions found before it, in the same order.
  for (double limit : {0.005, 0.03}) {
    SCOPED_TRACE(limit);
    cp.setParameterValue(SyncStrategyParamTimeLimit, limit);
    const SearchRecord cut = run(2);
    ASSERT_LE(cut.solutions.size(), all.solutions.size());
    for (std::size_t i = 0; i < cut.solutions.size(); ++i) EXPECT_EQ(cut.solutions[i], all.solutions[i]) << i;
    if (cut.solutions.size() < all.solutions.size()) {
      EXPECT_NE(cp.getStatus(), KivAlgorithm::Optimal);
    }
  }
}

// The time limit reached at a point of the run that the threads' timing does not move: from the
// n-th reading of the search's clock by one worker's thread on, that thread reads a time past the
// limit, while the master and the other workers read the real time. Points spread over the whole
// run of each worker, in both meeting modes, for two and three workers: the solutions reported are
// the first ones of the run without the limit, in the same order.
struct SynchronizedCut : Synchronized {
  static inline std::atomic<std::thread::id> target{};
  static inline std::atomic<std::int64_t> reads{0};
  static inline std::atomic<std::int64_t> cutAt{std::numeric_limits<std::int64_t>::max()};
  static double now() {
    const double t = ZovElapsedSeconds();
    if (std::this_thread::get_id() == target.load() && reads.fetch_add(1) + 1 >= cutAt.load()) return t + 1e7;
    return t;
  }
  // Sets the clock of the search to the one above when the chosen worker starts.
  struct ClockOfOneWorker final : ZovWorkerFaultsI {
    std::int64_t worker = 1;
    void onStart(ZovWorkerThread& w) override {
      if (w.workerIndex != worker) return;
      target = std::this_thread::get_id();
      auto& clock = const_cast<ZovSolverClock&>(w.strategy->solver->getSolveClock());
      ZovSolverClock mine(clock);
      mine.now = &now;
      clock = mine;
    }
  };
  ~SynchronizedCut() override {
    ZovSetWorkerFaults(nullptr);
    target = std::thread::id();
  }
  SearchRecord runCut(KivInt workers, std::int64_t at) {
    reads = 0;
    cutAt = at;
    return run(workers);
  }
};

TEST_F(SynchronizedCut, ATimeLimitThatOneWorkerSeesAtAnyPointLeavesAPrefixOfTheRun) {
  golomb(6);
  cp.setParameterValue(SyncStrategyParamTimeLimit, 1e6);
  // The master restores every improvement, not only the newest that waits: the run reports more
  // solutions, with more points to cut it between.
  cp.getImpl()->restoreParameterValue(SyncStrategyParamSkipsIntermediateImprovements, 0);
  ClockOfOneWorker faults;
  ZovSetWorkerFaults(&faults);
  constexpr std::int64_t Points = 4;
  std::size_t shorter = 0;
  for (KivInt byTime : {0, 1}) {
    cp.setParameterValue(ParamSynchronizeByDeterministicTime, byTime);
    for (KivInt workers : {2, 3})
      for (std::int64_t worker = 1; worker <= workers; ++worker) {
        faults.worker = worker;
        const SearchRecord all = runCut(workers, std::numeric_limits<std::int64_t>::max());
        const std::int64_t total = reads;
        ASSERT_FALSE(all.solutions.empty());
        EXPECT_EQ(all.solutions.back().front(), 17);
        EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
        ASSERT_GT(total, 0);
        for (std::int64_t p = 0; p < Points; ++p) {
          const std::int64_t at = 1 + p * total / Points;
          SCOPED_TRACE(::testing::Message()
                       << "by deterministic time " << byTime << ", " << workers << " workers, worker " << worker
                       << " past the limit from its reading " << at << " of " << total);
          const SearchRecord cut = runCut(workers, at);
          ASSERT_LE(cut.solutions.size(), all.solutions.size());
          for (std::size_t i = 0; i < cut.solutions.size(); ++i) EXPECT_EQ(cut.solutions[i], all.solutions[i]) << i;
          if (cut.solutions.size() < all.solutions.size()) {
            ++shorter;
            EXPECT_NE(cp.getStatus(), KivAlgorithm::Optimal);
          }
        }
      }
  }
  EXPECT_GT(shorter, 0u);
}

// Only the workers' polls test the time limit, and a poll takes the clock lock only once its own
// reading of the clock could have reached the limit: the reading must be the search's clock. One
// worker's thread reads a time past the limit from the middle of its readings of the run without
// the limit on (the others and the master read the real time): that worker stops the search, for
// each worker of two and four.
TEST_F(SynchronizedCut, ATimeLimitThatOneWorkerSeesHalfwayStopsTheSearch) {
  golomb(6);
  cp.setParameterValue(SyncStrategyParamTimeLimit, 1e6);
  ClockOfOneWorker faults;
  ZovSetWorkerFaults(&faults);
  for (KivInt workers : {2, 4})
    for (std::int64_t worker = 1; worker <= workers; ++worker) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, worker " << worker);
      faults.worker = worker;
      const SearchRecord all = runCut(workers, std::numeric_limits<std::int64_t>::max());
      const std::int64_t total = reads;
      EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
      // The worker reads the clock at each of its polls, not only at the first.
      ASSERT_GT(total, 10);
      const SearchRecord cut = runCut(workers, total / 2);
      EXPECT_NE(cp.getStatus(), KivAlgorithm::Optimal);
      ASSERT_LE(cut.solutions.size(), all.solutions.size());
      for (std::size_t i = 0; i < cut.solutions.size(); ++i) EXPECT_EQ(cut.solutions[i], all.solutions[i]) << i;
    }
}

// A disjunct that holds whatever the values (an operand times 0 is 0) leaves that operand reached
// by nothing the extracted model keeps: the La model collects it, the modelling objects it was
// extracted from are not handed to the workers as links, and the extractor's index table names no
// owner of an index whose object is gone. The optimum is the enumeration's.
TEST(SynchronizedDroppedOperand, AnOperandThatExtractionDroppedIsNotLinkedWhenTheWorkersStart) {
  struct Case {
    const char* name;
    KivIntExpr (*dropped)(const KivIntVar& x, const KivIntVar& y);
    std::int64_t (*value)(std::int64_t x, std::int64_t y);
  };
  const Case cases[] = {
      {"(3x - x + 2)·y·0", [](const KivIntVar& x, const KivIntVar& y) -> KivIntExpr { return (3 * x - x + 2) * y * 0; },
       [](std::int64_t x, std::int64_t y) { return (3 * x - x + 2) * y * 0; }},
      {"0·(x·y)", [](const KivIntVar& x, const KivIntVar& y) -> KivIntExpr { return 0 * (x * y); },
       [](std::int64_t x, std::int64_t y) { return 0 * (x * y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KivEnv env;
    {
      KivModel model(env);
      KivIntVar x(env, 0, 2), y(env, 0, 2);
      model.add(x + 1 <= y || c.dropped(x, y) == 0);
      model.add(KivMaximize(env, 2 * x + y));
      std::int64_t best = std::numeric_limits<std::int64_t>::min();
      for (std::int64_t a = 0; a <= 2; ++a)
        for (std::int64_t b = 0; b <= 2; ++b)
          if (a + 1 <= b || c.value(a, b) == 0) best = std::max(best, 2 * a + b);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      const ZovLaModel* la = cp.getImpl()->getLaModel();
      const KivLaExtractorI* extractor = cp.getImpl()->getLaExtractor();
      for (std::int64_t i = 0; i < extractor->getLaIndexTableSize(); ++i) {
        if (la->getObject(i)) continue;
        EXPECT_EQ(extractor->getExtractableOf(i), nullptr) << "index " << i;
        EXPECT_EQ(extractor->getSharingIds(i), nullptr) << "index " << i;
      }
      cp.setParameterValue(SyncStrategyParamLogVerbosity, 20);
      cp.setParameterValue(SyncStrategyParamWorkers, 2);
      ASSERT_TRUE(cp.solve());
      EXPECT_EQ(static_cast<std::int64_t>(cp.getObjValue()), best);
      cp.end();
    }
    env.end();
  }
}

}  // namespace
