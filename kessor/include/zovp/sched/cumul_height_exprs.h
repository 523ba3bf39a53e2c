// The heights that an interval's contribution to a cumul function adds at the interval's start:
// the contribution's height itself, the height a pulse adds at its own start (nothing for a pulse of
// length 0), and the height a step at the interval's end adds at its start (only for length 0). Like
// the other interval expressions they store no domain: bounds are read from the demand and its
// interval, and narrowing them narrows the demand's height, the interval's length and its presence.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/vars/int_var.h"

class ZovsDemandI;

// Kind 0 the height, 1 a pulse at its start, 2 a step at the end seen at the start.
template <int Kind>
class ZovsHeightExpI final : public ZovRealIntExpI {
public:
  ZovsHeightExpI(ZovManagerI* manager, ZovsDemandI* demand, std::int64_t absentValue)
      : ZovRealIntExpI(manager), demand_(demand), absentValue_(absentValue) {}
  bool isActive() const override { return true; }
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsHeightExpI>(); }
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t lo, std::int64_t hi) override;
  void whenEvent(ZovKSRDemonI* demon) override;
  ZovsDemandI* getDemand() const { return demand_; }
  std::int64_t getAbsentValue() const { return absentValue_; }

private:
  ZovsDemandI* demand_;
  std::int64_t absentValue_;
};
using ZovsCapacityExpI = ZovsHeightExpI<0>;
using ZovsPulseContribAtStartExpI = ZovsHeightExpI<1>;
using ZovsStepAtEndContribAtStartExpI = ZovsHeightExpI<2>;
