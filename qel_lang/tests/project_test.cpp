// Projects and run configurations: project files of both formats, their refusals, and a run
// configuration opened and run as the runner runs a model.
#include <gtest/gtest.h>

#include <unistd.h>
#include <clocale>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kiv/env.h"
#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/private/settings_reader.h"
#include "kivqel/project.h"
#include "kivqel/settings.h"
#include "small_model_test_support.h"
#include "sorvo/svodefs.h"

namespace {

namespace fs = std::filesystem;

// The optimum of this model is n itself, so the objective tells which data file was loaded: 4 for
// four.dat, 7 for seven.dat.
constexpr const char* ModelText =
    "int n = ...;\n"
    "dvar float+ x;\n"
    "minimize x;\n"
    "subject to { x >= n; }\n";

// Gives each test a folder of input files on disk and an environment to make objects on. The file
// names the tests use are relative to folder_.
class ProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps two runs of the binary apart. Tests of one process share the name, so
    // TearDown has to remove the folder before the next SetUp fills it.
    folder_ = fs::temp_directory_path() / ("project_test_" + std::to_string(::getpid()));
    // Creates folder_ along with "models". An ofstream makes no directories, so a test that writes
    // into another subfolder has to create it first.
    fs::create_directories(folder_ / "models");
    write("models/m.mod", ModelText);
    // The semicolon after the declaration of x is left out on purpose, so that this model does not
    // parse.
    write("models/broken.mod", "dvar float+ x\nminimize x;\n");
    write("four.dat", "n = 4;\n");
    write("seven.dat", "n = 7;\n");
    write("threads.ops",
          "<?xml version=\"1.0\"?>\n<settings><category name=\"sorvo\">"
          "<setting name=\"threads\" value=\"3\"/></category></settings>\n");
  }
  void TearDown() override {
    // Projects are made on env_ and the tests do not delete them, so the environment ends first,
    // while their files are still there.
    env_.end();
    fs::remove_all(folder_);
  }

  std::string write(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned. An existing file is overwritten, which the settings test uses to
    // replace a project.
    std::ofstream(folder_ / name) << text;
    return (folder_ / name).string();
  }

  // The message of what the call raises ("" when nothing).
  template <class Call>
  static std::string refusal(Call call) {
    // Only KivException and what derives from it becomes a message; anything else escapes and
    // fails the test.
    try {
      call();
    } catch (const KivException& e) {
      return e.getMessage();
    }
    return "";
  }

  // The name may be that of a directory holding ".qelproject" or of a project file. Nothing is
  // read here that could fail: a missing file is reported later, by getModel.
  KivQelProjectI* project(const std::string& name) {
    return new (env_.getImpl()) KivQelProjectI(env_.getImpl(), (folder_ / name).string().c_str());
  }

  // Generates and solves the run configuration's model as the runner does; the objective.
  static double runModel(KivQelRunConfigurationI* config) {
    // The first getModel builds the model and closes the configuration, so a solver, settings or
    // error handler must be set before this call. What it raises passes through to the caller.
    KivQelModelI* model = config->getModel();
    model->generate();
    KivSorvo sorvo(config->getSorvo());
    // An ASSERT macro needs a void function, so a failed solve is only recorded here and the steps
    // below still run.
    EXPECT_TRUE(sorvo.solve());
    model->postProcess();
    ExpectPrintedModelReaches(model->getGeneratedModel(), sorvo.getObjValue());
    return sorvo.getObjValue();
  }

  KivEnv env_;
  fs::path folder_;
};

// A format-2 project: the folder holds ".qelproject".
std::string format2(const std::string& configs) {
  // The configurations are pasted in as raw XML, so callers escape special characters themselves,
  // as in "a&amp;b".
  return "<?xml version=\"1.0\"?>\n<project>\n  <configs>\n" + configs + "  </configs>\n</project>\n";
}

