// The converter on named cases: conversion once per object, coercions, infeasible models, plug-ins
// and "Presolve", failures, clean-up, and the conversions of arithmetic, comparisons, global
// constraints, objectives and calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "convert_test_support.h"

namespace {

// Stands for an open side in the range cases: -ConverterInf .. 3.5 leaves only the upper bound to
// cut the domain.
constexpr double ConverterInf = std::numeric_limits<double>::infinity();

using Conversion = ZovLaCPConverter::Conversion;

// GoogleTest builds a new fixture for each test, so every test starts with its own environment,
// solver and empty model. The member la is initialised from h and must stay declared after it.
struct Converter : ::testing::Test {
  ConvertHarness h;
  ZovLaModel* la = h.la();
  // The bounds are inclusive. The 0 and null pointer pass no value list, so the domain is the
  // whole interval, unlike the call with three values in VariablesTakeTheirDomainAndName.
  ZovLaIntVar* var(std::int64_t lo, std::int64_t hi, const char* name = nullptr) {
    return la->addIntVar(lo, hi, 0, nullptr, name);
  }
  // Takes a double for integers too: num(3) is expected to convert to a record of type
  // ZovLaType_Int, while 2.5 stays a float constant.
  ZovLaConstant* num(double v) { return ZovLaConstant::make(la, v); }
  // Hands back the pointer with its static type, so a test can add an object and keep it for later
  // lookups in one expression. Operands need no call of their own, since they are reached through
  // the object that uses them.
  template <class T>
  T* added(T* object) {
    la->addObject(object);
    return object;
  }
  // The length comes from the list, so an empty list makes an array of length 0, which serves as
  // the empty sum in the views test.
  ZovLaObjectArray* array(std::initializer_list<ZovLaObject*> items) {
    return la->makeArray(static_cast<std::int64_t>(items.size()), items.begin());
  }
  // Walks the chain that starts at the object's first record and goes on through its coercions. An
  // object without a conversion gives 0.
  std::int64_t countRecords(const ZovLaObject* o) {
    std::int64_t n = 0;
    for (Conversion* r = h.conversion(o); r; r = r->next) ++n;
    return n;
  }
};

// ---- the converter --------------------------------------------------------------------------------

TEST_F(Converter, SharedArgumentConvertsOnceForBothConstraints) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaIntVar* y = var(0, 5);
  ZovLaPlus* sum = ZovLaPlus::make(la, x, y);
  ZovLaObject* first = added(ZovLaLessOrEqual::make(la, sum, num(3)));
  ZovLaObject* second = added(ZovLaGreaterOrEqual::make(la, sum, num(1)));
  // The steps of ConvertHarness::convert are written out here so that recording can be switched on
  // between the reset and the conversion.
  h.converter.reset();
  h.converter.setRecording(true);
  ASSERT_TRUE(h.converter.convert(*la));
  // A lookup of the sum's conversion could not tell one conversion from two, so its appearances in
  // the recorded sequence are counted. A 2 would mean that the second constraint converted the sum
  // again.
  std::int64_t recordedSum = 0;
  for (std::int64_t i = 0; i < h.converter.getRecordedCount(); ++i)
    recordedSum += h.converter.getRecorded(i) == sum ? 1 : 0;
  EXPECT_EQ(recordedSum, 1);
  std::vector<ZovKSRConstraintI*> posted = h.pending();
  // Only membership is checked, because pending() goes through the priority lists one after
  // another and its order need not be the order of adding.
  for (ZovLaObject* c : {first, second})
    EXPECT_NE(std::find(posted.begin(), posted.end(), h.converter.getConstraint(c)), posted.end());
  EXPECT_EQ(h.converter.getIntExpr(sum), h.engine<ZovKSRIntExpI>(sum));
  h.converter.setRecording(false);
}

TEST_F(Converter, CoercionsAreMadeOnceAndKeptBehindTheFirstRecord) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaConstant* three = num(3);
  added(ZovLaLessOrEqual::make(la, x, three));
  ASSERT_TRUE(h.convert());
  // The count is taken after the conversion and compared by difference, since x may already carry
  // more than its first record by then.
  std::int64_t before = countRecords(x);
  ZovKSRFloatExpI* view = h.converter.getFloatExpr(x);
  // The second request must find the record made by the first: the same pointer comes back, and
  // the two calls together lengthen the chain by one.
  EXPECT_EQ(h.converter.getFloatExpr(x), view);
  EXPECT_EQ(countRecords(x), before + 1);
  // The integer record stays at the head of the chain while the requests below append to it, so
  // first can be used for each of them.
  Conversion* first = h.conversion(three);
  ASSERT_EQ(first->type, ZovLaType_Int);
  EXPECT_EQ(h.converter.getConverted(first, ZovLaType_Float)->getNumber(), 3.0);
  auto* fixed = static_cast<ZovKSRIntVarI*>(h.converter.getConverted(first, ZovLaType_IntVar)->getPointer());
  EXPECT_TRUE(fixed->isFixed());
  EXPECT_EQ(fixed->getValue(), 3);
  auto* constant = static_cast<ZovKSRIntExpI*>(h.converter.getConverted(first, ZovLaType_IntExpr)->getPointer());
  EXPECT_TRUE(constant->isFixed());
  EXPECT_EQ(constant->getValue(), 3);
  // One original and three coercions: Int, Float, IntVar and IntExpr.
  EXPECT_EQ(countRecords(three), 4);
  // A pair without coercion gives null, recorded so that it is not tried again.
  EXPECT_EQ(h.converter.getConverted(first, ZovLaType_TupleSet)->getPointer(), nullptr);
  // The null result takes up a record like the others, so the chain grows from 4 to 5.
  EXPECT_EQ(countRecords(three), 5);
}

