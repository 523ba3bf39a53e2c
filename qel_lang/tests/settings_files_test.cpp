// Settings files: the language, run and solver categories applied to the settings table and to the
// LP/MIP and CP solvers' parameters, their errors, and the model's operations that apply them.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/sorvo.h"
#include "kivqel/private/settings_reader.h"
#include "script_test_support.h"
#include "sorvo/svodefs.h"
#include "zovp/kessor.h"

namespace {

// The fixture offers two ways to a settings text. apply() feeds a string straight to the reader
// with a handler the test picks, while writeFile() puts a real file on disk for the tests that let
// a model open it. Results are then read back from the settings table through value(), or from the
// solver's own parameter getters.
class SettingsFilesTest : public KivQelScriptTest {
protected:
  void TearDown() override {
    // A name written several times in one test is listed several times. That is harmless, because
    // remove() returns false for a path that is already gone.
    for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
    KivQelScriptTest::TearDown();
  }

  // A settings file in the temporary folder; its full name.
  std::string writeFile(const std::string& name, const std::string& text) {
    // The process id keeps test processes that run side by side from overwriting each other's
    // files. Within one process the same name gives the same path, so a second write replaces the
    // first.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("settings_" + std::to_string(::getpid()) + "_" + name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a model opens it.
    std::ofstream(file) << text;
    files_.push_back(file);
    return file.string();
  }

  // Reads the text and applies the handler; the error text ("" when none).
  std::string apply(const std::string& text, XmlSettingsConstI::Handler& handler) {
    // "test.ops" is only the name used in messages; no such file is opened. A new reader for each
    // call lets one handler serve many texts in turn.
    XmlSettingsConstI reader(env_.getImpl(), "test.ops");
    try {
      std::istringstream in(text);
      reader.readDocument(in);
      // Parsing and applying stand in the same try, so a malformed document and a refused setting
      // both come back as text. An exception of another kind leaves apply() and fails the test.
      reader.applySettings(handler);
    } catch (const KivException& e) {
      return e.getMessage();
    }
    return "";
  }

  // The lookup ignores case, and indexOf() throws on an unknown name, so a misspelt name can't
  // pass unnoticed. The caller must pick the member that suits the setting: i for integers and
  // bools, s for texts.
  KivQelSettingWord value(const char* name) {
    KivQelSettingTable* table = settings()->getTable();
    return table->getRecord(table->indexOf(name)).current;
  }

  std::vector<std::filesystem::path> files_;
};

std::string settingsText(const std::string& categories) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings version=\"2\">\n" + categories + "</settings>\n";
}

TEST_F(SettingsFilesTest, LanguageAndRunCategoriesReachTheSettingsTable) {
  const std::string text = settingsText(
      "  <category name=\"language\">\n"
      "    <setting name=\"displayPrecision\" type=\"int\" value=\"9\"/>\n"
      "    <setting name=\"tmpDir\" type=\"string\" value=\"a&amp;b&#233;\"/>\n"
      "    <setting name=\"warnings\" type=\"bool\" value=\"True\"/>\n"
      "    <setting name=\"forceUsage\" value=\"true\"/>\n"
      "    <setting name=\"bigmapthreshold\" type=\"double\" value=\"2.75\"/>\n"
      "    <setting name=\"displayWidth\" type=\"unknownType\" value=\"3\"/>\n"
      "    <setting name=\"displayWidth\" type=\"int\"/>\n"
      "  </category>\n"
      "  <category name=\"language\"><setting name=\"displayPrecision\" type=\"int\" value=\"1\"/></category>\n"
      "  <category name=\"run\"><setting name=\"run_maxErrors\" type=\"int\" value=\"7\"/></category>\n");
  KivQelSettingTable* table = settings()->getTable();
  // Taken before anything is applied, so the later check holds whatever the default width is.
  const KivInt width = value("displayWidth").i;
  SettingsHandlerQel language(table);
  RunSettingsHandlerQel run(table);
  // Both handlers get the same text, and each takes only the category it names. The error limit
  // therefore arrives with the second call, not the first.
  EXPECT_EQ(apply(text, language), "");
  EXPECT_EQ(apply(text, run), "");
  // Only the first category of a name counts.
  EXPECT_EQ(value("displayPrecision").i, 9);
  // The reader resolves both references: &amp; becomes & and &#233; becomes the character U+00E9,
  // which is the two bytes c3 a9 in UTF-8.
  EXPECT_STREQ(value("tmpDir").s, "a&b\xc3\xa9");
  // Only "true" is true.
  EXPECT_EQ(value("warnings").i, 0);
  // This setting has no type attribute, so its text is converted by the type the table holds for
  // it.
  EXPECT_EQ(value("forceUsage").i, 1);
  // An integer setting given a number keeps an integer.
  EXPECT_EQ(value("bigMapThreshold").i, 2);
  // Settings of another type, or without value, are skipped.
  EXPECT_EQ(value("displayWidth").i, width);
  EXPECT_EQ(value("run_maxErrors").i, 7);
}

