/*
 * Lets a CP solver recognise and evaluate the modelling language's own expressions and constraints
 * beside the plain ones. Constructing the extractor points the process-wide evaluation hooks at
 * KivCPQelEval and gives its solver a QEL La extractor and a QEL evaluation helper. The helper
 * widens the base helper's tests and resolves sub-map elements, state functions and piecewise
 * functions through the model evaluator, leaving plain objects to the base helper. The hooks take
 * values from data or from the solution, or build a short-lived aggregate over a collected map's
 * variables.
 */
#include "zovp/extraction/qel/qel_cp_extractor.h"

#include <memory>

#include "kiv/adv_model_evaluator.h"
#include "kiv/array_functions.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/env.h"
#include "kiv/map_index.h"
#include "kiv/mutex.h"
#include "kiv/owned.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/scheduling/adv_constraints.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/sched_sub_maps.h"
#include "kiv/scheduling/segmented_function.h"
#include "kiv/sub_map_expr.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/extraction/qel/qel_maps.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivKSRQELCPExtractorI, KivKSRCPExtractorI)
KIV_RTTI_DEFINE(KivCPQELHelperI, KivCPEvalHelperI)

KivKSRQELCPExtractorI::KivKSRQELCPExtractorI(KivCPI* solver) : KivKSRCPExtractorI(solver) {
  // The hooks are written on each construction, clones included. A repeat stores the same function
  // addresses, so the order in which solvers are prepared does not matter.
  KivCPReplaceQelHooks();
  prepareExtraction();
}

KivKSRQELCPExtractorI::~KivKSRQELCPExtractorI() = default;

// The clone runs the constructor again, so the solver it is made for gets the QEL La extractor and
// helper too. A null solver ties the clone to the solver of the original.
KivKSRCPExtractorI* KivKSRQELCPExtractorI::makeClone(KivCPI* solver) const {
  return new KivKSRQELCPExtractorI(solver ? solver : getSolver());
}

void KivKSRQELCPExtractorI::prepareExtraction() {
  KivCPI* solver = getSolver();
  KivLaExtractorI* current = solver->getLaExtractor();
  // A La extractor that already works in a QEL context is kept along with the state it holds; only
  // a missing or plain one is replaced.
  if (!current || !current->isQelContext()) solver->setLaExtractor(std::make_unique<KivLaQelExtractorI>(solver));
  KivCPEvalHelperI* helper = solver->getEvalHelper();
  // The comparison is for the exact class, so a plain helper is replaced, and so would be one of a
  // class derived from KivCPQELHelperI.
  if (helper && helper->getTypeInfo() == KivCPQELHelperI::GetTypeInfo()) return;
  solver->setEvalHelper(new KivCPQELHelperI(solver));
}

void KivCPInstallQelExtractor(KivCPI* solver) {
  KivKSRSolverExtractorManagerI* manager = solver->getExtractorManager();
  // A second call for the same solver returns before constructing anything, which leaves the
  // manager with one extractor of this type and the hooks untouched.
  if (manager->hasExtractorOfType(KivKSRQELCPExtractorI::GetTypeInfo())) return;
  manager->add(new KivKSRQELCPExtractorI(solver));
}

// ---------------------------------------------------------------------------------------------
// Helper

KivCPQELHelperI::~KivCPQELHelperI() = default;

KivCPEvalHelperI* KivCPQELHelperI::makeClone(KivCPI* solver) const {
  return new KivCPQELHelperI(solver ? solver : getSolver());
}

// The base test comes first and the collected-map form is added to it, so plain constraints are
// still recognised. The added part tests the pointer before using it. The tests for minimum
// distance and no-overlap below follow the same pattern.
bool KivCPQELHelperI::isAllDiff(const KivExtractableI* e) const {
  return KivCPEvalHelperI::isAllDiff(e) || (e && e->isType(KivAllDiffCollectedMapI::GetTypeInfo()));
}

