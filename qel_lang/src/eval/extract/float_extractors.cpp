/*
 * Turns numeric modelling expressions into evaluation nodes from the operands up. A build function
 * asks the evaluator to extract its operands, then makes a node over theirs, folding constants and
 * keeping integer arithmetic where the operands' ranges allow it. When an operand yields no
 * numeric node, the build gives up on its own node and returns a computed one over the whole
 * expression. The table near the end ties a class's type index to its build and, where operands
 * can chain, to an operand order, which deep nesting uses to extract operands before the build
 * runs. Builds and orders therefore have to agree on which operands are asked for, and in what
 * sequence.
 */
#include "float_extractors.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "../eval_nodes.h"
#include "../nodes/float_nodes.h"
#include "../nodes/int_nodes.h"
#include "collection_extractors.h"
#include "extractor_entries.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/conditional_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/numeric_functions.h"
#include "kiv/quad_expr.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The node of a numeric operand (extracted first), else null.
KivEvalNumExprI* floatExtractorsNumNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* operand) {
  // The lookup below reads what this extraction leaves with the evaluator, so the two calls cannot
  // be swapped.
  evaluator->extractOne(operand);
  return KivEvalAsNum(evaluator->getEvalExpr(operand));
}

// The isInt() test is what makes the cast valid. The node must not be null, so callers deal with a
// missing node first.
KivEvalIntExprI* asInt(KivEvalNumExprI* node) { return node->isInt() ? static_cast<KivEvalIntExprI*>(node) : nullptr; }

// An expression whose operands are not all numeric nodes: computed through its own evaluation.
KivEvalExprI* floatExtractorsComputed(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // The node takes no operand nodes, so a build can bail out to it at any point, even after some
  // operands have been extracted.
  return evaluator->makeNode<KivEvalComputedFloat>(evaluator, extractable);
}

// A comparison by value: a constant -0.0 counts as 0, and a float 1.0 counts as 1 just as an
// integer 1 does.
bool isConstantValue(KivEvalNumExprI* node, KivNum value) { return node->isConstant() && node->getMin() == value; }

// The cast drops a fraction and is undefined outside KivInt's range, so the value has to be whole
// and within limits before it gets here.
KivEvalIntExprI* intConst(KivQelModelEvaluatorI* evaluator, KivNum c) {
  return evaluator->makeIntConst(static_cast<KivInt>(c));
}

// The largest magnitude an integer node's range reaches, times |c|: what the node contributes to
// an integer form of a float expression. The range is read as it stands (a node not computed yet
// has the full range): extraction computes nothing.
KivNum floatExtractorsReach(KivEvalNumExprI* node, KivNum c) {
  // Both ends count because the range may lie on either side of 0: a node in [-10, 3] with c = -2
  // reaches 2 * 10 = 20.
  return std::fabs(c) * std::max(std::fabs(node->getMinNoRefresh()), std::fabs(node->getMaxNoRefresh()));
}

// Whether an integer form whose terms reach this far stays within the integer limits: a float
// expression over integers computes as an integer one only where that cannot overflow, since the
// float arithmetic itself would not.
bool floatExtractorsFitsInteger(KivNum reach) { return reach <= static_cast<KivNum>(KivEvalIntMax); }

// r + b, as an integer sum when both are integers and the sum cannot leave the integer limits.
KivEvalNumExprI* plusConstant(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalNumExprI* r, KivNum b) {
  // Returns the node itself, so adding 0 makes no new node.
  if (b == 0) return r;
  // The bound is cautious: r in [0, 100] with b = -5 reaches 105, although the sum itself stays
  // within [-5, 95].
  if (KivEvalIntExprI* i = asInt(r);
      i != nullptr && KivIsExactInteger(b) && floatExtractorsFitsInteger(floatExtractorsReach(i, 1) + std::fabs(b)))
    return evaluator->makeIntPlus(source, i, intConst(evaluator, b));
  // Reached for a float node, a fractional constant, or an integer node whose range is too wide,
  // such as one still at its full range.
  return evaluator->makeNumPlus(source, r, evaluator->makeFloatConst(b));
}

