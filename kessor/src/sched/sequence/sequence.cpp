/*
 * Implements a sequence variable over interval variables as a layer on a resource. Each interval
 * gets a demand, a hash table leads from interval to demand, and the order itself lives in the
 * resource's precedence graph. Questions about the order go from interval to demand to graph and
 * back. Order changes come from the before and next constraints, which update the graph first and
 * then, where the configuration and the graph constraint allow it, post temporal arcs with
 * transition distances. The no-overlap constructor makes the resource unary and installs the
 * transition times behind those distances. Positions must be filled through setInterval before the
 * order is read.
 */
#include "zovp/sched/sequence.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/sequence_exprs.h"
#include "zovp/sched/transition_time.h"

namespace {

constexpr const char* kSequenceFile = "src/zovssequencei";
// The search configuration bit that keeps the sequence constraints from posting temporal arcs.
constexpr std::uint64_t kNoTransitionArcs = 2048;
// The temporal relation end(a) + d <= start(b).
constexpr int kEndBeforeStart = 4;

// The result is null when the resource has no transition time of the wanted kind; callers then use
// a distance of zero.
ZovsTransitionTimeI* transitionOf(const ZovsResourceI* r, bool direct) {
  return static_cast<ZovsTransitionTimeI*>(direct ? r->getDirectTransition() : r->getAnySuccessorTransition());
}

bool postsNoArcs(const ZovsSequenceI* s) {
  return (s->getScheduler()->getSearchConfiguration() & kNoTransitionArcs) != 0;
}

}  // namespace

// The count drops reversibly, so backtracking past the point where a sequence became fixed
// restores it. The fixed_ test in markFixed keeps one sequence from being counted twice on a
// search branch.
void ZovsSchedulerI::noteSequenceFixed() { manager_->setReversible(counts_[1], counts_[1] - 1); }

// ---------------------------------------------------------------------------------------------
// Construction

ZovsSequenceI::ZovsSequenceI(ZovsSchedulerI* scheduler, std::int64_t count, bool internal)
    : scheduler_(scheduler), count_(count), internal_(internal ? 1 : 0) {
  ZovManagerI* m = scheduler->getManager();
  // A count whose byte size overflows asks for the largest block, which the heap refuses.
  std::uint64_t bytes = count < 0 || static_cast<std::uint64_t>(count) > UINT64_MAX / sizeof(void*)
                            ? UINT64_MAX
                            : static_cast<std::uint64_t>(count) * sizeof(void*);
  intervals_ = static_cast<ZovsIntervalVarI**>(m->alloc(bytes));
  // Positions stay null until setInterval fills them, and the loops over the members read them
  // without a null test.
  for (std::int64_t i = 0; i < count; ++i) intervals_[i] = nullptr;
  buckets_ = static_cast<NodeEntry**>(m->alloc(static_cast<std::uint64_t>(bucketCount_) * sizeof(NodeEntry*)));
  for (std::int64_t i = 0; i < bucketCount_; ++i) buckets_[i] = nullptr;
  resource_ = m->make<ZovsResourceI>(scheduler);
  sameSequenceRecords_.init(m, 1);
  scheduler->addSequence(this);
  resource_->use(0x4);
  // While this flag holds, isGraphOnly makes addTransitionArc and addNextArcs return before they
  // post a temporal arc.
  static_cast<ZovsPrecGraphCtI*>(resource_->getPrecGraphCt(false))->setGraphOnly(true);
  resource_->setSequence(this);
  // A fully ranked graph tells its sequence, which then counts as fixed.
  ZovsSetSequenceOrderHook([](ZovsResourceI* resource) {
    // The hook captures nothing and finds the sequence through the resource, so each construction
    // installs the same function. A resource without a sequence is passed over.
    if (auto* sequence = static_cast<ZovsSequenceI*>(resource->getSequence())) sequence->markFixed();
  });
  m->bumpRevCounter();
}

ZovManagerI* ZovsSequenceI::getManager() const { return scheduler_->getManager(); }

// Folds the address by an exclusive or of its low 16 bits with the bits above them: 0x50010 gives
// 5 ^ 16 = 21, which is bucket 0 of 7. The result depends on bucketCount_, so a new count requires
// every entry to be linked again.
std::uint64_t ZovsSequenceI::bucketOf(const ZovsIntervalVarI* interval) const {
  auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(interval));
  return ((a >> 16) ^ (a & 0xFFFF)) % static_cast<std::uint64_t>(bucketCount_);
}

