// The inner extractors of the comparisons of integer expressions and of the logical constraints.
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterConstraintExtractors(KivModelEvaluatorExtractor* extractor);