// The variables belong to the model through addIntVar and are converted even here. The comparison
// was added before the false object and still gets no conversion, so the order of adding does not
// let it through. The single false constraint is what makes the manager fail once it leaves edit
// mode.
TEST_F(Converter, AddedFalseConvertsOnlyKeptObjectsAndPostsTheFalseConstraint) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaIntVar* y = var(0, 5);
  ZovLaLess* less = added(ZovLaLess::make(la, x, y));
  added(ZovLaFalse::make(la));
  EXPECT_FALSE(h.convert());
  EXPECT_NE(h.conversion(x), nullptr);
  EXPECT_NE(h.conversion(y), nullptr);
  EXPECT_EQ(h.conversion(less), nullptr);
  std::vector<ZovKSRConstraintI*> posted = h.pending();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(posted[0]->isFalse());
}

// Counts its runs; refuses the model when told to.
class CountingPlugIn final : public ZovLaCPConverter::PlugIn {
public:
  // The converter passes itself as the first argument; addPlugIn and addLatePlugIn are given only
  // the other two.
  CountingPlugIn(ZovLaCPConverter* converter, int* runs, bool accept)
      : PlugIn(converter, "counting"), runs_(runs), accept_(accept) {}
  bool convert(ZovLaModel&) override {
    ++*runs_;
    // Adds to the count instead of setting it, so a count of 2 after a conversion means one run
    // since the count was last at zero.
    setConversionCount(getConversionCount() + 2);
    return accept_;
  }
  // Leaves the run counter alone. It belongs to the test and adds up over several conversions,
  // which is how a run in an earlier conversion would show.
  void reset() override {}
  void release() override {}

private:
  int* runs_;
  bool accept_;
};

// The same model is converted twice with the same registered plug-in. Registration therefore has
// to survive the reset at the start of the second conversion, and the run counter goes from 0 to 1
// only when the parameter is on.
TEST_F(Converter, PlugInsRunOnlyWithPresolveOn) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaIntVar* y = var(0, 5);
  added(ZovLaEqual::make(la, x, y));
  int runs = 0;
  h.converter.addPlugIn<CountingPlugIn>(&runs, true);
  h.solver->setParameterValue(ZovParamPresolve, 0);
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(h.converter.countPlugInConversions(), 0);
  EXPECT_EQ(h.pending().size(), 1u);
  h.solver->setParameterValue(ZovParamPresolve, 1);
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(h.converter.countPlugInConversions(), 2);
}

TEST_F(Converter, PlugInRefusalStopsTheConversionWithoutFalseConstraint) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaLessOrEqual* c = added(ZovLaLessOrEqual::make(la, x, num(2)));
  int runs = 0;
  // The late plug-in is registered first on purpose: the one added with addPlugIn must still run
  // before it. As that one refuses, the late one is not reached and the shared counter stops at 1
  // instead of 2.
  h.converter.addLatePlugIn<CountingPlugIn>(&runs, true);
  h.converter.addPlugIn<CountingPlugIn>(&runs, false);
  EXPECT_FALSE(h.convert());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(h.conversion(c), nullptr);
  // A false return from convert() does not imply a failing manager. After a refusal nothing is
  // posted, whereas an infeasible model leaves one false constraint behind.
  EXPECT_TRUE(h.pending().empty());
}

TEST_F(Converter, FailureInTheThirdConstraintKeepsTheFirstTwo) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaIntVar* y = var(0, 5);
  // The domain 5 .. 3 is empty. The variable is created without being added to the model, so the
  // converter meets it only as an operand of the third constraint, after two constraints have been
  // converted.
  ZovLaIntVar* empty = ZovLaIntVar::make(la, 5, 3);
  ZovLaObject* first = added(ZovLaLessOrEqual::make(la, x, y));
  ZovLaObject* second = added(ZovLaDiff::make(la, x, y));
  ZovLaObject* third = added(ZovLaLessOrEqual::make(la, x, empty));
  ZovLaObject* fourth = added(ZovLaGreaterOrEqual::make(la, y, num(1)));
  EXPECT_FALSE(h.convert());
  std::vector<ZovKSRConstraintI*> posted = h.pending();
  std::set<ZovKSRConstraintI*> postedSet(posted.begin(), posted.end());
  // The three are the first constraint, the second, and the false constraint that stands for the
  // failure. The fourth constraint is sound by itself but comes after the stop, so it has no
  // conversion.
  EXPECT_EQ(posted.size(), 3u);
  EXPECT_EQ(postedSet.count(h.converter.getConstraint(first)), 1u);
  EXPECT_EQ(postedSet.count(h.converter.getConstraint(second)), 1u);
  EXPECT_EQ(h.conversion(third), nullptr);
  EXPECT_EQ(h.conversion(fourth), nullptr);
  int falses = 0;
  for (ZovKSRConstraintI* c : posted) falses += c->isFalse() ? 1 : 0;
  EXPECT_EQ(falses, 1);
}

