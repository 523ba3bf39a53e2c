#include "kiv/range_constraint.h"

#include <cmath>
#include <limits>
#include <ostream>

#include "expr/operator_chain.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/operand_ref.h"
#include "kiv/variables.h"

namespace {

constexpr KivNum kRangeConstraintInf = std::numeric_limits<KivNum>::infinity();

KivRangeI* checkedRange(KivRangeI* impl) {
  if (!impl) throw KivEmptyHandleException();
  return impl;
}

// Copy on write: the expression the range may change in place, holding the range's reference.
KivNumLinTermI* makePrivate(KivNumLinTermI* expr) {
  expr->decrementReferenceCount();
  if (expr->getReferenceCount() > 0) expr = static_cast<KivNumLinTermI*>(expr->copyForUpdate());
  expr->incrementReferenceCount();
  return expr;
}

}  // namespace

// ---- KivRangeI ----------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivRangeI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivRangeI)

KivRangeI::KivRangeI(KivEnvI* env, KivNum lb, KivNum ub, const char* name)
    : KivConstraintI(env, name), expr_(new (env) KivNumLinTermI(env, 0.0)), lb_(lb), ub_(ub) {
  expr_->incrementReferenceCount();
}

// The linear form is made before the range exists: making it may end a temporary, and the sweep
// that follows ends every object with an empty operand, which a range without its expression
// would be.
KivRangeI::KivRangeI(KivEnvI* env, KivNum lb, KivNumExprI* expr, KivNum ub, const char* name)
    : KivRangeI(env, lb,
                expr->isType(KivIntLinTermI::GetTypeInfo())
                    ? std::optional<KivInt>(static_cast<KivIntLinTermI*>(expr)->getIntConstant())
                    : std::nullopt,
                expr, ub, name) {}

KivRangeI::KivRangeI(KivEnvI* env, KivNum lb, std::optional<KivInt> intConstant, KivNumExprI* expr, KivNum ub,
                     const char* name)
    : KivRangeI(env, lb, KivOperandRef<KivNumLinTermI>(expr->makeLinTerm()), ub, name, intConstant, std::nullopt,
                std::nullopt) {}

namespace {

// Whether a double is a whole number that 128 bits hold with room to spare.
bool isWhole(KivNum x) { return std::floor(x) == x && std::fabs(x) < 0x1p100; }

// The exact difference a - (b + bError) less the rounded difference d = a - b (b + bError is b as
// written, bError what folding it rounded away). A difference of finite doubles that overflows lies
// inside the infinity it was rounded to: only the residual's sign tells.
KivNum differenceResidual(KivNum a, KivNum b, KivNum bError, KivNum d) {
  if (std::isinf(d)) return std::isinf(a) || std::isinf(b) ? 0.0 : d > 0 ? -1.0 : 1.0;
  return KivSumError(a, -b, d) - bError;
}

// The double nearest to d + r on the side `direction` (-1 below, 1 above), d where r lies on the
// other side (d already holds it).
KivNum outward(KivNum d, KivNum r, int direction) {
  if (!(r * direction > 0)) return d;
  const KivNum toward = direction * kRangeConstraintInf;
  if (std::isinf(d)) return std::nextafter(d, toward);
  const KivNum s = d + r;
  if (!std::isfinite(s)) return s;
  return KivSumError(d, r, s) * direction > 0 ? std::nextafter(s, toward) : s;
}

// The integer of a bound given as a double: known only within the range (one beyond it may have
// been rounded by whoever computed it).
std::optional<KivInt> integerOf(KivNum bound) {
  if (!KivIsExactInteger(bound)) return std::nullopt;
  return static_cast<KivInt>(bound);
}

}  // namespace

