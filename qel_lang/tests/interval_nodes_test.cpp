// The evaluator's nodes of intervals: the times of an interval with their absent values, presence,
// and the precedences decided from the declared windows and presences.
#include <gtest/gtest.h>

#include "../src/eval/nodes/interval_nodes.h"
#include "../src/eval/nodes/interval_value_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/expr.h"
#include "kiv/linear_expr.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"

namespace {

// Builds interval variables with a chosen presence and window, wraps them in time, overlap,
// presence or precedence objects, and checks the nodes the evaluator makes for them. Most checks
// read a node's minimum and maximum, through range() for expressions and truth() for constraints.
// The others call computeFixed(), which has to yield one value or throw. This constant is the
// outer bound that an unrestricted start or end reaches in the expected ranges.
constexpr KivInt IntervalNodesHorizon = 4503599627370494;  // 2^52 - 2

// Adds builders and readers to the evaluator fixture. Objects are allocated in its environment and
// not deleted by the tests.
class IntervalNodesTest : public EvaluatorTest {
protected:
  enum Presence { Present, Optional, Absent };
  // An optional interval gets no status call, so this relies on a new variable being optional. The
  // window bounds the start from below and the end from above only: with 3 and 9 the start still
  // ranges up to the horizon and the end down to its negative.
  KivIntervalVarI* interval(Presence presence, KivInt from = 0, KivInt to = IntervalNodesHorizon) {
    auto* x = new (env()) KivIntervalVarI(env());
    if (presence == Present) x->setPresent();
    if (presence == Absent) x->setStatusWord(KivIntervalVarI::Absent);
    x->setStartEndRange(from, to);
    return x;
  }
  // The truth range of a constraint: 1 true, 0 false, -1 undecided.
  KivInt truth(KivExtractableI* constraint) {
    // The cast is unchecked, so the constraint must be one whose node is an integer expression. A
    // range of 0..1 passes neither test below and gives -1.
    auto* node = static_cast<KivEvalIntExprI*>(evaluator->getNode(constraint));
    if (node->getIntMin() == 1) return 1;
    if (node->getIntMax() == 0) return 0;
    return -1;
  }
  KivIntExprI* constant(KivInt value) { return new (env()) KivIntLinTermI(env(), value); }
  // Has the same precondition as truth(): the expression's node must be an integer expression
  // node.
  std::pair<KivInt, KivInt> range(KivExtractableI* expression) {
    auto* node = static_cast<KivEvalIntExprI*>(evaluator->getNode(expression));
    return {node->getIntMin(), node->getIntMax()};
  }
};

TEST_F(IntervalNodesTest, PresenceFollowsTheDeclaredStatus) {
  EXPECT_EQ(truth(new (env()) KivExecuteI(env(), interval(Present))), 1);
  EXPECT_EQ(truth(new (env()) KivExecuteI(env(), interval(Optional))), -1);
  EXPECT_EQ(truth(new (env()) KivExecuteI(env(), interval(Absent))), 0);
}

TEST_F(IntervalNodesTest, TimesTakeTheAbsentValueWhenTheIntervalMayBeAbsent) {
  using Range = std::pair<KivInt, KivInt>;
  // The interval is present, so the absent value -1 does not widen the range.
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Present, 3, 9), KivStartTime, KivInt{-1})),
            Range(3, IntervalNodesHorizon));
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Present, 3, 9), KivEndTime, KivInt{-1})),
            Range(-IntervalNodesHorizon, 9));
  // With the interval absent its window counts for nothing and both bounds are the absent value.
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Absent, 3, 9), KivStartTime, KivInt{-1})),
            Range(-1, -1));
  // An optional interval may give either kind of value, so the range spans both: the minimum is
  // the smaller of -1 and 3, the maximum stays the horizon.
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Optional, 3, 9), KivStartTime, KivInt{-1})),
            Range(-1, IntervalNodesHorizon));
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Present), KivSizeTime, KivInt{0})).first, 0);
}

