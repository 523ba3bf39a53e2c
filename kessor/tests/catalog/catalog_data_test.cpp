// Comparison and hashing of the data of calls, and of whole calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "catalog_test_calls.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"

namespace {

// The FNV-1a starting value for 64 bits, and so the hash of no bytes at all: an empty array and a
// record without data are expected to give exactly this.
constexpr std::uint64_t Basis = 14695981039346656037u;

// FNV-1a over the bytes of the given values as they lie in memory (little-endian here).
struct Reference {
  // Holds the hash so far. add() returns the object itself, so a chain folds its values from left
  // to right, and their order is part of what a test expects.
  std::uint64_t h = Basis;
  // T fixes how many bytes are folded and in which form: 3 as std::int64_t, 3 as std::uint32_t and
  // 3.0 give three different hashes. Where T is deduced, as for getIndex(), the width is that of
  // the argument's type.
  template <class T>
  Reference& add(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    // The exclusive or comes before the multiplication, as FNV-1a has it, and the unsigned product
    // wraps modulo 2^64. A zero byte still changes the hash through the multiplication, so a
    // folded 0 differs from no data.
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211u;
    return *this;
  }
};

const ZovLaCatalogRecord* record(int position) { return ZovLaCatalog[position]; }

TEST(LaCallData, EqualCallsCompareAndHashEqual) {
  ZovLaTestCalls calls;
  ZovLaObject* x = calls.leaf(ZovLaType_IntVar);
  ZovLaObject* a = calls.call(ZovLaOp_Abs, 0, {x});
  ZovLaObject* b = calls.call(ZovLaOp_Abs, 0, {x});
  EXPECT_EQ(a->compare(*b), 0);
  // abs has no data, so the expected value below starts from Basis. The call's own index is not
  // among its parts, which lets two separately made calls meet in one hash. Operands do go in by
  // index, so calls on x and on y part.
  EXPECT_EQ(a->hash(), b->hash());
  // The whole hash: the data's hash, then code, sub-kind, operand count and operand indices.
  EXPECT_EQ(
      a->hash(),
      Reference{}.add<std::uint64_t>(ZovLaOp_Abs).add<std::uint64_t>(0).add<std::int64_t>(1).add(x->getIndex()).h);
  ZovLaObject* y = calls.leaf(ZovLaType_IntVar);
  ZovLaObject* c = calls.call(ZovLaOp_Abs, 0, {y});
  // Code and sub-kind are the same for both and neither has data, so the operands decide. The test
  // asks for exactly -1 and 1, not just for the sign.
  EXPECT_EQ(a->compare(*c), -1);
  EXPECT_EQ(c->compare(*a), 1);
  EXPECT_NE(a->hash(), c->hash());
}

TEST(LaCallData, PlainIntegersDecide) {
  ZovLaTestCalls calls;
  ZovLaObject* interval = calls.leaf(ZovLaType_IntervalVar);
  ZovLaObject* s0 = calls.call(ZovLaOp_IntervalExpr, 0, {interval}, {0});
  ZovLaObject* s5 = calls.call(ZovLaOp_IntervalExpr, 0, {interval}, {5});
  // Fatal, since the expectations after it hold for the data of startOf1.
  ASSERT_EQ(s0->findCatalogRecord(), record(ZovLaCatalogPos_startOf1));
  EXPECT_EQ(s0->compare(*s5), -1);
  EXPECT_EQ(s5->compareData(*s0), 1);
  EXPECT_NE(s0->hash(), s5->hash());
  // Neither the interval nor the code goes into the data hash: it is the plain value alone, folded
  // as eight bytes.
  EXPECT_EQ(s5->hashData(), Reference{}.add<std::int64_t>(5).h);
  // Negative values order as signed integers.
  ZovLaObject* minus = calls.call(ZovLaOp_IntervalExpr, 0, {interval}, {-3});
  // Read as unsigned, -3 would be 2^64 - 3 and lie above 0.
  EXPECT_EQ(minus->compareData(*s0), -1);
}

TEST(LaCallData, VariablesEqualOnlyThemselves) {
  ZovMessageManager messages{nullptr, 0};
  ZovLaModel model{&messages};
  ZovLaIntVar* x = model.addIntVar(0, 5, 0, nullptr, "x");
  ZovLaIntVar* y = model.addIntVar(0, 5, 0, nullptr, "y");
  // Equal bounds do not make equal variables. What a variable folds as its data is its index, as
  // the hash below shows, and neither its bounds nor its name.
  EXPECT_NE(x->compare(*y), 0);
  EXPECT_EQ(x->compare(*x), 0);
  EXPECT_EQ(x->hashData(), Reference{}.add(x->getIndex()).h);
}

TEST(LaCallData, ConstantsByTheirKind) {
  ZovMessageManager messages{nullptr, 0};
  ZovLaModel model{&messages};
  ZovLaConstant* three = ZovLaConstant::make(&model, 3);
  ZovLaConstant* otherThree = ZovLaConstant::make(&model, 3);
  ZovLaConstant* four = ZovLaConstant::make(&model, 4);
  ZovLaConstant* half = ZovLaConstant::make(&model, 2.5);
  EXPECT_EQ(three->hashData(), Reference{}.add<std::int64_t>(3).h);
  EXPECT_EQ(half->hashData(), Reference{}.add(2.5).h);
  // The record chooses the form, not the constant: asked through Constant2, the integer 3 is
  // folded as 3.0, whose bytes differ from those of the integer.
  EXPECT_EQ(record(ZovLaCatalogPos_Constant2)->hashData(*three), Reference{}.add(3.0).h);
  EXPECT_EQ(three->compare(*otherThree), 0);
  EXPECT_EQ(three->hash(), otherThree->hash());
  EXPECT_EQ(three->compare(*four), -1);
  // Zero and negative zero compare equal and hash apart as doubles.
  ZovLaConstant* zero = ZovLaConstant::make(&model, 0.0);
  ZovLaConstant* negativeZero = ZovLaConstant::make(&model, -0.0);
  const ZovLaCatalogRecord* floats = record(ZovLaCatalogPos_Constant2);
  EXPECT_EQ(floats->compareData(*zero, *negativeZero), 0);
  // 0.0 == -0.0 holds, but the sign bit differs and the hash works on bytes. A comparison result
  // of 0 therefore does not promise equal hashes.
  EXPECT_NE(floats->hashData(*zero), floats->hashData(*negativeZero));
  // A NaN is neither below nor above anything.
  ZovLaConstant* nan = ZovLaConstant::make(&model, std::numeric_limits<double>::quiet_NaN());
  // With a NaN both < and > are false, which leaves 0, the same answer as for equal values. A 0
  // here thus does not mean that the two are equal: NaN gives it against 2.5 from either side.
  EXPECT_EQ(floats->compareData(*nan, *half), 0);
  EXPECT_EQ(floats->compareData(*half, *nan), 0);
}

TEST(LaCallData, ArraysCountFirst) {
  ZovMessageManager messages{nullptr, 0};
  ZovLaModel model{&messages};
  // Takes the vector by value so that a braced list can be passed directly. For an empty list
  // data() may be null, and the count of 0 is what makes the array empty.
  auto ints = [&](std::vector<std::int64_t> v) {
    return ZovLaIntArray::make(&model, static_cast<std::int64_t>(v.size()), v.data());
  };
  ZovLaIntArray* shortArray = ints({1, 3});
  ZovLaIntArray* longArray = ints({1, 2, 0});
  // At the second element the shorter array has 3 against 2 and would come out above. The counts,
  // 2 against 3, are compared first and give -1.
  EXPECT_EQ(shortArray->compareData(*longArray), -1);
  EXPECT_EQ(ints({1, 2})->compareData(*ints({1, 3})), -1);
  EXPECT_EQ(ints({4, -1})->compare(*ints({4, -1})), 0);
  // The count is not folded.
  EXPECT_EQ(longArray->hashData(), Reference{}.add<std::int64_t>(1).add<std::int64_t>(2).add<std::int64_t>(0).h);
  // Follows from leaving the count out: without elements nothing is folded.
  EXPECT_EQ(ints({})->hashData(), Basis);
  double f[] = {0.5, -1.0};
  ZovLaFloatArray* floats = ZovLaFloatArray::make(&model, 2, f);
  EXPECT_EQ(floats->hashData(), Reference{}.add(0.5).add(-1.0).h);
}

TEST(LaCallData, FloatParametersInSignatureOrder) {
  ZovMessageManager messages{nullptr, 0};
  ZovLaModel model{&messages};
  ZovLaIntVar* x = model.addIntVar(0, 5, 0, nullptr, "x");
  ZovLaRange* a = ZovLaRange::make(&model, x, 1, 4);
  ZovLaRange* b = ZovLaRange::make(&model, x, 1, 3);
  ZovLaRange* c = ZovLaRange::make(&model, x, 1, 4);
  // The lower bounds are both 1, so the upper ones decide: 4 against 3 gives 1.
  EXPECT_EQ(a->compare(*b), 1);
  EXPECT_EQ(a->compare(*c), 0);
  EXPECT_EQ(a->hash(), c->hash());
  // The bounds are passed as integers but folded as doubles, lower bound first; 4.0 before 1.0
  // would give another hash. The variable is an operand and stays out of the data hash.
  EXPECT_EQ(a->hashData(), Reference{}.add(1.0).add(4.0).h);
}

TEST(LaCallData, SubKindAndMaskedData) {
  ZovLaTestCalls calls;
  // The bit of sameSequence lives in the sub-kind and is folded as a 64-bit word.
  const ZovLaCatalogRecord* same = record(ZovLaCatalogPos_sameSequence3);
  // Neither call has operands or plain values, so the sub-kind, 1 or 0, is the one difference. The
  // record is asked directly instead of being looked up through the call.
  ZovLaObject* on = calls.untypedCall(ZovLaOp_SameSequence, 1, {});
  ZovLaObject* off = calls.untypedCall(ZovLaOp_SameSequence, 0, {});
  EXPECT_EQ(same->hashData(*on), Reference{}.add<std::uint64_t>(1).h);
  EXPECT_EQ(same->compareData(*off, *on), -1);
  // The selectors fold their sub-kind as 32 bits, then the float.
  const ZovLaCatalogRecord* selector = record(ZovLaCatalogPos_selectSmallest5);
  // Sub-kind 7 is folded in four bytes and the float in eight, so 7 as a 64-bit word would not
  // match. No float is passed, and the hash is expected to hold 0.0 for it.
  ZovLaObject* sel = calls.untypedCall(ZovLaOp_SelectSmallest, 7, {});
  EXPECT_EQ(selector->hashData(*sel), Reference{}.add<std::uint32_t>(7).add(0.0).h);
  // The bits of a state condition compare and fold as their masks.
  const ZovLaCatalogRecord* condition = record(ZovLaCatalogPos__stateCondition1);
  // A set flag folds as its mask and a clear one as 0: the plain values 1, 0, 3, 4, 1, 1 become 2,
  // 0, 3, 4, 8, 16. The middle numbers 3 and 4 are not flags and stay as they are. A clear flag
  // still takes its eight bytes, so it keeps its place in the hash.
  ZovLaObject* flags = calls.untypedCall(ZovLaOp_StateCondition, 8, {}, {1, 0, 3, 4, 1, 1});
  EXPECT_EQ(condition->hashData(*flags), Reference{}
                                             .add<std::int64_t>(2)
                                             .add<std::int64_t>(0)
                                             .add<std::int64_t>(3)
                                             .add<std::int64_t>(4)
                                             .add<std::int64_t>(8)
                                             .add<std::int64_t>(16)
                                             .h);
  // The flags 5, 7 and 9 stand against 1, 1 and 1, and the data still compares equal, so the raw
  // value of a flag does not count. All three are odd, so the test holds whether a flag is read by
  // its lowest bit or as any non-zero value.
  ZovLaObject* other = calls.untypedCall(ZovLaOp_StateCondition, 8, {}, {5, 0, 3, 4, 7, 9});
  EXPECT_EQ(condition->compareData(*flags, *other), 0);
  // The local impact compares its integer as a double.
  const ZovLaCatalogRecord* impact = record(ZovLaCatalogPos_varLocalImpact1);
  // The eight bytes folded are those of -1.0, not those of the integer -1 that is passed in.
  ZovLaObject* level = calls.untypedCall(ZovLaOp_VarLocalImpact, 0, {}, {-1});
  EXPECT_EQ(impact->hashData(*level), Reference{}.add(-1.0).h);
}

// The records that have data of their own, as the catalog lists them: every other record compares
// 0 and hashes to the offset basis.
const std::set<std::string> RecordsWithData = {"Constant1",
                                               "Constant2",
                                               "_varIndex1",
                                               "selectLargest1",
                                               "selectLargest3",
                                               "selectSmallest1",
                                               "selectSmallest3",
                                               "selectLargest2",
                                               "selectLargest4",
                                               "selectSmallest2",
                                               "selectSmallest4",
                                               "varIndex1",
                                               "VarIndexEval1",
                                               "valueIndex1",
                                               "valueIndexEval1",
                                               "_explicitVarEval1",
                                               "explicitVarEval1",
                                               "explicitValueEval1",
                                               "startEval1",
                                               "endEval1",
                                               "sizeEval1",
                                               "lengthEval1",
                                               "_floatVar1",
                                               "floatVar1",
                                               "range1",
                                               "range2",
                                               "_notRange1",
                                               "standardDeviation1",
                                               "coordinatePiecewiseLinear1",
                                               "slopePiecewiseLinear1",
                                               "count2",
                                               "allMinDistance1",
                                               "count1",
                                               "startOf1",
                                               "endOf1",
                                               "sizeOf1",
                                               "lengthOf1",
                                               "_binarySPEqual1",
                                               "_maxDistance1",
                                               "_minDistance1",
                                               "equalOrEscape1",
                                               "heightAtStart1",
                                               "heightAtEnd1",
                                               "isomorphism2",
                                               "noOverlap1",
                                               "_choice1",
                                               "_multiSpan1",
                                               "isomorphism1",
                                               "abstraction1",
                                               "GreaterOrEqual3",
                                               "LessOrEqual3",
                                               "GreaterOrEqual4",
                                               "LessOrEqual4",
                                               "overlapLength1",
                                               "_startModulo1",
                                               "_endModulo1",
                                               "_sizeModulo1",
                                               "_lengthModulo1",
                                               "_max1",
                                               "_min1",
                                               "startOfNext1",
                                               "endOfNext1",
                                               "sizeOfNext1",
                                               "lengthOfNext1",
                                               "typeOfNext1",
                                               "startOfPrev1",
                                               "endOfPrev1",
                                               "sizeOfPrev1",
                                               "lengthOfPrev1",
                                               "typeOfPrev1",
                                               "overlapLength2",
                                               "sequence1",
                                               "sameSequence3",
                                               "sameCommonSubSequence1",
                                               "selectSmallest5",
                                               "selectSmallest6",
                                               "selectLargest5",
                                               "selectLargest6",
                                               "varLocalImpact1",
                                               "intArray1",
                                               "floatArray1",
                                               "_intervalArray1",
                                               "segmentedFunction1",
                                               "stepFunction1",
                                               "transitionMatrix1",
                                               "_stateCondition1",
                                               "_stateCondition2",
                                               "alwaysEqual1",
                                               "alwaysEqual2",
                                               "alwaysConstant1",
                                               "alwaysConstant2",
                                               "alwaysIn1",
                                               "alwaysIn3",
                                               "alwaysIn2",
                                               "alwaysIn4",
                                               "alwaysNoState2",
                                               "intVar1",
                                               "_intVar1",
                                               "intervalVar1",
                                               "sequenceVar1",
                                               "stateFunction1",
                                               "customConstraint1",
                                               "customVarEval1",
                                               "customValueEval1",
                                               "customVarChooser1",
                                               "customValueChooser1",
                                               "pulse1",
                                               "pulse2",
                                               "pulse3",
                                               "stepAt1",
                                               "stepAtStart1",
                                               "stepAtStart2",
                                               "stepAtEnd1",
                                               "stepAtEnd2"};

// Walks the whole table, so a new record is looked at without a new test. One that folds data but
// is not named in the set gives a hash other than Basis and fails under its name, unless its code
// is skipped below. For names in the set no hash is computed here.
TEST(LaCallData, EveryOtherRecordHasNoData) {
  // A call whose plain values are all 1 and whose index is not 0 shows any data a record reads.
  ZovLaTestCalls calls;
  calls.leaf(ZovLaType_IntVar);
  int withData = 0;
  for (int p = 0; p < ZovLaCatalogSize; ++p) {
    const ZovLaCatalogRecord& r = *record(p);
    // ZovLaCatalogRecordNames runs parallel to ZovLaCatalog. Adding the length of the prefix moves
    // the pointer past it, so "ZovLaCatalogRecord_abs1" is looked up as "abs1"; this needs the
    // prefix on each name.
    std::string name = ZovLaCatalogRecordNames[p] + std::strlen("ZovLaCatalogRecord_");
    if (RecordsWithData.count(name)) {
      ++withData;
      continue;
    }
    // A record with one of these codes that the set does not name is passed over without a hash
    // check, but still counts among the 198 below.
    if (r.code == ZovLaOp_Constant || r.code == ZovLaOp_IntArray || r.code == ZovLaOp_FloatArray) continue;
    ZovLaObject* call = calls.untypedCall(r.code, static_cast<int>(r.subKind), {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(r.hashData(*call), Basis) << name;
  }
  // Each name in the set has to match a record of the table: a misspelt name, or one whose record
  // is gone, leaves withData too small.
  EXPECT_EQ(withData, static_cast<int>(RecordsWithData.size()));
  // Ties the test to the size of the catalog: adding or removing a record without data changes
  // this number.
  EXPECT_EQ(ZovLaCatalogSize - withData, 198);
}

}  // namespace
