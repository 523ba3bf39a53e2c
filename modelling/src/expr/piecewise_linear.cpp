/*
 * Evaluates a piecewise linear function of one operand, kept in one of two forms that share the
 * same fields. In SlopesForm, n breakpoints go with n + 1 slopes, and first_ and last_ are the x
 * and y of an anchor on the curve. In PointsForm, points and values pair up as coordinates, and
 * first_ and last_ are the slopes outside the first and last point. Both KivPiecewiseLinear
 * overloads go through makePiecewise, which copies the arrays, while array sizes are checked only
 * at evaluation.
 */
#include "kiv/piecewise_linear.h"

#include <ostream>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/owned.h"

KIV_RTTI_DEFINE(KivExprPiecewiseLinearI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivExprPiecewiseLinearI)

KivExprPiecewiseLinearI::KivExprPiecewiseLinearI(KivEnvI* env, KivNumExprI* expr, KivInt form, KivArrayI* points,
                                                 KivArrayI* values, KivNum first, KivNum last)
    : KivNumExprI(env), expr_(expr), form_(form), points_(points), values_(values), first_(first), last_(last) {
  if (expr_ != nullptr) expr_->incrementReferenceCount();
}

KivExprPiecewiseLinearI::~KivExprPiecewiseLinearI() {
  // The arrays belong to this node alone, while the operand is a counted reference.
  delete points_;
  points_ = nullptr;
  delete values_;
  values_ = nullptr;
  if (expr_ != nullptr) env_->releaseExpr(expr_);
}

KivExtractableI* KivExprPiecewiseLinearI::makeClone(KivEnvI* env) const {
  KivOperandRef<KivNumExprI> expr(KivCopyOperand(env, expr_));
  KivGenAlloc* alloc = env->getAllocator();
  // Each array copy stays with its KivOwned until the node exists, because from then on the node's
  // destructor deletes it. Releasing earlier would leak the copies if building the node threw.
  KivOwned<KivArrayI> points(new (alloc) KivArrayI(alloc, *points_));
  KivOwned<KivArrayI> values(new (alloc) KivArrayI(alloc, *values_));
  KivExtractableI* clone =
      new (env) KivExprPiecewiseLinearI(env, expr, form_, points.get(), values.get(), first_, last_);
  (void)points.release();
  (void)values.release();
  return clone;
}

void KivExprPiecewiseLinearI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (expr_ != nullptr) visitor->visitChild(this, expr_);
  visitor->endVisit(this);
}

void KivExprPiecewiseLinearI::display(std::ostream& os) const {
  os << "piecewiselinear(";
  if (expr_ != nullptr)
    expr_->display(os);
  else
    os << "0 ";
  KivNumArray points(points_);
  KivNumArray values(values_);
  // Each form prints its arguments in the order of the overload that creates it.
  if (form_ == SlopesForm) {
    os << ", ";
    KivPrintArray(os, points);
    os << ", ";
    KivPrintArray(os, values);
    os << ", " << first_ << ", " << last_ << ")";
  } else {
    os << ", " << first_ << ", ";
    KivPrintArray(os, points);
    os << ", ";
    KivPrintArray(os, values);
    os << ", " << last_ << ")";
  }
}

KivNum KivExprPiecewiseLinearI::eval(KivAlgorithmI* algorithm) {
  // A missing operand counts as 0, in line with what display prints.
  KivNum x = expr_ != nullptr ? expr_->eval(algorithm) : 0.0;
  return valueAt(x);
}

bool KivExprPiecewiseLinearI::isIntegerValued() const { return false; }

KivNum KivExprPiecewiseLinearI::valueAt(KivNum x) const {
  return form_ == SlopesForm ? slopesValue(x) : pointsValue(x);
}

