// The fixture of the script tests: models made from text (with an optional data file), generated,
// solved and post-processed, with the text written meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/settings.h"
#include "small_model_test_support.h"
#include "wuxscript/vm.h"
#include "zovp/solver/cp.h"

// The default handler, except that it takes fatal reports: the run goes on after them.
class KivQelFatalTakingHandlerI : public KivQelDefaultErrorHandlerI {
public:
  using KivQelDefaultErrorHandlerI::KivQelDefaultErrorHandlerI;
  KivInt fatal(KivQelMessage& message, const KivQelLocationI* location) override {
    KivQelDefaultErrorHandlerI::fatal(message, location);
    return 1;
  }
};

class KivQelScriptTest : public ::testing::Test {
protected:
  void SetUp() override { env_.getImpl()->setOutputStream(out_); }
  void TearDown() override {
    for (const std::filesystem::path& file : dataFiles_) std::filesystem::remove(file);
    for (KivQelModelI* model : models_) delete model;
    for (KivQelModelDefinitionI* definition : definitions_) delete definition;
    env_.end();
  }

  KivQelSettingsI* settings() {
    if (settings_ == nullptr) {
      KivEnvI* env = env_.getImpl();
      handler_ = takeFatals_ ? new (env) KivQelFatalTakingHandlerI(env, out_)
                             : new (env) KivQelDefaultErrorHandlerI(env, out_);
      settings_ = new (env) KivQelSettingsI(env, handler_);
      settings_->getTable()->setBool(settings_->getTable()->indexOf("names"), names_);
    }
    return settings_;
  }

  // The model is bound to the CP engine when one is given, else to the LP/MIP solver.
  KivQelModelI* makeModel(const std::string& text, KivCP* cp = nullptr) {
    KivEnvI* env = env_.getImpl();
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    definitions_.push_back(new (env) KivQelModelDefinitionI(source, settings()));
    models_.push_back(cp != nullptr ? KivQelModel(KivQelModelDefinition(definitions_.back()), *cp).getImpl()
                                    : KivQelModel(KivQelModelDefinition(definitions_.back()), sorvo_).getImpl());
    if (!dataText_.empty()) {
      const std::filesystem::path file =
          std::filesystem::temp_directory_path() /
          ("scripting_test_" + std::to_string(::getpid()) + "_" + std::to_string(models_.size()) + ".dat");
      std::ofstream(file) << dataText_;
      dataFiles_.push_back(file);
      models_.back()->addDataSource(new (env) KivQelDataFileReaderI(env, file.c_str()));
    }
    return models_.back();
  }

  // Generates, solves and post-processes; the text written meanwhile.
  // Each run has settings of its own: errors of one do not stop the next.
  std::string run(const std::string& text, bool solve = true) {
    out_.str("");
    settings_ = nullptr;
    KivQelModelI* model = makeModel(text);
    try {
      model->generate();
      // The model as generated, before post-processing blocks change it, written back as QEL.
      if (solve && sorvo_.solve()) {
        ExpectSolvedModelRoundTrip(model, sorvo_);
        model->postProcess();
      }
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }

  // As run, with the model bound to the CP engine (made on the environment on first use).
  std::string runCp(const std::string& text) {
    out_.str("");
    settings_ = nullptr;
    if (cp_.isEmpty()) cp_ = KivCP(env_);
    KivQelModelI* model = makeModel(text, &cp_);
    try {
      model->generate();
      if (cp_.solve()) model->postProcess();
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }

  // The model over the text and the data text, generated, then solved and post-processed (which
  // publishes its results) when asked; setup changes the settings first. The text written
  // meanwhile goes to messages. Each model has settings of its own.
  KivQelModelI* generateData(const std::string& text, const std::string& data, std::string& messages, bool publish,
                             const std::function<void(KivQelSettingsI*)>& setup = nullptr) {
    dataText_ = data;
    out_.str("");
    settings_ = nullptr;
    if (setup) setup(settings());
    KivQelModelI* made = makeModel(text);
    try {
      made->generate();
      if (publish && sorvo_.solve()) made->postProcess();
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    messages = out_.str();
    return made;
  }

  // Runs the model's main block; the text written meanwhile.
  std::string runMain(KivQelModelI* model) {
    out_.str("");
    try {
      model->runMain();
    } catch (const KivException& e) {
      out_ << "[raised] " << e.getMessage() << "\n";
    }
    return out_.str();
  }

  bool hasGlobal(const char* name) {
    WuxVM* vm = settings()->getVm();
    WuxHValuePtr symbol;
    vm->makeSymbol(name, symbol);
    WuxHValuePtr value;
    return vm->getGlobalObject()->getNamedProperty(symbol.as<WuxHSymbol>(), value) == WUX_STAT_OK;
  }

  KivEnv env_;
  KivSorvo sorvo_{env_};
  KivCP cp_;
  std::ostringstream out_;
  KivQelErrorHandlerI* handler_ = nullptr;
  KivQelSettingsI* settings_ = nullptr;
  // The setting "names" of the settings made.
  bool names_ = false;
  // Whether the runs' handler takes fatal reports.
  bool takeFatals_ = false;
  std::vector<KivQelModelDefinitionI*> definitions_;
  std::vector<KivQelModelI*> models_;
  std::string dataText_;
  std::vector<std::filesystem::path> dataFiles_;
};

// The fixture of the script tests of models bound to the CP solver: the models end before the
// solver, the solver before the environment.
class KivQelScriptCpTest : public KivQelScriptTest {
protected:
  void TearDown() override {
    for (KivQelModelI* model : models_) delete model;
    models_.clear();
    for (KivQelModelDefinitionI* definition : definitions_) delete definition;
    definitions_.clear();
    cp_.end();
    KivQelScriptTest::TearDown();
  }

  // A model of the text bound to the CP solver, with settings of its own.
  KivQelModelI* makeCpModel(const std::string& text) {
    settings_ = nullptr;
    KivEnvI* env = env_.getImpl();
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    KivQelSettingTable* table = settings()->getTable();
    for (const auto& [name, on] : flags_) table->setBool(table->indexOf(name), on);
    definitions_.push_back(new (env) KivQelModelDefinitionI(source, settings()));
    models_.push_back(KivQelModel(KivQelModelDefinition(definitions_.back()), cp_).getImpl());
    return models_.back();
  }

  KivCP cp_{env_};
  // Settings flags of the models made.
  std::vector<std::pair<const char*, bool>> flags_;
};
