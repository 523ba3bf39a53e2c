// Conversions of variables, constants, arrays, tuple sets, logical operators, arithmetic and
// comparisons. Binary operators follow a rule of three makers (first operand constant, second
// operand constant, neither), float operators a fourth for two constants.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "convert/conversion_support.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/constraints/arith/distance.h"
#include "zovp/constraints/arith/int_arith.h"
#include "zovp/constraints/arith/int_div.h"
#include "zovp/constraints/arith/min_max.h"
#include "zovp/constraints/element/element.h"
#include "zovp/constraints/float/float_compare.h"
#include "zovp/constraints/float/float_conditional.h"
#include "zovp/constraints/float/float_element.h"
#include "zovp/constraints/float/float_expr_element.h"
#include "zovp/constraints/float/float_functions.h"
#include "zovp/constraints/float/float_linear.h"
#include "zovp/constraints/float/float_power.h"
#include "zovp/constraints/float/float_product.h"
#include "zovp/constraints/float/float_spread.h"
#include "zovp/constraints/float/float_sum.h"
#include "zovp/constraints/float/piecewise_linear.h"
#include "zovp/constraints/set/member.h"
#include "zovp/constraints/table/tuple_set.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_terms.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_handles.h"

using namespace ZovLaConversion;

namespace {

using IntE = ZovKSRIntExpI;
using FltE = ZovKSRFloatExpI;

ZovManagerI* managerOf(C& c) { return c.getManager(); }
ZovKSRConstraintI* trueConstraint(C& c) { return c.getManager()->getTrueConstraint(); }
ZovKSRConstraintI* falseConstraint(C& c) { return trueConstraint(c)->getOpposite(); }

// ---- variables, constants and arrays ----------------------------------------------------------------

void convertIntVar(C& c, O& o) { c.setIntVarConversion(&o, ZovLaMakeEngineIntVar(c, o)); }

void convertFloatVar(C& c, O& o) {
  double min, max;
  ZovLaAccess::floatVarBounds(o, min, max);
  c.setFloatExprConversion(&o, ZovKSRFloatVar(managerOf(c), min, max));
}

void convertConstant(C& c, O& o) {
  c.setNumberConversion(&o, o.getTypeCode() == ZovLaType_Int ? ZovLaType_Int : ZovLaType_Float, constantValue(&o));
}

void convertIntArray(C& c, O& o) {
  ZovLaAccess::Values<std::int64_t> v = ZovLaAccess::intArrayValues(o);
  std::int64_t n = v.count > 0 ? v.count : 0;
  c.setObjectConversion(&o, ZovLaType_IntArray, ZovKSRIntArray(managerOf(c), n, v.values).getImpl());
}

void convertFloatArray(C& c, O& o) {
  ZovLaAccess::Values<double> v = ZovLaAccess::floatArrayValues(o);
  std::int64_t n = v.count > 0 ? v.count : 0;
  ZovKSRFloatArray array(managerOf(c), n, 0.0);
  for (std::int64_t i = 0; i < n; ++i) array[i] = v.values[i];
  c.setObjectConversion(&o, ZovLaType_FloatArray, array.getImpl());
}

void convertIntExprArray(C& c, O& o) {
  std::int64_t n = o.getArgumentCount();
  ZovKSRIntVarArray array(managerOf(c), n);
  for (std::int64_t i = 0; i < n; ++i) array[i] = c.getIntExpr(arg(o, i));
  c.setObjectConversion(&o, ZovLaType_IntExprArray, array.getImpl());
}

// Built on first use (ZovLaCPConverter::getFloatExprArray).
void convertFloatExprArray(C& c, O& o) { c.setObjectConversion(&o, ZovLaType_FloatExprArray, nullptr); }

void convertTupleSet(C& c, O& o) {
  ZovManagerI* m = managerOf(c);
  std::int64_t n = o.getArgumentCount();
  if (n == 0) {
    c.setObjectConversion(&o, ZovLaType_TupleSet, ZovTupleSet::makeEmpty(m));
    return;
  }
  std::int64_t arity = ZovLaAccess::intArrayValues(*arg(o, 0)).count;
  auto* set = m->make<ZovTupleSet>(m, arity);
  for (std::int64_t i = 0; i < n; ++i) {
    ZovLaAccess::Values<std::int64_t> tuple = ZovLaAccess::intArrayValues(*arg(o, i));
    std::int64_t length = tuple.count < arity ? tuple.count : arity;
    ZovKSRIntArray values(m, length, tuple.values);
    set->add(values.getImpl(), values.getSize());
  }
  set->close();
  c.setObjectConversion(&o, ZovLaType_TupleSet, set);
}

void convertTrue(C& c, O& o) { c.setConstraintConversion(&o, trueConstraint(c)); }
void convertFalse(C& c, O& o) { c.setConstraintConversion(&o, falseConstraint(c)); }

// ---- logical operators ----------------------------------------------------------------------------

template <Ct* (*Maker)(Ct*, Ct*)>
void convertLogical(C& c, O& o) {
  c.setConstraintConversion(&o, Maker(c.getConstraint(arg(o, 0)), c.getConstraint(arg(o, 1))));
}

void convertNot(C& c, O& o) {
  Ct* operand = c.getConstraint(arg(o, 0));
  Ct* opposite = operand->getOpposite();
  // Under the solver the report throws: nothing is recorded.
  if (!opposite) managerOf(c)->getErrorReporter()->reportPointer(40, "constraint without opposite", " ", operand);
  c.setConstraintConversion(&o, opposite);
}

// ---- integer operators ----------------------------------------------------------------------------

template <class R>
struct IntRule {
  R* (*firstConstant)(std::int64_t k, IntE* b);
  R* (*secondConstant)(IntE* a, std::int64_t k);
  R* (*neither)(IntE* a, IntE* b);
};

template <class R>
R* applyIntRule(C& c, O& o, const IntRule<R>& rule) {
  O* a = arg(o, 0);
  O* b = arg(o, 1);
  if (isConstant(a)) return rule.firstConstant(intConstant(a), c.getIntExpr(b));
  if (isConstant(b)) return rule.secondConstant(c.getIntExpr(a), intConstant(b));
  return rule.neither(c.getIntExpr(a), c.getIntExpr(b));
}

// b != 0, posted on b's manager.
void postNonZero(IntE* b) { b->getManager()->add(ZovKSRNeqCst(b, 0)); }

constexpr IntRule<IntE> PlusRule{[](std::int64_t k, IntE* b) { return ZovKSRIntExp::shifted(b, k); },
                                 [](IntE* a, std::int64_t k) { return ZovKSRIntExp::shifted(a, k); },
                                 &ZovKSRIntExp::plus};
constexpr IntRule<IntE> MinusRule{&ZovKSRIntExp::subtractedFrom, &ZovKSRIntExp::minusConstant, &ZovKSRIntExp::minus};
constexpr IntRule<IntE> TimesRule{&ZovKSRIntExp::timesConstant,
                                  [](IntE* a, std::int64_t k) { return ZovKSRIntExp::timesConstant(k, a); },
                                  &ZovKSRIntExp::times};
constexpr IntRule<IntE> DivRule{&ZovKSRIntExp::divConstant, &ZovKSRIntExp::divByConstant, &ZovKSRIntExp::div};
// The remainder of the dividend x by the divisor y as the form r, which keeps the sign of x and
// stays below y in magnitude (a fixed form as it is).
IntE* remainderOf(IntE* x, IntE* y, IntE* r) {
  if (r->isFixed()) return r;
  return ZovKSRRemainderI::make(r, x, y);
}

// x % y = x - (x div y)·y, with y != 0 posted when y is not a constant.
constexpr IntRule<IntE> ModRule{[](std::int64_t k, IntE* b) {
                                  IntE* q = ZovKSRIntExp::divConstant(k, b);
                                  postNonZero(b);
                                  return remainderOf(ZovKSRIntConst(b->getManager(), k), b,
                                                     ZovKSRIntExp::subtractedFrom(k, ZovKSRIntExp::times(q, b)));
                                },
                                [](IntE* a, std::int64_t k) {
                                  IntE* q = ZovKSRIntExp::divByConstant(a, k);
                                  return remainderOf(a, ZovKSRIntConst(a->getManager(), k),
                                                     ZovKSRIntExp::minus(a, ZovKSRIntExp::timesConstant(k, q)));
                                },
                                [](IntE* a, IntE* b) {
                                  IntE* q = ZovKSRIntExp::div(a, b);
                                  postNonZero(b);
                                  // One expression up to its sign divides itself: x - (x / y)·y
                                  // read on bounds would not see the 0.
                                  if (ZovKSRIntExp::sameMagnitude(a, b))
                                    return static_cast<IntE*>(b->getManager()->getNullIntConst());
                                  return remainderOf(a, b, ZovKSRIntExp::minus(a, ZovKSRIntExp::times(q, b)));
                                }};
constexpr IntRule<IntE> MaxRule{[](std::int64_t k, IntE* b) { return ZovKSRMax(k, b); },
                                [](IntE* a, std::int64_t k) { return ZovKSRMax(a, k); },
                                [](IntE* a, IntE* b) { return ZovKSRMax(a, b); }};
constexpr IntRule<IntE> MinRule{[](std::int64_t k, IntE* b) { return ZovKSRMin(k, b); },
                                [](IntE* a, std::int64_t k) { return ZovKSRMin(a, k); },
                                [](IntE* a, IntE* b) { return ZovKSRMin(a, b); }};
// A constant of the model is a value, also at an end of the range: L > x has no x = L.
constexpr IntRule<Ct> GtRule{[](std::int64_t k, IntE* b) { return ZovKSRGtValue(k, b); },
                             [](IntE* a, std::int64_t k) { return ZovKSRGtValue(a, k); }, &ZovKSRGt};
constexpr IntRule<Ct> GeRule{[](std::int64_t k, IntE* b) { return ZovKSRGeCst(k, b); },
                             [](IntE* a, std::int64_t k) { return ZovKSRGeCst(a, k); }, &ZovKSRGe};
constexpr IntRule<Ct> LtRule{[](std::int64_t k, IntE* b) { return ZovKSRGtValue(b, k); },
                             [](IntE* a, std::int64_t k) { return ZovKSRGtValue(k, a); }, &ZovKSRLt};
constexpr IntRule<Ct> LeRule{[](std::int64_t k, IntE* b) { return ZovKSRLeCst(k, b); },
                             [](IntE* a, std::int64_t k) { return ZovKSRLeCst(a, k); }, &ZovKSRLe};
constexpr IntRule<Ct> EqRule{[](std::int64_t k, IntE* b) { return ZovKSREqCst(k, b); },
                             [](IntE* a, std::int64_t k) { return ZovKSREqCst(a, k); }, &ZovKSREq};
constexpr IntRule<Ct> NeqRule{[](std::int64_t k, IntE* b) { return ZovKSRNeqCst(k, b); },
                              [](IntE* a, std::int64_t k) { return ZovKSRNeqCst(a, k); }, &ZovKSRNeq};

template <const IntRule<IntE>& Rule>
void convertIntExprRule(C& c, O& o) {
  c.setIntExprConversion(&o, applyIntRule(c, o, Rule));
}

// A quotient or remainder by the constant 0 has no value: the model has no solution, also where
// the engine folds away the constraint that holds it. One by a variable holds its divisor away from
// 0 for good (a disequality posted, or the value removed), which ties it to the member whose
// conversion makes it: that member cannot leave the engine alone.
template <const IntRule<IntE>& Rule>
void convertDivision(C& c, O& o) {
  O* b = arg(o, 1);
  if (isConstant(b) && constantValue(b) == 0) c.addFalseConstraint();
  convertIntExprRule<Rule>(c, o);
  if (!isConstant(b)) c.tieMember();
}

template <const IntRule<Ct>& Rule>
void convertIntCompare(C& c, O& o) {
  c.setConstraintConversion(&o, applyIntRule(c, o, Rule));
}

// == and != between two Boolean expressions compare their truth values.
template <const IntRule<Ct>& Rule, Ct* (*OnTruths)(Ct*, Ct*)>
void convertIntEquality(C& c, O& o) {
  O* a = arg(o, 0);
  O* b = arg(o, 1);
  if (&Rule == &EqRule) noteLinkedVariable(c, o);
  if (a->getTypeCode() == ZovLaType_BoolExpr && b->getTypeCode() == ZovLaType_BoolExpr)
    c.setConstraintConversion(&o, OnTruths(c.getConstraint(a), c.getConstraint(b)));
  else
    c.setConstraintConversion(&o, applyIntRule(c, o, Rule));
}

template <IntE* (*Maker)(IntE*)>
void convertIntUnary(C& c, O& o) {
  c.setIntExprConversion(&o, Maker(c.getIntExpr(arg(o, 0))));
}

// The integer expressions of an integer-expression array, copied (the makers may rewrite them).
template <IntE* (*Maker)(ZovManagerI*, std::int64_t, IntE* const*)>
void convertIntArrayExpr(C& c, O& o) {
  ZovKSRIntVarArray items = c.getIntExprArray(arg(o, 0));
  ZovKSRIntVarArray terms = items.copy();
  c.setIntExprConversion(&o, Maker(managerOf(c), terms.getSize(), terms.getImpl()));
}

IntE* intSum(ZovManagerI* m, std::int64_t n, IntE* const* terms) {
  return ZovKSRIntExp::sum(m, n, const_cast<IntE**>(terms));
}

// ---- float operators ------------------------------------------------------------------------------

template <class R>
struct FloatRule {
  // Two constants; null: they take the first-constant maker.
  R* (*bothConstant)(C& c, double a, double b);
  R* (*firstConstant)(double k, FltE* b);
  R* (*secondConstant)(FltE* a, double k);
  R* (*neither)(FltE* a, FltE* b);
};

template <class R>
R* applyFloatRule(C& c, O& o, const FloatRule<R>& rule) {
  O* a = arg(o, 0);
  O* b = arg(o, 1);
  if (rule.bothConstant && isConstant(a) && isConstant(b))
    return rule.bothConstant(c, constantValue(a), constantValue(b));
  if (isConstant(a)) return rule.firstConstant(constantValue(a), c.getFloatExpr(b));
  if (isConstant(b)) return rule.secondConstant(c.getFloatExpr(a), constantValue(b));
  return rule.neither(c.getFloatExpr(a), c.getFloatExpr(b));
}

// The comparison of two constants: NaN compares false (and unequal).
bool equalHolds(double a, double b) { return a == b; }
bool differentHolds(double a, double b) { return !(a == b); }
bool greaterHolds(double a, double b) { return a > b; }
bool atLeastHolds(double a, double b) { return b <= a; }
bool lessHolds(double a, double b) { return b > a; }
bool atMostHolds(double a, double b) { return b >= a; }

template <bool (*Holds)(double, double)>
Ct* decided(C& c, double a, double b) {
  return Holds(a, b) ? trueConstraint(c) : falseConstraint(c);
}

constexpr FloatRule<FltE> FPlusRule{nullptr, [](double k, FltE* b) { return ZovKSRFloatPlus(k, b); },
                                    [](FltE* a, double k) { return ZovKSRFloatPlus(a, k); },
                                    [](FltE* a, FltE* b) { return ZovKSRFloatPlus(a, b); }};
constexpr FloatRule<FltE> FMinusRule{nullptr, [](double k, FltE* b) { return ZovKSRFloatMinus(k, b); },
                                     [](FltE* a, double k) { return ZovKSRFloatMinus(a, k); },
                                     [](FltE* a, FltE* b) { return ZovKSRFloatMinus(a, b); }};
constexpr FloatRule<FltE> FTimesRule{nullptr, [](double k, FltE* b) { return ZovKSRFloatScale(k, b); },
                                     [](FltE* a, double k) { return ZovKSRFloatScale(a, k); }, &ZovKSRFloatTimes};
constexpr FloatRule<FltE> FDivRule{nullptr, &ZovKSRFloatConstDivide, &ZovKSRFloatDivByCst, &ZovKSRFloatDivide};
constexpr FloatRule<FltE> FMaxRule{nullptr, [](double k, FltE* b) { return ZovKSRFloatMax(k, b); },
                                   [](FltE* a, double k) { return ZovKSRFloatMax(a, k); },
                                   [](FltE* a, FltE* b) { return ZovKSRFloatMax(a, b); }};
constexpr FloatRule<FltE> FMinRule{nullptr, [](double k, FltE* b) { return ZovKSRFloatMin(k, b); },
                                   [](FltE* a, double k) { return ZovKSRFloatMin(a, k); },
                                   [](FltE* a, FltE* b) { return ZovKSRFloatMin(a, b); }};
constexpr FloatRule<Ct> FEqRule{&decided<&equalHolds>, [](double k, FltE* b) { return ZovKSREqFloatCst(k, b); },
                                [](FltE* a, double k) { return ZovKSREqFloatCst(a, k); }, &ZovKSRFloatEq};
constexpr FloatRule<Ct> FNeqRule{&decided<&differentHolds>, [](double k, FltE* b) { return ZovKSRNeqFloatCst(k, b); },
                                 [](FltE* a, double k) { return ZovKSRNeqFloatCst(a, k); }, &ZovKSRNeqFloat};
constexpr FloatRule<Ct> FGtRule{&decided<&greaterHolds>, [](double k, FltE* b) { return ZovKSRGtFloatCst(k, b); },
                                [](FltE* a, double k) { return ZovKSRGtFloatCst(a, k); }, &ZovKSRGtFloat};
constexpr FloatRule<Ct> FGeRule{&decided<&atLeastHolds>, [](double k, FltE* b) { return ZovKSRGeFloatCst(k, b); },
                                [](FltE* a, double k) { return ZovKSRGeFloatCst(a, k); }, &ZovKSRGeFloat};
constexpr FloatRule<Ct> FLtRule{&decided<&lessHolds>, [](double k, FltE* b) { return ZovKSRLtFloatCst(k, b); },
                                [](FltE* a, double k) { return ZovKSRLtFloatCst(a, k); }, &ZovKSRLtFloat};
constexpr FloatRule<Ct> FLeRule{&decided<&atMostHolds>, [](double k, FltE* b) { return ZovKSRLeFloatCst(k, b); },
                                [](FltE* a, double k) { return ZovKSRLeFloatCst(a, k); }, &ZovKSRLeFloat};

template <const FloatRule<FltE>& Rule>
void convertFloatExprRule(C& c, O& o) {
  c.setFloatExprConversion(&o, applyFloatRule(c, o, Rule));
}

// A product by 0 (the constant, or an expression fixed at 0 when it is converted) keeps an operand
// that may have no value, such as a quotient by a divisor that may be 0: the engine's makers fold
// the operand away, and with it what the operand requires of its variables. Such a product is
// made as it stands, 0 wherever its operand has a value.
void convertFloatTimes(C& c, O& o) {
  for (std::int64_t i = 0; i < 2; ++i) {
    O* factor = arg(o, i);
    O* other = arg(o, 1 - i);
    if (!ZovLaMayHaveNoValue(other)) continue;
    FltE* zero = nullptr;
    if (isConstant(factor)) {
      if (constantValue(factor) == 0) zero = managerOf(c)->getFloatZero();
    } else if (FltE* e = c.getFloatExpr(factor); e->getMin() == 0 && e->getMax() == 0) {
      zero = e;
    }
    if (zero) {
      c.setFloatExprConversion(&o, ZovKSRMakeFloatMul(c.getFloatExpr(other), zero));
      return;
    }
  }
  convertFloatExprRule<FTimesRule>(c, o);
}

// ---- float comparisons within the engine's precision -----------------------------------------

// Whether a float expression is computed from integer variables and constants alone, some constant
// not an integer (a float coefficient of an integer variable). Its doubles only approximate the
// value it stands for (0.1·x + 0.2·y at x = y = 1 is not the double 0.3), so its comparisons with a
// constant hold within the engine's precision. The walk visits each shared operand once.
bool approximatesIntegers(const O* e) {
  std::vector<const O*> stack{e};
  std::unordered_set<const O*> seen{e};
  bool fractional = false;
  while (!stack.empty()) {
    const O* x = stack.back();
    stack.pop_back();
    switch (x->getOpCode()) {
      case ZovLaOp_FloatVar:
        return false;
      case ZovLaOp_IntVar:
        continue;
      case ZovLaOp_Constant:
        if (!ZovLaIsIntegral(constantValue(x))) fractional = true;
        continue;
      case ZovLaOp_FloatArray: {
        ZovLaAccess::Values<double> v = ZovLaAccess::floatArrayValues(*x);
        for (std::int64_t i = 0; i < v.count && !fractional; ++i) fractional = !ZovLaIsIntegral(v.values[i]);
        continue;
      }
      default:
        break;
    }
    for (std::int64_t i = 0; i < x->getArgumentCount(); ++i)
      if (const O* a = x->getArgument(i); a && seen.insert(a).second) stack.push_back(a);
  }
  return fractional;
}

// The distance within which such an expression equals k: the precision, relative from 1 on, as
// float expressions count as fixed.
double precisionAt(C& c, double k) { return managerOf(c)->getPrecision() * std::fmax(1.0, std::fabs(k)); }

// x op k within precision (k op x mirrored first): == and != by the window [k - t, k + t], the
// inequalities by the constant moved by t, outward for <= and >=, inward for < and >. The window is
// two bounds on x, so that the opposite of == (its negation) is x outside the window.
template <int Op>
Ct* compareWithin(C& c, FltE* x, double k, bool constantFirst) {
  const double t = precisionAt(c, k);
  int op = Op;
  if (constantFirst) {
    if (op == ZovLaOp_LessOrEqual)
      op = ZovLaOp_GreaterOrEqual;
    else if (op == ZovLaOp_GreaterOrEqual)
      op = ZovLaOp_LessOrEqual;
    else if (op == ZovLaOp_Less)
      op = ZovLaOp_Greater;
    else if (op == ZovLaOp_Greater)
      op = ZovLaOp_Less;
  }
  switch (op) {
    case ZovLaOp_Equal:
      // Both bounds of the window as constraints of their own: a truth value of the comparison
      // (under a negation, an implication, a sum of truths) sees it hold once x lies inside.
      return ZovKSRConstraintAnd(ZovKSRGeFloatCst(x, k - t), ZovKSRLeFloatCst(x, k + t));
    case ZovLaOp_Diff:
      return ZovKSRConstraintOr(ZovKSRLtFloatCst(x, k - t), ZovKSRGtFloatCst(x, k + t));
    case ZovLaOp_LessOrEqual:
      return ZovKSRLeFloatCst(x, k + t);
    case ZovLaOp_GreaterOrEqual:
      return ZovKSRGeFloatCst(x, k - t);
    case ZovLaOp_Less:
      return ZovKSRLtFloatCst(x, k - t);
    default:
      return ZovKSRGtFloatCst(x, k + t);
  }
}

template <const FloatRule<Ct>& Rule, int Op>
void convertFloatCompare(C& c, O& o) {
  O* a = arg(o, 0);
  O* b = arg(o, 1);
  if (isConstant(b) && !isConstant(a) && std::isfinite(constantValue(b)) && approximatesIntegers(a)) {
    c.setConstraintConversion(&o, compareWithin<Op>(c, c.getFloatExpr(a), constantValue(b), false));
    return;
  }
  if (isConstant(a) && !isConstant(b) && std::isfinite(constantValue(a)) && approximatesIntegers(b)) {
    c.setConstraintConversion(&o, compareWithin<Op>(c, c.getFloatExpr(b), constantValue(a), true));
    return;
  }
  c.setConstraintConversion(&o, applyFloatRule(c, o, Rule));
}

// Whether a double equals its truncation to a 64-bit integer.
bool isIntegral64(double v) { return v >= -9223372036854775808.0 && v < 9223372036854775808.0 && std::trunc(v) == v; }

void convertPower(C& c, O& o) {
  O* a = arg(o, 0);
  O* b = arg(o, 1);
  FltE* result;
  if (isConstant(b) && isIntegral64(constantValue(b)))
    result = ZovPower(c.getFloatExpr(a), static_cast<std::int64_t>(constantValue(b)));
  else if (isConstant(a))
    result = ZovPower(constantValue(a), c.getFloatExpr(b));
  else if (!isConstant(b))
    result = ZovPower(c.getFloatExpr(a), c.getFloatExpr(b));
  else
    result = ZovPower(c.getFloatExpr(a), constantValue(b));
  c.setFloatExprConversion(&o, result);
}

template <FltE* (*Maker)(FltE*)>
void convertFloatUnary(C& c, O& o) {
  c.setFloatExprConversion(&o, Maker(c.getFloatExpr(arg(o, 0))));
}

template <FltE* (*Maker)(ZovManagerI*, std::int64_t, FltE**)>
void convertFloatArrayExpr(C& c, O& o) {
  ZovLaFloatExprBlock* block = c.getFloatExprArray(arg(o, 0));
  c.setFloatExprConversion(&o, Maker(managerOf(c), block ? block->size : 0, block ? block->items : nullptr));
}

// The images of integer expressions among the terms are summed as integers and seen through one
// image, whose link keeps the sum on the integers. Summed as floats they only bounded the sum: with
// x in 10..11 and y in -1..0, x + y in [9.99997, 9.99998] failed nowhere, and a search splitting an
// objective over such a sum went through intervals between two integers down to the float
// precision, without end. Terms whose bounds could leave the integers a double holds exactly keep
// the float sum.
FltE* floatSum(ZovManagerI* m, std::int64_t n, FltE** terms) {
  constexpr double exactLimit = 9007199254740992.0;
  auto** integers = static_cast<IntE**>(m->alloc((n ? n : 1) * sizeof(IntE*)));
  auto** rest = static_cast<FltE**>(m->alloc((n ? n : 1) * sizeof(FltE*)));
  std::int64_t k = 0, r = 0;
  double reach = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    IntE* x = terms[i]->getIntVar();
    const double span =
        x ? std::max(std::fabs(static_cast<double>(x->getMin())), std::fabs(static_cast<double>(x->getMax()))) : 0;
    if (x && reach + span < exactLimit) {
      reach += span;
      integers[k++] = x;
    } else {
      rest[r++] = terms[i];
    }
  }
  if (k < 2) return ZovKSRFloatSum(m, n, terms);
  rest[r++] = ZovKSRToFloatExp(intSum(m, k, integers));
  return ZovKSRFloatSum(m, r, rest);
}

