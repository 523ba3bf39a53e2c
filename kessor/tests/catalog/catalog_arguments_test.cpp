// The argument lists the records give the model-file writer: the list's growth, the collapse of
// integer runs, the data of variables, constants and arrays, and the trailing-default rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "catalog_test_calls.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_catalog_argument.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_search.h"

namespace {

// The list in a compact form: "#i" for a reference to the object of index i ("#-" without object),
// numbers in shortest round-trip form, "lo..hi", "(a, b)", "(a, b, c)", a keyword alone, and
// "name=" before a named argument.
std::string show(const ZovKSRModelArgumentList& list) {
  std::ostringstream os;
  // Seventeen significant digits are enough for two different doubles to print differently, so a
  // value that changed slightly cannot pass as equal. The price is visible in an expected string
  // below: 1e300 prints as 1.0000000000000001e+300.
  os.precision(17);
  const char* separator = "";
  for (const ZovKSRModelArgument& a : list) {
    os << separator;
    separator = " ";
    if (a.kind == ZovKSRModelArgument::Keyword) {
      os << a.name;
      continue;
    }
    if (a.name) os << a.name << "=";
    switch (a.kind) {
      case ZovKSRModelArgument::Object:
        // A missing object still prints a token. The last isomorphism case below needs this: a map
        // that the call lacks holds its place before the 5, which gives " #- 5".
        if (a.object)
          os << "#" << a.object->getIndex();
        else
          os << "#-";
        break;
      case ZovKSRModelArgument::Number:
        os << a.number;
        break;
      case ZovKSRModelArgument::Range:
        os << a.low << ".." << a.high;
        break;
      case ZovKSRModelArgument::Pair:
        os << "(" << a.number << ", " << a.second << ")";
        break;
      // Kinds not named above end here, which is where a triple prints its three numbers.
      default:
        os << "(" << a.number << ", " << a.second << ", " << a.third << ")";
        break;
    }
    // A list read back from an object describes data, not text in a model file, so its arguments
    // must carry no location.
    EXPECT_FALSE(a.location.isKnown());
  }
  return os.str();
}

// The list that the record at `position` gives for `call`, released after reading.
std::string listOf(int position, const ZovLaObject& call) {
  ZovKSRModelArgumentListGuard list(ZovLaCatalog[position]->getArgumentList(call));
  EXPECT_NE(list.get(), nullptr);
  return show(*list.get());
}

// A run needs at least three values rising by exactly one. In 1 2 3 5 7 8 the first three become
// 1..3, while 7 8 stays as two numbers; 3 2 1 falls and is not a run. A repeated value ends a run
// and can start the next, so 5 6 7 7 8 9 gives 5..7 7..9.
TEST(LaArgumentLists, IntegerRunsOfThreeOrMoreBecomeRanges) {
  struct Case {
    std::vector<std::int64_t> values;
    const char* expected;
  } cases[] = {
      {{1, 2, 3, 5, 7, 8}, "1..3 5 7 8"},
      {{3, 2, 1}, "3 2 1"},
      {{4, 5}, "4 5"},
      {{}, ""},
      {{-2, -1, 0, 1, 9, 10, 11}, "-2..1 9..11"},
      {{5, 6, 7, 7, 8, 9}, "5..7 7..9"},
  };
  ZovLaTestCalls calls;
  for (const Case& c : cases) {
    ZovKSRModelArgumentListGuard list(ZovKSRModelArgumentList::create(&calls.model));
    list->appendIntegers(c.values.data(), static_cast<std::int64_t>(c.values.size()));
    EXPECT_EQ(show(*list.get()), c.expected) << c.expected;
    // An integer array lists its values the same way, in stored order.
    ZovLaIntArray* array =
        ZovLaIntArray::make(&calls.model, static_cast<std::int64_t>(c.values.size()), c.values.data());
    EXPECT_EQ(listOf(ZovLaCatalogPos_intArray1, *array), c.expected);
  }
}

// The list starts with room for 5 arguments; with doubling, the sixth append makes it 10 and the
// eleventh 20, so eleven appends are the fewest that show two growth steps.
TEST(LaArgumentLists, ListGrowsByDoublingAndKeepsItsArguments) {
  ZovLaTestCalls calls;
  ZovKSRModelArgumentListGuard list(ZovKSRModelArgumentList::create(&calls.model));
  EXPECT_EQ(list->getCapacity(), 5);
  ZovKSRModelArgument argument = ZovKSRModelArgument::makeNumber(0);
  for (int i = 0; i < 11; ++i) {
    argument.number = i;
    list->append(argument);  // the caller's record is reused at once
  }
  EXPECT_EQ(list->getCount(), 11);
  EXPECT_EQ(list->getCapacity(), 20);
  // The eleven numbers must come back in order. A list that kept a reference to the caller's
  // record would show 10 eleven times, and a growth step that lost its contents would break the
  // early numbers.
  EXPECT_EQ(show(*list.get()), "0 1 2 3 4 5 6 7 8 9 10");
}

// Without a value list the variable is its interval, so 0 to 10 prints as one range and 4 to 4 as
// the single number 4. With values the listing follows them rather than min and max: 4 5 stays two
// numbers because a run of two is not collapsed.
TEST(LaArgumentLists, IntegerVariableDomains) {
  struct Case {
    std::int64_t min, max;
    std::vector<std::int64_t> values;
    const char* expected;
  } cases[] = {
      {1, 8, {8, 1, 3, 2, 5, 7}, "1..3 5 7 8"},  // the variable keeps its values sorted
      {0, 10, {}, "0..10"},
      {4, 4, {}, "4"},
      {4, 5, {5, 4}, "4 5"},
      {-9007199254740991, 9007199254740991, {}, "-9007199254740991..9007199254740991"},
  };
  ZovLaTestCalls calls;
  for (const Case& c : cases) {
    ZovLaIntVar* x = calls.model.addIntVar(c.min, c.max, static_cast<std::int64_t>(c.values.size()),
                                           c.values.empty() ? nullptr : c.values.data());
    EXPECT_EQ(listOf(ZovLaCatalogPos_intVar1, *x), c.expected);
    ZovLaIntVar* y =
        ZovLaIntVar::make(&calls.model, c.min, c.max, static_cast<std::int64_t>(c.values.size()), c.values.data());
    EXPECT_EQ(listOf(ZovLaCatalogPos__intVar1, *y), c.expected);
  }
}

TEST(LaArgumentLists, ConstantsFloatVariablesAndFloatArrays) {
  ZovLaTestCalls calls;
  // Constant1 lists an integer and cuts towards zero, so -2.7 gives -2 and not -3; Constant2 lists
  // the value as it is.
  EXPECT_EQ(listOf(ZovLaCatalogPos_Constant1, *ZovLaConstant::make(&calls.model, -2.7)), "-2");
  EXPECT_EQ(listOf(ZovLaCatalogPos_Constant2, *ZovLaConstant::make(&calls.model, 2.5)), "2.5");
  EXPECT_EQ(listOf(ZovLaCatalogPos_floatVar1, *calls.model.addFloatVar(-1.5, 3)), "-1.5 3");
  const double values[] = {0.5, 0.5, -3, 1e300};
  EXPECT_EQ(listOf(ZovLaCatalogPos_floatArray1, *ZovLaFloatArray::make(&calls.model, 4, values)),
            "0.5 0.5 -3 1.0000000000000001e+300");
  // The count decides how much is read: with 0 the list is empty although the pointer leads to
  // four values.
  EXPECT_EQ(listOf(ZovLaCatalogPos_floatArray1, *ZovLaFloatArray::make(&calls.model, 0, values)), "");
}

TEST(LaArgumentLists, OperandsAndPlainValuesInSignatureOrder) {
  ZovLaTestCalls calls;
  ZovLaIntVar* x = calls.model.addIntVar(0, 5);
  ZovLaIntVar* y = calls.model.addIntVar(0, 5);
  ZovLaObject* vars[] = {x, y};
  ZovLaObjectArray* array = calls.model.makeArray(2, vars);
  // Indices depend on how many objects the model has already made, so expected strings are built
  // from the live objects instead of being written out.
  auto ref = [](const ZovLaObject* o) { return "#" + std::to_string(o->getIndex()); };

  EXPECT_EQ(listOf(ZovLaCatalogPos_Plus1, *ZovLaPlus::make(&calls.model, x, y)), ref(x) + " " + ref(y));
  EXPECT_EQ(listOf(ZovLaCatalogPos_UnaryMinus1, *ZovLaUnaryMinus::make(&calls.model, x)), ref(x));
  EXPECT_EQ(listOf(ZovLaCatalogPos_intExprArray1, *array), ref(x) + " " + ref(y));
  EXPECT_EQ(listOf(ZovLaCatalogPos_true1, *ZovLaTrue::make(&calls.model)), "");
  // One object is listed through two records. The record, not the object, sets the order: count1
  // gives the array before the 3 and count2 the 3 before the array.
  ZovLaCount* count = ZovLaCount::make(&calls.model, array, 3);
  EXPECT_EQ(listOf(ZovLaCatalogPos_count1, *count), ref(array) + " 3");
  EXPECT_EQ(listOf(ZovLaCatalogPos_count2, *count), "3 " + ref(array));
  ZovLaStandardDeviation* deviation = ZovLaStandardDeviation::make(&calls.model, array, 0.25, 4);
  EXPECT_EQ(listOf(ZovLaCatalogPos_standardDeviation1, *deviation), ref(array) + " 0.25 4");
  // A record whose integer is the sub-kind lists it as a number.
  ZovLaIntVarEval* eval = ZovLaIntVarEval::make(&calls.model, 1);
  ZovLaSelectLargest* selector = ZovLaSelectLargest::make(&calls.model, eval, 7, 0.5);
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(listOf(ZovLaCatalogPos_selectLargest5, *selector), ref(eval) + " 7 0.5");
}

TEST(LaArgumentLists, TrailingDefaultsAreLeftOut) {
  ZovLaTestCalls calls;
  ZovLaIntVar* x = calls.model.addIntVar(0, 5);
  ZovLaObject* vars[] = {x};
  ZovLaObjectArray* array = calls.model.makeArray(1, vars);
  std::string a = "#" + std::to_string(array->getIndex());
  double nan = std::numeric_limits<double>::quiet_NaN();
  // The default here is -1, and just an exact match with it is left out. Both zeros and a NaN
  // differ from -1, so each of them is written, the negative zero with its sign.
  struct FloatCase {
    double value;
    std::string expected;
  } floats[] = {{-1, a}, {0, a + " 0"}, {-0.0, a + " -0"}, {2.5, a + " 2.5"}, {nan, a + " nan"}};
  for (const FloatCase& c : floats)
    EXPECT_EQ(listOf(ZovLaCatalogPos_varIndex1, *ZovLaVarIndex::makeForArray(&calls.model, array, c.value)),
              c.expected);
  EXPECT_EQ(listOf(ZovLaCatalogPos__varIndex1, *ZovLaVarIndex::make(&calls.model, -1)), "");
  EXPECT_EQ(listOf(ZovLaCatalogPos_varLocalImpact1, *ZovLaVarLocalImpact::make(&calls.model, -1)), "");
  EXPECT_EQ(listOf(ZovLaCatalogPos_varLocalImpact1, *ZovLaVarLocalImpact::make(&calls.model, 0)), "0");
  // A float default of 0: -0.0 counts as 0, a NaN is written.
  ZovLaIntVarEval* eval = ZovLaIntVarEval::make(&calls.model, 1);
  std::string e = "#" + std::to_string(eval->getIndex());
  EXPECT_EQ(listOf(ZovLaCatalogPos_selectLargest2, *ZovLaSelectLargest::makeWithTolerance(&calls.model, 0, eval, 0)),
            e);
  EXPECT_EQ(listOf(ZovLaCatalogPos__explicitVarEval1, *ZovLaExplicitVarEval::make(&calls.model, array, -0.0)), a);
  EXPECT_EQ(listOf(ZovLaCatalogPos__explicitVarEval1, *ZovLaExplicitVarEval::make(&calls.model, array, nan)),
            a + " nan");

  // Two trailing integers: the first is written when either differs from its default.
  struct IntCase {
    // Position carries meaning, so an argument before a written one cannot be dropped: 0 5 keeps
    // its 0, otherwise 5 would be read as the first value. With 3 0 the last 0 goes, and with 0 0
    // both go.
    std::vector<std::int64_t> plain;
    const char* tail;
  } ints[] = {{{0, 5}, " 0 5"}, {{3, 0}, " 3"}, {{0, 0}, ""}};
  ZovLaObject* sequence = calls.leaf(ZovLaType_SequenceVar);
  ZovLaObject* interval = calls.leaf(ZovLaType_IntervalVar);
  std::string head = "#" + std::to_string(sequence->getIndex()) + " #" + std::to_string(interval->getIndex());
  // The calls are made with the code of count, yet the listing follows startOfNext1: the record
  // asked for the list fixes its layout, so a generic call with the right number of operands and
  // integers is enough.
  for (const IntCase& c : ints)
    EXPECT_EQ(listOf(ZovLaCatalogPos_startOfNext1, *calls.call(ZovLaOp_Count, 0, {sequence, interval}, c.plain)),
              head + c.tail);

  // An optional operand is written when the call has it, or when a later argument is written (as
  // a reference without object when the call lacks it).
  ZovLaObject* left = calls.leaf(ZovLaType_IntervalVarArray);
  ZovLaObject* right = calls.leaf(ZovLaType_IntervalVarArray);
  ZovLaObject* map = calls.leaf(ZovLaType_IntExprArray);
  std::string lr = "#" + std::to_string(left->getIndex()) + " #" + std::to_string(right->getIndex());
  std::string m = " #" + std::to_string(map->getIndex());
  EXPECT_EQ(listOf(ZovLaCatalogPos_isomorphism1, *calls.call(ZovLaOp_Count, 0, {left, right, map}, {0})), lr + m);
  EXPECT_EQ(listOf(ZovLaCatalogPos_isomorphism1, *calls.call(ZovLaOp_Count, 0, {left, right}, {0})), lr);
  EXPECT_EQ(listOf(ZovLaCatalogPos_isomorphism1, *calls.call(ZovLaOp_Count, 0, {left, right, map}, {5})),
            lr + m + " 5");
  EXPECT_EQ(listOf(ZovLaCatalogPos_isomorphism1, *calls.call(ZovLaOp_Count, 0, {left, right}, {5})), lr + " #- 5");
}

TEST(LaArgumentLists, PackListsItsOptionalOperandWhenPresent) {
  ZovLaTestCalls calls;
  ZovLaIntVar* x = calls.model.addIntVar(0, 5);
  ZovLaObject* vars[] = {x};
  ZovLaObjectArray* loads = calls.model.makeArray(1, vars);
  ZovLaObjectArray* where = calls.model.makeArray(1, vars);
  const std::int64_t one[] = {1};
  ZovLaIntArray* sizes = ZovLaIntArray::make(&calls.model, 1, one);
  std::string base = "#" + std::to_string(loads->getIndex()) + " #" + std::to_string(where->getIndex()) + " #" +
                     std::to_string(sizes->getIndex());
  // The last operand is optional: a null pointer leaves three references in the list, while x adds
  // a fourth.
  EXPECT_EQ(listOf(ZovLaCatalogPos_pack1, *ZovLaPack::make(&calls.model, loads, where, sizes, nullptr)), base);
  EXPECT_EQ(listOf(ZovLaCatalogPos_pack1, *ZovLaPack::make(&calls.model, loads, where, sizes, x)),
            base + " #" + std::to_string(x->getIndex()));
}

}  // namespace
