// The scheduling built-ins build their objects. Cumul functions: atoms of the right kind and
// heights, sums and negations, the level comparisons with their heights and written form, the
// heights at an interval's ends, the value at a point, the aggregate and the conditional. State
// functions: the conditions with their window, range and alignment, the segment readings by
// function kind, the overlap lengths. And their refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "function_call_support.h"
#include "kiv/aggregate.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"

namespace {

// Each test gets its own environment and factory. Built-ins are reached as a model would reach
// them, by name and signature, and the tests then look inside the returned objects and check
// whether the factory tracks them.
class SchedulingFunctionsTest : public ::testing::Test {
protected:
  SchedulingFunctionsTest() : made(std::make_unique<KivQelMadrigoFactory>(env_.getImpl())), factory(*made) {}
  // The factory was made on the environment's implementation, so it is destroyed first; ending the
  // environment before it would leave it holding an ended one.
  ~SchedulingFunctionsTest() override {
    made.reset();
    env_.end();
  }

  KivEnvI* env() const { return env_.getImpl(); }
  // The types string selects among overloads of one name, so it must spell a registered signature
  // and agree with the values in number and order.
  KivQelValue call(const char* name, const char* types, std::initializer_list<KivQelValue> values) {
    return callFunction(env(), factory, name, types, values);
  }
  // The pointer loses its type here and as() reads it back as a KivRtti, so pass only objects
  // whose KivRtti base lies at their start address.
  static KivQelValue object(void* o) {
    KivQelValue v;
    v.setObject(o);
    return v;
  }
  // Checks the value's kind, then its class by dynamic cast. A wrong class gives a failed
  // expectation and a null result but does not end the test; callers that use ASSERT_NE on the
  // result stop there.
  template <class T>
  static T* as(const KivQelValue& v) {
    EXPECT_EQ(v.getKind(), KivQelValue::Object);
    auto* o = dynamic_cast<T*>(static_cast<KivRtti*>(v.getObject()));
    EXPECT_NE(o, nullptr);
    return o;
  }
  // Compares addresses, not contents. The factory lives for the whole test, so its list can also
  // hold objects from earlier calls.
  bool isTracked(const KivQelValue& v) const {
    for (KivExtractableI* t : factory.getTracked())
      if (t == v.getObject()) return true;
    return false;
  }
  KivQelValue interval() { return object(new (env()) KivIntervalVarI(env())); }
  // The typed null says which pointer parameter is meant: a state function without a transition
  // distance.
  KivQelValue state() {
    return object(new (env()) KivStateFunctionI(env(), static_cast<KivTransitionDistanceI*>(nullptr)));
  }
  // A pulse of height 1 over 0..10, built by the built-in itself, so a broken fixed pulse also
  // shows in the tests that use this helper. Two calls are expected to give two objects, which
  // lets the tests tell operands apart by address.
  KivQelValue cumul() {
    KivQelValue a = call("pulse", "int,int,int", {integer(0), integer(10), integer(1)});
    return a;
  }

  KivEnv env_;
  // The declaration order matters: members are initialised in this order, so env_ exists before
  // the factory made on it, and the reference below binds to a factory already built.
  std::unique_ptr<KivQelMadrigoFactory> made;
  KivQelMadrigoFactory& factory;
};

// Each atom is built with one height and with a height range; the range must not change its kind.
TEST_F(SchedulingFunctionsTest, AtomsOnAnIntervalHaveTheirKindAndHeights) {
  struct Case {
    const char* name;
    // Selects the signature with two heights, called with 2 and 5, instead of the one with the
    // single height 3.
    bool range;
    KivInt kind;
  } cases[] = {
      {"pulse", false, 0}, {"stepAtStart", false, -1}, {"stepAtEnd", false, 1},
      {"pulse", true, 0},  {"stepAtStart", true, -1},  {"stepAtEnd", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.range ? " with a range" : ""));
    KivQelValue a = interval();
    KivQelValue v = c.range ? call(c.name, "dvar interval,int,int", {a, integer(2), integer(5)})
                            : call(c.name, "dvar interval,int", {a, integer(3)});
    auto* atom = as<KivAdvCumulVarAtomI>(v);
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->getKind(), c.kind);
    EXPECT_EQ(atom->getInterval(), a.getObject());
    // A single height is stored as the minimum and leaves the maximum null; it is not written
    // twice. So 3 gives (3, null), and 2, 5 gives (2, 5).
    EXPECT_EQ(atom->getMinHeight()->getConstant(), c.range ? 2 : 3);
    if (c.range) {
      ASSERT_NE(atom->getMaxHeight(), nullptr);
      EXPECT_EQ(atom->getMaxHeight()->getConstant(), 5);
    } else {
      EXPECT_EQ(atom->getMaxHeight(), nullptr);
    }
    // Cumul atoms must be on the factory's list, unlike the negations and height expressions
    // tested further down.
    EXPECT_TRUE(isTracked(v));
  }
}

