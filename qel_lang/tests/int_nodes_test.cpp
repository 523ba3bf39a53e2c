// Integer expression nodes: ranges of extracted integer expressions, narrowing into operands,
// folding by the builders, overflow and invalid expressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../src/eval/nodes/int_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/array_functions.h"
#include "kiv/comparison.h"
#include "kiv/conditional_expr.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Equals 2^53 - 1 and serves as both limits: an expression whose range is not known is expected to
// report [-IntNodesMax, IntNodesMax], and a result beyond either limit is expected to throw
// Overflow.
constexpr KivInt IntNodesMax = 9007199254740991;

// Gives each test its own environment and evaluator. Tests build an expression from var(), turn it
// into an evaluation node with node(), then read or narrow the node's range. Narrowing is observed
// by calling node() again on the operand variables, so the tests depend on getNode returning the
// same node for the same expression within one test.
class IntNodesTest : public ::testing::Test {
protected:
  // The order matters: the evaluator must be installed before DefaultOf is asked for it, because
  // the static_cast is unchecked and relies on the default being a KivQelModelEvaluatorI.
  IntNodesTest() {
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~IntNodesTest() override { env_.end(); }

  // Each call creates a new variable, so two calls with equal bounds are independent operands. A
  // test that wants to see a variable narrowed has to keep the handle.
  KivIntVar var(KivInt lo, KivInt hi) { return KivIntVar(env_, static_cast<KivNum>(lo), static_cast<KivNum>(hi)); }
  // The isInt check backs the static_cast below it. Floating-point expressions have to go through
  // evaluator->getNode directly, as AVariableNodeStandsForItsVariable does.
  KivEvalIntExprI* node(const KivIntExprArg& e) {
    KivEvalExprI* n = evaluator->getNode(e.getImpl());
    EXPECT_NE(n, nullptr);
    EXPECT_TRUE(n->isInt());
    return static_cast<KivEvalIntExprI*>(n);
  }
  void expectRange(KivEvalIntExprI* n, KivInt lo, KivInt hi, const std::string& what) {
    EXPECT_EQ(n->getIntMin(), lo) << what;
    EXPECT_EQ(n->getIntMax(), hi) << what;
  }

  KivEnv env_;
  KivQelModelEvaluatorI* evaluator;
};

TEST_F(IntNodesTest, ExtractedExpressionsComputeTheirRanges) {
  // Bounds come from the extreme combinations, with division truncating toward zero:
  // [-7,9]/[-3,-2] runs from 9/-2 = -4 to -7/-2 = 3. A divisor range that contains 0 along with
  // other values gives the full range. Sums of three or more operands, constants included, are
  // exact only once every operand is bound: [1,2]-[0,4]+7 could be 4 to 9 but reports the full
  // range.
  struct Case {
    const char* what;
    std::function<KivIntExprArg()> build;
    KivInt lo;
    KivInt hi;
  } cases[] = {
      {"[-2,2]*[-3,3]", [&] { return var(-2, 2) * var(-3, 3); }, -6, 6},
      {"[2,3]*[4,5]", [&] { return var(2, 3) * var(4, 5); }, 8, 15},
      {"[2,3]*-4", [&] { return var(2, 3) * -4; }, -12, -8},
      {"[7]/[2]", [&] { return KivDiv(var(7, 7), var(2, 2)); }, 3, 3},
      {"[-7]/[2]", [&] { return KivDiv(var(-7, -7), var(2, 2)); }, -3, -3},
      {"[-7,9]/[-3,-2]", [&] { return KivDiv(var(-7, 9), var(-3, -2)); }, -4, 3},
      {"x/[-3,5]", [&] { return KivDiv(var(1, 9), var(-3, 5)); }, -IntNodesMax, IntNodesMax},
      {"100/[3,5]", [&] { return KivDiv(100, var(3, 5)); }, 20, 33},
      {"[5,7]%[3]", [&] { return var(5, 7) % var(3, 3); }, 0, 2},
      {"[4,5]%[3]", [&] { return var(4, 5) % var(3, 3); }, 1, 2},
      {"[0,10]%[3]", [&] { return var(0, 10) % var(3, 3); }, 0, 2},
      {"[-7,5]%[-3,4]", [&] { return var(-7, 5) % var(-3, 4); }, -3, 3},
      {"[-2,2]+[-3,3]", [&] { return var(-2, 2) + var(-3, 3); }, -5, 5},
      {"[1,2]-[0,4]", [&] { return var(1, 2) - var(0, 4); }, -3, 2},
      {"[1,2]+7", [&] { return var(1, 2) + 7; }, 8, 9},
      {"[1,2]-[0,4]+7: n-ary, unbound", [&] { return var(1, 2) - var(0, 4) + 7; }, -IntNodesMax, IntNodesMax},
      {"[3]-[1]+7: n-ary, bound", [&] { return var(3, 3) - var(1, 1) + 7; }, 9, 9},
      {"[1]+[2]+[3]", [&] { return var(1, 1) + var(2, 2) + var(3, 3); }, 6, 6},
      {"unbound n-ary sum", [&] { return var(1, 1) + var(2, 2) + var(0, 3); }, -IntNodesMax, IntNodesMax},
      {"max([2,3],[4,5])",
       [&] {
         // The maximum takes the largest lower bound and the largest upper bound: max(2,4) = 4 and
         // max(3,5) = 5.
         KivIntExprArray a(env_, 0);
         a.add(var(2, 3));
         a.add(var(4, 5));
         return KivMax(a);
       },
       4, 5},
      {"min([2,3],[1,5],[6,6])",
       [&] {
         // The minimum takes the smallest of each: lower bounds 2, 1, 6 give 1, and upper bounds
         // 3, 5, 6 give 3.
         KivIntExprArray a(env_, 0);
         a.add(var(2, 3));
         a.add(var(1, 5));
         a.add(var(6, 6));
         return KivMin(a);
       },
       1, 3},
  };
  for (const Case& c : cases) expectRange(node(c.build()), c.lo, c.hi, c.what);
}

TEST_F(IntNodesTest, ModuloRangeHoldsEveryRemainder) {
  // Crosses dividends [-7,-1], [0,6], [3,9] with divisors [-4,-1], [-1,2], [2,5]. The middle
  // divisor range contains 0, so the range must still be computable there and only the point y = 0
  // is skipped. The check is containment, so a wider range than needed passes.
  for (KivInt xlo : {-7, 0, 3})
    for (KivInt ylo : {-4, -1, 2}) {
      KivInt xhi = xlo + 6, yhi = ylo + 3;
      KivEvalIntExprI* n = node(var(xlo, xhi) % var(ylo, yhi));
      for (KivInt x = xlo; x <= xhi; ++x)
        for (KivInt y = ylo; y <= yhi; ++y) {
          if (y == 0) continue;
          EXPECT_LE(n->getIntMin(), x % y) << x << " % " << y;
          EXPECT_GE(n->getIntMax(), x % y) << x << " % " << y;
        }
    }
}

// Bound operands give a bound remainder, with the dividend's sign (truncating division); over a
// fixed divisor and dividends of one sign the range is exactly the remainders' span.
TEST_F(IntNodesTest, ModuloOfAFixedDivisor) {
  struct Case {
    KivInt x, y, r;
  } cases[] = {{-7, 3, -1}, {7, -3, 1}, {-7, -3, -1},        {7, 3, 1},
               {0, -5, 0},  {-6, 3, 0}, {IntNodesMax, 2, 1}, {-IntNodesMax, 2, -1}};
  for (const Case& c : cases) {
    KivEvalIntExprI* n = node(var(c.x, c.x) % var(c.y, c.y));
    EXPECT_EQ(n->getIntMin(), c.r) << c.x << " % " << c.y;
    EXPECT_EQ(n->getIntMax(), c.r) << c.x << " % " << c.y;
  }
  for (KivInt xlo = -9; xlo <= 9; ++xlo)
    for (KivInt width : {0, 1, 2, 5})
      for (KivInt y : {-4, -3, 2, 3}) {
        const KivInt xhi = xlo + width;
        // Exact spans are expected only for dividends of one sign. Ranges that merely touch 0,
        // such as [-2,0], stay in.
        if (xlo < 0 && xhi > 0) continue;
        // The expected span is enumerated with C++ %, which truncates as well. Dividends 4..5 over
        // 3 give 1 and 2, so [1,2]; 5..7 give 2, 0, 1, so the span wraps to [0,2].
        KivInt lo = xlo % y, hi = lo;
        for (KivInt x = xlo; x <= xhi; ++x) lo = std::min(lo, x % y), hi = std::max(hi, x % y);
        KivEvalIntExprI* n = node(var(xlo, xhi) % var(y, y));
        EXPECT_EQ(n->getIntMin(), lo) << xlo << ".." << xhi << " % " << y;
        EXPECT_EQ(n->getIntMax(), hi) << xlo << ".." << xhi << " % " << y;
      }
}

TEST_F(IntNodesTest, OverflowAndInvalidExpressions) {
  // The product's upper end is 2^60, which fits a 64-bit integer but lies beyond IntNodesMax.
  // Overflow is expected even though the minimum asked for would be 1.
  KivInt big = KivInt{1} << 30;
  EXPECT_THROW(node(var(1, big) * var(1, big))->getIntMin(), KivAdvModelEvaluator::Overflow);
  // One past the limit: IntNodesMax - 1 + 2.
  EXPECT_THROW(node(var(IntNodesMax - 1, IntNodesMax - 1) + var(2, 2))->getIntMin(), KivAdvModelEvaluator::Overflow);
  struct Case {
    const char* what;
    std::function<KivIntExprArg()> build;
    std::int32_t kind;
  } cases[] = {
      {"x / [0]", [&] { return KivDiv(var(1, 5), var(0, 0)); }, 1},
      {"x % [0]", [&] { return var(1, 5) % var(0, 0); }, 0},
  };
  for (const Case& c : cases) {
    // Extraction stays outside the try block: a divisor variable bound to 0 must still give a
    // node, and the exception is expected only when the range is asked for.
    KivEvalIntExprI* n = node(c.build());
    try {
      n->getIntMin();
      ADD_FAILURE() << c.what;
    } catch (const KivInvalidExpression& e) {
      EXPECT_EQ(e.getKind(), c.kind) << c.what;
    }
  }
  // A constant divisor 0 is refused by the builder.
  EXPECT_THROW(evaluator->makeIntDiv(nullptr, node(var(1, 5)), evaluator->makeIntConst(0)), KivInvalidExpression);
}

TEST_F(IntNodesTest, NarrowingReachesTheOperands) {
  {
    KivIntVar x = var(-5, 5), y = var(2, 4);
    // y = 4 would need x = 1.5, so x is at least 2, and y = 2 gives x at most 3. The solutions
    // then leave y only 2 or 3, yet y is expected to stay [2,4]: one narrowing is not repeated
    // until nothing changes.
    node(x * y)->setIntRange(6, 6);
    expectRange(node(x), 2, 3, "x of x*y = 6");
    expectRange(node(y), 2, 4, "y of x*y = 6");
  }
  {
    KivIntVar x = var(-5, 5), y = var(2, 4), z = var(-1, 1);
    node(x * y)->setIntRange(0, 0);
    expectRange(node(x), 0, 0, "x*y = 0 with y excluding 0");
    // Depends on the step above having fixed x to 0. The product is then 0 for any z, so nothing
    // may be removed from z.
    node(z * x)->setIntRange(0, 0);
    expectRange(node(z), -1, 1, "z keeps its range: x is 0");
  }
  {
    KivIntVar x = var(-10, 10);
    // The values -2..2 are impossible, but a range cannot hold a hole, so only the outer bounds
    // move.
    evaluator->makeNode<KivEvalIntAbsI>(evaluator, nullptr, node(x))->setIntRange(3, 5);
    expectRange(node(x), -5, 5, "abs(x) in [3,5]");
    KivIntVar w = var(-2, 10);
    // Here the lower bound -2 has absolute value 2, below 3, so no negative value fits and the
    // lower bound jumps across the hole to 3.
    evaluator->makeNode<KivEvalIntAbsI>(evaluator, nullptr, node(w))->setIntRange(3, 5);
    expectRange(node(w), 3, 5, "abs(w) in [3,5], w's lower bound inside the hole");
  }
  {
    KivIntVar x = var(-10, 10);
    auto* square = evaluator->makeNode<KivEvalIntSquareI>(evaluator, nullptr, node(x));
    expectRange(square, 0, 100, "square");
    // 4 squared is 16, above 10, so x is cut to [-3,3]. The small values whose squares are below 5
    // remain inside, as with abs.
    square->setIntRange(5, 10);
    expectRange(node(x), -3, 3, "square(x) in [5,10]");
    KivIntVar y = var(-10, 10);
    auto* other = evaluator->makeNode<KivEvalIntSquareI>(evaluator, nullptr, node(y));
    EXPECT_THROW(other->setIntMax(-1), KivWongJump);
  }
  {
    KivIntVar x = var(0, 10), y = var(0, 3);
    // The divisor y + 1 lies in [1,4], so the smallest dividend with quotient 3 is 3 * 1 = 3. The
    // upper side allows up to 15 and says nothing new about x.
    node(KivDiv(x, y + 1))->setIntRange(3, 3);
    EXPECT_GE(node(x)->getIntMin(), 3);
  }
  {
    // A sum with a full-range operand does not narrow.
    KivIntVar x = var(-IntNodesMax, IntNodesMax), y = var(0, 5);
    node(x + y)->setIntRange(0, 3);
    expectRange(node(y), 0, 5, "y of a sum with a full operand");
    KivIntVar a = var(0, 10), b = var(0, 5);
    // Each lower bound is 12 minus the other's maximum: a >= 12 - 5 = 7 and b >= 12 - 10 = 2. The
    // requested maximum 20 is above the reachable 15 and has no effect.
    node(a + b)->setIntRange(12, 20);
    expectRange(node(a), 7, 10, "a of a + b >= 12");
    expectRange(node(b), 2, 5, "b of a + b >= 12");
  }
}

TEST_F(IntNodesTest, ArrayMaximumNarrowsTheOnlyCandidate) {
  // The vector holds copies of the variable handles, which refer to the same variables, so
  // narrowing through the maximum shows up on the caller's a, b and c.
  auto maxOf = [&](std::vector<KivIntVar> vars) {
    KivIntExprArray a(env_, 0);
    for (const KivIntVar& v : vars) a.add(v);
    return node(KivMax(a));
  };
  KivIntVar a = var(0, 3), b = var(0, 9), c = var(1, 4);
  // a stops at 3 and c at 4, so only b can bring the maximum to 6. With two candidates, as below,
  // either one could do it and neither may be narrowed.
  maxOf({a, b, c})->setIntMin(6);
  expectRange(node(b), 6, 9, "the only operand that reaches 6");
  KivIntVar d = var(0, 3), e = var(0, 9), f = var(1, 8);
  maxOf({d, e, f})->setIntMin(6);
  expectRange(node(e), 0, 9, "two candidates: nothing");
  expectRange(node(f), 1, 8, "two candidates: nothing");
  KivIntVar g = var(0, 3), h = var(0, 9);
  // An upper bound on the maximum holds for each operand, so no search for a candidate is needed.
  // It fails when an operand's minimum is already above it, as 5 and 6 are above 4 below.
  maxOf({g, h})->setIntMax(2);
  expectRange(node(h), 0, 2, "every operand bounded above");
  KivIntVar i = var(5, 9), j = var(6, 8);
  EXPECT_THROW(maxOf({i, j})->setIntMax(4), KivWongJump);

  auto* emptyMax = evaluator->makeNode<KivEvalIntMaxArrayI>(evaluator, nullptr, 0, nullptr);
  // The empty minimum yields the same lower limit as the empty maximum, not the upper limit.
  auto* emptyMin = evaluator->makeNode<KivEvalIntMinArrayI>(evaluator, nullptr, 0, nullptr);
  expectRange(emptyMax, -IntNodesMax, -IntNodesMax, "empty maximum");
  expectRange(emptyMin, -IntNodesMax, -IntNodesMax, "empty minimum");
}

TEST_F(IntNodesTest, SumsKeepConstantsSecondAndExtractionFolds) {
  KivEvalIntExprI* x = node(var(0, 5));
  KivEvalIntExprI* two = evaluator->makeIntConst(2);
  // The sum node puts a constant operand second.
  auto* pair = evaluator->makeNode<KivEvalIntSumI>(evaluator, nullptr, two, x);
  EXPECT_EQ(pair->getLeft(), x);
  EXPECT_EQ(pair->getRight(), two);

  // Extraction folds too: x * 1 is x's node, 3 * 0 + x is x's node.
  KivIntVar v = var(0, 5);
  // Compares node pointers, not ranges: folding must hand back the variable's own node and create
  // no wrapper around it.
  EXPECT_EQ(node(v * 1), node(v));
  EXPECT_EQ(node(v * 0 + v), node(v));
}

TEST_F(IntNodesTest, ConditionalFollowsABoundCondition) {
  KivEvalIntExprI* thenNode = node(var(1, 3));
  KivEvalIntExprI* elseNode = node(var(7, 9));
  // A 0/1 variable acts as the condition: 0 selects the else branch, and while both values remain
  // the range is the union of the branches.
  KivEvalIntExprI* condition = node(var(0, 1));
  auto* conditional =
      evaluator->makeNode<KivEvalConditionalIntExprI>(evaluator, nullptr, condition, thenNode, elseNode);
  expectRange(conditional, 1, 9, "undecided");
  conditional->setIntRange(2, 8);
  expectRange(thenNode, 1, 3, "undecided: no narrowing");
  condition->setIntRange(0, 0);
  // The upper bound is 9, not 8: the range set while the condition was undecided is not
  // remembered. It has to be set again before it reaches the else branch.
  expectRange(conditional, 7, 9, "else");
  conditional->setIntRange(2, 8);
  expectRange(elseNode, 7, 8, "else narrowed");

  // Extracted: the union of the branches while the condition is undecided.
  KivIntVar x = var(0, 5), y = var(0, 5), a = var(1, 3), b = var(7, 9);
  KivConstraint equal = x == y;
  auto* extracted = node(KivIntExprArg(
      new (env_.getImpl()) KivConditionalIntSetExprI(env_.getImpl(), equal.getImpl(), a.getImpl(), b.getImpl())));
  EXPECT_TRUE(extracted->isType(KivEvalConditionalIntExprI::GetTypeInfo()));
  expectRange(extracted, 1, 9, "extracted conditional");
  // With x at 0 and y in [4,5] the ranges are disjoint, which decides the equality as false
  // without y being bound.
  node(x)->setIntRange(0, 0);
  node(y)->setIntRange(4, 5);
  expectRange(extracted, 7, 9, "x == y is false");
}

}  // namespace

