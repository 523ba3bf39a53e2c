/*
 * Builds expressions from variables, constants and handles with the arithmetic operators, then
 * checks the node type that comes out, its display, its coefficients or its value. Node types
 * matter because the operators fold what they can into a linear term or a times-constant node and
 * keep a product or quotient node otherwise. Reference counts steer the rest: an operator extends
 * an uncounted expression in place, but copies one that a named handle or an array holds. The
 * fixture's environment is shared by all the handles of a test and ended after it; a test that
 * needs a second environment ends that one itself. The last tests take integer constants to both
 * ends of their range, where a fold, a wrap and a refusal must be told apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "expr_test_support.h"
#include "kiv/modelling.h"

namespace {

class OperatorsTest : public ::testing::Test {
protected:
  // Runs after the test body has returned, so the handles declared there are already destroyed
  // when the environment ends.
  void TearDown() override { env.end(); }
  KivEnv env;
};

// Compares type infos for equality, so integer and numeric variants of a node count as different:
// a KivIntTimesCstI is not accepted as a KivNumTimesCstI. The tests use it ahead of ImplAs, which
// needs the node to have the expected type.
template <class T>
bool IsExactly(const KivExtractable& e) {
  return e.getImpl()->getTypeInfo() == T::GetTypeInfo();
}

// A linear term without products has no quadratic part at all, so null is counted as 0 cells.
KivInt QuadCells(KivNumLinTermI* lin) { return lin->getQuadPart() ? lin->getQuadPart()->getCells().getSize() : 0; }
KivInt QuadCells(KivIntLinTermI* lin) { return lin->getQuadPart() ? lin->getQuadPart()->getCells().getSize() : 0; }

// The two equal operands must end in one cell with coefficient 2, not in two cells with
// coefficient 1; the null next pointer proves that no second cell follows.
TEST_F(OperatorsTest, SameVariableTwiceGoesThroughTheMultiplication) {
  KivNumVar x(env, 0, 10, "x");
  KivNumExprArg e = x + x;
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(e));
  KivTermCell* cell = ImplAs<KivNumLinTermI>(e)->getFirstTerm();
  EXPECT_EQ(cell->coefficient, 2.0);
  EXPECT_EQ(cell->next, nullptr);
  KivIntVar i(env, 0, 10, "i");
  KivIntExprArg f = i + i;
  ASSERT_TRUE(IsExactly<KivIntLinTermI>(f));
  EXPECT_EQ(ImplAs<KivIntLinTermI>(f)->getFirstTerm()->coefficient, 2.0);
}

TEST_F(OperatorsTest, TemporaryIsExtendedInPlaceAndHeldOneIsCopied) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumVar z(env, 0, 10, "z");
  KivNumExprArg xy = x + y;
  // No counted handle holds xy, so its node is reused, and afterwards xy stands for x + y + z as
  // well. Code that still needs the shorter sum has to hold it in a KivNumExpr, as held does
  // below.
  KivNumExprArg xyz = xy + z;
  EXPECT_EQ(xyz.getImpl(), xy.getImpl());
  KivNumExpr held(x + y);
  KivNumExprArg other = held + z;
  EXPECT_NE(other.getImpl(), held.getImpl());
  EXPECT_EQ(Show(held), "x  + y ");
  EXPECT_EQ(Show(other), "x  + y  + z ");
  // Only the named handle counts here: neither the sum built from it nor the KivNumExprArg that
  // took the result has added a reference.
  EXPECT_EQ(held.getImpl()->getReferenceCount(), 1);
}

// The arrays count their elements: an operator copies an element instead of extending the
// array's expression in place.
TEST_F(OperatorsTest, ArrayElementsAreCountedAndNotChangedByOperators) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumVar z(env, 0, 10, "z");
  KivNumExprArray nums(env, 0);
  nums.add(x + y);
  EXPECT_EQ(nums[0].getImpl()->getReferenceCount(), 1);
  KivNumExprArg sum = nums[0] + z;
  EXPECT_NE(sum.getImpl(), nums[0].getImpl());
  EXPECT_EQ(Show(nums[0]), "x  + y ");
  EXPECT_EQ(Show(sum), "x  + y  + z ");

  KivIntVar i(env, 0, 10, "i");
  KivIntVar j(env, 0, 10, "j");
  KivIntExprArray ints(env, 0);
  ints.add(i + j);
  KivIntExprArray more(env, 0);
  more.add(ints);  // appending counts the appended elements too
  // One reference comes from each array. With a count of 2 the sum below must go into a new node,
  // or both arrays would see the added 3.
  EXPECT_EQ(ints[0].getImpl()->getReferenceCount(), 2);
  KivIntExprArg isum = more[0] + 3;
  EXPECT_NE(isum.getImpl(), ints[0].getImpl());
  EXPECT_EQ(Show(ints[0]), "i  + j ");
  ints.releaseAll();
  more.releaseAll();
  ints.end();
  more.end();
}

TEST_F(OperatorsTest, InPlaceAdditionThroughNamedHandles) {
  KivIntVar x(env, 0, 10, "x");
  // The handle starts as the constant 5 in a node that only it refers to, so the first += may
  // write into that node.
  KivIntExpr a(env, 5);
  KivIntExprI* first = a.getImpl();
  a += x;
  EXPECT_EQ(a.getImpl(), first);
  EXPECT_EQ(a.getImpl()->getReferenceCount(), 1);
  KivIntExpr b(a);
  EXPECT_EQ(first->getReferenceCount(), 2);
  // The node is now shared by a and b, so += first gives b a copy of its own; the old node's count
  // falls from 2 to 1 and a keeps its value.
  b += x;
  EXPECT_NE(b.getImpl(), first);
  EXPECT_EQ(first->getReferenceCount(), 1);
  EXPECT_EQ(b.getImpl()->getReferenceCount(), 1);
  EXPECT_EQ(Show(a), "x  + 5 ");
  // In-place addition of a variable adds a cell without looking for an equal one, so x appears
  // twice here, whereas x + x in the first test yields one cell with coefficient 2.
  EXPECT_EQ(Show(b), "x  + x  + 5 ");
  KivIntExprArg empty;
  // The empty handle must be refused with an exception whose text names the operator.
  try {
    a += empty;
    FAIL() << "expected KivWrongUsage";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "empty handle while using +=");
  }
}

TEST_F(OperatorsTest, EditableExpressionCopiesOnWrite) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivExpr a(x + 1.0);
  KivExpr b(a);
  // This first write separates b from a; the later additions go into b's own expression, which is
  // why a still shows x + 1 at the end.
  b += y;
  b += 2.0;
  b += KivNumLinExprTerm(x, 4.0);
  EXPECT_EQ(Show(a), "x  + 1 ");
  // The linear term 4 * x is merged with the x already there, 1 + 4 = 5, and the constants give 1
  // + 2 = 3. The added y stands in front.
  EXPECT_EQ(Show(b), "y  + 5 * x  + 3 ");
  b += KivNumQuadExprTerm(env.getImpl()->newQuadTermCell(x.getImpl(), y.getImpl(), 2.0));
  b += KivNumQuadExprTerm(env.getImpl()->newQuadTermCell(x.getImpl(), x.getImpl(), 1.0));
  // The pairs x, y and x, x are different products, so they keep separate cells.
  EXPECT_EQ(QuadCells(b.getLinTerm()), 2);
}

TEST_F(OperatorsTest, IntegerProductOrderMatters) {
  KivIntVar x(env, 0, 10, "x");
  KivIntVar y(env, 0, 10, "y");
  KivIntVar z(env, 0, 10, "z");
  // For integers only the form with the variable on the left is multiplied out. A sum on the left
  // stays a general product node, which other tests rely on when they need a factor that does not
  // fold.
  KivIntExprArg left = (x + y) * z;
  EXPECT_TRUE(IsExactly<KivIntTimesI>(left));
  KivIntExprArg right = z * (x + y);
  ASSERT_TRUE(IsExactly<KivIntLinTermI>(right));
  // One cell for z * x and one for z * y.
  EXPECT_EQ(QuadCells(ImplAs<KivIntLinTermI>(right)), 2);
  KivNumVar a(env, 0, 10, "a");
  KivNumVar b(env, 0, 10, "b");
  KivNumVar c(env, 0, 10, "c");
  // Numeric products are multiplied out from either side: a * c and b * c become quadratic cells,
  // and 3 * c a linear one.
  KivNumExprArg l = (a + b + 3.0) * c;
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(l));
  EXPECT_EQ(QuadCells(ImplAs<KivNumLinTermI>(l)), 2);
  // The constant gives the term (c, 3).
  EXPECT_EQ(ImplAs<KivNumLinTermI>(l)->getFirstTerm()->variable, c.getImpl());
  EXPECT_EQ(ImplAs<KivNumLinTermI>(l)->getFirstTerm()->coefficient, 3.0);
  KivNumExprArg r = c * (a + b);
  EXPECT_EQ(QuadCells(ImplAs<KivNumLinTermI>(r)), 2);
}

TEST_F(OperatorsTest, AddingZero) {
  KivNumVar x(env, 0, 10, "x");
  KivNumExprArg e = x + 1.0;
  // Adding 0 to an uncounted expression returns the same node.
  EXPECT_EQ((e + 0.0).getImpl(), e.getImpl());
  KivIntVar i(env, 0, 10, "i");
  KivIntExpr held(i + KivInt(1));
  KivIntExprArg f = held + KivInt(0);
  // A held expression is copied even when 0 is added, so that the result can be changed later
  // without touching held.
  EXPECT_NE(f.getImpl(), held.getImpl());
  EXPECT_TRUE(IsExactly<KivIntLinTermI>(f));
}

TEST_F(OperatorsTest, QuotientsByConstants) {
  KivNumVar x(env, 0, 10, "x");
  // Division by 0 has no finite inverse to use as a coefficient, so the quotient stays a node of
  // its own, and its value is settled only on evaluation.
  KivNumExprArg byZero = x / 0.0;
  EXPECT_TRUE(IsExactly<KivNumDivCstI>(byZero));
  KivNumExprArg half = x / 2.0;
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(half));
  // Dividing by 2 becomes multiplying the coefficient by 0.5, which keeps the expression linear.
  EXPECT_EQ(ImplAs<KivNumLinTermI>(half)->getFirstTerm()->coefficient, 0.5);
  // With constants on both sides there is no node to keep: the quotient folds at once, and
  // infinity becomes the constant of the linear term.
  KivNumExprArg inf = 1.0 / KivNumExprArg(KivNumExpr(env, 0.0));
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(inf));
  EXPECT_TRUE(std::isinf(inf.getImpl()->getConstant()));
  KivNumVar y(env, 1, 10, "y");
  EXPECT_TRUE(IsExactly<KivNumDivI>(x / y));
  EXPECT_TRUE(IsExactly<KivNumRecDivCstI>(3.0 / y));
  KivIntVar i(env, 0, 10, "i");
  KivIntVar j(env, 1, 10, "j");
  EXPECT_TRUE(IsExactly<KivIntModuloI>(i % j));
}

// A constant over a constant folds to their rounded quotient (the reference: the quotient in long
// double, exact in these rows), not to the product with the rounded inverse (49 / 49 was
// 0.9999999999999999).
TEST_F(OperatorsTest, AConstantOverAConstantFoldsToTheirRoundedQuotient) {
  struct Case {
    KivNum numerator, denominator;
    bool integer;  // the numerator as an integer constant
  };
  const Case cases[] = {
      {1e-300, 1e-300, false}, {49, 49, false}, {49, 49, true}, {3e15, 3e15, true}, {6, 0.75, false}, {10, 0.1, false},
  };
  for (const Case& c : cases) {
    // The same numerator can enter as an integer or a numeric constant node. The 49 / 49 rows
    // differ only in this, so both operand kinds must fold to the same quotient.
    const KivNumExprArg n = c.integer ? KivNumExprArg(KivIntExpr(env, static_cast<KivInt>(c.numerator)))
                                      : KivNumExprArg(KivNumExpr(env, c.numerator));
    const KivNumExprArg q = n / c.denominator;
    ASSERT_TRUE(IsExactly<KivNumLinTermI>(q)) << c.numerator << " / " << c.denominator;
    EXPECT_EQ(q.getImpl()->getConstant(),
              static_cast<KivNum>(static_cast<long double>(c.numerator) / static_cast<long double>(c.denominator)))
        << c.numerator << " / " << c.denominator << (c.integer ? " (integer)" : "");
  }
}

TEST_F(OperatorsTest, MultiplicationByConstantsFolds) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  KivNumExprArg q = x / y;
  KivNumExprArg twice = q * 2.0;
  ASSERT_TRUE(IsExactly<KivNumTimesCstI>(twice));
  // The factors combine, 2 * 3 = 6, and the new node points straight at q rather than at the node
  // for twice. Repeated scaling therefore does not nest.
  KivNumExprArg six = twice * 3.0;
  ASSERT_TRUE(IsExactly<KivNumTimesCstI>(six));
  EXPECT_EQ(ImplAs<KivNumTimesCstI>(six)->getValue(), 6.0);
  EXPECT_EQ(ImplAs<KivNumTimesCstI>(six)->getExpr(), q.getImpl());
  // A quotient by a decision may have no value (the divisor's bounds may yet take in 0): times 0
  // it stays a product, which keeps that requirement; a linear factor folds to the constant 0.
  KivNumExprArg zero = q * 0.0;
  ASSERT_TRUE(IsExactly<KivNumTimesCstI>(zero));
  EXPECT_EQ(ImplAs<KivNumTimesCstI>(zero)->getValue(), 0.0);
  EXPECT_EQ(ImplAs<KivNumTimesCstI>(zero)->getExpr(), q.getImpl());
  KivNumExprArg linearZero = (2.0 * x + y) * 0.0;
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(linearZero));
  EXPECT_EQ(linearZero.getImpl()->getConstant(), 0.0);
}

TEST_F(OperatorsTest, DifferencesFold) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  KivNumExpr q(x / y);
  // Both sides refer to the same node q, so the factors are subtracted, 2 - 1 = 1. The result
  // stays a times-constant node with factor 1 rather than turning back into q.
  KivNumExprArg d = (2.0 * q) - q;
  ASSERT_TRUE(IsExactly<KivNumTimesCstI>(d));
  EXPECT_EQ(ImplAs<KivNumTimesCstI>(d)->getValue(), 1.0);
  // A quotient by a decision less itself keeps the quotient, times 0: the divisor's bounds can
  // still change, and where it is 0 the difference has no value. A variable less itself is 0.
  KivNumExprArg zero = q - q;
  ASSERT_TRUE(IsExactly<KivNumTimesCstI>(zero));
  EXPECT_EQ(ImplAs<KivNumTimesCstI>(zero)->getValue(), 0.0);
  EXPECT_EQ(ImplAs<KivNumTimesCstI>(zero)->getExpr(), q.getImpl());
  KivNumExprArg none = x - x;
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(none));
  EXPECT_EQ(Show(none), "0 ");
  EXPECT_EQ(Show(x - y), "x  + -1 * y ");
  // A difference from a constant is stored as a linear term with coefficient -1, and the constant
  // is displayed last whichever side it stood on.
  EXPECT_EQ(Show(5.0 - x), "-1 * x  + 5 ");
  KivIntVar i(env, 0, 10, "i");
  EXPECT_EQ(Show(-i), "-1 * i ");
  EXPECT_EQ(Show(KivInt(3) - i), "-1 * i  + 3 ");
}

TEST_F(OperatorsTest, ConstantProductsFoldIntoExpressions) {
  KivNumVar x(env, 0, 10, "x");
  KivNumExprArg three(KivNumExpr(env, 3.0));
  // The constant is an expression node here, not a plain number, yet it must still be recognised
  // and become the coefficient of x.
  KivNumExprArg p = three * x;
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(p));
  EXPECT_EQ(ImplAs<KivNumLinTermI>(p)->getFirstTerm()->coefficient, 3.0);
}

TEST_F(OperatorsTest, MixingEnvironmentsIsRefused) {
  KivEnv other;
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(other, 0, 10, "y");
  KivIntVar i(env, 0, 10, "i");
  KivIntVar j(other, 0, 10, "j");
  struct Case {
    // Each operation is wrapped in a function, so it runs inside the try block below and not while
    // the table is built.
    std::function<void()> op;
    const char* message;
  } cases[] = {
      {[&] { x + y; },
       "KivNumExprArg operator + const KivNumExprArg const KivNumExprArg: mixing mismatch Environments"},
      {[&] { i + j; },
       "KivIntExprArg operator + const KivIntExprArg const KivIntExprArg: mixing mismatch Environments"},
      {[&] { x* y; }, "KivNumExprArg operator * const KivNumExprArg const KivNumExprArg: mixing mismatch Environments"},
      {[&] { i* j; }, "KivIntExprArg operator * const KivIntExprArg const KivIntExprArg: mixing mismatch Environments"},
      {[&] { x / y; },
       "KivNumExprArg operator / const KivNumExprArg const KivNumExprArg: mixing mismatch Environments"},
      {[&] { i % j; },
       "KivIntExprArg operator % const KivIntExprArg const KivIntExprArg: mixing mismatch Environments"},
      {[&] {
         KivNumExpr h(x + 1.0);
         h += y;
       },
       "KivNumExpr& KivNumExpr::operator += const KivNumExprArg arg : mixing mismatch Environments"},
      {[&] {
         KivExpr h(x + 1.0);
         h += y;
       },
       "KivExpr& KivNumExpr::operator += const KivNumExprArg arg : mixing mismatch Environments"},
      {[&] {
         KivExpr h(x + 1.0);
         h += KivNumLinExprTerm(y, 2.0);
       },
       "KivExpr& KivExpr::operator += const KivNumLinExprTerm term : mixing mismatch Environments"},
  };
  for (const Case& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const KivWrongUsage& e) {
      // The whole text is compared, including the operator and operand types it names, so
      // rewording a message means changing its row here.
      EXPECT_STREQ(e.getMessage(), c.message);
    }
  }
  // The fixture ends only env. This environment must stay alive until the last row has run,
  // because y and j belong to it.
  other.end();
}

TEST_F(OperatorsTest, EvaluationOfProductNodes) {
  KivIntVar i(env, -10, 10, "i");
  KivIntVar j(env, -10, 10, "j");
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  RecordingAlgorithm alg(env.getImpl());
  alg.values[i.getImpl()] = -7;
  alg.values[j.getImpl()] = 3;
  alg.values[x.getImpl()] = 1;
  alg.values[y.getImpl()] = 4;
  // The remainder takes the sign of the dividend, as in C++: -7 = -2 * 3 - 1.
  EXPECT_EQ((i % j).getImpl()->eval(&alg), -1.0);
  // The sum is evaluated first: (-7 + 3) * 3 = -12.
  EXPECT_EQ(((i + j) * j).getImpl()->eval(&alg), -12.0);
  EXPECT_EQ((x / y).getImpl()->eval(&alg), 0.25);
  EXPECT_EQ((2.0 / y).getImpl()->eval(&alg), 0.5);
  EXPECT_TRUE(std::isinf((x / 0.0).getImpl()->eval(&alg)));
}

TEST_F(OperatorsTest, ProductNodeDisplayFollowsTheStyleBit) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  KivNumExprArg q = x / y;
  // As operands of a quotient, variables are displayed with their bounds, unlike in the linear
  // terms of the other tests.
  EXPECT_EQ(Show(q), "x[0..10]  / y[1..10] ");
  // The style bit belongs to the environment, not to one expression, so it changes every later
  // display in env until it is cleared.
  env.getImpl()->flags |= 0x20;
  EXPECT_EQ(Show(q), "( x[0..10] / y[1..10] ) ");
  env.getImpl()->flags &= ~KivInt(0x20);
}

TEST_F(OperatorsTest, CopyOfProductOverConstantsFolds) {
  KivEnv other;
  KivNumExprArg two(KivNumExpr(env, 2.0));
  KivNumExprArg three(KivNumExpr(env, 3.0));
  // The node is constructed directly because the * operator would already fold a constant factor.
  // This leaves the folding to getCopy, which must return a linear term with the constant 2 * 3 =
  // 6.
  auto* node = new (env.getImpl()) KivNumTimesI(env.getImpl(), two.getImpl(), three.getImpl());
  auto* copy = static_cast<KivNumExprI*>(other.getImpl()->getCopy(node));
  ASSERT_EQ(copy->getTypeInfo(), KivNumLinTermI::GetTypeInfo());
  EXPECT_EQ(copy->getConstant(), 6.0);
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  // Neither factor is constant, so nothing can fold and the copy must keep the product node.
  auto* general = new (env.getImpl()) KivNumTimesI(env.getImpl(), (x + 1.0).getImpl(), (y + 2.0).getImpl());
  auto* generalCopy = static_cast<KivNumExprI*>(other.getImpl()->getCopy(general));
  EXPECT_EQ(generalCopy->getTypeInfo(), KivNumTimesI::GetTypeInfo());
  other.end();
}

TEST_F(OperatorsTest, TimesConstantNodesFoldInSumsAndDifferences) {
  KivIntVar i(env, 0, 10, "i");
  KivIntVar j(env, 1, 10, "j");
  KivIntExpr m(i % j);
  KivIntExprI* base = m.getImpl();
  // Checks that the fold produced a times-constant node over the very node of m, then returns its
  // factor. It uses EXPECT because the fatal ASSERT macros cannot be used in a function that
  // returns a value.
  auto intFactor = [&](const KivIntExprArg& e) -> KivInt {
    EXPECT_TRUE(IsExactly<KivIntTimesCstI>(e));
    EXPECT_EQ(ImplAs<KivIntTimesCstI>(e)->getExpr(), base);
    return ImplAs<KivIntTimesCstI>(e)->getValue();
  };
  struct Case {
    std::function<KivIntExprArg()> build;
    KivInt factor;
  } intCases[] = {
      {[&] { return KivInt(3) * m + m; }, 4},
      {[&] { return m + KivInt(3) * m; }, 4},
      {[&] { return KivInt(2) * m + KivInt(5) * m; }, 7},
      {[&] { return KivInt(3) * m - m; }, 2},
      {[&] { return KivInt(5) * m - KivInt(2) * m; }, 3},
      {[&] { return m - KivInt(3) * m; }, -2},
  };
  // The factors add or subtract with a bare m counting as 1: 3 * m + m gives 4, and m - 3 * m
  // gives 1 - 3 = -2.
  for (const Case& c : intCases) EXPECT_EQ(intFactor(c.build()), c.factor);
  // m - m keeps m, times 0: where j is 0 the remainder, and so the difference, has no value. A
  // variable less itself is the constant 0.
  EXPECT_EQ(intFactor(m - m), 0);
  KivIntExprArg zero = i - i;
  ASSERT_TRUE(IsExactly<KivIntLinTermI>(zero));
  EXPECT_TRUE(ImplAs<KivIntLinTermI>(zero)->isConstant());
  // In numeric sums the integer nodes fold through the numeric builder.
  KivNumExprArg numeric = KivNumExprArg(KivInt(3) * m) + KivNumExprArg(m);
  // A times-constant node plus a bare m gives a numeric node here, although both operands are
  // integer expressions.
  ASSERT_TRUE(IsExactly<KivNumTimesCstI>(numeric));
  EXPECT_EQ(ImplAs<KivNumTimesCstI>(numeric)->getValue(), 4.0);
  KivNumExprArg both = KivNumExprArg(KivInt(2) * m) + KivNumExprArg(KivInt(5) * m);
  // With a times-constant node on both sides the result is still an integer node, 2 + 5 = 7, so it
  // can be cast back and checked with the integer helper.
  EXPECT_EQ(intFactor(KivIntExprArg(static_cast<KivIntExprI*>(both.getImpl()))), 7);
  // Nodes over different expressions are not folded.
  KivIntExpr n(j % i);
  EXPECT_TRUE(IsExactly<KivIntLinTermI>(KivInt(2) * m + KivInt(2) * n));
}

TEST_F(OperatorsTest, MixedIntegerAndNumericOperands) {
  KivNumVar x(env, 0, 10, "x");
  KivIntVar i(env, 0, 10, "i");
  KivIntVar j(env, 0, 10, "j");
  // A numeric variable plus an integer linear expression: the integer one is converted.
  KivNumExprArg a = KivNumExprArg(x) + KivNumExprArg(i + j);
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(a));
  EXPECT_EQ(Show(a), "x  + i  + j ");
  KivNumExprArg b = KivNumExprArg(i + j + KivInt(1)) + KivNumExprArg(x);
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(b));
  // The terms keep the order of the operands, so i and j now come before x; the constant is still
  // shown last.
  EXPECT_EQ(Show(b), "i  + j  + x  + 1 ");
  KivNumExprArg c = KivNumExprArg(i + KivInt(2)) + 0.5;
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(c));
  // The sum 2 + 0.5 does not fit an integer constant, so the integer expression must have become
  // numeric before the addition.
  EXPECT_EQ(c.getImpl()->getConstant(), 2.5);
  // Constants of either kind scale the other operand.
  KivNumExprArg three = KivNumExprArg(KivIntExpr(env, 3)) * KivNumExprArg(x);
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(three));
  EXPECT_EQ(ImplAs<KivNumLinTermI>(three)->getFirstTerm()->coefficient, 3.0);
  KivIntExprArg twice = KivIntExpr(env, 2) * KivIntExprArg(i);
  ASSERT_TRUE(IsExactly<KivIntLinTermI>(twice));
  EXPECT_EQ(ImplAs<KivIntLinTermI>(twice)->getFirstTerm()->coefficient, 2.0);
  // A numeric variable times an integer linear expression expands into quadratic cells.
  KivNumExprArg product = KivNumExprArg(x) * KivNumExprArg(i + j + KivInt(4));
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(product));
  // x * i and x * j are the two cells; the constant 4 gives the linear term 4 * x, checked next.
  EXPECT_EQ(QuadCells(ImplAs<KivNumLinTermI>(product)), 2);
  EXPECT_EQ(ImplAs<KivNumLinTermI>(product)->getFirstTerm()->coefficient, 4.0);
  // Integer quotients by a number go through the numeric form.
  KivNumExprArg half = KivNumExprArg(i + j) / 2.0;
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(half));
  EXPECT_EQ(Show(half), "0.5 * i  + 0.5 * j ");
  // NaN is not treated like a divisor of 0: the quotient still folds into a linear term, and NaN
  // is carried in the coefficient.
  KivNumExprArg nan = x / std::nan("");
  ASSERT_TRUE(IsExactly<KivNumLinTermI>(nan));
  EXPECT_TRUE(std::isnan(ImplAs<KivNumLinTermI>(nan)->getFirstTerm()->coefficient));
}

TEST_F(OperatorsTest, InPlaceAdditionsOfEveryOperandKind) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 1, 10, "y");
  KivIntVar i(env, 0, 10, "i");
  KivNumExpr h(x + 1.0);
  h += 2.0;
  EXPECT_EQ(Show(h), "x  + 3 ");
  EXPECT_EQ(h.getImpl()->getReferenceCount(), 1);
  KivIntExpr k(i + KivInt(1));
  k += KivInt(4);
  EXPECT_EQ(Show(k), "i  + 5 ");
  KivExpr e(x + 1.0);
  e += KivNumExprArg(i + KivInt(2));  // an integer linear expression is converted and absorbed
  e += KivNumExprArg(x / y);          // anything else becomes a part
  // 1 from x + 1 and 2 from i + 2: the integer expression's constant was absorbed too, and the
  // quotient added nothing to it.
  EXPECT_EQ(e.getLinTerm()->getConstant(), 3.0);
  ASSERT_NE(e.getLinTerm()->getFirstPart(), nullptr);
  EXPECT_TRUE(IsExactly<KivNumDivI>(KivExtractable(e.getLinTerm()->getFirstPart()->expr)));
  // A quadratic term with coefficient 0 adds nothing; another joins the quadratic part.
  e += KivNumQuadExprTerm(env.getImpl()->newQuadTermCell(x.getImpl(), y.getImpl(), 0.0));
  // The quadratic part is not even created for a coefficient of 0, so a null pointer, not an empty
  // part, is expected.
  EXPECT_EQ(e.getLinTerm()->getQuadPart(), nullptr);
  e += x * KivNumLinExprTerm(y, 2.0);
  ASSERT_NE(e.getLinTerm()->getQuadPart(), nullptr);
  KivQuadTermCell* cell = e.getLinTerm()->getQuadPart()->getCells().getFirst();
  // The variable of the linear term comes first in the cell and the left operand second, so the
  // pair is y, x although the product was written x * y.
  EXPECT_EQ(cell->first, y.getImpl());
  EXPECT_EQ(cell->second, x.getImpl());
  EXPECT_EQ(cell->coefficient, 2.0);
  EXPECT_EQ(QuadCells(e.getLinTerm()), 1);
  KivEnv other;
  KivNumVar z(other, 0, 1, "z");
  EXPECT_THROW(e += KivNumQuadExprTerm(other.getImpl()->newQuadTermCell(z.getImpl(), z.getImpl(), 1.0)), KivWrongUsage);
  // A failed sum leaves the named handle's expression and count as they were.
  KivIntVar w(other, 0, 1, "w");
  KivIntExprI* before = k.getImpl();
  // The check on environments must come before any change to k: after the exception the handle
  // still holds the same node, with a count of 1.
  EXPECT_THROW(k += w, KivWrongUsage);
  EXPECT_EQ(k.getImpl(), before);
  EXPECT_EQ(before->getReferenceCount(), 1);
  other.end();
}

}  // namespace

namespace {

constexpr KivInt kMin = std::numeric_limits<KivInt>::min();
constexpr KivInt kMax = std::numeric_limits<KivInt>::max();

// The factor of a times-constant node, or nothing when the expression is not one.
std::optional<KivInt> TimesFactor(const KivIntExprArg& e) {
  if (!IsExactly<KivIntTimesCstI>(e)) return std::nullopt;
  return ImplAs<KivIntTimesCstI>(e)->getValue();
}

// Integer extremes: no negation or sum overflows (the sanitizers stop on one), folds happen only
// when the combined factor is exact, and e - c wraps like e + c.
TEST_F(OperatorsTest, IntegerExtremesInDifferencesAndFolds) {
  KivIntVar i(env, 0, 10, "i");
  KivIntVar j(env, 0, 10, "j");
  KivIntExpr t((i + j) * i);  // a general product node, so that times-constant nodes are made over it
  struct Case {
    const char* name;
    std::function<KivIntExprArg()> build;
    std::optional<KivInt> factor;  // the folded factor, none when no fold may happen
  };
  // A fold is expected only where the combined factor fits a KivInt: 3 - 5 = -2 and -3 + 1 = -2
  // do. The others leave the range: kMin - 1 is below it, while 3 - kMin, 1 - kMin, kMax + 1 and
  // kMax + kMax are above it.
  const Case cases[] = {
      {"(t*3) - (t*5)", [&] { return t * 3 - t * 5; }, -2},
      {"(t*3) - (t*min)", [&] { return t * 3 - t * kMin; }, std::nullopt},
      {"(t*min) - t", [&] { return t * kMin - t; }, std::nullopt},
      {"t - (t*min)", [&] { return t - t * kMin; }, std::nullopt},
      {"(t*max) + t", [&] { return t * kMax + t; }, std::nullopt},
      {"(t*max) + (t*max)", [&] { return t * kMax + t * kMax; }, std::nullopt},
      {"(t*-3) + t", [&] { return t * -3 + t; }, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A row without a factor may end in two ways, with some unfolded expression or with an
    // overflow exception. A row with a factor must not throw.
    try {
      KivIntExprArg result = c.build();
      if (c.factor)
        EXPECT_EQ(TimesFactor(result), c.factor);
      else
        EXPECT_FALSE(TimesFactor(result).has_value());
    } catch (const KivIntExpr::KivOverflowOccurred&) {
      // An unfolded difference may scale by -1 beyond the exact range: refused, not wrapped.
      EXPECT_FALSE(c.factor.has_value());
    }
  }
  // kMin has no positive counterpart in its type; negated with wrapping it gives kMin again. That
  // is why subtracting it and adding it leave the same constant.
  KivIntExprArg minus = i - kMin;
  EXPECT_EQ(ImplAs<KivIntLinTermI>(minus)->getIntConstant(), kMin);  // wraps like i + kMin
  KivIntExprArg plus = i + kMin;
  EXPECT_EQ(ImplAs<KivIntLinTermI>(plus)->getIntConstant(), kMin);
}

TEST_F(OperatorsTest, BaseEvaluatorRefusesAnIntegerSumBeyondTheRange) {
  KivModelEvaluatorI evaluator(env.getImpl());
  // Each variable has a single possible value, so the sums below are fixed without setting any
  // values for the evaluator.
  KivIntVar one(env, 1, 1, "one");
  KivIntVar minusOne(env, -1, -1, "minusOne");
  // 1 + (kMax - 1) is exactly kMax, the largest sum that must still be accepted; the loop below
  // goes one step beyond each end of the range.
  KivIntExprArg atMax = one + (kMax - 1);
  EXPECT_EQ(evaluator.evaluate(atMax.getImpl()), kMax);
  for (KivIntExprArg beyond : {KivIntExprArg(one + kMax), KivIntExprArg(minusOne + kMin)}) {
    try {
      // Building the sums is allowed, since the constant alone still fits. Only the evaluation,
      // which adds the variable's value to it, must throw.
      evaluator.evaluate(beyond.getImpl());
      FAIL() << "expected KivOverflowOccurred";
    } catch (const KivIntExpr::KivOverflowOccurred& e) {
      EXPECT_STREQ(e.getMessage(), "overflow occurred in addition");
    }
  }
}

}  // namespace
