// The LP/MIP solver object stand-in and the status names.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kiv/lpmip.h"

namespace {

// These tests use a solver that has no model: it keeps its parameters, solves to nothing and
// belongs to its environment. The fixture's environment owns the solver objects, so its tests
// never end a solver themselves. The status names and empty handles are checked without the
// fixture.
std::string statusName(int code) {
  std::ostringstream os;
  KivSorvoWriteStatus(os, code);
  return os.str();
}

TEST(SorvoStatusTest, NamesOfStatusCodes) {
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {
      {0, "Unknown"},      {1, "Optimal"},          {2, "Unbounded"},
      {3, "Infeasible"},   {4, "InfOrUnbd"},        {10, "AbortItLim "},
      {11, "AbortTimeLim"}, {31, "ConflictMinimal "}, {35, "ConflictAbortNodeLim "},
      {102, "OptimalTol"}, {116, "FailFeasNoTree "}, {130, "OptimalPopulatedTol"},
      {133, "Unbounded"},  {7, ""},                 {101, ""},
      {131, ""},           {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(statusName(c.code), c.name) << c.code;
}

class SorvoStubTest : public ::testing::Test {
protected:
  // TearDown runs after the test body, when the handles local to the test are already destroyed.
  void TearDown() override { env_.end(); }
  KivEnv env_;
};

TEST_F(SorvoStubTest, KeepsParameters) {
  KivSorvo sorvo(env_);
  KivSorvoI* s = sorvo.getImpl();
  EXPECT_EQ(sorvo.getEnv().getImpl(), env_.getImpl());
  s->setNumParam(1039, 3600.0);
  s->setIntParam(1067, 4);
  // The second write must replace the first, so 1 is read back and not 4.
  s->setIntParam(1067, 1);
  EXPECT_EQ(s->getNumParam(1039), 3600.0);
  EXPECT_EQ(s->getIntParam(1067), 1);
}

TEST_F(SorvoStubTest, SolveFindsNoSolution) {
  KivSorvo sorvo(env_);
  EXPECT_EQ(sorvo.getImpl()->getSorvoStatus(), 0);
  EXPECT_EQ(sorvo.solve(), 0);
  EXPECT_EQ(statusName(sorvo.getImpl()->getSorvoStatus()), "Unknown");
  EXPECT_EQ(sorvo.getImpl()->getStatus(), 0);
  EXPECT_THROW(sorvo.getObjValue(), KivException);
  // The cast gives the null pointer the type of a variable, which selects that form of getValue.
  EXPECT_THROW(sorvo.getImpl()->getValue(static_cast<KivNumVarI*>(nullptr)), KivException);
  const KivNum bound = sorvo.getImpl()->getBestObjValue();
  // isinf accepts both signs, so the second condition is needed to require positive infinity.
  EXPECT_TRUE(std::isinf(bound) && bound > 0);
}

TEST_F(SorvoStubTest, IsAnAlgorithmOfItsEnvironment) {
  KivSorvo sorvo(env_);
  // The base class handle shares the solver's implementation, so solve through it gives the same
  // result of no solution.
  KivAlgorithm algorithm = sorvo;
  EXPECT_EQ(algorithm.getImpl(), sorvo.getImpl());
  // The solver is the only algorithm created here, so the environment's list must give exactly
  // this object.
  EXPECT_EQ(env_.getImpl()->getAlgorithms(), sorvo.getImpl());
  EXPECT_FALSE(algorithm.solve());
  // The environment deletes the solver object when it ends (TearDown).
}

TEST(SorvoHandleTest, EmptyHandles) {
  KivSorvo empty;
  try {
    empty.getObjValue();
    FAIL() << "getObjValue on an empty handle";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "accessing KivAlgorithm through 0 handle");
  }
  EXPECT_THROW(empty.solve(), KivEmptyHandleException);
  EXPECT_THROW(KivSorvo(KivEnv(static_cast<KivEnvI*>(nullptr))), KivEmptyHandleException);
}

} // namespace
