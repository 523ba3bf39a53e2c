// A model object whose solver object ends before it, on either engine and at every stage of the
// model (never generated, after a generation that failed, generated): from the solver object's end
// the model object answers no solver object, and it ends afterwards, deleted or left to the
// environment, without reaching the ended one.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/sorvo.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/settings.h"
#include "zovp/solver/solver.h"

namespace {

enum class Engine { CP, LpMip };
enum class Stage { NeverGenerated, GenerationFailed, Generated };
enum class ModelEnd { Deleted, LeftToTheEnvironment };

struct SolverEndsFirstCase {
  Engine engine;
  Stage stage;
  ModelEnd modelEnd;
};

std::string nameOf(const ::testing::TestParamInfo<SolverEndsFirstCase>& info) {
  static const char* const engines[] = {"CP", "LpMip"};
  static const char* const stages[] = {"NeverGenerated", "GenerationFailed", "Generated"};
  static const char* const ends[] = {"ModelDeleted", "ModelLeftToTheEnvironment"};
  return std::string(engines[static_cast<int>(info.param.engine)]) + "_" + stages[static_cast<int>(info.param.stage)] +
         "_" + ends[static_cast<int>(info.param.modelEnd)];
}

class SolverEndsFirst : public ::testing::TestWithParam<SolverEndsFirstCase> {};

TEST_P(SolverEndsFirst, TheModelObjectForgetsTheSolverObject) {
  const SolverEndsFirstCase c = GetParam();
  // The failing model asks for an item beyond its array while the model is generated.
  const std::string head = c.engine == Engine::CP ? "using CP;\n" : "";
  const std::string text = head + (c.stage == Stage::GenerationFailed
                                       ? "int a[1..2] = [1, 2];\ndvar int x in 0..2;\nsubject to { x <= a[3]; }\n"
                                       : "dvar int x in 0..2;\nminimize x;\n");
  std::ostringstream out;
  KivEnv env;
  KivEnvI* e = env.getImpl();
  auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
  auto* source = new (e) KivQelModelSourceI(e, "m.mod");
  source->setStream(new std::istringstream(text));
  auto* definition = new (e) KivQelModelDefinitionI(source, new (e) KivQelSettingsI(e, handler));
  KivCP cp;
  KivSorvo sorvo;
  KivQelModelI* model = nullptr;
  if (c.engine == Engine::CP) {
    cp = KivCP(env);
    model = KivQelModel(KivQelModelDefinition(definition), cp).getImpl();
  } else {
    sorvo = KivSorvo(env);
    model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
  }
  ASSERT_NE(model->getAlgorithm(), nullptr);
  if (c.stage != Stage::NeverGenerated) {
    try {
      model->generate();
      EXPECT_EQ(c.stage, Stage::Generated) << out.str();
    } catch (const KivQelException& error) {
      EXPECT_EQ(c.stage, Stage::GenerationFailed) << error.getMessage() << "\n" << out.str();
    }
  }
  if (c.engine == Engine::CP)
    cp.end();
  else
    sorvo.end();
  EXPECT_EQ(model->getAlgorithm(), nullptr);
  if (c.modelEnd == ModelEnd::Deleted) {
    delete model;
    delete definition;
  }
  env.end();
}

std::vector<SolverEndsFirstCase> everyCase() {
  std::vector<SolverEndsFirstCase> cases;
  for (Engine engine : {Engine::CP, Engine::LpMip})
    for (Stage stage : {Stage::NeverGenerated, Stage::GenerationFailed, Stage::Generated})
      for (ModelEnd end : {ModelEnd::Deleted, ModelEnd::LeftToTheEnvironment}) cases.push_back({engine, stage, end});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStage, SolverEndsFirst, ::testing::ValuesIn(everyCase()), nameOf);

}  // namespace
