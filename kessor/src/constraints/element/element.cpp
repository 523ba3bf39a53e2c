/*
 * Ties a result to the entry of a constant integer array picked by an index variable, both as an
 * expression evaluated on demand and as equality or disequality constraints. The expression reads
 * its bounds from the index's current domain, and becomes a variable plus a posted equality when a
 * variable is asked for. The makers choose the constraint class by whether the result is fixed
 * and, for the equality, by the array's length; they work on shared arrays, which carry their
 * length in front of the first entry. The conditional makers at the end use element expressions
 * over two entries, indexed by a constraint's truth.
 */
#include "zovp/constraints/element/element.h"

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

#include "constraints/domain_walk.h"
#include "constraints/value_numbering.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/int_arith.h"
#include "zovp/constraints/element/var_element.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"

namespace {

// A shared array keeps its length in the word before its first entry, so a caller's plain buffer
// must not be passed here. Null stands for the empty array and gives 0.
std::int64_t sizeOf(const std::int64_t* shared) { return shared ? shared[-1] : 0; }

void nameIt(ZovKSRConstraintI* c, const char* name) {
  if (name) c->setName(name);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The element expression

ZovKSRElemCst::ZovKSRElemCst(ZovManagerI* manager, const std::int64_t* array, ZovKSRIntVarI* index)
    : ZovRealIntExpI(manager), array_(array), index_(index) {}

// The array enters by its address and not by its contents, so equal arrays meet in the table only
// when they are the same shared block. The lookup calls this function directly and the insertion
// calls it through getExistsHashCode, so the formula must stay in this one place.
std::uint64_t ZovKSRElemCst::key(const std::int64_t* array, const void* index) {
  auto id = static_cast<std::uint64_t>(ZovTypeIndexOf<ZovKSRElemCst>());
  auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(array));
  auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(index));
  return (id * 179 + a / 4) * 3 + x / 4 * 5;
}

// The fields u and v carry the array and the index of the lookup, as ZovKSRElementOfValues fills
// them in. This test tells apart pairs whose hashes happen to be equal.
bool ZovKSRElemCst::represents(const void* key) const {
  const auto* k = static_cast<const ZovTableKey*>(key);
  return k->u == array_ && k->v == index_;
}

// The type is compared before the cast because other may be any kind of expression. Elements over
// two separate arrays with equal contents count as different.
bool ZovKSRElemCst::isSame(const ZovKSRExprI* other) const {
  if (other == this) return true;
  if (other->getTypeInfo() != getTypeInfo()) return false;
  const auto* e = static_cast<const ZovKSRElemCst*>(other);
  return e->array_ == array_ && e->index_ == index_;
}

std::int64_t ZovKSRElemCst::getExistsHashCode() const { return static_cast<std::int64_t>(key(array_, index_)); }

// Gives the part of the index's range that lies inside the array and fails when there is none.
// With 5 entries, [-2, 9] becomes [0, 4] and [5, 9] fails; for an empty array hi is at most -1, so
// the call fails. Only bounds are tested: the domain {-1, 7} passes although it holds no position.
void ZovKSRElemCst::clippedRange(std::int64_t& lo, std::int64_t& hi) const {
  std::int64_t n = sizeOf(array_);
  lo = std::max<std::int64_t>(index_->getMin(), 0);
  hi = std::min(index_->getMax(), n - 1);
  if (hi < 0 || lo >= n) manager_->fail();
}

// While the index can still point outside the array, the minimum is left open at -ZovIntMax.
// Otherwise the index's domain is walked afresh on each call, with nothing cached. Entries {4, 9,
// 1} with the index in {0, 1} give 4.
std::int64_t ZovKSRElemCst::getMin() const {
  std::int64_t lo, hi;
  clippedRange(lo, hi);
  if (index_->getMin() < 0 || index_->getMax() >= sizeOf(array_)) return -ZovIntMax;
  std::int64_t m = ZovIntMax;
  ZovAnyDomainValue(index_, lo, hi, [&](std::int64_t v) {
    m = std::min(m, array_[v]);
    // Answering true keeps the walk going; false would end it at this entry.
    return true;
  });
  return m;
}

// Mirror of getMin, with ZovIntMax as the open bound.
std::int64_t ZovKSRElemCst::getMax() const {
  std::int64_t lo, hi;
  clippedRange(lo, hi);
  if (index_->getMin() < 0 || index_->getMax() >= sizeOf(array_)) return ZovIntMax;
  std::int64_t m = -ZovIntMax;
  ZovAnyDomainValue(index_, lo, hi, [&](std::int64_t v) {
    m = std::max(m, array_[v]);
    return true;
  });
  return m;
}

