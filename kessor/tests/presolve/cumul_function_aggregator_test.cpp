// Tests of the cumul function aggregator: cumul expressions become cumul functions whose profile
// equals the expression's at every time of every placement (computed here atom by atom), fixed
// atoms on one interval merge, empty always-in ranges are decided, cumul heights fold their fixed
// parts, and atoms shared by two functions are copied.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "presolve_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

namespace {

// Where each interval lies: start and end by interval index.
using CumulFunctionAggregatorPlacement = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;

// The value at t of a cumul expression (sums, differences, atoms, functions) for a placement.
std::int64_t cumulFunctionAggregatorValue(const ZovLaObject* e, const CumulFunctionAggregatorPlacement& at,
                                          std::int64_t t) {
  // Recurses down to the atoms and applies the signs of differences and negations on the way, so
  // one routine values both the expression before the pass and the cumul function after it.
  switch (e->getOpCode()) {
    case ZovLaOp_Plus:
      return cumulFunctionAggregatorValue(e->getArgument(0), at, t) +
             cumulFunctionAggregatorValue(e->getArgument(1), at, t);
    case ZovLaOp_Minus:
      return cumulFunctionAggregatorValue(e->getArgument(0), at, t) -
             cumulFunctionAggregatorValue(e->getArgument(1), at, t);
    case ZovLaOp_UnaryMinus:
      return -cumulFunctionAggregatorValue(e->getArgument(0), at, t);
    case ZovLaOp_VarCumulAtom: {
      const auto* a = static_cast<const ZovLaVarCumulAtom*>(e);
      // A placement must cover every interval the expression uses, since std::map::at throws for
      // an index it does not hold. The pair is taken as given, with no check against the
      // interval's domain.
      auto [s, end] = at.at(e->getArgument(0)->getIndex());
      // An atom of variable height counts with its smallest height: a range of 1..3 contributes 1,
      // before and after the pass alike.
      const std::int64_t h = a->getHeightMin();
      switch (a->getForm()) {
        case ZovLaVarCumulAtom::Pulse:
          // The end is excluded: placed at 0..2, a pulse counts at 0 and 1 but not at 2. With this
          // convention, step at start equals pulse plus step at end at every t, the identity the
          // merging cases rely on.
          return s <= t && t < end ? h : 0;
        case ZovLaVarCumulAtom::StepAtStart:
          return t >= s ? h : 0;
        // Step at end falls here; it counts from the end itself, exactly where the pulse stops.
        default:
          return t >= end ? h : 0;
      }
    }
    case ZovLaOp_ConstCumulAtom: {
      const auto* a = static_cast<const ZovLaConstCumulAtom*>(e);
      // No placement is needed for a constant atom. Its window also excludes its end, so 2 to 6
      // covers 2, 3, 4 and 5.
      return a->getStart() <= t && t < a->getEnd() ? a->getHeight() : 0;
    }
    case ZovLaOp_CumulFunction: {
      std::int64_t v = 0;
      // Argument 0 lists the atoms that are added and argument 1 those that are subtracted, so the
      // sign of an atom lies in its list and not in its height.
      for (std::int64_t i = 0; i < e->getArgument(0)->getArgumentCount(); ++i)
        v += cumulFunctionAggregatorValue(e->getArgument(0)->getArgument(i), at, t);
      for (std::int64_t i = 0; i < e->getArgument(1)->getArgumentCount(); ++i)
        v -= cumulFunctionAggregatorValue(e->getArgument(1)->getArgument(i), at, t);
      return v;
    }
    default:
      // ADD_FAILURE marks the test as failed without leaving it, so a value still has to be
      // returned.
      ADD_FAILURE() << "not a cumul expression: " << e->getOpCode();
      return 0;
  }
}

// Builders for one model, kept apart from the gtest fixture so that a test can create a new world
// for each case. Everything built through a world is made on its own m, which is why the case
// tables take the world as a parameter.
struct CumulFunctionAggregatorWorld : PresolveWorld {
  // The default length 2..4 excludes 0, so a pulse on such an interval covers at least two times;
  // tests of zero length pass lmin 0. The two true flags make the interval certainly present.
  ZovLaIntervalVar* interval(const char* name, std::int64_t lmin = 2, std::int64_t lmax = 4) {
    return ZovLaIntervalVar::make(&m, 0, 10, 0, 14, lmin, lmax, lmin, lmax, true, true, nullptr, 100, name);
  }
  ZovLaObject* atom(int form, ZovLaObject* i, std::int64_t lo, std::int64_t hi) {
    return ZovLaVarCumulAtom::make(&m, form, i, lo, hi);
  }
  ZovLaObject* pulse(ZovLaObject* i, std::int64_t h) { return atom(ZovLaVarCumulAtom::Pulse, i, h, h); }
  ZovLaObject* plus(ZovLaObject* a, ZovLaObject* b) { return ZovLaPlus::make(&m, a, b); }
  ZovLaObject* minus(ZovLaObject* a, ZovLaObject* b) { return ZovLaMinus::make(&m, a, b); }
  // The constraint brings e into the model, and callers keep the returned pointer because the pass
  // leaves its result there: after the run, argument 0 is the cumul function instead of e.
  ZovLaCumulAlwaysIn* alwaysIn(ZovLaObject* e, std::int64_t lo = 0, std::int64_t hi = 20) {
    return add(ZovLaCumulAlwaysIn::makeForRangeAsIs(&m, e, 0, 14, lo, hi));
  }
  // The atoms of a function as "form:interval:height" lists, positive then negative.
  std::string atomsOf(const ZovLaObject* f) {
    EXPECT_EQ(f->getOpCode(), ZovLaOp_CumulFunction);
    std::string s;
    for (int side = 0; side < 2; ++side) {
      s += side ? " -[" : "+[";
      const ZovLaObject* array = f->getArgument(side);
      for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) {
        const ZovLaObject* a = array->getArgument(i);
        if (i) s += " ";
        if (a->getOpCode() == ZovLaOp_VarCumulAtom) {
          const auto* v = static_cast<const ZovLaVarCumulAtom*>(a);
          // The form is printed as its number: 0 for pulse, 1 for step at start, 2 for step at
          // end.
          s += std::to_string(v->getForm()) + ":" + describe(a->getArgument(0)) + ":" +
               std::to_string(v->getHeightMin());
          // A second bound appears only for a variable height, so 0:b:1..3 is a pulse on b of
          // height 1 to 3 and 0:b:2 has the fixed height 2.
          if (v->getHeightMax() != v->getHeightMin()) s += ".." + std::to_string(v->getHeightMax());
        } else {
          s += "const:" + std::to_string(static_cast<const ZovLaConstCumulAtom*>(a)->getHeight());
        }
      }
      s += "]";
    }
    return s;
  }
};
// Inheriting the world lets a test body call its builders directly on the fixture's own model,
// while still creating further worlds beside it.
struct CumulFunctionAggregator : ::testing::Test, CumulFunctionAggregatorWorld {};

