// What the state timetable's scans keep of a demand while they walk the cells, and the test of a
// cell against a demand.
#pragma once

#include <algorithm>
#include <cstdint>

#include "zovp/sched/state_function.h"

namespace zovs_state {

using Cell = ZovsStateTTCell;

// The state range a scan keeps for a demand: the intersection of the ranges met so far.
struct StateTrack {
  bool set = false;
  std::int64_t lo = INT64_MIN, hi = INT64_MAX;
  explicit StateTrack(const ZovsStateDemandView& v) {
    if (v.ranged) {
      set = true;
      lo = v.low;
      hi = v.high;
    } else if (v.noState) {
      set = true;
    }
  }
  bool disjointFrom(const Cell* c) const { return set && (c->stateMax < lo || hi < c->stateMin); }
  void narrow(const Cell* c) {
    lo = set ? std::max(lo, c->stateMin) : c->stateMin;
    hi = set ? std::min(hi, c->stateMax) : c->stateMax;
    set = true;
  }
};

// Whether the demand can cover the cell in a scan whose region of interest is lower .. upper.
inline bool compatible(const Cell* c, const ZovsStateDemandView& v, StateTrack& track, bool forward, std::int64_t lower,
                       std::int64_t upper, std::int64_t lengthMin) {
  if (v.constant && c->isRequired()) {
    if (forward) {
      if (c->isStartAligned() && c->start > lower) return false;
      if (v.endAligned && c->getLast() > upper) return false;
    } else {
      if (v.startAligned && c->start < lower) return false;
      if (c->isEndAligned() && c->getLast() < upper) return false;
    }
    if (c->durationMax < lengthMin) return false;
  }
  if (c->isNoState()) return !v.constant;
  if (v.noState) return !c->isRequired();
  if (!c->isRanged()) return true;
  if (track.disjointFrom(c)) return !(v.constant || c->isRequired());
  if (v.constant) track.narrow(c);
  return true;
}

}  // namespace zovs_state
