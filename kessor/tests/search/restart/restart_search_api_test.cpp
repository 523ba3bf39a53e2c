// Whole solves through the solver object with the search type Restart: solution sets and optima
// against enumeration, for several seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../solver/search_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/impacts.h"
#include "zovp/search/restart/restart_search.h"
#include "zovp/solver/parameters.h"
#include "zovp/vars/int_var.h"

namespace {

constexpr KivInt RestartSearchApiParamSearchType = 13;
constexpr KivInt ParamRandomSeed = 14;
constexpr KivInt ParamRestartFailLimit = 15;
constexpr KivInt ParamRestartExtend = 1067;
constexpr KivInt ParamSACLimit = 1104;
constexpr KivInt RestartSearchApiParamImpactMeasures = 18;
constexpr KivInt ParamRestartInitImpact = 1075;
constexpr KivInt ParamRestartExtendProportion = 1124;
constexpr KivInt ParamRestartUseNoGoods = 1100;
constexpr KivInt ParamRestartOptReplayProp = 1131;
constexpr KivInt ParamRestartTreeFix = 1093;

using Assignment = std::vector<std::int64_t>;

std::set<Assignment> distinctSolutions(LaSolver& h) {
  std::set<Assignment> seen;
  h.cp.startNewSearch();
  while (h.cp.next()) {
    Assignment a;
    for (std::size_t i = 0; i < h.vars.size(); ++i) {
      EXPECT_TRUE(h.engine(i)->isFixed());
      a.push_back(h.engine(i)->getValue());
    }
    seen.insert(a);
  }
  h.cp.endSearch();
  return seen;
}

// Every solution reached, over all restarts, is one of the enumerated ones, and each of them is
// reached; the search ends once a dive exhausts its tree.
TEST(RestartSearchApi, QueensSolutionSetsMatchEnumeration) {
  struct Case {
    int n;
    double extend;
    double measures;
  };
  const Case cases[] = {{6, 1, 0}, {7, 1, -1}, {8, 1, 0}, {8, 0, 0}, {7, 0, 1}};
  // Each case on one seed; KIV_LARGE_TESTS=1 runs every case on three.
  const std::vector<int> seeds = std::getenv("KIV_LARGE_TESTS") ? std::vector<int>{3, 0, 4} : std::vector<int>{3};
  for (const Case& c : cases) {
    const std::set<Assignment> expected = queensByEnumeration(c.n);
    for (int seed : seeds) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << " extend " << c.extend << " seed " << seed);
      LaSolver h;
      h.queens(c.n);
      h.install();
      h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
      h.cp.setParameterValue(ParamRandomSeed, seed);
      h.solver->setInternalParameterValue(ParamRestartExtend, c.extend);
      h.cp.setParameterValue(RestartSearchApiParamImpactMeasures, c.measures);
      EXPECT_EQ(distinctSolutions(h), expected);
    }
  }
}

TEST(RestartSearchApi, SolveStopsOnAValidSolution) {
  for (int seed = 0; seed < 5; ++seed) {
    LaSolver h;
    h.queens(12);
    h.install();
    h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
    h.cp.setParameterValue(ParamRandomSeed, seed);
    ASSERT_TRUE(h.cp.solve()) << seed;
    std::vector<std::int64_t> q;
    for (std::size_t i = 0; i < h.vars.size(); ++i) {
      ASSERT_TRUE(h.engine(i)->isFixed()) << seed;
      q.push_back(h.engine(i)->getValue());
    }
    for (std::size_t i = 0; i < q.size(); ++i)
      for (std::size_t j = i + 1; j < q.size(); ++j) {
        EXPECT_NE(q[i], q[j]) << seed;
        EXPECT_NE(std::abs(q[i] - q[j]), static_cast<std::int64_t>(j - i)) << seed;
      }
  }
}

TEST(RestartSearchApi, InfeasibleModelEndsWithoutSolution) {
  LaSolver h;
  h.queens(3);
  h.install();
  h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
  EXPECT_FALSE(h.cp.solve());
  EXPECT_TRUE(distinctSolutions(h).empty());
}

