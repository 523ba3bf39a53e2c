// Parallel searches with the caller's search phases, with float decision variables and with the
// search space split among the workers: optima against enumeration and the one-worker search,
// solutions checked against the model, the float values the master restores, and the workers'
// shares against the whole space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/la/la_object.h"
#include "zovp/parallel/decomposition.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt PhaseWorkersParamLogVerbosity = 11;
constexpr KivInt PhaseWorkersParamSearchType = 13;
constexpr KivInt PhaseWorkersParamWorkers = 25;
constexpr KivInt PhaseWorkersParamParallelMode = 70;
constexpr KivInt PhaseWorkersParamSplitNbProblemPerWorker = 1049;
constexpr KivInt PhaseWorkersParamSplitRandomize = 1050;
constexpr KivInt ParamSplitRestartOnly = 1051;
constexpr KivInt PhaseWorkersParamParallelTrace = 1052;
constexpr KivNum PhaseWorkersQuiet = 20;
constexpr KivNum DepthFirst = 24;

// The two parallel modes: synchronized (0) and opportunistic (1).
constexpr KivInt Modes[] = {0, 1};

struct PhaseWorkers : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<KivSearchPhase> phases;
  ~PhaseWorkers() override {
    for (KivSearchPhase& p : phases) p.end();
    cp.end();
    env.end();
  }
  void configure(KivInt workers, KivInt mode) {
    cp.setParameterValue(PhaseWorkersParamLogVerbosity, PhaseWorkersQuiet);
    cp.setParameterValue(PhaseWorkersParamWorkers, workers);
    cp.setParameterValue(PhaseWorkersParamParallelMode, mode);
  }
  // A phase over the variables in the given order: the first unfixed one in that order, its
  // largest value first.
  void phaseInOrder(const std::vector<KivIntVar>& order) {
    KivIntVarArray a(env, 0);
    for (const KivIntVar& v : order) a.add(v);
    phases.emplace_back(env, a, KivIntVarChooser(KivSelectSmallest(KivVarIndex(env, a))),
                        KivIntValueChooser(KivSelectLargest(KivValue(env))));
    cp.getImpl()->getSearchPhases()->add(phases.back().getImpl());
  }
  // A phase over the variables: smallest domain first, largest value first.
  void phaseBySize(const std::vector<KivIntVar>& over) {
    KivIntVarArray a(env, 0);
    for (const KivIntVar& v : over) a.add(v);
    phases.emplace_back(env, a, KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))),
                        KivIntValueChooser(KivSelectLargest(KivValue(env))));
    cp.getImpl()->getSearchPhases()->add(phases.back().getImpl());
  }
  KivInt value(const KivIntVar& v) { return static_cast<KivInt>(cp.getValue(KivNumVar(v))); }
  std::vector<KivInt> values(const std::vector<KivIntVar>& vars) {
    std::vector<KivInt> out;
    for (const KivIntVar& v : vars) out.push_back(value(v));
    return out;
  }
  KivConstraint differ(const KivIntVar& p, const KivIntVar& q) {
    KivIntVarArray pair(env, 0);
    pair.add(p);
    pair.add(q);
    return KivAllDiff(env, pair);
  }
};

