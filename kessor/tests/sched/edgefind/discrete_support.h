// Discrete resources for the tests of the discrete sweeps: a reference that enumerates every
// placement of the tasks (optional tasks present or not) under the capacity, a random draw of small
// resources, mirrored copies of examples, and a single sweep run outside the propagation queue.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ef_support.h"

// For each task whether some feasible placement has it present, its smallest start and its largest
// end over those placements.
inline EfReference discreteEnumerate(const std::vector<EfTask>& tasks, std::int64_t capacity) {
  const std::size_t n = tasks.size();
  EfReference ref;
  ref.possible.assign(n, false);
  ref.minStart.assign(n, INT64_MAX);
  ref.maxEnd.assign(n, INT64_MIN);
  std::int64_t horizon = 0;
  for (const EfTask& t : tasks) horizon = std::max(horizon, t.lct);
  std::vector<std::int64_t> profile(static_cast<std::size_t>(horizon) + 1, 0);
  std::vector<std::int64_t> start(n, -1);
  std::function<void(std::size_t)> place = [&](std::size_t k) {
    if (k == n) {
      ref.feasible = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (start[i] < 0) continue;
        ref.possible[i] = true;
        ref.minStart[i] = std::min(ref.minStart[i], start[i]);
        ref.maxEnd[i] = std::max(ref.maxEnd[i], start[i] + tasks[i].p);
      }
      return;
    }
    const EfTask& t = tasks[k];
    if (t.optional) {
      start[k] = -1;
      place(k + 1);
    }
    for (std::int64_t s = t.est; s + t.p <= t.lct; ++s) {
      bool fits = true;
      for (std::int64_t u = s; u < s + t.p && fits; ++u)
        fits = profile[static_cast<std::size_t>(u)] + t.hMin <= capacity;
      if (!fits) continue;
      for (std::int64_t u = s; u < s + t.p; ++u) profile[static_cast<std::size_t>(u)] += t.hMin;
      start[k] = s;
      place(k + 1);
      for (std::int64_t u = s; u < s + t.p; ++u) profile[static_cast<std::size_t>(u)] -= t.hMin;
    }
    start[k] = -1;
  };
  place(0);
  return ref;
}

// The rounds of a random test: base, or the count in KIV_DISCRETE_EF_ROUNDS for longer runs.
inline int discreteRounds(int base) {
  const char* v = std::getenv("KIV_DISCRETE_EF_ROUNDS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : base;
}

// Up to six tasks on a capacity of one to three; some optional, some of a height that may be 0,
// heights up to the capacity.
inline std::vector<EfTask> discreteRandomTasks(std::mt19937_64& rng, std::int64_t capacity, bool optionals = true) {
  std::uniform_int_distribution<int> count(2, 6), dur(1, 5), start(0, 8), slack(0, 6), coin(0, 9);
  std::uniform_int_distribution<std::int64_t> height(1, capacity);
  std::vector<EfTask> tasks;
  int n = count(rng);
  for (int i = 0; i < n; ++i) {
    EfTask t;
    t.p = dur(rng);
    t.est = start(rng);
    t.lct = t.est + t.p + slack(rng);
    t.hMin = t.hMax = height(rng);
    int kind = coin(rng);
    t.optional = optionals && kind < 2;
    // A demand that may be 0 takes no part in the reasoning and is never pushed.
    if (optionals && kind == 2) t.hMin = 0;
    tasks.push_back(t);
  }
  return tasks;
}

inline std::string discreteDescribe(const std::vector<EfTask>& tasks, std::int64_t capacity) {
  std::string s = "C=" + std::to_string(capacity) + ": ";
  for (const EfTask& t : tasks)
    s += "[" + std::to_string(t.est) + "," + std::to_string(t.lct) + ") p" + std::to_string(t.p) + " c" +
         std::to_string(t.hMax) + (t.hMin == 0 ? " h0" : "") + (t.optional ? " opt" : "") + "; ";
  return s;
}

// Every placement of the reference stays possible: a failure only when there is none, an absent
// task only when none has it present, and every window contains the reference's.
inline void discreteExpectSound(EfFixture& f, const std::vector<EfTask>& tasks, std::int64_t capacity, bool failed,
                                const std::string& what) {
  EfReference ref = discreteEnumerate(tasks, capacity);
  if (failed) {
    EXPECT_FALSE(ref.feasible) << what;
    return;
  }
  if (!ref.feasible) return;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    ZovsIntervalVarI* x = f.xs[i];
    if (x->isAbsent()) {
      EXPECT_FALSE(ref.possible[i]) << what << " task " << i << " made absent";
      continue;
    }
    if (!ref.possible[i]) continue;
    EXPECT_LE(x->getStartMin(), ref.minStart[i]) << what << " task " << i;
    EXPECT_GE(x->getEndMax(), ref.maxEnd[i]) << what << " task " << i;
  }
}

// The tasks seen from the other end of time: [est, lct) becomes [horizon - lct, horizon - est).
inline std::vector<EfTask> discreteMirrored(const std::vector<EfTask>& tasks, std::int64_t horizon) {
  std::vector<EfTask> out = tasks;
  for (EfTask& t : out) {
    std::int64_t e = t.est;
    t.est = horizon - t.lct;
    t.lct = horizon - e;
  }
  return out;
}

// A resource whose edge finder exists but is not attached: one sweep of the table runs on the
// windows as given, and its pushes stay in the intervals (nothing propagates them further).
struct DiscreteSweepFixture : EfFixture {
  explicit DiscreteSweepFixture(std::int64_t capacity) : EfFixture(capacity) {}
  ZovsEdgeFinderCtI* detached = nullptr;
  void sweep(const std::function<void(ZovsEFTaskTableI*)>& run) {
    r->closeContributionSet(false);
    start();
    detached = static_cast<ZovsEdgeFinderCtI*>(ZovsBuildEdgeFinderCt(r, nullptr, false));
    ZovsEFTaskTableI* t = detached->getTaskTable();
    t->reset();
    t->prepare();
    run(t);
    t->releaseScratch();
  }
  // sweep, answering whether it failed.
  bool sweepFails(const std::function<void(ZovsEFTaskTableI*)>& run) {
    try {
      sweep(run);
    } catch (const ZovKSRFailException&) {
      return true;
    }
    return false;
  }
};
