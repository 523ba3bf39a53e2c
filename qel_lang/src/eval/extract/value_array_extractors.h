// The inner extractors of the expressions over constant value arrays: elements of integer and
// float arrays at an index, and membership in an integer or float array.
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterValueArrayExtractors(KivModelEvaluatorExtractor* extractor);
