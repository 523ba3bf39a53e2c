// Set nodes and the readers of one value out of them: card, first, last, min, max, ord, item,
// item by key, next and previous over integer, float, symbol and tuple sets; the set operators;
// membership and its propagation into the element.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../src/eval/eval_nodes.h"
#include "../src/eval/nodes/collection_nodes.h"
#include "../src/eval/nodes/collection_reader_nodes.h"
#include "../src/eval/nodes/conditional_object_nodes.h"
#include "../src/eval/nodes/float_set_nodes.h"
#include "../src/eval/nodes/membership_nodes.h"
#include "../src/eval/nodes/set_by_extension_nodes.h"
#include "kiv/arith_expr.h"
#include "kiv/collection_exceptions.h"
#include "kiv/collection_expr.h"
#include "kiv/collection_handles.h"
#include "kiv/collection_item_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/conditional_expr.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map_index.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/ord_value.h"
#include "kiv/ordered_set.h"
#include "kiv/range_expr.h"
#include "kiv/ranges.h"
#include "kiv/set_aggregate.h"
#include "kiv/set_by_extension.h"
#include "kiv/set_comprehension.h"
#include "kiv/symbol_const.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Upper limit the tests expect from integer nodes. It is the maximum of a cardinality not known
// yet, the minimum reported for a computed empty set, and the end of the widest range built here.
// The lower limit is written as -Max.
constexpr KivInt Max = 9007199254740991;

// Fixture that owns one environment and the evaluator attached to it. Googletest builds a new
// fixture for each test, so variable ranges narrowed and indexes substituted in one test do not
// reach the next. Within a test the nodes are shared, and several tests rely on that: they change
// a variable's node and then read another node that depends on it.
class CollectionNodesTest : public ::testing::Test {
protected:
  // The steps depend on each other: DefaultOf asks the environment for its evaluator, so the
  // install call has to come first. The static_cast is unchecked and relies on the installed
  // evaluator being a KivQelModelEvaluatorI.
  CollectionNodesTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  // Ending the environment is the whole teardown. Expressions and sets built with new (env()) get
  // no delete in the tests, so pointers to them must not be used after this point.
  ~CollectionNodesTest() override { env_.end(); }

  KivEnvI* env() { return env_.getImpl(); }
  // Builds a constant set that keeps the order in which the values are listed, which the
  // positional readers depend on: ints({4, 1, 9}) has 4 at position 0 and 9 at position 2. With
  // sorted set, the values are put in ascending order before the constant is made.
  KivIntCollectionConstI* ints(std::initializer_list<KivInt> values, bool sorted = false) {
    auto* set = new (env()) KivIntSetI(env(), false);
    for (KivInt v : values) set->add(v);
    if (sorted) set->sort(true);
    return new (env()) KivIntCollectionConstI(env(), set, 1);
  }
  KivNumCollectionConstI* nums(std::initializer_list<KivNum> values) {
    auto* set = new (env()) KivNumSetI(env(), false);
    for (KivNum v : values) set->add(v);
    return new (env()) KivNumCollectionConstI(env(), set, 1);
  }
  // Each text goes through makeSymbol, so a set member can later be compared by pointer with
  // symbol("a") from the same environment.
  KivSymbolCollectionConstI* symbols(std::initializer_list<const char*> texts) {
    auto* set = new (env()) KivAnySetI(env(), false);
    for (const char* t : texts) set->add(static_cast<KivAny>(env()->makeSymbol(t)));
    return new (env()) KivSymbolCollectionConstI(env(), set, 1);
  }
  // A tuple set <key string name, int size> holding the rows.
  KivTupleSetConstI* tuples(std::initializer_list<std::pair<const char*, KivInt>> rows) {
    // A new schema is made per call, so two results of this helper have equal columns but
    // different schema objects. Tests that combine two such sets therefore exercise comparison by
    // cell values. The key is name, so lookups by key ignore size.
    auto* schema = new (env()) KivTupleSchemaI(env(), nullptr);
    schema->addSymbolColumn("name");
    schema->addIntColumn("size");
    schema->setKeyProperty("name");
    auto* set = new (env()) KivTupleSetI(env(), schema);
    for (const auto& [name, size] : rows) {
      // Cells must be added in the order of the schema's columns, name before size. The array is
      // only a carrier for one row and is deleted right after addCells, so the set may not depend
      // on it afterwards.
      auto* row = new (env()->getAllocator()) KivTupleCellArrayI(env()->getAllocator(), 0);
      row->add(KivTupleCell::makeAny(env()->makeSymbol(name)));
      row->add(KivTupleCell::makeInt(size));
      set->addCells(row, 1);
      delete row;
    }
    return new (env()) KivTupleSetConstI(env(), set, 1);
  }
  // A missing node is recorded as a test failure, but the null is still returned, and a caller
  // that dereferences it would crash. Use ASSERT_NE at the call site where the test has to stop
  // cleanly.
  KivEvalExprI* node(KivExtractableI* e) {
    KivEvalExprI* n = evaluator->getNode(e);
    EXPECT_NE(n, nullptr);
    return n;
  }
  // Unchecked cast, so the caller must pass something whose node is an integer expression. That
  // covers constraints, read as truth values 0 and 1, and integer sets, whose minimum and maximum
  // are those of their elements.
  KivEvalIntExprI* intNode(KivExtractableI* e) { return static_cast<KivEvalIntExprI*>(node(e)); }
  // Gives the object a symbol or tuple node stands for, or null while it has none. The result is
  // an untyped pointer: symbols are compared by address, tuples have to be cast back before use.
  void* valueOf(KivExtractableI* e) { return static_cast<KivEvalAnyExprI*>(node(e))->getValueOrNull(); }
  KivSymbolI* symbol(const char* text) { return env()->makeSymbol(text); }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
};

