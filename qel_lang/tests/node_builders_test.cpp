// The evaluator's node builders: shared constants, folding, flat sums, memoised binary nodes and
// the constraint node chosen for a range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../src/eval/eval_nodes.h"
#include "../src/eval/nodes/constraint_nodes.h"
#include "../src/eval/nodes/int_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The top of the integer range as these tests see it: a sum that adds 1 to this value, or a
// product that doubles it, makes the builders throw Overflow.
constexpr KivInt NodeBuildersMax = 9007199254740991;

// Each test gets its own environment and evaluator, so nodes shared within a test are not carried
// into the next one. Most checks compare node pointers: equal pointers mean the builder returned
// an existing node instead of making another with the same meaning.
class NodeBuildersTest : public ::testing::Test {
protected:
  NodeBuildersTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    // The cast is unchecked, so it depends on the install call above having run first for this
    // environment. The fixture keeps a plain pointer and does not delete the evaluator.
    ev = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~NodeBuildersTest() override { env_.end(); }

  // Each call makes a new variable. Two calls with the same bounds therefore give different nodes,
  // which the sum test needs to tell x, y and z apart.
  KivIntVar var(KivInt lo, KivInt hi) { return KivIntVar(env_, static_cast<KivNum>(lo), static_cast<KivNum>(hi)); }
  KivEvalIntExprI* node(const KivIntVar& v) { return static_cast<KivEvalIntExprI*>(ev->getNode(v.getImpl())); }
  KivEvalIntExprI* c(KivInt value) { return ev->makeIntConst(value); }

  KivEnv env_;
  KivQelModelEvaluatorI* ev;
};

TEST_F(NodeBuildersTest, ConstantsAreSharedPerValue) {
  EXPECT_EQ(c(3), c(3));
  EXPECT_NE(c(3), c(4));
  EXPECT_EQ(ev->makeFloatConst(0.5), ev->makeFloatConst(0.5));
  EXPECT_NE(ev->makeFloatConst(0.0), ev->makeFloatConst(-0.5));
  // The two ints merely supply distinct addresses. The pointers cast from them point to no real
  // symbol or tuple, so the test holds only while the builders and the calls below treat them as
  // opaque keys.
  int a = 0, b = 0;
  auto* sa = reinterpret_cast<KivSymbolI*>(&a);
  auto* sb = reinterpret_cast<KivSymbolI*>(&b);
  KivEvalAnyExprI* symbol = ev->makeSymbolConst(sa);
  EXPECT_EQ(ev->makeSymbolConst(sa), symbol);
  EXPECT_NE(ev->makeSymbolConst(sb), symbol);
  EXPECT_TRUE(symbol->isConstant());
  EXPECT_TRUE(symbol->isBound());
  EXPECT_EQ(symbol->getValue(), static_cast<void*>(sa));
  // The tuple constant is made from the same address as sa and must still be another node, so a
  // lookup by address alone, without the kind of constant, would fail here.
  KivEvalAnyExprI* tuple = ev->makeTupleConst(reinterpret_cast<KivTupleI*>(&a));
  EXPECT_NE(static_cast<KivEvalExprI*>(tuple), symbol);
  EXPECT_EQ(tuple->getValueKind(), 1);
  EXPECT_EQ(ev->getTrueConstraint(), ev->getTrueConstraint());
  // A minimum of 1 says the constraint surely holds; a maximum of 0, on the next line, says it
  // surely fails. The range test below reads constraints the same way.
  EXPECT_EQ(ev->getTrueConstraint()->getIntMin(), 1);
  EXPECT_EQ(ev->getFalseConstraint()->getIntMax(), 0);
  // The count node answers as an integer node and reads the combination count.
  KivEvalIntExprI* count = ev->getCountNode();
  EXPECT_EQ(ev->getCountNode(), count);
  EXPECT_STREQ(count->getClassName(), "KivEvalIntExprI");
  EXPECT_EQ(count->getIntMin(), ev->getCombinationCount());
}

