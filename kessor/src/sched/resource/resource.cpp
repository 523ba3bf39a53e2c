/*
 * Collects the demands and global constraints placed on a scheduling resource and holds its level
 * bounds, capacity and transition objects. registerDemand() wraps a demand in a tagged entry and
 * adds it to one of two open sets; when the set accepts the entry, addDemand() unwraps it and
 * processes the demand. Global constraints pass through a third set, which lists and posts them on
 * acceptance. activateSets() asks the three sets to start. When a demand set closes, the resource
 * runs its analysis if enabled, chooses algorithms and notifies the active constraints.
 */
#include "zovp/sched/resource.h"

#include <ostream>

#include "kiv/scheduling/sched_exceptions.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/disjunctive.h"
#include "zovp/sched/ef_constraint.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/seq_transition_ct.h"
#include "zovp/sched/sequence.h"

namespace {

constexpr const char* kResourceFile = "src/zovsresourcei";

// The builders of the lazily created constraints, by slot; a slot whose constraint does not exist
// yet has none.
ZovsResourceI::Builder gBuilders[ZovsResourceI::SlotCount] = {
    &ZovsBuildPrecGraphCt,   &ZovsBuildAutoRankCt,   &ZovsBuildTransitionCt,
    &ZovsBuildDisjunctiveCt, &ZovsBuildEdgeFinderCt, &ZovsBuildIncrementalDisjunctiveCt};

}  // namespace

// The table is shared by the whole program, so replacing a builder affects later lookups for every
// resource.
void ZovsResourceI::setBuilder(Slot slot, Builder builder) { gBuilders[slot] = builder; }
ZovsResourceI::Builder ZovsResourceI::getBuilder(Slot slot) { return gBuilders[slot]; }

ZovsResourceI* ZovsSchedulerI::getDefaultResource() {
  // Built on first use and unregistered: it is not added to the scheduler, and its sets get a null
  // listener, so demands registered on it are not processed through them.
  if (!defaultResource_) defaultResource_ = manager_->make<ZovsResourceI>(this, false);
  return defaultResource_;
}

// ---------------------------------------------------------------------------------------------
// Construction and simple operations

ZovsResourceI::ZovsResourceI(ZovsSchedulerI* scheduler, bool registered)
    : scheduler_(scheduler),
      creationStamp_(scheduler->getManager()->getStamp()),
      levelMax_(ZovsIntMax),
      capacity_(ZovsIntMax),
      secondaryRangeMax_(ZovsIntMax),
      intervalDemandCount_(ZovRevCell::make(scheduler->getManager(), 0)),
      demandInterface_(registered ? scheduler->getManager()->make<OpenSetInterface>(this) : nullptr),
      globalInterface_(registered ? scheduler->getManager()->make<GlobalSetInterface>(this) : nullptr),
      constraintDemandSet_(scheduler, demandInterface_, 1),
      contributionDemandSet_(scheduler, demandInterface_, 1),
      globalConstraintSet_(scheduler, globalInterface_, 1),
      algorithmsInUse_(ZovRevCell::make(scheduler->getManager(), 0)),
      flags_(registered ? NoZeroHeight : DefaultResource) {
  ZovManagerI* m = scheduler->getManager();
  for (ZovRevPtrStack* s :
       {&intervalDemands_, &intervalConstraintDemands_, &intervalContributions_, &constConstraintDemands_,
        &constContributions_, &activeConstraints_, &switchedOffConstraints_})
    s->init(m, 4);
  // Registration comes last, when the stacks are ready for use.
  if (registered) scheduler->addResource(this);
}

ZovManagerI* ZovsResourceI::getManager() const { return scheduler_->getManager(); }
const char* ZovsResourceI::getName() const { return name_ ? name_->name : nullptr; }
void ZovsResourceI::setName(const char* text) { ZovSetObjectName(getManager(), &name_, text); }

