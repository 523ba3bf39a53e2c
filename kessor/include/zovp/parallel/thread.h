// The thread layer of the parallel search: thread records and thread-local keys, thread start and
// join, a condition variable built from per-thread wake-up events, the monitor (mutex plus
// condition) and the barrier. Written over the standard library's threads, mutexes, condition
// variables and atomic waits; a thread that cannot be made raises KivCP::Exception.
//
// The platform threads are kept: a started thread runs on an idle platform thread of the process
// when one waits, else on a new one, which waits for the next start once its run has ended (a few
// seconds at most, then it ends). Each run sees what a new thread would: the starting thread's
// floating-point environment and no thread-local key values.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

// One thread-local key: a slot index and an optional destructor of the values stored in it.
class ZovThreadKey {
public:
  using Destructor = void (*)(void*);
  static ZovThreadKey* create(Destructor destructor);
  std::int32_t getSlot() const { return slot_; }
  Destructor getDestructor() const { return destructor_; }
  // The calling thread's value of this key (null when none was stored).
  void* get() const;
  // Stores the calling thread's value without recording the key in its thread record.
  void set(void* value) const;

private:
  ZovThreadKey(std::int32_t slot, Destructor destructor) : slot_(slot), destructor_(destructor) {}
  std::int32_t slot_;
  Destructor destructor_;
};

// The two keys of the process: the calling thread's record, and the worker running there.
extern ZovThreadKey* const ZovCurrentThreadKey;
extern ZovThreadKey* const ZovWorkerThreadKey;

// An auto-reset event: set wakes one wait (or the next one), then it is clear again.
class ZovWakeUpEvent {
public:
  void set();
  void wait();

private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool signalled_ = false;
};

class ZovThreadBase {
public:
  ZovThreadBase();
  ZovThreadBase(const ZovThreadBase&) = delete;
  ZovThreadBase& operator=(const ZovThreadBase&) = delete;
  virtual ~ZovThreadBase();

  // Stores the value under the key for the calling thread, the key joining this record's set.
  void setKeyValue(ZovThreadKey* key, void* value);
  // Takes every key out of the set, calling its destructor with the calling thread's value.
  void runKeyDestructors();
  std::int64_t getId() const { return id_; }
  bool isJoinable() const { return joinable_; }
  ZovWakeUpEvent& getWakeUpEvent() { return wakeUp_; }
  ZovThreadBase* nextWaiter = nullptr;

protected:
  friend void ZovThreadStart(class ZovThread*, void (*)(void*), const struct ZovThreadAttributes&, void*);
  friend ZovThreadBase* ZovCurrentThread();
  std::int64_t id_ = -1;
  std::set<ZovThreadKey*> keys_;
  void (*function_)(void*) = nullptr;
  void* argument_ = nullptr;
  bool joinable_ = true;
  ZovWakeUpEvent wakeUp_;
};

// Thread attributes: the stack size (0 the platform default) and the joinable flag.
struct ZovThreadAttributes {
  std::int64_t stackSize = 0;
  bool joinable = true;
};

class ZovThread : public ZovThreadBase {
public:
  ZovThread() = default;
  ~ZovThread() override;
  virtual void run() = 0;
  // Waits for the thread to end; nothing when it was never started or is joined already.
  void join();
  bool isStarted() const { return started_; }
  ZovThreadAttributes attributes;

  // The end of one run, shared by the thread object and the platform thread that runs it, so that
  // the platform thread may signal it while the object is being joined and deleted.
  struct Completion {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };

private:
  friend void ZovThreadStart(ZovThread*, void (*)(void*), const ZovThreadAttributes&, void*);
  friend struct ZovThreadRun;
  static void entry(ZovThread* thread);
  bool started_ = false;
  std::shared_ptr<Completion> completion_;
};

// The platform threads that wait for a start, and those made since the process began (for tests
// and figures).
std::int64_t ZovIdlePlatformThreads();
std::int64_t ZovPlatformThreadsMade();

// The calling thread's record, made (and stored under ZovCurrentThreadKey) when it has none.
ZovThreadBase* ZovCurrentThread();
bool ZovHasCurrentThread();
// Deletes the calling thread's record made by ZovCurrentThread and clears the key.
void ZovReleaseCurrentThread();
void ZovSetThreadValue(ZovThreadKey* key, void* value);
// Starts the thread on function(argument); KivCP::Exception "Cannot create a thread" when the
// platform refuses.
void ZovThreadStart(ZovThread* thread, void (*function)(void*), const ZovThreadAttributes& attributes, void* argument);

class ZovMonitor;

