// Basic search goals: generate and instantiate integer variables, set and remove values (declared
// in zovp/vars/int_var_goals.h), set bounds; the objective filter of a search
// (zovp/kernel/objective_filter.h).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/objective.h"
#include "zovp/kernel/objective_filter.h"
#include "zovp/kernel/search.h"
#include "zovp/vars/int_var.h"
#include "zovp/vars/int_var_goals.h"

// var <= bound (atMost), or var >= bound. A branching goal is a choice of the search itself: the
// solver's default search hears of it before the bound is set. The texts name the two forms in
// traces (null: the goal's own class text).
class ZovKSRIntBoundGoalI final : public ZovKSRGoalI {
public:
  ZovKSRIntBoundGoalI(ZovManagerI* m, ZovKSRIntVarI* var, std::int64_t bound, bool atMost, bool branching = false,
                      const char* atMostText = nullptr, const char* atLeastText = nullptr)
      : ZovKSRGoalI(m),
        var_(var),
        bound_(bound),
        atMost_(atMost),
        branching_(branching),
        atMostText_(atMostText),
        atLeastText_(atLeastText) {}
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override;

private:
  ZovKSRIntVarI* var_;
  std::int64_t bound_;
  bool atMost_;
  bool branching_;
  const char* atMostText_;
  const char* atLeastText_;
};