TEST_F(ProjectTest, FolderProjectsRunTheirDefaultConfiguration) {
  fs::create_directories(folder_ / "p");
  // Two configurations are marked default. The first has no category and must be passed over, so
  // the one named "a&b" is the default. Reference paths start from the project's folder, hence the
  // "../".
  write("p/.qelproject", format2("    <config name=\"other\" category=\"qel\">"
                                 "<ref type=\"model\" name=\"../models/m.mod\"/>"
                                 "<ref type=\"data\" name=\"../seven.dat\"/></config>\n"
                                 "    <config name=\"uncategorised\" default=\"true\"/>\n"
                                 "    <config name=\"a&amp;b\" category=\"qel\" default=\"true\">"
                                 "<ref type=\"model\" name=\"../models/m.mod\"/>"
                                 "<ref type=\"data\" name=\"../four.dat\"/>"
                                 "<ref type=\"setting\" name=\"../threads.ops\"/></config>\n"));
  KivQelProjectI* p = project("p");
  EXPECT_EQ(p->getKind(), 2);
  KivQelRunConfigurationI* config = p->makeRunConfiguration(nullptr);
  // 4 shows that "a&b" was chosen: "other" reads seven.dat and would give 7.
  EXPECT_DOUBLE_EQ(runModel(config), 4.0);
  // The project's settings file reached the solver.
  EXPECT_EQ(config->getSorvo()->getIntParam(SVO_PARAM_THREADS), 3);
  // Made once; a closed run configuration refuses changes.
  EXPECT_EQ(config->getModel(), config->getModel());
  // The default configuration is not named on the model.
  EXPECT_EQ(config->getModel()->getRunConfigurationName(), nullptr);
  EXPECT_EQ(config->getModel()->getProjectName(), nullptr);
  // runModel has called getModel by now, which closed the configuration. One whose getModel fails
  // stays open, as FailingSettingsFilesEndTheModel checks.
  EXPECT_EQ(refusal([&] { config->setSorvo(nullptr); }), "The run configuration is closed.");
  EXPECT_EQ(refusal([&] { config->setSettings(nullptr); }), "The run configuration is closed.");
  // Only the configuration ends here; the project stays usable and makes two more below.
  delete config;

  // By name (decoded), and another name of the same project.
  KivQelRunConfigurationI* named = p->makeRunConfiguration("a&b");
  EXPECT_DOUBLE_EQ(runModel(named), 4.0);
  EXPECT_STREQ(named->getModel()->getRunConfigurationName(), "a&b");
  EXPECT_STREQ(named->getModel()->getProjectName(), p->getName());
  KivQelRunConfigurationI* other = p->makeRunConfiguration("other");
  EXPECT_DOUBLE_EQ(runModel(other), 7.0);
  // "other" has no setting reference, so the list is empty: the settings file of "a&b" does not
  // carry over to its neighbours.
  EXPECT_EQ(p->getSettingsFiles("other").size(), 0u);
}

