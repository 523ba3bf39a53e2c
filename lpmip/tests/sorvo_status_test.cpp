// Status codes of the solver object: names, the storing map and the algorithm status.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"

namespace {

// A solver status passes through two translations checked here: a library code becomes a stored
// code, and the stored code with a primal and a dual flag becomes a KivAlgorithm status. Stored
// codes also have printed names. The table tests need no environment or solver; the last two tests
// cover a solver that has not solved yet and handles that hold nothing.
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
  // Names are compared exactly, including the space that ends some of them. A code without a name
  // prints nothing, as 101 and 131 do, which the map stores as 1 and 25.
  const Case cases[] = {
      {0, "Unknown"},
      {1, "Optimal"},
      {2, "Unbounded"},
      {3, "Infeasible"},
      {4, "InfOrUnbd"},
      {10, "AbortItLim "},
      {11, "AbortTimeLim"},
      {31, "ConflictMinimal "},
      {35, "ConflictAbortNodeLim "},
      {102, "OptimalTol"},
      {116, "FailFeasNoTree "},
      {130, "OptimalPopulatedTol"},
      {133, "Unbounded"},
      {7, ""},
      {101, ""},
      {131, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(statusName(c.code), c.name) << c.code;
}

TEST(SorvoStatusTest, LibraryCodesAreStoredThroughTheMap) {
  // Several library codes may share a stored one, as 107 and 108 share 11. The last five entries
  // come back unchanged.
  const int cases[][2] = {{101, 1}, {103, 3}, {107, 11},  {108, 11},  {113, 13}, {114, 13}, {115, 5},
                          {118, 2}, {119, 4}, {120, 14},  {125, 19},  {127, 23}, {131, 25}, {132, 25},
                          {1, 1},   {3, 3},   {102, 102}, {104, 104}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(KivSorvoI::MapLibraryStatus(c[0]), c[1]) << c[0];
}

TEST(SorvoStatusTest, AlgorithmStatusOfStoredCodes) {
  struct Case {
    int code;
    int primal;
    int dual;
    KivInt status;
  };
  // The flags matter for some codes: 11 is Feasible with a primal solution and Unknown without,
  // and 104 is Optimal only with both flags. Codes are expected after the map: 119 itself gives
  // Error, while its stored form 4 gives InfeasibleOrUnbounded.
  const Case cases[] = {
      {0, 0, 0, KivAlgorithm::Unknown},
      {1, 1, 1, KivAlgorithm::Optimal},
      {2, 0, 0, KivAlgorithm::Unbounded},
      {3, 0, 0, KivAlgorithm::Infeasible},
      {4, 0, 0, KivAlgorithm::InfeasibleOrUnbounded},
      {11, 1, 0, KivAlgorithm::Feasible},
      {11, 0, 0, KivAlgorithm::Unknown},
      {104, 1, 1, KivAlgorithm::Optimal},
      {104, 1, 0, KivAlgorithm::Feasible},
      {133, 1, 1, KivAlgorithm::Error},
      {7, 0, 0, KivAlgorithm::Error},
      {35, 0, 0, KivAlgorithm::Unknown},
      {14, 0, 0, KivAlgorithm::Feasible},
      {130, 0, 0, KivAlgorithm::Optimal},
      {119, 0, 0, KivAlgorithm::Error},
  };
  for (const Case& c : cases) EXPECT_EQ(KivSorvoI::MapAlgorithmStatus(c.code, c.primal, c.dual), c.status) << c.code;
}

TEST(SorvoStatusTest, StatusBeforeTheFirstSolveIsUnknown) {
  KivEnv env;
  KivSorvo sorvo(env);
  EXPECT_EQ(sorvo.getImpl()->getSorvoStatus(), 0);
  EXPECT_EQ(sorvo.getImpl()->getStatus(), KivAlgorithm::Unknown);
  EXPECT_EQ(statusName(sorvo.getImpl()->getSorvoStatus()), "Unknown");
  env.end();
}

TEST(SorvoHandleTest, EmptyHandles) {
  KivSorvo empty;
  try {
    empty.getObjValue();
    FAIL() << "getObjValue on an empty handle";
  } catch (const KivWrongUsage& e) {
    EXPECT_STREQ(e.getMessage(), "accessing KivAlgorithm through 0 handle");
  }
  // Solving through an empty handle throws another type than getObjValue does.
  EXPECT_THROW(empty.solve(), KivEmptyHandleException);
  EXPECT_THROW(KivSorvo(KivEnv(static_cast<KivEnvI*>(nullptr))), KivEmptyHandleException);
}

}  // namespace
