// The linear relaxation of the linearizer's nodes: exact rows for the linear operators, bounds,
// tangents and secants for the others, all valid on the operands' current ranges.
#include <cmath>
#include <limits>
#include <vector>

#include "zovp/constraints/float/float_power.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/lp/linearizer.h"
#include "zovp/sched/lp/linearizer_nodes.h"
#include "zovp/sched/lp/lp_subproblem.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_expr.h"
#include "zovp/vars/int_var.h"

using L = ZovsLinearizerI;
using Term = ZovsLinearizerI::TermI;

namespace {

constexpr double RelaxInf = std::numeric_limits<double>::infinity();
// Magnitude written for an unbounded side of a column. Rows and bounds that receive it treat it as
// an ordinary finite number, so a value computed from ranges is tested with relaxFinite before it
// becomes a coefficient.
constexpr double RelaxFree = 1e20;

bool relaxFinite(double x) { return std::isfinite(x); }

// LP bounds: an infinite bound is written as +-1e20.
double relaxLower(double x) { return x == -RelaxInf ? -RelaxFree : x; }
double relaxUpper(double x) { return x == RelaxInf ? RelaxFree : x; }

// Used by nodes that get their limits from rows alone. Until such rows are added the column may
// take any value between -1e20 and 1e20, which is valid but says nothing about the node.
void relaxFreeColumn(ZovsLPSubProblemI* lp, const void* key) { lp->addColumn(key, -RelaxFree, RelaxFree); }

// Lines whose data are not all finite would put infinities into the LP; they are left out (the
// relaxation is weaker, never wrong).
void relaxTangent(ZovsLPSubProblemI* lp, bool above, double x0, double y0, double s, double c, const void* u,
                  const void* y) {
  // The point, its value and the slope are tested here because callers pass range ends directly,
  // and those may be infinite. A half-open range then keeps the tangent at its finite end and
  // loses the other.
  if (!relaxFinite(x0) || !relaxFinite(y0) || !relaxFinite(s)) return;
  if (above)
    lp->addTangentAbove(x0, y0, s, c, u, y);
  else
    lp->addTangentBelow(x0, y0, s, c, u, y);
}

void relaxSecant(ZovsLPSubProblemI* lp, bool above, double x1, double x2, double y1, double y2, double c, const void* u,
                 const void* y) {
  // Equal abscissas are rejected as well, since the slope (y2 - y1) / (x2 - x1) would divide by
  // zero.
  if (!relaxFinite(x1) || !relaxFinite(x2) || !relaxFinite(y1) || !relaxFinite(y2) || x1 == x2) return;
  if (above)
    lp->addSecantAbove(x1, x2, y1, y2, c, u, y);
  else
    lp->addSecantBelow(x1, x2, y1, y2, c, u, y);
}

// a1 x(k1) + a2 x(k2) <= rhs, left out when a datum is not finite.
void relaxLe2(ZovsLPSubProblemI* lp, const void* k1, const void* k2, double a1, double a2, double rhs) {
  if (!relaxFinite(a1) || !relaxFinite(a2) || !relaxFinite(rhs)) return;
  lp->addLe2(k1, k2, a1, a2, rhs);
}

// A value computed under a rounding mode, the caller's mode restored.
template <class F>
double relaxRounded(int mode, F&& f) {
  // The previous mode is read and put back rather than reset to a default, so calls can be nested:
  // an inner call returns to the mode its caller had chosen.
  int saved = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(mode);
  double r = f();
  ZovSetFpuRoundingMode(saved);
  return r;
}

// These values go straight to ZovSetFpuRoundingMode. The direction matters for validity: the value
// at a point of a line meant to lie below the function is rounded down, and that of a line meant
// to lie above is rounded up.
constexpr int RoundUp = 2;
constexpr int RoundDown = 3;

double relaxLogDown(double x) {
  return relaxRounded(RoundDown, [x] { return ZovSafeLog(x); });
}
double relaxLogUp(double x) {
  return relaxRounded(RoundUp, [x] { return ZovSafeLog(x); });
}

}  // namespace

double ZovsExpDown(double x) {
  // The exponential is positive, so 0 is a valid lower estimate for arguments this small.
  if (x < -744.3) return 0;
  if (x < 709) return relaxRounded(RoundDown, [x] { return std::exp(x); });
  return x == RelaxInf ? RelaxInf : 1.7976931348623157e308;
}

double ZovsExpUp(double x) {
  // An upper estimate must not drop to 0 for a finite argument, so the smallest normal double is
  // returned; only minus infinity gives exactly 0.
  if (x < -744.3) return x == -RelaxInf ? 0 : 2.225073858507202e-308;
  // Infinity is a valid upper estimate, and lines built from it are later discarded by the
  // finiteness tests.
  if (x >= 709) return RelaxInf;
  return relaxRounded(RoundUp, [x] { return std::exp(x); });
}

