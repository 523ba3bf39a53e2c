/*
 * Keeps, for one resource, a snapshot of each task's window, duration, height and energy in
 * per-slot arrays that share one persistent block, together with sorted orders and ranks over the
 * tasks in the set. The event tests compare intervals with their previous state, mark changed
 * slots and raise change flags. prepare turns those marks into refreshed values, or reads all
 * tasks again when the stamp differs from the manager's, then sorts, trims and checks for
 * overflow. The sweeps read the arrays afterwards and call mirror to run the same code in reversed
 * time. The scratch array taken by prepare is held until releaseScratch.
 */
#include "zovp/sched/ef_task_table.h"

#include <algorithm>
#include <cstring>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"

namespace {

// The table's reversible goals, run when search backtracks past the point of registration: the
// dealloc goal frees the block; the set and unset goals put a slot's pending zero-energy flag back
// or take it away.
class ZovsEFTableGoalI : public ZovKSRGoalI {
public:
  ZovsEFTableGoalI(ZovManagerI* manager, ZovsEFTaskTableI* table, ZovsEFTaskTableI::GoalKind kind, std::int64_t slot)
      : ZovKSRGoalI(manager), table_(table), kind_(kind), slot_(slot) {}
  ZovKSRGoalI* execute() override {
    if (kind_ == ZovsEFTaskTableI::DeallocGoal)
      table_->freeBlock();
    else
      table_->setTaskFlag(slot_, ZovsEFTaskTableI::TaskZeroEnergyPending, kind_ == ZovsEFTaskTableI::SetZeroEnergyGoal);
    return nullptr;
  }

protected:
  const char* getClassText() const override {
    // The kind is used as the index, so these texts must stay in the order of the GoalKind values.
    static const char* const texts[] = {"ZovsEFDealloc", "ZovsSetPropagateEFZeroEnergy",
                                        "ZovsUnsetPropagateEFZeroEnergy"};
    return texts[kind_];
  }

private:
  ZovsEFTaskTableI* table_;
  ZovsEFTaskTableI::GoalKind kind_;
  std::int64_t slot_;
};

// Per-slot work of the refresh: unary and cumulative tables without a work mode.
constexpr double kRefreshUnary[2] = {48.6704521986, 34.7039365941};
constexpr double kRefreshCumulative[2] = {446.39498301, 40.542687538};
constexpr double kRefreshWorkMode[2] = {1, 1};

std::uint64_t demandFilterBits(const ZovsDemandI* d) { return d->getFlags() & 0x69002; }

}  // namespace

// Of the masked bits, 0x1000 must be set and the rest clear; bits outside the mask do not matter.
// Flags 0x1001 pass, flags 0x1002 do not.
bool ZovsEFTaskTableI::passesFilter(const ZovsDemandI* d) { return demandFilterBits(d) == 0x1000; }

// ---------------------------------------------------------------------------------------------
// Work meters

ZovsEFTaskTableI::WorkMeter::WorkMeter(ZovsEFTaskTableI* table, double base, double perUnit)
    : table_(table), outer_(table->liveMeters()), base_(base), perUnit_(perUnit) {
  // The meter becomes the innermost one of a chain linked through outer_, which the initializer
  // took from liveMeters so that a stale chain is not extended.
  table->meters_ = this;
  table->metersStamp_ = table->manager_->getFailStamp();
}

// Unlinking restores the enclosing meter, so meters have to end in the reverse order of their
// creation, as nested locals do.
ZovsEFTaskTableI::WorkMeter::~WorkMeter() {
  flush();
  table_->meters_ = outer_;
}

// Charges what has gathered and clears it, so flushing again adds nothing and the base is paid
// once. A meter with base 10 and 1 per unit charges 15 after five counts; three more counts later
// charge 3.
void ZovsEFTaskTableI::WorkMeter::flush() {
  double w = base_ + perUnit_ * static_cast<double>(units_);
  if (w != 0) table_->manager_->addWork(w);
  base_ = 0;
  units_ = 0;
}

// Charges the chain from the innermost meter outwards without unlinking it, so the meters can go
// on counting.
void ZovsEFTaskTableI::flushMeters() {
  for (WorkMeter* m = liveMeters(); m; m = m->outer_) m->flush();
}

ZovsEFTaskTableI::WorkMeter* ZovsEFTaskTableI::liveMeters() {
  // The chain holds addresses of local objects. Once the fail stamp has moved it is dropped
  // unread, because the frames those meters lived in may be gone.
  if (meters_ && metersStamp_ != manager_->getFailStamp()) meters_ = nullptr;
  return meters_;
}

// ---------------------------------------------------------------------------------------------
// Construction, block and set

