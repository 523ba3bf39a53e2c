/*
 * Keeps an integer range of an interval variable, narrows it under the trail and informs its
 * watchers. A setter request that leaves no value makes the interval absent. While the interval's
 * handler is in its conditional state, requests gather in a scheduler link cell instead of the
 * range, and applyLinkCell brings them in later. The flag bits in the extension drive the cycle: a
 * narrowing sets Changed, propagate or runUnwatched runs the watchers, and commit or
 * commitForWatchers takes the current bounds as the new previous ones.
 */
#include <algorithm>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"

namespace {
bool isConditional(const ZovsIntervalVarI* interval) { return (interval->getHandler()->getState() & 2) != 0; }
void makeAbsent(ZovsIntervalVarI* interval, std::int32_t code1, std::int32_t code2) {
  interval->setPresence(false, code1, code2);
}
}  // namespace

ZovsSchedVarRangeI::ZovsSchedVarRangeI(ZovManagerI* manager, std::int64_t link, std::int64_t min, std::int64_t max,
                                       bool closed)
    : min_(min), max_(max), ext_(nullptr) {
  // A closed or already fixed range gets no extension: the setters can then only test it for
  // emptiness, and whenRange keeps no demon.
  if (!closed && min < max) {
    ext_ = manager->make<Extension>();
    // Starting at the current stamp means that narrowings made before the stamp moves on are not
    // trailed.
    ext_->stamp = manager->getStamp();
    ext_->changes = 0;
    ext_->previousMin = min;
    ext_->previousMax = max;
    ext_->link = link;
    ext_->demandIndex = -1;
    ext_->demons.init();
    ext_->callbacks = nullptr;
  }
}

std::int64_t ZovsSchedVarRangeI::getValue() const {
  if (min_ == max_) return min_;
  throw KivsNotInstantiatedTIException("Interval is not instantiated", static_cast<const KivExtractableI*>(nullptr),
                                       "../../../src/zovsschedi", "ZovsSchedVarRangeI::getValue", 2728);
}

// Trails both bounds at most once per stamp, so it must run before a bound is written. The
// extension must exist; its flags and previous bounds are not trailed here.
void ZovsSchedVarRangeI::save(ZovManagerI* manager) {
  if (ext_->stamp == manager->getStamp()) return;
  ext_->stamp = manager->getStamp();
  manager->saveValue(&min_);
  manager->saveValue(&max_);
}

void ZovsSchedVarRangeI::markChanged(ZovsIntervalVarI* interval) {
  // Only the first change since the last commit touches the interval; later ones just move the
  // bounds.
  if (ext_->changes & Changed) return;
  ext_->changes |= Changed;
  interval->touch();
}

void ZovsSchedVarRangeI::narrowCell(ZovsIntervalVarI* interval, std::int64_t a, std::int64_t b, std::int32_t code1,
                                    std::int32_t code2) {
  ZovsSchedulerI* s = interval->getScheduler();
  // Without the Conditional bit the cell may hold values from an earlier round, so it is
  // restarted. With range [0, 10], setMax to 6 first loads [0, 10] and then meets [0, 6].
  bool reset = (ext_->changes & Conditional) == 0;
  if (reset) {
    // The cell starts from the current range, then meets the request.
    if (!s->narrowLinkCell(ext_->link, min_, max_, true) || !s->narrowLinkCell(ext_->link, a, b, false)) {
      makeAbsent(interval, code1, code2);
      return;
    }
  } else if (!s->narrowLinkCell(ext_->link, a, b, false)) {
    makeAbsent(interval, code1, code2);
    return;
  }
  if (reset) {
    ext_->changes |= Conditional;
    interval->touch();
  }
}

void ZovsSchedVarRangeI::setMax(ZovsIntervalVarI* interval, std::int64_t v, std::int32_t code1, std::int32_t code2) {
  if (v < min_) return makeAbsent(interval, code1, code2);
  if (!ext_ || v >= max_) return;
  if (isConditional(interval)) return narrowCell(interval, min_, v, code1, code2);
  ZovManagerI* m = interval->getManager();
  save(m);
  // Keeps the widest bound since the last commit: from a committed 10, narrowing to 8 and then to
  // 5 leaves previousMax at 10.
  ext_->previousMax = std::max(ext_->previousMax, max_);
  max_ = v;
  markChanged(interval);
}

