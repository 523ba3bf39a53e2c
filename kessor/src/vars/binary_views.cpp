/*
 * Presents a 0-1 variable b as 1 - b or as k·b by translating each request into one on var_ and
 * each answer back. The proxy methods hand status queries, demons and callbacks to var_ unchanged.
 * Where the views split cases they use state(): 0 or 1 means b is fixed to that value, 2 means it
 * is open. When a view itself sees that none of its values can satisfy a request, it calls
 * manager_->fail().
 */
#include <algorithm>
#include <new>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_views.h"

ZovProxyBinaryVarI::ZovProxyBinaryVarI(ZovBinaryVarI* var, const char* name)
    : ZovKSRIntVarI(var->getManager()), var_(var) {
  if (name) setName(name);
}

bool ZovProxyBinaryVarI::isProcessing() const { return var_->isProcessing(); }
bool ZovProxyBinaryVarI::isIdle() const { return var_->isIdle(); }
std::int64_t ZovProxyBinaryVarI::getSizeBefore() const { return var_->getSizeBefore(); }
void ZovProxyBinaryVarI::whenValue(ZovKSRDemonI* demon) { var_->whenValue(demon); }
void ZovProxyBinaryVarI::whenRange(ZovKSRDemonI* demon) { var_->whenRange(demon); }
void ZovProxyBinaryVarI::whenDomain(ZovKSRDemonI* demon) { var_->whenDomain(demon); }
void ZovProxyBinaryVarI::addCallback(const ZovCallbackEntry& entry) { var_->addCallback(entry); }
bool ZovProxyBinaryVarI::hasCallback(const ZovCallbackEntry& entry) const { return var_->hasCallback(entry); }
void ZovProxyBinaryVarI::removeCallback(const ZovCallbackEntry& entry) { var_->removeCallback(entry); }
void ZovProxyBinaryVarI::removeCallbackIfPresent(const ZovCallbackEntry& entry) {
  var_->removeCallbackIfPresent(entry);
}
ZovDeltaIteratorI* ZovProxyBinaryVarI::makeHoleIterator(void* memory) const {
  return memory ? new (memory) ZovEmptyDeltaIterator() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// 1 - b

void ZovNotBinaryVarI::display(std::ostream& os) const { os << "(" << 1 << " - " << *var_ << ") "; }
void ZovNotBinaryVarI::setValue(std::int64_t v) { var_->setValue(1 - v); }
// A minimum on the view is a maximum on b: setMin(1) becomes b <= 0. Bounds of 0 or less exclude
// nothing and are dropped.
void ZovNotBinaryVarI::setMin(std::int64_t v) {
  if (v > 0) var_->setMax(1 - v);
}
void ZovNotBinaryVarI::setMax(std::int64_t v) {
  if (v == 0)
    var_->setMin(1);
  else if (v < 0)
    manager_->fail();
}
// The sides swap, since a <= 1 - b <= c means 1 - c <= b <= 1 - a; [1, 1] here is [0, 0] for b. An
// a below 1 excludes nothing, so the upper bound passed on is capped at 1.
void ZovNotBinaryVarI::setRange(std::int64_t a, std::int64_t c) {
  if (c < 0) manager_->fail();
  var_->setRange(1 - c, a < 1 ? 1 : 1 - a);
}
bool ZovNotBinaryVarI::isInDomain(std::int64_t v) const { return var_->isInDomain(1 - v); }
std::int64_t ZovNotBinaryVarI::getNextValue(std::int64_t v) const { return 1 - var_->getPreviousValue(1 - v); }
std::int64_t ZovNotBinaryVarI::getPreviousValue(std::int64_t v) const { return 1 - var_->getNextValue(1 - v); }
void ZovNotBinaryVarI::removeValue(std::int64_t v) { var_->removeValue(1 - v); }
void ZovNotBinaryVarI::removeRange(std::int64_t a, std::int64_t c) { var_->removeRange(1 - c, 1 - a); }
void ZovNotBinaryVarI::removeValues(const std::int64_t* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) var_->removeValue(1 - values[i]);
}
void ZovNotBinaryVarI::removeValues(const ZovKSRIntSetI* set) {
  // The walk ends on a negative position, or when nextMember returns the position it was given.
  for (std::int64_t p = set->firstMember(); p >= 0;) {
    var_->removeValue(1 - set->valueAt(p));
    std::int64_t q = set->nextMember(p);
    if (q == p) break;
    p = q;
  }
}
void ZovNotBinaryVarI::setDomain(const std::int64_t* values, std::int64_t n) {
  setDomain(manager_->make<ZovKSRIntSetI>(manager_, n, values, true));
}
// Finds the smallest and largest view values the set allows and narrows b to them in one call.
// With b open and the set {1, 7}, only 1 is found, so b gets the range [0, 0].
void ZovNotBinaryVarI::setDomain(const ZovKSRIntSetI* set) {
  std::int64_t lo = 1 - var_->getMax(), hi = 1 - var_->getMin();
  bool found = false;
  std::int64_t s1 = 0, s2 = 0;
  for (std::int64_t v = lo; v <= hi; ++v) {
    if (!set->containsValue(v)) continue;
    if (!found) s1 = v;
    s2 = v;
    found = true;
  }
  if (!found) manager_->fail();
  var_->setRange(1 - s2, 1 - s1);
  for (std::int64_t y = var_->getMin(); y <= var_->getMax(); ++y)
    if (!set->containsValue(1 - y)) var_->removeValue(y);
}
// Intersects the bounds first; the smaller maximum gives the lower bound for b because the sides
// swap. An interval has no holes, so the bounds alone are then enough.
void ZovNotBinaryVarI::setDomain(const ZovKSRIntVarI* e) {
  var_->setRange(1 - std::min(e->getMax(), 1 - var_->getMin()), 1 - std::max(1 - var_->getMax(), e->getMin()));
  if (e->isInterval()) return;
  for (std::int64_t y = var_->getMin(); y <= var_->getMax(); ++y)
    if (!e->isInDomain(1 - y)) var_->removeValue(y);
}
namespace {
// The 0-1 indexer's tables, sized 2 - byte 1 / 2.
class NotBinaryIndexer : public ZovBinaryVarIndexerI {
public:
  using ZovBinaryVarIndexerI::ZovBinaryVarIndexerI;
  std::int64_t getSize() const override { return 2 - getValue(1) / 2; }
};
}  // namespace

