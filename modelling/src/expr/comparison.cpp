#include "kiv/comparison.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <utility>

#include "expr/operator_chain.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/model_evaluator.h"
#include "kiv/number.h"
#include "kiv/variables.h"

namespace {

constexpr KivNum kInf = std::numeric_limits<KivNum>::infinity();

const char* const kEmpty = "Using empty handle";
const char* const kMixing = "mixing mismatch Environments";

KivInvalidInequalityException invalidInequality() { return KivInvalidInequalityException(); }

// A linear expression (of either kind, subclasses included) without variable cells and parts.
bool isIntConstOperand(const KivNumExprI* e) {
  return e->isType(KivIntLinTermI::GetTypeInfo()) && static_cast<const KivIntLinTermI*>(e)->isConstant();
}
bool isNumConstOperand(const KivNumExprI* e) {
  return e->isType(KivNumLinTermI::GetTypeInfo()) && static_cast<const KivNumLinTermI*>(e)->isConstant();
}

// An integer expression over data alone.
bool isIntegerData(KivNumExprI* e) { return e->isIntegerValued() && !e->hasDecisionVar(); }

// A comparison between integer data and an integer constant beyond +-(2^53-1) keeps both operands
// (the constant in its integer form), so that it compares the exact integers once the data is
// known; as a range its float bounds would merge neighbouring integers there. A comparison over
// decision variables keeps its range form.
bool comparesWideIntData(KivNumExprI* a, KivNumExprI* b) {
  return (KivIsWideIntConstant(a) && isIntegerData(b)) || (KivIsWideIntConstant(b) && isIntegerData(a));
}

// Which side of a two-expression builder is constant: 1 the left, 2 the right, 0 neither.
int constantSide(const KivNumExprI* a, const KivNumExprI* b) {
  if (isIntConstOperand(a)) return 1;
  if (isIntConstOperand(b)) return 2;
  if (isNumConstOperand(a)) return 1;
  if (isNumConstOperand(b)) return 2;
  return 0;
}

// Which side a comparison builder turns into a range's bounds: the constant side, or 0 where it
// keeps both operands (two non-constant expressions, or integer data against a wide integer
// constant).
int rangeSide(KivNumExprI* a, KivNumExprI* b) { return comparesWideIntData(a, b) ? 0 : constantSide(a, b); }

void checkPair(const KivNumExprArg& a, const KivNumExprArg& b) {
  if (a.isEmpty() || b.isEmpty()) throw KivWrongUsage(kEmpty);
  if (a.getImpl()->getEnv() != b.getImpl()->getEnv()) throw KivWrongUsage(kMixing);
}

KivRange rangeOver(KivNum lb, KivNumExprI* e, KivNum ub) {
  KivEnvI* env = e->getEnv();
  return KivRange(new (env) KivRangeI(env, lb, e, ub));
}

// A range whose bounds are a constant expression where `lower` / `upper`, holding what folding
// that constant rounded away (read before the range was made) in its outer bounds.
template <class Range>
Range withBoundErrors(Range range, KivNum error, bool lower, bool upper) {
  if (error != 0.0) range.getImpl()->keepBoundErrors(lower ? error : 0.0, upper ? error : 0.0);
  return range;
}

KivNumExprI* checked(const KivNumExprArg& e) {
  if (e.isEmpty()) throw KivWrongUsage(kEmpty);
  return e.getImpl();
}

// Truncation toward zero; constants beyond +-(2^53-1) are clamped there, so that no conversion
// leaves the range of a 64-bit integer.
KivInt truncToInt(KivNum c) { return KivClampToInt(c); }

// The operand a comparison keeps: a decision variable itself; an integer linear expression over
// variables or parts whose constant lies beyond +-(2^53-1) itself too, and with `wide` such a
// constant alone (its float linear form would round the constant: x - L - 2 would be compared as
// x - L - 1); any other operand's linear form.
KivOperandRef<KivNumExprI> keptRef(KivNumExprI* operand, bool wide) {
  const bool itself =
      operand->isDecisionVar() || (KivHasWideIntConstant(operand) && (wide || !KivIsWideIntConstant(operand)));
  return KivOperandRef<KivNumExprI>(itself ? operand : operand->makeLinTerm());
}

// The conversion flag of an operand: set when it is replaced by its linear form.
KivInt conversionFlag(const KivNumExprI* operand, KivInt flag) { return operand->isDecisionVar() ? 0 : flag; }

KivNum plusOne(KivInt k) { return static_cast<KivNum>(k) + 1.0; }
KivNum minusOne(KivInt k) { return static_cast<KivNum>(k) - 1.0; }

}  // namespace

