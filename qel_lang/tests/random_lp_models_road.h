// A random model solved on the library road, on an environment of its own: what the generation
// said, what the solve found, the decision values read back and the printed solution; a model
// solved to an optimum is also written back as QEL and solved again to the same optimum.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "random_lp_models.h"
#include "small_model_test_support.h"

namespace random_lp_models {

// One model on an environment of its own: what the generation said and what the solve found.
struct LibraryRun {
  bool generated = false;
  // What the solve answered: whether a solution is available.
  bool solved = false;
  std::string messages;
  KivInt status = KivAlgorithm::Unknown;
  double objective = 0;
  std::vector<double> values;
  std::string printed;
};

inline void appendValues(KivSorvo& sorvo, KivQelModelI* model, const char* name, std::vector<double>& values) {
  KivNumVarArray cells = model->getElement(name)->asVarArray();
  for (KivInt i = 0; i < cells.getSize(); ++i) values.push_back(sorvo.getImpl()->getValue(cells[i].getImpl()));
  cells.end();
}

inline LibraryRun solveOnLibraryRoad(const Model& m, const std::string& tag) {
  LibraryRun run;
  std::filesystem::path dataFile;
  if (!m.data.empty()) {
    dataFile =
        std::filesystem::temp_directory_path() / ("qel_random_lp_" + std::to_string(::getpid()) + "_" + tag + ".dat");
    std::ofstream(dataFile) << m.data;
  }
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  std::ostringstream messages;
  auto* handler = new (impl) KivQelDefaultErrorHandlerI(impl, messages);
  auto* source = new (impl) KivQelModelSourceI(impl, "random.mod");
  source->setStream(new std::istringstream(m.qel));
  auto* definition = new (impl) KivQelModelDefinitionI(source, new (impl) KivQelSettingsI(impl, handler));
  KivSorvo sorvo(env);
  auto* model = KivQelModel(KivQelModelDefinition(definition), sorvo).getImpl();
  if (!dataFile.empty()) model->addDataSource(new (impl) KivQelDataFileReaderI(impl, dataFile.c_str()));
  try {
    model->generate();
    run.generated = true;
    run.solved = sorvo.solve();
    run.status = sorvo.getImpl()->getStatus();
    if (run.solved) {
      run.objective = sorvo.getObjValue();
      std::ostringstream printed;
      model->printSolution(printed);
      run.printed = printed.str();
    }
    if (run.solved && run.status == KivAlgorithm::Optimal && !m.vars.empty()) {
      appendValues(sorvo, model, "x", run.values);
      appendValues(sorvo, model, "z", run.values);
      appendValues(sorvo, model, "y", run.values);
      if (run.values.size() < m.vars.size())
        run.values.push_back(sorvo.getImpl()->getValue(model->getElement("u")->asNumVar().getImpl()));
      if (!::testing::Test::HasFailure()) ExpectSolvedModelRoundTrip(model, sorvo);
    }
  } catch (const KivException& e) {
    messages << "raised: " << e.getMessage() << "\n";
  }
  run.messages = messages.str();
  delete model;
  delete definition;
  env.end();
  if (!dataFile.empty()) std::filesystem::remove(dataFile);
  return run;
}

}  // namespace random_lp_models
