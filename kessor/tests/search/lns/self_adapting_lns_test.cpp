// The self-adapting large-neighbourhood search of scheduling models: its set-up tables (shares,
// growth, fail-limit ladder, portfolio), its limits (phases, propagation caps, fail limit), its
// goals, and whole runs on small random job shops checked against enumeration of machine orders.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/env_id_table.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/solution.h"
#include "search/job_shop_enumeration.h"
#include "test_support.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence.h"
#include "zovp/search/default_search.h"
#include "zovp/search/fds/decisions.h"
#include "zovp/search/fds/fds_lns_step.h"
#include "zovp/search/lns/heuristics.h"
#include "zovp/search/lns/lns_limits.h"
#include "zovp/search/lns/lns_portfolio.h"
#include "zovp/search/lns/neighbourhoods.h"
#include "zovp/search/lns/self_adapting_lns.h"
#include "zovp/search/self_adapting_goals.h"
#include "zovp/search/settimes.h"
#include "zovp/solver/scheduling_search_extension.h"

namespace {

// ---- set-up tables --------------------------------------------------------------------------------

TEST(SelfAdaptingLNSSetUp, FailureDirectedShareByWorker) {
  struct Case {
    double emphasis;
    bool off;
    std::int64_t worker, masterWorkers;
    double share;
    bool disabled;
  };
  const Case cases[] = {
      {1.5, false, 1, 0, 1.0, false}, {1.5, false, 2, 0, 0.5, false}, {1.5, false, 3, 0, 0, true},
      {1.5, false, 0, 0, 1.0, false}, {0, false, 1, 0, 0.75, true},   {0.6, true, 1, 0, 0.75, true},
      {-1, false, 1, 0, 0.75, false}, {-1, false, 2, 4, 0.95, true},  {-1, false, 1, 3, 0.9, false},
      {-1, false, 1, 2, 0.85, false}, {0.4, false, 1, 0, 0.4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.emphasis << " worker " << c.worker << " of " << c.masterWorkers);
    ZovsLNSFailureDirectedShare d = ZovsDecideFailureDirectedShare(c.emphasis, c.off, c.worker, c.masterWorkers);
    EXPECT_DOUBLE_EQ(d.share, c.share);
    EXPECT_EQ(d.disabled, c.disabled);
  }
}

TEST(SelfAdaptingLNSSetUp, FailLimitGrowthAndLayers) {
  EXPECT_NEAR(ZovsLNSFailLimitGrowth(1.15), 2.2426406875, 1e-12);
  EXPECT_EQ(ZovsLNSFailLimitGrowth(1.0), 1.0);
  const double g = ZovsLNSFailLimitGrowth(1.15);
  // From the initial -1: 200 for the first layer, then ceil(200 x 2.2426...) = 449.
  std::int64_t limit = ZovsLNSGrowFailLimit(-1, 100, g);
  EXPECT_EQ(limit, 200);
  limit = ZovsLNSGrowFailLimit(limit, 100, g);
  EXPECT_EQ(limit, 449);
  EXPECT_EQ(ZovsLNSGrowFailLimit(0, 100, g), 200);
  EXPECT_EQ(ZovsLNSGrowFailLimit(449, 100, 1.0), 449);
}

TEST(SelfAdaptingLNSSetUp, FailLimitLadders) {
  EXPECT_EQ(ZovsLNSFailLimitLadder(1000, false), (std::vector<double>{0, 19, 38, 75, 150, 300, 600}));
  // One interval: d = 60, every candidate kept.
  EXPECT_EQ(ZovsLNSFailLimitLadder(1, false), (std::vector<double>{0, 2, 4, 8, 15, 30, 60}));
  EXPECT_EQ(ZovsLNSFailLimitLadder(0, false), ZovsLNSFailLimitLadder(1, false));
  // Linear: f = N x min(1.5 N, 1000) / N.
  const std::vector<double> linear = ZovsLNSFailLimitLadder(100, true);
  ASSERT_EQ(linear.size(), 6u);
  EXPECT_DOUBLE_EQ(linear[5], 150);
  EXPECT_DOUBLE_EQ(linear[1], 0.05 * 150 / 1.5);
  EXPECT_EQ(ZovsLNSFailLimitLadder(60000, true).size(), 7u);
  EXPECT_EQ(ZovsLNSFailLimitLadder(59999, true).size(), 6u);
}

TEST(SelfAdaptingLNSSetUp, WrapperPortfolio) {
  using K = ZovsLNHoodKind;
  ZovsLNSPortfolioFacts none;
  none.intervals = 10;
  EXPECT_EQ(ZovsLNSWrapperKinds(none), std::vector<K>{K::TimeSlack});
  ZovsLNSPortfolioFacts cumul = none;
  cumul.cumulFunctions = 1;
  EXPECT_EQ(ZovsLNSWrapperKinds(cumul), (std::vector<K>{K::Randomized, K::TimeWindow, K::SlackBased}));
  ZovsLNSPortfolioFacts shop = none;
  shop.sequences = 3;
  shop.sequenceCreated = true;
  shop.weakComponents = 3;
  EXPECT_EQ(ZovsLNSWrapperKinds(shop),
            (std::vector<K>{K::Randomized, K::TimeWindow, K::TemporalCorrelation, K::SlackBased, K::SequenceBlock}));
  // One component, or as many as intervals, splits nothing.
  shop.weakComponents = 10;
  shop.strongComponents = 1;
  EXPECT_EQ(ZovsLNSWrapperKinds(shop), (std::vector<K>{K::Randomized, K::TimeWindow, K::SlackBased, K::SequenceBlock}));
  EXPECT_TRUE(ZovsLNSFlagOf(0.5));
  EXPECT_FALSE(ZovsLNSFlagOf(0.4999));
  EXPECT_TRUE(ZovsLNSFlagOf(1));
}

TEST(SelfAdaptingLNSSetUp, MoveRewards) {
  EXPECT_DOUBLE_EQ(ZovsSelfAdaptingLNSI::MoveReward(100, 90, 5000), 20);
  EXPECT_DOUBLE_EQ(ZovsSelfAdaptingLNSI::MoveReward(100, 100, 5000), 0);
  EXPECT_DOUBLE_EQ(ZovsSelfAdaptingLNSI::MoveReward(100, 99, 0), 1 / 0.000001);
  EXPECT_DOUBLE_EQ(ZovsSelfAdaptingLNSI::MoveReward(90, 100, 10), 0);
}

// ---- limits ---------------------------------------------------------------------------------------

TEST(SelfAdaptingLNSLimits, CapsFollowThePhase) {
  ZovManagerI m;
  ZovsLNSPropagationCaps caps(&m);
  caps.setUp(20, 10);
  EXPECT_EQ(caps.getLimitA(), 200);
  EXPECT_EQ(caps.getLimitB(), 2000);
  ZovPropagationQueue* q = m.getQueue();
  struct Case {
    std::int32_t phase;
    std::int64_t limit;
  };
  const std::int64_t none = ZovsLNSPropagationCaps::NoLimit;
  const Case cases[] = {{0, none}, {1, 2000}, {2, 200},  {3, 2000}, {4, none}, {5, none},
                        {6, none}, {7, none}, {8, 2000}, {9, 200},  {10, none}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    caps.liftPropagationLimit();
    caps.getPhase().set(c.phase);
    caps.applyPropagationLimit();
    EXPECT_EQ(q->getLimit(), c.limit);
    EXPECT_EQ(q->getThreshold(), c.limit == none ? none : c.limit / 2);
  }
  // In phase 4 the queue keeps whatever it had.
  caps.getPhase().set(9);
  caps.applyPropagationLimit();
  caps.getPhase().set(4);
  caps.applyPropagationLimit();
  EXPECT_EQ(q->getLimit(), 200);
  EXPECT_EQ(q->getThreshold(), 100);
  // A factor below 1 counts as 1.
  caps.setUp(20, 0.25);
  EXPECT_EQ(caps.getLimitA(), 20);
  EXPECT_EQ(caps.getLimitB(), 200);
}

TEST(SelfAdaptingLNSLimits, AThresholdRunRaisesTheCapOfItsPhase) {
  struct Case {
    std::int32_t phase;
    std::int64_t modelSize, events;
    std::int64_t a, b, queueLimit;
  };
  const Case cases[] = {
      {9, 10, 150, 300, 2000, 300},  {2, 10, 150, 300, 2000, 300}, {8, 10, 150, 200, 300, 300},
      {1, 10, 150, 200, 300, 300},   {3, 10, 150, 200, 300, 300},  {9, 1000, 150, 1000, 2000, 300},
      {10, 10, 150, 200, 2000, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " size " << c.modelSize);
    ZovManagerI m;
    ZovsLNSPropagationCaps caps(&m);
    caps.setUp(c.modelSize, 1);
    caps.setLimits(200, 2000);
    caps.getPhase().set(c.phase);
    caps.raiseCaps(c.events);
    EXPECT_EQ(caps.getLimitA(), c.a);
    EXPECT_EQ(caps.getLimitB(), c.b);
    EXPECT_EQ(m.getQueue()->getLimit(), c.queueLimit);
    EXPECT_EQ(m.getQueue()->getThreshold(), c.queueLimit / 2);
  }
}

// A complete binary tree of choices whose leaves fail, or succeed at the chosen leaf.
struct LNSLimitTree : ZovKSRGoalI {
  LNSLimitTree(ZovManagerI* m, int depth, int* leaves, int succeedAt)
      : ZovKSRGoalI(m), depth(depth), leaves(leaves), succeedAt(succeedAt) {}
  ZovKSRGoalI* execute() override {
    if (depth == 0) {
      if ((*leaves)++ == succeedAt) return nullptr;
      manager_->fail();
    }
    return ZovOr(manager_->make<LNSLimitTree>(manager_, depth - 1, leaves, succeedAt),
                 manager_->make<LNSLimitTree>(manager_, depth - 1, leaves, succeedAt));
  }
  int depth;
  int* leaves;
  int succeedAt;
};

TEST(SelfAdaptingLNSLimits, FailLimitOfOneStopsAtTheFirstFailOrSolution) {
  for (int succeedAt : {-1, 0, 3}) {
    SCOPED_TRACE(succeedAt);
    ZovManagerI m;
    int leaves = 0;
    auto* limit = m.make<ZovsFailLimitI>(&m, 1);
    const std::int64_t solutions =
        countSolutions(m, ZovLimitSearch(m.make<LNSLimitTree>(&m, 6, &leaves, succeedAt), limit));
    EXPECT_TRUE(limit->wasReached());
    // Without a solution at the first leaf, the first fail ends the search; a solution at the
    // first leaf is reported once, and the limit stops the search at once.
    EXPECT_EQ(leaves, succeedAt == 0 ? 1 : 1);
    EXPECT_EQ(solutions, succeedAt == 0 ? 1 : 0);
  }
  // The largest limit is never reached.
  ZovManagerI m;
  int leaves = 0;
  auto* unlimited = m.make<ZovsFailLimitI>(&m, ZovsFailLimitI::Unlimited);
  countSolutions(m, ZovLimitSearch(m.make<LNSLimitTree>(&m, 5, &leaves, -1), unlimited));
  EXPECT_EQ(leaves, 32);
  EXPECT_FALSE(unlimited->wasReached());
}

TEST(SelfAdaptingLNSLimits, PhaseIsRestoredByBacktracking) {
  ZovManagerI m;
  ZovsLNSPhase phase(&m);
  struct PhaseGoal : ZovKSRGoalI {
    PhaseGoal(ZovManagerI* mg, ZovsLNSPhase* p, std::vector<std::int32_t>* seen) : ZovKSRGoalI(mg), p(p), seen(seen) {}
    ZovKSRGoalI* execute() override {
      seen->push_back(p->get());
      p->set(seen->size() == 1 ? 6 : 9);
      manager_->fail();
    }
    ZovsLNSPhase* p;
    std::vector<std::int32_t>* seen;
  };
  std::vector<std::int32_t> seen;
  phase.set(2);
  countSolutions(m, ZovOr(m.make<PhaseGoal>(&m, &phase, &seen), m.make<PhaseGoal>(&m, &phase, &seen)));
  EXPECT_EQ(seen, (std::vector<std::int32_t>{2, 2}));
}

}  // namespace

