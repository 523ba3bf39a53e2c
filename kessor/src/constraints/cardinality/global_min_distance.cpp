/*
 * Keeps a list of variables pairwise at least k apart, and also provides the negation, where some
 * pair must be closer than k. The global constraint removes from the other variables whatever lies
 * too near one variable's bounds. At levels 1 to 3 it adds a partition that cuts the values into
 * blocks of at most k consecutive integers, in one or several shifted ways, with at most one
 * variable per block. Each cut owns block variables and 0-1 cards; a value count ties those two
 * together, while index demons pass changes between variables, blocks and cards.
 */
#include "zovp/constraints/cardinality/global_min_distance.h"

#include <algorithm>
#include <ostream>

#include "constraints/domain_walk.h"
#include "zovp/kernel/hash_map.h"
#include "zovp/kernel/index_demon.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"

namespace {

using WindowDemon = ZovIndexDemonT<ZovKSRGlobalMinDistanceI, &ZovKSRGlobalMinDistanceI::propagateWindow>;
using OppositeDemon = ZovIndexDemonT<ZovKSROppositeGlobalMinDistanceI, &ZovKSROppositeGlobalMinDistanceI::propagateVar>;
using DomainXDemon =
    ZovIndexDemonT<ZovKSRMinDistanceEltOfPartitionI, &ZovKSRMinDistanceEltOfPartitionI::propagateVariable>;
using DomainAbstrDemon =
    ZovIndexDemonT<ZovKSRMinDistanceEltOfPartitionI, &ZovKSRMinDistanceEltOfPartitionI::propagateBlockVariable>;
using ValueCardDemon =
    ZovIndexDemonT<ZovKSRMinDistanceEltOfPartitionI, &ZovKSRMinDistanceEltOfPartitionI::propagateCard>;
using CountVarDemon = ZovIndexDemonT<ZovKSRValueCountI, &ZovKSRValueCountI::varFixed>;
using CountCardDemon = ZovIndexDemonT<ZovKSRValueCountI, &ZovKSRValueCountI::countChanged>;

// Block bounds are a start plus a multiple of k and can leave the range of variable values, so
// they are cut back to it. probe() recognises a block cut at the bottom by this exact bound.
std::int64_t clamp(std::int64_t v) { return std::min(std::max(v, -ZovIntMax), ZovIntMax); }

// Compares rather than subtracts, because the difference of two 64-bit values can overflow and
// would not fit the int result.
int compareWords(const void* a, const void* b) {
  std::int64_t x = *static_cast<const std::int64_t*>(a), y = *static_cast<const std::int64_t*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void displayVars(std::ostream& os, const ZovKSRVarList& vars) {
  for (std::int64_t i = 0; i < vars.count; ++i) {
    vars.vars[i]->display(os);
    os << ", ";
  }
  os << "}";
}

// The distinct values of the union of the variables' domains, increasing.
ZovKSRIntArray collectDomainValues(ZovManagerI* m, const ZovKSRVarList& vars) {
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < vars.count; ++i) total += vars.vars[i]->getSize();
  // total counts a value once for every variable that holds it, which bounds the writes below. The
  // max with 1 avoids an empty request when there are no variables.
  std::int64_t* scratch = m->getPooledArray(std::max<std::int64_t>(total, 1));
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < vars.count; ++i)
    for (ZovKSRIntExpIterator it(vars.vars[i]); it.ok(); ++it) scratch[n++] = *it;
  ZovSortArray(scratch, n, 8, &compareWords);
  std::int64_t distinct = n > 0 ? 1 : 0;
  // Compacts in place, the write position never passing the read position: domains {1,3} and {3,5}
  // give 1,3,3,5 after sorting and 1,3,5 here.
  for (std::int64_t i = 1; i < n; ++i)
    if (scratch[i] != scratch[distinct - 1]) scratch[distinct++] = scratch[i];
  ZovKSRIntArray out(m, distinct, scratch);
  m->releasePooledArray(scratch);
  return out;
}

