// The model factory: conversions of argument values, the builders the built-in calls use and what
// they record; the operators built on them (modulo, power, string and tuple comparisons, forall).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "function_call_support.h"
#include "kiv/aggregate.h"
#include "kiv/any_expr.h"
#include "kiv/arith_expr.h"
#include "kiv/collected_map.h"
#include "kiv/collection_expr.h"
#include "kiv/comparison.h"
#include "kiv/conditional_expr.h"
#include "kiv/env.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/light_expr_map.h"
#include "kiv/linear_expr.h"
#include "kiv/local_env.h"
#include "kiv/logical_constraints.h"
#include "kiv/map.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/random.h"
#include "kiv/random_expr.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/set_aggregate.h"
#include "kiv/sos.h"
#include "kiv/symbol_comparison.h"
#include "kiv/symbol_const.h"
#include "kiv/variables.h"
#include "kivqel/exception.h"
#include "kivqel/private/predefined_types.h"

namespace {

// Fixture for the tests below. GoogleTest constructs a new fixture object for each test, so the
// list behind getTracked, the random source and its seed start over every time, and a test may
// assert absolute counts.
class MadrigoFactoryTest : public ::testing::Test {
protected:
  // The factory ends before its environment.
  void TearDown() override {
    // env_.end() runs here, before the members are destroyed, so leaving the factory to its own
    // destructor would destroy it after its environment had ended. The explicit reset keeps the
    // order right.
    factory_.reset();
    env_.end();
  }

  KivEnvI* env() const { return env_.getImpl(); }

  // Runs a built-in by name and signature, e.g. "operator<=" with "float,float", against the
  // fixture's own factory. Whatever the built-in records can therefore be read from
  // factory_->getTracked() straight after the call.
  KivQelValue call(const char* name, const char* types, std::initializer_list<KivQelValue> values) {
    return callFunction(env(), *factory_, name, types, values);
  }

  // Wraps a bare object and sets no declared type, so tests that depend on the type call setType
  // on the result. A null pointer gets through here; the refusal comes later, when the value is
  // read.
  static KivQelValue object(KivRtti* o) {
    KivQelValue v;
    v.setObject(o);
    return v;
  }
  // Yields null when the held object is of another class, so comparing the result with nullptr
  // serves as a type check.
  template <class T>
  static T* as(const KivQelValue& v) {
    return dynamic_cast<T*>(KivQelMadrigoFactory::objectOf(v));
  }

  // Variables of type code 2 (float) and 1 (integer).
  KivNumVarI* floatVar() { return new (env()) KivNumVarI(env(), 0.0, 10.0, 2); }
  // Like floatVar, makes a new variable on every call, so two calls in one expression give two
  // distinct operands, both ranging over 0 to 10.
  KivNumVarI* intVar() { return new (env()) KivNumVarI(env(), 0.0, 10.0, 1); }