TEST_F(SchedulingFunctionsTest, AtomsOnFixedTimes) {
  // The time comes before the height: step(4, 2) rises by 2 at 4. A step has no end, which is held
  // as null.
  auto* step = as<KivAdvCumulConstAtomI>(call("step", "int,int", {integer(4), integer(2)}));
  EXPECT_TRUE(step->isStep());
  EXPECT_EQ(step->getStart()->getConstant(), 4);
  EXPECT_EQ(step->getEnd(), nullptr);
  // The height comes back as a handle, unlike the start and the end, hence the getImpl().
  EXPECT_EQ(step->getHeight().getImpl()->getConstant(), 2);
  auto* pulse = as<KivAdvCumulConstAtomI>(call("pulse", "int,int,int", {integer(1), integer(7), integer(3)}));
  EXPECT_TRUE(pulse->isPulse());
  EXPECT_EQ(pulse->getStart()->getConstant(), 1);
  EXPECT_EQ(pulse->getEnd()->getConstant(), 7);
  EXPECT_EQ(pulse->getHeight().getImpl()->getConstant(), 3);
}

// Every comparison becomes a level range over the whole time line. Writing 5 >= f gives the same
// levels 0..5 as f <= 5, and only the mark in the options tells the two apart.
TEST_F(SchedulingFunctionsTest, ComparisonsKeepTheirHeightsAndWrittenForm) {
  // Serves both as the end of time, negated for the start, and as the upper level where none is
  // written. A missing lower level is 0 instead, so f <= 5 is held as 0..5.
  constexpr KivInt Top = 4503599627370494;
  struct Case {
    const char* name;
    const char* types;
    bool functionFirst;
    bool twoLevels;
    KivInt low;
    KivInt high;
    // A two-sided form carries the marks of both its halves: 2 <= f <= 5 joins 0x400000 for 2 <= f
    // and 0x100000 for f <= 5 into 0x500000. In the same way 0x200000 and 0x800000 make 0xa00000.
    KivInt mark;
  } cases[] = {
      {"operator<=", "cumulFunction,int", true, false, 0, 5, 0x100000},
      {"operator>=", "int,cumulFunction", false, false, 0, 5, 0x200000},
      {"operator<=", "int,cumulFunction", false, false, 5, Top, 0x400000},
      {"operator>=", "cumulFunction,int", true, false, 5, Top, 0x800000},
      {"operator<=.<=", "int,cumulFunction,int", false, true, 2, 5, 0x500000},
      {"operator>=.>=", "int,cumulFunction,int", false, true, 2, 5, 0xa00000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + c.types + ")");
    KivQelValue f = cumul();
    // For two levels the mark also chooses the order of the arguments: 2, f, 5 when ascending and
    // 5, f, 2 when descending. Both must end up with 2 as the low level and 5 as the high one.
    KivQelValue v = c.twoLevels
                        ? call(c.name, c.types,
                               c.mark == 0x500000 ? std::initializer_list<KivQelValue>{integer(2), f, integer(5)}
                                                  : std::initializer_list<KivQelValue>{integer(5), f, integer(2)})
                    : c.functionFirst ? call(c.name, c.types, {f, integer(5)})
                                      : call(c.name, c.types, {integer(5), f});
    auto* ct = as<KivAlwaysInIntervalI>(v);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->getFunction(), f.getObject());
    EXPECT_EQ(ct->getStart()->getConstant(), -Top);
    EXPECT_EQ(ct->getEnd()->getConstant(), Top);
    EXPECT_EQ(ct->getLevel1()->getConstant(), c.low);
    // The upper level is set even for the one-sided forms, so it can be read without a further
    // case.
    ASSERT_TRUE(ct->hasLevel2());
    EXPECT_EQ(ct->getLevel2()->getConstant(), c.high);
    EXPECT_EQ(ct->getOptions(), c.mark);
    EXPECT_TRUE(isTracked(v));
  }
}

