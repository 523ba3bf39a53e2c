// Hostile and malformed inputs through the whole program: each ends in its diagnostic and exit code,
// never in a crash.
#include <string>

#include "qelsolve_test_support.h"

namespace {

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

}  // namespace