  KivEnv env_;
  // Must stay declared after env_: members are initialized in declaration order, and this
  // initializer already reads env_.
  std::unique_ptr<KivQelMadrigoFactory> factory_ = std::make_unique<KivQelMadrigoFactory>(env_.getImpl());
};

// A generator that stands for the loader's: an integer index over nothing.
class MadrigoFactoryTestGenerator : public KivIntGeneratorI {
public:
  explicit MadrigoFactoryTestGenerator(KivEnvI* env) : KivIntGeneratorI(env, new (env) KivIntIndexI(env)) {}
  KivBool hasRepeatedValues() const override { return 0; }
  // With no data behind the generator, tests can build expressions over it and look at their
  // structure, but there are no values to iterate.
  KivDiscreteDataCollectionI* getDiscreteDataCollection() override { return nullptr; }
};

TEST_F(MadrigoFactoryTest, ConversionsOfValues) {
  // Texts become constant symbols, symbol expressions pass.
  KivSymbolExprI* symbol = factory_->toSymbolExpr(text("Paris"));
  auto* constant = dynamic_cast<KivSymbolConstI*>(symbol);
  ASSERT_NE(constant, nullptr);
  // Symbols are compared by identity: asking the environment again for "Paris" has to give the
  // very symbol that the conversion stored.
  EXPECT_EQ(constant->getSymbol(), env()->makeSymbol("Paris"));
  auto* index = new (env()) KivSymbolIndexI(env());
  EXPECT_EQ(factory_->toSymbolExpr(object(index)), index);
  EXPECT_THROW(factory_->toSymbolExpr(integer(1)), KivWrongUsage);
  // Being an expression object is not enough: a symbol index passes as a symbol expression but is
  // refused as a tuple expression.
  EXPECT_THROW(factory_->toTupleExpr(object(index)), KivWrongUsage);
  // An integer range becomes a range-as-set over a range expression with its bounds.
  auto* range = new (env()) KivIntRangeI(env(), 2, 7);
  KivIntExprArg set = factory_->toIntSetExpr(object(range));
  auto* asSet = dynamic_cast<KivIntRangeAsIntSetExprI*>(set.getImpl());
  ASSERT_NE(asSet, nullptr);
  EXPECT_EQ(asSet->getRange()->getLB()->getConstant(), 2);
  EXPECT_EQ(asSet->getRange()->getUB()->getConstant(), 7);
  // As a collection the range is a range expression between its bounds; other integer collections
  // are wrapped as constants; set expressions pass.
  auto* asRange = dynamic_cast<KivIntRangeExprI*>(factory_->toIntCollectionExpr(object(range)).getImpl());
  ASSERT_NE(asRange, nullptr);
  EXPECT_EQ(asRange->getLB()->getConstant(), 2);
  EXPECT_EQ(asRange->getUB()->getConstant(), 7);
  // The values 1 and 3 leave a gap, so two bounds could not describe this set, unlike the range
  // 2..7 above.
  auto* dataSet = new (env()) KivIntSetI(env(), true);
  dataSet->add(1);
  dataSet->add(3);
  EXPECT_NE(dynamic_cast<KivIntCollectionConstI*>(factory_->toIntCollectionExpr(object(dataSet)).getImpl()), nullptr);
  // The same pointer comes back, so converting twice does not stack a second wrapper on the set.
  EXPECT_EQ(factory_->toIntSetExpr(object(asSet)).getImpl(), asSet);
  delete dataSet;
  delete range;
  // Literal constraints: integers, constant terms; a term with variables is refused.
  EXPECT_NE(factory_->getLiteralConstraint(integer(1)).getImpl(), nullptr);
  auto* constantTerm = new (env()) KivIntLinTermI(env(), 0);
  EXPECT_NE(factory_->getLiteralConstraint(object(constantTerm)).getImpl(), nullptr);
  // A variable plus 1.0 is still a linear term, so this reaches the check for remaining variables
  // rather than failing as a wrong kind of object.
  KivNumExprArg withVariable = KivNumExprArg(floatVar()) + KivNum{1.0};
  try {
    factory_->getLiteralConstraint(object(withVariable.getImpl()));
    FAIL() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Problem with IntLinTerm");
  }
  EXPECT_THROW(factory_->getLiteralConstraint(number(0.5)), KivWrongUsage);
  // The two literals made are recorded.
  EXPECT_EQ(factory_->getTracked().size(), 2u);
}

TEST_F(MadrigoFactoryTest, NumericConversionsCheckTheFamilyAndRefuseNull) {
  // Numbers truncate toward zero into constant integer terms.
  const struct {
    // The negative entry tells truncation from flooring, which would give -3 for -2.7, and the
    // first entry tells it from rounding, which would give 3 for 2.7.
    KivNum number;
    KivInt constant;
  } truncations[] = {{2.7, 2}, {-2.7, -2}, {0.4, 0}};
  for (const auto& entry : truncations) {
    auto* term = dynamic_cast<KivIntLinTermI*>(factory_->toIntExpr(number(entry.number)).getImpl());
    ASSERT_NE(term, nullptr) << entry.number;
    EXPECT_EQ(term->getConstant(), entry.constant) << entry.number;
  }
  // Objects pass only when they belong to the family; a null object is refused when it is read.
  auto* floatTerm = new (env()) KivNumLinTermI(env(), 2.5);
  EXPECT_EQ(factory_->toNumExpr(object(floatTerm)).getImpl(), floatTerm);
  auto* symbolIndex = new (env()) KivSymbolIndexI(env());
  // The integer flag picks the conversion to try: toIntExpr when true, toNumExpr when false. Both
  // null entries expect the message of KivQelValue::getObject, which shows that the read fails
  // before any check of the family.
  const struct {
    KivRtti* object;
    bool integer;
    const char* message;
  } refusals[] = {
      {floatTerm, true, "KivQelMadrigoFactory::toIntExpr: not an integer expression"},
      {symbolIndex, true, "KivQelMadrigoFactory::toIntExpr: not an integer expression"},
      {nullptr, true, "KivQelValue::getObject"},
      {symbolIndex, false, "KivQelMadrigoFactory::toNumExpr: not a numeric expression"},
      {nullptr, false, "KivQelValue::getObject"},
  };
  for (const auto& entry : refusals) {
    try {
      if (entry.integer)
        factory_->toIntExpr(object(entry.object));
      else
        factory_->toNumExpr(object(entry.object));
      // ADD_FAILURE lets the loop go on to the remaining entries, where FAIL would return from the
      // test.
      ADD_FAILURE() << entry.message;
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), entry.message);
    }
  }
}

