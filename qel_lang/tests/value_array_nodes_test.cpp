// Nodes over constant value arrays: the element of an integer, float or symbol array at an index
// node, and membership in an integer, float or symbol array; ranges, narrowing, index checks,
// propagation, opposites.
#include <gtest/gtest.h>

#include <cmath>

#include "../src/eval/eval_nodes.h"
#include "../src/eval/nodes/value_array_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"
#include "kiv/symbol_table.h"
#include "kiv/value_array_expr.h"
#include "kiv/variables.h"

namespace {

// The helpers build arrays and variables on the fixture's environment and look up the evaluator's
// node for an expression; the tests then read or narrow ranges through those nodes.
class ValueArrayNodesTest : public EvaluatorTest {
protected:
  // Ends the arrays the helpers recorded. A derived destructor runs before that of its base, so
  // the base fixture's members still exist here.
  ~ValueArrayNodesTest() override {
    for (KivIntArray& a : ints_) a.end();
    for (KivNumArray& a : nums_) a.end();
    for (KivArray& a : symbols_) a.end();
  }
  KivArray symbols(std::initializer_list<const char*> texts) {
    KivArray a(env_, 0);
    for (const char* t : texts) a.add(env()->makeSymbol(t));
    // The recorded handle lets the destructor end the array, so a test can pass the result
    // straight into an expression.
    symbols_.push_back(a);
    return a;
  }
  KivIntArray ints(std::initializer_list<KivInt> values) {
    KivIntArray a(env_, 0);
    for (KivInt v : values) a.add(v);
    ints_.push_back(a);
    return a;
  }
  KivNumArray nums(std::initializer_list<KivNum> values) {
    KivNumArray a(env_, 0);
    for (KivNum v : values) a.add(v);
    nums_.push_back(a);
    return a;
  }
  KivIntVar intVar(KivInt lo, KivInt hi) { return KivIntVar(env_, static_cast<KivNum>(lo), static_cast<KivNum>(hi)); }
  KivNumVar numVar(KivNum lo, KivNum hi) { return KivNumVar(env_, lo, hi); }
  template <class Node = KivEvalIntExprI>
  Node* node(const KivExtractable& e) {
    // The cast is unchecked: the caller must name a type the node really has, which is why several
    // tests check isType first. Tests also rely on repeated lookups of one expression reaching the
    // same state, as when a membership narrows x and x is then looked up again.
    return static_cast<Node*>(evaluator->getNode(e.getImpl()));
  }
  KivEvalIntExprI* intNode(const KivExtractable& e) { return node<KivEvalIntExprI>(e); }
  KivEvalNumExprI* numNode(const KivExtractable& e) { return node<KivEvalNumExprI>(e); }

