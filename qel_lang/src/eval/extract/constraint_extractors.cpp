/*
 * Builds the evaluation nodes of constraints: comparisons, ranges, logical connectives, symbol and
 * tuple comparisons, conditionals and aggregates. A builder has the evaluator extract its
 * operands, then returns a constant, an operand's own node, a specialised node over the operands'
 * nodes, or a computed node when an operand has no node of the wanted kind; the symbol, tuple and
 * aggregate builders throw an extraction failure in that last case. Beside the builders stand
 * operand orders, which list the operands in the sequence the builder asks for them and say when
 * to stop. The two must be changed together. A table ties each extractable type to its builder
 * and, for many, to its order.
 */
#include "constraint_extractors.h"

#include <cmath>
#include <vector>

#include "../eval_nodes.h"
#include "../nodes/constraint_nodes.h"
#include "../nodes/float_nodes.h"
#include "extractor_entries.h"
#include "kiv/aggregate.h"
#include "kiv/any_expr.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/constraint.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/model.h"
#include "kiv/range_constraint.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/sos.h"
#include "kiv/symbol_comparison.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The result may be null, so callers test it or pass it through one of the null-tolerant casts
// below.
KivEvalExprI* constraintExtractorsNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  evaluator->extractOne(operand);
  return evaluator->getEvalExpr(operand);
}

// Null stands both for a missing node and for one that is not integer, so one test on the result
// covers the two cases.
KivEvalIntExprI* asInt(KivEvalExprI* node) {
  return node != nullptr && node->isInt() ? static_cast<KivEvalIntExprI*>(node) : nullptr;
}

KivEvalConstraintI* asConstraint(KivEvalExprI* node) {
  return node != nullptr && node->isConstraint() ? static_cast<KivEvalConstraintI*>(node) : nullptr;
}

// The fallback node receives only the extractable and none of the operands' nodes, so it can be
// made even when an operand's extraction gave nothing usable.
KivEvalExprI* computed(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalComputedConstraint>(evaluator, extractable);
}

// Returns the evaluator's own true or false node; no node is made for the extractable that folded
// to it.
KivEvalConstraintI* constant(KivQelModelEvaluatorI* evaluator, bool value) {
  return value ? evaluator->getTrueConstraint() : evaluator->getFalseConstraint();
}

// A float linear term that is one unit term alone stands for that term.
KivExtractableI* simplified(KivExtractableI* operand) {
  // Whatever is returned here is what gets extracted, so the operand orders further down apply
  // this same function.
  if (!operand->isType(KivNumLinTermI::GetTypeInfo())) return operand;
  auto* term = static_cast<KivNumLinTermI*>(operand);
  // A nonzero constant or a term outside the unit lists means the sum is more than one bare
  // expression: x + 1 is kept whole.
  if (term->getConstant() != 0 || term->getFirstTerm() != nullptr) return operand;
  KivExtractableI* single = nullptr;
  KivInt count = 0;
  // The walk visits every unit term, so after it the pointer holds the last one seen and means
  // something only when the count is 1. For x + y the count is 2 and the whole term is returned;
  // for an empty term it is 0, and the null pointer is never handed out.
  KivForEachUnitTerm(term->getLists(), [&](KivNumExprI* expr) {
    single = expr;
    ++count;
  });
  return count == 1 ? single : operand;
}

KivEvalNumExprI* numNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  return KivEvalAsNum(constraintExtractorsNodeOf(evaluator, operand));
}

enum class Comparison { Eq, Le, Ge, LT, GT };

// Compares without tolerance. It is called once both sides are known constants, with each side's
// minimum as its value: 3 and 3 hold for Le and Ge but not for LT or GT.
bool holds(Comparison op, KivNum a, KivNum b) {
  switch (op) {
    case Comparison::Eq:
      return a == b;
    case Comparison::Le:
      return a <= b;
    case Comparison::Ge:
      return a >= b;
    case Comparison::LT:
      return a < b;
    case Comparison::GT:
      return a > b;
  }
  // The switch covers every enumerator, so this is reached only by a value outside the
  // enumeration.
  return false;
}

