/*
 * Manages the propagation algorithms of a resource and carries interval events to them. use()
 * turns a bit mask into constraints, one per slot, which getOrBuild creates on first request; the
 * edge-finding bits share one constraint and switch its variants through a hook. The dispatch
 * functions walk an interval's demands and call the active constraints of each demand's resource.
 * The poly constraints at the end pass those calls to an inner constraint that exists from post()
 * on.
 */
#include <ostream>

#include "kiv/scheduling/sched_exceptions.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/ef_constraint.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"

namespace {

constexpr const char* kGlobalConstraintsFile = "src/zovsresourcei";

// The groups of edge-finding variants: at most one variant of a group is in use at a time.
constexpr std::uint64_t kVariantGroups[] = {0x400 | 0x800 | 0x1000000 | 0x2000000 | 0x4000000, 0x1000 | 0x2000,
                                            0x4000 | 0x8000, 0x10000 | 0x20000 | 0x400000 | 0x800000,
                                            0x100000 | 0x200000};

// Shared by all resources of the process. With a null hook the variant operations do nothing,
// though the algorithm bits are still recorded.
ZovsResourceI::VariantHook gVariantHook = &ZovsEdgeFinderVariants;

// The algorithm bits that name a constraint of their own, in the order they are created.
struct AlgorithmBit {
  // SlotCount as the slot marks a bit that has no constraint to build, and use() throws on it. The
  // full flag matters for the precedence graph, whose slot serves two bits.
  std::uint64_t bit;
  ZovsResourceI::Slot slot;
  bool full;
};
constexpr AlgorithmBit kAlgorithmBits[] = {{0x1, ZovsResourceI::StateTimetableSlot, false},
                                           {0x2, ZovsResourceI::TimetableSlot, false},
                                           {0x4, ZovsResourceI::PrecGraphSlot, false},
                                           {0x8, ZovsResourceI::PrecGraphSlot, true},
                                           {0x10, ZovsResourceI::AutoRankSlot, false},
                                           {0x20, ZovsResourceI::TransitionSlot, false},
                                           {0x40, ZovsResourceI::DisjunctiveSlot, false},
                                           {0x100, ZovsResourceI::SlotCount, false},
                                           {0x200, ZovsResourceI::IncrementalDisjunctiveSlot, false}};

void variantHook(ZovsResourceGlobalConstraintI* c, ZovsResourceI::VariantOperation op, std::uint64_t bits) {
  if (c && gVariantHook) gVariantHook(c, op, bits);
}

}  // namespace

void ZovsResourceI::setVariantHook(VariantHook hook) { gVariantHook = hook; }

// Returns the variants that cannot be used next to the given ones. For 0x1000 that is 0x2000, the
// rest of its group. For 0x3000 each bit excludes the other and the result is 0x3000, so a request
// that overlaps its own conflicts contradicts itself.
std::uint64_t ZovsResourceI::conflictsOf(std::uint64_t bits) {
  std::uint64_t c = 0;
  for (std::uint64_t group : kVariantGroups)
    for (std::uint64_t b = bits & group; b; b &= b - 1) c |= group & ~(b & ~(b - 1));
  return c;
}

// ---------------------------------------------------------------------------------------------
// The registry of algorithms

ZovsResourceGlobalConstraintI* ZovsResourceI::getOrBuild(Slot slot, bool full) {
  ZovsResourceGlobalConstraintI* existing = constraints_[slot];
  // A full precedence graph is the one request that goes past an existing constraint: the builder
  // receives it and may extend it or return another.
  if (existing && !(slot == PrecGraphSlot && full)) return existing;
  Builder builder = slot == TimetableSlot ? nullptr : getBuilder(slot);
  ZovsResourceGlobalConstraintI* c = existing;
  if (slot == TimetableSlot) {
    c = getManager()->make<ZovsPolyCumulTableConstraintI>(this);
  } else if (builder) {
    c = builder(this, existing, full);
  }
  // Written only when the constraint changed, and reversibly, so search can undo the build.
  // Without a builder an empty slot stays null, and callers must expect that.
  if (c != existing) getManager()->setReversible(constraints_[slot], c);
  return c;
}

