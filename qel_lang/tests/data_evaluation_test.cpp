// Data computed while a model is generated: navigation in sets (plain and circular), remainders,
// integer arithmetic folded at load time, membership of tuple literals in keyed sets, names bound
// by tuple patterns, and the errors these report. Every value is known independently (worked out
// by hand from the definitions of the operators).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kivqel/model.h"
#include "kivqel/private/element_table.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

using DataEvaluationTest = SmallModelTest;

// A model whose data statements are the case's, ending with the integer "s".
std::string dataModel(const char* declarations) {
  return std::string(declarations) + "\ndvar float+ x in 0..1;\nmaximize x;\nsubject to {}\n";
}

struct ValueCase {
  const char* name;
  const char* declarations;
  KivInt value;
};

class DataEvaluationValueTest : public DataEvaluationTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(DataEvaluationValueTest, ComputesTheValue) {
  const ValueCase& c = GetParam();
  ASSERT_TRUE(generate(dataModel(c.declarations))) << out_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(model_->getElementTable()->get("s").getInt(), c.value) << out_.str();
}

const ValueCase ValueCases[] = {
    // Circular steps wrap around as often as needed, in both directions, whatever their size.
    {"PrevcByTheSize", "{int} S = {4, 8, 9};\nint s = prevc(S, 4, 3);", 4},
    {"PrevcByMoreThanTheSize", "{int} S = {4, 8, 9};\nint s = prevc(S, 4, 4);", 9},
    {"PrevcByTwiceTheSizeAndOne", "{int} S = {4, 8, 9};\nint s = prevc(S, 4, 7);", 9},
    {"NextcByTheLargestStep", "{int} S = {4, 8, 9};\nint s = nextc(S, 9, 9223372036854775807);", 4},
    {"PrevcByTheLargestStep", "{int} S = {4, 8, 9};\nint s = prevc(S, 4, 9223372036854775807);", 9},
    {"NextcByANegativeStep", "{int} S = {4, 8, 9};\nint s = nextc(S, 4, -1);", 9},
    {"NextcOfTheLast", "{int} S = {4, 8, 9};\nint s = nextc(S, 9);", 4},
    {"PrevcOverARange", "range R = 1..5;\n{int} S = asSet(R);\nint s = prevc(S, 1, 6);", 5},
    {"NextcOverSymbols", "{string} W = {\"a\", \"b\", \"c\"};\nint s = ord(W, nextc(W, \"c\", 4));", 0},
    {"NextcOverFloats", "{float} F = {0.5, 1.5};\nint s = ftoi(2 * nextc(F, 1.5, 3));", 1},
    {"PrevcOverTuples", "tuple P {int a; int b;}\n{P} T = {<1,2>,<3,4>,<5,6>};\nint s = prevc(T, <1,2>, 4).a;", 5},
    {"PlainNextInside", "{int} S = {4, 8, 9};\nint s = next(S, 4, 2);", 9},
    // A range whose upper bound is below its lower bound holds nothing.
    {"CardOfAReversedRange", "range R = 5..-3;\nint s = card(R);", 0},
    {"CardOfAnEmptyRange", "range R = 1..0;\nint s = card(R) + card(asSet(R));", 0},
    // Aggregate unions and intersections over set-valued fields of tuples, in the order first met.
    {"UnionOfIntegerSetFields",
     "tuple G {string g; {int} m;}\n{G} GS = {<\"a\", {1, 8}>, <\"b\", {3, 8}>};\n"
     "{int} U = union(x in GS) x.m;\nint s = 100 * card(U) + 10 * first(U) + last(U);",
     313},
    {"InterOfIntegerSetFields",
     "tuple G {string g; {int} m;}\n{G} GS = {<\"a\", {1, 8, 3}>, <\"b\", {3, 8}>};\n"
     "{int} U = inter(x in GS) x.m;\nint s = 100 * card(U) + 10 * first(U) + last(U);",
     283},
    {"UnionOfFloatAndTextSetFields",
     "tuple G {{float} f; {string} t;}\n{G} GS = {<{0.5}, {\"a\", \"b\"}>, <{1.5, 0.5}, {\"c\", \"a\"}>};\n"
     "int s = 10 * card(union(x in GS) x.f) + ord(union(x in GS) x.t, \"c\");",
     22},
    // An empty array extension initialises an array over an empty index set.
    {"EmptyArrayOverAnEmptySet", "{int} E = {};\nint c[E] = [];\nint s = sum(e in E) c[e] + 7;", 7},
    {"EmptyArrayOverAnEmptyTupleSet",
     "tuple P {key int a; int b;}\n{P} T = {};\nfloat c[T] = [];\n"
     "int s = ftoi(sum(t in T) c[t]) + 3;",
     3},
    {"EmptyArrayOverAnEmptyRange", "string c[1..0] = [];\nint s = card({c[i] | i in 1..0}) + 2;", 2},
    // The remainder of truncating division has the dividend's sign.
    {"NegativeDividendModulo", "int a = -7;\nint b = 3;\nint s = a mod b;", -1},
    {"NegativeDivisorModulo", "int a = 7;\nint b = -3;\nint s = a mod b;", 1},
    {"BothNegativeModulo", "int a = -7;\nint b = -3;\nint s = a mod b;", -1},
    {"ModuloOfLiterals", "int s = -7 mod 3;", -1},
    {"ModuloInASum", "int s = sum(i in -5..5) (i mod 3) * i;", 38},
    // Folded integer arithmetic is exact up to the limit.
    {"ProductBelowTheLimit", "int p = 67108864;\nint s = p * 134217727;", 9007199187632128},
    {"ComparisonOfLargeIntegers", "int p = 9007199254740991;\nint s = p - 1 < p;", 1},
// Folded comparisons: each of the six adds its own bit when it holds; integers beyond the exact
// range of floats still compare exactly, texts compare equal or not.
#define KIV_SIX_COMPARISONS \
  "int s = (a < b) + 2 * (a <= b) + 4 * (a > b) + 8 * (a >= b) + 16 * (a == b) + 32 * (a != b);"
    {"ComparisonsOfSmallerInteger", "int a = 3;\nint b = 5;\n" KIV_SIX_COMPARISONS, 35},
    {"ComparisonsOfEqualIntegers", "int a = 4;\nint b = 4;\n" KIV_SIX_COMPARISONS, 26},
    {"ComparisonsOfLargerFloat", "float a = 2.5;\nfloat b = 1.5;\n" KIV_SIX_COMPARISONS, 44},
    {"ComparisonsOfIntegerAndEqualFloat", "int a = 2;\nfloat b = 2.0;\n" KIV_SIX_COMPARISONS, 26},
    {"ComparisonsOfIntegersBeyondFloats", "int a = 9007199254740993;\nint b = 9007199254740992;\n" KIV_SIX_COMPARISONS,
     44},
#undef KIV_SIX_COMPARISONS
    {"ComparisonsOfTexts", "string a = \"x\";\nstring b = \"y\";\nint s = (a == b) + 2 * (a != b) + 4 * (a == a);", 6},
    // Tuple literals are looked up by the set's keys; an integer stands for a float field.
    {"LiteralInAKeyedSet", "tuple KI {key int a; int b;}\n{KI} A = {<1,2>,<3,4>};\nint s = <1,2> in A;", 1},
    {"LiteralNotInAKeyedSet", "tuple KI {key int a; int b;}\n{KI} A = {<1,2>,<3,4>};\nint s = <1,2> not in A;", 0},
    {"LiteralWithAnotherFieldInAKeyedSet", "tuple KI {key int a; int b;}\n{KI} A = {<1,2>,<3,4>};\nint s = <1,3> in A;",
     0},
    {"LiteralWithAMissingKeyInAKeyedSet", "tuple KI {key int a; int b;}\n{KI} A = {<1,2>,<3,4>};\nint s = <2,2> in A;",
     0},
    {"IntegerForAFloatField", "tuple SF {string n; float f;}\n{SF} D = {<\"x\",2.0>};\nint s = <\"x\",2> in D;", 1},
    {"IntegerForAFloatFieldNotIn",
     "tuple SF {string n; float f;}\n{SF} D = {<\"x\",2.0>};\nint s = <\"x\",2> not in D;", 0},
    {"IntegerForAKeyedFloatField",
     "tuple KF {key float f; int b;}\n{KF} D = {<2.0, 1>, <3.5, 2>};\nint s = (<2, 1> in D) + (<3, 2> in D);", 1},
    // A name bound by a pattern is the pattern's own, also when an element of that name follows.
    {"PatternNameOfALaterElement",
     "tuple T {string o; string d; float c; int q;}\n{T} A = {<\"a\",\"z\",1.5,3>, <\"b\",\"y\",2.5,4>, "
     "<\"c\",\"z\",0.5,5>};\nint s = sum(<o, d, c, q> in A : d == \"z\") q;\nfloat c = 2;",
     8},
    {"PatternNameOfAnEarlierElement",
     "tuple T {string o; int q;}\n{T} A = {<\"a\",3>, <\"b\",4>};\nstring o = \"b\";\nint s = sum(<o, q> in A) q;", 4},
};