// A constant integer node beyond +-(2^53-1) compared with an expression over data: the comparison
// is made on the exact integers, not through a range's float bounds.
bool isWideOverData(KivEvalIntExprI* constant, KivExtractableI* other) {
  // The node must be non-null and constant, since its minimum is taken as its value. The bounds
  // are strict: 2^53 - 1 still goes through a range, 2^53 does not. An expression with a decision
  // variable answers false whatever the size of the constant.
  const KivInt k = constant->getIntMin();
  return (k > KivEvalIntMax || k < -KivEvalIntMax) && !other->hasDecisionVar();
}

// Comparisons of two numeric operands: integer nodes when both sides are integer, float nodes
// otherwise; a constant side makes a range. Other operands are computed through the comparison's
// own evaluation.
template <Comparison Op>
KivEvalExprI* extractComparison(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The cast relies on the table at the end, which registers this template only for the five
  // numeric comparisons.
  auto* comparison = static_cast<KivBinaryNumConstraintI*>(extractable);
  KivExtractableI* xe = simplified(comparison->getLeft());
  KivExtractableI* ye = simplified(comparison->getRight());
  KivEvalNumExprI* x = numNodeOf(evaluator, xe);
  // The right side is extracted only when the left one is numeric. A null y therefore covers a
  // failure on either side, and a single test sends both to the computed node.
  KivEvalNumExprI* y = x == nullptr ? nullptr : numNodeOf(evaluator, ye);
  if (y == nullptr) return computed(evaluator, extractable);
  bool xc = x->isConstant(), yc = y->isConstant();
  // Two constants fold to true or false, for example 3 <= 5 to true. Past this line at most one
  // side is constant, which the branches below rely on.
  if (xc && yc) return constant(evaluator, holds(Op, x->getMin(), y->getMin()));
  KivEvalIntExprI* xi = asInt(x);
  KivEvalIntExprI* yi = asInt(y);
  bool integers = xi != nullptr && yi != nullptr;
  constexpr KivNum Inf = INFINITY;
  if constexpr (Op == Comparison::Eq) {
    if (integers) {
      // An equality with a constant becomes a range whose two bounds coincide: x == 5 is 5 <= x <=
      // 5. Equality is symmetric, so a constant on the left gives the same range on the right
      // operand.
      if (yc)
        return evaluator->makeNode<KivEvalIntRangeI>(evaluator, extractable, xi, yi->getIntMin(), yi->getIntMin());
      if (xc)
        return evaluator->makeNode<KivEvalIntRangeI>(evaluator, extractable, yi, xi->getIntMin(), xi->getIntMin());
      return evaluator->makeNode<KivEvalIntEqI>(evaluator, extractable, xi, yi);
    }
    // Reached when at least one side is not an integer node, so an integer expression compared
    // with 2.5 also lands here, with 2.5 as both bounds.
    if (yc) return evaluator->makeNode<KivEvalFloatRangeI>(evaluator, extractable, x, y->getMin(), y->getMin());
    if (xc) return evaluator->makeNode<KivEvalFloatRangeI>(evaluator, extractable, y, x->getMin(), x->getMin());
    return evaluator->makeNode<KivEvalNumEqI>(evaluator, extractable, x, y);
  } else if constexpr (Op == Comparison::Le || Op == Comparison::Ge) {
    // x <= y is y >= x: with one constant side, a bound on the other.
    KivEvalNumExprI* low = Op == Comparison::Le ? x : y;
    // The nodes and their source expressions are swapped together because the range constraint is
    // asked for by expression, not by node. For x >= 3, low is the constant 3 and high is x, which
    // gives the range from 3 to infinity on x.
    KivEvalNumExprI* high = Op == Comparison::Le ? y : x;
    KivExtractableI* lowExpr = Op == Comparison::Le ? xe : ye;
    KivExtractableI* highExpr = Op == Comparison::Le ? ye : xe;
    // The wide constant tests must come before the general range cases: those also accept a wide
    // constant, but take its value through the float minimum instead of the integer one.
    if (integers && low->isConstant() && isWideOverData(asInt(low), highExpr))
      return evaluator->makeNode<KivEvalIntGeCstI>(evaluator, extractable, asInt(high), asInt(low)->getIntMin());
    if (integers && high->isConstant() && isWideOverData(asInt(high), lowExpr))
      return evaluator->makeNode<KivEvalIntLeCstI>(evaluator, extractable, asInt(low), asInt(high)->getIntMin());
    if (low->isConstant()) return evaluator->makeRangeConstraint(extractable, low->getMin(), Inf, highExpr);
    if (high->isConstant()) return evaluator->makeRangeConstraint(extractable, -Inf, high->getMin(), lowExpr);
    // Offset 0 is the plain low <= high; the strict comparisons below use the same node with
    // offset 1.
    if (integers) return evaluator->makeNode<KivEvalIntLeOffsetI>(evaluator, extractable, asInt(low), asInt(high), 0);
    return evaluator->makeNode<KivEvalNumLeI>(evaluator, extractable, low, high);
  } else if constexpr (Op == Comparison::LT) {
    // Over integers x < y is x + 1 <= y: 3 < 4 holds as 4 <= 4, and 4 < 4 fails as 5 <= 4. A
    // constant side gets no range here, it stays an ordinary operand of the node.
    if (integers) return evaluator->makeNode<KivEvalIntLeOffsetI>(evaluator, extractable, xi, yi, 1);
    return evaluator->makeNode<KivEvalNumLTI>(evaluator, extractable, x, y);
  } else {
    // The operands are swapped, since x > y is y + 1 <= x. The float node below keeps them in
    // their written order.
    if (integers) return evaluator->makeNode<KivEvalIntLeOffsetI>(evaluator, extractable, yi, xi, 1);
    return evaluator->makeNode<KivEvalNumGTI>(evaluator, extractable, x, y);
  }
}

