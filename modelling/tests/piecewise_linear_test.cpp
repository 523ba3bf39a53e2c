// Tests of piecewise-linear expressions: both forms, jumps evaluated from either side, the absent
// operand, display, copies and refusal of malformed arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "funcs_test_support.h"

using namespace funcs_test;

namespace {

class PiecewiseLinearTest : public FuncsTest {
protected:
  // Builds the array in the fixture's environment from size 0, so array({}) gives a valid handle
  // with no elements. That differs from KivNumArray(), an empty handle, which is refused when the
  // expression is built.
  KivNumArray array(std::vector<KivNum> values) {
    KivNumArray a(env, 0);
    for (KivNum v : values) a.add(v);
    return a;
  }
  // f(v) for the node over a variable.
  KivNum at(const KivNumExprArg& node, KivNum v) {
    // The algorithm is shared by the whole fixture; each call overwrites the value of x before
    // evaluating.
    alg.set(x, v);
    return node.getImpl()->eval(&alg);
  }
  KivNumVar x = numVar(-1000, 1000, "x");
  ValueAlgorithm alg{impl()};
};

TEST_F(PiecewiseLinearTest, SlopesFormAroundTheAnchor) {
  // Two breakpoints split the line into three slopes: 0 below 0, 1 from 0 to 10, 2 above 10. With
  // f(0) = 0, f(12) = 10 + 2 * 2 = 14.
  KivNumExprArg f = KivPiecewiseLinear(x, array({0, 10}), array({0, 1, 2}), 0, 0);
  struct Case {
    KivNum in;
    KivNum out;
  };
  for (Case c : std::vector<Case>{{-5, 0}, {0, 0}, {5, 5}, {10, 10}, {12, 14}}) EXPECT_EQ(at(f, c.in), c.out) << c.in;
  // Anchored elsewhere: the same function shifted to pass through the anchor.
  KivNumExprArg g = KivPiecewiseLinear(x, array({0, 10}), array({0, 1, 2}), 10, 10);
  for (Case c : std::vector<Case>{{-5, 0}, {5, 5}, {12, 14}}) EXPECT_EQ(at(g, c.in), c.out) << c.in;
  EXPECT_FALSE(f.getImpl()->isIntegerValued());
}

TEST_F(PiecewiseLinearTest, JumpsFromEitherSide) {
  // A repeated breakpoint is a jump, and the slope between the pair is its height. From the anchor
  // (0, 0) the function stays 0 up to 5, rises by 3 there, then has slope 1, so f(7) = 3 + 2 = 5.
  KivNumExprArg left = KivPiecewiseLinear(x, array({5, 5}), array({0, 3, 1}), 0, 0);
  EXPECT_EQ(at(left, 4), 0);
  EXPECT_EQ(at(left, 5), 3);
  EXPECT_EQ(at(left, 7), 5);
  // The anchor now lies right of the jump, so the height is taken off on the way left: 8 - 5 = 3
  // just right of 5, then 0 below it.
  KivNumExprArg right = KivPiecewiseLinear(x, array({5, 5}), array({0, 3, 1}), 10, 8);
  EXPECT_EQ(at(right, 4), 0);
  EXPECT_EQ(at(right, 7), 5);
  EXPECT_EQ(at(right, 10), 8);
}

TEST_F(PiecewiseLinearTest, PointsFormWithOuterSlopes) {
  KivNumExprArg f = KivPiecewiseLinear(x, 0, array({0, 10}), array({0, 10}), 2);
  struct Case {
    KivNum in;
    KivNum out;
  };
  for (Case c : std::vector<Case>{{-3, 0}, {4, 4}, {10, 10}, {11, 12}}) EXPECT_EQ(at(f, c.in), c.out) << c.in;
  // Before the first point the slope runs backwards: f(-2) = 5 + (-1) * (-2) = 7. Between (1, 7)
  // and (3, 3) the value at 2 is 5, and past the end f(5) = 3 + 0.5 * 2 = 4.
  KivNumExprArg steep = KivPiecewiseLinear(x, -1, array({0, 1, 3}), array({5, 7, 3}), 0.5);
  EXPECT_EQ(at(steep, -2), 7);
  EXPECT_EQ(at(steep, 2), 5);
  EXPECT_EQ(at(steep, 5), 4);
}

TEST_F(PiecewiseLinearTest, AbsentOperandCountsAsZero) {
  // The builder function refuses an empty operand, so the node is made directly with a null one.
  auto* node = new (impl()) KivExprPiecewiseLinearI(impl(), nullptr, KivExprPiecewiseLinearI::PointsForm,
                                                    array({0, 10}).getImpl(), array({3, 13}).getImpl(), 0, 0);
  EXPECT_EQ(node->eval(&alg), 3);
  EXPECT_EQ(Show(node), "piecewiselinear(0 , 0, [0, 10], [3, 13], 0)");
  node->end();
}

TEST_F(PiecewiseLinearTest, DisplayBuildersAndCopies) {
  KivNumArray breakpoints = array({0, 10});
  KivNumArray slopes = array({0, 1, 2});
  KivNumExprArg f = KivPiecewiseLinear(x, breakpoints, slopes, 0, 0);
  const std::string X = Show(x);
  EXPECT_EQ(Show(f), "piecewiselinear(" + X + ", [0, 10], [0, 1, 2], 0, 0)");
  EXPECT_EQ(ShowVerbose(impl(), [&](std::ostream& os) { f.getImpl()->display(os); }), Show(f));
  KivNumExprArg g = KivPiecewiseLinear(x, 1, breakpoints, array({0, 10}), 2);
  EXPECT_EQ(Show(g), "piecewiselinear(" + X + ", 1, [0, 10], [0, 10], 2)");

  // The node owns copies of the arrays.
  auto* node = static_cast<KivExprPiecewiseLinearI*>(f.getImpl());
  EXPECT_NE(node->getPoints().getImpl(), breakpoints.getImpl());
  // If the node shared this array, slope 1 would now reach up to 100 and f(12) would be 12 instead
  // of 14.
  breakpoints[1] = 100;
  EXPECT_EQ(at(f, 12), 14);

  KivEnv target;
  // Copying into another environment takes the operand along. The copy lives in target, so it is
  // examined before target ends.
  auto* copy = static_cast<KivExprPiecewiseLinearI*>(target.getImpl()->getCopy(node));
  EXPECT_EQ(copy->getForm(), KivExprPiecewiseLinearI::SlopesForm);
  EXPECT_EQ(copy->getExpr()->getEnv(), target.getImpl());
  EXPECT_EQ(copy->getValues().getSize(), 3);
  EXPECT_EQ(copy->valueAt(12), 14);
  target.end();

  EXPECT_THROW(KivPiecewiseLinear(KivNumExprArg(), breakpoints, slopes, 0, 0), KivEmptyHandleException);
  EXPECT_THROW(KivPiecewiseLinear(x, KivNumArray(), slopes, 0, 0), KivEmptyHandleException);
  EXPECT_THROW(KivPiecewiseLinear(x, 0, breakpoints, KivNumArray(), 0), KivEmptyHandleException);
}

TEST_F(PiecewiseLinearTest, MalformedArraysAreRefusedAtEvaluation) {
  // Two breakpoints need three slopes; the builder accepts two, and the mismatch shows up when the
  // node is evaluated.
  KivNumExprArg slopes = KivPiecewiseLinear(x, array({0, 10}), array({1, 2}), 0, 0);
  EXPECT_THROW(at(slopes, 3), KivWrongUsage);
  KivNumExprArg points = KivPiecewiseLinear(x, 0, array({0, 10}), array({1}), 0);
  EXPECT_THROW(at(points, 3), KivWrongUsage);
  // The sizes agree here, but there is no point to start from.
  KivNumExprArg none = KivPiecewiseLinear(x, 0, array({}), array({}), 0);
  EXPECT_THROW(at(none, 3), KivWrongUsage);
}

}  // namespace