// Each case is checked twice: the atom lists must match the expected text, and the profile must be
// unchanged. For pulse 4 + step at start 1, the step splits into pulse 1 + step at end 1, which
// gives pulse 5 and step at end 1: with the interval at 0..2 both forms give 5 at times 0 and 1,
// then 1 from time 2.
TEST_F(CumulFunctionAggregator, FixedAtomsOnOneIntervalMerge) {
  struct Case {
    const char* name;
    std::function<ZovLaObject*(CumulFunctionAggregatorWorld&, ZovLaObject*, ZovLaObject*)> build;
    std::string expected;
  };
  using W = CumulFunctionAggregatorWorld;
  const int P = ZovLaVarCumulAtom::Pulse;
  const int S = ZovLaVarCumulAtom::StepAtStart;
  const int E = ZovLaVarCumulAtom::StepAtEnd;
  const std::vector<Case> cases = {
      {"pulse 2 + pulse 3", [&](W& w, ZovLaObject* a, ZovLaObject*) { return w.plus(w.pulse(a, 2), w.pulse(a, 3)); },
       "+[0:a:5] -[]"},
      {"pulse 2 - pulse 2", [&](W& w, ZovLaObject* a, ZovLaObject*) { return w.minus(w.pulse(a, 2), w.pulse(a, 2)); },
       "+[] -[]"},
      {"step at start 2 - step at end 2",
       [&](W& w, ZovLaObject* a, ZovLaObject*) { return w.minus(w.atom(S, a, 2, 2), w.atom(E, a, 2, 2)); },
       "+[0:a:2] -[]"},
      {"pulse 4 + step at start 1",
       [&](W& w, ZovLaObject* a, ZovLaObject*) { return w.plus(w.pulse(a, 4), w.atom(S, a, 1, 1)); },
       "+[0:a:5 2:a:1] -[]"},
      {"step at start 3 kept, pulse 0 dropped",
       [&](W& w, ZovLaObject* a, ZovLaObject* b) {
         // The step on a has nothing to merge with, so it stays a step at start and is not split
         // into pulse and step at end. On b the heights 0 and 1 add up to one pulse of 1.
         return w.plus(w.atom(S, a, 3, 3), w.plus(w.atom(P, b, 0, 0), w.pulse(b, 1)));
       },
       "+[1:a:3 0:b:1] -[]"},
      {"one fixed atom per interval stays",
       [&](W& w, ZovLaObject* a, ZovLaObject* b) { return w.minus(w.pulse(a, 2), w.atom(P, b, 1, 3)); },
       "+[0:a:2] -[0:b:1..3]"},
      {"negated difference",
       [&](W& w, ZovLaObject* a, ZovLaObject* b) {
         // Negation swaps the two lists: -(2 on a - 3 on b) is 3 on b - 2 on a.
         return ZovLaUnaryMinus::make(&w.m, w.minus(w.pulse(a, 2), w.pulse(b, 3)));
       },
       "+[0:b:3] -[0:a:2]"},
      {"pulse 2 - pulse 5 on one interval, variable atom beside",
       [&](W& w, ZovLaObject* a, ZovLaObject*) {
         // The fixed pulses give 2 - 5 = -3, written as height 3 in the subtracted list. The step
         // of height 0..4 is on the same interval but takes no part in the merge, because its
         // height is not fixed.
         return w.plus(w.minus(w.pulse(a, 2), w.pulse(a, 5)), w.atom(E, a, 0, 4));
       },
       "+[2:a:0..4] -[0:a:3]"},
  };
  for (const Case& k : cases) {
    // A new world per case keeps the constraint and intervals of one case out of the next run.
    CumulFunctionAggregatorWorld w;
    ZovLaIntervalVar* a = w.interval("a");
    ZovLaIntervalVar* b = w.interval("b");
    ZovLaObject* e = k.build(w, a, b);
    // The profile before, at fixed placements and the atoms' smallest heights.
    std::vector<CumulFunctionAggregatorPlacement> placements = {{{a->getIndex(), {0, 2}}, {b->getIndex(), {1, 5}}},
                                                                {{a->getIndex(), {3, 7}}, {b->getIndex(), {0, 2}}}};
    // The values are taken before the run because the pass may reuse the expression's own atoms in
    // the function it builds.
    std::vector<std::int64_t> before;
    // Both placements lie within 0..7, so -1 to 9 also samples times before any start and after
    // every end. The late times matter for steps, which keep counting where pulses have stopped.
    for (const auto& p : placements)
      for (std::int64_t t = -1; t <= 9; ++t) before.push_back(cumulFunctionAggregatorValue(e, p, t));
    ZovLaCumulAlwaysIn* c = w.alwaysIn(e);
    w.run<ZovLaCumulFunctionAggregator>();
    ASSERT_TRUE(w.m.isConsistent()) << k.name;
    // Read again after the run: e still points to the old expression, while the constraint now
    // holds the function.
    const ZovLaObject* f = c->getArgument(0);
    EXPECT_EQ(w.atomsOf(f), k.expected) << k.name;
    std::vector<std::int64_t> after;
    for (const auto& p : placements)
      for (std::int64_t t = -1; t <= 9; ++t) after.push_back(cumulFunctionAggregatorValue(f, p, t));
    EXPECT_EQ(after, before) << k.name;
  }
}

