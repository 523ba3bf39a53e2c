// The model object bound to the CP solver object, the pretty printer it installs on the solver
// object and the solution getter of its solutions.
#include <memory>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/extractable.h"
#include "kiv/linear_expr.h"
#include "kiv/model.h"
#include "kiv/model_evaluator.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/error_reports.h"
#include "kivqel/location.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_exceptions.h"
#include "kivqel/printer.h"
#include "kivqel/private/model_label_callback.h"
#include "kivqel/private/solution_getter_bridge.h"
#include "kivqel/private/solver_bound_model.h"
#include "kivqel/settings.h"
#include "kivqel/solution_getter.h"
#include "zovp/extraction/qel/qel_cp_extractor.h"
#include "zovp/sched/demand.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivQelCpModelI, KivQelModelI)
KIV_RTTI_DEFINE(KivQelCpSolutionGetterI, KivQelDefaultSolutionGetterI)

// ---- pretty printer --------------------------------------------------------------------------------

KivQelCPPrettyPrinter::KivQelCPPrettyPrinter(KivEnvI* env, KivAlgorithmI* algorithm) : algorithm_(algorithm) {
  if (algorithm->hasProperty(KivQelCPPrettyPrintProperty)) throw KivQelAssertFailed("src/kivqelmodel", 3329);
  printer_ = new (env) KivQelPrinterI(env);
  algorithm->setAnyProperty(KivQelCPPrettyPrintProperty, static_cast<KivCPPrettyPrinterCallbackI*>(this));
}

KivQelCPPrettyPrinter::~KivQelCPPrettyPrinter() {
  if (algorithm_ != nullptr && algorithm_->hasProperty(KivQelCPPrettyPrintProperty))
    algorithm_->removeProperty(KivQelCPPrettyPrintProperty);
  delete printer_;
}

void KivQelCPPrettyPrinter::printExtractable(std::ostream& os, const KivExtractableI* extractable) {
  printer_->print(os, extractable);
}

void KivQelCPPrettyPrinter::printName(std::ostream& os, const KivExtractableI* extractable, bool) {
  if (extractable->getName() != nullptr)
    KivQelPrintName(os, extractable->getName());
  else
    printer_->printExtractable(os, extractable);
}

bool KivQelCPPrettyPrinter::getSourceLine(const KivExtractableI* extractable, const char*& file,
                                          std::int32_t& line) const {
  const KivQelLocationI* location = KivQelGetLocation(extractable);
  file = location->getFile();
  line = location->getStartLine();
  return !location->isUnknown();
}

// ---- model object ------------------------------------------------------------------------------------

KivQelCpModelI::KivQelCpModelI(KivEnvI* env, KivQelModelDefinitionI* definition, const KivCP& cp,
                               KivQelSettingsI* settings)
    : KivQelModelI(env, definition, settings), cp_(cp.getImpl()) {
  bindEvaluator(cp_);
  if (cp_ == nullptr) return;
  listenToChanges();
  // The language's evaluation hooks serve the script blocks that run before the extraction too.
  KivCPReplaceQelHooks();
  // A model object attached to the solver object before gives its label callback up.
  if (KivQelModelI* attached = KivQelGetAttachedModel(cp_)) attached->setLabelCallback(nullptr);
  // The extract callback of an earlier model object is forgotten; that model object still owns it.
  if (isExtractionDelayed() && cp_->getExtractCallback() != nullptr) cp_->setExtractCallback(nullptr);
  if (!cp_->hasProperty(KivQelCPPrettyPrintProperty)) prettyPrinter_ = new KivQelCPPrettyPrinter(cp_->getEnv(), cp_);
}

KivQelCpModelI* KivQelCpModelI::create(KivQelSettingsI* settings, KivQelModelDefinitionI* definition, const KivCP& cp) {
  return KivQelCreateBoundModel<KivQelCpModelI>(settings, definition, cp);
}

KivQelCpModelI::~KivQelCpModelI() {
  if (cp_ == nullptr) return;
  // The solver object forgets the extract callback when it is this model object's (also while this
  // environment ends: the solver object may live on another one); another model object that took
  // the solver object over keeps its own.
  if (extractCallback_ != nullptr && cp_->getExtractCallback() == extractCallback_.get())
    cp_->setExtractCallback(nullptr);
  extractCallback_.reset();
  detachProfiler();
  releaseAlgorithmHooks(cp_);
  releaseSolverObject(cp_);
}

