/*
 * Holds an integer variable as two bounds plus an optional store for the holes between them, and
 * tells its listeners what changed. A narrowing method updates the bounds or the store, then
 * passes the change to the handler, which adds up bound moves, chains removed values as delta
 * cells and queues itself. processEvents runs the demon lists and then clears that delta. A
 * narrowing requested while the handler is processing is parked in the queue and replayed at the
 * end, so the demons of one round see the same domain.
 */
#include "zovp/vars/domain_int_var.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/queue_monitor.h"
#include "zovp/vars/tree_domain.h"

// ---------------------------------------------------------------------------------------------
// Event handler

ZovDomainIntVarEventHandlerI::ZovDomainIntVarEventHandlerI(ZovManagerI* manager, ZovDomainIntVarI* v)
    : ZovKSREventHandlerI(manager, v),
      var(v),
      minStampCell(manager->getStamp()),
      maxStampCell(manager->getStamp()),
      minMoves(0),
      maxMoves(0),
      callbacks(nullptr),
      deltaHead(nullptr),
      deltaTail(nullptr),
      sizeBefore(0) {
  valueDemons.init();
  rangeDemons.init();
  domainDemons.init();
  urgentDemons.init();
  // The search-space statistics belong to the solver object: an engine without one keeps none at
  // the end of a propagation.
  dropHooks(EndsPropagation);
}

// Value demons, range demons and callbacks do not count here: when they are the only listeners,
// holes inside the bounds are not recorded.
bool ZovDomainIntVarEventHandlerI::watchesHoles() const {
  return !domainDemons.empty() || !urgentDemons.empty() || (var->store_ && var->store_->hasSupportDemons());
}

bool ZovDomainIntVarEventHandlerI::hasListeners(bool fixed) const {
  return !rangeDemons.empty() || !domainDemons.empty() || (fixed && !valueDemons.empty()) || callbacks ||
         !urgentDemons.empty() || (var->store_ && var->store_->hasSupportDemons());
}

// The chain is ordered at its ends only: a removal that falls between head and tail goes right
// after the head. Removing 5, 9, 7 and then 8 gives 5, 8, 7, 9, so a reader must not rely on
// increasing order.
void ZovDomainIntVarEventHandlerI::addDelta(std::int64_t a, std::int64_t b) {
  ZovDeltaCell* c = manager_->getQueue()->newCell();
  c->min = a;
  c->max = b;
  if (!deltaHead) {
    deltaHead = deltaTail = c;
  } else if (b < deltaHead->min) {
    c->next = deltaHead;
    deltaHead = c;
  } else if (a > deltaTail->max) {
    deltaTail->next = c;
    deltaTail = c;
  } else {
    c->next = deltaHead->next;
    deltaHead->next = c;
    if (deltaTail == deltaHead) deltaTail = c;
  }
}

void ZovDomainIntVarEventHandlerI::recordRemoval(std::int64_t a, std::int64_t b) {
  if (!watchesHoles()) return;
  addDelta(a, b);
  push();
}

