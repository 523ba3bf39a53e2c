/*
 * Builds the expression nodes behind +, -, *, / and %, simplifying while it builds. Variables,
 * constants and linear forms merge into linear nodes, products of two variables become quadratic
 * cells, and what cannot merge gets a node of its own or becomes a part of a linear node. The
 * handle operators near the end unwrap their operands and call the builders above them; a
 * difference that does not fold is a product by -1 followed by a sum. The reference count steers
 * it all: a node with count 0 is a temporary that a builder may change and return, a node with a
 * higher count is copied first. Numeric folding happens only where the result keeps its value, and
 * rounding errors travel along with coefficients and constants.
 */
#include "kiv/operators.h"

#include <cmath>
#include <limits>

#include "expr/arith_builders.h"
#include "kiv/arith_expr.h"
#include "kiv/constraint.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/quad_expr.h"
#include "kiv/scope_guard.h"
#include "kiv/variables.h"

// ---- kind tests ---------------------------------------------------------------------------------

bool KivIsExactVar(const KivNumExprI* e) { return e->getTypeInfo() == KivNumVarI::GetTypeInfo(); }
// isType also accepts subclasses, while the equality test above takes the class itself alone. The
// numeric sums and products by a constant use this wider test; the integer builders and the
// quadratic products use the exact one.
bool KivIsVarOrSub(const KivNumExprI* e) { return e->isType(KivNumVarI::GetTypeInfo()); }
bool KivIsNumLin(const KivNumExprI* e) { return e->getTypeInfo() == KivNumLinTermI::GetTypeInfo(); }
bool KivIsIntLin(const KivNumExprI* e) { return e->getTypeInfo() == KivIntLinTermI::GetTypeInfo(); }
// The type test has to come first: the cast is valid only for a numeric linear node.
bool KivIsNumConst(const KivNumExprI* e) {
  return KivIsNumLin(e) && static_cast<const KivNumLinTermI*>(e)->isConstant();
}
bool KivIsIntConst(const KivNumExprI* e) {
  return KivIsIntLin(e) && static_cast<const KivIntLinTermI*>(e)->isConstant();
}

