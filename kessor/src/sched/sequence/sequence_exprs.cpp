/*
 * Provides expressions for the neighbour of a sequence member: the type of the next or previous
 * interval, or its start, end, size or length. A demand keeps one transition data record, made on
 * first use, with a type variable per direction and optional range variables for the attributes.
 * Expressions add an edge value and an absent value for the cases without a neighbour. Hulls over
 * candidate neighbours narrow the variables, and the variables in turn rule out or narrow
 * candidates; demons pass their changes to the transition constraint. Kinds 0 to 3 mean next and 4
 * to 7 previous, and the low two bits select the attribute.
 */
#include "zovp/sched/sequence_exprs.h"

#include <algorithm>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/seq_transition_ct.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/trans_domain_var.h"
#include "zovp/sched/transition_time.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/domain_int_var.h"

namespace {

constexpr std::int64_t kTimeMax = 4503599627370494;  // 2^52 - 2
// The search configuration bit that makes the type variables plain ranges.
constexpr std::uint64_t kRangeTypeVars = 8192;
// Bound codes of the interval attributes, by the low two bits of a kind: start, end, size, length.
constexpr std::int32_t kMinCodes[4] = {4, 6, 11, 8};
constexpr std::int32_t kMaxCodes[4] = {5, 7, 12, 9};

ZovManagerI* managerOfDemand(const ZovsDemandI* d) { return d->getResource()->getManager(); }

// A member without a predecessor is the first one, so the previous direction asks about being
// first and the next direction about being last.
bool canBeEdgeOf(const ZovsDemandI* d, bool previous) { return previous ? ZovsCanBeFirst(d) : ZovsCanBeLast(d); }

const ZovsTransitionTimeI* anyTransitionOf(const ZovsDemandI* d) {
  return static_cast<const ZovsTransitionTimeI*>(d->getResource()->getAnySuccessorTransition());
}
// Smallest transition out of the demand. Zero without a transition time reduces the relations
// built on it to plain end-before-start.
std::int64_t minOut(const ZovsDemandI* d) {
  const ZovsTransitionTimeI* t = anyTransitionOf(d);
  return t ? t->getMinOut(d) : 0;
}
std::int64_t minIn(const ZovsDemandI* d) {
  const ZovsTransitionTimeI* t = anyTransitionOf(d);
  return t ? t->getMinIn(d) : 0;
}

void narrowAttribute(ZovsIntervalVarI* n, std::int32_t kind, std::int64_t lo, std::int64_t hi) {
  switch (kind & 3) {
    case 0:
      if (lo > n->getStartMin() || hi < n->getStartMax())
        n->setStartRange(lo, hi, kMinCodes[0], ZovsTransitionDataOrigin);
      break;
    case 1:
      if (lo > n->getEndMin() || hi < n->getEndMax()) n->setEndRange(lo, hi, kMinCodes[1], ZovsTransitionDataOrigin);
      break;
    case 2:
      if (lo > n->getSizeMin()) n->setSizeMin(lo, kMinCodes[2], ZovsTransitionDataOrigin);
      if (hi < n->getSizeMax()) n->setSizeMax(hi, kMaxCodes[2], ZovsTransitionDataOrigin);
      break;
    default:
      if (lo > n->getLengthMin() || hi < n->getLengthMax())
        n->setLengthRange(lo, hi, kMinCodes[3], ZovsTransitionDataOrigin);
      break;
  }
}

}  // namespace

const char* ZovsNeighbourKindName(std::int32_t kind) {
  // The order follows the kind, whose low two bits pick the attribute and whose bit of value 4
  // picks the previous neighbour; kind 6 is SizeOfPrevious.
  static const char* const names[8] = {"StartOfNext",     "EndOfNext",     "SizeOfNext",     "LengthOfNext",
                                       "StartOfPrevious", "EndOfPrevious", "SizeOfPrevious", "LengthOfPrevious"};
  return kind >= 0 && kind < 8 ? names[kind] : "Unknown";
}

// ---------------------------------------------------------------------------------------------
// Optional range variable

ZovsOptRangeVarEventHandlerI::ZovsOptRangeVarEventHandlerI(ZovManagerI* manager, ZovsOptRangeVarI* owner)
    : ZovKSREventHandlerI(manager, owner), owner_(owner) {}

// Works on a snapshot of bounds and status. Status demons run first, then range demons if the
// range shrank since the last run, and at the end the snapshot becomes the old state.
void ZovsOptRangeVarEventHandlerI::processEvents() {
  ZovsOptRangeVarI* v = owner_;
  // The processing mark keeps queue() from pushing the handler while its own demons run.
  state_ = Touched | Processing;
  std::int64_t min = v->min_;
  std::int64_t max = v->max_;
  std::uint64_t status = v->status_;
  std::int64_t stamp = manager_->getQueue()->getStamp();
  if (status & ZovsOptRangeVarI::Changed) runDemons(v->statusDemons_, stamp);
  // The comparison is with the bounds of the previous run, so several narrowings cost one run:
  // 0..10 cut to 2..10 and then to 2..7 wakes the range demons once.
  if ((v->oldMin_ < min || max < v->oldMax_) && !(status & ZovsOptRangeVarI::Absent)) runDemons(v->rangeDemons_, stamp);
  // Changes made while the demons ran are events of the next run.
  if (v->status_ == status) v->setStatus(status & ~ZovsOptRangeVarI::Changed);
  if (v->oldMin_ != min || v->oldMax_ != max) {
    // The old bounds go on the trail as well, so that after backtracking they fit the restored
    // current bounds.
    manager_->saveValue(&v->oldMin_);
    manager_->saveValue(&v->oldMax_);
    v->oldMin_ = min;
    v->oldMax_ = max;
  }
  state_ &= Touched;
  // A difference from the snapshot means that a demon changed the variable, which queue() did not
  // push at the time.
  if (v->min_ != min || v->max_ != max || v->status_ != (status & ~ZovsOptRangeVarI::Changed)) push();
}