// Table of readers whose result is known from constants. The builders are functions so that an
// expression is made only when the loop reaches its case, and an operand such as KivIntVar(env_,
// 9, 9) is a variable already fixed to one value.
TEST_F(CollectionNodesTest, ReadersOfConstantIntegerSets) {
  struct Case {
    const char* what;
    std::function<KivExtractableI*()> build;
    KivInt value;
  } cases[] = {
      {"card {4,1,9}",
       [&] {
         return KivCard(KivIntCollectionExprArg(ints({4, 1, 9}))).getImpl();
       },
       3},
      {"card 5..3",
       [&] {
         // Crossed bounds make an empty range: 5..3 has no elements, so its cardinality is 0 and
         // no error is raised.
         return KivCard(KivIntCollectionExprArg(
                            new (env()) KivIntCollectionConstI(env(), new (env()) KivIntRangeI(env(), 5, 3), 1)))
             .getImpl();
       },
       0},
      {"first {4,1,9}",
       [&] {
         // First means first in insertion order, not smallest: {4,1,9} gives 4 and not 1.
         return KivFirst(KivIntCollectionExprArg(ints({4, 1, 9}))).getImpl();
       },
       4},
      {"last {4,1,9}",
       [&] {
         return KivLast(KivIntCollectionExprArg(ints({4, 1, 9}))).getImpl();
       },
       9},
      {"ord({4,1,9}, 9)",
       [&] {
         // Positions count from 0, so 9, the third value listed, has ord 2.
         return KivOrd(KivIntCollectionExprArg(ints({4, 1, 9})), KivIntExprArg(KivIntVar(env_, 9, 9))).getImpl();
       },
       2},
      {"item({4,1,9})",
       [&] {
         // A null position stands for position 0, hence 4.
         return new (env()) KivIntCollectionExprItemI(env(), ints({4, 1, 9}), nullptr);
       },
       4},
      {"item({4,1,9}, 2)",
       [&] {
         return new (env()) KivIntCollectionExprItemI(env(), ints({4, 1, 9}), KivIntVar(env_, 2, 2).getImpl());
       },
       9},
      {"next({4,1,9}, 4)",
       [&] {
         // In the operator's arguments a null step means one element. The next argument picks the
         // direction, 1 for next and 0 for prev, and the last one, when 1, makes the walk
         // circular. Here 4 is at position 0, so the answer is position 1, which holds 1.
         return new (env())
             KivIntCollectionExprOperatorI(env(), ints({4, 1, 9}), KivIntVar(env_, 4, 4).getImpl(), nullptr, 1, 0);
       },
       1},
      {"prev({4,1,9}, 9, 2)",
       [&] {
         // An explicit step counts positions and not values: 9 is at position 2, two back is
         // position 0, which holds 4.
         return new (env()) KivIntCollectionExprOperatorI(env(), ints({4, 1, 9}), KivIntVar(env_, 9, 9).getImpl(),
                                                          KivIntVar(env_, 2, 2).getImpl(), 0, 0);
       },
       4},
      {"nextc({4,1,9}, 9)",
       [&] {
         // The circular form wraps at the end. From position 2, one step gives (2 + 1) mod 3 = 0,
         // so the answer is 4; the plain form throws from the same start, as the data error test
         // shows.
         return new (env())
             KivIntCollectionExprOperatorI(env(), ints({4, 1, 9}), KivIntVar(env_, 9, 9).getImpl(), nullptr, 1, 1);
       },
       4},
      {"prevc({4,1,9}, 4)",
       [&] {
         // Wrapping backwards from position 0 lands on position 2, which holds 9.
         return new (env())
             KivIntCollectionExprOperatorI(env(), ints({4, 1, 9}), KivIntVar(env_, 4, 4).getImpl(), nullptr, 0, 1);
       },
       9},
      {"card({4,1} union {1,7})",
       [&] {
         // The shared 1 counts once: {4,1} and {1,7} give {4,1,7}, so 3.
         return KivCard(KivUnion(KivIntCollectionExprArg(ints({4, 1})), KivIntCollectionExprArg(ints({1, 7}))))
             .getImpl();
       },
       3},
      {"card({4,1} inter {1,7})",
       [&] {
         return KivCard(KivInter(KivIntCollectionExprArg(ints({4, 1})), KivIntCollectionExprArg(ints({1, 7}))))
             .getImpl();
       },
       1},
      {"card({4,1} diff {1,7})",
       [&] {
         return KivCard(KivExclude(KivIntCollectionExprArg(ints({4, 1})), KivIntCollectionExprArg(ints({1, 7}))))
             .getImpl();
       },
       1},
      {"card({4,1} symdiff {1,7})",
       [&] {
         // Members of exactly one operand remain, 4 and 7; the shared 1 is dropped.
         return KivCard(KivSymExclude(KivIntCollectionExprArg(ints({4, 1})), KivIntCollectionExprArg(ints({1, 7}))))
             .getImpl();
       },
       2},
      {"first({4,1} union {1,7})",
       [&] {
         // A union lists the first operand in its own order and then the new values of the second,
         // giving 4, 1, 7. This case and the next pin both ends of that order.
         return KivFirst(KivUnion(KivIntCollectionExprArg(ints({4, 1})), KivIntCollectionExprArg(ints({1, 7}))))
             .getImpl();
       },
       4},
      {"last({4,1} union {1,7})",
       [&] {
         return KivLast(KivUnion(KivIntCollectionExprArg(ints({4, 1})), KivIntCollectionExprArg(ints({1, 7}))))
             .getImpl();
       },
       7},
  };
  // Once isBound holds, minimum and maximum coincide, so comparing the minimum alone is enough to
  // check the value.
  for (const Case& c : cases) {
    KivEvalIntExprI* n = intNode(c.build());
    EXPECT_TRUE(n->isBound()) << c.what;
    EXPECT_EQ(n->getIntMin(), c.value) << c.what;
  }
}

// Follows one cardinality node through a change of its range: unknown at first, exact once both
// bounds are fixed, then refusing a range that excludes its value.
TEST_F(CollectionNodesTest, CardOverAComputedRangeFollowsItsBounds) {
  KivIntVar lb(env_, 1, 1);
  KivIntVar ub(env_, 0, 10);
  // Taken as a set: a plain range over decision variables is refused (see below).
  KivIntExprArg bounds = KivIntRangeExpr(lb, ub);
  auto* range = new (env()) KivIntRangeAsIntSetExprI(env(), static_cast<KivIntRangeExprI*>(bounds.getImpl()));
  KivEvalIntExprI* card = intNode(KivCard(KivIntCollectionExprArg(range)).getImpl());
  // With the upper bound still 0..10 the set is not known, so the cardinality spans 0..Max. It is
  // not tightened to 10, although 1..ub could hold no more than ten values.
  EXPECT_EQ(card->getIntMin(), 0);
  EXPECT_EQ(card->getIntMax(), Max);
  // Fixing the variable's node is enough: the same card node, read again, sees 1..4 and reports 4.
  // No node is rebuilt in between.
  intNode(ub.getImpl())->setIntRange(4, 4);
  EXPECT_EQ(card->getIntMin(), 4);
  EXPECT_EQ(card->getIntMax(), 4);
  // The cardinality is 4 by now, so asking for 5..6 leaves no possible value and is reported by
  // KivWongJump.
  EXPECT_THROW(card->setIntRange(5, 6), KivWongJump);
}

