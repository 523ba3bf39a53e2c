// The evaluator's nodes of intervals: the times of an interval with their absent values, presence,
// and the precedences decided from the declared windows and presences.
#include <gtest/gtest.h>

#include "evaluator_fixture.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"

namespace {

constexpr KivInt Horizon = 4503599627370494;  // 2^52 - 2

class IntervalNodesTest : public EvaluatorTest {
protected:
  enum Presence { Present, Optional, Absent };
  KivIntervalVarI* interval(Presence presence, KivInt from = 0, KivInt to = Horizon) {
    auto* x = new (env()) KivIntervalVarI(env());
    if (presence == Present) x->setPresent();
    if (presence == Absent) x->setStatusWord(KivIntervalVarI::Absent);
    x->setStartEndRange(from, to);
    return x;
  }
  // The truth range of a constraint: 1 true, 0 false, -1 undecided.
  KivInt truth(KivExtractableI* constraint) {
    auto* node = static_cast<KivEvalIntExprI*>(evaluator->getNode(constraint));
    if (node->getIntMin() == 1) return 1;
    if (node->getIntMax() == 0) return 0;
    return -1;
  }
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
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Present, 3, 9), KivStartTime, KivInt{-1})),
            Range(3, Horizon));
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Present, 3, 9), KivEndTime, KivInt{-1})),
            Range(-Horizon, 9));
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Absent, 3, 9), KivStartTime, KivInt{-1})),
            Range(-1, -1));
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Optional, 3, 9), KivStartTime, KivInt{-1})),
            Range(-1, Horizon));
  EXPECT_EQ(range(new (env()) KivIntervalVarExprI(env(), interval(Present), KivSizeTime, KivInt{0})).first, 0);
}

TEST_F(IntervalNodesTest, PrecedencesDecideOnDisjointWindowsAndAbsence) {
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

}  // namespace