// Map entries are pointers, so an index travels as one. Both maps in this code store index + 1,
// which keeps the first index distinct from a null pointer.
void* asEntry(std::int64_t idx) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(idx)); }
std::int64_t fromEntry(void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); }

}  // namespace

ZovKSRVarList ZovKSRVarList::from(const ZovKSRIntVarArray& array) {
  ZovManagerI* m = array.getManager();
  std::int64_t n = array.getSize();
  auto** vars = static_cast<ZovKSRIntVarI**>(m->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)) * 8));
  for (std::int64_t i = 0; i < n; ++i) vars[i] = array[i]->getIntVar();
  return ZovKSRVarList{n, vars};
}

// Duplicates the array of pointers, not the variables: a constraint and its opposite act on the
// same variables while each holds its own list.
ZovKSRVarList ZovKSRVarList::copy(ZovManagerI* m) const {
  auto** out = static_cast<ZovKSRIntVarI**>(m->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 1)) * 8));
  std::copy(vars, vars + count, out);
  return ZovKSRVarList{count, out};
}

// ---------------------------------------------------------------------------------------------
// The global constraint

ZovKSRGlobalMinDistanceI::ZovKSRGlobalMinDistanceI(ZovManagerI* manager, ZovKSRVarList vars, std::int64_t k)
    : ZovKSRConstraintWithFilterI(manager, MinDistanceKind), vars_(vars), k_(k), partition_(nullptr) {}

void ZovKSRGlobalMinDistanceI::post() {
  installInferenceLevel();
  // The window of a variable depends on its minimum and maximum alone, so range events suffice and
  // holes inside the domain need no wake-up.
  for (std::int64_t i = 0; i < vars_.count; ++i)
    vars_.vars[i]->whenRange(manager_->make<WindowDemon>(this, i, "ZovKSRDemonGMDRangePropagation"));
}

void ZovKSRGlobalMinDistanceI::propagateWindow(std::int64_t i) {
  ZovKSRIntVarI* x = vars_.vars[i];
  // Values in [max - k + 1, min + k - 1] are closer than k to every value x can still take. With x
  // in [4,5] and k = 3 the window is 3..6, as 3 is 2 away from 5 and 6 is 2 away from 4. Saturated
  // sums keep a large k from wrapping around.
  std::int64_t lo = ZovSaturatedAdd(x->getMax(), 1 - k_), hi = ZovSaturatedAdd(x->getMin(), k_ - 1);
  // The window is empty once max - min exceeds 2k - 2: no single value is then too close to both
  // ends.
  if (lo > hi) return;
  for (std::int64_t j = 0; j < vars_.count; ++j)
    if (j != i) vars_.vars[j]->removeRange(lo, hi);
}

void ZovKSRGlobalMinDistanceI::propagate() {
  for (std::int64_t i = 0; i < vars_.count; ++i) propagateWindow(i);
}

void ZovKSRGlobalMinDistanceI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovAllMinDistance(" << static_cast<const void*>(this) << ") {k=" << k_ << ",";
  displayVars(os, vars_);
}

void ZovKSRGlobalMinDistanceI::metaPostDemon(ZovKSRDemonI* demon) {
  for (std::int64_t i = 0; i < vars_.count; ++i) vars_.vars[i]->whenRange(demon);
}

ZovKSRConstraintI* ZovKSRGlobalMinDistanceI::makeOpposite() {
  return manager_->make<ZovKSROppositeGlobalMinDistanceI>(manager_, vars_.copy(manager_), k_);
}

bool ZovKSRGlobalMinDistanceI::isFalse() const {
  // False as soon as the whole range of one variable lies in the window of another, since
  // propagateWindow() would then empty it. A false result does not prove that the constraint can
  // be satisfied.
  for (std::int64_t i = 0; i < vars_.count; ++i) {
    std::int64_t lo = ZovSaturatedAdd(vars_.vars[i]->getMax(), 1 - k_);
    std::int64_t hi = ZovSaturatedAdd(vars_.vars[i]->getMin(), k_ - 1);
    if (lo > hi) continue;
    for (std::int64_t j = 0; j < vars_.count; ++j)
      if (j != i && vars_.vars[j]->getMin() >= lo && vars_.vars[j]->getMax() <= hi) return true;
  }
  return false;
}

