// Object extractors of the scheduling objects: interval variables, their time expressions,
// precedences, presence and relations between presences.
#include <iterator>

#include "extraction/ksr_extractors.h"
#include "kiv/algorithm.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/precedences.h"
#include "kiv/scheduling/segmented_function.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/solver/solver.h"

namespace {

using Extractor = KivLaExtractorI;
constexpr std::int64_t H = ZovLaIntervalMax;

// Unusable intensities end in an exception before any La interval is made. The bounds are passed
// on as stored, except for the end minimum and the granularity.
ZovLaObject* extractIntervalVar(Extractor& x, KivExtractableI* e) {
  auto* v = static_cast<KivIntervalVarI*>(e);
  ZovLaModel* model = x.getModel();
  if (v->hasIntensityExpr()) throw KivWrongUsage("KivAdvPiecewiseFunctionExprI can be used only in QEL context!");
  // An intensity is a step function over integer times.
  ZovLaObject* intensity = nullptr;
  if (KivParameterI* parameter = v->getIntensity()) {
    auto* function = dynamic_cast<KivSegmentedFunctionI*>(parameter);
    // A parameter of another class has no steps to convert, so the interval is refused rather than
    // made without its intensity.
    if (!function) throw KivAlgorithm::CannotExtractException(x.getSolver(), e);
    intensity = KivLaMade(ZovLaStepFunction::makeFromFunction(model, function));
  }
  std::int64_t startMin = v->getStartMin();
  std::int64_t endMin = v->getEndMin();
  // An end minimum of -H is raised only when the start cannot be negative: start minimum 5 gives
  // end minimum 0, while start minimum -3 leaves -H.
  if (endMin == -H && startMin >= 0) endMin = 0;
  // The two flags are separate because an optional interval is neither declared present nor
  // absent: it gets present false and possible true.
  bool present = v->isDeclaredPresent();
  bool possible = !v->isAbsent();
  // Granularity counts only along with an intensity; without one the default replaces whatever the
  // variable holds.
  std::int64_t granularity = intensity ? v->getGranularity() : KivIntervalVarI::DefaultGranularity;
  return KivLaMade(ZovLaIntervalVar::make(model, startMin, v->getStartMax(), endMin, v->getEndMax(), v->getSizeMin(),
                                          v->getSizeMax(), v->getLengthMin(), v->getLengthMax(), present, possible,
                                          intensity, granularity, e->getName()));
}

ZovLaObject* extractIntervalTime(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivIntervalVarExprI*>(e);
  std::int64_t kind = node->getKind();
  // Returning null makes the extractor's extract() throw CannotExtractException. Testing before
  // extractOperand means that a bad kind extracts nothing.
  if (kind < 0 || kind > 3) return nullptr;
  ZovLaObject* interval = x.extractOperand(node->getInterval());
  // The flag in the kind word, not a null test, tells which absent value holds; evalInt throws if
  // the expression is null or has no fixed value.
  std::int64_t absent =
      (node->getKindWord() & KivAbsentIsExpr) ? x.evalInt(node->getAbsentExpr()) : node->getAbsentValue();
  return KivLaMade(ZovLaIntervalExpr::make(x.getModel(), static_cast<int>(kind), interval, absent, e->getName()));
}

ZovLaObject* extractPrecedence(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivPrecedenceI*>(e);
  ZovLaObject* a = x.extractOperand(node->getFirst());
  ZovLaObject* b = x.extractOperand(node->getSecond());
  // Delay stays null for a numeric delay of 0, so no constant is made; a delay of 5 becomes the
  // constant 5.0. A delay expression is extracted as an operand and may therefore contain
  // variables, unlike the absent values above.
  ZovLaObject* delay = nullptr;
  if (node->hasNumberDelay()) {
    if (node->getDelayValue() != 0)
      delay = KivLaMade(ZovLaConstant::make(x.getModel(), static_cast<double>(node->getDelayValue())));
  } else {
    delay = x.extractOperand(node->getDelayExpr());
  }
  return KivLaMade(ZovLaPrecedence::make(x.getModel(), static_cast<int>(node->getType()), a, b, delay, e->getName()));
}

ZovLaObject* extractExecute(Extractor& x, KivExtractableI* e) {
  ZovLaObject* interval = x.extractOperand(static_cast<KivExecuteI*>(e)->getInterval());
  return KivLaMade(ZovLaIntervalPresence::make(x.getModel(), interval, e->getName()));
}

// The relation kinds of the modelling layer as La implication sub-kinds: 0 implies, 1 implies-not,
// 2 or, 3 equivalence, 4 opposite.
constexpr int StatusRelationSubKinds[] = {ZovLaItvImplication::Implies, ZovLaItvImplication::ImpliesNot,
                                          ZovLaItvImplication::Or, ZovLaItvImplication::Equivalence,
                                          ZovLaItvImplication::Opposite};

ZovLaObject* extractStatusRelation(Extractor& x, KivExtractableI* e) {
  auto* node = static_cast<KivStatusRelationI*>(e);
  // Kind is signed and indexes the table, so both ends are tested: 0 to 4 pass, while -1 and 5
  // return null.
  const std::int32_t kind = node->getKind();
  if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(StatusRelationSubKinds))) return nullptr;
  // Operand order matters for the one-way kinds: kind 0 makes the first presence imply the second,
  // not the reverse.
  ZovLaObject* a = x.extractOperand(node->getFirst());
  ZovLaObject* b = x.extractOperand(node->getSecond());
  return KivLaMade(ZovLaItvImplication::make(x.getModel(), StatusRelationSubKinds[kind], a, b, e->getName()));
}

}  // namespace

// Lookup uses an object's own type index with no fallback to a base class, so each class to be
// extracted needs its own entry.
void KivRegisterSchedulingExtractors(KivLaExtractorSet& set) {
  set.registerFunction<&extractIntervalVar>(KivIntervalVarI::GetTypeIndex());
  set.registerFunction<&extractIntervalTime>(KivIntervalVarExprI::GetTypeIndex());
  set.registerFunction<&extractPrecedence>(KivPrecedenceI::GetTypeIndex());
  set.registerFunction<&extractExecute>(KivExecuteI::GetTypeIndex());
  set.registerFunction<&extractStatusRelation>(KivStatusRelationI::GetTypeIndex());
}
