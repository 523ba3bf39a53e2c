/*
 * Keeps a count variable equal to the number of distinct values an array of variables takes.
 * Posting indexes the union of the domains and records how many domains hold each value. Variable
 * and count events then only update reversible counters and flags and push the constraint at low
 * priority, while propagate() reads those flags and does the pruning. The first propagation sets
 * up the counters, and simple cases are handed to equality or all-different constraints, after
 * which this one deactivates itself. When the domains exceed the budget, no index exists and the
 * count merely follows the fixed variables.
 */
#include "zovp/constraints/cardinality/count_different.h"

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

#include "constraints/domain_walk.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/cardinality/all_diff.h"
#include "zovp/constraints/cardinality/cardinality_flow.h"
#include "zovp/kernel/basic_hash_table.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"

namespace {

// Carries the position of its variable in the array, because varChanged() must know which domain's
// delta to read and which entry to mark as bound.
class ZovKSRNValueVarDemonI final : public ZovKSRDemonI {
public:
  ZovKSRNValueVarDemonI(ZovKSRNValueConstraintI* c, std::int64_t i) : ZovKSRDemonI(c->getManager(), c), i_(i) {}
  void propagate() override { static_cast<ZovKSRNValueConstraintI*>(data_)->varChanged(i_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRNValueVarDemon"); }

private:
  std::int64_t i_;
};

class ZovKSRNValueNRangeDemonI final : public ZovKSRDemonI {
public:
  explicit ZovKSRNValueNRangeDemonI(ZovKSRNValueConstraintI* c) : ZovKSRDemonI(c->getManager(), c) {}
  void propagate() override { static_cast<ZovKSRNValueConstraintI*>(data_)->countChanged(); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : "ZovKSRNValueNRangeDemon"); }
};

}  // namespace

// Only copies the variables and creates the reversible cells; the value index and the per-value
// counters are made in post(), so a null boundCount_ means that the index has not been built.
ZovKSRNValueConstraintI::ZovKSRNValueConstraintI(ZovKSRIntVarI* count, std::int64_t n, ZovKSRIntVarI* const* vars)
    : ZovKSRConstraintWithFilterI(count->getManager(), CardinalityKind, 1),
      count_(count),
      n_(n),
      vars_(ZovHeapArray<ZovKSRIntVarI*>(count->getManager(), n)),
      valueIndex_(nullptr),
      valueCount_(0),
      offset_(0),
      values_(nullptr),
      boundCount_(nullptr),
      supportCount_(nullptr),
      maxSupport_(ZovRevCell::make(manager_, 0)),
      intervalBound_(ZovRevCell::make(manager_, -1)),
      groupLows_(nullptr),
      groupHighs_(nullptr),
      groupCapacity_(0),
      groupsAllocated_(ZovRevCell::make(manager_, 0)),
      firstTime_(ZovRevCell::make(manager_, 1)),
      recompute_(ZovRevCell::make(manager_, 0)),
      newValueUsed_(ZovRevCell::make(manager_, 0)),
      minRaised_(ZovRevCell::make(manager_, 0)),
      maxLowered_(ZovRevCell::make(manager_, 0)),
      allNewMode_(ZovRevCell::make(manager_, 0)),
      boundVars_(nullptr),
      usedValues_(nullptr),
      disjointVars_(nullptr),
      valueScratch_(nullptr),
      chosenVars_(nullptr),
      usedCount_(ZovRevCell::make(manager_, 0)),
      unboundCount_(ZovRevCell::make(manager_, n)),
      unavailable_(ZovRevCell::make(manager_, 0)) {
  std::copy(vars, vars + n, vars_);
}

// Before the index exists, any level from 0 to 3 is accepted. Afterwards a level is accepted only
// if its sets were made: a constraint posted at level 2 has no chosenVars_, so a later request for
// level 3 is refused.
bool ZovKSRNValueConstraintI::useInferenceLevel(std::int32_t level) {
  if (level < 0 || level > 3) return false;
  if (!boundCount_ || n_ == 0 || valueCount_ == 0) return true;
  // The sets of the medium and extended levels are made at posting only.
  return (level < 2 || usedValues_) && (level < 3 || chosenVars_);
}

// Without a table the values are consecutive and the position is a plain difference: with offset_
// 10, value 12 has position 2.
std::int64_t ZovKSRNValueConstraintI::indexOf(std::int64_t v) const {
  return valueIndex_ ? valueIndex_->get(v) : v - offset_;
}

// The number of distinct values taken by bound variables. Where the sets exist their size is the
// count, and usedCount_ is not kept up by later events, so callers should go through this method
// and unbound() instead of the cells.
std::int64_t ZovKSRNValueConstraintI::used() const {
  return hasSets() ? usedValues_->getSize() : usedCount_.getValue();
}

std::int64_t ZovKSRNValueConstraintI::unbound() const {
  return hasSets() ? n_ - boundVars_->getSize() : unboundCount_.getValue();
}

void ZovKSRNValueConstraintI::deactivate() { manager_->deactivateDemon(this); }

void ZovKSRNValueConstraintI::post() {
  installInferenceLevel();
  const std::int32_t level = getInferenceLevel();
  set(firstTime_, 1);
  set(groupsAllocated_, 0);
  set(intervalBound_, -1);
  if (!ZovDomainsWithin(n_, vars_, ZovDomainListBudget)) {
    // Too many values to index: the count follows the fixed variables' values.
    wide_ = true;
    for (std::int64_t i = 0; i < n_; ++i)
      if (!vars_[i]->isFixed()) vars_[i]->whenValue(this);
    count_->whenRange(this);
    return;
  }
  // The values of the domains with the number of domains holding each.
  auto* table = manager_->make<KivBasicHashTable<KivInt, KivInt>>(KivMemoryManager(manager_->getGeneralAllocator()));
  // During this pass the table maps a value to its support, the number of array positions whose
  // domain holds it. A variable listed twice counts twice.
  for (std::int64_t i = 0; i < n_; ++i)
    ZovForEachDomainValue(vars_[i], [&](std::int64_t v) { ++table->findOrInsert(v, true)->value; });
  valueCount_ = table->getSize();
  // The sorted keys live in the manager's global scratch array, which stays locked until
  // unlockGlobalArray() below; keys must not be read after that.
  std::int64_t* keys = manager_->lockGlobalArray(std::max<std::int64_t>(valueCount_, 1));
  std::int64_t k = 0;
  table->forEach([&](const KivBasicHashTable<KivInt, KivInt>::Entry& e) { keys[k++] = e.key; });
  std::sort(keys, keys + valueCount_);
  boundCount_ = ZovHeapArray<ZovRevCell>(manager_, valueCount_);
  supportCount_ = ZovHeapArray<ZovRevCell>(manager_, valueCount_);
  std::int64_t largest = 0;
  for (std::int64_t x = 0; x < valueCount_; ++x) {
    std::int64_t support = table->get(keys[x]);
    boundCount_[x] = ZovRevCell::make(manager_, 0);
    supportCount_[x] = ZovRevCell::make(manager_, support);
    largest = std::max(largest, support);
  }
  set(maxSupport_, -largest);
  // Each group of a sweep opens at a larger minimum than the one before, and those minima are
  // domain values, so there are never more groups than variables or than distinct values.
  groupCapacity_ = std::min(n_, valueCount_);
  if (valueCount_ > 0) {
    // Values 3, 4, 5 span three integers for three keys and are indexed by offset; 1, 5, 9 span
    // nine for three keys and need the table.
    if (valueCount_ < keys[valueCount_ - 1] - keys[0] + 1) {
      values_ = ZovHeapArray<std::int64_t>(manager_, valueCount_);
      std::copy(keys, keys + valueCount_, values_);
      if (level >= 2) {
        usedValues_ = manager_->make<ZovKSRIntSetI>(manager_, valueCount_, values_, false, true);
        valueScratch_ = manager_->make<ZovKSRIntSetI>(manager_, valueCount_, values_, false, true);
      }
      // The supports were already copied to supportCount_, so the same table is reused here to map
      // each value to its position in the sorted order.
      for (std::int64_t x = 0; x < valueCount_; ++x) table->findOrInsert(values_[x], false)->value = x;
      valueIndex_ = table;
    } else {
      offset_ = keys[0];
      if (level >= 2) {
        usedValues_ = manager_->make<ZovKSRIntSetI>(manager_, keys[0], keys[valueCount_ - 1], false);
        valueScratch_ = manager_->make<ZovKSRIntSetI>(manager_, keys[0], keys[valueCount_ - 1], false);
      }
    }
  }
  // The table is kept only when it has become valueIndex_; for consecutive values its work is done
  // and it is destroyed here.
  if (!valueIndex_) table->~KivBasicHashTable();
  manager_->unlockGlobalArray();
  if (level >= 2 && n_ > 0 && valueCount_ > 0) {
    boundVars_ = manager_->make<ZovKSRIntSetI>(manager_, 0, n_ - 1, false);
    disjointVars_ = manager_->make<ZovKSRIntSetI>(manager_, 0, n_ - 1, false);
    if (level >= 3) chosenVars_ = manager_->make<ZovKSRIntSetI>(manager_, 0, n_ - 1, false);
  }
  for (std::int64_t i = 0; i < n_; ++i)
    if (!vars_[i]->isFixed()) vars_[i]->whenDomain(manager_->make<ZovKSRNValueVarDemonI>(this, i));
  count_->whenRange(manager_->make<ZovKSRNValueNRangeDemonI>(this));
}

// Bounds the count from the fixed variables alone. With four variables, of which three are fixed
// to 7, 7 and 9, there are two distinct values and one open variable, so the range is 2 to 3.
std::pair<std::int64_t, std::int64_t> ZovKSRNValueConstraintI::wideCountRange() const {
  std::vector<std::int64_t> fixed;
  for (std::int64_t i = 0; i < n_; ++i)
    if (vars_[i]->isFixed()) fixed.push_back(vars_[i]->getValue());
  std::sort(fixed.begin(), fixed.end());
  const auto distinct = static_cast<std::int64_t>(std::unique(fixed.begin(), fixed.end()) - fixed.begin());
  const std::int64_t open = n_ - static_cast<std::int64_t>(fixed.size());
  // Even with nothing fixed, a non-empty array takes at least one value.
  return {std::max<std::int64_t>(distinct, n_ > 0 ? 1 : 0), distinct + open};
}

void ZovKSRNValueConstraintI::propagate() {
  if (wide_) {
    const auto [lo, hi] = wideCountRange();
    count_->setRange(lo, hi);
    return;
  }
  if (firstTime_.getValue()) {
    initialise();
    set(firstTime_, 0);
  }
  // initialise() may already have replaced this constraint by simpler ones and deactivated it,
  // hence the test before filtering.
  if (isActive()) filter();
}

// A single distinct value means that each variable equals the first. The equalities then carry the
// whole constraint, so this one can stop.
void ZovKSRNValueConstraintI::allEqual() {
  for (std::int64_t i = 1; i < n_; ++i) manager_->add(ZovKSREq(vars_[i], vars_[0]));
  deactivate();
}

void ZovKSRNValueConstraintI::initialise() {
  count_->setRange(1, std::min(n_, valueCount_));
  if (count_->getMax() == 1) {
    allEqual();
    return;
  }
  // If no value lies in two domains, the variables cannot coincide and the count must be the
  // number of variables.
  bool disjoint = true;
  for (std::int64_t x = 0; x < valueCount_ && disjoint; ++x) disjoint = supportCount_[x].getValue() <= 1;
  if (count_->getMax() >= n_ && disjoint) {
    auto* copy = ZovHeapArray<ZovKSRIntVarI*>(manager_, n_);
    std::copy(vars_, vars_ + n_, copy);
    deactivate();
    manager_->add(ZovKSRMakeAllDiff(manager_, n_, copy));
    count_->setValue(n_);
    return;
  }
  std::int64_t usedNow = 0, unboundNow = 0;
  for (std::int64_t i = 0; i < n_; ++i) {
    if (!vars_[i]->isFixed()) {
      ++unboundNow;
      continue;
    }
    if (hasSets()) boundVars_->add(i);
    std::int64_t x = indexOf(vars_[i]->getValue());
    // Only the first variable found on a value makes it used; later ones just raise its bound
    // count. Variables fixed to 4, 4 and 6 give two used values.
    if (boundCount_[x].getValue() == 0) {
      if (hasSets()) usedValues_->add(x);
      ++usedNow;
    }
    set(boundCount_[x], boundCount_[x].getValue() + 1);
  }
  set(usedCount_, usedNow);
  set(unboundCount_, unboundNow);
  set(unavailable_, 0);
  // This comes before recompute_ is raised below, since minPrune() does nothing but push the
  // constraint again while that flag is set.
  if (used() < count_->getMin()) minPrune(count_->getMin());
  if (used() > 0) set(newValueUsed_, 1);
  set(recompute_, 1);
}

// Chooses the work from the flags left by the events. Changed counters lead to fresh bounds on the
// count; otherwise a pending all-new state is settled; otherwise moved count bounds are used to
// prune the variables. The flags are cleared before the pruning they ask for, so that events
// raised meanwhile can set them again.
void ZovKSRNValueConstraintI::filter() {
  // A negative maxSupport_ marks the largest support as out of date; coverBound() recomputes it
  // and stores it as a positive number again.
  if (maxSupport_.getValue() < 0) count_->setMin(coverBound());
  if (recompute_.getValue()) {
    const bool newValue = newValueUsed_.getValue() != 0;
    set(newValueUsed_, 0);
    set(recompute_, 0);
    const std::int64_t lower = std::max(intervalBound(), used());
    // Each unbound variable can add at most one new value: two used values and three unbound
    // variables allow no more than five, or fewer if available() is smaller.
    const std::int64_t upper = std::min(available(), used() + unbound());
    const std::int64_t maxBefore = count_->getMax();
    if (upper < maxBefore) {
      count_->setRange(lower, upper);
    } else {
      count_->setMin(lower);
      // A newly used value leaves less room below the maximum even though the maximum itself has
      // not moved, so its pruning is due now.
      if (newValue) maxPrune(maxBefore);
    }
  } else if (allNewMode_.getValue()) {
    allNewDistinct();
    return;
  } else {
    const std::int64_t minBefore = count_->getMin();
    const bool raised = minRaised_.getValue() != 0, lowered = maxLowered_.getValue() != 0;
    if (raised) {
      set(minRaised_, 0);
      minPrune(count_->getMin());
    }
    if (!isActive()) return;
    if (lowered) {
      set(maxLowered_, 0);
      maxPrune(count_->getMax());
    }
    // intervalPrune() can remove something only when the count is fixed, so it is tried only after
    // a change of the count's bounds.
    if (minBefore == count_->getMax() && (raised || lowered)) intervalPrune();
  }
  // With no unbound variable, or with each indexed value already used, the number of distinct
  // values can no longer change.
  if (isActive() && (unbound() == 0 || used() == valueCount_)) deactivate();
}

// Lower bound by covering: a value can serve at most as many variables as its support. With five
// variables and supports 3, 2 and 1, the two largest sum to 5, so at least two values are needed.
// Taking the largest supports first keeps the bound valid, as no other choice covers the variables
// with fewer values.
std::int64_t ZovKSRNValueConstraintI::coverBound() {
  if (n_ == 0) return 0;
  std::int64_t* counts = manager_->lockGlobalArray(valueCount_);
  for (std::int64_t x = 0; x < valueCount_; ++x) counts[x] = supportCount_[x].getValue();
  std::sort(counts, counts + valueCount_);
  set(maxSupport_, counts[valueCount_ - 1]);
  std::int64_t sum = 0, taken = 0;
  for (std::int64_t x = valueCount_ - 1; x >= 0 && sum < n_; --x) {
    sum += counts[x];
    ++taken;
  }
  manager_->unlockGlobalArray();
  return taken;
}

// The ranges sorted by minimum are swept into groups with a common point; the groups' count is the
// least number of values that meets every range. With exactly that many values each group takes one,
// within its kernel.
std::int64_t ZovKSRNValueConstraintI::intervalBound() {
  // A cached bound is zero or more; varChanged() resets it to -1, which forces a new sweep.
  if (intervalBound_.getValue() >= 0) return intervalBound_.getValue();
  std::int64_t groups = sweepGroups();
  set(intervalBound_, groups);
  return groups;
}

// The group arrays are not trailed: they hold the sweep of the current domains only, and whoever
// reads them sweeps first.
std::int64_t ZovKSRNValueConstraintI::sweepGroups() {
  // Ranges 1..3, 2..5 and 4..6 give two groups: the first two share values up to 3, and the
  // minimum 4 lies beyond that. The first kernel is 1..3, because 2..5 reaches 4 and so does not
  // raise the low end; the last kernel is 4..6.
  if (n_ == 0) return 0;
  if (!groupsAllocated_.getValue()) {
    groupLows_ = ZovHeapArray<std::int64_t>(manager_, groupCapacity_);
    groupHighs_ = ZovHeapArray<std::int64_t>(manager_, groupCapacity_);
    manager_->saveValue(&groupLows_);
    manager_->saveValue(&groupHighs_);
    set(groupsAllocated_, 1);
  }
  std::int64_t* order = manager_->lockGlobalArray(n_);
  for (std::int64_t i = 0; i < n_; ++i) order[i] = i;
  std::sort(order, order + n_, [&](std::int64_t a, std::int64_t b) { return vars_[a]->getMin() < vars_[b]->getMin(); });
  std::int64_t groups = 0;
  std::int64_t first = 0;  // position in order of the group's first member
  std::int64_t u = vars_[order[0]]->getMax();
  for (std::int64_t p = 1; p <= n_; ++p) {
    // The extra step at p == n_ closes the last group; testing it first keeps order from being
    // read past its end.
    const bool ends = p == n_ || vars_[order[p]]->getMin() > u;
    if (!ends) {
      // u is the smallest maximum in the group so far, the last point that all its members can
      // still share.
      u = std::min(u, vars_[order[p]]->getMax());
      continue;
    }
    if (p == n_) {
      // The last group's kernel is the last variable's own range.
      groupLows_[groups] = vars_[order[n_ - 1]]->getMin();
      groupHighs_[groups] = vars_[order[n_ - 1]]->getMax();
    } else {
      // Members that cannot reach the next group's values take this group's value.
      const std::int64_t breaker = vars_[order[p]]->getMin();
      std::int64_t low = vars_[order[first]]->getMin();
      for (std::int64_t q = first + 1; q < p; ++q)
        if (vars_[order[q]]->getMax() < breaker) low = std::max(low, vars_[order[q]]->getMin());
      groupLows_[groups] = low;
      groupHighs_[groups] = u;
      first = p;
      u = vars_[order[p]]->getMax();
    }
    ++groups;
  }
  manager_->unlockGlobalArray();
  return groups;
}

void ZovKSRNValueConstraintI::intervalPrune() {
  // The kernels of the groups as the domains stand now: a bound cached at another node of the
  // search would leave the arrays of that node.
  const std::int64_t g = sweepGroups();
  if (intervalBound_.getValue() != g) set(intervalBound_, g);
  if (count_->getMax() < g) manager_->fail();
  // The kernels bind the variables only when the count is fixed at exactly the number of groups;
  // with one value to spare, a variable could lie outside them.
  if (g == 0 || g != count_->getMin() || g != count_->getMax()) return;
  const std::int64_t lo = groupLows_[0], hi = groupHighs_[g - 1];
  for (std::int64_t i = 0; i < n_; ++i) {
    ZovKSRIntVarI* x = vars_[i];
    x->setRange(lo, hi);
    // Kernels 1..3 and 6..8 remove 4..5 from each variable. For 1..3 and 4..6 there is no gap, and
    // the test avoids passing an inverted range.
    for (std::int64_t k = 0; k + 1 < g; ++k)
      if (groupHighs_[k] + 1 <= groupLows_[k + 1] - 1) x->removeRange(groupHighs_[k] + 1, groupLows_[k + 1] - 1);
  }
}

// Prunes the variables so that at least m distinct values can be reached. It needs d more values
// from the unbound variables and acts only when d uses up either all those variables or all the
// values still free; with slack in both there is nothing to deduce.
void ZovKSRNValueConstraintI::minPrune(std::int64_t m) {
  if (recompute_.getValue()) {
    pushLowPriority();
    return;
  }
  const std::int64_t u = used();
  if (u >= m) return;
  const std::int64_t d = m - u, free = unbound();
  // Each missing value needs both a free value and an unbound variable to take it.
  if (available() - u < d || free < d) manager_->fail();
  // Every unbound variable must bring a new value of its own: with m 5, three used values and two
  // unbound variables, neither may repeat a value. One variable is pruned on the spot; several are
  // left to allNewDistinct(), which runs from a later filter().
  if (d == free) {
    if (free == 1) {
      for (std::int64_t i = 0; i < n_; ++i)
        if (!vars_[i]->isFixed()) removeUsed(vars_[i]);
      return;
    }
    set(allNewMode_, 1);
    count_->setValue(m);
  } else if (d == available() - u) {
    // Every value still free must be used: one held by a single domain binds that variable.
    for (std::int64_t x = 0; x < valueCount_; ++x) {
      if (boundCount_[x].getValue() != 0 || supportCount_[x].getValue() != 1) continue;
      const std::int64_t v = valueAt(x);
      for (std::int64_t i = 0; i < n_; ++i)
        if (vars_[i]->isInDomain(v)) vars_[i]->setValue(v);
    }
  } else {
    return;
  }
  pushLowPriority();
}

// Prunes the variables so that at most m distinct values are taken. With no room left, only used
// values may stay. With room for exactly one more, the variables that cannot take a used value
// must all share that new one, which the stronger levels exploit.
void ZovKSRNValueConstraintI::maxPrune(std::int64_t m) {
  const std::int64_t u = used();
  if (m < u) manager_->fail();
  if (m == u) {
    removeUnused();
  } else if (getInferenceLevel() >= 2 && hasSets() && m == u + 1 && unbound() > 1) {
    findDisjoint();
    // The order matters: restrictToCommon() reads the set that findDisjoint() filled, and the
    // greedy bound overwrites both sets, so it runs last and only if the restriction removed
    // nothing.
    if (disjointVars_->getSize() > 0 && !restrictToCommon() && getInferenceLevel() >= 3 && chosenVars_)
      greedyDisjointBound();
  }
  pushLowPriority();
}

void ZovKSRNValueConstraintI::removeUsed(ZovKSRIntVarI* var) {
  if (hasSets()) {
    for (std::int64_t p = 0; p < usedValues_->getCount(); ++p)
      if (usedValues_->isMember(p)) var->removeValue(usedValues_->valueAt(p));
    return;
  }
  for (std::int64_t x = 0; x < valueCount_; ++x)
    if (boundCount_[x].getValue() > 0) var->removeValue(valueAt(x));
}

void ZovKSRNValueConstraintI::removeUnused() {
  for (std::int64_t x = 0; x < valueCount_; ++x) {
    // Bound values are kept, and values with no support are skipped because no domain holds them.
    if (boundCount_[x].getValue() != 0 || supportCount_[x].getValue() == 0) continue;
    const std::int64_t v = valueAt(x);
    for (std::int64_t i = 0; i < n_; ++i) vars_[i]->removeValue(v);
  }
}

bool ZovKSRNValueConstraintI::domainHoldsUsed(const ZovKSRIntVarI* var) const {
  bool holds = false;
  ZovForEachDomainValue(var, [&](std::int64_t v) { holds = holds || usedValues_->containsValue(v); });
  return holds;
}

void ZovKSRNValueConstraintI::findDisjoint() {
  disjointVars_->clear();
  std::int64_t chosen = -1, best = valueCount_;
  for (std::int64_t i = 0; i < n_; ++i) {
    const ZovKSRIntVarI* x = vars_[i];
    if (x->isFixed() || domainHoldsUsed(x)) continue;
    disjointVars_->add(i);
    // The second test matters when a domain holds all the indexed values: its size is not below
    // the initial best, yet a variable must still be chosen.
    if (x->getSize() < best || chosen < 0) {
      best = x->getSize();
      chosen = i;
    }
  }
  // valueScratch_ keeps its old contents here, so a caller must check that disjointVars_ is not
  // empty before using it.
  if (chosen < 0) return;
  valueScratch_->clear();
  ZovForEachDomainValue(vars_[chosen], [&](std::int64_t v) {
    std::int64_t p = valueScratch_->positionOf(v);
    if (p >= 0) valueScratch_->add(p);
  });
  for (std::int64_t i = 0; i < n_; ++i) {
    if (i == chosen || !disjointVars_->isMember(i)) continue;
    for (std::int64_t p = 0; p < valueScratch_->getCount(); ++p)
      if (valueScratch_->isMember(p) && !vars_[i]->isInDomain(valueScratch_->valueAt(p))) valueScratch_->remove(p);
  }
}

// The one new value must come from the common set, so every other unused value is removed from all
// the variables. An empty common set changes nothing and returns false, as does a common set that
// leaves nothing to remove.
bool ZovKSRNValueConstraintI::restrictToCommon() {
  if (valueScratch_->getSize() == 0) return false;
  bool removed = false;
  for (std::int64_t x = 0; x < valueCount_; ++x) {
    if (boundCount_[x].getValue() != 0 || supportCount_[x].getValue() == 0) continue;
    const std::int64_t v = valueAt(x);
    if (valueScratch_->containsValue(v)) continue;
    for (std::int64_t i = 0; i < n_; ++i) {
      if (!vars_[i]->isInDomain(v)) continue;
      vars_[i]->removeValue(v);
      removed = true;
    }
  }
  valueScratch_->clear();
  return removed;
}

// Picks variables whose domains are pairwise disjoint and share nothing with the used values. Each
// pick needs a new value of its own, so their number plus used() is a lower bound on the count.
void ZovKSRNValueConstraintI::greedyDisjointBound() {
  chosenVars_->clear();
  valueScratch_->clear();
  auto intersects = [&](std::int64_t a, std::int64_t b) {
    const ZovKSRIntVarI* small = vars_[a]->getSize() <= vars_[b]->getSize() ? vars_[a] : vars_[b];
    const ZovKSRIntVarI* large = small == vars_[a] ? vars_[b] : vars_[a];
    bool meet = false;
    ZovForEachDomainValue(small, [&](std::int64_t v) { meet = meet || large->isInDomain(v); });
    return meet;
  };
  while (disjointVars_->getSize() > 0) {
    std::int64_t pick = -1, fewest = 0;
    for (std::int64_t i = 0; i < n_; ++i) {
      if (!disjointVars_->isMember(i)) continue;
      // Counts the remaining candidates that do not meet this one. The candidate with the fewest
      // is picked, and ties go to the lowest position.
      std::int64_t apart = 0;
      for (std::int64_t j = 0; j < n_; ++j)
        if (j != i && disjointVars_->isMember(j) && !intersects(i, j)) ++apart;
      if (pick < 0 || apart < fewest) {
        pick = i;
        fewest = apart;
      }
    }
    chosenVars_->add(pick);
    disjointVars_->remove(pick);
    if (disjointVars_->getSize() > 0)
      ZovForEachDomainValue(vars_[pick], [&](std::int64_t v) {
        std::int64_t p = valueScratch_->positionOf(v);
        if (p >= 0) valueScratch_->add(p);
      });
    // Variables that meet the pick could share its value, so they cannot add to the bound and
    // leave the candidates; this keeps the picks disjoint.
    for (std::int64_t j = 0; j < n_; ++j)
      if (disjointVars_->isMember(j) && intersects(pick, j)) disjointVars_->remove(j);
  }
  // maxPrune() calls this with room for only one new value, so two picks would demand used() + 2
  // against a maximum of used() + 1. Past this line there is a single pick, and the new value must
  // come from its domain.
  count_->setMin(chosenVars_->getSize() + used());
  if (valueScratch_->getSize() > 0) {
    for (std::int64_t i = 0; i < n_; ++i) {
      ZovKSRIntVarI* x = vars_[i];
      if (x->isFixed()) continue;
      ZovForEachDomainValue(x, [&](std::int64_t v) {
        if (!usedValues_->containsValue(v) && !valueScratch_->containsValue(v)) x->removeValue(v);
      });
    }
    valueScratch_->clear();
  }
}

// Completes the case where each unbound variable needs a new value. The numbers are tested again
// because variables may have been bound since minPrune() set the mode, and while recompute_ is set
// the work is put off until the bounds are refreshed.
void ZovKSRNValueConstraintI::allNewDistinct() {
  if (recompute_.getValue()) {
    pushLowPriority();
    return;
  }
  const std::int64_t u = used();
  if (u < count_->getMin()) {
    const std::int64_t d = count_->getMin() - u, free = unbound();
    if (available() - u < d || free < d) manager_->fail();
    if (d == free && free > 1) {
      // The unbound positions are taken before any removal: a removal may bind another position
      // (the same variable twice, or a view of it), which must still take a value of its own.
      auto* collected = ZovHeapArray<ZovKSRIntVarI*>(manager_, free);
      std::int64_t k = 0;
      for (std::int64_t i = 0; i < n_ && k < free; ++i)
        if (!vars_[i]->isFixed()) collected[k++] = vars_[i];
      for (std::int64_t i = 0; i < k; ++i) removeUsed(collected[i]);
      // From here the used values are out of the collected domains and the all-different keeps
      // those variables apart, so the count needs no further filtering.
      deactivate();
      manager_->add(ZovKSRMakeAllDiff(manager_, k, collected));
    }
  }
  set(allNewMode_, 0);
}

// Brings the counters up to date with one variable's event and leaves the pruning to filter(). A
// variable going from 4, 5, 6 to 5 raises the bound count of 5 and lowers the supports of 4 and 6.
void ZovKSRNValueConstraintI::varChanged(std::int64_t i) {
  if (!isActive()) return;
  if (intervalBound_.getValue() >= 0) set(intervalBound_, -1);
  ZovKSRIntVarI* var = vars_[i];
  if (var->isFixed()) {
    const std::int64_t x = indexOf(var->getValue());
    const std::int64_t bound = boundCount_[x].getValue();
    if (bound == 0) {
      if (hasSets())
        usedValues_->add(x);
      else
        set(usedCount_, usedCount_.getValue() + 1);
      set(newValueUsed_, 1);
      set(recompute_, 1);
    }
    // A value cannot have more variables bound to it than domains holding it.
    if (supportCount_[x].getValue() < bound + 1) manager_->fail();
    set(boundCount_[x], bound + 1);
    if (hasSets())
      boundVars_->add(i);
    else
      set(unboundCount_, unboundCount_.getValue() - 1);
    set(recompute_, 1);
  }
  ZovKSRIntVarDeltaIterator it(var);
  std::int64_t v;
  while (it.next(v)) {
    const std::int64_t x = indexOf(v);
    const std::int64_t support = supportCount_[x].getValue();
    // The value losing a domain had the largest support, which may therefore drop. The sign is
    // flipped, 3 becoming -3, so that filter() recomputes the covering bound; while it is
    // negative, further removals leave it alone.
    if (maxSupport_.getValue() > 0 && support == maxSupport_.getValue()) set(maxSupport_, -support);
    if (support - 1 < boundCount_[x].getValue()) manager_->fail();
    set(supportCount_[x], support - 1);
    // The last domain holding this value has just dropped it, so it can no longer be taken.
    if (support == 1) {
      set(unavailable_, unavailable_.getValue() + 1);
      set(recompute_, 1);
    }
  }
  pushLowPriority();
}

void ZovKSRNValueConstraintI::countChanged() {
  if (!isActive()) return;
  if (count_->getMax() == 1) allEqual();
  // allEqual() deactivates the constraint, so the bounds need no recording after it.
  if (!isActive()) return;
  // Only the fact that a bound moved is recorded; filter() reads the current bounds when it runs,
  // so several changes before then are handled together.
  if (count_->getMin() > count_->getPreviousMin()) set(minRaised_, 1);
  if (count_->getMax() < count_->getPreviousMax()) set(maxLowered_, 1);
  pushLowPriority();
}

// Tests for a contradiction without changing anything: the count's maximum is below the values
// already used, or its minimum is above what is available. Once deactivated, the constraint
// answers false.
bool ZovKSRNValueConstraintI::isFalse() const {
  if (wide_) {
    const auto [lo, hi] = wideCountRange();
    return count_->getMax() < lo || count_->getMin() > hi;
  }
  if (!isActive()) return false;
  return count_->getMax() < used() || available() < count_->getMin();
}

void ZovKSRNValueConstraintI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  os << "--- ZovNValue _n=";
  count_->display(os);
  os << " _nbVars=" << n_ << " _nbValues=" << valueCount_ << "\n\n---\n";
}

ZovKSRConstraintI* ZovKSRCountDifferent(ZovKSRIntVarI* count, const ZovKSRIntVarArray& vars, std::int32_t level) {
  ZovManagerI* manager = count->getManager();
  // The level is checked before anything is allocated; a level outside 0 to 3 is reported and
  // yields null, so callers must test the result.
  if (level < 0 || level > 3) {
    manager->getErrorReporter()->reportInt(44, "bad event", "CountDifferent", level);
    return nullptr;
  }
  const std::int64_t n = vars.getSize();
  auto* own = ZovHeapArray<ZovKSRIntVarI*>(manager, n);
  for (std::int64_t i = 0; i < n; ++i) own[i] = vars[i]->getIntVar();
  auto* c = manager->make<ZovKSRNValueConstraintI>(count, n, own);
  c->setInferenceLevel(level);
  return c;
}
