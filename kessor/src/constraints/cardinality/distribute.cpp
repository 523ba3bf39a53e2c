/*
 * Keeps, for a list of distinct values, the j-th cardinality variable equal to the number of
 * variables that take the j-th value. One extra cardinality variable counts the variables whose
 * value is outside the list, and a separate sum ties all cardinalities to the number of variables.
 * The makers check arguments and separate shared variables, the constructor sorts values together
 * with their cardinalities, and post attaches the demons. propagate counts from scratch, after
 * which the demons adjust the reversible lower and upper counts. When a count meets a cardinality
 * bound, closeValue or forceValue prunes the variables.
 */
#include "zovp/constraints/cardinality/distribute.h"

#include <algorithm>
#include <numeric>
#include <ostream>
#include <unordered_set>
#include <vector>

#include "constraints/domain_walk.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/cardinality/cardinality_flow.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_set.h"
#include "zovp/vars/int_var.h"

namespace {

// The handler is a template argument, so one class serves both events. The stored index is a
// variable position for varChanged and a position in the sorted values for cardChanged.
template <void (ZovKSRDistributeConstraintI::*Run)(std::int64_t)>
class ZovDistributeDemonT final : public ZovKSRDemonI {
public:
  ZovDistributeDemonT(ZovKSRDistributeConstraintI* c, std::int64_t index, const char* text)
      : ZovKSRDemonI(c->getManager(), c), index_(index), text_(text) {}
  void propagate() override { (static_cast<ZovKSRDistributeConstraintI*>(data_)->*Run)(index_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  std::int64_t index_;
  // Held as a plain pointer, so the text must outlive the demon; post passes string literals.
  const char* text_;
};
using ZovKSRDistributeVarDemonI = ZovDistributeDemonT<&ZovKSRDistributeConstraintI::varChanged>;
using ZovKSRDistributeCardDemonI = ZovDistributeDemonT<&ZovKSRDistributeConstraintI::cardChanged>;

}  // namespace

// Expects k cards, k distinct values and n variables. They are copied into heap arrays, so the
// caller's buffers may go away afterwards.
ZovKSRDistributeConstraintI::ZovKSRDistributeConstraintI(ZovManagerI* manager, std::int64_t k,
                                                         ZovKSRIntVarI* const* cards, const std::int64_t* values,
                                                         std::int64_t n, ZovKSRIntVarI* const* vars)
    : ZovKSRConstraintWithFilterI(manager, CardinalityKind, 1),
      k_(k),
      cards_(ZovHeapArray<ZovKSRIntVarI*>(manager, k + 1)),
      values_(ZovHeapArray<std::int64_t>(manager, k)),
      n_(n),
      vars_(ZovHeapArray<ZovKSRIntVarI*>(manager, n)),
      lowCounts_(nullptr),
      highCounts_(nullptr),
      valueSet_(nullptr),
      listedSupport_(nullptr),
      unlistedSupport_(nullptr),
      hasOthers_(0),
      initialised_(ZovRevCell::make(manager, 0)) {
  // Sorting positions instead of values keeps each value with its card: values 7, 3 give order 1,
  // 0, so values_ becomes 3, 7 and cards_[0] is the caller's second card. The binary search in
  // firstListedIn and the test against the last value in firstUnlistedIn depend on this order.
  std::vector<std::int64_t> order(static_cast<std::size_t>(k));
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) { return values[a] < values[b]; });
  for (std::int64_t j = 0; j < k; ++j) {
    values_[j] = values[order[static_cast<std::size_t>(j)]];
    cards_[j] = cards[order[static_cast<std::size_t>(j)]];
  }
  // Slot k is the extra card, for variables that take an unlisted value; it can range over 0 to n.
  cards_[k] = ZovKSRIntVar(manager, 0, n).getImpl();
  std::copy(vars, vars + n, vars_);
  // Built from the sorted array because positionOf results are used directly as indices into the
  // counts and cards.
  valueSet_ = manager->make<ZovKSRIntSetI>(manager, k, values_, true, true);
}

// Levels 0 to 2 use only the counting done here; level 3 adds a flow-based constraint over the
// same arrays that prunes variables and cards.
bool ZovKSRDistributeConstraintI::useInferenceLevel(std::int32_t level) {
  if (level < 0 || level > 3) return false;
  if (level == 3)
    addSubConstraint(manager_->make<ZovKSRDistributeDomainI>(
        manager_, k_, cards_, values_, n_, vars_,
        ZovKSRCardinalityFlow::PruneDomains | ZovKSRCardinalityFlow::PruneCards));
  return true;
}

void ZovKSRDistributeConstraintI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  os << "ZovDistribute(" << static_cast<const void*>(this) << ") ";
}

