// A resource with pulse demands and its edge finder, and a reference for unary resources that
// enumerates every sequencing of the tasks that can be present.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/ef_constraint.h"
#include "zovp/sched/ef_task_table.h"

inline constexpr std::int64_t kEfMax = (std::int64_t{1} << 52) - 2;

// A task of a test: start in [est, lct - p], length p, end in [est + p, lct]; optional when not
// surely present; a height range [hMin, hMax].
struct EfTask {
  std::int64_t est, lct, p;
  bool optional = false;
  std::int64_t hMin = 1, hMax = 1;
};

struct EfFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  std::vector<ZovsIntervalVarI*> xs;
  std::vector<ZovsDemandI*> ds;
  explicit EfFixture(std::int64_t capacity = 1) { r->setCapacity(capacity); }
  ZovsDemandI* add(const EfTask& t) {
    ZovsIntervalVarI* x = t.optional ? optional(t.est, t.lct - t.p, t.p, t.p, t.est + t.p, t.lct)
                                     : interval(t.est, t.lct - t.p, t.p, t.p, t.est + t.p, t.lct);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, t.hMin, t.hMax, ZovsDemandI::PulseAtom);
    d->setResource(r, true);
    xs.push_back(x);
    ds.push_back(d);
    return d;
  }
  ZovsDemandI* add(ZovsIntervalVarI* x, ZovsDemandI::AtomKind kind, std::int64_t h = 1) {
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, h, h, kind);
    d->setResource(r, true);
    xs.push_back(x);
    ds.push_back(d);
    return d;
  }
  void addAll(const std::vector<EfTask>& tasks) {
    for (const EfTask& t : tasks) add(t);
  }
  // Turns the algorithms of the mask on, closes the demands and runs the first propagation.
  void go(std::uint64_t mask) {
    ZovsPostEdgeFinder(r, mask);
    r->closeContributionSet(false);
    start();
  }
  // go, answering whether the first propagation failed.
  bool goFails(std::uint64_t mask) {
    try {
      go(mask);
    } catch (const ZovKSRFailException&) {
      return true;
    }
    return false;
  }
  ZovsEdgeFinderCtI* ef() const {
    return static_cast<ZovsEdgeFinderCtI*>(r->getConstraint(ZovsResourceI::EdgeFinderSlot));
  }
  ZovsEFTaskTableI* table() const { return ef()->getTaskTable(); }
  std::int64_t failLow() const { return s->getFailureCause().value1; }
  std::int64_t failHigh() const { return s->getFailureCause().value2; }
  std::int64_t failCause() const { return s->getFailureCause().code2; }
};

// What enumeration of every feasible sequencing implies: for each task whether it can be present
// (and occupy the resource), its smallest start and its largest end over those placements.
struct EfReference {
  bool feasible = false;
  std::vector<bool> possible;
  std::vector<std::int64_t> minStart, maxEnd;
};

// Optional tasks and tasks that may have height 0 either occupy the resource or not. A prefix
// keeps the sequencings that start with those tasks in that order (tasks ranked first).
inline EfReference efEnumerate(const std::vector<EfTask>& tasks, const std::vector<std::size_t>& prefix = {}) {
  std::size_t n = tasks.size();
  EfReference ref;
  ref.possible.assign(n, false);
  ref.minStart.assign(n, INT64_MAX);
  ref.maxEnd.assign(n, INT64_MIN);
  std::vector<std::size_t> choosers;
  for (std::size_t i = 0; i < n; ++i)
    if (tasks[i].optional || tasks[i].hMin == 0) choosers.push_back(i);
  for (std::uint64_t subset = 0; subset < (std::uint64_t{1} << choosers.size()); ++subset) {
    std::vector<bool> in(n, true);
    for (std::size_t c = 0; c < choosers.size(); ++c) in[choosers[c]] = (subset >> c) & 1;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < n; ++i)
      if (in[i]) order.push_back(i);
    std::sort(order.begin(), order.end());
    do {
      if (order.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), order.begin())) continue;
      std::vector<std::int64_t> start(n), end(n);
      std::int64_t t = INT64_MIN;
      bool ok = true;
      for (std::size_t i : order) {
        std::int64_t s0 = std::max(t, tasks[i].est);
        if (s0 + tasks[i].p > tasks[i].lct) {
          ok = false;
          break;
        }
        start[i] = s0;
        t = s0 + tasks[i].p;
      }
      if (!ok) continue;
      t = INT64_MAX;
      for (auto it = order.rbegin(); it != order.rend(); ++it) {
        std::int64_t e = std::min(t, tasks[*it].lct);
        end[*it] = e;
        t = e - tasks[*it].p;
      }
      ref.feasible = true;
      for (std::size_t i : order) {
        ref.possible[i] = true;
        ref.minStart[i] = std::min(ref.minStart[i], start[i]);
        ref.maxEnd[i] = std::max(ref.maxEnd[i], end[i]);
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
  // A task that need not occupy the resource keeps its whole window in the placements where it
  // does not; only an optional task can leave the schedule.
  for (std::size_t i = 0; i < n; ++i) {
    if (tasks[i].hMin == 0 && !tasks[i].optional) {
      ref.possible[i] = true;
      ref.minStart[i] = tasks[i].est;
      ref.maxEnd[i] = tasks[i].lct;
    }
  }
  return ref;
}
