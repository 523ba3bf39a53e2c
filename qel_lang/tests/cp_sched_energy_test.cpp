// The project schedule j301_1 of the acceptance models solved with the energy reasoning of its
// cumulative resources turned on (extended inference on cumul functions): timetable edge finding
// (TTEF 1), or edge finding with not-first/not-last (TTEF 0), by depth-first and default search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cp_model_support.h"

namespace {

const std::filesystem::path SchedEnergyDir = "/work/shared/cp-acceptance";

std::string schedEnergyText(const std::string& name) {
  std::ifstream in(SchedEnergyDir / name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct SchedEnergyCase {
  const char* name;
  int ttef;
  int searchType;  // 0: the default (Auto)
};

const SchedEnergyCase SchedEnergyCases[] = {
    {"Timetable_Depth", 1, 24},
    {"Timetable_Auto", 1, 0},
    {"EdgeFinding_Depth", 0, 24},
    {"EdgeFinding_Auto", 0, 0},
};

class CpSchedEnergy : public CpModelTest, public ::testing::WithParamInterface<SchedEnergyCase> {};

TEST_P(CpSchedEnergy, J301_1IsSolvedTo43) {
  const SchedEnergyCase& c = GetParam();
  if (!std::filesystem::exists(SchedEnergyDir / "rcpsp.mod")) GTEST_SKIP() << "no acceptance models";
  ASSERT_TRUE(generate(schedEnergyText("rcpsp.mod"), schedEnergyText("j301_1.dat"))) << out_.str();
  cp_.setParameter("CumulFunctionInferenceLevel", "Extended");
  cp_.setParameter("TTEF", c.ttef);
  if (c.searchType) cp_.setParameter("SearchType", c.searchType);
  cp_.setParameter("Workers", 1);
  cp_.setParameter("LogVerbosity", "Quiet");
  ASSERT_TRUE(cp_.solve()) << out_.str();
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_.getObjValue(), 43);
}

INSTANTIATE_TEST_SUITE_P(Models, CpSchedEnergy, ::testing::ValuesIn(SchedEnergyCases),
                         [](const ::testing::TestParamInfo<SchedEnergyCase>& info) { return info.param.name; });

}  // namespace