// No look-up is made for an existing entry, so an interval must be inserted once only; a second
// insert would add a second node and raise nodeCount_ again.
void ZovsSequenceI::insertNode(const ZovsIntervalVarI* interval, ZovsDemandI* demand) {
  ZovManagerI* m = getManager();
  // The table doubles past two entries a bucket, so that look-ups stay short.
  if (nodeCount_ >= 2 * bucketCount_) {
    std::int64_t oldCount = bucketCount_;
    NodeEntry** old = buckets_;
    // With 7 buckets the fifteenth insert finds 14 entries and grows the table to 15 buckets. The
    // new count must be in place before bucketOf is called for the move below.
    bucketCount_ = 2 * bucketCount_ + 1;
    buckets_ = static_cast<NodeEntry**>(m->alloc(static_cast<std::uint64_t>(bucketCount_) * sizeof(NodeEntry*)));
    for (std::int64_t i = 0; i < bucketCount_; ++i) buckets_[i] = nullptr;
    for (std::int64_t i = 0; i < oldCount; ++i)
      for (NodeEntry* e = old[i]; e;) {
        // The successor is kept first because relinking the entry overwrites its next pointer.
        // Entries are moved, not copied.
        NodeEntry* next = e->next;
        std::uint64_t b = bucketOf(e->interval);
        e->next = buckets_[b];
        buckets_[b] = e;
        e = next;
      }
  }
  // Computed after a possible growth, since the bucket follows from the current count.
  std::uint64_t b = bucketOf(interval);
  buckets_[b] = m->make<NodeEntry>(NodeEntry{interval, demand, buckets_[b]});
  ++nodeCount_;
}

// arrayType is what types_ records for the position, where a negative value means no given type.
// type is what the demand carries, and it counts in the least and greatest type in either case.
void ZovsSequenceI::setInterval(std::int64_t i, ZovsIntervalVarI* interval, std::int64_t arrayType, std::int64_t type) {
  intervals_[i] = interval;
  if (arrayType >= 0) {
    if (!types_) {
      types_ = static_cast<std::int64_t*>(getManager()->alloc(static_cast<std::uint64_t>(count_) * 8));
      // Positions without a type keep -1. If no position has one, types_ stays null, which the
      // no-overlap constructor reads as "the type is the position".
      for (std::int64_t k = 0; k < count_; ++k) types_[k] = -1;
    }
    types_[i] = arrayType;
  }
  // ZovsGetTransitionData derives its absent value from minType_ once per demand, so all members
  // must be set before the first neighbour expression is made.
  minType_ = std::min(minType_, type);
  maxType_ = std::max(maxType_, type);
  insertNode(interval, ZovsDemandI::makeSequenceMember(interval, type, resource_));
}

// Levels 0 and 1 ask the resource for 0x4, levels 2 and 3 for 0x8. A level outside 0 to 3 is
// ignored without an error.
void ZovsSequenceI::setInferenceLevel(int level) {
  if (level < 0 || level > 3) return;
  resource_->use(level <= 1 ? 0x4 : 0x8);
}

void ZovsSequenceI::closeIntervalSet() { resource_->closeContributionSet(false); }

void ZovsSequenceI::setName(const char* text) { ZovSetObjectName(getManager(), &name_, text); }
const char* ZovsSequenceI::getName() const { return name_ ? name_->name : nullptr; }

void ZovsSequenceI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsIntervalSequenceVar");
  const ZovsPrecGraphCtI* ct = ZovsPrecGraphCtOf(resource_);
  const ZovsPrecGraphI* graph = ct ? ct->getGraph() : nullptr;
  if (!graph) {
    os << "[Not initialized]" << std::endl;
    return;
  }
  os << "[";
  bool wrote = false;
  // The chain runs from the ranked-first head through the unranked classes to the end node.
  std::int64_t limit = graph->getNodeCount() + 2;
  for (std::int64_t x = graph->getHead(0); x != ZovsPrecGraphI::NoNode && x != ZovsPrecGraphI::EndNode && limit-- > 0;
       x = graph->node(x)->following()) {
    const ZovsDemandI* d = ct->getNodeDemand(x);
    if (!d) continue;
    const ZovsPrecGraphNode* n = graph->node(x);
    const char* code;
    if (n->isRankedFirst()) {
      code = "\t(RF)    ";
    } else if (n->isRankedLast()) {
      code = "\t(RL)    ";
    } else {
      static const char* const codes[4] = {"\t(PFPL)  ", "\t(NPFPL) ", "\t(PFNPL) ", "\t(NPFNPL)"};
      // The index adds 1 when the node cannot be first and 2 when it cannot be last, so a node
      // that can only be last gets entry 1, NPFPL. The table order must match this sum.
      code = codes[(n->canBeFirst() ? 0 : 1) + (n->canBeLast() ? 0 : 2)];
    }
    os << std::endl << "    ";
    d->getInterval()->display(os);
    os << code;
    if (const auto* data = static_cast<const ZovsDemandTransitionData*>(d->getTransitionData())) {
      os << "\t";
      data->display(os);
    }
    wrote = true;
  }
  if (wrote) os << std::endl << "  ";
  os << "]";
}