ZovsResourceGlobalConstraintI* ZovsResourceI::getTimetableCt() { return getOrBuild(TimetableSlot, false); }
// Unlike the other getters this one does not build: the slot is null until setStateTimetableCt
// fills it.
ZovsResourceGlobalConstraintI* ZovsResourceI::getStateTimetableCt() { return constraints_[StateTimetableSlot]; }
ZovsResourceGlobalConstraintI* ZovsResourceI::getPrecGraphCt(bool full) { return getOrBuild(PrecGraphSlot, full); }
ZovsResourceGlobalConstraintI* ZovsResourceI::getAutoRankCt() { return getOrBuild(AutoRankSlot, false); }
ZovsResourceGlobalConstraintI* ZovsResourceI::getTransitionCt() { return getOrBuild(TransitionSlot, false); }
ZovsResourceGlobalConstraintI* ZovsResourceI::getDisjunctiveCt() { return getOrBuild(DisjunctiveSlot, false); }
ZovsResourceGlobalConstraintI* ZovsResourceI::getIncrementalDisjunctiveCt() {
  return getOrBuild(IncrementalDisjunctiveSlot, false);
}

void ZovsResourceI::setStateTimetableCt(ZovsResourceGlobalConstraintI* constraint) {
  getManager()->setReversible(constraints_[StateTimetableSlot], constraint);
}

ZovsResourceGlobalConstraintI* ZovsResourceI::createEdgeFinderCt() {
  ZovsResourceGlobalConstraintI* c = getOrBuild(EdgeFinderSlot, false);
  addGlobalConstraint(c);
  return c;
}

void ZovsResourceI::addGlobalConstraint(ZovsResourceGlobalConstraintI* constraint) {
  // Ignores null, which a slot without a builder yields, and a constraint already in the set, so
  // callers may add without checking.
  if (constraint && !globalConstraintSet_.contains(constraint)) globalConstraintSet_.add(constraint);
}

// Switches edge-finding variants and returns the bits then in use. With 0x1000 in use, a request
// for 0x2000 drops the old variant and returns 0x2000 without 0x1000; bits from other groups are
// kept.
std::uint64_t ZovsResourceI::useEFAlgorithms(std::uint64_t a) {
  std::uint64_t conflicts = conflictsOf(a);
  if (a & conflicts)
    throw KivInvalidParameterException(
        "ZovsResource::use: Can't use two variants of the same algorithm in the same time.", kGlobalConstraintsFile,
        "ZovsResourceI::useEFAlgorithms", 1);
  std::uint64_t inUse = getAlgorithmsInUse();
  ZovsResourceGlobalConstraintI* ef = constraints_[EdgeFinderSlot];
  if (!ef) {
    ef = createEdgeFinderCt();
  } else if (!(inUse & EdgeFindingMask)) {
    // The constraint exists but no variant is in use, so it is enabled again and put back in the
    // set rather than rebuilt.
    variantHook(ef, Reenable, 0);
    addGlobalConstraint(ef);
  }
  // The old variants are dropped before the new ones go in, so two of one group are not installed
  // together.
  if (inUse & conflicts) variantHook(ef, DropVariants, inUse & conflicts);
  variantHook(ef, InstallVariants, a);
  return a | (inUse & ~conflicts);
}