// A linear term splits into an integer part (integer nodes with whole coefficients) and a float
// part; the constant comes last.
KivEvalExprI* extractKivNumLinTermI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Worked example: 2*i + 0.5*x + 3, with i an integer node of small range and x a float node,
  // gives the entries (i, 2, integer) and (x, 0.5, float). The parts become 2*i and 0.5*x, they
  // are joined as 0.5*x + 2*i, and a last plus adds 3. Operands are asked for in the sequence
  // linTermOperands lists, so a change to one needs the same change in the other.
  auto* term = static_cast<KivNumLinTermI*>(extractable);
  // One term of the sum. The flag integer says that the term may join the integer part, which
  // takes both an integer node and a whole coefficient; the overflow check further down can still
  // clear it.
  struct Entry {
    KivEvalNumExprI* node;
    KivNum c;
    bool integer;
  };
  std::vector<Entry> entries;
  bool numeric = true;
  KivForEachUnitTerm(term->getLists(), [&](KivNumExprI* expr) {
    // The callback cannot leave the loop early, so after the first operand without a numeric node
    // the remaining calls skip extraction and numeric stays false.
    KivEvalNumExprI* node = numeric ? floatExtractorsNumNodeOf(evaluator, expr) : nullptr;
    if (node == nullptr)
      numeric = false;
    else
      entries.push_back({node, 1, node->isInt()});
  });
  if (!numeric) return floatExtractorsComputed(evaluator, extractable);
  for (KivTermCell* cell = term->getFirstTerm(); cell != nullptr; cell = cell->next) {
    // Skipped before extraction, so a variable whose coefficient is 0 gets no node through this
    // term and cannot force the computed fallback.
    if (cell->coefficient == 0) continue;
    KivEvalNumExprI* node = floatExtractorsNumNodeOf(evaluator, cell->variable);
    if (node == nullptr) return floatExtractorsComputed(evaluator, extractable);
    entries.push_back({node, cell->coefficient, node->isInt() && KivIsExactInteger(cell->coefficient)});
  }
  KivNum b = term->getConstant();
  // The integer part only when its terms and the constant cannot overflow it together.
  KivNum reach = KivIsExactInteger(b) ? std::fabs(b) : 0;
  // The reaches add up over the whole integer part: with b = 4 and three terms of coefficient 2
  // over nodes in [-5, 5], the total is 4 + 3 * 10 = 34.
  for (const Entry& e : entries)
    if (e.integer) reach += floatExtractorsReach(e.node, e.c);
  // The limit applies to the sum as a whole, so the integer terms move to the float part together
  // instead of some staying behind.
  if (!floatExtractorsFitsInteger(reach))
    for (Entry& e : entries) e.integer = false;
  // A constant -0.0 stays a float: as an integer it would lose its sign.
  if (entries.empty())
    return KivIsExactInteger(b) && !std::signbit(b) ? static_cast<KivEvalNumExprI*>(intConst(evaluator, b))
                                                    : evaluator->makeFloatConst(b);
  // From here there is at least one entry, so at least one of the two lists ends up non-empty.
  // Within a list the terms keep their order.
  std::vector<KivEvalIntExprI*> integers;
  std::vector<KivEvalNumExprI*> floats;
  for (const Entry& e : entries) {
    if (e.integer) {
      // Valid because the flag is set only for nodes whose isInt() holds.
      auto* node = static_cast<KivEvalIntExprI*>(e.node);
      // The product gets a null source, since it stands for one term and not for the extractable.
      // A coefficient of 1 reuses the operand's node.
      integers.push_back(e.c == 1 ? node : evaluator->makeIntTimes(nullptr, node, intConst(evaluator, e.c)));
    } else if (e.c == 1) {
      floats.push_back(e.node);
    } else if (e.node->isConstant()) {
      // Folds a constant operand, whose minimum is its value: a constant 4 with coefficient 0.5
      // becomes the float constant 2.
      floats.push_back(evaluator->makeFloatConst(e.node->getMin() * e.c));
    } else {
      floats.push_back(evaluator->makeNumTimes(nullptr, evaluator->makeFloatConst(e.c), e.node));
    }
  }
  auto i = static_cast<KivInt>(integers.size());
  auto j = static_cast<KivInt>(floats.size());
  // The extractable is to be the source of the outermost node alone. With b equal to 0 that is the
  // node joining the terms; otherwise it is the final plus with the constant, and the inner nodes
  // get null.
  KivExtractableI* ownSource = b == 0 ? extractable : nullptr;
  // A single term is used as it stands, without a sum around it. The sum takes the source only if
  // there is no float part, because otherwise the node joining the parts is the outer one.
  KivEvalNumExprI* integerPart = i == 0   ? nullptr
                                 : i == 1 ? integers[0]
                                          : evaluator->makeIntSum(j == 0 ? ownSource : nullptr, i, integers.data());
  // Mirrors the integer part: the source is passed on only when the float terms make up the whole
  // expression.
  KivEvalNumExprI* floatPart = j == 0   ? nullptr
                               : j == 1 ? floats[0]
                                        : evaluator->makeNumSum(i == 0 ? ownSource : nullptr, j, floats.data());
  // The form is still an integer one here, so a whole constant can keep it so: 2*i + 3 stays
  // integer if the ranges allow it, while 2*i + 0.5 becomes a float plus over the integer product.
  if (j == 0) return plusConstant(evaluator, extractable, integerPart, b);
  KivEvalNumExprI* result = floatPart;
  if (integerPart != nullptr) {
    // If either part is itself an array sum, the two are joined by another array sum of two
    // operands; otherwise by a binary plus. In both cases the float part comes first.
    bool nary = integerPart->isType(KivEvalIntSumArrayI::GetTypeInfo()) ||
                floatPart->isType(KivEvalFloatSumArrayI::GetTypeInfo());
    KivEvalNumExprI* both[] = {floatPart, integerPart};
    result =
        nary ? evaluator->makeNumSum(ownSource, 2, both) : evaluator->makeNumPlus(ownSource, floatPart, integerPart);
  }
  if (b == 0) return result;
  // With a float part present the result is float anyway, so even a whole constant is added as a
  // float one.
  return evaluator->makeNumPlus(extractable, result, evaluator->makeFloatConst(b));
}

