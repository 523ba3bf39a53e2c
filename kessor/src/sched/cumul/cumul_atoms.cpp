// A cumul atom (a pulse, a step at the start or a step at the end of an interval) read as a
// piecewise-constant function of time over the whole horizon: at most three segments, zero before
// the atom's window, its guaranteed height on the window, zero after it. Nothing here changes the
// demand or its interval.
#include <algorithm>

#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/sched_exceptions.h"

namespace {

constexpr const char* kFile = "src/zovsresourcei";
// One past the horizon's end: a step still counts at the horizon's last time.
constexpr std::int64_t kPastHorizon = ZovsTimeMax + 1;

struct Segment {
  std::int64_t start, end, value;
};

// The anchor, the window end and the guaranteed height of an atom, read from the demand and its
// interval.
struct AtomView {
  const ZovsDemandI* d;
  const ZovsIntervalVarI* v;
  bool anchoredAtStart() const { return (d->getFlags() & ZovsDemandFlags::AtStart) != 0; }
  std::int64_t anchorMin() const { return anchoredAtStart() ? v->getStartMin() : v->getEndMin(); }
  std::int64_t anchorMax() const { return anchoredAtStart() ? v->getStartMax() : v->getEndMax(); }
  std::int64_t windowEnd() const { return d->isPulse() ? v->getEndMax() : ZovsTimeMax; }
  std::int64_t guaranteedHeight() const {
    return v->isPresent() && (!d->isPulse() || v->getLengthMin() > 0) ? d->getValueMin() : 0;
  }
  bool contributesNothing() const { return !d->isActive() || d->isConstraint() || v->isAbsent(); }
  bool outsideHorizon() const { return anchorMin() >= ZovsTimeMax || windowEnd() <= ZovsTimeMin; }
  // The conditions under which the atom is one zero segment over the whole horizon.
  bool isFlat() const {
    return contributesNothing() || d->getValueMax() <= 0 || (d->isPulse() && v->getLengthMax() <= 0) ||
           windowEnd() <= anchorMin() || outsideHorizon();
  }
  // The segment list in time order; the count is returned.
  int segments(Segment out[3]) const {
    if (isFlat()) {
      out[0] = {ZovsTimeMin, ZovsTimeMax, 0};
      return 1;
    }
    std::int64_t s = std::max(anchorMin(), ZovsTimeMin);
    std::int64_t e = std::min(windowEnd(), ZovsTimeMax);
    int n = 0;
    if (s > ZovsTimeMin) out[n++] = {ZovsTimeMin, s, 0};
    out[n++] = {s, e, guaranteedHeight()};
    if (e < ZovsTimeMax) out[n++] = {e, ZovsTimeMax, 0};
    return n;
  }
  // Segment i, or a KivsAtomSegment raised for the method.
  Segment segment(std::int64_t i, const char* method) const {
    Segment list[3];
    int n = segments(list);
    if (i < 0 || i >= n) throw KivsAtomSegment("Invalid segment of atom", d, ZovsDisplayDemand, i, kFile, method, 1);
    return list[i];
  }
};

AtomView viewOf(const ZovsDemandI* d) { return AtomView{d, d->getInterval()}; }

}  // namespace

bool ZovsDemandI::isInstantiated() const {
  AtomView a = viewOf(this);
  if (a.contributesNothing() || a.outsideHorizon()) return true;
  const ZovsIntervalVarI* v = interval_;
  return getValueMin() == getValueMax() && v->isPresent() && v->getStartMin() == v->getStartMax() &&
         v->getEndMin() == v->getEndMax();
}

std::int64_t ZovsDemandI::getNumberOfSegments() const {
  Segment list[3];
  return viewOf(this).segments(list);
}

std::int64_t ZovsDemandI::getSegmentStart(std::int64_t i) const {
  return viewOf(this).segment(i, "ZovsDemandI::getSegmentStart").start;
}

std::int64_t ZovsDemandI::getSegmentEnd(std::int64_t i) const {
  return viewOf(this).segment(i, "ZovsDemandI::getSegmentEnd").end;
}

std::int64_t ZovsDemandI::getSegmentValue(std::int64_t i) const {
  if (!isInstantiated())
    throw KivsAtomSegmentValue("Atom not fixed", this, ZovsDisplayDemand, i, kFile, "ZovsDemandI::getSegmentValue", 1);
  return viewOf(this).segment(i, "ZovsDemandI::getSegmentValue").value;
}

std::int64_t ZovsDemandI::getValue(std::int64_t x) const {
  constexpr const char* method = "ZovsDemandI::getValue";
  if (!isInstantiated()) throw KivsAtomAccessorValue("Atom not fixed", this, ZovsDisplayDemand, x, kFile, method, 1);
  if (x < ZovsTimeMin || x > ZovsTimeMax)
    throw KivsAtomAccessor("Invalid abscissa of atom", this, ZovsDisplayDemand, x, kFile, method, 1);
  AtomView a = viewOf(this);
  if (a.contributesNothing()) return 0;
  const ZovsIntervalVarI* v = interval_;
  std::int64_t past = isPulse() ? v->getEndMax() : kPastHorizon;
  if (x < a.anchorMin() || x >= past) return 0;
  std::int64_t r = 0;
  std::int64_t sureEnd = isPulse() ? v->getEndMin() : kPastHorizon;
  if (v->isPresent() && getValueMax() >= 0 && a.anchorMax() <= x && x < sureEnd) r = getValueMin();
  if (r == getValueMax()) return r;
  throw KivsNotInstantiatedAtom("Atom is not instantiated", this, ZovsDisplayDemand, kFile, method, 1);
}
