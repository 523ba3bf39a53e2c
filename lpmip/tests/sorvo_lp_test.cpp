// Linear programs end to end: extraction, solve, values, duals, slacks, reduced costs, statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"

namespace {

class SorvoLpTest : public ::testing::Test {
protected:
  void TearDown() override { env_.end(); }
  KivEnv env_;
};

// max 3x + 5y  s.t.  x <= 4, 2y <= 12, 3x + 2y <= 18, x, y >= 0: optimum x = 2, y = 6, 36.
TEST_F(SorvoLpTest, KnownOptimumWithValuesDualsSlacksAndReducedCosts) {
  KivNumVar x(env_, 0.0, 1e30, "x");
  KivNumVar y(env_, 0.0, 1e30, "y");
  KivModel model(env_, "textbook");
  KivRange c1 = x <= 4.0;
  KivRange c2 = 2.0 * y <= 12.0;
  KivRange c3 = 3.0 * x + 2.0 * y <= 18.0;
  model.add(c1);
  model.add(c2);
  model.add(c3);
  model.add(KivMaximize(env_, 3.0 * x + 5.0 * y));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  ASSERT_TRUE(sorvo.solve());
  KivSorvoI* s = sorvo.getImpl();
  EXPECT_NEAR(sorvo.getObjValue(), 36.0, 1e-9);
  EXPECT_NEAR(sorvo.getValue(x), 2.0, 1e-9);
  EXPECT_NEAR(sorvo.getValue(y), 6.0, 1e-9);
  EXPECT_EQ(s->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(s->getSorvoStatus(), 1);
  std::ostringstream name;
  KivSorvoWriteStatus(name, s->getSorvoStatus());
  EXPECT_EQ(name.str(), "Optimal");
  EXPECT_NEAR(s->getDual(c1.getImpl()), 0.0, 1e-9);
  EXPECT_NEAR(s->getDual(c2.getImpl()), 1.5, 1e-9);
  EXPECT_NEAR(s->getDual(c3.getImpl()), 1.0, 1e-9);
  EXPECT_NEAR(s->getSlack(c1.getImpl(), -1), 2.0, 1e-9);
  EXPECT_NEAR(s->getSlack(c2.getImpl(), -1), 0.0, 1e-9);
  EXPECT_NEAR(s->getSlack(c3.getImpl(), -1), 0.0, 1e-9);
  EXPECT_NEAR(s->getReducedCost(x.getImpl()), 0.0, 1e-9);
  EXPECT_NEAR(s->getReducedCost(y.getImpl()), 0.0, 1e-9);
  EXPECT_NEAR(s->getRowActivity(c3.getImpl()), 18.0, 1e-9);
  EXPECT_TRUE(std::isinf(s->getBestObjValue()) && s->getBestObjValue() < 0);
}

}  // namespace
