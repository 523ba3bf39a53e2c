// A debugging domain store: a bit-set domain and a tree domain over the same contents, every
// operation applied to both and every disagreement reported on the error stream. Selected for all
// stores by ZOV_CHECK_SHARED_DOMAINS.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/vars/domain_store.h"
#include "zovp/vars/tree_domain.h"

namespace ZovBits {

template <class Set>
struct CheckedDomainOf;
template <>
struct CheckedDomainOf<ZovKSRIntSetI> {
  using Type = ZovIntSetDomainI;
};
template <>
struct CheckedDomainOf<SetI> {
  using Type = ZovTreeDomainI;
};

// Answers are the first domain's; the second only checks them.
template <class First, class Second>
class CheckedIntSetI final : public ZovAbstractIntDomainI {
public:
  using FirstDomain = typename CheckedDomainOf<First>::Type;
  using SecondDomain = typename CheckedDomainOf<Second>::Type;
  CheckedIntSetI(FirstDomain* first, SecondDomain* second) : first_(first), second_(second) {}
  bool add(std::int64_t v) override;
  std::int64_t removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler) override;
  bool remove(std::int64_t v) override;
  bool hasSupportDemons() const override { return first_->hasSupportDemons(); }
  bool wasIn(std::int64_t v) const override;
  ZovAbstractIntDomainI* copy(ZovManagerI* manager) const override;
  void setSizeOne() override;
  std::int64_t getValue(std::int64_t index) const override;
  std::int64_t newMin(std::int64_t oldMin, std::int64_t bound) override;
  std::int64_t newMax(std::int64_t oldMax, std::int64_t bound) override;
  std::int64_t getIndex(std::int64_t v) const override;
  bool isSparse() const override { return first_->isSparse(); }
  std::int64_t getSize() const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  std::int64_t getMinPossible() const override;
  std::int64_t getMaxPossible() const override;
  std::int64_t getNextHigher(std::int64_t v) const override;
  std::int64_t getNextLower(std::int64_t v) const override;
  std::int64_t getNthHigher(std::int64_t v, std::int64_t n) const override;
  std::int64_t getNthLower(std::int64_t v, std::int64_t n) const override;
  bool isIn(std::int64_t v) const override;
  void display(std::ostream& os) const override;
  // The base class's identifier: the variable treats the wrapper as a store without native ranges.
  std::int64_t getTypeId() const override;
  FirstDomain* getFirst() const { return first_; }
  SecondDomain* getSecond() const { return second_; }

private:
  template <class F>
  auto both(const char* operation, std::int64_t argument, F f) const;
  FirstDomain* first_;
  SecondDomain* second_;
};

extern template class CheckedIntSetI<ZovKSRIntSetI, SetI>;

}  // namespace ZovBits

class ZovCheckedDomainFactoryI : public ZovIntVarDomainFactoryI {
public:
  ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) override;
  ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t min, std::int64_t max) override;
};