// lb <= expr <= ub with two constant bounds.
KivEvalExprI* extractKivRangeI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* range = static_cast<KivRangeI*>(extractable);
  // Crossed bounds, such as 5 and 3, are false whatever the expression is, so it is not even
  // extracted. The operand order of ranges makes the same test.
  if (range->getLB() > range->getUB()) return constant(evaluator, false);
  // The node is only checked for being numeric; the range constraint is then built from the
  // expression itself.
  if (numNodeOf(evaluator, range->getExpr()) == nullptr) return computed(evaluator, extractable);
  return evaluator->makeRangeConstraint(extractable, range->getLB(), range->getUB(), range->getExpr());
}

// Extraction goes lower bound, upper bound, expression, each asked for only when the one before is
// numeric, while the node takes lower, expression, upper. Constants are not folded.
KivEvalExprI* extractKivRangeWithExprBoundsI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* range = static_cast<KivRangeWithExprBoundsI*>(extractable);
  KivExtractableI* lowerExpr = simplified(range->getLowerExpr());
  KivExtractableI* upperExpr = simplified(range->getUpperExpr());
  KivExtractableI* expr = simplified(range->getExpr());
  KivEvalNumExprI* lower = numNodeOf(evaluator, lowerExpr);
  KivEvalNumExprI* upper = lower == nullptr ? nullptr : numNodeOf(evaluator, upperExpr);
  KivEvalNumExprI* x = upper == nullptr ? nullptr : numNodeOf(evaluator, expr);
  if (x == nullptr) return computed(evaluator, extractable);
  // A single non-integer operand among the three is enough to select the float node for all of
  // them.
  if (lower->isInt() && x->isInt() && upper->isInt())
    return evaluator->makeNode<KivEvalIntRangeWithExprBoundsI>(evaluator, extractable, asInt(lower), asInt(x),
                                                               asInt(upper));
  return evaluator->makeNode<KivEvalNumRangeWithExprBoundsI>(evaluator, extractable, lower, x, upper);
}

// Unlike the comparisons, the operands are used as they stand, without reducing a lone unit term.
// Two constants fold, so 2 != 3 is true; one constant side is not treated specially.
KivEvalExprI* extractKivDiffI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* diff = static_cast<KivDiffI*>(extractable);
  KivEvalNumExprI* x = numNodeOf(evaluator, diff->getLeft());
  KivEvalNumExprI* y = x == nullptr ? nullptr : numNodeOf(evaluator, diff->getRight());
  if (y == nullptr) return computed(evaluator, extractable);
  if (x->isConstant() && y->isConstant()) return constant(evaluator, x->getMin() != y->getMin());
  if (x->isInt() && y->isInt()) return evaluator->makeNode<KivEvalIntNeqI>(evaluator, extractable, asInt(x), asInt(y));
  return evaluator->makeNode<KivEvalNumNeqI>(evaluator, extractable, x, y);
}