bool ZovKSRGlobalMinDistanceI::useInferenceLevel(std::int32_t level) {
  // Level 0 runs on the windows alone. The partition is created once, at the first level from 1 to
  // 3, and later calls only pass the new level on to it.
  if (level == 0) return true;
  if (level < 0 || level > 3) return false;
  if (partition_) {
    setSubConstraintLevels(level);
    return true;
  }
  partition_ = manager_->make<ZovKSRMinDistancePartitionI>(manager_, vars_, k_);
  // The level is set before the partition is added, because its post() reads it and hands it to
  // every element it creates.
  partition_->setInferenceLevel(level);
  addFilterConstraint(partition_);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The opposite: some pair closer than k

bool ZovKSROppositeGlobalMinDistanceI::canBeClose(std::int64_t i, std::int64_t j) const {
  // Compares bounds only: the smallest possible gap between the two ranges must be below k in both
  // directions. For ranges [0,2] and [7,9] with k = 5 the gap is 7 - 2 = 5, so the pair cannot be
  // close.
  ZovKSRIntVarI* a = vars_.vars[i];
  ZovKSRIntVarI* b = vars_.vars[j];
  return a->getMin() - b->getMax() < k_ && b->getMin() - a->getMax() < k_;
}

bool ZovKSROppositeGlobalMinDistanceI::findPair() {
  for (std::int64_t i = 0; i < vars_.count; ++i)
    for (std::int64_t j = i + 1; j < vars_.count; ++j)
      if (canBeClose(i, j)) {
        // Remembers the pair as a witness. It needs no saving for backtracking: undoing a decision
        // only widens domains, and a pair that could be close then still can.
        first_ = i;
        second_ = j;
        return true;
      }
  return false;
}

void ZovKSROppositeGlobalMinDistanceI::post() {
  for (std::int64_t i = 0; i < vars_.count; ++i)
    vars_.vars[i]->whenRange(manager_->make<OppositeDemon>(this, i, "ZovKSRDemonOppositeGMDRangePropagation"));
}

void ZovKSROppositeGlobalMinDistanceI::propagate() {
  // This constraint removes no values; it fails once no pair is left whose ranges come within k of
  // each other.
  if (!findPair()) manager_->fail();
}

void ZovKSROppositeGlobalMinDistanceI::propagateVar(std::int64_t i) {
  // A change elsewhere cannot invalidate the witness, so the quadratic search is repeated only
  // when one of its two variables moves and the pair no longer holds. Equal indices do not form a
  // pair.
  if (i != first_ && i != second_) return;
  if (first_ != second_ && canBeClose(first_, second_)) return;
  if (!findPair()) manager_->fail();
}

void ZovKSROppositeGlobalMinDistanceI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "Opposite Of ZovAllMinDistance(" << static_cast<const void*>(this) << ") {k=" << k_ << ",";
  displayVars(os, vars_);
}

void ZovKSROppositeGlobalMinDistanceI::metaPostDemon(ZovKSRDemonI* demon) {
  for (std::int64_t i = 0; i < vars_.count; ++i) vars_.vars[i]->whenRange(demon);
}

ZovKSRConstraintI* ZovKSROppositeGlobalMinDistanceI::makeOpposite() {
  return manager_->make<ZovKSRGlobalMinDistanceI>(manager_, vars_.copy(manager_), k_);
}

