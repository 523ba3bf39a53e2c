// The failure-directed search: set-up and fail limits, generation of decisions, ratings and the
// choice, no-goods, and complete runs on small job shops and projects whose optimum enumeration
// computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../sched/timetable/timetable_support.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/sched/log_net.h"
#include "zovp/sched/temporal_relations.h"
#include "zovp/search/fds/failure_directed_search.h"

namespace {

ZovsImpactSearchSettings fdsSettings(double growth = 1.15, std::int64_t worker = 0) {
  ZovsImpactSearchSettings s;
  s.growthFactor = growth;
  s.workerNumber = worker;
  return s;
}

std::vector<std::int64_t> fdsPendingValues(ZovsImpactSearchI* fds, int kind) {
  std::vector<std::int64_t> v;
  for (std::int64_t i = 0; i < fds->getPendingCount(); ++i)
    if (fds->getPending(i)->getKind() == kind) v.push_back(fds->getPending(i)->getValue());
  return v;
}

TEST(FailureDirectedSearch, NothingToDecideGivesLimitOneAndTheCompletionRuns) {
  SchedFixture f;
  f.start();
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
  EXPECT_EQ(fds->countDecisions(true).count, 0);
  EXPECT_EQ(fds->getLimit()->getCurrentFailLimit(), 1);
  EXPECT_TRUE(fds->isInitialPhase());
  EXPECT_EQ(f.s->getImpactSearch(), fds);
  EXPECT_TRUE(f.m.solve(fds->makeStepGoal(), true));
  EXPECT_EQ(fds->getRunCount(), 1);
  EXPECT_FALSE(fds->isInitialPhase());
  EXPECT_TRUE(fds->isCompleted());
  EXPECT_EQ(fds->getLimit()->getCurrentFailLimit(), 100);
  EXPECT_FALSE(fds->endStep(true));
}

// A constraint that bounds the end of an interval when it is posted.
struct FdsEndBound final : ZovKSRConstraintI {
  FdsEndBound(ZovManagerI* m, ZovsIntervalVarI* x, std::int64_t v) : ZovKSRConstraintI(m), x(x), v(v) {}
  void post() override { x->setEndMax(v, 7, 32); }
  void propagate() override {}
  ZovsIntervalVarI* x;
  std::int64_t v;
};

// The initial fail limit 2 D + 1 counts the decisions under the objective bound; the bound is
// undone afterwards.
TEST(FailureDirectedSearch, InitialFailLimitUnderABound) {
  struct Case {
    std::int64_t endBound;  // 0: no bound
    std::int64_t limit;
  };
  for (const Case& c : {Case{0, 21}, Case{60, 7}, Case{10, 1}}) {
    SCOPED_TRACE(c.endBound);
    SchedFixture f;
    ZovsIntervalVarI* x = f.interval(0, 100, 30, 30, 30, 130);
    f.start();
    ZovKSRConstraintI* bound = c.endBound ? f.m.make<FdsEndBound>(&f.m, x, c.endBound) : nullptr;
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), bound);
    EXPECT_EQ(fds->getLimit()->getCurrentFailLimit(), c.limit);
    EXPECT_EQ(x->getStartMax(), 100);
  }
}

TEST(FailureDirectedSearch, DecisionDisplay) {
  SchedFixture f;
  ZovsIntervalVarI* x = f.interval(0, 10, 1, 1, 1, 11);
  x->setName("op");
  f.start();
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
  bool found = false;
  ZovsDecisionI* d = fds->findOrMakeDecision({768, 0, 5}, found);
  std::ostringstream os;
  d->display(os);
  EXPECT_EQ(os.str().rfind("Applicable       EndTime end <= 5 op", 0), 0u) << os.str();
  EXPECT_NE(os.str().find(" 1 1 2"), std::string::npos) << os.str();
  d->setNegativeFirst(true);
  d->setStatus(ZovsPostedMinus);
  std::ostringstream neg;
  d->display(neg);
  EXPECT_EQ(neg.str().rfind("Posted(-)        EndTime end >= 6 op", 0), 0u) << neg.str();
  std::ostringstream expr;
  d->printExpression(expr);
  EXPECT_EQ(expr.str(), "endOf(\"op\") <= 5");
  ZovsDecisionI* p = fds->findOrMakeDecision({256, 0, 0}, found);
  std::ostringstream presence;
  p->printExpression(presence);
  EXPECT_EQ(presence.str(), "presenceOf(\"op\")");
}

// The restart step outside the initial phase multiplies the fail limit by the growth factor and
// keeps the integer part (100 x 1.15 is 114.99... in double).
TEST(FailureDirectedSearch, GrowthFactorSchedulesTheFailLimit) {
  struct Case {
    double growth;
    std::vector<std::int64_t> limits;
  };
  for (const Case& c :
       {Case{1.0, {100, 100, 100, 100}}, Case{1.15, {114, 131, 150, 172}}, Case{2.0, {200, 400, 800, 1600}}}) {
    SCOPED_TRACE(c.growth);
    SchedFixture f;
    f.start();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(c.growth), nullptr);
    ASSERT_TRUE(f.m.solve(fds->makeStepGoal(), true));  // the first run ends the initial phase
    std::vector<std::int64_t> seen;
    for (std::size_t i = 0; i < c.limits.size(); ++i) {
      fds->recordRestart();
      seen.push_back(fds->getLimit()->getCurrentFailLimit());
    }
    EXPECT_EQ(seen, c.limits);
  }
}

TEST(FailureDirectedSearch, ANewIncumbentResetsTheFailLimit) {
  SchedFixture f;
  f.start();
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(2.0), nullptr);
  ASSERT_TRUE(f.m.solve(fds->makeStepGoal(), true));
  fds->recordRestart();
  fds->recordRestart();
  ZovsImpactSearchLimitI* l = fds->getLimit();
  EXPECT_EQ(l->getCurrentFailLimit(), 400);
  l->setFailBound(fds->getCountedFails() + 1000);
  l->onSolution();
  EXPECT_EQ(l->getCurrentFailLimit(), 100);
  EXPECT_EQ(l->getFailBound(), fds->getCountedFails() + 100);
  // A bound already nearer stays.
  l->setFailBound(fds->getCountedFails() + 5);
  l->onSolution();
  EXPECT_EQ(l->getFailBound(), fds->getCountedFails() + 5);
  fds->recordRestart();
  EXPECT_EQ(l->getCurrentFailLimit(), 200);
  fds->onIncumbent();
  EXPECT_EQ(l->getCurrentFailLimit(), 100);
  EXPECT_TRUE(fds->getRefreshFlag());
}