double ZovsOddPowerTangentRatio(std::int64_t n) {
  // Entry for odd n is the h in (0, 1) for which the chord of x^n from -a touches the curve as a
  // tangent at h * a, that is (n - 1) h^n + n h^(n-1) = 1. For n = 3 and h = 0.5 this reads 2/8 +
  // 3/4 = 1.
  static const double ratios[] = {0.5,
                                  0.605829586189,
                                  0.670332047603,
                                  0.714537727167,
                                  0.747054074865,
                                  0.772141635523,
                                  0.792177854606,
                                  0.808604897872,
                                  0.822353410239,
                                  0.834053367551,
                                  0.844147804742,
                                  0.852958164391};
  // The table holds the odd exponents 3 to 25, so n = 3 maps to index 0 and n = 25 to index 11.
  // Other exponents give 0, which is not a usable ratio; the caller must exclude them first.
  if (n < 3 || n > 25 || (n & 1) == 0) return 0;
  return ratios[(n - 3) / 2];
}

// ---- leaves ----------------------------------------------------------------------------------------------

void L::ConstExpI::linearize(ZovsLinContext*, double& c, const void*& u) {
  // Contract shared by the linearize methods: the term equals c plus the LP column keyed by u,
  // with coefficient 1, and a null u means a pure constant. A node that needs another coefficient
  // has to define its own column.
  c = value;
  u = nullptr;
}

void L::UnboundExpI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  // A fixed variable is folded into the constant, so it takes no column and the nodes above it can
  // simplify.
  if (lower == upper) {
    c = lower;
    u = nullptr;
    return;
  }
  c = 0;
  u = this;
  if (lower == -RelaxInf && upper == RelaxInf)
    relaxFreeColumn(context->getSubProblem(), this);
  else
    context->getSubProblem()->addColumn(this, lower, upper);
}

void L::IntExpI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double lo = static_cast<double>(expr->getMin());
  double hi = static_cast<double>(expr->getMax());
  if (lo == hi) {
    c = lo;
    u = nullptr;
    return;
  }
  c = 0;
  // The key is the expression and not this node, so two nodes over the same expression report the
  // same column. The operators above compare keys to detect this, for instance to cancel x - x.
  u = expr;
  context->getSubProblem()->addColumn(expr, lo, hi);
}

void L::FloatExpI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double lo = expr->getMin();
  double hi = expr->getMax();
  if (lo == hi) {
    c = lo;
    u = nullptr;
    return;
  }
  c = 0;
  // Keyed by the expression, as for integers, so that repeated uses share one column.
  u = expr;
  context->getSubProblem()->addColumn(expr, relaxLower(lo), relaxUpper(hi));
}

// ---- linear operators ------------------------------------------------------------------------------------

namespace {
// k0 + sum k_i x_i: none, the single column with coefficient 1 passed on, or an own column.
void relaxLinear(Term* node, ZovsLinContext* context, double k0, std::int64_t n, const double* ks, Term** xs, double& c,
                 const void*& u) {
  // The operands' constants are gathered here, scaled by their coefficients, and only the column
  // parts go into the defining row. A null ks stands for coefficients that are all 1.
  double constant = k0;
  std::vector<const void*> keys;
  std::vector<double> coefs;
  for (std::int64_t i = 0; i < n; ++i) {
    double ci;
    const void* ui;
    xs[i]->getLinearized(context, ci, ui);
    double k = ks ? ks[i] : 1.0;
    constant += k * ci;
    if (ui) {
      // The same key can be pushed more than once when operands share an expression, so the arrays
      // may hold duplicates when they reach addDefineMerged.
      keys.push_back(ui);
      coefs.push_back(k);
    }
  }
  c = constant;
  if (keys.empty()) {
    u = nullptr;
  } else if (keys.size() == 1 && coefs[0] == 1.0) {
    // Passing the column on is possible only with coefficient 1, because the caller reads the
    // result as c + u. For 3 + x the result is c = 3 with the column of x, while 3 + 2x needs a
    // column of its own.
    u = keys[0];
  } else {
    ZovsLPSubProblemI* lp = context->getSubProblem();
    relaxFreeColumn(lp, node);
    lp->addDefineMerged(static_cast<double>(keys.size()), coefs.data(), keys.data(), node);
    u = node;
  }
}
}  // namespace

void L::LinTermI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  relaxLinear(this, context, constant2, count, coefficients, operands, c, u);
}

void L::SumI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  relaxLinear(this, context, constant2, count, nullptr, operands, c, u);
}

void L::PlusCstI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  operand->getLinearized(context, c, u);
  c += constant2;
}

