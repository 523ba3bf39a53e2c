/*
 * Presents variables that store no domain of their own: a view turns each request on its value
 * into one on the variable behind it, through y + c, c - y, y * k or y * y, and maps the answers
 * back. Domain filtering takes two steps, first tightening the variable's range, then walking its
 * remaining values and removing those whose image is refused. Iterators and indexers wrap the
 * variable's own ones, the iterators being built slot by slot in one block supplied by the caller.
 * The factory functions pick the view class from the type of x and the constant, and sometimes
 * need no new view at all.
 */
#include "zovp/vars/int_views.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>
#include <type_traits>

#include "zovp/kernel/linear_row.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/int_set.h"

// The view's constant is a value, not an infinity: only a bound at an end of the range is one, and
// it leaves the variable unbounded on that side. A constant of plus or minus the largest integer
// moves the bound exactly.
std::int64_t ZovViewLower(std::int64_t l, std::int64_t c) {
  // For a view y + c, the request view >= l becomes y >= l - c: l = 5 and c = 3 give y >= 2. The
  // subtraction runs in 128 bits because l - c can leave 64 bits when c is near an end of the
  // range.
  return l <= -ZovIntMax ? -ZovIntMax : ZovLowerBoundOf(static_cast<__int128>(l) - c);
}
std::int64_t ZovViewUpper(std::int64_t u, std::int64_t c) {
  return u >= ZovIntMax ? ZovIntMax : ZovUpperBoundOf(static_cast<__int128>(u) - c);
}
// For a view c - y, the request view >= l becomes y <= c - l, so a lower bound turns into an upper
// one: c = 10 and l = 3 give y <= 7. An open lower side must therefore come out as an open upper
// side, hence the change of sign on ZovIntMax.
std::int64_t ZovViewUpperFromLower(std::int64_t l, std::int64_t c) {
  return l <= -ZovIntMax ? ZovIntMax : ZovUpperBoundOf(static_cast<__int128>(c) - l);
}
// The mirror case: view <= u becomes y >= c - u, so c = 10 and u = 8 give y >= 2.
std::int64_t ZovViewLowerFromUpper(std::int64_t u, std::int64_t c) {
  return u >= ZovIntMax ? -ZovIntMax : ZovLowerBoundOf(static_cast<__int128>(c) - u);
}

namespace {
// Takes a value of the variable to the value of the view. Sub and Opp share the form c - y, and
// ZovMakeSubtractedVar builds Opp with c = 0.
template <ZovViewKind K>
struct ViewMap {
  static constexpr bool Identity = false;
  std::int64_t c;
  std::int64_t operator()(std::int64_t y) const { return K == ZovViewKind::Add ? y + c : c - y; }
};

// Wraps the iterator of the viewed variable, built 64 bytes further on.
template <ZovViewKind K>
class WrappingIterator : public ZovDeltaIteratorI {
public:
  WrappingIterator(ZovDeltaIteratorI* inner, std::int64_t c) : inner_(inner), map_{c} {}
  bool next(std::int64_t& v) override {
    std::int64_t y;
    bool more = inner_->next(y);
    v = map_(y);
    return more;
  }

private:
  // Placed in the next slot of the same block and not deleted here, so the block must outlive both
  // iterators.
  ZovDeltaIteratorI* inner_;
  ViewMap<K> map_;
};

// Memory for the inner iterator of a wrapping iterator: the next slot of the caller's block.
void* intViewsInnerSlot(void* memory) { return static_cast<unsigned char*>(memory) + ZovDeltaIteratorI::Slot; }

// Keeps the inner indexer's positions and size and maps only the values, so for c - y the view's
// values run in the opposite order to the variable's. With c = 10, the view value 3 has the index
// of y = 7.
template <ZovViewKind K>
class WrappingIndexer : public ZovDomainIndexerI {
public:
  WrappingIndexer(ZovDomainIndexerI* inner, std::int64_t c) : inner_(inner), map_{c} {}
  std::int64_t getValue(std::int64_t i) const override { return map_(inner_->getValue(i)); }
  // f is its own inverse for c - y; y + c inverts to v - c.
  std::int64_t getIndex(std::int64_t v) const override {
    return inner_->getIndex(K == ZovViewKind::Add ? v - map_.c : map_.c - v);
  }
  std::int64_t getSize() const override { return inner_->getSize(); }

private:
  ZovDomainIndexerI* inner_;
  ViewMap<K> map_;
};

}  // namespace

