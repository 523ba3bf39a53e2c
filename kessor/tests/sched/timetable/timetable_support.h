// A resource with pulses on a timetable, for the timetable tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/cap_timetable.h"
#include "zovp/sched/unsgn_timetable.h"
#include "zovp/vars/domain_int_var.h"

inline constexpr std::int64_t kH = ZovsHorizon;
inline std::int64_t tIn(std::int64_t t) { return t + kH; }

struct TTFixture : SchedFixture {
  ZovsResourceI* r = m.make<ZovsResourceI>(s);
  std::vector<ZovsIntervalVarI*> xs;
  std::vector<ZovsDemandI*> ds;
  // algorithm 2: capacity timetable; 1: unsigned.
  explicit TTFixture(int algorithm = 1) { s->setTimetablingAlgorithm(algorithm); }
  ZovsDemandI* pulse(std::int64_t sMin, std::int64_t sMax, std::int64_t lMin, std::int64_t lMax, std::int64_t hMin,
                     std::int64_t hMax, bool present = true, bool positive = true) {
    auto* x = interval(sMin, sMax, lMin, lMax, sMin + lMin, sMax + lMax, present);
    ZovsDemandI* d = ZovsDemandI::makeAtom(x, hMin, hMax, ZovsDemandI::PulseAtom);
    d->setResource(r, positive);
    xs.push_back(x);
    ds.push_back(d);
    return d;
  }
  void capacity(std::int64_t c) { ZovsConstDemandI::makeGlobalRange(s, 0, c)->setResource(r, true); }
  void fixedAtom(std::int64_t start, std::int64_t end, std::int64_t h, bool positive = true) {
    ZovsConstDemandI::makeAtom(s, start, end, h)->setResource(r, positive);
  }
  // Requests the timetable, closes the contributions and runs the first propagation.
  void go() {
    r->use(0x2);
    r->closeContributionSet(false);
    start();
  }
  ZovsPolyCumulTableConstraintI* poly() const {
    return static_cast<ZovsPolyCumulTableConstraintI*>(r->getConstraint(ZovsResourceI::TimetableSlot));
  }
  ZovsCapTimetableI* cap() const { return static_cast<ZovsCapTimetableI*>(poly()->getTimetable()); }
  ZovsUnsgnTimetableI* uns() const { return static_cast<ZovsUnsgnTimetableI*>(poly()->getTimetable()); }
  ZovsCapTimetableConstraintI* capCt() const { return static_cast<ZovsCapTimetableConstraintI*>(poly()->getInner()); }
  ZovsUnsgnTimetableConstraintI* unsCt() const {
    return static_cast<ZovsUnsgnTimetableConstraintI*>(poly()->getInner());
  }
};

// The placements that a predicate accepts: for each task (fields sMin, sMax, optional), whether it can be present and
// absent, and its smallest and largest start over the feasible placements where it is present.
struct PlacementSupport {
  bool feasible = false;
  std::vector<std::int64_t> lo, hi;
  std::vector<bool> canBePresent, canBeAbsent;
};

// Every placement of the tasks (an optional one may also be left out: start -1) that the predicate
// accepts, summarised per task.
template <class Task, class Fits>
PlacementSupport enumeratePlacements(const std::vector<Task>& tasks, Fits fits) {
  std::size_t n = tasks.size();
  PlacementSupport s;
  s.lo.assign(n, INT64_MAX);
  s.hi.assign(n, INT64_MIN);
  s.canBePresent.assign(n, false);
  s.canBeAbsent.assign(n, false);
  std::vector<std::int64_t> start(n);
  auto rec = [&](auto& self, std::size_t i) -> void {
    if (i == n) {
      if (!fits(start)) return;
      s.feasible = true;
      for (std::size_t k = 0; k < n; ++k) {
        if (start[k] < 0) {
          s.canBeAbsent[k] = true;
          continue;
        }
        s.canBePresent[k] = true;
        s.lo[k] = std::min(s.lo[k], start[k]);
        s.hi[k] = std::max(s.hi[k], start[k]);
      }
      return;
    }
    const Task& t = tasks[i];
    if (t.optional) {
      start[i] = -1;
      self(self, i + 1);
    }
    for (std::int64_t v = t.sMin; v <= t.sMax; ++v) {
      start[i] = v;
      self(self, i + 1);
    }
  };
  rec(rec, 0);
  return s;
}