// Six variables in 0..4, made in an order other than the one the model and the phase use.
struct SixVariables {
  std::vector<KivIntVar> v;  // a, b, c, d, e, f
  explicit SixVariables(const KivEnv& env) {
    KivIntVar e(env, 0, 4), c(env, 0, 4), f(env, 0, 4), a(env, 0, 4), d(env, 0, 4), b(env, 0, 4);
    v = {a, b, c, d, e, f};
  }
  static bool feasible(const std::vector<KivInt>& x) {
    return x[0] != x[1] && x[1] != x[2] && x[0] != x[2] && x[1] != x[3] && x[2] + x[3] + x[4] >= 6 &&
           x[0] + x[5] <= 5 && x[4] != x[5];
  }
  static KivInt cost(const std::vector<KivInt>& x) { return 3 * x[0] - 2 * x[1] + 4 * x[2] + x[3] - x[4] + 2 * x[5]; }
  // The constraints and the cost as feasible() and cost() read them.
  void post(PhaseWorkers& t) {
    t.model.add(t.differ(v[0], v[1]));
    t.model.add(t.differ(v[1], v[2]));
    t.model.add(t.differ(v[0], v[2]));
    t.model.add(t.differ(v[1], v[3]));
    t.model.add(v[2] + v[3] + v[4] >= 6);
    t.model.add(v[0] + v[5] <= 5);
    t.model.add(t.differ(v[4], v[5]));
    t.model.add(KivMinimize(t.env, 3 * v[0] - 2 * v[1] + 4 * v[2] + v[3] - v[4] + 2 * v[5]));
  }
  static KivInt bruteOptimum() {
    KivInt best = std::numeric_limits<KivInt>::max();
    std::vector<KivInt> x(6, 0);
    for (KivInt n = 0; n < 5 * 5 * 5 * 5 * 5 * 5; ++n) {
      KivInt r = n;
      for (KivInt& xi : x) {
        xi = r % 5;
        r /= 5;
      }
      if (feasible(x)) best = std::min(best, cost(x));
    }
    return best;
  }
};

TEST_F(PhaseWorkers, OptimaWithPhasesAgreeWithOneWorkerAndEnumeration) {
  SixVariables s(env);
  s.post(*this);
  phaseBySize({s.v[2], s.v[0], s.v[5], s.v[1], s.v[4], s.v[3]});
  cp.getImpl()->extract(model.getImpl());
  const KivInt brute = SixVariables::bruteOptimum();
  configure(1, 0);
  ASSERT_TRUE(cp.solve());
  const KivNum single = cp.getObjValue();
  EXPECT_EQ(single, brute);
  for (KivInt mode : Modes)
    for (KivInt workers : {2, 3, 4}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(workers) + " workers");
      configure(workers, mode);
      ASSERT_TRUE(cp.solve());
      EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
      EXPECT_EQ(cp.getObjValue(), single);
      const std::vector<KivInt> x = values(s.v);
      EXPECT_TRUE(SixVariables::feasible(x));
      EXPECT_EQ(SixVariables::cost(x), static_cast<KivInt>(cp.getObjValue()));
    }
}

// Depth-first workers that search with the phase find first the solution that is largest in the
// phase's order: the one the master reports, whichever worker found it.
TEST_F(PhaseWorkers, DepthFirstWorkersFollowTheCallersPhase) {
  KivIntVar w(env, 0, 5), x(env, 0, 5), y(env, 0, 5), z(env, 0, 5);
  KivIntVarArray all(env, 0);
  for (const KivIntVar& v : {w, x, y, z}) all.add(v);
  model.add(KivAllDiff(env, all));
  model.add(w + x + y + z == 10);
  model.add(w + 2 * z <= 7);
  const std::vector<KivIntVar> order{y, w, z, x};
  phaseInOrder(order);
  cp.getImpl()->extract(model.getImpl());
  // Enumeration in the phase's order, largest values first: the first feasible assignment.
  std::vector<KivInt> expected;
  for (KivInt vy = 5; vy >= 0 && expected.empty(); --vy)
    for (KivInt vw = 5; vw >= 0 && expected.empty(); --vw)
      for (KivInt vz = 5; vz >= 0 && expected.empty(); --vz)
        for (KivInt vx = 5; vx >= 0 && expected.empty(); --vx) {
          const std::set<KivInt> distinct{vy, vw, vz, vx};
          if (distinct.size() == 4 && vw + vx + vy + vz == 10 && vw + 2 * vz <= 7) expected = {vy, vw, vz, vx};
        }
  ASSERT_FALSE(expected.empty());
  cp.setParameterValue(PhaseWorkersParamSearchType, DepthFirst);
  for (KivInt mode : Modes)
    for (KivInt workers : {1, 2, 4}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(workers) + " workers");
      configure(workers, mode);
      ASSERT_TRUE(cp.solve());
      EXPECT_EQ(values(order), expected);
    }
}

