/*
 * Turns integer expressions and numeric variables of a model into evaluator nodes. A table row
 * pairs a type index with a build function and, where the expression has operands, with the order
 * in which they are asked for. A build function has the evaluator extract its operands, reads
 * their nodes back and asks the evaluator for a node over them. When an operand has no integer
 * node, the build gives up its own form and returns one node that computes the whole expression
 * through its own evaluation. The operand orders are written apart from the builds but follow
 * their sequence, so the two have to be changed together.
 */
#include "int_extractors.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "../eval_nodes.h"
#include "../nodes/float_nodes.h"
#include "../nodes/int_nodes.h"
#include "collection_extractors.h"
#include "extractor_entries.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/conditional_expr.h"
#include "kiv/exception.h"
#include "kiv/linear_expr.h"
#include "kiv/numeric_functions.h"
#include "kiv/qel_object.h"
#include "kiv/quad_expr.h"
#include "kiv/variables.h"
#include "kivqel/eval/label_callback.h"
#include "kivqel/eval/model_evaluator.h"

// ---- inner extractors ---------------------------------------------------------------------------

namespace {

// The lower bound is the value only when the node is constant, so isConstant() is tested first. A
// variable with domain 0..9 does not match 0 although its lower bound is 0.
bool isConstantValue(KivEvalIntExprI* node, KivInt value) { return node->isConstant() && node->getIntMin() == value; }

// The node of an operand when it is an integer node (extracted first), else null.
KivEvalIntExprI* intNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  // The extraction has to come first, since the next call only reads back the node it made. A
  // missing node and a non-integer node both give null, so callers need a single test before they
  // fall back.
  evaluator->extractOne(operand);
  KivEvalExprI* node = evaluator->getEvalExpr(operand);
  return node != nullptr && node->isInt() ? static_cast<KivEvalIntExprI*>(node) : nullptr;
}

// An expression whose operands are not all integer nodes: computed through its own evaluation.
KivEvalExprI* intExtractorsComputed(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<KivEvalComputedInt>(evaluator, extractable);
}

// The constant factor of a product node and its other operand; 1 and the node itself otherwise.
std::pair<KivInt, KivEvalIntExprI*> constantFactorOf(KivEvalIntExprI* node) {
  // Only one level is taken apart: 2 * (3 * x) gives the factor 2 and the node of 3 * x. The left
  // side is tested first, so with two constants the left one becomes the factor. The product node
  // itself is left as it is.
  if (!node->isType(KivEvalIntTimesI::GetTypeInfo())) return {1, node};
  auto* times = static_cast<KivEvalIntTimesI*>(node);
  if (times->getLeft()->isConstant()) return {times->getLeft()->getIntMin(), times->getRight()};
  if (times->getRight()->isConstant()) return {times->getRight()->getIntMin(), times->getLeft()};
  return {1, node};
}

