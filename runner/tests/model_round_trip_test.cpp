// Every example model and every model the runner's tests solve inline, generated, printed back as
// QEL, parsed, checked and solved again: the printed model reaches the optimum of the original. The
// table of the corpus is written to standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kiv/sorvo.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/model_writer.h"
#include "kivqel/settings.h"
#include "qelsolve_test_support.h"
#include "solved_models.h"

namespace {

using qelsolve_test::readFile;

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

// The model printed back reaches the original's optimum; a line of the corpus table.
void expectRoundTrip(const char* name, const std::string& model, const fs::path& data) {
  SolvedModel original(model, data);
  ASSERT_TRUE(original.solved()) << original.messages();
  const std::string text = original.printed();
  SolvedModel printed(text, {});
  ASSERT_TRUE(printed.solved()) << printed.messages() << text;
  EXPECT_EQ(printed.messages(), "") << text;
  EXPECT_NEAR(printed.objective(), original.objective(), 1e-6 * (1 + std::fabs(original.objective()))) << text;
  std::printf("| %-24s | %14.6f | %14.6f | %8zu bytes |\n", name, original.objective(), printed.objective(),
              text.size());
}

class ModelRoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ModelRoundTripTest, PrintedModelSolvesToTheSameOptimum) {
  const fs::path folder = fs::path(QELSOLVE_EXAMPLES_DIR) / GetParam();
  expectRoundTrip(GetParam(), readFile(folder / "model.mod"), folder / "data.dat");
}

// A model of the runner's tests with its data text, written to a file of the test's own.
struct InlineModel {
  const char* name;
  std::string model;
  const char* data;
};

class InlineModelRoundTripTest : public ::testing::TestWithParam<InlineModel> {
protected:
  void TearDown() override {
    if (!data_.empty()) fs::remove(data_);
  }
  fs::path writeData(const char* text) {
    std::string pattern = (fs::temp_directory_path() / "round_trip_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    data_ = name.data();
    std::ofstream(data_) << text;
    return data_;
  }
  fs::path data_;
};

TEST_P(InlineModelRoundTripTest, PrintedModelSolvesToTheSameOptimum) {
  const fs::path data = writeData(GetParam().data);
  ASSERT_FALSE(data.empty());
  expectRoundTrip(GetParam().name, GetParam().model, data);
}

INSTANTIATE_TEST_SUITE_P(Examples, ModelRoundTripTest,
                         ::testing::Values("transport", "knapsack", "mincost", "staircase", "scheduling-logic",
                                           "quadratic"));

INSTANTIATE_TEST_SUITE_P(
    RunnerTests, InlineModelRoundTripTest,
    ::testing::Values(InlineModel{"DecisionExpression", qelsolve_test::DecisionExpressionModel,
                                  qelsolve_test::DecisionExpressionData},
                      InlineModel{"TwoVariables",
                                  std::string(qelsolve_test::TwoVariableHead) + qelsolve_test::TwoVariableSolved,
                                  qelsolve_test::TwoVariableData}),
    [](const ::testing::TestParamInfo<InlineModel>& info) { return std::string(info.param.name); });

}  // namespace
