// The prober and the pruning evaluators: value, dichotomic and bound probes narrow domains and the
// tracked variables without losing a solution (random models against enumeration), fail the node
// when nothing is left, and run as filters scoring 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "brute_force.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/manager.h"
#include "zovp/kessor.h"
#include "zovp/search/default_search.h"
#include "zovp/search/prober.h"
#include "zovp/search/strong_inference.h"

namespace {

using brute::Assignment;
using brute::Domain;
using E = ZovKSRIntExp;

// A solver whose manager runs goals outside a search; models are built on its manager.
struct ProberCase : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovManagerI* m = s->getManager();
  ZovProber& prober = s->getDefaultSearch()->getInference().prober;
  ProberCase() { m->leaveEditMode(); }
  ~ProberCase() override {
    cp.end();
    env.end();
  }
  ZovKSRIntVarI* var(const Domain& d) { return brute::makeVar(*m, d); }
  // Runs the action in a goal at a node of its own; the domains it leaves are read by the probe
  // afterwards (empty when the node failed).
  std::vector<Domain> runAt(const std::vector<ZovKSRIntVarI*>& vars, const std::function<void()>& action) {
    struct Act final : ZovKSRGoalI {
      Act(ZovManagerI* mm, const std::function<void()>* f, const std::vector<ZovKSRIntVarI*>* vars,
          std::vector<Domain>* out)
          : ZovKSRGoalI(mm), f(f), vars(vars), out(out) {}
      ZovKSRGoalI* execute() override {
        (*f)();
        for (ZovKSRIntVarI* v : *vars) out->push_back(brute::domainOf(v));
        return nullptr;
      }
      const std::function<void()>* f;
      const std::vector<ZovKSRIntVarI*>* vars;
      std::vector<Domain>* out;
    };
    std::vector<Domain> out;
    m->solve(m->make<Act>(m, &action, &vars, &out), true);
    return out;
  }
};

// x in 1..4 and y, z in {1, 2}, pairwise different: propagation alone keeps every value of x, a
// probe of x = 1 or x = 2 fails (y and z then need the same value).
struct TriangleCase : ProberCase {
  ZovKSRIntVarI* x = var({1, 2, 3, 4});
  ZovKSRIntVarI* y = var({1, 2});
  ZovKSRIntVarI* z = var({1, 2});
  TriangleCase() {
    m->add(ZovKSRNeq(x, y));
    m->add(ZovKSRNeq(x, z));
    m->add(ZovKSRNeq(y, z));
  }
};

TEST_F(TriangleCase, ValueProbeRemovesFailingValuesAndNarrowsTrackedVariables) {
  ZovKSRIntVarI* w = var({0, 1, 2, 3, 4, 5});
  m->add(ZovKSRGe(w, x));
  prober.setTrackedVars({z, w, x, y});
  const auto d = runAt({x, w, y, z}, [&] { prober.probeValues(x); });
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0], (Domain{3, 4}));
  // w >= x over the surviving probes: the envelope's minimum is 3.
  EXPECT_EQ(d[1], (Domain{3, 4, 5}));
  EXPECT_EQ(d[2], (Domain{1, 2}));
  EXPECT_EQ(d[3], (Domain{1, 2}));
  EXPECT_EQ(prober.valueRemovals, 2);
  EXPECT_EQ(prober.valueCalls, 1);
}

TEST_F(ProberCase, ValueProbeWhereEveryValueFailsFailsTheNode) {
  ZovKSRIntVarI* x = var({1, 2, 3});
  ZovKSRIntVarI* y = var({1, 2, 3});
  // x != y and x == y cannot both hold, but neither alone is refuted before x is bound.
  m->add(ZovKSRNeq(x, y));
  m->add(ZovKSREq(x, y));
  prober.setTrackedVars({y, x});
  EXPECT_TRUE(runAt({x, y}, [&] { prober.probeValues(x); }).empty());
  EXPECT_EQ(prober.valueRemovals, 3);
}

TEST_F(TriangleCase, DichotomyOfDepthZeroOnlyNarrowsToTheCurrentRanges) {
  prober.setTrackedVars({y, x});
  const auto d = runAt({x, y}, [&] { prober.probeDichotomy(x, 0); });
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], (Domain{1, 2, 3, 4}));
  EXPECT_EQ(d[1], (Domain{1, 2}));
  EXPECT_EQ(prober.dichotomyRemovals, 0);
  EXPECT_EQ(prober.dichotomyCalls, 1);
}

