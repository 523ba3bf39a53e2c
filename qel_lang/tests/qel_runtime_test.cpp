// The language runtime interfaces of this build: sources, settings, definitions and model objects
// whose generation stops at compilation.
#include <gtest/gtest.h>

#include <unistd.h>
#include "qel_test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kivqel/qel.h"
#include "qel_test_support.h"

namespace fs = std::filesystem;

namespace {

// The environment, reached as env() or env_, comes from the base class.
class QelRuntimeTest : public QelEnvTest {};

TEST_F(QelRuntimeTest, DefinitionNeedsSourceAndSettings) {
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env());
  auto* settings = new (env()) KivQelSettingsI(env(), handler);
  auto* source = new (env()) KivQelModelSourceI(env(), "m.qel");
  // Null parts are refused when the definition is constructed, not later at generation.
  EXPECT_THROW(KivQelModelDefinition(nullptr, settings), KivQelException);
  EXPECT_THROW(KivQelModelDefinition(source, nullptr), KivQelException);
  KivQelModelDefinition definition(source, settings);
  EXPECT_EQ(definition.getImpl()->getModelSource(), source);
  EXPECT_EQ(definition.getImpl()->getEnv(), env());
  // A definition handle without an object is refused as well, even though the solver is valid.
  EXPECT_THROW(KivQelModel(KivQelModelDefinition(), KivSorvo(env_)), KivQelException);
}

TEST_F(QelRuntimeTest, GenerationCompilesThenGenerates) {
  // One file per process: the test binary may run twice at the same time.
  const fs::path model = fs::temp_directory_path() / ("qel_runtime_test_model_" + std::to_string(getpid()) + ".qel");
  { std::ofstream(model) << "dvar float+ x;\n"; }

  std::ostringstream diagnostics;
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), diagnostics);
  auto* settings = new (env()) KivQelSettingsI(env(), handler);
  settings->incUseCount();
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    // The second pass names a file that was never written. Making the source and the model object
    // still succeeds; only generate opens the file and fails.
    const std::string name = present ? model.string() : model.string() + ".missing";
    auto* source = new (env()) KivQelModelSourceI(env(), name.c_str());
    KivQelModel qelModel(KivQelModelDefinition(source, settings), KivSorvo(env_));
    KivQelModelI* m = qelModel.getImpl();
    if (present) {
      m->generate();
      EXPECT_TRUE(m->isGenerated());
    } else {
      try {
        m->generate();
        ADD_FAILURE() << "generate succeeded";
      } catch (const KivQelException& e) {
        EXPECT_EQ(e.getMessage(), "Cannot open \"" + name + "\".");
      }
      EXPECT_FALSE(m->isGenerated());
    }
    // The model object is deleted after a failed generation just as after a successful one.
    delete m;
  }
  // The runner's use and one per model object.
  EXPECT_EQ(settings->getUseCount(), 3);
  fs::remove(model);
}

TEST_F(QelRuntimeTest, DataSourcesAndElementsOfAModelObject) {
  std::ostringstream diagnostics;
  auto* handler = new (env()) KivQelDefaultErrorHandlerI(env(), diagnostics);
  auto* settings = new (env()) KivQelSettingsI(env(), handler);
  // The name is only a label here: the text comes from the stream set below, and no such file is
  // written.
  auto* source = new (env()) KivQelModelSourceI(env(), "m.qel");
  // The solver object is answered once the model's engine is checked, which reads the model.
  source->setStream(new std::istringstream("dvar float+ x;\n"));
  KivSorvo sorvo(env_);
  KivQelModel model(KivQelModelDefinition(source, settings), sorvo);
  // The handle returns the general model type; the cast is valid because the model object was made
  // with a KivSorvo solver.
  auto* m = static_cast<KivQelSorvoModelI*>(model.getImpl());
  EXPECT_EQ(m->getSorvo().getImpl(), sorvo.getImpl());

  auto* data = new (env()) KivQelDataFileReaderI(env(), "d.dat");
  m->addDataSource(data);
  m->addDataSource(data);
  EXPECT_EQ(m->getDataSourceCount(), 1);
  // Compares the whole output: the first addition wrote nothing and the second exactly one
  // warning. A duplicate is left out without an exception, whereas null throws.
  EXPECT_EQ(diagnostics.str(),
            "*** WARNING[INTERFACE_061]: Data source \"d.dat\" has already been added to the model.\n");
  EXPECT_THROW(m->addDataSource(nullptr), KivQelException);

  try {
    m->getElement("z");
    ADD_FAILURE() << "getElement succeeded";
  } catch (const KivQelException& e) {
    EXPECT_STREQ(e.getMessage(), "Element \"z\" is not defined.");
  }
  std::ostringstream solution;
  // generate has not been called, so there is no solution to process or print. printSolution must
  // throw before it writes anything, which the empty stream confirms.
  EXPECT_THROW(m->postProcess(), KivQelException);
  EXPECT_THROW(m->printSolution(solution), KivQelException);
  EXPECT_EQ(solution.str(), "");
}

}  // namespace
