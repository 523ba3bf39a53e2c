/*
 * Answers questions about a solution after a solve: the values of expressions, slacks, duals,
 * reduced costs, objectives and a one-line header. The root getter holds the shared algorithm and
 * model pointers and supplies fallbacks that either refuse a request or return a neutral result;
 * the derived getters replace them for an LP/MIP solve and for one entry of the solution pool. A
 * value request first checks the model and the abort state, then reads the solver if the
 * expression was extracted, and otherwise falls back to a bound or to the model evaluator. Callers
 * ask the matching has... method before a get... method, because the getters check little
 * themselves.
 */
#include "kivqel/solution_getter.h"
#include "kivqel/model_exceptions.h"

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/comparison.h"
#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/forall.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/range_constraint.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/sorvo.h"
#include "kiv/variables.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/printer.h"
#include "kivqel/settings.h"
#include "sorvo/sorvo.h"

// The second argument names the direct base, so these four lines must mirror the C++ inheritance.
// The pool getter hangs directly under the root and so takes its fallbacks from there, not from
// the LP/MIP getter.
KIV_RTTI_DEFINE(KivQelSolutionGetterI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelDefaultSolutionGetterI, KivQelSolutionGetterI)
KIV_RTTI_DEFINE(KivQelSorvoSolutionGetterI, KivQelDefaultSolutionGetterI)
KIV_RTTI_DEFINE(KivQelSorvoSolutionPoolGetterI, KivQelSolutionGetterI)

namespace {

// Key of the algorithm property that holds the model pointer. Code that attaches a model must use
// exactly this string, or KivQelGetAttachedModel() returns null.
constexpr const char* AttachedModelProperty = "__QEL_attached";
constexpr const char* solutionGetterModelUnit = "src/kivqelmodel";

// The library codes that still leave a solution: the unbounded status and the relaxed statuses.
bool libraryStatusHasSolution(int code) { return code == 2 || (code >= 14 && code <= 19) || code == 126; }

// Being noreturn, it lets the value-returning fallbacks below consist of this call alone, with no
// return statement.
[[noreturn]] void notAvailable(const char* operation) {
  KivQelNotAvailableForThisAlgorithm error;
  error.addStringArgument(operation);
  throw error;
}

// Ranges, forall-ranges and less-or-equal or greater-or-equal comparisons have slacks and duals.
bool isLinearComparison(const KivConstraintI* c) {
  return c != nullptr && (c->isType(KivRangeI::GetTypeInfo()) || c->isType(KivForAllRangeI::GetTypeInfo()) ||
                          c->isType(KivNumLeI::GetTypeInfo()) || c->isType(KivNumGeI::GetTypeInfo()));
}

bool isRange(const KivConstraintI* c) {
  return c != nullptr && (c->isType(KivRangeI::GetTypeInfo()) || c->isType(KivForAllRangeI::GetTypeInfo()));
}

// The default precision of a number written on a stream.
constexpr int DefaultPrecision = 6;

}  // namespace

// The cast is unchecked, so the property must hold a KivQelModelI pointer and nothing else. A null
// algorithm or an absent property gives null.
KivQelModelI* KivQelGetAttachedModel(const KivAlgorithmI* algorithm) {
  if (algorithm == nullptr || !algorithm->hasProperty(AttachedModelProperty)) return nullptr;
  return static_cast<KivQelModelI*>(algorithm->getAnyProperty(AttachedModelProperty));
}

// ---- the root -----------------------------------------------------------------------------------

KivQelSolutionGetterI::KivQelSolutionGetterI(KivEnvI* env, KivAlgorithmI* algorithm, KivQelModelI* model)
    : KivRttiEnvObjectI(env), algorithm_(algorithm), model_(model) {}

KivQelSolutionGetterI::~KivQelSolutionGetterI() = default;

// A model with a parent counts as attached whatever the algorithm holds. A model without one must
// be the very model stored on the algorithm, so attaching another model to that algorithm turns
// this getter's hasSolution() false.
bool KivQelSolutionGetterI::isAttached() const {
  if (model_ != nullptr && model_->getParentModel() != nullptr) return true;
  return algorithm_ != nullptr && KivQelGetAttachedModel(algorithm_) == model_;
}

bool KivQelSolutionGetterI::isExtracted(const KivExtractableI* extractable) const {
  return extractable != nullptr && algorithm_ != nullptr && algorithm_->isExtracted(extractable);
}

// Runs before a value is read, so that an abort pending in the error handler surfaces as an
// exception instead of a value. Without settings or a handler there is no abort state to test.
void KivQelSolutionGetterI::checkValueRequest() const {
  if (model_ == nullptr) throw KivQelImplMissing("include/kivqel/kivqelmodel", 0);
  KivQelSettingsI* settings = model_->getSettings();
  KivQelErrorHandlerI* handler = settings != nullptr ? settings->getErrorHandler() : nullptr;
  if (handler != nullptr && handler->getAbortState() != 0) handler->raiseAbort();
}

