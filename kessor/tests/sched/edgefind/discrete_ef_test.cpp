#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "discrete_support.h"

namespace discrete_ef_test {

constexpr std::uint64_t kEfN2 = 1u << 10, kEfTree = 1u << 11, kNfTree = 1u << 22, kNfN3 = 1u << 23,
                        kSimpleTt = 1u << 24, kTtTree = 1u << 25, kTtN2 = 1u << 26;

struct DiscreteClass {
  const char* name;
  std::uint64_t mask;
};
const DiscreteClass kDiscreteClasses[] = {{"edge finding n2", kEfN2},
                                          {"edge finding tree", kEfTree},
                                          {"not-first/not-last tree", kNfTree},
                                          {"not-first/not-last n3", kNfN3},
                                          {"simple timetable edge finding", kSimpleTt},
                                          {"timetable edge finding tree", kTtTree},
                                          {"timetable edge finding n2", kTtN2},
                                          {"edge finding and not-first/not-last", kEfTree | kNfTree},
                                          {"timetable edge finding and not-first/not-last", kTtN2 | kNfN3}};

// ---------------------------------------------------------------------------------------------
// The worked examples, forward and mirrored

struct DiscreteExample {
  const char* name;
  std::uint64_t mask;
  std::int64_t capacity;
  std::vector<EfTask> tasks;
  // The windows [est, lct) after the first propagation; an empty interval is marked (-1, -1).
  std::vector<std::pair<std::int64_t, std::int64_t>> windows;
  // Set: the windows after one sweep of this run operation (forward and mirrored) rather than
  // after the first propagation.
  void (*sweep)(ZovsEFTaskTableI*) = nullptr;
};

void discreteSimpleTtSweep(ZovsEFTaskTableI* t) { t->runSimpleTimetableEdgeFinding(); }
void discreteTtTreeSweep(ZovsEFTaskTableI* t) { t->runTimetableEdgeFindingCNLogN(); }
void discreteTtN2Sweep(ZovsEFTaskTableI* t) {
  bool out = false;
  t->runTimetableEdgeFindingN2(out);
}

EfTask discreteTask(std::int64_t est, std::int64_t lct, std::int64_t p, std::int64_t c, bool optional = false) {
  EfTask t{est, lct, p, optional, c, c};
  return t;
}

std::vector<DiscreteExample> discreteExamples() {
  std::vector<DiscreteExample> e;
  const EfTask a = discreteTask(0, 10, 4, 2), b = discreteTask(0, 10, 4, 2);
  // Omega = {A, B} holds 16 of the 20 units of [0, 10); X's 5 more exceed them, and with one unit
  // beside X, X starts after 0 + ceil((16 - 1 x 10) / 1) = 6.
  for (std::uint64_t mask : {kEfN2, kEfTree, kSimpleTt, kTtTree, kTtN2})
    e.push_back({"X ends after A and B", mask, 2, {a, b, discreteTask(0, 30, 5, 1)}, {{0, 10}, {0, 10}, {6, 30}}});
  for (std::uint64_t mask : {kEfN2, kEfTree, kSimpleTt, kTtTree, kTtN2}) {
    // Two candidates of demand 1 share one adjustment; one of demand 2 (nothing runs beside it)
    // needs a second: it waits until A and B are done, 0 + 16 / 2 = 8.
    e.push_back({"candidates of equal and of distinct demands",
                 mask,
                 2,
                 {a, b, discreteTask(0, 30, 5, 1), discreteTask(0, 30, 5, 1), discreteTask(0, 30, 3, 2)},
                 {{0, 10}, {0, 10}, {6, 30}, {6, 30}, {8, 30}}});
    // An optional task is pushed but never counted: A keeps its window, and O, which cannot run
    // beside A, is pushed out of [0, 10) and leaves.
    e.push_back({"a gray-only task is pushed, never counted",
                 mask,
                 2,
                 {discreteTask(0, 10, 4, 2), discreteTask(0, 10, 8, 2, true), discreteTask(0, 30, 2, 1, true)},
                 {{0, 10}, {-1, -1}, {0, 30}}});
  }
  // X starting at 0 would need both units during [0, 4) beside A and B: not first, so it starts at
  // the smallest end min of A and B, 8.
  for (std::uint64_t mask : {kNfN3, kNfTree})
    e.push_back({"X is not first",
                 mask,
                 2,
                 {discreteTask(0, 10, 8, 1), discreteTask(0, 10, 8, 1), discreteTask(0, 20, 4, 2)},
                 {{0, 10}, {0, 10}, {8, 20}}});
  for (std::uint64_t mask : {kNfN3, kNfTree})
    e.push_back({"a task that ends before est_b is not in Omega",
                 mask,
                 2,
                 {discreteTask(0, 3, 2, 2), discreteTask(4, 10, 4, 1), discreteTask(4, 20, 4, 2)},
                 {{0, 3}, {4, 10}, {4, 20}}});
  // A fixed F [4, 6) of demand 2 puts 4 units into [0, 10): with A's 8 and X's 9 they exceed 20,
  // and X must start after ceil((12 - 1 x 10) / 1) = 2, as the tree pass of timetable edge finding
  // finds in one sweep. The simple pass adjusts also through F's own window [4, 6), which X cannot
  // share: 6 (the true bound); the quadratic pass reaches 4 in one sweep.
  const std::vector<EfTask> fixed = {discreteTask(4, 6, 2, 2), discreteTask(0, 10, 4, 2), discreteTask(0, 30, 9, 1)};
  e.push_back({"the timetable of a fixed task, tree", 0, 2, fixed, {{4, 6}, {0, 10}, {2, 30}}, &discreteTtTreeSweep});
  e.push_back(
      {"the timetable of a fixed task, simple", 0, 2, fixed, {{4, 6}, {0, 10}, {6, 30}}, &discreteSimpleTtSweep});
  e.push_back(
      {"the timetable of a fixed task, quadratic", 0, 2, fixed, {{4, 6}, {0, 10}, {4, 30}}, &discreteTtN2Sweep});
  // X of length 11 ends after lct_A = 10 whatever its start (keyA_X = 11): it leaves the candidates
  // of the detection at that window, and the update phase of the tree pass bounds it: with one unit
  // beside X, the 12 units of [0, 10) leave X ceil((12 - 1 x 10) / 1) = 2.
  e.push_back({"a candidate that ends after the window, tree",
               0,
               2,
               {discreteTask(4, 6, 2, 2), discreteTask(0, 10, 4, 2), discreteTask(0, 30, 11, 1)},
               {{4, 6}, {0, 10}, {2, 30}},
               &discreteTtTreeSweep});
  // Edge finding alone counts F as a task of Omega: with F's window [4, 6) it reaches 6 as well.
  e.push_back(
      {"edge finding counts the fixed task in Omega", 0, 2, fixed, {{4, 6}, {0, 10}, {6, 30}}, [](ZovsEFTaskTableI* t) {
         t->runDiscreteEdgeFindingCNLogN();
       }});
  return e;
}

void discreteRunExample(const DiscreteExample& c, const std::vector<EfTask>& tasks,
                        const std::vector<std::pair<std::int64_t, std::int64_t>>& windows) {
  DiscreteSweepFixture f(c.capacity);
  f.addAll(tasks);
  if (c.sweep)
    ASSERT_NO_THROW(f.sweep(c.sweep));
  else
    ASSERT_NO_THROW(f.go(c.mask));
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].first < 0) {
      EXPECT_TRUE(f.xs[i]->isAbsent()) << "task " << i;
      continue;
    }
    ASSERT_FALSE(f.xs[i]->isAbsent()) << "task " << i;
    EXPECT_EQ(f.xs[i]->getStartMin(), windows[i].first) << "task " << i;
    EXPECT_EQ(f.xs[i]->getEndMax(), windows[i].second) << "task " << i;
  }
}

