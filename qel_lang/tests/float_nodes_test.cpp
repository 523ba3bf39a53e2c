// Float expression nodes and numeric comparisons: ranges of extracted expressions, narrowing into
// operands, folding by the builders and the extractors, invalid expressions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../src/eval/nodes/constraint_nodes.h"
#include "../src/eval/nodes/float_nodes.h"
#include "../src/eval/nodes/int_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/array_functions.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/expander.h"
#include "kiv/linear_expr.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/range_constraint.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

constexpr KivNum Inf = INFINITY;

// GoogleTest builds a fresh fixture for each test, so every test has its own environment and
// evaluator and bounds narrowed in one test cannot reach another. Within a test, node() is called
// again on the same variable to read the bounds a narrowing left.
class FloatNodesTest : public ::testing::Test {
protected:
  FloatNodesTest() {
    // The order matters: the expander factory and the model evaluator are installed before
    // DefaultOf is asked for the evaluator, because the cast below holds only when that evaluator
    // is a KivQelModelEvaluatorI.
    env_.getImpl()->setExpanderFactory(&KivMakeDefaultExpander);
    KivQelInstallModelEvaluator(env_.getImpl());
    evaluator = static_cast<KivQelModelEvaluatorI*>(KivAdvModelEvaluatorI::DefaultOf(env_.getImpl()));
  }
  ~FloatNodesTest() override { env_.end(); }

  KivNumVar var(KivNum lo, KivNum hi) { return KivNumVar(env_, lo, hi); }
  KivIntVar ivar(KivInt lo, KivInt hi) { return KivIntVar(env_, static_cast<KivNum>(lo), static_cast<KivNum>(hi)); }
  // The expectation is non-fatal: a null node is reported, but the pointer is still returned and
  // the caller goes on with it.
  KivEvalNumExprI* node(const KivNumExprArg& e) {
    KivEvalNumExprI* n = KivEvalAsNum(evaluator->getNode(e.getImpl()));
    EXPECT_NE(n, nullptr);
    return n;
  }
  // This overload takes a bare extractable, such as that of a constraint, and makes no null check;
  // the caller has to.
  KivEvalNumExprI* node(KivExtractableI* e) { return KivEvalAsNum(evaluator->getNode(e)); }
  // EXPECT_DOUBLE_EQ tolerates a few units in the last place, which the computed ends need, and an
  // infinity matches itself. A NaN end matches nothing and has to be tested with isnan.
  static void expectRange(KivEvalNumExprI* n, KivNum lo, KivNum hi, const std::string& what) {
    KivNum a = 0, b = 0;
    n->getRange(a, b);
    EXPECT_DOUBLE_EQ(a, lo) << what;
    EXPECT_DOUBLE_EQ(b, hi) << what;
  }
  KivEvalNumExprI* unary(KivEvalNumExprI* x, const std::function<KivEvalNumExprI*(KivEvalNumExprI*)>& make) {
    return make(x);
  }
  // Constructs the node class directly, without the evaluator's make builders and their folding
  // and sharing, and with a null extractable. The operand types are deduced, so calls spell them
  // out, as with KivInt{0} or a null pointer cast to the array type.
  template <class Node, class... Operands>
  Node* make(Operands... operands) {
    return evaluator->makeNode<Node>(evaluator, nullptr, operands...);
  }

  KivEnv env_;
  // Obtained from env_ and not deleted here; the destructor only ends the environment.
  KivQelModelEvaluatorI* evaluator;
};

