/*
 * Models integer and float intervals by their two bounds and computes sizes, positions and values
 * from those bounds without storing elements. The handles allocate the implementation object in an
 * environment and read its bounds back after checking for an empty handle. Position and value are
 * converted by getIndex() and getValue(), and the navigation methods go through both ideas by way
 * of step(). The integer iterator keeps a window of its own, opened by reset() or setBounds(), and
 * next() moves inside that window without looking at the range again, so a bound changed meanwhile
 * takes effect when the window is reopened.
 */
#include "kiv/ranges.h"

#include <algorithm>
#include <ostream>

#include "collections/collection_scans.h"
#include "collections/named_copy.h"
#include "kiv/collection_navigation.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/map.h"

KIV_RTTI_DEFINE(KivIntRangeI, KivIntAbstractSetI)
KIV_RTTI_DEFINE(KivNumRangeI, KivContinuousDataI)

namespace {

// The value n positions from v in the range, following the operator (the position is computed,
// not stored: the first value plus the position).
KivInt step(const KivIntRangeI& range, KivInt value, KivInt n, KivNavigation op) {
  // For a value outside the range getIndex() gives -1, and that is passed on as the start
  // position. The lambda builds the object form of the value just when it is called. In the range
  // 5 to 9, value 7 has position 2; if the navigation answers 3, the result is 5 + 3 = 8.
  KivInt position =
      KivNavigatePosition(range.getIndex(value), n, range.getSize(), op, [value] { return KivObjectBase(value); });
  return range.getFirst() + position;
}

}  // namespace

// ---- integer ranges ------------------------------------------------------------------------------

KivIntRangeI::KivIntRangeI(KivEnvI* env, KivInt lb, KivInt ub) : KivIntAbstractSetI(env), lb_(lb), ub_(ub) {}

KivIntRangeI::~KivIntRangeI() = default;

KivIntRangeI* KivIntRangeI::makeClone() { return makeCopy(env_); }

// The copy gets the same bounds and goes through KivNamedLike with this range's name. makeClone()
// is the same operation inside the range's own environment.
KivIntRangeI* KivIntRangeI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivIntRangeI(env, lb_, ub_), getName());
}

std::int32_t KivIntRangeI::getDataType() const { return KivDataTypeIntRange; }
bool KivIntRangeI::isIntRange() const { return true; }
// The merges of sets rely on this answer: they read a range forwards for ascending results and
// backwards for descending ones, with no sort.
bool KivIntRangeI::isAscSorted() const { return true; }

void KivIntRangeI::display(std::ostream& os) const { os << "[" << lb_ << " ," << ub_ << "]"; }

KivInt KivIntRangeI::getSize() const {
  // An infinite bound is tested first, so a range with either open end reports KivIntMax even if
  // the other bound would match the next test.
  if (lb_ == -KivIntMax || ub_ == KivIntMax) return KivIntMax;
  if (lb_ == KivIntMax || ub_ == -KivIntMax) return 0;
  // Bounds beyond the integer range of the modelling layer would overflow the difference.
  __int128 size = static_cast<__int128>(ub_) - static_cast<__int128>(lb_) + 1;
  if (size > KivIntMax) return KivIntMax;
  // Crossed bounds are not clamped to zero: 5 to 4 gives 0, but 5 to 2 gives -2. getValue()
  // rejects every index in both cases.
  if (size < -KivIntMax) return -KivIntMax;
  return static_cast<KivInt>(size);
}

KivObjectBase KivIntRangeI::getValueAt(KivInt i) const { return KivObjectBase(getValue(i)); }

KivDataIterator* KivIntRangeI::iterator(KivGenAlloc* allocator) {
  // Without an allocator the iterator is placed in the environment's memory, and it is told the
  // memory actually used.
  KivGenAlloc* memory = allocator ? allocator : env_->getAllocator();
  return new (memory) KivIntRange::Iterator(memory, this);
}

