/*
 * Holds the start, end and length bounds and the presence of an optional interval, and drives its
 * propagation. The public setters tighten a copy of the bounds, which is written back and pushed
 * at once, or parked in the scheduler while the interval is being processed. The handler then
 * calls process(), which informs the time network, linked items, constraints, calendar and demons,
 * and finishProcessing() replays whatever was parked. The increase and decrease methods write
 * bounds directly, even during processing. Old values are saved once per stamp for backtracking,
 * while previous_ remembers the bounds last processed, so that process() can tell which ones
 * moved.
 */
#include "zovp/sched/interval_var.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/calendar.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/ef_constraint.h"
#include "zovp/sched/execute.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_constraints.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/seq_transition_ct.h"
#include "zovp/sched/time_net.h"
#include "zovp/sched/transition_time.h"
#include "zovp/vars/int_handles.h"

namespace {
constexpr std::int64_t intervalVarBig = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t intervalVarH = ZovsHorizon;
constexpr const char* intervalVarSource = "zovstimei";

// Adds with a result chosen by the caller for overflow, because unbounded ends are near the limits
// of the type and signed overflow is undefined in C++.
std::int64_t addOr(std::int64_t a, std::int64_t b, std::int64_t overflow) {
  std::int64_t s;
  return __builtin_add_overflow(a, b, &s) ? overflow : s;
}
std::int64_t subOr(std::int64_t a, std::int64_t b, std::int64_t overflow) {
  std::int64_t s;
  return __builtin_sub_overflow(a, b, &s) ? overflow : s;
}
}  // namespace

void ZovsDisplayInterval(std::ostream& os, const void* interval) {
  static_cast<const ZovsIntervalVarI*>(interval)->display(os);
}

// ---------------------------------------------------------------------------------------------
// Window

void ZovsIntervalWindow::init() {
  // The lower limit is the negated maximum, not the smallest 64-bit value, so both limits can be
  // negated without overflow.
  startMin = endMin = -intervalVarBig;
  startMax = endMax = intervalVarBig;
  lengthMin = 0;
  lengthMax = intervalVarBig;
}

void ZovsIntervalWindow::load(const ZovsIntervalVarI* i) {
  startMin = i->getStartMin();
  startMax = i->getStartMax();
  endMin = i->getEndMin();
  endMax = i->getEndMax();
  lengthMin = i->getLengthMin();
  lengthMax = i->getLengthMax();
}

// The six window setters share one scheme: a value that does not tighten is accepted, one that
// crosses the opposite bound returns false, and the rest is carried over to the other bounds
// through start + length = end. With start 0..7, length 5..8 and end 5..12, a start minimum of 6
// raises endMin to 6 + 5 = 11 and cuts lengthMax to 12 - 6 = 6.
bool ZovsIntervalWindow::setStartMin(std::int64_t v) {
  if (v <= startMin) return true;
  if (v > startMax) return false;
  startMin = v;
  std::int64_t c = addOr(v, lengthMin, intervalVarBig);
  if (c > endMin) {
    if (c > endMax) return false;
    endMin = c;
  }
  std::int64_t d;
  // An overflowing difference is larger than any length bound, so it gives nothing to tighten.
  if (__builtin_sub_overflow(endMax, v, &d)) return true;
  if (d < lengthMax) {
    if (d < lengthMin) return false;
    lengthMax = d;
  }
  return true;
}

bool ZovsIntervalWindow::setStartMax(std::int64_t v) {
  if (v >= startMax) return true;
  if (v < startMin) return false;
  startMax = v;
  // If the latest start lies before the earliest end, the gap has to be covered by the length:
  // endMin 20 and a latest start of 12 force a length of at least 8.
  if (v < endMin) {
    std::int64_t c = subOr(endMin, v, intervalVarBig);
    if (c > lengthMin) {
      if (c > lengthMax) return false;
      lengthMin = c;
    }
  }
  std::int64_t e;
  // The end can be at most the latest start plus the longest length; on overflow the end keeps its
  // bound.
  if (!__builtin_add_overflow(v, lengthMax, &e) && e < endMax) {
    if (e < endMin) return false;
    endMax = e;
  }
  return true;
}

bool ZovsIntervalWindow::setEndMin(std::int64_t v) {
  if (v <= endMin) return true;
  if (v > endMax) return false;
  endMin = v;
  // The subtraction gives a useful length bound just when the end must come after the latest
  // start; otherwise the result would not be positive.
  if (startMax < v) {
    std::int64_t c = subOr(v, startMax, intervalVarBig);
    if (c > lengthMin) {
      if (c > lengthMax) return false;
      lengthMin = c;
    }
  }
  std::int64_t s;
  // The start can precede the end by at most lengthMax, so an end minimum of 20 with lengthMax 5
  // gives a start minimum of 15.
  if (!__builtin_sub_overflow(v, lengthMax, &s) && s > startMin) {
    if (s > startMax) return false;
    startMin = s;
  }
  return true;
}

bool ZovsIntervalWindow::setEndMax(std::int64_t v) {
  if (v >= endMax) return true;
  if (v < endMin) return false;
  endMax = v;
  // The latest start leaves room for the shortest length: an end maximum of 12 with lengthMin 5
  // gives 7. An overflow falls to the lower limit, the strictest value.
  std::int64_t c = subOr(v, lengthMin, -intervalVarBig);
  if (c < startMax) {
    if (c < startMin) return false;
    startMax = c;
  }
  std::int64_t d;
  if (__builtin_sub_overflow(v, startMin, &d)) return true;
  if (d < lengthMax) {
    if (d < lengthMin) return false;
    lengthMax = d;
  }
  return true;
}

bool ZovsIntervalWindow::setLengthMin(std::int64_t v) {
  if (v <= lengthMin) return true;
  if (v > lengthMax) return false;
  lengthMin = v;
  // A longer minimum pushes the two ends apart: with start 0..10 and end 5..12, a minimum of 6
  // gives endMin 0 + 6 = 6 and startMax 12 - 6 = 6.
  std::int64_t c = addOr(startMin, v, intervalVarBig);
  if (c > endMin) {
    if (c > endMax) return false;
    endMin = c;
  }
  std::int64_t d = subOr(endMax, v, -intervalVarBig);
  if (d < startMax) {
    if (d < startMin) return false;
    startMax = d;
  }
  return true;
}

