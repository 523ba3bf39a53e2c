// The set, collection and navigation functions: each call builds its modelling object over the
// converted arguments, and the model evaluator computes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "function_call_support.h"
#include "kiv/adv_multi_criterion.h"
#include "kiv/array_handles.h"
#include "kiv/collected_map.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collected_map_iterators.h"
#include "kiv/collection_exceptions.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_item_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/map.h"
#include "kiv/ordered_set.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/exception.h"
#include "kivqel/private/predefined_types.h"

namespace {

// Looks up language functions by name and signature text, calls them on hand-built arguments, and
// checks both the class of the modelling object that comes back and the value the evaluator gives
// it. Small helpers wrap sets, tuple sets and arrays as KivQelValue objects, call() builds the
// expression, and intOf() or itemsOf() computes it afterwards. This split lets a test tell an
// error raised while building from one raised while evaluating. The tests share one environment,
// factory and evaluator per fixture, and the factory's tracked list shows which results were
// recorded.
class SetFunctionsTest : public ::testing::Test {
protected:
  SetFunctionsTest() : made(std::make_unique<KivQelMadrigoFactory>(env_.getImpl())), factory(*made) {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    // The evaluator has to be installed before DefaultOf is asked for it, because the result is
    // downcast to KivQelModelEvaluatorI without a check.
    KivQelInstallModelEvaluator(env());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env()));
  }
  // The maps go before the environment, like the model elements that own them in a model.
  ~SetFunctionsTest() override {
    maps_.clear();
    // The factory was built over the environment's implementation, so it is released while the
    // environment is still open. The reference member factory dangles from here on.
    made.reset();
    env_.end();
  }

  KivEnvI* env() const { return env_.getImpl(); }
  // Calls the overload of that name and argument types on the values.
  KivQelValue call(const char* name, const char* types, std::initializer_list<KivQelValue> values) {
    return callFunction(env(), factory, name, types, values);
  }
  // Taking a KivRtti pointer makes the compiler convert a derived pointer to that base before its
  // type is lost in object().
  static KivQelValue rtti(KivRtti* o) { return object(o); }
  // The void pointer forgets its type, so callers first cast to the base that the reader will cast
  // back to. With several bases the addresses can differ, and a mismatch would give a wrong
  // pointer rather than a compile error.
  static KivQelValue object(void* o) {
    KivQelValue v;
    v.setObject(o);
    return v;
  }
  // Elements keep their order of insertion, which the navigation tests rely on: ints({4, 1, 9})
  // has 4 first and 9 last, not 1 first.
  KivQelValue ints(std::initializer_list<KivInt> values) {
    auto* set = new (env()) KivIntSetI(env(), false);
    for (KivInt v : values) set->add(v);
    return object(static_cast<KivRttiEnvObjectI*>(set));
  }
  KivQelValue nums(std::initializer_list<KivNum> values) {
    auto* set = new (env()) KivNumSetI(env(), false);
    for (KivNum v : values) set->add(v);
    return object(static_cast<KivRttiEnvObjectI*>(set));
  }
  KivQelValue strings(std::initializer_list<const char*> texts) {
    auto* set = new (env()) KivAnySetI(env(), false);
    // Each text is turned into a symbol of the environment, and the set holds that symbol as a
    // generic element.
    for (const char* t : texts) set->add(static_cast<KivAny>(env()->makeSymbol(t)));
    return object(static_cast<KivRttiEnvObjectI*>(set));
  }
  // Builds a set with the single key column id, holding 0, 10, 20 and so on. Two sets made here
  // therefore share their first rows: tuples(3) and tuples(1) have the key 0 in common, though
  // each has a schema object of its own.
  KivTupleSetI* tuples(KivInt rows) {
    auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
    schema->addIntColumn("id");
    schema->setKeyProperty("id");
    auto* set = new (env()) KivTupleSetI(env(), schema);
    for (KivInt r = 0; r < rows; ++r) {
      // The cell array only carries the values into the set and is deleted right after addCells,
      // so no pointer to it may be kept.
      auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
      row->add(KivTupleCell::makeInt(10 * r));
      set->addCells(row, 1);
      delete row;
    }
    return set;
  }
  static KivExtractableI* extractable(const KivQelValue& v) {
    EXPECT_EQ(v.getKind(), KivQelValue::Object);
    // The first cast must name the type under which the helpers stored the pointer; only then can
    // it go down to KivExtractableI.
    return static_cast<KivExtractableI*>(static_cast<KivRttiEnvObjectI*>(v.getObject()));
  }
  std::string classOf(const KivQelValue& v) { return extractable(v)->getClassName(); }
  // Evaluation happens here and not in call(), so errors that depend on values, such as running
  // off the end of a set, are thrown from this helper.
  KivInt intOf(const KivQelValue& v) { return evaluator->getIntValueOf(extractable(v)); }

  // A one-dimension data array of integers over 0..n-1 (the test owns it: maps belong to their
  // model element, not to the environment).
  KivQelValue intArray(std::initializer_list<KivInt> values) {
    KivArray indexers(env_, 0);
    // Three values give the index range 0..2. The handle array is needed only while the map is
    // made and is ended straight after.
    indexers.add(new (env()) KivIntRangeI(env(), 0, static_cast<KivInt>(values.size()) - 1));
    KivMapI* map = KivMapI::makeFromIndexSets(env(), indexers, KivTagInt);
    indexers.end();
    KivInt position = 0;
    for (KivInt v : values) map->setAt(position++, KivQelObject(v));
    // The fixture takes ownership, and the returned value merely borrows the map, so it must not
    // be used after maps_ is cleared.
    maps_.emplace_back(map);
    return object(static_cast<KivRtti*>(map));
  }
  // A one-dimension array of decision variables over 0..n-1.
  KivQelValue varArray(std::initializer_list<KivExtractableI*> vars) {
    KivArray indexers(env_, 0);
    indexers.add(new (env()) KivIntRangeI(env(), 0, static_cast<KivInt>(vars.size()) - 1));
    // The cells are tagged as objects here, since they hold pointers to variables rather than
    // integers.
    KivMapI* map = KivMapI::makeFromIndexSets(env(), indexers, KivTagObject);
    indexers.end();
    KivInt position = 0;
    for (KivExtractableI* v : vars) map->setAt(position++, KivQelObject(v));
    maps_.emplace_back(map);
    return object(static_cast<KivRtti*>(map));
  }
  // The integer items of a collected map, in its order.
  std::vector<KivInt> itemsOf(KivExtractableI* map) {
    std::vector<KivInt> items;
    KivNumCollectedMap::Iterator it(KivNumCollectedMap(static_cast<KivNumCollectedMapI*>(map)), evaluator);
    for (; it.getImpl()->ok(); it.getImpl()->next()) items.push_back(it.getImpl()->getIntValue());
    it.end();
    return items;
  }
  bool tracked(KivExtractableI* object) const {
    // Compares addresses, so an equal expression built separately does not count as tracked.
    const auto& list = factory.getTracked();
    return std::find(list.begin(), list.end(), object) != list.end();
  }

  struct MapDeleter {
    void operator()(KivMapI* map) const { delete map; }
  };
  std::vector<std::unique_ptr<KivMapI, MapDeleter>> maps_;
  // Members are initialised in the order of declaration: the environment must precede the factory
  // built on it, and made must precede the reference bound to its content.
  KivEnv env_;
  std::unique_ptr<KivQelMadrigoFactory> made;
  KivQelMadrigoFactory& factory;
  KivQelModelEvaluatorI* evaluator;
};

