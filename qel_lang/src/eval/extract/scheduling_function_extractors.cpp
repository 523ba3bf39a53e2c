/*
 * Turns state functions, piecewise and step functions, and values measured on intervals into the
 * nodes that evaluate them. An extractor casts the generic extractable to its concrete class where
 * it needs operands, has the evaluator extract them, and hands their nodes to makeNode, so an
 * operand's node exists before the node that points to it. Small helpers fetch the nodes and
 * differ in how they treat a null operand or a node of the wrong class. The table near the end
 * ties type indexes to extractors for registration; readings of state functions stay outside it
 * and are reached by a direct call.
 */
#include "scheduling_function_extractors.h"

#include <vector>

#include "../eval_nodes.h"
#include "../nodes/interval_value_nodes.h"
#include "../nodes/piecewise_function_nodes.h"
#include "../nodes/state_function_nodes.h"
#include "extractor_entries.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/comprehension.h"
#include "kiv/exception.h"
#include "kiv/generator.h"
#include "kiv/scheduling/adv_cumul_constraints.h"
#include "kiv/scheduling/adv_functions.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/piecewise_function.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The latest end of the interval domain, excluded: 2^52 - 1.
constexpr KivInt WindowEnd = KivEvalIntervalMax + 1;

// A null operand is a KivWrongUsage, while an operand whose node is missing or of another class is
// an ExtractFailure that names the owner, not the operand. dynamic_cast turns a null node into
// null, so one test covers both of the latter cases.
template <class Node>
Node* nodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand, KivExtractableI* owner) {
  if (operand == nullptr) throw KivWrongUsage("ASSERT FAILED: ");
  evaluator->extractOne(operand);
  auto* node = dynamic_cast<Node*>(evaluator->getEvalExpr(operand));
  if (node == nullptr) throw KivAlgorithm::ExtractFailure(owner->getClassName());
  return node;
}

// The operand must not be null: callers with an optional one, such as the maximum of a state range
// or the argument of a reading, test it before they call.
KivEvalIntExprI* schedulingFunctionIntNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  evaluator->extractOne(operand);
  return evaluator->getIntEvalExpr(operand);
}

// A null operand is legal here and yields a null node, so optional parts such as X0, Y0 or a last
// slope reach makeNode as null pointers. A present operand without a numeric node is the failure
// case, reported under the owner's class name.
KivEvalNumExprI* schedulingFunctionNumNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand,
                                             KivExtractableI* owner) {
  if (operand == nullptr) return nullptr;
  evaluator->extractOne(operand);
  KivEvalNumExprI* node = KivEvalAsNum(evaluator->getEvalExpr(operand));
  if (node == nullptr) throw KivAlgorithm::ExtractFailure(owner->getClassName());
  return node;
}

// ---- state functions ------------------------------------------------------------------------------

KivEvalExprI* extractStateFunction(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalStateFunctionI>(evaluator, extractable);
}

KivEvalExprI* extractStateRange(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* range = static_cast<KivAdvStateRangeI*>(extractable);
  KivEvalIntExprI* low = schedulingFunctionIntNodeOf(evaluator, range->getMin());
  // Without a maximum the same node serves as both bounds: a minimum of 5 alone gives the range 5
  // to 5.
  KivEvalIntExprI* high = range->getMax() != nullptr ? schedulingFunctionIntNodeOf(evaluator, range->getMax()) : low;
  return evaluator->makeNode<KivEvalAdvStateRangeI>(evaluator, extractable, low, high);
}

KivEvalExprI* extractStateAlignment(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* alignment = static_cast<KivAdvStateAlignmentI*>(extractable);
  // Both ends are extracted inside the argument list, and C++ leaves the evaluation order of
  // arguments open, so neither extraction may count on the other having run.
  return evaluator->makeNode<KivEvalAdvStateAlignmentI>(
      evaluator, extractable, schedulingFunctionIntNodeOf(evaluator, alignment->getAlignStart()),
      schedulingFunctionIntNodeOf(evaluator, alignment->getAlignEnd()));
}

// The state condition over the interval node, with the nodes of the function and of the companions.
KivEvalExprI* stateAlways(KivQelModelEvaluatorI* evaluator, KivAdvStateAlwaysI* ct, KivEvalIntervalExprI* interval) {
  // The function is mandatory, as nodeOf throws on null. The range and the alignment are optional,
  // hence the null tests before those calls: without them a condition that has no range would end
  // in KivWrongUsage instead of passing a null range on.
  auto* function = nodeOf<KivEvalStateFunctionExprI>(evaluator, ct->getFunction(), ct);
  KivEvalAdvStateRangeI* range =
      ct->getRange() != nullptr ? nodeOf<KivEvalAdvStateRangeI>(evaluator, ct->getRange(), ct) : nullptr;
  KivEvalAdvStateAlignmentI* alignment =
      ct->getAlignment() != nullptr ? nodeOf<KivEvalAdvStateAlignmentI>(evaluator, ct->getAlignment(), ct) : nullptr;
  return evaluator->makeNode<KivEvalAdvStateAlwaysI>(evaluator, ct, function, interval, range, alignment);
}

