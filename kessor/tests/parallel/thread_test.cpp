// The thread layer under stress with fixed iteration counts: broadcasts, waits, barriers, keys.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cfenv>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "zovp/parallel/thread.h"

namespace {

class FunctionThread final : public ZovThread {
public:
  template <class F>
  explicit FunctionThread(F f) : body_(f) {}
  // The run calls the body: it ends before the body goes.
  ~FunctionThread() override { join(); }
  void run() override { body_(); }
  static void entry(void* self) { static_cast<FunctionThread*>(self)->run(); }
  void start() { ZovThreadStart(this, &entry, attributes, this); }

private:
  std::function<void()> body_;
};

TEST(ThreadLayer, ABroadcastWithoutWaiterIsLostAndTheNextWaitTakesTheNextBroadcast) {
  ZovMonitor monitor;
  monitor.broadcast();
  std::atomic<int> stage{0};
  FunctionThread waiter([&] {
    monitor.lock();
    stage = 1;
    while (stage != 2) monitor.wait();
    stage = 3;
    monitor.unlock();
  });
  waiter.start();
  // The waiter blocks until a broadcast made after its wait began.
  for (;;) {
    monitor.lock();
    const bool waiting = stage == 1;
    if (waiting) {
      stage = 2;
      monitor.broadcast();
    }
    monitor.unlock();
    if (waiting) break;
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_EQ(stage, 3);
  ZovReleaseCurrentThread();
}

TEST(ThreadLayer, ABroadcastBetweenQueueingAndWaitingWakesTheWaiter) {
  // Many rounds of a waiter and a broadcaster racing: every round ends.
  ZovMonitor monitor;
  int round = 0;
  int seen = 0;
  FunctionThread waiter([&] {
    monitor.lock();
    for (int r = 1; r <= 2000; ++r) {
      while (round < r) monitor.wait();
      seen = r;
      monitor.broadcast();
    }
    monitor.unlock();
  });
  waiter.start();
  monitor.lock();
  for (int r = 1; r <= 2000; ++r) {
    round = r;
    monitor.broadcast();
    while (seen < r) monitor.wait();
  }
  monitor.unlock();
  waiter.join();
  EXPECT_EQ(seen, 2000);
  ZovReleaseCurrentThread();
}

TEST(ThreadLayer, ABarrierLetsEveryPartyThroughAndServesTheNextCycle) {
  for (int parties : {1, 2, 5}) {
    ZovBarrier barrier(parties);
    constexpr int Cycles = 300;
    std::vector<std::atomic<int>> passed(Cycles), arrived(Cycles);
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int p = 0; p < parties; ++p) {
      threads.push_back(std::make_unique<FunctionThread>([&, parties] {
        for (int c = 0; c < Cycles; ++c) {
          arrived[c]++;
          barrier.wait();
          // Nobody leaves cycle c's wait before every party has arrived at it.
          EXPECT_EQ(arrived[c].load(), parties);
          // Nobody is in cycle c + 1 before everybody has left cycle c's wait.
          passed[c]++;
          EXPECT_LE(passed[c].load(), parties);
        }
      }));
      threads.back()->start();
    }
    for (auto& t : threads) t->join();
    for (int c = 0; c < Cycles; ++c) EXPECT_EQ(passed[c], parties) << c;
  }
}

// The rendez-vous of the synchronized search: one party (the master) waits twice, each of the
// others sleeps through both cycles at once; with every party sleeping through both, the second
// cycle ends with the first. As the synchronized search makes it, the others sleep on words of
// their own and the master leaves each rendez-vous but the last holding back the party that ran
// on its processor; between rendez-vous the others either call releaseHeld while they work or do
// not (then the arrival after the master's releases it), or wait for each other before they go
// on (then only the one held back can release itself). All on one processor, every party ran on
// the master's processor, so that one is held back at every rendez-vous.
TEST(ThreadLayer, ABarrierWaitThroughTwoCyclesLetsTheSinglePartyRunAloneBetweenThem) {
  struct Case {
    int parties;
    bool firstWaitsTwice;  // every party sleeps through both cycles
    bool holding = false;  // words of their own, the master holding one back
    bool poll = false;
    bool oneProcessor = false;
    bool waitForEachOther = false;
  };
  for (const Case c :
       {Case{1, false}, Case{1, true}, Case{2, false}, Case{5, false}, Case{5, true}, Case{2, false, true, true, true},
        Case{3, false, true, true, true}, Case{3, false, true, false, true}, Case{5, false, true, true, true},
        Case{5, false, true, false, true}, Case{5, false, true, true, false}, Case{5, false, true, false, false},
        Case{3, false, true, false, true, true}, Case{5, false, true, false, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.parties << " parties, all twice " << c.firstWaitsTwice << ", holding "
                                    << c.holding << ", poll " << c.poll << ", one processor " << c.oneProcessor
                                    << ", waiting for each other " << c.waitForEachOther);
    ZovBarrier barrier(c.parties);
    // A party that only releases itself does so after a while: fewer rounds.
    const int Rounds = c.waitForEachOther ? 10 : 300;
    std::vector<std::atomic<int>> arrived(Rounds), left(Rounds), woken(Rounds);
    std::vector<int> written(Rounds, -1);
    cpu_set_t one;
    CPU_ZERO(&one);
    if (c.oneProcessor) {
      cpu_set_t mask;
      ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
      for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &mask)) {
          CPU_SET(i, &one);
          break;
        }
    }
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int p = 0; p < c.parties; ++p) {
      threads.push_back(std::make_unique<FunctionThread>([&, p, c] {
        if (c.oneProcessor) pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        for (int r = 0; r < Rounds; ++r) {
          arrived[r]++;
          if (p == 0 && !c.firstWaitsTwice) {
            barrier.wait();
            EXPECT_EQ(arrived[r].load(), c.parties);
            // Alone between the cycles: nobody has left this round, everybody the one before.
            EXPECT_EQ(left[r].load(), 0);
            if (r > 0) {
              EXPECT_EQ(left[r - 1].load(), c.parties);
            }
            written[static_cast<std::size_t>(r)] = 7 * r;
            // The last rendez-vous holds nobody back: nobody arrives after it.
            if (c.holding && r + 1 < Rounds)
              barrier.waitHoldingLast();
            else
              barrier.wait();
          } else {
            if (c.holding)
              barrier.waitTwice(p);
            else
              barrier.waitTwice();
            EXPECT_EQ(arrived[r].load(), c.parties);
            if (!c.firstWaitsTwice) {
              EXPECT_EQ(written[static_cast<std::size_t>(r)], 7 * r);
            }
            woken[r]++;
            if (c.waitForEachOther)
              while (woken[r].load() < c.parties - 1) std::this_thread::yield();
            if (c.poll)
              for (int k = 0; k < 50; ++k) {
                barrier.releaseHeld();
                std::this_thread::yield();
              }
          }
          left[r]++;
        }
      }));
      threads.back()->start();
    }
    for (auto& t : threads) t->join();
    for (int r = 0; r < Rounds; ++r) EXPECT_EQ(left[r], c.parties) << c.parties << " " << r;
  }
}