namespace {

TEST_F(IntNodesTest, AVariableNodeStandsForItsVariable) {
  KivIntVar x = var(0, 4);
  KivNumVar y(env_, 0.5, 2.5);
  EXPECT_EQ(node(x)->getSubstitutionAsValue(), x.getImpl());
  // Cast by hand because node() expects an integer node.
  auto* f = static_cast<KivEvalNumExprI*>(evaluator->getNode(y.getImpl()));
  EXPECT_EQ(f->getSubstitutionAsValue(), y.getImpl());
  // A computed node stands for no object.
  EXPECT_EQ(node(x + 1)->getSubstitutionAsValue(), nullptr);
}

}  // namespace

namespace {

// A sum with coefficients over variable nodes: its range, against the enumeration of small boxes;
// its values near and beyond the limits; and its narrowing, which keeps every solution of the box.
class ScaledSumTest : public IntNodesTest {
protected:
  // Takes one coefficient per variable; the count comes from vars alone, so coefficients must be
  // at least as long. The operand array is allocated from the evaluator because the node is used
  // after this function returns. Callers pass temporary coefficient vectors and use the node
  // later, so the tests rely on it not reading that vector after construction.
  KivEvalIntScaledSumI* scaledSum(const std::vector<KivIntVar>& vars, const std::vector<KivInt>& coefficients,
                                  KivInt constant) {
    const auto n = static_cast<KivInt>(vars.size());
    auto** operands = static_cast<KivEvalIntExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalIntExprI*) * n));
    for (KivInt i = 0; i < n; ++i) operands[i] = node(vars[static_cast<std::size_t>(i)]);
    return evaluator->makeNode<KivEvalIntScaledSumI>(evaluator, nullptr, n, operands, coefficients.data(), constant);
  }
};