KivInvalidInequalityException::KivInvalidInequalityException()
    : KivException("Strict Inequality is defined only on Integer Expressions") {}
KivInvalidInequalityException::~KivInvalidInequalityException() = default;

// ---- KivBinaryNumConstraintI --------------------------------------------------------------------

KIV_RTTI_DEFINE(KivBinaryNumConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivBinaryNumConstraintI)

// The operands are converted before the comparison exists: a conversion may end a temporary, and
// the sweep that follows ends every object with an empty operand, which a comparison whose
// operands are not set yet would be. Each linear form is held as soon as it is made.
KivBinaryNumConstraintI::KivBinaryNumConstraintI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right, const char* name)
    : KivBinaryNumConstraintI(env, left, right, comparesWideIntData(left, right), name) {}

// Whether the comparison is between integer data and a wide constant is read before either
// operand is converted (a conversion may end its operand).
KivBinaryNumConstraintI::KivBinaryNumConstraintI(KivEnvI* env, KivNumExprI* left, KivNumExprI* right, bool wide,
                                                 const char* name)
    : KivBinaryNumConstraintI(env, keptRef(left, wide), keptRef(right, wide), name) {}

KivBinaryNumConstraintI::KivBinaryNumConstraintI(KivEnvI* env, KivOperandRef<KivNumExprI>&& left,
                                                 KivOperandRef<KivNumExprI>&& right, const char* name)
    : KivConstraintI(env, name),
      left_(std::move(left)),
      right_(std::move(right)),
      // Read from the kept operands: the conversion of an integer linear form without references
      // releases the operand given.
      flags_(conversionFlag(left_.get(), 1) + conversionFlag(right_.get(), 2)) {}

KivExtractableI* KivBinaryNumConstraintI::makeClone(KivEnvI*) const {
  throw KivNotImplemented("This code should never be called");
}

void KivBinaryNumConstraintI::display(std::ostream&) const {
  throw KivNotImplemented("This code should never be called");
}

void KivBinaryNumConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, left_);
  visitor->visitChild(this, right_);
  visitor->endVisit(this);
}

namespace {

// The operator each comparison writes between its operands.
struct ComparisonOperator {
  KivTypeToken (*type)() noexcept;
  const char* text;
};

const ComparisonOperator ComparisonOperators[] = {
    {&KivNumEqI::GetTypeInfo, " == "}, {&KivNumLeI::GetTypeInfo, " <= "}, {&KivNumGeI::GetTypeInfo, " >= "},
    {&KivNumLTI::GetTypeInfo, " < "},  {&KivNumGTI::GetTypeInfo, " > "},
};

const char* comparisonOperator(const KivExtractableI* node) {
  for (const ComparisonOperator& op : ComparisonOperators)
    if (node->getTypeInfo() == op.type()) return op.text;
  throw KivNotImplemented("This code should never be called");
}

}  // namespace

// "(" left op right ")" with the display-style bit set, else left op right.
void kiv_detail::comparisonForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form) {
  auto* comparison = static_cast<const KivBinaryNumConstraintI*>(node);
  const bool verbose = comparison->getEnv()->isVerboseDisplay();
  if (verbose) os << "(";
  form.operand(comparison->getLeft());
  form.text(comparisonOperator(node));
  form.operand(comparison->getRight());
  if (verbose) form.text(")");
}

KivNum KivBinaryNumConstraintI::valueOf(KivModelEvaluatorI* evaluator, KivNumExprI* operand, KivNum onFailure) const {
  try {
    return evaluator->evaluate(operand);
  } catch (const KivException&) {
    return onFailure;
  }
}