// Random sums and differences of fixed atoms on two intervals and one fixed window keep their
// profile at every time of every placement.
TEST_F(CumulFunctionAggregator, RandomExpressionsKeepTheirProfile) {
  // The constant seed makes the rounds repeatable with one standard library. Another library may
  // draw other expressions, since the standard fixes the engine's sequence but not how
  // uniform_int_distribution maps it.
  std::mt19937 random(122);
  for (int round = 0; round < 40; ++round) {
    CumulFunctionAggregatorWorld w;
    std::vector<ZovLaIntervalVar*> intervals = {w.interval("a"), w.interval("b")};
    std::uniform_int_distribution<int> pick(0, 9);
    ZovLaObject* e = nullptr;
    // Gives 2 to 6 terms: round 0 has 2, round 4 has 6, and round 5 starts again at 2.
    const int n = 2 + round % 5;
    for (int k = 0; k < n; ++k) {
      // Choice 9 makes the constant window. Otherwise choice % 3 is the form and choice / 3 % 2
      // the interval: 0 to 2 and 6 to 8 fall on a, 3 to 5 on b. Choice 7, for example, is a step
      // at start on a.
      const int choice = pick(random);
      ZovLaObject* x =
          choice == 9 ? static_cast<ZovLaObject*>(ZovLaConstCumulAtom::make(&w.m, 2, 6, 1 + pick(random) % 3))
                      : w.atom(choice % 3, intervals[static_cast<std::size_t>(choice / 3 % 2)], pick(random) % 4, 0);
      if (x->getOpCode() == ZovLaOp_VarCumulAtom) {
        auto* v = static_cast<ZovLaVarCumulAtom*>(x);
        // Both bounds become the drawn height, 0 to 3, so that the atom is fixed and can merge.
        v->setHeightRange(v->getHeightMin(), v->getHeightMin());
      }
      if (!e)
        e = pick(random) < 5 ? x : ZovLaUnaryMinus::make(&w.m, x);
      else
        e = pick(random) < 5 ? w.plus(e, x) : w.minus(e, x);
    }
    std::vector<CumulFunctionAggregatorPlacement> placements;
    // Two starts and two lengths for a, times two starts for b, give 8 placements. They include
    // overlapping intervals, such as 0..4 with 1..4, and disjoint ones of which one ends where the
    // other starts, such as 0..2 and... none needed.
    for (std::int64_t sa : {0, 3})
      for (std::int64_t la : {2, 4})
        for (std::int64_t sb : {1, 3})
          placements.push_back({{intervals[0]->getIndex(), {sa, sa + la}}, {intervals[1]->getIndex(), {sb, sb + 3}}});
    std::vector<std::int64_t> before;
    for (const auto& p : placements)
      for (std::int64_t t = -1; t <= 9; ++t) before.push_back(cumulFunctionAggregatorValue(e, p, t));
    ZovLaCumulAlwaysIn* c = w.alwaysIn(e);
    w.run<ZovLaCumulFunctionAggregator>();
    const ZovLaObject* f = c->getArgument(0);
    // Fatal, because the code below reads the two atom lists. A cumul function is expected even
    // when all terms cancel.
    ASSERT_EQ(f->getOpCode(), ZovLaOp_CumulFunction);
    std::vector<std::int64_t> after;
    for (const auto& p : placements)
      for (std::int64_t t = -1; t <= 9; ++t) after.push_back(cumulFunctionAggregatorValue(f, p, t));
    EXPECT_EQ(after, before) << "round " << round;
    // At most one pulse, step at start and step at end per interval are left.
    std::map<std::pair<std::int64_t, int>, int> seen;
    // The map is shared by both sides, so a pulse added and a pulse subtracted on the same
    // interval would also count as two.
    for (int side = 0; side < 2; ++side)
      for (std::int64_t i = 0; i < f->getArgument(side)->getArgumentCount(); ++i) {
        const ZovLaObject* a = f->getArgument(side)->getArgument(i);
        if (a->getOpCode() != ZovLaOp_VarCumulAtom) continue;
        const std::pair<std::int64_t, int> key{a->getArgument(0)->getIndex(),
                                               static_cast<const ZovLaVarCumulAtom*>(a)->getForm()};
        EXPECT_EQ(++seen[key], 1) << "round " << round;
      }
  }
}