namespace {

// ---- whole runs on job shops ------------------------------------------------------------------------

class SelfAdaptingLNSRuns : public QelModelTest {
protected:
  void autoSearch(int seed) {
    solver().setParameterValue(ZovParamSearchType, ZovValueAuto);
    solver().setParameterValue(ZovParamRandomSeed, seed);
  }
  // A new solver with the automatic search, the seed and the workers.
  void freshAutoSearch(int seed, int workers) {
    restart();
    autoSearch(seed);
    solver().setParameterValue(ZovParamWorkers, workers);
  }
  // Runs the search started to its end: every schedule it reports is feasible, has the reported
  // makespan and improves on the one before. Answers the last makespan (+infinity without any) and
  // counts the schedules.
  double nextSchedules(const TestJobShop& shop, int& reported) {
    double last = std::numeric_limits<double>::infinity();
    while (solver().next()) {
      const std::vector<std::pair<long, long>> placed = reportedIntervalRows("itvs");
      testExpectShopSchedule(shop, std::numeric_limits<int>::max(), placed);
      long makespan = 0;
      for (const auto& [start, end] : placed) makespan = std::max(makespan, end);
      EXPECT_EQ(static_cast<double>(makespan), solver().getObjValue());
      EXPECT_LT(solver().getObjValue(), last);
      last = solver().getObjValue();
      ++reported;
    }
    return last;
  }
};

TEST_F(SelfAdaptingLNSRuns, SmallJobShopsReachTheEnumeratedOptimum) {
  std::mt19937 rng(129);
  for (int round = 0; round < 6; ++round) {
    const int jobs = 2 + round % 3, machines = 3;
    const TestJobShop shop = testRandomJobShop(rng, jobs, machines);
    SCOPED_TRACE(testJobShopText(shop));
    const int best = testLeastMakespan(shop);
    for (int workers : {1, 2}) {
      SCOPED_TRACE(workers);
      freshAutoSearch(round, workers);
      // Every other shop takes its lower bound from the root bounds alone.
      if (round % 2 == 1) solver().setParameterValue(ZovParamLowerBoundEffort, -1);
      extract(testJobShopText(shop));
      if (HasFatalFailure()) return;
      ASSERT_TRUE(solver().solve());
      EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
      EXPECT_EQ(solver().getObjValue(), static_cast<double>(best));
    }
  }
}

}  // namespace