TEST_F(SetFunctionsTest, CardBuildsTheCountOfTheArgumentsKind) {
  struct Case {
    const char* types;
    // A function rather than a value, so each argument is built only when the loop reaches its
    // row.
    std::function<KivQelValue()> argument;
    const char* built;
    KivInt value;
  } cases[] = {
      {"range", [&] { return object(static_cast<KivRttiEnvObjectI*>(new (env()) KivIntRangeI(env(), 1, 5))); },
       "KivIntCollectionCardI", 5},
      {"{int}",
       [&] {
         return ints({4, 1, 9});
       },
       "KivIntCollectionCardI", 3},
      {"{float}",
       [&] {
         return nums({0.5, 1.5});
       },
       "KivNumCollectionCardI", 2},
      {"{string}",
       [&] {
         return strings({"a", "b", "c", "d"});
       },
       "KivSymbolCollectionCardI", 4},
      {"{tuple-type}", [&] { return object(static_cast<KivRttiEnvObjectI*>(tuples(3))); }, "KivTupleCollectionCardI",
       3},
  };
  for (const Case& c : cases) {
    KivQelValue card = call("card", c.types, {c.argument()});
    EXPECT_EQ(classOf(card), c.built) << c.types;
    EXPECT_EQ(intOf(card), c.value) << c.types;
  }
  // Not a collection.
  try {
    // The signature accepts a collection of unspecified element type, so the lookup succeeds and
    // the refusal comes from the function itself on seeing a symbol index. The message is checked
    // too, hence the try block.
    call("card", "{*}", {object(static_cast<KivRttiEnvObjectI*>(new (env()) KivSymbolIndexI(env(), "s")))});
    ADD_FAILURE() << "no error";
  } catch (const KivQelInternal& e) {
    EXPECT_NE(std::string(e.getMessage()).find("unexpected collection expression"), std::string::npos);
  }
}

