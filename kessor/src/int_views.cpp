/*
 * Shows an integer variable y as y + c, c - y or -y without giving the view a domain of its own:
 * bounds, removals and domains set on the view are translated and carried out on the viewed
 * variable. The four bound functions do this translation and keep unbounded sides unbounded. Views
 * can be stacked, so indexers and iterators wrap those of the variable below, and the depth of the
 * chain decides where the inner iterators are built. The factory functions pick the view class and
 * fold a subtraction of a subtraction into one shift.
 */
#include "zovp/int_views.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <type_traits>

#include "zovp/binary_var.h"
#include "zovp/domain_int_var.h"
#include "zovp/int_set.h"
#include "zovp/manager.h"

namespace {
std::int64_t clamp(std::int64_t v) { return v > ZovIntMax ? ZovIntMax : (v < -ZovIntMax ? -ZovIntMax : v); }
// a - b and a + b where the result may leave 64 bits only when the engine range is left already.
std::int64_t saturatedSub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // If a positive a overflows, b was negative and the true result is too large; with a negative a
  // it is too small. So the sign of a picks the bound to return.
  if (__builtin_sub_overflow(a, b, &r)) return a > 0 ? ZovIntMax : -ZovIntMax;
  return clamp(r);
}
}  // namespace

// Turns view >= l into a bound on y for view = y + c: l = 10 and c = 3 give y >= 7. A lower bound
// at or below -ZovIntMax means unbounded and must stay so, because subtracting c would make a
// finite bound of it.
std::int64_t ZovViewLower(std::int64_t l, std::int64_t c) {
  return l <= -ZovIntMax || c >= ZovIntMax ? -ZovIntMax : saturatedSub(l, c);
}
std::int64_t ZovViewUpper(std::int64_t u, std::int64_t c) {
  return u >= ZovIntMax || c <= -ZovIntMax ? ZovIntMax : saturatedSub(u, c);
}
// For view = c - y a lower bound on the view becomes an upper bound on y: view >= 2 with c = 10
// gives y <= 8. An unbounded side therefore comes back as +ZovIntMax here, and as -ZovIntMax in
// the mirrored function below.
std::int64_t ZovViewUpperFromLower(std::int64_t l, std::int64_t c) {
  return l <= -ZovIntMax || c >= ZovIntMax ? ZovIntMax : saturatedSub(c, l);
}
std::int64_t ZovViewLowerFromUpper(std::int64_t u, std::int64_t c) {
  return u >= ZovIntMax || c <= -ZovIntMax ? -ZovIntMax : saturatedSub(c, u);
}

namespace {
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
    // The value is mapped whatever the inner iterator returns, so that iterator has to write y on
    // every call, including the one that returns false.
    bool more = inner_->next(y);
    v = map_(y);
    return more;
  }

private:
  ZovDeltaIteratorI* inner_;
  ViewMap<K> map_;
};

// Positions are those of the inner indexer; only the values are translated, forwards in getValue
// and backwards in getIndex.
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

// Counts the views below the new one. A view directly on a domain variable has depth 0; over
// another variable the depth is one more than that of the generic view found there, or 1 when
// there is none.
template <class X>
std::int64_t depthOf(X* x) {
  if constexpr (std::is_same_v<X, ZovDomainIntVarI>) {
    return 0;
  } else {
    auto* v = x;
    std::int64_t t = v->getTypeInfo();
    if (t == ZovTypeIndexOf<ZovIntAddVarI>()) return static_cast<ZovIntAddVarI*>(v)->getDepth() + 1;
    if (t == ZovTypeIndexOf<ZovIntSubVarI>()) return static_cast<ZovIntSubVarI*>(v)->getDepth() + 1;
    if (t == ZovTypeIndexOf<ZovIntOppVarI>()) return static_cast<ZovIntOppVarI*>(v)->getDepth() + 1;
    return 1;
  }
}
}  // namespace