// The sum of the products (x * y) * c; the constant 0 when every coefficient is 0 (0 * (x * y)
// is such a form, and its value was refused when asked for).
KivEvalExprI* extractKivNumQuadExprI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* quad = static_cast<KivNumQuadExprI*>(extractable);
  std::vector<KivEvalNumExprI*> nodes;
  // Example: 3*x*y + 0*u*v gives the one product (x * y) * 3, and u and v are not extracted. The
  // inner products get null sources, and the sum is the node that stands for the extractable.
  for (KivQuadTermCell* cell = quad->getCells().getFirst(); cell != nullptr; cell = cell->next) {
    if (cell->coefficient == 0) continue;
    KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, cell->first);
    // The second factor is asked for only when the first has a numeric node, as quadOperands with
    // its stop function assumes.
    KivEvalNumExprI* y = x == nullptr ? nullptr : floatExtractorsNumNodeOf(evaluator, cell->second);
    if (y == nullptr) return floatExtractorsComputed(evaluator, extractable);
    nodes.push_back(evaluator->makeNumTimes(nullptr, evaluator->makeNumTimes(nullptr, x, y),
                                            evaluator->makeFloatConst(cell->coefficient)));
  }
  if (nodes.empty()) return evaluator->makeFloatConst(0);
  // A single product is still wrapped in a sum, which carries the source; the product itself has
  // none.
  return evaluator->makeNumSum(extractable, static_cast<KivInt>(nodes.size()), nodes.data());
}

// ---- products and quotients ---------------------------------------------------------------------

KivEvalExprI* extractKivNumTimesCstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* times = static_cast<KivNumTimesCstI*>(extractable);
  KivNum c = times->getValue();
  // The operand is extracted before the constant is looked at, so a non-numeric operand leads to
  // the computed node even when c is 1.
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, times->getExpr());
  if (x == nullptr) return floatExtractorsComputed(evaluator, extractable);
  // Multiplying by 1 shares the operand's own node, integer or float.
  if (c == 1) return x;
  // Example: an integer node in [-3, 10] with c = 4 reaches 40 and stays integer. With c = 0.5, or
  // a range still at its full width, the float product below is used.
  if (KivEvalIntExprI* i = asInt(x);
      i != nullptr && KivIsExactInteger(c) && floatExtractorsFitsInteger(floatExtractorsReach(i, c))) {
    // Folded within the reach checked above: a constant 6 with c = 2 becomes the integer constant
    // 12.
    if (x->isConstant()) return intConst(evaluator, x->getMin() * c);
    return evaluator->makeIntTimes(extractable, intConst(evaluator, c), i);
  }
  if (x->isConstant()) return evaluator->makeFloatConst(x->getMin() * c);
  return evaluator->makeNumTimes(extractable, evaluator->makeFloatConst(c), x);
}