KivRangeI::KivRangeI(KivEnvI* env, KivNum lb, KivOperandRef<KivNumLinTermI>&& term, KivNum ub, const char* name,
                     std::optional<KivInt> intConstant, std::optional<KivInt> lbInteger,
                     std::optional<KivInt> ubInteger)
    : KivConstraintI(env, name), expr_(term.release()), lb_(lb), ub_(ub) {
  // A bound's integer is known when it is an integer within the range, or when the caller gives it.
  const bool lower = lb_ != -kRangeConstraintInf, upper = ub_ != kRangeConstraintInf;
  if (lower) integerLB_ = lbInteger ? lbInteger : integerOf(lb_);
  if (upper) integerUB_ = ubInteger ? ubInteger : integerOf(ub_);
  if (!lower && !upper) return;
  const KivNum c = expr_->getConstant(), error = expr_->getConstantError();
  if ((c == 0.0 && error == 0.0) || c == kRangeConstraintInf || c == -kRangeConstraintInf) return;
  expr_ = makePrivate(expr_);
  expr_->setConstant(0.0);
  // An integer constant (the integer expression's own, exact also beyond 2^53 where its double is
  // rounded) moves out of whole bounds exactly: each bound is the exact difference rounded once,
  // and its integer is known where the bound's was and 64 bits hold the difference. Any other
  // constant (a whole one folded with rounding among them) is subtracted as a double. Either way
  // how far the exact difference lies from the stored bound is kept.
  const bool integer = intConstant || (isWhole(c) && error == 0.0);
  const __int128 k = intConstant ? *intConstant : integer ? static_cast<__int128>(c) : 0;
  auto move = [&](KivNum& bound, std::optional<KivInt>& exact, KivNum& residual) {
    if (!integer || !isWhole(bound)) {
      const KivNum written = bound;
      bound -= c;
      residual = differenceResidual(written, c, error, bound);
      exact.reset();
      return;
    }
    const __int128 moved = (exact ? static_cast<__int128>(*exact) : static_cast<__int128>(bound)) - k;
    bound = static_cast<KivNum>(moved);
    residual = static_cast<KivNum>(moved - static_cast<__int128>(bound));
    if (exact && moved >= std::numeric_limits<KivInt>::min() && moved <= std::numeric_limits<KivInt>::max())
      exact = static_cast<KivInt>(moved);
    else
      exact.reset();
  };
  if (lower) move(lb_, integerLB_, lbResidual_);
  if (upper) move(ub_, integerUB_, ubResidual_);
}

KivRangeI::~KivRangeI() {
  if (expr_) env_->releaseExpr(expr_);
}

KivExtractableI* KivRangeI::makeClone(KivEnvI* env) const {
  KivCopyOperatorChainAhead(env, this);
  // The copy's bounds are as exact as this range's. Where the copy moves a constant of its own (one
  // given with setExpr) out of a bound rounded before, it moves it out of the outer bound.
  const bool moves = expr_->getConstant() != 0.0 || expr_->getConstantError() != 0.0;
  auto* copied = static_cast<KivNumExprI*>(env->getCopy(expr_));
  auto* copy =
      new (env) KivRangeI(env, moves ? getOuterLB() : lb_, KivOperandRef<KivNumLinTermI>(copied->makeLinTerm()),
                          moves ? getOuterUB() : ub_, nullptr, std::nullopt, integerLB_, integerUB_);
  if (!moves) {
    copy->lbResidual_ = lbResidual_;
    copy->ubResidual_ = ubResidual_;
  }
  return copy;
}

KivNum KivRangeI::getOuterLB() const { return outward(lb_, lbResidual_, -1); }

KivNum KivRangeI::getOuterUB() const { return outward(ub_, ubResidual_, 1); }

void KivRangeI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, expr_);
  visitor->endVisit(this);
}

void KivRangeI::display(std::ostream& os) const { kiv_detail::displayExpressionTree(os, this, &kiv_detail::rangeForm); }

void kiv_detail::rangeForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form) {
  auto* range = static_cast<const KivRangeI*>(node);
  const KivNum lb = range->getLB();
  const KivNum ub = range->getUB();
  if (const char* name = range->getName()) os << name << ": ";
  bool verbose = range->getEnv()->isVerboseDisplay();
  if (verbose) os << "( ";
  if (lb != ub && lb > -kRangeConstraintInf) os << lb << " <= ";
  form.operand(range->getExpr());
  if (lb == ub) {
    form.text(" == ");
    form.number(ub);
  } else if (ub < kRangeConstraintInf) {
    form.text(" <= ");
    form.number(ub);
  }
  form.text(verbose ? ") " : " ");
}

