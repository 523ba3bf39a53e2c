// Inner extractors made from plain functions, and the table rows that register them: one row per
// modelling class, its type index and its build function.
#pragma once

#include <iterator>

#include "kiv/linear_expr.h"
#include "kivqel/eval/model_evaluator.h"

class KivFunctionInnerExtractor : public KivModelEvaluatorInnerExtractor {
public:
  using Build = KivEvalExprI* (*)(KivQelModelEvaluatorI*, KivExtractableI*);
  explicit KivFunctionInnerExtractor(Build build) : build_(build) {}
  KivEvalExprI* extract(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) override {
    return build_(evaluator, extractable);
  }

private:
  Build build_;
};

// The node Node made over the extractable alone (its operands are read when it is evaluated).
template <class Node>
KivEvalExprI* KivBuildNode(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable) {
  return evaluator->makeNode<Node>(evaluator, extractable);
}

struct KivExtractorEntry {
  KivInt (*typeIndex)();
  KivFunctionInnerExtractor::Build build;
};

template <std::size_t N>
void KivRegisterExtractorEntries(KivModelEvaluatorExtractor* extractor, const KivExtractorEntry (&entries)[N]) {
  for (const KivExtractorEntry& entry : entries)
    extractor->registerHandler(entry.typeIndex(), new KivFunctionInnerExtractor(entry.build));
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
