// The heights an atom adds at its interval's start: their bounds read from the demand and the
// interval, and what narrowing them does to the interval and the height.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "../sched_support.h"
#include "zovp/sched/cumul_height_exprs.h"

namespace {

struct HeightFixture : SchedFixture {
  // An interval at [0, 0] with a length in [lMin, lMax].
  ZovsIntervalVarI* at(std::int64_t lMin, std::int64_t lMax, bool present = true) {
    // With the start fixed at 0 the end range equals the length range. The last argument permits
    // presence, so present = false leaves the interval undecided rather than absent.
    return interval(0, 0, lMin, lMax, lMin, lMax, present, true);
  }
  template <class E>
  E* expr(ZovsDemandI* d, std::int64_t absent = 0) {
    return m.make<E>(&m, d, absent);
  }
  // Runs the narrowing as a propagation would: true when it did not fail.
  bool narrow(ZovKSRIntExpI* e, std::int64_t lo, std::int64_t hi) {
    // Starting comes first and outside the try block, so a failure of the initial propagation is
    // not taken for a refusal of the range. Both the narrowing and the propagation after it may
    // throw.
    start();
    try {
      e->setRange(lo, hi);
      propagate();
    } catch (const ZovKSRFailException&) {
      return false;
    }
    return true;
  }
};

struct Bounds {
  std::int64_t lo, hi;
  // The comparison and the stream output below let a failed check print both ranges in readable
  // form.
  bool operator==(const Bounds&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Bounds& b) { return os << "[" << b.lo << ", " << b.hi << "]"; }
Bounds boundsOf(const ZovKSRIntExpI* e) { return {e->getMin(), e->getMax()}; }

TEST(CumulHeightExpr, BoundsByPresenceAndLength) {
  struct Case {
    const char* what;
    int kind;  // 0 height, 1 pulse at start, 2 step at end at start
    ZovsDemandI::AtomKind atom;
    std::int64_t lMin, lMax, hMin, hMax, absent;
    int status;  // 1 present, 0 undecided
    Bounds expected;
  };
  // The expected bounds span every value still possible. A present pulse gives 0 at its start if
  // its length is 0 and its height otherwise; a step at end does the opposite, since its end meets
  // its start only at length 0. An undecided interval adds its absent value: height [3, 6] with 8
  // gives [3, 8], and a late step's 0 with 7 gives [0, 7].
  const Case cases[] = {
      {"height of a present pulse", 0, ZovsDemandI::PulseAtom, 1, 5, 3, 6, 0, 1, {3, 6}},
      {"height of an undecided pulse, absent value 8", 0, ZovsDemandI::PulseAtom, 1, 5, 3, 6, 8, 0, {3, 8}},
      {"present pulse of length [0, 5]", 1, ZovsDemandI::PulseAtom, 0, 5, 3, 3, 0, 1, {0, 3}},
      {"present pulse of positive length", 1, ZovsDemandI::PulseAtom, 2, 5, 3, 3, 0, 1, {3, 3}},
      {"undecided pulse of length [0, 5], absent value 2", 1, ZovsDemandI::PulseAtom, 0, 5, 3, 3, 2, 0, {0, 3}},
      {"undecided pulse of length [1, 5], absent value -1", 1, ZovsDemandI::PulseAtom, 1, 5, 3, 3, -1, 0, {-1, 3}},
      {"present step at end of length [0, 5]", 2, ZovsDemandI::EndAtom, 0, 5, 0, 4, 0, 1, {0, 4}},
      {"present step at end of length [1, 5]", 2, ZovsDemandI::EndAtom, 1, 5, 2, 4, 0, 1, {0, 0}},
      {"present step at end of length 0", 2, ZovsDemandI::EndAtom, 0, 0, 2, 4, 0, 1, {2, 4}},
      {"undecided step at end of length [1, 5], absent value 7", 2, ZovsDemandI::EndAtom, 1, 5, 2, 4, 7, 0, {0, 7}},
      {"undecided step at end of length 0, absent value 1", 2, ZovsDemandI::EndAtom, 0, 0, 2, 4, 1, 0, {1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeightFixture fx;
    ZovsDemandI* d = ZovsDemandI::makeAtom(fx.at(c.lMin, c.lMax, c.status == 1), c.hMin, c.hMax, c.atom);
    // The branches yield pointers to different classes, so each is cast to the common base to give
    // the conditional one type.
    ZovKSRIntExpI* e = c.kind == 0 ? static_cast<ZovKSRIntExpI*>(fx.expr<ZovsCapacityExpI>(d, c.absent))
                       : c.kind == 1
                           ? static_cast<ZovKSRIntExpI*>(fx.expr<ZovsPulseContribAtStartExpI>(d, c.absent))
                           : static_cast<ZovKSRIntExpI*>(fx.expr<ZovsStepAtEndContribAtStartExpI>(d, c.absent));
    EXPECT_EQ(boundsOf(e), c.expected);
  }
}

TEST(CumulHeightExpr, AbsentIntervalsGiveTheAbsentValue) {
  HeightFixture fx;
  auto* x = fx.interval(0, 0, 1, 1, 1, 1, false, false);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 3, 3, ZovsDemandI::PulseAtom);
  EXPECT_EQ(boundsOf(fx.expr<ZovsCapacityExpI>(d, 4)), (Bounds{4, 4}));
  EXPECT_EQ(boundsOf(fx.expr<ZovsPulseContribAtStartExpI>(d, 4)), (Bounds{4, 4}));
  EXPECT_EQ(boundsOf(fx.expr<ZovsStepAtEndContribAtStartExpI>(d, 4)), (Bounds{4, 4}));
  // The only value is 4, and the absent interval cannot become present to offer another, so a
  // range of [0, 3] has to fail.
  EXPECT_FALSE(fx.narrow(fx.expr<ZovsCapacityExpI>(d, 4), 0, 3));
}

TEST(CumulHeightExpr, PositivePulseNeedsAPositiveLength) {
  HeightFixture fx;
  auto* x = fx.at(0, 5);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 3, 3, ZovsDemandI::PulseAtom);
  auto* e = fx.expr<ZovsPulseContribAtStartExpI>(d);
  EXPECT_EQ(boundsOf(e), (Bounds{0, 3}));
  // A lower bound of 1 rules out the 0 of a zero length, so the length becomes at least 1. What
  // remains is the height itself, 3.
  ASSERT_TRUE(fx.narrow(e, 1, 10));
  EXPECT_EQ(x->getLengthMin(), 1);
  EXPECT_EQ(boundsOf(e), (Bounds{3, 3}));
}

TEST(CumulHeightExpr, PositiveStepAtEndAtTheStartNeedsLengthZero) {
  HeightFixture fx;
  auto* x = fx.at(0, 5);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 0, 4, ZovsDemandI::EndAtom);
  auto* e = fx.expr<ZovsStepAtEndContribAtStartExpI>(d);
  EXPECT_EQ(boundsOf(e), (Bounds{0, 4}));
  // A positive length would give 0 here, which the range [2, 2] excludes. The length must
  // therefore be 0, and the height [0, 4] shrinks to 2.
  ASSERT_TRUE(fx.narrow(e, 2, 2));
  EXPECT_EQ(x->getLengthMax(), 0);
  EXPECT_EQ(d->getValueMin(), 2);
  EXPECT_EQ(d->getValueMax(), 2);
  EXPECT_EQ(boundsOf(e), (Bounds{2, 2}));
}

TEST(CumulHeightExpr, NarrowingTheHeightAndThePresence) {
  {
    HeightFixture fx;
    auto* x = fx.at(1, 1);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 6, ZovsDemandI::StartAtom);
    auto* e = fx.expr<ZovsCapacityExpI>(d);
    // The interval is already present, so the range can only cut the height, from [1, 6] to [2,
    // 4].
    ASSERT_TRUE(fx.narrow(e, 2, 4));
    EXPECT_EQ(boundsOf(e), (Bounds{2, 4}));
  }
  {
    // An undecided interval whose absent value lies outside the range becomes present.
    HeightFixture fx;
    auto* x = fx.at(1, 1, false);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 6, ZovsDemandI::StartAtom);
    ASSERT_TRUE(fx.narrow(fx.expr<ZovsCapacityExpI>(d, 0), 2, 4));
    EXPECT_TRUE(x->isPresent());
  }
}