// Only the pointers are exchanged, so the arrays passed in must outlive their use here and hold
// count_ entries. The hash table needs no change, because it is keyed by interval and not by
// position.
void ZovsSequenceI::replacePositions(ZovsIntervalVarI** intervals, std::int64_t* types) {
  // Undone with the search that closed the scheduler: the next close starts from the given order.
  ZovManagerI* m = getManager();
  m->setReversible(intervals_, intervals);
  m->setReversible(types_, types);
}

// ---------------------------------------------------------------------------------------------
// Reading

ZovsDemandI* ZovsSequenceI::getNode(const ZovsIntervalVarI* interval) const {
  // Intervals are compared by address. One that is not a member runs off the end of its bucket and
  // yields null.
  for (NodeEntry* e = buckets_[bucketOf(interval)]; e; e = e->next)
    if (e->interval == interval) return e->demand;
  return nullptr;
}

// Null maps to null, which lets setNext pass on a missing neighbour as the edge of the sequence.
ZovsDemandI* ZovsSequenceI::demandOf(const ZovsIntervalVarI* interval) const {
  return interval ? getNode(interval) : nullptr;
}

ZovsIntervalVarI* ZovsSequenceI::intervalOf(const ZovsDemandI* demand) const {
  return demand ? demand->getInterval() : nullptr;
}

ZovsIntervalVarI* ZovsSequenceI::getFirst() const { return intervalOf(ZovsGetFirstDemand(resource_)); }
ZovsIntervalVarI* ZovsSequenceI::getLast() const { return intervalOf(ZovsGetLastDemand(resource_)); }

// Asks the resource for a ranked first demand, then falls back on the links: they may already join
// all present intervals into one chain although no end is ranked.
ZovsIntervalVarI* ZovsSequenceI::getOrderFirst() const {
  ZovsIntervalVarI* first = getFirst();
  return first ? first : endOfWholeChain(false);
}

ZovsIntervalVarI* ZovsSequenceI::getOrderLast() const {
  ZovsIntervalVarI* last = getLast();
  return last ? last : endOfWholeChain(true);
}

// Walks from some present interval to one end, then counts back over the whole chain. With A, B, C
// present and linked A-B-C, the backward search starts at C, reaches A, counts 3 and returns A.
// With only B-C linked it stops at B, counts 2 of 3 and returns null.
ZovsIntervalVarI* ZovsSequenceI::endOfWholeChain(bool forward) const {
  auto step = [&](const ZovsIntervalVarI* x) { return forward ? getNext(x) : getPrev(x); };
  auto back = [&](const ZovsIntervalVarI* x) { return forward ? getPrev(x) : getNext(x); };
  std::int64_t present = 0;
  ZovsIntervalVarI* end = nullptr;
  for (std::int64_t i = 0; i < count_; ++i) {
    ZovsIntervalVarI* x = intervals_[i];
    // An undecided interval could still take a place in the order, so no end is certain yet.
    if (!x->isPresent() && !x->isAbsent()) return nullptr;
    if (!x->isPresent()) continue;
    ++present;
    end = x;
  }
  // The bound on the steps stops a looping chain; the test below then finds that a further step
  // exists and gives up.
  for (std::int64_t steps = 0; end && steps < present && step(end); ++steps) end = step(end);
  if (!end || step(end)) return nullptr;
  std::int64_t length = 0;
  // Counting may go one past present, so that a chain that is too long differs from the expected
  // length too.
  for (const ZovsIntervalVarI* x = end; x && length <= present; x = back(x)) ++length;
  return length == present ? end : nullptr;
}