TEST(FailureDirectedSearch, StartThresholds) {
  struct Case {
    std::int64_t sMin, sMax, length, worker;
    bool initial;
    std::vector<std::int64_t> starts;
  };
  const std::vector<Case> cases = {
      {0, 100, 30, 0, true, {8, 17, 26, 35, 44, 54, 63, 72, 81, 90}},
      {10, 10, 3, 0, true, {}},
      {0, 1, 3, 0, false, {0}},
      {0, 1, 3, 1, false, {0}},
      {0, 1, 3, 3, false, {0}},
      // More mode: at most 7 thresholds, plus 2w - 2 for worker w.
      {0, 100, 30, 0, false, {12, 24, 37, 49, 62, 74, 87}},
      {0, 100, 30, 2, false, {9, 19, 29, 39, 49, 59, 69, 79, 89}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sMin) + ".." + std::to_string(c.sMax) + " worker " + std::to_string(c.worker));
    SchedFixture f;
    f.interval(c.sMin, c.sMax, c.length, c.length, c.sMin + c.length, c.sMax + c.length);
    f.start();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(1.15, c.worker), nullptr);
    if (c.initial) {
      fds->generateInitialDecisions();
      EXPECT_EQ(fdsPendingValues(fds, ZovsStartTimeKind), c.starts);
      EXPECT_EQ(fds->countDecisions(true).count, static_cast<std::int64_t>(c.starts.size()));
      EXPECT_TRUE(fdsPendingValues(fds, ZovsEndTimeKind).empty());
    } else {
      EXPECT_EQ(fds->generateMoreDecisions(), !c.starts.empty());
      std::vector<std::int64_t> v;
      for (std::int64_t i = 0; i < fds->getHeapCount(); ++i) v.push_back(fds->getHeapEntry(i).decision->getValue());
      std::sort(v.begin(), v.end());
      EXPECT_EQ(v, c.starts);
    }
  }
}

// A variable length gives end decisions too; an optional interval a presence decision.
TEST(FailureDirectedSearch, DecisionKindsOfAnInterval) {
  SchedFixture f;
  ZovsIntervalVarI* x = f.optional(0, 20, 2, 5, 2, 25);
  f.start();
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
  fds->generateInitialDecisions();
  EXPECT_EQ(fdsPendingValues(fds, ZovsPresenceKind).size(), 1u);
  EXPECT_FALSE(fdsPendingValues(fds, ZovsStartTimeKind).empty());
  EXPECT_FALSE(fdsPendingValues(fds, ZovsEndTimeKind).empty());
  EXPECT_EQ(fds->getLiveDecisions(), fds->getPendingCount());
  EXPECT_EQ(fds->getTableCount(), fds->getPendingCount());
  // A start decision of an optional interval waits for its presence.
  ZovsDecisionI* start = nullptr;
  for (std::int64_t i = 0; i < fds->getPendingCount(); ++i)
    if (fds->getPending(i)->getKind() == ZovsStartTimeKind) start = fds->getPending(i);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->refreshStatus(fds), ZovsWaitingPresence);
  EXPECT_EQ(fds->getWaitingCount(x), 1);
  fds->requeueWaitingDecisions();
  EXPECT_EQ(fds->getWaitingCount(x), 0);
  EXPECT_EQ(fds->getHeapCount(), 1);
  std::ostringstream os;
  start->printExpression(os);
  EXPECT_EQ(os.str(), "startOf(\"\") <= " + std::to_string(start->getValue()));
}