bool KivCPQELHelperI::isAllMinDistance(const KivExtractableI* e) const {
  return KivCPEvalHelperI::isAllMinDistance(e) || (e && e->isType(KivAllMinDistanceCollectedMapI::GetTypeInfo()));
}

bool KivCPQELHelperI::isNoOverlap(const KivExtractableI* e) const {
  return KivCPEvalHelperI::isNoOverlap(e) || (e && e->isType(KivAdvNoOverlapI::GetTypeInfo()));
}

bool KivCPQELHelperI::isSchedulingConstraint(const KivExtractableI* e) const {
  static const KivTypeToken tokens[] = {KivAdvAlternativeI::GetTypeInfo(),
                                        KivAdvSpanI::GetTypeInfo(),
                                        KivAdvSynchronizeI::GetTypeInfo(),
                                        KivAdvForbidTimesI::GetTypeInfo(),
                                        KivAdvSequenceNextConstraintI::GetTypeInfo(),
                                        KivAdvSequenceBeforeConstraintI::GetTypeInfo(),
                                        KivAdvNoOverlapI::GetTypeInfo(),
                                        KivAdvStateAlwaysI::GetTypeInfo(),
                                        KivAdvIntervalMapConstraintI::GetTypeInfo()};
  // The count is taken from the array itself, so a class added to tokens is picked up without a
  // second edit.
  return KivCPEvalHelperI::isSchedulingConstraint(e) ||
         isOneOf(e, tokens, static_cast<int>(sizeof tokens / sizeof tokens[0]));
}

// Unlike the tests above, this one compares exact classes. That agrees with getForbidTimesData,
// which tells the two classes apart by exact type and casts on that basis.
bool KivCPQELHelperI::isForbidTimes(const KivExtractableI* e) const {
  return e &&
         (e->getTypeInfo() == KivForbidTimesI::GetTypeInfo() || e->getTypeInfo() == KivAdvForbidTimesI::GetTypeInfo());
}

bool KivCPQELHelperI::hasEvaluableBounds(KivExtractableI* e) const {
  // Anything other than a range with expression bounds, null included, has no bounds to compute
  // here and passes at once.
  if (!e || !e->isType(KivRangeWithExprBoundsI::GetTypeInfo())) return true;
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(getSolver()->getModelEvaluator());
  return static_cast<KivRangeWithExprBoundsI*>(e)->evaluateBounds(evaluator);
}

namespace {

// The four sub-map families whose index the helper looks at, each with its deeper class.
template <class Family, class Sub>
struct SubMapKind {
  static bool matches(const KivExtractableI* e) { return e->isType(Family::GetTypeInfo()); }
  // The casts in this function and the two after it are unchecked, so they hold only for an
  // expression that matches has accepted.
  static bool hasDecisionIndex(KivModelEvaluatorI* evaluator, KivExtractableI* e) {
    return KivLaQelMaps::subMapHasDecisionIndex<Family, Sub>(evaluator, static_cast<Family*>(e));
  }
  static KivMapExtractIndexI* indexOf(KivExtractableI* e) { return static_cast<Family*>(e)->getIndex(); }
  static bool isLastDim(KivExtractableI* e) { return static_cast<Family*>(e)->isLastDim(); }
};

// One family's functions behind uniform signatures, so that the family can be chosen at run time.
// A row's other functions may be called only after its matches has returned true for the same
// expression.
struct SubMapRow {
  bool (*matches)(const KivExtractableI*);
  bool (*hasDecisionIndex)(KivModelEvaluatorI*, KivExtractableI*);
  KivMapExtractIndexI* (*indexOf)(KivExtractableI*);
  bool (*isLastDim)(KivExtractableI*);
};

template <class Kind>
constexpr SubMapRow rowOf() {
  return {&Kind::matches, &Kind::hasDecisionIndex, &Kind::indexOf, &Kind::isLastDim};
}

using IntExprSubMaps = SubMapKind<KivIntExprSubMapExprI, KivIntExprSubMapSubI>;
using NumExprSubMaps = SubMapKind<KivNumExprSubMapExprI, KivNumExprSubMapSubI>;

// The positions count: getElementItem takes row 1 for numeric expression maps and row 3 for
// integer ones by number. A row inserted ahead of them would send it to the casts of another
// family.
const SubMapRow subMapRows[] = {rowOf<SubMapKind<KivNumSubMapExprI, KivNumSubMapSubI>>(), rowOf<NumExprSubMaps>(),
                                rowOf<SubMapKind<KivIntSubMapExprI, KivIntSubMapSubI>>(), rowOf<IntExprSubMaps>()};

// Gives the first family that accepts the expression, or null when none of the four does;
// hasVariableIndex then turns to the base helper.
const SubMapRow* subMapRowOf(const KivExtractableI* e) {
  for (const SubMapRow& row : subMapRows)
    if (row.matches(e)) return &row;
  return nullptr;
}

// Exact classes again: an object of a derived class is not taken for an array element and goes on
// to the sub-map tests in getElementItem.
bool isArrayElement(const KivExtractableI* e) {
  const KivTypeToken type = e->getTypeInfo();
  return type == KivIntExprArrayElementI::GetTypeInfo() || type == KivNumExprArrayElementI::GetTypeInfo();
}

}  // namespace