KivEvalExprI* extractKivNumTimesI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* times = static_cast<KivNumTimesI*>(extractable);
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, times->getLeft());
  if (x == nullptr) return floatExtractorsComputed(evaluator, extractable);
  KivEvalNumExprI* y = floatExtractorsNumNodeOf(evaluator, times->getRight());
  if (y == nullptr) return floatExtractorsComputed(evaluator, extractable);
  // Two constants fold at once, and the result is an integer constant only if both factors are
  // integers: 2 and 0.5 give a float constant 1.
  if (x->isConstant() && y->isConstant()) {
    KivNum product = x->getMin() * y->getMin();
    return x->isInt() && y->isInt() ? static_cast<KivEvalNumExprI*>(intConst(evaluator, product))
                                    : evaluator->makeFloatConst(product);
  }
  // The test for 1 is by value, so a float 1.0 on the left hands back an integer right operand as
  // an integer node.
  if (isConstantValue(x, 1)) return y;
  if (isConstantValue(y, 1)) return x;
  return evaluator->makeNumTimes(extractable, x, y);
}

KivEvalExprI* extractKivNumDivI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* div = static_cast<KivNumDivI*>(extractable);
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, div->getLeft());
  if (x == nullptr) return floatExtractorsComputed(evaluator, extractable);
  // A constant 0 dividend is the result whatever the divisor is, so the divisor is neither
  // extracted nor looked at.
  if (isConstantValue(x, 0)) return x;
  KivEvalNumExprI* y = floatExtractorsNumNodeOf(evaluator, div->getRight());
  if (y == nullptr) return floatExtractorsComputed(evaluator, extractable);
  return evaluator->makeNumDiv(extractable, x, y);
}

KivEvalExprI* extractKivNumDivCstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* div = static_cast<KivNumDivCstI*>(extractable);
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, div->getExpr());
  if (x == nullptr) return floatExtractorsComputed(evaluator, extractable);
  // The divisor becomes a float constant, so the quotient is a float one even when both values are
  // whole: 7 divided by 2 is 3.5.
  return evaluator->makeNumDiv(extractable, x, evaluator->makeFloatConst(div->getValue()));
}

KivEvalExprI* extractKivNumRecDivCstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* div = static_cast<KivNumRecDivCstI*>(extractable);
  // Decided before the operand is extracted, so for a dividend of 0 the operand gets no node here.
  if (div->getValue() == 0) return evaluator->makeFloatConst(0);
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, div->getExpr());
  if (x == nullptr) return floatExtractorsComputed(evaluator, extractable);
  // The constant is the dividend: a value of 6 over an operand equal to 4 gives 6 / 4 = 1.5.
  return evaluator->makeNumDiv(extractable, evaluator->makeFloatConst(div->getValue()), x);
}

// ---- functions of one or two operands -----------------------------------------------------------

template <class Class, class Node>
KivEvalExprI* extractUnary(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  // Shared by the functions of one operand: Class has to offer getExpr(), and Node has to be
  // constructible from the evaluator, the extractable and one numeric node. Constant operands are
  // not folded here.
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, static_cast<Class*>(extractable)->getExpr());
  if (x == nullptr) return floatExtractorsComputed(evaluator, extractable);
  return evaluator->makeNode<Node>(evaluator, extractable, x);
}

KivEvalExprI* extractKivNumAbsI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, static_cast<KivNumAbsI*>(extractable)->getExpr());
  if (x == nullptr) return floatExtractorsComputed(evaluator, extractable);
  // An integer operand keeps an integer node, so an expression built on the absolute value can
  // still take the integer path of a linear term.
  if (KivEvalIntExprI* i = asInt(x)) return evaluator->makeNode<KivEvalIntAbsI>(evaluator, extractable, i);
  return evaluator->makeNode<KivEvalFloatAbsI>(evaluator, extractable, x);
}