TEST_F(FloatNodesTest, ExtractedExpressionsComputeTheirRanges) {
  // The products and quotients of intervals come from their corners: [-2,3]*[-1,4] has the corners
  // 2, -8, -3 and 12, hence [-8,12]; [-6,2]/[-2,-1] has 3, 6, -1 and -2, hence [-2,6]. The cases
  // marked unbound expect the whole line, since those nodes give a tighter range only for bound
  // operands.
  struct Case {
    const char* what;
    // A function rather than a finished expression, so that the variables of a case are created
    // only when the loop reaches it.
    std::function<KivNumExprArg()> build;
    KivNum lo;
    KivNum hi;
  } cases[] = {
      {"[1,2]*[3,4]", [&] { return var(1, 2) * var(3, 4); }, 3, 8},
      {"[-2,3]*[-1,4]", [&] { return var(-2, 3) * var(-1, 4); }, -8, 12},
      {"[1,2]*2.5", [&] { return var(1, 2) * 2.5; }, 2.5, 5},
      {"[1,2]+[0.5,1]", [&] { return var(1, 2) + var(0.5, 1); }, 1.5, 3},
      {"[1,2]+[0.5,1]+0.25: n-ary, unbound", [&] { return var(1, 2) + var(0.5, 1) + var(0, 1) + 0.25; }, -Inf, Inf},
      {"[1,5]/[0,0]", [&] { return var(1, 5) / var(0, 0); }, Inf, Inf},
      {"[-5,-1]/[0,0]", [&] { return var(-5, -1) / var(0, 0); }, -Inf, -Inf},
      {"[-1,1]/[0,0]", [&] { return var(-1, 1) / var(0, 0); }, -Inf, Inf},
      {"[2,6]/[1,2]", [&] { return var(2, 6) / var(1, 2); }, 1, 6},
      {"[-6,2]/[-2,-1]", [&] { return var(-6, 2) / var(-2, -1); }, -2, 6},
      {"log([0,5])", [&] { return KivLog(var(0, 5)); }, -Inf, std::log(5.0)},
      {"exp([0,1])", [&] { return KivExponent(var(0, 1)); }, 1, std::exp(1.0)},
      {"pow(-2,3)", [&] { return KivPower(var(-2, -2), var(3, 3)); }, -8, -8},
      {"pow unbound", [&] { return KivPower(var(1, 2), var(3, 3)); }, -Inf, Inf},
      {"abs([-3,2])", [&] { return KivAbs(var(-3, 2)); }, 0, 3},
      {"ceil([0.2,1.5])", [&] { return KivCeil(var(0.2, 1.5)); }, 1, 2},
      {"floor([-0.5,1.5])", [&] { return KivFloor(var(-0.5, 1.5)); }, -1, 1},
      {"round([0.5,1.4])", [&] { return KivQelRound(var(0.5, 1.4)); }, 1, 1},
      {"trunc([-1.5,2.5])", [&] { return KivTrunc(var(-1.5, 2.5)); }, -1, 2},
      {"fract(-2.25)", [&] { return KivFract(var(-2.25, -2.25)); }, 0.25, 0.25},
      {"fract unbound", [&] { return KivFract(var(0, 1)); }, -Inf, Inf},
      {"distToInt([0.1,0.9])", [&] { return KivDistToInt(var(0.1, 0.9)); }, 0.1, 0.5},
      {"distToInt([0.4,1.6])", [&] { return KivDistToInt(var(0.4, 1.6)); }, 0, 0.5},
      {"distToInt([0.1,0.4])", [&] { return KivDistToInt(var(0.1, 0.4)); }, 0.1, 0.4},
      {"distToInt([-0.3,0.2])", [&] { return KivDistToInt(var(-0.3, 0.2)); }, 0, 0.3},
      {"max([2,3],[1.5,5])",
       [&] {
         // The ends combine separately: the lower one is max(2, 1.5) = 2 and the upper one max(3,
         // 5) = 5.
         KivNumExprArray a(env_, 0);
         a.add(var(2, 3));
         a.add(var(1.5, 5));
         return KivMax(a);
       },
       2, 5},
      {"min([2,3],[1.5,5])",
       [&] {
         // Likewise the lower end is min(2, 1.5) = 1.5 and the upper one min(3, 5) = 3.
         KivNumExprArray a(env_, 0);
         a.add(var(2, 3));
         a.add(var(1.5, 5));
         return KivMin(a);
       },
       1.5, 3},
  };
  for (const Case& c : cases) expectRange(node(c.build()), c.lo, c.hi, c.what);

  // Special ranges built directly.
  expectRange(make<KivEvalFloatMaxArrayI>(KivInt{0}, static_cast<KivEvalNumExprI**>(nullptr)), -Inf, -Inf,
              "empty maximum");
  // With no operands the minimum is -Inf as well, not the +Inf that a running minimum would start
  // from.
  expectRange(make<KivEvalFloatMinArrayI>(KivInt{0}, static_cast<KivEvalNumExprI**>(nullptr)), -Inf, -Inf,
              "empty minimum");
  // The operand straddles 0, so the lower end is 0 and not the smaller of the squared ends, which
  // are 9 and 4.
  KivEvalNumExprI* square = make<KivEvalFloatSquareI>(node(var(-3, 2)));
  expectRange(square, 0, 9, "square([-3,2])");
  KivEvalNumExprI* zero = node(var(0, 0));
  auto* log0 = make<KivEvalFloatLogI>(zero);
  EXPECT_EQ(log0->getMin(), -Inf) << "log(0)";
  EXPECT_EQ(log0->getMax(), -Inf) << "log(0) is bound";
}

