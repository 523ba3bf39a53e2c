// Thread descriptors of the modelling layer.
#pragma once

#include <thread>

#include "kiv/mutex.h"

// Descriptor of a thread: a mutex and the identity of the thread that made the descriptor.
class KivThread {
public:
  // Describes the calling thread.
  KivThread();
  KivThread(const KivThread&) = delete;
  KivThread& operator=(const KivThread&) = delete;

  virtual void run() = 0;
  virtual ~KivThread();

  std::thread::id getThreadId() const { return thread_; }
  KivMutex& getMutex() { return mutex_; }

private:
  KivMutex mutex_;
  std::thread::id thread_;
};

// The descriptor of the thread that switched thread support on; run does nothing.
class FirstKivThread : public KivThread {
public:
  FirstKivThread() = default;
  ~FirstKivThread() override;
  void run() override;
};

// The descriptor of the first thread, or null before thread support is on. Never deleted.
FirstKivThread* KivGetFirstThread();
