/*
 * Translates modelling search phases into La objects of the extractor's model and checks the
 * result. Extraction descends from phase to chooser, selector and evaluator, each level returning
 * the La object that the level above takes as an argument. KivCPConvertSearchPhases runs this for
 * each phase, adds the result to the model and checks it, and raises errors only after the last
 * phase, so that one run reports the problems of them all. The buffers selectors_, floats_ and
 * integers_ are shared scratch space: their contents must be used before another method of the
 * extractor refills them.
 */
#include "zovp/searchphase/phase_extractor.h"

#include "zovp/la/la_classes.h"
#include "zovp/la/la_extractor.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_search.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

// Pins the opcode numbers at build time: an inserted opcode that shifts later ones stops the build
// here.
static_assert(ZovLaOp_ObjectArray == 6 && ZovLaOp_IntervalVar == 85 && ZovLaOp_SequenceVar == 94);
static_assert(ZovLaOp_IntVarEval == 122 && ZovLaOp_SelectSmallest == 129 && ZovLaOp_SearchPhase == 133);
static_assert(ZovLaOp_CustomVarEval == 134 && ZovLaOp_CustomValueChooser == 137);

KivCPSearchPhaseExtractor::KivCPSearchPhaseExtractor(KivCPI* solver)
    : solver_(solver),
      allocator_(nullptr, "search phases"),
      selectors_(&allocator_),
      floats_(&allocator_),
      integers_(&allocator_) {}

KivCPSearchPhaseExtractor::~KivCPSearchPhaseExtractor() {
  // The buffers take their memory from allocator_, so they are released in the body, while all
  // members are still alive.
  selectors_.release();
  floats_.release();
  integers_.release();
}

// Asked of the extractor on each call and not stored, so extraction follows whichever model the
// extractor currently has.
ZovLaModel* KivCPSearchPhaseExtractor::model() const { return solver_->getLaExtractor()->getModel(); }

// For an integer phase, the variables and both choosers are optional, and a missing part is passed
// on as null. Interval and sequence phases carry variables only.
ZovLaSearchPhase* KivCPSearchPhaseExtractor::extractSearchPhase(const KivSearchPhaseI* phase) {
  KivLaExtractorI* extractor = solver_->getLaExtractor();
  KivArrayI* vars = phase->getVariables();
  if (phase->getKind() == KivSearchPhaseI::Integer) {
    ZovLaObject* array = nullptr;
    if (vars) {
      // The whole array is tested before anything is extracted, so an empty handle throws before
      // this phase has added any element to the model.
      for (KivInt i = 0; i < vars->getSize(); ++i)
        if (!vars->get<KivExtractableI*>(i)) throw KivCP::EmptyHandle("Empty handle in KivIntVarArray");
      extractor->extractElements(vars);
      array = extractor->getObjectArray(vars);
    }
    ZovLaObject* varChooser = phase->getVarChooser() ? extractVarChooser(phase->getVarChooser()) : nullptr;
    ZovLaObject* valueChooser = phase->getValueChooser() ? extractValueChooser(phase->getValueChooser()) : nullptr;
    return ZovLaSearchPhase::make(model(), array, varChooser, valueChooser);
  }
  // Interval and sequence phases: the elements' La objects in an array of their kind.
  const KivInt n = vars ? vars->getSize() : 0;
  // Has to run before the loop, which looks up the La objects that this call creates.
  if (vars) extractor->extractElements(vars);
  selectors_.clear();
  for (KivInt i = 0; i < n; ++i)
    selectors_.push(static_cast<ZovLaObject*>(solver_->getExtracted(vars->get<KivExtractableI*>(i))));
  // Any kind other than Integer and Interval is treated as a sequence phase. Without variables, n
  // is 0 and the phase gets an empty array.
  if (phase->getKind() == KivSearchPhaseI::Interval)
    return ZovLaSearchPhase::makeForIntervals(model(), ZovLaIntervalVarArray::make(model(), n, selectors_.buffer));
  return ZovLaSearchPhase::makeForSequences(model(), model()->makeSequenceVarArray(n, selectors_.buffer));
}

