/*
 * Shows a base integer variable through a value mapping: base values x1 and x2 appear as y1 and
 * y2, and a base value above x2 appears as itself. Queries combine the base's part above x2 with
 * y1 and y2, which count only while x1 or x2 is in the base. Several base values may show the same
 * value, so sizes, deltas and fixing allow for merging. Changes become removals or range cuts on
 * the base, demons subscribe to the base, and the iterators and the indexer wrap those the base
 * builds.
 */
#include "zovp/sched/trans_domain_var.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/vars/int_set.h"

namespace {

// Positions: 0 is y1, 1 is y2, the base's positions follow.
class TransDomainIndexer : public ZovDomainIndexerI {
public:
  TransDomainIndexer(ZovDomainIndexerI* base, std::int64_t y1, std::int64_t y2) : base_(base), y1_(y1), y2_(y2) {}
  std::int64_t getValue(std::int64_t i) const override {
    return i == 0 ? y1_ : (i == 1 ? y2_ : base_->getValue(i - 2));
  }
  // y1 and y2 are tested first, so a shown value has one position even if the base also holds it
  // as a regular value.
  std::int64_t getIndex(std::int64_t v) const override {
    return v == y1_ ? 0 : (v == y2_ ? 1 : base_->getIndex(v) + 2);
  }
  std::int64_t getSize() const override { return base_->getSize() + 2; }

private:
  ZovDomainIndexerI* base_;
  std::int64_t y1_;
  std::int64_t y2_;
};

// Walks the base's removed values and yields each removed shown value once; with holesOnly, only
// those strictly between the view's bounds.
class TransDomainDeltaIterator : public ZovDeltaIteratorI {
public:
  TransDomainDeltaIterator(const ZovTransDomainIntVarI* var, ZovDeltaIteratorI* inner, bool holesOnly)
      : var_(var), inner_(inner) {
    if (holesOnly) {
      lo_ = var->getMin();
      hi_ = var->getMax();
    }
  }
  bool next(std::int64_t& v) override {
    std::int64_t b;
    while (inner_->next(b)) {
      std::int64_t s = var_->translate(b);
      // Strict tests: a removed value equal to a bound is not a hole. The default limits lie one
      // beyond ZovIntMax on either side, so they let the full range pass.
      if (s <= lo_ || s >= hi_) continue;
      if (s == var_->getY1() || s == var_->getY2()) {
        // A shown value that two base values may carry: once, and only when no longer shown.
        bool& done = s == var_->getY1() ? y1Done_ : y2Done_;
        // Losing x1 does not hide y1 while the base still holds another value that shows it, hence
        // the isInDelta test.
        if (done || !var_->isInDelta(s)) continue;
        done = true;
        if (var_->getY1() == var_->getY2()) y1Done_ = y2Done_ = true;
      }
      v = s;
      return true;
    }
    return false;
  }

private:
  const ZovTransDomainIntVarI* var_;
  ZovDeltaIteratorI* inner_;
  std::int64_t lo_ = -ZovIntMax - 1;
  std::int64_t hi_ = ZovIntMax + 1;
  bool y1Done_ = false;
  bool y2Done_ = false;
};

// Runs a value demon of the view once the view is fixed, and only once in a branch.
class TransDomainValueDemon final : public ZovKSRDemonI {
public:
  TransDomainValueDemon(const ZovTransDomainIntVarI* view, ZovKSRDemonI* demon)
      : ZovKSRDemonI(demon->getManager()), view_(view), demon_(demon) {}
  void propagate() override {
    if (!view_->isFixed()) return;
    // Deactivated before the wrapped demon runs: the subscription is to domain events, and the
    // base may still lose merged values after the view is fixed.
    manager_->deactivateDemon(this);
    demon_->propagate();
  }
  bool isUrgent() const override { return demon_->isUrgent(); }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << "ZovTransDomainValueDemon";
  }

private:
  const ZovTransDomainIntVarI* view_;
  ZovKSRDemonI* demon_;
};

// The outer iterator sits at the start of the block and the base's iterator Slot bytes later, so
// the caller's block must have room for both.
void* innerSlot(void* memory) { return static_cast<unsigned char*>(memory) + ZovDeltaIteratorI::Slot; }

}  // namespace

ZovTransDomainIntVarI::ZovTransDomainIntVarI(ZovKSRIntVarI* base, std::int64_t x1, std::int64_t x2, std::int64_t y1,
                                             std::int64_t y2, const char* name)
    : ZovIntViewBaseI<ZovKSRIntVarI>(base, name), x1_(x1), x2_(x2), y1_(y1), y2_(y2) {}