#define KIV_COMPARISON_DEFINE(Class, Test, LB, UB)                            \
  KIV_RTTI_DEFINE(Class, KivBinaryNumConstraintI)                             \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)                                         \
  KivExtractableI* Class::makeClone(KivEnvI* env) const {                     \
    KivCopyOperatorChainAhead(env, this);                                     \
    return KivCloneRightFirst<Class>(env, getLeft(), getRight());             \
  }                                                                           \
  void Class::display(std::ostream& os) const {                               \
    kiv_detail::displayExpressionTree(os, this, &kiv_detail::comparisonForm); \
  }                                                                           \
  KivNum Class::eval(KivAlgorithmI* algorithm) {                              \
    KivNum a = kiv_detail::evalOperand(left_, algorithm);                     \
    KivNum b = kiv_detail::evalOperand(right_, algorithm);                    \
    return (Test) ? 1.0 : 0.0;                                                \
  }                                                                           \
  KivNum Class::getLBValue(KivModelEvaluatorI* evaluator) { return LB; }      \
  KivNum Class::getUBValue(KivModelEvaluatorI* evaluator) { return UB; }

KIV_COMPARISON_DEFINE(KivNumEqI, a == b, valueOf(evaluator, left_, -kInf), valueOf(evaluator, right_, kInf))
KIV_COMPARISON_DEFINE(KivNumLeI, a <= b, ((void)evaluator, -kInf), valueOf(evaluator, right_, kInf))
KIV_COMPARISON_DEFINE(KivNumGeI, a >= b, valueOf(evaluator, right_, -kInf), ((void)evaluator, kInf))
KIV_COMPARISON_DEFINE(KivNumLTI, a < b, ((void)evaluator, -kInf), valueOf(evaluator, right_, kInf))
KIV_COMPARISON_DEFINE(KivNumGTI, a > b, valueOf(evaluator, left_, -kInf), ((void)evaluator, kInf))

#undef KIV_COMPARISON_DEFINE

// ---- builders -------------------------------------------------------------------------------------

KivConstraint operator==(const KivNumExprArg& a, const KivNumExprArg& b) {
  checkPair(a, b);
  KivNumExprI* ea = a.getImpl();
  KivNumExprI* eb = b.getImpl();
  const KivNum errorA = KivConstantErrorOf(ea), errorB = KivConstantErrorOf(eb);
  switch (rangeSide(ea, eb)) {
    case 1:
      return withBoundErrors(rangeOver(ea->getConstant(), eb, ea->getConstant()), errorA, true, true);
    case 2:
      return withBoundErrors(rangeOver(eb->getConstant(), ea, eb->getConstant()), errorB, true, true);
    default:
      return KivConstraint(new (ea->getEnv()) KivNumEqI(ea->getEnv(), ea, eb));
  }
}

KivRange operator==(const KivNumExprArg& e, KivNum c) { return rangeOver(c, checked(e), c); }
KivRange operator==(KivNum c, const KivNumExprArg& e) { return rangeOver(c, checked(e), c); }

KivConstraint operator<=(const KivNumExprArg& a, const KivNumExprArg& b) {
  checkPair(a, b);
  KivNumExprI* ea = a.getImpl();
  KivNumExprI* eb = b.getImpl();
  const KivNum errorA = KivConstantErrorOf(ea), errorB = KivConstantErrorOf(eb);
  switch (rangeSide(ea, eb)) {
    case 1:
      return withBoundErrors(ea->getConstant() <= b, errorA, true, false);
    case 2:
      return withBoundErrors(rangeOver(-kInf, ea, eb->getConstant()), errorB, false, true);
    default:
      return KivConstraint(new (ea->getEnv()) KivNumLeI(ea->getEnv(), ea, eb));
  }
}

KivRange operator<=(const KivNumExprArg& e, KivNum c) { return rangeOver(-kInf, checked(e), c); }

KivHalfRange operator<=(KivNum c, const KivNumExprArg& e) {
  if (e.isEmpty()) throw KivEmptyHandleException("Using empty KivNumExprArg handle");
  KivNumExprI* expr = e.getImpl();
  KivNum k = expr->getConstant();
  KivNum error = KivConstantErrorOf(expr);
  KivRange range = rangeOver(c, expr, kInf);
  // The half range keeps the constant the range's constructor removed from the expression. With
  // c = -infinity (both bounds infinite) or an infinite constant, nothing was removed: the upper
  // bound given later must then not be shifted either.
  if (range.getImpl()->getExpr()->getConstant() != 0.0) k = error = 0.0;
  return KivHalfRange(range.getImpl(), k, error);
}