template <class X, ZovViewKind K>
ZovAffineViewI<X, K>::ZovAffineViewI(X* var, std::int64_t c, const char* name) : ZovIntViewBaseI<X>(var, name), c_(c) {}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::display(std::ostream& os) const {
  if (K == ZovViewKind::Add)
    os << "(" << *var_ << " + " << c_ << ") ";
  else if (K == ZovViewKind::Sub)
    os << "(" << c_ << " - " << *var_ << ") ";
  else
    os << "-(" << *var_ << ") ";
}

// A decreasing view passes its minimum on as the variable's maximum: for 10 - y, setMin(4) becomes
// setMax(6) on y.
template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setMin(std::int64_t v) {
  if (Increasing)
    var_->setMin(ZovViewLower(v, c_));
  else
    var_->setMax(ZovViewUpperFromLower(v, c_));
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setMax(std::int64_t v) {
  if (Increasing)
    var_->setMax(ZovViewUpper(v, c_));
  else
    var_->setMin(ZovViewLowerFromUpper(v, c_));
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setRange(std::int64_t a, std::int64_t b) {
  // Both ends go down in one call, and a decreasing view swaps them: 10 - y in [2, 5] means y in
  // [5, 8].
  if (Increasing)
    var_->setRange(ZovViewLower(a, c_), ZovViewUpper(b, c_));
  else
    var_->setRange(ZovViewLowerFromUpper(b, c_), ZovViewUpperFromLower(a, c_));
}

// Tests the view's values but removes the variable's: keep receives f(y), while removeValue
// receives y.
template <class X, ZovViewKind K>
template <class Keep>
void ZovAffineViewI<X, K>::keepImages(Keep keep) {
  for (std::int64_t y = var_->getMin();;) {
    // The successor is read before y may be removed, while y is still a member to step from. At
    // the largest value getNextValue returns y itself, which ends the walk.
    std::int64_t n = var_->getNextValue(y);
    if (!keep(f(y))) var_->removeValue(y);
    if (n == y) break;
    y = n;
  }
}

// Narrows to the smallest and largest set members within the view's bounds, then removes the gaps
// between them. For y + 10 with y in 0..5 and the set {3, 11, 14, 20}, the bounds are 10..15, so
// s1 = 11, s2 = 14 and y gets [1, 4]. The walk then removes 2 and 3, whose images 12 and 13 are
// not in the set.
template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setDomain(const ZovKSRIntSetI* set) {
  std::int64_t lo = getMin(), hi = getMax();
  bool found = false;
  std::int64_t s1 = 0, s2 = 0;
  // The loop runs over positions, not values. A negative first position means an empty set, and
  // nextMember returns the last position unchanged. s1 and s2 are the extremes only because
  // members come in increasing order.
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
  // Covers both an empty set and one with no member inside the bounds. The code below takes s1 and
  // s2 as real members, so it relies on fail() not coming back.
  if (!found) manager_->fail();
  if (Increasing)
    var_->setRange(s1 - c_, s2 - c_);
  else
    var_->setRange(c_ - s2, c_ - s1);
  keepImages([set](std::int64_t v) { return set->containsValue(v); });
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setDomain(const std::int64_t* values, std::int64_t n) {
  // With y + 0 the view and the variable have the same values, so the array can go down as it is.
  // Otherwise it is turned into a set first, which the filtering needs for its membership tests.
  if (K == ZovViewKind::Add && c_ == 0) {
    var_->setDomain(values, n);
    return;
  }
  setDomain(manager_->template make<ZovKSRIntSetI>(manager_, n, values, true));
}

// Intersects the bounds first and fails if they do not meet. When e has no holes the bounds say
// everything, so the walk over the values is left out.
template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setDomain(const ZovKSRIntVarI* e) {
  std::int64_t lo = std::max(getMin(), e->getMin()), hi = std::min(getMax(), e->getMax());
  if (lo > hi) manager_->fail();
  setRange(lo, hi);
  if (e->isInterval()) return;
  keepImages([e](std::int64_t v) { return e->isInDomain(v); });
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::removeValues(const std::int64_t* values, std::int64_t n) {
  // Each value has exactly one counterpart under y + c or c - y, so no test comes before the
  // removal, unlike for multiples and squares.
  for (std::int64_t i = 0; i < n; ++i) var_->removeValue(g(values[i]));
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::removeValues(const ZovKSRIntSetI* set) {
  for (std::int64_t p = set->firstMember(); p >= 0;) {
    var_->removeValue(g(set->valueAt(p)));
    std::int64_t q = set->nextMember(p);
    if (q == p) break;
    p = q;
  }
}

template <class X, ZovViewKind K>
ZovDomainIndexerI* ZovAffineViewI<X, K>::makeIndexer() const {
  return manager_->template make<WrappingIndexer<K>>(var_->makeIndexer(), c_);
}

// The iterator is built in the caller's memory, and null memory gives a null iterator. Over a
// ZovDomainIntVarI, the domain's iterator applies the map itself and one slot is enough. Otherwise
// the wrapper takes the first slot and the inner iterator starts in the next, so a view of a view
// of a domain variable uses two slots. The block must have been sized for the whole chain, as
// ZovKSRIntVarDeltaIterator does with getIteratorSlots().
template <class X, ZovViewKind K>
ZovDeltaIteratorI* ZovAffineViewI<X, K>::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  if constexpr (std::is_same_v<X, ZovDomainIntVarI>) {
    return new (memory) ZovDomainDeltaIterator<ViewMap<K>>(var_, ViewMap<K>{c_});
  } else {
    return new (memory) WrappingIterator<K>(var_->makeDeltaIterator(intViewsInnerSlot(memory)), c_);
  }
}

template <class X, ZovViewKind K>
ZovDeltaIteratorI* ZovAffineViewI<X, K>::makeHoleIterator(void* memory) const {
  if (!memory) return nullptr;
  if constexpr (std::is_same_v<X, ZovDomainIntVarI>) {
    return new (memory) ZovDomainHoleIterator<ViewMap<K>>(var_, ViewMap<K>{c_});
  } else {
    return new (memory) WrappingIterator<K>(var_->makeHoleIterator(intViewsInnerSlot(memory)), c_);
  }
}

// Adds k times the view to the row, expressed in the variable: k = 3 and the view 10 - y add -3·y
// and the constant 30. As k is a 128-bit value, k * c_ is also computed in 128 bits.
template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::addLinearTerms(ZovLinearRow& row, __int128 k) const {
  row.add(var_, Increasing ? k : -k);
  row.addConstant(k * c_);
}

// The member bodies are in this source file, so other files can link only against the combinations
// listed here. A new kind or variable type needs its own line.
template class ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Add>;
template class ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Add>;
template class ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Sub>;
template class ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Sub>;
template class ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Opp>;
template class ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Opp>;

namespace {
bool isDomainVar(ZovKSRIntVarI* x) { return ZovIsA<ZovDomainIntVarI>(x); }
}  // namespace

// A domain variable gets the view bound to its concrete type, whose iterators need no wrapper. A
// zero c still makes a new view, which carries the given name.
ZovKSRIntVarI* ZovMakeShiftedVar(ZovKSRIntVarI* x, std::int64_t c, const char* name) {
  ZovManagerI* m = x->getManager();
  if (isDomainVar(x)) return m->make<ZovIntAddDomainVarI>(static_cast<ZovDomainIntVarI*>(x), c, name);
  return m->make<ZovIntAddVarI>(x, c, name);
}

// Builds c - x. The order of the tests matters: c = 0 is settled first, so the negation of a
// ZovIntSubVarI stays a view on a view and is not folded as below.
ZovKSRIntVarI* ZovMakeSubtractedVar(ZovKSRIntVarI* x, std::int64_t c, const char* name) {
  ZovManagerI* m = x->getManager();
  if (c == 0) {
    if (isDomainVar(x)) return m->make<ZovIntOppDomainVarI>(static_cast<ZovDomainIntVarI*>(x), 0, name);
    return m->make<ZovIntOppVarI>(x, 0, name);
  }
  if (c == 1 && ZovIsA<ZovBinaryVarI>(x)) return m->make<ZovNotBinaryVarI>(static_cast<ZovBinaryVarI*>(x), name);
  // 1 - (1 - b) is b, so the binary variable itself is returned and name is not used.
  if (c == 1 && ZovIsA<ZovNotBinaryVarI>(x)) return static_cast<ZovNotBinaryVarI*>(x)->getVar();
  // c - (d - y) equals y + (c - d), so the two views fold into one shift on y: 10 - (4 - y)
  // becomes y + 6. This keeps the chain, and the iterator slots it needs, short.
  if (ZovIsA<ZovIntSubVarI>(x)) {
    auto* s = static_cast<ZovIntSubVarI*>(x);
    return ZovMakeShiftedVar(s->getVar(), c - s->getConstant(), name);
  }
  if (isDomainVar(x)) return m->make<ZovIntSubDomainVarI>(static_cast<ZovDomainIntVarI*>(x), c, name);
  return m->make<ZovIntSubVarI>(x, c, name);
}

// ---------------------------------------------------------------------------------------------
// Positive multiples

namespace {
// Maps the inner iterator's values through y·k or y·y.
template <class F>
class MappingIterator : public ZovDeltaIteratorI {
public:
  MappingIterator(ZovDeltaIteratorI* inner, F f) : inner_(inner), f_(f) {}
  // The inner value is mapped only when there is one (an unset value must not be computed with).
  bool next(std::int64_t& v) override {
    std::int64_t y;
    if (!inner_->next(y)) return false;
    v = f_(y);
    return true;
  }

private:
  ZovDeltaIteratorI* inner_;
  F f_;
};

struct TimesMap {
  static constexpr bool Identity = false;
  std::int64_t k;
  std::int64_t operator()(std::int64_t y) const { return y * k; }
};
// Has no Identity member, unlike the other maps: it is handed only to MappingIterator, which does
// not read one.
struct SquareMap {
  std::int64_t operator()(std::int64_t y) const { return y * y; }
};

class MulIndexer : public ZovDomainIndexerI {
public:
  MulIndexer(ZovDomainIndexerI* inner, std::int64_t k) : inner_(inner), k_(k) {}
  std::int64_t getValue(std::int64_t i) const override { return inner_->getValue(i) * k_; }
  // v must be a multiple of k_. The division drops the remainder, so with k_ = 3 both 12 and 13
  // would give the index of 4.
  std::int64_t getIndex(std::int64_t v) const override { return inner_->getIndex(v / k_); }
  std::int64_t getSize() const override { return inner_->getSize(); }

private:
  ZovDomainIndexerI* inner_;
  std::int64_t k_;
};

class SquareIndexer : public ZovDomainIndexerI {
public:
  explicit SquareIndexer(ZovDomainIndexerI* inner) : inner_(inner) {}
  std::int64_t getValue(std::int64_t i) const override {
    std::int64_t r = inner_->getValue(i);
    return r * r;
  }
  std::int64_t getIndex(std::int64_t v) const override {
    return inner_->getIndex(static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(v)))));
  }
  std::int64_t getSize() const override { return inner_->getSize(); }

private:
  ZovDomainIndexerI* inner_;
};

// Walks the members of a set in increasing order.
template <class F>
void forEachMember(const ZovKSRIntSetI* set, F f) {
  for (std::int64_t p = set->firstMember(); p >= 0;) {
    f(set->valueAt(p));
    std::int64_t q = set->nextMember(p);
    if (q == p) break;
    p = q;
  }
}

// Removes every value y of x for which keep(y) is false, walking upwards.
template <class Keep>
void keepValues(ZovKSRIntVarI* x, Keep keep) {
  for (std::int64_t y = x->getMin();;) {
    std::int64_t n = x->getNextValue(y);
    if (!keep(y)) x->removeValue(y);
    if (n == y) break;
    y = n;
  }
}
}  // namespace

// k must be positive: the methods divide by it, and they map the lower bound to the lower bound
// and the upper to the upper, which a negative factor would reverse.
template <class X>
ZovMulPosViewI<X>::ZovMulPosViewI(X* var, std::int64_t k, const char* name) : ZovIntViewBaseI<X>(var, name), k_(k) {}

template <class X>
void ZovMulPosViewI<X>::display(std::ostream& os) const {
  os << "(" << *var_ << " * " << k_ << ") ";
}

template <class X>
void ZovMulPosViewI<X>::setValue(std::int64_t v) {
  // A value that is no multiple of k_ cannot be reached: with k_ = 3, 7 fails and -6 sets the
  // variable to -2.
  if (v % k_ != 0) manager_->fail();
  var_->setValue(v / k_);
}

template <class X>
void ZovMulPosViewI<X>::setDomain(const std::int64_t* values, std::int64_t n) {
  setDomain(manager_->template make<ZovKSRIntSetI>(manager_, n, values, true));
}

// Rounds the outermost usable members inwards to multiples, then removes the values between whose
// product is not in the set. With k_ = 3, y in 0..5 and the set {4, 9, 14}, s1 = 4 and s2 = 14
// give y in [2, 4]. The walk then removes 2 and 4, as 6 and 12 are not members, and leaves y = 3.
template <class X>
void ZovMulPosViewI<X>::setDomain(const ZovKSRIntSetI* set) {
  std::int64_t lo = getMin(), hi = getMax();
  bool found = false;
  std::int64_t s1 = 0, s2 = 0;
  forEachMember(set, [&](std::int64_t v) {
    if (v < lo || v > hi) return;
    if (!found) s1 = v;
    s2 = v;
    found = true;
  });
  if (!found) manager_->fail();
  var_->setRange(ZovCeilDiv(s1, k_), ZovFloorDiv(s2, k_));
  keepValues(var_, [&](std::int64_t y) { return set->containsValue(y * k_); });
}

template <class X>
void ZovMulPosViewI<X>::setDomain(const ZovKSRIntVarI* e) {
  // Unlike the affine version, this has no test of its own for bounds that do not meet: the lower
  // end may then exceed the upper, and var_->setRange receives the range as it is. With k_ = 4, a
  // view in 0..20 and e in 3..18, y gets [1, 4].
  var_->setRange(ZovCeilDiv(std::max(getMin(), e->getMin()), k_), ZovFloorDiv(std::min(getMax(), e->getMax()), k_));
  if (e->isInterval()) return;
  keepValues(var_, [&](std::int64_t y) { return e->isInDomain(y * k_); });
}

template <class X>
void ZovMulPosViewI<X>::removeValues(const std::int64_t* values, std::int64_t n) {
  // Values that are no multiples of k_ were never in the view's domain. They must be skipped, as
  // the division would otherwise remove a neighbour: with k_ = 3, 7 would take out y = 2.
  for (std::int64_t i = 0; i < n; ++i)
    if (values[i] % k_ == 0) var_->removeValue(values[i] / k_);
}

template <class X>
void ZovMulPosViewI<X>::removeValues(const ZovKSRIntSetI* set) {
  forEachMember(set, [&](std::int64_t v) {
    if (v % k_ == 0) var_->removeValue(v / k_);
  });
}

template <class X>
ZovDomainIndexerI* ZovMulPosViewI<X>::makeIndexer() const {
  return manager_->template make<MulIndexer>(var_->makeIndexer(), k_);
}

template <class X>
ZovDeltaIteratorI* ZovMulPosViewI<X>::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  if constexpr (std::is_same_v<X, ZovDomainIntVarI>)
    return new (memory) ZovDomainDeltaIterator<TimesMap>(var_, TimesMap{k_});
  else
    return new (memory) MappingIterator<TimesMap>(var_->makeDeltaIterator(intViewsInnerSlot(memory)), TimesMap{k_});
}