// The entries are constants, so narrowing the expression means dropping index positions whose
// entry lies outside [a, b]. For entries {5, 1, 7, 3, 9} and the range [3, 7], positions 0, 2 and
// 3 fit: the index is cut to [0, 3] and then loses 1.
void ZovKSRElemCst::setRange(std::int64_t a, std::int64_t b) {
  std::int64_t d = getMin(), e = getMax();
  // An index that may leave the array has the open bounds here, so a narrower request gets past
  // this line and cuts the index.
  if (a <= d && e <= b) return;
  if (e < a || d > b || b < a) manager_->fail();
  std::int64_t lo, hi;
  clippedRange(lo, hi);
  auto outside = [&](std::int64_t v) { return array_[v] < a || array_[v] > b; };
  // The first and last positions whose value lies in [a, b].
  std::int64_t first = -1, last = -1;
  ZovAnyDomainValue(index_, lo, hi, [&](std::int64_t v) {
    if (outside(v)) return true;
    if (first < 0) first = v;
    last = v;
    return true;
  });
  // Overlapping bounds do not prove that an entry fits: entries {1, 9} with the range [4, 6] pass
  // the tests above and fail here.
  if (first < 0) manager_->fail();
  if (first == last) {
    index_->setValue(first);
    return;
  }
  index_->setRange(first, last);
  // Both ends are known to fit, so only the values strictly between them are tested. The successor
  // is read while v is still in the domain.
  std::int64_t v = index_->getNextValue(first);
  while (v < last) {
    std::int64_t next = index_->getNextValue(v);
    if (outside(v)) index_->removeValue(v);
    if (next == v) break;
    v = next;
  }
}

// p and q become the first and last index values inside the array, searched for when a bound lies
// outside it. The last entry is written apart so that no blank precedes the bracket: entries {4,
// 8, 6} with the index in {0, 2} print as ZovElem [4 6].
void ZovKSRElemCst::display(std::ostream& os) const {
  os << "ZovElem ";
  std::int64_t n = sizeOf(array_);
  std::int64_t p = index_->getMin() >= 0 ? index_->getMin() : ZovFirstValueFrom(index_, 0);
  std::int64_t q = index_->getMax() < n ? index_->getMax() : index_->getPreviousValue(n);
  if (q >= n) q = -1;
  if (p >= 0 && p < n && p == q) {
    os << array_[p];
  } else if (p >= 0 && p < q) {
    os << "[";
    ZovAnyDomainValue(index_, p, q - 1, [&](std::int64_t v) {
      os << array_[v] << " ";
      return true;
    });
    os << array_[q] << "]";
  } else {
    os << "Bad Index:" << *index_ << ")";
  }
}

// The constraint is built on the array and the index themselves, so this expression needs no
// variable of its own.
ZovKSRConstraintI* ZovKSRElemCst::makeEqualConstraint(ZovKSRIntExpI* v) {
  return ZovKSRSharedElementEq(v->getIntVar(), array_, index_);
}

ZovKSRConstraintI* ZovKSRElemCst::makeNotEqualConstraint(ZovKSRIntExpI* v) {
  return ZovKSRSharedElementNeq(v->getIntVar(), array_, index_);
}

// The domain holds the distinct entries of the whole array, whatever the index still allows; the
// equality added afterwards does the narrowing. For {7, 3, 7} the variable starts as {3, 7}.
ZovKSRIntVarI* ZovKSRElemCst::makeIntVar() {
  ZovKSRIntVarI* var = nullptr;
  {
    // A fail leaves this frame without running destructors: the sorted copy of the values ends
    // before the fail or the add that can fail.
    std::vector<std::int64_t> values(array_, array_ + sizeOf(array_));
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (!values.empty())
      var = ZovKSRIntVar(manager_, ZovIntValues{values.data(), static_cast<std::int64_t>(values.size())}, getName())
                .getImpl();
  }
  // An empty array leaves var null, since the expression then has no value to take.
  if (!var) manager_->fail();
  manager_->add(ZovKSRSharedElementEq(var, array_, index_));
  return var;
}