TEST_F(NodeBuildersTest, PlusAndSumFoldFlattenAndShare) {
  KivEvalIntExprI* x = node(var(0, 5));
  KivEvalIntExprI* y = node(var(0, 5));
  KivEvalIntExprI* z = node(var(0, 5));
  // Adding 0 on either side hands back the operand itself, with no sum node around it.
  EXPECT_EQ(ev->makeIntPlus(nullptr, x, c(0)), x);
  EXPECT_EQ(ev->makeIntPlus(nullptr, c(0), x), x);
  EXPECT_EQ(ev->makeIntPlus(nullptr, c(2), c(5)), c(7));
  KivEvalIntExprI* xy = ev->makeIntPlus(nullptr, x, y);
  EXPECT_TRUE(xy->isType(KivEvalIntSumI::GetTypeInfo()));
  EXPECT_EQ(ev->makeIntPlus(nullptr, x, y), xy);
  // The order of operands is part of what identifies a binary sum: y + x does not find the node
  // made for x + y.
  EXPECT_NE(ev->makeIntPlus(nullptr, y, x), xy);

  // Two binary sums become one flat sum of their four operands.
  KivEvalIntExprI* zc = ev->makeIntPlus(nullptr, z, c(4));
  // (x + y) + (z + 4) becomes the operands x, y, z, 4 in that order, which is why operand 3 below
  // is the shared constant 4.
  KivEvalIntExprI* four = ev->makeIntPlus(nullptr, xy, zc);
  ASSERT_TRUE(four->isType(KivEvalIntSumArrayI::GetTypeInfo()));
  auto* flat = static_cast<KivEvalIntSumArrayI*>(four);
  ASSERT_EQ(flat->getCount(), 4);
  EXPECT_EQ(flat->getOperand(0), x);
  EXPECT_EQ(flat->getOperand(3), c(4));
  // Although xy was built from x, x does not list it as a dependent once the flat sum exists.
  EXPECT_FALSE(x->hasDependent(xy));

  // (1, x, 2) without nested sums: one sum array.
  KivEvalIntExprI* plain[] = {c(1), x, c(2)};
  EXPECT_TRUE(ev->makeIntSum(nullptr, 3, plain)->isType(KivEvalIntSumArrayI::GetTypeInfo()));
  // (1, s, 2) with s = (y, 3) n-ary: flattened to (1, y, 3, 2), folded to y + 6.
  KivEvalIntExprI* inner[] = {y, c(3), z};
  KivEvalIntExprI* s = ev->makeIntSum(nullptr, 3, inner);
  ASSERT_TRUE(s->isType(KivEvalIntSumArrayI::GetTypeInfo()));
  auto* sArray = static_cast<KivEvalIntSumArrayI*>(s);
  ASSERT_EQ(sArray->getCount(), 3);
  KivEvalIntExprI* outer[] = {c(1), s, c(2)};
  // The nested sum has three operands, y, 3 and z. Flattening gives 1, y, 3, z, 2; the constants 1
  // + 3 + 2 are gathered into a single 6 placed last, which leaves y, z, 6.
  KivEvalIntExprI* folded = ev->makeIntSum(nullptr, 3, outer);
  ASSERT_TRUE(folded->isType(KivEvalIntSumArrayI::GetTypeInfo()));
  auto* f = static_cast<KivEvalIntSumArrayI*>(folded);
  ASSERT_EQ(f->getCount(), 3);
  EXPECT_EQ(f->getOperand(0), y);
  EXPECT_EQ(f->getOperand(1), z);
  EXPECT_EQ(f->getOperand(2), c(6));
  KivEvalIntExprI* pairInner[] = {y, c(3)};
  // An array of two operands ends in the same memoised node as the binary builder, so both entry
  // points must share one memo.
  KivEvalIntExprI* yPlus3 = ev->makeIntSum(nullptr, 2, pairInner);
  EXPECT_EQ(yPlus3, ev->makeIntPlus(nullptr, y, c(3)));

  // Degenerate sums.
  EXPECT_EQ(ev->makeIntSum(nullptr, 0, nullptr), c(0));
  KivEvalIntExprI* constants[] = {c(1), c(2), c(3)};
  EXPECT_EQ(ev->makeIntSum(nullptr, 3, constants), c(6));
  // The trailing 0 leaves the total unchanged but keeps three operands, so the overflow arises in
  // the n-ary sum and not in the two-operand case.
  KivEvalIntExprI* huge[] = {c(NodeBuildersMax), c(1), c(0)};
  EXPECT_THROW(ev->makeIntSum(nullptr, 3, huge), KivAdvModelEvaluator::Overflow);
}

