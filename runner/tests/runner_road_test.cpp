// What users hand to qelsolve by mistake, run through the built program: unreadable, binary and
// damaged model and data files, byte-order marks, CR-LF line ends, non-ASCII paths and texts,
// result files that cannot be created, main blocks, and scheduling models (which need the CP
// engine, while the runner binds the LP/MIP one). Each ends in its exact texts and exit code, and
// no result file claims a solution it does not have.
#include <string>
#include <vector>

#include "qelsolve_test_support.h"
#include "solved_models.h"

namespace runner_road {

using namespace qelsolve_test;

const std::string Head = TwoVariableHead;
const std::string SolvedModel = Head + TwoVariableSolved;  // optimum 6 at z = [0 3]
const std::string Data = TwoVariableData;                  // Id = 5, n = 0, c = 1
const std::string SolvedSummary = "5\t0\t1\tOptimal\t1\t6\n";
const std::string EmptyMatrix = "zs=#[]#;";
const std::string NoSolutionLine = "OBJECTIVE No Solution Found";

std::string endOfRun(const std::string& exception) {
  return (exception.empty() ? "" : "### QEL exception: " + exception + "\n") + "\n--Goodbye--\n";
}

// One run whose model or data file is what a user may hand in by mistake. The model is written to
// m.qel and the data to d.dat unless a case names other files; "dir" is a folder.
struct InputCase {
  const char* name;
  std::string model;
  std::string data;
  std::vector<std::string> args;  // model and data arguments
  int exitCode;
  std::string out;
};

class RunnerInputTest : public QelSolveCliTest, public ::testing::WithParamInterface<InputCase> {};

// Every refusal stops before the solve: exit code 127, the solution file says that there is no
// solution and the appended files stay as they were.
TEST_P(RunnerInputTest, EndsInItsDiagnostic) {
  const InputCase& c = GetParam();
  writeFile(dir_ / "m.qel", c.model);
  writeFile(dir_ / "d.dat", c.data);
  fs::create_directory(dir_ / "dir");
  writeFile(dir_ / "sum.txt", "old summary\n");
  writeFile(dir_ / "mat.txt", "old matrix\n");
  std::vector<std::string> args = c.args;
  for (const char* file : {"sol.txt", "sum.txt", "mat.txt"}) args.push_back(file);
  RunResult r = run(args);
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir_ / "sol.txt"), NoSolutionLine);
  EXPECT_EQ(readFile(dir_ / "sum.txt"), "old summary\n");
  EXPECT_EQ(readFile(dir_ / "mat.txt"), "old matrix\n");
}