// The window must lie in the interval domain and must not end before it starts.
KivEvalExprI* extractStateAlwaysConst(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* ct = static_cast<KivAdvStateAlwaysConstI*>(extractable);
  KivEvalIntExprI* start = schedulingFunctionIntNodeOf(evaluator, ct->getStart());
  KivEvalIntExprI* end = schedulingFunctionIntNodeOf(evaluator, ct->getEnd());
  start->isBound();
  end->isBound();
  // Looks at the largest value the start can take, so the window is refused only if even that lies
  // below the domain. A start of exactly -KivEvalIntervalMax is accepted.
  if (start->getIntMax() < -KivEvalIntervalMax)
    throw KivInvalidExpression(extractable, KivQelObject(ct->getStart()), KivQelObject(KivInt{0}), 9);
  // Compares the latest end with the earliest start, so only windows that no pair of values could
  // satisfy are refused. With a start in 10 to 20, an end in 5 to 8 fails because 8 < 10, whereas
  // an end in 5 to 12 passes. Equal bounds pass too, which allows an empty window.
  if (end->getIntMax() < start->getIntMin())
    throw KivInvalidExpression(extractable, KivQelObject(ct->getStart()), KivQelObject(ct->getEnd()), 8);
  // WindowEnd is KivEvalIntervalMax + 1, so an end whose smallest value is KivEvalIntervalMax
  // still passes and the next integer is refused.
  if (end->getIntMin() >= WindowEnd)
    throw KivInvalidExpression(extractable, KivQelObject(ct->getEnd()), KivQelObject(KivInt{0}), 9);
  // The checked bounds become a constant interval node, which lets stateAlways treat a fixed
  // window and an interval variable alike.
  auto* window = evaluator->makeNode<KivEvalIntervalConstExprI>(evaluator, start, end);
  return stateAlways(evaluator, ct, window);
}

KivEvalExprI* extractStateAlwaysVar(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* ct = static_cast<KivAdvStateAlwaysVarI*>(extractable);
  // The interval operand is resolved before stateAlways starts, so an unusable interval is
  // reported before the function, the range or the alignment is looked at.
  return stateAlways(evaluator, ct, KivEvalIntervalOperand(evaluator, ct->getInterval()));
}

// ---- piecewise and step functions -----------------------------------------------------------------

KivEvalExprI* extractPiecewiseFunction(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalAdvPiecewiseFunctionI>(evaluator, extractable);
}

// An array handle without an implementation counts as empty and gives an empty vector; its size is
// not asked for. A null element stays in the result as a null pointer, which keeps node i matched
// to expression i.
std::vector<KivEvalNumExprI*> nodesOf(KivQelModelEvaluatorI* evaluator, const KivNumExprArray& expressions,
                                      KivExtractableI* owner) {
  std::vector<KivEvalNumExprI*> nodes;
  const KivInt n = expressions.getImpl() != nullptr ? expressions.getSize() : 0;
  for (KivInt i = 0; i < n; ++i)
    nodes.push_back(schedulingFunctionNumNodeOf(evaluator, expressions[i].getImpl(), owner));
  return nodes;
}

KivEvalExprI* extractPiecewiseExprFunction(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* f = static_cast<KivAdvPiecewiseExprFunctionI*>(extractable);
  std::vector<KivEvalNumExprI*> points = nodesOf(evaluator, f->getX(), extractable);
  std::vector<KivEvalNumExprI*> slopes = nodesOf(evaluator, f->getY(), extractable);
  KivEvalNumExprI* x0 = schedulingFunctionNumNodeOf(evaluator, f->getX0(), extractable);
  KivEvalNumExprI* y0 = schedulingFunctionNumNodeOf(evaluator, f->getY0(), extractable);
  // X0 and Y0 may each be null at this point. The two vectors are moved into the call and must not
  // be read after it.
  return evaluator->makeNode<KivEvalAdvPiecewiseExprFunctionI>(evaluator, extractable, std::move(points),
                                                               std::move(slopes), x0, y0);
}