// The distance of a double to the nearest integer, ties either way.
KivNum referenceDistance(KivNum x) { return std::fabs(x - std::nearbyint(x)); }

// The smallest and largest value of a function over the doubles given.
std::pair<KivNum, KivNum> extremes(const std::vector<KivNum>& points, KivNum (*f)(KivNum)) {
  // The bounds start crossed so that the first point sets both. An empty list would return them
  // crossed; the samplers below always supply the ends of an interval with a <= b.
  KivNum lo = Inf, hi = -Inf;
  for (KivNum x : points) {
    lo = std::min(lo, f(x));
    hi = std::max(hi, f(x));
  }
  return {lo, hi};
}

// Every double of [a, b], for an interval of a few thousand doubles at most.
std::vector<KivNum> everyDouble(KivNum a, KivNum b) {
  std::vector<KivNum> points;
  // The end b is included and must be finite: nextafter(Inf, Inf) stays at Inf, so the loop would
  // never pass it.
  for (KivNum x = a; x <= b; x = std::nextafter(x, Inf)) points.push_back(x);
  return points;
}

// The ends of [a, b] and every multiple of 1/64 between them: every integer and every half of the
// interval is among them.
std::vector<KivNum> gridOf(KivNum a, KivNum b) {
  // The ends are added by hand because they need not be multiples of 1/64: for a = -0.3 the grid
  // starts at ceil(-19.2) = -19, that is -0.296875. Duplicates do no harm to a search for
  // extremes. Both ends must be finite for the loop to end.
  std::vector<KivNum> points{a, b};
  for (KivNum k = std::ceil(a * 64); k / 64 <= b; ++k) points.push_back(k / 64);
  return points;
}

