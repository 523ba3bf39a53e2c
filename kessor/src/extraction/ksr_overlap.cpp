// Object extractors of the overlap lengths: of two intervals, and of an interval and a range.
#include "extraction/ksr_extractors.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace {

using Extractor = KivLaExtractorI;

// An expression's value when given, else the stored integer.
std::int64_t valueOf(Extractor& x, KivNumExprI* expression, KivInt stored) {
  // The expression wins even when a stored integer is also set. evalInt throws ExtractFailure when
  // the expression depends on decision variables, unless it is itself a non-float variable fixed
  // to one integral value.
  return expression ? static_cast<std::int64_t>(x.evalInt(expression)) : stored;
}

// Both intervals go through extractOperand, which throws on a null one, so the overlap is made
// only once its two operands exist.
ZovLaObject* extractOverlapOfIntervals(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivOverlapVarExprI*>(e);
  ZovLaObject* a = x.extractOperand(node->getInterval());
  ZovLaObject* b = x.extractOperand(node->getSecond());
  return KivLaMade(ZovLaOverlapLength::make(x.getModel(), a, b,
                                            valueOf(x, node->getAbsentExpr(), node->getAbsentValue()), e->getName()));
}

// Start, end and absent value are each chosen separately, so a stored start may go with a computed
// end. C++ leaves the order of these calls open; none may rely on another.
ZovLaObject* extractOverlapOfRange(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivOverlapConstExprI*>(e);
  ZovLaObject* a = x.extractOperand(node->getInterval());
  return KivLaMade(
      ZovLaOverlapLength::makeWithRange(x.getModel(), a, valueOf(x, node->getStartExpr(), node->getStartValue()),
                                        valueOf(x, node->getEndExpr(), node->getEndValue()),
                                        valueOf(x, node->getAbsentExpr(), node->getAbsentValue()), e->getName()));
}

}  // namespace

void KivRegisterOverlapExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractOverlapOfIntervals>(KivOverlapVarExprI::GetTypeIndex());
  set.registerFunction<&extractOverlapOfRange>(KivOverlapConstExprI::GetTypeIndex());
}
