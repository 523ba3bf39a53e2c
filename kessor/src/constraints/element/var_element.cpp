/*
 * Ties a result to one of several variables, chosen by an index variable. Access through a fixed
 * index gives the chosen variable itself; otherwise it gives an expression evaluated on demand or,
 * for longer arrays or higher levels, a new variable with a posted equality. That equality has two
 * forms: one exchanges bounds and remembers which positions supply them, the other works value by
 * value with supports in both directions, from position to value and back. The second hands over
 * to simpler constraints in post when the index is fixed or the domains are too wide to list.
 */
#include "zovp/constraints/element/var_element.h"

#include <algorithm>
#include <ostream>

#include "constraints/domain_walk.h"
#include "constraints/value_numbering.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/vars/int_handles.h"

namespace {

// The block comes from the manager because ZovGenElemI keeps the pointer beyond this call. One
// slot is reserved even for n = 0.
ZovKSRIntVarI** variablesOf(ZovManagerI* m, std::int64_t n, ZovKSRIntExpI* const* elements) {
  auto** e = static_cast<ZovKSRIntVarI**>(m->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * sizeof(void*)));
  for (std::int64_t i = 0; i < n; ++i) e[i] = elements[i]->getIntVar();
  return e;
}

ZovKSRConstraintI* makeVarElementEq(ZovKSRIntVarI* y, std::int64_t n, ZovKSRIntExpI* const* elements, ZovKSRIntVarI* x,
                                    const char* name, int level) {
  ZovManagerI* m = y->getManager();
  ZovKSRIntVarI** e = variablesOf(m, n, elements);
  // Only a nonzero level below ZovElementMedium selects the bounds form. Level 0, which a manager
  // without a solver yields, gets the domain form, as do ZovElementMedium and the levels above it.
  int in = ZovElementInferenceLevel(m, level);
  ZovKSRConstraintI* c;
  if (in != 0 && in < ZovElementMedium)
    c = m->make<ZovRangeGenElemI>(y, n, e, x);
  else
    c = m->make<ZovGenElemI>(y, n, e, x);
  if (name) c->setName(name);
  return c;
}

// The receiver takes the source's bounds and the holes the source got in this propagation.
void copyChanges(const ZovKSRIntVarI* from, ZovKSRIntVarI* to) {
  // Passing on just the bounds and the new holes is enough only if both domains were equal before
  // this propagation. ZovGenElemI::propagateIndex makes them so when the index becomes fixed.
  to->setRange(from->getMin(), from->getMax());
  if (from->isInterval()) return;
  ZovKSRIntVarDeltaIterator holes(from, ZovKSRIntVarDeltaIterator::Holes);
  std::int64_t a, b;
  while (holes.nextRange(a, b)) to->removeRange(a, b);
}

// Calls f with the number of every value of the numbering that var lost in this propagation: the
// values cut below and above its bounds and those of its holes. The lost ranges are searched among
// the numbered values, so that a variable of a wide domain (the card of a count, a bound of 2^63)
// costs the values it shares with the result, not its width.
template <class F>
void varElementLostNumbered(const ZovValueNumbering& numbering, const ZovKSRIntVarI* var, F&& f) {
  const std::int64_t* first = numbering.values;
  const std::int64_t* last = numbering.values + numbering.count;
  // The lost range is found by binary search, so the numbered values must be in ascending order,
  // and a value's place is its number. With values {2, 5, 9} and a minimum moved from 1 to 6, the
  // range [1, 5] yields the numbers 0 and 1.
  auto within = [&](std::int64_t a, std::int64_t b) {
    for (const std::int64_t* v = std::lower_bound(first, last, a); v != last && *v <= b; ++v) f(v - first);
  };
  if (var->getOldMin() < var->getMin()) within(var->getOldMin(), var->getMin() - 1);
  if (var->getMax() < var->getOldMax()) within(var->getMax() + 1, var->getOldMax());
  ZovKSRIntVarDeltaIterator holes(var, ZovKSRIntVarDeltaIterator::Holes);
  std::int64_t a, b;
  while (holes.nextRange(a, b)) within(a, b);
}

}  // namespace

int ZovElementInferenceLevel(ZovManagerI* manager, int level) {
  if (level != ZovElementDefault) return level;
  // The solver object's ElementInferenceLevel (its Default read through DefaultInferenceLevel);
  // a bare manager has none.
  ZovKernelSolverI* solver = manager->getKernelSolver();
  return solver ? static_cast<int>(solver->kernelInferenceParameter(ZovParamElementInferenceLevel)) : 0;
}