KivInt KivIntRangeI::getIndex(KivObjectBase value) const {
  // The tag must be checked before getWord(), since the word means an integer just for values with
  // the integer tag.
  if ((value.getTag() & KivTagInt) == 0) throw KivWrongUsage("unsupported array slot index");
  return getIndex(value.getWord());
}

KivInt KivIntRangeI::getIndex(KivInt value) const {
  if (value < lb_ || value > ub_) return -1;
  // The subtraction is done in floating point because the integer difference of two far apart
  // bounds could overflow before it could be tested.
  KivNum position = static_cast<KivNum>(value) - static_cast<KivNum>(lb_);
  if (position < -static_cast<KivNum>(KivIntMax) || position > static_cast<KivNum>(KivIntMax))
    throw KivIntExpr::KivOverflowOccurred("overflow occurred in substraction");
  return static_cast<KivInt>(position);
}

KivInt KivIntRangeI::getIntValue(KivInt i) const { return getValue(i); }

KivIntArray KivIntRangeI::getArray() const {
  KivIntArray array(KivEnv(env_), 0);
  // Crossed bounds give an array without elements, as the loop body is not entered.
  for (KivInt v = lb_; v <= ub_; ++v) {
    array.add(v);
    if (v == ub_) break;  // ub may be the largest integer
  }
  return array;
}

bool KivIntRangeI::contains(KivInt value) const { return lb_ <= value && value <= ub_; }

KivInt KivIntRangeI::getValue(KivInt i) const {
  // Both checks are needed because the sum below would otherwise yield a number outside the range
  // without notice.
  if (i < 0) throw KivWrongUsage("KivIntRangeI::getValue(KivInt index): index is negative");
  if (i >= getSize()) throw KivWrongUsage("KivIntRangeI::getValue(KivInt index): index is out of bound");
  return lb_ + i;
}

KivInt KivIntRangeI::getNext(KivInt value, KivInt n) const { return step(*this, value, n, KivNavNext); }
KivInt KivIntRangeI::getPrevious(KivInt value, KivInt n) const { return step(*this, value, n, KivNavPrevious); }
KivInt KivIntRangeI::getNextC(KivInt value, KivInt n) const { return step(*this, value, n, KivNavNextC); }
KivInt KivIntRangeI::getPreviousC(KivInt value, KivInt n) const { return step(*this, value, n, KivNavPreviousC); }

KivInt KivIntRangeI::getFirst() const { return lb_; }
KivInt KivIntRangeI::getLast() const { return ub_; }
KivInt KivIntRangeI::getMin() const { return lb_; }
KivInt KivIntRangeI::getMax() const { return ub_; }

// A new bound moves the maps' content clock: readers keep the bounds of a map's range with its
// levels for as long as the clock stays.
void KivIntRangeI::setLB(KivInt lb) {
  // The mutability check precedes both the clock and the bound. Setting the same bound again
  // leaves the clock alone, so cached bounds stay usable. Nothing here compares the two bounds;
  // once they cross, contains() accepts no value.
  checkMutable();
  if (lb != lb_) KivMapI::moveContentClock();
  lb_ = lb;
}

void KivIntRangeI::setUB(KivInt ub) {
  checkMutable();
  if (ub != ub_) KivMapI::moveContentClock();
  ub_ = ub;
}

// ---- float ranges --------------------------------------------------------------------------------

KivNumRangeI::KivNumRangeI(KivEnvI* env, KivNum lb, KivNum ub) : KivContinuousDataI(env), lb_(lb), ub_(ub) {}

KivNumRangeI::~KivNumRangeI() = default;

bool KivNumRangeI::isDataCollection() const { return true; }

KivNumRangeI* KivNumRangeI::makeClone() { return makeCopy(env_); }

KivNumRangeI* KivNumRangeI::makeCopy(KivEnvI* env) {
  return KivNamedLike(new (env) KivNumRangeI(env, lb_, ub_), getName());
}

