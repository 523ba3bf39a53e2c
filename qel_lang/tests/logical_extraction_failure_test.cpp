// Logical constraints over a product of variables, which the LP solver object cannot take: the
// extraction fails naming the constraint, the objects it made on the way are gone before the report
// reads the names, and the solver object takes the next model as if the failed one had never come.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "script_test_support.h"

namespace {

class LogicalExtractionFailureTest : public KivQelScriptTest {
protected:
  void SetUp() override {
    KivQelScriptTest::SetUp();
    names_ = true;
  }
};

TEST_F(LogicalExtractionFailureTest, TheFailedConstraintIsNamedAndTheSolverStaysUsable) {
  // The constraints; the failure names each one at its place (the product's factors may be written
  // in either order).
  const char* const constraints[] = {
      "!(x * y >= 2)",
      "(x * y <= 3) => (k >= 2)",
      "(x * y <= 2) || (k <= 1)",
      "(k == 2) == (x * y <= 2)",
  };
  // The valid model after each failed one: x = 5, y = 5, k = 4. Reference: by hand, 14.
  const std::string valid =
      "dvar float x in 0..5;\ndvar float y in 1..5;\ndvar int k in 1..4;\n"
      "maximize x + y + k;\nsubject to { x + y <= 10; }\n";
  for (const char* constraint : constraints) {
    SCOPED_TRACE(constraint);
    const std::string failed = run(std::string("dvar float x in 0..5;\ndvar float y in 1..5;\ndvar int k in 1..4;\n"
                                               "maximize x + y + k;\nsubject to {\n  ") +
                                       constraint + ";\n}\n",
                                   false);
    const std::string named = "*** ERROR[GENERATE_103] at 6:3-" + std::to_string(4 + std::strlen(constraint)) +
                              " m.mod: SORVO(default) cannot extract ";
    const std::string end = ".\n[raised] The model cannot be generated.\n";
    EXPECT_EQ(failed.rfind(named, 0), 0u) << failed;
    EXPECT_TRUE(failed.ends_with(end)) << failed;
    EXPECT_EQ(std::count(failed.begin(), failed.end(), '\n'), 2) << failed;
    EXPECT_NE(failed.find("*x"), std::string::npos) << failed;
    EXPECT_FALSE(models_.back()->isGenerated());
    EXPECT_EQ(sorvo_.getImpl()->getNrows(), 0);
    EXPECT_EQ(sorvo_.getImpl()->getNcols(), 0);
    EXPECT_EQ(run(valid), "");
    EXPECT_NEAR(sorvo_.getObjValue(), 14, 1e-9);
  }
}

}  // namespace
