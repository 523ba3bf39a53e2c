// Builders behind the arithmetic operators, on implementation pointers. Each follows the
// copy-before-change rule: an operand whose reference count is above 0 is copied before it is
// changed; a temporary (count 0 or less) may be extended in place and returned.
#pragma once

#include "kiv/types.h"

class KivIntExprI;
class KivNumExprI;

KivIntExprI* KivIntSum(KivIntExprI* a, KivIntExprI* b);
KivNumExprI* KivNumSum(KivNumExprI* a, KivNumExprI* b);
KivIntExprI* KivIntSumConst(KivIntExprI* e, KivInt c);
KivNumExprI* KivNumSumConst(KivNumExprI* e, KivNum x);
KivIntExprI* KivIntProduct(KivIntExprI* a, KivIntExprI* b);
KivNumExprI* KivNumProduct(KivNumExprI* a, KivNumExprI* b);
// e x a and e x x, folding into linear and quadratic expressions and constants. x may be exact
// only up to xError (a constant folded with rounding): a linear result keeps the error of each
// coefficient (the other forms take x as it is).
KivIntExprI* KivIntTimesConst(KivIntExprI* e, KivInt a);
KivNumExprI* KivNumTimesConst(KivNumExprI* e, KivNum x, KivNum xError = 0.0);
KivIntExprI* KivIntDifference(KivIntExprI* e, KivIntExprI* f);
KivNumExprI* KivNumDifference(KivNumExprI* e, KivNumExprI* f);
KivNumExprI* KivNumQuotient(KivNumExprI* a, KivNumExprI* b);
// e / x, x exact up to xError, as KivNumTimesConst keeps it.
KivNumExprI* KivNumQuotientConst(KivNumExprI* e, KivNum x, KivNum xError = 0.0);
KivNumExprI* KivNumConstQuotient(KivNum x, KivNumExprI* e);
KivIntExprI* KivIntModulo(KivIntExprI* a, KivIntExprI* b);

// Whether the expression is exactly a variable (no subclass), and the kind tests of the operators.
bool KivIsExactVar(const KivNumExprI* e);
bool KivIsVarOrSub(const KivNumExprI* e);
bool KivIsNumLin(const KivNumExprI* e);
bool KivIsIntLin(const KivNumExprI* e);
bool KivIsNumConst(const KivNumExprI* e);
bool KivIsIntConst(const KivNumExprI* e);

// Whether the expression may have no value at some values of its variables: it requires something
// of them (an exact conversion of a fraction, a quotient or remainder by a decision, an element at
// an index a decision chooses). A product by 0 keeps such a factor, whose requirement still holds.
// Constants, variables and the linear and quadratic sums of them always have a value; every other
// expression is taken to have none somewhere.
bool KivMayHaveNoValue(const KivNumExprI* e);