TEST_F(ScaledSumTest, RangesAndNarrowingsMatchTheEnumeration) {
  // The fixed seed makes each run draw the same boxes, so the round number in a failure message
  // identifies the case. The loop stops after the first failing round.
  std::mt19937 random(20270104);
  for (int round = 0; round < 200 && !HasFailure(); ++round) {
    const std::size_t n = 1 + random() % 2;
    std::vector<KivInt> coefficients, lows, highs;
    std::vector<KivIntVar> vars;
    for (std::size_t i = 0; i < n; ++i) {
      // Coefficients lie in -4..4, zero included; lower bounds lie in -3..3, and each box side
      // holds one to four values.
      coefficients.push_back(static_cast<KivInt>(random() % 9) - 4);
      lows.push_back(static_cast<KivInt>(random() % 7) - 3);
      highs.push_back(lows.back() + static_cast<KivInt>(random() % 4));
      vars.push_back(var(lows.back(), highs.back()));
    }
    // A constant makes a third operand for two variables, whose sum would stay full until bound.
    const KivInt constant = n == 1 ? static_cast<KivInt>(random() % 11) - 5 : 0;
    // Every point of the box and its value.
    std::vector<std::pair<std::vector<KivInt>, KivInt>> points{{{}, constant}};
    for (std::size_t i = 0; i < n; ++i) {
      std::vector<std::pair<std::vector<KivInt>, KivInt>> next;
      for (const auto& [at, value] : points)
        for (KivInt v = lows[i]; v <= highs[i]; ++v) {
          std::vector<KivInt> longer = at;
          longer.push_back(v);
          next.emplace_back(longer, value + coefficients[i] * v);
        }
      points = std::move(next);
    }
    KivInt lo = points.front().second, hi = lo;
    for (const auto& point : points) {
      lo = std::min(lo, point.second);
      hi = std::max(hi, point.second);
    }
    KivEvalIntScaledSumI* sum = scaledSum(vars, coefficients, constant);
    const std::string what = "round " + std::to_string(round);
    expectRange(sum, lo, hi, what);
    // A narrowing to a part of the range keeps every point whose value lies in it, and fails only
    // when there is none.
    const KivInt from = lo + static_cast<KivInt>(random() % static_cast<unsigned>(hi - lo + 1));
    const KivInt to = from + static_cast<KivInt>(random() % static_cast<unsigned>(hi - from + 1));
    // This can be false even inside [lo, hi], because values may leave gaps: 2x over x in [0,1]
    // takes 0 and 2 but not 1.
    const bool any = std::any_of(points.begin(), points.end(),
                                 [&](const auto& point) { return point.second >= from && point.second <= to; });
    try {
      sum->setIntRange(from, to);
    } catch (const KivWongJump&) {
      // A throw is accepted only without solutions. The reverse is not demanded: a narrowing that
      // misses an empty case passes, since the loop below then finds no point to check.
      EXPECT_FALSE(any) << what;
      continue;
    }
    for (const auto& [at, value] : points) {
      if (value < from || value > to) continue;
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_GE(at[i], node(vars[i])->getIntMin()) << what;
        EXPECT_LE(at[i], node(vars[i])->getIntMax()) << what;
      }
    }
  }
  // 3x - 2y in [8, 10] over x in [0, 4], y in [1, 2]: x is 4, y keeps its range.
  KivIntVar x = var(0, 4), y = var(1, 2);
  KivEvalIntScaledSumI* sum = scaledSum({x, y}, {3, -2}, 0);
  expectRange(sum, -4, 10, "3x - 2y");
  // With y at least 1, 3x >= 8 + 2 = 10 gives x >= 4 after rounding up. At x = 4, y = 1 gives 10
  // and y = 2 gives 8, so both values of y stay.
  sum->setIntRange(8, 10);
  expectRange(node(x), 4, 4, "x of 3x - 2y >= 8");
  expectRange(node(y), 1, 2, "y of 3x - 2y >= 8");
  KivIntVar z = var(0, 1);
  // 5z is 0 or 5, so [2,4] overlaps the range [0,5] but holds no value.
  EXPECT_THROW(scaledSum({z}, {5}, 0)->setIntRange(2, 4), KivWongJump);
}