TEST_F(SettingsFilesTest, ErrorsNameTheCategorySettingAndValue) {
  KivQelSettingTable* table = settings()->getTable();
  SettingsHandlerQel language(table);
  // settings, expected text
  const struct {
    const char* categories;
    // Looked for anywhere in the message, so a case can give just the part that matters. The
    // unknown name appears twice because the typed and the untyped setting are checked for
    // different words.
    const char* expected;
  } cases[] = {
      {"<category name=\"language\"><setting name=\"nope\" type=\"int\" value=\"3\"/></category>",
       "(setting \"nope\", value 3)."},
      {"<category name=\"language\"><setting name=\"nope\" value=\"3\"/></category>", "no setting"},
      {"<category name=\"language\"><setting name=\"displayPrecision\" type=\"int\" value=\"x2\"/></category>",
       "(setting \"displayPrecision\", value x2)."},
      {"<category name=\"language\"><setting name=\"a\"></category>",
       "END_TAG_NOT_MATCHED (18) in \"test.ops\" at line 3."},
  };
  for (const auto& c : cases) {
    const std::string error = apply(settingsText(std::string("  ") + c.categories + "\n"), language);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.categories << "\n" << error;
  }
  // rfind with position 0 can match only at the start, so 0 means the message begins with the
  // category. An empty result, meaning no error, would give npos and fail too.
  EXPECT_EQ(apply(settingsText("<category name=\"language\"><setting name=\"nope\" type=\"int\" value=\"3\"/>"
                               "</category>"),
                  language)
                .rfind("language: ", 0),
            0u);
}

TEST_F(SettingsFilesTest, SolverCategorySetsParametersByName) {
  KivSorvoI* sorvo = sorvo_.getImpl();
  SettingsHandlerSorvo handler(sorvo);
  const std::string text = settingsText(
      "  <category name=\"sorvo\">\n"
      "    <setting name=\"threads\" type=\"int\" value=\"3\"/>\n"
      "    <setting name=\"MipGap\" type=\"double\" value=\"0.25\"/>\n"
      "    <setting name=\"workdir\" type=\"string\" value=\"/tmp\"/>\n"
      "    <setting name=\"nodelimit\" value=\"40\"/>\n"
      "  </category>\n");
  EXPECT_EQ(apply(text, handler), "");
  EXPECT_EQ(sorvo->getIntParam(SVO_PARAM_THREADS), 3);
  EXPECT_DOUBLE_EQ(sorvo->getNumParam(SVO_PARAM_MIPGAP), 0.25);
  EXPECT_STREQ(sorvo->getStrParam(SVO_PARAM_WORKDIR), "/tmp");
  // The file gives no type for nodelimit; the text "40" still ends up in a long parameter.
  EXPECT_EQ(sorvo->getLongParam(SVO_PARAM_NODELIMIT), 40);
  // Integer parameters take numbers truncated toward zero.
  handler.setNumericParameter("threads", 2.7);
  // 2.7 was chosen over the earlier 3: rounding would give 3 again and hide a call that did
  // nothing, while truncation gives 2.
  EXPECT_EQ(sorvo->getIntParam(SVO_PARAM_THREADS), 2);
  // Names the library does not hold, and texts for other than text parameters.
  for (const char* setting : {"<setting name=\"noSuchParam\" type=\"double\" value=\"1.5\"/>",
                              "<setting name=\"workdir\" type=\"double\" value=\"1.5\"/>",
                              "<setting name=\"threads\" type=\"string\" value=\"x\"/>"}) {
    const std::string error =
        apply(settingsText(std::string("<category name=\"sorvo\">") + setting + "</category>"), handler);
    // A number for the text parameter workdir and a text for the integer parameter threads are
    // refused in the same words as a name that does not exist.
    EXPECT_EQ(error.rfind("sorvo: unknown (setting ", 0), 0u) << setting << "\n" << error;
  }
}

