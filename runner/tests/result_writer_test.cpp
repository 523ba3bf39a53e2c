// Texts of the result files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "result_writer.h"

namespace {

class ResultWriterTest : public ::testing::Test {
protected:
  void TearDown() override { env_.end(); }

  // 0, 1, 2, ... count-1.
  KivNumArray ramp(KivInt count) {
    KivNumArray values(env_, count);
    for (KivInt i = 0; i < count; ++i) values[i] = static_cast<KivNum>(i);
    return values;
  }

  KivEnv env_;
};

std::string::size_type countOf(const std::string& text, const std::string& part) {
  std::string::size_type n = 0;
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

TEST_F(ResultWriterTest, ValueMatrixOfTwoRows) {
  KivNumArray values = ramp(2 * KivValueMatrixRowWidth);
  std::ostringstream os;
  KivWriteValueMatrix(os, values, 2.0);
  const std::string text = os.str();
  EXPECT_EQ(text.rfind("zs=#[1: [0, 1, 2, ", 0), 0u);
  EXPECT_NE(text.find(", 1488, 1489],\n2: [1490, 1491, "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 18), ", 2978, 2979],\n]#;");
  EXPECT_EQ(countOf(text, ", "), static_cast<std::string::size_type>(2 * 1489));
  EXPECT_EQ(countOf(text, "\n"), 2u);
}

TEST_F(ResultWriterTest, ValueMatrixRowCountIsTruncated) {
  KivNumArray values = ramp(KivValueMatrixRowWidth + 5);
  for (KivNum rows : {1.0, 1.99}) {
    std::ostringstream os;
    KivWriteValueMatrix(os, values, rows);
    EXPECT_EQ(countOf(os.str(), ": ["), 1u) << rows;
  }
}

TEST_F(ResultWriterTest, ValueMatrixWithoutRows) {
  const KivNum nan = std::numeric_limits<KivNum>::quiet_NaN();
  KivNumArray values = ramp(0);
  for (KivNum rows : {0.0, 0.9, -3.0, nan}) {
    std::ostringstream os;
    KivWriteValueMatrix(os, values, rows);
    EXPECT_EQ(os.str(), "zs=#[]#;") << rows;
  }
}

TEST_F(ResultWriterTest, ValueMatrixRefusesTooFewValuesBeforeWriting) {
  KivNumArray values = ramp(2 * KivValueMatrixRowWidth - 1);
  const KivNum inf = std::numeric_limits<KivNum>::infinity();
  for (KivNum rows : {2.0, 1e300, inf}) {
    std::ostringstream os;
    EXPECT_THROW(KivWriteValueMatrix(os, values, rows), KivException) << rows;
    EXPECT_EQ(os.str(), "");
  }
}

TEST_F(ResultWriterTest, SolvedSummaryUsesSixSignificantDigits) {
  std::ostringstream os;
  KivWriteSolvedSummary(os, 12345678, 2, 1.0 / 3, 1, 1234.5678);
  EXPECT_EQ(os.str(), "1.23457e+07\t2\t0.333333\tOptimal\t1\t1234.57\n");
}

TEST_F(ResultWriterTest, NoSolutionTexts) {
  std::ostringstream summary;
  KivWriteNoSolutionSummary(summary, 5, 2, 7.5, 3);
  EXPECT_EQ(summary.str(), "5\t2\t7.5\tInfeasible\t0\t-1\t\n");

  std::ostringstream report;
  KivWriteNoSolutionReport(report, 12345678, 103, -2.5);
  // 103 has no name: the status line stays empty after its label.
  EXPECT_EQ(report.str(), "Id=1.23457e+07\nSorvo Status= \nSorvo ObjValue= -2.5\n\n");
}

}  // namespace
