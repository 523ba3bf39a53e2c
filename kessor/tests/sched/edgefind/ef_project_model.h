// A resource-constrained project (ef_projects.h) on the engine, and a branch and bound over the
// task starts that finds its smallest makespan, for the end-to-end tests of the energy reasoning
// and for their runs by hand in an optimised build (the bench kessor_cumul_ef_bench).
//
// The model: one interval per task within [0, horizon), one resource per resource of the project
// with the timetable and the edge-finding algorithms of a mask, the precedences.
// The search: depth first over the whole tree; a decision on a task whose start is not fixed
// starts it at its minimum t, or later (start min t + 1); every branch first asks for a makespan
// below the best one found. Two decision orders:
//   - Fixed: the first task in index order (the tree of a stronger propagation is then a part of
//     the tree of a weaker one, so it never fails more often);
//   - Weighted: the task with the smallest start window per weight, where a task's weight counts
//     the failures met right below its decisions (the weighted-degree idea with the decision
//     taking the blame), ties to the smaller index. Much faster on the hard projects.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../../convert/cumul_project.h"
#include "../sched_support.h"
#include "ef_projects.h"
#include "zovp/sched/ef_constraint.h"

namespace ef_project_model {

using ef_projects::Project;

struct Model : SchedFixture {
  std::vector<ZovsIntervalVarI*> xs;
  bool failedAtRoot = false;
  Model(const Project& p, std::int64_t horizon, std::uint64_t mask) {
    for (std::size_t t = 0; t < p.size(); ++t) {
      std::int64_t d = p.duration[t];
      xs.push_back(interval(0, horizon - d, d, d, d, horizon));
    }
    for (std::size_t r = 0; r < p.capacity.size(); ++r) {
      auto* res = m.make<ZovsResourceI>(s);
      // The level range bounds the timetable; the capacity is what the edge finders read.
      ZovsConstDemandI::makeGlobalRange(s, 0, p.capacity[r])->setResource(res, true);
      res->setCapacity(p.capacity[r]);
      for (std::size_t t = 0; t < p.size(); ++t)
        if (p.demand[t][r] > 0)
          ZovsDemandI::makeAtom(xs[t], p.demand[t][r], p.demand[t][r], ZovsDemandI::PulseAtom)->setResource(res, true);
      res->use(0x2);
      if (mask) ZovsPostEdgeFinder(res, mask);
      res->closeContributionSet(false);
    }
    try {
      for (const auto& [a, b] : p.precedences) xs[a - 1]->addPrecedence(ZovsIntervalVarI::EndBeforeStart, xs[b - 1], 0);
      start();
    } catch (const ZovKSRFailException&) {
      failedAtRoot = true;
    }
  }
};

enum class Order { Fixed, Weighted };

struct Search {
  const Project& p;
  Model& f;
  Order order;
  std::int64_t fails = 0;
  std::int64_t best = INT64_MAX;  // the smallest makespan found
  bool valid = true;
  std::vector<std::int64_t> weight = std::vector<std::int64_t>(f.xs.size(), 1);

  // The task to decide on, or the task count when every start is fixed.
  std::size_t choose() const {
    const std::size_t n = f.xs.size();
    std::size_t chosen = n;
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t size = f.xs[i]->getStartMax() - f.xs[i]->getStartMin();
      if (size == 0) continue;
      if (order == Order::Fixed) return i;
      // size_i / weight_i < size_chosen / weight_chosen, in integers.
      if (chosen == n ||
          (size + 1) * weight[chosen] < (f.xs[chosen]->getStartMax() - f.xs[chosen]->getStartMin() + 1) * weight[i])
        chosen = i;
    }
    return chosen;
  }

  void dive() {
    const std::size_t i = choose();
    if (i == f.xs.size()) {
      std::vector<std::int64_t> s;
      std::int64_t end = 0;
      for (ZovsIntervalVarI* x : f.xs) {
        s.push_back(x->getStartMin());
        end = std::max(end, x->getEndMin());
      }
      valid = valid && p.holds(s);
      best = std::min(best, end);
      return;
    }
    std::int64_t t = f.xs[i]->getStartMin();
    for (int branch = 0; branch < 2; ++branch) {
      f.m.pushState();
      bool failed = false;
      try {
        if (best != INT64_MAX)
          for (ZovsIntervalVarI* x : f.xs) x->setEndMax(best - 1, 7, 0);
        if (branch == 0)
          f.xs[i]->setStartMax(t, 5, 1);
        else
          f.xs[i]->setStartMin(t + 1, 4, 1);
        f.propagate();
      } catch (const ZovKSRFailException&) {
        failed = true;
        ++fails;
        ++weight[i];
      }
      if (!failed) dive();
      f.m.popState();
    }
  }
};

struct Run {
  std::int64_t best = INT64_MAX;
  bool valid = true;
  std::int64_t fails = 0;
};

// Branch and bound within the serial schedule's makespan.
inline Run solve(const Project& p, std::uint64_t mask, Order order) {
  Model f(p, p.serialMakespan(), mask);
  Run out;
  if (f.failedAtRoot) {
    out.fails = 1;
    return out;
  }
  Search search{p, f, order};
  search.dive();
  out.best = search.best;
  out.valid = search.valid;
  out.fails = search.fails;
  return out;
}

// The cumulative algorithms by id, each turned on alone. The resource takes one variant of a family
// at a time (edge finding and timetable edge finding, energy max, not-first/not-last), so "all
// together" is one of each family with either edge finding or timetable edge finding.
struct Algorithm {
  const char* name;
  std::uint64_t mask;
};
constexpr std::uint64_t bit(int id) { return std::uint64_t{1} << id; }
constexpr std::uint64_t kOthers = bit(7) | bit(13) | bit(22) | bit(27) | bit(28);
inline const Algorithm kAlgorithms[] = {
    {"precedence energy", bit(7)},
    {"edge finding n2", bit(10)},
    {"edge finding tree", bit(11)},
    {"energy max n2", bit(12)},
    {"energy max tree", bit(13)},
    {"not-first/not-last n2 log n", bit(22)},
    {"not-first/not-last n3", bit(23)},
    {"simple timetable edge finding", bit(24)},
    {"timetable edge finding tree", bit(25)},
    {"timetable edge finding n2", bit(26)},
    {"triples", bit(27)},
    {"advanced timetabling", bit(28)},
    {"all together with edge finding", kOthers | bit(11)},
    {"all together with timetable edge finding", kOthers | bit(26)},
};

inline Project j301() {
  const cumul_project::Project& j = cumul_project::J301;
  return Project{j.capacity, j.duration, j.demand, j.precedences};
}

}  // namespace ef_project_model
