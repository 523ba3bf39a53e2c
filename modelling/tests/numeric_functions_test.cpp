// Tests of the numeric function nodes: integer division (folding, evaluation, refusal of a zero
// divisor and of the quotient that does not fit), powers and squares, the roundings and the other
// one-operand functions, their displays, copies and destruction.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "funcs_test_support.h"

using namespace funcs_test;

namespace {

constexpr KivNum numericFunctionsKInf = std::numeric_limits<KivNum>::infinity();
constexpr KivInt kLowestInt = std::numeric_limits<KivInt>::min();

// Nodes are built on the environment of the FuncsTest base and evaluated through alg, which
// supplies the values that set gave to their variables. A variable therefore needs its value
// before a node using it is evaluated.
class NumericFunctionsTest : public FuncsTest {
protected:
  // The value of a one-operand builder applied to a variable of value v.
  KivNum apply(const std::function<KivNumExprArg(const KivNumExprArg&)>& builder, KivNum v) {
    // Infinite bounds let any input of the value table, such as 1e300, be given to the variable.
    // Each call makes a fresh one, so the cases do not influence each other.
    KivNumVar y = numVar(-numericFunctionsKInf, numericFunctionsKInf);
    alg.set(y, v);
    return builder(y).getImpl()->eval(&alg);
  }
  KivIntVar var(KivNum value) {
    // The bounds go beyond the KivInt range of about 9.22e18, because the division tests also give
    // integer variables values such as 0.4 and -1e19.
    KivIntVar v = intVar(-1e19, 1e19);
    alg.set(v, value);
    return v;
  }
  ValueAlgorithm alg{impl()};
};

// The nodes that no builder makes: the integer square and the power by a constant.
KivIntExprArg intSquare(const KivNumExprArg& e) {
  // The node is allocated in its operand's environment, so both belong to the same one. The
  // operand must not be an empty handle, as its implementation is used directly.
  KivEnvI* env = e.getImpl()->getEnv();
  return KivIntExprArg(new (env) KivIntSquareI(env, e.getImpl()));
}

KivNumExprArg powerCst(const KivNumExprArg& e, KivNum exponent) {
  KivEnvI* env = e.getImpl()->getEnv();
  return KivNumExprArg(new (env) KivNumPowerCstI(env, e.getImpl(), exponent));
}

bool isIntConstant(const KivNumExprArg& e, KivInt value) {
  // The cast fails for a division node left in place, which is how this helper tells a folded
  // quotient from an unfolded one. The null test must come first, since the later terms use lin.
  auto* lin = dynamic_cast<KivIntLinTermI*>(e.getImpl());
  return lin != nullptr && lin->isConstant() && lin->getIntConstant() == value;
}

TEST_F(NumericFunctionsTest, IntegerDivisionFoldsExactConstantQuotientsOnly) {
  // 6 / 3 leaves no remainder and folds to the constant 2. 7 / 3 stays a node, which truncates
  // toward zero when evaluated: 2 here and -2 for -7 / 3.
  EXPECT_TRUE(isIntConstant(KivDiv(KivIntExpr(env, 6), KivIntExpr(env, 3)), 2));
  KivIntExprArg seven = KivDiv(KivIntExpr(env, 7), KivIntExpr(env, 3));
  ASSERT_TRUE(seven.getImpl()->isType(KivIntDivI::GetTypeInfo()));
  EXPECT_EQ(seven.getImpl()->eval(&alg), 2.0);
  EXPECT_EQ(KivDiv(KivIntExpr(env, -7), KivIntExpr(env, 3)).getImpl()->eval(&alg), -2.0);
  // A zero divisor given as an expression, even a constant one, is not refused by the builder. The
  // node is kept and the error is left to evaluation.
  EXPECT_TRUE(KivDiv(KivIntExpr(env, 6), KivIntExpr(env, 0)).getImpl()->isType(KivIntDivI::GetTypeInfo()));

  EXPECT_TRUE(isIntConstant(KivDiv(KivIntExpr(env, 12), 4), 3));
  KivIntExprArg byConstant = KivDiv(var(-9), 4);
  ASSERT_TRUE(byConstant.getImpl()->isType(KivIntDivCstI::GetTypeInfo()));
  EXPECT_EQ(byConstant.getImpl()->eval(&alg), -2.0);
  try {
    // A plain integer divisor of zero is refused at once, when the node is built.
    KivDiv(var(1), 0);
    FAIL() << "no exception";
  } catch (KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "can not divide by 0");
  }

