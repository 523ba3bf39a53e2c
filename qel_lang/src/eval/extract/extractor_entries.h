// Inner extractors made from plain functions, and the table rows that register them: one row per
// modelling class, its type index and its build function.
#pragma once

#include <iterator>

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

struct KivExtractorEntry {
  KivInt (*typeIndex)();
  KivFunctionInnerExtractor::Build build;
};

template <std::size_t N>
void KivRegisterExtractorEntries(KivModelEvaluatorExtractor* extractor, const KivExtractorEntry (&entries)[N]) {
  for (const KivExtractorEntry& entry : entries)
    extractor->registerHandler(entry.typeIndex(), new KivFunctionInnerExtractor(entry.build));
}