TEST_F(SetFunctionsTest, SetAlgebraIsBuiltNotComputed) {
  // The shared 1 is kept once, at its place in the left operand: {4, 1} and {1, 7} give 4, 1, 7,
  // so the count is 3 and the last element is 7.
  KivQelValue u = call("operatorUNION", "{int},{int}", {ints({4, 1}), ints({1, 7})});
  EXPECT_EQ(classOf(u), "KivIntCollectionUnionI");
  EXPECT_EQ(intOf(call("card", "{int}", {u})), 3);
  EXPECT_EQ(intOf(call("last", "{int}", {u})), 7);
  EXPECT_EQ(classOf(call("operatorINTER", "{float},{float}", {nums({1}), nums({1})})), "KivNumCollectionInterI");
  KivQelValue diff = call("operatorDIFF", "{string},{string}", {strings({"a", "b"}), strings({"b"})});
  EXPECT_EQ(classOf(diff), "KivSymbolCollectionExcludeI");
  // Removing "b" from {"a", "b"} leaves one element. The count is asked through the overload for
  // unspecified element types, which must still recognise a string expression.
  EXPECT_EQ(intOf(call("card", "{*}", {diff})), 1);
  KivQelValue sym =
      call("operatorSYMDIFF", "{tuple-type},{tuple-type}",
           {object(static_cast<KivRttiEnvObjectI*>(tuples(3))), object(static_cast<KivRttiEnvObjectI*>(tuples(1)))});
  EXPECT_EQ(classOf(sym), "KivTupleCollectionSymExcludeI");
  // The keys are 0, 10, 20 on one side and 0 on the other, so 10 and 20 remain.
  EXPECT_EQ(intOf(call("card", "{tuple-type}", {sym})), 2);
}