// An open b starts the table with view values 1 and 0. A fixed b starts it with the one value
// left, 1 - b, and puts 2 in the next slot, from which getSize() derives a size of 1.
ZovDomainIndexerI* ZovNotBinaryVarI::makeIndexer() const {
  std::int64_t s = state();
  if (s == 2) return manager_->make<NotBinaryIndexer>(1, 0, 1, 0);
  if (s == 1) return manager_->make<NotBinaryIndexer>(0, 2, 0, 2);
  return manager_->make<NotBinaryIndexer>(1, 2, 2, 0);
}
// With b fixed to s the view stands at 1 - s, so the value it lost is s itself and needs no flip.
ZovDeltaIteratorI* ZovNotBinaryVarI::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  return new (memory) ZovBinaryVarIDeltaIterator(state() == 2 ? -1 : state());
}

// ---------------------------------------------------------------------------------------------
// k·b

void ZovIntMulPosBoolVarI::display(std::ostream& os) const { os << "(" << *var_ << " * " << k_ << ") "; }

void ZovIntMulPosBoolVarI::setValue(std::int64_t v) {
  std::int64_t s = state();
  if (s != 2) {
    if (v != s * k_) manager_->fail();
    return;
  }
  if (v == k_)
    var_->fix(1);
  else if (v == 0)
    var_->fix(0);
  else
    manager_->fail();
}

// An open view has only 0 and k_, so any minimum from 1 to k_ fixes b to 1. With k_ = 5, setMin(2)
// raises the minimum to 5.
void ZovIntMulPosBoolVarI::setMin(std::int64_t v) {
  std::int64_t s = state();
  if (s != 2) {
    if (v > s * k_) manager_->fail();
    return;
  }
  if (v > k_) manager_->fail();
  if (v > 0) var_->fix(1);
}

void ZovIntMulPosBoolVarI::setMax(std::int64_t v) {
  std::int64_t s = state();
  if (s != 2) {
    if (v < s * k_) manager_->fail();
    return;
  }
  if (v < 0) manager_->fail();
  if (v < k_) var_->fix(0);
}

// Rounding inward keeps exactly the values of b whose product lies in [a, c]. With k_ = 5, [-3, 4]
// becomes [0, 0] and [1, 7] becomes [1, 1]. This needs a positive k_.
void ZovIntMulPosBoolVarI::setRange(std::int64_t a, std::int64_t c) {
  var_->setRange(ZovCeilDiv(a, k_), ZovFloorDiv(c, k_));
}

// While b is open the domain is {0, k_}, which has a gap for k_ above 1.
bool ZovIntMulPosBoolVarI::isInterval() const { return var_->isFixed(); }

bool ZovIntMulPosBoolVarI::isInDomain(std::int64_t v) const {
  std::int64_t s = state();
  return s == 2 ? (v == 0 || v == k_) : v == s * k_;
}

// Gives the least view value above v, or v itself if there is none. With k_ = 5 and b open, -2
// gives 0, 0 gives 5 and 5 gives 5.
std::int64_t ZovIntMulPosBoolVarI::getNextValue(std::int64_t v) const {
  std::int64_t s = state();
  if (s == 0) return v < 0 ? 0 : v;
  if (s == 1) return v < k_ ? k_ : v;
  return v < 0 ? 0 : (v < k_ ? k_ : v);
}