ZovKSRIntExpI* ZovKSRElementOfValues(ZovManagerI* manager, std::int64_t n, const std::int64_t* values,
                                     ZovKSRIntExpI* index) {
  // A fixed index inside the array gives the entry as a constant. One outside it, such as 3 with n
  // = 3, goes on to the general case, where asking for the bounds fails.
  if (index->isFixed()) {
    std::int64_t v = index->getMin();
    if (v >= 0 && v < n) return ZovKSRIntConst(manager, values[v]);
  }
  // The array is interned before the lookup because the table compares it by address, while the
  // caller's buffer may be a local one, as in ZovKSRConstraintConditional.
  const std::int64_t* shared = manager->internIntArray(n, values);
  ZovKSRHashTable* table = manager->getExprTable();
  ZovTableKey args{shared, index, 0, 0};
  std::int64_t token = ZovTypeIndexOf<ZovKSRElemCst>();
  if (ZovKSRExprI* found = table->findExpr(ZovKSRElemCst::key(shared, index), token, &args))
    return static_cast<ZovKSRIntExpI*>(found);
  auto* made = manager->make<ZovKSRElemCst>(manager, shared, index->getIntVar());
  table->insert(made, static_cast<std::uint64_t>(made->getExistsHashCode()));
  return made;
}

ZovKSRIntExpI* ZovKSRIntArray::elementAt(ZovKSRIntExpI* index) const {
  // A null first_ counts as length 0, and getSize is not asked in that case.
  return ZovKSRElementOfValues(index->getManager(), first_ ? getSize() : 0, first_, index);
}

// ---------------------------------------------------------------------------------------------
// Constraints over a constant array

template <class F>
bool ZovKSRCstElementBaseI::anyPosition(F f) const {
  // True when f answered false somewhere, so the callers' lambdas state the negation of what they
  // look for.
  return ZovAnyDomainValue(x_, 0, n_ - 1, f);
}

template <class F>
void ZovKSRCstElementBaseI::removePositions(F drop) {
  // Here true from drop means removal, and the walk goes on in either case. Positions outside the
  // array are not visited, so callers cut the range of x_ themselves.
  ZovAnyDomainValue(x_, 0, n_ - 1, [&](std::int64_t i) {
    if (drop(i)) x_->removeValue(i);
    return true;
  });
}

// One run deduces all there is, because the array and value_ are constants. For entries {4, 9, 4}
// and the value 4, an index in [0, 5] becomes {0, 2}.
void ZovKSRStaticCstElementEqI::propagate() {
  x_->setRange(0, n_ - 1);
  removePositions([&](std::int64_t i) { return array_[i] != value_; });
}

// An index lying wholly outside the array makes this true, and the opposite's test as well: such
// an index satisfies neither of the two.
bool ZovKSRStaticCstElementEqI::isFalse() const {
  return !anyPosition([&](std::int64_t i) { return array_[i] != value_; });
}

// The index is cut as soon as the truth is watched, not only when the constraint is posted. Both
// the constraint and its opposite demand a position of the array, so the cut holds whichever way
// the truth goes.
void ZovKSRStaticCstElementEqI::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenDomain(demon);
  x_->setRange(0, n_ - 1);
}

ZovKSRConstraintI* ZovKSRStaticCstElementEqI::makeOpposite() {
  auto* c = manager_->make<ZovKSRStaticCstElementNEqI>(x_, array_, value_);
  nameIt(c, getName());
  return c;
}

// The disequality also demands that the chosen entry exists. For entries {4, 9, 4} and the value
// 4, an index in [0, 5] is left with position 1 alone.
void ZovKSRStaticCstElementNEqI::propagate() {
  x_->setRange(0, n_ - 1);
  removePositions([&](std::int64_t i) { return array_[i] == value_; });
}

bool ZovKSRStaticCstElementNEqI::isFalse() const {
  return !anyPosition([&](std::int64_t i) { return array_[i] == value_; });
}

void ZovKSRStaticCstElementNEqI::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenDomain(demon);
  x_->setRange(0, n_ - 1);
}

ZovKSRConstraintI* ZovKSRStaticCstElementNEqI::makeOpposite() {
  auto* c = manager_->make<ZovKSRStaticCstElementEqI>(x_, array_, value_);
  nameIt(c, getName());
  return c;
}

// The constraint itself is the demon, so a change in either domain runs the whole of propagate
// again; no state is kept between runs.
void ZovKSRStaticElementEqI::post() {
  y_->whenDomain(this);
  x_->whenDomain(this);
}

