// Runs the qelsolve program in a temporary folder and checks its output, exit code and files.
#include <string>
#include <vector>

#include "qelsolve_test_support.h"
#include "solved_models.h"

namespace {

using namespace qelsolve_test;

const std::string WrongCountOutput = "Id=\n\nError. Input Arguments Should be 6\n";

TEST_F(QelSolveCliTest, FewerThanFiveArgumentsCreateOnlyTheNamedResultFiles) {
  const std::vector<std::string> all = {"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"};
  struct Case {
    int count;
    std::vector<std::string> created;
  };
  const std::vector<Case> cases = {{0, {}}, {1, {}}, {2, {}}, {3, {"sol.txt"}}, {4, {"sol.txt", "sum.txt"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    for (const auto& name : filesInDir()) fs::remove(dir_ / name);
    RunResult r = run(std::vector<std::string>(all.begin(), all.begin() + c.count));
    EXPECT_EQ(r.exitCode, 127);
    EXPECT_EQ(r.out, WrongCountOutput);
    EXPECT_EQ(filesInDir(), c.created);
    for (const auto& name : c.created) EXPECT_EQ(readFile(dir_ / name), "");
  }
}

TEST_F(QelSolveCliTest, FourArgumentsTruncateTheSolutionFileAndKeepTheSummaryFile) {
  writeFile(dir_ / "sol.txt", "old solution\n");
  writeFile(dir_ / "sum.txt", "old summary\n");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt"});
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_EQ(r.out, WrongCountOutput);
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "old summary\n");
}

TEST_F(QelSolveCliTest, SixArgumentsStillOpenTheThreeResultFiles) {
  writeFile(dir_ / "sol.txt", "old solution\n");
  writeFile(dir_ / "sum.txt", "old summary\n");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt", "extra"});
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_EQ(r.out, WrongCountOutput);
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"mat.txt", "sol.txt", "sum.txt"}));
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "old summary\n");
  EXPECT_EQ(readFile(dir_ / "mat.txt"), "");
  EXPECT_FALSE(fs::exists(dir_ / "extra"));
}

// The model is generated and solved; the runner then asks for the element "Id", which this model
// does not declare: a QEL exception after the objective, so the exit code stays 127. The appended
// files keep their content and the truncated solution file says that there is no solution.
TEST_F(QelSolveCliTest, FiveArgumentsReportTheGenerationFailureAsQelException) {
  writeFile(dir_ / "m.qel", "dvar float+ x;\nminimize x;\n");
  writeFile(dir_ / "d.dat", "");
  writeFile(dir_ / "sol.txt", "old solution\n");
  writeFile(dir_ / "sum.txt", "old summary\n");
  writeFile(dir_ / "mat.txt", "old matrix\n");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
    EXPECT_EQ(r.exitCode, 127);
    // The data file is read (and found empty) before the objective is built.
    EXPECT_EQ(r.out,
              "Id=\n*** WARNING[PARSE_006]: \"d.dat\" is empty.\nOBJECTIVE: 0.00\n### QEL exception: Element \"Id\" "
              "is not defined.\n\n--Goodbye--\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
    EXPECT_EQ(readFile(dir_ / "sum.txt"), "old summary\n");
    EXPECT_EQ(readFile(dir_ / "mat.txt"), "old matrix\n");
  }
}

TEST_F(QelSolveCliTest, FiveArgumentsWithMissingModelFile) {
  RunResult r = run({"missing.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_EQ(r.out, "Id=\n### QEL exception: Cannot open \"missing.qel\".\n\n--Goodbye--\n");
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"mat.txt", "sol.txt", "sum.txt"}));
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "");
  EXPECT_EQ(readFile(dir_ / "mat.txt"), "");
}