// Any nonzero truth value counts as true.
KivEvalExprI* extractKivConstConstraintI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return constant(evaluator, static_cast<KivConstConstraintI*>(extractable)->getTruthValue() != 0);
}

// A constant condition gives the chosen branch's node; the other branch is not extracted.
KivEvalExprI* extractKivConditionalConstraintI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* conditional = static_cast<KivConditionalConstraintI*>(extractable);
  KivEvalNumExprI* conditionNode = numNodeOf(evaluator, conditional->getCondition());
  // The condition has to be an integer node; a float one, even if constant, leads to the computed
  // node.
  KivEvalIntExprI* condition = conditionNode == nullptr ? nullptr : asInt(conditionNode);
  if (condition == nullptr) return computed(evaluator, extractable);
  // Only the value 1 selects the then-branch, any other constant the else-branch. The branch's own
  // node is returned, so the conditional itself gets none, unless that branch is no constraint and
  // the whole is computed.
  if (condition->isConstant()) {
    KivEvalConstraintI* branch = asConstraint(constraintExtractorsNodeOf(
        evaluator, condition->getMin() == 1.0 ? conditional->getThen() : conditional->getElse()));
    return branch != nullptr ? branch : computed(evaluator, extractable);
  }
  // With an open condition both branches are needed, but the else-branch is left unextracted when
  // the then-branch already fails.
  KivEvalConstraintI* thenNode = asConstraint(constraintExtractorsNodeOf(evaluator, conditional->getThen()));
  KivEvalConstraintI* elseNode =
      thenNode == nullptr ? nullptr : asConstraint(constraintExtractorsNodeOf(evaluator, conditional->getElse()));
  if (elseNode == nullptr) return computed(evaluator, extractable);
  return evaluator->makeNode<KivEvalConditionalConstraintI>(evaluator, extractable, condition, thenNode, elseNode);
}

// The node of the constraint the variable stands for.
KivEvalExprI* extractKivConstraintIndVarI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Without a constraint the variable is computed. Otherwise the constraint's node is passed on as
  // it is, a null included.
  KivExtractableI* constraint = static_cast<KivConstraintIndVarI*>(extractable)->getConstraint();
  if (constraint == nullptr) return computed(evaluator, extractable);
  return constraintExtractorsNodeOf(evaluator, constraint);
}

// Copies the nodes out of the caller's local vector into memory obtained from the evaluator, so
// the node does not refer to the vector. The extra slot keeps the request above zero bytes for an
// empty list; it is left unset, so the count must be passed along with the array.
KivEvalConstraintI** nodeArray(KivQelModelEvaluatorI* evaluator, const std::vector<KivEvalConstraintI*>& nodes) {
  auto** array = static_cast<KivEvalConstraintI**>(
      evaluator->allocateNodeMemory(sizeof(KivEvalConstraintI*) * (nodes.size() + 1)));
  for (std::size_t i = 0; i < nodes.size(); ++i) array[i] = nodes[i];
  return array;
}

// Constant members are dropped; a false member makes the conjunction false at once.
KivEvalExprI* extractKivAndI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* conjunction = static_cast<KivAndI*>(extractable);
  std::vector<KivEvalConstraintI*> nodes;
  for (auto* cell = conjunction->getMembers().getFirst(); cell != nullptr; cell = cell->next) {
    KivEvalConstraintI* node = asConstraint(constraintExtractorsNodeOf(evaluator, cell->member));
    // One member that is no constraint makes the whole conjunction computed, and the nodes
    // collected so far are dropped.
    if (node == nullptr) return computed(evaluator, extractable);
    if (node->isConstant()) {
      // A constant whose maximum is 0 is false, and any other constant is true and adds nothing.
      // For the members true, a, false, b: true is skipped, a is collected, false is returned, and
      // b is never extracted.
      if (node->getIntMax() == 0) return node;
      continue;
    }
    nodes.push_back(node);
  }
  // Nothing collected means the list was empty or held only true members, and both make the
  // conjunction true. A single remaining member is returned as its own node, with no conjunction
  // around it.
  if (nodes.empty()) return constant(evaluator, true);
  if (nodes.size() == 1) return nodes[0];
  return evaluator->makeNode<KivEvalAndI>(evaluator, extractable, static_cast<KivInt>(nodes.size()),
                                          nodeArray(evaluator, nodes));
}