void L::PlusI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double ca, cb;
  const void *ua, *ub;
  a->getLinearized(context, ca, ua);
  b->getLinearized(context, cb, ub);
  c = ca + cb;
  // The node's column stands for ua + ub without the constants, which stay in c. If both operands
  // share a column the row is y - 2 ua = 0, so the column appears once with its full coefficient.
  if (ua && ub) {
    ZovsLPSubProblemI* lp = context->getSubProblem();
    relaxFreeColumn(lp, this);
    if (ua == ub)
      lp->addEq2(this, ua, 1, -2, 0);
    else
      lp->addEq3(this, ua, ub, 1, -1, -1, 0);
    u = this;
  } else {
    u = ua ? ua : ub;
  }
}

void L::MinusI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double ca, cb;
  const void *ua, *ub;
  a->getLinearized(context, ca, ua);
  b->getLinearized(context, cb, ub);
  c = ca - cb;
  ZovsLPSubProblemI* lp = context->getSubProblem();
  // Covers both operands being constant and both sharing a column; in the second case the column
  // cancels, so (x + 5) - (x + 2) becomes the constant 3.
  if (ua == ub) {
    u = nullptr;
  } else if (!ua) {
    // Even with a constant on the left the column enters with coefficient -1, which c + u cannot
    // express, hence the row y + ub = 0.
    relaxFreeColumn(lp, this);
    lp->addEq2(this, ub, 1, 1, 0);
    u = this;
  } else if (ub) {
    relaxFreeColumn(lp, this);
    lp->addEq3(this, ua, ub, 1, -1, 1, 0);
    u = this;
  } else {
    u = ua;
  }
}

void L::OppI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  c = constant2 - cx;
  u = nullptr;
  // The node's column is the negated operand column, y = -ux; constant2 and the operand's constant
  // are already in c.
  if (ux) {
    ZovsLPSubProblemI* lp = context->getSubProblem();
    relaxFreeColumn(lp, this);
    lp->addEq2(ux, this, -1, -1, 0);
    u = this;
  }
}

void L::TimesCstI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  // Tested before the operand is linearized, so a term multiplied by 0 adds neither columns nor
  // rows to the LP.
  if (factor == 0) {
    c = 0;
    u = nullptr;
    return;
  }
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  if (factor == 1) {
    c = cx;
    u = ux;
    return;
  }
  c = cx * factor;
  u = nullptr;
  if (ux) {
    ZovsLPSubProblemI* lp = context->getSubProblem();
    relaxFreeColumn(lp, this);
    lp->addEq2(ux, this, factor, -1, 0);
    u = this;
  }
}

void L::IntDivCstI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  if (!ux) {
    // The integer division truncates toward zero, for example -7 / 3 gives -2. The rows below
    // follow the same convention.
    c = static_cast<double>(static_cast<std::int64_t>(std::trunc(cx)) / static_cast<std::int64_t>(std::trunc(divisor)));
    u = nullptr;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  relaxFreeColumn(lp, this);
  double d = divisor;
  double lo = operand->getMin();
  double hi = operand->getMax();
  // The rows bound d y around x = cx + ux and rely on an integer operand and a positive divisor.
  // For x >= 0 they say d y <= x <= d y + d - 1: with d = 3 and x = 7, y = 2 gives 6 <= 7 <= 8.
  // For x <= 0 truncation goes the other way, x <= d y <= x + d - 1: x = -7, y = -2 gives -7 <= -6
  // <= -5.
  if (lo >= 0) {
    lp->addLe2(ux, this, 1, -d, d - cx - 1);
    lp->addLe2(this, ux, d, -1, cx);
  } else if (hi <= 0) {
    lp->addLe2(ux, this, 1, -d, -cx);
    lp->addLe2(this, ux, d, -1, cx + d - 1);
  } else {
    // With both signs possible, the weaker side of each case is kept, which holds for either sign
    // of x.
    lp->addLe2(ux, this, 1, -d, d - cx - 1);
    lp->addLe2(this, ux, d, -1, cx + d - 1);
  }
  c = 0;
  u = this;
}

// ---- minimum and maximum ------------------------------------------------------------------------------------

void L::MinCstI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  double k = constant2;
  u = nullptr;
  if (!ux) {
    c = std::min(cx, k);
    return;
  }
  double lo = operand->getMin();
  double hi = operand->getMax();
  // When the range lies entirely on one side of k the minimum is exact and needs no column: the
  // constant k if the operand cannot go below it, otherwise the operand itself.
  if (lo >= k) {
    c = k;
  } else if (hi <= k) {
    c = cx;
    u = ux;
  } else {
    ZovsLPSubProblemI* lp = context->getSubProblem();
    // The bound y <= k is carried by the column, so the only row needed is y <= x. Nothing forces
    // y up to the smaller of the two; the LP may choose any value down to lo.
    lp->addColumn(this, relaxLower(lo), k);
    lp->addLe2(this, ux, 1, -1, cx);
    c = 0;
    u = this;
  }
}

