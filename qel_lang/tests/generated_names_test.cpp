// Generated names of decision variables and labelled constraints with the setting "names" off:
// generation names nothing, and the files, reports and displays that show names name the objects
// then, after their elements and keys, with the texts "names" on gives.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"
#include "small_model_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// A directory of the test's own, removed with it.
class TempDirectory {
public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel_names_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LazyElementNamesTest : public SmallModelTest {
protected:
  // The model generated on a fresh environment and solver with the settings "names" and
  // "bigMapThreshold" (-1: the default).
  bool generate(const std::string& text, bool names, KivInt threshold = -1) {
    delete model_;
    delete definition_;
    model_ = nullptr;
    definition_ = nullptr;
    env_.end();
    env_ = KivEnv();
    sorvo_ = KivSorvo(env_);
    out_.str("");
    names_ = names;
    bigMapThreshold_ = threshold;
    return SmallModelTest::generate(text);
  }

  KivSorvoI* sorvo() const { return sorvo_.getImpl(); }

  // The library's names of the columns (or rows).
  std::set<std::string> libraryNames(bool columns) const {
    SVOENV env = sorvo()->getSorvoEnv();
    SVOPROB lp = sorvo()->getSorvoProblem();
    const int count = columns ? SVOLgetnumcols(env, lp) : SVOLgetnumrows(env, lp);
    if (count == 0) return {};
    std::vector<char*> names(static_cast<std::size_t>(count));
    std::vector<char> store(64 * 1024);
    int surplus = 0;
    const int status = columns ? SVOLgetcolname(env, lp, names.data(), store.data(), static_cast<int>(store.size()),
                                                &surplus, 0, count - 1)
                               : SVOLgetrowname(env, lp, names.data(), store.data(), static_cast<int>(store.size()),
                                                &surplus, 0, count - 1);
    EXPECT_EQ(status, 0);
    std::set<std::string> out;
    for (char* name : names) out.insert(name != nullptr ? name : "");
    return out;
  }

  // The names the variables of the elements carry now: a scalar's, or those of an array's cells.
  std::vector<const char*> variableNames(const std::vector<const char*>& elements) {
    std::vector<const char*> out;
    for (const char* element : elements) {
      const KivQelValue& value = model_->getElementTable()->get(element);
      if (!value.getType()->isArray()) {
        out.push_back(static_cast<KivExtractableI*>(value.getObject())->getName());
        continue;
      }
      KivNumVarArray cells = model_->getElement(element)->asVarArray();
      for (KivInt i = 0; i < cells.getSize(); ++i) out.push_back(cells[i].getImpl()->getName());
      cells.end();
    }
    return out;
  }
};

// Keys of every kind: integers and texts, tuples whose texts would be equal without the types of
// their fields, numbers that differ only in their seventh decimal, and a map big enough for the
// index form ("bigMapThreshold" 9: maps of 9 cells and more).
const char* const Mixed =
    "tuple Pair { string a; string b; }\n"
    "{Pair} Pairs = { <\"a,b\", \"c\">, <\"a\", \"b,c\"> };\n"
    "{float} Fractions = { 1.0000001, 1.0000002 };\n"
    "dvar float y;\n"
    "dvar float+ x[1..2][{\"p\", \"q\"}];\n"
    "dvar float+ v[Pairs];\n"
    "dvar float+ f[Fractions];\n"
    "dvar float+ big[1..3][1..3];\n"
    "minimize y + sum(i in 1..2, s in {\"p\", \"q\"}) x[i][s] + sum(p in Pairs) v[p] + sum(r in Fractions) f[r]\n"
    "  + sum(i in 1..3, j in 1..3) big[i][j];\n"
    "subject to {\n"
    "  low: y >= 1;\n"
    "  forall(i in 1..2) cap: x[i][\"q\"] <= 4 + i;\n"
    "  forall(p in Pairs) pair: v[p] >= 1;\n"
    "  forall(i in 1..3, j in 1..3) grid: big[i][j] >= i;\n"
    "}\n";

// The optimum of Mixed: y = 1, v at 1, big[i][j] at i.
constexpr double MixedOptimum = 1 + 2 + 3 * (1 + 2 + 3);

// The optimum cbc finds for the problem file, or -1 when cbc cannot be run.
double cbcOptimum(const std::filesystem::path& file) {
  if (!std::filesystem::exists("/usr/bin/cbc")) return -1;
  const std::string command = "/usr/bin/cbc '" + file.string() + "' -solve 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (pipe == nullptr) return -1;
  std::string text;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe.get()) != nullptr) text += buffer.data();
  // A MIP's summary, else an LP's.
  for (const std::string mark : {"Objective value:", "Optimal - objective value"}) {
    const std::size_t at = text.find(mark);
    if (at != std::string::npos) return std::strtod(text.c_str() + at + mark.size(), nullptr);
  }
  return -1;
}