// Three routes: an extracted variable is read as an integer from the algorithm, an unextracted
// compound expression is evaluated in integers, and the rest (an unextracted variable or an
// extracted compound expression) is read as a number and rounded.
KivInt KivQelSolutionGetterI::getIntValue(KivIntExprI* expression) const {
  checkValueRequest();
  if (algorithm_ == nullptr) throw KivQelNoSolutionAvailable();
  // Null here means a compound expression, not a missing one; the tests below rely on that
  // distinction.
  auto* variable = dynamic_cast<KivNumVarI*>(static_cast<KivNumExprI*>(expression));
  if (variable != nullptr && isExtracted(variable)) return algorithm_->getIntValue(variable);
  // An integer expression is computed in integers, so that it overflows as data does.
  if (variable == nullptr && !isExtracted(expression))
    return const_cast<KivQelSolutionGetterI*>(this)->evalIntExpr(expression);
  // The solver may return 2.9999999 for an integer; a bare cast would cut that to 2, while
  // rounding gives 3.
  return static_cast<KivInt>(std::round(getNumValue(expression)));
}

KivNum KivQelSolutionGetterI::getNumValue(KivNumExprI* expression) const {
  checkValueRequest();
  if (algorithm_ == nullptr) throw KivQelNoSolutionAvailable();
  // Tested before the variable case, so the solver's value takes precedence and the warning and
  // the bound apply to unextracted variables alone.
  if (isExtracted(expression)) return algorithm_->getValue(expression);
  if (auto* variable = dynamic_cast<KivNumVarI*>(expression)) {
    warnUnextracted(variable);
    return unextractedValue(variable);
  }
  // The model evaluator computes every expression of a model, those over texts included.
  return const_cast<KivQelSolutionGetterI*>(this)->evalNumExpr(expression);
}

// A variable the solver never received: its lower bound, for an integer variable the least integer
// of its domain (a lower bound of 2.7 gives 3), or 0 without a finite one.
KivNum KivQelSolutionGetterI::unextractedValue(KivNumVarI* variable) {
  const KivNum lb = variable->getLB();
  // Also covers a bound that is not a number, which would otherwise spread into every expression
  // using the variable.
  if (!std::isfinite(lb)) return 0.0;
  return variable->getType() == KivVarTypeFloat ? lb : std::ceil(lb);
}

// The root offers no slack, dual or reduced cost: the has... methods say false and the get...
// methods throw. A subclass that makes one of the former true must override its partner too.
bool KivQelSolutionGetterI::hasSlack(KivConstraintI*) const { return false; }
KivNum KivQelSolutionGetterI::getSlack(KivConstraintI*) const { notAvailable("getSlack()"); }
bool KivQelSolutionGetterI::hasDual(KivConstraintI*) const { return false; }
KivNum KivQelSolutionGetterI::getDual(KivConstraintI*) const { notAvailable("getDual()"); }
bool KivQelSolutionGetterI::hasReducedCost(KivNumVarI*) const { return false; }
KivNum KivQelSolutionGetterI::getReducedCost(KivNumVarI*) const { notAvailable("getReducedCost()"); }
KivNum KivQelSolutionGetterI::getObjValue(KivInt) const { notAvailable("getObjValue(KivInt index)"); }

// printHeader() calls this whenever hasObjective() is true, so a getter that reports an objective
// needs its own override.
KivNum KivQelSolutionGetterI::getObjValue() const {
  throw KivQelInternal("pure virtual", solutionGetterModelUnit, __LINE__);
}

KivInt KivQelSolutionGetterI::getIntervalValue(KivIntervalVarI*, KivInt) { return 0; }
// Null means that there is no further interval, so with this fallback getSequenceOrder() yields an
// empty order.
KivIntervalVarI* KivQelSolutionGetterI::getSequenceNeighbour(KivIntervalSequenceVarI*, KivIntervalVarI*, bool) {
  return nullptr;
}
KivInt KivQelSolutionGetterI::getCumulValue(KivCumulFunctionExprI*, KivInt, KivInt) { return 0; }
KivInt KivQelSolutionGetterI::getStateValue(KivStateFunctionExprI*, KivInt, KivInt) { return 0; }
// The reference argument is left unwritten, so a caller must not read it after false.
bool KivQelSolutionGetterI::getAtomHeight(KivExtractableI*, KivInt&) { return false; }