// ---- float to integer and the float functions of one argument --------------------------------------

// x truncated: the floor of |x| with the sign of x.
IntE* truncOf(FltE* x) { return ZovKSRIntExp::times(ZovFloor(ZovKSRFloatAbs(x)), ZovFloatSgn(x)); }

// The integer image of a float operand (its ceiling, floor, rounding, truncation or itself) is an
// engine integer only where the operand lies within plus or minus 2^53 - 1 (every double beyond is
// a whole number beyond the range). Elsewhere the conversion has no value, wherever it stands: its
// operand is held within the range, whether it is fixed where it is declared, by presolve, at the
// root or in the search (the view's bounds, read at the end of the range, stood for the values
// beyond only where the operand was fixed before the constraint over it was posted).
void requireEngineInteger(C& c, FltE* operand) {
  constexpr double limit = 9007199254740991.0;
  c.addConstraint(ZovKSRGeFloatCst(operand, -limit));
  c.addConstraint(ZovKSRLeFloatCst(operand, limit));
}

// An integer-typed operand is its own value (its sign for _sgn, whose image is always an engine
// integer).
template <IntE* (*Maker)(FltE*), IntE* (*OnInteger)(IntE*)>
void convertToInt(C& c, O& o) {
  O* x = arg(o, 0);
  if (isIntegerTyped(x)) {
    c.setIntExprConversion(&o, OnInteger(c.getIntExpr(x)));
    return;
  }
  FltE* operand = c.getFloatExpr(x);
  if (Maker != &ZovFloatSgn) requireEngineInteger(c, operand);
  c.setIntExprConversion(&o, Maker(operand));
}

