// The state timetable constraint: the resource global constraint of a state-function resource,
// which writes the window requirements into the timetable, follows the interval demands, and runs
// the pending demands against the part of the timetable that changed.
#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/state_function.h"
#include "zovp/sched/transition_time.h"

namespace {

using Cell = ZovsStateTTCell;
using R = ZovsFlaggedRange;

// Links the timetable's change list to the constraint: post() appends one instance to the list's
// demons, and each run goes straight to propagateChanges().
class ZovsStateTTDemonI : public ZovKSRDemonI {
public:
  ZovsStateTTDemonI(ZovManagerI* manager, ZovsStateTimetableConstraintI* constraint)
      : ZovKSRDemonI(manager), constraint_(constraint) {}
  void propagate() override { constraint_->propagateChanges(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovsStateTTDemon"); }

private:
  // Held as a plain pointer; this class does not delete it.
  ZovsStateTimetableConstraintI* constraint_;
};

// True only when the span reaches both ends of the horizon. For intervals, callers pass the latest
// start and the earliest end, so a true answer holds wherever the interval is finally placed.
bool coversHorizon(std::int64_t start, std::int64_t end) { return start <= -ZovsHorizon && end >= ZovsHorizon; }

}  // namespace

ZovsStateTimetableConstraintI::ZovsStateTimetableConstraintI(ZovsResourceI* resource)
    : ZovsTimetableConstraintI(resource) {}

std::ostream& ZovsStateTimetableConstraintI::display(std::ostream& os) const {
  return displayAs(os, "State Constraint[");
}

void ZovsStateTimetableConstraintI::post() {
  ZovManagerI* m = resource_->getManager();
  ZovsStateTimetableI* t = tt();
  // The demon is attached before anything below writes to the timetable.
  t->getChanges().demons.append(m, m->make<ZovsStateTTDemonI>(m, this));
  const ZovsStateTransitionTimeI* transition = t->getTransition();
  // With a transition matrix, states run from 0 to its largest state over the whole timetable;
  // without one, only negative states are excluded.
  t->restrictStates(0, ZovsTTLast, 0, transition ? transition->getMaxState() : INT64_MAX, false, false, false);
  ZovRevPtrStack& fixed = resource_->getConstConstraintDemands();
  for (std::int64_t i = 0; i < fixed.size(); ++i) addWindowRequirement(static_cast<ZovsConstDemandI*>(fixed[i]));
  ZovRevPtrStack& demands = resource_->getIntervalConstraintDemands();
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(demands[i]);
    if (d->isStateDemand()) initDemand(d);
  }
  if (readsTimes()) noteTimesReadOfEvery();
}

// Whether the transition distances rule out a time of an interval on the function without pushing
// the interval past it, so that the time search must not wait for a push there. Distances that break
// the triangle inequality bound no interval from its neighbours (a segment in between might shorten
// a transition): a time too close to a neighbour just fails. A requirement that leaves its
// segment's state open (a range of states, or any state) is bounded by the least distance into and
// out of every state: a time of a neighbouring interval that the state chosen later keeps clear is
// ruled out only then, once the times are set.
bool ZovsStateTimetableConstraintI::readsTimes() const {
  const ZovsStateTransitionTimeI* transition = tt()->getTransition();
  if (!transition) return false;
  if (!transition->satisfiesTriangle()) return true;
  ZovRevPtrStack& fixed = resource_->getConstConstraintDemands();
  for (std::int64_t i = 0; i < fixed.size(); ++i) {
    auto* f = static_cast<const ZovsConstDemandI*>(fixed[i]);
    const std::uint64_t g = f->getFlags();
    // A window that demands no state at all leaves no state open, so it is passed over like one
    // that is not a state demand.
    if (!(g & ZovsDemandFlags::StateDemand) || (g & ZovsDemandFlags::StateNone)) continue;
    if (!(g & ZovsDemandFlags::StateRange)) return true;
    // State bounds are unsigned, so they are capped at INT64_MAX before the cast; a larger value
    // would otherwise turn negative and upset the comparisons.
    const std::int64_t lo = static_cast<std::int64_t>(std::min<std::uint64_t>(f->getStateLow(), INT64_MAX));
    const std::int64_t hi = static_cast<std::int64_t>(std::min<std::uint64_t>(f->getStateHigh(), INT64_MAX));
    // After clipping to the matrix, at least two states must remain for the choice to be open. A
    // range of 3 to 9 with a largest state of 3 leaves only state 3, and 3 < 3 is false.
    if (std::max<std::int64_t>(lo, 0) < std::min(hi, transition->getMaxState())) return true;
  }
  ZovRevPtrStack& demands = resource_->getIntervalConstraintDemands();
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    auto* d = static_cast<const ZovsDemandI*>(demands[i]);
    if (!d->isStateDemand()) continue;
    const ZovsStateDemandView v(d, transition);
    if (!v.noState && (!v.ranged || v.low < v.high)) return true;
  }
  return false;
}