// Starts from the base size and takes one off for each base value that shows something already
// counted. With x1=0, x2=1, y1=y2=5 and base {0,1,5,7}, both 0 and 1 collide with 5, so 4 becomes
// 2; with y1=y2=-1 they collide only with each other, giving 3. The predicate and baseSize must
// describe the same state of the base.
template <class In>
std::int64_t ZovTransDomainIntVarI::sizeFor(std::int64_t baseSize, In in) const {
  std::int64_t n = baseSize;
  auto regularIn = [&](std::int64_t y) { return y > x2_ && in(y); };
  if (in(x1_)) {
    if (regularIn(y1_))
      --n;
    else if (y1_ == y2_ && in(x2_))
      --n;
  }
  if (in(x2_) && regularIn(y2_)) --n;
  return n;
}

std::int64_t ZovTransDomainIntVarI::getSize() const {
  return sizeFor(var_->getSize(), [this](std::int64_t x) { return inBase(x); });
}

std::int64_t ZovTransDomainIntVarI::getSizeBefore() const {
  return sizeFor(var_->getSizeBefore(), [this](std::int64_t x) { return wasInBase(x); });
}

bool ZovTransDomainIntVarI::isFixed() const {
  std::int64_t n = var_->getSize();
  // One shown value has at most three carriers, x1, x2 and the value itself, so four base values
  // mean at least two shown ones.
  if (n >= 4) return false;
  return n == 1 || getSize() == 1;
}

// Finds the smallest base value above x2. On false, v holds a leftover that must not be used as a
// result.
bool ZovTransDomainIntVarI::regularMin(std::int64_t& v) const {
  v = var_->getMin();
  if (v > x2_) return true;
  v = var_->getNextValue(x2_);
  return v > x2_;
}

bool ZovTransDomainIntVarI::regularMax(std::int64_t& v) const {
  v = var_->getMax();
  return v > x2_;
}

std::int64_t ZovTransDomainIntVarI::getMin() const {
  std::int64_t v;
  bool any = regularMin(v);
  auto lower = [&](std::int64_t y) {
    // While any is false, v is a leftover from regularMin, so the first candidate replaces it
    // whatever its size.
    if (!any || y < v) v = y;
    any = true;
  };
  if (inBase(x1_)) lower(y1_);
  if (inBase(x2_)) lower(y2_);
  return v;
}

std::int64_t ZovTransDomainIntVarI::getMax() const {
  std::int64_t v;
  bool any = regularMax(v);
  auto raise = [&](std::int64_t y) {
    if (!any || y > v) v = y;
    any = true;
  };
  if (inBase(x1_)) raise(y1_);
  if (inBase(x2_)) raise(y2_);
  return v;
}

std::int64_t ZovTransDomainIntVarI::getOldMin() const {
  std::int64_t v = var_->getOldMin();
  bool any = v > x2_;
  if (!any) {
    // The smallest value above x2 that the base holds now or lost in the changes not processed.
    any = regularMin(v);
    ZovKSRIntVarDeltaIterator it(var_);
    std::int64_t b;
    while (it.next(b))
      if (b > x2_ && (!any || b < v)) {
        v = b;
        any = true;
      }
  }
  auto lower = [&](std::int64_t y) {
    if (!any || y < v) v = y;
    any = true;
  };
  if (wasInBase(x1_)) lower(y1_);
  if (wasInBase(x2_)) lower(y2_);
  return v;
}

std::int64_t ZovTransDomainIntVarI::getOldMax() const {
  std::int64_t v = var_->getOldMax();
  bool any = v > x2_;
  auto raise = [&](std::int64_t y) {
    if (!any || y > v) v = y;
    any = true;
  };
  if (wasInBase(x1_)) raise(y1_);
  if (wasInBase(x2_)) raise(y2_);
  return v;
}

bool ZovTransDomainIntVarI::isInterval() const { return getSize() == getMax() - getMin() + 1; }

bool ZovTransDomainIntVarI::isInDomain(std::int64_t v) const {
  return (v > x2_ && inBase(v)) || (v == y1_ && inBase(x1_)) || (v == y2_ && inBase(x2_));
}

// A value leaves the view only with its last carrier. With y1=5, a base that loses x1 but keeps 5
// still shows 5, so 5 is not in the delta.
bool ZovTransDomainIntVarI::isInDelta(std::int64_t v) const {
  bool shownBefore = (v > x2_ && wasInBase(v)) || (v == y1_ && wasInBase(x1_)) || (v == y2_ && wasInBase(x2_));
  return shownBefore && !isInDomain(v);
}

bool ZovTransDomainIntVarI::wasInDomain(std::int64_t v) const {
  return (v > x2_ && var_->wasInDomain(v)) || (v == y1_ && var_->wasInDomain(x1_)) ||
         (v == y2_ && var_->wasInDomain(x2_));
}