// Drops pending events without running a demon. With the old bounds equal to the current ones, the
// next run reports only later narrowings.
void ZovsOptRangeVarEventHandlerI::clearEvents() {
  state_ = 0;
  ZovsOptRangeVarI* v = owner_;
  v->status_ &= ~ZovsOptRangeVarI::Changed;
  v->oldMin_ = v->min_;
  v->oldMax_ = v->max_;
}

std::int64_t ZovsOptRangeVarEventHandlerI::getSize() const { return owner_->getSize(); }

ZovsOptRangeVarI::ZovsOptRangeVarI(ZovManagerI* manager, std::int64_t min, std::int64_t max)
    : ZovKSRExprI(manager), handler_(manager, this), min_(min), max_(max), oldMin_(min), oldMax_(max) {
  rangeDemons_.init();
  statusDemons_.init();
}

void ZovsOptRangeVarI::display(std::ostream& os) const {
  os << "ZovsOptRangeVarI(" << static_cast<const void*>(this) << ")";
}

// While presence is undecided, absence counts as one more value: 3..5 has size 4 when undecided, 3
// when present and 1 when absent.
std::int64_t ZovsOptRangeVarI::getSize() const {
  if (isAbsent()) return 1;
  return isPresent() ? max_ - min_ + 1 : max_ - min_ + 2;
}

// The status is saved before each real change, so backtracking can make a decided variable
// undecided again.
void ZovsOptRangeVarI::setStatus(std::uint64_t status) {
  if (status == status_) return;
  manager_->saveValue(&status_);
  status_ = status;
}

void ZovsOptRangeVarI::queue() {
  // While the demons run, the end of the run finds the change and queues the handler again.
  if (!handler_.isProcessing()) handler_.push();
}

// An empty intersection fails only for a present variable. An undecided one becomes absent and
// keeps its bounds: 2..6 with a request for 8..9 gives 8 > 6 and so absence. On an absent variable
// any request is ignored.
void ZovsOptRangeVarI::setRange(std::int64_t a, std::int64_t b) {
  if (isAbsent()) return;
  if (a <= min_ && b >= max_) return;
  std::int64_t lo = std::max(a, min_);
  std::int64_t hi = std::min(b, max_);
  if (lo > hi) {
    if (isPresent()) manager_->fail();
    setStatus(status_ | Absent | Changed);
    queue();
    return;
  }
  if (lo > min_) {
    manager_->saveIfStampChanged(&min_, &minStamp_);
    min_ = lo;
  }
  if (hi < max_) {
    manager_->saveIfStampChanged(&max_, &maxStamp_);
    max_ = hi;
  }
  queue();
}

// Presence and absence are final within a search branch: repeating a decision does nothing, and
// the opposite one fails.
void ZovsOptRangeVarI::setPresent() {
  if (isPresent()) return;
  if (isAbsent()) manager_->fail();
  setStatus(status_ | Present | Changed);
  queue();
}

void ZovsOptRangeVarI::setAbsent() {
  if (isAbsent()) return;
  if (isPresent()) manager_->fail();
  setStatus(status_ | Absent | Changed);
  queue();
}

// Wakes the status demons although the status stays the same. ZovsTransitionExpI::setRange uses it
// when the edge case is ruled out, which changes what the expression can be but not the variable.
void ZovsOptRangeVarI::notifyStatus() {
  if (isAbsent()) return;
  setStatus(status_ | Changed);
  queue();
}

void ZovsOptRangeVarI::whenRange(ZovKSRDemonI* demon) {
  rangeDemons_.add(manager_, demon);
  handler_.rewindDemon(demon);
}

void ZovsOptRangeVarI::whenStatus(ZovKSRDemonI* demon) {
  statusDemons_.add(manager_, demon);
  handler_.rewindDemon(demon);
}

// ---------------------------------------------------------------------------------------------
// Neighbour bounds

ZovsTransitionBoundI::~ZovsTransitionBoundI() = default;

// Only the low two bits of the kind matter, so next and previous kinds as well as the plain hull
// indices 0 to 3 can be passed.
void ZovsTransitionBoundI::attributeRange(const ZovsIntervalVarI* x, std::int32_t kind, std::int64_t& lo,
                                          std::int64_t& hi) {
  switch (kind & 3) {
    case 0:
      lo = x->getStartMin();
      hi = x->getStartMax();
      break;
    case 1:
      lo = x->getEndMin();
      hi = x->getEndMax();
      break;
    case 2:
      lo = x->getSizeMin();
      hi = x->getSizeMax();
      break;
    default:
      lo = x->getLengthMin();
      hi = x->getLengthMax();
      break;
  }
}

void ZovsTransitionBoundI::attachDemons(ZovsPrecGraphTransitionCtI* constraint) {
  ZovManagerI* m = managerOfDemand(demand_);
  ZovsOptRangeVarI* v = value_;
  // A demon is attached only where it can still run: the status is open or has an event waiting.
  // The range test below likewise looks at the old bounds to catch a narrowing that has not been
  // reported yet.
  if (v->isUndecided() || v->hasStatusChanged()) v->whenStatus(m->make<ZovsBoundExprStatusDemonI>(m, constraint, this));
  if (!v->isAbsent() && (v->getMin() < v->getMax() || v->getOldMin() < v->getOldMax()))
    v->whenRange(m->make<ZovsBoundExprRangeDemonI>(m, constraint, this));
}

// Compares ranges for overlap, so true means possible and not certain. A value in 10..20 accepts a
// candidate that starts in 18..25 and refuses one in 21..25.
bool ZovsTransitionBoundI::acceptsNeighbour(const ZovsDemandI* s) const {
  if (value_->isAbsent() || s->getInterval()->isAbsent()) return false;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  attributeRange(s->getInterval(), kind_, lo, hi);
  return lo <= value_->getMax() && value_->getMin() <= hi;
}