namespace {

// ---- neighbourhoods ---------------------------------------------------------------------------------

// A master m of three optional members t[i], and a chain a -> b -> c.
const char* const LNHoodModel =
    "using CP;\n"
    "dvar interval m optional in 0..20;\n"
    "dvar interval t[i in 1..3] optional in 0..20 size i;\n"
    "dvar interval a in 0..40 size 3;\n"
    "dvar interval b in 0..40 size 4;\n"
    "dvar interval c in 0..40 size 2;\n"
    "minimize endOf(c);\n"
    "subject to {\n  alternative(m, all(i in 1..3) t[i]);\n"
    "  endBeforeStart(a, b);\n  endBeforeStart(b, c);\n}\n";

class LNHoodTest : public QelModelTest {
protected:
  void SetUp() override {
    extract(LNHoodModel);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(solver().getImpl()->propagate());
    KivCPI* cp = solver().getImpl();
    KivEnvIdTable* ids = cp->getEnv()->getIdTable();
    incumbent = KivSolution(env_);
    fragment = KivSolution(env_);
    for (KivInt id = 0; id < ids->getHighWater(); ++id) {
      if (ids->isFree(id)) continue;
      auto* x = dynamic_cast<KivIntervalVarI*>(ids->get(id));
      if (!x || !cp->findEngineInterval(x)) continue;
      intervals.push_back(x);
      incumbent.addIntervalVar(KivIntervalVar(x), KivSavedIntervalI::AllParts);
    }
    incumbent.store(cp);
  }
  void TearDown() override {
    incumbent.end();
    fragment.end();
    QelModelTest::TearDown();
  }
  KivSavedIntervalI* saved(KivIntervalVarI* x) { return fragment.getSavedInterval(KivIntervalVar(x)); }
  KivSavedIntervalI* saved(const char* name) { return saved(element<KivIntervalVarI>(name)); }
  std::int64_t relaxedCount() {
    std::int64_t n = 0;
    for (KivIntervalVarI* x : intervals) n += (saved(x)->getMask() & ZovsSimpleLNHoodI::RelaxMark) != 0;
    return n;
  }
  ZovManagerI* manager() { return solver().getImpl()->getManager(); }
  KivRandomBaseI* random() { return solver().getImpl()->getManager()->getRandom(); }
  KivSolution incumbent, fragment;
  std::vector<KivIntervalVarI*> intervals;
};

TEST_F(LNHoodTest, PrepareKeepsPresencesAndRelaxingMarksOnce) {
  ASSERT_EQ(intervals.size(), 7u);
  KivCPI* cp = solver().getImpl();
  ZovsRandomizedLNHoodI hood(manager(), random(), 0.0, "KivSelfAdaptingRandomizedLNHood");
  EXPECT_STREQ(hood.getName(), "KivSelfAdaptingRandomizedLNHood");
  hood.apply(cp, incumbent.getImpl(), fragment.getImpl());
  for (KivIntervalVarI* x : intervals) EXPECT_EQ(saved(x)->getMask(), ZovsSimpleLNHoodI::KeptMask);
  // Reached twice (chosen, then through a member), relaxed once.
  hood.relaxInterval(cp, saved("a"));
  hood.relaxInterval(cp, saved("a"));
  EXPECT_EQ(hood.getRelaxedCount(), 1);
  EXPECT_EQ(saved("a")->getMask(), ZovsSimpleLNHoodI::RelaxMark);
  EXPECT_EQ(relaxedCount(), 1);
}

TEST_F(LNHoodTest, RelaxingAMemberRelaxesItsMaster) {
  KivCPI* cp = solver().getImpl();
  ZovsRandomizedLNHoodI hood(manager(), random(), 0.0, nullptr);
  hood.apply(cp, incumbent.getImpl(), fragment.getImpl());
  KivIntervalVarI* member = nullptr;
  for (KivIntervalVarI* x : intervals)
    if (cp->findEngineInterval(x)->isAlternativeMember()) member = x;
  ASSERT_NE(member, nullptr);
  hood.relaxInterval(cp, saved(member));
  EXPECT_NE(saved(member)->getMask() & ZovsSimpleLNHoodI::RelaxMark, 0);
  EXPECT_NE(saved("m")->getMask() & ZovsSimpleLNHoodI::RelaxMark, 0);
  EXPECT_EQ(relaxedCount(), 2);
  // The master already relaxed stops the walk from a second member.
  for (KivIntervalVarI* x : intervals)
    if (x != member && cp->findEngineInterval(x)->isAlternativeMember()) hood.relaxInterval(cp, saved(x));
  EXPECT_EQ(relaxedCount(), 4);
  EXPECT_EQ(hood.getRelaxedCount(), 4);
}

TEST_F(LNHoodTest, SelectionsAtTheirLimits) {
  KivCPI* cp = solver().getImpl();
  struct Case {
    const char* what;
    std::unique_ptr<ZovsSimpleLNHoodI> hood;
    std::int64_t relaxed;
    // A chosen member brings its master.
    std::int64_t most = -1;
  };
  std::vector<Case> cases;
  // Probability 1 takes the relax-everything branch: every interval with a component.
  cases.push_back({"randomized 1", std::make_unique<ZovsRandomizedLNHoodI>(manager(), random(), 1.0, nullptr), 7});
  // Size x N below 1 relaxes nothing; size 1 relaxes every interval that is not absent.
  cases.push_back({"slack 0.1", std::make_unique<ZovsSlackBasedLNHoodI>(manager(), random(), 0.1, 0.0, nullptr), 0});
  cases.push_back({"slack 1", std::make_unique<ZovsSlackBasedLNHoodI>(manager(), random(), 1.0, 0.0, nullptr), 7});
  cases.push_back({"slack 0.5", std::make_unique<ZovsSlackBasedLNHoodI>(manager(), random(), 0.5, 0.5, nullptr), 3, 4});
  // A window of size 0 relaxes the interval at its start position only.
  cases.push_back(
      {"window 0", std::make_unique<ZovsTimeWindowLNHoodI>(manager(), random(), 0.0, 0.9, 0.0, nullptr), 1});
  cases.push_back(
      {"window 1", std::make_unique<ZovsTimeWindowLNHoodI>(manager(), random(), 1.0, 0.0, 0.0, nullptr), 7});
  // A window starting past the last interval relaxes nothing.
  cases.push_back(
      {"window past", std::make_unique<ZovsTimeWindowLNHoodI>(manager(), random(), 0.2, 1.0, 0.0, nullptr), 0});
  cases.push_back({"correlation 1",
                   std::make_unique<ZovsTemporalCorrelationLNHoodI>(manager(), random(), 1.0, 0.0, 0.1, nullptr), 7});
  cases.push_back({"sequence block", std::make_unique<ZovsSequenceBlockLNHoodI>(manager(), random(), 0.5, nullptr), 0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.hood->apply(cp, incumbent.getImpl(), fragment.getImpl());
    EXPECT_GE(relaxedCount(), c.relaxed);
    EXPECT_LE(relaxedCount(), c.most < 0 ? c.relaxed : c.most);
  }
  // The sequence-block kind keeps presences only, and always keeps blocks.
  EXPECT_TRUE(cases.back().hood->keepsSequenceBlocks());
  for (KivIntervalVarI* x : intervals) EXPECT_EQ(saved(x)->getMask(), KivSavedIntervalI::PresenceBit);
}

// Each wrapper builds a fresh neighbourhood of its kind, named after it, from its learners' values.
TEST_F(LNHoodTest, WrappersBuildFreshNeighbourhoods) {
  KivCPI* cp = solver().getImpl();
  ZovsLNSPortfolioFacts facts = ZovsLNSReadPortfolioFacts(cp->makeScheduler());
  facts.sequenceCreated = true;
  struct Case {
    ZovsLNHoodKind kind;
    const char* className;
    const char* name;
  };
  const Case cases[] = {
      {ZovsLNHoodKind::Randomized, "KivsSelfAdaptingRandomizedLNHoodI", "KivSelfAdaptingRandomizedLNHood"},
      {ZovsLNHoodKind::TimeWindow, "KivsSelfAdaptingTimeWindowLNHoodI", "KivSelfAdaptingTimeWindowLNHood"},
      {ZovsLNHoodKind::TemporalCorrelation, "KivsSelfAdaptingTemporalCorrelationLNHoodI",
       "KivSelfAdaptingTemporalCorrelationLNHood"},
      {ZovsLNHoodKind::SlackBased, "KivsSelfAdaptingSlackBasedLNHoodI", "KivSelfAdaptingSlackBasedLNHood"},
      {ZovsLNHoodKind::SequenceBlock, "KivsSelfAdaptingSequenceBlockLNHoodI", "KivSelfAdaptingSequenceBlockLNHood"},
      {ZovsLNHoodKind::TimeSlack, "KivsSelfAdaptingTimeSlackLNHoodI", "KivSelfAdaptingTimeSlackLNHood"},
  };
  std::vector<KivSelfAdaptingI*> all;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KivsSelfAdaptingLNHoodI* w = ZovsMakeSelfAdaptingLNHood(cp, c.kind, facts, random());
    all.push_back(w);
    EXPECT_STREQ(w->getClassName(), c.className);
    EXPECT_EQ(w->makeGoal(), nullptr);
    ZovsSimpleLNHoodI* first = w->getProduct();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->getName(), c.name);
    EXPECT_EQ(first->getKeptMask(),
              c.kind == ZovsLNHoodKind::TimeSlack ? ZovsSimpleLNHoodI::TimeSlackKeptMask : ZovsSimpleLNHoodI::KeptMask);
    if (c.kind == ZovsLNHoodKind::SequenceBlock) {
      EXPECT_TRUE(first->keepsSequenceBlocks());
    }
    w->notify(1.5, 0);
    w->makeGoal();
    EXPECT_NE(w->getProduct(), nullptr);
    first = w->getProduct();
    first->apply(cp, incumbent.getImpl(), fragment.getImpl());
  }
  // The choice over all of them picks one and hands its neighbourhood over.
  KivSelfAdaptingI* choice = ZovsSelfAdaptingChoice(cp, all);
  for (int i = 0; i < 12; ++i) {
    EXPECT_NE(ZovsPickNeighbourhood(choice), nullptr);
    choice->notify(i % 3, 0);
  }
  EXPECT_EQ(ZovsSelfAdaptingChoice(cp, {all.front()}), all.front());
  // A choice of two takes the alternatives of a choice in place of the choice, in order.
  auto alternativesOf = [](KivSelfAdaptingI* c) {
    const auto& v = dynamic_cast<KivSelfAdaptingOrI*>(c)->getAlternatives();
    return std::vector<KivSelfAdaptingI*>(v.begin(), v.end());
  };
  KivSelfAdaptingI* pair = ZovsSelfAdaptingChoice(cp, {all[1], all[2]});
  struct TwoCase {
    KivSelfAdaptingI* a;
    KivSelfAdaptingI* b;
    std::vector<KivSelfAdaptingI*> expected;
  };
  for (const TwoCase& c :
       {TwoCase{all[0], all[3], {all[0], all[3]}}, TwoCase{pair, all[0], {all[1], all[2], all[0]}},
        TwoCase{all[4], pair, {all[4], all[1], all[2]}}, TwoCase{pair, pair, {all[1], all[2], all[1], all[2]}}}) {
    KivSelfAdaptingI* two = ZovsSelfAdaptingChoiceOfTwo(cp, c.a, c.b);
    EXPECT_EQ(alternativesOf(two), c.expected);
    EXPECT_NE(ZovsPickNeighbourhood(two), nullptr);
  }
}

// The failure-directed search's decisions read in a stored solution which of their branches holds.
TEST_F(LNHoodTest, DecisionsReadTheirBranchInASolution) {
  KivCPI* cp = solver().getImpl();
  ZovsSchedulerI* s = cp->makeScheduler();
  KivSolution solution(env_);
  auto add = [&](const char* name) {
    solution.addIntervalVar(KivIntervalVar(element<KivIntervalVarI>(name)), KivSavedIntervalI::AllParts);
    return solution.getSavedInterval(KivIntervalVar(element<KivIntervalVarI>(name)));
  };
  KivSavedIntervalI* a = add("a");
  a->setPresent();
  a->setStart(5);
  a->setEnd(8);
  KivSavedIntervalI* b = add("b");
  b->setPresent();
  b->setStartMin(3);
  b->setStartMax(6);
  b->setEnd(12);
  add("m")->setAbsent();
  auto engine = [&](const char* name) { return cp->findEngineInterval(element<KivIntervalVarI>(name)); };
  struct Case {
    const char* interval;
    int kind;  // 0 presence, 1 start, 2 end
    std::int64_t value;
    int branch;
  };
  for (const Case& c : {Case{"a", 1, 5, 0}, Case{"a", 1, 4, 1}, Case{"a", 2, 8, 0}, Case{"a", 2, 7, 1},
                        Case{"a", 0, 0, 0}, Case{"b", 1, 4, 2}, Case{"b", 1, 6, 0}, Case{"b", 1, 2, 1},
                        Case{"m", 0, 0, 1}, Case{"m", 1, 3, 2}, Case{"c", 1, 3, 2}, Case{"c", 0, 0, 2}}) {
    ZovsIntervalVarI* x = engine(c.interval);
    ASSERT_NE(x, nullptr) << c.interval;
    ZovsPresenceDecisionI presence(s, x);
    ZovsStartTimeDecisionI start(s, x, c.value);
    ZovsEndTimeDecisionI end(s, x, c.value);
    const ZovsDecisionI* d = c.kind == 0   ? static_cast<const ZovsDecisionI*>(&presence)
                             : c.kind == 1 ? static_cast<const ZovsDecisionI*>(&start)
                                           : static_cast<const ZovsDecisionI*>(&end);
    EXPECT_EQ(d->getSolutionBranch(solution), c.branch) << c.interval << " kind " << c.kind << " value " << c.value;
  }
  // The other kinds cannot tell.
  ZovsDisjunctivePrecedenceDecisionI order(s, engine("a"), engine("b"));
  EXPECT_EQ(order.getSolutionBranch(solution), 2);
  solution.end();
}

TEST_F(LNHoodTest, TimeSlackWidensTheSavedWindows) {
  KivCPI* cp = solver().getImpl();
  for (double beta : {0.0, 0.4, 1.0}) {
    SCOPED_TRACE(beta);
    ZovsTimeSlackLNHoodI hood(manager(), random(), beta, 1.0, "KivSelfAdaptingTimeSlackLNHood");
    hood.apply(cp, incumbent.getImpl(), fragment.getImpl());
    EXPECT_EQ(relaxedCount(), 0);
    for (KivIntervalVarI* x : intervals) {
      KivSavedIntervalI* f = saved(x);
      KivSavedIntervalI* i = incumbent.getSavedInterval(KivIntervalVar(x));
      ZovsIntervalVarI* e = cp->findEngineInterval(x);
      EXPECT_EQ(f->getMask(), ZovsSimpleLNHoodI::TimeSlackKeptMask);
      EXPECT_LE(f->getStartMin(), i->getStartMin());
      EXPECT_GE(f->getStartMin(), e->getStartMin());
      EXPECT_GE(f->getStartMax(), i->getStartMin());
      EXPECT_LE(f->getStartMax(), e->getStartMax());
      EXPECT_GE(f->getEndMin(), e->getEndMin());
      EXPECT_LE(f->getEndMax(), e->getEndMax());
      if (beta == 1.0) {
        EXPECT_EQ(f->getStartMin(), e->getStartMin());
        EXPECT_EQ(f->getEndMax(), e->getEndMax());
      }
    }
  }
}

}  // namespace

