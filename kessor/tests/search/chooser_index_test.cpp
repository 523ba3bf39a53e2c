// The variable choosers of a depth-first search over many variables, which read their choice from a
// tree of domain scores: on generated models whose solutions are known (counted by hand or checked
// one by one), the indexed choosers find them all, and make the very search (solutions in order,
// branches, fails) of the same rule applied by scoring every candidate: a selector list that holds
// the first selector twice keeps the same candidates but is not indexed.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/search/chooser_index.h"
#include "zovp/search/choosers.h"
#include "zovp/search/default_search.h"
#include "zovp/search/phase_goals.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

using Assignment = std::vector<KivInt>;
using Build = std::function<KivIntVarArray(const KivEnv&, const KivModel&)>;
// The phase's variable selectors; none: the default search's own strategy.
using Selectors = std::function<KivVarSelectorArray(const KivEnv&)>;

struct Outcome {
  std::vector<Assignment> solutions;
  KivInt branches = 0;
  KivInt fails = 0;
  // Whether the chooser of the goal that the search ran read its choices from a score index (seen at
  // the first solution, while the search's goals exist).
  bool indexed = false;
};

bool readsIndex(const KivCP& cp) {
  const auto& arrays = cp.getImpl()->getDefaultSearch()->getPhaseGoalArrays();
  if (arrays.empty() || arrays.front().empty()) return false;
  const auto* goal = dynamic_cast<const ZovSearchPhaseGoalI*>(arrays.front().front());
  const ZovChooserScoreIndexI* index = goal && goal->getVarChooser() ? goal->getVarChooser()->scoreIndex : nullptr;
  return index && index->isReady();
}

struct Settings {
  int maxSolutions = 1000000;
  // Rules that pick far-apart variables of a chain search exponentially long: every search here
  // stops at this many fails.
  KivInt failLimit = 100;
  int workers = 1;
  int solves = 1;
};

// Solves depth first, collecting solutions up to the limit; with solves > 1 the same solver solves
// again and the outcome is the last one's.
Outcome run(const Build& build, const Selectors& selectors, const Settings& s) {
  KivEnv env;
  Outcome o;
  {
    KivModel model(env);
    const KivIntVarArray x = build(env, model);
    KivCP cp(env);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.setParameterValue(ZovParamSearchType, ZovDepthFirst);
    cp.setParameterValue(ZovParamWorkers, s.workers);
    if (s.failLimit >= 0) cp.setParameterValue(ZovParamFailLimit, static_cast<double>(s.failLimit));
    if (selectors)
      cp.setSearchPhases(KivSearchPhase(env, x, KivIntVarChooser(selectors(env)),
                                        KivIntValueChooser(KivSelectSmallest(KivValue(env)))));
    cp.getImpl()->extract(model.getImpl());
    for (int k = 0; k < s.solves; ++k) {
      o = Outcome{};
      cp.startNewSearch();
      while (static_cast<int>(o.solutions.size()) < s.maxSolutions && cp.next()) {
        Assignment a;
        for (KivInt i = 0; i < x.getSize(); ++i) a.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(x[i]))));
        o.solutions.push_back(a);
        if (o.solutions.size() == 1) o.indexed = readsIndex(cp);
      }
      o.branches = cp.getImpl()->getManager()->getNumberOfBranches();
      o.fails = cp.getImpl()->getManager()->getNumberOfFails();
      cp.endSearch();
    }
    cp.end();
    model.end();
  }
  env.end();
  return o;
}

KivIntVarArray variables(const KivEnv& env, int n, KivInt lo, KivInt hi) {
  KivIntVarArray x(env, 0);
  for (int i = 0; i < n; ++i) x.add(KivIntVar(env, lo, hi));
  return x;
}

// x[i] != x[i+1] and x[i] != x[i+2] over 1..3: every three in a row are a permutation, so x repeats
// the first three values with period 3; with closing, x[n-1] != x[0] as well, which no solution
// meets when n - 1 is a multiple of 3 (every dive goes to the last variable before it fails).
Build periodic(int n, bool closing) {
  return [=](const KivEnv& env, const KivModel& model) {
    KivIntVarArray x = variables(env, n, 1, 3);
    for (int i = 0; i + 1 < n; ++i) model.add(KivDiff(env, x[i], x[i + 1]));
    for (int i = 0; i + 2 < n; ++i) model.add(KivDiff(env, x[i], x[i + 2]));
    if (closing) model.add(KivDiff(env, x[n - 1], x[0]));
    return x;
  };
}

