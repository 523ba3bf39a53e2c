// The scheduler's side of the search: the structure analysis that tells whether the simple
// completion can handle the model, the aids of the temporal relaxation, the activity of the
// resources, the marks of the current decision interval and the waking of waiting decisions.
#include <algorithm>
#include <cstdint>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/solver_link.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/span.h"
#include "zovp/sched/time_net.h"

namespace {

// A resource the simple completion cannot handle: demands of both signs over a capacity above one,
// a positive level minimum, or a state function whose timetable carries transition distances.
bool schedResourceIsComplex(ZovsResourceI* r) {
  const std::uint64_t flags = r->getFlags();
  if ((flags & ZovsResourceI::HasActiveDemand) && !(flags & (ZovsResourceI::AllAdded | ZovsResourceI::AllSubtracted)) &&
      r->getCapacity() > 1)
    return true;
  if (flags & ZovsResourceI::PositiveMinimum) return true;
  if ((flags & ZovsResourceI::StateResource) && r->getConstraint(ZovsResourceI::StateTimetableSlot) &&
      (r->getDirectTransition() || r->getAnySuccessorTransition()))
    return true;
  return false;
}

bool schedIsLiveIntervalNode(const ZovsTimeNetNodeI* node) {
  return node && node->isIntervalNode() && !node->isAbsent() && node->strongComponent >= 0;
}

// An arc whose delay is not a fixed non-negative value between two time points of different
// strong components (the components of the network's non-negative arcs); an interval's own
// duration arcs do not count.
bool schedHasCrossingVariableArc(ZovsTimeNetI* net) {
  for (std::int64_t k = 1; k < net->getNodeCount(); ++k) {
    ZovsTimeNetNodeI* u = net->getNode(k);
    if (!schedIsLiveIntervalNode(u)) continue;
    ZovRevPtrStack& out = u->outgoing();
    for (std::int64_t i = 0; i < out.size(); ++i) {
      auto* arc = static_cast<ZovsTimeNetArcI*>(out[i]);
      if (arc->isLengthArc() || (arc->getDelayMin() == arc->getDelayMax() && arc->getDelayMin() >= 0)) continue;
      ZovsTimeNetNodeI* v = arc->target;
      if (schedIsLiveIntervalNode(v) && v->strongComponent != u->strongComponent) return true;
    }
  }
  return false;
}

// A span whose members cannot be laid out by the simple completion: the span is shorter than the
// hull of its members, or more than one member may start it or end it.
bool schedSpanIsComplex(const ZovsSpanGroup* span) {
  const ZovsIntervalVarI* owner = span->getOwner();
  if (!owner || owner->isAbsent()) return false;
  if (span->isShorterThanMembersHull()) return true;
  std::int64_t starters = 0;
  std::int64_t enders = 0;
  for (std::int64_t i = 0; i < span->getMemberCount(); ++i) {
    const ZovsIntervalVarI* m = span->getMember(i);
    if (m->isAbsent()) continue;
    if (m->getStartMin() <= owner->getStartMax()) ++starters;
    if (m->getEndMax() >= owner->getEndMin()) ++enders;
  }
  return starters > 1 || enders > 1;
}

// An interval item whose height or second range is still open.
bool schedHasOpenItem(ZovsIntervalVarI* x) {
  ZovRevPtrStack* attached = x->findAttachedList();
  if (!attached) return false;
  for (std::int64_t k = 0; k < attached->size(); ++k) {
    const auto* d = static_cast<const ZovsDemandI*>((*attached)[k]);
    if ((d->getFlags() & ZovsDemandI::RangedHeight) && d->getValueMin() != d->getValueMax()) return true;
    const ZovsFlaggedRange& second = d->getRequirement();
    if ((second.getFlags() & ZovsFlaggedRange::Restricted) && second.getMin() != second.getMax()) return true;
  }
  return false;
}

}  // namespace

