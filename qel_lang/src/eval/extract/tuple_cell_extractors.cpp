/*
 * Builds the evaluation node of a tuple-cell expression over the node of the tuple expression it
 * reads. The table at the end pairs each type-index getter with an instance of one template, so
 * the cell types share one body and differ only in their expression and node classes. The
 * registration function hands this table to the extractor.
 */
#include "tuple_cell_extractors.h"

#include "../eval_nodes.h"
#include "../nodes/tuple_cell_nodes.h"
#include "extractor_entries.h"
#include "kiv/tuple_cell_expr.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// The cell's node over the node of its tuple expression; a tuple expression without a value node
// leaves the cell to its own evaluation.
template <class Class, class Node>
KivEvalExprI* extractCell(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* cell = static_cast<Class*>(extractable);
  evaluator->extractOne(cell->getTupleExpr());
  KivEvalAnyExprI* tuple = KivEvalAsAny(evaluator->getEvalExpr(cell->getTupleExpr()));
  // The failure leaves no node for the cell; the evaluator's ensureExtracted turns it into a
  // CannotExtractException.
  if (tuple == nullptr) throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  return evaluator->makeNode<Node>(evaluator, extractable, tuple, cell->getColumn());
}

// The entries hold only addresses, which lets the table meet constinit.
constinit const KivExtractorEntry TupleCellEntries[] = {
    {&KivIntTupleCellExprI::GetTypeIndex, &extractCell<KivIntTupleCellExprI, KivEvalIntTupleCellExprI>},
    {&KivNumTupleCellExprI::GetTypeIndex, &extractCell<KivNumTupleCellExprI, KivEvalNumTupleCellExprI>},
    {&KivSymbolTupleCellExprI::GetTypeIndex, &extractCell<KivSymbolTupleCellExprI, KivEvalSymbolTupleCellExprI>},
    {&KivIntCollectionTupleCellExprI::GetTypeIndex,
     &extractCell<KivIntCollectionTupleCellExprI, KivEvalIntCollectionTupleCellExprI>},
    {&KivNumCollectionTupleCellExprI::GetTypeIndex,
     &extractCell<KivNumCollectionTupleCellExprI, KivEvalNumCollectionTupleCellExprI>},
    {&KivSymbolCollectionTupleCellExprI::GetTypeIndex,
     &extractCell<KivSymbolCollectionTupleCellExprI, KivEvalSymbolCollectionTupleCellExprI>},
    {&KivTupleTupleCellExprI::GetTypeIndex, &extractCell<KivTupleTupleCellExprI, KivEvalTupleTupleCellExprI>},
};

}  // namespace

void KivRegisterTupleCellExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, TupleCellEntries);
}