// i, j integers and two float variables that the integers fix (the search instantiates the
// integers, propagation the floats): the master reports the float values of the worker's solution.
TEST_F(PhaseWorkers, FloatDecisionValuesAreRestoredByTheMaster) {
  KivNumVar g(env, -10, 10, "g");
  KivIntVar j(env, 0, 5), i(env, 0, 5);
  KivNumVar f(env, 0, 10, "f");
  model.add(f - 0.5 * i - 0.25 * j == 0);
  model.add(g - 2 * f == -0.5);
  model.add(f + g >= 2.2);
  const auto cost = [](KivInt vi, KivInt vj) { return 3 * vi + 2 * vj; };
  const auto floatOf = [](KivInt vi, KivInt vj) {
    return 0.5 * static_cast<double>(vi) + 0.25 * static_cast<double>(vj);
  };
  KivInt brute = std::numeric_limits<KivInt>::max();
  for (KivInt vi = 0; vi <= 5; ++vi)
    for (KivInt vj = 0; vj <= 5; ++vj)
      if (3 * floatOf(vi, vj) - 0.5 >= 2.2 - 1e-9) brute = std::min(brute, cost(vi, vj));
  struct Case {
    bool objective;
    KivInt workers, mode;
  };
  for (const Case& c :
       {Case{true, 1, 0}, Case{true, 3, 0}, Case{true, 2, 1}, Case{true, 4, 1}, Case{false, 3, 0}, Case{false, 2, 1}}) {
    SCOPED_TRACE(std::string(c.objective ? "objective" : "satisfaction") + ", mode " + std::to_string(c.mode) + ", " +
                 std::to_string(c.workers) + " workers");
    KivObjective objective = KivMinimize(env, 3 * i + 2 * j);
    if (c.objective) model.add(objective);
    cp.getImpl()->extract(model.getImpl());
    EXPECT_EQ(cp.getImpl()->getDecisionFloatVariables().size(), 2u);
    configure(c.workers, c.mode);
    ASSERT_TRUE(cp.solve());
    const KivInt vi = value(i), vj = value(j);
    const double vf = cp.getValue(f), vg = cp.getValue(g);
    EXPECT_NEAR(vf, floatOf(vi, vj), 1e-6);
    EXPECT_NEAR(vg, 2 * vf - 0.5, 1e-6);
    EXPECT_GE(vf + vg, 2.2 - 1e-6);
    if (c.objective) {
      EXPECT_EQ(cost(vi, vj), brute);
      EXPECT_EQ(cp.getObjValue(), brute);
    }
    if (c.objective) model.remove(objective);
    objective.end();
  }
}

TEST_F(PhaseWorkers, ASplitSearchReachesTheOptimumOfTheWholeOne) {
  SixVariables s(env);
  s.post(*this);
  phaseBySize({s.v[2], s.v[0], s.v[5], s.v[1], s.v[4], s.v[3]});
  cp.getImpl()->extract(model.getImpl());
  const KivInt brute = SixVariables::bruteOptimum();
  for (KivInt mode : Modes)
    for (KivInt workers : {2, 3, 4}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(workers) + " workers");
      configure(workers, mode);
      cp.getImpl()->setParameter(PhaseWorkersParamSplitNbProblemPerWorker, 3, true);
      testing::internal::CaptureStdout();
      const bool found = cp.solve();
      const std::string line = testing::internal::GetCapturedStdout();
      ASSERT_TRUE(found);
      EXPECT_EQ(line.rfind(" Target is " + std::to_string(3 * workers) + ", generated ", 0), 0u) << line;
      EXPECT_GT(cp.getImpl()->getSearchDecomposition()->getCombinationCount(), workers);
      EXPECT_EQ(cp.getStatus(), KivAlgorithm::Optimal);
      EXPECT_EQ(cp.getObjValue(), brute);
      const std::vector<KivInt> x = values(s.v);
      EXPECT_TRUE(SixVariables::feasible(x));
      EXPECT_EQ(SixVariables::cost(x), brute);
    }
}

