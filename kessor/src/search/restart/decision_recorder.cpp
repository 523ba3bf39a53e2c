#include "zovp/search/restart/decision_recorder.h"

#include <cmath>

#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/no_good_store.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

void ZovDecisionRecorder::recordDecision(ZovKSRIntVarI* var, std::int64_t value, std::int64_t isEquality) {
  const auto at = static_cast<std::size_t>(pathLength_);
  if (path_.size() <= at) path_.resize(at + 1);
  path_[at] = ZovDecisionEntry{var, value, isEquality};
  owner_->getSolver()->getManager()->setReversible(pathLength_, pathLength_ + 1);
  lastPathLength_ = pathLength_;
  refuted_ = 0;
  if (!trackDeepest_) return;
  const std::int64_t open = owner_->getCurrentSearchSize();
  if (open >= fewestOpen_) return;
  fewestOpen_ = open;
  deepestPath_.assign(path_.begin(), path_.begin() + pathLength_);
}

void ZovDecisionRecorder::clear() {
  lastPathLength_ = 0;
  refuted_ = 0;
  noGoodBits = 0;
  fewestOpen_ = std::numeric_limits<std::int64_t>::max();
}

void ZovDecisionRecorder::reset() {
  path_.clear();
  deepestPath_.clear();
  lastPathLength_ = 0;
  refuted_ = 0;
}

// A no-good per removal on the path: the decisions above it with its refuted equality; then one of
// the whole path, when its node failed. A dive cut by its limit after a decision (a new choice
// point, a solution) leaves that node unexplored: the whole path is then no no-good. A bound
// decision cannot be stated by pairs: nothing at or below it is used.
void ZovDecisionRecorder::toNoGoods(ZovNoGoodStore* store) {
  noGoodBits = 0;
  std::int64_t length = std::min<std::int64_t>(lastPathLength_, static_cast<std::int64_t>(path_.size()));
  bool whole = refuted_ != 0;
  for (std::int64_t j = 0; j < length; ++j)
    if (path_[static_cast<std::size_t>(j)].isEquality == ZovBoundDecision) {
      length = j;
      whole = false;
      break;
    }
  bool first = true;
  for (std::int64_t i = 0; i < length;) {
    while (i < length && path_[static_cast<std::size_t>(i)].isEquality == 1) ++i;
    if (i == length && !whole) break;
    store->clearPending();
    double measure = 0;
    for (std::int64_t j = 0; j < i; ++j) {
      const ZovDecisionEntry& e = path_[static_cast<std::size_t>(j)];
      const auto size = static_cast<double>(e.var->getSize());
      measure -= std::log(size);
      if (e.isEquality == 1) {
        store->addPositive(e.var, e.value);
      } else {
        store->addNegative(e.var, e.value);
        measure += std::log(size - 1);
      }
    }
    if (i < length) {
      const ZovDecisionEntry& e = path_[static_cast<std::size_t>(i)];
      store->addPositive(e.var, e.value);
      measure -= std::log(static_cast<double>(e.var->getSize()));
    }
    store->addNoGood();
    if (first) noGoodBits = measure / std::log(2.0);
    first = false;
    i += 1;
  }
  store->clearPending();
  lastPathLength_ = 0;
  refuted_ = 0;
}
