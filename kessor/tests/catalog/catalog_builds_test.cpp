// Building La objects from argument lists: every record of a fixed signature, given arguments made
// from its signature, builds an object that its argument list builds again equal; every ranged
// parameter refuses its out-of-range value; the literal and declaration builds read and refuse their
// arguments as a model file would give them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "catalog_test_calls.h"
#include "kiv/exception.h"
#include "zovp/catalog/catalog_table.h"
#include "zovp/la/la_catalog_argument.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_search.h"

namespace {

// This is the upper bound of a signed plain value and the default end of an interval variable's
// range. The tests use it as an accepted value and, one higher as 4503599627370495, meet the first
// whole number that is refused.
constexpr std::int64_t Horizon = 4503599627370494;

// The index is built before each lookup, so a test does not depend on another one having run
// first. The cast is unchecked: it relies on the catalogue entry at the position being a table
// record, which gives access to its parameter words and signature form.
const ZovLaTableRecord& buildsRecordAt(int position) {
  ZovLaBuildCatalogIndex();
  return *static_cast<const ZovLaTableRecord*>(ZovLaCatalog[position]);
}

// A location that names the argument it marks by its line.
ZovLaLocation at(std::int64_t line) {
  ZovLaLocation location;
  location.file = "model.cpo";
  location.line = line;
  location.column = 1;
  return location;
}

// One La model with an operand of every type that a fixed signature names, and the builds on it.
class Builds {
public:
  // The message manager must be declared before the model. Members are built in this order and
  // destroyed in reverse, so the manager exists when the model takes its address and outlives the
  // model.
  ZovMessageManager messages{nullptr, 0};
  ZovLaModel model{&messages};

  // Operands, one of each kind for each position of a signature where the kind allows it.
  ZovLaObject* intVar(int k) { return model.addIntVar(0, 5 + k); }
  ZovLaObject* floatVar(int k) { return model.addFloatVar(0, 5 + k); }
  ZovLaObject* interval(std::int64_t size) {
    return ZovLaIntervalVar::make(&model, 0, Horizon, 0, Horizon, size, size, size, size, true, false, nullptr, 100);
  }
  ZovLaObject* intervals() {
    ZovLaObject* items[] = {interval(1), interval(2)};
    return ZovLaIntervalVarArray::make(&model, 2, items);
  }
  ZovLaObject* sequence() { return ZovLaSequenceVar::make(&model, intervals(), nullptr, 0); }
  // A new atom comes from each call, but the atoms of one Builds lie on one shared interval, made
  // at the first call. The function sameCumulAtom accepts only atoms on the same interval
  // variable, so separate intervals would make its round trip fail.
  ZovLaObject* atom() {
    if (!sharedInterval_) sharedInterval_ = interval(3);
    return ZovLaVarCumulAtom::make(&model, 0, sharedInterval_, 1, 1);
  }

  // An operand of `type` for parameter `j` of a record; `arrayCount` elements for expression
  // arrays.
  ZovLaObject* operand(int type, int j, std::int64_t arrayCount) {
    // For many types the parameter's place j goes into domains and values, so two operands of one
    // type in a signature differ in their data and not just in identity: for j = 0 an integer
    // variable runs from 0 to 5, for j = 1 from 0 to 6.
    switch (type) {
      case ZovLaType_IntExpr:
      case ZovLaType_IntVar:
        return intVar(j);
      case ZovLaType_BoolExpr:
        return ZovLaEqual::makeInOrder(&model, intVar(j), intVar(j + 1));
      case ZovLaType_FloatExpr:
        return floatVar(j);
      case ZovLaType_CumulAtom:
      case ZovLaType_CumulExpr:
        return atom();
      case ZovLaType_IntervalVar:
        return interval(j + 1);
      case ZovLaType_SequenceVar:
        return sequence();
      case ZovLaType_StateFunction:
        return ZovLaStateFunction::make(&model, nullptr);
      case ZovLaType_IntervalVarArray:
        return intervals();
      case ZovLaType_SegmentedFunction:
        return ZovLaSegmentedFunction::makeFromArrays(&model, 1, 2, 0, nullptr, nullptr, nullptr);
      case ZovLaType_StepFunction: {
        const std::int64_t xs[] = {0, 5};
        const std::int64_t values[] = {100, 0};
        return ZovLaStepFunction::make(&model, 2, xs, values);
      }
      case ZovLaType_TransitionMatrix:
        return ZovLaTransitionMatrix::makeWithSize(&model, 2);
      case ZovLaType_IntervalArray: {
        const std::int64_t pairs[] = {0, 5, 7, 9};
        return ZovLaIntervalArray::make(&model, 2, pairs);
      }
      case ZovLaType_IntArray: {
        // Values start at j + 1 and rise by one, so two elements give 1 2 for j = 0 and 2 3 for j
        // = 1. The tuple set below gets two different tuples of equal length from this.
        std::vector<std::int64_t> values;
        for (std::int64_t v = 0; v < arrayCount; ++v) values.push_back(v + j + 1);
        return ZovLaIntArray::make(&model, arrayCount, values.data());
      }
      case ZovLaType_FloatArray: {
        std::vector<double> values;
        for (std::int64_t v = 0; v < arrayCount; ++v) values.push_back(0.5 + v + j);
        return ZovLaFloatArray::make(&model, arrayCount, values.data());
      }
      case ZovLaType_IntExprArray: {
        std::vector<ZovLaObject*> items;
        for (std::int64_t v = 0; v < arrayCount; ++v) items.push_back(intVar(j));
        return ZovLaObjectArray::make(&model, arrayCount, items.data());
      }
      case ZovLaType_FloatExprArray: {
        std::vector<ZovLaObject*> items;
        for (std::int64_t v = 0; v < arrayCount; ++v)
          items.push_back(ZovLaPlus::make(&model, floatVar(j), floatVar(j)));
        return model.makeArray(arrayCount, items.data());
      }
      case ZovLaType_SequenceVarArray: {
        ZovLaObject* items[] = {sequence()};
        return model.makeSequenceVarArray(1, items);
      }
      case ZovLaType_CumulAtomArray: {
        ZovLaObject* items[] = {atom()};
        return model.makeCumulAtomArray(1, items);
      }
      // The tuples are made by calling this function again with a fixed length of 2, whatever
      // arrayCount says: (1, 2) and (2, 3). An arrayCount of 1 shortens arrays but not tuples.
      case ZovLaType_TupleSet: {
        ZovLaObject* tuples[] = {operand(ZovLaType_IntArray, 0, 2), operand(ZovLaType_IntArray, 1, 2)};
        return model.makeTupleSet(2, tuples);
      }
      case ZovLaType_IntVarEval:
        return ZovLaIntVarEval::make(&model, 1);
      case ZovLaType_IntValueEval:
        return ZovLaIntValueEval::make(&model, 0);
      case ZovLaType_IntVarChooser:
        return ZovLaSelectSmallest::makeWithTolerance(&model, 0, ZovLaIntVarEval::make(&model, 1), 0);
      case ZovLaType_IntValueChooser:
        return ZovLaSelectSmallest::makeWithTolerance(&model, 0, ZovLaIntValueEval::make(&model, 0), 0);
      default:
        ADD_FAILURE() << "no operand of type " << ZovLaTypeNames[type];
        return nullptr;
    }
  }

  // A value inside the range class of a plain parameter.
  static double plainValue(ZovLaParamWord word) {
    // Each value lies within its class: a bit gets 1, since 2, the value for unsigned parameters,
    // would be refused. None is 0, so a parameter whose default is 0 is still written when the
    // object is listed again.
    switch (word) {
      case ZovLaParamWord::Sint:
        return 3;
      case ZovLaParamWord::Uint:
        return 2;
      case ZovLaParamWord::Bit:
        return 1;
      case ZovLaParamWord::Float:
        return 1.5;
      default:
        return 2;
    }
  }

  // Arguments for every parameter of a fixed signature, numbers located at line 100 + position.
  ZovKSRModelArgumentList* argumentsFor(const ZovLaTableRecord& record) {
    // The caller owns the returned list; the tests here put it in a guard at once. The loop runs
    // to maxParams, so optional parameters receive a value too, and the round trip covers the
    // longest form of the call.
    ZovKSRModelArgumentList* list = ZovKSRModelArgumentList::create(&model);
    // A simple objective takes one criterion, a lexicographic one several.
    bool oneCriterion = record.code == ZovLaOp_Objective && record.subKind < 2;
    for (std::int64_t j = 0; j < record.maxParams; ++j) {
      ZovLaParamWord word = record.getWord(j);
      ZovKSRModelArgument a;
      if (word == ZovLaParamWord::Operand)
        a = ZovKSRModelArgument::makeObject(
            operand(static_cast<int>(record.params[j].type), static_cast<int>(j), oneCriterion ? 1 : 2));
      else
        a = ZovKSRModelArgument::makeNumber(plainValue(word));
      a.location = at(100 + j);
      list->append(a);
    }
    return list;
  }

