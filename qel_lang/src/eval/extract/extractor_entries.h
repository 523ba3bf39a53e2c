// Inner extractors made from plain functions, and the table rows that register them: one row per
// modelling class, its type index, its build function and, for the classes whose operands chain
// (a product of products, a conditional in a conditional), the order in which the build asks for
// its operands.
#pragma once

#include <iterator>

#include "chain_extraction.h"
#include "kiv/linear_expr.h"
#include "kivqel/eval/model_evaluator.h"

class KivFunctionInnerExtractor : public KivModelEvaluatorInnerExtractor {
public:
  using Build = KivEvalExprI* (*)(KivQelModelEvaluatorI*, KivExtractableI*);
  constexpr explicit KivFunctionInnerExtractor(Build build, const KivOperandOrder* order = nullptr)
      : build_(build), order_(order) {}
  // The order in which the build asks for its operands, null for a class whose operands do not chain.
  const KivOperandOrder* getOrder() const { return order_; }
  // A chain's link nested deep in other links has the rest of the chain below it extracted first by
  // a walk of its own, so that the build finds its operands made.
  KivEvalExprI* extract(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) override {
    if (order_ == nullptr) return build_(evaluator, extractable);
    KivChainNesting nesting;
    if (nesting.isDeep()) KivExtractOperandsAhead(evaluator, extractable, *order_);
    return build_(evaluator, extractable);
  }

private:
  Build build_;
  const KivOperandOrder* order_;
};

// The node Node made over the extractable alone (its operands are read when it is evaluated).
template <class Node>
KivEvalExprI* KivBuildNode(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<Node>(evaluator, extractable);
}

// A row of a table, with the inner extractor it registers: the rows have static storage, so every
// evaluator's table points to the same inner objects instead of making its own.
struct KivExtractorEntry {
  constexpr KivExtractorEntry(KivInt (*typeIndexOf)(), KivFunctionInnerExtractor::Build build,
                              const KivOperandOrder* order = nullptr)
      : typeIndex(typeIndexOf), inner(build, order) {}
  KivInt (*typeIndex)();
  // The inner extractor the row registers. Nothing in it changes after construction: the tables
  // call it through a pointer that is not const.
  mutable KivFunctionInnerExtractor inner;
};

template <std::size_t N>
void KivRegisterExtractorEntries(KivModelEvaluatorExtractor* extractor, const KivExtractorEntry (&entries)[N]) {
  for (const KivExtractorEntry& entry : entries) extractor->registerShared(entry.typeIndex(), &entry.inner);
}

// The generator bracket around the extraction of an aggregate's body: the comprehension's
// generators are in the normaliser's scope from construction to destruction (marks restored).
class KivEvalGeneratorBracket {
public:
  KivEvalGeneratorBracket(KivQelModelEvaluatorI* evaluator, KivEvalComprehensionI* comprehension)
      : normalizer_(evaluator->getNormalizer()), marks_(normalizer_.pushGenerators(comprehension)) {}
  ~KivEvalGeneratorBracket() { normalizer_.restoreMarks(marks_); }
  KivEvalGeneratorBracket(const KivEvalGeneratorBracket&) = delete;
  KivEvalGeneratorBracket& operator=(const KivEvalGeneratorBracket&) = delete;

private:
  KivEvalNormalizer& normalizer_;
  KivEvalNormalizer::Marks marks_;
};

// The unit terms (coefficient 1) of a linear term: its parts in order, the quadratic part among
// them (or last when it is not in the list).
template <class Lists, class F>
void KivForEachUnitTerm(const Lists& lists, F&& f) {
  bool quadSeen = false;
  for (KivLinTermPart* part = lists.firstPart(); part != nullptr; part = part->next) {
    quadSeen = quadSeen || part->expr == lists.quad();
    f(part->expr);
  }
  if (lists.quad() != nullptr && !quadSeen) f(lists.quad());
}
