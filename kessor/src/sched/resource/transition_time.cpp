/*
 * Answers how long a transition between two demands takes at least, or at most, from a transition
 * matrix. The no-overlap class maps a demand's type to a matrix row, while the state class works
 * on the range of states a demand allows. Both keep per-row minima and maxima for leaving and
 * entering, with separate minima that leave out the diagonal. The no-overlap tables are filled in
 * the constructor; the state tables are filled by computeTables(), which has to run before the
 * queries that read them. mode_ then sets how much work a state query spends on a tighter bound.
 */
#include "zovp/sched/transition_time.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "zovp/kernel/manager.h"
#include "zovp/sched/functions.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/scheduler.h"

namespace {
constexpr std::int64_t kNone = ZovsHorizon;  // no candidate in a minimum
using R = ZovsFlaggedRange;
}  // namespace

ZovsTransitionTimeI::IncompatibleFunctionException::~IncompatibleFunctionException() = default;
ZovsTransitionTimeI::~ZovsTransitionTimeI() = default;

void ZovsTransitionTimeI::display(std::ostream& os) const {
  os << (getName() ? getName() : "ZovsTransitionTime") << "[]";
}

void ZovsTransitionTimeI::setName(const char* text) { ZovSetObjectName(scheduler_->getManager(), &name_, text); }

std::int64_t* ZovsTransitionTimeI::allocateTables(std::int64_t n) {
  ZovManagerI* m = scheduler_->getManager();
  // One block serves the six tables, so n = 3 takes 18 integers. A size of 0 is raised to 1 to
  // keep the request non-empty.
  auto* v = static_cast<std::int64_t*>(
      m->alloc(sizeof(std::int64_t) * static_cast<std::uint64_t>(6 * std::max<std::int64_t>(n, 1))));
  return v;
}

// ---------------------------------------------------------------------------------------------
// No-overlap

ZovsNoOverlapTransitionTimeI::ZovsNoOverlapTransitionTimeI(ZovsSchedulerI* scheduler, ZovTransitionMatrixI* matrix,
                                                           std::int64_t positions, const std::int64_t* types)
    : ZovsTransitionTimeI(scheduler), size_(matrix->getSize()), matrix_(matrix), minEntry_(kNone), maxEntry_(0) {
  std::int64_t n = size_;
  std::int64_t* v = allocateTables(n);
  minOut_ = v;
  maxOut_ = v + n;
  minIn_ = v + 2 * n;
  maxIn_ = v + 3 * n;
  minOutOther_ = v + 4 * n;
  minInOther_ = v + 5 * n;
  for (std::int64_t i = 0; i < n; ++i) {
    // Rows that no position uses keep these values. The minima start at kNone so that the first
    // real entry replaces them.
    minOut_[i] = minIn_[i] = minOutOther_[i] = minInOther_[i] = kNone;
    maxOut_[i] = maxIn_[i] = 0;
  }
  std::vector<bool> marked(static_cast<std::size_t>(n), false);
  for (std::int64_t i = 0; i < positions; ++i) {
    // Without a type array, the position number itself is the type.
    std::int64_t t = types ? types[i] : i;
    std::int64_t r = matrix->getIndex(t);
    // An unlisted type falls back to the wildcard row, and getTriangleExcess() later takes a
    // different path because of it. The range test below covers a matrix that yields no usable
    // row.
    if (r < 0) {
      unknownType_ = true;
      r = matrix->getWildcardIndex();
    }
    if (r >= 0 && r < n) marked[static_cast<std::size_t>(r)] = true;
  }
  std::vector<std::int64_t> rows;
  for (std::int64_t i = 0; i < n; ++i)
    if (marked[static_cast<std::size_t>(i)]) rows.push_back(i);
  // Only rows in use are compared, which keeps the bounds tight. If types map to rows 0 and 2, a
  // short transition from 0 to 1 does not lower the minimum of row 0.
  for (std::int64_t i : rows) {
    for (std::int64_t j : rows) {
      std::int64_t out = matrix->entry(i, j), in = matrix->entry(j, i);
      minOut_[i] = std::min(minOut_[i], out);
      maxOut_[i] = std::max(maxOut_[i], out);
      minIn_[i] = std::min(minIn_[i], in);
      maxIn_[i] = std::max(maxIn_[i], in);
      // With a single row in use this is not reached, and both tables stay at kNone.
      if (j != i) {
        minOutOther_[i] = std::min(minOutOther_[i], out);
        minInOther_[i] = std::min(minInOther_[i], in);
      }
      minEntry_ = std::min(minEntry_, out);
      maxEntry_ = std::max(maxEntry_, out);
    }
  }
}

