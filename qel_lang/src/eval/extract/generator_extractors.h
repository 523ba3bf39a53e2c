// The inner extractors of generators over collection expressions and tuple-set expressions and of
// the tuple patterns they bind, and the check of a generator's filters made before its node is
// built.
#pragma once

class KivGeneratorI;
class KivModelEvaluatorExtractor;
class KivQelModelEvaluatorI;

// Each filter of the generator, in order: a filter holding an aggregate (a comprehension among its
// sub-extractables) raises KivAdvModelEvaluator::AggregateFilter "Aggregate is currently not
// supported for filter expressions.."; the others are extracted, a failure of that extraction
// raising KivGenerator::InvalidFilter with the filter.
void KivCheckGeneratorFilters(KivQelModelEvaluatorI* evaluator, KivGeneratorI* generator);

void KivRegisterGeneratorExtractors(KivModelEvaluatorExtractor* extractor);