namespace {

bool isNumQuad(const KivNumExprI* e) { return e->getTypeInfo() == KivNumQuadExprI::GetTypeInfo(); }
bool isIntQuad(const KivNumExprI* e) { return e->getTypeInfo() == KivIntQuadExprI::GetTypeInfo(); }
bool isNumTimesCst(const KivNumExprI* e) { return e->isType(KivNumTimesCstI::GetTypeInfo()); }
bool isIntTimesCst(const KivNumExprI* e) { return e->isType(KivIntTimesCstI::GetTypeInfo()); }

// These casts check nothing, so each caller has to establish the operand's kind beforehand.
KivNumLinTermI* asNumLin(KivNumExprI* e) { return static_cast<KivNumLinTermI*>(e); }
KivIntLinTermI* asIntLin(KivNumExprI* e) { return static_cast<KivIntLinTermI*>(e); }
KivNumVarI* asVar(KivNumExprI* e) { return static_cast<KivNumVarI*>(e); }

// Count 0 means that no handle or node refers to e, so e itself is returned and will be changed in
// place. Callers must go on with the returned pointer and treat e as used up.
KivNumLinTermI* copyIfShared(KivNumLinTermI* e) {
  return e->getReferenceCount() > 0 ? static_cast<KivNumLinTermI*>(e->copyForUpdate()) : e;
}
KivIntLinTermI* copyIfShared(KivIntLinTermI* e) {
  return e->getReferenceCount() > 0 ? static_cast<KivIntLinTermI*>(e->copyForUpdateInt()) : e;
}

// Compares the environments by address. The builders call it before they allocate or change a
// node, so a mismatch leaves both operands as they were.
void checkEnvs(const KivNumExprI* a, const KivNumExprI* b, const char* message) {
  if (a->getEnv() != b->getEnv()) throw KivWrongUsage(message);
}

// 64-bit addition without the overflow test (wraps instead of being undefined).
KivInt wrappingAdd(KivInt a, KivInt b) {
  // Unsigned arithmetic wraps modulo 2^64, where signed overflow would be undefined: INT64_MAX + 1
  // gives INT64_MIN.
  return static_cast<KivInt>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// 64-bit subtraction without the overflow test (0 - INT64_MIN wraps to INT64_MIN, like the sums
// with a constant).
KivInt wrappingSub(KivInt a, KivInt b) {
  return static_cast<KivInt>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// a + b and a - b when they fit in 64 bits: folding times-constant nodes only when the combined
// factor is exact (else the general sum, whose products test their range).
bool exactSum(KivInt a, KivInt b, KivInt& result) { return !__builtin_add_overflow(a, b, &result); }
// The builtin stores a wrapped value even when it reports overflow, so the result may be read only
// after true was returned.
bool exactDifference(KivInt a, KivInt b, KivInt& result) { return !__builtin_sub_overflow(a, b, &result); }

KivInt checkedIntProduct(KivInt a, KivInt b) {
  // The product is formed in floating point, where a result beyond 64 bits is still a number that
  // can be tested; the cast back to an integer comes after the range check.
  KivNum product = static_cast<KivNum>(a) * static_cast<KivNum>(b);
  KivCheckIntRange(product, "overflow occurred in multiplication");
  return static_cast<KivInt>(product);
}

bool quadKeepsValue(const KivQuadTermList& cells, KivNum x) {
  // One cell that would overflow or underflow is enough to refuse.
  for (const KivQuadTermCell* c = cells.getFirst(); c; c = c->next)
    if (!KivProductKeepsValue(c->coefficient, x)) return false;
  return true;
}

// Whether scaling a linear expression by x keeps every coefficient and its constant (its other
// parts are multiplied one by one, each by these rules).
template <class Lin>
bool scaleKeepsValue(const Lin* lin, KivNum x) {
  // Only reads the node. Callers ask this before they scale in place, so that a refusal never
  // leaves some coefficients scaled and others not.
  for (const KivTermCell* c = lin->getFirstTerm(); c; c = c->next)
    if (!KivProductKeepsValue(c->coefficient, x)) return false;
  if (!KivProductKeepsValue(lin->getConstant(), x)) return false;
  return !lin->getQuadPart() || quadKeepsValue(lin->getQuadPart()->getCells(), x);
}

// Whether a·b (a + b, a / b) is a double: two factors fold into one only then, as the engine
// computes a product by each outward (0.1 (3 abs(f)) is not 0.30000000000000004 abs(f)).
bool exactProduct(KivNum a, KivNum b) { return KivProductKeepsValue(a, b) && KivProductError(a, b, a * b) == 0.0; }
// The finite test keeps infinities and NaN away from the error computation. 0.5 + 0.25 passes;
// 1e16 + 1 fails, as the nearest double is 1e16 again.
bool exactNumSum(KivNum a, KivNum b) { return std::isfinite(a + b) && KivSumError(a, b, a + b) == 0.0; }
bool exactQuotient(KivNum a, KivNum b) {
  // fma computes q b - a with a single rounding, so it is 0 exactly when the rounded quotient q
  // gives a back. 6 / 3 passes with q = 2; 1 / 3 fails, because three times the rounded third
  // falls short of 1 by 2^-54.
  return b != 0.0 && KivQuotientKeepsValue(a, b) && std::isfinite(a / b) && std::fma(a / b, b, -a) == 0.0;
}

// Whether every cell's product by x is a double.
bool quadScaledExactly(const KivQuadTermList& cells, KivNum x) {
  // Tests rounding alone and not the range: the caller has already run quadKeepsValue on the same
  // cells.
  for (const KivQuadTermCell* c = cells.getFirst(); c; c = c->next)
    if (KivProductError(c->coefficient, x, c->coefficient * x) != 0.0) return false;
  return true;
}

// The expression c v, c exact up to cError.
KivNumLinTermI* termOf(KivNumVarI* v, KivNum c, KivNum cError) {
  auto* lin = new (v->getEnv()) KivNumLinTermI(v->getEnv()->newTermCell(v, c));
  // What c lacks of the exact coefficient is recorded beside the rounded one. For v / 3, c is the
  // double nearest to 1/3 and cError is about 1.85e-17.
  lin->addCoefficientError(v, cError);
  return lin;
}

// v x L for a linear expression L without non-linear parts: quadratic cells and one term.
template <class Result, class Lin>
Result* expandProduct(KivEnvI* env, KivNumVarI* v, Lin* lin, KivNum constant) {
  // With L = 2 x + 3 y + 5 the result has the cells 2 v x and 3 v y and the term 5 v. L is only
  // read, so it may be shared. Any non-linear part of L would be left out of the result, hence the
  // condition that callers test with hasParts.
  auto* result = new (env) Result(env, 0);
  for (KivTermCell* c = lin->getFirstTerm(); c; c = c->next)
    if (c->coefficient != 0.0) result->addQuadCell(env->newQuadTermCell(v, c->variable, c->coefficient));
  if (constant != 0.0) result->appendTerm(env->newTermCell(v, constant));
  return result;
}

}  // namespace

bool KivProductKeepsValue(KivNum c, KivNum x) {
  // A zero or non-finite operand loses nothing by the multiplication, so it counts as kept.
  if (c == 0.0 || x == 0.0 || !std::isfinite(c) || !std::isfinite(x)) return true;
  const KivNum p = std::fabs(c * x);
  // The limit is the smallest normal double, about 2.2e-308: below it digits are lost. So 1e200
  // times 1e200 fails by overflow, 1e-200 times 1e-200 fails by underflow, and 1e-200 times 1e100
  // passes.
  return std::isfinite(p) && p >= std::numeric_limits<KivNum>::min();
}

bool KivQuotientKeepsValue(KivNum c, KivNum x) {
  // A zero divisor also returns true here, so callers have to test for it themselves, as
  // exactQuotient and KivNumQuotientConst do. For 1 / 1e-310 the quotient is infinite and the
  // answer is false.
  if (c == 0.0 || x == 0.0 || !std::isfinite(c) || !std::isfinite(x)) return true;
  const KivNum q = std::fabs(c / x);
  return std::isfinite(q) && q >= std::numeric_limits<KivNum>::min();
}

// Tells whether a product by 0 may be replaced by the constant 0. The answer leans to true: a kind
// not named here, such as a quotient or a remainder, counts as possibly without a value, since a
// zero divisor leaves it undefined. Times-constant nodes pass the question on to their inner
// expression.
bool KivMayHaveNoValue(const KivNumExprI* e) {
  if (KivIsVarOrSub(e) || isNumQuad(e) || isIntQuad(e)) return false;
  const KivLinTermPart* part = nullptr;
  if (KivIsNumLin(e))
    part = static_cast<const KivNumLinTermI*>(e)->getFirstPart();
  else if (KivIsIntLin(e))
    part = static_cast<const KivIntLinTermI*>(e)->getFirstPart();
  else if (e->getTypeInfo() == KivNumTimesCstI::GetTypeInfo())
    return KivMayHaveNoValue(static_cast<const KivNumTimesCstI*>(e)->getExpr());
  else if (e->getTypeInfo() == KivIntTimesCstI::GetTypeInfo())
    return KivMayHaveNoValue(static_cast<const KivIntTimesCstI*>(e)->getExpr());
  else
    return true;
  // The terms and the constant of a linear node have a value whenever its variables do, so only
  // the other parts are asked. A linear node without parts gives false.
  for (; part; part = part->next)
    if (KivMayHaveNoValue(part->expr)) return true;
  return false;
}

// ---- multiplication by a constant -----------------------------------------------------------------

KivNumExprI* KivNumTimesConst(KivNumExprI* e, KivNum x, KivNum xError) {
  // The exact factor is x + xError. The cases go from the most compact result to the least: a
  // linear term, a scaled linear or quadratic form, a merged factor, and last a product node. A
  // case whose test fails lets the expression go on to the later ones. An unshared e may be
  // changed and returned, so the caller must not use e afterwards.
  KivEnvI* env = e->getEnv();
  if (KivIsVarOrSub(e)) {
    if (x != 0.0) return termOf(asVar(e), x, xError);
    return new (env) KivNumLinTermI(env, 0.0);
  }
  // Where a coefficient would overflow or vanish, the linear node stays whole: 1e-200 x times
  // 1e-200 ends as a product node over 1e-200 x instead of a term with coefficient 0.
  if (KivIsNumLin(e) && scaleKeepsValue(asNumLin(e), x)) {
    KivNumLinTermI* lin = copyIfShared(asNumLin(e));
    lin->scale(x, xError);
    return lin;
  }
  // The integer form scales by integers only, so a factor such as 0.5 needs the numeric form,
  // which the case above then scales.
  if (KivIsIntLin(e) && scaleKeepsValue(asIntLin(e), x)) return KivNumTimesConst(asIntLin(e)->makeLinTerm(), x, xError);
  // Nested factors fold where their product is exact; otherwise each product stays.
  const bool exact = xError == 0.0;
  if (exact && e->getTypeInfo() == KivNumTimesCstI::GetTypeInfo()) {
    auto* t = static_cast<KivNumTimesCstI*>(e);
    // 2 (3 f) becomes 6 f. The call starts again from the inner expression, so several nested
    // factors collapse one after another as long as each product is exact.
    if (exactProduct(x, t->getValue())) return KivNumTimesConst(t->getExpr(), x * t->getValue());
  }
  if (exact && e->getTypeInfo() == KivIntTimesCstI::GetTypeInfo()) {
    auto* t = static_cast<KivIntTimesCstI*>(e);
    const auto c = static_cast<KivNum>(t->getValue());
    if (exactProduct(c, x)) return KivNumTimesConst(t->getExpr(), c * x);
  }
  const KivQuadTermList* cells = isNumQuad(e)   ? &static_cast<KivNumQuadExprI*>(e)->getCells()
                                 : isIntQuad(e) ? &static_cast<KivIntQuadExprI*>(e)->getCells()
                                                : nullptr;
  if (cells && quadKeepsValue(*cells, x)) {
    // A product that rounds a cell, or a factor with an error, makes the linear form that keeps
    // what they take away.
    if (!exact || !quadScaledExactly(*cells, x)) {
      auto* lin = new (env) KivNumLinTermI(env, 0.0);
      lin->addExpr(e);
      lin->scale(x, xError);
      return lin;
    }
    // Scaling changes the cells in place, so a shared numeric expression is copied, and an integer
    // one is turned into its numeric form because x need not be an integer.
    auto* q = isIntQuad(e) ? KivNumQuadExprI::FromInt(static_cast<KivIntQuadExprI*>(e))
                           : static_cast<KivNumQuadExprI*>(e->getReferenceCount() > 0 ? e->copyForUpdate() : e);
    q->scale(x);
    return q;
  }
  if (exact && e->getTypeInfo() == KivNumRecDivCstI::GetTypeInfo()) {
    auto* t = static_cast<KivNumRecDivCstI*>(e);
    // 2 (3 / f) becomes 6 / f. With x = 0 the result is 0 / f, a quotient that still needs f to be
    // nonzero.
    if (exactProduct(x, t->getValue())) return KivNumConstQuotient(x * t->getValue(), t->getExpr());
  }
  if (exact && e->getTypeInfo() == KivNumDivCstI::GetTypeInfo()) {
    auto* t = static_cast<KivNumDivCstI*>(e);
    // 6 (f / 3) becomes 2 f, whereas 1 (f / 3) is left alone because 1 / 3 is not a double. A
    // stored divisor of 0 fails the exactness test.
    if (exactQuotient(x, t->getValue())) return KivNumTimesConst(t->getExpr(), x / t->getValue());
  }
  // Reached with an inexact factor when no linear or quadratic form could take it in. The two
  // product nodes are built directly, since another call of this function would retry the cases
  // that have just failed.
  if (x != 0.0 && !exact && std::isfinite(xError)) {
    // e x plus e times x's error, each computed outward.
    auto* sum = new (env) KivNumLinTermI(env, 0.0);
    sum->addExpr(new (env) KivNumTimesCstI(env, e, x));
    sum->addExpr(new (env) KivNumTimesCstI(env, e, xError));
    return sum;
  }
  // Zero times an expression that may have no value stays a product: 0 (1 / y) still asks for y to
  // be nonzero. Only an expression that has a value wherever its variables do collapses to the
  // constant 0 below.
  if (x != 0.0 || KivMayHaveNoValue(e)) return new (env) KivNumTimesCstI(env, e, x);
  return new (env) KivNumLinTermI(env, 0.0);
}

KivIntExprI* KivIntTimesConst(KivIntExprI* e, KivInt a) {
  // Integer counterpart of KivNumTimesConst; integer factors carry no rounding error. The test for
  // a variable is exact, so a variable of a subclass gets a times-constant node when a is not 0.
  KivEnvI* env = e->getEnv();
  if (KivIsExactVar(e)) {
    if (a != 0) return new (env) KivIntLinTermI(env->newTermCell(asVar(e), static_cast<KivNum>(a)));
    return new (env) KivIntLinTermI(env, 0);
  }
  if (KivIsIntLin(e)) {
    KivIntLinTermI* lin = copyIfShared(asIntLin(e));
    lin->scale(a);
    return lin;
  }
  if (e->getTypeInfo() == KivIntTimesCstI::GetTypeInfo()) {
    // The two factors combine only when their product is an integer: otherwise the product stays
    // nested, whose value (0 when the inner expression is 0) may well be one.
    auto* t = static_cast<KivIntTimesCstI*>(e);
    // The combined factor is first judged in floating point, where it cannot overflow. 3 (4 f)
    // becomes 12 f; 2^40 (2^40 f) would need 2^80, beyond 64 bits, so the two factors stay nested.
    const KivNum factor = static_cast<KivNum>(a) * static_cast<KivNum>(t->getValue());
    if (std::fabs(factor) <= static_cast<KivNum>(KivIntMax))
      return KivIntTimesConst(t->getExpr(), checkedIntProduct(a, t->getValue()));
    return new (env) KivIntTimesCstI(env, e, a);
  }
  if (isIntQuad(e)) {
    auto* q = static_cast<KivIntQuadExprI*>(e->getReferenceCount() > 0 ? e->copyForUpdateInt() : e);
    q->scale(a);
    return q;
  }
  // 0 (f % g) stays a node because the remainder may have no value.
  if (a != 0 || KivMayHaveNoValue(e)) return new (env) KivIntTimesCstI(env, e, a);
  return new (env) KivIntLinTermI(env, 0);
}

// ---- sums -----------------------------------------------------------------------------------------

KivIntExprI* KivIntSum(KivIntExprI* a, KivIntExprI* b) {
  checkEnvs(a, b, "KivIntExprArg operator + const KivIntExprArg const KivIntExprArg: mixing mismatch Environments");
  KivEnvI* env = a->getEnv();
  // This test has to precede the others: an unshared linear node would otherwise be absorbed into
  // itself below.
  if (a == b) return KivIntTimesConst(a, 2);
  if (KivIsExactVar(a)) {
    if (KivIsExactVar(b)) {
      auto* r = new (env) KivIntLinTermI(env->newTermCell(asVar(a), 1.0));
      r->appendTerm(env->newTermCell(asVar(b), 1.0));
      return r;
    }
    if (KivIsIntLin(b)) {
      KivIntLinTermI* lin = copyIfShared(asIntLin(b));
      // Prepending keeps the written order: x + (2 y + 3) starts with x.
      lin->prependTerm(env->newTermCell(asVar(a), 1.0));
      return lin;
    }
    auto* r = isIntQuad(b) ? new (env) KivIntLinTermI(env->newTermCell(asVar(a), 1.0)) : nullptr;
    if (!r) {
      r = new (env) KivIntLinTermI(env, 0);
      r->appendTerm(env->newTermCell(asVar(a), 1.0));
    }
    r->addExpr(b);
    return r;
  }
  if (KivIsIntLin(a)) {
    // From here on the sum grows in a's node, or in a copy when something else refers to a. In the
    // same way absorb receives b itself only when b is unshared, so a shared operand keeps its
    // terms.
    KivIntLinTermI* lin = copyIfShared(asIntLin(a));
    if (KivIsExactVar(b))
      lin->appendTerm(env->newTermCell(asVar(b), 1.0));
    else if (KivIsIntLin(b))
      lin->absorb(copyIfShared(asIntLin(b)));
    else
      lin->addExpr(b);
    return lin;
  }
  if (KivIsExactVar(b)) {
    auto* r = new (env) KivIntLinTermI(env->newTermCell(asVar(b), 1.0));
    r->addExpr(a);
    return r;
  }
  // a is neither a variable nor linear at this point, so b's linear node takes it in as a further
  // summand.
  if (KivIsIntLin(b)) {
    KivIntLinTermI* lin = copyIfShared(asIntLin(b));
    lin->addExpr(a);
    return lin;
  }
  if (isIntTimesCst(a) && isIntTimesCst(b)) {
    auto* ta = static_cast<KivIntTimesCstI*>(a);
    auto* tb = static_cast<KivIntTimesCstI*>(b);
    KivInt factor = 0;
    // 2 f + 3 f becomes 5 f. The inner expressions must be the same node: two equal expressions
    // built separately do not fold. For 2 f + (-2) f the factor is 0, and KivIntTimesConst then
    // decides whether the node must stay.
    if (ta->getExpr() == tb->getExpr() && exactSum(ta->getValue(), tb->getValue(), factor))
      return KivIntTimesConst(ta->getExpr(), factor);
  }
  KivInt factor = 0;
  // A bare f counts as 1 f: 2 f + f becomes 3 f. The test after this one covers the operands in
  // the opposite order.
  if (isIntTimesCst(a) && static_cast<KivIntTimesCstI*>(a)->getExpr() == b &&
      exactSum(static_cast<KivIntTimesCstI*>(a)->getValue(), 1, factor))
    return KivIntTimesConst(b, factor);
  if (isIntTimesCst(b) && static_cast<KivIntTimesCstI*>(b)->getExpr() == a &&
      exactSum(static_cast<KivIntTimesCstI*>(b)->getValue(), 1, factor))
    return KivIntTimesConst(a, factor);
  // Nothing folded, so both operands become summands of a new linear node with constant 0.
  auto* r = new (env) KivIntLinTermI(env, 0);
  r->addExpr(a);
  r->addExpr(b);
  return r;
}

namespace {

// Step 3 of the numeric sum, with a numeric linear left operand.
KivNumExprI* numLinPlus(KivNumLinTermI* a, KivNumExprI* b) {
  KivEnvI* env = a->getEnv();
  // From here a is either a temporary or a private copy, so every branch may change it in place,
  // and the caller has to use the returned node.
  a = copyIfShared(a);
  if (KivIsVarOrSub(b)) {
    a->appendTerm(env->newTermCell(asVar(b), 1.0));
  } else if (KivIsNumLin(b)) {
    KivNumLinTermI* lb = copyIfShared(asNumLin(b));
    // A right operand that is a bare constant has only its value to give, and the rounding error
    // of that value goes with it.
    if (lb->hasTerms() || lb->hasParts())
      a->absorb(lb);
    else
      a->addToConstant(lb->getConstant(), lb->getConstantError());
  } else if (KivIsIntLin(b)) {
    a->absorb(asIntLin(b)->makeLinTerm());
  } else {
    a->addExpr(b);
  }
  return a;
}

}  // namespace

KivNumExprI* KivNumSum(KivNumExprI* a, KivNumExprI* b) {
  checkEnvs(a, b, "KivNumExprArg operator + const KivNumExprArg const KivNumExprArg: mixing mismatch Environments");
  KivEnvI* env = a->getEnv();
  // Tested ahead of the linear cases, which would otherwise absorb an unshared node into itself.
  if (a == b) return KivNumTimesConst(a, 2.0);
  if (KivIsVarOrSub(a)) {
    // The cell is made before b's kind is known; each branch below hands it to its result, so none
    // is left without an owner.
    KivTermCell* cell = env->newTermCell(asVar(a), 1.0);
    if (KivIsVarOrSub(b)) {
      auto* r = new (env) KivNumLinTermI(cell);
      r->appendTerm(env->newTermCell(asVar(b), 1.0));
      return r;
    }
    if (KivIsNumLin(b) || KivIsIntLin(b)) {
      KivNumLinTermI* lin = KivIsNumLin(b) ? copyIfShared(asNumLin(b)) : asIntLin(b)->makeLinTerm();
      lin->prependTerm(cell);
      lin->normalize();
      return lin;
    }
    KivNumLinTermI* r;
    if (isNumQuad(b) || isIntQuad(b)) {
      r = new (env) KivNumLinTermI(cell);
    } else {
      r = new (env) KivNumLinTermI(env, 0.0);
      r->appendTerm(cell);
    }
    r->addExpr(b);
    return r;
  }
  if (KivIsNumLin(a)) return numLinPlus(asNumLin(a), b);
  // The sum takes the type of its numeric side: an integer linear node is converted before it is
  // extended.
  if (KivIsIntLin(a)) return numLinPlus(asIntLin(a)->makeLinTerm(), b);
  if (KivIsVarOrSub(b)) {
    auto* r = new (env) KivNumLinTermI(env->newTermCell(asVar(b), 1.0));
    r->addExpr(a);
    return r;
  }
  // Only b is linear here, so a is added to b's node, or to a copy when b is shared.
  if (KivIsNumLin(b) || KivIsIntLin(b)) {
    KivNumLinTermI* lin = KivIsNumLin(b) ? copyIfShared(asNumLin(b)) : asIntLin(b)->makeLinTerm();
    lin->addExpr(a);
    return lin;
  }
  if (isNumTimesCst(a) && isNumTimesCst(b)) {
    auto* ta = static_cast<KivNumTimesCstI*>(a);
    auto* tb = static_cast<KivNumTimesCstI*>(b);
    // 0.5 f + 0.25 f becomes 0.75 f. 0.1 f + 0.2 f stays a sum of two products, because 0.1 + 0.2
    // is rounded.
    if (ta->getExpr() == tb->getExpr() && exactNumSum(ta->getValue(), tb->getValue()))
      return KivNumTimesConst(ta->getExpr(), ta->getValue() + tb->getValue());
  }
  if (isNumTimesCst(a) && static_cast<KivNumTimesCstI*>(a)->getExpr() == b &&
      exactNumSum(static_cast<KivNumTimesCstI*>(a)->getValue(), 1.0))
    return KivNumTimesConst(b, static_cast<KivNumTimesCstI*>(a)->getValue() + 1.0);
  if (isNumTimesCst(b) && static_cast<KivNumTimesCstI*>(b)->getExpr() == a &&
      exactNumSum(static_cast<KivNumTimesCstI*>(b)->getValue(), 1.0))
    return KivNumTimesConst(a, static_cast<KivNumTimesCstI*>(b)->getValue() + 1.0);
  // Two integer products can meet in a numeric sum; their factors are added as 64-bit integers,
  // without passing through floating point.
  if (isIntTimesCst(a) && isIntTimesCst(b)) {
    auto* ta = static_cast<KivIntTimesCstI*>(a);
    auto* tb = static_cast<KivIntTimesCstI*>(b);
    KivInt factor = 0;
    if (ta->getExpr() == tb->getExpr() && exactSum(ta->getValue(), tb->getValue(), factor))
      return KivIntTimesConst(ta->getExpr(), factor);
  }
  if (isIntTimesCst(a) && static_cast<KivIntTimesCstI*>(a)->getExpr() == b)
    return KivNumTimesConst(b, static_cast<KivNum>(static_cast<KivIntTimesCstI*>(a)->getValue()) + 1.0);
  if (isIntTimesCst(b) && static_cast<KivIntTimesCstI*>(b)->getExpr() == a)
    return KivNumTimesConst(a, static_cast<KivNum>(static_cast<KivIntTimesCstI*>(b)->getValue()) + 1.0);
  auto* r = new (env) KivNumLinTermI(env, 0.0);
  r->addExpr(a);
  r->addExpr(b);
  return r;
}

KivIntExprI* KivIntSumConst(KivIntExprI* e, KivInt c) {
  // Unlike the numeric version this has no shortcut for c = 0: a variable plus 0 comes back as a
  // linear node.
  KivEnvI* env = e->getEnv();
  if (KivIsExactVar(e)) {
    auto* r = new (env) KivIntLinTermI(env->newTermCell(asVar(e), 1.0));
    r->setConstant(c);
    return r;
  }
  if (KivIsIntLin(e)) {
    KivIntLinTermI* lin = copyIfShared(asIntLin(e));
    // setConstant replaces the constant, so the old one is read and added in first. The addition
    // wraps at the ends of the 64-bit range.
    lin->setConstant(wrappingAdd(lin->getIntConstant(), c));
    return lin;
  }
  if (isIntQuad(e)) {
    auto* r = new (env) KivIntLinTermI(env, c);
    r->addExpr(e);
    return r;
  }
  auto* r = new (env) KivIntLinTermI(env, 0);
  r->addExpr(e);
  r->setConstant(c);
  return r;
}

KivNumExprI* KivNumSumConst(KivNumExprI* e, KivNum x) {
  // The result may thus be e itself, with nothing allocated. Callers that manage reference counts
  // must allow for getting the same node back.
  if (x == 0.0) return e;
  KivEnvI* env = e->getEnv();
  if (KivIsVarOrSub(e)) {
    auto* r = new (env) KivNumLinTermI(env->newTermCell(asVar(e), 1.0));
    r->setConstant(x);
    return r;
  }
  if (KivIsNumLin(e)) {
    // For an unshared node only the constant changes, which lets += work on an expression without
    // copying its terms.
    KivNumLinTermI* lin = copyIfShared(asNumLin(e));
    lin->addToConstant(x);
    return lin;
  }
  if (KivIsIntLin(e)) {
    KivNumLinTermI* lin = asIntLin(e)->makeLinTerm();
    lin->addToConstant(x);
    return lin;
  }
  if (isNumQuad(e) || isIntQuad(e)) {
    auto* r = new (env) KivNumLinTermI(env, x);
    r->addExpr(e);
    return r;
  }
  auto* r = new (env) KivNumLinTermI(env, 0.0);
  r->addExpr(e);
  r->setConstant(x);
  return r;
}

// ---- differences ----------------------------------------------------------------------------------

namespace {

// e - f folded into one integer times-constant node when e or f is one over the other (or both
// over the same expression) and the combined factor is exact; null otherwise.
KivIntExprI* foldIntTimesDifference(KivNumExprI* e, KivNumExprI* f) {
  KivInt factor = 0;
  // With the same inner node f, 5 f - f gives 4 f and 5 f - 2 f gives 3 f.
  if (isIntTimesCst(e)) {
    auto* te = static_cast<KivIntTimesCstI*>(e);
    if (f == te->getExpr() && exactDifference(te->getValue(), 1, factor))
      return KivIntTimesConst(te->getExpr(), factor);
    if (isIntTimesCst(f) && static_cast<KivIntTimesCstI*>(f)->getExpr() == te->getExpr() &&
        exactDifference(te->getValue(), static_cast<KivIntTimesCstI*>(f)->getValue(), factor))
      return KivIntTimesConst(te->getExpr(), factor);
  } else if (isIntTimesCst(f) && static_cast<KivIntTimesCstI*>(f)->getExpr() == e &&
             e->isType(KivIntExprI::GetTypeInfo()) &&
             exactDifference(1, static_cast<KivIntTimesCstI*>(f)->getValue(), factor)) {
    // The isType test in the condition makes this cast valid, as e arrives as a numeric
    // expression. f - 3 f has the factor 1 - 3, giving -2 f.
    return KivIntTimesConst(static_cast<KivIntExprI*>(e), factor);
  }
  return nullptr;
}

}  // namespace

// e - e is 0, but keeps what e requires of its operands when e may have no value: its product by 0.
KivIntExprI* KivIntDifference(KivIntExprI* e, KivIntExprI* f) {
  // The same node on both sides must be caught here: the negation at the end could scale an
  // unshared node in place and so change e along with f.
  if (e == f) return KivMayHaveNoValue(e) ? KivIntTimesConst(e, 0) : new (e->getEnv()) KivIntLinTermI(e->getEnv(), 0);
  // Folding can precede the environment check because it succeeds only when both operands are
  // built on one and the same inner node.
  if (KivIntExprI* folded = foldIntTimesDifference(e, f)) return folded;
  checkEnvs(e, f, "KivIntExprArg operator + const KivIntExprArg const KivIntExprArg: mixing mismatch Environments");
  // The negation may reuse f's node when f is unshared; the sum then works with the node returned
  // and not with f.
  return KivIntSum(e, KivIntTimesConst(f, -1));
}

KivNumExprI* KivNumDifference(KivNumExprI* e, KivNumExprI* f) {
  // Comes first for the same reason as in KivIntDifference: negating an unshared f in place would
  // also negate e.
  if (e == f)
    return KivMayHaveNoValue(e) ? KivNumTimesConst(e, 0.0) : new (e->getEnv()) KivNumLinTermI(e->getEnv(), 0.0);
  if (isNumTimesCst(e)) {
    auto* te = static_cast<KivNumTimesCstI*>(e);
    // 2.5 f - f becomes 1.5 f. The difference is tested as a sum with the negated factor, since
    // negation rounds nothing.
    if (f == te->getExpr() && exactNumSum(te->getValue(), -1.0))
      return KivNumTimesConst(te->getExpr(), te->getValue() - 1.0);
    if (isNumTimesCst(f) && static_cast<KivNumTimesCstI*>(f)->getExpr() == te->getExpr() &&
        exactNumSum(te->getValue(), -static_cast<KivNumTimesCstI*>(f)->getValue()))
      return KivNumTimesConst(te->getExpr(), te->getValue() - static_cast<KivNumTimesCstI*>(f)->getValue());
  } else if (isNumTimesCst(f) && static_cast<KivNumTimesCstI*>(f)->getExpr() == e &&
             exactNumSum(1.0, -static_cast<KivNumTimesCstI*>(f)->getValue())) {
    return KivNumTimesConst(e, 1.0 - static_cast<KivNumTimesCstI*>(f)->getValue());
  }
  // Integer products reach this function as numeric expressions; they fold here with exact 64-bit
  // factors.
  if (KivIntExprI* folded = foldIntTimesDifference(e, f)) return folded;
  checkEnvs(e, f, "KivNumExprArg operator + const KivNumExprArg const KivNumExprArg: mixing mismatch Environments");
  return KivNumSum(e, KivNumTimesConst(f, -1.0));
}

// ---- products ---------------------------------------------------------------------------------------

KivIntExprI* KivIntProduct(KivIntExprI* a, KivIntExprI* b) {
  checkEnvs(a, b, "KivIntExprArg operator * const KivIntExprArg const KivIntExprArg: mixing mismatch Environments");
  KivEnvI* env = a->getEnv();
  // A constant operand turns the product into a scaling of the other one. When both are constants,
  // b's linear node is scaled and the result is again a constant.
  if (KivIsIntConst(a)) return KivIntTimesConst(b, asIntLin(a)->getIntConstant());
  if (KivIsIntConst(b)) return KivIntTimesConst(a, asIntLin(b)->getIntConstant());
  if (KivIsExactVar(a) && KivIsExactVar(b))
    return new (env) KivIntQuadExprI(env->newQuadTermCell(asVar(a), asVar(b), 1.0));
  // x (2 y + 3) becomes 2 x y + 3 x. If b has non-linear parts the product stays a node, since
  // expandProduct reads only the terms and the constant.
  if (KivIsExactVar(a) && KivIsIntLin(b) && !asIntLin(b)->hasParts())
    return expandProduct<KivIntLinTermI>(env, asVar(a), asIntLin(b), b->getConstant());
  return new (env) KivIntTimesI(env, a, b);
}

KivNumExprI* KivNumProduct(KivNumExprI* a, KivNumExprI* b) {
  checkEnvs(a, b, "KivNumExprArg operator * const KivNumExprArg const KivNumExprArg: mixing mismatch Environments");
  KivEnvI* env = a->getEnv();
  const bool constantA = KivIsNumConst(a) || KivIsIntConst(a), constantB = KivIsNumConst(b) || KivIsIntConst(b);
  // When the product would overflow or underflow, the fold is skipped and the constant goes on as
  // a factor to KivNumTimesConst, which keeps an unevaluated product.
  if (constantA && constantB && KivProductKeepsValue(a->getConstant(), b->getConstant())) {
    // The product of two constants keeps the rounding of both (to first order in their errors).
    const KivNum ka = a->getConstant(), kb = b->getConstant();
    const KivNum p = ka * kb;
    auto* result = new (env) KivNumLinTermI(env, p);
    // The exact value is (ka + ea)(kb + eb), where ea and eb are the operands' errors. Its
    // distance from p is the rounding of p plus ka eb plus kb ea; the tiny product ea eb is left
    // out.
    result->setConstant(p, KivProductError(ka, kb, p) + ka * KivConstantErrorOf(b) + kb * KivConstantErrorOf(a));
    return result;
  }
  if (constantA) return KivNumTimesConst(b, a->getConstant(), KivConstantErrorOf(a));
  if (constantB) return KivNumTimesConst(a, b->getConstant(), KivConstantErrorOf(b));
  auto linearWithoutParts = [](KivNumExprI* e) {
    if (KivIsNumLin(e)) return !asNumLin(e)->hasParts();
    if (KivIsIntLin(e)) return !asIntLin(e)->hasParts();
    return false;
  };
  auto expand = [env](KivNumVarI* v, KivNumExprI* lin) -> KivNumExprI* {
    if (KivIsNumLin(lin)) return expandProduct<KivNumLinTermI>(env, v, asNumLin(lin), lin->getConstant());
    return expandProduct<KivNumLinTermI>(env, v, asIntLin(lin), lin->getConstant());
  };
  // The variable may stand on either side: (2 y + 3) x and x (2 y + 3) both expand to a quadratic
  // cell and a term.
  if (KivIsExactVar(b)) {
    if (KivIsExactVar(a)) return new (env) KivNumQuadExprI(env->newQuadTermCell(asVar(a), asVar(b), 1.0));
    if (linearWithoutParts(a)) return expand(asVar(b), a);
  }
  if (KivIsExactVar(a) && linearWithoutParts(b)) return expand(asVar(a), b);
  return new (env) KivNumTimesI(env, a, b);
}

// ---- quotients ------------------------------------------------------------------------------------

namespace {

// The constant a / b, a and b exact up to the errors aError and bError, rounded to q = a / b: the
// rounding and the operands' errors become the quotient's (to first order in them).
KivNumLinTermI* constantQuotient(KivEnvI* env, KivNum a, KivNum aError, KivNum b, KivNum bError) {
  const KivNum q = a / b;
  KivNum error = 0.0;
  // fma(-q, b, a) is the remainder a - q b. For 1 / 3 it is 2^-54, and divided by 3 it gives an
  // error of about 1.85e-17, the distance from q to the true third. With a zero divisor or a
  // non-finite q there is no meaningful distance, so the error stays 0.
  if (std::isfinite(q) && b != 0.0) error = (std::fma(-q, b, a) + aError - q * bError) / b;
  auto* result = new (env) KivNumLinTermI(env, q);
  result->setConstant(q, error);
  return result;
}

}  // namespace

KivNumExprI* KivNumQuotientConst(KivNumExprI* e, KivNum x, KivNum xError) {
  KivEnvI* env = e->getEnv();
  // A zero divisor skips every fold and ends as a division node at the bottom.
  if (x != 0.0) {
    // A constant folds to the rounded quotient: times the rounded inverse, 1e-300 / 1e-300 was
    // 0.9999999999999999 and x - 1e-300 / 1e-300 <= -1 excluded x = 0.
    if (KivIsNumConst(e) || KivIsIntConst(e))
      return constantQuotient(env, e->getConstant(), KivConstantErrorOf(e), x, xError);
    // Times the inverse where the inverse and every product with it keep their values. The
    // inverse is rounded (1 / 3 lies above the double 0.3333333333333333): what it rounds away
    // (and x's own error) stays with the coefficients and the constant it makes, so that
    // (x - f) / 3 >= 0.75 keeps x - f = 2.25.
    const KivNum inverse = 1.0 / x;
    // The exact inverse is 1 / (x + xError), and its distance from the rounded one is computed to
    // first order. For x = 10, 1 - 10 times the double 0.1 is about -5.6e-17, so the error is
    // about -5.6e-18: the double 0.1 lies slightly above a tenth.
    const KivNum inverseError = std::isfinite(inverse) ? (std::fma(-inverse, x, 1.0) - inverse * xError) / x : 0.0;
    const bool inverseKept = KivQuotientKeepsValue(1.0, x);
    if (KivIsVarOrSub(e) && inverseKept) return termOf(asVar(e), inverse, inverseError);
    if (KivIsNumLin(e) && inverseKept && scaleKeepsValue(asNumLin(e), inverse)) {
      KivNumLinTermI* lin = copyIfShared(asNumLin(e));
      // The third argument is the divisor itself when x is exact and 0 otherwise. x is nonzero on
      // this path, so the 0 cannot be taken for a divisor.
      lin->scale(inverse, inverseError, xError == 0.0 ? x : 0.0);
      return lin;
    }
    if (KivIsIntLin(e) && inverseKept && scaleKeepsValue(asIntLin(e), inverse)) {
      KivNumLinTermI* lin = asIntLin(e)->makeLinTerm();
      lin->scale(inverse, inverseError, xError == 0.0 ? x : 0.0);
      return lin;
    }
  }
  // Non-linear expressions, and linear ones whose coefficients would leave the range, keep a true
  // division: multiplying by a rounded inverse could change the value.
  return new (env) KivNumDivCstI(env, e, x);
}

KivNumExprI* KivNumConstQuotient(KivNum x, KivNumExprI* e) {
  KivEnvI* env = e->getEnv();
  // A constant divisor folds at once. An integer constant 0 is excluded and stays a division node.
  if (KivIsNumConst(e) || (KivIsIntConst(e) && asIntLin(e)->getIntConstant() != 0))
    return constantQuotient(env, x, 0.0, e->getConstant(), KivConstantErrorOf(e));
  return new (env) KivNumRecDivCstI(env, e, x);
}

KivNumExprI* KivNumQuotient(KivNumExprI* a, KivNumExprI* b) {
  checkEnvs(a, b, "KivNumExprArg operator / const KivNumExprArg const KivNumExprArg: mixing mismatch Environments");
  const bool constant = KivIsNumConst(a) || KivIsIntConst(a);
  // Two constants fold here, where the errors of both are at hand; KivNumConstQuotient receives a
  // dividend without its error.
  if (constant && KivIsNumConst(b) && b->getConstant() != 0.0)
    return constantQuotient(a->getEnv(), a->getConstant(), KivConstantErrorOf(a), b->getConstant(),
                            KivConstantErrorOf(b));
  // A zero numeric constant b also comes this way and ends as a division node over a.
  if (KivIsNumConst(b)) return KivNumQuotientConst(a, b->getConstant(), KivConstantErrorOf(b));
  if (KivIsNumConst(a)) return KivNumConstQuotient(a->getConstant(), b);
  return new (a->getEnv()) KivNumDivI(a->getEnv(), a, b);
}

KivIntExprI* KivIntModulo(KivIntExprI* a, KivIntExprI* b) {
  checkEnvs(a, b, "KivIntExprArg operator % const KivIntExprArg const KivIntExprArg: mixing mismatch Environments");
  // Nothing is folded, not even for two constants: the result is always a remainder node.
  return new (a->getEnv()) KivIntModuloI(a->getEnv(), a, b);
}

// ---- handle operators -----------------------------------------------------------------------------

namespace {

// The builders dereference their operands without testing them, so an empty handle has to be
// stopped here, before any node is built.
KivNumExprI* num(const KivNumExprArg& h) {
  KivNumExprI* e = h.getImpl();
  if (!e) throw KivEmptyHandleException();
  return e;
}

KivIntExprI* operatorsIntOf(const KivIntExprArg& h) {
  KivIntExprI* e = h.getImpl();
  if (!e) throw KivEmptyHandleException();
  return e;
}

// Stores a new expression in a named handle without touching counts.
void storeImpl(KivExtractable& h, KivNumExprI* e) { static_cast<KivExtractable&>(h) = KivExtractable(e); }

// Replaces the handle's expression by sum(held), which may extend held in place: held's reference
// is given up for the call and taken back when the call fails.
template <class Handle, class Impl, class Sum>
Handle& storeSum(Handle& h, Impl* held, Sum sum) {
  // Once the handle's own reference is gone, an expression held by this handle alone has count 0
  // and the builder extends it in place. Repeated additions to one handle thus need not copy a
  // growing sum. If something else refers to held, its count stays positive and it is copied.
  held->decrementReferenceCount();
  Impl* result;
  {
    KivOnUnwind takeBack([held] { held->incrementReferenceCount(); });
    result = sum(held);
  }
  storeImpl(h, result);
  // The count is taken after the store because storeImpl does not touch it. The result may be held
  // itself, which then gets back the reference given up above.
  result->incrementReferenceCount();
  return h;
}

}  // namespace

KivIntExprArg operator+(const KivIntExprArg& a, const KivIntExprArg& b) {
  return KivIntSum(operatorsIntOf(a), operatorsIntOf(b));
}
KivNumExprArg operator+(const KivNumExprArg& a, const KivNumExprArg& b) { return KivNumSum(num(a), num(b)); }
KivIntExprArg operator+(const KivIntExprArg& e, KivInt c) { return KivIntSumConst(operatorsIntOf(e), c); }
KivIntExprArg operator+(KivInt c, const KivIntExprArg& e) { return KivIntSumConst(operatorsIntOf(e), c); }
KivNumExprArg operator+(const KivNumExprArg& e, KivNum x) { return KivNumSumConst(num(e), x); }
KivNumExprArg operator+(KivNum x, const KivNumExprArg& e) { return KivNumSumConst(num(e), x); }

KivIntExprArg operator-(const KivIntExprArg& e, const KivIntExprArg& f) {
  return KivIntDifference(operatorsIntOf(e), operatorsIntOf(f));
}
KivNumExprArg operator-(const KivNumExprArg& e, const KivNumExprArg& f) { return KivNumDifference(num(e), num(f)); }
KivIntExprArg operator-(KivInt c, const KivIntExprArg& e) {
  // c - e is built as (-1) e + c: 5 - (2 x + 1) first becomes -2 x - 1, and then the constant is
  // raised to 4.
  return KivIntSumConst(KivIntTimesConst(operatorsIntOf(e), -1), c);
}
KivNumExprArg operator-(KivNum x, const KivNumExprArg& e) { return KivNumSumConst(KivNumTimesConst(num(e), -1.0), x); }
KivIntExprArg operator-(const KivIntExprArg& e, KivInt c) {
  // Negating c directly would be undefined for INT64_MIN. The two wrapping steps still meet at the
  // right value: for a constant -1 minus INT64_MIN, the negation gives INT64_MIN, and adding -1
  // wraps to INT64_MAX.
  return KivIntSumConst(operatorsIntOf(e), wrappingSub(0, c));
}
KivNumExprArg operator-(const KivNumExprArg& e, KivNum x) { return KivNumSumConst(num(e), -x); }
KivIntExprArg operator-(const KivIntExprArg& e) { return KivIntTimesConst(operatorsIntOf(e), -1); }
KivNumExprArg operator-(const KivNumExprArg& e) { return KivNumTimesConst(num(e), -1.0); }

KivIntExprArg operator*(const KivIntExprArg& a, const KivIntExprArg& b) {
  return KivIntProduct(operatorsIntOf(a), operatorsIntOf(b));
}
KivNumExprArg operator*(const KivNumExprArg& a, const KivNumExprArg& b) { return KivNumProduct(num(a), num(b)); }
KivIntExprArg operator*(KivInt c, const KivIntExprArg& e) { return KivIntTimesConst(operatorsIntOf(e), c); }
KivIntExprArg operator*(const KivIntExprArg& e, KivInt c) { return KivIntTimesConst(operatorsIntOf(e), c); }
KivNumExprArg operator*(KivNum x, const KivNumExprArg& e) { return KivNumTimesConst(num(e), x); }
KivNumExprArg operator*(const KivNumExprArg& e, KivNum x) { return KivNumTimesConst(num(e), x); }

KivNumQuadExprTerm operator*(const KivConstraint& constraint, const KivNumLinExprTerm& term) {
  KivConstraintI* c = constraint.getImpl();
  if (!c || !term.getCell()) throw KivEmptyHandleException();
  KivEnvI* env = c->getEnv();
  // The constraint enters the product through an indicator variable, made anew for each call,
  // because a quadratic cell joins two variables.
  auto* indicator = new (env) KivConstraintIndVarI(env, c);
  KivTermCell* cell = term.getCell();
  KivQuadTermCell* quad = env->newQuadTermCell(indicator, cell->variable, cell->coefficient);
  // The term's coefficient and variable now live in the quadratic cell, so the linear cell is
  // returned to its variable's environment. It must be read before this line, and the term must
  // not be used again.
  cell->variable->getEnv()->freeTermCell(cell);
  return KivNumQuadExprTerm(quad);
}

KivNumQuadExprTerm operator*(const KivNumVar& var, const KivNumLinExprTerm& term) {
  KivNumVarI* v = var.getImpl();
  if (!v || !term.getCell()) throw KivEmptyHandleException();
  KivTermCell* cell = term.getCell();
  KivQuadTermCell* quad = v->getEnv()->newQuadTermCell(v, cell->variable, cell->coefficient);
  // The linear term is used up here too: its cell is freed once its content is in the quadratic
  // one.
  cell->variable->getEnv()->freeTermCell(cell);
  return KivNumQuadExprTerm(quad);
}

KivNumExprArg operator/(const KivNumExprArg& a, const KivNumExprArg& b) { return KivNumQuotient(num(a), num(b)); }
KivNumExprArg operator/(const KivNumExprArg& e, KivNum x) { return KivNumQuotientConst(num(e), x); }
KivNumExprArg operator/(KivNum x, const KivNumExprArg& e) { return KivNumConstQuotient(x, num(e)); }
KivIntExprArg operator%(const KivIntExprArg& a, const KivIntExprArg& b) {
  return KivIntModulo(operatorsIntOf(a), operatorsIntOf(b));
}

// ---- in-place additions ---------------------------------------------------------------------------

KivNumExpr& operator+=(KivNumExpr& h, KivNum x) {
  KivNumExprI* held = num(h);
  // Giving up the handle's reference lets KivNumSumConst change the constant of an unshared
  // expression in place. With x = 0 the same node comes back and regains its count below.
  held->decrementReferenceCount();
  KivNumExprI* result = KivNumSumConst(held, x);
  storeImpl(h, result);
  result->incrementReferenceCount();
  return h;
}

KivNumExpr& operator+=(KivNumExpr& h, const KivNumExprArg& arg) {
  KivNumExprI* held = num(h);
  KivNumExprI* right = num(arg);
  // Empty handles and mismatched environments are detected while h still owns its reference, so an
  // error here leaves h unchanged.
  checkEnvs(held, right, "KivNumExpr& KivNumExpr::operator += const KivNumExprArg arg : mixing mismatch Environments");
  return storeSum(h, held, [right](KivNumExprI* e) { return KivNumSum(e, right); });
}

KivIntExpr& operator+=(KivIntExpr& h, KivInt c) {
  KivIntExprI* held = operatorsIntOf(h);
  held->decrementReferenceCount();
  KivIntExprI* result = KivIntSumConst(held, c);
  storeImpl(h, result);
  result->incrementReferenceCount();
  return h;
}

KivIntExpr& operator+=(KivIntExpr& h, const KivIntExprArg& arg) {
  if (arg.isEmpty()) throw KivWrongUsage("empty handle while using +=");
  KivIntExprI* right = arg.getImpl();
  // A mismatch of environments is detected inside KivIntSum, after the reference was given up;
  // storeSum takes the reference back while the exception passes.
  return storeSum(h, operatorsIntOf(h), [right](KivIntExprI* e) { return KivIntSum(e, right); });
}

KivExpr& operator+=(KivExpr& h, KivNum x) {
  if (h.isEmpty()) throw KivEmptyHandleException();
  // The node returned here is changed directly and h is not assigned again, so h has to refer to
  // this very node from now on.
  KivNumLinTermI* lin = h.prepareForUpdate();
  lin->addToConstant(x);
  return h;
}

KivExpr& operator+=(KivExpr& h, const KivNumExprArg& arg) {
  KivNumExprI* right = num(arg);
  if (h.isEmpty()) throw KivEmptyHandleException();
  // Checked before prepareForUpdate, so that a mismatch does not alter the expression.
  checkEnvs(h.getImpl(), right,
            "KivExpr& KivNumExpr::operator += const KivNumExprArg arg : mixing mismatch Environments");
  KivNumLinTermI* lin = h.prepareForUpdate();
  KivEnvI* env = lin->getEnv();
  // Variables and linear operands merge their terms into h's node as in numLinPlus; any other kind
  // is added as a whole.
  if (KivIsVarOrSub(right))
    lin->appendTerm(env->newTermCell(asVar(right), 1.0));
  else if (KivIsNumLin(right))
    lin->absorb(copyIfShared(asNumLin(right)));
  else if (KivIsIntLin(right))
    lin->absorb(asIntLin(right)->makeLinTerm());
  else
    lin->addExpr(right);
  return h;
}

KivExpr& operator+=(KivExpr& h, const KivNumLinExprTerm& term) {
  if (h.isEmpty() || !term.getCell()) throw KivEmptyHandleException();
  if (h.getImpl()->getEnv() != term.getVar()->getEnv())
    throw KivWrongUsage("KivExpr& KivExpr::operator += const KivNumLinExprTerm term : mixing mismatch Environments");
  // The term's cell itself goes into the expression without a copy, so a term can be added only
  // once. The environments must match because the cell now belongs to this expression.
  h.prepareForUpdate()->appendTerm(term.getCell());
  return h;
}

KivExpr& operator+=(KivExpr& h, const KivNumQuadExprTerm& term) {
  KivQuadTermCell* cell = term.getCell();
  if (h.isEmpty() || !cell) throw KivEmptyHandleException();
  if (h.getImpl()->getEnv() != cell->first->getEnv())
    throw KivWrongUsage("KivExpr& KivExpr::operator += const KivNumQuadExprTerm term : mixing mismatch Environments");
  KivNumLinTermI* lin = h.prepareForUpdate();
  KivEnvI* env = lin->getEnv();
  // A zero term adds nothing, but its cell was handed over with the term and has to be returned to
  // the environment.
  if (cell->coefficient == 0.0) {
    env->freeQuadTermCell(cell);
  } else if (KivNumQuadExprI* quad = lin->getQuadPart()) {
    // The cell joins the existing quadratic part, or starts one below. Either way the expression
    // takes it over, and the term must not be used again.
    quad->addCell(cell);
  } else {
    lin->addExpr(new (env) KivNumQuadExprI(cell));
  }
  return h;
}