// Every solution of a model without objective, enumerated through the master: each worker
// enumerates its share (the trace gives its count), the shares add up to the whole space, and the
// master reports each solution once. Without a share (ParallelSplitRestartOnly 1) each worker
// enumerates the whole space.
TEST_F(PhaseWorkers, TheWorkersSharesPartitionTheSpace) {
  KivIntVar d(env, 0, 3), b(env, 0, 3), a(env, 0, 3), c(env, 0, 3);
  model.add(differ(a, b));
  model.add(differ(b, c));
  model.add(a + b + c + d >= 5);
  model.add(a + 2 * d <= 6);
  std::set<std::vector<KivInt>> brute;
  for (KivInt va = 0; va <= 3; ++va)
    for (KivInt vb = 0; vb <= 3; ++vb)
      for (KivInt vc = 0; vc <= 3; ++vc)
        for (KivInt vd = 0; vd <= 3; ++vd)
          if (va != vb && vb != vc && va + vb + vc + vd >= 5 && va + 2 * vd <= 6) brute.insert({va, vb, vc, vd});
  phaseBySize({c, a, d, b});
  cp.getImpl()->setParameter(PhaseWorkersParamSplitRandomize, 0, true);
  cp.getImpl()->extract(model.getImpl());
  const std::regex ended(R"(^\[(\d+)\] solve ended with fails: \d+ branches: \d+ solutions: (\d+))");
  struct Case {
    KivInt workers, mode, restartOnly;
  };
  for (const Case& k : {Case{3, 1, 0}, Case{2, 0, 0}, Case{4, 1, 0}, Case{2, 1, 1}}) {
    SCOPED_TRACE("mode " + std::to_string(k.mode) + ", " + std::to_string(k.workers) + " workers, restart only " +
                 std::to_string(k.restartOnly));
    configure(k.workers, k.mode);
    cp.getImpl()->setParameter(PhaseWorkersParamSplitNbProblemPerWorker, 2, true);
    cp.getImpl()->setParameter(ParamSplitRestartOnly, static_cast<double>(k.restartOnly), true);
    cp.getImpl()->restoreParameterValue(PhaseWorkersParamParallelTrace, 22);
    std::ostringstream out;
    cp.getImpl()->setOut(out);
    testing::internal::CaptureStdout();
    cp.startNewSearch();
    std::multiset<std::vector<KivInt>> reported;
    while (cp.next()) reported.insert(values({a, b, c, d}));
    cp.endSearch();
    testing::internal::GetCapturedStdout();
    ASSERT_GT(cp.getImpl()->getSearchDecomposition()->getCombinationCount(), k.workers);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(k.workers), -1);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, ended)) counts.at(std::stoul(m[1].str()) - 1) = std::stoll(m[2].str());
    }
    const auto total = static_cast<std::int64_t>(brute.size());
    std::int64_t sum = 0;
    for (std::int64_t n : counts) {
      ASSERT_GE(n, 0) << out.str();
      EXPECT_LE(n, total);
      sum += n;
    }
    if (k.restartOnly) {
      // The first worker to finish has enumerated everything, and its end stops the others.
      EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), total);
    } else {
      EXPECT_EQ(sum, total);
      EXPECT_EQ(reported, std::multiset<std::vector<KivInt>>(brute.begin(), brute.end()));
    }
    for (const std::vector<KivInt>& s : reported) EXPECT_EQ(brute.count(s), 1u);
  }
  cp.getImpl()->restoreParameterValue(PhaseWorkersParamParallelTrace, 20);
}

// A solver whose La model lacks the other's phases refuses them and keeps no phase.
TEST_F(PhaseWorkers, APhaseListThatDoesNotMatchTheModelIsRefused) {
  KivIntVar x(env, 0, 3), y(env, 0, 3);
  model.add(differ(x, y));
  phaseInOrder({x, y});
  cp.getImpl()->extract(model.getImpl());
  ASSERT_EQ(cp.getImpl()->getPhaseList().size, 1);
  KivModel other(env);
  other.add(x >= 1);
  KivCP second(env);
  second.getImpl()->extract(other.getImpl());
  std::string message;
  try {
    second.getImpl()->adoptPhaseList(*cp.getImpl());
  } catch (const KivCP::Exception& e) {
    message = e.getMessage();
  }
  EXPECT_EQ(message, "The worker's model does not match the master's");
  EXPECT_EQ(second.getImpl()->getPhaseList().size, 0);
  second.end();
}

}  // namespace