// Depth 1 stops at x in {1, 2} and x in {3, 4}, which both hold; depth 2 reaches x = 1 and x = 2.
TEST_F(TriangleCase, DichotomyRemovesWhatNoLeafSupports) {
  prober.setTrackedVars({x, y, z});
  const struct {
    std::int64_t depth;
    Domain x;
  } cases[] = {{1, {1, 2, 3, 4}}, {2, {3, 4}}, {5, {3, 4}}};
  for (const auto& c : cases) {
    const auto d = runAt({x, y}, [&] { prober.probeDichotomy(x, c.depth); });
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], c.x) << c.depth;
    EXPECT_EQ(d[1], (Domain{1, 2}));
  }
  EXPECT_EQ(prober.dichotomyRemovals, 4);
}

TEST_F(TriangleCase, BoundProbeKeepsTheLowestAndHighestSupportedValues) {
  ZovKSRIntVarI* v = var({0, 1, 2, 3, 4, 5, 6});
  m->add(ZovKSRNeq(v, y));
  m->add(ZovKSRNeq(v, z));
  m->add(ZovKSRNeqCst(v, 6));
  const auto d = runAt({v}, [&] { prober.probeBounds(v); });
  ASSERT_EQ(d.size(), 1u);
  // 0 and 5 hold: the range stays, although 1 and 2 would fail.
  EXPECT_EQ(d[0], (Domain{0, 1, 2, 3, 4, 5}));
  const auto e = runAt({x}, [&] { prober.probeBounds(x); });
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], (Domain{3, 4}));
  EXPECT_EQ(prober.boundCalls, 2);
  // Every value failing fails the node.
  ZovKSRIntVarI* w = var({1, 2});
  m->add(ZovKSRNeq(w, y));
  m->add(ZovKSREq(w, y));
  EXPECT_TRUE(runAt({w}, [&] { prober.probeBounds(w); }).empty());
}

TEST_F(TriangleCase, PruningEvaluatorsAreFiltersScoringZero) {
  prober.setTrackedVars({x, y, z});
  for (const char* name : {"ValuePruning", "BoundPruning", "Dichotomy"}) {
    SCOPED_TRACE(name);
    ZovKSRVarFilterI* f = ZovMakeVarFilter(s, name, true, 0, ZovAbsoluteTolerance, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, name);
    double score = -1;
    const auto d = runAt({x}, [&] { score = f->evaluate(x); });
    EXPECT_EQ(score, 0);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], (Domain{3, 4}));
  }
}

// Random models of a few variables: after any probe of any variable, every solution found by
// enumeration is still inside the domains, and the node fails only when there is none.
TEST_F(ProberCase, ProbesNeverRemoveASolution) {
  std::mt19937_64 rng(2026);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const int n = 3 + static_cast<int>(rng() % 2);
    const brute::Instance inst = brute::randomInstance(rng, n, 5, 0, 5);
    std::vector<ZovKSRIntVarI*> vars;
    for (const Domain& d : inst.domains) vars.push_back(var(d));
    // x0 + x1 <= c0, x1 != x2, x2 + x_{n-1} >= c1, x0 != x_{n-1} + 1.
    const std::int64_t c0 = inst.constants[0] + 3;
    const std::int64_t c1 = inst.constants[1] + 2;
    const brute::SolutionSet all = brute::enumerate(inst.domains, [&](const Assignment& a) {
      return a[0] + a[1] <= c0 && a[1] != a[2] && a[2] + a.back() >= c1 && a[0] != a.back() + 1;
    });
    const int which = static_cast<int>(rng() % static_cast<std::uint64_t>(n));
    const int kind = static_cast<int>(rng() % 3);
    const std::int64_t depth = static_cast<std::int64_t>(rng() % 4);
    // Tracked in an order other than the model's.
    std::vector<ZovKSRIntVarI*> tracked(vars.rbegin(), vars.rend());
    prober.setTrackedVars(tracked);
    std::vector<Domain> d = runAt(vars, [&] {
      m->add(ZovKSRLeCst(E::plus(vars[0], vars[1]), c0));
      m->add(ZovKSRNeq(vars[1], vars[2]));
      m->add(ZovKSRGeCst(E::plus(vars[2], vars.back()), c1));
      m->add(ZovKSRNeq(vars[0], E::plus(vars.back(), m->getOneIntConst())));
      ZovKSRIntVarI* x = vars[static_cast<std::size_t>(which)];
      if (x->isFixed()) return;
      if (kind == 0) prober.probeValues(x);
      if (kind == 1) prober.probeDichotomy(x, depth);
      if (kind == 2) prober.probeBounds(x);
    });
    if (d.empty()) {
      EXPECT_TRUE(all.empty()) << "kind " << kind;
      continue;
    }
    for (const Assignment& a : all)
      for (int i = 0; i < n; ++i) {
        const Domain& di = d[static_cast<std::size_t>(i)];
        EXPECT_TRUE(std::find(di.begin(), di.end(), a[static_cast<std::size_t>(i)]) != di.end())
            << "kind " << kind << " variable " << i << " value " << a[static_cast<std::size_t>(i)];
      }
  }
}

}  // namespace