// 0-1 variables, all equal from index free - 1 on: 2^free solutions.
Build freePrefix(int n, int free) {
  return [=](const KivEnv& env, const KivModel& model) {
    KivIntVarArray x = variables(env, n, 0, 1);
    for (int i = free - 1; i + 1 < n; ++i) model.add(x[i] == x[i + 1]);
    return x;
  };
}

// Appends count pairs of distinct indexes below n (seeded).
void addRandomPairs(std::vector<std::pair<int, int>>& out, int n, int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> vertex(0, n - 1);
  while (count > 0) {
    const int a = vertex(random), b = vertex(random);
    if (a == b) continue;
    out.emplace_back(a, b);
    --count;
  }
}

// 0-1 variables summing to k, of which no pair listed holds two ones: a dive fixes variables to 0
// until the sum forces the others to 1, and some of those dives fail on a pair.
struct Picks {
  int n, k;
  std::vector<std::pair<int, int>> pairs;
};
Picks randomPicks(int n, int k, int pairs, unsigned seed) {
  Picks p{n, k, {}};
  addRandomPairs(p.pairs, n, pairs, seed);
  return p;
}
Build picking(const Picks& p) {
  return [p](const KivEnv& env, const KivModel& model) {
    KivIntVarArray x = variables(env, p.n, 0, 1);
    KivNumExprArray all(env, 0);
    for (int i = 0; i < p.n; ++i) all.add(x[i]);
    model.add(KivSum(all) == p.k);
    for (const auto& [a, b] : p.pairs) model.add(x[a] + x[b] <= 1);
    return x;
  };
}
bool isPick(const Picks& p, const Assignment& a) {
  KivInt ones = 0;
  for (KivInt v : a) ones += v;
  if (ones != p.k) return false;
  for (const auto& [u, v] : p.pairs)
    if (a[u] + a[v] > 1) return false;
  return true;
}

// Graph colouring with 3 colours: a path, its chords of length 2 every 5 vertices and random edges
// (seeded), which leave some dives to fail.
struct Graph {
  int n;
  std::vector<std::pair<int, int>> edges;
};
Graph randomGraph(int n, int extra, unsigned seed) {
  Graph g{n, {}};
  for (int i = 0; i + 1 < n; ++i) g.edges.emplace_back(i, i + 1);
  for (int i = 0; i + 2 < n; i += 5) g.edges.emplace_back(i, i + 2);
  addRandomPairs(g.edges, n, extra, seed);
  return g;
}
Build colouring(const Graph& g) {
  return [g](const KivEnv& env, const KivModel& model) {
    KivIntVarArray x = variables(env, g.n, 0, 2);
    for (const auto& [a, b] : g.edges) model.add(KivDiff(env, x[a], x[b]));
    return x;
  };
}

// All different over 1..n with x[i] != i + 1 (a derangement) and x[i] < x[i+1] + 3 on the first
// tenth, whose bounds move and make the smallest-minimum and largest-maximum scores change.
Build derangement(int n) {
  return [=](const KivEnv& env, const KivModel& model) {
    KivIntVarArray x = variables(env, n, 1, n);
    KivIntExprArray all(env, 0);
    for (int i = 0; i < n; ++i) {
      all.add(x[i]);
      model.add(KivDiff(env, x[i], KivNumExprArg(env, i + 1)));
    }
    model.add(KivAllDiff(env, all));
    for (int i = 0; i + 1 < n / 10; ++i) model.add(x[i] < x[i + 1] + 3);
    return x;
  };
}

// The selector lists: the indexed one and its twin with the first selector twice. Along a chain,
// the smallest domain goes from neighbour to neighbour (the search of the periodic chain ends
// within the fail limit); the other rules jump about.
struct Rule {
  const char* name;
  std::function<KivVarSelector(const KivEnv&)> first;
  bool random;
  bool alongChains;
};
const Rule Rules[] = {
    {"smallest domain", [](const KivEnv& env) { return KivSelectSmallest(KivDomainSize(env)); }, false, true},
    {"smallest domain, then random", [](const KivEnv& env) { return KivSelectSmallest(KivDomainSize(env)); }, true,
     true},
    {"smallest minimum", [](const KivEnv& env) { return KivSelectSmallest(KivDomainMin(env)); }, false, false},
    {"largest maximum, then random", [](const KivEnv& env) { return KivSelectLargest(KivDomainMax(env)); }, true,
     false},
    {"largest domain", [](const KivEnv& env) { return KivSelectLargest(KivDomainSize(env)); }, false, false},
};
Selectors selectorsOf(const Rule& rule, bool twin) {
  return [&rule, twin](const KivEnv& env) {
    KivVarSelectorArray s(env, 0);
    s.add(rule.first(env));
    if (twin) s.add(rule.first(env));
    if (rule.random) s.add(KivSelectRandomVar(env));
    return s;
  };
}