// The state becomes Processing before the first demon runs, so a demon that narrows this same
// variable is deferred instead of changing the domain under the demons still to come.
void ZovDomainIntVarEventHandlerI::processEvents() {
  state_ = Touched | Processing;
  ZovPropagationQueue* q = manager_->getQueue();
  std::int64_t stamp = q->getStamp();
  // The deferred bounds start at the present ones and deferBounds can just tighten them, so the
  // later setRange changes nothing if only single values were deferred.
  q->deferredMin = var->min_;
  q->deferredMax = var->max_;
  // Urgent domain demons run before every other list.
  runDemons(urgentDemons, stamp);
  // A fixed variable wakes value, range and domain demons. A moved bound that leaves it open skips
  // the value demons, and holes alone reach just the urgent and domain lists.
  if (var->min_ == var->max_) {
    runDemons(valueDemons, stamp);
    runDemons(rangeDemons, stamp);
    if (callbacks) ZovCallbackList::fire(manager_, callbacks);
  } else if (minMoves || maxMoves) {
    runDemons(rangeDemons, stamp);
    if (callbacks) ZovCallbackList::fire(manager_, callbacks);
  }
  runDemons(domainDemons, stamp);
  minMoves = maxMoves = 0;
  if (deltaHead) {
    q->freeCells(deltaHead);
    deltaHead = deltaTail = nullptr;
  }
  bool deferred = (state_ & 3) == PendingNarrowing;
  // Processing must be off before the replay, or the calls below would be deferred again.
  state_ &= Touched;
  if (!deferred) return;
  ZovDeltaCell* cells = q->takeDeferredRemovals();
  var->setRange(q->deferredMin, q->deferredMax);
  while (cells) {
    ZovDeltaCell* c = cells;
    // The link and both ends are read before the cell is given back, and the cell is given back
    // before the removal, which may fail and not return here.
    cells = c->next;
    std::int64_t a = c->min, b = c->max;
    q->freeCell(c);
    if (a < b)
      var->removeRange(a, b);
    else
      var->removeValue(a);
  }
}

void ZovDomainIntVarEventHandlerI::clearEvents() {
  state_ = 0;
  manager_->getQueue()->freeCells(deltaHead);
  deltaHead = deltaTail = nullptr;
  minMoves = maxMoves = 0;
}

std::int64_t ZovDomainIntVarEventHandlerI::getSize() const { return var->getSize(); }

namespace {
void writeRun(std::ostream& os, std::int64_t a, std::int64_t b) {
  ZovPrintIntBound(os, a);
  os << "..";
  ZovPrintIntBound(os, b);
  os << " ";
}
}  // namespace

void ZovDomainIntVarEventHandlerI::display(std::ostream& os) const {
  os << *var << " { ";
  if (minMoves) writeRun(os, var->getOldMin(), var->min_ - 1);
  if (!deltaHead) os << " ";
  for (ZovDeltaCell* c = deltaHead; c; c = c->next) os << c->min << " ";
  if (maxMoves) writeRun(os, var->max_ + 1, var->getOldMax());
  os << "}";
}

// ---------------------------------------------------------------------------------------------
// Variable

void ZovDomainIntVarI::start(const char* name) {
  handler_ = manager_->make<ZovDomainIntVarEventHandlerI>(manager_, this);
  manager_->bumpRevCounter();
  if (name) setName(name);
}

ZovDomainIntVarI::ZovDomainIntVarI(ZovManagerI* manager, std::int64_t min, std::int64_t max, const char* name)
    : ZovKSRIntVarI(manager), min_(min), max_(max), store_(nullptr), handler_(nullptr) {
  start(name);
  if (max < min) manager->fail();
  manager->notifyCreated(this);
}

ZovDomainIntVarI::ZovDomainIntVarI(ZovManagerI* manager, ZovIntValues list, const char* name)
    : ZovKSRIntVarI(manager), min_(0), max_(0), store_(nullptr), handler_(nullptr) {
  const std::int64_t* values = list.values;
  std::int64_t n = list.n;
  start(name);
  if (n <= 0) manager->fail();
  std::int64_t lo = values[0], hi = values[0];
  for (std::int64_t i = 1; i < n; ++i) {
    lo = std::min(lo, values[i]);
    hi = std::max(hi, values[i]);
  }
  double d = static_cast<double>(hi) - static_cast<double>(lo);
  ZovIntVarDomainFactoryI* factory = ZovGetDomainFactory(manager);
  // A narrow or well filled span gets a store over lo..hi with the gaps removed, a thin one a
  // store built from the list. Over a width of 1000, d / 64 is about 15.6: 20 values take the
  // first form, 2 values the second.
  if (d < 128 || d / 64 < static_cast<double>(n)) {
    store_ = factory->makeDomain(manager, lo, hi);
    // Either sort a copy and walk its gaps, or search the list for each value of the span. For 5
    // values, a width of 10 gives 100 / 160, below 5, so the search is used; a width of 100 gives
    // 62.5 and the sort is used.
    if (n > 1 && (d >= 160 || d * d / 160 >= static_cast<double>(n))) {
      std::int64_t* sorted = manager->lockGlobalArray(n);
      std::copy(values, values + n, sorted);
      std::sort(sorted, sorted + n);
      for (std::int64_t i = 1; i < n; ++i)
        for (std::int64_t v = sorted[i - 1] + 1; v < sorted[i]; ++v) store_->remove(v);
      manager->unlockGlobalArray();
    } else {
      for (std::int64_t v = lo; v <= hi; ++v)
        if (std::find(values, values + n, v) == values + n) store_->remove(v);
    }
  } else {
    store_ = factory->makeDomain(manager, n, values);
  }
  min_ = lo;
  max_ = hi;
  manager->notifyCreated(this);
}