void ZovsResourceI::setInferenceLevel(int level) {
  inferenceLevel_ = level;
  flags_ |= InferenceLevelSet;
}

void ZovsResourceI::setFlags(std::uint64_t flags) {
  if (flags != flags_) getManager()->setReversible(flags_, flags);
}

// Runs no analysis itself. The flag is read when a demand set closes or a global constraint is
// accepted, so it has to be set before those events to affect them.
void ZovsResourceI::enableAnalysis() { setFlags(flags_ | AnalysisEnabled); }

void ZovsResourceI::closeContributionSet(bool atCurrentSize) {
  if (atCurrentSize) {
    contributionDemandSet_.requestClose();
  } else {
    contributionDemandSet_.close();
  }
}

void ZovsResourceI::activateSets() {
  // Type indices are computed before the sets are asked to start, so they exist by the time
  // demands are accepted. They are needed only where a sequence meets a transition object.
  if (sequence_ && (anySuccessorTransition_ || directTransition_))
    static_cast<ZovsSequenceI*>(sequence_)->computeTypeIndices();
  constraintDemandSet_.requestInit();
  contributionDemandSet_.requestInit();
  globalConstraintSet_.requestInit();
}

void ZovsResourceI::activateSetsIfInitialized() {
  if (scheduler_->isInitialized()) activateSets();
}

void ZovsResourceI::setLevelMax(std::int64_t value, std::int32_t cause) {
  // The bound can only shrink. With levels 2 to 10, a value of 12 is ignored, 5 is stored and
  // announced to the active constraints, and 1 is a failure.
  if (value >= levelMax_) return;
  if (value < levelMin_) fail(14, cause, ZovsTimeMin, ZovsTimeMax);
  getManager()->setReversible(levelMax_, value);
  forEachActive([](ZovsResourceGlobalConstraintI* c) { c->onLevelMaxChanged(); });
}

void ZovsResourceI::setCapacity(std::int64_t value) {
  if (value != capacity_) getManager()->setReversible(capacity_, value);
}

void ZovsResourceI::setNegatedCapacity() {
  flags_ |= AllSubtracted;
  // The capacity mirrors the lower level bound as it stands now: a levelMin_ of -4 gives 4.
  capacity_ = -levelMin_;
}

void ZovsResourceI::setTransitionTime(void* object, bool direct) {
  void*& field = direct ? directTransition_ : anySuccessorTransition_;
  // The first object set for a kind of transition wins and later ones are ignored; undoing the
  // reversible write frees the field again.
  if (!field) getManager()->setReversible(field, object);
}

void ZovsResourceI::fail(std::int32_t kind, std::int32_t cause, std::int64_t from, std::int64_t to) {
  // The cause is recorded before the failure is raised, so it is in place for whoever handles it.
  scheduler_->setResourceCause(this, creationStamp_, nullptr, 0, from, to, kind, cause);
  getManager()->fail();
}

void ZovsResourceI::setPrecGraph(void* graph) { getManager()->setReversible(precGraph_, graph); }

void ZovsResourceI::setDecisionItem(ZovsDemandI* item) {
  if (decisionItem_ != item) getManager()->setReversible(decisionItem_, item);
}
void ZovsResourceI::setPrecGraphDemons(void* record) { getManager()->setReversible(precGraphDemons_, record); }

void* ZovsResourceI::getPrecGraphDemons() {
  // The field is set reversibly, so after backtracking past this point it is null again and the
  // next call makes a new record.
  if (!precGraphDemons_) setPrecGraphDemons(ZovsPrecGraphGlobalDemon::make(getManager()));
  return precGraphDemons_;
}

// ---------------------------------------------------------------------------------------------
// Demands

