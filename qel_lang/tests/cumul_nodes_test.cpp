// The evaluator's nodes of cumul functions and of their readers: the value, segments and
// alwaysIn of functions made of atoms at fixed times (checked against the function computed point
// by point), heights at the start or end of intervals, conditional functions, and the errors of
// atoms whose values are out of range.
#include <gtest/gtest.h>

#include <vector>

#include "../src/eval/nodes/cumul_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/linear_expr.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"

namespace {

constexpr KivInt Horizon = 4503599627370494;  // 2^52 - 2

class CumulNodesTest : public EvaluatorTest {
protected:
  KivIntExprI* constant(KivInt value) { return new (env()) KivIntLinTermI(env(), value); }
  KivCumulFunctionExprI* pulse(KivInt start, KivInt end, KivInt height) {
    return new (env()) KivAdvCumulConstAtomI(env(), constant(start), constant(end), constant(height));
  }
  KivCumulFunctionExprI* step(KivInt time, KivInt height) {
    return new (env()) KivAdvCumulConstAtomI(env(), constant(time), constant(height));
  }
  KivCumulFunctionExprI* sum(KivCumulFunctionExprI* a, KivCumulFunctionExprI* b) {
    return new (env()) KivAddCumulFunctionsI(a, b);
  }
  KivCumulFunctionExprI* minus(KivCumulFunctionExprI* a) { return new (env()) KivNegateCumulFunctionI(a); }
  KivInt read(KivCumulFunctionExprI* f, std::int32_t kind, KivIntExprI* argument) {
    auto* node = static_cast<KivEvalIntExprI*>(
        evaluator->getNode(new (env()) KivSegmentFunctionValueExprI(env(), kind, f, argument)));
    EXPECT_EQ(node->getIntMin(), node->getIntMax());
    return node->getIntMin();
  }
  KivInt valueAt(KivCumulFunctionExprI* f, KivInt t) { return read(f, KivCumulValue, constant(t)); }
  // 1 true, 0 false, -1 undecided.
  KivInt truth(KivExtractableI* constraint) {
    auto* node = static_cast<KivEvalIntExprI*>(evaluator->getNode(constraint));
    if (node->getIntMin() == 1) return 1;
    if (node->getIntMax() == 0) return 0;
    return -1;
  }
};

// pulse(2, 5, 3) + pulse(4, 8, 2) - step(6, 1)
struct Reference {
  KivInt at(KivInt t) const { return (t >= 2 && t < 5 ? 3 : 0) + (t >= 4 && t < 8 ? 2 : 0) - (t >= 6 ? 1 : 0); }
};

TEST_F(CumulNodesTest, ValuesAndSegmentsOfAFunctionAtFixedTimes) {
  KivCumulFunctionExprI* f = sum(sum(pulse(2, 5, 3), pulse(4, 8, 2)), minus(step(6, 1)));
  const Reference reference;
  for (KivInt t = -3; t <= 12; ++t) EXPECT_EQ(valueAt(f, t), reference.at(t)) << t;
  EXPECT_EQ(valueAt(f, -Horizon), 0);
  EXPECT_EQ(valueAt(f, Horizon - 1), -1);
  // The segments, counted from the start of the horizon.
  struct Segment {
    KivInt start, end, value;
  } expected[] = {{-Horizon, 2, 0}, {2, 4, 3}, {4, 5, 5}, {5, 6, 2}, {6, 8, 1}, {8, Horizon, -1}};
  ASSERT_EQ(read(f, KivCumulNumberOfSegments, nullptr), 6);
  for (KivInt i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read(f, KivCumulSegmentStart, constant(i)), expected[i].start);
    EXPECT_EQ(read(f, KivCumulSegmentEnd, constant(i)), expected[i].end);
    EXPECT_EQ(read(f, KivCumulSegmentValue, constant(i)), expected[i].value);
  }
  struct Bad {
    std::int32_t kind;
    KivInt argument;
    const char* message;
  } bad[] = {
      {KivCumulSegmentStart, -1, "ASSERT FAILED: KivCP: invalid cumul function expression segment"},
      {KivCumulSegmentValue, 6, "ASSERT FAILED: KivCP: invalid cumul function expression segment"},
      {KivCumulValue, Horizon, "ASSERT FAILED: KivCP: cumul function expression evaluated on invalid point"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.argument);
    try {
      read(f, b.kind, constant(b.argument));
      ADD_FAILURE() << "no error";
    } catch (const KivWrongUsage& e) {
      EXPECT_STREQ(e.getMessage(), b.message);
    }
  }
}

