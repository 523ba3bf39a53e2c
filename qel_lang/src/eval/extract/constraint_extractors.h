// The inner extractors of the comparisons of integer expressions and of the logical constraints.
#pragma once

#include <span>

class KivModelEvaluatorExtractor;
struct KivExtractorEntry;

void KivRegisterConstraintExtractors(KivModelEvaluatorExtractor* extractor);

// The table's rows.
std::span<const KivExtractorEntry> KivConstraintExtractorEntries();