ZovsEFTaskTableI::ZovsEFTaskTableI(ZovsResourceI* resource, std::int64_t threshold)
    : manager_(resource->getManager()),
      scheduler_(resource->getScheduler()),
      resource_(resource),
      flags_(RebuildAll),
      stamp_(-1),
      recount_(0),
      slotCount_(0),
      taskCount_(0),
      threshold_(threshold),
      regularCount_(0),
      mode_(ZovRevCell::make(resource->getManager(), 3)),
      capacity_(resource->getCapacity()),
      horizon_(kTimeMax),
      sharedFunction_(nullptr),
      taskFlags_(nullptr),
      est_(nullptr),
      nlct_(nullptr),
      duration_(nullptr),
      height_(nullptr),
      energy_(nullptr),
      noPush_(ForwardNoPush),
      otherNoPush_(BackwardNoPush),
      scratch_(nullptr),
      arrayCapacity_(0),
      bytes_(0),
      block_(nullptr),
      estOrder_(nullptr),
      lctOrder_(nullptr),
      ectOrder_(nullptr),
      lstOrder_(nullptr),
      estRank_(nullptr),
      lctRank_(nullptr),
      changedCount_(0),
      changed_(nullptr) {
  // No block exists yet; resize allocates it later. The goal can be registered this early because
  // freeBlock accepts a table without a block.
  registerGoal(DeallocGoal, -1);
  if (resource_->getCapacity() == 1 || (resource_->getFlags() & ZovsResourceI::Unary)) flags_ |= UnaryTable;
}

// The goal keeps a plain pointer to this table, so the table must still exist when search
// backtracks past this point. Slot -1 stands for a goal that concerns no single slot.
void ZovsEFTaskTableI::registerGoal(GoalKind kind, std::int64_t slot) {
  manager_->addReversibleGoal(manager_->make<ZovsEFTableGoalI>(manager_, this, kind, slot));
}

ZovsDemandI* ZovsEFTaskTableI::demandOf(std::int64_t i) const {
  return static_cast<ZovsDemandI*>(resource_->getIntervalDemands()[i]);
}

// Cuts the block into consecutive arrays of capacity words each, 13 for a cumulative table and 11
// for a unary one, which has no heights or energies. With capacity 4, est_ starts at word 28, and
// changed_ at word 48, or 40 when unary. The number of arrays must agree with the byte count in
// resize.
void ZovsEFTaskTableI::layOut(std::int64_t* block, std::int64_t capacity, bool cumulative) {
  std::int64_t* a = block;
  auto next = [&a, capacity]() {
    std::int64_t* p = a;
    a += capacity;
    return p;
  };
  estOrder_ = next();
  lctOrder_ = next();
  ectOrder_ = next();
  lstOrder_ = next();
  estRank_ = next();
  lctRank_ = next();
  taskFlags_ = reinterpret_cast<std::uint64_t*>(next());
  est_ = next();
  nlct_ = next();
  duration_ = next();
  height_ = cumulative ? next() : nullptr;
  energy_ = cumulative ? next() : nullptr;
  changed_ = next();
}

void ZovsEFTaskTableI::freeBlock() {
  if (isMirrored()) mirror();
  if (block_) ZovsPersistentAllocator(manager_)->free(block_, static_cast<std::uint64_t>(bytes_));
  // The array pointers keep their former values; the null block_ is what makes the next resize lay
  // them out again before use.
  block_ = nullptr;
  bytes_ = 0;
  arrayCapacity_ = 0;
}

void ZovsEFTaskTableI::resize(ZovManagerI* manager, std::int64_t n) {
  if (isMirrored()) mirror();
  bool cumulative = !isUnary();
  // A table laid out as unary has no height array, so turning cumulative needs a new block even
  // when the slot count is unchanged.
  bool hasArrays = !cumulative || height_ != nullptr;
  if (n == slotCount_ && hasArrays && block_) return;
  if (n > arrayCapacity_ || !hasArrays || !block_) {
    bool exact = resource_->hasExactSizes();
    // Without exact sizes the room is doubled to spare later growth: 5 slots give capacity 10,
    // hence 1040 bytes for 13 arrays. The lower limit of 1 keeps the block non-empty when there
    // are no slots.
    std::int64_t capacity = std::max<std::int64_t>(exact ? n : 2 * n, 1);
    std::int64_t arrays = cumulative ? 13 : 11;
    std::int64_t bytes = arrays * 8 * capacity;
    auto* block =
        static_cast<std::int64_t*>(ZovsPersistentAllocator(manager)->allocate(static_cast<std::uint64_t>(bytes)));
    // Height and energy arrays have no predecessor when a unary table turns cumulative; zeroing
    // gives them defined contents until refreshTask fills them.
    std::memset(block, 0, static_cast<std::size_t>(bytes));
    // Old arrays, in block order, before the new layout replaces the pointers.
    std::int64_t* old[13] = {
        estOrder_, lctOrder_, ectOrder_, lstOrder_, estRank_, lctRank_, reinterpret_cast<std::int64_t*>(taskFlags_),
        est_,      nlct_,     duration_, height_,   energy_,  changed_};
    std::int64_t oldCapacity = arrayCapacity_;
    std::int64_t* oldBlock = block_;
    std::int64_t oldBytes = bytes_;
    layOut(block, capacity, cumulative);
    std::int64_t* fresh[13] = {
        estOrder_, lctOrder_, ectOrder_, lstOrder_, estRank_, lctRank_, reinterpret_cast<std::int64_t*>(taskFlags_),
        est_,      nlct_,     duration_, height_,   energy_,  changed_};
    if (oldBlock) {
      for (int k = 0; k < 13; ++k)
        if (old[k] && fresh[k]) std::memcpy(fresh[k], old[k], static_cast<std::size_t>(oldCapacity) * 8);
      ZovsPersistentAllocator(manager)->free(oldBlock, static_cast<std::uint64_t>(oldBytes));
    }
    // These are plain assignments, unlike the reversible slotCount_: the larger block outlasts
    // backtracking and serves again when the slots come back.
    block_ = block;
    bytes_ = bytes;
    arrayCapacity_ = capacity;
  }
  // Backtracking can lower slotCount_ without touching the arrays, so a slot that is entered again
  // may still hold flags from its earlier use.
  for (std::int64_t i = slotCount_; i < n; ++i) taskFlags_[i] = 0;
  if (n != slotCount_) {
    manager->setReversible(slotCount_, n);
    // Backtracking past this point finds the marker at 1: the next prepare recounts the set.
    std::int64_t now = recount_;
    // saveValue records the value present at the call. The 1 is therefore written just for that
    // moment, and the live marker gets its former value back.
    recount_ = 1;
    manager->saveValue(&recount_);
    recount_ = now;
  }
}

