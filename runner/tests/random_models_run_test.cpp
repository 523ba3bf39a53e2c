// Random QEL LP/MIP models run through the qelsolve program, compared with the library road on the
// same model and data: the exit code, the objective line, the solution file (the objective and the
// printed solution) and the summary line.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "../../qel_lang/tests/random_lp_models.h"
#include "../../qel_lang/tests/random_lp_models_road.h"
#include "qelsolve_test_support.h"

namespace {

using qelsolve_test::general;
using qelsolve_test::readFile;
using qelsolve_test::writeFile;

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  return out;
}

class RandomModelsRunTest : public qelsolve_test::QelSolveCliTest {};

TEST_F(RandomModelsRunTest, WritesWhatTheLibraryRoadFinds) {
  int solvedRuns = 0;
  for (int seed = 5000; seed < 5010; ++seed) {
    const random_lp_models::Model m = random_lp_models::Generator(seed).make(true);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + m.qel + "--- data\n" + m.data);
    const random_lp_models::LibraryRun library = random_lp_models::solveOnLibraryRoad(m, std::to_string(seed));
    ASSERT_TRUE(library.generated) << library.messages;
    writeFile(dir_ / "m.mod", m.qel);
    writeFile(dir_ / "d.dat", m.data.empty() ? "// no data\n" : m.data);
    qelsolve_test::fs::remove(dir_ / "sum.txt");
    qelsolve_test::fs::remove(dir_ / "mat.txt");
    const qelsolve_test::RunResult run = this->run({"m.mod", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
    const std::string solution = readFile(dir_ / "sol.txt");
    const std::vector<std::string> summary = fields(readFile(dir_ / "sum.txt"));
    // Id, n, c, the status, the solve's result, the objective (-1 and an empty field without a
    // solution).
    ASSERT_EQ(summary.size(), library.solved ? 6u : 7u) << readFile(dir_ / "sum.txt");
    EXPECT_EQ(summary[0], "7");
    EXPECT_EQ(summary[1], "0");
    EXPECT_EQ(summary[2], "0.5");
    if (library.solved) {
      ++solvedRuns;
      EXPECT_EQ(run.exitCode, 0) << run.out;
      std::ostringstream objective;
      objective << std::fixed << std::setprecision(2) << library.objective;
      EXPECT_NE(run.out.find("OBJECTIVE: " + objective.str() + "\n"), std::string::npos) << run.out;
      EXPECT_EQ(solution, "OBJECTIVE " + general(library.objective) + "\n" + library.printed);
      EXPECT_EQ(summary[4], "1");
      EXPECT_EQ(summary[5], general(library.objective) + "\n");
      EXPECT_EQ(readFile(dir_ / "mat.txt"), "zs=#[]#;");
    } else {
      EXPECT_EQ(run.exitCode, 1) << run.out;
      EXPECT_NE(run.out.find("No solution!\n"), std::string::npos) << run.out;
      EXPECT_EQ(solution, "OBJECTIVE No Solution Found");
      EXPECT_EQ(summary[4], "0");
      EXPECT_EQ(summary[5], "-1");
      EXPECT_EQ(summary[6], "\n");
    }
  }
  // The seeds draw solved models.
  EXPECT_GT(solvedRuns, 3);
}

}  // namespace