TEST_F(SetFunctionsTest, NavigationAndItemAccess) {
  // Positions count from 0 in insertion order: 4 is at 0, 1 at 1 and 9 at 2. The circular forms
  // wrap round, so nextc from 9 gives 4, and prevc two steps back from 4 passes 9 and gives 1.
  KivQelValue set = ints({4, 1, 9});
  struct Row {
    const char* name;
    const char* types;
    std::vector<KivQelValue> args;
    KivInt value;
  } rows[] = {
      {"first", "{int}", {set}, 4},
      {"last", "{int}", {set}, 9},
      {"ord", "{int},int", {set, integer(1)}, 1},
      {"item", "{int},int", {set, integer(2)}, 9},
      {"next", "{int},int", {set, integer(4)}, 1},
      {"next", "{int},int,int", {set, integer(4), integer(2)}, 9},
      {"prev", "{int},int", {set, integer(9)}, 1},
      {"nextc", "{int},int", {set, integer(9)}, 4},
      {"prevc", "{int},int,int", {set, integer(4), integer(2)}, 1},
  };
  for (const Row& r : rows) {
    // The rows keep their arguments in a vector, which call() cannot take as an initializer list,
    // so the lookup and the call are spelled out here.
    KivQelValueList args(env());
    KivQelValue result;
    KivQelSignature signature(env());
    KivQelParseSignature(signature, r.types);
    const KivQelFunction* f = KivQelGetFunctionTable(env())->find(KivQelFunctionId(r.name, signature));
    // Stops the test at an unknown name or signature, since f is dereferenced below.
    ASSERT_NE(f, nullptr) << r.name;
    for (const KivQelValue& v : r.args) args.add(v);
    EXPECT_EQ(intOf(f->call(result, factory, args)), r.value) << r.name << "(" << r.types << ")";
  }
  // Strings: the symbol expressions' texts.
  KivQelValue abc = strings({"a", "b", "c"});
  EXPECT_STREQ(evaluator->getSymbolTextOf(extractable(call("first", "{string}", {abc}))), "a");
  EXPECT_STREQ(evaluator->getSymbolTextOf(extractable(call("item", "{string},int", {abc, integer(1)}))), "b");
  EXPECT_STREQ(evaluator->getSymbolTextOf(extractable(call("prevc", "{string},string", {abc, text("a")}))), "c");
  EXPECT_EQ(intOf(call("ord", "{string},string", {abc, text("c")})), 2);
  // Errors at the ends of a set arise when the expression is evaluated.
  KivQelValue runOff = call("next", "{int},int", {set, integer(9)});
  EXPECT_THROW(intOf(runOff), KivOperatorNextElementNotFoundException);
  // Position 3 is one past the last valid position, 2. Building still succeeds, and evaluation
  // raises a different exception from the one for next.
  KivQelValue outside = call("item", "{int},int", {set, integer(3)});
  EXPECT_THROW(intOf(outside), KivInvalidExpression);
}

TEST_F(SetFunctionsTest, MembershipIsRecordedAndNegated) {
  KivQelValue in = call("operatorIN", "int,{int}", {integer(3), ints({1, 3})});
  EXPECT_EQ(classOf(in), "KivIntCollectionExprMemberI");
  ASSERT_FALSE(factory.getTracked().empty());
  EXPECT_EQ(factory.getTracked().back(), extractable(in));
  KivQelValue out = call("operatorNOTIN", "int,range",
                         {integer(3), object(static_cast<KivRttiEnvObjectI*>(new (env()) KivIntRangeI(env(), 1, 5)))});
  EXPECT_EQ(classOf(out), "KivNotI");
  // The negation is the last object recorded, so it is the outer expression, not the membership
  // inside it, that ends the tracked list.
  EXPECT_EQ(factory.getTracked().back(), extractable(out));
  EXPECT_EQ(evaluator->getIntValueOf(extractable(in)), 1);
  // 3 lies in 1..5, so the membership is 1 and its negation 0.
  EXPECT_EQ(evaluator->getIntValueOf(extractable(out)), 0);
  EXPECT_EQ(evaluator->getIntValueOf(extractable(call("operatorIN", "string,{string}", {text("z"), strings({"a"})}))),
            0);
  // A tuple expression without a schema takes the set's.
  KivTupleSetI* set = tuples(2);
  auto* index = new (env()) KivTupleIndexI(env(), "t");
  EXPECT_EQ(index->getSchema(), nullptr);
  KivQelValue member =
      call("operatorIN", "<*>,{tuple-type}",
           {object(static_cast<KivRttiEnvObjectI*>(index)), object(static_cast<KivRttiEnvObjectI*>(set))});
  EXPECT_EQ(classOf(member), "KivTupleSetExprMemberI");
  // The call changes its argument: the index that had no schema now points to the very schema
  // object of the set, not to an equal copy.
  EXPECT_EQ(index->getSchema(), set->getSchema());
}