KivRange operator<=(const KivHalfRange& h, KivNum u) {
  if (h.isEmpty()) throw KivWrongUsage(kEmpty);
  h.getImpl()->setUB(u, h.getConstant(), h.getConstantError());
  return KivRange(h.getImpl());
}

KivConstraint operator>=(const KivNumExprArg& a, const KivNumExprArg& b) {
  checkPair(a, b);
  KivNumExprI* ea = a.getImpl();
  KivNumExprI* eb = b.getImpl();
  const KivNum errorA = KivConstantErrorOf(ea), errorB = KivConstantErrorOf(eb);
  switch (rangeSide(ea, eb)) {
    case 1:
      return withBoundErrors(ea->getConstant() >= b, errorA, false, true);
    case 2:
      return withBoundErrors(rangeOver(eb->getConstant(), ea, kInf), errorB, true, false);
    default:
      return KivConstraint(new (ea->getEnv()) KivNumGeI(ea->getEnv(), ea, eb));
  }
}

KivRange operator>=(KivNum c, const KivNumExprArg& e) { return rangeOver(-kInf, checked(e), c); }
KivRange operator>=(const KivNumExprArg& e, KivNum c) { return rangeOver(c, checked(e), kInf); }

KivConstraint operator<(const KivIntExprArg& a, const KivIntExprArg& b) {
  checkPair(a, b);
  KivIntExprI* ea = a.getImpl();
  KivIntExprI* eb = b.getImpl();
  switch (rangeSide(ea, eb)) {
    case 1:
      return static_cast<KivNum>(truncToInt(ea->getConstant())) < static_cast<const KivNumExprArg&>(b);
    case 2:
      return a < truncToInt(eb->getConstant());
    default:
      return KivConstraint(new (ea->getEnv()) KivNumLTI(ea->getEnv(), ea, eb));
  }
}

KivConstraint operator<(const KivNumExprArg& a, const KivNumExprArg& b) {
  if (!checked(a)->isIntegerValued()) throw invalidInequality();
  if (!checked(b)->isIntegerValued()) throw invalidInequality();
  KivNumExprI* ea = a.getImpl();
  KivNumExprI* eb = b.getImpl();
  switch (ea->getEnv() == eb->getEnv() ? rangeSide(ea, eb) : constantSide(ea, eb)) {
    case 1:
      return ea->getConstant() < b;
    case 2:
      return a < eb->getConstant();
    default:
      if (ea->getEnv() != eb->getEnv()) throw KivWrongUsage(kMixing);
      return KivConstraint(new (ea->getEnv()) KivNumLTI(ea->getEnv(), ea, eb));
  }
}

KivRange operator<(KivNum c, const KivNumExprArg& e) {
  if (!checked(e)->isIntegerValued() || !KivIsExactInteger(c)) throw invalidInequality();
  return rangeOver(c + 1.0, e.getImpl(), kInf);
}

KivRange operator<(const KivNumExprArg& e, KivNum c) {
  if (!checked(e)->isIntegerValued() || !KivIsExactInteger(c)) throw invalidInequality();
  return rangeOver(-kInf, e.getImpl(), c - 1.0);
}

KivRange operator<(const KivIntExprArg& e, KivInt k) { return rangeOver(-kInf, checked(e), minusOne(k)); }

KivConstraint operator>(const KivIntExprArg& a, const KivIntExprArg& b) {
  checkPair(a, b);
  KivIntExprI* ea = a.getImpl();
  KivIntExprI* eb = b.getImpl();
  switch (rangeSide(ea, eb)) {
    case 1:
      return truncToInt(ea->getConstant()) > b;
    case 2:
      return a > truncToInt(eb->getConstant());
    default:
      return KivConstraint(new (ea->getEnv()) KivNumGTI(ea->getEnv(), ea, eb));
  }
}

KivRange operator>(KivInt k, const KivIntExprArg& e) { return rangeOver(-kInf, checked(e), minusOne(k)); }
KivRange operator>(const KivIntExprArg& e, KivInt k) { return rangeOver(plusOne(k), checked(e), kInf); }

KivRange operator>(const KivNumExprArg& e, KivNum c) { return c < e; }
KivRange operator>(KivNum c, const KivNumExprArg& e) { return e < c; }