namespace {

// ---- kept orders of sequences -----------------------------------------------------------------------

// A job shop with a sequence per machine (typed by the parity of the job when asked), solved once
// into an incumbent that holds the intervals, the machines' orders and, when asked, the schedule's
// precedences. A fragment restored from it and completed keeps the order of the intervals the
// neighbourhood kept.
class LNSSequenceOrders : public QelModelTest {
protected:
  using Placement = std::vector<std::pair<long, long>>;

  void build(const TestJobShop& shop, bool typed, bool withSchedule) {
    shop_ = shop;
    std::string text = testJobShopText(shop);
    if (typed) {
      const std::string all = "all(j in Jobs, o in Mchs : Ops[j][o].mch == m) itvs[j][o]";
      text.replace(text.find(all) + all.size(), 0, " types all(j in Jobs, o in Mchs : Ops[j][o].mch == m) (j % 2)");
    }
    extract(text);
    ASSERT_FALSE(HasFatalFailure());
    KivCPI* cp = solver().getImpl();
    ASSERT_TRUE(cp->propagate());
    readIntervals();
    incumbent_ = KivSolution(env_);
    for (KivIntervalVarI* x : intervals_) incumbent_.addIntervalVar(KivIntervalVar(x), KivSavedIntervalI::AllParts);
    KivEnvIdTable* ids = cp->getEnv()->getIdTable();
    for (KivInt id = 0; id < ids->getHighWater(); ++id)
      if (!ids->isFree(id))
        if (auto* q = dynamic_cast<KivIntervalSequenceVarI*>(ids->get(id)); q && cp->isExtracted(q)) {
          incumbent_.addSequenceVar(KivIntervalSequenceVar(q), KivSavedIntervalI::AllParts);
          ++sequences_;
        }
    if (withSchedule)
      incumbent_.addSchedule(KivExtractable(KivSchedGlobalExtractableI::Get(cp->getEnv())),
                             KivSavedIntervalI::AllParts);
    // The incumbent's orders are drawn, not the ones the completion below would choose.
    const Placement drawn = randomSchedule(rng_);
    KivSolution times(env_);
    for (std::size_t k = 0; k < intervals_.size(); ++k) {
      KivSavedIntervalI* saved = times.addIntervalVar(KivIntervalVar(intervals_[k]), KivSavedIntervalI::AllParts);
      saved->setPresent();
      saved->setStart(static_cast<KivInt>(drawn[k].first));
      saved->setEnd(static_cast<KivInt>(drawn[k].second));
      saved->setLength(static_cast<KivInt>(drawn[k].second - drawn[k].first),
                       static_cast<KivInt>(drawn[k].second - drawn[k].first));
      saved->setSize(static_cast<KivInt>(drawn[k].second - drawn[k].first),
                     static_cast<KivInt>(drawn[k].second - drawn[k].first));
    }
    ZovManagerI* m = cp->getManager();
    ZovKSRSearchI* search =
        m->startNewSearch(ZovAnd(ZovsDoRestore(cp, times.getImpl()), ZovsDoStore(cp, incumbent_.getImpl())));
    const bool stored = search->next();
    // Back to the root: ending at a solution would keep it.
    search->restart();
    search->end();
    times.end();
    ASSERT_TRUE(stored);
    for (KivIntervalVarI* x : intervals_) {
      KivSavedIntervalI* saved = incumbent_.getSavedInterval(KivIntervalVar(x));
      before_.emplace_back(saved->getStartMin(), saved->getEndMin());
    }
    testExpectShopSchedule(shop_, std::numeric_limits<int>::max(), before_);
    EXPECT_EQ(before_, drawn);
  }
  // The semi-active schedule of a random order of the jobs on every machine (drawn again while the
  // orders form a cycle with the jobs' own orders).
  Placement randomSchedule(std::mt19937& rng) const {
    const int J = shop_.jobs, M = shop_.machines;
    for (;;) {
      std::vector<std::vector<int>> position(static_cast<std::size_t>(M),
                                             std::vector<int>(static_cast<std::size_t>(J)));
      std::vector<std::vector<int>> byPosition(static_cast<std::size_t>(M));
      for (int m = 0; m < M; ++m) {
        std::vector<int> jobs(static_cast<std::size_t>(J));
        std::iota(jobs.begin(), jobs.end(), 0);
        std::shuffle(jobs.begin(), jobs.end(), rng);
        byPosition[m] = jobs;
        for (int k = 0; k < J; ++k) position[m][jobs[k]] = k;
      }
      Placement p(static_cast<std::size_t>(J * M), {0, 0});
      auto at = [&](int j, int o) -> std::pair<long, long>& { return p[static_cast<std::size_t>(j * M + o)]; };
      bool settled = false;
      for (int round = 0; round <= J * M + 1 && !settled; ++round) {
        settled = true;
        for (int j = 0; j < J; ++j)
          for (int o = 0; o < M; ++o) {
            long start = o > 0 ? at(j, o - 1).second : 0;
            const int m = shop_.ops[j][o].first;
            if (const int k = position[m][j]; k > 0) {
              const int before = byPosition[m][k - 1];
              for (int q = 0; q < M; ++q)
                if (shop_.ops[before][q].first == m) start = std::max(start, at(before, q).second);
            }
            if (start != at(j, o).first || at(j, o).second != start + shop_.ops[j][o].second) settled = false;
            at(j, o) = {start, start + shop_.ops[j][o].second};
          }
      }
      if (settled) return p;
    }
  }
  // The model intervals of the shop, job by job.
  void readIntervals() {
    auto* rows = static_cast<KivMapI*>(model_->getElement("itvs")->asIntervalMap().getImpl());
    for (KivInt j = 0; j < rows->getSize(); ++j) {
      auto* row = static_cast<const KivMapI*>(rows->getAtAbsoluteIndex(j).getPointer());
      for (KivInt o = 0; o < row->getSize(); ++o)
        intervals_.push_back(static_cast<KivIntervalVarI*>(row->getAtAbsoluteIndex(o).getPointer()));
    }
  }
  void TearDown() override {
    if (incumbent_.getImpl()) incumbent_.end();
    QelModelTest::TearDown();
  }
  ZovKSRGoalI* strategy() { return ZovMakeSimpleCompletionGoal(solver().getImpl()); }

  // Restores the fragment, completes it with the default strategy and gives the schedule found (empty
  // when the restored fragment has no completion).
  Placement complete(KivSolution fragment) {
    KivCPI* cp = solver().getImpl();
    ZovManagerI* m = cp->getManager();
    Placement placed;
    ZovKSRGoalI* record = ZovMakeActionGoal(m, "Record", [&, cp](ZovManagerI*) -> ZovKSRGoalI* {
      for (KivIntervalVarI* x : intervals_) {
        ZovsIntervalVarI* e = cp->findEngineInterval(x);
        placed.emplace_back(static_cast<long>(e->getStartMin()), static_cast<long>(e->getEndMin()));
      }
      return nullptr;
    });
    ZovKSRSearchI* search =
        m->startNewSearch(ZovAnd(ZovsDoRestore(cp, fragment.getImpl()), ZovAnd(strategy(), record)));
    const bool found = search->next();
    search->restart();
    search->end();
    return found ? placed : Placement{};
  }

  // The operations of the machine, in the order of their starts in the placement.
  std::vector<std::size_t> order(const Placement& p, int machine, const std::vector<bool>& only) const {
    std::vector<std::size_t> out;
    for (int j = 0; j < shop_.jobs; ++j)
      for (int o = 0; o < shop_.machines; ++o) {
        const auto k = static_cast<std::size_t>(j * shop_.machines + o);
        if (shop_.ops[j][o].first == machine && only[k]) out.push_back(k);
      }
    std::stable_sort(out.begin(), out.end(), [&](std::size_t a, std::size_t b) { return p[a].first < p[b].first; });
    return out;
  }
  std::vector<bool> kept(KivSolution fragment) const {
    std::vector<bool> out;
    for (KivIntervalVarI* x : intervals_)
      out.push_back((fragment.getSavedInterval(KivIntervalVar(x))->getMask() & ZovsSimpleLNHoodI::RelaxMark) == 0);
    return out;
  }
  ZovManagerI* manager() { return solver().getImpl()->getManager(); }
  KivRandomBaseI* random() { return manager()->getRandom(); }