void ZovKSRDistributeConstraintI::post() {
  // With n = 5 and two listed cards of at least 2, this sum leaves at most 1 for the extra card.
  ZovKSRIntVarArray all(manager_, k_ + 1);
  for (std::int64_t j = 0; j <= k_; ++j) all[j] = cards_[j];
  addSubConstraint(ZovKSREqCst(ZovKSRIntVarArray::sum(all), n_));
  lowCounts_ = ZovHeapArray<ZovRevCell>(manager_, k_ + 1);
  highCounts_ = ZovHeapArray<ZovRevCell>(manager_, k_ + 1);
  // These are the widest possible counts, placeholders until propagate computes real ones.
  for (std::int64_t j = 0; j <= k_; ++j) {
    lowCounts_[j] = ZovRevCell::make(manager_, 0);
    highCounts_[j] = ZovRevCell::make(manager_, n_);
  }
  for (std::int64_t i = 0; i < n_; ++i)
    vars_[i]->whenDomain(manager_->make<ZovKSRDistributeVarDemonI>(this, i, "ZovKSRDistributeVarDemon"));
  for (std::int64_t j = 0; j < k_; ++j)
    cards_[j]->whenRange(manager_->make<ZovKSRDistributeCardDemonI>(this, j, "ZovKSRDistributeCardDemon"));
  installInferenceLevel();
}

// Returns the smallest listed value still in the domain, or fallback if there is none. Callers
// pass the current minimum less one, which cannot be in the domain and so doubles as a "none"
// marker.
std::int64_t ZovKSRDistributeConstraintI::firstListedIn(const ZovKSRIntVarI* var, std::int64_t fallback) const {
  const std::int64_t hi = var->getMax();
  for (const std::int64_t* p = std::lower_bound(values_, values_ + k_, var->getMin()); p < values_ + k_ && *p <= hi;
       ++p)
    if (var->isInDomain(*p)) return *p;
  return fallback;
}

// A maximum above the last listed value is itself unlisted, which avoids the walk. Otherwise the
// domain is walked upwards: with values 2, 5, 9 and domain {5, 7}, 5 is listed, so 7 is returned.
// getNextValue giving back its argument marks the end.
std::int64_t ZovKSRDistributeConstraintI::firstUnlistedIn(const ZovKSRIntVarI* var, std::int64_t fallback) const {
  if (k_ == 0 || var->getMax() > values_[k_ - 1]) return var->getMax();
  std::int64_t v = var->getMin();
  for (;;) {
    if (valueSet_->positionOf(v) < 0) return v;
    std::int64_t next = var->getNextValue(v);
    if (next == v) return fallback;
    v = next;
  }
}

void ZovKSRDistributeConstraintI::propagate() {
  if (!initialised_.getValue()) {
    initialised_.setValue(manager_, 1);
    // One variable with an unlisted value is enough. If none has one now, none can gain one deeper
    // in the search, since domains only shrink.
    for (std::int64_t i = 0; i < n_ && !hasOthers_; ++i) {
      const ZovKSRIntVarI* x = vars_[i];
      if (firstUnlistedIn(x, x->getMin() - 1) != x->getMin() - 1) manager_->setReversible(hasOthers_, std::int64_t{1});
    }
    // The supports come from the heap of the level that initialises: a backtrack above that level
    // gives them back together with the initialisation, so they are made again each time.
    if (hasOthers_) {
      listedSupport_ = ZovHeapArray<std::int64_t>(manager_, n_);
      unlistedSupport_ = ZovHeapArray<std::int64_t>(manager_, n_);
    }
  }
  std::int64_t lowOthers = 0, highOthers = 0;
  // A variable with no listed value left must count as other, which raises the lower count; one
  // with no unlisted value left cannot, which reduces the upper count.
  if (hasOthers_) {
    highOthers = n_;
    for (std::int64_t i = 0; i < n_; ++i) {
      const ZovKSRIntVarI* x = vars_[i];
      const std::int64_t none = x->getMin() - 1;
      manager_->setReversible(listedSupport_[i], firstListedIn(x, none));
      manager_->setReversible(unlistedSupport_[i], firstUnlistedIn(x, none));
      if (listedSupport_[i] == none) ++lowOthers;
      if (unlistedSupport_[i] == none) --highOthers;
    }
  }
  lowCounts_[k_].setValue(manager_, lowOthers);
  highCounts_[k_].setValue(manager_, highOthers);
  // For value 4 and domains {4}, {4, 6}, {6}, lo becomes 1 and hi drops from 3 to 2. The counts
  // are complete before the loop below starts changing domains.
  for (std::int64_t j = 0; j < k_; ++j) {
    std::int64_t lo = 0, hi = n_;
    const std::int64_t v = values_[j];
    for (std::int64_t i = 0; i < n_; ++i) {
      const ZovKSRIntVarI* x = vars_[i];
      if (x->isFixed()) {
        if (x->getMin() == v)
          ++lo;
        else
          --hi;
      } else if (!x->isInDomain(v)) {
        --hi;
      }
    }
    lowCounts_[j].setValue(manager_, lo);
    highCounts_[j].setValue(manager_, hi);
  }
  for (std::int64_t j = 0; j < k_; ++j) {
    // The range is narrowed first so that the two tests below see the updated bounds.
    cards_[j]->setRange(low(j), high(j));
    if (low(j) == cards_[j]->getMax()) closeValue(j);
    if (high(j) == cards_[j]->getMin()) forceValue(j);
  }
  if (hasOthers_) {
    cards_[k_]->setRange(low(k_), high(k_));
    if (low(k_) == cards_[k_]->getMax()) closeValue(k_);
    if (high(k_) == cards_[k_]->getMin()) forceValue(k_);
  } else {
    cards_[k_]->setMax(0);
  }
}