void ZovsEFTaskTableI::invalidate() {
  // With this stamp the next prepare finds a mismatch, discards the change list and walks all
  // contributions.
  stamp_ = -1;
  reset();
}

void ZovsEFTaskTableI::setModeBits(std::uint64_t value) {
  // The cell is reversible; writing it just on a real change avoids needless saved values.
  if (mode_.value != value) mode_.setValue(manager_, static_cast<std::int64_t>(value));
}

// Without a precedence graph nothing counts as ranked. Node indexes 0 and 1 and those beyond the
// node count are rejected before the graph is read.
bool ZovsEFTaskTableI::isRankedNode(const ZovsDemandI* d) const {
  auto* ct = static_cast<ZovsPrecGraphCtI*>(resource_->getConstraint(ZovsResourceI::PrecGraphSlot));
  ZovsPrecGraphI* g = ct ? ct->getGraph() : nullptr;
  std::int64_t node = d->getNodeIndex();
  if (!g || node <= 1 || node >= g->getNodeCount()) return false;
  return g->node(node)->isRanked();
}

// Builds the set anew. A slot becomes a member when its interval is not absent, its demand passes
// the filter, the demand is listed among the resource's contributions and it is not ranked yet.
// Windows are not read here; that is left to refreshTask.
void ZovsEFTaskTableI::reset() {
  if (resource_->getCapacity() == 1 || (resource_->getFlags() & ZovsResourceI::Unary))
    flags_ |= UnaryTable;
  else
    flags_ &= ~UnaryTable;
  resize(manager_, resource_->getIntervalDemandCount());
  flags_ |= RebuildAll;
  taskCount_ = 0;
  std::int64_t c = std::max<std::int64_t>(resource_->getCapacity(), 1);
  // Bounding times by kTimeMax divided by the capacity keeps the product of a time and the
  // capacity within kTimeMax. Capacity 4 leaves a quarter of the range; the lower limit of 1 above
  // avoids a division by zero.
  horizon_ = isUnary()
                 ? kTimeMax
                 : static_cast<std::int64_t>(static_cast<std::uint64_t>(kTimeMax) / static_cast<std::uint64_t>(c));
  setModeBits(0xF);
  const ZovRevPtrStack& listed = resource_->getIntervalContributions();
  for (std::int64_t i = 0; i < slotCount_; ++i) {
    ZovsDemandI* d = demandOf(i);
    bool member = !d->getInterval()->isAbsent() && passesFilter(d);
    if (member) {
      bool inList = false;
      // The list is searched from the start for each candidate slot, so the cheap absence and
      // filter tests come first.
      for (std::int64_t k = 0; k < listed.size() && !inList; ++k) inList = listed[k] == d;
      member = inList && !isRankedNode(d);
    }
    if (member) {
      taskFlags_[i] = TaskInSet | TaskOptional;
      // All four orders receive the members in slot order, which is not yet sorted; RebuildAll,
      // set above, says so.
      estOrder_[taskCount_] = lctOrder_[taskCount_] = ectOrder_[taskCount_] = lstOrder_[taskCount_] = i;
      ++taskCount_;
    } else {
      taskFlags_[i] = TaskOptional;
    }
  }
  // Tasks are counted as regular when refreshTask reads them, so the count starts from zero.
  regularCount_ = 0;
  updateWorkModes();
}