TEST_F(MadrigoFactoryTest, DisjunctionGrowsAnExactDisjunctionAndRecordsOnce) {
  KivConstraint a = KivNumExprArg(floatVar()) <= KivNum{1.0};
  KivConstraint b = KivNumExprArg(floatVar()) >= KivNum{2.0};
  KivConstraint c = KivNumExprArg(floatVar()) == KivNum{3.0};
  // Two plain constraints give a new disjunction, and this is the one entry the list gains from
  // the three makeOr calls.
  KivConstraint ab = factory_->makeOr(a, b);
  ASSERT_EQ(factory_->getTracked().size(), 1u);
  // The existing disjunction is extended in place: ab and abc are the same object, now with three
  // members. A caller that keeps ab therefore sees it change when it is passed to makeOr again.
  KivConstraint abc = factory_->makeOr(ab, c);
  EXPECT_EQ(abc.getImpl(), ab.getImpl());
  EXPECT_EQ(static_cast<KivOrI*>(abc.getImpl())->getSize(), 3);
  // Growth also works when the disjunction is the right operand, so the result is again the object
  // behind ab and the tracked count stays at 1.
  KivConstraint cab = factory_->makeOr(KivNumExprArg(floatVar()) <= KivNum{4.0}, abc);
  EXPECT_EQ(cab.getImpl(), ab.getImpl());
  EXPECT_EQ(factory_->getTracked().size(), 1u);
  // The difference constraint is recorded; an empty left operand is refused.
  KivConstraint ne = factory_->makeDifference(KivNumExprArg(floatVar()), KivNumExprArg(env_, 2.0));
  EXPECT_NE(dynamic_cast<KivDiffI*>(ne.getImpl()), nullptr);
  EXPECT_EQ(factory_->getTracked().size(), 2u);
  try {
    // A default-constructed argument has no implementation behind it. The expected text is
    // compared in full, so rewording the assertion breaks this test.
    factory_->makeDifference(KivNumExprArg(), KivNumExprArg(env_, 2.0));
    FAIL() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: accessing KivExtractable through 0 handle");
  }
}

TEST_F(MadrigoFactoryTest, ComparisonsLeaveTheOperandsCountsAsTheirObjectsTakeThem) {
  // The hold taken on each operand while a comparison is built is dropped: an operand ends up with
  // the references the comparison object takes, as when the comparison is built directly, and an
  // operand the comparison copied stays alive for its other users.
  KivNumExprI* direct = (KivNumExprArg(intVar()) * KivNum{2.0}).getImpl();
  KivInt before = direct->getReferenceCount();
  KivConstraint built = KivNumExprArg(direct) <= KivNumExprArg(env_, 3.0);
  KivInt taken = direct->getReferenceCount() - before;
  KivNumExprI* operand = (KivNumExprArg(intVar()) * KivNum{2.0}).getImpl();
  KivQelValue le = call("operator<=", "float,float", {object(operand), integer(3)});
  EXPECT_NE(as<KivConstraintI>(le), nullptr);
  EXPECT_EQ(operand->getReferenceCount() - before, taken);
  // A variable plus a constant is the case where the comparison copies its operand, so the count
  // returns to 0. Dropping the factory's hold must not destroy the term at that point, because the
  // operator>= call below uses it again.
  KivNumExprI* shared = (KivNumExprArg(intVar()) + KivNum{1.0}).getImpl();
  call("operator<=", "float,float", {object(shared), integer(3)});
  EXPECT_EQ(shared->getReferenceCount(), 0);
  EXPECT_NE(as<KivConstraintI>(call("operator>=", "float,float", {object(shared), integer(1)})), nullptr);
  // Three built-in calls give three entries. The constraint in built was made directly with the
  // C++ operator, so it is not in the factory's list.
  EXPECT_EQ(factory_->getTracked().size(), 3u);
  EXPECT_NE(built.getImpl(), nullptr);
}