std::int64_t ZovsNoOverlapTransitionTimeI::getRowOfType(std::int64_t type) const {
  // Uses the same fallback as the constructor, so a lookup lands on a row whose tables were filled
  // for that type.
  std::int64_t r = matrix_->getIndex(type);
  return r >= 0 ? r : matrix_->getWildcardIndex();
}

std::int64_t ZovsNoOverlapTransitionTimeI::getDistance(const ZovsDemandI* a, const ZovsDemandI* b) const {
  return matrix_->entry(row(a), row(b));
}

std::int64_t ZovsNoOverlapTransitionTimeI::getRangeDistance(std::int64_t a, std::int64_t, std::int64_t b,
                                                            std::int64_t) const {
  // There are no ranges here: a and b are matrix rows, not types, and the two upper ends are
  // ignored.
  return matrix_->entry(a, b);
}

std::int64_t ZovsNoOverlapTransitionTimeI::getMinOut(const ZovsDemandI* d) const {
  // For a demand flagged UniqueType the diagonal entry is left out. If row 0 reads 0, 5, 7 and its
  // three rows are in use, the bound is 5 instead of 0.
  return (d->getFlags() & ZovsDemandI::UniqueType) ? minOutOther_[row(d)] : minOut_[row(d)];
}

std::int64_t ZovsNoOverlapTransitionTimeI::getMinIn(const ZovsDemandI* d) const {
  return (d->getFlags() & ZovsDemandI::UniqueType) ? minInOther_[row(d)] : minIn_[row(d)];
}

std::int64_t ZovsNoOverlapTransitionTimeI::getMinLeaving(std::int64_t, std::int64_t) const {
  // Leaving or entering a range is answered by the state class alone, so callers must know which
  // kind they hold.
  throw IncompatibleFunctionException();
}

std::int64_t ZovsNoOverlapTransitionTimeI::getMinEntering(std::int64_t, std::int64_t) const {
  throw IncompatibleFunctionException();
}

void ZovsNoOverlapTransitionTimeI::getDistances(const ZovsDemandI* a, const ZovsDemandI* b, std::int64_t& ab,
                                                std::int64_t& ba) const {
  ab = matrix_->entry(row(a), row(b));
  ba = matrix_->entry(row(b), row(a));
}

std::int64_t ZovsNoOverlapTransitionTimeI::getTriangleExcess() const {
  if (!unknownType_) return matrix_->computeProperties();
  // Once an unknown type was seen, the largest entry of the whole matrix is returned, including
  // rows no position uses, and at least 0.
  std::int64_t largest = 0;
  for (std::int64_t i = 0; i < size_; ++i)
    for (std::int64_t j = 0; j < size_; ++j) largest = std::max(largest, matrix_->entry(i, j));
  return largest;
}

// ---------------------------------------------------------------------------------------------
// State transitions

ZovsStateTransitionTimeI::ZovsStateTransitionTimeI(ZovsSchedulerI* scheduler, ZovTransitionMatrixI* matrix, int mode)
    : ZovsTransitionTimeI(scheduler), mode_(mode), matrix_(matrix) {}

std::int64_t ZovsStateTransitionTimeI::n() const { return matrix_->getSize(); }
std::int64_t ZovsStateTransitionTimeI::m(std::int64_t i, std::int64_t j) const { return matrix_->entry(i, j); }
std::int64_t ZovsStateTransitionTimeI::getMaxState() const { return n() - 1; }

