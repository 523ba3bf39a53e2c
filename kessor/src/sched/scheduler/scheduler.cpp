/*
 * Runs the central scheduling engine of a constraint model: it owns the temporal network and the
 * logical network of interval presences, the registries of intervals, resources, sequences and
 * state functions, and the scratch memory they share. Construction builds these objects empty;
 * modelling code fills the registries, and an init event later calls initialize, which starts the
 * networks and propagates what was registered. State that changes during search is mostly saved on
 * the manager's trail so that backtracking restores it, while scratch memory lives in a persistent
 * allocator and is released by a reversible goal. A solution can be written out as a flat vector
 * of words and replayed from it as decisions, and the two routines must agree on the layout word
 * for word.
 */
#include "zovp/sched/scheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/search.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/interval_scope.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/same_sequence.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/sort_support.h"
#include "zovp/sched/span.h"
#include "zovp/sched/state_function.h"

namespace {
// Stands for an unbounded value. Its negation is also representable, so a cleared cause can use
// both without overflow.
constexpr std::int64_t schedulerBig = std::numeric_limits<std::int64_t>::max();
}  // namespace

// ---------------------------------------------------------------------------------------------
// Time interface and init event

bool ZovsLogNetTimeInterface::getValue(void* object) const {
  // False covers both an absent interval and one whose presence is still open, so the result is a
  // decided value only when isFixed is true.
  return static_cast<ZovsIntervalVarI*>(object)->isPresent();
}
bool ZovsLogNetTimeInterface::isFixed(void* object) const {
  return static_cast<ZovsIntervalVarI*>(object)->isStatusFixed();
}
void ZovsLogNetTimeInterface::setValue(void* object, bool value) {
  // The pair 10, 9 is the same one explainFailure records, so a failure raised through either path
  // carries the same codes.
  static_cast<ZovsIntervalVarI*>(object)->setPresence(value, 10, 9);
}
void ZovsLogNetTimeInterface::whenValue(void* object, ZovKSRDemonI* demon) {
  auto* interval = static_cast<ZovsIntervalVarI*>(object);
  // A fixed status brings no further change, so the demon is not attached. The exception is a
  // status whose StatusEvent bit is still set: there the demon is attached although the value is
  // already known.
  if (interval->isStatusFixed() && !(interval->getStatus() & ZovsIntervalVarI::StatusEvent)) return;
  interval->whenStatus(demon);
}
void ZovsLogNetTimeInterface::display(std::ostream& os, void* object) const {
  os << "ZovsLogNetTimeInterface<";
  static_cast<ZovsIntervalVarI*>(object)->display(os);
  os << ">";
}
void ZovsLogNetTimeInterface::explainFailure(void* object) {
  scheduler_->setIntervalCause(static_cast<ZovsIntervalVarI*>(object), 10, 9);
}

namespace {
// One hook serves every scheduler in the process. It is atomic because it may be stored by one
// thread while another reads it.
std::atomic<ZovsSchedulerI::InitHook> schedulerInitHook{nullptr};
}  // namespace

void ZovsSchedulerI::setInitHook(InitHook hook) { schedulerInitHook.store(hook); }
ZovsSchedulerI::InitHook ZovsSchedulerI::getInitHook() { return schedulerInitHook.load(); }

void ZovsInitEventI::propagate() {
  // The event may be propagated again after the scheduler has started; the flag keeps initialize
  // and the hook from running a second time in the same branch.
  if (scheduler_->isInitialized()) return;
  scheduler_->initialize();
  // The hook is read once into a local, so the pointer tested is the pointer called even if
  // another thread replaces it. It runs after initialize has returned and so sees a started
  // scheduler.
  if (ZovsSchedulerI::InitHook hook = ZovsSchedulerI::getInitHook()) hook(scheduler_);
}

void ZovsInitEventI::display(std::ostream& os) const { os << "ZovsInitEventI"; }

void ZovsSchedDefaultConstraintI::display(std::ostream& os) const { os << "SchedDefaultConstraint "; }
// The default constraint cannot take part in a meta-constraint, so both this method and
// makeOpposite raise an error.
void ZovsSchedDefaultConstraintI::metaPostDemon(ZovKSRDemonI*) {
  KivsMetaConstraintNotAllowed("../../../src/zovsschedi", "ZovsSchedDefaultConstraintI::metaPostDemon", 581).raise();
}
ZovKSRConstraintI* ZovsSchedDefaultConstraintI::makeOpposite() {
  KivsMetaConstraintNotAllowed("../../../src/zovsschedi", "ZovsSchedDefaultConstraintI::makeOpposite", 584).raise();
  return nullptr;
}
std::int64_t ZovsSchedDefaultConstraintI::getTypeInfo() const { return ZovTypeIndexOf<ZovsSchedDefaultConstraintI>(); }
// The test compares type indices rather than casting, and a null constraint gives false.
bool ZovsSchedDefaultConstraintI::isDefaultConstraint(const ZovKSRConstraintI* constraint) {
  return constraint && constraint->getTypeInfo() == ZovTypeIndexOf<ZovsSchedDefaultConstraintI>();
}

ZovsSchedDefaultConstraintI* ZovsSchedulerI::getDefaultConstraint() {
  // Made during a search it goes with the branch: the pointer is trailed.
  if (!defaultConstraint_)
    manager_->setReversible(defaultConstraint_, manager_->make<ZovsSchedDefaultConstraintI>(manager_));
  return defaultConstraint_;
}

// The two values form an empty range, with value1 above value2, so a cleared cause cannot be
// mistaken for one with real bounds.
void ZovsFailureCause::clear() {
  interval = nullptr;
  resource = nullptr;
  timetable = nullptr;
  value1 = schedulerBig;
  value2 = -schedulerBig;
  stamp = 0;
  code1 = 0;
  code2 = 0;
}

// ---------------------------------------------------------------------------------------------
// Construction

ZovsSchedulerI::ZovsSchedulerI(ZovManagerI* manager, std::int64_t origin, std::int64_t horizon)
    : manager_(manager),
      persistent_(ZovsPersistentAllocator(manager)),
      origin_(origin),
      horizon_(horizon),
      creationStamp_(manager->getStamp()) {
  // The pair stack and the scratch buffer use the persistent allocator, so the allocator has to
  // exist first. The scratch buffer comes last, as reserveScratch also registers a reversible goal
  // with the manager.
  pairs_.init(persistent_, 16);
  buildMembers();
  reserveScratch(1024);
}