// Compares the node's range with a search over sampled points. The distance is linear between
// neighbouring integers and halves, so its extremes lie at those points or at the ends of the
// interval, and a sample holding all of them gives the exact range.
TEST_F(FloatNodesTest, DistanceToIntegersTakesEveryValueOfItsOperandsRange) {
  // A fixed seed, so that a failing interval comes back on the next run.
  std::mt19937_64 random(20270104);
  auto check = [&](KivNum a, KivNum b, const std::vector<KivNum>& points) {
    const auto [lo, hi] = extremes(points, &referenceDistance);
    KivNum gotLo = 0, gotHi = 0;
    node(KivDistToInt(var(a, b)))->getRange(gotLo, gotHi);
    // Equality is exact here, since the reference values are taken at doubles of the interval
    // itself. Hexfloat prints the ends without rounding, which neighbouring doubles need to be
    // told apart.
    EXPECT_EQ(gotLo, lo) << std::hexfloat << "[" << a << ", " << b << "]";
    EXPECT_EQ(gotHi, hi) << std::hexfloat << "[" << a << ", " << b << "]";
  };
  // Narrow intervals, every double of them, about integers, halves, 0 and the magnitudes where the
  // doubles stop holding quarters, halves and fractions.
  constexpr KivNum p51 = 2251799813685248.0, p52 = 4503599627370496.0, p53 = 9007199254740992.0;
  // Doubles are 0.5 apart from 2^51 to 2^52, 1 apart up to 2^53 and 2 apart beyond. Just above p51
  // the only distances are therefore 0 and 0.5, and from p52 on the distance is 0.
  std::vector<KivNum> centres{0, 0.5, 1, 2.5, 3, p51, p51 + 0.5, p52 - 0.5, p52 - 1, p52, p52 + 1, p53, 1e300};
  std::uniform_real_distribution<KivNum> anywhere(-1e6, 1e6);
  for (int i = 0; i < 8; ++i) centres.push_back(anywhere(random));
  // The size is taken before the loop because the loop appends to the same vector; testing against
  // centres.size() would never end.
  const std::size_t count = centres.size();
  for (std::size_t i = 0; i < count; ++i) centres.push_back(-centres[i]);
  // At most 40 steps on either side of the centre, so everyDouble returns no more than 81 points.
  // Zero steps on both sides gives an interval of a single value.
  std::uniform_int_distribution<int> steps(0, 40);
  for (KivNum c : centres) {
    for (int n = 0; n < 6; ++n) {
      KivNum a = c, b = c;
      for (int k = steps(random); k > 0; --k) a = std::nextafter(a, -Inf);
      for (int k = steps(random); k > 0; --k) b = std::nextafter(b, Inf);
      check(a, b, everyDouble(a, b));
    }
  }
  // Wider intervals with ends on integers, halves and sixteenths, or anywhere.
  std::uniform_int_distribution<int> sixteenths(-96, 96);
  std::uniform_real_distribution<KivNum> near(-6, 6);
  for (int n = 0; n < 300; ++n) {
    // The remainder of n selects the ends: 0 draws a anywhere, 1 draws b anywhere, and 2 puts both
    // on sixteenths, which hit integers and halves often. The draws are unordered, hence the swap
    // before the check.
    KivNum a = n % 3 == 0 ? near(random) : sixteenths(random) / 16.0;
    KivNum b = n % 3 == 1 ? near(random) : sixteenths(random) / 16.0;
    if (a > b) std::swap(a, b);
    check(a, b, gridOf(a, b));
  }
  // Infinite ends: the doubles beyond 2^52 in magnitude are integers.
  struct Case {
    // The expected lo and hi are written out because neither sampler would end on an infinite
    // interval. From p52 - 0.5 upwards the distance still reaches 0.5; from p52 upwards it is 0
    // throughout.
    KivNum a, b, lo, hi;
  } cases[] = {
      {-Inf, Inf, 0, 0.5}, {0.1, Inf, 0, 0.5},         {p52 - 0.5, Inf, 0, 0.5}, {p52, Inf, 0, 0},
      {-Inf, -p52, 0, 0},  {-Inf, -p52 + 0.5, 0, 0.5}, {-Inf, 0.3, 0, 0.5},      {1e300, Inf, 0, 0},
  };
  for (const Case& c : cases) {
    KivNum lo = 0, hi = 0;
    node(KivDistToInt(var(c.a, c.b)))->getRange(lo, hi);
    EXPECT_EQ(lo, c.lo) << "[" << c.a << ", " << c.b << "]";
    EXPECT_EQ(hi, c.hi) << "[" << c.a << ", " << c.b << "]";
  }
  // An operand bound to an infinity has no distance.
  KivEvalNumExprI* infinite = node(KivDistToInt(var(Inf, Inf)));
  EXPECT_TRUE(std::isnan(infinite->getMin()) && std::isnan(infinite->getMax()));
}