// The range 5..3 admits no value. Over the window 0 to 10 that makes the model inconsistent; over
// an interval it can still hold if the interval covers no time.
TEST_F(CumulFunctionAggregator, EmptyAlwaysInRanges) {
  ZovLaObject* f = pulse(interval("a"), 2);
  ZovLaIntervalVar* i = interval("i", 0, 4);
  add(ZovLaCumulAlwaysIn::makeForRangeAsIs(&m, f, 0, 10, 5, 3));
  run<ZovLaCumulFunctionAggregator>();
  EXPECT_FALSE(m.isConsistent());
  // The fixture's model is inconsistent by now, so the next part needs a world of its own.
  CumulFunctionAggregatorWorld w;
  // The length may be 0, which leaves j a way to satisfy the constraint: the pass cuts the length
  // to 0 and keeps j present.
  ZovLaIntervalVar* j = w.interval("j", 0, 4);
  w.add(ZovLaCumulAlwaysIn::make(&w.m, w.pulse(w.interval("a"), 2), j, 5, 3));
  w.run<ZovLaCumulFunctionAggregator>();
  EXPECT_TRUE(w.m.isConsistent());
  EXPECT_EQ(j->getLengthMax(), 0);
  EXPECT_FALSE(j->isAbsent());
  static_cast<void>(i);
  // An empty window decides nothing.
  CumulFunctionAggregatorWorld v;
  v.add(ZovLaCumulAlwaysIn::makeForRangeAsIs(&v.m, v.pulse(v.interval("a"), 2), 4, 4, 5, 3));
  v.run<ZovLaCumulFunctionAggregator>();
  EXPECT_TRUE(v.m.isConsistent());
}