// Creates the networks, registries and counters from nothing and writes them without trailing. The
// constructor and buildLogicalNetwork share it, so a field that must be reset for a new model
// belongs here or in buildLogicalNetwork.
void ZovsSchedulerI::buildMembers() {
  initialized_ = ZovRevCell::make(manager_, 0);
  timeNet_ = manager_->make<ZovsTimeNetI>(manager_, 16);
  timeInterface_ = manager_->make<ZovsLogNetTimeInterface>(this);
  logNet_ = manager_->make<ZovsLogNetI>(manager_, 16);
  firstIntervalStamp_ = 0;
  intervals_.init(manager_, 64);
  for (int r = 0; r < RegistryCount; ++r) registries_[r].init(manager_, r == Resources ? 8 : 2);
  // ZovsIntMax means that nothing has been counted yet; noteIntervalFinished leaves the count
  // alone while it holds that value.
  counts_[0] = counts_[1] = counts_[2] = ZovsIntMax;
  pendingWindow_.init();
  pendingPresence_ = 1;
  linkCellCount_ = 0;
  linkCellCapacity_ = 8;
  linkCells_ =
      static_cast<ZovsLinkCell**>(manager_->alloc(sizeof(void*) * static_cast<std::uint64_t>(linkCellCapacity_)));
  // Six cells exist from the start in an array of eight. Cells 6 and 7 therefore fit without
  // growth, and adding the next one doubles the array to 16.
  for (int i = 0; i < 6; ++i) {
    auto* cell = manager_->make<ZovsLinkCell>();
    *cell = ZovsLinkCell{-1, 0, 0};
    linkCells_[linkCellCount_++] = cell;
  }
  cause_.clear();
  pendingFailure_ = 0;
  structureFlags_ = 0;
  resourceEvent_ = 0;
  listenerCount_ = 0;
  defaultResource_ = nullptr;
  capCells_ = nullptr;
  unsgnCells_ = nullptr;
  seqCells_ = nullptr;
  stateCells_ = nullptr;
  transitionEvents_ = nullptr;
  openSet_.mark = 0;
  openSet_.count = 0;
  openSet_.capacity = 32;
  openSet_.items = static_cast<void**>(manager_->alloc(sizeof(void*) * 32));
  // Comes last because it writes to timeNet_ and reads the initialized flag, both of which are
  // created above.
  applyTimeNetOptions();
}

// Discards the networks and starts again with empty registries. The networks are released first,
// because buildMembers overwrites the pointers to them.
void ZovsSchedulerI::buildLogicalNetwork() {
  timeNet_->release();
  logNet_->release();
  buildMembers();
  // The search objects of the previous model end.
  dropImpactSearch();
  activeImpactSearch_ = nullptr;
  noGoodStore_ = nullptr;
  waitingDecisions_ = nullptr;
  currentDecisionInterval_ = nullptr;
  resourceActive_ = 0;
  // The oracles stay; they are updated again on the next search branch that asks for them.
  for (ZovRevCell& started : oracleStarted_) started.clear();
  defaultConstraint_ = nullptr;
}

// Adding the event to the manager is what leads to initialize: the event's propagate makes the
// call when it runs.
void ZovsSchedulerI::postInitEvent() { manager_->add(manager_->make<ZovsInitEventI>(manager_, this)); }

// Performs the first propagation in a fixed order: options, networks, intervals, groups, then the
// temporal network. It does not test whether it has already run; ZovsInitEventI::propagate does
// that.
void ZovsSchedulerI::initialize() {
  // A contradiction noted while modelling is raised here. The test stands before the freeze, so
  // the queue is not left frozen by this failure.
  if (pendingFailure_) manager_->fail();
  ZovPropagationQueue* q = manager_->getQueue();
  // While the queue is frozen, events raised by one step wait until every network and resource has
  // been set up, instead of waking propagators on half-built structures.
  q->freeze();
  // Applies the levels stored by setInferenceLevels. This overwrites options set one by one
  // earlier: with a resulting level of Low, delay inference switched on beforehand is off again
  // after this call.
  setPrecedenceInferenceOptions(precedenceLevel_, defaultLevel_);
  logNet_->start();
  timeNet_->setup();
  for (std::int64_t i = 0; i < intervals_.size(); ++i) getInterval(i)->initialPropagate();
  const ZovRevPtrStack& spans = registries_[Spans];
  for (std::int64_t i = 0; i < spans.size(); ++i) {
    auto* span = static_cast<ZovsSpanGroup*>(spans[i]);
    // A span that is not closed yet is passed over here.
    if (span->isClosed()) span->propagate();
  }
  const ZovRevPtrStack& alternatives = registries_[Alternatives];
  for (std::int64_t i = 0; i < alternatives.size(); ++i) static_cast<ZovsAlternativeI*>(alternatives[i])->propagate();
  timeNet_->initialPropagate();
  // The flag is raised once the networks hold their first bounds, and before sequences are grouped
  // and resource sets activated, so those later steps already see an initialized scheduler. It is
  // a reversible cell, so backtracking past this point clears it.
  initialized_.setValue(manager_, 1);
  ZovsGroupSameSequences(this);
  const ZovRevPtrStack& resources = registries_[Resources];
  for (std::int64_t i = 0; i < resources.size(); ++i) static_cast<ZovsResourceI*>(resources[i])->activateSets();
  q->unfreeze();
}

// ---------------------------------------------------------------------------------------------
// Registration

void ZovsSchedulerI::noteFirstInterval() {
  // Zero means that no interval has been noted, so later calls keep the first stamp.
  if (firstIntervalStamp_ == 0) firstIntervalStamp_ = manager_->getStamp();
}

