// The inner extractors of the set expressions (constants, ranges, the binary set operators), of
// the readers of one value out of a set (card, first, last, ord, item, item by key, next and
// previous), of the membership constraints and of the expressions over texts.
#pragma once

class KivEvalExprI;
class KivExtractableI;
class KivModelEvaluatorExtractor;
class KivQelModelEvaluatorI;

// Registers them in the table.
void KivRegisterCollectionExtractors(KivModelEvaluatorExtractor* extractor);

// The conditional of two integer or float sets (a KivConditionalIntSetExprI or
// KivConditionalNumSetExprI whose branches are sets, a class it shares with the conditional
// integer and float expressions): condition, then-set and else-set extracted, never folded; the
// scalar extractors hand over to it once a branch's node is a set node.
KivEvalExprI* KivExtractConditionalSet(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable);