// The roundings are monotone: their range is that of their values at the ends, and holds every
// value they take between.
TEST_F(FloatNodesTest, RoundingsTakeTheirValuesAtTheEnds) {
  struct Rounding {
    const char* name;
    std::function<KivNumExprArg(KivNumExprArg)> build;
    // The reference that extremes() samples; a lambda without captures converts to this plain
    // function pointer. For round it is floor(x + 0.5), which sends ties upwards: -0.5 gives 0,
    // where std::round would give -1.
    KivNum (*value)(KivNum);
  } roundings[] = {
      {"ceil", [](KivNumExprArg e) { return KivCeil(e); }, [](KivNum x) { return std::ceil(x); }},
      {"floor", [](KivNumExprArg e) { return KivFloor(e); }, [](KivNum x) { return std::floor(x); }},
      {"round", [](KivNumExprArg e) { return KivQelRound(e); }, [](KivNum x) { return std::floor(x + 0.5); }},
      {"trunc", [](KivNumExprArg e) { return KivTrunc(e); }, [](KivNum x) { return std::trunc(x); }},
  };
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> sixteenths(-96, 96);
  for (const Rounding& r : roundings) {
    for (int n = 0; n < 60; ++n) {
      KivNum a = sixteenths(random) / 16.0, b = sixteenths(random) / 16.0;
      if (a > b) std::swap(a, b);
      const auto [lo, hi] = extremes(gridOf(a, b), r.value);
      KivNum gotLo = 0, gotHi = 0;
      node(r.build(var(a, b)))->getRange(gotLo, gotHi);
      // A rounding may return -0.0, as std::ceil(-0.5) does; it compares equal to 0, so the sign
      // of a zero is not tested.
      EXPECT_EQ(gotLo, lo) << r.name << "[" << a << ", " << b << "]";
      EXPECT_EQ(gotHi, hi) << r.name << "[" << a << ", " << b << "]";
    }
  }
}

TEST_F(FloatNodesTest, InvalidExpressions) {
  struct Case {
    const char* what;
    std::function<KivNumExprArg()> build;
    std::int32_t kind;
  } cases[] = {
      {"0/0", [&] { return var(0, 0) / var(0, 0); }, 1},
      {"pow(-8, 0.5)", [&] { return KivPower(var(-8, -8), var(0.5, 0.5)); }, 2},
      {"log([-2,-1])", [&] { return KivLog(var(-2, -1)); }, 3},
  };
  for (const Case& c : cases) {
    // Outside the try block on purpose: building the node must succeed, and the exception is
    // expected only when its range is asked for.
    KivEvalNumExprI* n = node(c.build());
    try {
      n->getMin();
      ADD_FAILURE() << c.what;
    } catch (const KivInvalidExpression& e) {
      EXPECT_EQ(e.getKind(), c.kind) << c.what;
    }
  }
  // A float quotient by a constant 0 is infinite with the dividend's sign; 0 / 0 is a division by
  // zero.
  KivEvalNumExprI* byZero = evaluator->makeNumDiv(nullptr, node(var(1, 5)), evaluator->makeFloatConst(0));
  EXPECT_EQ(byZero->getMin(), INFINITY);
  EXPECT_EQ(byZero->getMax(), INFINITY);
  // Both operands are constants, so the builder itself throws, before there is a node to ask for a
  // range.
  EXPECT_THROW(evaluator->makeNumDiv(nullptr, evaluator->makeFloatConst(0), evaluator->makeFloatConst(0)),
               KivInvalidExpression);
  // The variable is created with its NaN bound outside the expectation; it is the construction of
  // its evaluator node that must refuse it.
  auto* nanVar = static_cast<KivNumVarI*>(var(NAN, 1).getImpl());
  EXPECT_THROW(evaluator->makeNode<KivEvalFloatVarI>(evaluator, nanVar), KivInvalidExpression);
}