void ZovsSchedulerI::collectPhaseVariables(const ZovsPhaseSummary& phases) {
  structureFlags_ = 0;
  if (phases.setupWord != 0) {
    structureFlags_ = NotSimple;
    return;
  }
  auto simple = [&]() {
    if (phases.intervalPhases > 1 || (phases.intervalPhases == 1 && phases.auxiliaryPhases)) return false;
    const ZovRevPtrStack& resources = registries_[Resources];
    for (std::int64_t i = 0; i < resources.size(); ++i)
      if (schedResourceIsComplex(static_cast<ZovsResourceI*>(resources[i]))) return false;
    // The structure test computes the strong components that the arc test reads.
    const bool synchronised = timeNet_->hasSynchronisedIntervals();
    if (schedHasCrossingVariableArc(timeNet_) || synchronised) return false;
    const ZovRevPtrStack& spans = registries_[Spans];
    for (std::int64_t i = 0; i < spans.size(); ++i)
      if (schedSpanIsComplex(static_cast<const ZovsSpanGroup*>(spans[i]))) return false;
    for (std::int64_t i = 0; i < intervals_.size(); ++i) {
      ZovsIntervalVarI* x = getInterval(i);
      if (!x->isAbsent() && schedHasOpenItem(x)) return false;
    }
    setTimeNetComponentMaintenance(true);
    timeNet_->computeWeakComponents();
    const std::int64_t components = timeNet_->getWeakComponentCount();
    if (components == 0) return true;
    // Two intervals of one resource in one component: the component remembers the last resource
    // (its registry position plus one) that has an interval in it.
    std::int64_t* seen = manager_->getPooledArray(components);
    for (std::int64_t c = 0; c < components; ++c) seen[c] = 0;
    bool shared = false;
    for (std::int64_t r = 0; r < resources.size() && !shared; ++r) {
      const ZovRevPtrStack& demands = static_cast<ZovsResourceI*>(resources[r])->getIntervalDemands();
      for (std::int64_t k = 0; k < demands.size() && !shared; ++k) {
        const ZovsIntervalVarI* x = static_cast<const ZovsDemandI*>(demands[k])->getInterval();
        if (!x || x->isAbsent() || !x->getStartNode()) continue;
        const std::int64_t c = static_cast<const ZovsTimeNetNodeI*>(x->getStartNode())->component;
        if (c < 0 || c >= components) continue;
        if (seen[c] == r + 1) shared = true;
        seen[c] = r + 1;
      }
    }
    manager_->releasePooledArray(seen);
    return !shared;
  };
  if (!simple()) {
    structureFlags_ = NotSimple;
    return;
  }
  ZovKernelSolverI* solver = manager_->getKernelSolver();
  if (!solver || !solver->kernelObjective()) structureFlags_ = SimpleWithoutObjective;
}

void ZovsSchedulerI::setLinearizer(ZovsLinearizerI* linearizer) { manager_->setReversible(linearizer_, linearizer); }

std::int64_t ZovsSchedulerI::linearizerStatus() const { return linearizer_ ? linearizer_->markingOption : 0; }
bool ZovsSchedulerI::linearizerOptionA() const { return linearizer_ && linearizer_->objectiveInvolvesNonTemporal(); }
bool ZovsSchedulerI::linearizerOptionB() const { return linearizer_ && linearizer_->objectiveInvolvesPresence(); }

ZovsRelaxationOptions ZovsSchedulerI::getRelaxationOptions() {
  ZovsRelaxationOptions options;
  ZovKernelSolverI* solver = manager_->getKernelSolver();
  if (!solver || !solver->kernelObjective()) return options;
  double on = 0;
  double level = 0;
  if (solver->kernelParameterValue(ZovParamTemporalRelaxation, on) && on != 0)
    solver->kernelParameterValue(ZovParamTemporalRelaxationLevel, level);
  const bool positive = static_cast<std::int64_t>(level) > 0;
  options.useRelaxation = positive && (!linearizer_ || linearizerStatus() == 0);
  options.optionA = positive && linearizer_ && linearizerOptionA();
  options.optionB = positive && linearizer_ && linearizerOptionB();
  const bool any = options.useRelaxation || options.optionA || options.optionB;
  if (any && (!relaxationState_ || relaxationState_->isPending())) options = ZovsRelaxationOptions{};
  return options;
}

void ZovsSchedulerI::getRelaxationOptions(bool& useRelaxation, bool& optionA, bool& optionB) {
  const ZovsRelaxationOptions options = getRelaxationOptions();
  useRelaxation = options.useRelaxation;
  optionA = options.optionA;
  optionB = options.optionB;
}

void ZovsSchedulerI::updateActiveFlag() {
  std::int64_t active = 0;
  const ZovRevPtrStack& resources = registries_[Resources];
  for (std::int64_t i = 0; i < resources.size() && !active; ++i)
    if (static_cast<ZovsResourceI*>(resources[i])->getAlgorithmsInUse() != 0) active = 1;
  if (active != resourceActive_) manager_->setReversible(resourceActive_, active);
}

void ZovsSchedulerI::restoreResourceBounds() {
  const ZovRevPtrStack& resources = registries_[Resources];
  for (std::int64_t i = 0; i < resources.size(); ++i) static_cast<ZovsResourceI*>(resources[i])->recomputeLevelBounds();
}

void ZovsSchedulerI::setCurrentDecisionInterval(ZovsIntervalVarI* interval) {
  if (currentDecisionInterval_) {
    if (ZovRevPtrStack* items = currentDecisionInterval_->findAttachedList()) {
      for (std::int64_t k = 0; k < items->size(); ++k) {
        auto* d = static_cast<ZovsDemandI*>((*items)[k]);
        if (ZovsResourceI* owner = d->getResource(); owner && owner->getDecisionItem() == d)
          owner->setDecisionItem(nullptr);
      }
    }
  }
  // Trailed: the interval may be made below a choice point.
  if (currentDecisionInterval_ != interval) manager_->setReversible(currentDecisionInterval_, interval);
  if (!interval) return;
  if (ZovRevPtrStack* items = interval->findAttachedList()) {
    for (std::int64_t k = 0; k < items->size(); ++k) {
      auto* d = static_cast<ZovsDemandI*>((*items)[k]);
      if (ZovsResourceI* owner = d->getResource()) owner->setDecisionItem(d);
    }
  }
}

void ZovsSchedulerI::wakeWaitingDecisions(ZovsIntervalVarI* interval) {
  if (waitingDecisions_ && activeImpactSearch_) waitingDecisions_->wakeWaitingDecisions(interval);
}
