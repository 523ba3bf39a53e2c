// The default search over the phases of a scheduling model: the completion slots in use, the
// entries each phase contributes, the strategy goals that walk the slots, the self-adapting goals,
// and the set-times strategies with their self-adapting objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/solution.h"
#include "test_support.h"
#include "zovp/sched/resource.h"
#include "zovp/search/rank_search.h"
#include "zovp/search/settimes.h"

namespace {

struct SchedulingSlots : ::testing::Test {
  KivEnv env;
  KivCP cp{env};
  KivCPI* s = cp.getImpl();
  ZovManagerI* m = s->getManager();
  ZovDefaultSearch* ds = s->getDefaultSearch();
  ZovsSchedulerI* sched = m->make<ZovsSchedulerI>(m);
  ~SchedulingSlots() override {
    cp.end();
    env.end();
  }
  ZovsIntervalVarI* interval(bool present = true) {
    return m->make<ZovsIntervalVarI>(sched, 0, 20, 0, ZovsHorizon, 2, 2, 2, 22, present, true);
  }
  ZovSchedulingPhase intervalPhase(int n, bool present = true) {
    ZovSchedulingPhase p;
    p.kind = ZovSchedulingPhase::Interval;
    for (int i = 0; i < n; ++i) p.intervals.push_back(interval(present));
    return p;
  }
  void prepare(std::vector<ZovSchedulingPhase> phases, std::int64_t intervalPosition = -1,
               std::int64_t sequencePosition = -1, std::vector<ZovKSRIntVarI*> vars = {}) {
    ZovSearchSetup setup;
    setup.hasSchedulingItems = true;
    setup.scheduler = sched;
    setup.decisionVars = vars;
    setup.schedulingPhases = std::move(phases);
    setup.intervalPosition = intervalPosition;
    setup.sequencePosition = sequencePosition;
    ds->prepare(setup);
  }
  std::vector<std::uint64_t> masks(std::size_t list) {
    std::vector<std::uint64_t> out;
    for (const ZovSchedulingEntry& e : ds->getSchedulingEntries()[list]) out.push_back(e.slotMask);
    return out;
  }
};

TEST_F(SchedulingSlots, TheSlotsInUse) {
  struct Case {
    bool startingPoint;
    int searchType;  // 0: Auto
    std::uint64_t slotMask;
    std::vector<std::uint64_t> intervalMasks;
  };
  const Case cases[] = {
      {false, 0, 0x38, {8, 16, 32}},
      {false, 24, 0x38, {8, 16, 32}},
      {true, 24, 0x38, {8, 16, 32}},
      {true, 0, 0x39, {1, 8, 16, 32}},
  };
  for (const Case& c : cases) {
    KivSolution start(env);
    ds->setStartingPoint(c.startingPoint ? start.getImpl() : nullptr);
    cp.setParameterValue(ZovParamSearchType, c.searchType ? c.searchType : -1);
    prepare({intervalPhase(2)});
    EXPECT_EQ(ds->getSlotMask(), c.slotMask);
    // Without relaxation aid the relaxed slots are the first two plain ones.
    EXPECT_EQ(ds->getRelaxedSlotMask(), 0x18u);
    ASSERT_EQ(ds->getSchedulingEntries().size(), 1u);
    EXPECT_EQ(masks(0), c.intervalMasks);
    EXPECT_EQ(ds->getSelfAdaptingArrays()[0].size(), 2u);
  }
  ds->setStartingPoint(nullptr);
}

// A goal that appends its tag to a record when it runs.
struct SlotsTagGoal : ZovKSRGoalI {
  SlotsTagGoal(ZovManagerI* m, std::string* record, char tag) : ZovKSRGoalI(m), record(record), tag(tag) {}
  ZovKSRGoalI* execute() override {
    *record += tag;
    return nullptr;
  }
  std::string* record;
  char tag;
};

// The slot walk: one goal per slot use, each the conjunction of one usable entry per phase; the
// starting-point slots' goals first.
TEST_F(SchedulingSlots, TheSlotWalk) {
  struct Entry {
    char tag;
    std::uint64_t mask;
  };
  struct Case {
    std::uint64_t slotMask;
    std::vector<std::vector<Entry>> lists;
    std::vector<std::string> goals;
  };
  const Case cases[] = {
      // Two phases of 3 and 2 entries: 3 goals through slots 3, 4 and 5; the second phase's
      // entries serve every slot and are taken by goal number.
      {0x38, {{{'a', 8}, {'b', 16}, {'c', 32}}, {{'x', 0x38}, {'y', 0x38}}}, {"ax", "by", "cx"}},
      // A starting-point slot: its goal comes first; where not every entry serves a slot, the
      // wrap count picks among those that do.
      {0x39,
       {{{'s', 1}, {'a', 8}, {'b', 16}, {'c', 32}}, {{'x', 0x38}, {'y', 0x38}, {'p', 1}}},
       {"sp", "ax", "bx", "cx"}},
      // More entries than slots: the walk wraps and the wrap count moves on.
      {0x18, {{{'a', 8}, {'b', 16}, {'c', 8}, {'d', 16}}}, {"a", "b", "c", "d"}},
      // A phase with no entry for a slot adds nothing to that slot's goal.
      {0x38, {{{'a', 8}, {'b', 16}, {'c', 32}}, {{'q', 16}}}, {"a", "bq", "c"}},
  };
  for (const Case& c : cases) {
    std::string record;
    std::vector<std::vector<ZovSchedulingEntry>> lists;
    for (const auto& list : c.lists) {
      lists.emplace_back();
      for (const Entry& e : list) lists.back().push_back({m->make<SlotsTagGoal>(m, &record, e.tag), e.mask});
    }
    const std::vector<ZovKSRGoalI*> goals = ZovDefaultSearch::walkSlots(lists, c.slotMask);
    std::vector<std::string> ran;
    for (ZovKSRGoalI* g : goals) {
      record.clear();
      EXPECT_EQ(countSolutions(*m, g), 1);
      ran.push_back(record);
    }
    EXPECT_EQ(ran, c.goals);
  }
}

TEST_F(SchedulingSlots, TwoIntervalPhasesGiveThreeStrategyGoals) {
  prepare({intervalPhase(3), intervalPhase(2)});
  ASSERT_EQ(ds->getSchedulingEntries().size(), 2u);
  EXPECT_EQ(masks(0), (std::vector<std::uint64_t>{8, 16, 32}));
  EXPECT_EQ(masks(1), (std::vector<std::uint64_t>{8, 16, 32}));
  const std::vector<ZovKSRGoalI*> goals = ds->makeStrategy(false);
  ASSERT_EQ(goals.size(), 3u);
  // Each strategy goal fixes every interval of both phases.
  sched->postInitEvent();
  m->leaveEditMode();
  for (ZovKSRGoalI* g : goals) {
    ZovKSRSearchI* search = m->startNewSearch(g);
    ASSERT_TRUE(search->next());
    for (std::int64_t i = 0; i < sched->getNumberOfIntervals(); ++i)
      EXPECT_EQ(sched->getInterval(i)->getStartMin(), sched->getInterval(i)->getStartMax());
    search->end();
  }
  // Two self-adapting goals per interval phase (slots 3 and 4).
  EXPECT_EQ(ds->countCombinations(), 4);
  KivSelfAdaptingI* adapting = ds->makeSelfAdaptingGoal(false);
  ASSERT_NE(adapting, nullptr);
  EXPECT_NE(adapting->makeGoal(), nullptr);
}

TEST_F(SchedulingSlots, CountCombinationsMultipliesTheArrays) {
  EXPECT_EQ(ds->countCombinations(), 1);
  // An integer phase (one self-adapting goal per applicable strategy) and an interval phase (2).
  std::vector<ZovKSRIntVarI*> vars = {ZovKSRIntVar(m, 0, 3).getImpl(), ZovKSRIntVar(m, 0, 3).getImpl()};
  ZovSchedulingPhase ints;
  ints.intPhase = 0;
  prepare({ints, intervalPhase(2)}, -1, -1, vars);
  ASSERT_EQ(ds->getSelfAdaptingArrays().size(), 2u);
  const std::int64_t strategies = static_cast<std::int64_t>(ds->getSelfAdaptingArrays()[0].size());
  EXPECT_GE(strategies, 1);
  EXPECT_EQ(ds->countCombinations(), strategies * 2);
  // The integer entries serve the plain slots.
  for (std::uint64_t mask : masks(0)) EXPECT_EQ(mask, 0x38u);
}

TEST_F(SchedulingSlots, PresenceDecisionsAndSequencePhases) {
  // The presence phase: each entry gets a twin that decides the open presences first.
  ZovSchedulingPhase optional = intervalPhase(2, false);
  ZovSchedulingPhase sequences;
  sequences.kind = ZovSchedulingPhase::Sequence;
  prepare({optional, sequences}, 0, -1);
  EXPECT_EQ(masks(0), (std::vector<std::uint64_t>{8, 16, 32, 8, 16, 32}));
  // A sequence phase other than the default one: one rank goal for the plain slots.
  EXPECT_EQ(masks(1), (std::vector<std::uint64_t>{0x38}));
  EXPECT_EQ(ds->getSelfAdaptingArrays()[1].size(), 1u);
  // The default sequence phase: one rank goal for every slot.
  prepare({optional, sequences}, 0, 1);
  EXPECT_EQ(masks(1), (std::vector<std::uint64_t>{~std::uint64_t{0}}));
  // Not the presence phase: no twins.
  prepare({intervalPhase(2, false)}, -1, -1);
  EXPECT_EQ(masks(0), (std::vector<std::uint64_t>{8, 16, 32}));
}

TEST_F(SchedulingSlots, SelfAdaptingSetTimes) {
  ZovsIntervalVarI* xs[] = {interval(), interval()};
  // Without oracle: no learner, lower parts never first.
  ZovsSchedStrategy plain = ZovsMakeSetTimesStrategy(s, sched, 0, xs, 2, nullptr, false);
  ASSERT_NE(plain.goal, nullptr);
  auto* adapting = dynamic_cast<ZovsSelfAdaptingSetTimesI*>(plain.selfAdapting);
  ASSERT_NE(adapting, nullptr);
  EXPECT_STREQ(adapting->getClassName(), "ZovsSelfAdaptingSetTimesI");
  for (int i = 0; i < 5; ++i) {
    ZovKSRGoalI* g = adapting->makeGoal();
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(adapting->getCurrentGoal(), g);
    EXPECT_EQ(adapting->getLastLeftFirst(), 0.0);
  }
  EXPECT_EQ(adapting->getLearnerSet()->find("FirstLeft"), nullptr);
  // With an oracle kind: "FirstLeft" is one of the learner's three values.
  ZovsSchedStrategy oracle = ZovsMakeSetTimesStrategy(s, sched, 1, xs, 2, nullptr, false);
  auto* learning = dynamic_cast<ZovsSelfAdaptingOracleSetTimesI*>(oracle.selfAdapting);
  ASSERT_NE(learning, nullptr);
  EXPECT_STREQ(learning->getClassName(), "ZovsSelfAdaptingOracleSetTimesI");
  ASSERT_NE(learning->getLearnerSet()->find("FirstLeft"), nullptr);
  for (int i = 0; i < 20; ++i) {
    learning->makeGoal();
    const double v = learning->getLastLeftFirst();
    EXPECT_TRUE(v == 0.0 || v == 0.5 || v == 1.0) << v;
    learning->notify(i % 3 == 0 ? 1.0 : 0.0, 1);
  }
  // The wrapper runs its goal.
  ZovKSRGoalI* g = ZovGoalTrue(m);
  ZovsWrapGoalToSelfAdaptingII* wrap = ZovsWrapGoalToSelfAdapting(s, g);
  EXPECT_EQ(wrap->makeGoal(), g);
  EXPECT_STREQ(wrap->getClassName(), "ZovsWrapGoalToSelfAdaptingII");
  // An empty learner-set handle.
  try {
    KivLearnerSet().next("FirstLeft");
    ADD_FAILURE() << "no exception";
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "Using empty KivLearnerSet handle.");
  }
}

}  // namespace