void expectSameSearch(const Outcome& indexed, const Outcome& literal, const std::string& what) {
  if (!indexed.solutions.empty()) {
    EXPECT_TRUE(indexed.indexed) << what;
    EXPECT_FALSE(literal.indexed) << what;
  }
  EXPECT_EQ(indexed.solutions, literal.solutions) << what;
  EXPECT_EQ(indexed.branches, literal.branches) << what;
  EXPECT_EQ(indexed.fails, literal.fails) << what;
}

bool isColouring(const Graph& g, const Assignment& a) {
  for (const auto& [u, v] : g.edges)
    if (a[u] == a[v]) return false;
  return true;
}

}  // namespace

TEST(ChooserIndex, PeriodicChainHasItsSixSolutionsInTheLiteralOrder) {
  const int n = ZovChooserIndexMinSize + 44;
  const Build model = periodic(n, false);
  for (const Rule& rule : Rules) {
    const Outcome indexed = run(model, selectorsOf(rule, false), {});
    const Outcome literal = run(model, selectorsOf(rule, true), {});
    std::set<Assignment> distinct(indexed.solutions.begin(), indexed.solutions.end());
    EXPECT_EQ(distinct.size(), indexed.solutions.size()) << rule.name;
    if (rule.alongChains) {
      EXPECT_EQ(indexed.solutions.size(), 6U) << rule.name;
    }
    for (const Assignment& a : indexed.solutions)
      for (int i = 3; i < n; ++i) ASSERT_EQ(a[i], a[i - 3]) << rule.name << " at " << i;
    expectSameSearch(indexed, literal, rule.name);
  }
}

// Every dive reaches the last variable and fails there: the tree and the first filter's list must
// come back exactly with the domains, dive after dive.
TEST(ChooserIndex, DeepDivesThatFailRestoreTheChoices) {
  const int n = 301;  // n - 1 a multiple of 3
  const Build model = periodic(n, true);
  for (const Rule& rule : Rules) {
    const Outcome indexed = run(model, selectorsOf(rule, false), {});
    const Outcome literal = run(model, selectorsOf(rule, true), {});
    EXPECT_TRUE(indexed.solutions.empty()) << rule.name;
    if (rule.alongChains) {
      EXPECT_EQ(indexed.fails, 6) << rule.name;
    }
    expectSameSearch(indexed, literal, rule.name);
  }
}

TEST(ChooserIndex, ZeroOneVariablesWithAFreePrefixHaveTwoToTheFreeSolutions) {
  const int free = 6;
  const Build model = freePrefix(ZovChooserIndexMinSize + 20, free);
  for (const Rule& rule : Rules) {
    const Outcome indexed = run(model, selectorsOf(rule, false), {});
    const Outcome literal = run(model, selectorsOf(rule, true), {});
    EXPECT_EQ(indexed.solutions.size(), std::size_t{1} << free) << rule.name;
    EXPECT_EQ(std::set<Assignment>(indexed.solutions.begin(), indexed.solutions.end()).size(), std::size_t{1} << free)
        << rule.name;
    expectSameSearch(indexed, literal, rule.name);
  }
}

// Over 0-1 variables the index keeps a count of the open variables of each block instead of their
// scores: the dives that fail and the default strategy's draws must search as the literal rule.
TEST(ChooserIndex, ZeroOneSumsWithExcludedPairsFollowTheLiteralSearch) {
  Settings limited;
  limited.maxSolutions = 3;
  for (unsigned seed : {3U, 4U}) {
    const Picks p = randomPicks(ZovChooserIndexMinSize + 40, 60, 150, seed);
    for (const Rule& rule : Rules) {
      const std::string what = std::string(rule.name) + ", seed " + std::to_string(seed);
      const Outcome indexed = run(picking(p), selectorsOf(rule, false), limited);
      const Outcome literal = run(picking(p), selectorsOf(rule, true), limited);
      for (const Assignment& a : indexed.solutions) EXPECT_TRUE(isPick(p, a)) << what;
      expectSameSearch(indexed, literal, what);
    }
    const Outcome byDefault = run(picking(p), nullptr, limited);
    const Outcome literal = run(picking(p), selectorsOf(Rules[1], true), limited);
    EXPECT_GT(byDefault.fails, 0) << seed;
    for (const Assignment& a : byDefault.solutions) EXPECT_TRUE(isPick(p, a)) << seed;
    expectSameSearch(byDefault, literal, "default strategy, seed " + std::to_string(seed));
  }
}