TEST_F(ProjectTest, Format1ProjectsFollowFolderPaths) {
  // In a reference "#" separates folders and the last part is the element's name:
  // "src#models#models/m.mod" is element "models/m.mod" in folder "models" of "src", the slash
  // being part of the name. "src#m.mod" is a data element despite its ending.
  const std::string file = write("plain.prj",
                                 "<projectDescription>\n"
                                 "  <configs>\n"
                                 "    <config name=\"run\" default=\"true\">\n"
                                 "      <ref name=\"src#models#models/m.mod\"/><ref name=\"four.dat\"/>\n"
                                 "      <ref name=\"src#m.mod\"/><ref/><ref name=\"nowhere#x\"/>\n"
                                 "    </config>\n"
                                 "    <config name=\"cp\" category=\"other\"/>\n"
                                 "  </configs>\n"
                                 "  <folder name=\"src\"><folder name=\"models\"><model name=\"models/m.mod\"/>"
                                 "</folder><data name=\"m.mod\"/></folder>\n"
                                 "  <data name=\"four.dat\"/>\n"
                                 "</projectDescription>\n");
  KivQelProjectI* p = project("plain.prj");
  EXPECT_EQ(p->getKind(), 1);
  EXPECT_STREQ(p->getModelFile(nullptr), "models/m.mod");
  // The reference to an element of another kind is not collected.
  const std::vector<const char*> data = p->getDataFiles("run");
  // Of the five references one is the model and two are data; the one without a name and the one
  // into an unknown folder are dropped without an error. The order is that of the references.
  ASSERT_EQ(data.size(), 2u);
  EXPECT_STREQ(data[0], "four.dat");
  EXPECT_STREQ(data[1], "m.mod");
  // The configuration is in the file, but its category "other" makes it count as absent. "run",
  // which has no category at all, is accepted in this format.
  EXPECT_EQ(refusal([&] { p->getModelFile("cp"); }), "Run configuration cp does not exist.");
  // A format-2 reader ignores configurations without category.
  XmlProject2ConstI format2Reader(env_.getImpl(), file.c_str());
  std::ifstream in(file);
  format2Reader.readDocument(in);
  // "run" is marked default in the file, yet without a category it is no candidate here.
  EXPECT_EQ(format2Reader.findDefaultConfig(), nullptr);
}

TEST_F(ProjectTest, RefusalsNameWhatIsMissing) {
  fs::create_directories(folder_ / "q");
  // None of these configurations is marked default, so asking for the default one in "q" is
  // refused as well.
  write("q/.qelproject",
        format2("    <config name=\"empty\" category=\"qel\"><ref type=\"data\" name=\"x\"/></config>\n"
                "    <config name=\"broken\" category=\"qel\">"
                "<ref type=\"model\" name=\"../models/broken.mod\"/></config>\n"
                "    <config name=\"lost\" category=\"qel\">"
                "<ref type=\"model\" name=\"../models/none.mod\"/></config>\n"));
  // The third line closes "configs" with the wrong tag, which is where the expected error name and
  // line number come from.
  write("bad.xml.qelproject", "<project>\n<configs>\n</config></project>");
  const struct {
    const char* project;
    const char* config;
    std::string expected;
  } cases[] = {
      {"q", nullptr, "Run configuration (default) does not exist."},
      {"q", "nope", "Run configuration nope does not exist."},
      {"q", "empty", "Run configuration empty names no model."},
      {"q", "broken", "The model cannot be loaded."},
      {"q", "lost", "Cannot open \"../models/none.mod\"."},
      {"missing", nullptr, "Cannot open \"" + (folder_ / "missing").string() + "\"."},
      {"bad.xml.qelproject", nullptr,
       "XML error END_TAG_NOT_MATCHED (18) in \"" + (folder_ / "bad.xml.qelproject").string() + "\" at line 3."},
  };
  for (const auto& c : cases) {
    KivQelProjectI* p = project(c.project);
    // Opening the project and making the configuration stand outside refusal, so they must not
    // throw even for a missing or malformed project file. The error has to come from getModel.
    KivQelRunConfigurationI* config = p->makeRunConfiguration(c.config);
    std::ostringstream out;
    config->setErrorHandler(new (env_.getImpl()) KivQelDefaultErrorHandlerI(env_.getImpl(), out));
    EXPECT_EQ(refusal([&] { config->getModel(); }), c.expected) << c.project;
    delete config;
  }
}