// Nothing is folded here, in contrast to the conjunction: constant members stay in the array, a
// single member still gets a disjunction node, and an empty list gives one with a count of 0.
KivEvalExprI* extractKivOrI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* disjunction = static_cast<KivOrI*>(extractable);
  std::vector<KivEvalConstraintI*> nodes;
  for (auto* cell = disjunction->getMembers().getFirst(); cell != nullptr; cell = cell->next) {
    KivEvalConstraintI* node = asConstraint(constraintExtractorsNodeOf(evaluator, cell->member));
    if (node == nullptr) return computed(evaluator, extractable);
    nodes.push_back(node);
  }
  return evaluator->makeNode<KivEvalOrI>(evaluator, extractable, static_cast<KivInt>(nodes.size()),
                                         nodeArray(evaluator, nodes));
}

KivEvalExprI* extractKivNotI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalConstraintI* node =
      asConstraint(constraintExtractorsNodeOf(evaluator, static_cast<KivNotI*>(extractable)->getNegated()));
  if (node == nullptr) return computed(evaluator, extractable);
  // A node that can supply its opposite replaces the negation altogether; the negation node is
  // made only for those that return null.
  if (KivEvalConstraintI* opposite = node->getOpposite()) return opposite;
  return evaluator->makeNode<KivEvalNotI>(evaluator, extractable, node);
}

