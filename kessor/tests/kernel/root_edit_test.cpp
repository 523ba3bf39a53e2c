// Changes made at the root between two top-level searches of one manager: their consequences are
// propagated below the next search and survive its undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../sched/sched_support.h"
#include "../search/job_shop_enumeration.h"
#include "zovp/search/settimes.h"

namespace {

// A goal that records a value when it runs.
ZovKSRGoalI* rootEditProbe(SchedFixture& f, std::function<void()> read) { return ZovGoalFromDemon(f.demon(read)); }

TEST(RootEditSearch, AnEditBetweenSearchesKeepsItsConsequencesAfterTheNextSearch) {
  SchedFixture f;
  ZovsIntervalVarI* a = f.interval(0, 10, 2, 2, 2, 12);
  ZovsIntervalVarI* b = f.interval(0, 20, 2, 2, 2, 22);
  a->addPrecedence(4, b, 0);  // a ends before b starts
  f.start();
  ASSERT_TRUE(f.m.solve(nullptr, true));
  ASSERT_TRUE(f.m.isInEditMode());
  a->setStartMin(5, 0, 0);
  // Inside the next search, b already starts after a; after it, b still does, and in the one after.
  std::int64_t seen = -1;
  ASSERT_TRUE(f.m.solve(rootEditProbe(f, [&] { seen = b->getStartMin(); }), true));
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(b->getStartMin(), 7);
  seen = -1;
  ASSERT_TRUE(f.m.solve(rootEditProbe(f, [&] { seen = b->getStartMin(); }), true));
  EXPECT_EQ(seen, 7);
  // A restart returns to edit mode as well: an edit made then is kept by the next run.
  ZovKSRSearchI* s = f.m.startNewSearch(nullptr);
  ASSERT_TRUE(s->next());
  s->restart();
  b->setEndMax(10, 0, 0);
  ASSERT_TRUE(s->next());
  s->restart();
  s->end();
  EXPECT_EQ(a->getEndMax(), 8);
  EXPECT_EQ(a->getStartMax(), 6);
}

TEST(RootEditSearch, AFailingEditFailsEveryLaterSearchUntilItsStateIsUndone) {
  SchedFixture f;
  ZovsIntervalVarI* a = f.interval(0, 10, 2, 2, 2, 12);
  ZovsIntervalVarI* b = f.interval(0, 20, 2, 2, 2, 22);
  a->addPrecedence(4, b, 0);
  f.start();
  ASSERT_TRUE(f.m.solve(nullptr, true));
  // Inside a state: undone with it.
  f.m.pushState();
  a->setStartMin(10, 0, 0);
  b->setStartMax(5, 0, 0);
  EXPECT_FALSE(f.m.solve(nullptr, true));
  EXPECT_TRUE(f.m.isRootFailed());
  EXPECT_FALSE(f.m.solve(nullptr, true));
  f.m.popState();
  EXPECT_FALSE(f.m.isRootFailed());
  EXPECT_TRUE(f.m.solve(nullptr, true));
  EXPECT_EQ(b->getStartMin(), 2);
  // At the root itself: every later search fails, first propagation and all.
  a->setStartMin(10, 0, 0);
  b->setStartMax(5, 0, 0);
  std::int64_t fails = f.m.getNumberOfFails();
  for (int k = 0; k < 3; ++k) {
    ZovKSRSearchI* s = f.m.startNewSearch(nullptr);
    EXPECT_FALSE(s->next()) << k;
    EXPECT_EQ(f.m.getAbortKind(), ZovManagerI::Exhausted);
    s->end();
  }
  EXPECT_EQ(f.m.getNumberOfFails(), fails + 1);
  EXPECT_TRUE(f.m.isRootFailed());
}

// Whether the starts meet the jobs' orders and no two operations overlap on a machine.
std::string rootEditScheduleFault(const TestJobShop& shop, const std::vector<std::int64_t>& start) {
  std::ostringstream fault;
  auto at = [&](int j, int o) { return start[static_cast<std::size_t>(j * shop.machines + o)]; };
  for (int j = 0; j < shop.jobs; ++j)
    for (int o = 0; o + 1 < shop.machines; ++o)
      if (at(j, o) + shop.ops[j][o].second > at(j, o + 1)) fault << " job " << j << " order at " << o;
  for (int j = 0; j < shop.jobs; ++j)
    for (int o = 0; o < shop.machines; ++o)
      for (int k = j + 1; k < shop.jobs; ++k)
        for (int q = 0; q < shop.machines; ++q)
          if (shop.ops[j][o].first == shop.ops[k][q].first && at(j, o) < at(k, q) + shop.ops[k][q].second &&
              at(k, q) < at(j, o) + shop.ops[j][o].second)
            fault << " overlap of " << j << "." << o << " and " << k << "." << q;
  return fault.str();
}

// Minimises the makespan of a shop by plain depth-first searches driven from outside: after each
// schedule, every end is bounded below it at the root, between two searches.
void rootEditMinimise(const TestJobShop& shop, int& best, int& schedules, std::vector<std::string>& faults) {
  SchedFixture f;
  int horizon = 0;
  for (const auto& job : shop.ops)
    for (auto [machine, length] : job) horizon += length;
  std::vector<ZovsResourceI*> machines;
  for (int m = 0; m < shop.machines; ++m) {
    ZovsResourceI* r = f.m.make<ZovsResourceI>(f.s);
    ZovsConstDemandI::makeGlobalRange(f.s, 0, 1)->setResource(r, true);
    machines.push_back(r);
  }
  std::vector<ZovsIntervalVarI*> xs;
  for (const auto& job : shop.ops)
    for (auto [machine, length] : job) {
      ZovsIntervalVarI* x = f.interval(0, horizon - length, length, length, length, horizon);
      ZovsDemandI::makeAtom(x, 1, 1, ZovsDemandI::PulseAtom)->setResource(machines[machine], true);
      if (xs.size() % shop.machines != 0) xs.back()->addPrecedence(4, x, 0);
      xs.push_back(x);
    }
  for (ZovsResourceI* r : machines) {
    r->use(0x2);
    r->closeContributionSet(false);
  }
  f.start();
  std::vector<std::int64_t> start;
  ZovKSRGoalI* read = rootEditProbe(f, [&] {
    start.clear();
    for (ZovsIntervalVarI* x : xs) start.push_back(x->getStartMin());
  });
  best = horizon + 1;
  schedules = 0;
  for (;;) {
    try {
      for (ZovsIntervalVarI* x : xs) x->setEndMax(best - 1, 0, 0);
    } catch (const ZovKSRFailException&) {
      return;  // an end's own window is empty under the bound
    }
    if (!f.m.solve(ZovAnd(ZovsSetTimes(f.s, xs.data(), static_cast<std::int64_t>(xs.size())), read), true)) return;
    ++schedules;
    std::string fault = rootEditScheduleFault(shop, start);
    if (!fault.empty()) faults.push_back(fault);
    int makespan = 0;
    for (std::size_t k = 0; k < xs.size(); ++k)
      makespan = std::max(makespan, static_cast<int>(start[k]) + shop.ops[k / shop.machines][k % shop.machines].second);
    if (makespan >= best) {
      faults.push_back(" a schedule of " + std::to_string(makespan) + " under the bound " + std::to_string(best));
      return;
    }
    best = makespan;
  }
}

TEST(RootEditSearch, DepthFirstJobShopsWithBoundsTightenedBetweenSearches) {
  std::mt19937 rng(129);
  for (int round = 0; round < 40; ++round) {
    TestJobShop shop = testRandomJobShop(rng, 3, 3 + round % 2);
    SCOPED_TRACE("round " + std::to_string(round));
    int best = 0, schedules = 0;
    std::vector<std::string> faults;
    rootEditMinimise(shop, best, schedules, faults);
    for (const std::string& fault : faults) ADD_FAILURE() << "an infeasible schedule:" << fault;
    EXPECT_GT(schedules, 0);
    EXPECT_EQ(best, testLeastMakespan(shop));
  }
}

}  // namespace