IntE* itself(IntE* x) { return x; }

// The operand of a float-to-integer conversion takes an integral value wherever the conversion
// stands: the expression itself only bounds its value by ceil(min)..floor(max), which no one checks
// at a fixed fractional operand, so the operand is tied to the result's value at once.
void convertFloatToInt(C& c, O& o) {
  O* x = arg(o, 0);
  if (isIntegerTyped(x)) {
    c.setIntExprConversion(&o, c.getIntExpr(x));
    return;
  }
  FltE* operand = c.getFloatExpr(x);
  requireEngineInteger(c, operand);
  IntE* result = ZovFloatToInt(operand);
  c.addConstraint(ZovKSRFloatEq(operand, ZovKSRToFloatExp(result)));
  c.setIntExprConversion(&o, result);
}

// Every double from 2^52 on is a whole number, whose fractional part and distance to an integer
// are 0. An operand whose bounds reach beyond plus or minus 2^52 is seen through its value held at
// that whole number, so that the rounding and the floor read a value whose image is an engine
// integer: beyond 2^53 - 1 their bounds stop at the end of the range, and the fractional part of
// 1e20 came out as 1e20 - (2^53 - 1) (that of 2^53 as 1). An operand inside is taken as it is.
FltE* heldWhereWhole(FltE* x) {
  constexpr double wholeFrom = 0x1p52;
  if (x->getMax() > wholeFrom) x = ZovKSRFloatMin(x, wholeFrom);
  if (x->getMin() < -wholeFrom) x = ZovKSRFloatMax(x, -wholeFrom);
  return x;
}