  ZovLaObject* build(const ZovLaCatalogRecord& record, const ZovKSRModelArgumentList& list,
                     ZovLaLocation location = at(1)) {
    return record.build(location, model, list);
  }
  // Builds from the arguments given in order.
  ZovLaObject* build(int position, std::vector<ZovKSRModelArgument> arguments, ZovLaLocation location = at(1)) {
    ZovKSRModelArgumentListGuard list(ZovKSRModelArgumentList::create(&model));
    for (const ZovKSRModelArgument& a : arguments) list->append(a);
    return build(buildsRecordAt(position), *list.get(), location);
  }

  ZovLaTestErrors errors() const { return ZovLaErrorsOf(messages); }
  // The one error reported, as "id: text @line" (empty when there is not exactly one).
  std::string onlyError() const {
    // The whole text is compared, so identifier, wording and line must match together. With a
    // count other than one the result is "errors: 0" or "errors: 2" and so on, which matches no
    // expected text and shows the count in the failure. Errors add up in one Builds, so a second
    // refusal needs a new one.
    const ZovMessageStore& store = messages.getErrors();
    if (store.size() != 1) return "errors: " + std::to_string(store.size());
    const ZovMessageRecord& r = store.get(0);
    return std::to_string(r.id) + ": " + r.text + " @" + std::to_string(r.location.line);
  }

private:
  ZovLaObject* sharedInterval_ = nullptr;
};

ZovKSRModelArgument located(ZovKSRModelArgument a, std::int64_t line) {
  a.location = at(line);
  return a;
}
ZovKSRModelArgument number(double value, std::int64_t line = 0) {
  return line ? located(ZovKSRModelArgument::makeNumber(value), line) : ZovKSRModelArgument::makeNumber(value);
}
ZovKSRModelArgument object(ZovLaObject* o) { return ZovKSRModelArgument::makeObject(o); }
ZovKSRModelArgument named(const char* name, ZovKSRModelArgument a, std::int64_t line = 0) {
  a.name = name;
  if (line) a.location = at(line);
  return a;
}
ZovKSRModelArgument keyword(const char* name, std::int64_t line = 0) {
  ZovKSRModelArgument a = ZovKSRModelArgument::makeKeyword(name);
  if (line) a.location = at(line);
  return a;
}
// The two components have separate locations, since a bad second value is reported at its own
// line: pair(0, 2.5, 3, 4) gives an error at 4, while pair(0.5, 2, 3, 4) gives one at 3.
ZovKSRModelArgument pair(double a, double b, std::int64_t line = 0, std::int64_t secondLine = 0) {
  ZovKSRModelArgument p = ZovKSRModelArgument::makePair(a, b);
  if (line) p.location = at(line);
  if (secondLine) p.secondLocation = at(secondLine);
  return p;
}

// Arguments of a literal or declaration and the one report they give; object arguments stand for
// a fresh integer variable of the model under test.
struct Refusal {
  int position;
  std::vector<ZovKSRModelArgument> arguments;
  const char* error;
};
void expectRefusals(const std::vector<Refusal>& refusals) {
  for (const Refusal& r : refusals) {
    Builds b;
    std::vector<ZovKSRModelArgument> arguments = r.arguments;
    // The tables are written before this model exists, so their objects cannot belong to it. They
    // are replaced, in a copy, by a variable of this model, a null object included; name and
    // location of the argument stay as the table gives them.
    for (ZovKSRModelArgument& a : arguments)
      if (a.kind == ZovKSRModelArgument::Object) a.object = b.intVar(0);
    EXPECT_EQ(b.build(r.position, arguments), nullptr) << r.error;
    EXPECT_EQ(b.onlyError(), r.error);
  }
}

// Open and array forms have no fixed list of parameters from which arguments could be made, so the
// two loops over the whole catalogue pass over them; the literal tests give their arguments by
// hand.
bool isFixedForm(const ZovLaTableRecord& r) {
  return r.getForm() != ZovLaSignatureForm::Open && r.getForm() != ZovLaSignatureForm::Array;
}

// The records whose object is another record's, by the build's own choice.
struct Normalised {
  int position;
  int builtAs;
};
// Where two records describe the same call, the object belongs to one of them: count2 takes the
// number first, but its object is found and listed as count1. A record missing from this table is
// still checked for its code, but not for the position at which it is found.
constexpr Normalised NormalisedBuilds[] = {
    {ZovLaCatalogPos_count2, ZovLaCatalogPos_count1},
    {ZovLaCatalogPos_scalProd2, ZovLaCatalogPos_scalProd1},
    {ZovLaCatalogPos_scalProd5, ZovLaCatalogPos_scalProd4},
    {ZovLaCatalogPos_next1, ZovLaCatalogPos_previous1},
    {ZovLaCatalogPos_isomorphism2, ZovLaCatalogPos_isomorphism1},
    {ZovLaCatalogPos_noOverlap2, ZovLaCatalogPos_noOverlap1},
};

// The records whose objects equal only themselves (variables, functions and cumul atoms): two
// builds from one list give two objects with the same data that do not compare equal.
constexpr int ComparedByIdentity[] = {
    ZovLaCatalogPos_intVar1,        ZovLaCatalogPos__intVar1,   ZovLaCatalogPos_sequenceVar1,
    ZovLaCatalogPos_stateFunction1, ZovLaCatalogPos_pulse1,     ZovLaCatalogPos_pulse2,
    ZovLaCatalogPos_pulse3,         ZovLaCatalogPos_stepAt1,    ZovLaCatalogPos_stepAtStart1,
    ZovLaCatalogPos_stepAtStart2,   ZovLaCatalogPos_stepAtEnd1, ZovLaCatalogPos_stepAtEnd2,
};

bool comparedByIdentity(std::uint64_t position) {
  for (int p : ComparedByIdentity)
    if (static_cast<std::uint64_t>(p) == position) return true;
  return false;
}

// Two objects are the same call: record, code, sub-kind, type, operands, plain values; and, unless
// the record compares by identity, equal data, hash and order.
void expectSameCall(const ZovLaObject& a, const ZovLaObject& b, const std::string& what) {
  // Operands are compared by address, so both objects must have been built from the very same
  // operand objects; equal but separate ones would fail. The caller must have checked both for
  // null, as they come in as references.
  const ZovLaCatalogRecord* record = a.findCatalogRecord();
  EXPECT_EQ(record, b.findCatalogRecord()) << what;
  EXPECT_EQ(a.getOpCode(), b.getOpCode()) << what;
  EXPECT_EQ(a.getSubKind(), b.getSubKind()) << what;
  EXPECT_EQ(a.getTypeCode(), b.getTypeCode()) << what;
  // A fatal check, because the loop below reads both objects with one count. It leaves just this
  // helper, and the calling test goes on.
  ASSERT_EQ(a.getArgumentCount(), b.getArgumentCount()) << what;
  for (std::int64_t k = 0; k < a.getArgumentCount(); ++k) EXPECT_EQ(a.getArgument(k), b.getArgument(k)) << what;
  // The slots are read up to the general limit and not up to the record's own count, so a slot
  // that a build leaves unused must hold the same value in both objects.
  for (std::int64_t k = 0; k < ZovLaTableRecord::MaxParams; ++k) {
    EXPECT_EQ(a.getPlainInt(k), b.getPlainInt(k)) << what << " integer " << k;
    EXPECT_EQ(a.getPlainFloat(k), b.getPlainFloat(k)) << what << " float " << k;
  }
  // Identity records are equal to themselves and unequal to a twin with the same data. Hash and
  // order are left out for them, since the equality that those checks rest on does not hold.
  if (record && comparedByIdentity(record->position)) {
    EXPECT_EQ(a.compareData(a), 0) << what;
    EXPECT_NE(a.compareData(b), 0) << what;
    return;
  }
  EXPECT_EQ(a.compareData(b), 0) << what;
  EXPECT_EQ(a.hashData(), b.hashData()) << what;
  EXPECT_EQ(a.compare(b), 0) << what;
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(LaBuilds, EveryFixedRecordRoundTripsThroughItsArgumentList) {
  // The path is: arguments from the signature, a first object, the record found for that object,
  // its argument list, a second object. Comparing the two objects tests build and listing
  // together: a value that the listing drops, moves or rounds gives a second object that differs.
  int tried = 0;
  for (int position = 0; position < ZovLaCatalogSize; ++position) {
    const ZovLaTableRecord& record = buildsRecordAt(position);
    if (!isFixedForm(record)) continue;
    std::string what = ZovLaCatalogRecordNames[position];
    Builds b;
    ZovKSRModelArgumentListGuard arguments(b.argumentsFor(record));
    ZovLaObject* first = b.build(record, *arguments.get());
    ASSERT_NE(first, nullptr) << what << " " << b.onlyError();
    EXPECT_EQ(first->getTypeCode(), record.resultType) << what;
    EXPECT_EQ(b.errors(), ZovLaTestErrors{}) << what;
    // The record is looked up from the object and not reused from the loop, since a normalised
    // build gives an object of another record. The listing and the second build must use this one;
    // its argument order is that of the stored object.
    const ZovLaCatalogRecord* found = first->findCatalogRecord();
    ASSERT_NE(found, nullptr) << what;
    int builtAs = position;
    for (const Normalised& n : NormalisedBuilds)
      if (n.position == position) builtAs = n.builtAs;
    if (builtAs != position) {
      EXPECT_EQ(found->position, static_cast<std::uint64_t>(builtAs)) << what;
    }
    EXPECT_EQ(found->code, record.code) << what;
    ZovKSRModelArgumentListGuard listed(found->getArgumentList(*first));
    ZovLaObject* second = b.build(*found, *listed.get());
    ASSERT_NE(second, nullptr) << what << " " << b.onlyError();
    // Equal calls still give two objects. If the model handed back the first one, the comparison
    // below would pass without testing anything.
    EXPECT_NE(first, second) << what;
    expectSameCall(*first, *second, what);
    ++tried;
  }
  // The exact count catches a loop that silently skips records. It changes when a fixed-signature
  // record is added to or removed from the catalogue.
  EXPECT_EQ(tried, 290);
}

// Array literals list their elements; integer and float arrays their values; integer variables
// their domains.
TEST(LaBuilds, LiteralsRoundTripThroughTheirArgumentLists) {
  struct Case {
    int position;
    int elementType;
  };
  const Case cases[] = {
      {ZovLaCatalogPos_intExprArray1, ZovLaType_IntExpr},
      {ZovLaCatalogPos_floatExprArray1, ZovLaType_FloatExpr},
      {ZovLaCatalogPos_intervalVarArray1, ZovLaType_IntervalVar},
      {ZovLaCatalogPos_sequenceVarArray1, ZovLaType_SequenceVar},
      {ZovLaCatalogPos__cumulAtomArray1, ZovLaType_CumulAtom},
      {ZovLaCatalogPos_intVarSelectorArray1, ZovLaType_IntVarChooser},
      {ZovLaCatalogPos_intValueSelectorArray1, ZovLaType_IntValueChooser},
      {ZovLaCatalogPos_tupleSet1, ZovLaType_IntArray},
  };
  for (const Case& c : cases) {
    std::string what = ZovLaCatalogRecordNames[c.position];
    Builds b;
    ZovLaObject* e1 = b.operand(c.elementType, 0, 2);
    ZovLaObject* e2 = b.operand(c.elementType, 1, 2);
    ZovLaObject* first = b.build(c.position, {object(e1), object(e2)});
    ASSERT_NE(first, nullptr) << what << " " << b.onlyError();
    EXPECT_EQ(first->getTypeCode(), buildsRecordAt(c.position).resultType) << what;
    ASSERT_EQ(first->getArgumentCount(), 2) << what;
    EXPECT_EQ(first->getArgument(0), e1) << what;
    EXPECT_EQ(first->getArgument(1), e2) << what;
    const ZovLaCatalogRecord* found = first->findCatalogRecord();
    ASSERT_NE(found, nullptr) << what;
    ZovKSRModelArgumentListGuard listed(found->getArgumentList(*first));
    ZovLaObject* second = b.build(*found, *listed.get());
    ASSERT_NE(second, nullptr) << what;
    expectSameCall(*first, *second, what);
    EXPECT_EQ(b.errors(), ZovLaTestErrors{}) << what;
  }
  Builds b;
  for (int position :
       {ZovLaCatalogPos_intArray1, ZovLaCatalogPos_floatArray1, ZovLaCatalogPos_intVar1, ZovLaCatalogPos__intVar1}) {
    std::string what = ZovLaCatalogRecordNames[position];
    // A float array refuses the range form, so it gets three plain numbers. The others get 4, 7..9
    // and -2, which stand for five values given out of order.
    ZovLaObject* first = position == ZovLaCatalogPos_floatArray1
                             ? b.build(position, {number(4), number(0.25), number(-2)})
                             : b.build(position, {number(4), ZovKSRModelArgument::makeRange(7, 9), number(-2)});
    ASSERT_NE(first, nullptr) << what;
    ZovKSRModelArgumentListGuard listed(buildsRecordAt(position).getArgumentList(*first));
    ZovLaObject* second = b.build(buildsRecordAt(position), *listed.get());
    ASSERT_NE(second, nullptr) << what;
    expectSameCall(*first, *second, what);
    // Integer variables compare by identity, so the helper above has not looked at their domain.
    // It is compared here: from 4, 7..9 and -2 both variables must have the same bounds and the
    // same stored values.
    if (first->getOpCode() != ZovLaOp_IntVar) continue;
    const auto& x = static_cast<const ZovLaIntVar&>(*first);
    const auto& y = static_cast<const ZovLaIntVar&>(*second);
    EXPECT_EQ(x.getMin(), y.getMin()) << what;
    EXPECT_EQ(x.getMax(), y.getMax()) << what;
    ASSERT_EQ(x.getValueCount(), y.getValueCount()) << what;
    for (std::int64_t k = 0; k < x.getValueCount(); ++k) EXPECT_EQ(x.getValues()[k], y.getValues()[k]) << what;
  }
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});
}