// Equality and difference of symbols or tuples: the same extractable, or the same node, decides;
// two symbol constants differ (constants are shared).
template <bool Equal>
KivEvalExprI* extractValueComparison(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* comparison = static_cast<KivAnyComparisonI*>(extractable);
  // Decided on the extractables before anything is extracted. The difference has no such shortcut,
  // but identical operands that yield one node are caught by the node test further down.
  if (Equal && comparison->getLeft() == comparison->getRight()) return constant(evaluator, true);
  KivEvalAnyExprI* x = KivEvalAsAny(constraintExtractorsNodeOf(evaluator, comparison->getLeft()));
  KivEvalAnyExprI* y =
      x == nullptr ? nullptr : KivEvalAsAny(constraintExtractorsNodeOf(evaluator, comparison->getRight()));
  if (y == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  // Must precede the test on two constants, which takes them to be different: one symbol on both
  // sides has one shared node and is settled here, true for equality and false for difference.
  if (x == y) return constant(evaluator, Equal);
  // The left operand alone tells tuples from symbols. Tuples leave before the constant test below,
  // so two distinct constant tuple nodes are compared by the node and not declared different.
  if (comparison->getLeft()->isType(KivTupleExprI::GetTypeInfo())) {
    if constexpr (Equal)
      return evaluator->makeNode<KivEvalTupleEqI>(evaluator, extractable, x, y);
    else
      return evaluator->makeNode<KivEvalTupleNeqI>(evaluator, extractable, x, y);
  }
  if (x->isConstant() && y->isConstant()) return constant(evaluator, !Equal);
  if constexpr (Equal)
    return evaluator->makeNode<KivEvalAnyEqI>(evaluator, extractable, x, y);
  else
    return evaluator->makeNode<KivEvalAnyNeqI>(evaluator, extractable, x, y);
}

// The order of two symbols: left, then right.
template <class Class, class Node>
KivEvalExprI* extractSymbolOrder(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // No folding takes place, even for two constant symbols or the same symbol twice; the order is
  // left to the node.
  auto* comparison = static_cast<Class*>(extractable);
  KivEvalAnyExprI* x = KivEvalAsAny(constraintExtractorsNodeOf(evaluator, comparison->getLeft()));
  KivEvalAnyExprI* y =
      x == nullptr ? nullptr : KivEvalAsAny(constraintExtractorsNodeOf(evaluator, comparison->getRight()));
  if (y == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return evaluator->makeNode<Node>(evaluator, extractable, x, y);
}

// A conjunction or disjunction of a body over a comprehension.
KivEvalExprI* extractKivAggregateConstraintI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* aggregate = static_cast<KivAggregateConstraintI*>(extractable);
  // The comprehension is extracted before the body, and its type is checked because the node built
  // at the end takes it by a static cast.
  KivEvalExprI* comprehension = constraintExtractorsNodeOf(evaluator, aggregate->getComprehension());
  if (comprehension == nullptr || !comprehension->isType(KivEvalComprehensionI::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  KivEvalConstraintI* body = asConstraint(constraintExtractorsNodeOf(evaluator, aggregate->getBody()));
  if (body == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return evaluator->makeNode<KivEvalAggregateConstraintI>(evaluator, extractable, aggregate->getComprehension(),
                                                          static_cast<KivEvalComprehensionI*>(comprehension),
                                                          aggregate->getBody(), body, aggregate->getOperator());
}

// if A then B is (not A) or B; none when A has no negation.
KivEvalExprI* extractKivIfThenI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* implication = static_cast<KivIfThenI*>(extractable);
  KivEvalConstraintI* a = asConstraint(constraintExtractorsNodeOf(evaluator, implication->getLeft()));
  KivEvalConstraintI* b =
      a == nullptr ? nullptr : asConstraint(constraintExtractorsNodeOf(evaluator, implication->getRight()));
  if (b == nullptr) return computed(evaluator, extractable);
  // The implication fails only for A true and B false, where both members of the disjunction are
  // 0. Both sides are extracted before the opposite is asked for, so the operand order holds even
  // when null is returned.
  KivEvalConstraintI* notA = a->getOpposite();
  if (notA == nullptr) return nullptr;
  return evaluator->makeNode<KivEvalOrI>(evaluator, extractable, 2, nodeArray(evaluator, {notA, b}));
}

// ---- the order in which the builds above ask for their operands ---------------------------------

constexpr auto StopAfterNonNumeric = &KivStopAfterFailing<&KivIsNumNode>;
// A stop rule in step with the builders that give up at the first operand whose node is no
// constraint.
constexpr auto StopAfterNonConstraint = &KivStopAfterFailing<&KivIsConstraintNode>;

// Lists the reduced operands, because those are the ones the build extracts; the unreduced linear
// term would be a different extractable.
void comparisonOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  auto* comparison = static_cast<KivBinaryNumConstraintI*>(link);
  out.insert(out.end(), {simplified(comparison->getLeft()), simplified(comparison->getRight())});
}

void rangeOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  auto* range = static_cast<KivRangeI*>(link);
  if (range->getLB() <= range->getUB()) out.push_back(range->getExpr());
}

// The sequence is that of the extraction, lower, upper, then expression, and not that of the
// node's arguments.
void boundedRangeOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  auto* range = static_cast<KivRangeWithExprBoundsI*>(link);
  out.insert(out.end(),
             {simplified(range->getLowerExpr()), simplified(range->getUpperExpr()), simplified(range->getExpr())});
}

template <class List>
void memberOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  for (auto* cell = static_cast<List*>(link)->getMembers().getFirst(); cell != nullptr; cell = cell->next)
    out.push_back(cell->member);
}

// A conjunction's members until one that is no constraint or is false.
KivOperandOrder::Step conjunctionSteps(KivQelModelEvaluatorI* evaluator, KivExtractableI* const* operands,
                                       std::size_t next) {
  // The first member is always taken. After that the decision rests on the node of the member just
  // before, which must already have been extracted: with a, false, b it takes a and false, then
  // stops before b.
  if (next == 0) return KivOperandOrder::Take;
  KivEvalConstraintI* node = asConstraint(evaluator->getEvalExpr(operands[next - 1]));
  return node == nullptr || (node->isConstant() && node->getIntMax() == 0) ? KivOperandOrder::Stop
                                                                           : KivOperandOrder::Take;
}

void negatedOperand(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  out.push_back(static_cast<KivNotI*>(link)->getNegated());
}

void indicatedOperand(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  // A variable without a constraint lists no operand, matching the build, which then extracts
  // nothing.
  if (KivExtractableI* constraint = static_cast<KivConstraintIndVarI*>(link)->getConstraint())
    out.push_back(constraint);
}

