/*
 * Provides float arrays indexed by an integer variable, as an expression array[index] and as
 * constraints that make a value or float expression equal to, or different from, the selected
 * entry. Narrowing runs both ways: the index domain bounds the result by its smallest and largest
 * selectable entries, and a range on the result removes positions whose entries fall outside.
 * Equality has three forms, picked by ZovKSRFloatElementEq: a test against one point, a full scan
 * on events, and a pair of supports kept over a sorted order. Element expressions are shared
 * through the manager's expression table.
 */
#include "zovp/constraints/float/float_element.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <vector>

#include "zovp/constraints/arith/int_arith.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/startup.h"

namespace {
constexpr double floatElementInf = std::numeric_limits<double>::infinity();

// Read once at start-up: any value selects the static equality for every array size.
bool forceSimpleFloatElement() { return ZovGetStartupSwitches().forceSimpleFloatElement != 0; }

// Calls f(v) for every value v of x's domain in [lo, hi], in increasing order.
template <class F>
void forDomain(ZovKSRIntVarI* x, std::int64_t lo, std::int64_t hi, F f) {
  std::int64_t v = std::max(lo, x->getMin());
  // The upper end is read once, before f can narrow x.
  hi = std::min(hi, x->getMax());
  while (v <= hi) {
    // The successor is fetched before f runs, because f may remove v from the domain.
    std::int64_t next = x->getNextValue(v);
    // Needed because the first v can be a hole when lo lies above x's minimum.
    if (x->isInDomain(v)) f(v);
    // A successor that does not advance ends the walk; without this test the loop would repeat v
    // forever.
    if (next <= v) break;
    v = next;
  }
}

// A demon that runs one operation of its constraint.
template <class C, void (C::*Method)()>
class MethodDemon : public ZovKSRDemonI {
public:
  // The constraint travels as the demon's data and comes back through getData(). The text is kept
  // as a pointer, so it must outlive the demon; the callers here pass string literals.
  MethodDemon(C* c, const char* text) : ZovKSRDemonI(c->getManager(), c), text_(text) {}
  // The cast is valid because demon() pairs Method with a constraint of type C.
  void propagate() override { (static_cast<C*>(getData())->*Method)(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  const char* text_;
};

template <class C, void (C::*Method)()>
ZovKSRDemonI* demon(C* c, const char* text) {
  return c->getManager()->template make<MethodDemon<C, Method>>(c, text);
}

// The constraint, given the name of the one it is the opposite of.
ZovKSRConstraintI* namedLike(ZovKSRConstraintI* c, const ZovKSRConstraintI* model) {
  if (model->getName()) c->setName(model->getName());
  return c;
}

// Entries go one by one into a new array of the same size, so a constraint built on the copy does
// not follow later writes to the original.
ZovKSRFloatArray copyOf(ZovKSRFloatArray a) {
  ZovKSRFloatArray copy(a.getManager(), a.getSize(), 0.0);
  for (std::int64_t i = 0; i < a.getSize(); ++i) copy[i] = a[i];
  return copy;
}

// Mixes the type id with both addresses: id 2, array at 400 and index at 800 give 442 + 1300 +
// 1000 = 2742. Insertion and lookup must use this same formula, or a stored expression is not
// found again. Different pairs can collide, so the key alone does not prove a match.
std::uint64_t elementKey(std::int64_t id, const void* array, const void* index) {
  auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(array));
  auto b = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(index));
  return static_cast<std::uint64_t>(id) * 221 + a / 4 * 13 + b / 4 * 5;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// array[index]

ZovElemFltCst::ZovElemFltCst(ZovKSRFloatArray array, ZovKSRIntVarI* index)
    : ZovKSRFloatExpI(index->getManager(), -floatElementInf, floatElementInf), array_(array), index_(index) {}

bool ZovElemFltCst::represents(const void* key) const {
  // Identity is by pointer: two arrays with equal contents but separate storage do not match.
  auto* k = static_cast<const ZovTableKey*>(key);
  return k->u == array_.getImpl() && k->v == index_;
}

bool ZovElemFltCst::isSame(const ZovKSRExprI* other) const {
  ZovTableKey k{array_.getImpl(), index_, 0, 0};
  // The type is compared first, so the key is only handed to an expression of this same class.
  return other == this || (other->getTypeInfo() == getTypeInfo() && other->represents(&k));
}

std::int64_t ZovElemFltCst::getExistsHashCode() const {
  return static_cast<std::int64_t>(elementKey(getTypeInfo(), array_.getImpl(), index_));
}

double ZovElemFltCst::computeMin() {
  std::int64_t n = array_.getSize();
  // An index with no position inside the array has no value to offer.
  if (index_->getMax() < 0 || index_->getMin() >= n) manager_->fail();
  // While the index can still leave the array no finite bound is claimed: for {3, 1, 7}, domain
  // -1..2 gives minus infinity, whereas domain {0, 2} gives 3.
  if (index_->getMin() < 0 || index_->getMax() >= n) return -floatElementInf;
  double lo = floatElementInf;
  forDomain(index_, 0, n - 1, [&](std::int64_t v) { lo = std::min(lo, array_[v]); });
  return lo;
}

double ZovElemFltCst::computeMax() {
  std::int64_t n = array_.getSize();
  // Same three cases as computeMin(), with the infinity on the upper side.
  if (index_->getMax() < 0 || index_->getMin() >= n) manager_->fail();
  if (index_->getMin() < 0 || index_->getMax() >= n) return floatElementInf;
  double hi = -floatElementInf;
  forDomain(index_, 0, n - 1, [&](std::int64_t v) { hi = std::max(hi, array_[v]); });
  return hi;
}

namespace {
// Runs a demon of the element expression on an event of its index, the expression's bounds
// marked stale first.
class ElementEventDemonI final : public ZovKSRDemonI {
public:
  ElementEventDemonI(ZovElemFltCst* element, ZovKSRDemonI* demon)
      : ZovKSRDemonI(element->getManager()), element_(element), demon_(demon) {}
  void propagate() override {
    // Must come before run(): the demon may read the element's bounds and would otherwise see
    // those from before the index changed.
    element_->invalidate();
    demon_->run();
  }
  void display(std::ostream& os) const override { demon_->display(os); }

private:
  ZovElemFltCst* element_;
  ZovKSRDemonI* demon_;
};
}  // namespace

void ZovElemFltCst::whenRangeImpl(ZovKSRDemonI* demon) {
  // Listens to the whole domain, not just its ends, since losing an inner position can move a
  // bound: for {3, 1, 7}, removing position 1 lifts the minimum from 1 to 3.
  index_->whenDomain(manager_->make<ElementEventDemonI>(this, demon));
}

void ZovElemFltCst::invalidate() {
  // Clearing the stamp disowns min_ and max_; expressions computed from them have to be told as
  // well.
  recomputeStamp_ = 0;
  invalidateDependents();
}

void ZovElemFltCst::recompute() {
  min_ = computeMin();
  max_ = computeMax();
}

void ZovElemFltCst::setRangeImpl(double a, double b) {
  // Computed afresh from the index, so a stale min_ or max_ plays no part here.
  double d = computeMin(), e = computeMax();
  // The two are crossed when the walk met no position, as lo and hi then keep their opposite
  // infinities.
  if (d > e) manager_->fail();
  // The entries already fit the request, so no position has to go.
  if (a <= d && e <= b) return;
  if (a > e || b < d || a > b) manager_->fail();
  // The positions whose values lie in [a, b]: the index between the first and the last of them,
  // without the others in between.
  std::int64_t n = array_.getSize(), first = -1, last = -1;
  forDomain(index_, 0, n - 1, [&](std::int64_t v) {
    if (array_[v] >= a && array_[v] <= b) {
      if (first < 0) first = v;
      last = v;
    }
  });
  // A request can lie inside the hull and still miss each entry: {1, 9} with [3, 5] passes the
  // tests above and ends here.
  if (first < 0) manager_->fail();
  // The ends are cut in one step and only the inner misfits are removed singly. For {4, 9, 5, 1}
  // and [4, 5], first is 0 and last is 2, the index becomes 0..2, then position 1 goes.
  index_->setRange(first, last);
  forDomain(index_, first, last, [&](std::int64_t v) {
    if (!(array_[v] >= a && array_[v] <= b)) index_->removeValue(v);
  });
}

void ZovElemFltCst::display(std::ostream& os) const {
  if (getName()) {
    ZovKSRFloatExpI::display(os);
    return;
  }
  os << "ZovElem ";
  std::int64_t n = array_.getSize();
  if (index_->isFixed()) {
    std::int64_t v = index_->getValue();
    if (v >= 0 && v < n)
      os << array_[v];
    else
      os << "Bad Index:" << *index_ << ")";
    return;
  }
  os << "[";
  for (std::int64_t i = 0; i < n; ++i) os << (i ? " " : "") << array_[i];
  os << "]";
}

ZovKSRFloatExpI* ZovElemFltCst::makeFloatVar() {
  // The new variable starts with the current bounds; from then on the added equality links it to
  // the index, not this expression.
  ZovKSRFloatExpI* v = ZovKSRFloatVar(manager_, computeMin(), computeMax());
  manager_->add(ZovKSRFloatElementEq(v, copyOf(array_), index_));
  return v;
}

ZovKSRConstraintI* ZovElemFltCst::makeEqualConstraint(ZovKSRFloatExpI* v) {
  return ZovKSRFloatElementEq(v, copyOf(array_), index_);
}

ZovKSRConstraintI* ZovElemFltCst::makeNotEqualConstraint(ZovKSRFloatExpI* v) {
  if (v->isFixed()) return manager_->make<ZovStaticCstFltElementNEqI>(v->getValue(), copyOf(array_), index_);
  return manager_->make<ZovStaticFltElementNEqI>(v, copyOf(array_), index_);
}

// ---------------------------------------------------------------------------------------------
// value == array[x], value != array[x]

template <bool Equal>
void ZovStaticCstFltElementT<Equal>::propagate() {
  x_->setRange(0, size() - 1);
  forDomain(x_, 0, size() - 1, [&](std::int64_t i) {
    // Keeps entries equal to value_ when Equal is true and the others when it is false: value 2
    // with {2, 5, 2} leaves positions 0 and 2, or position 1. Value and array are constants, so
    // one pass settles the constraint and needs no demon.
    if ((array_[i] == value_) != Equal) x_->removeValue(i);
  });
}

template <bool Equal>
bool ZovStaticCstFltElementT<Equal>::isFalse() const {
  bool any = false, all = true;
  forDomain(x_, 0, size() - 1, [&](std::int64_t i) {
    bool eq = array_[i] == value_;
    any = any || eq;
    all = all && eq;
  });
  // Equality is refuted when no selectable entry matches, inequality when they all do. If no
  // position is selectable, any stays false and all stays true, so both forms report false.
  return Equal ? !any : all;
}

template <bool Equal>
void ZovStaticCstFltElementT<Equal>::metaPostDemon(ZovKSRDemonI* d) {
  x_->whenDomain(d);
  // The index is confined to the array even when only the truth of the constraint is being
  // watched.
  x_->setRange(0, size() - 1);
}

template <bool Equal>
ZovKSRConstraintI* ZovStaticCstFltElementT<Equal>::makeOpposite() {
  // Flipping the template flag gives the opposite over the same value, array and index.
  return namedLike(manager_->make<ZovStaticCstFltElementT<!Equal>>(value_, array_, x_), this);
}

template class ZovStaticCstFltElementT<true>;
template class ZovStaticCstFltElementT<false>;

// ---------------------------------------------------------------------------------------------
// y == array[x], static

void ZovStaticFltElementEqI::post() {
  y_->whenRange(demon<ZovStaticFltElementEqI, &ZovStaticFltElementEqI::change>(this, "ZovStaticFltElementEqChange"));
  x_->whenDomain(demon<ZovStaticFltElementEqI, &ZovStaticFltElementEqI::change>(this, "ZovStaticFltElementEqChange"));
  x_->whenValue(
      demon<ZovStaticFltElementEqI, &ZovStaticFltElementEqI::indexValue>(this, "ZovStaticFltElementEqIndexValue"));
}

void ZovStaticFltElementEqI::propagate() {
  // Positions outside the array go first, so the walk below covers the whole remaining domain.
  x_->setRange(0, size() - 1);
  double lo = floatElementInf, hi = -floatElementInf;
  forDomain(x_, 0, size() - 1, [&](std::int64_t i) {
    // One walk serves both directions: with y in [2, 6] and {1, 3, 5, 8}, positions 0 and 3 are
    // removed, and lo and hi end as 3 and 5, the new range of y.
    if (y_->isInDomain(array_[i])) {
      lo = std::min(lo, array_[i]);
      hi = std::max(hi, array_[i]);
    } else {
      x_->removeValue(i);
    }
  });
  // No entry survived, so lo and hi still hold their opposite infinities.
  if (hi < lo) manager_->fail();
  y_->setRange(lo, hi);
}

void ZovStaticFltElementEqI::indexValue() {
  double v = array_[x_->getValue()];
  // A decided index leaves y a single point, whichever range it had before.
  y_->setRange(v, v);
}

bool ZovStaticFltElementEqI::isFalse() const {
  bool any = false;
  forDomain(x_, 0, size() - 1, [&](std::int64_t i) { any = any || y_->isInDomain(array_[i]); });
  // Refuted only when no selectable entry lies in y's domain; one match keeps the constraint open.
  return !any;
}

void ZovStaticFltElementEqI::metaPostDemon(ZovKSRDemonI* d) {
  y_->whenRange(d);
  x_->whenDomain(d);
  x_->whenValue(d);
  x_->setRange(0, size() - 1);
}

ZovKSRConstraintI* ZovStaticFltElementEqI::makeOpposite() {
  return namedLike(manager_->make<ZovStaticFltElementNEqI>(y_, array_, x_), this);
}

// ---------------------------------------------------------------------------------------------
// y == array[x], sorted supports

ZovFltElementEqI::ZovFltElementEqI(ZovKSRFloatExpI* y, ZovKSRFloatArray array, ZovKSRIntVarI* x)
    : ZovStaticFltElementEqI(y, array, x), rank_(nullptr), order_(nullptr) {
  minSupport_.clear();
  maxSupport_.clear();
}

void ZovFltElementEqI::prePost() {
  // Narrows y to the hull of the selectable entries without looking at y's own range; matching the
  // two is left to post().
  x_->setRange(0, size() - 1);
  double lo = floatElementInf, hi = -floatElementInf;
  forDomain(x_, 0, size() - 1, [&](std::int64_t i) {
    lo = std::min(lo, array_[i]);
    hi = std::max(hi, array_[i]);
  });
  y_->setRange(lo, hi);
}

void ZovFltElementEqI::post() {
  std::int64_t n = size();
  rank_ = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * n));
  order_ = static_cast<std::int64_t*>(manager_->alloc(sizeof(std::int64_t) * n));
  // order_ lists positions by ascending entry and rank_ is its inverse: {5, 9, 2} gives order_ {2,
  // 0, 1} and rank_ {1, 2, 0}.
  for (std::int64_t i = 0; i < n; ++i) order_[i] = i;
  std::sort(order_, order_ + n, [&](std::int64_t a, std::int64_t b) {
    // Equal entries are ordered by position, which makes the result unique although std::sort is
    // not stable.
    return array_[a] < array_[b] || (!(array_[b] < array_[a]) && a < b);
  });
  for (std::int64_t p = 0; p < n; ++p) rank_[order_[p]] = p;
  double lo = y_->getMin(), hi = y_->getMax();
  std::int64_t low = -1, high = -1;
  // The lower support is the selectable position with the smallest entry not below y's minimum;
  // the next loop finds its mirror image from the top.
  for (std::int64_t p = 0; p < n && low < 0; ++p)
    if (array_[order_[p]] >= lo && x_->isInDomain(order_[p])) low = order_[p];
  for (std::int64_t p = n - 1; p >= 0 && high < 0; --p)
    if (array_[order_[p]] <= hi && x_->isInDomain(order_[p])) high = order_[p];
  if (low < 0 || high < 0) manager_->fail();
  minSupport_.setValue(manager_, low);
  maxSupport_.setValue(manager_, high);
  if (!y_->isFixed())
    y_->whenRange(demon<ZovFltElementEqI, &ZovFltElementEqI::resultChanged>(this, "ZovFltElementEqResultDemon"));
  if (!x_->isFixed())
    x_->whenDomain(demon<ZovFltElementEqI, &ZovFltElementEqI::indexChanged>(this, "ZovFltElementEqIndexDemon"));
}

