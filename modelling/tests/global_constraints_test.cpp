// Tests of the global constraints over arrays (distribute, pack, sequence, spread, the
// abstractions, strong) and of integer tuple sets with their table constraints: the truth of each
// on given values, the parts they keep, displays, copies into another environment and the refusals
// of their handles.
#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

#include "funcs_test_support.h"
#include "kiv/global_constraints.h"
#include "kiv/int_tuple_set.h"

using namespace funcs_test;

namespace {

// Evaluates global and table constraints on fixed numbers and checks how their nodes store, show
// and copy their parts. The helpers create fresh variables and enter a value for each in the
// shared algorithm; truth then evaluates a constraint against that algorithm and gives 1 or 0. A
// variable must have its value before evaluation, because the algorithm throws for one it does not
// know. Tests that only look at structure or messages use the same helpers and ignore the values.
class GlobalConstraintsTest : public FuncsTest {
protected:
  // Every call makes new variables, so equal numbers in two arrays never mean a shared variable.
  // The range -100..100 only has to contain the values; evaluation reads the value from alg.
  KivIntVarArray vars(std::vector<KivNum> values) {
    KivIntVarArray array(env, 0);
    for (KivNum v : values) {
      KivIntVar var = intVar(-100, 100);
      alg.set(var, v);
      array.add(var);
    }
    return array;
  }
  // Views the implementation of a variable array as an expression array, so the expressions are
  // the very variables whose values were just set.
  KivIntExprArray exprs(std::vector<KivNum> values) { return KivIntExprArray(vars(std::move(values)).getImpl()); }
  KivIntArray ints(std::vector<KivInt> values) {
    KivIntArray array(env, 0);
    for (KivInt v : values) array.add(v);
    return array;
  }
  KivIntVar fixed(KivNum v) {
    KivIntVar var = intVar(-100, 100);
    alg.set(var, v);
    return var;
  }
  KivNum truth(const KivConstraint& c) { return c.getImpl()->eval(&alg); }
  // Initialised after the base fixture has built the environment and destroyed before the base
  // ends it, so impl() is valid for its whole life.
  ValueAlgorithm alg{impl()};
};

TEST_F(GlobalConstraintsTest, TruthOnGivenValues) {
  struct Case {
    const char* what;
    // Each constraint is built by a function, inside the loop, so that a failure while building it
    // is also reported under the name of its case.
    std::function<KivConstraint()> make;
    KivNum expected;
  };
  const Case cases[] = {
      {"distribute over indexes",
       [&] {
         // Without values the counts belong to the indexes: 0 occurs twice, 1 never, 2 once. The 5
         // lies past the last index and is not counted, yet does not make the constraint false.
         return KivDistribute(env, vars({2, 0, 1}), vars({0, 2, 0, 5}));
       },
       1},
      {"distribute over indexes, a count wrong",
       [&] {
         // Index 0 occurs twice against a count of 1.
         return KivDistribute(env, vars({1, 1}), vars({0, 1, 0}));
       },
       0},
      {"distribute over values",
       [&] {
         // The counts follow the order of the values: 7 occurs twice and 3 once.
         return KivDistribute(env, vars({2, 1}), ints({7, 3}), vars({7, 3, 7}));
       },
       1},
      {"distribute with an empty value array",
       [&] {
         return KivDistribute(env, vars({1, 1}), ints({}), vars({0, 1}));
       },
       1},
      {"pack",
       [&] {
         // Bin 0 takes items 0 and 2, 2 + 1 = 3, and bin 1 takes item 1 with size 1. Two bins are
         // in use.
         return KivPack(env, exprs({3, 1}), exprs({0, 1, 0}), ints({2, 1, 1}), fixed(2));
       },
       1},
      {"pack, item outside the bins",
       [&] {
         // Both loads are right, 2 + 1 = 3 and 0, since the item placed in bin 2 has size 0. Only
         // its bin, beyond the two that exist, makes this false.
         return KivPack(env, exprs({3, 0}), exprs({0, 2, 0}), ints({2, 0, 1}));
       },
       0},
      {"pack, wrong used count",
       [&] {
         // All items are in bin 0 and the load 4 is right, but one bin is used and not 2.
         return KivPack(env, exprs({4, 0}), exprs({0, 0, 0}), ints({2, 1, 1}), fixed(2));
       },
       0},
      {"sequence",
       [&] {
         // At least 1 and at most 2 in each window of 2: the windows hold 1, 1 and 2 ones, and the
         // total is the required 3.
         return KivSequence(env, 1, 2, 2, vars({1, 0, 1, 1}), ints({1}), vars({3}));
       },
       1},
      {"sequence, a window at the start short of its least count",
       [&] {
         // The total of 2 is right, but the first window, 0 and 1, holds a single one where 2 are
         // needed.
         return KivSequence(env, 2, 2, 2, vars({0, 1, 1, 0}), ints({1}), vars({2}));
       },
       0},
      {"sequence, a window too full",
       [&] {
         // The total of 3 is right, but the last window holds two ones where at most 1 is allowed.
         return KivSequence(env, 0, 1, 2, vars({1, 0, 1, 1}), ints({1}), vars({3}));
       },
       0},
      {"spread",
       [&] {
         // The mean is 2 and the deviation is the root of (1 + 1) / 2, which is 1: the squares are
         // divided by the number of values, not by one less.
         return KivSpread(env, exprs({1, 3}), fixed(2), fixed(1));
       },
       1},
      {"spread, wrong deviation",
       [&] {
         return KivSpread(env, exprs({1, 3}), fixed(2), fixed(2));
       },
       0},
      {"abstraction",
       [&] {
         // 1 is among the kept values and stays 1; 2 is not and becomes the default 9.
         return KivAbstraction(env, vars({1, 9}), vars({1, 2}), ints({1, 3}), 9);
       },
       1},
      {"abstraction, kept value lost",
       [&] {
         // 3 is a kept value, so the abstract variable would have to be 3; the default 9 is wrong.
         return KivAbstraction(env, vars({9}), vars({3}), ints({1, 3}), 9);
       },
       0},
      {"0-1 abstraction",
       [&] {
         // Here the result only tells membership: 3 is in the list and gives 1, 2 is not and gives
         // 0.
         return KivBoolAbstraction(env, vars({1, 0}), vars({3, 2}), ints({3}));
       },
       1},
      {"strong",
       [&] {
         return KivStrong(env, vars({1, 2}));
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(truth(c.make()), c.expected);
  }
}

TEST_F(GlobalConstraintsTest, PartsInTheOrderTheSolversReadThem) {
  KivIntVarArray cards = vars({0, 0});
  KivIntVarArray x = vars({0, 0, 0});
  KivDistribute distribute(env, cards, ints({4, 5}), x, "d");
  KivDistributeI* node = distribute.getImpl();
  // The sizes 3 and 2 tell the arrays apart: the handle takes the counts first, whereas the node
  // gives the variables as its first array and the counts as its second.
  EXPECT_EQ(node->getFirst()->getSize(), 3);
  EXPECT_EQ(node->getSecond()->getSize(), 2);
  EXPECT_EQ(node->getValues()[1], 5);
  EXPECT_STREQ(node->getName(), "d");
  KivSequence sequence(env, 1, 2, 3, x, ints({1}), vars({0}));
  EXPECT_EQ(sequence.getImpl()->getInt(0), 1);
  EXPECT_EQ(sequence.getImpl()->getInt(2), 3);
  KivPack pack(env, KivIntExprArray(cards.getImpl()), KivIntExprArray(x.getImpl()), ints({1, 1, 1}));
  // The used count was left out, so its place in the node is null; readers must test it.
  EXPECT_EQ(pack.getImpl()->getExpr1(), nullptr);
  // The node holds its own copy of the value array.
  KivIntArray values = ints({1, 3});
  KivAbstraction abstraction(env, x, x, values, -1);
  values[0] = 8;
  EXPECT_EQ(abstraction.getImpl()->getValues()[0], 1);
  EXPECT_EQ(abstraction.getImpl()->getInt(0), -1);
}

TEST_F(GlobalConstraintsTest, CopiesIntoAnotherEnvironmentDisplayTheSame) {
  KivIntVarArray x = vars({1, 2});
  // The names and the name of the tuple set appear in the literal displays at the end.
  x[0].setName("a");
  x[1].setName("b");
  KivEnv target;
  KivIntTupleSet tuples(env, 2, "T");
  tuples.add(ints({1, 2}));
  const KivConstraint constraints[] = {
      KivDistribute(env, x, ints({1, 2}), x),
      KivPack(env, KivIntExprArray(x.getImpl()), KivIntExprArray(x.getImpl()), ints({1, 1}), x[0]),
      KivSequence(env, 0, 1, 2, x, ints({2}), x),
      KivSpread(env, KivIntExprArray(x.getImpl()), x[0], x[1]),
      KivAbstraction(env, x, x, ints({1}), 4),
      KivBoolAbstraction(env, x, x, ints({1})),
      KivStrong(env, x),
      KivAllowedAssignments(env, x, tuples),
      KivForbiddenAssignments(env, x, tuples),
  };
  for (const KivConstraint& c : constraints) {
    KivExtractableI* copy = target.getImpl()->getCopy(c.getImpl());
    EXPECT_EQ(copy->getEnv(), target.getImpl());
    // Equal text shows that the parts were copied in the same order; the type index below shows
    // that the copy has the same kind of node.
    EXPECT_EQ(Show(copy), Show(c));
    EXPECT_EQ(copy->getTypeIndex(), c.getImpl()->getTypeIndex());
  }
  // The subscripts 6 and 7 depend on the order of the list above, so a new constraint belongs at
  // its end.
  EXPECT_EQ(Show(constraints[6]), "KivStrong( [a[-100..100] , b[-100..100] ]) ");
  EXPECT_EQ(Show(constraints[7]), "KivAllowedAssignments( [a[-100..100] , b[-100..100] ], T) ");
  target.end();
}

TEST_F(GlobalConstraintsTest, TupleSetsAndTables) {
  KivIntTupleSet set(env, 3);
  EXPECT_EQ(set.getArity(), 3);
  // Enough tuples to grow the buckets twice; duplicates are not added again.
  for (KivInt i = 0; i < 40; ++i) set.add(ints({i, -i, i % 3}));
  // The same tuple as for i = 5, since 5 % 3 is 2, so the cardinality stays at 40.
  set.add(ints({5, -5, 2}));
  EXPECT_EQ(set.getCardinality(), 40);
  EXPECT_TRUE(set.isIn(ints({7, -7, 1})));
  EXPECT_FALSE(set.isIn(ints({7, -7, 2})));
  KivInt walked = 0;
  for (KivIntTupleSetI::Iterator it(set.getImpl()); it.ok(); ++it) ++walked;
  EXPECT_EQ(walked, 40);
  EXPECT_EQ(truth(KivAllowedAssignments(env, vars({3, -3, 0}), set)), 1);
  // For 3 the third value in the set is 0, so (3, -3, 1) is missing: the allowed table is false
  // and the forbidden one true.
  EXPECT_EQ(truth(KivAllowedAssignments(env, vars({3, -3, 1}), set)), 0);
  EXPECT_EQ(truth(KivForbiddenAssignments(env, vars({3, -3, 1}), set)), 1);
  // A set shown by itself prints its arity and tuples even when it has a name; within a constraint
  // the name is printed instead.
  EXPECT_EQ(Show(KivIntTupleSet(env, 1, "one")), "KivIntTupleSet(1) {}");
  try {
    set.isIn(ints({1}));
    FAIL() << "no exception";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "KivIntTupleSet::isIn: tuple size differs from the arity");
  }
}

TEST_F(GlobalConstraintsTest, EnvironmentIteratorWalksEveryTupleOnceWithItsValues) {
  KivIntTupleSet set(env, 2);
  std::set<std::pair<KivInt, KivInt>> added;
  for (KivInt i = 0; i < 37; ++i) {
    // The first value repeats after 11 steps, but -i differs each time, so all 37 tuples are
    // distinct while many share their first value.
    set.add(ints({i * 7 % 11, -i}));
    added.insert({i * 7 % 11, -i});
  }
  KivIntTupleSetIteratorI* it = KivIntTupleSetIteratorI::make(env.getImpl(), set.getImpl());
  EXPECT_EQ(it->getEnv(), env.getImpl());
  std::set<std::pair<KivInt, KivInt>> walked;
  std::set<KivInt> indexes;
  for (; it->ok(); it->next()) {
    ASSERT_NE(it->getTuple(), nullptr);
    walked.insert({it->getTuple()[0], it->getTuple()[1]});
    indexes.insert(it->getIndex());
  }
  EXPECT_EQ(walked, added);
  EXPECT_EQ(indexes.size(), added.size());
  // Past the end the index is -1 and the tuple null, so both can be called without asking ok()
  // first. The caller deletes the iterator.
  EXPECT_EQ(it->getIndex(), -1);
  EXPECT_EQ(it->getTuple(), nullptr);
  delete it;
  KivIntTupleSetIteratorI* empty = KivIntTupleSetIteratorI::make(env.getImpl(), KivIntTupleSet(env, 3).getImpl());
  EXPECT_FALSE(empty->ok());
  EXPECT_EQ(empty->getIndex(), -1);
  EXPECT_EQ(empty->getTuple(), nullptr);
  delete empty;
}

TEST_F(GlobalConstraintsTest, HandlesRefuseEmptyArguments) {
  // One place with no variable put into it, hence an empty handle inside an array that is itself
  // not empty.
  KivIntVarArray holed(env, 1);
  KivIntVarArray x = vars({0});
  struct Case {
    std::function<void()> make;
    const char* message;
  };
  const Case cases[] = {
      {[&] { KivDistribute(env, holed, x); }, "KivDistribute: empty handle in array"},
      {[&] { KivSequence(env, 0, 1, 1, x, ints({1}), holed); }, "KivSequence: empty handle in array"},
      {[&] { KivAbstraction(env, holed, x, ints({1}), 0); }, "KivAbstraction: empty handle in array"},
      {[&] { KivBoolAbstraction(env, x, holed, ints({1})); }, "KivBoolAbstraction: empty handle in array"},
  };
  for (const Case& c : cases) {
    // Caught by hand because the message matters too: it must name the constraint whose handle
    // refused.
    try {
      c.make();
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const KivArrayError& e) {
      EXPECT_STREQ(e.getMessage(), c.message);
    }
  }
  EXPECT_THROW(KivStrong(KivEnv(static_cast<KivEnvI*>(nullptr)), x), KivEmptyHandleException);
  // An array handle without an array is refused, unlike an array of length zero, which the truth
  // cases above accept as values.
  EXPECT_THROW(KivDistribute(env, x, KivIntArray(), x), KivEmptyHandleException);
  EXPECT_THROW(KivAllowedAssignments(env, x, KivIntTupleSet()), KivEmptyHandleException);
}

TEST_F(GlobalConstraintsTest, TableElementTakesTheTableValueAtItsIndex) {
  struct Case {
    KivNum x;
    KivNum y;
    KivNum expected;
  };
  // The table 4, 7, 7 at the indexes -1 .. 3.
  const Case cases[] = {{0, 4, 1}, {1, 7, 1}, {2, 7, 1}, {1, 4, 0}, {-1, 4, 0}, {3, 7, 0}, {0, 7, 0}};
  // Indexes outside 0..2 make the constraint false and do not throw. The pairs (-1, 4) and (3, 7)
  // would hold if the index were moved to the nearest end of the table, so they rule that out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(truth(KivTableElement(env, fixed(c.x), ints({4, 7, 7}), fixed(c.y))), c.expected);
  }
  KivIntVar x = fixed(1);
  KivIntVar y = fixed(7);
  x.setName("i");
  y.setName("v");
  KivIntArray values = ints({4, 7});
  KivTableElement element(env, x, values, y, "t");
  // Changed after the constraint was built; the node must still read 4, from its own copy.
  values[0] = 9;
  KivIntTableElementConstraint2I* node = element.getImpl();
  EXPECT_EQ(node->getExpr1(), x.getImpl());
  EXPECT_EQ(node->getExpr2(), y.getImpl());
  EXPECT_EQ(node->getValues()[0], 4);
  EXPECT_EQ(node->getFirst(), nullptr);
  EXPECT_STREQ(node->getName(), "t");
  // The display puts the table first, although the handle takes the index first.
  EXPECT_EQ(Show(element), "KivTableElement( [4, 7], i[-100..100] , v[-100..100] ) ");
  KivEnv target;
  KivExtractableI* copy = target.getImpl()->getCopy(element.getImpl());
  EXPECT_EQ(Show(copy), Show(element));
  EXPECT_EQ(copy->getTypeIndex(), element.getImpl()->getTypeIndex());
  target.end();
  EXPECT_THROW(KivTableElement(env, KivIntVar(), values, y), KivEmptyHandleException);
  EXPECT_THROW(KivTableElement(env, x, KivIntArray(), y), KivEmptyHandleException);
  EXPECT_THROW(KivTableElement(KivEnv(static_cast<KivEnvI*>(nullptr)), x, values, y), KivEmptyHandleException);
}

}  // namespace