void ZovsStateTransitionTimeI::computeTables() {
  // A non-null minOut_ means the tables are ready. That pointer is set reversibly, so after
  // backtracking past this point the next call builds them again; the other pointers may be plain
  // because they are reassigned then. The table order inside the block differs from the no-overlap
  // class.
  if (minOut_) return;
  std::int64_t k = n();
  std::int64_t* v = allocateTables(k);
  scheduler_->getManager()->setReversible(minOut_, v);
  minOutOther_ = v + k;
  maxOut_ = v + 2 * k;
  minIn_ = v + 3 * k;
  minInOther_ = v + 4 * k;
  maxIn_ = v + 5 * k;
  minEntry_ = kNone;
  maxEntry_ = 0;
  std::int64_t offDiagonal = kNone;
  for (std::int64_t i = 0; i < k; ++i) {
    minOut_[i] = minIn_[i] = minOutOther_[i] = minInOther_[i] = kNone;
    maxOut_[i] = maxIn_[i] = 0;
    for (std::int64_t j = 0; j < k; ++j) {
      std::int64_t out = m(i, j), in = m(j, i);
      minOut_[i] = std::min(minOut_[i], out);
      maxOut_[i] = std::max(maxOut_[i], out);
      minIn_[i] = std::min(minIn_[i], in);
      maxIn_[i] = std::max(maxIn_[i], in);
      if (j != i) {
        minOutOther_[i] = std::min(minOutOther_[i], out);
        minInOther_[i] = std::min(minInOther_[i], in);
        offDiagonal = std::min(offDiagonal, out);
      }
      minEntry_ = std::min(minEntry_, out);
      maxEntry_ = std::max(maxEntry_, out);
    }
  }
  // With one state there is no other state to go to, so the diagonal stands in for what would
  // remain kNone.
  if (k == 1) {
    minOutOther_[0] = minOut_[0];
    minInOther_[0] = minIn_[0];
  }
  minDistinct_ = k == 1 ? minEntry_ : offDiagonal;
  monotone_ = matrix_->isSemiConvex();
  diagonalMin_ = monotone_;
  // minEntry_ is the least entry, so this holds when each diagonal entry equals it. A diagonal of
  // 0, 0, 0 with minimum 0 passes; 0, 1, 0 does not.
  for (std::int64_t i = 0; i < k && diagonalMin_; ++i) diagonalMin_ = m(i, i) <= minEntry_;
}

std::int64_t ZovsStateTransitionTimeI::smallest(const std::int64_t* v, std::int64_t a, std::int64_t e,
                                                std::int64_t none) {
  std::int64_t r = none;
  for (std::int64_t i = a; i <= e; ++i) r = std::min(r, v[i]);
  return r;
}

std::int64_t ZovsStateTransitionTimeI::largest(const std::int64_t* v, std::int64_t a, std::int64_t e) {
  // Starting from 0 makes an empty range give 0, the counterpart of the none value in smallest().
  std::int64_t r = 0;
  for (std::int64_t i = a; i <= e; ++i) r = std::max(r, v[i]);
  return r;
}

std::int64_t ZovsStateTransitionTimeI::rangeBound(const std::int64_t* v, std::int64_t a, std::int64_t e,
                                                  bool maximum) const {
  if (a == e) return v[a];
  // These cases need no scan. Mode 0 accepts the global value as a looser bound; for the full
  // range it is exact, and with diagonalMin_ each row already reaches the global minimum. With
  // minOut_ 3, 5, 2, 6 and states 0 to 1, mode 0 gives 2 where a scan gives 3. An empty range is
  // tested afterwards, so it too can get the global value.
  if (mode_ == 0 || allStates(a, e) || (!maximum && monotone_ && diagonalMin_)) return maximum ? maxEntry_ : minEntry_;
  if (e < a) return maximum ? 0 : kNone;
  return maximum ? largest(v, a, e) : smallest(v, a, e, kNone);
}

std::int64_t ZovsStateTransitionTimeI::getMaxOutOfRange(std::int64_t a, std::int64_t e) const {
  return rangeBound(maxOut_, a, e, true);
}
std::int64_t ZovsStateTransitionTimeI::getMaxInOfRange(std::int64_t a, std::int64_t e) const {
  return rangeBound(maxIn_, a, e, true);
}
std::int64_t ZovsStateTransitionTimeI::getMinOutOfRange(std::int64_t a, std::int64_t e) const {
  return rangeBound(minOut_, a, e, false);
}
std::int64_t ZovsStateTransitionTimeI::getMinInOfRange(std::int64_t a, std::int64_t e) const {
  return rangeBound(minIn_, a, e, false);
}

