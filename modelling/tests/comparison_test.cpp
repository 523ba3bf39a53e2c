/*
 * Exercises the comparison operators on numeric and integer expressions by looking at the object
 * they build. A comparison with a constant side yields a range, while one between two non-constant
 * expressions yields a comparison object that holds both operands. The tests build through
 * handles, then go down to the implementation through getImpl() to read bounds, operands,
 * reference counts and type information. Evaluation runs against an algorithm whose variable
 * values the test sets beforehand. The later tests cover refused operands, clamped integer
 * constants and expressions whose conversion ends temporaries while the result is being built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

// Stands for the open side of a one-sided range, so x <= 7 is expected as the bounds -kInf and 7.
const KivNum kInf = std::numeric_limits<KivNum>::infinity();

// TearDown ends env, so a test needs to end just the further environments it makes itself.
class ComparisonTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

// Callers often pass a temporary handle and read the range afterwards. This relies on the range
// staying in its environment when the handle goes out of scope, so the returned pointer must not
// be used after that environment has ended.
KivRangeI* AsRange(const KivConstraint& c) {
  EXPECT_EQ(c.getImpl()->getTypeInfo(), KivRangeI::GetTypeInfo());
  return static_cast<KivRangeI*>(c.getImpl());
}

TEST_F(ComparisonTest, EqualityWithAConstantIsARange) {
  KivNumVar x(env, 0, 10, "x");
  // Both operand orders must give the closed range 5..5.
  for (KivConstraint c : {KivConstraint(x == 5.0), KivConstraint(5.0 == x)}) {
    KivRangeI* r = AsRange(c);
    EXPECT_EQ(r->getLB(), 5.0);
    EXPECT_EQ(r->getUB(), 5.0);
  }
}

TEST_F(ComparisonTest, ComparisonOfTwoExpressionsKeepsBoth) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivConstraint c = x + 2.0 <= y;
  ASSERT_EQ(c.getImpl()->getTypeInfo(), KivNumLeI::GetTypeInfo());
  auto* le = static_cast<KivNumLeI*>(c.getImpl());
  EXPECT_EQ(le->getConversionFlags(), 1);
  EXPECT_EQ(le->getRight(), y.getImpl());
  EXPECT_EQ(le->getLeft()->getTypeInfo(), KivNumLinTermI::GetTypeInfo());
  // The sum is a temporary, so once the statement is over the constraint holds the one reference
  // left on it.
  EXPECT_EQ(le->getLeft()->getReferenceCount(), 1);
  KivNumExpr keep(KivNumExprArg(le->getLeft()));  // watch the left operand past the constraint
  c.end();
  // The extra handle brings the operand to two references. Ending the constraint must give back
  // exactly its own, leaving one, and must not take the operand with it.
  EXPECT_EQ(keep.getImpl()->getReferenceCount(), 1);
}

TEST_F(ComparisonTest, CloneHoldsOneReferenceOnEachCopiedOperand) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivConstraint c = x + 2.0 <= y;
  KivEnv target;
  auto* copy = static_cast<KivNumLeI*>(target.getImpl()->getCopy(c.getImpl()));
  ASSERT_EQ(copy->getTypeInfo(), KivNumLeI::GetTypeInfo());
  EXPECT_EQ(copy->getEnv(), target.getImpl());
  EXPECT_EQ(copy->getConversionFlags(), 1);
  EXPECT_EQ(copy->getLeft()->getReferenceCount(), 1);
  // The copied variable is compared with the source variable instead of a fixed number, because
  // handles and expressions may hold references on it too.
  EXPECT_EQ(copy->getRight()->getReferenceCount(), y.getImpl()->getReferenceCount());
  EXPECT_EQ(Show(copy), Show(c.getImpl()));
  target.end();
}

TEST_F(ComparisonTest, ConstantSidesBecomeRanges) {
  KivNumVar x(env, 0, 10, "x");
  // The constant of the expression moves to the other side: x + 3 <= 10 becomes x with the upper
  // bound 10 - 3 = 7.
  KivRangeI* r = AsRange(x + 3.0 <= 10.0);
  EXPECT_EQ(r->getLB(), -kInf);
  EXPECT_EQ(r->getUB(), 7.0);
  // C++ groups this as (2.0 <= x + 3.0) <= 10.0, so the first comparison must give something that
  // the second can complete. The 3 leaves the expression and shifts both bounds, to 2 - 3 = -1 and
  // 10 - 3 = 7.
  KivRange both = 2.0 <= x + 3.0 <= 10.0;
  EXPECT_EQ(both.getLB(), -1.0);
  EXPECT_EQ(both.getUB(), 7.0);
  EXPECT_EQ(both.getImpl()->getExpr()->getConstant(), 0.0);
  KivRangeI* ge = AsRange(x >= 4.0);
  EXPECT_EQ(ge->getLB(), 4.0);
  EXPECT_EQ(ge->getUB(), kInf);
  // With the constant on the left the direction turns round: 4 >= x limits x from above.
  KivRangeI* ge2 = AsRange(4.0 >= x);
  EXPECT_EQ(ge2->getUB(), 4.0);
  // The constant comes wrapped in an expression here, and the comparison must still recognise it
  // and give a range.
  KivNumExprArg five(KivNumExpr(env, 5.0));
  KivRangeI* viaExpr = AsRange(x <= five);
  EXPECT_EQ(viaExpr->getUB(), 5.0);
}

TEST_F(ComparisonTest, StrictComparisonsOnIntegers) {
  KivIntVar x(env, 0, 10, "x");
  // On integers a strict comparison becomes an inclusive bound one step further in: x < 5 gives
  // the upper bound 4, and 5 < x gives the lower bound 6. The cases cover both operand orders and
  // the KivInt overloads.
  struct Case {
    KivConstraint c;
    KivNum lb;
    KivNum ub;
  } cases[] = {
      {x < 5, -kInf, 4}, {5 < x, 6, kInf},          {x > 5, 6, kInf},
      {5 > x, -kInf, 4}, {x < KivInt(5), -kInf, 4}, {KivInt(5) > x, -kInf, 4},
  };
  for (const Case& c : cases) {
    KivRangeI* r = AsRange(c.c);
    EXPECT_EQ(r->getLB(), c.lb);
    EXPECT_EQ(r->getUB(), c.ub);
  }
  // A constant operand of the integer builder gives a shifted range.
  KivIntExprArg constant =
      KivIntExprArg(static_cast<KivIntExprI*>(new (env.getImpl()) KivIntLinTermI(env.getImpl(), 2)));
  // The constant is 2, so x < 2 ends at 2 - 1 = 1.
  KivRangeI* r = AsRange(x < constant);
  EXPECT_EQ(r->getUB(), 1.0);
}

TEST_F(ComparisonTest, StrictComparisonsNeedIntegerValues) {
  KivNumVar y(env, 0, 10, "y");
  KivNumVar z(env, 0, 10, "z");
  KivIntVar x(env, 0, 10, "x");
  // ADD_FAILURE records the missing exception without leaving the test, so the remaining cases
  // still run. An exception of another type is not caught here and fails the test.
  auto expectInvalid = [](const std::function<void()>& f) {
    try {
      f();
      ADD_FAILURE() << "expected KivInvalidInequalityException";
    } catch (const KivInvalidInequalityException& e) {
      EXPECT_STREQ(e.getMessage(), "Strict Inequality is defined only on Integer Expressions");
    }
  };
  expectInvalid([&] { KivNumExprArg(y) < KivNumExprArg(z); });
  // The expression is an integer one, but the bound is not a whole number.
  expectInvalid([&] { x < 2.5; });
  // A whole-number bound does not help when the variable is a float one.
  expectInvalid([&] { y > 2.0; });
  // What counts is whether the expression takes integer values, not its handle class: a KivNumVar
  // built with type 1 is accepted, and < 3.0 gives the upper bound 2.
  KivNumVar integral(env, 0, 10, 1, nullptr);
  EXPECT_EQ(AsRange(KivNumExprArg(integral) < 3.0)->getUB(), 2.0);
}

TEST_F(ComparisonTest, TwoConstantsGiveAVariableFreeRange) {
  KivNumExprArg three(KivNumExpr(env, 3.0));
  KivNumExprArg five(KivNumExpr(env, 5.0));
  // No variable is left to bound, so the difference of the constants, 3 - 5 = -2, ends up in both
  // bounds. The range evaluates to 0 because the constants differ.
  KivRangeI* r = AsRange(three == five);
  EXPECT_EQ(r->getLB(), -2.0);
  EXPECT_EQ(r->getUB(), -2.0);
  RecordingAlgorithm alg(env.getImpl());
  EXPECT_EQ(r->eval(&alg), 0.0);
}

TEST_F(ComparisonTest, EvaluationAndDisplay) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivConstraint eq = KivNumExprArg(x) == KivNumExprArg(y);
  ASSERT_EQ(eq.getImpl()->getTypeInfo(), KivNumEqI::GetTypeInfo());
  RecordingAlgorithm alg(env.getImpl());
  // NaN is not equal to itself, so the equality must evaluate to 0 even though both sides hold the
  // same kind of value.
  alg.values[x.getImpl()] = std::nan("");
  alg.values[y.getImpl()] = std::nan("");
  EXPECT_EQ(eq.getImpl()->eval(&alg), 0.0);
  alg.values[x.getImpl()] = 2;
  alg.values[y.getImpl()] = 2;
  EXPECT_EQ(eq.getImpl()->eval(&alg), 1.0);
  KivConstraint ge = KivNumExprArg(x) >= KivNumExprArg(y);
  EXPECT_EQ(Show(ge), "x[0..10]  >= y[0..10] ");
  // With this bit set in the environment, the same comparison is displayed in parentheses. It is
  // cleared again after the check.
  env.getImpl()->flags |= 0x20;
  EXPECT_EQ(Show(ge), "(x[0..10]  >= y[0..10] )");
  env.getImpl()->flags &= ~KivInt(0x20);
}

TEST_F(ComparisonTest, BuilderChecks) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(other, 0, 10, "y");
  try {
    KivNumExprArg(x) == KivNumExprArg(y);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "mixing mismatch Environments");
  }
  try {
    // When both operands are expression handles, an empty one is reported as KivWrongUsage. The
    // form with a constant, tested next, has its own exception type and message.
    KivNumExprArg() <= KivNumExprArg(x);
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Using empty handle");
  }
  try {
    2.0 <= KivNumExprArg();
    FAIL() << "expected KivEmptyHandleException";
  } catch (const KivEmptyHandleException& e) {
    EXPECT_STREQ(e.getMessage(), "Using empty KivNumExprArg handle");
  }
  other.end();
}

TEST_F(ComparisonTest, BoundValuesForScripts) {
  KivIntVar x(env, 3, 3, "x");
  KivIntVar y(env, 0, 9, "y");
  // The evaluator is made with plain new and deleted at the end of the test, before TearDown ends
  // the environment it was built on.
  auto* evaluator = new KivModelEvaluatorI(env.getImpl());
  KivConstraint le = KivIntExprArg(x) <= KivIntExprArg(y);
  auto* cmp = static_cast<KivBinaryNumConstraintI*>(le.getImpl());
  EXPECT_EQ(cmp->getLBValue(evaluator), -kInf);
  // y is not fixed: the evaluation fails and the bound is open.
  EXPECT_EQ(cmp->getUBValue(evaluator), kInf);
  // x has the bounds 3..3, so its value is known, and y >= x gets the lower bound 3.
  KivConstraint ge = KivIntExprArg(y) >= KivIntExprArg(x);
  EXPECT_EQ(static_cast<KivBinaryNumConstraintI*>(ge.getImpl())->getLBValue(evaluator), 3.0);
  delete evaluator;
}

TEST_F(ComparisonTest, IntegerConstantsBeyondTheExactRangeAreClamped) {
  KivIntVar x(env, 0, 10, "x");
  KivEnvI* e = env.getImpl();
  // These constants are the extreme KivInt values. They must be brought to plus or minus KivIntMax
  // first, and the strict step of one is taken from there: x < huge ends at KivIntMax - 1, and x >
  // tiny starts at -KivIntMax + 1.
  KivIntExprArg huge(static_cast<KivIntExprI*>(new (e) KivIntLinTermI(e, std::numeric_limits<KivInt>::max())));
  KivIntExprArg tiny(static_cast<KivIntExprI*>(new (e) KivIntLinTermI(e, std::numeric_limits<KivInt>::min())));
  KivRangeI* below = AsRange(x < huge);
  EXPECT_EQ(below->getUB(), static_cast<KivNum>(KivIntMax) - 1.0);
  KivRangeI* above = AsRange(x > tiny);
  EXPECT_EQ(above->getLB(), -static_cast<KivNum>(KivIntMax) + 1.0);
  KivRangeI* left = AsRange(huge > x);
  EXPECT_EQ(left->getUB(), static_cast<KivNum>(KivIntMax) - 1.0);
}

TEST_F(ComparisonTest, HalfRangeShiftsTheUpperBoundOnlyByTheRemovedConstant) {
  KivNumVar x(env, 0, 10, "x");
  RecordingAlgorithm alg(env.getImpl());
  // Lower bound -infinity: the constant stays in the expression, so the upper bound stays as given.
  KivRange open = -kInf <= x + 3.0 <= 10.0;
  EXPECT_EQ(open.getLB(), -kInf);
  EXPECT_EQ(open.getUB(), 10.0);
  EXPECT_EQ(open.getImpl()->getExpr()->getConstant(), 3.0);
  struct Case {
    KivNum value;
    KivNum expected;
  } cases[] = {{7.0, 1.0}, {7.5, 0.0}, {-100.0, 1.0}};
  // With the constant still in the expression, x = 7 gives 10 and meets the bound, x = 7.5 gives
  // 10.5 and breaks it, and x = -100 passes because there is no lower limit.
  for (const Case& c : cases) {
    alg.values[x.getImpl()] = c.value;
    EXPECT_EQ(open.getImpl()->eval(&alg), c.expected) << c.value;
  }
  // A finite lower bound: the constant moved into both bounds.
  KivRange closed = 2.0 <= x + 3.0 <= 10.0;
  EXPECT_EQ(closed.getLB(), -1.0);
  EXPECT_EQ(closed.getUB(), 7.0);
  // An infinite constant is not moved either.
  KivRange infinite = 1.0 <= x + kInf <= 5.0;
  EXPECT_EQ(infinite.getLB(), 1.0);
  EXPECT_EQ(infinite.getUB(), 5.0);
}

// A product of temporaries minus a variable: turning it into its linear form ends the temporary
// product, and the sweep that follows ends every object with an empty operand. The constraint or
// objective being built must not be one of them.
TEST_F(ComparisonTest, BuildersOverAnExpressionWhoseConversionEndsATemporary) {
  KivIntVarArray v(env, 3, 0, 5);
  v[0].setName("x");
  v[1].setName("y");
  v[2].setName("z");
  struct Case {
    const char* text;
    // A plain function pointer is enough because the lambdas capture nothing. Returning
    // KivExtractable lets constraints and the objective share one table.
    KivExtractable (*make)(const KivEnv&, const KivIntVarArray&);
  };
  const Case cases[] = {
      {"-1 * z  + (1 * y * x) == 0 ",
       [](const KivEnv&, const KivIntVarArray& w) -> KivExtractable { return w[0] * w[1] - w[2] == 0; }},
      {"-1 * z  + (1 * y * x) <= 3 ",
       [](const KivEnv&, const KivIntVarArray& w) -> KivExtractable { return w[0] * w[1] - w[2] <= 3; }},
      {"-1 * z  + (1 * y * x) <= x[0..5] ",
       [](const KivEnv&, const KivIntVarArray& w) -> KivExtractable { return w[0] * w[1] - w[2] <= w[0]; }},
      {"x[0..5]  <= -1 * z  + (1 * y * x)",
       [](const KivEnv&, const KivIntVarArray& w) -> KivExtractable { return w[0] <= w[0] * w[1] - w[2]; }},
      {"cost = (-1 * z  + (1 * y * x), KivObjective, Minimize);\n",
       [](const KivEnv& en, const KivIntVarArray& w) -> KivExtractable {
         return KivMinimize(en, w[0] * w[1] - w[2], "cost");
       }},
  };
  for (const Case& c : cases) {
    KivExtractable e = c.make(env, v);
    // Checked before displaying, so that an object ended by the sweep stops the test here and is
    // not read.
    ASSERT_FALSE(e.getImpl()->isEnded()) << c.text;
    std::ostringstream os;
    os << e;
    EXPECT_EQ(os.str(), c.text);
    e.end();
  }
}

}  // namespace
