// What the layer's own tree searches share: the call they run for, the gap and node limit of the
// parameters, the open nodes, the counts, the incumbent and the solutions kept, and the part of
// the search that callbacks see.
#pragma once

#include "callbacks.h"
#include "params.h"
#include "solver.h"

#include <CoinFinite.hpp>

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

protected:
  TreeState(const ParamValues& prm, const SolveContext& ctx, CallbackRun& run)
      : ctx_(ctx),
        run_(run),
        absGap_(prm.getDouble(SVO_PARAM_MIPABSGAP)),
        relGap_(prm.getDouble(SVO_PARAM_MIPGAP)),
        nodeLimit_(prm.getInt(SVO_PARAM_NODELIMIT)) {}

  bool stopNow() const { return run_.aborted || ctx_.stopRequested() || ctx_.timeUp(); }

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
  std::vector<double> best_;
  std::vector<std::vector<double>> saved_;
};

}  // namespace sorvo
