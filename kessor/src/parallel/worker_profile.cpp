// Worker search types by position.
#include "zovp/parallel/worker_profile.h"
#include "zovp/kernel/parameter_ids.h"

#include "zovp/solver/solver.h"

KivKSRProfile::~KivKSRProfile() = default;

// Search type of worker i, or -1 when i is out of range. An explicit ZovParamSearchType wins for
// every worker; after that come the depth-first slot, the restart proportion and the fixed
// patterns.
std::int64_t KivKSRProfile::getWorkerSearchType(std::int64_t i) const {
  const std::int64_t n = getNbWorkers();
  if (i < 0 || i >= n) return -1;
  const KivInt type = getIntParameter(ZovParamSearchType);
  if (type != -1) return type;
  const double r = getFloatParameter(ZovParamParallelRestartProp);
  const bool dfs = getIntParameter(ZovParamParallelUsesDepthFirst) == 1;
  std::int64_t k = 0;
  if (dfs) {
    if (i == 0) return ZovDepthFirst;
    k = 1;
  }
  // The mix is replayed from the first worker after the depth-first slot, so the answer depends on
  // i and the parameters alone. With r = 0.5 and no depth-first worker, the tests compare against
  // 1, 1/2, 2/3 and 1/2, giving restart, multi-point, restart, multi-point, restart.
  if (r >= 0) {
    if (i == k) return ZovRestart;
    double restarts = 1, multiPoints = 0;
    std::int64_t result = ZovRestart;
    for (std::int64_t j = k + 1; j <= i; ++j) {
      if (r >= restarts / (restarts + multiPoints)) {
        result = ZovRestart;
        ++restarts;
      } else {
        result = ZovMultiPoint;
        ++multiPoints;
      }
    }
    return result;
  }
  if (hasScheduling()) return ZovRestart;
  // Without depth-first, workers 0 to 6 get R, R, M, R, M, M, R (R restart, M multi-point).
  if (i > 4 || dfs) return i % 2 == 0 ? ZovRestart : ZovMultiPoint;
  return i == 2 || i == 4 ? ZovMultiPoint : ZovRestart;
}

std::int64_t KivKSRCurrentProfile::getNbWorkers() const { return solver_->getEffectiveWorkers(); }
bool KivKSRCurrentProfile::hasScheduling() const { return solver_->getNumberOfIntervalVariables() > 0; }
std::int64_t KivKSRCurrentProfile::getModelCount(std::int64_t) const { return 0; }
KivInt KivKSRCurrentProfile::getIntParameter(KivInt id) const { return static_cast<KivInt>(getFloatParameter(id)); }
double KivKSRCurrentProfile::getFloatParameter(KivInt id) const { return ZovParameterValue(solver_, id, -1); }
std::int64_t KivKSRCurrentProfile::getSearchType() const {
  const std::int64_t t = solver_->getSearchType();
  return t == -1 ? ZovRestart : t;
}