// A constant factor of a sum is spread over its operands and its constant (k * (p + c) is built as
// k p + k c): one product may leave the integers where the sum's value does not. A sum with parts
// and a factor other than 1, or with a variable whose coefficient times a bound of its domain
// leaves the integers, is therefore one node that computes the scaled operands and their sum
// exactly; any other sum of variables keeps the sum of its products.
KivEvalExprI* extractKivIntLinTermI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* term = static_cast<KivIntLinTermI*>(extractable);
  std::vector<std::pair<KivInt, KivEvalIntExprI*>> operands;
  // The walk over the unit terms cannot be left early from the lambda. After the first operand
  // without an integer node this flag keeps the remaining terms from being extracted, and the
  // fallback is taken once the walk ends.
  bool whole = true;
  KivForEachUnitTerm(term->getLists(), [&](KivNumExprI* expr) {
    KivEvalIntExprI* node = whole ? intNodeOf(evaluator, expr) : nullptr;
    if (node == nullptr)
      whole = false;
    else
      operands.push_back(constantFactorOf(node));
  });
  if (!whole) return intExtractorsComputed(evaluator, extractable);
  // Taken before the loop below adds the variables to the same vector. Read any later, it would
  // also be true for a plain sum of variables.
  const bool parts = !operands.empty();
  bool wide = false;
  for (KivTermCell* cell = term->getFirstTerm(); cell != nullptr; cell = cell->next) {
    // A cell with coefficient 0 adds nothing, so its variable is not even extracted. The operand
    // order further down skips the same cells.
    if (cell->coefficient == 0) continue;
    // The cast to KivInt below keeps the coefficient's value only because a fractional one has
    // already left through this return.
    if (!KivIsExactInteger(cell->coefficient)) return intExtractorsComputed(evaluator, extractable);
    KivEvalIntExprI* node = intNodeOf(evaluator, cell->variable);
    if (node == nullptr) return intExtractorsComputed(evaluator, extractable);
    const auto k = static_cast<KivInt>(cell->coefficient);
    // Reach is the largest absolute value the variable can take: bounds -5..3 give max(3, 5) = 5,
    // and with k = -4 the product tested is 5 * 4 = 20. The widening comes before the negation and
    // the multiplication, because the negated lowest KivInt and the product itself may not fit a
    // KivInt.
    const __int128 reach =
        std::max(static_cast<__int128>(node->getIntMax()), -static_cast<__int128>(node->getIntMin()));
    wide = wide || reach * (k < 0 ? -static_cast<__int128>(k) : k) > KivEvalIntMax;
    operands.emplace_back(k, node);
  }
  KivInt constant = term->getIntConstant();
  // Reached without operands when there are no unit terms and every cell has coefficient 0; the
  // term is then just its constant.
  if (operands.empty()) return evaluator->makeIntConst(constant);
  const bool scaled = std::any_of(operands.begin(), operands.end(), [](const auto& o) { return o.first != 1; });
  // For p + 3 x, with p a unit term, the operands are (1, p) and (3, x), so parts and scaled both
  // hold and a single node is built. For y + 3 x, both from cells, parts is false and only a wide
  // product leads here.
  if ((parts && scaled) || wide) {
    const auto n = static_cast<KivInt>(operands.size());
    auto** nodes = static_cast<KivEvalIntExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalIntExprI*) * n));
    std::vector<KivInt> coefficients;
    for (KivInt i = 0; i < n; ++i) {
      coefficients.push_back(operands[i].first);
      nodes[i] = operands[i].second;
    }
    return evaluator->makeNode<KivEvalIntScaledSumI>(evaluator, extractable, n, nodes, coefficients.data(), constant);
  }
  // For 3 x + y + 7 the nodes become 3 * x, y and 7. A factor of 1 reuses the operand's own node,
  // and the products are built with a null extractable because only the whole sum stands for the
  // source expression.
  std::vector<KivEvalIntExprI*> nodes;
  for (auto [k, node] : operands)
    nodes.push_back(k == 1 ? node : evaluator->makeIntTimes(nullptr, evaluator->makeIntConst(k), node));
  if (constant != 0) nodes.push_back(evaluator->makeIntConst(constant));
  return evaluator->makeIntSum(extractable, static_cast<KivInt>(nodes.size()), nodes.data());
}

// The sum of the products c * (x * y); the constant 0 when every coefficient is 0.
KivEvalExprI* extractKivIntQuadExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* quad = static_cast<KivIntQuadExprI*>(extractable);
  // Cells are handled one at a time, so operands of earlier cells have already been extracted when
  // a later cell forces the fallback.
  std::vector<KivEvalIntExprI*> nodes;
  for (KivQuadTermCell* cell = quad->getCells().getFirst(); cell != nullptr; cell = cell->next) {
    if (cell->coefficient == 0) continue;
    if (!KivIsExactInteger(cell->coefficient)) return intExtractorsComputed(evaluator, extractable);
    KivEvalIntExprI* x = intNodeOf(evaluator, cell->first);
    // The second factor is asked for only when the first has an integer node; a null y therefore
    // stands for a failure of either one.
    KivEvalIntExprI* y = x == nullptr ? nullptr : intNodeOf(evaluator, cell->second);
    if (y == nullptr) return intExtractorsComputed(evaluator, extractable);
    // A cell 2 * x * y becomes 2 * (x * y), with the inner product built first. Neither product
    // carries the extractable, which belongs to the sum made at the end.
    nodes.push_back(evaluator->makeIntTimes(nullptr, evaluator->makeIntConst(static_cast<KivInt>(cell->coefficient)),
                                            evaluator->makeIntTimes(nullptr, x, y)));
  }
  if (nodes.empty()) return evaluator->makeIntConst(0);
  return evaluator->makeIntSum(extractable, static_cast<KivInt>(nodes.size()), nodes.data());
}