// ---------------------------------------------------------------------------------------------
// The element expression

ZovKSRIntExpI* ZovKSRIntVarArray::elementAt(ZovKSRIntExpI* index, int level) const {
  ZovManagerI* m = index->getManager();
  std::int64_t n = first_ ? getSize() : 0;
  if (index->isFixed()) {
    std::int64_t v = index->getMin();
    if (v >= 0 && v < n) return first_[v];
  }
  int in = ZovElementInferenceLevel(m, level);
  bool high = in > ZovElementBasic;
  ZovKSRIntVarI* x = index->getIntVar();
  // Up to 4 elements at a basic level stay an expression, whose bounds are computed at each
  // question. Otherwise the result gets a variable of its own and the equality is posted at once.
  if (n > 4 || high) {
    // Crossed start values: if no position is taken, lo stays above hi and the call fails below.
    std::int64_t lo = ZovIntMax, hi = -ZovIntMax;
    auto take = [&](std::int64_t i) {
      lo = std::min(lo, first_[i]->getMin());
      hi = std::max(hi, first_[i]->getMax());
    };
    // For an index that is an expression, the positions between its bounds are taken, including
    // some it may not reach; y then just starts wider. Elements in [2, 4] and [7, 9] give y the
    // range [2, 9], gap included.
    if (index->isVar()) {
      ZovForDomainValues(x, 0, n - 1, take);
    } else {
      for (std::int64_t i = std::max<std::int64_t>(index->getMin(), 0); i <= std::min(index->getMax(), n - 1); ++i)
        take(i);
    }
    if (lo > hi) m->fail();
    ZovKSRIntVarI* y = ZovKSRIntVar(m, lo, hi).getImpl();
    m->add(makeVarElementEq(y, n, first_, x, nullptr, level));
    return y;
  }
  return m->make<ZovGenElem>(m, first_, n, x, level);
}

// Fails when the index's bounds miss the array altogether: with n_ = 3, [-1, 5] becomes [0, 2] and
// [3, 5] fails.
void ZovGenElem::clippedRange(std::int64_t& lo, std::int64_t& hi) const {
  lo = std::max<std::int64_t>(index_->getMin(), 0);
  hi = std::min(index_->getMax(), n_ - 1);
  if (hi < 0 || lo >= n_) manager_->fail();
}

// Left open at -ZovIntMax while the index can leave the array; otherwise the smallest minimum
// among the elements the index can still choose. With elements in [3, 8] and [1, 4] and the index
// fixed at 0, this is 3.
std::int64_t ZovGenElem::getMin() const {
  std::int64_t lo, hi;
  clippedRange(lo, hi);
  if (index_->getMin() < 0 || index_->getMax() >= n_) return -ZovIntMax;
  std::int64_t m = ZovIntMax;
  ZovForDomainValues(index_, lo, hi, [&](std::int64_t i) { m = std::min(m, e_[i]->getMin()); });
  return m;
}

std::int64_t ZovGenElem::getMax() const {
  std::int64_t lo, hi;
  clippedRange(lo, hi);
  if (index_->getMin() < 0 || index_->getMax() >= n_) return ZovIntMax;
  std::int64_t m = -ZovIntMax;
  ZovForDomainValues(index_, lo, hi, [&](std::int64_t i) { m = std::max(m, e_[i]->getMax()); });
  return m;
}

// Filters the index by the elements' bounds; an element is narrowed only when it is the single one
// left. With elements in [0, 3], [5, 9] and [4, 6] and the range [4, 5], position 0 goes and the
// other two variables stay as they are.
void ZovGenElem::setRange(std::int64_t a, std::int64_t b) {
  std::int64_t d = getMin(), e = getMax();
  if (d > e) manager_->fail();
  if (a <= d && e <= b) return;
  if (a > e || b < d || a > b) manager_->fail();
  // getMin and getMax leave an index that reaches outside the array as it is, so it is cut here,
  // before its value serves as a subscript below.
  if (index_->getMin() < 0 || index_->getMax() >= n_) index_->setRange(0, n_ - 1);
  ZovForDomainValues(index_, 0, n_ - 1, [&](std::int64_t i) {
    if (e_[i]->getMin() > b || e_[i]->getMax() < a) index_->removeValue(i);
  });
  if (index_->isFixed()) e_[index_->getValue()]->setRange(a, b);
}