TEST_F(LazyElementNamesTest, ExportedFilesCarryTheNamesOfTheSettingNamesAlsoWhenItIsOff) {
  const std::set<std::string> columns = {"y",
                                         "x(1)(p)",
                                         "x(1)(q)",
                                         "x(2)(p)",
                                         "x(2)(q)",
                                         "v(.\"a,b\",\"c\".)",
                                         "v(.\"a\",\"b,c\".)",
                                         "f(1.0000001)",
                                         "f(1.0000002)",
                                         "big#0#0",
                                         "big#0#1",
                                         "big#0#2",
                                         "big#1#0",
                                         "big#1#1",
                                         "big#1#2",
                                         "big#2#0",
                                         "big#2#1",
                                         "big#2#2"};
  const std::set<std::string> rows = {"low",
                                      "cap(1)",
                                      "cap(2)",
                                      "pair(.\"a,b\",\"c\".)",
                                      "pair(.\"a\",\"b,c\".)",
                                      "grid#0#0",
                                      "grid#0#1",
                                      "grid#0#2",
                                      "grid#1#0",
                                      "grid#1#1",
                                      "grid#1#2",
                                      "grid#2#0",
                                      "grid#2#1",
                                      "grid#2#2"};
  const std::vector<const char*> elements = {"y", "x", "v", "f", "big"};
  std::string files[2][2];
  for (const bool names : {false, true}) {
    SCOPED_TRACE(names ? "names on" : "names off");
    ASSERT_TRUE(generate(Mixed, names, 9)) << out_.str();
    for (const char* name : variableNames(elements)) {
      // Generation names the variables only with "names" on.
      EXPECT_EQ(name != nullptr, names);
    }
    if (!names) {
      EXPECT_EQ(libraryNames(true).count("x(1)(p)"), 0u);
    }
    TempDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const char* const extensions[] = {"m.lp", "m.mps"};
    for (int k = 0; k < 2; ++k) {
      const std::filesystem::path file = directory.path() / extensions[k];
      sorvo()->exportModel(file.string().c_str());
      files[names][k] = readFile(file);
      EXPECT_NE(files[names][k].find("big#2#1"), std::string::npos);
      if (k == 1) {
        const double reference = cbcOptimum(file);
        if (reference >= 0) {
          EXPECT_NEAR(reference, MixedOptimum, 1e-6);
        }
      }
    }
    EXPECT_EQ(libraryNames(true), columns);
    EXPECT_EQ(libraryNames(false), rows);
    // The variables carry the names too, and the solve that follows the export finds the optimum.
    for (const char* name : variableNames(elements)) EXPECT_NE(name, nullptr);
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo()->getObjValue(), MixedOptimum, 1e-9);
  }
  // Both settings write the same files.
  EXPECT_EQ(files[0][0], files[1][0]);
  EXPECT_EQ(files[0][1], files[1][1]);
}

TEST_F(LazyElementNamesTest, AnExportAfterTheSolveKeepsTheSolution) {
  ASSERT_TRUE(generate(Mixed, false)) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  TempDirectory directory;
  sorvo()->exportModel((directory.path() / "m.lp").string().c_str());
  // Key form now (the default threshold): the names are the element's and its keys.
  EXPECT_NE(readFile(directory.path() / "m.lp").find("big(3)(2)"), std::string::npos);
  EXPECT_NEAR(sorvo()->getObjValue(), MixedOptimum, 1e-9);
  KivNumVarI* y = model_->getElement("y")->asNumVar().getImpl();
  EXPECT_STREQ(y->getName(), "y");
  EXPECT_NEAR(sorvo()->getValue(y), 1.0, 1e-9);
}

