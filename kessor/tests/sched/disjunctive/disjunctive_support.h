// A unary resource with pulse demands for the tests of the disjunctive constraints, and the
// brute-force reference: the feasible sequencings of a small task set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/disjunctive.h"
#include "zovp/sched/resource.h"

struct DisjFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  std::vector<ZovsIntervalVarI*> xs;
  std::vector<ZovsDemandI*> ds;
  explicit DisjFixture(std::uint64_t flags = ZovsResourceI::Unary) { r->addFlagsNow(flags); }
  // A pulse of height h over an interval of start [a, b] and length [lmin, lmax].
  ZovsDemandI* pulse(std::int64_t a, std::int64_t b, std::int64_t lmin, std::int64_t lmax, bool present = true,
                     std::int64_t h = 1) {
    ZovsIntervalVarI* x =
        present ? interval(a, b, lmin, lmax, a + lmin, b + lmax) : optional(a, b, lmin, lmax, a + lmin, b + lmax);
    return add(x, ZovsDemandI::makeAtom(x, h, h, ZovsDemandI::PulseAtom));
  }
  ZovsDemandI* add(ZovsIntervalVarI* x, ZovsDemandI* d) {
    d->setResource(r, true);
    xs.push_back(x);
    ds.push_back(d);
    return d;
  }
  // Starts the engine and activates the resource's sets (the constraints are attached).
  void run() {
    start();
    r->activateSets();
    propagate();
  }
};

// A task of the reference: start window [a, b], fixed duration p, optional or not.
struct RefTask {
  std::int64_t a, b, p;
  bool optional;
  std::int64_t type = 0;
};

// The transition distance from one task to a later one: the distance between their types when
// distances are on (a metric, so that it holds between any two tasks in order, not only
// neighbours).
inline std::int64_t refDistance(const RefTask& from, const RefTask& to, bool transitions) {
  return transitions ? 2 * (from.type > to.type ? from.type - to.type : to.type - from.type) : 0;
}

// What enumeration of the feasible sequencings gives: per task, whether it is present in some
// feasible schedule, and the smallest and largest start among those schedules.
struct RefSupport {
  bool feasible = false;
  std::vector<bool> canBePresent;
  std::vector<bool> canBeAbsent;
  std::vector<std::int64_t> startMin, startMax;
};

// Every presence choice of the optional tasks, every order of the present ones: an order is
// feasible when the earliest schedule in that order meets every latest start; it supports the
// start values between its earliest and its latest schedule.
inline RefSupport refEnumerate(const std::vector<RefTask>& tasks, bool transitions = false) {
  auto n = static_cast<std::int64_t>(tasks.size());
  RefSupport out;
  out.canBePresent.assign(tasks.size(), false);
  out.canBeAbsent.assign(tasks.size(), false);
  out.startMin.assign(tasks.size(), INT64_MAX);
  out.startMax.assign(tasks.size(), INT64_MIN);
  std::vector<std::int64_t> optionals;
  for (std::int64_t i = 0; i < n; ++i)
    if (tasks[i].optional) optionals.push_back(i);
  for (std::uint64_t mask = 0; mask < (1ULL << optionals.size()); ++mask) {
    std::vector<bool> present(tasks.size(), true);
    for (std::size_t k = 0; k < optionals.size(); ++k) present[optionals[k]] = (mask >> k) & 1;
    std::vector<std::int64_t> order;
    for (std::int64_t i = 0; i < n; ++i)
      if (present[i]) order.push_back(i);
    std::vector<std::int64_t> early(tasks.size()), late(tasks.size());
    do {
      std::int64_t t = INT64_MIN;
      bool ok = true;
      std::int64_t previous = -1;
      for (std::int64_t i : order) {
        std::int64_t gap = previous < 0 ? 0 : refDistance(tasks[previous], tasks[i], transitions);
        early[i] = std::max(previous < 0 ? t : t + gap, tasks[i].a);
        if (early[i] > tasks[i].b) {
          ok = false;
          break;
        }
        t = early[i] + tasks[i].p;
        previous = i;
      }
      if (!ok) continue;
      t = INT64_MAX;
      std::int64_t next = -1;
      for (auto it = order.rbegin(); it != order.rend(); ++it) {
        std::int64_t i = *it;
        std::int64_t gap = next < 0 ? 0 : refDistance(tasks[i], tasks[next], transitions);
        late[i] = std::min(next < 0 ? tasks[i].b : t - gap - tasks[i].p, tasks[i].b);
        t = late[i];
        next = i;
      }
      out.feasible = true;
      for (std::int64_t i = 0; i < n; ++i) {
        if (!present[i]) {
          out.canBeAbsent[i] = true;
          continue;
        }
        out.canBePresent[i] = true;
        out.startMin[i] = std::min(out.startMin[i], early[i]);
        out.startMax[i] = std::max(out.startMax[i], late[i]);
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
  return out;
}

// A random task set: up to n tasks with windows inside [0, horizon) and durations 1 to 4.
inline std::vector<RefTask> refRandomTasks(std::mt19937_64& rng, std::int64_t n, std::int64_t maxOptional,
                                           std::int64_t horizon = 16) {
  std::vector<RefTask> tasks;
  std::int64_t optionals = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t p = 1 + static_cast<std::int64_t>(rng() % 4);
    std::int64_t a = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(horizon - p));
    std::int64_t b = a + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(horizon - p - a + 1));
    bool optional = optionals < maxOptional && rng() % 3 == 0;
    optionals += optional ? 1 : 0;
    tasks.push_back({a, b, p, optional, static_cast<std::int64_t>(rng() % 3)});
  }
  return tasks;
}