// The elements the index has already lost are watched too, so the demon may run when the
// expression's bounds have not moved.
void ZovGenElem::whenEvent(ZovKSRDemonI* demon) {
  index_->whenEvent(demon);
  for (std::int64_t i = 0; i < n_; ++i) e_[i]->whenEvent(demon);
}

void ZovGenElem::display(std::ostream& os) const {
  os << "ZovElem ";
  std::int64_t p = index_->getMin() >= 0 ? index_->getMin() : ZovFirstValueFrom(index_, 0);
  std::int64_t q = index_->getMax() < n_ ? index_->getMax() : index_->getPreviousValue(n_);
  if (q >= n_) q = -1;
  if (p >= 0 && p < n_ && p == q) {
    os << *e_[p];
  } else if (p >= 0 && p < q) {
    os << "[";
    ZovForDomainValues(index_, p, q - 1, [&](std::int64_t i) { os << *e_[i] << " "; });
    os << *e_[q] << "]";
  } else {
    os << "Bad Index:" << *index_ << ")";
  }
}

ZovKSRConstraintI* ZovGenElem::makeEqualConstraint(ZovKSRIntExpI* v) {
  return makeVarElementEq(v->getIntVar(), n_, e_, index_, nullptr, level_);
}

// If the index can still leave the array, the variable starts at the open bounds, and the equality
// added next does the narrowing.
ZovKSRIntVarI* ZovGenElem::makeIntVar() {
  ZovKSRIntVarI* var = ZovKSRIntVar(manager_, getMin(), getMax(), getName()).getImpl();
  manager_->add(makeVarElementEq(var, n_, e_, index_, nullptr, level_));
  return var;
}

ZovKSRConstraintI* ZovKSRVarElementEq(ZovKSRIntExpI* y, const ZovKSRIntVarArray& elements, ZovKSRIntExpI* x,
                                      const char* name, int level) {
  std::int64_t n = elements.getImpl() ? elements.getSize() : 0;
  return makeVarElementEq(y->getIntVar(), n, elements.begin(), x->getIntVar(), name, level);
}

// ---------------------------------------------------------------------------------------------
// Bounds reasoning

void ZovRangeGenElemI::post() {
  using ResultDemon = ZovOwnerDemonT<ZovRangeGenElemI, &ZovRangeGenElemI::propagateResult>;
  using IndexDemon = ZovOwnerDemonT<ZovRangeGenElemI, &ZovRangeGenElemI::propagateIndex>;
  using ArrayDemon = ZovPositionDemonT<ZovRangeGenElemI, &ZovRangeGenElemI::propagateElement>;
  // Range events suffice for y and the elements, of which only bounds are read. The index needs
  // domain events, because a hole in it can take away a support.
  y_->whenRange(manager_->make<ResultDemon>(this, "ZovRangeGenElemResDemon"));
  x_->whenDomain(manager_->make<IndexDemon>(this, "ZovRangeGenElemIndexDemon"));
  elementDemons_ =
      static_cast<ZovKSRDemonI**>(manager_->alloc(static_cast<std::uint64_t>(n_ > 0 ? n_ : 1) * sizeof(void*)));
  // Positions already lost to the index keep a null demon, which deactivate tests for.
  for (std::int64_t i = 0; i < n_; ++i) elementDemons_[i] = nullptr;
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) {
    elementDemons_[i] = manager_->make<ArrayDemon>(this, i, "ZovRangeGenElemArrayDemon");
    e_[i]->whenRange(elementDemons_[i]);
  });
}

// y takes the element's range and the element then takes what is left, so their bounds agree: y in
// [5, 12] and an element in [2, 8] both end at [5, 8].
void ZovRangeGenElemI::joinFixed(std::int64_t i) {
  if (i < 0 || i >= n_) manager_->fail();
  y_->setRange(e_[i]->getMin(), e_[i]->getMax());
  e_[i]->setRange(y_->getMin(), y_->getMax());
}

