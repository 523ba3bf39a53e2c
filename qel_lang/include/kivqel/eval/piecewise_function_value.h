// The value of a piecewise-linear or step function expression: the modelling function it stands
// for now, computed by the model evaluator.
#pragma once

class KivAdvModelEvaluatorI;
class KivAdvPiecewiseFunctionI;
class KivAdvPiecewiseFunctionExprI;

// The function the expression stands for (extracted into the evaluator when needed); a function
// given by data answers itself. made is set when the function was built for the call: the caller
// owns it then. KivWrongUsage "Using empty KivAdvPiecewiseFunctionExprI pointer." for a null
// expression; the evaluator's errors (KivModelEvaluator::Unbound for operands not fixed by data)
// pass.
KivAdvPiecewiseFunctionI* KivQelEvaluatePiecewiseFunction(KivAdvModelEvaluatorI* evaluator,
                                                          KivAdvPiecewiseFunctionExprI* expression, bool& made);