TEST_F(SettingsFilesTest, CpCategorySetsParametersByNameInAnyCase) {
  KivCP cp(env_);
  KivCPI* solver = cp.getImpl();
  SettingsHandlerCP handler(solver);
  // Two things here must pass without an error: the unknown names, which this handler skips while
  // the sorvo one reports them, and the LogPeriod of 0 in the sorvo category. That same value is
  // refused below when it stands under cp.
  const std::string text = settingsText(
      "  <category name=\"cp\">\n"
      "    <setting name=\"timelimit\" type=\"double\" value=\"10\"/>\n"
      "    <setting name=\"LOGVERBOSITY\" type=\"string\" value=\"quiet\"/>\n"
      "    <setting name=\"RandomSeed\" type=\"int\" value=\"7\"/>\n"
      "    <setting name=\"SeedRandomOnSolve\" type=\"bool\" value=\"false\"/>\n"
      "    <setting name=\"workers\" value=\"3\"/>\n"
      "    <setting name=\"OptimalityTolerance\" value=\"0.5\"/>\n"
      "    <setting name=\"searchtype\" value=\"DepthFirst\"/>\n"
      "    <setting name=\"TraceExtraction\" value=\"true\"/>\n"
      "    <setting name=\"noSuchParameter\" type=\"int\" value=\"3\"/>\n"
      "    <setting name=\"noSuchParameter\" value=\"x\"/>\n"
      "  </category>\n"
      "  <category name=\"sorvo\"><setting name=\"LogPeriod\" type=\"int\" value=\"0\"/></category>\n");
  EXPECT_EQ(apply(text, handler), "");
  // The pairs follow the order of the file. Words and bools are held as numbers: quiet reads back
  // as 20, false as 0, DepthFirst as 24 and true as 1. The last pair, 12 with 1000, has no
  // counterpart in the cp category and shows a value the file left alone.
  struct Expected {
    KivInt id;
    double value;
  } expected[] = {{1003, 10}, {11, 20}, {14, 7}, {30, 0}, {25, 3}, {1001, 0.5}, {13, 24}, {31, 1}, {12, 1000}};
  for (const Expected& e : expected) EXPECT_EQ(solver->getParameterValue(e.id), e.value) << e.id;
  // The log's period follows the verbosity set through the file.
  EXPECT_LT(solver->getLogPeriod(), 0);
  // Values the solver refuses, and value names it does not have, are the settings error; the
  // parameter keeps its value.
  for (const char* setting :
       {"<setting name=\"LogPeriod\" type=\"int\" value=\"0\"/>",
        "<setting name=\"LogVerbosity\" type=\"string\" value=\"loud\"/>",
        "<setting name=\"LogVerbosity\" value=\"loud\"/>", "<setting name=\"TimeLimit\" type=\"double\" value=\"-1\"/>",
        "<setting name=\"TimeLimit\" value=\"soon\"/>"}) {
    const std::string error =
        apply(settingsText(std::string("<category name=\"cp\">") + setting + "</category>"), handler);
    EXPECT_EQ(error.rfind("cp: ", 0), 0u) << setting << "\n" << error;
  }
  // These three repeat values from the table above, now after the refused settings, to show that a
  // refusal changes nothing.
  EXPECT_EQ(solver->getParameterValue(12), 1000);
  EXPECT_EQ(solver->getParameterValue(11), 20);
  EXPECT_EQ(solver->getParameterValue(1003), 10);
  // The solver's own explanation must survive inside the settings error, also for a setting
  // without a type.
  EXPECT_NE(
      apply(settingsText("<category name=\"cp\"><setting name=\"LogVerbosity\" value=\"loud\"/></category>"), handler)
          .find("No such parameter value: loud"),
      std::string::npos);
  cp.end();
}