// The caller must have checked that the slot is not a member: a second call would list it twice
// and count it twice.
void ZovsEFTaskTableI::addTask(std::int64_t i) {
  flags_ |= 0x1ffc0;
  taskFlags_[i] = TaskInSet | TaskOptional;
  estOrder_[taskCount_] = lctOrder_[taskCount_] = ectOrder_[taskCount_] = lstOrder_[taskCount_] = i;
  ++taskCount_;
  ZovsDemandI* d = demandOf(i);
  const ZovsIntervalVarI* v = d->getInterval();
  bool heightFixed = d->getHeightMax() == d->getHeightMin();
  // What fixes a duration follows computeWindow: the size or length for a pulse, the end for a
  // step at the end, the start for a step at the start.
  bool durationFixed =
      d->isPulse()       ? (inWorkModeA() ? v->getSizeMin() == v->getSizeMax() : v->getLengthMin() == v->getLengthMax())
      : d->isStepAtEnd() ? v->getEndMin() == v->getEndMax()
                         : v->getStartMin() == v->getStartMax();
  // The overflow check is requested for each new task, the energy maximum just when the height or
  // duration can still vary. Bits are added here and none is taken away.
  std::uint64_t need = ModeOverflowCheck | (heightFixed && durationFixed ? 0 : ModeEnergyMaxUseful);
  if ((mode_.value & need) != need) setModeBits(mode_.value | need);
  updateWorkModes();
}

// Finds the slot by linear search and closes the gap, keeping the others in order. Removing 7 from
// 4, 7, 2 scans two entries and leaves 4, 2. taskCount_ must still include the slot.
void ZovsEFTaskTableI::removeFromOrder(std::int64_t* list, std::int64_t i, std::int64_t& scanned) {
  for (std::int64_t k = 0; k < taskCount_; ++k) {
    ++scanned;
    if (list[k] != i) continue;
    std::memmove(list + k, list + k + 1, static_cast<std::size_t>(taskCount_ - k - 1) * 8);
    return;
  }
}

void ZovsEFTaskTableI::removeTask(std::int64_t i, bool counted) {
  if (!(taskFlags_[i] & TaskInSet)) return;
  // Callers pass false when the count is handled elsewhere: refreshTask has already rewritten the
  // flags that isRegular depends on, and the full walk has restarted the count from zero.
  if (counted && isRegular(i)) --regularCount_;
  // Leaving the set drops every flag except a pending zero-energy request, which the event tests
  // still look for on non-members.
  taskFlags_[i] &= TaskZeroEnergyPending;
  flags_ |= EstRanksStale | LctRanksStale;
  std::int64_t lists = 0;
  std::int64_t scanned = 0;
  // The rebuild flags name the forward orders; mirrored, the pointers are exchanged.
  bool m = isMirrored();
  // An order waiting for a rebuild is not edited, since rebuildOrder collects its entries from the
  // TaskInSet flags anyway.
  if (!(flags_ & RebuildEst)) {
    removeFromOrder(m ? lctOrder_ : estOrder_, i, scanned);
    ++lists;
  }
  if (!(flags_ & RebuildLct)) {
    removeFromOrder(m ? estOrder_ : lctOrder_, i, scanned);
    ++lists;
  }
  if (!(flags_ & RebuildEctLst)) {
    removeFromOrder(ectOrder_, i, scanned);
    removeFromOrder(lstOrder_, i, scanned);
    lists += 2;
  }
  // Lowered after the list edits, because removeFromOrder uses the old count as the list length.
  --taskCount_;
  ZovsDemandI* d = demandOf(i);
  if (!(d->getFlags() & ZovsDemandFlags::EdgeFinding)) d->markEdgeFinding();
  manager_->addWork(71.9802663691 * static_cast<double>(lists) + 0.96096027511 * static_cast<double>(scanned));
}

void ZovsEFTaskTableI::markChanged(std::int64_t i) {
  // The flag keeps each slot at most once in changed_, which has room for one entry per slot.
  if (taskFlags_[i] & TaskChanged) return;
  taskFlags_[i] |= TaskChanged;
  changed_[changedCount_++] = i;
}

// ---------------------------------------------------------------------------------------------
// Refresh

void ZovsEFTaskTableI::computeWindow(std::int64_t i, const ZovsDemandI* d, const ZovsIntervalVarI* v) {
  // nlct_ holds the negated end of the window. A step has no end of its own, so its window runs to
  // the horizon and its duration is what remains after the latest step time. With horizon 100 and
  // a start between 10 and 30, est is 10 and the duration 70, which puts the latest start back at
  // 30.
  std::int64_t h = horizon_;
  // In a work mode the window is in the shared work coordinate (mode A: durations are sizes).
  const bool a = inWorkModeA();
  const bool b = !a && inWorkModeB();
  auto startSide = [&](std::int64_t t) { return a ? toWorkStart(t) : b ? toWorkStartB(t) : t; };
  if (d->isPulse()) {
    est_[i] = startSide(v->getStartMin());
    nlct_[i] = -(a ? toWorkEndMax(v->getEndMax()) : b ? toWorkEndB(v->getEndMax()) : v->getEndMax());
    duration_[i] = a ? v->getSizeMin() : v->getLengthMin();
  } else if (d->isStepAtStart()) {
    est_[i] = startSide(v->getStartMin());
    nlct_[i] = -h;
    std::int64_t sMax = a ? toWorkStartMax(v->getStartMax()) : b ? toWorkEndB(v->getStartMax()) : v->getStartMax();
    // A latest start beyond the horizon would give a negative duration; it becomes 0, and
    // refreshTask then treats it as a zero-duration task.
    duration_[i] = std::max<std::int64_t>(0, h - sMax);
  } else {
    est_[i] = a ? toWorkEndMin(v->getEndMin()) : b ? toWorkStartB(v->getEndMin()) : v->getEndMin();
    nlct_[i] = -h;
    std::int64_t eMax = a ? toWorkEndMax(v->getEndMax()) : b ? toWorkEndB(v->getEndMax()) : v->getEndMax();
    duration_[i] = std::max<std::int64_t>(0, h - eMax);
  }
}

