// The all-different constraint over integer variables: the value of a fixed variable leaves the
// others at every level; level 2 adds the bounds filtering of Hall intervals, level 3 the
// domain-consistent flow filtering.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/inference_level.h"

class ZovKSRIntVarI;

class ZovKSRAllDiffConstraintI final : public ZovKSRConstraintWithFilterI {
public:
  // Uses vars as its own array and permutes it: processed variables move to the front.
  ZovKSRAllDiffConstraintI(ZovManagerI* manager, std::int64_t count, ZovKSRIntVarI** vars);
  void post() override;
  void propagate() override;
  // The name, else "ZovAllDiff(" address ") {" and each variable followed by ", ", then "}".
  void display(std::ostream& os) const override;
  bool useInferenceLevel(std::int32_t level) override;
  // Some two fixed variables share their value.
  bool isFalse() const override;
  // Removes x's value from every unprocessed variable; x joins the processed prefix.
  void propagateValue(ZovKSRIntVarI* x);
  std::int64_t getCount() const { return count_; }
  ZovKSRIntVarI* const* getVars() const { return vars_; }

private:
  // The union of the domains holds at least count values.
  bool hasEnoughValues() const;
  std::int64_t count_;
  ZovRevCell processed_;
  ZovKSRIntVarI** vars_;
};

// Bounds filtering of all-different by Hall intervals over cached, sorted bounds.
class ZovKSRAllDiffRangeI final : public ZovKSRConstraintI {
public:
  ZovKSRAllDiffRangeI(ZovManagerI* manager, ZovKSRIntVarI* const* vars, std::int64_t count);
  void post() override;
  void propagate() override;

private:
  struct Record {
    ZovKSRIntVarI* var;
    std::int64_t min;
    std::int64_t max;
  };
  static void refresh(Record& r);
  void sortRecords();
  std::uint64_t sortStamp_;
  Record* records_;
  std::int64_t count_;
  std::int64_t* candidates_;
};

// The constraint over the given array (no copy); its level comes from the filter-level defaults
// until one is set.
ZovKSRAllDiffConstraintI* ZovKSRMakeAllDiff(ZovManagerI* manager, std::int64_t count, ZovKSRIntVarI** vars);
// Over a copy of the array's variables at the level (0 to 3, else KivCP::WrongUsage "Invalid
// inference level on ZovAllDiff").
ZovKSRAllDiffConstraintI* ZovKSRMakeAllDiffWithLevel(const ZovKSRIntVarArray& vars, std::int32_t level);
ZovKSRConstraintI* ZovKSRMakeAllDiffRange(ZovManagerI* manager, ZovKSRIntVarI* const* vars, std::int64_t count);
