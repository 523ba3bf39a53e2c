#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "discrete_support.h"
#include "zovp/kernel/propagation_queue.h"

namespace tt_ef_test {

EfTask ttTask(std::int64_t est, std::int64_t lct, std::int64_t p, std::int64_t c, bool optional = false) {
  EfTask t{est, lct, p, optional, c, c};
  return t;
}

bool ttHasCompulsoryPart(const std::vector<EfTask>& tasks) {
  for (const EfTask& t : tasks)
    if (!t.optional && t.est + 2 * t.p - t.lct >= 1) return true;
  return false;
}

using TtWindows = std::vector<std::pair<std::int64_t, std::int64_t>>;

TtWindows ttSweepWindows(const std::vector<EfTask>& tasks, std::int64_t capacity,
                         const std::function<void(ZovsEFTaskTableI*)>& run, bool& failed) {
  DiscreteSweepFixture f(capacity);
  f.addAll(tasks);
  failed = f.sweepFails(run);
  TtWindows w;
  for (ZovsIntervalVarI* x : f.xs)
    w.push_back(x->isAbsent() ? std::make_pair(std::int64_t{-1}, std::int64_t{-1})
                              : std::make_pair(x->getStartMin(), x->getEndMax()));
  return w;
}

// The timetable arrays of a resource with a fixed task and a compulsory part, read after prepare.
TEST(TimetableEdgeFinding, TimetableEnergies) {
  DiscreteSweepFixture f(3);
  // F [4, 6) fixed of demand 2; P [0, 10) p 7 c 1 has the compulsory part [3, 7); Q [2, 30) p 3 c 2.
  f.addAll({ttTask(4, 6, 2, 2), ttTask(0, 10, 7, 1), ttTask(2, 30, 3, 2)});
  std::vector<std::int64_t> fe(3), ae(3), al(3), te(3), fae(3), fal(3);
  std::int64_t total = 0;
  std::int64_t fixedTotal = 0;
  f.sweep([&](ZovsEFTaskTableI* t) {
    t->sortByCompletionAndLatestStart();
    total = t->timetableEnergies(fe.data(), ae.data(), al.data());
    fixedTotal = t->fixedTaskEnergies(te.data(), fae.data(), fal.data());
  });
  // Compulsory parts: F [4, 6) x 2 and P [3, 7) x 1: 4 + 4 = 8 units.
  EXPECT_EQ(total, 8);
  EXPECT_EQ(fe, (std::vector<std::int64_t>{0, 3, 6}));
  EXPECT_EQ(ae, (std::vector<std::int64_t>{7, 8, 8}));  // after 4, after 0, after 2
  EXPECT_EQ(al, (std::vector<std::int64_t>{1, 0, 0}));  // after 6: P's [6, 7)
  EXPECT_EQ(fixedTotal, 4);
  EXPECT_EQ(te, (std::vector<std::int64_t>{4, 0, 0}));
  EXPECT_EQ(fae, (std::vector<std::int64_t>{4, 4, 4}));
  EXPECT_EQ(fal, (std::vector<std::int64_t>{0, 0, 0}));
}

// Without compulsory parts both timetable classes are discrete edge finding: one sweep of each
// leaves the windows that one sweep of the tree pass of edge finding leaves.
TEST(TimetableEdgeFinding, WithoutCompulsoryPartsEqualsEdgeFinding) {
  std::mt19937_64 rng(9090);
  int compared = 0;
  for (int round = 0; round < 300 && compared < 80; ++round) {
    std::int64_t capacity = 2 + round % 2;
    std::vector<EfTask> tasks = discreteRandomTasks(rng, capacity);
    if (ttHasCompulsoryPart(tasks)) continue;
    ++compared;
    std::string what = discreteDescribe(tasks, capacity);
    bool efFailed = false, n2Failed = false, treeFailed = false;
    TtWindows ef = ttSweepWindows(
        tasks, capacity, [](ZovsEFTaskTableI* t) { t->runDiscreteEdgeFindingCNLogN(); }, efFailed);
    TtWindows n2 = ttSweepWindows(
        tasks, capacity,
        [](ZovsEFTaskTableI* t) {
          bool out = false;
          t->runTimetableEdgeFindingN2(out);
        },
        n2Failed);
    TtWindows tree = ttSweepWindows(
        tasks, capacity, [](ZovsEFTaskTableI* t) { t->runTimetableEdgeFindingCNLogN(); }, treeFailed);
    EXPECT_EQ(n2Failed, efFailed) << what;
    EXPECT_EQ(treeFailed, efFailed) << what;
    if (efFailed) continue;
    EXPECT_EQ(n2, ef) << what;
    EXPECT_EQ(tree, ef) << what;
  }
  EXPECT_GT(compared, 40);
}

// A task whose whole energy is compulsory takes part only through the timetable: F's four units
// in [4, 6) push X exactly as they do when F is a fixed task.
TEST(TimetableEdgeFinding, AllCompulsoryTaskCountsThroughTheTimetable) {
  for (std::uint64_t mask : {std::uint64_t{1} << 25, std::uint64_t{1} << 26}) {
    EfFixture f(2);
    // F [4, 6) p 2 c 2 is all compulsory (free energy 0).
    f.addAll({ttTask(4, 6, 2, 2), ttTask(0, 10, 4, 2), ttTask(0, 30, 9, 1)});
    ASSERT_NO_THROW(f.go(mask));
    EXPECT_GE(f.xs[2]->getStartMin(), 2) << mask;
    EXPECT_EQ(f.xs[0]->getStartMin(), 4) << mask;
    EXPECT_EQ(f.xs[0]->getEndMax(), 6) << mask;
  }
}

// The quadratic class asks to be queued again after a run in which a push condition held: from
// est_X = 0 its window [0, 10) pushes X to 4, and from there no window pushes (the pass is not
// idempotent: est_X = 2 detects nothing). A run repeated on a table that has not changed does not
// ask again, so propagation ends.
TEST(TimetableEdgeFinding, QuadraticClassQueuesItselfAgain) {
  DiscreteSweepFixture f(2);
  f.addAll({ttTask(4, 6, 2, 2), ttTask(0, 10, 4, 2), ttTask(0, 30, 9, 1)});
  bool first = false;
  bool repeated = true;
  f.sweep([&](ZovsEFTaskTableI* t) {
    t->runTimetableEdgeFindingN2Sweep();
    first = t->takeRequeueRequest(false);
    t->runTimetableEdgeFindingN2Sweep();
    repeated = t->takeRequeueRequest(true);
  });
  EXPECT_TRUE(first);
  EXPECT_FALSE(repeated);
  EXPECT_EQ(f.xs[2]->getStartMin(), 4);
  for (std::int64_t est : {2, 4}) {
    DiscreteSweepFixture g(2);
    g.addAll({ttTask(4, 6, 2, 2), ttTask(0, 10, 4, 2), ttTask(est, 30, 9, 1)});
    bool asked = true;
    g.sweep([&](ZovsEFTaskTableI* t) {
      t->runTimetableEdgeFindingN2Sweep();
      asked = t->takeRequeueRequest(false);
    });
    EXPECT_FALSE(asked) << est;
  }
  // Through the queue: the class runs until nothing more is asked.
  EfFixture q(2);
  q.addAll({ttTask(4, 6, 2, 2), ttTask(0, 10, 4, 2), ttTask(0, 30, 9, 1)});
  ASSERT_NO_THROW(q.go(std::uint64_t{1} << 26));
  EXPECT_EQ(q.xs[2]->getStartMin(), 4);
}

// Equal lct values form one group, defined by its first regular task with free energy: the tasks
// of one lct give the same deductions whatever their order.
TEST(TimetableEdgeFinding, EqualLctFormOneGroup) {
  std::vector<EfTask> base = {ttTask(4, 6, 2, 2), ttTask(0, 10, 2, 2), ttTask(2, 10, 2, 2), ttTask(0, 30, 9, 1)};
  std::vector<EfTask> swapped = {base[0], base[2], base[1], base[3]};
  for (std::uint64_t mask : {std::uint64_t{1} << 25, std::uint64_t{1} << 26}) {
    EfFixture a(2), b(2);
    a.addAll(base);
    b.addAll(swapped);
    ASSERT_NO_THROW(a.go(mask));
    ASSERT_NO_THROW(b.go(mask));
    EXPECT_EQ(a.xs[3]->getStartMin(), b.xs[3]->getStartMin()) << mask;
    EXPECT_GE(a.xs[3]->getStartMin(), 2) << mask;
  }
}

}  // namespace tt_ef_test
