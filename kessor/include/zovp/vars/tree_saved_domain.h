// The saved domain of a solution's integer variable whose engine domain is a bit tree: the values
// as a bit-tree set of the store of the domain's environment, so that saving an engine domain
// shares its structure and saving the same domain twice costs one root reference.
#pragma once

#include "kiv/owned.h"
#include "kiv/saved_domain.h"
#include "zovp/vars/bit_tree.h"

class KivTreeSavedIntDomainI : public KivSavedIntDomainI {
  KIV_RTTI_DECLARE(KivTreeSavedIntDomainI)
public:
  // No values; the set is made with the first value.
  explicit KivTreeSavedIntDomainI(KivGenAlloc* memoryManager);
  // The values of an engine set, rebuilt in the store of the memory manager's environment.
  KivTreeSavedIntDomainI(KivGenAlloc* memoryManager, const ZovBits::SetI& values);
  ~KivTreeSavedIntDomainI() override;
  KivTreeSavedIntDomainI(const KivTreeSavedIntDomainI&) = delete;
  KivTreeSavedIntDomainI& operator=(const KivTreeSavedIntDomainI&) = delete;

  // Values beyond -(2^53-1) .. 2^53-1 are never members.
  void addRange(KivInt low, KivInt high) override;
  void add(KivInt value) override;
  void clear() override;
  // False for an empty domain, whatever the other.
  bool includes(const KivSavedIntDomainI* other) const override;
  bool contains(KivInt value) const override;
  void addAll(const KivSavedIntDomainI* other) override;
  // Both ascending.
  KivIntArray toArray() const override;
  KivIntArray toSortedArray() const override;
  KivIntSet toIntSet() const override;
  KivInt getSize() const override;
  // A domain on the allocator whose set is a copy of this one in the allocator's store.
  KivSavedIntDomainI* makeClone(KivGenAlloc* allocator) const override;
  void removeRange(KivInt low, KivInt high) override;
  void remove(KivInt value) override;
  // A new empty set over -(2^53-1) .. 2^53-1, then each value.
  void setValues(const KivIntSet& values) override;
  KivInt getMin() const override;
  KivInt getMax() const override;
  bool isEqual(const KivSavedIntDomainI* other) const override;
  // Ascending, while the visitor is active.
  void visit(VisitorI* visitor) const override;

  // Null until the first value.
  const ZovBits::SetI* getSet() const { return set_.get(); }
  // Takes the set over (null: none), the cached bounds not valid.
  void setSet(ZovBits::SetI* set);
  bool areBoundsValid() const { return boundsValid_ != 0; }

private:
  // The set, made when there is none, whose universe holds low and high.
  ZovBits::SetI* setFor(KivInt low, KivInt high);
  void resetBounds() const;
  void refreshBounds() const;
  // After the value (or range) was added: the set's first member gives exact bounds, else the
  // valid bounds widen.
  void widenBounds(KivInt low, KivInt high);

  KivOwned<ZovBits::SetI> set_;
  mutable KivInt min_ = KivIntMax;
  mutable KivInt max_ = -KivIntMax;
  mutable KivInt boundsValid_ = 0;
};
