/*
 * Provides a mutex that knows its owner, a nestable environment mutex built on it, and the
 * process-wide switch that turns thread support on. KivMutex reports relocking by the same thread
 * as an error, and KivEnvMutex avoids that error by asking who holds the lock and counting
 * instead. Each lock of the environment mutex therefore needs its own unlock by the same thread.
 * The global mutex can be fetched once initThreadSupport has stored it.
 */
#include "kiv/mutex.h"

#include <atomic>
#include <new>

#include "kiv/thread.h"

// ---- exceptions ---------------------------------------------------------------------------------

KivAgentError::KivAgentError(const char* message, KivBool copy) : KivException(message, copy) {}
KivAgentError::~KivAgentError() = default;

KivMutexProblem::KivMutexProblem(const char* message, KivBool copy) : KivAgentError(message, copy) {}
KivMutexProblem::~KivMutexProblem() = default;

KivMutexDeadlock::KivMutexDeadlock() : KivMutexProblem("Mutex already locked") {}
KivMutexDeadlock::~KivMutexDeadlock() = default;

KivMutexNotOwner::KivMutexNotOwner() : KivMutexProblem("Not owner of the mutex") {}
KivMutexNotOwner::~KivMutexNotOwner() = default;

// ---- KivMutex -----------------------------------------------------------------------------------

KivMutex::KivMutex() = default;
KivMutex::~KivMutex() = default;

// A second lock by the owner would wait for itself forever, so it is refused with an exception.
void KivMutex::lock() {
  const std::thread::id self = std::this_thread::get_id();
  bool held;
  {
    std::lock_guard<std::mutex> guard(guard_);
    held = locked_ != 0 && owner_ == self;
  }
  if (held) throw KivMutexDeadlock();
  // guard_ is not held while waiting here: the owner needs it in unlock, and neither thread could
  // go on.
  lock_.lock();
  std::lock_guard<std::mutex> guard(guard_);
  owner_ = self;
  locked_ = 1;
}

void KivMutex::unlock() {
  std::unique_lock<std::mutex> guard(guard_);
  if (locked_ != 0 && owner_ == std::this_thread::get_id()) {
    // Cleared before lock_ is released; afterwards another thread may already have entered its own
    // ownership.
    locked_ = 0;
    guard.unlock();
    lock_.unlock();
    return;
  }
  guard.unlock();
  throw KivMutexNotOwner();
}

bool KivMutex::isLockedByCaller() const {
  std::lock_guard<std::mutex> guard(guard_);
  return locked_ != 0 && owner_ == std::this_thread::get_id();
}

// ---- environment mutexes ------------------------------------------------------------------------

void KivBaseEnvMutex::lock() {}
void KivBaseEnvMutex::unlock() {}
KivBaseEnvMutex::~KivBaseEnvMutex() = default;

KivEnvMutex::KivEnvMutex() = default;
KivEnvMutex::~KivEnvMutex() = default;

void KivEnvMutex::lock() {
  // Other threads wait on the outer lock; the holder only counts.
  if (!outer_.isLockedByCaller()) outer_.lock();
  counterGuard_.lock();
  // Locking twice in one thread brings nesting_ to 2; the first unlock leaves 1 and keeps the
  // outer lock, the second reaches 0 and releases it.
  ++nesting_;
  counterGuard_.unlock();
}

void KivEnvMutex::unlock() {
  // Tested first so that a thread that does not hold the mutex changes nothing.
  if (!outer_.isLockedByCaller()) throw KivMutexNotOwner();
  counterGuard_.lock();
  --nesting_;
  if (nesting_ == 0) outer_.unlock();
  counterGuard_.unlock();
}

KivInt KivEnvMutex::getNesting() const {
  counterGuard_.lock();
  KivInt nesting = nesting_;
  counterGuard_.unlock();
  return nesting;
}

// ---- thread support -----------------------------------------------------------------------------

namespace {

// Process-wide state of thread support; neither object is ever deleted.
std::atomic<KivEnvMutex*> globalEnvMutex{nullptr};
std::atomic<KivInt> threadSupportOn{0};
std::atomic<FirstKivThread*> firstThread{nullptr};
std::int32_t firstThreadMarker = 0;  // 223 once the first thread is registered

constexpr std::int32_t FirstThreadRegistered = 223;

// A static inside a function is built at the first call, so the guard is ready even if thread
// support is switched on during static initialisation.
std::mutex& threadSupportGuard() {
  static std::mutex guard;
  return guard;
}

}  // namespace

void initThreadSupport() {
  if (threadSupportOn.load(std::memory_order_acquire) != 0) return;
  // Two threads switching support on at once make one mutex and one first-thread descriptor.
  std::lock_guard<std::mutex> guard(threadSupportGuard());
  // Tested again because another thread may have finished the work while this one waited for the
  // guard.
  if (threadSupportOn.load(std::memory_order_relaxed) != 0) return;
  if (firstThreadMarker != FirstThreadRegistered) {
    FirstKivThread* first = new (std::nothrow) FirstKivThread();
    if (first == nullptr) throw KivMemoryException();
    firstThread.store(first, std::memory_order_release);
    // Set as soon as the descriptor exists, so a call repeated after the mutex allocation failed
    // does not make a second one.
    firstThreadMarker = FirstThreadRegistered;
  }
  KivEnvMutex* mutex = new (std::nothrow) KivEnvMutex();
  if (mutex == nullptr) throw KivMemoryException();
  globalEnvMutex.store(mutex, std::memory_order_release);
  // Stored last: a thread that reads 1 through the acquire load above also sees the mutex and the
  // descriptor.
  threadSupportOn.store(1, std::memory_order_release);
}

bool hasThreadSupport() { return globalEnvMutex.load(std::memory_order_acquire) != nullptr; }

// Gives null until thread support has been switched on.
KivEnvMutex* KivGetGlobalEnvMutex() { return globalEnvMutex.load(std::memory_order_acquire); }

FirstKivThread* KivGetFirstThread() { return firstThread.load(std::memory_order_acquire); }
