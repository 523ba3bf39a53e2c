// The all-different constraint at the value level: the value of a fixed variable leaves the others.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/filter_constraint.h"
#include "zovp/word_stack.h"

class ZovKSRIntVarI;

class ZovKSRAllDiffConstraintI : public ZovKSRConstraintWithFilterI {
public:
  // Works on vars in place (fixed variables move to the front).
  ZovKSRAllDiffConstraintI(ZovManagerI* manager, std::int64_t count, ZovKSRIntVarI** vars);
  void post() override;
  void propagate() override;
  // "ZovAllDiff(<address>) {<x>, <y>, }" unless named.
  void display(std::ostream& os) const override;
  bool useInferenceLevel(std::int64_t level) override { return level == 0 || level == 1; }
  bool isViolated() const;
  void propagateValue(ZovKSRIntVarI* x);

private:
  void checkPigeonhole();
  std::int64_t count_;
  ZovRevCell processed_;
  ZovKSRIntVarI** vars_;
};

// Uses vars as the constraint's own array (no copy); the level comes from the default of the kind.
ZovKSRAllDiffConstraintI* ZovKSRMakeAllDiff(ZovManagerI* manager, std::int64_t count, ZovKSRIntVarI** vars);
