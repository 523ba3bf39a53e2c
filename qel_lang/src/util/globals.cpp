#include <atomic>

#include "kivqel/globals.h"

namespace {

// Guards the creation of the library-wide mutex.
KivMutex& creationGuard() {
  static KivMutex guard;
  return guard;
}

std::atomic<KivMutex*> globalMutex{nullptr};

}  // namespace

KivMutex& KivQelGetGlobalMutex() {
  KivMutex* mutex = globalMutex.load(std::memory_order_acquire);
  if (mutex != nullptr) return *mutex;
  KivQelOwnerCheckedLock lock(creationGuard());
  mutex = globalMutex.load(std::memory_order_acquire);
  if (mutex == nullptr) {
    // Never destroyed: users may still lock it while static objects end.
    mutex = new KivMutex();
    globalMutex.store(mutex, std::memory_order_release);
  }
  return *mutex;
}