TEST_F(Converter, CleanupKeepsOnlyTheConversionsOfKeptObjects) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaIntVar* y = var(0, 5);
  ZovLaPlus* sum = ZovLaPlus::make(la, x, y);
  ZovLaObject* c = added(ZovLaLessOrEqual::make(la, sum, num(4)));
  // With this parameter at 1, runConversion drops the records of the sum and the constraint once
  // it is done and keeps those of the two variables.
  h.solver->setInternalParameterValue(1021, 1);
  // Starts at -1 so that the 0 expected below proves that the call wrote its result.
  std::int64_t plugInConversions = -1;
  ASSERT_TRUE(h.converter.runConversion(*la, &plugInConversions));
  EXPECT_EQ(plugInConversions, 0);
  EXPECT_NE(h.conversion(x), nullptr);
  EXPECT_NE(h.conversion(y), nullptr);
  EXPECT_EQ(h.conversion(sum), nullptr);
  EXPECT_EQ(h.conversion(c), nullptr);
  // Without the clean-up everything stays.
  h.solver->setInternalParameterValue(1021, 0);
  ASSERT_TRUE(h.converter.runConversion(*la));
  EXPECT_NE(h.conversion(sum), nullptr);
  EXPECT_NE(h.conversion(c), nullptr);
  // Forgetting works on a single object, here the constraint whose record the second run had kept.
  h.converter.forgetConversion(c);
  EXPECT_EQ(h.conversion(c), nullptr);
}

TEST_F(Converter, TypeMismatchTraceGoesToTheWarningStream) {
  std::ostringstream warnings;
  // The stream has to be in place before the conversion, which is when the trace is written.
  h.env.getImpl()->setWarningStream(warnings);
  ZovLaIntVar* x = var(0, 5);
  ZovLaIntVar* y = var(0, 5);
  ZovLaPlus* sum = ZovLaPlus::make(la, x, y);
  // The sum of two integer variables converts to an integer expression, so declaring it a float
  // expression produces the mismatch.
  sum->setTypeCode(ZovLaType_FloatExpr);
  added(ZovLaLessOrEqual::make(la, sum, num(4)));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  std::string text = warnings.str();
  // Guards the substr below: with fewer than three characters the unsigned subtraction would wrap
  // around and substr would throw.
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), "33\n");
  // The mismatch is only reported. The conversion goes on and the sum keeps its record.
  EXPECT_NE(h.conversion(sum), nullptr);
}

// No constraint is added, so membership in the model is enough for a variable to be converted and
// collected. The float array has to come back empty, not merely untouched by integer variables.
TEST_F(Converter, CollectsTheIntegerVariablesInIndexOrder) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaIntVar* y = var(2, 3);
  ASSERT_TRUE(h.convert());
  ZovKSRIntVarArray ints;
  ZovKSRFloatVarArray floats;
  h.converter.collectVariables(ints, floats);
  ASSERT_EQ(ints.getSize(), 2);
  EXPECT_EQ(ints[0], h.converter.getIntVar(x));
  EXPECT_EQ(ints[1], h.converter.getIntVar(y));
  EXPECT_EQ(floats.getSize(), 0);
}

// ---- variables, arithmetic and comparisons --------------------------------------------------------

TEST_F(Converter, VariablesTakeTheirDomainAndName) {
  // The values are out of order and lie well inside the bounds 0 .. 20. A size of 3, and the
  // absence of 2, show that the list decides the domain and not the interval.
  std::int64_t values[] = {4, 1, 9};
  ZovLaIntVar* x = la->addIntVar(0, 20, 3, values, "x");
  ZovLaIntVar* y = var(-2, 7, "y");
  ASSERT_TRUE(h.convert());
  ZovKSRIntVarI* ex = h.converter.getIntVar(x);
  EXPECT_STREQ(ex->getName(), "x");
  EXPECT_EQ(ex->getSize(), 3);
  EXPECT_TRUE(ex->isInDomain(4) && ex->isInDomain(1) && ex->isInDomain(9) && !ex->isInDomain(2));
  ZovKSRIntVarI* ey = h.converter.getIntVar(y);
  EXPECT_EQ(ey->getMin(), -2);
  EXPECT_EQ(ey->getMax(), 7);
  EXPECT_STREQ(ey->getName(), "y");
}