KivEvalExprI* extractKivNumPowerI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* power = static_cast<KivNumPowerI*>(extractable);
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, power->getLeft());
  // A null base skips the exponent and leaves y null, so the one test below covers both operands.
  KivEvalNumExprI* y = x == nullptr ? nullptr : floatExtractorsNumNodeOf(evaluator, power->getRight());
  if (y == nullptr) return floatExtractorsComputed(evaluator, extractable);
  return evaluator->makeNode<KivEvalFloatPowerI>(evaluator, extractable, x, y);
}

// A constant exponent is the exponent's shared constant.
KivEvalExprI* extractKivNumPowerCstI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* power = static_cast<KivNumPowerCstI*>(extractable);
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, power->getExpr());
  if (x == nullptr) return floatExtractorsComputed(evaluator, extractable);
  // The same node class as for a power with two expressions, so both forms evaluate alike.
  return evaluator->makeNode<KivEvalFloatPowerI>(evaluator, extractable, x,
                                                 evaluator->makeFloatConst(power->getExponent()));
}

template <class Class, class Node>
KivEvalExprI* extractArray(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* array = static_cast<Class*>(extractable);
  KivInt n = array->getSize();
  // One slot more than needed keeps the request above zero bytes for an empty array; the loop
  // fills n slots. The block comes from the evaluator, and nothing here releases it, even when an
  // operand fails halfway.
  auto** operands = static_cast<KivEvalNumExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalNumExprI*) * (n + 1)));
  for (KivInt i = 0; i < n; ++i) {
    operands[i] = floatExtractorsNumNodeOf(evaluator, array->getElement(i));
    // The first operand without a numeric node ends the loop, and the slots already filled go
    // unused.
    if (operands[i] == nullptr) return floatExtractorsComputed(evaluator, extractable);
  }
  return evaluator->makeNode<Node>(evaluator, extractable, n, operands);
}

// An element of an array of expressions at an index, which must be integer-valued
// (KivAdvModelEvaluator::ElementNumIndex otherwise).
KivEvalExprI* extractKivNumExprArrayElementI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivIntExprI* indexExpr = static_cast<KivNumExprArrayElementI*>(extractable)->getIndex();
  KivEvalNumExprI* index = floatExtractorsNumNodeOf(evaluator, indexExpr);
  // Thrown even if the index has no numeric node, so an index that is not integer-valued is
  // reported rather than passed to the computed fallback below.
  if (!indexExpr->isIntegerValued()) throw KivAdvModelEvaluator::ElementNumIndex(extractable, indexExpr);
  KivEvalIntExprI* i = index == nullptr ? nullptr : asInt(index);
  if (i == nullptr) return floatExtractorsComputed(evaluator, extractable);
  // The index is the one operand extracted here; the array's elements reach the node through the
  // extractable.
  return evaluator->makeNode<KivEvalNumExprArrayElementI>(evaluator, extractable, i);
}

// cond ? a : b; a constant condition gives the chosen branch's node, the other branch is not
// extracted.
template <class Conditional>
KivEvalExprI* extractConditionalNum(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* conditional = static_cast<Conditional*>(extractable);
  KivEvalNumExprI* conditionNode = floatExtractorsNumNodeOf(evaluator, conditional->getCondition());
  // The condition has to be an integer node, since its value is compared with 1 to choose a
  // branch.
  KivEvalIntExprI* condition = conditionNode == nullptr ? nullptr : asInt(conditionNode);
  if (condition == nullptr) return floatExtractorsComputed(evaluator, extractable);
  if (condition->isConstant()) {
    // A constant 1 picks the then branch, and another constant value the else branch.
    KivEvalNumExprI* branch = floatExtractorsNumNodeOf(
        evaluator, condition->getMin() == 1.0 ? conditional->getThen() : conditional->getElse());
    // A branch that is a set cannot go into a numeric conditional, so the whole extractable is
    // handed over, not just the chosen branch.
    if (branch != nullptr && branch->isSetNode()) return KivExtractConditionalSet(evaluator, extractable);
    return branch != nullptr ? branch : floatExtractorsComputed(evaluator, extractable);
  }
  KivEvalNumExprI* thenNode = floatExtractorsNumNodeOf(evaluator, conditional->getThen());
  // Tested before the else branch is extracted, so for a set the work on that branch is left to
  // the called function.
  if (thenNode != nullptr && thenNode->isSetNode()) return KivExtractConditionalSet(evaluator, extractable);
  KivEvalNumExprI* elseNode =
      thenNode == nullptr ? nullptr : floatExtractorsNumNodeOf(evaluator, conditional->getElse());
  // A null then node leaves elseNode null as well, so this covers a failure in either branch.
  if (elseNode == nullptr) return floatExtractorsComputed(evaluator, extractable);
  return evaluator->makeNode<KivEvalConditionalNumExprI>(evaluator, extractable, condition, thenNode, elseNode);
}