// Registers the interval and then tells the scopes and the listeners. The push comes first, so the
// size given to the listeners already includes the new interval.
void ZovsSchedulerI::addIntervalVar(ZovsIntervalVarI* interval) {
  intervals_.push(manager_, interval);
  const ZovRevPtrStack& scopes = registries_[IntervalScopes];
  for (std::int64_t i = 0; i < scopes.size(); ++i) static_cast<ZovsIntervalScopeI*>(scopes[i])->offer(interval);
  for (std::int64_t i = 0; i < listenerCount_; ++i)
    listeners_[i].function(manager_, intervals_.size(), listeners_[i].data);
}

void ZovsSchedulerI::addLinkedVariable(ZovsIntervalVarI* interval, ZovKSRIntVarI* variable) {
  addObject(LinkedVariables, manager_->make<ZovsLinkedVariable>(ZovsLinkedVariable{interval, variable}));
}

void ZovsSchedulerI::addDemand(ZovsDemandI* demand) {
  ZovsSchedVarRangeI* height = demand->getHeightRange();
  // The index is the registry size before the demand is added, so with three demands registered
  // the fourth gets index 3. Taking it after addObject would give a different number.
  if (height && height->getExtension()) height->getExtension()->demandIndex = registries_[Demands].size();
  addObject(Demands, demand);
}

// Appends an item, first emptying the set when clear is true. Emptying resets the count and the
// mark but keeps the array, so its capacity is reused.
void ZovsSchedulerI::pushOpenSet(void* item, bool clear) {
  if (clear) {
    openSet_.count = 0;
    openSet_.mark = 0;
  }
  if (openSet_.count == openSet_.capacity) {
    // Both values are trailed because the larger array comes from the manager. After backtracking,
    // the set refers to the former array again with the capacity that belongs to it.
    manager_->saveValue(&openSet_.capacity);
    manager_->saveValue(&openSet_.items);
    std::int64_t capacity = 2 * openSet_.capacity;
    auto* items = static_cast<void**>(manager_->alloc(sizeof(void*) * static_cast<std::uint64_t>(capacity)));
    std::memcpy(items, openSet_.items, sizeof(void*) * static_cast<std::uint64_t>(openSet_.count));
    openSet_.items = items;
    openSet_.capacity = capacity;
  }
  openSet_.items[openSet_.count++] = item;
}

KivCPI* ZovsSchedulerI::getCPI() const { return manager_->getSolver(); }

void ZovsSchedulerI::setActiveImpactSearch(void* search) { manager_->setReversible(activeImpactSearch_, search); }

void ZovsSchedulerI::noteIntervalFinished() {
  // Does nothing before countVariables has run or once the count has reached zero, so the count
  // cannot become negative.
  if (counts_[0] == ZovsIntMax || counts_[0] <= 0) return;
  manager_->saveValue(&counts_[0]);
  --counts_[0];
}

// Stores a callback that addIntervalVar calls after each registration. The array starts at 4
// entries and doubles: 4, 8, 16.
void ZovsSchedulerI::addIntervalCountListener(IntervalCountListener listener, void* data) {
  if (listenerCount_ == listenerCapacity_) {
    std::int64_t capacity = std::max<std::int64_t>(4, 2 * listenerCapacity_);
    auto* l = static_cast<Listener*>(manager_->alloc(sizeof(Listener) * static_cast<std::uint64_t>(capacity)));
    // The copy is skipped when there is nothing to move, since listeners_ may hold no array at
    // that point.
    if (listenerCount_ > 0) std::memcpy(l, listeners_, sizeof(Listener) * static_cast<std::uint64_t>(listenerCount_));
    listeners_ = l;
    listenerCapacity_ = capacity;
  }
  listeners_[listenerCount_++] = Listener{listener, data};
}

// ---------------------------------------------------------------------------------------------
// Options

void ZovsSchedulerI::applyTimeNetOptions() {
  timeNet_->setCycleDetectionOption(cycleDetection_ ? 1 : 0);
  // The detection mode is switched only on an initialized scheduler; before that the option alone
  // is recorded.
  if (isInitialized()) timeNet_->setCycleDetectionMode(cycleDetection_ ? 1 : 0);
  timeNet_->setDelayInference(delayInference_);
  timeNet_->setSelfCleaningSensitivity(cleaningSensitivity_);
  timeNet_->setComponentMaintenance(componentMaintenance_);
  if (testConfiguration_) timeNet_->orFlags(ZovsTimeNetI::TargetComponents);
}

// Stores the levels without touching the network; they take effect when initialize passes them on.
void ZovsSchedulerI::setInferenceLevels(int precedenceLevel, int defaultLevel) {
  precedenceLevel_ = precedenceLevel;
  defaultLevel_ = defaultLevel;
}

// Turns an inference level into network options. DefaultLevel defers to the second argument, so
// DefaultLevel with a default of Medium acts as Medium.
void ZovsSchedulerI::setPrecedenceInferenceOptions(int precedenceLevel, int defaultLevel) {
  int level = precedenceLevel == DefaultLevel ? defaultLevel : precedenceLevel;
  if (level == Low || level == Basic) {
    cycleDetection_ = false;
    delayInference_ = false;
    cleaningSensitivity_ = 0.0;
    componentMaintenance_ = false;
  } else if (level == Medium) {
    cycleDetection_ = true;
  } else if (level == Extended) {
    cycleDetection_ = true;
    delayInference_ = true;
  }
  applyTimeNetOptions();
}

void ZovsSchedulerI::setTimeNetComponentMaintenance(bool on) {
  componentMaintenance_ = on;
  applyTimeNetOptions();
}
void ZovsSchedulerI::setTimeNetPositiveCycleDetection(bool on) {
  cycleDetection_ = on;
  applyTimeNetOptions();
}
void ZovsSchedulerI::setTimeNetDelayInference(bool on) {
  delayInference_ = on;
  applyTimeNetOptions();
}
void ZovsSchedulerI::setTimeNetSelfCleaningSensitivity(double x) {
  cleaningSensitivity_ = x;
  applyTimeNetOptions();
}

// ---------------------------------------------------------------------------------------------
// Link cells

