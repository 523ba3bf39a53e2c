// Every two variables of an array at least k apart. The constraint always removes the compulsory
// window of each variable from the others; from the basic inference level on and for k of at least
// 2, a partition adds one element per way of cutting the values into blocks narrower than k, each
// element keeping at most one variable per block through block variables and a per-block count. Its
// opposite (some pair closer than k) watches one pair that can still be close.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/inference_level.h"

class ZovKSRIntVarI;
class ZovKSRHashMap;

// The variables of an engine array as integer variables, in a new array on the manager.
struct ZovKSRVarList {
  std::int64_t count;
  ZovKSRIntVarI** vars;
  static ZovKSRVarList from(const ZovKSRIntVarArray& array);
  ZovKSRVarList copy(ZovManagerI* manager) const;
};

class ZovKSRMinDistancePartitionI;

class ZovKSRGlobalMinDistanceI : public ZovKSRConstraintWithFilterI {
public:
  ZovKSRGlobalMinDistanceI(ZovManagerI* manager, ZovKSRVarList vars, std::int64_t k);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  bool useInferenceLevel(std::int32_t level) override;
  // Removes the window of values closer than k to every value of x_i from the other variables.
  void propagateWindow(std::int64_t i);
  ZovKSRMinDistancePartitionI* getPartition() const { return partition_; }

private:
  ZovKSRVarList vars_;
  std::int64_t k_;
  ZovKSRMinDistancePartitionI* partition_;
};

// Some pair closer than k.
class ZovKSROppositeGlobalMinDistanceI : public ZovKSRConstraintI {
public:
  ZovKSROppositeGlobalMinDistanceI(ZovManagerI* manager, ZovKSRVarList vars, std::int64_t k)
      : ZovKSRConstraintI(manager), vars_(vars), k_(k), first_(0), second_(0) {}
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;
  void propagateVar(std::int64_t i);

private:
  bool canBeClose(std::int64_t i, std::int64_t j) const;
  bool findPair();
  ZovKSRVarList vars_;
  std::int64_t k_;
  std::int64_t first_;
  std::int64_t second_;
};

class ZovKSRMinDistancePartitionI : public ZovKSRConstraintWithFilterI {
public:
  ZovKSRMinDistancePartitionI(ZovManagerI* manager, ZovKSRVarList vars, std::int64_t k)
      : ZovKSRConstraintWithFilterI(manager, MinDistanceKind), vars_(vars), k_(k) {}
  void post() override;
  void propagate() override {}
  bool useInferenceLevel(std::int32_t level) override;

private:
  ZovKSRVarList vars_;
  std::int64_t k_;
};

class ZovKSRMinDistanceEltOfPartitionI : public ZovKSRConstraintWithFilterI {
public:
  // The first block id; block ids count up from it.
  static constexpr std::int64_t FirstBlock = -(ZovIntMax - 1);
  ZovKSRMinDistanceEltOfPartitionI(ZovManagerI* manager, ZovKSRVarList vars, ZovKSRIntArray values, std::int64_t shift,
                                   std::int64_t k)
      : ZovKSRConstraintWithFilterI(manager, MinDistanceKind), vars_(vars), values_(values), shift_(shift), k_(k) {}
  void post() override;
  void propagate() override {}
  void display(std::ostream& os) const override;
  bool useInferenceLevel(std::int32_t level) override;

  // Block arithmetic from the smallest value.
  std::int64_t blockOf(std::int64_t v) const;
  std::int64_t lowest(std::int64_t block) const;
  std::int64_t highest(std::int64_t block) const;
  std::int64_t getShift() const { return shift_; }
  std::int64_t getBlockCount() const { return blocks_.getSize(); }
  ZovKSRIntVarI* getBlockVar(std::int64_t j) const { return blockVars_[j]; }

  void propagateVariable(std::int64_t j);
  void propagateBlockVariable(std::int64_t j);
  void propagateCard(std::int64_t idx);

private:
  // x_j's next value at or above the block's lowest value (lowest - 1 when none).
  std::int64_t probe(const ZovKSRIntVarI* x, std::int64_t block) const;
  std::int64_t indexOf(std::int64_t block) const;
  ZovKSRVarList vars_;
  ZovKSRIntArray values_;
  std::int64_t shift_;
  std::int64_t k_;
  ZovKSRIntVarI** blockVars_ = nullptr;
  ZovKSRIntVarI** cards_ = nullptr;
  ZovKSRIntArray blocks_;
  ZovKSRHashMap* blockIndex_ = nullptr;
  // Block ids without gaps: a block's index is its distance from the first (no hash lookup).
  bool denseBlocks_ = false;
  ZovKSRIntArray supportLow_;
  ZovKSRIntArray supportHigh_;
};

// At most the cardinality's values of the variables equal each listed value: counts[i] bounds the
// number of variables equal to values[i].
class ZovKSRValueCountI : public ZovKSRConstraintWithFilterI {
public:
  ZovKSRValueCountI(ZovManagerI* manager, std::int64_t nValues, ZovKSRIntVarI** counts, const std::int64_t* values,
                    ZovKSRVarList vars);
  void post() override;
  void propagate() override;
  void varFixed(std::int64_t j);
  void countChanged(std::int64_t idx);

private:
  std::int64_t indexOf(std::int64_t value) const;
  // Removes values[idx] from every variable not fixed to it once the count is reached.
  void closeValue(std::int64_t idx);
  std::int64_t nValues_;
  ZovKSRIntVarI** counts_;
  const std::int64_t* values_;
  ZovKSRVarList vars_;
  ZovKSRHashMap* index_;
  // Where the values run without gaps to the end (values_[denseFrom_] + 1 = values_[denseFrom_ + 1]
  // ...), 0 or 1 (one value before the run, outside it); -1 when they don't: a lookup by hash.
  std::int64_t denseFrom_ = -1;
  // Number of variables fixed to each value (trailed).
  std::int64_t* fixed_;
  // 1 for the variables already counted (trailed).
  std::int64_t* counted_;
};

// All pairs at least k apart; the constant-true constraint for k <= 0.
ZovKSRConstraintI* ZovKSRMakeAllMinDistance(const ZovKSRIntVarArray& vars, std::int64_t k, std::int32_t level);
