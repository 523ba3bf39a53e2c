/*
 * Builds calls from an operation code, a sub-kind and operand types, and checks which catalog
 * record each call resolves to. Candidates of one code are tried in position order and the first
 * that fits wins, with promotions allowed, so an earlier record can hide a later one. When nothing
 * fits, the tests check the messages instead: their ids, text, order, number and location. The
 * fixture's helper object owns the model and the message store that its calls share, so tests that
 * count messages depend on all the calls made before in the same test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_test_calls.h"
#include "zovp/catalog/catalog_table.h"

namespace {

using T = ZovLaTypeCode;

// One lookup and its expected outcome. The operands are type codes, from which leaf objects are
// made, and the position is an index into ZovLaCatalog.
struct ResolutionCase {
  int code;
  int subKind;
  std::vector<int> operands;
  int position;  // -1: no record
};

class LaCatalogResolution : public ::testing::Test {
protected:
  ZovLaTestCalls calls;

  // Makes one leaf for each type, builds the call on them and reduces the record found to its
  // position, with -1 for none. Failed lookups leave their messages in the fixture's store, which
  // the tests using this method do not read.
  int resolve(int code, int subKind, const std::vector<int>& operandTypes) {
    std::vector<ZovLaObject*> operands;
    for (int t : operandTypes) operands.push_back(calls.leaf(t));
    ZovLaObject* call = calls.call(code, subKind, operands);
    const ZovLaCatalogRecord* r = call->findCatalogRecord();
    return r ? static_cast<int>(r->position) : -1;
  }
};

TEST_F(LaCatalogResolution, CasesByCodeSubKindAndOperandTypes) {
  // Positions are written as plain numbers where no constant is used, so inserting a record in the
  // catalog shifts them. Several rows turn on promotion: an objective of sub-kind 1 over an
  // intExpr gives 115, the same record as over a floatExpr, because intExpr promotes to floatExpr.
  const ResolutionCase cases[] = {
      // Addition: Plus1 refuses a float, Plus2 (later) takes an int through promotion.
      {ZovLaOp_Plus, 0, {T::ZovLaType_IntExpr, T::ZovLaType_IntExpr}, ZovLaCatalogPos_Plus1},
      {ZovLaOp_Plus, 0, {T::ZovLaType_BoolExpr, T::ZovLaType_Int}, ZovLaCatalogPos_Plus1},
      {ZovLaOp_Plus, 0, {T::ZovLaType_IntExpr, T::ZovLaType_Float}, ZovLaCatalogPos_Plus2},
      {ZovLaOp_Plus, 0, {T::ZovLaType_CumulExpr, T::ZovLaType_CumulExpr}, ZovLaCatalogPos_Plus3},
      {ZovLaOp_Plus, 0, {T::ZovLaType_CumulAtom, T::ZovLaType_CumulFunction}, ZovLaCatalogPos_Plus3},
      {ZovLaOp_ScalProd, 0, {T::ZovLaType_IntArray, T::ZovLaType_IntArray}, 53},
      {ZovLaOp_ScalProd, 0, {T::ZovLaType_IntExprArray, T::ZovLaType_IntArray}, 54},
      {ZovLaOp_ScalProd, 0, {T::ZovLaType_IntArray, T::ZovLaType_FloatExprArray}, 76},
      {ZovLaOp_Objective, 1, {T::ZovLaType_FloatExprArray}, 119},
      {ZovLaOp_Objective, 1, {T::ZovLaType_FloatExpr}, 115},
      {ZovLaOp_Objective, 1, {T::ZovLaType_IntExpr}, 115},
      {ZovLaOp_Objective, 0, {T::ZovLaType_IntExprArray}, 120},
      {ZovLaOp_IntMember, 0, {T::ZovLaType_IntExpr, T::ZovLaType_IntArray}, 83},
      {ZovLaOp_Sum, 0, {T::ZovLaType_IntArray}, 52},
      {ZovLaOp_Sum, 0, {T::ZovLaType_FloatExprArray}, 75},
      {ZovLaOp_Pack, 0, {T::ZovLaType_IntExprArray, T::ZovLaType_IntVarArray, T::ZovLaType_IntArray}, 99},
      {ZovLaOp_Pack,
       0,
       {T::ZovLaType_IntExprArray, T::ZovLaType_IntExprArray, T::ZovLaType_IntArray, T::ZovLaType_IntVar},
       99},
      {ZovLaOp_SearchPhase, 1, {}, 305},
      {ZovLaOp_SearchPhase, 1, {T::ZovLaType_IntervalVarArray}, 277},
      {ZovLaOp_SearchPhase, 2, {}, 306},
      {ZovLaOp_IntervalExpr, 0, {T::ZovLaType_IntervalVar}, 133},
      {ZovLaOp_IntervalExpr, 1, {T::ZovLaType_IntervalVar}, 134},
      {ZovLaOp_IntervalExpr, 2, {T::ZovLaType_IntervalVar}, 136},
      {ZovLaOp_IntervalExpr, 3, {T::ZovLaType_IntervalVar}, 135},
      {ZovLaOp_SelectSmallest, 0, {T::ZovLaType_IntVarEval}, 265},
      {ZovLaOp_SelectSmallest, 0, {T::ZovLaType_IntValueEval}, 269},
      {ZovLaOp_SelectSmallest, 2, {T::ZovLaType_IntVarEval}, 264},
      {ZovLaOp_SelectSmallest, 7, {T::ZovLaType_IntVarEval}, 307},
      {ZovLaOp_SelectSmallest, 1, {T::ZovLaType_IntValueEval}, 308},
      {ZovLaOp_SameSequence, 1, {T::ZovLaType_SequenceVar, T::ZovLaType_SequenceVar}, 208},
      {ZovLaOp_SameSequence, 0, {T::ZovLaType_SequenceVar, T::ZovLaType_SequenceVar}, 210},
      {ZovLaOp_SameSequence, 4, {T::ZovLaType_SequenceVar, T::ZovLaType_SequenceVar}, 288},
      {ZovLaOp_ObjectArray, 26, {T::ZovLaType_CumulAtom, T::ZovLaType_CumulAtom}, 130},
      {ZovLaOp_ObjectArray, 25, {T::ZovLaType_SequenceVar}, 131},
      {ZovLaOp_ObjectArray, 0, {}, 7},
      {ZovLaOp_ObjectArray, 0, {T::ZovLaType_Int, T::ZovLaType_IntVar, T::ZovLaType_BoolExpr}, 7},
      {ZovLaOp_ObjectArray, 0, {T::ZovLaType_FloatExpr}, 8},
      {ZovLaOp_ObjectArray, 0, {T::ZovLaType_IntExpr, T::ZovLaType_Float}, 8},
      {ZovLaOp_IntValueEval, 0, {}, 255},
      // An element over expressions is integer over integer expressions, float over float ones.
      {ZovLaOp_ObjectElement, 0, {T::ZovLaType_IntVar, T::ZovLaType_IntExprArray}, 58},
      {ZovLaOp_ObjectElement, 0, {T::ZovLaType_IntExpr, T::ZovLaType_FloatExprArray}, 311},
      {ZovLaOp_ObjectElement, 0, {T::ZovLaType_FloatExpr, T::ZovLaType_FloatExprArray}, -1},
      // intVar parameters take an int constant.
      {ZovLaOp_TableElement, 0, {T::ZovLaType_Int, T::ZovLaType_IntArray, T::ZovLaType_IntVar}, 101},
      {ZovLaOp_EqualOrEscape, 0, {T::ZovLaType_Int, T::ZovLaType_Int}, 106},
      // Records that do not check their operands take anything, untyped operands included.
      {ZovLaOp_IntVar, 0, {T::ZovLaType_Unknown, T::ZovLaType_Constraint}, 0},
      {ZovLaOp_CustomConstraint, 0, {T::ZovLaType_Unknown}, 283},
      {ZovLaOp_Constant, 1, {}, 42},
      {ZovLaOp_Constant, 0, {}, 43},
      {ZovLaOp_IntervalVarArray, 17, {}, 129},
      {ZovLaOp_IntArray, 0, {}, 4},
      // Nothing fits.
      {ZovLaOp_And, 0, {T::ZovLaType_BoolExpr, T::ZovLaType_IntExpr}, -1},
      {ZovLaOp_Plus, 0, {T::ZovLaType_IntExpr, T::ZovLaType_Constraint}, -1},
      {ZovLaOp_Plus, 0, {T::ZovLaType_Unknown, T::ZovLaType_IntExpr}, -1},
      {ZovLaOp_Plus, 0, {T::ZovLaType_IntExpr, T::ZovLaType_IntExpr, T::ZovLaType_IntExpr}, -1},
      {ZovLaOp_ObjectArray, 0, {T::ZovLaType_IntervalVar}, -1},
      {ZovLaOp_CumulAlwaysIn, 1, {T::ZovLaType_IntExpr}, -1},
      {ZovLaOp_Not, 0, {T::ZovLaType_IntVarArray}, -1},
  };
  for (const ResolutionCase& c : cases) {
    // Spells the call out by names, so a failing row can be found without counting through the
    // table.
    std::string what = std::string(ZovLaFunctionCodeNames[c.code]) + " sub-kind " + std::to_string(c.subKind);
    for (int t : c.operands) what += std::string(" ") + ZovLaTypeNames[t];
    EXPECT_EQ(resolve(c.code, c.subKind, c.operands), c.position) << what;
  }
  // Ties one bare number to a name: 83 is the position that the IntMember row expects.
  EXPECT_STREQ(ZovLaCatalog[83]->name, "allowedAssignments");
}

// Every record, given a call of its own code and sub-kind whose operands have exactly the declared
// types, is chosen; except the 19 records that an earlier one always wins over.
TEST_F(LaCatalogResolution, EachRecordWinsItsOwnCallUnlessShadowed) {
  int chosen = 0;
  for (int i = ZovLaCatalogSize - 1; i >= 0; --i) {
    // The cast gives access to the parameter descriptors and to the form, and it needs each
    // catalog entry to be a table record.
    const auto& r = static_cast<const ZovLaTableRecord&>(*ZovLaCatalog[i]);
    std::vector<int> operands;
    if (r.getForm() == ZovLaSignatureForm::Array) {
      // One element of the declared type is enough to select an array record. The int and float
      // arrays are asked with no operands at all, as in the IntArray row above, which resolves to
      // 4.
      if (r.elementType != ZovLaType_Int && r.elementType != ZovLaType_Float) operands.push_back(r.elementType);
    } else {
      // Only required parameters count, and plain ones are skipped because they are not operands
      // of the call. For startOf at 133, with a required intervalVar and an optional int, this
      // gives a single intervalVar operand. Open records have no parameters and so get an empty
      // call.
      for (std::int64_t j = 0; j < r.minParams; ++j)
        if (r.params[j].isOperand) operands.push_back(static_cast<int>(r.params[j].type));
    }
    // A record without a sub-kind filter is asked with a sub-kind that no record filters on.
    int subKind = r.hasSubKind ? static_cast<int>(r.subKind) : 200;
    // A shadowed record's call must resolve to the very record that hides it, not merely to some
    // other one.
    int expected = ZovLaCatalogShadowedBy[i] >= 0 ? ZovLaCatalogShadowedBy[i] : i;
    EXPECT_EQ(resolve(r.code, subKind, operands), expected) << r.signature;
    // Adds 1 when the record is its own expected winner. This counts expectations, not results;
    // the line above is what checks the lookup.
    chosen += expected == i;
  }
  EXPECT_EQ(chosen, ZovLaCatalogSize - 19);
}

// Asks single records directly whether they fit, without the search through the candidates, so no
// other record can hide a wrong answer.
TEST_F(LaCatalogResolution, MatchOperandsAndArrayElements) {
  const ZovLaCatalogRecord& pack = *ZovLaCatalog[99];
  // Missing optional operands at the end are not looked at; only operand descriptors are paired.
  EXPECT_TRUE(pack.matchOperands(*calls.untypedCall(
      ZovLaOp_Pack, 0, {T::ZovLaType_IntExprArray, T::ZovLaType_IntExprArray, T::ZovLaType_IntArray})));
  // The third operand decides: intArray fits pack, but floatArray does not promote to intArray,
  // since promotion runs only the other way.
  EXPECT_FALSE(pack.matchOperands(*calls.untypedCall(
      ZovLaOp_Pack, 0, {T::ZovLaType_IntExprArray, T::ZovLaType_IntExprArray, T::ZovLaType_FloatArray})));
  // Record 82 declares floatExpr, float, floatArray, floatArray, float, of which three are
  // operands. The call's operands are therefore paired with parameters 0, 2 and 3, and intVar and
  // intArray fit by promotion.
  const ZovLaCatalogRecord& coordinate = *ZovLaCatalog[82];
  EXPECT_TRUE(coordinate.matchOperands(*calls.untypedCall(
      ZovLaOp_CoordinatePiecewiseLinear, 0, {T::ZovLaType_IntVar, T::ZovLaType_IntArray, T::ZovLaType_FloatArray})));
  // The second operand is a float, just like parameter 1, yet it is refused: that parameter is
  // plain and is skipped, so the operand meets a floatArray.
  EXPECT_FALSE(coordinate.matchOperands(*calls.untypedCall(
      ZovLaOp_CoordinatePiecewiseLinear, 0, {T::ZovLaType_IntVar, T::ZovLaType_Float, T::ZovLaType_FloatArray})));

  const ZovLaCatalogRecord& intExprArray = *ZovLaCatalog[7];
  // An empty array fits because there is no element to refuse.
  EXPECT_TRUE(intExprArray.checkArrayElements(*calls.untypedCall(ZovLaOp_ObjectArray, 0, {})));
  EXPECT_TRUE(intExprArray.checkArrayElements(
      *calls.untypedCall(ZovLaOp_ObjectArray, 0, {T::ZovLaType_BoolExpr, T::ZovLaType_Int, T::ZovLaType_IntVar})));
  EXPECT_FALSE(intExprArray.checkArrayElements(
      *calls.untypedCall(ZovLaOp_ObjectArray, 0, {T::ZovLaType_IntExpr, T::ZovLaType_FloatVar})));
  const ZovLaCatalogRecord& floatExprArray = *ZovLaCatalog[8];
  // Relies on the numbering of the type codes: each code from 1 up to floatExpr must be floatExpr
  // or promote to it. A new code placed in that range without such a promotion fails here. Code 0
  // is left out because it matches nothing.
  for (int t = 1; t <= ZovLaType_FloatExpr; ++t)
    EXPECT_TRUE(floatExprArray.checkArrayElements(*calls.untypedCall(ZovLaOp_ObjectArray, 0, {t}))) << t;
  EXPECT_FALSE(floatExprArray.checkArrayElements(*calls.untypedCall(ZovLaOp_ObjectArray, 0, {T::ZovLaType_CumulExpr})));
  // Exact element types: no promotion reaches a cumul atom or an interval variable.
  const ZovLaCatalogRecord& atoms = *ZovLaCatalog[130];
  EXPECT_FALSE(atoms.checkArrayElements(*calls.untypedCall(ZovLaOp_ObjectArray, 26, {T::ZovLaType_CumulFunction})));
  const ZovLaCatalogRecord& intervals = *ZovLaCatalog[129];
  EXPECT_FALSE(intervals.checkArrayElements(*calls.untypedCall(ZovLaOp_IntervalVarArray, 17, {T::ZovLaType_Int})));
}

using Errors = ZovLaTestErrors;

// Each row holds the complete message list in order. The first message depends on the first
// admitted candidate: 53 for operator notation, 52 for function notation, 51 for an array record.
// After 53 or 52 comes one message 41 for each candidate.
TEST_F(LaCatalogResolution, FailureReportsTheCandidatesOnce) {
  struct FailureCase {
    int code;
    int subKind;
    std::vector<int> operands;
    Errors errors;
  };
  const FailureCase cases[] = {
      {ZovLaOp_And,
       0,
       {T::ZovLaType_BoolExpr, T::ZovLaType_IntExpr},
       {{53, "Invalid parameters for operator &&. Candidates are:"}, {41, "   boolExpr && boolExpr = boolExpr"}}},
      // An operand count outside every candidate's bounds still lists them all.
      {ZovLaOp_Plus,
       0,
       {T::ZovLaType_IntExpr, T::ZovLaType_IntExpr, T::ZovLaType_IntExpr},
       {{53, "Invalid parameters for operator +. Candidates are:"},
        {41, "   intExpr + intExpr = intExpr"},
        {41, "   floatExpr + floatExpr = floatExpr"},
        {41, "   cumulExpr + cumulExpr = cumulExpr"}}},
      // Both "value" records, the second of which is never chosen.
      {ZovLaOp_IntValueEval,
       0,
       {T::ZovLaType_Int},
       {{52, "Invalid parameters for function value. Candidates are:"},
        {41, "   intValueEval value()"},
        {41, "   intValueEval Value()"}}},
      // The first admitted candidate has no sub-kind filter and function notation; the records of
      // other sub-kinds are not listed.
      {ZovLaOp_CumulAlwaysIn,
       1,
       {T::ZovLaType_IntExpr},
       {{52, "Invalid parameters for function alwaysIn. Candidates are:"},
        {41, "   constraint alwaysIn(cumulExpr, intervalVar, uint, uint)"},
        {41, "   uint >= cumulExpr = constraint"}}},
      // An array record first: error 51 without a listing.
      {ZovLaOp_ObjectArray, 0, {T::ZovLaType_IntervalVar}, {{51, "Invalid combination on types inside the array."}}},
      {ZovLaOp_ObjectArray,
       26,
       {T::ZovLaType_CumulAtom, T::ZovLaType_IntExpr},
       {{51, "Invalid combination on types inside the array."}}},
      // An untyped operand was reported where it arose.
      {ZovLaOp_Plus, 0, {T::ZovLaType_IntExpr, T::ZovLaType_Unknown}, {}},
      {ZovLaOp_ObjectArray, 0, {T::ZovLaType_Constraint, T::ZovLaType_Unknown}, {}},
      // No candidate admits the sub-kind (no maker makes such a call): nothing to list.
      {ZovLaOp_IntVarEval, 99, {}, {}},
      {ZovLaOp_No, 0, {T::ZovLaType_IntExpr}, {}},
  };
  for (const FailureCase& c : cases) {
    // A fresh helper for each row keeps earlier messages out of the comparison, and also out of
    // the limit on repeated messages tested further down.
    ZovLaTestCalls local;
    ZovLaObject* call = local.untypedCall(c.code, c.subKind, c.operands);
    // This lookup is what reports the failure, so it has to run before the messages are read. It
    // is made on an untyped call because call() already resolves and reports while building.
    EXPECT_EQ(call->findCatalogRecord(), nullptr);
    EXPECT_EQ(ZovLaErrorsOf(local.messages), c.errors) << ZovLaFunctionCodeNames[c.code];
  }
}

TEST_F(LaCatalogResolution, ATopLevelConstraintOperandIsNamedByItsOwnFunction) {
  ZovLaObject* alldiff = calls.call(ZovLaOp_Alldiff, 0, {calls.leaf(ZovLaType_IntExprArray)});
  // This and the next check of the type secure the premise. Were alldiff a boolExpr, it would
  // promote to intExpr and the addition below would be accepted.
  ASSERT_EQ(alldiff->getTypeCode(), ZovLaType_Constraint);
  ZovLaObject* range = calls.call(ZovLaOp_Range, 0, {calls.leaf(ZovLaType_IntExpr)});
  ASSERT_EQ(range->getTypeCode(), ZovLaType_BoolExpr);
  // A boolExpr is an expression; the constraint is not.
  ZovLaObject* sum = calls.call(ZovLaOp_Plus, 0, {range, alldiff});
  // A refused call still yields an object, of type unknown, so that callers can go on building on
  // it.
  EXPECT_EQ(sum->getTypeCode(), ZovLaType_Unknown);
  EXPECT_EQ(ZovLaErrorsOf(calls.messages),
            (Errors{{112, "Constraint 'alldiff' is top level constraint, it cannot be used in an expression."}}));
  // Built on the refused call, the next call fails silently.
  ZovLaObject* twice = calls.call(ZovLaOp_Times, 0, {sum, calls.leaf(ZovLaType_Int)});
  EXPECT_EQ(twice->getTypeCode(), ZovLaType_Unknown);
  EXPECT_EQ(calls.messages.getNbErrors(), 1);
  // A record that does not check takes the constraint.
  EXPECT_EQ(calls.call(ZovLaOp_CustomConstraint, 0, {alldiff})->getTypeCode(), ZovLaType_BoolExpr);
  EXPECT_EQ(calls.messages.getNbErrors(), 1);
}

TEST_F(LaCatalogResolution, CandidateLinesBeyondTheTwentiethAreDropped) {
  // Each call has three operands, which no addition takes, and so reports one message 53 and three
  // messages 41. Six calls give 18 candidate lines, the seventh brings them to 20, and its third
  // line is the first one over the limit.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(calls.untypedCall(ZovLaOp_Plus, 0, {T::ZovLaType_IntExpr, T::ZovLaType_IntExpr, T::ZovLaType_IntExpr})
                  ->findCatalogRecord(),
              nullptr);
  const ZovMessageStore& store = calls.messages.getErrors();
  // The limit is counted for each id: the seven headings are all kept although message 41 has run
  // out.
  EXPECT_EQ(store.getCount(53), 7);
  EXPECT_EQ(store.getCount(41), 21);  // twenty lines and the suppression line
  // The suppression text is stored under the id it silences and takes the place of the first
  // dropped line, which here was the last message sent.
  EXPECT_EQ(store.get(store.size() - 1).text, ZovMessageManager::ErrorsSuppressed);
}

TEST_F(LaCatalogResolution, ReportsAreLocatedAtTheirSubject) {
  // Locations made here differ only in their line, which is the part compared below.
  auto at = [](std::int64_t line) { return ZovLaLocation{"model.cpo", line, 1, nullptr, -1}; };
  // The location set before a call is the call's (the next object made takes it).
  ZovLaObject* array = calls.leaf(ZovLaType_IntExprArray);
  calls.model.setCurrentLocation(at(3));
  ZovLaObject* alldiff = calls.call(ZovLaOp_Alldiff, 0, {array});
  ZovLaObject* left = calls.leaf(ZovLaType_BoolExpr);
  calls.model.setCurrentLocation(at(9));
  calls.call(ZovLaOp_Plus, 0, {left, alldiff});
  std::vector<ZovLaObject*> operands = {calls.leaf(ZovLaType_BoolExpr), calls.leaf(ZovLaType_IntExpr)};
  calls.model.setCurrentLocation(at(12));
  calls.call(ZovLaOp_And, 0, operands);
  // A call made with no location set has the empty one.
  calls.call(ZovLaOp_Not, 0, {calls.leaf(ZovLaType_IntervalVar)});
  const ZovMessageStore& store = calls.messages.getErrors();
  // Stops the test on a different count, because the loop below reads entries 0 to 4.
  ASSERT_EQ(store.size(), 5);
  const std::int64_t lines[] = {3, 12, 12, -1, -1};
  const std::int64_t ids[] = {112, 53, 41, 53, 41};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(store.get(i).id, ids[i]);
    EXPECT_EQ(store.get(i).location.line, lines[i]) << i;
    EXPECT_EQ(store.get(i).location.isKnown(), lines[i] >= 0);
  }
}

}  // namespace