void KivQelCpModelI::releaseAlgorithmHooks(KivAlgorithmI* algorithm) {
  if (prettyPrinter_ == nullptr || prettyPrinter_->getAlgorithm() != algorithm) return;
  // While the environment ends the solver object's properties go with it.
  if (algorithm->getEnv()->isEnding()) prettyPrinter_->forgetAlgorithm();
  delete prettyPrinter_;
  prettyPrinter_ = nullptr;
}

void KivQelCpModelI::algorithmEnded(KivAlgorithmI* algorithm) {
  if (algorithm == nullptr || algorithm != cp_) return;
  detachProfiler();
  // The solver object is ending: its properties are left alone.
  if (prettyPrinter_ != nullptr) prettyPrinter_->forgetAlgorithm();
  delete prettyPrinter_;
  prettyPrinter_ = nullptr;
  KivQelModelI::algorithmEnded(algorithm);
  cp_ = nullptr;
}

KivAlgorithmI* KivQelCpModelI::getCP() const {
  getModelDefinition()->checkAlgorithm(KivQelAlgorithmCP);
  return cp_;
}

void KivQelCpModelI::extract(KivModelI* model) {
  if (cp_ == nullptr) return;
  KivCPInstallQelExtractor(cp_);
  cp_->extract(model);
}

bool KivQelCpModelI::handOverForLaterExtraction() {
  // Without a solver object the model object's extraction raises its error.
  if (cp_ == nullptr) return false;
  KivCPInstallQelExtractor(cp_);
  KivModelI* model = getGeneratedModel();
  // A solver object given another model drops what it had extracted.
  if (cp_->getModel() != model && !cp_->isExtracted(model)) cp_->setModel(model);
  if (cp_->getExtractCallback() == nullptr) {
    extractCallback_.reset(new (getEnv()) KivQelExtractCallbackI(getEnv(), this));
    cp_->setExtractCallback(extractCallback_.get());
  }
  return true;
}

void KivQelCpModelI::ExtractCallbackDeleter::operator()(KivQelExtractCallbackI* callback) const { delete callback; }

KivAlgorithmI* KivQelCpModelI::getSolvingAlgorithm() const { return cp_; }

KivQelSolutionGetterI* KivQelCpModelI::makeSolutionGetter() {
  return new (getEnv()) KivQelCpSolutionGetterI(getEnv(), cp_, this);
}

KivQelModel::KivQelModel(const KivQelModelDefinition& definition, const KivCP& cp) : impl_(nullptr) {
  KivQelModelDefinitionI* def = definition.getImpl();
  if (def == nullptr) throw KivQelImplMissing("include/kivqel/kivqelmodeldefinition", 78);
  impl_ = new (def->getEnv()) KivQelCpModelI(def->getEnv(), def, cp, def->getSettings());
}

// ---- solution getter ---------------------------------------------------------------------------------

KivQelCpSolutionGetterI::KivQelCpSolutionGetterI(KivEnvI* env, KivCPI* cp, KivQelModelI* model)
    : KivQelDefaultSolutionGetterI(env, cp, model), cp_(cp) {}

KivQelCpSolutionGetterI::~KivQelCpSolutionGetterI() = default;

bool KivQelCpSolutionGetterI::hasObjective() const { return cp_ != nullptr && cp_->hasObjective(); }

KivNum KivQelCpSolutionGetterI::getObjValue() const {
  if (cp_ == nullptr) throw KivQelNoSolutionAvailable();
  return cp_->getObjValue();
}

KivNum KivQelCpSolutionGetterI::getObjValue(KivInt index) const {
  if (cp_ == nullptr) throw KivQelNoSolutionAvailable();
  return cp_->getObjValue(index);
}

// ---- the schedule of the solution -----------------------------------------------------------------

void KivQelCpSolutionGetterI::checkScheduleRequest() const {
  if (!hasSolution()) throw KivQelNoSolutionAvailable();
  checkValueRequest();
}

KivInt KivQelCpSolutionGetterI::getIntervalValue(KivIntervalVarI* interval, KivInt kind) {
  checkScheduleRequest();
  enum : KivInt { Presence = 0, Absence = 1, Start = 2, End = 3, Length = 4, Size = 5 };
  if (isExtracted(interval)) {
    const KivCP cp(cp_);
    const KivIntervalVar v(interval);
    if (cp._isAbsent(v)) return kind == Absence ? 1 : 0;
    switch (kind) {
      case Presence:
        return 1;
      case Start:
        return cp._getStart(v);
      case End:
        return cp._getEnd(v);
      case Length:
        return cp._getLength(v);
      case Size:
        return cp._getSize(v);
      default:
        return 0;
    }
  }
  if (warnsUnextracted()) warnUnextracted(interval);
  const bool present = interval->isPresent();
  switch (kind) {
    case Presence:
      return present ? 1 : 0;
    case Absence:
      return present ? 0 : 1;
    case Start:
      return interval->getStartMinIfPresent();
    case End:
      return present ? interval->computeEarliestEnd() : 0;
    case Length:
      return present ? interval->getEarliestLength() : 0;
    case Size:
      return interval->getSizeMinIfPresent();
    default:
      return 0;
  }
}

