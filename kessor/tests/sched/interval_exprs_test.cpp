// Tests of the integer expressions over an interval (start, end, length, size, presence, modulo)
// and of the presence constraints: value ranges by status and the narrowings they carry back.
#include <gtest/gtest.h>

#include <sstream>

#include "sched_support.h"
#include "zovp/sched/interval_exprs.h"

namespace {

// Start [10, 20], length 5, end [15, 25].
ZovsIntervalVarI* window(SchedFixture& f, bool present, bool possible = true) {
  // With present false, possible tells an undecided interval (true) from an absent one (false).
  return f.interval(10, 20, 5, 5, 15, 25, present, possible);
}

TEST(IntervalExprs, ValueRangesByStatus) {
  struct Case {
    bool present, possible;
    std::int64_t absentValue;
    std::int64_t min, max;
  };
  // An undecided interval yields the smallest range that covers both the start's bounds and the
  // absent value. With 0 that is 0..20, although 1 to 9 can never be taken; with 30 it is 10..30.
  const Case cases[] = {
      {true, true, 0, 10, 20},  // present: the start's bounds
      {false, true, 0, 0, 20},  // undecided: with the absent value
      {false, true, 30, 10, 30},
      {false, false, 7, 7, 7},  // absent: the absent value only
  };
  for (const Case& c : cases) {
    SchedFixture f;
    ZovsIntervalVarI* x = window(f, c.present, c.possible);
    f.start();
    ZovsIntervalVarIntExpI* start = ZovsMakeIntervalAttributeExpr(0, x, c.absentValue);
    EXPECT_EQ(start->getMin(), c.min);
    EXPECT_EQ(start->getMax(), c.max);
    ZovsExecutionStatusExpI* presence = ZovsMakeExecutionStatusExpr(x);
    // Presence reads as a 0/1 value: the minimum is 1 only for a present interval and the maximum
    // is 0 only for an absent one, so undecided gives 0..1.
    EXPECT_EQ(presence->getMin(), c.present ? 1 : 0);
    EXPECT_EQ(presence->getMax(), c.possible ? 1 : 0);
  }
}

TEST(IntervalExprs, StartNarrowingsOfAnUndecidedInterval) {
  {
    SchedFixture f;
    ZovsIntervalVarI* x = window(f, false);
    f.start();
    ZovsIntervalVarIntExpI* start = ZovsMakeIntervalAttributeExpr(0, x, 0);
    start->setRange(5, 30);  // 0 lies outside: the interval becomes present
    f.propagate();
    EXPECT_TRUE(x->isPresent());
    EXPECT_EQ(x->getStartMin(), 10);
    EXPECT_EQ(x->getStartMax(), 20);
  }
  {
    SchedFixture f;
    ZovsIntervalVarI* x = window(f, false);
    f.start();
    ZovsIntervalVarIntExpI* start = ZovsMakeIntervalAttributeExpr(0, x, 0);
    // The absent value 0 stays inside the range, so presence remains open. The start maximum is
    // still cut to 15, since that bound only matters if the interval is present.
    start->setRange(0, 15);
    f.propagate();
    EXPECT_TRUE(x->isOptional());
    EXPECT_EQ(x->getStartMax(), 15);
    EXPECT_EQ(start->getMax(), 15);
  }
}

TEST(IntervalExprs, FailuresCarryTheBoundCodes) {
  SchedFixture f;
  ZovsIntervalVarI* x = window(f, true);
  f.start();
  struct Case {
    int kind;
    std::int32_t code;
  };
  // Kinds 0 to 3 select start, end, length and size. The empty range 5..4 fails with the code that
  // the interval tests pass to the matching minimum setter: 4, 6, 8 and 11.
  for (const Case& c : {Case{0, 4}, Case{1, 6}, Case{2, 8}, Case{3, 11}}) {
    f.m.pushState();
    ZovsIntervalVarIntExpI* e = ZovsMakeIntervalAttributeExpr(c.kind, x, 0);
    EXPECT_THROW(e->setRange(5, 4), ZovKSRFailException) << c.kind;
    EXPECT_EQ(f.s->getFailureCause().code1, c.code) << c.kind;
    EXPECT_EQ(f.s->getFailureCause().code2, ZovsExprOrigin);
    f.m.popState();
  }
  SchedFixture g;
  ZovsIntervalVarI* absent = window(g, false, false);
  g.start();
  ZovsIntervalVarIntExpI* start = ZovsMakeIntervalAttributeExpr(0, absent, 3);
  start->setRange(0, 5);  // the absent value stays possible: nothing happens
  EXPECT_TRUE(absent->isAbsent());
  // The range 4..5 shuts out the absent value 3, and an absent interval has no other value to
  // offer, so this fails.
  EXPECT_THROW(start->setRange(4, 5), ZovKSRFailException);
}

TEST(IntervalExprs, PresenceExpressionRanges) {
  struct Case {
    std::int64_t lo, hi;
    bool fails;
    int status;  // 0 undecided, 1 present, 2 absent
  };
  // Only 0 and 1 are possible values. A range holding just one of them decides the presence, and a
  // range holding neither, such as 2..5, fails.
  const Case cases[] = {{0, 1, false, 0}, {1, 1, false, 1}, {0, 0, false, 2}, {2, 5, true, 0}, {-3, -1, true, 0}};
  for (const Case& c : cases) {
    SchedFixture f;
    ZovsIntervalVarI* x = window(f, false);
    f.start();
    ZovsExecutionStatusExpI* presence = ZovsMakeExecutionStatusExpr(x);
    if (c.fails) {
      EXPECT_THROW(presence->setRange(c.lo, c.hi), ZovKSRFailException);
      EXPECT_EQ(f.s->getFailureCause().code1, 10);
      continue;
    }
    presence->setRange(c.lo, c.hi);
    f.propagate();
    EXPECT_EQ(x->isPresent(), c.status == 1) << c.lo << c.hi;
    EXPECT_EQ(x->isAbsent(), c.status == 2) << c.lo << c.hi;
  }
}

TEST(IntervalExprs, ModuloRanges) {
  struct Case {
    std::int64_t a, b, m;
    std::int64_t min, max;
  };
  // Within one block of m the ends map directly: 3..7 stays 3..7. A range that crosses a multiple
  // of m widens to 0..m-1, as 8..12 does at 10. Remainders are never negative, unlike those of the
  // C++ operator: -8 and -6 modulo 5 give 2 and 4.
  const Case cases[] = {{8, 12, 10, 0, 9}, {3, 7, 10, 3, 7}, {0, 15, 10, 0, 9}, {-7, -3, 5, 0, 4}, {-8, -6, 5, 2, 4}};
  for (const Case& c : cases) {
    SchedFixture f;
    ZovsIntervalVarI* x = f.interval(c.a, c.b, 1, 1, c.a + 1, c.b + 1);
    f.start();
    ZovRealIntExpI* e = ZovsMakeIntervalModuloExpr(0, x, c.m, 0);
    EXPECT_EQ(e->getMin(), c.min) << c.a << ".." << c.b;
    EXPECT_EQ(e->getMax(), c.max) << c.a << ".." << c.b;
  }
  SchedFixture f;
  ZovsIntervalVarI* x = f.interval(8, 25, 1, 1, 9, 26);
  f.start();
  ZovRealIntExpI* e = ZovsMakeIntervalModuloExpr(0, x, 10, 0);
  f.m.pushState();
  // The starts from 8 to 25 with remainder 2 or 3 are 12, 13, 22 and 23, so the bounds move to 12
  // and 23. The values in between that do not fit are not visible in the bounds.
  e->setRange(2, 3);
  f.propagate();
  EXPECT_EQ(x->getStartMax(), 23);
  EXPECT_EQ(x->getStartMin(), 12);
  f.m.popState();
  EXPECT_THROW(e->setRange(-5, -1), ZovKSRFailException);
  // An unsupported kind gives a null pointer and no exception, so callers have to check the
  // result.
  EXPECT_EQ(ZovsMakeIntervalModuloExpr(4, x, 10, 0), nullptr);
}

TEST(IntervalExprs, ExecuteConstraintsAndDisplays) {
  SchedFixture f;
  ZovsIntervalVarI* x = window(f, false);
  x->setName("a");
  ZovKSRConstraintI* execute = ZovsMakeExecute(x, true);
  f.m.add(execute);
  f.start();
  EXPECT_TRUE(x->isPresent());
  ZovKSRConstraintI* opposite = execute->makeOpposite();
  // The opposite is never added to the model; it reads false merely because the interval is
  // already present.
  EXPECT_TRUE(opposite->isFalse());
  EXPECT_FALSE(execute->isFalse());
  std::ostringstream os;
  os << *ZovsMakeIntervalAttributeExpr(0, x, 0) << "|" << *ZovsMakeExecutionStatusExpr(x) << "|"
     << *ZovsMakeIntervalModuloExpr(1, x, 10, 0) << "|";
  execute->display(os);
  os << "|";
  opposite->display(os);
  EXPECT_EQ(os.str(),
            "ZovIntExp[Start(0):a]|ZovIntExp[Execution:a]|ZovsIntervalVarEndModuloConstExprI((intervalVar, 10, 0)|"
            "ZovExecute(a)|ZovNotExecute(a)");
}

}  // namespace