void ZovsSchedVarRangeI::setMin(ZovsIntervalVarI* interval, std::int64_t v, std::int32_t code1, std::int32_t code2) {
  if (v > max_) return makeAbsent(interval, code1, code2);
  if (!ext_ || v <= min_) return;
  if (isConditional(interval)) return narrowCell(interval, v, max_, code1, code2);
  ZovManagerI* m = interval->getManager();
  save(m);
  ext_->previousMin = std::min(ext_->previousMin, min_);
  min_ = v;
  markChanged(interval);
}

void ZovsSchedVarRangeI::setRange(ZovsIntervalVarI* interval, std::int64_t a, std::int64_t b, std::int32_t code1,
                                  std::int32_t code2) {
  // Tested before the extension, so even a fixed range reacts: [4, 4] asked for [5, 9] makes the
  // interval absent.
  if (b < a || a > max_ || b < min_) return makeAbsent(interval, code1, code2);
  if (!ext_ || (min_ >= a && max_ <= b)) return;
  if (isConditional(interval)) return narrowCell(interval, a, b, code1, code2);
  ZovManagerI* m = interval->getManager();
  save(m);
  ext_->previousMin = std::min(ext_->previousMin, min_);
  ext_->previousMax = std::max(ext_->previousMax, max_);
  min_ = std::max(min_, a);
  max_ = std::min(max_, b);
  markChanged(interval);
}

// A range built without an extension gets one on demand, attached reversibly so that backtracking
// detaches it again.
std::int64_t ZovsSchedVarRangeI::ensureLink(ZovsIntervalVarI* interval) {
  if (ext_) return ext_->link;
  ZovManagerI* m = interval->getManager();
  auto* ext = m->make<Extension>();
  ext->stamp = m->getStamp();
  ext->changes = 0;
  ext->previousMin = min_;
  ext->previousMax = max_;
  ext->link = interval->newLinkId();
  ext->demandIndex = -1;
  ext->demons.init();
  ext->callbacks = nullptr;
  m->setReversible(ext_, ext);
  return ext_->link;
}

// Returns 1 only when the request is void and the handler is not conditional; a void request does
// not by itself make the interval absent.
std::int64_t ZovsSchedVarRangeI::setDemandRange(ZovsIntervalVarI* interval, std::int64_t a, std::int64_t b,
                                                std::int32_t code1, std::int32_t code2, bool checkLength) {
  std::int64_t f = std::min(b, max_);
  // Negative requests are cut at zero: range [2, 8] asked for [-3, 5] gives g = 2 and f = 5.
  std::int64_t g = std::max(min_, std::max<std::int64_t>(a, 0));
  bool isVoid = f < g || f <= 0 || (checkLength && !interval->isAbsent() && interval->getLengthMax() <= 0);
  ZovsSchedulerI* s = interval->getScheduler();
  bool conditional = isConditional(interval);
  if (conditional && ext_ && (ext_->changes & Conditional)) {
    ZovsLinkCell* cell = s->getLinkCell(ext_->link);
    if (cell->closed) return 0;
    if (!isVoid) {
      // The pending cell may be tighter than the range, so the request must also meet it; no
      // positive value left in common makes the request void.
      std::int64_t lo = std::max({g, cell->min, static_cast<std::int64_t>(0)});
      std::int64_t hi = std::min(f, std::max<std::int64_t>(cell->max, 0));
      if (lo <= hi && hi > 0) {
        setRange(interval, lo, hi, code1, code2);
        return 0;
      }
      isVoid = true;
    }
  } else if (!isVoid) {
    setRange(interval, g, f, code1, code2);
    return 0;
  }
  if (!conditional) {
    if (!ext_) return 1;
    ZovManagerI* m = interval->getManager();
    save(m);
    ext_->previousMin = std::min(ext_->previousMin, min_);
    ext_->previousMax = std::max(ext_->previousMax, max_);
    // A void demand collapses the range onto its minimum, and marks the change even if the range
    // was already fixed.
    max_ = min_;
    markChanged(interval);
    return 1;
  }
  // In the conditional state the range itself stays untouched: the void is recorded as a closed
  // cell on the current minimum, and later demand requests leave that cell alone.
  std::int64_t link = ensureLink(interval);
  ZovsLinkCell* cell = s->getLinkCell(link);
  if ((ext_->changes & Conditional) && cell->closed) return 0;
  *cell = ZovsLinkCell{min_, min_, 1};
  if (!(ext_->changes & Conditional)) {
    ext_->changes |= Conditional;
    interval->touch();
  }
  return 0;
}

