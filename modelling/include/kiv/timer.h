// The CPU timer of environments and algorithms: seconds of process CPU time accumulated over runs.
#pragma once

#include "kiv/types.h"

class KivEnv;
class KivEnvI;
class KivGenAlloc;
class KivMemoryManager;

class KivTimer {
public:
  // A stopped timer on no allocator object.
  KivTimer() = default;
  // A stopped timer made on the environment's allocator object.
  explicit KivTimer(const KivEnv& env);
  explicit KivTimer(KivEnvI* env);
  // A stopped timer made on the memory manager's allocator object.
  explicit KivTimer(const KivMemoryManager& memoryManager);

  // Starts a stopped timer and returns the accumulated total; on a running timer returns the
  // elapsed total and changes nothing.
  KivNum start();
  // Stops a running timer, adds the time of the run and returns the new total; on a stopped timer
  // returns the total.
  KivNum stop();

  // Accumulated total plus the current run, without changing the timer.
  KivNum getTime() const;
  // Total 0, start -1.0, stopped.
  void clear();

  KivGenAlloc* getAllocator() const { return allocator_; }
  KivNum getTotal() const { return total_; }
  KivNum getStart() const { return start_; }
  bool isRunning() const { return running_ != 0; }

private:
  KivGenAlloc* allocator_ = nullptr;
  KivNum total_ = 0.0;
  KivNum start_ = -1.0;
  KivInt running_ = 0;
};
