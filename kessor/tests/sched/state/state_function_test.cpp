// State functions: the timetable writes, the accessors, the done mark, transition distances and the
// constraint's questions, against hand-computed cases; the propagation of interval requirements
// against enumeration of every placement and every function over a small horizon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../sched_support.h"
#include "sweep_seeds.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/transition_time.h"

namespace {

// Checks the state function of the scheduler in two ways: small hand-computed cases on the
// timetable, the accessors and the requirements, and comparison with a brute-force enumeration
// over six time units. The fixture owns one resource and one state function: a test makes the
// function, registers requirements, then calls go() for the first propagation. The enumeration
// tests build a SmallInstance, list the functions that meet it, and play the same instance through
// SmallEngine. A failure or a lost placement is then judged against that list. Timetable calls
// take times shifted by this horizon.
constexpr std::int64_t kStateH = ZovsHorizon;

// A state function on its resource; go() activates it and runs the first propagation.
struct StateFnFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  ZovsStateFunctionI* f = nullptr;
  // The matrix is square with rows.size() states, so a row needs at least that many entries. Entry
  // [i][j] is the least time from the end of a segment in state i to the start of the next one in
  // state j.
  ZovTransitionMatrixI* matrix(const std::vector<std::vector<std::int64_t>>& rows) {
    auto* t = m.make<ZovTransitionMatrixI>(ZovsPersistentAllocator(&m), static_cast<std::int64_t>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t j = 0; j < rows.size(); ++j)
        t->setValue(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j), rows[i][j]);
    return t;
  }
  // Creates the function without activating it, so requirements registered between make() and go()
  // are there at the first propagation. A null matrix leaves the function without transition
  // distances. Call it once per test before tt(), at() or go(), since f is null until then.
  void make(ZovTransitionMatrixI* t = nullptr) { f = m.make<ZovsStateFunctionI>(r, t, 0); }
  void go() {
    f->activate();
    start();
  }
  ZovsStateTimetableI* tt() const { return f->getStateTimetable(); }
  // Takes a plain time and adds the horizon, because the timetable counts from the start of the
  // horizon. For example, at(12) reads the cell that holds T(12).
  const ZovsStateTTCell* at(std::int64_t t) const { return tt()->cellAt(t + kStateH); }
  std::int64_t failCause() const { return s->getFailureCause().code2; }
  // Runs the operation; answers the failure cause, 0 when it did not fail.
  template <class Op>
  std::int64_t failsWith(Op op) {
    // The operation and the propagation share one try block because a failure may be raised by the
    // write itself or only when its consequences are propagated. An exception of another type
    // passes through and ends the test.
    try {
      op();
      propagate();
    } catch (const ZovKSRFailException&) {
      return failCause();
    }
    return 0;
  }
  ZovsDemandI* require(ZovsIntervalVarI* x, const ZovsStateRequirement& q) {
    ZovsDemandI* d = ZovsDemandI::makeStateRequirement(x, q);
    d->setResource(r, true);
    return d;
  }
  // The window is half-open, [a, b), in plain times. The timetable writes take an inclusive last
  // time instead, so window(20, 30, q) covers the same units as a write over T(20)..T(29).
  void window(std::int64_t a, std::int64_t b, const ZovsStateRequirement& q) {
    ZovsConstDemandI::makeStateRequirement(s, a, b, q)->setResource(r, true);
  }
};

// Both limits are included. Without the constant flag the range binds just the units that have a
// state, so stateless units are still accepted; with it the units must lie in one segment.
ZovsStateRequirement stateRange(std::uint64_t lo, std::uint64_t hi, bool constant = false) {
  ZovsStateRequirement q;
  q.rangeGiven = true;
  q.low = lo;
  q.high = hi;
  q.constant = constant;
  return q;
}

// Returns the message so that callers can test its beginning with rfind(prefix, 0) == 0. When
// nothing is raised the placeholder text matches none of the expected prefixes, and the
// expectation fails instead of passing silently.
template <class F>
std::string stateRaisedText(F f) {
  try {
    f();
  } catch (const KivEngineException& e) {
    return e.getMessage();
  }
  return "(nothing raised)";
}

// Converts a plain time to a timetable time; -kStateH becomes 0. The function's own accessors,
// such as getValue and getSegmentStart, take or give plain times and need no shift.
std::int64_t T(std::int64_t t) { return t + kStateH; }

TEST(SchedStateFunction, NoStateOverStatelessCellsRecordsNothing) {
  StateFnFixture fx;
  fx.make();
  fx.go();
  fx.tt()->setNoState(T(10), T(19), true, true);
  fx.propagate();
  EXPECT_TRUE(fx.at(12)->isNoState());
  std::int64_t cells = fx.tt()->countCells();
  // The propagation before this has consumed the first write, so the window of changes starts
  // empty. Repeating the write over the whole cell, an inner part or a single unit must neither
  // report a change nor split the cell.
  ZovsTTWindow& w = fx.tt()->getChanges();
  EXPECT_TRUE(w.isEmpty());
  for (auto [a, b] : {std::pair{10, 19}, {12, 15}, {10, 10}}) {
    fx.tt()->setNoState(T(a), T(b), true, true);
    EXPECT_TRUE(w.isEmpty()) << a << ".." << b;
    EXPECT_EQ(fx.tt()->countCells(), cells);
  }
}

TEST(SchedStateFunction, ConstantRequirementsAgainstTheCells) {
  StateFnFixture fx;
  fx.make();
  fx.go();
  fx.tt()->setNoState(T(0), T(4), true, true);
  fx.tt()->requireConstant(T(10), T(20), false, false, 0, INT64_MAX, true, true);
  fx.propagate();
  // Over part of a required cell: the segment grows to the whole cell.
  fx.tt()->requireConstant(T(15), T(30), false, false, 0, INT64_MAX, true, true);
  fx.propagate();
  const ZovsStateTTCell* c = fx.at(15);
  EXPECT_TRUE(c->isRequired());
  EXPECT_EQ(c->start, T(10));
  EXPECT_EQ(c->getLast(), T(30));
  // The two writes, 10..20 and 15..30, overlap and each asks for one constant segment, so they
  // join into 10..30, which lasts 30 - 10 + 1 = 21 units.
  EXPECT_EQ(c->durationMin, 21);
  // Touching a stateless cell, or start-aligned inside a required cell: cause 22.
  struct Case {
    std::int64_t a, b;
    bool startAligned;
  };
  // The first two cases touch the stateless units 0..4, the second at the single unit 4. The third
  // wants a segment to start at 12, but 12 lies inside the required cell 10..20, which cannot be
  // cut there.
  for (Case k : {Case{3, 8, false}, Case{4, 4, false}, Case{12, 40, true}}) {
    StateFnFixture g;
    g.make();
    g.go();
    g.tt()->setNoState(T(0), T(4), true, true);
    g.tt()->requireConstant(T(10), T(20), false, false, 0, INT64_MAX, true, true);
    g.propagate();
    EXPECT_EQ(g.failsWith([&] { g.tt()->requireConstant(T(k.a), T(k.b), k.startAligned, false, 0, INT64_MAX, 1, 1); }),
              22)
        << k.a << ".." << k.b;
  }
}

// The states 1 and 2 share no value, so no segment can cover both 9 and 10. One must therefore end
// after 9 and another start at 10, and both alignments are deduced without being asked for.
TEST(SchedStateFunction, AdjacentDisjointRangesAreAlignedOnBothSides) {
  StateFnFixture fx;
  fx.make();
  fx.go();
  fx.tt()->restrictStates(T(0), T(9), 1, 1, true, true, true);
  fx.tt()->restrictStates(T(10), T(19), 2, 2, true, true, true);
  fx.propagate();
  EXPECT_TRUE(fx.at(9)->isEndAligned());
  EXPECT_TRUE(fx.at(10)->isStartAligned());
  EXPECT_EQ(fx.f->getValue(9), 1);
  EXPECT_EQ(fx.f->getValue(10), 2);
}

