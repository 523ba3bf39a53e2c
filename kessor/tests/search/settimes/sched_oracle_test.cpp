// The solution-based oracle over intervals reached through the modelling layer, a chooser that
// reads an oracle's targets, and the decisions of the scheduling search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../sched/timetable/timetable_support.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/saved_schedule.h"
#include "kiv/solution.h"
#include "test_support.h"
#include "zovp/solver/solver.h"

namespace {

// Whole and below 2^53, so a double holds it exactly and the tests can compare it with EXPECT_EQ.
// Its negative is the expected start minimum, and its positive the expected end maximum, of an
// interval whose saved state gives no times.
constexpr double OracleTimeBound = 4503599627370494.0;

// The model and the solver are both built from env, so env has to stay the first member: members
// are constructed in declaration order.
struct SchedOracleModel : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  // This body runs before the members are destroyed, so both handles still exist here. The solver
  // is ended before the environment it was built on.
  ~SchedOracleModel() override {
    cp.end();
    env.end();
  }
  // Both ends of the size range are the same, which fixes the length. The absent status is written
  // after the interval is made optional, and the interval enters the model only once its whole
  // state is set.
  KivIntervalVar interval(const char* name, KivInt from, KivInt to, KivInt size, bool optional, bool absent = false) {
    KivIntervalVar v(env, name);
    v.getImpl()->setStartEndRange(from, to);
    v.getImpl()->setSizeRange(size, size);
    if (optional) v.getImpl()->setOptional();
    if (absent) v.getImpl()->setStatusWord(KivIntervalVarI::Absent);
    model.add(v.getImpl());
    return v;
  }
};

TEST_F(SchedOracleModel, SolutionBasedOracle) {
  KivIntervalVar a = interval("a", 0, 20, 3, false);
  KivIntervalVar b = interval("b", 0, 20, 2, true);
  KivIntervalVar c = interval("c", 0, 20, 2, true, true);
  cp.setParameter("WarningLevel", 0);
  // Engine intervals are looked up from their modelling counterparts, so extraction has to come
  // before the getEngineInterval calls below.
  cp.getImpl()->extract(model.getImpl());
  ASSERT_TRUE(cp.getImpl()->propagate());
  ZovsSchedulerI* s = cp.getImpl()->makeScheduler();
  ZovsIntervalVarI* ea = cp.getImpl()->getEngineInterval(a.getImpl());
  ZovsIntervalVarI* eb = cp.getImpl()->getEngineInterval(b.getImpl());

  // No stored solution: the arrays are reserved for the intervals, nothing is written.
  auto* oracle = static_cast<KivsSolutionBasedOracleI*>(ZovsRequestOracle(s, 2));
  ASSERT_NE(oracle, nullptr);
  EXPECT_STREQ(oracle->getName(), "SolutionBased");
  EXPECT_EQ(oracle->getCount(), s->getNumberOfIntervals());
  // A second request for the same kind returns the same object, so an update made through one
  // pointer is seen by everyone who asked for that kind. Kind 0 yields no oracle.
  EXPECT_EQ(ZovsRequestOracle(s, 2), oracle);
  EXPECT_EQ(ZovsRequestOracle(s, 0), nullptr);

  // a saved present at [4, 7), b saved absent, c saved present but absent in the engine.
  KivSolution sol(env);
  // Three cases differ in what is stored: a has presence and both times (7 - 4 matches its size of
  // 3), b only absence, c presence without times.
  sol.addIntervalVar(a, 4095);
  sol.setPresent(a);
  sol.setStart(a, 4);
  sol.setEnd(a, 7);
  sol.addIntervalVar(b, 4095);
  sol.setAbsent(b);
  sol.addIntervalVar(c, 4095);
  sol.setPresent(c);
  oracle->update(s, sol.getImpl(), 1, 0);
  EXPECT_EQ(oracle->getPresence(ea), 1.0);
  EXPECT_EQ(oracle->getStartMin(ea), 4.0);
  EXPECT_EQ(oracle->getEndMax(ea), 7.0);
  // Saved absence is advice on presence only. The time targets stay as wide as the bound allows,
  // so they favour no start or end.
  EXPECT_EQ(oracle->getPresenceMin(eb), 0.0);
  EXPECT_EQ(oracle->getStartMin(eb), -OracleTimeBound);
  EXPECT_EQ(oracle->getEndMax(eb), OracleTimeBound);
  // c is skipped: it keeps the entry of no advice.
  EXPECT_EQ(oracle->getPresence(cp.getImpl()->getEngineInterval(c.getImpl())), 0.0);
  // A try block instead of EXPECT_THROW, because the message is checked too. The solution was
  // given no objective, so there is no single value to return.
  try {
    oracle->getObjective();
    ADD_FAILURE() << "no exception";
  } catch (const KivsOracleI::ValueException& e) {
    EXPECT_STREQ(e.getMessage(), "Unbound value in oracle producing a range.");
  }
  sol.end();
}