template <class X>
ZovDeltaIteratorI* ZovMulPosViewI<X>::makeHoleIterator(void* memory) const {
  if (!memory) return nullptr;
  if constexpr (std::is_same_v<X, ZovDomainIntVarI>)
    return new (memory) ZovDomainHoleIterator<TimesMap>(var_, TimesMap{k_});
  else
    return new (memory) MappingIterator<TimesMap>(var_->makeHoleIterator(intViewsInnerSlot(memory)), TimesMap{k_});
}

template <class X>
void ZovMulPosViewI<X>::addLinearTerms(ZovLinearRow& row, __int128 k) const {
  // k times y * k_ is one term without a constant. The product is taken in 128 bits, k being that
  // wide.
  row.add(var_, k * k_);
}

template class ZovMulPosViewI<ZovKSRIntVarI>;
template class ZovMulPosViewI<ZovDomainIntVarI>;

// ---------------------------------------------------------------------------------------------
// Squares

ZovIntPosSquareVarI::ZovIntPosSquareVarI(ZovKSRIntVarI* var, const char* name)
    : ZovIntViewBaseI<ZovKSRIntVarI>(var, name) {}

void ZovIntPosSquareVarI::display(std::ostream& os) const { os << "ZovSquare(" << *var_ << ") "; }