TEST_F(Converter, ConstantOperandsPickTheConstantMakers) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaMinus* threeMinusX = ZovLaMinus::make(la, num(3), x);
  ZovLaMinus* xMinusThree = ZovLaMinus::make(la, x, num(3));
  added(ZovLaLessOrEqual::make(la, threeMinusX, xMinusThree));
  ASSERT_TRUE(h.convert());
  auto* a = h.engine<ZovKSRIntExpI>(threeMinusX);
  // The type is asserted before the static_cast, which checks nothing at run time. 3 - x keeps 3
  // as its constant, while x - 3 becomes an addition with the constant -3.
  ASSERT_TRUE(ZovIsA<ZovKSRIntSubI>(a));
  EXPECT_EQ(static_cast<ZovKSRUnaryExpI*>(a)->getConstant(), 3);
  auto* b = h.engine<ZovKSRIntExpI>(xMinusThree);
  ASSERT_TRUE(ZovIsA<ZovKSRIntAddI>(b));
  EXPECT_EQ(static_cast<ZovKSRUnaryExpI*>(b)->getConstant(), -3);
  EXPECT_EQ(static_cast<ZovKSRUnaryExpI*>(b)->getOperand(), h.converter.getIntVar(x));
}

TEST_F(Converter, ModuloByAVariablePostsANonZeroDivisor) {
  ZovLaIntVar* x = var(0, 9);
  ZovLaIntVar* y = var(-2, 3);
  added(ZovLaEqual::make(la, ZovLaMod::make(la, x, y), num(1)));
  ASSERT_TRUE(h.convert());
  // One constraint is the equality, the other keeps the divisor away from 0. They must be counted
  // before solutions(), which takes the manager out of edit mode.
  EXPECT_EQ(h.pending().size(), 2u);
  std::set<std::vector<std::int64_t>> found = h.solutions({x, y});
  std::set<std::vector<std::int64_t>> expected;
  // The test b != 0 comes first so that the remainder is never computed with a zero divisor.
  // Negative divisors count as well: 3 % -2 is 1 because C++ gives the remainder the sign of the
  // dividend.
  for (std::int64_t a = 0; a <= 9; ++a)
    for (std::int64_t b = -2; b <= 3; ++b)
      if (b != 0 && a % b == 1) expected.insert({a, b});
  EXPECT_EQ(found, expected);
}

// A divisor fixed at 3 cannot be 0, so only the equality is pending. The next value after 7 would
// be 10, outside 0 .. 9.
TEST_F(Converter, ModuloByAConstantPostsNothingMore) {
  ZovLaIntVar* x = var(0, 9);
  added(ZovLaEqual::make(la, ZovLaMod::make(la, x, num(3)), num(1)));
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(h.pending().size(), 1u);
  EXPECT_EQ(h.solutions({x}), (std::set<std::vector<std::int64_t>>{{1}, {4}, {7}}));
}

TEST_F(Converter, ComparisonsOfTwoFloatConstantsAreDecided) {
  double nan = std::nan("");
  struct Case {
    double a, b;
    bool equal;
    bool expected;
  };
  // NaN is unequal to itself, so the decision must follow floating-point comparison and not the
  // identity of the operands: nan == nan is false and nan != nan is true.
  const Case cases[] = {{2.5, 2.5, true, true},  {2.5, 2.5, false, false}, {nan, nan, true, false},
                        {nan, nan, false, true}, {1.5, 2.5, true, false},  {1.5, 2.5, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << (c.equal ? " == " : " != ") << c.b);
    ZovLaObject* cmp = c.equal ? static_cast<ZovLaObject*>(ZovLaEqual::make(la, num(c.a), num(c.b)))
                               : static_cast<ZovLaObject*>(ZovLaDiff::make(la, num(c.a), num(c.b)));
    added(cmp);
    // The conversion succeeds even where the comparison is false. The outcome lies in the
    // constraint it maps to, the true constraint or its opposite.
    ASSERT_TRUE(h.convert());
    ZovKSRConstraintI* t = h.manager()->getTrueConstraint();
    EXPECT_EQ(h.converter.getConstraint(cmp), c.expected ? t : t->getOpposite());
    // Each case leaves the model again, so the next conversion sees one comparison only.
    la->removeObject(cmp);
  }
}

TEST_F(Converter, PowersByTheKindOfTheirOperands) {
  ZovLaFloatVar* x = la->addFloatVar(1, 4);
  ZovLaPower* cube = ZovLaPower::make(la, x, num(3.0));
  ZovLaPower* real = ZovLaPower::make(la, x, num(2.5));
  ZovLaPower* base = ZovLaPower::make(la, num(2), x);
  ZovLaPower* general = ZovLaPower::make(la, x, x);
  // Each power is placed in a constraint so that the conversion reaches it; engine() dereferences
  // the record and needs one to exist.
  for (ZovLaObject* p : {cube, real, base, general}) added(ZovLaLessOrEqual::make(la, p, num(100)));
  ASSERT_TRUE(h.convert());
  // A constant exponent is told apart by its value: 3.0 is integral and gets the integer power,
  // 2.5 the real one. A variable exponent gives the exponent class whether the base is the
  // constant 2 or x.
  EXPECT_TRUE(ZovIsA<ZovKSRFloatIntPowerI>(h.engine<ZovKSRFloatExpI>(cube)));
  EXPECT_TRUE(ZovIsA<ZovKSRFloatPowerI>(h.engine<ZovKSRFloatExpI>(real)));
  EXPECT_TRUE(ZovIsA<ZovKSRExponentI>(h.engine<ZovKSRFloatExpI>(base)));
  EXPECT_TRUE(ZovIsA<ZovKSRExponentI>(h.engine<ZovKSRFloatExpI>(general)));
}