// Returns v itself when no greater value is shown, which display uses to end its loops. Inside,
// best == v means no candidate yet.
std::int64_t ZovTransDomainIntVarI::getNextValue(std::int64_t v) const {
  std::int64_t best = v;
  auto take = [&](std::int64_t c) {
    if (c > v && (best == v || c < best)) best = c;
  };
  std::int64_t from = std::max(v, x2_);
  std::int64_t n = var_->getNextValue(from);
  if (n > from) take(n);
  if (inBase(x1_)) take(y1_);
  if (inBase(x2_)) take(y2_);
  return best;
}

std::int64_t ZovTransDomainIntVarI::getPreviousValue(std::int64_t v) const {
  std::int64_t best = v;
  auto take = [&](std::int64_t c) {
    if (c < v && (best == v || c > best)) best = c;
  };
  std::int64_t p = var_->getPreviousValue(v);
  if (p < v && p > x2_) take(p);
  if (inBase(x1_)) take(y1_);
  if (inBase(x2_)) take(y2_);
  return best;
}

void ZovTransDomainIntVarI::display(std::ostream& os) const {
  if (const char* name = getName()) os << name;
  os << "[";
  std::int64_t lo = getMin(), hi = getMax();
  if (lo == hi) {
    ZovPrintIntBound(os, lo);
  } else if (isInterval()) {
    ZovPrintIntBound(os, lo);
    os << "..";
    ZovPrintIntBound(os, hi);
  } else {
    bool first = true;
    for (std::int64_t a = lo;;) {
      std::int64_t b = a;
      for (std::int64_t n = getNextValue(b); n == b + 1; n = getNextValue(b)) b = n;
      if (!first) os << " ";
      first = false;
      ZovPrintIntBound(os, a);
      if (b > a) {
        os << "..";
        ZovPrintIntBound(os, b);
      }
      std::int64_t n = getNextValue(b);
      if (n == b) break;
      a = n;
    }
  }
  os << "]";
}

// Removes the base values whose shown value the predicate refuses. The successor is fetched before
// the removal, while b is still in the base; a successor equal to b marks the last value.
template <class Keep>
void ZovTransDomainIntVarI::keepShown(Keep keep) {
  for (std::int64_t b = var_->getMin();;) {
    std::int64_t n = var_->getNextValue(b);
    if (!keep(translate(b))) var_->removeValue(b);
    if (n == b) break;
    b = n;
  }
}

// Up to three base values can show v and all of them must go, so the tests are independent rather
// than an else chain.
void ZovTransDomainIntVarI::removeValue(std::int64_t v) {
  if (v > x2_) var_->removeValue(v);
  if (v == y1_) var_->removeValue(x1_);
  if (v == y2_) var_->removeValue(x2_);
}

void ZovTransDomainIntVarI::removeRange(std::int64_t a, std::int64_t b) {
  if (b < a) return;
  std::int64_t lo = getMin(), hi = getMax();
  if (b < lo || a > hi) return;
  // Past this test at least one bound of the view survives, so the removals below leave the base a
  // value.
  if (a <= lo && b >= hi) manager_->fail();
  a = std::max(a, lo);
  b = std::min(b, hi);
  bool drop1 = inBase(x1_) && y1_ >= a && y1_ <= b;
  bool drop2 = inBase(x2_) && y2_ >= a && y2_ <= b;
  // x1 and x2 must go by what they show, not by their own numbers: with x2=1 shown as 12, removing
  // 0..4 starts at 2 and leaves base value 1 in place.
  std::int64_t from = std::max(a, x2_ + 1);
  if (from <= b) var_->removeRange(from, b);
  if (drop1) var_->removeValue(x1_);
  if (drop2) var_->removeValue(x2_);
}

void ZovTransDomainIntVarI::setRange(std::int64_t a, std::int64_t b) {
  if (b < a) manager_->fail();
  removeRange(-ZovIntMax, a - 1);
  removeRange(b + 1, ZovIntMax);
}

void ZovTransDomainIntVarI::setValue(std::int64_t v) {
  if (!isInDomain(v)) manager_->fail();
  if (v != y1_ && v != y2_) {
    var_->setValue(v);
    return;
  }
  // The base values that show v: x1, x2 and v itself, in increasing order.
  std::int64_t lo = 0, hi = 0;
  bool any = false;
  auto gather = [&](std::int64_t x) {
    if (!any) lo = x;
    hi = x;
    any = true;
  };
  if (v == y1_ && inBase(x1_)) gather(x1_);
  if (v == y2_ && inBase(x2_)) gather(x2_);
  if (v > x2_ && inBase(v)) gather(v);
  // Narrows to the span of the carriers, then drops what lies between. With x1=0, x2=1, y1=5, y2=6
  // and base {0,1,3,5}, setting 5 gives the span 0..5, and keepShown removes 1 and 3.
  var_->setRange(lo, hi);
  keepShown([v](std::int64_t s) { return s == v; });
}

