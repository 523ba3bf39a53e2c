/*
 * Builds the evaluation nodes of comprehension generators and of what they run over: collection
 * indexes, tuple patterns and the collections themselves. A generator's filters are checked and
 * extracted first, then its index or pattern, then its collection, and the resulting nodes are
 * joined in one generator node. A pattern with a component of an unhandled kind yields no node,
 * which the generator build turns into an extraction failure. The filter check is also callable
 * from outside, apart from the table that registers the builds.
 */
#include "generator_extractors.h"

#include "../nodes/collection_index_nodes.h"
#include "../nodes/collection_nodes.h"
#include "../nodes/generator_nodes.h"
#include "../nodes/tuple_pattern_nodes.h"
#include "extractor_entries.h"
#include "kiv/collection_expr.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/generator.h"
#include "kiv/tuple.h"
#include "kiv/tuple_pattern.h"
#include "kivqel/eval/model_evaluator.h"

namespace {

// Looks for a comprehension among the sub-extractables of an expression, at any depth.
class KivFindAggVisitor : public KivExtractableVisitor {
public:
  // A comprehension ends the search without being entered; other children are searched in turn.
  // Once the flag is set, further calls return at once.
  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (found_ || child == nullptr) return;
    if (child->isComprehension())
      found_ = true;
    else
      descend(child);
  }
  bool isDone() const override { return found_; }
  bool found() const { return found_; }

private:
  // Set but not reset, so a visitor serves a single search.
  bool found_ = false;
};

// The result may be null, and callers have to test it.
KivEvalExprI* generatorExtractorsNodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  evaluator->extractOne(extractable);
  return evaluator->getEvalExpr(extractable);
}

// The generator node of a kind over its index and its collection expression's node (or the
// constant collection when the expression has no node).
template <class Generator, class Node, class IndexNode>
KivEvalExprI* extractGenerator(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* generator = static_cast<Generator*>(extractable);
  // Comes first, so a bad filter is reported before the index or collection is touched.
  KivCheckGeneratorFilters(evaluator, generator);
  KivEvalExprI* index = generatorExtractorsNodeOf(evaluator, generator->getIndex());
  // A pattern in place of an index is accepted for tuple generators alone; the other kinds need
  // exactly their own index node.
  bool pattern = std::is_same_v<Node, KivEvalTupleGeneratorI> && index != nullptr &&
                 index->isType(KivEvalTuplePatternI::GetTypeInfo());
  if (index == nullptr || !(pattern || index->isType(IndexNode::GetTypeInfo())))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  KivExtractableI* collection = generator->getCollection();
  // Null both when there is no collection expression and when that expression got no node; the two
  // cases share the constant branch below.
  KivEvalExprI* collectionNode = collection != nullptr ? generatorExtractorsNodeOf(evaluator, collection) : nullptr;
  auto* node = evaluator->makeNode<Node>(evaluator, generator, index);
  // The node is made without a collection, so one of the two setters has to run before it is
  // returned.
  if (collectionNode != nullptr)
    node->setCollectionNode(collectionNode);
  else
    node->setConstantCollection(generator->getDiscreteDataCollection());
  return node;
}

// The node of one component of a tuple pattern, by the component's tag: expressions and nested
// patterns their own node; integers, floats, texts, symbols and tuples of a collection the shared
// constants; collections a constant collection node of their own. None for any other tag.
KivEvalExprI* patternComponentNode(KivQelModelEvaluatorI* evaluator, KivTuplePatternI* pattern, KivInt i) {
  // The tests run from top to bottom on single bits, and the first match decides. A tag with the
  // integer bit and the string bit, for instance, fails the exactness check under the integer test
  // and does not reach the string one.
  const KivQelObject item = pattern->getItem(i);
  const std::int32_t tag = item.getTag();
  // A tag that has a kind's bit must be exactly that kind.
  auto exactly = [tag](std::int32_t kind, const char* text) {
    if (tag != kind) throw KivWrongUsage(text);
  };
  if ((tag & KivTagObject) != 0 || (tag & KivTagTuplePattern) != 0)
    return generatorExtractorsNodeOf(evaluator, pattern->getItemExpr(i));
  if ((tag & KivTagInt) != 0) {
    exactly(KivTagInt, "ASSERT FAILED: Map Item is not an integer.");
    return evaluator->makeIntConst(item.getWord());
  }
  if ((tag & KivTagNum) != 0) return evaluator->makeFloatConst(item.getNum());
  // A text is turned into the environment's symbol first, so texts and symbols both end as symbol
  // constants.
  if ((tag & KivTagString) != 0) return evaluator->makeSymbolConst(evaluator->getEnv()->makeSymbol(item.getString()));
  if ((tag & KivTagSymbol) != 0) {
    exactly(KivTagSymbol, "ASSERT FAILED: Map Item is not a symbol.");
    return evaluator->makeSymbolConst(item.getSymbol());
  }
  if ((tag & KivTagNumCollection) != 0) {
    exactly(KivTagNumCollection, "ASSERT FAILED: Map Item is not a collection of num.");
    return evaluator->makeNode<KivEvalFloatCollectionConstI>(evaluator, pattern, item.getNumCollection());
  }
  if ((tag & KivTagAnyCollection) != 0) {
    exactly(KivTagAnyCollection, "ASSERT FAILED: Map Item is not a collection of any.");
    return evaluator->makeNode<KivEvalSymbolCollectionConstI>(evaluator, pattern, item.getAnyCollection());
  }
  if ((tag & KivTagIntCollection) != 0) {
    exactly(KivTagIntCollection, "ASSERT FAILED: Map Item is not a collection of int.");
    return evaluator->makeNode<KivEvalIntCollectionConstI>(evaluator, pattern, item.getIntCollection());
  }
  if ((tag & KivTagTuple) != 0) {
    // The pointer is first taken as a KivRttiEnvObjectI and then cast down to the tuple.
    auto* tuple = static_cast<KivTupleI*>(static_cast<KivRttiEnvObjectI*>(item.getPointer()));
    // A tuple with index -1 is refused, since a tuple constant is made here only for one that has
    // an index.
    if (tuple == nullptr || tuple->getIndex() == -1) throw KivWrongUsage("unsupported tuple pattern");
    return evaluator->makeTupleConst(tuple);
  }
  return nullptr;
}

