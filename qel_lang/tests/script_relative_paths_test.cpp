// Relative file names in scripts name files beside the model's source file, not in the working
// folder: the model here lies in a folder of its own while the process runs elsewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kivqel/globals.h"
#include "script_test_support.h"

namespace {

namespace fs = std::filesystem;

// Builds models from a file in a temporary "models" folder and checks that relative names in their
// scripts lead there, while the process has another working folder. SetUp writes the files that
// the scripts read; modelBesideFiles writes the model text beside them and builds the model from
// that full path. For written files the tests look in both places: the file must exist beside the
// model and be missing from the working folder.
class ScriptRelativePathsTest : public KivQelScriptTest {
protected:
  void SetUp() override {
    KivQelScriptTest::SetUp();
    folder_ = fs::temp_directory_path() / ("script_relative_paths_" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "models");
    // If both folders were the same, a name resolved against the working folder would pass
    // unnoticed.
    ASSERT_NE(fs::current_path(), folder_ / "models");
    write("rel.txt", "beside the model\n");
    write("sub.mod", "int n = ...;\ndvar float+ x;\nminimize x;\nsubject to { x >= n; }\n");
    write("sub.dat", "n = 7;\n");
    write("inc.js", "writeln(\"included\");\n");
  }
  void TearDown() override {
    KivQelScriptTest::TearDown();
    fs::remove_all(folder_);
    std::error_code ignored;
    // Had a name been resolved against the working folder, its file would be left there and
    // disturb the next run. The error code keeps a failed removal from throwing.
    for (const char* name : {"out.txt", "out.dat", "exported.lp"}) fs::remove(name, ignored);
  }

  // The stream lives for this one statement, so the file is complete and closed on return.
  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / "models" / name) << text; }
  // A file that cannot be opened reads as empty text, so a missing file shows up as a failed
  // comparison in the caller.
  std::string read(const fs::path& path) const {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A model read from the file m.mod in the folder "models".
  KivQelModelI* modelBesideFiles(const std::string& text) {
    KivEnvI* env = env_.getImpl();
    write("m.mod", text);
    // The source gets the full path of m.mod, and its folder is what relative names in the script
    // are measured from. The file must therefore be written first.
    auto* source = new (env) KivQelModelSourceI(env, (folder_ / "models" / "m.mod").string().c_str());
    definitions_.push_back(new (env) KivQelModelDefinitionI(source, settings()));
    models_.push_back(KivQelModel(KivQelModelDefinition(definitions_.back()), sorvo_).getImpl());
    return models_.back();
  }

  fs::path folder_;
};

TEST_F(ScriptRelativePathsTest, FilesOfScriptsLieBesideTheModel) {
  KivQelModelI* model = modelBesideFiles(
      "dvar float+ x;\n"
      "execute {\n"
      "  writeln(\"exists \", new KivQelFile(\"rel.txt\").exists, \" \", new KivQelFile(\"none.txt\").exists);\n"
      "  writeln(\"read \", new KivQelInputFile(\"rel.txt\").readline());\n"
      "  var o = new KivQelOutputFile(\"out.txt\");\n"
      "  o.writeln(\"written\");\n"
      "  o.close();\n"
      "  var d = new _KivQelDataOutputString(\"out.dat\");\n"
      "  d.startElement(\"n\");\n"
      "  d.addIntItem(3);\n"
      "  d.endElement();\n"
      "  d.close();\n"
      "}\n"
      "minimize x;\nsubject to { x >= 2; }\n");
  // Drops earlier output, so the searches below see what this generation wrote.
  out_.str("");
  try {
    model->generate();
  } catch (const KivException& e) {
    // FAIL returns at once, as the checks below mean nothing when the blocks did not finish.
    FAIL() << e.getMessage() << "\n" << out_.str();
  }
  EXPECT_NE(out_.str().find("exists true false\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("read beside the model\n"), std::string::npos) << out_.str();
  // Read from disk after the script closed its file, so the whole line must be there.
  EXPECT_EQ(read(folder_ / "models" / "out.txt"), "written\n");
  EXPECT_NE(read(folder_ / "models" / "out.dat").find("n = 3;"), std::string::npos);
  // A relative path in C++ is looked up in the working folder, so this checks the place where the
  // file must not be.
  EXPECT_FALSE(fs::exists("out.txt"));
  EXPECT_FALSE(fs::exists("out.dat"));
}

TEST_F(ScriptRelativePathsTest, RunConfigurationsAndExportsNameFilesBesideTheModel) {
  // The nested model minimises x subject to x >= n, and sub.dat sets n = 7. An objective of 7 thus
  // proves that both files were found.
  KivQelModelI* model = modelBesideFiles(
      "dvar float+ y;\n"
      "main {\n"
      "  var rc = new KivQelRunConfiguration(\"sub.mod\", \"sub.dat\");\n"
      "  var m = rc.qelModel;\n"
      "  m.generate();\n"
      "  rc.sorvo.solve();\n"
      "  writeln(\"objective \", rc.sorvo.getObjValue());\n"
      "  rc.sorvo.exportModel(\"exported.lp\");\n"
      "  includeScript(\"inc.js\");\n"
      "  writeln(\"sources \", new KivQelModelSource(\"sub.mod\").name, \"|\", new "
      "KivQelDataSource(\"sub.dat\").name);\n"
      "  writeln(\"resolved \", thisQelModel.resolvePath(\"rel.txt\") == \"" +
      (folder_ / "models" / "rel.txt").string() +
      "\");\n"
      "}\n"
      "minimize y;\n");
  const std::string out = runMain(model);
  EXPECT_NE(out.find("objective 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("resolved true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("included\n"), std::string::npos) << out;
  // Source names keep the form their resolver gives them ("\\" or "/" between folders).
  const std::size_t at = out.find("sources ");
  ASSERT_NE(at, std::string::npos) << out;
  // The label "sources " has 8 characters, so the text starts at at + 8 and runs to the end of the
  // line. It holds the two names with "|" between them.
  const std::string names = out.substr(at + 8, out.find('\n', at) - at - 8);
  const std::size_t bar = names.find('|');
  // Both separators are brought to the platform's form before comparing, so the check concerns the
  // folder and not the spelling.
  EXPECT_EQ(KivQelNativePath(names.substr(0, bar).c_str()), (folder_ / "models" / "sub.mod").string());
  EXPECT_EQ(KivQelNativePath(names.substr(bar + 1).c_str()), (folder_ / "models" / "sub.dat").string());
  EXPECT_TRUE(fs::exists(folder_ / "models" / "exported.lp"));
  EXPECT_FALSE(fs::exists("exported.lp"));
}

}  // namespace
