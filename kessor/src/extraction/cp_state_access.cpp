// State functions in the CP solver's solutions: the segments and values of the engine state function
// a state function expression became, with the defaults of a function that is not fixed.
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "zovp/convert/converter.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/la/la_codes.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/state_function.h"
#include "zovp/solver/solver.h"

namespace {

// The engine function when it exists and is fixed, else none; an empty handle is refused.
ZovsStateFunctionI* fixedStateFunction(KivCPI* solver, const KivStateFunctionExprI* f, const char* signature) {
  if (!f) throw KivCP::SolverErrorException(0, signature, "KivStateFunctionExpr: empty handle.");
  KivExtractableI* e = const_cast<KivStateFunctionExprI*>(f);
  if (KivCPEvalHelperI* helper = solver->getEvalHelper()) e = helper->getStateFunction(e);
  ZovLaObject* object = e ? solver->getLaObject(e) : nullptr;
  ZovLaCPConverter* converter = solver->getConverter();
  const ZovLaCPConverter::Conversion* record = object && converter ? converter->getConversion(object) : nullptr;
  if (!record || record->type != ZovLaType_StateFunction) return nullptr;
  auto* engine = static_cast<ZovsStateFunctionI*>(record->getPointer());
  return engine->isComplete() ? engine : nullptr;
}

KivInt segmentCount(ZovsStateFunctionI* engine) { return engine ? engine->getSegmentCount() : 1; }

ZovsStateFunctionI* checkedSegment(KivCPI* solver, const KivStateFunctionExprI* f, KivInt i, const char* signature) {
  ZovsStateFunctionI* engine = fixedStateFunction(solver, f, signature);
  if (i < 0 || i >= segmentCount(engine))
    throw KivCP::SolverErrorExceptionInt(0, signature, "invalid segment index", i);
  return engine;
}

}  // namespace

KivInt KivCP::_getNumberOfSegments(const KivStateFunctionExprI* f) const {
  return segmentCount(
      fixedStateFunction(checked(), f, "KivCP::getNumberOfSegments(const KivStateFunctionExpr expr) const"));
}

KivInt KivCP::_getSegmentStart(const KivStateFunctionExprI* f, KivInt i) const {
  ZovsStateFunctionI* engine =
      checkedSegment(checked(), f, i, "KivCP::getSegmentStart(const KivStateFunctionExpr expr, KivInt i) const");
  return engine ? engine->getSegmentStart(i) : KivIntervalMin;
}

KivInt KivCP::_getSegmentEnd(const KivStateFunctionExprI* f, KivInt i) const {
  ZovsStateFunctionI* engine =
      checkedSegment(checked(), f, i, "KivCP::getSegmentEnd(const KivStateFunctionExpr expr, KivInt i) const");
  return engine ? engine->getSegmentEnd(i) : KivIntervalMax;
}

KivInt KivCP::_getSegmentValue(const KivStateFunctionExprI* f, KivInt i) const {
  ZovsStateFunctionI* engine =
      checkedSegment(checked(), f, i, "KivCP::getSegmentValue(const KivStateFunctionExpr expr, KivInt i) const");
  return engine ? engine->getSegmentValue(i) : -1;
}

KivInt KivCP::_getValue(const KivStateFunctionExprI* f, KivInt t) const {
  const char* signature = "KivCP::getValue(const KivStateFunctionExpr expr, KivInt abscissa) const";
  ZovsStateFunctionI* engine = fixedStateFunction(checked(), f, signature);
  if (t < KivIntervalMin || t > KivIntervalMax - 1)
    throw KivCP::SolverErrorExceptionInt(0, signature, "invalid abscissa", t);
  return engine ? engine->getValue(t) : -1;
}