KivEvalExprI* extractKivNumToIntI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  KivEvalNumExprI* x = floatExtractorsNumNodeOf(evaluator, static_cast<KivNumToIntI*>(extractable)->getExpr());
  // The expression's result is an integer, so the fallback is the computed integer node and not
  // the computed float one the other builds use.
  if (x == nullptr) return evaluator->makeNode<KivEvalComputedInt>(evaluator, extractable);
  return evaluator->makeNode<KivEvalFloatToIntI>(evaluator, extractable, x);
}

// ---- the order in which the builds above ask for their operands ---------------------------------

constexpr auto floatExtractorsStopAfterNonNumeric = &KivStopAfterFailing<&KivIsNumNode>;

// Lists the unit terms, then the variables with a nonzero coefficient, exactly as
// extractKivNumLinTermI asks for them. It shares KivForEachUnitTerm with that build, which keeps
// the place of the quadratic part the same in both.
void linTermOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  auto* term = static_cast<KivNumLinTermI*>(link);
  KivForEachUnitTerm(term->getLists(), [&](KivNumExprI* expr) { out.push_back(expr); });
  for (KivTermCell* cell = term->getFirstTerm(); cell != nullptr; cell = cell->next)
    if (cell->coefficient != 0) out.push_back(cell->variable);
}

// Both factors of a cell in turn, skipping zero coefficients as the build does: 3*x*y + 0*u*v
// lists x, y.
void quadOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  for (KivQuadTermCell* cell = static_cast<KivNumQuadExprI*>(link)->getCells().getFirst(); cell != nullptr;
       cell = cell->next)
    if (cell->coefficient != 0) out.insert(out.end(), {cell->first, cell->second});
}

// The linear and quadratic builds give up at the first operand that is not numeric, so the walk
// ahead has to stop there too.
constexpr KivOperandOrder LinTermOrder{&linTermOperands, floatExtractorsStopAfterNonNumeric};
constexpr KivOperandOrder QuadOrder{&quadOperands, floatExtractorsStopAfterNonNumeric};
// With a single operand there is nothing left to skip after it, hence no stop function.
constexpr KivOperandOrder TimesCstOrder{&KivConstantOperand<KivNumTimesCstI, true>, nullptr};
constexpr KivOperandOrder DivCstOrder{&KivConstantOperand<KivNumDivCstI, false>, nullptr};
constexpr KivOperandOrder RecDivCstOrder{&KivConstantOperand<KivNumRecDivCstI, true>, nullptr};
constexpr KivOperandOrder TimesOrder{&KivLeftRight<KivNumTimesI>, &KivStopAfterZero<&KivIsNumNode>};
// The stop function has to match extractKivNumDivI, which leaves the divisor alone when the
// dividend is a constant 0.
constexpr KivOperandOrder DivOrder{&KivLeftRight<KivNumDivI>, &KivStopAfterZero<&KivIsNumNode>};
constexpr KivOperandOrder PowerOrder{&KivLeftRight<KivNumPowerI>, floatExtractorsStopAfterNonNumeric};
// One object per array class, with static storage, so that a table row can keep its address.
template <class Class>
constexpr KivOperandOrder ArrayOrder{&KivArrayOperands<Class>, floatExtractorsStopAfterNonNumeric};
template <class Class>
constexpr KivOperandOrder floatExtractorsConditionalOrder{&KivConditionAndBranches<Class>,
                                                          &KivConditionalSteps<&KivIsNumNode>};