// ---------------------------------------------------------------------------------------------
// Range classes

TEST(LaBuilds, EveryRangedParameterRefusesItsOutOfRangeValue) {
  // One value on each side of a class. The 0 in the unsigned row marks that there is no upper
  // case, and the loop passes over it; 0 itself is a valid unsigned value.
  struct Outside {
    ZovLaParamWord word;
    double below;
    double above;
    const char* bounds;
  };
  const Outside classes[] = {
      {ZovLaParamWord::Sint, -4503599627370495.0, 4503599627370495.0, "[-4503599627370494, 4503599627370494]"},
      {ZovLaParamWord::Uint, -1, 0, "[0, 9223372036854775807]"},
      {ZovLaParamWord::Bit, -1, 2, "[0, 1]"},
  };
  int records = 0;
  int refusals = 0;
  for (int position = 0; position < ZovLaCatalogSize; ++position) {
    const ZovLaTableRecord& record = buildsRecordAt(position);
    if (!isFixedForm(record)) continue;
    bool ranged = false;
    for (std::int64_t j = 0; j < record.maxParams; ++j)
      for (const Outside& o : classes) {
        if (record.getWord(j) != o.word) continue;
        ranged = true;
        for (double value : {o.below, o.above}) {
          if (o.word == ZovLaParamWord::Uint && value == 0) continue;  // no uint above the range
          Builds b;
          ZovKSRModelArgumentListGuard arguments(b.argumentsFor(record));
          ZovKSRModelArgumentListGuard changed(ZovKSRModelArgumentList::create(&b.model));
          for (std::int64_t k = 0; k < arguments->getCount(); ++k)
            changed->append(k == j ? number(value, 100 + k) : (*arguments.get())[k]);
          std::string what = std::string(ZovLaCatalogRecordNames[position]) + " parameter " + std::to_string(j + 1);
          // The next index is read after the operands exist, so it moves just when the build
          // itself makes something. A refused build must leave it alone, otherwise the model would
          // keep leftover parts such as constants.
          std::int64_t before = b.model.getNextIndex();
          EXPECT_EQ(b.build(record, *changed.get()), nullptr) << what;
          EXPECT_EQ(b.model.getNextIndex(), before) << what << ": nothing is made";
          std::string expected = "16: Parameter " + std::to_string(j + 1) + " of function " + record.name +
                                 " is out of required range " + o.bounds + ". @" + std::to_string(100 + j);
          EXPECT_EQ(b.onlyError(), expected) << what;
          ++refusals;
        }
      }
    records += ranged;
  }
  // The first count is exact and must follow changes of the catalogue. The second is a lower
  // bound: an unsigned parameter gives one refusal, a signed or bit parameter gives two.
  EXPECT_EQ(records, 29);
  EXPECT_GT(refusals, 29);
}