std::int64_t ZovsStateTransitionTimeI::getRangeDistance(std::int64_t a, std::int64_t na, std::int64_t b,
                                                        std::int64_t e) const {
  if (a == na && b == e) return m(a, b);
  if (a == na) {
    // In a monotone matrix the nearest target state is the cheapest. From state 2, the range 4 to
    // 6 reads m(2, 4), the range 0 to 1 reads m(2, 1), and 1 to 3 contains state 2 and reads m(2,
    // 2).
    if (monotone_) return e < a ? m(a, e) : (b <= a ? m(a, a) : m(a, b));
    if (mode_ == 0 || allStates(b, e)) return minOut_[a];
    std::int64_t r = kNone;
    for (std::int64_t j = b; j <= e; ++j) r = std::min(r, m(a, j));
    return r;
  }
  if (b == e) {
    // The mirror case: the source state nearest to b is used, or b itself when the range contains
    // it.
    if (monotone_) return na < b ? m(na, b) : (b < a ? m(a, b) : m(b, b));
    if (mode_ == 0 || allStates(a, na)) return minIn_[b];
    std::int64_t r = kNone;
    for (std::int64_t i = a; i <= na; ++i) r = std::min(r, m(i, b));
    return r;
  }
  if (monotone_) {
    // Ranges that do not overlap, or touch at one end, are decided by their facing ends: 0 to 2
    // against 4 to 5 reads m(2, 4).
    if (b >= na) return m(na, b);
    if (e <= a) return m(a, e);
    if (diagonalMin_) return minEntry_;
  }
  if (mode_ == 0) return minEntry_;
  // If the sources cover every state, the column minimum of each target is exact, so scanning
  // minIn_ over the targets is enough. The next line does the same for the targets with row
  // minima.
  if (allStates(a, na)) return allStates(b, e) ? minEntry_ : smallest(minIn_, b, e, kNone);
  if (allStates(b, e)) return smallest(minOut_, a, na, kNone);
  if (monotone_) {
    // The ranges are known to overlap here, so the cheapest move is staying in a shared state. For
    // 1 to 4 against 3 to 6, the diagonal entries of 3 and 4 are compared.
    std::int64_t r = kNone;
    for (std::int64_t i = std::max(a, b); i <= std::min(na, e); ++i) r = std::min(r, m(i, i));
    return r;
  }
  // A transition costs at least its source's row minimum and its target's column minimum, so the
  // larger of the two is still a valid bound: 3 and 5 give 5. This reads two short tables, whereas
  // the other modes go on to examine each pair.
  if (mode_ == 1) return std::max(smallest(minOut_, a, na, kNone), smallest(minIn_, b, e, kNone));
  std::int64_t r = kNone;
  for (std::int64_t i = a; i <= na; ++i)
    for (std::int64_t j = b; j <= e; ++j) r = std::min(r, m(i, j));
  return r;
}

std::int64_t ZovsStateTransitionTimeI::distanceBy(const ZovsDemandI* a, const ZovsDemandI* b) const {
  std::uint64_t fa = a->getRequirement().getFlags(), fb = b->getRequirement().getFlags();
  auto lo = [](const ZovsDemandI* d) { return static_cast<std::int64_t>(d->getRequirement().getMin()); };
  auto hi = [](const ZovsDemandI* d) { return static_cast<std::int64_t>(d->getRequirement().getMax()); };
  // Two fixed states are read straight from the matrix. Otherwise both demands must require a
  // constant state, or no transition time can be claimed and the result is 0. After that, the
  // bound uses whichever ranges are restricted, and falls back to the global minimum when neither
  // is.
  if ((fa & R::Fixed) && (fb & R::Fixed)) return m(lo(a), lo(b));
  if (!((fa & R::MustMeet) && (fb & R::MustMeet))) return 0;
  bool ra = (fa & R::Restricted) != 0, rb = (fb & R::Restricted) != 0;
  if (ra && rb) return getRangeDistance(lo(a), hi(a), lo(b), hi(b));
  if (ra) return getMinOutOfRange(lo(a), hi(a));
  if (rb) return getMinInOfRange(lo(b), hi(b));
  return minEntry_;
}

std::int64_t ZovsStateTransitionTimeI::getDistance(const ZovsDemandI* a, const ZovsDemandI* b) const {
  return distanceBy(a, b);
}

void ZovsStateTransitionTimeI::getDistances(const ZovsDemandI* a, const ZovsDemandI* b, std::int64_t& ab,
                                            std::int64_t& ba) const {
  // Computed in both directions because the matrix need not be symmetric.
  ab = distanceBy(a, b);
  ba = distanceBy(b, a);
}

