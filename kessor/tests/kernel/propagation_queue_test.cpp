/*
 * Tests the propagation queue through constraints and demons that record when they run, then the
 * callback lists and the random generator. Most queue tests freeze the queue, push work or change
 * variables, and unfreeze to let it run, since a push to an unfrozen queue is propagated at once.
 * Failures surface as ZovKSRFailException, and several tests check what state such an exception
 * leaves behind. Callbacks are plain function pointers here, so what they share with a test goes
 * through object fields or static variables.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// A constraint that logs its propagations (and optionally does work through a callback).
struct Logger : ZovKSRConstraintI {
  Logger(ZovManagerI* m, std::string name, std::vector<std::string>* log, int priority = 1)
      : ZovKSRConstraintI(m), name(std::move(name)), log(log), priority(priority) {}
  // Subscribes to nothing, so a logger runs only when a test pushes it.
  void post() override {}
  void propagate() override {
    // Logged before the callback, so a constraint that fails in its callback still appears in the
    // log.
    log->push_back(name);
    if (onPropagate) onPropagate(this);
  }
  int getPriority() const override { return priority; }
  std::string name;
  std::vector<std::string>* log;
  int priority;
  // A plain function pointer accepts only lambdas without captures, which is why the logger passes
  // itself and other names the constraint to push.
  void (*onPropagate)(Logger*) = nullptr;
  ZovKSRConstraintI* other = nullptr;
};

TEST(PropagationQueueTest, LevelsAreServedInOrderAndQueuedOnce) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<std::string> log;
  Logger a(&m, "a", &log), b(&m, "b", &log), c(&m, "c", &log);
  ZovPropagationQueue* q = m.getQueue();
  // Without the freeze each push would run at once, and the log would show the order of the pushes
  // instead of the order of the levels.
  q->freeze();
  c.push(5);
  a.push(3);
  b.push(1);
  // a already waits at level 3, so this push must not give it a second run. The level comes from
  // the argument of push: all three loggers have priority 1.
  a.push(3);
  EXPECT_FALSE(q->isEmpty());
  q->unfreeze();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(q->isEmpty());
  // A deactivated constraint is not run when pushed, so the log stays at three entries.
  m.deactivateDemon(&a);
  a.push(1);
  EXPECT_EQ(log.size(), 3u);
}

// Lists longer than their first capacity, a constraint queued at a lower level while a higher one
// runs, and a failure with every level still holding constraints: the failure empties the queue and
// clears the queued marks, and the next round runs only what is queued then.
TEST(PropagationQueueTest, LongListsAFailureAndTheNextRound) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Logger>> all;
  std::vector<std::string> byLevel[5];
  for (int i = 0; i < 1000; ++i) {
    // The levels go round as 1, 2, 3, 4, 5, giving 200 constraints each. all[1] is therefore the
    // first at level 2 and all[3] the first at level 4.
    const int level = 1 + i % 5;
    all.push_back(std::make_unique<Logger>(&m, std::to_string(level) + "." + std::to_string(i), &log));
    byLevel[level - 1].push_back(all.back()->name);
  }
  Logger late(&m, "late", &log), again(&m, "again", &log);
  // The first constraint of level 2 queues one at level 1; the first of level 4 fails.
  Logger* raiser = all[1].get();
  Logger* failing = all[3].get();
  raiser->other = &late;
  raiser->onPropagate = [](Logger* l) { l->other->push(1); };
  failing->onPropagate = [](Logger* l) { l->getManager()->fail(); };
  ZovPropagationQueue* q = m.getQueue();
  q->freeze();
  for (int i = 0; i < 1000; ++i) all[i]->push(1 + i % 5);
  EXPECT_THROW(q->unfreeze(), ZovKSRFailException);
  // The expected log has 602 entries: 200 of level 1, the raiser, late, the other 199 of level 2,
  // 200 of level 3 and the failing one. late goes ahead of the rest of level 2 because the lowest
  // level is looked at again after each run.
  std::vector<std::string> expected = byLevel[0];
  expected.push_back(byLevel[1][0]);
  expected.push_back("late");
  expected.insert(expected.end(), byLevel[1].begin() + 1, byLevel[1].end());
  expected.insert(expected.end(), byLevel[2].begin(), byLevel[2].end());
  expected.push_back(failing->name);
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(q->isEmpty());
  // The exception also ends the freeze, so the push of again below runs straight away.
  EXPECT_FALSE(q->isFrozen());
  for (const auto& c : all) EXPECT_EQ(c->getQueueFlags() & ZovKSRConstraintI::InQueue, 0) << c->name;
  log.clear();
  again.push(5);
  EXPECT_EQ(log, std::vector<std::string>{"again"});
  EXPECT_TRUE(q->isEmpty());
}

TEST(PropagationQueueTest, FreezeNestsAndUnfreezePropagates) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<std::string> log;
  Logger a(&m, "a", &log);
  ZovPropagationQueue* q = m.getQueue();
  q->freeze();
  q->freeze();
  a.push(2);
  // Two freezes are open, so the first unfreeze only lowers the nesting and the second one runs
  // the queue.
  q->unfreeze();
  EXPECT_TRUE(log.empty());
  q->unfreeze();
  EXPECT_EQ(log.size(), 1u);
}

TEST(PropagationQueueTest, HandlerPushedTwiceIsQueuedOnce) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* x = m.make<ZovDomainIntVarI>(&m, 0, 10);
  struct Count : ZovKSRDemonI {
    explicit Count(ZovManagerI* m) : ZovKSRDemonI(m) {}
    void propagate() override { ++runs; }
    int runs = 0;
  } d(&m);
  x->whenRange(&d);
  // Holds the demon back while three changes arrive. They must merge into a single run.
  m.getQueue()->freeze();
  x->setMin(1);
  x->setMax(9);
  x->setMin(2);
  m.getQueue()->unfreeze();
  EXPECT_EQ(d.runs, 1);
}

TEST(PropagationQueueTest, LimitsThresholdAndMemory) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovPropagationQueue* q = m.getQueue();
  // A limit of 0 stands for no limit and reads back as the largest 64-bit value.
  q->setLimit(0, false);
  EXPECT_EQ(q->getLimit(), INT64_MAX);
  q->setLimit(5000, false);
  EXPECT_EQ(q->getLimit(), 5000);
  std::vector<std::string> log;
  // Two constraints requeue each other 8,000 times: the limit is noticed at the periodic check
  // after step 5,120.
  Logger a(&m, "a", &log), b(&m, "b", &log);
  // Static, because the callback below cannot capture a local variable.
  static int remaining;
  remaining = 8000;
  a.other = &b;
  b.other = &a;
  a.onPropagate = b.onPropagate = [](Logger* l) {
    // Each run queues the other logger until the count reaches 0, so a start value of 50 gives
    // exactly 50 runs.
    if (--remaining > 0) l->other->push(1);
  };
  EXPECT_THROW(a.push(1), ZovKSRFailException);
  EXPECT_GT(q->getSteps(), 5000);
  EXPECT_EQ(q->getSteps(), 5120);
  EXPECT_EQ(m.getPropagationLimitFlag(), 1);
  // Clears the state left by the run that hit the limit, before the queue is used again with other
  // settings.
  q->reset();
  q->setLimit(0, false);
  struct Count : ZovKSRDemonI {
    explicit Count(ZovManagerI* m) : ZovKSRDemonI(m) {}
    void propagate() override { ++runs; }
    int runs = 0;
  } threshold(&m);
  q->setThreshold(100, false);
  q->addThresholdDemon(&threshold);
  remaining = 50;
  a.push(1);
  EXPECT_EQ(threshold.runs, 0);
  remaining = 300;
  // The earlier 50 runs stay below the threshold of 100. These 300 pass it, and the demon must
  // fire once, not at each step beyond it.
  a.push(1);
  EXPECT_EQ(threshold.runs, 1);
  EXPECT_GE(q->getMemoryUsage(), 6808 + 12 * 128 * 8 + 480);
}

TEST(PropagationQueueTest, RoundingModeIsRestored) {
  ZovManagerI m;
  m.leaveEditMode();
  std::vector<std::string> log;
  Logger a(&m, "a", &log);
  static int seen;
  a.onPropagate = [](Logger*) { seen = std::fegetround(); };
  // The caller's mode differs from the one propagation uses, so a mode that was not switched or
  // not put back would be noticed.
  std::fesetround(FE_UPWARD);
  a.push(1);
  // Read before the mode is reset, and the checks come last so that they run under the default
  // rounding.
  int after = std::fegetround();
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(seen, FE_TONEAREST);
  EXPECT_EQ(after, FE_UPWARD);
}

TEST(PropagationQueueTest, DeltaCellsComeBackToTheFreeList) {
  ZovManagerI m;
  ZovPropagationQueue* q = m.getQueue();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1000; ++i) q->deferRemoveValue(i);
    q->deferPair(1, 2);
    q->deferAddValue(7);
    ZovDeltaCell* pairs = q->takeDeferredPairs();
    ASSERT_NE(pairs, nullptr);
    // The pair (1, 2) arrives as two linked cells, with its members in the min fields of the first
    // and the second.
    EXPECT_EQ(pairs->min, 1);
    EXPECT_EQ(pairs->next->min, 2);
    // Taking the pairs detaches them from the queue, so the caller has to hand the cells back.
    // clearDeferred deals with the removals and the addition that are still queued.
    q->freeCells(pairs);
    q->clearDeferred();
  }
  EXPECT_EQ(q->takeDeferredRemovals(), nullptr);
  // Three rounds defer thousands of values, so usage stays under this bound only if the cells are
  // used again.
  EXPECT_LE(q->getMemoryUsage(), 6808 + 4 * 6152 + 12 * 128 * 8 + 480);
}

// What a domain demon saw of its variable's last change.
struct SeenDelta {
  bool failing = false;
  std::vector<std::int64_t> values;
  std::int64_t oldMin = 0, oldMax = 0;
};

// A domain demon that records the delta it sees and fails while asked to.
struct DeltaRecorder : ZovKSRDemonI {
  DeltaRecorder(ZovManagerI* m, ZovKSRIntVarI* x, SeenDelta* seen) : ZovKSRDemonI(m), x(x), seen(seen) {}
  void propagate() override {
    seen->values.clear();
    ZovKSRIntVarDeltaIterator it(x);
    for (std::int64_t v; it.next(v);) seen->values.push_back(v);
    seen->oldMin = x->getOldMin();
    seen->oldMax = x->getOldMax();
    // Fails only after recording, so the delta of a failing step can be checked too.
    if (seen->failing) manager_->fail();
  }
  ZovKSRIntVarI* x;
  SeenDelta* seen;
};

// A failure inside a variable's demons must not leave that change in the variable's next delta.
TEST(PropagationQueueTest, FailureInsideDemonsLeavesNoStaleDelta) {
  ZovManagerI m;
  m.leaveEditMode();
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 9).getImpl();
  SeenDelta seen;
  x->whenDomain(m.make<DeltaRecorder>(&m, x, &seen));
  struct Step {
    void (*change)(ZovKSRIntVarI*);
    bool failing;
    std::vector<std::int64_t> delta;
    std::int64_t oldMin, oldMax;
  };
  // No backtracking takes place, so the changes themselves stand. The second step must report {7}
  // and not {5, 7}, and the last one has an old minimum of 2 because the failed setMin(2) still
  // took effect.
  const Step steps[] = {
      {[](ZovKSRIntVarI* v) { v->removeValue(5); }, true, {5}, 0, 9},
      {[](ZovKSRIntVarI* v) { v->removeValue(7); }, false, {7}, 0, 9},
      {[](ZovKSRIntVarI* v) { v->setMin(2); }, true, {0, 1}, 0, 9},
      {[](ZovKSRIntVarI* v) { v->setMax(8); }, false, {9}, 2, 9},
  };
  for (const Step& s : steps) {
    seen.failing = s.failing;
    if (s.failing)
      EXPECT_THROW(s.change(x), ZovKSRFailException);
    else
      s.change(x);
    EXPECT_EQ(seen.values, s.delta);
    EXPECT_EQ(seen.oldMin, s.oldMin);
    EXPECT_EQ(seen.oldMax, s.oldMax);
  }
}

TEST(CallbackListTest, GrowthFiringAndReversibleChanges) {
  ZovManagerI m;
  m.leaveEditMode();
  // A null pointer is the empty list. add takes it by reference and may replace it when the block
  // grows, so the variable itself must be passed.
  void* list = nullptr;
  std::vector<std::int64_t> capacities;
  static std::vector<std::int64_t> calls;
  calls.clear();
  auto record = [](void* d1, void*, ZovCallbackEntry*) { calls.push_back(reinterpret_cast<std::intptr_t>(d1)); };
  for (std::intptr_t i = 0; i < 22; ++i) {
    ZovCallbackList::add(&m, list, ZovCallbackEntry{record, reinterpret_cast<void*>(i), nullptr});
    if (capacities.empty() || capacities.back() != ZovCallbackList::getCapacity(list))
      capacities.push_back(ZovCallbackList::getCapacity(list));
  }
  // Growth is by one up to 8 and then by a quarter, rounded down: 8 + 2 = 10, 10 + 2 = 12, 12 + 3
  // = 15, 15 + 3 = 18, 18 + 4 = 22. The 22 entries thus fill the last block exactly.
  EXPECT_EQ(capacities, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 15, 18, 22}));
  ZovCallbackList::fire(&m, list);
  EXPECT_EQ(calls.size(), 22u);
  ZovCallbackList::release(&m, list);
  EXPECT_EQ(list, nullptr);

  // A callback that removes a later entry of the list being fired prevents its call.
  struct Ctx {
    ZovManagerI* m;
    void** list;
    ZovCallbackEntry victim;
  };
  static Ctx ctx;
  calls.clear();
  auto remover = [](void*, void*, ZovCallbackEntry*) {
    calls.push_back(100);
    // Changes the list while fire is walking it. The list is reached through a pointer to the
    // variable, so the current block is used.
    ZovCallbackList::remove(ctx.m, *ctx.list, ctx.victim);
  };
  ZovCallbackEntry first{remover, nullptr, nullptr}, second{record, reinterpret_cast<void*>(2), nullptr};
  ZovCallbackList::add(&m, list, first);
  ZovCallbackList::add(&m, list, second);
  // Must be filled in before fire, since remover reads it. The victim is the entry placed after
  // remover.
  ctx = Ctx{&m, &list, second};
  ZovCallbackList::fire(&m, list);
  EXPECT_EQ(calls, (std::vector<std::int64_t>{100}));
  EXPECT_FALSE(ZovCallbackList::contains(list, second));

  // Reversible changes are undone by backtracking, with one revert goal per choice point.
  struct State {
    void** list;
    ZovCallbackEntry added, removed;
    bool inside = false;
  };
  static State st;
  st = State{&list, ZovCallbackEntry{record, reinterpret_cast<void*>(9), nullptr}, first};
  auto change = [](ZovManagerI* mm, void*) -> ZovKSRGoalI* {
    ZovCallbackList::addReversibly(mm, *st.list, st.added);
    ZovCallbackList::removeReversibly(mm, *st.list, st.removed);
    // Records that both changes were in force before the failure; otherwise the checks after the
    // solve would also pass if nothing had been changed.
    st.inside = ZovCallbackList::contains(*st.list, st.added) && !ZovCallbackList::contains(*st.list, st.removed);
    mm->fail();
  };
  auto check = [](ZovManagerI*, void*) -> ZovKSRGoalI* { return nullptr; };
  m.enterEditMode();
  // The first branch fails after its changes, and the second succeeds without making any. solve
  // thus returns true with the first branch undone.
  EXPECT_TRUE(m.solve(ZovOrWithLabel(makeGoal(&m, change), makeGoal(&m, check), nullptr), false));
  EXPECT_TRUE(st.inside);
  EXPECT_FALSE(ZovCallbackList::contains(list, st.added));
  EXPECT_TRUE(ZovCallbackList::contains(list, st.removed));
}

TEST(RandomTest, SequenceSurvivesAReset) {
  ZovManagerI a, b;
  for (int i = 0; i < 10; ++i) {
    a.getRandom()->getFloat();
    b.getRandom()->getFloat();
  }
  // Both generators have made ten draws. Equal values afterwards show that the reset neither
  // rewinds nor reseeds the sequence.
  b.reset();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.getRandom()->getFloat(), b.getRandom()->getFloat());
  ZovKSRRandomI* seeded = ZovMakeRandom(&a, 45);
  double x = seeded->getFloat();
  EXPECT_GE(x, 0.0);
  EXPECT_LT(x, 1.0);
}

}  // namespace
