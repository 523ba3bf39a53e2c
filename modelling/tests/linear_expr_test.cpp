#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/modelling.h"

namespace {

class LinearExprTest : public ::testing::Test {
protected:
  void TearDown() override { env.end(); }
  KivEnv env;
};

std::string show(const KivExtractable& e) {
  std::ostringstream os;
  e.getImpl()->display(os);
  return os.str();
}

TEST_F(LinearExprTest, RepeatedVariableMergesAtItsLastOccurrence) {
  KivNumVar x(env, 0, 10, "x");
  KivNumVar y(env, 0, 10, "y");
  KivNumExprArg sum = x + y + 2.0 * x;
  auto* lin = static_cast<KivNumLinTermI*>(sum.getImpl());
  EXPECT_EQ(show(sum), "y  + 3 * x ");
  ASSERT_NE(lin->getFirstTerm(), nullptr);
  EXPECT_EQ(lin->getFirstTerm()->variable, y.getImpl());
  EXPECT_EQ(lin->getFirstTerm()->coefficient, 1.0);
  EXPECT_EQ(lin->getLastTerm()->variable, x.getImpl());
  EXPECT_EQ(lin->getLastTerm()->coefficient, 3.0);
}

}  // namespace
