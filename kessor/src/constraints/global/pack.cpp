/*
 * Packs weighted items into bins: an item's variable names its bin, a load variable holds the
 * weight a bin receives, and a set variable holds the bins in use. Each bin keeps a list of its
 * possible items, heaviest first, besides the load already fixed in it. Demons update these
 * records and queue the bins they touch. The low-priority pass then bounds the number of bins over
 * all items together and examines the queued bins with subset sums. A second constraint handles a
 * weighted sum of 0/1 variables that must equal a constant.
 */
#include "zovp/constraints/global/pack.h"

#include <algorithm>
#include <climits>

#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/global/subset_sum.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/index_demon.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_set_var.h"
#include "zovp/vars/int_var.h"

namespace {

using WhereDemon = ZovIndexDemonT<ZovKSRPackI, &ZovKSRPackI::whereChanged>;
using LoadDemon = ZovIndexDemonT<ZovKSRPackI, &ZovKSRPackI::loadChanged>;
using UsedDemon = ZovOwnerDemonT<ZovKSRPackI, &ZovKSRPackI::usedCountChanged>;
using UsedSetDemon = ZovOwnerDemonT<ZovKSRPackI, &ZovKSRPackI::usedSetChanged>;
using BinarySPDemon = ZovOwnerDemonT<ZovKSRConstraintI, &ZovKSRConstraintI::pushLowPriority>;

// Gives at least one element, so that a count of 0 still yields an array.
template <class T>
T* allocate(ZovManagerI* m, std::int64_t n) {
  return static_cast<T*>(m->alloc(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 1)) * sizeof(T)));
}

// Needs b >= 0, or the subtraction in the test could itself overflow.
std::int64_t saturatedSum(std::int64_t a, std::int64_t b) { return a > LLONG_MAX - b ? LLONG_MAX : a + b; }

