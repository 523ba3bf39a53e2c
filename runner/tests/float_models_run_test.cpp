// Integer models with float data, float decision expressions and float objectives run through the
// qelsolve program: the objective line, the solution file and the summary line against the test's
// own enumeration of the model; a model that declares the CP engine is refused by name.
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qelsolve_test_support.h"

namespace float_models_run_test {

using qelsolve_test::general;
using qelsolve_test::readFile;
using qelsolve_test::writeFile;

class FloatModelsRunTest : public qelsolve_test::QelSolveCliTest {};

// The elements the runner reads beside each model.
const char* const RunnerElements = "int Id = 7;\nint n = 0;\nfloat c = 0.5;\ndvar float z[1..1] in 0..0;\n";

TEST_F(FloatModelsRunTest, ObjectiveLineAndSolutionFileAgreeWithEnumeration) {
  struct Case {
    const char* what;
    const char* model;  // over x[1..2] in 0..3
    const char* data;
    int sense;  // 1 minimize, -1 maximize
    std::function<double(double, double)> objective;
    std::function<bool(double, double)> feasible;
  };
  const Case cases[] = {
      {"float data with an exponent in a float decision expression",
       "float w[1..2] = ...;\ndexpr float d = w[1] * x[1] + w[2] * x[2];\nminimize 0.5 * x[1] + d;\n"
       "subject to { x[1] + x[2] >= 2; z[1] >= 0; }\n",
       "w = [0.25, -1.5e-1];\n", 1, [](double a, double b) { return 0.5 * a + (0.25 * a + -0.15 * b); },
       [](double a, double b) { return a + b >= 2; }},
      {"a tenth with its many digits and a negative zero",
       "float w[1..2] = ...;\nmaximize sum(i in 1..2) w[i] * x[i] - 0.125 * x[2];\n"
       "subject to { x[1] + x[2] <= 4; z[1] >= 0; }\n",
       "w = [0.1000000000000000055511151231257827, -0.0];\n", -1,
       [](double a, double b) { return (0.1 * a + -0.0 * b) - 0.125 * b; },
       [](double a, double b) { return a + b <= 4; }},
      {"tiny and huge data beside the objective",
       "float tiny = ...;\nfloat huge = ...;\ndexpr float h = tiny * x[1];\n"
       "minimize 2.5e+0 * x[1] - 7.5E-1 * x[2] + h;\n"
       "subject to { x[1] >= 1; x[1] + x[2] <= huge; z[1] >= 0; }\n",
       "tiny = 1e-300;\nhuge = 1.5e300;\n", 1, [](double a, double b) { return 2.5 * a - 0.75 * b + 1e-300 * a; },
       [](double a, double) { return a >= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The enumeration: the optimum and its unique assignment.
    std::optional<double> best;
    int count = 0;
    double bestA = 0, bestB = 0;
    for (int a = 0; a <= 3; ++a)
      for (int b = 0; b <= 3; ++b) {
        if (!c.feasible(a, b)) continue;
        const double v = c.objective(a, b);
        if (best && v == *best) ++count;
        if (!best || (c.sense > 0 ? v < *best : v > *best)) best = v, count = 1, bestA = a, bestB = b;
      }
    ASSERT_TRUE(best);
    ASSERT_EQ(count, 1) << "the case has one optimal assignment";
    writeFile(dir_ / "m.mod", std::string(RunnerElements) + "dvar int x[1..2] in 0..3;\n" + c.model);
    writeFile(dir_ / "d.dat", c.data);
    qelsolve_test::fs::remove(dir_ / "sum.txt");
    const qelsolve_test::RunResult run = this->run({"m.mod", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::ostringstream fixed;
    fixed << std::fixed << std::setprecision(2) << *best;
    EXPECT_NE(run.out.find("OBJECTIVE: " + fixed.str() + "\n"), std::string::npos) << run.out;
    const std::string solution = readFile(dir_ / "sol.txt");
    EXPECT_EQ(solution.rfind("OBJECTIVE " + general(*best) + "\n", 0), 0u) << solution;
    const std::string values = "x = [" + general(bestA) + " " + general(bestB) + "];\n";
    EXPECT_NE(solution.find(values), std::string::npos) << solution;
    EXPECT_EQ(readFile(dir_ / "sum.txt"), "7\t0\t0.5\tOptimal\t1\t" + general(*best) + "\n");
  }
}

// A model that declares the CP engine: qelsolve solves with the LP/MIP engine and names the
// mismatch, with the exit code of a language exception before the solve.
TEST_F(FloatModelsRunTest, ModelDeclaringTheCpEngineIsRefusedByName) {
  writeFile(dir_ / "m.mod", std::string("using CP;\n") + RunnerElements +
                                "float w[1..2] = ...;\ndvar int x[1..2] in 0..3;\n"
                                "minimize sum(i in 1..2) w[i] * x[i];\nsubject to { x[1] + x[2] >= 2; }\n");
  writeFile(dir_ / "d.dat", "w = [2.5e-1, -0.0];\n");
  const qelsolve_test::RunResult run = this->run({"m.mod", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(run.exitCode, 127) << run.out;
  EXPECT_NE(run.out.find("### QEL exception: The model declares engine CP, not SORVO.\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("--Goodbye--"), std::string::npos) << run.out;
  EXPECT_EQ(readFile(dir_ / "sol.txt").find("OBJECTIVE: "), std::string::npos);
}

}  // namespace float_models_run_test
