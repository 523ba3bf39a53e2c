// The inner extractors of integer expressions and variables, and the integer node builders they
// use: the builders fold constant operands into the evaluator's shared constants and flatten
// nested sums.
#pragma once

#include "kiv/types.h"

class KivEvalIntExprI;
class KivExtractableI;
class KivModelEvaluatorExtractor;
class KivQelModelEvaluatorI;

// a + b (source: the extractable the node stands for, null for an intermediate node).
KivEvalIntExprI* KivMakeIntSum(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* a,
                               KivEvalIntExprI* b);
// The sum of n operands; the operands of nested n-ary sums are taken in their place.
KivEvalIntExprI* KivMakeIntSumArray(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivInt n,
                                    KivEvalIntExprI* const* operands);
// a * b.
KivEvalIntExprI* KivMakeIntTimes(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* a,
                                 KivEvalIntExprI* b);
// a / b, truncated; KivInvalidExpression of kind 1 when b is the constant 0.
KivEvalIntExprI* KivMakeIntDiv(KivQelModelEvaluatorI* evaluator, KivExtractableI* source, KivEvalIntExprI* a,
                               KivEvalIntExprI* b);

// Registers the integer expressions' and variables' inner extractors in the table.
void KivRegisterIntExtractors(KivModelEvaluatorExtractor* extractor);