  TestJobShop shop_;
  std::vector<KivIntervalVarI*> intervals_;
  KivSolution incumbent_;
  Placement before_;
  int sequences_ = 0;
  std::mt19937 rng_{5};
};

// The kept intervals keep their order on every machine, through the sequences alone or through the
// schedule's precedences as well; relaxed ones leave the order of the others unchanged.
TEST_F(LNSSequenceOrders, MovesKeepTheOrdersOfTheKeptIntervals) {
  std::mt19937 rng(52);
  for (bool withSchedule : {false, true}) {
    SCOPED_TRACE(withSchedule);
    restart();
    intervals_.clear();
    before_.clear();
    sequences_ = 0;
    build(testRandomJobShop(rng, 4, 3), false, withSchedule);
    if (HasFatalFailure()) return;
    ASSERT_EQ(sequences_, 3);
    for (double probability : {0.0, 0.3, 0.6}) {
      for (int draw = 0; draw < 4; ++draw) {
        SCOPED_TRACE(testing::Message() << "probability " << probability << " draw " << draw);
        KivSolution fragment(env_);
        ZovsRandomizedLNHoodI hood(manager(), random(), probability, nullptr);
        hood.apply(solver().getImpl(), incumbent_.getImpl(), fragment.getImpl());
        const std::vector<bool> keep = kept(fragment);
        const Placement after = complete(fragment);
        fragment.end();
        ASSERT_FALSE(after.empty());
        testExpectShopSchedule(shop_, std::numeric_limits<int>::max(), after);
        for (int machine = 0; machine < shop_.machines; ++machine)
          EXPECT_EQ(order(after, machine, keep), order(before_, machine, keep)) << "machine " << machine;
        if (probability == 0.0) {
          EXPECT_EQ(hood.getRelaxedCount(), 0);
        }
      }
    }
  }
}

// Blocks of one type keep their inner order; the arcs between blocks are kept by draws above the
// inter-block probability: every one with probability 0, none with probability 1.
TEST_F(LNSSequenceOrders, SequenceBlocksKeepTheirInnerOrder) {
  std::mt19937 rng(8);
  build(testRandomJobShop(rng, 4, 2), true, false);
  if (HasFatalFailure()) return;
  const std::vector<bool> all(intervals_.size(), true);
  for (double interBlock : {0.0, 1.0}) {
    SCOPED_TRACE(interBlock);
    KivSolution fragment(env_);
    ZovsSequenceBlockLNHoodI hood(manager(), random(), interBlock, nullptr);
    hood.apply(solver().getImpl(), incumbent_.getImpl(), fragment.getImpl());
    const Placement after = complete(fragment);
    fragment.end();
    ASSERT_FALSE(after.empty());
    testExpectShopSchedule(shop_, std::numeric_limits<int>::max(), after);
    for (int machine = 0; machine < shop_.machines; ++machine) {
      const std::vector<std::size_t> was = order(before_, machine, all), is = order(after, machine, all);
      if (interBlock == 0.0) {
        EXPECT_EQ(is, was) << "machine " << machine;
        continue;
      }
      // Two operations of jobs of one parity next to each other stay next to each other.
      for (std::size_t i = 1; i < was.size(); ++i) {
        const auto job = [&](std::size_t k) { return static_cast<int>(k) / shop_.machines; };
        if (job(was[i - 1]) % 2 != job(was[i]) % 2) continue;
        const auto at = std::find(is.begin(), is.end(), was[i - 1]);
        ASSERT_NE(at + 1, is.end());
        EXPECT_EQ(*(at + 1), was[i]) << "machine " << machine;
      }
    }
  }
}

// The ranking step of the heuristics ranks every sequence at the root, by start minimum when
// sorted; the greedy heuristics end with every sequence ranked and a feasible schedule.
class LNSRankingStep final : public ZovsHeuristicI {
public:
  explicit LNSRankingStep(KivCPI* solver) : ZovsHeuristicI(solver, "Ranking", Base) {}
  void run() override { rankSequences(true); }
  void cleanup() override {}
};

TEST_F(LNSSequenceOrders, HeuristicsRankTheSequences) {
  std::mt19937 rng(77);
  const TestJobShop shop = testRandomJobShop(rng, 4, 3);
  shop_ = shop;
  extract(testJobShopText(shop));
  if (HasFatalFailure()) return;
  KivCPI* cp = solver().getImpl();
  ASSERT_TRUE(cp->propagate());
  readIntervals();
  ZovsSchedulerI* scheduler = cp->makeScheduler();
  const ZovRevPtrStack& sequences = scheduler->getRegistry(ZovsSchedulerI::Sequences);
  LNSRankingStep ranking(cp);
  ZovsGreedyHeuristicI greedy(cp);
  ZovsGreedyHeuristic126I byName(cp);
  for (ZovsHeuristicI* h : {static_cast<ZovsHeuristicI*>(&ranking), static_cast<ZovsHeuristicI*>(&greedy),
                            static_cast<ZovsHeuristicI*>(&byName)}) {
    SCOPED_TRACE(h->getName());
    int graphs = 0;
    bool ranked = true;
    Placement placed;
    ZovKSRGoalI* check = ZovMakeActionGoal(manager(), "Check", [&, cp](ZovManagerI*) -> ZovKSRGoalI* {
      for (std::int64_t k = 0; k < sequences.size(); ++k) {
        ZovsResourceI* r = static_cast<ZovsSequenceI*>(sequences[k])->getResource();
        if (!ZovsPrecGraphCtOf(r) || !ZovsPrecGraphCtOf(r)->getGraph()) continue;
        ++graphs;
        ranked = ranked && ZovsIsFullyRanked(r);
      }
      for (KivIntervalVarI* x : intervals_) {
        ZovsIntervalVarI* e = cp->findEngineInterval(x);
        placed.emplace_back(static_cast<long>(e->getStartMin()), static_cast<long>(e->getEndMin()));
      }
      return nullptr;
    });
    ZovKSRSearchI* search = manager()->startNewSearch(ZovAnd(ZovsMakeHeuristicGoal(h), check));
    ASSERT_TRUE(search->next());
    search->restart();
    search->end();
    EXPECT_EQ(graphs, shop.machines);
    EXPECT_TRUE(ranked);
    if (h != &ranking) testExpectShopSchedule(shop_, std::numeric_limits<int>::max(), placed);
  }
}

// Two sequences kept the same: with the same-class flag, relaxing an interval of the class's head
// relaxes its correspondent, and the other sequence's intervals are not drawn on their own.
TEST_F(LNSSequenceOrders, SameSequenceClassesAreRelaxedTogether) {
  extract(
      "using CP;\ndvar interval a[i in 0..3] in 0..40 size 2 + i;\ndvar interval b[i in 0..3] in 0..40 size 3;\n"
      "dvar sequence s in a;\ndvar sequence t in b;\nminimize max(i in 0..3) endOf(b[i]);\n"
      "subject to {\n  noOverlap(s);\n  noOverlap(t);\n  sameSequence(s, t);\n}\n");
  if (HasFatalFailure()) return;
  KivCPI* cp = solver().getImpl();
  ASSERT_TRUE(cp->propagate());
  std::vector<std::vector<KivIntervalVarI*>> rows(2);
  for (int r = 0; r < 2; ++r) {
    auto* map = static_cast<KivMapI*>(model_->getElement(r == 0 ? "a" : "b")->asIntervalMap().getImpl());
    for (KivInt i = 0; i < map->getSize(); ++i)
      rows[r].push_back(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(i).getPointer()));
  }
  KivSolution incumbent(env_);
  for (const auto& row : rows)
    for (KivIntervalVarI* x : row) incumbent.addIntervalVar(KivIntervalVar(x), KivSavedIntervalI::AllParts);
  incumbent.store(cp);
  for (bool sameClass : {false, true}) {
    for (int draw = 0; draw < 6; ++draw) {
      SCOPED_TRACE(testing::Message() << "same class " << sameClass << " draw " << draw);
      KivSolution fragment(env_);
      std::unique_ptr<ZovsSimpleLNHoodI> hood;
      if (draw == 0)
        hood = std::make_unique<ZovsTimeWindowLNHoodI>(manager(), random(), 0.0, 0.0, 0.0, nullptr);
      else
        hood = std::make_unique<ZovsRandomizedLNHoodI>(manager(), random(), 0.4, nullptr);
      hood->setHandleSameSequenceClasses(sameClass);
      hood->apply(cp, incumbent.getImpl(), fragment.getImpl());
      auto relaxed = [&](int r, int i) {
        return (fragment.getSavedInterval(KivIntervalVar(rows[r][i]))->getMask() & ZovsSimpleLNHoodI::RelaxMark) != 0;
      };
      int count = 0;
      bool together = true;
      for (int i = 0; i < 4; ++i) {
        count += relaxed(0, i) + relaxed(1, i);
        together = together && relaxed(0, i) == relaxed(1, i);
      }
      EXPECT_EQ(count, hood->getRelaxedCount());
      if (sameClass) {
        EXPECT_TRUE(together);
      }
      // The window of width 0 takes one interval, and its correspondent with the flag.
      if (draw == 0) {
        EXPECT_EQ(count, sameClass ? 2 : 1);
      }
      fragment.end();
    }
  }
  incumbent.end();
}

}  // namespace

