// Search goals over float variables: bound shaving (a thin slice at each end of a variable's
// interval is refuted in a sub-search, and the bound moves past it) and bisection.
#pragma once

#include <cstdint>

#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/search.h"

class ZovKSRFloatExpI;

// Tightens the bounds of the variables by shaving: slices of a fifth of the width, shrinking by a
// factor of five each round until they reach the precision; each round repeats until no bound moves.
// Outside edit mode this runs at once; in edit mode it runs as a goal through a sub-search.
void ZovKSRSolveBounds(ZovKSRFloatExpI* x, double precision);
void ZovKSRSolveBounds(const ZovKSRFloatVarArray& vars, double precision);
// The steps of the shaving, and one shaving of a variable at a slice ratio (whether a bound moved).
void ZovKSRSolveBoundsSteps(const ZovKSRFloatVarArray& vars, double precision);
void ZovKSRShaveToFixpoint(const ZovKSRFloatVarArray& vars, double ratio);
bool ZovKSRShaveBounds(ZovKSRFloatExpI* x, double ratio);

class ZovKSRSolveBoundsGoalI final : public ZovKSRGoalI {
public:
  ZovKSRSolveBoundsGoalI(ZovManagerI* m, const ZovKSRFloatVarArray& vars, double precision)
      : ZovKSRGoalI(m), vars_(vars), precision_(precision) {}
  ZovKSRGoalI* execute() override;

protected:
  const char* getClassText() const override { return "ZovKSRSolveBoundsGoal"; }

private:
  ZovKSRFloatVarArray vars_;
  double precision_;
};

// Bisection of a float variable until it is fixed: each step shaves to the precision when it is
// positive, then splits at the middle (at the largest double towards an infinite side, at 0 when
// both sides are infinite), the upper half first when upFirst is set.
class ZovKSRFloatVarInstantiateI final : public ZovKSRGoalI {
public:
  ZovKSRFloatVarInstantiateI(ZovKSRFloatExpI* x, bool upFirst, double precision);
  ZovKSRGoalI* execute() override;
  // The split point of [min, max].
  static double splitPoint(double min, double max);

protected:
  const char* getClassText() const override { return "ZovKSRFloatVarInstantiate"; }

private:
  ZovKSRFloatExpI* x_;
  std::int64_t upFirst_;
  double precision_;
};

ZovKSRGoalI* ZovKSRSolveBoundsGoal(ZovManagerI* m, const ZovKSRFloatVarArray& vars, double precision);
// x <= value (the lower-end test of the shaving) and x >= value (the upper-end test).
ZovKSRGoalI* ZovKSRTestFltMin(ZovManagerI* m, ZovKSRFloatExpI* x, double value);
ZovKSRGoalI* ZovKSRTestFltMax(ZovManagerI* m, ZovKSRFloatExpI* x, double value);
ZovKSRGoalI* ZovKSRFloatVarInstantiate(ZovKSRFloatExpI* x, bool upFirst = false, double precision = 0);
// x <= value and x >= value, the two halves of a bisection.
ZovKSRGoalI* ZovKSRFloatVarTryDown(ZovManagerI* m, ZovKSRFloatExpI* x, double value);
ZovKSRGoalI* ZovKSRFloatVarTryUp(ZovManagerI* m, ZovKSRFloatExpI* x, double value);
// The instantiation goal with its default arguments (lower half first, no shaving).
ZovKSRGoalI* ZovKSRFloatInstantiate(ZovKSRFloatExpI* x);