// Drops the positions whose element cannot meet [a, b]: for [1, 5], an element in [6, 9] goes and
// one in [5, 9] stays. The elements are not narrowed while the index is open, since y has to equal
// only one of them.
void ZovRangeGenElemI::filterIndex(std::int64_t a, std::int64_t b) {
  if (x_->isFixed()) {
    joinFixed(x_->getValue());
    return;
  }
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) {
    if (e_[i]->getMin() > b || e_[i]->getMax() < a) x_->removeValue(i);
  });
}

// Returns the smallest minimum and records its position as the support. The scan starts from the
// index's largest value and replaces it only on a strictly smaller minimum, so minima 4, 2, 2 give
// position 2.
std::int64_t ZovRangeGenElemI::findMin() {
  std::int64_t best;
  if (x_->isFixed()) {
    best = x_->getValue();
  } else {
    // The element at best is read at once, which counts on propagate having cut the index to the
    // array, so that its maximum is one of its own positions.
    best = std::min(x_->getMax(), n_ - 1);
    std::int64_t m = e_[best]->getMin();
    ZovForDomainValues(x_, 0, best - 1, [&](std::int64_t i) {
      if (e_[i]->getMin() < m) {
        m = e_[i]->getMin();
        best = i;
      }
    });
  }
  if (best < 0 || best >= n_) manager_->fail();
  // This write is undone on backtracking: an earlier state may still have a position with a
  // smaller minimum, which the present support would hide.
  if (minSupport_ != best) manager_->setReversible(minSupport_, best);
  return e_[best]->getMin();
}

// Counterpart of findMin for the largest maximum, recorded in maxSupport_.
std::int64_t ZovRangeGenElemI::findMax() {
  std::int64_t best;
  if (x_->isFixed()) {
    best = x_->getValue();
  } else {
    best = std::min(x_->getMax(), n_ - 1);
    std::int64_t m = e_[best]->getMax();
    ZovForDomainValues(x_, 0, best - 1, [&](std::int64_t i) {
      if (e_[i]->getMax() > m) {
        m = e_[i]->getMax();
        best = i;
      }
    });
  }
  if (best < 0 || best >= n_) manager_->fail();
  if (maxSupport_ != best) manager_->setReversible(maxSupport_, best);
  return e_[best]->getMax();
}

void ZovRangeGenElemI::propagate() {
  x_->setRange(0, n_ - 1);
  // The index is filtered before the supports are sought, so that elements out of y's reach do not
  // loosen its bounds. With y in [0, 5] and elements in [3, 4] and [8, 9], y becomes [3, 4];
  // unfiltered it would stop at [3, 5].
  filterIndex(y_->getMin(), y_->getMax());
  std::int64_t lo = findMin(), hi = findMax();
  y_->setRange(lo, hi);
  // The filtering may have left a single position, and then the element has to take y's bounds
  // too.
  if (x_->isFixed()) joinFixed(x_->getValue());
}

void ZovRangeGenElemI::propagateResult() { filterIndex(y_->getMin(), y_->getMax()); }

void ZovRangeGenElemI::deactivate(std::int64_t i) {
  if (i >= 0 && i < n_ && elementDemons_[i]) manager_->deactivateDemon(elementDemons_[i]);
}

// The loss of a position can move y's bounds only if it supplied one of them, so the scans run
// just when a support has left the index. The demons of lost positions are switched off, as their
// elements no longer bear on y.
void ZovRangeGenElemI::propagateIndex() {
  {
    ZovForLostPositions(x_, n_, [&](std::int64_t r) { deactivate(r); });
  }
  if (x_->isFixed()) {
    joinFixed(x_->getValue());
    return;
  }
  if (!x_->isInDomain(minSupport_)) y_->setMin(findMin());
  if (!x_->isInDomain(maxSupport_)) y_->setMax(findMax());
}

// With a fixed index only the chosen element counts. Before that, an element's minimum can only
// rise during propagation, so a change away from the supports leaves the smallest minimum and
// largest maximum as they were; it can still cost the element its own position.
void ZovRangeGenElemI::propagateElement(std::int64_t i) {
  if (x_->isFixed()) {
    if (x_->getValue() == i) joinFixed(i);
    return;
  }
  // The supports' bounds are read again whenever their element changes.
  if (i == minSupport_) y_->setMin(findMin());
  if (i == maxSupport_) y_->setMax(findMax());
  if (x_->isInDomain(i) && (e_[i]->getMin() > y_->getMax() || e_[i]->getMax() < y_->getMin())) x_->removeValue(i);
}