bool ZovKSROppositeGlobalMinDistanceI::isFalse() const {
  for (std::int64_t i = 0; i < vars_.count; ++i)
    for (std::int64_t j = i + 1; j < vars_.count; ++j)
      if (canBeClose(i, j)) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// The partition

void ZovKSRMinDistancePartitionI::post() {
  // At k = 1 (all different) every block would hold one value: an element's block variables would
  // mirror the variables and its counts remove a fixed variable's value from the others, which the
  // compulsory window does already. Nothing is added, as for any k below 2.
  if (k_ < 2) return;
  // Over wider domains the compulsory windows alone (which reject every pair of fixed values closer
  // than k) hold the constraint.
  if (!ZovDomainsWithin(vars_.count, vars_.vars, ZovDomainListBudget)) return;
  ZovKSRIntArray values = collectDomainValues(manager_, vars_);
  std::int64_t n = values.getSize();
  if (n == 0) return;
  std::int64_t g = values[n - 1];
  // g ends no larger than the smallest gap between neighbouring values. The values are distinct,
  // so a gap of 1 cannot be beaten and ends the scan.
  for (std::int64_t i = 1; i < n; ++i) {
    std::int64_t d = values[i] - values[i - 1];
    if (d < g) g = d;
    if (d == 1) break;
  }
  std::int32_t level = getInferenceLevel();
  auto addElement = [&](std::int64_t shift) {
    auto* e = manager_->make<ZovKSRMinDistanceEltOfPartitionI>(manager_, vars_, values, shift, k_);
    e->setInferenceLevel(level);
    addFilterConstraint(e);
  };
  // Each way of cutting costs about one word per value and variable.
  std::int64_t ways = g >= k_ ? 1 : k_ - 1;
  // Divides the budget instead of multiplying the three factors, so the test cannot overflow with
  // a large k. When the cost is too high no element is added and the windows carry on alone.
  if (ways > ZovDomainListBudget / std::max<std::int64_t>(n, 1) / std::max<std::int64_t>(vars_.count, 1)) return;
  // If different values are already k or more apart, each block holds at most one of them and a
  // single cut expresses all that is needed. Otherwise shifted cuts are used, as two close values
  // can sit on either side of one cut's border.
  if (g >= k_) {
    addElement(1);
  } else {
    for (std::int64_t i = 1; i <= k_ - 1; ++i) addElement(i);
  }
}

bool ZovKSRMinDistancePartitionI::useInferenceLevel(std::int32_t level) {
  setSubConstraintLevels(level);
  return true;
}

// ---------------------------------------------------------------------------------------------
// An element of the partition

std::int64_t ZovKSRMinDistanceEltOfPartitionI::blockOf(std::int64_t v) const {
  // Shift 1 starts full blocks of k at the smallest value. A larger shift puts a short block of
  // shift - 1 values first. With smallest value 10, k = 4 and shift 3, the blocks are 10..11,
  // 12..15, 16..19: for 16, a = 6 and (6 - 3 + 1) / 4 = 1, hence FirstBlock + 2.
  std::int64_t a = v - values_[0];
  if (shift_ == 1) return FirstBlock + a / k_;
  if (a < shift_ - 1) return FirstBlock;
  return FirstBlock + 1 + (a - shift_ + 1) / k_;
}

std::int64_t ZovKSRMinDistanceEltOfPartitionI::lowest(std::int64_t block) const {
  // Inverse of blockOf() for the lower end, and it must be changed together with it. In the
  // example of shift 3, t = 2 gives 10 + 2 + 4 = 16.
  std::int64_t t = block - FirstBlock, vmin = values_[0];
  if (shift_ == 1) return clamp(vmin + t * k_);
  if (t == 0) return vmin;
  return clamp(vmin + shift_ - 1 + (t - 1) * k_);
}

std::int64_t ZovKSRMinDistanceEltOfPartitionI::highest(std::int64_t block) const {
  // One formula serves the short first block too: with smallest value 10, k = 4 and shift 3, t = 0
  // gives 11 and t = 1 gives 15.
  std::int64_t t = block - FirstBlock, vmin = values_[0];
  if (shift_ == 1) return clamp(vmin + t * k_ + k_ - 1);
  return clamp(vmin + shift_ - 2 + t * k_);
}

std::int64_t ZovKSRMinDistanceEltOfPartitionI::probe(const ZovKSRIntVarI* x, std::int64_t block) const {
  // Looks for the first value of x from the block's start on, asking for the successor of low - 1
  // so that low itself can be the answer. At the bottom of the integer range there is no low - 1
  // to ask about, and the minimum of x serves instead.
  std::int64_t low = lowest(block);
  if (low == -ZovIntMax) return x->getMin();
  return x->getNextValue(low - 1);
}

std::int64_t ZovKSRMinDistanceEltOfPartitionI::indexOf(std::int64_t block) const {
  // Returns a position counted from 1, matching cards_, while blocks_ and the supports are read at
  // idx - 1. A result of 0 means that the block is not listed. Consecutive ids are computed
  // directly, others go through the map.
  if (denseBlocks_) {
    std::int64_t first = blocks_[0];
    return block >= first && block - first < blocks_.getSize() ? block - first + 1 : 0;
  }
  return fromEntry(blockIndex_->find(static_cast<std::uint64_t>(block)));
}

void ZovKSRMinDistanceEltOfPartitionI::post() {
  std::int64_t nv = values_.getSize();
  // Block ids of the values, increasing without repeats.
  std::int64_t* scratch = manager_->getPooledArray(nv);
  std::int64_t nb = 0;
  // Values increase and so do their blocks, so comparing with the last id written is enough to
  // drop repeats. Blocks that contain no value get no id, which is how gaps in the list arise.
  for (std::int64_t i = 0; i < nv; ++i) {
    std::int64_t c = blockOf(values_[i]);
    if (nb == 0 || scratch[nb - 1] != c) scratch[nb++] = c;
  }
  blocks_ = ZovKSRIntArray(manager_, nb, scratch);
  manager_->releasePooledArray(scratch);

  std::int64_t n = vars_.count;
  blockVars_ =
      static_cast<ZovKSRIntVarI**>(manager_->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)) * 8));
  std::int64_t* domain = manager_->getPooledArray(nb);
  for (std::int64_t j = 0; j < n; ++j) {
    std::int64_t size = 0;
    // A block enters the domain of the block variable only if x still has a value inside it.
    for (std::int64_t b = 0; b < nb; ++b)
      if (probe(vars_.vars[j], blocks_[b]) <= highest(blocks_[b])) domain[size++] = blocks_[b];
    blockVars_[j] = ZovKSRIntVar(manager_, ZovIntValues{domain, size}).getImpl();
  }
  manager_->releasePooledArray(domain);

  supportLow_ = ZovKSRIntArray(manager_, nb, std::int64_t{0});
  supportHigh_ = ZovKSRIntArray(manager_, nb, std::int64_t{0});
  // The supports start as the entire block; propagateCard() narrows them and uses the difference
  // to detect that something changed.
  for (std::int64_t b = 0; b < nb; ++b) {
    supportLow_[b] = lowest(blocks_[b]);
    supportHigh_[b] = highest(blocks_[b]);
  }
  denseBlocks_ = nb > 0 && blocks_[nb - 1] - blocks_[0] == nb - 1;
  blockIndex_ = manager_->make<ZovKSRHashMap>(manager_, nv + 1);
  for (std::int64_t b = 0; b < nb; ++b) {
    auto key = static_cast<std::uint64_t>(blocks_[b]);
    blockIndex_->insert(blockIndex_->bucketOf(key), key, asEntry(b + 1));
  }

  // Cardinalities: the placeholder value 0, then one per block, each in [0, 1].
  cards_ = static_cast<ZovKSRIntVarI**>(manager_->alloc(static_cast<std::uint64_t>(nb + 1) * 8));
  auto* listed = static_cast<std::int64_t*>(manager_->alloc(static_cast<std::uint64_t>(nb + 1) * 8));
  listed[0] = 0;
  // The upper bound of 1 is what allows only one variable per block. The placeholder at position 0
  // shifts the blocks to 1..nb, so a result of indexOf() addresses cards_ and the counted list
  // directly.
  for (std::int64_t b = 0; b <= nb; ++b) {
    cards_[b] = ZovKSRIntVar(manager_, 0, 1).getImpl();
    if (b > 0) listed[b] = blocks_[b - 1];
  }
  auto* count = manager_->make<ZovKSRValueCountI>(manager_, nb + 1, cards_, listed, ZovKSRVarList{n, blockVars_});
  count->setInferenceLevel(getInferenceLevel());
  addFilterConstraint(count);

  for (std::int64_t j = 0; j < n; ++j) {
    vars_.vars[j]->whenDomain(manager_->make<DomainXDemon>(this, j, "ZovKSRDemonMDPDomainX"));
    blockVars_[j]->whenDomain(manager_->make<DomainAbstrDemon>(this, j, "ZovKSRDemonMDPDomainAbstr"));
  }
  for (std::int64_t idx = 1; idx <= nb; ++idx)
    cards_[idx]->whenDomain(manager_->make<ValueCardDemon>(this, idx, "ZovKSRDemonMDPValueCard"));
}

