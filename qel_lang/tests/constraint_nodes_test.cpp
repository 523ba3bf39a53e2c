// Constraint nodes over integer operands and the logical constraints: truth ranges, propagation of
// a required truth value into the operands, opposites.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "../src/eval/nodes/constraint_nodes.h"
#include "../src/eval/nodes/int_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/logical_constraints.h"
#include "kiv/operators.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Fixture that builds evaluator nodes by hand over small integer domains and reads each
// constraint's truth as an integer range: 1..1 is true, 0..0 is false, 0..1 is undecided. Calling
// setIntMin(1) on a constraint requires it to hold and setIntMax(0) requires it to fail. The tests
// then read the operands back to see how far the requirement narrowed them, and a requirement that
// cannot be met throws KivWongJump.
class ConstraintNodesTest : public ::testing::Test {
protected:
  ConstraintNodesTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    // The downcast is unchecked, so it relies on the install call above having made a
    // KivQelModelEvaluatorI the default evaluator of this environment.
    ev = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~ConstraintNodesTest() override { env_.end(); }

  // Each call creates a new variable, so equal bounds still give independent operands. A test that
  // wants to see the narrowing has to keep the returned pointer.
  KivEvalIntExprI* var(KivInt lo, KivInt hi) {
    KivIntVar v(env_, static_cast<KivNum>(lo), static_cast<KivNum>(hi));
    return static_cast<KivEvalIntExprI*>(ev->getNode(v.getImpl()));
  }
  // Takes constraint nodes as well as integer ones, because a constraint is itself an integer
  // expression with values in 0..1.
  void expectRange(KivEvalIntExprI* n, KivInt lo, KivInt hi, const char* what) {
    EXPECT_EQ(n->getIntMin(), lo) << what;
    EXPECT_EQ(n->getIntMax(), hi) << what;
  }
  template <class Node>
  Node* list(std::initializer_list<KivEvalConstraintI*> operands) {
    auto n = static_cast<KivInt>(operands.size());
    // The operands go into the evaluator's node memory because the array must outlast this helper.
    // The extra slot keeps the requested size above zero for an empty list.
    auto** array = static_cast<KivEvalConstraintI**>(ev->allocateNodeMemory(sizeof(KivEvalConstraintI*) * (n + 1)));
    KivInt i = 0;
    for (KivEvalConstraintI* c : operands) array[i++] = c;
    return ev->makeNode<Node>(ev, nullptr, n, array);
  }
  KivEvalConstraintI* truth(bool value) { return ev->makeNode<KivEvalConstConstraintI>(ev, nullptr, value); }
  // A fresh variable in 0..9 compared with 5 can go either way, so the node's range is 0..1. No
  // two calls share a variable.
  KivEvalConstraintI* undecided() { return ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, var(0, 9), 5); }

  KivEnv env_;
  KivQelModelEvaluatorI* ev;
};

// The cases are read without requiring anything, so no row changes another. With [0,3] + k <=
// [5,9], k = 2 gives a left side of at most 5 and is true, k = 7 gives 7..10 against 5..9 and
// stays open, k = 10 gives at least 10 and is false.
TEST_F(ConstraintNodesTest, TruthRanges) {
  struct Case {
    const char* what;
    KivEvalConstraintI* node;
    KivInt lo;
    KivInt hi;
  } cases[] = {
      {"[0,3] == [5,9]", ev->makeNode<KivEvalIntEqI>(ev, nullptr, var(0, 3), var(5, 9)), 0, 0},
      {"[4] == [4]", ev->makeNode<KivEvalIntEqI>(ev, nullptr, var(4, 4), var(4, 4)), 1, 1},
      {"[0,5] == [5,9]", ev->makeNode<KivEvalIntEqI>(ev, nullptr, var(0, 5), var(5, 9)), 0, 1},
      {"[0,3] != [5,9]", ev->makeNode<KivEvalIntNeqI>(ev, nullptr, var(0, 3), var(5, 9)), 1, 1},
      {"[4] != [4]", ev->makeNode<KivEvalIntNeqI>(ev, nullptr, var(4, 4), var(4, 4)), 0, 0},
      {"[0,3] + 2 <= [5,9]", ev->makeNode<KivEvalIntLeOffsetI>(ev, nullptr, var(0, 3), var(5, 9), 2), 1, 1},
      {"[0,3] + 7 <= [5,9]", ev->makeNode<KivEvalIntLeOffsetI>(ev, nullptr, var(0, 3), var(5, 9), 7), 0, 1},
      {"[0,3] + 10 <= [5,9]", ev->makeNode<KivEvalIntLeOffsetI>(ev, nullptr, var(0, 3), var(5, 9), 10), 0, 0},
      {"[0,3] >= 4", ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, var(0, 3), 4), 0, 0},
      {"[4,6] >= 4", ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, var(4, 6), 4), 1, 1},
      {"[0,6] <= 4", ev->makeNode<KivEvalIntLeCstI>(ev, nullptr, var(0, 6), 4), 0, 1},
      {"[2,3] in 1..3", ev->makeNode<KivEvalIntRangeI>(ev, nullptr, var(2, 3), 1, 3), 1, 1},
      {"[4,6] in 1..3", ev->makeNode<KivEvalIntRangeI>(ev, nullptr, var(4, 6), 1, 3), 0, 0},
      {"and(false, undecided)", list<KivEvalAndI>({truth(false), undecided()}), 0, 0},
      {"and()", list<KivEvalAndI>({}), 1, 1},
      {"and(true, undecided)", list<KivEvalAndI>({truth(true), undecided()}), 0, 1},
      {"or()", list<KivEvalOrI>({}), 0, 0},
      {"or(undecided, true)", list<KivEvalOrI>({undecided(), truth(true)}), 1, 1},
      {"not(true)", ev->makeNode<KivEvalNotI>(ev, nullptr, truth(true)), 0, 0},
      {"not(undecided)", ev->makeNode<KivEvalNotI>(ev, nullptr, undecided()), 0, 1},
  };
  // A range is decided when the bounds settle it: [0,5] and [5,9] share the value 5, so their
  // equality stays at 0..1. An empty conjunction is true and an empty disjunction false.
  for (const Case& c : cases) expectRange(c.node, c.lo, c.hi, c.what);
}