// A tuple pattern: one node per component. A pattern of constants that no schema describes yet is
// a constant pattern.
KivEvalExprI* extractKivTuplePatternI(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* pattern = static_cast<KivTuplePatternI*>(extractable);
  KivInt n = pattern->getItemCount();
  // The spare slot keeps the request nonzero for a pattern without components.
  auto** components = static_cast<KivEvalExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalExprI*) * (n + 1)));
  for (KivInt i = 0; i < n; ++i) {
    KivEvalExprI* node = patternComponentNode(evaluator, pattern, i);
    // One component without a node leaves the whole pattern without one, and extractGenerator then
    // throws ExtractFailure.
    if (node == nullptr) return nullptr;
    components[i] = node;
  }
  // Both conditions are needed: a constant pattern that already has a schema gets the ordinary
  // pattern node.
  if (pattern->getKind() == KivTuplePatternI::Constant && pattern->getSchema() == nullptr)
    return evaluator->makeNode<KivEvalTuplePatternConstI>(evaluator, pattern, n, components);
  return evaluator->makeNode<KivEvalTuplePatternI>(evaluator, pattern, n, components);
}

// These rows have no operand order, so their builds are called directly, without extraction ahead.
constinit const KivExtractorEntry generatorEntries[] = {
    {&KivIntCollectionIndexI::GetTypeIndex, &KivBuildNode<KivEvalIntCollectionIndexI>},
    {&KivNumCollectionIndexI::GetTypeIndex, &KivBuildNode<KivEvalNumCollectionIndexI>},
    {&KivSymbolCollectionIndexI::GetTypeIndex, &KivBuildNode<KivEvalSymbolCollectionIndexI>},
    {&KivTuplePatternI::GetTypeIndex, &extractKivTuplePatternI},
    {&KivIntCollectionExprGeneratorI::GetTypeIndex,
     &extractGenerator<KivIntCollectionExprGeneratorI, KivEvalIntGeneratorI, KivEvalIntIndexI>},
    {&KivNumCollectionExprGeneratorI::GetTypeIndex,
     &extractGenerator<KivNumCollectionExprGeneratorI, KivEvalNumGeneratorI, KivEvalNumIndexI>},
    {&KivSymbolCollectionExprGeneratorI::GetTypeIndex,
     &extractGenerator<KivSymbolCollectionExprGeneratorI, KivEvalSymbolGeneratorI, KivEvalSymbolIndexI>},
    {&KivTupleSetExprGeneratorI::GetTypeIndex,
     &extractGenerator<KivTupleSetExprGeneratorI, KivEvalTupleGeneratorI, KivEvalTupleIndexI>},
};

}  // namespace

void KivCheckGeneratorFilters(KivQelModelEvaluatorI* evaluator, KivGeneratorI* generator) {
  for (auto* f = generator->getFilters().getFirst(); f != nullptr; f = f->next) {
    // A fresh finder per filter, since its flag stays set once a comprehension is found.
    KivFindAggVisitor finder;
    f->member->visitSubExtractables(&finder);
    // Thrown outside the try block, so it reaches the caller as AggregateFilter and is not turned
    // into InvalidFilter.
    if (finder.found()) throw KivAdvModelEvaluator::AggregateFilter(f->member);
    try {
      // Checks the filter by extracting it, which also leaves its node with the evaluator.
      evaluator->extractOne(f->member);
    } catch (const KivException&) {
      // Replaces the original exception with one that names the filter; exceptions not derived
      // from KivException pass through unchanged.
      throw KivGenerator::InvalidFilter(f->member);
    }
  }
}

void KivRegisterGeneratorExtractors(KivModelEvaluatorExtractor* extractor) {
  KivRegisterExtractorEntries(extractor, generatorEntries);
}