void ZovKSRMinDistanceEltOfPartitionI::propagateVariable(std::int64_t j) {
  ZovKSRIntVarI* x = vars_.vars[j];
  ZovKSRIntVarI* a = blockVars_[j];
  // A fixed variable occupies its block. Setting the card to 1 wakes propagateCard() through the
  // card's demon; a card that is already fixed will not change again, so the supports are
  // refreshed by a direct call.
  if (x->isFixed()) {
    std::int64_t c = blockOf(x->getValue());
    a->setValue(c);
    std::int64_t idx = indexOf(c);
    if (cards_[idx]->isFixed())
      propagateCard(idx);
    else
      cards_[idx]->setValue(1);
    return;
  }
  ZovKSRIntVarDeltaIterator it(x);
  std::int64_t lo, hi;
  while (it.nextRange(lo, hi)) {
    // One visit per block met by the removed range.
    for (std::int64_t v = lo; v <= hi;) {
      std::int64_t c = blockOf(v);
      // A block of one value (k = 1) is the removed value itself: empty without a probe.
      if (k_ == 1 || highest(c) < probe(x, c)) a->removeValue(c);
      // Losing a value can shrink the supports of an occupied block even when the block stays
      // possible for x. The removed range may also cross blocks that held no value at the start,
      // for which the index is 0.
      if (k_ >= 2) {
        std::int64_t idx = indexOf(c);
        if (idx > 0 && cards_[idx]->isFixed() && cards_[idx]->getValue() == 1) propagateCard(idx);
      }
      // Jumps to the next block instead of visiting each value. With smallest value 10, k = 4 and
      // shift 1, a removed range 12..19 visits blocks at 12, 14 and 18, then stops because 21 is
      // past 19.
      std::int64_t top = highest(c);
      if (top >= hi) break;
      v = top + 1;
    }
  }
}