TEST(LaBuilds, RangedValuesAreCheckedAfterTruncation) {
  Builds b;
  ZovLaObject* cumul = b.atom();
  // A sint just above the bound passes truncated (4503599627370494.9 is no double: the nearest is
  // 4503599627370495); a uint of -0.5 passes as 0.
  ZovLaObject* pulse = b.build(ZovLaCatalogPos_pulse1, {number(4503599627370494.5), number(Horizon), number(-0.5)});
  ASSERT_NE(pulse, nullptr) << b.onlyError();
  // The value passed was 4503599627370494.5, which a double holds exactly, since doubles are 0.5
  // apart just below 2^52. Cut to an integer it equals the bound and is accepted; checked before
  // the cut it would have been refused.
  EXPECT_EQ(pulse->getPlainInt(0), Horizon);
  EXPECT_EQ(pulse->getPlainInt(2), 0);
  // For a cumul expression c: c >= -1 is refused at the location of -1.
  EXPECT_EQ(b.build(ZovLaCatalogPos_GreaterOrEqual4, {object(cumul), number(-1, 7)}), nullptr);
  EXPECT_EQ(b.onlyError(), "16: Parameter 2 of function >= is out of required range [0, 9223372036854775807]. @7");
}

// ---------------------------------------------------------------------------------------------
// Operands, defaults, normalisation

TEST(LaBuilds, NumbersInPlaceOfOperandsBecomeLocatedConstants) {
  Builds b;
  ZovLaObject* x = b.intVar(0);
  ZovLaObject* sum = b.build(ZovLaCatalogPos_Plus1, {number(3, 11), object(x)});
  ASSERT_NE(sum, nullptr);
  ZovLaObject* three = sum->getArgument(0);
  EXPECT_EQ(three->getOpCode(), ZovLaOp_Constant);
  EXPECT_EQ(three->getTypeCode(), ZovLaType_Int);
  EXPECT_EQ(three->getSubKind(), 1);
  EXPECT_EQ(b.model.getLocation(three->getIndex()).line, 11);
  EXPECT_EQ(sum->getArgument(1), x);
  ZovLaObject* f = b.floatVar(0);
  // The same with a number that is not whole: the constant has type float and sub-kind 0, where
  // the 3 had sub-kind 1. The argument came without a line, so its constant has no known location
  // either.
  ZovLaObject* product = b.build(ZovLaCatalogPos_Times2, {object(f), number(2.5)});
  ASSERT_NE(product, nullptr);
  ZovLaObject* half = product->getArgument(1);
  EXPECT_EQ(half->getTypeCode(), ZovLaType_Float);
  EXPECT_EQ(half->getSubKind(), 0);
  EXPECT_FALSE(b.model.getLocation(half->getIndex()).isKnown());
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});
}

TEST(LaBuilds, ConjunctionIsStampedBooleanWhateverResolutionSaid) {
  Builds b;
  ZovLaObject* p = b.operand(ZovLaType_BoolExpr, 0, 2);
  ZovLaObject* q = b.operand(ZovLaType_BoolExpr, 2, 2);
  // q was made after p and is given first, so a conjunction that sorted its operands by index
  // would put p first and fail.
  ZovLaObject* both = b.build(ZovLaCatalogPos_And1, {object(q), object(p)});
  ASSERT_NE(both, nullptr);
  EXPECT_EQ((both->getFlags() >> 16) & 0xff, 5u);
  EXPECT_EQ(both->getArgument(0), q);  // the order given
  // Plus of cumul expressions orders its operands by index.
  ZovLaObject* a1 = b.atom();
  ZovLaObject* a2 = b.atom();
  // a2 is given first but a1, made earlier, must come out first. Sorting gives both orders of a
  // sum the same stored form, which the conjunction above does not have.
  ZovLaObject* cumul = b.build(ZovLaCatalogPos_Plus3, {object(a2), object(a1)});
  ASSERT_NE(cumul, nullptr);
  EXPECT_EQ(cumul->getArgument(0), a1);
  EXPECT_EQ(cumul->getTypeCode(), ZovLaType_CumulExpr);
}

TEST(LaBuilds, ConstantsTruncateOrKeepTheirValue) {
  struct Case {
    int position;
    double given;
    double value;
    int subKind;
    int type;
  };
  const Case cases[] = {
      {ZovLaCatalogPos_Constant1, 2.7, 2, 1, ZovLaType_Int},
      {ZovLaCatalogPos_Constant1, -2.7, -2, 1, ZovLaType_Int},
      {ZovLaCatalogPos_Constant2, 2.7, 2.7, 0, ZovLaType_Float},
      {ZovLaCatalogPos_Constant2, 3, 3, 1, ZovLaType_Float},
  };
  // The cut goes towards zero, so -2.7 becomes -2. Sub-kind and type are separate facts: a 3 given
  // to Constant2 has sub-kind 1, as a whole number, but keeps type float because the record says
  // so.
  for (const Case& c : cases) {
    Builds b;
    ZovLaObject* o = b.build(c.position, {number(c.given)});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(static_cast<ZovLaConstant*>(o)->getValue(), c.value) << c.given;
    EXPECT_EQ(o->getSubKind(), c.subKind) << c.given;
    EXPECT_EQ(o->getTypeCode(), c.type) << c.given;
  }
}

TEST(LaBuilds, OmittedDefaultsReadAsNullOrTheirValue) {
  Builds b;
  ZovLaObject* phase = b.build(ZovLaCatalogPos_searchPhaseSetTimes1, {});
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(phase->getArgumentCount(), 0);
  EXPECT_EQ(phase->getSubKind(), 1);
  ZovLaObject* sequence = b.build(ZovLaCatalogPos_sequenceVar1, {object(b.intervals())});
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(static_cast<ZovLaSequenceVar*>(sequence)->getTypes(), nullptr);
  ZovLaObject* choice =
      b.build(ZovLaCatalogPos__choice1, {object(b.interval(1)), object(b.intVar(0)), object(b.intervals())});
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->getPlainInt(0), -1);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});
  // A required parameter without its argument.
  EXPECT_EQ(b.build(ZovLaCatalogPos_span1, {object(b.interval(1))}, at(3)), nullptr);
  EXPECT_EQ(b.onlyError(), "14: Function span requires at least 2 parameter(s). @3");
}

TEST(LaBuilds, ArraysOfNumbersAreNormalisedForTheirParameter) {
  Builds b;
  const std::int64_t values[] = {4, 5};
  ZovLaObject* ints = ZovLaIntArray::make(&b.model, 2, values);
  // The name is set before the build so that the conversion can be seen to carry it over: the new
  // array of constants must answer to "weights" as well.
  b.model.setName(ints, "weights");
  ZovLaObject* total = b.build(ZovLaCatalogPos_sum1, {object(ints)});
  ASSERT_NE(total, nullptr);
  ZovLaObject* array = total->getArgument(0);
  // sum takes an array of expressions, so the integers 4 and 5 become an object array with two
  // constants. The integer array itself stays in use and is given to element and member below.
  EXPECT_EQ(array->getOpCode(), ZovLaOp_ObjectArray);
  ASSERT_EQ(array->getArgumentCount(), 2);
  EXPECT_EQ(static_cast<ZovLaConstant*>(array->getArgument(1))->getValue(), 5);
  EXPECT_STREQ(b.model.getName(*array), "weights");
  ZovLaObject* element = b.build(ZovLaCatalogPos_element3, {object(b.intVar(0)), object(ints)});
  ASSERT_NE(element, nullptr);
  ZovLaObject* floats = element->getArgument(1);
  // element3 wants floats, so the same array is turned into a float array here, with 4 read as
  // 4.0. Which conversion happens depends on the parameter, not on the array.
  EXPECT_EQ(floats->getOpCode(), ZovLaOp_FloatArray);
  EXPECT_EQ(floats->getTypeCode(), ZovLaType_FloatArray);
  EXPECT_EQ(static_cast<ZovLaFloatArray*>(floats)->getValue(0), 4.0);
  // An integer-array parameter keeps its array.
  ZovLaObject* member = b.build(ZovLaCatalogPos_member1, {object(b.intVar(0)), object(ints)});
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->getArgument(1), ints);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});
}