// Rebuilds the order by following neighbours: null asks for the first interval, then each interval
// found is passed back to get the next, until null returns.
void KivQelSolutionGetterI::getSequenceOrder(KivIntervalSequenceVarI* sequence, std::vector<KivIntervalVarI*>& order) {
  order.clear();
  for (KivIntervalVarI* v = getSequenceNeighbour(sequence, nullptr, false); v != nullptr;
       v = getSequenceNeighbour(sequence, v, false)) {
    // Tested before the append, so a sequence of size 3 accepts three intervals and throws on a
    // fourth. Without it, a neighbour chain that loops would never end.
    if (static_cast<KivInt>(order.size()) >= sequence->getSize())
      throw KivWrongUsage("KivQelSolutionGetterI: cyclic order of sequence");
    order.push_back(v);
  }
}

void KivQelSolutionGetterI::printHeader(std::ostream& os, bool) const {
  if (!hasSolution()) {
    os << "no solution";
    return;
  }
  os << (isIntermediate() ? "intermediate solution" : "solution");
  if (hasObjective()) {
    os << " with objective ";
    KivQelPrintNum(os, getObjValue(), DefaultPrecision);
  }
  // Starts at 1 because the first objective is already written above. With three objectives the
  // line reads "solution with objective 5; 7; 9". A count above 1 requires an override of the
  // indexed getObjValue(), since the root's version throws.
  for (KivInt i = 1; i < getObjectiveCount(); ++i) {
    os << "; ";
    KivQelPrintNum(os, getObjValue(i), DefaultPrecision);
  }
}

// ---- default getter -------------------------------------------------------------------------------

KivQelDefaultSolutionGetterI::~KivQelDefaultSolutionGetterI() = default;

bool KivQelDefaultSolutionGetterI::hasSolution() const {
  if (algorithm_ == nullptr || !isAttached()) return false;
  const KivInt status = algorithm_->getStatus();
  return status == KivAlgorithm::Feasible || status == KivAlgorithm::Optimal;
}

// ---- LP/MIP getter --------------------------------------------------------------------------------

KivQelSorvoSolutionGetterI::KivQelSorvoSolutionGetterI(KivEnvI* env, KivSorvoI* sorvo, KivQelModelI* model)
    : KivQelDefaultSolutionGetterI(env, sorvo, model), sorvo_(sorvo) {}

KivQelSorvoSolutionGetterI::~KivQelSorvoSolutionGetterI() = default;

// Wider than the default test: when the general status is neither feasible nor optimal, the
// library's own code decides, so 14 is accepted and 13 is not. It is false for a null sorvo_,
// which is why the has... methods below call it first and then use the pointer freely.
bool KivQelSorvoSolutionGetterI::hasSolution() const {
  if (sorvo_ == nullptr || !isAttached()) return false;
  const KivInt status = sorvo_->getStatus();
  if (status == KivAlgorithm::Feasible || status == KivAlgorithm::Optimal) return true;
  return libraryStatusHasSolution(sorvo_->getSorvoStatus());
}

bool KivQelSorvoSolutionGetterI::hasObjective() const {
  return sorvo_ != nullptr && sorvo_->getExtractedObjective() != nullptr;
}

KivNum KivQelSorvoSolutionGetterI::getObjValue() const {
  if (sorvo_ == nullptr) throw KivQelNoSolutionAvailable();
  return sorvo_->getObjValue();
}

// Asks the LP extractor manager, not the algorithm as isExtracted() does, because slacks and duals
// belong to what the manager put into the LP.
bool KivQelSorvoSolutionGetterI::isExtractedInLP(const KivExtractableI* expression) const {
  if (expression == nullptr || sorvo_ == nullptr) return false;
  KivLPExtractorManager* manager = sorvo_->getManager();
  return manager != nullptr && manager->isExtracted(expression) != 0;
}

bool KivQelSorvoSolutionGetterI::hasSlack(KivConstraintI* constraint) const {
  return hasSolution() && isLinearComparison(constraint) && isExtractedInLP(constraint);
}

// Checks the constraint's type only; that a solution exists and that the constraint is in the LP
// is for hasSlack() to establish beforehand.
KivNum KivQelSorvoSolutionGetterI::getSlack(KivConstraintI* constraint) const {
  if (!isLinearComparison(constraint)) throw KivWrongUsage("No Slack for this type of constraint");
  return sorvo_->getSlack(constraint);
}

bool KivQelSorvoSolutionGetterI::hasDual(KivConstraintI* constraint) const {
  // Cuts and lazy constraints leave no duals of the model's rows.
  return hasSolution() && isLinearComparison(constraint) && !sorvo_->isMixedInteger() && sorvo_->isDualFeasible() &&
         isExtractedInLP(constraint);
}

KivNum KivQelSorvoSolutionGetterI::getDual(KivConstraintI* constraint) const {
  if (!isLinearComparison(constraint)) throw KivWrongUsage("No Dual for this type of constraint");
  return sorvo_->getDual(constraint);
}