TEST_F(CumulNodesTest, AlwaysInOverAFixedWindow) {
  KivCumulFunctionExprI* f = sum(sum(pulse(2, 5, 3), pulse(4, 8, 2)), minus(step(6, 1)));
  struct Case {
    KivInt start, end, low, high;
  } cases[] = {{0, 2, 0, 0}, {2, 4, 0, 3}, {2, 5, 0, 3},    {2, 5, 0, 5},  {5, 8, 1, 2},
               {5, 9, 0, 2}, {3, 3, 3, 3}, {9, 20, -1, -1}, {-20, 0, 1, 4}};
  const Reference reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " in " << c.low << ".." << c.high);
    // The window holds the points start .. end - 1 (the start alone when they are equal).
    bool holds = true;
    for (KivInt t = c.start; t < std::max(c.end, c.start + 1); ++t)
      holds = holds && reference.at(t) >= c.low && reference.at(t) <= c.high;
    auto* ct = new (env())
        KivAlwaysInIntervalI(env(), f, constant(c.start), constant(c.end), constant(c.low), constant(c.high));
    EXPECT_EQ(truth(ct), holds ? 1 : 0);
  }
  // alwaysEqual: a single level.
  EXPECT_EQ(truth(new (env()) KivAlwaysInIntervalI(env(), f, constant(6), constant(8), constant(1))), 1);
  EXPECT_EQ(truth(new (env()) KivAlwaysInIntervalI(env(), f, constant(5), constant(8), constant(1))), 0);
}

TEST_F(CumulNodesTest, IntervalAtomsAndHeights) {
  KivIntervalVarI* absent = interval(true);
  KivIntervalVarI* open = interval(false);  // present, times not fixed
  auto* onAbsent = new (env()) KivAdvCumulVarAtomI(env(), KivPulseAtom, absent, constant(4), nullptr);
  KivCumulFunctionExprI* f = sum(onAbsent, pulse(0, 10, 1));
  // An absent interval adds nothing: the function is known.
  EXPECT_EQ(valueAt(f, 3), 1);
  EXPECT_EQ(truth(new (env()) KivAlwaysInIntervalI(env(), f, constant(0), constant(10), constant(0), constant(1))), 1);
  auto height = [&](KivIntervalVarI* itv, KivCumulFunctionExprI* g, KivIntExprI* absentValue) {
    auto* node = static_cast<KivEvalIntExprI*>(
        evaluator->getNode(new (env()) KivAdvCumulHeightExprI(env(), 1, itv, g, absentValue)));
    return std::pair<KivInt, KivInt>(node->getIntMin(), node->getIntMax());
  };
  EXPECT_EQ(height(absent, f, nullptr), std::make_pair(KivInt{0}, KivInt{0}));
  EXPECT_EQ(height(absent, f, constant(7)), std::make_pair(KivInt{7}, KivInt{7}));
  // On an interval whose times are not known, the function is not known either.
  KivCumulFunctionExprI* g = sum(f, new (env()) KivAdvCumulVarAtomI(env(), KivPulseAtom, open, constant(2), nullptr));
  EXPECT_EQ(height(open, g, nullptr), std::make_pair(KivInt{0}, KivInt{9007199254740991}));
  EXPECT_EQ(truth(new (env()) KivAlwaysInIntervalI(env(), g, constant(0), constant(10), constant(0), constant(1))), -1);
  // The nodes built.
  evaluator->extractOne(g);
  EXPECT_NE(dynamic_cast<KivEvalAddCumulFunctionsI*>(evaluator->getEvalExpr(g)), nullptr);
  EXPECT_NE(dynamic_cast<KivEvalAdvCumulVarAtomI*>(evaluator->getEvalExpr(onAbsent)), nullptr);
}

TEST_F(CumulNodesTest, ConditionalFunctionReadsTheThenBranchOnlyForOne) {
  for (KivInt condition : {KivInt{0}, KivInt{1}, KivInt{2}}) {
    SCOPED_TRACE(condition);
    auto* f = new (env()) KivConditionalCumulFunctionExprI(env(), constant(condition), pulse(0, 5, 3), step(0, 1));
    EXPECT_EQ(valueAt(f, 7), condition == 1 ? 0 : 1);
  }
}

TEST_F(CumulNodesTest, AtomsOutOfRange) {
  struct Case {
    const char* what;
    KivCumulFunctionExprI* atom;
    std::int32_t kind;
  } cases[] = {
      {"end before start", pulse(5, 3, 1), 8},
      {"negative height", pulse(0, 3, -1), 10},
      {"start before the horizon", step(-Horizon - 1, 1), 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      valueAt(c.atom, 0);
      ADD_FAILURE() << "no error";
    } catch (const KivInvalidExpression& e) {
      EXPECT_EQ(e.getKind(), c.kind);
    }
  }
}