TEST(LaBuilds, SwappedAndSharedBuildsMakeTheSameObject) {
  Builds b;
  ZovLaObject* xs = b.operand(ZovLaType_IntExprArray, 0, 2);
  ZovLaObject* coefficients = b.operand(ZovLaType_IntArray, 0, 2);
  ZovLaObject* floatCoefficients = b.operand(ZovLaType_FloatArray, 0, 2);
  ZovLaObject* seq = b.sequence();
  ZovLaObject* i1 = b.interval(1);
  ZovLaObject* i2 = b.interval(2);
  ZovLaObject* left = b.intervals();
  ZovLaObject* right = b.intervals();
  ZovLaObject* map = b.operand(ZovLaType_IntExprArray, 1, 2);
  // Both members are built from the same operands, because expectSameCall compares operands by
  // address. The second build gives them in swapped order or, for next, through the other
  // function.
  struct Pair {
    std::string what;
    ZovLaObject* a;
    ZovLaObject* b;
  };
  const Pair pairs[] = {
      {"count", b.build(ZovLaCatalogPos_count1, {object(xs), number(3)}),
       b.build(ZovLaCatalogPos_count2, {number(3), object(xs)})},
      {"scalProd", b.build(ZovLaCatalogPos_scalProd1, {object(coefficients), object(xs)}),
       b.build(ZovLaCatalogPos_scalProd2, {object(xs), object(coefficients)})},
      {"float scalProd", b.build(ZovLaCatalogPos_scalProd4, {object(floatCoefficients), object(xs)}),
       b.build(ZovLaCatalogPos_scalProd5, {object(xs), object(floatCoefficients)})},
      {"previous", b.build(ZovLaCatalogPos_previous1, {object(seq), object(i1), object(i2)}),
       b.build(ZovLaCatalogPos_next1, {object(seq), object(i1), object(i2)})},
      {"isomorphism", b.build(ZovLaCatalogPos_isomorphism1, {object(left), object(right), object(map), number(4)}),
       b.build(ZovLaCatalogPos_isomorphism2, {object(left), object(right), number(4), object(map)})},
  };
  for (const Pair& p : pairs) {
    ASSERT_NE(p.a, nullptr) << p.what;
    ASSERT_NE(p.b, nullptr) << p.what;
    expectSameCall(*p.a, *p.b, p.what);
  }
  // The pairs are already known to match, so one object of each is enough to show which form is
  // stored: array before value for count, coefficients before variables for scalProd.
  EXPECT_EQ(pairs[0].a->getArgument(0), xs);
  EXPECT_EQ(pairs[0].a->getPlainInt(0), 3);
  EXPECT_EQ(pairs[1].b->getArgument(0), coefficients);
  // next becomes previous with sub-kind 1 and leaves the two intervals in the order given.
  EXPECT_EQ(pairs[3].b->getSubKind(), 1);
  EXPECT_EQ(pairs[3].b->getArgument(1), i1);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});
  // Different sizes in any scalar product.
  ZovLaObject* three = b.operand(ZovLaType_IntExprArray, 0, 3);
  EXPECT_EQ(b.build(ZovLaCatalogPos_scalProd2, {object(three), object(coefficients)}), nullptr);
  EXPECT_EQ(b.onlyError(), "226: Sizes of parameter arrays does not match: 2, 3. @-1");
}

TEST(LaBuilds, NoOverlapOfIntervalsMakesItsSequence) {
  Builds b;
  ZovLaObject* items = b.intervals();
  ZovLaObject* o = b.build(ZovLaCatalogPos_noOverlap2, {object(items)});
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->getOpCode(), ZovLaOp_NoOverlap);
  ASSERT_EQ(o->getArgumentCount(), 1);
  ZovLaObject* sequence = o->getArgument(0);
  EXPECT_EQ(sequence->getOpCode(), ZovLaOp_SequenceVar);
  // The intervals given become the operand of a sequence that the build makes itself, and that
  // sequence stays unnamed. The object therefore belongs to noOverlap1, and listing it gives the
  // sequence, not the intervals.
  EXPECT_EQ(sequence->getArgument(0), items);
  EXPECT_EQ(b.model.getName(*sequence), nullptr);
  EXPECT_EQ(o->getTypeCode(), ZovLaType_Constraint);
  // noOverlap on a sequence, a matrix and 2.
  EXPECT_EQ(b.build(ZovLaCatalogPos_noOverlap1,
                    {object(b.sequence()), object(b.operand(ZovLaType_TransitionMatrix, 0, 2)), number(2, 9)}),
            nullptr);
  EXPECT_EQ(b.onlyError(), "16: Parameter 3 of function noOverlap is out of required range [0, 1]. @9");
}

// ---------------------------------------------------------------------------------------------
// Scheduling data as the builds store it

TEST(LaBuilds, CumulAtomsKeepTheirFormAndHeights) {
  Builds b;
  ZovLaObject* pulse = b.build(ZovLaCatalogPos_pulse1, {number(0), number(10), number(3)});
  ASSERT_NE(pulse, nullptr);
  EXPECT_EQ(pulse->getOpCode(), ZovLaOp_ConstCumulAtom);
  EXPECT_EQ(static_cast<ZovLaConstCumulAtom*>(pulse)->getHeight(), 3);
  EXPECT_EQ(b.build(ZovLaCatalogPos_pulse1, {number(0), number(10), number(-3, 4)}), nullptr);
  EXPECT_EQ(b.onlyError(), "16: Parameter 3 of function pulse is out of required range [0, 9223372036854775807]. @4");
  // b already holds the error for the negative height, and onlyError needs a store with exactly
  // one, so the next refusal gets its own Builds.
  Builds c;
  EXPECT_EQ(c.build(ZovLaCatalogPos_pulse1, {number(-4503599627370495.0, 5), number(10), number(3)}), nullptr);
  EXPECT_EQ(c.onlyError(),
            "16: Parameter 1 of function pulse is out of required range [-4503599627370494, 4503599627370494]. @5");
  struct Case {
    int position;
    // A single height fills both bounds, so 4 gives 4 and 4. Two heights are stored as given and
    // not sorted: 5 and 1 give a minimum of 5 and a maximum of 1.
    std::vector<double> heights;
    int form;
    std::int64_t min;
    std::int64_t max;
  };
  const Case cases[] = {
      {ZovLaCatalogPos_pulse2, {2}, 0, 2, 2},
      {ZovLaCatalogPos_stepAtEnd2, {1, 5}, 2, 1, 5},
      {ZovLaCatalogPos_stepAtEnd2, {5, 1}, 2, 5, 1},
      {ZovLaCatalogPos_stepAtStart1, {4}, 1, 4, 4},
  };
  for (const Case& k : cases) {
    std::vector<ZovKSRModelArgument> arguments = {object(b.interval(1))};
    for (double h : k.heights) arguments.push_back(number(h));
    auto* atom = static_cast<ZovLaVarCumulAtom*>(b.build(k.position, arguments));
    ASSERT_NE(atom, nullptr) << k.position;
    EXPECT_EQ(atom->getForm(), k.form) << k.position;
    EXPECT_EQ(atom->getHeightMin(), k.min) << k.position;
    EXPECT_EQ(atom->getHeightMax(), k.max) << k.position;
    EXPECT_EQ(atom->getTypeCode(), ZovLaType_CumulAtom);
  }
  EXPECT_EQ(b.messages.getNbErrors(), 1);
}