// Filters both sides from the domains as they stand. With entries {4, 9, 4, 6} and y in {4, 6, 7},
// the kept values sort to 4, 4, 6 and position 1 is dropped; y is cut to [4, 6] and loses the gap
// [5, 5], which leaves {4, 6}.
void ZovKSRStaticElementEqI::propagate() {
  x_->setRange(0, n_ - 1);
  // Kept values, positions to remove and the gaps between kept values in three parts of the scratch
  // array, which is released before the domains change (nothing in between takes it).
  std::int64_t* scratch = manager_->lockGlobalArray(4 * n_);
  std::int64_t* keptValues = scratch;
  std::int64_t* droppedPositions = scratch + n_;
  // At most n_ kept values leave at most n_ - 1 gaps of two bounds each, which fit into the
  // remaining 2 * n_ words.
  std::int64_t* gapBounds = scratch + 2 * n_;
  std::int64_t kept = 0, dropped = 0;
  anyPosition([&](std::int64_t i) {
    if (y_->isInDomain(array_[i]))
      keptValues[kept++] = array_[i];
    else
      droppedPositions[dropped++] = i;
    return true;
  });
  std::sort(keptValues, keptValues + kept);
  // Without a kept value the bounds become the empty range [1, 0], so y is given a contradiction
  // and unfilled scratch words are not read.
  std::int64_t smallest = kept ? keptValues[0] : 1, largest = kept ? keptValues[kept - 1] : 0;
  std::int64_t gaps = 0;
  // Equal neighbours and neighbours one apart leave no gap, so duplicates need no step of their
  // own.
  for (std::int64_t k = 1; k < kept; ++k)
    if (keptValues[k] > keptValues[k - 1] + 1) {
      gapBounds[2 * gaps] = keptValues[k - 1] + 1;
      gapBounds[2 * gaps + 1] = keptValues[k] - 1;
      ++gaps;
    }
  manager_->unlockGlobalArray();
  for (std::int64_t d = 0; d < dropped; ++d) x_->removeValue(droppedPositions[d]);
  y_->setRange(smallest, largest);
  for (std::int64_t g = 0; g < gaps; ++g) y_->removeRange(gapBounds[2 * g], gapBounds[2 * g + 1]);
}

// A single position whose entry y still has is enough; the negated test stops the walk there.
bool ZovKSRStaticElementEqI::isFalse() const {
  return !anyPosition([&](std::int64_t i) { return !y_->isInDomain(array_[i]); });
}

void ZovKSRStaticElementEqI::metaPostDemon(ZovKSRDemonI* demon) {
  y_->whenDomain(demon);
  x_->whenDomain(demon);
  x_->setRange(0, n_ - 1);
}

ZovKSRConstraintI* ZovKSRStaticElementEqI::makeOpposite() {
  auto* c = manager_->make<ZovKSRStaticElementNEqI>(x_, array_, y_);
  nameIt(c, getName());
  return c;
}

void ZovKSRStaticElementEqI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  os << *y_ << " == [";
  for (std::int64_t i = 0; i < n_; ++i) os << array_[i] << " ";
  os << "][" << *x_ << "]";
}

// ---------------------------------------------------------------------------------------------
// Incremental equality

std::int64_t& ZovKSRIncrementalStaticElementEqI::supportOf(std::int64_t number) const { return support_[number]; }