INSTANTIATE_TEST_SUITE_P(Data, DataEvaluationValueTest, ::testing::ValuesIn(ValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// Float data with the sign of their zeros and infinities: a product of integers (a comparison
// counts as the integer 0 or 1) is an integer, whose 0 has no sign, while a float product or a
// library rounding can give -0.0; a quotient of data by a zero follows the zero's sign. Each value
// is worked out by hand; zeros are compared with their sign.
struct FloatCase {
  const char* name;
  const char* declarations;
  KivNum value;
};

class DataEvaluationFloatTest : public DataEvaluationTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(DataEvaluationFloatTest, ComputesTheValueWithItsSign) {
  const FloatCase& c = GetParam();
  ASSERT_TRUE(generate(dataModel(c.declarations))) << out_.str();
  EXPECT_EQ(out_.str(), "");
  const KivQelValue& v = model_->getElementTable()->get("s");
  const KivNum got = v.getKind() == KivQelValue::Integer ? static_cast<KivNum>(v.getInt()) : v.getNum();
  EXPECT_EQ(got, c.value);
  EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << got;
}

// 670875022.5e-33 is about 6.7e-25: above 0 and below every half.
const FloatCase FloatCases[] = {
    {"CeilOfATinyNumber", "float s = ceil(670875022.5e-33);", 1},
    {"NegatedCeilOfATinyNumber", "float s = -ceil(670875022.5e-33);", -1},
    {"CeilOfATinyNegativeNumber", "float s = ceil(-670875022.5e-33);", -0.0},
    {"CeilOfANegativeNumber", "float s = ceil(-2.5);", -2},
    {"FloorOfATinyNumber", "float s = floor(670875022.5e-33);", 0},
    {"FloorOfATinyNegativeNumber", "float s = floor(-670875022.5e-33);", -1},
    {"FloorOfANegativeNumber", "float s = floor(-2.5);", -3},
    // round(x) is floor(x + 0.5): a tiny or small negative number rounds to +0.
    {"RoundOfATinyNumber", "float s = round(670875022.5e-33);", 0},
    {"RoundOfATinyNegativeNumber", "float s = round(-670875022.5e-33);", 0},
    {"RoundOfASmallNegativeNumber", "float s = round(-0.3);", 0},
    {"RoundOfANegativeHalf", "float s = round(-2.5);", -2},
    {"RoundOfANegativeNumber", "float s = round(-2.6);", -3},
    // The product of a negative integer and a false comparison is the integer 0.
    {"NegativeIntTimesAFalseComparison", "int d = -1;\nfloat f = 919.47336;\nfloat s = d * (f >= 97286655.5);", 0},
    {"FalseComparisonTimesANegativeInt", "int d = -1;\nfloat s = (1 > 2) * d;", 0},
    {"NegativeLiteralTimesAFalseComparison", "float s = -3 * (2.5 > 3.5);", 0},
    {"FalseComparisonTimesANegatedTrueOne", "float s = (1 > 2) * (-(2 > 1));", 0},
    // With a float operand the product is a float one.
    {"FalseComparisonTimesANegativeFloat", "float s = (1 > 2) * -1.5;", -0.0},
    {"NegativeIntTimesZero", "int d = -1;\nint z = 0;\nfloat s = d * z;", 0},
    {"NegativeFloatTimesZero", "float g = -1;\nfloat s = g * 0.0;", -0.0},
    {"NegativeIntTimesAFloatZero", "int d = -1;\nfloat s = d * 0.0;", -0.0},
    // Divided by that integer 0, a negative number is -inf whatever the sign of the integer factor.
    {"NegatedCeilByANegativeIntTimesAFalseComparison",
     "int d = -1;\nfloat f = 919.47336;\nfloat s = ((-ceil(670875022.5e-33)) / (d * (f >= 97286655.5)));", -INFINITY},
    {"NegatedCeilByAPositiveIntTimesAFalseComparison",
     "int d = 1;\nfloat f = 919.47336;\nfloat s = ((-ceil(670875022.5e-33)) / (d * (f >= 97286655.5)));", -INFINITY},
    {"CeilByANegativeIntTimesAFalseComparison",
     "int d = -1;\nfloat f = 919.47336;\nfloat s = ceil(670875022.5e-33) / (d * (f >= 97286655.5));", INFINITY},
    {"NegativeByANegativeIntTimesAFalseComparisonOfASum",
     "int d = -1;\nfloat s = -1.5 / (d * ((sum(i in 1..2) i) >= 5));", -INFINITY},
    {"NegativeByANegativeIntTimesAFalseComparisonOfAMaximum",
     "int d = -1;\nfloat s = -1.5 / (d * (maxl(1, 2, 3) >= 5));", -INFINITY},
    {"NegativeByANegativeIntTimesZero", "int d = -1;\nint z = 0;\nfloat s = -1.5 / (d * z);", -INFINITY},
    {"NegativeByAnIntZero", "int z = 0;\nfloat s = -1.5 / z;", -INFINITY},
    {"PositiveByAnIntZero", "int z = 0;\nfloat s = 1.5 / z;", INFINITY},
    {"NegativeByANegatedIntZero", "int z = -0;\nfloat s = -1.5 / z;", -INFINITY},
    // A float zero keeps its sign.
    {"NegativeByAFloatZero", "float z = 0.0;\nfloat s = -1.5 / z;", -INFINITY},
    {"NegativeByAFloatMinusZero", "float z = -0.0;\nfloat s = -1.5 / z;", INFINITY},
    {"PositiveByAFloatMinusZero", "float z = -0.0;\nfloat s = 1.5 / z;", -INFINITY},
    {"NegativeByAFloatProductMinusZero", "float g = -1;\nfloat s = -1.5 / (g * 0.0);", INFINITY},
    {"NegativeByTheCeilOfATinyNegativeNumber", "float s = -1.5 / ceil(-670875022.5e-33);", INFINITY},
    {"NegativeByTheRoundOfATinyNegativeNumber", "float s = -1.5 / round(-670875022.5e-33);", -INFINITY},
};

INSTANTIATE_TEST_SUITE_P(Data, DataEvaluationFloatTest, ::testing::ValuesIn(FloatCases),
                         [](const ::testing::TestParamInfo<FloatCase>& info) { return info.param.name; });

// Float literals of the model keep every significant digit, however many zeros lead them.
TEST_F(DataEvaluationTest, FloatLiteralsWithLeadingZeros) {
  ASSERT_TRUE(
      generate(dataModel("float a = 0.00000000000000000125;\nfloat b = 000000000000000000012.5;\n"
                         "float c = 0.00000000000000012345;\nfloat d = 0.1000000000000000055511151231257827;")))
      << out_.str();
  KivQelElementTable* table = model_->getElementTable();
  EXPECT_EQ(table->get("a").getNum(), 1.25e-18);
  EXPECT_EQ(table->get("b").getNum(), 12.5);
  EXPECT_EQ(table->get("c").getNum(), 1.2345e-16);
  EXPECT_EQ(table->get("d").getNum(), 0.1);
}

// A remainder over a negative index is bound: the sum of (i mod 3) z[i] over -5..5 with z in 0..1
// is largest with z = 1 where the remainder is positive (1, 2, 1, 2 at 1, 2, 4, 5).
TEST_F(DataEvaluationTest, RemaindersOfNegativeIndexesInAnObjective) {
  ASSERT_TRUE(generate("dvar float z[-5..5] in 0..1;\nmaximize sum(i in -5..5) (i mod 3) * z[i];\nsubject to {}\n"))
      << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 6, 1e-9);
}

// Data that cannot be computed: the generation fails and the report names the values as written.
struct ErrorCase {
  const char* name;
  const char* declarations;
  const char* message;
};

class DataEvaluationErrorTest : public DataEvaluationTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DataEvaluationErrorTest, ReportsTheValues) {
  const ErrorCase& c = GetParam();
  // The objective reads "s", so that it is computed.
  EXPECT_FALSE(generate(std::string(c.declarations) + "\ndvar float+ x in 0..1;\nmaximize x + s;\nsubject to {}\n"));
  EXPECT_NE(out_.str().find(c.message), std::string::npos) << out_.str();
}