TEST(LaBuilds, CumulComparisonsTakeTheSubKindOfTheirForm) {
  // With a number the four ways of writing a comparison have four sub-kinds: c >= 3 has 3, 3 >= c
  // has 1, c <= 3 has 2 and 3 <= c has 4. With an expression e the mirrored forms share one: c <=
  // e and e >= c both have 1.
  struct Case {
    int position;
    bool numberFirst;
    int op;
    int subKind;
  };
  const Case cases[] = {
      {ZovLaCatalogPos_GreaterOrEqual4, false, ZovLaOp_CumulAlwaysIn, 3},
      {ZovLaCatalogPos_GreaterOrEqual3, true, ZovLaOp_CumulAlwaysIn, 1},
      {ZovLaCatalogPos_LessOrEqual3, false, ZovLaOp_CumulAlwaysIn, 2},
      {ZovLaCatalogPos_LessOrEqual4, true, ZovLaOp_CumulAlwaysIn, 4},
      {ZovLaCatalogPos_LessOrEqual5, false, ZovLaOp_CumulRange, 1},
      {ZovLaCatalogPos_GreaterOrEqual6, true, ZovLaOp_CumulRange, 1},
      {ZovLaCatalogPos_GreaterOrEqual5, false, ZovLaOp_CumulRange, 2},
      {ZovLaCatalogPos_LessOrEqual6, true, ZovLaOp_CumulRange, 2},
  };
  for (const Case& k : cases) {
    Builds b;
    ZovLaObject* cumul = b.atom();
    bool withExpression = k.op == ZovLaOp_CumulRange;
    ZovLaObject* e = b.intVar(0);
    ZovKSRModelArgument other = withExpression ? object(e) : number(3);
    ZovLaObject* o =
        k.numberFirst ? b.build(k.position, {other, object(cumul)}) : b.build(k.position, {object(cumul), other});
    ASSERT_NE(o, nullptr) << k.position;
    EXPECT_EQ(o->getOpCode(), k.op) << k.position;
    EXPECT_EQ(o->getSubKind(), k.subKind) << k.position;
    // The cumul expression is operand 0 even when it was written on the right, so code that reads
    // such an object need not ask which side it stood on.
    EXPECT_EQ(o->getArgument(0), cumul) << k.position;
    EXPECT_EQ(o->getTypeCode(), ZovLaType_Constraint) << k.position;
  }
}

TEST(LaBuilds, StateConditionsFillTheirSixValues) {
  // A value range is stored even when the call gives a single value: alwaysEqual with 3 keeps 3
  // and 3. Without a value, as in alwaysConstant, the range is 0 to Horizon and flag 2 is missing,
  // so the flag tells whether the call gave a range.
  struct Case {
    int position;
    bool window;
    std::vector<double> values;
    std::int64_t flags;  // value range 2, constant 4, start aligned 8, end aligned 16
    std::int64_t min;
    std::int64_t max;
  };
  const Case cases[] = {
      {ZovLaCatalogPos_alwaysEqual1, false, {3}, 2 | 4, 3, 3},
      {ZovLaCatalogPos_alwaysEqual1, false, {3, 1, 0}, 2 | 4 | 8, 3, 3},
      {ZovLaCatalogPos_alwaysIn4, true, {1, 2}, 2, 1, 2},
      {ZovLaCatalogPos_alwaysConstant1, false, {}, 4, 0, Horizon},
      {ZovLaCatalogPos_alwaysConstant2, true, {0, 1}, 4 | 16, 0, Horizon},
      {ZovLaCatalogPos_alwaysIn3, false, {2, 7}, 2, 2, 7},
  };
  for (const Case& k : cases) {
    Builds b;
    std::vector<ZovKSRModelArgument> arguments = {object(b.operand(ZovLaType_StateFunction, 0, 2))};
    if (k.window) {
      arguments.push_back(number(0));
      arguments.push_back(number(100));
    } else {
      arguments.push_back(object(b.interval(1)));
    }
    for (double v : k.values) arguments.push_back(number(v));
    auto* o = static_cast<ZovLaStateCondition*>(b.build(k.position, arguments));
    ASSERT_NE(o, nullptr) << k.position << " " << b.onlyError();
    // 30 is 2 + 4 + 8 + 16, so the mask keeps the four flags listed above and drops other bits of
    // the word.
    EXPECT_EQ(o->getFlags() & 30, k.flags) << k.position;
    EXPECT_EQ(o->getValueMin(), k.min) << k.position;
    EXPECT_EQ(o->getValueMax(), k.max) << k.position;
    if (k.window) {
      EXPECT_EQ(o->getEnd(), 100) << k.position;
    }
    EXPECT_EQ(o->getTypeCode(), ZovLaType_Constraint);
  }
  Builds b;
  EXPECT_EQ(b.build(ZovLaCatalogPos_alwaysEqual1,
                    {object(b.operand(ZovLaType_StateFunction, 0, 2)), object(b.interval(1)), number(3), number(2, 6)}),
            nullptr);
  EXPECT_EQ(b.onlyError(), "16: Parameter 4 of function alwaysEqual is out of required range [0, 1]. @6");
}

// ---------------------------------------------------------------------------------------------
// Refusals of the makers

TEST(LaBuilds, ObjectivesSelectorsAndSameAtomsReportTheirMakersRefusal) {
  struct Case {
    const char* what;
    int position;
    int operandType;
    std::int64_t arrayCount;
    std::vector<double> numbers;  // before the operand when numberFirst
    bool numberFirst;
    const char* error;
  };
  const Case cases[] = {
      {"lex of one",
       ZovLaCatalogPos_maximizeStaticLex1,
       ZovLaType_FloatExprArray,
       1,
       {},
       false,
       "249: Multi objective must have at least 2 criteria. @-1"},
      {"simple of two",
       ZovLaCatalogPos_maximize2,
       ZovLaType_FloatExprArray,
       2,
       {},
       false,
       "260: Simple objective must have exactly 1 criteria. @-1"},
      {"dynamic lex of one expression",
       ZovLaCatalogPos__minimizeDynamicLex1,
       ZovLaType_FloatExpr,
       0,
       {},
       false,
       "249: Multi objective must have at least 2 criteria. @-1"},
      {"minimum below 1",
       ZovLaCatalogPos_selectSmallest1,
       ZovLaType_IntVarEval,
       0,
       {0.5},
       true,
       "267: Parameter 1 of function selectSmallest cannot be lower than 1. @-1"},
      {"negative tolerance",
       ZovLaCatalogPos_selectSmallest2,
       ZovLaType_IntVarEval,
       0,
       {-1},
       false,
       "266: Parameter 2 of function selectSmallest cannot be negative. @-1"},
      {"largest value minimum",
       ZovLaCatalogPos_selectLargest3,
       ZovLaType_IntValueEval,
       0,
       {0},
       true,
       "267: Parameter 1 of function selectLargest cannot be lower than 1. @-1"},
  };
  for (const Case& k : cases) {
    Builds b;
    std::vector<ZovKSRModelArgument> arguments;
    ZovKSRModelArgument o = object(b.operand(k.operandType, 0, k.arrayCount));
    if (!k.numberFirst) arguments.push_back(o);
    for (double v : k.numbers) arguments.push_back(number(v));
    if (k.numberFirst) arguments.push_back(o);
    EXPECT_EQ(b.build(k.position, arguments), nullptr) << k.what;
    EXPECT_EQ(b.onlyError(), k.error) << k.what;
  }
  Builds b;
  ZovLaObject* maximise = b.build(ZovLaCatalogPos_maximize1, {object(b.floatVar(0))});
  ASSERT_NE(maximise, nullptr);
  EXPECT_EQ(maximise->getArgument(0)->getOpCode(), ZovLaOp_FloatVar);
  // This atom is made from plain numbers and lies on no interval variable, so it cannot share one
  // with the other atom and the call is refused.
  ZovLaObject* fixedAtom = ZovLaConstCumulAtom::make(&b.model, 0, 5, 1);
  EXPECT_EQ(b.build(ZovLaCatalogPos__sameCumulAtom1, {object(b.atom()), object(fixedAtom)}), nullptr);
  EXPECT_EQ(b.onlyError(),
            "259: Function sameCumulAtom accepts only variable cumul atoms on the same interval variable. @-1");
}

TEST(LaBuilds, CustomRecordsCannotBeRead) {
  struct Case {
    int position;
    const char* error;
  };
  const Case cases[] = {
      {ZovLaCatalogPos_customConstraint1, "135: Custom constraint cannot be read from a file. @2"},
      {ZovLaCatalogPos_customVarEval1, "205: Custom variable evaluator cannot be read from a file. @2"},
      {ZovLaCatalogPos_customValueEval1, "206: Custom value evaluator cannot be read from a file. @2"},
      {ZovLaCatalogPos_customVarChooser1, "207: Custom variable chooser cannot be read from a file. @2"},
      {ZovLaCatalogPos_customValueChooser1, "208: Custom value chooser cannot be read from a file. @2"},
  };
  for (const Case& k : cases) {
    Builds b;
    std::int64_t before = b.model.getNextIndex();
    EXPECT_EQ(b.build(k.position, {number(1)}, at(2)), nullptr);
    EXPECT_EQ(b.onlyError(), k.error);
    EXPECT_EQ(b.model.getNextIndex(), before);
  }
}

// ---------------------------------------------------------------------------------------------
// Literals