TEST_F(MadrigoFactoryTest, ModuloPowerAndTheirAliases) {
  for (const char* name : {"operatorMOD", "operator%"}) {
    SCOPED_TRACE(name);
    KivQelValue mod = call(name, "int,int", {object(intVar()), integer(3)});
    EXPECT_NE(as<KivIntModuloI>(mod), nullptr);
  }
  for (const char* name : {"operator^", "pow"}) {
    SCOPED_TRACE(name);
    KivNumVarI* y = floatVar();
    // Exponent 1 gives back the variable itself, without a new node.
    EXPECT_EQ(as<KivNumExprI>(call(name, "float,float", {object(y), integer(1)})), y);
    // Exponent 2 gives a new expression that is not a general power node, while 0.5 below does
    // need KivNumPowerI. Code that looks for KivNumPowerI will therefore miss squares.
    KivRtti* square = KivQelMadrigoFactory::objectOf(call(name, "float,float", {object(y), integer(2)}));
    EXPECT_EQ(dynamic_cast<KivNumPowerI*>(square), nullptr);
    EXPECT_NE(square, y);
    EXPECT_NE(as<KivNumPowerI>(call(name, "float,float", {object(y), number(0.5)})), nullptr);
  }
  EXPECT_NE(dynamic_cast<KivNumPowerI*>(factory_->makeSqrt(KivNumExprArg(floatVar())).getImpl()), nullptr);
  // Building these expressions leaves the list empty, in contrast to the comparison built-ins,
  // which add one entry per call.
  EXPECT_TRUE(factory_->getTracked().empty());
}

TEST_F(MadrigoFactoryTest, UnaryNumericCallsDispatchOnTheArgumentKind) {
  // The integer family truncates a number toward zero first; the float family converts an integer.
  struct Case {
    const char* type;
    KivQelValue argument;
    KivQelValue::Kind kind;
    KivNum expected;
  } cases[] = {
      {"int", number(2.7), KivQelValue::Integer, -2},    {"int", number(-2.7), KivQelValue::Integer, 2},
      {"int", integer(5), KivQelValue::Integer, -5},     {"float", integer(3), KivQelValue::Number, -3.0},
      {"float", number(2.5), KivQelValue::Number, -2.5},
  };
  for (const Case& c : cases) {
    KivQelValue r = call("operator-", c.type, {c.argument});
    ASSERT_EQ(r.getKind(), c.kind);
    // The value must be read with the getter of its kind, hence the choice here. The cast gives
    // both branches the type KivNum, so one comparison serves all cases.
    EXPECT_EQ(c.kind == KivQelValue::Integer ? static_cast<KivNum>(r.getInt()) : r.getNum(), c.expected);
    EXPECT_EQ(r.getType(), nullptr);
  }
  // A number far beyond the integer range saturates at KivIntMax before it is negated, so the
  // result is -KivIntMax.
  EXPECT_EQ(call("operator-", "int", {number(1e300)}).getInt(), -KivIntMax);
  EXPECT_NE(as<KivIntExprI>(call("operator-", "int", {object(intVar())})), nullptr);
  EXPECT_NE(as<KivNumExprI>(call("operator-", "float", {object(floatVar())})), nullptr);
}

TEST_F(MadrigoFactoryTest, StringAndTupleComparisons) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and the expected
    // class can sit in the table. Equality and inequality use the KivAny classes, while the four
    // orderings have symbol classes of their own.
    bool (*is)(KivRtti*);
  } cases[] = {
      {"operator==", [](KivRtti* o) { return dynamic_cast<KivAnyEqI*>(o) != nullptr; }},
      {"operator!=", [](KivRtti* o) { return dynamic_cast<KivAnyNeqI*>(o) != nullptr; }},
      {"operator<", [](KivRtti* o) { return dynamic_cast<KivSymbolLTI*>(o) != nullptr; }},
      {"operator>", [](KivRtti* o) { return dynamic_cast<KivSymbolGTI*>(o) != nullptr; }},
      {"operator<=", [](KivRtti* o) { return dynamic_cast<KivSymbolLeI*>(o) != nullptr; }},
      {"operator>=", [](KivRtti* o) { return dynamic_cast<KivSymbolGeI*>(o) != nullptr; }},
  };
  std::size_t recorded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // a.orig == v: a symbol index against a text.
    KivQelValue r = call(c.name, "string,string", {object(new (env()) KivSymbolIndexI(env())), text("Lyon")});
    EXPECT_TRUE(c.is(KivQelMadrigoFactory::objectOf(r)));
    // The pre-increment moves the expected size by one per case, so a comparison recorded twice or
    // not at all fails at its own entry.
    EXPECT_EQ(factory_->getTracked().size(), ++recorded);
  }
  KivQelValue eq = call("operator==", "<*>,<*>",
                        {object(new (env()) KivTupleIndexI(env())), object(new (env()) KivTupleIndexI(env()))});
  EXPECT_NE(as<KivAnyEqI>(eq), nullptr);
  KivQelValue ne = call("operator!=", "<*>,<*>",
                        {object(new (env()) KivTupleIndexI(env())), object(new (env()) KivTupleIndexI(env()))});
  EXPECT_NE(as<KivAnyNeqI>(ne), nullptr);
  // The signature selects the conversion: two texts are fine for "string,string" but are refused
  // as tuple expressions here.
  EXPECT_THROW(call("operator==", "<*>,<*>", {text("a"), text("b")}), KivWrongUsage);
}