// The minimum and maximum nodes are made directly by the evaluator over a set node, without an
// expression behind them. Both helpers read getIntMin, since the result is a single value even for
// the maximum.
TEST_F(CollectionNodesTest, MinimumAndMaximumOfSets) {
  auto setNode = [&](KivExtractableI* e) { return static_cast<KivEvalIntCollectionExprI*>(node(e)); };
  auto minOf = [&](KivEvalIntCollectionExprI* set) {
    return evaluator->makeNode<KivEvalIntCollectionMinI>(evaluator, nullptr, set)->getIntMin();
  };
  auto maxOf = [&](KivEvalIntCollectionExprI* set) {
    return evaluator->makeNode<KivEvalIntCollectionMaxI>(evaluator, nullptr, set)->getIntMin();
  };
  EXPECT_EQ(minOf(setNode(ints({4, 1, 9}))), 1);
  EXPECT_EQ(maxOf(setNode(ints({4, 1, 9}))), 9);
  // The values are stored as 2, 5, 8 here, so this covers a sorted set beside the unsorted one
  // above.
  EXPECT_EQ(minOf(setNode(ints({8, 2, 5}, true))), 2);
  EXPECT_EQ(maxOf(setNode(ints({8, 2, 5}, true))), 8);
  // A computed empty set reads as the limits, without error.
  auto* empty = setNode(KivExclude(KivIntCollectionExprArg(ints({1})), KivIntCollectionExprArg(ints({1}))).getImpl());
  // The two limits come out reversed for an empty set, Max as the minimum and -Max as the maximum.
  // Code that reads both must expect a minimum above the maximum.
  EXPECT_EQ(minOf(empty), Max);
  EXPECT_EQ(maxOf(empty), -Max);
  // An empty constant set is a data error at construction.
  EXPECT_THROW(minOf(setNode(ints({}))), KivInvalidExpression);
  // Float sets.
  auto* floats = static_cast<KivEvalFloatCollectionExprI*>(node(nums({2.5, -1.0, 7.25})));
  EXPECT_EQ(evaluator->makeNode<KivEvalNumCollectionMinI>(evaluator, nullptr, floats)->getMin(), -1.0);
  EXPECT_EQ(evaluator->makeNode<KivEvalNumCollectionMaxI>(evaluator, nullptr, floats)->getMin(), 7.25);
}

TEST_F(CollectionNodesTest, DataErrorsOfTheReaders) {
  // Runs the action and checks the kind carried by KivInvalidExpression. Returning normally is
  // recorded as a failure, and an exception of another type leaves the helper and fails the test.
  // The kinds expected below are 7 for an end of an empty set, 5 for a position outside the set
  // and 6 for a value without a position.
  auto expectKind = [&](const char* what, const std::function<void()>& f, std::int32_t kind) {
    try {
      f();
      ADD_FAILURE() << what << ": no error";
    } catch (const KivInvalidExpression& e) {
      EXPECT_EQ(e.getKind(), kind) << what;
    }
  };
  // No value is read in this case or the next: asking for the node is already enough to raise the
  // error when the constant set is empty.
  expectKind(
      "first of an empty constant set", [&] { node(KivFirst(KivIntCollectionExprArg(ints({}))).getImpl()); }, 7);
  expectKind(
      "last of an empty constant float set", [&] { node(KivLast(KivNumCollectionExprArg(nums({}))).getImpl()); }, 7);
  // Valid positions are 0 to n-1. The set has two elements, so 2 is the first position past its
  // end.
  expectKind(
      "item at n",
      [&] {
        intNode(new (env()) KivIntCollectionExprItemI(env(), ints({4, 1}), KivIntVar(env_, 2, 2).getImpl()))
            ->getIntMin();
      },
      5);
  // A negative position is an error as well; it does not count from the back of the set.
  expectKind(
      "item at -1",
      [&] {
        intNode(new (env()) KivIntCollectionExprItemI(env(), ints({4, 1}), KivIntVar(env_, -1, -1).getImpl()))
            ->getIntMin();
      },
      5);
  expectKind(
      "ord of a missing value in a constant set",
      [&] {
        intNode(KivOrd(KivIntCollectionExprArg(ints({4, 1})), KivIntExprArg(KivIntVar(env_, 7, 7))).getImpl())
            ->getIntMin();
      },
      6);

  // Over a computed set a missing value is reported by the ord lookup.
  KivIntCollectionExprArg computed = KivUnion(KivIntCollectionExprArg(ints({4})), KivIntCollectionExprArg(ints({1})));
  // The node is made outside the try block, so making it has to succeed; the missing 7 must
  // surface when the value is read. The exception type also differs from the constant set's
  // KivInvalidExpression.
  KivEvalIntExprI* ord = intNode(KivOrd(computed, KivIntExprArg(KivIntVar(env_, 7, 7))).getImpl());
  try {
    ord->getIntMin();
    ADD_FAILURE() << "no error";
  } catch (const KivOrdValueNotFoundException& e) {
    EXPECT_EQ(std::string(e.getMessage()), "Value not found using ord() : 7");
  }
  // Running off the set, and a value that is not in it.
  EXPECT_THROW(intNode(new (env()) KivIntCollectionExprOperatorI(env(), ints({4, 1, 9}),
                                                                 KivIntVar(env_, 9, 9).getImpl(), nullptr, 1, 0))
                   ->getIntMin(),
               KivOperatorNextElementNotFoundException);
  // The start value must itself be a member. 5 lies between 4 and 9, yet it is not rounded to a
  // neighbour, and the exception differs from the one for running off the end.
  EXPECT_THROW(intNode(new (env()) KivIntCollectionExprOperatorI(env(), ints({4, 1, 9}),
                                                                 KivIntVar(env_, 5, 5).getImpl(), nullptr, 1, 0))
                   ->getIntMin(),
               KivCollectionElementNotFoundException);
  // prevc by n+1 from the first element wraps around to the last one.
  EXPECT_EQ(intNode(new (env()) KivIntCollectionExprOperatorI(env(), ints({4, 1, 9}), KivIntVar(env_, 4, 4).getImpl(),
                                                              KivIntVar(env_, 4, 4).getImpl(), 0, 1))
                ->getIntMin(),
            9);
}

// The same readers over symbols. The expected results are compared by address, which works because
// makeSymbol gives one object per text within the environment.
TEST_F(CollectionNodesTest, SymbolSetsAndTheirReaders) {
  KivSymbolCollectionExprArg abc(symbols({"a", "b", "c"}));
  KivSymbolIndex s(env_, "s");
  auto* index = static_cast<KivEvalSymbolIndexI*>(node(s.getImpl()));
  // Gives the index a current value, so that s stands for "b" in the expressions below. They reach
  // the same node through s, and the value stays until unsubstitute is called.
  index->substituteTo(symbol("b"));
  struct Case {
    const char* what;
    std::function<KivExtractableI*()> build;
    const char* symbol;
  } values[] = {
      {"first", [&] { return KivFirst(abc).getImpl(); }, "a"},
      {"last", [&] { return KivLast(abc).getImpl(); }, "c"},
      {"item 2",
       [&] { return new (env()) KivSymbolCollectionExprItemI(env(), abc.getImpl(), KivIntVar(env_, 2, 2).getImpl()); },
       "c"},
      {"next b",
       [&] { return new (env()) KivSymbolCollectionExprOperatorI(env(), abc.getImpl(), s.getImpl(), nullptr, 1, 0); },
       "c"},
      {"prev b",
       [&] { return new (env()) KivSymbolCollectionExprOperatorI(env(), abc.getImpl(), s.getImpl(), nullptr, 0, 0); },
       "a"},
      {"nextc b by 2",
       [&] {
         // b is at position 1, and (1 + 2) mod 3 = 0, so the walk wraps round to a.
         return new (env())
             KivSymbolCollectionExprOperatorI(env(), abc.getImpl(), s.getImpl(), KivIntVar(env_, 2, 2).getImpl(), 1, 1);
       },
       "a"},
      {"last of a union",
       [&] {
         return KivLast(KivUnion(abc, KivSymbolCollectionExprArg(symbols({"c", "d"})))).getImpl();
       },
       "d"},
      {"first of a difference",
       [&] { return KivFirst(KivExclude(abc, KivSymbolCollectionExprArg(symbols({"a"})))).getImpl(); }, "b"},
  };
  for (const Case& c : values) EXPECT_EQ(valueOf(c.build()), symbol(c.symbol)) << c.what;
  struct Count {
    const char* what;
    std::function<KivExtractableI*()> build;
    KivInt value;
  } counts[] = {
      {"card", [&] { return KivCard(abc).getImpl(); }, 3},
      {"ord b", [&] { return KivOrd(abc, KivSymbolExprArg(s.getImpl())).getImpl(); }, 1},
      {"card union",
       [&] {
         return KivCard(KivUnion(abc, KivSymbolCollectionExprArg(symbols({"c", "d"})))).getImpl();
       },
       4},
      {"card inter",
       [&] {
         return KivCard(KivInter(abc, KivSymbolCollectionExprArg(symbols({"c", "d"})))).getImpl();
       },
       1},
      {"card symdiff",
       [&] {
         // c is shared and drops out, which leaves a, b and d.
         return KivCard(KivSymExclude(abc, KivSymbolCollectionExprArg(symbols({"c", "d"})))).getImpl();
       },
       3},
  };
  for (const Count& c : counts) EXPECT_EQ(intNode(c.build())->getIntMin(), c.value) << c.what;
  // An unbound element leaves the readers that need it unknown.
  index->unsubstitute();
  // A new expression over the same index: with s unbound, the node can still be made and merely
  // reports that it has no value.
  auto* next = node(new (env()) KivSymbolCollectionExprOperatorI(env(), abc.getImpl(), s.getImpl(), nullptr, 1, 0));
  EXPECT_FALSE(static_cast<KivEvalAnyExprI*>(next)->isBound());
  // An unknown position is still a position, so it is capped at size - 1, which is 2 for three
  // symbols.
  EXPECT_EQ(intNode(KivOrd(abc, KivSymbolExprArg(s.getImpl())).getImpl())->getIntMax(), 2);
}