// The supports' entries are the tightest bounds the array offers, so y takes them directly.
void ZovFltElementEqI::propagate() { y_->setRange(array_[minSupport_.getValue()], array_[maxSupport_.getValue()]); }

void ZovFltElementEqI::raiseMin(std::int64_t position, double lo) {
  std::int64_t n = size();
  // Climbs the sorted order from the old support. With {5, 9, 2}, support 2 and lo raised to 4,
  // position 2 is removed, then position 0 with entry 5 becomes the support and y's minimum rises
  // to 5.
  for (std::int64_t place = rank_[position];; ++place) {
    // Past the last place no selectable entry reaches lo.
    if (place >= n) manager_->fail();
    std::int64_t p = order_[place];
    if (array_[p] >= lo && x_->isInDomain(p)) {
      // The open upper end leaves y's maximum to lowerMax().
      y_->setRange(array_[p], floatElementInf);
      minSupport_.setValue(manager_, p);
      return;
    }
    // A position still in the domain here has an entry below lo, so y can no longer take it.
    if (x_->isInDomain(p)) x_->removeValue(p);
  }
}

void ZovFltElementEqI::lowerMax(std::int64_t position, double hi) {
  // Mirror of raiseMin(): walks down the order and removes selectable positions whose entries
  // exceed hi.
  for (std::int64_t place = rank_[position];; --place) {
    if (place < 0) manager_->fail();
    std::int64_t p = order_[place];
    if (array_[p] <= hi && x_->isInDomain(p)) {
      y_->setRange(-floatElementInf, array_[p]);
      maxSupport_.setValue(manager_, p);
      return;
    }
    if (x_->isInDomain(p)) x_->removeValue(p);
  }
}