// Two ranges meet when the larger minimum is not above the smaller maximum: [2, 5] and [4, 9] meet
// because 4 <= 5. Holes are not looked at, so {1, 9} and {5} count as meeting.
bool ZovRangeGenElemI::isFalse() const {
  bool meets = false;
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) {
    if (std::max(e_[i]->getMin(), y_->getMin()) <= std::min(e_[i]->getMax(), y_->getMax())) meets = true;
  });
  return !meets;
}

void ZovRangeGenElemI::metaPostDemon(ZovKSRDemonI* demon) {
  y_->whenRange(demon);
  x_->whenDomain(demon);
  // Elements the index has already lost are left out, since isFalse does not read them.
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) { e_[i]->whenRange(demon); });
}

// The negation goes through a helper variable: z is tied to the chosen element by a constraint
// added right away, and the returned constraint says that y differs from z. The added constraint
// also cuts the index to the array, whichever way the truth goes.
ZovKSRConstraintI* ZovRangeGenElemI::makeOpposite() {
  std::int64_t lo = ZovIntMax, hi = -ZovIntMax;
  for (std::int64_t i = 0; i < n_; ++i) {
    lo = std::min(lo, e_[i]->getMin());
    hi = std::max(hi, e_[i]->getMax());
  }
  // Without elements the bounds would stay crossed, so z gets the range [0, 0].
  if (n_ == 0) lo = hi = 0;
  ZovKSRIntVarI* z = ZovKSRIntVar(manager_, lo, hi).getImpl();
  manager_->add(manager_->make<ZovRangeGenElemI>(z, n_, e_, x_));
  return ZovKSRNeq(y_, z);
}

// ---------------------------------------------------------------------------------------------
// Domain reasoning

void ZovGenElemI::Lists::init(ZovManagerI* m, std::int64_t owners, std::int64_t size) {
  // -1 stands for no item and no owner, so the lists start empty and each item starts unowned.
  auto words = [&](std::int64_t k) {
    auto* w = static_cast<std::int64_t*>(m->alloc(static_cast<std::uint64_t>(k > 0 ? k : 1) * 8));
    std::fill(w, w + k, -1);
    return w;
  };
  head = words(owners);
  next = words(size);
  previous = words(size);
  owner = words(size);
}

// Unlinks the item and puts it at the front of newOwner's list, in constant time. newOwner must
// not be -1, as it indexes head. Nothing is recorded for undoing: domains grow again when the
// search goes back, so a support found later still holds there.
void ZovGenElemI::Lists::move(std::int64_t item, std::int64_t newOwner) {
  std::int64_t o = owner[item];
  if (o == newOwner) return;
  if (o >= 0) {
    if (previous[item] >= 0)
      next[previous[item]] = next[item];
    else
      head[o] = next[item];
    if (next[item] >= 0) previous[next[item]] = previous[item];
  }
  previous[item] = -1;
  next[item] = head[newOwner];
  if (head[newOwner] >= 0) previous[head[newOwner]] = item;
  head[newOwner] = item;
  owner[item] = newOwner;
}

// numbering_ stays null until propagate builds it, which the demon routines test before they touch
// the lists.
ZovGenElemI::ZovGenElemI(ZovKSRIntVarI* y, std::int64_t n, ZovKSRIntVarI** elements, ZovKSRIntVarI* x)
    : ZovKSRConstraintI(y->getManager()),
      y_(y),
      numbering_(nullptr),
      x_(x),
      e_(elements),
      n_(n),
      byValue_{},
      byPosition_{},
      elementDemons_(nullptr),
      useSupports_(0) {}