// The roots are exact integer roots: a rounded root squared may leave 64 bits near their top.
std::int64_t ZovIntPosSquareVarI::exactRoot(std::int64_t v) {
  // -1 can mark "no exact root" because a real root is never negative: 49 gives 7, while 50 and -4
  // give -1. Callers test the sign before using the result.
  if (v < 0) return -1;
  const std::int64_t r = ZovIntSqrtFloor(v);
  return r * r == v ? r : -1;
}

void ZovIntPosSquareVarI::setValue(std::int64_t v) {
  std::int64_t r = exactRoot(v);
  if (r < 0) manager_->fail();
  var_->setValue(r);
}

void ZovIntPosSquareVarI::setMin(std::int64_t v) {
  // A square is never below zero, so a negative minimum demands nothing. Otherwise the root is
  // rounded up: v = 10 needs y >= 4, since 3 * 3 is too small.
  if (v < 0) return;
  var_->setMin(ZovIntSqrtCeil(v));
}

void ZovIntPosSquareVarI::setMax(std::int64_t v) {
  // No square is negative, so the request cannot be met. Otherwise the root is rounded down: v =
  // 10 allows y up to 3.
  if (v < 0) manager_->fail();
  var_->setMax(ZovIntSqrtFloor(v));
}

bool ZovIntPosSquareVarI::isInDomain(std::int64_t v) const {
  // ZovIntMax is refused too, since as a bound it can stand for an open end and not for a value.
  if (v < 0 || v > ZovIntMax - 1) return false;
  std::int64_t r = exactRoot(v);
  return r >= 0 && var_->isInDomain(r);
}

