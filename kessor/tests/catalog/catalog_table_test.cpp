/*
 * Checks the catalog as data: the counts, derived fields and class names of its records, the index
 * from operation code to records, and the state of the records during static initialisation. Most
 * tests walk the whole catalog and compare it with lists or rules written out here, so changing a
 * record usually means changing several expectations together. Two small helpers turn a position
 * into a record and into a class name without its prefix. The index tests hold the prebuilt ranges
 * against a plain scan, and the last tests check what other static initialisers see, as well as a
 * record's own operations on a call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "catalog_test_calls.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_catalog_argument.h"

namespace {

// The cast is unchecked: each catalog entry has to be a ZovLaTableRecord, and the position must
// lie within the catalog, since nothing here tests it.
const ZovLaTableRecord& recordAt(int position) { return static_cast<const ZovLaTableRecord&>(*ZovLaCatalog[position]); }

// Cuts the first 19 characters, a prefix of fixed length, so renaming the record classes with a
// prefix of another length means changing the number. A name shorter than that makes substr throw.
std::string className(int position) { return std::string(ZovLaCatalogRecordNames[position]).substr(19); }

TEST(LaCatalogTable, CountsOfTheCatalog) {
  // Building may be repeated: the index test further down checks that a second build leaves the
  // same ranges.
  ZovLaBuildCatalogIndex();
  int open = 0, array = 0, withSubKind = 0, setTimes = 0, optional = 0, shadowed = 0, openSignature = 0;
  for (int i = 0; i < ZovLaCatalogSize; ++i) {
    const ZovLaTableRecord& r = recordAt(i);
    ASSERT_NE(r.name, nullptr) << i;
    EXPECT_EQ(r.position, static_cast<std::uint64_t>(i));
    // Each comparison adds 0 or 1, so the sums count the records that have the property.
    open += r.unchecked != 0;
    array += r.elementType != 0;
    withSubKind += r.hasSubKind != 0;
    setTimes += r.setTimesFlag != 0;
    optional += r.minParams < r.maxParams;
    shadowed += ZovLaCatalogShadowedBy[i] >= 0;
    openSignature += r.openSignature != 0;
  }
  EXPECT_EQ(open, 12);
  EXPECT_EQ(array, 10);
  EXPECT_EQ(withSubKind, 159);
  EXPECT_EQ(setTimes, 47);
  EXPECT_EQ(optional, 63);
  // The same 19 is subtracted in the resolution test of each record's own call, so the two numbers
  // change together.
  EXPECT_EQ(shadowed, 19);
  // The 12 open records and the 10 array records together, since both kinds have an open
  // signature.
  EXPECT_EQ(openSignature, 22);
}

TEST(LaCatalogTable, SetTimesMarksAsListed) {
  // Comparison and logical operators (23-38), 83-111 but the two distances at 91 and 92,
  // exoticObject, customConstraint, member and notMember.
  for (int i = 0; i < ZovLaCatalogSize; ++i) {
    // The first range gives 16 records and the second 29 less 2, that is 27. With the four records
    // found by name this makes the 47 of the count test.
    bool listed = (i >= 23 && i <= 38) || (i >= 83 && i <= 111 && i != 91 && i != 92);
    // A std::string makes the comparisons below compare text, not pointers.
    std::string n = recordAt(i).name;
    listed = listed || n == "exoticObject" || n == "customConstraint" || n == "member" || n == "notMember";
    EXPECT_EQ(recordAt(i).setTimesFlag != 0, listed) << i;
  }
}

// Derives what each field must be from the record's form and signature text, so a new record is
// covered without a list to extend.
TEST(LaCatalogTable, InvariantsOfTheDerivedFields) {
  for (int i = 0; i < ZovLaCatalogSize; ++i) {
    const ZovLaTableRecord& r = recordAt(i);
    SCOPED_TRACE(r.signature);
    bool isOpen = r.getForm() == ZovLaSignatureForm::Open;
    bool isArray = r.getForm() == ZovLaSignatureForm::Array;
    EXPECT_EQ(r.openSignature != 0, isOpen || isArray);
    // The signature text and the form must agree: "(...)" appears for open records and for no
    // others, array records included.
    EXPECT_EQ(std::strstr(r.signature, "(...)") != nullptr, isOpen);
    if (isOpen || isArray) {
      EXPECT_EQ(r.unchecked != 0, isOpen);
      EXPECT_EQ(r.elementType != 0, isArray);
      EXPECT_EQ(r.minParams, 0);
      EXPECT_EQ(r.maxParams, 0);
      EXPECT_EQ(r.params, nullptr);
      EXPECT_EQ(r.minOperands, 0);
      EXPECT_EQ(r.maxOperands, INT64_MAX);
      EXPECT_EQ(r.precedence, -1);
      // The bounds checks below hold only for records with declared parameters: here the operand
      // limit is INT64_MAX while the parameter count is 0.
      continue;
    }
    EXPECT_EQ(r.unchecked, 0);
    EXPECT_EQ(r.elementType, 0);
    EXPECT_LE(r.minOperands, r.maxOperands);
    // Operands are a subset of the parameters. In noOverlap at 205, two of the three parameters
    // are operands, so the upper bounds are 2 and 3.
    EXPECT_LE(r.maxOperands, r.maxParams);
    EXPECT_LE(r.minParams, r.maxParams);
    // The pointer is null exactly when there is nothing to point to, so code reading the
    // descriptors has to go by the count.
    EXPECT_EQ(r.params == nullptr, r.maxParams == 0);
    // Defaults: one per optional parameter, -1.0 exactly where the text says "= -1".
    EXPECT_EQ(r.defaults == nullptr, r.minParams == r.maxParams);
    // Entry j belongs to parameter minParams + j. The text is searched as a whole, so in a record
    // with "= -1" each optional parameter must default to -1.0.
    for (std::int64_t j = 0; j < r.maxParams - r.minParams; ++j)
      EXPECT_EQ(r.defaults[j], std::strstr(r.signature, "= -1") ? -1.0 : 0.0);
    // Plain words are never operands; every operand names a type other than int and float.
    for (std::int64_t j = 0; j < r.maxParams; ++j) {
      bool operand = r.getWord(j) == ZovLaParamWord::Operand;
      EXPECT_EQ(r.params[j].isOperand, operand ? 1 : 0);
      if (operand) {
        // Depends on the numbering: unknown, int and float must stay below the types that can be
        // operands.
        EXPECT_GT(r.params[j].type, ZovLaType_Float);
      }
    }
  }
}

// The expected fields of one record. The list covers optional parameters too, and the operand
// bounds follow from it: the lower one counts operands among the first minParams entries, the
// upper one among all. For noOverlap, with 1 to 3 parameters marked 1, 1, 0, that gives 1 to 2
// operands.
struct FieldCase {
  int position;
  const char* name;
  std::int64_t precedence;
  int resultType;
  std::int64_t minParams, maxParams, minOperands, maxOperands;
  std::vector<std::pair<int, int>> params;  // type, isOperand
};

TEST(LaCatalogTable, FieldsOfTellingRows) {
  // Precedence is -1 for records written by name, such as pack and true, and 0 for the two
  // nameless constants. Operators start at 1 with unary - and !, with div at 3 and + at 4.
  const FieldCase cases[] = {
      {11, "+", 4, ZovLaType_IntExpr, 2, 2, 2, 2, {{ZovLaType_IntExpr, 1}, {ZovLaType_IntExpr, 1}}},
      {13, "-", 1, ZovLaType_IntExpr, 1, 1, 1, 1, {{ZovLaType_IntExpr, 1}}},
      {22, "^", 2, ZovLaType_FloatExpr, 2, 2, 2, 2, {{ZovLaType_FloatExpr, 1}, {ZovLaType_FloatExpr, 1}}},
      {35, "||", 8, ZovLaType_BoolExpr, 2, 2, 2, 2, {{ZovLaType_BoolExpr, 1}, {ZovLaType_BoolExpr, 1}}},
      {37, "=>", 6, ZovLaType_BoolExpr, 2, 2, 2, 2, {{ZovLaType_BoolExpr, 1}, {ZovLaType_BoolExpr, 1}}},
      {38, "!", 1, ZovLaType_BoolExpr, 1, 1, 1, 1, {{ZovLaType_BoolExpr, 1}}},
      {42, "", 0, ZovLaType_Int, 1, 1, 0, 0, {{ZovLaType_Int, 0}}},
      {43, "", 0, ZovLaType_Float, 1, 1, 0, 0, {{ZovLaType_Float, 0}}},
      {44, "true", -1, ZovLaType_BoolExpr, 0, 0, 0, 0, {}},
      {2, "floatVar", -1, ZovLaType_FloatExpr, 2, 2, 0, 0, {{ZovLaType_Float, 0}, {ZovLaType_Float, 0}}},
      {15, "div", 3, ZovLaType_IntExpr, 2, 2, 2, 2, {{ZovLaType_IntExpr, 1}, {ZovLaType_IntExpr, 1}}},
      {99,
       "pack",
       -1,
       ZovLaType_Constraint,
       3,
       4,
       3,
       4,
       {{ZovLaType_IntExprArray, 1}, {ZovLaType_IntExprArray, 1}, {ZovLaType_IntArray, 1}, {ZovLaType_IntExpr, 1}}},
      {133, "startOf", -1, ZovLaType_IntExpr, 1, 2, 1, 1, {{ZovLaType_IntervalVar, 1}, {ZovLaType_Int, 0}}},
      {214, ">=", 5, ZovLaType_Constraint, 2, 2, 1, 1, {{ZovLaType_Int, 0}, {ZovLaType_CumulExpr, 1}}},
      {205,
       "noOverlap",
       -1,
       ZovLaType_Constraint,
       1,
       3,
       1,
       2,
       {{ZovLaType_SequenceVar, 1}, {ZovLaType_TransitionMatrix, 1}, {ZovLaType_Int, 0}}},
      {250, "_varIndex", -1, ZovLaType_IntVarEval, 0, 1, 0, 0, {{ZovLaType_Float, 0}}},
      {305, "searchPhaseSetTimes", -1, ZovLaType_SearchPhase, 0, 1, 0, 1, {{ZovLaType_IntervalVarArray, 1}}},
      {82,
       "coordinatePiecewiseLinear",
       -1,
       ZovLaType_FloatExpr,
       5,
       5,
       3,
       3,
       {{ZovLaType_FloatExpr, 1},
        {ZovLaType_Float, 0},
        {ZovLaType_FloatArray, 1},
        {ZovLaType_FloatArray, 1},
        {ZovLaType_Float, 0}}},
  };
  for (const FieldCase& c : cases) {
    const ZovLaTableRecord& r = recordAt(c.position);
    SCOPED_TRACE(r.signature);
    EXPECT_STREQ(r.name, c.name);
    EXPECT_EQ(r.precedence, c.precedence);
    EXPECT_EQ(r.resultType, c.resultType);
    EXPECT_EQ(r.minParams, c.minParams);
    EXPECT_EQ(r.maxParams, c.maxParams);
    EXPECT_EQ(r.minOperands, c.minOperands);
    EXPECT_EQ(r.maxOperands, c.maxOperands);
    // Has to stop the test on a mismatch, because the loop below indexes the record's descriptors
    // by the length of the expected list.
    ASSERT_EQ(static_cast<std::size_t>(r.maxParams), c.params.size());
    for (std::size_t j = 0; j < c.params.size(); ++j) {
      EXPECT_EQ(r.params[j].type, c.params[j].first);
      EXPECT_EQ(r.params[j].isOperand, c.params[j].second);
    }
  }
  // The word of each plain parameter of _stateCondition2.
  const ZovLaTableRecord& sc = recordAt(ZovLaCatalogPos__stateCondition2);
  // One operand followed by eight plain parameters. The words tell signed, unsigned and bit
  // parameters apart, which the type and operand columns compared above do not show.
  const ZovLaParamWord words[] = {ZovLaParamWord::Operand, ZovLaParamWord::Sint, ZovLaParamWord::Sint,
                                  ZovLaParamWord::Bit,     ZovLaParamWord::Bit,  ZovLaParamWord::Uint,
                                  ZovLaParamWord::Uint,    ZovLaParamWord::Bit,  ZovLaParamWord::Bit};
  ASSERT_EQ(sc.maxParams, 9);
  for (int j = 0; j < 9; ++j) EXPECT_EQ(sc.getWord(j), words[j]) << j;
  EXPECT_EQ(recordAt(ZovLaCatalogPos_intArray1).elementType, ZovLaType_Int);
  // The elements of a tuple set are themselves arrays, so its element type is intArray and not
  // int.
  EXPECT_EQ(recordAt(ZovLaCatalogPos_tupleSet1).elementType, ZovLaType_IntArray);
  EXPECT_EQ(recordAt(ZovLaCatalogPos__cumulAtomArray1).resultType, ZovLaType_CumulAtomArray);
  EXPECT_STREQ(recordAt(ZovLaCatalogPos__cumulAtomArray1).name, "_cumulAtomArray");
}

// Class names: the base word (the function name, or the word of the operator or constant) and a
// count per base word in position order; and the set of names start-up builds.
TEST(LaCatalogTable, RecordClassNames) {
  // Only operator and prefix records are looked up here. A symbol without an entry makes at()
  // throw, so a new operator needs its word added.
  const std::map<std::string, std::string> words = {
      {"+", "Plus"},         {"-", "Minus"},   {"*", "Times"},  {"div", "IntDiv"}, {"%", "Mod"},
      {"/", "FloatDiv"},     {"^", "Power"},   {"==", "Equal"}, {"!=", "Diff"},    {">=", "GreaterOrEqual"},
      {"<=", "LessOrEqual"}, {">", "Greater"}, {"<", "Less"},   {"||", "Or"},      {"&&", "And"},
      {"=>", "IfThen"},      {"!", "Not"},
  };
  std::map<std::string, int> counts;
  for (int i = 0; i < ZovLaCatalogSize; ++i) {
    const ZovLaTableRecord& r = recordAt(i);
    std::string base = r.name;
    // Constants have an empty name, which would otherwise leave the class name as a bare number.
    if (r.getForm() == ZovLaSignatureForm::Constant) base = "Constant";
    // Unary minus has to be caught before the lookup, because "-" in the map stands for the binary
    // operator and the two are numbered separately.
    if (r.getForm() == ZovLaSignatureForm::Prefix && base == "-")
      base = "UnaryMinus";
    else if (r.getForm() == ZovLaSignatureForm::Prefix || r.getForm() == ZovLaSignatureForm::Operator)
      base = words.at(base);
    // The count is raised before use, so numbering starts at 1. Names are counted with regard to
    // case: value and Value each have their own number 1.
    EXPECT_EQ(className(i), base + std::to_string(++counts[base])) << r.signature;
  }
  const char* const startOrder[] = {
#include "record_start_order.inc"
  };
  // Guards the loop at the end, which reads the listed names by catalog position.
  ASSERT_EQ(sizeof(startOrder) / sizeof(startOrder[0]), static_cast<std::size_t>(ZovLaCatalogSize));
  std::vector<std::string> sorted;
  for (int i = 0; i < ZovLaCatalogSize; ++i) sorted.push_back(className(i));
  // Sorts by character code, with capitals first, then the underscore, then small letters. The
  // included list must be in that same order, because the two are compared entry by entry.
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < ZovLaCatalogSize; ++i) EXPECT_EQ(sorted[i], startOrder[i]);
  EXPECT_EQ(className(ZovLaCatalogPos_Plus3), "Plus3");
  EXPECT_EQ(ZovLaCatalogPos_Plus3, 39);
  EXPECT_EQ(ZovLaCatalogPos_selectSmallest6, 308);
}

// Far more records than the 12 open ones accept everything. Those without any operand belong here
// too, such as Constant1, true1 and floatVar1, whose rows above have operand bounds of 0 and 0.
TEST(LaCatalogTable, TheRecordsThatCheckNothing) {
  const char* const listed[] = {
      "Constant1",
      "Constant2",
      "customConstraint1",
      "customValueChooser1",
      "customValueEval1",
      "customVarChooser1",
      "customVarEval1",
      "domainMax1",
      "domainMin1",
      "domainSize1",
      "exoticObject1",
      "false1",
      "floatArray1",
      "floatVar1",
      "impactOfLastBranch1",
      "intArray1",
      "intervalVar1",
      "intVar1",
      "RandomValue1",
      "segmentedFunction1",
      "selectRandomValue1",
      "selectRandomVar1",
      "stepFunction1",
      "transitionMatrix1",
      "true1",
      "Value1",
      "value1",
      "ValueImpact1",
      "valueImpact1",
      "ValueLocalImpact1",
      "ValueLowerObjVariation1",
      "ValueSuccessRate1",
      "valueSuccessRate1",
      "ValueUpperObjVariation1",
      "varImpact1",
      "varLocalImpact1",
      "varSuccessRate1",
      "_boundPruning1",
      "_degree1",
      "_dichotomy1",
      "_floatVar1",
      "_intervalArray1",
      "_intVar1",
      "_maxSizeVarEvaluator1",
      "_randomValue1",
      "_randomVar1",
      "_regretOnMax1",
      "_regretOnMin1",
      "_sizeOverDegree1",
      "_valueLocalImpact1",
      "_valueLowerObjVariation1",
      "_valuePruning1",
      "_valueUpperObjVariation1",
      "_varIndex1",
      "_varLowerObjVariation1",
      "_varUpperObjVariation1",
  };
  // The list above ignores case in its order, so both sides are sorted the same way before they
  // are compared. A record listed twice would still show, since duplicates are kept.
  std::vector<std::string> expected(std::begin(listed), std::end(listed));
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> actual;
  for (int i = 0; i < ZovLaCatalogSize; ++i)
    if (recordAt(i).acceptsAll()) actual.push_back(className(i));
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual.size(), 56u);
  EXPECT_EQ(actual, expected);
}

// The records that start-up leaves as data: the array records with their uniform element type, and
// the open records that take any operands; all of them admit 0 to 2^63-1 operands.
TEST(LaCatalogTable, ArrayAndOpenRecords) {
  const std::pair<int, int> arrays[] = {
      {ZovLaCatalogPos_intArray1, ZovLaType_Int},
      {ZovLaCatalogPos_floatArray1, ZovLaType_Float},
      {ZovLaCatalogPos_intExprArray1, ZovLaType_IntExpr},
      {ZovLaCatalogPos_floatExprArray1, ZovLaType_FloatExpr},
      {ZovLaCatalogPos__cumulAtomArray1, ZovLaType_CumulAtom},
      {ZovLaCatalogPos_intervalVarArray1, ZovLaType_IntervalVar},
      {ZovLaCatalogPos_sequenceVarArray1, ZovLaType_SequenceVar},
      {ZovLaCatalogPos_tupleSet1, ZovLaType_IntArray},
      {ZovLaCatalogPos_intValueSelectorArray1, ZovLaType_IntValueSelector},
      {ZovLaCatalogPos_intVarSelectorArray1, ZovLaType_IntVarSelector},
  };
  const int open[] = {
      ZovLaCatalogPos_intVar1,           ZovLaCatalogPos__intVar1,          ZovLaCatalogPos_intervalVar1,
      ZovLaCatalogPos__intervalArray1,   ZovLaCatalogPos_stepFunction1,     ZovLaCatalogPos_segmentedFunction1,
      ZovLaCatalogPos_transitionMatrix1, ZovLaCatalogPos_customConstraint1, ZovLaCatalogPos_customVarEval1,
      ZovLaCatalogPos_customValueEval1,  ZovLaCatalogPos_customVarChooser1, ZovLaCatalogPos_customValueChooser1,
  };
  // Array records are not unchecked: they have no parameter list, but their elements are held
  // against the element type.
  for (const auto& [position, element] : arrays) {
    const ZovLaCatalogRecord& r = *ZovLaCatalog[position];
    EXPECT_EQ(r.elementType, element) << r.signature;
    EXPECT_EQ(r.unchecked, 0);
    EXPECT_EQ(r.minOperands, 0);
    EXPECT_EQ(r.maxOperands, INT64_MAX);
  }
  // For open records it is the reverse: there is no element type to hold operands against, and the
  // unchecked mark lets them all through.
  for (int position : open) {
    const ZovLaCatalogRecord& r = *ZovLaCatalog[position];
    EXPECT_EQ(r.elementType, 0) << r.signature;
    EXPECT_EQ(r.unchecked, 1);
    EXPECT_EQ(r.minOperands, 0);
    EXPECT_EQ(r.maxOperands, INT64_MAX);
  }
}

// A range runs from first up to but not including last, so equal pointers mean no candidates. Code
// 0 has none, and each other code must have at least one record.
TEST(LaCatalogIndex, RangesByCodeInPositionOrder) {
  std::size_t total = 0, longest = 0;
  int longestCode = -1;
  for (int c = 0; c < ZovLaOpCodeCount; ++c) {
    ZovLaCatalogRange range = ZovLaCatalogCandidates(c);
    std::size_t size = static_cast<std::size_t>(range.last - range.first);
    if (c == 0)
      EXPECT_EQ(size, 0u);
    else
      EXPECT_GE(size, 1u) << ZovLaFunctionCodeNames[c];
    // Against a scan of the catalog: the records of the code, in position order.
    std::vector<const ZovLaCatalogRecord*> scan;
    // A slow but independent answer: walking the catalog upwards gives position order, the order
    // in which resolution tries the candidates.
    for (int i = 0; i < ZovLaCatalogSize; ++i)
      if (ZovLaCatalog[i]->code == c) scan.push_back(ZovLaCatalog[i]);
    EXPECT_EQ(std::vector<const ZovLaCatalogRecord*>(range.first, range.last), scan) << c;
    if (c > 0) {
      // Each range starts where the one before ends, so the ranges lie in one array without gaps
      // or overlap. Together with the total below, this places each record exactly once.
      EXPECT_EQ(range.first, ZovLaCatalogCandidates(c - 1).last);
    }
    total += size;
    // The comma joins both assignments under the one condition. With a strict comparison, the
    // lowest code would be kept if two ranges were equally long.
    if (size > longest) longest = size, longestCode = c;
  }
  EXPECT_EQ(total, static_cast<std::size_t>(ZovLaCatalogSize));
  EXPECT_EQ(longest, 17u);
  EXPECT_EQ(longestCode, ZovLaOp_IntVarEval);
  // Codes on either side of the valid ones give an empty range, so callers can loop over the
  // result without checking the code first.
  ZovLaCatalogRange outside = ZovLaCatalogCandidates(ZovLaOpCodeCount);
  EXPECT_EQ(outside.first, outside.last);
  outside = ZovLaCatalogCandidates(-1);
  EXPECT_EQ(outside.first, outside.last);
  // Building again gives the same index.
  ZovLaCatalogRange before = ZovLaCatalogCandidates(ZovLaOp_Plus);
  ZovLaBuildCatalogIndex();
  ZovLaCatalogRange after = ZovLaCatalogCandidates(ZovLaOp_Plus);
  // The same address, not just equal content: a range taken before the second build still points
  // at the index.
  EXPECT_EQ(before.first, after.first);
  // Stops the test unless there are three entries, because the next line reads the third.
  ASSERT_EQ(after.last - after.first, 3);
  EXPECT_EQ(after.first[2], ZovLaCatalog[ZovLaCatalogPos_Plus3]);
}

// The arguments are pointers to record pointers, as a qsort comparison over the index array
// receives them. The result is exactly -1, 0 or 1, and it is 0 here only for a record compared
// with itself.
TEST(LaCatalogIndex, CompareOrdersByCodeThenPosition) {
  const ZovLaCatalogRecord* plus1 = ZovLaCatalog[ZovLaCatalogPos_Plus1];
  const ZovLaCatalogRecord* plus3 = ZovLaCatalog[ZovLaCatalogPos_Plus3];
  const ZovLaCatalogRecord* minus1 = ZovLaCatalog[ZovLaCatalogPos_Minus1];
  const ZovLaCatalogRecord* intVar = ZovLaCatalog[ZovLaCatalogPos_intVar1];
  EXPECT_EQ(ZovLaCompareCatalogRecords(&plus1, &plus3), -1);
  EXPECT_EQ(ZovLaCompareCatalogRecords(&plus3, &plus1), 1);
  EXPECT_EQ(ZovLaCompareCatalogRecords(&plus3, &minus1), -1);  // code 7 before 8 though later in the catalog
  EXPECT_EQ(ZovLaCompareCatalogRecords(&minus1, &intVar), 1);
  EXPECT_EQ(ZovLaCompareCatalogRecords(&plus1, &plus1), 0);
}

}  // namespace

namespace {

// Read while this file's statics are initialised, in an order relative to the catalog's own
// start-up that nothing fixes: the records must be complete all the same.
struct StartUpLookup {
  // All null at first, and an empty range leaves null as well, so a record that was not ready
  // fails the string comparison later and is not dereferenced.
  const char* names[4] = {};
  StartUpLookup() {
    const int codes[] = {ZovLaOp_IntVar, ZovLaOp_IntervalVar, ZovLaOp_IntArray, ZovLaOp_IntervalVarArray};
    for (int i = 0; i < 4; ++i) {
      // Goes through the index and not straight to the catalog, so the index too has to be usable
      // at this early point.
      ZovLaCatalogRange range = ZovLaCatalogCandidates(codes[i]);
      names[i] = range.first != range.last ? (*range.first)->name : nullptr;
    }
  }
};
// Being at namespace scope is the point: the constructor runs before main, and moving the object
// into a test would no longer check start-up.
const StartUpLookup startUp;

// Compares what was read at start-up. Looking the names up again here would pass even if the
// records had been incomplete at that time.
TEST(LaCatalogStartUp, RecordsAreCompleteForStaticInitialisers) {
  EXPECT_STREQ(startUp.names[0], "intVar");
  EXPECT_STREQ(startUp.names[1], "intervalVar");
  EXPECT_STREQ(startUp.names[2], "intArray");
  EXPECT_STREQ(startUp.names[3], "intervalVarArray");
}

TEST(LaCatalogStartUp, SharedBodiesOfTheLaterOperations) {
  ZovLaTestCalls calls;
  ZovLaObject* sum = calls.call(ZovLaOp_Plus, 0, {calls.leaf(ZovLaType_IntVar), calls.leaf(ZovLaType_Int)});
  const ZovLaCatalogRecord* record = sum->findCatalogRecord();
  // intVar and int both promote to intExpr, so the first addition record is chosen. The checks
  // below use this record, so a null or other one must stop the test.
  ASSERT_EQ(record, ZovLaCatalog[ZovLaCatalogPos_Plus1]);
  ZovKSRModelArgumentListGuard list(record->getArgumentList(*sum));
  ASSERT_EQ(list->getCount(), 2);
  // The list refers to the call's own operand objects, by identity and in operand order.
  EXPECT_EQ((*list.get())[0].object, sum->getArgument(0));
  EXPECT_EQ((*list.get())[1].object, sum->getArgument(1));
  EXPECT_EQ(record->compareData(*sum, *sum), 0);
  // Asked through the record or through the call itself, the hash must be the same value, so both
  // paths have to be kept in step.
  EXPECT_EQ(record->hashData(*sum), 14695981039346656037u);
  EXPECT_EQ(sum->hashData(), 14695981039346656037u);
}

}  // namespace
