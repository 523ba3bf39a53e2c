/*
 * Checks the type code that an La object has right after its maker returns, without any separate
 * typing call. A fixture supplies one model with two integer variables and a float variable, and
 * small helpers turn vectors into model arrays. The main test builds a table of objects from these
 * shared operands, compares each type with the expected one, and then requires that no error was
 * reported. The other two tests cover a linear form whose type changes when a float term joins it,
 * and a constraint misused as an operand, which leaves the result untyped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "la_test_support.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_linear.h"
#include "zovp/la/la_search.h"

namespace {

// The type codes the catalog gives to the operator classes as they are made.
class LaTyping : public ::testing::Test {
protected:
  // Members are initialised in the order they are declared: the model needs the address of the
  // message manager, and the variables need the model. Changing this order would use a member
  // before it is constructed.
  ZovMessageManager messages{nullptr, 2};
  CountingModel model{&messages};
  ZovLaIntVar* x = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "x");
  ZovLaIntVar* y = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "y");
  ZovLaFloatVar* f = ZovLaFloatVar::make(&model, 0, 1, "f");

  // Takes braced lists that mix integer and float variables, as both convert to the common base
  // pointer.
  ZovLaObjectArray* array(std::vector<ZovLaObject*> items) {
    return model.makeArray(static_cast<std::int64_t>(items.size()), items.data());
  }
  // Whether a test uses ints() or floats() matters to the result: with the same variables, integer
  // coefficients give an integer scalar product and float coefficients a float one.
  ZovLaIntArray* ints(std::vector<std::int64_t> values) {
    return ZovLaIntArray::make(&model, static_cast<std::int64_t>(values.size()), values.data());
  }
  ZovLaFloatArray* floats(std::vector<double> values) {
    return ZovLaFloatArray::make(&model, static_cast<std::int64_t>(values.size()), values.data());
  }
};

TEST_F(LaTyping, TheCatalogTypesEachClass) {
  ZovLaObject* xs = array({x, y});
  ZovLaObject* mixed = array({x, f});
  // Serves as a case of its own and as the Boolean operand of the conditional, the conjunction and
  // the negation, so those depend on it having been typed already.
  ZovLaObject* eq = ZovLaEqual::make(&model, x, y);
  ZovLaObject* size = ZovLaIntVarEval::make(&model, 1);
  ZovLaObject* value = ZovLaIntValueEval::make(&model, 0);
  // A selector takes its type from its evaluator and not from its class: one over a variable
  // evaluator selects variables, one over a value evaluator selects values. Both are used again
  // below as the choosers of a search phase.
  ZovLaObject* varSelector = ZovLaSelectSmallest::makeWithTrailingValue(&model, 0, size, 0);
  ZovLaObject* valueSelector = ZovLaSelectLargest::makeWithLeadingValue(&model, 2, 1, value);
  struct Case {
    const char* what;
    ZovLaObject* made;
    int type;
  };
  // All objects are made here, before the first check. One float operand is enough to make a sum
  // or a minimum float, but the operator can also decide: x / y and x ^ y are float with integer
  // operands, x div y stays integer, and _floor turns a float into an integer. Comparisons are
  // Boolean whatever they compare, and so is _minDistance, while alldiff and pack are constraints.
  const Case cases[] = {
      {"x + y", ZovLaPlus::make(&model, x, y), ZovLaType_IntExpr},
      {"x + f", ZovLaPlus::make(&model, x, f), ZovLaType_FloatExpr},
      {"x - y", ZovLaMinus::make(&model, x, y), ZovLaType_IntExpr},
      {"-f", ZovLaUnaryMinus::make(&model, f), ZovLaType_FloatExpr},
      {"x div y", ZovLaIntDiv::make(&model, x, y), ZovLaType_IntExpr},
      {"x / y", ZovLaFloatDiv::make(&model, x, y), ZovLaType_FloatExpr},
      {"x ^ y", ZovLaPower::make(&model, x, y), ZovLaType_FloatExpr},
      {"abs(x)", ZovLaAbs::make(&model, x), ZovLaType_IntExpr},
      {"min(x, f)", ZovLaBinaryMin::make(&model, x, f), ZovLaType_FloatExpr},
      {"sum of ints", ZovLaSum::make(&model, xs), ZovLaType_IntExpr},
      {"sum of a float", ZovLaSum::make(&model, mixed), ZovLaType_FloatExpr},
      {"scalProd of ints", ZovLaScalProd::make(&model, ints({1, 2}), xs), ZovLaType_IntExpr},
      {"scalProd of floats", ZovLaScalProd::make(&model, floats({0.5, 2}), xs), ZovLaType_FloatExpr},
      {"count", ZovLaCount::make(&model, xs, 3), ZovLaType_IntExpr},
      {"countDifferent", ZovLaCountDifferent::make(&model, xs), ZovLaType_IntExpr},
      {"element", ZovLaIntElement::make(&model, x, ints({4, 5})), ZovLaType_IntExpr},
      {"float element", ZovLaFloatElement::make(&model, x, floats({4.5})), ZovLaType_FloatExpr},
      {"_floor", ZovLaFloor::make(&model, f), ZovLaType_IntExpr},
      {"log", ZovLaLog::make(&model, f), ZovLaType_FloatExpr},
      {"standardDeviation", ZovLaStandardDeviation::make(&model, xs, 2, 5), ZovLaType_FloatExpr},
      {"slopePiecewiseLinear", ZovLaSlopePiecewiseLinear::make(&model, f, floats({1}), floats({0, 1}), 0, 0),
       ZovLaType_FloatExpr},
      {"_conditional", ZovLaConditional::make(&model, eq, x, y), ZovLaType_IntExpr},
      {"x == y", eq, ZovLaType_BoolExpr},
      {"x < f", ZovLaLess::make(&model, x, f), ZovLaType_BoolExpr},
      {"a && b", ZovLaAnd::make(&model, eq, eq), ZovLaType_BoolExpr},
      {"!a", ZovLaNot::make(&model, eq), ZovLaType_BoolExpr},
      {"member", ZovLaIntMember::make(&model, x, ints({1})), ZovLaType_BoolExpr},
      {"range", ZovLaRange::make(&model, f, 0, 1), ZovLaType_BoolExpr},
      {"_notRange", ZovLaNotRange::make(&model, x, 0, 1), ZovLaType_BoolExpr},
      {"alldiff", ZovLaAlldiff::make(&model, xs), ZovLaType_Constraint},
      {"pack", ZovLaPack::make(&model, xs, xs, ints({1, 1}), nullptr), ZovLaType_Constraint},
      {"pack with its count", ZovLaPack::make(&model, xs, xs, ints({1, 1}), x), ZovLaType_Constraint},
      {"distribute", ZovLaDistribute::make(&model, xs, xs), ZovLaType_Constraint},
      {"sequence", ZovLaSequence::make(&model, 1, 2, 3, xs, ints({1}), array({x})), ZovLaType_Constraint},
      {"_minDistance", ZovLaMinDistance::make(&model, x, y, 2), ZovLaType_BoolExpr},
      {"spread", ZovLaSpread::make(&model, xs, f, f), ZovLaType_Constraint},
      {"equalOrEscape", ZovLaEqualOrEscape::make(&model, x, y, 0), ZovLaType_Constraint},
      {"exoticObject", ZovLaExoticObject::make(&model), ZovLaType_Constraint},
      {"minimize", ZovLaObjective::make(&model, 1, x), ZovLaType_Objective},
      {"maximizeStaticLex", ZovLaObjective::make(&model, 2, xs), ZovLaType_Objective},
      {"domainSize", size, ZovLaType_IntVarEval},
      {"value", value, ZovLaType_IntValueEval},
      {"varIndex", ZovLaVarIndex::makeForArray(&model, xs, -1), ZovLaType_IntVarEval},
      {"varLocalImpact", ZovLaVarLocalImpact::make(&model, -1), ZovLaType_IntVarEval},
      {"valueIndex", ZovLaValueIndex::make(&model, ints({1, 2}), -1), ZovLaType_IntValueEval},
      {"selectSmallest of a variable evaluator", varSelector, ZovLaType_IntVarSelector},
      {"selectLargest of a value evaluator", valueSelector, ZovLaType_IntValueSelector},
      {"selectRandomValue", ZovLaSelectRandomValue::make(&model), ZovLaType_IntValueSelector},
      {"searchPhase", ZovLaSearchPhase::makeForIntExprs(&model, xs), ZovLaType_SearchPhase},
      {"searchPhase of choosers", ZovLaSearchPhase::makeWithChoosers(&model, varSelector, valueSelector),
       ZovLaType_SearchPhase},
      {"customVarChooser", ZovLaCustomVarChooser::make(&model, nullptr), ZovLaType_IntVarChooser},
  };
  for (const Case& c : cases) {
    // Adds the name of the case to any failure in this pass of the loop, as the type codes alone
    // would not tell which row is wrong.
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.made, nullptr);
    EXPECT_EQ(c.made->getTypeCode(), c.type);
  }
  // The objects were built before the loop, so an error from any of them shows up only here, with
  // the message text to identify it.
  EXPECT_EQ(messages.getNbErrors(), 0) << messages.getErrors().makeText();
}

TEST_F(LaTyping, ALinearFormOfIntegersGivesAnIntegerScalarProduct) {
  ZovLaIntVar* z = ZovLaIntVar::make(&model, 0, 10, 0, nullptr, "z");
  ZovLaLinearExpr form;
  for (ZovLaObject* v : {static_cast<ZovLaObject*>(x), static_cast<ZovLaObject*>(y), static_cast<ZovLaObject*>(z)})
    form.appendRawTerm(2, v);
  // Three integer variables with the whole coefficient 2 give an integer expression.
  EXPECT_EQ(form.makeExpr(&model)->getTypeCode(), ZovLaType_IntExpr);
  // The same form is extended and made again. The coefficient 4 is whole, so it is the float
  // variable alone that changes the type.
  form.appendRawTerm(4, f);
  EXPECT_EQ(form.makeExpr(&model)->getTypeCode(), ZovLaType_FloatExpr);
}

TEST_F(LaTyping, AConstraintInsideAnExpressionIsLeftUntyped) {
  ZovLaObject* all = ZovLaAlldiff::make(&model, array({x, y}));
  // The constraint is correctly typed on its own, which shows that the failure below comes from
  // using it as an operand.
  ASSERT_EQ(all->getTypeCode(), ZovLaType_Constraint);
  // The sum is still made and is not null, but its type stays unknown and error 112 is reported.
  // Code that takes such an object has to look at the type code or the messages.
  ZovLaObject* wrong = ZovLaPlus::make(&model, x, all);
  EXPECT_EQ(wrong->getTypeCode(), ZovLaType_Unknown);
  // This stops the test before the first error is read from an empty list, and leaves room for
  // further messages after it.
  ASSERT_GE(messages.getNbErrors(), 1);
  EXPECT_EQ(messages.getErrors().get(0).id, 112);
}

}  // namespace