void ZovTransDomainIntVarI::setDomain(const std::int64_t* values, std::int64_t n) {
  // A fail of the base's setDomain leaves this frame without running destructors: the base values
  // come from the engine's fast allocator, which takes them back with the engine.
  ZovFastAllocator& fast = manager_->getFastAllocator();
  const std::uint64_t bytes = static_cast<std::uint64_t>(n + 2) * sizeof(std::int64_t);
  auto* base = static_cast<std::int64_t*>(fast.allocate(bytes));
  std::int64_t count = 0;
  bool has1 = false, has2 = false;
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t s = values[i];
    // x1 and x2 are wanted only if y1 or y2 is listed, so their own numbers are skipped here. y1
    // and y2 are copied, as the base may hold them as regular values.
    if (s != x1_ && s != x2_) base[count++] = s;
    has1 = has1 || s == y1_;
    has2 = has2 || s == y2_;
  }
  if (has1) base[count++] = x1_;
  if (has2) base[count++] = x2_;
  std::sort(base, base + count);
  var_->setDomain(base, count);
  fast.free(base, bytes);
}

void ZovTransDomainIntVarI::setDomain(const ZovKSRIntSetI* set) {
  std::int64_t lo = getMin(), hi = getMax();
  bool found = false;
  std::int64_t s1 = 0, s2 = 0;
  // Relies on members coming in increasing order, so that s1 and s2 end up as the smallest and
  // largest member within the view's bounds.
  for (std::int64_t p = set->firstMember(); p >= 0;) {
    std::int64_t v = set->valueAt(p);
    if (v >= lo && v <= hi) {
      if (!found) s1 = v;
      s2 = v;
      found = true;
    }
    std::int64_t q = set->nextMember(p);
    if (q == p) break;
    p = q;
  }
  if (!found) manager_->fail();
  setRange(s1, s2);
  keepShown([set](std::int64_t s) { return set->containsValue(s); });
}

void ZovTransDomainIntVarI::setDomain(const ZovKSRIntVarI* e) {
  std::int64_t lo = std::max(getMin(), e->getMin()), hi = std::min(getMax(), e->getMax());
  if (lo > hi) manager_->fail();
  setRange(lo, hi);
  if (e->isInterval()) return;
  keepShown([e](std::int64_t s) { return e->isInDomain(s); });
}

void ZovTransDomainIntVarI::removeValues(const std::int64_t* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) removeValue(values[i]);
}

void ZovTransDomainIntVarI::removeValues(const ZovKSRIntSetI* set) {
  for (std::int64_t p = set->firstMember(); p >= 0;) {
    removeValue(set->valueAt(p));
    std::int64_t q = set->nextMember(p);
    if (q == p) break;
    p = q;
  }
}

// When base values merge, the view can be fixed while the base still has several values, and the
// base's value event would come too late. The wrapper listens to domain events and checks isFixed
// itself.
void ZovTransDomainIntVarI::whenValue(ZovKSRDemonI* demon) {
  if (merges())
    var_->whenDomain(manager_->make<TransDomainValueDemon>(this, demon));
  else
    var_->whenValue(demon);
}

// Base range events suffice only when the mapping keeps the order. With x1=0, x2=1, y1=10, y2=-5
// and base {0,1,3}, losing 1 moves the view's minimum from -5 to 3 while the base still spans
// 0..3.
void ZovTransDomainIntVarI::whenRange(ZovKSRDemonI* demon) {
  // y1 < y2 <= x2 shows the base in its own order, below every regular value.
  if (y1_ < y2_ && y2_ <= x2_)
    var_->whenRange(demon);
  else
    var_->whenDomain(demon);
}

ZovDomainIndexerI* ZovTransDomainIntVarI::makeIndexer() const {
  return manager_->make<TransDomainIndexer>(var_->makeIndexer(), y1_, y2_);
}

ZovDeltaIteratorI* ZovTransDomainIntVarI::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  return new (memory) TransDomainDeltaIterator(this, var_->makeDeltaIterator(innerSlot(memory)), false);
}

// Uses the base's whole delta, because a lost base bound can be a hole of the view: if 0 is shown
// as 5 and base {0,3,9} loses 0, then 5 lies between the view's bounds 3 and 9.
ZovDeltaIteratorI* ZovTransDomainIntVarI::makeHoleIterator(void* memory) const {
  if (!memory) return nullptr;
  return new (memory) TransDomainDeltaIterator(this, var_->makeDeltaIterator(innerSlot(memory)), true);
}
