// Top-level comparisons over the start, end, length, size and presence of intervals: one such
// expression becomes bounds on its interval, the difference of two start or end expressions a
// precedence, two presences a presence relation.
#include <cfenv>
#include <cmath>

#include "zovp/la/la_constraints.h"
#include "zovp/la/la_linear.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

namespace {

constexpr std::int64_t schedNumH = ZovLaIntervalMax;
constexpr double I = 9007199254740991.0;

enum class NumExprRelation { Equality, AtLeast, Above };

std::int64_t clampToInteger(double x) { return static_cast<std::int64_t>(std::trunc(std::fmax(-I, std::fmin(I, x)))); }
bool isIntegral(double x) { return std::floor(x) == x; }

// The interval and the selected quantity of a term, when it is one of interval expressions.
struct Quantity {
  ZovLaIntervalVar* interval = nullptr;
  int kind = -1;  // 0 start, 1 end, 2 length, 3 size, 4 presence
  std::int64_t absentValue = 0;
};

Quantity quantityOf(ZovLaObject* e) {
  Quantity q;
  if (e->getOpCode() == ZovLaOp_IntervalExpr) {
    q.interval = static_cast<ZovLaIntervalVar*>(e->getArgument(0));
    q.kind = e->getSubKind() <= 2 ? e->getSubKind() : 3;
    q.absentValue = static_cast<ZovLaIntervalExpr*>(e)->getAbsentValue();
  } else if (e->getOpCode() == ZovLaOp_IntervalPresence) {
    q.interval = static_cast<ZovLaIntervalVar*>(e->getArgument(0));
    q.kind = 4;
  }
  return q;
}

// The lower and upper bound fields of a quantity.
std::int64_t& lowerOf(ZovLaIntervalData& d, int kind) {
  std::int64_t* fields[] = {&d.startMin, &d.endMin, &d.lengthMin, &d.sizeMin};
  return *fields[kind];
}
std::int64_t& upperOf(ZovLaIntervalData& d, int kind) {
  std::int64_t* fields[] = {&d.startMax, &d.endMax, &d.lengthMax, &d.sizeMax};
  return *fields[kind];
}

void raiseLower(const Quantity& q, std::int64_t v, ZovLaObject* culprit) {
  if (q.interval->isAbsent()) return;
  std::int64_t& bound = lowerOf(q.interval->domain(), q.kind);
  if (bound >= v) return;
  bound = v;
  q.interval->normalize(culprit);
}
void lowerUpper(const Quantity& q, std::int64_t v, ZovLaObject* culprit) {
  if (q.interval->isAbsent()) return;
  std::int64_t& bound = upperOf(q.interval->domain(), q.kind);
  if (bound <= v) return;
  bound = v;
  q.interval->normalize(culprit);
}

// The smallest and largest values the expression of a quantity can take: an interval that is not
// surely present (an absent one too) may take its absent value.
std::int64_t smallestValue(const Quantity& q) {
  std::int64_t v = q.interval->isAbsent() ? schedNumH : lowerOf(q.interval->domain(), q.kind);
  return !q.interval->isPresent() && q.absentValue < v ? q.absentValue : v;
}
std::int64_t largestValue(const Quantity& q) {
  std::int64_t v = q.interval->isAbsent() ? -schedNumH : upperOf(q.interval->domain(), q.kind);
  return !q.interval->isPresent() && q.absentValue > v ? q.absentValue : v;
}

class Rewriter {
public:
  Rewriter(ZovLaModel& model, ZovLaObject* culprit) : model_(model), culprit_(culprit) {}

  // c·X + k rel 0.
  ZovLaObject* singleTerm(double c, ZovLaObject* x, double k, NumExprRelation rel) {
    Quantity q = quantityOf(x);
    if (!q.interval || c == 0) return nullptr;
    double d = -k / std::fabs(c);
    std::int64_t e, f;
    if (rel == NumExprRelation::Above) {
      e = clampToInteger(isIntegral(d) ? d + 1 : std::ceil(d));
      f = schedNumH;
    } else if (rel == NumExprRelation::AtLeast) {
      e = clampToInteger(std::ceil(d));
      f = schedNumH;
    } else {
      e = clampToInteger(std::ceil(d));
      f = clampToInteger(std::floor(d));
    }
    if (c < 0) {
      std::int64_t lo = -f;
      f = -e;
      e = lo;
    }
    if (q.kind == 4) {
      if (e > 1 || f < 0) return ZovLaFalse::make(&model_);
      if (e == 1) q.interval->setPresent(culprit_);
      if (f == 0) q.interval->setAbsent(culprit_);
      return ZovLaTrue::make(&model_);
    }
    if (q.absentValue < e || q.absentValue > f) q.interval->setPresent(culprit_);
    raiseLower(q, e, culprit_);
    lowerUpper(q, f, culprit_);
    return ZovLaTrue::make(&model_);
  }

