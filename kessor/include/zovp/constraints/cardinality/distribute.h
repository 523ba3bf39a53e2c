// Distribute (global cardinality): card j is the number of variables equal to values[j]. Per value
// the constraint counts the variables bound to it and those that can still take it, and closes or
// forces the value when its card reaches a count; one more card counts the variables that take no
// listed value. The extended level adds the flow filtering of the values and the cards.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/inference_level.h"
#include "zovp/kernel/word_stack.h"

class ZovKSRIntSetI;
class ZovKSRIntVarI;

class ZovKSRDistributeConstraintI final : public ZovKSRConstraintWithFilterI {
public:
  // k cards for the k values (any order, distinct), n variables; no variable occurs twice.
  ZovKSRDistributeConstraintI(ZovManagerI* manager, std::int64_t k, ZovKSRIntVarI* const* cards,
                              const std::int64_t* values, std::int64_t n, ZovKSRIntVarI* const* vars);
  void post() override;
  void propagate() override;
  // The name, else "ZovDistribute(" address ") ".
  void display(std::ostream& os) const override;
  bool useInferenceLevel(std::int32_t level) override;

  void varChanged(std::int64_t i);
  void cardChanged(std::int64_t j);
  // The card of the variables taking no listed value.
  ZovKSRIntVarI* getOthersCard() const { return cards_[k_]; }

private:
  std::int64_t firstListedIn(const ZovKSRIntVarI* var, std::int64_t fallback) const;
  std::int64_t firstUnlistedIn(const ZovKSRIntVarI* var, std::int64_t fallback) const;
  void closeValue(std::int64_t j);
  void forceValue(std::int64_t j);
  void addBound(std::int64_t j);
  void removeSupport(std::int64_t j);
  std::int64_t low(std::int64_t j) const { return lowCounts_[j].getValue(); }
  std::int64_t high(std::int64_t j) const { return highCounts_[j].getValue(); }

  std::int64_t k_;
  ZovKSRIntVarI** cards_;
  std::int64_t* values_;
  std::int64_t n_;
  ZovKSRIntVarI** vars_;
  ZovRevCell* lowCounts_;
  ZovRevCell* highCounts_;
  ZovKSRIntSetI* valueSet_;
  std::int64_t* listedSupport_;
  std::int64_t* unlistedSupport_;
  std::int64_t hasOthers_;
  ZovRevCell initialised_;
};

// The constraint over cards and values of equal length k: the true constraint for k = 0; repeated
// values are reported (code 50); a variable passed twice is replaced by a copy tied to it by an
// equality; a level outside 0..3 is reported (code 44) and gives null.
ZovKSRConstraintI* ZovKSRDistribute(const ZovKSRIntVarArray& cards, const ZovKSRIntArray& values,
                                    const ZovKSRIntVarArray& vars, std::int32_t level);
// The same over the values 0 .. k-1.
ZovKSRConstraintI* ZovKSRDistribute(const ZovKSRIntVarArray& cards, const ZovKSRIntVarArray& vars, std::int32_t level);