// |round(x) - x| and |x| - floor(|x|); 0 for an integer-typed operand.
FltE* distToInt(FltE* x) {
  FltE* held = heldWhereWhole(x);
  return ZovKSRFloatAbs(ZovKSRFloatMinus(ZovRound(held), held));
}
FltE* fractOf(FltE* x) {
  FltE* magnitude = heldWhereWhole(ZovKSRFloatAbs(x));
  return ZovKSRFloatMinus(magnitude, ZovFloor(magnitude));
}

template <FltE* (*Maker)(FltE*)>
void convertFloatOfFloat(C& c, O& o) {
  O* x = arg(o, 0);
  c.setFloatExprConversion(&o, isIntegerTyped(x) ? managerOf(c)->getFloatZero() : Maker(c.getFloatExpr(x)));
}

// ---- scalar products, elements, membership, distances, conditionals ------------------------------

void convertScalProd(C& c, O& o) {
  ZovKSRIntArray weights(static_cast<std::int64_t*>(c.getDirect(arg(o, 0))));
  c.setIntExprConversion(&o, ZovKSRIntVarArray::scalProd(c.getIntVarArray(arg(o, 1)), weights));
}

void convertScalProdVar(C& c, O& o) {
  c.setIntExprConversion(&o, ZovKSRIntVarArray::scalProd(c.getIntVarArray(arg(o, 0)), c.getIntVarArray(arg(o, 1))));
}

