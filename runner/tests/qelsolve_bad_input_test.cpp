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

}  // namespace