TEST_F(ConstraintNodesTest, RequiredTruthNarrowsTheOperands) {
  KivEvalIntExprI* x = var(0, 10);
  KivEvalIntExprI* y = var(5, 20);
  // Equality leaves both sides the intersection of their ranges: max(0, 5) = 5 up to min(10, 20) =
  // 10.
  ev->makeNode<KivEvalIntEqI>(ev, nullptr, x, y)->setIntMin(1);
  expectRange(x, 5, 10, "x of x == y");
  expectRange(y, 5, 10, "y of x == y");

  KivEvalIntExprI* three = var(3, 3);
  KivEvalIntExprI* z = var(3, 7);
  // A difference can move a bound when the fixed value sits on it: 3 is the lower end of z, so z
  // starts at 4. In w the 3 lies strictly inside 1..7 and neither bound moves.
  ev->makeNode<KivEvalIntNeqI>(ev, nullptr, three, z)->setIntMin(1);
  expectRange(z, 4, 7, "z of 3 != z");
  KivEvalIntExprI* w = var(1, 7);
  ev->makeNode<KivEvalIntNeqI>(ev, nullptr, var(3, 3), w)->setIntMin(1);
  expectRange(w, 1, 7, "3 inside w: nothing");

  KivEvalIntExprI* u = var(0, 9);
  // Over integers the opposite of u <= 4 is u >= 5, so a refused upper bound becomes a lower bound
  // one higher.
  ev->makeNode<KivEvalIntLeCstI>(ev, nullptr, u, 4)->setIntMax(0);
  expectRange(u, 5, 9, "u <= 4 false: u >= 5");

  KivEvalIntExprI* a = var(0, 9);
  KivEvalIntExprI* b = var(0, 9);
  // Each side is bounded by the far end of the other: a <= 9 - 3 = 6 and b >= 0 + 3 = 3.
  ev->makeNode<KivEvalIntLeOffsetI>(ev, nullptr, a, b, 3)->setIntMin(1);
  expectRange(a, 0, 6, "a of a + 3 <= b");
  expectRange(b, 3, 9, "b of a + 3 <= b");
  KivEvalIntExprI* c = var(0, 9);
  KivEvalIntExprI* d = var(6, 9);
  // The opposite is d <= c + 2. With d at least 6 this gives c >= 4.
  ev->makeNode<KivEvalIntLeOffsetI>(ev, nullptr, c, d, 3)->setIntMax(0);
  expectRange(c, 4, 9, "c + 3 <= d false: d + (1 - 3) <= c");

  KivEvalIntExprI* r = var(0, 9);
  // Outside 3..5 the variable r could be in 0..2 or 6..9, and the bounds around both pieces are
  // still 0..9.
  ev->makeNode<KivEvalIntRangeI>(ev, nullptr, r, 3, 5)->setIntMax(0);
  expectRange(r, 0, 9, "a range with lo < hi has no opposite");
  KivEvalIntExprI* s = var(3, 3);
  // With equal ends the opposite is s != 3, which contradicts s fixed at 3.
  EXPECT_THROW(ev->makeNode<KivEvalIntRangeI>(ev, nullptr, s, 3, 3)->setIntMax(0), KivWongJump);
}