ZovKSRFloatArray floatArrayOf(C& c, const O* a) {
  return ZovKSRFloatArray(static_cast<ZovKSRFloatArray::Descriptor*>(
      c.getConverted(c.getConversion(a), ZovLaType_FloatArray)->getPointer()));
}

void convertFloatScalProdCst(C& c, O& o) {
  c.setFloatExprConversion(&o, ZovKSRFloatScalProd(c.getFloatVarArray(arg(o, 1)), floatArrayOf(c, arg(o, 0))));
}

void convertFloatScalProd(C& c, O& o) {
  c.setFloatExprConversion(&o, ZovKSRFloatScalProd(c.getFloatVarArray(arg(o, 0)), c.getFloatVarArray(arg(o, 1))));
}

ZovKSRIntArray intArrayOf(C& c, const O* a) { return ZovKSRIntArray(static_cast<std::int64_t*>(c.getDirect(a))); }

// The index of an element lies inside its array wherever the element stands: the engine's element
// says so once the constraint that holds it is posted, which a constraint the engine folds away
// never is; an index that may leave the array is bounded at once.
IntE* indexInside(C& c, IntE* index, std::int64_t n) {
  if (index->getMin() < 0) c.addConstraint(ZovKSRGeCst(index, 0));
  if (index->getMax() > n - 1) c.addConstraint(ZovKSRLeCst(index, n - 1));
  return index;
}
IntE* elementIndex(C& c, O& o) { return indexInside(c, c.getIntExpr(arg(o, 0)), ZovLaElementCount(arg(o, 1))); }