void ZovsResourceI::use(std::uint64_t bits) {
  std::uint64_t inUse = getAlgorithmsInUse();
  // Algorithms already in use are not requested again, so repeating a call builds nothing.
  bits &= ~inUse;
  std::uint64_t result = inUse;
  if (bits & EdgeFindingMask) {
    std::uint64_t ef = useEFAlgorithms(bits & EdgeFindingMask);
    result = (result & ~EdgeFindingMask) | ef;
    bits &= ~EdgeFindingMask;
  }
  // The precedence graph brings two more algorithms with it. They may be in use already, in which
  // case adding them again has no effect.
  if (bits & 0x4) bits |= 0x10 | 0x20;
  for (const AlgorithmBit& a : kAlgorithmBits) {
    if (!(bits & a.bit)) continue;
    if (a.slot == SlotCount)
      throw KivNotYetImplementedException("Not yet implemented", kGlobalConstraintsFile,
                                          "ZovsResourceI::createEventPrecedenceGraph", 1);
    addGlobalConstraint(a.slot == StateTimetableSlot ? getStateTimetableCt() : getOrBuild(a.slot, a.full));
  }
  algorithmsInUse_.setValue(getManager(), static_cast<std::int64_t>(result | bits));
}

// Works in one direction: true moves the constraint to the switched-off stack, where forEachActive
// no longer reaches it, and false throws.
void ZovsResourceI::switchOff(ZovsResourceGlobalConstraintI* constraint, bool on) {
  if (!on)
    throw KivNotYetImplementedException("Not yet implemented", kGlobalConstraintsFile, "ZovsResourceI::switchOff", 1);
  ZovManagerI* m = getManager();
  activeConstraints_.remove(m, constraint);
  switchedOffConstraints_.push(m, constraint);
}

// ---------------------------------------------------------------------------------------------
// Dispatch of interval events

void ZovsResourceI::dispatchIntervalChange(ZovRevPtrStack* demands, bool boundsChanged) {
  // The calls for a demand come in a fixed order: its interval, then the demand as a whole, then
  // its height.
  for (std::int64_t i = 0; i < demands->size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>((*demands)[i]);
    ZovsSchedVarRangeI* range = d->getHeightRange();
    bool hc = range && range->getExtension() && (range->getExtension()->changes & ZovsSchedVarRangeI::Changed);
    ZovsResourceI* r = d->getResource();
    if (boundsChanged) {
      // A null demand is still told of interval changes, but not of the two kinds below unless its
      // height changed while it was active.
      r->forEachActive([d](ZovsResourceGlobalConstraintI* c) { c->onDemandIntervalChanged(d); });
    } else if (!hc && !(d->getInterval()->getStatus() & ZovsIntervalVarI::StatusEvent)) {
      // With unchanged bounds, only a height change or a presence event gives the constraints a
      // reason to run.
      continue;
    }
    if (!d->isNull()) r->forEachActive([d](ZovsResourceGlobalConstraintI* c) { c->onDemandChanged(d); });
    if (hc && d->isActive()) r->forEachActive([d](ZovsResourceGlobalConstraintI* c) { c->onDemandValueChanged(d); });
  }
}

void ZovsResourceI::dispatchPresenceFixed(ZovRevPtrStack* demands) {
  for (std::int64_t i = 0; i < demands->size(); ++i) {
    auto* d = static_cast<ZovsDemandI*>((*demands)[i]);
    ZovsResourceI* r = d->getResource();
    // The constraints hear of the decision while the demand is still on the resource's stack; an
    // absent one is taken off afterwards.
    r->forEachActive([d](ZovsResourceGlobalConstraintI* c) { c->onDemandPresenceFixed(d); });
    if (!d->getInterval()->isAbsent()) continue;
    ZovRevPtrStack& stack = d->isConstraint() ? r->intervalConstraintDemands_ : r->intervalContributions_;
    stack.remove(r->getManager(), d);
  }
}

// ---------------------------------------------------------------------------------------------
// Global constraint bases

ZovsResourceGlobalConstraintI::~ZovsResourceGlobalConstraintI() = default;

std::ostream& ZovsResourceGlobalConstraintI::display(std::ostream& os) const { return os << getName(); }

