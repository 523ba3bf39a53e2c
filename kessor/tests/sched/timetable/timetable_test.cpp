#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "timetable_support.h"

namespace {

using Cap = ZovsCapTimetableI;

// A bare capacity timetable with its resource (failures are recorded on it).
struct BareCap : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  Cap* tt;
  explicit BareCap(std::int64_t lo = 0, std::int64_t hi = 100) {
    ZovsTTCellAllocator* cells = s->getCapCellAllocator();
    tt = m.make<Cap>(cells, cells->getCell(nullptr, 0), lo, hi);
    tt->setResource(r);
  }
  const ZovsCapTTCell* at(std::int64_t t) const { return Cap::cell(tt->findCell(t)); }
  std::int64_t failCause() const { return s->getFailureCause().code2; }
};

// Sets the cell's min to the value over the window.
struct SetMin : ZovsTTModifier {
  void apply(ZovsTimetableI* t, std::int64_t v, ZovsTTCell* c, std::int64_t) override {
    static_cast<Cap*>(t)->setCellMin(Cap::cell(c), v);
  }
};

TEST(SchedTimetable, AWindowCoveringOneCellChangesItInPlace) {
  BareCap f;
  SetMin m;
  f.tt->applyModifier(m, 5, 10, 19, false);
  ASSERT_EQ(f.tt->countCells(), 3);
  ZovsTTCell* middle = f.tt->findCell(10);
  EXPECT_EQ(middle->getStart(), 10);
  EXPECT_EQ(middle->getLast(), 19);
  f.tt->applyModifier(m, 7, 10, 19, false);
  EXPECT_EQ(f.tt->countCells(), 3);
  EXPECT_EQ(f.tt->findCell(15), middle);
  EXPECT_EQ(Cap::cell(middle)->getMin(), 7);
}

TEST(SchedTimetable, AWindowInsideACellSplitsItInThree) {
  BareCap f;
  SetMin m;
  f.tt->applyModifier(m, 5, 10, 19, false);
  EXPECT_EQ(f.tt->countCells(), 3);
  EXPECT_EQ(f.at(9)->getMin(), 0);
  EXPECT_EQ(f.at(10)->getMin(), 5);
  EXPECT_EQ(f.at(19)->getMin(), 5);
  EXPECT_EQ(f.at(20)->getMin(), 0);
  // A change that leaves everything equal adds no cell; keepSplit keeps the split.
  f.tt->applyModifier(m, 0, 30, 40, false);
  EXPECT_EQ(f.tt->countCells(), 3);
  f.tt->applyModifier(m, 0, 30, 40, true);
  EXPECT_EQ(f.tt->countCells(), 5);
}

TEST(SchedTimetable, ACellEqualToBothNeighboursMerges) {
  BareCap f;
  SetMin m;
  f.tt->applyModifier(m, 5, 10, 19, false);
  f.tt->applyModifier(m, 0, 10, 19, false);
  EXPECT_EQ(f.tt->countCells(), 1);
  // Windows over several cells, ending inside and at cell ends.
  f.tt->applyModifier(m, 2, 10, 19, false);
  f.tt->applyModifier(m, 3, 30, 39, false);
  f.tt->applyModifier(m, 4, 15, 34, false);
  std::int64_t expected[] = {0, 2, 4, 4, 3, 0};
  std::int64_t times[] = {9, 14, 15, 34, 35, 40};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.at(times[i])->getMin(), expected[i]) << times[i];
  EXPECT_EQ(f.tt->countCells(), 5);
  f.tt->applyModifier(m, 0, 0, ZovsTTLast, false);
  EXPECT_EQ(f.tt->countCells(), 1);
}

TEST(SchedTimetable, FindCellAtTheEnds) {
  BareCap f;
  SetMin m;
  f.tt->applyModifier(m, 5, 10, 19, false);
  f.tt->applyModifier(m, 6, 100, 200, false);
  EXPECT_EQ(f.tt->findCell(0), f.tt->getFirst());
  EXPECT_EQ(f.tt->findCell(ZovsTTLast), f.tt->getSentinel()->getPrev());
  EXPECT_EQ(f.tt->findCell(ZovsTTLast)->getNext(), f.tt->getSentinel());
  EXPECT_EQ(f.tt->getSentinel()->getStart(), 9007199254740988LL);
  for (std::int64_t t : {0, 9, 10, 19, 20, 99, 100, 150, 200, 201}) {
    ZovsTTCell* c = f.tt->findCell(t);
    EXPECT_TRUE(c->getStart() <= t && t <= c->getLast()) << t;
  }
}

TEST(SchedTimetable, CellsAreRestoredOnBacktrack) {
  BareCap f;
  SetMin m;
  f.start();
  f.tt->applyModifier(m, 5, 10, 19, false);
  f.m.pushState();
  f.tt->applyModifier(m, 7, 15, 30, false);
  f.tt->applyModifier(m, 5, 20, 40, false);
  EXPECT_EQ(f.tt->countCells(), 5);
  f.m.popState();
  EXPECT_EQ(f.tt->countCells(), 3);
  EXPECT_EQ(f.at(15)->getMin(), 5);
  EXPECT_EQ(f.at(25)->getMin(), 0);
  // Cells given back are used again.
  std::int64_t allocated = f.s->getCapCellAllocator()->getAllocatedCount();
  for (int k = 0; k < 3000; ++k) {
    f.m.pushState();
    f.tt->applyModifier(m, 9, 3, 4, false);
    f.m.popState();
  }
  EXPECT_EQ(f.s->getCapCellAllocator()->getAllocatedCount(), allocated);
}