// The Golomb rulers of 6 and 7 marks: 17 and 25, proved optimal.
TEST(RestartSearchApi, GolombRulersAreProvedOptimal) {
  const std::pair<int, double> rulers[] = {{6, 17}, {7, 25}};
  // Seven marks on one seed (each proof takes seconds under the sanitizers); KIV_LARGE_TESTS=1 runs
  // both rulers on every seed.
  const bool large = std::getenv("KIV_LARGE_TESTS") != nullptr;
  for (const auto& [marks, optimum] : rulers) {
    for (int seed : {1, 0, 2, 4, 3}) {
      if (marks == 7 && seed != 1 && !large) continue;
      SCOPED_TRACE(testing::Message() << marks << " marks, seed " << seed);
      LaSolver h;
      h.golomb(marks);
      h.install();
      h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
      h.cp.setParameterValue(ParamRandomSeed, seed);
      ASSERT_TRUE(h.cp.solve());
      EXPECT_EQ(h.cp.getStatus(), 2);
      EXPECT_EQ(h.cp.getObjValue(), optimum);
    }
  }
}

// Knapsacks of ten items: the restart search's optimum equals the best of all 1024 subsets, and
// the status is optimal only with that value.
// Random 0-1 knapsacks of ten items, the optimum by enumeration; each solved by the restart search
// on the seeds given, under a fail limit.
void restartApiKnapsacks(int instances, const std::vector<int>& seedOffsets, double failLimit) {
  std::mt19937_64 rng(20261229);
  for (int instance = 0; instance < instances; ++instance) {
    const int n = 10;
    std::vector<std::int64_t> weight(n), value(n);
    std::int64_t total = 0;
    for (int i = 0; i < n; ++i) {
      weight[static_cast<std::size_t>(i)] = 1 + static_cast<std::int64_t>(rng() % 20);
      value[static_cast<std::size_t>(i)] = 1 + static_cast<std::int64_t>(rng() % 30);
      total += weight[static_cast<std::size_t>(i)];
    }
    const std::int64_t capacity = total / 2;
    std::int64_t best = 0;
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::int64_t w = 0, v = 0;
      for (int i = 0; i < n; ++i)
        if (mask & (1 << i)) {
          w += weight[static_cast<std::size_t>(i)];
          v += value[static_cast<std::size_t>(i)];
        }
      if (w <= capacity) best = std::max(best, v);
    }
    for (int offset : seedOffsets) {
      const int seed = instance + offset;
      SCOPED_TRACE(testing::Message() << "instance " << instance << " seed " << seed << " fail limit " << failLimit);
      LaSolver h;
      h.free(n, 0, 1);
      std::vector<ZovLaObject*> x(h.vars.begin(), h.vars.end());
      ZovLaObject* load = h.la->makeScalProd(ZovLaIntArray::make(h.la, n, weight.data()), h.array(x));
      ZovLaObject* gain = h.la->makeScalProd(ZovLaIntArray::make(h.la, n, value.data()), h.array(x));
      h.la->addObject(ZovLaLessOrEqual::make(h.la, load, h.num(static_cast<double>(capacity))));
      h.la->addObject(ZovLaObjective::makeSimple(h.la, 0, gain));
      h.install();
      h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
      h.cp.setParameterValue(ParamRandomSeed, seed);
      h.cp.setParameterValue(ParamRestartFailLimit, failLimit);
      ASSERT_TRUE(h.cp.solve());
      EXPECT_EQ(h.cp.getStatus(), 2);
      EXPECT_EQ(h.cp.getObjValue(), static_cast<double>(best));
    }
  }
}

TEST(RestartSearchApi, KnapsackOptimaMatchEnumeration) { restartApiKnapsacks(6, {0, 7}, 100); }

// A fail limit of 1: the optimum is proved through many proof portfolios, whose abandoned paths over
// the 0-1 variables (removals recorded before the equalities they become) turn into no-goods.
TEST(RestartSearchApi, KnapsackOptimaUnderATinyFailLimit) { restartApiKnapsacks(3, {0}, 1); }

// The singleton pass keeps every solution: it only removes values no solution uses.
TEST(RestartSearchApi, SingletonPassKeepsTheSolutionSet) {
  const std::set<Assignment> expected = queensByEnumeration(6);
  for (double limit : {1.0, 2.0, 6.0}) {
    SCOPED_TRACE(limit);
    LaSolver h;
    h.queens(6);
    h.install();
    h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
    h.solver->setInternalParameterValue(ParamSACLimit, limit);
    EXPECT_EQ(distinctSolutions(h), expected);
  }
}