void L::MaxCstI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  double k = constant2;
  u = nullptr;
  if (!ux) {
    c = std::max(cx, k);
    return;
  }
  double lo = operand->getMin();
  double hi = operand->getMax();
  if (hi <= k) {
    c = k;
  } else if (lo >= k) {
    c = cx;
    u = ux;
  } else {
    ZovsLPSubProblemI* lp = context->getSubProblem();
    // Mirror of the minimum: y >= k is the column's lower bound and y >= x is the row.
    lp->addColumn(this, k, relaxUpper(hi));
    lp->addLe2(ux, this, 1, -1, -cx);
    c = 0;
    u = this;
  }
}

namespace {
// min (lower = true: y <= each operand) or max (y >= each operand) of two terms.
void relaxMinMax2(Term* node, ZovsLinContext* context, Term* a, Term* b, bool isMin, double& c, const void*& u) {
  double ca, cb;
  const void *ua, *ub;
  a->getLinearized(context, ca, ua);
  b->getLinearized(context, cb, ub);
  // Ranges are taken from the terms and not from the LP, so the tests below decide which operand
  // wins before any column is created. For a in [0, 2] and b in [3, 5], the minimum is a and the
  // maximum is b.
  double al = a->getMin(), ah = a->getMax(), bl = b->getMin(), bh = b->getMax();
  double lo = isMin ? std::min(al, bl) : std::max(al, bl);
  double hi = isMin ? std::min(ah, bh) : std::max(ah, bh);
  u = nullptr;
  if (lo == hi) {
    c = lo;
    return;
  }
  // One operand is never above (min) or below (max) the other: pass it on.
  if (ah <= bl) {
    c = isMin ? ca : cb;
    u = isMin ? ua : ub;
    return;
  }
  if (al >= bh) {
    c = isMin ? cb : ca;
    u = isMin ? ub : ua;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  lp->addColumn(node, relaxLower(lo), relaxUpper(hi));
  // Multiplying by -1 turns y - x <= 0 into x - y <= 0, so the same two calls serve the minimum
  // and the maximum. A constant operand needs no row, since its value already limits the column's
  // bound.
  double sign = isMin ? 1 : -1;
  if (ua) lp->addLe2(node, ua, sign, -sign, sign * ca);
  if (ub) lp->addLe2(node, ub, sign, -sign, sign * cb);
  c = 0;
  u = node;
}

void relaxMinMaxArray(Term* node, ZovsLinContext* context, std::int64_t n, Term** xs, bool isMin, double& c,
                      const void*& u) {
  u = nullptr;
  if (n == 0) {
    // The neutral element: the minimum of no terms is plus infinity and the maximum minus
    // infinity, so c can be infinite here.
    c = isMin ? RelaxInf : -RelaxInf;
    return;
  }
  // For the minimum: B the smallest lower bound, S the second smallest, H the smallest upper
  // bound; the maximum mirrors it.
  double sign = isMin ? 1 : -1;
  double best = RelaxInf;
  double second = RelaxInf;
  double other = RelaxInf;
  std::int64_t candidate = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    // For a maximum the ranges are negated, so the loop always searches a minimum. A term in [1,
    // 4] counts as [-4, -1], and results are turned back with sign.
    double near = isMin ? xs[i]->getMin() : -xs[i]->getMax();
    double far = isMin ? xs[i]->getMax() : -xs[i]->getMin();
    if (near <= best) {
      second = best;
      best = near;
      candidate = i;
    } else if (near < second) {
      second = near;
    }
    other = std::min(other, far);
  }
  // The smallest lower bound equals the smallest upper bound, so the result is fixed whichever
  // operand attains it.
  if (other == best) {
    c = sign * best;
    return;
  }
  Term* cand = xs[candidate];
  double candFar = isMin ? cand->getMax() : -cand->getMin();
  // The candidate's whole range lies at or below the lower bounds of all the others, so it is the
  // result. For ranges [0, 2], [3, 5] and [4, 9], best is 0, second is 3, and 2 <= 3 passes the
  // first term on. A single operand also ends here, because second is still infinite.
  if (candFar <= second) {
    cand->getLinearized(context, c, u);
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  double lo = isMin ? best : -other;
  double hi = isMin ? other : -best;
  lp->addColumn(node, relaxLower(lo), relaxUpper(hi));
  for (std::int64_t i = 0; i < n; ++i) {
    double ci;
    const void* ui;
    xs[i]->getLinearized(context, ci, ui);
    // Each operand with a column limits the node from one side only; constants are covered by the
    // column bounds, which come from all operands.
    if (ui) lp->addLe2(node, ui, sign, -sign, sign * ci);
  }
  c = 0;
  u = node;
}
}  // namespace

void L::MinI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  relaxMinMax2(this, context, a, b, true, c, u);
}
void L::MaxI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  relaxMinMax2(this, context, a, b, false, c, u);
}
void L::MinArrayI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  relaxMinMaxArray(this, context, count, operands, true, c, u);
}
void L::MaxArrayI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  relaxMinMaxArray(this, context, count, operands, false, c, u);
}