TEST(SchedTimetable, SegmentAccessors) {
  BareCap f;
  SetMin m;
  f.tt->applyModifier(m, 5, tIn(10), tIn(19), false);
  ZovsFunctionI function(f.r);
  function.setTimetable(nullptr, f.tt);
  EXPECT_EQ(function.getSegmentCount(), 3);
  EXPECT_EQ(function.getSegmentStart(0), -kH);
  EXPECT_EQ(function.getSegmentStart(1), 10);
  EXPECT_EQ(function.getSegmentEnd(1), 20);
  EXPECT_EQ(function.getSegmentEnd(2), kH);
  EXPECT_EQ(function.getSegmentStart(0), -kH);
  EXPECT_FALSE(function.isComplete());
  for (std::int64_t i : {-1, 3}) {
    try {
      function.getSegmentEnd(i);
      ADD_FAILURE() << i;
    } catch (const KivsFunctionAccessor& e) {
      EXPECT_EQ(std::string(e.getMessage()).rfind("Abscissa not in function definition", 0), 0u);
      EXPECT_EQ(e.getValue(), i);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Capacity timetable

TEST(SchedCapTimetable, ANewTimetableIsOneCell) {
  BareCap f(0, 1);
  EXPECT_EQ(f.tt->countCells(), 1);
  const ZovsCapTTCell* c = f.at(0);
  EXPECT_EQ(c->getStart(), 0);
  EXPECT_EQ(c->getLast(), ZovsTTLast);
  EXPECT_EQ(c->getMin(), 0);
  EXPECT_EQ(c->getMax(), 1);
  EXPECT_EQ(c->getPosSlack(), 1);
  EXPECT_EQ(c->getNegSlack(), 0);
}

TEST(SchedCapTimetable, NearSlackBeforeAndAfterClosing) {
  {
    BareCap f(0, 1);
    f.tt->decreaseNearSlack(10, 20, 2, true);
    EXPECT_EQ(f.at(15)->getPosSlack(), -1);
    EXPECT_EQ(f.at(9)->getPosSlack(), 1);
  }
  BareCap f(0, 1);
  f.tt->closeSlacks();
  EXPECT_EQ(f.at(15)->getMax(), 0);
  EXPECT_EQ(f.at(15)->getPosSlack(), 0);
  EXPECT_THROW(f.tt->decreaseNearSlack(10, 20, 2, true), ZovKSRFailException);
  EXPECT_EQ(f.failCause(), 19);
  EXPECT_EQ(f.s->getFailureCause().code1, 23);
  EXPECT_EQ(f.s->getFailureCause().timetable, f.tt);
  EXPECT_EQ(f.s->getFailureCause().value1, 10 - kH);
  EXPECT_EQ(f.s->getFailureCause().value2, 21 - kH);
}

TEST(SchedCapTimetable, ClosingAnOverloadedCellFails) {
  BareCap f(0, 10);
  f.tt->decreaseNearSlack(0, ZovsTTLast, 6, true);
  f.tt->decreaseFarSlack(0, ZovsTTLast, -3, true);
  const ZovsCapTTCell* c = f.at(0);
  ASSERT_EQ(c->getMin(), 0);
  ASSERT_EQ(c->getMax(), 10);
  ASSERT_EQ(c->getPosSlack(), 4);
  ASSERT_EQ(c->getNegSlack(), 3);
  EXPECT_THROW(f.tt->closeSlacks(), ZovKSRFailException);
  EXPECT_EQ(f.failCause(), 19);
  EXPECT_EQ(f.at(0)->getMax(), 3);
  EXPECT_EQ(f.at(0)->getPosSlack(), -3);
}

TEST(SchedCapTimetable, OverflowOfAnOpenSlackIsAnException) {
  BareCap f(0, INT64_MAX - 5);
  ZovsFunctionI function(f.r);
  f.r->setCumulFunction(&function);
  try {
    f.tt->decreaseFarSlack(tIn(3), tIn(7), -10, false);
    ADD_FAILURE();
  } catch (const KivsFunctionOverflow& e) {
    EXPECT_EQ(e.getFrom(), 3);
    EXPECT_EQ(e.getTo(), 8);
    EXPECT_EQ(e.getLow(), 0);
    EXPECT_EQ(e.getHigh(), INT64_MAX - 5);
  }
  // 2^11 overlapping negative contributions of the largest height pass 2^63 - 1 on the other side.
  BareCap g(0, 0);
  EXPECT_THROW(
      {
        for (int k = 0; k < 2049; ++k) g.tt->decreaseFarSlack(0, 10, -(kH), false);
      },
      KivsFunctionOverflow);
}

TEST(SchedCapTimetable, OverflowOfAClosedSlackFails) {
  struct Case {
    const char* what;
    std::int64_t level;
    bool positive;
    std::int64_t cause;
  };
  const Case cases[] = {{"a max - n that overflows", INT64_MIN + 5, true, 17},
                        {"a min + n that overflows", INT64_MAX - 5, false, 18}};
  for (const Case& k : cases) {
    BareCap f(0, 1);
    f.tt->closeSlacks();
    auto* c = Cap::cell(f.tt->findCell(0));
    f.tt->setCellMin(c, k.level);
    f.tt->setCellMax(c, k.level);
    f.tt->setCellPosSlack(c, 100);
    f.tt->setCellNegSlack(c, 100);
    EXPECT_THROW(f.tt->decreaseNearSlack(0, 5, 50, k.positive), ZovKSRFailException) << k.what;
    EXPECT_EQ(f.failCause(), k.cause) << k.what;
  }
}

TEST(SchedCapTimetable, LevelBoundsOverAWindow) {
  BareCap f(0, 10);
  f.tt->setLevelMin(20, 29, 4);
  EXPECT_EQ(f.at(25)->getMin(), 4);
  EXPECT_EQ(f.at(25)->getNegSlack(), -4);
  // A cell whose min is above the new max fails with cause 18 over its part of the window.
  EXPECT_THROW(f.tt->setLevelMax(15, 40, 3), ZovKSRFailException);
  EXPECT_EQ(f.failCause(), 18);
  EXPECT_EQ(f.s->getFailureCause().value1, 20 - kH);
  EXPECT_EQ(f.s->getFailureCause().value2, 30 - kH);
  BareCap g(2, 10);
  EXPECT_THROW(g.tt->setLevelMax(0, ZovsTTLast, 1), ZovKSRFailException);
  EXPECT_EQ(g.failCause(), 18);
  BareCap h(0, 10);
  h.tt->setLevelMax(0, ZovsTTLast, 6);
  EXPECT_EQ(h.tt->getGlobalMax(), 6);
  EXPECT_EQ(h.tt->getPrevGlobalMax(), 10);
  EXPECT_EQ(h.at(0)->getPosSlack(), 6);
}

TEST(SchedCapTimetable, ClosedDecreaseRaisesTheMinimum) {
  BareCap f(0, 10);
  f.tt->decreaseFarSlack(0, ZovsTTLast, -5, true);
  f.tt->closeSlacks();
  ASSERT_EQ(f.at(0)->getMax(), 5);
  ASSERT_EQ(f.at(0)->getNegSlack(), 5);
  // Lmin rises by 3 above min: min follows, negSlack drops by 3.
  f.tt->decreaseNearSlack(0, 9, 3, true);
  EXPECT_EQ(f.at(0)->getMin(), 3);
  EXPECT_EQ(f.at(0)->getNegSlack(), 2);
  EXPECT_THROW(f.tt->decreaseNearSlack(0, 9, 3, true), ZovKSRFailException);
  EXPECT_EQ(f.failCause(), 19);
}

// ---------------------------------------------------------------------------------------------
// Capacity timetable constraint and rules

TEST(SchedCapTimetable, PushAwayRaisesTheStartOutOfALowSlack) {
  TTFixture f(2);
  f.capacity(100);
  f.fixedAtom(2, 4, 98);
  ZovsDemandI* d = f.pulse(0, 10, 4, 4, 3, 3);
  f.go();
  EXPECT_EQ(f.poly()->getKind(), ZovsPolyCumulTableConstraintI::Capacity);
  EXPECT_EQ(f.cap()->findCell(tIn(2))->getStart(), tIn(2));
  // The pulse left the low cells: their level bounds are the fixed contribution's.
  EXPECT_EQ(Cap::cell(f.cap()->findCell(tIn(3)))->getMax(), 98);
  EXPECT_EQ(d->getInterval()->getStartMin(), 4);
  EXPECT_EQ(d->getInterval()->getStartMax(), 10);
}

TEST(SchedCapTimetable, APresentIntervalIsNotPushedOutOfItsSurePart) {
  TTFixture f(2);
  f.capacity(3);
  ZovsDemandI* d = f.pulse(0, 2, 4, 4, 3, 3);
  f.go();
  ZovsIntervalVarI* x = d->getInterval();
  EXPECT_EQ(x->getStartMin(), 0);
  EXPECT_EQ(x->getStartMax(), 2);
  EXPECT_EQ(Cap::cell(f.cap()->findCell(tIn(2)))->getPosSlack(), 0);
}

TEST(SchedCapTimetable, RulesReturnAtOnceWhenTheSlackBoundIsLargeEnough) {
  TTFixture f(2);
  f.capacity(100);
  f.fixedAtom(2, 4, 98);
  ZovsDemandI* d = f.pulse(0, 10, 4, 4, 3, 3, false);
  f.r->use(0x2);
  f.start();
  ZovsIntervalVarI* x = d->getInterval();
  ASSERT_EQ(x->getStartMin(), 0);
  ZovsTTRules& rules = f.capCt()->rules();
  auto pos = [](const ZovsTTCell* c) { return Cap::cell(c)->getPosSlack(); };
  f.cap()->closeSlacks();
  std::int64_t visited = rules.getCellsVisited();
  std::int64_t before = x->getStartMin();
  rules.pushAway(d, 0, ZovsTTLast, 3, pos);
  rules.pushInto(d, 0, ZovsTTLast, 3, pos);
  EXPECT_EQ(rules.getCellsVisited(), visited);
  EXPECT_EQ(x->getStartMin(), before);
}

TEST(SchedCapTimetable, AFixedHighBoundLowersTheWholeHorizon) {
  TTFixture f(2);
  auto* high = f.m.make<ZovDomainIntVarI>(&f.m, 5, 5);
  ZovsConstDemandI::makeGlobalRange(f.s, nullptr, high, 0, 100)->setResource(f.r, true);
  f.fixedAtom(2, 4, 3);
  f.pulse(0, 10, 2, 2, 1, 1);
  f.go();
  ZovsCapTimetableI* tt = f.cap();
  EXPECT_EQ(tt->getGlobalMax(), 5);
  for (const ZovsTTCell* c = tt->getFirst(); !tt->isSentinel(c); c = c->getNext())
    EXPECT_LE(Cap::cell(c)->getMax(), 5) << c->getStart();
}

TEST(SchedCapTimetable, AVariableHighBoundFollowsTheLevel) {
  TTFixture f(2);
  auto* high = f.m.make<ZovDomainIntVarI>(&f.m, 0, 10);
  ZovsConstDemandI::makeGlobalRange(f.s, nullptr, high, 0, 100)->setResource(f.r, true);
  f.fixedAtom(2, 4, 3);
  f.pulse(5, 5, 2, 2, 2, 2);
  f.go();
  EXPECT_EQ(high->getMin(), 3);
  high->setMax(4);
  EXPECT_EQ(f.cap()->getGlobalMax(), 4);
  EXPECT_EQ(f.r->getLevelMax(), 4);
  EXPECT_THROW(high->setMax(2), ZovKSRFailException);
}

TEST(SchedCapTimetable, NegativeContributionsLowerTheLevel) {
  TTFixture f(2);
  f.capacity(4);
  f.fixedAtom(0, 20, 4);
  ZovsDemandI* minus = f.pulse(0, 10, 3, 3, 2, 2, true, false);
  ZovsDemandI* plus = f.pulse(0, 10, 3, 3, 2, 2);
  f.go();
  EXPECT_TRUE(f.r->getFlags() & ZovsResourceI::SignedTimetable);
  EXPECT_TRUE(f.capCt()->hasNegative());
  // The positive pulse fits only where the negative one makes room.
  ZovsIntervalVarI* x = minus->getInterval();
  x->setStartRange(4, 4, 4, 0);
  EXPECT_EQ(plus->getInterval()->getStartMin(), 4);
  EXPECT_EQ(plus->getInterval()->getStartMax(), 4);
}

// An optional interval over [0, 4) with two pulses of heights [1, 3] on one resource, both narrowed
// to [1, 1] in one propagation; a watcher of the first height then makes a pulse null (the first
// by raising its minimum, or the second). The level bound the pulses move, the maximum for positive
// pulses and the minimum for negative ones, is the fixed atom's level plus what the pulses left
// that are not null; it stays within the capacity, so nothing fails.
TEST(SchedCapTimetable, AWatcherMakingAPulseNullWithdrawsTheNarrowedHeight) {
  struct Case {
    const char* what;
    bool positive, second;
  };
  const Case cases[] = {
      {"positive pulses, the watched one made null", true, false},
      {"positive pulses, the other one made null", true, true},
      {"negative pulses, the watched one made null", false, false},
      {"negative pulses, the other one made null", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTFixture f(2);
    const std::int64_t fixed = c.positive ? 0 : 6;
    f.capacity(6);
    if (fixed > 0) f.fixedAtom(0, 4, fixed);
    ZovsDemandI* a = f.pulse(0, 0, 4, 4, 1, 3, false, c.positive);
    ZovsIntervalVarI* x = a->getInterval();
    ZovsDemandI* b = ZovsDemandI::makeAtom(x, 1, 3, ZovsDemandI::PulseAtom);
    b->setResource(f.r, c.positive);
    f.go();
    bool fired = false;
    a->getHeightRange()->whenRange(&f.m, f.demon([&] {
      if (fired || a->getValueMax() != 1) return;
      fired = true;
      if (c.second) {
        b->setValueMax(0, 14, 23);
      } else {
        a->setValueMin(2, 13, 23);
      }
    }));
    bool failed = false;
    try {
      ZovPropagationQueue* q = f.m.getQueue();
      q->freeze();
      a->setValueMax(1, 14, 23);
      b->setValueMax(1, 14, 23);
      q->unfreeze();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    EXPECT_FALSE(failed);
    if (failed) continue;
    ASSERT_TRUE(fired);
    EXPECT_TRUE((c.second ? b : a)->isNull());
    std::int64_t left = 0;
    for (const ZovsDemandI* d : {a, b})
      if (!x->isAbsent() && !d->isNull()) left += d->getValueMax();
    const ZovsCapTTCell* cell = Cap::cell(f.cap()->findCell(tIn(1)));
    if (c.positive) {
      EXPECT_EQ(cell->getMax(), fixed + left);
    } else {
      EXPECT_EQ(cell->getMin(), fixed - left);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Unsigned timetable

TEST(SchedUnsignedTimetable, AnEmptyablePulseAboveTheCapacityIsMadeEmpty) {
  TTFixture f(1);
  f.capacity(2);
  ZovsDemandI* d = f.pulse(0, 10, 0, 5, 3, 3);
  f.go();
  EXPECT_EQ(f.poly()->getKind(), ZovsPolyCumulTableConstraintI::Unsigned);
  EXPECT_EQ(f.uns()->getCapacity(), 2);
  EXPECT_EQ(d->getInterval()->getLengthMax(), 0);
}

TEST(SchedUnsignedTimetable, AContributionCountsOverItsSurePartOnly) {
  TTFixture f(1);
  f.capacity(5);
  f.pulse(0, 3, 5, 5, 2, 2);
  f.pulse(0, 10, 2, 2, 1, 1, false);
  f.go();
  ZovsUnsgnTimetableI* tt = f.uns();
  for (std::int64_t t = -2; t < 15; ++t) {
    std::int64_t expected = (t >= 3 && t <= 4) ? 2 : 0;
    EXPECT_EQ(ZovsUnsgnTimetableI::cell(tt->findCell(tIn(t)))->getRequired(), expected) << t;
  }
}

TEST(SchedUnsignedTimetable, OverloadFailsWithoutException) {
  TTFixture f(1);
  f.capacity(3);
  f.pulse(0, 0, 5, 5, 2, 2);
  f.pulse(1, 1, 5, 5, 2, 2);
  EXPECT_THROW(f.go(), ZovKSRFailException);
  EXPECT_EQ(f.s->getFailureCause().code2, 19);
  // Slacks only decrease: the largest heights never raise the overflow exception.
  SchedFixture g;
  ZovsTTCellAllocator* cells = g.s->getUnsgnCellAllocator();
  auto* tt = g.m.make<ZovsUnsgnTimetableI>(cells, cells->getCell(nullptr, 0), kH);
  tt->increaseRequired(0, 10, kH);
  EXPECT_THROW(tt->increaseRequired(0, 10, kH), ZovKSRFailException);
}

TEST(SchedUnsignedTimetable, ClosedResourceIsCompletedWhenNothingIsFree) {
  TTFixture f(1);
  f.capacity(5);
  ZovsDemandI* d = f.pulse(0, 3, 2, 2, 2, 2);
  f.go();
  ZovsFunctionI function(f.r);
  function.setTimetable(f.poly()->getInner(), f.uns());
  EXPECT_FALSE(function.isComplete());
  d->getInterval()->setStartRange(1, 1, 4, 0);
  EXPECT_TRUE(function.isComplete());
  EXPECT_EQ(function.getSegmentCount(), 3);
  EXPECT_EQ(function.getSegmentStart(1), 1);
  EXPECT_EQ(function.getSegmentEnd(1), 3);
}

}  // namespace

namespace {

// Reshaping cells against a model holding one value per time: random windows of values, then
// random extensions, placements and single cells, with the list's links checked after each.
TEST(SchedTimetable, ReshapingAgainstAModel) {
  std::mt19937 rng(11);
  auto pick = [&rng](std::int64_t a, std::int64_t b) { return std::uniform_int_distribution<std::int64_t>(a, b)(rng); };
  for (int round = 0; round < 60; ++round) {
    BareCap f;
    f.start();
    SetMin m;
    constexpr std::int64_t T = 40;
    std::vector<std::int64_t> model(T + 1, 0);  // model[T] stands for every later time
    for (int k = 0; k < 6; ++k) {
      std::int64_t a = pick(0, T - 1), b = pick(a, T - 1), v = pick(0, 3);
      f.tt->applyModifier(m, v, a, b, false);
      for (std::int64_t t = a; t <= b; ++t) model[t] = v;
    }
    auto valueAt = [&](std::int64_t t) { return f.at(t)->getMin(); };
    for (int k = 0; k < 8; ++k) {
      std::int64_t kind = pick(0, 3), from = pick(0, T - 1), to = pick(from, T - 1);
      ZovsTTCell* c = f.tt->findCell(pick(0, T - 1));
      std::int64_t cv = Cap::cell(c)->getMin();
      if (kind == 0 && c->getStart() > from) {
        std::int64_t start = c->getStart();
        f.tt->extendStart(c, from);
        for (std::int64_t t = from; t < start; ++t) model[t] = cv;
      } else if (kind == 1 && c->getLast() < to) {
        std::int64_t last = c->getLast();
        f.tt->extendEnd(c, to);
        for (std::int64_t t = last + 1; t <= to; ++t) model[t] = cv;
      } else if (kind == 2) {
        ZovsTTCell* n = f.s->getCapCellAllocator()->getCell(f.tt, from);
        Cap::cell(n)->copyFrom(f.tt, c);
        f.tt->setCellMin(Cap::cell(n), 9);
        f.tt->placeCell(n, from, to);
        for (std::int64_t t = from; t <= to; ++t) model[t] = 9;
      } else if (kind == 3) {
        std::int64_t v = valueAt(from);
        ZovsTTCell* single = f.tt->makeSingleCell(from, to);
        EXPECT_EQ(single->getStart(), from);
        EXPECT_EQ(single->getLast(), to);
        for (std::int64_t t = from; t <= to; ++t) model[t] = v;
      }
      // Links and starts stay consistent; the contents follow the model.
      const ZovsTTCell* prev = nullptr;
      for (const ZovsTTCell* x = f.tt->getFirst(); !f.tt->isSentinel(x); x = x->getNext()) {
        EXPECT_EQ(x->getPrev(), prev);
        if (prev) {
          EXPECT_LT(prev->getStart(), x->getStart());
        }
        prev = x;
      }
      EXPECT_EQ(f.tt->getFirst()->getStart(), 0);
      for (std::int64_t t = 0; t <= T; ++t) EXPECT_EQ(valueAt(t), model[t]) << "round " << round << " t " << t;
    }
    // Merging equal neighbours leaves no two equal cells side by side.
    for (ZovsTTCell* x = f.tt->getFirst(); !f.tt->isSentinel(x); x = x->getNext()) x = f.tt->coalesce(x);
    for (const ZovsTTCell* x = f.tt->getFirst(); !f.tt->isSentinel(x->getNext()); x = x->getNext())
      EXPECT_NE(Cap::cell(x)->getMin(), Cap::cell(x->getNext())->getMin()) << "round " << round;
    for (std::int64_t t = 0; t <= T; ++t) EXPECT_EQ(valueAt(t), model[t]) << "round " << round << " t " << t;
  }
}

}  // namespace

namespace {

TEST(SchedCapTimetable, PushIntoCoversTheCellsThatNeedTheDemand) {
  TTFixture f(1);
  ZovsConstDemandI::makeAlwaysIn(f.s, 5, 8, 2, 10)->setResource(f.r, true);
  ZovsDemandI* d = f.pulse(0, 10, 4, 4, 1, 2, false);
  f.go();
  // A required positive minimum needs the signed timetable.
  EXPECT_EQ(f.poly()->getKind(), ZovsPolyCumulTableConstraintI::Capacity);
  ZovsIntervalVarI* x = d->getInterval();
  EXPECT_TRUE(x->isPresent());
  EXPECT_EQ(d->getValueMin(), 2);
  EXPECT_EQ(x->getStartMin(), 4);
  EXPECT_EQ(x->getStartMax(), 5);
}

TEST(SchedTimetable, ALevelRangeDisjointFromItsSurePartMakesTheIntervalAbsent) {
  for (int algorithm : {1, 2}) {
    TTFixture f(algorithm);
    f.fixedAtom(0, 20, 5);
    auto* x = f.optional(2, 4, 5, 5, 7, 9);
    ZovsDemandI::makeAlwaysIn(x, 0, 3)->setResource(f.r, true);
    f.go();
    EXPECT_TRUE(x->isAbsent()) << algorithm;
    // Outside the fixed contribution the same range fits.
    TTFixture g(algorithm);
    g.fixedAtom(0, 20, 5);
    auto* y = g.optional(22, 24, 5, 5, 27, 29);
    ZovsDemandI::makeAlwaysIn(y, 0, 3)->setResource(g.r, true);
    g.go();
    EXPECT_FALSE(y->isAbsent()) << algorithm;
  }
}

}  // namespace

namespace {

TEST(SchedUnsignedTimetable, ARangeHolderLeavingHandsTheTrackerToAnEqualRange) {
  TTFixture f(1);
  f.capacity(5);
  auto* x = f.optional(0, 10, 2, 2, 2, 12);
  auto* y = f.optional(0, 10, 2, 2, 2, 12);
  ZovsDemandI* first = ZovsDemandI::makeAlwaysIn(x, 0, 2);
  ZovsDemandI* second = ZovsDemandI::makeAlwaysIn(y, 0, 2);
  first->setResource(f.r, true);
  second->setResource(f.r, true);
  f.go();
  const ZovsTracker& t = f.unsCt()->getSmallestRangeMax();
  ASSERT_EQ(f.unsCt()->getActiveRanges().size(), 2);
  EXPECT_EQ(t.value, 2);
  EXPECT_EQ(t.holder, first);
  x->setPresence(false, 10, 0);
  EXPECT_EQ(f.unsCt()->getActiveRanges().size(), 1);
  EXPECT_EQ(t.value, 2);
  EXPECT_EQ(t.holder, second);
}

}  // namespace

namespace {

TEST(SchedUnsignedTimetable, AChangeAtOneTimeRunsTheConditionsOverItsCell) {
  TTFixture f(1);
  f.capacity(5);
  auto* x = f.optional(3, 6, 3, 3, 6, 9);
  ZovsDemandI::makeAlwaysIn(x, 0, 1)->setResource(f.r, true);
  f.pulse(4, 5, 2, 2, 2, 2);  // its sure part is time 5 only
  f.go();
  EXPECT_EQ(ZovsUnsgnTimetableI::cell(f.uns()->findCell(tIn(5)))->getRequired(), 2);
  EXPECT_EQ(f.uns()->findCell(tIn(5))->getLast(), tIn(5));
  EXPECT_EQ(x->getStartMin(), 6);
  EXPECT_FALSE(x->isAbsent());
}

}  // namespace

namespace {

// Adds the items marked late, in the order given or in the reverse order, with a propagation after
// each, then closes the contributions and propagates again: true when that fails.
template <class Item, class Add>
bool addLateItems(TTFixture& f, const std::vector<Item>& items, bool reversed, Add add) {
  std::vector<Item> late;
  for (const Item& i : items)
    if (i.late) late.push_back(i);
  if (reversed) std::reverse(late.begin(), late.end());
  try {
    for (const Item& i : late) {
      add(i);
      f.propagate();
    }
    f.r->closeContributionSet(false);
    f.propagate();
  } catch (const ZovKSRFailException&) {
    return true;
  }
  return false;
}

// Pulses over [0, 5) on a resource of levels [0, 2], added and subtracted, some registered before
// the first propagation and some after it, in the order given; the contributions are then closed.
// A subtracted pulse registered after the first propagation let an added one rise above the
// capacity no more than one registered before it: the added pulse of 5 over the subtracted 3 was
// cut to the capacity and failed. Under the algorithms 0 and 1 the timetable chosen at the first
// propagation, with no subtracted pulse yet, took a later subtracted one as added. The answer is
// that of the level, the sum of the heights, under every algorithm. Each case is also played
// inside a search: the late pulses are added in a branch, then, after backtracking, again in the
// reverse order.
TEST(SchedCapTimetable, ContributionsAddedAfterTheFirstPropagationAddUpWithTheirSigns) {
  struct Pulse {
    std::int64_t height;  // negative: subtracted
    bool late;
  };
  const std::vector<std::vector<Pulse>> cases = {
      {{-3, true}, {5, true}},
      {{5, true}, {-3, true}},
      {{-3, false}, {5, true}},
      {{5, false}, {-3, true}},
      {{-3, false}, {5, false}},
      {{-3, true}, {6, true}},
      {{6, true}, {-3, true}},
      {{5, true}},
      {{2, true}, {-1, true}},
      {{-1, true}, {3, false}},
      {{4, true}, {-2, false}},
      {{3, false}, {-1, true}},
      {{-1, true}},
      {{2, true}, {-3, true}},
      {{1, false}, {-2, true}},
      {{5, true}, {-1, true}},
      {{3, true}, {-2, true}, {1, true}},
  };
  for (int algorithm : {0, 1, 2})
    for (const std::vector<Pulse>& pulses : cases)
      for (bool inSearch : {false, true}) {
        std::ostringstream what;
        std::int64_t level = 0;
        for (const Pulse& p : pulses) {
          what << (p.height > 0 ? "+" : "") << p.height << (p.late ? " late, " : ", ");
          level += p.height;
        }
        SCOPED_TRACE(testing::Message() << what.str() << "algorithm " << algorithm
                                        << (inSearch ? ", in a search" : ""));
        const bool expected = level < 0 || level > 2;
        TTFixture f(algorithm);
        f.capacity(2);
        auto add = [&](const Pulse& p) {
          ZovsIntervalVarI* x = f.interval(0, 0, 5, 5, 5, 5);
          ZovsDemandI::makeAtom(x, std::abs(p.height), std::abs(p.height), ZovsDemandI::PulseAtom)
              ->setResource(f.r, p.height > 0);
        };
        // The late pulses, one propagation after each, then the closing.
        auto addLate = [&](bool reversed) { return addLateItems(f, pulses, reversed, add); };
        bool failed = false;
        try {
          // A subtracted pulse before the first propagation makes the timetable a signed one.
          for (const Pulse& p : pulses)
            if (!p.late) add(p);
          f.r->use(0x2);
          f.start();
        } catch (const ZovKSRFailException&) {
          failed = true;
        }
        if (!inSearch) {
          EXPECT_EQ(failed || addLate(false), expected);
          continue;
        }
        if (failed) {
          EXPECT_TRUE(expected);
          continue;
        }
        f.m.pushState();
        EXPECT_EQ(addLate(false), expected);
        f.m.popState();
        EXPECT_FALSE(f.r->getContributionDemandSet()->isClosed());
        EXPECT_EQ(addLate(true), expected) << "after backtracking";
      }
}

}  // namespace

namespace {

// A level range over an interval, added after the first propagation to a resource of levels
// [0, 5] whose contributions are closed: a pulse of 3 over [0, 5), nothing after it. The range asks
// for at least lo while the interval (start in [sMin, sMax], length 3) executes. Under the
// algorithms 0 and 1 the unsigned timetable chosen at the first propagation bounds the level from
// above only, and let the interval sit where the level is below lo. The reference is the
// enumeration of the starts at which the level stays within [lo, 5]; each case is also played
// inside a search, then again after backtracking.
TEST(SchedTimetable, ALevelRangeNeedingAPositiveLevelAddedAfterTheFirstPropagation) {
  struct Case {
    std::int64_t lo, sMin, sMax;
    bool present;
  };
  const std::vector<Case> cases = {
      {3, 0, 2, true},  {4, 0, 2, true},  {1, 0, 4, true},  {1, 3, 6, true}, {2, 1, 9, true},
      {4, 0, 2, false}, {3, 0, 4, false}, {1, 3, 6, false}, {0, 3, 6, true},
  };
  auto level = [](std::int64_t t) { return t >= 0 && t < 5 ? 3 : 0; };
  for (int algorithm : {0, 1, 2})
    for (const Case& c : cases)
      for (bool inSearch : {false, true}) {
        SCOPED_TRACE(testing::Message() << "lo " << c.lo << " start [" << c.sMin << ", " << c.sMax << "]"
                                        << (c.present ? "" : " optional") << ", algorithm " << algorithm
                                        << (inSearch ? ", in a search" : ""));
        std::int64_t first = INT64_MAX, last = INT64_MIN;
        for (std::int64_t s = c.sMin; s <= c.sMax; ++s) {
          bool fits = true;
          for (std::int64_t t = s; t < s + 3; ++t) fits = fits && level(t) >= c.lo;
          if (!fits) continue;
          first = std::min(first, s);
          last = std::max(last, s);
        }
        const bool none = first > last;
        TTFixture f(algorithm);
        f.capacity(5);
        f.pulse(0, 0, 5, 5, 3, 3);
        f.go();
        const std::int64_t kind = f.poly()->getKind();
        auto play = [&] {
          ZovsIntervalVarI* x = f.interval(c.sMin, c.sMax, 3, 3, c.sMin + 3, c.sMax + 3, c.present);
          bool failed = false;
          try {
            ZovsDemandI::makeAlwaysIn(x, c.lo, 5)->setResource(f.r, true);
            f.propagate();
          } catch (const ZovKSRFailException&) {
            failed = true;
          }
          EXPECT_EQ(failed, none && c.present);
          if (!failed && none) {
            EXPECT_TRUE(x->isAbsent());
          }
          if (!failed && !none) {
            EXPECT_FALSE(x->isAbsent());
            EXPECT_EQ(x->getStartMin(), first);
            EXPECT_EQ(x->getStartMax(), last);
          }
        };
        if (!inSearch) {
          play();
          continue;
        }
        f.m.pushState();
        play();
        f.m.popState();
        EXPECT_EQ(f.poly()->getKind(), kind);
        SCOPED_TRACE("after backtracking");
        play();
      }
}

}  // namespace

namespace {

// The timetables push every demand of their lists when a new sure part (or a lost contribution)
// needs it, also when a push takes an earlier demand out of the list: an optional interval fixed
// over the time keeps no height there, which drops its demand at once and moves the last demand of
// the list into its place (a level range leaves its list only when its interval's change is
// processed, after the walk; its row keeps that walk to the same rule). Each case adds its items in
// order, runs the first propagation, then fixes the presence of its last item; afterwards every
// item keeps exactly the least start and the presence that an enumeration of the placements gives
// (the rules are exact on these small cases).
TEST(SchedTimetable, APushThatDropsADemandStillPushesTheRestOfTheList) {
  enum Kind { Added, Subtracted, Range };  // a pulse, a subtracted pulse, alwaysIn(0, height)
  struct Item {
    std::int64_t sMin, sMax, length, height;
    bool optional;
    Kind kind;
  };
  struct Case {
    const char* what;
    std::vector<int> algorithms;
    std::int64_t capacity, base;  // base: a fixed contribution over [0, 20)
    std::int64_t from, to, low;   // the level is at least low over [from, to)
    std::vector<Item> items;
    bool lastPresent;  // the presence given to the last item after the first propagation
  };
  // t[0] is fixed over time 5 (made absent), t[1] avoids it by starting at 6; t[2] decides time 5.
  const std::vector<Case> cases = {
      {"pulses pushed from a new sure part",
       {1, 2},
       2,
       0,
       0,
       0,
       0,
       {{5, 5, 1, 1, true, Added}, {3, 6, 3, 1, false, Added}, {5, 5, 1, 2, true, Added}},
       true},
      {"level ranges pushed from a new sure part",
       {1, 2},
       5,
       0,
       0,
       0,
       0,
       {{5, 5, 1, 1, true, Range}, {3, 6, 3, 1, false, Range}, {5, 5, 1, 2, true, Added}},
       true},
      {"subtracted pulses pushed from a lost contribution",
       {2},
       5,
       1,
       5,
       6,
       1,
       {{5, 5, 1, 1, true, Subtracted}, {3, 6, 3, 1, false, Subtracted}, {5, 5, 1, 1, true, Added}},
       false},
  };
  for (const Case& c : cases)
    for (int algorithm : c.algorithms) {
      SCOPED_TRACE(testing::Message() << c.what << ", algorithm " << algorithm);
      TTFixture f(algorithm);
      f.capacity(c.capacity);
      if (c.base > 0) f.fixedAtom(0, 20, c.base);
      if (c.low > 0) ZovsConstDemandI::makeAlwaysIn(f.s, c.from, c.to, c.low, c.capacity)->setResource(f.r, true);
      std::vector<ZovsIntervalVarI*> xs;
      for (const Item& t : c.items) {
        auto* x = f.interval(t.sMin, t.sMax, t.length, t.length, t.sMin + t.length, t.sMax + t.length, !t.optional);
        ZovsDemandI* d = t.kind == Range ? ZovsDemandI::makeAlwaysIn(x, 0, t.height)
                                         : ZovsDemandI::makeAtom(x, t.height, t.height, ZovsDemandI::PulseAtom);
        d->setResource(f.r, t.kind != Subtracted);
        xs.push_back(x);
      }
      f.go();
      ZovsIntervalVarI* last = xs.back();
      last->setPresence(c.lastPresent, 10, 0);
      f.propagate();
      std::vector<Item> after = c.items;
      after.back().optional = !c.lastPresent;
      if (!c.lastPresent) {
        after.back().sMin = 1;
        after.back().sMax = 0;
      }
      const PlacementSupport s = enumeratePlacements(after, [&](const std::vector<std::int64_t>& start) {
        for (std::int64_t t = 0; t < 32; ++t) {
          auto covers = [&](std::size_t k) { return start[k] >= 0 && t >= start[k] && t < start[k] + after[k].length; };
          std::int64_t level = t < 20 ? c.base : 0;
          for (std::size_t k = 0; k < after.size(); ++k)
            if (covers(k) && after[k].kind != Range)
              level += after[k].kind == Added ? after[k].height : -after[k].height;
          if (level > c.capacity || (t >= c.from && t < c.to && level < c.low)) return false;
          for (std::size_t k = 0; k < after.size(); ++k)
            if (covers(k) && after[k].kind == Range && level > after[k].height) return false;
        }
        return true;
      });
      ASSERT_TRUE(s.feasible);
      for (std::size_t k = 0; k < xs.size(); ++k) {
        EXPECT_EQ(xs[k]->isAbsent(), !s.canBePresent[k]) << "t[" << k << "]";
        if (s.canBePresent[k]) {
          EXPECT_EQ(xs[k]->getStartMin(), s.lo[k]) << "t[" << k << "]";
        }
      }
    }
}

}  // namespace

namespace {

// Fixed-time contributions and level ranges registered after the first propagation. A resource
// of levels [0, 4] carries one pulse of length 3 (start window [sMin, sMax], present or optional)
// and fixed-time items, each registered before or after the first propagation. With the
// contributions closed before the first propagation only level ranges can come late (a closed set
// rejects a contribution); with them open, both kinds can, and the contributions are closed after
// the late items. The late items are added one propagation apart, in the order given and, inside
// a search after backtracking, in the reverse order. A late item used to reach no timetable: a
// schedule overloading the resource or leaving a level range was accepted, and a subtracted item
// was not counted. The reference is the enumeration of the placements of the pulse: the level
// (the fixed items covering t and the pulse when it covers t) stays within [0, 4] and within each
// level range over its window; the pulse keeps exactly the start bounds of the placements found.
TEST(SchedTimetable, FixedTimeDemandsAddedAfterTheFirstPropagation) {
  struct Fixed {
    bool range;  // a level range [lo, hi], else a pulse of height lo (negative: subtracted)
    std::int64_t start, end, lo, hi;
    bool late;
  };
  struct Case {
    std::int64_t height, sMin, sMax;
    bool optional;
    std::vector<Fixed> items;
    std::int64_t lMin = 3;  // the length is in [lMin, 3]
  };
  const std::int64_t capacity = 4, lMax = 3;
  const std::vector<Case> cases = {
      {2, 0, 6, false, {{false, 2, 5, 3, 0, true}}},
      {2, 0, 6, false, {{false, 0, 10, -1, 0, true}}},
      {3, 0, 6, false, {{false, 0, 4, 3, 0, false}, {false, 0, 4, -2, 0, true}}},
      {2, 0, 6, false, {{false, 5, 10, 2, 0, false}, {false, 5, 10, -2, 0, true}, {true, 0, 10, 0, 2, true}}},
      {2, 0, 6, false, {{false, 0, 3, 2, 0, true}, {true, 0, 3, 3, 4, true}}},
      {2, 0, 6, true, {{false, 0, 9, 3, 0, true}}},
      {2, 0, 6, false, {{true, 0, 5, 0, 1, true}}},
      {2, 0, 6, false, {{true, 3, 6, 2, 4, true}}},
      {2, 0, 6, true, {{true, 3, 6, 3, 4, true}}},
      {2, 0, 6, true, {{true, 0, 9, 0, 1, true}}},
      {1, 0, 6, false, {{false, 4, 8, 2, 0, false}, {true, 0, 10, 0, 2, true}}},
      {2, 1, 2, false, {{false, 0, 3, 1, 0, false}, {true, 1, 3, 3, 3, true}}},
      {2, 0, 6, true, {{true, ZovsTimeMin, ZovsTimeMax, 0, 1, true}}},
      {2, 0, 6, false, {{true, 0, 10, 0, 3, true}, {true, 4, 6, 2, 4, true}}},
      {7, 0, 0, false, {{false, 0, 3, -3, 0, true}}, 0},
      {2, 0, 4, false, {{false, 0, 3, 3, 0, false}, {false, 0, 3, -2, 0, true}, {true, 2, 4, 1, 2, true}}, 1},
  };
  for (int algorithm : {0, 1, 2})
    for (const Case& c : cases)
      for (bool closedFirst : {true, false})
        for (bool inSearch : {false, true}) {
          bool lateContribution = false;
          for (const Fixed& i : c.items) lateContribution = lateContribution || (i.late && !i.range);
          if (closedFirst && lateContribution) continue;
          std::ostringstream what;
          for (const Fixed& i : c.items)
            what << (i.range ? "range [" : "pulse [") << i.start << ", " << i.end << ") " << i.lo
                 << (i.range ? ".." + std::to_string(i.hi) : "") << (i.late ? " late; " : "; ");
          SCOPED_TRACE(testing::Message()
                       << "height " << c.height << " start [" << c.sMin << ", " << c.sMax << "]"
                       << " length [" << c.lMin << ", " << lMax << "]" << (c.optional ? " optional; " : "; ")
                       << what.str() << "algorithm " << algorithm << (closedFirst ? ", closed first" : ", open")
                       << (inSearch ? ", in a search" : ""));
          // The placements: absent (when optional), or a start and a length.
          auto fits = [&](bool present, std::int64_t s, std::int64_t l) {
            for (std::int64_t t = -2; t < 14; ++t) {
              std::int64_t level = present && t >= s && t < s + l ? c.height : 0;
              for (const Fixed& i : c.items)
                if (!i.range && t >= i.start && t < i.end) level += i.lo;
              if (level < 0 || level > capacity) return false;
              for (const Fixed& i : c.items)
                if (i.range && t >= i.start && t < i.end && (level < i.lo || level > i.hi)) return false;
            }
            return true;
          };
          bool feasible = c.optional && fits(false, 0, 0), canBePresent = false;
          std::int64_t sLo = INT64_MAX, sHi = INT64_MIN, eLo = INT64_MAX, eHi = INT64_MIN;
          for (std::int64_t s = c.sMin; s <= c.sMax; ++s)
            for (std::int64_t l = c.lMin; l <= lMax; ++l)
              if (fits(true, s, l)) {
                feasible = canBePresent = true;
                sLo = std::min(sLo, s);
                sHi = std::max(sHi, s);
                eLo = std::min(eLo, s + l);
                eHi = std::max(eHi, s + l);
              }
          TTFixture f(algorithm);
          f.capacity(capacity);
          ZovsIntervalVarI* x = f.interval(c.sMin, c.sMax, c.lMin, lMax, c.sMin + c.lMin, c.sMax + lMax, !c.optional);
          ZovsDemandI::makeAtom(x, c.height, c.height, ZovsDemandI::PulseAtom)->setResource(f.r, true);
          auto add = [&](const Fixed& i) {
            if (i.range) {
              ZovsConstDemandI::makeAlwaysIn(f.s, i.start, i.end, i.lo, i.hi)->setResource(f.r, true);
            } else {
              f.fixedAtom(i.start, i.end, std::abs(i.lo), i.lo > 0);
            }
          };
          // The late items, one propagation after each, then the closing; true on failure.
          auto addLate = [&](bool reversed) { return addLateItems(f, c.items, reversed, add); };
          auto check = [&](bool failed) {
            EXPECT_EQ(failed, !feasible);
            if (failed || !feasible) return;
            EXPECT_EQ(x->isAbsent(), !canBePresent);
            if (canBePresent && !x->isAbsent()) {
              EXPECT_EQ(x->getStartMin(), sLo);
              EXPECT_EQ(x->getStartMax(), sHi);
              EXPECT_EQ(x->getEndMin(), eLo);
              EXPECT_EQ(x->getEndMax(), eHi);
            }
          };
          bool failed = false;
          try {
            for (const Fixed& i : c.items)
              if (!i.late) add(i);
            f.r->use(0x2);
            if (closedFirst) f.r->closeContributionSet(false);
            f.start();
          } catch (const ZovKSRFailException&) {
            failed = true;
          }
          if (failed) {
            EXPECT_FALSE(feasible);
            continue;
          }
          if (!inSearch) {
            check(addLate(false));
            continue;
          }
          f.m.pushState();
          check(addLate(false));
          f.m.popState();
          SCOPED_TRACE("after backtracking, the late items in the reverse order");
          check(addLate(true));
        }
}

}  // namespace

namespace {

// A global range whose bounds are expressions, registered after the first propagation on a
// resource whose contributions are closed: a fixed pulse of 3 over [2, 4) and a fixed interval
// with a pulse of 1 over [5, 7). The level is 3 at most and 0 at least over the horizon, so the
// high bound is raised to 3 and the low one lowered to 0; a low bound that must be positive or a
// high one below 3 fails. Under the algorithms 0 and 1 the unsigned timetable chosen at the first
// propagation used to take no late range at all, and it bounds the level from above only: a low
// bound that may be positive hands the resource over to a capacity timetable. Each row is played
// directly and inside a search, then again after backtracking.
TEST(SchedTimetable, AGlobalRangeWithBoundExpressionsAddedAfterTheFirstPropagation) {
  struct Case {
    bool low, high;  // which bounds are given
    std::int64_t lowMin, highMax;
  };
  const std::vector<Case> cases = {
      {false, true, 0, 10}, {false, true, 0, 2}, {true, false, 0, 10},
      {true, false, 1, 10}, {true, true, 0, 10}, {true, true, 0, 3},
  };
  for (int algorithm : {0, 1, 2})
    for (const Case& c : cases)
      for (bool inSearch : {false, true}) {
        SCOPED_TRACE(testing::Message() << (c.low ? "low [" + std::to_string(c.lowMin) + ", 10] " : "")
                                        << (c.high ? "high [0, " + std::to_string(c.highMax) + "] " : "")
                                        << "algorithm " << algorithm << (inSearch ? ", in a search" : ""));
        const bool fails = (c.low && c.lowMin > 0) || (c.high && c.highMax < 3);
        TTFixture f(algorithm);
        f.fixedAtom(2, 4, 3);
        f.pulse(5, 5, 2, 2, 1, 1);
        f.go();
        auto play = [&] {
          auto* low = c.low ? f.m.make<ZovDomainIntVarI>(&f.m, c.lowMin, 10) : nullptr;
          auto* high = c.high ? f.m.make<ZovDomainIntVarI>(&f.m, 0, c.highMax) : nullptr;
          bool failed = false;
          try {
            ZovsConstDemandI::makeGlobalRange(f.s, low, high, 0, 100)->setResource(f.r, true);
            f.propagate();
          } catch (const ZovKSRFailException&) {
            failed = true;
          }
          EXPECT_EQ(failed, fails);
          if (failed) return;
          if (low) {
            EXPECT_EQ(low->getMax(), 0);
          }
          if (high) {
            EXPECT_EQ(high->getMin(), 3);
          }
        };
        if (!inSearch) {
          play();
          continue;
        }
        f.m.pushState();
        play();
        f.m.popState();
        SCOPED_TRACE("after backtracking");
        play();
      }
}

}  // namespace