// The rows are constant-initialised, so they are ready before any dynamic initialisation runs.
// They hold the functions that return the type indexes, and these are called on registration. The
// row for KivNumExprArrayElementI has no order, so its build is called directly at whatever depth.
constinit const KivExtractorEntry FloatEntries[] = {
    {&KivNumLinTermI::GetTypeIndex, &extractKivNumLinTermI, &LinTermOrder},
    {&KivNumQuadExprI::GetTypeIndex, &extractKivNumQuadExprI, &QuadOrder},
    {&KivNumTimesCstI::GetTypeIndex, &extractKivNumTimesCstI, &TimesCstOrder},
    {&KivNumTimesI::GetTypeIndex, &extractKivNumTimesI, &TimesOrder},
    {&KivNumDivI::GetTypeIndex, &extractKivNumDivI, &DivOrder},
    {&KivNumDivCstI::GetTypeIndex, &extractKivNumDivCstI, &DivCstOrder},
    {&KivNumRecDivCstI::GetTypeIndex, &extractKivNumRecDivCstI, &RecDivCstOrder},
    {&KivNumAbsI::GetTypeIndex, &extractKivNumAbsI, &KivOneOperandOrder<KivNumAbsI>},
    {&KivNumSquareI::GetTypeIndex, &extractUnary<KivNumSquareI, KivEvalFloatSquareI>,
     &KivOneOperandOrder<KivNumSquareI>},
    {&KivLogI::GetTypeIndex, &extractUnary<KivLogI, KivEvalFloatLogI>, &KivOneOperandOrder<KivLogI>},
    {&KivExponentI::GetTypeIndex, &extractUnary<KivExponentI, KivEvalFloatExponentI>,
     &KivOneOperandOrder<KivExponentI>},
    {&KivNumCeilI::GetTypeIndex, &extractUnary<KivNumCeilI, KivEvalFloatCeilI>, &KivOneOperandOrder<KivNumCeilI>},
    {&KivNumFloorI::GetTypeIndex, &extractUnary<KivNumFloorI, KivEvalFloatFloorI>, &KivOneOperandOrder<KivNumFloorI>},
    {&KivNumRoundI::GetTypeIndex, &extractUnary<KivNumRoundI, KivEvalFloatRoundI>, &KivOneOperandOrder<KivNumRoundI>},
    {&KivNumTruncI::GetTypeIndex, &extractUnary<KivNumTruncI, KivEvalFloatTruncI>, &KivOneOperandOrder<KivNumTruncI>},
    {&KivNumFractI::GetTypeIndex, &extractUnary<KivNumFractI, KivEvalFloatFractI>, &KivOneOperandOrder<KivNumFractI>},
    {&KivDistToIntI::GetTypeIndex, &extractUnary<KivDistToIntI, KivEvalDistToIntI>, &KivOneOperandOrder<KivDistToIntI>},
    {&KivNumPowerI::GetTypeIndex, &extractKivNumPowerI, &PowerOrder},
    {&KivNumPowerCstI::GetTypeIndex, &extractKivNumPowerCstI, &KivOneOperandOrder<KivNumPowerCstI>},
    {&KivNumToIntI::GetTypeIndex, &extractKivNumToIntI, &KivOneOperandOrder<KivNumToIntI>},
    {&KivNumMinArrayI::GetTypeIndex, &extractArray<KivNumMinArrayI, KivEvalFloatMinArrayI>,
     &ArrayOrder<KivNumMinArrayI>},
    {&KivNumMaxArrayI::GetTypeIndex, &extractArray<KivNumMaxArrayI, KivEvalFloatMaxArrayI>,
     &ArrayOrder<KivNumMaxArrayI>},
    {&KivNumExprArrayElementI::GetTypeIndex, &extractKivNumExprArrayElementI},
    {&KivConditionalNumExprI::GetTypeIndex, &extractConditionalNum<KivConditionalNumExprI>,
     &floatExtractorsConditionalOrder<KivConditionalNumExprI>},
    {&KivConditionalNumSetExprI::GetTypeIndex, &extractConditionalNum<KivConditionalNumSetExprI>,
     &floatExtractorsConditionalOrder<KivConditionalNumSetExprI>},
};

}  // namespace

// The extractor keeps pointers into the table's rows, which is sound because the table lives as
// long as the program.
void KivRegisterFloatExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, FloatEntries);
}

// A view of the same rows, not a copy; its length follows the array.
std::span<const KivExtractorEntry> KivFloatExtractorEntries() { return FloatEntries; }
