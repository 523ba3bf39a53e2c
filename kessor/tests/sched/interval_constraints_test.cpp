/*
 * Checks the constraints and pair records that tie together the lengths, heights and presences of
 * intervals. The constraint tests build intervals in a SchedFixture, make a constraint over them
 * and attach it. Attached before start, it takes effect during start; attached afterwards, it acts
 * inside attach itself. Changes made between pushState and popState must be undone completely, the
 * constraint's active state and flags included. A contradiction on a present interval arrives as
 * ZovKSRFailException, and its cause is then read from the solver.
 */
#include <gtest/gtest.h>

#include "sched_support.h"

namespace {

// Both lengths are cut to the common part of their ranges: [2, 5] and [4, 9] leave [4, 5]. Once a
// single length remains, the constraint has nothing more to do and turns inactive, and popState
// must revive it together with the bounds.
TEST(SchedSameLength, PresentIntervalsMeetAndDeactivate) {
  SchedFixture f;
  auto* a = f.interval(0, 100, 2, 5, 0, 200);
  auto* b = f.interval(0, 100, 4, 9, 0, 200);
  auto* c = f.m.make<ZovsSameLengthCst>(a, b);
  c->attach(a);
  c->attach(b);
  f.start();
  EXPECT_EQ(a->getLengthMin(), 4);
  EXPECT_EQ(a->getLengthMax(), 5);
  EXPECT_EQ(b->getLengthMin(), 4);
  EXPECT_EQ(b->getLengthMax(), 5);
  EXPECT_TRUE(c->isActive());
  f.m.pushState();
  a->setLengthMax(4, 9, 0);
  EXPECT_EQ(b->getLengthMax(), 4);
  EXPECT_FALSE(c->isActive());
  f.m.popState();
  EXPECT_TRUE(c->isActive());
}

// An interval always has its own length, so the constraint is inactive from construction on, and
// attaching it must leave the length minimum at 2.
TEST(SchedSameLength, OnOneIntervalIsInactive) {
  SchedFixture f;
  auto* a = f.interval(0, 100, 2, 5, 0, 200);
  auto* c = f.m.make<ZovsSameLengthCst>(a, a);
  EXPECT_FALSE(c->isActive());
  c->attach(a);
  f.start();
  EXPECT_EQ(a->getLengthMin(), 2);
}

TEST(SchedSameLength, OptionalIntervalsWaitForTheirPresences) {
  SchedFixture f;
  auto* a = f.optional(0, 100, 2, 5, 0, 200);
  auto* b = f.optional(0, 100, 4, 9, 0, 200);
  auto* c = f.m.make<ZovsSameLengthCst>(a, b);
  c->attach(a);
  c->attach(b);
  f.start();
  EXPECT_EQ(a->getLengthMin(), 2);  // unrelated presences: nothing yet
  EXPECT_EQ(b->getLengthMax(), 9);
  f.m.pushState();
  // With the presences linked, both intervals exist or neither does, so each length can be
  // narrowed while both are still undecided.
  a->linkPresence(b);
  f.propagate();
  EXPECT_EQ(a->getLengthMin(), 4);
  EXPECT_EQ(b->getLengthMax(), 5);
  f.m.popState();
  f.m.pushState();
  b->setPresence(true, 10, 0);  // b present: a's length may be narrowed (a present implies b present)
  EXPECT_EQ(a->getLengthMin(), 4);
  EXPECT_EQ(b->getLengthMax(), 9);
  f.m.popState();
  f.m.pushState();
  a->setLengthMax(3, 9, 0);  // disjoint ranges: a present implies b absent
  a->setPresence(true, 10, 0);
  EXPECT_TRUE(b->isAbsent());
  f.m.popState();
}

TEST(SchedIntervalPair, DecisionsOnBothPresences) {
  SchedFixture f;
  auto* a = f.optional(0, 100, 2, 5, 0, 200);
  auto* b = f.optional(0, 100, 4, 9, 0, 200);
  f.start();
  f.m.pushState();
  ZovsIntervalPair pair;
  pair.init(a, b);
  pair.makeBothPresent(25);
  EXPECT_TRUE(a->isPresent() && b->isPresent());
  EXPECT_EQ(pair.flags, ZovsIntervalPair::Both);
  // Both intervals are already present, so the exclusion fails. The cause holds 10, the code these
  // tests also pass to setPresence, and 25, the origin handed to excludeBoth.
  EXPECT_THROW(pair.excludeBoth(25), ZovKSRFailException);
  EXPECT_EQ(f.s->getFailureCause().code1, 10);
  EXPECT_EQ(f.s->getFailureCause().code2, 25);
  f.m.popState();
  f.m.pushState();
  ZovsIntervalPair other;
  other.init(a, b);
  // The exclusion leaves a free to become present; b has to go only once that happens.
  other.excludeBoth(25);
  a->setPresence(true, 10, 0);
  EXPECT_TRUE(b->isAbsent());
  f.m.popState();
}

// A demand of the interval with a height range [lo, hi] and the given flags.
ZovsDemandI* demandOf(SchedFixture& f, ZovsIntervalVarI* x, std::int64_t lo, std::int64_t hi,
                      std::uint64_t flags = (ZovsDemandI::Active | ZovsDemandI::RangedHeight)) {
  auto* height = f.m.make<ZovsSchedVarRangeI>(&f.m, x->newLinkId(), lo, hi, false);
  return f.m.make<ZovsDemandI>(x, flags, height);
}

enum class Status { Present, Optional };

TEST(SchedSameHeight, EqualHeightsByStatus) {
  struct Case {
    Status status;
    std::int64_t lo1, hi1, lo2, hi2;
    bool fails, absent, active;
    std::int64_t lo, hi;  // both heights after, when neither failed nor absent
  };
  // The heights meet in their common part: [1, 3] and [2, 5] leave [2, 3]. When nothing is common,
  // a present interval fails and an optional one becomes absent. [1, 2] and [2, 5] leave the
  // single height 2, so the constraint ends inactive.
  const Case cases[] = {
      {Status::Present, 1, 2, 3, 4, true, false, false, 0, 0},
      {Status::Optional, 1, 2, 3, 4, false, true, false, 0, 0},
      {Status::Present, 1, 3, 2, 5, false, false, true, 2, 3},
      {Status::Optional, 1, 3, 2, 5, false, false, true, 2, 3},
      {Status::Present, 1, 2, 2, 5, false, false, false, 2, 2},
  };
  for (const Case& c : cases) {
    SchedFixture f;
    auto* x = c.status == Status::Present ? f.interval(0, 10, 2, 2, 0, 20) : f.optional(0, 10, 2, 2, 0, 20);
    ZovsDemandI* d1 = demandOf(f, x, c.lo1, c.hi1);
    ZovsDemandI* d2 = demandOf(f, x, c.lo2, c.hi2);
    auto* cst = f.m.make<ZovsSameHeightCst>(d1, d2, 31);
    f.start();
    // The choice point opens before attach because attach narrows at once; the pop below can then
    // restore the heights even after a failure.
    f.m.pushState();
    if (c.fails) {
      EXPECT_THROW(cst->attach(x), ZovKSRFailException);
      EXPECT_EQ(f.s->getFailureCause().interval, x);
      EXPECT_EQ(f.s->getFailureCause().code1, 10);
      EXPECT_EQ(f.s->getFailureCause().code2, 31);
    } else {
      cst->attach(x);
      EXPECT_EQ(x->isAbsent(), c.absent);
      EXPECT_EQ(cst->isActive(), c.active);
      if (!c.absent) {
        EXPECT_EQ(d1->getHeightMin(), c.lo);
        EXPECT_EQ(d1->getHeightMax(), c.hi);
        EXPECT_EQ(d2->getHeightMin(), c.lo);
        EXPECT_EQ(d2->getHeightMax(), c.hi);
      }
    }
    f.m.popState();
    // In the rows that narrow, these are the two ends that moved, such as 1 to 2 and 5 to 3, so
    // they show that the restore worked.
    EXPECT_EQ(d1->getHeightMin(), c.lo1);
    EXPECT_EQ(d2->getHeightMax(), c.hi2);
  }
}

TEST(SchedNullDemands, NullCapacityAreaByExtent) {
  constexpr std::int64_t H = ZovsHorizon;
  struct Case {
    const char* what;
    std::uint64_t flags;
    std::int64_t lo, hi;
    std::int64_t startMax;  // the interval's start maximum (H: may start at the horizon)
    Window expected;
    std::int64_t heightMax;
    bool active;
  };
  // An expected window lists start, end and length, each as minimum and maximum. In the AtEnd row
  // the end is forced to H while the length may still be 0 to 10, which leaves the start at H - 10
  // to H.
  const Case cases[] = {
      {"a height of at least 1 pushes the start out", 0, 1, 3, H, {H, H, H, H, 0, 0}, 3, false},
      {"the end out", ZovsDemandI::AtEnd, 1, 3, H, {H - 10, H, H, H, 0, 10}, 3, false},
      {"the length to 0", ZovsDemandI::UntilEnd, 1, 3, 100, {0, 100, 0, 100, 0, 0}, 3, false},
      {"a start before the horizon makes the height 0", 0, 0, 3, 100, {0, 100, 0, 110, 0, 10}, 0, false},
      {"a start that may reach the horizon waits", 0, 0, 3, H, {0, H, 0, H, 0, 10}, 3, true},
  };
  for (const Case& c : cases) {
    SchedFixture f;
    // The end maximum leaves room for the full length of 10, except at the horizon, where it
    // cannot go further.
    std::int64_t endMax = c.startMax == H ? H : c.startMax + 10;
    auto* x = f.interval(0, c.startMax, 0, 10, 0, endMax);
    // Passing flags replaces the default argument of demandOf, so Active and RangedHeight have to
    // be given again.
    ZovsDemandI* d = demandOf(f, x, c.lo, c.hi, (ZovsDemandI::Active | ZovsDemandI::RangedHeight) | c.flags);
    auto* cst = f.m.make<ZovsNullCapAreaCst>(d, 29);
    f.start();
    if (c.flags == 0 && c.lo > 0) {
      // A present interval of positive length cannot start at the horizon.
      SchedFixture g;
      auto* y = g.interval(0, 100, 5, 5, 0, 105);
      auto* cy = g.m.make<ZovsNullCapAreaCst>(demandOf(g, y, 1, 3), 29);
      g.start();
      // Length 5 and an end of at most 105 keep the start at or below 100, so pushing it to the
      // horizon fails with the start minimum code 4 and the constraint's origin 29.
      EXPECT_THROW(cy->attach(y), ZovKSRFailException);
      EXPECT_EQ(g.s->getFailureCause().code1, 4);
      EXPECT_EQ(g.s->getFailureCause().code2, 29);
    }
    cst->attach(x);
    EXPECT_EQ(windowOf(x), c.expected) << c.what;
    EXPECT_EQ(d->getHeightMax(), c.heightMax) << c.what;
    EXPECT_EQ(cst->isActive(), c.active) << c.what;
  }
}

TEST(SchedNullDemands, NullEnergyActsOnce) {
  struct Case {
    std::int64_t lo, hi;
    std::int64_t lengthMax, heightMax;
  };
  // A height of at least 1 leaves only length 0. With a height minimum of 0, the height is set to
  // 0 instead and the length keeps its maximum of 10. Either way the constraint is finished after
  // one run.
  const Case cases[] = {{1, 3, 0, 3}, {0, 3, 10, 0}};
  for (const Case& c : cases) {
    SchedFixture f;
    auto* x = f.optional(0, 100, 0, 10, 0, 110);
    ZovsDemandI* d = demandOf(f, x, c.lo, c.hi);
    auto* cst = f.m.make<ZovsNullEnergyCst>(d, 29);
    f.start();
    cst->attach(x);
    EXPECT_EQ(x->getLengthMax(), c.lengthMax);
    EXPECT_EQ(d->getHeightMax(), c.heightMax);
    EXPECT_FALSE(cst->isActive());
  }
  // A height of at least 1 on an interval that must last: the interval becomes absent.
  SchedFixture f;
  auto* x = f.optional(0, 100, 2, 10, 0, 110);
  auto* cst = f.m.make<ZovsNullEnergyCst>(demandOf(f, x, 1, 3), 29);
  f.start();
  cst->attach(x);
  EXPECT_TRUE(x->isAbsent());
}

TEST(SchedSameLength, FlagBitsByNumber) {
  SchedFixture f;
  auto* a = f.optional(0, 100, 2, 5, 0, 200);
  auto* b = f.optional(0, 100, 4, 9, 0, 200);
  auto* c = f.m.make<ZovsSameLengthCst>(a, b);
  f.start();
  f.m.pushState();
  // setFlag takes a bit number, not a mask: bit 16 is NarrowB. Bit 17 is left set on purpose, so
  // that only the pop can bring the flags back to 0.
  c->setFlag(&f.m, 16, true);
  EXPECT_EQ(c->getFlags() & ZovsSameLengthCst::NarrowB, ZovsSameLengthCst::NarrowB);
  c->setFlag(&f.m, 16, false);
  EXPECT_EQ(c->getFlags() & ZovsSameLengthCst::NarrowB, 0u);
  c->setFlag(&f.m, 17, true);
  f.m.popState();
  EXPECT_EQ(c->getFlags(), 0u);
}

// Counts its runs.
struct Owner : ZovKSRDemonI {
  explicit Owner(ZovManagerI* m) : ZovKSRDemonI(m) {}
  void propagate() override { ++runs; }
  // A plain counter that popState does not rewind.
  int runs = 0;
};

TEST(SchedIntervalPair, WatchedPairFollowsTheRelation) {
  SchedFixture f;
  auto* a = f.optional(0, 100, 2, 5, 0, 200);
  auto* b = f.optional(0, 100, 4, 9, 0, 200);
  f.start();
  auto* owner = f.m.make<Owner>(&f.m);
  auto* pair = f.m.make<ZovsIntervalPair>();
  pair->init(a, b);
  // Watching starts before the choice point, so the pop returns the pair to Tracked and not to an
  // unwatched state.
  pair->watch(25, owner);
  EXPECT_EQ(pair->flags, ZovsIntervalPair::Tracked);
  f.m.pushState();
  b->addPresenceImplication(a);
  f.propagate();
  EXPECT_EQ(pair->flags, ZovsIntervalPair::Tracked | ZovsIntervalPair::BImpliesA);
  EXPECT_GE(owner->runs, 1);
  a->setPresence(true, 10, 0);
  b->setPresence(true, 10, 0);
  // The comparison is exact: once both presences are decided, Tracked and BImpliesA are gone from
  // the flags, and the pop has to bring Tracked back.
  EXPECT_EQ(pair->flags, ZovsIntervalPair::Both);
  f.m.popState();
  EXPECT_EQ(pair->flags, ZovsIntervalPair::Tracked);
}

}  // namespace
