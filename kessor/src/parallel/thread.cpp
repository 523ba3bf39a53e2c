// The thread layer over the standard library.
#include "zovp/parallel/thread.h"

#include <atomic>
#include <system_error>
#include <vector>

#include "zovp/solver/cp.h"

namespace {
std::atomic<std::int32_t> nextSlot{0};
thread_local std::vector<void*> slots;
}  // namespace

ZovThreadKey* ZovThreadKey::create(Destructor destructor) { return new ZovThreadKey(nextSlot++, destructor); }

void* ZovThreadKey::get() const {
  const auto i = static_cast<std::size_t>(slot_);
  return i < slots.size() ? slots[i] : nullptr;
}

void ZovThreadKey::set(void* value) const {
  const auto i = static_cast<std::size_t>(slot_);
  if (i >= slots.size()) slots.resize(i + 1, nullptr);
  slots[i] = value;
}

ZovThreadKey* const ZovCurrentThreadKey = ZovThreadKey::create(nullptr);
ZovThreadKey* const ZovWorkerThreadKey = ZovThreadKey::create(nullptr);

// ---------------------------------------------------------------------------------------------
// Wake-up events

void ZovWakeUpEvent::set() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = true;
  }
  // Outside the lock: the woken thread does not block on it at once. The event is its thread's
  // record, which lives until that thread has been joined, after this call.
  signal_.notify_one();
}

void ZovWakeUpEvent::wait() {
  std::unique_lock<std::mutex> guard(mutex_);
  signal_.wait(guard, [this] { return signalled_; });
  signalled_ = false;
}

// ---------------------------------------------------------------------------------------------
// Thread records

ZovThreadBase::ZovThreadBase() = default;
ZovThreadBase::~ZovThreadBase() = default;

void ZovThreadBase::setKeyValue(ZovThreadKey* key, void* value) {
  keys_.insert(key);
  key->set(value);
}

void ZovThreadBase::runKeyDestructors() {
  while (!keys_.empty()) {
    ZovThreadKey* key = *keys_.begin();
    void* value = key->get();
    keys_.erase(keys_.begin());
    if (key->getDestructor()) key->getDestructor()(value);
  }
}

ZovThreadBase* ZovCurrentThread() {
  if (auto* record = static_cast<ZovThreadBase*>(ZovCurrentThreadKey->get())) return record;
  auto* record = new ZovThreadBase;
  record->id_ = static_cast<std::int64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
  record->setKeyValue(ZovCurrentThreadKey, record);
  return record;
}

bool ZovHasCurrentThread() { return ZovCurrentThreadKey->get() != nullptr; }

void ZovReleaseCurrentThread() {
  auto* record = static_cast<ZovThreadBase*>(ZovCurrentThreadKey->get());
  ZovCurrentThreadKey->set(nullptr);
  delete record;
}

void ZovSetThreadValue(ZovThreadKey* key, void* value) { ZovCurrentThread()->setKeyValue(key, value); }

ZovThread::~ZovThread() { join(); }

void ZovThread::join() {
  if (handle_.joinable()) handle_.join();
  id_ = -1;
}

void ZovThread::entry(ZovThread* thread) {
  thread->setKeyValue(ZovCurrentThreadKey, thread);
  thread->function_(thread->argument_);
  thread->runKeyDestructors();
  ZovCurrentThreadKey->set(nullptr);
}

void ZovThreadStart(ZovThread* thread, void (*function)(void*), const ZovThreadAttributes& attributes, void* argument) {
  thread->function_ = function;
  thread->argument_ = argument;
  thread->joinable_ = attributes.joinable;
  try {
    thread->handle_ = std::thread(&ZovThread::entry, thread);
  } catch (const std::system_error&) {
    throw KivCP::Exception("Cannot create a thread");
  }
  thread->started_ = true;
  thread->id_ = static_cast<std::int64_t>(std::hash<std::thread::id>()(thread->handle_.get_id()));
  if (!thread->joinable_) thread->handle_.detach();
}

// ---------------------------------------------------------------------------------------------
// Condition, barrier

void ZovCondition::block(std::mutex& mutex) {
  ZovThreadBase* self = ZovCurrentThread();
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    self->nextWaiter = nullptr;
    if (last_)
      last_->nextWaiter = self;
    else
      first_ = self;
    last_ = self;
    waiterCount_.fetch_add(1, std::memory_order_relaxed);
    // Queued before the mutex goes: a broadcast from now on wakes this thread.
    mutex.unlock();
  }
  self->getWakeUpEvent().wait();
  waiterCount_.fetch_sub(1, std::memory_order_relaxed);
}

void ZovCondition::wait(std::mutex& mutex) {
  block(mutex);
  mutex.lock();
}

void ZovCondition::waitAndRelease(std::mutex& mutex) { block(mutex); }

void ZovCondition::broadcast() {
  std::lock_guard<std::mutex> guard(queueLock_);
  while (first_) {
    ZovThreadBase* waiter = first_;
    first_ = waiter->nextWaiter;
    waiter->nextWaiter = nullptr;
    waiter->getWakeUpEvent().set();
  }
  last_ = first_;
}

void ZovBarrier::wait() {
  mutex_.lock();
  if (--remaining_ == 0) {
    remaining_ = parties_;
    condition_.broadcast();
    mutex_.unlock();
  } else {
    // The waiter would only release the mutex on waking: it leaves without it.
    condition_.waitAndRelease(mutex_);
  }
}