TEST(SchedStateFunction, AccessorsOfTheFunction) {
  StateFnFixture fx;
  fx.make();
  fx.go();
  fx.tt()->requireConstant(T(10), T(20), false, false, 0, INT64_MAX, true, true);
  fx.f->setStateAbove(T(30), T(39), 4);
  fx.propagate();
  // Time 0 lies in a cell nothing was required of, and it reads as -1, the same answer as for no
  // state. The cell at 15 differs: it must have a state, but which one is still open, so reading
  // it raises.
  EXPECT_EQ(fx.f->getValue(0), -1);
  EXPECT_EQ(fx.f->getValue(-kStateH), -1);
  EXPECT_EQ(stateRaisedText([&] { fx.f->getValue(15); }).rfind("Function not fixed", 0), 0u);
  EXPECT_TRUE(fx.at(35)->isRequired());
  // The bound given to setStateAbove is strict: above 4 means that the smallest state left is 5,
  // and the cell becomes required.
  EXPECT_EQ(fx.at(35)->stateMin, 5);
  // The valid times run from -kStateH to kStateH - 1. These two are the nearest ones outside;
  // -kStateH itself was read above.
  for (std::int64_t t : {-kStateH - 1, kStateH})
    EXPECT_EQ(stateRaisedText([&] { fx.f->getValue(t); }).rfind("Abscissa not in function definition", 0), 0u) << t;
  // The cuts at 10, 21, 30 and 40 divide the horizon into five segments: before 10, 10..20,
  // 21..29, 30..39 and from 40 on. Valid indices are 0 to 4, so -1 and 5 are the nearest invalid
  // ones.
  std::int64_t n = fx.f->getSegmentCount();
  EXPECT_EQ(n, 5);
  for (std::int64_t i : {std::int64_t{-1}, n})
    EXPECT_EQ(stateRaisedText([&] { fx.f->getSegmentValue(i); }).rfind("Invalid function segment", 0), 0u) << i;
  EXPECT_EQ(fx.f->getSegmentValue(0), -1);
  EXPECT_EQ(stateRaisedText([&] { fx.f->getSegmentValue(1); }).rfind("Function not fixed on segment", 0), 0u);
  EXPECT_EQ(fx.f->getSegmentStart(1), 10);
  // The segment end is exclusive: the write had 20 as its last unit, so the end is 21.
  EXPECT_EQ(fx.f->getSegmentEnd(1), 21);
  fx.f->setState(T(10), T(20), 7);
  fx.propagate();
  EXPECT_EQ(fx.f->getValue(15), 7);
  EXPECT_EQ(fx.f->getSegmentValue(1), 7);
}

TEST(SchedStateFunction, DecisionsOfTheSearch) {
  struct Case {
    std::int32_t kind;
    std::int64_t value;
    bool noState, required, startAligned, endAligned;
    std::int64_t lo, hi;
  };
  // By their effects, 23 removes the state, 24 and 25 require a constant segment aligned at its
  // start or end, 26 requires one without alignment, 27 fixes the value and 28 asks for a larger
  // one. With value 4, kind 27 leaves 4..4 and kind 28 leaves 5 and up.
  const Case cases[] = {
      {23, 0, true, false, false, false, 0, 0},        {24, 0, false, true, true, false, 0, INT64_MAX},
      {25, 0, false, true, false, true, 0, INT64_MAX}, {26, 0, false, true, false, false, 0, INT64_MAX},
      {27, 4, false, true, false, false, 4, 4},        {28, 4, false, true, false, false, 5, INT64_MAX}};
  for (const Case& k : cases) {
    StateFnFixture fx;
    fx.make();
    fx.go();
    EXPECT_EQ(fx.s->applyFunctionDecision(fx.f, k.kind, T(10), T(19), k.value), 0);
    fx.propagate();
    const ZovsStateTTCell* c = fx.at(15);
    EXPECT_EQ(c->isNoState(), k.noState) << k.kind;
    EXPECT_EQ(c->isRequired(), k.required) << k.kind;
    // A stateless cell has no meaningful alignment or state range, so the remaining columns of
    // kind 23 are not compared.
    if (!k.required) continue;
    EXPECT_EQ(c->isStartAligned(), k.startAligned) << k.kind;
    EXPECT_EQ(c->isEndAligned(), k.endAligned) << k.kind;
    EXPECT_EQ(c->stateMin, k.lo) << k.kind;
    EXPECT_EQ(c->stateMax, k.hi) << k.kind;
  }
  StateFnFixture fx;
  fx.make();
  // Handled kinds return 0, while a kind outside 23..28 comes back unchanged, so a caller can tell
  // that nothing took it. The function needs no activation for this.
  for (std::int32_t kind : {22, 29, 30}) EXPECT_EQ(fx.s->applyFunctionDecision(fx.f, kind, 0, 1, 0), kind);
}

TEST(SchedStateFunction, MarkDoneCountsOnce) {
  StateFnFixture fx;
  fx.make();
  fx.go();
  // The count is taken before the first mark, because marking lowers it. The second markDone must
  // leave it at 0 rather than take it to -1.
  fx.s->countVariables();
  EXPECT_EQ(fx.s->getStateFunctionCount(), 1);
  fx.f->markDone();
  fx.f->markDone();
  EXPECT_TRUE(fx.f->isDone());
  EXPECT_EQ(fx.s->getStateFunctionCount(), 0);
}

TEST(SchedStateFunction, TransitionObjectAndItsRelevance) {
  struct Case {
    std::vector<std::vector<std::int64_t>> rows;
    std::uint64_t lo, hi;  // a constant requirement over part of the horizon
    bool installed, irrelevant;
  };
  // A matrix of zeros is not installed. Equal distances are installed but irrelevant. With
  // distances 0, 3, 2, 0 the requirement decides: states 0..1 keep the transitions relevant, while
  // the single state 1 leaves no pair of different states. In the last case states 1..2 still have
  // the distances 0 and 1 between them.
  const Case cases[] = {{{{0, 0}, {0, 0}}, 0, 1, false, true},
                        {{{3, 3}, {3, 3}}, 0, 1, true, true},
                        {{{0, 3}, {2, 0}}, 0, 1, true, false},
                        {{{0, 3}, {2, 0}}, 1, 1, true, true},
                        {{{0, 3, 1}, {2, 0, 1}, {1, 1, 0}}, 1, 2, true, false}};
  for (const Case& k : cases) {
    StateFnFixture fx;
    fx.make(fx.matrix(k.rows));
    EXPECT_EQ(fx.tt()->getTransition() != nullptr, k.installed);
    auto* x = fx.interval(0, 10, 5, 5, 5, 15);
    fx.require(x, stateRange(k.lo, k.hi, true));
    fx.go();
    EXPECT_EQ(fx.f->getStateConstraint()->transitionsIrrelevant(), k.irrelevant) << k.rows.size();
  }
}

