// Basic search goals: generate and instantiate integer variables, set and remove values; the
// objective filter of a search (zovp/kernel/objective_filter.h).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/objective.h"
#include "zovp/kernel/objective_filter.h"
#include "zovp/kernel/search.h"
#include "zovp/vars/int_var.h"

// Array of variable pointers that the generate goals walk: the size is in the word before the first
// element.
using ZovIntVarPtrArray = ZovKSRIntVarI* const*;
inline std::int64_t ZovArraySize(ZovIntVarPtrArray array) { return reinterpret_cast<const std::int64_t*>(array)[-1]; }
// Makes an array on the manager's solver heap.
ZovKSRIntVarI** ZovMakeIntVarArray(ZovManagerI* manager, std::int64_t size, ZovKSRIntVarI* const* vars);

// A variable chooser: index into the array, -1 when none is left.
using ZovKSRIntVarChooser = std::int64_t (*)(ZovIntVarPtrArray array);
std::int64_t ZovChooseFirstUnboundInt(ZovIntVarPtrArray array);
std::int64_t ZovChooseMinSizeInt(ZovIntVarPtrArray array);

// A value chooser: the value to try first for a variable.
class ZovKSRIntValueChooserI {
public:
  virtual ~ZovKSRIntValueChooserI();
  virtual std::int64_t choose(ZovKSRIntVarI* var) = 0;
};

ZovKSRGoalI* ZovKSRGenerate(ZovIntVarPtrArray array, ZovKSRIntVarChooser chooser = &ZovChooseFirstUnboundInt);
ZovKSRGoalI* ZovKSRInstantiate(ZovKSRIntVarI* var, ZovKSRIntValueChooserI* chooser = nullptr);
ZovKSRGoalI* ZovKSRSetValue(ZovKSRIntVarI* var, std::int64_t value);
ZovKSRGoalI* ZovKSRRemoveValue(ZovKSRIntVarI* var, std::int64_t value);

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
