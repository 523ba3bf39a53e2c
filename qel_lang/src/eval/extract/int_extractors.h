// The inner extractors of integer expressions and variables; they build their nodes through the
// evaluator's node builders.
#pragma once

#include <span>

class KivModelEvaluatorExtractor;
struct KivExtractorEntry;

// Registers the integer expressions' and variables' inner extractors in the table.
void KivRegisterIntExtractors(KivModelEvaluatorExtractor* extractor);

// The table's rows.
std::span<const KivExtractorEntry> KivIntExtractorEntries();