namespace {

// ---- goals ------------------------------------------------------------------------------------------

class LNSGoalsTest : public QelModelTest {
protected:
  void SetUp() override {
    extract(
        "using CP;\ndvar interval a in 0..20 size 3;\ndvar interval o optional in 0..20 size 2;\n"
        "dvar int x in 0..3;\nminimize endOf(a) + x;\nsubject to {\n  endBeforeStart(a, o);\n}\n");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(solver().getImpl()->propagate());
    KivCPI* cp = solver().getImpl();
    search = new ZovsDefaultSelfAdaptingLNSI(cp);
    cp->addOwnedObject(search);
    solution = KivSolution(env_);
  }
  void TearDown() override {
    solution.end();
    QelModelTest::TearDown();
  }
  ZovManagerI* manager() { return solver().getImpl()->getManager(); }
  ZovsSelfAdaptingLNSI* search = nullptr;
  KivSolution solution;
};

TEST_F(LNSGoalsTest, MinimizeWithSolutionFailLimits) {
  ZovManagerI* m = manager();
  struct Case {
    std::int64_t limit;
    int leaves;
    bool exhausted;
  };
  // 0 runs with a limit of 1 fail; 2^53-1 and more without a limit (the whole tree of 64 leaves).
  const Case cases[] = {{0, 1, false},
                        {1, 1, false},
                        {5, 5, false},
                        {ZovsFailLimitI::Unlimited, 64, true},
                        {std::numeric_limits<std::int64_t>::max(), 64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    int leaves = 0;
    ZovKSRGoalI* tree = m->make<LNSLimitTree>(m, 6, &leaves, -1);
    EXPECT_FALSE(m->solve(ZovsMinimizeWithSolution(tree, solution.getImpl(), search, c.limit), true));
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(search->isExhausted(), c.exhausted);
  }
  // A solution found: the engine stands on it, and an exhaustive run sets the mark.
  int leaves = 0;
  ZovKSRGoalI* tree = m->make<LNSLimitTree>(m, 3, &leaves, 2);
  EXPECT_TRUE(m->solve(ZovsMinimizeWithSolution(tree, solution.getImpl(), search, ZovsFailLimitI::Unlimited), true));
  EXPECT_TRUE(search->isExhausted());
}

TEST_F(LNSGoalsTest, RerunLastGoalWithoutSolutionFails) {
  EXPECT_FALSE(search->hasSolution());
  EXPECT_FALSE(manager()->solve(ZovsRerunLastGoal(search), true));
  std::ostringstream os;
  ZovsJump(search)->display(os);
  os << " ";
  ZovsMinimizeWithSolution(ZovGoalTrue(manager()), solution.getImpl(), search, 1)->display(os);
  EXPECT_EQ(os.str(), "ZovsJump ZovsMinimizeWithSolution");
}

TEST_F(LNSGoalsTest, HeuristicsDecideOptionalIntervals) {
  KivCPI* cp = solver().getImpl();
  ZovsIntervalVarI* o = cp->findEngineInterval(element<KivIntervalVarI>("o"));
  ZovsIntervalVarI* a = cp->findEngineInterval(element<KivIntervalVarI>("a"));
  ASSERT_NE(o, nullptr);
  ZovsSTNHeuristicI stn(cp);
  ZovsGreedyHeuristicI greedy(cp);
  ZovsGreedyHeuristic126I byName(cp);
  EXPECT_STREQ(stn.getName(), "Simple Temporal Network");
  EXPECT_STREQ(greedy.getName(), "Greedy");
  EXPECT_STREQ(byName.getName(), "Greedy126");
  struct Case {
    ZovsHeuristicI* heuristic;
    bool present;
  };
  for (const Case& c : {Case{&stn, false}, Case{&greedy, true}, Case{&byName, true}}) {
    SCOPED_TRACE(c.heuristic->getName());
    bool seen = false;
    ZovKSRGoalI* check = makeGoal(
        manager(),
        [](ZovManagerI*, void* data) -> ZovKSRGoalI* {
          *static_cast<bool*>(data) = true;
          return nullptr;
        },
        &seen);
    ZovKSRSearchI* s = manager()->startNewSearch(ZovAnd(ZovsMakeHeuristicGoal(c.heuristic), check));
    ASSERT_TRUE(s->next());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(c.heuristic->isDone());
    EXPECT_EQ(o->isPresent(), c.present);
    EXPECT_EQ(o->isAbsent(), !c.present);
    EXPECT_EQ(a->getStartMin(), a->getStartMax());
    s->restart();
    s->end();
  }
}

}  // namespace

namespace {

// ---- the proof rule ---------------------------------------------------------------------------------

// Whatever stops the search, an optimal status comes with the enumerated optimum; moves whose
// sub-searches are exhausted prove nothing, and the interleaved depth-first steps prove it.
TEST_F(SelfAdaptingLNSRuns, OptimalOnlyWithTheOptimum) {
  std::mt19937 rng(1291);
  int feasible = 0;
  for (int round = 0; round < 6; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, 4, 3);
    SCOPED_TRACE(testJobShopText(shop));
    const int best = testLeastMakespan(shop);
    for (int depthFirst : {0, 1}) {
      SCOPED_TRACE(depthFirst);
      restart();
      autoSearch(round);
      solver().setParameterValue(ZovParamRestartFailLimit, 1);
      solver().setParameterValue(ZovParamRestartGrowthFactor, 2.0);
      solver().setParameterValue(ZovParamFailureDirectedSearchEmphasis, 1.0);
      solver().getImpl()->setInternalParameterValue(ZovParamSchedulingInterleavedDepthFirst, depthFirst);
      if (depthFirst == 0) solver().setParameterValue(ZovParamFailLimit, 400);
      extract(testJobShopText(shop));
      if (HasFatalFailure()) return;
      ASSERT_TRUE(solver().solve());
      const double value = solver().getObjValue();
      EXPECT_GE(value, best);
      if (solver().getStatus() == KivAlgorithm::Optimal) {
        EXPECT_EQ(value, best);
      } else {
        EXPECT_EQ(depthFirst, 0);
        ++feasible;
      }
    }
  }
  (void)feasible;
}

// The failure-directed step the LNS makes, counted.
struct LNSCountedStep final : ZovsLNSFailureDirectedStepI {
  static inline int made = 0, runs = 0, complete = 0;
  explicit LNSCountedStep(ZovsLNSFailureDirectedStepI* step) : step(step) {}
  ZovKSRGoalI* getMainGoal() override {
    ++runs;
    return step->getMainGoal();
  }
  bool isLimitReached() const override { return step->isLimitReached(); }
  bool isIncomplete() const override { return step->isIncomplete(); }
  std::int64_t getFailLimit() const override { return step->getFailLimit(); }
  void onComplete() override {
    ++complete;
    step->onComplete();
  }
  void onLimit() override { step->onLimit(); }
  void setTimeCredit(double c) override { step->setTimeCredit(c); }
  void setObjectiveCut(ZovKSRConstraintI* cut) override { step->setObjectiveCut(cut); }
  static ZovsLNSFailureDirectedStepI* make(KivCPI* solver, ZovKSRConstraintI* cut) {
    ZovsLNSFailureDirectedStepI* step = ZovsMakeFailureDirectedLNSStep(solver, cut);
    if (!step) return nullptr;
    ++made;
    return solver->getManager()->make<LNSCountedStep>(step);
  }
  ZovsLNSFailureDirectedStepI* step;
};

// The failure-directed search is made and runs as a step of the LNS (the initial search is left at
// its first solution, the root bounds are the only lower bound, there are no depth-first steps and
// the failure-directed share is 1): it proves the enumerated optimum, with one and two workers, by
// an exhausted run or, once it holds the optimum, by an improvement cut that fails at the loop node.
TEST_F(SelfAdaptingLNSRuns, TheFailureDirectedStepRunsAndOptimalMeansOptimal) {
  std::mt19937 rng(1293);
  LNSCountedStep::made = LNSCountedStep::runs = LNSCountedStep::complete = 0;
  for (int round = 0, tried = 0; round < 6 && tried < 100; ++tried) {
    const TestJobShop shop = testRandomJobShop(rng, 4, 3);
    const int best = testLeastMakespan(shop);
    // Only shops whose optimum lies above the largest job and machine load, which the root bounds
    // cannot reach.
    if (best <= testLoadBound(shop) + 2) continue;
    ++round;
    SCOPED_TRACE(testJobShopText(shop));
    for (int workers : {1, 2}) {
      SCOPED_TRACE(workers);
      freshAutoSearch(round, workers);
      solver().setParameterValue(ZovParamSearchConfiguration, 0x8000);
      solver().setParameterValue(ZovParamRestartFailLimit, 1);
      solver().setParameterValue(ZovParamRestartGrowthFactor, 2.0);
      solver().setParameterValue(ZovParamFailureDirectedSearchEmphasis, 1.0);
      solver().setParameterValue(ZovParamLowerBoundEffort, -1);
      solver().setParameterValue(ZovParamFailLimit, 2000);
      solver().getImpl()->setInternalParameterValue(ZovParamSchedulingInterleavedDepthFirst, 0);
      extract(testJobShopText(shop));
      if (HasFatalFailure()) return;
      ZovsSetLNSFailureDirectedMaker(&LNSCountedStep::make);
      const bool solved = solver().solve();
      ZovsSetLNSFailureDirectedMaker(&ZovsMakeFailureDirectedLNSStep);
      ASSERT_TRUE(solved);
      EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
      EXPECT_EQ(solver().getObjValue(), best);
    }
  }
  EXPECT_GT(LNSCountedStep::made, 0);
  EXPECT_GT(LNSCountedStep::runs, 0);
  EXPECT_GT(LNSCountedStep::complete, 0);
}

// Shops with a sequence per machine: every schedule the search reports is feasible and has the
// reported makespan, each improves on the last, and the last is the enumerated optimum.
TEST_F(SelfAdaptingLNSRuns, EveryReportedScheduleIsFeasibleUpToTheOptimum) {
  std::mt19937 rng(731);
  const std::pair<int, int> sizes[] = {{4, 3}, {3, 4}, {5, 2}, {4, 3}};
  for (int round = 0; round < 4; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, sizes[round].first, sizes[round].second);
    SCOPED_TRACE(testJobShopText(shop));
    const int best = testLeastMakespan(shop);
    restart();
    autoSearch(round);
    // Without the failure-directed steps the moves alone close the gap.
    if (round % 2 == 1) solver().setParameterValue(ZovParamFailureDirectedSearch, 0);
    extract(testJobShopText(shop));
    if (HasFatalFailure()) return;
    solver().startNewSearch();
    int reported = 0;
    const double last = nextSchedules(shop, reported);
    EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
    solver().endSearch();
    EXPECT_GT(reported, 0);
    EXPECT_EQ(last, static_cast<double>(best));
  }
}

