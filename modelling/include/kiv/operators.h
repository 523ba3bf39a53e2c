// Arithmetic on expression handles: sums, differences, products and quotients of variables,
// expressions and constants. Sums of variables and linear expressions stay one linear expression,
// grown in place while it is a temporary; products of two variables or of a variable and a linear
// expression become quadratic cells; constants fold; the rest become product or quotient nodes.
// An empty operand raises KivEmptyHandleException.
#pragma once

#include "kiv/expr.h"
#include "kiv/linear_expr.h"
#include "kiv/types.h"

// Whether the product c x (the quotient c / x), folded into one coefficient, is the value it stands
// for: not an overflow to infinity nor an underflow below the normal range, where 1e300 (1e300 f)
// would be inf f and 1e-300 (1e-300 f) 0 f. Such factors stay apart. An infinite or undefined
// operand, and a zero divisor, fold as they always did.
bool KivProductKeepsValue(KivNum c, KivNum x);
bool KivQuotientKeepsValue(KivNum c, KivNum x);

class KivConstraint;
class KivNumVar;

KivIntExprArg operator+(const KivIntExprArg& a, const KivIntExprArg& b);
KivNumExprArg operator+(const KivNumExprArg& a, const KivNumExprArg& b);
KivIntExprArg operator+(const KivIntExprArg& e, KivInt c);
KivIntExprArg operator+(KivInt c, const KivIntExprArg& e);
KivNumExprArg operator+(const KivNumExprArg& e, KivNum x);
KivNumExprArg operator+(KivNum x, const KivNumExprArg& e);

KivIntExprArg operator-(const KivIntExprArg& e, const KivIntExprArg& f);
KivNumExprArg operator-(const KivNumExprArg& e, const KivNumExprArg& f);
// (e x -1) + c and (e x -1.0) + x.
KivIntExprArg operator-(KivInt c, const KivIntExprArg& e);
KivNumExprArg operator-(KivNum x, const KivNumExprArg& e);
// e + (-c).
KivIntExprArg operator-(const KivIntExprArg& e, KivInt c);
KivNumExprArg operator-(const KivNumExprArg& e, KivNum x);
KivIntExprArg operator-(const KivIntExprArg& e);
KivNumExprArg operator-(const KivNumExprArg& e);

KivIntExprArg operator*(const KivIntExprArg& a, const KivIntExprArg& b);
KivNumExprArg operator*(const KivNumExprArg& a, const KivNumExprArg& b);
KivIntExprArg operator*(KivInt c, const KivIntExprArg& e);
KivIntExprArg operator*(const KivIntExprArg& e, KivInt c);
KivNumExprArg operator*(KivNum x, const KivNumExprArg& e);
KivNumExprArg operator*(const KivNumExprArg& e, KivNum x);
// Quadratic terms for the solver bindings: the term's cell goes back to its pool.
KivNumQuadExprTerm operator*(const KivConstraint& constraint, const KivNumLinExprTerm& term);
KivNumQuadExprTerm operator*(const KivNumVar& var, const KivNumLinExprTerm& term);

KivNumExprArg operator/(const KivNumExprArg& a, const KivNumExprArg& b);
KivNumExprArg operator/(const KivNumExprArg& e, KivNum x);
KivNumExprArg operator/(KivNum x, const KivNumExprArg& e);
KivIntExprArg operator%(const KivIntExprArg& a, const KivIntExprArg& b);

// Integer operands with a plain int literal, and integer expressions with a number (which makes
// the numeric operation), so that mixed calls resolve without ambiguity.
inline KivIntExprArg operator+(const KivIntExprArg& e, int c) { return e + static_cast<KivInt>(c); }
inline KivIntExprArg operator+(int c, const KivIntExprArg& e) { return static_cast<KivInt>(c) + e; }
inline KivNumExprArg operator+(const KivIntExprArg& e, KivNum x) { return static_cast<const KivNumExprArg&>(e) + x; }
inline KivNumExprArg operator+(KivNum x, const KivIntExprArg& e) { return x + static_cast<const KivNumExprArg&>(e); }
inline KivIntExprArg operator-(const KivIntExprArg& e, int c) { return e - static_cast<KivInt>(c); }
inline KivIntExprArg operator-(int c, const KivIntExprArg& e) { return static_cast<KivInt>(c) - e; }
inline KivNumExprArg operator-(const KivIntExprArg& e, KivNum x) { return static_cast<const KivNumExprArg&>(e) - x; }
inline KivNumExprArg operator-(KivNum x, const KivIntExprArg& e) { return x - static_cast<const KivNumExprArg&>(e); }
inline KivIntExprArg operator*(const KivIntExprArg& e, int c) { return e * static_cast<KivInt>(c); }
inline KivIntExprArg operator*(int c, const KivIntExprArg& e) { return static_cast<KivInt>(c) * e; }
inline KivNumExprArg operator*(const KivIntExprArg& e, KivNum x) { return static_cast<const KivNumExprArg&>(e) * x; }
inline KivNumExprArg operator*(KivNum x, const KivIntExprArg& e) { return x * static_cast<const KivNumExprArg&>(e); }

// In-place additions. KivNumExpr / KivIntExpr: the held expression's count drops by one, the sum
// is computed with it on the left (in place when this handle was its only holder) and the result
// is held. KivExpr: copy on write, then the held linear expression is changed in place.
KivNumExpr& operator+=(KivNumExpr& h, KivNum x);
KivNumExpr& operator+=(KivNumExpr& h, const KivNumExprArg& arg);
KivIntExpr& operator+=(KivIntExpr& h, KivInt c);
KivIntExpr& operator+=(KivIntExpr& h, const KivIntExprArg& arg);
KivExpr& operator+=(KivExpr& h, KivNum x);
KivExpr& operator+=(KivExpr& h, const KivNumExprArg& arg);
KivExpr& operator+=(KivExpr& h, const KivNumLinExprTerm& term);
KivExpr& operator+=(KivExpr& h, const KivNumQuadExprTerm& term);