TEST_F(Converter, FloorOfAnIntegerIsTheIntegerItself) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaFloor* f = ZovLaFloor::make(la, x);
  added(ZovLaLessOrEqual::make(la, f, num(3)));
  ASSERT_TRUE(h.convert());
  // Comparing pointers shows that no expression is created for the floor: both lead to the same
  // engine object.
  EXPECT_EQ(h.engine<ZovKSRIntExpI>(f), h.converter.getIntVar(x));
}

TEST_F(Converter, EmptyFloatExpressionArrayGivesAnEmptyEngineArray) {
  // With no elements to infer a type from, the array must be given its float expression type
  // explicitly.
  ZovLaObjectArray* empty = ZovLaObjectArray::makeTyped(la, 0, nullptr, ZovLaType_FloatExprArray);
  ZovLaSum* sum = ZovLaSum::make(la, empty);
  added(ZovLaLessOrEqual::make(la, sum, num(1.5)));
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(h.converter.getFloatVarArray(empty).getSize(), 0);
  ZovLaFloatExprBlock* block = h.converter.getFloatExprArray(empty);
  // An empty array may be represented by no block at all or by a block of size 0, and callers have
  // to cope with both.
  EXPECT_TRUE(block == nullptr || block->size == 0);
}

TEST_F(Converter, TupleSetOfTwoTuplesIsClosedWithArityThree) {
  std::int64_t t1[] = {1, 2, 3};
  std::int64_t t2[] = {4, 5, 6};
  ZovLaObject* tuples[] = {ZovLaIntArray::make(la, 3, t1), ZovLaIntArray::make(la, 3, t2)};
  ZovLaTupleSet* set = la->makeTupleSet(2, tuples);
  ZovLaIntVar *x = var(0, 9), *y = var(0, 9), *z = var(0, 9);
  added(ZovLaAllowedAssignments::make(la, array({x, y, z}), set));
  ASSERT_TRUE(h.convert());
  auto* engineSet = h.engine<ZovTupleSet>(set);
  // The arity is the length of the rows, one value for each of x, y and z, and the count is the
  // number of rows.
  EXPECT_EQ(engineSet->getArity(), 3);
  EXPECT_EQ(engineSet->getTupleCount(), 2);
  EXPECT_TRUE(engineSet->isClosed());
  EXPECT_EQ(h.solutions({x, y, z}), (std::set<std::vector<std::int64_t>>{{1, 2, 3}, {4, 5, 6}}));
}

// ---- global constraints, counting and objectives ------------------------------------------------------

TEST_F(Converter, AssignmentsOverAnEmptyTupleSetAreDecided) {
  ZovLaTupleSet* empty = la->makeTupleSet(0, nullptr);
  ZovLaIntVar* x = var(0, 3);
  ZovLaObject* allowed = added(ZovLaAllowedAssignments::make(la, array({x}), empty));
  ZovLaObject* forbidden = added(ZovLaForbiddenAssignments::make(la, array({x}), empty));
  // Nothing is allowed by an empty set and nothing is forbidden by it, so the first constraint is
  // false and the second true. The conversion still returns true, unlike for a model holding
  // ZovLaFalse.
  EXPECT_TRUE(h.convert());
  ZovKSRConstraintI* t = h.manager()->getTrueConstraint();
  EXPECT_EQ(h.converter.getConstraint(allowed), t->getOpposite());
  EXPECT_EQ(h.converter.getConstraint(forbidden), t);
}

TEST_F(Converter, CountPostsOneDistributeAndGivesAFreshVariable) {
  ZovLaIntVar *a = var(2, 4), *b = var(3, 3), *c = var(1, 3);
  ZovLaCount* count = ZovLaCount::make(la, array({a, b, c}), 3);
  added(ZovLaEqual::make(la, count, num(2)));
  ASSERT_TRUE(h.convert());
  // The two are the distribute that does the counting and the equality with 2.
  EXPECT_EQ(h.pending().size(), 2u);
  auto* n = h.engine<ZovKSRIntExpI>(count);
  for (ZovLaIntVar* v : {a, b, c}) EXPECT_NE(n, h.converter.getIntVar(v));
  std::set<std::vector<std::int64_t>> expected;
  // b is fixed at 3 and always contributes 1, so exactly one of a and c must be 3. That leaves
  // (2,3,3), (4,3,3), (3,3,1) and (3,3,2).
  for (std::int64_t i = 2; i <= 4; ++i)
    for (std::int64_t k = 1; k <= 3; ++k)
      if ((i == 3) + 1 + (k == 3) == 2) expected.insert({i, 3, k});
  EXPECT_EQ(h.solutions({a, b, c}), expected);
}

