// Export and dump of the solver's model in the CP model text format: the file name check, the
// errors, the extraction before writing, the internal data of a dump, the search state of an open
// search, the parameters section, and the numbered engine-model dumps.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "kiv/modelling.h"
#include "search_support.h"
#include "zovp/solver/parameters.h"

namespace {

// Builds small models, extracts them, writes them as an export or a dump, and looks for fragments
// of the resulting text. Tests that go through file names use a directory of their own and read
// the files back whole; the others write straight into a stream. Building only fills the model, so
// each test extracts it explicitly before writing, and several then change a parameter, the stage
// or the search state to see its effect on the text.
std::string readFile(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  // A file that cannot be opened gives an empty string, so a test that some text is absent means
  // something only beside one that other text is present.
  text << in.rdbuf();
  return text.str();
}

struct ModelExport : ::testing::Test {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  // The process id and the test name keep concurrent runs and neighbouring tests out of each
  // other's files.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ksr_export_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ModelExport() { std::filesystem::create_directories(dir); }
  // The solver is ended before the environment it was built on, and the directory goes last with
  // whatever the test wrote.
  ~ModelExport() override {
    cp.end();
    env.end();
    std::filesystem::remove_all(dir);
  }
  std::string file(const char* name) const { return (dir / name).string(); }
  // x + y <= 5 over two named variables.
  void build() {
    KivIntVar x(env, 0, 10, "x");
    KivIntVar y(env, 0, 10, "y");
    model.add(x + y <= 5);
  }
};

TEST_F(ModelExport, FileNamesMustEndWithTheExtension) {
  build();
  cp.getImpl()->extract(model.getImpl());
  // The match is case-sensitive, needs the dot and looks at the end of the name only:
  // "model.ksr.txt" contains the extension but does not end with it. The empty name is shorter
  // than the extension and gets the same error.
  const char* refused[] = {"model.KSR", "ksr", ".ks", "model.ksr.txt", "modelksr", ""};
  for (const char* name : refused)
    EXPECT_EQ(messageOf<KivErrorFileNameNotKSR>([&] { cp.exportModel(name); }), "File name must have .ksr extension.")
        << name;
  EXPECT_EQ(messageOf<KivErrorFileNameNotKSR>([&] { cp.exportModel(nullptr); }), "File name must have .ksr extension.");
  std::string accepted = file("a.ksr");
  EXPECT_NO_THROW(cp.exportModel(accepted.c_str()));
  EXPECT_NE(readFile(accepted).find("x + y <= 5;"), std::string::npos);
  // This name passes the extension check, so the error comes from opening the file in a directory
  // that does not exist.
  std::string missing = file("no/such/dir/m.ksr");
  EXPECT_EQ(messageOf<KivErrorOpeningFileForExport>([&] { cp.exportModel(missing.c_str()); }),
            "Error opening file for export");
}

TEST_F(ModelExport, NoModelAndFailingStreams) {
  // Must come before the extraction below, because the error depends on the solver having no model
  // yet.
  EXPECT_EQ(messageOf<KivErrorNoModel>([&] { cp.getImpl()->writeModel(std::cout, true); }), "No model specified");
  build();
  cp.getImpl()->extract(model.getImpl());
  std::ostringstream failed;
  // Here the stream has already failed when writing starts; the buffer further down covers a
  // failure that begins during the writing.
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(messageOf<KivIOErrorWritingModel>([&] { cp.getImpl()->writeModel(failed, true); }),
            "I/O error while writing model.");
  // A stream that fails while the model is written: its buffer refuses every character.
  struct Refusing : std::streambuf {
    // The buffer has no put area, so each character written ends up here, and returning eof makes
    // the stream set its badbit.
    int_type overflow(int_type) override { return traits_type::eof(); }
  } refusing;
  std::ostream broken(&refusing);
  EXPECT_EQ(messageOf<KivIOErrorWritingModel>([&] { cp.getImpl()->writeModel(broken, true); }),
            "I/O error while writing model.");
}

TEST_F(ModelExport, ExportAndDumpDifferInTheInternalData) {
  build();
  cp.getImpl()->extract(model.getImpl());
  std::string exported = file("e.ksr");
  std::string dumped = file("d.ksr");
  cp.exportModel(exported.c_str());
  cp.dumpModel(dumped.c_str());
  std::string e = readFile(exported);
  std::string d = readFile(dumped);
  EXPECT_NE(e.find("// Corvath NORVANE Kessor model export file\n// Effective workers: "), std::string::npos) << e;
  EXPECT_EQ(e.find("internals {"), std::string::npos);
  EXPECT_NE(d.find("// Corvath NORVANE Kessor model dump file\n"), std::string::npos);
  EXPECT_NE(d.find("internals {\n  version("), std::string::npos) << d;
  // The variables appear in the order x, y with the domains given in build().
  EXPECT_NE(d.find("x = intVar(0..10);\ny = intVar(0..10);\n"), std::string::npos) << d;
}

TEST_F(ModelExport, ExportBeforeAnySolveExtractsFirst) {
  build();
  cp.getImpl()->extract(model.getImpl());
  // Puts the stage back by hand while the solver keeps its model, so writeModel has to extract
  // again by itself; the stage check afterwards shows that it did.
  cp.getImpl()->setStage(KivCPI::Empty);
  std::ostringstream os;
  cp.getImpl()->writeModel(os, true);
  EXPECT_NE(cp.getImpl()->getStage(), KivCPI::Empty);
  EXPECT_NE(os.str().find("x + y <= 5;"), std::string::npos) << os.str();
}

TEST_F(ModelExport, ParametersAnonymizerAndLocations) {
  build();
  cp.getImpl()->extract(model.getImpl());
  // Both parameters are set after the extraction and still take effect, as they matter when the
  // text is written.
  cp.setParameterValue(ZovParamModelAnonymizer, 1);
  cp.setParameterValue(ZovParamUseFileLocations, 0);
  std::ostringstream exported;
  cp.getImpl()->writeModel(exported, true);
  std::ostringstream dumped;
  cp.getImpl()->writeModel(dumped, false);
  // An export keeps the names, a dump uses generated ones.
  EXPECT_NE(exported.str().find("x + y <= 5;"), std::string::npos) << exported.str();
  EXPECT_EQ(dumped.str().find("x + y"), std::string::npos) << dumped.str();
  EXPECT_NE(dumped.str().find("IntVar_"), std::string::npos);
  EXPECT_NE(exported.str().find("parameters {\n"), std::string::npos) << exported.str();
  EXPECT_NE(exported.str().find("  ModelAnonymizer = "), std::string::npos);
  EXPECT_NE(exported.str().find("  UseFileLocations = "), std::string::npos);
  EXPECT_EQ(exported.str().find("#line"), std::string::npos);
}

TEST_F(ModelExport, ExportDuringASearchShowsTheSearchState) {
  KivIntVar x(env, 0, 3, "x");
  KivIntVar y(env, 0, 3, "y");
  model.add(x + y == 3);
  model.add(KivMinimize(env, x));
  cp.getImpl()->extract(model.getImpl());
  cp.startNewSearch();
  ASSERT_TRUE(cp.next());
  // Value and text are both taken between next() and endSearch(), while the solution is still in
  // force.
  KivInt value = static_cast<KivInt>(cp.getValue(KivNumVar(x)));
  std::ostringstream os;
  cp.getImpl()->writeModel(os, true);
  cp.endSearch();
  std::string text = os.str();
  // The expected text follows the solution found instead of assuming the optimum: if x is 0, the
  // bounds line is "range(x, 0, 0);" and the declaration "x = intVar(0);".
  std::string v = std::to_string(value);
  EXPECT_NE(text.find("// ------ Current objective bounds: "), std::string::npos) << text;
  // The criterion is the declared variable, referred to by its name.
  EXPECT_NE(text.find("\nrange(x, " + v + ", " + v + ");\n"), std::string::npos) << text;
  // The variables show their current domains: x is fixed by the solution found.
  EXPECT_NE(text.find("x = intVar(" + v + ");"), std::string::npos) << text;
}

TEST_F(ModelExport, NumberedEngineModelDumps) {
  build();
  // The # in the name is replaced by a number padded to five digits, which the length comparison
  // with "dump00001.ksr" relies on.
  std::string pattern = file("dump#.ksr");
  ::setenv("ZOV_MODEL_DUMP_FILE", pattern.c_str(), 1);
  // Clears the variable even when an ASSERT leaves the test early; otherwise later tests in this
  // process would write dumps too.
  struct Unset {
    ~Unset() { ::unsetenv("ZOV_MODEL_DUMP_FILE"); }
  } unset;
  cp.getImpl()->extract(model.getImpl());
  // The repeated extraction must write a second file under a new name, not overwrite the first,
  // hence the count of 2.
  cp.getImpl()->extract(model.getImpl());
  int written = 0;
  // Iteration order is unspecified, so each file is checked on its own and only the total is
  // compared.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    ASSERT_EQ(name.rfind("dump", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("dump00001.ksr").size()) << name;
    std::string text = readFile(entry.path().string());
    EXPECT_NE(text.find("// Corvath NORVANE Kessor model dump file\n"), std::string::npos);
    EXPECT_NE(text.find("x + y <= 5;"), std::string::npos) << text;
    ++written;
  }
  EXPECT_EQ(written, 2);
}

}  // namespace
