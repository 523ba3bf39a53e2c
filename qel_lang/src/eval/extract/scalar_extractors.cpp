/*
 * Builds the evaluator nodes of the model and of its scalar expressions. An extractor obtains its
 * operands' nodes through the helpers at the top, which also check that they are numeric, and then
 * makes a node over them. For minima and maxima the choice between an integer and a float node
 * follows from the operand nodes, not from the model class. Some rows of the table also carry an
 * operand order that describes what the extractor asks for and when it stops, so an extractor and
 * its order have to be changed together.
 */
#include "scalar_extractors.h"

#include "../eval_nodes.h"
#include "../nodes/float_nodes.h"
#include "../nodes/int_nodes.h"
#include "../nodes/model_node.h"
#include "../nodes/solution_value_nodes.h"
#include "extractor_entries.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/array_functions.h"
#include "kiv/collection_operators.h"
#include "kiv/generator.h"
#include "kiv/map_item_expr.h"
#include "kiv/model.h"
#include "kiv/number.h"
#include "kiv/numeric_functions.h"
#include "kiv/random_expr.h"
#include "kiv/solution_value_expr.h"
#include "kiv/symbol_comparison.h"
#include "kiv/tuple_set_expr.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Hands back what the evaluator holds after the extraction without checking it; callers that need
// a numeric node go through the next helper.
KivEvalExprI* scalarExtractorsNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  evaluator->extractOne(operand);
  return evaluator->getEvalExpr(operand);
}

// The node of an operand that must be numeric (an integer one when `integer`); ExtractFailure
// naming the owner otherwise.
KivEvalNumExprI* scalarExtractorsNumNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand,
                                           KivExtractableI* owner, bool integer = false) {
  KivEvalNumExprI* node = KivEvalAsNum(scalarExtractorsNodeOf(evaluator, operand));
  // With integer left false a float node passes; with it true a float node is refused rather than
  // rounded.
  if (node == nullptr || (integer && !node->isInt())) throw KivAlgorithm::ExtractFailure(owner->getClassName());
  return node;
}

// The cast rests on the integer check asked for by the last argument: a numeric node that reports
// isInt is treated as a KivEvalIntExprI throughout these extractors.
KivEvalIntExprI* intNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand, KivExtractableI* owner) {
  return static_cast<KivEvalIntExprI*>(scalarExtractorsNumNodeOf(evaluator, operand, owner, true));
}

// The model: its members' nodes in the model's order; the first member that cannot be extracted
// ends the extraction.
KivEvalExprI* extractKivModelI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Made before its members' nodes, unlike the other nodes here, because members are appended to
  // it one at a time as they are extracted.
  auto* node = evaluator->makeNode<KivEvalModelI>(evaluator, extractable);
  for (auto* m = static_cast<KivModelI*>(extractable)->getMembers().getFirst(); m != nullptr; m = m->next)
    node->appendNode(scalarExtractorsNodeOf(evaluator, m->member));
  return node;
}

KivEvalExprI* extractKivIntAbsI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // There is no float variant: an operand with a float node raises ExtractFailure.
  KivEvalIntExprI* x = intNodeOf(evaluator, static_cast<KivIntAbsI*>(extractable)->getExpr(), extractable);
  return evaluator->makeNode<KivEvalIntAbsI>(evaluator, extractable, x);
}

// min(x, y), max(x, y): integer nodes over two integer operands, float nodes otherwise.
template <class Class, class IntNode, class FloatNode>
KivEvalExprI* extractExtremum(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<Class*>(extractable);
  // Left comes before right in separate statements, and a left operand that is not numeric throws
  // before the right one is asked for. ExtremumOrder states this same sequence for the table.
  KivEvalNumExprI* x = scalarExtractorsNumNodeOf(evaluator, e->getLeft(), extractable);
  KivEvalNumExprI* y = scalarExtractorsNumNodeOf(evaluator, e->getRight(), extractable);
  // The nodes decide: a KivNumMinI over two integer nodes becomes a KivEvalIntMinI, while one
  // float operand is enough to give a KivEvalFloatMinI.
  if (x->isInt() && y->isInt())
    return evaluator->makeNode<IntNode>(evaluator, extractable, static_cast<KivEvalIntExprI*>(x),
                                        static_cast<KivEvalIntExprI*>(y));
  return evaluator->makeNode<FloatNode>(evaluator, extractable, x, y);
}

// min(x, c), max(x, c): an integer node when x is integer and c a whole number.
template <class Class, class IntNode, class FloatNode>
KivEvalExprI* extractExtremumCst(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* e = static_cast<Class*>(extractable);
  KivEvalNumExprI* x = scalarExtractorsNumNodeOf(evaluator, e->getExpr(), extractable);
  // Widened to KivNum so that the integer and the numeric classes share the test below.
  auto c = static_cast<KivNum>(e->getValue());
  // The constant is cast only after the exactness test, so no fraction is lost. With an integer x,
  // a constant 3.0 gives an integer node over the constant 3, and 2.5 gives a float node; a float
  // x gives a float node whatever the constant is.
  if (x->isInt() && KivIsExactInteger(c))
    return evaluator->makeNode<IntNode>(evaluator, extractable, static_cast<KivEvalIntExprI*>(x),
                                        evaluator->makeIntConst(static_cast<KivInt>(c)));
  return evaluator->makeNode<FloatNode>(evaluator, extractable, x, evaluator->makeFloatConst(c));
}