// ---- absolute value and product --------------------------------------------------------------------------------

void L::AbsI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  double lo = operand->getMin();
  double hi = operand->getMax();
  if (lo >= 0) {
    c = cx;
    u = ux;
    return;
  }
  u = nullptr;
  if (!ux) {
    c = std::fabs(cx);
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  c = 0;
  u = this;
  // On a non-positive range the absolute value is exactly -x, so an equality y + ux = -cx is used
  // instead of a relaxation.
  if (hi <= 0) {
    lp->addColumn(this, -hi, relaxUpper(-lo));
    lp->addEq2(this, ux, 1, 1, -cx);
    return;
  }
  // Across 0 the two rows y >= x and y >= -x give the exact lower side. From above only the column
  // bound limits y: for x in [-2, 5], y may be as large as 5 even where x is 0.
  lp->addColumn(this, 0, relaxUpper(std::max(hi, -lo)));
  lp->addLe2(this, ux, -1, 1, -cx);
  lp->addLe2(this, ux, -1, -1, cx);
}

namespace {
// Rows tying y to F G with F used through its bounds and G through its linearization (c, u).
void relaxProductCuts(ZovsLPSubProblemI* lp, const void* y, Term* f, Term* g, double c, const void* u) {
  double fl = f->getMin(), fh = f->getMax(), gl = g->getMin(), gh = g->getMax();
  // Multiplying fl <= F <= fh by G gives two lines in G whose roles depend on its sign. For G >= 0
  // they are fl G <= F G <= fh G, and for G <= 0 the two ends of F swap. An infinite bound of F
  // makes relaxLe2 drop its row and keep the other.
  if (gl >= 0) {
    relaxLe2(lp, y, u, -1, fl, relaxRounded(RoundUp, [&] { return -c * fl; }));
    relaxLe2(lp, y, u, 1, -fh, relaxRounded(RoundDown, [&] { return c * fh; }));
  } else if (gh <= 0) {
    relaxLe2(lp, y, u, -1, fh, relaxRounded(RoundUp, [&] { return -c * fh; }));
    relaxLe2(lp, y, u, 1, -fl, relaxRounded(RoundDown, [&] { return c * fl; }));
  } else {
    // With G of both signs, the product lies between min(fl G, fh G), which is concave, and max(fl
    // G, fh G), which is convex, so chords over [gl, gh] stay on the valid side. For F in [1, 3]
    // and G in [-1, 2] the lower chord joins (-1, -3) and (2, 2).
    relaxSecant(lp, false, gl, gh, gl * fh, gh * fl, c, u, y);
    relaxSecant(lp, true, gl, gh, gl * fl, gh * fh, c, u, y);
  }
}
}  // namespace

void L::TimesI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  ZovsLPSubProblemI* lp = context->getSubProblem();
  double al = a->getMin(), ah = a->getMax(), bl = b->getMin(), bh = b->getMax();
  // One factor fixed: a multiple of the other.
  Term* fixed = al == ah ? a : (bl == bh ? b : nullptr);
  // With one factor fixed the product is linear and an exact row replaces the cuts. A factor of 1
  // passes the other term's column on.
  if (fixed) {
    Term* other = fixed == a ? b : a;
    double k = fixed->getMin();
    if (other->getMin() == other->getMax()) {
      c = k * other->getMin();
      u = nullptr;
      return;
    }
    double co;
    const void* uo;
    other->getLinearized(context, co, uo);
    if (k == 1.0) {
      c = co;
      u = uo;
      return;
    }
    c = co * k;
    u = nullptr;
    if (uo) {
      relaxFreeColumn(lp, this);
      lp->addEq2(uo, this, k, -1, 0);
      u = this;
    }
    return;
  }
  double ca, cb;
  const void *ua, *ub;
  a->getLinearized(context, ca, ua);
  b->getLinearized(context, cb, ub);
  if (!ua && !ub) {
    c = al * bl;
    u = nullptr;
    return;
  }
  relaxFreeColumn(lp, this);
  // The cuts are built twice with the roles exchanged, since each call uses only the bounds of one
  // factor and the column of the other. A factor without a column supplies bounds only.
  if (ub) relaxProductCuts(lp, this, a, b, cb, ub);
  if (ua) relaxProductCuts(lp, this, b, a, ca, ua);
  c = 0;
  u = this;
}

// ---- smooth nonlinear functions -----------------------------------------------------------------------------------

