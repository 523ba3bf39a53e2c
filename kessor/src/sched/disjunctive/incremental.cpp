/*
 * Keeps the active demands of a resource in four index orders, by earliest and latest start and
 * end, and re-examines a demand against the others when it changes. The array block outlives
 * backtracking, so events compare the manager's stamp with stamp_ and call rebuild when they
 * differ. Otherwise bounds, status bits and orders are updated in place. dispatchSweep then runs
 * the sweep for mode_, which post chose from the resource's flags. Absent, fixed or ranked demands
 * can leave through removeDemand, whose mark keeps a rebuild from entering them again.
 */
#include <algorithm>

#include "occupation.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/sched/disjunctive.h"
#include "zovp/sched/log_net.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sort_support.h"
#include "zovp/sched/transition_time.h"

namespace {

// The arrays of the block: the nine of the structure, then the candidates and their codes.
constexpr int kBlockArrays = ZovsIncrementalDisjunctiveCtI::ArrayCount + 2;

// Frees the constraint's array block when search backtracks above the constraint's creation.
class ZovsIncrementalDisjunctiveDeallocI : public ZovKSRGoalI {
public:
  ZovsIncrementalDisjunctiveDeallocI(ZovManagerI* manager, ZovsIncrementalDisjunctiveCtI* owner)
      : ZovKSRGoalI(manager), owner_(owner) {}
  ZovKSRGoalI* execute() override {
    owner_->freeBlock();
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovsIncrementalDisjunctiveDealloc"; }

private:
  ZovsIncrementalDisjunctiveCtI* owner_;
};

// sortOrders passes this to the shaker sort together with the manager as context, which is why the
// context is cast back to a manager.
void incrementalShakerHeapSort(void* context, const std::int64_t* keys, std::int64_t* indices, std::int64_t n) {
  auto* m = static_cast<ZovManagerI*>(context);
  std::vector<ZovsSortPair> pairs(static_cast<std::size_t>(n + 2));
  ZovsHeapSortInto(m, keys, indices, n, pairs.data());
}

}  // namespace

// These three only forward to the owner, which itself checks that it is switched on and that its
// arrays match the current stamp.
void ZovsDisjCleanCtI::propagate() { owner_->clean(); }
void ZovsDisjRankFirstEventCatcherI::propagate() { owner_->removeRankedFirst(); }
void ZovsDisjRankLastEventCatcherI::propagate() { owner_->removeRankedLast(); }

// ---------------------------------------------------------------------------------------------
// Construction and state

ZovsIncrementalDisjunctiveCtI::ZovsIncrementalDisjunctiveCtI(ZovsResourceI* resource)
    : ZovsResourceGlobalConstraintI(resource),
      scheduler_(resource->getScheduler()),
      transition_(static_cast<ZovsTransitionTimeI*>(resource->getAnySuccessorTransition())) {
  ZovManagerI* m = resource->getManager();
  setSwitchable();
  // The block comes from the persistent allocator, which backtracking does not unwind, so this
  // goal has to release it.
  m->addReversibleGoal(m->make<ZovsIncrementalDisjunctiveDeallocI>(m, this));
  rankFirst_ = m->make<ZovsDisjRankFirstEventCatcherI>(m, this);
  rankLast_ = m->make<ZovsDisjRankLastEventCatcherI>(m, this);
  auto* record = static_cast<ZovsPrecGraphGlobalDemon*>(resource->getPrecGraphDemons());
  record->addPossibleFirstsCallback(m, rankFirst_);
  record->addPossibleLastsCallback(m, rankLast_);
  // These flags decide later which lists are read: StateLists makes grow and rebuild use the
  // resource's constraint demands instead of its contributions.
  if (!resource->getSequence()) {
    ownFlags_ |= ZeroLengthTracking;
    if (resource->getFlags() & ZovsResourceI::StateResource) ownFlags_ |= StateLists;
  }
}

ZovsIncrementalDisjunctiveCtI::~ZovsIncrementalDisjunctiveCtI() = default;

void ZovsIncrementalDisjunctiveCtI::freeBlock() {
  // The size is the sign of ownership: at 0 there is nothing to free, so a second call does no
  // harm. Setting stamp_ to -1 marks the arrays as belonging to no search state.
  if (blockBytes_ != 0) ZovsPersistentAllocator(resource_->getManager())->free(block_, blockBytes_);
  block_ = nullptr;
  blockBytes_ = 0;
  capacity_ = 0;
  slots_ = 0;
  active_ = 0;
  stamp_ = -1;
}

ZovsDemandI* ZovsIncrementalDisjunctiveCtI::demandAt(std::int64_t index) const {
  return static_cast<ZovsDemandI*>(resource_->getIntervalDemands()[index]);
}

// relevance_ is 0 until post has chosen a mode, so earlier events find no relevant demand. The
// Disjunctive flag marks demands already taken out, which must not come back.
bool ZovsIncrementalDisjunctiveCtI::isRelevant(const ZovsDemandI* d) const {
  std::uint64_t f = d->getFlags();
  return relevance_ != 0 && (f & relevance_) == relevance_ && !(f & ZovsDemandFlags::Disjunctive);
}

// The range test comes first because slots_ shrinks again on backtracking, and a demand may then
// have an index beyond it.
bool ZovsIncrementalDisjunctiveCtI::isActive(const ZovsDemandI* d) const {
  std::int64_t i = d->getIndex();
  return i >= 0 && i < slots_ && (array(Status)[i] & InOrders) != 0;
}

// Must be called before ownFlags_ is changed during search, or backtracking would leave the new
// bits in place.
void ZovsIncrementalDisjunctiveCtI::recordFlags() { resource_->getManager()->saveValue(&ownFlags_); }

// Fills out with earliest start, latest start, earliest end and latest end, in that order. With
// withPrevious the result covers both windows: a start range of 2 to 9 that is now 4 to 7 gives 2
// and 9. The event that follows then still sees a move from the old bounds to the new ones.
void ZovsIncrementalDisjunctiveCtI::readBounds(const ZovsDemandI* d, const ZovsIntervalVarI* x, std::int64_t out[4],
                                               bool withPrevious) const {
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  bool atStart = ZovsDisjAtStart(d);
  std::int64_t sMin = atStart ? x->getStartMin() : x->getEndMin();
  std::int64_t sMax = atStart ? x->getStartMax() : x->getEndMax();
  if (withPrevious) {
    sMin = std::min(sMin, atStart ? p.startMin : p.endMin);
    sMax = std::max(sMax, atStart ? p.startMax : p.endMax);
  }
  out[0] = sMin;
  out[1] = sMax;
  if (d->isPulse()) {
    out[2] = withPrevious ? std::min(p.endMin, x->getEndMin()) : x->getEndMin();
    out[3] = withPrevious ? std::max(p.endMax, x->getEndMax()) : x->getEndMax();
  } else {
    // A step has no end of its own, so it is taken to hold the resource up to the horizon.
    out[2] = out[3] = ZovsHorizon;
  }
}

// ---------------------------------------------------------------------------------------------
// Attach and events

// A copy of the start-min order of the active demands, for a loop of re-evaluations that may change
// the order. Pooled: a failure leaves by a long jump past every destructor, and the backtrack over
// it releases the pooled array.
std::int64_t* ZovsIncrementalDisjunctiveCtI::pendingOrder(ZovManagerI* m) {
  // The extra element keeps the requested size above zero when no demand is active.
  std::int64_t* pending = m->getPooledArray(active_ + 1);
  std::copy(array(SMinOrder), array(SMinOrder) + active_, pending);
  return pending;
}

void ZovsIncrementalDisjunctiveCtI::post() {
  ZovManagerI* m = resource_->getManager();
  // Saved here because post sets bits of ownFlags_ further down.
  recordFlags();
  m->addWork(200.75555964);
  std::uint64_t rf = resource_->getFlags();
  if (rf & ZovsResourceI::StateResource) {
    relevance_ = ZovsDemandFlags::StateDemand;
    ownFlags_ |= StateLists;
    mode_ = 2;
  } else if (rf & ZovsResourceI::Unary) {
    relevance_ = ZovsDemandFlags::Active;
    mode_ = 0;
  } else if ((rf & ZovsResourceI::HasActiveDemand) && (rf & ZovsResourceI::NoZeroHeight) &&
             (rf & (ZovsResourceI::AllAdded | ZovsResourceI::AllSubtracted))) {
    // A demand below the threshold fits beside the largest minimum height. With capacity 10 and
    // fixed heights 7, 6 and 3, hMax is 7 and the threshold is 4, since 3 and 7 just fit. Heights
    // 7 and 6 are above half the capacity, so large is 2, and candidates is 2 as well.
    const ZovRevPtrStack& usage = resource_->getIntervalContributions();
    std::int64_t c = resource_->getCapacity();
    std::int64_t hMax = 0;
    for (std::int64_t k = 0; k < usage.size(); ++k)
      hMax = std::max(hMax, static_cast<ZovsDemandI*>(usage[k])->getHeightMin());
    std::int64_t threshold = c - hMax + 1;
    std::int64_t large = 0;
    std::int64_t candidates = 0;
    for (std::int64_t k = 0; k < usage.size(); ++k) {
      auto* d = static_cast<ZovsDemandI*>(usage[k]);
      if (d->getHeightMin() > c / 2) ++large;
      if (d->getHeightMax() >= threshold) ++candidates;
    }
    m->addWork(19.117625895 * static_cast<double>(usage.size()));
    // The constraint stays on with at least two large demands that make up a fifth or more of the
    // candidates. With 2 large ones, 10 candidates pass and 11 do not.
    if (!(5 * large >= candidates && large > 1)) {
      switchOffSelf();
      return;
    }
    m->saveValue(&threshold_);
    threshold_ = threshold;
    relevance_ = ZovsDemandFlags::Active;
    mode_ = 1;
  } else {
    switchOffSelf();
    return;
  }
  m->addWork(757.205264477);
  // The slots must exist before rebuild enters the demands, and the stamp is set once the arrays
  // describe this state.
  grow(resource_->getIntervalDemandCount());
  rebuild();
  stamp_ = static_cast<std::int64_t>(m->getStamp());
  std::int64_t* status = array(Status);
  const std::int64_t* order = array(SMinOrder);
  // rebuild still counts a freshly decided presence as undecided. Here each demand is evaluated
  // from scratch below, so the current presence can be used directly.
  for (std::int64_t k = active_ - 1; k >= 0; --k)
    if (demandAt(order[k])->getInterval()->isPresent()) status[order[k]] &= ~static_cast<std::int64_t>(Optional);
  // Presence implications between optional demands.
  std::int64_t queries = 0;
  // Each pair of optional demands is asked about once, with kh below ke. In the codes A is e and B
  // is h, so BImpliesA marks e as implied and h as implying.
  for (std::int64_t ke = 0; ke < active_; ++ke) {
    std::int64_t e = order[ke];
    if (!(status[e] & Optional)) continue;
    for (std::int64_t kh = 0; kh < ke; ++kh) {
      std::int64_t h = order[kh];
      if (!(status[h] & Optional)) continue;
      ++queries;
      switch (relationCode(e, h)) {
        case ZovsLogNetI::BImpliesA:
        case ZovsLogNetI::BTrue:
          status[e] |= ImpliedByOther;
          status[h] |= ImpliesOther;
          break;
        case ZovsLogNetI::AImpliesB:
        case ZovsLogNetI::ATrue:
          status[e] |= ImpliesOther;
          status[h] |= ImpliedByOther;
          break;
        case ZovsLogNetI::Equivalent:
        case ZovsLogNetI::BothTrue:
          status[e] |= ImpliedByOther | ImpliesOther;
          status[h] |= ImpliedByOther | ImpliesOther;
          break;
        default:
          break;
      }
    }
  }
  m->addWork(82.9126793605 * static_cast<double>(active_) + 95.5288294505 * static_cast<double>(queries));
  std::uint64_t inUse = resource_->getAlgorithmsInUse();
  bool timetable = (rf & ZovsResourceI::StateResource) ? (inUse & 0x1) != 0 : (inUse & 0x2) != 0;
  // CleanMode needs a timetable running on the same resource and, apart from state resources, no
  // transition times. Decided demands can then leave the orders early.
  if (timetable && (!transition_ || (rf & ZovsResourceI::StateResource))) {
    ownFlags_ |= CleanMode;
    m->addWork(6.77215909091 * static_cast<double>(active_));
    // Going downwards is what makes removal possible here: taking out position k shifts only the
    // entries above it, which have been visited.
    for (std::int64_t k = active_ - 1; k >= 0; --k) {
      std::int64_t j = array(SMinOrder)[k];
      if (k >= active_) continue;
      bool fixed = array(SMin)[j] == array(SMax)[j] || array(EMin)[j] == array(EMax)[j];
      if (!(array(Status)[j] & Optional) && fixed) removeDemand(demandAt(j));
    }
  }
  // With a precedence graph, ranked demands leave through the two catchers, and in CleanMode they
  // leave at once; the separate cleaning demon is for the remaining case.
  if (!ZovsDisjGraphConstraint(resource_) && !(ownFlags_ & CleanMode) && !clean_)
    clean_ = m->make<ZovsDisjCleanCtI>(m, this);
  m->addWork(414.652720488);
  const std::int64_t count = active_;
  std::int64_t* pending = pendingOrder(m);
  for (std::int64_t k = count - 1; k >= 0; --k) {
    std::int64_t j = pending[k];
    ZovsDemandI* d = demandAt(j);
    // An earlier evaluation in this loop may have removed the demand or made it absent, so the
    // copied index is checked again.
    if (!(array(Status)[j] & InOrders) || d->getInterval()->isAbsent()) continue;
    m->addWork(36.7124667697);
    reevaluate(j, d);
  }
  m->releasePooledArray(pending);
}

void ZovsIncrementalDisjunctiveCtI::onDemandAdded(ZovsDemandI* d) {
  if (isSwitchedOff() || !isRelevant(d)) return;
  ZovManagerI* m = resource_->getManager();
  m->addWork(1);
  if (mode_ == 1 && threshold_ > 0) {
    // This demand fits beside the largest height the threshold was computed from, so it is marked
    // and never enters the orders.
    if (d->getHeightMax() < threshold_) {
      d->markDisjunctive();
      return;
    }
    // A taller newcomer lowers the threshold: with capacity 10 and threshold 4, a height of 8
    // gives 3. Of the demands in the orders, those with minimum height from 3 to below 4 are then
    // evaluated again; the taller ones were above the old threshold already.
    std::int64_t t2 = resource_->getCapacity() - d->getHeightMax() + 1;
    if (t2 < threshold_) {
      std::int64_t old = threshold_;
      m->saveValue(&threshold_);
      threshold_ = t2;
      rebuild();
      const std::int64_t count = active_;
      std::int64_t* pending = pendingOrder(m);
      for (std::int64_t k = count - 1; k >= 0; --k) {
        std::int64_t j = pending[k];
        ZovsDemandI* e = demandAt(j);
        std::int64_t h = e->getHeightMin();
        if (!(array(Status)[j] & InOrders) || h < t2 || h >= old) continue;
        m->addWork(1);
        reevaluate(j, e);
      }
      m->releasePooledArray(pending);
    }
  }
  // On the same stamp the arrays are current, so one demand can be added instead of rebuilding
  // everything. addDemand appends without order and refreshStatus writes the keys, so sortOrders
  // has to come last.
  if (static_cast<std::int64_t>(m->getStamp()) == stamp_) {
    grow(resource_->getIntervalDemandCount());
    if (!isActive(d) && !d->getInterval()->isAbsent()) {
      addDemand(d, d->getIndex());
      refreshStatus(d->getIndex(), d, d->getInterval());
      sortOrders();
    }
  } else {
    stamp_ = static_cast<std::int64_t>(m->getStamp());
    rebuild();
  }
  if (isActive(d)) reevaluate(d->getIndex(), d);
}

void ZovsIncrementalDisjunctiveCtI::onHook12(ZovsDemandI* d) {
  if (isSwitchedOff() || !isRelevant(d)) return;
  ZovManagerI* m = resource_->getManager();
  m->addWork(1);
  if (static_cast<std::int64_t>(m->getStamp()) != stamp_) {
    stamp_ = static_cast<std::int64_t>(m->getStamp());
    rebuild();
  }
  if (isActive(d)) reevaluate(d->getIndex(), d);
}

void ZovsIncrementalDisjunctiveCtI::onDemandChanged(ZovsDemandI* d) {
  if (isSwitchedOff() || !isRelevant(d)) return;
  ZovManagerI* m = resource_->getManager();
  m->addWork(36.0738508873);
  // After a change of stamp the arrays may describe another branch. They are rebuilt before the
  // demand's old values are compared with the new ones.
  if (static_cast<std::int64_t>(m->getStamp()) != stamp_) {
    stamp_ = static_cast<std::int64_t>(m->getStamp());
    rebuild();
  }
  if (!isActive(d)) return;
  ZovsIntervalVarI* x = d->getInterval();
  ZovsSchedVarRangeI* range = d->getHeightRange();
  ZovsSchedVarRangeI::Extension* ext = range ? range->getExtension() : nullptr;
  // Besides absence, a height whose maximum has just dropped below the threshold ends the demand's
  // part in the orders.
  if (x->isAbsent() ||
      (mode_ == 1 && threshold_ > 0 && ext && ext->previousMax > d->getHeightMax() && d->getHeightMax() < threshold_)) {
    removeDemand(d);
    return;
  }
  std::int64_t i = d->getIndex();
  std::int64_t now[4];
  readBounds(d, x, now, false);
  std::int64_t moved = 0;
  struct Step {
    Array values;
    Array order;
    bool up;
    int slot;
  };
  // Earliest bounds can only have risen and latest bounds only have dropped since they were
  // stored, so each order needs a move in one direction. The slot is the position in the array
  // filled by readBounds.
  constexpr Step steps[] = {
      {SMin, SMinOrder, true, 0}, {EMax, EMaxOrder, false, 3}, {EMin, EMinOrder, true, 2}, {SMax, SMaxOrder, false, 1}};
  for (const Step& s : steps) {
    if (array(s.values)[i] == now[s.slot]) continue;
    array(s.values)[i] = now[s.slot];
    moved += s.up ? moveUp(s.order, i, s.values) : moveDown(s.order, i, s.values);
  }
  m->addWork(1.24263922035 * static_cast<double>(moved));
  std::int64_t* status = array(Status);
  bool sFixed = array(SMin)[i] == array(SMax)[i];
  bool eFixed = array(EMin)[i] == array(EMax)[i];
  // In CleanMode a decided presence and one fixed side are enough to leave, and no sweep follows.
  // Otherwise the cleaning demon is queued when both sides are fixed, and it decides later what
  // can go.
  if (x->isStatusFixed() && (sFixed || eFixed)) {
    if (ownFlags_ & CleanMode) {
      removeDemand(d);
      return;
    }
    if (sFixed && eFixed && clean_) clean_->pushLowPriority();
  }
  const ZovsIntervalWindow& p = x->getPreviousWindow();
  bool optional = !x->isPresent();
  bool zero = (ownFlags_ & ZeroLengthTracking) && std::min(p.lengthMin, x->getLengthMin()) == 0;
  std::int64_t bits = (optional ? Optional : 0) | (zero ? MayBeZero : 0);
  std::int64_t prevSMax = Unbounded;
  std::int64_t prevEMin = -Unbounded;
  bool unbounded = true;
  // With unchanged status bits the sweep may build on what the earlier bounds already gave. If the
  // latest start falls from 20 to 15, prevSMax is 20. A presence decided since then changes the
  // bits, so the demand is examined against the others from scratch.
  if ((status[i] & (Optional | MayBeZero)) == bits) {
    bool atStart = ZovsDisjAtStart(d);
    prevSMax = atStart ? std::max(p.startMax, x->getStartMax()) : std::max(p.endMax, x->getEndMax());
    prevEMin = d->isPulse() ? std::min(p.endMin, x->getEndMin()) : ZovsHorizon;
    unbounded = false;
    // A larger minimum height can create conflicts without any move in time, so earlier bounds
    // cannot limit the sweep.
    if (ext && ext->previousMin < d->getHeightMin()) unbounded = true;
  } else {
    status[i] = (status[i] & ~static_cast<std::int64_t>(Optional | MayBeZero)) | bits;
  }
  // A demand that may have length zero loses the limit once its latest start has moved and lies
  // before its latest end, or its earliest end has moved and lies after its earliest start.
  if (!unbounded && (status[i] & MayBeZero) &&
      ((array(SMax)[i] != prevSMax && array(SMax)[i] < array(EMax)[i]) ||
       (array(EMin)[i] != prevEMin && array(SMin)[i] < array(EMin)[i])))
    unbounded = true;
  if (unbounded) {
    prevSMax = Unbounded;
    prevEMin = -Unbounded;
  }
  m->addWork(225.231567202);
  dispatchSweep(i, d, prevSMax, prevEMin);
  // The first sweep may have removed the demand or made it absent, hence the new test before the
  // alignment sweep.
  if ((ownFlags_ & AlignmentSweeps) && !x->isAbsent() && isActive(d)) {
    bool atStart = ZovsDisjAtStart(d);
    std::int64_t prevSMin = atStart ? std::min(p.startMin, x->getStartMin()) : std::min(p.endMin, x->getEndMin());
    std::int64_t prevEMax = d->isPulse() ? std::max(p.endMax, x->getEndMax()) : ZovsHorizon;
    if (unbounded) {
      prevSMin = -Unbounded;
      prevEMax = Unbounded;
    }
    if (transition_) {
      sweepAlignmentTransition(i, d, prevSMin, prevSMax, prevEMin, prevEMax);
    } else {
      sweepAlignment(i, d, prevSMin, prevSMax, prevEMin, prevEMax);
    }
  }
}

// Passing the infinite bounds means that no earlier result is assumed, so the demand is examined
// in full.
void ZovsIncrementalDisjunctiveCtI::reevaluate(std::int64_t index, ZovsDemandI* d) {
  dispatchSweep(index, d, Unbounded, -Unbounded);
  if ((ownFlags_ & AlignmentSweeps) && isActive(d) && !d->getInterval()->isAbsent()) {
    if (transition_) {
      sweepAlignmentTransition(index, d, -Unbounded, Unbounded, -Unbounded, Unbounded);
    } else {
      sweepAlignment(index, d, -Unbounded, Unbounded, -Unbounded, Unbounded);
    }
  }
}

void ZovsIncrementalDisjunctiveCtI::dispatchSweep(std::int64_t index, ZovsDemandI* d, std::int64_t prevSMax,
                                                  std::int64_t prevEMin) {
  using SweepFn = void (ZovsIncrementalDisjunctiveCtI::*)(std::int64_t, ZovsDemandI*, std::int64_t, std::int64_t);
  static constexpr SweepFn plain[3] = {&ZovsIncrementalDisjunctiveCtI::sweepUnary,
                                       &ZovsIncrementalDisjunctiveCtI::sweepHeights,
                                       &ZovsIncrementalDisjunctiveCtI::sweepState};
  static constexpr SweepFn withTransitions[3] = {&ZovsIncrementalDisjunctiveCtI::sweepUnaryTransition, nullptr,
                                                 &ZovsIncrementalDisjunctiveCtI::sweepStateTransition};
  // mode_ indexes both tables: 0 for unary, 1 for heights, 2 for state resources. The null entry
  // means that heights with transition times get no sweep here.
  SweepFn f = (transition_ ? withTransitions : plain)[mode_];
  if (f) (this->*f)(index, d, prevSMax, prevEMin);
}

// ---------------------------------------------------------------------------------------------
// Structure

void ZovsIncrementalDisjunctiveCtI::grow(std::int64_t n) {
  // slots_ is reversible while capacity_ is not, so after backtracking the slots can be taken
  // again without a new allocation.
  if (n == slots_) return;
  ZovManagerI* m = resource_->getManager();
  m->addWork(1139.10512254);
  if (n > capacity_) {
    ZovsOpenSetI* set =
        (ownFlags_ & StateLists) ? resource_->getConstraintDemandSet() : resource_->getContributionDemandSet();
    bool closed = set->isClosed();
    // If the demand set is still open, room for twice the demands is taken: 5 demands give 10
    // slots, a closed set gives exactly 5.
    std::int64_t c = closed ? n : 2 * n;
    auto bytes = static_cast<std::int64_t>(sizeof(std::int64_t)) * kBlockArrays * c;
    ZovAllocator* a = ZovsPersistentAllocator(m);
    auto* block = static_cast<std::int64_t*>(a->allocate(static_cast<std::uint64_t>(bytes)));
    std::fill(block, block + kBlockArrays * c, 0);
    // Each array moves from a stride of capacity_ to a stride of c, so capacity_ must keep its old
    // value until the copies are done. The last two arrays start again at zero and carry nothing
    // over. Pointers obtained from array before this call are no longer valid.
    for (int k = 0; k < ArrayCount; ++k)
      if (block_) std::copy(block_ + k * capacity_, block_ + (k + 1) * capacity_, block + k * c);
    if (blockBytes_ != 0) a->free(block_, static_cast<std::uint64_t>(blockBytes_));
    block_ = block;
    blockBytes_ = bytes;
    capacity_ = c;
  }
  std::int64_t* status = array(Status);
  // Slots coming into use may hold bits from an abandoned branch.
  for (std::int64_t k = slots_; k < n; ++k) status[k] = 0;
  m->saveValue(&slots_);
  slots_ = n;
}

void ZovsIncrementalDisjunctiveCtI::sortOrders() {
  if (active_ < 2) return;
  ZovManagerI* m = resource_->getManager();
  constexpr Array pairs[4][2] = {{SMinOrder, SMin}, {SMaxOrder, SMax}, {EMinOrder, EMin}, {EMaxOrder, EMax}};
  // The orders hold demand indices and the keys are looked up by index, so only the orders are
  // rearranged and the bounds stay where they are.
  for (const auto& p : pairs) ZovsShakerSortWith(m, array(p[1]), array(p[0]), active_, &incrementalShakerHeapSort, m);
}

void ZovsIncrementalDisjunctiveCtI::rebuild() {
  ZovManagerI* m = resource_->getManager();
  // Taking the larger count keeps this call from reducing slots_; the status pointer is fetched
  // afterwards because the block may have moved.
  grow(std::max(slots_, resource_->getIntervalDemandCount()));
  m->addWork(152.122089158 + 1.2395839231 * static_cast<double>(slots_ + active_));
  // The arrays may hold what a branch left behind: every slot in use is taken out and the current
  // demands are entered again.
  std::int64_t* status = array(Status);
  // The two implication bits survive because post worked them out from presence relations and
  // rebuild does not compute them again.
  for (std::int64_t k = 0; k < slots_; ++k) status[k] &= ImpliedByOther | ImpliesOther;
  active_ = 0;
  auto enter = [&](ZovsDemandI* d) {
    if (!d || !isRelevant(d) || d->getInterval()->isAbsent()) return;
    std::int64_t i = d->getIndex();
    // The InOrders test keeps a demand that is met twice from being entered twice.
    if (i < 0 || i >= slots_ || (status[i] & InOrders)) return;
    addDemand(d, i);
    refreshStatus(i, d, d->getInterval());
  };
  ZovsPrecGraphCtI* pg = ZovsDisjGraphConstraint(resource_);
  if (pg) {
    std::int64_t walked = 0;
    // Ranked nodes are not visited, so demands whose place is settled stay out after a rebuild
    // too.
    ZovsDisjForEachUnranked(pg->getGraph(), [&](std::int64_t y) {
      ++walked;
      enter(pg->getNodeDemand(y));
    });
    m->addWork(191.160368824 + 60.6758876163 * static_cast<double>(walked));
  } else {
    const ZovRevPtrStack& list =
        (ownFlags_ & StateLists) ? resource_->getIntervalConstraintDemands() : resource_->getIntervalContributions();
    m->addWork(48.3855695991 * static_cast<double>(list.size()));
    for (std::int64_t k = 0; k < list.size(); ++k) enter(static_cast<ZovsDemandI*>(list[k]));
  }
  m->addWork(195.573900603 + 2.64953833229 * static_cast<double>(slots_));
  sortOrders();
}

void ZovsIncrementalDisjunctiveCtI::addDemand(ZovsDemandI* d, std::int64_t index) {
  std::int64_t* status = array(Status);
  // Bits other than the implications start afresh; Optional and MayBeZero come from refreshStatus,
  // which must follow.
  std::int64_t s = status[index] & (ImpliedByOther | ImpliesOther);
  if (d->isPulse()) s |= PulseKind;
  s |= ZovsDisjAtStart(d) ? (InOrders | AtStart) : InOrders;
  status[index] = s;
  for (Array order : {SMinOrder, SMaxOrder, EMinOrder, EMaxOrder}) array(order)[active_] = index;
  ++active_;
  if ((ownFlags_ & StateLists) && !(ownFlags_ & AlignmentSweeps) &&
      (d->getRequirement().getFlags() & (ZovsFlaggedRange::Option1 | ZovsFlaggedRange::Option4))) {
    // The flag is saved before it is set because it depends on a demand that may be undone by
    // backtracking. Once set, it makes later evaluations run the alignment sweep as well.
    recordFlags();
    ownFlags_ |= AlignmentSweeps;
  }
}

void ZovsIncrementalDisjunctiveCtI::refreshStatus(std::int64_t index, ZovsDemandI* d, ZovsIntervalVarI* x) {
  std::int64_t* status = array(Status);
  status[index] &= ~static_cast<std::int64_t>(Optional | MayBeZero);
  // A presence decided since the interval's last processing still counts as undecided: the
  // interval's own event then sees the change and re-examines the demand.
  if (!x->isPresent() || (x->getStatus() & ZovsIntervalVarI::StatusEvent)) status[index] |= Optional;
  // The earlier length counts too: a minimum that has just gone from 0 to 2 still sets the bit, as
  // the change has not been processed yet.
  if ((ownFlags_ & ZeroLengthTracking) && std::min(x->getPreviousWindow().lengthMin, x->getLengthMin()) == 0)
    status[index] |= MayBeZero;
  std::int64_t b[4];
  readBounds(d, x, b, true);
  array(SMin)[index] = b[0];
  array(SMax)[index] = b[1];
  array(EMin)[index] = b[2];
  array(EMax)[index] = b[3];
}

void ZovsIncrementalDisjunctiveCtI::removeDemand(ZovsDemandI* d) {
  if (!isActive(d)) return;
  resource_->getManager()->addWork(190.987506132 + 4.19434109357 * static_cast<double>(active_));
  std::int64_t i = d->getIndex();
  array(Status)[i] &= ~static_cast<std::int64_t>(InOrders);
  // Each order loses one entry and keeps the sequence of the rest. active_ is reduced after the
  // four passes, since each of them needs the old length to find its end.
  for (Array order : {SMinOrder, SMaxOrder, EMinOrder, EMaxOrder}) {
    std::int64_t* o = array(order);
    std::int64_t* end = o + active_;
    std::int64_t* at = std::find(o, end, i);
    if (at != end) std::copy(at + 1, end, at);
  }
  --active_;
  // The mark makes isRelevant fail, so neither an event nor a rebuild enters the demand again
  // while it is set.
  d->markDisjunctive();
}

// The new value must already be stored, with the rest of the order still sorted. If values 3, 5, 7
// become 6, 5, 7, one swap restores the order and 1 is returned, which the caller uses to count
// work. Equal values are not swapped.
std::int64_t ZovsIncrementalDisjunctiveCtI::moveUp(Array order, std::int64_t index, Array values) {
  std::int64_t* o = array(order);
  const std::int64_t* v = array(values);
  std::int64_t k = std::find(o, o + active_, index) - o;
  std::int64_t moved = 0;
  while (k + 1 < active_ && v[o[k + 1]] < v[o[k]]) {
    std::swap(o[k], o[k + 1]);
    ++k;
    ++moved;
  }
  return moved;
}

std::int64_t ZovsIncrementalDisjunctiveCtI::moveDown(Array order, std::int64_t index, Array values) {
  std::int64_t* o = array(order);
  const std::int64_t* v = array(values);
  std::int64_t k = std::find(o, o + active_, index) - o;
  std::int64_t moved = 0;
  // The test against active_ covers an index that was not found, for which k equals active_;
  // without it the loop would read past the orders.
  while (k > 0 && k < active_ && v[o[k - 1]] > v[o[k]]) {
    std::swap(o[k], o[k - 1]);
    --k;
    ++moved;
  }
  return moved;
}

void ZovsIncrementalDisjunctiveCtI::clean() {
  if (isSwitchedOff() || static_cast<std::int64_t>(resource_->getManager()->getStamp()) != stamp_) return;
  const std::int64_t* order = array(SMinOrder);
  const std::int64_t* status = array(Status);
  // a is the earliest start of a demand that is still optional or not fixed. Demands that end by
  // then leave, taken from the front of the latest-end order: with a at 12 and latest ends 8, 11
  // and 15, the first two go. If each one is fixed, a stays Unbounded and the orders are emptied.
  std::int64_t a = Unbounded;
  for (std::int64_t k = 0; k < active_; ++k) {
    std::int64_t j = order[k];
    bool fixed = array(SMin)[j] == array(SMax)[j] && array(EMin)[j] == array(EMax)[j];
    if ((status[j] & Optional) || !fixed) {
      a = array(SMin)[j];
      break;
    }
  }
  while (active_ > 0 && array(EMax)[array(EMaxOrder)[0]] <= a) removeDemand(demandAt(array(EMaxOrder)[0]));
}

void ZovsIncrementalDisjunctiveCtI::removeRankedFirst() { removeRanked(true); }
void ZovsIncrementalDisjunctiveCtI::removeRankedLast() { removeRanked(false); }

// The demands of the nodes ranked on one side leave the orders.
void ZovsIncrementalDisjunctiveCtI::removeRanked(bool first) {
  ZovsPrecGraphCtI* pg = ZovsDisjGraphConstraint(resource_);
  // Out-of-date arrays are left alone, because the next rebuild skips ranked nodes anyway.
  if (!pg || isSwitchedOff() || static_cast<std::int64_t>(resource_->getManager()->getStamp()) != stamp_) return;
  ZovsPrecGraphI* g = pg->getGraph();
  std::int64_t removed = 0;
  std::int64_t last = g->getNodeCount() + 2;
  for (std::int64_t y = 2; y < last; ++y) {
    ZovsDemandI* d = pg->getNodeDemand(y);
    const ZovsPrecGraphNode* node = g->node(y);
    // isActive also filters out demands that never entered or have already left, so a repeated
    // event removes nothing twice.
    if (d && (first ? node->isRankedFirst() : node->isRankedLast()) && isActive(d)) {
      removeDemand(d);
      ++removed;
    }
  }
  resource_->getManager()->addWork(35.7080737445 + 46.3105727229 * static_cast<double>(removed));
}

void ZovsIncrementalDisjunctiveCtI::switchOffSelf() {
  ZovManagerI* m = resource_->getManager();
  // The two catchers are registered with the precedence graph separately, so switching off the
  // constraint has to silence them as well.
  m->deactivateDemon(rankFirst_);
  m->deactivateDemon(rankLast_);
  switchOff(true);
  recordFlags();
}