void ZovsEFTaskTableI::refreshTask(std::int64_t i, bool incremental) {
  ZovsDemandI* d = demandOf(i);
  const ZovsIntervalVarI* v = d->getInterval();
  // Must be read before the window and flags are overwritten below, or the adjustment of
  // regularCount_ would compare the new state with itself.
  bool wasRegular = incremental && isRegular(i);
  computeWindow(i, d, v);
  // The flags are built from nothing, which also drops TaskChanged; the full walk in prepare
  // therefore sets that mark again after each call.
  std::uint64_t f = TaskInSet;
  if (!v->isPresent()) f |= TaskOptional;
  if (d->getHeightMin() == 0) f |= TaskZeroHeight;
  if (d->getHeightRange() && d->getHeightMin() != d->getHeightMax()) f |= TaskVariableHeight;
  // A zero duration is stored as 1 and remembered in flags. For a pulse these also tell whether
  // start and end coincide at the earliest or at the latest placement.
  if (duration_[i] == 0) {
    f |= TaskZeroDuration;
    if (d->isPulse()) {
      if (v->getEndMin() == v->getStartMin()) f |= TaskZeroAtStart;
      if (v->getEndMax() == v->getStartMax()) f |= TaskZeroAtEnd;
    } else {
      f |= TaskZeroAtEnd;
    }
    duration_[i] = 1;
  }
  taskFlags_[i] = f;
  if (!isUnary()) {
    std::int64_t h = horizon_;
    // The window lies wholly beyond the horizon on one side, since nlct_ >= h means an end at or
    // before -h. The task leaves the set, and the count is corrected here because removeTask is
    // told not to.
    if (est_[i] >= h || nlct_[i] >= h) {
      removeTask(i, false);
      taskFlags_[i] |= TaskClippedEst | TaskClippedLct;
      if (wasRegular) --regularCount_;
      return;
    }
    if (est_[i] < -h) {
      taskFlags_[i] |= TaskClippedEst;
      est_[i] = -h;
    }
    if (-nlct_[i] > h) {
      taskFlags_[i] |= TaskClippedLct;
      nlct_[i] = -h;
    }
    // Clipping can leave a window shorter than the duration. With horizon 100, a window from -150
    // to 120 and duration 230, the window becomes -100 to 100 and the duration 200. A duration
    // raised to 1 in an empty window goes back to 0.
    if (duration_[i] > -nlct_[i] - est_[i]) {
      duration_[i] = -nlct_[i] - est_[i];
      // The completion and latest-start keys depend on the duration, so shortening it has to
      // request their sort even if no event did.
      flags_ |= DurationChanged;
    }
    height_[i] = d->getHeightMin();
    energy_[i] = duration_[i] * height_[i];
  }
  if (isRegular(i) && !wasRegular) ++regularCount_;
}

