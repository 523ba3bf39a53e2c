// The limit under which the dives of a restart search run: reached after a given number of failures
// counted from its start; each test also writes its answer into a word of the caller.
#pragma once

#include <cstdint>

#include "zovp/kernel/search.h"

class ZovKSRRestartLimitI : public ZovKSRSearchLimitI {
public:
  ZovKSRRestartLimitI(ZovManagerI* manager, std::int64_t failLimit, std::int64_t* reachedFlag)
      : ZovKSRSearchLimitI(manager), startFails_(0), failLimit_(failLimit), reachedFlag_(reachedFlag) {}
  // Whether the manager's failures since the start reach the limit; the answer goes to the flag too.
  bool isBoundReached() override;
  void start() override;
  // Tells the decision recorder that a node of the dive failed; the cut itself does not count.
  void onFail() override;
  std::uint32_t getHooks() const override {
    return ZovMonitorHooksOf(this, OnSolution | OnChoicePoint | OnBacktrackEnd | OnFail);
  }
  std::int64_t getStartFails() const { return startFails_; }
  std::int64_t getFailLimit() const { return failLimit_; }
  // From now on the limit is never reached: the dive runs until its tree is exhausted.
  void lift() { lifted_ = true; }
  // From now on the limit is reached: the dive ends at its next test.
  void reachNow() { failLimit_ = 0; }

private:
  std::int64_t startFails_;
  std::int64_t failLimit_;
  std::int64_t* reachedFlag_;
  bool lifted_ = false;
};
