// Random small QEL LP/MIP models, each solved on the library road and its GMPL twin by glpsol: the
// status and the optimum agree, the decision values read back satisfy the rows as the generator
// knows them and give the reported objective, and the model written back as QEL reaches the same
// optimum. Models that read outside an index range end in an error that names the element.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kiv/algorithm.h"
#include "random_lp_models.h"
#include "random_lp_models_road.h"
#include "sweep_seeds.h"

namespace random_lp_models_test {

using random_lp_models::Expect;
using random_lp_models::Generator;
using random_lp_models::LibraryRun;
using random_lp_models::Model;
using random_lp_models::Outcome;
using random_lp_models::solveOnLibraryRoad;

inline std::string shown(const Model& m) {
  return "--- model\n" + m.qel + "--- data\n" + m.data + "--- GMPL twin\n" + m.gmpl;
}

// Solves the model of the seed on both roads and compares them.
inline void expectAgreement(const Model& m, const std::string& tag) {
  SCOPED_TRACE(shown(m));
  const random_lp_models::Reference ref = random_lp_models::solveWithGlpsol(m.gmpl);
  ASSERT_NE(ref.outcome, Outcome::Other) << ref.log;
  const LibraryRun run = solveOnLibraryRoad(m, tag);
  ASSERT_TRUE(run.generated) << run.messages;
  EXPECT_EQ(run.messages, "");
  switch (ref.outcome) {
    case Outcome::Optimal: {
      ASSERT_EQ(run.status, KivAlgorithm::Optimal) << ref.objective;
      const double optimum = ref.objective + m.objective.cst;
      EXPECT_NEAR(run.objective, optimum, 1e-6 * (1 + std::fabs(optimum))) << run.printed;
      ASSERT_EQ(run.values.size(), m.vars.size());
      EXPECT_EQ(m.faultOf(run.values), "");
      EXPECT_NEAR(m.objectiveAt(run.values), run.objective, 1e-6 * (1 + std::fabs(run.objective)));
      break;
    }
    case Outcome::Infeasible:
      EXPECT_EQ(run.status, KivAlgorithm::Infeasible);
      break;
    default:
      EXPECT_EQ(run.status, KivAlgorithm::Unbounded);
      break;
  }
}

class RandomLpModelsTest : public ::testing::TestWithParam<int> {};

// Seeds in blocks, so that the sweep spreads over the shards: its own 0 to 299, or the range that
// KIV_SWEEP_SEEDS=first:count names.
constexpr unsigned SeedsPerBlock = 25;

TEST_P(RandomLpModelsTest, AgreeWithGlpsol) {
  const SweepBlock seeds = sweepBlock(GetParam(), static_cast<unsigned>(GetParam()) * SeedsPerBlock, SeedsPerBlock);
  for (unsigned seed = seeds.begin; seed < seeds.end; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectAgreement(Generator(seed).make(), std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomLpModelsTest, ::testing::Range(0, sweepBlockCount(12, SeedsPerBlock)));

// An index outside its range, in a row or in the data file, is an error that names the element,
// never a solved model.
TEST(RandomLpModelsOutOfRangeTest, IsANamedError) {
  const auto [first, models] = sweepSeeds(1000, 12);
  for (std::uint32_t seed = first; seed < first + models; ++seed) {
    const Model m = Generator(seed).makeOutOfRange();
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + shown(m));
    const LibraryRun run = solveOnLibraryRoad(m, "range" + std::to_string(seed));
    for (const std::string& fragment : m.errorTexts)
      EXPECT_NE(run.messages.find(fragment), std::string::npos) << fragment << "\n" << run.messages;
    EXPECT_TRUE(run.values.empty());
    EXPECT_TRUE(!run.generated || run.status != KivAlgorithm::Optimal) << run.messages;
  }
}

// Models the sweep found wrong, each on a thread of its own (the bound walks of the evaluator keep
// their stack per thread: a fresh one grows under the walk).
struct FixtureCase {
  const char* name;
  const char* model;
  KivInt status;
  double objective;
};

class RandomLpModelsFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(RandomLpModelsFixtureTest, SolvesToTheReference) {
  const FixtureCase& c = GetParam();
  Model m;
  m.qel = c.model;
  LibraryRun run;
  std::thread([&] { run = solveOnLibraryRoad(m, c.name); }).join();
  ASSERT_TRUE(run.generated) << run.messages;
  EXPECT_EQ(run.messages, "");
  EXPECT_EQ(run.status, c.status) << run.solved;
  if (c.status == KivAlgorithm::Optimal) {
    EXPECT_NEAR(run.objective, c.objective, 1e-9);
  }
}

const FixtureCase FixtureCases[] = {
    // Three empty sums under abs in a forall: the bound walk asked the first sum while the second
    // one's walk grew the walk stack under it (a read and write of freed memory). abs(0) >= 4 has
    // no solution (glpsol: infeasible).
    {"EmptySumsUnderAbsInAForall",
     "tuple P { int u; int v; }\n{P} Ps = {};\ndvar int x[1..1] in -3..-3;\ndvar int y[Ps] in 0..4;\n"
     "minimize x[1];\nsubject to {\n  forall(i in 1..1) abs(sum(<s, t> in Ps: s == i) y[<s, t>] - sum(<s, t> in "
     "Ps: s == i + 1) y[<s, t>] - sum(j in 1..1: j > 100) x[j]) >= 4;\n}\n",
     KivAlgorithm::Infeasible, 0},
    // An unbounded MIP that the branch and bound's root solve took for an infeasible one: b = 0,
    // y = 1.2 is feasible and z grows without bound (glpsol: unbounded).
    {"UnboundedMipWithAForcedContinuousColumn",
     "dvar float+ z;\ndvar boolean b;\ndvar float y in 0..4;\nminimize b - z;\nsubject to {\n  -2.5 * y <= -3;\n}\n",
     KivAlgorithm::Unbounded, 0},
    // The same with abs of an integer expression (0-1 variables of the linearisation).
    {"UnboundedMipWithANonConvexAbs",
     "dvar float+ z;\ndvar int x in -3..3;\nminimize x - z;\nsubject to {\n  abs(-3 * x) >= 0;\n}\n",
     KivAlgorithm::Unbounded, 0},
    // Two equal rows beside integer columns: the branch and bound's preprocessing called the
    // problem infeasible (glpsol: -17.75, v1 = v2 = 4, v4 = 4.5, v5 = 1).
    {"EqualRowsBesideIntegerColumns",
     "dvar float v1 in 0..4;\ndvar float v2 in 0..4;\ndvar float v3 in 0..4.5;\ndvar float v4 in 0..4.5;\n"
     "dvar float v5 in 0..1;\ndvar int v6 in -3..0;\ndvar int v7 in 0..3;\ndvar int v8 in -3..0;\n"
     "minimize -2 * v1 - 0.75 * v2 + 5 * v3 - 0.5 * v4 - 1.5 * v5 - 3;\nsubject to {\n  v1 + v3 + v4 + v5 <= 14.5;\n"
     "  v1 + v3 + v4 + v5 <= 14.5;\n  -12 <= v6 + v1 + v7 + v2 + v8 + v3;\n}\n",
     KivAlgorithm::Optimal, -17.75},
    // A minimum and a disjunction over a boolean: the 1e-9 margin that widened the bounds made
    // the choice rows' big-M values 2.000000005 and 3.000000005, a hair above the ranges they cover,
    // and Cbc's preprocessing then cut off x = 1 (0 instead of -2; glpsol: -2, x = 1).
    {"MinimumAndDisjunctionOverABoolean",
     "dvar boolean x;\nminimize -2 * x;\nsubject to {\n  minl(0, 1 - 3 * x) <= 0;\n  (2 <= 2) || (x >= 0.5);\n}\n",
     KivAlgorithm::Optimal, -2},
    // min(2 x, 0) is 0 on 1..4: a choice row of the minimum that the minimum's own range seemed
    // to make redundant must stay (glpsol: infeasible).
    {"MinimumWhoseRangeMeetsItsArgument",
     "dvar int x in 1..4;\nminimize x;\nsubject to {\n  minl(2 * x, 0) <= -1;\n}\n", KivAlgorithm::Infeasible, 0},
    // Rows that cannot hold together (x + 4 w <= 15) around a non-convex piecewise term: the
    // bounds the rows imply drove each other apart until the function's value at them was
    // infinite, and the LP library stopped the process on it (glpsol: infeasible).
    {"InfeasibleRowsAroundANonConvexPiecewiseTerm",
     "dvar int x in -2..3;\ndvar float w in -2..3;\nminimize piecewise{-1 -> -1; 1 -> 0; -1000} x;\nsubject to {\n"
     "  x + 4 * w >= 20;\n  4 * x + w <= 1;\n}\n",
     KivAlgorithm::Infeasible, 0},
    // A minimum, a disjunction and a piecewise objective over a boolean (glpsol: -1, x = 1).
    {"PiecewiseObjectiveBesideAMinimumAndADisjunction",
     "dvar boolean x;\nminimize 1 + piecewise{-3 -> -1; -2 -> 1; 2} x;\nsubject to {\n  minl(0, -3 * x + 1) <= 0;\n"
     "  (2 <= 2) || (-2 * x <= -1);\n}\n",
     KivAlgorithm::Optimal, -1},
    // A piecewise term of a general integer column beside disjunctions and minima: the two-step
    // rounding cuts at the root raised its bound to -25.67 past the optimum, and -25 was called
    // optimal (glpsol: -28, x = [-2, -2, -3, 2], y = [0, 0, 0, 0]).
    {"PiecewiseTermOfAGeneralIntegerBesideDisjunctions",
     "int nb = 4;\n"
     "range I = 1..nb;\n"
     "int md = 3;\n"
     "int a[I] = [-6, 0, 9, -4];\n"
     "float cf[I] = [4, 2, 3, 6];\n"
     "float zcap[I] = [3.5, 5, 4, 4.5];\n"
     "int lo[I] = [-2, -3, -3, 1];\n"
     "int hi[I] = [-2, -2, 0, 6];\n"
     "int amin = min(i in I) a[i];\n"
     "int amax = max(i in I) a[i];\n"
     "int cnt = card({i | i in I: a[i] > 0});\n"
     "int ycap = maxl(minl(amax, 4), 1);\n"
     "int q[i in I] = a[i] div 2 + a[i] % 3;\n"
     "float w[i in I] = (a[i] > amin) ? cf[i] : cf[i] / 2;\n"
     "tuple P { int u; int v; }\n"
     "{P} Ps = {<1, 3>, <1, 4>, <2, 3>, <3, 4>};\n"
     "{int} Pos = {i | i in I: a[i] > 0};\n"
     "dvar int x[i in I] in lo[i]..hi[i];\n"
     "dvar float z[i in I] in 0..zcap[i];\n"
     "dvar int y[Ps] in 0..ycap;\n"
     "dexpr float load[i in I] = x[i] + sum(p in Ps: p.u == i) y[p];\n"
     "dexpr float tot = sum(i in I) w[i] * z[i];\n"
     "constraint c3[I];\n"
     "minimize sum(<s, t> in Ps: s == 3) y[<s, t>] + sum(<s, t> in Ps: s == 4) y[<s, t>] + sum(j in I: a[j] >= amin + "
     "1) a[j] * x[j] + piecewise{2 -> 1; -1 -> 2; 0} x[4];\n"
     "subject to {\n"
     "  -35.5 <= sum(j in I: j != 4) w[j] * x[j] + sum(j in I: a[j] >= amin + 1) a[j] * x[j] + -1 * x[2] + 3 <= -2;\n"
     "  forall(i in I: i mod 2 == 0) c1: !(sum(<s, t> in Ps: s == 1) y[<s, t>] + 3 <= 5) || !(sum(<s, t> in Ps: s == "
     "i) y[<s, t>] + 4 >= 13);\n"
     "  forall(i in I) {\n"
     "    if (q[i] >= 0) {\n"
     "      !(sum(<s, t> in Ps: s == i) y[<s, t>] >= 3 && load[(i % nb) + 1] + 1 >= 3);\n"
     "    }\n"
     "  }\n"
     "  forall(i in I) c3[i]: minl(sum(p in Ps: p.v > i) a[p.u] * y[p], load[i] + 4) <= 1;\n"
     "  forall(i in I: a[i] > 100) x[i] >= 1000;\n"
     "  sum(i in I) (x[i] + z[i]) + sum(p in Ps) y[p] >= -8;\n"
     "}\n",
     KivAlgorithm::Optimal, -28},
};

INSTANTIATE_TEST_SUITE_P(Models, RandomLpModelsFixtureTest, ::testing::ValuesIn(FixtureCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return info.param.name; });

// Disjunctions, minima, maxima, absolute values and implications over two small integer columns,
// each against the enumeration of the integer points.
struct EnumeratedCase {
  const char* name;
  int low, high;  // the range of x and y
  const char* objective;
  const char* constraints;
  double (*value)(int x, int y);
  bool (*holds)(int x, int y);
};

const EnumeratedCase EnumeratedCases[] = {
    {"Disjunction", 0, 3, "3 * x + 2 * y", "(x >= 2) || (y >= 2);", [](int x, int y) { return 3.0 * x + 2.0 * y; },
     [](int x, int y) { return x >= 2 || y >= 2; }},
    {"MinimumBelow", -2, 3, "x - y", "minl(x, y) >= 1;", [](int x, int y) { return 1.0 * x - y; },
     [](int x, int y) { return std::min(x, y) >= 1; }},
    {"MaximumAbove", 0, 3, "x + y", "maxl(x, 2 * y - 1) >= 3;", [](int x, int y) { return 1.0 * x + y; },
     [](int x, int y) { return std::max(x, 2 * y - 1) >= 3; }},
    {"AbsoluteApart", -2, 2, "x + y", "abs(x - y) >= 2;", [](int x, int y) { return 1.0 * x + y; },
     [](int x, int y) { return std::abs(x - y) >= 2; }},
    {"Implication", -2, 2, "-x - y", "(x >= 1) => (y <= -1);", [](int x, int y) { return -1.0 * x - y; },
     [](int x, int y) { return x < 1 || y <= -1; }},
    {"AbsoluteAndMaximum", -3, 3, "y", "abs(2 * x - 3) <= 1;\n  maxl(x, y) == 2;", [](int, int y) { return 1.0 * y; },
     [](int x, int y) { return std::abs(2 * x - 3) <= 1 && std::max(x, y) == 2; }},
    {"DisjunctionOfExtrema", 0, 3, "2 * x + y", "(minl(x, y) <= -1) || (maxl(x, y) >= 3);",
     [](int x, int y) { return 2.0 * x + y; },
     [](int x, int y) { return std::min(x, y) <= -1 || std::max(x, y) >= 3; }},
    {"MinimumWithAConstant", -2, 2, "-x - 2 * y", "minl(0, 1 - 3 * x, y) >= -1;\n  (2 <= 2) || (x >= 1);",
     [](int x, int y) { return -1.0 * x - 2.0 * y; },
     [](int x, int y) {
       return std::min({0, 1 - 3 * x, y}) >= -1;
     }},
    {"MaximumBetweenBounds", -2, 2, "x - y", "maxl(x, y, -1) <= 0;\n  minl(x, y) >= -1;",
     [](int x, int y) { return 1.0 * x - y; },
     [](int x, int y) {
       return std::max({x, y, -1}) <= 0 && std::min(x, y) >= -1;
     }},
    {"ImplicationOverBooleans", 0, 1, "2 * x + y", "(x == 0) => (y == 1);", [](int x, int y) { return 2.0 * x + y; },
     [](int x, int y) { return x != 0 || y == 1; }},
    {"InfeasibleMinimum", 1, 4, "x + y", "minl(2 * x, y, 0) <= -1;", [](int x, int y) { return 1.0 * x + y; },
     [](int x, int y) {
       return std::min({2 * x, y, 0}) <= -1;
     }},
    {"InfeasibleMaximum", -4, -1, "x + y", "maxl(2 * x, y, 0) >= 1;", [](int x, int y) { return 1.0 * x + y; },
     [](int x, int y) {
       return std::max({2 * x, y, 0}) >= 1;
     }},
};

class RandomLpModelsEnumeratedTest : public ::testing::TestWithParam<EnumeratedCase> {};

TEST_P(RandomLpModelsEnumeratedTest, SolvesToTheEnumeratedOptimum) {
  const EnumeratedCase& c = GetParam();
  bool feasible = false;
  double best = 0;
  for (int x = c.low; x <= c.high; ++x)
    for (int y = c.low; y <= c.high; ++y)
      if (c.holds(x, y) && (!feasible || c.value(x, y) < best)) {
        best = c.value(x, y);
        feasible = true;
      }
  const std::string range = std::to_string(c.low) + ".." + std::to_string(c.high);
  Model m;
  m.qel = "dvar int x in " + range + ";\ndvar int y in " + range + ";\nminimize " + c.objective +
          ";\nsubject to {\n  " + c.constraints + "\n}\n";
  SCOPED_TRACE(m.qel);
  LibraryRun run;
  std::thread([&] { run = solveOnLibraryRoad(m, c.name); }).join();
  ASSERT_TRUE(run.generated) << run.messages;
  EXPECT_EQ(run.messages, "");
  EXPECT_EQ(run.status, feasible ? KivAlgorithm::Optimal : KivAlgorithm::Infeasible) << run.solved;
  if (feasible) {
    EXPECT_NEAR(run.objective, best, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RandomLpModelsEnumeratedTest, ::testing::ValuesIn(EnumeratedCases),
                         [](const ::testing::TestParamInfo<EnumeratedCase>& info) { return info.param.name; });

}  // namespace random_lp_models_test