TEST_F(MadrigoFactoryTest, ForAllOverItsGenerator) {
  KivQelValue generator = object(new (env()) MadrigoFactoryTestGenerator(env()));
  // This comparison is recorded first. The forall made from it comes after, which is why the check
  // below looks at the last entry and not at the only one.
  KivQelValue body = call("operator<=", "float,float", {object(floatVar()), integer(3)});
  KivQelValue forall = call("operatorFORALL", "boolean", {generator, body});
  auto* made = as<KivForAllI>(forall);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(factory_->getTracked().back(), made);
  // A literal body passes as the true constraint; a number body is an internal error.
  EXPECT_NE(as<KivForAllI>(call("operatorFORALL", "boolean",
                                {object(new (env()) MadrigoFactoryTestGenerator(env())), integer(1)})),
            nullptr);
  try {
    call("operatorFORALL", "boolean", {object(new (env()) MadrigoFactoryTestGenerator(env())), number(1.5)});
    FAIL() << "no error";
  } catch (const KivQelInternal& e) {
    // Only a fragment of the message is matched, so the text around it may change. The exception
    // class is KivQelInternal, unlike the KivWrongUsage thrown below for an argument that is no
    // generator.
    EXPECT_NE(std::string(e.getMessage()).find("forall with KivNum"), std::string::npos);
  }
  EXPECT_THROW(call("operatorFORALL", "boolean", {integer(0), body}), KivWrongUsage);
}

TEST_F(MadrigoFactoryTest, SetAggregatesCardsAndConditionals) {
  // Makes a new generator on each call, so the two aggregates do not share one.
  auto generator = [&] { return object(new (env()) MadrigoFactoryTestGenerator(env())); };
  auto* range = new (env()) KivIntRangeI(env(), 1, 4);
  KivExtractableI* body = factory_->toIntSetExpr(object(range)).getImpl();
  // The first argument of makeSetAggregate chooses the operation: true gives the union node, false
  // the intersection node further down.
  EXPECT_NE(dynamic_cast<KivIntAggregateUnionSetExprI*>(
                factory_->makeSetAggregate(true, KivQelSetKind::Int, generator(), body)),
            nullptr);
  KivExtractableI* body2 = factory_->toIntSetExpr(object(range)).getImpl();
  EXPECT_NE(dynamic_cast<KivIntAggregateInterSetExprI*>(
                factory_->makeSetAggregate(false, KivQelSetKind::Int, generator(), body2)),
            nullptr);
  EXPECT_NE(factory_->makeCard(KivQelSetKind::Int, object(range)).getImpl(), nullptr);
  KivConstraint condition = KivNumExprArg(floatVar()) <= KivNum{1.0};
  KivIntExprArg chosen = factory_->makeConditionalIntExpr(condition, KivIntVar(intVar()), KivIntVar(intVar()));
  EXPECT_NE(dynamic_cast<KivConditionalIntExprI*>(chosen.getImpl()), nullptr);
  KivSymbolExprI* symbol = factory_->makeConditionalSymbolExpr(condition, factory_->toSymbolExpr(text("a")),
                                                               factory_->toSymbolExpr(text("b")));
  EXPECT_NE(dynamic_cast<KivConditionalSymbolExprI*>(symbol), nullptr);
  // The condition was built with the C++ operator rather than through the factory, so it does not
  // count here, and the aggregates, the card and the conditionals add no entries themselves.
  EXPECT_TRUE(factory_->getTracked().empty());
  // The random source is made once, seeded, and reseeded by srand.
  KivRandomI* random = factory_->getRandom();
  EXPECT_EQ(factory_->getRandom(), random);
  factory_->reseed(5);
  // The draw goes through the pointer fetched before reseeding, so this also shows that reseed
  // acts on the existing source and does not replace it.
  KivNum first = random->nextDouble();
  factory_->reseed(5);
  EXPECT_EQ(random->nextDouble(), first);
  delete range;
}

}  // namespace