// Tuple readers, then conditionals and set operations over tuples. Rows of different sets are
// matched by their cells, so object identity matters only where the test compares pointers.
TEST_F(CollectionNodesTest, TupleSetsAndTheirReaders) {
  KivTupleSetConstI* arcs = tuples({{"x", 1}, {"y", 2}, {"z", 3}});
  KivTupleSetExprArg set(arcs);
  EXPECT_EQ(intNode(KivCard(set).getImpl())->getIntMin(), 3);
  void* first = valueOf(KivFirst(set).getImpl());
  void* last = valueOf(KivLast(set).getImpl());
  // These are ASSERT and not EXPECT because both pointers are cast and used below, where a null
  // would crash the test.
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  // The readers hand out tuple objects of their own, not ones the set makes and keeps per read.
  EXPECT_EQ(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(first))->isCollectionOwned(), 0);
  KivTupleIndex t(env_, "t");
  auto* index = static_cast<KivEvalTupleIndexI*>(node(t.getImpl()));
  // The index takes the tuple object itself as its value. It is switched from the last tuple to
  // the first further down, and the ord expression is built anew after the switch.
  index->substituteTo(last);
  EXPECT_EQ(intNode(KivOrd(set, KivTupleExprArg(t.getImpl())).getImpl())->getIntMin(), 2);
  index->substituteTo(first);
  EXPECT_EQ(intNode(KivOrd(set, KivTupleExprArg(t.getImpl())).getImpl())->getIntMin(), 0);
  // next of the first tuple is the tuple at position 1; the tuple with the first's key is itself.
  void* second = valueOf(KivNext(set, KivTupleExprArg(t.getImpl())).getImpl());
  // The cast back from void* goes through KivRttiEnvObjectI, the type under which tuples are
  // handed to the nodes in this test. Casting straight to KivTupleI would skip the pointer
  // adjustment a base class may need.
  EXPECT_EQ(arcs->getSet()->getIndexOfTuple(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(second))), 1);
  // Item with a tuple looks up by key. The index holds the first row, whose name is x, so the
  // answer is at position 0.
  void* byKey = valueOf(KivItem(set, KivTupleExprArg(t.getImpl())).getImpl());
  EXPECT_EQ(arcs->getSet()->getIndexOfTuple(static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(byKey))), 0);
  // The readers are tuple nodes: an imposed tuple is compared by its cells, so the same row of
  // another set is their value and another row is not.
  auto* firstNode = static_cast<KivEvalTupleExprI*>(node(KivFirst(set).getImpl()));
  EXPECT_TRUE(firstNode->isType(KivEvalTupleExprI::GetTypeInfo()));
  KivTupleSetI* copy = tuples({{"x", 1}, {"y", 2}})->getSet();
  // The number picks a row of copy: sameRow repeats (x, 1) from another set and schema, while
  // otherRow is (y, 2) and so differs from the first tuple of arcs.
  auto* sameRow = new (env()) KivTupleI(env(), copy, 0);
  auto* otherRow = new (env()) KivTupleI(env(), copy, 1);
  EXPECT_NO_THROW(firstNode->setValue(static_cast<KivRttiEnvObjectI*>(sameRow)));
  EXPECT_THROW(firstNode->setValue(static_cast<KivRttiEnvObjectI*>(otherRow)), KivWongJump);
  // A conditional over tuples answers as a tuple node and shares the selected branch's tuple.
  auto* thenNode = static_cast<KivEvalTupleExprI*>(evaluator->makeTupleConst(sameRow));
  auto* elseNode = static_cast<KivEvalTupleExprI*>(evaluator->makeTupleConst(otherRow));
  // The condition is the constant 0, which selects the else-branch, so the value expected below is
  // otherRow.
  auto* conditional = evaluator->makeNode<KivEvalConditionalTupleExprI>(evaluator, evaluator->makeIntConst(0), thenNode,
                                                                        elseNode, arcs);
  EXPECT_STREQ(conditional->getClassName(), "KivEvalTupleExprI");
  EXPECT_EQ(conditional->getTypeInfo(), KivEvalTupleExprI::GetTypeInfo());
  EXPECT_EQ(conditional->getValueOrNull(), static_cast<void*>(static_cast<KivRttiEnvObjectI*>(otherRow)));
  // Both tuples must outlive the last read of the nodes made from them. The conditional answers
  // with the address of otherRow, so it may not be read after this point.
  delete sameRow;
  delete otherRow;
  // Set operations over tuple sets, by value.
  KivTupleSetExprArg other(tuples({{"y", 2}, {"w", 9}}));
  // Row (y, 2) is in both sets, though they come from separate schemas. The union is therefore x,
  // y, z, w with 4 rows, the intersection has 1, and removing y from the first set leaves 2.
  EXPECT_EQ(intNode(KivCard(KivUnion(set, other)).getImpl())->getIntMin(), 4);
  EXPECT_EQ(intNode(KivCard(KivInter(set, other)).getImpl())->getIntMin(), 1);
  EXPECT_EQ(intNode(KivCard(KivExclude(set, other)).getImpl())->getIntMin(), 2);
  // The first tuple of an empty constant tuple set is a data error.
  EXPECT_THROW(node(KivFirst(KivTupleSetExprArg(tuples({}))).getImpl()), KivInvalidExpression);
}