bool KivQelSorvoSolutionGetterI::hasReducedCost(KivNumVarI* variable) const {
  // A MIP has no reduced costs (the library refuses to give them), as it has no duals.
  return hasSolution() && !sorvo_->isMixedInteger() && sorvo_->getManager() != nullptr &&
         sorvo_->getManager()->isVariableExtracted(variable) != 0;
}

// Makes no checks of its own, so hasReducedCost() must have returned true for this variable.
KivNum KivQelSorvoSolutionGetterI::getReducedCost(KivNumVarI* variable) const {
  return sorvo_->getReducedCost(variable);
}

namespace {

void writeLibraryStatus(std::ostream& os, KivSorvoI* sorvo) {
  char buffer[SVO_MESSAGEBUFSIZE];
  const char* text =
      SVOgetstatstring(sorvo->getSorvoEnv(), SVOLgetstat(sorvo->getSorvoEnv(), sorvo->getSorvoProblem()), buffer);
  os << (text != nullptr ? text : buffer);
}

// A line break, "Quality " and the library's quality report of the solution (-1 the current one),
// then a line break: the report's own last line break is not written twice.
void writeQuality(std::ostream& os, KivSorvoI* sorvo, KivInt index) {
  // Collected in a string first, since a line break already written to the caller's stream could
  // not be taken back.
  std::ostringstream report;
  sorvo->showQuality(report, index);
  std::string text = report.str();
  // The emptiness test must come first, as back() on an empty string is undefined. One break at
  // most is removed.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  os << "\nQuality " << text << "\n";
}

}  // namespace

// Unlike the root's header, this one does not test hasSolution(): the library's status text stands
// in the parentheses in either case. The objective follows the stream's own precision, not
// DefaultPrecision.
void KivQelSorvoSolutionGetterI::printHeader(std::ostream& os, bool withQuality) const {
  os << "solution (";
  writeLibraryStatus(os, sorvo_);
  os << ")";
  if (hasObjective()) os << " with objective " << getObjValue();
  if (withQuality) writeQuality(os, sorvo_, -1);
}

// ---- pool getter -----------------------------------------------------------------------------------

KivQelSorvoSolutionPoolGetterI::KivQelSorvoSolutionPoolGetterI(KivEnvI* env, KivSorvoI* sorvo, KivQelModelI* model)
    : KivQelSolutionGetterI(env, sorvo, model), sorvo_(sorvo) {}

KivQelSorvoSolutionPoolGetterI::~KivQelSorvoSolutionPoolGetterI() = default;

// Looks at the attachment and not at the solve status; poolIndex_ selects which pool entry the
// getters below read.
bool KivQelSorvoSolutionPoolGetterI::hasSolution() const { return isAttached(); }

// Needed because the root's version would read an extracted variable from the algorithm's current
// solution instead of the pool entry.
KivInt KivQelSorvoSolutionPoolGetterI::getIntValue(KivIntExprI* expression) const {
  return static_cast<KivInt>(std::round(getNumValue(expression)));
}

// The check is repeated here because the pool branch returns without reaching the root's.
// Expressions that were not extracted go to the root, which also throws when there is no
// algorithm.
KivNum KivQelSorvoSolutionPoolGetterI::getNumValue(KivNumExprI* expression) const {
  checkValueRequest();
  if (isExtracted(expression)) return sorvo_->getPoolValue(expression, poolIndex_);
  return KivQelSolutionGetterI::getNumValue(expression);
}

bool KivQelSorvoSolutionPoolGetterI::hasSlack(KivConstraintI* constraint) const {
  return hasSolution() && isLinearComparison(constraint) && sorvo_->getManager() != nullptr &&
         sorvo_->getManager()->isExtracted(constraint) != 0;
}

// The pool keeps the slacks of ranges only.
KivNum KivQelSorvoSolutionPoolGetterI::getSlack(KivConstraintI* constraint) const {
  if (!isRange(constraint)) throw KivQelAssertFailed(solutionGetterModelUnit, __LINE__);
  return sorvo_->getSlack(constraint, poolIndex_);
}

KivNum KivQelSorvoSolutionPoolGetterI::getObjValue() const { return KivSorvo(sorvo_).getPoolObjValue(poolIndex_); }

// The index is printed as stored, so entry 0 appears as "pool solution #0", and the same index
// selects the quality report.
void KivQelSorvoSolutionPoolGetterI::printHeader(std::ostream& os, bool withQuality) const {
  os << "pool solution #" << poolIndex_;
  if (hasObjective()) os << " with objective " << getObjValue();
  if (withQuality) writeQuality(os, sorvo_, poolIndex_);
}
