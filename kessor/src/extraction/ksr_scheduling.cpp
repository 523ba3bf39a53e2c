// Object extractors of the scheduling objects: interval variables, their time expressions,
// precedences, presence relations and the interval constraints over a master and its intervals.
#include <vector>

#include "extraction/ksr_extractors.h"
#include "kiv/algorithm.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/segmented_function.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"

namespace {

using Extractor = KivLaExtractorI;
constexpr std::int64_t H = ZovLaIntervalMax;

ZovLaObject* extractIntervalVar(Extractor& x, KivExtractableI* e) {
  auto* v = static_cast<KivIntervalVarI*>(e);
  ZovLaModel* model = x.getModel();
  ZovLaObject* intensity = nullptr;
  if (v->hasIntensityExpr()) throw KivWrongUsage("KivAdvPiecewiseFunctionExprI can be used only in QEL context!");
  if (KivParameterI* f = v->getIntensity())
    intensity = KivLaMade(ZovLaStepFunction::makeFromFunction(model, static_cast<KivSegmentedFunctionI*>(f)));
  std::int64_t startMin = v->getStartMin();
  std::int64_t endMin = v->getEndMin();
  if (endMin == -H && startMin >= 0) endMin = 0;
  bool present = v->isDeclaredPresent();
  bool possible = !v->isAbsent();
  std::int64_t granularity = intensity ? v->getGranularity() : KivIntervalVarI::DefaultGranularity;
  return KivLaMade(ZovLaIntervalVar::make(model, startMin, v->getStartMax(), endMin, v->getEndMax(), v->getSizeMin(),
                                          v->getSizeMax(), v->getLengthMin(), v->getLengthMax(), present, possible,
                                          intensity, granularity, e->getName()));
}

ZovLaObject* extractIntervalTime(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivIntervalVarExprI*>(e);
  std::int64_t kind = node->getKind();
  if (kind < 0 || kind > 3) return nullptr;
  ZovLaObject* interval = x.extractOperand(node->getInterval());
  std::int64_t absent =
      (node->getKindWord() & KivAbsentIsExpr) ? x.evalInt(node->getAbsentExpr()) : node->getAbsentValue();
  return KivLaMade(ZovLaIntervalExpr::make(x.getModel(), static_cast<int>(kind), interval, absent, e->getName()));
}

ZovLaObject* extractPrecedence(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivPrecedenceI*>(e);
  ZovLaObject* a = x.extractOperand(node->getFirst());
  ZovLaObject* b = x.extractOperand(node->getSecond());
  ZovLaObject* delay = nullptr;
  if (node->hasNumberDelay()) {
    if (node->getDelayValue() != 0)
      delay = KivLaMade(ZovLaConstant::make(x.getModel(), static_cast<double>(node->getDelayValue())));
  } else {
    delay = x.extractOperand(node->getDelayExpr());
  }
  return KivLaMade(ZovLaPrecedence::make(x.getModel(), static_cast<int>(node->getType()), a, b, delay, e->getName()));
}

// The presence relations of the modelling layer by kind, as La implication sub-kinds.
constexpr int StatusRelationKinds[] = {ZovLaItvImplication::Implies, ZovLaItvImplication::ImpliesNot,
                                       ZovLaItvImplication::Or, ZovLaItvImplication::Equivalence,
                                       ZovLaItvImplication::Opposite};

ZovLaObject* extractStatusRelation(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivStatusRelationI*>(e);
  std::int32_t kind = node->getKind();
  if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(StatusRelationKinds))) return nullptr;
  ZovLaObject* a = x.extractOperand(node->getFirst());
  ZovLaObject* b = x.extractOperand(node->getSecond());
  return KivLaMade(ZovLaItvImplication::make(x.getModel(), StatusRelationKinds[kind], a, b, e->getName()));
}

ZovLaObject* extractExecute(Extractor& x, KivExtractableI* e) {
  ZovLaObject* interval = x.extractOperand(static_cast<KivExecuteI*>(e)->getInterval());
  return KivLaMade(ZovLaIntervalPresence::make(x.getModel(), interval, e->getName()));
}

// The intervals of a master constraint as a La interval-variable array, each extracted in order.
ZovLaObject* intervalArray(Extractor& x, const KivMasterIntervalsI* node) {
  std::vector<ZovLaObject*> objects;
  for (KivInt i = 0; i < node->getSize(); ++i) objects.push_back(x.extractOperand(node->getInterval(i)));
  return KivLaMade(
      ZovLaIntervalVarArray::make(x.getModel(), static_cast<std::int64_t>(objects.size()), objects.data()));
}

ZovLaObject* extractAlternative(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivAlternativeI*>(e);
  ZovLaObject* master = x.extractOperand(node->getMaster());
  ZovLaObject* array = intervalArray(x, node);
  ZovLaObject* cardinality = nullptr;
  if (node->getCardinalityExpr())
    cardinality = x.extractOperand(node->getCardinalityExpr());
  else if (node->getCardinalityValue() != 1)
    cardinality = KivLaMade(ZovLaConstant::make(x.getModel(), static_cast<double>(node->getCardinalityValue())));
  return KivLaMade(ZovLaAlternative::make(x.getModel(), master, array, cardinality, e->getName()));
}

template <class Node, class La>
ZovLaObject* extractMasterAndIntervals(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<Node*>(e);
  ZovLaObject* master = x.extractOperand(node->getMaster());
  ZovLaObject* array = intervalArray(x, node);
  return KivLaMade(La::make(x.getModel(), master, array, e->getName()));
}

}  // namespace

void KivRegisterSchedulingExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractIntervalVar>(KivIntervalVarI::GetTypeIndex());
  set.registerFunction<&extractIntervalTime>(KivIntervalVarExprI::GetTypeIndex());
  set.registerFunction<&extractPrecedence>(KivPrecedenceI::GetTypeIndex());
  set.registerFunction<&extractStatusRelation>(KivStatusRelationI::GetTypeIndex());
  set.registerFunction<&extractExecute>(KivExecuteI::GetTypeIndex());
  set.registerFunction<&extractAlternative>(KivAlternativeI::GetTypeIndex());
  set.registerFunction<&extractMasterAndIntervals<KivSpanI, ZovLaSpan>>(KivSpanI::GetTypeIndex());
  set.registerFunction<&extractMasterAndIntervals<KivSynchronizeI, ZovLaSynchronize>>(KivSynchronizeI::GetTypeIndex());
}
