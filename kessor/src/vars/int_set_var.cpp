/*
 * Keeps a set variable as two nested sets, the values it must contain and those it may still
 * contain, over one fixed universe, and ties their sizes to a cardinality variable. An update
 * changes a set, records the change in a delta chain, pushes the event handler and then propagates
 * the cardinality. The handler runs the demons, which can read the deltas through the iterators,
 * and clears the chains afterwards. Updates that demons make to the same variable in the meantime
 * are queued and replayed once the run is over.
 */
#include "zovp/vars/int_set_var.h"

#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/int_set.h"

// ---------------------------------------------------------------------------------------------
// Event handler

ZovKSRIntSetVarEventHandlerI::ZovKSRIntSetVarEventHandlerI(ZovManagerI* manager, ZovKSRIntSetVarI* var)
    : ZovKSREventHandlerI(manager, var), var_(var) {
  domainDemons_.init();
  valueDemons_.init();
}

void ZovKSRIntSetVarEventHandlerI::processEvents() {
  // Marked as processing before any demon runs, since this is what makes the variable's update
  // methods defer their work instead of changing the sets and chains being read.
  state_ = Touched | Processing;
  ZovPropagationQueue* q = manager_->getQueue();
  q->clearDeferred();
  std::int64_t stamp = q->getStamp();
  // Value demons run only when the variable is bound, and before the domain demons.
  if (var_->isBound()) runDemons(valueDemons_, stamp);
  runDemons(domainDemons_, stamp);
  // The deltas go before the replay below, so that the replayed changes start from empty chains
  // and are not mixed with those the demons have already seen.
  var_->clearDeltas();
  bool deferred = (state_ & 3) == PendingNarrowing;
  state_ &= Touched;
  if (!deferred) return;
  // Changes made by the variable's own demons: applied now, each waking the demons again. Each cell
  // goes back before its update, which may fail.
  ZovDeltaCell* removals = q->takeDeferredRemovals();
  ZovDeltaCell* additions = q->takeDeferredAdditions();
  ZovDeltaCell* pairs = q->takeDeferredPairs();
  auto take = [q](ZovDeltaCell*& chain) {
    ZovDeltaCell* c = chain;
    chain = c->next;
    // The value is read and the chain moved on before freeCell, as the cell must not be used after
    // that.
    std::int64_t v = c->min;
    c->next = nullptr;
    q->freeCell(c);
    return v;
  };
  while (removals) var_->removePossible(take(removals));
  while (additions) var_->addRequired(take(additions));
  while (pairs) {
    // A deferred range takes up two cells in a row, the lower bound first.
    std::int64_t a = take(pairs);
    if (!pairs) break;
    std::int64_t b = take(pairs);
    var_->removePossibleRange(a, b);
  }
}

void ZovKSRIntSetVarEventHandlerI::clearEvents() {
  state_ = 0;
  var_->clearDeltas();
}

void ZovKSRIntSetVarEventHandlerI::display(std::ostream& os) const { os << *var_ << " { event handler }"; }

// ---------------------------------------------------------------------------------------------
// Variable

ZovKSRIntSetVarI::ZovKSRIntSetVarI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values, const char* name)
    : ZovRecomputeExprI(manager),
      name_(nullptr),
      handler_(nullptr),
      universeMin_(ZovIntMax),
      universeMax_(-ZovIntMax),
      universe_(manager->make<ZovKSRIntSetI>(manager, n, values, true, true)),
      possible_(universe_->copy(manager)),
      required_(universe_->copy(manager)),
      cardinality_(nullptr),
      chains_{nullptr, nullptr, nullptr},
      chainsFailStamp_(manager->getFailStamp()) {
  // required_ begins as a full copy, which gives it the same positions as the universe, and is
  // then emptied. One position therefore means the same value in all three sets.
  required_->clear();
  std::int64_t count = universe_->getCount();
  // With an empty universe the initial bounds stay crossed, so the range tests reject every value
  // before any lookup.
  if (count > 0) {
    universeMin_ = universe_->valueAt(0);
    universeMax_ = universe_->valueAt(count - 1);
  }
  cardinality_ = manager->make<ZovDomainIntVarI>(manager, 0, count);
  makeEventHandler();
  if (name) setName(name);
  // In edit mode the cardinality link is a constraint added to the manager; otherwise a demon is
  // attached straight away. Both end up in propagateCardinality.
  if (manager->isInEditMode())
    manager->add(manager->make<ZovKSRIntSetVarCardinalityCtI>(this));
  else
    cardinality_->whenRange(manager->make<ZovKSRCardTouchDemonI>(this));
}