void ZovsSchedulerI::addLinkCell(std::int64_t link) {
  if (link < linkCellCount_) return;
  // Changes need trailing only when the manager's stamp has moved on since the scheduler was
  // created.
  bool trail = creationStamp_ < manager_->getStamp();
  if (linkCellCount_ == linkCellCapacity_) {
    std::int64_t capacity = 2 * linkCellCapacity_;
    auto** cells = static_cast<ZovsLinkCell**>(manager_->alloc(sizeof(void*) * static_cast<std::uint64_t>(capacity)));
    std::memcpy(cells, linkCells_, sizeof(void*) * static_cast<std::uint64_t>(linkCellCount_));
    if (trail) {
      // The old pointer and capacity must be saved before the assignments below, or backtracking
      // would restore the new ones.
      manager_->saveValue(&linkCells_);
      manager_->saveValue(&linkCellCapacity_);
    }
    linkCells_ = cells;
    linkCellCapacity_ = capacity;
  }
  auto* cell = manager_->make<ZovsLinkCell>();
  *cell = ZovsLinkCell{-1, 0, 0};
  if (trail) manager_->saveValue(&linkCellCount_);
  linkCells_[linkCellCount_++] = cell;
}

// Intersects the cell's range with a to b. A cell holding 2 to 8 narrowed by 5 to 12 becomes 5 to
// 8, while 9 to 12 does not overlap it and returns false with the cell unchanged. The link must
// already have a cell.
bool ZovsSchedulerI::narrowLinkCell(std::int64_t link, std::int64_t a, std::int64_t b, bool reset) {
  if (b < a) return false;
  ZovsLinkCell* cell = linkCells_[link];
  // Reset replaces the range instead of intersecting, so what the cell held before cannot cause a
  // refusal.
  if (reset) {
    *cell = ZovsLinkCell{a, b, 0};
    return true;
  }
  // A closed cell accepts the request without being narrowed.
  if (cell->closed) return true;
  if (cell->max < a || cell->min > b) return false;
  cell->min = std::max(cell->min, a);
  cell->max = std::min(cell->max, b);
  cell->closed = 0;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Failure causes

void ZovsSchedulerI::setIntervalCause(ZovsIntervalVarI* interval, std::int32_t code1, std::int32_t code2) {
  cause_.clear();
  cause_.interval = interval;
  cause_.stamp = interval->getBaseStamp();
  // An absent interval has no useful window, so the whole horizon is recorded for it.
  if (interval->isAbsent()) {
    cause_.value1 = -ZovsHorizon;
    cause_.value2 = ZovsHorizon;
  } else {
    cause_.value1 = interval->getStartMin();
    cause_.value2 = interval->getEndMax();
  }
  cause_.code1 = code1;
  cause_.code2 = code2;
}

void ZovsSchedulerI::setResourceCause(void* resource, std::uint64_t resourceStamp, void* timetable,
                                      std::uint64_t timetableStamp, std::int64_t value1, std::int64_t value2,
                                      std::int32_t code1, std::int32_t code2) {
  cause_.clear();
  cause_.resource = resource;
  cause_.timetable = timetable;
  // The later of the two stamps dates the cause: a resource stamp of 12 and a timetable stamp of
  // 15 give 15. Without a timetable, its stamp is ignored.
  cause_.stamp = timetable ? std::max(resourceStamp, timetableStamp) : resourceStamp;
  cause_.value1 = value1;
  cause_.value2 = value2;
  cause_.code1 = code1;
  cause_.code2 = code2;
}

// Notes a failure to be raised by initialize rather than now. The flag is trailed, so it
// disappears when the branch that set it is undone.
void ZovsSchedulerI::setPendingFailure() { manager_->setReversible(pendingFailure_, static_cast<std::int64_t>(1)); }

// ---------------------------------------------------------------------------------------------
// Queries

double ZovsSchedulerI::getLogSearchSpace() {
  auto counted = [](const ZovsIntervalVarI* x) {
    return !x->isAbsent() && !x->isSpanMaster() && !x->isAlternativeMember();
  };
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < intervals_.size(); ++i)
    if (counted(getInterval(i))) ++n;
  double sum = 0;
  const double dn = static_cast<double>(n);
  for (std::int64_t i = 0; i < intervals_.size(); ++i) {
    ZovsIntervalVarI* x = getInterval(i);
    if (!counted(x)) continue;
    std::int64_t sMin = x->getStartMin(), sMax = x->getStartMax(), eMin = x->getEndMin(), eMax = x->getEndMax();
    std::int64_t lMin = x->getLengthMin(), lMax = x->getLengthMax(), zMin = x->getSizeMin(), zMax = x->getSizeMax();
    // The bounds are first made consistent with each other, because the estimate may be asked for
    // before propagation has tightened them. For starts 0 to 10, ends 5 to 12 and length 5, the
    // starts become 0 to 7 and the ends 5 to 12.
    std::int64_t sMax2 = std::min(sMax, eMax - lMin);
    std::int64_t sMin2 = std::max(sMin, eMin - lMax);
    // An empty window adds nothing to the sum; going on would lead to the logarithm of a zero or
    // negative number.
    if (sMax2 < sMin2) continue;
    std::int64_t eMax2 = std::min(eMax, lMax + sMax2);
    std::int64_t lMax2 = std::min(lMax, eMax2 - sMin2);
    std::int64_t eMin2 = std::max(eMin, lMin + sMin2);
    std::int64_t lMin2 = std::max(lMin, eMin2 - sMax2);
    if (lMax2 < lMin2 || zMax < zMin || eMax2 < eMin2) continue;
    // The window above gives 8 starts and, for a fixed size, 1 size.
    double starts = static_cast<double>(std::min(sMax2 - sMin2, eMax2 - eMin2) + 1);
    double sizes = static_cast<double>(std::min(lMax2 - lMin2, zMax - zMin) + 1);
    // Each factor is capped by the number of counted intervals, so a very long horizon does not
    // dominate. With 3 intervals, 8 starts and 1 size give 3.
    double p = std::min(starts, dn) * std::min(sizes, dn);
    // An optional interval has one more outcome, being absent: the 3 choices above count as 4,
    // which is 2 bits.
    sum += x->isPresent() ? std::log(p) : std::log(p + 1);
    if (x->hasLinkedItems()) {
      std::int64_t members = 0;
      ZovRevPtrStack* record = x->getAlternativeRecord();
      for (std::int64_t k = 0; k < record[0].size(); ++k)
        members += static_cast<ZovsAlternativeI*>(record[0][k])->countLeaves();
      // The maximum with 1 keeps the logarithm defined when no leaf was counted.
      sum += std::log(static_cast<double>(std::max<std::int64_t>(1, members)));
    }
    // Each demand of ranged height still open adds its range.
    if (ZovRevPtrStack* attached = x->findAttachedList()) {
      for (std::int64_t k = 0; k < attached->size(); ++k) {
        const auto* d = static_cast<const ZovsDemandI*>((*attached)[k]);
        if (!(d->getFlags() & ZovsDemandI::RangedHeight) || d->isConstraint()) continue;
        const ZovsSchedVarRangeI* height = d->getHeightRange();
        if (height && height->getExtension() && d->getValueMax() != d->getValueMin())
          sum += std::log(static_cast<double>(d->getValueMax() - d->getValueMin()));
      }
    }
  }
  // The Counted bits are cleared before returning, so a later estimate does not start with marks
  // from this one.
  clearCountMarks();
  // Dividing by the natural logarithm of 2 converts the sum to bits.
  return sum / std::log(2.0);
}

