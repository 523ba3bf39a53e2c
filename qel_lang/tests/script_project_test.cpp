// Projects and run configurations made by flow-control scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "script_test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs main blocks that create projects, run configurations, solvers and data output objects, and
// checks what they print or write to disk. SetUp lays out a model, a data file and a project
// folder that refers to both; the scripts reach them by full paths from path(). The local runMain
// wraps a script body in a small model of its own, so the model in m.mod comes into play through
// the run configurations alone. A failing statement ends the main block, which is why several
// scripts close with a "went on" line that must be absent.
class ScriptProjectTest : public KivQelScriptTest {
protected:
  void SetUp() override {
    KivQelScriptTest::SetUp();
    folder_ = fs::temp_directory_path() / ("script_project_test_" + std::to_string(::getpid()));
    // Creates folder_ as well as p inside it, so it has to come before the files are written.
    fs::create_directories(folder_ / "p");
    std::ofstream(folder_ / "m.mod") << "int n = ...;\ndvar float+ x;\nminimize x;\nsubject to { x >= n; }\n";
    std::ofstream(folder_ / "four.dat") << "n = 4;\n";
    // The references start with "../" because the model and data files lie one level above the
    // project folder p. Configuration "c" is marked as the default, which serves a call that names
    // none.
    std::ofstream(folder_ / "p" / ".qelproject")
        << "<project><configs><config name=\"c\" category=\"qel\" default=\"true\">"
           "<ref type=\"model\" name=\"../m.mod\"/><ref type=\"data\" name=\"../four.dat\"/></config>"
           "</configs></project>\n";
  }
  void TearDown() override {
    // The base class goes first, so the files are still there while it clears up.
    KivQelScriptTest::TearDown();
    fs::remove_all(folder_);
  }

  // Each run has settings (and an error count) of its own.
  std::string runMain(const std::string& body) {
    settings_ = nullptr;
    // This function hides the fixture's runMain, which takes a model, so the call must be
    // qualified.
    return KivQelScriptTest::runMain(makeModel("dvar float+ y;\nmain {\n" + body + "}\nminimize y;\n"));
  }

  std::string path(const char* name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(ScriptProjectTest, ProjectsMakeRunConfigurations) {
  // No name is passed to makeRunConfiguration, so the default configuration is used. The
  // configuration is ended before the project it came from, and "ended" shows that both calls
  // returned.
  const std::string out = runMain("  var p = new KivQelProject(\"" + path("p") +
                                  "\");\n"
                                  "  var rc = p.makeRunConfiguration();\n"
                                  "  writeln(\"settings \", rc.settings.displayPrecision);\n"
                                  "  var s = rc.sorvo;\n"
                                  "  var m = rc.qelModel;\n"
                                  "  writeln(\"model \", m != null);\n"
                                  "  rc.end();\n"
                                  "  p.end();\n"
                                  "  writeln(\"ended\");\n");
  EXPECT_NE(out.find("settings 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("model true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ended\n"), std::string::npos) << out;
}

TEST_F(ScriptProjectTest, ClosedRunConfigurationsRefuseChanges) {
  // The configuration is closed once its solver and model have been read. Even giving back the
  // very solver it already holds is then refused.
  const std::string out =
      runMain("  var rc = new KivQelRunConfiguration(\"" + path("m.mod") + "\", \"" + path("four.dat") +
              "\");\n"
              "  var s = rc.sorvo;\n"
              "  var m = rc.qelModel;\n"
              "  writeln(\"made\");\n"
              "  rc.sorvo = s;\n"
              "  writeln(\"went on\");\n");
  EXPECT_NE(out.find("made\n"), std::string::npos) << out;
  EXPECT_NE(out.find("The run configuration is closed."), std::string::npos) << out;
  EXPECT_EQ(out.find("went on"), std::string::npos) << out;
  const std::string missing = runMain("  var p = new KivQelProject(\"" + path("p") +
                                      "\");\n"
                                      "  var rc = p.makeRunConfiguration(\"nope\");\n"
                                      "  var m = rc.qelModel;\n"
                                      "  writeln(\"went on\");\n");
  EXPECT_NE(missing.find("Run configuration nope does not exist."), std::string::npos) << missing;
  EXPECT_EQ(missing.find("went on"), std::string::npos) << missing;
}

// "cp" gives the run configuration's CP solver, made on first use, and takes another one.
TEST_F(ScriptProjectTest, RunConfigurationsReadAndSetTheirCPSolver) {
  // Reading cp does not close the configuration, since the assignment after it is accepted. The
  // new solver's limit of 7 differs from the first one's, which is above 100, so reading 7 back
  // proves the exchange. The wrong type comes last because it ends the block.
  const std::string out =
      runMain("  var rc = new KivQelRunConfiguration(\"" + path("m.mod") + "\", \"" + path("four.dat") +
              "\");\n"
              "  writeln(\"made \", rc.cp.param.TimeLimit + 0 > 100);\n"
              "  var solver = new KivCP();\n"
              "  solver.param.TimeLimit = 7;\n"
              "  rc.cp = solver;\n"
              "  writeln(\"given \", rc.cp.param.TimeLimit + 0);\n"
              "  rc.cp = 3;\n"
              "  writeln(\"went on\");\n");
  EXPECT_NE(out.find("made true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("given 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("not of type 'KivCP'"), std::string::npos) << out;
  EXPECT_EQ(out.find("went on"), std::string::npos) << out;
  // The model of this configuration declares the LP/MIP engine: a CP solver does not serve it.
  const std::string mismatch =
      runMain("  var rc = new KivQelRunConfiguration(\"" + path("m.mod") + "\", \"" + path("four.dat") +
              "\");\n"
              "  var m = rc.qelModel;\n"
              "  writeln(\"cp \", rc.cp);\n"
              "  writeln(\"went on\");\n");
  // The text of m.mod names no engine, which is why the message calls SORVO the default.
  EXPECT_NE(mismatch.find("The model declares engine SORVO(default), not CP."), std::string::npos) << mismatch;
  EXPECT_EQ(mismatch.find("went on"), std::string::npos) << mismatch;
}

TEST_F(ScriptProjectTest, DataOutputStringsWriteDataText) {
  const std::string file = path("out.dat");
  // Without a file name the object gathers text for getString; with one the text goes to the file
  // and getString is empty. The call that lacks its argument stands last, as its error ends the
  // block.
  const std::string out = runMain(
      "  var o = new _KivQelDataOutputString();\n"
      "  o.startElement(\"n\"); o.addIntItem(3); o.endElement();\n"
      "  o.startElement(\"a\"); o.startArray(); o.addNumItem(1.5); o.addStringItem(\"x\"); o.endArray();"
      " o.endElement();\n"
      "  writeln(\"[\", o.getString(), \"]\");\n"
      "  var f = new _KivQelDataOutputString(\"" +
      file +
      "\");\n"
      "  f.startElement(\"k\"); f.addIntItem(7); f.endElement(); f.close();\n"
      "  writeln(\"file [\", f.getString(), \"]\");\n"
      "  o.addIntItem();\n");
  // A single item is written bare, and the items between startArray and endArray go in brackets
  // with strings quoted. Each element ends with a semicolon and a newline.
  EXPECT_NE(out.find("[n = 3;\na = [1.5 \"x\"];\n]"), std::string::npos) << out;
  EXPECT_NE(out.find("file []"), std::string::npos) << out;
  EXPECT_NE(out.find("not enough arguments"), std::string::npos) << out;
  std::ifstream in(file);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "k = 7;\n");
}

}  // namespace