  // The third form has a plain integer as dividend. It folds 12 / 4, and otherwise makes its own
  // node type, also for a divisor of zero.
  EXPECT_TRUE(isIntConstant(KivDiv(12, KivIntExpr(env, 4)), 3));
  KivIntExprArg reciprocal = KivDiv(12, var(5));
  ASSERT_TRUE(reciprocal.getImpl()->isType(KivIntRecDivCstI::GetTypeInfo()));
  EXPECT_EQ(reciprocal.getImpl()->eval(&alg), 2.0);
  EXPECT_TRUE(KivDiv(12, KivIntExpr(env, 0)).getImpl()->isType(KivIntRecDivCstI::GetTypeInfo()));

  // The remainder has the sign of the dividend.
  EXPECT_EQ((var(-7) % var(3)).getImpl()->eval(&alg), -1.0);
  // 7 = (-3) * (-2) + 1, so the remainder stays positive, while -7 = 3 * (-2) - 1 gives the -1
  // above.
  EXPECT_EQ((var(7) % var(-3)).getImpl()->eval(&alg), 1.0);

  KivEnv other;
  try {
    KivDiv(var(1), KivIntExpr(other, 2));
    FAIL() << "no exception";
  } catch (KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivDiv: mixing mismatch Environments");
  }
  // TearDown belongs to the fixture's own environment, so a second one has to be ended by the test
  // that made it.
  other.end();
}

