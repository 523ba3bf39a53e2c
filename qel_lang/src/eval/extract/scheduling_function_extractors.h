// The inner extractors of state functions, of piecewise-linear and step functions as objects and of
// the values measured on intervals (a function at an interval, overlap lengths), registered in the
// scheduling table of the evaluator.
#pragma once

class KivEvalExprI;
class KivEvalIntervalExprI;
class KivExtractableI;
class KivModelEvaluatorExtractor;
class KivQelModelEvaluatorI;

void KivRegisterSchedulingFunctionExtractors(KivModelEvaluatorExtractor* extractor);

// The node of a reading of a state function (an odd kind of KivSegmentFunctionValueExprI).
KivEvalExprI* KivExtractStateFunctionReading(KivQelModelEvaluatorI* evaluator, KivExtractableI* extractable);

// The node of an interval operand (extracted first); KivWrongUsage "ASSERT FAILED: " for a null
// operand or one whose node is not an interval's.
KivEvalIntervalExprI* KivEvalIntervalOperand(KivQelModelEvaluatorI* evaluator, KivExtractableI* interval);
