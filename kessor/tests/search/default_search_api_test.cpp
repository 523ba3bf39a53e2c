// Whole searches through the solver object without a goal: the default search gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "../solver/search_support.h"
#include "test_sizes.h"

namespace {

constexpr KivInt DefaultSearchApiParamSearchType = 13;
constexpr KivInt ParamImpactMeasures = 18;

std::int64_t countAll(LaSolver& h) {
  h.cp.startNewSearch();
  std::int64_t count = 0;
  while (h.cp.next()) {
    for (std::size_t i = 0; i < h.vars.size(); ++i) EXPECT_TRUE(h.engine(i)->isFixed());
    ++count;
  }
  h.cp.endSearch();
  return count;
}

ZovLaObject* laSum(LaSolver& h, const std::vector<ZovLaObject*>& terms) { return ZovLaSum::make(h.la, h.array(terms)); }

TEST(DefaultSearchApi, QueensOfEightWithoutGoal) {
  for (double measures : {-1.0, 0.0, 1.0}) {
    SCOPED_TRACE(measures);
    LaSolver h;
    h.queens(8);
    h.install();
    h.oneWorker();
    h.cp.setParameterValue(DefaultSearchApiParamSearchType, 24);
    h.cp.setParameterValue(ParamImpactMeasures, measures);
    EXPECT_EQ(countAll(h), countQueens(8));
    EXPECT_TRUE(h.cp.solve());
  }
}

TEST(DefaultSearchApi, MagicSquareOfThreeHasEightSolutions) {
  LaSolver h;
  h.free(9, 1, 9);
  std::vector<ZovLaObject*> all(h.vars.begin(), h.vars.end());
  h.la->addObject(ZovLaAlldiff::make(h.la, h.array(all)));
  const int lines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6}, {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};
  for (const auto& l : lines)
    h.la->addObject(ZovLaEqual::make(h.la, laSum(h, {all[l[0]], all[l[1]], all[l[2]]}), h.num(15)));
  h.install();
  h.oneWorker();
  h.cp.setParameterValue(DefaultSearchApiParamSearchType, 24);
  EXPECT_EQ(countAll(h), 8);
}

TEST(DefaultSearchApi, SendMoreMoneyHasOneSolution) {
  enum { S, E, N, D, M, O, R, Y };
  LaSolver h;
  h.free(8, 0, 9);
  std::vector<ZovLaObject*> v(h.vars.begin(), h.vars.end());
  h.la->addObject(ZovLaAlldiff::make(h.la, h.array(v)));
  h.la->addObject(ZovLaDiff::make(h.la, v[S], h.num(0)));
  h.la->addObject(ZovLaDiff::make(h.la, v[M], h.num(0)));
  // SEND + MORE - MONEY = 0, one coefficient per letter.
  const std::int64_t coefficients[] = {1000, 91, -90, 1, -9000, -900, 10, -1};
  ZovLaObject* total = h.la->makeScalProd(ZovLaIntArray::make(h.la, 8, coefficients), h.array(v));
  h.la->addObject(ZovLaEqual::make(h.la, total, h.num(0)));
  h.install();
  h.cp.setParameterValue(DefaultSearchApiParamSearchType, 24);
  h.cp.startNewSearch();
  std::int64_t count = 0;
  while (h.cp.next()) {
    ++count;
    auto number = [&](std::initializer_list<int> digits) {
      std::int64_t r = 0;
      for (int d : digits) r = r * 10 + h.engine(static_cast<std::size_t>(d))->getValue();
      return r;
    };
    EXPECT_EQ(number({S, E, N, D}), 9567);
    EXPECT_EQ(number({M, O, R, E}), 1085);
    EXPECT_EQ(number({M, O, N, E, Y}), 10652);
  }
  h.cp.endSearch();
  EXPECT_EQ(count, 1);
}

// Seven marks, optimal at 25; KIV_LARGE_TESTS=1 proves eight, optimal at 34.
TEST(DefaultSearchApi, GolombRulerIsProvedOptimal) {
  LaSolver h;
  h.golomb(sized(7, 8));
  h.install();
  h.cp.setParameterValue(DefaultSearchApiParamSearchType, 24);
  ASSERT_TRUE(h.cp.solve());
  EXPECT_EQ(h.cp.getStatus(), 2);
  EXPECT_EQ(h.cp.getObjValue(), sized(25, 34));
}