// A factor of 1 makes no new node: the expression shares the node of its operand, so this result
// can belong to two extractables at once.
KivEvalExprI* extractKivIntTimesCstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* times = static_cast<KivIntTimesCstI*>(extractable);
  KivInt c = times->getValue();
  KivEvalIntExprI* x = intNodeOf(evaluator, times->getExpr());
  if (x == nullptr) return intExtractorsComputed(evaluator, extractable);
  if (c == 1) return x;
  return evaluator->makeIntTimes(extractable, evaluator->makeIntConst(c), x);
}

// The left operand is settled before the right one is asked for, so a left side without an integer
// node leaves the right side unextracted.
KivEvalExprI* extractKivIntTimesI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* times = static_cast<KivIntTimesI*>(extractable);
  KivEvalIntExprI* x = intNodeOf(evaluator, times->getLeft());
  if (x == nullptr) return intExtractorsComputed(evaluator, extractable);
  KivEvalIntExprI* y = intNodeOf(evaluator, times->getRight());
  if (y == nullptr) return intExtractorsComputed(evaluator, extractable);
  return evaluator->makeIntTimes(extractable, x, y);
}

KivEvalExprI* extractKivIntDivI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* div = static_cast<KivIntDivI*>(extractable);
  KivEvalIntExprI* x = intNodeOf(evaluator, div->getLeft());
  if (x == nullptr) return intExtractorsComputed(evaluator, extractable);
  // A constant 0 as dividend is itself the result, so 0 / y returns the dividend's node and the
  // divisor is never asked for here.
  if (isConstantValue(x, 0)) return x;
  KivEvalIntExprI* y = intNodeOf(evaluator, div->getRight());
  if (y == nullptr) return intExtractorsComputed(evaluator, extractable);
  return evaluator->makeIntDiv(extractable, x, y);
}

// The divisor is wrapped as a constant node, so division by a constant goes through the same
// builder as division by an expression.
KivEvalExprI* extractKivIntDivCstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* div = static_cast<KivIntDivCstI*>(extractable);
  KivEvalIntExprI* x = intNodeOf(evaluator, div->getExpr());
  if (x == nullptr) return intExtractorsComputed(evaluator, extractable);
  return evaluator->makeIntDiv(extractable, x, evaluator->makeIntConst(div->getValue()));
}

KivEvalExprI* extractKivIntRecDivCstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* div = static_cast<KivIntRecDivCstI*>(extractable);
  // A zero numerator gives the constant 0 before the operand is looked at, so the operand gets no
  // node from this build.
  if (div->getValue() == 0) return evaluator->makeIntConst(0);
  KivEvalIntExprI* x = intNodeOf(evaluator, div->getExpr());
  if (x == nullptr) return intExtractorsComputed(evaluator, extractable);
  return evaluator->makeIntDiv(extractable, evaluator->makeIntConst(div->getValue()), x);
}

KivEvalExprI* extractKivIntModuloI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* modulo = static_cast<KivIntModuloI*>(extractable);
  KivEvalIntExprI* x = intNodeOf(evaluator, modulo->getLeft());
  // A null left node is carried into y, which lets the one test below cover both operands and
  // keeps the right one unextracted after a failure on the left.
  KivEvalIntExprI* y = x == nullptr ? nullptr : intNodeOf(evaluator, modulo->getRight());
  if (y == nullptr) return intExtractorsComputed(evaluator, extractable);
  return evaluator->makeNode<KivEvalIntModuloI>(evaluator, extractable, x, y);
}

KivEvalExprI* extractKivIntSquareI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalIntExprI* x = intNodeOf(evaluator, static_cast<KivIntSquareI*>(extractable)->getExpr());
  if (x == nullptr) return intExtractorsComputed(evaluator, extractable);
  return evaluator->makeNode<KivEvalIntSquareI>(evaluator, extractable, x);
}

template <class Class, class Node>
KivEvalExprI* extractArrayOperator(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Class is the source array expression and Node the evaluator node built over its elements; the
  // table pairs the minimum and maximum classes with their nodes.
  auto* array = static_cast<Class*>(extractable);
  KivInt n = array->getSize();
  // One slot more than the elements is requested, so an empty array still asks for one pointer.
  // The loop fills the first n slots and leaves the last one unset.
  auto** operands = static_cast<KivEvalIntExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalIntExprI*) * (n + 1)));
  for (KivInt i = 0; i < n; ++i) {
    operands[i] = intNodeOf(evaluator, array->getElement(i));
    // One element without an integer node sends the whole array to the computed form, and the
    // elements after it are not extracted here.
    if (operands[i] == nullptr) return intExtractorsComputed(evaluator, extractable);
  }
  return evaluator->makeNode<Node>(evaluator, extractable, n, operands);
}

