#include <gtest/gtest.h>

#include <sstream>

#include "sched_support.h"

namespace {

using L = ZovsLogNetI;

struct NetFixture : SchedFixture {
  ZovsIntervalVarI* a = optional(0, 10, 1, 1, 0, 20);
  ZovsIntervalVarI* b = optional(0, 10, 1, 1, 0, 20);
  ZovsIntervalVarI* c = optional(0, 10, 1, 1, 0, 20);
  ZovsLogNetI* net() const { return s->getLogNet(); }
  int rel(ZovsIntervalVarI* x, ZovsIntervalVarI* y) const {
    return net()->getRelation(x->getLiteral(), y->getLiteral());
  }
};

TEST(SchedLogNet, RelationCodes) {
  struct Row {
    const char* what;
    void (*post)(NetFixture&);
    int ab, ba;
  };
  const Row rows[] = {
      {"fresh", [](NetFixture&) {}, L::None, L::None},
      {"a => b", [](NetFixture& f) { f.net()->addImplication(f.a->getLiteral(), f.b->getLiteral(), true, true); },
       L::AImpliesB, L::BImpliesA},
      {"a => !b", [](NetFixture& f) { f.a->addPresenceExclusion(f.b); }, L::AtMostOne, L::AtMostOne},
      {"!a => b", [](NetFixture& f) { f.a->addPresenceCover(f.b); }, L::AtLeastOne, L::AtLeastOne},
      {"a == !b", [](NetFixture& f) { f.a->linkOppositePresence(f.b); }, L::Opposite, L::Opposite},
      {"a == b", [](NetFixture& f) { f.a->linkPresence(f.b); }, L::Equivalent, L::Equivalent},
      {"a => b, b => a",
       [](NetFixture& f) {
         f.a->addPresenceImplication(f.b);
         f.b->addPresenceImplication(f.a);
       },
       L::Equivalent, L::Equivalent},
      {"a => b => c gives a => c",
       [](NetFixture& f) {
         f.a->addPresenceImplication(f.b);
         f.b->addPresenceImplication(f.c);
       },
       L::AImpliesB, L::BImpliesA},
  };
  for (const Row& r : rows) {
    NetFixture f;
    r.post(f);
    f.start();
    EXPECT_EQ(f.rel(f.a, f.a), L::Equivalent) << r.what;
    if (std::string(r.what) == "a => b => c gives a => c") {
      EXPECT_EQ(f.rel(f.a, f.c), r.ab) << r.what;
      EXPECT_EQ(f.rel(f.c, f.a), r.ba) << r.what;
    } else {
      EXPECT_EQ(f.rel(f.a, f.b), r.ab) << r.what;
      EXPECT_EQ(f.rel(f.b, f.a), r.ba) << r.what;
    }
  }
}

TEST(SchedLogNet, FixedCodesAndOutOfRange) {
  NetFixture f;
  f.start();
  f.a->setPresence(true, 10, 0);
  EXPECT_EQ(f.rel(f.a, f.b), L::ATrue);
  EXPECT_EQ(f.rel(f.b, f.a), L::BTrue);
  f.b->setPresence(false, 10, 0);
  EXPECT_EQ(f.rel(f.a, f.b), L::ATrueBFalse);
  EXPECT_EQ(f.net()->getRelation(f.c->getLiteral(), 99), L::None);
  EXPECT_EQ(f.net()->getRelation(99, f.a->getLiteral()), L::BTrue);
  f.net()->linkEquivalent(99, f.c->getLiteral(), true);  // ignored
  f.net()->fixLiteral(-1, true);
  EXPECT_TRUE(f.c->isOptional());
}

TEST(SchedLogNet, ContradictoryImplicationsFixTheLiteral) {
  NetFixture f;
  f.a->addPresenceImplication(f.b);
  f.a->addPresenceExclusion(f.b);
  f.start();
  EXPECT_TRUE(f.a->isAbsent());
  EXPECT_EQ(f.rel(f.a, f.b), L::AFalse);
  f.b->setPresence(true, 10, 0);
  EXPECT_EQ(f.rel(f.a, f.b), L::AFalseBTrue);
}

TEST(SchedLogNet, EquivalenceWithItsOwnNegationFails) {
  NetFixture f;
  f.start();
  f.m.pushState();
  EXPECT_THROW(f.net()->linkEquivalent(f.a->getLiteral(), f.a->getLiteral(), false), ZovKSRFailException);
  EXPECT_EQ(f.s->getFailureCause().code1, 10);
  EXPECT_EQ(f.s->getFailureCause().code2, 9);
  f.m.popState();
}

TEST(SchedLogNet, RequestsBeforeStartWaitForIt) {
  NetFixture f;
  f.a->linkPresence(f.b);
  f.net()->fixLiteral(f.a->getLiteral(), true);
  EXPECT_EQ(f.rel(f.a, f.b), L::ATrue);  // the equivalence waits; the fixing is known
  EXPECT_TRUE(f.a->isOptional());        // but the intervals are told only at the start
  EXPECT_TRUE(f.b->isOptional());
  f.start();
  EXPECT_TRUE(f.a->isPresent());
  EXPECT_TRUE(f.b->isPresent());
  EXPECT_EQ(f.rel(f.a, f.b), L::BothTrue);
}

TEST(SchedLogNet, FixingAClassSetsEveryInterval) {
  NetFixture f;
  f.a->linkPresence(f.b);
  f.b->linkOppositePresence(f.c);
  f.start();
  f.m.pushState();
  f.c->setPresence(true, 10, 0);
  EXPECT_TRUE(f.a->isAbsent());
  EXPECT_TRUE(f.b->isAbsent());
  f.m.popState();
  EXPECT_TRUE(f.a->isOptional() && f.b->isOptional() && f.c->isOptional());
}

TEST(SchedLogNet, MergesAndFixingsBelowAChoicePointAreUndone) {
  NetFixture f;
  f.start();
  f.m.pushState();
  f.a->addPresenceImplication(f.b);
  f.propagate();
  ZovsLitEqPart* bPart = f.net()->getLiteral(f.b->getLiteral())->part;
  ZovsLitEqPart* aPart = f.net()->getLiteral(f.a->getLiteral())->part;
  f.b->addPresenceImplication(f.a);
  f.propagate();
  EXPECT_EQ(f.rel(f.a, f.b), L::Equivalent);
  std::ostringstream os;
  f.net()->displayPart(os, bPart->representative == bPart ? aPart : bPart);
  EXPECT_EQ(os.str().rfind("ZovsLitEqPartI<Merged>", 0), 0u) << os.str();
  f.a->addPresenceImplication(f.c);
  f.propagate();
  EXPECT_EQ(f.rel(f.b, f.c), L::AImpliesB);
  f.c->setPresence(false, 10, 0);
  EXPECT_TRUE(f.a->isAbsent() && f.b->isAbsent());
  f.m.popState();
  EXPECT_EQ(f.rel(f.a, f.b), L::None);
  EXPECT_EQ(f.rel(f.b, f.c), L::None);
  EXPECT_TRUE(f.a->isOptional() && f.b->isOptional() && f.c->isOptional());
  f.a->addPresenceImplication(f.b);
  f.propagate();
  EXPECT_EQ(f.rel(f.a, f.b), L::AImpliesB);
}

// Counts its runs.
struct CountingDemon : ZovKSRDemonI {
  explicit CountingDemon(ZovManagerI* m) : ZovKSRDemonI(m) {}
  void propagate() override { ++runs; }
  int runs = 0;
};

TEST(SchedLogNet, WatchedRelationsWakeTheirDemons) {
  NetFixture f;
  f.start();
  auto* d = f.m.make<CountingDemon>(&f.m);
  f.net()->watchRelation(f.a->getLiteral(), f.b->getLiteral(), d);
  f.net()->watchRelation(f.a->getLiteral(), f.b->getLiteral(), d);  // once only
  f.net()->watchRelation(f.a->getLiteral(), f.a->getLiteral(), d);  // ignored
  f.m.pushState();
  f.a->addPresenceImplication(f.b);
  f.propagate();
  EXPECT_EQ(d->runs, 1);
  f.a->setPresence(true, 10, 0);
  EXPECT_GE(d->runs, 2);
  f.m.popState();
}

}  // namespace