// Twenty items, capacity 328: the optimum of the 0-1 knapsack by dynamic programming over the
// capacity, against the default search's maximisation over the same data.
TEST(DefaultSearchApi, KnapsackOfTwentyItemsIsOptimalAtTheDynamicProgrammesValue) {
  const std::int64_t weights[] = {27, 43, 33, 45, 23, 13, 48, 32, 36, 28, 23, 23, 17, 38, 49, 50, 29, 26, 45, 28};
  const std::int64_t values[] = {60, 34, 48, 22, 12, 58, 48, 30, 12, 10, 16, 30, 36, 18, 16, 14, 20, 34, 16, 54};
  constexpr std::int64_t Capacity = 328;
  constexpr int Items = 20;
  std::vector<std::int64_t> best(Capacity + 1, 0);
  for (int i = 0; i < Items; ++i)
    for (std::int64_t c = Capacity; c >= weights[i]; --c) best[c] = std::max(best[c], best[c - weights[i]] + values[i]);
  ASSERT_EQ(best[Capacity], 452);

  LaSolver h;
  h.free(Items, 0, 1);
  std::vector<ZovLaObject*> take(h.vars.begin(), h.vars.end());
  ZovLaObject* weight = h.la->makeScalProd(ZovLaIntArray::make(h.la, Items, weights), h.array(take));
  h.la->addObject(ZovLaLessOrEqual::make(h.la, weight, h.num(Capacity)));
  ZovLaObject* value = h.la->makeScalProd(ZovLaIntArray::make(h.la, Items, values), h.array(take));
  h.la->addObject(ZovLaObjective::makeSimple(h.la, 0, value));
  h.install();
  h.cp.setParameterValue(DefaultSearchApiParamSearchType, 24);
  ASSERT_TRUE(h.cp.solve());
  EXPECT_EQ(h.cp.getStatus(), 2);
  EXPECT_EQ(h.cp.getObjValue(), best[Capacity]);
  std::int64_t w = 0, v = 0;
  for (int i = 0; i < Items; ++i) {
    w += weights[i] * h.engine(static_cast<std::size_t>(i))->getValue();
    v += values[i] * h.engine(static_cast<std::size_t>(i))->getValue();
  }
  EXPECT_LE(w, Capacity);
  EXPECT_EQ(v, best[Capacity]);
}

// The all-interval series of n: the permutations of 0..n-1 whose n - 1 differences of neighbours,
// taken absolute, are all different; counted by enumeration of the permutations.
std::int64_t allIntervalSeriesCount(int n) {
  std::vector<int> p(static_cast<std::size_t>(n));
  std::iota(p.begin(), p.end(), 0);
  std::int64_t count = 0;
  do {
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    bool ok = true;
    for (int i = 0; i + 1 < n && ok; ++i) {
      const auto d = static_cast<std::size_t>(std::abs(p[i + 1] - p[i]));
      ok = !seen[d];
      seen[d] = true;
    }
    count += ok ? 1 : 0;
  } while (std::next_permutation(p.begin(), p.end()));
  return count;
}

// x in 0..n-1 all different, d[i] = |x[i+1] - x[i]| in 1..n-1 all different, as a user states it.
void allIntervalModel(LaSolver& h, int n) {
  h.free(n, 0, n - 1);
  std::vector<ZovLaObject*> x(h.vars.begin(), h.vars.end()), d;
  for (int i = 0; i + 1 < n; ++i) {
    ZovLaIntVar* di = h.la->addIntVar(1, n - 1);
    d.push_back(di);
    ZovLaObject* gap = ZovLaAbs::make(h.la, ZovLaMinus::make(h.la, x[i + 1], x[i]));
    h.la->addObject(ZovLaEqual::make(h.la, di, gap));
  }
  h.la->addObject(ZovLaAlldiff::make(h.la, h.array(x)));
  h.la->addObject(ZovLaAlldiff::make(h.la, h.array(d)));
  h.install();
  h.oneWorker();
}

// Every solution counted by the search the solver chooses (the restart search) and depth first.
TEST(DefaultSearchApi, AllIntervalSeriesAreCountedWhole) {
  for (int n : {3, 5, 6, 7}) {
    const std::int64_t expected = allIntervalSeriesCount(n);
    for (double searchType : {-1.0, 24.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " search type " << searchType);
      LaSolver h;
      allIntervalModel(h, n);
      if (searchType > 0) h.cp.setParameterValue(DefaultSearchApiParamSearchType, searchType);
      EXPECT_EQ(countAll(h), expected);
    }
  }
}

// The engine memory in use when a count by the restart search stops at a branch limit, its dives
// of one fail each (so that there are many of them).
std::uint64_t allIntervalMemoryAtBranchLimit(double branches) {
  LaSolver h;
  allIntervalModel(h, 8);
  auto set = [&](const char* name, double value) {
    h.cp.setParameterValue(h.solver->getParameters()->getParameterByName(name)->id, value);
  };
  set("RestartFailLimit", 1);
  set("RestartGrowthFactor", 1);
  set("BranchLimit", branches);
  h.cp.startNewSearch();
  while (h.cp.next()) {
  }
  const std::uint64_t used = h.solver->getMemoryUsage();
  h.cp.endSearch();
  return used;
}

// The restart search's loop of dives, run for a count: its memory does not grow with the dives
// (each dive's goals and fail limit are reclaimed when the dive is over).
TEST(DefaultSearchApi, RestartDivesOfACountLeaveNoMemoryBehind) {
  const std::uint64_t few = allIntervalMemoryAtBranchLimit(500);
  const std::uint64_t many = allIntervalMemoryAtBranchLimit(4000);
  EXPECT_LT(many, few + (32u << 10)) << few << " bytes after 500 branches, " << many << " after 4000";
}

}  // namespace
