// Labelled instances of foralls: their position among the instances of their label and their
// names in key or index form; script thunks attached to a model object, compiled once and run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/map.h"
#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/source_marks.h"
#include "kivqel/script/scripting.h"
#include "kivqel/settings.h"

namespace {

class LabelsAndThunksTest : public ::testing::Test {
protected:
  void TearDown() override {
    delete model_;
    delete definition_;
    env_.end();
  }

  KivQelModelI* generated(const std::string& text, KivInt bigMapThreshold = -1) {
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    settings_ = new (env) KivQelSettingsI(env, handler);
    settings_->getTable()->setBool(KivQelSettingNames, true);
    if (bigMapThreshold >= 0) settings_->getTable()->setInt(KivQelSettingBigMapThreshold, bigMapThreshold);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    definition_ = new (env) KivQelModelDefinitionI(source, settings_);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    model_->generate();
    return model_;
  }

  // The constraint in cell p of the one-dimensional label map.
  KivExtractableI* cell(const char* label, KivInt p) {
    const KivQelValue& value = model_->getElementTable()->get(label);
    auto* map = static_cast<KivMapI*>(static_cast<KivRttiEnvObjectI*>(value.getObject()));
    return static_cast<KivExtractableI*>(map->getAtAbsoluteIndex(p).getPointer());
  }

  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelSettingsI* settings_ = nullptr;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
};

const char* const Labelled =
    "{string} S = {\"a\", \"b\", \"c\"};\n"
    "dvar float+ x[S];\n"
    "minimize sum(s in S) x[s];\n"
    "subject to {\n"
    "  forall(s in S) c: x[s] >= 1;\n"
    "  forall(s in S) d: x[s] <= 5;\n"
    "}\n";

TEST_F(LabelsAndThunksTest, LabelledInstancesKnowTheirPositionAndNames) {
  generated(Labelled);
  for (const char* label : {"c", "d"}) {
    for (KivInt p = 0; p < 3; ++p) {
      KivExtractableI* constraint = cell(label, p);
      ASSERT_NE(constraint, nullptr) << label << p;
      EXPECT_EQ(KivQelGetPosition(constraint), p) << label;
    }
  }
  EXPECT_STREQ(cell("c", 1)->getName(), "c(b)");
}

TEST_F(LabelsAndThunksTest, BigLabelMapsNameTheirCellsByPosition) {
  generated(Labelled, 3);
  EXPECT_STREQ(cell("c", 2)->getName(), "c#2");
}

TEST_F(LabelsAndThunksTest, ThunksCompileThroughTheirModelAndHoldTheirLocations) {
  generated("int n = 21;\n");
  KivEnvI* env = env_.getImpl();
  KivQelScriptThunkI thunk(env, nullptr, "_thunkReturn = n * 2; _thunkReturn;", nullptr);
  EXPECT_STREQ(thunk.getName(), "anonymous");
  EXPECT_THROW(thunk.getModel(), KivQelAssertFailed);
  try {
    thunk.compile();
    ADD_FAILURE() << "compiled without model";
  } catch (const KivQelException& e) {
    EXPECT_NE(std::string(e.getMessage()).find("anonymous"), std::string::npos) << e.getMessage();
  }
  KivQelLocationFactory* locations = KivQelGetLocationFactory(env);
  thunk.attach(model_);
  thunk.attach(model_);
  EXPECT_EQ(locations->addFileReference(thunk.getName(), 0), 1);
  EXPECT_EQ(thunk.getModel(), model_);
  EXPECT_EQ(thunk.execute(), 42);
  thunk.detach(model_);
  EXPECT_EQ(locations->addFileReference(thunk.getName(), 0), 0);
  EXPECT_THROW(thunk.getModel(), KivQelAssertFailed);
}

}  // namespace
