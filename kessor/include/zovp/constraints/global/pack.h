// Bin packing: items of non-negative weights placed into bins (where_i is the bin of item i), the
// load of each bin the weight it receives, and a set variable of the used bins whose cardinality the
// caller may constrain. Per-bin reasoning on the candidate items (too heavy, indispensable, the
// loads that subsets can reach), and a lower bound on the number of bins for the items not yet
// placed. Also the 0-1 scalar product sum w_i x_i = c propagated by the same subset sums.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"

class ZovKSRIntVarI;
class ZovKSRIntSetVarI;
class ZovKSRKnapsackSolver;

// The candidates of a bin (items whose where still holds the bin and is not fixed to it), heaviest
// first, in a list whose links are trailed; the required load and count of the items fixed to it.
struct ZovKSRPackBin {
  std::int64_t index;
  std::int64_t head;
  std::int64_t tail;
  std::int64_t* next;
  std::int64_t* prev;
  std::int64_t count;
  std::int64_t weight;
  std::int64_t requiredLoad;
  std::int64_t requiredCount;
  bool contains(std::int64_t item) const { return next[item] != Absent; }
  static constexpr std::int64_t Absent = -2;
};

class ZovKSRPackI : public ZovKSRConstraintI {
public:
  ZovKSRPackI(ZovManagerI* manager, ZovKSRIntArray weights, std::int64_t nBins, ZovKSRIntVarI** loads,
              std::int64_t nItems, ZovKSRIntVarI** where, ZovKSRIntVarI* used);
  void post() override;
  void propagate() override;

  // Demon work.
  void whereChanged(std::int64_t item);
  void loadChanged(std::int64_t bin);
  void usedCountChanged();
  void usedSetChanged();

  ZovKSRIntSetVarI* getUsedSet() const { return usedSet_; }
  std::int64_t getTotalWeight() const { return totalWeight_; }

private:
  struct Bound {
    std::int64_t lb = 0;
    std::int64_t slack = 0;
    std::int64_t capacity = 0;
    std::int64_t residual = 0;
  };
  void setUp();
  void buildBin(ZovKSRPackBin& bin, std::int64_t j);
  void unlink(ZovKSRPackBin& bin, std::int64_t item);
  void setWord(std::int64_t& field, std::int64_t value);
  void queue(std::int64_t bin);
  bool isRequired(std::int64_t bin) const;
  // A bin with no required item keeps at least its lightest candidate once required; a single
  // candidate is forced in.
  void requiredWithoutItems(std::int64_t bin);
  void candidateLeft(std::int64_t bin, std::int64_t item);
  void itemFixed(std::int64_t item, std::int64_t bin);
  void removeBinFromUsed(std::int64_t bin);
  // Bin-count bound: excluded is a bin whose virtual item is left out (-1 for none).
  Bound binCountBound(std::int64_t excluded);
  std::int64_t minimumLoad(std::int64_t bin);
  void reasonOnBin(std::int64_t bin, std::int64_t a, std::int64_t b, bool required);
  // Walks the candidates from the heaviest: too heavy ones leave, indispensable ones are forced in.
  bool simpleRule(const ZovKSRPackBin& bin, std::int64_t a, std::int64_t b, bool required);
  std::int64_t collectWeights(const ZovKSRPackBin& bin, std::int64_t skip, std::int64_t limit, std::int64_t* out) const;

  std::int64_t m_;
  std::int64_t n_;
  ZovKSRIntVarI** loads_;
  ZovKSRIntVarI** where_;
  std::int64_t* weights_;
  ZovKSRIntSetVarI* usedSet_;
  ZovKSRIntVarI* usedCount_;
  ZovKSRIntVarI* used_;
  std::int64_t totalWeight_;
  std::int64_t* order_;
  ZovKSRPackBin unassigned_;
  ZovKSRPackBin* bins_;
  std::int64_t* queue_;
  std::int64_t* marks_;
  std::int64_t queued_;
  std::int64_t bestSlack_;
  std::int64_t* capacities_;
  std::int64_t* list1Bins_;
  std::int64_t* virtualItems_;
  std::int64_t* merged_;
  std::int64_t* itemIds_;
  std::int64_t* minLoadFromBound_;
  ZovKSRKnapsackSolver* knapsack_;
  std::int64_t firstPropagation_;
};

// sum w_i x_i = c over 0-1 variables.
class ZovKSRBinarySPI : public ZovKSRConstraintI {
public:
  ZovKSRBinarySPI(ZovManagerI* manager, std::int64_t n, const std::int64_t* weights, ZovKSRIntVarI** vars,
                  std::int64_t c);
  void post() override;
  void propagate() override;

private:
  std::int64_t n_;
  const std::int64_t* weights_;
  ZovKSRIntVarI** vars_;
  std::int64_t c_;
  ZovKSRKnapsackSolver* knapsack_;
  std::int64_t* index_;
  std::int64_t* freeWeights_;
};

// Makers: checked arguments (exceptions before anything is built); the second form ties the number
// of used bins to used.
ZovKSRConstraintI* ZovPack(ZovKSRIntVarArray loads, ZovKSRIntVarArray where, ZovKSRIntArray weights);
ZovKSRConstraintI* ZovPack(ZovKSRIntVarArray loads, ZovKSRIntVarArray where, ZovKSRIntArray weights,
                           ZovKSRIntExpI* used);
// The binary form over 0-1 variables with non-negative weights; otherwise the general scalar product.
ZovKSRConstraintI* ZovKSRMakeBinarySP(ZovKSRIntArray weights, ZovKSRIntVarArray vars, std::int64_t c);
