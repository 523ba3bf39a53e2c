#include "generator_extractors.h"

#include "../nodes/collection_index_nodes.h"
#include "../nodes/generator_nodes.h"
#include "../nodes/tuple_pattern_nodes.h"
#include "extractor_entries.h"
#include "kiv/collection_expr.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/generator.h"
#include "kiv/tuple_pattern.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Looks for a comprehension among the sub-extractables of an expression, at any depth.
class KivFindAggVisitor : public KivExtractableVisitor {
public:
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (found_ || child == nullptr) return;
    if (child->isComprehension())
      found_ = true;
    else
      child->visitSubExtractables(this);
  }
  bool isDone() const override { return found_; }
  bool found() const { return found_; }

private:
  bool found_ = false;
};

KivEvalExprI* nodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  evaluator->extractOne(extractable);
  return evaluator->getEvalExpr(extractable);
}

// The generator node of a kind over its index and its collection expression's node (or the
// constant collection when the expression has no node).
template <class Generator, class Node, class IndexNode>
KivEvalExprI* extractGenerator(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* generator = static_cast<Generator*>(extractable);
  KivCheckGeneratorFilters(evaluator, generator);
  KivEvalExprI* index = nodeOf(evaluator, generator->getIndex());
  bool pattern = std::is_same_v<Node, KivEvalTupleGeneratorI> && index != nullptr &&
                 index->isType(KivEvalTuplePatternI::GetTypeInfo());
  if (index == nullptr || !(pattern || index->isType(IndexNode::GetTypeInfo())))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  KivExtractableI* collection = generator->getCollection();
  KivEvalExprI* collectionNode = collection != nullptr ? nodeOf(evaluator, collection) : nullptr;
  auto* node = evaluator->makeNode<Node>(evaluator, generator, index);
  if (collectionNode != nullptr)
    node->setCollectionNode(collectionNode);
  else
    node->setConstantCollection(generator->getDiscreteDataCollection());
  return node;
}

// A tuple pattern: one node per item (a nested pattern's own node), constants as the shared
// constant nodes. A pattern of constants that no schema describes yet is a constant pattern.
KivEvalExprI* extractKivTuplePatternI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* pattern = static_cast<KivTuplePatternI*>(extractable);
  KivInt n = pattern->getItemCount();
  auto** components = static_cast<KivEvalExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalExprI*) * (n + 1)));
  for (KivInt i = 0; i < n; ++i) {
    KivQelObject item = pattern->getItem(i);
    KivEvalExprI* node = nullptr;
    if (item.isExtractable() || (item.getTag() & KivTagTuplePattern) != 0)
      node = nodeOf(evaluator, pattern->getItemExpr(i));
    else if (item.getTag() == KivTagInt)
      node = evaluator->makeIntConst(item.getWord());
    else if (item.getTag() == KivTagNum)
      node = evaluator->makeFloatConst(item.toNum());
    else if (item.getTag() == KivTagSymbol)
      node = evaluator->makeSymbolConst(item.getSymbol());
    else if (item.getTag() == KivTagString)
      node = evaluator->makeSymbolConst(evaluator->getEnv()->makeSymbol(item.getString()));
    if (node == nullptr || (!node->isNum() && !node->isAny()))
      throw KivAlgorithm::ExtractFailure(extractable->getClassName());
    components[i] = node;
  }
  if (pattern->getKind() == KivTuplePatternI::Constant && pattern->getSchema() == nullptr)
    return evaluator->makeNode<KivEvalTuplePatternConstI>(evaluator, pattern, n, components);
  return evaluator->makeNode<KivEvalTuplePatternI>(evaluator, pattern, n, components);
}

template <class Node>
KivEvalExprI* extractCollectionIndex(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<Node>(evaluator, extractable);
}

const KivExtractorEntry generatorEntries[] = {
    {&KivIntCollectionIndexI::GetTypeIndex, &extractCollectionIndex<KivEvalIntCollectionIndexI>},
    {&KivNumCollectionIndexI::GetTypeIndex, &extractCollectionIndex<KivEvalNumCollectionIndexI>},
    {&KivSymbolCollectionIndexI::GetTypeIndex, &extractCollectionIndex<KivEvalSymbolCollectionIndexI>},
    {&KivTuplePatternI::GetTypeIndex, &extractKivTuplePatternI},
    {&KivIntCollectionExprGeneratorI::GetTypeIndex,
     &extractGenerator<KivIntCollectionExprGeneratorI, KivEvalIntGeneratorI, KivEvalIntIndexI>},
    {&KivNumCollectionExprGeneratorI::GetTypeIndex,
     &extractGenerator<KivNumCollectionExprGeneratorI, KivEvalNumGeneratorI, KivEvalFloatIndexI>},
    {&KivSymbolCollectionExprGeneratorI::GetTypeIndex,
     &extractGenerator<KivSymbolCollectionExprGeneratorI, KivEvalSymbolGeneratorI, KivEvalAnyIndexI>},
    {&KivTupleSetExprGeneratorI::GetTypeIndex,
     &extractGenerator<KivTupleSetExprGeneratorI, KivEvalTupleGeneratorI, KivEvalAnyIndexI>},
};

}  // namespace

void KivCheckGeneratorFilters(KivQelModelEvaluatorI* evaluator, KivGeneratorI* generator) {
  for (auto* f = generator->getFilters().getFirst(); f != nullptr; f = f->next) {
    KivFindAggVisitor finder;
    f->member->visitSubExtractables(&finder);
    if (finder.found()) throw KivAdvModelEvaluator::AggregateFilter(f->member);
    try {
      evaluator->extractOne(f->member);
    } catch (const KivException&) {
      throw KivGenerator::InvalidFilter(f->member);
    }
  }
}

void KivRegisterGeneratorExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, generatorEntries);
}