// An infeasible model: "No solution!", exit code 1, and the blocks of the no-solution branch; the
// summary and value-matrix files grow by one block per run, the solution file is rewritten.
TEST_F(QelSolveCliTest, InfeasibleModelWritesTheNoSolutionBlocks) {
  writeFile(dir_ / "m.qel",
            "int Id = ...;\nint n = ...;\nfloat c = ...;\n"
            "dvar float x;\nminimize x;\nsubject to {\n  x >= 2;\n  x <= 1;\n}\n");
  writeFile(dir_ / "d.dat", "Id = 12345678;\nn = 2;\nc = 0.3333333333;\n");
  const std::string block = "Id=1.23457e+07\nSorvo Status= Infeasible\nSorvo ObjValue= inf\n\n";
  const std::string line = "1.23457e+07\t2\t0.333333\tInfeasible\t0\t-1\t\n";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Id=\nNo solution!\n\n--Goodbye--\n");
    EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
    std::string blocks;
    std::string lines;
    for (int i = 0; i < round; ++i) {
      blocks += block;
      lines += line;
    }
    EXPECT_EQ(readFile(dir_ / "mat.txt"), blocks);
    EXPECT_EQ(readFile(dir_ / "sum.txt"), lines);
  }
}

// A model proved unbounded has no solution to report, although the solver holds a feasible point:
// "No solution!", exit code 1 and the no-solution blocks under the status name "Unbounded" (glpsol
// finds this LP unbounded too: x - y falls without bound as y grows with x >= 0 and y >= x).
TEST_F(QelSolveCliTest, UnboundedModelTakesTheNoSolutionBranch) {
  writeFile(dir_ / "m.qel",
            "int Id = ...;\nint n = ...;\nfloat c = ...;\n"
            "dvar float+ x;\ndvar float+ y;\nminimize x - y;\nsubject to {\n  y >= x;\n}\n");
  writeFile(dir_ / "d.dat", "Id = 3;\nn = 0;\nc = 1;\n");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Id=\nNo solution!\n\n--Goodbye--\n");
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "3\t0\t1\tUnbounded\t0\t-1\t\n");
  EXPECT_EQ(readFile(dir_ / "mat.txt").rfind("Id=3\nSorvo Status= Unbounded\nSorvo ObjValue= ", 0), 0u);
}

// An integer variable fixed at maxint (2^53 - 1) by a constraint: the MIP solver cannot tell the
// integers beyond 2^52 apart, and the solve ends in its named error with the exit code of a
// modelling-layer exception and no result block. Fixed at maxint div 2 (2^52 - 1) it solves.
TEST_F(QelSolveCliTest, IntegerFixedBeyondTwoToThe52EndsInTheSolversError) {
  writeFile(dir_ / "m.qel",
            "int Id = ...;\nint n = ...;\nfloat c = ...;\nint d = ...;\nint di0 = maxint div d;\n"
            "dvar float z[1..1] in 0..0;\ndvar int v in 0..maxint;\nminimize v;\nsubject to {\n  v == di0;\n  z[1] >= "
            "0;\n}\n");
  writeFile(dir_ / "d.dat", "Id = 3;\nn = 0;\nc = 1;\nd = 1;\n");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out,
            "Id=\n### MADRIGO exception: Error 1264: Integer values beyond 2^52 cannot be handled by the MIP "
            "solver.\n\n--Goodbye--\n");
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "");
  EXPECT_EQ(readFile(dir_ / "mat.txt"), "");

  writeFile(dir_ / "d.dat", "Id = 3;\nn = 0;\nc = 1;\nd = 2;\n");
  r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("Id=\nOBJECTIVE: 4503599627370495.00\n", 0), 0u) << r.out;
  EXPECT_NE(readFile(dir_ / "sol.txt").find("v = 4503599627370495;"), std::string::npos) << readFile(dir_ / "sol.txt");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "3\t0\t1\tOptimal\t1\t4.5036e+15\n");
}

// An integer variable without an upper bound held by a row far out: its optimum is the row's side,
// not an unbounded model.
TEST_F(QelSolveCliTest, IntegerHeldFarOutByARowReachesItsOptimum) {
  writeFile(dir_ / "m.qel",
            "int Id = ...;\nint n = ...;\nfloat c = ...;\n"
            "dvar float z[1..1] in 0..0;\ndvar int v in 0..maxint;\nmaximize v;\nsubject to {\n  v <= 1e15;\n  z[1] >= "
            "0;\n}\n");
  writeFile(dir_ / "d.dat", "Id = 3;\nn = 0;\nc = 1;\n");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("Id=\nOBJECTIVE: 1000000000000000.00\n", 0), 0u) << r.out;
  EXPECT_NE(readFile(dir_ / "sol.txt").find("v = 1000000000000000;"), std::string::npos) << readFile(dir_ / "sol.txt");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "3\t0\t1\tOptimal\t1\t1e+15\n");
}