// ---- choosers and selectors -----------------------------------------------------------------------

template <class Chooser, class Selector, class Custom>
ZovLaObject* KivCPSearchPhaseExtractor::extractChooser(Chooser* chooser, bool values) {
  using EvalChooser =
      std::conditional_t<std::is_same_v<Selector, KivVarSelectorI>, KivIntVarEvalChooserI, KivIntValueEvalChooserI>;
  // A chooser that is not built from selectors is the user's own and is wrapped whole, so nothing
  // inside it is extracted or checked.
  if (!chooser->isType(EvalChooser::GetTypeInfo())) return Custom::make(model(), chooser);
  KivArrayI* list = static_cast<EvalChooser*>(chooser)->getSelectors();
  auto convert = [&](KivInt i) {
    auto* selector = list->get<Selector*>(i);
    if constexpr (std::is_same_v<Selector, KivVarSelectorI>)
      return extractVarSelector(selector);
    else
      return extractValueSelector(selector);
  };
  // A single selector is returned bare, without an array around it. Readers of the phase therefore
  // have to accept both forms, as forEachSelector does. An empty list becomes an empty array.
  if (list->getSize() == 1) return convert(0);
  // The elements' conversions do not use the selector list.
  selectors_.clear();
  for (KivInt i = 0; i < list->getSize(); ++i) selectors_.push(convert(i));
  // The flag must agree with Selector: true goes with KivValueSelectorI and false with
  // KivVarSelectorI, as in the two callers below.
  return values ? model()->makeValueSelectorArray(selectors_.size, selectors_.buffer)
                : model()->makeVarSelectorArray(selectors_.size, selectors_.buffer);
}

ZovLaObject* KivCPSearchPhaseExtractor::extractVarChooser(KivIntVarChooserI* chooser) {
  return extractChooser<KivIntVarChooserI, KivVarSelectorI, ZovLaCustomVarChooser>(chooser, false);
}
ZovLaObject* KivCPSearchPhaseExtractor::extractValueChooser(KivIntValueChooserI* chooser) {
  return extractChooser<KivIntValueChooserI, KivValueSelectorI, ZovLaCustomValueChooser>(chooser, true);
}

namespace {
// The La selector of a direction, mode and parameter over a La evaluator.
ZovLaObject* makeLaSelector(ZovLaModel* model, const KivVarValueSelectorI* selector, ZovLaObject* evaluator) {
  // A mode outside 1 to 3 becomes 0: mode 2 stays 2, mode 5 gives 0.
  const std::int32_t mode = selector->getMode();
  const std::int64_t laMode = mode >= 1 && mode <= 3 ? mode : 0;
  // Exactly 1 selects the smallest evaluation; every other direction is taken as largest.
  if (selector->getDirection() == 1)
    return ZovLaSelectSmallest::make(model, evaluator, laMode, selector->getParameter());
  return ZovLaSelectLargest::make(model, evaluator, laMode, selector->getParameter());
}
}  // namespace

ZovLaObject* KivCPSearchPhaseExtractor::extractVarSelector(const KivVarSelectorI* selector) {
  // A random selector has its own La object without evaluator, direction or mode, so it is caught
  // before any evaluator is extracted. The KivRandomVarI row of BuiltinVarKinds is thus not
  // reached from here.
  if (selector->getEvaluator()->isType(KivRandomVarI::GetTypeInfo())) return ZovLaSelectRandomVar::make(model());
  return makeLaSelector(model(), selector, extractVarEval(selector->getEvaluator()));
}
ZovLaObject* KivCPSearchPhaseExtractor::extractValueSelector(const KivValueSelectorI* selector) {
  if (selector->getEvaluator()->isType(KivRandomValueI::GetTypeInfo())) return ZovLaSelectRandomValue::make(model());
  return makeLaSelector(model(), selector, extractValueEval(selector->getEvaluator()));
}

