// Hostile and malformed inputs through the whole program: each ends in its diagnostic and exit code,
// never in a crash.
#include <string>

#include "qelsolve_test_support.h"

namespace {

namespace fs = std::filesystem;
using qelsolve_test::QelSolveCliTest;
using qelsolve_test::readFile;
using qelsolve_test::RunResult;
using qelsolve_test::writeFile;

// A syntax error inside an index list leaves the parser an operand it can unfold.
TEST_F(QelSolveCliTest, SyntaxErrorInsideAnIndexListIsReported) {
  writeFile(dir_ / "m.qel", "p c=s[o,<>]");
  writeFile(dir_ / "d.dat", "");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_EQ(r.out,
            "Id=\n*** ERROR[PARSE_001] at 1:10-11 m.qel: syntax error, unexpected >\n*** ERROR[PARSE_001] at 1:11-12 "
            "m.qel: syntax error, unexpected $end, expecting ';'\n### QEL exception: The model cannot be loaded.\n\n"
            "--Goodbye--\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir_ / "sol.txt"), "OBJECTIVE No Solution Found");
}

// An include that names a folder is refused at the directive, as a model that cannot be read is.
TEST_F(QelSolveCliTest, IncludeOfAFolderIsRefused) {
  fs::create_directory(dir_ / "parts");
  writeFile(dir_ / "m.qel", "include \"parts\";\nint Id = 1;\n");
  writeFile(dir_ / "d.dat", "");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 127);
  EXPECT_EQ(r.out,
            "Id=\n*** FATAL[PARSE_005] at 1:16-17 m.qel: Cannot read \"parts\".\n### QEL exception: The error handler "
            "did not take a report.\n\n--Goodbye--\n");
  EXPECT_EQ(r.err, "");
}

// A disjunction of equalities over one integer variable: the failure of its last equalities has a
// big-M beyond what the tolerance allows and is stated with a special ordered set. Around 500
// disjuncts that made Cbc's branching end in a segmentation fault; every count solves to the largest
// odd number the bound admits. One test per count, so that the shards share them out.
struct DisjunctionCase {
  int disjuncts;
  int upper;
};

class LongDisjunctionTest : public QelSolveCliTest, public ::testing::WithParamInterface<DisjunctionCase> {};

TEST_P(LongDisjunctionTest, OfEqualitiesSolves) {
  const DisjunctionCase& c = GetParam();
  writeFile(dir_ / "d.dat", "Id = 1;\nn = 0;\n");
  std::string model =
      "int Id = ...;\nint n = ...;\ndvar int k in 0.." + std::to_string(c.upper) +
      ";\ndvar float+ z[1..1];\ndexpr float c = k;\nmaximize c;\nsubject to {\n  z[1] <= 0;\n  k <= 500;\n  ";
  for (int i = 0; i < c.disjuncts; ++i) model += (i > 0 ? " || k == " : "k == ") + std::to_string(2 * i + 1);
  writeFile(dir_ / "m.qel", model + ";\n}\n");
  RunResult r = run({"m.qel", "d.dat", "sol.txt", "sum.txt", "mat.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("OBJECTIVE: 499.00\n"), std::string::npos) << r.out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Counts, LongDisjunctionTest,
                         ::testing::Values(DisjunctionCase{499, 600}, DisjunctionCase{500, 600},
                                           DisjunctionCase{501, 600}, DisjunctionCase{500, 2000}),
                         [](const ::testing::TestParamInfo<DisjunctionCase>& info) {
                           return std::to_string(info.param.disjuncts) + "Below" + std::to_string(info.param.upper);
                         });

}  // namespace