// cond ? a : b; a constant condition gives the chosen branch's node, the other branch is not
// extracted.
template <class Conditional>
KivEvalExprI* extractConditionalInt(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* conditional = static_cast<Conditional*>(extractable);
  KivEvalIntExprI* condition = intNodeOf(evaluator, conditional->getCondition());
  if (condition == nullptr) return intExtractorsComputed(evaluator, extractable);
  if (condition->isConstant()) {
    // A constant condition of 1 picks the then branch; any other constant picks the else branch.
    KivEvalIntExprI* branch =
        intNodeOf(evaluator, condition->getMin() == 1.0 ? conditional->getThen() : conditional->getElse());
    // A set node can pass the integer test in intNodeOf, so it has to be told apart here before
    // the branch is returned as an integer node.
    if (branch != nullptr && branch->isSetNode()) return KivExtractConditionalSet(evaluator, extractable);
    return branch != nullptr ? branch : intExtractorsComputed(evaluator, extractable);
  }
  KivEvalIntExprI* thenNode = intNodeOf(evaluator, conditional->getThen());
  // This test stands before the else branch is extracted: once the then branch is known to be a
  // set, the set version takes over the whole expression.
  if (thenNode != nullptr && thenNode->isSetNode()) return KivExtractConditionalSet(evaluator, extractable);
  KivEvalIntExprI* elseNode = thenNode == nullptr ? nullptr : intNodeOf(evaluator, conditional->getElse());
  // A null here means that either branch failed, since the else branch is only asked for after the
  // then branch has given a node.
  if (elseNode == nullptr) return intExtractorsComputed(evaluator, extractable);
  return evaluator->makeNode<KivEvalConditionalIntExprI>(evaluator, extractable, condition, thenNode, elseNode);
}

// Integer and Boolean variables get an integer node, the others a float node; while a solution
// is looked at, a plain variable is the constant of its value there.
template <bool ReadsSolution>
KivEvalExprI* extractVariable(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* variable = static_cast<KivNumVarI*>(extractable);
  // A variable without a domain is given type 2, which is not among the integer types tested
  // below, so it ends up with a float node.
  KivInt type = variable->getDomain() != nullptr ? variable->getType() : 2;
  bool integer = type == 1 || type == 3;
  if constexpr (ReadsSolution) {
    // Without an active solution the code falls through to the variable nodes. Semi-continuous
    // variables are registered with ReadsSolution false and keep their variable node even while a
    // solution is read.
    if (KivModelEvaluatorSolutionGetterI* solution = KivEvalActiveSolution(evaluator)) {
      const KivNum v = KivEvalVariableSolutionValue(solution, variable);
      if (integer) return evaluator->makeIntConst(static_cast<KivInt>(v));
      return evaluator->makeFloatConst(v);
    }
  }
  if (integer) return evaluator->makeNode<KivEvalIntVarI>(evaluator, variable);
  return evaluator->makeNode<KivEvalFloatVarI>(evaluator, variable);
}

// ---- the order in which the builds above ask for their operands ---------------------------------

constexpr auto StopAfterNonInteger = &KivStopAfterFailing<&KivIsIntNode>;

// The unit terms, then the variables of the cells up to the first whose coefficient is fractional.
void intExtractorsLinTermOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  // Works on the source expression alone, without an evaluator. For 2 x + 0.5 y + 3 z the list is
  // just x: the build extracts x, meets the fractional coefficient and stops.
  auto* term = static_cast<KivIntLinTermI*>(link);
  KivForEachUnitTerm(term->getLists(), [&](KivNumExprI* expr) { out.push_back(expr); });
  for (KivTermCell* cell = term->getFirstTerm(); cell != nullptr; cell = cell->next) {
    if (cell->coefficient == 0) continue;
    if (!KivIsExactInteger(cell->coefficient)) return;
    out.push_back(cell->variable);
  }
}

// Both factors of a cell are listed in the order the build asks for them, so x * x lists x twice.
// A fractional coefficient ends the list but keeps what earlier cells added.
void intExtractorsQuadOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  for (KivQuadTermCell* cell = static_cast<KivIntQuadExprI*>(link)->getCells().getFirst(); cell != nullptr;
       cell = cell->next) {
    if (cell->coefficient == 0) continue;
    if (!KivIsExactInteger(cell->coefficient)) return;
    out.insert(out.end(), {cell->first, cell->second});
  }
}