TEST(ChooserIndex, ColouringsUnderAFailLimitFollowTheLiteralSearch) {
  Settings limited;
  limited.maxSolutions = 3;
  for (unsigned seed : {1U, 2U}) {
    const Graph g = randomGraph(320, 120, seed);
    for (const Rule& rule : Rules) {
      const std::string what = std::string(rule.name) + ", seed " + std::to_string(seed);
      const Outcome indexed = run(colouring(g), selectorsOf(rule, false), limited);
      const Outcome literal = run(colouring(g), selectorsOf(rule, true), limited);
      for (const Assignment& a : indexed.solutions) EXPECT_TRUE(isColouring(g, a)) << what;
      expectSameSearch(indexed, literal, what);
    }
  }
}

TEST(ChooserIndex, DerangementsAreDerangementsAndFollowTheLiteralSearch) {
  const int n = 300;
  Settings first;
  first.maxSolutions = 2;
  for (const Rule& rule : Rules) {
    const Outcome indexed = run(derangement(n), selectorsOf(rule, false), first);
    const Outcome literal = run(derangement(n), selectorsOf(rule, true), first);
    for (const Assignment& a : indexed.solutions) {
      std::set<KivInt> values(a.begin(), a.end());
      EXPECT_EQ(values.size(), static_cast<std::size_t>(n)) << rule.name;
      for (int i = 0; i < n; ++i) EXPECT_NE(a[i], i + 1) << rule.name;
      for (int i = 0; i + 1 < n / 10; ++i) EXPECT_LT(a[i], a[i + 1] + 3) << rule.name;
    }
    expectSameSearch(indexed, literal, rule.name);
  }
}

// The default search's own strategy (smallest domain with a tolerance, then random) is indexed: it
// searches as the phase of the same rule that is not.
TEST(ChooserIndex, DefaultStrategySearchesAsItsLiteralTwin) {
  const Rule& rule = Rules[1];
  Settings limited;
  limited.maxSolutions = 3;
  const Graph g = randomGraph(300, 100, 7);
  const Outcome byDefault = run(colouring(g), nullptr, limited);
  const Outcome literal = run(colouring(g), selectorsOf(rule, true), limited);
  for (const Assignment& a : byDefault.solutions) EXPECT_TRUE(isColouring(g, a));
  expectSameSearch(byDefault, literal, "default strategy");
  const Outcome chain = run(periodic(400, false), nullptr, {});
  EXPECT_EQ(chain.solutions.size(), 6U);
}

TEST(ChooserIndex, ASecondSolveOfTheSameSolverSearchesAlike) {
  Settings once;
  once.maxSolutions = 2;
  Settings twice = once;
  twice.solves = 2;
  const Build model = derangement(ZovChooserIndexMinSize + 44);
  for (const Rule& rule : Rules) {
    const Outcome first = run(model, selectorsOf(rule, false), once);
    const Outcome again = run(model, selectorsOf(rule, false), twice);
    EXPECT_TRUE(again.indexed) << rule.name;
    EXPECT_EQ(again.solutions, first.solutions) << rule.name;
    EXPECT_EQ(again.branches, first.branches) << rule.name;
    EXPECT_EQ(again.fails, first.fails) << rule.name;
  }
}

TEST(ChooserIndex, DepthFirstWorkersFindTheSolutions) {
  for (int workers : {2, 4}) {
    Settings parallel;
    parallel.workers = workers;
    const Outcome o = run(periodic(400, false), nullptr, parallel);
    ASSERT_EQ(o.solutions.size(), 6U) << workers;
    for (const Assignment& a : o.solutions)
      for (int i = 3; i < 400; ++i) ASSERT_EQ(a[i], a[i - 3]) << workers;
  }
}
