#include "zovp/search/restart/decision_recorder.h"

#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/solver.h"

void ZovDecisionRecorder::recordDecision(ZovKSRIntVarI* var, std::int64_t value, bool isEquality) {
  const auto at = static_cast<std::size_t>(pathLength_);
  if (path_.size() <= at) path_.resize(at + 1);
  path_[at] = ZovDecisionEntry{var, value, isEquality ? 1 : 0};
  owner_->getSolver()->getManager()->setReversible(pathLength_, pathLength_ + 1);
  lastPathLength_ = pathLength_;
  if (!trackDeepest_) return;
  const std::int64_t open = owner_->getCurrentSearchSize();
  if (open >= fewestOpen_) return;
  fewestOpen_ = open;
  deepestPath_.assign(path_.begin(), path_.begin() + pathLength_);
}

void ZovDecisionRecorder::clear() {
  lastPathLength_ = 0;
  noGoodBits = 0;
  fewestOpen_ = std::numeric_limits<std::int64_t>::max();
}

void ZovDecisionRecorder::reset() {
  path_.clear();
  deepestPath_.clear();
  lastPathLength_ = 0;
}