// There is no class of its own for a difference: f - g is the sum of f and the negation of g.
TEST_F(SchedulingFunctionsTest, SumsDifferencesAndNegations) {
  KivQelValue f = cumul();
  KivQelValue g = cumul();
  auto* plus = as<KivAddCumulFunctionsI>(call("operator+", "cumulFunction,cumulFunction", {f, g}));
  EXPECT_EQ(plus->getLeft(), f.getObject());
  EXPECT_EQ(plus->getRight(), g.getObject());
  auto* minus = as<KivAddCumulFunctionsI>(call("operator-", "cumulFunction,cumulFunction", {f, g}));
  EXPECT_EQ(minus->getLeft(), f.getObject());
  // The right operand is typed as a general cumul function, so a dynamic cast is needed to see
  // that it is the negation.
  auto* negated = dynamic_cast<KivNegateCumulFunctionI*>(minus->getRight());
  ASSERT_NE(negated, nullptr);
  EXPECT_EQ(negated->getOperand(), g.getObject());
  KivQelValue neg = call("operator-", "cumulFunction", {f});
  EXPECT_EQ(as<KivNegateCumulFunctionI>(neg)->getOperand(), f.getObject());
  // The negation is returned without being put on the factory's list.
  EXPECT_FALSE(isTracked(neg));

  // An empty operand is refused.
  for (const char* types : {"cumulFunction,cumulFunction", "cumulFunction"}) {
    SCOPED_TRACE(types);
    try {
      // One body covers both signatures: unary minus gets the null as its only operand, while plus
      // gets it as the second, after a valid first.
      std::string t(types);
      if (t == "cumulFunction")
        call("operator-", types, {object(nullptr)});
      else
        call("operator+", types, {f, object(nullptr)});
      ADD_FAILURE() << "no error";
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: KivCumulFunctionExpr: empty handle");
    }
  }
}

// Both names build the same class, and a flag tells start (1) from end (0). The form with an
// absent value must leave that flag as it is.
TEST_F(SchedulingFunctionsTest, HeightsAtAnIntervalsEnds) {
  struct Case {
    const char* name;
    bool absent;
    KivInt atStart;
  } cases[] = {
      {"heightAtStart", false, 1},
      {"heightAtEnd", false, 0},
      {"heightAtStart", true, 1},
      {"heightAtEnd", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.absent ? " with an absent value" : ""));
    KivQelValue a = interval();
    KivQelValue f = cumul();
    // The -1 is an ordinary value passed through. When it is left out the expression holds null,
    // not a constant 0.
    KivQelValue v = c.absent ? call(c.name, "interval,cumulFunction,int", {a, f, integer(-1)})
                             : call(c.name, "interval,cumulFunction", {a, f});
    auto* h = as<KivAdvCumulHeightExprI>(v);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getAtStart(), c.atStart);
    EXPECT_EQ(h->getInterval(), a.getObject());
    EXPECT_EQ(h->getFunction(), f.getObject());
    if (c.absent)
      EXPECT_EQ(h->getAbsentValue()->getConstant(), -1);
    else
      EXPECT_EQ(h->getAbsentValue(), nullptr);
    EXPECT_FALSE(isTracked(v));
  }
}

