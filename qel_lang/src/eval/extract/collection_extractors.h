// The inner extractors of the set expressions (constants, ranges, the binary set operators), of
// the readers of one value out of a set (card, first, last, ord, item, item by key, next and
// previous) and of the membership constraints.
#pragma once

class KivModelEvaluatorExtractor;

// Registers them in the table.
void KivRegisterCollectionExtractors(KivModelEvaluatorExtractor* extractor);