void L::SquareI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  if (!ux) {
    c = cx * cx;
    u = nullptr;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  double lo = operand->getMin();
  double hi = operand->getMax();
  relaxFreeColumn(lp, this);
  // The square is convex, so tangents at the range ends lie below it everywhere.
  relaxTangent(lp, false, lo, lo * lo, 2 * lo, cx, ux, this);
  relaxTangent(lp, false, hi, hi * hi, 2 * hi, cx, ux, this);
  // When the range crosses 0, both end tangents drop below 0 in the middle, so the sign of the
  // square is added as a bound.
  if (lo < 0 && 0 < hi) lp->restrictColumn(this, 0, RelaxFree);
  // The chord y <= (lo + hi) x - lo hi, written with x = cx + ux. For [1, 3] it is y <= 4x - 3,
  // which allows 5 at x = 2 where the square is 4. Rounding the right-hand side up loosens the
  // row.
  relaxLe2(lp, this, ux, 1, -(hi + lo), relaxRounded(RoundUp, [&] { return (cx - lo) * (hi + lo) + lo * lo; }));
  c = 0;
  u = this;
}

void L::PowerIntCstI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  std::int64_t n = exponent;
  if (!ux) {
    c = ZovsPowDown(cx, n);
    u = nullptr;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  double lo = operand->getMin();
  double hi = operand->getMax();
  double dn = static_cast<double>(n);
  relaxFreeColumn(lp, this);
  c = 0;
  u = this;
  auto slopeDown = [&](double x) { return relaxRounded(RoundDown, [&] { return dn * ZovsPowDown(x, n - 1); }); };
  auto slopeUp = [&](double x) { return relaxRounded(RoundUp, [&] { return dn * ZovsPowUp(x, n - 1); }); };
  if (lo >= 0 || !odd) {
    // Convex.
    for (double x0 : {lo, hi}) {
      double v = ZovsPowDown(x0, n);
      double s = slopeDown(x0);
      if (v < RelaxInf && s < RelaxInf) relaxTangent(lp, false, x0, v, s, cx, ux, this);
    }
    // Reached with a range across 0 only for even powers, since odd ones enter this branch with lo
    // >= 0; so the power cannot be negative.
    if (lo < 0 && 0 < hi) lp->restrictColumn(this, 0, RelaxFree);
    double vl = ZovsPowUp(lo, n), vh = ZovsPowUp(hi, n);
    if (vl < RelaxInf && vh < RelaxInf) relaxSecant(lp, true, lo, hi, vl, vh, cx, ux, this);
    return;
  }
  // The branch mirrors the convex one: tangents now bound the power from above and the chord
  // bounds it from below.
  if (hi <= 0) {
    // Concave: odd power of a non-positive range.
    for (double x0 : {lo, hi}) {
      double v = -ZovsPowDown(-x0, n);
      double s = slopeDown(-x0);
      if (v > -RelaxInf && s < RelaxInf) relaxTangent(lp, true, x0, v, s, cx, ux, this);
    }
    double vl = ZovsPowUp(lo, n), vh = ZovsPowUp(hi, n);
    if (vl > -RelaxInf && vh > -RelaxInf) relaxSecant(lp, false, lo, hi, vl, vh, cx, ux, this);
    return;
  }
  // Odd power across 0: concave below 0, convex above.
  if (n > 25) return;
  double h = ZovsOddPowerTangentRatio(n);
  double f = -ZovsPowUp(-lo, n);
  if (f > -RelaxInf) {
    // Lower side: t is where the chord from lo touches the curve. For x^3 on [-2, 3], h = 0.5
    // gives t = 1, and the chord through (-2, -8) and (1, 1) has slope 3, the curve's own slope at
    // 1. The tangent at hi is also valid because hi lies beyond t. If hi does not reach t, the
    // plain chord from lo to hi is the lower bound.
    double t = -h * lo;
    if (hi > t) {
      double vt = ZovsPowDown(t, n);
      if (vt < RelaxInf) relaxSecant(lp, false, lo, t, f, vt, cx, ux, this);
      double vh = ZovsPowDown(hi, n);
      double sh = slopeDown(hi);
      if (vh < RelaxInf && sh < RelaxInf) relaxTangent(lp, false, hi, vh, sh, cx, ux, this);
    } else {
      double vh = ZovsPowDown(hi, n);
      if (vh < RelaxInf) relaxSecant(lp, false, lo, hi, f, vh, cx, ux, this);
    }
  }
  double g = ZovsPowUp(hi, n);
  if (g < RelaxInf) {
    // Upper side, the same construction reflected through the origin. For x^3 on [-2, 3], t = -1.5
    // and the chord runs from (-1.5, -3.375) to (3, 27); as lo lies below t, the tangent at lo is
    // added.
    double t = -h * hi;
    if (lo < t) {
      double vt = -ZovsPowDown(h * hi, n);
      if (vt > -RelaxInf) relaxSecant(lp, true, t, hi, vt, g, cx, ux, this);
      double vl = -ZovsPowDown(-lo, n);
      double sl = slopeUp(-lo);
      if (vl > -RelaxInf && sl < RelaxInf) relaxTangent(lp, true, lo, vl, sl, cx, ux, this);
    } else {
      double vl = -ZovsPowDown(-lo, n);
      if (vl > -RelaxInf) relaxSecant(lp, true, lo, hi, vl, g, cx, ux, this);
    }
  }
}

