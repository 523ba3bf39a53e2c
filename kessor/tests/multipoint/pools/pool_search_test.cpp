/*
 * Checks solution pools against a running search, in two tests that share no state. The first
 * stores every solution of a small model in a pool, sorts the pool by a numeric code and compares
 * it with the solutions enumerated from a predicate. The second runs a goal that makes temporary
 * pools and counts the end events a listener hears while the search moves on and finally fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../modelling_runs.h"
#include "kiv/all_diff.h"
#include "multipoint/base/multipoint_test_support.h"
#include "test_support.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/solver/solver.h"

namespace {

using modelling_runs::ModelRun;
using modelling_runs::Values;

// The value of a solution read as a number in base 3 over the variables, in order.
class PoolSearchTestCode : public KivKSREvaluatorI<KivSolution> {
public:
  PoolSearchTestCode(KivGenAlloc* m, const std::vector<KivIntVar>* vars)
      : KivKSREvaluatorI<KivSolution>(m), vars_(vars) {}
  using KivKSREvaluatorI<KivSolution>::compute;
  double compute(const KivSolution& s, void*, KivKSRCacheSet*) const override {
    double code = 0;
    // Horner's scheme: the first variable weighs most, so with values 0 to 2 the order of the
    // codes is the lexicographic order. The values 0, 1, 2, 0 give 0, 1, 5 and then 15.
    for (const KivIntVar& x : *vars_) code = 3 * code + s.getValue(KivNumVar(x));
    return code;
  }

private:
  const std::vector<KivIntVar>* vars_;
};

// Every solution of a small model stored into a pool: the pool holds the enumerated solutions, and
// sorted by their base-3 code they come in lexicographic order.
TEST(MultipointPoolSearchTest, PoolOfEverySolutionOfASearch) {
  ModelRun r;
  KivIntVarArray a = r.array(4, 0, 2);
  r.model.add(KivAllDiff(r.env, ModelRun::exprs(r.env, r.pick(a, {0, 1, 2}))));
  r.model.add(a[3] <= a[0]);
  r.cp.getImpl()->extract(r.model.getImpl());
  KivGenAlloc* m = r.env.getImpl()->getAllocator();
  KivKSRSolutionPoolI pool(m, "all");
  r.cp.startNewSearch();
  while (r.cp.next()) {
    // The pool refers to the solution object behind the handle, so each solution found needs a new
    // one; a reused object would be overwritten by the next store.
    KivSolution s(r.env);
    for (const KivIntVar& x : r.vars) s.add(x);
    s.store(r.cp.getImpl());
    pool.add(s);
  }
  r.cp.endSearch();
  modelling_runs::Solutions expected =
      r.enumerate([](const Values& v) { return v[0] != v[1] && v[1] != v[2] && v[0] != v[2] && v[3] <= v[0]; });
  ASSERT_EQ(pool.getSize(), static_cast<std::int64_t>(expected.size()));
  PoolSearchTestCode code(m, &r.vars);
  KivKSRLessThanComparatorI<KivSolution> byCode(&code);
  KivKSRCacheSet cacheSet(m);
  cacheSet.addCache(&code, code.makeCache(m, 0));
  pool.sort(&byCode, &cacheSet);
  std::vector<Values> inPool;
  for (std::int64_t i = 0; i < pool.getSize(); ++i) {
    Values v;
    for (const KivIntVar& x : r.vars) v.push_back(static_cast<KivInt>(pool.getSolution(i).getValue(KivNumVar(x))));
    inPool.push_back(v);
  }
  EXPECT_EQ(inPool, std::vector<Values>(expected.begin(), expected.end()));
  // The solutions were not ended in the loop above, so the pool does it.
  pool.endElements();
}

}  // namespace

namespace {

struct PoolSearchTestEnds : KivKSRListenerI {
  PoolSearchTestEnds() : KivKSRListenerI(nullptr) {}
  void handleEvent(const KivKSREvent& event) override {
    ends += event.isType(KivKSRSolutionPool::EndEvent::GetTypeInfo());
  }
  int ends = 0;
};

struct PoolSearchTestState {
  KivCPI* solver;
  PoolSearchTestEnds* listener;
  int made = 0;
};

// Makes a temporary pool at the current position and succeeds.
ZovKSRGoalI* poolSearchTestMakePool(ZovManagerI*, void* data) {
  auto* state = static_cast<PoolSearchTestState*>(data);
  ZovKSRSolutionPoolI* pool = makeTemporarySolutionPool(state->solver);
  EXPECT_EQ(pool->getSolver(), state->solver);
  pool->addListener(state->listener);
  ++state->made;
  // A null goal means success with nothing left to run.
  return nullptr;
}

TEST(MultipointPoolSearchTest, TemporaryPoolsEndWhenTheSearchBacktracksPastThem) {
  MpEnv guard;
  KivCP cp(guard.env);
  ZovManagerI* m = cp.getImpl()->getManager();
  PoolSearchTestEnds listener;
  PoolSearchTestState state{cp.getImpl(), &listener};
  // Two branches, each making a pool: each pool ends when the search leaves its branch.
  ZovKSRGoalI* goal = ZovOrWithLabel(makeGoal(m, &poolSearchTestMakePool, &state),
                                     makeGoal(m, &poolSearchTestMakePool, &state), nullptr);
  ZovKSRSearchI* search = m->startNewSearch(goal);
  EXPECT_TRUE(search->next());
  EXPECT_EQ(state.made, 1);
  EXPECT_EQ(listener.ends, 0);
  // Moving to the second branch undoes the first, which ends its pool, while the new pool is still
  // alive.
  EXPECT_TRUE(search->next());
  EXPECT_EQ(state.made, 2);
  EXPECT_EQ(listener.ends, 1);
  // With no branch left the search undoes the second one too, so both ends are counted before
  // end() is called.
  EXPECT_FALSE(search->next());
  EXPECT_EQ(listener.ends, 2);
  search->end();
  cp.end();
}

}  // namespace
