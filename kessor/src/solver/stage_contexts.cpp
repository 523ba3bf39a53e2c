// The solver object's side of the converter's and presolve's interfaces (zovp/convert/
// convert_context.h, zovp/presolve/presolve_context.h).
#include <ostream>

#include "kiv/env.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/propagation_trace.h"
#include "zovp/solver/solver.h"

double KivCPI::conversionParameter(std::int64_t id, double absent) const {
  return ZovParameterValue(this, static_cast<KivInt>(id), absent);
}

std::int32_t KivCPI::conversionInferenceLevel(std::int64_t id) const {
  return getInferenceLevel(static_cast<KivInt>(id));
}

std::ostream& KivCPI::conversionWarning() const { return getEnv()->getWarningStream(); }

bool KivCPI::conversionTraceBegin(const ZovLaObject* object) {
  ZovPropagationTraceI* trace = getPropagationTrace();
  if (!trace) return false;
  trace->beginExtraction(object);
  return true;
}

void KivCPI::conversionTraceEnd(const ZovLaObject* object, bool converted) {
  ZovPropagationTraceI* trace = getPropagationTrace();
  if (!trace) return;
  if (converted)
    trace->endExtraction(object);
  else
    trace->endExtractionWithFailure(object);
}

double KivCPI::presolveParameter(std::int64_t id) const { return getParameterValue(static_cast<KivInt>(id)); }

double KivCPI::presolveExchangeParameter(std::int64_t id, double value) {
  ZovParamRecord* record = getParameters()->getParameter(static_cast<KivInt>(id));
  const double was = record->value;
  record->setValue(this, value);
  return was;
}

double KivCPI::presolveInformation(std::int64_t id) const { return getInfoValue(static_cast<KivInt>(id)); }

// In a solve, the test the conversion makes after presolve: a presolve stopped by the time limit
// is never converted, so the solve ends at the limit before any worker copies the model (a worker
// presolves its copy to the end). Outside a solve, the time of the solver's activities.
bool KivCPI::presolveTimeLimitReached() {
  lock();
  const bool reached = activityDepth_ > 0 ? isTimeLimitReached() : getSolverClock().read() >= getTimeLimit();
  unlock();
  return reached;
}