bool ZovsIntervalWindow::setLengthMax(std::int64_t v) {
  if (v >= lengthMax) return true;
  if (v < lengthMin) return false;
  lengthMax = v;
  // A shorter maximum pulls the two ends together: with endMin 20 and startMax 18, a maximum of 5
  // gives startMin 15 and endMax 23.
  std::int64_t c = subOr(endMin, v, -intervalVarBig);
  if (c > startMin) {
    if (c > startMax) return false;
    startMin = c;
  }
  std::int64_t e;
  if (!__builtin_add_overflow(startMax, v, &e) && e < endMax) {
    if (e < endMin) return false;
    endMax = e;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Handler

ZovsIntervalEventHandlerI::ZovsIntervalEventHandlerI(ZovManagerI* manager, ZovsIntervalVarI* owner)
    : ZovKSREventHandlerI(manager, owner), owner_(owner) {}

// The handler keeps no logic of its own: it forwards the processing, clearing and
// end-of-propagation hooks to the interval that owns it.
void ZovsIntervalEventHandlerI::processEvents() { owner_->process(); }
void ZovsIntervalEventHandlerI::clearEvents() { owner_->reset(); }
void ZovsIntervalEventHandlerI::endPropagation() { owner_->endOfPropagation(); }
void ZovsIntervalEventHandlerI::display(std::ostream& os) const {
  os << "ZovsIntervalEventHandlerI<";
  owner_->display(os);
  os << ">";
}

// ---------------------------------------------------------------------------------------------
// Construction

ZovsIntervalVarI::ZovsIntervalVarI(ZovsSchedulerI* scheduler, std::int64_t startMin, std::int64_t startMax,
                                   std::int64_t sizeMin, std::int64_t sizeMax, std::int64_t lengthMin,
                                   std::int64_t lengthMax, std::int64_t endMin, std::int64_t endMax, bool present,
                                   bool possible, ZovsStepFunctionI* intensity, std::int64_t granularity)
    : ZovKSRExprI(scheduler->getManager()),
      handler_(scheduler->getManager(), this),
      scheduler_(scheduler),
      status_(present ? static_cast<std::uint64_t>(Present) : 0),
      minStamp_(manager_->getStamp()),
      maxStamp_(manager_->getStamp()),
      lengthMinStamp_(manager_->getStamp()),
      lengthMaxStamp_(manager_->getStamp()) {
  rangeDemons_.init();
  statusDemons_.init();
  scheduler_->noteFirstInterval();
  // The index is taken before addIntervalVar() registers the interval on the last line of the
  // constructor, so it counts the intervals registered earlier.
  registryIndex_ = scheduler_->getNumberOfIntervals();
  bool consistent = false;
  std::int64_t S = 0, T = 0, F = 0, E = 0, L = 0, U = 0;
  // The calendar has to exist before the bounds are derived, since its absence makes size and
  // length one quantity.
  if (possible) makeCalendar(intensity, granularity);
  std::int64_t sizeMinimum = 0, Z = 0;
  if (possible) {
    // All bounds are clamped to the horizon first, which keeps the sums and differences below away
    // from the limits of the type.
    std::int64_t a = std::max(startMin, -intervalVarH), b = std::min(startMax, intervalVarH);
    std::int64_t g = std::max(endMin, -intervalVarH), h = std::min(endMax, intervalVarH);
    std::int64_t e = std::max<std::int64_t>(lengthMin, 0), f = std::min(lengthMax, intervalVarH);
    std::int64_t c = std::max<std::int64_t>(sizeMin, 0), d = std::min(sizeMax, intervalVarH);
    // With start 0..10, end 15..20, length 0..100, size 3..8 and no calendar, L = max(0, 15 - 10,
    // 3) = 5 and U = min(100, 20 - 0) = 20, which the size then cuts to 8. The start becomes
    // max(0, 15 - 8) = 7 to min(10, 20 - 5) = 10, and the end max(15, 5 + 7) = 15 to min(20, 8 +
    // 10) = 18.
    L = std::max({e, g - b, c});
    U = std::min(f, h - a);
    Z = std::min(d, U);
    // Without a calendar the size is the length.
    if (!calendar_) U = Z;
    sizeMinimum = calendar_ ? c : L;
    S = std::max(a, g - U);
    T = std::min(b, h - L);
    E = std::min(h, U + T);
    F = std::max(g, L + S);
    consistent = T >= S && E >= F && E >= S && U >= L && Z >= sizeMinimum;
  }
  if (consistent) {
    if (calendar_) {
      // With a calendar the size no longer equals the length, so it gets a range of its own that
      // the calendar shares.
      setSizeRange(manager_->make<ZovsSchedVarRangeI>(manager_, newLinkId(), sizeMinimum, Z, false));
      calendar_->setSizeRange(sizeRange_);
    }
    startMin_ = S;
    startMax_ = T;
    endMin_ = F;
    endMax_ = E;
    lengthMin_ = L;
    lengthMax_ = U;
    // The snapshot is read through the getters, so it has to follow the six assignments;
    // createTimeNodes() also reads the length bounds.
    previous_.load(this);
    createTimeNodes();
    // An interval created as present has nothing left to decide, so it gets no presence literal.
    if (!present) literal_ = scheduler_->getLogNet()->createLiteral(this, scheduler_->getTimeInterface());
    // Once the scheduler is initialized, a late interval propagates by itself here.
    if (scheduler_->isInitialized()) initialPropagate();
    manager_->bumpRevCounter();
  } else {
    // An interval without a consistent set of bounds is absent and finished from the start, and
    // gets neither time nodes nor a literal.
    status_ |= Absent;
    markFinished();
    if (present) {
      status_ &= ~static_cast<std::uint64_t>(Present);
      // If it was required to be present, the model has no solution; this is expressed by adding
      // the opposite of the true constraint, not by failing inside the constructor.
      manager_->add(manager_->getTrueConstraint()->getOpposite());
    }
  }
  scheduler_->addIntervalVar(this);
}

// The calendar of an intensity: breaks when it only takes the values 0 and the granularity, none
// when it is the granularity throughout, the function itself otherwise.
void ZovsIntervalVarI::makeCalendar(ZovsStepFunctionI* intensity, std::int64_t granularity) {
  if (!intensity) return;
  const std::uint64_t flags = intensity->getFlags();
  const bool constant = (flags & ZovsStepFunctionI::ConstantFlag) != 0;
  const bool twoValues = (flags & ZovsStepFunctionI::TwoValuesFlag) != 0;
  const std::int64_t low = intensity->getSmallest();
  const std::int64_t high = intensity->getLargest();
  // With a granularity of 100, an intensity of 0 and 100 becomes a list of breaks, a constant 100
  // needs no calendar, and a constant 50 keeps the function itself. A constant 0 counts as breaks
  // as well.
  if ((constant && high == 0) || (twoValues && low == 0 && high == granularity)) {
    if (const ZovsIntervalArrayI* breaks = scheduler_->getBreaks(intensity))
      calendar_ = manager_->make<ZovsCalendarExtI>(this, nullptr, breaks, granularity);
    return;
  }
  if (constant && high == granularity) return;
  calendar_ = manager_->make<ZovsCalendarExtI>(this, intensity, nullptr, granularity);
}

const ZovsIntensityProjection* ZovsIntervalVarI::getIntensityProjection() const {
  return calendar_ ? calendar_->getProjection() : nullptr;
}

ZovsCalendarExtI* ZovsIntervalVarI::getCalendarExt() {
  // The empty calendar made on demand is installed reversibly, so that backtracking removes it
  // again.
  if (!calendar_) manager_->setReversible(calendar_, manager_->make<ZovsCalendarExtI>(this, nullptr, nullptr, 0));
  return calendar_;
}

std::int64_t ZovsIntervalVarI::getTypeInfo() const { return ZovTypeIndexOf<ZovsIntervalVarI>(); }

namespace {
// A range by its symbolic bounds, the upper one only when it differs.
void intervalVarRangeText(std::ostream& os, std::int64_t lo, std::int64_t hi) {
  ZovsPrintSymbolic(os, lo);
  if (hi == lo) return;
  os << "..";
  ZovsPrintSymbolic(os, hi);
}
}  // namespace

void ZovsIntervalVarI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsInterval") << "[";
  if (isAbsent()) {
    os << "0]";
    return;
  }
  // An optional interval with start 0..5, fixed length 3 and end 3..8 reads "ZovsInterval[0..1:
  // 0..5 -- 3 --> 3..8]"; the size appears in parentheses before the length when it has its own
  // range.
  os << (isPresent() ? "1: " : "0..1: ");
  intervalVarRangeText(os, startMin_, startMax_);
  os << " -- ";
  if (sizeRange_) {
    os << "(";
    intervalVarRangeText(os, sizeRange_->getMin(), sizeRange_->getMax());
    os << ")";
  }
  intervalVarRangeText(os, lengthMin_, lengthMax_);
  os << " --> ";
  intervalVarRangeText(os, endMin_, endMax_);
  os << "]";
}

void ZovsIntervalVarI::printShortName(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "_Itv" << registryIndex_;
}

void ZovsIntervalVarI::setName(const char* name) { ZovSetObjectName(manager_, &name_, name); }

void ZovsIntervalVarI::markFinished() {
  // The save also covers status bits that callers set right after this call, such as Absent in
  // setInitialPresence().
  manager_->saveValue(&status_);
  status_ |= Finished;
}

std::uint64_t ZovsIntervalVarI::getBaseStamp() const { return scheduler_->getFirstIntervalStamp(); }

// ---------------------------------------------------------------------------------------------
// Getters of fixed values

namespace {
[[noreturn]] void throwNotFixed(const ZovsIntervalVarI* i, const char* method, int line) {
  throw KivsNotInstantiatedTIException("Interval is not instantiated", i, ZovsDisplayInterval, intervalVarSource,
                                       method, line);
}
[[noreturn]] void throwAbsent(const ZovsIntervalVarI* i, const char* method, int line) {
  throw KivsAbsentTIException("Interval is absent", i, ZovsDisplayInterval, intervalVarSource, method, line);
}
}  // namespace

std::int64_t ZovsIntervalVarI::getStartTime() const {
  // The bounds are tested before the presence, so an absent interval whose start is still open is
  // reported as not instantiated.
  if (startMin_ != startMax_) throwNotFixed(this, "ZovsIntervalVarI::getStartTime", 542);
  if (isAbsent()) throwAbsent(this, "ZovsIntervalVarI::getStartTime", 544);
  return startMin_;
}

std::int64_t ZovsIntervalVarI::getEndTime() const {
  if (endMin_ != endMax_) throwNotFixed(this, "ZovsIntervalVarI::getEndTime", 550);
  if (isAbsent()) throwAbsent(this, "ZovsIntervalVarI::getEndTime", 552);
  return endMin_;
}

std::int64_t ZovsIntervalVarI::getLength() const {
  if (lengthMin_ != lengthMax_) throwNotFixed(this, "ZovsIntervalVarI::getLength", 558);
  if (isAbsent()) throwAbsent(this, "ZovsIntervalVarI::getLength", 560);
  return lengthMin_;
}

std::int64_t ZovsIntervalVarI::getSize() const {
  // Absence is tested first here, because the size may come from a range that knows nothing of the
  // presence.
  if (isAbsent()) throwAbsent(this, "ZovsIntervalVarI::getSize", 1658);
  return sizeRange_ ? sizeRange_->getValue() : getLength();
}

bool ZovsIntervalVarI::hasSizeMinIncreased() const {
  // Without a size range the size is the length, and the snapshot of the last processing is the
  // reference. With one, its extension keeps the earlier minimum, and a range without an extension
  // reports no increase.
  if (!sizeRange_) return lengthMin_ > previous_.lengthMin;
  auto* ext = sizeRange_->getExtension();
  return ext && ext->previousMin < sizeRange_->getMin();
}

// ---------------------------------------------------------------------------------------------
// Bound setters

void ZovsIntervalVarI::loadWindow(ZovsIntervalWindow& w) const {
  // Starting from the parked window lets several tightenings made during one processing add up;
  // starting from the stored bounds would lose the earlier ones.
  if (change_ & PendingWindow) {
    w = scheduler_->getPendingWindow();
  } else {
    w.load(this);
  }
}

void ZovsIntervalVarI::emptyWindow(std::int32_t kind, std::int32_t origin) {
  // Impossible bounds are a failure just for an interval that is, or is about to be, present. An
  // optional one becomes absent instead.
  if (isPresent()) failWithCause(kind, origin);
  if (isAbsent()) return;
  if (hasPendingStatus()) {
    if (scheduler_->getPendingPresence() == 0) return;
    failWithCause(kind, origin);
  }
  manager_->saveValue(&status_);
  status_ |= StatusEvent;
  mark_ |= Modified;
  // During processing the status bits stay open. The event bit together with the parked value 0
  // tells finishProcessing() to make the interval absent.
  if (isProcessing()) {
    scheduler_->setPendingPresence(0);
    return;
  }
  status_ |= Absent;
  handler_.push();
}

template <class Tighten>
void ZovsIntervalVarI::narrow(Tighten tighten, std::int32_t kind, std::int32_t origin) {
  // The tightening works on a local copy, so a window that fails halfway leaves the stored bounds
  // as they were.
  ZovsIntervalWindow w;
  loadWindow(w);
  mark_ |= Modified;
  if (tighten(w)) {
    applyWindow(w);
    return;
  }
  emptyWindow(kind, origin);
}

void ZovsIntervalVarI::setStartMin(std::int64_t v, std::int32_t k, std::int32_t o) {
  narrow([v](ZovsIntervalWindow& w) { return w.setStartMin(v); }, k, o);
}
void ZovsIntervalVarI::setStartMax(std::int64_t v, std::int32_t k, std::int32_t o) {
  narrow([v](ZovsIntervalWindow& w) { return w.setStartMax(v); }, k, o);
}
void ZovsIntervalVarI::setEndMin(std::int64_t v, std::int32_t k, std::int32_t o) {
  narrow([v](ZovsIntervalWindow& w) { return w.setEndMin(v); }, k, o);
}
void ZovsIntervalVarI::setEndMax(std::int64_t v, std::int32_t k, std::int32_t o) {
  narrow([v](ZovsIntervalWindow& w) { return w.setEndMax(v); }, k, o);
}
void ZovsIntervalVarI::setLengthMin(std::int64_t v, std::int32_t k, std::int32_t o) {
  narrow([v](ZovsIntervalWindow& w) { return w.setLengthMin(v); }, k, o);
}
void ZovsIntervalVarI::setLengthMax(std::int64_t v, std::int32_t k, std::int32_t o) {
  narrow([v](ZovsIntervalWindow& w) { return w.setLengthMax(v); }, k, o);
}
void ZovsIntervalVarI::setStartRange(std::int64_t a, std::int64_t b, std::int32_t k, std::int32_t o) {
  std::int64_t lo = startMin_, hi = startMax_;
  // Both limits go through the same window, so the interval gets one update and at most one push;
  // if the second limit fails, the first is not stored either.
  narrow([=](ZovsIntervalWindow& w) { return (a <= lo || w.setStartMin(a)) && (b >= hi || w.setStartMax(b)); }, k, o);
}
void ZovsIntervalVarI::setEndRange(std::int64_t a, std::int64_t b, std::int32_t k, std::int32_t o) {
  std::int64_t lo = endMin_, hi = endMax_;
  narrow([=](ZovsIntervalWindow& w) { return (a <= lo || w.setEndMin(a)) && (b >= hi || w.setEndMax(b)); }, k, o);
}
void ZovsIntervalVarI::setLengthRange(std::int64_t a, std::int64_t b, std::int32_t k, std::int32_t o) {
  std::int64_t lo = lengthMin_, hi = lengthMax_;
  narrow([=](ZovsIntervalWindow& w) { return (a <= lo || w.setLengthMin(a)) && (b >= hi || w.setLengthMax(b)); }, k, o);
}

void ZovsIntervalVarI::setSizeMin(std::int64_t v, std::int32_t k, std::int32_t o) {
  // A separate size range takes the request itself. Without one the size equals the length, and
  // the window logic of the length carries the change on to start and end.
  if (sizeRange_) {
    if (v > sizeRange_->getMin()) {
      mark_ |= Modified;
      sizeRange_->setMin(this, v, k, o);
    }
  } else if (v > lengthMin_) {
    setLengthMin(v, k, o);
  }
}

void ZovsIntervalVarI::setSizeMax(std::int64_t v, std::int32_t k, std::int32_t o) {
  if (sizeRange_) {
    if (v < sizeRange_->getMax()) {
      mark_ |= Modified;
      sizeRange_->setMax(this, v, k, o);
    }
  } else if (v < lengthMax_) {
    setLengthMax(v, k, o);
  }
}

void ZovsIntervalVarI::saveMinima() {
  // The two minima share one stamp and must be saved together: saving just one would mark the
  // other as saved too, and its old value would be lost on backtracking.
  if (minStamp_ != manager_->getStamp()) {
    manager_->saveValue(&startMin_);
    manager_->saveValue(&endMin_);
    minStamp_ = manager_->getStamp();
  }
}

void ZovsIntervalVarI::saveMaxima() {
  if (maxStamp_ != manager_->getStamp()) {
    manager_->saveValue(&startMax_);
    manager_->saveValue(&endMax_);
    maxStamp_ = manager_->getStamp();
  }
}

void ZovsIntervalVarI::applyWindow(const ZovsIntervalWindow& w) {
  // While the interval is processed its bounds stay put and the whole window is parked;
  // finishProcessing() calls this method again with it.
  if (isProcessing()) {
    scheduler_->getPendingWindow() = w;
    if (!(change_ & PendingWindow)) {
      change_ |= PendingWindow;
      handler_.setState(7);
    }
    return;
  }
  if (w.startMin > startMin_ || w.endMin > endMin_) {
    saveMinima();
    if (w.startMin > startMin_) {
      // The snapshot is not trailed, so after backtracking it may be tighter than the bounds.
      // Taking the minimum corrects it: with a snapshot of 5 and a restored start of 2, raising
      // the start to 4 gives 2, and process() sees the rise.
      previous_.startMin = std::min(previous_.startMin, startMin_);
      startMin_ = w.startMin;
    }
    if (w.endMin > endMin_) {
      previous_.endMin = std::min(previous_.endMin, endMin_);
      endMin_ = w.endMin;
    }
  }
  if (w.startMax < startMax_ || w.endMax < endMax_) {
    saveMaxima();
    if (w.startMax < startMax_) {
      // For maxima the snapshot moves the other way, keeping the widest value since the last
      // processing.
      previous_.startMax = std::max(previous_.startMax, startMax_);
      startMax_ = w.startMax;
    }
    if (w.endMax < endMax_) {
      previous_.endMax = std::max(previous_.endMax, endMax_);
      endMax_ = w.endMax;
    }
  }
  if (w.lengthMin > lengthMin_) {
    // Each length bound has its own stamp, unlike the paired start and end bounds.
    manager_->saveIfStampChanged(&lengthMin_, &lengthMinStamp_);
    previous_.lengthMin = std::min(previous_.lengthMin, lengthMin_);
    lengthMin_ = w.lengthMin;
  }
  if (w.lengthMax < lengthMax_) {
    manager_->saveIfStampChanged(&lengthMax_, &lengthMaxStamp_);
    previous_.lengthMax = std::max(previous_.lengthMax, lengthMax_);
    lengthMax_ = w.lengthMax;
  }
  // BoundsChanged stays set until processing or a reset clears it, so further tightenings in
  // between are merged into the event already queued.
  if (!(change_ & BoundsChanged)) {
    change_ |= BoundsChanged;
    handler_.push();
  }
}

// ---------------------------------------------------------------------------------------------
// Presence

void ZovsIntervalVarI::setPresence(bool present, std::int32_t k, std::int32_t o) {
  std::uint64_t wanted = present ? Present : Absent;
  // Asking for the status already held does nothing, and asking for the opposite fails. A value
  // parked during processing is treated as if it were settled.
  if (status_ & wanted) return;
  if (status_ & (Present | Absent)) failWithCause(k, o);
  if (hasPendingStatus()) {
    if (scheduler_->getPendingPresence() == (present ? 1 : 0)) return;
    failWithCause(k, o);
  }
  manager_->saveValue(&status_);
  status_ |= StatusEvent;
  mark_ |= Modified;
  if (isProcessing()) {
    // The decision waits in the scheduler until finishProcessing(), so the constraints being
    // propagated do not see the status change midway.
    scheduler_->setPendingPresence(present ? 1 : 0);
    return;
  }
  status_ |= wanted;
  handler_.push();
}

void ZovsIntervalVarI::makeAbsentOrFail(std::int32_t k, std::int32_t o) { setPresence(false, k, o); }
void ZovsIntervalVarI::makePresentOrFail(std::int32_t k, std::int32_t o) { setPresence(true, k, o); }

void ZovsIntervalVarI::setInitialPresence(bool present) {
  // No event is pushed here, unlike in setPresence(): the status is simply written for a later
  // initial propagation to pick up.
  if (!isStatusFixed()) {
    if (present) {
      manager_->saveValue(&status_);
      status_ |= Present;
    } else {
      markFinished();
      status_ |= Absent;
    }
    return;
  }
  if (present == isPresent()) return;
  if (isPresent()) {
    markFinished();
    status_ = (status_ & ~static_cast<std::uint64_t>(Present)) | Absent;
  }
  // A contradiction is recorded for later and does not fail at once. A present interval asked to
  // be absent is switched first, while an absent one keeps its status.
  scheduler_->setIntervalCause(this, 1, 3);
  scheduler_->setPendingFailure();
}

void ZovsIntervalVarI::failWithCause(std::int32_t kind, std::int32_t origin) {
  scheduler_->setIntervalCause(this, kind, origin);
  // Callers have no return after this call and would go on to change the status of a decided
  // interval, so they depend on fail() leaving them.
  manager_->fail();
}

void ZovsIntervalVarI::linkPresence(ZovsIntervalVarI* other) {
  scheduler_->getLogNet()->linkEquivalent(literal_, other->literal_, true);
}
void ZovsIntervalVarI::linkOppositePresence(ZovsIntervalVarI* other) {
  scheduler_->getLogNet()->linkEquivalent(literal_, other->literal_, false);
}
void ZovsIntervalVarI::addPresenceImplication(ZovsIntervalVarI* other) {
  // The last two arguments are the presence values on either side: (true, true) reads "if this one
  // is present, so is the other", (true, false) excludes the other, and (false, true) requires it
  // when this one is absent.
  scheduler_->getLogNet()->addImplication(literal_, other->literal_, true, true);
}
void ZovsIntervalVarI::addPresenceExclusion(ZovsIntervalVarI* other) {
  scheduler_->getLogNet()->addImplication(literal_, other->literal_, true, false);
}
void ZovsIntervalVarI::addPresenceCover(ZovsIntervalVarI* other) {
  scheduler_->getLogNet()->addImplication(literal_, other->literal_, false, true);
}

void ZovsIntervalVarI::postPresenceImplication(ZovsIntervalVarI* other, std::int32_t o) {
  // Whatever is already decided is applied directly, including the reverse reading: an absent
  // other makes this one absent. The logical network is used just while both are open, which is
  // when both have something left to decide.
  if (isPresent()) {
    if (!other->isPresent()) other->setPresence(true, 10, o);
    return;
  }
  if (other->isAbsent() && !isAbsent()) {
    setPresence(false, 10, o);
  } else if (!isStatusFixed() && !other->isStatusFixed()) {
    addPresenceImplication(other);
  }
}

void ZovsIntervalVarI::postPresenceExclusion(ZovsIntervalVarI* other, std::int32_t o) {
  if (isPresent()) {
    if (!other->isAbsent()) other->setPresence(false, 10, o);
    return;
  }
  // Exclusion is symmetric, so a present other rules this one out as well.
  if (other->isPresent() && !isAbsent()) {
    setPresence(false, 10, o);
  } else if (!isStatusFixed() && !other->isStatusFixed()) {
    addPresenceExclusion(other);
  }
}

void ZovsIntervalVarI::getLiteralRelation(const ZovsIntervalVarI* other, bool& ifOther, bool& ifThis) const {
  // ifOther means that the presence of the other implies the presence of this one, and ifThis the
  // converse. An interval without a literal yields neither.
  ifOther = ifThis = false;
  if (literal_ < 0 || other->literal_ < 0) return;
  switch (scheduler_->getLogNet()->getRelation(literal_, other->literal_)) {
    case ZovsLogNetI::BImpliesA:
      ifOther = true;
      break;
    case ZovsLogNetI::AImpliesB:
      ifThis = true;
      break;
    case ZovsLogNetI::Equivalent:
      ifOther = ifThis = true;
      break;
    default:
      break;
  }
}

bool ZovsIntervalVarI::getPresenceRelation(const ZovsIntervalVarI* other, bool& ifOther, bool& ifThis) const {
  // The result tells whether both intervals can be present together; here one of them is already
  // out.
  if (isAbsent() || other->isAbsent()) {
    ifOther = ifThis = false;
    return false;
  }
  if (other == this) {
    ifOther = ifThis = true;
    return true;
  }
  if (other->isPresent()) {
    // With the other present, "this implies other" holds trivially, while the converse holds just
    // if this one is known to be present.
    ifOther = isPresent();
    ifThis = true;
    return true;
  }
  if (isPresent()) {
    ifOther = true;
    ifThis = false;
    return true;
  }
  if (literal_ >= 0 && other->literal_ >= 0) {
    int code = scheduler_->getLogNet()->getRelation(literal_, other->literal_);
    // These relations rule out a common presence. The two outputs are not written on this path, so
    // they have meaning just when the result is true.
    if (code == ZovsLogNetI::AtMostOne || code == ZovsLogNetI::Opposite) return false;
  }
  getLiteralRelation(other, ifOther, ifThis);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Links and records

std::int64_t ZovsIntervalVarI::newLinkId() {
  std::int64_t n = linkCounter_;
  scheduler_->addLinkCell(n);
  // The counter is trailed once search has moved past the first interval's stamp, so ids handed
  // out in a branch become free again on backtracking.
  if (scheduler_->getFirstIntervalStamp() < manager_->getStamp()) manager_->saveValue(&linkCounter_);
  ++linkCounter_;
  return n;
}

void ZovsIntervalVarI::releaseLinkId(std::int64_t n) {
  // Ids are given back in stack order: with a counter of 4, releasing id 3 lowers it to 3, whereas
  // releasing id 1 changes nothing.
  if (n + 1 != linkCounter_) return;
  if (scheduler_->getFirstIntervalStamp() < manager_->getStamp()) manager_->saveValue(&linkCounter_);
  linkCounter_ = n;
}

ZovsSchedVarRangeI* ZovsIntervalVarI::makeSizeRange(std::int64_t min, std::int64_t max) {
  return manager_->make<ZovsSchedVarRangeI>(manager_, newLinkId(), min, max, false);
}

void ZovsIntervalVarI::setSizeRange(ZovsSchedVarRangeI* range) { manager_->setReversible(sizeRange_, range); }

// ---------------------------------------------------------------------------------------------
// Events

void ZovsIntervalVarI::pushIntervalAnyway() {
  // This reports a bounds change although no bound moved. During processing the mark would be
  // wiped by finishProcessing() before anybody saw it, hence the exception.
  if (isProcessing()) {
    throw KivsForbiddenAtProcessingVar("Fake delta domain change forbidden while processing", this, ZovsDisplayInterval,
                                       intervalVarSource, "ZovsIntervalVarI::pushIntervalAnyway", 772);
  }
  change_ |= BoundsChanged;
  if (isHandlerIdle()) handler_.push();
  mark_ |= Modified;
}

void ZovsIntervalVarI::touch() {
  // Neither the bounds nor the status bit is set here, so the resulting processing visits
  // constraints and the size range but does not wake the bounds or status demons.
  if (isProcessing()) {
    handler_.setState(7);
  } else if (isHandlerIdle()) {
    handler_.push();
  }
  mark_ |= Modified;
}

void ZovsIntervalVarI::whenBounds(ZovKSRDemonI* demon) {
  if (isAbsent()) return;
  // Fixed bounds alone are not enough to refuse a demon: if the snapshot still differs, the last
  // change has yet to be processed and the demon must hear of it.
  bool frozen = startMin_ == startMax_ && endMin_ == endMax_ && previous_.startMin == previous_.startMax &&
                previous_.endMin == previous_.endMax && previous_.lengthMin == previous_.lengthMax;
  if (frozen) return;
  rangeDemons_.add(manager_, demon);
}

void ZovsIntervalVarI::whenSize(ZovKSRDemonI* demon) {
  // The size demons go to the size range if there is one; otherwise a change of size is a change
  // of length, which the bounds demons cover.
  if (sizeRange_) {
    if (!isAbsent()) sizeRange_->whenRange(manager_, demon);
    return;
  }
  whenBounds(demon);
}

void ZovsIntervalVarI::whenStatus(ZovKSRDemonI* demon) {
  // A decided status whose event is still set has not been delivered yet, so the demon is worth
  // adding.
  if (isStatusFixed() && !(status_ & StatusEvent)) return;
  statusDemons_.add(manager_, demon);
}

// ---------------------------------------------------------------------------------------------
// Internal tightenings

void ZovsIntervalVarI::setAbsent(std::int32_t kind) {
  // This writes the status at once even during processing, so the steps of process() that follow
  // can test isAbsent() and stop.
  if (isPresent()) failWithCause(kind, 8);
  if (isAbsent()) return;
  clearModifiedIfFresh();
  manager_->saveValue(&status_);
  status_ |= Absent | StatusEvent;
  // The time network is told immediately, because its nodes have to stop constraining their
  // neighbours as soon as the interval is out.
  if (startNode_) {
    ZovsTimeNetI* net = scheduler_->getTimeNet();
    net->statusChanged(startNode_);
    net->statusChanged(endNode_);
  }
  pushIfNotProcessing();
}

void ZovsIntervalVarI::increaseStartMin(std::int64_t v) {
  clearModifiedIfFresh();
  // The caller must pass a value above the current minimum, as no test for that is made. A value
  // past the maximum makes the interval absent and leaves the bound as it was.
  if (v > startMax_) return setAbsent(4);
  if (minStamp_ != manager_->getStamp()) {
    manager_->saveValue(&startMin_);
    // The end minimum shares this stamp and has to be saved along with it, unless the end is
    // fixed: raising it then would empty its range, so there is no later change to undo.
    if (endMin_ != endMax_) manager_->saveValue(&endMin_);
    minStamp_ = manager_->getStamp();
  }
  previous_.startMin = std::min(previous_.startMin, startMin_);
  startMin_ = v;
  // Start, end and length are not reconciled here as they are in a window; the arcs between the
  // two time nodes carry the effect from one to the other.
  change_ |= BoundsChanged;
  pushIfNotProcessing();
}

void ZovsIntervalVarI::decreaseStartMax(std::int64_t v) {
  clearModifiedIfFresh();
  // A maximum below the minimum leaves no start, so an optional interval is given up with its last
  // consistent bounds still in place.
  if (v < startMin_) return setAbsent(5);
  if (maxStamp_ != manager_->getStamp()) {
    manager_->saveValue(&startMax_);
    // The end maximum is covered by the same stamp and is skipped just when the end is fixed.
    if (endMin_ != endMax_) manager_->saveValue(&endMax_);
    maxStamp_ = manager_->getStamp();
  }
  previous_.startMax = std::max(previous_.startMax, startMax_);
  startMax_ = v;
  change_ |= BoundsChanged;
  pushIfNotProcessing();
}

void ZovsIntervalVarI::increaseEndMin(std::int64_t v) {
  clearModifiedIfFresh();
  if (v > endMax_) return setAbsent(6);
  if (minStamp_ != manager_->getStamp()) {
    manager_->saveValue(&endMin_);
    // Here the roles are swapped: the end is the bound being moved, and the start minimum is saved
    // with it unless the start is fixed.
    if (startMin_ != startMax_) manager_->saveValue(&startMin_);
    minStamp_ = manager_->getStamp();
  }
  previous_.endMin = std::min(previous_.endMin, endMin_);
  endMin_ = v;
  change_ |= BoundsChanged;
  pushIfNotProcessing();
}

void ZovsIntervalVarI::decreaseEndMax(std::int64_t v) {
  clearModifiedIfFresh();
  if (v < endMin_) return setAbsent(7);
  if (maxStamp_ != manager_->getStamp()) {
    manager_->saveValue(&endMax_);
    // The start maximum goes on the trail together with the end maximum, so that a later
    // decreaseStartMax() under the same stamp need not save it.
    if (startMin_ != startMax_) manager_->saveValue(&startMax_);
    maxStamp_ = manager_->getStamp();
  }
  previous_.endMax = std::max(previous_.endMax, endMax_);
  endMax_ = v;
  change_ |= BoundsChanged;
  pushIfNotProcessing();
}

void ZovsIntervalVarI::increaseLengthMin(std::int64_t v) {
  clearModifiedIfFresh();
  if (v > lengthMax_) return setAbsent(8);
  // No partner has to be saved here, because the length minimum has a stamp to itself.
  manager_->saveIfStampChanged(&lengthMin_, &lengthMinStamp_);
  previous_.lengthMin = std::min(previous_.lengthMin, lengthMin_);
  lengthMin_ = v;
  change_ |= BoundsChanged;
  pushIfNotProcessing();
}

void ZovsIntervalVarI::decreaseLengthMax(std::int64_t v) {
  clearModifiedIfFresh();
  if (v < lengthMin_) return setAbsent(9);
  manager_->saveIfStampChanged(&lengthMax_, &lengthMaxStamp_);
  // As with the other maxima, the snapshot is widened to the value being replaced before that
  // value is overwritten.
  previous_.lengthMax = std::max(previous_.lengthMax, lengthMax_);
  lengthMax_ = v;
  change_ |= BoundsChanged;
  pushIfNotProcessing();
}

// ---------------------------------------------------------------------------------------------
// Processing

void ZovsIntervalVarI::process() {
  // From here until finishProcessing() changes the state, requests through the public setters are
  // parked and not written.
  handler_.setState(6);
  // Before initialization there is just bookkeeping to do; initialPropagate() performs the full
  // first round later.
  if (scheduler_->isInitialized()) {
    propagateToNetworks();
    if (calendar_ && !isAbsent()) {
      auto* ext = sizeRange_ ? sizeRange_->getExtension() : nullptr;
      // The calendar links size to length, so it needs a run when either side moved. It comes
      // after the networks, to work from bounds they may have tightened.
      if ((change_ & BoundsChanged) || (ext && (ext->changes & ZovsSchedVarRangeI::Changed))) calendar_->update(this);
    }
    wakeDemons();
  }
  finishProcessing();
}

void ZovsIntervalVarI::propagateToNetworks() {
  ZovsTimeNetI* net = scheduler_->getTimeNet();
  // A status that was merely parked is not fixed yet; it is announced in the next round, after it
  // has been applied.
  if ((status_ & StatusEvent) && isStatusFixed() && startNode_) {
    net->statusChanged(startNode_);
    net->statusChanged(endNode_);
  }
  if (startNode_ && !isAbsent()) {
    if (startMin_ > previous_.startMin) net->minIncreased(startNode_);
    // The preceding call may itself have raised the end through the length arc, and such a rise is
    // caught here too.
    if (endMin_ > previous_.endMin) {
      std::int64_t s = startMin_;
      net->minIncreased(endNode_);
      if (startMin_ > s && !isAbsent()) {
        std::int64_t e = endMin_;
        net->minIncreased(startNode_);
        // The end pushed the start, and the start has pushed the end again. The two would keep
        // driving each other upward, so the bounds cannot be met.
        if (endMin_ > e) setAbsent(9);
      }
    }
    // Maxima travel backwards in time, so the end is announced before the start.
    if (!isAbsent() && endMax_ < previous_.endMax) net->maxDecreased(endNode_);
    if (!isAbsent() && startMax_ < previous_.startMax) {
      std::int64_t e = endMax_;
      net->maxDecreased(startNode_);
      // The same test for a cycle as for the minima: if the end falls because of the start and
      // then lowers the start again, the interval cannot be kept.
      if (endMax_ < e && !isAbsent()) {
        std::int64_t s = startMax_;
        net->maxDecreased(endNode_);
        if (startMax_ < s) setAbsent(9);
      }
    }
  }
  if (spans_ || alternatives_) propagateToLinkedItems();
  walkConstraints(false);
  // This comes after the constraints, since they may have fixed the last open bound.
  finishedTest();
  if (attached_ && attached_->size() > 0) propagateToDemands();
}

void ZovsIntervalVarI::walkConstraints(bool initial) {
  // Inactive constraints at the head go first; then each inactive one met is unlinked relative to
  // the last active predecessor.
  auto head = [this]() { return reinterpret_cast<ZovsNAryItvCst*>(constraintCell_.value); };
  while (head() && !head()->isActive()) head()->detach(nullptr, this);
  ZovsNAryItvCst* previous = nullptr;
  ZovsNAryItvCst* c = head();
  while (c) {
    if (initial) {
      c->initialPropagate();
    } else {
      c->propagate();
    }
    if (c->isActive()) {
      previous = c;
      c = c->getNext(this);
    } else {
      // The successor is read before detaching, because detach() takes the constraint out of the
      // list. The last active predecessor stays the same, as it is now followed by the next one.
      ZovsNAryItvCst* next = c->getNext(this);
      c->detach(previous, this);
      c = next;
    }
  }
}

void ZovsIntervalVarI::finishedTest() {
  // The bit is trailed, so an interval is reported finished once in a branch and again if
  // backtracking reopened it.
  if (status_ & Finished) return;
  // With start and end fixed the length follows from them, so it needs no test of its own.
  if (isAbsent() || (isPresent() && startMin_ == startMax_ && endMin_ == endMax_)) {
    markFinished();
    scheduler_->noteIntervalFinished();
  }
}

void ZovsIntervalVarI::wakeDemons() {
  // A status parked during this round is still open at this point, so its demons wait for the
  // round that follows.
  if ((status_ & StatusEvent) && isStatusFixed()) {
    if (!statusDemons_.empty()) handler_.runDemons(statusDemons_, manager_->getQueue()->getStamp());
  }
  if ((change_ & BoundsChanged) && !rangeDemons_.empty() && !isAbsent())
    handler_.runDemons(rangeDemons_, manager_->getQueue()->getStamp());
  // The size range has to wake its demons before finishProcessing() commits it and its pending
  // changes are settled.
  if (!isAbsent() && sizeRange_) sizeRange_->propagate(manager_);
  if (callbacks_) ZovCallbackList::fire(manager_, callbacks_);
}

void ZovsIntervalVarI::addCallback(const ZovCallbackEntry& entry) { ZovCallbackList::add(manager_, callbacks_, entry); }

void ZovsIntervalVarI::removeCallback(const ZovCallbackEntry& entry) {
  ZovCallbackList::removeIfPresent(manager_, callbacks_, entry);
}

void ZovsIntervalVarI::removeCallbackReversibly(const ZovCallbackEntry& entry) {
  // The list is searched first, so removing an entry that is not there leaves no work on the
  // trail.
  if (ZovCallbackList::contains(callbacks_, entry)) ZovCallbackList::removeReversibly(manager_, callbacks_, entry);
}

void ZovsIntervalVarI::addCallbackDuringSearch(const ZovCallbackEntry& entry) {
  // Saving the head of the list lets backtracking drop an entry added in the middle of a search.
  manager_->saveValue(&callbacks_);
  ZovCallbackList::add(manager_, callbacks_, entry);
}

void ZovsIntervalVarI::addMapLink(void* map, std::int64_t value, bool first, bool second) {
  auto* link = manager_->make<MapLink>();
  *link = MapLink{this, map, value, (second ? 0x1u : 0u) | (first ? 0x2u : 0u), getMapLinks()};
  // The new link already points to the former head, so one trailed store puts it in front, and
  // backtracking to the old head unlinks it.
  mapLinks_.setValue(manager_, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(link)));
}

void ZovsIntervalVarI::endSolveCleanup() {
  if (callbacks_) ZovCallbackList::release(manager_, callbacks_);
  if (attached_) ZovsDemandI::releaseHeightDemons(attached_);
}

void ZovsIntervalVarI::finishProcessing() {
  // This has to be read before change_ is cleared below, or the parked window would be forgotten.
  bool windowPending = (change_ & PendingWindow) != 0;
  bool statusPending = false;
  if (status_ & StatusEvent) {
    // An event without a decided status means that the decision was parked while the interval was
    // being processed.
    if (!isStatusFixed()) statusPending = true;
    status_ &= ~static_cast<std::uint64_t>(StatusEvent);
  }
  // The snapshot is renewed before the parked window is applied, so that the changes in that
  // window count as new ones in the next round.
  if (change_ & BoundsChanged) previous_.load(this);
  change_ &= Counted;
  // The processing state ends here, so that applyWindow() below writes the bounds instead of
  // parking them again.
  handler_.setState(handler_.getState() & 4);
  bool conditional = false;
  if (sizeRange_) {
    auto* ext = sizeRange_->getExtension();
    conditional = ext && (ext->changes & ZovsSchedVarRangeI::Conditional);
    sizeRange_->commit();
  }
  // The presence goes first: if the interval turns out absent, its parked window and the parked
  // size narrowing are dropped.
  applyPendingStatus(statusPending, windowPending);
  if (conditional && !isAbsent()) sizeRange_->applyLinkCell(this, 1);
  if (attached_ && attached_->size() > 0) finishDemands();
}

void ZovsIntervalVarI::applyPendingStatus(bool statusPending, bool windowPending) {
  if (statusPending) {
    bool present = scheduler_->getPendingPresence() != 0;
    // The event bit was cleared by the caller and is set again here, so the round pushed below
    // announces the decision.
    status_ |= (present ? Present : Absent) | StatusEvent;
    scheduler_->setPendingPresence(1);
    handler_.push();
    if (!present) {
      // The window belongs to the scheduler and is reused, so it has to be widened again even when
      // its contents are thrown away.
      if (windowPending) scheduler_->getPendingWindow().init();
      return;
    }
  }
  if (windowPending) {
    // The window is copied before being widened, as applyWindow() takes a reference and would
    // otherwise read the widened bounds.
    ZovsIntervalWindow w = scheduler_->getPendingWindow();
    scheduler_->getPendingWindow().init();
    applyWindow(w);
  }
}

void ZovsIntervalVarI::reset() {
  handler_.setState(0);
  // The snapshot is not reloaded here. The setters fold the current bounds into it at the next
  // change, which makes up for bounds restored by backtracking.
  change_ &= Counted;
  if (sizeRange_) sizeRange_->clearChanges();
  // The changes the demands' height ranges deferred to the end of this interval's processing go
  // with it: a narrowing kept there would be applied at the next processing, long after it held.
  if (attached_)
    for (std::int64_t i = 0; i < attached_->size(); ++i)
      if (ZovsSchedVarRangeI* range = static_cast<ZovsDemandI*>((*attached_)[i])->getHeightRange())
        range->clearChanges();
}

void ZovsIntervalVarI::endOfPropagation() {
  // However many changes were made in a propagation, the scheduler is notified once, when the
  // queue has settled.
  if (mark_ & Modified) {
    scheduler_->noteIntervalChange();
    mark_ &= ~static_cast<std::uint64_t>(Modified);
  }
  // Waiting decisions are woken just for a present interval; for an optional one the mark stays
  // until its presence is decided.
  if (isPresent() && (mark_ & SearchRequeue)) {
    scheduler_->wakeWaitingDecisions(this);
    mark_ &= ~static_cast<std::uint64_t>(SearchRequeue);
  }
}

void ZovsIntervalVarI::initialPropagate() {
  if (isPresent() && isAbsent()) failWithCause(1, 2);
  // A status decided before this point, for example by setInitialPresence(), has not reached the
  // logical network yet.
  if (literal_ >= 0 && isStatusFixed()) scheduler_->getLogNet()->fixLiteral(literal_, isPresent());
  if (startNode_) {
    ZovsTimeNetI* net = scheduler_->getTimeNet();
    net->statusChanged(startNode_);
    net->statusChanged(endNode_);
    // All four bounds are announced without looking at the snapshot, which was loaded from the
    // initial bounds and would show no change.
    if (!isAbsent()) {
      net->minIncreased(startNode_);
      net->minIncreased(endNode_);
      net->maxDecreased(startNode_);
      net->maxDecreased(endNode_);
    }
  }
  if (calendar_ && !isAbsent()) calendar_->initialize(this);
  walkConstraints(true);
  finishedTest();
}

// ---------------------------------------------------------------------------------------------
// Time nodes and precedences

void ZovsIntervalVarI::createTimeNodes() {
  startNode_ = manager_->make<ZovsIntervalStartNodeI>(manager_, this);
  endNode_ = manager_->make<ZovsIntervalEndNodeI>(manager_, this);
  ZovsTimeNetI* net = scheduler_->getTimeNet();
  net->addNode(startNode_);
  net->addNode(endNode_);
  ZovsTimeNetArcI* forward;
  ZovsTimeNetArcI* backward;
  // A fixed length cannot change during search, so constants do: a length of 5 gives arcs of +5
  // and -5, which hold the end at exactly start + 5. Otherwise the arcs refer to the interval and
  // follow its length bounds.
  if (lengthMin_ == lengthMax_) {
    forward = manager_->make<ZovsIntervalVarIntDurArcI>(lengthMin_);
    backward = manager_->make<ZovsIntervalVarIntDurArcI>(-lengthMin_);
  } else {
    forward = manager_->make<ZovsIntervalVarDurArcI>(this, true);
    backward = manager_->make<ZovsIntervalVarDurArcI>(this, false);
  }
  net->addArc(startNode_, endNode_, forward);
  net->addArc(endNode_, startNode_, backward);
}

void ZovsIntervalVarI::addArc(int kind, ZovsIntervalVarI* other, std::int64_t d, bool equal) {
  bool bImpliesA, aImpliesB;
  scheduler_->getPrecedenceStatus(other, this, bImpliesA, aImpliesB);
  // If each presence implies the other, a bound can always be passed on, so the full arcs serve.
  // In other cases the conditional ones are used.
  bool full = bImpliesA && aImpliesB;
  auto make = [&](std::int64_t delay) -> ZovsTimeNetArcI* {
    if (full) return manager_->make<ZovsTimeNetIntDelayFullArcI>(delay);
    return manager_->make<ZovsTimeNetIntDelayCondArcI>(delay);
  };
  // Bit 1 of the kind selects the start of this interval and bit 4 the start of the other; a clear
  // bit selects the end.
  ZovsTimeNetNodeI* from = (kind & 1) ? static_cast<ZovsTimeNetNodeI*>(startNode_) : endNode_;
  ZovsTimeNetNodeI* to = (kind & 4) ? static_cast<ZovsTimeNetNodeI*>(other->startNode_) : other->endNode_;
  ZovsTimeNetI* net = scheduler_->getTimeNet();
  ZovsTimeNetArcI* first = make(d);
  // An equality is two inequalities: from + d <= to and to - d <= from. With d = 3 the second arc
  // has a delay of -3.
  ZovsTimeNetArcI* second = equal ? make(-d) : nullptr;
  net->addArc(from, to, first);
  if (second) net->addArc(to, from, second);
}

void ZovsIntervalVarI::addPrecedence(int kind, ZovsIntervalVarI* other, std::int64_t d) {
  if (isAbsent() || other->isAbsent()) return;
  if (other == this) {
    // When the same end of one interval is compared with itself the times cancel out, leaving d <=
    // 0 or d = 0. A start compared with its own end is a real restriction on the length and goes
    // through the arcs.
    bool before = kind == EndBeforeEnd || kind == StartBeforeStart;
    bool equal = kind == EndAtEnd || kind == StartAtStart;
    if (before || equal) {
      if ((before && d <= 0) || (equal && d == 0)) return;
      // The relation cannot hold, so the interval may not be present. As in emptyWindow(), the
      // outcome depends on whether its presence is settled, parked or open.
      if (isPresent()) failWithCause(10, 8);
      if (hasPendingStatus()) {
        if (scheduler_->getPendingPresence() == 1) failWithCause(10, 8);
        return;
      }
      manager_->saveValue(&status_);
      status_ |= StatusEvent;
      mark_ |= Modified;
      if (isProcessing()) {
        scheduler_->setPendingPresence(0);
      } else {
        status_ |= Absent;
        handler_.push();
      }
      return;
    }
  }
  addArc(kind, other, d, (kind & 2) != 0);
}

void ZovsIntervalVarI::addExpressionPrecedence(int kind, ZovsIntervalVarI* other, ZovKSRIntExpI* x) {
  if (isAbsent() || other->isAbsent()) return;
  if (other == this) {
    bool before = kind == EndBeforeEnd || kind == StartBeforeStart;
    bool equal = kind == EndAtEnd || kind == StartAtStart;
    if (before || equal) {
      // The relation to itself reduces to the delay: x <= 0 (x = 0) when the interval is present,
      // p x <= 0 (p x = 0) with p its 0/1 presence otherwise.
      ZovKSRIntExpI* e = x;
      if (!isPresent()) {
        auto* execute = manager_->make<ZovsExecuteI>(manager_, this);
        e = ZovKSRIntExp::times(execute->getBooleanVar(), x);
      }
      manager_->add(equal ? ZovKSREqCst(e, 0) : ZovKSRLeCst(e, 0));
      return;
    }
  }
  // Here the full arcs require both intervals to be present already; an implication between two
  // optional ones is not looked up, unlike in addArc().
  bool full = isPresent() && other->isPresent();
  ZovsTimeNetNodeI* from = (kind & 1) ? static_cast<ZovsTimeNetNodeI*>(startNode_) : endNode_;
  ZovsTimeNetNodeI* to = (kind & 4) ? static_cast<ZovsTimeNetNodeI*>(other->startNode_) : other->endNode_;
  ZovsTimeNetI* net = scheduler_->getTimeNet();
  auto make = [&](bool reversed) -> ZovsTimeNetArcI* {
    if (full) return manager_->make<ZovsTimeNetIntExpFullArcI>(x, reversed);
    return manager_->make<ZovsTimeNetIntExpCondArcI>(x, reversed);
  };
  net->addArc(from, to, make(false));
  // An equality needs the reverse arc as well, built on the same expression with its sign
  // reversed.
  if (kind & 2) net->addArc(to, from, make(true));
}

void ZovsIntervalVarI::postPrecedence(int kind, ZovsIntervalVarI* other, std::int64_t d, bool withGraphs) {
  // The queue is held back so that the arc and the resource orders are all in place before any of
  // them is propagated.
  manager_->getQueue()->freeze();
  // Just the relation from end to start puts one interval wholly before the other, and a common
  // resource is possible only if both have demands.
  if (kind == EndBeforeStart && other != this && attached_ && other->attached_)
    d = updateItemsOfPrecedence(other, d, withGraphs);
  addPrecedence(kind, other, d);
  manager_->getQueue()->unfreeze();
}

// This interval's end comes before other's start: for each resource that holds an item of both,
// the delay grows to the transition distance between the two items (when the items and the
// resource are of one kind), and the resource's precedence graph learns the order, which its
// transition and edge-finding constraints are told of. Two intervals that may both be of length 0
// without a positive delay may meet at one time, where a resource may order them either way: the
// relation then orders no resource's items.
std::int64_t ZovsIntervalVarI::updateItemsOfPrecedence(ZovsIntervalVarI* other, std::int64_t d, bool withGraphs) {
  // This has to come before the loop, where getDecisionItem() is asked for the item of this
  // interval on each resource.
  scheduler_->setCurrentDecisionInterval(this);
  if (d <= 0 && getLengthMin() == 0 && other->getLengthMin() == 0) return d;
  for (std::int64_t k = 0; k < other->attached_->size(); ++k) {
    auto* s = static_cast<ZovsDemandI*>((*other->attached_)[k]);
    ZovsResourceI* owner = s->getResource();
    ZovsDemandI* m = owner ? owner->getDecisionItem() : nullptr;
    // A resource without an item of this interval has nothing to order.
    if (!m || m == s) continue;
    const std::uint64_t kindBit = ZovsDemandI::ConstraintDemand;
    // Distances apply between two items of one kind, and that kind has to match the resource:
    // constraint demands for a state resource, the others elsewhere.
    const bool sameKind = (s->getFlags() & kindBit) == (m->getFlags() & kindBit) &&
                          ((s->getFlags() & kindBit) != 0) == ((owner->getFlags() & ZovsResourceI::StateResource) != 0);
    if (auto* t = static_cast<const ZovsTransitionTimeI*>(owner->getAnySuccessorTransition()); t && sameKind)
      d = std::max(d, t->getDistance(m, s));
    // A negative delay still lets the two intervals overlap, so no order follows from it. The test
    // uses the delay as grown so far, and items without a node are not in the graph.
    if (!withGraphs || d < 0 || m->getNodeIndex() < 0 || s->getNodeIndex() < 0) continue;
    ZovsPrecGraphCtI* graph = ZovsPrecGraphCtOf(owner);
    if (!graph) continue;
    graph->addPrecedence(m, s);
    auto* transition = static_cast<ZovsPrecGraphTransitionCtI*>(owner->getConstraint(ZovsResourceI::TransitionSlot));
    // The graph does not wake these constraints here, so each has to be told that a new order may
    // let it deduce more.
    if (transition && !transition->isOff()) transition->push();
    if (auto* edgeFinder = owner->getConstraint(ZovsResourceI::EdgeFinderSlot))
      static_cast<ZovsEdgeFinderCtI*>(edgeFinder)->wakePrecedenceEnergy();
  }
  return d;
}

void ZovsIntervalVarI::addTimeRelation(ZovsIntervalVarI* other, bool fromStart, bool toStart, bool equal,
                                       std::int64_t d) {
  // The three choices become the kind bits that addArc() reads: start to start with equality is 1
  // + 4 + 2 = 7, and end before start is 4.
  addPrecedence((fromStart ? 1 : 0) | (toStart ? 4 : 0) | (equal ? 2 : 0), other, d);
}