KivIntervalVarI* KivQelCpSolutionGetterI::getSequenceNeighbour(KivIntervalSequenceVarI* sequence,
                                                               KivIntervalVarI* interval, bool backward) {
  checkScheduleRequest();
  if (isExtracted(sequence)) {
    const KivCP cp(cp_);
    const KivIntervalSequenceVar seq(sequence);
    if (interval == nullptr) return (backward ? cp._getLast(seq) : cp._getFirst(seq)).getImpl();
    const KivIntervalVar v(interval);
    return (backward ? cp._getPrev(seq, v) : cp._getNext(seq, v)).getImpl();
  }
  if (warnsUnextracted()) warnUnextracted(sequence);
  // The declared order, the intervals present in the solution only (an optional interval the
  // solution executes included): the first one met, or the first one met after the given one.
  const KivInt n = sequence->getSize();
  bool after = interval == nullptr;
  for (KivInt k = 0; k < n; ++k) {
    auto* member = static_cast<KivIntervalVarI*>(sequence->getInterval(backward ? n - 1 - k : k));
    if (member == nullptr || getIntervalValue(member, 0) == 0) continue;
    if (after) return member;
    after = member == interval;
  }
  return nullptr;
}

KivInt KivQelCpSolutionGetterI::getCumulValue(KivCumulFunctionExprI* function, KivInt kind, KivInt argument) {
  checkScheduleRequest();
  if (isExtracted(function)) {
    switch (kind) {
      case 0:
        return cp_->getNumberOfSegments(function);
      case 1:
        return cp_->getSegmentStart(function, argument);
      case 2:
        return cp_->getSegmentEnd(function, argument);
      case 3:
        return cp_->getSegmentValue(function, argument);
      case 4:
        return cp_->getCumulValue(function, argument);
      default:
        return -1;
    }
  }
  if (kind < 0 || kind > 4) return 0;
  // A function the solver does not hold: its own value under this solution.
  KivEnvI* env = getEnv();
  KivModelEvaluatorI* evaluator = KivQelDefaultModelEvaluator(env);
  if (evaluator == nullptr) throw KivQelNoSolutionAvailable();
  KivIntExprI* at = kind == 0 ? nullptr : new (env) KivIntLinTermI(env, argument);
  KivExtractable value(new (env) KivSegmentFunctionValueExprI(env, static_cast<std::int32_t>(2 * kind), function, at));
  struct End {
    KivExtractable& value;
    ~End() { value.end(); }
  } ending{value};
  KivQelSolutionBridgeUse use(this);
  return evaluator->evaluate(static_cast<KivIntExprI*>(value.getImpl()));
}

KivInt KivQelCpSolutionGetterI::getStateValue(KivStateFunctionExprI* function, KivInt kind, KivInt argument) {
  checkScheduleRequest();
  if (!isExtracted(function)) {
    if (warnsUnextracted()) warnUnextracted(function);
    // One segment from 0 to 0 without state.
    if (kind == 0) return 1;
    return kind == 1 || kind == 2 ? 0 : -1;
  }
  const KivCP cp(cp_);
  switch (kind) {
    case 0:
      return cp._getNumberOfSegments(function);
    case 1:
      return cp._getSegmentStart(function, argument);
    case 2:
      return cp._getSegmentEnd(function, argument);
    case 3:
      return cp._getSegmentValue(function, argument);
    case 4:
      return cp._getValue(function, argument);
    default:
      return -1;
  }
}

// The height of an atom of a height range: the solver's demand when it is fixed there.
bool KivQelCpSolutionGetterI::getAtomHeight(KivExtractableI* atom, KivInt& height) {
  checkScheduleRequest();
  if (!isExtracted(atom)) return false;
  const ZovsDemandI* demand = cp_->getEngineAtom(atom);
  if (demand->getValueMin() != demand->getValueMax()) return false;
  height = demand->getValueMin();
  return true;
}
