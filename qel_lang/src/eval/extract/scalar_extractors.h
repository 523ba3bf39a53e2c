// The inner extractors of the model, of minima, maxima and the integer absolute value, of random
// integers, of map items standing for their expression, and of solution values; and the entries
// of the classes that exist only as a type index (no object of them is ever made).
#pragma once

#include <span>

class KivModelEvaluatorExtractor;
struct KivExtractorEntry;

void KivRegisterScalarExtractors(KivModelEvaluatorExtractor* extractor);

// The table's rows.
std::span<const KivExtractorEntry> KivScalarExtractorEntries();