// The signature says only userFunction, so a state function gets past the lookup and is refused
// when the call is made.
TEST_F(SchedulingFunctionsTest, ValueAtAPointOfACumulFunctionOnly) {
  KivQelValue f = cumul();
  auto* value = as<KivSegmentFunctionValueExprI>(call("cumulFunctionValue", "userFunction,int", {f, integer(3)}));
  // The code for a cumul function; stateFunctionValue, tested below, gives 9.
  EXPECT_EQ(value->getKind(), 8);
  EXPECT_EQ(value->getFunction(), f.getObject());
  EXPECT_EQ(value->getArgument()->getConstant(), 3);
  // Another function is refused with an empty message.
  KivQelValue state = this->state();
  try {
    call("cumulFunctionValue", "userFunction,int", {state, integer(3)});
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "");
  }
}

// The condition is the constant 1, yet both branches and the condition are kept: the conditional
// is built, not folded into its first branch.
TEST_F(SchedulingFunctionsTest, ConditionalAndAggregate) {
  KivQelValue f = cumul();
  KivQelValue g = cumul();
  KivQelValue v = call("operator?:", "boolean,cumulFunction,cumulFunction", {integer(1), f, g});
  auto* c = as<KivConditionalCumulFunctionExprI>(v);
  EXPECT_EQ(c->getThen(), f.getObject());
  EXPECT_EQ(c->getElse(), g.getObject());
  ASSERT_NE(c->getCondition(), nullptr);
  EXPECT_TRUE(isTracked(v));

  // The aggregate needs a comprehension, assembled by hand: an index, the set 1, 2, 3 it runs
  // over, and one generator joining them. The body f does not depend on the index, since only the
  // structure is checked.
  KivIntIndex index(env_);
  auto* set = new (env()) KivIntSetI(env(), false);
  for (KivInt i : {1, 2, 3}) set->add(i);
  // Created with one slot, which is then assigned; adding to it would make a second entry.
  KivExtractableArray generators(env_, 1);
  generators[0] = KivExtractable(index.getImpl()->makeGenerator(new (env()) KivIntCollectionConstI(env(), set, 1)));
  auto* comprehension = new (env()) KivComprehensionI(env(), generators);
  KivQelValue sum = call("operatorSUM", "cumulFunction", {object(comprehension), f});
  auto* aggregate = as<KivAggregateCumulExprI>(sum);
  EXPECT_EQ(aggregate->getBody(), f.getObject());
  // The same comprehension object must be held, not a copy.
  EXPECT_EQ(aggregate->getComprehension(), comprehension);
  EXPECT_TRUE(isTracked(sum));
}

// Works on the type check alone: the function is looked up by its signature and asked for a result
// type, and no pulse is built.
TEST_F(SchedulingFunctionsTest, FixedPulseWithADecisionArgumentIsAnError) {
  KivQelSignature signature(env());
  KivQelParseSignature(signature, "int,int,int");
  const KivQelFunction* pulse = KivQelGetFunctionTable(env())->find(KivQelFunctionId("pulse", signature));
  ASSERT_NE(pulse, nullptr);
  KivQelTypeList data(env(), &KivQelTypeInt, &KivQelTypeInt, &KivQelTypeInt);
  EXPECT_EQ(pulse->getResultType(data), &KivQelTypeCumulFunction);
  // One decision argument in any of the three places is enough for the error type. The first two
  // places try a decision variable and the last a decision expression.
  for (int position = 0; position < 3; ++position) {
    SCOPED_TRACE(position);
    KivQelTypeList types(env(), position == 0 ? &KivQelTypeDvarInt : &KivQelTypeInt,
                         position == 1 ? &KivQelTypeDvarInt : &KivQelTypeInt,
                         position == 2 ? &KivQelTypeDexprInt : &KivQelTypeInt);
    EXPECT_EQ(pulse->getResultType(types), &KivQelTypeError);
  }
  // The list is one type short. Its length is not reported as such: reading the missing entry
  // raises the array's own bounds error, whose text is matched exactly.
  KivQelTypeList two(env(), &KivQelTypeInt, &KivQelTypeInt);
  try {
    pulse->getResultType(two);
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(
        e.getMessage(),
        "ASSERT FAILED: X& KivArray::operator[] (KivInt i) : Out of bounds operation: index superior to size of array");
  }
}

// What a state condition is expected to hold: its class, values (-1: none) and alignment.
enum class Window { Fixed, Interval };
// None means there is no alignment object, while Zeros means there is one whose two values are 0,
// as for the alwaysConstant and alwaysEqual forms called without alignment.
enum class Align { None, Zeros, Given };