bool KivCPQELHelperI::hasVariableIndex(KivExtractableI* e) const {
  if (!e) return false;
  const SubMapRow* row = subMapRowOf(e);
  if (!row) return KivCPEvalHelperI::hasVariableIndex(e);
  // An index of another class than KivMapIntExprIndexI is answered with false straight away,
  // without asking the evaluator.
  if (!row->indexOf(e)->isType(KivMapIntExprIndexI::GetTypeInfo())) return false;
  return row->hasDecisionIndex(getEvaluator(), e);
}

// Returns what an element expression selects at the current evaluation, or null when e is not an
// element of the kinds handled or is not at its last dimension. For example, one key applied to a
// two-dimensional map still leaves a map, not an element, so the answer is null.
KivExtractableI* KivCPQELHelperI::getElementItem(KivExtractableI* e) const {
  if (!e) return nullptr;
  if (isArrayElement(e)) return KivCPEvalHelperI::getElementItem(e);
  const bool isInt = e->isType(KivIntExprSubMapExprI::GetTypeInfo());
  if (!isInt && !e->isType(KivNumExprSubMapExprI::GetTypeInfo())) return nullptr;
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(getEvaluator());
  if (!evaluator) throw KivAlgorithm::ExtractFailure();
  // The evaluator has to know the expression before its index is tested and its selection read, so
  // this step comes ahead of both.
  evaluator->getOrExtractEvalExpr(e);
  const SubMapRow& row = isInt ? subMapRows[3] : subMapRows[1];
  // An index that depends on a decision variable names no single element yet, so the call is
  // refused instead of returning an arbitrary one.
  if (row.hasDecisionIndex(evaluator, e))
    throw KivWrongUsage("ASSERT FAILED: Element Expression cannot be extracted at this point!");
  if (!row.isLastDim(e)) return nullptr;
  return isInt ? evaluator->getSelectedExpression(e) : evaluator->getValueObject(e);
}

void KivCPQELHelperI::getForbidTimesData(KivExtractableI* ct, KivIntervalExprI*& interval, KivInt& value,
                                         KivParameterI*& function) const {
  if (!isForbidTimes(ct)) throw KivWrongUsage("ASSERT FAILED: The constraint is not a forbid times constraint!");
  // The plain class is left to the base helper. Past this branch the exact comparison has
  // established the class that the cast below relies on.
  if (ct->getTypeInfo() != KivAdvForbidTimesI::GetTypeInfo()) {
    KivCPEvalHelperI::getForbidTimesData(ct, interval, value, function);
    return;
  }
  auto* forbid = static_cast<KivAdvForbidTimesI*>(ct);
  interval = forbid->getInterval();
  value = forbid->getType();
  function = resolvePiecewiseFunction(forbid->getFunction());
}

