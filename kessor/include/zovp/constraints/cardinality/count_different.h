// Count-different: N equals the number of distinct values taken by n integer variables. Per value
// the constraint counts the variables bound to it and those whose domain holds it, and bounds N by
// the values used, by how many values are needed to give every variable one (cover bound) and by the
// number of pairwise disjoint groups of the variables' ranges (interval bound). At the medium level,
// when one new value is left, the variables that cannot reuse a value keep only the values they
// share; at the extended level a greedy set of them with pairwise disjoint domains raises N.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>

#include "kiv/types.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/inference_level.h"
#include "zovp/kernel/word_stack.h"

class ZovKSRIntSetI;
class ZovKSRIntVarI;
template <class K, class V>
class KivBasicHashTable;

class ZovKSRNValueConstraintI final : public ZovKSRConstraintWithFilterI {
public:
  ZovKSRNValueConstraintI(ZovKSRIntVarI* count, std::int64_t n, ZovKSRIntVarI* const* vars);
  void post() override;
  void propagate() override;
  // The name, else "--- ZovNValue _n=" N " _nbVars=" n " _nbValues=" values, then "---".
  void display(std::ostream& os) const override;
  // N's maximum below the used values, or fewer values left than N's minimum.
  bool isFalse() const override;
  // Levels 0 to 3; after posting, a level whose sets were not made at posting is refused.
  bool useInferenceLevel(std::int32_t level) override;

  void varChanged(std::int64_t i);
  void countChanged();
  std::int64_t getValueCount() const { return valueCount_; }

private:
  std::int64_t indexOf(std::int64_t v) const;
  std::int64_t valueAt(std::int64_t x) const { return values_ ? values_[x] : offset_ + x; }
  std::int64_t used() const;
  std::int64_t unbound() const;
  std::int64_t available() const { return valueCount_ - unavailable_.getValue(); }
  bool hasSets() const { return usedValues_ != nullptr; }
  void set(ZovRevCell& cell, std::int64_t v) { cell.setValue(manager_, v); }
  void deactivate();
  void initialise();
  void filter();
  // All variables equal (N at most 1); the constraint goes.
  void allEqual();
  std::int64_t coverBound();
  std::int64_t intervalBound();
  std::int64_t sweepGroups();
  void intervalPrune();
  void minPrune(std::int64_t m);
  void maxPrune(std::int64_t m);
  void removeUsed(ZovKSRIntVarI* var);
  void removeUnused();
  void findDisjoint();
  bool restrictToCommon();
  void greedyDisjointBound();
  void allNewDistinct();
  bool domainHoldsUsed(const ZovKSRIntVarI* var) const;
  // Over domains too wide to list: the least and greatest count left by the fixed variables.
  std::pair<std::int64_t, std::int64_t> wideCountRange() const;

  ZovKSRIntVarI* count_;
  std::int64_t n_;
  ZovKSRIntVarI** vars_;
  KivBasicHashTable<KivInt, KivInt>* valueIndex_;
  std::int64_t valueCount_;
  std::int64_t offset_;
  std::int64_t* values_;
  ZovRevCell* boundCount_;
  ZovRevCell* supportCount_;
  ZovRevCell maxSupport_;
  ZovRevCell intervalBound_;
  std::int64_t* groupLows_;
  std::int64_t* groupHighs_;
  std::int64_t groupCapacity_;
  ZovRevCell groupsAllocated_;
  ZovRevCell firstTime_;
  ZovRevCell recompute_;
  ZovRevCell newValueUsed_;
  ZovRevCell minRaised_;
  ZovRevCell maxLowered_;
  ZovRevCell allNewMode_;
  ZovKSRIntSetI* boundVars_;
  ZovKSRIntSetI* usedValues_;
  ZovKSRIntSetI* disjointVars_;
  ZovKSRIntSetI* valueScratch_;
  ZovKSRIntSetI* chosenVars_;
  ZovRevCell usedCount_;
  ZovRevCell unboundCount_;
  ZovRevCell unavailable_;
  // Posted over domains too wide to list their values: only the fixed variables' values count.
  bool wide_ = false;
};

// N = number of distinct values of the variables at the level (0 to 3; else reported, code 44, and
// null). The caller adds the constraint.
ZovKSRConstraintI* ZovKSRCountDifferent(ZovKSRIntVarI* count, const ZovKSRIntVarArray& vars, std::int32_t level);
