/*
 * Flattens composite cumul functions into signed pieces, the raw material of a step function. A
 * comprehension sum replays one body node at each combination, a ground sum scales its atoms by
 * their factors, and an array link forwards to the node of the function its keys select. The nodes
 * store no pieces: a caller asks isBound first, then passes its own vector to addPieces, and the
 * sign handed down is multiplied in on the way to the atoms.
 */
#include "cumul_composite_nodes.h"

#include "../eval_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/exception.h"
#include "kiv/scheduling/cumul_conditional_aggregate.h"

KIV_RTTI_DEFINE(KivEvalAggregateCumulExprI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalGroundCumulFunctionExprI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalCumulFunctionExprSubMapExprI, KivEvalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivEvalCumulFunctionExprSubMapRootI, KivEvalCumulFunctionExprSubMapExprI)
KIV_RTTI_DEFINE(KivEvalCumulFunctionExprSubMapSubI, KivEvalCumulFunctionExprSubMapExprI)

// ---- the sum over a comprehension ------------------------------------------------------------------

KivEvalAggregateCumulExprI::KivEvalAggregateCumulExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                                       KivEvalExtendedComprehensionI* comprehension,
                                                       KivEvalCumulFunctionExprI* body)
    : KivEvalCumulFunctionExprI(evaluator, source), comprehension_(comprehension), body_(body) {
  // Must run in the constructor's body: operands() reads comprehension_ and body_, which are set
  // by then.
  registerOperands();
  comprehension_->addDependentToGenerators(this);
}

std::vector<KivEvalExprI*> KivEvalAggregateCumulExprI::operands() const { return {comprehension_, body_}; }

// Each step of the iterator changes the combination under which the single body node is asked, so
// its answer counts for that step alone. Without combinations the sum is bound.
bool KivEvalAggregateCumulExprI::isBound() {
  auto* source = static_cast<KivAggregateCumulExprI*>(source_);
  for (KivAdvModelEvaluator::Iterator it(evaluator_, source->getComprehension()); it.ok(); ++it)
    if (!body_->isBound()) return false;
  return true;
}

// Three combinations of a one-piece body append three pieces, all carrying the caller's sign;
// without combinations the vector stays as it was.
void KivEvalAggregateCumulExprI::addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) {
  auto* source = static_cast<KivAggregateCumulExprI*>(source_);
  for (KivAdvModelEvaluator::Iterator it(evaluator_, source->getComprehension()); it.ok(); ++it)
    body_->addPieces(pieces, sign);
}

// ---- the flat sum of plain atoms ---------------------------------------------------------------------

KivEvalGroundCumulFunctionExprI::KivEvalGroundCumulFunctionExprI(KivAdvModelEvaluatorI* evaluator,
                                                                 KivExtractableI* source,
                                                                 std::vector<KivEvalCumulAtomTerm> terms)
    : KivEvalCumulFunctionExprI(evaluator, source), terms_(std::move(terms)) {
  registerOperands();
}

std::vector<KivEvalExprI*> KivEvalGroundCumulFunctionExprI::operands() const {
  std::vector<KivEvalExprI*> nodes;
  nodes.reserve(terms_.size());
  for (const KivEvalCumulAtomTerm& term : terms_) nodes.push_back(term.atom);
  return nodes;
}

bool KivEvalGroundCumulFunctionExprI::isBound() {
  for (const KivEvalCumulAtomTerm& term : terms_)
    if (!term.atom->isBound()) return false;
  return true;
}

// Signs multiply: an atom of factor -1 under a subtracted sum (sign -1) is added with sign 1.
void KivEvalGroundCumulFunctionExprI::addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) {
  for (const KivEvalCumulAtomTerm& term : terms_) term.atom->addPieces(pieces, sign * term.factor);
}

// ---- elements of arrays of cumul functions -------------------------------------------------------

KivEvalCumulFunctionExprI* KivEvalCumulFunctionExprSubMapExprI::element() {
  if (!isSelectionReady()) return nullptr;
  auto* function = dynamic_cast<KivCumulFunctionExprI*>(static_cast<KivExtractableI*>(getSubMap().getPointer()));
  if (function == nullptr) throw KivWrongUsage("ASSERT FAILED: cumul function array element is not a cumul function");
  // The cast also yields null for a null pointer, so a missing node and a node of another type end
  // in the same exception.
  auto* node = dynamic_cast<KivEvalCumulFunctionExprI*>(evaluator_->getOrExtractEvalExpr(function));
  if (node == nullptr) throw KivAlgorithm::NotExtractedException(evaluator_, function);
  return node;
}

// The element is looked up afresh on each call, because other keys may select another function.
bool KivEvalCumulFunctionExprSubMapExprI::isBound() {
  KivEvalCumulFunctionExprI* selected = element();
  return selected != nullptr && selected->isBound();
}

void KivEvalCumulFunctionExprSubMapExprI::addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) {
  KivEvalCumulFunctionExprI* selected = element();
  // No function is selected yet, so the exception can name only the link's own source.
  if (selected == nullptr) throw KivAlgorithm::NotExtractedException(evaluator_, source_);
  selected->addPieces(pieces, sign);
}
