#include <gtest/gtest.h>

#include <cstdint>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_var_goals.h"

namespace {

// Records the propagation limit in force while it runs, then succeeds or fails.
class AlleleRulesProbe : public ZovKSRGoalI {
public:
  AlleleRulesProbe(ZovManagerI* m, std::int64_t* seen, bool succeed) : ZovKSRGoalI(m), seen_(seen), succeed_(succeed) {}
  ZovKSRGoalI* execute() override {
    *seen_ = manager_->getQueue()->getLimit();
    if (!succeed_) manager_->fail();
    return nullptr;
  }

private:
  std::int64_t* seen_;
  bool succeed_;
};

TEST(MultipointAlleleRulesTest, ProbabilityOneAlwaysZeroNeverAndDrawsFollowTheGenerator) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    solver->getRandom()->reSeed(seed);
    const double u = solver->getRandom()->nextDouble();
    const double v = solver->getRandom()->nextDouble();
    solver->getRandom()->reSeed(seed);
    EXPECT_TRUE(KivAlleleHappens(solver, 1.0));  // no draw made
    EXPECT_FALSE(KivAlleleHappens(solver, 0.0));
    EXPECT_EQ(KivAlleleHappens(solver, 0.5), 0.5 > v);
    solver->getRandom()->reSeed(seed);
    EXPECT_EQ(KivAlleleRandom(solver, 7), static_cast<std::int64_t>(u * 7));
    EXPECT_EQ(KivAlleleRandomCode(solver), static_cast<std::uint64_t>(v * 2147483647.0));
  }
  EXPECT_THROW(KivAlleleHappens(nullptr, 0.5), KivException);
}

// The limit is 3 x the model size during the execution and the old one afterwards, whether the
// goal succeeded or failed; the counters record each outcome.
TEST(MultipointAlleleRulesTest, ExecutionRunsUnderTheLimitAndCountsItsOutcome) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  ZovManagerI* m = solver->getManager();
  ZovKSRIntVar x(m, 0, 9);
  KivAlleleExecutionCounters counters;
  const KivAlleleContext context{solver, &counters};
  // The queue's reading of the limit 3 x model size (a model without variables reads as no limit).
  m->getQueue()->setLimit(3 * KivAlleleModelSize(solver), false);
  const std::int64_t expectedLimit = m->getQueue()->getLimit();
  m->getQueue()->setLimit(1234, false);
  std::int64_t seen = -1;
  EXPECT_EQ(KivAlleleExecuteUnderLimit(context, m->make<AlleleRulesProbe>(m, &seen, false), 0), 0);
  EXPECT_EQ(seen, expectedLimit);
  EXPECT_EQ(m->getQueue()->getLimit(), 1234);
  EXPECT_EQ(counters.failingGenes, 1);
  seen = -1;
  EXPECT_EQ(KivAlleleExecuteUnderLimit(context, m->make<AlleleRulesProbe>(m, &seen, true), 0), 1);
  EXPECT_EQ(seen, expectedLimit);
  EXPECT_EQ(m->getQueue()->getLimit(), 1234);
  // With restore 0 the reached state stays, with 1 it is undone.
  EXPECT_EQ(KivAlleleExecuteUnderLimit(context, ZovKSRSetValue(x.getImpl(), 4), 1), 1);
  EXPECT_EQ(x.getImpl()->getSize(), 10);
  EXPECT_EQ(KivAlleleExecuteUnderLimit(context, ZovKSRSetValue(x.getImpl(), 4), 0), 1);
  EXPECT_EQ(x.getImpl()->getValue(), 4);
  EXPECT_EQ(KivAlleleExecuteUnderLimit(context, ZovKSRSetValue(x.getImpl(), 5), 0), 0);
  EXPECT_EQ(counters.failingGenes, 2);
  EXPECT_EQ(counters.intronGenes + counters.reducingGenes, 3);
  // Without counters nothing is recorded and the execution still runs.
  EXPECT_EQ(KivAlleleExecuteUnderLimit(KivAlleleContext{solver, nullptr}, ZovKSRSetValue(x.getImpl(), 4), 0), 1);
  m->getQueue()->setLimit(0, false);
}

// The counting rule itself against the three outcomes.
TEST(MultipointAlleleRulesTest, CountingRule) {
  MpEnv guard;
  KivCP cp(guard.env);
  KivCPI* solver = cp.getImpl();
  KivAlleleExecutionCounters counters;
  const KivAlleleContext context{solver, &counters};
  const double now = KivAlleleSearchMeasure(solver);
  KivCountAlleleExecution(context, true, now + 1.0);
  KivCountAlleleExecution(context, true, now);
  KivCountAlleleExecution(context, true, now - 1.0);
  KivCountAlleleExecution(context, false, now + 1.0);
  EXPECT_EQ(counters.reducingGenes, 1);
  EXPECT_EQ(counters.intronGenes, 2);
  EXPECT_EQ(counters.failingGenes, 1);
}

}  // namespace