void ZovKSRMinDistanceEltOfPartitionI::propagateBlockVariable(std::int64_t j) {
  ZovKSRIntVarI* x = vars_.vars[j];
  ZovKSRIntVarI* a = blockVars_[j];
  // The reverse direction of propagateVariable(): a fixed block confines x to its bounds, and
  // otherwise every block lost by the block variable is cut out of x as a range.
  if (a->isFixed()) {
    std::int64_t c = a->getValue();
    x->setRange(lowest(c), highest(c));
    return;
  }
  ZovKSRIntVarDeltaIterator it(a);
  std::int64_t c;
  while (it.next(c)) x->removeRange(lowest(c), highest(c));
}

void ZovKSRMinDistanceEltOfPartitionI::propagateCard(std::int64_t idx) {
  // Blocks of one value (k = 1): the block's supports are that value, which leaves no window to
  // remove.
  if (k_ < 2) return;
  // Only a card of 1 guarantees that some variable takes a value in this block; without that,
  // nothing can be concluded for its surroundings.
  if (!cards_[idx]->isFixed() || cards_[idx]->getValue() != 1) return;
  std::int64_t c = blocks_[idx - 1];
  std::int64_t lo = lowest(c), hi = highest(c);
  // Starting from the opposite ends makes min and max work from the first variable, and ignores a
  // neighbour value found outside the block.
  std::int64_t low = hi, high = lo;
  for (std::int64_t j = 0; j < vars_.count; ++j) {
    if (!blockVars_[j]->isInDomain(c)) continue;
    ZovKSRIntVarI* x = vars_.vars[j];
    if (x->getMax() >= lo) low = std::min(low, x->isInDomain(lo) ? lo : x->getNextValue(lo));
    if (x->getMin() <= hi) high = std::max(high, x->isInDomain(hi) ? hi : x->getPreviousValue(hi));
  }
  bool changed = false;
  // The old support is saved before it is overwritten, so that it comes back together with the
  // domains on backtracking.
  if (low != supportLow_[idx - 1]) {
    manager_->saveValue(&supportLow_[idx - 1]);
    supportLow_[idx - 1] = low;
    changed = true;
  }
  if (high != supportHigh_[idx - 1]) {
    manager_->saveValue(&supportHigh_[idx - 1]);
    supportHigh_[idx - 1] = high;
    changed = true;
  }
  // Unchanged supports would give the same two ranges as before, so the scan over all variables is
  // skipped.
  if (!changed) return;
  low = supportLow_[idx - 1];
  high = supportHigh_[idx - 1];
  // The occupant's value lies in [low, high], and every value in the two ranges is closer than k
  // to that whole interval. With k = 5 and supports 11..13, the ranges are 9..10 and 14..15. They
  // lie outside the supports, so they can be removed from all variables, the occupant included. A
  // spread of k - 1 leaves both ranges empty.
  if (high - low > k_ - 2) return;
  for (std::int64_t j = 0; j < vars_.count; ++j) vars_.vars[j]->removeRange(high - k_ + 1, low - 1);
  for (std::int64_t j = 0; j < vars_.count; ++j) vars_.vars[j]->removeRange(high + 1, low + k_ - 1);
}