void ZovsEFTaskTableI::prepare() {
  // refreshTask writes through est_ and nlct_ by their forward meaning, so the arrays must be
  // turned back before anything is refreshed.
  if (isMirrored()) mirror();
  if (resource_->getCapacity() == 1 || (resource_->getFlags() & ZovsResourceI::Unary))
    flags_ |= UnaryTable;
  else
    flags_ &= ~UnaryTable;
  capacity_ = resource_->getCapacity();
  auto managerStamp = static_cast<std::int64_t>(manager_->getStamp());
  if (!isUnary() && !height_) {
    resize(manager_, slotCount_);
    flags_ |= AllChanged;
    stamp_ = managerStamp;
    // Everything will be read again, so the list is emptied and its marks cleared. An empty list
    // is also what selects the full walk below.
    for (std::int64_t k = 0; k < changedCount_; ++k) taskFlags_[changed_[k]] &= ~TaskChanged;
    changedCount_ = 0;
  } else if (stamp_ != managerStamp) {
    flags_ |= AllChanged;
    stamp_ = managerStamp;
    for (std::int64_t k = 0; k < changedCount_; ++k) taskFlags_[changed_[k]] &= ~TaskChanged;
    changedCount_ = 0;
  } else if (!(flags_ & ChangeFlags)) {
    // Nothing has changed since the last refresh, so the arrays and orders stand as they are. The
    // scratch array is still needed: with 3 slots it has 200 words, of which the last 4 hold sort
    // keys.
    scratch_ = manager_->getPooledArray((slotCount_ + 1) * 50);
    return;
  }
  manager_->addWork(313.154545251);
  const double* weights = inWorkMode() ? kRefreshWorkMode : isUnary() ? kRefreshUnary : kRefreshCumulative;
  std::int64_t entries = 0;
  if (changedCount_ > 0) {
    for (std::int64_t k = changedCount_ - 1; k >= 0; --k) {
      std::int64_t i = changed_[k];
      taskFlags_[i] &= ~TaskChanged;
      // A slot may have left the set after it was marked, for instance when its interval became
      // absent.
      if (!isMember(i)) continue;
      ++entries;
      if (passesFilter(demandOf(i)))
        refreshTask(i, true);
      else
        removeTask(i, true);
    }
    changedCount_ = 0;
  } else {
    // Full walk: listed contributions are refreshed and marked, and members left unmarked are
    // removed at the end.
    regularCount_ = 0;
    if (isUnary()) {
      removeRanked(true, false);
      removeRanked(false, false);
    }
    // The changed bit marks the members refreshed from the list; the others leave the set.
    const std::uint64_t modes = mode_.value & (ModeWorkA | ModeWorkB);
    const ZovRevPtrStack& listed = resource_->getIntervalContributions();
    for (std::int64_t k = 0; k < listed.size(); ++k) {
      auto* d = static_cast<ZovsDemandI*>(listed[k]);
      std::int64_t i = d->getIndex();
      // A listed demand may have no slot in this table or belong to another resource; its index
      // would then address a wrong entry.
      if (i < 0 || i >= slotCount_ || d->getResource() != resource_) continue;
      ++entries;
      if (passesFilter(d) && !d->getInterval()->isAbsent()) {
        if (!isMember(i)) addTask(i);
        refreshTask(i, false);
        // refreshTask may have removed the task for lying beyond the horizon, so membership is
        // tested again before marking.
        if (isMember(i)) taskFlags_[i] |= TaskChanged;
      }
    }
    // A task that joined without the shared work coordinate ended the work mode in the middle of
    // the walk: the windows refreshed before it are in the old coordinate, so all are read again.
    if ((mode_.value & (ModeWorkA | ModeWorkB)) != modes) {
      regularCount_ = 0;
      for (std::int64_t i = 0; i < slotCount_; ++i) {
        if (!(taskFlags_[i] & TaskChanged)) continue;
        refreshTask(i, false);
        if (isMember(i)) taskFlags_[i] |= TaskChanged;
      }
      stamp_ = managerStamp;
    }
    for (std::int64_t i = 0; i < slotCount_; ++i) {
      if (taskFlags_[i] & TaskChanged)
        taskFlags_[i] &= ~TaskChanged;
      else if (isMember(i))
        removeTask(i, false);
    }
  }
  manager_->addWork(weights[0] + weights[1] * static_cast<double>(entries));
  // The derived keys move with their parts: est plus duration gives the completion, lct minus
  // duration the latest start. The sort requests must be raised before the change flags are
  // cleared below.
  if (flags_ & EstChanged) flags_ |= SortEst | SortEct;
  if (flags_ & LctChanged) flags_ |= SortLct | SortLst;
  if (flags_ & DurationChanged) flags_ |= SortEct | SortLst;
  flags_ &= ~ChangeFlags;
  // After backtracking, slotCount_ has its earlier value but the orders and taskCount_ do not. The
  // TaskInSet flags of the remaining slots give the count, and RebuildAll makes the orders get
  // collected from them too.
  if (recount_) {
    recount_ = 0;
    flags_ |= RebuildAll;
    taskCount_ = 0;
    for (std::int64_t i = 0; i < slotCount_; ++i)
      if (taskFlags_[i] & TaskInSet) ++taskCount_;
    manager_->addWork(static_cast<double>(slotCount_ + 1));
  }
  scratch_ = manager_->getPooledArray((slotCount_ + 1) * 50);
  if (taskCount_ > 0)
    sortByStartAndEnd();
  else
    flags_ &= ~(SortEst | SortLct);
  // Comes after the sort, because it walks the est order, and before the overflow check, which
  // then sees the trimmed set.
  if (!isUnary() && taskCount_ > 0) cutFixedPrefix();
  if (mode_.value & ModeOverflowCheck) {
    if (isUnary())
      checkOverflowUnary();
    else
      checkOverflowCumulative();
  }
}

void ZovsEFTaskTableI::cutFixedPrefix() {
  // Looks for t, the start of the first task in est order that is not fixed or that the flag test
  // holds back. If there is none, t keeps this maximum and the second loop removes all tasks.
  std::int64_t t = INT64_MAX;
  {
    WorkMeter meter(this, 72.540833514, 0.886903939078);
    for (std::int64_t k = 0; k < taskCount_; ++k) {
      std::int64_t i = estOrder_[k];
      bool fixed = est_[i] + duration_[i] == -nlct_[i];
      if (!fixed || (est_[i] != -nlct_[i] && (taskFlags_[i] & 0x981))) {
        t = est_[i];
        break;
      }
      meter.count();
    }
  }
  WorkMeter meter(this, 98.0187581792, 4.31650225747);
  // Tasks ending by t leave, and those reaching across it keep the part after t. With fixed tasks
  // [0, 4) and [2, 9) and t = 5, the first is removed and the second becomes [5, 9) with duration
  // 4.
  for (std::int64_t k = 0; k < taskCount_;) {
    std::int64_t i = estOrder_[k];
    if (est_[i] > t) break;
    meter.count();
    if (-nlct_[i] <= t) {
      removeTask(i, true);
      // The removal has moved the next task to position k, so k must not advance.
      continue;
    }
    if (est_[i] < t) {
      // The est order stays sorted, because cut tasks tie at t ahead of later starts. Duration and
      // energy must follow, so that the completion still equals the window end.
      est_[i] = t;
      duration_[i] = -nlct_[i] - t;
      energy_[i] = height_[i] * duration_[i];
      taskFlags_[i] |= TaskCutByPrefix;
    }
    ++k;
  }
}

