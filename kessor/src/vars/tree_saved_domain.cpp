/*
 * Stores a saved integer domain as a bit-tree set, made when first needed, beside a cached minimum
 * and maximum. Additions obtain a wide enough set from setFor and then extend the cache through
 * widenBounds. Removals only mark the cache stale when an end may be gone, and getMin or getMax
 * rebuild it through refreshBounds. Work with another domain goes through that domain's visit and
 * a small visitor, so the other may be stored differently. A null set means an empty domain.
 */
#include "zovp/vars/tree_saved_domain.h"

#include <algorithm>

#include "kiv/collection_handles.h"
#include "kiv/env.h"
#include "kiv/memory.h"
#include "kiv/ordered_set.h"
#include "kiv/scope_guard.h"

KIV_RTTI_DEFINE(KivTreeSavedIntDomainI, KivSavedIntDomainI)

namespace {

ZovBits::StoreI* storeOf(KivGenAlloc* memoryManager) { return ZovBits::StoreI::Of(KivEnvOfAllocator(memoryManager)); }

// A new empty set over every integer value.
ZovBits::SetI* makeUniverseSet(KivGenAlloc* memoryManager) {
  // These limits must agree with those in add and addRange, because setFor has no wider set to
  // fall back on.
  return new ZovBits::SetI(nullptr, storeOf(memoryManager), -KivIntMax, KivIntMax, false);
}

// Stops at the first value the domain lacks.
class IncludedVisitor : public KivSavedIntDomainI::VisitorI {
public:
  explicit IncludedVisitor(const KivSavedIntDomainI* domain) : domain_(domain) {}
  bool isActive() const override { return !missing_; }
  // A domain whose visit ignores isActive goes on visiting: the first miss stays.
  void visitValue(KivInt value) override { missing_ = missing_ || !domain_->contains(value); }
  bool allIncluded() const { return !missing_; }

private:
  const KivSavedIntDomainI* domain_;
  bool missing_ = false;
};

// Sends each value through add, so addAll gets the same limits, set widening and bounds upkeep as
// a single addition.
class AddingVisitor : public KivSavedIntDomainI::VisitorI {
public:
  explicit AddingVisitor(KivSavedIntDomainI* domain) : domain_(domain) {}
  void visitValue(KivInt value) override { domain_->add(value); }

private:
  KivSavedIntDomainI* domain_;
};

}  // namespace

KivTreeSavedIntDomainI::KivTreeSavedIntDomainI(KivGenAlloc* memoryManager) : KivSavedIntDomainI(memoryManager) {}

KivTreeSavedIntDomainI::KivTreeSavedIntDomainI(KivGenAlloc* memoryManager, const ZovBits::SetI& values)
    : KivSavedIntDomainI(memoryManager), set_(new ZovBits::SetI(nullptr, storeOf(memoryManager), values)) {}

KivTreeSavedIntDomainI::~KivTreeSavedIntDomainI() = default;

// Takes ownership of the set. Passing the one already held only resets the bounds.
void KivTreeSavedIntDomainI::setSet(ZovBits::SetI* set) {
  if (set != set_.get()) set_.reset(set);
  resetBounds();
}

// An empty domain has its minimum above its maximum. The flag stays 0, so the next question about
// bounds looks at the set again.
void KivTreeSavedIntDomainI::resetBounds() const {
  min_ = KivIntMax;
  max_ = -KivIntMax;
  boundsValid_ = 0;
}

void KivTreeSavedIntDomainI::refreshBounds() const {
  if (boundsValid_ != 0) return;
  // An empty domain answers the empty bounds of every saved domain.
  if (getSize() == 0) {
    resetBounds();
    return;
  }
  // The set reports indices: with a universe minimum of 10, indices 2 and 5 become the bounds 12
  // and 15.
  min_ = set_->getUniverseMin() + set_->getMinIndex();
  max_ = set_->getUniverseMin() + set_->getMaxIndex();
  boundsValid_ = 1;
}

// Call this after the set has changed. A sole member fixes both bounds even if the cache was
// stale; otherwise a valid cache grows, as 3..8 becomes 3..12 when 12 is added, and a stale one
// waits for refreshBounds.
void KivTreeSavedIntDomainI::widenBounds(KivInt low, KivInt high) {
  if (set_->getSize() == 1) {
    min_ = low;
    max_ = high;
    boundsValid_ = 1;
  } else if (boundsValid_ != 0) {
    min_ = std::min(min_, low);
    max_ = std::max(max_, high);
  }
}

// May replace set_, so callers must use the returned pointer and drop any they held before. With a
// universe of 0..9, asking for 12 forces the move to a wide set.
ZovBits::SetI* KivTreeSavedIntDomainI::setFor(KivInt low, KivInt high) {
  if (!set_) set_.reset(makeUniverseSet(memoryManager_));
  if (set_->indexOf(low) >= 0 && set_->indexOf(high) >= 0) return set_.get();
  // A set copied from an engine domain spans that domain only: its members move to a set over
  // every value rather than losing the new ones.
  KivOwned<ZovBits::SetI> wide(makeUniverseSet(memoryManager_));
  set_->forEachRun([&](std::int64_t a, std::int64_t b) { wide->addRange(a, b); });
  set_.reset(wide.release());
  return set_.get();
}

