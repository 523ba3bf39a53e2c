// Solver parameters given to a benchmark on its command line as name=value (for example
// RestartProofEmphasis=0.5), set by name on every solve after the benchmark's own settings;
// internal parameters are accepted too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "zovp/solver/solver.h"

namespace kessor_bench {

using ParameterSettings = std::vector<std::pair<std::string, double>>;

// Whether the argument has the form name=value; if so it is added to the settings.
inline bool takeParameterArgument(const char* argument, ParameterSettings& settings) {
  const std::string a = argument;
  const std::size_t eq = a.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  settings.emplace_back(a.substr(0, eq), std::atof(a.c_str() + eq + 1));
  return true;
}

// Sets each parameter on the solver; an unknown name ends the benchmark with exit code 2.
inline void applyParameters(KivCPI* solver, const ParameterSettings& settings) {
  for (const auto& [name, value] : settings) {
    const ZovParamRecord* p = solver->getParameters()->getParameterByName(name.c_str());
    if (!p) {
      std::fprintf(stderr, "unknown parameter %s\n", name.c_str());
      std::exit(2);
    }
    solver->setParameter(p->id, value, true);
  }
}

}  // namespace kessor_bench