// Prepares two structures. next_ links the positions of equal entries into a ring, and support_
// names for each numbered value one position to start from. For entries {7, 3, 7, 7, 3, 5, 5} the
// rings are 0, 2, 3 for the value 7, then 1, 4 for 3, and 5, 6 for 5, each leading back to its
// first position.
void ZovKSRIncrementalStaticElementEqI::post() {
  // Rings of equal values in increasing position order.
  std::vector<std::pair<std::int64_t, std::int64_t>> byValue(static_cast<std::size_t>(n_));
  for (std::int64_t i = 0; i < n_; ++i) byValue[static_cast<std::size_t>(i)] = {array_[i], i};
  std::sort(byValue.begin(), byValue.end());
  std::vector<std::int64_t> ring(static_cast<std::size_t>(n_));
  // Only the values of the array need a number: the others leave y at the first propagation.
  std::vector<std::int64_t> distinct(static_cast<std::size_t>(n_));
  for (std::int64_t i = 0; i < n_; ++i)
    distinct[static_cast<std::size_t>(i)] = byValue[static_cast<std::size_t>(i)].first;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  numbering_ = manager_->make<ZovValueNumbering>();
  numbering_->buildWithin(manager_, y_, distinct.data(), static_cast<std::int64_t>(distinct.size()));
  support_ = static_cast<std::int64_t*>(
      manager_->alloc(static_cast<std::uint64_t>(numbering_->count > 0 ? numbering_->count : 1) * 8));
  // -1 marks a number without a position; propagateVar tests for it before entering a ring.
  for (std::int64_t k = 0; k < numbering_->count; ++k) support_[k] = -1;
  // The pairs are sorted by value and then by position, so [s, e] spans one value with ascending
  // positions. The last links back to the first, and a value that occurs once links to itself.
  for (std::size_t s = 0; s < byValue.size();) {
    std::size_t e = s;
    while (e + 1 < byValue.size() && byValue[e + 1].first == byValue[s].first) ++e;
    for (std::size_t k = s; k < e; ++k) ring[static_cast<std::size_t>(byValue[k].second)] = byValue[k + 1].second;
    ring[static_cast<std::size_t>(byValue[e].second)] = byValue[s].second;
    std::int64_t number = numbering_->numberOf(byValue[s].first);
    if (number >= 0) {
      // The first position the index still has becomes the support. If it has none, the value's
      // last position stands in, so that support_ leads into the ring all the same.
      std::int64_t chosen = byValue[e].second;
      for (std::size_t k = s; k <= e; ++k)
        if (x_->isInDomain(byValue[k].second)) {
          chosen = byValue[k].second;
          break;
        }
      support_[number] = chosen;
    }
    s = e + 1;
  }
  next_ = manager_->internIntArray(n_, ring.data());
  using VarDemon = ZovOwnerDemonT<ZovKSRIncrementalStaticElementEqI, &ZovKSRIncrementalStaticElementEqI::propagateVar>;
  using IndexDemon =
      ZovOwnerDemonT<ZovKSRIncrementalStaticElementEqI, &ZovKSRIncrementalStaticElementEqI::propagateIndex>;
  y_->whenDomain(manager_->make<VarDemon>(this, "ZovKSRNewIncrementalStaticElementEqVarDomainI"));
  x_->whenDomain(manager_->make<IndexDemon>(this, "ZovKSRNewIncrementalStaticElementEqIndexDomainI"));
}

// A lost position matters only when it is the support of its value. The ring is then searched for
// another position of the index, and if there is none the value leaves y. If 0, 2, 3 hold the
// value 7 and the support 0 goes when 2 is gone already, 3 takes over.
void ZovKSRIncrementalStaticElementEqI::propagateIndex() {
  if (x_->isFixed()) {
    std::int64_t i = x_->getValue();
    if (i < 0 || i >= n_) manager_->fail();
    y_->setValue(array_[i]);
    return;
  }
  ZovForLostPositions(x_, n_, [&](std::int64_t r) {
    std::int64_t v = array_[r];
    std::int64_t number = numbering_->numberOf(v);
    if (number < 0 || support_[number] != r || !y_->isInDomain(v)) return;
    std::int64_t j = next_[r];
    while (j != r && !x_->isInDomain(j)) j = next_[j];
    // Back at r, the ring has no position left. The support stays at r and becomes good again when
    // the loss of r is undone. The plain write of j needs no undo either, since a position in the
    // index now is also in its earlier, larger domains.
    if (j == r)
      y_->removeValue(v);
    else
      support_[number] = j;
  });
}

