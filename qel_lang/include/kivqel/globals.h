// Process-wide services of the language runtime: the library-wide mutex.
#pragma once

#include "kiv/mutex.h"

// The library-wide mutex: created on first use and never destroyed. Users take it through
// KivQelGlobalLock, which does not lock again when the calling thread holds it already.
KivMutex& KivQelGetGlobalMutex();

// Holds a mutex for its lifetime unless the calling thread held it already; releases it on every
// way out.
class KivQelOwnerCheckedLock {
public:
  explicit KivQelOwnerCheckedLock(KivMutex& mutex) : mutex_(mutex), locked_(!mutex.isLockedByCaller()) {
    if (locked_) mutex_.lock();
  }
  ~KivQelOwnerCheckedLock() {
    if (locked_) mutex_.unlock();
  }
  KivQelOwnerCheckedLock(const KivQelOwnerCheckedLock&) = delete;
  KivQelOwnerCheckedLock& operator=(const KivQelOwnerCheckedLock&) = delete;

private:
  KivMutex& mutex_;
  bool locked_;
};

// The library-wide mutex held for the guard's lifetime.
class KivQelGlobalLock : public KivQelOwnerCheckedLock {
public:
  KivQelGlobalLock() : KivQelOwnerCheckedLock(KivQelGetGlobalMutex()) {}
};
