// The cumul-function built-ins build their scheduling objects: atoms of the right kind and heights,
// sums and negations, the level comparisons with their heights and written form, the heights at an
// interval's ends, the value at a point, the aggregate and the conditional; and their refusals.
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
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"

namespace {

// Calls the cumul-function built-ins by name and signature through one factory and checks the
// scheduling object each call returns. The fixture wraps arguments as values, sends them to
// callFunction, and unwraps the result with a checked downcast. Operands are compared by address,
// so the tests show that a built-in refers to the very objects it was given. The factory's tracked
// list is the other shared state: some results must appear in it and others must not. The last
// test asks the function table for result types without building anything.
class CumulFunctionsTest : public ::testing::Test {
protected:
  CumulFunctionsTest() : made(std::make_unique<KivQelMadrigoFactory>(env_.getImpl())), factory(*made) {}
  // The factory was built on the environment, so it is destroyed before the environment is ended.
  ~CumulFunctionsTest() override {
    made.reset();
    env_.end();
  }

  KivEnvI* env() const { return env_.getImpl(); }
  // The types string picks the overload, as "int,int" or "dvar interval,int,int", and the values
  // follow in argument order.
  KivQelValue call(const char* name, const char* types, std::initializer_list<KivQelValue> values) {
    return callFunction(env(), factory, name, types, values);
  }
  static KivQelValue object(void* o) {
    KivQelValue v;
    v.setObject(o);
    return v;
  }
  // A result of the wrong class gives null through dynamic_cast. The expectations record a failure
  // but do not stop the test, so a caller that goes on to use the pointer can guard it with
  // ASSERT_NE.
  template <class T>
  static T* as(const KivQelValue& v) {
    EXPECT_EQ(v.getKind(), KivQelValue::Object);
    auto* o = dynamic_cast<T*>(static_cast<KivRtti*>(v.getObject()));
    EXPECT_NE(o, nullptr);
    return o;
  }
  // Looks for the same object by address, so an equal but separate object does not count as
  // tracked.
  bool isTracked(const KivQelValue& v) const {
    for (KivExtractableI* t : factory.getTracked())
      if (t == v.getObject()) return true;
    return false;
  }
  KivQelValue interval() { return object(new (env()) KivIntervalVarI(env())); }
  // A pulse from 0 to 10 of height 1, for tests where any cumul function will do; they look at its
  // address, not its shape.
  KivQelValue cumul() {
    KivQelValue a = call("pulse", "int,int,int", {integer(0), integer(10), integer(1)});
    return a;
  }

  // Members are initialised in declaration order: the factory's constructor reads env_, and the
  // reference binds to *made, so these three must stay in this order.
  KivEnv env_;
  std::unique_ptr<KivQelMadrigoFactory> made;
  KivQelMadrigoFactory& factory;
};

TEST_F(CumulFunctionsTest, AtomsOnAnIntervalHaveTheirKindAndHeights) {
  // The expected kind is -1 for a step at the start, 0 for a pulse and 1 for a step at the end,
  // and a height range does not change it.
  struct Case {
    const char* name;
    bool range;
    KivInt kind;
  } cases[] = {
      {"pulse", false, 0}, {"stepAtStart", false, -1}, {"stepAtEnd", false, 1},
      {"pulse", true, 0},  {"stepAtStart", true, -1},  {"stepAtEnd", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.range ? " with a range" : ""));
    KivQelValue a = interval();
    // The range overload sends 2 to the smallest height and 5 to the largest. The single-height
    // overload stores 3 as the smallest height and leaves the largest null, which is how the two
    // forms are told apart.
    KivQelValue v = c.range ? call(c.name, "dvar interval,int,int", {a, integer(2), integer(5)})
                            : call(c.name, "dvar interval,int", {a, integer(3)});
    auto* atom = as<KivAdvCumulVarAtomI>(v);
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->getKind(), c.kind);
    EXPECT_EQ(atom->getInterval(), a.getObject());
    EXPECT_EQ(atom->getMinHeight()->getConstant(), c.range ? 2 : 3);
    if (c.range) {
      ASSERT_NE(atom->getMaxHeight(), nullptr);
      EXPECT_EQ(atom->getMaxHeight()->getConstant(), 5);
    } else {
      EXPECT_EQ(atom->getMaxHeight(), nullptr);
    }
    EXPECT_TRUE(isTracked(v));
  }
}

