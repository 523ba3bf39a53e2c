// The longer job shops of the acceptance models (la02 to la05), run only when
// KIV_SCHED_LONG_MODELS is set: the proved optimum, with the time, branches and fails printed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cp_model_support.h"

namespace {

// Solves four job shops, each by depth-first and by default search, and expects a proved optimum
// from one worker within the time limit. The runs are opt-in through an environment variable,
// which is tested before the model files are looked for. Time and search counts are printed ahead
// of the final expectations, so they show even when those fail.
const std::filesystem::path SchedLongDir = "/work/shared/cp-acceptance";

std::string schedLongText(const std::string& name) {
  std::ifstream in(SchedLongDir / name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct SchedLongCase {
  const char* data;
  long optimum;
  int searchType;  // 0: Auto
};

class CpSchedLong : public CpModelTest, public ::testing::WithParamInterface<SchedLongCase> {};

TEST_P(CpSchedLong, ProvesTheOptimum) {
  // Only the presence of the variable counts: setting it to an empty string or to 0 also enables
  // the runs.
  if (!std::getenv("KIV_SCHED_LONG_MODELS")) GTEST_SKIP() << "KIV_SCHED_LONG_MODELS is not set";
  const SchedLongCase& c = GetParam();
  if (!std::filesystem::exists(SchedLongDir / "jobshop.mod")) GTEST_SKIP() << "no acceptance models";
  ASSERT_TRUE(generate(schedLongText("jobshop.mod"), schedLongText(c.data))) << out_.str();
  if (c.searchType) cp_.setParameter("SearchType", c.searchType);
  cp_.setParameter("Workers", 1);
  cp_.setParameter("LogVerbosity", "Quiet");
  // A run that does not prove within the limit fails with its best value and counts printed.
  cp_.setParameter("TimeLimit", 100);
  // The clock starts after generation and parameter setting, so the printed time covers the solve
  // alone. A steady clock is not moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(cp_.solve()) << out_.str();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %s: %.2f s, %.0f branches, %.0f fails, best %.0f%s\n", c.data, c.searchType ? "DepthFirst" : "Auto",
              seconds, cp_.getImpl()->getInfoValue(3), cp_.getImpl()->getInfoValue(2), cp_.getObjValue(),
              cp_.getImpl()->getStatus() == KivAlgorithm::Optimal ? " proved" : "");
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_.getObjValue(), c.optimum);
}

// Each data file has two rows with the same optimum, one per search type.
const SchedLongCase SchedLongCases[] = {{"la02.dat", 655, 24}, {"la03.dat", 597, 24}, {"la04.dat", 590, 24},
                                        {"la05.dat", 593, 24}, {"la02.dat", 655, 0},  {"la03.dat", 597, 0},
                                        {"la04.dat", 590, 0},  {"la05.dat", 593, 0}};

INSTANTIATE_TEST_SUITE_P(Models, CpSchedLong, ::testing::ValuesIn(SchedLongCases),
                         [](const ::testing::TestParamInfo<SchedLongCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // extension goes: "la02.dat" with search type 24 becomes "la02_Depth".
                           // The suffix keeps the two rows of a data file from getting the same
                           // name.
                           std::string name = info.param.data;
                           name = name.substr(0, name.find('.'));
                           return name + (info.param.searchType ? "_Depth" : "_Auto");
                         });

}  // namespace