std::int64_t ZovDomainIntVarI::getValue() const {
  if (min_ != max_)
    manager_->getErrorReporter()->reportExpr(10, "ZovIntExpI::getValue", "non-fixed constrained variable", this);
  return min_;
}

void ZovDomainIntVarI::display(std::ostream& os) const {
  if (getName()) os << getName();
  os << "[";
  if (min_ == max_) {
    ZovPrintIntBound(os, min_);
  } else if (isInterval()) {
    ZovPrintIntBound(os, min_);
    os << "..";
    ZovPrintIntBound(os, max_);
  } else {
    std::int64_t v = min_;
    bool first = true;
    for (;;) {
      std::int64_t end = v;
      for (std::int64_t n = getNextValue(end); n == end + 1 && n <= max_; n = getNextValue(end)) end = n;
      if (!first) os << " ";
      first = false;
      ZovPrintIntBound(os, v);
      // Two neighbours print as two values and longer runs with dots: 1, 2, 5, 6, 7, 9 comes out
      // as 1 2 5..7 9.
      if (end == v + 1) {
        os << " ";
        ZovPrintIntBound(os, end);
      } else if (end > v) {
        os << "..";
        ZovPrintIntBound(os, end);
      }
      if (end >= max_) break;
      v = getNextValue(end);
    }
  }
  os << "]";
}

// At or above the maximum the answer is v itself, which keepOnly and removeRange take as the end
// of their walk. Below the minimum it is the minimum, so v need not be in the domain.
std::int64_t ZovDomainIntVarI::getNextValue(std::int64_t v) const {
  if (v >= max_) return v;
  if (v < min_) return min_;
  return store_ ? store_->getNextHigher(v) : v + 1;
}

std::int64_t ZovDomainIntVarI::getPreviousValue(std::int64_t v) const {
  if (v <= min_) return v;
  if (v > max_) return max_;
  return store_ ? store_->getNextLower(v) : v - 1;
}

bool ZovDomainIntVarI::isInDelta(std::int64_t v) const {
  if (v < getOldMin() || v > getOldMax() || isInDomain(v)) return false;
  // Beyond the bounds: lost now, unless it was a hole already; a hole made since the last
  // propagation is one of the delta's cells, also when a bound has passed it since.
  if ((v < min_ || v > max_) && (!store_ || store_->wasIn(v))) return true;
  for (ZovDeltaCell* c = handler_->deltaHead; c; c = c->next)
    if (c->min <= v && v <= c->max) return true;
  return false;
}

// Keeps the size from before the first change of a round, so it must run before bounds or store
// are touched.
void ZovDomainIntVarI::noteSizeBefore() {
  if (handler_->getState() < ZovKSREventHandlerI::Touched) handler_->sizeBefore = getSize();
}

// Moves add up until processEvents: going from 0..10 to 3..8 and then to 4..8 leaves 4 and 2. With
// no listener the counts return to zero and nothing is queued.
void ZovDomainIntVarI::reportRange(std::int64_t up, std::int64_t down) {
  if (!handler_->hasListeners(min_ == max_)) {
    handler_->minMoves = handler_->maxMoves = 0;
    return;
  }
  handler_->minMoves += up;
  handler_->maxMoves += down;
  handler_->push();
}

