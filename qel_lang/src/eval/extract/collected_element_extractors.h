// The inner extractors of a collected array read at an index (integer and float items).
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterCollectedElementExtractors(KivModelEvaluatorExtractor* extractor);
