// The language's state functions and state conditions as La objects: a function with the transition
// distances of its tuple set or of its distance object, and the conditions on a function over a
// window or while an interval executes (no state, a range, one constant state, with alignment).
#include "extraction/ksr_extractors.h"
#include "kiv/algorithm.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/state_function.h"
#include "kiv/scheduling/transition_distance.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/sched/functions.h"

// The distances of a tuple set <from, to, distance> as a La matrix (qel_sequences.cpp).
ZovLaObject* KivLaQelTransitionMatrixOf(KivLaQelExtractorI& x, KivExtractableI* distances);
// An interval operand, also an element of a map of intervals (qel_cumul.cpp).
ZovLaObject* KivLaQelIntervalOperand(KivLaQelExtractorI& x, KivIntervalExprI* interval);

namespace {

using X = KivLaQelExtractorI;

ZovLaObject* extractStateFunction(X& x, KivExtractableI* e) {
  auto* f = static_cast<KivStateFunctionI*>(e);
  ZovLaObject* matrix = nullptr;
  if (f->getForm() == KivStateFunctionI::TupleSetForm) {
    if (f->getTransitionTable()) matrix = KivLaQelTransitionMatrixOf(x, f->getTransitionTable());
  } else if (KivTransitionDistanceI* d = f->getTransitionDistance()) {
    ZovLaTransitionMatrix* m = KivLaMade(ZovLaTransitionMatrix::makeWithSize(x.getModel(), d->getSize()));
    for (KivInt i = 0; i < d->getSize(); ++i)
      for (KivInt j = 0; j < d->getSize(); ++j) m->getFunction()->setValue(i, j, d->getValue(i, j));
    matrix = m;
  }
  return KivLaMade(ZovLaStateFunction::make(x.getModel(), matrix, e->getName()));
}

std::int64_t knownInt(X& x, KivIntExprI* e) {
  if (!x.canEvaluate(e)) throw KivAlgorithm::ExtractFailure();
  return x.evalInt(e);
}

ZovLaObject* extractStateCondition(X& x, KivExtractableI* e) {
  auto* k = static_cast<KivAdvStateAlwaysI*>(e);
  KivStateFunctionExprI* function = k->getFunction();
  if (!function || !function->isType(KivStateFunctionI::GetTypeInfo())) throw KivAlgorithm::ExtractFailure();
  KivAdvStateRangeI* range = k->getRange();
  KivAdvStateAlignmentI* alignment = k->getAlignment();
  const bool valueGiven = range != nullptr, constant = alignment != nullptr;
  std::int64_t lo = 0, hi = KivIntervalMax;
  if (range) {
    lo = knownInt(x, range->getMin());
    hi = range->getMax() ? knownInt(x, range->getMax()) : lo;
  }
  const bool startAligned = alignment && knownInt(x, alignment->getAlignStart()) != 0;
  const bool endAligned = alignment && knownInt(x, alignment->getAlignEnd()) != 0;
  ZovLaObject* f = x.extractOperand(function);
  ZovLaModel* model = x.getModel();
  if (e->isType(KivAdvStateAlwaysVarI::GetTypeInfo())) {
    KivIntervalExprI* interval = static_cast<KivAdvStateAlwaysVarI*>(e)->getInterval();
    return KivLaMade(ZovLaStateCondition::make(model, f, KivLaQelIntervalOperand(x, interval), valueGiven, constant, lo,
                                               hi, startAligned, endAligned, e->getName()));
  }
  auto* w = static_cast<KivAdvStateAlwaysConstI*>(e);
  return KivLaMade(ZovLaStateCondition::makeForState(model, f, knownInt(x, w->getStart()), knownInt(x, w->getEnd()),
                                                     valueGiven, constant, lo, hi, startAligned, endAligned,
                                                     e->getName()));
}

}  // namespace

void KivLaQelRegisterStateExtractors(KivLaQelExtractorSet& set) {
  set.registerQelFunction<&extractStateFunction>(KivStateFunctionI::GetTypeIndex());
  set.registerQelFunction<&extractStateCondition>(KivAdvStateAlwaysVarI::GetTypeIndex());
  set.registerQelFunction<&extractStateCondition>(KivAdvStateAlwaysConstI::GetTypeIndex());
}