void ZovsResourceI::registerDemand(ZovsDemandI* d) {
  ZovManagerI* m = getManager();
  // Interval demands are numbered 0, 1, 2 and so on. The counter is reversible, so numbers given
  // out since a choice point are reused after backtracking.
  d->index_ = intervalDemandCount_.getValue();
  intervalDemandCount_.setValue(m, d->index_ + 1);
  intervalDemands_.push(m, d);
  // The sets store untyped pointers, so the entry carries the kind, 0 for an interval demand and 1
  // for a constant one. addDemand() and reject() choose their cast by it; a wrong kind would
  // misread the object.
  auto* entry = m->make<ZovsDemandEntry>(ZovsDemandEntry{0, d});
  (d->isConstraint() ? constraintDemandSet_ : contributionDemandSet_).add(entry);
}

void ZovsResourceI::registerDemand(ZovsConstDemandI* d) {
  auto* entry = getManager()->make<ZovsDemandEntry>(ZovsDemandEntry{1, d});
  (d->isConstraint() ? constraintDemandSet_ : contributionDemandSet_).add(entry);
}

void ZovsResourceI::addDemand(const ZovsDemandEntry* entry) {
  if (entry->kind == 0) {
    static_cast<ZovsDemandI*>(entry->demand)->process();
  } else {
    static_cast<ZovsConstDemandI*>(entry->demand)->process();
  }
}

void ZovsResourceI::OpenSetInterface::accept(ZovsOpenSetI*, void* element) {
  resource_->addDemand(static_cast<ZovsDemandEntry*>(element));
}

void ZovsResourceI::OpenSetInterface::reject(ZovsOpenSetI*, void* element) {
  auto* entry = static_cast<ZovsDemandEntry*>(element);
  if (entry->kind == 0) {
    ZovsIntervalVarI* x = static_cast<ZovsDemandI*>(entry->demand)->getInterval();
    // An interval demand that comes too late can be dropped by making its interval absent. A
    // constant demand has no interval to remove, so the code below fails over its start and end.
    x->setPresence(false, 10, 1);
    return;
  }
  auto* d = static_cast<ZovsConstDemandI*>(entry->demand);
  resource_->fail(2, 1, d->getStart(), d->getEnd());
}

void ZovsResourceI::OpenSetInterface::onClose(ZovsOpenSetI*) { resource_->onSetClosed(); }

void ZovsResourceI::onSetClosed() {
  // Both demand sets share one listener, so this runs for the closing of either. The analysis
  // comes first, then the choice of algorithms, and the constraints are told last.
  if (flags_ & AnalysisEnabled) analyse();
  chooseAlgorithms();
  forEachActive([](ZovsResourceGlobalConstraintI* c) { c->onDemandSetClosed(); });
}

void ZovsResourceI::GlobalSetInterface::accept(ZovsOpenSetI*, void* element) {
  auto* c = static_cast<ZovsResourceGlobalConstraintI*>(element);
  ZovsResourceI* r = resource_;
  if (r->flags_ & AnalysisEnabled) r->analyse();
  // The constraint is already listed as active when its post() runs.
  r->activeConstraints_.push(r->getManager(), c);
  c->post();
}

// ---------------------------------------------------------------------------------------------
// Display

void ZovsResourceI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsResource") << "[";
  // One bound that differs from the 0 to ZovsIntMax default is enough to print both: a maximum of
  // 3 alone shows the range from 0 to 3.
  if (levelMin_ != 0 || levelMax_ < ZovsIntMax)
    ZovsPrintUnsignedSymbolicRange(os, static_cast<std::uint64_t>(levelMin_), static_cast<std::uint64_t>(levelMax_));
  if (secondaryRangeMin_ != 0 || secondaryRangeMax_ != ZovsIntMax) {
    os << ":";
    ZovsPrintUnsignedSymbolicRange(os, static_cast<std::uint64_t>(secondaryRangeMin_),
                                   static_cast<std::uint64_t>(secondaryRangeMax_));
  }
  os << "]";
}

void ZovsDisplayResource(std::ostream& os, const void* resource) {
  static_cast<const ZovsResourceI*>(resource)->display(os);
}