// Keeps the tightest bounds asked for during processing: a minimum of 6 followed by one of 4
// leaves 6. The domain itself stays as it was until the replay.
void ZovDomainIntVarI::deferBounds(std::int64_t a, std::int64_t b) {
  ZovPropagationQueue* q = manager_->getQueue();
  if (a > q->deferredMin) q->deferredMin = a;
  if (b < q->deferredMax) q->deferredMax = b;
  handler_->setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
}

void ZovDomainIntVarI::recordHole(std::int64_t v) { handler_->recordRemoval(v, v); }

void ZovDomainIntVarI::setMin(std::int64_t v) {
  // Reaching the other bound fixes the variable, so setValue takes over: it checks membership and
  // tells the store with setSizeOne.
  if (v == max_) {
    setValue(v);
    return;
  }
  if (v <= min_) return;
  if (v > max_) manager_->fail();
  if (isProcessing()) {
    deferBounds(v, max_);
    return;
  }
  noteSizeBefore();
  // The store may answer a higher bound than v when v is a hole, hence the second check against
  // the maximum. Over 1, 4, 9 a minimum of 2 becomes 4, and the move reported is 3.
  std::int64_t m = store_ ? store_->newMin(min_, v) : v;
  if (m > max_) manager_->fail();
  manager_->saveIfStampChanged(&min_, &handler_->minStampCell);
  std::int64_t old = min_;
  min_ = m;
  reportRange(m - old, 0);
}

void ZovDomainIntVarI::setMax(std::int64_t v) {
  if (v == min_) {
    setValue(v);
    return;
  }
  if (v >= max_) return;
  if (v < min_) manager_->fail();
  if (isProcessing()) {
    deferBounds(min_, v);
    return;
  }
  noteSizeBefore();
  std::int64_t m = store_ ? store_->newMax(max_, v) : v;
  if (m < min_) manager_->fail();
  manager_->saveIfStampChanged(&max_, &handler_->maxStampCell);
  std::int64_t old = max_;
  max_ = m;
  reportRange(0, old - m);
}

// Narrows both bounds as one change with a single report. Crossing is tested after each step,
// because the store may push newLo past hi or newHi below newLo.
void ZovDomainIntVarI::setRange(std::int64_t a, std::int64_t b) {
  if (a == b) {
    setValue(a);
    return;
  }
  if (a <= min_ && b >= max_) return;
  std::int64_t lo = std::max(min_, a), hi = std::min(max_, b);
  if (lo > hi) manager_->fail();
  if (isProcessing()) {
    deferBounds(lo, hi);
    return;
  }
  noteSizeBefore();
  std::int64_t newLo = min_, newHi = max_;
  if (lo > min_) newLo = store_ ? store_->newMin(min_, lo) : lo;
  if (newLo > hi) manager_->fail();
  if (hi < max_) newHi = store_ ? store_->newMax(max_, hi) : hi;
  if (newHi < newLo) manager_->fail();
  std::int64_t up = newLo - min_, down = max_ - newHi;
  if (up) {
    manager_->saveIfStampChanged(&min_, &handler_->minStampCell);
    min_ = newLo;
  }
  if (down) {
    manager_->saveIfStampChanged(&max_, &handler_->maxStampCell);
    max_ = newHi;
  }
  if (up || down) reportRange(up, down);
}

// Fails if v is outside the domain, even for a variable that is already fixed. From 2..9, the
// value 5 reports moves of 3 and 4.
void ZovDomainIntVarI::setValue(std::int64_t v) {
  if (!isInDomain(v)) manager_->fail();
  if (min_ == max_) return;
  if (isProcessing()) {
    deferBounds(v, v);
    return;
  }
  noteSizeBefore();
  if (store_) store_->setSizeOne();
  std::int64_t oldMin = min_, oldMax = max_;
  if (min_ != v) {
    manager_->saveIfStampChanged(&min_, &handler_->minStampCell);
    min_ = v;
  }
  if (max_ != v) {
    manager_->saveIfStampChanged(&max_, &handler_->maxStampCell);
    max_ = v;
  }
  reportRange(v - oldMin, oldMax - v);
}

