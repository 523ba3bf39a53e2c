// The split of the search space into sub-problems: the variables taken, the combinations that
// survive propagation (against enumeration), the line on standard output, the deals to the
// workers, and the shares searched one by one against the whole search.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/parallel/decomposition.h"
#include "zovp/search/search_goals.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt ParamWorkers = 25;
constexpr KivInt ParamSplitNbProblemPerWorker = 1049;
constexpr KivInt ParamSplitRandomize = 1050;

struct Split : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<KivIntVar> vars;
  std::vector<KivSearchPhase> phases;
  // Combinations in the order of their enumeration unless a test asks for the shuffle.
  Split() { cp.getImpl()->setParameter(ParamSplitRandomize, 0, true); }
  ~Split() override {
    for (KivSearchPhase& p : phases) p.end();
    cp.end();
    env.end();
  }
  // x, y, z with domains 0..hi, made in the order z, x, y so that the index order differs from the
  // phase order.
  void threeVars(std::int64_t hi) {
    KivIntVar z(env, 0, hi), x(env, 0, hi), y(env, 0, hi);
    vars = {x, y, z};
  }
  void phaseOver(const std::vector<KivIntVar>& over) {
    KivIntVarArray a(env, 0);
    for (const KivIntVar& v : over) a.add(v);
    phases.emplace_back(env, a);
    cp.getImpl()->getSearchPhases()->add(phases.back().getImpl());
  }
  // Solves with the split on, two workers by default; returns the standard-output line.
  std::string solveSplit(KivInt workers = 2, KivInt perWorker = 4) {
    cp.setParameterValue(ParamWorkers, workers);
    cp.getImpl()->setParameter(ParamSplitNbProblemPerWorker, static_cast<double>(perWorker), true);
    cp.setParameterValue(11, 20);
    cp.getImpl()->extract(model.getImpl());
    testing::internal::CaptureStdout();
    cp.solve();
    return testing::internal::GetCapturedStdout();
  }
  KivConstraint differ(const KivIntVar& p, const KivIntVar& q) {
    KivIntVarArray pair(env, 0);
    pair.add(p);
    pair.add(q);
    return KivAllDiff(env, pair);
  }
  KivCPSearchDecomposition* split() { return cp.getImpl()->getSearchDecomposition(); }
  std::vector<std::vector<std::int64_t>> combinations() {
    std::vector<std::vector<std::int64_t>> all;
    const auto& t = split()->getTuples();
    const std::int64_t w = split()->getWidth();
    for (std::int64_t i = 0; i < split()->getCombinationCount(); ++i)
      all.emplace_back(t.begin() + i * w, t.begin() + (i + 1) * w);
    return all;
  }
};

TEST_F(Split, ThreeByThreeReachesTheTargetOnTwoVariables) {
  threeVars(2);
  model.add(vars[0] + vars[1] + vars[2] >= 0);
  phaseOver(vars);
  EXPECT_EQ(solveSplit(), " Target is 8, generated 9 sub-problems (4 per worker) on 2 variables.\n");
  EXPECT_EQ(split()->getWidth(), 2);
  ASSERT_EQ(split()->getVariables().size(), 3u);
  std::vector<std::vector<std::int64_t>> expected;
  for (std::int64_t x = 0; x <= 2; ++x)
    for (std::int64_t y = 0; y <= 2; ++y) expected.push_back({x, y});
  EXPECT_EQ(combinations(), expected);
}