TEST_F(CumulFunctionsTest, AtomsOnFixedTimes) {
  // A step takes its time first and its height second, and has no end: the end is null rather than
  // a horizon value.
  auto* step = as<KivAdvCumulConstAtomI>(call("step", "int,int", {integer(4), integer(2)}));
  EXPECT_TRUE(step->isStep());
  EXPECT_EQ(step->getStart()->getConstant(), 4);
  EXPECT_EQ(step->getEnd(), nullptr);
  EXPECT_EQ(step->getHeight().getImpl()->getConstant(), 2);
  auto* pulse = as<KivAdvCumulConstAtomI>(call("pulse", "int,int,int", {integer(1), integer(7), integer(3)}));
  EXPECT_TRUE(pulse->isPulse());
  EXPECT_EQ(pulse->getStart()->getConstant(), 1);
  EXPECT_EQ(pulse->getEnd()->getConstant(), 7);
  EXPECT_EQ(pulse->getHeight().getImpl()->getConstant(), 3);
}

TEST_F(CumulFunctionsTest, ComparisonsKeepTheirHeightsAndWrittenForm) {
  // 2^52 - 2, the end of the horizon, used here both as a time bound and as the highest level.
  constexpr KivInt Top = 4503599627370494;
  // An upper bound of 5 gives levels 0 to 5, and a lower bound of 5 gives levels 5 to Top. The
  // mark records how the comparison was written, so f <= 5 and 5 >= f have equal levels but
  // different marks. A double comparison joins the marks of its halves: 2 <= f <= 5 is 0x400000 |
  // 0x100000 = 0x500000, and 5 >= f >= 2 is 0x200000 | 0x800000 = 0xa00000. functionFirst is read
  // only for single comparisons.
  struct Case {
    const char* name;
    const char* types;
    bool functionFirst;
    bool twoLevels;
    KivInt low;
    KivInt high;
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
    // The >= form passes 5, f, 2 and the <= form passes 2, f, 5, yet both expect low 2 and high 5,
    // so the built-in has to put the levels in ascending order itself.
    KivQelValue v = c.twoLevels
                        ? call(c.name, c.types,
                               c.mark == 0x500000 ? std::initializer_list<KivQelValue>{integer(2), f, integer(5)}
                                                  : std::initializer_list<KivQelValue>{integer(5), f, integer(2)})
                    : c.functionFirst ? call(c.name, c.types, {f, integer(5)})
                                      : call(c.name, c.types, {integer(5), f});
    auto* ct = as<KivAlwaysInIntervalI>(v);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->getFunction(), f.getObject());
    // A comparison has no window of its own, so it must cover the whole horizon, from -Top to Top.
    EXPECT_EQ(ct->getStart()->getConstant(), -Top);
    EXPECT_EQ(ct->getEnd()->getConstant(), Top);
    EXPECT_EQ(ct->getLevel1()->getConstant(), c.low);
    // The constraint can also hold a single level, so this is asserted before the second level is
    // dereferenced.
    ASSERT_TRUE(ct->hasLevel2());
    EXPECT_EQ(ct->getLevel2()->getConstant(), c.high);
    EXPECT_EQ(ct->getOptions(), c.mark);
    EXPECT_TRUE(isTracked(v));
  }
}