void convertIntElement(C& c, O& o) {
  IntE* index = elementIndex(c, o);
  c.setIntExprConversion(&o, intArrayOf(c, arg(o, 1)).elementAt(index));
}

void convertElement(C& c, O& o) {
  elementIndex(c, o);
  c.setIntExprConversion(&o, c.getIntVarArray(arg(o, 1)).elementAt(c.getIntVar(arg(o, 0))));
}

void convertFloatElement(C& c, O& o) {
  IntE* index = elementIndex(c, o);
  c.setFloatExprConversion(&o, ZovKSRFloatArrayElementAt(floatArrayOf(c, arg(o, 1)), index));
}

void convertFloatExprElement(C& c, O& o) {
  elementIndex(c, o);
  ZovLaFloatExprBlock* items = c.getFloatExprArray(arg(o, 1));
  c.setFloatExprConversion(
      &o, ZovKSRFloatExprElement(items ? items->items : nullptr, items ? items->size : 0, c.getIntVar(arg(o, 0))));
}

void convertTableElement(C& c, O& o) {
  c.setConstraintConversion(&o,
                            ZovKSRElementEq(c.getIntVar(arg(o, 2)), intArrayOf(c, arg(o, 1)), c.getIntVar(arg(o, 0))));
}

template <Ct* (*Maker)(IntE*, ZovKSRIntArray)>
void convertMembership(C& c, O& o) {
  c.setConstraintConversion(&o, Maker(c.getIntExpr(arg(o, 0)), intArrayOf(c, arg(o, 1))));
}

template <IntE* (*Maker)(IntE*, IntE*)>
void convertDistanceExpr(C& c, O& o) {
  c.setIntExprConversion(&o, Maker(c.getIntExpr(arg(o, 0)), c.getIntExpr(arg(o, 1))));
}

// The distance is the third operand.
void convertEqAsymDistance(C& c, O& o) {
  c.setConstraintConversion(
      &o, ZovKSRMakeEqAsymDistance(c.getIntExpr(arg(o, 2)), c.getIntExpr(arg(o, 0)), c.getIntExpr(arg(o, 1))));
}

template <Ct* (*Maker)(IntE*, IntE*, std::int64_t)>
void convertDistanceBound(C& c, O& o) {
  c.setConstraintConversion(&o, Maker(c.getIntExpr(arg(o, 0)), c.getIntExpr(arg(o, 1)), o.getPlainInt(0)));
}

void convertIntConditional(C& c, O& o) {
  c.setIntExprConversion(
      &o, ZovKSRConstraintConditional(c.getConstraint(arg(o, 0)), c.getIntExpr(arg(o, 1)), c.getIntExpr(arg(o, 2))));
}

void convertFloatConditional(C& c, O& o) {
  c.setFloatExprConversion(
      &o, ZovKSRFloatConditional(c.getConstraint(arg(o, 0)), c.getFloatExpr(arg(o, 1)), c.getFloatExpr(arg(o, 2))));
}

void convertSlopePiecewiseLinear(C& c, O& o) {
  c.setFloatExprConversion(
      &o, ZovKSRSlopePiecewiseLinear(c.getFloatExpr(arg(o, 0)), floatArrayOf(c, arg(o, 1)), floatArrayOf(c, arg(o, 2)),
                                     ZovLaAccess::floatParameter(o, 0), ZovLaAccess::floatParameter(o, 1)));
}

