// The evaluator's nodes of state functions: the state conditions (alwaysNoState, alwaysConstant,
// alwaysEqual, alwaysIn) over fixed windows, checked against a state given point by point, the
// readings of a state function in a solution, absent intervals and empty windows, and the
// errors of windows out of the interval domain.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "../src/eval/nodes/state_function_nodes.h"
#include "evaluator_fixture.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/linear_expr.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/solution_manager.h"
#include "kivqel/eval/label_callback.h"

namespace {

constexpr KivInt IntervalMax = 4503599627370494;  // 2^52 - 2

// A state per point of 0..Horizon-1 (-1: no state); the segments are its maximal runs.
constexpr KivInt StateFunctionNodesHorizon = 12;
using States = std::vector<KivInt>;

struct Segment {
  KivInt start, end, value;
};

std::vector<Segment> segmentsOf(const States& states) {
  std::vector<Segment> segments;
  for (KivInt t = 0; t < StateFunctionNodesHorizon; ++t) {
    if (!segments.empty() && segments.back().value == states[t])
      segments.back().end = t + 1;
    else
      segments.push_back({t, t + 1, states[t]});
  }
  return segments;
}

// The solution of the state functions: the segments of each, read by query.
class StateSolution : public KivModelEvaluatorSolutionGetterI {
public:
  using KivModelEvaluatorSolutionGetterI::KivModelEvaluatorSolutionGetterI;
  KivNum getValue(KivNumVarI*) override { return 0; }
  KivInt getStateFunctionValue(KivExtractableI* function, KivInt query, KivInt argument) override {
    const std::vector<Segment>& segments = functions.at(function);
    switch (query) {
      case 0:
        return static_cast<KivInt>(segments.size());
      case 1:
        return segments.at(argument).start;
      case 2:
        return segments.at(argument).end;
      case 3:
        return segments.at(argument).value;
      default:
        for (const Segment& s : segments)
          if (s.start <= argument && argument < s.end) return s.value;
        return -1;
    }
  }
  std::map<KivExtractableI*, std::vector<Segment>> functions;
};

// The conditions as the references read them.
enum class Condition { NoState, Constant, Equal, In };

class StateFunctionNodesTest : public EvaluatorTest {
protected:
  StateFunctionNodesTest() : solution_(env(), nullptr) {}
  ~StateFunctionNodesTest() override {
    if (evaluator->hasSolutionGetter()) evaluator->removeSolutionGetter(&solution_);
  }

  KivIntExprI* constant(KivInt value) { return new (env()) KivIntLinTermI(env(), value); }
  KivStateFunctionI* function(const States& states) {
    auto* f = new (env()) KivStateFunctionI(env(), static_cast<KivTransitionDistanceI*>(nullptr));
    solution_.functions[f] = segmentsOf(states);
    return f;
  }
  void installSolution() { evaluator->setSolutionGetter(&solution_); }
  // The condition over [s, e) with the values lo..hi and the alignment flags where it has them.
  KivConstraintI* condition(KivStateFunctionI* f, Condition c, KivInt s, KivInt e, KivInt lo = 0, KivInt hi = 0,
                            KivInt alignStart = 0, KivInt alignEnd = 0) {
    KivAdvStateRangeI* range = nullptr;
    KivAdvStateAlignmentI* alignment = nullptr;
    if (c == Condition::Equal) range = new (env()) KivAdvStateRangeI(env(), constant(lo));
    if (c == Condition::In) range = new (env()) KivAdvStateRangeI(env(), constant(lo), constant(hi));
    if (c == Condition::Constant || c == Condition::Equal)
      alignment = new (env()) KivAdvStateAlignmentI(env(), constant(alignStart), constant(alignEnd));
    return new (env()) KivAdvStateAlwaysConstI(env(), f, constant(s), constant(e), range, alignment);
  }
  // 1 true, 0 false, -1 undecided.
  KivInt truth(KivExtractableI* constraint) {
    auto* node = static_cast<KivEvalIntExprI*>(evaluator->getNode(constraint));
    if (node->getIntMin() == 1) return 1;
    if (node->getIntMax() == 0) return 0;
    return -1;
  }
  KivEvalIntExprI* reading(KivStateFunctionI* f, std::int32_t kind, KivIntExprI* argument) {
    return static_cast<KivEvalIntExprI*>(
        evaluator->getNode(new (env()) KivSegmentFunctionValueExprI(env(), kind, f, argument)));
  }