// A time point tied rigidly to one of another interval present exactly when this one is gets no
// decisions when the other is shorter, or as long with a lower index; a tie one way, a variable
// delay or an unrelated presence leaves both sides their decisions.
TEST(FailureDirectedSearch, RigidTiesLeaveTheTimeDecisionsToOneInterval) {
  enum Tie { AtStart, AtEnd, BeforeStart, None };
  struct Case {
    const char* what;
    std::int64_t lengthX, lengthY;
    bool optionalY;
    Tie tie;
    std::int64_t delay;
    bool xDecided, yDecided;
  };
  const Case cases[] = {
      {"y shorter", 6, 4, false, AtStart, 0, false, true},
      {"x shorter", 4, 6, false, AtStart, 0, true, false},
      {"as long: the lower index", 5, 5, false, AtStart, 0, true, false},
      {"with a delay", 6, 4, false, AtStart, 3, false, true},
      {"end at end", 6, 4, false, AtEnd, 0, false, true},
      {"one way only", 6, 4, false, BeforeStart, 0, true, true},
      {"y optional, its presence free", 6, 4, true, AtStart, 0, true, true},
      {"no tie", 6, 4, false, None, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchedFixture f;
    ZovsIntervalVarI* x = f.interval(0, 40, c.lengthX, c.lengthX, c.lengthX, 40 + c.lengthX);
    ZovsIntervalVarI* y = c.optionalY ? f.optional(0, 60, c.lengthY, c.lengthY, c.lengthY, 60 + c.lengthY)
                                      : f.interval(0, 60, c.lengthY, c.lengthY, c.lengthY, 60 + c.lengthY);
    if (c.tie == AtStart) x->postPrecedence(ZovsTemporalRelations::StartAtStart, y, c.delay);
    if (c.tie == AtEnd) x->postPrecedence(ZovsTemporalRelations::EndAtEnd, y, c.delay);
    if (c.tie == BeforeStart) x->postPrecedence(ZovsTemporalRelations::StartBeforeStart, y, c.delay);
    f.start();
    f.propagate();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
    fds->generateInitialDecisions();
    bool xDecided = false, yDecided = false;
    for (std::int64_t i = 0; i < fds->getPendingCount(); ++i) {
      const ZovsDecisionI* d = fds->getPending(i);
      if (d->getKind() != ZovsStartTimeKind && d->getKind() != ZovsEndTimeKind) continue;
      xDecided = xDecided || d->getObject() == x;
      yDecided = yDecided || d->getObject() == y;
    }
    EXPECT_EQ(xDecided, c.xDecided);
    EXPECT_EQ(yDecided, c.yDecided);
    EXPECT_EQ(fds->countDecisions(true).count, fds->getPendingCount());
  }
}

// Presences bound by the logical network (equivalent, or one the negation of the other) leave the
// presence decision to the interval of the lowest index; implications and exclusions leave one to
// each.
TEST(FailureDirectedSearch, BoundPresencesLeaveOneDecision) {
  enum Bond { Same, Opposite, Implied, Excluded, Free };
  struct Case {
    const char* what;
    Bond ab, bc;
    std::vector<int> decided;
  };
  const Case cases[] = {
      {"a == b", Same, Free, {0, 2}},
      {"a == not b", Opposite, Free, {0, 2}},
      {"a == b == c", Same, Same, {0}},
      {"b == c", Free, Same, {0, 1}},
      {"a implies b", Implied, Free, {0, 1, 2}},
      {"a excludes b", Excluded, Free, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchedFixture f;
    std::vector<ZovsIntervalVarI*> x;
    for (int i = 0; i < 3; ++i) x.push_back(f.optional(0, 20, 2, 2, 2, 22));
    auto bind = [&](Bond bond, ZovsIntervalVarI* p, ZovsIntervalVarI* q) {
      ZovsLogNetI* net = f.s->getLogNet();
      if (bond == Same || bond == Opposite) net->linkEquivalent(p->getLiteral(), q->getLiteral(), bond == Same);
      if (bond == Implied) p->postPresenceImplication(q, 0);
      if (bond == Excluded) p->postPresenceExclusion(q, 0);
    };
    bind(c.ab, x[0], x[1]);
    bind(c.bc, x[1], x[2]);
    f.start();
    f.propagate();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
    const std::int64_t counted = fds->countDecisions(true).count;
    fds->generateInitialDecisions();
    std::vector<int> decided;
    for (std::int64_t i = 0; i < fds->getPendingCount(); ++i)
      if (fds->getPending(i)->getKind() == ZovsPresenceKind)
        for (int k = 0; k < 3; ++k)
          if (fds->getPending(i)->getObject() == x[k]) decided.push_back(k);
    std::sort(decided.begin(), decided.end());
    EXPECT_EQ(decided, c.decided);
    EXPECT_EQ(counted, fds->getPendingCount());
  }
}

TEST(FailureDirectedSearch, CapacityDecisionsNeedAnOpenHeight) {
  struct Case {
    std::int64_t hMin, hMax;
    std::vector<std::int64_t> thresholds;
  };
  for (const Case& c : {Case{2, 2, {}}, Case{2, 6, {2, 3, 4, 5}}, Case{0, 20, {2, 4, 7, 9, 12, 14, 17}}}) {
    SCOPED_TRACE(std::to_string(c.hMin) + ".." + std::to_string(c.hMax));
    TTFixture f(2);
    f.capacity(30);
    f.pulse(0, 0, 2, 2, c.hMin, c.hMax);
    f.go();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
    fds->generateInitialDecisions();
    EXPECT_EQ(fdsPendingValues(fds, ZovsCapacityKind), c.thresholds);
  }
}

// 10 start decisions on one interval: 10 x 56 + 32 D + 96 n + 56 n + (40 D + 8 x 16) + 16 D.
TEST(FailureDirectedSearch, MemoryEstimate) {
  SchedFixture f;
  f.interval(0, 100, 30, 30, 30, 130);
  f.start();
  EXPECT_EQ(ZovsImpactSearchI::estimateMemoryUsage(f.s), 560 + 320 + 96 + 56 + 400 + 128 + 160);
  SchedFixture empty;
  empty.start();
  // D = 0: H = 1.
  EXPECT_EQ(ZovsImpactSearchI::estimateMemoryUsage(empty.s), 8);
}

// A window of 2^40 with length 3 asks for 2^40 start decisions: counted without walking them, the
// estimate is far above any memory limit.
TEST(FailureDirectedSearch, MemoryEstimateOfAHugeWindow) {
  SchedFixture f;
  const std::int64_t w = std::int64_t{1} << 40;
  f.interval(0, w, 3, 3, 3, w + 3);
  f.start();
  // D = 2^40 (the window over max(3 / 3, 1)) and H = 2^40: (56 + 32 + 40 + 8 + 16) D + 96 + 56.
  EXPECT_EQ(ZovsImpactSearchI::estimateMemoryUsage(f.s), 152 * w + 152);
}

// Status of "start <= 5" for a start window, by presence: getStatus of each branch, whether both
// are possible and the refreshed status.
TEST(FailureDirectedSearch, StartDecisionStatuses) {
  struct Case {
    std::int64_t sMin, sMax;
    int presence;  // 0 present, 1 optional, 2 absent
    int positive, negative;
    bool applicable;
    std::uint64_t refreshed;
  };
  const std::vector<Case> cases = {
      {0, 10, 0, 2, 2, true, ZovsApplicable}, {0, 10, 1, 2, 2, false, ZovsWaitingPresence},
      {0, 10, 2, 1, 1, false, ZovsResolved},  {6, 10, 0, 1, 0, false, ZovsResolved},
      {6, 10, 1, 1, 2, false, ZovsResolved},  {0, 5, 0, 0, 1, false, ZovsResolved},
      {0, 5, 1, 2, 1, false, ZovsResolved},   {5, 10, 0, 2, 2, true, ZovsApplicable},
      {5, 5, 0, 0, 1, false, ZovsResolved},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    SchedFixture f;
    ZovsIntervalVarI* x = f.interval(c.sMin, c.sMax, 1, 1, c.sMin + 1, c.sMax + 1, c.presence == 0, true);
    f.start();
    if (c.presence == 2) x->setPresence(false, 10, 32);
    f.propagate();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
    bool found = false;
    ZovsDecisionI* d = fds->findOrMakeDecision({512, 0, 5}, found);
    EXPECT_EQ(d->getStatus(0), c.positive);
    EXPECT_EQ(d->getStatus(1), c.negative);
    EXPECT_EQ(d->isApplicable(), c.applicable);
    EXPECT_EQ(d->refreshStatus(fds), c.refreshed);
    EXPECT_EQ(d->getStatus(), c.refreshed);
  }
}

// "a before b" of two present intervals of length 2: both orders open, one impossible, or decided.
TEST(FailureDirectedSearch, PrecedenceDecisionStatuses) {
  struct Case {
    std::int64_t aMin, aMax, bMin, bMax;
    int positive, negative;
    bool applicable;
  };
  const std::vector<Case> cases = {
      {0, 10, 0, 10, 2, 2, true},  // either order
      {0, 1, 5, 10, 0, 1, false},  // b cannot come first
      {5, 10, 0, 1, 1, 0, false},  // a cannot come first
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    SchedFixture f;
    f.interval(c.aMin, c.aMax, 2, 2, c.aMin + 2, c.aMax + 2);
    f.interval(c.bMin, c.bMax, 2, 2, c.bMin + 2, c.bMax + 2);
    f.start();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
    bool found = false;
    ZovsDecisionI* d = fds->findOrMakeDecision({0, 0, 1}, found);
    EXPECT_EQ(d->getStatus(0), c.positive);
    EXPECT_EQ(d->getStatus(1), c.negative);
    EXPECT_EQ(d->isApplicable(), c.applicable);
    if (!c.applicable) continue;
    // The positive branch orders them.
    std::int64_t bStart = -1;
    f.m.solve(ZovGoalFromDemon(f.demon([&] {
                d->apply();
                bStart = f.s->getInterval(1)->getStartMin();
              })),
              true);
    EXPECT_EQ(bStart, 2);
  }
}

// One decision x <= c per domain value c below the maximum; the branches bound the variable.
TEST(FailureDirectedSearch, IntegerRangeDecisions) {
  SchedFixture f;
  f.start();
  const std::int64_t holes[] = {0, 2, 5};
  ZovKSRIntVarI* vars[3] = {f.m.make<ZovDomainIntVarI>(&f.m, 0, 5),
                            f.m.make<ZovDomainIntVarI>(&f.m, ZovIntValues{holes, 3}),
                            f.m.make<ZovDomainIntVarI>(&f.m, 3, 3)};
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr, vars, 3);
  EXPECT_EQ(fds->countDecisions(true).count, 5 + 2);
  fds->generateInitialDecisions();
  EXPECT_EQ(fdsPendingValues(fds, ZovsIntVarRangeKind), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 0, 2}));
  ZovsDecisionI* d = fds->getPending(6);
  EXPECT_EQ(fds->getDecisionKey(d), (ZovsDecisionKey{1280, 1, 2}));
  EXPECT_TRUE(d->isApplicable());
  EXPECT_EQ(d->getStatus(0), 2);
  std::int64_t minAfter = -1;
  f.m.solve(ZovGoalFromDemon(f.demon([&] {
              d->refute();
              minAfter = vars[1]->getMin();
            })),
            true);
  EXPECT_EQ(minAfter, 5);
  vars[1]->setMax(2);
  EXPECT_EQ(d->getStatus(0), 0);
  EXPECT_EQ(d->getStatus(1), 1);
  EXPECT_FALSE(d->isApplicable());
}

