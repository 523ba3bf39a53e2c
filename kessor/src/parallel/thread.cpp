// The thread layer over the standard library.
#include "zovp/parallel/thread.h"

#include <pthread.h>

#ifdef __linux__
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <climits>
#include <system_error>
#include <vector>

#include "zovp/kernel/manager.h"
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
  if (const std::shared_ptr<Completion> completion = std::move(completion_)) {
    std::unique_lock<std::mutex> guard(completion->mutex);
    completion->ended.wait(guard, [&] { return completion->done; });
  }
  id_ = -1;
}

void ZovThread::entry(ZovThread* thread) {
  thread->setKeyValue(ZovCurrentThreadKey, thread);
  thread->function_(thread->argument_);
  thread->runKeyDestructors();
  ZovCurrentThreadKey->set(nullptr);
}

// One start of a thread object: what the platform thread runs and how it tells the end.
struct ZovThreadRun {
  ZovThread* thread = nullptr;
  std::shared_ptr<ZovThread::Completion> completion;
  std::fenv_t environment{};

  void execute() {
    // As a new thread, the run starts in the starting thread's floating-point environment.
    std::fesetenv(&environment);
    ZovThread::entry(thread);
    // The next run on this platform thread finds no value of an earlier one.
    slots.clear();
    ZovSetWorkerThread(nullptr);
    if (completion) {
      // Signalled under the lock: the joiner cannot leave its wait before this thread has done.
      std::lock_guard<std::mutex> guard(completion->mutex);
      completion->done = true;
      completion->ended.notify_all();
    }
    completion.reset();
    thread = nullptr;
  }
};

