// Tests of the precedence strengthener: which precedences between two intervals become
// end-before-start, by the constraint that proves the intervals disjoint; the strengthened
// precedence is checked against every placement of the two intervals on a small horizon.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "presolve_support.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

namespace {

// One placement of an interval: its start and its length.
struct PrecedenceStrengthenerPlacement {
  // A placement covers [start, end()), the end being the first unit after it, so one at 0 with
  // length 2 and another at 2 touch without sharing a unit.
  std::int64_t start;
  std::int64_t length;
  std::int64_t end() const { return start + length; }
};

// Whether a relation with delay d holds between two placements.
bool precedenceStrengthenerHolds(int type, std::int64_t d, const PrecedenceStrengthenerPlacement& x,
                                 const PrecedenceStrengthenerPlacement& y) {
  // The type is read as bits: 1 measures from the start of x instead of its end, 4 measures to the
  // start of y instead of its end, and 2 asks for equality. Type 5, start-before-start, compares
  // x.start + d with y.start; type 6, end-at-start, asks for x.end() + d == y.start.
  const std::int64_t from = (type & 1) ? x.start : x.end();
  const std::int64_t to = (type & 4) ? y.start : y.end();
  return (type & 2) ? from + d == to : from + d <= to;
}

// Serves both as a base of the fixture and as a local object, so that a test looping over cases
// can give each one a model of its own.
struct PrecedenceStrengthenerWorld : PresolveWorld {
  // Intervals on the horizon [0, 12] with lengths in [lmin, lmax].
  ZovLaIntervalVar* interval(const char* name, std::int64_t lmin, std::int64_t lmax) {
    // The sweep in EachProofAgainstEveryPlacement repeats this horizon of 12 in its loop bounds,
    // so the two have to change together.
    return ZovLaIntervalVar::make(&m, 0, 12, 0, 12, lmin, lmax, lmin, lmax, true, true, nullptr, 100, name);
  }
  // Without a delay the precedence has two arguments and prints as "4(x, y)"; with one it has
  // three and prints as "4(y, z, 1)".
  ZovLaPrecedence* precedence(int type, ZovLaObject* a, ZovLaObject* b, ZovLaObject* delay = nullptr) {
    return add(ZovLaPrecedence::make(&m, type, a, b, delay));
  }
  ZovLaObject* noOverlap(std::vector<ZovLaObject*> intervals) {
    auto* array = ZovLaIntervalVarArray::make(&m, static_cast<std::int64_t>(intervals.size()), intervals.data());
    return add(m.makeNoOverlapOfIntervals(array));
  }
  // A cumul function of pulses on the given intervals, nothing negative.
  ZovLaObject* pulses(std::vector<std::pair<ZovLaObject*, std::int64_t>> atoms) {
    // The function is only built here, not added to the model: the caller puts it under a bound or
    // an always-in and adds that constraint.
    std::vector<ZovLaObject*> list;
    for (auto& [i, h] : atoms) list.push_back(ZovLaVarCumulAtom::make(&m, ZovLaVarCumulAtom::Pulse, i, h, h));
    ZovLaObject* positive = m.makeCumulAtomArray(static_cast<std::int64_t>(list.size()), list.data());
    return ZovLaCumulFunction::make(&m, positive, m.makeCumulAtomArray(0, nullptr));
  }
  // The added precedences as "type(first, second)" or "type(first, second, delay)".
  std::vector<std::string> precedences() {
    // Only objects added to the model are listed, in the order of the iterator, and the tests
    // compare that order too: a precedence the pass creates is expected after those it leaves in
    // place.
    std::vector<std::string> out;
    for (ZovLaModel::AddedObjectIterator it(m, ZovLaOp_Precedence); it.ok(); ++it) {
      ZovLaObject* p = *it;
      std::string s =
          std::to_string(p->getSubKind()) + "(" + describe(p->getArgument(0)) + ", " + describe(p->getArgument(1));
      if (p->getArgumentCount() > 2) s += ", " + describe(p->getArgument(2));
      out.push_back(s + ")");
    }
    return out;
  }
};
struct PrecedenceStrengthener : ::testing::Test, PrecedenceStrengthenerWorld {};

// With y at least 2 long, y cannot stand before x: it would have to end by the start of x, which
// is no later than its own start. So x comes first and 5 becomes 4. With length 0 allowed, y may
// sit exactly at the start of x, sharing no unit with it while x ends later, and the precedence
// has to stay as it is. The third interval z only makes the no-overlap larger than the pair.
TEST_F(PrecedenceStrengthener, AStartBeforeStartInOneNoOverlap) {
  struct Case {
    // The smallest length of y; the largest is 3 in both cases.
    std::int64_t lengthOfSecond;
    std::vector<std::string> expected;
  };
  for (const Case& k : {Case{2, {"4(x, y)"}}, Case{0, {"5(x, y)"}}}) {
    // A new world per case, because precedences() lists the whole model and would otherwise still
    // show the previous case.
    PrecedenceStrengthenerWorld w;
    ZovLaIntervalVar* x = w.interval("x", 1, 3);
    ZovLaIntervalVar* y = w.interval("y", k.lengthOfSecond, 3);
    w.precedence(ZovLaPrecedence::StartBeforeStart, x, y);
    w.noOverlap({x, y, w.interval("z", 1, 1)});
    w.run<ZovLaPrecedenceStrengthener>();
    EXPECT_EQ(w.precedences(), k.expected) << k.lengthOfSecond;
  }
}

TEST_F(PrecedenceStrengthener, WhatIsNeverTouched) {
  ZovLaIntervalVar* x = interval("x", 2, 3);
  ZovLaIntervalVar* y = interval("y", 2, 3);
  ZovLaIntervalVar* z = interval("z", 2, 3);
  noOverlap({x, y, z});
  precedence(ZovLaPrecedence::EndBeforeStart, x, y);
  // The delay of 1 asks for a gap that plain end-before-start does not, so dropping it would
  // weaken the model.
  precedence(ZovLaPrecedence::EndBeforeStart, y, z, c(1));
  // Start-before-start of x with itself holds trivially, whereas 4(x, x) would ask an interval of
  // length 2 or more to end by its own start, which has no solution.
  precedence(ZovLaPrecedence::StartBeforeStart, x, x);        // one interval
  // The delay says more than the order alone: x at 0 with length 2 and z at 2 meet 4(x, z) but not
  // a distance of 4 between the starts, so replacing this one would admit new placements.
  precedence(ZovLaPrecedence::StartBeforeStart, x, z, c(4));  // x may end after 4 units
  ZovLaIntervalVar* free = interval("free", 2, 3);            // in no no-overlap
  // Nothing keeps free and z apart, so free at 0 with length 3 and z at 1 is a legal placement
  // that end-before-start would lose.
  precedence(ZovLaPrecedence::StartBeforeStart, free, z);
  run<ZovLaPrecedenceStrengthener>();
  EXPECT_EQ(precedences(), (std::vector<std::string>{"4(x, y)", "4(y, z, 1)", "5(x, x)", "5(x, z, 4)", "5(free, z)"}));
}

TEST_F(PrecedenceStrengthener, AVariableDelayKeepsItsPrecedenceAndAnEqualityStays) {
  ZovLaIntervalVar* x = interval("x", 2, 3);
  ZovLaIntervalVar* y = interval("y", 2, 3);
  ZovLaIntervalVar* z = interval("z", 2, 3);
  noOverlap({x, y, z});
  // Even at d = -1 the order is decided: y would have to start at least 2 before x to end in time,
  // and the precedence allows only 1. The new 4(x, y) is therefore added, but this precedence
  // stays beside it because it also ties the variable d to the two starts.
  precedence(ZovLaPrecedence::StartBeforeStart, x, y, var("d", -1, 1));
  precedence(ZovLaPrecedence::EndAtStart, y, z);
  // This one is replaced, not kept: once x ends by the start of z, the length of z, at least 2,
  // already puts the end of z at least 2 after the end of x, more than the delay of 1 asks.
  precedence(ZovLaPrecedence::EndBeforeEnd, x, z, c(1));
  run<ZovLaPrecedenceStrengthener>();
  // An equality already says more than end-before-start.
  EXPECT_EQ(precedences(), (std::vector<std::string>{"5(x, y, d)", "6(y, z)", "4(x, y)", "4(x, z)"}));
}

// Each proof, with the placements of the two intervals it allows: whenever the pass strengthens,
// every allowed placement that meets the precedence ends x before y starts.
TEST_F(PrecedenceStrengthener, EachProofAgainstEveryPlacement) {
  using PrecedenceStrengthenerAllowed =
      std::function<bool(const PrecedenceStrengthenerPlacement&, const PrecedenceStrengthenerPlacement&)>;
  // Half-open ranges, so touching is no overlap: a from 0 to 2 and b starting at 2 give 2 < 2,
  // which is false. An interval of length 0 overlaps nothing.
  auto overlap = [](const PrecedenceStrengthenerPlacement& a, const PrecedenceStrengthenerPlacement& b) {
    return a.length > 0 && b.length > 0 && a.start < b.end() && b.start < a.end();
  };
  // The constraint is given twice, once posted in the model and once as a plain predicate on two
  // placements. The predicate must not reject a placement the constraint accepts, or the sweep
  // would skip a case that the strengthened precedence wrongly excludes.
  struct Case {
    const char* name;
    std::function<void(PrecedenceStrengthenerWorld&, ZovLaIntervalVar*, ZovLaIntervalVar*)> post;
    PrecedenceStrengthenerAllowed allowed;
    bool strengthened;
  };
  const std::vector<Case> cases = {
      {"pulses 3 and 3 under 5",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         // Together the pulses reach 6, above 5, so x and y cannot share a unit. The next case, 2
         // + 3 = 5, just fits and proves nothing.
         w.add(ZovLaCumulAlwaysIn::makeLessOrEqual(&w.m, w.pulses({{x, 3}, {y, 3}}), 5));
       },
       [&](const PrecedenceStrengthenerPlacement& a, const PrecedenceStrengthenerPlacement& b) {
         return !overlap(a, b);
       },
       true},
      {"pulses 2 and 3 under 5",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         w.add(ZovLaCumulAlwaysIn::makeLessOrEqual(&w.m, w.pulses({{x, 2}, {y, 3}}), 5));
       },
       [](const PrecedenceStrengthenerPlacement&, const PrecedenceStrengthenerPlacement&) { return true; }, false},
      {"pulses 3 and 3 under a range to 5",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         w.add(ZovLaCumulRange::makeLessOrEqual(&w.m, w.pulses({{x, 3}, {y, 3}}), w.c(5)));
       },
       [&](const PrecedenceStrengthenerPlacement& a, const PrecedenceStrengthenerPlacement& b) {
         return !overlap(a, b);
       },
       true},
      {"pulses 3 and 3 with a negative atom",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         std::vector<ZovLaObject*> up{ZovLaVarCumulAtom::make(&w.m, ZovLaVarCumulAtom::Pulse, x, 3, 3),
                                      ZovLaVarCumulAtom::make(&w.m, ZovLaVarCumulAtom::Pulse, y, 3, 3)};
         // The constant atom takes 2 away over the whole horizon, so two pulses in the same unit
         // give 3 + 3 - 2 = 4, within 5, and overlapping stays possible.
         std::vector<ZovLaObject*> down{ZovLaConstCumulAtom::make(&w.m, 0, 12, 2)};
         ZovLaObject* f = ZovLaCumulFunction::make(&w.m, w.m.makeCumulAtomArray(2, up.data()),
                                                   w.m.makeCumulAtomArray(1, down.data()));
         w.add(ZovLaCumulAlwaysIn::makeLessOrEqual(&w.m, f, 5));
       },
       [](const PrecedenceStrengthenerPlacement&, const PrecedenceStrengthenerPlacement&) { return true; }, false},
      {"always-in 0..2 and 3..5",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         ZovLaObject* f = w.pulses({{w.interval("other", 1, 1), 1}});
         // The value of f would have to lie in 0..2 and in 3..5 at once wherever x and y overlap.
         // In the following case the ranges share the value 3, so the proof is gone.
         w.add(ZovLaCumulAlwaysIn::make(&w.m, f, x, 0, 2));
         w.add(ZovLaCumulAlwaysIn::make(&w.m, f, y, 3, 5));
       },
       [&](const PrecedenceStrengthenerPlacement& a, const PrecedenceStrengthenerPlacement& b) {
         return !overlap(a, b);
       },
       true},
      {"always-in 0..3 and 3..5",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         ZovLaObject* f = w.pulses({{w.interval("other", 1, 1), 1}});
         w.add(ZovLaCumulAlwaysIn::make(&w.m, f, x, 0, 3));
         w.add(ZovLaCumulAlwaysIn::make(&w.m, f, y, 3, 5));
       },
       [](const PrecedenceStrengthenerPlacement&, const PrecedenceStrengthenerPlacement&) { return true; }, false},
      {"overlap length 0",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         w.add(ZovLaEqual::make(&w.m, ZovLaOverlapLength::make(&w.m, x, y, 0), w.c(0)));
       },
       [&](const PrecedenceStrengthenerPlacement& a, const PrecedenceStrengthenerPlacement& b) {
         return !overlap(a, b);
       },
       true},
      {"overlap length 0 inside an expression",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         ZovLaObject* e = ZovLaEqual::make(&w.m, ZovLaOverlapLength::make(&w.m, x, y, 0), w.c(0));
         // With b = 1 the disjunction holds whatever the overlap is, so a constraint nested in an
         // expression must not count as a proof.
         w.add(ZovLaOr::make(&w.m, e, w.var("b", 0, 1)));
       },
       [](const PrecedenceStrengthenerPlacement&, const PrecedenceStrengthenerPlacement&) { return true; }, false},
      {"constant states 1..3 and 4..6",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         ZovLaObject* s = ZovLaStateFunction::make(&w.m, nullptr, "s");
         // Both intervals keep one state throughout, and no state lies in both 1..3 and 4..6. With
         // 1..3 and 2, tried next, the shared state 2 lets them overlap.
         w.add(ZovLaStateCondition::make(&w.m, s, x, true, true, 1, 3, false, false));
         w.add(ZovLaStateCondition::make(&w.m, s, y, true, true, 4, 6, false, false));
       },
       [&](const PrecedenceStrengthenerPlacement& a, const PrecedenceStrengthenerPlacement& b) {
         return !overlap(a, b);
       },
       true},
      {"constant states 1..3 and 2",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         ZovLaObject* s = ZovLaStateFunction::make(&w.m, nullptr, "s");
         w.add(ZovLaStateCondition::make(&w.m, s, x, true, true, 1, 3, false, false));
         w.add(ZovLaStateCondition::make(&w.m, s, y, true, true, 2, 2, false, false));
       },
       [](const PrecedenceStrengthenerPlacement&, const PrecedenceStrengthenerPlacement&) { return true; }, false},
      {"no state and a constant state",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         ZovLaObject* s = ZovLaStateFunction::make(&w.m, nullptr, "s");
         w.add(ZovLaStateCondition::make(&w.m, s, x, false, false, 0, 0, false, false));
         w.add(ZovLaStateCondition::make(&w.m, s, y, false, true, 0, 0, false, false));
       },
       [&](const PrecedenceStrengthenerPlacement& a, const PrecedenceStrengthenerPlacement& b) {
         return !overlap(a, b);
       },
       true},
      {"states 1..3 and 2..5, neither constant",
       [](PrecedenceStrengthenerWorld& w, ZovLaIntervalVar* x, ZovLaIntervalVar* y) {
         ZovLaObject* s = ZovLaStateFunction::make(&w.m, nullptr, "s");
         w.add(ZovLaStateCondition::make(&w.m, s, x, true, false, 1, 3, false, false));
         w.add(ZovLaStateCondition::make(&w.m, s, y, true, false, 4, 5, false, false));
       },
       [](const PrecedenceStrengthenerPlacement&, const PrecedenceStrengthenerPlacement&) { return true; }, false},
  };
  // Each type comes with the smallest delay that decides the order. Start-before-end needs 1,
  // since with 0 the interval y could end exactly where x starts and so stand before it. The other
  // two manage with 0 because x is at least 2 long and y at least 1.
  for (const Case& k : cases)
    for (auto [type, delay] :
         {std::pair{ZovLaPrecedence::EndBeforeEnd, 0}, std::pair{ZovLaPrecedence::StartBeforeEnd, 1},
          std::pair{ZovLaPrecedence::StartBeforeStart, 0}}) {
      PrecedenceStrengthenerWorld w;
      ZovLaIntervalVar* x = w.interval("x", 2, 3);
      ZovLaIntervalVar* y = w.interval("y", 1, 3);
      w.precedence(type, x, y, delay ? w.c(delay) : nullptr);
      k.post(w, x, y);
      w.run<ZovLaPrecedenceStrengthener>();
      const std::vector<std::string> got = w.precedences();
      // The pass may replace the precedence, leaving only 4(x, y), or add the new one beside it;
      // both count as strengthened.
      const bool strengthened = got.size() > 1 || got.front() == "4(x, y)";
      EXPECT_EQ(strengthened, k.strengthened) << k.name << " type " << type;
      // Every placement the constraints allow meets the precedences the pass leaves.
      std::int64_t checked = 0;
      // Runs through every start and length inside the horizon; the length limits repeat those
      // given to x and y above and must follow them.
      for (std::int64_t sx = 0; sx <= 12; ++sx)
        for (std::int64_t lx = 2; lx <= 3 && sx + lx <= 12; ++lx)
          for (std::int64_t sy = 0; sy <= 12; ++sy)
            for (std::int64_t ly = 1; ly <= 3 && sy + ly <= 12; ++ly) {
              const PrecedenceStrengthenerPlacement a{sx, lx};
              const PrecedenceStrengthenerPlacement b{sy, ly};
              // Only placements that meet both the original precedence and the posted constraint
              // count, since the pass may rely on both.
              if (!precedenceStrengthenerHolds(type, delay, a, b) || !k.allowed(a, b)) continue;
              ++checked;
              if (strengthened) {
                ASSERT_TRUE(precedenceStrengthenerHolds(ZovLaPrecedence::EndBeforeStart, 0, a, b))
                    << k.name << " type " << type << " x at " << sx << " y at " << sy;
              }
            }
      // Guards against a sweep that passes because no placement was left to check.
      EXPECT_GT(checked, 0) << k.name;
      if (strengthened) {
        EXPECT_EQ(got.back(), "4(x, y)") << k.name;
      }
    }
}

}  // namespace