template <class X, ZovViewKind K>
ZovAffineViewI<X, K>::ZovAffineViewI(X* var, std::int64_t c, const char* name)
    : ZovKSRIntVarI(var->getManager()), var_(var), c_(c), depth_(depthOf(var)) {
  if (name) setName(name);
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::display(std::ostream& os) const {
  if (K == ZovViewKind::Add)
    os << "(" << *var_ << " + " << c_ << ") ";
  else if (K == ZovViewKind::Sub)
    os << "(" << c_ << " - " << *var_ << ") ";
  else
    os << "-(" << *var_ << ") ";
}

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

// A decreasing view swaps the two ends: with c = 10, the range 2..5 on the view becomes 5..8 on y.
template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setRange(std::int64_t a, std::int64_t b) {
  if (Increasing)
    var_->setRange(ZovViewLower(a, c_), ZovViewUpper(b, c_));
  else
    var_->setRange(ZovViewLowerFromUpper(b, c_), ZovViewUpperFromLower(a, c_));
}

// Removes from the viewed variable each value whose image the predicate rejects.
template <class X, ZovViewKind K>
template <class Keep>
void ZovAffineViewI<X, K>::keepImages(Keep keep) {
  for (std::int64_t y = var_->getMin();;) {
    // The successor is fetched before y may be removed, as it is looked up from y. getNextValue
    // returning y itself marks the last value.
    std::int64_t n = var_->getNextValue(y);
    if (!keep(f(y))) var_->removeValue(y);
    if (n == y) break;
    y = n;
  }
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setDomain(const ZovKSRIntSetI* set) {
  std::int64_t lo = getMin(), hi = getMax();
  bool found = false;
  std::int64_t s1 = 0, s2 = 0;
  // Finds the first and last members of the set inside the current bounds. They serve as minimum
  // and maximum below, which relies on nextMember going upwards; a negative first position means
  // an empty set, and a repeated position the end.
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
  // Narrowing the range first leaves keepImages only the gaps. With y + 3, a view in 4..12 and the
  // set {1, 5, 9}, y is cut to 2..6, and then 3, 4 and 5 go because 6, 7 and 8 are not in the set.
  if (Increasing)
    var_->setRange(s1 - c_, s2 - c_);
  else
    var_->setRange(c_ - s2, c_ - s1);
  keepImages([set](std::int64_t v) { return set->containsValue(v); });
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setDomain(const std::int64_t* values, std::int64_t n) {
  // With a shift of 0 the values are already those of the viewed variable, so no set needs to be
  // built.
  if (K == ZovViewKind::Add && c_ == 0) {
    var_->setDomain(values, n);
    return;
  }
  setDomain(manager_->make<ZovKSRIntSetI>(manager_, n, values, true));
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::setDomain(const ZovKSRIntVarI* e) {
  std::int64_t lo = std::max(getMin(), e->getMin()), hi = std::min(getMax(), e->getMax());
  if (lo > hi) manager_->fail();
  setRange(lo, hi);
  // An interval has no holes, so the common bounds say everything and the walk over the values is
  // spared.
  if (e->isInterval()) return;
  keepImages([e](std::int64_t v) { return e->isInDomain(v); });
}

template <class X, ZovViewKind K>
void ZovAffineViewI<X, K>::removeValues(const std::int64_t* values, std::int64_t n) {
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
  return manager_->make<WrappingIndexer<K>>(var_->makeIndexer(), c_);
}

template <class X, ZovViewKind K>
ZovDeltaIteratorI* ZovAffineViewI<X, K>::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  // Directly on a domain variable the map is built into the iterator, so one object is enough and
  // no inner memory is needed.
  if constexpr (std::is_same_v<X, ZovDomainIntVarI>) {
    return new (memory) ZovDomainDeltaIterator<ViewMap<K>>(var_, ViewMap<K>{c_});
  } else {
    // Chains deeper than the caller's block hold their inner iterators on the manager heap.
    void* inner = depth_ < 15 ? static_cast<unsigned char*>(memory) + ZovDeltaIteratorI::Slot : manager_->alloc(1024);
    return new (memory) WrappingIterator<K>(var_->makeDeltaIterator(inner), c_);
  }
}

template <class X, ZovViewKind K>
ZovDeltaIteratorI* ZovAffineViewI<X, K>::makeHoleIterator(void* memory) const {
  if (!memory) return nullptr;
  if constexpr (std::is_same_v<X, ZovDomainIntVarI>) {
    return new (memory) ZovDomainHoleIterator<ViewMap<K>>(var_, ViewMap<K>{c_});
  } else {
    // Same placement as in makeDeltaIterator. In a chain of depth 20, the views of depth 20 down
    // to 15 each take a new block for the iterator below them; from 14 down, the iterators follow
    // one another slot by slot in the last block.
    void* inner = depth_ < 15 ? static_cast<unsigned char*>(memory) + ZovDeltaIteratorI::Slot : manager_->alloc(1024);
    return new (memory) WrappingIterator<K>(var_->makeHoleIterator(inner), c_);
  }
}

// The member bodies are defined in this source file, so other files can link only against the
// combinations listed here. A new kind or viewed type needs its own line.
template class ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Add>;
template class ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Add>;
template class ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Sub>;
template class ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Sub>;
template class ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Opp>;
template class ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Opp>;

namespace {
bool isDomainVar(ZovKSRIntVarI* x) { return x->getTypeInfo() == ZovTypeIndexOf<ZovDomainIntVarI>(); }
}  // namespace

ZovKSRIntVarI* ZovMakeShiftedVar(ZovKSRIntVarI* x, std::int64_t c, const char* name) {
  ZovManagerI* m = x->getManager();
  if (isDomainVar(x)) return m->make<ZovIntAddDomainVarI>(static_cast<ZovDomainIntVarI*>(x), c, name);
  return m->make<ZovIntAddVarI>(x, c, name);
}

ZovKSRIntVarI* ZovMakeSubtractedVar(ZovKSRIntVarI* x, std::int64_t c, const char* name) {
  ZovManagerI* m = x->getManager();
  if (c == 0) {
    if (isDomainVar(x)) return m->make<ZovIntOppDomainVarI>(static_cast<ZovDomainIntVarI*>(x), 0, name);
    return m->make<ZovIntOppVarI>(x, 0, name);
  }
  if (x->getTypeInfo() == ZovTypeIndexOf<ZovIntSubVarI>()) {
    auto* s = static_cast<ZovIntSubVarI*>(x);
    // c - (k - y) is y + (c - k): with k = 10 and c = 4 the result is a shift of y by -6, one view
    // instead of two. Equal constants still give a new shift by 0, which can carry the name. Only
    // the generic subtraction view is folded; one made on a domain variable is wrapped.
    return ZovMakeShiftedVar(s->getVar(), c - s->getConstant(), name);
  }
  if (isDomainVar(x)) return m->make<ZovIntSubDomainVarI>(static_cast<ZovDomainIntVarI*>(x), c, name);
  return m->make<ZovIntSubVarI>(x, c, name);
}