// A handler that records what it is given, one line a setting.
class RecordingHandler : public XmlSettingsConstI::Handler {
public:
  // The category the test builds by hand has this name.
  const char* getCategory() const override { return "language"; }
  void setBool(const char* name, bool value) override { record(name, "bool", value ? "1" : "0"); }
  void setInt(const char* name, KivInt value) override { record(name, "int", std::to_string(value)); }
  // std::to_string writes six decimals, so 838 is recorded as "838.000000". The expected lines
  // must be built with the same function.
  void setDouble(const char* name, KivNum value) override { record(name, "double", std::to_string(value)); }
  void setString(const char* name, const char* value) override { record(name, "string", value); }
  void setUntyped(const char* name, const char* value) override { record(name, "untyped", value); }
  // Kept in the order of the calls, so comparing the whole vector also checks the order in which
  // settings are applied.
  std::vector<std::string> lines;

private:
  // A line reads, for example, "s1919 int 1919".
  void record(const char* name, const char* kind, const std::string& value) {
    lines.push_back(std::string(name) + " " + kind + " " + value);
  }
};

// An element that counts the steps taken over its children.
class CountingElement : public KivXmlElement {
public:
  using KivXmlElement::KivXmlElement;
  // Each iterator made here adds to the one total of the element, so a reader that starts the walk
  // again can't hide its extra steps. The method is const, which is why the counter is mutable.
  KivXmlNodeIteratorI* getChildren() const override { return new Counting(childList(), steps); }
  mutable long steps = 0;

private:
  class Counting : public KivXmlNodeListIterator {
  public:
    Counting(const KivXmlNodeList& list, long& steps) : KivXmlNodeListIterator(list), steps_(steps) {}
    KivXmlNodeI* next() override {
      ++steps_;
      return KivXmlNodeListIterator::next();
    }

  private:
    // Refers to the element's counter, so the iterator must not outlive its element.
    long& steps_;
  };
};