// Applies both bounds, which is valid only when n is known to be the neighbour itself.
void ZovsTransitionBoundI::restrictNeighbour(ZovsIntervalVarI* n) const {
  if (n->isAbsent() || value_->isAbsent()) return;
  narrowAttribute(n, kind_, value_->getMin(), value_->getMax());
}

// For an interval that lies on that side but need not be adjacent. If the next interval starts in
// 10..20, a later one starts at 10 or after but may well start after 20, so only the minimum
// carries over; for previous it is the maximum. Sizes and lengths carry nothing over.
void ZovsTransitionBoundI::restrictNeighbourOneSide(ZovsIntervalVarI* n) const {
  if (!isTimeKind() || n->isAbsent() || value_->isAbsent()) return;
  // Only a change is applied: an interval that is processing its events queues itself again for
  // every window it is given.
  bool start = (kind_ & 3) == 0;
  const std::int64_t lo = value_->getMin(), hi = value_->getMax();
  if (!isPrevious()) {
    if (start && lo > n->getStartMin())
      n->setStartMin(lo, kMinCodes[0], ZovsTransitionDataOrigin);
    else if (!start && lo > n->getEndMin())
      n->setEndMin(lo, kMinCodes[1], ZovsTransitionDataOrigin);
  } else {
    if (start && hi < n->getStartMax())
      n->setStartMax(hi, kMaxCodes[0], ZovsTransitionDataOrigin);
    else if (!start && hi < n->getEndMax())
      n->setEndMax(hi, kMaxCodes[1], ZovsTransitionDataOrigin);
  }
}

// The next interval can begin only after this one ends and the smallest transition out has passed:
// an end minimum of 12 and a transition of 3 give 15. This holds for its end too, which is no
// earlier than its start.
void ZovsTransitionBoundI::propagateFromOwnInterval() const {
  if (!isTimeKind() || value_->isAbsent()) return;
  const ZovsIntervalVarI* x = demand_->getInterval();
  if (!isPrevious())
    value_->setMin(x->getEndMin() + minOut(demand_));
  else
    value_->setMax(x->getStartMax() - minIn(demand_));
}

// The reverse direction, from the value to the own interval. It waits until the member can no
// longer be at the edge, because without a neighbour the value says nothing about it. A previous
// value of at least 7 and a smallest transition in of 2 give a start of at least 9.
void ZovsTransitionBoundI::onRangeChange() const {
  if (!isTimeKind()) return;
  ZovsIntervalVarI* x = demand_->getInterval();
  if (!x->isAbsent() && canBeEdgeOf(demand_, isPrevious())) return;
  if (x->isAbsent() || value_->isAbsent()) return;
  if (isPrevious())
    x->setStartMin(value_->getMin() + minIn(demand_), 4, ZovsTransitionDataOrigin);
  else
    x->setEndMax(value_->getMax() - minOut(demand_), 7, ZovsTransitionDataOrigin);
}

// ---------------------------------------------------------------------------------------------
// Neighbour expressions

ZovsTransitionExpI::ZovsTransitionExpI(ZovManagerI* manager, ZovsTransitionBoundI* bound, std::int64_t edgeValue,
                                       std::int64_t absentValue)
    : ZovRealIntExpI(manager), bound_(bound), edgeValue_(edgeValue), absentValue_(absentValue) {}

bool ZovsTransitionExpI::canBeEdge() const { return canBeEdgeOf(bound_->getDemand(), bound_->isPrevious()); }

// Takes the least value over the cases still open: the neighbour's value, the edge value and the
// absent value. With 10..20 undecided, edge 0 and absent -1, an optional member that can be at the
// edge gives -1; once it is present the result is 0, and with a present value 10.
std::int64_t ZovsTransitionExpI::getMin() const {
  const ZovsOptRangeVarI* v = bound_->getValue();
  const ZovsIntervalVarI* x = bound_->getDemand()->getInterval();
  // An absent value contributes nothing; the extreme constant lets whichever other case is still
  // open win the comparison.
  std::int64_t r = v->isAbsent() ? kTimeMax : v->getMin();
  if (v->isPresent()) return r;
  if (edgeValue_ < r && !x->isAbsent() && canBeEdge()) r = edgeValue_;
  return x->isPresent() ? r : std::min(r, absentValue_);
}

std::int64_t ZovsTransitionExpI::getMax() const {
  const ZovsOptRangeVarI* v = bound_->getValue();
  const ZovsIntervalVarI* x = bound_->getDemand()->getInterval();
  // The opposite extreme is the neutral start for a maximum.
  std::int64_t r = v->isAbsent() ? -kTimeMax : v->getMax();
  if (v->isPresent()) return r;
  if (edgeValue_ > r && !x->isAbsent() && canBeEdge()) r = edgeValue_;
  return x->isPresent() ? r : std::max(r, absentValue_);
}

// Each case whose value lies outside the range is ruled out in turn: absence first, then the edge,
// and what remains is asked of the neighbour's value.
void ZovsTransitionExpI::setRange(std::int64_t a, std::int64_t b) {
  ZovsDemandI* d = bound_->getDemand();
  ZovsIntervalVarI* x = d->getInterval();
  ZovsOptRangeVarI* v = bound_->getValue();
  if (b < a) {
    x->getScheduler()->setIntervalCause(x, 1, ZovsTransitionDataOrigin);
    manager_->fail();
  }
  // With an absent value of -1 and a range of 0..50 the interval must be present, while an edge
  // value of 0 remains possible.
  if ((absentValue_ < a || absentValue_ > b) && !x->isPresent()) x->setPresence(true, 10, ZovsNeighbourPresenceOrigin);
  if ((edgeValue_ < a || edgeValue_ > b) && !x->isAbsent() && canBeEdge()) {
    // Not being at the edge means having a neighbour only if the interval is present; an optional
    // one may still be absent.
    if (x->isPresent() && !v->isPresent()) v->setPresent();
    // The graph learns that the interval is not at that end of the order. Presolve propagates the
    // expression while the no-overlap's constraint has built no graph yet: nothing is learnt there,
    // and the edge value stays in the expression's range, so nothing is deduced from it either.
    if (const ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(d->getResource()); ct && ct->getGraph()) {
      if (bound_->isPrevious())
        ZovsSetDemandNotSetup(d);
      else
        ZovsSetDemandNotTeardown(d);
    }
    // The pending mark is cleared reversibly, so the status demons are told once per branch and
    // again after backtracking.
    if (notifyPending_) {
      manager_->setReversible(notifyPending_, std::int64_t{0});
      v->notifyStatus();
    }
  }
  // This comes last because the result depends on the status set above: a present value fails on
  // an empty intersection, an undecided one turns absent.
  if (!v->isAbsent() && (v->getMin() < a || v->getMax() > b)) v->setRange(a, b);
}