const ErrorCase ErrorCases[] = {
    {"NextOfTheLast", "{int} S = {4, 8, 9};\nint s = next(S, 9);", "No element follows 9 for next()."},
    {"PrevOfTheFirst", "{int} S = {4, 8, 9};\nint s = prev(S, 4, 1);", "No element follows 4 for prev()."},
    {"NextOfAMissingValue", "{int} S = {4, 8, 9};\nint s = nextc(S, 5);", "5"},
    {"ItemPastTheEnd", "{int} S = {4, 8, 9};\nint s = item(S, 3);", "Invalid index 3 for S."},
    {"ItemBeforeTheStart", "{int} S = {4, 8, 9};\nint s = item(S, -1);", "Invalid index -1 for S."},
    {"OrdOfAMissingValue", "{int} S = {4, 8, 9};\nint s = ord(S, 5);", "Value 5 is not in set S."},
    // A tuple that has no neighbour or is not in the set is shown by its fields.
    {"NextOfTheLastTuple", "tuple P {key int id; int q;}\n{P} T = {<1, 2>, <4, 5>};\nint s = next(T, <4, 5>).q;",
     "No element follows <4,5> for next()."},
    {"OrdOfAMissingTuple", "tuple P {key int id; int q;}\n{P} T = {<1, 2>};\nint s = ord(T, <1, 3>);",
     "Value <1,3> is not in set T."},
    // A union meeting a key that the left operand holds with other fields names the left operand.
    {"UnionWithAKeyHeldWithOtherFields",
     "tuple P {key int id; int q;}\n{P} T = {<1, 2>, <2, 3>};\n{P} U = {<1, 5>};\n{P} V = T union U;\nint s = card(V);",
     "Duplicate key in T: <1>."},
    {"SortedUnionWithAKeyHeldWithOtherFields",
     "tuple P {key int id; int q;}\n{P} T = {<1, 2>};\n{P} U = {<1, 5>};\nsorted {P} V = U union T;\nint s = card(V);",
     "Duplicate key in U: <1>."},
    {"ProductOverflow", "int p = 1073741824;\nint s = p * p;", "overflow"},
    {"SumOverflow", "int p = 9007199254740991;\nint s = p + 1;", "overflow"},
};

INSTANTIATE_TEST_SUITE_P(Data, DataEvaluationErrorTest, ::testing::ValuesIn(ErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
