// Reversible cells made and set through a CP solver save themselves on the solver's trail.
#include <gtest/gtest.h>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/kessor.h"

namespace {

TEST(RevCellThroughSolver, SavesOncePerChoicePointOnTheSolversTrail) {
  KivEnv env;
  {
    KivCP cp(env);
    ZovManagerI* m = cp.getManagerI();
    ZovTrail* trail = m->getTrail();
    trail->setTrailing(true);
    ZovRevCell cell = ZovRevCell::initFromSolver(cp, 3);
    EXPECT_EQ(cell.getValue(), 3);
    EXPECT_EQ(cell.stamp, m->getStamp());
    m->pushState();
    const std::uint64_t start = trail->getIndex();
    cell.setValueViaSolver(cp, 4);
    cell.setValue(cp.getImpl(), 5);
    // One save for the two assignments below the choice point.
    EXPECT_EQ(trail->getIndex(), start + 2);
    EXPECT_EQ(cell.getValue(), 5);
    m->popState();
    EXPECT_EQ(cell.getValue(), 3);
    EXPECT_THROW(ZovRevCell::initFromSolver(KivCP(), 1), KivCP::EmptyHandle);
    EXPECT_THROW(cell.setValueViaSolver(KivCP(), 1), KivCP::EmptyHandle);
    trail->setTrailing(false);
    cp.end();
  }
  env.end();
}

}  // namespace