void ZovsTransitionExpI::whenEvent(ZovKSRDemonI* demon) {
  // The neighbour may be any interval of the sequence.
  if (ZovsResourceI* r = bound_->getDemand()->getResource(); r && r->getSequence())
    static_cast<const ZovsSequenceI*>(r->getSequence())->noteTimesReadOfEvery();
  ZovsOptRangeVarI* v = bound_->getValue();
  if (v->isUndecided() || v->hasStatusChanged()) v->whenStatus(demon);
  if (!v->isAbsent() && (v->getMin() < v->getMax() || v->getOldMin() < v->getOldMax())) v->whenRange(demon);
  // The interval's own status decides whether the absent and edge values count, so a change of it
  // can move the bounds too.
  bound_->getDemand()->getInterval()->whenStatus(demon);
}

void ZovsTransitionExpI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovIntExp") << "[" << ZovsNeighbourKindName(bound_->getKind()) << "(" << edgeValue_
     << "," << absentValue_ << "):";
  const ZovsDemandI* d = bound_->getDemand();
  if (ZovsResourceI* r = d->getResource(); r && r->getSequence()) {
    const auto* sequence = static_cast<const ZovsSequenceI*>(r->getSequence());
    if (sequence->getName())
      os << sequence->getName();
    else
      sequence->display(os);
  }
  os << ":";
  const ZovsIntervalVarI* x = d->getInterval();
  if (x->getName())
    os << x->getName();
  else
    x->display(os);
  os << "]";
}

void ZovsTransitionBoundI::display(std::ostream& os) const {
  os << ZovsNeighbourKindName(kind_) << "(";
  if (value_->isAbsent()) {
    os << "0) ";
    return;
  }
  os << (value_->isPresent() ? "[1: " : "[0..1: ") << value_->getMin() << ".." << value_->getMax() << "]) ";
}

void ZovsDemandTransitionData::display(std::ostream& os) const {
  if (nextTypeVar_ || prevTypeVar_) {
    os << "PosVal=" << absentType_ + 1 << ", AbsVal=" << absentType_;
    if (nextTypeVar_) {
      os << ", Next=";
      nextTypeVar_->display(os);
    }
    if (prevTypeVar_) {
      os << ", Prev=";
      prevTypeVar_->display(os);
    }
    os << "  ";
  }
  for (bool previous : {false, true}) {
    const ZovRevPtrStack& bounds = getBounds(previous);
    for (std::int64_t i = 0; i < bounds.size(); ++i) static_cast<const ZovsTransitionBoundI*>(bounds[i])->display(os);
  }
}

// ---------------------------------------------------------------------------------------------
// Neighbour hull

void ZovsNeighbourHull::clear() {
  for (int k = 0; k < 4; ++k) {
    // These sentinels lose against any real bound, so the first interval added takes every place.
    lo[k] = lo2[k] = Empty;
    hi[k] = hi2[k] = -Empty;
    loBy[k] = hiBy[k] = nullptr;
  }
}

// Keeps the best and second best of each bound with the demand that holds the best. Start minima
// 5, 3, 4 leave 3 as the best and 4 as the second. A tie goes into the second place, so the bound
// survives when its holder is left out.
void ZovsNeighbourHull::add(const ZovsIntervalVarI* x, const ZovsDemandI* holder) {
  for (std::int32_t k = 0; k < 4; ++k) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    ZovsTransitionBoundI::attributeRange(x, k, a, b);
    if (a < lo[k]) {
      lo2[k] = lo[k];
      lo[k] = a;
      loBy[k] = holder;
    } else if (a < lo2[k]) {
      lo2[k] = a;
    }
    if (b > hi[k]) {
      hi2[k] = hi[k];
      hi[k] = b;
      hiBy[k] = holder;
    } else if (b > hi2[k]) {
      hi2[k] = b;
    }
  }
}

// The second best is the better of the losing first value and the winner's own second: minima 3, 6
// merged with 2, 7 give 2 and 3. The hulls must not share a demand, or its own value could stay as
// second best and seenBy could not remove it.
void ZovsNeighbourHull::merge(const ZovsNeighbourHull& other) {
  for (int k = 0; k < 4; ++k) {
    if (other.lo[k] < lo[k]) {
      lo2[k] = std::min(lo[k], other.lo2[k]);
      lo[k] = other.lo[k];
      loBy[k] = other.loBy[k];
    } else {
      lo2[k] = std::min(lo2[k], other.lo[k]);
    }
    if (other.hi[k] > hi[k]) {
      hi2[k] = std::max(hi[k], other.hi2[k]);
      hi[k] = other.hi[k];
      hiBy[k] = other.hiBy[k];
    } else {
      hi2[k] = std::max(hi2[k], other.hi[k]);
    }
  }
}