void L::ExpI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  if (!ux) {
    c = ZovRoundedExp(cx);
    u = nullptr;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  double lo = operand->getMin();
  double hi = operand->getMax();
  relaxFreeColumn(lp, this);
  double t1 = relaxRounded(RoundDown, [&] { return (2 * lo + hi) / 3; });
  double t2 = relaxRounded(RoundDown, [&] { return (lo + 2 * hi) / 3; });
  // The exponential is its own derivative, so e serves as value and slope. Two inner points at the
  // thirds tighten the lower side: on [0, 3] the tangents touch at 0, 3, 1 and 2. Points that are
  // infinite are dropped by relaxTangent.
  for (double x0 : {lo, hi, t1, t2}) {
    double e = ZovsExpDown(x0);
    if (e < RelaxInf) relaxTangent(lp, false, x0, e, e, cx, ux, this);
  }
  // The chord over [lo, hi] bounds the convex function from above. ZovsExpUp restores the mode it
  // finds, so the arithmetic between its calls stays rounded up. If hi is 709 or more, the slope
  // becomes infinite and relaxLe2 leaves the row out.
  if (ZovsExpDown(hi) < RelaxInf && relaxFinite(lo) && lo < hi) {
    int saved = ZovGetFpuRoundingMode();
    ZovSetFpuRoundingMode(RoundUp);
    double el = ZovsExpUp(lo);
    double s = (ZovsExpUp(hi) - el) / (hi - lo);
    double rhs = (cx - lo) * s + el;
    ZovSetFpuRoundingMode(saved);
    relaxLe2(lp, this, ux, 1, -s, rhs);
  }
  c = 0;
  u = this;
}

void L::LogI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  if (!ux) {
    c = ZovSafeLog(cx);
    u = nullptr;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  double lo = operand->getMin();
  double hi = operand->getMax();
  double upLo = relaxLogUp(lo), upHi = relaxLogUp(hi);
  double downLo = relaxLogDown(lo), downHi = relaxLogDown(hi);
  // Unlike the exponential, the node gets a bounded column at once, from the logarithm at both
  // ends rounded outward.
  lp->addColumn(this, relaxLower(downLo), relaxUpper(upHi));
  c = 0;
  u = this;
  if (!(hi > 0)) return;
  // The chord and the tangent at lo need a finite logarithm and a finite slope 1 / lo, so they are
  // restricted to a positive lower end. The logarithm is concave: the chord lies below it and the
  // tangents above.
  if (lo > 0 && lo < hi) {
    double s = relaxRounded(RoundDown, [&] { return (downHi - downLo) / (hi - lo); });
    double v = relaxRounded(RoundDown, [&] { return downLo - (lo - cx) * s; });
    relaxLe2(lp, this, ux, -1, s, -v);
    relaxTangent(lp, true, lo, upLo, 1 / lo, cx, ux, this);
  }
  relaxTangent(lp, true, hi, upHi, 1 / hi, cx, ux, this);
  // The inner tangent points are taken from the part of the range where the logarithm exists. For
  // a range from -1 to 3 they are computed on [0, 3] and give 1 and 2; both are positive because
  // hi is.
  double c0 = std::max(lo, 0.0);
  int saved = ZovGetFpuRoundingMode();
  ZovSetFpuRoundingMode(RoundUp);
  double t1 = (2 * c0 + hi) / 3;
  double t2 = (c0 + 2 * hi) / 3;
  ZovSetFpuRoundingMode(saved);
  for (double t : {t1, t2})
    relaxTangent(lp, true, t, relaxLogUp(t), relaxRounded(RoundUp, [t] { return 1 / t; }), cx, ux, this);
}

