// The lock of the solver object's per-thread callback and goal-search state: re-entrant for the
// thread that holds it.
#pragma once

#include <mutex>

#include "kiv/mutex.h"

class KivSorvoMutex : public KivBaseEnvMutex {
public:
  KivSorvoMutex() = default;
  void lock() override { mutex_.lock(); }
  void unlock() override { mutex_.unlock(); }
  ~KivSorvoMutex() override;

private:
  std::recursive_mutex mutex_;
};