  // c1·X1 + c2·X2 + k rel 0.
  ZovLaObject* twoTerms(double c1, ZovLaObject* x1, double c2, ZovLaObject* x2, double k, NumExprRelation rel) {
    if (std::fabs(c1) != std::fabs(c2) || c1 == 0) return nullptr;
    double d = std::fabs(c1);
    double m = -k / d;
    std::int64_t o;
    if (rel == NumExprRelation::Above)
      o = clampToInteger(isIntegral(m) ? m + 1 : std::ceil(m));
    else if (rel == NumExprRelation::AtLeast)
      o = clampToInteger(std::ceil(m));
    else if (!isIntegral(m))
      return ZovLaFalse::make(&model_);
    else
      o = clampToInteger(m);
    Quantity q1 = quantityOf(x1);
    Quantity q2 = quantityOf(x2);
    if (!q1.interval || !q2.interval) return nullptr;
    if (q1.kind == 4 && q2.kind == 4) return presences(c1, q1, c2, q2, o, rel == NumExprRelation::Equality);
    if (q1.kind > 1 || q2.kind > 1 || (c1 > 0) == (c2 > 0)) return nullptr;
    return precedence(c1 < 0 ? q1 : q2, c1 < 0 ? q2 : q1, o, rel == NumExprRelation::Equality);
  }

private:
  // q + o <= r (or = r).
  ZovLaObject* precedence(const Quantity& q, const Quantity& r, std::int64_t o, bool equality) {
    for (;;) {
      bool qOptional = q.interval->isOptional();
      bool rOptional = r.interval->isOptional();
      std::int64_t D = smallestValue(q);
      if (!r.interval->isAbsent()) {
        raiseLower(r, D + o, culprit_);
        if (r.absentValue < D + o) r.interval->setPresent(culprit_);
      }
      if (!model_.isConsistent()) return nullptr;
      std::int64_t U = largestValue(r);
      if (!q.interval->isAbsent()) {
        lowerUpper(q, U - o, culprit_);
        if (U < q.absentValue + o) q.interval->setPresent(culprit_);
      }
      if (!model_.isConsistent()) return nullptr;
      if (equality) {
        std::int64_t L = smallestValue(r);
        if (!q.interval->isAbsent()) {
          raiseLower(q, L - o, culprit_);
          if (q.absentValue < L - o) q.interval->setPresent(culprit_);
        }
        std::int64_t P = largestValue(q);
        if (!r.interval->isAbsent()) {
          lowerUpper(r, P + o, culprit_);
          if (P < r.absentValue - o) r.interval->setPresent(culprit_);
        }
        if (!model_.isConsistent()) return nullptr;
      }
      bool changed = (qOptional && !q.interval->isOptional()) || (rOptional && !r.interval->isOptional());
      if (!changed) break;
    }
    // With both absent, the comparison is one of the absent values; with one, the bounds above
    // settle the other.
    if (q.interval->isAbsent() && r.interval->isAbsent()) {
      const std::int64_t first = q.absentValue + o;
      const bool holds = equality ? first == r.absentValue : first <= r.absentValue;
      return holds ? static_cast<ZovLaObject*>(ZovLaTrue::make(&model_)) : ZovLaFalse::make(&model_);
    }
    if (q.interval->isAbsent() || r.interval->isAbsent()) return ZovLaTrue::make(&model_);
    bool qOptional = q.interval->isOptional();
    bool rOptional = r.interval->isOptional();
    bool same = !(equality && (qOptional || rOptional));
    if (same && qOptional) {
      std::int64_t low = lowerOf(r.interval->domain(), r.kind);
      if (rOptional && r.absentValue < low) low = r.absentValue;
      same = low >= q.absentValue + o;
    }
    if (same && rOptional) {
      std::int64_t high = upperOf(q.interval->domain(), q.kind);
      if (qOptional && q.absentValue > high) high = q.absentValue;
      same = r.absentValue >= o + high;
    }
    const int type = (q.kind == 0 ? 1 : 0) + (equality ? 2 : 0) + (r.kind == 0 ? 4 : 0);
    if (same) return makePrecedence(type, q, r, o);
    // The absent values keep the comparison, but the precedence holds whenever both intervals are
    // present: it goes beside the comparison, once, so that a resource's precedence graph sees it.
    // A cycle of it and the graph's own precedences then fails at once, where the bounds of the
    // comparison and of the graph would push each other by the cycle's length, round after round,
    // up to the horizon.
    if (!hasPrecedence(type, q, r, o)) model_.addObject(makePrecedence(type, q, r, o));
    return nullptr;
  }