// Hand-computed: from ratings 1 and averages 1, a first branch that fails (local 0) and a second
// with local 0.5 give P = 0.9 and N = 0.9 + 0.1 x 1.5 / 0.96.
TEST(FailureDirectedSearch, AFailingBranchLowersTheRatingAndComesFirst) {
  SchedFixture f;
  f.interval(0, 10, 1, 1, 1, 11);
  f.interval(0, 10, 1, 1, 1, 11);
  f.start();
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
  bool found = false;
  ZovsDecisionI* a = fds->findOrMakeDecision({512, 0, 4}, found);
  ZovsDecisionI* b = fds->findOrMakeDecision({512, 1, 4}, found);
  fds->rateBranches(a, 0.5, 0.5, 1);
  fds->rateBranches(b, 0, 0.5, 1);
  EXPECT_NEAR(b->getPositiveRating(), 0.9, 1e-12);
  EXPECT_NEAR(fds->getLevel(1).averageLocal, (((0.9 + 0.15) * 0.9 + 0.15) * 0.9) * 0.9 + 0.15, 1e-12);
  fds->pushDecision(a);
  fds->pushDecision(b);
  EXPECT_LT(b->getKey(), a->getKey());
  EXPECT_EQ(fds->popMinDecision(), b);
  // At a fresh level: local 0 then 0.5.
  ZovsDecisionI* c = fds->findOrMakeDecision({512, 0, 6}, found);
  fds->rateBranches(c, 0, 0.5, 5);
  EXPECT_NEAR(c->getPositiveRating(), 0.9, 1e-12);
  EXPECT_NEAR(c->getNegativeRating(), 0.9 + 0.1 * 1.5 / 0.96, 1e-12);
  EXPECT_NEAR(fds->getLevel(5).averageLocal, 0.96, 1e-12);
  EXPECT_EQ(fds->getLevel(5).lastLocal, 0.5);
}

TEST(FailureDirectedSearch, TheLowerRatedBranchFirstThePositiveOnATie) {
  struct Case {
    double p, n;
    bool negativeFirst;
  };
  for (const Case& c : {Case{1.0, 1.0, false}, Case{0.5, 1.0, false}, Case{1.5, 1.0, true}}) {
    SchedFixture f;
    f.interval(0, 10, 1, 1, 1, 11);
    f.start();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
    fds->setProbeSchedule(0, 0);
    bool found = false;
    ZovsDecisionI* d = fds->findOrMakeDecision({512, 0, 4}, found);
    d->setPositiveRating(c.p);
    d->setNegativeRating(c.n);
    fds->pushDecision(d);
    ASSERT_TRUE(fds->chooseDecision());
    EXPECT_EQ(fds->getChosen(), d);
    EXPECT_EQ(d->isNegativeFirst(), c.negativeFirst) << c.p << " " << c.n;
  }
}

// Two left branches in one goal: a branch of Posted(+) levels only records nothing.
// Turning the no-goods on lasts until the engine backtracks past it; a second call changes nothing.
TEST(FailureDirectedSearch, NoGoodsTurnedOnUntilBacktracked) {
  SchedFixture f;
  f.interval(0, 10, 1, 1, 1, 11);
  f.start();
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
  ASSERT_NE(fds->getNoGoods(), nullptr);
  EXPECT_FALSE(fds->getNoGoods()->isActive());
  std::vector<bool> seen;
  f.m.solve(ZovGoalFromDemon(f.demon([&] {
              fds->turnOnNoGoods();
              seen.push_back(fds->getNoGoods()->isActive());
              fds->turnOnNoGoods();
              seen.push_back(fds->getNoGoods()->isActive());
            })),
            true);
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  EXPECT_FALSE(fds->getNoGoods()->isActive());
}