namespace {

// The random source is made on its first use, from the environment even while a local environment
// is installed (which takes nothing and may end first), and draws what a source made with the
// factory draws: seed 0, then the seed of srand.
TEST_F(MadrigoFactoryTest, RandomSourceMadeOnFirstUseDrawsAsOneMadeAtOnce) {
  // Counts the allocations routed to it. It still returns real memory, so a source wrongly taken
  // from here would show up as a failed count and not as a failed allocation.
  class CountingLocalEnv : public KivLocalEnvI {
  public:
    using KivLocalEnvI::KivLocalEnvI;
    void* alloc(std::size_t size) override {
      ++taken;
      return ::operator new(size);
    }
    void free(void* p, std::size_t) override { ::operator delete(p); }
    int taken = 0;
  };
  const auto draws = [](KivRandomI* random) {
    std::vector<KivNum> numbers;
    for (int i = 0; i < 8; ++i) numbers.push_back(random->nextDouble());
    return numbers;
  };
  // A reference source made at once with the seed a factory gives it.
  KivRandomI reference(env()->getAllocator(), 0);
  const std::vector<KivNum> first = draws(&reference);
  KivRandomI* random = nullptr;
  {
    CountingLocalEnv local(env());
    env()->installLocalEnv(&local);
    random = factory_->getRandom();
    // The local environment has to be uninstalled before the block ends and destroys it. The draws
    // after the block then use the source when the local environment is gone.
    env()->removeLocalEnv(&local);
    EXPECT_EQ(0, local.taken);
  }
  EXPECT_EQ(first, draws(random));
  // Both sources have drawn eight numbers by now. Equal draws after this show that reseeding
  // restarts the sequence wherever it stood.
  reference.reSeed(7);
  factory_->reseed(7);
  EXPECT_EQ(draws(&reference), draws(random));
}

TEST_F(MadrigoFactoryTest, RandomIntegers) {
  KivIntExprArg draw = factory_->makeRandomInt(KivIntExprArg(new (env()) KivIntLinTermI(env(), 6)));
  auto* random = dynamic_cast<KivIntRandomExprI*>(draw.getImpl());
  ASSERT_NE(random, nullptr);
  // The expression refers to the factory's shared source and has none of its own, which is why
  // factory_->reseed controls its draws below.
  EXPECT_EQ(random->getRandom(), factory_->getRandom());
  // Each evaluation draws again, below the bound; srand repeats the draws.
  factory_->reseed(3);
  std::vector<KivNum> draws;
  for (int i = 0; i < 20; ++i) draws.push_back(random->eval(nullptr));
  for (KivNum x : draws) EXPECT_TRUE(x >= 0 && x < 6 && x == std::trunc(x)) << x;
  // If all 20 draws equalled the first, the count would be 20, as it would be if the expression
  // drew once and kept the value.
  EXPECT_NE(std::count(draws.begin(), draws.end(), draws[0]), 20);
  factory_->reseed(3);
  // The replay matches only because nothing else draws from the shared source after the reseed.
  // Any extra draw in between would shift the sequence.
  for (KivNum x : draws) EXPECT_EQ(random->eval(nullptr), x);
  // A negative bound draws below its magnitude; a bound of 0 has no draw.
  KivIntExprArg negative = factory_->makeRandomInt(KivIntExprArg(new (env()) KivIntLinTermI(env(), -2)));
  KivNum x = negative.getImpl()->eval(nullptr);
  EXPECT_TRUE(x == 0 || x == 1) << x;
  // Building the expression with bound 0 succeeds; the error appears only at evaluation, so
  // callers of makeRandomInt do not see it.
  KivIntExprArg none = factory_->makeRandomInt(KivIntExprArg(new (env()) KivIntLinTermI(env(), 0)));
  try {
    none.getImpl()->eval(nullptr);
    FAIL();
  } catch (const KivWrongUsage& e) {
    std::ostringstream text;
    e.print(text);
    EXPECT_NE(text.str().find("Modulo by 0"), std::string::npos) << text.str();
  }
  // Without bound: the largest exact integer; nothing is recorded.
  auto* unbounded = dynamic_cast<KivIntRandomExprI*>(factory_->makeRandomInt().getImpl());
  ASSERT_NE(unbounded, nullptr);
  EXPECT_EQ(static_cast<KivIntLinTermI*>(unbounded->getBound())->getConstant(), KivIntMax);
  EXPECT_TRUE(factory_->getTracked().empty());
}

// ---- collected-map adapters and array builders ---------------------------------------------------

// A one-dimensional stored map over 0..size-1 whose leaves carry the tag.
KivMapI* storedMap(KivEnvI* env, KivInt size, std::int32_t tag) {
  // The array is needed only while the map is built and is ended before returning. A size of 2
  // gives the index range 0..1.
  KivArray indexers(KivEnv(env), 0);
  indexers.add(new (env) KivIntRangeI(env, 0, size - 1));
  KivMapI* map = KivMapI::makeFromIndexSets(env, indexers, tag);
  indexers.end();
  return map;
}

TEST_F(MadrigoFactoryTest, NumericArrayArgumentsBecomeCollectedMapsOfTheirItemKind) {
  struct Case {
    std::int32_t tag;
    KivNumCollectedMap::Type kind;
  } cases[] = {{KivTagInt, KivNumCollectedMap::IntValues},
               {KivTagNum, KivNumCollectedMap::NumValues},
               {KivTagObject, KivNumCollectedMap::IntVars}};
  for (const Case& c : cases) {
    KivMapI* map = storedMap(env(), 2, c.tag);
    auto* wrapper = dynamic_cast<KivMapAsNumCollectedMapI*>(factory_->toNumCollectedMap(object(map)));
    ASSERT_NE(wrapper, nullptr) << c.tag;
    EXPECT_EQ(wrapper->getType(), c.kind) << c.tag;
    EXPECT_EQ(wrapper->getMap(), map);
    EXPECT_EQ(factory_->getTracked().back(), wrapper);
  }
  // A collected map passes unchanged and is not recorded again.
  KivRtti* collected = factory_->toNumCollectedMap(object(storedMap(env(), 1, KivTagInt)));
  // Read after the first conversion, which records its own wrapper, so the comparison below
  // isolates the second conversion.
  const std::size_t recorded = factory_->getTracked().size();
  EXPECT_EQ(factory_->toNumCollectedMap(object(collected)), collected);
  EXPECT_EQ(factory_->getTracked().size(), recorded);
  // Light maps of decision expressions are refused.
  KivArray indexers(KivEnv(env()), 0);
  indexers.add(new (env()) KivIntRangeI(env(), 0, 1));
  KivQelObjectArray variables(env(), 0);
  variables.add(KivQelObject(KivIntIndex(KivEnv(env()))));
  // A light map holds one expression and its index variables instead of stored leaves. The two
  // arrays can be ended once it is constructed.
  auto* light = new (env()) KivIntExprMapLightI(env(), KivIntExpr(KivEnv(env()), 0).getImpl(), indexers, variables);
  indexers.end();
  variables.end();
  try {
    factory_->toNumCollectedMap(object(light));
    ADD_FAILURE() << "no exception";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Cannot use dexpr maps");
  }
  delete light;
}

TEST_F(MadrigoFactoryTest, IntervalArrayArgumentsAreWrappedOnce) {
  KivMapI* map = storedMap(env(), 2, KivTagObject);
  KivExtractableCollectedMapI* wrapped = factory_->toExtractableCollectedMap(object(map));
  auto* asMap = dynamic_cast<KivMapAsExtractableCollectedMapI*>(wrapped);
  ASSERT_NE(asMap, nullptr);
  EXPECT_EQ(asMap->getMap(), map);
  // The kind of an extractable map is 0 here, and the built arrays in the next test give 0 too; it
  // does not vary as the numeric kinds do.
  EXPECT_EQ(asMap->getType(), 0);
  const std::size_t recorded = factory_->getTracked().size();
  EXPECT_EQ(factory_->toExtractableCollectedMap(object(wrapped)), wrapped);
  EXPECT_EQ(factory_->getTracked().size(), recorded);
  EXPECT_THROW(factory_->toExtractableCollectedMap(integer(1)), KivWrongUsage);
}

TEST_F(MadrigoFactoryTest, ArgumentRunsAndTheirConcatenation) {
  // "append(x, y, 3)" with x, y decision integers: kind 3; with data only: kind 1.
  KivNumVarI* x = intVar();
  KivNumVarI* y = intVar();
  KivQelValue first = object(x);
  // Only the first argument gets a declared type. That alone makes the whole run IntVars, although
  // the third item is the plain integer 3.
  first.setType(&KivQelTypeDvarInt);
  KivQelValueList decisions(env());
  for (const KivQelValue& v : {first, object(y), integer(3)}) decisions.add(v);
  KivNumCollectedMapI* made = factory_->makeNumArray(decisions, 0, 3);
  auto* byMap = dynamic_cast<KivMapExprAsNumCollectedMapI*>(made);
  ASSERT_NE(byMap, nullptr);
  EXPECT_EQ(byMap->getType(), KivNumCollectedMap::IntVars);
  EXPECT_EQ(factory_->getTracked().back(), made);
  KivMapI* items = byMap->getMap();
  EXPECT_EQ(items->getSize(), 3);
  EXPECT_EQ(items->getAtAbsoluteIndex(0).getExtractable(), x);
  EXPECT_EQ(items->getAtAbsoluteIndex(1).getExtractable(), y);

  KivQelValueList data(env());
  for (const KivQelValue& v : {integer(7), integer(1), integer(2)}) data.add(v);
  // The last two arguments are the start position and the item count: from 7, 1, 2 this takes 1
  // and 2, so the map has size 2.
  KivNumCollectedMapI* tail = factory_->makeNumArray(data, 1, 2);
  EXPECT_EQ(tail->getType(), KivNumCollectedMap::IntValues);
  EXPECT_EQ(static_cast<KivMapExprAsNumCollectedMapI*>(tail)->getMap()->getSize(), 2);

  // A run from the second argument still takes its kind from the call's first argument.
  KivNumCollectedMapI* rest = factory_->makeNumArray(decisions, 1, 2);
  EXPECT_EQ(rest->getType(), KivNumCollectedMap::IntVars);
  // The result refers to both operands by pointer and copies neither, so they must live as long as
  // it does.
  auto* both = dynamic_cast<KivAppendedNumCollectedMapI*>(factory_->appendNumArrays(made, rest));
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->getLeft(), made);
  EXPECT_EQ(both->getRight(), rest);
  EXPECT_EQ(factory_->getTracked().back(), both);

