// The evaluator's nodes of the scheduling constraints over arrays of intervals and sequences,
// decided from the declared windows and presences: span, synchronize, alternative, no-overlap over
// an array, forbidden times of an absent interval; the constraints over a sequence wait for its
// order. And the element of an array of intervals chosen by a bound index.
#include <gtest/gtest.h>

#include <vector>

#include "evaluator_fixture.h"
#include "kiv/collected_map.h"
#include "kiv/linear_expr.h"
#include "kiv/map.h"
#include "kiv/map_index.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/ranges.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/sequence_var.h"

namespace {

constexpr KivInt SchedulingConstraintNodesHorizon = 4503599627370494;  // 2^52 - 2

// Builds small constraints directly as engine objects, without model text, and reads what the
// evaluator can already decide about them. Intervals, maps and constraints are allocated on the
// environment with new (env()), and the tests do not delete them.
class SchedulingConstraintNodesTest : public EvaluatorTest {
protected:
  enum Presence { Present, Optional, Absent };
  // Without from and to the window runs from 0 to the horizon, wide enough that a table of
  // presences is decided by the presences alone. Optional makes neither status call and keeps the
  // state the constructor gives.
  KivIntervalVarI* interval(Presence presence, KivInt from = 0, KivInt to = SchedulingConstraintNodesHorizon) {
    auto* x = new (env()) KivIntervalVarI(env());
    if (presence == Present) x->setPresent();
    // The qualified name is the interval's own status constant; the bare Absent in the condition
    // is this fixture's enumerator.
    if (presence == Absent) x->setStatusWord(KivIntervalVarI::Absent);
    x->setStartEndRange(from, to);
    return x;
  }
  // A map over 0..n-1 of the intervals.
  KivMapI* mapOf(const std::vector<KivIntervalVarI*>& items) {
    // One index set makes a one-dimensional map with the keys 0 to size - 1; two intervals give
    // 0..1. The tests pass at least one interval.
    KivArray indexers(env_, 0);
    indexers.add(new (env()) KivIntRangeI(env(), 0, static_cast<KivInt>(items.size()) - 1));
    KivMapI* map = KivMapI::makeFromIndexSets(env(), indexers, KivTagIntervalVar | KivTagObject);
    // Ended only after the map has been made from it; filling the map below no longer needs it.
    indexers.end();
    for (std::size_t i = 0; i < items.size(); ++i)
      map->setAt(static_cast<KivInt>(i),
                 KivQelObject(KivTagIntervalVar | KivTagObject, reinterpret_cast<KivInt>(items[i])));
    return map;
  }
  // The array constraints take a collected map, not a plain one, so the map is wrapped here.
  KivExtractableCollectedMapI* array(const std::vector<KivIntervalVarI*>& items) {
    return new (env()) KivMapAsExtractableCollectedMapI(env(), mapOf(items), 0);
  }
  // A linear term made from the value alone serves as the constant expression, for cardinalities
  // and for an index.
  KivIntExprI* constant(KivInt value) { return new (env()) KivIntLinTermI(env(), value); }
  // The truth range of a constraint: 1 true, 0 false, -1 undecided.
  KivInt truth(KivExtractableI* constraint) {
    // The cast is unchecked: pass only constraints, whose evaluator node is an integer expression
    // over 0..1.
    auto* node = static_cast<KivEvalIntExprI*>(evaluator->getNode(constraint));
    // A minimum of 1 means true and a maximum of 0 means false. Bounds still at 0..1 meet neither
    // test and fall through to undecided.
    if (node->getIntMin() == 1) return 1;
    if (node->getIntMax() == 0) return 0;
    return -1;
  }
};

// The two constraints share one table, and the span flag picks which one is built. An absent
// master refuses present slaves under span but holds whatever they are under synchronize.
TEST_F(SchedulingConstraintNodesTest, SpanAndSynchronize) {
  struct Case {
    const char* what;
    bool span;
    Presence master;
    std::vector<Presence> slaves;
    KivInt expected;
  } cases[] = {
      {"span: a present master needs a present slave", true, Present, {Absent, Absent}, 0},
      {"span: an absent master with a present slave", true, Absent, {Present, Absent}, 0},
      {"span: an absent master with absent slaves", true, Absent, {Absent, Absent}, 1},
      {"span: presences undecided", true, Optional, {Optional}, -1},
      {"span: a present master, slaves not fixed", true, Present, {Present, Optional}, -1},
      {"synchronize: an absent master, whatever the slaves", false, Absent, {Present, Optional}, 1},
      {"synchronize: a present master without present slave", false, Present, {Absent}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KivIntervalVarI*> slaves;
    for (Presence p : c.slaves) slaves.push_back(interval(p));
    // The cast gives both branches a common pointer type; the conditional operator would not find
    // one between the two constraint classes.
    KivExtractableI* ct =
        c.span ? static_cast<KivExtractableI*>(new (env()) KivAdvSpanI(env(), interval(c.master), array(slaves)))
               : new (env()) KivAdvSynchronizeI(env(), interval(c.master), array(slaves));
    EXPECT_EQ(truth(ct), c.expected);
  }
  // A present slave whose window ends before the master's can start.
  KivIntervalVarI* master = interval(Present, 10, 20);
  // Both intervals are present, so presence alone decides nothing here. The slave ends at 5 at the
  // latest and the master starts at 10 at the earliest, so the span cannot hold.
  EXPECT_EQ(truth(new (env()) KivAdvSpanI(env(), master, array({interval(Present, 0, 5)}))), 0);
}

// The expected truth comes from counting slaves against the cardinality. Three present slaves for
// a cardinality of 2 refute a present master by number and an absent one by being present, so the
// result is 0 although the master is undecided. With two present slaves and one optional a present
// master remains possible, hence -1.
TEST_F(SchedulingConstraintNodesTest, Alternative) {
  struct Case {
    const char* what;
    Presence master;
    std::vector<Presence> slaves;
    // Because 0 stands for a missing argument in this table, a real cardinality of 0 cannot be
    // written as a row and is checked after the loop.
    KivInt cardinality;  // 0: none given (1)
    KivInt expected;
  } cases[] = {
      {"two present slaves for one", Present, {Present, Present}, 0, 0},
      {"no slave possible", Present, {Absent, Absent}, 0, 0},
      {"a present master with one possible slave", Present, {Optional, Absent}, 0, -1},
      {"an absent master with absent slaves", Absent, {Absent, Absent}, 0, 1},
      {"an absent master with a present slave", Absent, {Present, Absent}, 0, 0},
      {"an undecided master with three present slaves for two", Optional, {Present, Present, Present}, 2, 0},
      {"an undecided master with two present slaves for two", Optional, {Present, Present, Optional}, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KivIntervalVarI*> slaves;
    for (Presence p : c.slaves) slaves.push_back(interval(p));
    // A null expression is how the constraint is told that no cardinality was given.
    KivIntExprI* cardinality = c.cardinality == 0 ? nullptr : constant(c.cardinality);
    EXPECT_EQ(truth(new (env()) KivAdvAlternativeI(env(), interval(c.master), array(slaves), cardinality)), c.expected);
  }
  // A cardinality of 0 refuses a present master.
  EXPECT_EQ(truth(new (env()) KivAdvAlternativeI(env(), interval(Present), array({interval(Optional)}), constant(0))),
            0);
}

TEST_F(SchedulingConstraintNodesTest, NoOverlapOverAnArrayTakesTheKeyOrderForTheTimeOrder) {
  // The first window ends at 5 and the second starts at 6, so in key order they cannot overlap.
  EXPECT_EQ(truth(new (env()) KivAdvNoOverlapI(env(), array({interval(Present, 0, 5), interval(Present, 6, 9)}))), 1);
  // The later window first: not decided from the windows alone.
  EXPECT_EQ(truth(new (env()) KivAdvNoOverlapI(env(), array({interval(Present, 6, 9), interval(Present, 0, 5)}))), -1);
  // Absent intervals do not count.
  EXPECT_EQ(truth(new (env()) KivAdvNoOverlapI(
                env(), array({interval(Present, 0, 9), interval(Absent, 0, 9), interval(Present, 9, 20)}))),
            1);
}

// The windows are the ones an array no-overlap decides as true in the test above; over a sequence
// the same intervals stay undecided.
TEST_F(SchedulingConstraintNodesTest, SequenceConstraintsWaitForTheOrder) {
  KivIntervalVarI* a = interval(Present, 0, 5);
  KivIntervalVarI* b = interval(Present, 6, 9);
  // Starts empty and grows by add, so the sequence gets its intervals in the order a, b.
  KivExtractableArray items(env_, 0);
  items.add(KivExtractable(a));
  items.add(KivExtractable(b));
  auto* s = new (env()) KivIntervalSequenceVarI(env(), items, KivIntArray());
  // The array is ended once the sequence has been built; the constraints below use only the
  // sequence and the two intervals.
  items.end();
  EXPECT_EQ(truth(new (env()) KivAdvSequenceNextConstraintI(env(), s, nullptr, a)), -1);
  EXPECT_EQ(truth(new (env()) KivAdvSequenceBeforeConstraintI(env(), s, a, b)), -1);
  EXPECT_EQ(truth(new (env()) KivAdvNoOverlapI(env(), s, nullptr, nullptr)), -1);
  EXPECT_EQ(truth(new (env()) KivAdvSameSequenceI(env(), s, s, nullptr, nullptr, 1)), -1);
}

TEST_F(SchedulingConstraintNodesTest, ForbiddenTimesOfAnAbsentIntervalHold) {
  auto* f = new (env()) KivAdvPiecewiseFunctionExprI(env());
  // No segment is added to the function, so the difference between the two results comes from the
  // presence alone.
  EXPECT_EQ(truth(new (env()) KivAdvForbidTimesI(env(), interval(Absent), KivForbidStart, f)), 1);
  EXPECT_EQ(truth(new (env()) KivAdvForbidTimesI(env(), interval(Optional), KivForbidEnd, f)), -1);
}

// The two intervals differ in presence and window, so picking the wrong one would show in the last
// expectation as well as in the pointer comparison.
TEST_F(SchedulingConstraintNodesTest, ElementOfAnIntervalArrayAtABoundIndex) {
  KivIntervalVarI* first = interval(Absent);
  KivIntervalVarI* second = interval(Present, 3, 8);
  KivMapI* map = mapOf({first, second});
  // The map's keys start at 0, so the constant index 1 selects the second interval.
  auto* element = new (env()) KivIntervalVarSubMapRootI(env(), KivMakeMapIndex(KivIntExprArg(constant(1))), map);
  // The element is extracted on its own, and only then is the evaluator asked for its node object.
  evaluator->extractOne(element);
  EXPECT_TRUE(evaluator->hasNodeObject(element));
  // The very object stored in the map is expected, not an interval equal to it.
  EXPECT_EQ(evaluator->getNodeObject(element), second);
  // The element's node has the selected interval's window and presence.
  EXPECT_EQ(truth(new (env()) KivExecuteI(env(), element)), 1);
}

}  // namespace