namespace {
// A platform thread of the pool: given a run while it waits in the idle list.
struct ThreadPoolMember {
  std::condition_variable wake;
  bool assigned = false;
  ZovThreadRun run;
  std::int64_t id = -1;
};

// The idle platform threads of the process. Never destroyed: a platform thread may still wait on it
// while the process ends.
struct ThreadPool {
  std::mutex mutex;
  std::vector<ThreadPoolMember*> idle;
};

// How long a platform thread waits for the next start, and how many may wait at once.
constexpr auto threadPoolLinger = std::chrono::seconds(5);
constexpr std::size_t threadPoolMaxIdle = 256;

ThreadPool* threadPoolInstance = nullptr;
std::atomic<std::int64_t> threadPoolMade{0};
// The pools a child process left behind at its fork (their threads are not in the child).
std::vector<ThreadPool*>* threadPoolsForgotten = nullptr;

void threadPoolBeforeFork() { threadPoolInstance->mutex.lock(); }
void threadPoolAfterForkInParent() { threadPoolInstance->mutex.unlock(); }
void threadPoolAfterForkInChild() {
  if (!threadPoolsForgotten) threadPoolsForgotten = new std::vector<ThreadPool*>;
  threadPoolsForgotten->push_back(threadPoolInstance);
  threadPoolInstance = new ThreadPool;
}

ThreadPool& threadPool() {
  static const bool made = [] {
    threadPoolInstance = new ThreadPool;
    pthread_atfork(&threadPoolBeforeFork, &threadPoolAfterForkInParent, &threadPoolAfterForkInChild);
    return true;
  }();
  (void)made;
  return *threadPoolInstance;
}

void threadPoolLoop(ThreadPoolMember* self) {
  {
    std::lock_guard<std::mutex> guard(threadPool().mutex);
    self->id = static_cast<std::int64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
  }
  for (;;) {
    ZovThreadRun run;
    {
      std::lock_guard<std::mutex> guard(threadPool().mutex);
      run = std::move(self->run);
      self->run = ZovThreadRun{};
    }
    run.execute();
    ThreadPool& pool = threadPool();
    std::unique_lock<std::mutex> guard(pool.mutex);
    self->assigned = false;
    if (pool.idle.size() >= threadPoolMaxIdle) break;
    pool.idle.push_back(self);
    if (!self->wake.wait_for(guard, threadPoolLinger, [self] { return self->assigned; })) {
      // Not given a run in time: this thread leaves the list and ends.
      for (std::size_t i = 0; i < pool.idle.size(); ++i)
        if (pool.idle[i] == self) {
          pool.idle.erase(pool.idle.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      break;
    }
  }
  delete self;
}
}  // namespace

std::int64_t ZovIdlePlatformThreads() {
  ThreadPool& pool = threadPool();
  std::lock_guard<std::mutex> guard(pool.mutex);
  return static_cast<std::int64_t>(pool.idle.size());
}

std::int64_t ZovPlatformThreadsMade() { return threadPoolMade.load(); }

void ZovThreadStart(ZovThread* thread, void (*function)(void*), const ZovThreadAttributes& attributes, void* argument) {
  thread->function_ = function;
  thread->argument_ = argument;
  thread->joinable_ = attributes.joinable;
  ZovThreadRun run;
  run.thread = thread;
  // A thread that is not joinable is never waited for: only its run holds the end.
  run.completion = std::make_shared<ZovThread::Completion>();
  if (thread->joinable_) thread->completion_ = run.completion;
  std::fegetenv(&run.environment);
  thread->started_ = true;
  ThreadPool& pool = threadPool();
  {
    std::lock_guard<std::mutex> guard(pool.mutex);
    if (!pool.idle.empty()) {
      ThreadPoolMember* member = pool.idle.back();
      pool.idle.pop_back();
      member->run = std::move(run);
      member->assigned = true;
      thread->id_ = member->id;
      member->wake.notify_one();
      return;
    }
  }
  auto* member = new ThreadPoolMember;
  member->run = std::move(run);
  member->assigned = true;
  try {
    std::thread platform(&threadPoolLoop, member);
    thread->id_ = static_cast<std::int64_t>(std::hash<std::thread::id>()(platform.get_id()));
    platform.detach();
    ++threadPoolMade;
  } catch (const std::system_error&) {
    delete member;
    thread->completion_.reset();
    thread->started_ = false;
    throw KivCP::Exception("Cannot create a thread");
  }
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

namespace thread_barrier {
// Sleeps until the word may no longer hold the value seen (a wake-up may also come without a
// change). Straight to the kernel: a party that is to sleep leaves its processor at once, without
// spinning first.
void sleep(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
#ifdef __linux__
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
  word.wait(seen, std::memory_order_acquire);
#endif
}

// The same for at most about the given milliseconds; false when they have passed.
bool sleepFor(std::atomic<std::uint32_t>& word, std::uint32_t seen, int milliseconds) {
#ifdef __linux__
  const timespec limit{0, milliseconds * 1000000L};
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0) ==
             0 ||
         errno != ETIMEDOUT;
#else
  (void)milliseconds;
  word.wait(seen, std::memory_order_acquire);
  return true;
#endif
}

// How long a party with a word of its own sleeps before it looks whether it is the one held back
// and nobody has released it: a rare bound, the others release it within microseconds.
constexpr int heldLookPeriod = 20;

// The processor the calling thread runs on, -1 when it cannot be told.
int processor() {
#ifdef __linux__
  return sched_getcpu();
#else
  return -1;
#endif
}

void wakeAll(std::atomic<std::uint32_t>& word) {
#ifdef __linux__
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
  word.notify_all();
#endif
}
}  // namespace thread_barrier

// A party with a word of its own: the cycle it waits for, the last cycle it may leave, which it
// sleeps on, and the processor it arrived from. One cache line each: the parties write theirs as
// they arrive.
struct alignas(64) ZovBarrier::Party {
  std::atomic<std::uint32_t> released{0};
  std::uint32_t target = 0;
  bool waiting = false;
  int processor = -1;
};

ZovBarrier::ZovBarrier(std::int32_t parties)
    : own_(new Party[static_cast<std::size_t>(parties > 0 ? parties : 1)]), remaining_(parties), parties_(parties) {}

ZovBarrier::~ZovBarrier() { delete[] own_; }

void ZovBarrier::await(std::uint32_t cycles, bool holdLast, std::int32_t party) {
  std::uint32_t target;
  std::uint32_t last = 0;
  std::uint32_t endedHere = 0;
  // The party held back that this arrival releases (0: none).
  std::uint64_t releases = 0;
  // The first arrival since a party was held back lets the others release it, once this one is
  // about to sleep.
  std::uint64_t ripens = 0;
  Party* self = party >= 0 ? &own_[party] : nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (held_ != 0 && ++arrivalsSinceHeld_ == 1) {
      ripens = held_;
    } else if (held_ != 0) {
      releases = held_;
      held_ = 0;
      ripe_.store(0, std::memory_order_relaxed);
    }
    target = generation_ + cycles;
    if (cycles == 2) ++carried_;
    if (self) {
      self->target = target;
      self->waiting = true;
      self->processor = thread_barrier::processor();
    }
    if (--remaining_ == 0) {
      // The next cycle starts with the parties that have already arrived at it; when they are all
      // of them, it ends at once.
      endedHere = 1;
      remaining_ = parties_ - carried_;
      carried_ = 0;
      if (remaining_ == 0) {
        endedHere = 2;
        remaining_ = parties_;
      }
      // A party is held back only when another one is woken with it, which arrives again.
      const int here = holdLast && parties_ >= 3 ? thread_barrier::processor() : -1;
      for (std::uint32_t k = 0; k < endedHere; ++k) {
        const std::uint32_t g = ++generation_;
        ended_[g & 1].store(g, std::memory_order_release);
        for (std::int32_t p = 0; p < parties_; ++p) {
          Party& other = own_[p];
          if (!other.waiting || other.target != g) continue;
          other.waiting = false;
          if (here >= 0 && other.processor == here && held_ == 0 && &other != self) {
            held_ = (static_cast<std::uint64_t>(g) << 32) | static_cast<std::uint64_t>(p + 1);
            arrivalsSinceHeld_ = 0;
            continue;
          }
          other.released.store(g, std::memory_order_release);
          thread_barrier::wakeAll(other.released);
        }
      }
      last = generation_;
    }
  }
  for (std::uint32_t k = 0; k < endedHere; ++k) thread_barrier::wakeAll(ended_[(last - k) & 1]);
  if (releases != 0) release(releases);
  std::atomic<std::uint32_t>& word = self ? self->released : ended_[target & 1];
  // Late, a party released already or by the arrival after this one: releasing it again does
  // nothing.
  if (ripens != 0) ripe_.store(ripens, std::memory_order_relaxed);
  for (;;) {
    const std::uint32_t seen = word.load(std::memory_order_acquire);
    if (static_cast<std::int32_t>(seen - target) >= 0) break;
    if (!self) {
      thread_barrier::sleep(word, seen);
    } else if (!thread_barrier::sleepFor(word, seen, thread_barrier::heldLookPeriod)) {
      // Held back longer than the others should take to release it: released by itself.
      std::lock_guard<std::mutex> guard(mutex_);
      const auto mine = static_cast<std::uint64_t>(party + 1);
      if (held_ != 0 && (held_ & 0xffffffffu) == mine) {
        word.store(static_cast<std::uint32_t>(held_ >> 32), std::memory_order_release);
        held_ = 0;
        ripe_.store(0, std::memory_order_relaxed);
      }
    }
  }
}

void ZovBarrier::release(std::uint64_t held) {
  const auto cycle = static_cast<std::uint32_t>(held >> 32);
  std::atomic<std::uint32_t>& word = own_[static_cast<std::uint32_t>(held) - 1].released;
  std::uint32_t seen = word.load(std::memory_order_relaxed);
  while (static_cast<std::int32_t>(seen - cycle) < 0)
    if (word.compare_exchange_weak(seen, cycle, std::memory_order_release, std::memory_order_relaxed)) {
      thread_barrier::wakeAll(word);
      return;
    }
}
