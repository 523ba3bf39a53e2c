// Mutexes of the modelling layer: an owner-checked lock, the recursive environment mutex and the
// process-wide switch that turns thread support (the global environment mutex) on.
#pragma once

#include <mutex>
#include <thread>

#include "kiv/exception.h"
#include "kiv/types.h"

// Error of the threading layer; carries only its message.
class KivAgentError : public KivException {
public:
  explicit KivAgentError(const char* message = nullptr, KivBool copy = 0);
  KivAgentError(const KivAgentError&) = default;
  KivAgentError& operator=(const KivAgentError&) = default;
  ~KivAgentError() override;
};

// Misuse of a mutex.
class KivMutexProblem : public KivAgentError {
public:
  explicit KivMutexProblem(const char* message = nullptr, KivBool copy = 0);
  KivMutexProblem(const KivMutexProblem&) = default;
  KivMutexProblem& operator=(const KivMutexProblem&) = default;
  ~KivMutexProblem() override;
};

// "Mutex already locked": a thread locked a mutex it already holds.
class KivMutexDeadlock : public KivMutexProblem {
public:
  KivMutexDeadlock();
  KivMutexDeadlock(const KivMutexDeadlock&) = default;
  KivMutexDeadlock& operator=(const KivMutexDeadlock&) = default;
  ~KivMutexDeadlock() override;
};

// "Not owner of the mutex": a thread released a mutex it does not hold.
class KivMutexNotOwner : public KivMutexProblem {
public:
  KivMutexNotOwner();
  KivMutexNotOwner(const KivMutexNotOwner&) = default;
  KivMutexNotOwner& operator=(const KivMutexNotOwner&) = default;
  ~KivMutexNotOwner() override;
};

// A lock that knows its owner: not recursive (a second lock by the holder raises
// KivMutexDeadlock instead of waiting) and only its holder may release it (KivMutexNotOwner).
class KivMutex {
public:
  KivMutex();
  ~KivMutex();
  KivMutex(const KivMutex&) = delete;
  KivMutex& operator=(const KivMutex&) = delete;

  // Waits while another thread holds the lock.
  void lock();
  void unlock();
  // True when the lock is held by the calling thread.
  bool isLockedByCaller() const;

private:
  mutable std::mutex guard_;  // protects owner_ and locked_
  std::mutex lock_;           // the lock itself
  std::thread::id owner_;
  int locked_ = 0;
};

// Interface of environment mutexes: lock and unlock do nothing here.
class KivBaseEnvMutex {
public:
  KivBaseEnvMutex() = default;
  KivBaseEnvMutex(const KivBaseEnvMutex&) = delete;
  KivBaseEnvMutex& operator=(const KivBaseEnvMutex&) = delete;
  virtual void lock();
  virtual void unlock();
  virtual ~KivBaseEnvMutex();
};

// A mutex that is recursive per thread: the holder may lock it again, and each lock needs one
// unlock. Unlock by a thread that does not hold it raises KivMutexNotOwner and changes nothing.
class KivEnvMutex : public KivBaseEnvMutex {
public:
  KivEnvMutex();
  ~KivEnvMutex() override;

  void lock() override;
  void unlock() override;

  // Number of lock calls not yet matched by unlock.
  KivInt getNesting() const;
  // True when the calling thread holds the mutex.
  bool isLockedByCaller() const { return outer_.isLockedByCaller(); }

private:
  KivMutex outer_;                 // held by the owning thread for the whole nesting
  mutable KivMutex counterGuard_;  // protects nesting_
  KivInt nesting_ = 0;
};

// Locks an environment mutex (when there is one) for the lifetime of the guard; the mutex is
// released also when an exception leaves the scope.
class KivEnvMutexLock {
public:
  explicit KivEnvMutexLock(KivBaseEnvMutex* mutex) : mutex_(mutex) {
    if (mutex_ != nullptr) mutex_->lock();
  }
  ~KivEnvMutexLock() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  KivEnvMutexLock(const KivEnvMutexLock&) = delete;
  KivEnvMutexLock& operator=(const KivEnvMutexLock&) = delete;

private:
  KivBaseEnvMutex* mutex_;
};

// Switches thread support on for the process: registers the running thread as the first thread
// and creates the global environment mutex. Does nothing when thread support is already on.
void initThreadSupport();
// True when the global environment mutex exists.
bool hasThreadSupport();
// The global environment mutex, or null before thread support is on. Never deleted.
KivEnvMutex* KivGetGlobalEnvMutex();
