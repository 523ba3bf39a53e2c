/*
 * Checks a monitor that counts how many watched pools hold a solution and keeps two pools of its
 * own: one for solutions still held somewhere, one for those whose count fell to zero. A pool is
 * watched because the monitor made it or because it was attached, and adding, removing, deleting
 * or detaching drives the count. The count is stored as a property named after the monitor, or in
 * the evolutionary data when the solution has some.
 */
#include <gtest/gtest.h>

#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/pools/monitors.h"

namespace {

// Evolutionary data of a solution with the slots the monitors read.
struct MonitorsTestData : KivEASolutionDataI, KivKSRSolutionDataSlots {};

std::vector<KivSolutionI*> monitorsTestContents(const KivKSRSolutionPoolI* pool) {
  std::vector<KivSolutionI*> out;
  for (std::int64_t i = 0; i < pool->getSize(); ++i) out.push_back(static_cast<KivSolutionI*>(pool->get(i)));
  return out;
}

TEST(MultipointMonitorsTest, LifeMonitorFollowsTheLastReference) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  auto* monitor = new (m) KivKSRSolutionLifeMonitorI(m, "KivKSRSolutionLifeMonitor");
  EXPECT_STREQ(monitor->getClassName(), "KivKSRSolutionLifeMonitorI");
  KivKSRSolutionPool a = monitor->makePool(m, "a");
  KivKSRSolutionPool b = monitor->makePool(m, nullptr);
  KivSolution s(guard.env), t(guard.env);
  KivSolutionI* si = s.getImpl();
  a.getImpl()->add(s);
  EXPECT_EQ(monitorsTestContents(monitor->getLivePool()), (std::vector<KivSolutionI*>{si}));
  b.getImpl()->add(s);
  EXPECT_EQ(monitor->getLivePool()->getSize(), 1);
  // s is in both a and b, so it stays live until both have let it go.
  EXPECT_EQ(si->getIntProperty("KivKSRSolutionLifeMonitor"), 2);
  a.getImpl()->remove(si);
  EXPECT_EQ(monitor->getLivePool()->getSize(), 1);
  EXPECT_EQ(monitor->getDroppedPool()->getSize(), 0);
  b.getImpl()->removeAt(0);
  EXPECT_EQ(monitor->getLivePool()->getSize(), 0);
  EXPECT_EQ(monitorsTestContents(monitor->getDroppedPool()), (std::vector<KivSolutionI*>{si}));
  // Dropped, then referenced again.
  b.getImpl()->add(s);
  EXPECT_EQ(monitor->getDroppedPool()->getSize(), 0);
  EXPECT_EQ(monitorsTestContents(monitor->getLivePool()), (std::vector<KivSolutionI*>{si}));
  // A pool that ends counts down the solutions it held.
  b.getImpl()->add(t);
  delete b.getImpl();
  // t comes before s although b held s first, so the pool being deleted counts down from its end.
  EXPECT_EQ(monitorsTestContents(monitor->getDroppedPool()), (std::vector<KivSolutionI*>{t.getImpl(), si}));
  EXPECT_EQ(monitor->getLivePool()->getSize(), 0);
  // A solution never counted cannot be counted down; nothing changes.
  KivSolution never(guard.env);
  EXPECT_ANY_THROW(monitor->onRemoved(never.getImpl()));
  EXPECT_EQ(monitor->getDroppedPool()->getSize(), 2);
  // s and t sit in the dropped pool and are ended through it; never is not in it and needs its own
  // end().
  monitor->getDroppedPool()->endElements();
  delete a.getImpl();
  delete monitor;
  never.end();
}

TEST(MultipointMonitorsTest, AttachCountsPresentSolutionsAndDataKeepsTheCount) {
  MpEnv guard;
  KivGenAlloc* m = guard.alloc();
  KivKSRSolutionLifeMonitorI monitor(m, "count");
  KivKSRSolutionPoolI pool(m);
  std::vector<KivSolution> s;
  for (int i = 0; i < 3; ++i) {
    s.emplace_back(guard.env);
    pool.add(s.back());
  }
  auto* data = new MonitorsTestData;
  // Set before attach, so that the count for s[1] goes to data->referenceCount and no property is
  // made.
  s[1].getImpl()->setEvolutionaryData(data);
  monitor.attach(&pool);
  EXPECT_EQ(monitorsTestContents(monitor.getLivePool()),
            (std::vector<KivSolutionI*>{s[0].getImpl(), s[1].getImpl(), s[2].getImpl()}));
  EXPECT_EQ(data->referenceCount, 1);
  EXPECT_FALSE(s[1].getImpl()->hasProperty("count"));
  EXPECT_TRUE(s[0].getImpl()->hasProperty("count"));
  // Detaching counts as a removal for each solution the pool holds, so the three counts fall from
  // 1 to 0.
  monitor.detach(&pool);
  EXPECT_EQ(data->referenceCount, 0);
  EXPECT_EQ(monitor.getDroppedPool()->getSize(), 3);
  EXPECT_EQ(pool.getListenerCount(), 0);
  // Events of a pool the monitor no longer watches change nothing.
  pool.clear();
  EXPECT_EQ(monitor.getDroppedPool()->getSize(), 3);
  // Emptied before the solutions end, so the pool does not keep pointers to ended ones.
  monitor.getDroppedPool()->clear();
  for (KivSolution& x : s) x.end();
}

}  // namespace
