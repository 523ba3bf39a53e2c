// What the layer's own tree searches share: the call they run for, the gap and node limit of the
// parameters and what the gap pruned, the open nodes, the counts, the incumbent and the solutions
// kept, and the part of the search that callbacks see.
#pragma once

#include "callbacks.h"
#include "params.h"
#include "solver.h"

#include <CoinFinite.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace sorvo {

template <class Node>
class TreeState : public SearchView {
public:
  long long nodeCount() const override { return nodes_; }
  long long openCount() const override { return static_cast<long long>(open_.size()); }
  long long iterations() const override { return iterations_; }
  bool hasIncumbent() const override { return hasIncumbent_; }
  double incumbent() const override { return hasIncumbent_ ? incumbent_ : COIN_DBL_MAX; }

  const std::vector<double>& best() const { return best_; }
  const std::vector<std::vector<double>>& saved() const { return saved_; }
  long long incumbentNode() const { return incumbentNode_; }
  // The best bound once the search completed: the least bound of the nodes the gap pruned, or the
  // incumbent.
  double finalBound() const { return std::min(gapPruned_, incumbent()); }
  // Whether the completed search proved its incumbent optimal only within the gap: a node the gap
  // pruned might have held a better point.
  bool optimalWithinGap() const {
    return hasIncumbent_ && gapPruned_ < incumbent_ - 1e-9 * (1 + std::fabs(incumbent_));
  }

protected:
  // The search ends after `nodeLimit` nodes (the parameter's limit, or less for a search of the
  // library's own).
  TreeState(const ParamValues& prm, const SolveContext& ctx, CallbackRun& run, long long nodeLimit)
      : ctx_(ctx),
        run_(run),
        absGap_(prm.getDouble(SVO_PARAM_MIPABSGAP)),
        relGap_(prm.getDouble(SVO_PARAM_MIPGAP)),
        nodeLimit_(nodeLimit) {}

  bool stopNow() const { return run_.aborted || ctx_.stopRequested() || ctx_.timeUp(); }
  // Whether a node whose relaxation reaches `bound` (minimisation form, no offset) improves on the
  // incumbent by no more than the gap; the least such bound that leaves room for a better point is
  // kept.
  bool prunedBy(double bound) {
    if (!hasIncumbent_) return false;
    const double gap = std::max(absGap_, relGap_ * std::fabs(run_.dir * incumbent_ + run_.p->objoffset));
    if (bound < incumbent_ - gap - 1e-9) return false;
    if (bound < incumbent_ && bound <= incumbent_ - objectiveStep_ * (1 - 1e-9))
      gapPruned_ = std::min(gapPruned_, bound);
    return true;
  }

  const SolveContext& ctx_;
  CallbackRun& run_;
  const double absGap_;
  const double relGap_;
  const long long nodeLimit_;
  std::vector<std::unique_ptr<Node>> open_;
  double currentBound_ = COIN_DBL_MAX;  // of the node being processed
  long long nodes_ = 0;
  long long iterations_ = 0;
  bool hasIncumbent_ = false;
  double incumbent_ = COIN_DBL_MAX;
  long long incumbentNode_ = -1;
  double gapPruned_ = COIN_DBL_MAX;
  // A point better than another is better by at least this much (0: by any amount), as with an
  // objective over integer columns whose coefficients are multiples of it.
  double objectiveStep_ = 0;
  std::vector<double> best_;
  std::vector<std::vector<double>> saved_;
};

}  // namespace sorvo