// Refreshes the counts of what the search has to fix. An interval is settled when it is absent, or
// present with both start and end fixed; settled ones are marked finished on the way, while an
// optional interval with fixed times still counts as open.
std::int64_t ZovsSchedulerI::countVariables() {
  std::int64_t unfixed = 0;
  for (std::int64_t i = 0; i < intervals_.size(); ++i) {
    ZovsIntervalVarI* x = getInterval(i);
    if (x->isAbsent() || (x->isPresent() && x->getStartMin() >= x->getStartMax() && x->getEndMin() >= x->getEndMax())) {
      if (!x->isFinished()) x->markFinished();
    } else {
      ++unfixed;
    }
  }
  // The tally is kept in a local and stored after the loop, so the marking above cannot disturb
  // the result.
  counts_[0] = unfixed;
  // Internal sequences are not for the search to fix.
  counts_[1] = 0;
  for (std::int64_t i = 0; i < registries_[Sequences].size(); ++i)
    if (!static_cast<const ZovsSequenceI*>(registries_[Sequences][i])->isInternal()) ++counts_[1];
  counts_[2] = registries_[StateFunctions].size();
  return counts_[2];
}

// Puts the counts on the trail. countVariables overwrites them without saving, so a caller that
// needs the old counts back after backtracking has to call this first.
void ZovsSchedulerI::saveCounts() {
  for (auto& c : counts_) manager_->saveValue(&c);
}

// Tells which presence implies the other, using the cheap status tests before asking the logical
// network. When either interval is absent, both answers are false.
void ZovsSchedulerI::getPrecedenceStatus(const ZovsIntervalVarI* a, const ZovsIntervalVarI* b, bool& bImpliesA,
                                         bool& aImpliesB) const {
  bImpliesA = aImpliesB = false;
  if (a->isAbsent() || b->isAbsent()) return;
  if (b->isPresent()) {
    // With b present, a's presence follows from b's only if a is known to be present; the opposite
    // implication holds whatever a turns out to be.
    bImpliesA = a->isPresent();
    aImpliesB = true;
    return;
  }
  if (a->isPresent()) {
    bImpliesA = true;
    return;
  }
  // The same optional interval on both sides implies itself; this is answered without consulting
  // the network.
  if (a == b) {
    bImpliesA = aImpliesB = true;
    return;
  }
  switch (logNet_->getRelation(a->getLiteral(), b->getLiteral())) {
    case ZovsLogNetI::BImpliesA:
    case ZovsLogNetI::ATrue:
      bImpliesA = true;
      break;
    case ZovsLogNetI::AImpliesB:
    case ZovsLogNetI::BTrue:
      aImpliesB = true;
      break;
    case ZovsLogNetI::Equivalent:
    case ZovsLogNetI::BothTrue:
      bImpliesA = aImpliesB = true;
      break;
    default:
      break;
  }
}

bool ZovsSchedulerI::impliesPresence(const ZovsIntervalVarI* interval, const ZovsIntervalVarI* other) const {
  if (interval->isPresent()) return !other->isAbsent();
  if (interval->isAbsent() || other->isStatusFixed()) return false;
  if (interval == other) return true;
  switch (logNet_->getRelation(interval->getLiteral(), other->getLiteral())) {
    case ZovsLogNetI::BImpliesA:
    case ZovsLogNetI::Equivalent:
    case ZovsLogNetI::ATrue:
    case ZovsLogNetI::BothTrue:
      return true;
    default:
      return false;
  }
}

void ZovsSchedulerI::addPresencePairDemon(ZovsIntervalVarI* a, ZovsIntervalVarI* b, ZovKSRDemonI* demon) {
  // Once one of the statuses is fixed, the relation is no longer watched and the demon is not
  // stored.
  if (a->isStatusFixed() || b->isStatusFixed()) return;
  logNet_->watchRelation(a->getLiteral(), b->getLiteral(), demon);
}

void ZovsSchedulerI::forceNotSimple() {
  // Leaving early when the bit is already set avoids a needless trail entry; clearNotSimple and
  // markResourceEvent do the same.
  if (structureFlags_ & 1) return;
  manager_->setReversible(structureFlags_, structureFlags_ | 1);
}

void ZovsSchedulerI::clearNotSimple() {
  if (!(structureFlags_ & 1)) return;
  manager_->setReversible(structureFlags_, structureFlags_ & ~static_cast<std::uint64_t>(1));
}

void ZovsSchedulerI::markResourceEvent() {
  if (resourceEvent_ == 1) return;
  manager_->setReversible(resourceEvent_, static_cast<std::int64_t>(1));
}

// ---------------------------------------------------------------------------------------------
// Search support

