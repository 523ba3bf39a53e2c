// The debug report of a generated model: what it warns of, in order, with "debuginfo" on.
#include <gtest/gtest.h>

#include <string>

#include "small_model_test_support.h"

namespace {

// Generates small models and compares the complete output with an expected text, so a missing,
// extra or reordered warning fails. Each case carries its own debug switch, and the first two
// share one model to show that the report appears only when it is on.
struct ReportCase {
  const char* name;
  bool debugInfo;
  const char* model;
  const char* expected;
};

class ModelDebugReportTest : public SmallModelTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ModelDebugReportTest, Warnings) {
  const ReportCase& c = GetParam();
  // The switch must be set before generate, which writes the report.
  debugInfo_ = c.debugInfo;
  ASSERT_TRUE(generate(c.model)) << out_.str();
  EXPECT_EQ(out_.str(), c.expected);
}

constexpr const char* ThreeOfTen =
    "dvar float+ x[1..10] in 0..10;\nmaximize sum(i in 1..3) x[i];\nsubject to {\nforall(i in 1..3) x[i] <= 4;\n}\n";

// ThreeOfTen uses x[1] to x[3] of ten cells, hence 7 of 10. In EmptySetCells s[3] is empty because
// j stops at 2, hence 1 of 3.
const ReportCase Cases[] = {
    {"Off", false, ThreeOfTen, ""},
    {"ThreeOfTenCellsExtracted", true, ThreeOfTen,
     "*** WARNING[GENERATE_220]: 10 of 7 items.\n*** WARNING[GENERATE_218]: x: 7 of 10 items.\n"
     "*** WARNING[GENERATE_221]: Forall 1: largest dimension 3.\n"},
    {"NoArray", true, "dvar float+ y in 0..10;\nmaximize y;\nsubject to {\ny <= 4;\n}\n",
     "*** WARNING[GENERATE_220]: 0 of 0 items.\n"},
    {"EmptySetCells", true,
     "{int} s[i in 1..3] = {j | j in 1..2 : j == i};\ndvar float+ x[1..2] in 0..10;\nmaximize sum(i in 1..2) x[i];\n"
     "subject to {\nct: forall(i in 1..3) sum(j in s[i]) x[j] <= 4;\n}\n",
     "*** WARNING[GENERATE_220]: 2 of 0 items.\n*** WARNING[GENERATE_219]: s: 1 of 3 items.\n"
     "*** WARNING[GENERATE_221]: Forall 1: largest dimension 3.\n"},
};

INSTANTIATE_TEST_SUITE_P(Models, ModelDebugReportTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

}  // namespace