// The width is computed unsigned, so it stays right for bounds far enough apart to overflow a
// signed difference. From the compression threshold on, the holes go to a tree.
ZovAbstractIntDomainI* ZovDomainIntVarI::makeStore() {
  if (static_cast<std::uint64_t>(max_) - static_cast<std::uint64_t>(min_) >=
      static_cast<std::uint64_t>(manager_->getCompressionThreshold()))
    return manager_->make<ZovTreeDomainI>(manager_, min_, max_);
  return ZovGetDomainFactory(manager_)->makeDomain(manager_, min_, max_);
}

void ZovDomainIntVarI::setStore(ZovAbstractIntDomainI* store) {
  if (store) noteRead();
  manager_->saveValue(&store_);
  store_ = store;
}

// A value at a bound becomes a bound move and needs no store. Removing the last value fails in
// setMin, as v + 1 passes the maximum.
void ZovDomainIntVarI::removeValue(std::int64_t v) {
  if (v < min_ || v > max_) return;
  if (v == min_) {
    setMin(v + 1);
    return;
  }
  if (v == max_) {
    setMax(v - 1);
    return;
  }
  if (isProcessing()) {
    if (store_ && !store_->isIn(v)) return;
    manager_->getQueue()->deferRemoveValue(v);
    handler_->setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
    return;
  }
  noteSizeBefore();
  // The store is created at the first interior hole; until then the two bounds describe the domain
  // by themselves.
  if (!store_) setStore(makeStore());
  if (store_->remove(v)) recordHole(v);
}

void ZovDomainIntVarI::removeRange(std::int64_t a, std::int64_t b) {
  if (b < a) return;
  // A range that reaches one bound becomes a bound move, and one that covers both leaves nothing,
  // so it fails. Past these tests a and b lie strictly inside the bounds.
  if (a <= min_) {
    if (b >= max_) manager_->fail();
    setMin(b + 1);
    return;
  }
  if (b >= max_) {
    setMax(a - 1);
    return;
  }
  if (a == b) {
    removeValue(a);
    return;
  }
  bool tree = store_ ? store_->getTypeId() == ZovTypeIndexOf<ZovTreeDomainI>()
                     : max_ - min_ >= manager_->getCompressionThreshold();
  if (tree) {
    if (isProcessing()) {
      manager_->getQueue()->deferRemoveRange(a, b);
      handler_->setState(ZovKSREventHandlerI::Touched | ZovKSREventHandlerI::PendingNarrowing);
      return;
    }
    noteSizeBefore();
    if (!store_) setStore(makeStore());
    store_->removeRange(a, b, handler_);
    return;
  }
  // Other stores lose the range value by value, starting at the first member not below a. While
  // processing, the removals are deferred one at a time and the walk still advances.
  for (std::int64_t y = isInDomain(a) ? a : getNextValue(a); y <= b;) {
    removeValue(y);
    std::int64_t n = getNextValue(y);
    if (n == y) break;
    y = n;
  }
}

void ZovDomainIntVarI::removeValues(const std::int64_t* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) removeValue(values[i]);
}

void ZovDomainIntVarI::removeValues(const ZovKSRIntSetI* set) {
  for (std::int64_t p = set->firstMember(); p >= 0;) {
    removeValue(set->valueAt(p));
    std::int64_t q = set->nextMember(p);
    if (q == p) break;
    p = q;
  }
}

template <class Member>
void ZovDomainIntVarI::keepOnly(Member member) {
  for (std::int64_t y = min_;;) {
    std::int64_t n = getNextValue(y);
    if (!member(y)) removeValue(y);
    if (n == y) break;
    y = n;
  }
}