TEST_F(SettingsFilesTest, ACategoryIsAppliedInOnePassInDocumentOrder) {
  // Settings of every type (some without value or name, which are skipped) among comments and
  // elements of other names, in an order that is not the order of their names.
  constexpr int Count = 3000;
  CountingElement category("category");
  category.appendAttribute(new KivXmlAttribute("name", "language"));
  std::vector<std::string> expected;
  const char* types[] = {"bool", "int", "double", "string", nullptr, "choice", "unknownType"};
  for (int i = 0; i < Count; ++i) {
    // 7919 and 3000 share no factor, so n takes each value from 0 to 2999 once, in a scattered
    // order: 0, 1919, 838 and so on. The names are therefore unique.
    const int n = (i * 7919) % Count;
    const std::string name = "s" + std::to_string(n);
    // The null entry stands for a setting without a type attribute, which has to arrive through
    // setUntyped().
    const char* type = types[i % 7];
    auto* setting = new KivXmlElement(i % 11 == 5 ? "other" : "setting");
    if (i % 13 != 3) setting->appendAttribute(new KivXmlAttribute("name", name.c_str()));
    if (type != nullptr) setting->appendAttribute(new KivXmlAttribute("type", type));
    // The bool entries get "true" or "no"; "no" has to be recorded as false, not refused.
    const std::string value = i % 7 == 0 ? (n % 2 == 0 ? "true" : "no") : std::to_string(n);
    if (i % 17 != 9) setting->appendAttribute(new KivXmlAttribute("value", value.c_str()));
    category.addChild(setting);
    if (i % 5 == 0) category.addChild(new KivXmlComment());
    // Mirrors the conditions used above to build the element and must change with them. For
    // example, i = 3 has no name, 5 is an "other" element, 6 has the unknown type and 9 has no
    // value.
    if (i % 11 == 5 || i % 13 == 3 || i % 17 == 9 || i % 7 == 6) continue;
    // A choice is delivered through setInt(), so it is recorded as an int.
    const std::string kind = type == nullptr ? "untyped" : std::string(type) == "choice" ? "int" : type;
    std::string recorded = value;
    if (kind == "bool") recorded = n % 2 == 0 ? "1" : "0";
    if (kind == "double") recorded = std::to_string(static_cast<double>(n));
    expected.push_back(name + " " + kind + " " + recorded);
  }
  XmlSettingsConstI reader(env_.getImpl(), "test.ops");
  RecordingHandler handler;
  // The element is handed over directly, with no document read, so that the counting iterator is
  // the one being walked.
  reader.applyCategory(&category, handler);
  EXPECT_EQ(handler.lines, expected);
  // Each child is stepped over once (walking from the first child at each setting takes about
  // Count^2 / 2 steps).
  const long children = static_cast<long>(static_cast<const KivXmlElement&>(category).childList().size());
  // There are 3000 elements and 600 comments, so the limit is 3601 steps. The extra one allows for
  // the call that finds the end.
  EXPECT_LE(category.steps, children + 1);
}