// Leaves out the demand's own contribution, as a member is never its own neighbour; where it holds
// the best bound the second best takes over. The copy's second values and holders are not updated,
// so it is meant for reading and not for a further add or merge.
ZovsNeighbourHull ZovsNeighbourHull::seenBy(const ZovsDemandI* d) const {
  ZovsNeighbourHull h = *this;
  if (!d) return h;
  for (int k = 0; k < 4; ++k) {
    if (loBy[k] == d) h.lo[k] = lo2[k];
    if (hiBy[k] == d) h.hi[k] = hi2[k];
  }
  // Without d nothing is left: the record reads as empty.
  if (h.lo[0] == Empty || h.hi[0] == -Empty) h.clear();
  return h;
}

// Caps the latest start of every recorded interval. The second best is capped too, so that seenBy
// cannot bring back a value above the cap: 20 and 18 capped at 15 both become 15.
void ZovsNeighbourHull::lowerStartMax(std::int64_t v) {
  if (isEmpty()) return;
  hi[0] = std::min(hi[0], v);
  hi2[0] = std::min(hi2[0], v);
}

// The mirror case for the earliest end; both values rise for the same reason.
void ZovsNeighbourHull::raiseEndMin(std::int64_t v) {
  if (isEmpty()) return;
  lo[1] = std::max(lo[1], v);
  lo2[1] = std::max(lo2[1], v);
}

// ---------------------------------------------------------------------------------------------
// Transition data of a demand

ZovsDemandTransitionData::ZovsDemandTransitionData(ZovsDemandI* demand, std::int64_t absentType)
    : demand_(demand), absentType_(absentType) {
  ZovManagerI* m = managerOfDemand(demand);
  nextBounds_.init(m, 1);
  prevBounds_.init(m, 1);
}

// The absent value lies two below the least type of the sequence and the edge value one below, so
// neither meets a real type. Without a sequence it is -3, as for a least type of -1.
ZovsDemandTransitionData* ZovsGetTransitionData(ZovsDemandI* demand) {
  if (auto* data = static_cast<ZovsDemandTransitionData*>(demand->getTransitionData())) return data;
  ZovManagerI* m = managerOfDemand(demand);
  auto* sequence = static_cast<ZovsSequenceI*>(demand->getResource()->getSequence());
  std::int64_t absentType = sequence ? sequence->getMinType() - 2 : -3;
  auto* data = m->make<ZovsDemandTransitionData>(demand, absentType);
  demand->setTransitionData(data);
  return data;
}

ZovKSRIntVarI* ZovsDemandTransitionData::makeTypeVar(bool previous, const std::int64_t* values, std::int64_t n,
                                                     std::int64_t lo, std::int64_t hi) {
  ZovKSRIntVarI*& field = previous ? prevTypeVar_ : nextTypeVar_;
  // There is one variable per direction; a later call gets the existing one and its domain
  // arguments have no effect.
  if (field) return field;
  ZovManagerI* m = managerOfDemand(demand_);
  ZovKSRIntVarI* v = values ? static_cast<ZovKSRIntVarI*>(m->make<ZovDomainIntVarI>(m, ZovIntValues{values, n}))
                            : static_cast<ZovKSRIntVarI*>(m->make<ZovDomainIntVarI>(m, lo, hi));
  // Set reversibly, so a variable made during search disappears from the record on backtracking.
  m->setReversible(field, v);
  return v;
}

// The kind must lie in 0 to 7. The array gives direct access by kind, while the two stacks let
// loops visit only the bounds that exist in one direction.
ZovsTransitionBoundI* ZovsDemandTransitionData::getBound(std::int32_t kind) {
  ZovManagerI* m = managerOfDemand(demand_);
  if (!bounds_) {
    bounds_ = static_cast<ZovsTransitionBoundI**>(m->alloc(8 * sizeof(ZovsTransitionBoundI*)));
    for (int k = 0; k < 8; ++k) bounds_[k] = nullptr;
  }
  if (!bounds_[kind]) {
    // Bit 2 is set for sizes and lengths, which start from 0; starts and ends may be negative.
    auto* value = m->make<ZovsOptRangeVarI>(m, (kind & 2) ? 0 : -kTimeMax, kTimeMax);
    auto* bound = m->make<ZovsTransitionBoundI>(demand_, kind, value);
    bounds_[kind] = bound;
    (kind < 4 ? nextBounds_ : prevBounds_).push(m, bound);
  }
  return bounds_[kind];
}

bool ZovsDemandTransitionData::canBeEdge(bool previous) const { return canBeEdgeOf(demand_, previous); }

void ZovsDemandTransitionData::attachDemons(ZovsPrecGraphTransitionCtI* constraint) {
  ZovManagerI* m = managerOfDemand(demand_);
  if (nextTypeVar_) nextTypeVar_->whenDomain(m->make<ZovsPossibleNextTypesDemonI>(m, constraint, demand_));
  if (prevTypeVar_) prevTypeVar_->whenDomain(m->make<ZovsPossiblePrevTypesDemonI>(m, constraint, demand_));
  for (const ZovRevPtrStack* list : {&nextBounds_, &prevBounds_})
    for (std::int64_t i = 0; i < list->size(); ++i)
      static_cast<ZovsTransitionBoundI*>((*list)[i])->attachDemons(constraint);
}

// Looks for a present value that misses the hull altogether. Undecided values are passed over
// because they may still become absent, and an empty record rules out nothing. True is no proof
// that a single candidate fits, since the hull spans gaps between candidates.
bool ZovsDemandTransitionData::allCompatible(bool previous, const ZovsNeighbourHull& record) const {
  const ZovsNeighbourHull hull = record.seenBy(demand_);
  if (hull.isEmpty()) return true;
  const ZovRevPtrStack& list = getBounds(previous);
  for (std::int64_t i = 0; i < list.size(); ++i) {
    auto* b = static_cast<ZovsTransitionBoundI*>(list[i]);
    const ZovsOptRangeVarI* v = b->getValue();
    if (!v->isPresent()) continue;
    std::int32_t k = b->getKind() & 3;
    if (v->getMax() < hull.lo[k] || hull.hi[k] < v->getMin()) return false;
  }
  return true;
}

