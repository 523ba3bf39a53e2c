// The scheduling classes of the language's models. The La model has no interval, sequence, cumul
// or state objects yet, so each of these classes is registered with an extractor that gives no La
// object: the extraction framework then refuses the object with
// KivAlgorithm::CannotExtractException. Registering them matters for the classes that derive from
// numeric expressions or constraints, which would otherwise fall back to the extractors of those
// base classes and be taken for constants.
#include "extraction/qel/qel_alternatives.h"
#include "extraction/qel/qel_interval_maps.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/overlap_length.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/scheduling.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/extraction/qel/qel_maps.h"
#include "zovp/extraction/qel/qel_sequences.h"
#include "zovp/solver/solver.h"

namespace {

using TypeIndexOf = KivInt (*)();

constexpr TypeIndexOf SchedulingClasses[] = {
    // The language's scheduling constraints and expressions.
    &KivAdvCumulConstAtomI::GetTypeIndex,
    &KivAdvCumulVarAtomI::GetTypeIndex,
    &KivAggregateCumulExprI::GetTypeIndex,
    &KivIntervalVarSubMapExprI::GetTypeIndex,
    &KivIntervalVarSubMapRootI::GetTypeIndex,
    &KivIntervalVarSubMapSubI::GetTypeIndex,
    &KivIntervalSequenceVarSubMapExprI::GetTypeIndex,
    &KivIntervalSequenceVarSubMapRootI::GetTypeIndex,
    &KivIntervalSequenceVarSubMapSubI::GetTypeIndex,
    &KivCumulFunctionExprSubMapExprI::GetTypeIndex,
    &KivCumulFunctionExprSubMapRootI::GetTypeIndex,
    &KivCumulFunctionExprSubMapSubI::GetTypeIndex,
    &KivStateFunctionExprSubMapExprI::GetTypeIndex,
    &KivStateFunctionExprSubMapRootI::GetTypeIndex,
    &KivStateFunctionExprSubMapSubI::GetTypeIndex,
    &KivAdvSequenceExprI::GetTypeIndex,
    &KivAdvCumulHeightExprI::GetTypeIndex,
    &KivAdvSequenceNextConstraintI::GetTypeIndex,
    &KivAdvSequenceBeforeConstraintI::GetTypeIndex,
    &KivAdvForbidTimesI::GetTypeIndex,
    &KivAlwaysInIntervalVarI::GetTypeIndex,
    &KivAdvStateAlwaysConstI::GetTypeIndex,
    &KivAdvStateAlwaysVarI::GetTypeIndex,
    &KivAdvAlternativeI::GetTypeIndex,
    &KivAdvSpanI::GetTypeIndex,
    &KivAdvSynchronizeI::GetTypeIndex,
    &KivAdvNoOverlapI::GetTypeIndex,
    &KivAdvIntervalMapConstraintI::GetTypeIndex,
    &KivAdvSameSequenceI::GetTypeIndex,
    // The modelling layer's scheduling constraints and expressions over interval variables, cumul
    // and state functions.
    &KivAlternativeI::GetTypeIndex,
    &KivSpanI::GetTypeIndex,
    &KivSynchronizeI::GetTypeIndex,
    &KivPrecedenceI::GetTypeIndex,
    &KivIntervalMapConstraintI::GetTypeIndex,
    &KivAlwaysInI::GetTypeIndex,
    &KivAlwaysInIntervalI::GetTypeIndex,
    &KivForbidTimesI::GetTypeIndex,
    &KivStateAlwaysI::GetTypeIndex,
    &KivStatusRelationI::GetTypeIndex,
    &KivExecuteI::GetTypeIndex,
    &KivIntervalVarExprI::GetTypeIndex,
    &KivIntervalVarEvalI::GetTypeIndex,
    &KivOverlapVarExprI::GetTypeIndex,
    &KivOverlapConstExprI::GetTypeIndex,
    &KivCumulHeightExprI::GetTypeIndex,
    &KivCumulMinMaxExprI::GetTypeIndex,
    &KivSegmentFunctionValueExprI::GetTypeIndex,
};

// An interval of a map selected by indexes known at extraction is that interval; an index that
// depends on decision variables needs the engine's interval elements, which do not exist yet.
ZovLaObject* extractIntervalElement(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(x.getSolver()->getModelEvaluator());
  if (!evaluator) return nullptr;
  auto* level = static_cast<KivIntervalVarSubMapExprI*>(e);
  if (KivLaQelMaps::subMapHasDecisionIndex<KivIntervalVarSubMapExprI, KivIntervalVarSubMapSubI>(evaluator, level))
    return nullptr;
  if (!evaluator->hasNodeObject(e)) throw KivAlgorithm::ExtractFailure();
  KivExtractableI* selected = evaluator->getNodeObject(e);
  if (!selected) throw KivAlgorithm::ExtractFailure();
  return x.extractOperand(selected);
}

}  // namespace

// The cumul function expressions (qel_cumul.cpp).
void KivLaQelRegisterCumulExtractors(KivLaQelExtractorSet& set);
// The state functions and state conditions (qel_state.cpp).
void KivLaQelRegisterStateExtractors(KivLaQelExtractorSet& set);

void KivLaQelExtractorSet::registerScheduling() {
  for (TypeIndexOf typeIndexOf : SchedulingClasses) registerQelFunction<&refuseScheduling>(typeIndexOf());
  // The classes the La model holds now: their own extractors replace the refusal.
  registerQelFunction<&extractIntervalElement>(KivIntervalVarSubMapRootI::GetTypeIndex());
  registerQelFunction<&extractIntervalElement>(KivIntervalVarSubMapSubI::GetTypeIndex());
  KivLaQelRegisterSequenceExtractors(*this);
  KivLaQelRegisterCumulExtractors(*this);
  KivLaQelRegisterStateExtractors(*this);
  KivLaQelRegisterAlternatives(*this);
  KivLaQelRegisterIntervalMaps(*this);
}
