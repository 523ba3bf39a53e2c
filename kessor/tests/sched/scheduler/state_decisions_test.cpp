// The scheduler's state-function decisions (kinds 23 to 28) through its decision applier: what each
// writes into the function's timetable, and the decisions that contradict what the timetable holds
// failing the node, against hand-worked cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/state_function.h"

namespace {

constexpr std::int64_t kDecH = ZovsHorizon;
// A state range without upper bound.
constexpr std::int64_t kDecAny = ZovsStateTTCell::Unbounded;

struct StateDecisionFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  ZovsStateFunctionI* f = m.make<ZovsStateFunctionI>(r, nullptr, 0);
  StateDecisionFixture() {
    f->activate();
    start();
  }
  // A decision over the external times [a, b].
  std::int64_t decide(std::int32_t kind, std::int64_t a, std::int64_t b, std::int64_t v = 0) {
    std::int64_t result = s->applyFunctionDecision(f, kind, a + kDecH, b + kDecH, v);
    propagate();
    return result;
  }
  const ZovsStateTTCell* at(std::int64_t t) const { return f->getStateTimetable()->cellAt(t + kDecH); }
  // Whether the decision fails the node.
  bool fails(std::int32_t kind, std::int64_t a, std::int64_t b, std::int64_t v = 0) {
    try {
      decide(kind, a, b, v);
    } catch (const ZovKSRFailException&) {
      return true;
    }
    return false;
  }
};

// What a cell holds: 0 undecided, 1 no state, 2 a state; its span; alignment; state range
// (-1 .. -1 when it carries none).
struct StateDecisionCell {
  int what;
  std::int64_t first, last;
  bool startAligned, endAligned;
  std::int64_t lo, hi;
};

StateDecisionCell stateDecisionCellOf(const ZovsStateTTCell* c) {
  const int what = c->isNoState() ? 1 : c->isRequired() ? 2 : 0;
  return {what,
          c->getStart() - kDecH,
          c->getLast() - kDecH,
          c->isStartAligned(),
          c->isEndAligned(),
          c->isRanged() ? c->stateMin : -1,
          c->isRanged() ? c->stateMax : -1};
}