TEST_F(SettingsFilesTest, ModelsApplyTheirSettingsFilesAndScriptsApplyOps) {
  const std::string file =
      writeFile("a.ops", settingsText("  <category name=\"sorvo\"><setting name=\"threads\" value=\"5\"/></category>\n"
                                      "  <category name=\"language\">"
                                      "<setting name=\"displayPrecision\" value=\"6\"/></category>\n"));
  const std::string text = "dvar float+ x;\nminimize x;\n";
  KivQelModelI* model = makeModel(text);
  // Only the bare file name is stored; the folder comes with the next call, which shows that names
  // are resolved against it.
  model->setSettingsFiles({std::filesystem::path(file).filename().string()});
  model->applySettingsFiles(std::filesystem::path(file).parent_path().c_str());
  EXPECT_EQ(sorvo_.getImpl()->getIntParam(SVO_PARAM_THREADS), 5);
  EXPECT_EQ(value("displayPrecision").i, 6);

  const std::string other =
      writeFile("b.ops", settingsText("  <category name=\"sorvo\"><setting name=\"threads\" value=\"2\"/></category>\n"
                                      "  <category name=\"run\">"
                                      "<setting name=\"run_maxWarnings\" value=\"12\"/></category>\n"));
  // The script uses the same solver as the model above, so threads starts at 5. The call with null
  // must leave it there, the one with "b" brings it to 2, and the third names a file that does not
  // exist.
  const std::string out =
      run("dvar float+ x;\nexecute {\n"
          "  thisQelModel.applyOpsSettings(\"" +
          other +
          "\", null);\n"
          "  writeln(\"none \", sorvo.threads);\n"
          "  thisQelModel.applyOpsSettings(\"" +
          other +
          "\", \"b\");\n"
          "  writeln(\"applied \", sorvo.threads);\n"
          "  thisQelModel.applyOpsSettings(\"missing.ops\", \"c\");\n"
          "}\nminimize x;\n");
  EXPECT_NE(out.find("none 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("applied 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Cannot open"), std::string::npos) << out;
  KivQelModelI* scripted = models_.back();
  // After three calls one name is left, that of the last call, even though its file could not be
  // opened.
  ASSERT_EQ(scripted->getAppliedSettingsNames().size(), 1u);
  EXPECT_EQ(scripted->getAppliedSettingsNames()[0], "c");
  EXPECT_EQ(value("run_maxWarnings").i, 12);
  // The limit has to reach the error handler as well as the table, since the handler is what
  // counts the warnings.
  EXPECT_EQ(settings()->getErrorHandler()->getMaxWarnings(), 12);
}

TEST_F(SettingsFilesTest, NumbersBeyondAnIntegerSettingsRangeAreRefused) {
  // Each file is applied by a model, as a run applies its settings files; the value stays as it was.
  struct Case {
    const char* category;
    const char* setting;
    // A typed number is printed again from its value, so 1e300 shows as 1e+300, while an untyped
    // one keeps the text of the file. 4294967299 is 2^32 + 3: cut to 32 bits it would become a
    // believable 3 threads. -1e19 lies below the smallest 64-bit integer, about -9.22e18.
    const char* expected;
  } cases[] = {
      {"language", "<setting name=\"displayPrecision\" type=\"double\" value=\"1e300\"/>",
       "language: value out of range (setting \"displayPrecision\", value 1e+300)."},
      {"language", "<setting name=\"displayPrecision\" type=\"double\" value=\"Infinity\"/>",
       "language: value out of range (setting \"displayPrecision\""},
      {"language", "<setting name=\"displayPrecision\" type=\"double\" value=\"-1e19\"/>",
       "language: value out of range (setting \"displayPrecision\""},
      {"language", "<setting name=\"displayPrecision\" value=\"1e300\"/>",
       "(setting \"displayPrecision\", value 1e300)."},
      {"sorvo", "<setting name=\"threads\" type=\"int\" value=\"4294967299\"/>",
       "sorvo: value out of range (setting \"threads\", value 4294967299)."},
      {"sorvo", "<setting name=\"threads\" type=\"double\" value=\"4294967299\"/>",
       "sorvo: value out of range (setting \"threads\""},
      {"sorvo", "<setting name=\"threads\" value=\"4294967299\"/>",
       "sorvo: value out of range (setting \"threads\", value 4294967299)."},
      {"sorvo", "<setting name=\"threads\" type=\"double\" value=\"-Infinity\"/>",
       "sorvo: value out of range (setting \"threads\""},
      {"sorvo", "<setting name=\"nodelimit\" type=\"double\" value=\"1e300\"/>",
       "sorvo: value out of range (setting \"nodelimit\""},
      {"sorvo", "<setting name=\"threads\" value=\"3x\"/>", "sorvo: "},
  };
  for (const Case& c : cases) {
    const std::string file = writeFile("range.ops", settingsText(std::string("  <category name=\"") + c.category +
                                                                 "\">" + c.setting + "</category>\n"));
    KivQelModelI* model = makeModel("dvar float+ x;\nminimize x;\n");
    // Read anew for each case, because solver and table are shared by the whole loop. All three
    // are compared afterwards, so a refused setting of one category is also shown not to touch the
    // other.
    const KivInt precision = value("displayPrecision").i;
    const int threads = sorvo_.getImpl()->getIntParam(SVO_PARAM_THREADS);
    const KivInt nodes = sorvo_.getImpl()->getLongParam(SVO_PARAM_NODELIMIT);
    model->setSettingsFiles({std::filesystem::path(file).filename().string()});
    // Stays empty when nothing is thrown, and then the search below fails, so a value that is
    // silently accepted does not pass.
    std::string error;
    try {
      model->applySettingsFiles(std::filesystem::path(file).parent_path().c_str());
    } catch (const KivException& e) {
      error = e.getMessage();
    }
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.setting << "\n" << error;
    EXPECT_EQ(value("displayPrecision").i, precision) << c.setting;
    EXPECT_EQ(sorvo_.getImpl()->getIntParam(SVO_PARAM_THREADS), threads) << c.setting;
    EXPECT_EQ(sorvo_.getImpl()->getLongParam(SVO_PARAM_NODELIMIT), nodes) << c.setting;
  }
}

}  // namespace