KivParameterI* KivCPQELHelperI::getPiecewiseFunction(KivIntervalVarEvalI* e) const {
  KivAdvPiecewiseFunctionExprI* chosen = e ? e->getFunctionExpr() : nullptr;
  // A null e and an evaluation without a function expression of the language both go to the base
  // helper.
  if (!chosen) return KivCPEvalHelperI::getPiecewiseFunction(e);
  return resolvePiecewiseFunction(chosen);
}

// Hands back e itself when no single element can be named: it is not a state function sub-map, it
// is not at its last dimension, or the evaluator has no node object for it. A sub-map met without
// an advanced evaluator throws instead, and a null e comes back as null.
KivExtractableI* KivCPQELHelperI::getStateFunction(KivExtractableI* e) const {
  if (!e || !e->isType(KivStateFunctionExprSubMapExprI::GetTypeInfo())) return e;
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(getEvaluator());
  if (!evaluator) throw KivAlgorithm::ExtractFailure();
  evaluator->getOrExtractEvalExpr(e);
  if (!static_cast<KivStateFunctionExprSubMapExprI*>(e)->isLastDim() || !evaluator->hasNodeObject(e)) return e;
  KivExtractableI* element = evaluator->getNodeObject(e);
  return element ? element : e;
}

KivParameterI* KivCPQELHelperI::resolvePiecewiseFunction(KivExtractableI* e) const {
  return KivQelResolvePiecewiseFunction(dynamic_cast<KivAdvModelEvaluatorI*>(getEvaluator()), e);
}

// Walks from an expression to the segmented function it stands for. A sub-map is replaced by the
// expression it selects and the loop goes round again; the other forms end the walk with a
// function or an ExtractFailure. A sub-map that selects a conditional function takes two passes:
// the first moves e to the conditional, the second evaluates it and returns the segmented function
// of its value.
KivParameterI* KivQelResolvePiecewiseFunction(KivAdvModelEvaluatorI* evaluator, KivExtractableI* e) {
  for (;;) {
    if (!e) throw KivAlgorithm::ExtractFailure();
    const KivTypeToken type = e->getTypeInfo();
    if (type == KivAdvPiecewiseFunctionI::GetTypeInfo())
      return static_cast<KivAdvPiecewiseFunctionI*>(e)->getSegmentedFunction();
    // A plain function has already returned by now, so an evaluator is required only for the forms
    // that must be evaluated.
    if (!evaluator) throw KivAlgorithm::ExtractFailure();
    if (type == KivAdvPiecewiseExprFunctionI::GetTypeInfo() ||
        e->isType(KivConditionalPiecewiseFunctionExprI::GetTypeInfo()) ||
        e->isType(KivAggregateSegmentedFunctionI::GetTypeInfo())) {
      evaluator->getOrExtractEvalExpr(e);
      auto* value = dynamic_cast<KivAdvPiecewiseFunctionI*>(evaluator->getValueObject(e));
      if (!value) throw KivAlgorithm::ExtractFailure();
      return value->getSegmentedFunction();
    }
    if (!e->isType(KivAdvPiecewiseFunctionExprSubMapExprI::GetTypeInfo())) throw KivAlgorithm::ExtractFailure();
    evaluator->getOrExtractEvalExpr(e);
    KivExtractableI* selected = evaluator->getSelectedExpression(e);
    // A node that selects the sub-map itself would never end the walk.
    if (!selected || selected == e) throw KivAlgorithm::ExtractFailure();
    e = selected;
  }
}

// ---------------------------------------------------------------------------------------------
// Collected variables

