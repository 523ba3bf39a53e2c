#include "zovp/search/restart_limit.h"

#include "zovp/kernel/manager.h"

bool ZovKSRRestartLimitI::isBoundReached() {
  bool reached = manager_->getNumberOfFails() >= startFails_ + failLimit_;
  if (reachedFlag_) *reachedFlag_ = reached ? 1 : 0;
  return reached;
}

void ZovKSRRestartLimitI::start() { startFails_ = manager_->getNumberOfFails(); }