  // Interval-like arguments: their objects, kind 0, then appended.
  KivQelValueList objects(env());
  for (KivNumVarI* v : {x, y}) objects.add(object(v));
  KivExtractableCollectedMapI* left = factory_->makeExtractableArray(objects, 0, 2);
  EXPECT_NE(dynamic_cast<KivMapExprAsExtractableCollectedMapI*>(left), nullptr);
  EXPECT_EQ(left->getType(), 0);
  KivExtractableCollectedMapI* right = factory_->makeExtractableArray(objects, 1, 1);
  auto* appended = dynamic_cast<KivAppendedExtractableCollectedMapI*>(factory_->appendExtractableArrays(left, right));
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(factory_->getTracked().back(), appended);
  // The first value in data is the integer 7, which holds no object and so cannot enter an
  // extractable array.
  EXPECT_THROW(factory_->makeExtractableArray(data, 0, 1), KivWrongUsage);
}

TEST_F(MadrigoFactoryTest, ArrayComprehensionsTakeTheirKindFromTheBodyType) {
  auto* range = new (env()) KivIntRangeI(env(), 3, 5);
  struct Case {
    const KivQelType* type;
    bool integerBody;
    KivNumCollectedMap::Type kind;
  } cases[] = {{&KivQelTypeDvarInt, true, KivNumCollectedMap::IntVars},
               {&KivQelTypeDvarFloat, false, KivNumCollectedMap::NumVars},
               {&KivQelTypeInt, true, KivNumCollectedMap::IntValues},
               {&KivQelTypeFloat, false, KivNumCollectedMap::NumValues}};
  for (const Case& c : cases) {
    KivQelValue body = object(c.integerBody ? intVar() : floatVar());
    body.setType(c.type);
    KivQelValue made =
        call("operatorALL", "float", {object(new (env()) MadrigoFactoryTestGenerator(env())), object(range), body});
    auto* all = as<KivRealNumCollectedMapI>(made);
    ASSERT_NE(all, nullptr) << c.type->getName();
    EXPECT_EQ(all->getType(), c.kind) << c.type->getName();
    EXPECT_EQ(factory_->getTracked().back(), all);
    ASSERT_NE(all->getIndexRange(), nullptr);
    EXPECT_EQ(all->getValue(), KivQelMadrigoFactory::objectOf(body));
  }
  // The index set must be a range.
  KivQelValue body = object(intVar());
  // The body is typed as in the valid cases, so the integer 2 in place of the range is what causes
  // the refusal.
  body.setType(&KivQelTypeDvarInt);
  EXPECT_THROW(call("operatorALL", "float", {object(new (env()) MadrigoFactoryTestGenerator(env())), integer(2), body}),
               KivWrongUsage);
}

}  // namespace
