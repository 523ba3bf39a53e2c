// The settings a model object applies when it generates, its data-source list and the element
// handles of a solved model: solution values of decision arrays, post-processing elements.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kiv/map.h"
#include "kiv/sorvo.h"
#include "kiv/symbol_table.h"
#include "kiv/variables.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "small_model_test_support.h"

namespace {

class ModelObjectSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("qel_model_settings_" + std::to_string(::getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    if (!HasFailure()) ExpectSolvedModelRoundTrip(model_, sorvo_);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    env_.end();
    std::filesystem::remove_all(folder_);
  }

  // Makes the model object over the text (its source named sourceName) with the settings changed
  // by configure, without generating it.
  void make(const std::string& text, const std::string& sourceName = "m.mod",
            const std::function<void(KivQelSettingTable*)>& configure = nullptr) {
    ExpectRoundTripBeforeNextModel(model_, sorvo_);
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    auto* source = new (env) KivQelModelSourceI(env, sourceName.c_str());
    source->setStream(new std::istringstream(text));
    settings_ = new (env) KivQelSettingsI(env, handler);
    if (configure) configure(settings_->getTable());
    definition_ = new (env) KivQelModelDefinitionI(source, settings_);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
  }

  static std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelSettingsI* settings_ = nullptr;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
  std::filesystem::path folder_;
};

constexpr const char* ModelObjectSettingsSmallModel =
    "int n = 2;\nrange R = 1..3;\ndvar int x[R] in 0..4;\ndvar float y[R] in 0..1.5;\n"
    "maximize sum(i in R) (x[i] + y[i]);\nsubject to { sum(i in R) x[i] <= 7; }\n";

// The export file of the generated model: the stem of the model name, else of the source name, in
// the folder of the base file when one is set, else of that name.
TEST(EngineExportPathTest, StemOfTheModelNameInTheFolderOfItsBase) {
  struct Case {
    const char* model;
    const char* source;
    const char* base;
    const char* expected;
  };
  for (const Case& c :
       {Case{nullptr, "C:\\work\\m.model", nullptr, "C:\\work\\m.lp"},
        Case{"sub", "C:\\work\\m.model", nullptr, "sub.lp"}, Case{"sub", "m.mod", "/data/run", "/data/run\\sub.lp"},
        Case{nullptr, "/models/a.b.mod", nullptr, "/models/a.b.lp"}, Case{nullptr, "plain", nullptr, "plain.lp"}}) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(KivQelEngineExportPath(c.model, c.source, c.base, "lp"), c.expected);
  }
}

// With "run_engineExportExtension" the solver object's model is written beside the model file;
// with "run_exportInternalData" the data the model computed is written; without them nothing is.
TEST_F(ModelObjectSettingsTest, GenerationExportsTheSolverModelAndTheInternalData) {
  const std::filesystem::path modelFile = folder_ / "small.mod";
  const std::filesystem::path internal = folder_ / "internal.dat";
  make(ModelObjectSettingsSmallModel, modelFile.string(), [&internal](KivQelSettingTable* table) {
    table->setString(table->indexOf("run_engineExportExtension"), "lp");
    table->setString(table->indexOf("run_exportInternalData"), internal.string().c_str());
  });
  model_->generate();
  ASSERT_TRUE(model_->isGenerated()) << out_.str();
  const std::string exported = contents(folder_ / "small.lp");
  EXPECT_NE(exported.find("Maximize"), std::string::npos) << exported;
  // With "names" off (the default) the file still names the columns after their elements and keys.
  for (const char* column : {"x(1)", "x(3)", "y(2)"}) EXPECT_NE(exported.find(column), std::string::npos) << exported;
  const std::string data = contents(internal);
  EXPECT_NE(data.find("n = 2;"), std::string::npos) << data;
  EXPECT_EQ(data.find("x"), std::string::npos) << data;
}