// Does nothing if a handler exists. The pointer is set reversibly, so undoing can bring back null,
// which is why the update methods test for it.
void ZovKSRIntSetVarI::makeEventHandler() {
  if (handler_) return;
  manager_->setReversible(handler_, manager_->make<ZovKSRIntSetVarEventHandlerI>(manager_, this));
  manager_->bumpRevCounter();
}

// Reads handler_ without a test, so callers check for null first.
bool ZovKSRIntSetVarI::handlerRunning() const { return handler_->isProcessing(); }

void ZovKSRIntSetVarI::failHere() { manager_->fail(); }

// Returns the universe's count when all values are below a. In the universe 2, 5, 9, asking from 4
// gives position 1.
std::int64_t ZovKSRIntSetVarI::firstPositionFrom(std::int64_t a) const {
  std::int64_t lo = 0, hi = universe_->getCount();  // the answer lies in [lo, hi]
  while (lo < hi) {
    std::int64_t mid = lo + (hi - lo) / 2;
    if (universe_->valueAt(mid) < a)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Returns -1 when all values are above b. In 2, 5, 9 an upper bound of 4 gives position 0, so the
// range 3 to 4 has first = 1 and last = 0, which callers treat as empty.
std::int64_t ZovKSRIntSetVarI::lastPositionUpTo(std::int64_t b) const {
  std::int64_t lo = 0, hi = universe_->getCount();  // first position above b
  while (lo < hi) {
    std::int64_t mid = lo + (hi - lo) / 2;
    if (universe_->valueAt(mid) <= b)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo - 1;
}

bool ZovKSRIntSetVarI::isRequired(std::int64_t v) const {
  return v >= universeMin_ && v <= universeMax_ && required_->containsValue(v);
}

bool ZovKSRIntSetVarI::isPossible(std::int64_t v) const {
  return v >= universeMin_ && v <= universeMax_ && possible_->containsValue(v);
}

// Required values are a subset of the possible ones, so equal sizes mean equal sets. The pointers
// themselves are equal once propagateCardinality has made both names refer to one set.
bool ZovKSRIntSetVarI::isBound() const {
  return possible_ == required_ || possible_->getSize() == required_->getSize();
}

void ZovKSRIntSetVarI::prepend(Chain chain, std::int64_t a, std::int64_t b) {
  // Changes recorded before a failure were never processed to the end: they are dropped.
  if (chainsFailStamp_ != manager_->getFailStamp()) {
    clearDeltas();
    chainsFailStamp_ = manager_->getFailStamp();
  }
  ZovDeltaCell* c = manager_->getQueue()->newCell();
  c->min = a;
  c->max = b;
  c->next = chains_[chain];
  chains_[chain] = c;
}

// Hands the cells back to the queue, so an iterator must not outlive the processing run it was
// made in.
void ZovKSRIntSetVarI::clearDeltas() {
  for (ZovDeltaCell*& chain : chains_) {
    manager_->getQueue()->freeCells(chain);
    chain = nullptr;
  }
}

ZovDeltaCell* ZovKSRIntSetVarI::getDelta(int kind) const {
  return kind == 1 ? chains_[AddedChain] : chains_[RemovedChain];
}

ZovDeltaCell* ZovKSRIntSetVarI::getRangeDelta(int kind) const { return kind == 1 ? nullptr : chains_[RangeChain]; }

// Fails if v is outside the universe or no longer possible, and does nothing if it is already
// required. The code after failHere assumes that control does not come back.
void ZovKSRIntSetVarI::addRequired(std::int64_t v) {
  if (v < universeMin_ || v > universeMax_) failHere();
  std::int64_t p = universe_->positionOf(v);
  if (p < 0 || !possible_->isMember(p)) failHere();
  if (required_->isMember(p)) return;
  if (!handler_) {
    required_->add(p);
    return;
  }
  // The demons are still reading the chains, so the value is queued and the state marked;
  // processEvents then calls this method again.
  if (handlerRunning()) {
    handler_->setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
    manager_->getQueue()->deferAddValue(v);
    return;
  }
  required_->add(p);
  prepend(AddedChain, v, v);
  handler_->push();
  propagateCardinality();
}

void ZovKSRIntSetVarI::removePossible(std::int64_t v) {
  // A value that was never in the universe is already absent, so removing it is no conflict,
  // whereas requiring it fails.
  if (v < universeMin_ || v > universeMax_) return;
  std::int64_t p = universe_->positionOf(v);
  if (p < 0 || !possible_->isMember(p)) return;
  if (required_->isMember(p)) failHere();
  if (!handler_) {
    possible_->remove(p);
    return;
  }
  if (handlerRunning()) {
    handler_->setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
    manager_->getQueue()->deferRemoveValue(v);
    return;
  }
  possible_->remove(p);
  prepend(RemovedChain, v, v);
  handler_->push();
  propagateCardinality();
}

void ZovKSRIntSetVarI::removePossibleRange(std::int64_t a, std::int64_t b) {
  if (a > b) return;
  std::int64_t first = firstPositionFrom(a), last = lastPositionUpTo(b);
  // The whole range is checked before anything is removed or queued, so a required value in it
  // fails at once, even while demons are running.
  for (std::int64_t p = first; p <= last; ++p)
    if (required_->isMember(p)) failHere();
  if (first > last) return;
  if (!handler_) {
    for (std::int64_t p = first; p <= last; ++p) possible_->remove(p);
    return;
  }
  if (handlerRunning()) {
    handler_->setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
    if (a == b)
      manager_->getQueue()->deferRemoveValue(a);
    else
      manager_->getQueue()->deferPair(a, b);
    return;
  }
  // Each run of values removed side by side in the universe's order is recorded as one range (a
  // single value as such), so that the delta holds exactly the values that left.
  bool removed = false;
  std::int64_t runStart = -1;
  // Closes the current run, if one is open. In the universe 2, 5, 9, 12, removing 2 to 9 records
  // one range, 2 and 9. If 5 had left earlier, 2 and 9 are recorded as two single values.
  auto flush = [&](std::int64_t runEnd) {
    if (runStart < 0) return;
    std::int64_t lo = universe_->valueAt(runStart), hi = universe_->valueAt(runEnd);
    if (lo == hi) {
      prepend(RemovedChain, lo, lo);
    } else {
      // The upper bound goes in first because prepend puts cells at the front; the chain then
      // reads lower bound, upper bound.
      prepend(RangeChain, hi, hi);
      prepend(RangeChain, lo, lo);
    }
    runStart = -1;
  };
  for (std::int64_t p = first; p <= last; ++p) {
    if (possible_->remove(p)) {
      removed = true;
      if (runStart < 0) runStart = p;
    } else {
      flush(p - 1);
    }
  }
  flush(last);
  if (!removed) return;
  handler_->push();
  propagateCardinality();
}

// Joins v to the latest single value or the latest range when they are neighbours in the universe.
// Starting from empty chains, with 1 to 5 as the universe, recording 1, 2, 3 first stores the
// single 1, then turns it into the range 1 to 2, then stretches that to 1 to 3. Being neighbours
// depends on positions, so in 2, 5, 9 the values 2 and 5 join as well.
void ZovKSRIntSetVarI::recordCompacted(std::int64_t v) {
  std::int64_t p = universe_->positionOf(v);
  bool hasPrevious = p > 0, hasNext = p + 1 < universe_->getCount();
  std::int64_t previous = hasPrevious ? universe_->valueAt(p - 1) : 0;
  std::int64_t next = hasNext ? universe_->valueAt(p + 1) : 0;
  ZovDeltaCell* single = chains_[RemovedChain];
  // Only the front cell is compared, which suits the caller's walk in increasing position order.
  if (single && ((hasPrevious && single->min == previous) || (hasNext && single->min == next))) {
    std::int64_t other = single->min;
    chains_[RemovedChain] = single->next;
    single->next = nullptr;
    manager_->getQueue()->freeCell(single);
    prepend(RangeChain, other < v ? v : other, other < v ? v : other);
    prepend(RangeChain, other < v ? other : v, other < v ? other : v);
    return;
  }
  ZovDeltaCell* start = chains_[RangeChain];
  if (start) {
    ZovDeltaCell* end = start->next;
    // A range is two cells, so growing it upwards rewrites the second cell and growing it
    // downwards the first.
    if (hasPrevious && end->min == previous) {
      end->min = end->max = v;
      return;
    }
    if (hasNext && start->min == next) {
      start->min = start->max = v;
      return;
    }
  }
  prepend(RemovedChain, v, v);
}

// Works in both directions: the set sizes bound the cardinality, and a cardinality that has met
// one of the sizes settles the set. Take 1 as required and 1, 2, 3 as possible. A cardinality of
// at least 3 makes 2 and 3 required, while one of at most 1 removes them.
void ZovKSRIntSetVarI::propagateCardinality() {
  std::int64_t r = required_->getSize(), p = possible_->getSize();
  cardinality_->setRange(r, p);
  // The narrowing may have run propagation that changed the sets.
  r = required_->getSize();
  p = possible_->getSize();
  // Equal sizes mean the variable is bound, so nothing is left to decide.
  if (r == p) return;
  const std::int64_t count = universe_->getCount();
  const bool running = handler_ && handlerRunning();
  ZovPropagationQueue* q = manager_->getQueue();
  if (p == cardinality_->getMin()) {
    // Every possible value is required.
    if (running) {
      handler_->setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
      for (std::int64_t i = 0; i < count; ++i)
        if (possible_->isMember(i) && !required_->isMember(i)) q->deferAddValue(universe_->valueAt(i));
      return;
    }
    // The additions are recorded while required_ is still the old set; after the pointer is
    // switched the two sets are the same and no difference could be found.
    for (std::int64_t i = 0; i < count; ++i)
      if (possible_->isMember(i) && !required_->isMember(i))
        prepend(AddedChain, universe_->valueAt(i), universe_->valueAt(i));
    manager_->setReversible(required_, possible_);
    if (handler_) handler_->push();
  } else if (r == cardinality_->getMax()) {
    // Every value that is not required leaves.
    if (running) {
      handler_->setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
      for (std::int64_t i = 0; i < count; ++i)
        if (possible_->isMember(i) && !required_->isMember(i)) q->deferRemoveValue(universe_->valueAt(i));
      return;
    }
    // Keeps the old possible set at hand, since the pointer is switched before the departed values
    // are looked up.
    ZovKSRIntSetI* former = possible_;
    manager_->setReversible(possible_, required_);
    for (std::int64_t i = 0; i < count; ++i)
      if (former->isMember(i) && !required_->isMember(i)) recordCompacted(universe_->valueAt(i));
    if (handler_) handler_->push();
  }
}

// A bound variable gets no demon: its sets can no longer change without failing.
void ZovKSRIntSetVarI::whenDomain(ZovKSRDemonI* demon) {
  if (isBound()) return;
  makeEventHandler();
  handler_->getDomainDemons().add(manager_, demon);
  handler_->rewindDemon(demon);
}

void ZovKSRIntSetVarI::whenValue(ZovKSRDemonI* demon) {
  if (isBound()) return;
  makeEventHandler();
  handler_->getValueDemons().add(manager_, demon);
  handler_->rewindDemon(demon);
}

// Required values print plainly and undecided ones with a question mark: with 1 required and 2 and
// 4 still possible, the brackets hold " 1 ?2 ?4". Removed values are left out.
void ZovKSRIntSetVarI::display(std::ostream& os) const {
  if (getName()) os << getName();
  os << "[";
  for (std::int64_t i = 0; i < universe_->getCount(); ++i) {
    if (!possible_->isMember(i)) continue;
    os << (required_->isMember(i) ? " " : " ?") << universe_->valueAt(i);
  }
  os << "] (" << *cardinality_ << ")";
}

// ---------------------------------------------------------------------------------------------
// Cardinality link

ZovKSRIntSetVarCardinalityCtI::ZovKSRIntSetVarCardinalityCtI(ZovKSRIntSetVarI* var)
    : ZovKSRConstraintI(var->getManager()), var_(var) {}

// Registers the constraint itself on the cardinality's range, so a change there leads to propagate
// and on into the sets.
void ZovKSRIntSetVarCardinalityCtI::post() { var_->getCardinality()->whenRange(this); }

void ZovKSRIntSetVarCardinalityCtI::propagate() { var_->propagateCardinality(); }

void ZovKSRIntSetVarCardinalityCtI::display(std::ostream& os) const {
  os << "ZovKSRIntSetVarCardinalityCtI(" << *var_ << ") ";
}

ZovKSRCardTouchDemonI::ZovKSRCardTouchDemonI(ZovKSRIntSetVarI* var) : ZovKSRDemonI(var->getManager()), var_(var) {}

void ZovKSRCardTouchDemonI::propagate() { var_->propagateCardinality(); }

void ZovKSRCardTouchDemonI::display(std::ostream& os) const { os << "ZovKSRCardTouchDemon"; }

// ---------------------------------------------------------------------------------------------
// Delta iterators

namespace {
// Deltas are meant to be read only from a demon while the handler is processing; elsewhere the
// error is reported with the iterator's name.
void checkInProcess(const ZovKSRIntSetVarI* var, const char* iterator) {
  ZovKSRIntSetVarEventHandlerI* h = var->getEventHandler();
  if (!h || !h->isProcessing())
    var->getManager()->getErrorReporter()->reportPointer(43, iterator, "variable not in process", var);
}
}  // namespace

// last_ starts below position_, which makes the first call to next without singles load a range.
ZovKSRIntDeltaPossibleIterator::ZovKSRIntDeltaPossibleIterator(const ZovKSRIntSetVarI* var)
    : var_(var), single_(var->getDelta(0)), range_(var->getRangeDelta(0)), position_(0), last_(-1) {
  checkInProcess(var, "ZovKSRIntDeltaPossibleIterator");
}

bool ZovKSRIntDeltaPossibleIterator::next(std::int64_t& v) {
  // Single values come out first, then the ranges, so the overall order is not increasing.
  if (single_) {
    v = single_->min;
    single_ = single_->next;
    return true;
  }
  if (position_ > last_) {
    if (!range_ || !range_->next) return false;
    // A range's ends are turned into positions and the universe is walked between them. In 2, 5,
    // 9, 12 the cells 5 and 12 yield 5, 9 and 12, and the next range starts two cells further on.
    position_ = var_->getUniverse()->positionOf(range_->min);
    last_ = var_->getUniverse()->positionOf(range_->next->min);
    range_ = range_->next->next;
  }
  v = var_->getUniverse()->valueAt(position_++);
  return true;
}

ZovKSRIntDeltaRequiredIterator::ZovKSRIntDeltaRequiredIterator(const ZovKSRIntSetVarI* var) : cell_(var->getDelta(1)) {
  checkInProcess(var, "ZovKSRIntDeltaRequiredIterator");
}

// Additions are stored one value to a cell and come out with the latest first.
bool ZovKSRIntDeltaRequiredIterator::next(std::int64_t& v) {
  if (!cell_) return false;
  v = cell_->min;
  cell_ = cell_->next;
  return true;
}