TEST_F(NumericFunctionsTest, DivisionByZeroAndOverflowAtEvaluationRaiseInsteadOfCrashing) {
  // This is -2^63, which a KivNum holds exactly. Divided by -1 it would give 2^63, one more than
  // the largest KivInt.
  const KivNum lowest = -9223372036854775808.0;
  struct Case {
    std::function<KivIntExprArg()> build;
    // Selects the expected exception: KivOverflowOccurred when true, KivWrongUsage for a zero
    // divisor when false.
    bool overflow;
  };
  std::vector<Case> cases = {
      {[&] { return KivDiv(var(7), var(0)); }, false},
      {[&] { return KivDiv(var(7), var(0.4)); }, false},  // truncated to 0
      {[&] { return KivDiv(KivInt(7), var(0)); }, false},
      {[&] { return var(7) % var(0); }, false},
      {[&] { return KivDiv(var(lowest), var(-1)); }, true},
      {[&] { return KivDiv(var(-1e19), var(-1)); }, true},  // beyond the range: its end
      // Constants whose quotient does not fit are not folded by the builders: the node reports it.
      {[&] { return KivDiv(KivIntExpr(env, kLowestInt), KivIntExpr(env, -1)); }, true},
      {[&] { return KivDiv(KivIntExpr(env, kLowestInt), KivInt(-1)); }, true},
      {[&] { return KivDiv(kLowestInt, KivIntExpr(env, -1)); }, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Building happens outside the checks on purpose: in each of these cases the builder must
    // succeed, and only eval may raise.
    KivIntExprArg e = cases[i].build();
    if (cases[i].overflow) {
      EXPECT_THROW(e.getImpl()->eval(&alg), KivIntExpr::KivOverflowOccurred) << i;
    } else {
      try {
        e.getImpl()->eval(&alg);
        ADD_FAILURE() << "no exception for case " << i;
      } catch (KivWrongUsage& error) {
        EXPECT_STREQ(error.getMessage(), "can not divide by 0");
      }
    }
  }
  // The remainder of that quotient is well defined.
  EXPECT_EQ((var(lowest) % var(-1)).getImpl()->eval(&alg), 0.0);
}

TEST_F(NumericFunctionsTest, PowerFoldsTheExponentsOneAndTwo) {
  KivNumVar x = numVar(0, 10, "x");
  KivNumExprArg e = x + 1.0;
  // With exponent 1 the builder returns the operand's own implementation and creates no node.
  EXPECT_EQ(KivPower(e, KivNumExpr(env, 1.0)).getImpl(), e.getImpl());
  KivNumExprArg square = KivPower(x, KivNumExpr(env, 2.0));
  // Exponent 2 gives a quadratic expression for a plain variable, but a square node for a compound
  // operand such as x + 1.
  ASSERT_TRUE(square.getImpl()->isType(KivNumQuadExprI::GetTypeInfo()));
  alg.set(x, 3);
  EXPECT_EQ(square.getImpl()->eval(&alg), 9.0);
  KivNumExprArg squared = KivPower(e, KivNumExpr(env, 2.0));
  ASSERT_TRUE(squared.getImpl()->isType(KivNumSquareI::GetTypeInfo()));
  // x is still 3 from the set above, so e is 4: its square is 16 and its cube below 64.
  EXPECT_EQ(squared.getImpl()->eval(&alg), 16.0);
  KivNumExprArg cube = KivPower(e, KivNumExpr(env, 3.0));
  ASSERT_TRUE(cube.getImpl()->isType(KivNumPowerI::GetTypeInfo()));
  EXPECT_EQ(cube.getImpl()->eval(&alg), 64.0);
  // A non-constant exponent.
  KivNumExprArg general = KivPower(x, x);
  EXPECT_TRUE(general.getImpl()->isType(KivNumPowerI::GetTypeInfo()));
  EXPECT_EQ(general.getImpl()->eval(&alg), 27.0);
  // A negative base with a fractional exponent has no real value. Evaluation gives NaN and does
  // not raise.
  EXPECT_TRUE(std::isnan(KivPower(KivNumExpr(env, -8.0), KivNumExpr(env, 0.5)).getImpl()->eval(&alg)));

  KivEnv other;
  try {
    KivPower(x, KivNumExpr(other, 2.0));
    FAIL() << "no exception";
  } catch (KivWrongUsage& error) {
    EXPECT_STREQ(error.getMessage(), "KivPower: mixing mismatch environments");
  }
  other.end();
}

TEST_F(NumericFunctionsTest, OneOperandFunctionValues) {
  const KivNum nan = std::nan("");
  struct Case {
    const char* name;
    std::function<KivNumExprArg(const KivNumExprArg&)> builder;
    KivNum in;
    KivNum out;
  };
  // Some rows need care. round sends ties up, so -2.5 gives -2. fract drops the sign, so -2.25
  // gives 0.25. trunc stops at 9007199254740991, which is 2^53 - 1, and sgn maps NaN to 0.
  std::vector<Case> cases = {
      {"round 2.5", KivQelRound, 2.5, 3},
      {"round -2.5", KivQelRound, -2.5, -2},
      {"round -2.6", KivQelRound, -2.6, -3},
      {"fract -2.25", KivFract, -2.25, 0.25},
      {"fract 2.75", KivFract, 2.75, 0.75},
      {"trunc 1e300", KivTrunc, 1e300, 9007199254740991.0},
      {"trunc -3.7", KivTrunc, -3.7, -3},
      {"distToInt 2.5", KivDistToInt, 2.5, 0.5},
      {"distToInt -2.25", KivDistToInt, -2.25, 0.25},
      {"abs -0", KivAbs, -0.0, 0},
      {"abs -3", KivAbs, -3, 3},
      {"floor -1.5", KivFloor, -1.5, -2},
      {"ceil -1.5", KivCeil, -1.5, -1},
      {"exp 0", KivExponent, 0, 1},
      {"log 1", KivLog, 1, 0},
      {"log10 1000", KivLog10, 1000, 3},
      {"log2 8", KivLog2, 8, 3},
      {"sgn -0", [](const KivNumExprArg& e) { return KivNumExprArg(KivSgn(e)); }, -0.0, 0},
      {"sgn -4", [](const KivNumExprArg& e) { return KivNumExprArg(KivSgn(e)); }, -4, -1},
      {"sgn nan", [](const KivNumExprArg& e) { return KivNumExprArg(KivSgn(e)); }, nan, 0},
      {"numToInt 3", [](const KivNumExprArg& e) { return KivNumExprArg(KivNumToInt(e)); }, 3.0, 3},
      {"integer square -3", [](const KivNumExprArg& e) { return KivNumExprArg(intSquare(e)); }, -3, 9},
      {"power 3 of 2", [](const KivNumExprArg& e) { return powerCst(e, 3.0); }, 2, 8},
      {"power 0.5 of 9", [](const KivNumExprArg& e) { return powerCst(e, 0.5); }, 9, 3},
  };
  for (const Case& c : cases) EXPECT_NEAR(apply(c.builder, c.in), c.out, 1e-12) << c.name;
  // NaN is never near anything, so this result cannot be a row of the table.
  EXPECT_TRUE(std::isnan(apply(KivLog, -1)));
  EXPECT_EQ(apply(KivLog, 0), -numericFunctionsKInf);
  // The tolerance check above accepts -0.0 for 0, so the cleared sign is tested separately.
  EXPECT_EQ(std::signbit(apply(KivAbs, -0.0)), false);

  // 2^60 is a whole number and is still refused, so having no fraction is not enough: the size
  // counts too.
  for (KivNum bad : {3.5, numericFunctionsKInf, std::ldexp(1.0, 60), nan}) {
    try {
      apply([](const KivNumExprArg& e) { return KivNumExprArg(KivNumToInt(e)); }, bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (KivWrongUsage& error) {
      EXPECT_STREQ(error.getMessage(), "KivNumToIntI::eval : expr is not IntExpr");
    }
  }
  EXPECT_THROW(KivAbs(KivNumExprArg()), KivEmptyHandleException);
  KivNumVar y = numVar(1, 10);
  // These two build a division by a constant and have no node type of their own. A quotient may be
  // off in its last bits, which the tolerance above allows for.
  EXPECT_TRUE(KivLog10(y).getImpl()->isType(KivNumDivCstI::GetTypeInfo()));
  EXPECT_TRUE(KivLog2(y).getImpl()->isType(KivNumDivCstI::GetTypeInfo()));
}

TEST_F(NumericFunctionsTest, DisplaysInBothForms) {
  KivIntVar i = intVar(0, 9, "i");
  KivIntVar j = intVar(0, 9, "j");
  KivNumVar x = numVar(0, 9, "x");
  // The text of each variable is taken from Show, so the rows spell out only what a node adds
  // around its operands.
  const std::string I = Show(i);
  const std::string J = Show(j);
  const std::string X = Show(x);
  struct Case {
    KivNumExprArg expr;
    std::string language;
    std::string modelling;
  };
  std::vector<Case> cases = {
      {KivDiv(i, j), I + " / " + J, "( " + I + "/ " + J + ") "},
      {KivDiv(i, 4), I + " / 4", "( " + I + "/ 4) "},
      {KivDiv(12, i), "12 / " + I, "( 12/ " + I + ") "},
      {KivPower(x, x), X + " ^ " + X, "( " + X + "^ " + X + ") "},
      {KivAbs(x), "abs(" + X + ")", "KivAbs(" + X + ") "},
      {KivSgn(x), "sgn(" + X + ")", "KivSgn(" + X + ") "},
      {KivQelRound(x), "round(" + X + ")", "KivQelRound(" + X + ") "},
      {KivExponent(x), "exp(" + X + ")", "KivExponent(" + X + ") "},
      {KivLog(x), "log(" + X + ")", "KivLog(" + X + ") "},
      {KivFract(x), "fract(" + X + ")", "KivFract(" + X + ") "},
      {KivTrunc(x), "trunc(" + X + ")", "KivTrunc(" + X + ") "},
      {KivFloor(x), "floor(" + X + ")", "KivFloor(" + X + ") "},
      {KivCeil(x), "ceil(" + X + ")", "KivCeil(" + X + ") "},
      {KivDistToInt(x), "distToInt(" + X + ")", "KivDistToInt(" + X + ") "},
      {KivNumToInt(x), "numToInt(" + X + ")", "KivNumToInt(" + X + ") "},
      {intSquare(i), "square(" + I + ")", "KivSquare(" + I + ") "},
      {powerCst(x, 3.0), X + " ^ 3", "( " + X + "^ 3) "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(c.expr), c.language);
    // The same node is displayed again within ShowVerbose, which yields the modelling form. The
    // spacing, such as the blank after a closing bracket, is part of the compared text.
    std::string modelling = ShowVerbose(impl(), [&](std::ostream& os) { c.expr.getImpl()->display(os); });
    EXPECT_EQ(modelling, c.modelling) << c.language;
  }
  KivNumExprArg sum = x + 1.0;
  std::string sumText = Show(sum);
  // The exponent 2 was folded into a square node, so no "^ 2" appears.
  EXPECT_EQ(Show(KivPower(sum, KivNumExpr(env, 2.0))), "square(" + sumText + ")");
}

// The answer describes the expression in general and not its current value. Exponential and
// logarithm say no even for an integer operand, sgn says yes for any operand here, and a power
// needs both base and exponent to be integer valued.
TEST_F(NumericFunctionsTest, IntegerValuedAnswers) {
  KivIntVar i = intVar(0, 9);
  KivNumVar x = numVar(0, 9);
  EXPECT_TRUE(KivAbs(i).getImpl()->isIntegerValued());
  EXPECT_FALSE(KivAbs(x).getImpl()->isIntegerValued());
  EXPECT_FALSE(KivFloor(x).getImpl()->isIntegerValued());  // the operand's answer
  EXPECT_FALSE(KivExponent(i).getImpl()->isIntegerValued());
  EXPECT_FALSE(KivLog(i).getImpl()->isIntegerValued());
  EXPECT_TRUE(KivSgn(x).getImpl()->isIntegerValued());
  EXPECT_TRUE(KivPower(i, i).getImpl()->isIntegerValued());
  EXPECT_FALSE(KivPower(i, x).getImpl()->isIntegerValued());
  EXPECT_TRUE(KivDiv(i, i).getImpl()->isIntegerValued());
}

TEST_F(NumericFunctionsTest, NodesHoldTheirOperandsAndCopyIntoAnotherEnvironment) {
  KivIntVar i = intVar(0, 9, "i");
  KivIntExpr operand = i + 1;
  // The count is read as a baseline, since the test relies only on the difference: each of the two
  // nodes adds one reference, and ending a node gives its reference back.
  KivInt before = operand.getImpl()->getReferenceCount();
  KivIntExprArg node = KivDiv(operand, 3);
  KivNumExprArg abs = KivAbs(operand);
  EXPECT_EQ(operand.getImpl()->getReferenceCount(), before + 2);
  node.getImpl()->end();
  abs.getImpl()->end();
  EXPECT_EQ(operand.getImpl()->getReferenceCount(), before);

  KivEnv target;
  KivIntExprArg quotient = KivDiv(operand, i);
  // getCopy returns a general type, so the cast relies on the copy having the type of its source,
  // which the next line confirms.
  auto* copy = static_cast<KivIntDivI*>(target.getImpl()->getCopy(quotient.getImpl()));
  ASSERT_TRUE(copy->isType(KivIntDivI::GetTypeInfo()));
  EXPECT_EQ(copy->getEnv(), target.getImpl());
  EXPECT_EQ(copy->getLeft()->getEnv(), target.getImpl());
  // The copied operand is held by the copied node alone. The count of the source operand is not
  // carried over.
  EXPECT_EQ(copy->getLeft()->getReferenceCount(), 1);
  KivNumExprArg log = KivLog(operand);
  auto* logCopy = static_cast<KivLogI*>(target.getImpl()->getCopy(log.getImpl()));
  EXPECT_TRUE(logCopy->isType(KivLogI::GetTypeInfo()));
  EXPECT_EQ(logCopy->getExpr()->getEnv(), target.getImpl());
  // The copies live in target, so this must come after the last look at them.
  target.end();
}

}  // namespace