ZovsIntervalVarI* ZovsSequenceI::getNext(const ZovsIntervalVarI* interval) const {
  ZovsDemandI* d = getNode(interval);
  return d ? intervalOf(ZovsGetNextDemand(d)) : nullptr;
}

ZovsIntervalVarI* ZovsSequenceI::getPrev(const ZovsIntervalVarI* interval) const {
  ZovsDemandI* d = getNode(interval);
  return d ? intervalOf(ZovsGetPrevDemand(d)) : nullptr;
}

ZovsSequenceI::TypeDomain ZovsSequenceI::getTypeDomain() {
  // Built on the first call and then kept, so the demands of all members must exist by that time.
  if (!typeDomain_) {
    std::vector<std::int64_t> types;
    types.reserve(static_cast<std::size_t>(count_));
    const ZovRevPtrStack& demands = resource_->getIntervalDemands();
    for (std::int64_t i = 0; i < demands.size(); ++i) types.push_back(static_cast<ZovsDemandI*>(demands[i])->getType());
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    // The absent and edge values sit below the least type of every member, an absent one too (it
    // has no demand, but the neighbour expressions place their values from that least type).
    // Without any demand the domain is that of a sequence without types.
    std::int64_t smallest = types.empty() ? -1 : std::min(minType_, types.front());
    auto n = static_cast<std::int64_t>(types.size()) + 2;
    ZovManagerI* m = getManager();
    auto* values = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(n) * 8));
    // The values stay in ascending order with the absent value first and the edge value second.
    // Types 3, 5, 5 with a least type of 3 give 1, 2, 3, 5.
    values[0] = smallest - 2;
    values[1] = smallest - 1;
    std::copy(types.begin(), types.end(), values + 2);
    typeDomain_ = m->make<TypeDomain>(TypeDomain{n, values});
  }
  return *typeDomain_;
}

// ---------------------------------------------------------------------------------------------
// Order changes

void ZovsSequenceI::requireGraph() { resource_->use(0x4); }

// A resource whose graph constraint does not exist yet counts as graph-only, so no arcs are posted
// for it.
bool ZovsSequenceI::isGraphOnly() const {
  auto* ct = static_cast<ZovsPrecGraphCtI*>(resource_->getConstraint(ZovsResourceI::PrecGraphSlot));
  return !ct || ct->isGraphOnly();
}

// A null prev makes next the first demand, and a null next makes prev the last. At least one of
// them must be given.
void ZovsSequenceI::setNodeNext(ZovsDemandI* prev, ZovsDemandI* next) {
  requireGraph();
  if (!prev) {
    ZovsSetDemandFirst(next);
  } else if (!next) {
    ZovsSetDemandLast(prev);
  } else {
    ZovsSetNextDemand(prev, next);
  }
}

void ZovsSequenceI::setNext(ZovsIntervalVarI* prev, ZovsIntervalVarI* next) {
  setNodeNext(demandOf(prev), demandOf(next));
}

void ZovsSequenceI::setNodeBefore(ZovsDemandI* a, ZovsDemandI* b) {
  requireGraph();
  ZovsAddDemandPrecedence(a, b);
}

void ZovsSequenceI::setBefore(ZovsIntervalVarI* a, ZovsIntervalVarI* b) { setNodeBefore(demandOf(a), demandOf(b)); }

// Without a transition time the arc is a plain end-before-start. With a distance of 3 and an end
// of a at 10, b starts at 13 at the earliest.
void ZovsSequenceI::addTransitionArc(ZovsIntervalVarI* a, ZovsIntervalVarI* b, bool direct) {
  if (isGraphOnly()) return;
  ZovsTransitionTimeI* t = transitionOf(resource_, direct);
  std::int64_t d = t ? t->getDistance(getNode(a), getNode(b)) : 0;
  a->postPrecedence(kEndBeforeStart, b, d);
}

