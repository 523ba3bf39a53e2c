// The optimality tolerances bound the improvement a search asks for: a solution must beat the
// incumbent by the larger of OptimalityTolerance and RelativeOptimalityTolerance times its value, so
// that a gap within them ends the search with the incumbent reported optimal. The sequences of
// solutions of a depth-first search over one variable are computed by hand; the search types and
// the workers end within the tolerances of the optimum found by enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

struct ToleranceCase {
  const char* name;
  bool maximise;
  KivInt lo, hi;
  double relative, absolute;
  // The objective values of the solutions a depth-first search reports, the first value tried being
  // the worst one.
  std::vector<KivInt> expected;
};

// Minimising x over [lo, hi] from the largest value down: after v the search asks for
// x <= floor(min(v - abs, v (1 - rel))). Maximising from the smallest up: after v (-v in the
// minimisation form) it asks for -x <= floor(min(-v - abs, -v (1 + rel))).
const ToleranceCase Cases[] = {
    {"relative half, minimise", false, 15, 100, 0.5, 1e-9, {100, 50, 25}},
    {"absolute ten, minimise", false, 15, 100, 0, 10, {100, 90, 80, 70, 60, 50, 40, 30, 20}},
    {"both, the larger holds", false, 15, 100, 0.1, 30, {100, 70, 40}},
    {"relative half, maximise", true, 0, 85, 0.5, 1e-9, {0, 1, 2, 3, 5, 8, 12, 18, 27, 41, 62}},
    {"defaults, minimise", false, 95, 100, 0.0001, 1e-9, {100, 99, 98, 97, 96, 95}},
};

struct OptimalityTolerance : ::testing::Test {
  KivEnv env;
  ~OptimalityTolerance() override { env.end(); }
};

TEST_F(OptimalityTolerance, AGapWithinTheTolerancesEndsTheSearch) {
  for (const ToleranceCase& c : Cases) {
    SCOPED_TRACE(c.name);
    KivModel model(env);
    KivIntVar x(env, c.lo, c.hi, "x");
    model.add(c.maximise ? KivMaximize(env, x) : KivMinimize(env, x));
    KivCP cp(env);
    cp.getImpl()->extract(model.getImpl());
    cp.setParameter("SearchType", "DepthFirst");
    cp.setParameter("Workers", 1);
    cp.setParameter("LogVerbosity", "Quiet");
    // Set after the extraction: the search reads the tolerances in force when it starts.
    cp.setParameter("RelativeOptimalityTolerance", c.relative);
    cp.setParameter("OptimalityTolerance", c.absolute);
    KivIntVarArray vars(env, 0);
    vars.add(x);
    KivSearchPhaseArray phases(env, 0);
    KivIntValueChooser values = c.maximise ? KivIntValueChooser(KivSelectSmallest(KivValue(env)))
                                           : KivIntValueChooser(KivSelectLargest(KivValue(env)));
    phases.add(KivSearchPhase(env, vars, KivIntVarChooser(KivSelectSmallest(KivVarIndex(env, vars))), values));
    cp.setSearchPhases(phases);
    std::vector<KivInt> found;
    cp.startNewSearch();
    while (cp.next()) found.push_back(static_cast<KivInt>(cp.getObjValue()));
    cp.endSearch();
    EXPECT_EQ(found, c.expected);
    ASSERT_TRUE(cp.solve());
    EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
    EXPECT_EQ(static_cast<KivInt>(cp.getObjValue()), c.expected.back());
    cp.end();
  }
}

// minimise 7 a + 5 b + 3 c + 2 d + 20 subject to a + b + c + d >= 12, a != b, c != d over 0..9.
struct WeightedModel {
  static constexpr KivInt Weights[4] = {7, 5, 3, 2};
  static bool holds(const KivInt* v) { return v[0] + v[1] + v[2] + v[3] >= 12 && v[0] != v[1] && v[2] != v[3]; }
  static KivInt cost(const KivInt* v) {
    KivInt s = 20;
    for (int i = 0; i < 4; ++i) s += Weights[i] * v[i];
    return s;
  }
  static KivInt optimum() {
    KivInt best = std::numeric_limits<KivInt>::max();
    KivInt v[4];
    for (v[0] = 0; v[0] <= 9; ++v[0])
      for (v[1] = 0; v[1] <= 9; ++v[1])
        for (v[2] = 0; v[2] <= 9; ++v[2])
          for (v[3] = 0; v[3] <= 9; ++v[3])
            if (holds(v)) best = std::min(best, cost(v));
    return best;
  }
};

// The largest objective value that still counts as an improvement on v (an integer objective).
double improvementBound(double v, double relative, double absolute) {
  return std::floor(std::min(v - absolute, v * (1 - relative)));
}

TEST_F(OptimalityTolerance, EverySearchTypeAndWorkersEndWithinTheTolerances) {
  const KivInt optimum = WeightedModel::optimum();
  ASSERT_EQ(optimum, 20 + 2 * 9 + 3 * 2 + 5 * 1);  // a 0, b 1, c 2, d 9
  for (const char* type : {"DepthFirst", "Restart", "Auto"}) {
    for (KivInt workers : {KivInt{1}, KivInt{-1}}) {
      for (double relative : {0.0, 0.3, 0.9}) {
        SCOPED_TRACE(std::string(type) + " workers " + std::to_string(workers) + " relative " +
                     std::to_string(relative));
        KivModel model(env);
        KivIntVarArray x(env, 4, 0, 9);
        model.add(x[0] + x[1] + x[2] + x[3] >= 12);
        for (int i : {0, 2}) {
          KivIntExprArray pair(env, 0);
          pair.add(x[i]);
          pair.add(x[i + 1]);
          model.add(KivAllDiff(env, pair));
        }
        model.add(KivMinimize(env, 7 * x[0] + 5 * x[1] + 3 * x[2] + 2 * x[3] + 20));
        KivCP cp(env);
        cp.getImpl()->extract(model.getImpl());
        cp.setParameter("SearchType", type);
        if (workers == -1)
          cp.setParameter("Workers", "Auto");
        else
          cp.setParameter("Workers", workers);
        cp.setParameter("LogVerbosity", "Quiet");
        cp.setParameter("RelativeOptimalityTolerance", relative);
        ASSERT_TRUE(cp.solve());
        EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
        KivInt v[4];
        for (int i = 0; i < 4; ++i) v[i] = static_cast<KivInt>(cp.getValue(KivNumVar(x[i])));
        EXPECT_TRUE(WeightedModel::holds(v));
        const double value = cp.getObjValue();
        EXPECT_EQ(value, static_cast<double>(WeightedModel::cost(v)));
        EXPECT_GE(value, static_cast<double>(optimum));
        // Nothing better than the bound of the reported value exists.
        EXPECT_LT(improvementBound(value, relative, 1e-9), static_cast<double>(optimum)) << value;
        if (relative == 0.0) {
          EXPECT_EQ(value, static_cast<double>(optimum));
        }
        cp.end();
      }
    }
  }
}

}  // namespace
