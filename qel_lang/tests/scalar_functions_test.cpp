// The numeric functions compute on data and build their expressions on decision expressions; the
// conditionals build their modelling objects.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "function_call_support.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/variables.h"

namespace {

// Each test gets its own environment and factory. A test names a function and its parameter types,
// passes operands as KivQelValue and inspects the kind of the answer: plain data operands give
// numbers or integers in the numeric functions, while decision expressions give modelling objects
// recognised by class name.
class ScalarFunctionsTest : public ::testing::Test {
protected:
  // Members are initialised in declaration order, so env_ exists before made takes its
  // implementation, and made is filled before factory binds to *made. Reordering the fields below
  // would break this.
  ScalarFunctionsTest() : made(std::make_unique<KivQelMadrigoFactory>(env_.getImpl())), factory(*made) {}
  // The factory ends its random source before the environment ends.
  ~ScalarFunctionsTest() override {
    // From here on the reference factory dangles, so nothing later in the teardown may use it.
    made.reset();
    env_.end();
  }

  KivEnvI* env() const { return env_.getImpl(); }
  KivQelValue call(const char* name, const char* types, std::initializer_list<KivQelValue> values) {
    return callFunction(env(), factory, name, types, values);
  }
  static KivQelValue object(KivExtractableI* o) {
    KivQelValue v;
    v.setObject(o);
    return v;
  }
  // For values that hold an extractable: the pointer is cast statically. The result of staticLex
  // is read through KivRtti instead.
  static std::string classOf(const KivQelValue& v) {
    EXPECT_EQ(v.getKind(), KivQelValue::Object);
    return static_cast<KivExtractableI*>(v.getObject())->getClassName();
  }