// A fixed y reduces the index to the ring of its value; otherwise the rings of the values y lost
// are taken out of the index.
void ZovKSRIncrementalStaticElementEqI::propagateVar() {
  if (y_->isFixed()) {
    std::int64_t v = y_->getValue();
    if (x_->isFixed()) {
      std::int64_t i = x_->getValue();
      if (i < 0 || i >= n_ || array_[i] != v) manager_->fail();
      return;
    }
    std::int64_t number = numbering_->numberOf(v);
    std::int64_t start = number < 0 ? -1 : support_[number];
    // Reached with -1 when the value has no number, as for one that is not in the array.
    if (start < 0) manager_->fail();
    std::int64_t i = start;
    // One trip round the ring removes what lies between neighbours, and the step from the largest
    // position back to the smallest cuts the index to that span. For the ring 2, 3, 6 entered at
    // 3, this removes [4, 5], then sets the range [2, 6], and finds nothing between 2 and 3. A
    // ring of one position i sets [i, i].
    do {
      std::int64_t j = next_[i];
      if (j > i) {
        if (j > i + 1) x_->removeRange(i + 1, j - 1);
      } else {
        x_->setRange(j, i);
      }
      i = j;
    } while (i != start);
    return;
  }
  // The positions of a value y lost go. Only numbered values have positions: when y lost more values
  // than there are numbers, the numbered ones are tested instead of walking what y lost.
  auto drop = [&](std::int64_t number) {
    if (support_[number] < 0) return;
    std::int64_t start = support_[number], i = start;
    do {
      x_->removeValue(i);
      i = next_[i];
    } while (i != start);
  };
  if (y_->getSizeBefore() - y_->getSize() > numbering_->count) {
    for (std::int64_t number = 0; number < numbering_->count; ++number)
      if (y_->isInDelta(numbering_->values[number])) drop(number);
    return;
  }
  ZovKSRIntVarDeltaIterator removed(y_);
  std::int64_t v;
  while (removed.next(v)) {
    std::int64_t number = numbering_->numberOf(v);
    if (number >= 0) drop(number);
  }
}