KivNum KivRangeI::eval(KivAlgorithmI* algorithm) {
  KivNum v = kiv_detail::evalOperand(expr_, algorithm);
  return (v >= lb_ && v <= ub_) ? 1.0 : 0.0;
}

bool KivRangeI::isRange() const { return true; }

void KivRangeI::setLB(KivNum lb) {
  if (lb == lb_) return;
  storeLB(lb);
  KivSetRangeBounds change(this, lb_, ub_);
  notifyChange(&change);
}

void KivRangeI::setUB(KivNum ub) {
  if (ub == ub_) return;
  storeUB(ub);
  KivSetRangeBounds change(this, lb_, ub_);
  notifyChange(&change);
}

void KivRangeI::setUB(KivNum ub, KivNum moved, KivNum movedError) {
  const KivNum bound = ub - moved;
  const KivNum residual = std::isinf(ub) ? 0.0 : differenceResidual(ub, moved, movedError, bound);
  if (bound == ub_ && residual == ubResidual_) return;
  storeUB(bound);
  ubResidual_ = residual;
  KivSetRangeBounds change(this, lb_, ub_);
  notifyChange(&change);
}

void KivRangeI::keepBoundErrors(KivNum lbError, KivNum ubError) {
  // An integer bound known exactly is no longer the bound as written.
  if (lbError != 0.0 && lb_ != -kRangeConstraintInf) {
    lbResidual_ += lbError;
    integerLB_.reset();
  }
  if (ubError != 0.0 && ub_ != kRangeConstraintInf) {
    ubResidual_ += ubError;
    integerUB_.reset();
  }
}

void KivRangeI::storeLB(KivNum lb) {
  lb_ = lb;
  integerLB_ = integerOf(lb);
  lbResidual_ = 0.0;
}

void KivRangeI::storeUB(KivNum ub) {
  ub_ = ub;
  integerUB_ = integerOf(ub);
  ubResidual_ = 0.0;
}

void KivRangeI::setLinearCoef(KivNumVarI* var, KivNum coef) {
  expr_ = makePrivate(expr_);
  if (expr_->hasAggregate()) throw KivWrongUsage("You can not change the coefficient of an aggregate expression");
  expr_->expandNonLinearParts();
  KivNum previous = expr_->setLinearCoef(var, coef);
  KivSetRangeCoef change(this, var, coef, previous);
  notifyChange(&change);
}

void KivRangeI::setExpr(KivNumExprI* expr) {
  KivNumLinTermI* term = expr->makeLinTerm();
  term->incrementReferenceCount();
  // The range's reference on the previous expression, released once the change is announced
  // (also when announcing it fails).
  auto previous = KivOperandRef<KivNumLinTermI>::adopt(expr_);
  expr_ = term;
  KivSetRangeExpr change(this, previous, term);
  notifyChange(&change);
}

// ---- handles ------------------------------------------------------------------------------------

KivRange::KivRange(const KivEnv& env, KivNum lb, const KivNumExprArg& expr, KivNum ub, const char* name) {
  if (env.isEmpty() || expr.isEmpty()) throw KivEmptyHandleException();
  impl_ = new (env.getImpl()) KivRangeI(env.getImpl(), lb, expr.getImpl(), ub, name);
}

KivRange::KivRange(const KivEnv& env, KivNum lb, KivNum ub, const char* name) {
  if (env.isEmpty()) throw KivEmptyHandleException();
  impl_ = new (env.getImpl()) KivRangeI(env.getImpl(), lb, ub, name);
}

KivNum KivRange::getLB() const { return checkedRange(getImpl())->getLB(); }
KivNum KivRange::getUB() const { return checkedRange(getImpl())->getUB(); }
KivNumExprArg KivRange::getExpr() const { return KivNumExprArg(checkedRange(getImpl())->getExpr()); }
void KivRange::setLB(KivNum lb) const { checkedRange(getImpl())->setLB(lb); }
void KivRange::setUB(KivNum ub) const { checkedRange(getImpl())->setUB(ub); }