// Marks the intervals of all state demands, not just those with an open state, because one open
// requirement can rule out times of its neighbours.
void ZovsStateTimetableConstraintI::noteTimesReadOfEvery() const {
  ZovRevPtrStack& demands = resource_->getIntervalConstraintDemands();
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(demands[i]);
    if (d->isStateDemand()) d->getInterval()->noteTimesRead();
  }
}

// Writes one fixed window into the timetable, as no state, as a range of states, as a constant
// segment, or as the last two together. Both post() and onConstDemandAdded() come through here.
void ZovsStateTimetableConstraintI::addWindowRequirement(ZovsConstDemandI* f) {
  std::uint64_t flags = f->getFlags();
  if (!(flags & ZovsDemandFlags::StateDemand)) return;
  ZovsStateTimetableI* t = tt();
  std::int64_t s = f->getStart(), e = f->getEnd();
  // The window excludes its end, while timetable positions include theirs, hence e - 1: a window
  // from 10 to 15 covers times 10 to 14. Parts outside the timetable are cut off, and a window
  // with nothing left is ignored.
  std::int64_t first = std::max<std::int64_t>(ZovsStateTimetableI::toInternal(s), 0);
  std::int64_t last = std::min(ZovsStateTimetableI::toInternal(e - 1), ZovsTTLast);
  if (last < first) return;
  // No state takes precedence: range and constancy flags on the same window are not looked at.
  if (flags & ZovsDemandFlags::StateNone) {
    t->setNoState(first, last, true, true);
    return;
  }
  bool constant = (flags & ZovsDemandFlags::StateConstant) != 0;
  if (flags & ZovsDemandFlags::StateRange) {
    std::int64_t lo = static_cast<std::int64_t>(std::min<std::uint64_t>(f->getStateLow(), INT64_MAX));
    std::int64_t hi = static_cast<std::int64_t>(std::min<std::uint64_t>(f->getStateHigh(), INT64_MAX));
    if (const ZovsStateTransitionTimeI* transition = t->getTransition()) {
      lo = std::max<std::int64_t>(lo, 0);
      hi = std::min(hi, transition->getMaxState());
    }
    // Clipping can empty the range: 5 to 8 with a largest state of 4 gives lo 5 and hi 4, so no
    // state can satisfy the window.
    if (lo > hi) t->fail(21, first, last);
    t->restrictStates(first, last, lo, hi, constant, true, true);
  }
  if (constant) {
    // An alignment is kept only if that border survived the clipping. Where the window was cut at
    // the edge of the timetable, its true border lies outside, and no segment border may be
    // required at the cut.
    bool sa = (flags & ZovsDemandFlags::StateStartAligned) && first == ZovsStateTimetableI::toInternal(s);
    bool ea = (flags & ZovsDemandFlags::StateEndAligned) && last == ZovsStateTimetableI::toInternal(e - 1);
    t->requireConstant(first, last, sa, ea, last - first + 1, INT64_MAX, true, true);
  }
}

// A new window can leave a state open where none was before, so the question of noting times is
// asked again.
void ZovsStateTimetableConstraintI::onConstDemandAdded(ZovsConstDemandI* f) {
  addWindowRequirement(f);
  if (readsTimes()) noteTimesReadOfEvery();
}

void ZovsStateTimetableConstraintI::removePending(ZovsDemandI* d) { getPending().remove(resource_->getManager(), d); }

// Times are noted before the interval is checked, since the new demand may change the answer for
// the others too. An absent interval, or one that can only have length zero, is not initialised.
void ZovsStateTimetableConstraintI::onDemandAdded(ZovsDemandI* d) {
  if (!d->isStateDemand()) return;
  if (readsTimes()) noteTimesReadOfEvery();
  const ZovsIntervalVarI* x = d->getInterval();
  if (!x->isAbsent() && x->getLengthMax() >= 1) initDemand(d);
}

// The demand leaves the pending list first and is then initialised afresh from its merged
// requirement.
void ZovsStateTimetableConstraintI::onRequirementMerged(ZovsDemandI* d) {
  removePending(d);
  initDemand(d);
}

// A demand already done beforehand needs nothing. Otherwise the compulsory part of a present
// interval is written first, as this alone may finish the demand; if not, it is propagated over
// the whole timetable. It stays pending until done.
void ZovsStateTimetableConstraintI::onDemandIntervalChanged(ZovsDemandI* d) {
  if (!d->isStateDemand()) return;
  ZovsStateTimetableI* t = tt();
  if (t->wasDemandDone(d)) return;
  if (d->getInterval()->isPresent()) t->addCompulsoryPart(d, true);
  if (!t->isDemandDone(d)) {
    t->propagateDemand(d, true, true, 0, ZovsTTLast);
    if (!t->isDemandDone(d)) return;
  }
  removePending(d);
}

// Only the compulsory part is written here, without propagating the demand.
void ZovsStateTimetableConstraintI::onDemandPresenceFixed(ZovsDemandI* d) {
  if (!d->isStateDemand()) return;
  ZovsStateTimetableI* t = tt();
  if (d->getInterval()->isPresent()) t->addCompulsoryPart(d, false);
  if (t->isDemandDone(d)) removePending(d);
}

