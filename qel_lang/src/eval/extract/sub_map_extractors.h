// The inner extractors of the sub-map expressions (maps of integers and of symbols).
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterSubMapExtractors(KivModelEvaluatorExtractor* extractor);
// The elements of arrays of intervals, of sequences and of cumul functions (the scheduling table).
void KivRegisterSchedulingSubMapExtractors(KivModelEvaluatorExtractor* extractor);
