// Extraction of long chains of operators without one nesting of calls per link: a build asks for
// its operands' nodes, which extracts them through their own builds, so that a chain (a product of
// products, a sum holding a sum, a conditional in a conditional's branch) would go as deep into the
// call stack as it is long. Past a few links of nesting, a link has the links below it extracted
// first, bottom-up, by a walk with a stack of its own that asks for each operand exactly when, and
// only if, the build would have asked for it; the build then finds every operand made.
#pragma once

#include <cstddef>
#include <vector>

#include "kiv/eval_node.h"
#include "kivqel/eval/model_evaluator.h"

// How the build of a chain class asks for its operands.
struct KivOperandOrder {
  enum Step : unsigned char { Take, Skip, Stop };
  // The operands the build may ask for, in the order it asks.
  void (*operands)(KivExtractableI* link, std::vector<KivExtractableI*>& out);
  // Whether the build asks for the operand at position `next` (Take), passes over it (Skip) or asks
  // for no more (Stop), once the operands before it are extracted; null when it asks for each.
  Step (*step)(KivQelModelEvaluatorI* evaluator, KivExtractableI* const* operands, std::size_t next);
};

// The order of the extractable's class when the class is a chain class, else null.
const KivOperandOrder* KivOperandOrderOf(const KivExtractableI* extractable);

// Counts the chain builds running on this thread while it lives.
class KivChainNesting {
public:
  KivChainNesting();
  ~KivChainNesting();
  KivChainNesting(const KivChainNesting&) = delete;
  KivChainNesting& operator=(const KivChainNesting&) = delete;
  // Whether the build is nested so deep in other chain builds that its operands are walked ahead.
  bool isDeep() const;
};

// Extracts the operands of the link (of the given order) and, below them, the operands of every
// chain link among them, in the order the builds would, each link right after its operands; the
// link itself is left to its build.
void KivExtractOperandsAhead(KivQelModelEvaluatorI* evaluator, KivExtractableI* link, const KivOperandOrder& order);

// ---- pieces of the orders ---------------------------------------------------------------------------

// The one operand of a class, read by its getter.
template <class Class, auto Get>
void KivOneOperand(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  out.push_back((static_cast<Class*>(link)->*Get)());
}

// The operand of a product or quotient by a constant, none when the constant decides the value.
template <class Class, bool ZeroDecides>
void KivConstantOperand(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  auto* node = static_cast<Class*>(link);
  if (!ZeroDecides || node->getValue() != 0) out.push_back(node->getExpr());
}

// The elements of an operator over an array, first to last.
template <class Class>
void KivArrayOperands(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  auto* array = static_cast<Class*>(link);
  for (KivInt i = 0; i < array->getSize(); ++i) out.push_back(array->getElement(i));
}

// The left operand, then the right one.
template <class Class>
void KivLeftRight(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  auto* node = static_cast<Class*>(link);
  out.push_back(node->getLeft());
  out.push_back(node->getRight());
}

// The condition, the branch taken when it holds, the other branch.
template <class Class>
void KivConditionAndBranches(KivExtractableI* link, std::vector<KivExtractableI*>& out) {
  auto* node = static_cast<Class*>(link);
  out.insert(out.end(), {node->getCondition(), node->getThen(), node->getElse()});
}

inline bool KivIsNumNode(KivEvalExprI* node) { return KivEvalAsNum(node) != nullptr; }
inline bool KivIsIntNode(KivEvalExprI* node) { return node != nullptr && node->isInt(); }
inline bool KivIsConstraintNode(KivEvalExprI* node) { return node != nullptr && node->isConstraint(); }

// Every operand until one whose node fails the test.
template <bool (*Ok)(KivEvalExprI*)>
KivOperandOrder::Step KivStopAfterFailing(KivQelModelEvaluatorI* evaluator, KivExtractableI* const* operands,
                                          std::size_t next) {
  return next == 0 || Ok(evaluator->getEvalExpr(operands[next - 1])) ? KivOperandOrder::Take : KivOperandOrder::Stop;
}

// The second operand unless the first's node fails the test or is the constant 0 (a product or a
// quotient whose first operand is 0 is 0).
template <bool (*Ok)(KivEvalExprI*)>
KivOperandOrder::Step KivStopAfterZero(KivQelModelEvaluatorI* evaluator, KivExtractableI* const* operands,
                                       std::size_t next) {
  if (next == 0) return KivOperandOrder::Take;
  KivEvalExprI* first = evaluator->getEvalExpr(operands[0]);
  if (!Ok(first)) return KivOperandOrder::Stop;
  auto* number = static_cast<KivEvalNumExprI*>(first);
  return number->isConstant() && number->getMin() == 0 ? KivOperandOrder::Stop : KivOperandOrder::Take;
}

// A conditional: an integer condition, then the branch it chooses when it is constant, else both
// branches (the second one when the first's node passes the test and is no set).
template <bool (*BranchOk)(KivEvalExprI*)>
KivOperandOrder::Step KivConditionalSteps(KivQelModelEvaluatorI* evaluator, KivExtractableI* const* operands,
                                          std::size_t next) {
  if (next == 0) return KivOperandOrder::Take;
  KivEvalExprI* condition = evaluator->getEvalExpr(operands[0]);
  if (!KivIsIntNode(condition)) return KivOperandOrder::Stop;
  auto* value = static_cast<KivEvalNumExprI*>(condition);
  if (value->isConstant()) {
    const bool holds = value->getMin() == 1.0;
    if (next == 1) return holds ? KivOperandOrder::Take : KivOperandOrder::Skip;
    return holds ? KivOperandOrder::Stop : KivOperandOrder::Take;
  }
  if (next == 1) return KivOperandOrder::Take;
  KivEvalExprI* first = evaluator->getEvalExpr(operands[1]);
  return BranchOk(first) && !first->isSetNode() ? KivOperandOrder::Take : KivOperandOrder::Stop;
}

// A class of one operand read by getExpr, asked for whatever it is.
template <class Class>
constexpr KivOperandOrder KivOneOperandOrder{&KivOneOperand<Class, &Class::getExpr>, nullptr};