// Two sides of membership: reading the constraint as a truth value from the element's current
// range, and imposing it so that the element's range shrinks.
TEST_F(CollectionNodesTest, MembershipDecidesAndNarrows) {
  // lo and hi are the element's range; min and max are the expected truth values. 0,0 means
  // decided false, 1,1 decided true, and 0,1 still open. An unfixed element can be decided too: no
  // member of {1,3} lies in [4,10].
  struct Case {
    const char* what;
    KivInt lo;
    KivInt hi;
    bool negated;
    KivInt min;
    KivInt max;
  } cases[] = {
      {"2 in {1,3}", 2, 2, false, 0, 0},       {"3 in {1,3}", 3, 3, false, 1, 1},
      {"2 not in {1,3}", 2, 2, true, 1, 1},    {"3 not in {1,3}", 3, 3, true, 0, 0},
      {"[4,10] in {1,3}", 4, 10, false, 0, 0}, {"[0,10] in {1,3}", 0, 10, false, 0, 1},
  };
  for (const Case& c : cases) {
    KivIntVar x(env_, c.lo, c.hi);
    KivIntCollectionExprArg set(ints({1, 3}));
    KivConstraint ct = c.negated ? KivNotMember(env_, x, set) : KivMember(env_, x, set);
    auto* n = intNode(ct.getImpl());
    EXPECT_EQ(n->getIntMin(), c.min) << c.what;
    EXPECT_EQ(n->getIntMax(), c.max) << c.what;
  }
  // Required to hold, membership narrows the element to the members' span in its range.
  KivIntVar x(env_, 0, 10);
  auto* member = static_cast<KivEvalConstraintI*>(
      intNode(KivMember(env_, x, KivIntCollectionExprArg(ints({1, 5, 3, 12}))).getImpl()));
  // Members inside 0..10 are 1, 5 and 3, so the range becomes 1..5; 12 lies outside and has no
  // effect. Only the two ends move, so a value such as 2 stays in the range although it is not a
  // member.
  EXPECT_TRUE(evaluator->propagateConstraint(member));
  EXPECT_EQ(intNode(x.getImpl())->getIntMin(), 1);
  EXPECT_EQ(intNode(x.getImpl())->getIntMax(), 5);
  // The members 5 and 12 lie on either side of 6..11 and none falls inside it. Propagation reports
  // this contradiction by returning false, not by throwing.
  KivIntVar y(env_, 6, 11);
  auto* none = static_cast<KivEvalConstraintI*>(
      intNode(KivMember(env_, y, KivIntCollectionExprArg(ints({1, 5, 12}))).getImpl()));
  EXPECT_FALSE(evaluator->propagateConstraint(none));

  // Symbols: by identity.
  KivSymbolIndex s(env_, "s");
  static_cast<KivEvalSymbolIndexI*>(node(s.getImpl()))->substituteTo(symbol("d"));
  KivSymbolCollectionExprArg abc(symbols({"a", "b", "c"}));
  EXPECT_EQ(intNode(KivMember(env_, KivSymbolExprArg(s.getImpl()), abc).getImpl())->getIntMax(), 0);
  // The negated form is decided as well: d is not in the set, so its minimum is already 1.
  EXPECT_EQ(intNode(KivNotMember(env_, KivSymbolExprArg(s.getImpl()), abc).getImpl())->getIntMin(), 1);
}

// A range of 10^12 integers answers its bounds, membership and narrowing from its two ends: no
// walk over its elements.
TEST_F(CollectionNodesTest, HugeRangesAnswerFromTheirBounds) {
  constexpr KivInt Big = 1000000000000;
  auto huge = [&] { return new (env()) KivIntCollectionConstI(env(), new (env()) KivIntRangeI(env(), 1, Big), 1); };
  // Reading a set node as an integer gives the bounds of its elements, not its size: 1 and Big.
  KivEvalIntExprI* set = intNode(huge());
  EXPECT_EQ(set->getIntMin(), 1);
  EXPECT_EQ(set->getIntMax(), Big);
  KivIntVar x(env_, Big - 5, Big + 5);
  auto* member =
      static_cast<KivEvalConstraintI*>(intNode(KivMember(env_, x, KivIntCollectionExprArg(huge())).getImpl()));
  // x overlaps the range without lying inside it, so membership remains possible. Imposing it cuts
  // Big + 5 down to Big and leaves the lower end alone.
  EXPECT_EQ(member->getIntMax(), 1);
  EXPECT_TRUE(evaluator->propagateConstraint(member));
  EXPECT_EQ(intNode(x.getImpl())->getIntMin(), Big - 5);
  EXPECT_EQ(intNode(x.getImpl())->getIntMax(), Big);
  // The whole range of y starts one past the end, so membership is false without y being fixed.
  KivIntVar y(env_, Big + 1, Big + 9);
  EXPECT_EQ(intNode(KivMember(env_, y, KivIntCollectionExprArg(huge())).getImpl())->getIntMax(), 0);
  KivIntVar z(env_, 7, 7);
  EXPECT_EQ(intNode(KivNotMember(env_, z, KivIntCollectionExprArg(huge())).getImpl())->getIntMax(), 0);
  // A range unbounded on both sides.
  KivEvalIntExprI* all =
      intNode(new (env()) KivIntCollectionConstI(env(), new (env()) KivIntRangeI(env(), -Max, Max), 1));
  EXPECT_EQ(all->getIntMin(), -Max);
  EXPECT_EQ(all->getIntMax(), Max);
}

// next and prev of a value not known yet are still elements of the set.
TEST_F(CollectionNodesTest, NavigationWithAnUnknownValueSpansTheSet) {
  KivIntVar x(env_, 0, 10);
  KivEvalIntExprI* next =
      intNode(new (env()) KivIntCollectionExprOperatorI(env(), ints({4, 1, 9}), x.getImpl(), nullptr, 1, 0));
  // x may be 0..10, but the result has to be a member, so the bounds are the smallest and largest
  // elements, 1 and 9. Values of x that are not members do not cause an error while x is open.
  EXPECT_EQ(next->getIntMin(), 1);
  EXPECT_EQ(next->getIntMax(), 9);
  // The set keeps its insertion order: 1 follows 4.
  intNode(x.getImpl())->setIntRange(4, 4);
  EXPECT_EQ(next->getIntMin(), 1);
  EXPECT_EQ(next->getIntMax(), 1);
}

// Map subscripts stand for their key's node: constants are the shared constant nodes, expression
// subscripts the node of their expression.
TEST_F(CollectionNodesTest, MapIndexesGiveTheNodeOfTheirKey) {
  // The comparison is between node pointers, not values: a constant subscript must give the very
  // node that makeIntConst returns for 4.
  EXPECT_EQ(node(new (env()) KivMapIntIndexI(env(), KivInt{4})), evaluator->makeIntConst(4));
  EXPECT_EQ(node(new (env()) KivMapNumIndexI(env(), 2.5)), evaluator->makeFloatConst(2.5));
  EXPECT_EQ(node(new (env()) KivMapSymbolIndexI(env(), symbol("x"))), evaluator->makeSymbolConst(symbol("x")));
  KivIntVar x(env_, 1, 3);
  KivIntExprArg sum = x + 1;
  auto* byExpr = new (env()) KivMapIntExprIndexI(env(), sum.getImpl());
  // The node is the one of the simplified expression, so subscript and expression share a single
  // state. With x in 1..3, the sum x + 1 has minimum 2.
  EXPECT_EQ(node(byExpr), node(byExpr->getSimplifiedExpr()));
  EXPECT_EQ(intNode(byExpr)->getIntMin(), 2);
  KivSymbolIndex s(env_, "s");
  EXPECT_EQ(node(new (env()) KivMapAnyExprIndexI(env(), s.getImpl())), node(s.getImpl()));
}