// Tuples of many fields whose texts are equal once sanitised ("a b" and "a.b"), and cells of
// elements built after a first naming: names stay distinct and every object gets one.
TEST_F(LazyElementNamesTest, NamesStayDistinctAndLateElementsAreNamedToo) {
  const std::string model =
      "tuple T { string s; int k; }\n"
      "{T} Ts = { <\"a b\", 1>, <\"a.b\", 1>, <\"a b\", 2> };\n"
      "dvar float+ t[Ts];\n"
      "dvar float+ late[1..2];\n"
      "minimize sum(p in Ts) t[p];\n"
      "subject to { forall(p in Ts) t[p] >= 1; }\n";
  ASSERT_TRUE(generate(model, false)) << out_.str();
  model_->nameGeneratedObjects();
  std::set<std::string> given;
  for (const char* name : variableNames({"t"})) {
    ASSERT_NE(name, nullptr);
    given.insert(name);
  }
  EXPECT_EQ(given.size(), 3u);
  EXPECT_EQ(given.count("t(.\"a.b\",1.)"), 1u);
  EXPECT_EQ(given.count("t(.\"a.b\",2.)"), 1u);
  // "late" is built only now; asking again names it.
  std::vector<const char*> late = variableNames({"late"});
  EXPECT_EQ(late[0], nullptr);
  model_->nameGeneratedObjects();
  late = variableNames({"late"});
  EXPECT_STREQ(late[0], "late(1)");
  EXPECT_STREQ(late[1], "late(2)");
}

const char* const InfeasibleCells =
    "dvar float+ x[1..2];\n"
    "minimize sum(i in 1..2) x[i];\n"
    "subject to {\n"
    "  forall(i in 1..2) cap: x[i] <= 3;\n"
    "  total: sum(i in 1..2) x[i] >= 10;\n"
    "}\n";

TEST_F(LazyElementNamesTest, ConflictReportsNameTheCellsAlsoWithNamesOff) {
  std::string reports[2];
  for (const bool names : {false, true}) {
    SCOPED_TRACE(names ? "names on" : "names off");
    ASSERT_TRUE(generate(InfeasibleCells, names)) << out_.str();
    ASSERT_FALSE(sorvo_.solve());
    std::ostringstream conflict;
    EXPECT_EQ(model_->printConflict(conflict), 3) << conflict.str();
    reports[names] = conflict.str();
    EXPECT_NE(reports[names].find("cap[1]\n"), std::string::npos) << reports[names];
    EXPECT_NE(reports[names].find("cap[2]\n"), std::string::npos) << reports[names];
    // A variable finds the element it is named after.
    KivNumVarArray cells = model_->getElement("x")->asVarArray();
    const KivQelLocationI* location = model_->getLocationOf(cells[0].getImpl());
    cells.end();
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->getStartLine(), 1);
  }
  EXPECT_EQ(reports[0], reports[1]);
}

// Foralls over literal sets (texts, integers) whose bodies have constant bounds: each instance is
// named after its label and keys, as every other labelled instance is, with "names" on or off.
const char* const TextKeyed =
    "dvar float+ x[1..2][{\"p\", \"q\"}];\n"
    "dvar float+ y[1..3];\n"
    "minimize sum(i in 1..2, s in {\"p\", \"q\"}) x[i][s] + sum(k in 1..3) y[k];\n"
    "subject to {\n"
    "  forall(i in 1..2, s in {\"p\", \"q\"}) cap: x[i][s] <= 4;\n"
    "  forall(k in {3, 1}) low: y[k] >= k;\n"
    "}\n";

TEST_F(LazyElementNamesTest, InstancesOfAForallOverLiteralTextsAreNamedAfterLabelAndKeys) {
  const std::set<std::string> rows = {"cap(1)(p)", "cap(1)(q)", "cap(2)(p)", "cap(2)(q)", "low(3)", "low(1)"};
  std::string files[2];
  for (const bool names : {false, true}) {
    SCOPED_TRACE(names ? "names on" : "names off");
    ASSERT_TRUE(generate(TextKeyed, names)) << out_.str();
    TempDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const std::filesystem::path file = directory.path() / "m.lp";
    sorvo()->exportModel(file.string().c_str());
    files[names] = readFile(file);
    for (const std::string& row : rows) EXPECT_NE(files[names].find(row + ":"), std::string::npos) << files[names];
    EXPECT_EQ(libraryNames(false), rows);
    const std::filesystem::path mps = directory.path() / "m.mps";
    sorvo()->exportModel(mps.string().c_str());
    const double reference = cbcOptimum(mps);
    if (reference >= 0) {
      EXPECT_NEAR(reference, 4.0, 1e-6);
    }
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo()->getObjValue(), 4.0, 1e-9);
  }
  EXPECT_EQ(files[0], files[1]);
}

}  // namespace
