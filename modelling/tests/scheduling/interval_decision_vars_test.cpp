// Interval variables count as decision variables when an object is asked whether it depends on
// one: an expression that reaches an interval only through its operands depends on it.
#include <gtest/gtest.h>

#include "kiv/comparison.h"
#include "kiv/expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "sched_test_support.h"

using namespace sched_test;

namespace {

class IntervalDecisionVarTest : public SchedTest {
protected:
  KivIntervalVarI* a = KivIntervalVar(env, "a").getImpl();
  KivIntervalVarI* b = KivIntervalVar(env, "b").getImpl();
};

TEST_F(IntervalDecisionVarTest, ExpressionsOverIntervalsHaveDecisionVariables) {
  // The walk of each object below reaches an interval variable and nothing else that varies.
  auto* start = new (impl()) KivIntervalVarExprI(impl(), a, KivStartTime, KivInt(0));
  auto* end = new (impl()) KivIntervalVarExprI(impl(), b, KivEndTime, KivInt(-1));
  auto* overlap = new (impl()) KivOverlapVarExprI(impl(), a, b, KivInt(0));
  const KivNumExpr shifted = KivNumExprArg(start) + 3.0;
  const KivNumExpr difference = KivNumExprArg(end) - KivNumExprArg(start);
  const KivNumExpr scaled = 2.0 * KivNumExprArg(overlap) + 1.0;
  const KivConstraint bounded = KivNumExprArg(start) + KivNumExprArg(end) <= 10.0;
  struct Case {
    const char* what;
    KivExtractableI* object;
  };
  const Case cases[] = {
      {"start of a", start},
      {"start of a plus 3", shifted.getImpl()},
      {"end of b minus start of a", difference.getImpl()},
      {"twice the overlap plus 1", scaled.getImpl()},
      {"a bounded sum of times", bounded.getImpl()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.object->hasDecisionVar());
    // The finder itself, on the object's operands (not through a cached answer).
    KivFindDecisionVar finder(impl());
    c.object->visitSubExtractables(&finder);
    EXPECT_TRUE(finder.isFound());
  }
  // A constant still has none.
  const KivNumExpr constant(env, 4.0);
  EXPECT_FALSE(constant.getImpl()->hasDecisionVar());
}

}  // namespace