TEST_F(SetFunctionsTest, ConditionalSetsAsSetAndKeySet) {
  KivQelValue chosen = call("operator?:", "boolean,{int},{int}", {integer(1), ints({1, 2}), ints({5})});
  EXPECT_EQ(classOf(chosen), "KivConditionalIntSetExprI");
  KivQelValue range = object(static_cast<KivRttiEnvObjectI*>(new (env()) KivIntRangeI(env(), 2, 4)));
  KivQelValue asSet = call("asSet", "range", {range});
  EXPECT_TRUE(extractable(asSet)->isType(KivIntRangeAsIntSetExprI::GetTypeInfo()));
  // The range 2..4 seen as a set of integers has three elements, and the card overload for {int}
  // accepts the wrapper.
  EXPECT_EQ(intOf(call("card", "{int}", {asSet})), 3);
  try {
    // A stored tuple set is refused when the call is made, before anything is evaluated.
    call("keySet", "{tuple-type}", {object(static_cast<KivRttiEnvObjectI*>(tuples(1)))});
    ADD_FAILURE() << "no error";
  } catch (const KivQelNotYet& e) {
    EXPECT_NE(std::string(e.getMessage()).find("keySet() for expression"), std::string::npos);
  }
}

// "element" picks an item of an array; "append" joins arrays in argument order. Both wrap the data
// arrays as collected maps (recorded); the joins are recorded, the element is not.
TEST_F(SetFunctionsTest, ElementAndAppendOfArrays) {
  KivQelValue picked = call("element", "*[range],int", {intArray({4, 7, 9}), integer(1)});
  auto* element = extractable(picked);
  ASSERT_TRUE(element->isType(KivElementCollectedMapIntExprI::GetTypeInfo()));
  auto* intElement = static_cast<KivElementCollectedMapIntExprI*>(element);
  EXPECT_EQ(intElement->getOrigin(), 0);
  // The wrapping map is recorded although the element built on it is not, so the two checks must
  // not be merged.
  EXPECT_TRUE(tracked(intElement->getCollectedMap()));
  EXPECT_FALSE(tracked(element));
  EXPECT_EQ(itemsOf(intElement->getCollectedMap()), (std::vector<KivInt>{4, 7, 9}));

  // Three arrays go through the variadic overload, and the result is flattened in argument order
  // whatever the nesting of the joins.
  KivQelValue joined = call("append", "int[ ],int[ ]...", {intArray({1, 2}), intArray({3}), intArray({4, 5})});
  auto* all = extractable(joined);
  EXPECT_EQ(std::string(all->getClassName()), "KivAppendedNumCollectedMapI");
  EXPECT_TRUE(tracked(all));
  EXPECT_EQ(itemsOf(all), (std::vector<KivInt>{1, 2, 3, 4, 5}));

  // Scalars, and an array followed by scalars: the run of scalars is one more map.
  auto typed = [](KivQelValue v) {
    v.setType(&KivQelTypeInt);
    return v;
  };
  KivQelValue scalars = call("append", "int,int...", {typed(integer(1)), integer(2), integer(3)});
  auto* three = static_cast<KivAppendedNumCollectedMapI*>(extractable(scalars));
  EXPECT_EQ(itemsOf(three), (std::vector<KivInt>{1, 2, 3}));
  // The join and both of its operands are recorded, not just the outermost map.
  EXPECT_TRUE(tracked(three) && tracked(three->getLeft()) && tracked(three->getRight()));
  // The scalars must stay integers in the new map; itemsOf() reads them with getIntValue.
  EXPECT_EQ(three->getRight()->getType(), KivNumCollectedMap::IntValues);
  KivQelValue tail = call("append", "int[ ],int...", {typed(intArray({7, 8})), integer(9)});
  EXPECT_EQ(itemsOf(extractable(tail)), (std::vector<KivInt>{7, 8, 9}));

  // Only arrays are taken.
  EXPECT_THROW(call("element", "*[range],int", {ints({1, 2}), integer(0)}), KivWrongUsage);
}