TEST(SchedStateFunction, TransitionsBetweenRequiredCells) {
  const std::vector<std::vector<std::int64_t>> rows{{0, 5, 5}, {5, 0, 5}, {5, 5, 0}};
  {
    // Disjoint ranges closer than the smallest distance between them: cause 22.
    StateFnFixture fx;
    fx.make(fx.matrix(rows));
    fx.go();
    fx.tt()->restrictStates(T(0), T(9), 0, 0, true, false, false);
    // State 0 holds up to 9 and state 1 from 12, which leaves the units 10 and 11 between them.
    // Two units are less than the distance of 5.
    EXPECT_EQ(fx.failsWith([&] { fx.tt()->restrictStates(T(12), T(20), 1, 1, true, true, true); }), 22);
  }
  {
    // After an end-aligned segment the next minOut (2) units are stateless, and the states
    // that cannot be left in time are excluded until the smallest leaving distance (5).
    StateFnFixture fx;
    fx.make(fx.matrix({{2, 5, 5}, {5, 2, 5}, {5, 5, 2}}));
    fx.go();
    ZovsStateRequirement q = stateRange(0, 0, true);
    fx.tt()->restrictStates(T(0), T(9), 0, 0, true, false, false);
    // The end alignment fixes the end of the segment at 10. From there 10 + 2 = 12 is the earliest
    // start of a new segment in state 0 and 10 + 5 = 15 the earliest in states 1 or 2, hence the
    // checks at 12, 14 and 15.
    fx.tt()->requireConstant(T(0), T(9), false, true, 0, INT64_MAX, true, true);
    fx.propagate();
    (void)q;
    for (std::int64_t t : {10, 11}) EXPECT_TRUE(fx.at(t)->isNoState()) << t;
    for (std::int64_t t : {12, 14}) {
      EXPECT_TRUE(fx.at(t)->isRanged()) << t;
      EXPECT_EQ(fx.at(t)->stateMax, 0) << t;
    }
    EXPECT_EQ(fx.at(15)->stateMax, 2);
  }
  {
    // Ranges that meet with a gap too short for any transition: one constant segment.
    StateFnFixture fx;
    // The least entry is 4, on the diagonal, so even a new segment in the same state needs four
    // units. The gap 10..11 has two, so one segment must span it, in the single state that 0..1
    // and 1..2 share, which is 1.
    fx.make(fx.matrix({{4, 5, 5}, {5, 4, 5}, {5, 5, 4}}));
    fx.go();
    fx.tt()->restrictStates(T(0), T(9), 0, 1, true, true, true);
    fx.tt()->restrictStates(T(12), T(20), 1, 2, true, true, true);
    fx.propagate();
    const ZovsStateTTCell* c = fx.at(10);
    EXPECT_TRUE(c->isRequired());
    EXPECT_EQ(c->start, T(0));
    EXPECT_GE(c->getLast(), T(14));
    EXPECT_EQ(c->stateMin, 1);
    EXPECT_EQ(c->stateMax, 1);
  }
}

TEST(SchedStateFunction, WindowRequirementsAtPost) {
  const std::vector<std::vector<std::int64_t>> rows{{0, 1}, {1, 0}};
  {
    // A range without any state of the matrix: cause 21.
    StateFnFixture fx;
    fx.make(fx.matrix(rows));
    // The matrix has the states 0 and 1, so 4..6 contains none that the function could take.
    fx.window(0, 10, stateRange(4, 6));
    EXPECT_EQ(fx.failsWith([&] { fx.go(); }), 21);
  }
  {
    // Outside the horizon: nothing; clamped at the horizon's start: never aligned there.
    StateFnFixture fx;
    fx.make(fx.matrix(rows));
    fx.window(kStateH + 5, kStateH + 10, stateRange(0, 0));
    ZovsStateRequirement q = stateRange(1, 1, true);
    q.startAligned = q.endAligned = true;
    // The window is cut to begin at -kStateH, so its requested start alignment is dropped. Its
    // end, 20, is inside the horizon and keeps its alignment, seen at the last covered unit, 19.
    // Time 0 lies in the same segment and shows state 1.
    fx.window(-kStateH - 10, 20, q);
    fx.go();
    EXPECT_EQ(fx.f->getValue(0), 1);
    EXPECT_FALSE(fx.at(0)->isStartAligned());
    EXPECT_TRUE(fx.at(19)->isEndAligned());
  }
}

TEST(SchedStateFunction, IntervalRequirementsPushTheBounds) {
  // One row gives the requirement, the bounds before propagation and the bounds expected after it.
  // The expected window is not read when the interval is expected to be absent, so those rows
  // carry a filler value.
  struct Case {
    const char* what;
    ZovsStateRequirement q;
    Window start;  // the interval's bounds
    bool optional;
    bool absent;
    Window expected;
  };
  ZovsStateRequirement none;
  none.noState = true;
  ZovsStateRequirement constant;
  constant.constant = true;
  ZovsStateRequirement startAligned = stateRange(3, 3, true);
  startAligned.startAligned = true;
  // A Window lists start, end and length bounds in that order: starts 15..30, ends 25..40, length
  // 10. The fixture's interval() takes the length before the end.
  const Window late{15, 30, 25, 40, 10, 10};
  // The function is stateless over [20, 30) and 3 over [40, 50), a segment of its own.
  const Case cases[] = {
      {"no state", none, late, false, false, late},
      {"constant", constant, late, false, false, Window{30, 30, 40, 40, 10, 10}},
      {"range 5", stateRange(5, 5), late, false, false, late},
      {"aligned 3", startAligned, late, false, false, Window{30, 30, 40, 40, 10, 10}},
      {"no state over the segment", none, Window{35, 45, 45, 55, 10, 10}, true, true, late},
      {"aligned 3 inside the segment", startAligned, Window{38, 41, 46, 49, 8, 8}, false, false,
       Window{40, 40, 48, 48, 8, 8}},
      {"constant 5 on the stateless cells", stateRange(5, 5, true), Window{19, 22, 21, 24, 2, 2}, true, true, late},
  };
  for (const Case& k : cases) {
    StateFnFixture fx;
    fx.make();
    const Window& w = k.start;
    auto* x = fx.interval(w.sMin, w.sMax, w.lMin, w.lMax, w.eMin, w.eMax, !k.optional, true);
    fx.require(x, k.q);
    ZovsStateRequirement stateless;
    stateless.noState = true;
    fx.window(20, 30, stateless);
    ZovsStateRequirement three = stateRange(3, 3, true);
    // Alignment on both sides makes [40, 50) a segment of its own, so a constant interval cannot
    // reach across 40 or 50.
    three.startAligned = three.endAligned = true;
    fx.window(40, 50, three);
    fx.go();
    EXPECT_EQ(x->isAbsent(), k.absent) << k.what;
    if (!x->isAbsent()) {
      EXPECT_EQ(windowOf(x), k.expected) << k.what;
    }
  }
}

