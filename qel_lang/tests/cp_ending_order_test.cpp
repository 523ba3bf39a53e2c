// A model that declares the CP engine solved on each road a user takes (a model object bound to a
// CP solver object, a run configuration, a main block), then ended in every order: the solver
// first, the model first, or the solver left to the environment's end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/project.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "zovp/solver/solver.h"

namespace {

// Labelled constraints of a forall: the extractor keeps the forall's expansion until it ends.
const char* const Counting =
    "using CP;\ndvar int s[1..2] in 1..2;\nsubject to { forall(c in 1..2) ct: count(s, c) == 1; }\n";

// The values index the roads array in nameOf, so both must keep the same order.
enum class Road { BoundModel, RunConfiguration, MainBlock };
// The last two endings differ in the model: SolverLeftToTheEnvironment still deletes it before the
// environment ends, EverythingLeftToTheEnvironment deletes nothing. The order must match the
// endings array in nameOf.
enum class Ending { SolverFirst, ModelFirst, SolverLeftToTheEnvironment, EverythingLeftToTheEnvironment };

struct CpEndingOrderCase {
  Road road;
  Ending ending;
};

// Builds the test name from the two enum values used as array indexes: {MainBlock, ModelFirst}
// reads roads[2] and endings[1] and gives "MainBlock_ModelFirst". GoogleTest needs these names
// unique and made of letters, digits and underscores.
std::string nameOf(const ::testing::TestParamInfo<CpEndingOrderCase>& info) {
  static const char* const roads[] = {"BoundModel", "RunConfiguration", "MainBlock"};
  static const char* const endings[] = {"SolverFirst", "ModelFirst", "SolverLeftToTheEnvironment",
                                        "EverythingLeftToTheEnvironment"};
  return std::string(roads[static_cast<int>(info.param.road)]) + "_" + endings[static_cast<int>(info.param.ending)];
}

class CpEndingOrder : public ::testing::TestWithParam<CpEndingOrderCase> {
protected:
  // The process id keeps test processes running at the same time apart, and the count of files so
  // far keeps files of one test apart. The path is recorded so that TearDown removes it.
  std::string writeFile(const std::string& suffix, const std::string& text) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("qelcp_ending_" + std::to_string(::getpid()) + "_" + std::to_string(files_.size()) + suffix);
    std::ofstream(file) << text;
    files_.push_back(file);
    return file.string();
  }
  // GoogleTest calls this even when an ASSERT has left the test body early, so the files do not
  // pile up.
  void TearDown() override {
    for (const std::filesystem::path& file : files_) std::filesystem::remove(file);
  }

  // The two solution values of s, each value once.
  static void expectPermutation(KivQelModelI* model) {
    model->clearCaches(false);
    auto* map = static_cast<KivMapI*>(model->getElement("s")->asIntMap().getImpl());
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getSize(), 2);
    const KivInt a = map->getAtAbsoluteIndex(0).getWord();
    const KivInt b = map->getAtAbsoluteIndex(1).getWord();
    // Each of 1 and 2 must occur once, so the solver may return (1, 2) or (2, 1); both sum to 3
    // and both are accepted.
    EXPECT_EQ(a + b, 3);
    EXPECT_NE(a, b);
  }

  std::vector<std::filesystem::path> files_;
};

