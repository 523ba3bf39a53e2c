// The common table of the evaluator: indices, comprehensions (with their bodies), the integer and
// numeric aggregates and the forall, then the tables of every other family of expressions.
#include "common_extractors.h"

#include <type_traits>

#include "../eval_nodes.h"
#include "collected_element_extractors.h"
#include "collection_extractors.h"
#include "constraint_extractors.h"
#include "extractor_entries.h"
#include "float_extractors.h"
#include "generator_extractors.h"
#include "int_extractors.h"
#include "kiv/aggregate.h"
#include "kiv/comprehension.h"
#include "kiv/exception.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/set_comprehension.h"
#include "model_changers.h"
#include "pwl_extractors.h"
#include "scalar_extractors.h"
#include "slot_in_tuple_extractors.h"
#include "sub_map_extractors.h"
#include "tuple_cell_extractors.h"
#include "value_array_extractors.h"

KivModelEvaluatorInnerExtractor::~KivModelEvaluatorInnerExtractor() = default;

KivModelEvaluatorInnerChanger::~KivModelEvaluatorInnerChanger() = default;

void KivModelEvaluatorCommonChanger::registerAll() { KivRegisterModelChangers(this); }

namespace {

KivEvalExprI* nodeOf(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  evaluator->extractOne(extractable);
  return evaluator->getEvalExpr(extractable);
}

KivEvalExprI* buildComprehension(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  auto* comprehension = static_cast<KivComprehensionI*>(extractable);
  KivInt n = comprehension->getGeneratorCount();
  auto** generators = static_cast<KivEvalExprI**>(evaluator->allocateNodeMemory(sizeof(KivEvalExprI*) * (n + 1)));
  for (KivInt i = 0; i < n; ++i) generators[i] = nodeOf(evaluator, comprehension->getGenerator(i));
  // A comprehension with a body (a set built by comprehension) has its body extracted with it: the
  // body's node is the comprehension's extent.
  KivEvalExprI* extent = nullptr;
  auto* node = evaluator->makeNode<KivEvalExtendedComprehensionI>(evaluator, extractable, n, generators);
  if (extractable->isType(KivExtendedComprehensionI::GetTypeInfo())) {
    KivExtractableI* body = static_cast<KivExtendedComprehensionI*>(extractable)->getBody();
    if (body != nullptr) {
      KivEvalGeneratorBracket bracket(evaluator, node);
      extent = nodeOf(evaluator, body);
    }
  }
  node->setExtent(extent);
  return node;
}

}  // namespace

KivEvalExtendedComprehensionI* KivComprehensionNodeOf(KivQelModelEvaluatorI* evaluator,
                                                      KivExtractableI* comprehension) {
  KivEvalExprI* node = nodeOf(evaluator, comprehension);
  if (node == nullptr || !node->isType(KivEvalExtendedComprehensionI::GetTypeInfo()))
    throw KivAlgorithm::ExtractFailure(comprehension->getClassName());
  return static_cast<KivEvalExtendedComprehensionI*>(node);
}

namespace {

// The comprehension node of an aggregate and its body: with merging on, a body that is an aggregate
// of the same kind (a forall in a forall, a sum in a sum...) gives its generators to the outer
// comprehension and its body to the outer aggregate, repeatedly.
template <class Aggregate>
KivEvalExtendedComprehensionI* mergedComprehension(KivQelModelEvaluatorI* evaluator, Aggregate* aggregate,
                                                   KivExtractableI*& body, const char* nullBody) {
  KivEvalExtendedComprehensionI* comprehension = KivComprehensionNodeOf(evaluator, aggregate->getComprehension());
  body = aggregate->getBody();
  if (!evaluator->isMergingAggregates()) return comprehension;
  while (body != nullptr && body->getTypeInfo() == aggregate->getTypeInfo()) {
    auto* inner = static_cast<Aggregate*>(body);
    if constexpr (!std::is_same_v<Aggregate, KivForAllI>)
      if (inner->getOperator() != aggregate->getOperator()) break;
    if (inner->getComprehension() == nullptr || !inner->getComprehension()->isComprehension()) break;
    comprehension = comprehension->appended(KivComprehensionNodeOf(evaluator, inner->getComprehension()));
    body = inner->getBody();
    if (body == nullptr) throw KivWrongUsage(nullBody);
  }
  return comprehension;
}

// A numeric aggregate (of a numeric body, with its operator) or a forall (of a constraint body)
// over its merged comprehension.
template <class Aggregate, class Node>
KivEvalExprI* buildAggregate(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  constexpr bool Numeric = !std::is_same_v<Aggregate, KivForAllI>;
  auto* aggregate = static_cast<Aggregate*>(extractable);
  KivExtractableI* bodySource = nullptr;
  KivEvalExtendedComprehensionI* comprehension =
      mergedComprehension(evaluator, aggregate, bodySource,
                          Numeric ? "KivEvalAggregateExprI::Hom::normalize" : "KivEvalForallI::Hom::normalize");
  KivEvalExprI* body = nullptr;
  {
    KivEvalGeneratorBracket bracket(evaluator, comprehension);
    body = nodeOf(evaluator, bodySource);
  }
  if (body == nullptr || !(Numeric ? body->isNum() : body->isConstraint()))
    throw KivAlgorithm::ExtractFailure(extractable->getClassName());
  if constexpr (Numeric)
    return evaluator->makeNode<Node>(evaluator, extractable, aggregate->getComprehension(), comprehension, bodySource,
                                     body, aggregate->getOperator());
  else
    return evaluator->makeNode<Node>(evaluator, extractable, aggregate->getComprehension(), comprehension, bodySource,
                                     body);
}

constinit const KivExtractorEntry kCommonEntries[] = {
    {&KivIntIndexI::GetTypeIndex, &KivBuildNode<KivEvalIntIndexI>},
    {&KivNumIndexI::GetTypeIndex, &KivBuildNode<KivEvalNumIndexI>},
    {&KivSymbolIndexI::GetTypeIndex, &KivBuildNode<KivEvalSymbolIndexI>},
    {&KivTupleIndexI::GetTypeIndex, &KivBuildNode<KivEvalTupleIndexI>},
    {&KivComprehensionI::GetTypeIndex, &buildComprehension},
    {&KivExtendedComprehensionI::GetTypeIndex, &buildComprehension},
    {&KivIntAggregateExprI::GetTypeIndex, &buildAggregate<KivIntAggregateExprI, KivEvalIntAggregateExprI>},
    {&KivNumAggregateExprI::GetTypeIndex, &buildAggregate<KivNumAggregateExprI, KivEvalNumAggregateExprI>},
    {&KivForAllI::GetTypeIndex, &buildAggregate<KivForAllI, KivEvalForallI>},
};

}  // namespace

void KivModelEvaluatorCommonExtractor::registerAll() {
  KivRegisterExtractorEntries(this, kCommonEntries);
  KivRegisterIntExtractors(this);
  KivRegisterFloatExtractors(this);
  KivRegisterTupleCellExtractors(this);
  KivRegisterSubMapExtractors(this);
  KivRegisterCollectedElementExtractors(this);
  KivRegisterConstraintExtractors(this);
  KivRegisterCollectionExtractors(this);
  KivRegisterGeneratorExtractors(this);
  KivRegisterPwlExtractors(this);
  KivRegisterScalarExtractors(this);
  KivRegisterValueArrayExtractors(this);
  KivRegisterSlotInTupleExtractors(this);
}