// v need not be a square of the domain. Below the smallest square the answer is that square, and
// from the largest one on it is v itself, the sign that nothing follows. Between them r becomes
// the root rounded down. With y in {2, 3, 6} and v = 15, rounding gives 4, the correction gives 3,
// and the value after 3 is 6, so the result is 36.
std::int64_t ZovIntPosSquareVarI::getNextValue(std::int64_t v) const {
  std::int64_t m = var_->getMin(), n = var_->getMax();
  if (v < m * m) return m * m;
  if (v >= n * n) return v;
  auto r = static_cast<std::int64_t>(std::floor(std::sqrt(static_cast<double>(v)) + 0.5));
  if (r * r > v) --r;
  std::int64_t y = var_->getNextValue(r);
  return y * y;
}

std::int64_t ZovIntPosSquareVarI::getPreviousValue(std::int64_t v) const {
  std::int64_t n = var_->getMax();
  if (v < 1) return v;
  if (n * n < v) return n * n;
  auto r = static_cast<std::int64_t>(std::floor(std::sqrt(static_cast<double>(v)) + 0.5));
  // Here the root must be rounded up, or a square just below v would be missed. With y in {2, 3,
  // 6} and v = 10, r goes from 3 to 4, the value before 4 is 3, and the result is 9.
  if (r * r < v) ++r;
  std::int64_t y = var_->getPreviousValue(r);
  return y * y;
}