TEST(DiscreteSweeps, WorkedExamples) {
  constexpr std::int64_t kHorizon = 40;
  for (const DiscreteExample& c : discreteExamples()) {
    {
      SCOPED_TRACE(c.name + std::string(" forward, mask ") + std::to_string(c.mask));
      discreteRunExample(c, c.tasks, c.windows);
    }
    SCOPED_TRACE(c.name + std::string(" mirrored, mask ") + std::to_string(c.mask));
    std::vector<std::pair<std::int64_t, std::int64_t>> mirrored;
    for (auto w : c.windows)
      mirrored.push_back(w.first < 0 ? w : std::make_pair(kHorizon - w.second, kHorizon - w.first));
    discreteRunExample(c, discreteMirrored(c.tasks, kHorizon), mirrored);
  }
}

// Overloads fail with the window the pass found: forward on (est, lct) of the quadratic pass, and
// on (-(2^52-2), lct) of the tree pass.
TEST(DiscreteSweeps, OverloadsFail) {
  const std::vector<EfTask> tasks = {discreteTask(0, 10, 6, 2), discreteTask(2, 10, 5, 2)};
  struct Expected {
    std::uint64_t mask;
    std::int64_t low, high;
  };
  for (const Expected& c : {Expected{kEfN2, 0, 10}, Expected{kEfTree, -kEfMax, 10}, Expected{kSimpleTt, -kEfMax, 10}}) {
    SCOPED_TRACE(c.mask);
    EfFixture f(2);
    f.addAll(tasks);
    EXPECT_THROW(f.go(c.mask), ZovKSRFailException);
    EXPECT_EQ(f.failLow(), c.low);
    EXPECT_EQ(f.failHigh(), c.high);
    EXPECT_EQ(f.failCause(), 29);
  }
}

// ---------------------------------------------------------------------------------------------
// Random resources against enumeration

