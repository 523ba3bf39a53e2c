// The split of a parallel search into sub-problems: the master enumerates the combinations of
// values of the first variables of its search phases (of its decision variables when it has no
// phases), enough of them to reach the number of workers times a target, and deals them out; each
// worker then searches only its share, through a table constraint over those variables.
#pragma once

#include <cstdint>
#include <vector>

#include "zovp/solver/stage_entries.h"

class KivCPI;
class ZovKSRConstraintI;
class ZovLaObject;

class KivCPSearchDecomposition {
public:
  explicit KivCPSearchDecomposition(KivCPI* solver) : solver_(solver) {}
  KivCPSearchDecomposition(const KivCPSearchDecomposition&) = delete;
  KivCPSearchDecomposition& operator=(const KivCPSearchDecomposition&) = delete;

  // Empties both lists; the width goes back to 0.
  void clear();
  // Generates the combinations as a search of the manager that leaves nothing in the engine.
  void run(std::int64_t targetPerWorker);
  // The generation itself, outside any search: every internal search is started and ended here.
  void generate(std::int64_t targetPerWorker);

  // The combinations, flattened: combination i holds items i x width to i x width + width - 1.
  const std::vector<std::int64_t>& getTuples() const { return tuples_; }
  // The candidate variables (La integer variables), in phase order; none when the split is over
  // the decision variables.
  const std::vector<ZovLaObject*>& getVariables() const { return variables_; }
  bool isOnDecisionVariables() const { return onDecisionVariables_; }
  std::int64_t getWidth() const { return width_; }
  std::int64_t getCombinationCount() const {
    return width_ > 0 ? static_cast<std::int64_t>(tuples_.size()) / width_ : 0;
  }
  // The indexes of the combinations worker w (1-based) of W gets out of d: b, b + W, b + 2W, ...
  // below d when d > W, else the single combination b modulo d (b = w - 1); none when d is 0.
  static std::vector<std::int64_t> deal(std::int64_t d, std::int64_t w, std::int64_t W);
  // The table constraint of worker w of W over the master's leading candidates converted into the
  // given solver's engine; null when there are no combinations.
  ZovKSRConstraintI* makeWorkerConstraint(KivCPI* target, std::int64_t w, std::int64_t W) const;

private:
  KivCPI* solver_;
  std::vector<std::int64_t> tuples_;
  std::vector<ZovLaObject*> variables_;
  std::int64_t width_ = 0;
  // The combinations are over the leading decision variables (the model has no search phases).
  bool onDecisionVariables_ = false;
};

// Whether the master's parallel search is split: ParallelSplitNbProblemPerWorker is positive,
// ParallelSplitRestartOnly is 0 and the decomposition holds combinations. Each worker then
// searches only its share, so no worker's complete search covers the whole space.
bool ZovIsSearchSplit(const KivCPI* master);
// Adds worker w of W's share of the master's split to the engine of the worker's solver, which has
// taken over the master's model; nothing when the search is not split.
void ZovAddWorkerShare(const KivCPI* master, KivCPI* worker, std::int64_t w, std::int64_t W);
