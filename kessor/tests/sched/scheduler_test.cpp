#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "sched_support.h"

namespace {

TEST(SchedScheduler, InferenceLevelsChooseTheOptions) {
  struct Row {
    int precedence, fallback;
    bool cycles, delays;
  };
  const Row rows[] = {{ZovsSchedulerI::DefaultLevel, ZovsSchedulerI::Basic, false, false},
                      {ZovsSchedulerI::Low, ZovsSchedulerI::Extended, false, false},
                      {ZovsSchedulerI::Medium, ZovsSchedulerI::Basic, true, false},
                      {ZovsSchedulerI::Extended, ZovsSchedulerI::Basic, true, true},
                      {ZovsSchedulerI::DefaultLevel, ZovsSchedulerI::Extended, true, true}};
  for (const Row& r : rows) {
    SchedFixture f;
    f.s->setTimeNetComponentMaintenance(true);
    f.s->setTimeNetSelfCleaningSensitivity(0.5);
    f.s->setPrecedenceInferenceOptions(r.precedence, r.fallback);
    EXPECT_EQ(f.s->getPositiveCycleDetection(), r.cycles);
    EXPECT_EQ(f.s->getDelayInference(), r.delays);
    if (r.precedence == ZovsSchedulerI::DefaultLevel && r.fallback == ZovsSchedulerI::Basic) {
      EXPECT_FALSE(f.s->getComponentMaintenance());
      EXPECT_EQ(f.s->getSelfCleaningSensitivity(), 0.0);
    }
  }
  SchedFixture f;
  f.s->setTimeNetDelayInference(true);
  f.s->buildLogicalNetwork();
  EXPECT_TRUE(f.s->getDelayInference());  // the option values stay
  EXPECT_TRUE(f.s->getTimeNet()->getFlags() & ZovsTimeNetI::DelayInference);
}

TEST(SchedScheduler, SearchSpaceSize) {
  SchedFixture empty;
  EXPECT_EQ(empty.s->getLogSearchSpace(), 0.0);
  // Windows chosen so that p = min(start choices, n) x min(size choices, n) stays below n.
  SchedFixture f;
  auto* present = f.interval(0, 2, 1, 1, 0, 100);
  for (int i = 0; i < 8; ++i) f.interval(0, 0, 1, 1, 0, 100);
  f.start();
  double base = 0;  // the fixed ones add ln(1) = 0
  EXPECT_NEAR(f.s->getLogSearchSpace(), (base + std::log(3.0)) / std::log(2.0), 1e-12);
  SchedFixture g;
  g.optional(0, 2, 1, 1, 0, 100);
  for (int i = 0; i < 8; ++i) g.interval(0, 0, 1, 1, 0, 100);
  g.start();
  EXPECT_NEAR(g.s->getLogSearchSpace(), std::log(4.0) / std::log(2.0), 1e-12);
  (void)present;
}

TEST(SchedScheduler, CountsMarkFixedIntervalsFinished) {
  SchedFixture f;
  auto* fixed = f.interval(1, 1, 2, 2, 0, 100);
  f.interval(0, 5, 1, 1, 0, 100);
  f.interval(0, 5, 1, 1, 0, 100, false, false);
  EXPECT_EQ(f.s->getUnfixedIntervalCount(), 9007199254740991);
  EXPECT_EQ(f.s->countVariables(), 0);
  EXPECT_EQ(f.s->getUnfixedIntervalCount(), 1);
  EXPECT_TRUE(fixed->isFinished());
}

TEST(SchedScheduler, PrecedenceStatusAndFailureCause) {
  SchedFixture f;
  auto* a = f.optional(0, 5, 1, 1, 0, 100);
  auto* b = f.optional(0, 5, 1, 1, 0, 100);
  auto* p = f.interval(0, 5, 1, 1, 0, 100);
  auto* gone = f.interval(0, 5, 1, 1, 0, 100, false, false);
  a->linkPresence(b);
  f.start();
  bool ba, ab;
  f.s->getPrecedenceStatus(a, b, ba, ab);
  EXPECT_TRUE(ba && ab);
  f.s->getPrecedenceStatus(p, a, ba, ab);
  EXPECT_TRUE(ba);
  EXPECT_FALSE(ab);
  f.s->getPrecedenceStatus(a, p, ba, ab);
  EXPECT_FALSE(ba);
  EXPECT_TRUE(ab);
  f.s->getPrecedenceStatus(a, gone, ba, ab);
  EXPECT_FALSE(ba || ab);
  EXPECT_TRUE(f.s->impliesPresence(p, a));
  EXPECT_TRUE(f.s->impliesPresence(a, b));
  EXPECT_FALSE(f.s->impliesPresence(a, p));
  f.s->setIntervalCause(gone, 1, 2);
  EXPECT_EQ(f.s->getFailureCause().value1, -4503599627370494);
  EXPECT_EQ(f.s->getFailureCause().value2, 4503599627370494);
  f.s->setIntervalCause(p, 4, 8);
  EXPECT_EQ(f.s->getFailureCause().value1, 0);
  EXPECT_EQ(f.s->getFailureCause().value2, 6);
}

TEST(SchedScheduler, LinkCells) {
  SchedFixture f;
  EXPECT_EQ(f.s->getLinkCellCount(), 6);
  EXPECT_FALSE(f.s->narrowLinkCell(0, 5, 4, true));
  EXPECT_FALSE(f.s->narrowLinkCell(0, 5, 4, false));
  EXPECT_TRUE(f.s->narrowLinkCell(0, 2, 8, true));
  EXPECT_TRUE(f.s->narrowLinkCell(0, 4, 10, false));
  EXPECT_EQ(f.s->getLinkCell(0)->min, 4);
  EXPECT_EQ(f.s->getLinkCell(0)->max, 8);
  EXPECT_FALSE(f.s->narrowLinkCell(0, 9, 10, false));
  auto* x = f.interval(0, 5, 1, 1, 0, 100);
  f.start();
  f.m.pushState();
  for (int i = 0; i < 10; ++i) x->newLinkId();
  EXPECT_EQ(f.s->getLinkCellCount(), 10);
  f.m.popState();
  EXPECT_EQ(f.s->getLinkCellCount(), 6);
}

TEST(SchedScheduler, ScratchBufferAndPairs) {
  SchedFixture f;
  EXPECT_EQ(f.s->getScratchCapacity(), 1024);
  void* first = f.s->getScratch();
  EXPECT_EQ(f.s->reserveScratch(100), first);
  f.s->reserveScratch(1500);
  EXPECT_EQ(f.s->getScratchCapacity(), 2048);
  int x, y;
  f.s->pushPair(&x, &y);
  void *a, *b;
  EXPECT_TRUE(f.s->popPair(a, b));
  EXPECT_EQ(a, &x);
  EXPECT_EQ(b, &y);
  EXPECT_FALSE(f.s->popPair(a, b));
}

TEST(SchedScheduler, IntervalCountListeners) {
  SchedFixture f;
  std::int64_t last = 0;
  f.s->addIntervalCountListener([](ZovManagerI*, std::int64_t n, void* data) { *static_cast<std::int64_t*>(data) = n; },
                                &last);
  f.interval(0, 5, 1, 1, 0, 100);
  f.interval(0, 5, 1, 1, 0, 100);
  EXPECT_EQ(last, 2);
}

TEST(SchedScheduler, OpenSetListGrowsReversibly) {
  SchedFixture f;
  f.start();
  int items[40];
  f.s->pushOpenSet(&items[0], true);
  f.m.pushState();
  for (int i = 1; i < 40; ++i) f.s->pushOpenSet(&items[i], false);
  EXPECT_EQ(f.s->getOpenSetCount(), 40);
  EXPECT_EQ(f.s->getOpenSetCapacity(), 64);
  EXPECT_EQ(f.s->getOpenSetItem(39), &items[39]);
  f.m.popState();
  EXPECT_EQ(f.s->getOpenSetCapacity(), 32);  // the growth returns; the users clear the count
  f.s->pushOpenSet(&items[5], true);
  EXPECT_EQ(f.s->getOpenSetCount(), 1);
  EXPECT_EQ(f.s->getOpenSetItem(0), &items[5]);
}

TEST(SchedScheduler, RegistriesByKind) {
  SchedFixture f;
  auto* x = f.interval(0, 5, 1, 1, 0, 100);
  auto* height = f.m.make<ZovsSchedVarRangeI>(&f.m, x->newLinkId(), 0, 4, false);
  auto* d1 = f.m.make<ZovsDemandI>(x, (ZovsDemandI::Active | ZovsDemandI::RangedHeight), height);
  auto* d2 = f.m.make<ZovsDemandI>(x, (ZovsDemandI::Active | ZovsDemandI::RangedHeight),
                                   f.m.make<ZovsSchedVarRangeI>(&f.m, x->newLinkId(), 0, 4, false));
  f.s->addDemand(d1);
  f.s->addDemand(d2);
  EXPECT_EQ(height->getExtension()->demandIndex, 0);
  EXPECT_EQ(d2->getHeightRange()->getExtension()->demandIndex, 1);
  int objects[10];
  using R = ZovsSchedulerI;
  struct Row {
    void (ZovsSchedulerI::*add)(void*);
    R::Registry registry;
  };
  const Row rows[] = {{&R::addSpan, R::Spans},
                      {&R::addAlternative, R::Alternatives},
                      {&R::addSequence, R::Sequences},
                      {&R::addCumulFunction, R::CumulFunctions},
                      {&R::addStateFunction, R::StateFunctions},
                      {&R::addResource, R::Resources},
                      {&R::addSameSequence, R::SameSequences},
                      {&R::addSameSubSequence, R::SameSubSequences},
                      {&R::addIntervalScope, R::IntervalScopes},
                      {&R::addMultiSpan, R::MultiSpans}};
  f.start();
  f.m.pushState();
  int k = 0;
  for (const Row& r : rows) {
    (f.s->*r.add)(&objects[k]);
    ASSERT_EQ(f.s->getRegistry(r.registry).size(), 1);
    EXPECT_EQ(f.s->getRegistry(r.registry)[0], &objects[k]);
    ++k;
  }
  f.m.popState();
  for (const Row& r : rows) EXPECT_EQ(f.s->getRegistry(r.registry).size(), 0);  // made in search: gone
  EXPECT_EQ(f.s->getRegistry(R::Demands).size(), 2);
}

TEST(SchedScheduler, IntervalChangesAreCountedOncePerPropagation) {
  SchedFixture f;
  auto* x = f.interval(0, 50, 1, 1, 0, 100);
  auto* y = f.interval(0, 50, 1, 1, 0, 100);
  x->addPrecedence(ZovsIntervalVarI::EndBeforeStart, y, 0);
  f.start();
  std::int64_t before = f.s->getIntervalChangeCount();
  f.m.pushState();
  f.m.getQueue()->freeze();
  x->setStartMin(3, 4, 0);
  x->setStartMin(5, 4, 0);
  f.m.getQueue()->unfreeze();
  // x was modified through its setters; y only through the network.
  EXPECT_EQ(f.s->getIntervalChangeCount(), before + 1);
  EXPECT_EQ(y->getStartMin(), 6);
  f.m.popState();
}

TEST(SchedScheduler, SearchObjectsConfigurationAndSolver) {
  SchedFixture f;
  EXPECT_EQ(f.s->getCPI(), nullptr);  // a bare manager has no solver object
  KivCPI* solver = reinterpret_cast<KivCPI*>(&f);
  f.s->getCPI(solver);
  EXPECT_EQ(solver, nullptr);
  struct Row {
    std::uint64_t word;
    bool test40000, targetComponents;
  };
  for (const Row& r : {Row{0, false, false}, Row{0x40000, true, false}, Row{0x4000, false, true}}) {
    SchedFixture g;
    g.s->setSearchConfiguration(r.word);
    g.s->applyTimeNetOptions();
    EXPECT_EQ(g.s->usesSearchConfiguration40000(), r.test40000) << r.word;
    EXPECT_EQ((g.s->getTimeNet()->getFlags() & ZovsTimeNetI::TargetComponents) != 0, r.targetComponents) << r.word;
  }
  int search, store, active;
  f.s->setImpactSearch(&search);
  f.s->setNoGoodStore(&store);
  f.start();
  f.m.pushState();
  f.s->setActiveImpactSearch(&active);
  EXPECT_EQ(f.s->getActiveImpactSearch(), &active);
  f.m.popState();
  EXPECT_EQ(f.s->getActiveImpactSearch(), nullptr);
  EXPECT_EQ(f.s->getImpactSearch(), &search);
  EXPECT_EQ(f.s->getNoGoodStore(), &store);
  SchedFixture h;
  h.s->setImpactSearch(&search);
  h.s->setNoGoodStore(&store);
  h.s->buildLogicalNetwork();
  EXPECT_EQ(h.s->getImpactSearch(), nullptr);
  EXPECT_EQ(h.s->getNoGoodStore(), nullptr);
}

TEST(SchedBounds, SummaryOfIntervals) {
  SchedFixture f;
  auto* a = f.interval(5, 20, 1, 1, 0, 10);
  auto* b = f.interval(5, 15, 1, 1, 0, 30);
  auto* c = f.interval(6, 9, 1, 1, 0, 20);
  auto* gone = f.interval(0, 1, 1, 1, 0, 100, false, false);
  ZovsIntervalBoundsI bounds;
  using B = ZovsIntervalBoundsI;
  EXPECT_EQ(bounds.get(B::StartMin).best, 4503599627370495);
  EXPECT_EQ(bounds.get(B::SizeMax).best, -1);
  bounds.add(gone, gone);
  EXPECT_EQ(bounds.get(B::StartMin).holder, nullptr);
  bounds.add(a, a);
  bounds.add(b, b);
  bounds.add(c, c);
  EXPECT_EQ(bounds.get(B::StartMin).best, 5);
  EXPECT_EQ(bounds.get(B::StartMin).second, 5);
  EXPECT_EQ(bounds.get(B::StartMin).holder, a);
  EXPECT_EQ(bounds.get(B::EndMax).best, 16);  // b: start at most 15, length 1
  EXPECT_EQ(bounds.get(B::EndMax).holder, b);
  EXPECT_EQ(bounds.get(B::EndMax).second, 10);
}

TEST(SchedBounds, RunnerUpRules) {
  SchedFixture f;
  ZovsIntervalBoundsI bounds;
  using B = ZovsIntervalBoundsI;
  auto* a = f.interval(0, 100, 0, 200, 0, 10);
  auto* b = f.interval(0, 100, 0, 200, 0, 30);
  auto* c = f.interval(0, 100, 0, 200, 0, 20);
  bounds.add(a, a);
  bounds.add(b, b);
  bounds.add(c, c);
  EXPECT_EQ(bounds.get(B::EndMax).best, 30);
  EXPECT_EQ(bounds.get(B::EndMax).holder, b);
  EXPECT_EQ(bounds.get(B::EndMax).second, 20);
  EXPECT_EQ(bounds.without(B::EndMax, b), 20);
  EXPECT_EQ(bounds.without(B::EndMax, a), 30);
  ZovsIntervalBoundsI ends;
  auto* e5 = f.interval(0, 100, 0, 200, 5, 200);
  auto* e9 = f.interval(0, 100, 0, 200, 9, 200);
  ends.add(e5, e5);
  ends.add(e9, e9);
  ends.raiseEndMin(7);
  EXPECT_EQ(ends.get(B::EndMin).best, 7);
  EXPECT_EQ(ends.get(B::EndMin).second, 7);
  ends.raiseEndMin(12);
  EXPECT_EQ(ends.get(B::EndMin).best, 12);
  EXPECT_EQ(ends.get(B::EndMin).second, 7);
  EXPECT_EQ(ends.get(B::EndMin).holder, e5);
  ZovsIntervalBoundsI starts;
  auto* s20 = f.interval(0, 20, 0, 200, 0, 300);
  auto* s15 = f.interval(0, 15, 0, 200, 0, 300);
  starts.add(s20, s20);
  starts.add(s15, s15);
  starts.lowerStartMax(18);
  EXPECT_EQ(starts.get(B::StartMax).best, 18);
  EXPECT_EQ(starts.get(B::StartMax).second, 15);
  starts.reset();
  EXPECT_EQ(starts.get(B::StartMax).best, -4503599627370495);
}

}  // namespace