TEST_F(Converter, CountDifferentOfFourVariablesRangesOverZeroToFour) {
  ZovLaObjectArray* items = array({var(0, 1), var(0, 1), var(0, 1), var(0, 1)});
  ZovLaCountDifferent* d = ZovLaCountDifferent::make(la, items);
  // The bound 0 cuts nothing. The constraint is there to bring the expression into the conversion.
  added(ZovLaGreaterOrEqual::make(la, d, num(0)));
  ASSERT_TRUE(h.convert());
  auto* e = h.engine<ZovKSRIntExpI>(d);
  // The range is [0, 4] before any propagation.
  EXPECT_EQ(e->getMin(), 0);
  // The bounds come from the number of variables, not from their domains: four variables over 0
  // and 1 can take at most two different values, yet the maximum starts at 4.
  EXPECT_EQ(e->getMax(), 4);
}

TEST_F(Converter, StandardDeviationBoundsTheMean) {
  ZovLaIntVar *a = var(0, 9), *b = var(0, 9);
  ZovLaStandardDeviation* sd = ZovLaStandardDeviation::make(la, array({a, b}), 2, 5);
  // The limit of 100 is far above any deviation possible within 0 .. 9, so all pruning comes from
  // the bounds 2 and 5 on the mean.
  added(ZovLaLessOrEqual::make(la, sd, num(100.0)));
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(h.conversion(sd)->type, ZovLaType_FloatExpr);
  // One constraint is the comparison; the other carries the bounds on the mean.
  EXPECT_EQ(h.pending().size(), 2u);
  // The mean (a + b) / 2 lies in [2, 5]: 4 <= a + b <= 10.
  std::set<std::vector<std::int64_t>> expected;
  for (std::int64_t i = 0; i <= 9; ++i)
    for (std::int64_t k = 0; k <= 9; ++k)
      if (i + k >= 4 && i + k <= 10) expected.insert({i, k});
  EXPECT_EQ(h.solutions({a, b}), expected);
}

TEST_F(Converter, DistributeOverIndexesCountsZeroOneAndTwo) {
  ZovLaIntVar *x = var(0, 2), *y = var(0, 2);
  ZovLaIntVar *c0 = var(0, 2), *c1 = var(0, 2), *c2 = var(0, 2);
  // No values are given, so the position of a card is the value it counts. With x = 0 and y = 2
  // the cards c0, c1, c2 are 1, 0, 1, which gives the row {0, 2, 1, 0, 1}.
  added(ZovLaDistribute::make(la, array({c0, c1, c2}), array({x, y})));
  ASSERT_TRUE(h.convert());
  std::set<std::vector<std::int64_t>> expected;
  for (std::int64_t i = 0; i <= 2; ++i)
    for (std::int64_t k = 0; k <= 2; ++k)
      expected.insert({i, k, (i == 0) + (k == 0), (i == 1) + (k == 1), (i == 2) + (k == 2)});
  EXPECT_EQ(h.solutions({x, y, c0, c1, c2}), expected);
}

TEST_F(Converter, AbstractionsHoldForTargetsThatNeverHeldTheAbstractValue) {
  // y = x when x is in {1, 2}, else -1; y never holds -1, so x must be 1 or 2 and equal y.
  std::int64_t yValues[] = {-3, 1, 3};
  // The gaps in this domain decide the case: x = 2 would need y = 2, and x = 0 or 3 would need y =
  // -1, none of which y can take. Only x = 1 with y = 1 is left.
  ZovLaIntVar* y = la->addIntVar(-3, 3, 3, yValues);
  ZovLaIntVar* x = var(0, 3);
  // The values are listed in descending order, so the constraints may not depend on a sorted list.
  std::int64_t set[] = {2, 1};
  added(ZovLaAbstraction::make(la, array({y}), array({x}), ZovLaIntArray::make(la, 2, set), -1));
  // b = 1 exactly when z is in {1, 2}; b is a truth value even when its variable ranges wider.
  ZovLaIntVar* b = var(0, 2);
  ZovLaIntVar* z = var(0, 3);
  added(ZovLaBoolAbstraction::make(la, array({b}), array({z}), ZovLaIntArray::make(la, 2, set)));
  ASSERT_TRUE(h.convert());
  std::set<std::vector<std::int64_t>> expected;
  for (std::int64_t zv = 0; zv <= 3; ++zv) expected.insert({1, zv});
  // The search fixes y and z only: the first propagation must have done the rest.
  EXPECT_EQ(h.solutions({y, z}), expected);
  // x and b are read after the search has ended, so these bounds must come from the propagation
  // before it, not from a branch.
  EXPECT_TRUE(h.converter.getIntVar(x)->isFixed());
  EXPECT_EQ(h.converter.getIntVar(x)->getMin(), 1);
  EXPECT_EQ(h.converter.getIntVar(b)->getMax(), 1);
}

