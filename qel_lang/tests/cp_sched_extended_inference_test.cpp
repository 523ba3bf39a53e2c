// The scheduling acceptance models with the resources' extended inference level: the resource
// analysis then turns on the energy bounds, the level-2 edge finder (unary resources) and advanced
// timetabling (cumulative resources) beside the other edge finders; the optima stay.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cp_model_support.h"

namespace {

// Solves a job shop (ft06) and a resource-constrained project (j301_1) with both inference levels
// raised to Extended, and expects each known optimum to be reached with status Optimal. Each table
// row becomes one test: it generates the model from the .mod and .dat texts, sets the parameters,
// and only then solves. The test is skipped when the model file is not present.
const std::filesystem::path ExtendedInferenceDir = "/work/shared/cp-acceptance";

// A file that cannot be opened gives an empty string, not an error.
std::string extendedInferenceText(const std::string& name) {
  std::ifstream in(ExtendedInferenceDir / name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct ExtendedInferenceCase {
  const char* name;
  const char* model;
  const char* data;
  long optimum;
  int searchType;  // 0: the default (Auto)
};

const ExtendedInferenceCase ExtendedInferenceCases[] = {
    {"ft06_Depth", "jobshop.mod", "ft06.dat", 55, 24},
    {"ft06_Auto", "jobshop.mod", "ft06.dat", 55, 0},
    {"j301_1_Depth", "rcpsp.mod", "j301_1.dat", 43, 24},
    {"j301_1_Auto", "rcpsp.mod", "j301_1.dat", 43, 0},
};

class CpSchedExtendedInference : public CpModelTest, public ::testing::WithParamInterface<ExtendedInferenceCase> {};

TEST_P(CpSchedExtendedInference, KeepsTheOptimum) {
  const ExtendedInferenceCase& c = GetParam();
  if (!std::filesystem::exists(ExtendedInferenceDir / c.model)) GTEST_SKIP() << "no acceptance models";
  ASSERT_TRUE(generate(extendedInferenceText(c.model), extendedInferenceText(c.data))) << out_.str();
  // A searchType of 0 sets nothing, so the solver keeps its own choice.
  if (c.searchType) cp_.setParameter("SearchType", c.searchType);
  cp_.setParameter("Workers", 1);
  cp_.setParameter("LogVerbosity", "Quiet");
  cp_.setParameter("NoOverlapInferenceLevel", "Extended");
  cp_.setParameter("CumulFunctionInferenceLevel", "Extended");
  // Declared outside the try block because the result is asserted after it.
  bool solved = false;
  try {
    solved = cp_.solve();
  } catch (const KivException& e) {
    FAIL() << "raised " << e.getMessage();
  } catch (...) {
    // The catch-all has no exception object to ask, so the ABI call supplies its type; the pointer
    // may be null for a foreign exception, which prints "?".
    std::type_info* t = abi::__cxa_current_exception_type();
    FAIL() << "raised " << (t ? t->name() : "?");
  }
  ASSERT_TRUE(solved) << out_.str();
  // The right objective value alone would not show that the search had proved it.
  EXPECT_EQ(cp_.getImpl()->getStatus(), KivAlgorithm::Optimal);
  EXPECT_EQ(cp_.getObjValue(), c.optimum);
}

INSTANTIATE_TEST_SUITE_P(Models, CpSchedExtendedInference, ::testing::ValuesIn(ExtendedInferenceCases),
                         [](const ::testing::TestParamInfo<ExtendedInferenceCase>& info) { return info.param.name; });

}  // namespace