// The position that last satisfied the equality is tried first. If it no longer does, the search
// goes on behind it and then wraps round: from 5, positions 6 to n_ - 1 and then 0 to 5. witness_
// is only a hint that is checked on each call, so it needs no restoring when the search goes back.
bool ZovKSRIncrementalStaticElementEqI::isFalse() const {
  if (witness_ >= 0 && witness_ < n_ && x_->isInDomain(witness_) && y_->isInDomain(array_[witness_])) return false;
  std::int64_t from = std::max<std::int64_t>(witness_, -1);
  auto hit = [&](std::int64_t i) {
    if (!y_->isInDomain(array_[i])) return true;
    witness_ = i;
    return false;
  };
  if (ZovAnyDomainValue(x_, from + 1, n_ - 1, hit)) return false;
  if (ZovAnyDomainValue(x_, 0, std::min(from, n_ - 1), hit)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Disequality

void ZovKSRStaticElementNEqI::post() {
  using VarDemon = ZovOwnerDemonT<ZovKSRStaticElementNEqI, &ZovKSRStaticElementNEqI::propagateVar>;
  using IndexDemon = ZovOwnerDemonT<ZovKSRStaticElementNEqI, &ZovKSRStaticElementNEqI::propagateIndex>;
  // Deductions start once one side is fixed, so value events suffice. With entries {3, 3} and an
  // open index, 3 stays in y until the index is fixed.
  y_->whenValue(manager_->make<VarDemon>(this, "ZovKSRStaticElementNEqVarValueI"));
  x_->whenValue(manager_->make<IndexDemon>(this, "ZovKSRStaticElementNEqIndexValueI"));
}

// Both routines run here because either variable may have been fixed before the demons were
// attached.
void ZovKSRStaticElementNEqI::propagate() {
  x_->setRange(0, n_ - 1);
  propagateVar();
  propagateIndex();
}

void ZovKSRStaticElementNEqI::propagateVar() {
  if (!y_->isFixed()) return;
  std::int64_t v = y_->getValue();
  removePositions([&](std::int64_t i) { return array_[i] == v; });
}

void ZovKSRStaticElementNEqI::propagateIndex() {
  if (!x_->isFixed()) return;
  std::int64_t i = x_->getValue();
  // An index fixed outside the array has no entry to remove from y; the cut in propagate deals
  // with it.
  if (i >= 0 && i < n_) y_->removeValue(array_[i]);
}

bool ZovKSRStaticElementNEqI::isFalse() const {
  // With two values left in y, at least one differs from the entry at a given position, so only a
  // fixed y is tested further.
  if (!y_->isFixed()) return false;
  std::int64_t v = y_->getValue();
  return !anyPosition([&](std::int64_t i) { return array_[i] == v; });
}

void ZovKSRStaticElementNEqI::metaPostDemon(ZovKSRDemonI* demon) {
  y_->whenDomain(demon);
  // Losing a single position can make isFalse true, so the index is watched for domain changes
  // here, unlike the value events of post.
  x_->whenDomain(demon);
  x_->setRange(0, n_ - 1);
}

ZovKSRConstraintI* ZovKSRStaticElementNEqI::makeOpposite() {
  // The equality takes the result first and the index last, the disequality the other way round.
  // Both are variables of the same type, so a swap would still compile.
  auto* c = manager_->make<ZovKSRStaticElementEqI>(y_, array_, x_);
  nameIt(c, getName());
  return c;
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRConstraintI* ZovKSRSharedElementEq(ZovKSRIntExpI* y, const std::int64_t* array, ZovKSRIntExpI* x,
                                         const char* name) {
  ZovManagerI* m = x->getManager();
  ZovKSRIntVarI* xv = x->getIntVar();
  ZovKSRConstraintI* c;
  std::int64_t n = sizeOf(array);
  // The order of the tests counts: a fixed y gets the constant form even for an empty array. An
  // empty array with an open y gives the false constraint, returned without the name. Above 6
  // entries the rings and supports are used; up to 6 the whole array is scanned again on each
  // change.
  if (y->isFixed()) {
    c = m->make<ZovKSRStaticCstElementEqI>(xv, array, y->getValue());
  } else if (n <= 0) {
    return m->getTrueConstraint()->getOpposite();
  } else if (n > 6) {
    c = m->make<ZovKSRIncrementalStaticElementEqI>(y->getIntVar(), array, xv);
  } else {
    c = m->make<ZovKSRStaticElementEqI>(y->getIntVar(), array, xv);
  }
  nameIt(c, name);
  return c;
}

ZovKSRConstraintI* ZovKSRSharedElementNeq(ZovKSRIntExpI* y, const std::int64_t* array, ZovKSRIntExpI* x,
                                          const char* name) {
  ZovManagerI* m = x->getManager();
  ZovKSRIntVarI* xv = x->getIntVar();
  ZovKSRConstraintI* c;
  if (y->isFixed())
    c = m->make<ZovKSRStaticCstElementNEqI>(xv, array, y->getValue());
  else
    c = m->make<ZovKSRStaticElementNEqI>(xv, array, y->getIntVar());
  nameIt(c, name);
  return c;
}

ZovKSRConstraintI* ZovKSRElementEq(ZovKSRIntExpI* y, const ZovKSRIntArray& array, ZovKSRIntExpI* x, const char* name) {
  // A handle without an implementation becomes null, which sizeOf reads as length 0.
  const std::int64_t* shared = array.getImpl() ? array.makeShared() : nullptr;
  return ZovKSRSharedElementEq(y, shared, x, name);
}

ZovKSRConstraintI* ZovKSRElementNeq(ZovKSRIntExpI* y, const ZovKSRIntArray& array, ZovKSRIntExpI* x, const char* name) {
  const std::int64_t* shared = array.getImpl() ? array.makeShared() : nullptr;
  return ZovKSRSharedElementNeq(y, shared, x, name);
}

// ---------------------------------------------------------------------------------------------
// Conditional expression

namespace {
// The 0-1 variable of c's truth: the expression of an equality-to-1 constraint, else c's own.
ZovKSRIntExpI* truthOf(ZovKSRConstraintI* c) {
  ZovManagerI* m = c->getManager();
  // Without an opposite the error is reported and null comes back, which both conditional makers
  // pass on to their caller.
  if (!c->getOpposite()) {
    m->getErrorReporter()->reportPointer(40, "constraint without opposite", " ", c);
    return nullptr;
  }
  if (auto* eq = dynamic_cast<ZovEqOneI*>(c); eq && eq->getValue() == 1) return eq->getExpr();
  return c->getBooleanVar();
}
}  // namespace

ZovKSRIntExpI* ZovKSRConstraintConditional(ZovKSRConstraintI* c, ZovKSRIntExpI* thenExpr, ZovKSRIntExpI* elseExpr) {
  ZovKSRIntExpI* b = truthOf(c);
  if (!b) return nullptr;
  ZovKSRIntVarArray pair(c->getManager(), 2);
  // The truth is used as the position, 0 for false and 1 for true, so the else branch comes first.
  pair[0] = elseExpr;
  pair[1] = thenExpr;
  return pair.elementAt(b);
}

ZovKSRIntExpI* ZovKSRConstraintConditional(ZovKSRConstraintI* c, std::int64_t thenValue, std::int64_t elseValue) {
  ZovKSRIntExpI* b = truthOf(c);
  if (!b) return nullptr;
  std::int64_t values[] = {elseValue, thenValue};
  return ZovKSRElementOfValues(c->getManager(), 2, values, b);
}
