/*
 * Checks the goals that fix an integer variable to a value near a target, by comparing them with a
 * plain bisection over a std::set. Each domain and target is run through the goal under test and
 * through setNearReference, with setNearKeep cutting the set down for the one-sided variants.
 * ZovSetNearest is predicted from the two one-sided results and, on a tie, from a draw of the
 * solver's generator replayed with the same seed. Runs that restore the domain hand the chosen
 * value out through a stored cell; the others leave the variable fixed so that it can be read
 * directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/alleles/set_near_goals.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_handles.h"

namespace {

// Reference bisection over an explicit value set: the half [lo, mid] or [mid + 1, hi] holding the
// target is tried first, the other one when it holds no value. Empty set: no value (nullopt-like).
bool setNearReference(std::set<std::int64_t> values, std::int64_t target, std::int64_t* out) {
  // An empty set leaves *out untouched, so callers must look at the result first.
  if (values.empty()) return false;
  while (*values.begin() != *values.rbegin()) {
    const std::int64_t lo = *values.begin();
    const std::int64_t hi = *values.rbegin();
    // Since hi - lo is positive, the division rounds mid towards lo even for negative values: -9
    // and 2 give -4. Hence lo <= mid < hi, the low half keeps lo and the high half keeps hi, and
    // the set shrinks in every round until one value is left.
    const std::int64_t mid = lo + (hi - lo) / 2;
    std::set<std::int64_t> low(values.begin(), values.upper_bound(mid));
    std::set<std::int64_t> high(values.upper_bound(mid), values.end());
    // A target equal to mid goes to the low half, which includes mid.
    if (mid < target)
      values = high.empty() ? low : high;
    else
      values = low.empty() ? high : low;
  }
  *out = *values.begin();
  return true;
}

// Both bounds are inclusive, and lo above hi gives an empty set. That is how a one-sided search
// with no candidate is expressed.
std::set<std::int64_t> setNearKeep(const std::set<std::int64_t>& values, std::int64_t lo, std::int64_t hi) {
  std::set<std::int64_t> kept;
  for (std::int64_t v : values)
    if (v >= lo && v <= hi) kept.insert(v);
  return kept;
}

// The domain shapes: ranges, holes, singletons, pairs, negative values.
std::vector<std::vector<std::int64_t>> setNearDomains() {
  return {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10},  {5}, {3, 7}, {3, 8}, {0, 1},
          {-9, -4, -3, 0, 2, 11, 12, 30},     {1, 2, 3, 20, 21, 22, 23, 24, 40}};
}

// The value counts only when found is true; otherwise it is the initial 0 of the cell.
struct SetNearRun {
  bool found;
  std::int64_t value;
};

enum class SetNearKind { Near, Down, Up };

SetNearRun setNearRunGoal(KivCPI* solver, const std::vector<std::int64_t>& domain, SetNearKind kind, std::int64_t t) {
  ZovManagerI* m = solver->getManager();
  // A fresh variable for each run, so no earlier run can narrow the domain.
  ZovKSRIntVar x(m, ZovIntValues{domain.data(), static_cast<std::int64_t>(domain.size())});
  ZovKSRGoalI* goal = kind == SetNearKind::Near   ? ZovSetNear(solver, x.getImpl(), t)
                      : kind == SetNearKind::Down ? ZovSetNearDown(solver, x.getImpl(), t)
                                                  : ZovSetNearUp(solver, x.getImpl(), t);
  std::int64_t cell = 0;
  // Solving with true restores the variable afterwards, so its value is copied to the cell by a
  // second goal while it is still fixed. The order within ZovAnd matters: the store runs after the
  // variable has its value.
  const bool found = m->solve(ZovAnd(goal, ZovStoreVarValue(solver, x.getImpl(), &cell)), true);
  // The restored solve leaves the domain as it was.
  EXPECT_EQ(x.getImpl()->getSize(), static_cast<std::int64_t>(domain.size()));
  return {found, cell};
}

TEST(MultipointSetNearGoalsTest, BisectionMatchesTheReferenceOnEveryDomainAndTarget) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  for (const auto& domain : setNearDomains()) {
    const std::set<std::int64_t> values(domain.begin(), domain.end());
    // Going 3 beyond both ends covers targets outside the domain, where one of the one-sided goals
    // has no value to take.
    for (std::int64_t t = *values.begin() - 3; t <= *values.rbegin() + 3; ++t) {
      // Down is modelled as bisection over the values <= t and Up over those > t. On these sets
      // the bisection moves always one way, ending at the largest and the smallest value: {3, 8}
      // with t = 5 gives 3 for Down and 8 for Up.
      const std::set<std::int64_t> downSet = setNearKeep(values, *values.begin(), t);
      const std::set<std::int64_t> upSet = setNearKeep(values, t + 1, *values.rbegin());
      const struct {
        SetNearKind kind;
        const std::set<std::int64_t>* set;
      } rows[] = {{SetNearKind::Near, &values}, {SetNearKind::Down, &downSet}, {SetNearKind::Up, &upSet}};
      for (const auto& row : rows) {
        std::int64_t expected = 0;
        const bool exists = setNearReference(*row.set, t, &expected);
        const SetNearRun run = setNearRunGoal(solver, domain, row.kind, t);
        ASSERT_EQ(run.found, exists) << static_cast<int>(row.kind) << " t=" << t << " size " << domain.size();
        if (exists) {
          EXPECT_EQ(run.value, expected) << static_cast<int>(row.kind) << " t=" << t;
        }
      }
      // Bisection ends next to the target: the target itself, else its neighbour on one side.
      std::int64_t near = 0;
      ASSERT_TRUE(setNearReference(values, t, &near));
      // A neighbour need not be the nearest value. In the domain from -9 to 30, t = 10 equals the
      // first midpoint, so the search enters the low half and ends at 2, although 11 is only one
      // away.
      if (values.count(t)) {
        EXPECT_EQ(near, t);
      } else {
        auto above = values.upper_bound(t);
        const bool isSucc = above != values.end() && *above == near;
        const bool isPred = above != values.begin() && *std::prev(above) == near;
        EXPECT_TRUE(isSucc || isPred) << t;
      }
    }
  }
}

TEST(MultipointSetNearGoalsTest, WorkedExamplesOnZeroToTen) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  ZovManagerI* m = solver->getManager();
  ZovKSRIntVar x(m, 0, 10);
  // Solving with false keeps the result, so the variable can be read after the call.
  EXPECT_TRUE(m->solve(ZovSetNear(solver, x.getImpl(), 7), false));
  EXPECT_TRUE(x.getImpl()->isFixed());
  EXPECT_EQ(x.getImpl()->getValue(), 7);
  // With 7 removed, the first midpoint 5 leads to {6, 8, 9, 10}, then 8 leads to {6, 8}, and the
  // midpoint 7 is not below the target, so 6 is taken.
  ZovKSRIntVar y(m, 0, 10);
  y.removeValue(7);
  EXPECT_TRUE(m->solve(ZovSetNear(solver, y.getImpl(), 7), false));
  EXPECT_EQ(y.getImpl()->getValue(), 6);
}

// Under another constraint the goal still fixes the variable to a value the constraint allows, or
// fails when none is left.
TEST(MultipointSetNearGoalsTest, FailsWhenNoValueIsLeft) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  ZovManagerI* m = solver->getManager();
  ZovKSRIntVar x(m, 0, 4);
  // Each goal has no candidate here: nothing is <= -1, nothing in 0..4 is above 4, and no value is
  // both <= 2 and > 2. The failures must leave all five values in place.
  EXPECT_FALSE(m->solve(ZovSetNearDown(solver, x.getImpl(), -1), true));
  EXPECT_FALSE(m->solve(ZovSetNearUp(solver, x.getImpl(), 4), true));
  EXPECT_FALSE(m->solve(ZovAnd(ZovSetNearDown(solver, x.getImpl(), 2), ZovSetNearUp(solver, x.getImpl(), 2)), true));
  EXPECT_EQ(x.getImpl()->getSize(), 5);
}

// The nearer side wins; on a tie the coin of the solver's generator decides (0: the upper value).
TEST(MultipointSetNearGoalsTest, NearestChoosesTheCloserSideAndTheCoinBreaksTies) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  ZovManagerI* m = solver->getManager();
  for (const auto& domain : setNearDomains()) {
    const std::set<std::int64_t> values(domain.begin(), domain.end());
    for (std::int64_t t = *values.begin() - 2; t <= *values.rbegin() + 2; ++t) {
      std::int64_t d = 0;
      std::int64_t u = 0;
      const bool hasDown = setNearReference(setNearKeep(values, *values.begin(), t), t, &d);
      const bool hasUp = setNearReference(setNearKeep(values, t + 1, *values.rbegin()), t, &u);
      const std::int64_t seed = 11 + t;
      solver->getRandom()->reSeed(seed);
      // The domain is not empty, so at least one side exists. If t itself is in the domain, d
      // equals t at distance 0 and wins without a coin.
      std::int64_t expected = hasDown ? d : u;
      if (hasDown && hasUp) {
        if (t - d > u - t) expected = u;
        if (t - d == u - t) {
          // Draws the coin the goal is going to draw, then seeds again so that the goal starts
          // from the same generator state. Without the second seeding the goal would see the next
          // number instead.
          solver->getRandom()->reSeed(seed);
          expected = solver->getRandom()->getInt(2) == 0 ? u : d;
          solver->getRandom()->reSeed(seed);
        }
      }
      ZovKSRIntVar x(m, ZovIntValues{domain.data(), static_cast<std::int64_t>(domain.size())});
      std::int64_t cell = 0;
      ASSERT_TRUE(
          m->solve(ZovAnd(ZovSetNearest(solver, x.getImpl(), t), ZovStoreVarValue(solver, x.getImpl(), &cell)), true));
      EXPECT_EQ(cell, expected) << "t=" << t << " size " << domain.size();
    }
  }
  // {3, 7} around 5: both sides at distance 2, and the seeds reach both outcomes.
  const std::int64_t pair[] = {3, 7};
  std::set<std::int64_t> seen;
  for (std::int64_t seed = 1; seed <= 12; ++seed) {
    solver->getRandom()->reSeed(seed);
    // A new variable for each seed, because solving with false leaves the previous one fixed.
    ZovKSRIntVar x(m, ZovIntValues{pair, 2});
    ASSERT_TRUE(m->solve(ZovSetNearest(solver, x.getImpl(), 5), false));
    seen.insert(x.getImpl()->getValue());
  }
  EXPECT_EQ(seen, (std::set<std::int64_t>{3, 7}));
  // Here 3 is at distance 2 and 8 at distance 3, so the result does not depend on the generator.
  const std::int64_t far[] = {3, 8};
  ZovKSRIntVar z(m, ZovIntValues{far, 2});
  ASSERT_TRUE(m->solve(ZovSetNearest(solver, z.getImpl(), 5), false));
  EXPECT_EQ(z.getImpl()->getValue(), 3);
}

TEST(MultipointSetNearGoalsTest, DisplayAndEmptyHandles) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  ZovKSRIntVar x(solver->getManager(), 0, 3);
  std::int64_t cell = 0;
  const struct {
    ZovKSRGoalI* goal;
    const char* text;
  } rows[] = {{ZovSetNear(solver, x.getImpl(), 1), "ZovSetNear"},
              {ZovSetNearDown(solver, x.getImpl(), 1), "ZovSetNearDown"},
              {ZovSetNearUp(solver, x.getImpl(), 1), "ZovSetNearUp"},
              {ZovSetNearest(solver, x.getImpl(), 1), "ZovSetNearest"},
              {ZovStoreVarValue(solver, x.getImpl(), &cell), "ZovStoreVarValue"}};
  // Without a name, a goal displays the name of the function that made it; a name set later
  // replaces that text.
  for (const auto& row : rows) {
    std::ostringstream os;
    row.goal->display(os);
    EXPECT_EQ(os.str(), row.text);
  }
  ZovKSRGoalI* named = ZovSetNear(solver, x.getImpl(), 2);
  named->setName("towards two");
  std::ostringstream os;
  named->display(os);
  EXPECT_EQ(os.str(), "towards two");
  // A null solver or variable is refused when the goal is made, before any search.
  EXPECT_THROW(ZovSetNear(nullptr, x.getImpl(), 1), KivException);
  EXPECT_THROW(ZovSetNearest(solver, nullptr, 1), KivException);
}

}  // namespace