namespace {

bool scopeTestPresentOnly(const ZovsIntervalVarI* x) { return !x->isAbsent(); }
bool scopeTestOpenStart(const ZovsIntervalVarI* x) { return x->getStartMin() != x->getStartMax(); }

TEST(SchedIntervalScope, SelectionsLocksAndChildren) {
  SchedFixture f;
  ZovsIntervalVarI* a = f.interval(0, 10, 2, 2, 2, 12);
  auto* root = f.m.make<ZovsIntervalScopeI>(f.s, &scopeTestPresentOnly, &scopeTestOpenStart);
  root->collect();
  EXPECT_EQ(root->size(), 1);
  // An interval registered later is offered to the scope.
  ZovsIntervalVarI* b = f.interval(3, 3, 2, 2, 5, 5);
  ZovsIntervalVarI* c = f.optional(0, 10, 2, 2, 2, 12);
  EXPECT_EQ(root->size(), 3);
  EXPECT_EQ(root->accept(a), 2);
  EXPECT_EQ(root->accept(b), 1);
  f.start();
  // A child takes the parent's open intervals; the parent forgets the ones it now rejects.
  c->setPresence(false, 0, 0);
  auto* child = f.m.make<ZovsIntervalScopeI>(root, nullptr, nullptr);
  child->collect();
  EXPECT_EQ(child->size(), 1);
  EXPECT_EQ(child->at(0), a);
  EXPECT_EQ(root->size(), 2);
  EXPECT_FALSE(root->isLocked());
  // Two locks in one node: the second is refused with the exception's text.
  root->lock();
  try {
    root->lock();
    ADD_FAILURE() << "locked twice";
  } catch (const KivLockedScopeException& e) {
    EXPECT_STREQ(e.getMessage(), "Scope already locked");
  }
  root->unlock();
  // A child whose parent holds no open interval collects nothing.
  a->setStartMax(0, 0, 0);
  f.propagate();
  auto* late = f.m.make<ZovsIntervalScopeI>(root, nullptr, nullptr);
  late->collect();
  EXPECT_EQ(late->size(), 0);
}

}  // namespace

namespace {

TEST(SchedDefaultConstraint, RefusesMetaConstraints) {
  SchedFixture f;
  ZovsSchedDefaultConstraintI* c = f.s->getDefaultConstraint();
  EXPECT_EQ(f.s->getDefaultConstraint(), c);
  EXPECT_TRUE(ZovsSchedDefaultConstraintI::isDefaultConstraint(c));
  EXPECT_FALSE(ZovsSchedDefaultConstraintI::isDefaultConstraint(f.m.getTrueConstraint()));
  std::ostringstream os;
  c->display(os);
  EXPECT_EQ(os.str(), "SchedDefaultConstraint ");
  const char* text =
      "Except for 'KivPresenceOf', constraints on intervals and on interval sequence variables cannot be used in "
      "meta-constraints.";
  try {
    c->makeOpposite();
    ADD_FAILURE() << "no exception";
  } catch (const KivsMetaConstraintNotAllowed& e) {
    EXPECT_STREQ(e.getMessage(), text);
  }
  try {
    c->metaPostDemon(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const KivsMetaConstraintNotAllowed& e) {
    EXPECT_STREQ(e.getMessage(), text);
  }
}

}  // namespace
