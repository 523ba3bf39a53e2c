// The cumul function nodes built over other cumul nodes: the sum of a body over the combinations
// of a comprehension, the flat sum of the plain atoms of a ground expression, and the elements of
// arrays of cumul functions chosen by keys known only when evaluated (the links of their sub-map
// chains).
#pragma once

#include <vector>

#include "cumul_nodes.h"
#include "cumul_visitors.h"
#include "sched_sub_map_nodes.h"

class KivEvalExtendedComprehensionI;

// sum(i in I) body: the body's pieces at every combination; bound when the body is bound at
// every combination.
class KivEvalAggregateCumulExprI : public KivEvalCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalAggregateCumulExprI)
public:
  KivEvalAggregateCumulExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                             KivEvalExtendedComprehensionI* comprehension, KivEvalCumulFunctionExprI* body);
  bool isBound() override;
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override;
  std::vector<KivEvalExprI*> operands() const override;

private:
  KivEvalExtendedComprehensionI* comprehension_;
  KivEvalCumulFunctionExprI* body_;
};

// A sum of plain atoms, each with its sign, in the order of the expression's walk.
class KivEvalGroundCumulFunctionExprI : public KivEvalCumulFunctionExprI {
  KIV_RTTI_DECLARE(KivEvalGroundCumulFunctionExprI)
public:
  KivEvalGroundCumulFunctionExprI(KivAdvModelEvaluatorI* evaluator, KivExtractableI* source,
                                  std::vector<KivEvalCumulAtomTerm> terms);
  // Every atom is bound (true without atoms).
  bool isBound() override;
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override;
  std::vector<KivEvalExprI*> operands() const override;
  const std::vector<KivEvalCumulAtomTerm>& getTerms() const { return terms_; }

private:
  std::vector<KivEvalCumulAtomTerm> terms_;
};

// A link of a chain over an array of cumul functions. At the last dimension, once its keys are
// bound, it stands for the node of the selected function (extracted on demand); before, it is not
// bound and has no pieces (KivAlgorithm::NotExtractedException naming the link's source).
class KivEvalCumulFunctionExprSubMapExprI : public KivEvalSubMapNode<KivEvalCumulFunctionExprI> {
  KIV_RTTI_DECLARE(KivEvalCumulFunctionExprSubMapExprI)
public:
  using KivEvalSubMapNode::KivEvalSubMapNode;
  bool isBound() override;
  void addPieces(std::vector<KivEvalCumulPiece>& pieces, KivInt sign) override;
  // The key node and the parent link.
  std::vector<KivEvalExprI*> operands() const override { return {index_, parent_}; }
  // The keys are bound at the last dimension.
  bool isSelectionReady() { return isLastDimension() && indicesBound(); }

private:
  // The node of the selected function, null while the selection is not ready.
  KivEvalCumulFunctionExprI* element();
};

KIV_EVAL_SCHED_SUB_MAP_LINKS(KivEvalCumulFunctionExprSubMapRootI, KivEvalCumulFunctionExprSubMapSubI,
                             KivEvalCumulFunctionExprSubMapExprI)
