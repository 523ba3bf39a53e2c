// What the timetable constraints ask of a demand's interval and heights, and their demons.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"

namespace zovs_tt {

// Absent (present) before this propagation step, not just decided.
inline bool absentBefore(const ZovsIntervalVarI* x) {
  return x->isAbsent() && !(x->getStatus() & ZovsIntervalVarI::StatusEvent);
}
inline bool presentBefore(const ZovsIntervalVarI* x) {
  return x->isPresent() && !(x->getStatus() & ZovsIntervalVarI::StatusEvent);
}
// A pulse that cannot last, now and at the previous step.
inline bool emptyPulse(const ZovsDemandI* d) {
  const ZovsIntervalVarI* x = d->getInterval();
  return d->isPulse() && x->getLengthMax() <= 0 && x->getPreviousWindow().lengthMax <= 0;
}
// Absent, or present with fixed start and end.
inline bool settled(const ZovsIntervalVarI* x) {
  return x->isAbsent() || (x->isPresent() && x->getStartMin() == x->getStartMax() && x->getEndMin() == x->getEndMax());
}
// The registered heights: the current range widened by the range at the previous step.
inline void registeredHeights(const ZovsDemandI* d, std::int64_t& lo, std::int64_t& hi) {
  lo = d->getValueMin();
  hi = d->getValueMax();
  ZovsSchedVarRangeI* r = d->getHeightRange();
  if (r && r->getExtension()) {
    lo = std::min(lo, r->getExtension()->previousMin);
    hi = std::max(hi, r->getExtension()->previousMax);
  }
}

// Calls f on each demand of a reversible list of demands, also when a call takes demands out of
// the list (a push that sets an optional interval absent or fixes it drops its demand at once). A
// demand leaves the list by the last one moving into its place, so the walk goes from the last
// down: a demand moved in from behind was visited already (a second push of it is harmless, pushes
// only narrow), and none still to visit is passed over.
template <class F>
void forEachDemand(const ZovRevPtrStack& list, F f) {
  for (std::int64_t i = list.size(); (i = std::min(i, list.size())) > 0;) {
    --i;
    f(static_cast<ZovsDemandI*>(list[i]));
  }
}

// A demon running a body, displayed by its name or its class text.
template <class Body>
struct Demon : ZovKSRDemonI {
  Demon(ZovManagerI* m, const char* text, Body body) : ZovKSRDemonI(m), text(text), body(body) {}
  void propagate() override { body(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text); }
  const char* text;
  Body body;
};

template <class Body>
ZovKSRDemonI* makeDemon(ZovManagerI* m, const char* text, Body body) {
  return m->make<Demon<Body>>(m, text, body);
}

}  // namespace zovs_tt