// The range 5..6 has no state in a matrix of two. How the interval escapes depends on its bounds:
// a present one with length at least 2 fails, an optional one becomes absent, and one that may
// have length 0 shrinks to it, because an empty interval covers no unit and so requires nothing.
TEST(SchedStateFunction, EmptyRangeAgainstTheMatrix) {
  const std::vector<std::vector<std::int64_t>> rows{{0, 1}, {1, 0}};
  {
    StateFnFixture fx;
    fx.make(fx.matrix(rows));
    auto* x = fx.interval(0, 10, 2, 5, 2, 15);
    fx.require(x, stateRange(5, 6));
    EXPECT_NE(fx.failsWith([&] { fx.go(); }), 0);
  }
  {
    StateFnFixture fx;
    fx.make(fx.matrix(rows));
    auto* x = fx.optional(0, 10, 2, 5, 2, 15);
    fx.require(x, stateRange(5, 6));
    fx.go();
    EXPECT_TRUE(x->isAbsent());
  }
  {
    StateFnFixture fx;
    fx.make(fx.matrix(rows));
    auto* x = fx.interval(0, 10, 0, 5, 0, 15);
    fx.require(x, stateRange(5, 6));
    fx.go();
    EXPECT_EQ(x->getLengthMax(), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Against enumeration

constexpr int kSmallH = 6;

// A function over 0 .. kSmallH - 1 (stateless outside): the value at each time (-1 no state) and
// whether a segment starts there.
struct SmallFunction {
  int v[kSmallH];
  bool starts[kSmallH];
  // Here e is the exclusive end. A segment ends there at the end of the horizon, before a
  // stateless unit or where a new segment starts. The horizon test must come first, since
  // v[kSmallH] does not exist.
  bool endsAt(int e) const { return e == kSmallH || v[e] < 0 || starts[e]; }
};

// The start and length bounds are inclusive. There are no end bounds: placementsOf and SmallEngine
// both cut the end at the horizon.
struct SmallDemand {
  ZovsStateRequirement q;
  int sMin, sMax, lMin, lMax;
  bool optional;
  // An earlier demand whose interval this one shares (the bounds are the same), or -1. The
  // enumeration gives the demands of one interval the same placement.
  int sameAs = -1;
  bool late = false;  // the requirement is registered after the first propagation
};

struct SmallInstance {
  int states;
  std::vector<std::vector<std::int64_t>> rows;  // empty: no matrix
  std::vector<SmallDemand> demands;
  struct Win {
    int a, b;
    ZovsStateRequirement q;
    bool late = false;  // registered after the first propagation
  };
  std::vector<Win> windows;
};

// Decides whether a function meets a requirement over [s, e); an empty interval meets any
// requirement. The order of the tests matters: a no-state requirement ignores the other fields,
// and the alignments count only for a constant one.
bool meets(const ZovsStateRequirement& q, const SmallFunction& f, int s, int e) {
  if (e <= s) return true;
  for (int t = s; t < e; ++t) {
    if (q.noState) {
      if (f.v[t] >= 0) return false;
      continue;
    }
    if (q.constant && f.v[t] < 0) return false;
    // A start strictly inside the interval means a second segment, even when the value stays the
    // same. Checking the starts is enough, because eachSmallFunction marks a start wherever the
    // value changes to another state.
    if (q.constant && t > s && f.starts[t]) return false;
    if (q.rangeGiven && f.v[t] >= 0 && (f.v[t] < static_cast<int>(q.low) || f.v[t] > static_cast<int>(q.high)))
      return false;
  }
  if (q.constant && q.startAligned && !f.starts[s]) return false;
  if (q.constant && q.endAligned && !f.endsAt(e)) return false;
  return true;
}

// Walks the segments from left to right and compares each gap with the distance from the previous
// state. Stateless units widen the gap but do not clear the previous segment, and two adjacent
// segments in one state are checked against the diagonal.
bool transitionsHold(const SmallInstance& in, const SmallFunction& f) {
  if (in.rows.empty()) return true;
  int lastEnd = -1, lastValue = -1;
  for (int t = 0; t < kSmallH; ++t) {
    if (f.v[t] < 0 || !f.starts[t]) continue;
    // The gap runs from the exclusive end of the last segment to this start. If state 0 ends at 1,
    // state 2 starts at 4 and the distance is 4, the gap is 4 - 1 = 3 and the function is refused.
    if (lastValue >= 0 && t - lastEnd < in.rows[lastValue][f.v[t]]) return false;
    int e = t + 1;
    while (e < kSmallH && f.v[e] == f.v[t] && !f.starts[e]) ++e;
    lastEnd = e;
    lastValue = f.v[t];
  }
  return true;
}

// Fills the units from t on by recursion, reusing one array, and visits each function once. Start
// at t = 0, since a later unit reads the value before it. For two states a first unit has 3
// choices, and the next has 3 after no state and 4 after a state, so two units would give 1 * 3 +
// 2 * 4 = 11 functions.
template <class Visit>
void eachSmallFunction(int states, SmallFunction& f, int t, Visit& visit) {
  if (t == kSmallH) {
    visit(f);
    return;
  }
  for (int v = -1; v < states; ++v) {
    f.v[t] = v;
    // Only a unit that repeats the state before it has a choice: it continues the segment or
    // starts a new one. A changed state must start a segment, and a stateless unit never does.
    bool free = v >= 0 && t > 0 && f.v[t - 1] == v;
    for (int b = 0; b < (free ? 2 : 1); ++b) {
      f.starts[t] = v >= 0 && (!free || b == 1);
      eachSmallFunction(states, f, t + 1, visit);
    }
  }
}

struct SmallPlacement {
  int s, len;  // s -1: absent
};

// The order of this list is part of its contract: supportedPlacements returns flags by index, and
// callers rebuild the list to read them. Absence comes first when allowed, and placements that
// leave the horizon are dropped. Demands that share an interval must have equal bounds, so that
// the same index means the same placement.
std::vector<SmallPlacement> placementsOf(const SmallDemand& d) {
  std::vector<SmallPlacement> out;
  if (d.optional) out.push_back({-1, 0});
  for (int s = d.sMin; s <= d.sMax; ++s)
    for (int l = d.lMin; l <= d.lMax; ++l)
      if (s + l <= kSmallH) out.push_back({s, l});
  return out;
}

// Per demand, the placements that some function allows together with placements of the others.
std::vector<std::vector<bool>> supportedPlacements(const SmallInstance& in, bool& feasible) {
  std::vector<std::vector<SmallPlacement>> ps;
  for (const SmallDemand& d : in.demands) ps.push_back(placementsOf(d));
  std::vector<std::vector<bool>> supported(ps.size());
  for (std::size_t i = 0; i < ps.size(); ++i) supported[i].assign(ps[i].size(), false);
  feasible = false;
  // Once the function is fixed, intervals do not interact, except demands sharing one. Testing
  // each demand separately therefore replaces enumerating combinations of placements: if every
  // demand has some accepted placement, each accepted one is supported.
  auto visit = [&](const SmallFunction& f) {
    for (const auto& w : in.windows)
      if (!meets(w.q, f, w.a, w.b)) return;
    if (!transitionsHold(in, f)) return;
    std::vector<std::vector<bool>> ok(ps.size());
    for (std::size_t i = 0; i < ps.size(); ++i)
      for (const SmallPlacement& p : ps[i]) ok[i].push_back(p.s < 0 || meets(in.demands[i].q, f, p.s, p.s + p.len));
    // A shared interval takes a placement only where every demand on it meets the function.
    for (std::size_t i = 0; i < ps.size(); ++i)
      if (int r = in.demands[i].sameAs; r >= 0)
        for (std::size_t k = 0; k < ps[i].size(); ++k)
          ok[static_cast<std::size_t>(r)][k] = ok[static_cast<std::size_t>(r)][k] && ok[i][k];
    // The joined result is copied back in a second pass, after the first demand of the interval
    // has collected the verdicts of all sharers. Copying during the first pass would give an early
    // sharer a result that still lacks the later ones.
    for (std::size_t i = 0; i < ps.size(); ++i)
      if (int r = in.demands[i].sameAs; r >= 0) ok[i] = ok[static_cast<std::size_t>(r)];
    for (const std::vector<bool>& o : ok)
      if (std::find(o.begin(), o.end(), true) == o.end()) return;
    feasible = true;
    for (std::size_t i = 0; i < ps.size(); ++i)
      for (std::size_t k = 0; k < ps[i].size(); ++k)
        if (ok[i][k]) supported[i][k] = true;
  };
  SmallFunction f{};
  eachSmallFunction(in.states, f, 0, visit);
  return supported;
}

// Kind 0 asks for no state, 1 for a plain range, 2 for constancy in any state, 3 for a constant
// state within a range and 4 for one given value. The draws come from the shared generator, so
// adding or moving one changes the instances of the existing seeds.
ZovsStateRequirement drawRequirement(std::mt19937& rng, int states) {
  ZovsStateRequirement q;
  int kind = static_cast<int>(rng() % 5);
  auto value = [&] { return static_cast<std::uint64_t>(rng() % static_cast<unsigned>(states)); };
  if (kind == 0) {
    q.noState = true;
  } else {
    q.constant = kind >= 2;
    if (kind != 2) {
      q.rangeGiven = true;
      q.low = value();
      q.high = kind == 4 ? q.low : std::max(q.low, value());
    }
    if (q.constant) {
      q.startAligned = rng() % 3 == 0;
      q.endAligned = rng() % 3 == 0;
    }
  }
  return q;
}

SmallInstance drawSmallInstance(std::mt19937& rng, bool withMatrix, bool triangle) {
  SmallInstance in;
  in.states = 2 + static_cast<int>(rng() % 2);
  if (withMatrix) {
    in.rows.assign(in.states, std::vector<std::int64_t>(in.states, 0));
    for (int i = 0; i < in.states; ++i)
      for (int j = 0; j < in.states; ++j)
        if (i != j) in.rows[i][j] = static_cast<std::int64_t>(rng() % 4);
    // Replaces a distance by the shortest path through other states, so that no detour beats a
    // direct transition. The intermediate state k must be the outer loop. For example, 0 to 2 at 3
    // becomes 2 when 0 to 1 and 1 to 2 take 1 each.
    if (triangle)
      for (int k = 0; k < in.states; ++k)
        for (int i = 0; i < in.states; ++i)
          for (int j = 0; j < in.states; ++j) in.rows[i][j] = std::min(in.rows[i][j], in.rows[i][k] + in.rows[k][j]);
  }
  int n = 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < n; ++i) {
    SmallDemand d;
    d.q = drawRequirement(rng, in.states);
    d.sMin = static_cast<int>(rng() % 4);
    // The latest start can be 3 + 2 = 5 and the longest length 2 + 1 = 3, which together pass the
    // horizon of 6. Such placements are left out by placementsOf and excluded by the end bound in
    // SmallEngine.
    d.sMax = d.sMin + static_cast<int>(rng() % 3);
    d.lMin = static_cast<int>(rng() % 3);
    d.lMax = d.lMin + static_cast<int>(rng() % 2);
    d.optional = rng() % 3 == 0;
    if (d.sMin + d.lMin > kSmallH) d.lMin = 0;
    in.demands.push_back(d);
  }
  int w = static_cast<int>(rng() % 2);
  for (int i = 0; i < w; ++i) {
    int a = static_cast<int>(rng() % kSmallH);
    // The end is at least a + 1 and at most 6, so a drawn window is never empty.
    int b = std::min(kSmallH, a + 1 + static_cast<int>(rng() % 3));
    in.windows.push_back({a, b, drawRequirement(rng, in.states)});
  }
  return in;
}

std::string describeSmall(const SmallInstance& in) {
  std::ostringstream os;
  os << "states " << in.states << " matrix";
  for (const auto& row : in.rows) {
    os << " [";
    for (std::int64_t x : row) os << " " << x;
    os << " ]";
  }
  auto req = [&](const ZovsStateRequirement& q) {
    if (q.noState) return std::string("none");
    std::ostringstream r;
    if (q.rangeGiven) r << "range " << q.low << ".." << q.high << " ";
    if (q.constant) r << "constant" << (q.startAligned ? " sa" : "") << (q.endAligned ? " ea" : "");
    return r.str();
  };
  for (const SmallDemand& d : in.demands)
    os << "; interval start " << d.sMin << ".." << d.sMax << " length " << d.lMin << ".." << d.lMax
       << (d.optional ? " optional " : " ") << req(d.q)
       << (d.sameAs >= 0 ? " (the interval of demand " + std::to_string(d.sameAs) + ")" : std::string());
  for (const auto& w : in.windows)
    os << "; window [" << w.a << "," << w.b << ") " << req(w.q) << (w.late ? " late" : "");
  return os.str();
}

struct SmallEngine {
  StateFnFixture fx;
  std::vector<ZovsIntervalVarI*> xs;
  explicit SmallEngine(const SmallInstance& in) {
    fx.make(in.rows.empty() ? nullptr : fx.matrix(in.rows));
    for (const SmallDemand& d : in.demands) {
      // Units from 6 on do not exist for the enumeration, so the engine's interval must not end
      // past them either: with latest start 5 and length 3 the end is cut from 8 to 6.
      std::int64_t eMax = std::min(d.sMax + d.lMax, kSmallH);
      auto* x = d.sameAs >= 0 ? xs[static_cast<std::size_t>(d.sameAs)]
                              : fx.interval(d.sMin, d.sMax, d.lMin, d.lMax, d.sMin + d.lMin, eMax, !d.optional, true);
      // The interval itself exists from the beginning; just its requirement is put off until
      // addLate.
      if (d.late) {
        lateDemands_.push_back({x, d.q});
      } else {
        fx.require(x, d.q);
      }
      // A sharer adds the same pointer again, which keeps the indices of xs equal to those of the
      // demands. The demand named by sameAs must come earlier in the list, since its entry is read
      // above.
      xs.push_back(x);
    }
    for (const auto& w : in.windows)
      if (!w.late) fx.window(w.a, w.b, w.q);
    late_ = in.windows;
    std::erase_if(late_, [](const SmallInstance::Win& w) { return !w.late; });
  }
  // Runs the first propagation; answers whether it failed.
  bool fails() {
    // Activates the function, so call this once, and before addLate, which relies on the first
    // propagation being over.
    try {
      fx.go();
    } catch (const ZovKSRFailException&) {
      return true;
    }
    return false;
  }
  // Registers the late requirements of the intervals, then the late windows, each in the order
  // given or the reverse one, one propagation apart; answers whether a propagation failed.
  bool addLate(bool reversed) {
    // Works on copies, so the reversal does not disturb the stored order when the late items are
    // registered a second time after backtracking. A failure returns at once and leaves the rest
    // unregistered.
    std::vector<SmallInstance::Win> late = late_;
    std::vector<std::pair<ZovsIntervalVarI*, ZovsStateRequirement>> demands = lateDemands_;
    if (reversed) {
      std::reverse(late.begin(), late.end());
      std::reverse(demands.begin(), demands.end());
    }
    try {
      for (const auto& [x, q] : demands) {
        fx.require(x, q);
        fx.propagate();
      }
      for (const auto& w : late) {
        fx.window(w.a, w.b, w.q);
        fx.propagate();
      }
    } catch (const ZovKSRFailException&) {
      return true;
    }
    return false;
  }

private:
  std::vector<SmallInstance::Win> late_;
  std::vector<std::pair<ZovsIntervalVarI*, ZovsStateRequirement>> lateDemands_;
};

bool placementAllowed(const ZovsIntervalVarI* x, const SmallPlacement& p) {
  // Tests the placement against the separate bounds of start, length and end. These are a hull, so
  // a placement can pass here although no function supports it.
  if (p.s < 0) return !x->isPresent();
  if (x->isAbsent()) return false;
  return p.s >= x->getStartMin() && p.s <= x->getStartMax() && p.len >= x->getLengthMin() &&
         p.len <= x->getLengthMax() && p.s + p.len >= x->getEndMin() && p.s + p.len <= x->getEndMax();
}

// Other runs: KIV_SWEEP_SEEDS=first:count, the seeds of each variant.
void checkSmallSoundness(bool withMatrix, bool triangle, std::uint32_t ownCount) {
  const auto [first, seeds] = sweepSeeds(0, ownCount);
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
    // The multiplier and the offsets 0, 1 and 3 of the variants in use keep their generator seeds
    // apart: seed 2 gives 14 without a matrix, 15 with one and 17 with one obeying the triangle
    // inequality.
    std::mt19937 rng(seed * 7 + (withMatrix ? 1 : 0) + (triangle ? 2 : 0));
    SmallInstance in = drawSmallInstance(rng, withMatrix, triangle);
    bool feasible = false;
    std::vector<std::vector<bool>> supported = supportedPlacements(in, feasible);
    SmallEngine e(in);
    if (e.fails()) {
      // The comparison goes one way: propagation may fail only if nothing is feasible, but it may
      // miss an infeasibility. In that case no placement is marked as supported and the loop below
      // has nothing to check.
      EXPECT_FALSE(feasible) << "seed " << seed << " " << describeSmall(in);
      continue;
    }
    for (std::size_t i = 0; i < in.demands.size(); ++i) {
      std::vector<SmallPlacement> ps = placementsOf(in.demands[i]);
      for (std::size_t k = 0; k < ps.size(); ++k)
        if (supported[i][k]) {
          EXPECT_TRUE(placementAllowed(e.xs[i], ps[k]))
              << "seed " << seed << " demand " << i << " placement " << ps[k].s << "+" << ps[k].len << " "
              << windowOf(e.xs[i]) << " " << describeSmall(in);
        }
    }
  }
}

TEST(SchedStateFunctionEnumeration, EveryFeasiblePlacementIsKept) { checkSmallSoundness(false, false, 120); }
TEST(SchedStateFunctionEnumeration, EveryFeasiblePlacementIsKeptWithTransitions) {
  checkSmallSoundness(true, true, 80);
  checkSmallSoundness(true, false, 80);
}

// Fixed intervals: the propagation fails exactly when no function meets them.
void expectFixedAgreement(const SmallInstance& in, const std::string& label) {
  // With each interval fixed and present, propagation is held to the exact answer, so both missed
  // and false failures are reported. The supported placements are not needed, just the feasible
  // flag.
  bool feasible = false;
  supportedPlacements(in, feasible);
  SmallEngine e(in);
  EXPECT_EQ(e.fails(), !feasible) << label << " " << describeSmall(in);
}

// The fixed instances of the seeds; shared: some demands also take the interval of the one before.
void checkFixedSweep(bool shared) {
  const auto [first, seeds] = sweepSeeds(0, 150);
  for (std::uint32_t seed = first; seed < first + seeds; ++seed) {
    std::mt19937 rng(seed + 1000);
    // Odd seeds get a matrix and even seeds none. The matrices obey the triangle inequality here;
    // those that break it have their own named instances.
    SmallInstance in = drawSmallInstance(rng, seed % 2 == 1, true);
    for (SmallDemand& d : in.demands) {
      d.sMax = d.sMin;
      // Forces a length of at least 1, since an empty interval would require nothing, and keeps it
      // inside the horizon. A drawn minimum of 0 becomes 1; a start of 3 with minimum 2 keeps 2.
      d.lMax = d.lMin = std::max(1, std::min(d.lMin, kSmallH - d.sMin));
      d.optional = false;
    }
    // Sharing uses its own generator, so both sweeps draw the same requirements and windows for a
    // seed and differ only in which demands share an interval.
    std::mt19937 sharing(seed + 5000);
    for (std::size_t i = 1; shared && i < in.demands.size(); ++i) {
      if (sharing() % 2 == 0) continue;
      SmallDemand& d = in.demands[i];
      const SmallDemand& before = in.demands[i - 1];
      d.sMin = d.sMax = before.sMin;
      d.lMin = d.lMax = before.lMin;
      // Points to the first demand of a shared interval, never to another sharer, because
      // supportedPlacements joins verdicts one step deep. If demand 1 shares with 0 and demand 2
      // then shares with 1, demand 2 records 0.
      d.sameAs = before.sameAs >= 0 ? before.sameAs : static_cast<int>(i - 1);
    }
    expectFixedAgreement(in, "seed " + std::to_string(seed));
  }
}

TEST(SchedStateFunctionEnumeration, FixedInfeasibleRequirementsFail) { checkFixedSweep(false); }
TEST(SchedStateFunctionEnumeration, FixedRequirementsOfSharedIntervals) { checkFixedSweep(true); }

// Takes the requirement by value and makes it constant, because alignment has no effect otherwise.
// An empty requirement as argument means one segment in whatever state.
ZovsStateRequirement alignedState(ZovsStateRequirement q, bool startAligned, bool endAligned) {
  q.constant = true;
  q.startAligned = startAligned;
  q.endAligned = endAligned;
  return q;
}

// An interval fixed over [start, start + 1) with its requirement.
SmallDemand fixedUnit(int start, const ZovsStateRequirement& q) { return SmallDemand{q, start, start, 1, 1, false}; }

ZovsStateRequirement noStateRequirement() {
  ZovsStateRequirement q;
  q.noState = true;
  return q;
}

struct NamedInstance {
  const char* what;
  SmallInstance in;
};

// Fixed instances whose answer once went wrong, each against the enumeration.
TEST(SchedStateFunctionEnumeration, FixedInstancesAgreeWithEnumeration) {
  const std::vector<std::vector<std::int64_t>> rows{{0, 1, 3}, {1, 0, 2}, {3, 2, 0}};
  // A state 2 segment over [0,1), then a constant segment ending at 2: only state 2 can follow at
  // once, and state 1 at 3 is then too close to it.
  const SmallDemand two = fixedUnit(0, alignedState(stateRange(2, 2), true, true));
  const SmallDemand one = fixedUnit(3, alignedState(stateRange(1, 1), false, true));
  // After state 2 ends at 1, a segment at 1 has a gap of 0, so only the zero distance from 2 to 2
  // allows it. It ends at 2, and state 1 over [3, 4) then has a gap of at most 1 where 2 is
  // needed. Moved to 4, the gap is 2 and the instance is feasible.
  const SmallDemand between = fixedUnit(1, alignedState(stateRange(0, 2), false, true));
  const SmallInstance::Win window{4, 5, stateRange(0, 1, true)};
  // On the same stateless unit the first of these holds and the second does not, so the pair must
  // fail on a stateless window in whichever order the two are registered.
  const SmallDemand rangeOn = fixedUnit(1, stateRange(0, 2)), constantEnd = fixedUnit(1, alignedState({}, false, true));
  auto sameInterval = [](int k, SmallDemand d) {
    d.sameAs = k;
    return d;
  };
  const ZovsStateRequirement none = noStateRequirement();
  const NamedInstance cases[] = {
      {"segment between", {3, rows, {one, between, two}, {window}}},
      {"segment between, no window", {3, rows, {two, between, one}, {}}},
      {"range between", {3, rows, {one, fixedUnit(1, stateRange(0, 2)), two}, {window}}},
      {"segment between, state 1 later",
       {3, rows, {two, between, fixedUnit(4, alignedState(stateRange(1, 1), false, true))}, {}}},
      // A range and a constant state on one interval: both hold.
      {"range and constant on one interval",
       {3,
        rows,
        {two, rangeOn, sameInterval(1, constantEnd), one},
        {{4, 5, stateRange(0, 1)}, {4, 5, alignedState({}, false, false)}}}},
      {"constant and range on one interval, stateless",
       {3, {}, {constantEnd, sameInterval(0, rangeOn)}, {{0, 5, none}}}},
      {"range and constant on one interval, stateless",
       {3, {}, {rangeOn, sameInterval(0, constantEnd)}, {{0, 5, none}}}},
      {"range and constant on one interval, free", {3, {}, {rangeOn, sameInterval(0, constantEnd)}, {}}},
  };
  for (const auto& k : cases) expectFixedAgreement(k.in, k.what);
}

// Fixed instances under matrices that break the triangle inequality: a transition too long for the
// gap between two segments can go through segments in other states when they fit between, in the
// states and at the times the cells there admit; a gap too short for every such chain used to be
// accepted.
TEST(SchedStateFunctionEnumeration, FixedInstancesWithoutTheTriangleInequality) {
  // 0 to 2 takes 4, through 1 it takes 1 + 1 + 1.
  const std::vector<std::vector<std::int64_t>> rows{{0, 1, 4}, {1, 0, 1}, {4, 1, 0}};
  // 0 to 3 takes 5, through 1 and 2 it takes 0 + 1 + 0 + 1 + 0.
  const std::vector<std::vector<std::int64_t>> four{{0, 0, 5, 5}, {5, 0, 0, 5}, {5, 5, 0, 0}, {5, 5, 5, 0}};
  auto state = [](std::uint64_t v, bool sa, bool ea) { return alignedState(stateRange(v, v), sa, ea); };
  const ZovsStateRequirement none = noStateRequirement();
  // In the first case state 0 ends at 1 and state 2 starts at 4, a gap of 3 where the direct
  // transition needs 4. State 1 over [2, 3) fits: one unit before it, one in it, one after it. A
  // start at 3 leaves 2 units, which is too few, and a window that forbids state 1 at 2 closes the
  // detour. The chain of two states needs 0 + 1 + 0 + 1 + 0 = 2 units.
  const NamedInstance cases[] = {
      {"one state between fits",
       {3, rows, {fixedUnit(0, state(0, false, true)), fixedUnit(4, state(2, true, false))}, {}}},
      {"gap too short for a state between",
       {3, rows, {fixedUnit(0, state(0, false, true)), fixedUnit(3, state(2, true, false))}, {}}},
      {"gap too short, the segments not aligned",
       {3, rows, {fixedUnit(0, state(0, false, false)), fixedUnit(3, state(2, false, false))}, {}}},
      {"gap too short, ranged segments",
       {3, rows, {fixedUnit(1, stateRange(0, 0, true)), fixedUnit(4, stateRange(2, 2, true))}, {}}},
      {"the state between would be stateless",
       {3, rows, {fixedUnit(0, state(0, false, true)), fixedUnit(4, state(2, true, false))}, {{2, 3, none}}}},
      {"the state between is outside a range",
       {3,
        rows,
        {fixedUnit(0, state(0, false, true)), fixedUnit(4, state(2, true, false))},
        {{1, 4, stateRange(0, 0)}}}},
      {"the state between inside a range",
       {3,
        rows,
        {fixedUnit(0, state(0, false, true)), fixedUnit(4, state(2, true, false))},
        {{2, 3, stateRange(1, 2)}}}},
      {"a stateless interval in the gap, the states reversed",
       {3, rows, {fixedUnit(1, none), fixedUnit(3, state(0, true, false)), fixedUnit(0, state(2, false, true))}, {}}},
      {"two states between fit",
       {4, four, {fixedUnit(0, state(0, false, true)), fixedUnit(3, state(3, true, false))}, {}}},
      {"gap too short for two states between",
       {4, four, {fixedUnit(0, state(0, false, true)), fixedUnit(2, state(3, true, false))}, {}}},
  };
  for (const auto& k : cases) expectFixedAgreement(k.in, k.what);
}

// The search's decisions on the gap between two fixed segments, under the matrix above: a decision
// that leaves no room for a segment between them fails exactly when the same requirement as a window
// leaves no function.
TEST(SchedStateFunctionEnumeration, DecisionsInAGapWithoutTheTriangleInequality) {
  const std::vector<std::vector<std::int64_t>> rows{{0, 1, 4}, {1, 0, 1}, {4, 1, 0}};
  const ZovsStateRequirement none = noStateRequirement();
  // The gap [1, 4) has exactly one filling: unit 1 stateless, state 1 over [2, 3), unit 3
  // stateless. Decisions that agree with it must pass, such as no state over [1, 2); state 1 over
  // [1, 2) must fail, as it follows state 0 without the unit of distance.
  const std::vector<SmallDemand> around{fixedUnit(0, alignedState(stateRange(0, 0), false, true)),
                                        fixedUnit(4, alignedState(stateRange(2, 2), true, false))};
  const struct {
    std::int32_t kind;  // 23: no state, 27: the state value
    int a, b;           // over [a, b)
    std::int64_t value;
  } cases[] = {{23, 1, 4, 0}, {23, 2, 3, 0}, {23, 1, 2, 0}, {23, 3, 4, 0}, {27, 2, 3, 1}, {27, 2, 3, 0}, {27, 1, 2, 1}};
  for (const auto& k : cases) {
    // The enumeration sees the decision as an extra window, whereas the engine below is built
    // without it and receives it as a decision after its first propagation.
    SmallInstance in{3, rows, around, {}};
    in.windows.push_back({k.a, k.b, k.kind == 23 ? none : stateRange(k.value, k.value, true)});
    bool feasible = false;
    supportedPlacements(in, feasible);
    SmallEngine e(SmallInstance{3, rows, around, {}});
    ASSERT_FALSE(e.fails());
    bool failed = false;
    try {
      // The decision takes an inclusive last time, hence b - 1. It stands inside the try block
      // with the propagation because the write may already fail.
      e.fx.s->applyFunctionDecision(e.fx.f, k.kind, T(k.a), T(k.b - 1), k.value);
      e.fx.propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_EQ(failed, !feasible) << "decision " << k.kind << " over [" << k.a << "," << k.b << ") value " << k.value;
  }
}

// The bounds the placements supported by some function give to each interval (absent when none of
// its present placements is).
struct SmallHull {
  // The extreme starting values let the first supported placement replace them. They stay in place
  // while absent is true, so check that flag before reading the bounds.
  bool absent = true;
  std::int64_t sMin = INT64_MAX, sMax = INT64_MIN, eMin = INT64_MAX, eMax = INT64_MIN;
};

std::vector<SmallHull> supportedHulls(const SmallInstance& in, bool& feasible) {
  std::vector<std::vector<bool>> supported = supportedPlacements(in, feasible);
  std::vector<SmallHull> hulls(in.demands.size());
  for (std::size_t i = 0; i < in.demands.size(); ++i) {
    std::vector<SmallPlacement> ps = placementsOf(in.demands[i]);
    for (std::size_t k = 0; k < ps.size(); ++k) {
      // The absent placement has no bounds and is skipped. An optional interval that can also be
      // present therefore gets a hull and counts as not absent.
      if (!supported[i][k] || ps[k].s < 0) continue;
      SmallHull& h = hulls[i];
      h.absent = false;
      h.sMin = std::min<std::int64_t>(h.sMin, ps[k].s);
      h.sMax = std::max<std::int64_t>(h.sMax, ps[k].s);
      h.eMin = std::min<std::int64_t>(h.eMin, ps[k].s + ps[k].len);
      h.eMax = std::max<std::int64_t>(h.eMax, ps[k].s + ps[k].len);
    }
  }
  return hulls;
}

// Plays the instance with its late items registered after the first propagation: directly, and
// inside a search, where after backtracking they are registered again in the reverse order; and
// with every item there at the first propagation. The propagation fails exactly when no function
// and placements fit, and each interval keeps exactly the bounds (or the absence) of its supported
// placements.
void checkLateAgainstEnumeration(const char* what, const SmallInstance& instance) {
  enum Play { AtPost, Late, LateInASearch };
  bool feasible = false;
  const std::vector<SmallHull> hulls = supportedHulls(instance, feasible);
  for (Play play : {AtPost, Late, LateInASearch}) {
    // Each play works on a fresh copy and a fresh engine, since AtPost clears the late flags and
    // the registrations change the engine.
    SmallInstance in = instance;
    if (play == AtPost) {
      for (auto& w : in.windows) w.late = false;
      for (auto& d : in.demands) d.late = false;
    }
    SCOPED_TRACE(testing::Message() << what
                                    << (play == AtPost ? ", at post"
                                        : play == Late ? ", late"
                                                       : ", late in a search")
                                    << ": " << describeSmall(in));
    SmallEngine e(in);
    const bool failedAtPost = e.fails();
    // Bounds are compared for equality, which is stricter than the random sweep: both a lost
    // placement and a bound left too wide are reported. Instances for this check must therefore be
    // ones where propagation reaches the exact hull.
    auto check = [&](bool failed) {
      EXPECT_EQ(failed, !feasible);
      if (failed || !feasible) return;
      for (std::size_t i = 0; i < in.demands.size(); ++i) {
        const ZovsIntervalVarI* x = e.xs[i];
        EXPECT_EQ(x->isAbsent(), hulls[i].absent) << "demand " << i;
        if (x->isAbsent() || hulls[i].absent) continue;
        EXPECT_EQ(x->getStartMin(), hulls[i].sMin) << "demand " << i;
        EXPECT_EQ(x->getStartMax(), hulls[i].sMax) << "demand " << i;
        EXPECT_EQ(x->getEndMin(), hulls[i].eMin) << "demand " << i;
        EXPECT_EQ(x->getEndMax(), hulls[i].eMax) << "demand " << i;
      }
    };
    if (play == AtPost) {
      check(failedAtPost);
      continue;
    }
    // The items that are not late must be feasible by themselves; otherwise the late ones would
    // have nothing to add and the play would prove nothing.
    ASSERT_FALSE(failedAtPost);
    if (play == Late) {
      check(e.addLate(false));
      continue;
    }
    // The state is saved after the first propagation, so popState takes back the late
    // registrations but keeps that propagation. This also holds when addLate ended in a failure.
    // The second registration must then give the same answer in the opposite order.
    e.fx.m.pushState();
    check(e.addLate(false));
    e.fx.m.popState();
    SCOPED_TRACE("after backtracking, the late items in the reverse order");
    check(e.addLate(true));
  }
}

// Window requirements registered after the first propagation, one propagation after each. A late
// window used to reach no timetable: a function breaking it was accepted and no interval was pushed
// by it.
TEST(SchedStateFunctionEnumeration, WindowRequirementsAddedAfterTheFirstPropagation) {
  const std::vector<std::vector<std::int64_t>> rows{{0, 2, 3}, {2, 0, 1}, {3, 1, 0}};
  ZovsStateRequirement none;
  none.noState = true;
  const ZovsStateRequirement any = alignedState({}, false, false);
  const ZovsStateRequirement oneAligned = alignedState(stateRange(1, 1), true, true);
  auto late = [](int a, int b, const ZovsStateRequirement& q) { return SmallInstance::Win{a, b, q, true}; };
  // Starts 0..3 with length 2. A late stateless [2, 4) leaves just start 0, whose end is 2. State
  // 0 over [0, 1) with the distance 2 to state 1 pushes the start to 1 + 2 = 3, and state 2 at 5
  // with the distance 1 holds the end at 4, so the latest start is 2.
  const SmallDemand oneAt03{stateRange(1, 1, true), 0, 3, 2, 2, false};
  const SmallDemand anyAt03{any, 0, 3, 2, 2, false};
  const SmallDemand anyAt12{any, 1, 2, 2, 2, false};
  const SmallDemand rangeAt03{stateRange(0, 1), 0, 3, 2, 2, false};
  const SmallDemand optionalNone{none, 0, 3, 1, 2, true};
  const SmallDemand optionalOne{stateRange(1, 1, true), 0, 3, 1, 2, true};
  // Against a late segment of its own over [2, 4), only 2 is a segment start, so start 3 is
  // removed. The next demand mirrors this at the end: over [1, 3) its end must be 3, which leaves
  // start 2.
  const SmallDemand startOne{alignedState(stateRange(1, 1), true, false), 2, 3, 1, 2, false};
  const SmallDemand endOne{alignedState(stateRange(1, 1), false, true), 1, 2, 1, 1, false};
  const SmallDemand fixedOne{stateRange(1, 1, true), 1, 1, 2, 2, false};
  const struct {
    const char* what;
    SmallInstance in;
  } cases[] = {
      {"no state", {2, {}, {oneAt03}, {late(2, 4, none)}}},
      {"no state, optional", {2, {}, {optionalOne}, {late(0, 6, none)}}},
      {"range", {2, {}, {oneAt03}, {late(0, 3, stateRange(0, 0))}}},
      {"equal", {2, {}, {oneAt03}, {late(1, 3, stateRange(0, 0, true))}}},
      {"constant against no state, optional", {2, {}, {optionalNone}, {late(0, 4, any)}}},
      {"constant against a range", {2, {}, {rangeAt03}, {late(1, 6, stateRange(2, 2, true))}}},
      {"start aligned", {2, {}, {startOne}, {late(2, 4, oneAligned)}}},
      {"end aligned", {2, {}, {endOne}, {late(1, 3, oneAligned)}}},
      {"two states under a constant interval",
       {2, {}, {anyAt12}, {late(2, 3, stateRange(0, 0, true)), late(3, 4, stateRange(1, 1, true))}}},
      {"against an early window",
       {2, {}, {anyAt03}, {{0, 3, stateRange(1, 1, true)}, late(2, 5, stateRange(0, 0, true))}}},
      {"against a late window",
       {2, {}, {anyAt03}, {late(0, 3, stateRange(1, 1, true)), late(2, 5, stateRange(0, 0, true))}}},
      {"against a fixed interval", {2, {}, {fixedOne}, {late(2, 4, none)}}},
      {"transition before", {3, rows, {oneAt03}, {late(0, 1, stateRange(0, 0, true))}}},
      {"transition after", {3, rows, {oneAt03}, {late(5, 6, stateRange(2, 2, true))}}},
      {"transition from a fixed interval", {3, rows, {fixedOne}, {late(0, 1, stateRange(0, 0, true))}}},
  };
  for (const auto& k : cases) checkLateAgainstEnumeration(k.what, k.in);
}

// A requirement of an interval registered after the first propagation. A second requirement of an
// interval is merged into the one kept for it, which the timetable had already written: the merged
// requirement used to be ignored on an interval fixed by then (its demand is done) and over the
// part it surely covered. Alone on its interval, a late requirement is processed as one there at
// the first propagation.
TEST(SchedStateFunctionEnumeration, RequirementsOfIntervalsAddedAfterTheFirstPropagation) {
  ZovsStateRequirement none;
  none.noState = true;
  const ZovsStateRequirement any = alignedState({}, false, false);
  // Marks the requirement as late. Combined with the helper below it gives a second requirement
  // that reaches an interval already carrying a propagated one.
  auto later = [](SmallDemand d) {
    d.late = true;
    return d;
  };
  auto on = [](int k, SmallDemand d) {
    d.sameAs = k;
    return d;
  };
  const SmallDemand fixedRange{stateRange(0, 1), 1, 1, 2, 2, false};
  const SmallDemand fixedOne{stateRange(1, 1, true), 1, 1, 2, 2, false};
  const SmallDemand fixedNone{none, 1, 1, 2, 2, false};
  const SmallDemand zeroAt24{stateRange(0, 0, true), 2, 4, 1, 1, false};
  const SmallDemand anyAt13{any, 1, 3, 1, 1, false};
  // With starts 0..1 and length 3 the interval covers [1, 3) wherever it is placed. The late state
  // 0 must therefore clash with state 1 fixed over [2, 3), although the interval is not fixed.
  const SmallDemand coversTwo{stateRange(0, 1), 0, 1, 3, 3, false};
  const SmallDemand zeroCovering{stateRange(0, 0, true), 0, 1, 3, 3, false};
  const SmallDemand optionalRange{stateRange(0, 1), 0, 3, 2, 2, true};
  const SmallDemand optionalOne{stateRange(1, 1, true), 0, 3, 2, 2, true};
  // In the first case the interval fixed over [1, 3) takes state 1 late, so state 0 can no longer
  // start at 2 and keeps 3..4. In the optional case state 1 meets a window of state 0 over the
  // whole horizon, and the interval must become absent instead of failing.
  const struct {
    const char* what;
    SmallInstance in;
  } cases[] = {
      {"a state on a fixed interval", {2, {}, {fixedRange, later(on(0, fixedOne)), zeroAt24}, {}}},
      {"no state on a fixed interval", {2, {}, {fixedRange, later(on(0, fixedNone)), anyAt13}, {}}},
      {"a state over the part an interval surely covers",
       {2, {}, {coversTwo, later(on(0, zeroCovering)), {stateRange(1, 1, true), 2, 2, 1, 1, false}}, {}}},
      {"a state on an optional interval",
       {2, {}, {optionalRange, later(on(0, optionalOne))}, {{0, 6, stateRange(0, 0, true)}}}},
      {"alone on a fixed interval", {2, {}, {later(fixedOne), zeroAt24}, {}}},
  };
  for (const auto& k : cases) checkLateAgainstEnumeration(k.what, k.in);
}

}  // namespace
