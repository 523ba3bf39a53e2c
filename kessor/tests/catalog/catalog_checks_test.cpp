/*
 * Builds calls to catalogued functions from typed operands and plain integers, then checks which
 * are accepted and what is reported for the rest. There are two paths: `call` followed by
 * getTypeCode() yields the result type or Unknown, while `untypedCall` makes a bare call that a
 * test hands to checkArguments() of a record it picks itself. Errors from both gather in the
 * fixture's message manager, which is not emptied during a test, so adding or moving a refused
 * call changes later expectations. The sweep over the type codes instead makes new calls and
 * messages for each try.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog_test_calls.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/diagnostics/messages.h"

namespace {

using T = ZovLaTypeCode;

class LaCatalogChecks : public ::testing::Test {
protected:
  ZovLaTestCalls calls;
  // Bound through `calls`, so it has to stay declared after it: members are initialised in
  // declaration order.
  ZovMessageManager& messages = calls.messages;

  std::vector<ZovLaObject*> leaves(const std::vector<int>& types) {
    std::vector<ZovLaObject*> out;
    for (int t : types) out.push_back(calls.leaf(t));
    return out;
  }
  // Lists what has been reported so far as pairs of number and text, oldest first.
  ZovLaTestErrors errors() const { return ZovLaErrorsOf(messages); }
  using Errors = ZovLaTestErrors;
};

TEST_F(LaCatalogChecks, OperandsAgainstTheirDeclaredTypes) {
  // "intExpr + intExpr = intExpr" takes a boolExpr and an int.
  ZovLaObject* sum = calls.call(ZovLaOp_Plus, 0, leaves({T::ZovLaType_BoolExpr, T::ZovLaType_Int}));
  // The call gets the signature's intExpr although neither operand has that type: boolExpr and int
  // both pass as intExpr.
  EXPECT_EQ(sum->getTypeCode(), ZovLaType_IntExpr);

  // "boolExpr && boolExpr = boolExpr" refuses an intExpr first operand.
  const ZovLaCatalogRecord& andRecord = *ZovLaCatalog[ZovLaCatalogPos_And1];
  ZovLaObject* conj = calls.untypedCall(ZovLaOp_And, 0, {T::ZovLaType_IntExpr, T::ZovLaType_BoolExpr});
  // The record is chosen by hand, so resolution plays no part and the check alone must refuse.
  // Operand 0 appears in the message as parameter 1.
  EXPECT_FALSE(andRecord.checkArguments(*conj));
  EXPECT_EQ(errors(), (Errors{{122, "Cannot convert parameter 1 of function && from intExpr to boolExpr."}}));
  // An untyped operand was reported where it arose: nothing more.
  ZovLaObject* untyped = calls.untypedCall(ZovLaOp_And, 0, {T::ZovLaType_Unknown, T::ZovLaType_BoolExpr});
  EXPECT_FALSE(andRecord.checkArguments(*untyped));
  EXPECT_EQ(messages.getNbErrors(), 1);

  // "intExpr max(intExprArray)": an intVarArray passes; an intArray, which resolution admits, is
  // refused by the check and the call is untyped.
  EXPECT_EQ(calls.call(ZovLaOp_Max, 0, leaves({T::ZovLaType_IntVarArray}))->getTypeCode(), ZovLaType_IntExpr);
  ZovLaObject* maxOfNumbers = calls.call(ZovLaOp_Max, 0, leaves({T::ZovLaType_IntArray}));
  // The record is found even though its check fails: a call can have a record and still be
  // untyped.
  EXPECT_EQ(maxOfNumbers->findCatalogRecord(), ZovLaCatalog[ZovLaCatalogPos_max2]);
  EXPECT_EQ(maxOfNumbers->getTypeCode(), ZovLaType_Unknown);
  EXPECT_EQ(errors().back(), (std::pair<std::int64_t, std::string>{
                                 122, "Cannot convert parameter 1 of function max from intArray to intExprArray."}));
}

TEST_F(LaCatalogChecks, RangesOfPlainValues) {
  // "cumulExpr >= uint = constraint" with -1.
  ZovLaObject* atLeast = calls.call(ZovLaOp_CumulAlwaysIn, 3, leaves({T::ZovLaType_CumulExpr}), {-1});
  // The expression is parameter 1 and the first plain value parameter 2. The uint range ends at
  // 2^63 - 1, the largest signed 64-bit value, so a negative number is the one way to leave it.
  EXPECT_EQ(atLeast->getTypeCode(), ZovLaType_Unknown);
  EXPECT_EQ(errors(), (Errors{{119, "Parameter 2 of function >= is out of required range [0, 9223372036854775807]."}}));
  EXPECT_EQ(calls.call(ZovLaOp_CumulAlwaysIn, 3, leaves({T::ZovLaType_CumulAtom}), {0})->getTypeCode(),
            ZovLaType_Constraint);

  // "cumulAtom pulse(sint, sint, uint)": the sint bounds are plus or minus 2^52 - 2.
  ZovLaObject* pulse = calls.call(ZovLaOp_ConstCumulAtom, 1, {}, {4503599627370495, 10, 1});
  // 4503599627370495 is 2^52 - 1, one above the upper bound. There are no operands here, so the
  // first plain value is parameter 1.
  EXPECT_EQ(pulse->getTypeCode(), ZovLaType_Unknown);
  EXPECT_EQ(errors().back(),
            (std::pair<std::int64_t, std::string>{
                119, "Parameter 1 of function pulse is out of required range [-4503599627370494, 4503599627370494]."}));
  EXPECT_EQ(calls.call(ZovLaOp_ConstCumulAtom, 1, {}, {4503599627370494, -4503599627370494, 0})->getTypeCode(),
            ZovLaType_CumulAtom);
  EXPECT_EQ(calls.call(ZovLaOp_ConstCumulAtom, 1, {}, {0, -4503599627370495, 0})->getTypeCode(), ZovLaType_Unknown);
  EXPECT_EQ(calls.call(ZovLaOp_ConstCumulAtom, 1, {}, {0, 0, -1})->getTypeCode(), ZovLaType_Unknown);
  // "int", "bit" and "float" values are not checked: startOf's int and _stateCondition's bits.
  EXPECT_EQ(calls.call(ZovLaOp_IntervalExpr, 0, leaves({T::ZovLaType_IntervalVar}), {-9})->getTypeCode(),
            ZovLaType_IntExpr);
  // _stateCondition(stateFunction, sint, sint, bit, bit, uint, uint, bit, bit): values read in order.
  std::vector<std::int64_t> plain = {-5, 5, -1, 7, 0, 3, -2, 9};
  // The state function is parameter 1, so plain[i] is parameter i + 2. The bits are at i = 2, 3, 6
  // and 7, where -1, 7, -2 and 9 pass although none of them is 0 or 1.
  EXPECT_EQ(calls.call(ZovLaOp_StateCondition, 9, leaves({T::ZovLaType_StateFunction}), plain)->getTypeCode(),
            ZovLaType_Constraint);
  plain[5] = -3;  // parameter 7, the second uint
  EXPECT_EQ(calls.call(ZovLaOp_StateCondition, 9, leaves({T::ZovLaType_StateFunction}), plain)->getTypeCode(),
            ZovLaType_Unknown);
  EXPECT_EQ(errors().back().second,
            "Parameter 7 of function _stateCondition is out of required range [0, 9223372036854775807].");
  // One error from the cumul bound, three from pulse and one from _stateCondition.
  EXPECT_EQ(messages.getNbErrors(), 5);
}

TEST_F(LaCatalogChecks, OnlyTheLeftmostFaultIsReported) {
  // alwaysIn(cumulExpr, sint, sint, uint, uint) with parameters 2 and 4 out of range.
  ZovLaObject* both =
      calls.call(ZovLaOp_CumulAlwaysIn, 0, leaves({T::ZovLaType_CumulExpr}), {-4503599627370495, 0, -1, 0});
  // Parameter 2 is one below the lower sint bound. The -1 at parameter 4 breaks its uint range as
  // well but gets no message, since one refusal reports one fault.
  EXPECT_EQ(both->getTypeCode(), ZovLaType_Unknown);
  EXPECT_EQ(errors(), (Errors{{119,
                               "Parameter 2 of function alwaysIn is out of required range [-4503599627370494, "
                               "4503599627370494]."}}));
  // "uint >= cumulExpr = constraint": the bound comes before the expression.
  const ZovLaCatalogRecord& boundFirst = *ZovLaCatalog[ZovLaCatalogPos_GreaterOrEqual3];
  // The intExpr and the -1 are wrong for both signatures below, so the message shows which place a
  // record looks at first.
  ZovLaObject* wrongBoth = calls.untypedCall(ZovLaOp_CumulAlwaysIn, 1, {T::ZovLaType_IntExpr}, {-1});
  EXPECT_FALSE(boundFirst.checkArguments(*wrongBoth));
  EXPECT_EQ(errors().back().second, "Parameter 1 of function >= is out of required range [0, 9223372036854775807].");
  // "cumulExpr >= uint = constraint": the expression first.
  const ZovLaCatalogRecord& exprFirst = *ZovLaCatalog[ZovLaCatalogPos_GreaterOrEqual4];
  // The same call is now read through another record: the parameter order comes from the record,
  // although operands and plain values are passed in separate lists.
  EXPECT_FALSE(exprFirst.checkArguments(*wrongBoth));
  EXPECT_EQ(errors().back().second, "Cannot convert parameter 1 of function >= from intExpr to cumulExpr.");
  EXPECT_EQ(messages.getNbErrors(), 3);
}

// Operands may be left off the end of the list: the call still gets its result type and nothing is
// reported. The alternative is tried with and without its third operand.
TEST_F(LaCatalogChecks, AbsentOptionalOperands) {
  EXPECT_EQ(calls.call(ZovLaOp_Alternative, 0, leaves({T::ZovLaType_IntervalVar, T::ZovLaType_IntervalVarArray}))
                ->getTypeCode(),
            ZovLaType_Constraint);
  EXPECT_EQ(calls
                .call(ZovLaOp_Alternative, 0,
                      leaves({T::ZovLaType_IntervalVar, T::ZovLaType_IntervalVarArray, T::ZovLaType_BoolExpr}))
                ->getTypeCode(),
            ZovLaType_Constraint);
  EXPECT_EQ(calls.call(ZovLaOp_SearchPhase, 1, {})->getTypeCode(), ZovLaType_SearchPhase);
  EXPECT_EQ(calls.call(ZovLaOp_StateFunction, 0, {})->getTypeCode(), ZovLaType_StateFunction);
  EXPECT_EQ(calls.call(ZovLaOp_NoOverlap, 0, leaves({T::ZovLaType_SequenceVar}), {1})->getTypeCode(),
            ZovLaType_Constraint);
  EXPECT_EQ(messages.getNbErrors(), 0);
}

TEST_F(LaCatalogChecks, ArrayElements) {
  EXPECT_EQ(calls.call(ZovLaOp_IntervalVarArray, 17, {})->getTypeCode(), ZovLaType_IntervalVarArray);
  const ZovLaCatalogRecord& intervals = *ZovLaCatalog[ZovLaCatalogPos_intervalVarArray1];
  ZovLaObject* mixed =
      calls.untypedCall(ZovLaOp_IntervalVarArray, 17,
                        {T::ZovLaType_IntervalVar, T::ZovLaType_IntervalVar, T::ZovLaType_IntVar, T::ZovLaType_Int});
  // Elements 3 and 4 both have the wrong type, yet just element 3 is reported. Array elements have
  // their own error number, 123, and are counted from 1 like parameters.
  EXPECT_FALSE(intervals.checkArguments(*mixed));
  EXPECT_EQ(errors(),
            (Errors{{123, "Cannot convert element 3 of array intervalVarArray from intVar to intervalVar."}}));
  // intArray1 and floatArray1 hold numbers, whatever their length.
  EXPECT_EQ(calls.call(ZovLaOp_IntArray, 0, {})->getTypeCode(), ZovLaType_IntArray);
  EXPECT_TRUE(ZovLaCatalog[ZovLaCatalogPos_floatArray1]->checkArguments(*calls.untypedCall(ZovLaOp_FloatArray, 0, {})));
  // A tuple set holds integer arrays only.
  EXPECT_EQ(calls.call(ZovLaOp_TupleSet, 0, leaves({T::ZovLaType_IntArray, T::ZovLaType_IntArray}))->getTypeCode(),
            ZovLaType_TupleSet);
  const ZovLaCatalogRecord& tuples = *ZovLaCatalog[ZovLaCatalogPos_tupleSet1];
  // An untyped element is refused without a message, as an untyped operand is, so the count below
  // stays at the one error of `mixed`.
  EXPECT_FALSE(tuples.checkArguments(*calls.untypedCall(ZovLaOp_TupleSet, 0, {T::ZovLaType_Unknown})));
  EXPECT_EQ(messages.getNbErrors(), 1);
}

// The acceptance class of each declared type, from the table of the argument checks, against every
// operand type: a record with a parameter of that type is checked with the operand at that place.
TEST_F(LaCatalogChecks, AcceptanceClasses) {
  // One row of the sweep: a record, operand types that fit it, and the place where each type code
  // is put in turn.
  struct ClassCase {
    int position;
    std::vector<int> operands;  // the declared types; the one at `varied` is replaced
    int varied;
    // The complete list for that place: a code missing here must be refused.
    std::vector<int> accepted;
  };
  // Related types need not accept the same operands: intExprArray takes intVarArray but
  // floatExprArray does not, and intExpr takes boolExpr while boolExpr takes just itself. The
  // floatExpr row gives its codes as numbers, so it depends on the numeric values of the type
  // codes.
  const ClassCase cases[] = {
      {ZovLaCatalogPos_abs1,
       {T::ZovLaType_IntExpr},
       0,
       {T::ZovLaType_Int, T::ZovLaType_IntVar, T::ZovLaType_IntExpr, T::ZovLaType_BoolExpr}},
      {ZovLaCatalogPos_abs2, {T::ZovLaType_FloatExpr}, 0, {1, 2, 3, 4, 5, 6, 7}},
      {ZovLaCatalogPos_UnaryMinus3,
       {T::ZovLaType_CumulExpr},
       0,
       {T::ZovLaType_CumulAtom, T::ZovLaType_CumulFunction, T::ZovLaType_CumulExpr}},
      {ZovLaCatalogPos__tableElement1,
       {T::ZovLaType_IntVar, T::ZovLaType_IntArray, T::ZovLaType_IntVar},
       2,
       {T::ZovLaType_Int, T::ZovLaType_IntVar}},
      {ZovLaCatalogPos_sum1, {T::ZovLaType_IntExprArray}, 0, {T::ZovLaType_IntExprArray, T::ZovLaType_IntVarArray}},
      {ZovLaCatalogPos_sum2,
       {T::ZovLaType_FloatExprArray},
       0,
       {T::ZovLaType_IntExprArray, T::ZovLaType_FloatExprArray}},
      {ZovLaCatalogPos_searchPhase2,
       {T::ZovLaType_IntVarChooser, T::ZovLaType_IntValueChooser},
       0,
       {T::ZovLaType_IntVarSelector, T::ZovLaType_IntVarSelectorArray, T::ZovLaType_IntVarChooser}},
      {ZovLaCatalogPos_searchPhase2,
       {T::ZovLaType_IntVarChooser, T::ZovLaType_IntValueChooser},
       1,
       {T::ZovLaType_IntValueSelector, T::ZovLaType_IntValueSelectorArray, T::ZovLaType_IntValueChooser}},
      {ZovLaCatalogPos_Not1, {T::ZovLaType_BoolExpr}, 0, {T::ZovLaType_BoolExpr}},
      {ZovLaCatalogPos_presenceOf1, {T::ZovLaType_IntervalVar}, 0, {T::ZovLaType_IntervalVar}},
      {ZovLaCatalogPos_allowedAssignments1, {T::ZovLaType_IntExpr, T::ZovLaType_IntArray}, 1, {T::ZovLaType_IntArray}},
      {ZovLaCatalogPos__explicitVarEval1, {T::ZovLaType_FloatArray}, 0, {T::ZovLaType_FloatArray}},
      {ZovLaCatalogPos__cumulFunction1,
       {T::ZovLaType_CumulAtomArray, T::ZovLaType_CumulAtomArray},
       1,
       {T::ZovLaType_CumulAtomArray}},
      {ZovLaCatalogPos_searchPhase5, {T::ZovLaType_SequenceVarArray}, 0, {T::ZovLaType_SequenceVarArray}},
      {ZovLaCatalogPos_selectSmallest2, {T::ZovLaType_IntVarEval}, 0, {T::ZovLaType_IntVarEval}},
  };
  for (const ClassCase& c : cases) {
    const ZovLaCatalogRecord& record = *ZovLaCatalog[c.position];
    // Starts at 0, the untyped operand, which no row accepts and which is refused in silence.
    for (int given = 0; given < ZovLaTypeCodeCount; ++given) {
      std::vector<int> types = c.operands;
      types[c.varied] = given;
      // New calls and messages for each code: the error count is then 0 or 1, and the limit of
      // twenty reports per number cannot swallow a refusal.
      ZovLaTestCalls local;
      ZovLaObject* call = local.untypedCall(record.code, static_cast<int>(record.subKind), types);
      bool accepted = std::find(c.accepted.begin(), c.accepted.end(), given) != c.accepted.end();
      EXPECT_EQ(record.checkArguments(*call), accepted) << record.signature << " with " << ZovLaTypeNames[given];
      // A refusal is one error 122, except for an untyped operand.
      ASSERT_EQ(local.messages.getNbErrors(), accepted || given == 0 ? 0 : 1);
      // The fatal assertion above makes sure that error 0 exists here. Place 2 in the
      // _tableElement1 row, for instance, is reported as parameter 3.
      if (!accepted && given != 0) {
        std::string text = "Cannot convert parameter " + std::to_string(c.varied + 1) + " of function " + record.name +
                           " from " + ZovLaTypeNames[given] + " to " + ZovLaTypeNames[c.operands[c.varied]] + ".";
        EXPECT_EQ(local.messages.getErrors().get(0).text, text);
      }
    }
  }
}

TEST_F(LaCatalogChecks, TwentyReportsOfANumberThenSilence) {
  for (int i = 0; i < 25; ++i) {
    ZovLaObject* call = calls.call(ZovLaOp_CumulAlwaysIn, 3, leaves({T::ZovLaType_CumulExpr}), {-1 - i});
    EXPECT_EQ(call->getTypeCode(), ZovLaType_Unknown);
  }
  const ZovMessageStore& store = messages.getErrors();
  // Twenty reports and the notice after them. The assertion is fatal because get(19) and get(20)
  // depend on this size.
  ASSERT_EQ(store.size(), 21);
  EXPECT_EQ(store.get(19).text, "Parameter 2 of function >= is out of required range [0, 9223372036854775807].");
  EXPECT_EQ(store.get(20).text, ZovMessageManager::ErrorsSuppressed);
  // The count ends at 21 and not at 25: the later refusals leave no mark here, though each call is
  // still untyped.
  EXPECT_EQ(store.getCount(119), 21);
}

}  // namespace