TEST(StateDecisions, EachKindWritesTheTimetable) {
  struct Case {
    std::int32_t kind;
    std::int64_t a, b, v;
    StateDecisionCell expect;  // the cell at 10
  };
  const Case cases[] = {
      {ZovsDecideNoState, 10, 19, 0, {1, 10, 19, false, false, -1, -1}},
      {ZovsDecideStateStartAligned, 10, 10, 0, {2, 10, 10, true, false, 0, kDecAny}},
      {ZovsDecideStateEndAligned, 10, 10, 0, {2, 10, 10, false, true, 0, kDecAny}},
      {ZovsDecideStateConstant, 10, 19, 0, {2, 10, 19, false, false, 0, kDecAny}},
      {ZovsDecideStateValue, 10, 19, 3, {2, 10, 19, false, false, 3, 3}},
      {ZovsDecideStateAbove, 10, 19, 3, {2, 10, 19, false, false, 4, kDecAny}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    StateDecisionFixture fx;
    EXPECT_EQ(fx.decide(c.kind, c.a, c.b, c.v), 0);
    const StateDecisionCell got = stateDecisionCellOf(fx.at(10));
    EXPECT_EQ(got.what, c.expect.what);
    EXPECT_EQ(got.first, c.expect.first);
    EXPECT_EQ(got.last, c.expect.last);
    EXPECT_EQ(got.startAligned, c.expect.startAligned);
    EXPECT_EQ(got.endAligned, c.expect.endAligned);
    EXPECT_EQ(got.lo, c.expect.lo);
    EXPECT_EQ(got.hi, c.expect.hi);
    // Outside the window the function is still undecided.
    EXPECT_EQ(stateDecisionCellOf(fx.at(9)).what, 0);
    EXPECT_EQ(stateDecisionCellOf(fx.at(c.b + 1)).what, 0);
  }
}

// The same decisions taken through the general entry with the window as the other object; without
// a window nothing changes; other kinds through the function entry only answer their kind.
TEST(StateDecisions, GeneralEntryAndKindsOutside) {
  StateDecisionFixture fx;
  std::int64_t window[2] = {5 + kDecH, 8 + kDecH};
  EXPECT_EQ(fx.s->applyDecision(ZovsDecideStateValue, fx.f, window, 2), 0);
  fx.propagate();
  EXPECT_EQ(stateDecisionCellOf(fx.at(6)).lo, 2);
  EXPECT_EQ(stateDecisionCellOf(fx.at(6)).first, 5);
  EXPECT_EQ(fx.s->applyDecision(ZovsDecideNoState, fx.f, nullptr, 0), 0);
  fx.propagate();
  EXPECT_EQ(stateDecisionCellOf(fx.at(6)).what, 2);
  EXPECT_EQ(stateDecisionCellOf(fx.at(20)).what, 0);
  EXPECT_EQ(fx.s->applyFunctionDecision(fx.f, ZovsDecideSetStart, 0, 1, 0), ZovsDecideSetStart);
  EXPECT_EQ(fx.s->applyFunctionDecision(fx.f, 29, 0, 1, 0), 29);
}

// A decision that contradicts an earlier one fails the node; one that agrees with it holds.
TEST(StateDecisions, ContradictionsFail) {
  struct Step {
    std::int32_t kind;
    std::int64_t a, b, v;
  };
  struct Case {
    const char* name;
    Step first, second;
    bool fails;
  };
  const Case cases[] = {
      {"value on no state", {ZovsDecideNoState, 10, 19, 0}, {ZovsDecideStateValue, 12, 14, 3}, true},
      {"no state on a state", {ZovsDecideStateConstant, 10, 19, 0}, {ZovsDecideNoState, 15, 25, 0}, true},
      {"value below the range", {ZovsDecideStateAbove, 10, 19, 4}, {ZovsDecideStateValue, 10, 19, 3}, true},
      {"above the fixed value", {ZovsDecideStateValue, 10, 19, 3}, {ZovsDecideStateAbove, 10, 19, 3}, true},
      {"start inside a state", {ZovsDecideStateConstant, 5, 19, 0}, {ZovsDecideStateStartAligned, 10, 10, 0}, true},
      {"end inside a state", {ZovsDecideStateConstant, 5, 19, 0}, {ZovsDecideStateEndAligned, 10, 10, 0}, true},
      {"value inside the range", {ZovsDecideStateAbove, 10, 19, 2}, {ZovsDecideStateValue, 10, 19, 5}, false},
      {"aligned twice", {ZovsDecideStateStartAligned, 10, 10, 0}, {ZovsDecideStateStartAligned, 10, 10, 0}, false},
      {"no state twice", {ZovsDecideNoState, 10, 19, 0}, {ZovsDecideNoState, 12, 25, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateDecisionFixture fx;
    ASSERT_FALSE(fx.fails(c.first.kind, c.first.a, c.first.b, c.first.v));
    EXPECT_EQ(fx.fails(c.second.kind, c.second.a, c.second.b, c.second.v), c.fails);
  }
}

// Start- and end-aligned decisions at the two ends of one span make one settled segment.
TEST(StateDecisions, AlignedEndsBoundOneSegment) {
  StateDecisionFixture fx;
  fx.decide(ZovsDecideStateStartAligned, 10, 10);
  fx.decide(ZovsDecideStateConstant, 10, 14);
  fx.decide(ZovsDecideStateEndAligned, 14, 14);
  fx.decide(ZovsDecideStateValue, 10, 14, 1);
  const StateDecisionCell got = stateDecisionCellOf(fx.at(12));
  EXPECT_EQ(got.what, 2);
  EXPECT_EQ(got.first, 10);
  EXPECT_EQ(got.last, 14);
  EXPECT_TRUE(got.startAligned);
  EXPECT_TRUE(got.endAligned);
  EXPECT_EQ(got.lo, 1);
  EXPECT_EQ(got.hi, 1);
  // A state may not run on past its aligned end.
  EXPECT_TRUE(fx.fails(ZovsDecideStateConstant, 12, 16));
}

}  // namespace