TEST_F(CollectionNodesTest, SetComprehensionsUnionsAndIntersections) {
  KivIntIndex i(env_, "i");
  // Builds a comprehension with one generator, i in values, over the given body. The same index i
  // serves the table's cases, while the generator and its constant set are made anew per call. The
  // body has to be written in terms of i.
  auto over = [&](std::initializer_list<KivInt> values, KivExtractableI* body) {
    KivExtractableArray generators(env_, 1);
    generators[0] = KivExtractable(i.getImpl()->makeGenerator(ints(values)));
    return new (env()) KivExtendedComprehensionI(env(), generators, body);
  };
  struct Case {
    const char* what;
    std::function<KivIntExprI*()> build;
    KivInt card;
    KivInt first;
    KivInt last;
  } cases[] = {
      {"{2i | i in {1,2,3}}",
       [&] {
         return new (env()) KivIntAggregateSetExprI(over({1, 2, 3}, (i * 2).getImpl()));
       },
       3, 2, 6},
      {"{i mod 2 | i in {1,2,3}}",
       [&] {
         // i - 2 * (i div 2) is the remainder, giving 1, 0, 1. The second 1 is dropped, so the set
         // is {1, 0}: two elements, and the order of first appearance makes 0 the last one.
         return new (env()) KivIntAggregateSetExprI(over({1, 2, 3}, (i - 2 * KivDiv(i, 2)).getImpl()));
       },
       2, 1, 0},
      {"union(i in {1,2}) i..i+1",
       [&] {
         // 1..2 and 2..3 join to {1, 2, 3}, with 2 kept once.
         return new (env()) KivIntAggregateUnionSetExprI(over({1, 2}, KivIntRangeExpr(i, i + 1).getImpl()));
       },
       3, 1, 3},
      {"inter(i in {1,2}) i..i+2",
       [&] {
         // 1..3 and 2..4 have 2 and 3 in common.
         return new (env()) KivIntAggregateInterSetExprI(over({1, 2}, KivIntRangeExpr(i, i + 2).getImpl()));
       },
       2, 2, 3},
      {"union over nothing",
       [&] { return new (env()) KivIntAggregateUnionSetExprI(over({}, KivIntRangeExpr(i, i + 1).getImpl())); }, 0, 0,
       0},
  };
  for (const Case& c : cases) {
    KivIntCollectionExprArg set(c.build());
    EXPECT_EQ(intNode(KivCard(set).getImpl())->getIntMin(), c.card) << c.what;
    // For an empty set the zeros in the table are placeholders. First and last are not read, as
    // there is no element to give.
    if (c.card == 0) continue;
    EXPECT_EQ(intNode(KivFirst(set).getImpl())->getIntMin(), c.first) << c.what;
    EXPECT_EQ(intNode(KivLast(set).getImpl())->getIntMin(), c.last) << c.what;
  }
  // Over no sets at all the union is empty, but an intersection has no such natural result and is
  // refused with KivWrongUsage.
  KivIntCollectionExprArg none(new (env()) KivIntAggregateInterSetExprI(over({}, KivIntRangeExpr(i, i + 1).getImpl())));
  EXPECT_THROW(intNode(KivCard(none).getImpl())->getIntMin(), KivWrongUsage);
}

// Conditionals over symbols and symbol sets: unknown while the condition is open, then giving the
// value of the branch it selects.
TEST_F(CollectionNodesTest, ConditionalSymbolsAndSetsShareTheSelectedBranch) {
  KivIntVar b(env_, 0, 1);
  auto* a = new (env()) KivSymbolConstI(env(), symbol("a"));
  auto* z = new (env()) KivSymbolConstI(env(), symbol("z"));
  auto* conditional = new (env()) KivConditionalSymbolExprI(env(), b.getImpl(), a, z);
  auto* n = static_cast<KivEvalAnyExprI*>(node(conditional));
  // The object conditionals have no run-time type of their own: they answer as their value class.
  EXPECT_STREQ(n->getClassName(), "KivEvalAnyExprI");
  EXPECT_EQ(n->getTypeInfo(), KivEvalAnyExprI::GetTypeInfo());
  EXPECT_TRUE(n->isType(KivEvalAnyExprI::GetTypeInfo()));
  EXPECT_FALSE(n->isBound());
  auto* bn = intNode(b.getImpl());
  bn->setIntRange(1, 1);
  EXPECT_TRUE(n->isBound());
  // Compared by address with the value of the then-branch's own node, so the conditional passes on
  // the branch's symbol.
  EXPECT_EQ(n->getValue(), static_cast<KivEvalAnyExprI*>(node(a))->getValue());
  // Imposing a value on a decided conditional is a check: the selected symbol is accepted, and the
  // other branch's symbol fails.
  EXPECT_NO_THROW(n->setValue(symbol("a")));
  EXPECT_THROW(n->setValue(symbol("z")), KivWongJump);

  // This condition ranges over 0..5 and not 0..1, so that a value other than 0 and 1 can be tried.
  KivIntVar c(env_, 0, 5);
  auto* sets = new (env()) KivConditionalSymbolSetExprI(env(), c.getImpl(), symbols({"a", "b"}), symbols({"x"}));
  KivEvalIntExprI* card = intNode(KivCard(KivSymbolCollectionExprArg(sets)).getImpl());
  // The branches have two and one symbols, yet the open cardinality is not narrowed to 1..2; its
  // maximum stays at Max.
  EXPECT_EQ(card->getIntMax(), Max);
  EXPECT_STREQ(node(sets)->getClassName(), "KivEvalSymbolCollectionExprI");
  EXPECT_EQ(node(sets)->getTypeInfo(), KivEvalSymbolCollectionExprI::GetTypeInfo());
  EXPECT_FALSE(static_cast<KivEvalAnyExprI*>(node(sets))->isBound());
  intNode(c.getImpl())->setIntRange(2, 2);
  // Any value other than 1 selects the else-branch.
  EXPECT_EQ(card->getIntMin(), 1);
  EXPECT_TRUE(static_cast<KivEvalAnyExprI*>(node(sets))->isBound());
}