TEST(FailureDirectedSearch, NoGoodsOfBranches) {
  SchedFixture f;
  f.interval(0, 10, 1, 1, 1, 11);
  f.interval(0, 10, 1, 1, 1, 11);
  f.start();
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
  fds->setProbeSchedule(0, 0);
  bool found = false;
  ZovsDecisionI* a = fds->findOrMakeDecision({512, 0, 4}, found);
  ZovsDecisionI* b = fds->findOrMakeDecision({512, 1, 6}, found);
  fds->pushDecision(a);
  fds->pushDecision(b);
  f.m.solve(ZovGoalFromDemon(f.demon([&] {
              for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(fds->chooseDecision());
                fds->applyLeftBranch();
              }
            })),
            true);
  EXPECT_EQ(fds->getTop(), 2);
  EXPECT_EQ(a->getStatus(), ZovsPostedPlus);
  fds->recordNoGood();
  EXPECT_EQ(fds->getNoGoods()->getUnitCount(), 0);
  EXPECT_EQ(fds->getNoGoods()->getRecordCount(), 0);
  // A list of refuted literals only: units, no record; a positive literal starts the record.
  ZovsNoGoodLiteral units[2] = {{0, a}, {ZovsNoGoodLiteral::Orientation, b}};
  fds->storeNoGood(2, units);
  EXPECT_EQ(fds->getNoGoods()->getUnitCount(), 2);
  EXPECT_TRUE(fds->getNoGoods()->getUnitSign(0));
  EXPECT_FALSE(fds->getNoGoods()->getUnitSign(1));
  EXPECT_EQ(fds->getNoGoods()->getRecordCount(), 0);
  ZovsNoGoodLiteral mixed[3] = {{0, a}, {ZovsNoGoodLiteral::Positive, b}, {0, a}};
  fds->storeNoGood(3, mixed);
  EXPECT_EQ(fds->getNoGoods()->getUnitCount(), 3);
  ASSERT_EQ(fds->getNoGoods()->getRecordCount(), 1);
  EXPECT_EQ(fds->getNoGoods()->getRecords()->count, 2);
  // The units hold at activation: a's start > 4, b's start <= 6.
  ZovsIntervalVarI* x0 = f.s->getInterval(0);
  ZovsIntervalVarI* x1 = f.s->getInterval(1);
  std::int64_t s0 = -1, s1 = -1;
  f.m.solve(ZovGoalFromDemon(f.demon([&] {
              fds->getNoGoods()->activate();
              s0 = x0->getStartMin();
              s1 = x1->getStartMax();
            })),
            true);
  EXPECT_EQ(s0, 5);
  EXPECT_EQ(s1, 6);
  fds->getNoGoods()->deactivate();
  EXPECT_FALSE(fds->getNoGoods()->isActive());
}

// A record a+ b- c- over x start <= 4, y start <= 6 and z start <= 3: under a, the first branches
// of b and c are refuted; a record a+ b+ c- refutes b under a and c. The changes are made before
// the activation or after it, during propagation.
TEST(FailureDirectedSearch, ARecordRefutesUnderItsPositiveLiterals) {
  struct Case {
    bool bPositive;
    std::int64_t xStartMinBefore, xStartMaxBefore, zStartMaxBefore, xStartMaxAfter, zStartMaxAfter;
    std::int64_t yAtActivation, yAfter, zAfter;
  };
  const std::vector<Case> cases = {
      // b-: a refutes b (y >= 7) and c (z >= 4).
      {false, 0, 10, 10, 4, 10, 0, 7, 4},
      {false, 0, 4, 10, 10, 10, 7, 7, 4},
      // a impossible at activation: nothing is posted.
      {false, 5, 10, 10, 10, 10, 0, 0, 0},
      // b+: a and c entailed refute b.
      {true, 0, 10, 10, 4, 3, 0, 7, 0},
      {true, 0, 4, 3, 10, 10, 7, 7, 0},
      // Only a: nothing.
      {true, 0, 10, 10, 4, 10, 0, 0, 0},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    SchedFixture f;
    ZovsIntervalVarI* x = f.interval(0, 10, 1, 1, 1, 11);
    ZovsIntervalVarI* y = f.interval(0, 10, 1, 1, 1, 11);
    ZovsIntervalVarI* z = f.interval(0, 10, 1, 1, 1, 11);
    f.start();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
    bool found = false;
    ZovsDecisionI* a = fds->findOrMakeDecision({512, 0, 4}, found);
    ZovsDecisionI* b = fds->findOrMakeDecision({512, 1, 6}, found);
    ZovsDecisionI* d = fds->findOrMakeDecision({512, 2, 3}, found);
    ZovsNoGoodLiteral lits[3] = {
        {ZovsNoGoodLiteral::Positive, a}, {c.bPositive ? std::uint64_t{ZovsNoGoodLiteral::Positive} : 0, b}, {0, d}};
    fds->storeNoGood(3, lits);
    ASSERT_EQ(fds->getNoGoods()->getRecordCount(), 1);
    std::int64_t atActivation = -1, yAfter = -1, zAfter = -1;
    f.m.solve(ZovGoalFromDemon(f.demon([&] {
                if (c.xStartMinBefore > 0) x->setStartMin(c.xStartMinBefore, 4, 32);
                if (c.xStartMaxBefore < 10) x->setStartMax(c.xStartMaxBefore, 5, 32);
                if (c.zStartMaxBefore < 10) z->setStartMax(c.zStartMaxBefore, 5, 32);
                f.propagate();
                fds->getNoGoods()->activate();
                atActivation = y->getStartMin();
                if (c.xStartMaxAfter < 10) x->setStartMax(c.xStartMaxAfter, 5, 32);
                if (c.zStartMaxAfter < 10) z->setStartMax(c.zStartMaxAfter, 5, 32);
                f.propagate();
                yAfter = y->getStartMin();
                zAfter = z->getStartMin();
              })),
              true);
    EXPECT_EQ(atActivation, c.yAtActivation);
    EXPECT_EQ(yAfter, c.yAfter);
    EXPECT_EQ(zAfter, c.zAfter);
    fds->getNoGoods()->deactivate();
  }
}

TEST(FailureDirectedSearch, AReceivedLiteralCreatesItsDecisionWithoutQueuingIt) {
  SchedFixture f;
  f.interval(0, 10, 1, 1, 1, 11);
  ZovsIntervalVarI* y = f.optional(0, 10, 2, 2, 2, 12);
  f.start();
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(), nullptr);
  struct Case {
    ZovsDecisionKey key;
    int kind;
  };
  for (const Case& c : {Case{{512, 0, 3}, ZovsStartTimeKind}, Case{{768, 1, 5}, ZovsEndTimeKind},
                        Case{{256, 1, 0}, ZovsPresenceKind}, Case{{0, 0, 1}, ZovsDisjunctivePrecedenceKind}}) {
    std::int64_t table = fds->getTableCount();
    bool found = true;
    ZovsDecisionI* d = fds->findOrMakeDecision(c.key, found);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(d->getKind(), c.kind);
    EXPECT_EQ(fds->getDecisionKey(d), c.key);
    EXPECT_EQ(fds->getTableCount(), table + 1);
    EXPECT_EQ(fds->getHeapCount(), 0);
    EXPECT_EQ(fds->getPendingCount(), 0);
    EXPECT_EQ(fds->getLiveDecisions(), 0);
    EXPECT_EQ(fds->findOrMakeDecision(c.key, found), d);
    EXPECT_TRUE(found);
  }
  bool found = true;
  EXPECT_EQ(fds->findOrMakeDecision({-256, 0, 0}, found), nullptr);
  EXPECT_EQ(fds->findOrMakeDecision({512, 7, 0}, found), nullptr);
  (void)y;
  // A key generated again is queued all the same.
  fds->generateInitialDecisions();
  std::int64_t table = fds->getTableCount();
  std::int64_t live = fds->getLiveDecisions();
  fds->generateMoreDecisions();
  EXPECT_GT(fds->getLiveDecisions(), live);
  EXPECT_GE(fds->getTableCount(), table);
}