// Called when the card's maximum equals the lower count: variables not already bound to the value,
// or to unlisted values when j is k, lose that option.
void ZovKSRDistributeConstraintI::closeValue(std::int64_t j) {
  std::int64_t count = 0;
  if (j < k_) {
    const std::int64_t v = values_[j];
    for (std::int64_t i = 0; i < n_; ++i) {
      ZovKSRIntVarI* x = vars_[i];
      if (x->isFixed() && x->getMin() == v)
        ++count;
      else
        x->removeValue(v);
    }
  } else {
    if (!hasOthers_) return;
    for (std::int64_t i = 0; i < n_; ++i) {
      ZovKSRIntVarI* x = vars_[i];
      // The cached support saves a search while it is still in the domain. A variable with no
      // listed value is counted and skipped, as restricting it to listed values would empty it.
      if (!x->isInDomain(listedSupport_[i])) {
        std::int64_t s = firstListedIn(x, x->getMin() - 1);
        if (s == x->getMin() - 1) {
          ++count;
          continue;
        }
        manager_->setReversible(listedSupport_[i], s);
      }
      x->setDomain(valueSet_);
    }
  }
  // The recount reads current domains, so it may include a variable whose demon has not yet raised
  // the lower count. The card is already at its maximum, so such an extra is a contradiction.
  if (count != low(j)) manager_->fail();
}

// Called when the card's minimum equals the upper count: the variables that can still take the
// value are all needed, so they are bound to it, or stripped of listed values when j is k.
void ZovKSRDistributeConstraintI::forceValue(std::int64_t j) {
  std::int64_t count = 0;
  if (j < k_) {
    const std::int64_t v = values_[j];
    for (std::int64_t i = 0; i < n_; ++i) {
      ZovKSRIntVarI* x = vars_[i];
      if (x->isInDomain(v)) {
        x->setValue(v);
        ++count;
      }
    }
  } else {
    if (!hasOthers_) return;
    for (std::int64_t i = 0; i < n_; ++i) {
      ZovKSRIntVarI* x = vars_[i];
      if (!x->isInDomain(unlistedSupport_[i])) {
        std::int64_t s = firstUnlistedIn(x, x->getMin() - 1);
        if (s == x->getMin() - 1) continue;
        manager_->setReversible(unlistedSupport_[i], s);
      }
      x->removeValues(valueSet_);
      ++count;
    }
  }
  // Fewer candidates than the upper count means that one was lost since it was last updated,
  // leaving too few to reach the card's minimum.
  if (count != high(j)) manager_->fail();
}

void ZovKSRDistributeConstraintI::addBound(std::int64_t j) {
  const std::int64_t lo = low(j) + 1;
  lowCounts_[j].setValue(manager_, lo);
  cards_[j]->setMin(lo);
  if (cards_[j]->getMax() == lo) closeValue(j);
}

void ZovKSRDistributeConstraintI::removeSupport(std::int64_t j) {
  const std::int64_t hi = high(j) - 1;
  highCounts_[j].setValue(manager_, hi);
  cards_[j]->setMax(hi);
  if (cards_[j]->getMin() == hi) forceValue(j);
}

void ZovKSRDistributeConstraintI::cardChanged(std::int64_t j) {
  // Before initialisation the counts are placeholders, so adjusting them would be meaningless.
  if (!isActive() || !initialised_.getValue()) return;
  if (cards_[j]->getMin() == high(j))
    forceValue(j);
  else if (cards_[j]->getMax() == low(j))
    closeValue(j);
}