void convertCoordinatePiecewiseLinear(C& c, O& o) {
  c.setFloatExprConversion(&o,
                           ZovKSRCoordinatePiecewiseLinear(c.getFloatExpr(arg(o, 0)), ZovLaAccess::floatParameter(o, 0),
                                                           floatArrayOf(c, arg(o, 1)), floatArrayOf(c, arg(o, 2)),
                                                           ZovLaAccess::floatParameter(o, 1)));
}

// ---- ranges -------------------------------------------------------------------------------------

// The float bounds clamped to the engine range, rounded inward. Bounds with no engine integer
// between them on one side of the range (an upper bound below it, a lower one above it, both
// infinite alike) make the range false and its negation true.
template <Ct* (*Maker)(IntE*, std::int64_t, std::int64_t)>
void convertIntRange(C& c, O& o) {
  double lo = ZovLaAccess::floatParameter(o, 0);
  double hi = ZovLaAccess::floatParameter(o, 1);
  auto limit = static_cast<double>(ZovIntMax);
  if (hi < -limit || lo > limit) {
    c.setConstraintConversion(&o, Maker == &ZovKSRRange ? falseConstraint(c) : trueConstraint(c));
    return;
  }
  auto ceilLo = static_cast<std::int64_t>(std::ceil(lo > -limit ? lo : -limit));
  auto floorHi = static_cast<std::int64_t>(std::floor(hi < limit ? hi : limit));
  c.setConstraintConversion(&o, Maker(c.getIntExpr(arg(o, 0)), ceilLo, floorHi));
}

void convertFloatRange(C& c, O& o) {
  double lo = ZovLaAccess::floatParameter(o, 0);
  double hi = ZovLaAccess::floatParameter(o, 1);
  FltE* x = c.getFloatExpr(arg(o, 0));
  if (lo > hi) {
    c.setConstraintConversion(&o, falseConstraint(c));
    return;
  }
  if (approximatesIntegers(arg(o, 0))) {
    if (std::isfinite(lo)) lo -= precisionAt(c, lo);
    if (std::isfinite(hi)) hi += precisionAt(c, hi);
  }
  c.setConstraintConversion(&o, ZovKSRFloatEq(ZovKSRFloatVar(managerOf(c), lo, hi), x));
}