// ---- evaluators -----------------------------------------------------------------------------------

namespace {
// The sub-kinds of the built-in evaluators, in the order the types are tested.
struct BuiltinKind {
  // The table keeps the function and not its token: a function's address is a constant expression,
  // and the token is fetched only during the lookup.
  KivTypeToken (*type)() noexcept;
  int subKind;
};
// The first row whose type matches wins, so the order decides whenever an evaluator answers to two
// of the types. The numbers do not follow the row order: KivDomainSizeI stands third and has
// sub-kind 1.
constexpr BuiltinKind BuiltinVarKinds[] = {
    {&KivDomainMinI::GetTypeInfo, 2},
    {&KivDomainMaxI::GetTypeInfo, 3},
    {&KivDomainSizeI::GetTypeInfo, 1},
    {&KivVarSuccessRateI::GetTypeInfo, 5},
    {&KivVarImpactI::GetTypeInfo, 4},
    {&KivImpactOfLastBranchI::GetTypeInfo, 8},
    {&KivVarLowerObjVariationI::GetTypeInfo, 6},
    {&KivVarUpperObjVariationI::GetTypeInfo, 7},
    {&KivValuePruningI::GetTypeInfo, 9},
    {&KivBoundPruningI::GetTypeInfo, 10},
    {&KivDegreeI::GetTypeInfo, 11},
    {&KivSizeOverDegreeI::GetTypeInfo, 12},
    {&KivRegretOnMinI::GetTypeInfo, 13},
    {&KivRegretOnMaxI::GetTypeInfo, 14},
    {&KivDichotomyI::GetTypeInfo, 15},
    {&KivMaxSizeVarEvaluatorI::GetTypeInfo, 16},
    {&KivRandomVarI::GetTypeInfo, 17},
};
// Numbered separately from the variable kinds, so a sub-kind has a meaning only together with its
// table: 1 is the impact here and the domain size above.
constexpr BuiltinKind BuiltinValueKinds[] = {
    {&KivValueI::GetTypeInfo, 0},
    {&KivValueImpactI::GetTypeInfo, 1},
    {&KivValueSuccessRateI::GetTypeInfo, 2},
    {&KivValueLowerObjVariationI::GetTypeInfo, 3},
    {&KivValueUpperObjVariationI::GetTypeInfo, 4},
    {&KivValueLocalImpactI::GetTypeInfo, 5},
    {&KivRandomValueI::GetTypeInfo, 6},
};

template <class Eval, std::size_t N>
int findBuiltinKind(const Eval* evaluator, const BuiltinKind (&kinds)[N], const char* message) {
  // A linear search that throws when no row matches, so an evaluator type added without a row is
  // noticed at extraction and not mapped to a wrong kind.
  for (const BuiltinKind& kind : kinds)
    if (evaluator->isType(kind.type())) return kind.subKind;
  throw KivCP::Exception(message);
}
}  // namespace