void KivRange::setLinearCoef(const KivNumExprArg& var, KivNum coef) const {
  KivRangeI* range = checkedRange(getImpl());
  if (var.isEmpty()) throw KivEmptyHandleException();
  if (!var.getImpl()->isType(KivNumVarI::GetTypeInfo())) throw KivWrongUsage("KivRange::setLinearCoef: not a variable");
  range->setLinearCoef(static_cast<KivNumVarI*>(var.getImpl()), coef);
}

void KivRange::setExpr(const KivNumExprArg& expr) const {
  KivRangeI* range = checkedRange(getImpl());
  if (expr.isEmpty()) throw KivEmptyHandleException();
  range->setExpr(expr.getImpl());
}

// ---- KivRangeArray ------------------------------------------------------------------------------

namespace {

void checkBoundArray(const KivNumArray& bounds, KivInt n) {
  if (bounds.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  if (bounds.getSize() < n) throw KivArrayError("KivRangeArray: bound array shorter than the range array");
}

// Applies the bounds to every element; returns the environment of the last non-empty element.
template <class Store>
KivEnvI* storeBounds(const KivRangeArray& ranges, Store store) {
  KivEnvI* env = nullptr;
  for (KivInt i = 0; i < ranges.getSize(); ++i) {
    auto* range = static_cast<KivRangeI*>(ranges.getPointer(i));
    if (!range) continue;
    store(range, i);
    env = range->getEnv();
  }
  return env;
}

}  // namespace

void KivRangeArray::setBounds(const KivNumArray& lbs, const KivNumArray& ubs) const {
  if (isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  // An empty bound array is reported before a short one.
  if (lbs.isEmpty() || ubs.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  checkBoundArray(lbs, getSize());
  checkBoundArray(ubs, getSize());
  KivEnvI* env = storeBounds(*this, [&](KivRangeI* r, KivInt i) {
    r->storeLB(lbs[i]);
    r->storeUB(ubs[i]);
  });
  if (env) {
    KivSetRangeArrayBounds change(impl_, lbs, ubs);
    env->broadcastChange(&change);
  }
}

void KivRangeArray::setLBs(const KivNumArray& lbs) const {
  if (isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  checkBoundArray(lbs, getSize());
  KivEnvI* env = storeBounds(*this, [&](KivRangeI* r, KivInt i) { r->storeLB(lbs[i]); });
  if (env) {
    KivSetRangeArrayLbs change(impl_, lbs);
    env->broadcastChange(&change);
  }
}

void KivRangeArray::setUBs(const KivNumArray& ubs) const {
  if (isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  checkBoundArray(ubs, getSize());
  KivEnvI* env = storeBounds(*this, [&](KivRangeI* r, KivInt i) { r->storeUB(ubs[i]); });
  if (env) {
    KivSetRangeArrayUbs change(impl_, ubs);
    env->broadcastChange(&change);
  }
}

// ---- change records -----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSetRangeBounds, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetRangeBounds)
KivSetRangeBounds::~KivSetRangeBounds() = default;
void KivSetRangeBounds::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

KIV_RTTI_DEFINE(KivSetRangeCoef, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetRangeCoef)
KivSetRangeCoef::~KivSetRangeCoef() = default;
void KivSetRangeCoef::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

KIV_RTTI_DEFINE(KivSetRangeExpr, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetRangeExpr)
KivSetRangeExpr::~KivSetRangeExpr() = default;
void KivSetRangeExpr::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) {
  receiver->remove(context, previous_);
  receiver->add(context, expr_);
}

bool KivRangeArrayChange::isArrayScoped() const { return true; }

KIV_RTTI_DEFINE(KivSetRangeArrayBounds, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetRangeArrayBounds)
KivSetRangeArrayBounds::~KivSetRangeArrayBounds() = default;
void KivSetRangeArrayBounds::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

KIV_RTTI_DEFINE(KivSetRangeArrayLbs, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetRangeArrayLbs)
KivSetRangeArrayLbs::~KivSetRangeArrayLbs() = default;
void KivSetRangeArrayLbs::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

KIV_RTTI_DEFINE(KivSetRangeArrayUbs, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetRangeArrayUbs)
KivSetRangeArrayUbs::~KivSetRangeArrayUbs() = default;
void KivSetRangeArrayUbs::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}
