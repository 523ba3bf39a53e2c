// Small intervals described by their windows and statuses, their placements for enumeration, the
// hull of the enumerated solutions, and the soundness check of propagated intervals against it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "../sched_support.h"

// LinkSpec is the common source of both sides of a comparison: makeLinkInterval turns it into a
// solver interval, and placements() lists the concrete choices it permits. The caller sizes a
// LinkHull with reset(), records each combination it accepts, and after propagation hands the
// intervals to expectSound or expectHull. Vectors are matched by index, so placements and
// intervals must keep one order. Random decisions change the interval and its description
// together, so that the enumeration can be repeated afterwards.
struct Placement {
  bool present = false;
  std::int64_t start = 0, length = 0;
  bool operator==(const Placement& o) const {
    return present == o.present && (!present || (start == o.start && length == o.length));
  }
};

struct LinkSpec {
  enum class Status { Optional, Present, Absent };
  std::int64_t sMin, sMax, lMin, lMax, eMin, eMax;
  Status status;
  // Checks the three closed windows only, not the status. With starts 0..3, length 2 and ends
  // 0..4, start 3 is refused because it ends at 5.
  bool fits(std::int64_t s, std::int64_t l) const {
    return s >= sMin && s <= sMax && l >= lMin && l <= lMax && s + l >= eMin && s + l <= eMax;
  }
  bool allows(const Placement& p) const {
    if (!p.present) return status != Status::Present;
    return status != Status::Absent && fits(p.start, p.length);
  }
  // Absence comes first, then starts ascending with lengths inside. An optional interval with
  // starts 0..1, lengths 1..2 and end 2 yields absent, (0,2), (1,1). Contradictory windows leave
  // only the absence, or nothing when the status is Present.
  std::vector<Placement> placements() const {
    std::vector<Placement> out;
    if (status != Status::Present) out.push_back(Placement{});
    if (status == Status::Absent) return out;
    for (std::int64_t s = sMin; s <= sMax; ++s)
      for (std::int64_t l = lMin; l <= lMax; ++l)
        if (fits(s, l)) out.push_back(Placement{true, s, l});
    return out;
  }
};

// The size range stays open, so only start, length, end and status constrain the interval.
inline ZovsIntervalVarI* makeLinkInterval(SchedFixture& f, const LinkSpec& s) {
  return f.m.make<ZovsIntervalVarI>(f.s, s.sMin, s.sMax, 0, ZovsHorizon, s.lMin, s.lMax, s.eMin, s.eMax,
                                    s.status == LinkSpec::Status::Present, s.status != LinkSpec::Status::Absent);
}

inline LinkSpec::Status statusOf(const ZovsIntervalVarI* x) {
  return x->isPresent()  ? LinkSpec::Status::Present
         : x->isAbsent() ? LinkSpec::Status::Absent
                         : LinkSpec::Status::Optional;
}

// Per interval: whether some solution has it present, absent, and the hull of its present placements.
struct LinkHull {
  bool any = false;
  std::vector<bool> present, absent;
  // Meaningful only where present[i] is true.
  std::vector<Window> hull;
  // Must run before record(), which indexes these vectors without growing them.
  void reset(std::size_t n) {
    any = false;
    present.assign(n, false);
    absent.assign(n, false);
    hull.assign(n, Window{});
  }
  void record(const std::vector<Placement>& p) {
    any = true;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (!p[i].present) {
        absent[i] = true;
        continue;
      }
      std::int64_t s = p[i].start, e = p[i].start + p[i].length, l = p[i].length;
      Window w{s, s, e, e, l, l};
      // The first present placement replaces the default window, which no solution produced and
      // which must not enter the minima.
      if (!present[i]) {
        hull[i] = w;
        present[i] = true;
        continue;
      }
      Window& h = hull[i];
      h = Window{std::min(h.sMin, s), std::max(h.sMax, s), std::min(h.eMin, e),
                 std::max(h.eMax, e), std::min(h.lMin, l), std::max(h.lMax, l)};
    }
  }
};

// Propagation never excludes what the enumeration found feasible.
inline void expectSound(const LinkHull& h, bool failed, const std::vector<ZovsIntervalVarI*>& x) {
  if (failed) {
    EXPECT_FALSE(h.any) << "propagation failed on a feasible case";
    return;
  }
  // Propagation may miss that a case is infeasible, so no failure is demanded here.
  if (!h.any) return;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (h.absent[i]) {
      EXPECT_FALSE(x[i]->isPresent()) << "interval " << i << " could be absent";
    }
    if (!h.present[i]) continue;
    ASSERT_FALSE(x[i]->isAbsent()) << "interval " << i << " could be present";
    const Window& w = h.hull[i];
    Window got = windowOf(x[i]);
    EXPECT_TRUE(got.sMin <= w.sMin && got.sMax >= w.sMax && got.eMin <= w.eMin && got.eMax >= w.eMax &&
                got.lMin <= w.lMin && got.lMax >= w.lMax)
        << "interval " << i << ": " << got << " excludes part of " << w;
  }
}

// The propagated windows are the enumerated hull (and presences as decided as the enumeration).
inline void expectHull(const LinkHull& h, const std::vector<ZovsIntervalVarI*>& x) {
  ASSERT_TRUE(h.any);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // An interval seen both present and absent must still be undecided, so both queries have to
    // return false.
    EXPECT_EQ(x[i]->isAbsent(), !h.present[i]) << i;
    EXPECT_EQ(x[i]->isPresent(), !h.absent[i]) << i;
    if (h.present[i]) {
      EXPECT_EQ(windowOf(x[i]), h.hull[i]) << i;
    }
  }
}

// When draw(n) yields 0..n-1, starts reach 6, lengths 4 and ends 13. The windows can contradict:
// start 3 with ends 0..2 leaves no present placement.
inline LinkSpec randomLinkSpec(const std::function<std::int64_t(int)>& draw, LinkSpec::Status status) {
  LinkSpec s;
  s.sMin = draw(4);
  s.sMax = s.sMin + draw(4);
  s.lMin = draw(3);
  s.lMax = s.lMin + draw(3);
  s.eMin = draw(5);
  s.eMax = s.eMin + 2 + draw(8);
  s.status = status;
  return s;
}

// A decision of the search on x, written into its description as well.
inline void applyRandomDecision(const std::function<std::int64_t(int)>& draw, ZovsIntervalVarI* x, LinkSpec& s) {
  if (x->isAbsent()) return;
  switch (draw(5)) {
    case 0:
      if (!x->isStatusFixed()) {
        x->setPresence(true, 10, 0);
        s.status = LinkSpec::Status::Present;
      }
      break;
    case 1:
      if (!x->isStatusFixed()) {
        x->setPresence(false, 10, 0);
        s.status = LinkSpec::Status::Absent;
      }
      break;
    case 2: {
      // v is based on the propagated minimum, which may differ from the described one; max keeps
      // the description from loosening.
      std::int64_t v = x->getStartMin() + 1 + draw(2);
      s.sMin = std::max(s.sMin, v);
      x->setStartMin(v, 4, 0);
      break;
    }
    case 3: {
      std::int64_t v = x->getEndMax() - 1 - draw(2);
      s.eMax = std::min(s.eMax, v);
      x->setEndMax(v, 7, 0);
      break;
    }
    default: {
      std::int64_t v = x->getLengthMin() + 1;
      s.lMin = std::max(s.lMin, v);
      x->setLengthMin(v, 8, 0);
      break;
    }
  }
}
