// Shared bit-tree domains: a variable's values as a bit tree (zovp/vars/bit_tree.h) of its manager's
// store, so that runs of present or absent values collapse into shared leaves and a domain of a
// hundred million values with a few holes costs a few dozen nodes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "zovp/vars/bit_tree.h"
#include "zovp/vars/domain_store.h"

class ZovManagerI;
class ZovKSREventHandlerI;

// A domain store over a shared bit tree.
class ZovTreeDomainI final : public ZovAbstractIntDomainI {
public:
  ZovTreeDomainI(ZovManagerI* manager, std::int64_t min, std::int64_t max);
  ZovTreeDomainI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values);
  ZovTreeDomainI(ZovManagerI* manager, const ZovBits::SetI& other) : set_(manager, other) {}
  bool add(std::int64_t v) override;
  std::int64_t removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler) override;
  bool remove(std::int64_t v) override;
  bool hasSupportDemons() const override { return false; }
  bool wasIn(std::int64_t v) const override;
  ZovAbstractIntDomainI* copy(ZovManagerI* manager) const override;
  void setSizeOne() override { set_.setSize(1); }
  std::int64_t getValue(std::int64_t index) const override { return set_.getUniverseMin() + index; }
  std::int64_t newMin(std::int64_t oldMin, std::int64_t bound) override;
  std::int64_t newMax(std::int64_t oldMax, std::int64_t bound) override;
  std::int64_t getIndex(std::int64_t v) const override;
  bool isSparse() const override { return false; }
  std::int64_t getSize() const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  std::int64_t getMinPossible() const override { return set_.getUniverseMin(); }
  std::int64_t getMaxPossible() const override { return set_.getUniverseMin() + set_.getUniverseSize() - 1; }
  std::int64_t getNextHigher(std::int64_t v) const override;
  std::int64_t getNextLower(std::int64_t v) const override;
  std::int64_t getNthHigher(std::int64_t v, std::int64_t n) const override;
  std::int64_t getNthLower(std::int64_t v, std::int64_t n) const override;
  bool isIn(std::int64_t v) const override;
  void display(std::ostream& os) const override;
  std::int64_t getTypeId() const override;
  const ZovBits::SetI& getSet() const { return set_; }

private:
  ZovBits::SetI set_;
};

// Tree domains for every store (selected by ZOV_SHARED_DOMAINS).
class ZovSharedTreeDomainFactoryI : public ZovIntVarDomainFactoryI {
public:
  ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) override;
  ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t min, std::int64_t max) override;
};