// The comprehension node of an aggregate; a filter refused there is reported for the aggregate.
KivEvalComprehensionI* generatorsOf(KivQelModelEvaluatorI* evaluator, KivAggregateSegmentedFunctionI* f) {
  try {
    evaluator->extractOne(f->getGenerators());
  } catch (const KivGenerator::InvalidFilter& error) {
    // The caught error is a const reference, so the aggregate is set as the scope on a copy, and
    // that copy is thrown in place of the original. Exceptions of other types pass through
    // unchanged.
    KivGenerator::InvalidFilter copy(error);
    copy.setScope(f);
    throw copy;
  }
  KivEvalExprI* node = evaluator->getEvalExpr(f->getGenerators());
  // This test is what makes the static_cast below valid; a missing node and a node of another
  // class fail alike.
  if (node == nullptr || !node->isType(KivEvalComprehensionI::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(f->getClassName());
  return static_cast<KivEvalComprehensionI*>(node);
}

// The bodies, extracted with the generators in scope.
void extractBodies(KivQelModelEvaluatorI* evaluator, KivEvalComprehensionI* generators,
                   KivAggregateSegmentedFunctionI* f) {
  // The bracket is a named object so that it lives to the end of the function; an unnamed
  // temporary would end with its own statement, before either body is extracted.
  const KivEvalGeneratorBracket bracket(evaluator, generators);
  // The returned nodes are dropped here, since this pass is about extracting the bodies while the
  // bracket is alive. The aggregate extractors fetch the nodes again through the same helper once
  // the bracket is gone.
  schedulingFunctionNumNodeOf(evaluator, f->getX(), f);
  schedulingFunctionNumNodeOf(evaluator, f->getY(), f);
}

KivEvalExprI* extractAggregatePiecewise(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* f = static_cast<KivAggregatePiecewiseFunctionI*>(extractable);
  // The order of the steps is fixed: the bracket in extractBodies needs the comprehension node,
  // and the bodies have to be extracted under that bracket before their nodes are fetched for
  // makeNode.
  KivEvalComprehensionI* generators = generatorsOf(evaluator, f);
  extractBodies(evaluator, generators, f);
  // The last slope, X0 and Y0 are extracted here for this aggregate after the bracket has closed,
  // so they are handled outside the generators' scope, unlike X and Y. A null one is passed on as
  // a null node.
  return evaluator->makeNode<KivEvalAggregatePiecewiseFunctionI>(
      evaluator, extractable, generators, schedulingFunctionNumNodeOf(evaluator, f->getX(), f),
      schedulingFunctionNumNodeOf(evaluator, f->getY(), f),
      schedulingFunctionNumNodeOf(evaluator, f->getLastSlope(), f),
      schedulingFunctionNumNodeOf(evaluator, f->getX0(), f), schedulingFunctionNumNodeOf(evaluator, f->getY0(), f));
}

KivEvalExprI* extractAggregateStep(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* f = static_cast<KivAggregateStepFunctionI*>(extractable);
  KivEvalComprehensionI* generators = generatorsOf(evaluator, f);
  extractBodies(evaluator, generators, f);
  // Follows the same sequence as the piecewise aggregate, with a last value in place of the last
  // slope and without X0 and Y0.
  return evaluator->makeNode<KivEvalAggregateStepFunctionI>(
      evaluator, extractable, generators, schedulingFunctionNumNodeOf(evaluator, f->getX(), f),
      schedulingFunctionNumNodeOf(evaluator, f->getY(), f),
      schedulingFunctionNumNodeOf(evaluator, f->getLastValue(), f));
}

KivEvalExprI* extractConditionalPiecewise(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* f = static_cast<KivConditionalPiecewiseFunctionExprI*>(extractable);
  // Both branches are extracted whatever the condition's value, and nodeOf demands that each one
  // exists and has a piecewise function node.
  return evaluator->makeNode<KivEvalConditionalPiecewiseFunctionExprI>(
      evaluator, extractable, schedulingFunctionIntNodeOf(evaluator, f->getCondition()),
      nodeOf<KivEvalAdvPiecewiseFunctionExprI>(evaluator, f->getThen(), f),
      nodeOf<KivEvalAdvPiecewiseFunctionExprI>(evaluator, f->getElse(), f));
}

// ---- values measured on intervals -----------------------------------------------------------------

// An integer operand given as an expression or, without one, as a number.
KivEvalIntExprI* intOrConstant(KivQelModelEvaluatorI* evaluator, KivExtractableI* expression, KivInt number) {
  // The expression wins when there is one, and the number is then ignored. With no expression and
  // the number 3, the operand is the constant node for 3.
  return expression != nullptr ? schedulingFunctionIntNodeOf(evaluator, expression) : evaluator->makeIntConst(number);
}

KivEvalExprI* extractIntervalEval(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivIntervalVarEvalI*>(extractable);
  KivEvalIntervalExprI* interval = KivEvalIntervalOperand(evaluator, e->getInterval());
  // Stays null when there is no function expression; the function object is handed to the node
  // beside it in either case.
  KivEvalAdvPiecewiseFunctionExprI* function = nullptr;
  if (e->getFunctionExpr() != nullptr) {
    evaluator->extractOne(e->getFunctionExpr());
    function = dynamic_cast<KivEvalAdvPiecewiseFunctionExprI*>(evaluator->getEvalExpr(e->getFunctionExpr()));
    // A node of the wrong class raises KivWrongUsage here, not the ExtractFailure that nodeOf
    // would raise, so a switch to nodeOf would change the exception callers see.
    if (function == nullptr) throw KivWrongUsage("ASSERT FAILED: wrong dynamic cast");
  }
  // The null test is needed because the numeric helper would turn a missing expression into a null
  // node, and the stored number would be lost.
  KivEvalNumExprI* absent = e->getAbsentExpr() != nullptr
                                ? schedulingFunctionNumNodeOf(evaluator, e->getAbsentExpr(), e)
                                : evaluator->makeFloatConst(e->getAbsentValue());
  return evaluator->makeNode<KivEvalIntervalVarEvalExprI>(evaluator, extractable, e->getKind(), interval,
                                                          e->getFunctionObject(), function, absent);
}

KivEvalExprI* extractOverlapOfIntervals(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivOverlapVarExprI*>(extractable);
  return evaluator->makeNode<KivEvalOverlapExprI>(evaluator, extractable,
                                                  KivEvalIntervalOperand(evaluator, e->getInterval()),
                                                  KivEvalIntervalOperand(evaluator, e->getSecond()),
                                                  intOrConstant(evaluator, e->getAbsentExpr(), e->getAbsentValue()));
}

KivEvalExprI* extractOverlapOfWindow(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivOverlapConstExprI*>(extractable);
  KivEvalIntervalExprI* interval = KivEvalIntervalOperand(evaluator, e->getInterval());
  // The window is wrapped as a constant interval, so a fixed window and a second interval variable
  // end up in the same KivEvalOverlapExprI. Its ends are resolved independently: a start given by
  // an expression may go with an end given as the number 100.
  auto* window = evaluator->makeNode<KivEvalIntervalConstExprI>(
      evaluator, intOrConstant(evaluator, e->getStartExpr(), e->getStartValue()),
      intOrConstant(evaluator, e->getEndExpr(), e->getEndValue()));
  return evaluator->makeNode<KivEvalOverlapExprI>(evaluator, extractable, interval, window,
                                                  intOrConstant(evaluator, e->getAbsentExpr(), e->getAbsentValue()));
}

// An entry must pair a type index with the extractor written for that very class: the extractors
// that read operands downcast with static_cast, so a mismatched pair would compile and then read
// the object as something it is not. constinit guarantees that the table is filled before dynamic
// initialisers run.
constinit const KivExtractorEntry schedulingFunctionEntries[] = {
    {&KivStateFunctionI::GetTypeIndex, &extractStateFunction},
    {&KivAdvStateRangeI::GetTypeIndex, &extractStateRange},
    {&KivAdvStateAlignmentI::GetTypeIndex, &extractStateAlignment},
    {&KivAdvStateAlwaysConstI::GetTypeIndex, &extractStateAlwaysConst},
    {&KivAdvStateAlwaysVarI::GetTypeIndex, &extractStateAlwaysVar},
    {&KivAdvPiecewiseFunctionI::GetTypeIndex, &extractPiecewiseFunction},
    {&KivAdvPiecewiseExprFunctionI::GetTypeIndex, &extractPiecewiseExprFunction},
    {&KivAggregatePiecewiseFunctionI::GetTypeIndex, &extractAggregatePiecewise},
    {&KivAggregateStepFunctionI::GetTypeIndex, &extractAggregateStep},
    {&KivConditionalPiecewiseFunctionExprI::GetTypeIndex, &extractConditionalPiecewise},
    {&KivIntervalVarEvalI::GetTypeIndex, &extractIntervalEval},
    {&KivOverlapVarExprI::GetTypeIndex, &extractOverlapOfIntervals},
    {&KivOverlapConstExprI::GetTypeIndex, &extractOverlapOfWindow},
};

}  // namespace

// The cast is unchecked, so the caller must pass a real KivSegmentFunctionValueExprI. A function
// whose node is not a state function's ends in ExtractFailure; a reading without an argument is
// allowed and passes a null argument node on.
KivEvalExprI* KivExtractStateFunctionReading(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<KivSegmentFunctionValueExprI*>(extractable);
  KivEvalStateFunctionExprI* function = nodeOf<KivEvalStateFunctionExprI>(evaluator, e->getFunction(), e);
  KivEvalIntExprI* argument =
      e->getArgument() != nullptr ? schedulingFunctionIntNodeOf(evaluator, e->getArgument()) : nullptr;
  return evaluator->makeNode<KivEvalStateFunctionValueExprI>(evaluator, extractable, function, argument);
}

// A further kind of extractable is added through an entry in the table, with no change here.
void KivRegisterSchedulingFunctionExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, schedulingFunctionEntries);
}