KivExtractableArray KivCPCollectIntVars(KivAlgorithmI* solver, KivNumCollectedMapI* map) {
  auto* evaluator = solver ? dynamic_cast<KivAdvModelEvaluatorI*>(solver->getModelEvaluator()) : nullptr;
  using Unbound = KivNumCollectedMapUnboundException;
  // The first walk only counts, because the array needs its size when it is created; the second
  // walk fills it.
  KivInt size = 0;
  KivLaQelMaps::walkCollectedMap<KivNumCollectedMap, Unbound>(evaluator, map, nullptr,
                                                              [&](KivNumCollectedMap::Iterator&) { ++size; });
  KivOwned<KivArrayI> array(KivExtractableArray(KivEnv(solver->getEnv()), size).getImpl());
  KivExtractableArray items(array.get());
  KivInt i = 0;
  KivLaQelMaps::walkCollectedMap<KivNumCollectedMap, Unbound>(evaluator, map, nullptr,
                                                              [&](KivNumCollectedMap::Iterator& it) {
                                                                // A map that grew between the passes
                                                                // keeps its first size.
                                                                if (i < size) items[i] = KivExtractable(it.getIntVar());
                                                                // The counter runs on past the end: with a size of 3
                                                                // and a second walk over 5 variables, i reaches 5
                                                                // but only items 0 to 2 are written.
                                                                ++i;
                                                              });
  // The array passes from the KivOwned to the returned handle, so the caller has to take charge of
  // it, as aggregateOfVars does by wrapping it in a KivOwned of its own.
  return KivExtractableArray(array.release());
}

// ---------------------------------------------------------------------------------------------
// Evaluation hooks

KivCollectedMapEvalHook KivCPQelCountDifferentHook = nullptr;

namespace {

// The model evaluator that computes an expression of the algorithm from data. None when the
// algorithm is an evaluator itself: the language's evaluator asks such expressions for their value
// through these hooks, and answering with its own evaluation would come back here.
KivModelEvaluatorI* modelEvaluatorOf(KivAlgorithmI* algorithm) {
  if (!algorithm || dynamic_cast<KivModelEvaluatorI*>(algorithm)) return nullptr;
  return dynamic_cast<KivModelEvaluatorI*>(algorithm->getModelEvaluator());
}

// An expression without a non-ground term is computed by the model evaluator from data (integer:
// its integer evaluation); any other is read from the solution by the default evaluation. Only the
// language's evaluator tells non-ground terms apart: with a plain one (a solver outside the
// language) the solution answers.
template <bool Integer, class Expr>
KivNum fromDataOrSolution(KivAlgorithmI* algorithm, Expr* e, KivNum (*fromSolution)(KivAlgorithmI*, Expr*)) {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(modelEvaluatorOf(algorithm));
  if (evaluator && !evaluator->hasNongroundTerm(e)) {
    // The branch is settled at compile time and picks the evaluate overload: the integer result is
    // converted to KivNum, the numeric one is returned as it is.
    if constexpr (Integer)
      return static_cast<KivNum>(evaluator->evaluate(static_cast<KivIntExprI*>(e)));
    else
      return evaluator->evaluate(static_cast<KivNumExprI*>(e));
  }
  return fromSolution(algorithm, e);
}

// Ends the aggregate made for one evaluation.
struct EndedAfterUse {
  KivNumExprI* expression;
  ~EndedAfterUse() {
    if (expression) expression->end();
  }
};

// The value on the solution of the aggregate that `make` builds over the map's integer variables;
// the variable array and the aggregate are released afterwards.
template <class Make>
KivNum aggregateOfVars(KivAlgorithmI* algorithm, KivNumCollectedMapI* map, Make make) {
  // Locals are destroyed in reverse order, so the aggregate is ended before the array it was built
  // over is released, also when eval throws.
  KivOwned<KivArrayI> vars(KivCPCollectIntVars(algorithm, map).getImpl());
  EndedAfterUse aggregate{make(KivIntExprArray(vars.get())).getImpl()};
  return aggregate.expression->eval(algorithm);
}

// Count and standard deviation expressions wrap their map and are unwrapped here. The hook for
// counting different values receives the map itself, which the last cast covers.
KivNumCollectedMapI* mapOf(KivExtractableI* e) {
  if (e->isType(KivCountCollectedMapI::GetTypeInfo())) return static_cast<KivCountCollectedMapI*>(e)->getCollectedMap();
  if (e->isType(KivStandardDeviationCollectedMapI::GetTypeInfo()))
    return static_cast<KivStandardDeviationCollectedMapI*>(e)->getCollectedMap();
  return dynamic_cast<KivNumCollectedMapI*>(e);
}

// The data operands of a sequence or height expression are evaluated first (by the CP solver's
// helper); the interval is then read from the solution, where it has no engine form here.
[[noreturn]] void intervalFromSolution(KivAlgorithmI* algorithm, KivIntervalExprI* interval, KivIntExprI* lastValue,
                                       KivIntExprI* absentValue, bool needsLast) {
  if (auto* solver = dynamic_cast<KivCPI*>(algorithm)) {
    KivCPQELHelperI helper(solver);
    // The results are discarded. Evaluating the operands first means that one which fails is
    // reported in place of the NotExtractedException below.
    if (needsLast) (void)helper.evalInt(lastValue);
    if (absentValue) (void)helper.evalInt(absentValue);
  }
  throw KivAlgorithm::NotExtractedException(algorithm, interval);
}

}  // namespace