// Words of the subset-sum table for the approximation size and the number of items.
std::int64_t tableWords(std::int64_t approximation, std::int64_t items) {
  std::int64_t s = 1;
  std::int64_t want = std::max<std::int64_t>(approximation, 32);
  while (s < want) s <<= 1;
  // An approximation size of 100 with 10 items rounds up to s = 128; adding 5 gives 133, which
  // makes 133 / 64 + 1 = 3 words.
  return (s + (items + 1) / 2) / 64 + 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and posting

ZovKSRPackI::ZovKSRPackI(ZovManagerI* manager, ZovKSRIntArray weights, std::int64_t nBins, ZovKSRIntVarI** loads,
                         std::int64_t nItems, ZovKSRIntVarI** where, ZovKSRIntVarI* used)
    : ZovKSRConstraintI(manager),
      m_(nBins),
      n_(nItems),
      loads_(loads),
      where_(where),
      weights_(allocate<std::int64_t>(manager, nItems)),
      usedSet_(nullptr),
      usedCount_(nullptr),
      used_(used),
      totalWeight_(0),
      order_(allocate<std::int64_t>(manager, nItems)),
      unassigned_(),
      bins_(nullptr),
      queue_(nullptr),
      marks_(nullptr),
      queued_(0),
      bestSlack_(LLONG_MAX),
      capacities_(nullptr),
      list1Bins_(nullptr),
      virtualItems_(nullptr),
      merged_(nullptr),
      itemIds_(nullptr),
      minLoadFromBound_(nullptr),
      knapsack_(nullptr),
      firstPropagation_(1) {
  for (std::int64_t i = 0; i < n_; ++i) {
    weights_[i] = weights[i];
    // Held no further than one beyond the engine's integers: many sizes near the largest integer
    // add up beyond any 64-bit integer.
    totalWeight_ = std::min(totalWeight_ + weights_[i], ZovIntMax + 1);
    order_[i] = i;
  }
  // Heaviest first, equal weights by item number. The candidate lists are built in this order, and
  // the rules that stop early at the first item they do not settle depend on it.
  std::stable_sort(order_, order_ + n_, [this](std::int64_t a, std::int64_t b) { return weights_[a] > weights_[b]; });
  std::int64_t* binIds = manager->getPooledArray(std::max<std::int64_t>(m_, 1));
  for (std::int64_t j = 0; j < m_; ++j) binIds[j] = j;
  usedSet_ = manager->make<ZovKSRIntSetVarI>(manager, m_, binIds);
  manager->releasePooledArray(binIds);
  usedCount_ = usedSet_->getCardinality();
}

void ZovKSRPackI::post() {
  auto initBin = [this](ZovKSRPackBin& bin, std::int64_t index) {
    bin.index = index;
    bin.head = bin.tail = -1;
    bin.next = allocate<std::int64_t>(manager_, n_);
    bin.prev = allocate<std::int64_t>(manager_, n_);
    // Absent marks an item that is not in the list, while -1 as a successor marks the last item in
    // it.
    std::fill(bin.next, bin.next + n_, ZovKSRPackBin::Absent);
    bin.count = bin.weight = bin.requiredLoad = bin.requiredCount = 0;
  };
  bins_ = allocate<ZovKSRPackBin>(manager_, m_);
  for (std::int64_t j = 0; j < m_; ++j) initBin(bins_[j], j);
  // The record of all unfixed items has the same form as a bin and goes by the index -1.
  initBin(unassigned_, -1);
  queue_ = allocate<std::int64_t>(manager_, m_);
  marks_ = allocate<std::int64_t>(manager_, m_);
  std::fill(marks_, marks_ + m_, 0);
  capacities_ = allocate<std::int64_t>(manager_, m_);
  list1Bins_ = allocate<std::int64_t>(manager_, m_);
  virtualItems_ = allocate<std::int64_t>(manager_, m_);
  // Holds item weights together with virtual items, of which a bin contributes at most one.
  merged_ = allocate<std::int64_t>(manager_, n_ + m_ + 1);
  itemIds_ = allocate<std::int64_t>(manager_, n_);
  minLoadFromBound_ = allocate<std::int64_t>(manager_, m_);
  knapsack_ = manager_->make<ZovKSRKnapsackSolver>(manager_, tableWords(manager_->getPackApproximationSize(), n_),
                                                   std::max<std::int64_t>(n_, 1));

  // The loads add up to the total weight; the number of used bins equals used. A total beyond the
  // engine's integers (loads of L and 1) is a sum no variable of the engine holds: the bins' own
  // bounds tie the loads to the items then, and a fixed packing fixes every load all the same.
  if (totalWeight_ <= ZovIntMax) {
    ZovKSRIntExpI** terms = allocate<ZovKSRIntExpI*>(manager_, m_);
    for (std::int64_t j = 0; j < m_; ++j) terms[j] = loads_[j];
    addSubConstraint(ZovKSREqCst(ZovKSRIntExp::sum(manager_, m_, terms), totalWeight_));
  }
  if (used_) addSubConstraint(ZovKSREq(usedCount_, used_));

  for (std::int64_t i = 0; i < n_; ++i)
    if (!where_[i]->isFixed()) where_[i]->whenDomain(manager_->make<WhereDemon>(this, i, "ZovKSRPackWhereDemon"));
  for (std::int64_t j = 0; j < m_; ++j)
    if (!loads_[j]->isFixed()) loads_[j]->whenRange(manager_->make<LoadDemon>(this, j, "ZovKSRPackLoadDemon"));
  if (!usedCount_->isFixed()) usedCount_->whenRange(manager_->make<UsedDemon>(this, "ZovKSRPackUsedDemon"));
  if (!usedSet_->isBound()) usedSet_->whenDomain(manager_->make<UsedSetDemon>(this, "ZovKSRPackUsedSetDemon"));
}

// ---------------------------------------------------------------------------------------------
// Bin records

void ZovKSRPackI::setWord(std::int64_t& field, std::int64_t value) {
  if (field != value) manager_->setReversible(field, value);
}

bool ZovKSRPackI::isRequired(std::int64_t bin) const { return usedSet_->isRequired(bin); }

// Takes an item out in constant time with reversible writes, so backtracking puts it back at its
// old place. The order by weight survives, since nothing else moves.
void ZovKSRPackI::unlink(ZovKSRPackBin& bin, std::int64_t item) {
  std::int64_t p = bin.prev[item], nx = bin.next[item];
  if (p >= 0)
    setWord(bin.next[p], nx);
  else
    setWord(bin.head, nx);
  if (nx >= 0)
    setWord(bin.prev[nx], p);
  else
    setWord(bin.tail, p);
  setWord(bin.next[item], ZovKSRPackBin::Absent);
  setWord(bin.count, bin.count - 1);
  setWord(bin.weight, bin.weight - weights_[item]);
}

// Sorts each item into the fixed load of the bin, its candidate list or neither. With j = -1 it
// collects the unfixed items, and the fixed load stays 0.
void ZovKSRPackI::buildBin(ZovKSRPackBin& bin, std::int64_t j) {
  // Built once, at the first propagation, on fresh records: plain stores.
  bin.head = bin.tail = -1;
  for (std::int64_t r = 0; r < n_; ++r) {
    std::int64_t i = order_[r];
    ZovKSRIntVarI* w = where_[i];
    if (w->isFixed()) {
      if (j >= 0 && w->getValue() == j) {
        bin.requiredLoad += weights_[i];
        ++bin.requiredCount;
      }
      continue;
    }
    if (j >= 0 && !w->isInDomain(j)) continue;
    bin.prev[i] = bin.tail;
    bin.next[i] = -1;
    if (bin.tail >= 0)
      bin.next[bin.tail] = i;
    else
      bin.head = i;
    bin.tail = i;
    ++bin.count;
    bin.weight += weights_[i];
  }
}

// The mark keeps a bin from being queued twice, so m_ slots are enough. The constraint is pushed
// with the first bin alone, as later ones join a pass already requested. During the first pass no
// push is needed, because propagate goes on to work off the queue itself.
void ZovKSRPackI::queue(std::int64_t bin) {
  if (marks_[bin]) return;
  setWord(marks_[bin], 1);
  setWord(queue_[queued_], bin);
  setWord(queued_, queued_ + 1);
  if (queued_ == 1 && !firstPropagation_) pushLowPriority();
}

// A bin in use without a fixed item still has to receive one of its candidates. Its load is then
// at least that of the lightest, and a sole candidate must go there.
void ZovKSRPackI::requiredWithoutItems(std::int64_t s) {
  ZovKSRPackBin& b = bins_[s];
  if (b.requiredCount > 0) return;
  if (b.count == 0) manager_->fail();
  loads_[s]->setMin(weights_[b.tail]);
  if (b.count == 1) where_[b.head]->setValue(s);
}

void ZovKSRPackI::removeBinFromUsed(std::int64_t s) { usedSet_->removePossible(s); }

// Updates bin s after the item can no longer go there. With candidates 5, 3, 2 and nothing fixed,
// losing the 2 lowers the max load to 8 and, if the bin must be used, raises the min to 3.
void ZovKSRPackI::candidateLeft(std::int64_t s, std::int64_t item) {
  ZovKSRPackBin& b = bins_[s];
  // Has to be read before unlink, which changes the tail.
  bool lightest = b.tail == item;
  unlink(b, item);
  if (b.requiredCount == 0 && isRequired(s) && lightest && b.tail >= 0) loads_[s]->setMin(weights_[b.tail]);
  loads_[s]->setMax(b.requiredLoad + b.weight);
  if (b.requiredCount == 0) {
    if (b.count == 0)
      removeBinFromUsed(s);
    else if (b.count == 1 && isRequired(s))
      where_[b.head]->setValue(s);
  }
  queue(s);
}

// Moves the weight from the candidates to the fixed load. The two together stay the same, so the
// max load needs no update.
void ZovKSRPackI::itemFixed(std::int64_t item, std::int64_t a) {
  if (unassigned_.contains(item)) unlink(unassigned_, item);
  ZovKSRPackBin& b = bins_[a];
  // The item is already counted as fixed, or the lists are not built yet, in which case setUp will
  // see the fixed value.
  if (!b.contains(item)) return;
  setWord(b.requiredLoad, b.requiredLoad + weights_[item]);
  loads_[a]->setMin(b.requiredLoad);
  setWord(b.requiredCount, b.requiredCount + 1);
  unlink(b, item);
  usedSet_->addRequired(a);
  queue(a);
}

// ---------------------------------------------------------------------------------------------
// Events

void ZovKSRPackI::whereChanged(std::int64_t item) {
  ZovKSRIntVarI* w = where_[item];
  auto leave = [&](std::int64_t s) {
    if (bins_[s].contains(item) && !w->isInDomain(s)) candidateLeft(s, item);
  };
  if (w->getOldMin() < 0 || w->getOldMax() > m_ - 1) {
    // Bounds that lay beyond the bins: the removed values may be ever so many, the bins are few.
    for (std::int64_t s = 0; s < m_; ++s) leave(s);
  } else {
    ZovKSRIntVarDeltaIterator it(w);
    std::int64_t lo, hi;
    while (it.nextRange(lo, hi))
      for (std::int64_t s = std::max<std::int64_t>(lo, 0); s <= std::min(hi, m_ - 1); ++s) leave(s);
  }
  // Comes after the other bins have let go of the item, so by now its own bin is the one that
  // still lists it.
  if (w->isFixed()) itemFixed(item, w->getValue());
}

// A positive load needs an item, so the bin must be in use. A load of 0 proves nothing, since
// items may weigh 0.
void ZovKSRPackI::loadChanged(std::int64_t bin) {
  queue(bin);
  if (loads_[bin]->getMin() > 0) usedSet_->addRequired(bin);
}

// Reacts to a lower maximum alone, because that limits how many optional bins may still open.
void ZovKSRPackI::usedCountChanged() {
  if (usedCount_->getMax() == usedCount_->getPreviousMax()) return;
  for (std::int64_t j = 0; j < m_; ++j)
    if (bins_[j].count > 0) queue(j);
}

void ZovKSRPackI::usedSetChanged() {
  std::int64_t s;
  ZovKSRIntDeltaPossibleIterator removed(usedSet_);
  while (removed.next(s)) {
    ZovKSRPackBin& b = bins_[s];
    // A bin holding a fixed item cannot be unused.
    if (b.requiredCount > 0) manager_->fail();
    for (std::int64_t i = b.head; i >= 0; i = b.next[i]) where_[i]->removeValue(s);
    queue(s);
  }
  ZovKSRIntDeltaRequiredIterator added(usedSet_);
  while (added.next(s)) {
    requiredWithoutItems(s);
    queue(s);
  }
}

// ---------------------------------------------------------------------------------------------
// Propagation

void ZovKSRPackI::setUp() {
  for (std::int64_t i = 0; i < n_; ++i) where_[i]->setRange(0, m_ - 1);
  for (std::int64_t j = 0; j < m_; ++j) {
    ZovKSRPackBin& b = bins_[j];
    buildBin(b, j);
    loads_[j]->setRange(b.requiredLoad, b.requiredLoad + b.weight);
    if (b.requiredCount > 0 || loads_[j]->getMin() > 0) usedSet_->addRequired(j);
    if (b.requiredCount == 0) {
      if (b.count == 0)
        removeBinFromUsed(j);
      else if (b.count == 1 && isRequired(j))
        where_[b.head]->setValue(j);
    }
  }
  buildBin(unassigned_, -1);
  for (std::int64_t j = 0; j < m_; ++j)
    if (bins_[j].count > 0) queue(j);
  // Any real slack is below this, so the first comparison in propagate succeeds.
  setWord(bestSlack_, LLONG_MAX);
}

// Computes a lower bound on the number of bins and the room to spare. list1 holds the required
// bins that still have candidates, list0 the optional ones, and closedUsed counts the required
// bins without candidates. The working arrays are shared by all calls, so a caller may rely on the
// returned values but not on the arrays. With excluded >= 0 that bin is left out of the capacity
// and the virtual items, and no bin is decided.
ZovKSRPackI::Bound ZovKSRPackI::binCountBound(std::int64_t excluded) {
  Bound out;
  std::int64_t list1 = 0, list0 = 0, closedUsed = 0;
  std::int64_t free1 = 0, capacity = 0;
  bool bound = usedSet_->isBound();
  for (std::int64_t j = 0; j < m_; ++j) {
    const ZovKSRPackBin& b = bins_[j];
    bool req = isRequired(j);
    if (b.count == 0) {
      if (req) ++closedUsed;
      continue;
    }
    std::int64_t lmax = loads_[j]->getMax();
    if (req) {
      list1Bins_[list1++] = j;
      free1 += lmax - b.requiredLoad;
      if (j != excluded) capacity = std::max(capacity, lmax);
    } else {
      capacities_[list0++] = j;
      if (!bound) capacity = std::max(capacity, lmax);
    }
  }
  std::int64_t unassignedWeight = unassigned_.weight;
  std::int64_t nVirtual = 0;
  if (bound) {
    out.slack = free1 - unassignedWeight;
  } else {
    // The number of optional bins that may still open. A negative count means more bins are
    // required than allowed.
    std::int64_t k = usedCount_->getMax() - list1 - closedUsed;
    if (k < 0) manager_->fail();
    std::sort(capacities_, capacities_ + list0,
              [this](std::int64_t a, std::int64_t b) { return loads_[a]->getMax() > loads_[b]->getMax(); });
    std::int64_t top = 0;
    for (std::int64_t r = 0; r < std::min(k, list0); ++r) top += loads_[capacities_[r]]->getMax();
    // Counts the k roomiest optional bins, so this is the most room that any choice of bins can
    // offer.
    out.slack = free1 + top - unassignedWeight;
    if (excluded < 0 && list0 > 0) {
      std::int64_t last = k >= 1 ? loads_[capacities_[std::min(k, list0) - 1]]->getMax() : 0;
      std::int64_t f = k < list0 ? loads_[capacities_[k]]->getMax() : 0;
      for (std::int64_t r = 0; r < list0; ++r) {
        std::int64_t bin = capacities_[r];
        std::int64_t h = loads_[bin]->getMax();
        // With k = 1, slack 3 and optional bins of 10 and 6, doing without the first means using
        // the 6 instead: 3 + 6 - 10 < 0, so the first is required.
        if (out.slack + f - h < 0) usedSet_->addRequired(bin);
        // In the same example, opening the second bin in place of the first gives 3 + 6 - 10 < 0,
        // so the second is ruled out.
        if (k >= 1 && out.slack + h - last < 0) usedSet_->removePossible(bin);
      }
    }
    std::int64_t opened = usedCount_->getMin() - list1 - closedUsed;
    for (std::int64_t r = 0; r < std::min(opened, list0); ++r) {
      // The bound assumes bins of one size. A smaller bin is treated as a full-size one in which a
      // virtual item takes up the difference.
      std::int64_t v = capacity - loads_[capacities_[r]]->getMax();
      if (v > 0) virtualItems_[nVirtual++] = v;
    }
  }
  // The bins required when the bound began (the tests above may require more).
  for (std::int64_t r = 0; r < list1; ++r) {
    std::int64_t j = list1Bins_[r];
    if (j == excluded) continue;
    // Here the virtual item also stands for the load already fixed. With capacity 10, a max load
    // of 8 and 3 fixed, it is 5, which leaves the true free room of 5.
    std::int64_t v = capacity + bins_[j].requiredLoad - loads_[j]->getMax();
    if (v > 0) virtualItems_[nVirtual++] = v;
  }
  std::sort(virtualItems_, virtualItems_ + nVirtual, [](std::int64_t a, std::int64_t b) { return a > b; });
  // Unassigned weights (heaviest first, positive ones) merged with the virtual items.
  std::int64_t n = 0, v = 0;
  // Both sequences descend, so merging keeps the order. The loop can stop at weight 0, since just
  // zeros follow.
  for (std::int64_t i = unassigned_.head; i >= 0 && weights_[i] > 0; i = unassigned_.next[i]) {
    while (v < nVirtual && virtualItems_[v] > weights_[i]) merged_[n++] = virtualItems_[v++];
    merged_[n++] = weights_[i];
  }
  while (v < nVirtual) merged_[n++] = virtualItems_[v++];
  out.capacity = capacity;
  out.lb = saturatedSum(ZovKSRLowerBoundL2(merged_, n, capacity, out.residual), closedUsed);
  // If another bin may still be opened, it could take the remaining weight, so no minimum for a
  // single bin follows.
  if (out.lb < usedCount_->getMax()) out.residual = 0;
  return out;
}

// The least weight that the bin must take beyond its fixed load. While an optional bin is still
// open, or the bound stays below the allowed number of bins, the items could go elsewhere and the
// answer is 0.
std::int64_t ZovKSRPackI::minimumLoad(std::int64_t bin) {
  for (std::int64_t j = 0; j < m_; ++j)
    if (bins_[j].count > 0 && !isRequired(j)) return 0;
  Bound b = binCountBound(bin);
  return b.lb == usedCount_->getMax() ? b.residual : 0;
}

// Builds the records on the first run, applies the bound on the number of bins, raises the loads
// of required bins and then examines the queued bins.
void ZovKSRPackI::propagate() {
  if (firstPropagation_) {
    setUp();
    setWord(firstPropagation_, 0);
  }
  Bound bound = binCountBound(-1);
  // Less slack than in any earlier pass on this branch can tighten each bin, so all bins with
  // candidates are examined again. They are entered here directly, because queue would request
  // another pass although this one handles them.
  if (bound.slack < bestSlack_) {
    setWord(bestSlack_, bound.slack);
    for (std::int64_t j = 0; j < m_; ++j)
      if (bins_[j].count > 0 && !marks_[j]) {
        setWord(marks_[j], 1);
        setWord(queue_[queued_], j);
        setWord(queued_, queued_ + 1);
      }
  }
  usedCount_->setMin(bound.lb);
  std::int64_t m = bound.residual, c = bound.capacity;
  for (std::int64_t j = 0; j < m_; ++j) {
    minLoadFromBound_[j] = -1;
    const ZovKSRPackBin& b = bins_[j];
    if (!isRequired(j) || b.count == 0) continue;
    std::int64_t lmax = loads_[j]->getMax();
    // A bin of the common size must hold m, of which c - lmax may be virtual. With c = 10, m = 5
    // and a max load of 8, the real load is at least 3.
    loads_[j]->setMin(lmax + m - c);
    // Here a virtual item for the bin's fixed load or smaller size took part in the bound.
    // Computing it again without this bin can demand more.
    if (b.requiredLoad > 0 || lmax < c) {
      minLoadFromBound_[j] = b.requiredLoad + minimumLoad(j);
      loads_[j]->setMin(minLoadFromBound_[j]);
    }
  }
  std::sort(queue_, queue_ + queued_);
  for (std::int64_t q = 0; q < queued_; ++q) {
    std::int64_t j = queue_[q];
    const ZovKSRPackBin& b = bins_[j];
    if (b.count == 0) continue;
    bool req = isRequired(j);
    std::int64_t lmax = loads_[j]->getMax();
    // An optional bin may stay empty, so the bound says nothing about its load.
    std::int64_t a = req ? lmax + m - c : b.requiredLoad;
    reasonOnBin(j, std::max(a, loads_[j]->getMin()), lmax, req);
  }
  // The marks are cleared together with the queue; a mark left behind would keep its bin from ever
  // being queued again.
  for (std::int64_t q = 0; q < queued_; ++q) setWord(marks_[queue_[q]], 0);
  setWord(queued_, 0);
}

// Removes items heavier than b and, in a required bin, places those without which the rest falls
// short of a. Lighter items pass both tests more easily, so the first one that passes ends the
// loop. With weights 5, 3, 2 and a range of 6..8, the 5 is placed as 3 + 2 < 6, and the 3 stays
// open as 5 + 2 >= 6.
bool ZovKSRPackI::simpleRule(const ZovKSRPackBin& bin, std::int64_t a, std::int64_t b, bool required) {
  bool acted = false;
  for (std::int64_t i = bin.head; i >= 0; i = bin.next[i]) {
    std::int64_t w = weights_[i];
    if (w > b) {
      where_[i]->removeValue(bin.index);
    } else if (required && bin.weight - w < a) {
      where_[i]->setValue(bin.index);
    } else {
      break;
    }
    acted = true;
  }
  return acted;
}

// Copies the candidate weights up to limit, heaviest first, leaving out the item skip; -1 leaves
// out none.
std::int64_t ZovKSRPackI::collectWeights(const ZovKSRPackBin& bin, std::int64_t skip, std::int64_t limit,
                                         std::int64_t* out) const {
  std::int64_t n = 0;
  for (std::int64_t i = bin.head; i >= 0; i = bin.next[i])
    if (i != skip && weights_[i] <= limit) out[n++] = weights_[i];
  return n;
}

// Checks which candidates can bring the load of bin j into a..b. The stages go from cheap to
// costly, and each returns as soon as nothing more can follow.
void ZovKSRPackI::reasonOnBin(std::int64_t j, std::int64_t a, std::int64_t b, bool req) {
  const ZovKSRPackBin& bin = bins_[j];
  std::int64_t r = bin.requiredLoad, p = bin.weight;
  // The range left for the candidates: with 4 fixed and a load of 10..12, they must add 6..8.
  std::int64_t a1 = a - r, b1 = b - r;
  // Even all candidates together are too light. For a required bin the removal contradicts the set
  // of used bins.
  if (p < a1) {
    removeBinFromUsed(j);
    return;
  }
  simpleRule(bin, a1, b1, req);
  // Any selection of candidates fits, from none to all, so there is nothing to deduce.
  if (bin.count == 0 || (a1 <= 0 && b1 >= p)) return;
  // Exact reachable loads over the candidates of positive weight.
  std::int64_t n = 0;
  for (std::int64_t i = bin.head; i >= 0; i = bin.next[i]) {
    std::int64_t w = weights_[i];
    if (w <= 0) continue;
    if (w > b1) {
      where_[i]->removeValue(j);
      continue;
    }
    // itemIds_ runs parallel to merged_, so position t in the solver leads back to its item.
    itemIds_[n] = i;
    merged_[n++] = w;
  }
  if (n == 0) return;
  if (!knapsack_->run(merged_, n, a1, b1)) {
    removeBinFromUsed(j);
    return;
  }
  for (std::int64_t t = 0; t < n; ++t) {
    // An item needed to reach the range is placed in a required bin alone, since an optional one
    // may stay empty. An item that fits no valid sum is removed in either case.
    if (req && !knapsack_->canLeaveOut(t)) where_[itemIds_[t]]->setValue(j);
    if (!knapsack_->canTake(t)) where_[itemIds_[t]]->removeValue(j);
  }
  std::int64_t high = r + knapsack_->getLargestSum();
  if (high < loads_[j]->getMax()) loads_[j]->setMax(high);
  // The max holds for an unused bin too, whose load is 0; the min would not.
  if (req) {
    std::int64_t low = r + knapsack_->getSmallestSum();
    if (low > loads_[j]->getMin()) loads_[j]->setMin(low);
  }
  // With shift 0 the solver worked on the weights themselves, and the weaker rules below could add
  // nothing.
  if (knapsack_->getShift() == 0) return;

  // Scaled weights: the subset-sum infeasibility rules.
  std::int64_t below, above;
  n = collectWeights(bin, -1, LLONG_MAX, merged_);
  if (a1 > 0 && b1 < p && ZovKSRNoSum(merged_, n, a1, b1, below, above)) {
    removeBinFromUsed(j);
    return;
  }
  // If no selection adds up to exactly b1, the max load drops to the next sum below, and the line
  // after treats the min likewise.
  if (b1 > 0 && b1 < p && ZovKSRNoSum(merged_, n, b1, b1, below, above)) loads_[j]->setMax(r + below);
  if (req && a1 > 0 && a1 < p && ZovKSRNoSum(merged_, n, a1, a1, below, above)) loads_[j]->setMin(r + above);
  // If an item was decided, the stage ends here; the event of that item brings the bin back
  // through candidateLeft or itemFixed.
  if (simpleRule(bin, a1, b1, req) || a1 <= 0 || b1 >= p) return;
  // Item rule, from the lightest candidate up.
  for (std::int64_t i = bin.tail; i >= 0; i = bin.prev[i]) {
    std::int64_t w = weights_[i];
    bool acted = false;
    // Tests the item as placed: the others must then supply a1 - w to b1 - w. With a range of
    // 6..7, w = 2 and just a 3 beside it, 3 + 2 < 6 rules the item out. For w >= a1 the item
    // reaches the range alone.
    if (a1 - w > 0) {
      std::int64_t k = collectWeights(bin, i, b1 - w, merged_);
      std::int64_t rest = 0;
      for (std::int64_t t = 0; t < k; ++t) rest += merged_[t];
      if (rest + w < a1 || ZovKSRNoSum(merged_, k, a1 - w, b1 - w, below, above)) {
        where_[i]->removeValue(j);
        acted = true;
      }
    }
    // Tests the item as left out. If all others together do not exceed b1, taking them all is a
    // valid load, since simpleRule has shown that they reach a1, and the item is not forced.
    if (!acted && req && b1 < p - w) {
      std::int64_t k = collectWeights(bin, i, LLONG_MAX, merged_);
      if (ZovKSRNoSum(merged_, k, a1, b1, below, above)) {
        where_[i]->setValue(j);
        acted = true;
      }
    }
    // Stops at the first item that neither test decides, so heavier ones may stay undecided.
    if (!acted) break;
  }
}

// ---------------------------------------------------------------------------------------------
// The binary scalar product

ZovKSRBinarySPI::ZovKSRBinarySPI(ZovManagerI* manager, std::int64_t n, const std::int64_t* weights,
                                 ZovKSRIntVarI** vars, std::int64_t c)
    : ZovKSRConstraintI(manager),
      n_(n),
      weights_(weights),
      vars_(vars),
      c_(c),
      knapsack_(nullptr),
      index_(nullptr),
      freeWeights_(nullptr) {}

// One demon serves all variables, because propagate reads every one of them anyway.
void ZovKSRBinarySPI::post() {
  ZovKSRDemonI* demon = manager_->make<BinarySPDemon>(this, "ZovKSRBinarySPDemon");
  for (std::int64_t i = 0; i < n_; ++i) vars_[i]->whenValue(demon);
  knapsack_ = manager_->make<ZovKSRKnapsackSolver>(manager_, tableWords(manager_->getPackApproximationSize(), n_),
                                                   std::max<std::int64_t>(n_, 1));
  index_ = allocate<std::int64_t>(manager_, n_);
  freeWeights_ = allocate<std::int64_t>(manager_, n_);
}

// Seeks subsets of the free weights that add up to exactly what the fixed variables leave over.
// With weights 3, 5, 7 and c_ = 8, the 7 would leave 1 and cannot be taken, so its variable
// becomes 0, while 3 and 5 are both needed and become 1.
void ZovKSRBinarySPI::propagate() {
  std::int64_t fixed = 0, most = 0, n = 0;
  for (std::int64_t i = 0; i < n_; ++i) {
    if (vars_[i]->isFixed()) {
      if (vars_[i]->getValue() == 1) {
        fixed += weights_[i];
        most += weights_[i];
      }
      continue;
    }
    index_[n] = i;
    freeWeights_[n++] = weights_[i];
    most += weights_[i];
  }
  if (c_ < fixed || most < c_ || !knapsack_->run(freeWeights_, n, c_ - fixed, c_ - fixed)) ZovEngineObjectFail(this);
  for (std::int64_t t = 0; t < n; ++t) {
    if (!knapsack_->canTake(t)) vars_[index_[t]]->setValue(0);
    if (!knapsack_->canLeaveOut(t)) vars_[index_[t]]->setValue(1);
  }
}

// ---------------------------------------------------------------------------------------------
// Makers

namespace {

// withUsed tells a missing argument from an empty handle: a null used is accepted in the first
// case and rejected in the second.
ZovKSRConstraintI* makePack(ZovKSRIntVarArray loads, ZovKSRIntVarArray where, ZovKSRIntArray weights,
                            ZovKSRIntExpI* used, bool withUsed) {
  if (!loads.getImpl() || !where.getImpl() || !weights.getImpl() || (withUsed && !used))
    throw ZovCPExceptions::EmptyHandle("Empty handle passed to ZovPack");
  if (where.getSize() != weights.getSize())
    throw ZovCPExceptions::Exception("Array size mismatch between where and weight parameters");
  std::int64_t sum = 0;
  for (std::int64_t w : weights) {
    if (w < 0) throw ZovCPExceptions::Exception("Negative weights are not supported by ZovPack");
    // Tested before the addition, so sum itself cannot overflow. Totals above ZovIntMax that still
    // fit in 64 bits pass; the constructor caps them, and post then leaves out the equation over
    // the loads.
    if (w > LLONG_MAX - sum)
      throw ZovCPExceptions::Exception(
          "Weights supplied to ZovPack are too large; their sum must be no greater than ZovIntMax");
    sum += w;
  }
  ZovManagerI* m = where.getManager();
  auto vars = [m](const ZovKSRIntVarArray& a) {
    auto** out = allocate<ZovKSRIntVarI*>(m, a.getSize());
    for (std::int64_t i = 0; i < a.getSize(); ++i) out[i] = a[i]->getIntVar();
    return out;
  };
  return m->make<ZovKSRPackI>(m, weights, loads.getSize(), vars(loads), where.getSize(), vars(where),
                              used ? used->getIntVar() : nullptr);
}

}  // namespace

ZovKSRConstraintI* ZovPack(ZovKSRIntVarArray loads, ZovKSRIntVarArray where, ZovKSRIntArray weights) {
  return makePack(loads, where, weights, nullptr, false);
}

ZovKSRConstraintI* ZovPack(ZovKSRIntVarArray loads, ZovKSRIntVarArray where, ZovKSRIntArray weights,
                           ZovKSRIntExpI* used) {
  return makePack(loads, where, weights, used, true);
}

// Uses the subset-sum constraint if all variables lie in 0..1 and no weight is negative, and a
// general scalar product otherwise.
ZovKSRConstraintI* ZovKSRMakeBinarySP(ZovKSRIntArray weights, ZovKSRIntVarArray vars, std::int64_t c) {
  ZovManagerI* m = vars.getManager();
  std::int64_t n = vars.getSize();
  bool binary = true;
  for (std::int64_t i = 0; i < n; ++i)
    if (vars[i]->getMin() < 0 || vars[i]->getMax() > 1 || weights[i] < 0) binary = false;
  if (!binary) return ZovKSREqCst(ZovKSRIntVarArray::scalProd(vars, weights), c);
  auto** out = allocate<ZovKSRIntVarI*>(m, n);
  for (std::int64_t i = 0; i < n; ++i) out[i] = vars[i]->getIntVar();
  // The constraint keeps the pointer to the weights without copying them, so the storage of the
  // array must last as long as the constraint.
  return m->make<ZovKSRBinarySPI>(m, n, weights.begin(), out, c);
}