  std::vector<KivIntArray> ints_;
  std::vector<KivNumArray> nums_;
  std::vector<KivArray> symbols_;
};

TEST_F(ValueArrayNodesTest, ElementRangesFollowTheIndex) {
  KivIntVar i = intVar(0, 3);
  // The index 0..3 covers the whole array, so the range is the hull of 5, -2, 9 and 4, that is
  // -2..9, whatever the order of the items.
  KivIntExprArg intElement = KivElement(ints({5, -2, 9, 4}), i);
  KivNumExprArg numElement = KivElement(nums({0.5, 3.25, -1}), intVar(0, 2));
  KivEvalIntExprI* e = intNode(intElement);
  EXPECT_TRUE(e->isType(KivEvalIntArrayElementI::GetTypeInfo()));
  EXPECT_EQ(e->getIntMin(), -2);
  EXPECT_EQ(e->getIntMax(), 9);
  KivEvalNumExprI* f = numNode(numElement);
  EXPECT_TRUE(f->isType(KivEvalNumArrayElementI::GetTypeInfo()));
  EXPECT_EQ(f->getMin(), -1);
  EXPECT_EQ(f->getMax(), 3.25);

  // Binding the index to 2 leaves only the item 9, and the element node made earlier must show it
  // at once.
  intNode(i)->setIntRange(2, 2);
  EXPECT_EQ(e->getIntMin(), 9);
  EXPECT_EQ(e->getIntMax(), 9);

  // An empty array gives the inverted full range.
  KivEvalIntExprI* empty = intNode(KivElement(ints({}), intVar(0, 3)));
  // The minimum lies above the maximum here, unlike the full range that an open index gives when
  // it may leave a non-empty array.
  EXPECT_EQ(empty->getIntMin(), KivEvalIntMax);
  EXPECT_EQ(empty->getIntMax(), -KivEvalIntMax);
}

// An open index that may leave its array gives no value range (the element may have none), so
// that an array of one value is no constant; an index inside keeps the hull, and once bound the
// element is its value again.
TEST_F(ValueArrayNodesTest, AnIndexThatMayLeaveTheArrayGivesTheFullRange) {
  struct Case {
    KivInt first, last;
    KivInt lo, hi;
  };
  // 5..6 lies wholly outside the array but is still open, so reading the range must not raise;
  // only a bound index outside does. 0..0 is bound and inside, hence 4..4.
  const Case cases[] = {{5, 6, -KivEvalIntMax, KivEvalIntMax},
                        {-1, 0, -KivEvalIntMax, KivEvalIntMax},
                        {0, 1, -KivEvalIntMax, KivEvalIntMax},
                        {0, 0, 4, 4}};
  for (const Case& c : cases) {
    KivIntVar i = intVar(c.first, c.last);
    KivEvalIntExprI* e = intNode(KivElement(ints({4}), i));
    EXPECT_EQ(e->getIntMin(), c.lo) << c.first << ".." << c.last;
    EXPECT_EQ(e->getIntMax(), c.hi) << c.first << ".." << c.last;
    // The element counts as bound exactly when its two limits meet, which among these rows is only
    // the last.
    EXPECT_EQ(e->isBound(), c.lo == c.hi) << c.first << ".." << c.last;
  }
  KivIntVar j = intVar(-1, 1);
  // Both items are equal, so a hull taken over the valid positions alone would be 0.5..0.5 and
  // pass for a constant, although -1 has no item.
  KivEvalNumExprI* f = numNode(KivElement(nums({0.5, 0.5}), j));
  EXPECT_EQ(f->getMin(), -INFINITY);
  EXPECT_EQ(f->getMax(), INFINITY);
  EXPECT_FALSE(f->isBound());
  // Now that every index value has an item, the hull is used again.
  intNode(j)->setIntRange(0, 1);
  EXPECT_EQ(f->getMin(), 0.5);
  EXPECT_EQ(f->getMax(), 0.5);
}

TEST_F(ValueArrayNodesTest, NarrowingABoundElementChecksItsValueAndLeavesTheIndex) {
  KivIntVar i = intVar(1, 1);
  KivEvalIntExprI* e = intNode(KivElement(ints({5, 7, 9}), i));
  // The element is bound to 7, which lies in 6..8, so the call changes nothing; 8..10 excludes 7
  // and fails.
  e->setIntRange(6, 8);
  EXPECT_EQ(e->getIntMin(), 7);
  EXPECT_THROW(e->setIntRange(8, 10), KivWongJump);

  KivIntVar j = intVar(0, 2);
  KivEvalIntExprI* g = intNode(KivElement(ints({5, 7, 9}), j));
  // Only position 1 holds a value in 6..8, yet no deduction about j is made from that.
  g->setIntRange(6, 8);
  EXPECT_EQ(intNode(j)->getIntMin(), 0);  // the index is never narrowed
  EXPECT_EQ(intNode(j)->getIntMax(), 2);
}

TEST_F(ValueArrayNodesTest, AnIndexOutsideTheArrayIsAnInvalidIndex) {
  // These are the nearest positions outside the valid 0..2, one on each side.
  for (KivInt bad : {-1, 3}) {
    KivEvalIntExprI* e = intNode(KivElement(ints({5, 7, 9}), intVar(bad, bad)));
    // Written as a try block because the kind of the exception is checked too, which EXPECT_THROW
    // does not do.
    try {
      e->getIntMin();
      // A non-fatal failure, so the float element and the other index are still tested.
      ADD_FAILURE() << bad;
    } catch (KivInvalidExpression& x) {
      EXPECT_EQ(x.getKind(), 5);
    }
    KivEvalNumExprI* f = numNode(KivElement(nums({1, 2, 3}), intVar(bad, bad)));
    try {
      f->getMin();
      ADD_FAILURE() << bad;
    } catch (KivInvalidExpression& x) {
      EXPECT_EQ(x.getKind(), 5);
    }
  }
}

// The truth range is 1..1 when the variable is bound to an item, 0..0 when no item lies in its
// range, and 0..1 otherwise: 7 lies in 3..8, but the variable may still take another value.
TEST_F(ValueArrayNodesTest, MembershipTruthRanges) {
  struct Case {
    const char* what;
    KivConstraint member;
    KivInt lo;
    KivInt hi;
  } cases[] = {
      {"[3,8] in {2,7,9}", KivMember(intVar(3, 8), ints({2, 7, 9})), 0, 1},
      {"[7] in {2,7,9}", KivMember(intVar(7, 7), ints({2, 7, 9})), 1, 1},
      {"[3,6] in {2,7,9}", KivMember(intVar(3, 6), ints({2, 7, 9})), 0, 0},
      {"[0.5,1] in {0.75}", KivMember(numVar(0.5, 1), nums({0.75})), 0, 1},
      {"[2,2] in {0.75}", KivMember(numVar(2, 2), nums({0.75})), 0, 0},
  };
  for (const Case& c : cases) {
    KivEvalIntExprI* n = intNode(c.member);
    EXPECT_EQ(n->getIntMin(), c.lo) << c.what;
    EXPECT_EQ(n->getIntMax(), c.hi) << c.what;
  }
  // The opposites: found and bound is false, none found is true.
  auto* in = node<KivEvalConstraintI>(KivMember(intVar(7, 7), ints({2, 7, 9})));
  // The opposite is a node of its own kind, with the truth range turned round: 1..1 becomes 0..0.
  KivEvalConstraintI* notIn = in->getOpposite();
  EXPECT_TRUE(notIn->isType(KivEvalIntArrayNotMemberI::GetTypeInfo()));
  EXPECT_EQ(notIn->getIntMax(), 0);
  auto* none = node<KivEvalConstraintI>(KivMember(intVar(3, 6), ints({2, 7, 9})))->getOpposite();
  EXPECT_EQ(none->getIntMin(), 1);
}

TEST_F(ValueArrayNodesTest, MembershipPropagation) {
  KivIntVar x = intVar(3, 8);
  // A minimum of 1 demands that the membership holds. Of 2, 7 and 9 only 7 lies in 3..8, so x is
  // bound to it.
  intNode(KivMember(x, ints({2, 7, 9})))->setIntMin(1);
  EXPECT_EQ(intNode(x)->getIntMin(), 7);
  EXPECT_EQ(intNode(x)->getIntMax(), 7);

  // x not in {3, 5}: both ends move inwards.
  KivIntVar y = intVar(3, 5);
  // A maximum of 0 demands that the membership is false, so 3 and 5 are cut from the ends of 3..5
  // and 4 remains.
  intNode(KivMember(y, ints({3, 5})))->setIntMax(0);
  EXPECT_EQ(intNode(y)->getIntMin(), 4);
  EXPECT_EQ(intNode(y)->getIntMax(), 4);
  KivIntVar z = intVar(3, 3);
  // The only value left to z is an item, so excluding it leaves nothing and propagation fails.
  EXPECT_THROW(intNode(KivMember(z, ints({3, 5})))->setIntMax(0), KivWongJump);

  KivNumVar u = numVar(0, 10);
  // 20 lies outside 0..10, so u shrinks to the hull of the other two items. A range cannot express
  // the gap between 1.5 and 2.5.
  intNode(KivMember(u, nums({1.5, 2.5, 20})))->setIntMin(1);
  EXPECT_EQ(numNode(u)->getMin(), 1.5);
  EXPECT_EQ(numNode(u)->getMax(), 2.5);
  KivNumVar v = numVar(2.5, 2.5);
  EXPECT_THROW(intNode(KivMember(v, nums({1.5, 2.5})))->setIntMax(0), KivWongJump);
  KivNumVar w = numVar(0, 9);
  // No item lies in 0..9, so the membership cannot be made true.
  EXPECT_THROW(intNode(KivMember(w, nums({20})))->setIntMin(1), KivWongJump);
}

// s in {a, b}: undecided until s is bound, then decided by the symbol; the negation leaves its
// range while s is unbound; a bound symbol that is absent fails the membership's propagation.
TEST_F(ValueArrayNodesTest, SymbolMembership) {
  KivSymbolIndex s(env_, "s");
  auto* in = node<KivEvalConstraintI>(KivMember(KivSymbolExprArg(s.getImpl()), symbols({"a", "b"})));
  EXPECT_TRUE(in->isType(KivEvalAnyArrayMemberI::GetTypeInfo()));
  EXPECT_EQ(in->getIntMin(), 0);
  EXPECT_EQ(in->getIntMax(), 1);
  KivEvalConstraintI* notIn = in->getOpposite();
  EXPECT_TRUE(notIn->isType(KivEvalAnyArrayNotMemberI::GetTypeInfo()));
  // The opposite of the opposite is a membership again; the std::string makes this compare text
  // instead of addresses.
  EXPECT_EQ(notIn->getOpposite()->getClassName(), std::string("KivEvalAnyArrayMemberI"));

  KivEvalExprI* index = evaluator->getNode(s.getImpl());
  struct Case {
    const char* symbol;
    KivInt in;
  } cases[] = {{"b", 1}, {"c", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    KivEvalSubstituteObjectIndex(index, env()->makeSymbol(c.symbol));
    // The same nodes were read under the preceding state of the index, so the stamp is advanced
    // after each substitution and before the next read.
    evaluator->advanceStamp();
    EXPECT_EQ(in->getIntMin(), c.in);
    EXPECT_EQ(in->getIntMax(), c.in);
    // Once the symbol is bound, both nodes are decided and always differ: "b" gives 1 and 0, "c"
    // gives 0 and 1.
    EXPECT_EQ(notIn->getIntMin(), 1 - c.in);
    if (c.in == 1) {
      // Posting demands that the constraint holds, so of the pair exactly one passes and the other
      // fails.
      EXPECT_NO_THROW(in->post());
      EXPECT_THROW(notIn->post(), KivWongJump);
    } else {
      EXPECT_THROW(in->post(), KivWongJump);
      EXPECT_NO_THROW(notIn->post());
    }
  }
  // Must come before the last check, which needs the index without a value.
  KivEvalUnsubstituteObjectIndex(index);
  // An unbound index has no value to give.
  EXPECT_THROW(static_cast<KivEvalSymbolIndexI*>(index)->getIndexValue(), KivIndex::NotSubstituted);
}

// symbols[i]: none while i is unbound, the symbol at i once bound, an invalid index outside.
TEST_F(ValueArrayNodesTest, SymbolElement) {
  // The range is wider than the three items, which is no error while i is open.
  KivIntVar i = intVar(0, 5);
  KivSymbolExprArg element = KivElement(symbols({"x", "y", "z"}), i);
  auto* e = node<KivEvalAnyExprI>(element);
  EXPECT_TRUE(e->isType(KivEvalSymbolArrayElementI::GetTypeInfo()));
  EXPECT_FALSE(e->isBound());
  intNode(i)->setIntRange(1, 1);
  // Relies on makeSymbol giving equal symbols for equal texts.
  EXPECT_EQ(e->getValue(), env()->makeSymbol("y"));
  // The element is already "y", so demanding another symbol fails instead of moving the index.
  EXPECT_THROW(e->setValue(env()->makeSymbol("x")), KivWongJump);
  KivIntVar j = intVar(3, 3);
  auto* outside = node<KivEvalAnyExprI>(KivElement(symbols({"x", "y", "z"}), j));
  try {
    outside->getValue();
    FAIL() << "an index outside the array was read";
  } catch (const KivInvalidExpression& error) {
    EXPECT_EQ(error.getKind(), 5);
  }
}

// Elements indexed by a generator's own index: the hull (none for symbols) while it has no
// substitution, the element at each value substituted, an invalid index outside; the same once the
// substitution is taken back.
TEST_F(ValueArrayNodesTest, ElementsFollowAGeneratorsIndex) {
  KivIntIndex i(env_, "i");
  auto* index = static_cast<KivEvalIntIndexI*>(evaluator->getNode(i.getImpl()));
  // All three elements share the one index, so a single substitution moves them together.
  KivEvalIntExprI* e = intNode(KivElement(ints({5, -2, 9}), KivIntExpr(i.getImpl())));
  KivEvalNumExprI* f = numNode(KivElement(nums({0.5, 3.25, -1}), KivIntExpr(i.getImpl())));
  auto* s = node<KivEvalAnyExprI>(KivElement(symbols({"x", "y", "z"}), KivIntExpr(i.getImpl())));
  ASSERT_TRUE(e->isType(KivEvalIntArrayElementI::GetTypeInfo()));
  // Run before the first substitution and after the last is undone, to show that no substituted
  // value lingers in the nodes.
  auto unbound = [&] {
    EXPECT_EQ(e->getIntMin(), -2);
    EXPECT_EQ(e->getIntMax(), 9);
    EXPECT_EQ(f->getMin(), -1);
    EXPECT_EQ(f->getMax(), 3.25);
    EXPECT_FALSE(s->isBound());
  };
  unbound();
  const KivInt expectedInts[] = {5, -2, 9};
  const KivNum expectedNums[] = {0.5, 3.25, -1};
  const char* expectedSymbols[] = {"x", "y", "z"};
  // Runs one step past each end of the valid 0..2, so that the nodes must also recover after
  // raising at -1.
  for (KivInt v = -1; v <= 3; ++v) {
    index->substituteTo(v);
    evaluator->advanceStamp();
    if (v < 0 || v > 2) {
      EXPECT_THROW(e->getIntMin(), KivInvalidExpression) << v;
      EXPECT_THROW(f->getMin(), KivInvalidExpression) << v;
      EXPECT_THROW(s->getValue(), KivInvalidExpression) << v;
      continue;
    }
    const auto at = static_cast<std::size_t>(v);
    EXPECT_EQ(e->getIntMin(), expectedInts[at]);
    EXPECT_EQ(e->getIntMax(), expectedInts[at]);
    EXPECT_EQ(f->getMax(), expectedNums[at]);
    EXPECT_EQ(s->getValue(), env()->makeSymbol(expectedSymbols[at]));
  }
  index->unsubstitute();
  // Needed after taking the substitution back too, since the nodes were last read with the index
  // at 3.
  evaluator->advanceStamp();
  unbound();
}

}  // namespace