void ZovKSRMinDistanceEltOfPartitionI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "ZovKSRMinDistanceEltOfPartitionI(" << static_cast<const void*>(this) << ") {k=" << k_ << ",";
  displayVars(os, vars_);
}

bool ZovKSRMinDistanceEltOfPartitionI::useInferenceLevel(std::int32_t level) {
  setSubConstraintLevels(level);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Per-value counts

ZovKSRValueCountI::ZovKSRValueCountI(ZovManagerI* manager, std::int64_t nValues, ZovKSRIntVarI** counts,
                                     const std::int64_t* values, ZovKSRVarList vars)
    : ZovKSRConstraintWithFilterI(manager, CardinalityKind),
      nValues_(nValues),
      counts_(counts),
      values_(values),
      vars_(vars),
      index_(nullptr),
      fixed_(nullptr),
      counted_(nullptr) {}

std::int64_t ZovKSRValueCountI::indexOf(std::int64_t value) const {
  // Returns a position from 0, or -1 for a value that is not counted. For values 0,5,6,7 the run
  // starts at position 1: 6 gives 6 - 5 + 1 = 2, 0 is matched separately as position 0, and 8
  // gives -1.
  if (denseFrom_ >= 0) {
    std::int64_t first = values_[denseFrom_];
    if (value >= first && value - first < nValues_ - denseFrom_) return value - first + denseFrom_;
    return denseFrom_ == 1 && value == values_[0] ? 0 : -1;
  }
  return fromEntry(index_->find(static_cast<std::uint64_t>(value))) - 1;
}

void ZovKSRValueCountI::post() {
  installInferenceLevel();
  index_ = manager_->make<ZovKSRHashMap>(manager_, nValues_ + 1);
  for (std::int64_t i = 0; i < nValues_; ++i) {
    auto key = static_cast<std::uint64_t>(values_[i]);
    index_->set(index_->bucketOf(key), key, asEntry(i + 1), false);
  }
  // Tries a run of consecutive values from position 0, then from position 1, which covers a list
  // led by a placeholder. If neither fits, lookups use the map.
  for (std::int64_t from = 0; from <= 1 && from < nValues_ && denseFrom_ < 0; ++from) {
    bool run = true;
    for (std::int64_t i = from + 1; i < nValues_ && run; ++i) run = values_[i] - values_[from] == i - from;
    // The value before the run must lie outside it.
    if (run && from == 1) run = values_[0] < values_[1] || values_[0] > values_[nValues_ - 1];
    if (run) denseFrom_ = from;
  }
  // fixed_ holds, per value, how many variables have been counted at it; counted_ marks the
  // variables already included. Both change reversibly, in step with the domains.
  fixed_ =
      static_cast<std::int64_t*>(manager_->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(nValues_, 1)) * 8));
  std::fill(fixed_, fixed_ + nValues_, 0);
  counted_ = static_cast<std::int64_t*>(
      manager_->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(vars_.count, 1)) * 8));
  std::fill(counted_, counted_ + vars_.count, 0);
  for (std::int64_t j = 0; j < vars_.count; ++j)
    vars_.vars[j]->whenValue(manager_->make<CountVarDemon>(this, j, "ZovKSRValueCountVarDemon"));
  for (std::int64_t i = 0; i < nValues_; ++i)
    counts_[i]->whenRange(manager_->make<CountCardDemon>(this, i, "ZovKSRValueCountCardDemon"));
}