// Works on the changed range alone. An empty pending list or a range whose start lies above its
// end means there is nothing to do.
void ZovsStateTimetableConstraintI::propagateChanges() {
  ZovRevPtrStack& pending = getPending();
  if (pending.size() == 0) return;
  ZovsStateTimetableI* t = tt();
  std::int64_t lowest = t->getChanges().flushFrom, highest = t->getChanges().flushTo;
  if (lowest > highest) return;
  lowest = std::max<std::int64_t>(lowest, 0);
  highest = std::min(highest, ZovsTTLast);
  bool requiredChanged = false;
  // Starts at the cell holding the lowest changed position and stops at the first required cell,
  // since one is enough to set the flag for all pending demands.
  for (const Cell* c = t->cellAt(lowest); c && c->start <= highest && !requiredChanged; c = t->nextCell(c))
    requiredChanged = c->isRequired();
  // Demands found done are skipped rather than removed, so this loop itself does not shift the
  // entries it is indexing.
  for (std::int64_t i = 0; i < pending.size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>(pending[i]);
    if (!t->isDemandDone(d)) t->propagateDemand(d, false, requiredChanged, lowest, highest);
  }
}

// Narrows the states possible over the whole horizon, then looks for constant requirements that
// still leave a choice between states. Finding one gives false.
bool ZovsStateTimetableConstraintI::transitionsIrrelevant() {
  const ZovsStateTransitionTimeI* transition = tt()->getTransition();
  // If all distances are equal, the state chosen has no effect on them.
  if (!transition || transition->getMinDistance() == transition->getMaxDistance()) return true;
  // Only ranges imposed over the entire horizon may narrow lo and hi. With a largest state of 9,
  // ranges 2 to 6 and 6 to 8 leave 6 to 6: one state throughout, so the answer is true.
  std::int64_t lo = 0, hi = transition->getMaxState();
  ZovRevPtrStack& fixed = resource_->getConstConstraintDemands();
  auto rangeOf = [](const ZovsConstDemandI* f, std::int64_t& a, std::int64_t& b) {
    a = static_cast<std::int64_t>(std::min<std::uint64_t>(f->getStateLow(), INT64_MAX));
    b = static_cast<std::int64_t>(std::min<std::uint64_t>(f->getStateHigh(), INT64_MAX));
  };
  for (std::int64_t i = 0; i < fixed.size() && lo < hi; ++i) {
    auto* f = static_cast<const ZovsConstDemandI*>(fixed[i]);
    std::uint64_t g = f->getFlags();
    if (!(g & ZovsDemandFlags::StateDemand) || (g & ZovsDemandFlags::StateNone) || !(g & ZovsDemandFlags::StateRange) ||
        !coversHorizon(f->getStart(), f->getEnd()))
      continue;
    std::int64_t a, b;
    rangeOf(f, a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  }
  ZovRevPtrStack& demands = resource_->getIntervalConstraintDemands();
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    if (lo >= hi) return true;
    auto* d = static_cast<const ZovsDemandI*>(demands[i]);
    if (!d->isStateDemand()) continue;
    ZovsStateDemandView v(d, tt()->getTransition());
    const ZovsIntervalVarI* x = v.interval;
    // The interval must be present and span the horizon even at its latest start and earliest end;
    // an optional one cannot restrict the states yet.
    if (x->isPresent() && x->getLengthMax() > 0 && v.ranged && coversHorizon(x->getStartMax(), x->getEndMin())) {
      lo = std::max(lo, v.low);
      hi = std::min(hi, v.high);
    }
  }
  if (lo >= hi) return true;
  for (std::int64_t i = 0; i < fixed.size(); ++i) {
    auto* f = static_cast<const ZovsConstDemandI*>(fixed[i]);
    std::uint64_t g = f->getFlags();
    if (!(g & ZovsDemandFlags::StateDemand) || !(g & ZovsDemandFlags::StateConstant) || f->getStart() >= f->getEnd() ||
        coversHorizon(f->getStart(), f->getEnd()))
      continue;
    // A window without its own range keeps the full lo to hi, which holds at least two states
    // here, and so gives false.
    std::int64_t a = lo, b = hi;
    if (g & ZovsDemandFlags::StateRange) {
      std::int64_t fa, fb;
      rangeOf(f, fa, fb);
      a = std::max(a, fa);
      b = std::min(b, fb);
    }
    if (a < b) return false;
  }
  for (std::int64_t i = 0; i < demands.size(); ++i) {
    auto* d = static_cast<const ZovsDemandI*>(demands[i]);
    if (!d->isStateDemand()) continue;
    ZovsStateDemandView v(d, tt()->getTransition());
    const ZovsIntervalVarI* x = v.interval;
    if (x->isAbsent() || x->getLengthMax() < 1 || !v.constant || !v.ranged ||
        coversHorizon(x->getStartMax(), x->getEndMin()))
      continue;
    // Compares what both ranges share: with lo to hi of 0 to 5, a demand for 4 to 9 leaves 4 and
    // 5, so the choice matters; one for 5 to 9 leaves only 5.
    if (std::max(lo, v.low) < std::min(hi, v.high)) return false;
  }
  return true;
}