void ZovsEFTaskTableI::releaseScratch() {
  // Clearing the pointer makes a second call harmless, and a call without a scratch array does
  // nothing.
  if (scratch_) manager_->releasePooledArray(scratch_);
  scratch_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Event tests

bool ZovsEFTaskTableI::updateTask(ZovsDemandI* d, ZovsIntervalVarI* v) {
  // computeWindow stores forward values, so a mirrored table is turned back first. The slot's
  // arrays are updated without putting it in the set.
  if (isMirrored()) mirror();
  std::int64_t i = d->getIndex();
  computeWindow(i, d, v);
  manager_->addWork(1);
  return checkZeroEnergyTask(i);
}

// Asks whether a bound event calls for propagation. For a slot outside the table or the set there
// are no values to compare, so the answer depends on whether the table's stamp is out of date.
bool ZovsEFTaskTableI::testBounds(ZovsDemandI* d) {
  std::int64_t i = d->getIndex();
  if (i < 0 || i >= slotCount_) return stamp_ != static_cast<std::int64_t>(manager_->getStamp());
  ZovsIntervalVarI* v = d->getInterval();
  const ZovsIntervalWindow& prev = v->getPreviousWindow();
  bool estGrew, lctShrank = false, durationGrew;
  if (d->isPulse()) {
    estGrew = prev.startMin < v->getStartMin();
    lctShrank = v->getEndMax() < prev.endMax;
    // In mode A the duration is the size. Its growth is also tested here: the size events of the
    // intervals reach no resource constraint of their own.
    durationGrew = inWorkModeA() ? v->hasSizeMinIncreased() : prev.lengthMin < v->getLengthMin();
  } else if (d->isStepAtStart()) {
    estGrew = prev.startMin < v->getStartMin();
    // A step lasts to the horizon, so a smaller latest start lengthens it: with horizon 100,
    // moving from 30 to 25 raises the duration from 70 to 75.
    durationGrew = v->getStartMax() < prev.startMax;
  } else {
    estGrew = prev.endMin < v->getEndMin();
    durationGrew = v->getEndMax() < prev.endMax;
  }
  bool any = estGrew || lctShrank || durationGrew;
  if (isMember(i)) {
    if (!any) return false;
    markChanged(i);
    if (estGrew) flags_ |= EstChanged;
    if (lctShrank) flags_ |= LctChanged;
    if (durationGrew) flags_ |= DurationChanged;
    return true;
  }
  if (taskFlags_[i] & TaskZeroEnergyPending) updateTask(d, v);
  return stamp_ != static_cast<std::int64_t>(manager_->getStamp()) && any;
}

bool ZovsEFTaskTableI::testPresence(ZovsDemandI* d) {
  std::int64_t i = d->getIndex();
  if (i < 0 || i >= slotCount_) return stamp_ != static_cast<std::int64_t>(manager_->getStamp());
  ZovsIntervalVarI* v = d->getInterval();
  if (isMember(i)) {
    if (v->isAbsent()) {
      // An absent member leaves at once instead of being queued, and its removal does not ask for
      // propagation.
      removeTask(i, true);
      return false;
    }
    markChanged(i);
    flags_ |= PresenceChanged;
    return true;
  }
  if (taskFlags_[i] & TaskZeroEnergyPending) {
    if (v->isPresent()) {
      updateTask(d, v);
    } else {
      setZeroEnergyPending(i);
    }
  }
  return stamp_ != static_cast<std::int64_t>(manager_->getStamp());
}

bool ZovsEFTaskTableI::testHeight(ZovsDemandI* d) {
  ZovsSchedVarRangeI* range = d->getHeightRange();
  ZovsSchedVarRangeI::Extension* ext = range ? range->getExtension() : nullptr;
  // A fixed height, or an event that did not raise the minimum, leaves the energy as it was.
  if (!ext || !(ext->previousMin < d->getHeightMin())) return false;
  std::int64_t i = d->getIndex();
  if (isMember(i)) {
    markChanged(i);
    flags_ |= HeightChanged;
    return true;
  }
  if (taskFlags_[i] & TaskZeroEnergyPending) updateTask(d, d->getInterval());
  return stamp_ != static_cast<std::int64_t>(manager_->getStamp());
}

bool ZovsEFTaskTableI::testSize(ZovsDemandI* d) {
  // The duration of a step comes from its latest start or end, so a size event matters for pulses
  // alone.
  if (!d->isPulse() || !d->getInterval()->hasSizeMinIncreased()) return false;
  std::int64_t i = d->getIndex();
  if (isMember(i)) {
    flags_ |= DurationChanged;
    markChanged(i);
    return true;
  }
  if (taskFlags_[i] & TaskZeroEnergyPending) updateTask(d, d->getInterval());
  return stamp_ != static_cast<std::int64_t>(manager_->getStamp());
}

// ---------------------------------------------------------------------------------------------
// Orders

void ZovsEFTaskTableI::rebuildOrder(const std::int64_t* keys, std::int64_t* list) {
  // Collects members from the flags, so whatever the list held before is ignored; keys are indexed
  // by slot, not by position.
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < slotCount_; ++i)
    if (taskFlags_[i] & TaskInSet) list[n++] = i;
  ZovsHeapSort(scheduler_, keys, list, n);
  manager_->addWork(99.522285635 + 3.15404170764 * static_cast<double>(slotCount_));
}