// Frees the scratch buffer when the search backtracks past its allocation.
class ZovsFreeScratchGoalI : public ZovKSRGoalI {
public:
  ZovsFreeScratchGoalI(ZovManagerI* manager, ZovsSchedulerI* scheduler) : ZovKSRGoalI(manager), scheduler_(scheduler) {}
  ZovKSRGoalI* execute() override {
    if (scheduler_->scratch_)
      scheduler_->persistent_->free(scheduler_->scratch_, static_cast<std::uint64_t>(scheduler_->scratchCapacity_));
    // Clearing the pointer and the capacity sends the next reserveScratch call down its
    // first-allocation path, which registers a new goal for the new buffer.
    scheduler_->scratch_ = nullptr;
    scheduler_->scratchCapacity_ = 0;
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsFreePersistentMemoryI"; }

private:
  ZovsSchedulerI* scheduler_;
};

// Returns a buffer of at least the requested size. The contents are not kept when it grows, and an
// earlier pointer becomes invalid, so callers must not hold one across another call, including
// calls made through the sorts below.
void* ZovsSchedulerI::reserveScratch(std::int64_t bytes) {
  if (!scratch_) {
    scratch_ = persistent_->allocate(static_cast<std::uint64_t>(bytes));
    scratchCapacity_ = bytes;
    // One goal per first allocation is enough: it reads the pointer and capacity from the
    // scheduler when it runs, so it frees whichever buffer is current after any growth.
    manager_->addReversibleGoal(manager_->make<ZovsFreeScratchGoalI>(manager_, this));
    return scratch_;
  }
  if (bytes <= scratchCapacity_) return scratch_;
  // At least doubling keeps repeated small increases cheap: from 1024 bytes, a request for 1100
  // gives 2048 and a request for 5000 gives 5000.
  std::int64_t capacity = std::max(bytes, 2 * scratchCapacity_);
  // The old block is freed before the new one is taken, with the exact size it was allocated with.
  persistent_->free(scratch_, static_cast<std::uint64_t>(scratchCapacity_));
  scratch_ = persistent_->allocate(static_cast<std::uint64_t>(capacity));
  scratchCapacity_ = capacity;
  return scratch_;
}

void ZovsSchedulerI::pushPair(void* a, void* b) {
  pairs_.push(a);
  pairs_.push(b);
}

bool ZovsSchedulerI::popPair(void*& a, void*& b) {
  // With fewer than two entries, a and b are left untouched.
  if (pairs_.size() < 2) return false;
  // Entries come off in the reverse of the order pushPair used, so b is taken first.
  b = pairs_.pop();
  a = pairs_.pop();
  return true;
}

void ZovsSchedulerI::clearCountMarks() {
  for (std::int64_t i = 0; i < intervals_.size(); ++i) {
    ZovsIntervalVarI* x = getInterval(i);
    // Only the Counted bit is removed; the rest of the change word is kept.
    x->setChangeWord(x->getChangeWord() & ~static_cast<std::uint64_t>(ZovsIntervalVarI::Counted));
  }
}

// Ends the impact search object through the destroy function stored with it.
void ZovsSchedulerI::dropImpactSearch() {
  void* search = impactSearch_;
  void (*destroy)(void*) = destroyImpactSearch_;
  // The fields are cleared before the destroy call, so code reached from it finds no search and
  // cannot destroy the same object twice.
  impactSearch_ = nullptr;
  destroyImpactSearch_ = nullptr;
  waitingDecisions_ = nullptr;
  if (search && destroy) destroy(search);
}

void ZovsSchedulerI::endSolve() {
  dropImpactSearch();
  for (std::int64_t i = 0; i < intervals_.size(); ++i) getInterval(i)->endSolveCleanup();
}

// Appends the solution to words in the order restoreIntervalValues reads it: three words for each
// interval, then demand heights, state functions and sequence orders, each part led by its count.
// For two intervals starting from an empty vector, words 0 to 5 are the intervals and word 6 is
// the number of heights.
void ZovsSchedulerI::storeIntervalValues(std::vector<std::int64_t>& words) const {
  for (std::int64_t i = 0; i < getNumberOfIntervals(); ++i) {
    const ZovsIntervalVarI* x = getInterval(i);
    words.push_back(static_cast<std::int64_t>(x->getStatus() & (ZovsIntervalVarI::Present | ZovsIntervalVarI::Absent)));
    words.push_back(x->getStartMin());
    words.push_back(x->getEndMin());
  }
  // The heights of the demands that can vary (a cumul atom of variable height): a solution fixes
  // them as it fixes the intervals, and nothing else records them.
  const std::size_t heightCount = words.size();
  words.push_back(0);
  const ZovRevPtrStack& resources = getRegistry(Resources);
  for (std::int64_t r = 0; r < resources.size(); ++r) {
    const ZovRevPtrStack& demands = static_cast<const ZovsResourceI*>(resources[r])->getIntervalDemands();
    for (std::int64_t k = 0; k < demands.size(); ++k) {
      const auto* d = static_cast<const ZovsDemandI*>(demands[k]);
      if (!d->getHeightRange()) continue;
      // Each height takes four words: the resource index, the demand's index within that resource,
      // and the minimum and maximum. Registry order must therefore be the same when the record is
      // read.
      words.insert(words.end(), {r, k, d->getValueMin(), d->getValueMax()});
      ++words[heightCount];
    }
  }
  // The state functions: the search chooses their states (a constant state may take any value of
  // its range), so the settled cells are recorded as the search left them.
  const ZovRevPtrStack& functions = getRegistry(StateFunctions);
  words.push_back(functions.size());
  for (std::int64_t f = 0; f < functions.size(); ++f) {
    const auto* function = static_cast<const ZovsStateFunctionI*>(functions[f]);
    const ZovsStateTimetableI* tt = function->getStateTimetable();
    words.push_back(function->isDone() ? 1 : 0);
    const std::size_t cellCount = words.size();
    words.push_back(0);
    // A function without a timetable gives no cells, but still writes its done flag and a count of
    // zero, so the reader stays in step.
    for (const ZovsStateTTCell* c = tt ? ZovsStateTimetableI::cell(tt->getFirst()) : nullptr; c; c = tt->nextCell(c)) {
      std::int64_t value;
      if (c->isNoState())
        value = -1;
      else if (c->isRequired() && c->isRanged() && c->stateMin == c->stateMax)
        value = c->stateMin;
      else
        continue;
      words.insert(words.end(), {c->start, c->getLast(), value,
                                 c->flags & (ZovsStateTTCell::StartAligned | ZovsStateTTCell::EndAligned)});
      ++words[cellCount];
    }
  }
  // The orders of the sequences, as the intervals' registry indices from the first (fixed, or the
  // head of a whole chain): the times do not give an order where no no-overlap holds the sequence,
  // nor between intervals of length 0 at one time.
  const ZovRevPtrStack& sequences = getRegistry(Sequences);
  words.push_back(sequences.size());
  for (std::int64_t k = 0; k < sequences.size(); ++k) {
    const auto* sequence = static_cast<const ZovsSequenceI*>(sequences[k]);
    const std::size_t countAt = words.size();
    words.push_back(0);
    // The second condition bounds the walk by the number of members, so it ends even if following
    // the links does not reach a null.
    for (const ZovsIntervalVarI* x = sequence->getOrderFirst(); x && words[countAt] < sequence->getCount();
         x = sequence->getNext(x)) {
      words.push_back(x->getRegistryIndex());
      ++words[countAt];
    }
  }
}

// Replays a record as decisions: presences first, then heights, times, states and orders. Presence
// leads because the later parts depend on it, with heights skipped for absent intervals and times
// set for present ones.
void ZovsSchedulerI::restoreIntervalValues(const std::vector<std::int64_t>& words) {
  // The minimum keeps the three-word reads within both the registry and the record, so a short
  // record restores just a prefix of the intervals.
  const std::int64_t n = std::min<std::int64_t>(getNumberOfIntervals(), static_cast<std::int64_t>(words.size() / 3));
  auto word = [&](std::int64_t i, std::int64_t k) { return words[static_cast<std::size_t>(3 * i + k)]; };
  // Propagation waits until the whole record has been posted, so the decisions are not interleaved
  // with their consequences.
  manager_->getQueue()->freeze();
  for (std::int64_t i = 0; i < n; ++i) {
    if (word(i, 0) & ZovsIntervalVarI::Absent) applyDecision(ZovsDecideSetAbsent, getInterval(i), nullptr, 0);
    if (word(i, 0) & ZovsIntervalVarI::Present) applyDecision(ZovsDecideSetPresent, getInterval(i), nullptr, 0);
  }
  // What follows the intervals (ZovsSchedulerI::storeIntervalValues) is read only when the record
  // was made of this scheduler's intervals, each part only when it is whole.
  std::size_t at = static_cast<std::size_t>(3 * n);
  // Checks that count more words can be read. A record of 7 words for 3 intervals gives n = 2, so
  // the test is false and everything after the intervals is ignored.
  auto has = [&](std::size_t count) { return n == getNumberOfIntervals() && at + count <= words.size(); };
  // The demand heights, before the times.
  const ZovRevPtrStack& resources = getRegistry(Resources);
  const std::int64_t heights = has(1) ? words[at++] : 0;
  for (std::int64_t h = 0; h < heights && has(4); ++h, at += 4) {
    // Entries whose indices do not fit this model are skipped, but the loop still advances by four
    // words, keeping the following entries aligned.
    if (words[at] < 0 || words[at] >= resources.size()) continue;
    const ZovRevPtrStack& demands = static_cast<const ZovsResourceI*>(resources[words[at]])->getIntervalDemands();
    if (words[at + 1] < 0 || words[at + 1] >= demands.size()) continue;
    auto* d = static_cast<ZovsDemandI*>(demands[words[at + 1]]);
    if (!d->getHeightRange() || d->getInterval()->isAbsent()) continue;
    applyDecision(ZovsDecideDemandMin, d, nullptr, words[at + 2]);
    applyDecision(ZovsDecideDemandMax, d, nullptr, words[at + 3]);
  }
  for (std::int64_t i = 0; i < n; ++i) {
    // An interval recorded as absent or undecided has its time words ignored.
    if (!(word(i, 0) & ZovsIntervalVarI::Present)) continue;
    applyDecision(ZovsDecideSetStart, getInterval(i), nullptr, word(i, 1));
    applyDecision(ZovsDecideSetEnd, getInterval(i), nullptr, word(i, 2));
  }
  // The settled cells of the state functions: their states, then their alignments; a function the
  // search had done is done.
  const ZovRevPtrStack& functions = getRegistry(StateFunctions);
  const std::int64_t functionCount = has(1) ? words[at++] : 0;
  for (std::int64_t f = 0; f < functionCount && has(2); ++f) {
    const bool done = words[at] != 0;
    const std::int64_t cells = words[at + 1];
    at += 2;
    // With no matching function the pointer stays null, and the cells are still stepped over so
    // that the next function's words are found.
    auto* function = f < functions.size() ? static_cast<ZovsStateFunctionI*>(functions[f]) : nullptr;
    const std::size_t first = at;
    for (int pass = 0; pass < 2; ++pass) {
      // Both passes read the same cells, so the position returns to the first one. After the
      // second pass it stands behind the last cell.
      at = first;
      for (std::int64_t c = 0; c < cells && has(4); ++c, at += 4) {
        if (!function || !function->getStateTimetable()) continue;
        const std::int64_t a = words[at], b = words[at + 1], value = words[at + 2], flags = words[at + 3];
        if (pass == 0) {
          applyFunctionDecision(function, value < 0 ? ZovsDecideNoState : ZovsDecideStateValue, a, b, value);
        } else if (value >= 0) {
          if (flags & ZovsStateTTCell::StartAligned)
            applyFunctionDecision(function, ZovsDecideStateStartAligned, a, a, 0);
          if (flags & ZovsStateTTCell::EndAligned) applyFunctionDecision(function, ZovsDecideStateEndAligned, b, b, 0);
        }
      }
    }
    // Marked after both passes, so the function is not done while its cells are still being
    // decided.
    if (function && done) function->markDone();
  }
  // The orders of the sequences: each interval directly after the one before it. The search may
  // leave a solution's order open (intervals of length 0 at one time need no rank): the chain is
  // closed after its last interval only when it holds every present member of the sequence.
  const ZovRevPtrStack& sequences = getRegistry(Sequences);
  const std::int64_t sequenceCount = has(1) ? words[at++] : 0;
  for (std::int64_t k = 0; k < sequenceCount && has(1); ++k) {
    const std::int64_t length = words[at++];
    // A truncated order ends the reading altogether. A negative length is treated as zero here and
    // its loop does not run.
    if (!has(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)))) break;
    auto* sequence = k < sequences.size() ? static_cast<ZovsSequenceI*>(sequences[k]) : nullptr;
    ZovsIntervalVarI* previous = nullptr;
    std::int64_t chained = 0;
    for (std::int64_t c = 0; c < length; ++c, ++at) {
      const std::int64_t index = words[at];
      ZovsIntervalVarI* x = index >= 0 && index < n ? getInterval(index) : nullptr;
      // An unknown interval, or one that is not in this sequence, is left out; the chain then
      // links its neighbours in the record directly.
      if (!sequence || !x || !sequence->getNode(x)) continue;
      // The first call passes a null previous, which places x at the head of the order.
      sequence->setNext(previous, x);
      previous = x;
      ++chained;
    }
    if (!sequence || !previous) continue;
    std::int64_t present = 0;
    for (std::int64_t i = 0; i < sequence->getCount(); ++i) {
      const std::int64_t index = sequence->getInterval(i)->getRegistryIndex();
      if (index >= 0 && index < n && (word(index, 0) & ZovsIntervalVarI::Present)) ++present;
    }
    // With three present members and two chained, the end stays open so that the third can still
    // be placed. A null next closes the chain.
    if (chained == present) sequence->setNext(previous, nullptr);
  }
  manager_->getQueue()->unfreeze();
}