void ZovFltElementEqI::indexChanged() {
  if (x_->isFixed()) {
    double v = array_[x_->getValue()];
    y_->setRange(v, v);
    return;
  }
  // Losing a position that is not a support leaves both bounds valid, so only the supports are
  // checked.
  if (!x_->isInDomain(minSupport_.getValue())) raiseMin(minSupport_.getValue(), y_->getMin());
  if (!x_->isInDomain(maxSupport_.getValue())) lowerMax(maxSupport_.getValue(), y_->getMax());
}

void ZovFltElementEqI::resultChanged() {
  double lo = y_->getMin(), hi = y_->getMax();
  // Both sides already agree on one entry, so there is nothing to move.
  if (lo == hi && x_->isFixed() && array_[x_->getValue()] == lo) return;
  // A bound that left its support's entry has moved: if y's maximum drops to 8 over {2, 5, 9},
  // lowerMax() walks from 9 to 5 and y's maximum becomes 5.
  if (array_[minSupport_.getValue()] != lo) raiseMin(minSupport_.getValue(), y_->getMin());
  if (array_[maxSupport_.getValue()] != hi) lowerMax(maxSupport_.getValue(), y_->getMax());
}

// ---------------------------------------------------------------------------------------------
// y != array[x]

void ZovStaticFltElementNEqI::post() {
  y_->whenRange(
      demon<ZovStaticFltElementNEqI, &ZovStaticFltElementNEqI::valueChanged>(this, "ZovStaticFltElementNEqVarValueI"));
  x_->whenValue(
      demon<ZovStaticFltElementNEqI, &ZovStaticFltElementNEqI::indexValue>(this, "ZovStaticFltElementNEqIndexValueI"));
}