void ZovsDemandTransitionData::restrictFromRecord(bool previous, const ZovsNeighbourHull& record) {
  const ZovsNeighbourHull hull = record.seenBy(demand_);
  if (hull.isEmpty()) return;
  const ZovRevPtrStack& list = getBounds(previous);
  for (std::int64_t i = 0; i < list.size(); ++i) {
    auto* b = static_cast<ZovsTransitionBoundI*>(list[i]);
    std::int32_t k = b->getKind() & 3;
    b->getValue()->setRange(hull.lo[k], hull.hi[k]);
  }
}

// Only the far side of the hull is applied, and only to times. The near side stays open, so a
// neighbour closer than the recorded intervals remains possible.
void ZovsDemandTransitionData::restrictOneSide(bool previous, const ZovsNeighbourHull& record) {
  const ZovsNeighbourHull hull = record.seenBy(demand_);
  if (hull.isEmpty()) return;
  const ZovRevPtrStack& list = getBounds(previous);
  for (std::int64_t i = 0; i < list.size(); ++i) {
    auto* b = static_cast<ZovsTransitionBoundI*>(list[i]);
    if (!b->isTimeKind()) continue;
    std::int32_t k = b->getKind() & 3;
    if (previous)
      b->getValue()->setMin(hull.lo[k]);
    else
      b->getValue()->setMax(hull.hi[k]);
  }
}

void ZovsDemandTransitionData::restrictNeighbour(bool previous, ZovsIntervalVarI* n) {
  const ZovRevPtrStack& list = getBounds(previous);
  for (std::int64_t i = 0; i < list.size(); ++i) static_cast<ZovsTransitionBoundI*>(list[i])->restrictNeighbour(n);
}

void ZovsDemandTransitionData::restrictNeighbourOneSide(bool previous, ZovsIntervalVarI* n) {
  const ZovRevPtrStack& list = getBounds(previous);
  for (std::int64_t i = 0; i < list.size(); ++i)
    static_cast<ZovsTransitionBoundI*>(list[i])->restrictNeighbourOneSide(n);
}

void ZovsDemandTransitionData::propagateFromOwnInterval() {
  if (!bounds_) return;
  for (const ZovRevPtrStack* list : {&prevBounds_, &nextBounds_})
    for (std::int64_t i = 0; i < list->size(); ++i)
      static_cast<ZovsTransitionBoundI*>((*list)[i])->propagateFromOwnInterval();
}

// With both set, the candidate must also accept this demand in the opposite direction. That inner
// call passes false, which ends the exchange after one round. A candidate without transition data
// has no demands of its own to meet.
bool ZovsDemandTransitionData::accepts(bool previous, const ZovsDemandI* s, bool both) const {
  ZovKSRIntVarI* tv = getTypeVar(previous);
  if (tv && !tv->isInDomain(s->getType())) return false;
  const ZovRevPtrStack& list = getBounds(previous);
  for (std::int64_t i = 0; i < list.size(); ++i)
    if (!static_cast<ZovsTransitionBoundI*>(list[i])->acceptsNeighbour(s)) return false;
  if (!both) return true;
  auto* other = static_cast<const ZovsDemandTransitionData*>(s->getTransitionData());
  return !other || other->accepts(!previous, demand_, false);
}

// In the domain the absent value comes first, then the edge value, then the real types. A maximum
// at the edge value therefore leaves no real type, though absence may still be open.
bool ZovsDemandTransitionData::isEdgeByTypes(bool previous) const {
  ZovKSRIntVarI* tv = getTypeVar(previous);
  return tv && tv->getMax() == getEdgeType();
}

// One variable is enough to decide, as both directions share the same interval. A maximum at the
// least value leaves only absence.
bool ZovsDemandTransitionData::isAbsentByTypes() const {
  return (nextTypeVar_ && nextTypeVar_->getMax() == absentType_) ||
         (prevTypeVar_ && prevTypeVar_->getMax() == absentType_);
}

bool ZovsDemandTransitionData::isPresentByTypes() const {
  return (nextTypeVar_ && nextTypeVar_->getMin() > absentType_) ||
         (prevTypeVar_ && prevTypeVar_->getMin() > absentType_);
}

// Unless forced, a value is removed only at an end of the domain, which avoids holes.
void ZovsDemandTransitionData::removeType(bool previous, std::int64_t t, bool force) {
  ZovKSRIntVarI* tv = getTypeVar(previous);
  if (!tv) return;
  if (!force && t != tv->getMin() && t != tv->getMax()) return;
  tv->removeValue(t);
}

// Only a present member can be fixed outright; an optional one must keep its absent value. With
// absent 1, edge 2 and types 3 and 5, fixing to 5 gives 1 and 5.
void ZovsDemandTransitionData::setType(bool previous, std::int64_t t, bool fixed) {
  ZovKSRIntVarI* tv = getTypeVar(previous);
  if (!tv) return;
  if (demand_->getInterval()->isPresent()) {
    tv->setValue(t);
    return;
  }
  tv->setMax(t);
  // When the type is the edge value itself there is nothing between, and the test keeps the range
  // from being reversed.
  if (fixed && t - 1 >= getEdgeType()) tv->removeRange(getEdgeType(), t - 1);
}

void ZovsDemandTransitionData::restrictTypes(bool previous, std::int64_t a, std::int64_t b) {
  ZovKSRIntVarI* tv = getTypeVar(previous);
  if (!tv) return;
  // The absent value has to stay for an optional member. A request for 3..5 with absent value 1
  // becomes 1..5, which leaves the edge value 2 in the domain as well.
  if (!demand_->getInterval()->isPresent()) a = std::min(a, absentType_);
  if (a == getEdgeType() && canBeEdge(previous)) a = std::min(a, getEdgeType());
  tv->setRange(a, b);
}