KivEvalExprI* extractKivIntRandomExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalIntExprI* bound = intNodeOf(evaluator, static_cast<KivIntRandomExprI*>(extractable)->getBound(), extractable);
  return evaluator->makeNode<KivEvalIntRandomExprI>(evaluator, extractable, bound);
}

// A map item standing for an expression: the expression's node.
template <class Class>
KivEvalExprI* extractDExpr(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // No node is made for the item itself: it shares the node of its expression, and the result is
  // not checked for being numeric.
  return scalarExtractorsNodeOf(evaluator, static_cast<Class*>(extractable)->getExpr());
}

template <class Node>
KivEvalExprI* extractSolutionValue(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The constraint or variable asked about may have ended with the extraction that made it.
  KivNumExprI* argument = static_cast<KivSolutionValueExprI*>(extractable)->getArgument();
  // Stops here so that a null argument is not passed on to extraction.
  if (argument == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  // The operand may be an integer or a float node, and Node alone decides which solution value is
  // read from it.
  KivEvalNumExprI* operand = scalarExtractorsNumNodeOf(evaluator, argument, extractable);
  return evaluator->makeNode<Node>(evaluator, extractable, operand);
}

// Classes of which no object is made: their entries are never consulted.
KivEvalExprI* extractNothing(KivQelModelEvaluatorI*, KivExtractableI*) { return nullptr; }

// ---- the order in which the builds above ask for their operands ---------------------------------

template <class Class>
constexpr KivOperandOrder ExtremumOrder{&KivLeftRight<Class>, &KivStopAfterFailing<&KivIsNumNode>};

// The function of a row casts its argument to a fixed class without testing it, so the type index
// of the row must belong to that class. Rows without a third field leave the operand order at its
// default.
constinit const KivExtractorEntry ScalarEntries[] = {
    {&KivModelI::GetTypeIndex, &extractKivModelI},
    {&KivIntAbsI::GetTypeIndex, &extractKivIntAbsI, &KivOneOperandOrder<KivIntAbsI>},
    {&KivIntMinI::GetTypeIndex, &extractExtremum<KivIntMinI, KivEvalIntMinI, KivEvalFloatMinI>,
     &ExtremumOrder<KivIntMinI>},
    {&KivIntMaxI::GetTypeIndex, &extractExtremum<KivIntMaxI, KivEvalIntMaxI, KivEvalFloatMaxI>,
     &ExtremumOrder<KivIntMaxI>},
    {&KivNumMinI::GetTypeIndex, &extractExtremum<KivNumMinI, KivEvalIntMinI, KivEvalFloatMinI>,
     &ExtremumOrder<KivNumMinI>},
    {&KivNumMaxI::GetTypeIndex, &extractExtremum<KivNumMaxI, KivEvalIntMaxI, KivEvalFloatMaxI>,
     &ExtremumOrder<KivNumMaxI>},
    {&KivIntMinCstI::GetTypeIndex, &extractExtremumCst<KivIntMinCstI, KivEvalIntMinI, KivEvalFloatMinI>,
     &KivOneOperandOrder<KivIntMinCstI>},
    {&KivIntMaxCstI::GetTypeIndex, &extractExtremumCst<KivIntMaxCstI, KivEvalIntMaxI, KivEvalFloatMaxI>,
     &KivOneOperandOrder<KivIntMaxCstI>},
    {&KivNumMinCstI::GetTypeIndex, &extractExtremumCst<KivNumMinCstI, KivEvalIntMinI, KivEvalFloatMinI>,
     &KivOneOperandOrder<KivNumMinCstI>},
    {&KivNumMaxCstI::GetTypeIndex, &extractExtremumCst<KivNumMaxCstI, KivEvalIntMaxI, KivEvalFloatMaxI>,
     &KivOneOperandOrder<KivNumMaxCstI>},
    {&KivIntRandomExprI::GetTypeIndex, &extractKivIntRandomExprI},
    {&KivIntDExprI::GetTypeIndex, &extractDExpr<KivIntDExprI>, &KivOneOperandOrder<KivIntDExprI>},
    {&KivNumDExprI::GetTypeIndex, &extractDExpr<KivNumDExprI>, &KivOneOperandOrder<KivNumDExprI>},
    {&KivDualExprI::GetTypeIndex, &extractSolutionValue<KivEvalDualExprI>},
    {&KivSlackExprI::GetTypeIndex, &extractSolutionValue<KivEvalSlackExprI>},
    {&KivReducedCostExprI::GetTypeIndex, &extractSolutionValue<KivEvalReducedCostExprI>},
    {&KivAggregatePointsPwlExprI::GetTypeIndex, &extractNothing},
    {&KivIntCollectionGeneratorI::GetTypeIndex, &extractNothing},
    {&KivNumCollectionGeneratorI::GetTypeIndex, &extractNothing},
    {&KivSymbolCollectionGeneratorI::GetTypeIndex, &extractNothing},
    {&KivTupleSetGeneratorI::GetTypeIndex, &extractNothing},
    {&KivIntCollectionMinI::GetTypeIndex, &extractNothing},
    {&KivIntCollectionMaxI::GetTypeIndex, &extractNothing},
    {&KivNumCollectionMinI::GetTypeIndex, &extractNothing},
    {&KivNumCollectionMaxI::GetTypeIndex, &extractNothing},
    {&KivIntExprArrayElementI::GetTypeIndex, &extractNothing},
};

}  // namespace

void KivRegisterScalarExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, ScalarEntries);
}

// A view of the static table, not a copy, so it stays valid as long as the program runs.
std::span<const KivExtractorEntry> KivScalarExtractorEntries() { return ScalarEntries; }