// The values must be sorted and distinct, with the first and last equal to the bounds. No removal
// call reports these holes, so the gaps are added to the delta here: 1, 50, 99 gives the cells
// 2..49 and 51..98.
void ZovDomainIntVarI::buildStore(std::int64_t n, const std::int64_t* values) {
  noteSizeBefore();
  setStore(ZovGetDomainFactory(manager_)->makeDomain(manager_, n, values));
  if (!handler_->watchesHoles()) return;
  for (std::int64_t i = 1; i < n; ++i)
    if (values[i] > values[i - 1] + 1) handler_->addDelta(values[i - 1] + 1, values[i] - 1);
  if (handler_->deltaHead) handler_->push();
}

namespace {
// Sorted distinct copy of the values of [lo, hi] in a pooled array; the count in n.
std::int64_t* sortedValues(ZovManagerI* m, const std::int64_t* values, std::int64_t count, std::int64_t lo,
                           std::int64_t hi, std::int64_t& n) {
  std::int64_t* sorted = m->getPooledArray(count > 0 ? count : 1);
  n = 0;
  for (std::int64_t i = 0; i < count; ++i)
    if (values[i] >= lo && values[i] <= hi) sorted[n++] = values[i];
  std::sort(sorted, sorted + n);
  n = std::unique(sorted, sorted + n) - sorted;
  return sorted;
}
}  // namespace

// With bounds 0..100 and the values 90, 5, 5, 200, the kept list is 5, 90. The width 86 over a
// count of 4 gives 21, below 33, so the gap 6..89 is removed. Given just 5 and 90 the quotient is
// 43, and buildStore is used if there is no store and no processing under way.
void ZovDomainIntVarI::setDomain(const std::int64_t* values, std::int64_t count) {
  std::int64_t n = 0;
  std::int64_t* sorted = sortedValues(manager_, values, count, min_, max_, n);
  // The kept values move to the solver heap (given back on backtrack) and the pooled array is
  // returned before any update can fail.
  auto* kept = static_cast<std::int64_t*>(manager_->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * 8));
  std::copy(sorted, sorted + n, kept);
  manager_->releasePooledArray(sorted);
  if (n == 0) manager_->fail();
  std::int64_t lo = kept[0], hi = kept[n - 1];
  setRange(lo, hi);
  bool sparse = (hi - lo + 1) / count >= 33 && !store_ && !isProcessing();
  if (sparse && min_ == lo && max_ == hi) {
    buildStore(n, kept);
    return;
  }
  // Remove the gaps between kept values: the work follows the kept values, not the width of the range
  // (the bounds may still be wide while a change waits for the end of processing).
  for (std::int64_t i = 1; i < n; ++i)
    if (kept[i] > kept[i - 1] + 1) removeRange(kept[i - 1] + 1, kept[i] - 1);
}

void ZovDomainIntVarI::setDomain(const ZovKSRIntSetI* set) {
  std::int64_t count = set->getSize();
  auto* values = static_cast<std::int64_t*>(manager_->alloc(static_cast<std::uint64_t>(count > 0 ? count : 1) * 8));
  std::int64_t n = 0;
  for (std::int64_t p = set->firstMember(); p >= 0 && n < count;) {
    values[n++] = set->valueAt(p);
    std::int64_t q = set->nextMember(p);
    if (q == p) break;
    p = q;
  }
  setDomain(values, n);
}

// Intersects the bounds first, then walks whichever domain has fewer values: this one, testing
// membership in e, or that of e, removing the gaps between its values.
void ZovDomainIntVarI::setDomain(const ZovKSRIntVarI* e) {
  std::int64_t lo = std::max(min_, e->getMin()), hi = std::min(max_, e->getMax());
  if (lo == hi)
    setValue(lo);
  else
    setRange(lo, hi);
  if (e->isInterval()) return;
  if (getSize() <= e->getSize()) {
    keepOnly([&](std::int64_t y) { return e->isInDomain(y); });
    return;
  }
  // The expression's domain is the smaller: remove the gaps between its values.
  std::int64_t y = e->isInDomain(lo) ? lo : e->getNextValue(lo);
  if (y > lo) removeRange(lo, y - 1);
  while (y < hi) {
    std::int64_t next = e->getNextValue(y);
    if (next == y) {
      removeRange(y + 1, hi);
      break;
    }
    // The gap is cut at hi, as e may go on beyond it: with e at 2, 5, 20 and hi at 9, the ranges
    // removed are 3..4 and 6..9.
    if (next > y + 1) removeRange(y + 1, std::min(next - 1, hi));
    y = next;
  }
}

