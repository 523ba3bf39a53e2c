// The printed report of a refused extraction, for tests of what a solver does not extract.
#pragma once

#include <sstream>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/model.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace extraction_report {

// Extracts a model holding the one constraint or objective into a fresh solver and returns the
// printed report of the refusal, or an empty text when the extraction succeeds.
inline std::string extractionReport(KivEnv& env, KivExtractableI* object) {
  KivModel model(env);
  model.add(object);
  KivCP cp(env);
  std::string printed;
  try {
    cp.getImpl()->extract(model.getImpl());
  } catch (const KivAlgorithm::CannotExtractException& ex) {
    std::ostringstream os;
    ex.print(os);
    printed = os.str();
  }
  cp.end();
  return printed;
}

}  // namespace extraction_report