void ZovsResourceGlobalConstraintI::switchOff(bool on) {
  if (!(flags_ & Switchable))
    throw KivsNotSwitchableException(
        "Global constraint cannot be switched off", this,
        [](std::ostream& os, const void* c) { static_cast<const ZovsResourceGlobalConstraintI*>(c)->display(os); },
        "src/zovsresourcei", "ZovsResourceGlobalConstraintI::switchOff", 1);
  // This call throws when on is false, so it comes first and leaves the flag as it was in that
  // case.
  resource_->switchOff(this, on);
  if (on) {
    flags_ |= SwitchedOff;
  } else {
    flags_ &= ~static_cast<std::uint64_t>(SwitchedOff);
  }
}

ZovsResourcePushedGlobalConstraintI::ZovsResourcePushedGlobalConstraintI(ZovsResourceI* resource, int priority)
    : ZovsResourceGlobalConstraintI(resource), priority_(priority), pusher_(resource->getManager(), this) {}

void ZovsResourcePushedGlobalConstraintI::PusherConstraintI::display(std::ostream& os) const { owner_->display(os); }

// The inner constraint is chosen here and not in the constructor. Events that come earlier, or
// when none was created, are dropped by the null tests in the methods below.
void ZovsPolyGlobalConstraintI::post() {
  createInner();
  if (inner_) inner_->post();
}
void ZovsPolyGlobalConstraintI::onDemandSetClosed() {
  if (inner_) inner_->onDemandSetClosed();
}
void ZovsPolyGlobalConstraintI::onDemandAdded(ZovsDemandI* d) {
  if (inner_) inner_->onDemandAdded(d);
}
void ZovsPolyGlobalConstraintI::onDemandIntervalChanged(ZovsDemandI* d) {
  if (inner_) inner_->onDemandIntervalChanged(d);
}
void ZovsPolyGlobalConstraintI::onDemandPresenceFixed(ZovsDemandI* d) {
  if (inner_) inner_->onDemandPresenceFixed(d);
}
void ZovsPolyGlobalConstraintI::onDemandValueChanged(ZovsDemandI* d) {
  if (inner_) inner_->onDemandValueChanged(d);
}
void ZovsPolyGlobalConstraintI::onDemandChanged(ZovsDemandI* d) {
  if (inner_) inner_->onDemandChanged(d);
}
void ZovsPolyGlobalConstraintI::onHook10(ZovsDemandI* d) {
  if (inner_) inner_->onHook10(d);
}
void ZovsPolyGlobalConstraintI::onHook11(ZovsDemandI* d) {
  if (inner_) inner_->onHook11(d);
}
void ZovsPolyGlobalConstraintI::onHook12(ZovsDemandI* d) {
  if (inner_) inner_->onHook12(d);
}

// The wrapper stays out of sight once the inner constraint exists, and shows its own name before
// that.
std::ostream& ZovsPolyGlobalConstraintI::display(std::ostream& os) const {
  if (inner_) return inner_->display(os);
  return os << getName();
}

ZovsPolyCumulTableConstraintI::ZovsPolyCumulTableConstraintI(ZovsResourceI* resource)
    : ZovsPolyGlobalConstraintI(resource), function_(resource->getCumulFunction()) {}

// A sequence hears of presence here, while the other kinds wait for onDemandChanged, which
// dispatchIntervalChange also sends on a presence event. Forwarding both would tell the inner
// constraint twice of one decision.
void ZovsPolyCumulTableConstraintI::onDemandPresenceFixed(ZovsDemandI* d) {
  if (kind_ == Sequence) ZovsPolyGlobalConstraintI::onDemandPresenceFixed(d);
}

void ZovsPolyCumulTableConstraintI::onDemandChanged(ZovsDemandI* d) {
  // The counterpart of the test above: a sequence takes its news from the other callbacks.
  if (kind_ != Sequence) ZovsPolyGlobalConstraintI::onDemandChanged(d);
}