TEST(ThreadLayer, KeysHoldOneValuePerThreadAndTheirDestructorsRunAtThreadEnd) {
  static std::atomic<int> destroyed{0};
  destroyed = 0;  // the counter outlives one run of the test (--gtest_repeat)
  ZovThreadKey* key = ZovThreadKey::create([](void* v) {
    if (v) destroyed += *static_cast<int*>(v);
  });
  int main = 1, other = 41;
  ZovSetThreadValue(key, &main);
  FunctionThread thread([&] {
    EXPECT_EQ(key->get(), nullptr);
    ZovSetThreadValue(key, &other);
    EXPECT_EQ(key->get(), &other);
    EXPECT_EQ(ZovCurrentThread(), ZovCurrentThreadKey->get());
  });
  thread.start();
  thread.join();
  EXPECT_EQ(destroyed, 41);
  EXPECT_EQ(key->get(), &main);
  ZovSetThreadValue(key, nullptr);
  EXPECT_TRUE(ZovHasCurrentThread());
  ZovCurrentThread()->runKeyDestructors();
  ZovReleaseCurrentThread();
  EXPECT_FALSE(ZovHasCurrentThread());
  delete key;
}

// Yields until a platform thread waits for a start: the one that ran the last joined thread pushes
// itself into the idle list just after its run has ended.
void threadLayerAwaitIdlePlatformThread() {
  while (ZovIdlePlatformThreads() == 0) std::this_thread::yield();
}

