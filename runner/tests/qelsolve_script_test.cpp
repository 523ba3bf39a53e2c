// Models with script blocks run through the built qelsolve: pre-processing blocks run while the
// model loads, post-processing blocks print the solution, script errors become language messages.
#include <string>

#include "qelsolve_test_support.h"

namespace {

using namespace qelsolve_test;

class QelSolveScriptTest : public QelSolveCliTest {
protected:
  // The transport example with the given script blocks before its objective and after its
  // constraints.
  RunResult runTransport(const std::string& before, const std::string& after) {
    const fs::path folder = fs::path(QELSOLVE_EXAMPLES_DIR) / "transport";
    std::string model = readFile(folder / "model.mod");
    const std::size_t objective = model.find("minimize");
    model = model.substr(0, objective) + before + "\n" + model.substr(objective) + "\n" + after + "\n";
    writeFile(dir_ / "model.mod", model);
    fs::copy_file(folder / "data.dat", dir_ / "data.dat");
    return run({"model.mod", "data.dat", "SOL", "SUM", "MAT"});
  }
};

TEST_F(QelSolveScriptTest, PostProcessingPrintsATableOfTheSolution) {
  RunResult r = runTransport("execute { writeln(\"zone \", _qelZone, \" \", thisQelModel.n); }",
                             "execute REPORT {\n"
                             "  writeln(\"zone \", _qelZone, \" objective \", sorvo.getObjValue());\n"
                             "  for (var p in Plants) {\n"
                             "    var line = p + \":\";\n"
                             "    for (var m in Markets) line = line + \" \" + Ship[p][m].solutionValue;\n"
                             "    writeln(line, \" | z=\", z[p], \" ub=\", Supply[p]);\n"
                             "  }\n"
                             "  writeln(\"total \", c.solutionValue, \" status \", sorvo.status);\n"
                             "}\n");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("zone preProcessing "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("zone postProcessing objective 1707.5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Seattle: 50 300 0 | z=350 ub=350\nSanDiego: 275 0 275 | z=550 ub=600\n"
                       "total 1707.5 status 1\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

TEST_F(QelSolveScriptTest, ScriptErrorsAreReportedAsLanguageMessages) {
  RunResult r = runTransport("", "execute BROKEN {\n  writeln(\"before\");\n  noSuchFunction(1);\n}\n");
  EXPECT_NE(r.out.find("before\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SCRIPT_002"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SCRIPT_004"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("BROKEN"), std::string::npos) << r.out;
}

}  // namespace