// With the relaxation level and the lower-bound effort raised, shops with a makespan or a sum of
// job ends end on the enumerated optimum, proved, with a feasible schedule.
TEST_F(SelfAdaptingLNSRuns, TheRelaxationBoundKeepsTheOptimum) {
  std::mt19937 rng(404);
  for (int round = 0; round < 4; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, 3 + round % 2, 3);
    std::string text = testJobShopText(shop);
    if (round >= 2) {
      const std::string makespan = "minimize max(j in Jobs) endOf(itvs[j][nbMchs-1]);";
      text.replace(text.find(makespan), makespan.size(), "minimize sum(j in Jobs) endOf(itvs[j][nbMchs-1]);");
    }
    SCOPED_TRACE(text);
    restart();
    autoSearch(round);
    solver().setParameterValue(ZovParamTemporalRelaxationLevel, 2);
    solver().setParameterValue(ZovParamLowerBoundEffort, 1);
    extract(text);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(solver().solve());
    EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
    const std::vector<std::pair<long, long>> placed = reportedIntervalRows("itvs");
    testExpectShopSchedule(shop, std::numeric_limits<int>::max(), placed);
    if (round < 2) {
      EXPECT_EQ(solver().getObjValue(), static_cast<double>(testLeastMakespan(shop)));
    } else {
      // The least sum of job ends over every order, by the same enumeration of orders.
      EXPECT_EQ(solver().getObjValue(), static_cast<double>(testLeastEndSum(shop)));
    }
  }
}

// The relaxation's bound on a sum of ends over one machine: above the root bound 3 + 3 of the
// propagation, and at most the optimum 3 + 6; with a relaxation level of 1 it is not asked.
TEST_F(SelfAdaptingLNSRuns, TheRelaxationRaisesTheLowerBound) {
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    restart();
    solver().setParameterValue(ZovParamTemporalRelaxationLevel, level);
    extract(
        "using CP;\ndvar interval x[i in 1..2] in 0..20 size 3;\nminimize sum(i in 1..2) endOf(x[i]);\n"
        "subject to {\n  noOverlap(all(i in 1..2) x[i]);\n}\n");
    if (HasFatalFailure()) return;
    KivCPI* cp = solver().getImpl();
    ASSERT_TRUE(cp->propagate());
    auto* search = new ZovsDefaultSelfAdaptingLNSI(cp);
    cp->addOwnedObject(search);
    ZovManagerI* m = cp->getManager();
    ZovKSRSearchI* run = m->startNewSearch(ZovMakeActionGoal(m, "Bound", [search](ZovManagerI*) -> ZovKSRGoalI* {
      search->raiseLowerBoundByRelaxation();
      return nullptr;
    }));
    ASSERT_TRUE(run->next());
    run->restart();
    run->end();
    ASSERT_GT(search->getLowerBound().getCount(), 0);
    const double bound = search->getLowerBound()[0];
    if (level == 1) {
      EXPECT_LT(bound, -1e300);
    } else {
      EXPECT_GT(bound, 6.5);
      EXPECT_LE(bound, 9.0 + 1e-6);
    }
  }
}

// A 10 x 10 job shop under a fail limit: the LNS stalls short of a proof and says so.
TEST_F(SelfAdaptingLNSRuns, AStalledSearchStaysFeasible) {
  std::mt19937 rng(930);
  const TestJobShop shop = testRandomJobShop(rng, 10, 10);
  autoSearch(0);
  solver().setParameterValue(ZovParamFailLimit, 3000);
  extract(testJobShopText(shop));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(solver().solve());
  EXPECT_EQ(solver().getStatus(), KivAlgorithm::Feasible);
}

// An infeasible schedule: the first exhaustive goal run sets the mark and the jump after it ends
// the search without solution.
TEST_F(SelfAdaptingLNSRuns, AnInfeasibleScheduleEndsAtTheFirstExhaustiveRun) {
  autoSearch(0);
  extract(
      "using CP;\ndvar interval x[i in 1..4] in 0..11 size 3;\nminimize max(i in 1..4) endOf(x[i]);\n"
      "subject to {\n  noOverlap(all(i in 1..4) x[i]);\n  endOf(x[1]) <= 6;\n  endOf(x[2]) <= 6;\n}\n");
  if (HasFatalFailure()) return;
  EXPECT_FALSE(solver().solve());
  EXPECT_EQ(solver().getStatus(), KivAlgorithm::Infeasible);
}

// With one worker and a seed, two runs find the same solutions with the same counts.
TEST_F(SelfAdaptingLNSRuns, RunsAreDeterministic) {
  std::mt19937 rng(17);
  const TestJobShop shop = testRandomJobShop(rng, 7, 5);
  std::vector<std::vector<double>> runs;
  for (int run = 0; run < 2; ++run) {
    restart();
    autoSearch(3);
    solver().setParameterValue(ZovParamFailLimit, 1500);
    extract(testJobShopText(shop));
    if (HasFatalFailure()) return;
    std::vector<double> seen;
    solver().startNewSearch();
    while (solver().next()) seen.push_back(solver().getObjValue());
    solver().endSearch();
    seen.push_back(static_cast<double>(solver().getImpl()->getManager()->getNumberOfFails()));
    seen.push_back(static_cast<double>(solver().getImpl()->getManager()->getNumberOfBranches()));
    runs.push_back(seen);
  }
  EXPECT_EQ(runs[0], runs[1]);
  ASSERT_GT(runs[0].size(), 3u);
  // The solutions improve one after another.
  for (std::size_t i = 1; i + 2 < runs[0].size(); ++i) EXPECT_LT(runs[0][i], runs[0][i - 1]);
}

}  // namespace