void ZovKSRValueCountI::propagate() {
  for (std::int64_t j = 0; j < vars_.count; ++j)
    if (vars_.vars[j]->isFixed()) varFixed(j);
}

void ZovKSRValueCountI::varFixed(std::int64_t j) {
  // Both propagate() and the variable's demon can report the same fixing, and the flag keeps it
  // from being counted twice. Variables fixed to an unlisted value do not count at all.
  if (counted_[j]) return;
  std::int64_t idx = indexOf(vars_.vars[j]->getValue());
  if (idx < 0) return;
  manager_->setReversible(counted_[j], std::int64_t{1});
  manager_->setReversible(fixed_[idx], fixed_[idx] + 1);
  counts_[idx]->setMin(fixed_[idx]);
  closeValue(idx);
}

void ZovKSRValueCountI::countChanged(std::int64_t idx) { closeValue(idx); }

void ZovKSRValueCountI::closeValue(std::int64_t idx) {
  // While the maximum exceeds the number already fixed, another variable may still take the value.
  // At equality the value is full and leaves the remaining domains: with a card in [0,1], the
  // first variable fixed to a block closes it for the others.
  if (counts_[idx]->getMax() > fixed_[idx]) return;
  if (counts_[idx]->getMax() < fixed_[idx]) manager_->fail();
  std::int64_t v = values_[idx];
  for (std::int64_t j = 0; j < vars_.count; ++j) {
    ZovKSRIntVarI* x = vars_.vars[j];
    // A variable fixed to v may not have been counted yet, so it is left alone here; its own
    // varFixed() raises the count and runs into the maximum.
    if (!(x->isFixed() && x->getValue() == v)) x->removeValue(v);
  }
}

// ---------------------------------------------------------------------------------------------

ZovKSRConstraintI* ZovKSRMakeAllMinDistance(const ZovKSRIntVarArray& vars, std::int64_t k, std::int32_t level) {
  ZovManagerI* m = vars.getManager();
  // Any two values are at least 0 apart, so a k of 0 or less demands nothing.
  if (k <= 0) return m->getTrueConstraint();
  auto* c = m->make<ZovKSRGlobalMinDistanceI>(m, ZovKSRVarList::from(vars), k);
  c->setInferenceLevel(level);
  return c;
}