// The edge value goes in any case, but the neighbour's values become present only with the member
// itself, which could otherwise still turn out absent.
void ZovsDemandTransitionData::setHasNeighbour(bool previous) {
  ZovKSRIntVarI* tv = getTypeVar(previous);
  if (tv) tv->removeValue(getEdgeType());
  if (!demand_->getInterval()->isPresent()) return;
  const ZovRevPtrStack& list = getBounds(previous);
  for (std::int64_t i = 0; i < list.size(); ++i) static_cast<ZovsTransitionBoundI*>(list[i])->getValue()->setPresent();
}

void ZovsDemandTransitionData::setPresent() {
  if (nextTypeVar_) nextTypeVar_->removeValue(absentType_);
  if (prevTypeVar_) prevTypeVar_->removeValue(absentType_);
  for (int previous = 0; previous < 2; ++previous) {
    const ZovRevPtrStack& list = getBounds(previous != 0);
    for (std::int64_t i = 0; i < list.size(); ++i) {
      auto* b = static_cast<ZovsTransitionBoundI*>(list[i]);
      const ZovsIntervalVarI* x = b->getDemand()->getInterval();
      // A present member at the edge still has no neighbour, so the value stays undecided while
      // that end is possible.
      if (x->isAbsent() || !canBeEdgeOf(b->getDemand(), b->isPrevious())) b->getValue()->setPresent();
    }
  }
}

// Fails through the variables if one of them has already been decided otherwise.
void ZovsDemandTransitionData::setAbsent() {
  if (nextTypeVar_) nextTypeVar_->setValue(absentType_);
  if (prevTypeVar_) prevTypeVar_->setValue(absentType_);
  for (const ZovRevPtrStack* list : {&nextBounds_, &prevBounds_})
    for (std::int64_t i = 0; i < list->size(); ++i)
      static_cast<ZovsTransitionBoundI*>((*list)[i])->getValue()->setAbsent();
}

// Narrows the four attributes of one neighbour together, since its end is its start plus its
// length and its size is at most its length. The hull gives the first ranges, the existing values
// tighten them, and all results are worked out in locals before any variable is written.
void ZovsDemandTransitionData::propagateBounds(bool previous, const ZovsNeighbourHull& record, bool graphOnly) {
  const ZovsNeighbourHull p = record.seenBy(demand_);
  if (p.isEmpty()) return;
  std::int32_t base = previous ? 4 : 0;
  ZovsTransitionBoundI* s = findBound(base + 0);
  ZovsTransitionBoundI* e = findBound(base + 1);
  ZovsTransitionBoundI* z = findBound(base + 2);
  ZovsTransitionBoundI* l = findBound(base + 3);
  auto narrow = [](ZovsTransitionBoundI* b, std::int64_t lo, std::int64_t hi) {
    if (!b || b->getValue()->isAbsent()) return;
    ZovsOptRangeVarI* v = b->getValue();
    // Also keeps an undecided value from being turned absent unless the new range really cuts into
    // it.
    if (lo > v->getMin() || hi < v->getMax()) v->setRange(lo, hi);
  };
  auto range = [](ZovsTransitionBoundI* b, std::int64_t& lo, std::int64_t& hi) {
    if (!b || b->getValue()->isAbsent()) return;
    lo = std::max(lo, b->getValue()->getMin());
    hi = std::min(hi, b->getValue()->getMax());
  };
  const ZovsIntervalVarI* x = demand_->getInterval();
  if (!previous) {
    // With only the start asked for, there is no second attribute to combine it with and the hull
    // is enough.
    if (!e && !z && !l) {
      narrow(s, p.lo[0], p.hi[0]);
      return;
    }
    std::int64_t h = p.lo[0];
    std::int64_t g = p.hi[0];
    // A start value brings its own range along. Without one, the earliest start follows from the
    // own end plus the smallest transition out, but not in graph-only mode, where times are left
    // alone.
    if (s)
      range(s, h, g);
    else if (!graphOnly)
      h = std::max(h, x->getEndMin() + minOut(demand_));
    std::int64_t sizeMin = p.lo[2];
    std::int64_t m = p.lo[3];
    std::int64_t o = p.hi[3];
    if (z && !z->getValue()->isAbsent()) {
      sizeMin = std::max(sizeMin, z->getValue()->getMin());
      // A length cannot be below the size, so a larger minimum size lifts the minimum length.
      m = std::max(m, sizeMin);
    }
    range(l, m, o);
    std::int64_t f = p.lo[1];
    std::int64_t u = p.hi[1];
    // The order of these steps matters, as later ones use earlier results. Start 10..30, end
    // 25..32 and length 8..12 give a latest start of 32 - 8 = 24 and an earliest start of 25 - 12
    // = 13; the end and length ranges stay as they are.
    std::int64_t s2 = std::min(g, u - m);
    std::int64_t e2 = std::min(u, o + s2);
    std::int64_t s1 = std::max(f - o, h);
    std::int64_t l2 = std::min(o, e2 - s1);
    std::int64_t e1 = std::max(m + s1, f);
    std::int64_t l1 = std::max(e1 - s2, m);
    // The size is capped by the longest length that is still possible.
    std::int64_t z2 = std::min(p.hi[2], l2);
    narrow(s, s1, s2);
    narrow(e, e1, e2);
    narrow(z, sizeMin, z2);
    narrow(l, l1, l2);
    return;
  }
  // Mirror of the case above: for the previous interval the end is the attribute next to this one,
  // so it is the one that can stand alone.
  if (!s && !z && !l) {
    narrow(e, p.lo[1], p.hi[1]);
    return;
  }
  std::int64_t d1 = p.lo[1];
  std::int64_t d2 = p.hi[1];
  // Without an end value the own start sets the limit: a latest start of 40 and a smallest
  // transition in of 5 let the previous interval end at 35 at the latest.
  if (e)
    range(e, d1, d2);
  else if (!graphOnly)
    d2 = std::min(d2, x->getStartMax() - minIn(demand_));
  std::int64_t f = p.lo[0];
  std::int64_t g = p.hi[0];
  range(s, f, g);
  std::int64_t h = p.lo[2];
  std::int64_t lo = p.lo[3];
  std::int64_t mx = p.hi[3];
  if (z && !z->getValue()->isAbsent()) {
    h = std::max(h, z->getValue()->getMin());
    lo = std::max(lo, h);
  }
  range(l, lo, mx);
  // Same steps as for next. Start 5..30, end 20..35 and length 4..10 raise the earliest start to
  // 20 - 10 = 10 and leave the other bounds unchanged.
  std::int64_t s2 = std::min(g, d2 - lo);
  std::int64_t e2 = std::min(d2, mx + s2);
  std::int64_t s1 = std::max(d1 - mx, f);
  std::int64_t l2 = std::min(mx, e2 - s1);
  std::int64_t e1 = std::max(lo + s1, d1);
  std::int64_t l1 = std::max(e1 - s2, lo);
  std::int64_t z2 = std::min(p.hi[2], l2);
  narrow(s, s1, s2);
  narrow(e, e1, e2);
  narrow(z, h, z2);
  narrow(l, l1, l2);
}