void ZovsSequenceI::addNextArcs(ZovsIntervalVarI* prev, ZovsIntervalVarI* next) {
  if (isGraphOnly()) return;
  if (prev && next) {
    // Immediate neighbours use the direct transition time. The two loops below use the
    // any-successor one, because other intervals may stand between the pair.
    addTransitionArc(prev, next, true);
  } else if (prev) {
    for (std::int64_t i = 0; i < count_; ++i)
      if (intervals_[i] != prev) addTransitionArc(intervals_[i], prev, false);
  } else {
    ZovsDemandI* first = getNode(next);
    for (std::int64_t i = 0; i < count_; ++i) {
      // The flag is read again before each arc, as addTransitionArc does for the loop above.
      if (isGraphOnly()) return;
      ZovsIntervalVarI* r = intervals_[i];
      if (r == next) continue;
      ZovsTransitionTimeI* t = transitionOf(resource_, false);
      next->postPrecedence(kEndBeforeStart, r, t ? t->getDistance(first, getNode(r)) : 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Set-up and search

void ZovsSequenceI::computeTypeIndices() {
  // The rows come from the any-successor transition time; a resource with a direct transition time
  // only takes them from that one, so that its distances read the rows of the types too.
  auto* t = static_cast<ZovsNoOverlapTransitionTimeI*>(resource_->getAnySuccessorTransition());
  if (!t) t = static_cast<ZovsNoOverlapTransitionTimeI*>(resource_->getDirectTransition());
  if (!t) return;
  struct Pair {
    std::int64_t index;
    std::int64_t position;
  };
  std::vector<Pair> pairs(static_cast<std::size_t>(count_));
  for (std::int64_t i = 0; i < count_; ++i)
    pairs[static_cast<std::size_t>(i)] = {t->getRowOfType(getPositionType(i)), i};
  auto low = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu); };
  std::sort(pairs.begin(), pairs.end(), [&](const Pair& a, const Pair& b) { return low(a.index) < low(b.index); });
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    // Equal rows are adjacent after the sort, so a row is unique when both its neighbours differ:
    // of rows 0, 2, 2, 5 only the first and the last get the flag.
    bool unique = (k == 0 || pairs[k - 1].index != pairs[k].index) &&
                  (k + 1 == pairs.size() || pairs[k + 1].index != pairs[k].index);
    ZovsDemandI* d = getNode(intervals_[pairs[k].position]);
    if (unique) d->setFlags(d->getFlags() | ZovsDemandFlags::UniqueType);
    d->setTypeIndex(pairs[k].index);
  }
}

// The call may come repeatedly and too early: internal sequences, those already fixed and those
// with an incomplete order are left alone. The flag is set reversibly, in step with the
// scheduler's count.
void ZovsSequenceI::markFixed() {
  if (internal_ || fixed_) return;
  if (!ZovsIsSequenceComplete(resource_)) return;
  getManager()->setReversible(fixed_, std::int64_t{1});
  scheduler_->noteSequenceFixed();
}

// ---------------------------------------------------------------------------------------------
// Constraints

void ZovsSequenceConstraintBaseI::metaPostDemon(ZovKSRDemonI*) {
  // These constraints can be posted but not nested in another constraint. The text and number come
  // from the derived constructor, so the error names the class concerned.
  throw KivsMetaConstraintNotAllowed(kSequenceFile, metaPostText_, metaPostLine_);
}

ZovKSRConstraintI* ZovsSequenceConstraintBaseI::makeOpposite() {
  throw KivsMetaConstraintNotAllowed(kSequenceFile, oppositeText_, oppositeLine_);
}

// Both matrices are checked before the resource is touched. direct holds between immediate
// neighbours, anySuccessor between any ordered pair, and either may be null.
ZovsNoOverlapI::ZovsNoOverlapI(ZovsSchedulerI* scheduler, ZovsSequenceI* sequence, ZovTransitionMatrixI* direct,
                               ZovTransitionMatrixI* anySuccessor)
    : ZovsSequenceConstraintBaseI(scheduler->getManager(), sequence, "ZovsNoOverlapI::metaPostDemon", 697,
                                  "ZovsNoOverlapI::makeOpposite", 701) {
  // A type that a matrix does not know takes the matrix's default row: without one the distances
  // of its intervals are not defined, and the constraint is refused before anything changes.
  for (const ZovTransitionMatrixI* matrix : {direct, anySuccessor}) {
    if (!matrix || matrix->getWildcardIndex() >= 0) continue;
    for (std::int64_t i = 0; i < sequence->getCount(); ++i) {
      // Without types each interval is its own type, so the third one reads row 2 of the matrix.
      const std::int64_t type = sequence->getTypes() ? sequence->getTypes()[i] : i;
      if (matrix->getIndex(type) < 0)
        throw KivsObjectValueException("Interval type not in the transition matrix, which has no default row", nullptr,
                                       nullptr, type, kSequenceFile, "ZovsNoOverlapI::ZovsNoOverlapI", 1);
    }
  }
  ZovsResourceI* r = sequence->getResource();
  r->addFlagsNow(ZovsResourceI::HasActiveDemand | ZovsResourceI::Unary);
  r->setNegatedCapacity();
  r->setLevelMax(1, 0);
  r->setCapacity(1);
  // An empty sequence still gets the unary settings above but no transition times.
  if (sequence->getCount() < 1) return;
  ZovManagerI* m = scheduler->getManager();
  auto build = [&](ZovTransitionMatrixI* matrix) {
    return m->make<ZovsNoOverlapTransitionTimeI>(scheduler, matrix, sequence->getCount(), sequence->getTypes());
  };
  // One matrix in both roles is expanded once, and a single transition time object then serves
  // both slots.
  if (direct && direct == anySuccessor) {
    direct->expand();
    direct->computeProperties();
    ZovsNoOverlapTransitionTimeI* shared = build(direct);
    r->setTransitionTime(shared, true);
    r->setTransitionTime(shared, false);
    return;
  }
  if (direct) r->setTransitionTime(build(direct), true);
  if (anySuccessor) r->setTransitionTime(build(anySuccessor), false);
}

ZovsSequenceBeforeConstraintI::ZovsSequenceBeforeConstraintI(ZovsSchedulerI* scheduler, ZovsSequenceI* sequence,
                                                             ZovsIntervalVarI* before, ZovsIntervalVarI* after)
    : ZovsSequenceConstraintBaseI(scheduler->getManager(), sequence, "ZovsSequenceBeforeConstraintI::metaPostDemon",
                                  616, "ZovsSequenceBeforeConstraintI::makeOpposite", 620),
      before_(before),
      after_(after) {
  sequence->noteOrderRead();
}

// An absent interval has no place in the order, so the constraint then asks for nothing. The arc
// takes the any-successor distance, since other intervals may come between the two.
void ZovsSequenceBeforeConstraintI::propagate() {
  if (before_->isAbsent() || after_->isAbsent()) return;
  sequence_->setBefore(before_, after_);
  if (!postsNoArcs(sequence_)) sequence_->addTransitionArc(before_, after_, false);
}

ZovsSequenceNextConstraintI::ZovsSequenceNextConstraintI(ZovsSchedulerI* scheduler, ZovsSequenceI* sequence,
                                                         ZovsIntervalVarI* prev, ZovsIntervalVarI* next)
    : ZovsSequenceConstraintBaseI(scheduler->getManager(), sequence, "ZovsSequenceNextConstraintI::metaPostDemon", 577,
                                  "ZovsSequenceNextConstraintI::makeOpposite", 581),
      prev_(prev),
      next_(next) {
  sequence->noteOrderRead();
}

// A null side stands for the edge of the sequence, unlike an absent interval, which ends the
// propagation. The graph is told before the arcs are posted.
void ZovsSequenceNextConstraintI::propagate() {
  if ((prev_ && prev_->isAbsent()) || (next_ && next_->isAbsent())) return;
  sequence_->setNext(prev_, next_);
  if (!postsNoArcs(sequence_)) sequence_->addNextArcs(prev_, next_);
}

// Being first is expressed as a next constraint without a previous interval; being last is the
// mirror case.
ZovKSRConstraintI* ZovsMakeFirst(ZovsSequenceI* s, ZovsIntervalVarI* a) {
  return s->getManager()->make<ZovsSequenceNextConstraintI>(s->getScheduler(), s, nullptr, a);
}
ZovKSRConstraintI* ZovsMakeLast(ZovsSequenceI* s, ZovsIntervalVarI* a) {
  return s->getManager()->make<ZovsSequenceNextConstraintI>(s->getScheduler(), s, a, nullptr);
}
// Here b follows a immediately, while ZovsMakeBefore allows others in between.
ZovKSRConstraintI* ZovsMakePrevious(ZovsSequenceI* s, ZovsIntervalVarI* a, ZovsIntervalVarI* b) {
  return s->getManager()->make<ZovsSequenceNextConstraintI>(s->getScheduler(), s, a, b);
}
ZovKSRConstraintI* ZovsMakeBefore(ZovsSequenceI* s, ZovsIntervalVarI* a, ZovsIntervalVarI* b) {
  return s->getManager()->make<ZovsSequenceBeforeConstraintI>(s->getScheduler(), s, a, b);
}