// A single state reads the table; a constant state over a range, the range bound; a constant state
// without range, the global value; no constant state, 0. The minima are 0 on a resource whose
// analysis has run.
std::int64_t ZovsStateTransitionTimeI::byRequirement(const ZovsDemandI* d, const std::int64_t* table,
                                                     RangeQuery ofRange, std::int64_t global, bool minimum) const {
  const ZovsFlaggedRange& r = d->getRequirement();
  // Tested first, so it applies to fixed states too; the maxima pass false and are unaffected.
  if (minimum && (d->getResource()->getFlags() & (std::uint64_t{1} << 63))) return 0;
  if (r.getFlags() & R::Fixed) return table[r.getMin()];
  if (!(r.getFlags() & R::MustMeet)) return 0;
  if (r.getFlags() & R::Restricted)
    return (this->*ofRange)(static_cast<std::int64_t>(r.getMin()), static_cast<std::int64_t>(r.getMax()));
  return global;
}

std::int64_t ZovsStateTransitionTimeI::getMaxOut(const ZovsDemandI* d) const {
  // The table and the range query passed together must describe the same direction and the same
  // extreme, since the demand's flags decide which one is used.
  return byRequirement(d, maxOut_, &ZovsStateTransitionTimeI::getMaxOutOfRange, maxEntry_, false);
}
std::int64_t ZovsStateTransitionTimeI::getMaxIn(const ZovsDemandI* d) const {
  return byRequirement(d, maxIn_, &ZovsStateTransitionTimeI::getMaxInOfRange, maxEntry_, false);
}
std::int64_t ZovsStateTransitionTimeI::getMinOut(const ZovsDemandI* d) const {
  return byRequirement(d, minOut_, &ZovsStateTransitionTimeI::getMinOutOfRange, minEntry_, true);
}
std::int64_t ZovsStateTransitionTimeI::getMinIn(const ZovsDemandI* d) const {
  return byRequirement(d, minIn_, &ZovsStateTransitionTimeI::getMinInOfRange, minEntry_, true);
}

// The smallest transition from a state in a..e to one outside it (entering: from outside into it,
// the mirror over the transposed matrix).
std::int64_t ZovsStateTransitionTimeI::minCrossing(std::int64_t a, std::int64_t e, bool entering) const {
  auto mt = [this, entering](std::int64_t i, std::int64_t j) { return entering ? m(j, i) : m(i, j); };
  const std::int64_t* inside = entering ? minInOther_ : minOutOther_;
  const std::int64_t* other = entering ? minOutOther_ : minInOther_;
  // Tested before the full range, so a matrix with one state gives its diagonal entry here and not
  // kNone.
  if (a == e) return inside[a];
  if (allStates(a, e)) return kNone;
  if (monotone_) {
    // In a monotone matrix the cheapest crossing is a step over one end of the range. For states 2
    // to 4 out of 0 to 6, leaving is the smaller of m(2, 1) and m(4, 5); an end at the edge of the
    // matrix has no neighbour and is skipped.
    std::int64_t r = kNone;
    if (a > 0) r = std::min(r, mt(a, a - 1));
    if (e < n() - 1) r = std::min(r, mt(e, e + 1));
    return r;
  }
  if (mode_ == 0) return minDistinct_;
  std::int64_t outside = kNone, r = kNone;
  // Collects the best bound seen from the states outside the range. It may include moves between
  // two outside states, so it can be low but not too high, and mode 1 can take the larger of the
  // two sides.
  for (std::int64_t k = 0; k < n(); ++k)
    if (k < a || k > e) outside = std::min(outside, other[k]);
  if (mode_ == 1) return std::max(smallest(inside, a, e, kNone), outside);
  // The remaining modes compare each inside state with each outside one, which gives the exact
  // minimum.
  for (std::int64_t i = a; i <= e; ++i)
    for (std::int64_t k = 0; k < n(); ++k)
      if (k < a || k > e) r = std::min(r, mt(i, k));
  return r;
}

std::int64_t ZovsStateTransitionTimeI::getMinLeaving(std::int64_t a, std::int64_t e) const {
  return minCrossing(a, e, false);
}
std::int64_t ZovsStateTransitionTimeI::getMinEntering(std::int64_t a, std::int64_t e) const {
  return minCrossing(a, e, true);
}

std::int64_t ZovsStateTransitionTimeI::getTriangleExcess() const { return matrix_->computeProperties(); }
