// Long sums of models solved by the solver object: the solver converts them with the manager's sum
// mode on (a variable tied by an incremental sum constraint), and the searches find what an
// enumeration of every assignment finds: the optimum of 0-1 knapsacks and the solutions of linear
// equations with mixed signs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/solver/solver.h"

namespace {

struct SolverSumsKnapsack {
  std::vector<int> weight, value;
  int capacity = 0;
};

SolverSumsKnapsack solverSumsKnapsack(unsigned seed, int n) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> w(1, 20), v(1, 30);
  SolverSumsKnapsack k;
  int total = 0;
  for (int i = 0; i < n; ++i) {
    k.weight.push_back(w(rng));
    k.value.push_back(v(rng));
    total += k.weight.back();
  }
  k.capacity = total / 2;
  return k;
}

// The best value over every subset whose weight the test admits: the smallest when minimising, the
// largest otherwise (0 when none is admitted).
template <class Admits>
int solverSumsBestOfSubsets(const SolverSumsKnapsack& k, bool minimise, Admits admits) {
  const int n = static_cast<int>(k.weight.size());
  int best = minimise ? 1 << 30 : 0;
  for (std::uint32_t set = 0; set < (1u << n); ++set) {
    int weight = 0, value = 0;
    for (int i = 0; i < n; ++i)
      if (set & (1u << i)) {
        weight += k.weight[i];
        value += k.value[i];
      }
    if (admits(weight)) best = minimise ? std::min(best, value) : std::max(best, value);
  }
  return best;
}

// The best value within the capacity over every subset.
int solverSumsBestByEnumeration(const SolverSumsKnapsack& k) {
  return solverSumsBestOfSubsets(k, false, [&](int weight) { return weight <= k.capacity; });
}

TEST(SolverSums, TheSolverConvertsWithTheSumModeOn) {
  KivEnv env;
  {
    KivCP cp(env);
    EXPECT_TRUE(cp.getImpl()->getManager()->isSumMode());
    cp.end();
  }
  env.end();
}

// Knapsacks of 12 items, the value sum maximised: depth first and with the defaults on one worker,
// each proves the enumerated optimum.
TEST(SolverSums, KnapsacksProveTheEnumeratedOptimum) {
  for (unsigned seed : {3u, 17u, 2026u}) {
    const SolverSumsKnapsack k = solverSumsKnapsack(seed, 12);
    const int best = solverSumsBestByEnumeration(k);
    for (bool depthFirst : {true, false}) {
      KivEnv env;
      {
        KivModel model(env);
        KivNumExprArg weight(env, 0), value(env, 0);
        std::vector<KivIntVar> take;
        for (std::size_t i = 0; i < k.weight.size(); ++i) {
          take.emplace_back(env, 0, 1);
          weight = weight + k.weight[i] * take.back();
          value = value + k.value[i] * take.back();
        }
        model.add(weight <= k.capacity);
        model.add(KivMaximize(env, value));
        KivCP cp(env);
        cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
        cp.setParameterValue(ZovParamWorkers, 1);
        if (depthFirst) cp.setParameterValue(13, ZovDepthFirst);
        cp.getImpl()->extract(model.getImpl());
        ASSERT_TRUE(cp.solve()) << seed;
        EXPECT_EQ(cp.getObjValue(), best) << "seed " << seed << (depthFirst ? " depth first" : " default");
        cp.end();
        model.end();
      }
      env.end();
    }
  }
}