TEST_F(ScaledSumTest, OnlyATotalBeyondTheLimitsOverflows) {
  const KivInt m = IntNodesMax;
  // Bound: maxint * 2 - maxint is maxint; maxint * 3 - maxint is beyond.
  expectRange(scaledSum({var(2, 2)}, {m}, -m), m, m, "2 maxint - maxint");
  EXPECT_THROW(scaledSum({var(3, 3)}, {m}, -m)->getIntMin(), KivAdvModelEvaluator::Overflow);
  // The partial sum m + m passes the limit, but only the final total counts. The same sum with
  // constant 1 ends at m + 1 and must throw.
  expectRange(scaledSum({var(1, 1), var(1, 1), var(1, 1)}, {m, m, -m}, 0), m, m, "three operands");
  EXPECT_THROW(scaledSum({var(1, 1), var(1, 1), var(1, 1)}, {m, m, -m}, 1)->getIntMin(),
               KivAdvModelEvaluator::Overflow);
  // The total is -m + (-m + 1) + (m - 1) = -m, exactly the lower limit.
  expectRange(scaledSum({var(-1, -1), var(1, 1)}, {m, -m + 1}, m - 1), -m, -m, "down to -maxint");
  // Not bound: a range beyond the limits is cut to them, without narrowing.
  KivIntVar x = var(0, 3);
  KivEvalIntScaledSumI* wide = scaledSum({x}, {m}, -m);
  expectRange(wide, -m, m, "maxint x - maxint, x in [0, 3]");
  // Solving exactly would give x >= 1, but the true upper end 2m was cut to m, so x must stay
  // untouched.
  wide->setIntRange(0, m);
  expectRange(node(x), 0, 3, "no narrowing from a cut range");
  // More than two operands not all bound: the full range.
  expectRange(scaledSum({var(0, 1), var(1, 1)}, {2, 3}, 1), -m, m, "three operands, one not bound");
  expectRange(scaledSum({var(0, 1), var(1, 1)}, {2, 3}, 0), 3, 5, "two operands, one not bound");
}

}  // namespace