TEST(LaBuilds, IntegerVariablesFromRangesAndValues) {
  Builds b;
  auto* var = static_cast<ZovLaIntVar*>(
      b.build(ZovLaCatalogPos_intVar1, {number(1), ZovKSRModelArgument::makeRange(3, 5), number(2)}, at(8)));
  ASSERT_NE(var, nullptr);
  EXPECT_EQ(var->getMin(), 1);
  EXPECT_EQ(var->getMax(), 5);
  // 1, 3..5 and 2 together are the five values 1 to 5: the range is opened into its values, and
  // the order given does not matter for the bounds.
  ASSERT_EQ(var->getValueCount(), 5);
  EXPECT_EQ(var->getSubKind(), 0);
  EXPECT_TRUE(var->isAdded());
  EXPECT_EQ(b.model.getLocation(var->getIndex()).line, 8);
  auto* empty = static_cast<ZovLaIntVar*>(b.build(ZovLaCatalogPos_intVar1, {ZovKSRModelArgument::makeRange(5, 4)}));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getMin(), 5);
  EXPECT_EQ(empty->getMax(), 4);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});
  // This local type replaces the shared Refusal in this test, because a reported argument here can
  // still leave an object and the expected outcome needs a flag.
  struct Refusal {
    int position;
    ZovKSRModelArgument argument;
    // A value that is not whole is reported, yet the variable is made with the empty domain 1 to
    // 0, and the 7 given before it is dropped. A named argument or a pair gives no object.
    bool built;
    const char* error;
  };
  const Refusal refusals[] = {
      {ZovLaCatalogPos_intVar1, number(1.5, 4), true, "23: Only integer values are allowed in intVar. @4"},
      {ZovLaCatalogPos__intVar1, number(1.5, 4), true, "23: Only integer values are allowed in intVar. @4"},
      {ZovLaCatalogPos_intVar1, named("x", number(1), 5), false,
       "26: Function intVar does not support named parameters. @5"},
      {ZovLaCatalogPos__intVar1, named("x", number(1), 5), false,
       "26: Function _intVar does not support named parameters. @5"},
      {ZovLaCatalogPos_intVar1, pair(1, 2, 6), false, "263: Invalid expression. @6"},
  };
  for (const Refusal& r : refusals) {
    Builds c;
    auto* o = static_cast<ZovLaIntVar*>(c.build(r.position, {number(7), r.argument}));
    EXPECT_EQ(o != nullptr, r.built) << r.error;
    EXPECT_EQ(c.onlyError(), r.error);
    if (!o) continue;
    EXPECT_EQ(o->getMin(), 1);
    EXPECT_EQ(o->getMax(), 0);
    EXPECT_EQ(o->getSubKind(), r.position == ZovLaCatalogPos__intVar1 ? 1 : 0);
  }
}

TEST(LaBuilds, IntervalVariablesFromNamedParameters) {
  Builds b;
  // An empty list is a full declaration: present, from 0 to Horizon, with granularity 100 and no
  // intensity.
  auto* plain = static_cast<ZovLaIntervalVar*>(b.build(ZovLaCatalogPos_intervalVar1, {}, at(3)));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->isPresent());
  EXPECT_EQ(plain->getStartMin(), 0);
  EXPECT_EQ(plain->getEndMax(), Horizon);
  EXPECT_EQ(plain->getSizeMax(), Horizon);
  EXPECT_EQ(plain->getLengthMin(), 0);
  EXPECT_EQ(plain->getGranularity(), 100);
  EXPECT_EQ(plain->getIntensity(), nullptr);
  EXPECT_EQ(b.model.getLocation(plain->getIndex()).line, 3);
  auto* optional = static_cast<ZovLaIntervalVar*>(
      b.build(ZovLaCatalogPos_intervalVar1, {keyword("optional"), named("size", number(5))}));
  ASSERT_NE(optional, nullptr);
  EXPECT_TRUE(optional->isOptional());
  // A single number in place of a range fixes both ends, so a size of 5 sets minimum and maximum
  // to 5.
  EXPECT_EQ(optional->getSizeMin(), 5);
  EXPECT_EQ(optional->getSizeMax(), 5);
  auto* absent = static_cast<ZovLaIntervalVar*>(b.build(ZovLaCatalogPos_intervalVar1, {keyword("absent")}));
  ASSERT_NE(absent, nullptr);
  EXPECT_TRUE(absent->isAbsent());
  ZovLaObject* step = b.operand(ZovLaType_StepFunction, 0, 2);
  auto* full = static_cast<ZovLaIntervalVar*>(b.build(
      ZovLaCatalogPos_intervalVar1, {named("start", ZovKSRModelArgument::makeRange(2, 9)), named("end", number(20)),
                                     named("length", ZovKSRModelArgument::makeRange(1, 4)),
                                     named("intensity", object(step)), named("granularity", number(50))}));
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->getStartMin(), 2);
  EXPECT_EQ(full->getStartMax(), 9);
  EXPECT_EQ(full->getEndMin(), 20);
  EXPECT_EQ(full->getLengthMax(), 4);
  EXPECT_EQ(full->getIntensity(), step);
  EXPECT_EQ(full->getGranularity(), 50);
  EXPECT_EQ(full->getTypeCode(), ZovLaType_IntervalVar);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});

  // Each row leads to one report, at the line of the argument that causes it: with two modes or a
  // repeated name that is the second one. start and size have different limits, since a size
  // cannot be negative while a start can go down to -4503599627370494. Mode words are refused when
  // they carry a value.
  const Refusal refusals[] = {
      {ZovLaCatalogPos_intervalVar1,
       {keyword("present"), keyword("absent", 4)},
       "30: Only one of the following parameters can be used: present, absent, optional. @4"},
      {ZovLaCatalogPos_intervalVar1,
       {named("optional", number(1), 5)},
       "31: Named parameter optional cannot have a value. @5"},
      {ZovLaCatalogPos_intervalVar1,
       {named("start", number(1)), named("start", number(2), 6)},
       "29: Parameter start appears twice in the list. @6"},
      {ZovLaCatalogPos_intervalVar1,
       {named("size", number(-1), 7)},
       "19: Value of parameter size is out of required range [0, 4503599627370494]. @7"},
      {ZovLaCatalogPos_intervalVar1,
       {named("start", number(-4503599627370495.0), 7)},
       "19: Value of parameter start is out of required range [-4503599627370494, 4503599627370494]. @7"},
      {ZovLaCatalogPos_intervalVar1,
       {named("granularity", number(-1), 8)},
       "19: Value of parameter granularity is out of required range [0, 9223372036854775807]. @8"},
      {ZovLaCatalogPos_intervalVar1,
       {named("granularity", number(2.5), 8)},
       "15: Expecting integer value for parameter granularity. @8"},
      {ZovLaCatalogPos_intervalVar1,
       {named("colour", number(2), 9)},
       "32: Function intervalVar does not support parameter colour. @9"},
      {ZovLaCatalogPos_intervalVar1,
       {number(2, 10)},
       "28: Function intervalVar requires all parameters to be named. @10"},
      {ZovLaCatalogPos_intervalVar1,
       {named("end", number(2.5), 11)},
       "33: Named parameter end requires integer range value. @11"},
      {ZovLaCatalogPos_intervalVar1,
       {named("intensity", number(2), 12)},
       "20: Parameter intensity must be a segmented function. @12"},
      {ZovLaCatalogPos_intervalVar1, {named("size", pair(1, 2), 13)}, "263: Invalid expression. @13"},
  };
  expectRefusals({std::begin(refusals), std::end(refusals)});
}