  ZovLaObject* makePrecedence(int type, const Quantity& q, const Quantity& r, std::int64_t o) {
    ZovLaObject* delay = o != 0 ? ZovLaConstant::make(&model_, static_cast<double>(o)) : nullptr;
    return ZovLaPrecedence::make(&model_, type, q.interval, r.interval, delay);
  }

  // Whether the model already holds the precedence q + o <= r (or = r) of the type.
  static bool hasPrecedence(int type, const Quantity& q, const Quantity& r, std::int64_t o) {
    for (std::int64_t u = 0; u < q.interval->getUserCount(); ++u) {
      const ZovLaObject* user = q.interval->getUser(u);
      if (!user || user->getOpCode() != ZovLaOp_Precedence || !user->isAdded()) continue;
      const auto* p = static_cast<const ZovLaPrecedence*>(user);
      const ZovLaObject* delay = p->getDelay();
      if (p->getSubKind() == type && p->getArgument(0) == q.interval && p->getArgument(1) == r.interval &&
          (!delay || delay->getOpCode() == ZovLaOp_Constant) && p->delayMin() == o)
        return true;
    }
    return false;
  }

  ZovLaObject* presences(double c1, const Quantity& p1, double c2, const Quantity& p2, std::int64_t o, bool equality) {
    std::int64_t v = -((c1 < 0 ? 1 : 0) + (c2 < 0 ? 1 : 0));
    if (v + 2 < o || (equality && o < v)) return ZovLaFalse::make(&model_);
    if (o <= v && !equality) return ZovLaTrue::make(&model_);
    auto fix = [&](const Quantity& p, bool present) {
      if (present)
        p.interval->setPresent(culprit_);
      else
        p.interval->setAbsent(culprit_);
    };
    if (o == v + 2) {
      fix(p1, c1 > 0);
      fix(p2, c2 > 0);
      return ZovLaTrue::make(&model_);
    }
    if (equality && o == v) {
      fix(p1, c1 < 0);
      fix(p2, c2 < 0);
      return ZovLaTrue::make(&model_);
    }
    if (equality)
      return ZovLaItvImplication::make(
          &model_, o != 0 ? ZovLaItvImplication::Opposite : ZovLaItvImplication::Equivalence, p1.interval, p2.interval);
    if (o == 1) return ZovLaItvImplication::make(&model_, ZovLaItvImplication::Or, p1.interval, p2.interval);
    if (o == -1) return ZovLaItvImplication::make(&model_, ZovLaItvImplication::ImpliesNot, p1.interval, p2.interval);
    if (c2 < 0) return ZovLaItvImplication::make(&model_, ZovLaItvImplication::Implies, p2.interval, p1.interval);
    return ZovLaItvImplication::make(&model_, ZovLaItvImplication::Implies, p1.interval, p2.interval);
  }

  ZovLaModel& model_;
  ZovLaObject* culprit_;
};

// The linear form of an expression when it has at most two terms and holds it as written: the
// rules take integer bounds from its coefficients and constant, which a rounding can move past
// an integer (startOf(a) / 49 >= 1 read as 0.020408163265306121 startOf(a) >= 1 bounds the start
// from 50, where 49 holds).
bool decompose(ZovLaLinearExpr& form, ZovLaObject* e) {
  std::fesetround(FE_TONEAREST);
  form.clear();
  form.add(1, e);
  return form.getTermCount() <= 2 && form.heldExactly();
}

// difference big - small rel 0, by the rules; null when no rule applies.
ZovLaObject* rewriteDifference(Rewriter& rewriter, const ZovLaLinearExpr& big, const ZovLaLinearExpr* small,
                               double constant, NumExprRelation rel) {
  ZovLaLinearExpr::Term terms[4];
  int n = 0;
  for (std::int64_t i = 0; i < big.getTermCount(); ++i) terms[n++] = big.getTerm(i);
  if (small)
    for (std::int64_t i = 0; i < small->getTermCount(); ++i)
      terms[n++] = {-small->getTerm(i).coefficient, small->getTerm(i).object};
  double k = big.getConstant() - (small ? small->getConstant() : 0) + constant;
  if (n == 1) return rewriter.singleTerm(terms[0].coefficient, terms[0].object, k, rel);
  if (n == 2)
    return rewriter.twoTerms(terms[0].coefficient, terms[0].object, terms[1].coefficient, terms[1].object, k, rel);
  return nullptr;
}

}  // namespace

