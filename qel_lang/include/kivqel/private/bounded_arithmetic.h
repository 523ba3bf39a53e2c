// The integer arithmetic of the model evaluator, which constant folding at load time shares:
// computed in double precision, KivAdvModelEvaluator::Overflow when the result leaves
// -(2^53-1)..2^53-1, else the result truncated toward zero (exact inside that range).
#pragma once

#include "kiv/types.h"

KivInt KivBoundedAdd(KivInt a, KivInt b);
KivInt KivBoundedSub(KivInt a, KivInt b);
KivInt KivBoundedMul(KivInt a, KivInt b);
KivInt KivBoundedDiv(KivInt a, KivInt b);