void ZovsSchedulerI::addWork(double w) { manager_->addWork(w); }
void ZovsSchedulerI::setPrecGraphInUse() { precGraphInUse_.setValue(manager_, 1); }
double ZovsSchedulerI::getWork() const { return manager_->getWork(); }

// ---------------------------------------------------------------------------------------------
// Sorts over the scratch buffer

namespace {
// Adapts the heap sort to the callback form the shaker sort takes, with the scheduler passed
// through as an untyped context.
void schedulerHeapSort(void* context, const std::int64_t* keys, std::int64_t* indices, std::int64_t n) {
  ZovsHeapSort(static_cast<ZovsSchedulerI*>(context), keys, indices, n);
}
}  // namespace

// Sorts through pairs held in the scratch buffer, so any data a caller keeps there is overwritten
// or moved. An empty input returns before the buffer is touched.
void ZovsHeapSort(ZovsSchedulerI* scheduler, const std::int64_t* keys, std::int64_t* indices, std::int64_t n) {
  if (n <= 0) return;
  auto* pairs =
      static_cast<ZovsSortPair*>(scheduler->reserveScratch(static_cast<std::int64_t>(sizeof(ZovsSortPair)) * (n + 2)));
  ZovsHeapSortInto(scheduler->getManager(), keys, indices, n, pairs);
}