constexpr KivOperandOrder ComparisonOrder{&comparisonOperands, StopAfterNonNumeric};
// With at most one operand there is nothing to stop between, hence no step function here, for the
// negation or for the indicator.
constexpr KivOperandOrder RangeOrder{&rangeOperands, nullptr};
constexpr KivOperandOrder BoundedRangeOrder{&boundedRangeOperands, StopAfterNonNumeric};
constexpr KivOperandOrder DiffOrder{&KivLeftRight<KivDiffI>, StopAfterNonNumeric};
// The conjunction needs its own rule since it also stops at a false member, whereas the
// disjunction stops only at a member that is no constraint.
constexpr KivOperandOrder AndOrder{&memberOperands<KivAndI>, &conjunctionSteps};
constexpr KivOperandOrder OrOrder{&memberOperands<KivOrI>, StopAfterNonConstraint};
constexpr KivOperandOrder NotOrder{&negatedOperand, nullptr};
constexpr KivOperandOrder IfThenOrder{&KivLeftRight<KivIfThenI>, StopAfterNonConstraint};
// The steps have to take the condition into account, since the build asks for a single branch when
// it is constant and for both otherwise.
constexpr KivOperandOrder ConditionalOrder{&KivConditionAndBranches<KivConditionalConstraintI>,
                                           &KivConditionalSteps<&KivIsConstraintNode>};
constexpr KivOperandOrder IndicatorOrder{&indicatedOperand, nullptr};

// The type in an entry is what the static casts in its builder rely on, so a builder must not be
// paired with an unrelated type. The third member is optional: the aggregate, the symbol and tuple
// comparisons and the constant constraint give no order.
constinit const KivExtractorEntry ConstraintEntries[] = {
    {&KivNumEqI::GetTypeIndex, &extractComparison<Comparison::Eq>, &ComparisonOrder},
    {&KivNumLeI::GetTypeIndex, &extractComparison<Comparison::Le>, &ComparisonOrder},
    {&KivNumGeI::GetTypeIndex, &extractComparison<Comparison::Ge>, &ComparisonOrder},
    {&KivNumLTI::GetTypeIndex, &extractComparison<Comparison::LT>, &ComparisonOrder},
    {&KivNumGTI::GetTypeIndex, &extractComparison<Comparison::GT>, &ComparisonOrder},
    {&KivAndI::GetTypeIndex, &extractKivAndI, &AndOrder},
    {&KivOrI::GetTypeIndex, &extractKivOrI, &OrOrder},
    {&KivNotI::GetTypeIndex, &extractKivNotI, &NotOrder},
    {&KivIfThenI::GetTypeIndex, &extractKivIfThenI, &IfThenOrder},
    {&KivAggregateConstraintI::GetTypeIndex, &extractKivAggregateConstraintI},
    {&KivAnyEqI::GetTypeIndex, &extractValueComparison<true>},
    {&KivAnyNeqI::GetTypeIndex, &extractValueComparison<false>},
    {&KivSymbolLTI::GetTypeIndex, &extractSymbolOrder<KivSymbolLTI, KivEvalSymbolLTI>},
    {&KivSymbolLeI::GetTypeIndex, &extractSymbolOrder<KivSymbolLeI, KivEvalSymbolLeI>},
    {&KivSymbolGTI::GetTypeIndex, &extractSymbolOrder<KivSymbolGTI, KivEvalSymbolGTI>},
    {&KivSymbolGeI::GetTypeIndex, &extractSymbolOrder<KivSymbolGeI, KivEvalSymbolGeI>},
    {&KivRangeI::GetTypeIndex, &extractKivRangeI, &RangeOrder},
    {&KivRangeWithExprBoundsI::GetTypeIndex, &extractKivRangeWithExprBoundsI, &BoundedRangeOrder},
    {&KivDiffI::GetTypeIndex, &extractKivDiffI, &DiffOrder},
    {&KivConstConstraintI::GetTypeIndex, &extractKivConstConstraintI},
    {&KivConditionalConstraintI::GetTypeIndex, &extractKivConditionalConstraintI, &ConditionalOrder},
    {&KivConstraintIndVarI::GetTypeIndex, &extractKivConstraintIndVarI, &IndicatorOrder},
};

}  // namespace

void KivRegisterConstraintExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, ConstraintEntries);
}

// Gives a view of the same static table without registering anything; the table lives as long as
// the program, so the span does not dangle.
std::span<const KivExtractorEntry> KivConstraintExtractorEntries() { return ConstraintEntries; }