// The bound improvement writes its trace only above Quiet, and the optimum is unchanged.
TEST(RestartSearchApi, BoundImprovementTrace) {
  constexpr KivInt ParamRestartVerbosity = 1103;
  for (double verbosity : {20.0, 21.0, 22.0}) {
    SCOPED_TRACE(verbosity);
    LaSolver h;
    h.golomb(6);
    h.install();
    h.oneWorker();
    h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
    std::ostringstream log;
    h.solver->setOut(log);
    h.solver->setInternalParameterValue(ParamRestartVerbosity, verbosity);
    ASSERT_TRUE(h.cp.solve());
    EXPECT_EQ(h.cp.getObjValue(), 17);
    const std::string text = log.str();
    EXPECT_EQ(text.find("> Impv bound") != std::string::npos, verbosity > 20);
    if (verbosity <= 20) {
      EXPECT_EQ(text.find("> Improved bound = "), std::string::npos);
    }
    EXPECT_EQ(text.find(" .. Try : [") != std::string::npos, verbosity >= 22);
  }
}

// The automatic search type is the restart search: counted by next(), every solution comes once,
// over all dives and extensions, whatever the seed and with the plain portfolio of strategies too.
TEST(RestartSearchApi, AutoCountsEverySolutionOnce) {
  struct Case {
    int n;
    double extend;
  };
  const Case cases[] = {{7, 1}, {6, 1}, {8, 1}, {8, 0}, {6, 0}};
  for (const Case& c : cases) {
    const std::set<Assignment> expected = queensByEnumeration(c.n);
    for (int seed : {2, 0, 5}) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << " extend " << c.extend << " seed " << seed);
      LaSolver h;
      h.queens(c.n);
      h.install();
      h.oneWorker();
      h.cp.setParameterValue(ParamRandomSeed, seed);
      h.solver->setInternalParameterValue(ParamRestartExtend, c.extend);
      EXPECT_EQ(h.solver->getDefaultSearch()->getSearchType(), ZovRestart);
      h.cp.startNewSearch();
      std::set<Assignment> seen;
      std::int64_t count = 0;
      while (h.cp.next()) {
        EXPECT_NE(h.solver->getDefaultSearch()->getRestartSearch(), nullptr);
        Assignment a;
        for (std::size_t i = 0; i < h.vars.size(); ++i) a.push_back(h.engine(i)->getValue());
        EXPECT_TRUE(seen.insert(a).second);
        ++count;
      }
      h.cp.endSearch();
      EXPECT_EQ(count, static_cast<std::int64_t>(expected.size()));
      EXPECT_EQ(seen, expected);
    }
  }
}

// Under the automatic search type the Golomb rulers of 7 and 8 marks are proved optimal (25, 34).
TEST(RestartSearchApi, AutoProvesGolombOptimal) {
  struct Case {
    int marks;
    double optimum;
    int seed;
  };
  // The proof on eight marks takes minutes under the sanitizers, on seven marks seconds:
  // KIV_LARGE_TESTS=1 adds eight marks and more seeds.
  std::vector<Case> cases{Case{7, 25, 3}};
  if (std::getenv("KIV_LARGE_TESTS")) cases = {Case{8, 34, 3}, Case{7, 25, 3}, Case{7, 25, 1}, Case{7, 25, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.marks << " marks, seed " << c.seed);
    LaSolver h;
    h.golomb(c.marks);
    h.install();
    h.cp.setParameterValue(ParamRandomSeed, c.seed);
    EXPECT_EQ(h.solver->getDefaultSearch()->getSearchType(), ZovRestart);
    ASSERT_TRUE(h.cp.solve());
    EXPECT_EQ(h.cp.getStatus(), 2);
    EXPECT_EQ(h.cp.getObjValue(), c.optimum);
  }
}

