// Tests of ranges whose bounds are expressions.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "fake_evaluator.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/range_with_expr_bounds.h"
#include "lang_test_support.h"

using lang_test::displayOf;
using lang_test::Env;
using lang_test::FakeEvaluator;

namespace {

constexpr KivNum RangeWithExprBoundsInf = std::numeric_limits<KivNum>::infinity();

// A range lo <= 3 <= hi whose outer sides are named index expressions. The handles keep one
// reference to each expression and the range adds its own; the range itself is a raw pointer that
// this struct does not end.
struct Bounds {
  explicit Bounds(KivEnvI* env) : lo(KivEnv(env), "lo"), x(KivEnv(env), 3.0), hi(KivEnv(env), "hi") {
    range = new (env) KivRangeWithExprBoundsI(env, lo.getImpl(), x.getImpl(), hi.getImpl(), "r");
  }
  KivNumIndex lo;
  KivNumExpr x;
  KivNumIndex hi;
  KivRangeWithExprBoundsI* range;
};

TEST(RangeWithExprBounds, BoundsStayInfiniteUntilEvaluated) {
  Env env;
  FakeEvaluator* evaluator = FakeEvaluator::Install(env);
  Bounds b(env);
  EXPECT_EQ(b.range->getLB(), -RangeWithExprBoundsInf);
  EXPECT_EQ(b.range->getUB(), RangeWithExprBoundsInf);
  // The constant 3 lies between the infinite bounds, so the range counts as satisfied before any
  // bound has been evaluated.
  EXPECT_EQ(b.range->eval(evaluator), 1.0);
  EXPECT_EQ(b.lo.getImpl()->getReferenceCount(), 2);
  EXPECT_STREQ(b.range->getClassName(), "KivRangeWithExprBoundsI");
  EXPECT_TRUE(b.range->isRange());

  // The upper bound is not bound: nothing changes, even though the lower one is.
  bool upperBound = false;
  evaluator->numberNode(b.lo.getImpl(), [] { return 2.0; });
  // The flag is captured by reference, so setting it later makes hi evaluable without registering
  // the node again.
  evaluator->numberNode(b.hi.getImpl(), [] { return 5.0; }).bound = [&] { return upperBound; };
  // Evaluation is all or nothing: storing the 2 for lo before finding hi unbound would leave the
  // range half updated.
  EXPECT_FALSE(b.range->evaluateBounds(evaluator));
  EXPECT_EQ(b.range->getLB(), -RangeWithExprBoundsInf);
  EXPECT_EQ(b.range->getUB(), RangeWithExprBoundsInf);
  upperBound = true;
  EXPECT_TRUE(b.range->evaluateBounds(evaluator));
  EXPECT_EQ(b.range->getLB(), 2.0);
  EXPECT_EQ(b.range->getUB(), 5.0);
  EXPECT_EQ(b.range->eval(evaluator), 1.0);
}

TEST(RangeWithExprBounds, DisplayInBothStyles) {
  Env env;
  FakeEvaluator* evaluator = FakeEvaluator::Install(env);
  Bounds b(env);
  const std::string x = displayOf(b.x.getImpl());
  const std::string expr = displayOf(b.range->getExpr());
  // The sides print as expressions, not as their values. The bounds still differ here (minus and
  // plus infinity), so both sides are written.
  EXPECT_EQ(displayOf(b.range), "r: lo <= " + expr + " <= hi ");
  evaluator->numberNode(b.lo.getImpl(), [] { return 5.0; });
  evaluator->numberNode(b.hi.getImpl(), [] { return 5.0; });
  ASSERT_TRUE(b.range->evaluateBounds(evaluator));
  // Equal evaluated bounds: only the upper side is written, still with " <= ".
  EXPECT_EQ(displayOf(b.range), "r: " + expr + " <= hi ");
  // With this flag set, both sides appear in parentheses even though the evaluated bounds are
  // equal at 5.
  env.impl()->flags |= 0x20;
  EXPECT_EQ(displayOf(b.range), "r: ( lo <= " + expr + " <= hi) ");
  env.impl()->flags &= ~KivInt(0x20);
  (void)x;
}

TEST(RangeWithExprBounds, CopiesHaveNoNameAndInfiniteBounds) {
  Env env;
  Env target;
  FakeEvaluator* evaluator = FakeEvaluator::Install(env);
  Bounds b(env);
  evaluator->numberNode(b.lo.getImpl(), [] { return 1.0; });
  evaluator->numberNode(b.hi.getImpl(), [] { return 2.0; });
  ASSERT_TRUE(b.range->evaluateBounds(evaluator));
  // The source already holds 1 and 2, yet the copy starts out infinite, so evaluateBounds must be
  // called on the copy before its bounds mean anything.
  auto* copy = static_cast<KivRangeWithExprBoundsI*>(target.impl()->getCopy(b.range));
  EXPECT_EQ(copy->getName(), nullptr);
  EXPECT_EQ(copy->getLB(), -RangeWithExprBoundsInf);
  EXPECT_EQ(copy->getUB(), RangeWithExprBoundsInf);
  EXPECT_EQ(copy->getLowerExpr()->getEnv(), target.impl());
  EXPECT_STREQ(copy->getUpperExpr()->getName(), "hi");
  // The copy has its own expressions in the target environment and is their sole holder.
  EXPECT_EQ(copy->getLowerExpr()->getReferenceCount(), 1);

  b.range->end();
  // Back from 2 to the handle's own reference: ending the range releases its share, and copying
  // left none behind on the source expressions.
  EXPECT_EQ(b.lo.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(b.hi.getImpl()->getReferenceCount(), 1);
}

}  // namespace
