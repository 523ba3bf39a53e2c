/*
 * Checks the two mutex classes, their lock guard, the global thread support and the thread
 * description object. KivMutex refuses a second lock by its holder, while KivEnvMutex counts
 * nested locks and is free after the last unlock. Both refuse an unlock by a thread that does not
 * hold them. Tests with several threads join them before reading the results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kiv/mutex.h"
#include "kiv/thread.h"
#include "modelling_test_support.h"

namespace {

// Runs `f` on another thread and waits for it.
template <class F>
void onOtherThread(F f) {
  // The thread copies the callable, but lambdas that capture by reference still use the caller's
  // variables; joining before the return keeps those alive. An exception must not leave the
  // callable, as it would terminate the program.
  std::thread t(f);
  t.join();
}

using kiv_test::messageOf;

}  // namespace

TEST(KivMutexTest, SecondLockByHolderRaisesWithoutBlocking) {
  KivMutex m;
  m.lock();
  EXPECT_TRUE(m.isLockedByCaller());
  // The second lock has to raise: if it blocked, the holder would wait for itself and the test
  // would hang.
  EXPECT_EQ(messageOf<KivMutexDeadlock>([&] { m.lock(); }), "Mutex already locked");
  // Still held once: one unlock frees it.
  EXPECT_TRUE(m.isLockedByCaller());
  m.unlock();
  EXPECT_FALSE(m.isLockedByCaller());
  EXPECT_EQ(messageOf<KivMutexNotOwner>([&] { m.unlock(); }), "Not owner of the mutex");
}

TEST(KivMutexTest, UnlockByOtherThreadRaisesAndKeepsTheHoldersLock) {
  KivMutex m;
  m.lock();
  std::string message;
  // Starts as true, so a false result must have been written by the other thread.
  bool lockedSeenThere = true;
  onOtherThread([&] {
    lockedSeenThere = m.isLockedByCaller();
    message = messageOf<KivMutexNotOwner>([&] { m.unlock(); });
  });
  EXPECT_FALSE(lockedSeenThere);
  EXPECT_EQ(message, "Not owner of the mutex");
  EXPECT_TRUE(m.isLockedByCaller());
  m.unlock();
}

TEST(KivMutexTest, OtherThreadWaitsUntilReleased) {
  KivMutex m;
  m.lock();
  std::atomic<bool> trying{false};
  std::atomic<bool> acquired{false};
  std::thread t([&] {
    // Set before the lock call, so the main thread knows that the attempt is about to start.
    trying = true;
    m.lock();
    acquired = true;
    m.unlock();
  });
  while (!trying) std::this_thread::yield();
  // Gives the other thread time to reach the lock. With a working mutex the check below holds for
  // any timing, as acquired cannot be set while this thread holds the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load());
  m.unlock();
  t.join();
  EXPECT_TRUE(acquired.load());
}

// Each error is caught through one of its bases and has to keep its message there.
TEST(KivMutexTest, ExceptionHierarchy) {
  try {
    throw KivMutexDeadlock();
  } catch (const KivMutexProblem& e) {
    EXPECT_STREQ(e.getMessage(), "Mutex already locked");
  }
  try {
    throw KivMutexNotOwner();
  } catch (const KivAgentError& e) {
    EXPECT_STREQ(e.getMessage(), "Not owner of the mutex");
  }
  try {
    throw KivAgentError("given");
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "given");
  }
}

// The nesting goes 1, 2, then 1 after the first unlock, where a waiting thread must still be kept
// out, and 0 after the second.
TEST(KivEnvMutexTest, RecursiveLockReleasedByLastUnlockOnly) {
  KivEnvMutex m;
  m.lock();
  m.lock();
  EXPECT_EQ(m.getNesting(), 2);
  m.unlock();
  EXPECT_EQ(m.getNesting(), 1);
  EXPECT_TRUE(m.isLockedByCaller());
  // Still held: another thread cannot take it until the second unlock.
  std::atomic<bool> acquired{false};
  std::atomic<bool> trying{false};
  std::thread t([&] {
    trying = true;
    m.lock();
    acquired = true;
    m.unlock();
  });
  while (!trying) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load());
  m.unlock();
  t.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(m.getNesting(), 0);
  EXPECT_FALSE(m.isLockedByCaller());
}

TEST(KivEnvMutexTest, UnlockByNonHolderRaisesAndChangesNothing) {
  KivEnvMutex m;
  m.lock();
  std::string message;
  // The exception is caught on the thread that raises it, and just its text is carried back.
  onOtherThread([&] { message = messageOf<KivMutexNotOwner>([&] { m.unlock(); }); });
  EXPECT_EQ(message, "Not owner of the mutex");
  EXPECT_EQ(m.getNesting(), 1);
  EXPECT_TRUE(m.isLockedByCaller());
  m.unlock();
  // Unlocking a free mutex is refused the same way.
  EXPECT_EQ(messageOf<KivMutexNotOwner>([&] { m.unlock(); }), "Not owner of the mutex");
  EXPECT_EQ(m.getNesting(), 0);
}

TEST(KivEnvMutexTest, GuardsSharedCounterAcrossThreads) {
  KivEnvMutex m;
  // A plain integer on purpose: the total of 4 times 2000, or 8000, relies on the mutex alone.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        // The guards are destroyed in reverse order, so the mutex becomes free when outer goes,
        // after the increment.
        KivEnvMutexLock outer(&m);
        KivEnvMutexLock inner(&m);  // recursive per thread
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
  EXPECT_EQ(m.getNesting(), 0);
}

TEST(KivEnvMutexTest, LockGuardReleasesOnException) {
  KivEnvMutex m;
  try {
    // Destroyed while the exception unwinds, before the handler runs.
    KivEnvMutexLock lock(&m);
    throw KivWrongUsage("inside");
  } catch (const KivWrongUsage&) {
  }
  EXPECT_FALSE(m.isLockedByCaller());
  EXPECT_EQ(m.getNesting(), 0);
  // A null mutex and the base class lock nothing.
  KivEnvMutexLock none(nullptr);
  KivBaseEnvMutex base;
  base.lock();
  base.unlock();
  // One unlock more than there were locks, which the base class accepts where KivEnvMutex would
  // raise.
  base.unlock();
}

TEST(ThreadSupportTest, InitTwiceMakesOneGlobalMutex) {
  initThreadSupport();
  ASSERT_TRUE(hasThreadSupport());
  KivEnvMutex* first = KivGetGlobalEnvMutex();
  ASSERT_NE(first, nullptr);
  FirstKivThread* firstThread = KivGetFirstThread();
  ASSERT_NE(firstThread, nullptr);
  // Neither a repeated call nor one from another thread may replace the two objects fetched above.
  initThreadSupport();
  onOtherThread([] { initThreadSupport(); });
  EXPECT_EQ(KivGetGlobalEnvMutex(), first);
  EXPECT_EQ(KivGetFirstThread(), firstThread);
  // The global mutex is recursive per thread.
  first->lock();
  first->lock();
  first->unlock();
  EXPECT_TRUE(first->isLockedByCaller());
  first->unlock();
  EXPECT_FALSE(first->isLockedByCaller());
}

TEST(ThreadSupportTest, ConcurrentInitMakesOneGlobalMutex) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes to its own slot and nothing is
  // reallocated; no lock is needed.
  std::vector<KivEnvMutex*> seen(4, nullptr);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&seen, i] {
      initThreadSupport();
      seen[i] = KivGetGlobalEnvMutex();
    });
  for (auto& t : threads) t.join();
  for (KivEnvMutex* m : seen) EXPECT_EQ(m, seen[0]);
  EXPECT_NE(seen[0], nullptr);
}

namespace {
// A concrete KivThread that counts its runs. A plain int is enough, since run is called directly
// on the test's thread.
class RecordingThread : public KivThread {
public:
  void run() override { ++runs; }
  int runs = 0;
};
}  // namespace

// The id is that of the thread on which the object is constructed; making the object starts no
// thread.
TEST(KivThreadTest, DescribesTheCreatingThread) {
  RecordingThread here;
  EXPECT_EQ(here.getThreadId(), std::this_thread::get_id());
  std::thread::id otherId;
  std::thread::id recorded;
  onOtherThread([&] {
    otherId = std::this_thread::get_id();
    RecordingThread there;
    // Copied out because the object is gone when the lambda returns.
    recorded = there.getThreadId();
  });
  EXPECT_EQ(recorded, otherId);
  here.getMutex().lock();
  EXPECT_TRUE(here.getMutex().isLockedByCaller());
  here.getMutex().unlock();
  here.run();
  EXPECT_EQ(here.runs, 1);
}