TEST_F(FloatNodesTest, NarrowingReachesTheOperands) {
  {
    KivNumVar x = var(-10, 10), y = var(-1, 2);
    make<KivEvalFloatTimesI>(node(x), node(y))->setRange(2, 6);
    expectRange(node(x), -6, 6, "x of x*y in [2,6], y in [-1,2]");
  }
  {
    KivNumVar x = var(-10, 10), y = var(1, 2);
    make<KivEvalFloatTimesI>(node(x), node(y))->setRange(0, 0);
    expectRange(node(x), 0, 0, "x*y = 0 with y excluding 0");
  }
  {
    KivNumVar x = var(-10, 10), y = var(-1, 2);
    make<KivEvalFloatDivI>(node(x), node(y))->setRange(1, 2);
    expectRange(node(x), -10, 10, "divisor straddling 0: nothing");
    // With a divisor that excludes 0 the dividend is quotient times divisor: from 1 * 2 = 2 to 2 *
    // 4 = 8.
    KivNumVar u = var(-10, 10), v = var(2, 4);
    make<KivEvalFloatDivI>(node(u), node(v))->setRange(1, 2);
    expectRange(node(u), 2, 8, "dividend of u/v in [1,2], v in [2,4]");
  }
  {
    KivNumVar x = var(-10, 10);
    // The solutions are [-2,-1] and [1,2]. A node holds one interval, so x gets their hull and the
    // values between -1 and 1 stay in it.
    make<KivEvalFloatAbsI>(node(x))->setRange(1, 2);
    expectRange(node(x), -2, 2, "abs(x) in [1,2] keeps the hole");
  }
  {
    KivNumVar a = var(0, 5), b = var(0, 7), c = var(0, 9);
    KivEvalNumExprI* ops[] = {node(a), node(b), node(c)};
    // The operand array is put in the evaluator's memory, so that it does not end with this block
    // as the local ops does.
    auto* operands = static_cast<KivEvalNumExprI**>(evaluator->allocateNodeMemory(sizeof ops));
    std::copy(ops, ops + 3, operands);
    // Only c can reach 8, as the others stop at 5 and 7, so c itself must be at least 8. With two
    // candidates neither lower bound could be raised.
    make<KivEvalFloatMaxArrayI>(KivInt{3}, operands)->setRange(8, 9);
    expectRange(node(a), 0, 5, "max: a untouched");
    expectRange(node(b), 0, 7, "max: b untouched");
    expectRange(node(c), 8, 9, "max: the only candidate");
  }
  {
    KivNumVar a = var(0, 10), b = var(0, 5);
    // Each operand must make up what the other cannot give: a >= 12 - 5 = 7 and b >= 12 - 10 = 2.
    // The upper limit of 20 cuts nothing, since a + b is at most 15.
    make<KivEvalFloatSumI>(node(a), node(b))->setRange(12, 20);
    expectRange(node(a), 7, 10, "a of a + b >= 12");
    expectRange(node(b), 2, 5, "b of a + b >= 12");
  }
  {
    KivNumVar x = var(-1, 1);
    // A narrowing that leaves no value throws KivWongJump. An exponential is above 0 for every x
    // in [-1,1], and ceil(0.5) = 1 lies outside [2,3] below.
    EXPECT_THROW(make<KivEvalFloatExponentI>(node(x))->setMax(0), KivWongJump);
    KivNumVar y = var(0.5, 0.5);
    EXPECT_THROW(make<KivEvalFloatCeilI>(node(y))->setRange(2, 3), KivWongJump);
  }
  {
    // A conditional with an unbound condition has the hull of its branches and ignores a narrowing.
    KivIntVar c = ivar(0, 1);
    KivNumVar t = var(1, 2), e = var(5, 6);
    auto* conditional = make<KivEvalConditionalNumExprI>(static_cast<KivEvalIntExprI*>(node(c)), node(t), node(e));
    expectRange(conditional, 1, 6, "hull");
    // While the condition may be 0 or 1 it is not known which branch gives the value, so cutting
    // either to [1.5,5.5] could remove valid values.
    conditional->setRange(1.5, 5.5);
    expectRange(node(t), 1, 2, "then untouched");
    expectRange(node(e), 5, 6, "else untouched");
  }
}