void L::RecDivCstI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  double k = numerator;
  if (k == 0) {
    c = 0;
    u = nullptr;
    return;
  }
  ZovsLPSubProblemI* lp = context->getSubProblem();
  double lo = operand->getMin();
  double hi = operand->getMax();
  // The quotient has a pole at 0, so no line can bound it over a range containing 0. The node
  // stays free and the operand is not even linearized.
  if (lo <= 0 && 0 <= hi) {
    relaxFreeColumn(lp, this);
    c = 0;
    u = this;
    return;
  }
  double cx;
  const void* ux;
  operand->getLinearized(context, cx, ux);
  if (!ux) {
    c = k / cx;
    u = nullptr;
    return;
  }
  relaxFreeColumn(lp, this);
  c = 0;
  u = this;
  // The second derivative of k / x is 2k / x^3, so the curve is convex when k and x have the same
  // sign. This choice decides the side of the tangents and the chord as well as the rounding of
  // their values.
  bool convex = (k > 0 && lo > 0) || (k < 0 && hi < 0);
  auto value = [k](double x, int mode) { return relaxRounded(mode, [&] { return k / x; }); };
  auto slope = [k](double x, int mode) { return relaxRounded(mode, [&] { return -k / (x * x); }); };
  int tangentMode = convex ? RoundDown : RoundUp;
  int chordMode = convex ? RoundUp : RoundDown;
  // For k = 6 on [1, 3] the tangents are y >= 12 - 6x and y >= 2 - (2/3)(x - 3), and the chord
  // below gives y <= 8 - 2x. At x = 2 these leave y between about 2.67 and 4, around the true
  // value 3.
  for (double x0 : {lo, hi})
    relaxTangent(lp, !convex, x0, value(x0, tangentMode), slope(x0, tangentMode), cx, ux, this);
  relaxSecant(lp, convex, lo, hi, value(lo, chordMode), value(hi, chordMode), cx, ux, this);
}

// ---- constraints --------------------------------------------------------------------------------------------------

void L::ConstraintI::linearize(ZovsLinContext* context, double& c, const void*& u) {
  ZovKSRIntVarI* truth = constraint->getBooleanVar();
  double lo = static_cast<double>(truth->getMin());
  double hi = static_cast<double>(truth->getMax());
  u = nullptr;
  // While the truth value is open, only its column is added and no row ties it to the two sides of
  // the comparison. Keying by the variable lets other uses of it share the column.
  if (lo != hi) {
    context->getSubProblem()->addColumn(truth, lo, hi);
    c = 0;
    u = truth;
    return;
  }
  // Once decided, the term is the constant 0 or 1, and the comparison or its negation is posted to
  // the LP as a side effect of linearizing.
  c = lo;
  if (lo == 1)
    post(context, false);
  else if (hi == 0)
    post(context, true);
}

namespace {
// A decided comparison whose sides share their column: holds or not by the constants alone; one
// that fails makes the LP infeasible (0 <= -1).
void relaxConstantComparison(ZovsLPSubProblemI* lp, const void* key, bool holds) {
  // Both coefficients are 0, so the key serves only to form a row and its value has no influence.
  if (!holds) lp->addLe2(key, key, 0, 0, -1);
}
}  // namespace

void L::EqI::post(ZovsLinContext* context, bool negated) {
  // Values with a different from b do not form a convex set, so no linear row can express the
  // negation and it is left out of the relaxation.
  if (negated) return;
  double ca, cb;
  const void *ua, *ub;
  a->getLinearized(context, ca, ua);
  b->getLinearized(context, cb, ub);
  ZovsLPSubProblemI* lp = context->getSubProblem();
  // Constants move to the right: ca + ua = cb + ub becomes ua - ub = cb - ca. When one side is
  // constant no row is needed and the remaining column is fixed, for example x + 2 = 5 fixes x at
  // 3.
  if (ua && ub && ua != ub)
    lp->addEq2(ua, ub, 1, -1, cb - ca);
  else if (ua && ua == ub)
    relaxConstantComparison(lp, ua, ca == cb);
  else if (ua)
    lp->fixColumn(ua, cb - ca);
  else if (ub)
    lp->fixColumn(ub, ca - cb);
}

void L::LowerEqI::post(ZovsLinContext* context, bool negated) {
  double ca, cb;
  const void *ua, *ub;
  a->getLinearized(context, ca, ua);
  b->getLinearized(context, cb, ub);
  ZovsLPSubProblemI* lp = context->getSubProblem();
  // Not negated: a - b <= -s; negated: b - a <= -(1 - s), s = 1 for a strict comparison.
  double s = strict();
  if (!negated) {
    if (ua && ub && ua != ub)
      lp->addLe2(ua, ub, 1, -1, cb - ca - s);
    else if (ua && ua == ub)
      relaxConstantComparison(lp, ua, ca - cb <= -s);
    else if (ua)
      lp->restrictColumn(ua, -RelaxFree, cb - ca - s);
    else if (ub)
      lp->restrictColumn(ub, ca - cb + s, RelaxFree);
  } else {
    // Negating flips strictness: a strict comparison has t = 0 and its negation b <= a needs no
    // gap, while a non-strict one has t = 1. The cases then repeat those above with the two sides
    // exchanged.
    double t = 1 - s;
    if (ua && ub && ua != ub)
      lp->addLe2(ub, ua, 1, -1, ca - t - cb);
    else if (ua && ua == ub)
      relaxConstantComparison(lp, ua, cb - ca <= -t);
    else if (ua)
      lp->restrictColumn(ua, cb + t - ca, RelaxFree);
    else if (ub)
      lp->restrictColumn(ub, -RelaxFree, ca - t - cb);
  }
}
