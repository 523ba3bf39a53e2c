// The constraint that an interval is present. Its truth variable is the interval's 0/1 presence:
// fixing the variable fixes the presence, and the presence, once known, fixes the variable.
#pragma once

#include <iosfwd>

#include "zovp/kernel/constraint.h"

class ZovsIntervalVarI;

class ZovsExecuteI : public ZovKSRConstraintI {
public:
  ZovsExecuteI(ZovManagerI* manager, ZovsIntervalVarI* interval) : ZovKSRConstraintI(manager), interval_(interval) {}
  void post() override {}
  void propagate() override;
  void display(std::ostream& os) const override;
  void reifyWith(ZovKSRIntVarI* b) override;
  ZovsIntervalVarI* getInterval() const { return interval_; }

private:
  ZovsIntervalVarI* interval_;
};