// A failure inside the no-solution branch (here: no element "c") leaves no half block behind.
TEST_F(QelSolveCliTest, FailureInsideTheNoSolutionBranchWritesNoPartialBlock) {
  writeFile(dir_ / "m.qel", "int Id = ...;\nint n = 0;\ndvar float x;\nminimize x;\nsubject to { x >= 2; x <= 1; }\n");
  writeFile(dir_ / "d.dat", "Id = 4;\n");
  writeFile(dir_ / "mat.txt", "old matrix\n");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Id=\nNo solution!\n### QEL exception: Element \"c\" is not defined.\n\n--Goodbye--\n");
  EXPECT_EQ(readFile(dir_ / "mat.txt"), "old matrix\n");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "");
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
}

// A solved model whose "c" is a decision expression read on the solution, without "z": the
// objective line, then the QEL exception of the lookup of "z".
TEST_F(QelSolveCliTest, SolvedModelWithoutZ) {
  writeFile(dir_ / "m.qel", DecisionExpressionModel);
  writeFile(dir_ / "d.dat", DecisionExpressionData);
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_EQ(r.out,
            "Id=\nOBJECTIVE: 13.00\n"
            "### QEL exception: Element \"z\" is not defined.\n\n--Goodbye--\n");
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "");
  EXPECT_EQ(readFile(dir_ / "mat.txt"), "");
}

// Models that never reach generation's end: an empty file (its warning, an empty model, then the
// missing "Id") and a syntax error whose recovery discards half-built expressions. Both are QEL
// exceptions with the exit code 127, never a crash.
TEST_F(QelSolveCliTest, EmptyAndBrokenModelsEndInQelExceptions) {
  struct Case {
    const char* model;
    const char* out;
  };
  const Case cases[] = {
      {"",
       "Id=\n*** WARNING[PARSE_006]: \"m.qel\" is empty.\nOBJECTIVE: 0.00\n### QEL exception: Element \"Id\" is "
       "not defined.\n\n--Goodbye--\n"},
      {"subject to{<>+K",
       "Id=\n*** ERROR[PARSE_001] at 1:13-14 m.qel: syntax error, unexpected >\n*** ERROR[PARSE_001] at 1:15-16 "
       "m.qel: syntax error, unexpected $end\n### QEL exception: The model cannot be loaded.\n\n--Goodbye--\n"},
  };
  writeFile(dir_ / "d.dat", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    writeFile(dir_ / "m.qel", c.model);
    RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
    EXPECT_EQ(r.exitCode, 127);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// A result file that opens but cannot take its text (a full device) is reported and the run ends
// with exit code 3; the other files get their blocks. Both branches write all three files.
TEST_F(QelSolveCliTest, ResultFileThatCannotBeWrittenIsReported) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string head = TwoVariableHead;
  writeFile(dir_ / "solved.qel", head + TwoVariableSolved);
  writeFile(dir_ / "infeasible.qel", head + TwoVariableInfeasible);
  writeFile(dir_ / "d.dat", TwoVariableData);
  struct Case {
    const char* model;
    int position;  // the argument replaced by /dev/full: 2 solution, 3 summary, 4 value matrix
    const char* firstLine;
  };
  const Case cases[] = {{"solved.qel", 2, "OBJECTIVE: 6.00\n"},  {"solved.qel", 3, "OBJECTIVE: 6.00\n"},
                        {"solved.qel", 4, "OBJECTIVE: 6.00\n"},  {"infeasible.qel", 2, "No solution!\n"},
                        {"infeasible.qel", 3, "No solution!\n"}, {"infeasible.qel", 4, "No solution!\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.position));
    for (const char* name : {"sol.txt", "sum.txt", "mat.txt"}) fs::remove(dir_ / name);
    std::vector<std::string> args = {c.model, "d.dat", "sol.txt", "sum.txt", "mat.txt"};
    args[static_cast<std::size_t>(c.position)] = "/dev/full";
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out,
              std::string("Id=\n") + c.firstLine + "### Cannot write the result file /dev/full\n\n--Goodbye--\n");
    for (int k = 2; k <= 4; ++k) {
      if (k == c.position) continue;
      EXPECT_NE(readFile(dir_ / args[static_cast<std::size_t>(k)]), "") << args[k];
    }
  }
}

}  // namespace