TEST_F(ModelObjectSettingsTest, GenerationWithoutExportSettingsWritesNothing) {
  make(ModelObjectSettingsSmallModel, (folder_ / "small.mod").string());
  model_->generate();
  ASSERT_TRUE(model_->isGenerated()) << out_.str();
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// "cloudMode" is published process-wide by the generation of a model that sets it.
TEST_F(ModelObjectSettingsTest, GenerationPublishesCloudMode) {
  make(ModelObjectSettingsSmallModel, "m.mod",
       [](KivQelSettingTable* table) { table->setBool(table->indexOf("cloudMode"), true); });
  KivQelSetCloudMode(false);
  model_->generate();
  EXPECT_TRUE(KivQelGetCloudMode());
  EXPECT_TRUE(KivQelModelI::isCloudMode());
  KivQelSetCloudMode(false);
}

// A source added twice is warned about by its name, "?" for a source without one, and kept once.
TEST_F(ModelObjectSettingsTest, ADataSourceAddedTwiceIsWarnedAboutOnce) {
  make("int n = 1;\n");
  KivEnvI* env = env_.getImpl();
  auto* elements = new (env) KivQelDataElementsI(env);
  model_->addDataSource(elements);
  model_->addDataSource(elements);
  EXPECT_EQ(model_->getDataSourceCount(), 1);
  EXPECT_NE(out_.str().find("?"), std::string::npos) << out_.str();
  delete elements;
}

TEST(ModelHandleTest, AnEmptyDefinitionIsAMissingImplementation) {
  KivEnv env;
  KivSorvo sorvo(env);
  try {
    KivQelModel model(KivQelModelDefinition(nullptr), sorvo);
    ADD_FAILURE() << "no refusal";
  } catch (const KivQelImplMissing& error) {
    EXPECT_NE(std::string(error.getMessage()).find("kivqelmodeldefinition"), std::string::npos) << error.getMessage();
  }
  sorvo.end();
  env.end();
}

// After a solve, decision arrays answer the maps of their solution values (the same map until the
// solution changes), scalar decisions their value rounded as the getter rounds it, and a copy into
// a data-element collection keeps those values.
TEST_F(ModelObjectSettingsTest, DecisionArraysAnswerTheirSolutionValues) {
  KivQelCreateRefCountManager(env_.getImpl());
  make(ModelObjectSettingsSmallModel);
  model_->generate();
  ASSERT_TRUE(model_->isGenerated()) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  KivQelElementI* x = model_->getElement("x");
  KivIntMap xs = x->asIntMap();
  auto* xmap = static_cast<KivMapI*>(xs.getImpl());
  ASSERT_NE(xmap, nullptr);
  ASSERT_EQ(xmap->getSize(), 3);
  KivInt total = 0;
  for (KivInt i = 0; i < 3; ++i) total += xmap->getAtAbsoluteIndex(i).getWord();
  EXPECT_EQ(total, 7);
  EXPECT_EQ(x->asIntMap().getImpl(), xs.getImpl());
  KivNumMap ys = model_->getElement("y")->asNumMap();
  auto* ymap = static_cast<KivMapI*>(ys.getImpl());
  ASSERT_NE(ymap, nullptr);
  for (KivInt i = 0; i < 3; ++i) EXPECT_NEAR(ymap->getAtAbsoluteIndex(i).getNum(), 1.5, 1e-9) << i;

  KivQelDataElementsI copy(env_.getImpl());
  copy.add(*x);
  const KivInt first = xmap->getAtAbsoluteIndex(0).getWord();
  // The copy holds the solution map beyond the solution's caches.
  model_->clearCaches(false);
  auto* copied = static_cast<KivMapI*>(copy.getElement("x")->asIntMap().getImpl());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->getAtAbsoluteIndex(0).getWord(), first);
}

// A decision array read without solver answers no map of variables as values: it is not evaluable.
TEST_F(ModelObjectSettingsTest, DecisionArraysWithoutSolutionGetterAreNotEvaluable) {
  make(ModelObjectSettingsSmallModel);
  model_->load(nullptr);
  ASSERT_TRUE(model_->isGenerationOk()) << out_.str();
  KivQelElementI* x = model_->getElement("x");
  try {
    x->asIntMap();
    ADD_FAILURE() << "no refusal";
  } catch (const KivQelException& error) {
    EXPECT_STREQ(error.getQelMessage()->getCode(), "GENERATE_201");
  }
}

// Elements declared after the constraints are post-processing elements, and their handles say so.
TEST_F(ModelObjectSettingsTest, HandlesTellPostProcessingElements) {
  make("int n = 2;\ndvar float x in 0..n;\nmaximize x;\nsubject to { x <= 1; }\nfloat twice = 2 * n;\n");
  model_->generate();
  ASSERT_TRUE(model_->isGenerated()) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  model_->postProcess();
  EXPECT_FALSE(model_->getElement("n")->isPostProcessing());
  KivQelElementI* twice = model_->getElement("twice");
  EXPECT_TRUE(twice->isPostProcessing());
  EXPECT_NEAR(twice->asNum(), 4.0, 1e-9);
}

}  // namespace

