// The binary-equation plug-ins: equalities between integer variables share one engine variable.
#include <gtest/gtest.h>

#include <string>

#include "convert_test_support.h"
#include "zovp/convert/binary_equations.h"
#include "zovp/vars/int_var.h"

namespace {

struct BinaryEquations : ::testing::Test {
  // Must stay declared before la, whose initializer calls h.la(); members are initialized in
  // declaration order.
  ConvertHarness h;
  ZovLaModel* la = h.la();
  ZovLaIntVar* var(std::int64_t lo, std::int64_t hi, const char* name) {
    // A count of 0 with a null pointer gives no explicit values, so the bounds alone describe the
    // domain.
    return la->addIntVar(lo, hi, 0, nullptr, name);
  }
  ZovLaEqual* equal(ZovLaObject* a, ZovLaObject* b) {
    ZovLaEqual* e = ZovLaEqual::makeInOrder(la, a, b);
    la->addObject(e);
    return e;
  }
  ZovKSRIntVarI* engine(const ZovLaObject* o) { return h.converter.getIntVar(o); }
  std::string nameOf(const ZovLaObject* o) {
    // The engine name may be null, and building a std::string from null is undefined, so it is
    // mapped to an empty string.
    const char* n = engine(o)->getName();
    return n ? n : "";
  }
};

TEST_F(BinaryEquations, TwoVariablesShareOneEngineVariableOverTheirCommonValues) {
  ZovLaIntVar* x = var(0, 10, "x");
  ZovLaIntVar* y = var(5, 20, "y");
  equal(x, y);
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(engine(x), engine(y));
  EXPECT_EQ(engine(x)->getMin(), 5);
  EXPECT_EQ(engine(x)->getMax(), 10);
  EXPECT_TRUE(h.pending().empty());
  // Named after the variable recorded last: x, which took y's engine variable.
  EXPECT_EQ(nameOf(x), "x");
}

TEST_F(BinaryEquations, ExplicitValuesAreIntersected) {
  ZovLaIntVar* x = var(0, 10, "x");
  std::int64_t values[] = {1, 4, 9};
  ZovLaIntVar* y = la->addIntVar(1, 9, 3, values, "y");
  equal(x, y);
  ASSERT_TRUE(h.convert());
  // Of the values of y, 1, 4 and 9 all lie in 0 .. 10, so the shared variable keeps these three
  // and not the whole range 1 .. 9.
  EXPECT_EQ((h.solutions({x, y})), (std::set<std::vector<std::int64_t>>{{1, 1}, {4, 4}, {9, 9}}));
}

TEST_F(BinaryEquations, AChainSharesOneVariableAndTheClosingEqualityIsPosted) {
  ZovLaIntVar* x = var(0, 10, "x");
  ZovLaIntVar* y = var(2, 10, "y");
  ZovLaIntVar* z = var(0, 8, "z");
  equal(x, y);
  equal(y, z);
  // By now x and z already share a variable through y, so this equality has nothing left to merge
  // and is the one constraint still pending. The shared range is 2 .. 8, from 0 .. 10, 2 .. 10 and
  // 0 .. 8.
  ZovLaEqual* closing = equal(x, z);
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(engine(x), engine(y));
  EXPECT_EQ(engine(y), engine(z));
  EXPECT_EQ(engine(x)->getMin(), 2);
  EXPECT_EQ(engine(x)->getMax(), 8);
  ASSERT_EQ(h.pending().size(), 1u);
  EXPECT_EQ(h.pending()[0], h.converter.getConstraint(closing));
}

TEST_F(BinaryEquations, TheSameVariableTwiceGoesToTheRegularConversion) {
  ZovLaIntVar* x = var(0, 10, "x");
  // Both sides are the same variable, so there is no second one to merge and the equality becomes
  // an ordinary pending constraint.
  ZovLaEqual* e = equal(x, x);
  ASSERT_TRUE(h.convert());
  ASSERT_EQ(h.pending().size(), 1u);
  EXPECT_EQ(h.pending()[0], h.converter.getConstraint(e));
}

TEST_F(BinaryEquations, WithPresolveOffTheEqualityIsPosted) {
  ZovLaIntVar* x = var(0, 10, "x");
  ZovLaIntVar* y = var(5, 20, "y");
  equal(x, y);
  // Set before converting; with presolve off, x and y keep separate engine variables linked by one
  // constraint.
  h.solver->setParameterValue(ZovParamPresolve, 0);
  ASSERT_TRUE(h.convert());
  EXPECT_NE(engine(x), engine(y));
  EXPECT_EQ(h.pending().size(), 1u);
}

TEST_F(BinaryEquations, AnEqualityHandledBeforeIsNotLookedAt) {
  ZovLaIntVar* x = var(0, 10, "x");
  ZovLaIntVar* y = var(5, 20, "y");
  ZovLaEqual* e = equal(x, y);
  h.converter.reset();
  ZovLaModel& model = *la;
  // This first conversion merges x and y and marks the equality as handled, which is the state the
  // second plug-in run must leave alone.
  h.converter.convert(model);
  // A second plug-in run over a model whose equality is handled changes nothing.
  ZovLaBinaryEquationConverterPlugIn plugIn(&h.converter);
  ZovKSRIntVarI* shared = engine(x);
  ASSERT_TRUE(h.converter.isHandled(e));
  EXPECT_TRUE(plugIn.convert(model));
  EXPECT_EQ(engine(x), shared);
  EXPECT_EQ(engine(y), shared);
}

TEST_F(BinaryEquations, TheArithmeticFormTakesTheExpressionsVariable) {
  ZovLaIntVar* x = var(0, 100, "x");
  ZovLaIntVar* y = var(0, 10, "y");
  // x == 2 * y + 1 with y in 0 .. 10 gives 1 .. 21, which lies inside the 0 .. 100 of x and so
  // becomes its range.
  equal(x, ZovLaPlus::make(la, ZovLaTimes::make(la, y, ZovLaConstant::make(la, 2)), ZovLaConstant::make(la, 1)));
  ZovLaIntVar* u = var(0, 10, "u");
  ZovLaIntVar* v = var(0, 10, "v");
  equal(u, ZovLaPlus::make(la, v, y));
  h.converter.reset();
  ZovLaBinaryArithmeticEquationConverterPlugIn plugIn(&h.converter);
  // Only this plug-in runs, not a full conversion, so isConverted shows what it did by itself: x
  // was merged, while u == v + y was left alone.
  ASSERT_TRUE(plugIn.convert(*la));
  EXPECT_EQ(plugIn.getMergeCount(), 1);
  EXPECT_TRUE(h.converter.isConverted(x));
  EXPECT_FALSE(h.converter.isConverted(u));
  EXPECT_EQ(engine(x)->getMin(), 1);
  EXPECT_EQ(engine(x)->getMax(), 21);
}

}  // namespace