// The optimisation's first step stores the objective's proved lower bound as the default search's
// best objective, from which the objective gap is measured: a bound no lower than the trivial one of
// the model and never above the optimum found by enumeration; exactly the optimum where the lower
// bound is attained (a single variable minimised over its domain).
TEST(RestartSearchApi, FirstStepStoresTheLowerBoundAsBestObjective) {
  struct Case {
    const char* name;
    int marks;  // 0: one variable in 3..8 minimised
    double trivial, optimum;
  };
  // The rulers' optima by enumeration: 6 for 4 marks, 11 for 5; a ruler of n marks is at least
  // n (n - 1) / 2 long.
  const Case cases[] = {{"single variable", 0, 3, 3}, {"ruler of 4 marks", 4, 6, 6}, {"ruler of 5 marks", 5, 10, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaSolver h;
    if (c.marks == 0) {
      h.free(1, 3, 8);
      h.la->addObject(ZovLaObjective::makeSimple(h.la, 1, h.vars[0]));
    } else {
      h.golomb(c.marks);
    }
    h.install();
    h.oneWorker();
    h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
    ASSERT_TRUE(h.cp.solve());
    EXPECT_EQ(h.cp.getObjValue(), c.optimum);
    const std::vector<double>& best = h.solver->getDefaultSearch()->getBestObjective();
    ASSERT_EQ(best.size(), 1u);
    EXPECT_GE(best[0], c.trivial);
    EXPECT_LE(best[0], c.optimum);
    if (c.optimum == c.trivial) {
      EXPECT_EQ(best[0], c.optimum);
    }
  }
}

// Depth-first still counts every solution once.
TEST(RestartSearchApi, DepthFirstIsUnchanged) {
  LaSolver h;
  h.queens(8);
  h.install();
  h.oneWorker();
  h.cp.setParameterValue(RestartSearchApiParamSearchType, 24);
  h.cp.startNewSearch();
  std::int64_t count = 0;
  while (h.cp.next()) ++count;
  h.cp.endSearch();
  EXPECT_EQ(count, countQueens(8));
}

// A large-neighbourhood object that fixes the fragment itself: values of the current record from
// the last search variable backwards, up to the proportion of the variables.
struct FixingHook final : ZovRestartHookI {
  ZovRestartSearch* search = nullptr;
  int attaches = 0;
  int starts = 0;
  int solutions = 0;
  int fragments = 0;
  void attach(ZovRestartSearch* s) override {
    search = s;
    ++attaches;
  }
  void start() override { ++starts; }
  void onSolution() override { ++solutions; }
  void fixFragment(double proportion) override {
    ++fragments;
    const ZovRestartSolution* r = search->getCurrent();
    if (!r) return;
    const std::vector<ZovKSRIntVarI*>& vars = search->getVars();
    const auto n = static_cast<std::size_t>(proportion * static_cast<double>(vars.size()));
    std::size_t fixed = 0;
    for (std::size_t i = vars.size(); i-- > 0 && fixed < n;) {
      const std::int64_t v = r->values[i];
      if (v == ZovNoValue || vars[i]->isFixed() || !vars[i]->isInDomain(v)) continue;
      vars[i]->setValue(v);
      ++fixed;
    }
  }
};

// The model's solver on one worker with the hook set, the restart search and the seed.
void installWithHook(LaSolver& h, FixingHook& hook, int seed) {
  h.install();
  h.oneWorker();
  h.solver->getDefaultSearch()->setRestartHook(&hook);
  h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
  h.cp.setParameterValue(ParamRandomSeed, seed);
}

// The hook is attached to the restart search of an enumeration (half of the fails going to
// extensions): the solution set is still that of enumeration, each solution reached once. (Once the
// first solution is found the rest of the tree is searched depth first, so the hook fixes no
// fragment after it; the fragments of the improvement steps are the next test's.)
TEST(RestartSearchApi, LargeNeighbourhoodHookKeepsTheSolutionSet) {
  const std::set<Assignment> expected = queensByEnumeration(9);
  for (int seed : {4, 0, 1}) {
    SCOPED_TRACE(seed);
    LaSolver h;
    h.queens(9);
    FixingHook hook;
    installWithHook(h, hook, seed);
    h.solver->setInternalParameterValue(ParamRestartExtendProportion, 0.5);
    EXPECT_EQ(distinctSolutions(h), expected);
    // Every restart search the solves make is attached and started once.
    EXPECT_GE(hook.attaches, 1);
    EXPECT_EQ(hook.starts, hook.attaches);
    EXPECT_GE(hook.solutions, static_cast<int>(expected.size()));
    EXPECT_EQ(hook.search, h.solver->getDefaultSearch()->getRestartSearch());
    h.solver->getDefaultSearch()->setRestartHook(nullptr);
  }
}

// With an objective the hook hears of every improving solution: each one reported is a ruler
// shorter than the one before, down to the proved optimum. It fixes the fragments of the
// improvement steps that fix them at once (RestartTreeFix 0); by default (2) a step fixes its
// fragment as a tree of two levels by its own fixing, and the hook is asked for none.
TEST(RestartSearchApi, LargeNeighbourhoodHookImprovesToTheOptimum) {
  struct Case {
    bool atOnce;  // RestartTreeFix 0, else the default
    bool hookFixes;
  };
  for (const Case c : {Case{true, true}, Case{false, false}})
    for (int seed : {2, 0, 3}) {
      SCOPED_TRACE(testing::Message() << "at once " << c.atOnce << " seed " << seed);
      LaSolver h;
      h.golomb(7);
      FixingHook hook;
      installWithHook(h, hook, seed);
      h.solver->setInternalParameterValue(ParamRestartOptReplayProp, 0);
      if (c.atOnce)
        h.solver->setInternalParameterValue(ParamRestartTreeFix, 0);
      else
        EXPECT_EQ(ZovParameterValue(h.solver, ParamRestartTreeFix), 2);
      h.cp.startNewSearch();
      int reported = 0;
      std::int64_t last = std::numeric_limits<std::int64_t>::max();
      while (h.cp.next()) {
        ++reported;
        std::vector<std::int64_t> marks;
        for (std::size_t i = 0; i < h.vars.size(); ++i) marks.push_back(h.engine(i)->getValue());
        std::set<std::int64_t> differences;
        for (std::size_t i = 0; i < marks.size(); ++i)
          for (std::size_t j = i + 1; j < marks.size(); ++j) {
            EXPECT_LT(marks[i], marks[j]);
            differences.insert(marks[j] - marks[i]);
          }
        EXPECT_EQ(differences.size(), marks.size() * (marks.size() - 1) / 2);
        EXPECT_LT(marks.back(), last);
        last = marks.back();
      }
      h.cp.endSearch();
      EXPECT_EQ(last, 25);
      EXPECT_EQ(hook.solutions, reported);
      if (c.hookFixes)
        EXPECT_GT(hook.fragments, 0);
      else
        EXPECT_EQ(hook.fragments, 0);
      EXPECT_TRUE(h.cp.solve());
      EXPECT_EQ(h.cp.getStatus(), 2);
      EXPECT_EQ(h.cp.getObjValue(), 25);
      h.solver->getDefaultSearch()->setRestartHook(nullptr);
    }
}

// The impact initialisation probes at the root before the restart search and changes neither the
// solution set nor the optimum.
TEST(RestartSearchApi, ImpactInitialisationKeepsSolutionsAndOptimum) {
  const std::set<Assignment> expected = queensByEnumeration(7);
  // One seed; KIV_LARGE_TESTS=1 runs three.
  const std::vector<int> seeds = std::getenv("KIV_LARGE_TESTS") ? std::vector<int>{3, 0, 1} : std::vector<int>{3};
  for (int seed : seeds) {
    SCOPED_TRACE(seed);
    {
      LaSolver h;
      h.queens(7);
      h.install();
      h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
      h.cp.setParameterValue(ParamRandomSeed, seed);
      h.cp.setParameterValue(RestartSearchApiParamImpactMeasures, 1);
      h.solver->setInternalParameterValue(ParamRestartInitImpact, 1);
      EXPECT_EQ(distinctSolutions(h), expected);
    }
    LaSolver h;
    h.golomb(7);
    h.install();
    h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
    h.cp.setParameterValue(ParamRandomSeed, seed);
    h.cp.setParameterValue(RestartSearchApiParamImpactMeasures, 1);
    h.solver->setInternalParameterValue(ParamRestartInitImpact, 1);
    ASSERT_TRUE(h.cp.solve());
    EXPECT_EQ(h.cp.getStatus(), 2);
    EXPECT_EQ(h.cp.getObjValue(), 25);
  }
}

// Random systems of 0-1 variables, where taking one value of a variable binds the other: rows
// a.x <= b with coefficients in [-3, 3] and b a third of the positive coefficients' sum, with the
// solution set by enumeration.
struct ZeroOneSystem {
  struct Row {
    std::vector<std::int64_t> a;
    std::int64_t bound;
  };
  int n = 0;
  std::vector<Row> rows;
  std::set<Assignment> solutions;

  ZeroOneSystem(std::mt19937_64& rng, int variables, int rowCount) : n(variables) {
    for (int r = 0; r < rowCount; ++r) {
      Row row;
      std::int64_t positive = 0;
      for (int i = 0; i < n; ++i) {
        row.a.push_back(static_cast<std::int64_t>(rng() % 7) - 3);
        positive += std::max<std::int64_t>(row.a.back(), 0);
      }
      row.bound = positive / 3;
      rows.push_back(row);
    }
    for (int mask = 0; mask < (1 << n); ++mask) {
      Assignment x(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = (mask >> i) & 1;
      bool ok = true;
      for (const Row& row : rows) {
        std::int64_t sum = 0;
        for (int i = 0; i < n; ++i) sum += row.a[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
        ok = ok && sum <= row.bound;
      }
      if (ok) solutions.insert(x);
    }
  }

  // The model on h, installed, one worker, restart search with the given seed and extension flag.
  void install(LaSolver& h, int seed, double extend) const {
    h.free(n, 0, 1);
    std::vector<ZovLaObject*> x(h.vars.begin(), h.vars.end());
    for (const Row& row : rows) {
      ZovLaObject* sum = h.la->makeScalProd(ZovLaIntArray::make(h.la, n, row.a.data()), h.array(x));
      h.la->addObject(ZovLaLessOrEqual::make(h.la, sum, h.num(static_cast<double>(row.bound))));
    }
    h.install();
    h.oneWorker();
    h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
    h.cp.setParameterValue(ParamRandomSeed, seed);
    h.solver->setInternalParameterValue(ParamRestartExtend, extend);
  }
};

// Every solution of random 0-1 linear systems, counted by next() over all restarts, against
// enumeration.
TEST(RestartSearchApi, ZeroOneSolutionSetsMatchEnumeration) {
  std::mt19937_64 rng(20261230);
  for (int instance = 0; instance < 4; ++instance) {
    const ZeroOneSystem system(rng, 12, 4);
    for (double extend : {1.0, 0.0}) {
      for (int seed : {instance, 9 - instance}) {
        SCOPED_TRACE(testing::Message() << "instance " << instance << " extend " << extend << " seed " << seed
                                        << " solutions " << system.solutions.size());
        LaSolver h;
        system.install(h, seed, extend);
        EXPECT_EQ(distinctSolutions(h), system.solutions);
      }
    }
  }
}

// Fail limits so small that growing them by the factor alone would truncate back to the same
// value, with and without the no-goods of abandoned dives, in the restart loop and in the plain
// portfolio.
struct SmallLimitCase {
  std::int64_t limit;
  double noGoods;
  double extend;
};

void setSmallLimit(LaSolver& h, const SmallLimitCase& c) {
  h.cp.setParameterValue(ParamRestartFailLimit, static_cast<double>(c.limit));
  h.solver->setInternalParameterValue(ParamRestartUseNoGoods, c.noGoods);
}

// The search ends with every solution once.
TEST(RestartSearchApi, SmallFailLimitsEndWithEverySolution) {
  const SmallLimitCase cases[] = {{2, 1, 1},   {2, 1, 0}, {1, 1, 1}, {1, 1, 0}, {100, 1, 1},
                                  {100, 1, 0}, {3, 1, 1}, {3, 1, 0}, {2, 0, 1}, {3, 0, 0}};
  std::mt19937_64 rng(7001);
  const ZeroOneSystem system(rng, 8, 4);
  for (const SmallLimitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "fail limit " << c.limit << " no-goods " << c.noGoods << " extend " << c.extend
                                    << " solutions " << system.solutions.size());
    LaSolver h;
    system.install(h, 8 + static_cast<int>(c.limit), c.extend);
    setSmallLimit(h, c);
    EXPECT_EQ(distinctSolutions(h), system.solutions);
  }
}

// Every tree of 6 queens needs more fails than these limits: only a growing limit lets a dive
// exhaust one.
TEST(RestartSearchApi, SmallFailLimitsGrowUntilADiveExhaustsItsTree) {
  const SmallLimitCase cases[] = {{2, 0, 1}, {1, 1, 0}, {3, 0, 0}};
  const std::set<Assignment> expected = queensByEnumeration(6);
  for (const SmallLimitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "fail limit " << c.limit << " no-goods " << c.noGoods << " extend " << c.extend);
    LaSolver h;
    h.queens(6);
    h.install();
    h.oneWorker();
    h.cp.setParameterValue(RestartSearchApiParamSearchType, 25);
    h.cp.setParameterValue(ParamRandomSeed, static_cast<double>(c.limit));
    h.solver->setInternalParameterValue(ParamRestartExtend, c.extend);
    setSmallLimit(h, c);
    EXPECT_EQ(distinctSolutions(h), expected);
  }
}

}  // namespace