TEST_F(ConstraintNodesTest, LogicalPropagation) {
  KivEvalIntExprI* x = var(0, 9);
  KivEvalIntExprI* y = var(0, 9);
  auto* both = list<KivEvalAndI>(
      {ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, x, 4), ev->makeNode<KivEvalIntLeCstI>(ev, nullptr, y, 2)});
  both->setIntMin(1);
  expectRange(x, 4, 9, "and: first operand");
  expectRange(y, 0, 2, "and: second operand");

  // One candidate left in a disjunction is propagated; several: nothing.
  KivEvalIntExprI* z = var(0, 9);
  // The constant false cannot satisfy the disjunction, so the other operand has to hold and is
  // required in turn.
  list<KivEvalOrI>({truth(false), ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, z, 6)})->setIntMin(1);
  expectRange(z, 6, 9, "the only candidate");
  KivEvalIntExprI* v = var(0, 9);
  list<KivEvalOrI>(
      {ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, v, 6), ev->makeNode<KivEvalIntLeCstI>(ev, nullptr, v, 2)})
      ->setIntMin(1);
  expectRange(v, 0, 9, "two candidates");
  // With no operand there is nothing that could make the disjunction true.
  EXPECT_THROW(list<KivEvalOrI>({})->setIntMin(1), KivWongJump);

  // The opposite of a conjunction is the disjunction of the opposites.
  KivEvalIntExprI* p = var(0, 9);
  // The constant and 5 >= 4 are both certainly true, so the conjunction can fail through p >= 4
  // alone, and that operand is required to be false.
  list<KivEvalAndI>({truth(true), ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, p, 4),
                     ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, var(5, 5), 4)})
      ->setIntMax(0);
  expectRange(p, 0, 3, "not (true and p >= 4 and 5 >= 4): p <= 3");

  KivEvalIntExprI* n = var(0, 9);
  ev->makeNode<KivEvalNotI>(ev, nullptr, ev->makeNode<KivEvalIntGeCstI>(ev, nullptr, n, 4))->setIntMin(1);
  expectRange(n, 0, 3, "not(n >= 4)");
  EXPECT_THROW(truth(false)->setIntMin(1), KivWongJump);
}

TEST_F(ConstraintNodesTest, ListsGrowForModelChanges) {
  auto* empty = list<KivEvalAndI>({});
  // The list was built with no operands, so room is reserved before the three additions, one of
  // which repeats a.
  empty->reserve(3);
  KivEvalConstraintI* a = truth(true);
  KivEvalConstraintI* b = truth(false);
  empty->add(a);
  empty->add(b);
  empty->add(a);
  // The list already holds three operands, and reserving three again does not make room for three
  // more. The test accepts KivWrongUsage from any statement of the block.
  EXPECT_THROW(
      {
        empty->reserve(3);
        empty->add(b);
        empty->add(b);
        empty->add(b);
      },
      KivWrongUsage);
  // Both entries of a survive in their order: the list keeps duplicates, and removing b leaves
  // other operands alone.
  empty->remove(b);
  ASSERT_EQ(empty->getCount(), 2);
  EXPECT_EQ(empty->getOperand(0), a);
  EXPECT_EQ(empty->getOperand(1), a);
}

// Here the nodes come from model constraints through getNode, so the test pins the class chosen
// for each form. The orderings share one node class since each can be written as a + k <= b: over
// integers x < y is x + 1 <= y, and x >= y is y <= x. A negated equality becomes a difference
// node.
TEST_F(ConstraintNodesTest, ComparisonsAndLogicalConstraintsExtractIntoNodes) {
  KivIntVar x(env_, 0, 10);
  KivIntVar y(env_, 5, 20);
  auto nodeOf = [&](const KivConstraint& c) { return static_cast<KivEvalConstraintI*>(ev->getNode(c.getImpl())); };
  struct Case {
    const char* what;
    KivConstraint constraint;
    KivTypeToken type;
    KivInt lo;
    KivInt hi;
  } cases[] = {
      {"x == y", x == y, KivEvalIntEqI::GetTypeInfo(), 0, 1},
      {"x <= y", x <= y, KivEvalIntLeOffsetI::GetTypeInfo(), 0, 1},
      {"x < y", x < y, KivEvalIntLeOffsetI::GetTypeInfo(), 0, 1},
      {"x >= y", x >= y, KivEvalIntLeOffsetI::GetTypeInfo(), 0, 1},
      {"x <= y && y <= x", x <= y && y <= x, KivEvalAndI::GetTypeInfo(), 0, 1},
      {"x == y || x < y", x == y || x < y, KivEvalOrI::GetTypeInfo(), 0, 1},
      {"!(x == y)", !(x == y), KivEvalIntNeqI::GetTypeInfo(), 0, 1},
  };
  for (const Case& c : cases) {
    KivEvalConstraintI* node = nodeOf(c.constraint);
    EXPECT_TRUE(node->isType(c.type)) << c.what;
    expectRange(node, c.lo, c.hi, c.what);
  }
  // Requiring x == y narrows both variables.
  KivEvalConstraintI* eq = nodeOf(cases[0].constraint);
  // The loop above does not require anything, so x and y still have their full domains here. Their
  // nodes, fetched again below, show the narrowing, which means that eq works on the same nodes.
  eq->setIntMin(1);
  expectRange(static_cast<KivEvalIntExprI*>(ev->getNode(x.getImpl())), 5, 10, "x");
  expectRange(static_cast<KivEvalIntExprI*>(ev->getNode(y.getImpl())), 5, 10, "y");
}

}  // namespace