// Sets listed item by item, with constants and expressions mixed. Order is kept, a repeated value
// is taken once, and an item of the wrong kind is refused.
TEST_F(CollectionNodesTest, SetsByExtensionTakeTheirItemsInOrder) {
  KivIntVar x(env_, 0, 9);
  KivQelObjectArray items(env(), 0);
  for (KivInt v : {3, 1}) items.add(KivQelObject(v));
  items.add(KivQelObject(static_cast<KivExtractableI*>(x.getImpl())));
  items.add(KivQelObject(KivInt(3)));
  // This local hides the fixture's ints helper for the rest of the test, just as nums does further
  // down.
  auto* ints = new (env()) KivIntSetByExtensionExprI(env(), items);
  auto* n = static_cast<KivEvalIntCollectionExprI*>(node(ints));
  EXPECT_TRUE(n->isType(KivEvalIntSetByExtensionExprI::GetTypeInfo()));
  EXPECT_FALSE(n->isConstant());
  // Unknown while x is: the element bounds span the items.
  EXPECT_FALSE(n->isCollectionBound());
  // The items are 3, 1, x in 0..9 and 3 again, so their common span is 0..9, both ends coming from
  // x.
  EXPECT_EQ(n->getIntMin(), 0);
  EXPECT_EQ(n->getIntMax(), 9);
  intNode(x.getImpl())->setIntRange(7, 7);
  // The set exists once x is fixed to 7. The check stops the test here because the loop below
  // dereferences the result.
  ASSERT_NE(n->getCollection(), nullptr);
  std::vector<KivInt> values;
  for (KivInt i = 0; i < n->getCollection()->getSize(); ++i) values.push_back(n->getCollection()->getValue(i));
  // Items appear in listed order, with the value of x in its place. The second 3 adds nothing, so
  // three values remain of four items.
  EXPECT_EQ(values, (std::vector<KivInt>{3, 1, 7}));
  EXPECT_EQ(intNode(KivCard(KivIntCollectionExprArg(ints)).getImpl())->getIntMin(), 3);

  // Floats: the integer item 1 and the float 1.0 are one value; all constant makes a constant set.
  KivQelObjectArray floats(env(), 0);
  floats.add(KivQelObject(KivInt(1)));
  floats.add(KivQelObject(2.5));
  floats.add(KivQelObject(1.0));
  auto* nums = new (env()) KivNumSetByExtensionExprI(env(), floats);
  auto* fn = static_cast<KivEvalFloatCollectionExprI*>(node(nums));
  EXPECT_TRUE(fn->isConstant());
  ASSERT_NE(fn->getCollection(), nullptr);
  // Three items give two values, since 1 and 1.0 fall together; 2.5 is therefore at position 1.
  EXPECT_EQ(fn->getCollection()->getSize(), 2);
  EXPECT_EQ(fn->getCollection()->getValue(1), 2.5);

  // Symbols, and the refusal of an item of another kind.
  KivQelObjectArray texts(env(), 0);
  texts.add(KivQelObject(symbol("b")));
  texts.add(KivQelObject(symbol("a")));
  auto* syms = new (env()) KivSymbolSetByExtensionExprI(env(), texts);
  auto* sn = static_cast<KivEvalSymbolCollectionExprI*>(node(syms));
  ASSERT_NE(sn->getCollection(), nullptr);
  EXPECT_EQ(sn->getCollection()->getSize(), 2);
  KivQelObjectArray wrong(env(), 0);
  // An integer item in a symbol set. Building the expression is accepted; the refusal is expected
  // once the evaluator asks for its node or its collection.
  wrong.add(KivQelObject(KivInt(4)));
  auto* bad = new (env()) KivSymbolSetByExtensionExprI(env(), wrong);
  try {
    static_cast<KivEvalSymbolCollectionExprI*>(node(bad))->getCollection();
    ADD_FAILURE() << "no refusal";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: Map Item is not a symbol.");
  }
}

// Float ranges with open and constant bounds, membership in them, and an integer set read as a
// float set.
TEST_F(CollectionNodesTest, FloatRangesAndIntegerSetsAsFloatSets) {
  KivNumVar a(env_, -10, 10);
  auto* lo = a.getImpl();
  auto* range = new (env()) KivNumRangeExprI(env(), lo, new (env()) KivNumLinTermI(env(), 2.0));
  auto* rn = static_cast<KivEvalNumRangeExprI*>(node(range));
  EXPECT_FALSE(rn->isConstant());
  // No range object exists while a bound is open, so callers have to test for null before asking
  // for its ends.
  EXPECT_EQ(rn->getRangeValue(), nullptr);
  // Until then the node spans both bound expressions: -10 and 10 come from a, even though the
  // upper bound of the range is the constant 2.0.
  EXPECT_EQ(rn->getMin(), -10);
  EXPECT_EQ(rn->getMax(), 10);
  // Membership of a float in the range, once the range is known.
  KivNumVar v(env_, 0, 5);
  KivConstraint in = KivMember(env_, KivNumExprArg(v.getImpl()), KivNumCollectionExprArg(range));
  auto* member = static_cast<KivEvalConstraintI*>(intNode(in.getImpl()));
  member->attach();
  // Fixing a to 1.5 makes the range 1.5..2.0. The membership node was made before this change and
  // has to see the new range.
  static_cast<KivEvalNumExprI*>(node(lo))->setRange(1.5, 1.5);
  ASSERT_NE(rn->getRangeValue(), nullptr);
  EXPECT_EQ(rn->getRangeValue()->getLB(), 1.5);
  EXPECT_EQ(rn->getRangeValue()->getUB(), 2.0);
  // v in 0..5 only partly overlaps 1.5..2.0, so membership stays open until v is fixed to 1.75,
  // which lies inside.
  EXPECT_EQ(member->getIntMin(), 0);
  EXPECT_EQ(member->getIntMax(), 1);
  static_cast<KivEvalNumExprI*>(node(v.getImpl()))->setRange(1.75, 1.75);
  EXPECT_EQ(member->getIntMin(), 1);
  // 3..5 is wholly above 2.0, so membership is false although w is not fixed.
  KivNumVar w(env_, 3, 5);
  KivConstraint out = KivMember(env_, KivNumExprArg(w.getImpl()), KivNumCollectionExprArg(range));
  EXPECT_EQ(intNode(out.getImpl())->getIntMax(), 0);

  // Crossing bounds give the empty range 0..-1; constant bounds keep -inf..+inf.
  auto* crossed = new (env())
      KivNumRangeExprI(env(), new (env()) KivNumLinTermI(env(), 2.5), new (env()) KivNumLinTermI(env(), 1.0));
  auto* cn = static_cast<KivEvalNumRangeExprI*>(node(crossed));
  ASSERT_NE(cn->getRangeValue(), nullptr);
  EXPECT_EQ(cn->getRangeValue()->getLB(), 0);
  EXPECT_EQ(cn->getRangeValue()->getUB(), -1);
  EXPECT_EQ(cn->getMin(), -std::numeric_limits<KivNum>::infinity());

  // {3, 1} as a float set keeps the order.
  auto* asFloats = new (env()) KivIntCollectionAsNumCollectionI(env(), ints({3, 1}));
  auto* fn = static_cast<KivEvalFloatCollectionExprI*>(node(asFloats));
  ASSERT_NE(fn->getCollection(), nullptr);
  EXPECT_EQ(fn->getCollection()->getValue(0), 3.0);
  EXPECT_EQ(fn->getCollection()->getValue(1), 1.0);
  EXPECT_EQ(fn->getSize(), 2);
}