// Waiters queue their own record, then block on its wake-up event; a broadcast wakes every waiter
// queued before it.
class ZovCondition {
public:
  // The caller holds the mutex; it is released while waiting and held again on return.
  void wait(std::mutex& mutex);
  void broadcast();
  std::int32_t getWaiterCount() const { return waiterCount_.load(std::memory_order_relaxed); }

private:
  // Queues the calling thread, releases the mutex and waits for a broadcast.
  void block(std::mutex& mutex);
  ZovThreadBase* first_ = nullptr;
  ZovThreadBase* last_ = nullptr;
  std::mutex queueLock_;
  // Informational: threads inside a wait.
  std::atomic<std::int32_t> waiterCount_{0};
};

class ZovMonitor {
public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  void wait() { condition_.wait(mutex_); }
  void broadcast() { condition_.broadcast(); }
  std::mutex& getMutex() { return mutex_; }

private:
  std::mutex mutex_;
  ZovCondition condition_;
};

// Holds the monitor's mutex for a scope.
class ZovMonitorLock {
public:
  explicit ZovMonitorLock(ZovMonitor& monitor) : monitor_(monitor) { monitor_.lock(); }
  ZovMonitorLock(const ZovMonitorLock&) = delete;
  ZovMonitorLock& operator=(const ZovMonitorLock&) = delete;
  ~ZovMonitorLock() { monitor_.unlock(); }

private:
  ZovMonitor& monitor_;
};

// A reusable barrier of a fixed number of parties. The last arrival of a cycle releases every
// party of it and readies the barrier for the next cycle.
//
// A party that sleeps through two cycles (a worker of a rendez-vous, while one party, the master,
// runs alone between the cycles) sleeps on a word of its own. A party that ends the second cycle
// with `waitHoldingLast` wakes all of them but the one that last ran on its own processor: that
// one stays asleep until the releasing party sleeps too, and then finds its processor free. Woken
// at once, it would queue behind the releasing party, or be sent to another processor and send
// the party that ran there to a third one, cold caches each time. It is released by the first of
// the others to call `releaseHeld` after the barrier's next arrival (the releasing party's own,
// as a rule, just before it sleeps), or by the arrival after that one, or by itself when it has
// slept 20 ms and nobody has (the others may run no search for that long).
class ZovBarrier {
public:
  explicit ZovBarrier(std::int32_t parties);
  ~ZovBarrier();
  ZovBarrier(const ZovBarrier&) = delete;
  ZovBarrier& operator=(const ZovBarrier&) = delete;
  // Arrives at this cycle and waits for its last arrival.
  void wait() { await(1, false, -1); }
  // The same, but when this arrival ends the cycle, the party of it on this processor stays
  // asleep as said above: a party that calls it must arrive again or have others do so.
  void waitHoldingLast() { await(1, true, -1); }
  // Arrives at this cycle and, as soon as it ends, at the next one, and waits for the end of the
  // next: the same as two waits in a row, without waking up in between. The party given (0 to
  // the parties less one, each used by one thread at a time) may be held back.
  void waitTwice() { await(2, false, -1); }
  void waitTwice(std::int32_t party) { await(2, false, party); }
  // Releases the party held back, once the barrier has had an arrival since. Cheap when there is
  // nothing to release: the running parties call it as often as they like.
  void releaseHeld() {
    std::uint64_t ripe = ripe_.load(std::memory_order_relaxed);
    if (ripe != 0 && ripe_.compare_exchange_strong(ripe, 0, std::memory_order_relaxed)) release(ripe);
  }
  std::int32_t getParties() const { return parties_; }

private:
  struct Party;
  void await(std::uint32_t cycles, bool holdLast, std::int32_t party);
  // A held party and its cycle, as one word: the party plus one in the low half.
  void release(std::uint64_t held);
  std::mutex mutex_;
  // Cycles ended so far.
  std::uint32_t generation_ = 0;
  // The last ended cycle of each parity: the parties waiting without a word of their own sleep on
  // the word of the cycle they wait for, so that the end of a cycle wakes only those waiting for
  // it.
  std::atomic<std::uint32_t> ended_[2] = {0, 0};
  // The parties with words of their own.
  Party* own_ = nullptr;
  // The party held back (0: none), the arrivals since, and the same once it may be released.
  std::uint64_t held_ = 0;
  std::int32_t arrivalsSinceHeld_ = 0;
  std::atomic<std::uint64_t> ripe_{0};
  // Arrivals still awaited in this cycle, and parties already arrived at the next one.
  std::int32_t remaining_;
  std::int32_t carried_ = 0;
  std::int32_t parties_;
};