namespace {

// A cell of a data array that fails to evaluate is reported with the array's cell; the cells
// before it keep their values, the others their zero, and the array stays an element.
TEST_F(ModelObjectSettingsTest, AFailingCellOfADataArrayIsNamedAndTheArrayKept) {
  struct Case {
    const char* declaration;
    const char* cell;
    std::vector<std::string> cells;
  };
  for (const Case& c :
       {Case{"int v[i in 1..3] = 10 div (i - 2);\n", "\"v[2]\"", {"-10", "0", "0"}},
        Case{"float v[i in 1..2][j in 1..2] = 1 div (j - 2) + 0.5;\n", "\"v[1][2]\"", {"-0.5", "0", "0", "0"}}}) {
    SCOPED_TRACE(c.declaration);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    out_.str("");
    make(std::string(c.declaration) + "dvar float+ x;\nminimize x;\nsubject to { x >= 0; }\n");
    model_->load(nullptr);
    // Resolved on first use.
    const KivQelValue* value = model_->getElementTable()->find("v");
    const std::string text = out_.str();
    EXPECT_NE(text.find("Division by zero"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("GENERATE_118]")), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Cannot initialise an item of array ") + c.cell), std::string::npos) << text;
    EXPECT_EQ(text.find("GENERATE_209"), std::string::npos) << text;
    ASSERT_NE(value, nullptr);
    std::vector<std::string> cells;
    std::function<void(KivMapI*)> collect = [&](KivMapI* map) {
      for (KivInt i = 0; i < map->getSize(); ++i) {
        const KivQelObject item = map->getAtAbsoluteIndex(i);
        if (map->getLevelTag() == KivTagMap) {
          collect(static_cast<KivMapI*>(item.getPointer()));
        } else if (map->getLevelTag() == KivTagInt) {
          cells.push_back(std::to_string(item.getWord()));
        } else if (map->getLevelTag() == KivTagNum) {
          std::ostringstream number;
          number << item.getNum();
          cells.push_back(number.str());
        } else {
          cells.push_back(static_cast<KivSymbolI*>(item.getPointer())->getName());
        }
      }
    };
    collect(static_cast<KivMapI*>(value->getObject()));
    EXPECT_EQ(cells, c.cells);
  }
}

}  // namespace

namespace {

// A decision-variable array whose domain reads its index names gets each cell's domain evaluated
// with that cell's keys.
TEST_F(ModelObjectSettingsTest, ADomainOverIndexNamesIsEvaluatedForEachCell) {
  make(
      "range R = 1..3;\ndvar int x[i in R] in 0..i;\ndvar float y[i in 1..2][j in R] in i..(i * j);\n"
      "dvar int z[i in 1..2] in 0..5;\n"
      "maximize sum(i in R) x[i] + sum(i in 1..2, j in R) y[i][j] - sum(i in 1..2) z[i];\n"
      "subject to { sum(i in 1..2) z[i] >= 3; }\n",
      "m.mod", [](KivQelSettingTable* table) { table->setBool(table->indexOf("names"), true); });
  model_->generate();
  ASSERT_TRUE(model_->isGenerated()) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  // x: 1 + 2 + 3; y: (1 + 2 + 3) + (2 + 4 + 6); z: 3.
  EXPECT_NEAR(sorvo_.getObjValue(), 6 + 18 - 3, 1e-9);
  KivNumVarArray xs = model_->getElement("x")->asVarArray();
  ASSERT_EQ(xs.getSize(), 3);
  for (KivInt i = 0; i < 3; ++i) {
    auto* variable = static_cast<KivNumVarI*>(xs[i].getImpl());
    EXPECT_EQ(variable->getLB(), 0.0);
    EXPECT_EQ(variable->getUB(), static_cast<KivNum>(i + 1));
  }
  EXPECT_STREQ(static_cast<KivNumVarI*>(xs[1].getImpl())->getName(), "x(2)");
  xs.end();
  KivNumVarArray ys = model_->getElement("y")->asVarArray();
  ASSERT_EQ(ys.getSize(), 6);
  EXPECT_EQ(static_cast<KivNumVarI*>(ys[5].getImpl())->getLB(), 2.0);
  EXPECT_EQ(static_cast<KivNumVarI*>(ys[5].getImpl())->getUB(), 6.0);
  ys.end();
  // Cells of equal bounds share their domain record.
  KivNumVarArray zs = model_->getElement("z")->asVarArray();
  ASSERT_EQ(zs.getSize(), 2);
  EXPECT_EQ(static_cast<KivNumVarI*>(zs[0].getImpl())->getDomain(),
            static_cast<KivNumVarI*>(zs[1].getImpl())->getDomain());
  zs.end();
}

}  // namespace
