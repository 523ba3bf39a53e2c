// The CPU timer.
#include "kiv/timer.h"

#include "kiv/env.h"
#include "kiv/number.h"

KivTimer::KivTimer(const KivEnv& env) : allocator_(env.isEmpty() ? nullptr : env.getImpl()->getAllocator()) {}

KivTimer::KivTimer(KivEnvI* env) : allocator_(env ? env->getAllocator() : nullptr) {}

KivTimer::KivTimer(const KivMemoryManager& memoryManager) : allocator_(memoryManager.getImpl()) {}

KivNum KivTimer::start() {
  // A second start() while running leaves start_ alone, so the interval already under way is kept
  // and the call only reports the time so far.
  if (running_) return KivCpuTime() - start_ + total_;
  running_ = 1;
  start_ = KivCpuTime();
  return total_;
}

KivNum KivTimer::stop() {
  if (running_) {
    running_ = 0;
    total_ += KivCpuTime() - start_;
  }
  return total_;
}

// Adds the open interval without storing it in total_, so polling does not change what stop() adds
// later.
KivNum KivTimer::getTime() const { return running_ ? total_ + (KivCpuTime() - start_) : total_; }

void KivTimer::clear() {
  total_ = 0.0;
  start_ = -1.0;
  running_ = 0;
}
