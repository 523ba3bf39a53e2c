// Models that declare the CP engine, generated and extracted by a model object bound to a CP
// solver object of the test's own environment; their data written to a file of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "cp_model_load_support.h"
#include "kiv/map.h"
#include "kivqel/data_source.h"
#include "kivqel/element.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "zovp/solver/solver.h"

// n queens with the diagonals as auxiliary variables (all-different takes variables only).
inline const char* const QueensModel = R"(using CP;
int n = ...;
range R = 1..n;
dvar int q[R] in R;
dvar int up[R] in 2..2*n;
dvar int down[R] in 1-n..n-1;
subject to {
  allDifferent(q); allDifferent(up); allDifferent(down);
  forall(i in R) { up[i] == q[i] + i; down[i] == q[i] - i; }
}
)";

// The fixture of the model loads, with a CP solver object on the environment that ends before it.
class CpModelTest : public CpModelLoadTest {
protected:
  // The solver parameter "SearchType" and its depth-first value.
  static constexpr KivInt SearchTypeParameter = 13;
  static constexpr KivNum DepthFirst = 24;

  void SetUp() override { KivQelCreateRefCountManager(env_.getImpl()); }
  void TearDown() override {
    endModelObject();
    endGeneratedDefinition();
    if (!cp_.isEmpty()) cp_.end();
    std::error_code ignored;
    for (const std::string& path : dataPaths_) std::filesystem::remove(path, ignored);
    CpModelLoadTest::TearDown();
  }

  // A data file of the test with the text; its path.
  std::string writeData(const std::string& text) {
    // The process id keeps apart the same test run at once with and without pooling.
    // A parameterised test's name holds a '/' before its case.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string path = ::testing::TempDir() + "qelcp_" + std::to_string(::getpid()) + "_" + name + "_" +
                             std::to_string(dataFiles_++) + ".dat";
    std::ofstream(path) << text;
    dataPaths_.push_back(path);
    return path;
  }

  // Generates the model with the data (none when empty) on the CP solver object; answers whether
  // generation succeeded (what it raised goes to the messages).
  bool generate(const std::string& text, const std::string& data = "") {
    endModelObject();
    endGeneratedDefinition();
    KivQelModelDefinitionI* definition = define(text);
    generated_ = definition;
    if (delayExtraction_ >= 0)
      definition->getSettings()->getTable()->setBool(KivQelSettingDelayExtraction, delayExtraction_ != 0);
    model_ = KivQelModel(KivQelModelDefinition(definition), cp_).getImpl();
    generatedModel_ = model_;
    generatedModelEnded_ = false;
    if (!data.empty()) {
      // One file for the data of every generation, written again each time (the model object of
      // the last one has ended): model after model adds no file name to the environment's names.
      if (generatedData_.empty())
        generatedData_ = writeData(data);
      else
        std::ofstream(generatedData_) << data;
      dataSource_ = new (env_.getImpl()) KivQelDataFileReaderI(env_.getImpl(), generatedData_.c_str());
      model_->addDataSource(dataSource_);
    }
    try {
      model_->generate();
      return true;
    } catch (const KivException& e) {
      out_ << "raised: " << e.getMessage() << "\n";
      return false;
    }
  }

  // Ends the test's model object.
  void endModelObject() {
    if (model_ != nullptr && model_ == generatedModel_) generatedModelEnded_ = true;
    delete model_;
    model_ = nullptr;
  }

  // The definition the last generation made ends with its source, settings, error handler and data
  // source once the model object made with it has ended here: a test that generates model after
  // model on its environment keeps one of them at a time. A model object the test took over keeps
  // its definition until the environment ends.
  void endGeneratedDefinition() {
    if (generated_ == nullptr) return;
    if (!generatedModelEnded_) {
      generated_ = nullptr;
      dataSource_ = nullptr;
      return;
    }
    if (definition_ == generated_) definition_ = nullptr;
    KivQelSettingsI* settings = generated_->getSettings();
    KivQelErrorHandlerI* handler = settings->getErrorHandler();
    KivQelModelSourceI* source = generated_->getModelSource();
    delete generated_;
    generated_ = nullptr;
    delete dataSource_;
    dataSource_ = nullptr;
    delete settings;
    delete handler;
    delete source;
  }
  KivQelModelDefinitionI* generated_ = nullptr;
  KivQelModelI* generatedModel_ = nullptr;
  bool generatedModelEnded_ = false;
  KivQelDataSourceI* dataSource_ = nullptr;
  std::string generatedData_;

  // The setting "delayExtraction" of the next generation: -1 leaves the default.
  KivInt delayExtraction_ = -1;

  // A new solver object with the quiet log, in place of the last model and its solver object.
  void renewSolver() {
    endModelObject();
    if (!cp_.isEmpty()) cp_.end();
    cp_ = KivCP(env_);
    cp_.setParameter("LogVerbosity", "Quiet");
  }

  // The solver parameter "Workers".
  static constexpr KivInt WorkersParameter = 25;

  // The number of solutions of a depth-first enumeration on one worker (several workers report
  // improving solutions, not every one); each solution is given to the check.
  template <class Check>
  KivInt countSolutions(Check check) {
    cp_.setParameterValue(SearchTypeParameter, DepthFirst);
    cp_.setParameterValue(WorkersParameter, 1);
    cp_.startNewSearch();
    KivInt count = 0;
    while (cp_.next()) {
      ++count;
      check();
    }
    cp_.endSearch();
    return count;
  }

  // The solution values of an integer decision array, flattened in row-major order, read through
  // the model object's element (its solution map) after the caches of the last solution are gone.
  std::vector<KivInt> values(const char* name) {
    model_->clearCaches(false);
    auto* map = static_cast<KivMapI*>(model_->getElement(name)->asIntMap().getImpl());
    std::vector<KivInt> result;
    if (map != nullptr) flatten(map, result);
    return result;
  }
  // The cells of a map in row-major order: the items of a last dimension, else its sub-maps in turn.
  static void flatten(KivMapI* map, std::vector<KivInt>& result) {
    for (KivInt i = 0; i < map->getSize(); ++i) {
      const KivQelObject item = map->getAtAbsoluteIndex(i);
      if (map->getNbDim() > 1)
        flatten(static_cast<KivMapI*>(item.getPointer()), result);
      else
        result.push_back(item.getWord());
    }
  }

  KivCP cp_{env_};
  int dataFiles_ = 0;
  // The data files written, removed when the test ends.
  std::vector<std::string> dataPaths_;
};