// A height at an interval's start or end is folded into presence terms where the length settles
// which atoms count. The value for an absent interval is -7, so a present height v becomes (v + 7)
// times the presence, minus 7: at start, 4 + 1 = 5 gives the factor 12.
TEST_F(CumulFunctionAggregator, HeightsFoldTheirFixedParts) {
  struct Case {
    const char* name;
    int position;  // 0 at end, 1 at start
    std::int64_t lmin, lmax;
    bool present;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // Pulse 4 and step at start 1. Of an interval of positive length, at end only the step
      // counts: 8 presence - 7 is 1 when present, -7 (the default) when absent.
      {"at end, positive length", 0, 2, 4, true, "Plus(-7, Times(IntervalPresence(i), 8))"},
      // At start both count: 12 presence - 7.
      {"at start, positive length", 1, 2, 4, true, "Plus(-7, Times(IntervalPresence(i), 12))"},
      {"absent interval", 0, 2, 4, false, "-7"},
      // Of length 0 or more: at end the pulse is left to the engine and the step is 1 presence.
      {"at end, length from 0", 0, 0, 4, true, "Plus(CumulHeight(i, VarCumulAtom(i)), IntervalPresence(i)) -7"},
      // At start both are left to the engine.
      {"at start, length from 0", 1, 0, 4, true,
       "Plus(CumulHeight(i, VarCumulAtom(i)), CumulHeight(i, VarCumulAtom(i))) -7 0"},
      // Of length 0: the pulse never counts, the step is 1 presence.
      {"length 0", 1, 0, 0, true, "Plus(-7, Times(IntervalPresence(i), 8))"},
  };
  for (const Case& k : cases) {
    CumulFunctionAggregatorWorld w;
    // The presence flag is passed as both bounds, so the interval is certainly present or, with
    // false twice, certainly absent.
    ZovLaIntervalVar* i = ZovLaIntervalVar::make(&w.m, 0, 10, 0, 14, k.lmin, k.lmax, k.lmin, k.lmax, k.present,
                                                 k.present, nullptr, 100, "i");
    ZovLaObject* e = w.plus(w.pulse(i, 4), w.atom(ZovLaVarCumulAtom::StepAtStart, i, 1, 1));
    ZovLaObject* h = ZovLaCumulHeight::make(&w.m, k.position, i, e, -7);
    // The domain contains the heights that occur here, -7, 1 and 5. The variable just gives the
    // height an equality to stand in.
    ZovLaIntVar* x = w.var("x", -10, 10);
    ZovLaObject* eq = w.add(ZovLaEqual::make(&w.m, x, h));
    w.run<ZovLaCumulFunctionAggregator>();
    // The height may be on either side of the equality after the run, so the side that is not x is
    // taken.
    ZovLaObject* folded = eq->getArgument(0) == x ? eq->getArgument(1) : eq->getArgument(0);
    // The values for an absent interval of the heights left to the engine follow the text.
    std::string got = w.describe(folded);
    // The description does not show a height's value for an absent interval, so it is appended in
    // argument order. With two heights left, -7 and 0 are expected: they add up to -7, and the
    // default is counted once.
    for (std::int64_t a = 0; a < folded->getArgumentCount(); ++a)
      if (folded->getArgument(a)->getOpCode() == ZovLaOp_CumulHeight)
        got += " " + std::to_string(folded->getArgument(a)->getPlainInt(0));
    EXPECT_EQ(got, k.expected) << k.name;
  }
}

