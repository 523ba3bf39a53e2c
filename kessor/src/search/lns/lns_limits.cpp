/*
 * Limits the effort of a search by capping propagation steps and by counting failures and
 * solutions. The current phase selects one of two step caps, which setUp derives from the model
 * size and raiseCaps enlarges when a threshold is hit.
 */
#include "zovp/search/lns/lns_limits.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"

void ZovsLNSPhase::set(std::int32_t phase) {
  if (phase == phase_) return;
  // The old phase is saved first so that backtracking brings it back.
  manager_->saveValue(&phase_);
  phase_ = phase;
}

ZovPropagationQueue* ZovsLNSPropagationCaps::queue() const { return phase_.getManager()->getQueue(); }

void ZovsLNSPropagationCaps::setUp(std::int64_t modelSize, double factor) {
  modelSize_ = std::max<std::int64_t>(modelSize, 1);
  const double c = static_cast<double>(modelSize_) * std::max(factor, 1.0);
  constexpr double Limit = 9223372036854775808.0;  // 2^63
  // Casting a double of 2^63 or more would be undefined, hence the test. A size of 1000 and a
  // factor of 2 give 2000 here and 20000 for limitB_.
  limitA_ = c < Limit ? static_cast<std::int64_t>(c) : NoLimit;
  limitB_ = 10.0 * c < Limit ? static_cast<std::int64_t>(10.0 * c) : NoLimit;
}

void ZovsLNSPropagationCaps::capQueue(std::int64_t limit) {
  ZovPropagationQueue* q = queue();
  q->setLimit(limit, true);
  // The threshold is half the limit, so 2000 steps give 1000.
  q->setThreshold(limit == NoLimit ? NoLimit : static_cast<std::int64_t>(static_cast<double>(limit) * 0.5), true);
}

void ZovsLNSPropagationCaps::applyPropagationLimit() {
  switch (phase_.get()) {
    case ZovsLNSPhase::InitialGoal:
    case ZovsLNSPhase::MoveSearch:
      capQueue(limitA_);
      break;
    case ZovsLNSPhase::Heuristic:
    case ZovsLNSPhase::LowerBound:
    case ZovsLNSPhase::ObjectiveCut:
      capQueue(limitB_);
      break;
    default:
      break;
  }
}

void ZovsLNSPropagationCaps::liftPropagationLimit() {
  queue()->setLimit(NoLimit, true);
  queue()->setThreshold(NoLimit, true);
}

void ZovsLNSPropagationCaps::onPropagationThreshold() { raiseCaps(queue()->getSteps()); }

void ZovsLNSPropagationCaps::raiseCaps(std::int64_t c) {
  // Doubles the step count without overflow. At 1000 steps and a model size of 5000 the queue gets
  // 2000 now, while 5000 is stored for the next time.
  const std::int64_t a = c < NoLimit / 2 + 1 ? 2 * c : NoLimit;
  const std::int64_t b = std::max(a, modelSize_);
  switch (phase_.get()) {
    case ZovsLNSPhase::InitialGoal:
    case ZovsLNSPhase::MoveSearch:
      limitA_ = b;
      break;
    case ZovsLNSPhase::Heuristic:
    case ZovsLNSPhase::LowerBound:
    case ZovsLNSPhase::ObjectiveCut:
      limitB_ = b;
      break;
    default:
      break;
  }
  capQueue(a);
}

void ZovsThresholdLimitDemonI::display(std::ostream& os) const { os << "ZovsThresholdLimitDemon"; }

void ZovsFailLimitI::start() {
  // A value of -1 means not started, so a repeated start keeps its counts until backtracking
  // restores -1.
  if (solveDepth_ != -1) return;
  manager_->saveValue(&solveDepth_);
  solveDepth_ = manager_->getSolveDepth();
  solutions_ = 0;
  startFails_ = manager_->getNumberOfFails();
}

bool ZovsFailLimitI::isBoundReached() {
  if (limit_ == Unlimited) return false;
  // Failures count from the start: a limit of 10 begun at 250 is reached at 260.
  if (manager_->getNumberOfFails() >= startFails_ + limit_ || solutions_ >= limit_) {
    limitReached_ = true;
    return true;
  }
  return false;
}

void ZovsFailLimitI::onSolution() {
  ++solutions_;
  check();
}

void ZovsFailLimitI::display(std::ostream& os) const { os << "ZovsFailLimit(" << limit_ << ")"; }