TEST_F(CumulFunctionsTest, SumsDifferencesAndNegations) {
  KivQelValue f = cumul();
  KivQelValue g = cumul();
  auto* plus = as<KivAddCumulFunctionsI>(call("operator+", "cumulFunction,cumulFunction", {f, g}));
  EXPECT_EQ(plus->getLeft(), f.getObject());
  EXPECT_EQ(plus->getRight(), g.getObject());
  // A difference has no class of its own: f - g is built as f + (-g), with g inside a negation on
  // the right.
  auto* minus = as<KivAddCumulFunctionsI>(call("operator-", "cumulFunction,cumulFunction", {f, g}));
  EXPECT_EQ(minus->getLeft(), f.getObject());
  auto* negated = dynamic_cast<KivNegateCumulFunctionI*>(minus->getRight());
  ASSERT_NE(negated, nullptr);
  EXPECT_EQ(negated->getOperand(), g.getObject());
  KivQelValue neg = call("operator-", "cumulFunction", {f});
  EXPECT_EQ(as<KivNegateCumulFunctionI>(neg)->getOperand(), f.getObject());
  // Unlike the atoms and comparisons, a negation is not put in the tracked list.
  EXPECT_FALSE(isTracked(neg));

  // An empty operand is refused.
  for (const char* types : {"cumulFunction,cumulFunction", "cumulFunction"}) {
    SCOPED_TRACE(types);
    try {
      // The signature decides which call is made: the unary minus gets only the null operand,
      // while the sum gets a good left operand and a null right one.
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

TEST_F(CumulFunctionsTest, HeightsAtAnIntervalsEnds) {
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
    // The third argument is the value for an absent interval; the two-argument overload must leave
    // that field null rather than fill in a default.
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

TEST_F(CumulFunctionsTest, ValueAtAPointOfACumulFunctionOnly) {
  KivQelValue f = cumul();
  // The signature accepts any userFunction, so overload choice cannot rule out other kinds of
  // function; the call itself has to check.
  auto* value = as<KivSegmentFunctionValueExprI>(call("cumulFunctionValue", "userFunction,int", {f, integer(3)}));
  EXPECT_EQ(value->getKind(), 8);
  EXPECT_EQ(value->getFunction(), f.getObject());
  EXPECT_EQ(value->getArgument()->getConstant(), 3);
  // Another function is refused with an empty message.
  KivQelValue state = object(new (env()) KivStateFunctionI(env(), static_cast<KivTransitionDistanceI*>(nullptr)));
  try {
    call("cumulFunctionValue", "userFunction,int", {state, integer(3)});
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "");
  }
}

TEST_F(CumulFunctionsTest, ConditionalAndAggregate) {
  KivQelValue f = cumul();
  KivQelValue g = cumul();
  // The condition is the constant 1, but the call does not reduce to f: the result keeps both
  // branches and a condition object.
  KivQelValue v = call("operator?:", "boolean,cumulFunction,cumulFunction", {integer(1), f, g});
  auto* c = as<KivConditionalCumulFunctionExprI>(v);
  EXPECT_EQ(c->getThen(), f.getObject());
  EXPECT_EQ(c->getElse(), g.getObject());
  ASSERT_NE(c->getCondition(), nullptr);
  EXPECT_TRUE(isTracked(v));

  KivIntIndex index(env_);
  // The set {1, 2, 3} feeds a generator for the index, and the comprehension wraps that generator.
  auto* set = new (env()) KivIntSetI(env(), false);
  for (KivInt i : {1, 2, 3}) set->add(i);
  KivExtractableArray generators(env_, 1);
  generators[0] = KivExtractable(index.getImpl()->makeGenerator(new (env()) KivIntCollectionConstI(env(), set, 1)));
  auto* comprehension = new (env()) KivComprehensionI(env(), generators);
  // The signature names only the body's type, yet the comprehension is passed as an extra first
  // value.
  KivQelValue sum = call("operatorSUM", "cumulFunction", {object(comprehension), f});
  auto* aggregate = as<KivAggregateCumulExprI>(sum);
  // The body is held once, as given, and not expanded into one copy for each of the three index
  // values.
  EXPECT_EQ(aggregate->getBody(), f.getObject());
  EXPECT_EQ(aggregate->getComprehension(), comprehension);
  EXPECT_TRUE(isTracked(sum));
}

TEST_F(CumulFunctionsTest, FixedPulseWithADecisionArgumentIsAnError) {
  KivQelSignature signature(env());
  KivQelParseSignature(signature, "int,int,int");
  // The function is found by its all-int signature, then asked about other argument types, since
  // the result type depends on the list passed in.
  const KivQelFunction* pulse = KivQelGetFunctionTable(env())->find(KivQelFunctionId("pulse", signature));
  ASSERT_NE(pulse, nullptr);
  KivQelTypeList data(env(), &KivQelTypeInt, &KivQelTypeInt, &KivQelTypeInt);
  EXPECT_EQ(pulse->getResultType(data), &KivQelTypeCumulFunction);
  // Each round puts a decision type in one position and leaves plain int in the other two, so each
  // argument is shown to cause the error type by itself.
  for (int position = 0; position < 3; ++position) {
    SCOPED_TRACE(position);
    KivQelTypeList types(env(), position == 0 ? &KivQelTypeDvarInt : &KivQelTypeInt,
                         position == 1 ? &KivQelTypeDvarInt : &KivQelTypeInt,
                         position == 2 ? &KivQelTypeDexprInt : &KivQelTypeInt);
    EXPECT_EQ(pulse->getResultType(types), &KivQelTypeError);
  }
  // With two types instead of three, reading the missing one trips the array's bounds check, so a
  // short list throws rather than giving the error type.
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

}  // namespace
