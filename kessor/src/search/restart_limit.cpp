#include "zovp/search/restart_limit.h"

#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/decision_recorder.h"
#include "zovp/solver/solver.h"

bool ZovKSRRestartLimitI::isBoundReached() {
  const bool reached = !lifted_ && manager_->getNumberOfFails() >= startFails_ + failLimit_;
  if (reachedFlag_) *reachedFlag_ = reached ? 1 : 0;
  return reached;
}

void ZovKSRRestartLimitI::start() { startFails_ = manager_->getNumberOfFails(); }

// Once the limit is reached, the next failure is the cut of the dive, which refutes nothing.
void ZovKSRRestartLimitI::onFail() {
  if (reached_) return;
  KivCPI* solver = manager_->getSolver();
  if (!solver) return;
  if (ZovDecisionRecorder* recorder = solver->getDefaultSearch()->getDecisionRecorder()) recorder->noteFailure();
}
