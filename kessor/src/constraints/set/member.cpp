/*
 * Restricts an integer expression to a set of values or keeps it out of that set, with the Forbid
 * flag choosing the direction. The makers sort the values and drop repeats before building the
 * constraint. Posting registers it on the expression's event, and propagate then applies the whole
 * array in one domain operation.
 */
#include "zovp/constraints/set/member.h"

#include <algorithm>

#include "zovp/kernel/manager.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"

namespace {
int memberCompareWords(const void* a, const void* b) {
  // Compares instead of subtracting, since the difference of two distant 64-bit values can
  // overflow.
  std::int64_t x = *static_cast<const std::int64_t*>(a), y = *static_cast<const std::int64_t*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

ZovKSRIntArray ZovKSRSortedDistinctValues(ZovKSRIntArray values) {
  ZovManagerI* m = values.getManager();
  std::int64_t n = values.getSize();
  if (n <= 1) return ZovKSRIntArray(m, n, values.begin());
  std::int64_t* scratch = m->getPooledArray(n);
  std::copy(values.begin(), values.end(), scratch);
  ZovSortArray(scratch, n, 8, &memberCompareWords);
  std::int64_t distinct = 1;
  // Compacts in place: sorted 3 3 5 9 9 becomes the prefix 3 5 9 with distinct = 3.
  for (std::int64_t i = 1; i < n; ++i)
    if (scratch[i] != scratch[i - 1]) scratch[distinct++] = scratch[i];
  ZovKSRIntArray out(m, distinct, scratch);
  m->releasePooledArray(scratch);
  return out;
}

template <bool Forbid>
ZovKSRMemberConstraintT<Forbid>::ZovKSRMemberConstraintT(ZovKSRIntExpI* x, ZovKSRIntArray values)
    : ZovKSRConstraintI(x->getManager()),
      active_(ZovRevCell::make(x->getManager(), 1)),
      x_(x),
      var_(x->getIntVar()),
      values_(values) {}

template <bool Forbid>
void ZovKSRMemberConstraintT<Forbid>::post() {
  x_->whenEvent(this);
}

template <bool Forbid>
void ZovKSRMemberConstraintT<Forbid>::propagate() {
  if (active_.getValue() == 0) return;
  // Cleared before the domain changes, so a propagate call that follows from that change returns
  // at once.
  if (x_->isActive()) active_.setValue(manager_, 0);
  if (Forbid)
    var_->removeValues(values_.begin(), values_.getSize());
  else
    var_->setDomain(values_.begin(), values_.getSize());
}

template <bool Forbid>
void ZovKSRMemberConstraintT<Forbid>::metaPostDemon(ZovKSRDemonI* demon) {
  var_->whenDomain(demon);
}

template <bool Forbid>
ZovKSRConstraintI* ZovKSRMemberConstraintT<Forbid>::makeOpposite() {
  // values_ is already sorted and distinct, so the opposite takes it without another pass.
  return manager_->make<ZovKSRMemberConstraintT<!Forbid>>(x_, values_);
}

template <bool Forbid>
bool ZovKSRMemberConstraintT<Forbid>::isFalse() const {
  std::int64_t inDomain = 0;
  for (std::int64_t v : values_)
    if (var_->isInDomain(v)) ++inDomain;
  // Relies on distinct values: with domain {1, 2}, a repeated 1 would count twice and look like
  // full coverage.
  return Forbid ? inDomain == var_->getSize() : inDomain == 0;
}

template class ZovKSRMemberConstraintT<false>;
template class ZovKSRMemberConstraintT<true>;

ZovKSRConstraintI* ZovKSRMakeMember(ZovKSRIntExpI* x, ZovKSRIntArray values) {
  return x->getManager()->make<ZovKSRMemberConstraint>(x, ZovKSRSortedDistinctValues(values));
}

ZovKSRConstraintI* ZovKSRMakeNotMember(ZovKSRIntExpI* x, ZovKSRIntArray values) {
  return x->getManager()->make<ZovKSRNotMemberConstraint>(x, ZovKSRSortedDistinctValues(values));
}
