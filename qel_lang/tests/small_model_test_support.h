// Small QEL models generated on an LP/MIP solver object of the test's own environment: the
// messages of the generation are kept as text, and the three-variable model that the generation
// tables vary.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kiv/model.h"
#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/model_writer.h"
#include "kivqel/settings.h"

// The generated model written back as QEL parses, checks and solves, on an environment of its own,
// to the given optimum.
inline void ExpectPrintedModelReaches(const KivModelI* generated, KivNum objective) {
  std::ostringstream text;
  KivQelWriteModel(text, generated);
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  std::ostringstream messages;
  auto* handler = new (impl) KivQelDefaultErrorHandlerI(impl, messages);
  auto* source = new (impl) KivQelModelSourceI(impl, "printed.mod");
  source->setStream(new std::istringstream(text.str()));
  auto* definition = new (impl) KivQelModelDefinitionI(source, new (impl) KivQelSettingsI(impl, handler));
  KivSorvo sorvo(env);
  auto* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
  bool solved = false;
  try {
    model->generate();
    solved = sorvo.solve();
  } catch (const KivException& e) {
    messages << "raised: " << e.getMessage() << "\n";
  }
  EXPECT_TRUE(solved) << messages.str() << text.str();
  if (solved) {
    EXPECT_NEAR(sorvo.getObjValue(), objective, 1e-6 * (1 + std::fabs(objective))) << text.str();
  }
  EXPECT_EQ(messages.str(), "") << text.str();
  delete model;
  delete definition;
  env.end();
}

// When the solver holds the model's generated model and solves it to an optimum now, the model
// written back as QEL reaches the same optimum; nothing is checked otherwise (a model not generated,
// a solver that took another model, an infeasible or unbounded model).
inline void ExpectSolvedModelRoundTrip(const KivQelModelI* model, KivSorvo& sorvo) {
  if (model == nullptr || !model->isGenerated()) return;
  const KivModelI* generated = model->getGeneratedModel();
  if (generated == nullptr || sorvo.getImpl()->getModel() != generated) return;
  try {
    if (!sorvo.solve() || sorvo.getImpl()->getStatus() != KivAlgorithm::Optimal) return;
  } catch (const KivException&) {
    return;
  }
  ExpectPrintedModelReaches(generated, sorvo.getObjValue());
}

// A fixture's model about to give way to the next one the fixture generates (the solver takes the
// next one): checked now as the teardown checks the last one, unless the test has failed.
inline void ExpectRoundTripBeforeNextModel(const KivQelModelI* model, KivSorvo& sorvo) {
  if (!::testing::Test::HasFailure()) ExpectSolvedModelRoundTrip(model, sorvo);
}

// Three variables z[1..3] in 0..10, the sum of them maximised, under the given constraints.
inline std::string threeVariableModel(const char* declarations, const char* constraints) {
  return std::string("dvar float+ z[1..3] in 0..10;\n") + declarations +
         "\nmaximize sum(j in 1..3) z[j];\nsubject to {\n" + constraints + "\n}\n";
}

// A case of the three-variable model: the rows it makes and its optimum.
struct ThreeVariableCase {
  const char* name;
  const char* declarations;
  const char* constraints;
  KivInt rows;
  KivNum objective;
};

class SmallModelTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (!HasFailure() && roundTrip_) ExpectSolvedModelRoundTrip(model_, sorvo_);
    delete model_;
    model_ = nullptr;
    delete definition_;
    definition_ = nullptr;
    env_.end();
  }

  // Generates the model text; answers whether generate succeeded (what it raised is written to
  // the messages).
  bool generate(const std::string& text) {
    ExpectRoundTripBeforeNextModel(model_, sorvo_);
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    auto* settings = new (env) KivQelSettingsI(env, handler);
    settings->getTable()->setBool(settings->getTable()->indexOf("names"), names_);
    settings->getTable()->setBool(settings->getTable()->indexOf("debuginfo"), debugInfo_);
    if (bigMapThreshold_ >= 0)
      settings->getTable()->setInt(settings->getTable()->indexOf("bigMapThreshold"), bigMapThreshold_);
    definition_ = new (env) KivQelModelDefinitionI(source, settings);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    if (!dataPath_.empty()) model_->addDataSource(new (env) KivQelDataFileReaderI(env, dataPath_.c_str()));
    try {
      model_->generate();
      return true;
    } catch (const KivException& e) {
      out_ << "raised: " << e.getMessage() << "\n";
      return false;
    }
  }

  // Generates the case's model, which must say nothing, and checks its rows and its optimum.
  void expectRowsAndOptimum(const ThreeVariableCase& c) {
    ASSERT_TRUE(generate(threeVariableModel(c.declarations, c.constraints))) << out_.str();
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(sorvo_.getImpl()->getNrows(), c.rows);
    ASSERT_TRUE(sorvo_.solve());
    EXPECT_NEAR(sorvo_.getObjValue(), c.objective, 1e-6);
    expectPrintedModelReaches(c.objective);
  }

  // The generated model written back as QEL parses, checks and solves, on an environment of its
  // own, to the given optimum.
  void expectPrintedModelReaches(KivNum objective) {
    ExpectPrintedModelReaches(model_->getGeneratedModel(), objective);
  }

  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
  // The setting "names" of the models generated.
  bool names_ = false;
  // Whether TearDown solves the last model and checks its printed round trip (off for a model
  // whose size is what the test is about).
  bool roundTrip_ = true;
  // The setting "debuginfo" of the models generated.
  bool debugInfo_ = false;
  // The setting "bigMapThreshold" of the models generated (-1: the default).
  KivInt bigMapThreshold_ = -1;
  // The data file the models generated read, when not empty.
  std::string dataPath_;
};