constexpr KivOperandOrder intExtractorsLinTermOrder{&intExtractorsLinTermOperands, StopAfterNonInteger};
constexpr KivOperandOrder intExtractorsQuadOrder{&intExtractorsQuadOperands, StopAfterNonInteger};
// With a single operand nothing follows that could be skipped, so no stopping rule is given here
// or in the next two orders.
constexpr KivOperandOrder intExtractorsTimesCstOrder{&KivConstantOperand<KivIntTimesCstI, true>, nullptr};
constexpr KivOperandOrder intExtractorsDivCstOrder{&KivConstantOperand<KivIntDivCstI, false>, nullptr};
constexpr KivOperandOrder intExtractorsRecDivCstOrder{&KivConstantOperand<KivIntRecDivCstI, true>, nullptr};
constexpr KivOperandOrder intExtractorsTimesOrder{&KivLeftRight<KivIntTimesI>, &KivStopAfterZero<&KivIsIntNode>};
constexpr KivOperandOrder intExtractorsDivOrder{&KivLeftRight<KivIntDivI>, &KivStopAfterZero<&KivIsIntNode>};
constexpr KivOperandOrder ModuloOrder{&KivLeftRight<KivIntModuloI>, StopAfterNonInteger};
template <class Class>
constexpr KivOperandOrder intExtractorsArrayOrder{&KivArrayOperands<Class>, StopAfterNonInteger};
// How many branches are needed depends on the condition: a constant one needs a single branch, any
// other needs both unless the then branch already ends the build.
template <class Class>
constexpr KivOperandOrder ConditionalOrder{&KivConditionAndBranches<Class>, &KivConditionalSteps<&KivIsIntNode>};

// The table is constant-initialized, so it can be read during the start-up of other translation
// units. The variable rows name no order because variables have no operands. A new integer
// expression class needs a row here to be registered.
constinit const KivExtractorEntry IntEntries[] = {
    {&KivNumVarI::GetTypeIndex, &extractVariable<true>},
    {&KivSemiContVarI::GetTypeIndex, &extractVariable<false>},
    {&KivIntLinTermI::GetTypeIndex, &extractKivIntLinTermI, &intExtractorsLinTermOrder},
    {&KivIntQuadExprI::GetTypeIndex, &extractKivIntQuadExprI, &intExtractorsQuadOrder},
    {&KivIntTimesCstI::GetTypeIndex, &extractKivIntTimesCstI, &intExtractorsTimesCstOrder},
    {&KivIntTimesI::GetTypeIndex, &extractKivIntTimesI, &intExtractorsTimesOrder},
    {&KivIntDivI::GetTypeIndex, &extractKivIntDivI, &intExtractorsDivOrder},
    {&KivIntDivCstI::GetTypeIndex, &extractKivIntDivCstI, &intExtractorsDivCstOrder},
    {&KivIntRecDivCstI::GetTypeIndex, &extractKivIntRecDivCstI, &intExtractorsRecDivCstOrder},
    {&KivIntModuloI::GetTypeIndex, &extractKivIntModuloI, &ModuloOrder},
    {&KivIntSquareI::GetTypeIndex, &extractKivIntSquareI, &KivOneOperandOrder<KivIntSquareI>},
    {&KivConditionalIntExprI::GetTypeIndex, &extractConditionalInt<KivConditionalIntExprI>,
     &ConditionalOrder<KivConditionalIntExprI>},
    {&KivConditionalIntSetExprI::GetTypeIndex, &extractConditionalInt<KivConditionalIntSetExprI>,
     &ConditionalOrder<KivConditionalIntSetExprI>},
    {&KivIntMinArrayI::GetTypeIndex, &extractArrayOperator<KivIntMinArrayI, KivEvalIntMinArrayI>,
     &intExtractorsArrayOrder<KivIntMinArrayI>},
    {&KivIntMaxArrayI::GetTypeIndex, &extractArrayOperator<KivIntMaxArrayI, KivEvalIntMaxArrayI>,
     &intExtractorsArrayOrder<KivIntMaxArrayI>},
};

}  // namespace

void KivRegisterIntExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, IntEntries);
}

// The span refers to the same static rows that are registered above, so it stays valid for the
// whole run and nothing is copied.
std::span<const KivExtractorEntry> KivIntExtractorEntries() { return IntEntries; }