bool ZovsShakerSort(ZovsSchedulerI* scheduler, const std::int64_t* keys, std::int64_t* indices, std::int64_t n) {
  return ZovsShakerSortWith(scheduler->getManager(), keys, indices, n, schedulerHeapSort, scheduler);
}

// ---------------------------------------------------------------------------------------------
// Scratch records of neighbouring scheduling code

void ZovsOpenSetMarks::markFull(bool reset) {
  if (reset) {
    counter = 0;
    flags = 0;
  }
  flags |= 0x1;
}

void ZovsOpenSetMarks::markPartial(bool reset) {
  if (reset) {
    counter = 0;
    flags = 0;
  }
  flags |= 0x2;
}

// Ensures room for count elements. Capacity is measured in elements, not bytes, so the same
// elementSize must be used in every call on one array. From capacity 10, a request for 12 gives 20
// and a request for 30 gives 30.
void ZovsPersistentArray::reserve(std::int64_t elementSize, std::int64_t count, bool copy) {
  if (capacity >= count) return;
  std::int64_t n = std::max(count, 2 * capacity);
  void* block = allocator->allocate(static_cast<std::uint64_t>(n * elementSize));
  // The whole old capacity is copied, since the array does not know how many elements are in use.
  // When copy is false, the old contents are lost.
  if (copy && items && capacity > 0) std::memcpy(block, items, static_cast<std::size_t>(capacity * elementSize));
  if (items) allocator->free(items, static_cast<std::uint64_t>(capacity * elementSize));
  items = block;
  capacity = n;
}

// Setting the capacity to zero as well lets reserve allocate afresh afterwards.
void ZovsPersistentArray::free(std::int64_t elementSize) {
  if (items) allocator->free(items, static_cast<std::uint64_t>(capacity * elementSize));
  items = nullptr;
  capacity = 0;
}

void ZovsTimetableCellList::release(ZovManagerI* manager) {
  // The size is recomputed from count, so count must still be the value the block was allocated
  // for.
  if (block) manager->getFastAllocator().free(block, static_cast<std::uint64_t>(16 + 24 * count));
  block = nullptr;
}

// Computes the distances from one end of the interval to the nodes of the temporal network. The
// results go into a pooled array sized by the current node count, so the object describes the
// network as it was at this moment.
ZovsTemporalDistances::ZovsTemporalDistances(ZovsIntervalVarI* interval, bool fromEnd)
    : manager_(interval->getManager()), scheduler_(interval->getScheduler()) {
  ZovsTimeNetI* net = scheduler_->getTimeNet();
  values_ = manager_->getPooledArray(net->getNodeCount());
  ZovsTimeNetNodeI* from = fromEnd ? static_cast<ZovsTimeNetNodeI*>(interval->getEndNode())
                                   : static_cast<ZovsTimeNetNodeI*>(interval->getStartNode());
  // An interval without the chosen node triggers no computation, and the array then holds no
  // distances from it.
  if (from) net->computeDistancesFrom(from, values_);
}

// Returns the array to the manager's pool. A second call has no effect, but atStart and atEnd must
// not be used afterwards because they read the array without a null test.
void ZovsTemporalDistances::release() {
  if (values_) manager_->releasePooledArray(values_);
  values_ = nullptr;
}

std::int64_t ZovsTemporalDistances::atEnd(const ZovsIntervalVarI* other) const {
  // The node's index in the network is its position in the array, so the other interval must have
  // an end node.
  return values_[other->getEndNode()->index];
}

std::int64_t ZovsTemporalDistances::atStart(const ZovsIntervalVarI* other) const {
  return values_[other->getStartNode()->index];
}