// A settings file that cannot be read, parsed or applied fails the model; the model made before
// ends with the run configuration's attempt, while the solver it was made for is there, and the
// environment ends soundly after the run configuration.
TEST_F(ProjectTest, FailingSettingsFilesEndTheModel) {
  // The category element is never closed, so parsing fails. The next file is well-formed, but its
  // thread count is not a number, so it fails only when the setting is applied.
  write("malformed.ops", "<?xml version=\"1.0\"?>\n<settings><category name=\"sorvo\"></settings>\n");
  write("refused.ops",
        "<?xml version=\"1.0\"?>\n<settings><category name=\"sorvo\">"
        "<setting name=\"threads\" value=\"three\"/></category></settings>\n");
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"../none.ops", "Cannot open \"../none.ops\"."},
      {"../malformed.ops", "XML error"},
      {"../refused.ops", "Problem parsing this string"},
  };
  for (const auto& c : cases) {
    // Each case has its own environment, so that ending it after a failed model is part of what is
    // tested.
    KivEnv env;
    // The address of c minus the start of the array is the case's index, giving folders "s0" to
    // "s2". This works only because the loop takes c by reference.
    const std::string name = std::string("s") + std::to_string(&c - cases);
    fs::create_directories(folder_ / name);
    write(name + "/.qelproject", format2(std::string("    <config name=\"run\" category=\"qel\" default=\"true\">"
                                                     "<ref type=\"model\" name=\"../models/m.mod\"/>"
                                                     "<ref type=\"data\" name=\"../four.dat\"/>"
                                                     "<ref type=\"setting\" name=\"") +
                                         c.file + "\"/></config>\n"));
    auto* p = new (env.getImpl()) KivQelProjectI(env.getImpl(), (folder_ / name).string().c_str());
    KivQelRunConfigurationI* config = p->makeRunConfiguration(nullptr);
    std::ostringstream out;
    config->setErrorHandler(new (env.getImpl()) KivQelDefaultErrorHandlerI(env.getImpl(), out));
    const std::string message = refusal([&] { config->getModel(); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.file << ": " << message;
    // The failed attempt must not leave the configuration closed, unlike a successful getModel.
    EXPECT_FALSE(config->isClosed()) << c.file;
    delete config;
    // The same project with a sound settings file still runs (4, and the file's thread count).
    write(name + "/.qelproject", format2("    <config name=\"run\" category=\"qel\" default=\"true\">"
                                         "<ref type=\"model\" name=\"../models/m.mod\"/>"
                                         "<ref type=\"data\" name=\"../four.dat\"/>"
                                         "<ref type=\"setting\" name=\"../threads.ops\"/></config>\n"));
    // A new project object is made for the rewritten file, in the environment where the failure
    // happened, to show that the failure left nothing behind that disturbs a later run.
    auto* again = new (env.getImpl()) KivQelProjectI(env.getImpl(), (folder_ / name).string().c_str());
    KivQelRunConfigurationI* sound = again->makeRunConfiguration(nullptr);
    EXPECT_DOUBLE_EQ(runModel(sound), 4.0) << c.file;
    EXPECT_EQ(sound->getSorvo()->getIntParam(SVO_PARAM_THREADS), 3);
    delete sound;
    env.end();
  }
}

TEST_F(ProjectTest, PlainRunConfigurationsTakeFilesGiven) {
  // The paths are kept in named strings because the configurations below are given bare pointers
  // into them.
  const std::string model = (folder_ / "models/m.mod").string();
  const std::string data = (folder_ / "seven.dat").string();
  auto* config = new (env_.getImpl())
      KivQelRunConfigurationI(env_.getImpl(), model.c_str(), std::vector<const char*>{data.c_str()});
  EXPECT_DOUBLE_EQ(runModel(config), 7.0);
  delete config;
  // A solver set from outside is used and left alone.
  KivSorvo own(env_);
  auto* second = new (env_.getImpl())
      KivQelRunConfigurationI(env_.getImpl(), model.c_str(), std::vector<const char*>{data.c_str()});
  // Has to come before getModel, since a closed configuration refuses a solver.
  second->setSorvo(own.getImpl());
  EXPECT_EQ(second->getSorvo(), own.getImpl());
  EXPECT_DOUBLE_EQ(runModel(second), 7.0);
  delete second;
  // Still there to be used again.
  own.getImpl()->setIntParam(SVO_PARAM_THREADS, 2);
  EXPECT_EQ(own.getImpl()->getIntParam(SVO_PARAM_THREADS), 2);
}

// Runs the work in the process's locale named, then restores the one before.
template <class Work>
void inLocale(const char* name, Work work) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // If the locale is not installed, this records a failure and leaves inLocale without running the
  // work.
  ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name;
  work();
  std::setlocale(LC_ALL, before.c_str());
}