// Tests the exact type for user evaluators and for those with data of their own, and leaves the
// rest to the table.
ZovLaObject* KivCPSearchPhaseExtractor::extractVarEval(KivIntVarEvalI* evaluator) {
  const KivTypeToken type = evaluator->getTypeInfo();
  // An evaluator carrying the base class's own token is the user's. Equality is needed because the
  // built-in evaluators derive from the same base.
  if (type == KivIntVarEvalI::GetTypeInfo()) return ZovLaCustomVarEval::make(model(), evaluator);
  if (type == KivExplicitVarRootI::GetTypeInfo()) {
    auto* root = static_cast<KivExplicitVarRootI*>(evaluator);
    KivArrayI* vars = root->getVariables();
    ZovLaObject* laVars = nullptr;
    if (vars) {
      solver_->getLaExtractor()->extractElements(vars);
      laVars = solver_->getLaExtractor()->getObjectArray(vars);
    }
    const KivInt n = root->getNumberOfEvaluations();
    // Without evaluations the variables are ranked by their index; with them, by the listed
    // numbers. In both cases the variables are either the evaluator's own or, if it has none, left
    // to the phase. Three evaluations and no variables give a one-argument ZovLaExplicitVarEval,
    // whose size checkVarSelector compares with the phase's variables.
    if (n == 0)
      return laVars ? ZovLaVarIndex::makeForArray(model(), laVars, root->getDefault())
                    : ZovLaVarIndex::make(model(), root->getDefault());
    floats_.clear();
    for (KivInt i = 0; i < n; ++i) floats_.push(root->getEvaluation(i));
    ZovLaObject* evaluations = ZovLaFloatArray::make(model(), floats_.size, floats_.buffer);
    return laVars ? ZovLaExplicitVarEval::makeWithArray(model(), laVars, evaluations, root->getDefault())
                  : ZovLaExplicitVarEval::make(model(), evaluations, root->getDefault());
  }
  // Handled apart from the table because it carries a depth, which a bare sub-kind could not hold.
  if (type == KivVarLocalImpactI::GetTypeInfo())
    return ZovLaVarLocalImpact::make(model(), static_cast<KivVarLocalImpactI*>(evaluator)->getDepth());
  return ZovLaIntVarEval::make(model(), findBuiltinKind(evaluator, BuiltinVarKinds, "KivIntVarEval expected."));
}

ZovLaObject* KivCPSearchPhaseExtractor::makeIntArray(const KivArrayI* values) {
  integers_.clear();
  for (KivInt i = 0; i < values->getSize(); ++i) integers_.push(values->get<KivInt>(i));
  return ZovLaIntArray::make(model(), integers_.size, integers_.buffer);
}
ZovLaObject* KivCPSearchPhaseExtractor::makeFloatArrayFromInts(const KivArrayI* values) {
  floats_.clear();
  // A double represents integers exactly only up to 2^53 in magnitude, so larger evaluations may
  // be rounded and compare as equal.
  for (KivInt i = 0; i < values->getSize(); ++i) floats_.push(static_cast<double>(values->get<KivInt>(i)));
  return ZovLaFloatArray::make(model(), floats_.size, floats_.buffer);
}
ZovLaObject* KivCPSearchPhaseExtractor::makeFloatArrayFromNums(const KivArrayI* values) {
  floats_.clear();
  for (KivInt i = 0; i < values->getSize(); ++i) floats_.push(values->get<KivNum>(i));
  return ZovLaFloatArray::make(model(), floats_.size, floats_.buffer);
}

// Follows the same scheme as extractVarEval, with the exact-type tests first and the table last.
ZovLaObject* KivCPSearchPhaseExtractor::extractValueEval(KivIntValueEvalI* evaluator) {
  const KivTypeToken type = evaluator->getTypeInfo();
  if (type == KivIntValueEvalI::GetTypeInfo()) return ZovLaCustomValueEval::make(model(), evaluator);
  if (type == KivExplicitValueEvalI::GetTypeInfo()) {
    auto* e = static_cast<KivExplicitValueEvalI*>(evaluator);
    // The values use integers_ and the evaluations floats_, so building the second array does not
    // disturb the buffer of the first.
    ZovLaObject* values = makeIntArray(e->getValues());
    // Integer evaluations take precedence; when there are none, the floating-point array must be
    // present.
    ZovLaObject* evaluations = e->getIntEvaluations() ? makeFloatArrayFromInts(e->getIntEvaluations())
                                                      : makeFloatArrayFromNums(e->getNumEvaluations());
    return ZovLaExplicitValueEval::make(model(), values, evaluations, e->getDefault());
  }
  if (type == KivValueIndexI::GetTypeInfo()) {
    auto* e = static_cast<KivValueIndexI*>(evaluator);
    return ZovLaValueIndex::make(model(), makeIntArray(e->getValues()), e->getDefault());
  }
  return ZovLaIntValueEval::make(model(), findBuiltinKind(evaluator, BuiltinValueKinds, "KivIntValueEval expected."));
}

// ---- checks of a La phase -------------------------------------------------------------------------