namespace KivCPQelEval {

KivNum intervalValue(KivAlgorithmI* algorithm, KivIntervalVarExprI* e) {
  return fromDataOrSolution<true>(algorithm, e, &KivCPEval::intervalValue);
}

KivNum functionAtInterval(KivAlgorithmI* algorithm, KivIntervalVarEvalI* e) {
  // Integer is false here, so the numeric overload of evaluate is used; the other hooks that go
  // through fromDataOrSolution ask for the integer evaluation.
  return fromDataOrSolution<false>(algorithm, e, &KivCPEval::functionAtInterval);
}

KivNum overlapVar(KivAlgorithmI* algorithm, KivOverlapVarExprI* e) {
  return fromDataOrSolution<true>(algorithm, e, &KivCPEval::overlapVar);
}

KivNum overlapConst(KivAlgorithmI* algorithm, KivOverlapConstExprI* e) {
  return fromDataOrSolution<true>(algorithm, e, &KivCPEval::overlapConst);
}

KivNum cumulExtreme(KivAlgorithmI* algorithm, KivCumulMinMaxExprI* e) {
  return fromDataOrSolution<true>(algorithm, e, &KivCPEval::cumulExtreme);
}

KivNum piecewiseLinear(KivAlgorithmI* algorithm, KivAdvExprPiecewiseLinearI* e) {
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(algorithm);
  // An evaluator that calls in is used directly, since modelEvaluatorOf would answer null for it;
  // another algorithm is asked for its model evaluator.
  if (!evaluator) evaluator = modelEvaluatorOf(algorithm);
  // This stays null when the function is given by an expression of another class than
  // KivAdvPiecewiseFunctionI, and the check below then throws. The function object is looked at
  // only when no function expression is given.
  KivSegmentedFunctionI* function = nullptr;
  if (KivAdvPiecewiseFunctionExprI* given = e->getFunction();
      given && given->getTypeInfo() == KivAdvPiecewiseFunctionI::GetTypeInfo())
    function = static_cast<KivAdvPiecewiseFunctionI*>(given)->getSegmentedFunction();
  else if (!given)
    function = dynamic_cast<KivSegmentedFunctionI*>(e->getFunctionObject());
  // A function chosen by an expression is resolved by the language's own evaluation.
  if (!evaluator || !function || evaluator->hasNongroundTerm(e))
    throw KivNotImplemented("KivCPEvalKivAdvExprPiecewiseLinearI still not implemented");
  // An expression without an argument takes the function's value at 0.
  const KivNum x = e->getArgument() ? evaluator->evaluate(e->getArgument()) : 0.0;
  // The function's value, fraction included.
  return function->getValue(x);
}

KivNum count(KivAlgorithmI* algorithm, KivExtractableI* e) {
  auto* expression = static_cast<KivCountCollectedMapI*>(e);
  KivIntExprI* valueExpression = expression->getValue();
  if (!valueExpression) throw KivWrongUsage("count (all...) ... wrong value expression");
  // The value is computed before the variables are collected, so a failure here ends the hook
  // before an array or aggregate exists.
  const auto value = static_cast<KivInt>(valueExpression->eval(algorithm));
  return aggregateOfVars(algorithm, expression->getCollectedMap(),
                         [&](const KivIntExprArray& vars) { return KivCount(vars, value); });
}

KivNum countDifferent(KivAlgorithmI* algorithm, KivExtractableI* map) {
  return aggregateOfVars(algorithm, mapOf(map), [](const KivIntExprArray& vars) { return KivCountDifferent(vars); });
}

KivNum standardDeviation(KivAlgorithmI* algorithm, KivExtractableI* e) {
  return aggregateOfVars(algorithm, mapOf(e), [](const KivIntExprArray& vars) { return KivStandardDeviation(vars); });
}

KivNum sequenceValue(KivAlgorithmI* algorithm, KivExtractableI* e) {
  auto* expression = static_cast<KivAdvSequenceExprI*>(e);
  intervalFromSolution(algorithm, expression->getInterval(), expression->getLastValue(), expression->getAbsentValue(),
                       true);
}

KivNum cumulHeight(KivAlgorithmI* algorithm, KivExtractableI* e) {
  auto* expression = static_cast<KivAdvCumulHeightExprI*>(e);
  // The absent value is evaluated ahead of the function check, so its failure is reported first.
  // The null operands passed on below keep it from being evaluated twice.
  if (auto* solver = dynamic_cast<KivCPI*>(algorithm); solver && expression->getAbsentValue())
    (void)KivCPQELHelperI(solver).evalInt(expression->getAbsentValue());
  if (!expression->getFunction()) throw KivWrongUsage("No cumul function.");
  intervalFromSolution(algorithm, expression->getInterval(), nullptr, nullptr, false);
}

}  // namespace KivCPQelEval

