#include <gtest/gtest.h>

#include "sched_support.h"

namespace {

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
  EXPECT_THROW(pair.excludeBoth(25), ZovKSRFailException);
  EXPECT_EQ(f.s->getFailureCause().code1, 10);
  EXPECT_EQ(f.s->getFailureCause().code2, 25);
  f.m.popState();
  f.m.pushState();
  ZovsIntervalPair other;
  other.init(a, b);
  other.excludeBoth(25);
  a->setPresence(true, 10, 0);
  EXPECT_TRUE(b->isAbsent());
  f.m.popState();
}

// Counts its runs.
struct Owner : ZovKSRDemonI {
  explicit Owner(ZovManagerI* m) : ZovKSRDemonI(m) {}
  void propagate() override { ++runs; }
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
  pair->watch(25, owner);
  EXPECT_EQ(pair->flags, ZovsIntervalPair::Tracked);
  f.m.pushState();
  b->addPresenceImplication(a);
  f.propagate();
  EXPECT_EQ(pair->flags, ZovsIntervalPair::Tracked | ZovsIntervalPair::BImpliesA);
  EXPECT_GE(owner->runs, 1);
  a->setPresence(true, 10, 0);
  b->setPresence(true, 10, 0);
  EXPECT_EQ(pair->flags, ZovsIntervalPair::Both);
  f.m.popState();
  EXPECT_EQ(pair->flags, ZovsIntervalPair::Tracked);
}

}  // namespace