// An oracle of fixed targets: every start at 2, presence one half.
struct SchedOracleFixed : KivsOracleI {
  // Nothing to release: the tests keep this oracle as a local variable.
  void end() override {}
  const char* getName() const override { return "Fixed"; }
  double getStartMin(const ZovsIntervalVarI*) const override { return 2; }
  double getStartMax(const ZovsIntervalVarI*) const override { return 9; }
  double getEndMin(const ZovsIntervalVarI*) const override { return 4; }
  double getEndMax(const ZovsIntervalVarI*) const override { return 11; }
  double getPresenceMin(const ZovsIntervalVarI*) const override { return 0.5; }
  double getPresenceMax(const ZovsIntervalVarI*) const override { return 0.5; }
  double getObjectiveMin() const override { return 0; }
  double getObjectiveMax() const override { return 0; }
  // The single-value getters have no return statement, so they rely on throwUnboundValue never
  // returning. A chooser tested with this oracle must therefore work from the minimum and maximum
  // getters alone, even for presence, where both are 0.5.
  double getStart(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getEnd(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getPresence(const ZovsIntervalVarI*) const override { throwUnboundValue(); }
  double getObjective() const override { throwUnboundValue(); }
  std::int64_t update(ZovsSchedulerI*, KivSolutionI*, std::int64_t, std::int64_t) override { return 0; }
};

TEST(SchedOracleChooser, TargetsBelowTheWindowDecideAtTheMinimum) {
  SchedFixture f;
  ZovsIntervalVarI* x = f.interval(5, 20, 2, 2, 7, 22);
  f.start();
  SchedOracleFixed oracle;
  ZovsSetTimesDefaultTIOracleChooserI chooser;
  ZovsIntervalVarI* xs[] = {x};
  auto* d = f.m.make<ZovsSetTimesDataI>(f.s, xs, 1, nullptr, &chooser, &oracle, 1, 0.5);
  // The record keeps the oracle's targets as given, 2 and 9, although the window starts at 5. The
  // adjustment to the window shows only in the choice.
  EXPECT_EQ(d->record(x).startEstimateMin, 2);
  EXPECT_EQ(d->record(x).startEstimateMax, 9);
  EXPECT_FALSE(d->isOracleNeutral());
  ZovsSetTimesChoice c;
  chooser.choose(d, c);
  EXPECT_EQ(c.interval, x);
  EXPECT_TRUE(c.isStart);
  // The target 2 lies below the start minimum 5, so the decision is taken at 5.
  EXPECT_EQ(c.value, 5);
  EXPECT_EQ(c.value2, 5);
}

TEST(SchedOracleChooser, AnOpenPresenceIsAChoiceOfPresence) {
  SchedFixture f;
  ZovsIntervalVarI* x = f.optional(0, 10, 2, 2, 2, 12);
  f.start();
  SchedOracleFixed oracle;
  ZovsSetTimesDefaultTIOracleChooserI chooser;
  ZovsIntervalVarI* xs[] = {x};
  auto* d = f.m.make<ZovsSetTimesDataI>(f.s, xs, 1, nullptr, &chooser, &oracle, 1, 0.5);
  ZovsSetTimesChoice c;
  chooser.choose(d, c);
  // An open presence is handed back as a goal with the interval left null, so whoever uses the
  // choice must look at the goal before reading the interval or its values.
  EXPECT_EQ(c.interval, nullptr);
  ASSERT_NE(c.goal, nullptr);
  // The presence choice has both branches: one solution present, one absent.
  int present = 0, absent = 0;
  // The presence is read at each leaf, while that branch's state still holds. Every leaf that is
  // not present counts as absent.
  ZovKSRSearchI* srch = f.m.startNewSearch(c.goal);
  while (srch->next()) (x->isPresent() ? present : absent) += 1;
  srch->end();
  EXPECT_EQ(present, 1);
  EXPECT_EQ(absent, 1);
}

// An oracle of given presence probabilities, by registry index.
struct SchedOracleByIndex : SchedOracleFixed {
  // Indexed without a range check, so it needs an entry for every interval the oracle is asked
  // about before the data object is built.
  std::vector<double> p;
  double getPresenceMin(const ZovsIntervalVarI* x) const override { return p[x->getRegistryIndex()]; }
  double getPresenceMax(const ZovsIntervalVarI* x) const override { return p[x->getRegistryIndex()]; }
};

TEST(SchedSetStatuses, EveryPresenceSetOnceAndTheOracleOrder) {
  {
    // No optional interval: one leaf, nothing decided.
    SchedFixture f;
    f.interval(0, 5, 1, 1, 1, 6);
    f.start();
    EXPECT_EQ(countSolutions(f.m, ZovsStartSetStatuses(f.s, nullptr, 0)), 1);
  }
  {
    // Three optional intervals: each of the eight presence sets once.
    SchedFixture f;
    std::vector<ZovsIntervalVarI*> xs;
    for (int i = 0; i < 3; ++i) xs.push_back(f.optional(0, 5, 1, 1, 1, 6));
    f.start();
    std::vector<int> seen(8, 0);
    // The null list with count 0 still covers all three intervals of the scheduler, as the eight
    // leaves show.
    ZovKSRSearchI* srch = f.m.startNewSearch(ZovsStartSetStatuses(f.s, nullptr, 0));
    while (srch->next()) {
      // Bit i stands for interval i being present: intervals 0 and 2 present give 1 + 4 = 5. The
      // status check makes sure a clear bit means absent and not undecided.
      int set = 0;
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(xs[i]->isStatusFixed());
        if (xs[i]->isPresent()) set |= 1 << i;
      }
      ++seen[set];
    }
    srch->end();
    EXPECT_EQ(seen, std::vector<int>(8, 1));
  }
  {
    // The oracle's order: 0.9 present first, then 0.2 absent first, then 0.6 present first.
    SchedFixture f;
    ZovsIntervalVarI* a = f.optional(0, 5, 1, 1, 1, 6);
    ZovsIntervalVarI* b = f.optional(0, 5, 1, 1, 1, 6);
    ZovsIntervalVarI* c = f.optional(0, 5, 1, 1, 1, 6);
    f.start();
    SchedOracleByIndex oracle;
    // The expected order follows the distance from one half: 0.4 for b, 0.3 for c, 0.1 for a.
    // Values above one half try presence first, the one below tries absence first.
    oracle.p = {0.6, 0.9, 0.2};
    ZovsIntervalVarI* xs[] = {a, b, c};
    auto* data = f.m.make<ZovsSetStatusesDataI>(f.s, xs, 3, &oracle, nullptr, nullptr);
    ZovsIntervalVarI* x = nullptr;
    bool presentFirst = false;
    ASSERT_TRUE(data->getChooser()->choose(data, x, presentFirst));
    EXPECT_EQ(x, b);
    EXPECT_TRUE(presentFirst);
    f.s->applyDecision(ZovsDecideSetPresent, b, nullptr, 0);
    // Refreshed after each decision and before the next choice, so that the chooser sees b as
    // settled and moves on to c.
    data->refresh();
    ASSERT_TRUE(data->getChooser()->choose(data, x, presentFirst));
    EXPECT_EQ(x, c);
    EXPECT_FALSE(presentFirst);
    f.s->applyDecision(ZovsDecideSetAbsent, c, nullptr, 0);
    data->refresh();
    ASSERT_TRUE(data->getChooser()->choose(data, x, presentFirst));
    EXPECT_EQ(x, a);
    EXPECT_TRUE(presentFirst);
  }
}

// The decisions by kind on one interval: what each leaves of start [0, 10], length [2, 4].
TEST(SchedDecisions, KindsOnAnInterval) {
  struct Case {
    std::int32_t kind;
    std::int64_t value;
    std::int64_t sMin, sMax, eMin, eMax;  // sMin -1: fails
  };
  // Each row combines the value with the lengths 2 to 4. An end of 6 leaves starts from 6 - 4 = 2
  // to 6 - 2 = 4; an end minimum of 9 lifts the start minimum to 9 - 4 = 5. Start 11 is past the
  // start maximum 10 and fails.
  const Case cases[] = {
      {ZovsDecideSetStart, 3, 3, 3, 5, 7},    {ZovsDecideSetStartMin, 4, 4, 10, 6, 14},
      {ZovsDecideSetStartMax, 4, 0, 4, 2, 8}, {ZovsDecideSetEnd, 6, 2, 4, 6, 6},
      {ZovsDecideSetEndMin, 9, 5, 10, 9, 14}, {ZovsDecideSetEndMax, 5, 0, 3, 2, 5},
      {ZovsDecideLengthMin, 4, 0, 10, 4, 14}, {ZovsDecideLengthMax, 2, 0, 10, 2, 12},
      {ZovsDecideSetStart, 11, -1, 0, 0, 0},  {ZovsDecideFail, 0, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " value " + std::to_string(c.value));
    // A new fixture for each row, since decisions narrow the interval and would otherwise add up.
    SchedFixture f;
    ZovsIntervalVarI* x = f.interval(0, 10, 2, 4, 2, 14);
    f.start();
    if (c.sMin < 0) {
      EXPECT_THROW(f.s->applyDecision(c.kind, x, nullptr, c.value), ZovKSRFailException);
      continue;
    }
    // No separate propagation follows, so the decision itself must already have carried the change
    // over to the other bounds.
    f.s->applyDecision(c.kind, x, nullptr, c.value);
    EXPECT_EQ(x->getStartMin(), c.sMin);
    EXPECT_EQ(x->getStartMax(), c.sMax);
    EXPECT_EQ(x->getEndMin(), c.eMin);
    EXPECT_EQ(x->getEndMax(), c.eMax);
  }
  // Outside the window an optional interval becomes absent; kind 9 posts a delay of one.
  SchedFixture f;
  ZovsIntervalVarI* o = f.optional(0, 10, 2, 2, 2, 12);
  ZovsIntervalVarI* a = f.interval(0, 10, 3, 3, 3, 13);
  ZovsIntervalVarI* b = f.interval(5, 10, 3, 3, 8, 13);
  f.start();
  f.s->applyDecision(ZovsDecideSetStart, o, nullptr, 20);
  EXPECT_TRUE(o->isAbsent());
  // Lowering a's end maximum from 13 to 9 makes the next decision visible: 13 - 1 = 12 would not
  // cut b's start maximum of 10, while 9 - 1 = 8 does.
  f.s->applyDecision(ZovsDecideSetEndMax, a, nullptr, 9);
  f.s->applyDecision(ZovsDecideStartBeforeEnd, a, b, 0);
  // b starts at least one unit before a ends: b's start maximum is a's end maximum - 1.
  EXPECT_EQ(b->getStartMax(), 8);
  // A kind outside the table only answers itself.
  EXPECT_EQ(f.s->applyDecision(ZovsDecisionKindCount, a, nullptr, 0), ZovsDecisionKindCount);
}

TEST(SchedDecisions, DemandHeightsAndNullDemands) {
  TTFixture f(2);
  f.capacity(10);
  ZovsDemandI* d = f.pulse(0, 5, 2, 2, 1, 6);
  f.go();
  // The same entry point takes a demand in place of an interval; these two kinds narrow its height
  // to 3 and 4.
  f.s->applyDecision(ZovsDecideDemandMin, d, nullptr, 3);
  f.s->applyDecision(ZovsDecideDemandMax, d, nullptr, 4);
  EXPECT_EQ(d->getValueMin(), 3);
  EXPECT_EQ(d->getValueMax(), 4);
  // A decision below the minimum changes nothing.
  f.s->applyDecision(ZovsDecideDemandMin, d, nullptr, 1);
  // The minimum stays at 3 after a request for 1: the decision can raise this bound but does not
  // loosen it.
  EXPECT_EQ(d->getValueMin(), 3);
}

}  // namespace
