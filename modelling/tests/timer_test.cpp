/*
 * Checks that a timer starts out stopped with total 0.0 and start mark -1.0, runs after start(),
 * keeps its total through stop() and loses it through clear(). Both start() and stop() return a
 * total, which the tests compare with getTotal() and getTime(). The last test builds timers on an
 * environment and on its memory manager and expects both to use the environment's allocator.
 */
#include <gtest/gtest.h>

#include "kiv/env.h"
#include "kiv/timer.h"

namespace {

TEST(TimerTest, NewTimerIsStopped) {
  KivTimer timer;
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(timer.getTotal(), 0.0);
  EXPECT_EQ(timer.getStart(), -1.0);
  EXPECT_EQ(timer.getAllocator(), nullptr);
  EXPECT_EQ(timer.stop(), 0.0);
  EXPECT_EQ(timer.getTime(), 0.0);
}

TEST(TimerTest, StartingARunningTimerDoesNotRestartIt) {
  KivTimer timer;
  EXPECT_EQ(timer.start(), 0.0);
  EXPECT_TRUE(timer.isRunning());
  KivNum started = timer.getStart();
  // The bound is inclusive because the clock may not have advanced between the two calls.
  EXPECT_GE(timer.start(), 0.0);
  EXPECT_EQ(timer.getStart(), started);
  EXPECT_TRUE(timer.isRunning());
}

TEST(TimerTest, StoppingAStoppedTimerKeepsItsTotal) {
  KivTimer timer;
  timer.start();
  KivNum total = timer.stop();
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(timer.getTotal(), total);
  EXPECT_EQ(timer.stop(), total);
  EXPECT_EQ(timer.getTime(), total);
  // A second run adds to the total; starting returns the total so far.
  EXPECT_EQ(timer.start(), total);
  EXPECT_GE(timer.stop(), total);
}

TEST(TimerTest, ClearResets) {
  KivTimer timer;
  timer.start();
  timer.clear();
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(timer.getTotal(), 0.0);
  EXPECT_EQ(timer.getStart(), -1.0);
}

TEST(TimerTest, MadeOnAnEnvironmentOrAMemoryManager) {
  KivEnv env;
  KivTimer onEnv(env);
  EXPECT_EQ(onEnv.getAllocator(), env.getImpl()->getAllocator());
  KivTimer onManager(env.getMemoryManager());
  EXPECT_EQ(onManager.getAllocator(), env.getImpl()->getAllocator());
  EXPECT_FALSE(onManager.isRunning());
  // The environment's own timer runs from its creation.
  ASSERT_NE(env.getImpl()->getTimer(), nullptr);
  EXPECT_TRUE(env.getImpl()->getTimer()->isRunning());
  env.end();
}

}  // namespace