// Returns true when the cell was closed, which tells the caller that a void demand was recorded.
bool ZovsSchedVarRangeI::applyLinkCell(ZovsIntervalVarI* interval, std::int32_t code) {
  ZovsLinkCell* cell = interval->getScheduler()->getLinkCell(ext_->link);
  if (!cell->closed) {
    setRange(interval, cell->min, cell->max, code, 7);
    return false;
  }
  if (!(min_ == cell->min && max_ == cell->max)) setRange(interval, cell->min, cell->max, code, 7);
  return true;
}

void ZovsSchedVarRangeI::commit() {
  if (!ext_) return;
  if (ext_->changes & Changed) {
    ext_->changes &= ~static_cast<std::uint64_t>(Changed);
    ext_->previousMin = min_;
    ext_->previousMax = max_;
  }
  ext_->changes &= ~static_cast<std::uint64_t>(Conditional);
}

void ZovsSchedVarRangeI::commitForWatchers() {
  if (!ext_ || !(ext_->changes & Changed)) return;
  // Changed becomes Unwatched, so the watchers are still owed a run while a new narrowing can mark
  // the range afresh.
  ext_->changes = (ext_->changes & ~static_cast<std::uint64_t>(Changed)) | Unwatched;
  ext_->previousMin = min_;
  ext_->previousMax = max_;
}

bool ZovsSchedVarRangeI::runUnwatched(ZovsIntervalVarI* interval, std::int32_t code) {
  if (!ext_) return false;
  const std::uint64_t held = ext_->changes & (Unwatched | Conditional);
  // Cleared before the watchers run; clearing afterwards would wipe the marks of their own
  // narrowings.
  ext_->changes &= ~held;
  // A narrowing by a watcher is a change of its own: it marks the range and touches the interval.
  if ((held & Unwatched) && !interval->isAbsent()) runWatchers(interval->getManager());
  if (!(held & Conditional) || interval->isAbsent()) return false;
  return applyLinkCell(interval, code);
}

void ZovsSchedVarRangeI::clearChanges() {
  // Drops the marks without resetting the previous bounds, unlike commit.
  if (ext_) ext_->changes &= ~static_cast<std::uint64_t>(Changed | Conditional | Unwatched);
}

void ZovsSchedVarRangeI::propagate(ZovManagerI* manager) {
  if (!ext_ || !(ext_->changes & Changed)) return;
  runWatchers(manager);
}

void ZovsSchedVarRangeI::runWatchers(ZovManagerI* manager) {
  // Size and start are read again at each step, so the list may grow while a demon runs.
  for (std::int64_t i = 0; i < ext_->demons.size(); ++i) ext_->demons.begin()[i]->run();
  if (ext_->callbacks) ZovCallbackList::fire(manager, ext_->callbacks);
}

void ZovsSchedVarRangeI::addCallback(ZovManagerI* manager, const ZovCallbackEntry& entry) {
  ZovCallbackList::add(manager, ext_->callbacks, entry);
}

void ZovsSchedVarRangeI::whenRange(ZovManagerI* manager, ZovKSRDemonI* demon) {
  if (!ext_) return;
  // A fixed range accepts a demon only while a change is still waiting to be announced.
  if (min_ < max_ || (ext_->changes & Changed)) ext_->demons.add(manager, demon);
}