namespace {

// ---- the shared objective bound ---------------------------------------------------------------------

// A solver's searches and those of its workers raise the solver's bound; raises from several
// threads at once keep the largest value, and a worker keeps no bound of its own.
TEST(SharedObjectiveBound, WorkersRaiseTheirMastersBoundToTheLargest) {
  KivEnv env;
  KivCP master(env);
  KivCPI* m = master.getImpl();
  EXPECT_EQ(m->getLowBound(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(m->getSharedBoundHolder(), m);
  m->raiseLowBound(5);
  m->raiseLowBound(3);
  EXPECT_EQ(m->getLowBound(), 5);
  std::vector<std::unique_ptr<KivCPI>> workers;
  for (KivInt w = 1; w <= 4; ++w) workers.push_back(std::make_unique<KivCPI>(env.getImpl(), nullptr, w, m));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < workers.size(); ++t)
    threads.emplace_back([worker = workers[t].get(), t] {
      for (std::size_t i = 0; i < 1000; ++i)
        worker->getSharedBoundHolder()->raiseLowBound(static_cast<double>((i * 7 + t * 13) % 1000));
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(m->getLowBound(), 999);
  for (const auto& w : workers) {
    EXPECT_EQ(w->getSharedBoundHolder(), m);
    EXPECT_EQ(w->getLowBound(), -std::numeric_limits<double>::infinity());
  }
  workers.clear();
  master.end();
  env.end();
}

// Job shops whose optimum lies above the largest job and machine load, with one and two workers and
// with and without the dichotomy (the initial search is left at its first solution, so the lower
// bound is always computed): the search ends on the enumerated optimum with a feasible schedule. The
// solver's shared bound, reset by the search (it starts far above), holds at least the longest job
// and at most the optimum; with the dichotomy it reaches the optimum (with two workers, the workers'
// searches raise it). The default search that ran the search knows the bound the lower-bound
// computation found: the root bound without the dichotomy, the optimum with it. (The
// replay after the search would post the model again and reset the bound: it is off, and the
// schedules are read as the search reports them.)
TEST_F(SelfAdaptingLNSRuns, TheSharedBoundLiesBetweenTheRootBoundAndTheOptimum) {
  std::mt19937 rng(129);
  for (int round = 0, tried = 0; round < 4 && tried < 200; ++tried) {
    const TestJobShop shop = testRandomJobShop(rng, 4, 3);
    const int best = testLeastMakespan(shop);
    if (best <= testLoadBound(shop) + 1) continue;
    ++round;
    int longestJob = 0;
    for (const auto& job : shop.ops) {
      int length = 0;
      for (auto [m, d] : job) length += d;
      longestJob = std::max(longestJob, length);
    }
    SCOPED_TRACE(testJobShopText(shop));
    for (int workers : {1, 2})
      for (int effort : {-1, 0}) {
        SCOPED_TRACE(testing::Message() << workers << " workers, effort " << effort);
        freshAutoSearch(round, workers);
        solver().setParameterValue(ZovParamLowerBoundEffort, effort);
        solver().setParameterValue(ZovParamSearchConfiguration, 0x8000);
        solver().setParameterValue(ZovParamRestartFailLimit, 1);
        solver().getImpl()->setInternalParameterValue(ZovParamAutomaticReplay, 0);
        extract(testJobShopText(shop));
        if (HasFatalFailure()) return;
        KivCPI* cp = solver().getImpl();
        cp->raiseLowBound(1e9);
        solver().startNewSearch();
        int reported = 0;
        const double last = nextSchedules(shop, reported);
        EXPECT_GT(reported, 0);
        // The search space is exhausted: the last schedule is optimal.
        EXPECT_EQ(cp->getManager()->getAbortKind(), ZovManagerI::Exhausted);
        EXPECT_EQ(last, static_cast<double>(best));
        const double bound = cp->getLowBound();
        solver().endSearch();
        EXPECT_GE(bound, longestJob);
        EXPECT_LE(bound, best);
        if (effort == 0) {
          EXPECT_EQ(bound, best);
        }
        // With two workers the search ran in the workers' own solvers.
        if (workers > 1) continue;
        const std::vector<double>& known = cp->getDefaultSearch()->getBestObjective();
        ASSERT_EQ(known.size(), 1u);
        EXPECT_GE(known[0], longestJob);
        EXPECT_LE(known[0], bound);
        if (effort == 0) {
          EXPECT_EQ(known[0], best);
        }
      }
  }
}

}  // namespace

namespace {

// ---- the user's extension of the search ---------------------------------------------------------------

struct ExtensionCallback final : KivCPSchedulingSearchCallbackI {
  std::function<void(KivCPI*)> body;
  void invoke(KivCPI* solver) override { body(solver); }
};

const char* const ExtensionRefused = "KivCPSchedulingSearchExtensionI can be initialized only in a callback";

void expectExtensionRefused(KivCPI* cp) {
  try {
    cp->getSchedulingSearchExtension();
    ADD_FAILURE() << "the record was made outside a callback";
  } catch (const KivCP::Exception& e) {
    EXPECT_EQ(e.getCode(), -1);
    EXPECT_STREQ(e.getMessage(), ExtensionRefused);
  }
  EXPECT_EQ(cp->findSchedulingSearchExtension(), nullptr);
}

// Whether another thread finds the engine mutex taken.
bool engineMutexHeldElsewhere() {
  bool busy = false;
  std::thread([&busy] {
    pthread_mutex_t* m = ZovGetEngineMutex();
    busy = m && pthread_mutex_trylock(m) != 0;
    if (m && !busy) pthread_mutex_unlock(m);
  }).join();
  return busy;
}

class SchedulingExtensionTest : public QelModelTest {};

TEST_F(SchedulingExtensionTest, TheRecordIsMadeOnlyInTheCallback) {
  extract("using CP;\ndvar interval a in 0..20 size 3;\nminimize endOf(a);\n");
  ASSERT_FALSE(HasFatalFailure());
  KivCPI* cp = solver().getImpl();
  expectExtensionRefused(cp);
  // Without a callback nothing runs and nothing is made.
  cp->runSchedulingSearchCallback();
  expectExtensionRefused(cp);
  EXPECT_FALSE(engineMutexHeldElsewhere());

  // The callback's own exception passes through; the flag and the mutex are given back.
  ExtensionCallback failing;
  failing.body = [cp](KivCPI* s) {
    EXPECT_EQ(s, cp);
    EXPECT_TRUE(s->isInSchedulingSearchCallback());
    EXPECT_TRUE(engineMutexHeldElsewhere());
    throw KivCP::Exception(7, "user failure");
  };
  cp->setSchedulingSearchCallback(&failing);
  try {
    cp->runSchedulingSearchCallback();
    ADD_FAILURE() << "the callback's exception was lost";
  } catch (const KivCP::Exception& e) {
    EXPECT_EQ(e.getCode(), 7);
    EXPECT_STREQ(e.getMessage(), "user failure");
  }
  EXPECT_FALSE(cp->isInSchedulingSearchCallback());
  EXPECT_FALSE(engineMutexHeldElsewhere());
  expectExtensionRefused(cp);

  // Asked twice in the callback: one record, of this solver, empty; it stays after the callback.
  KivCPSchedulingSearchExtensionI* seen[2] = {nullptr, nullptr};
  ExtensionCallback asking;
  asking.body = [&seen](KivCPI* s) {
    seen[0] = s->getSchedulingSearchExtension();
    seen[1] = s->getSchedulingSearchExtension();
  };
  cp->setSchedulingSearchCallback(&asking);
  cp->runSchedulingSearchCallback();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->getSolver(), cp);
  EXPECT_TRUE(seen[0]->getHeuristics().empty());
  EXPECT_TRUE(seen[0]->getGoals().empty());
  EXPECT_TRUE(seen[0]->getGoalAlternatives().empty());
  EXPECT_TRUE(seen[0]->getNeighbourhoods().empty());
  EXPECT_FALSE(cp->isInSchedulingSearchCallback());
  EXPECT_EQ(cp->getSchedulingSearchExtension(), seen[0]);
  EXPECT_EQ(cp->findSchedulingSearchExtension(), seen[0]);
  cp->setSchedulingSearchCallback(nullptr);
}

// What the callback adds takes its place in the portfolio: its heuristics after the search's own,
// its goals before the default search's, its goal alternatives as a choice of two with the default
// search's goal, its neighbourhood wrappers before the built-in ones. The record stays the
// solver's, so a solver without one is the reference.
TEST_F(SchedulingExtensionTest, ThePortfolioHoldsWhatTheCallbackAdds) {
  std::mt19937 rng(17);
  const std::string shop = testJobShopText(testRandomJobShop(rng, 3, 3));
  struct Built {
    std::int64_t heuristics;
    std::size_t goals, hoods;
  };
  // A search object whose portfolio is built inside a goal of the solver.
  auto build = [](KivCPI* cp) {
    auto* search = new ZovsDefaultSelfAdaptingLNSI(cp);
    cp->addOwnedObject(search);
    ZovManagerI* m = cp->getManager();
    ZovKSRSearchI* run = m->startNewSearch(ZovMakeActionGoal(m, "Build", [search, cp](ZovManagerI*) -> ZovKSRGoalI* {
      search->buildPortfolio(cp);
      return nullptr;
    }));
    EXPECT_TRUE(run->next());
    run->end();
    return search;
  };
  auto sizes = [](const ZovsDefaultSelfAdaptingLNSI* search) {
    return Built{search->getHeuristicCount(), search->getGoals().size(), search->getNeighbourhoods().size()};
  };

  extract(shop);
  ASSERT_FALSE(HasFatalFailure());
  KivCPI* cp = solver().getImpl();
  ASSERT_TRUE(cp->propagate());
  const Built plain = sizes(build(cp));
  EXPECT_EQ(cp->findSchedulingSearchExtension(), nullptr);

  restart();
  extract(shop);
  ASSERT_FALSE(HasFatalFailure());
  cp = solver().getImpl();
  ASSERT_TRUE(cp->propagate());
  ZovsSTNHeuristicI heuristic(cp);
  std::vector<ZovKSRGoalI*> alternatives;
  ZovKSRGoalI* goal = nullptr;
  KivsSelfAdaptingLNHoodI* wrapper = nullptr;
  int calls = 0;
  ExtensionCallback adding;
  adding.body = [&](KivCPI* s) {
    ++calls;
    ZovManagerI* m = s->getManager();
    KivCPSchedulingSearchExtensionI* x = s->getSchedulingSearchExtension();
    x->addHeuristic(&heuristic);
    goal = ZovMakeActionGoal(m, "ExtraGoal", [](ZovManagerI*) -> ZovKSRGoalI* { return nullptr; });
    x->addGoal(goal);
    for (const char* name : {"AlternativeA", "AlternativeB"}) {
      alternatives.push_back(ZovMakeActionGoal(m, name, [](ZovManagerI*) -> ZovKSRGoalI* { return nullptr; }));
      x->addGoalAlternative(alternatives.back());
    }
    wrapper = ZovsMakeSelfAdaptingLNHood(s, ZovsLNHoodKind::TimeSlack, ZovsLNSReadPortfolioFacts(s->makeScheduler()),
                                         m->getRandom());
    x->addNeighbourhood(wrapper);
  };
  cp->setSchedulingSearchCallback(&adding);
  ZovsDefaultSelfAdaptingLNSI* search = build(cp);
  cp->setSchedulingSearchCallback(nullptr);
  EXPECT_EQ(calls, 1);
  const Built with = sizes(search);
  EXPECT_EQ(with.heuristics, plain.heuristics + 1);
  EXPECT_EQ(with.goals, plain.goals + 1);
  EXPECT_EQ(with.hoods, plain.hoods + 1);
  EXPECT_EQ(search->getHeuristic(with.heuristics - 1), &heuristic);
  EXPECT_EQ(search->getGoals().front(), goal);
  EXPECT_EQ(search->getNeighbourhoods().front(), wrapper);
  auto* chooser = dynamic_cast<KivSelfAdaptingOrI*>(static_cast<KivSelfAdaptingI*>(search->getSearchLabel()));
  ASSERT_NE(chooser, nullptr);
  ASSERT_GT(chooser->getAlternatives().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    auto* first = dynamic_cast<KivSelfAdaptingGoalI*>(chooser->getAlternatives()[i]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->makeGoal(), alternatives[i]);
  }
}

// Whole runs with a callback that adds a goal alternative and a neighbourhood wrapper:
// every reported schedule is feasible and improving, the last is the enumerated optimum, for one
// and two workers (the callback is the master's and is handed each worker).
TEST_F(SelfAdaptingLNSRuns, AnExtendedSearchReachesTheEnumeratedOptimum) {
  std::mt19937 rng(533);
  const std::pair<int, int> sizes[] = {{4, 3}, {3, 4}, {3, 3}};
  for (int round = 0; round < 3; ++round) {
    const TestJobShop shop = testRandomJobShop(rng, sizes[round].first, sizes[round].second);
    SCOPED_TRACE(testJobShopText(shop));
    const int best = testLeastMakespan(shop);
    for (int workers : {1, 2}) {
      SCOPED_TRACE(workers);
      freshAutoSearch(round, workers);
      extract(testJobShopText(shop));
      if (HasFatalFailure()) return;
      KivCPI* cp = solver().getImpl();
      std::atomic<int> calls{0};
      std::atomic<bool> otherSolver{false};
      ExtensionCallback adding;
      adding.body = [&, cp](KivCPI* s) {
        ++calls;
        if (s != cp && s->getCallbackHolder() != cp) otherSolver = true;
        KivCPSchedulingSearchExtensionI* x = s->getSchedulingSearchExtension();
        ZovManagerI* m = s->getManager();
        const std::vector<ZovKSRGoalI*> strategy = s->getDefaultSearch()->makeStrategy(true);
        ASSERT_FALSE(strategy.empty());
        x->addGoalAlternative(strategy.front());
        x->addNeighbourhood(ZovsMakeSelfAdaptingLNHood(s, ZovsLNHoodKind::Randomized,
                                                       ZovsLNSReadPortfolioFacts(s->makeScheduler()), m->getRandom()));
      };
      cp->setSchedulingSearchCallback(&adding);
      solver().startNewSearch();
      int reported = 0;
      const double last = nextSchedules(shop, reported);
      EXPECT_EQ(solver().getStatus(), KivAlgorithm::Optimal);
      solver().endSearch();
      cp->setSchedulingSearchCallback(nullptr);
      EXPECT_GT(reported, 0);
      EXPECT_EQ(last, static_cast<double>(best));
      EXPECT_GE(calls.load(), 1);
      EXPECT_FALSE(otherSolver.load());
    }
  }
}

}  // namespace