// The blocks one worker sends; the sender keeps a copy of the words and lets the search return the
// block.
struct FdsSentBlocks {
  std::vector<std::vector<std::int64_t>> blocks;
  static bool send(void* data, std::int64_t* block) {
    auto* self = static_cast<FdsSentBlocks*>(data);
    self->blocks.emplace_back(block, block + 5 + 3 * block[4]);
    return false;
  }
};

TEST(FailureDirectedSearch, NoGoodsSharedBetweenWorkers) {
  for (std::int64_t worker : {0, 2}) {
    SCOPED_TRACE(worker);
    SchedFixture f;
    f.interval(0, 10, 1, 1, 1, 11);
    f.interval(0, 10, 1, 1, 1, 11);
    f.start();
    ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, fdsSettings(1.15, worker), nullptr);
    FdsSentBlocks sent;
    fds->setNoGoodSender(&FdsSentBlocks::send, &sent);
    bool found = false;
    ZovsDecisionI* a = fds->findOrMakeDecision({512, 0, 4}, found);
    ZovsDecisionI* b = fds->findOrMakeDecision({768, 1, 6}, found);
    ZovsNoGoodLiteral lits[2] = {{ZovsNoGoodLiteral::Positive | ZovsNoGoodLiteral::Orientation, a}, {0x4, b}};
    fds->shareNoGood(2, lits);
    if (worker == 0) {
      EXPECT_TRUE(sent.blocks.empty());
      continue;
    }
    ASSERT_EQ(sent.blocks.size(), 1u);
    const std::vector<std::int64_t>& w = sent.blocks[0];
    EXPECT_EQ(std::vector<std::int64_t>(w.begin() + 1, w.end()),
              (std::vector<std::int64_t>{0, 0, 2, 2, 512 | 3, 0, 4, 768 | 4, 1, 6}));

    // Another worker takes the block in at its run start: the decisions are made, not queued.
    SchedFixture g;
    g.interval(0, 10, 1, 1, 1, 11);
    g.interval(0, 10, 1, 1, 1, 11);
    g.start();
    ZovsImpactSearchI* other = ZovsImpactSearchI::make(g.s, fdsSettings(1.15, 1), nullptr);
    other->addReceivedNoGood(w.data());
    EXPECT_EQ(other->getReceivedCount(), 1);
    other->receiveNoGoods();
    EXPECT_EQ(other->getReceivedCount(), 0);
    EXPECT_EQ(other->getTableCount(), 2);
    EXPECT_EQ(other->getHeapCount(), 0);
    EXPECT_EQ(other->getPendingCount(), 0);
    ASSERT_EQ(other->getNoGoods()->getRecordCount(), 1);
    const ZovsNoGoodRecord* r = other->getNoGoods()->getRecords();
    ASSERT_EQ(r->count, 2);
    EXPECT_EQ(r->literals[0].flags, 3u);
    EXPECT_EQ(r->literals[1].flags, 4u);
    EXPECT_EQ(other->getDecisionKey(r->literals[1].decision), (ZovsDecisionKey{768, 1, 6}));
    // A block with a key this worker cannot read is left out whole.
    std::vector<std::int64_t> bad = w;
    bad[9] = 9;  // no interval 9
    other->addReceivedNoGood(bad.data());
    other->receiveNoGoods();
    EXPECT_EQ(other->getNoGoods()->getRecordCount(), 1);
  }
}

TEST(FailureDirectedSearch, KeyHashIsFnv1a) {
  // FNV-1a of 20 zero bytes.
  std::uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < 20; ++i) h *= 1099511628211ull;
  EXPECT_EQ(ZovsHashDecisionKey({0, 0, 0}), h);
  EXPECT_NE(ZovsHashDecisionKey({512, 1, 2}), ZovsHashDecisionKey({512, 2, 1}));
  // The low byte of the first word is not hashed.
  EXPECT_EQ(ZovsHashDecisionKey({512, 1, 2}), ZovsHashDecisionKey({513, 1, 2}));
}

// --- complete runs against enumeration

struct FdsTask {
  std::int64_t length;
  int machine;  // resource of the task (-1: none)
  std::int64_t height;
  std::int64_t heightMax = 0;  // 0: the height; the least height is always the best
  bool optional = false;
};

struct FdsModel {
  std::vector<FdsTask> tasks;
  std::vector<std::pair<int, int>> precedences;  // end of first <= start of second
  std::vector<std::int64_t> capacities;          // per machine
  std::int64_t horizon;
};

// The best makespan over every start vector in [0, horizon - length].
std::int64_t fdsEnumerate(const FdsModel& model) {
  std::size_t n = model.tasks.size();
  std::vector<std::int64_t> s(n);
  std::int64_t best = INT64_MAX;
  auto feasible = [&]() {
    for (auto [i, j] : model.precedences)
      if (s[i] >= 0 && s[j] >= 0 && s[i] + model.tasks[i].length > s[j]) return false;
    for (std::size_t m = 0; m < model.capacities.size(); ++m)
      for (std::int64_t t = 0; t < model.horizon; ++t) {
        std::int64_t level = 0;
        for (std::size_t k = 0; k < n; ++k)
          if (model.tasks[k].machine == static_cast<int>(m) && s[k] >= 0 && s[k] <= t &&
              t < s[k] + model.tasks[k].length)
            level += model.tasks[k].height;
        if (level > model.capacities[m]) return false;
      }
    return true;
  };
  auto rec = [&](auto& self, std::size_t i) -> void {
    if (i == n) {
      if (!feasible()) return;
      std::int64_t mk = 0;
      for (std::size_t k = 0; k < n; ++k)
        if (s[k] >= 0) mk = std::max(mk, s[k] + model.tasks[k].length);
      best = std::min(best, mk);
      return;
    }
    if (model.tasks[i].optional) {
      s[i] = -1;
      self(self, i + 1);
    }
    for (std::int64_t v = 0; v + model.tasks[i].length <= model.horizon; ++v) {
      s[i] = v;
      // Prune on the precedences already placed.
      bool ok = true;
      for (auto [a, b] : model.precedences)
        if (static_cast<std::size_t>(b) == i && static_cast<std::size_t>(a) < i && s[a] >= 0 &&
            s[a] + model.tasks[a].length > v)
          ok = false;
      if (ok) self(self, i + 1);
    }
  };
  rec(rec, 0);
  return best;
}

