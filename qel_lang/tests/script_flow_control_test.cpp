// Main blocks driving other models: sources, definitions, model objects with file and in-memory
// data, the solver a script owns (solve, coefficients, bounds, ending), bases and vectors that
// warm-start the next solve, and the errors of each refusal.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "script_test_support.h"

namespace {

class ScriptFlowControlTest : public KivQelScriptTest {
protected:
  void TearDown() override {
    for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
    KivQelScriptTest::TearDown();
  }
  // Writes a file of the test; its absolute name.
  std::string write(const std::string& name, const std::string& text) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("flow_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(file) << text;
    files_.push_back(file);
    return file.string();
  }
  // Runs the main block of a model with fresh settings; the text written.
  std::string runFlow(const std::string& text) {
    settings_ = nullptr;
    return runMain(makeModel(text));
  }
  std::vector<std::filesystem::path> files_;
};

// A small LP: the cheapest cover of a demand by two products.
constexpr const char* CoverModel =
    "float cost[1..2] = ...;\n"
    "float demand = ...;\n"
    "dvar float+ x[1..2];\n"
    "minimize sum(i in 1..2) cost[i] * x[i];\n"
    "subject to { cover: x[1] + x[2] >= demand; cap: x[1] <= 4; }\n"
    "float total = sum(i in 1..2) x[i];\n"
    "execute { writeln(\"post \", total); }\n";

TEST_F(ScriptFlowControlTest, MainBlocksGenerateSolveAndEndModelsOfFilesAndMemory) {
  const std::string model = write("cover.mod", CoverModel);
  const std::string data = write("cover.dat", "cost = [1, 3];\ndemand = 6;\n");
  const std::string out = runFlow(
      "float other[1..2] = [5, 2];\ndvar float+ y;\nmain {\n"
      "  var source = new KivQelModelSource(\"" +
      model +
      "\");\n"
      "  var def = new KivQelModelDefinition(source);\n"
      "  writeln(\"main \", def.hasMain(), \" sorvo \", def.isUsingSorvo(), \" cp \", def.isUsingCP());\n"
      "  var sorvo = new KivSorvo();\n"
      "  var m = new KivQelModel(def, sorvo);\n"
      "  var file = new KivQelDataSource(\"" +
      data +
      "\");\n"
      "  m.addDataSource(file);\n"
      "  writeln(\"generate \", m.generate());\n"
      "  writeln(\"solved \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", m.x[1], \" \", m.x[2]);\n"
      "  m.postProcess();\n"
      "  writeln(\"total \", m.total, \" status \", sorvo.status);\n"
      "  m.end(); file.end();\n"
      // The same definition with data given in memory.
      "  var data = new KivQelDataElements();\n"
      "  data.cost = thisQelModel.other; data.demand = 7;\n"
      "  var m2 = new KivQelModel(def, sorvo);\n"
      "  m2.addDataSource(data);\n"
      "  m2.generate();\n"
      "  writeln(\"again \", sorvo.solve(), \" \", sorvo.getObjValue(), \" \", m2.x[1], \" \", m2.x[2]);\n"
      "  writeln(\"printed \", m2.printSolution().indexOf(\"x = [0 7]\") >= 0);\n"
      "  m2.end(); data.end(); sorvo.end(); def.end(); source.end();\n"
      "  writeln(\"ended\");\n"
      "}\nminimize y;\n");
  EXPECT_NE(out.find("main false sorvo true cp false\n"), std::string::npos) << out;
  EXPECT_NE(out.find("generate null\n"), std::string::npos) << out;
  // x[1] <= 4 costs 1, the rest costs 3: 4 + 2 * 3 = 10.
  EXPECT_NE(out.find("solved true 10 4 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("post 6\n"), std::string::npos) << out;
  EXPECT_NE(out.find("total 6 status 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("again true 14 0 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("printed true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ended\n"), std::string::npos) << out;
}

}  // namespace