std::int64_t ZovIntMulPosBoolVarI::getPreviousValue(std::int64_t v) const {
  std::int64_t s = state();
  if (s == 0) return v > 0 ? 0 : v;
  if (s == 1) return v > k_ ? k_ : v;
  return v > k_ ? k_ : (v > 0 ? 0 : v);
}

void ZovIntMulPosBoolVarI::removeValue(std::int64_t v) {
  std::int64_t s = state();
  if (s == 0) {
    if (v == 0) manager_->fail();
  } else if (s == 1) {
    if (v == k_) manager_->fail();
  } else if (v == 0) {
    var_->setValue(1);
  } else if (v == k_) {
    var_->setValue(0);
  }
}

// Only the fate of 0 and k_ matters. With k_ = 5, removing [3, 9] keeps 0 and drops 5, so an open
// b becomes 0.
void ZovIntMulPosBoolVarI::removeRange(std::int64_t a, std::int64_t c) {
  if (c < a) return;
  keep(!(a <= 0 && 0 <= c), !(a <= k_ && k_ <= c));
}

void ZovIntMulPosBoolVarI::removeValues(const std::int64_t* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (values[i] == 0 || values[i] == k_) var_->removeValue(values[i] / k_);
}

void ZovIntMulPosBoolVarI::removeValues(const ZovKSRIntSetI* set) {
  keep(!set->containsValue(0), !set->containsValue(k_));
}

// The flags say whether 0 and k_ may stay. For a fixed b only the flag of its current value
// counts. For an open b, losing both fails, losing one fixes b to the other, and losing none
// changes nothing.
void ZovIntMulPosBoolVarI::keep(bool zero, bool k) {
  std::int64_t s = state();
  if (s == 0) {
    if (!zero) manager_->fail();
  } else if (s == 1) {
    if (!k) manager_->fail();
  } else if (!zero && !k) {
    manager_->fail();
  } else if (!zero) {
    var_->setValue(1);
  } else if (!k) {
    var_->setValue(0);
  }
}

void ZovIntMulPosBoolVarI::setDomain(const std::int64_t* values, std::int64_t n) {
  bool zero = false, k = false;
  for (std::int64_t i = 0; i < n && !(zero && k); ++i) {
    zero = zero || values[i] == 0;
    k = k || values[i] == k_;
  }
  keep(zero, k);
}

void ZovIntMulPosBoolVarI::setDomain(const ZovKSRIntSetI* set) { keep(set->containsValue(0), set->containsValue(k_)); }

void ZovIntMulPosBoolVarI::setDomain(const ZovKSRIntVarI* e) { keep(e->isInDomain(0), e->isInDomain(k_)); }

namespace {
// Holds the values at index 0 and 1, then the index of 0 and the index of k_, with 2 * k_ in slots
// that have no meaning. The second entry also gives the size: k_ yields 3 - 1 = 2, and 2 * k_
// yields 3 - 2 = 1.
class MulBoolIndexer : public ZovDomainIndexerI {
public:
  MulBoolIndexer(std::int64_t k, std::int64_t e0, std::int64_t e1, std::int64_t e2, std::int64_t e3)
      : k_(k), e_{e0, e1, e2, e3} {}
  std::int64_t getValue(std::int64_t i) const override { return e_[i]; }
  std::int64_t getIndex(std::int64_t v) const override { return v == 0 ? e_[2] : e_[3]; }
  std::int64_t getSize() const override { return 3 - e_[1] / k_; }

private:
  std::int64_t k_;
  std::int64_t e_[4];
};

// Yields k once when b = 0, 0 once when b = 1, nothing while b is open.
class MulBoolDeltaIterator : public ZovDeltaIteratorI {
public:
  MulBoolDeltaIterator(std::int64_t value, std::int64_t k) : value_(value), k_(k) {}
  bool next(std::int64_t& v) override {
    if (value_ == -1) return false;
    v = value_ * k_;
    value_ = -1;
    return true;
  }

private:
  std::int64_t value_;
  std::int64_t k_;
};
}  // namespace

ZovDomainIndexerI* ZovIntMulPosBoolVarI::makeIndexer() const {
  std::int64_t s = state();
  if (s == 2) return manager_->make<MulBoolIndexer>(k_, 0, k_, 0, 1);
  if (s == 1) return manager_->make<MulBoolIndexer>(k_, k_, 2 * k_, 2 * k_, 0);
  return manager_->make<MulBoolIndexer>(k_, 0, 2 * k_, 0, 2 * k_);
}

ZovDeltaIteratorI* ZovIntMulPosBoolVarI::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  std::int64_t s = state();
  // 1 - s is the value b lost, which next() scales by k_.
  return new (memory) MulBoolDeltaIterator(s == 2 ? -1 : 1 - s, k_);
}