TEST(DiscreteSweeps, SoundAgainstEnumeration) {
  std::mt19937_64 rng(20261231 + static_cast<unsigned>(discreteRounds(0)));
  for (int round = 0; round < discreteRounds(90); ++round) {
    std::int64_t capacity = 1 + round % 3;
    std::vector<EfTask> tasks = discreteRandomTasks(rng, capacity);
    for (const DiscreteClass& c : kDiscreteClasses) {
      EfFixture f(capacity);
      f.addAll(tasks);
      bool failed = f.goFails(c.mask);
      discreteExpectSound(f, tasks, capacity, failed, std::string(c.name) + ": " + discreteDescribe(tasks, capacity));
    }
  }
}

// Windows tightened one at a time, each followed by propagation, and dives that fix tasks at their
// start min at new choice points and backtrack: every state is sound for the windows given so far.
TEST(DiscreteSweeps, SoundAlongDivesWithBacktracking) {
  std::mt19937_64 rng(77);
  for (int round = 0; round < discreteRounds(24); ++round) {
    std::int64_t capacity = 2 + round % 2;
    std::vector<EfTask> tasks = discreteRandomTasks(rng, capacity);
    for (const DiscreteClass& c : kDiscreteClasses) {
      EfFixture f(capacity);
      f.addAll(tasks);
      if (f.goFails(c.mask)) continue;
      std::vector<EfTask> given = tasks;
      int depth = 0;
      for (std::size_t k = 0; k < tasks.size(); ++k) {
        std::size_t i = (k * 5 + static_cast<std::size_t>(round)) % tasks.size();
        ZovsIntervalVarI* x = f.xs[i];
        if (x->isAbsent()) continue;
        f.m.pushState();
        ++depth;
        bool failed = false;
        try {
          std::int64_t t = x->getStartMin();
          given[i].est = std::max(given[i].est, t);
          given[i].lct = std::min(given[i].lct, t + given[i].p);
          given[i].optional = false;
          x->setPresence(true, 10, 1);
          x->setStartRange(t, t, 4, 1);
          f.propagate();
        } catch (const ZovKSRFailException&) {
          failed = true;
        }
        discreteExpectSound(f, given, capacity, failed,
                            std::string(c.name) + " dive: " + discreteDescribe(tasks, capacity));
        if (failed) break;
      }
      for (; depth > 0; --depth) f.m.popState();
      discreteExpectSound(f, tasks, capacity, false,
                          std::string(c.name) + " after backtracking: " + discreteDescribe(tasks, capacity));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Differential: the simple timetable pass without fixed tasks finds what the tree pass of edge
// finding finds (and the detections by end min besides); the two edge-finding bodies are sound on
// the same windows and the tree never misses a bound the textbook rule gives.

std::vector<std::pair<std::int64_t, std::int64_t>> discreteSweepWindows(const std::vector<EfTask>& tasks,
                                                                        std::int64_t capacity,
                                                                        void (ZovsEFTaskTableI::*run)(), bool& failed) {
  DiscreteSweepFixture f(capacity);
  f.addAll(tasks);
  failed = f.sweepFails([run](ZovsEFTaskTableI* t) { (t->*run)(); });
  std::vector<std::pair<std::int64_t, std::int64_t>> w;
  for (ZovsIntervalVarI* x : f.xs)
    w.push_back(x->isAbsent() ? std::make_pair(std::int64_t{-1}, std::int64_t{-1})
                              : std::make_pair(x->getStartMin(), x->getEndMax()));
  return w;
}

bool discreteHasFixedTask(const std::vector<EfTask>& tasks) {
  for (const EfTask& t : tasks)
    if (!t.optional && t.est + t.p == t.lct) return true;
  return false;
}

TEST(DiscreteSweeps, SimpleTimetableWithoutFixedTasksContainsEdgeFinding) {
  std::mt19937_64 rng(4242);
  int compared = 0;
  for (int round = 0; round < 200; ++round) {
    std::int64_t capacity = 2 + round % 2;
    std::vector<EfTask> tasks = discreteRandomTasks(rng, capacity);
    if (discreteHasFixedTask(tasks)) continue;
    bool efFailed = false;
    bool ttFailed = false;
    auto ef = discreteSweepWindows(tasks, capacity, &ZovsEFTaskTableI::runDiscreteEdgeFindingCNLogN, efFailed);
    auto tt = discreteSweepWindows(tasks, capacity, &ZovsEFTaskTableI::runSimpleTimetableEdgeFinding, ttFailed);
    std::string what = discreteDescribe(tasks, capacity);
    EXPECT_EQ(efFailed, ttFailed) << what;
    if (efFailed || ttFailed) continue;
    ++compared;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (tt[i].first < 0) continue;
      ASSERT_GE(ef[i].first, 0) << what << " task " << i;
      EXPECT_GE(tt[i].first, ef[i].first) << what << " task " << i;
      EXPECT_LE(tt[i].second, ef[i].second) << what << " task " << i;
    }
  }
  EXPECT_GT(compared, 50);
}

}  // namespace discrete_ef_test