  StateSolution solution_;
};

// The run of equal states holding t.
KivInt runStart(const States& states, KivInt t) {
  while (t > 0 && states[t - 1] == states[t]) --t;
  return t;
}
KivInt runEnd(const States& states, KivInt t) {
  while (t + 1 < StateFunctionNodesHorizon && states[t + 1] == states[t]) ++t;
  return t + 1;
}

// The conditions point by point over a non-empty window [s, e) inside the horizon. alwaysIn looks
// at the segments met by the points s..e-2 (and at s's own segment): a segment that ends one
// before the window's end closes the check.
bool reference(const States& states, Condition c, KivInt s, KivInt e, KivInt lo, KivInt hi, bool alignStart,
               bool alignEnd) {
  switch (c) {
    case Condition::NoState:
      for (KivInt t = s; t < e; ++t)
        if (states[t] >= 0) return false;
      return true;
    case Condition::In: {
      const KivInt last = std::max(s + 1, e - 1);
      for (KivInt t = s; t < last; ++t)
        if (states[t] >= 0 && (states[t] < lo || states[t] > hi)) return false;
      return true;
    }
    case Condition::Constant:
    case Condition::Equal:
      for (KivInt t = s; t < e; ++t)
        if (states[t] != states[s]) return false;
      if (states[s] < 0 || (c == Condition::Equal && states[s] != lo)) return false;
      if (alignStart && runStart(states, s) != s) return false;
      return !(alignEnd && runEnd(states, s) != e);
  }
  return false;
}

TEST_F(StateFunctionNodesTest, ConditionsOverEveryWindowAgreeWithTheStatesPointByPoint) {
  const States states = {-1, -1, 2, 2, 2, 0, 0, -1, 1, 1, 3, -1};
  KivStateFunctionI* f = function(states);
  installSolution();
  struct Variant {
    Condition condition;
    KivInt lo, hi, alignStart, alignEnd;
  } variants[] = {
      {Condition::NoState, 0, 0, 0, 0},  {Condition::Constant, 0, 0, 0, 0}, {Condition::Constant, 0, 0, 1, 0},
      {Condition::Constant, 0, 0, 0, 1}, {Condition::Constant, 0, 0, 1, 1}, {Condition::Equal, 2, 2, 0, 0},
      {Condition::Equal, 0, 0, 1, 1},    {Condition::In, 0, 2, 0, 0},       {Condition::In, 1, 3, 0, 0},
  };
  for (const Variant& v : variants) {
    for (KivInt s = 0; s < StateFunctionNodesHorizon; ++s) {
      for (KivInt e = s + 1; e <= StateFunctionNodesHorizon; ++e) {
        SCOPED_TRACE(::testing::Message() << "condition " << static_cast<int>(v.condition) << " [" << s << ", " << e
                                          << ") " << v.lo << ".." << v.hi << " align " << v.alignStart << v.alignEnd);
        const bool expected = reference(states, v.condition, s, e, v.lo, v.hi, v.alignStart, v.alignEnd);
        EXPECT_EQ(truth(condition(f, v.condition, s, e, v.lo, v.hi, v.alignStart, v.alignEnd)), expected ? 1 : 0);
      }
    }
  }
}

TEST_F(StateFunctionNodesTest, EdgeCasesOfTheConditions) {
  KivStateFunctionI* f = function({-1, -1, 2, 2, 2, 0, 0, -1, 1, 1, 3, -1});
  // Undecided without a solution to read.
  KivConstraintI* inside = condition(f, Condition::NoState, 0, 2);
  EXPECT_EQ(truth(inside), -1);
  installSolution();
  // An empty window holds without reading the solution, whatever the state there.
  EXPECT_EQ(truth(condition(f, Condition::NoState, 3, 3)), 1);
  // A window outside every segment holds.
  EXPECT_EQ(truth(condition(f, Condition::NoState, 20, 30)), 1);
  // Without range and alignment: inside one segment with no state, true; reaching past it, false.
  EXPECT_EQ(truth(condition(f, Condition::NoState, 0, 2)), 1);
  EXPECT_EQ(truth(condition(f, Condition::NoState, 0, 3)), 0);
  // With a range only, a segment that ends one before the window's end closes the check: [5, 8)
  // meets the state 1 at 8 only through its last point.
  EXPECT_EQ(truth(condition(f, Condition::In, 5, 9, 0, 0)), 1);
  EXPECT_EQ(truth(condition(f, Condition::In, 5, 10, 0, 0)), 0);
  // No-state segments inside the window are accepted by a range.
  EXPECT_EQ(truth(condition(f, Condition::In, 0, 7, 0, 2)), 1);
}

TEST_F(StateFunctionNodesTest, AbsentIntervalsSatisfyEveryCondition) {
  KivStateFunctionI* f = function({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  installSolution();
  auto* absent = new (env()) KivIntervalVarI(env());
  absent->setStatusWord(KivIntervalVarI::Absent);
  EXPECT_EQ(truth(new (env()) KivAdvStateAlwaysVarI(env(), f, absent, nullptr, nullptr)), 1);
  // An optional interval is undecided.
  auto* optional = new (env()) KivIntervalVarI(env());
  EXPECT_EQ(truth(new (env()) KivAdvStateAlwaysVarI(env(), f, optional, nullptr, nullptr)), -1);
}

TEST_F(StateFunctionNodesTest, ReadingsOfAStateFunction) {
  const States states = {-1, -1, 2, 2, 2, 0, 0, -1, 1, 1, 3, -1};
  KivStateFunctionI* f = function(states);
  // Without a solution the readings keep their widest range.
  KivEvalIntExprI* count = reading(f, KivStateNumberOfSegments, nullptr);
  EXPECT_EQ(count->getIntMin(), 0);
  EXPECT_EQ(count->getIntMax(), IntervalMax);
  installSolution();
  count->clearStamp();
  const std::vector<Segment> segments = segmentsOf(states);
  EXPECT_EQ(count->getIntMin(), static_cast<KivInt>(segments.size()));
  EXPECT_EQ(count->getIntMax(), static_cast<KivInt>(segments.size()));
  for (KivInt i = 0; i < static_cast<KivInt>(segments.size()); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reading(f, KivStateSegmentStart, constant(i))->getIntMin(), segments[i].start);
    EXPECT_EQ(reading(f, KivStateSegmentEnd, constant(i))->getIntMin(), segments[i].end);
    EXPECT_EQ(reading(f, KivStateSegmentValue, constant(i))->getIntMin(), segments[i].value);
  }
  for (KivInt t = 0; t < StateFunctionNodesHorizon; ++t)
    EXPECT_EQ(reading(f, KivStateValue, constant(t))->getIntMin(), states[t]) << t;
  // An argument that is not fixed leaves the reading undecided.
  KivNumVar x(env_, 0, 5, 1, "x");
  KivEvalIntExprI* open = reading(f, KivStateValue, static_cast<KivIntExprI*>(x.getImpl()));
  EXPECT_EQ(open->getIntMin(), 0);
  EXPECT_EQ(open->getIntMax(), IntervalMax);
}

TEST_F(StateFunctionNodesTest, ASolutionOfAnotherKindIsRefused) {
  KivStateFunctionI* f = function({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  class OtherGetter : public KivModelEvaluatorSolutionGetterBaseI {
  public:
    using KivModelEvaluatorSolutionGetterBaseI::KivModelEvaluatorSolutionGetterBaseI;
  } other(env(), nullptr);
  evaluator->setSolutionGetter(&other);
  try {
    reading(f, KivStateNumberOfSegments, nullptr)->getIntMin();
    ADD_FAILURE() << "no error";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "ASSERT FAILED: ");
  }
  evaluator->removeSolutionGetter(&other);
}

TEST_F(StateFunctionNodesTest, WindowsOutOfTheIntervalDomain) {
  KivStateFunctionI* f = function({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    KivInt start, end, kind;
  } cases[] = {
      {-IntervalMax - 1, 0, 9},  // the start before the domain
      {5, 4, 8},                 // the end before the start
      {0, IntervalMax + 1, 9},   // the end after the domain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    try {
      evaluator->getNode(condition(f, Condition::NoState, c.start, c.end));
      ADD_FAILURE() << "no error";
    } catch (const KivInvalidExpression& e) {
      EXPECT_EQ(e.getKind(), c.kind);
    }
  }
  // The domain's own limits are accepted.
  EXPECT_NO_THROW(evaluator->getNode(condition(f, Condition::NoState, -IntervalMax, IntervalMax)));
}

}  // namespace