TEST_F(FloatNodesTest, SumsFoldTheirConstants) {
  KivEvalNumExprI* x = node(var(0, 5));
  // Calls the node's constructor and not makeNumSum, so the folding seen in a to d is that of the
  // node itself.
  auto build = [&](std::vector<KivEvalNumExprI*> ops) {
    auto** operands =
        static_cast<KivEvalNumExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalNumExprI*) * ops.size()));
    std::copy(ops.begin(), ops.end(), operands);
    return make<KivEvalFloatSumArrayI>(static_cast<KivInt>(ops.size()), operands);
  };
  KivEvalNumExprI* two = evaluator->makeFloatConst(2);
  // The constants add up to 0 and vanish, leaving x as the only operand.
  auto* a = build({two, x, evaluator->makeFloatConst(-2)});
  ASSERT_EQ(a->getCount(), 1);
  EXPECT_EQ(a->getOperand(0), x);
  auto* b = build({evaluator->makeFloatConst(0), x});
  ASSERT_EQ(b->getCount(), 1);
  auto* c = build({evaluator->makeFloatConst(3), x});
  ASSERT_EQ(c->getCount(), 2);
  // This compares pointers: makeFloatConst has to return the same node for the same value.
  EXPECT_EQ(c->getOperand(0), evaluator->makeFloatConst(3));
  // Constants on both sides of x fold into one, 1 + 2 = 3, which takes the place of the last of
  // them, after x.
  auto* d = build({evaluator->makeFloatConst(1), x, two});
  ASSERT_EQ(d->getCount(), 2);
  EXPECT_EQ(d->getOperand(0), x);
  EXPECT_EQ(d->getOperand(1), evaluator->makeFloatConst(3));

  // The float builders flatten nested n-ary sums, integer ones included, and share their nodes.
  KivEvalNumExprI* y = node(var(0, 1));
  KivEvalNumExprI* z = node(var(0, 1));
  KivEvalIntExprI* i[] = {static_cast<KivEvalIntExprI*>(node(ivar(0, 3))),
                          static_cast<KivEvalIntExprI*>(node(ivar(0, 3))),
                          static_cast<KivEvalIntExprI*>(node(ivar(0, 3)))};
  KivEvalNumExprI* ints = evaluator->makeIntSum(nullptr, 3, i);
  KivEvalNumExprI* inner[] = {x, y, z};
  KivEvalNumExprI* floats = evaluator->makeNumSum(nullptr, 3, inner);
  KivEvalNumExprI* outer[] = {floats, ints, two};
  KivEvalNumExprI* flat = evaluator->makeNumSum(nullptr, 3, outer);
  ASSERT_TRUE(flat->isType(KivEvalFloatSumArrayI::GetTypeInfo()));
  // Three operands from floats, three from ints and the constant 2. The type is asserted first
  // because this cast is unchecked.
  EXPECT_EQ(static_cast<KivEvalFloatSumArrayI*>(flat)->getCount(), 7);
  EXPECT_EQ(evaluator->makeNumTimes(nullptr, x, y), evaluator->makeNumTimes(nullptr, x, y));
  // The quotient folds to the constant 0 although the range of x, [0,5], contains 0.
  EXPECT_EQ(evaluator->makeNumDiv(nullptr, evaluator->makeFloatConst(0), x), evaluator->makeFloatConst(0));
}

TEST_F(FloatNodesTest, LinearTermsSplitIntoIntegerAndFloatParts) {
  auto* half = new (env_.getImpl()) KivNumLinTermI(env_.getImpl(), 0.5);
  EXPECT_EQ(node(half), evaluator->makeFloatConst(0.5));
  auto* three = new (env_.getImpl()) KivNumLinTermI(env_.getImpl(), 3.0);
  // A term with nothing but a constant becomes an integer node when its value is whole, even
  // though it was given as a double.
  EXPECT_EQ(node(three), evaluator->makeIntConst(3));
  KivIntVar k = ivar(0, 4);
  // The cast to KivNumExprArg selects the floating-point product, so the term is built as a
  // numeric one; its whole coefficient over an integer variable must still give an integer node.
  KivEvalNumExprI* twice = node(2.0 * static_cast<const KivNumExprArg&>(k));
  EXPECT_TRUE(twice->isInt());
  expectRange(twice, 0, 8, "2.0 * k");
  // The sum of three parts has its range once every part is bound.
  KivIntVar fixedK = ivar(3, 3);
  KivNumVar x = var(1, 1);
  // The value is 2 * 3 + 0.5 * 1 + 1.25 = 7.75; the fractional parts make the whole sum a float
  // node.
  KivEvalNumExprI* mixed = node(2.0 * static_cast<const KivNumExprArg&>(fixedK) + 0.5 * x + 1.25);
  EXPECT_FALSE(mixed->isInt());
  expectRange(mixed, 7.75, 7.75, "2k + 0.5x + 1.25");
}