namespace {
bool isVariable(const ZovLaObject* object) {
  const int op = object->getOpCode();
  return op == ZovLaOp_IntVar || op == ZovLaOp_FloatVar || op == ZovLaOp_IntervalVar || op == ZovLaOp_SequenceVar;
}
bool isArray(const ZovLaObject* object) {
  return object->getOpCode() == ZovLaOp_ObjectArray || object->getOpCode() == ZovLaOp_IntervalVarArray;
}
bool isSelectSmallestOrLargest(const ZovLaObject* object) {
  return object->getOpCode() == ZovLaOp_SelectSmallest || object->getOpCode() == ZovLaOp_SelectLargest;
}
// Error 201 at the array for its first element that is not a variable.
void checkVariables(ZovMessageManager* messages, const ZovLaObject* array) {
  // Stops at the first offender, since the message names the array and not the element, and
  // repeating it would add nothing.
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i)
    if (!isVariable(array->getArgument(i))) {
      messages->report<201>(ZovLaObjectSubject(*array));
      return;
    }
}
void reportNoSelector(ZovMessageManager* messages) {
  // This message has no object to point at, so it is reported with an empty location.
  const ZovLaLocation none{};
  messages->reportRow(202, &none, nullptr, {});
}

// The phase's variables (1 or 3 arguments, the first), variable chooser and value chooser.
const ZovLaObject* phaseVariables(const ZovLaObject* phase) {
  // The argument count encodes the phase's form: 1 is variables only, 2 is the two choosers, 3 is
  // variables followed by both choosers.
  const std::int64_t n = phase->getArgumentCount();
  return n == 1 || n == 3 ? phase->getArgument(0) : nullptr;
}
// which is 0 for the variable chooser and 1 for the value chooser. For the value chooser this
// gives argument 1 of a two-argument phase and argument 2 of a three-argument one, where the
// variables come first.
const ZovLaObject* phaseChooser(const ZovLaObject* phase, int which) {
  const std::int64_t n = phase->getArgumentCount();
  if (n == 2) return phase->getArgument(which);
  if (n == 3) return phase->getArgument(which + 1);
  return nullptr;
}

// Takes the phase as well as the selector, because explicit evaluations without variables of their
// own are matched against those of the phase.
void checkVarSelector(ZovMessageManager* messages, const ZovLaObject* phase, const ZovLaObject* selector) {
  if (!isSelectSmallestOrLargest(selector)) {
    if (selector->getOpCode() != ZovLaOp_SelectRandomVar) reportNoSelector(messages);
    return;
  }
  const ZovLaObject* e = selector->getArgument(0);
  switch (e->getOpCode()) {
    case ZovLaOp_ExplicitVarEval: {
      // Two arguments mean variables followed by evaluations, one means evaluations alone.
      const bool own = e->getArgumentCount() == 2;
      const ZovLaObject* vars = own ? e->getArgument(0) : nullptr;
      const ZovLaObject* evaluations = e->getArgument(own ? 1 : 0);
      const std::int64_t size = ZovLaElementCount(evaluations);
      if (vars) {
        // Both messages can appear for one evaluator: 4 own variables with 3 evaluations give 209,
        // and a non-variable among the 4 also gives 201.
        if (vars->getArgumentCount() != size) messages->report<209>(ZovLaObjectSubject(*e));
        checkVariables(messages, vars);
      } else {
        const ZovLaObject* phaseVars = phaseVariables(phase);
        // With no variables in the phase either, there is nothing to pair the evaluations with,
        // and the same message is given.
        if (!phaseVars || phaseVars->getArgumentCount() != size) messages->report<209>(ZovLaObjectSubject(*e));
      }
      return;
    }
    case ZovLaOp_IntVarEval:
    case ZovLaOp_VarIndex:
    case ZovLaOp_VarLocalImpact:
    case ZovLaOp_CustomVarEval:
      return;
    default:
      messages->report<203>(ZovLaObjectSubject(*e));
  }
}