void ZovGenElemI::post() {
  // A plain equality with the chosen element replaces the supports, and useSupports_ = 0 makes
  // propagate return at once.
  if (x_->isFixed()) {
    std::int64_t i = x_->getValue();
    if (i < 0 || i >= n_) manager_->fail();
    addSubConstraint(ZovKSREq(y_, e_[i]));
    useSupports_ = 0;
    return;
  }
  // The supports number every value the result can take: over wider elements the bounds reasoning
  // stands in for them.
  std::int64_t lo = ZovIntMax, hi = -ZovIntMax;
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) {
    lo = std::min(lo, e_[i]->getMin());
    hi = std::max(hi, e_[i]->getMax());
  });
  // The smaller of y's size and the elements' span limits the values that need a number: y with
  // 2^40 values over elements in [0, 9] counts as 10 and keeps the supports. With no position in
  // the array lo stays above hi, and no span is formed.
  if (lo <= hi && std::min(y_->getSize(), hi - lo + 1) > ZovDomainListBudget) {
    addSubConstraint(manager_->make<ZovRangeGenElemI>(y_, n_, e_, x_));
    useSupports_ = 0;
    return;
  }
  using IndexDemon = ZovOwnerDemonT<ZovGenElemI, &ZovGenElemI::propagateIndex>;
  using ResultDemon = ZovOwnerDemonT<ZovGenElemI, &ZovGenElemI::propagateResult>;
  using ElementDemon = ZovPositionDemonT<ZovGenElemI, &ZovGenElemI::propagateElement>;
  x_->whenDomain(manager_->make<IndexDemon>(this, "ZovGenElemXDomain"));
  useSupports_ = 1;
  if (!y_->isFixed()) y_->whenDomain(manager_->make<ResultDemon>(this, "ZovGenElemYDomain"));
  elementDemons_ =
      static_cast<ZovKSRDemonI**>(manager_->alloc(static_cast<std::uint64_t>(n_ > 0 ? n_ : 1) * sizeof(void*)));
  for (std::int64_t i = 0; i < n_; ++i) elementDemons_[i] = nullptr;
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) {
    // A fixed element has nothing more to lose, so its slot stays null; the places that switch
    // demons off test for that.
    if (e_[i]->isFixed()) return;
    elementDemons_[i] = manager_->make<ElementDemon>(this, i, "ZovGenElemADomain");
    e_[i]->whenDomain(elementDemons_[i]);
  });
}

// The smaller of the two values jumps to the first one at or above the other. For y {1, 4, 9} and
// the element {2, 3, 9}, 1 jumps to 4, 2 to 9 and 4 to 9, and the number of 9 is returned. A jump
// past the end gives the maximum plus one, which ends the loop with -1.
std::int64_t ZovGenElemI::commonValue(std::int64_t p) const {
  const ZovKSRIntVarI* e = e_[p];
  std::int64_t a = y_->getMin(), b = e->getMin();
  while (a <= y_->getMax() && b <= e->getMax()) {
    if (a == b) return numbering_->numberOf(a);
    if (a < b)
      a = ZovFirstValueFrom(y_, b);
    else
      b = ZovFirstValueFrom(e, a);
  }
  return -1;
}

// Finds the lowest position of the index whose element still has the value numbered k, or -1.
std::int64_t ZovGenElemI::firstPosition(std::int64_t k) const {
  std::int64_t v = numbering_->values[k];
  std::int64_t found = -1;
  std::int64_t top = std::min(x_->getMax(), n_ - 1);
  for (std::int64_t p = ZovFirstValueFrom(x_, 0); p <= top;) {
    if (e_[p]->isInDomain(v)) {
      found = p;
      break;
    }
    std::int64_t next = x_->getNextValue(p);
    if (next == p) break;
    p = next;
  }
  return found;
}

// A position needs a value that its element shares with y. With none it leaves the index;
// otherwise it is filed under the value found.
void ZovGenElemI::repairPosition(std::int64_t p) {
  std::int64_t s = commonValue(p);
  if (s < 0)
    x_->removeValue(p);
  else
    byValue_.move(p, s);
}

// The other direction: a value of y needs a position of the index whose element holds it, or it
// leaves y.
void ZovGenElemI::repairValue(std::int64_t k) {
  std::int64_t p = firstPosition(k);
  if (p < 0)
    y_->removeValue(numbering_->values[k]);
  else
    byPosition_.move(k, p);
}

// Only the values filed under p have lost their support. Those that y has dropped in the meantime
// are passed over.
void ZovGenElemI::positionLost(std::int64_t p) {
  if (elementDemons_[p]) manager_->deactivateDemon(elementDemons_[p]);
  for (std::int64_t k = byPosition_.head[p]; k >= 0;) {
    // Read before the repair, because move links k into another position's list. firstPosition
    // cannot give p again, as p is no longer in the index.
    std::int64_t next = byPosition_.next[k];
    if (y_->isInDomain(numbering_->values[k])) repairValue(k);
    k = next;
  }
}