// One table covers the forms on a state function. The window shows in the derived class, the
// values in an optional range and the alignment in an optional pair, so each row states which of
// them must be null.
TEST_F(SchedulingFunctionsTest, StateConditionsHoldTheirWindowRangeAndAlignment) {
  struct Case {
    const char* name;
    const char* types;
    Window window;
    KivInt low;   // -1: no range
    KivInt high;  // -1: a single value
    Align align;
  } cases[] = {
      {"alwaysNoState", "stateFunction,int,int", Window::Fixed, -1, -1, Align::None},
      {"alwaysNoState", "stateFunction,interval", Window::Interval, -1, -1, Align::None},
      {"alwaysConstant", "stateFunction,int,int", Window::Fixed, -1, -1, Align::Zeros},
      {"alwaysConstant", "stateFunction,interval", Window::Interval, -1, -1, Align::Zeros},
      {"alwaysConstant", "stateFunction,int,int,int,int", Window::Fixed, -1, -1, Align::Given},
      {"alwaysConstant", "stateFunction,interval,int,int", Window::Interval, -1, -1, Align::Given},
      {"alwaysEqual", "stateFunction,int,int,int,int,int", Window::Fixed, 7, -1, Align::Given},
      {"alwaysEqual", "stateFunction,interval,int,int,int", Window::Interval, 7, -1, Align::Given},
      {"alwaysEqual", "userFunction,int,int,int", Window::Fixed, 7, -1, Align::Zeros},
      {"alwaysEqual", "userFunction,interval,int", Window::Interval, 7, -1, Align::Zeros},
      {"alwaysIn", "userFunction,int,int,int,int", Window::Fixed, 7, 8, Align::None},
      {"alwaysIn", "userFunction,interval,int,int", Window::Interval, 7, 8, Align::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + c.types + ")");
    KivQelValue f = state();
    KivQelValue a = interval();
    // Arguments: the function, the window (1, 2) or the interval, the values 7 and 8 where the form
    // has them, then the alignment 3, 4.
    KivQelValueList args(env());
    // The order of the additions is the order of the signature. For alwaysEqual on an interval
    // with alignment the list is f, a, 7, 3, 4, matching stateFunction,interval,int,int,int.
    args.add(f);
    if (c.window == Window::Fixed) {
      args.add(integer(1));
      args.add(integer(2));
    } else {
      args.add(a);
    }
    // The table's numbers decide only whether a value is passed; the values themselves are fixed
    // at 7 and 8, so a row must use these or -1.
    if (c.low >= 0) args.add(integer(7));
    if (c.high >= 0) args.add(integer(8));
    if (c.align == Align::Given) {
      args.add(integer(3));
      args.add(integer(4));
    }
    // The arguments are collected at run time and cannot be given as an initializer list, so
    // lookup and call are spelled out here instead of going through call().
    KivQelSignature signature(env());
    KivQelParseSignature(signature, c.types);
    const KivQelFunction* function = KivQelGetFunctionTable(env())->find(KivQelFunctionId(c.name, signature));
    ASSERT_NE(function, nullptr);
    KivQelValue result;
    function->call(result, factory, args);
    auto* ct = as<KivAdvStateAlwaysI>(result);
    ASSERT_NE(ct, nullptr);
    EXPECT_TRUE(isTracked(result));
    EXPECT_EQ(ct->getFunction(), f.getObject());
    // Both window forms share one base class, so the derived class shows whether the condition was
    // built on fixed times or on an interval.
    if (c.window == Window::Fixed) {
      auto* fixed = dynamic_cast<KivAdvStateAlwaysConstI*>(ct);
      ASSERT_NE(fixed, nullptr);
      EXPECT_EQ(fixed->getStart()->getConstant(), 1);
      EXPECT_EQ(fixed->getEnd()->getConstant(), 2);
    } else {
      auto* onInterval = dynamic_cast<KivAdvStateAlwaysVarI*>(ct);
      ASSERT_NE(onInterval, nullptr);
      EXPECT_EQ(onInterval->getInterval(), a.getObject());
    }
    if (c.low < 0) {
      EXPECT_EQ(ct->getRange(), nullptr);
    } else {
      ASSERT_NE(ct->getRange(), nullptr);
      EXPECT_EQ(ct->getRange()->getMin()->getConstant(), c.low);
      // A single value is held as a minimum with a null maximum: alwaysEqual with 7 gives (7,
      // null), and alwaysIn with 7 and 8 gives (7, 8).
      if (c.high < 0)
        EXPECT_EQ(ct->getRange()->getMax(), nullptr);
      else
        EXPECT_EQ(ct->getRange()->getMax()->getConstant(), c.high);
    }
    if (c.align == Align::None) {
      EXPECT_EQ(ct->getAlignment(), nullptr);
    } else {
      ASSERT_NE(ct->getAlignment(), nullptr);
      // For alwaysConstant(f, 1, 2) both values read 0; with the extra arguments 3 and 4 they read
      // 3 and 4, in that order.
      EXPECT_EQ(ct->getAlignment()->getAlignStart()->getConstant(), c.align == Align::Given ? 3 : 0);
      EXPECT_EQ(ct->getAlignment()->getAlignEnd()->getConstant(), c.align == Align::Given ? 4 : 0);
    }
  }
}