// Job shops: the best makespan over every order of every machine, each scheduled as early as the
// orders allow (the earliest schedule of an optimal order is optimal).
std::int64_t fdsJobShopOptimum(const FdsModel& model) {
  std::size_t n = model.tasks.size();
  std::vector<std::vector<int>> orders(model.capacities.size());
  for (std::size_t k = 0; k < n; ++k) orders[model.tasks[k].machine].push_back(static_cast<int>(k));
  std::int64_t best = INT64_MAX;
  auto evaluate = [&]() {
    std::vector<std::pair<int, int>> arcs = model.precedences;
    for (const auto& o : orders)
      for (std::size_t i = 1; i < o.size(); ++i) arcs.push_back({o[i - 1], o[i]});
    std::vector<std::int64_t> s(n, 0);
    for (std::size_t round = 0; round <= n; ++round) {
      bool changed = false;
      for (auto [a, b] : arcs)
        if (s[a] + model.tasks[a].length > s[b]) {
          s[b] = s[a] + model.tasks[a].length;
          changed = true;
        }
      if (!changed) {
        std::int64_t mk = 0;
        for (std::size_t k = 0; k < n; ++k) mk = std::max(mk, s[k] + model.tasks[k].length);
        best = std::min(best, mk);
        return;
      }
    }  // a cycle: no schedule with these orders
  };
  auto rec = [&](auto& self, std::size_t m) -> void {
    if (m == orders.size()) {
      evaluate();
      return;
    }
    std::sort(orders[m].begin(), orders[m].end());
    do {
      self(self, m + 1);
    } while (std::next_permutation(orders[m].begin(), orders[m].end()));
  };
  rec(rec, 0);
  return best;
}

// Whether starts (-1: absent) meet the precedences and the capacities, at the heights given (none:
// the least heights).
bool fdsFeasible(const FdsModel& model, const std::vector<std::int64_t>& s,
                 const std::vector<std::int64_t>& heights = {}) {
  for (auto [i, j] : model.precedences)
    if (s[i] >= 0 && s[j] >= 0 && s[i] + model.tasks[i].length > s[j]) return false;
  for (std::size_t m = 0; m < model.capacities.size(); ++m)
    for (std::int64_t t = 0; t < model.horizon; ++t) {
      std::int64_t level = 0;
      for (std::size_t k = 0; k < s.size(); ++k)
        if (model.tasks[k].machine == static_cast<int>(m) && s[k] >= 0 && s[k] <= t && t < s[k] + model.tasks[k].length)
          level += heights.empty() ? model.tasks[k].height : heights[k];
      if (level > model.capacities[m]) return false;
    }
  return true;
}

struct FdsRunResult {
  std::int64_t best = INT64_MAX;
  bool proved = false;
  int steps = 0;
  std::int64_t restarts = 0;
  std::int64_t noGoods = 0;
  std::vector<std::int64_t> solutions;
  std::int64_t fails = 0;
  std::vector<std::int64_t> starts;   // of the best solution, -1 for an absent interval
  std::vector<std::int64_t> heights;  // the least heights of the best solution
};

// Runs the search step by step; after each solution every end is bounded below the incumbent.
FdsRunResult fdsMinimise(const FdsModel& model, std::int64_t seed, std::int64_t failLimit, double growth) {
  SchedFixture f;
  std::vector<ZovsIntervalVarI*> xs;
  std::vector<ZovsResourceI*> rs;
  for (std::int64_t c : model.capacities) {
    ZovsResourceI* r = f.m.make<ZovsResourceI>(f.s);
    ZovsConstDemandI::makeGlobalRange(f.s, 0, c)->setResource(r, true);
    rs.push_back(r);
  }
  std::vector<ZovsDemandI*> ds;
  for (const FdsTask& t : model.tasks) {
    ZovsIntervalVarI* x =
        f.interval(0, model.horizon - t.length, t.length, t.length, t.length, model.horizon, !t.optional, true);
    ZovsDemandI* d = nullptr;
    if (t.machine >= 0) {
      d = ZovsDemandI::makeAtom(x, t.height, t.heightMax ? t.heightMax : t.height, ZovsDemandI::PulseAtom);
      d->setResource(rs[t.machine], true);
    }
    xs.push_back(x);
    ds.push_back(d);
  }
  for (auto [i, j] : model.precedences) xs[i]->addPrecedence(4, xs[j], 0);
  for (ZovsResourceI* r : rs) {
    r->use(0x2);
    r->closeContributionSet(false);
  }
  FdsRunResult out;
  try {
    f.start();
  } catch (const ZovKSRFailException&) {
    out.proved = true;
    return out;
  }
  ZovsImpactSearchSettings settings = fdsSettings(growth);
  settings.randomSeed = seed;
  settings.restartFailLimit = failLimit;
  ZovsImpactSearchI* fds = ZovsImpactSearchI::make(f.s, settings, nullptr);
  std::int64_t makespan = -1;
  ZovKSRGoalI* read = ZovGoalFromDemon(f.demon([&] {
    makespan = 0;
    EXPECT_EQ(f.m.getQueue()->getDepth(), 0) << "frozen queue at a solution";
    out.starts.clear();
    out.heights.clear();
    for (std::size_t k = 0; k < xs.size(); ++k) {
      ZovsIntervalVarI* x = xs[k];
      EXPECT_TRUE(x->isStatusFixed());
      out.starts.push_back(x->isAbsent() ? -1 : x->getStartMin());
      out.heights.push_back(ds[k] ? ds[k]->getValueMin() : 0);
      if (x->isAbsent()) continue;
      EXPECT_EQ(x->getStartMin(), x->getStartMax());
      makespan = std::max(makespan, x->getEndMin());
    }
  }));
  // The incumbent's bound is posted by the first goal of every step, inside the search, as a driver
  // posts its objective cut: bounds tightened at the root between two searches would be propagated
  // inside the next search's root frame only, and undone with it.
  ZovKSRGoalI* bound = ZovMakeActionGoal(&f.m, "FdsBound", [&](ZovManagerI* m) -> ZovKSRGoalI* {
    if (out.best < INT64_MAX)
      for (ZovsIntervalVarI* x : xs)
        if (!x->isAbsent()) x->setEndMax(out.best - 1, 7, 32);
    m->getQueue()->propagate();
    return nullptr;
  });
  for (out.steps = 0; out.steps < 5000; ++out.steps) {
    // Nothing ends before 0; no schedule under the bound is a proof.
    if (out.best == 0 || !f.m.solve(bound, true)) {
      out.proved = true;
      return out;
    }
    bool found = f.m.solve(ZovAnd3(bound, fds->makeStepGoal(), read), true);
    bool limited = fds->getLimit()->isLimitReached();
    bool complete = fds->endStep(found);
    if (limited) ++out.restarts;
    out.noGoods = fds->getNoGoods()->getUnitCount() + fds->getNoGoods()->getRecordCount();
    out.fails = f.m.getNumberOfFails();
    if (found) {
      std::ostringstream what;
      for (std::size_t k = 0; k < model.tasks.size(); ++k)
        what << " [m" << model.tasks[k].machine << " " << model.tasks[k].length << " h" << out.heights[k] << " at "
             << out.starts[k] << "]";
      what << " step " << out.steps << " restarts " << out.restarts;
      EXPECT_TRUE(fdsFeasible(model, out.starts, out.heights)) << "an infeasible schedule" << what.str();
      out.solutions.push_back(makespan);
      EXPECT_LT(makespan, out.best);
      out.best = std::min(out.best, makespan);
      fds->onIncumbent();
      continue;
    }
    if (complete) {
      out.proved = true;
      return out;
    }
  }
  return out;
}