// The read is noted even for a fixed variable, but the demon is then not stored, since there is no
// further narrowing to wake it for.
void ZovDomainIntVarI::whenValue(ZovKSRDemonI* demon) {
  noteRead();
  if (isFixed()) return;
  handler_->valueDemons.add(manager_, demon);
  handler_->rewindDemon(demon);
  if (ZovQueueMonitorI* l = manager_->getPropagationListener()) l->onDemonAttached(demon);
}

void ZovDomainIntVarI::whenRange(ZovKSRDemonI* demon) {
  noteRead();
  if (isFixed()) return;
  handler_->rangeDemons.add(manager_, demon);
  handler_->rewindDemon(demon);
  if (ZovQueueMonitorI* l = manager_->getPropagationListener()) l->onDemonAttached(demon);
}

void ZovDomainIntVarI::whenDomain(ZovKSRDemonI* demon) {
  noteRead();
  if (isFixed()) return;
  (demon->isUrgent() ? handler_->urgentDemons : handler_->domainDemons).add(manager_, demon);
  handler_->rewindDemon(demon);
  if (ZovQueueMonitorI* l = manager_->getPropagationListener()) l->onDemonAttached(demon);
}

// A sparse store supplies positions, so the size follows its values and not the width. Otherwise
// base is the minimum and size the width: 10..14 gives 10 and 5.
ZovDomainIntVarIndexerI::ZovDomainIntVarIndexerI(const ZovAbstractIntDomainI* store, std::int64_t min, std::int64_t max)
    : store_(store && store->isSparse() ? store : nullptr) {
  if (store_) {
    base_ = store_->getIndex(min);
    size_ = store_->getIndex(max) - base_ + 1;
  } else {
    base_ = min;
    size_ = max - min + 1;
  }
}

ZovDomainIndexerI* ZovDomainIntVarI::makeIndexer() const {
  return manager_->make<ZovDomainIntVarIndexerI>(store_, min_, max_);
}

// The iterator is built in the caller's memory and nothing is allocated here; null memory yields
// null.
ZovDeltaIteratorI* ZovDomainIntVarI::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  return new (memory) ZovDomainDeltaIterator<ZovIdentityMap>(this, ZovIdentityMap{});
}

ZovDeltaIteratorI* ZovDomainIntVarI::makeHoleIterator(void* memory) const {
  if (!memory) return nullptr;
  return new (memory) ZovDomainHoleIterator<ZovIdentityMap>(this, ZovIdentityMap{});
}

// Unlike the demons above, a callback is stored for a fixed variable as well.
void ZovDomainIntVarI::addCallback(const ZovCallbackEntry& entry) {
  noteRead();
  ZovCallbackList::add(manager_, handler_->callbacks, entry);
}
bool ZovDomainIntVarI::hasCallback(const ZovCallbackEntry& entry) const {
  return ZovCallbackList::contains(handler_->callbacks, entry);
}
void ZovDomainIntVarI::removeCallback(const ZovCallbackEntry& entry) {
  ZovCallbackList::remove(manager_, handler_->callbacks, entry);
}
void ZovDomainIntVarI::removeCallbackIfPresent(const ZovCallbackEntry& entry) {
  ZovCallbackList::removeIfPresent(manager_, handler_->callbacks, entry);
}
void ZovDomainIntVarI::releaseCallbacks() { ZovCallbackList::release(manager_, handler_->callbacks); }