  KivEnv env_;
  std::unique_ptr<KivQelMadrigoFactory> made;
  KivQelMadrigoFactory& factory;
};

TEST_F(ScalarFunctionsTest, NumericFunctionsOnData) {
  // The table fixes the edge cases. Halves round upwards (2.5 to 3, -2.5 to -2), frac drops the
  // sign, trunc clamps at plus or minus 2^53 - 1, and sgn of NaN is 0. The expected values of log
  // and lg pass through single precision, so they differ slightly from a pure double computation,
  // and the comparison is exact.
  struct Case {
    const char* name;
    KivNum x;
    KivQelValue::Kind kind;
    KivNum expected;
  } cases[] = {
      {"abs", -2.5, KivQelValue::Number, 2.5},
      {"ceil", 2.1, KivQelValue::Number, 3.0},
      {"floor", -2.1, KivQelValue::Number, -3.0},
      {"frac", -2.25, KivQelValue::Number, 0.25},
      {"frac", 2.25, KivQelValue::Number, 0.25},
      {"round", 2.5, KivQelValue::Number, 3.0},
      {"round", -2.5, KivQelValue::Number, -2.0},
      {"trunc", -3.7, KivQelValue::Integer, -3.0},
      {"trunc", 1e300, KivQelValue::Integer, 9007199254740991.0},
      {"trunc", -1e300, KivQelValue::Integer, -9007199254740991.0},
      {"ftoi", 3.0, KivQelValue::Integer, 3.0},
      {"sgn", -0.0, KivQelValue::Integer, 0.0},
      {"sgn", NAN, KivQelValue::Integer, 0.0},
      {"sgn", -4.0, KivQelValue::Integer, -1.0},
      {"sqrt", 6.25, KivQelValue::Number, 2.5},
      {"exp", 0.0, KivQelValue::Number, 1.0},
      {"ln", 1.0, KivQelValue::Number, 0.0},
      {"log", 2.0, KivQelValue::Number, static_cast<KivNum>(std::log10(2.0f))},
      {"lg", 0.1, KivQelValue::Number, std::log(static_cast<KivNum>(0.1f)) / std::log(2.0)},
      {"distToInt", 2.5, KivQelValue::Number, 0.5},
      {"distToInt", -2.5, KivQelValue::Number, 0.5},
      {"distToInt", 2.25, KivQelValue::Number, 0.25},
  };
  for (const Case& c : cases) {
    KivQelValue v = call(c.name, "float", {number(c.x)});
    // Fatal, because the kind decides which getter may be read next.
    ASSERT_EQ(v.getKind(), c.kind) << c.name << "(" << c.x << ")";
    // Integers are widened so that one comparison serves both kinds; even the clamped 2^53 - 1 is
    // exact in a double.
    KivNum got = v.getKind() == KivQelValue::Integer ? static_cast<KivNum>(v.getInt()) : v.getNum();
    EXPECT_EQ(got, c.expected) << c.name << "(" << c.x << ")";
  }
  // An integer argument is read as a number.
  EXPECT_EQ(call("abs", "float", {integer(-3)}).getNum(), 3.0);
  // Kept out of the table because NaN never equals itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(call("distToInt", "float", {number(INFINITY)}).getNum()));
  // Unlike trunc, ftoi neither cuts nor clamps: 3.5 has a fraction, 1e300 is whole but too large,
  // and infinity and NaN have no integer value.
  for (KivNum bad : {3.5, 1e300, KivNum{INFINITY}, KivNum{NAN}})
    EXPECT_THROW(call("ftoi", "float", {number(bad)}), KivBadConversion) << bad;
}

TEST_F(ScalarFunctionsTest, NumericFunctionsOnDecisionExpressions) {
  KivNumVar x(env_, 0.0, 10.0);
  struct Case {
    const char* name;
    const char* built;
  } cases[] = {
      {"abs", "KivNumAbsI"},     {"ceil", "KivNumCeilI"},   {"floor", "KivNumFloorI"},      {"frac", "KivNumFractI"},
      {"round", "KivNumRoundI"}, {"trunc", "KivNumTruncI"}, {"ftoi", "KivNumToIntI"},       {"sgn", "KivSgnI"},
      {"exp", "KivExponentI"},   {"ln", "KivLogI"},         {"distToInt", "KivDistToIntI"},
  };
  // The signature is still "float"; the object operand alone turns the result from data into an
  // expression.
  for (const Case& c : cases) EXPECT_EQ(classOf(call(c.name, "float", {object(x.getImpl())})), c.built) << c.name;
  // The logarithms in other bases divide the natural one; the square root is a power.
  for (const char* name : {"log", "lg", "sqrt"})
    EXPECT_NE(classOf(call(name, "float", {object(x.getImpl())})), "KivLogI") << name;
}

TEST_F(ScalarFunctionsTest, ConditionalsBuildWithoutFolding) {
  KivIntVar b(env_, 0, 1);
  // Data operands are not folded: the factory's conditional expressions.
  KivQelValue intCond = call("operator?:", "boolean,int,int", {integer(1), integer(1), integer(2)});
  // The expected class comes from the factory's own method, not from a literal. Only class names
  // are compared, so the true condition here also serves the numeric case below, whose call passes
  // 0.
  EXPECT_EQ(classOf(intCond), factory
                                  .makeConditionalIntExpr(KivTrueConstraint(env_), factory.toIntExpr(integer(1)),
                                                          factory.toIntExpr(integer(2)))
                                  .getImpl()
                                  ->getClassName());
  KivQelValue numCond = call("operator?:", "boolean,float,float", {integer(0), number(1.5), number(2.5)});
  EXPECT_EQ(classOf(numCond), factory
                                  .makeConditionalNumExpr(KivTrueConstraint(env_), factory.toNumExpr(number(1.5)),
                                                          factory.toNumExpr(number(2.5)))
                                  .getImpl()
                                  ->getClassName());
  KivQelValue text1;
  text1.setText("a");
  KivQelValue text2;
  text2.setText("b");
  EXPECT_EQ(classOf(call("operator?:", "boolean,string,string", {integer(1), text1, text2})),
            "KivConditionalSymbolExprI");
  KivQelValue ct = call("operator?:", "boolean,boolean,boolean", {object(b.getImpl()), integer(1), integer(0)});
  EXPECT_EQ(classOf(ct), "KivConditionalConstraintI");
  // Fatal, since back() on an empty container is undefined.
  ASSERT_FALSE(factory.getTracked().empty());
  // The conditional constraint must be the last object tracked, so no other factory call may come
  // between building it and this check.
  EXPECT_EQ(factory.getTracked().back(), ct.getObject());
}

TEST_F(ScalarFunctionsTest, RandomNumbersBuildDrawsAndReseed) {
  // Two calls give two expressions over the one random source.
  KivQelValue a = call("rand", "int", {integer(10)});
  KivQelValue b = call("rand", "int", {integer(10)});
  EXPECT_EQ(classOf(a), "KivIntRandomExprI");
  // Equal arguments must not share one expression: each call is a draw of its own.
  EXPECT_NE(a.getObject(), b.getObject());
  EXPECT_EQ(classOf(call("rand", "void", {})), "KivIntRandomExprI");
  // srand reseeds with the seed's absolute value and answers it.
  KivQelValue seeded = call("srand", "int", {integer(-7)});
  ASSERT_EQ(seeded.getKind(), KivQelValue::Integer);
  EXPECT_EQ(seeded.getInt(), 7);
  // Zero is accepted as a seed and comes back unchanged.
  EXPECT_EQ(call("srand", "int", {integer(0)}).getInt(), 0);
}

TEST_F(ScalarFunctionsTest, SolutionGettersAndStaticLexBuildTheirObjects) {
  KivNumVar x(env_, 0.0, 10.0);
  KivConstraint c = x >= 1.0;
  EXPECT_EQ(classOf(call("dual", "constraint", {object(c.getImpl())})), "KivDualExprI");
  EXPECT_EQ(classOf(call("slack", "constraint", {object(c.getImpl())})), "KivSlackExprI");
  EXPECT_EQ(classOf(call("reducedCost", "dvar float", {object(x.getImpl())})), "KivReducedCostExprI");
  // Not a numeric expression: treated as empty.
  EXPECT_THROW(call("reducedCost", "dvar float", {object(new (env()) KivSymbolIndexI(env(), "s"))}), KivWrongUsage);
  // One decision expression among the operands is enough for an object result, even though the
  // other is the plain number 2.0.
  KivQelValue lex = call("staticLex", "float,float", {object(x.getImpl()), number(2.0)});
  ASSERT_EQ(lex.getKind(), KivQelValue::Object);
  EXPECT_STREQ(static_cast<KivRtti*>(lex.getObject())->getClassName(), "KivMultiCriterionExprI");
}

}  // namespace