constexpr ZovLaCallConversionEntry arithConversionsEntries[] = {
    {ZovLaCatalogPos_intVar1, &convertIntVar},
    {ZovLaCatalogPos__intVar1, &convertIntVar},
    {ZovLaCatalogPos_floatVar1, &convertFloatVar},
    {ZovLaCatalogPos__floatVar1, &convertFloatVar},
    {ZovLaCatalogPos_intArray1, &convertIntArray},
    {ZovLaCatalogPos_floatArray1, &convertFloatArray},
    {ZovLaCatalogPos_tupleSet1, &convertTupleSet},
    {ZovLaCatalogPos_intExprArray1, &convertIntExprArray},
    {ZovLaCatalogPos_floatExprArray1, &convertFloatExprArray},
    {ZovLaCatalogPos_Plus1, &convertIntExprRule<PlusRule>},
    {ZovLaCatalogPos_Minus1, &convertIntExprRule<MinusRule>},
    {ZovLaCatalogPos_UnaryMinus1, &convertIntUnary<&ZovKSRIntExp::opposite>},
    {ZovLaCatalogPos_Times1, &convertIntExprRule<TimesRule>},
    {ZovLaCatalogPos_IntDiv1, &convertDivision<DivRule>},
    {ZovLaCatalogPos_Mod1, &convertDivision<ModRule>},
    {ZovLaCatalogPos_Plus2, &convertFloatExprRule<FPlusRule>},
    {ZovLaCatalogPos_Minus2, &convertFloatExprRule<FMinusRule>},
    {ZovLaCatalogPos_UnaryMinus2, &convertFloatUnary<&ZovKSRFloatOpposite>},
    {ZovLaCatalogPos_Times2, &convertFloatTimes},
    {ZovLaCatalogPos_FloatDiv1, &convertFloatExprRule<FDivRule>},
    {ZovLaCatalogPos_Power1, &convertPower},
    {ZovLaCatalogPos_Equal1, &convertIntEquality<EqRule, &ZovKSRConstraintEquiv>},
    {ZovLaCatalogPos_Equal2, &convertFloatCompare<FEqRule, ZovLaOp_Equal>},
    {ZovLaCatalogPos_Diff1, &convertIntEquality<NeqRule, &ZovKSRConstraintDiffer>},
    {ZovLaCatalogPos_Diff2, &convertFloatCompare<FNeqRule, ZovLaOp_Diff>},
    {ZovLaCatalogPos_GreaterOrEqual1, &convertIntCompare<GeRule>},
    {ZovLaCatalogPos_GreaterOrEqual2, &convertFloatCompare<FGeRule, ZovLaOp_GreaterOrEqual>},
    {ZovLaCatalogPos_LessOrEqual1, &convertIntCompare<LeRule>},
    {ZovLaCatalogPos_LessOrEqual2, &convertFloatCompare<FLeRule, ZovLaOp_LessOrEqual>},
    {ZovLaCatalogPos_Greater1, &convertIntCompare<GtRule>},
    {ZovLaCatalogPos_Greater2, &convertFloatCompare<FGtRule, ZovLaOp_Greater>},
    {ZovLaCatalogPos_Less1, &convertIntCompare<LtRule>},
    {ZovLaCatalogPos_Less2, &convertFloatCompare<FLtRule, ZovLaOp_Less>},
    {ZovLaCatalogPos_Or1, &convertLogical<&ZovKSRConstraintOr>},
    {ZovLaCatalogPos_And1, &convertLogical<&ZovKSRConstraintAnd>},
    {ZovLaCatalogPos_IfThen1, &convertLogical<&ZovKSRConstraintIfThen>},
    {ZovLaCatalogPos_Not1, &convertNot},
    {ZovLaCatalogPos_Constant1, &convertConstant},
    {ZovLaCatalogPos_Constant2, &convertConstant},
    {ZovLaCatalogPos_true1, &convertTrue},
    {ZovLaCatalogPos_false1, &convertFalse},
    {ZovLaCatalogPos_abs1, &convertIntUnary<&ZovKSRIntExp::abs>},
    {ZovLaCatalogPos_square1, &convertIntUnary<&ZovKSRIntExp::square>},
    {ZovLaCatalogPos_min1, &convertIntExprRule<MinRule>},
    {ZovLaCatalogPos_max1, &convertIntExprRule<MaxRule>},
    {ZovLaCatalogPos_min2, &convertIntArrayExpr<&ZovKSRMinOfArray>},
    {ZovLaCatalogPos_max2, &convertIntArrayExpr<&ZovKSRMaxOfArray>},
    {ZovLaCatalogPos_sum1, &convertIntArrayExpr<&intSum>},
    {ZovLaCatalogPos_scalProd1, &convertScalProd},
    {ZovLaCatalogPos_scalProd3, &convertScalProdVar},
    {ZovLaCatalogPos_element1, &convertIntElement},
    {ZovLaCatalogPos_element2, &convertElement},
    {ZovLaCatalogPos__floatToInt1, &convertFloatToInt},
    {ZovLaCatalogPos__ceil1, &convertToInt<&ZovCeil, &itself>},
    {ZovLaCatalogPos__floor1, &convertToInt<&ZovFloor, &itself>},
    {ZovLaCatalogPos__sgn1, &convertToInt<&ZovFloatSgn, &ZovKSRIntExp::sign>},
    {ZovLaCatalogPos__round1, &convertToInt<&ZovRound, &itself>},
    {ZovLaCatalogPos__trunc1, &convertToInt<&truncOf, &itself>},
    {ZovLaCatalogPos_abs2, &convertFloatUnary<&ZovKSRFloatAbs>},
    {ZovLaCatalogPos_exponent1, &convertFloatUnary<&ZovExponent>},
    {ZovLaCatalogPos_log1, &convertFloatUnary<&ZovLog>},
    {ZovLaCatalogPos_square2, &convertFloatUnary<&ZovKSRFloatSquare>},
    {ZovLaCatalogPos_min3, &convertFloatExprRule<FMinRule>},
    {ZovLaCatalogPos_max3, &convertFloatExprRule<FMaxRule>},
    {ZovLaCatalogPos_min4, &convertFloatArrayExpr<&ZovKSRFloatArrayMin>},
    {ZovLaCatalogPos_max4, &convertFloatArrayExpr<&ZovKSRFloatArrayMax>},
    {ZovLaCatalogPos__distToInt1, &convertFloatOfFloat<&distToInt>},
    {ZovLaCatalogPos__fract1, &convertFloatOfFloat<&fractOf>},
    {ZovLaCatalogPos_sum2, &convertFloatArrayExpr<&floatSum>},
    {ZovLaCatalogPos_scalProd4, &convertFloatScalProdCst},
    {ZovLaCatalogPos_scalProd6, &convertFloatScalProd},
    {ZovLaCatalogPos_element3, &convertFloatElement},
    {ZovLaCatalogPos_slopePiecewiseLinear1, &convertSlopePiecewiseLinear},
    {ZovLaCatalogPos_coordinatePiecewiseLinear1, &convertCoordinatePiecewiseLinear},
    {ZovLaCatalogPos_allowedAssignments1, &convertMembership<&ZovKSRMakeMember>},
    {ZovLaCatalogPos_forbiddenAssignments1, &convertMembership<&ZovKSRMakeNotMember>},
    {ZovLaCatalogPos__distance1, &convertDistanceExpr<&ZovKSRMakeDistance>},
    {ZovLaCatalogPos__asymDistance1, &convertDistanceExpr<&ZovKSRMakeAsymDistance>},
    {ZovLaCatalogPos__eqAsymDistance1, &convertEqAsymDistance},
    {ZovLaCatalogPos__minDistance1, &convertDistanceBound<&ZovKSRMakeMinDistance>},
    {ZovLaCatalogPos__maxDistance1, &convertDistanceBound<&ZovKSRMakeMaxDistance>},
    {ZovLaCatalogPos__tableElement1, &convertTableElement},
    {ZovLaCatalogPos_strong1, &convertTrue},
    {ZovLaCatalogPos_range1, &convertIntRange<&ZovKSRRange>},
    {ZovLaCatalogPos__notRange1, &convertIntRange<&ZovKSRNotRange>},
    {ZovLaCatalogPos_range2, &convertFloatRange},
    {ZovLaCatalogPos__conditional1, &convertIntConditional},
    {ZovLaCatalogPos__conditional2, &convertFloatConditional},
    {ZovLaCatalogPos_exoticObject1, &convertTrue},
    {ZovLaCatalogPos_member1, &convertMembership<&ZovKSRMakeMember>},
    {ZovLaCatalogPos_notMember1, &convertMembership<&ZovKSRMakeNotMember>},
    {ZovLaCatalogPos_element4, &convertFloatExprElement},
};

}  // namespace

ZovKSRIntVarI* ZovLaMakeEngineIntVar(ZovLaCPConverter& converter, const ZovLaObject& var) {
  ZovManagerI* m = converter.getManager();
  ZovLaAccess::IntDomain d = ZovLaAccess::intVarDomain(var);
  const char* name = ZovLaAccess::nameOf(var);
  if (d.count > 0) return ZovKSRIntVar(m, ZovIntValues{d.values, d.count}, name).getImpl();
  // An empty range has no engine variable: the model is infeasible.
  if (d.min > d.max) m->fail();
  return ZovKSRIntVar(m, d.min, d.max, name).getImpl();
}

ZovLaConversion::EntryList ZovLaConversion::arithmeticEntries() {
  return EntryList{arithConversionsEntries,
                   static_cast<std::int64_t>(sizeof(arithConversionsEntries) / sizeof(arithConversionsEntries[0]))};
}
