// Domain stores: what a domain variable keeps of its holes once its domain stops being an interval.
// The store keeps holes only; the bounds belong to the variable, and bound moves only adjust the
// store's size counter.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/vars/int_set.h"

class ZovManagerI;
class ZovKSREventHandlerI;

class ZovAbstractIntDomainI {
public:
  virtual ~ZovAbstractIntDomainI();
  // Puts the value back; true when it was absent.
  virtual bool add(std::int64_t v) = 0;
  // Removes the values of [lo, hi] (handed to a running handler's deferral instead); the count.
  virtual std::int64_t removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler) = 0;
  virtual bool remove(std::int64_t v) = 0;
  virtual bool hasSupportDemons() const = 0;
  // True at or beyond the universe's ends, else whether the value is present.
  virtual bool wasIn(std::int64_t v) const = 0;
  virtual ZovAbstractIntDomainI* copy(ZovManagerI* manager) const = 0;
  virtual void setSizeOne() = 0;
  virtual std::int64_t getValue(std::int64_t index) const = 0;
  // The smallest present value >= bound; the size drops by the present values skipped from oldMin.
  virtual std::int64_t newMin(std::int64_t oldMin, std::int64_t bound) = 0;
  virtual std::int64_t newMax(std::int64_t oldMax, std::int64_t bound) = 0;
  virtual std::int64_t getIndex(std::int64_t v) const = 0;
  virtual bool isSparse() const = 0;
  virtual std::int64_t getSize() const = 0;
  virtual std::int64_t getMin() const = 0;
  virtual std::int64_t getMax() const = 0;
  virtual std::int64_t getMinPossible() const = 0;
  virtual std::int64_t getMaxPossible() const = 0;
  virtual std::int64_t getNextHigher(std::int64_t v) const = 0;
  virtual std::int64_t getNextLower(std::int64_t v) const = 0;
  virtual std::int64_t getNthHigher(std::int64_t v, std::int64_t n) const = 0;
  virtual std::int64_t getNthLower(std::int64_t v, std::int64_t n) const = 0;
  virtual bool isIn(std::int64_t v) const = 0;
  virtual void display(std::ostream& os) const = 0;
  virtual std::int64_t getTypeId() const = 0;
};

// A domain over one reversible bit set.
class ZovIntSetDomainI final : public ZovAbstractIntDomainI {
public:
  ZovIntSetDomainI(ZovManagerI* manager, std::int64_t min, std::int64_t max) : set_(manager, min, max, true) {}
  ZovIntSetDomainI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) : set_(manager, n, values, true) {}
  ZovIntSetDomainI(ZovManagerI* manager, const ZovKSRIntSetI& other) : set_(manager, other) {}
  bool add(std::int64_t v) override;
  std::int64_t removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler) override {
    return set_.removeRange(lo, hi, handler);
  }
  bool remove(std::int64_t v) override {
    std::int64_t p = set_.positionOf(v);
    return p >= 0 && set_.remove(p);
  }
  bool hasSupportDemons() const override { return set_.getSupport() != nullptr; }
  bool wasIn(std::int64_t v) const override;
  ZovAbstractIntDomainI* copy(ZovManagerI* manager) const override;
  void setSizeOne() override { set_.setSize(1); }
  std::int64_t getValue(std::int64_t index) const override { return set_.valueAt(index); }
  std::int64_t newMin(std::int64_t oldMin, std::int64_t bound) override { return set_.raiseMin(oldMin, bound); }
  std::int64_t newMax(std::int64_t oldMax, std::int64_t bound) override { return set_.lowerMax(oldMax, bound); }
  std::int64_t getIndex(std::int64_t v) const override { return set_.positionOf(v); }
  bool isSparse() const override { return set_.isExplicit(); }
  std::int64_t getSize() const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  std::int64_t getMinPossible() const override { return set_.valueAt(0); }
  std::int64_t getMaxPossible() const override { return set_.valueAt(set_.getCount() - 1); }
  std::int64_t getNextHigher(std::int64_t v) const override;
  std::int64_t getNextLower(std::int64_t v) const override;
  std::int64_t getNthHigher(std::int64_t v, std::int64_t n) const override;
  std::int64_t getNthLower(std::int64_t v, std::int64_t n) const override;
  bool isIn(std::int64_t v) const override { return set_.containsValue(v); }
  void display(std::ostream& os) const override;
  std::int64_t getTypeId() const override;
  const ZovKSRIntSetI& getSet() const { return set_; }

private:
  ZovKSRIntSetI set_;
};

// Makes the stores of domain variables.
class ZovIntVarDomainFactoryI {
public:
  virtual ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) = 0;
  virtual ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t min, std::int64_t max) = 0;
  virtual ~ZovIntVarDomainFactoryI();
};

class ZovIntSetDomainFactoryI : public ZovIntVarDomainFactoryI {
public:
  ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) override;
  ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t min, std::int64_t max) override;
};

// The factory of a manager: its own when set, else the bit-set factory.
ZovIntVarDomainFactoryI* ZovGetDomainFactory(ZovManagerI* manager);