TEST(ThreadLayer, StartsInARowRunOnTheWaitingPlatformThreadsAsNewThreadsWould) {
  ZovThreadKey* key = ZovThreadKey::create(nullptr);
  int value = 7;
  const std::int64_t made = ZovPlatformThreadsMade();
  const int mode = std::fegetround();
  constexpr int Starts = 12;
  const int roundings[3] = {FE_UPWARD, FE_DOWNWARD, FE_TONEAREST};
  for (int k = 0; k < Starts; ++k) {
    if (k > 0) threadLayerAwaitIdlePlatformThread();
    const int rounding = roundings[k % 3];
    ASSERT_EQ(std::fesetround(rounding), 0);
    bool clean = false, inherited = false, own = false;
    FunctionThread* self = nullptr;
    FunctionThread thread([&] {
      // Nothing of the earlier runs on this platform thread: no key value, not the worker key.
      clean = key->get() == nullptr && ZovWorkerThreadKey->get() == nullptr;
      inherited = std::fegetround() == rounding;
      own = ZovCurrentThread() == self;
      ZovSetThreadValue(key, &value);
      ZovSetThreadValue(ZovWorkerThreadKey, &value);
      // A run that leaves another rounding mode does not hand it to the next run.
      std::fesetround(FE_TOWARDZERO);
    });
    self = &thread;
    thread.start();
    thread.join();
    std::fesetround(mode);
    EXPECT_TRUE(clean) << k;
    EXPECT_TRUE(inherited) << k;
    EXPECT_TRUE(own) << k;
  }
  // At most the first start made a platform thread; the others took a waiting one (one more only
  // when an idle thread ends between the wait above and the start).
  EXPECT_LE(ZovPlatformThreadsMade() - made, 2);
  EXPECT_EQ(key->get(), nullptr);
  ZovReleaseCurrentThread();
  delete key;
}

TEST(ThreadLayer, ThreadsStartedAtOnceEachRunOnceAndAreJoinedInAnyOrder) {
  // Starts from several starting threads at once, joined first to last and last to first.
  constexpr int Starters = 3, PerStarter = 6;
  std::atomic<int> runs{0};
  std::vector<std::thread> starters;
  for (int s = 0; s < Starters; ++s)
    starters.emplace_back([&, s] {
      for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<FunctionThread>> threads;
        for (int k = 0; k < PerStarter; ++k) {
          threads.push_back(std::make_unique<FunctionThread>([&] { ++runs; }));
          threads.back()->start();
        }
        if ((s + round) % 2 == 0)
          for (auto& t : threads) t->join();
        else
          for (auto t = threads.rbegin(); t != threads.rend(); ++t) (*t)->join();
        // Deleting joined thread objects, and others never joined (their destructors join).
        threads.clear();
        for (int k = 0; k < 2; ++k) {
          FunctionThread unjoined([&] { ++runs; });
          unjoined.start();
        }
      }
      ZovReleaseCurrentThread();
    });
  for (std::thread& t : starters) t.join();
  EXPECT_EQ(runs, Starters * 3 * (PerStarter + 2));
}

}  // namespace