void ZovsEFTaskTableI::sortOrder(const std::int64_t* keys, std::int64_t* list, std::uint64_t sortFlag,
                                 std::uint64_t rebuildFlag, std::uint64_t ranksFlag) {
  if (!(flags_ & sortFlag)) return;
  // A rebuilt list is heap sorted and makes the ranks stale in any case. An intact list is
  // repaired in place by the shaker sort, which suits nearly sorted input, and the ranks become
  // stale just when it reports a change.
  if (flags_ & rebuildFlag) {
    rebuildOrder(keys, list);
    flags_ |= ranksFlag;
  } else if (ZovsShakerSort(scheduler_, keys, list, taskCount_)) {
    flags_ |= ranksFlag;
  }
  flags_ &= ~(sortFlag | rebuildFlag);
}

void ZovsEFTaskTableI::sortByStartAndEnd() {
  sortOrder(est_, estOrder_, SortEst, RebuildEst, EstRanksStale);
  sortByEnd();
}

// The keys are negated ends, so ascending keys list the latest end first: ends 4 and 9 have keys
// -4 and -9, and 9 comes first.
void ZovsEFTaskTableI::sortByEnd() { sortOrder(nlct_, lctOrder_, SortLct, RebuildLct, LctRanksStale); }

void ZovsEFTaskTableI::sortByCompletionAndLatestStart() {
  // Keys per slot in the scratch array's tail (the sweeps use its head).
  std::int64_t* keys = scratch_ + (slotCount_ + 1) * 49;
  auto sortBy = [&](std::uint64_t flag, std::int64_t* list, auto key) {
    if (!(flags_ & flag)) return;
    for (std::int64_t i = 0; i < slotCount_; ++i) keys[i] = key(i);
    if (flags_ & RebuildEctLst)
      rebuildOrder(keys, list);
    else
      ZovsShakerSort(scheduler_, keys, list, taskCount_);
    manager_->addWork(65.9012965414 + 2.15259178843 * static_cast<double>(slotCount_));
  };
  sortBy(SortEct, ectOrder_, [this](std::int64_t i) { return est_[i] + duration_[i]; });
  // This key is the negated latest start, so the order runs from the latest start down.
  sortBy(SortLst, lstOrder_, [this](std::int64_t i) { return duration_[i] + nlct_[i]; });
  // Both orders share one rebuild flag, so it may be cleared only after both sorts have consulted
  // it.
  flags_ &= ~(SortEct | SortLst | RebuildEctLst);
}

// Inverts the orders: with est order 7, 2, 4, slot 2 has rank 1. The orders must be sorted first,
// and slots outside the set keep old ranks.
void ZovsEFTaskTableI::computeRanks() {
  std::int64_t arrays = 0;
  std::int64_t entries = 0;
  // The flags name the forward orders; mirrored, the est order is the forward lct order.
  std::uint64_t estFlag = isMirrored() ? LctRanksStale : EstRanksStale;
  std::uint64_t lctFlag = isMirrored() ? EstRanksStale : LctRanksStale;
  if (flags_ & estFlag) {
    for (std::int64_t k = 0; k < taskCount_; ++k) estRank_[estOrder_[k]] = k;
    flags_ &= ~estFlag;
    ++arrays;
    entries += taskCount_;
  }
  if (flags_ & lctFlag) {
    for (std::int64_t k = 0; k < taskCount_; ++k) lctRank_[lctOrder_[k]] = k;
    flags_ &= ~lctFlag;
    ++arrays;
    entries += taskCount_;
  }
  if (arrays)
    manager_->addWork(26.2212698544 + 17.0352094057 * static_cast<double>(arrays) +
                      2.17291015344 * static_cast<double>(entries));
}

// Reverses time by exchanging pointers, without copying. A window [3, 10) is stored as est 3 and
// nlct -10; swapped, it reads as [-10, -3). Durations, heights and energies stay valid, and a
// second call restores the forward view.
void ZovsEFTaskTableI::mirror() {
  flags_ ^= Mirrored;
  std::swap(est_, nlct_);
  std::swap(estOrder_, lctOrder_);
  std::swap(ectOrder_, lstOrder_);
  std::swap(estRank_, lctRank_);
  std::swap(noPush_, otherNoPush_);
}