const std::string Unhandled = "The error handler did not take a report.";
const std::string Bom = "\xef\xbb\xbf";
// Message texts are UTF-8: a byte that starts no valid character is shown as U+FFFD.
const std::string Unreadable = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Inputs, RunnerInputTest,
    ::testing::Values(
        InputCase{"MissingDataFile",
                  SolvedModel,
                  Data,
                  {"m.qel", "none.dat"},
                  127,
                  "Id=\n*** FATAL[PARSE_005]: Cannot read \"none.dat\".\n" + endOfRun(Unhandled)},
        InputCase{"FolderAsModel",
                  SolvedModel,
                  Data,
                  {"dir", "d.dat"},
                  127,
                  "Id=\n*** FATAL[PARSE_005]: Cannot read \"dir\".\n" + endOfRun(Unhandled)},
        InputCase{"FolderAsData",
                  SolvedModel,
                  Data,
                  {"m.qel", "dir"},
                  127,
                  "Id=\n*** FATAL[PARSE_005]: Cannot read \"dir\".\n" + endOfRun(Unhandled)},
        // Bytes that are not printable early on line 1 are taken for a compiled model of an
        // older format; a byte-order mark is such bytes in the "C" locale the runner keeps.
        InputCase{"BinaryModel",
                  std::string("garbage\0\1\2\xff", 11),
                  Data,
                  {"m.qel", "d.dat"},
                  127,
                  "Id=\n*** FATAL[PARSE_104] at 1:8-9 m.qel: The file is a compiled model of an older format and "
                  "cannot be read.\n" +
                      endOfRun(Unhandled)},
        InputCase{"ByteOrderMarkBeforeTheModel",
                  Bom + SolvedModel,
                  Data,
                  {"m.qel", "d.dat"},
                  127,
                  "Id=\n*** FATAL[PARSE_104] at 1:1-2 m.qel: The file is a compiled model of an older format and "
                  "cannot be read.\n" +
                      endOfRun(Unhandled)},
        InputCase{"ByteOrderMarkBeforeTheData",
                  SolvedModel,
                  Bom + Data,
                  {"m.qel", "d.dat"},
                  127,
                  "Id=\n*** FATAL[PARSE_103] at 1:1-2 d.dat: Illegal character in data: " + Unreadable + ".\n" +
                      endOfRun(Unhandled)},
        InputCase{"NonAsciiLetterInAName",
                  Head + "dvar float+ \xc3\xa9t\xc3\xa9;\n" + TwoVariableSolved,
                  Data,
                  {"m.qel", "d.dat"},
                  127,
                  "Id=\n*** FATAL[PARSE_102] at 5:13-14 m.qel: Illegal character " + Unreadable + ".\n" +
                      endOfRun(Unhandled)},
        // Columns of data files count from 1 on the first line and from 0 on later ones.
        // A syntax error on the first line of the data: recovery takes "Id = ;" for a damaged
        // value and skips to the next closing bracket; the element Id stays open, which refuses the
        // semicolon after that bracket and ends the parse.
        InputCase{"DataErrorOnTheFirstLine",
                  SolvedModel,
                  "Id = ;\nn = 0;\nS = { 1 };\nc = 1;\n",
                  {"m.qel", "d.dat"},
                  127,
                  "Id=\n*** ERROR[DATA_001] at 1:6-7 d.dat: syntax error, unexpected ';'\n"
                  "*** ERROR[DATA_013] at 3:8-9 d.dat: Unexpected element ; for ?.\n"
                  "*** ERROR[DATA_019]: d.dat ends inside element \"Id\".\n" +
                      endOfRun("The model cannot be generated.")},
        InputCase{"DataErrorOnTheLastLine",
                  SolvedModel,
                  "Id = 5;\nn = 0;\nc = 1",
                  {"m.qel", "d.dat"},
                  127,
                  "Id=\n*** ERROR[DATA_001] at 3:4-5 d.dat: syntax error, unexpected $end, expecting ';'\n" +
                      endOfRun("The model cannot be generated.")},
        InputCase{"UndeclaredElementOnTheLastLine",
                  SolvedModel,
                  Data + "extra = 1;\n",
                  {"m.qel", "d.dat"},
                  127,
                  "Id=\n*** ERROR[GENERATE_200] at 4:0-5 d.dat: Element \"extra\" is not defined.\n" +
                      endOfRun("The model cannot be generated.")},
        // The runner never runs a main block, but the block is compiled with the model.
        InputCase{"MainBlockWithAScriptSyntaxError",
                  SolvedModel + "main {\n  var x = ;\n}\n",
                  Data,
                  {"m.qel", "d.dat"},
                  127,
                  "Id=\n*** ERROR at 10:10 m.qel: Script syntax error: missing expression\n" +
                      endOfRun("The model cannot be loaded.")}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// One solved run whose files or texts are unusual but valid: the results are those of the plain
// model.
struct SolvedCase {
  const char* name;
  std::string model;
  std::string data;
  std::vector<std::string> args;
  std::string solutionFile;  // the argument 3 that receives the solution
  std::string printed;       // what post-processing writes
};

class RunnerSolvedTest : public QelSolveCliTest, public ::testing::WithParamInterface<SolvedCase> {};

std::string crlf(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return out;
}

TEST_P(RunnerSolvedTest, SolvesLikeThePlainModel) {
  const SolvedCase& c = GetParam();
  fs::create_directory(dir_ / "d\xc3\xaf\x72 \xc3\xa9");
  writeFile(dir_ / c.args[0], c.model);
  writeFile(dir_ / c.args[1], c.data);
  RunResult r = run(c.args);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Id=\nOBJECTIVE: 6.00\n" + c.printed + endOfRun(""));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir_ / c.solutionFile).rfind("OBJECTIVE 6\n", 0), 0u);
  EXPECT_NE(readFile(dir_ / c.solutionFile).find("z = [0 3];"), std::string::npos);
  EXPECT_EQ(readFile(dir_ / c.args[3]), SolvedSummary);
  EXPECT_EQ(readFile(dir_ / c.args[4]), EmptyMatrix);
}

const std::string Dir = "d\xc3\xaf\x72 \xc3\xa9/";

INSTANTIATE_TEST_SUITE_P(Files, RunnerSolvedTest,
                         ::testing::Values(SolvedCase{"CrLfLineEnds",
                                                      crlf(SolvedModel),
                                                      crlf(Data),
                                                      {"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"},
                                                      "sol.txt",
                                                      ""},
                                           SolvedCase{
                                               "NonAsciiPathsAndTexts",
                                               Head + "string s = \"gr\xc3\xbc\xc3\x9f \xe2\x82\xac\";\n" +
                                                   TwoVariableSolved + "execute { writeln(s); }\n",
                                               Data,
                                               {Dir + "m\xc3\xa9.qel", Dir + "d\xc3\xa9.dat", Dir + "s\xc3\xb6l.txt",
                                                Dir + "s\xc3\xbcm.txt", Dir + "m\xc3\xa4t.txt"},
                                               Dir + "s\xc3\xb6l.txt",
                                               "gr\xc3\xbc\xc3\x9f \xe2\x82\xac\n"},
                                           // A main block is compiled but not run: the runner's road is generate,
                                           // solve and post-processing.
                                           SolvedCase{"MainBlockIsNotRun",
                                                      SolvedModel + "main {\n  writeln(\"main\");\n  fail();\n}\n",
                                                      Data,
                                                      {"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"},
                                                      "sol.txt",
                                                      ""}),
                         [](const ::testing::TestParamInfo<SolvedCase>& info) { return std::string(info.param.name); });

// A result file that cannot be opened (its folder is missing, or its folder is a plain file) takes
// no output and is not reported; the other two files get their blocks and the run succeeds.
TEST_F(QelSolveCliTest, ResultFileThatCannotBeOpenedIsSkippedSilently) {
  writeFile(dir_ / "m.qel", SolvedModel);
  writeFile(dir_ / "d.dat", Data);
  struct Case {
    int position;  // the argument that cannot be opened: 2 solution, 3 summary, 4 value matrix
    const char* path;
  };
  const Case cases[] = {{2, "no/such/folder.txt"}, {3, "m.qel/under_a_file.txt"}, {4, "no/such/folder.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + " " + c.path);
    for (const char* name : {"sol.txt", "sum.txt", "mat.txt"}) fs::remove(dir_ / name);
    std::vector<std::string> args = {"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"};
    args[static_cast<std::size_t>(c.position)] = c.path;
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Id=\nOBJECTIVE: 6.00\n" + endOfRun(""));
    EXPECT_FALSE(fs::exists(dir_ / "no"));
    EXPECT_EQ(readFile(dir_ / "m.qel"), SolvedModel);
    EXPECT_EQ(fs::exists(dir_ / "sol.txt"), c.position != 2);
    EXPECT_EQ(fs::exists(dir_ / "sum.txt"), c.position != 3);
    EXPECT_EQ(fs::exists(dir_ / "mat.txt"), c.position != 4);
    if (c.position != 2) {
      EXPECT_EQ(readFile(dir_ / "sol.txt").rfind("OBJECTIVE 6\n", 0), 0u);
    }
    if (c.position != 3) {
      EXPECT_EQ(readFile(dir_ / "sum.txt"), SolvedSummary);
    }
    if (c.position != 4) {
      EXPECT_EQ(readFile(dir_ / "mat.txt"), EmptyMatrix);
    }
  }
}

// The scheduling acceptance models declare "using CP;": the runner's LP/MIP model object refuses
// them at generation with the engine mismatch, before any result block is written.
TEST_F(QelSolveCliTest, SchedulingModelsAreRefusedByTheLpMipRunner) {
  const fs::path folder = "/work/shared/cp-acceptance";
  if (!fs::exists(folder)) GTEST_SKIP() << "no scheduling acceptance models";
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"jobshop.mod", "ft06.dat"}, {"rcpsp.mod", "j301_1.dat"},      {"flexjobshop.mod", "fjsp.dat"},
      {"setup.mod", "setup.dat"},  {"openshop.mod", "openshop.dat"}, {"pert.mod", "pert.dat"}};
  for (const auto& [model, data] : runs) {
    SCOPED_TRACE(model);
    for (const char* name : {"sol.txt", "sum.txt", "mat.txt"}) fs::remove(dir_ / name);
    RunResult r = run({(folder / model).string(), (folder / data).string(), "sol.txt", "sum.txt", "mat.txt"});
    EXPECT_EQ(r.exitCode, 127);
    EXPECT_EQ(r.out, "Id=\n" + endOfRun("The model declares engine CP, not SORVO."));
    EXPECT_EQ(readFile(dir_ / "sol.txt"), NoSolutionLine);
    EXPECT_EQ(readFile(dir_ / "sum.txt"), "");
    EXPECT_EQ(readFile(dir_ / "mat.txt"), "");
  }
}

}  // namespace runner_road
