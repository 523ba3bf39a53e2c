#include "env/env_lock.h"

#include "kiv/mutex.h"

KivEnvMutexGuard::KivEnvMutexGuard(KivBaseEnvMutex* mutex) : mutex_(mutex) {
  if (mutex_ != nullptr) mutex_->lock();
}

KivEnvMutexGuard::~KivEnvMutexGuard() { unlock(); }

void KivEnvMutexGuard::unlock() {
  if (mutex_ != nullptr) {
    KivBaseEnvMutex* mutex = mutex_;
    mutex_ = nullptr;
    mutex->unlock();
  }
}
