// A model of bench/data/qel_cp run through the language's CP road in this process (compile,
// generation with extraction, presolve and conversion, search), and the arguments that run its
// MiniZinc twin with `minizinc --solver gecode`: what the timing programs of those models share.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "kiv/modelling.h"
#include "kivqel/data_source.h"
#include "kivqel/error_handler.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/refcount.h"
#include "kivqel/settings.h"
#include "zovp/solver/solver.h"

// Every solution counted, the first one, or the optimum.
enum class QelCpMode { All, First, Optimise };

struct QelCpModel {
  const char* model;  // file stem of the .mod and .mzn
  const char* data;   // file stem of the .dat and .dzn, or null
  const char* param;  // one integer parameter "name=value" given to both, or null
  QelCpMode mode;
};

// The stages of one run of the language's road, in seconds, and its result: the solutions
// counted, 1 for a first solution found, or the optimum; -1 when none.
struct QelCpStages {
  double compile = 0, generate = 0, presolve = 0, search = 0, result = -1;
  // After a search: whether it ended proved (status Optimal), its branches and fails.
  bool optimal = false;
  long long branches = 0, fails = 0;
  double whole() const { return compile + generate + presolve + search; }
};

// Solver parameters (number, value) set before the search.
using QelCpParameters = std::vector<std::pair<KivInt, KivNum>>;

constexpr KivInt QelCpLogVerbosity = 11;
constexpr KivNum QelCpQuiet = 20;

// One run in this process; searchToo false stops after conversion. The parameter file of the
// model's integer parameter is written to the scratch directory.
// The configure step, when given, is called on the solver object after the parameters are set.
// The solution step, when given, is called at each solution of a counting or first-solution search
// (the improving solutions of a model with an objective); false ends the search there. The finish
// step, when given, is called on the solver object after the search, before it is ended.
inline QelCpStages runQelCp(const std::string& dir, const QelCpModel& row, const std::string& scratch, bool searchToo,
                            const QelCpParameters& parameters, const std::function<void(KivCP&)>& configure = nullptr,
                            const std::function<bool(KivCP&)>& onSolution = nullptr,
                            const std::function<void(KivCP&)>& finish = nullptr) {
  QelCpStages s;
  KivEnv env;
  KivEnvI* envI = env.getImpl();
  KivQelCreateRefCountManager(envI);
  {
    KivCP cp(env);
    std::ostringstream messages;
    auto* handler = new (envI) KivQelDefaultErrorHandlerI(envI, messages);
    const std::string modelPath = dir + "/" + row.model + ".mod";
    auto* source = new (envI) KivQelModelSourceI(envI, modelPath.c_str());
    auto* settings = new (envI) KivQelSettingsI(envI, handler);
    auto* definition = new (envI) KivQelModelDefinitionI(source, settings);
    auto start = BenchClock::now();
    if (!definition->compile()) throw std::runtime_error("does not compile: " + messages.str());
    s.compile = secondsSince(start);
    auto* model = KivQelModel(KivQelModelDefinition(definition), cp).getImpl();
    std::string paramPath;
    if (row.param != nullptr) {
      std::string p = row.param;
      p.replace(p.find('='), 1, " = ");
      paramPath = scratch + "/" + row.model + "_param.dat";
      std::ofstream(paramPath) << p << ";\n";
      model->addDataSource(new (envI) KivQelDataFileReaderI(envI, paramPath.c_str()));
    }
    const std::string dataPath = row.data ? dir + "/" + row.data + ".dat" : "";
    if (row.data) model->addDataSource(new (envI) KivQelDataFileReaderI(envI, dataPath.c_str()));
    start = BenchClock::now();
    model->generate();
    const double generation = secondsSince(start);
    // Generation extracts each object into the solver as it is made; presolve and conversion run
    // on the solver's own clock.
    s.presolve = cp.getImpl()->getPresolveTime();
    s.generate = generation - s.presolve;
    cp.setParameterValue(QelCpLogVerbosity, QelCpQuiet);
    for (const auto& [number, value] : parameters) cp.setParameterValue(number, value);
    if (configure) configure(cp);
    if (searchToo) {
      start = BenchClock::now();
      if (row.mode == QelCpMode::Optimise) {
        s.result = cp.solve() ? cp.getObjValue() : -1;
      } else {
        cp.startNewSearch();
        KivInt count = 0;
        while (cp.next()) {
          ++count;
          if (onSolution && !onSolution(cp)) break;
          if (row.mode == QelCpMode::First) break;
        }
        cp.endSearch();
        s.result = static_cast<double>(count);
      }
      s.search = secondsSince(start);
      s.optimal = cp.getStatus() == KivAlgorithm::Optimal;
      s.branches = cp.getImpl()->getNumberOfBranches();
      s.fails = cp.getImpl()->getNumberOfFails();
      if (finish) finish(cp);
    }
    delete model;
    delete definition;
    cp.end();
  }
  env.end();
  return s;
}

// `minizinc --solver gecode` on the twin: flattening only (-c) or the whole run, all solutions
// for a count.
inline std::vector<std::string> minizincArgs(const std::string& dir, const QelCpModel& row, bool flattenOnly,
                                             const std::string& scratch) {
  std::vector<std::string> args = {"minizinc", "--solver", "gecode"};
  if (flattenOnly) {
    args.insert(args.end(),
                {"-c", "--fzn", scratch + "/" + row.model + ".fzn", "--ozn", scratch + "/" + row.model + ".ozn"});
  } else if (row.mode == QelCpMode::All) {
    args.push_back("--all-solutions");
  }
  args.push_back(dir + "/" + row.model + ".mzn");
  if (row.data) args.push_back(dir + "/" + row.data + ".dzn");
  if (row.param) args.insert(args.end(), {"-D", std::string(row.param) + ";"});
  return args;
}

// The result of MiniZinc's output: the solutions counted (lines "----------"), 1 for a first
// solution, or the last "objective = v" line's value; -1 when none.
inline double minizincResult(const std::string& outputPath, QelCpMode mode) {
  std::ifstream in(outputPath);
  std::string line;
  double count = 0, objective = -1;
  while (std::getline(in, line)) {
    if (line == "----------") count += 1;
    const std::size_t at = line.find("objective = ");
    if (at != std::string::npos) objective = std::atof(line.c_str() + at + 12);
  }
  if (mode == QelCpMode::Optimise) return count > 0 ? objective : -1;
  return count > 0 ? count : -1;
}

// A statistic of MiniZinc's output when run with -s (the last "%%%mzn-stat: name=value" line's
// value, such as nodes, failures or solveTime); -1 when none.
inline double minizincStatistic(const std::string& outputPath, const std::string& name) {
  std::ifstream in(outputPath);
  std::string line;
  const std::string key = "%%%mzn-stat: " + name + "=";
  double value = -1;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) value = std::atof(line.c_str() + key.size());
  return value;
}