TEST_F(Converter, ViewsOfTheSameVariableInOneConstraint) {
  // The card of the value 2 is x·x, a view of x, which is also counted twice.
  ZovLaIntVar* x = var(0, 4);
  std::int64_t values[] = {3, 2};
  // The empty sum is 0, so 3 may not occur. x = 2 fails because 2 is then counted twice while its
  // card is 4; x = 1 and x = 4 fail because 2 is not counted while the cards are 1 and 16. Only x
  // = 0 agrees, with 0 on both sides.
  added(ZovLaDistribute::makeWithValues(la, array({ZovLaSum::make(la, array({})), ZovLaSquare::make(la, x)}),
                                        ZovLaIntArray::make(la, 2, values), array({x, x})));
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(h.solutions({x}), (std::set<std::vector<std::int64_t>>{{0}}));
  // b = 1 exactly when y + y (a view of y) is 1 or 2, with b the number of 1s among (y, z).
  ConvertHarness run;
  ZovLaModel* m = run.la();
  ZovLaIntVar* y = m->addIntVar(1, 2);
  ZovLaIntVar* z = m->addIntVar(0, 1);
  ZovLaObject* yz[] = {y, z};
  ZovLaObject* b[] = {ZovLaCount::make(m, m->makeArray(2, yz), 1)};
  ZovLaObject* twice[] = {ZovLaPlus::make(m, y, y)};
  std::int64_t set[] = {2, 1};
  m->addObject(
      ZovLaBoolAbstraction::make(m, m->makeArray(1, b), m->makeArray(1, twice), ZovLaIntArray::make(m, 2, set)));
  ASSERT_TRUE(run.convert());
  // For y = 1 the sum 2 is in the set, so exactly one 1 is needed and z must be 0. For y = 2 the
  // sum 4 is outside, so no 1 may occur and z is 0 again.
  EXPECT_EQ(run.solutions({y, z}), (std::set<std::vector<std::int64_t>>{{1, 0}, {2, 0}}));
}

TEST_F(Converter, StaticLexicographicMinimisationOfTwoIntegers) {
  ZovLaIntVar *x = var(0, 5), *y = var(0, 5);
  ZovLaObjective* objective = added(ZovLaObjective::make(la, 3, array({x, y})));
  ASSERT_NE(objective, nullptr);
  ASSERT_TRUE(h.convert());
  const ZovKSRObjective* o = h.solver->getObjective();
  ASSERT_NE(o, nullptr);
  // The solver's current objective must be the very object recorded for the model's objective, not
  // a copy.
  EXPECT_EQ(o, h.engine<ZovKSRObjective>(objective));
  EXPECT_EQ(o->getKind(), 2u);
  EXPECT_EQ(o->getSense(), 1);
  EXPECT_EQ(o->getCount(), 2);
  // The criteria keep the order of the array, which sets their priority in a lexicographic
  // objective.
  EXPECT_EQ(o->indexOfIntCriterion(h.converter.getIntVar(x)), 0);
  EXPECT_EQ(o->indexOfIntCriterion(h.converter.getIntVar(y)), 1);
  // A maximisation of one float criterion.
  ZovLaFloatVar* f = la->addFloatVar(0, 1);
  // The first objective is removed so that the model holds a single one when it is converted
  // again.
  la->removeObject(objective);
  ZovLaObjective* single = added(ZovLaObjective::makeSimple(la, 0, f));
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(h.solver->getObjective(), h.engine<ZovKSRObjective>(single));
  EXPECT_EQ(h.solver->getObjective()->getKind(), 1u);
  EXPECT_EQ(h.solver->getObjective()->getSense(), -1);
}

TEST_F(Converter, InferenceLevelsLeftAtDefaultComeFromTheDefaultLevel) {
  ZovLaAlldiff* alldiff = added(ZovLaAlldiff::make(la, array({var(0, 3), var(0, 3)})));
  h.solver->setParameterValue(ZovParamDefaultInferenceLevel, ZovValueExtended);
  // At its default value the constraint's own parameter defers to the general level, which is
  // extended here and gives 3. The basic value set further down takes precedence, although the
  // general level is still extended, and gives 1.
  h.solver->setParameterValue(ZovParamAllDiffInferenceLevel, ZovValueDefault);
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(h.engine<ZovKSRConstraintWithFilterI>(alldiff)->getInferenceLevel(), 3);
  h.solver->setParameterValue(ZovParamAllDiffInferenceLevel, ZovValueBasic);
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(h.engine<ZovKSRConstraintWithFilterI>(alldiff)->getInferenceLevel(), 1);
}

// ---- calls ---------------------------------------------------------------------------------------