// The smallest and largest value of a function over a window, with the window's ends given as
// numbers or as expressions, against the function computed point by point.
TEST_F(CumulNodesTest, SmallestAndLargestValueOverAWindow) {
  KivCumulFunctionExprI* f = sum(sum(pulse(2, 5, 3), pulse(4, 8, 2)), minus(step(6, 1)));
  const Reference reference;
  struct Window {
    KivInt start, end;
  } windows[] = {{0, 2}, {2, 4}, {2, 5}, {3, 7}, {5, 9}, {4, 4}, {7, 20}, {-20, 3}, {-Horizon, Horizon}};
  for (const Window& w : windows) {
    SCOPED_TRACE(testing::Message() << w.start << ".." << w.end);
    // The window holds the points start .. end - 1 (the start alone when they are equal); the
    // function is constant before -30 and after 30.
    KivInt low = reference.at(w.start);
    KivInt high = low;
    for (KivInt t = std::max<KivInt>(w.start, -30); t < std::min<KivInt>(std::max(w.end, w.start + 1), 31); ++t) {
      low = std::min(low, reference.at(t));
      high = std::max(high, reference.at(t));
    }
    for (bool numbers : {true, false}) {
      SCOPED_TRACE(numbers ? "numbers" : "expressions");
      auto minMax = [&](KivInt isMin) -> KivCumulMinMaxExprI* {
        if (numbers) return new (env()) KivCumulMinMaxExprI(env(), isMin, f, w.start, w.end);
        return new (env()) KivCumulMinMaxExprI(env(), isMin, f, constant(w.start), constant(w.end));
      };
      auto* lowest = static_cast<KivEvalIntExprI*>(evaluator->getNode(minMax(1)));
      EXPECT_EQ(lowest->getIntMin(), low);
      EXPECT_EQ(lowest->getIntMax(), low);
      auto* highest = static_cast<KivEvalIntExprI*>(evaluator->getNode(minMax(0)));
      EXPECT_EQ(highest->getIntMin(), high);
      EXPECT_EQ(highest->getIntMax(), high);
    }
  }
  // A function on an interval whose times are not known: any value.
  auto* open = new (env()) KivAdvCumulVarAtomI(env(), KivPulseAtom, interval(false), constant(2), nullptr);
  auto* unknown = static_cast<KivEvalIntExprI*>(
      evaluator->getNode(new (env()) KivCumulMinMaxExprI(env(), 1, sum(f, open), KivInt{0}, KivInt{10})));
  EXPECT_EQ(unknown->getIntMin(), 0);
  EXPECT_EQ(unknown->getIntMax(), 9007199254740991);
  // Windows out of the horizon or reversed, an end that is not known.
  struct Bad {
    const char* what;
    KivCumulMinMaxExprI* expression;
    std::int32_t kind;
  } bad[] = {
      {"start before the horizon", new (env()) KivCumulMinMaxExprI(env(), 1, f, -Horizon - 1, KivInt{0}), 9},
      {"end before start", new (env()) KivCumulMinMaxExprI(env(), 0, f, constant(5), constant(4)), 8},
      {"end past the horizon", new (env()) KivCumulMinMaxExprI(env(), 0, f, KivInt{0}, Horizon + 1), 9},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    try {
      static_cast<KivEvalIntExprI*>(evaluator->getNode(b.expression))->getIntMin();
      ADD_FAILURE() << "no error";
    } catch (const KivInvalidExpression& e) {
      EXPECT_EQ(e.getKind(), b.kind);
    }
  }
  auto* openEnd = new (env()) KivCumulMinMaxExprI(env(), 1, f, constant(0), KivIntVar(env_, 3, 5).getImpl());
  EXPECT_THROW(static_cast<KivEvalIntExprI*>(evaluator->getNode(openEnd))->getIntMin(), KivModelEvaluator::Unbound);
}

// Sums and negations nest: each chain is one node over its signed terms, and a sum met inside a
// chain that has a node already is one term of it.
TEST_F(CumulNodesTest, ChainsOfSumsAndNegations) {
  KivCumulFunctionExprI* g = sum(pulse(2, 5, 3), pulse(4, 8, 2));
  auto* h = new (env()) KivAdvCumulVarAtomI(env(), KivPulseAtom, interval(true), constant(4), nullptr);
  // -(g - step(6, 1)) + h: h's interval is absent, so it adds nothing.
  KivCumulFunctionExprI* f = sum(minus(sum(g, minus(step(6, 1)))), h);
  const Reference reference;
  for (KivInt t = -3; t <= 12; ++t) EXPECT_EQ(valueAt(f, t), -reference.at(t)) << t;
  auto* node = dynamic_cast<KivEvalAddCumulFunctionsI*>(evaluator->getEvalExpr(f));
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->getTerms().size(), 4u);
  const KivInt signs[] = {-1, -1, 1, 1};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(node->getTerms()[i].sign, signs[i]) << i;
  // A chain over g once g has its node: g is one term.
  EXPECT_EQ(valueAt(g, 4), 5);
  KivCumulFunctionExprI* e = minus(sum(step(0, 1), g));
  for (KivInt t = -3; t <= 12; ++t)
    EXPECT_EQ(valueAt(e, t), -((t >= 0 ? 1 : 0) + (t >= 2 && t < 5 ? 3 : 0) + (t >= 4 && t < 8 ? 2 : 0))) << t;
  auto* chain = dynamic_cast<KivEvalAddCumulFunctionsI*>(evaluator->getEvalExpr(e));
  ASSERT_NE(chain, nullptr);
  ASSERT_EQ(chain->getTerms().size(), 2u);
  EXPECT_EQ(chain->getTerms()[1].node, evaluator->getEvalExpr(g));
  EXPECT_EQ(chain->getTerms()[1].sign, -1);
}

}  // namespace