// Replaces the eleven hooks together, holding the lock until the function returns. The extractor's
// constructor calls this before it prepares its solver.
void KivCPReplaceQelHooks() {
  // The hooks are process-wide: solvers prepared on two threads at once write them one at a time.
  KivEnvMutexLock lock(KivGetGlobalEnvMutex());
  KivIntervalVarExprI::Evaluator = &KivCPQelEval::intervalValue;
  KivIntervalVarEvalI::Evaluator = &KivCPQelEval::functionAtInterval;
  KivOverlapVarExprI::Evaluator = &KivCPQelEval::overlapVar;
  KivOverlapConstExprI::Evaluator = &KivCPQelEval::overlapConst;
  KivCumulMinMaxExprI::Evaluator = &KivCPQelEval::cumulExtreme;
  KivAdvExprPiecewiseLinearI::Evaluator = &KivCPQelEval::piecewiseLinear;
  KivCountCollectedMapI::EvalHook = &KivCPQelEval::count;
  KivCPQelCountDifferentHook = &KivCPQelEval::countDifferent;
  KivStandardDeviationCollectedMapI::EvalHook = &KivCPQelEval::standardDeviation;
  KivAdvSequenceExprI::EvalHook = &KivCPQelEval::sequenceValue;
  KivAdvCumulHeightExprI::EvalHook = &KivCPQelEval::cumulHeight;
}