// Needs no phase, since value evaluators do not refer to variables.
void checkValueSelector(ZovMessageManager* messages, const ZovLaObject* selector) {
  if (isSelectSmallestOrLargest(selector)) {
    const ZovLaObject* e = selector->getArgument(0);
    const int op = e->getOpCode();
    if (op != ZovLaOp_IntValueEval && op != ZovLaOp_ValueIndex && op != ZovLaOp_ExplicitValueEval &&
        op != ZovLaOp_CustomValueEval)
      messages->report<204>(ZovLaObjectSubject(*e));
  } else if (selector->getOpCode() != ZovLaOp_SelectRandomValue) {
    reportNoSelector(messages);
  }
}

// Each element of an array, or the object itself; nothing for a custom chooser.
template <class Check>
void forEachSelector(const ZovLaObject* chooser, int customOp, Check check) {
  if (chooser->getOpCode() == customOp) return;
  // A bare selector, as extractChooser returns for a list of one, is checked directly.
  if (!isArray(chooser)) {
    check(chooser);
    return;
  }
  for (std::int64_t i = 0; i < chooser->getArgumentCount(); ++i) check(chooser->getArgument(i));
}
}  // namespace

// Only reports to the message manager and leaves raising the errors to the caller, so checking can
// continue with the next phase. A one-argument phase has only its variables checked.
void KivCPCheckSearchPhase(ZovMessageManager* messages, const ZovLaSearchPhase* phase) {
  if (const ZovLaObject* vars = phaseVariables(phase)) checkVariables(messages, vars);
  if (const ZovLaObject* chooser = phaseChooser(phase, 0))
    forEachSelector(chooser, ZovLaOp_CustomVarChooser,
                    [&](const ZovLaObject* s) { checkVarSelector(messages, phase, s); });
  if (const ZovLaObject* chooser = phaseChooser(phase, 1))
    forEachSelector(chooser, ZovLaOp_CustomValueChooser,
                    [&](const ZovLaObject* s) { checkValueSelector(messages, s); });
}

// Tells whether each variable named by the phases has a La object in the given model. A null list,
// a phase without variables and an empty handle do not make it false; a variable that was never
// extracted, or that belongs to another model, does.
bool KivCPPhasesNameOnlyVariablesOf(KivCPI* solver, const KivArrayI* phases, const ZovLaModel* model) {
  for (KivInt i = 0; phases && i < phases->getSize(); ++i) {
    const KivArrayI* vars = phases->get<const KivSearchPhaseI*>(i)->getVariables();
    for (KivInt k = 0; vars && k < vars->getSize(); ++k) {
      auto* var = vars->get<KivExtractableI*>(k);
      const auto* la = var ? static_cast<const ZovLaObject*>(solver->getExtracted(var)) : nullptr;
      if (var && (!la || la->getModel() != model)) return false;
    }
  }
  return true;
}

void KivCPConvertSearchPhases(KivCPI* solver, const KivArrayI* phases, const KivArrayI* alternative,
                              ZovLaPtrArray& converted) {
  // A non-empty alternative replaces the phases completely; the two lists are never merged.
  const KivArrayI* list = alternative && alternative->getSize() > 0 ? alternative : phases;
  KivCPSearchPhaseExtractor* extractor = solver->getPhaseExtractor();
  ZovLaModel* model = solver->getLaExtractor()->getModel();
  ZovMessageManager* messages = solver->getMessageManager();
  for (KivInt i = 0; list && i < list->getSize(); ++i) {
    ZovLaSearchPhase* phase = extractor->extractSearchPhase(list->get<KivSearchPhaseI*>(i));
    model->addObject(phase);
    // Appended to whatever converted already holds, and before the check, so it also contains
    // phases with errors when raiseErrors is reached.
    converted.push(phase);
    KivCPCheckSearchPhase(messages, phase);
  }
  // The count covers all errors held by the message manager, including those reported before this
  // function was called.
  if (messages->getNbErrors() > 0) messages->raiseErrors();
}
