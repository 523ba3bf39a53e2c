// The inner extractors of the tuple-cell expressions (one named column of a tuple expression).
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterTupleCellExtractors(KivModelEvaluatorExtractor* extractor);
