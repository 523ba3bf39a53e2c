// Object extractors of the overlap lengths (of two intervals, and of an interval and a range), of
// the functions evaluated at an interval's start, end, length or size, and of the forbidden start,
// end and extent times of an interval.
#include "extraction/ksr_extractors.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/segmented_function.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace {

using Extractor = KivLaExtractorI;

// An expression's value when given, else the stored integer.
std::int64_t valueOf(Extractor& x, KivNumExprI* expression, KivInt stored) {
  return expression ? static_cast<std::int64_t>(x.evalInt(expression)) : stored;
}

ZovLaObject* extractOverlapOfIntervals(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivOverlapVarExprI*>(e);
  ZovLaObject* a = x.extractOperand(node->getInterval());
  ZovLaObject* b = x.extractOperand(node->getSecond());
  return KivLaMade(ZovLaOverlapLength::make(x.getModel(), a, b,
                                            valueOf(x, node->getAbsentExpr(), node->getAbsentValue()), e->getName()));
}

ZovLaObject* extractOverlapOfRange(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivOverlapConstExprI*>(e);
  ZovLaObject* a = x.extractOperand(node->getInterval());
  return KivLaMade(
      ZovLaOverlapLength::makeWithRange(x.getModel(), a, valueOf(x, node->getStartExpr(), node->getStartValue()),
                                        valueOf(x, node->getEndExpr(), node->getEndValue()),
                                        valueOf(x, node->getAbsentExpr(), node->getAbsentValue()), e->getName()));
}

// The segmented function of a function expression (resolved by the extractor) or object.
const KivSegmentedFunctionI* functionOf(Extractor& x, KivAdvPiecewiseFunctionExprI* expression, KivParameterI* object) {
  return dynamic_cast<KivSegmentedFunctionI*>(expression ? x.resolveFunction(expression) : object);
}

ZovLaObject* extractIntervalEval(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivIntervalVarEvalI*>(e);
  const KivInt kind = node->getKind();
  const KivSegmentedFunctionI* function = functionOf(x, node->getFunctionExpr(), node->getFunctionObject());
  if (kind < 0 || kind > 3 || !function) return nullptr;
  ZovLaObject* interval = x.extractOperand(node->getInterval());
  ZovLaObject* segmented = KivLaMade(ZovLaSegmentedFunction::make(x.getModel(), function));
  const double absent =
      (node->getKindWord() & 0x40) ? x.evalNum(node->getAbsentExpr()) : static_cast<double>(node->getAbsentValue());
  return KivLaMade(
      ZovLaIntervalEval::make(x.getModel(), static_cast<int>(kind), interval, segmented, absent, e->getName()));
}

// Forbidden times of kind 0 (start), 1 (end) or 2 (extent) over the zeros of a step function.
ZovLaObject* forbidTimes(Extractor& x, KivExtractableI* e, std::int32_t kind, KivIntervalExprI* interval,
                         KivAdvPiecewiseFunctionExprI* expression) {
  const KivSegmentedFunctionI* function = functionOf(x, expression, nullptr);
  if (kind < 0 || kind > 2 || !function) return nullptr;
  ZovLaObject* operand = x.extractOperand(interval);
  ZovLaObject* steps = KivLaMade(ZovLaStepFunction::makeFromFunction(x.getModel(), function));
  return KivLaMade(ZovLaForbidTimes::make(x.getModel(), kind, operand, steps, e->getName()));
}

ZovLaObject* extractForbidTimes(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivForbidTimesI*>(e);
  return forbidTimes(x, e, node->getKind(), node->getInterval(), node->getFunction());
}

// The language's form of the same constraint.
ZovLaObject* extractAdvForbidTimes(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivAdvForbidTimesI*>(e);
  return forbidTimes(x, e, node->getType(), node->getInterval(), node->getFunction());
}

}  // namespace

void KivRegisterOverlapExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractIntervalEval>(KivIntervalVarEvalI::GetTypeIndex());
  set.registerFunction<&extractForbidTimes>(KivForbidTimesI::GetTypeIndex());
  set.registerFunction<&extractAdvForbidTimes>(KivAdvForbidTimesI::GetTypeIndex());
  set.registerFunction<&extractOverlapOfIntervals>(KivOverlapVarExprI::GetTypeIndex());
  set.registerFunction<&extractOverlapOfRange>(KivOverlapConstExprI::GetTypeIndex());
}