TEST_F(NodeBuildersTest, TimesAndDivFoldAndKeepTheirOwnMemos) {
  KivEvalIntExprI* x = node(var(1, 5));
  EXPECT_EQ(ev->makeIntTimes(nullptr, c(0), x), c(0));
  EXPECT_EQ(ev->makeIntTimes(nullptr, x, c(0)), c(0));
  EXPECT_EQ(ev->makeIntTimes(nullptr, c(2), c(3)), c(6));
  // Product and quotient are built from the same operand pair (2, x). If they shared a memo keyed
  // by operands alone, the second call would return the first node.
  KivEvalIntExprI* twice = ev->makeIntTimes(nullptr, c(2), x);
  KivEvalIntExprI* over = ev->makeIntDiv(nullptr, c(2), x);
  EXPECT_NE(twice, over);
  EXPECT_EQ(ev->makeIntTimes(nullptr, c(2), x), twice);
  EXPECT_EQ(ev->makeIntDiv(nullptr, c(2), x), over);
  // A constant times a product with a constant factor: one product of the folded constant.
  KivEvalIntExprI* six = ev->makeIntTimes(nullptr, c(3), twice);
  ASSERT_TRUE(six->isType(KivEvalIntTimesI::GetTypeInfo()));
  auto* product = static_cast<KivEvalIntTimesI*>(six);
  // Either order is accepted, since the test does not fix the side on which a product keeps its
  // constant.
  EXPECT_TRUE((product->getLeft() == c(6) && product->getRight() == x) ||
              (product->getLeft() == x && product->getRight() == c(6)));
  EXPECT_EQ(ev->makeIntTimes(nullptr, c(3), twice), six);
  // The folded 3 * (2 * x) is itself memoised as 6 * x, so asking for 6 * x directly finds the
  // same node.
  EXPECT_EQ(ev->makeIntTimes(nullptr, c(6), x), six);
  // Constant factors whose product leaves the integer limits are not folded: the product stays
  // nested (its value is 0 when the other factor is 0) and overflows when its range is computed.
  KivEvalIntExprI* big = ev->makeIntTimes(nullptr, c(NodeBuildersMax / 2), x);
  KivEvalIntExprI* nested = ev->makeIntTimes(nullptr, c(4), big);
  ASSERT_TRUE(nested->isType(KivEvalIntTimesI::GetTypeInfo()));
  auto* outer = static_cast<KivEvalIntTimesI*>(nested);
  EXPECT_TRUE((outer->getLeft() == c(4) && outer->getRight() == big) ||
              (outer->getLeft() == big && outer->getRight() == c(4)));
  // Building the nested product succeeded; the error appears when its range is asked for. Two
  // constants, as on the next line, are multiplied at once, so there the builder itself throws.
  EXPECT_THROW(nested->getIntMin(), KivAdvModelEvaluator::Overflow);
  EXPECT_THROW(ev->makeIntTimes(nullptr, c(NodeBuildersMax), c(2)), KivAdvModelEvaluator::Overflow);

  // A zero numerator wins over a zero divisor: 0 / 0 folds to 0 without an error.
  EXPECT_EQ(ev->makeIntDiv(nullptr, c(0), c(0)), c(0));
  // Division truncates toward zero: -7 / 2 is -3, where rounding down would give -4.
  EXPECT_EQ(ev->makeIntDiv(nullptr, c(-7), c(2)), c(-3));
  try {
    // The zero divisor is refused while building, even though x is not fixed.
    ev->makeIntDiv(nullptr, x, c(0));
    ADD_FAILURE() << "division by the constant 0";
  } catch (const KivInvalidExpression& e) {
    EXPECT_EQ(e.getKind(), 1);
  }
}

TEST_F(NodeBuildersTest, RangeConstraintsChooseTheirNode) {
  KivIntVar v = var(0, 10);
  const KivNum inf = INFINITY;
  // 2^60 is finite but far above the integer limit used in these tests. It separates bounds that
  // are merely out of integer reach from infinite ones.
  const KivNum two60 = std::ldexp(1.0, 60);
  struct Case {
    KivNum lb;
    KivNum ub;
    const char* type;  // class name, or "true"/"false" for the shared constraints
  } cases[] = {
      {3, 2, "false"},
      {-inf, inf, "true"},
      {-inf, two60, "true"},
      {-two60, inf, "true"},
      {two60, inf, "false"},
      {-inf, -two60, "false"},
      {2.5, inf, "KivEvalIntGeCstI"},
      {-inf, 7.5, "KivEvalIntLeCstI"},
      {3, 3, "KivEvalIntEqI"},
      {2.5, 2.7, "KivEvalIntRangeI"},
      {1, 4, "KivEvalIntRangeI"},
      {-two60, 4, "KivEvalFloatRangeI"},
      {two60, two60 * 2, "KivEvalFloatRangeI"},
      {-two60, two60, "true"},
  };
  for (const Case& k : cases) {
    std::string what = std::to_string(k.lb) + ".." + std::to_string(k.ub);
    // A bound of 2^60 on the far side restricts nothing, so -inf..2^60 is the true constraint,
    // while 2^60..inf is the false one. With both bounds finite, one of them out of reach and the
    // other still restricting, the floating-point range node is chosen.
    KivEvalConstraintI* ct = ev->makeRangeConstraint(nullptr, k.lb, k.ub, v.getImpl());
    if (std::string(k.type) == "true")
      EXPECT_EQ(ct, ev->getTrueConstraint()) << what;
    else if (std::string(k.type) == "false")
      EXPECT_EQ(ct, ev->getFalseConstraint()) << what;
    else
      EXPECT_STREQ(ct->getClassName(), k.type) << what;
  }
  // 3..3 compares with the shared constant 3; 2.5..2.7 holds for no value.
  auto* eq = static_cast<KivEvalIntEqI*>(ev->makeRangeConstraint(nullptr, 3, 3, v.getImpl()));
  // The cast relies on the 3..3 row above having shown that the node is an equality.
  EXPECT_EQ(eq->getRight(), c(3));
  // A range beyond the integer limits holds for no integer value.
  EXPECT_EQ(ev->makeRangeConstraint(nullptr, two60, two60 * 2, v.getImpl())->getIntMax(), 0);
  EXPECT_EQ(ev->makeRangeConstraint(nullptr, -two60, 4, v.getImpl())->getIntMin(), 0);
  // With the variable fixed to 3, the range 2.5..2.7 must evaluate to false, since 3 is above 2.7
  // and no integer lies between the bounds.
  KivIntVar three = var(3, 3);
  EXPECT_EQ(ev->makeRangeConstraint(nullptr, 2.5, 2.7, three.getImpl())->getIntMax(), 0);
}

}  // namespace