TEST_F(FloatNodesTest, ComparisonsDecideAndPropagate) {
  // Truth ranges over float operands.
  struct Case {
    const char* what;
    std::function<KivConstraint()> build;
    // The range of the truth value: 1 to 1 holds for all operand values, 0 to 0 for none, and 0 to
    // 1 is undecided. [0,2.5] <= [2,3] is undecided because 2.5 exceeds 2.
    KivInt lo;
    KivInt hi;
  } cases[] = {
      {"[0,1] <= [2,3]", [&] { return var(0, 1) <= var(2, 3); }, 1, 1},
      {"[0,2.5] <= [2,3]", [&] { return var(0, 2.5) <= var(2, 3); }, 0, 1},
      {"[4,5] <= [2,3]", [&] { return var(4, 5) <= var(2, 3); }, 0, 0},
      {"[2,3] == [4,5]", [&] { return var(2, 3) == var(4, 5); }, 0, 0},
      {"[2.5] == [2.5]", [&] { return var(2.5, 2.5) == var(2.5, 2.5); }, 1, 1},
      {"[0.2,0.8] range over an integer: empty, undecided", [&] { return KivRange(env_, 0.2, ivar(0, 5), 0.8); }, 0, 1},
      {"[3,2] range", [&] { return KivRange(env_, 3, var(0, 5), 2); }, 0, 0},
      {"[1.5,2.5] range over a float", [&] { return KivRange(env_, 1.5, var(1.75, 2), 2.5); }, 1, 1},
  };
  for (const Case& c : cases) {
    auto* n = static_cast<KivEvalIntExprI*>(node(c.build().getImpl()));
    ASSERT_NE(n, nullptr) << c.what;
    EXPECT_EQ(n->getIntMin(), c.lo) << c.what;
    EXPECT_EQ(n->getIntMax(), c.hi) << c.what;
  }
  // No integer lies between 0.2 and 0.8, as ceil(0.2) = 1 is above floor(0.8) = 0. The truth range
  // above does not show it; posting the constraint does, by throwing.
  auto* empty = static_cast<KivEvalConstraintI*>(node(KivRange(env_, 0.2, ivar(0, 5), 0.8).getImpl()));
  ASSERT_TRUE(empty->isType(KivEvalIntRangeI::GetTypeInfo()));
  EXPECT_THROW(empty->post(), KivWongJump);
  // Integer operands keep integer nodes; a constant side makes a range.
  KivIntVar k = ivar(0, 9);
  EXPECT_TRUE(node((k == 3).getImpl())->isType(KivEvalIntEqI::GetTypeInfo()));
  KivNumVar x = var(0, 9);
  EXPECT_TRUE(node((x <= 5.0).getImpl())->isType(KivEvalNumLeI::GetTypeInfo()));
  EXPECT_TRUE(node((x == 3.0).getImpl())->isType(KivEvalNumEqI::GetTypeInfo()));

  // Posting narrows the operands; the opposite of <= is >.
  KivNumVar a = var(0, 10), b = var(2, 4);
  auto* le = static_cast<KivEvalConstraintI*>(node((a <= b).getImpl()));
  ASSERT_TRUE(le->isType(KivEvalNumLeI::GetTypeInfo()));
  // The upper bound of b, 4, becomes that of a.
  le->post();
  expectRange(node(a), 0, 4, "a <= b narrows a");
  KivEvalConstraintI* gt = le->getOpposite();
  ASSERT_NE(gt, nullptr);
  EXPECT_TRUE(gt->isType(KivEvalNumGTI::GetTypeInfo()));
  // Both sides are fixed at 1, so the strict comparison can never hold: its truth value is at most
  // 0 and posting it fails.
  KivNumVar c = var(1, 1), d = var(1, 1);
  auto* strict = make<KivEvalNumLTI>(node(c), node(d));
  EXPECT_EQ(strict->getIntMax(), 0);
  EXPECT_THROW(strict->post(), KivWongJump);
  // A float range with equal bounds has a difference as its opposite.
  auto* range = make<KivEvalFloatRangeI>(node(var(0, 5)), 2.0, 2.0);
  KivEvalConstraintI* neq = range->getOpposite();
  ASSERT_NE(neq, nullptr);
  EXPECT_TRUE(neq->isType(KivEvalNumNeqI::GetTypeInfo()));
}

}  // namespace
