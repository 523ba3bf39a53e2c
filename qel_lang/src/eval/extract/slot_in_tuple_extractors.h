// The inner extractors of integer and float sets and maps held in tuple fields, read at a key.
#pragma once

class KivModelEvaluatorExtractor;

void KivRegisterSlotInTupleExtractors(KivModelEvaluatorExtractor* extractor);
