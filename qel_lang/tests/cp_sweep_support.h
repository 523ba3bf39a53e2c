// The solver settings a sweep of CP models runs under, and the fixture that applies them to a new
// solver object and reports what a refused model says.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "cp_model_support.h"
#include "sweep_seeds.h"

// The solver parameters of one solve, set by name on a new solver object.
struct CpSweepSetting {
  const char* searchType;
  int workers;
  bool presolve;
  int parallelMode = -1;  // the ParallelMode parameter (-1: the default)
  // Depth first on one worker: the setting whose search, solution by solution, checks a model alone
  // (under every other one the model is solved once more).
  bool reportsEverySolution() const { return std::string(searchType) == "DepthFirst" && workers == 1; }
  std::string name() const {
    return std::string(searchType) + ", " + std::to_string(workers) + " workers" + (presolve ? "" : ", presolve off") +
           (parallelMode < 0 ? "" : ", parallel mode " + std::to_string(parallelMode));
  }
};

// Every search type, with each count of workers given, presolve on then off.
inline std::vector<CpSweepSetting> cpSweepSettings(std::initializer_list<int> workerCounts) {
  std::vector<CpSweepSetting> all;
  for (const char* type : {"DepthFirst", "Restart", "Auto"})
    for (int workers : workerCounts)
      for (bool presolve : {true, false}) all.push_back({type, workers, presolve});
  return all;
}

// Every search type on one worker, presolve on then off, and on each larger count of workers given
// in both parallel modes (synchronized 0, opportunistic 1).
inline std::vector<CpSweepSetting> cpSweepSettingsWithParallelModes(std::initializer_list<int> workerCounts) {
  std::vector<CpSweepSetting> all;
  for (const char* type : {"DepthFirst", "Restart", "Auto"})
    for (int workers : workerCounts) {
      if (workers == 1) {
        for (bool presolve : {true, false}) all.push_back({type, workers, presolve});
        continue;
      }
      for (int mode : {0, 1}) all.push_back({type, workers, true, mode});
    }
  return all;
}

class CpSweepTest : public CpModelTest {
protected:
  void apply(const CpSweepSetting& s) {
    renewSolver();
    cp_.setParameter("SearchType", s.searchType);
    cp_.setParameter("Workers", static_cast<double>(s.workers));
    if (!s.presolve) cp_.setParameter("Presolve", "Off");
    if (s.parallelMode >= 0) cp_.setParameter("ParallelMode", static_cast<double>(s.parallelMode));
  }

  // What generating and solving the model under the setting reports: the messages and the text of
  // an exception of the solve.
  std::string refusalReport(const CpSweepSetting& s, const std::string& text, const std::string& data) {
    apply(s);
    out_.str("");
    std::string report;
    if (generate(text, data)) {
      try {
        cp_.solve();
      } catch (const KivException& e) {
        report = e.getMessage();
      }
    }
    return report + out_.str();
  }
};
