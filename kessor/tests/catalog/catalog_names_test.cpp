/*
 * Checks the name tables for operation and type codes, then the rule that says which type may
 * stand in for another. The promotion test identifies types by their names, so it relies on the
 * first test, which requires names to be present and distinct. It runs over the full square of
 * type codes, so an extra promotion fails as surely as a lost one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "zovp/la/la_codes.h"

namespace {

TEST(LaCodeNames, EndsAndSamples) {
  EXPECT_STREQ(ZovLaFunctionCodeNames[ZovLaOp_No], "No");
  EXPECT_STREQ(ZovLaFunctionCodeNames[ZovLaOp_Plus], "Plus");
  EXPECT_STREQ(ZovLaFunctionCodeNames[ZovLaOp_Constant], "Constant");
  EXPECT_STREQ(ZovLaFunctionCodeNames[ZovLaOp_IntVarEval], "IntVarEval");
  EXPECT_STREQ(ZovLaFunctionCodeNames[ZovLaOp_CustomConstraint], "CustomConstraint");
  EXPECT_STREQ(ZovLaTypeNames[ZovLaType_Unknown], "unknown");
  EXPECT_STREQ(ZovLaTypeNames[ZovLaType_Constraint], "constraint");
  EXPECT_STREQ(ZovLaTypeNames[ZovLaType_TupleSet], "tupleSet");
  EXPECT_STREQ(ZovLaTypeNames[ZovLaType_SearchPhase], "searchPhase");
  for (int i = 0; i < ZovLaOpCodeCount; ++i) {
    ASSERT_NE(ZovLaFunctionCodeNames[i], nullptr) << i;
    // Comparing with the earlier entries only covers each pair once and never compares a name with
    // itself.
    for (int j = 0; j < i; ++j) EXPECT_STRNE(ZovLaFunctionCodeNames[i], ZovLaFunctionCodeNames[j]);
  }
  for (int i = 0; i < ZovLaTypeCodeCount; ++i) {
    ASSERT_NE(ZovLaTypeNames[i], nullptr) << i;
    for (int j = 0; j < i; ++j) EXPECT_STRNE(ZovLaTypeNames[i], ZovLaTypeNames[j]);
  }
}

// The listed promotions, written out by type name; every other pair of distinct codes is refused.
TEST(LaTypePromotion, ExactlyTheListedPairs) {
  // The first name is the type given, the second the type it is accepted as; the reverse direction
  // needs a row of its own.
  const std::pair<const char*, const char*> listed[] = {
      {"int", "float"},
      {"int", "intVar"},
      {"int", "intExpr"},
      {"int", "floatVar"},
      {"int", "floatExpr"},
      {"float", "floatExpr"},
      {"intVar", "intExpr"},
      {"intVar", "floatExpr"},
      {"intExpr", "floatExpr"},
      {"boolExpr", "intExpr"},
      {"boolExpr", "floatExpr"},
      {"boolExpr", "constraint"},
      {"floatVar", "floatExpr"},
      {"cumulAtom", "cumulExpr"},
      {"cumulFunction", "cumulExpr"},
      {"intExprArray", "floatExprArray"},
      {"intVarArray", "intExprArray"},
      {"intArray", "intExprArray"},
      {"intArray", "floatExprArray"},
      {"intArray", "floatArray"},
      {"floatArray", "floatExprArray"},
      {"intValueSelector", "intValueChooser"},
      {"intValueSelectorArray", "intValueChooser"},
      {"intVarSelector", "intVarChooser"},
      {"intVarSelectorArray", "intVarChooser"},
  };
  auto isListed = [&](int g, int e) {
    for (const auto& [a, b] : listed)
      if (!std::strcmp(ZovLaTypeNames[g], a) && !std::strcmp(ZovLaTypeNames[e], b)) return true;
    return false;
  };
  int count = 0;
  for (int g = 0; g < ZovLaTypeCodeCount; ++g)
    for (int e = 0; e < ZovLaTypeCodeCount; ++e) {
      // Code 0 is refused even as itself, so an untyped operand matches nothing. Any other code
      // matches itself without a row in the list.
      bool expected = g != 0 && (g == e || isListed(g, e));
      EXPECT_EQ(ZovLaTypePromotes(g, e), expected) << ZovLaTypeNames[g] << " as " << ZovLaTypeNames[e];
      // With the third argument false, intArray and floatArray lose their promotions and match
      // only themselves: intArray as floatArray is true by default and false here.
      bool arrayNumber = g == ZovLaType_IntArray || g == ZovLaType_FloatArray;
      EXPECT_EQ(ZovLaTypePromotes(g, e, false), expected && (g == e || !arrayNumber));
      count += ZovLaTypePromotes(g, e) && g != e;
    }
  // One for each row of the list, so a row whose name matches no type would leave the count short.
  EXPECT_EQ(count, 25);
  // Not transitive: int promotes to intVar and intVar to intExpr, but boolExpr does not reach intVar.
  EXPECT_FALSE(ZovLaTypePromotes(ZovLaType_BoolExpr, ZovLaType_IntVar));
  EXPECT_FALSE(ZovLaTypePromotes(ZovLaType_IntVarArray, ZovLaType_FloatExprArray));
  // Codes just outside the table at either end must be refused, not used as an index.
  EXPECT_FALSE(ZovLaTypePromotes(-1, ZovLaType_Int));
  EXPECT_FALSE(ZovLaTypePromotes(ZovLaType_Int, ZovLaTypeCodeCount));
}

}  // namespace