TEST_F(CumulFunctionAggregator, AnAtomOfTwoFunctionsIsCopied) {
  ZovLaIntervalVar* a = interval("a");
  ZovLaIntervalVar* b = interval("b");
  ZovLaObject* shared = atom(ZovLaVarCumulAtom::Pulse, a, 1, 3);
  ZovLaObject* fixed = pulse(b, 2);
  // The order of these two constraints matters to the checks below: the first function keeps the
  // original atoms and the second receives the copies.
  ZovLaCumulAlwaysIn* first = alwaysIn(plus(shared, fixed));
  ZovLaCumulAlwaysIn* second = alwaysIn(minus(fixed, shared));
  run<ZovLaCumulFunctionAggregator>();
  const ZovLaObject* f = first->getArgument(0);
  const ZovLaObject* g = second->getArgument(0);
  EXPECT_EQ(atomsOf(f), "+[0:a:1..3 0:b:2] -[]");
  EXPECT_EQ(atomsOf(g), "+[0:b:2] -[0:a:1..3]");
  // Pointers are compared here because the printed lists would look the same for an original and
  // its copy.
  EXPECT_EQ(f->getArgument(0)->getArgument(0), shared);
  EXPECT_NE(g->getArgument(1)->getArgument(0), shared);
  EXPECT_NE(g->getArgument(0)->getArgument(0), fixed);
  // The variable-height copy is tied to the first atom; the fixed one needs no tie.
  std::int64_t ties = 0;
  for (ZovLaModel::AddedObjectIterator it(m, ZovLaOp_SameCumulAtom); it.ok(); ++it) {
    ++ties;
    // The tie names the original first and the copy second. Without it the two pulses, each of
    // height 1..3, could take different heights although they stand for one atom.
    EXPECT_EQ((*it)->getArgument(0), shared);
    EXPECT_EQ((*it)->getArgument(1), g->getArgument(1)->getArgument(0));
  }
  EXPECT_EQ(ties, 1);
}

}  // namespace