// The knapsack's objective in three forms, depth first and with the defaults on one worker: the value
// maximised within the capacity, the value minimised over the covers of the capacity (the weight at
// least it), and half the value maximised (a float objective); each solve ends at the enumerated
// optimum.
TEST(SolverSums, KnapsackObjectivesOfBothSensesAndAFloatOneReachTheEnumeratedOptimum) {
  enum Form { MaxValue, MinValueOfCover, MaxHalfValue };
  for (unsigned seed : {5u, 23u}) {
    const SolverSumsKnapsack k = solverSumsKnapsack(seed, 10);
    const int n = static_cast<int>(k.weight.size());
    const int bestCover = solverSumsBestOfSubsets(k, true, [&](int weight) { return weight >= k.capacity; });
    const int bestPack = solverSumsBestByEnumeration(k);
    for (Form form : {MaxValue, MinValueOfCover, MaxHalfValue}) {
      for (bool depthFirst : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << " form " << form << " depth first " << depthFirst);
        KivEnv env;
        {
          KivModel model(env);
          KivNumExprArg weight(env, 0), value(env, 0);
          std::vector<KivIntVar> take;
          for (int i = 0; i < n; ++i) {
            take.emplace_back(env, 0, 1);
            weight = weight + k.weight[i] * take.back();
            value = value + k.value[i] * take.back();
          }
          if (form == MinValueOfCover) {
            model.add(weight >= k.capacity);
            model.add(KivMinimize(env, value));
          } else {
            model.add(weight <= k.capacity);
            model.add(KivMaximize(env, form == MaxHalfValue ? 0.5 * value : value));
          }
          KivCP cp(env);
          cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
          cp.setParameterValue(ZovParamWorkers, 1);
          if (depthFirst) cp.setParameterValue(13, ZovDepthFirst);
          cp.getImpl()->extract(model.getImpl());
          ASSERT_TRUE(cp.solve());
          const double expected = form == MinValueOfCover ? bestCover
                                  : form == MaxHalfValue  ? 0.5 * bestPack
                                                          : bestPack;
          EXPECT_NEAR(cp.getObjValue(), expected, 1e-9);
          cp.end();
          model.end();
        }
        env.end();
      }
    }
  }
}

// sum(c[i] * x[i]) == rhs over ten variables in 0..2 and 0..1 with coefficients of both signs: every
// solution the search enumerates satisfies the equation, none twice, and their number is the
// enumerated one.
TEST(SolverSums, LinearEquationsCountTheEnumeratedSolutions) {
  const int n = 10;
  const struct {
    unsigned seed;
    int rhs;
  } cases[] = {{5, 0}, {11, 4}, {29, -3}};
  for (const auto& c : cases) {
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<int> magnitude(1, 3), sign(0, 1);
    std::vector<int> coefficient;
    for (int i = 0; i < n; ++i) coefficient.push_back(sign(rng) ? magnitude(rng) : -magnitude(rng));
    std::int64_t expected = 0;
    // Even variables take 0..2, odd ones 0..1: the assignments counted in that mixed radix.
    for (int code = 0; code < 7776; ++code) {
      int rest = code, sum = 0;
      for (int i = 0; i < n; ++i) {
        const int radix = i % 2 == 0 ? 3 : 2;
        sum += coefficient[i] * (rest % radix);
        rest /= radix;
      }
      if (sum == c.rhs) ++expected;
    }
    KivEnv env;
    {
      KivModel model(env);
      std::vector<KivIntVar> vars;
      KivNumExprArg sum(env, 0);
      for (int i = 0; i < n; ++i) {
        vars.emplace_back(env, 0, i % 2 == 0 ? 2 : 1);
        sum = sum + coefficient[i] * vars.back();
      }
      model.add(sum == c.rhs);
      KivCP cp(env);
      cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
      cp.getImpl()->extract(model.getImpl());
      cp.startNewSearch(new (env.getImpl()) ModelGenerateGoal(env.getImpl(), &vars));
      std::int64_t count = 0;
      std::set<std::vector<std::int64_t>> seen;
      while (cp.next()) {
        std::vector<std::int64_t> values;
        std::int64_t total = 0;
        for (int i = 0; i < n; ++i) {
          values.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(vars[i]))));
          total += coefficient[i] * values.back();
        }
        EXPECT_EQ(total, c.rhs);
        EXPECT_TRUE(seen.insert(values).second);
        ++count;
      }
      cp.endSearch();
      EXPECT_EQ(count, expected) << "seed " << c.seed;
      EXPECT_GT(count, 0);
      cp.end();
      model.end();
    }
    env.end();
  }
}

}  // namespace