TEST_F(Split, CombinationsThatFailPropagationAreLeftOutAndTheSplitExtends) {
  threeVars(2);
  // Only x < y survives: 3 pairs are below the target, so z is taken as well.
  model.add(vars[0] < vars[1]);
  phaseOver(vars);
  EXPECT_EQ(solveSplit(), " Target is 8, generated 9 sub-problems (4 per worker) on 3 variables.\n");
  std::vector<std::vector<std::int64_t>> expected;
  for (std::int64_t x = 0; x <= 2; ++x)
    for (std::int64_t y = x + 1; y <= 2; ++y)
      for (std::int64_t z = 0; z <= 2; ++z) expected.push_back({x, y, z});
  auto got = combinations();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST_F(Split, APhaseWithoutVariablesGivesOneSubProblemAndNoWorkerConstraint) {
  threeVars(2);
  model.add(differ(vars[0], vars[1]));
  phases.emplace_back(env, KivIntVarChooser(KivSelectSmallest(KivDomainSize(env))),
                      KivIntValueChooser(KivSelectSmallest(KivValue(env))));
  cp.getImpl()->getSearchPhases()->add(phases.back().getImpl());
  EXPECT_EQ(solveSplit(), " Target is 8, generated 1 sub-problems (0 per worker) on 0 variables.\n");
  EXPECT_TRUE(split()->getTuples().empty());
  EXPECT_EQ(split()->makeWorkerConstraint(cp.getImpl(), 1, 2), nullptr);
}

TEST_F(Split, OneWorkerOrNoTargetGeneratesNothing) {
  threeVars(2);
  model.add(differ(vars[0], vars[1]));
  phaseOver(vars);
  EXPECT_EQ(solveSplit(1), "");
  EXPECT_EQ(split()->getWidth(), 0);
  EXPECT_EQ(solveSplit(2, 0), "");
}

TEST(SplitDeal, CombinationsByWorker) {
  struct Case {
    std::int64_t d, workers;
    std::vector<std::vector<std::int64_t>> shares;
  };
  const std::vector<Case> cases{
      {9, 2, {{0, 2, 4, 6, 8}, {1, 3, 5, 7}}},
      {2, 4, {{0}, {1}, {0}, {1}}},
      {7, 3, {{0, 3, 6}, {1, 4}, {2, 5}}},
      {3, 3, {{0}, {1}, {2}}},
      {0, 2, {{}, {}}},
  };
  for (const Case& c : cases)
    for (std::int64_t w = 1; w <= c.workers; ++w)
      EXPECT_EQ(KivCPSearchDecomposition::deal(c.d, w, c.workers), c.shares[static_cast<std::size_t>(w - 1)])
          << c.d << " combinations, worker " << w << " of " << c.workers;
}

// Every share searched alone: the shares partition the solutions, and the best of the shares is
// the optimum of the whole search (against enumeration).
TEST_F(Split, TheSharesPartitionTheSolutionsAndKeepTheOptimum) {
  KivIntVar a(env, 0, 4), b(env, 0, 4), c(env, 0, 4), d(env, 0, 4);
  vars = {c, a, d, b};
  model.add(a + b + c + d >= 7);
  model.add(differ(a, b));
  model.add(differ(b, c));
  model.add(differ(c, d));
  phaseOver(vars);
  const auto cost = [](std::int64_t va, std::int64_t vb, std::int64_t vc, std::int64_t vd) {
    return 3 * va - 2 * vb + 4 * vc + vd;
  };
  std::int64_t bruteCount = 0, bruteBest = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t va = 0; va <= 4; ++va)
    for (std::int64_t vb = 0; vb <= 4; ++vb)
      for (std::int64_t vc = 0; vc <= 4; ++vc)
        for (std::int64_t vd = 0; vd <= 4; ++vd)
          if (va + vb + vc + vd >= 7 && va != vb && vb != vc && vc != vd) {
            ++bruteCount;
            bruteBest = std::min(bruteBest, cost(va, vb, vc, vd));
          }
  for (KivInt workers : {2, 3, 4}) {
    SCOPED_TRACE(workers);
    cp.getImpl()->setParameter(ParamSplitRandomize, 1, true);
    cp.setParameterValue(ParamWorkers, workers);
    cp.getImpl()->setParameter(ParamSplitNbProblemPerWorker, 2, true);
    cp.setParameterValue(11, 20);
    cp.getImpl()->extract(model.getImpl());
    // The split is made when the search starts; the search is ended at once, the engine back at its
    // root, and each share is searched in the engine alone.
    testing::internal::CaptureStdout();
    cp.startNewSearch();
    const std::string line = testing::internal::GetCapturedStdout();
    cp.endSearch();
    EXPECT_EQ(line.rfind(" Target is " + std::to_string(2 * workers) + ", generated ", 0), 0u) << line;
    ASSERT_GT(split()->getCombinationCount(), 0);
    KivCPI* s = cp.getImpl();
    ZovManagerI* m = s->getManager();
    std::vector<ZovKSRIntVarI*> engine;
    for (const KivIntVar& v : {a, b, c, d}) engine.push_back(s->getIntVar(v.getImpl()));
    std::int64_t count = 0, best = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t w = 1; w <= workers; ++w) {
      ZovKSRConstraintI* share = split()->makeWorkerConstraint(s, w, workers);
      ASSERT_NE(share, nullptr);
      struct ShareGoal final : ZovKSRGoalI {
        ShareGoal(ZovManagerI* m, ZovKSRConstraintI* ct, ZovIntVarPtrArray all) : ZovKSRGoalI(m), ct(ct), all(all) {}
        ZovKSRGoalI* execute() override {
          manager_->add(ct);
          return ZovKSRGenerate(all);
        }
        ZovKSRConstraintI* ct;
        ZovIntVarPtrArray all;
      };
      ZovKSRSearchI* search = m->startNewSearch(m->make<ShareGoal>(m, share, ZovMakeIntVarArray(m, 4, engine.data())));
      while (search->next()) {
        ++count;
        best = std::min(
            best, cost(engine[0]->getValue(), engine[1]->getValue(), engine[2]->getValue(), engine[3]->getValue()));
      }
      search->end();
    }
    // With fewer combinations than workers a combination is searched twice.
    if (split()->getCombinationCount() > workers) {
      EXPECT_EQ(count, bruteCount);
    }
    EXPECT_GE(count, bruteCount);
    EXPECT_EQ(best, bruteBest);
  }
}

}  // namespace