// The userFunction signatures are the ones used for state functions above. The kind of the first
// argument decides the class built, here a cumul level condition.
TEST_F(SchedulingFunctionsTest, AlwaysInAndAlwaysEqualOnACumulFunction) {
  KivQelValue f = cumul();
  KivQelValue a = interval();
  auto* in = as<KivAlwaysInIntervalI>(
      call("alwaysIn", "userFunction,int,int,int,int", {f, integer(1), integer(2), integer(3), integer(4)}));
  EXPECT_EQ(in->getFunction(), f.getObject());
  EXPECT_EQ(in->getStart()->getConstant(), 1);
  EXPECT_EQ(in->getEnd()->getConstant(), 2);
  EXPECT_EQ(in->getLevel1()->getConstant(), 3);
  EXPECT_EQ(in->getLevel2()->getConstant(), 4);
  // No written-form mark is set, which keeps a call of alwaysIn apart from a comparison such as 2
  // <= f <= 5.
  EXPECT_EQ(in->getOptions(), 0);
  auto* equal = as<KivAlwaysInIntervalI>(
      call("alwaysEqual", "userFunction,int,int,int", {f, integer(1), integer(2), integer(3)}));
  // Equality is held as one level with no second, not as a range whose two ends are equal.
  EXPECT_FALSE(equal->hasLevel2());
  EXPECT_EQ(equal->getLevel1()->getConstant(), 3);
  auto* over =
      as<KivAlwaysInIntervalVarI>(call("alwaysIn", "userFunction,interval,int,int", {f, a, integer(3), integer(4)}));
  EXPECT_EQ(over->getInterval(), a.getObject());
  EXPECT_EQ(over->getLevel2()->getConstant(), 4);
  // A conditional cumul function counts as a cumul function.
  KivQelValue c = call("operator?:", "boolean,cumulFunction,cumulFunction", {integer(0), f, cumul()});
  auto* equalOver = as<KivAlwaysInIntervalVarI>(call("alwaysEqual", "userFunction,interval,int", {c, a, integer(5)}));
  EXPECT_EQ(equalOver->getFunction(), c.getObject());
  EXPECT_FALSE(equalOver->hasLevel2());
}