// Walks from the anchor to x, keeping (cur, acc) as the point reached. With breakpoints 10, 20,
// slopes 1, 2, 3 and anchor (0, 0), x = 25 gives 10 * 1 + 10 * 2 + 5 * 3 = 45. Breakpoints must be
// in ascending order.
KivNum KivExprPiecewiseLinearI::slopesValue(KivNum x) const {
  const KivInt n = points_->getSize();
  if (values_->getSize() != n + 1)
    throw KivWrongUsage("piecewiselinear: the slopes must number one more than the breakpoints");
  auto P = [&](KivInt i) { return points_->get<KivNum>(i); };
  auto S = [&](KivInt i) { return values_->get<KivNum>(i); };
  const KivNum a = first_;
  // Afterwards i counts the breakpoints at or left of the anchor, so S(i) is the slope just right
  // of it.
  KivInt i = 0;
  while (i < n && a >= P(i)) ++i;
  KivNum acc = last_;
  KivNum cur = a;
  if (x >= cur) {
    while (i < n && x >= P(i)) {
      // Two equal breakpoints mark a jump, and the slope between them is its height. Breakpoints
      // 5, 5 with slopes 0, 3, 0 and anchor (0, 0) give 0 below 5 and 3 from 5 on.
      if (i > 0 && P(i - 1) == P(i))
        acc += S(i);
      else
        acc += (P(i) - cur) * S(i);
      cur = P(i);
      ++i;
    }
    return acc + (x - cur) * S(i);
  }
  i = i - 1;
  // Going left, a jump is subtracted instead of added. The strict comparison leaves x on the right
  // side of a jump at x itself, matching the rightward walk.
  while (i >= 0 && P(i) > x) {
    if (i < n - 1 && P(i) == P(i + 1))
      acc -= S(i + 1);
    else
      acc += (P(i) - cur) * S(i + 1);
    cur = P(i);
    --i;
  }
  return acc + (x - cur) * S(i + 1);
}

KivNum KivExprPiecewiseLinearI::pointsValue(KivNum x) const {
  const KivInt n = points_->getSize();
  if (n == 0 || values_->getSize() != n)
    throw KivWrongUsage("piecewiselinear: the points must be at least one, each with one value");
  auto P = [&](KivInt i) { return points_->get<KivNum>(i); };
  auto V = [&](KivInt i) { return values_->get<KivNum>(i); };
  // k becomes the number of leading points at or left of x, so 0 and n select the outer slopes.
  KivInt k = 0;
  while (k < n && x >= P(k)) ++k;
  if (k == 0) return V(0) + (x - P(0)) * first_;
  if (k == n) return V(n - 1) + (x - P(n - 1)) * last_;
  // Here P(k - 1) <= x < P(k), so the divisor is positive even if some points coincide. Points (0,
  // 0) and (10, 20) give 10 at x = 5.
  return V(k - 1) + (V(k) - V(k - 1)) / (P(k) - P(k - 1)) * (x - P(k - 1));
}

namespace {

KivNumExprArg makePiecewise(const KivNumExprArg& e, KivInt form, const KivNumArray& points, const KivNumArray& values,
                            KivNum first, KivNum last) {
  if (e.isEmpty() || points.isEmpty() || values.isEmpty()) throw KivEmptyHandleException();
  KivNumExprI* expr = e.getImpl();
  KivEnvI* env = expr->getEnv();
  KivGenAlloc* pointsAlloc = points.getImpl()->getMemoryManagerImpl();
  KivGenAlloc* valuesAlloc = values.getImpl()->getMemoryManagerImpl();
  // Each copy uses the memory manager of its source array, unlike makeClone, which uses the target
  // environment's allocator.
  KivOwned<KivArrayI> pointsCopy(new (pointsAlloc) KivArrayI(pointsAlloc, *points.getImpl()));
  KivOwned<KivArrayI> valuesCopy(new (valuesAlloc) KivArrayI(valuesAlloc, *values.getImpl()));
  KivNumExprArg result(new (env)
                           KivExprPiecewiseLinearI(env, expr, form, pointsCopy.get(), valuesCopy.get(), first, last));
  (void)pointsCopy.release();
  (void)valuesCopy.release();
  return result;
}

}  // namespace

KivNumExprArg KivPiecewiseLinear(const KivNumExprArg& e, const KivNumArray& breakpoints, const KivNumArray& slopes,
                                 KivNum anchorX, KivNum anchorY) {
  return makePiecewise(e, KivExprPiecewiseLinearI::SlopesForm, breakpoints, slopes, anchorX, anchorY);
}

KivNumExprArg KivPiecewiseLinear(const KivNumExprArg& e, KivNum firstSlope, const KivNumArray& points,
                                 const KivNumArray& values, KivNum lastSlope) {
  return makePiecewise(e, KivExprPiecewiseLinearI::PointsForm, points, values, firstSlope, lastSlope);
}
