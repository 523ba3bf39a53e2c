// Small scheduling models built through the modelling layer for the tests that solve them: named
// intervals in windows, and a quiet single-worker solve under one search type.
#pragma once

#include <cstddef>
#include <string>

#include "kiv/modelling.h"
#include "kiv/scheduling/interval_var.h"
#include "zovp/solver/solver.h"

namespace sched_model_intervals {

// The interval t<i> in the window [from, to) with a size in [sizeMin, sizeMax], added to the model.
inline KivIntervalVar addInterval(KivEnv& env, KivModel& model, std::size_t i, KivInt from, KivInt to, KivInt sizeMin,
                                  KivInt sizeMax, bool optional) {
  KivIntervalVar v(env, ("t" + std::to_string(i)).c_str());
  v.getImpl()->setStartEndRange(from, to);
  v.getImpl()->setSizeRange(sizeMin, sizeMax);
  if (optional) v.getImpl()->setOptional();
  model.add(v.getImpl());
  return v;
}

// Extracts the model and solves it with one worker under the search type, without a log.
inline bool solveQuietly(KivCP& cp, const KivModel& model, const char* searchType) {
  cp.setParameter("WarningLevel", 0);
  cp.setParameter("LogVerbosity", "Quiet");
  cp.setParameter("Workers", 1);
  cp.setParameter("SearchType", searchType);
  cp.getImpl()->extract(model.getImpl());
  return cp.solve();
}

}  // namespace sched_model_intervals
