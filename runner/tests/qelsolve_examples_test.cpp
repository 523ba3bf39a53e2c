// The example models run through the built qelsolve: each folder holds a model, its data file and
// the expected results (expected.txt: the exit code, the objective line on standard output, the
// first line of the solution file, the start and end of the summary line and the whole value-matrix
// file).
#include <map>
#include <string>

#include "qelsolve_test_support.h"

namespace {

using namespace qelsolve_test;

// The keys of expected.txt; "\t" in a value stands for a TAB.
std::map<std::string, std::string> readExpected(const fs::path& path) {
  std::map<std::string, std::string> keys;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value = line.substr(equals + 1);
    for (std::size_t at = value.find("\\t"); at != std::string::npos; at = value.find("\\t", at + 1)) {
      value.replace(at, 2, "\t");
    }
    keys[line.substr(0, equals)] = value;
  }
  return keys;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class QelSolveExamplesTest : public QelSolveCliTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QelSolveExamplesTest, SolvesToTheExpectedResultFiles) {
  const fs::path folder = fs::path(QELSOLVE_EXAMPLES_DIR) / GetParam();
  std::map<std::string, std::string> expected = readExpected(folder / "expected.txt");
  fs::copy_file(folder / "model.mod", dir_ / "model.mod");
  fs::copy_file(folder / "data.dat", dir_ / "data.dat");
  RunResult r = run({"model.mod", "data.dat", "SOL", "SUM", "MAT"});
  EXPECT_EQ(std::to_string(r.exitCode), expected["exit"]) << r.out;
  EXPECT_NE(r.out.find("\n" + expected["stdout_objective"] + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 13), "\n--Goodbye--\n");
  EXPECT_EQ(firstLine(readFile(dir_ / "SOL")), expected["solution_first_line"]);
  const std::string summary = readFile(dir_ / "SUM");
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary.back(), '\n');
  const std::string line = summary.substr(0, summary.size() - 1);
  EXPECT_EQ(line.find('\n'), std::string::npos) << summary;
  EXPECT_EQ(line.rfind(expected["summary_line_prefix"], 0), 0u) << line;
  const std::string& suffix = expected["summary_line_suffix"];
  ASSERT_GE(line.size(), suffix.size());
  EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << line;
  EXPECT_EQ(readFile(dir_ / "MAT"), expected["matrix_file"]);
}

INSTANTIATE_TEST_SUITE_P(Examples, QelSolveExamplesTest,
                         ::testing::Values("transport", "knapsack", "mincost", "staircase", "scheduling-logic",
                                           "quadratic", "quadratic-integer"));

}  // namespace
