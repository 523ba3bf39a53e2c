// The inner extractors of numeric (float) expressions: linear and quadratic terms, products and
// quotients, the numeric functions, minimum and maximum over arrays, elements of expression arrays
// and conditionals. Integer operands keep integer nodes where the result stays integer.
#pragma once

#include <span>

class KivModelEvaluatorExtractor;
struct KivExtractorEntry;

void KivRegisterFloatExtractors(KivModelEvaluatorExtractor* extractor);

// The table's rows.
std::span<const KivExtractorEntry> KivFloatExtractorEntries();