// Works in two steps: the road builds and solves the model, then the ending tears it down. Nothing
// is asserted after the teardown, so a bad ending shows as a crash or an exception.
TEST_P(CpEndingOrder, TheSolvedModelEndsInAnyOrder) {
  const CpEndingOrderCase c = GetParam();
  std::ostringstream out;
  KivEnv env;
  KivEnvI* e = env.getImpl();
  // Captures what the model prints; the main block road searches this text for its result.
  e->setOutputStream(out);
  KivQelCreateRefCountManager(e);
  KivQelModelI* model = nullptr;
  KivQelModelDefinitionI* definition = nullptr;
  KivQelRunConfigurationI* config = nullptr;
  // Starts as an empty handle, which the run configuration road later tests to see whether the
  // caller supplied a solver.
  KivCP cp;
  auto define = [&](const std::string& text) {
    auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
    auto* source = new (e) KivQelModelSourceI(e, "m.mod");
    source->setStream(new std::istringstream(text));
    definition = new (e) KivQelModelDefinitionI(source, new (e) KivQelSettingsI(e, handler));
  };
  switch (c.road) {
    case Road::BoundModel:
      define(Counting);
      cp = KivCP(env);
      model = KivQelModel(KivQelModelDefinition(definition), cp).getImpl();
      model->generate();
      ASSERT_TRUE(cp.solve()) << out.str();
      expectPermutation(model);
      break;
    case Road::RunConfiguration: {
      // This road leaves definition null; endModel relies on config being set here and on no other
      // road.
      config = new (e) KivQelRunConfigurationI(e, writeFile(".mod", Counting).c_str());
      // The caller's own solver, or the one the run configuration makes.
      if (c.ending == Ending::SolverFirst || c.ending == Ending::ModelFirst) {
        cp = KivCP(env);
        // Must come before getModel, so that the model is obtained with the caller's solver
        // already in place.
        config->setCP(cp.getImpl());
      }
      model = config->getModel();
      ASSERT_EQ(model->getCP(), config->getCP());
      // For the two endings that leave the solver to the environment, cp is still empty here and
      // takes the configuration's solver, so the solve below is the same for all endings.
      if (cp.isEmpty()) cp = KivCP(config->getCP());
      model->generate();
      ASSERT_TRUE(cp.solve()) << out.str();
      expectPermutation(model);
      break;
    }
    case Road::MainBlock:
      // Here the script generates and solves, so the C++ side only runs it and looks for "solved
      // true" in the output.
      define(std::string(Counting) +
             "main {\n  thisQelModel.generate();\n  writeln(\"solved \", cp.solve());\n"
             "  thisQelModel.postProcess();\n}\n");
      cp = KivCP(env);
      model = KivQelModel(KivQelModelDefinition(definition), cp).getImpl();
      model->runMain();
      EXPECT_NE(out.str().find("solved true"), std::string::npos) << out.str();
      break;
  }
  // The model goes with its run configuration.
  auto endModel = [&] {
    if (config) {
      delete config;
    } else {
      // The model goes before the definition it was built from.
      delete model;
      delete definition;
    }
  };
  switch (c.ending) {
    case Ending::SolverFirst:
      cp.end();
      endModel();
      break;
    case Ending::ModelFirst:
      endModel();
      cp.end();
      break;
    case Ending::SolverLeftToTheEnvironment:
      endModel();
      break;
    case Ending::EverythingLeftToTheEnvironment:
      break;
  }
  // Reached by every ending, and last, because the solver, model and configuration were all
  // created on this environment.
  env.end();
}

// Lists all 3 x 4 = 12 pairs by hand; a new road or ending needs its entries here and its name in
// nameOf.
INSTANTIATE_TEST_SUITE_P(
    EveryRoad, CpEndingOrder,
    ::testing::Values(CpEndingOrderCase{Road::BoundModel, Ending::SolverFirst},
                      CpEndingOrderCase{Road::BoundModel, Ending::ModelFirst},
                      CpEndingOrderCase{Road::BoundModel, Ending::SolverLeftToTheEnvironment},
                      CpEndingOrderCase{Road::BoundModel, Ending::EverythingLeftToTheEnvironment},
                      CpEndingOrderCase{Road::RunConfiguration, Ending::SolverFirst},
                      CpEndingOrderCase{Road::RunConfiguration, Ending::ModelFirst},
                      CpEndingOrderCase{Road::RunConfiguration, Ending::SolverLeftToTheEnvironment},
                      CpEndingOrderCase{Road::RunConfiguration, Ending::EverythingLeftToTheEnvironment},
                      CpEndingOrderCase{Road::MainBlock, Ending::SolverFirst},
                      CpEndingOrderCase{Road::MainBlock, Ending::ModelFirst},
                      CpEndingOrderCase{Road::MainBlock, Ending::SolverLeftToTheEnvironment},
                      CpEndingOrderCase{Road::MainBlock, Ending::EverythingLeftToTheEnvironment}),
    nameOf);

}  // namespace
