// The overlap length expression: stated cases, and random pairs of small intervals whose every
// placement is enumerated: after a narrowing of the expression no placement whose overlap lies in
// the range is lost, and the expression's bounds enclose the overlaps still possible.
#include "zovp/sched/overlap_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../sched_support.h"

namespace {

// Checks the length shared by two intervals, by an interval and a fixed range, or by an interval
// and itself, with a given value v standing in when one side is absent. The stated cases pin down
// bounds, flags, failures and presence. For the random cases, overlapPlacementsOf lists each
// placement with its value, the test narrows the expression through setRange and propagate, and
// overlapAllows asks whether each placement that fits is still open. In these tests the expression
// is made after the fixture has started, and its first bounds are read without a propagation.
constexpr std::int64_t overlapFar = 100;

TEST(SchedOverlapLength, AnIntervalWithItselfIsItsLength) {
  SchedFixture f;
  ZovsIntervalVarI* a = f.interval(0, 10, 1, 8, 0, overlapFar);
  f.start();
  auto* e = f.m.make<ZovsOverlapLengthExpI>(a, a, 0);
  EXPECT_EQ(e->getSelector(), 0);
  EXPECT_EQ(e->getMax(), 8);
  // The overlap of an interval with itself is its length, so the range passes straight to the
  // length window and 1 to 8 becomes 3 to 5.
  e->setRange(3, 5);
  f.propagate();
  EXPECT_EQ(a->getLengthMin(), 3);
  EXPECT_EQ(a->getLengthMax(), 5);
  EXPECT_EQ(e->getMax(), 5);
}

TEST(SchedOverlapLength, IntervalsThatCannotMeetOverlapByZero) {
  SchedFixture f;
  // This interval must end by 8 and the other starts at 8 or later. They can touch but share
  // nothing, so the overlap is 0; the 7 plays no part, since both are present.
  ZovsIntervalVarI* a = f.interval(0, 5, 2, 4, 0, 8);
  ZovsIntervalVarI* b = f.interval(8, 12, 1, 3, 0, overlapFar);
  f.start();
  auto* e = f.m.make<ZovsOverlapLengthExpI>(a, b, 7);
  EXPECT_TRUE(e->getFlags() & ZovsOverlapLengthExpI::NoOverlap);
  EXPECT_EQ(e->getMin(), 0);
  EXPECT_EQ(e->getMax(), 0);
  // The failure comes from setRange itself, with no propagation needed.
  EXPECT_THROW(e->setRange(1, 3), ZovKSRFailException);
}

TEST(SchedOverlapLength, AnAbsentIntervalGivesTheAbsentValue) {
  for (bool fixedRange : {false, true}) {
    SchedFixture f;
    ZovsIntervalVarI* a = f.interval(0, 5, 2, 4, 0, 8, false, false);
    ZovsIntervalVarI* b = f.interval(0, 5, 2, 4, 0, 8);
    f.start();
    // The absent interval is the first operand in the fixed range form and the second in the
    // other, so absence is tried on both sides.
    auto* e = fixedRange ? f.m.make<ZovsOverlapLengthExpI>(a, 0, 10, 4) : f.m.make<ZovsOverlapLengthExpI>(b, a, 4);
    EXPECT_EQ(e->getMin(), 4);
    EXPECT_EQ(e->getMax(), 4);
    // With the value fixed at 4, a range that contains 4 is accepted and one that stops at 3 must
    // fail.
    e->setRange(0, 4);
    EXPECT_THROW(e->setRange(0, 3), ZovKSRFailException);
  }
  // A fixed range ending before it starts.
  SchedFixture g;
  ZovsIntervalVarI* a = g.interval(0, 5, 2, 4, 0, 8);
  g.start();
  // A range from 10 to 5 counts as an absent operand: the result is -3 although the interval is
  // present.
  auto* e = g.m.make<ZovsOverlapLengthExpI>(a, 10, 5, -3);
  EXPECT_TRUE(e->getFlags() & ZovsOverlapLengthExpI::AbsentValued);
  EXPECT_EQ(e->getMin(), -3);
  EXPECT_EQ(e->getMax(), -3);
}

TEST(SchedOverlapLength, PresenceFollowsTheAbsentValue) {
  struct Case {
    const char* what;
    std::int64_t v, lo, hi;
    bool fails;
    const char* status;  // a's and b's status after: p present, a absent, o open
  };
  const Case cases[] = {
      {"v outside [0, 10] makes both present", -1, 0, 10, false, "pp"},
      {"[-5, 0] with v = 0 leaves them never both present", 0, -5, 0, false, "oo"},
      {"[-5, -1] with v = -1 leaves them never both present", -1, -5, -1, false, "oo"},
      {"[-5, -1] with v = 0 fails", 0, -5, -1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchedFixture f;
    // When both are present they occupy [0, 10) and [5, 15), an overlap of exactly 5. Each case
    // therefore turns on whether 5 and v lie in the range: 5 alone forces both present, v alone
    // forbids both together, and neither is a failure.
    ZovsIntervalVarI* a = f.optional(0, 0, 10, 10, 0, 10);
    ZovsIntervalVarI* b = f.optional(5, 5, 10, 10, 0, 15);
    f.start();
    auto* e = f.m.make<ZovsOverlapLengthExpI>(a, b, c.v);
    if (c.fails) {
      // Range and propagation share one block, so the failure may come from either step.
      EXPECT_THROW(
          {
            e->setRange(c.lo, c.hi);
            f.propagate();
          },
          ZovKSRFailException);
      continue;
    }
    e->setRange(c.lo, c.hi);
    f.propagate();
    auto status = [](const ZovsIntervalVarI* x) { return x->isPresent() ? 'p' : x->isAbsent() ? 'a' : 'o'; };
    EXPECT_EQ(std::string({status(a), status(b)}), c.status);
    // Neither interval is decided yet, but the expression is already fixed at v because the two
    // can no longer be present together.
    if (std::string(c.status) == "oo") {
      EXPECT_TRUE(e->getFlags() & ZovsOverlapLengthExpI::AbsentValued);
      EXPECT_EQ(e->getMin(), c.v);
      EXPECT_EQ(e->getMax(), c.v);
      // Never both present: making a present makes b absent.
      a->setPresence(true, 10, 0);
      f.propagate();
      EXPECT_TRUE(b->isAbsent());
    }
  }
}

TEST(SchedOverlapLength, AnExactOverlapPlacesTheSecondInterval) {
  SchedFixture f;
  ZovsIntervalVarI* a = f.interval(0, 0, 10, 10, 0, 10);
  ZovsIntervalVarI* b = f.interval(0, 20, 5, 5, 0, overlapFar);
  f.start();
  auto* e = f.m.make<ZovsOverlapLengthExpI>(a, b, 0);
  // An overlap of 5 is the whole length of b, so b must lie inside [0, 10). Start 5 ends at 10 and
  // fits; start 6 would end at 11 and share only 4.
  e->setRange(5, 5);
  f.propagate();
  EXPECT_EQ(b->getStartMin(), 0);
  EXPECT_EQ(b->getStartMax(), 5);
  EXPECT_EQ(e->getSelector(), 1);
}

// ---------------------------------------------------------------------------------------------
// Enumeration

struct overlapSide {
  std::int64_t s0, s1, l0, l1;
  bool optional;
};
// For a fixed range, rs and re are its ends, and re may be smaller than rs. Side b is drawn in
// every case but used only when second is 0.
struct OverlapCase {
  overlapSide a, b;
  int second;  // 0 another interval, 1 the same interval, 2 a fixed range
  std::int64_t rs, re, v, lo, hi;
};
// One way to place both sides, with the overlap it gives. The start and length of an absent side
// are mere fillers.
struct overlapPlacement {
  bool pa, pb;
  std::int64_t sa, la, sb, lb;
  std::int64_t value;
};

// Nested loops over presence, start and length of each side. The same interval and the fixed range
// need no inner loops, as their second side follows from the case.
std::vector<overlapPlacement> overlapPlacementsOf(const OverlapCase& k) {
  std::vector<overlapPlacement> out;
  auto presences = [](const overlapSide& s) {
    return s.optional ? std::vector<bool>{false, true} : std::vector<bool>{true};
  };
  for (bool pa : presences(k.a))
    for (std::int64_t sa = k.a.s0; sa <= k.a.s1; ++sa)
      for (std::int64_t la = k.a.l0; la <= k.a.l1; ++la) {
        // An absent side has no position, so only its first start and length pass. A side with 4
        // starts and 4 lengths gives 16 present placements and 1 absent one.
        if (!pa && (sa != k.a.s0 || la != k.a.l0)) continue;
        if (k.second == 1) {
          out.push_back({pa, pa, sa, la, sa, la, pa ? la : k.v});
          continue;
        }
        if (k.second == 2) {
          // Raised to rs only to keep the stored length from being negative. The value tests the
          // unclamped end: a range ending before its start gives v, while an empty one with equal
          // ends gives 0.
          const std::int64_t re = std::max(k.re, k.rs);
          out.push_back(
              {pa, true, sa, la, k.rs, re - k.rs,
               pa && k.re >= k.rs ? std::max<std::int64_t>(0, std::min(sa + la, k.re) - std::max(sa, k.rs)) : k.v});
          continue;
        }
        for (bool pb : presences(k.b))
          for (std::int64_t sb = k.b.s0; sb <= k.b.s1; ++sb)
            for (std::int64_t lb = k.b.l0; lb <= k.b.l1; ++lb) {
              if (!pb && (sb != k.b.s0 || lb != k.b.l0)) continue;
              // Earlier end minus later start, floored at 0 for sides that do not meet: 2+4 and
              // 3+7 give min(6, 10) - max(2, 3) = 3.
              const std::int64_t value =
                  pa && pb ? std::max<std::int64_t>(0, std::min(sa + la, sb + lb) - std::max(sa, sb)) : k.v;
              out.push_back({pa, pb, sa, la, sb, lb, value});
            }
      }
  return out;
}

// An absent placement stays possible until the interval is decided present, whatever its windows
// say. A present one needs its start, length and end each inside their window, since the end can
// be narrowed on its own.
bool overlapAllows(const ZovsIntervalVarI* x, bool present, std::int64_t s, std::int64_t l) {
  if (!present) return !x->isPresent();
  return !x->isAbsent() && s >= x->getStartMin() && s <= x->getStartMax() && l >= x->getLengthMin() &&
         l <= x->getLengthMax() && s + l >= x->getEndMin() && s + l <= x->getEndMax();
}

std::string overlapDescribe(const OverlapCase& k) {
  std::ostringstream os;
  auto side = [&os](const char* n, const overlapSide& s) {
    os << n << " start [" << s.s0 << "," << s.s1 << "] length [" << s.l0 << "," << s.l1 << "]"
       << (s.optional ? " optional " : " ");
  };
  side("a", k.a);
  if (k.second == 0) side("b", k.b);
  if (k.second == 1) os << "b = a ";
  if (k.second == 2) os << "range [" << k.rs << "," << k.re << ") ";
  os << "v " << k.v << " setRange(" << k.lo << "," << k.hi << ")";
  return os.str();
}

TEST(SchedOverlapLength, RandomNarrowingsNeverLoseAPlacement) {
  std::mt19937 rng(262);
  auto u = [&rng](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  auto side = [&]() {
    overlapSide s;
    s.s0 = u(0, 6);
    s.s1 = s.s0 + u(0, 3);
    s.l0 = u(0, 3);
    s.l1 = s.l0 + u(0, 3);
    s.optional = u(0, 1) == 0;
    return s;
  };
  for (int n = 0; n < 1500; ++n) {
    // Members of a braced list are evaluated from left to right, so the order of the random draws
    // is fixed. One case in six uses the same interval twice, one in six a fixed range (5/6 *
    // 1/5), and the rest two intervals.
    OverlapCase k{
        side(), side(), static_cast<int>(u(0, 5) == 0 ? 1 : u(0, 4) == 0 ? 2 : 0), u(0, 6), u(0, 10), u(-2, 3), 0, 0};
    k.lo = u(-3, 5);
    // The maximum may fall one below the minimum. No value fits such an empty range, so kept stays
    // empty and a failure is accepted.
    k.hi = k.lo + u(-1, 5);
    SCOPED_TRACE(overlapDescribe(k));
    const std::vector<overlapPlacement> all = overlapPlacementsOf(k);
    SchedFixture f;
    auto make = [&f](const overlapSide& s) {
      // Ends here reach at most 9 + 6 = 15, so the horizon of 100 removes none of the listed
      // placements.
      return s.optional ? f.optional(s.s0, s.s1, s.l0, s.l1, 0, overlapFar)
                        : f.interval(s.s0, s.s1, s.l0, s.l1, 0, overlapFar);
    };
    ZovsIntervalVarI* a = make(k.a);
    // A null b marks the fixed range case and selects the other constructor below; in the
    // same-interval case both operands are one pointer.
    ZovsIntervalVarI* b = k.second == 0 ? make(k.b) : k.second == 1 ? a : nullptr;
    f.start();
    ZovsOverlapLengthExpI* e =
        b ? f.m.make<ZovsOverlapLengthExpI>(a, b, k.v) : f.m.make<ZovsOverlapLengthExpI>(a, k.rs, k.re, k.v);
    // Before any narrowing the bounds enclose every value.
    for (const overlapPlacement& p : all) {
      ASSERT_LE(e->getMin(), p.value);
      ASSERT_GE(e->getMax(), p.value);
    }
    // A watcher that narrows again whenever the intervals change, as a constraint on the
    // expression would.
    e->whenEvent(f.demon([&] { e->setRange(k.lo, k.hi); }));
    std::vector<overlapPlacement> kept;
    for (const overlapPlacement& p : all)
      if (p.value >= k.lo && p.value <= k.hi) kept.push_back(p);
    try {
      e->setRange(k.lo, k.hi);
      f.propagate();
    } catch (const ZovKSRFailException&) {
      EXPECT_TRUE(kept.empty()) << "failed with " << kept.size() << " placements";
      continue;
    }
    for (const overlapPlacement& p : kept) {
      // The sides are checked one at a time, because the windows of an interval cannot record
      // which pairs of placements go together.
      ASSERT_TRUE(overlapAllows(a, p.pa, p.sa, p.la)) << "lost a " << p.sa << "+" << p.la << " " << windowOf(a);
      if (k.second == 0) {
        ASSERT_TRUE(overlapAllows(b, p.pb, p.sb, p.lb)) << "lost b " << p.sb << "+" << p.lb << " " << windowOf(b);
      }
      ASSERT_LE(e->getMin(), p.value);
      ASSERT_GE(e->getMax(), p.value);
    }
  }
}

// With nothing left to choose, the expression must be exact at once, and the two-interval and
// fixed-range forms must agree.
TEST(SchedOverlapLength, FixedIntervalsGiveTheirOverlap) {
  std::mt19937 rng(2621);
  auto u = [&rng](std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
  };
  for (int n = 0; n < 200; ++n) {
    const std::int64_t sa = u(0, 10), la = u(0, 6), sb = u(0, 10), lb = u(0, 6);
    SchedFixture f;
    ZovsIntervalVarI* a = f.interval(sa, sa, la, la, 0, overlapFar);
    ZovsIntervalVarI* b = f.interval(sb, sb, lb, lb, 0, overlapFar);
    f.start();
    // For 2+5 and 4+6 this is min(7, 10) - max(2, 4) = 3.
    const std::int64_t expected = std::max<std::int64_t>(0, std::min(sa + la, sb + lb) - std::max(sa, sb));
    // No overlap is negative, so an absent value of -1 would show up if it were used by mistake.
    auto* e = f.m.make<ZovsOverlapLengthExpI>(a, b, -1);
    EXPECT_EQ(e->getMin(), expected);
    EXPECT_EQ(e->getMax(), expected);
    // When lb is 0 the range is empty but not reversed, so the expected result is 0 and not the
    // absent value.
    auto* r = f.m.make<ZovsOverlapLengthExpI>(a, sb, sb + lb, -1);
    EXPECT_EQ(r->getMin(), expected);
    EXPECT_EQ(r->getMax(), expected);
    auto* self = f.m.make<ZovsOverlapLengthExpI>(a, a, -1);
    EXPECT_EQ(self->getMin(), la);
    EXPECT_EQ(self->getMax(), la);
  }
}

}  // namespace