void ZovLaSchedNumExprTransformer::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_IntervalPresence) == 0 && model.getOpCodeCount(ZovLaOp_IntervalExpr) == 0) return;
  ZovLaLinearExpr a;
  ZovLaLinearExpr b;
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) {
    if (!model.isConsistent()) return;
    ZovLaObject* object = *it;
    if (!object->isAdded()) continue;
    Rewriter rewriter(model, object);
    int op = object->getOpCode();
    ZovLaObject* result = nullptr;
    if (op == ZovLaOp_Equal || op == ZovLaOp_GreaterOrEqual || op == ZovLaOp_LessOrEqual || op == ZovLaOp_Greater ||
        op == ZovLaOp_Less) {
      if (!decompose(a, object->getArgument(0)) || !decompose(b, object->getArgument(1))) continue;
      bool aIsBig = op == ZovLaOp_GreaterOrEqual || op == ZovLaOp_Greater;
      NumExprRelation rel = op == ZovLaOp_Equal                                         ? NumExprRelation::Equality
                            : op == ZovLaOp_GreaterOrEqual || op == ZovLaOp_LessOrEqual ? NumExprRelation::AtLeast
                                                                                        : NumExprRelation::Above;
      result = rewriteDifference(rewriter, aIsBig ? a : b, aIsBig ? &b : &a, 0, rel);
      if (!result) continue;
      model.replaceWhereAccepted(object, result, nullptr);
      addEliminated(1);
      if (result->getOpCode() == ZovLaOp_True && result->isAdded()) model.removeObject(result);
    } else if (op == ZovLaOp_Range) {
      ZovLaObject* x = object->getArgument(0);
      if (!decompose(a, x)) continue;
      double lower = static_cast<ZovLaRangeBase*>(object)->getLower();
      double upper = static_cast<ZovLaRangeBase*>(object)->getUpper();
      ZovLaObject* low = nullptr;
      ZovLaObject* high = nullptr;
      if (lower == -INFINITY)
        low = ZovLaTrue::make(&model);
      else
        low = rewriteDifference(rewriter, a, nullptr, -lower, NumExprRelation::AtLeast);
      if (upper == INFINITY) {
        high = ZovLaTrue::make(&model);
      } else {
        ZovLaLinearExpr::Term terms[2];
        std::int64_t n = a.getTermCount();
        for (std::int64_t i = 0; i < n; ++i) terms[i] = {-a.getTerm(i).coefficient, a.getTerm(i).object};
        double k = upper - a.getConstant();
        if (n == 1) high = rewriter.singleTerm(terms[0].coefficient, terms[0].object, k, NumExprRelation::AtLeast);
        if (n == 2)
          high = rewriter.twoTerms(terms[0].coefficient, terms[0].object, terms[1].coefficient, terms[1].object, k,
                                   NumExprRelation::AtLeast);
      }
      // A true side is not added: the model holds the same constraints without it.
      auto keep = [&](ZovLaObject* side) {
        if (side->getOpCode() != ZovLaOp_True) model.addObject(side);
      };
      auto replace = [&](ZovLaObject* by) {
        model.replaceWhereAccepted(object, by, nullptr);
        addEliminated(1);
        if (by->getOpCode() == ZovLaOp_True && by->isAdded()) model.removeObject(by);
      };
      if (low) {
        keep(low);
        replace(high ? high : ZovLaLessOrEqual::make(&model, x, ZovLaConstant::make(&model, upper)));
      } else if (high) {
        keep(high);
        replace(ZovLaGreaterOrEqual::make(&model, x, ZovLaConstant::make(&model, lower)));
      }
    }
  }
}