// Clips the range to the allowed limits first, so a range wholly outside them, or one with its
// ends reversed, adds nothing.
void KivTreeSavedIntDomainI::addRange(KivInt low, KivInt high) {
  low = std::max(low, -KivIntMax);
  high = std::min(high, KivIntMax);
  if (high < low) return;
  if (low == high) {
    add(low);
    return;
  }
  ZovBits::SetI* set = setFor(low, high);
  // The set takes values here, while its add and remove take indices. Nothing newly added means
  // the bounds still hold.
  if (set->addRange(low, high) == 0) return;
  if (set->getSize() == 1) low = high = set->getUniverseMin() + set->getMinIndex();
  widenBounds(low, high);
}

// Values beyond the limits are dropped silently, and a value already present leaves the bounds
// alone.
void KivTreeSavedIntDomainI::add(KivInt value) {
  if (value < -KivIntMax || value > KivIntMax) return;
  ZovBits::SetI* set = setFor(value, value);
  ++set->getStore()->getStatistics().singleAdds;
  if (!set->add(set->indexOf(value))) return;
  widenBounds(value, value);
}

void KivTreeSavedIntDomainI::clear() {
  if (set_) set_->clear();
  resetBounds();
}

// An empty domain includes nothing, not even itself, so that test comes before the one for null or
// the same domain.
bool KivTreeSavedIntDomainI::includes(const KivSavedIntDomainI* other) const {
  if (getSize() == 0) return false;
  if (other == nullptr || other == this) return true;
  IncludedVisitor visitor(this);
  other->visit(&visitor);
  return visitor.allIncluded();
}

bool KivTreeSavedIntDomainI::contains(KivInt value) const {
  if (!set_) return false;
  ++set_->getStore()->getStatistics().membershipTests;
  return set_->contains(set_->indexOf(value));
}

void KivTreeSavedIntDomainI::addAll(const KivSavedIntDomainI* other) {
  // Adding a domain to itself changes nothing, and returning here avoids altering the set during
  // its own walk.
  if (other == nullptr || other == this) return;
  AddingVisitor visitor(this);
  other->visit(&visitor);
}

KivIntArray KivTreeSavedIntDomainI::toArray() const {
  KivIntArray array(KivMemoryManager(memoryManager_), 0);
  array.getImpl()->grow(getSize());
  if (set_)
    set_->forEachValue([&](std::int64_t v) {
      array.add(v);
      return true;
    });
  return array;
}

// Relies on forEachValue giving the values in ascending order.
KivIntArray KivTreeSavedIntDomainI::toSortedArray() const { return toArray(); }

KivIntSet KivTreeSavedIntDomainI::toIntSet() const {
  KivIntArray sorted = toSortedArray();
  // The guard ends the temporary array after the result has been built, and also if building it
  // throws.
  KivAtScopeExit endSorted([&] { sorted.end(); });
  return KivIntSet(KivEnv(getEnv()), sorted, false);
}

KivInt KivTreeSavedIntDomainI::getSize() const { return set_ ? set_->getSize() : 0; }

KivSavedIntDomainI* KivTreeSavedIntDomainI::makeClone(KivGenAlloc* allocator) const {
  KivOwned<KivTreeSavedIntDomainI> copy(set_ ? new (allocator) KivTreeSavedIntDomainI(allocator, *set_)
                                             : new (allocator) KivTreeSavedIntDomainI(allocator));
  return copy.release();
}

void KivTreeSavedIntDomainI::removeRange(KivInt low, KivInt high) {
  if (!set_) return;
  if (set_->removeValues(low, high) == 0) return;
  // Only a removal strictly inside the cached bounds keeps them: with 3..8 cached, removing 4..6
  // does, removing 3..4 does not.
  if (!(min_ < low && high < max_)) boundsValid_ = 0;
}

void KivTreeSavedIntDomainI::remove(KivInt value) {
  if (!set_) return;
  ++set_->getStore()->getStatistics().singleRemovals;
  if (!set_->remove(set_->indexOf(value))) return;
  if (value == min_ || value == max_) boundsValid_ = 0;
}

void KivTreeSavedIntDomainI::setValues(const KivIntSet& values) {
  setSet(makeUniverseSet(memoryManager_));
  KivInt n = values.getSize();
  for (KivInt i = 0; i < n; ++i) add(values.getImpl()->getValue(i));
}

KivInt KivTreeSavedIntDomainI::getMin() const {
  refreshBounds();
  return min_;
}

KivInt KivTreeSavedIntDomainI::getMax() const {
  refreshBounds();
  return max_;
}

bool KivTreeSavedIntDomainI::isEqual(const KivSavedIntDomainI* other) const {
  if (other == nullptr) return false;
  // Two empty domains hold the same values, though neither includes the other.
  if (getSize() == 0 || other->getSize() == 0) return getSize() == other->getSize();
  // Comparing sizes first spares the two walks when they differ.
  return getSize() == other->getSize() && includes(other) && other->includes(this);
}

void KivTreeSavedIntDomainI::visit(VisitorI* visitor) const {
  if (!set_) return;
  set_->forEachValue([visitor](std::int64_t v) {
    visitor->visitValue(v);
    // The visitor is asked after each value, so a domain that is not empty delivers at least one.
    return visitor->isActive();
  });
}
