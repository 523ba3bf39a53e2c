// Searches of small optimisation models under a fail limit (or another counter limit), for the parallel search's tests:
// one run on a given number of workers, in a given parallel mode, with a given seed, and what it gave: the objective
// reported last, the best objective any worker found, the fails the search counted and the reported solution itself,
// for the caller to check against the model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/solver/solver.h"

constexpr KivInt FailLimitInfoNumberOfFails = 2;
constexpr KivInt FailLimitInfoFailStatus = 11;

// The objective of every solution a worker hands to the master (the solutions a worker finds once
// the search is stopped are not handed over).
struct FailLimitWorkerWatch final : ZovWorkerFaultsI {
  std::mutex lock;
  std::vector<double> found;
  void onRecord(ZovWorkerThread& w, ZovSharedSolution&) override {
    const double value = w.getSolver()->getObjValue();
    const std::lock_guard<std::mutex> guard(lock);
    found.push_back(value);
  }
};

struct FailLimitSetting {
  KivInt mode;                       // ParallelMode: 0 synchronized, 1 opportunistic
  KivInt workers;                    // Workers
  KivInt bound;                      // the limit's value
  KivInt seed;                       // RandomSeed
  KivInt limit = ZovParamFailLimit;  // the counter limit set: fails, choice points or branches
  KivInt skipIntermediate = -1;      // MasterSkipsIntermediateImprovements, -1 for the default
};

struct FailLimitOutcome {
  bool found = false;
  double reported = 0;               // the objective of the solution the search reported last
  std::optional<double> bestWorker;  // the best objective a worker handed over (none on one)
  std::int64_t fails = 0;            // the search's fails
  std::int64_t solutions = 0;        // solutions the master reported
  bool stoppedByLimit = false;       // the search ended by its limit
  std::vector<std::int64_t> values;  // the decision values of the reported solution
  bool operator==(const FailLimitOutcome& o) const {
    return found == o.found && reported == o.reported && fails == o.fails && solutions == o.solutions &&
           stoppedByLimit == o.stoppedByLimit && values == o.values;
  }
};

// One solve of the model that `build` puts into the model (it answers the variables whose values
// are read back), under the setting. `sense` is +1 for a minimisation, -1 for a maximisation.
inline FailLimitOutcome failLimitRun(const std::function<std::vector<KivIntVar>(KivEnv&, KivModel&)>& build, int sense,
                                     const FailLimitSetting& s) {
  FailLimitOutcome out;
  FailLimitWorkerWatch watch;
  ZovSetWorkerFaults(&watch);
  {
    KivEnv env;
    KivModel model(env);
    const std::vector<KivIntVar> vars = build(env, model);
    KivCP cp(env);
    cp.getImpl()->extract(model.getImpl());
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
    cp.setParameterValue(s.limit, static_cast<KivNum>(s.bound));
    cp.setParameterValue(ZovParamRandomSeed, static_cast<KivNum>(s.seed));
    cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<KivNum>(s.mode));
    if (s.skipIntermediate >= 0)
      cp.getImpl()->restoreParameterValue(ZovParamMasterSkipsIntermediateImprovements,
                                          static_cast<KivNum>(s.skipIntermediate));
    out.found = cp.solve();
    out.fails = static_cast<std::int64_t>(cp.getImpl()->getInfoValue(FailLimitInfoNumberOfFails));
    out.stoppedByLimit = cp.getImpl()->getInfoValue(FailLimitInfoFailStatus) == 12 + ZovSearchStoppedByLimit;
    out.solutions = cp.getImpl()->getSolutionCount();
    if (out.found) {
      out.reported = cp.getObjValue();
      for (const KivIntVar& x : vars) out.values.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(x))));
    }
    cp.end();
    env.end();
  }
  ZovSetWorkerFaults(nullptr);
  for (double v : watch.found)
    if (!out.bestWorker || v * sense < *out.bestWorker * sense) out.bestWorker = v;
  return out;
}
