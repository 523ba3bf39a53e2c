// Each worker's clocks of a parallel search, read on the worker's own thread at the start and at
// the end of its search, and the lines the parallel benches print from them.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/solver/solver.h"

namespace kessor_bench {

inline double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class WorkerClocks final : public ZovWorkerFaultsI {
public:
  void onStart(ZovWorkerThread& w) override {
    std::lock_guard<std::mutex> guard(lock_);
    Clock& c = at(w.workerIndex);
    c.wallStart = wallSeconds();
    c.cpuStart = threadCpuSeconds();
  }
  void onEnd(ZovWorkerThread& w) override {
    const double cpu = threadCpuSeconds(), wall = wallSeconds();
    std::lock_guard<std::mutex> guard(lock_);
    Clock& c = at(w.workerIndex);
    c.cpu = cpu - c.cpuStart;
    c.wallEnd = wall;
    c.idle = w.idleSeconds;
    c.searchType = w.searchType;
    c.branches = w.getSolver() ? w.getSolver()->getNumberOfBranches() : 0;
    c.complete = w.exploredAll;
  }
  // Each worker up to its end: its search type (R restart, M multi-point, D depth first), branches,
  // idle and off-processor shares of its own search time and its processor time a branch in
  // microseconds; "*" marks a worker that explored its whole space.
  std::string perWorker() const {
    std::string out;
    for (std::size_t i = 0; i < clocks_.size(); ++i) {
      const Clock& c = clocks_[i];
      const double wall = c.wallEnd - c.wallStart;
      if (c.wallEnd <= 0 || wall <= 0) continue;
      char line[160];
      std::snprintf(line, sizeof line, "  [%zu %c%s %lldk br, idle %.0f%%, off-cpu %.0f%%, %.2f us/br]", i + 1,
                    c.searchType == 26   ? 'M'
                    : c.searchType == 24 ? 'D'
                                         : 'R',
                    c.complete ? "*" : "", static_cast<long long>(c.branches / 1000), 100 * c.idle / wall,
                    100 * (1 - c.cpu / wall), c.branches > 0 ? 1e6 * c.cpu / static_cast<double>(c.branches) : 0.0);
      out += line;
    }
    return out;
  }
  struct Shares {
    double offCpu = -1, endedEarly = -1;
  };
  // The off-processor share, and the ended-early share against the end of the whole search.
  Shares shares(double searchEnd, double searchSeconds) const {
    double wall = 0, cpu = 0, early = 0;
    int n = 0;
    for (const Clock& c : clocks_) {
      if (c.wallEnd <= 0) continue;
      ++n;
      wall += c.wallEnd - c.wallStart;
      cpu += c.cpu;
      early += searchEnd - c.wallEnd;
    }
    if (n < 2 || wall <= 0 || searchSeconds <= 0) return {};
    return {1 - cpu / wall, early / (n * searchSeconds)};
  }
  // The milliseconds from the search's start to the last worker's start, and from the end of the
  // first worker that explored its whole space (or of the first worker to end) to the end of the
  // search: what starting the workers and ending the others cost.
  std::string startAndEnd(double searchStart, double searchEnd) const {
    double lastStart = -1, firstEnd = -1, firstComplete = -1;
    for (const Clock& c : clocks_) {
      if (c.wallEnd <= 0) continue;
      if (c.wallStart > lastStart) lastStart = c.wallStart;
      if (firstEnd < 0 || c.wallEnd < firstEnd) firstEnd = c.wallEnd;
      if (c.complete && (firstComplete < 0 || c.wallEnd < firstComplete)) firstComplete = c.wallEnd;
    }
    if (lastStart < 0) return "";
    char line[160];
    std::snprintf(line, sizeof line, "  [last start %.1f ms, end %.1f ms after the first %s]",
                  1e3 * (lastStart - searchStart), 1e3 * (searchEnd - (firstComplete >= 0 ? firstComplete : firstEnd)),
                  firstComplete >= 0 ? "complete worker" : "worker's end");
    return line;
  }

private:
  struct Clock {
    double wallStart = 0, cpuStart = 0, cpu = 0, wallEnd = 0, idle = 0;
    std::int64_t searchType = 0, branches = 0;
    bool complete = false;
  };
  Clock& at(std::int64_t index) {
    if (clocks_.size() < static_cast<std::size_t>(index)) clocks_.resize(static_cast<std::size_t>(index));
    return clocks_[static_cast<std::size_t>(index - 1)];
  }
  mutable std::mutex lock_;
  std::vector<Clock> clocks_;
};

}  // namespace kessor_bench
