/*
 * Narrows float variables by refuting slices at the ends of their ranges, and fixes them by
 * repeated bisection. Shaving tries a slice in a nested solve and moves the bound past it when the
 * solve fails. That step is repeated over an array until nothing moves, with slices that go from
 * coarse to fine. The instantiation goal can shave first, then branches on a split point and runs
 * itself again until the variable is fixed.
 */
#include "zovp/search/float_goals.h"

#include <limits>

#include "zovp/kernel/manager.h"
#include "zovp/search/default_search.h"
#include "zovp/search/restart/decision_recorder.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"

namespace {
constexpr double floatGoalsInf = std::numeric_limits<double>::infinity();
constexpr double floatGoalsMaxDouble = 1.7976931348623157e308;
}  // namespace

// Succeeds if the model allows x at or below value; shaving raises the minimum to value when it
// fails.
ZovKSRGoalI* ZovKSRTestFltMin(ZovManagerI* m, ZovKSRFloatExpI* x, double value) {
  return m->make<ZovKSRFloatBoundGoalI>(x, value, false, "ZovKSRTestFltMin");
}

ZovKSRGoalI* ZovKSRTestFltMax(ZovManagerI* m, ZovKSRFloatExpI* x, double value) {
  return m->make<ZovKSRFloatBoundGoalI>(x, value, true, "ZovKSRTestFltMax");
}

ZovKSRGoalI* ZovKSRFloatVarTryDown(ZovManagerI* m, ZovKSRFloatExpI* x, double value) {
  return m->make<ZovKSRFloatBoundGoalI>(x, value, false, "ZovKSRFloatVarTryDown");
}

ZovKSRGoalI* ZovKSRFloatVarTryUp(ZovManagerI* m, ZovKSRFloatExpI* x, double value) {
  return m->make<ZovKSRFloatBoundGoalI>(x, value, true, "ZovKSRFloatVarTryUp");
}

// Returns whether a bound moved. The step is a share of the width on entry and stays fixed while
// the bounds move: for 0 to 10 and ratio 0.2 it is 2, so the slices tried from below end at 2, 4,
// 6 and so on.
bool ZovKSRShaveBounds(ZovKSRFloatExpI* x, double ratio) {
  ZovManagerI* m = x->getManager();
  double w = x->getMax() - x->getMin();
  // An infinite width would give an infinite step.
  if (w > floatGoalsMaxDouble) w = floatGoalsMaxDouble;
  const double d = w * ratio;
  bool moved = false;
  for (;;) {
    double lo = x->getMin();
    double f = lo + d;
    if (!(f > -floatGoalsMaxDouble)) f = -floatGoalsMaxDouble;
    // With a zero width, or a step lost in rounding, the slice would not advance and the loop
    // would not end.
    if (f <= lo) break;
    if (m->solve(ZovKSRTestFltMin(m, x, f), true)) break;
    x->setMin(f);
    moved = true;
  }
  for (;;) {
    double hi = x->getMax();
    double f = hi - d;
    if (!(f < floatGoalsMaxDouble)) f = floatGoalsMaxDouble;
    if (f >= hi) break;
    if (m->solve(ZovKSRTestFltMax(m, x, f), true)) break;
    x->setMax(f);
    moved = true;
  }
  return moved;
}

void ZovKSRShaveToFixpoint(const ZovKSRFloatVarArray& vars, double ratio) {
  std::int64_t n = vars.getSize();
  // A tighter bound on one variable can make slices of another refutable, so passes go on until
  // one moves nothing.
  for (bool moved = true; moved;) {
    moved = false;
    for (std::int64_t i = 0; i < n; ++i)
      if (ZovKSRShaveBounds(vars.get(i), ratio)) moved = true;
  }
}

void ZovKSRSolveBoundsSteps(const ZovKSRFloatVarArray& vars, double precision) {
  // Wide slices remove much for few solves, and finer ones then finish. A precision of 0.01 gives
  // the ratios 0.2, 0.04 and 0.01. It is a share of each variable's width, not an absolute
  // distance.
  for (double ratio = 0.2; ratio > precision; ratio *= 0.2) ZovKSRShaveToFixpoint(vars, ratio);
  ZovKSRShaveToFixpoint(vars, precision);
}

ZovKSRGoalI* ZovKSRSolveBoundsGoalI::execute() {
  ZovKSRSolveBoundsSteps(vars_, precision_);
  return nullptr;
}

ZovKSRGoalI* ZovKSRSolveBoundsGoal(ZovManagerI* m, const ZovKSRFloatVarArray& vars, double precision) {
  return m->make<ZovKSRSolveBoundsGoalI>(m, vars, precision);
}

void ZovKSRSolveBounds(const ZovKSRFloatVarArray& vars, double precision) {
  ZovManagerI* m = vars.getImpl()->getManager();
  if (!m->isInEditMode())
    ZovKSRSolveBoundsSteps(vars, precision);
  else
    m->solve(ZovKSRSolveBoundsGoal(m, vars, precision), false);
}

void ZovKSRSolveBounds(ZovKSRFloatExpI* x, double precision) {
  ZovKSRSolveBounds(ZovKSRFloatVarArray(x->getManager(), x), precision);
}

ZovKSRFloatVarInstantiateI::ZovKSRFloatVarInstantiateI(ZovKSRFloatExpI* x, bool upFirst, double precision)
    : ZovKSRGoalI(x->getManager()), x_(x), upFirst_(upFirst ? 1 : 0), precision_(precision) {}

double ZovKSRFloatVarInstantiateI::splitPoint(double min, double max) {
  bool lowInf = min == -floatGoalsInf, highInf = max == floatGoalsInf;
  if (lowInf && highInf) return 0;
  if (lowInf) return -floatGoalsMaxDouble;
  if (highInf) return floatGoalsMaxDouble;
  // Halving before adding keeps the sum of two huge bounds from overflowing. A single infinite
  // bound is instead split off at the largest finite double.
  return max * 0.5 + min * 0.5;
}

ZovKSRGoalI* ZovKSRFloatVarInstantiateI::execute() {
  if (x_->isFixed()) return nullptr;
  if (precision_ > 0) ZovKSRSolveBounds(x_, precision_);
  double s = splitPoint(x_->getMin(), x_->getMax());
  // The split is a decision that no variable and value state: recorded as a bound decision, it
  // ends the no-goods of a restart dive above it. Unrecorded, a failure below it followed by the
  // limit's cut of its other branch made the path of integer decisions above it a no-good, and
  // such no-goods removed every solution of a feasible model.
  if (KivCPI* solver = manager_->getSolver())
    if (ZovDecisionRecorder* recorder = solver->getDefaultSearch()->getDecisionRecorder())
      recorder->recordDecision(nullptr, 0, ZovBoundDecision);
  ZovKSRGoalI* up = ZovKSRFloatVarTryUp(manager_, x_, s);
  ZovKSRGoalI* down = ZovKSRFloatVarTryDown(manager_, x_, s);
  ZovKSRGoalI* choice = upFirst_ ? ZovOrWithLabel(up, down, nullptr) : ZovOrWithLabel(down, up, nullptr);
  // The same goal follows the choice, so bisection goes on in either half. Both halves include the
  // split point.
  return ZovAnd(choice, this);
}

ZovKSRGoalI* ZovKSRFloatVarInstantiate(ZovKSRFloatExpI* x, bool upFirst, double precision) {
  return x->getManager()->make<ZovKSRFloatVarInstantiateI>(x, upFirst, precision);
}

ZovKSRGoalI* ZovKSRFloatInstantiate(ZovKSRFloatExpI* x) { return ZovKSRFloatVarInstantiate(x); }