TEST_F(Converter, IntegerRangesRoundTheirBoundsInward) {
  struct Case {
    double lo, hi;
    std::set<std::vector<std::int64_t>> expected;
  };
  // The lower bound rounds up and the upper one down: 2.5 .. 3.5 becomes 3 .. 3, and 3.2 .. 3.8
  // becomes 4 .. 3, which holds no integer.
  const Case cases[] = {{-ConverterInf, 3.5, {{0}, {1}, {2}, {3}}},
                        {2.5, 3.5, {{3}}},
                        {3.2, 3.8, {}},
                        {1.0, ConverterInf, {{1}, {2}, {3}, {4}, {5}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
    // Each case needs its own solver, because solutions() leaves edit mode and the range narrows
    // the domain.
    ConvertHarness run;
    ZovLaIntVar* x = run.la()->addIntVar(0, 5);
    run.la()->addObject(ZovLaRange::make(run.la(), x, c.lo, c.hi));
    ASSERT_TRUE(run.convert());
    EXPECT_EQ(run.solutions({x}), c.expected);
  }
}

TEST_F(Converter, FloatRangesAreAFreshVariableOrFalse) {
  ZovLaFloatVar* y = la->addFloatVar(0, 10);
  ZovLaObject* empty = added(ZovLaRange::make(la, y, 2.0, 1.0));
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(h.converter.getConstraint(empty), h.manager()->getTrueConstraint()->getOpposite());
  ConvertHarness run;
  ZovLaFloatVar* z = run.la()->addFloatVar(0, 10);
  run.la()->addObject(ZovLaRange::make(run.la(), z, 1.0, 2.0));
  ASSERT_TRUE(run.convert());
  std::vector<ZovKSRConstraintI*> posted = run.pending();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_FALSE(posted[0]->isFalse());
  // The bounds of the float expression are read only after the first propagation, which is where
  // the posted constraint narrows 0 .. 10 to 1 .. 2.
  run.manager()->leaveEditMode();
  ZovKSRFloatExpI* ey = run.converter.getFloatExpr(z);
  EXPECT_GE(ey->getMin(), 1.0);
  EXPECT_LE(ey->getMax(), 2.0);
}

// A user's constraint that states nothing and has no opposite.
class NoOppositeI final : public ZovKSRConstraintI {
public:
  using ZovKSRConstraintI::ZovKSRConstraintI;
  void post() override {}
  void propagate() override {}
};

class NoOppositeExtractor final : public ZovLaCustomConstraintExtractor {
public:
  ZovKSRConstraintI* extract(KivCPI* solver, ZovLaObject*) override {
    // The constraint is made through the manager, so nothing here deletes it.
    return solver->getManager()->make<NoOppositeI>(solver->getManager());
  }
  std::uint64_t getSize() const override { return sizeof(NoOppositeExtractor); }
  ZovLaCustomConstraintExtractor* copyInto(ZovLaModel& target) const override {
    // Placement new builds the copy in memory of the target model, so the size requested must be
    // that of this class, the same one getSize() reports.
    return new (target.allocate(sizeof(NoOppositeExtractor))) NoOppositeExtractor;
  }
};

TEST_F(Converter, NegationOfAConstraintWithoutOppositeRaisesError40) {
  ZovLaIntVar* x = var(0, 5);
  ZovLaObject* operands[] = {x};
  // The extractor lives in the model's memory like the objects around it and is not deleted by the
  // test.
  auto* extractor = new (la->allocate(sizeof(NoOppositeExtractor))) NoOppositeExtractor;
  ZovLaCustomConstraint* custom = ZovLaCustomConstraint::make(la, extractor, 1, operands);
  // The negation takes a truth value, so the custom constraint has to be typed as a boolean
  // expression.
  ASSERT_EQ(custom->getTypeCode(), ZovLaType_BoolExpr);
  ZovLaNot* negation = added(ZovLaNot::make(la, custom));
  try {
    h.convert();
    // Reached only when no exception is thrown. FAIL() returns from the test at once, so the check
    // after the handler is then skipped.
    FAIL() << "no error";
  } catch (const KivCP::SolverErrorExceptionAny& e) {
    EXPECT_EQ(e.getNumber(), 40);
    EXPECT_STREQ(e.getContext(), "constraint without opposite");
    // The operand is converted before its negation fails, and its record outlives the exception.
    // That is why the error's value can be compared with it, while the negation itself has none.
    EXPECT_EQ(e.getValue(), h.converter.getConstraint(custom));
  }
  EXPECT_EQ(h.conversion(negation), nullptr);
}

TEST_F(Converter, NamedCallsNameTheirEngineObjects) {
  ZovLaIntVar *x = var(0, 5), *y = var(0, 5);
  ZovLaPlus* sum = ZovLaPlus::make(la, x, y, "s");
  added(ZovLaLessOrEqual::make(la, sum, num(4), "c"));
  ASSERT_TRUE(h.convert());
  // The name given to the model's expression must reach the engine expression; it is compared by
  // content, not by pointer.
  EXPECT_STREQ(h.engine<ZovKSRIntExpI>(sum)->getName(), "s");
}

}  // namespace