// ---------------------------------------------------------------------------------------------
// Demons

void ZovsBoundExprRangeDemonI::propagate() { constraint_->boundRangeChanged(bound_); }
void ZovsBoundExprRangeDemonI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsBoundExprRangeDemon");
}
void ZovsBoundExprStatusDemonI::propagate() { constraint_->boundStatusChanged(bound_); }
void ZovsBoundExprStatusDemonI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsBoundExprStatusDemon");
}
template <bool Previous>
void ZovsPossibleTypesDemonI<Previous>::propagate() {
  // The template argument is the direction, so one body serves next and previous.
  constraint_->pruneByTypes(demand_, Previous);
}
template <bool Previous>
void ZovsPossibleTypesDemonI<Previous>::display(std::ostream& os) const {
  os << (getName() ? getName() : (Previous ? "ZovsPossiblePrevTypesDemon" : "ZovsPossibleNextTypesDemon"));
}
// The member bodies are defined in this source file, so both instances must be created here for
// other translation units to link against them.
template class ZovsPossibleTypesDemonI<false>;
template class ZovsPossibleTypesDemonI<true>;

// ---------------------------------------------------------------------------------------------
// The makers of the sequence

void ZovsSequenceI::noteTimesReadOfEvery() const {
  for (std::int64_t i = 0; i < count_; ++i) ZovsNoteTimesRead(intervals_[i]);
}

// An interval that is already absent needs no variable, only the constant. The interval must be a
// member, as the demand found for it is used directly.
ZovKSRIntExpI* ZovsSequenceI::makeNeighbourType(bool previous, ZovsIntervalVarI* interval, std::int64_t edge,
                                                std::int64_t absent) {
  ZovManagerI* m = getManager();
  if (interval->isAbsent()) return m->make<ZovKSRIntConstI>(m, absent);
  noteOrderRead();
  // The transition constraint rules out the orders, and so the times, that the type variable's
  // domain excludes, whoever narrowed it (an objective's bound too): the times are read from the
  // variable's making on, not from a reader's subscription.
  noteTimesReadOfEvery();
  ZovsDemandI* d = getNode(interval);
  ZovsDemandTransitionData* data = ZovsGetTransitionData(d);
  std::int64_t absentType = data->getAbsentType();
  ZovKSRIntVarI* v = nullptr;
  if (scheduler_->getSearchConfiguration() & kRangeTypeVars) {
    // A plain range also contains integers between the types that no member has, in return for
    // needing no list of values.
    v = data->makeTypeVar(previous, nullptr, 0, absentType, maxType_);
  } else {
    TypeDomain domain = getTypeDomain();
    v = data->makeTypeVar(previous, domain.values, domain.size, 0, 0);
  }
  resource_->addFlagsNow(previous ? ZovsPrecGraphTransitionCtI::PrevTypes : ZovsPrecGraphTransitionCtI::NextTypes);
  // The variable encodes absence and edge below the least type. If the caller asked for just these
  // values it is returned itself; otherwise a wrapper translates them. With a least type of 3,
  // absence is 1 and the edge 2, so a caller's -1 and 0 need the wrapper.
  if (edge == absentType + 1 && absent == absentType) return v;
  return m->make<ZovTransDomainIntVarI>(v, absentType, absentType + 1, absent, edge);
}

ZovKSRIntExpI* ZovsSequenceI::makeTypeOfNext(ZovsIntervalVarI* interval, std::int64_t edge, std::int64_t absent) {
  return makeNeighbourType(false, interval, edge, absent);
}

ZovKSRIntExpI* ZovsSequenceI::makeTypeOfPrev(ZovsIntervalVarI* interval, std::int64_t edge, std::int64_t absent) {
  return makeNeighbourType(true, interval, edge, absent);
}

// Expressions of the same kind on the same interval share one bound, so narrowing one shows in the
// others, while each keeps its own edge and absent values.
ZovKSRIntExpI* ZovsSequenceI::makeTransitionExpr(std::int32_t kind, ZovsIntervalVarI* interval, std::int64_t edge,
                                                 std::int64_t absent) {
  ZovManagerI* m = getManager();
  if (interval->isAbsent()) return m->make<ZovKSRIntConstI>(m, absent);
  noteOrderRead();
  ZovsTransitionBoundI* bound = ZovsGetTransitionData(getNode(interval))->getBound(kind);
  resource_->addFlagsNow(kind < 4 ? ZovsPrecGraphTransitionCtI::NextBounds : ZovsPrecGraphTransitionCtI::PrevBounds);
  return m->make<ZovsTransitionExpI>(m, bound, edge, absent);
}
