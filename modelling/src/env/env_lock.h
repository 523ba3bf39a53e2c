// Scoped lock of an environment mutex; does nothing when there is none.
#pragma once

class KivBaseEnvMutex;

class KivEnvMutexGuard {
public:
  explicit KivEnvMutexGuard(KivBaseEnvMutex* mutex);
  ~KivEnvMutexGuard();
  KivEnvMutexGuard(const KivEnvMutexGuard&) = delete;
  KivEnvMutexGuard& operator=(const KivEnvMutexGuard&) = delete;
  // Unlocks before the end of the scope.
  void unlock();

private:
  KivBaseEnvMutex* mutex_;
};