TEST(CumulHeightExpr, NullDemandKeepsItsHeight) {
  HeightFixture fx;
  auto* x = fx.at(0, 5, false);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 4, ZovsDemandI::PulseAtom);
  // Only the flag: the constraint that keeps a null demand from contributing is the demand's own.
  d->setFlags(d->getFlags() | ZovsDemandFlags::Null);
  ASSERT_TRUE(d->isNull());
  // Both absence and length 0 give 0, outside [2, 3], so presence and a length of at least 1 still
  // follow. The height range stays [1, 4], because a null demand's height is left alone.
  ASSERT_TRUE(fx.narrow(fx.expr<ZovsPulseContribAtStartExpI>(d, 0), 2, 3));
  EXPECT_TRUE(x->isPresent());
  EXPECT_EQ(x->getLengthMin(), 1);
  EXPECT_EQ(d->getValueMin(), 1);
  EXPECT_EQ(d->getValueMax(), 4);
}

// The pulse's contribution at its start still depends on whether the length can be 0: a length
// change wakes its demons, as do the presence and the height range.
TEST(CumulHeightExpr, DemonsWakeOnLengthPresenceAndHeight) {
  HeightFixture fx;
  auto* x = fx.at(0, 5, false);
  ZovsDemandI* d = ZovsDemandI::makeAtom(x, 1, 4, ZovsDemandI::PulseAtom);
  auto* e = fx.expr<ZovsPulseContribAtStartExpI>(d);
  int woken = 0;
  fx.start();
  // Attached after the start, so the count covers only the changes made below.
  e->whenEvent(fx.demon([&woken] { ++woken; }));
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps run on the same interval and build on each other. After the length step the bounds
  // are still [0, 4], since absence gives 0, so the demon has to wake on the length itself and not
  // on a change of bounds.
  const Step steps[] = {
      {"length", [&] { x->setLengthMin(1, 8, 32); }},
      {"presence", [&] { x->setPresence(true, 10, 32); }},
      {"height", [&] { d->setValueMin(2, 13, 32); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Each step is compared with the count just before it, and more than one wake-up is accepted.
    const int before = woken;
    step.change();
    fx.propagate();
    EXPECT_GT(woken, before);
  }
}

TEST(CumulHeightExpr, Displays) {
  HeightFixture fx;
  ZovsDemandI* d = ZovsDemandI::makeAtom(fx.at(1, 1), 2, 2, ZovsDemandI::PulseAtom);
  d->setName("p");
  std::ostringstream a, b, c;
  // The three absent values differ so that the number in brackets can be traced to its own
  // expression.
  fx.expr<ZovsCapacityExpI>(d, 0)->display(a);
  fx.expr<ZovsPulseContribAtStartExpI>(d, 1)->display(b);
  fx.expr<ZovsStepAtEndContribAtStartExpI>(d, 2)->display(c);
  EXPECT_EQ(a.str(), "ZovIntExp[Capacity:p(0)]");
  EXPECT_EQ(b.str(), "ZovIntExp[PulseContributionAtStart:p(1)]");
  EXPECT_EQ(c.str(), "ZovIntExp[StepAtEndContributionAtStart:p(2)]");
}

}  // namespace