TEST(ProjectTextTest, ReferencesAreDecodedIntoTheLocalesEncoding) {
  inLocale("C.UTF-8", [] {
    // Code 233 is one character but two bytes in UTF-8, c3 a9.
    EXPECT_EQ(KivQelDecodeProjectText("a&amp;b&#65;&#233;"), "a&bA\xc3\xa9");
    EXPECT_EQ(KivQelDecodeProjectText("caf\xc3\xa9 \xe2\x82\xac"), "caf\xc3\xa9 \xe2\x82\xac");
    EXPECT_EQ(KivQelDecodeProjectText(""), "");
    EXPECT_EQ(KivQelDecodeProjectText(nullptr), "");
    // An entity such as "&lt;", the code 0 and a code beyond the Unicode range are no errors: they
    // stay in the text as written.
    EXPECT_EQ(KivQelDecodeProjectText("&lt; &#0; &#99999999;"), "&lt; &#0; &#99999999;");
    // A numeric reference whose digits are not followed by a semicolon is refused, not kept as
    // text.
    EXPECT_THROW(KivQelDecodeProjectText("&#65x"), KivQelAssertFailed);
    // Cut to the first 1,023 characters: bytes of ASCII, two-byte characters, references.
    const struct {
      // The limit counts characters after decoding: 1,022 letters leave room for one more, so the
      // first "&amp;" fits as "&" and the second is dropped. "&#233;" counts once too, though it
      // yields two bytes.
      std::string text;
      std::string expected;
    } cuts[] = {
        {std::string(3000, 'p'), std::string(1023, 'p')},
        {std::string(1023, 'p'), std::string(1023, 'p')},
        {std::string(1022, 'p') + "&amp;&amp;", std::string(1022, 'p') + "&"},
        {std::string(1022, 'p') + "&#233;x", std::string(1022, 'p') + "\xc3\xa9"},
    };
    for (const auto& c : cuts) EXPECT_EQ(KivQelDecodeProjectText(c.text.c_str()), c.expected);
    std::string accents;
    for (int i = 0; i < 1100; ++i) accents += "\xc3\xa9";
    // 1,023 characters of two bytes each: 2,046 of the 2,200 bytes remain.
    EXPECT_EQ(KivQelDecodeProjectText(accents.c_str()), accents.substr(0, 2 * 1023));
  });
  // Without a locale of the program's own, the texts are UTF-8 too.
  inLocale("C", [] {
    EXPECT_EQ(KivQelDecodeProjectText("plain &amp; simple &#233;"), "plain & simple \xc3\xa9");
    EXPECT_EQ(KivQelDecodeProjectText("caf\xc3\xa9"), "caf\xc3\xa9");
  });
  // A character the encoding cannot hold: a byte that starts no character, a surrogate code.
  inLocale("C.UTF-8", [] {
    // The byte ff occurs nowhere in UTF-8, and 55296 is hexadecimal D800, the first surrogate
    // code.
    const struct {
      const char* text;
      const char* message;
    } refusals[] = {
        {"caf\xff", "multi-byte error, wrong encoding?"},
        {"&#55296;", "multi-byte error, wrong encoding?"},
    };
    for (const auto& r : refusals) {
      try {
        KivQelDecodeProjectText(r.text);
        ADD_FAILURE() << r.text;
      } catch (const KivQelInternal& e) {
        const std::string message = e.getMessage();
        EXPECT_NE(message.find(r.message), std::string::npos) << message;
      }
    }
  });
}

}  // namespace