// staticLex over an array reads its criteria from the array when first asked; the piecewise
// functions are applied and chosen between, never mixing step and piecewise-linear kinds.
TEST_F(SetFunctionsTest, StaticLexOverAnArrayAndPiecewiseFunctions) {
  KivIntVar a(env_, 0, 3, "a"), b(env_, 0, 5, "b");
  KivQelValue lex = call("staticLex", "int[ ]", {varArray({a.getImpl(), b.getImpl()})});
  ASSERT_EQ(lex.getKind(), KivQelValue::Object);
  // The result is read back through KivRtti, unlike in extractable(), so the pointer is cast from
  // the base it is expected to be stored under.
  auto* criteria = static_cast<KivAdvMultiCriterionExprI*>(static_cast<KivRtti*>(lex.getObject()));
  ASSERT_TRUE(criteria->isType(KivAdvMultiCriterionExprI::GetTypeInfo()));
  // Asked before getSize and getCriterion, which are the calls that need the criteria themselves.
  EXPECT_EQ(criteria->getCriteriaArray(), nullptr);
  EXPECT_EQ(criteria->getKind(), KivMultiCriterionExprI::StaticLex);
  ASSERT_EQ(criteria->getSize(), 2);
  EXPECT_EQ(criteria->getCriterion(0), a.getImpl());
  EXPECT_EQ(criteria->getCriterion(1), b.getImpl());
  // Criteria that are data are refused.
  KivQelValue data = call("staticLex", "int[ ]", {intArray({1, 2})});
  EXPECT_THROW(static_cast<KivAdvMultiCriterionExprI*>(static_cast<KivRtti*>(data.getObject()))->getSize(),
               KivWrongUsage);

  // A minimal function of the other kind: it differs from its base only in what isStepFunction
  // answers, which is enough to provoke the refusal of mixed branches.
  struct Step : KivAdvPiecewiseFunctionExprI {
    using KivAdvPiecewiseFunctionExprI::KivAdvPiecewiseFunctionExprI;
    bool isStepFunction() const override { return true; }
  };
  auto* f = new (env()) KivAdvPiecewiseFunctionExprI(env(), "f");
  auto* g = new (env()) KivAdvPiecewiseFunctionExprI(env(), "g");
  auto* s = new (env()) Step(env(), "s");
  KivQelValue at = call("InvokePwlFunction", "userFunction,float", {rtti(f), number(2.5)});
  auto* applied = static_cast<KivAdvExprPiecewiseLinearI*>(extractable(at));
  ASSERT_EQ(classOf(at), "KivAdvExprPiecewiseLinearI");
  EXPECT_EQ(applied->getFunction(), f);
  // The literal 2.5 has become a constant expression that serves as the argument of the applied
  // function.
  EXPECT_EQ(applied->getArgument()->getConstant(), 2.5);
  // The application can be built and inspected, but evaluating it directly is not supported.
  EXPECT_THROW(applied->eval(nullptr), KivNotImplemented);
  EXPECT_FALSE(tracked(applied));

  KivQelValue chosen = call("operator?:", "boolean,userFunction,userFunction", {integer(1), rtti(f), rtti(g)});
  auto* conditional = static_cast<KivConditionalPiecewiseFunctionExprI*>(extractable(chosen));
  ASSERT_EQ(classOf(chosen), "KivConditionalPiecewiseFunctionExprI");
  EXPECT_EQ(conditional->getThen(), f);
  EXPECT_EQ(conditional->getElse(), g);
  EXPECT_FALSE(conditional->isStepFunction());
  try {
    // The condition 0 would select g alone, yet the call is refused: the kinds of both branches
    // are compared when the conditional is built, whatever the condition is.
    call("operator?:", "boolean,userFunction,userFunction", {integer(0), rtti(s), rtti(g)});
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), KivConditionalPiecewiseFunctionExprI::MixedKindsText);
  }
  // Not a function: the empty-object refusal.
  EXPECT_THROW(call("InvokePwlFunction", "userFunction,float", {rtti(a.getImpl()), number(1.0)}), KivWrongUsage);
}

}  // namespace
