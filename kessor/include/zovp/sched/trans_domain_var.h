// An integer variable that shows another one's domain with two of its values renamed: base value x1
// shows as y1, x2 as y2, every other value as itself (x1 < x2 < every other base value). The type of
// the next or previous interval of a sequence reads so: the base ranges over the types plus the two
// special values below them, and the view shows the edge and absent values the model asked for.
// Several base values may show as one view value; the view is the set of shown values, and every
// change keeps exactly the base values whose shown value it allows.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/vars/int_views.h"

class ZovTransDomainIntVarI final : public ZovIntViewBaseI<ZovKSRIntVarI> {
public:
  ZovTransDomainIntVarI(ZovKSRIntVarI* base, std::int64_t x1, std::int64_t x2, std::int64_t y1, std::int64_t y2,
                        const char* name = nullptr);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovTransDomainIntVarI>(); }
  void display(std::ostream& os) const override;

  std::int64_t getX1() const { return x1_; }
  std::int64_t getX2() const { return x2_; }
  std::int64_t getY1() const { return y1_; }
  std::int64_t getY2() const { return y2_; }
  // The shown value of base value x.
  std::int64_t translate(std::int64_t x) const { return x == x1_ ? y1_ : (x == x2_ ? y2_ : x); }

  bool isFixed() const override;
  std::int64_t getValue() const override { return translate(var_->getMax()); }
  std::int64_t getSize() const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  bool isInterval() const override;
  bool isInDomain(std::int64_t v) const override;
  std::int64_t getNextValue(std::int64_t v) const override;
  std::int64_t getPreviousValue(std::int64_t v) const override;

  // Bounds and size over the base's domain before the changes not yet processed.
  std::int64_t getSizeBefore() const override;
  std::int64_t getOldMin() const override;
  std::int64_t getOldMax() const override;
  std::int64_t getPreviousMin() const override { return getOldMin(); }
  std::int64_t getPreviousMax() const override { return getOldMax(); }
  std::int64_t getMinDelta() const override { return getMin() - getOldMin(); }
  std::int64_t getMaxDelta() const override { return getOldMax() - getMax(); }
  // Shown before the changes not yet processed and no longer shown.
  bool isInDelta(std::int64_t v) const override;
  bool wasInDomain(std::int64_t v) const override;

  void setValue(std::int64_t v) override;
  void setMin(std::int64_t v) override { removeRange(-ZovIntMax, v - 1); }
  void setMax(std::int64_t v) override { removeRange(v + 1, ZovIntMax); }
  void setRange(std::int64_t a, std::int64_t b) override;
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override;
  void removeRange(std::int64_t a, std::int64_t b) override;

  // A fixing of the view need not fix the base when two base values show as one: a value demon
  // then hears every change of the base domain through a filter that runs it once the view is
  // fixed, and only then (a base value that goes after the fixing is no new value). A bound of the
  // view may move while the base keeps its bounds (x2 goes while x1 stays, or a regular value goes
  // while y1 or y2 lies above it): unless the view keeps the base's order, range demons hear every
  // change of the base domain.
  void whenValue(ZovKSRDemonI* demon) override;
  void whenRange(ZovKSRDemonI* demon) override;

  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;

private:
  // Whether two base values may show as one value.
  bool merges() const { return y1_ == y2_ || y1_ > x2_ || y2_ > x2_; }
  // Base membership now, and before the changes not yet processed.
  bool inBase(std::int64_t x) const { return var_->isInDomain(x); }
  bool wasInBase(std::int64_t x) const { return var_->isInDomain(x) || var_->isInDelta(x); }
  template <class In>
  std::int64_t sizeFor(std::int64_t baseSize, In in) const;
  // The smallest (largest) regular base value, or false when there is none.
  bool regularMin(std::int64_t& v) const;
  bool regularMax(std::int64_t& v) const;
  // Removes the base values whose shown value keep() refuses.
  template <class Keep>
  void keepShown(Keep keep);
  std::int64_t x1_;
  std::int64_t x2_;
  std::int64_t y1_;
  std::int64_t y2_;
};