TEST(LaBuilds, IntervalArraysAndStepFunctionsFromPairs) {
  Builds b;
  // Intervals may touch: the second starts at 5 where the first ends. A start of 4 after an end of
  // 5 is refused in the table below.
  ZovLaObject* touching = b.build(ZovLaCatalogPos__intervalArray1, {pair(0, 5), pair(5, 9)}, at(2));
  ASSERT_NE(touching, nullptr);
  EXPECT_EQ(touching->getTypeCode(), ZovLaType_IntervalArray);
  EXPECT_EQ(b.model.getLocation(touching->getIndex()).line, 2);
  auto* none = static_cast<ZovLaStepFunction*>(b.build(ZovLaCatalogPos_stepFunction1, {}));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getTypeCode(), ZovLaType_StepFunction);
  auto* steps = static_cast<ZovLaStepFunction*>(b.build(ZovLaCatalogPos_stepFunction1, {pair(0, 1), pair(4, 7)}));
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});

  const Refusal refusals[] = {
      {ZovLaCatalogPos__intervalArray1,
       {pair(0, 5, 3), pair(4, 9, 4)},
       "126: Interval array is not sorted (consecutive values 5 and 4). @4"},
      {ZovLaCatalogPos__intervalArray1, {pair(3, 2, 3)}, "127: Interval (3, 2) is empty. @3"},
      {ZovLaCatalogPos__intervalArray1, {pair(0.5, 2, 3, 4)}, "46: Expecting integer value. @3"},
      {ZovLaCatalogPos__intervalArray1, {pair(0, 2.5, 3, 4)}, "46: Expecting integer value. @4"},
      // Both components are checked for integer values before their range.
      {ZovLaCatalogPos__intervalArray1, {pair(4503599627370495.0, 2.5, 3, 4)}, "46: Expecting integer value. @4"},
      {ZovLaCatalogPos__intervalArray1,
       {pair(0, 4503599627370495.0, 3, 4)},
       "17: Value 4503599627370495 is out of range [-4503599627370494, 4503599627370494]. @4"},
      {ZovLaCatalogPos__intervalArray1,
       {number(1, 5)},
       "45: All parameters of function _intervalArray must be pairs such as (1, 5). @5"},
      {ZovLaCatalogPos_stepFunction1,
       {pair(0, 1, 3), pair(0, 2, 4)},
       "47: Values on x axis for function stepFunction must be sorted (consecutive values 0 and 0). @4"},
      {ZovLaCatalogPos_stepFunction1, {pair(0, -1, 3, 4)}, "17: Value -1 is out of range [0, 9223372036854775807]. @4"},
      {ZovLaCatalogPos_stepFunction1, {pair(0.5, 1, 3, 4)}, "46: Expecting integer value. @3"},
      {ZovLaCatalogPos_stepFunction1,
       {number(1, 5)},
       "45: All parameters of function stepFunction must be pairs such as (1, 5). @5"},
  };
  expectRefusals({std::begin(refusals), std::end(refusals)});
}

TEST(LaBuilds, SegmentedFunctionsFromAPairAndTriples) {
  Builds b;
  // The first argument is a pair with the slope first, so (0, 3) is a constant function. Alone it
  // must have slope 0: the pair (1, 0) is refused below.
  auto* constant = static_cast<ZovLaSegmentedFunction*>(b.build(ZovLaCatalogPos_segmentedFunction1, {pair(0, 3)}));
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->getTypeCode(), ZovLaType_SegmentedFunction);
  ZovKSRModelArgument t1 = ZovKSRModelArgument::makeTriple(5, 1, 0.5);
  ZovKSRModelArgument t2 = ZovKSRModelArgument::makeTriple(9, 4, 0);
  // The arguments after the pair are triples that begin with an x value, here 5 and 9, and these
  // must rise strictly; 5 followed by 5 is refused.
  ZovLaObject* several = b.build(ZovLaCatalogPos_segmentedFunction1, {pair(0, 3), t1, t2}, at(6));
  ASSERT_NE(several, nullptr);
  EXPECT_EQ(b.model.getLocation(several->getIndex()).line, 6);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});

  const Refusal refusals[] = {
      {ZovLaCatalogPos_segmentedFunction1, {}, "14: Function segmentedFunction requires at least 1 parameter(s). @1"},
      {ZovLaCatalogPos_segmentedFunction1,
       {pair(1, 0, 3)},
       "257: Slope must be zero (segmented function with only one segment). @3"},
      {ZovLaCatalogPos_segmentedFunction1,
       {pair(0, 0), pair(5, 1, 4)},
       "50: Parameter 2 of function segmentedFunction must be a triplet such as (1, 5, 7). @4"},
      {ZovLaCatalogPos_segmentedFunction1,
       {number(2, 3)},
       "49: Parameter 1 of function segmentedFunction must be a pair such as (1, 5). @3"},
      {ZovLaCatalogPos_segmentedFunction1,
       {pair(0, 0), t1, located(t1, 5)},
       "48: Values on x axis for function segmentedFunction must be sorted (consecutive values 5.000000 and "
       "5.000000). @5"},
  };
  expectRefusals({std::begin(refusals), std::end(refusals)});
}

TEST(LaBuilds, ArrayLiteralsCollectAndRefuseTheirElements) {
  Builds b;
  auto* ints = static_cast<ZovLaIntArray*>(
      b.build(ZovLaCatalogPos_intArray1, {number(1), ZovKSRModelArgument::makeRange(2, 4), number(7)}));
  ASSERT_NE(ints, nullptr);
  ASSERT_EQ(ints->getCount(), 5);
  const std::int64_t expected[] = {1, 2, 3, 4, 7};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ints->getValue(k), expected[k]);
  // A range of every 64-bit integer is more than memory holds, not a count that wraps.
  EXPECT_THROW(b.build(ZovLaCatalogPos_intArray1, {ZovKSRModelArgument::makeRange(INT64_MIN, INT64_MAX)}),
               KivMemoryException);
  // The range 0..INT64_MAX alone has 2^63 values, one more than a signed 64-bit count can hold,
  // and the 1 before it adds another. The total has to be caught as too large, or it would wrap to
  // a negative count.
  EXPECT_THROW(b.build(ZovLaCatalogPos_intArray1, {number(1), ZovKSRModelArgument::makeRange(0, INT64_MAX)}),
               KivMemoryException);
  auto* none = static_cast<ZovLaIntArray*>(b.build(ZovLaCatalogPos_intArray1, {ZovKSRModelArgument::makeRange(3, 1)}));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getCount(), 0);
  ZovLaObject* five = ZovLaConstant::make(&b.model, 5);
  auto* floats = static_cast<ZovLaFloatArray*>(b.build(ZovLaCatalogPos_floatArray1, {number(0.5), object(five)}));
  ASSERT_NE(floats, nullptr);
  EXPECT_EQ(floats->getValue(1), 5.0);
  ZovLaObject* emptyExprs = b.build(ZovLaCatalogPos_intExprArray1, {});
  ASSERT_NE(emptyExprs, nullptr);
  EXPECT_EQ(emptyExprs->getArgumentCount(), 0);
  EXPECT_EQ(emptyExprs->getTypeCode(), ZovLaType_IntExprArray);
  ZovLaObject* exprs = b.build(ZovLaCatalogPos_intExprArray1, {object(b.intVar(0)), number(4, 3)});
  ASSERT_NE(exprs, nullptr);
  EXPECT_EQ(b.model.getLocation(exprs->getArgument(1)->getIndex()).line, 3);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});

  // expectRefusals puts a variable where a row has object(nullptr): in the float array that
  // variable is what gets refused, in intExprArray it is a valid first element, so the report
  // names element 2. Elements are counted from 1. A whole number such as 4 passes as an integer
  // expression, 2.5 does not.
  const Refusal refusals[] = {
      {ZovLaCatalogPos_intArray1, {number(1), number(1.5, 4)}, "23: Only integer values are allowed in intArray. @4"},
      {ZovLaCatalogPos_floatArray1,
       {number(1), located(ZovKSRModelArgument::makeRange(1, 2), 4)},
       "21: Range syntax 'a..b' is not allowed in floatArray. @4"},
      {ZovLaCatalogPos_floatArray1,
       {located(object(nullptr), 5)},
       "25: Values of floatArray must be only floating point constants. @5"},
      {ZovLaCatalogPos_intExprArray1,
       {object(nullptr), number(2.5, 6)},
       "37: Cannot convert element 2 of array intExprArray from float to intExpr. @6"},
      {ZovLaCatalogPos_intervalVarArray1,
       {pair(1, 2, 7)},
       "37: Cannot convert element 1 of array intervalVarArray from Pair to intervalVar. @7"},
      {ZovLaCatalogPos_sequenceVarArray1,
       {located(ZovKSRModelArgument::makeRange(1, 2), 8)},
       "21: Range syntax 'a..b' is not allowed in sequenceVarArray. @8"},
  };
  expectRefusals({std::begin(refusals), std::end(refusals)});
}

TEST(LaBuilds, TransitionMatricesAreEmptyAndLocated) {
  Builds b;
  // The two numbers are taken without a report, and the test asks just for the type of the matrix
  // and for the line of the call on it.
  ZovLaObject* matrix = b.build(ZovLaCatalogPos_transitionMatrix1, {number(1), number(2)}, at(12));
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix->getTypeCode(), ZovLaType_TransitionMatrix);
  EXPECT_EQ(b.model.getLocation(matrix->getIndex()).line, 12);
  EXPECT_EQ(b.errors(), ZovLaTestErrors{});
}

}  // namespace