// Finds a new common value for each position filed under v. A value without a number has no list
// and nothing to repair.
void ZovGenElemI::valueLost(std::int64_t v) {
  std::int64_t k = numbering_->numberOf(v);
  if (k < 0) return;
  for (std::int64_t p = byValue_.head[k]; p >= 0;) {
    std::int64_t next = byValue_.next[p];
    if (x_->isInDomain(p)) repairPosition(p);
    p = next;
  }
}

// Sets up the supports and does the first filtering. With y in [1, 5], elements {1, 2} and {7, 8}
// and the index in {0, 1}, position 1 shares no value with y and goes, and the values 3, 4 and 5
// have no position and leave y.
void ZovGenElemI::propagate() {
  if (!useSupports_) return;
  x_->setRange(0, n_ - 1);
  std::int64_t lo = ZovIntMax, hi = -ZovIntMax;
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t i) {
    lo = std::min(lo, e_[i]->getMin());
    hi = std::max(hi, e_[i]->getMax());
  });
  // y is cut to the elements' span before it is numbered, so values outside that span take up no
  // number and no list.
  y_->setRange(lo, hi);
  numbering_ = manager_->make<ZovValueNumbering>();
  numbering_->build(manager_, y_);
  std::int64_t m = numbering_->count;
  byValue_.init(manager_, m, n_);
  byPosition_.init(manager_, n_, m);
  bool positionsLeft = false, valuesLeft = false;
  ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t p) {
    std::int64_t s = commonValue(p);
    if (s >= 0)
      byValue_.move(p, s);
    else
      positionsLeft = true;
  });
  for (std::int64_t k = 0; k < m; ++k) {
    std::int64_t p = firstPosition(k);
    if (p >= 0)
      byPosition_.move(k, p);
    else
      valuesLeft = true;
  }
  // The removals wait until both tables are filled, and they break no support found above: a
  // position without a common value supports no value of y, and a value without a position is not
  // the common value of any position.
  if (positionsLeft)
    ZovForDomainValues(x_, 0, n_ - 1, [&](std::int64_t p) {
      if (byValue_.owner[p] < 0) x_->removeValue(p);
    });
  if (valuesLeft)
    for (std::int64_t k = 0; k < m; ++k)
      if (byPosition_.owner[k] < 0) y_->removeValue(numbering_->values[k]);
}

void ZovGenElemI::propagateIndex() {
  // A demon may run before the tables exist. Nothing is lost by returning, since propagate builds
  // them from the domains as they are by then.
  if (!numbering_) return;
  if (x_->isFixed()) {
    std::int64_t i = x_->getValue();
    if (i < 0 || i >= n_) manager_->fail();
    ZovForLostPositions(x_, n_, [&](std::int64_t r) {
      if (r != i && elementDemons_[r]) manager_->deactivateDemon(elementDemons_[r]);
    });
    // Intersecting both ways leaves the two domains equal, the state copyChanges counts on from
    // then on.
    y_->setDomain(e_[i]);
    e_[i]->setDomain(y_);
    return;
  }
  ZovForLostPositions(x_, n_, [&](std::int64_t r) { positionLost(r); });
}

void ZovGenElemI::propagateResult() {
  if (!numbering_) return;
  // A fixed index alone is not enough for the shortcut: unless it is idle too, the supports are
  // used, because copyChanges needs the equal domains that propagateIndex sets up.
  if (x_->isFixed() && x_->isIdle()) {
    copyChanges(y_, e_[x_->getValue()]);
    return;
  }
  varElementLostNumbered(*numbering_, y_, [&](std::int64_t k) { valueLost(numbering_->values[k]); });
}

// Two repairs may be due: for position p, when its common value left the element, and for each
// value filed under p that the element lost. If y has lost the common value as well, the first is
// left to propagateResult.
void ZovGenElemI::propagateElement(std::int64_t p) {
  if (!numbering_) return;
  if (x_->isFixed() && x_->isIdle()) {
    if (x_->getValue() == p) copyChanges(e_[p], y_);
    return;
  }
  std::int64_t s = byValue_.owner[p];
  if (s >= 0) {
    std::int64_t v = numbering_->values[s];
    if (!e_[p]->isInDomain(v) && y_->isInDomain(v) && x_->isInDomain(p)) repairPosition(p);
  }
  varElementLostNumbered(*numbering_, e_[p], [&](std::int64_t k) {
    // A value supported by another position is not touched by this loss.
    if (y_->isInDomain(numbering_->values[k]) && byPosition_.owner[k] == p) repairValue(k);
  });
}
