// The solver settings a sweep of CP models runs under, and the fixture that applies them to a new
// solver object and reports what a refused model says.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "cp_model_support.h"

// The solver parameters of one solve, set by name on a new solver object.
struct CpSweepSetting {
  const char* searchType;
  int workers;
  bool presolve;
  // Depth first on one worker: a search that reports every solution (every improving one under an
  // objective) in turn.
  bool reportsEverySolution() const { return std::string(searchType) == "DepthFirst" && workers == 1; }
  std::string name() const {
    return std::string(searchType) + ", " + std::to_string(workers) + " workers" + (presolve ? "" : ", presolve off");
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

// The seeds a sweep draws: its own [first, first + count), or the range that KIV_SWEEP_SEEDS names as
// "first:count", to run seeds past the sweep's own.
struct CpSweepSeeds {
  std::uint32_t first;
  std::uint32_t count;
};
inline CpSweepSeeds cpSweepSeeds(std::uint32_t first, std::uint32_t count) {
  const char* named = std::getenv("KIV_SWEEP_SEEDS");
  if (named == nullptr) return {first, count};
  char* end = nullptr;
  const unsigned long from = std::strtoul(named, &end, 10);
  if (end == named || *end != ':') return {first, count};
  return {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(std::strtoul(end + 1, nullptr, 10))};
}

class CpSweepTest : public CpModelTest {
protected:
  void apply(const CpSweepSetting& s) {
    renewSolver();
    cp_.setParameter("SearchType", s.searchType);
    cp_.setParameter("Workers", static_cast<double>(s.workers));
    if (!s.presolve) cp_.setParameter("Presolve", "Off");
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