FdsModel fdsJobShop(std::mt19937& rng, int jobs, int machines) {
  FdsModel m;
  std::uniform_int_distribution<std::int64_t> dur(1, 4);
  m.capacities.assign(machines, 1);
  std::int64_t total = 0;
  for (int j = 0; j < jobs; ++j) {
    std::vector<int> order(machines);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    for (int k = 0; k < machines; ++k) {
      int id = static_cast<int>(m.tasks.size());
      m.tasks.push_back({dur(rng), order[k], 1});
      total += m.tasks.back().length;
      if (k > 0) m.precedences.push_back({id - 1, id});
    }
  }
  // Every serial schedule fits.
  m.horizon = total;
  return m;
}

// With rich set, a task in four is optional and a task in three has a height range one wider.
FdsModel fdsProject(std::mt19937& rng, bool rich = false) {
  FdsModel m;
  std::uniform_int_distribution<std::int64_t> dur(1, 3), height(1, 2);
  m.capacities = {2};
  int n = 4 + static_cast<int>(rng() % 2);
  for (int i = 0; i < n; ++i) {
    m.tasks.push_back({dur(rng), 0, height(rng)});
    if (rich && rng() % 3 == 0) m.tasks.back().heightMax = m.tasks.back().height + 1;
    if (rich && rng() % 4 == 0) m.tasks.back().optional = true;
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (rng() % 4 == 0) m.precedences.push_back({i, j});
  m.horizon = 9;
  return m;
}

struct FdsShape {
  int jobs, machines, rounds;
  bool rich;
};

// Every shape's random instances, each under the default fail limit and under a small one that
// grows fast (so that runs restart and leave no-goods): proved, at the enumerated optimum.
void fdsCheckAgainstEnumeration(std::uint32_t seed, std::initializer_list<FdsShape> shapes, int scale,
                                std::int64_t& restarts, std::int64_t& noGoods) {
  std::mt19937 rng(seed);
  int round = 0;
  for (const FdsShape& shape : shapes) {
    for (int r = 0; r < shape.rounds * scale; ++r, ++round) {
      FdsModel model = shape.jobs ? fdsJobShop(rng, shape.jobs, shape.machines) : fdsProject(rng, shape.rich);
      SCOPED_TRACE("round " + std::to_string(round));
      std::int64_t best = shape.jobs ? fdsJobShopOptimum(model) : fdsEnumerate(model);
      for (auto [failLimit, growth] : {std::pair<std::int64_t, double>{100, 1.15}, {2, 2.0}, {3, 1.5}}) {
        FdsRunResult got = fdsMinimise(model, round, failLimit, growth);
        EXPECT_TRUE(got.proved) << "steps " << got.steps << " fail limit " << failLimit;
        std::ostringstream what;
        for (std::size_t k = 0; k < model.tasks.size(); ++k)
          what << " [m" << model.tasks[k].machine << " " << model.tasks[k].length << " h" << model.tasks[k].height
               << ".." << model.tasks[k].heightMax << (model.tasks[k].optional ? " opt" : "") << " at "
               << (k < got.starts.size() ? got.starts[k] : -9) << "]";
        for (auto [i, j] : model.precedences) what << " " << i << "<" << j;
        EXPECT_EQ(got.best, best) << "fail limit " << failLimit << what.str();
        restarts += got.restarts;
        noGoods += got.noGoods;
      }
    }
  }
}

TEST(FailureDirectedSearch, ProvesTheOptimumOfSmallJobShopsAndProjects) {
  std::int64_t restarts = 0, noGoods = 0;
  fdsCheckAgainstEnumeration(129, {{3, 3, 4, false}, {4, 3, 2, false}, {0, 0, 6, false}, {0, 0, 8, true}}, 1, restarts,
                             noGoods);
  EXPECT_GT(restarts, 0);
  EXPECT_GT(noGoods, 0);
}

// More instances, when KIV_FDS_STRESS gives a factor.
TEST(FailureDirectedSearch, StressAgainstEnumeration) {
  const char* factor = std::getenv("KIV_FDS_STRESS");
  if (!factor || std::atoi(factor) <= 0) GTEST_SKIP() << "KIV_FDS_STRESS not set";
  std::int64_t restarts = 0, noGoods = 0;
  fdsCheckAgainstEnumeration(1291, {{3, 3, 10, false}, {4, 3, 4, false}, {0, 0, 20, false}, {0, 0, 30, true}},
                             std::atoi(factor), restarts, noGoods);
}

// With one worker and a seed, two runs give the same solutions and counts.
TEST(FailureDirectedSearch, RunsAreDeterministic) {
  std::mt19937 rng(1290);
  for (int round = 0; round < 3; ++round) {
    FdsModel model = fdsJobShop(rng, 4, 3);
    FdsRunResult a = fdsMinimise(model, 7, 2, 2.0);
    FdsRunResult b = fdsMinimise(model, 7, 2, 2.0);
    EXPECT_EQ(a.solutions, b.solutions);
    EXPECT_EQ(a.fails, b.fails);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.restarts, b.restarts);
    EXPECT_EQ(a.noGoods, b.noGoods);
  }
}

}  // namespace