// Integer and float set conditionals have node types of their own, unlike the symbol ones, which
// answer as their value class.
TEST_F(CollectionNodesTest, ConditionalIntegerAndFloatSetsGetSetNodes) {
  KivIntVar b(env_, 0, 1);
  auto* sets = new (env()) KivConditionalIntSetExprI(env(), b.getImpl(), ints({1, 2, 3}), ints({7}));
  auto* n = static_cast<KivEvalIntCollectionExprI*>(node(sets));
  EXPECT_TRUE(n->isType(KivEvalConditionalIntSetExprI::GetTypeInfo()));
  EXPECT_FALSE(n->isBound());
  KivEvalIntExprI* card = intNode(KivCard(KivIntCollectionExprArg(sets)).getImpl());
  intNode(b.getImpl())->setIntRange(1, 1);
  EXPECT_EQ(card->getIntMin(), 3);
  // The value is a copy, not the branch's set.
  EXPECT_NE(n->getCollection(), static_cast<KivEvalIntCollectionExprI*>(node(sets->getThen()))->getCollection());
  // Narrowing the elements of a conditional set is refused outright with KivWrongUsage; it is not
  // treated as a failed propagation, which would be KivWongJump.
  try {
    n->setRangeInternal(0, 1);
    ADD_FAILURE() << "narrowed";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Can not call KivEvalConditionalIntSetExprI::setRangeInternal");
  }
  // A constant condition is not folded for sets; integer conditionals still fold.
  auto* constant =
      new (env()) KivConditionalIntSetExprI(env(), KivTrueConstraint(env_).getImpl(), ints({4}), ints({5}));
  EXPECT_TRUE(node(constant)->isType(KivEvalConditionalIntSetExprI::GetTypeInfo()));
  // The same expression class with two integers as branches. Here the constant true condition does
  // fold, so the result is the integer 4 and not a set node.
  auto* scalar =
      new (env()) KivConditionalIntSetExprI(env(), KivTrueConstraint(env_).getImpl(),
                                            new (env()) KivIntLinTermI(env(), 4), new (env()) KivIntLinTermI(env(), 5));
  EXPECT_EQ(intNode(scalar)->getIntMin(), 4);
  EXPECT_FALSE(node(scalar)->isSetNode());

  // b was fixed to 1 earlier in the test, so the first branch, {1.5}, is selected at once.
  auto* floats = new (env()) KivConditionalNumSetExprI(env(), b.getImpl(), nums({1.5}), nums({2.5, 3.5}));
  auto* fn = static_cast<KivEvalFloatCollectionExprI*>(node(floats));
  EXPECT_TRUE(fn->isType(KivEvalConditionalNumSetExprI::GetTypeInfo()));
  ASSERT_NE(fn->getCollection(), nullptr);
  EXPECT_EQ(fn->getCollection()->getValue(0), 1.5);
}

// Extraction of 1..n is refused while n spans 1..5. Making the expression is accepted; the
// exception comes from getNode.
TEST_F(CollectionNodesTest, IntegerRangesRefuseUnfixedVariables) {
  KivIntVar n(env_, 1, 5);
  auto* range = new (env()) KivIntRangeExprI(env(), new (env()) KivIntLinTermI(env(), 1), n.getImpl());
  try {
    evaluator->getNode(range);
    ADD_FAILURE() << "extracted";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "Variables are not supported in ranges when not fixed");
  }
}

// Subset tests read as truth values over integers, floats, symbols and tuples, then the same
// constraint imposed.
TEST_F(CollectionNodesTest, SubsetsOfEveryElementKind) {
  struct Case {
    const char* what;
    std::function<KivExtractableI*()> build;
    KivInt truth;
  } cases[] = {
      {"{1,3} in {3,2,1}",
       [&] {
         // Order does not matter: both 1 and 3 occur somewhere in {3,2,1}.
         return new (env()) KivIntCollectionExprSubsetI(env(), ints({1, 3}), ints({3, 2, 1}));
       },
       1},
      {"{1,4} in {3,2,1}",
       [&] {
         return new (env()) KivIntCollectionExprSubsetI(env(), ints({1, 4}), ints({3, 2, 1}));
       },
       0},
      {"proper {1,2} in {2,1}",
       [&] {
         // The last argument false asks for a proper subset. {1,2} and {2,1} are equal as sets, so
         // the answer is 0, while the next case leaves the argument out and gets 1.
         return new (env()) KivIntCollectionExprSubsetI(env(), ints({1, 2}), ints({2, 1}), false);
       },
       0},
      {"{1,2} in {2,1}",
       [&] {
         return new (env()) KivIntCollectionExprSubsetI(env(), ints({1, 2}), ints({2, 1}));
       },
       1},
      // A sorted first set is judged by its ends: 2 is missing but 1 and 3 are there.
      {"sorted {1,2,3} in {1,3,4,5}",
       [&] {
         KivIntSet sorted(env_, 11);
         for (KivInt v : {3, 1, 2}) sorted.add(v);
         auto* first = new (env()) KivIntCollectionConstI(env(), sorted.getImpl(), 1);
         return new (env()) KivIntCollectionExprSubsetI(env(), first, ints({1, 3, 4, 5}));
       },
       1},
      {"{2.5} in {1.5,2.5}",
       [&] {
         return new (env()) KivNumCollectionExprSubsetI(env(), nums({2.5}), nums({1.5, 2.5}));
       },
       1},
      {"{a,c} in {a,b}",
       [&] {
         return new (env()) KivSymbolCollectionExprSubsetI(env(), symbols({"a", "c"}), symbols({"a", "b"}));
       },
       0},
      {"tuples",
       [&] {
         // Rows are matched by their cells. The two sets come from separate calls of the helper,
         // so their schema objects differ, yet (a, 1) is found.
         return new (env()) KivTupleSetExprSubsetI(env(), tuples({{"a", 1}}), tuples({{"b", 2}, {"a", 1}}));
       },
       1},
  };
  for (const Case& c : cases) {
    KivEvalIntExprI* n = intNode(c.build());
    EXPECT_TRUE(n->isBound()) << c.what;
    EXPECT_EQ(n->getIntMin(), c.truth) << c.what;
  }
  // Tuple sets of two schemas are not contained in each other.
  auto* other = new (env()) KivTupleSchemaI(env(), nullptr);
  // A schema with a single integer column, unlike the helper's name and size. The mismatch makes
  // the subset false; it does not raise an error.
  other->addIntColumn("n");
  auto* set = new (env()) KivTupleSetI(env(), other);
  auto* subset =
      new (env()) KivTupleSetExprSubsetI(env(), new (env()) KivTupleSetConstI(env(), set, 1), tuples({{"a", 1}}));
  EXPECT_EQ(intNode(subset)->getIntMax(), 0);
  // Required to hold, a false subset fails the evaluation.
  auto* no = static_cast<KivEvalConstraintI*>(
      intNode(new (env()) KivIntCollectionExprSubsetI(env(), ints({1, 4}), ints({3, 2, 1}))));
  // 4 is missing from {3,2,1}, so the constraint is false, and post reports this by throwing where
  // a mere read would give 0.
  EXPECT_THROW(no->post(), KivWongJump);
}

}  // namespace