// Each reading has a pair of codes, the even one for a cumul function and the next odd one for a
// state function: segmentStart gives 2 or 3, segmentEnd 4 or 5.
TEST_F(SchedulingFunctionsTest, SegmentReadingsTakeTheCodeOfTheFunctionKind) {
  struct Case {
    const char* name;
    std::int32_t cumulCode;
    // False only for numberOfSegments, which takes the function alone and holds a null argument.
    bool point;
  } cases[] = {
      {"numberOfSegments", 0, false},
      {"segmentStart", 2, true},
      {"segmentEnd", 4, true},
      {"segmentValue", 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool onCumul : {true, false}) {
      KivQelValue f = onCumul ? cumul() : state();
      KivQelValue v = c.point ? call(c.name, "userFunction,int", {f, integer(2)}) : call(c.name, "userFunction", {f});
      auto* reading = as<KivSegmentFunctionValueExprI>(v);
      EXPECT_EQ(reading->getKind(), onCumul ? c.cumulCode : c.cumulCode + 1);
      EXPECT_EQ(reading->getFunction(), f.getObject());
      if (c.point)
        EXPECT_EQ(reading->getArgument()->getConstant(), 2);
      else
        EXPECT_EQ(reading->getArgument(), nullptr);
      EXPECT_FALSE(isTracked(v));
    }
  }
  KivQelValue s = state();
  // The mirror of cumulFunctionValue: 9 is the state partner of 8, and here it is the cumul
  // function that is refused, with the same empty message.
  EXPECT_EQ(
      as<KivSegmentFunctionValueExprI>(call("stateFunctionValue", "userFunction,int", {s, integer(1)}))->getKind(), 9);
  try {
    call("stateFunctionValue", "userFunction,int", {cumul(), integer(1)});
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "");
  }
  // The type check admits cumul and state functions only.
  KivQelSignature signature(env());
  KivQelParseSignature(signature, "userFunction,int");
  const KivQelFunction* start = KivQelGetFunctionTable(env())->find(KivQelFunctionId("segmentStart", signature));
  ASSERT_NE(start, nullptr);
  for (const KivQelType* type : {static_cast<const KivQelType*>(&KivQelTypeStateFunction),
                                 static_cast<const KivQelType*>(&KivQelTypeCumulFunction)}) {
    // The point may be a decision variable, and the reading is still typed as a plain int.
    KivQelTypeList types(env(), type, &KivQelTypeDvarInt);
    EXPECT_EQ(start->getResultType(types), &KivQelTypeInt);
  }
  // A step function is answered with the error type, not with an exception as in the calls above.
  KivQelTypeList step(env(), &KivQelTypeStepFunction, &KivQelTypeInt);
  EXPECT_EQ(start->getResultType(step), &KivQelTypeError);
}

// Covers overlap with another interval and with a fixed window, each with and without a value for
// absence. Left out, that value is held as a constant 0, not as null.
TEST_F(SchedulingFunctionsTest, OverlapLengths) {
  KivQelValue a = interval();
  KivQelValue b = interval();
  auto* first = as<KivOverlapVarExprI>(call("overlapLength", "dvar interval,dvar interval", {a, b}));
  // The same call is made twice to show that nothing is shared: the two expressions differ, and so
  // do their default constants.
  auto* second = as<KivOverlapVarExprI>(call("overlapLength", "dvar interval,dvar interval", {a, b}));
  EXPECT_NE(first, second);
  EXPECT_EQ(first->getInterval(), a.getObject());
  EXPECT_EQ(first->getSecond(), b.getObject());
  ASSERT_NE(first->getAbsentExpr(), nullptr);
  EXPECT_EQ(first->getAbsentExpr()->getConstant(), 0);
  EXPECT_NE(first->getAbsentExpr(), second->getAbsentExpr());
  auto* given = as<KivOverlapVarExprI>(call("overlapLength", "dvar interval,dvar interval,int", {a, b, integer(-2)}));
  EXPECT_EQ(given->getAbsentExpr()->getConstant(), -2);
  // The window bounds come before the value for absence, so in the four-argument form below 3 and
  // 9 are the window and 4 is that value.
  auto* window = as<KivOverlapConstExprI>(call("overlapLength", "dvar interval,int,int", {a, integer(3), integer(9)}));
  EXPECT_EQ(window->getStartExpr()->getConstant(), 3);
  EXPECT_EQ(window->getEndExpr()->getConstant(), 9);
  EXPECT_EQ(window->getAbsentExpr()->getConstant(), 0);
  auto* windowGiven = as<KivOverlapConstExprI>(
      call("overlapLength", "dvar interval,int,int,int", {a, integer(3), integer(9), integer(4)}));
  EXPECT_EQ(windowGiven->getAbsentExpr()->getConstant(), 4);
}

}  // namespace
