// Checks shared by the all-different, flow and distribute tests: random instances with interval or
// holey domains solved by the engine and compared with enumeration, and the promise of a filtering
// level checked on the domains the first propagation leaves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "brute_force.h"

namespace cardinality {

using brute::Assignment;
using brute::Domain;
using brute::Instance;

// What the first propagation must leave on one variable.
enum class Promise {
  None,
  // The value of every fixed variable is gone from the others' domains.
  Values,
  // The bounds are the smallest and largest supported values.
  Bounds,
  // Exactly the supported values remain.
  Domain
};

inline Domain interval(std::int64_t lo, std::int64_t hi) {
  Domain d(static_cast<std::size_t>(hi - lo + 1));
  std::iota(d.begin(), d.end(), lo);
  return d;
}

inline Domain randomInterval(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi) {
  std::int64_t a = lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  std::int64_t b = lo + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  return interval(std::min(a, b), std::max(a, b));
}

inline Domain randomSubset(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi) {
  Domain d;
  while (d.empty())
    for (std::int64_t v = lo; v <= hi; ++v)
      if (rng() % 2) d.push_back(v);
  return d;
}

// The engine's solutions equal the enumeration and the first propagation keeps its promise on each
// variable (promises[i]; a root failure is expected exactly when nothing is feasible at the
// Domain and Bounds promises).
inline void checkInstance(const Instance& inst, const brute::Poster& post,
                          const std::function<bool(const Assignment&)>& holds, const std::vector<Promise>& promises,
                          std::mt19937_64& rng, const char* name) {
  std::vector<int> order(inst.domains.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  brute::SolutionSet expected = brute::enumerate(inst.domains, holds);
  brute::EngineRun run = brute::solve(inst, post, order, false);
  ASSERT_EQ(run.solutions, expected) << name << " on " << brute::describe(inst);
  bool strong = std::any_of(promises.begin(), promises.end(),
                            [](Promise p) { return p == Promise::Domain || p == Promise::Bounds; });
  if (expected.empty()) {
    if (strong) {
      EXPECT_TRUE(run.rootFailed) << name << " keeps unsupported values on " << brute::describe(inst);
    }
    return;
  }
  ASSERT_FALSE(run.rootFailed) << name << " on " << brute::describe(inst);
  for (std::size_t i = 0; i < promises.size(); ++i) {
    std::set<std::int64_t> supported;
    for (const Assignment& a : expected) supported.insert(a[i]);
    const Domain& got = run.rootDomains[i];
    std::set<std::int64_t> kept(got.begin(), got.end());
    switch (promises[i]) {
      case Promise::None:
        break;
      case Promise::Values:
        for (std::size_t j = 0; j < promises.size(); ++j) {
          const Domain& other = run.rootDomains[j];
          if (j != i && other.size() == 1 && promises[j] != Promise::None) {
            EXPECT_EQ(kept.count(other[0]), 0u) << name << " variable " << i << " on " << brute::describe(inst);
          }
        }
        break;
      case Promise::Bounds:
        EXPECT_EQ(got.front(), *supported.begin()) << name << " min of " << i << " on " << brute::describe(inst);
        EXPECT_EQ(got.back(), *supported.rbegin()) << name << " max of " << i << " on " << brute::describe(inst);
        break;
      case Promise::Domain:
        EXPECT_EQ(kept, supported) << name << " variable " << i << " on " << brute::describe(inst);
        break;
    }
  }
}

// A manager outside search whose reports throw, and variables with given domains.
struct Fixture {
  ZovManagerI m;
  ThrowingReporter reporter;
  Fixture() {
    m.leaveEditMode();
    m.setErrorReporter(&reporter);
  }
  ZovKSRIntVarArray vars(std::initializer_list<Domain> domains) {
    ZovKSRIntVarArray a(&m, static_cast<std::int64_t>(domains.size()));
    std::int64_t i = 0;
    for (const Domain& d : domains) a[i++] = brute::makeVar(m, d);
    return a;
  }
  ZovKSRIntVarI* at(const ZovKSRIntVarArray& a, std::int64_t i) { return a[i]->getIntVar(); }
  ZovKSRIntVarI* var(std::int64_t lo, std::int64_t hi) { return ZovKSRIntVar(&m, lo, hi).getImpl(); }
};

}  // namespace cardinality
