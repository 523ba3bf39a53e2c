// The prober: tests the values of one variable in nested searches, removes the values whose test
// fails and narrows a set of tracked variables to the union of what the successful tests left them.
// It serves the pruning evaluators of the search phases.
#pragma once

#include <cstdint>
#include <vector>

class KivCPI;
class ZovKSRGoalI;
class ZovKSRIntVarI;

class ZovProber {
public:
  explicit ZovProber(KivCPI* solver);
  ZovProber(const ZovProber&) = delete;
  ZovProber& operator=(const ZovProber&) = delete;

  // The tracked variables: the default search's decision variables unless set here.
  void setTrackedVars(const std::vector<ZovKSRIntVarI*>& vars);
  const std::vector<ZovKSRIntVarI*>& getTrackedVars() const;

  // Each value of the variable in turn; failing values are removed, the tracked variables narrowed.
  void probeValues(ZovKSRIntVarI* x);
  // The halves of the variable's range down to the depth; values no leaf supports are removed.
  void probeDichotomy(ZovKSRIntVarI* x, std::int64_t depth);
  // The lowest and the highest value whose test succeeds become the variable's bounds.
  void probeBounds(ZovKSRIntVarI* x);

  // The envelope of the tracked variables: opened empty, widened by every successful test, applied
  // as their new ranges (an empty one fails).
  void openEnvelope();
  void widenEnvelope();
  void applyEnvelope();
  std::vector<std::int64_t>& getSupport() { return support_; }

  std::int64_t failsSpent = 0;
  std::int64_t choicePointsSpent = 0;
  std::int64_t boundCalls = 0;
  std::int64_t valueCalls = 0;
  std::int64_t valueRemovals = 0;
  std::int64_t dichotomyCalls = 0;
  std::int64_t dichotomyRemovals = 0;

private:
  // A nested search on the goal with the fails and choice points it spent added to the counters.
  bool run(ZovKSRGoalI* goal);
  KivCPI* solver_;
  std::vector<ZovKSRIntVarI*> own_;
  bool ownSet_ = false;
  std::vector<std::int64_t> envelopeMin_;
  std::vector<std::int64_t> envelopeMax_;
  std::vector<std::int64_t> support_;
  std::vector<std::int64_t> removals_;
};

// The scores of the pruning evaluators: each runs its probe of the variable and scores 0.
double ZovValuePruningScore(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t parameter);
double ZovBoundPruningScore(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t parameter);
double ZovDichotomyScore(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t depth);