void ZovStaticFltElementNEqI::valueChanged() {
  // While y still has a range, no entry can be ruled out.
  if (!y_->isFixed()) return;
  double v = y_->getValue();
  forDomain(x_, 0, size() - 1, [&](std::int64_t i) {
    if (array_[i] == v) x_->removeValue(i);
  });
}

void ZovStaticFltElementNEqI::indexValue() {
  if (y_->isFixed() && y_->isInDomain(array_[x_->getValue()])) manager_->fail();
}

void ZovStaticFltElementNEqI::propagate() {
  x_->setRange(0, size() - 1);
  valueChanged();
  // Covers an index that was fixed before the demons were attached or by the removals just made.
  if (x_->isFixed()) indexValue();
}

bool ZovStaticFltElementNEqI::isFalse() const {
  // An open y could still take a value different from the selected entry.
  if (!y_->isFixed()) return false;
  bool all = true;
  double v = y_->getMin();
  forDomain(x_, 0, size() - 1, [&](std::int64_t i) { all = all && array_[i] == v; });
  return all;
}

void ZovStaticFltElementNEqI::metaPostDemon(ZovKSRDemonI* d) {
  y_->whenRange(d);
  x_->whenDomain(d);
  x_->setRange(0, size() - 1);
}

ZovKSRConstraintI* ZovStaticFltElementNEqI::makeOpposite() {
  return namedLike(manager_->make<ZovStaticFltElementEqI>(y_, array_, x_), this);
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRFloatExpI* ZovKSRFloatArrayElementAt(ZovKSRFloatArray array, ZovKSRIntExpI* index) {
  ZovManagerI* m = index->getManager();
  if (index->isFixed()) {
    std::int64_t v = index->getValue();
    // A fixed index outside the array gets no constant and goes on to the general expression,
    // whose bounds fail when computed.
    if (v >= 0 && v < array.getSize()) return ZovKSRFloatConst(m, array[v]);
  }
  ZovKSRIntVarI* var = index->getIntVar();
  std::int64_t id = ZovTypeIndexOf<ZovElemFltCst>();
  ZovTableKey args{array.getImpl(), var, 0, 0};
  std::uint64_t key = elementKey(id, array.getImpl(), var);
  // The key narrows the search and args settles the match, so one array and index variable share
  // one expression.
  auto* e = static_cast<ZovElemFltCst*>(m->getExprTable()->findExpr(key, id, &args));
  if (!e) {
    e = m->make<ZovElemFltCst>(array, var);
    m->getExprTable()->insert(e, key);
  }
  // From the level Basic of the solver's ElementInferenceLevel on, the element is a variable of its
  // own; a manager without solver keeps the expression.
  ZovKernelSolverI* solver = m->getKernelSolver();
  if (solver && solver->kernelInferenceParameter(ZovParamElementInferenceLevel) >= ZovValueBasic)
    return e->makeFloatVar();
  return e;
}

ZovKSRConstraintI* ZovKSRFloatElementEq(ZovKSRFloatExpI* y, ZovKSRFloatArray array, ZovKSRIntVarI* x,
                                        const char* name) {
  ZovManagerI* m = x->getManager();
  ZovKSRFloatExp(y);
  ZovKSRConstraintI* c;
  // Only a point compares exactly with the values: a range fixed within the precision (such as
  // [-1e-300, 0]) holds values that its middle is not equal to.
  if (y->getMin() == y->getMax())
    c = m->make<ZovStaticCstFltElementEqI>(y->getMin(), array, x);
  else if (!array.getImpl() || array.getSize() <= 0)
    return m->getTrueConstraint()->getOpposite();
  else if (array.getSize() <= 6 || forceSimpleFloatElement())
    c = m->make<ZovStaticFltElementEqI>(y, array, x);
  else
    c = m->make<ZovFltElementEqI>(y, array, x);
  if (name) c->setName(name);
  return c;
}
