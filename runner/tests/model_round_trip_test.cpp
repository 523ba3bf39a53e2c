// Every example model, generated, printed back as QEL, parsed, checked and solved again: the
// printed model reaches the optimum of the original. The table of the corpus is written to
// standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/model_writer.h"
#include "kivqel/settings.h"

namespace {

namespace fs = std::filesystem;

// One model generated and solved on an environment of its own.
class SolvedModel {
public:
  // The model text, and the data file when there is one.
  SolvedModel(const std::string& text, const fs::path& data) {
    KivEnvI* env = env_.getImpl();
    env->setOutputStream(out_);
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    auto* source = new (env) KivQelModelSourceI(env, "model.mod");
    source->setStream(new std::istringstream(text));
    auto* settings = new (env) KivQelSettingsI(env, handler);
    definition_ = new (env) KivQelModelDefinitionI(source, settings);
    model_ = KivQelModel(KivQelModelDefinition(definition_), sorvo_).getImpl();
    if (!data.empty()) model_->addDataSource(new (env) KivQelDataFileReaderI(env, data.c_str()));
    try {
      model_->generate();
      solved_ = sorvo_.solve();
    } catch (const KivException& e) {
      out_ << "raised: " << e.getMessage() << "\n";
    }
  }
  ~SolvedModel() {
    delete model_;
    delete definition_;
    env_.end();
  }

  bool solved() const { return solved_; }
  KivNum objective() { return sorvo_.getObjValue(); }
  std::string messages() const { return out_.str(); }
  std::string printed() const {
    std::ostringstream os;
    KivQelWriteModel(os, model_->getGeneratedModel());
    return os.str();
  }

private:
  KivEnv env_;
  KivSorvo sorvo_{env_};
  std::ostringstream out_;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
  bool solved_ = false;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ModelRoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ModelRoundTripTest, PrintedModelSolvesToTheSameOptimum) {
  const fs::path folder = fs::path(QELSOLVE_EXAMPLES_DIR) / GetParam();
  SolvedModel original(readFile(folder / "model.mod"), folder / "data.dat");
  ASSERT_TRUE(original.solved()) << original.messages();
  const std::string text = original.printed();
  SolvedModel printed(text, {});
  ASSERT_TRUE(printed.solved()) << printed.messages() << text;
  EXPECT_EQ(printed.messages(), "") << text;
  EXPECT_NEAR(printed.objective(), original.objective(), 1e-6 * (1 + std::fabs(original.objective()))) << text;
  std::printf("| %-16s | %14.6f | %14.6f | %8zu bytes |\n", GetParam(), original.objective(), printed.objective(),
              text.size());
}

INSTANTIATE_TEST_SUITE_P(Examples, ModelRoundTripTest,
                         ::testing::Values("transport", "knapsack", "mincost", "staircase", "scheduling-logic",
                                           "quadratic"));

}  // namespace