std::int32_t KivNumRangeI::getDataType() const { return KivDataTypeNumRange; }
bool KivNumRangeI::isNumRange() const { return true; }

void KivNumRangeI::display(std::ostream& os) const { os << "[" << lb_ << " ," << ub_ << "]"; }

// ---- handles -------------------------------------------------------------------------------------

KivIntRange::KivIntRange(const KivEnv& env, KivInt lb, KivInt ub)
    : KivIntCollection(new (env.getImpl()) KivIntRangeI(env.getImpl(), lb, ub)) {}

// The cast passes a null pointer through, which is why the bound getters test impl_ before they
// call a method on the result.
KivIntRangeI* KivIntRange::getImpl() const { return static_cast<KivIntRangeI*>(impl_); }

KivInt KivIntRange::getLB() const {
  if (!impl_) throw KivEmptyHandleException("KivIntRange: Using empty handle");
  return getImpl()->getMin();
}

KivInt KivIntRange::getUB() const {
  if (!impl_) throw KivEmptyHandleException("KivIntRange: Using empty handle");
  return getImpl()->getMax();
}

KivNumRange::KivNumRange(const KivEnv& env, KivNum lb, KivNum ub)
    : KivDataCollection(new (env.getImpl()) KivNumRangeI(env.getImpl(), lb, ub)) {}

KivNumRangeI* KivNumRange::getImpl() const { return static_cast<KivNumRangeI*>(impl_); }

KivNum KivNumRange::getLB() const {
  if (!impl_) throw KivEmptyHandleException("KivNumRange: Using empty handle");
  return getImpl()->getLB();
}

KivNum KivNumRange::getUB() const {
  if (!impl_) throw KivEmptyHandleException("KivNumRange: Using empty handle");
  return getImpl()->getUB();
}

// ---- range iterator ------------------------------------------------------------------------------

KivIntRange::Iterator::Iterator(KivGenAlloc* allocator, KivIntRangeI* range)
    : KivIntDataIterator(allocator, range, -KivIntMax, KivIntMax) {
  // The base class starts with the widest window; this call narrows it to the bounds of the range.
  reset();
}

KivIntRange::Iterator::Iterator(KivIntRangeI* range) : Iterator(nullptr, range) {}

KivIntRange::Iterator::~Iterator() = default;

KivIntRangeI* KivIntRange::Iterator::range() const { return static_cast<KivIntRangeI*>(collection_); }

bool KivIntRange::Iterator::next() {
  // A window with an infinite end is not stepped through. Testing current_ against ub_ before the
  // increment also keeps it from passing the upper bound: a window 3 to 5 standing at 3 moves to
  // 4, then 5, then returns false.
  if (lb_ == -KivIntMax || ub_ == KivIntMax || current_ >= ub_) {
    ok_ = 0;
    return false;
  }
  ++current_;
  ok_ = current_ <= ub_ ? 1 : 0;
  return ok_ != 0;
}

void KivIntRange::Iterator::reset() {
  if (!range()) {
    ok_ = 0;
    return;
  }
  ok_ = KivOpenWindow(lb_, ub_, current_, range()->getMin(), range()->getMax());
}

bool KivIntRange::Iterator::isOpen() const { return false; }

KivInt KivIntRange::Iterator::getMin() const { return range() ? range()->getMin() : -KivIntMax; }

KivInt KivIntRange::Iterator::getMax() const { return range() ? range()->getMax() : KivIntMax; }

void KivIntRange::Iterator::setBounds(KivInt l, KivInt u) {
  if (!range()) {
    ok_ = 0;
    return;
  }
  // The window is cut from the full range and not from the previous window, so repeated calls do
  // not narrow each other. For the range 0 to 10, bounds -5 and 7 open 0 to 7, and a later 8 and
  // 20 open 8 to 10.
  ok_ = KivOpenWindow(lb_, ub_, current_, std::max(range()->getMin(), l), std::min(range()->getMax(), u));
}