bool ZovIntPosSquareVarI::isInDelta(std::int64_t v) const {
  std::int64_t r = exactRoot(v);
  return r >= 0 && var_->isInDelta(r);
}

void ZovIntPosSquareVarI::removeValue(std::int64_t v) {
  std::int64_t r = exactRoot(v);
  if (r >= 0) var_->removeValue(r);
}

void ZovIntPosSquareVarI::removeValues(const std::int64_t* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) removeValue(values[i]);
}

void ZovIntPosSquareVarI::removeValues(const ZovKSRIntSetI* set) {
  forEachMember(set, [&](std::int64_t v) {
    if (v < 0) return;
    std::int64_t r = ZovIntSqrtCeil(v);
    if (r * r == v) var_->removeValue(r);
  });
}

void ZovIntPosSquareVarI::setDomain(const std::int64_t* values, std::int64_t n) {
  setDomain(manager_->make<ZovKSRIntSetI>(manager_, n, values, true));
}

template <class Keep>
void ZovIntPosSquareVarI::keepSquares(Keep keep) {
  keepValues(var_, [&](std::int64_t y) { return keep(y * y); });
}

// An empty set raises an error here, while the other views fail on it. A negative lower end
// becomes -1, which excludes no root, and a negative upper end becomes -1, which leaves no
// non-negative root. The set {-4, 9, 30} gives the range [-1, 5], and the walk then keeps only y =
// 3.
void ZovIntPosSquareVarI::setDomain(const ZovKSRIntSetI* set) {
  std::int64_t first = set->firstMember();
  if (first < 0) ZovRaiseEmptySetError(manager_, "getMin");
  std::int64_t lo = set->valueAt(first), hi = set->valueAt(set->lastMember());
  var_->setRange(lo < 0 ? -1 : ZovIntSqrtCeil(lo), hi < 0 ? -1 : ZovIntSqrtFloor(hi));
  keepSquares([set](std::int64_t v) { return set->containsValue(v); });
}