void ZovKSRDistributeConstraintI::varChanged(std::int64_t i) {
  if (!isActive() || !initialised_.getValue()) return;
  ZovKSRIntVarI* x = vars_[i];
  if (hasOthers_) {
    // Only the loss of the cached support calls for a new search; other removals leave the
    // variable's listed status unchanged.
    if (x->isInDelta(listedSupport_[i])) {
      std::int64_t s = firstListedIn(x, x->getMin() - 1);
      if (s == x->getMin() - 1) {
        manager_->setReversible(listedSupport_[i], s);
        addBound(k_);
      } else {
        manager_->setReversible(listedSupport_[i], s);
      }
    }
    if (x->isInDelta(unlistedSupport_[i])) {
      std::int64_t s = firstUnlistedIn(x, x->getMin() - 1);
      manager_->setReversible(unlistedSupport_[i], s);
      if (s == x->getMin() - 1) removeSupport(k_);
    }
  }
  if (x->isFixed()) {
    std::int64_t j = valueSet_->positionOf(x->getMin());
    if (j >= 0) addBound(j);
  }
  // Walks the shorter side: with 3 listed values and 1000 removed ones, three delta tests replace
  // a thousand lookups.
  if (ZovDeltaLongerThan(x, k_)) {
    for (std::int64_t j = 0; j < k_; ++j)
      if (x->isInDelta(values_[j])) removeSupport(j);
  } else {
    ZovKSRIntVarDeltaIterator it(x);
    std::int64_t v;
    while (it.next(v)) {
      std::int64_t j = valueSet_->positionOf(v);
      if (j >= 0) removeSupport(j);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRConstraintI* ZovKSRDistribute(const ZovKSRIntVarArray& cardArray, const ZovKSRIntArray& values,
                                    const ZovKSRIntVarArray& varArray, std::int32_t level) {
  const std::int64_t k = cardArray.getSize();
  ZovManagerI* manager = cardArray.getManager();
  if (k == 0) return manager->getTrueConstraint();
  std::vector<std::int64_t> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  // Sorting makes duplicates adjacent, so the quadratic search runs only when one exists. For 7,
  // 3, 3, 7 the sorted scan meets 3 first, but the report names 7, whose first position comes
  // earliest.
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] == sorted[i - 1]) {
      // The first pair of equal positions in the caller's order.
      for (std::int64_t p = 0; p < k; ++p)
        for (std::int64_t q = p + 1; q < k; ++q)
          if (values[p] == values[q]) {
            manager->getErrorReporter()->reportInt(50, "ZovDistribute", "repeated element in array", values[p]);
            return nullptr;
          }
    }
  if (level < 0 || level > 3) {
    manager->getErrorReporter()->reportInt(44, "bad event", "ZovDistribute", level);
    return nullptr;
  }
  const std::int64_t n = varArray.getSize();
  std::vector<ZovKSRIntVarI*> cards(static_cast<std::size_t>(k)), vars(static_cast<std::size_t>(n));
  for (std::int64_t j = 0; j < k; ++j) cards[static_cast<std::size_t>(j)] = cardArray[j]->getIntVar();
  for (std::int64_t i = 0; i < n; ++i) vars[static_cast<std::size_t>(i)] = varArray[i]->getIntVar();
  // No variable may occur twice: later occurrences become copies tied by an equality; views go
  // through such a copy too (ZovKSROwnDomainVar).
  std::unordered_set<ZovKSRIntVarI*> seen;
  // The set is shared by both lists and vars goes first, so a variable used in both places stays
  // in vars while its card becomes the tied copy.
  for (std::vector<ZovKSRIntVarI*>* list : {&vars, &cards})
    for (ZovKSRIntVarI*& x : *list) x = seen.insert(x).second ? ZovKSROwnDomainVar(x) : ZovKSRTiedCopy(x);
  auto* c = manager->make<ZovKSRDistributeConstraintI>(manager, k, cards.data(), values.getImpl(), n, vars.data());
  c->setInferenceLevel(level);
  return c;
}

// Without explicit values, card j counts value j, so values outside 0 to k - 1 fall to the extra
// card.
ZovKSRConstraintI* ZovKSRDistribute(const ZovKSRIntVarArray& cards, const ZovKSRIntVarArray& vars, std::int32_t level) {
  const std::int64_t k = cards.getSize();
  if (k == 0) return cards.getManager()->getTrueConstraint();
  ZovKSRIntArray values(cards.getManager(), k, std::int64_t{0});
  for (std::int64_t j = 0; j < k; ++j) values[j] = j;
  return ZovKSRDistribute(cards, values, vars, level);
}