TEST_F(IntervalNodesTest, PrecedencesDecideOnDisjointWindowsAndAbsence) {
  // For an end before a start, the result is sure when the first window's end plus the delay is at
  // most the second window's start. With windows 0..5 and 10..20, delay 5 gives 10 <= 10 and is
  // true; delay 6 gives 11, which an earlier end could still satisfy, so it is undecided. The
  // swapped windows are undecided too, because the second interval's start has no upper limit
  // below the horizon. An absent interval on either side makes the precedence true.
  struct Case {
    const char* what;
    KivIntervalVarI* a;
    KivIntervalVarI* b;
    KivPrecedenceType type;
    KivInt delay;
    KivInt expected;
  } cases[] = {
      {"end of a window before the start of a later one", interval(Present, 0, 5), interval(Present, 10, 20),
       KivEndBeforeStart, 0, 1},
      {"the same with a delay that fits", interval(Present, 0, 5), interval(Present, 10, 20), KivEndBeforeStart, 5, 1},
      {"the same with a delay too long to be sure", interval(Present, 0, 5), interval(Present, 10, 20),
       KivEndBeforeStart, 6, -1},
      {"the later window first", interval(Present, 10, 20), interval(Present, 0, 5), KivEndBeforeStart, 0, -1},
      {"an absent first interval", interval(Absent, 10, 20), interval(Present, 0, 5), KivEndBeforeStart, 0, 1},
      {"an absent second interval", interval(Present, 10, 20), interval(Absent, 0, 5), KivStartAtStart, 0, 1},
      {"an optional interval with disjoint windows", interval(Optional, 0, 5), interval(Present, 10, 20),
       KivEndBeforeStart, 0, 1},
      {"start at start of unfixed intervals", interval(Present, 0, 5), interval(Present, 0, 5), KivStartAtStart, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(truth(new (env()) KivPrecedenceI(env(), c.a, c.type, c.b, c.delay)), c.expected);
  }
}

// Where a single value is required without a solution, the times and overlaps are computed with the
// intervals at their earliest placements: a present or optional interval starts at its smallest
// start, ends at start + smallest size and has that size and length; an absent interval gives the
// absent value. Mode 0 keeps the declared windows.
TEST_F(IntervalNodesTest, FixedValuesTakeTheEarliestPlacement) {
  // The size may grow by 2 above its minimum, so the declared ranges stay open and a single value
  // can only come from the earliest placement.
  auto sized = [&](Presence presence, KivInt from, KivInt to, KivInt size) {
    KivIntervalVarI* x = interval(presence, from, to);
    x->setSizeRange(size, size + 2);
    return x;
  };
  KivIntervalVarI* x = sized(Present, 3, 20, 4);    // earliest [3, 7)
  KivIntervalVarI* y = sized(Present, 5, 20, 6);    // earliest [5, 11)
  KivIntervalVarI* o = sized(Optional, 6, 20, 1);   // earliest [6, 7) when present
  KivIntervalVarI* gone = sized(Absent, 0, 20, 1);  // absent
  // An overlap is the smaller end minus the larger start, but not below 0. For x and y that is
  // min(7, 11) - max(3, 5) = 2, and for y and o min(11, 7) - max(5, 6) = 1. The window 6..9 shares
  // 7 - 6 = 1 with x, while 7..9 begins where x ends and gives 0.
  struct Case {
    const char* what;
    KivExtractableI* expression;
    KivInt fixed;
  } cases[] = {
      {"start", new (env()) KivIntervalVarExprI(env(), x, KivStartTime, KivInt{-1}), 3},
      {"end", new (env()) KivIntervalVarExprI(env(), x, KivEndTime, KivInt{-1}), 7},
      {"length", new (env()) KivIntervalVarExprI(env(), x, KivLengthTime, KivInt{-1}), 4},
      {"size", new (env()) KivIntervalVarExprI(env(), x, KivSizeTime, KivInt{-1}), 4},
      {"start of an optional interval", new (env()) KivIntervalVarExprI(env(), o, KivStartTime, KivInt{-1}), 6},
      {"start of an absent interval", new (env()) KivIntervalVarExprI(env(), gone, KivStartTime, KivInt{-1}), -1},
      {"overlap of two intervals", new (env()) KivOverlapVarExprI(env(), x, y, KivInt{-1}), 2},
      {"overlap with an optional interval", new (env()) KivOverlapVarExprI(env(), y, o, KivInt{-1}), 1},
      {"overlap with an absent interval", new (env()) KivOverlapVarExprI(env(), x, gone, KivInt{-5}), -5},
      {"overlap with a window", new (env()) KivOverlapConstExprI(env(), x, 6, 9, -1), 1},
      {"overlap with a window after it", new (env()) KivOverlapConstExprI(env(), x, 7, 9, -1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    evaluator->advanceStamp();
    KivEvalExprI* node = evaluator->getNode(c.expression);
    // Time and overlap nodes are different classes that each have a computeFixed(), so one of the
    // two casts is expected to succeed and the final check picks the matching pointer.
    auto* time = dynamic_cast<KivEvalIntervalVarIntExprI*>(node);
    auto* overlap = dynamic_cast<KivEvalOverlapExprI*>(node);
    ASSERT_TRUE(time != nullptr || overlap != nullptr);
    // The declared windows leave more than one value, except for an absent interval.
    if (c.expression->isType(KivIntervalVarExprI::GetTypeInfo()) &&
        static_cast<KivIntervalVarExprI*>(c.expression)->getInterval() != gone) {
      // Only time expressions get here, since the type test in the condition guards the cast to
      // read the interval. The absent interval is left out because its range is the single value
      // -1.
      EXPECT_LT(range(c.expression).first, range(c.expression).second);
    }
    EXPECT_EQ(time != nullptr ? time->computeFixed() : overlap->computeFixed(), c.fixed);
  }
}

// A value that stays open with the intervals fixed (a window whose start is a decision) is refused.
TEST_F(IntervalNodesTest, FixedValueThatStaysOpenIsRefused) {
  KivIntervalVarI* x = interval(Present, 3, 20);
  // A fixed size puts the interval at 3..7, so the window start, a variable over 0..10, is the
  // only thing left open.
  x->setSizeRange(4, 4);
  auto* overlap =
      new (env()) KivOverlapConstExprI(env(), x, KivIntVar(env_, 0, 10).getImpl(), constant(30), constant(0));
  auto* node = static_cast<KivEvalOverlapExprI*>(evaluator->getNode(overlap));
  try {
    node->computeFixed();
    // Reached only when computeFixed() returns, which would mean the open value was accepted.
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: KivEvalOverlapExprI::computeRange: not bound Expression");
  }
  // Here the open part is the absent value, 0..5. The interval is present, so that value is not
  // needed and the start is still fixed at 3.
  auto* start =
      new (env()) KivIntervalVarExprI(env(), interval(Present, 3, 20), KivStartTime, KivIntVar(env_, 0, 5).getImpl());
  auto* time = static_cast<KivEvalIntervalVarIntExprI*>(evaluator->getNode(start));
  EXPECT_EQ(time->computeFixed(), 3);
}

}  // namespace