void ZovIntPosSquareVarI::setDomain(const ZovKSRIntVarI* e) {
  std::int64_t lo = e->getMin(), hi = e->getMax();
  var_->setRange(lo < 0 ? -1 : ZovIntSqrtCeil(lo), hi < 0 ? -1 : ZovIntSqrtFloor(hi));
  // There is no shortcut when e is an interval: the values left in the range are tested one by one
  // in that case too.
  keepSquares([e](std::int64_t v) { return e->isInDomain(v); });
}

ZovDomainIndexerI* ZovIntPosSquareVarI::makeIndexer() const {
  return manager_->make<SquareIndexer>(var_->makeIndexer());
}

ZovDeltaIteratorI* ZovIntPosSquareVarI::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  // The wrapper is used even over a domain variable, because this view holds it as a plain
  // ZovKSRIntVarI. The inner iterator therefore takes at least one more slot.
  return new (memory) MappingIterator<SquareMap>(var_->makeDeltaIterator(intViewsInnerSlot(memory)), {});
}

ZovDeltaIteratorI* ZovIntPosSquareVarI::makeHoleIterator(void* memory) const {
  if (!memory) return nullptr;
  return new (memory) MappingIterator<SquareMap>(var_->makeHoleIterator(intViewsInnerSlot(memory)), {});
}

// Builds x * k for k >= 0. The factors 1 and 0 need no view: they return x itself or the manager's
// constant, and name is then not used.
ZovKSRIntVarI* ZovMakeScaledVar(ZovKSRIntVarI* x, std::int64_t k, const char* name) {
  ZovManagerI* m = x->getManager();
  if (k == 1) return x;
  if (k == 0) return m->getNullIntConst();
  if (ZovIsA<ZovBinaryVarI>(x)) return m->make<ZovIntMulPosBoolVarI>(static_cast<ZovBinaryVarI*>(x), k, name);
  if (isDomainVar(x)) return m->make<ZovIntMulPosDomainVarI>(static_cast<ZovDomainIntVarI*>(x), k, name);
  return m->make<ZovIntMulPosVarI>(x, k, name);
}

// x must not take negative values. The view works with the non-negative root alone, so a value
// such as -3 would not be found from its square 9, and the smallest y would not give the smallest
// square.
ZovKSRIntVarI* ZovMakePosSquareVar(ZovKSRIntVarI* x, const char* name) {
  return x->getManager()->make<ZovIntPosSquareVarI>(x, name);
}
