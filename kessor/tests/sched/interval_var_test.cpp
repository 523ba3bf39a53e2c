/*
 * Checks the interval variable itself: how its start, end and length windows stay consistent, how
 * presence is decided, and how changes are trailed and announced. A setter updates the window and
 * raises an event whose processing runs demons and callbacks. Requests made by those demons on the
 * same interval are held back until that processing ends. A contradiction throws for a present
 * interval and makes an optional one absent. Further tests cover the size and flagged ranges tied
 * to an interval, its precedence and presence relations, and the text written for intervals and
 * timetable cells.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "sched_support.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/timetable.h"

namespace {

enum class IntervalVarStatus { Present, Optional, Absent };

// The Absent case passes false for both present and possible, so the interval is absent from
// construction and its window arguments play no part.
ZovsIntervalVarI* makeWithStatus(SchedFixture& f, IntervalVarStatus status, std::int64_t a, std::int64_t b,
                                 std::int64_t lmin, std::int64_t lmax, std::int64_t c, std::int64_t d) {
  if (status == IntervalVarStatus::Optional) return f.optional(a, b, lmin, lmax, c, d);
  if (status == IntervalVarStatus::Present) return f.interval(a, b, lmin, lmax, c, d);
  return f.interval(a, b, lmin, lmax, c, d, false, false);
}

TEST(SchedInterval, ConstructionDerivesTheBounds) {
  struct Case {
    std::int64_t a, b, zmin, zmax, lmin, lmax, c, d;
    Window expected;
  };
  // In the first row the given end maximum of 100 drops to 10 + 5 = 15. In the second the size
  // range [3, 5] becomes the length range, which limits the start to 100 - 3 = 97 and lifts the
  // end minimum to 3.
  const Case cases[] = {
      // start + length = end closes every window
      {0, 10, 0, ZovsHorizon, 5, 5, 0, 100, {0, 10, 5, 15, 5, 5}},
      // a size minimum raises the length minimum
      {0, 100, 3, 5, 0, ZovsHorizon, 0, 100, {0, 97, 3, 100, 3, 5}},
      // the horizon clamps unbounded windows
      {-ZovsIntMax,
       ZovsIntMax,
       0,
       ZovsIntMax,
       0,
       ZovsIntMax,
       -ZovsIntMax,
       ZovsIntMax,
       {-ZovsHorizon, ZovsHorizon, -ZovsHorizon, ZovsHorizon, 0, ZovsHorizon}},
  };
  for (const Case& c : cases) {
    SchedFixture f;
    auto* x = f.m.make<ZovsIntervalVarI>(f.s, c.a, c.b, c.zmin, c.zmax, c.lmin, c.lmax, c.c, c.d, true, true);
    EXPECT_EQ(windowOf(x), c.expected);
    EXPECT_TRUE(x->isPresent());
    EXPECT_NE(x->getStartNode(), nullptr);
  }
}

TEST(SchedInterval, InconsistentConstructionIsAbsent) {
  SchedFixture f;
  // The start window 10..5 is empty. Construction does not throw; it yields an absent interval
  // with no start node and the literal -1, so code that walks nodes must expect null.
  auto* opt = f.optional(10, 5, 0, 10, 0, 100);
  EXPECT_TRUE(opt->isAbsent());
  EXPECT_TRUE(opt->isFinished());
  EXPECT_EQ(opt->getStartNode(), nullptr);
  EXPECT_EQ(opt->getLiteral(), -1);
  SchedFixture g;
  // Even an interval asked to be present is built as absent here. The contradiction only surfaces
  // when start propagates, so a successful construction proves nothing about the model.
  auto* present = g.interval(10, 5, 0, 10, 0, 100);
  EXPECT_TRUE(present->isAbsent());
  EXPECT_FALSE(present->isPresent());
  EXPECT_THROW(g.start(), ZovKSRFailException);  // the model fails at the first propagation
}

TEST(SchedInterval, SettersByStatus) {
  // setStartMin(v) above the start maximum, and setEndMax(v) at or above the end maximum.
  struct Case {
    IntervalVarStatus status;
    bool fails;
    bool absentAfter;
  };
  // The same request, a start minimum of 11 above the maximum of 10, fails on a present interval,
  // makes an optional one absent and is ignored by an absent one.
  const Case cases[] = {{IntervalVarStatus::Present, true, false},
                        {IntervalVarStatus::Optional, false, true},
                        {IntervalVarStatus::Absent, false, true}};
  for (const Case& c : cases) {
    SchedFixture f;
    auto* x = makeWithStatus(f, c.status, 0, 10, 5, 5, 5, 15);
    f.start();
    f.m.pushState();
    if (c.fails) {
      EXPECT_THROW(x->setStartMin(11, 4, 77), ZovKSRFailException);
      EXPECT_EQ(f.s->getFailureCause().interval, x);
      EXPECT_EQ(f.s->getFailureCause().code1, 4);
      EXPECT_EQ(f.s->getFailureCause().code2, 77);
    } else {
      x->setStartMin(11, 4, 77);
      EXPECT_EQ(x->isAbsent(), c.absentAfter);
    }
    f.m.popState();
  }
  // A value that tightens nothing still raises a bounds event.
  SchedFixture f;
  auto* x = f.interval(0, 10, 5, 5, 5, 15);
  f.start();
  Window before = windowOf(x);
  // With the queue frozen the event stays unprocessed, so the change word and the queued handler
  // can still be inspected after the setter returns.
  f.m.getQueue()->freeze();
  x->setEndMax(15, 7, 0);
  EXPECT_EQ(windowOf(x), before);
  EXPECT_TRUE(x->getChangeWord() & ZovsIntervalVarI::BoundsChanged);
  EXPECT_TRUE(x->getHandler()->isQueued());
  f.m.getQueue()->unfreeze();
}

TEST(SchedInterval, WindowTighteningsKeepStartPlusLengthEqualToEnd) {
  struct Case {
    const char* what;
    std::function<void(ZovsIntervalVarI*)> apply;
    Window expected;
  };
  // Each change to one side carries over through the fixed length of 5: an end maximum of 12 gives
  // a start maximum of 7. In the last row the 20 loosens nothing, so the end maximum stays 15.
  const Case cases[] = {
      {"setStartMin 8", [](ZovsIntervalVarI* x) { x->setStartMin(8, 4, 0); }, {8, 10, 13, 15, 5, 5}},
      {"setEndMax 12", [](ZovsIntervalVarI* x) { x->setEndMax(12, 7, 0); }, {0, 7, 5, 12, 5, 5}},
      {"setStartRange 2..3", [](ZovsIntervalVarI* x) { x->setStartRange(2, 3, 4, 0); }, {2, 3, 7, 8, 5, 5}},
      {"setEndRange 6..20", [](ZovsIntervalVarI* x) { x->setEndRange(6, 20, 6, 0); }, {1, 10, 6, 15, 5, 5}},
  };
  for (const Case& c : cases) {
    SchedFixture f;
    auto* x = f.interval(0, 10, 5, 5, 5, 15);
    f.start();
    c.apply(x);
    EXPECT_EQ(windowOf(x), c.expected) << c.what;
  }
  SchedFixture f;
  auto* y = f.interval(0, 10, 0, 20, 0, 20);
  f.start();
  // A length of at least 12 with an end of at most 20 limits the start to 8, and the earliest end
  // becomes 0 + 12 = 12.
  y->setLengthMin(12, 8, 0);
  EXPECT_EQ(windowOf(y), (Window{0, 8, 12, 20, 12, 20}));
  // A length maximum of 14 moves no other bound: the latest end would be 8 + 14 = 22, beyond the
  // 20 already in force.
  y->setLengthMax(14, 9, 0);
  EXPECT_EQ(windowOf(y), (Window{0, 8, 12, 20, 12, 14}));
}

TEST(SchedInterval, GettersOfFixedValues) {
  SchedFixture f;
  auto* x = f.interval(3, 3, 4, 4, 0, 100);
  EXPECT_EQ(x->getStartTime(), 3);
  EXPECT_EQ(x->getEndTime(), 7);
  EXPECT_EQ(x->getLength(), 4);
  // No size range was set, so the size follows the length.
  EXPECT_EQ(x->getSize(), 4);
  auto* open = f.interval(0, 5, 1, 1, 0, 100);
  try {
    open->getStartTime();
    FAIL();
  } catch (const KivsNotInstantiatedTIException& e) {
    EXPECT_EQ(std::string(e.getDetail()), "Interval is not instantiated");
    EXPECT_EQ(std::string(e.getMethod()), "ZovsIntervalVarI::getStartTime");
    EXPECT_EQ(e.getEngineObject(), open);
  }
  // An absent interval: unfixed end first, then a fixed one.
  auto* gone = f.interval(0, 5, 1, 1, 0, 100, false, false);
  // The getter looks at the bound before the presence. An interval built as absent has its end
  // fixed at 0, so the complaint is about absence and not about an open bound.
  try {
    gone->getEndTime();  // all bounds of an absent interval stay 0: fixed
    FAIL();
  } catch (const KivsAbsentTIException& e) {
    EXPECT_EQ(std::string(e.getDetail()), "Interval is absent");
  }
  auto* opt = f.optional(0, 5, 1, 1, 0, 100);
  f.start();
  // Becoming absent does not fix the bounds. The end is still open from 1 to 6, so the exception
  // speaks of an interval that is not instantiated.
  opt->setPresence(false, 10, 0);
  try {
    opt->getEndTime();
    FAIL();
  } catch (const KivsNotInstantiatedTIException& e) {
    EXPECT_EQ(std::string(e.getDetail()), "Interval is not instantiated");
  }
  opt->getStartNode();
  SchedFixture g;
  // Only the end is fixed, at 6, while the start stays open. That is enough for getEndTime to get
  // past the bound test and report the absence.
  auto* fixedEnd = g.optional(0, 5, 1, 10, 6, 6);
  g.start();
  fixedEnd->setPresence(false, 10, 0);
  EXPECT_THROW(fixedEnd->getEndTime(), KivsAbsentTIException);
  std::string text =
      KivsAbsentTIException("Interval is absent", fixedEnd, ZovsDisplayInterval, "zovstimei", "m", 1).getMessage();
  EXPECT_EQ(text, "Interval is absent: ZovsInterval[0]");
}

TEST(SchedInterval, PresenceDuringItsOwnProcessingIsDeferred) {
  SchedFixture f;
  auto* x = f.optional(0, 10, 2, 2, 0, 20);
  f.start();
  int runs = 0;
  // Starts as true, so the check below also fails if the demon never runs.
  bool presentInside = true;
  x->whenBounds(f.demon([&] {
    ++runs;
    // The interval is in the middle of its own processing, so the request is only noted: isPresent
    // stays false here, and the status changes once the processing is over.
    x->setPresence(true, 10, 1);
    presentInside = x->isPresent();
    EXPECT_TRUE(x->hasPendingStatus());
    x->setPresence(true, 10, 1);  // the same request again: nothing
  }));
  x->setStartMin(1, 4, 0);
  EXPECT_GE(runs, 1);
  EXPECT_FALSE(presentInside);
  EXPECT_TRUE(x->isPresent());

  SchedFixture g;
  auto* y = g.optional(0, 10, 2, 2, 0, 20);
  g.start();
  // Two opposite requests within one processing cannot both be kept. The second one fails, and the
  // cause carries its origin, 2.
  y->whenBounds(g.demon([&] {
    y->setPresence(true, 10, 1);
    y->setPresence(false, 10, 2);
  }));
  g.m.pushState();
  EXPECT_THROW(y->setStartMin(1, 4, 0), ZovKSRFailException);
  EXPECT_EQ(g.s->getFailureCause().code2, 2);
  g.m.popState();
}

TEST(SchedInterval, ForcedEventDuringItsOwnProcessingThrows) {
  SchedFixture f;
  auto* x = f.interval(0, 10, 2, 2, 0, 20);
  f.start();
  bool thrown = false;
  // The exception is caught inside the demon, so it does not travel up through the propagation
  // that setStartMin started.
  x->whenBounds(f.demon([&] {
    try {
      x->pushIntervalAnyway();
    } catch (const KivsForbiddenAtProcessingVar& e) {
      thrown = std::string(e.getDetail()) == "Fake delta domain change forbidden while processing";
      EXPECT_EQ(e.getLine(), 772);
    }
  }));
  x->setStartMin(1, 4, 0);
  EXPECT_TRUE(thrown);
  x->pushIntervalAnyway();  // outside processing: an event
}

TEST(SchedInterval, WindowChangedDuringProcessingIsAppliedAfterIt) {
  SchedFixture f;
  auto* x = f.interval(0, 10, 2, 2, 0, 20);
  f.start();
  x->whenBounds(f.demon([&] {
    // The demon runs again once the held window is applied. Without this test it would repeat the
    // request, and even a request that tightens nothing raises a new event.
    if (x->getStartMin() == 1 && x->getStartMax() > 6) {  // callers test the bound first
      x->setStartMax(6, 5, 0);
      EXPECT_EQ(x->getStartMax(), 10);  // held in the pending window
      EXPECT_TRUE(x->getChangeWord() & ZovsIntervalVarI::PendingWindow);
    }
  }));
  x->setStartMin(1, 4, 0);
  // The held start maximum of 6 has been applied, and with length 2 it gives an end maximum of 8.
  EXPECT_EQ(windowOf(x), (Window{1, 6, 3, 8, 2, 2}));
}

TEST(SchedInterval, BoundsAreTrailedOncePerChoicePoint) {
  SchedFixture f;
  auto* x = f.interval(0, 100, 0, 100, 0, 200);
  f.start();
  f.m.pushState();
  std::uint64_t mark = f.m.getTrail()->getIndex();
  x->setStartMin(1, 4, 0);
  std::uint64_t once = f.m.getTrail()->getIndex();
  // The old bounds were saved by the first narrowing in this choice point, and one saved copy is
  // enough to undo the other eighteen.
  for (int v = 2; v < 20; ++v) x->setStartMin(v, 4, 0);
  // Repeated narrowings of the same pair record nothing more.
  EXPECT_EQ(f.m.getTrail()->getIndex(), once);
  EXPECT_GT(once, mark);
  f.m.pushState();
  std::uint64_t inner = f.m.getTrail()->getIndex();
  // A new choice point needs its own record: popping it has to return to 19, the value at its
  // start, and not to the initial 0.
  x->setStartMin(30, 4, 0);
  std::uint64_t innerOnce = f.m.getTrail()->getIndex();
  x->setStartMin(31, 4, 0);
  EXPECT_EQ(f.m.getTrail()->getIndex(), innerOnce);
  EXPECT_GT(innerOnce, inner);
  f.m.popState();
  EXPECT_EQ(x->getStartMin(), 19);
  f.m.popState();
  EXPECT_EQ(x->getStartMin(), 0);
}

TEST(SchedInterval, EveryBoundIsTrailedOncePerChoicePoint) {
  // Ten narrowings of one bound in one choice point add the trail entries of the first only; in a
  // nested choice point the first narrowing records again.
  struct Case {
    const char* what;
    std::function<void(ZovsIntervalVarI*, std::int64_t)> narrow;
  };
  // Every step tightens strictly as k grows from 1 to 20, so an unchanged trail index means that
  // nothing was recorded, not that nothing changed.
  const Case cases[] = {
      {"start min", [](ZovsIntervalVarI* x, std::int64_t k) { x->setStartMin(k, 4, 0); }},
      {"start max", [](ZovsIntervalVarI* x, std::int64_t k) { x->setStartMax(100 - k, 5, 0); }},
      {"end min", [](ZovsIntervalVarI* x, std::int64_t k) { x->setEndMin(k, 6, 0); }},
      {"end max", [](ZovsIntervalVarI* x, std::int64_t k) { x->setEndMax(200 - k, 7, 0); }},
      {"length min", [](ZovsIntervalVarI* x, std::int64_t k) { x->setLengthMin(k, 8, 0); }},
      {"length max", [](ZovsIntervalVarI* x, std::int64_t k) { x->setLengthMax(100 - k, 9, 0); }},
      {"start range", [](ZovsIntervalVarI* x, std::int64_t k) { x->setStartRange(k, 100 - k, 4, 0); }},
  };
  for (const Case& c : cases) {
    SchedFixture f;
    auto* x = f.interval(0, 100, 0, 100, 0, 200);
    f.start();
    // A new choice point, then ten narrowings: only the first one records.
    auto tenInOneChoicePoint = [&](std::int64_t first) {
      f.m.pushState();
      std::uint64_t mark = f.m.getTrail()->getIndex();
      c.narrow(x, first);
      std::uint64_t once = f.m.getTrail()->getIndex();
      EXPECT_GT(once, mark) << c.what;
      for (std::int64_t k = first + 1; k < first + 10; ++k) c.narrow(x, k);
      EXPECT_EQ(f.m.getTrail()->getIndex(), once) << c.what;
    };
    Window initial = windowOf(x);
    tenInOneChoicePoint(1);
    Window outer = windowOf(x);
    tenInOneChoicePoint(11);
    f.m.popState();
    EXPECT_EQ(windowOf(x), outer) << c.what;
    f.m.popState();
    EXPECT_EQ(windowOf(x), initial) << c.what;
  }
}

TEST(SchedInterval, CallbacksRunAtEachProcessing) {
  SchedFixture f;
  auto* x = f.interval(0, 50, 1, 1, 0, 100);
  f.start();
  int runs = 0;
  // The function receives its data pointer first, here the address of the counter. Removal is done
  // with the same entry that was added.
  ZovCallbackEntry entry{[](void* data, void*, ZovCallbackEntry*) { ++*static_cast<int*>(data); }, &runs, nullptr};
  x->addCallback(entry);
  x->setStartMin(3, 4, 0);
  EXPECT_EQ(runs, 1);
  x->setStartMin(4, 4, 0);
  EXPECT_EQ(runs, 2);
  x->removeCallback(entry);
  x->setStartMin(5, 4, 0);
  EXPECT_EQ(runs, 2);
  x->addCallback(entry);
  // Ending the solve drops the list even though the entry was never removed, so a callback meant
  // for a later solve has to be added again.
  f.s->endSolve();  // releases the list
  EXPECT_EQ(x->getCallbackList(), nullptr);
}

TEST(SchedInterval, MapLinksAreAReversibleList) {
  SchedFixture f;
  auto* x = f.interval(0, 50, 1, 1, 0, 100);
  // These serve only as two distinct addresses to tell the links apart; their values are never
  // read.
  int map1, map2;
  x->addMapLink(&map1, 3, true, false);
  f.start();
  f.m.pushState();
  // New links go in front and reach the older ones through previous. Of the two booleans, the
  // first sets flag 0x2 and the second sets 0x1.
  x->addMapLink(&map2, 4, false, true);
  ASSERT_NE(x->getMapLinks(), nullptr);
  EXPECT_EQ(x->getMapLinks()->map, &map2);
  EXPECT_EQ(x->getMapLinks()->flags, 0x1u);
  EXPECT_EQ(x->getMapLinks()->previous->map, &map1);
  EXPECT_EQ(x->getMapLinks()->previous->flags, 0x2u);
  EXPECT_EQ(x->getMapLinks()->previous->value, 3);
  f.m.popState();
  EXPECT_EQ(x->getMapLinks()->map, &map1);
  EXPECT_EQ(x->getMapLinks()->previous, nullptr);
}

TEST(SchedInterval, ArcMinimumAboveTheMaximumEmptiesTheInterval) {
  for (bool present : {true, false}) {
    SchedFixture f;
    // This interval starts at 0 and lasts 10, so the precedence asks b to start at 10 or later
    // while b's start maximum is 5.
    auto* a = f.interval(0, 0, 10, 10, 0, 100);
    auto* b = present ? f.interval(0, 5, 1, 1, 0, 100) : f.optional(0, 5, 1, 1, 0, 100);
    f.start();
    f.m.pushState();
    if (present) {
      EXPECT_THROW(a->addPrecedence(ZovsIntervalVarI::EndBeforeStart, b, 0), ZovKSRFailException);
      EXPECT_EQ(f.s->getFailureCause().code1, 4);
      EXPECT_EQ(f.s->getFailureCause().code2, 8);
    } else {
      a->addPrecedence(ZovsIntervalVarI::EndBeforeStart, b, 0);
      EXPECT_TRUE(b->isAbsent());
      // An interval that disappears while the precedence is being added must not keep an incoming
      // arc on its start node.
      EXPECT_EQ(b->getStartNode()->incoming().size(), 0);
      EXPECT_EQ(b->getStartNode()->flags & 3, 2u);
    }
    f.m.popState();
  }
}

TEST(SchedInterval, PresenceRelations) {
  SchedFixture f;
  auto* a = f.optional(0, 10, 1, 1, 0, 20);
  auto* b = f.optional(0, 10, 1, 1, 0, 20);
  auto* c = f.optional(0, 10, 1, 1, 0, 20);
  auto* p = f.interval(0, 10, 1, 1, 0, 20);
  a->addPresenceImplication(b);
  a->addPresenceExclusion(c);
  f.start();
  bool ifOther, ifThis;
  // The outputs are implications: ifOther says that the other interval's presence implies this
  // one's, and ifThis says the reverse. The call returns false when neither holds, as for the
  // excluded c, whereas any interval implies the always present p.
  EXPECT_TRUE(a->getPresenceRelation(b, ifOther, ifThis));
  EXPECT_FALSE(ifOther);
  EXPECT_TRUE(ifThis);
  EXPECT_FALSE(a->getPresenceRelation(c, ifOther, ifThis));
  EXPECT_TRUE(a->getPresenceRelation(p, ifOther, ifThis));
  EXPECT_FALSE(ifOther);
  EXPECT_TRUE(ifThis);
  EXPECT_TRUE(a->getPresenceRelation(a, ifOther, ifThis));
  EXPECT_TRUE(ifOther && ifThis);
  f.m.pushState();
  a->setPresence(true, 10, 0);
  EXPECT_TRUE(b->isPresent());
  EXPECT_TRUE(c->isAbsent());
  f.m.popState();
  EXPECT_TRUE(b->isOptional());
  f.m.pushState();
  // Since p is always present, excluding it from b removes b at once. The implication from a to b
  // then works backwards and removes a too.
  b->postPresenceExclusion(p, 3);
  EXPECT_TRUE(b->isAbsent());
  EXPECT_TRUE(a->isAbsent());
  f.m.popState();
}

TEST(SchedInterval, InitialPresenceContradictionIsPendingUntilPropagation) {
  SchedFixture f;
  auto* x = f.interval(0, 10, 1, 1, 0, 20);
  // Nothing is thrown while the model is still being built. The failure is stored in the solver
  // with its cause and is raised by the first propagation.
  x->setInitialPresence(false);
  EXPECT_TRUE(x->isAbsent());
  EXPECT_TRUE(f.s->hasPendingFailure());
  EXPECT_EQ(f.s->getFailureCause().code2, 3);
  EXPECT_THROW(f.start(), ZovKSRFailException);
}

TEST(SchedInterval, SizeRangesNarrowAndTrailOnce) {
  SchedFixture f;
  auto* x = f.interval(0, 100, 0, 100, 0, 200);
  ZovsSchedVarRangeI* range = x->makeSizeRange(2, 9);
  // The range is installed before start and outside the choice point, so the pop restores 2..9 and
  // does not detach the range.
  x->setSizeRange(range);
  f.start();
  f.m.pushState();
  std::uint64_t mark = f.m.getTrail()->getIndex();
  x->setSizeMin(3, 11, 0);
  std::uint64_t once = f.m.getTrail()->getIndex();
  // Minimum and maximum share one trail record: after the first setSizeMin, changing either bound
  // in the same choice point adds nothing.
  x->setSizeMax(8, 12, 0);
  x->setSizeMin(4, 11, 0);
  EXPECT_EQ(f.m.getTrail()->getIndex(), once);
  EXPECT_GT(once, mark);
  EXPECT_EQ(x->getSizeMin(), 4);
  EXPECT_EQ(x->getSizeMax(), 8);
  EXPECT_THROW(range->getValue(), KivsNotInstantiatedTIException);
  // The minimum is 4 by now, so a maximum of 3 leaves no size at all.
  EXPECT_THROW(x->setSizeMax(3, 12, 5), ZovKSRFailException);  // empty: a present interval fails
  f.m.popState();
  EXPECT_EQ(range->getMin(), 2);
  EXPECT_EQ(range->getMax(), 9);
  // A fixed range (no extension): narrowing inside changes nothing, outside empties.
  SchedFixture g;
  auto* y = g.optional(0, 100, 0, 100, 0, 200);
  auto* fixed = g.m.make<ZovsSchedVarRangeI>(&g.m, 0, 5, 5, true);
  y->setSizeRange(fixed);
  g.start();
  // A maximum of 7 still admits the fixed value 5, so nothing happens; the maximum of 4 below
  // excludes it and makes the optional interval absent.
  fixed->setMax(y, 7, 12, 0);
  EXPECT_EQ(fixed->getValue(), 5);
  fixed->setMax(y, 4, 12, 0);
  EXPECT_TRUE(y->isAbsent());
}

TEST(SchedInterval, SizeRangeWatchersRunOnChange) {
  SchedFixture f;
  auto* x = f.interval(0, 100, 0, 100, 0, 200);
  ZovsSchedVarRangeI* range = x->makeSizeRange(2, 9);
  x->setSizeRange(range);
  int demons = 0, callbacks = 0;
  x->whenSize(f.demon([&] { ++demons; }));
  range->addCallback(
      &f.m, ZovCallbackEntry{[](void* d, void*, ZovCallbackEntry*) { ++*static_cast<int*>(d); }, &callbacks, nullptr});
  f.start();
  f.m.pushState();
  x->setSizeMin(3, 11, 0);
  EXPECT_EQ(demons, 1);
  EXPECT_EQ(callbacks, 1);
  // Moving the start raises a bounds event on the interval, but the demon set by whenSize and the
  // range's own callback react only to the size range.
  x->setStartMin(1, 4, 0);  // the size range did not change: its watchers sleep
  EXPECT_EQ(demons, 1);
  EXPECT_EQ(callbacks, 1);
  f.m.popState();
}

TEST(SchedInterval, DemandRangesCollapseToTheirMinimum) {
  SchedFixture f;
  auto* x = f.interval(0, 100, 0, 100, 0, 200);
  f.start();
  auto* height = f.m.make<ZovsSchedVarRangeI>(&f.m, x->newLinkId(), 2, 6, false);
  // The requested -5..0 lies wholly below the minimum of 2. The range is not emptied: its maximum
  // drops to 2, and the result 1 reports the case.
  EXPECT_EQ(height->setDemandRange(x, -5, 0, 14, 0, false), 1);
  EXPECT_EQ(height->getMax(), 2);
  auto* closed = f.m.make<ZovsSchedVarRangeI>(&f.m, 0, 2, 6, true);
  // A closed range gives the same result 1 but keeps its maximum of 6. The request 3..4 lies
  // inside 2..6 and returns 0.
  EXPECT_EQ(closed->setDemandRange(x, -5, 0, 14, 0, false), 1);
  EXPECT_EQ(closed->getMax(), 6);
  EXPECT_EQ(closed->setDemandRange(x, 3, 4, 14, 0, false), 0);
}

TEST(SchedInterval, ConditionalRangeChangeEmptyingTheCellMakesAbsent) {
  SchedFixture f;
  auto* x = f.optional(0, 100, 0, 100, 0, 200);
  ZovsSchedVarRangeI* range = x->makeSizeRange(2, 9);
  x->setSizeRange(range);
  f.start();
  f.m.pushState();
  // Both changes come during the interval's own processing, so they gather in a pending cell and
  // the range itself is left alone.
  x->whenBounds(f.demon([&] {
    range->setMax(x, 5, 12, 0);
    range->setMin(x, 6, 11, 0);  // the cell [2, 5] meets [6, 9] nowhere
  }));
  x->setStartMin(1, 4, 0);
  EXPECT_TRUE(x->isAbsent());
  // Read before the pop, so these values are not the work of the trail: the emptied cell was never
  // written to the range.
  EXPECT_EQ(range->getMin(), 2);
  EXPECT_EQ(range->getMax(), 9);
  f.m.popState();
}

}  // namespace

namespace {

TEST(SchedInterval, FlaggedRangesRestrictOrEmpty) {
  SchedFixture f;
  auto* x = f.optional(0, 100, 0, 100, 0, 200);
  f.start();
  ZovsFlaggedRange none;
  none.setNone();
  f.m.pushState();
  none.restrict(x, 1, 2, 13, 0);  // no range may be recorded: the interval goes
  EXPECT_TRUE(x->isAbsent());
  f.m.popState();
  ZovsFlaggedRange r;
  // The record is set up before the choice point, so 2..9 is the state that the pop returns to.
  r.setup(&f.m, x, x->newLinkId(), true, 2, 9, true, false, false);
  f.m.pushState();
  // The request is intersected with the recorded range: 2..9 with 4..20 gives 4..9. The following
  // 0..4 then leaves only 4, which sets the Fixed flag.
  r.restrict(x, 4, 20, 13, 0);
  EXPECT_EQ(r.getMin(), 4u);
  EXPECT_EQ(r.getMax(), 9u);
  r.restrict(x, 0, 4, 13, 0);
  EXPECT_TRUE(r.getFlags() & ZovsFlaggedRange::Fixed);
  r.restrict(x, 6, 8, 13, 0);  // must meet the recorded range [4, 4]
  EXPECT_TRUE(x->isAbsent());
  f.m.popState();
  EXPECT_EQ(r.getMin(), 2u);
  EXPECT_EQ(r.getMax(), 9u);
  EXPECT_FALSE(r.getFlags() & ZovsFlaggedRange::Fixed);
}

}  // namespace

// The display of intervals: status, then start, length and end ranges, an upper bound only when it
// differs; bounds near the limits are written by their names.
TEST(SchedIntervalDisplay, StatusAndRangesAreWrittenSymbolically) {
  SchedFixture f;
  auto* fixed = f.interval(5, 5, 3, 3, 8, 8, true, true);
  auto* undecided = f.optional(0, 10, 5, 5, 5, 15);
  auto* absent = f.interval(0, 10, 2, 2, 2, 12, false, false);
  // These bounds already agree with start + length = end, so construction changes none of them and
  // each is printed as given. The end minimum of -3, for instance, lies well above the start
  // minimum plus 1.
  auto* unnamed = f.interval(ZovsTimeMin + 4, 0, 1, ZovsHorizon - 1, -3, ZovsHorizon - 2, true, true);
  fixed->setName("b");
  undecided->setName("a");
  absent->setName("b");
  auto text = [](const ZovsIntervalVarI* x) {
    std::ostringstream os;
    x->display(os);
    return os.str();
  };
  EXPECT_EQ(text(fixed), "b[1: 5 -- 3 --> 8]");
  EXPECT_EQ(text(undecided), "a[0..1: 0..10 -- 5 --> 5..15]");
  EXPECT_EQ(text(absent), "b[0]");
  EXPECT_EQ(text(unnamed), "ZovsInterval[1: KivIntervalMin+4..0 -- 1..KivIntervalMax-1 --> -3..KivIntervalMax-2]");
  // A value is named by its distance from a limit only while that distance is below 1000:
  // 9007199254739992 is written as KivIntMax-999, but the value one lower appears as a plain
  // number.
  const struct {
    std::int64_t value;
    const char* text;
  } bounds[] = {{-9007199254740991, "KivIntMin"},       {-9007199254740990, "KivIntMin+1"},
                {-4503599627370494, "KivIntervalMin"},  {4503599627370493, "KivIntervalMax-1"},
                {9007199254739991, "9007199254739991"}, {9007199254739992, "KivIntMax-999"},
                {9007199254740991, "KivIntMax"},        {0, "0"}};
  for (const auto& b : bounds) {
    std::ostringstream os;
    ZovsPrintSymbolic(os, b.value);
    EXPECT_EQ(os.str(), b.text) << b.value;
  }
}

// Timetable cells write their times: a start and a last time, one time alone, and the end sentinel
// by its start and "@".
struct SchedDisplayTimesCell : ZovsTTCell {
  void display(std::ostream& os) const override { displayTimes(os); }
  void copyFrom(ZovsTimetableI*, const ZovsTTCell*) override {}
  bool sameAs(ZovsTimetableI*, const ZovsTTCell*) const override { return false; }
};

TEST(SchedIntervalDisplay, TimetableCellsWriteTheirTimes) {
  SchedDisplayTimesCell first, single, last, sentinel;
  first.start = ZovsTimeMin;
  single.start = 5;
  last.start = 6;
  sentinel.start = 9007199254740988;
  // A cell stores only its start, and its last time is one before the start of the next cell. The
  // links are therefore needed for the text: the first cell ends at 5 - 1 = 4, and the single one
  // covers just 5.
  first.next = &single;
  single.next = &last;
  last.next = &sentinel;
  auto text = [](const ZovsTTCell& c) {
    std::ostringstream os;
    c.display(os);
    return os.str();
  };
  EXPECT_EQ(text(first), "[KivIntervalMin..4]");
  EXPECT_EQ(text(single), "[5]");
  EXPECT_EQ(text(last), "[6..KivIntMax-4]");
  EXPECT_EQ(text(sentinel), "[9007199254740988 @]");
}

// The range initialisers: a fixed range has one value and no extension; a flagged range starts
// with no flag over 0 .. the largest value.
TEST(SchedIntervalDisplay, RangeInitialisersSetTheirRecords) {
  SchedFixture f;
  auto* range = f.m.make<ZovsSchedVarRangeI>(&f.m, 0, 2, 9, false);
  // Replaces the earlier range 2..9 completely, so getValue succeeds where an open range would
  // throw.
  range->initFixed(7);
  EXPECT_EQ(range->getMin(), 7);
  EXPECT_EQ(range->getMax(), 7);
  EXPECT_EQ(range->getExtension(), nullptr);
  EXPECT_EQ(range->getValue(), 7);
  ZovsFlaggedRange flagged;
  // Puts the record into another state first, so that init has flags to clear.
  flagged.setNone();
  flagged.init();
  EXPECT_EQ(flagged.getFlags(), 0u);
  EXPECT_EQ(flagged.getMin(), 0u);
  EXPECT_EQ(flagged.getMax(), 0x7FFFFFFFFFFFFFFFULL);
  EXPECT_EQ(flagged.getExtension(), nullptr);
}
