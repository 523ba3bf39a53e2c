// Test-only float helpers: the constraint lo <= e <= hi through the expression's own narrowing,
// and a bisection goal over several float variables.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "test_support.h"

// lo <= e <= hi, woken by every range change of e's operands.
class FloatRangeI : public ZovKSRConstraintI {
public:
  FloatRangeI(ZovKSRFloatExpI* e, double lo, double hi) : ZovKSRConstraintI(e->getManager()), e_(e), lo_(lo), hi_(hi) {}
  void post() override { e_->whenRange(this); }
  void propagate() override { e_->setRange(lo_, hi_); }

private:
  ZovKSRFloatExpI* e_;
  double lo_, hi_;
};

inline ZovKSRConstraintI* floatRange(ZovKSRFloatExpI* e, double lo, double hi) {
  return e->getManager()->make<FloatRangeI>(e, lo, hi);
}

// Bisects the widest of the variables until each is narrower than width.
class BisectAllI : public ZovKSRGoalI {
public:
  BisectAllI(ZovManagerI* m, std::vector<ZovKSRFloatExpI*> vars, double width)
      : ZovKSRGoalI(m), vars_(std::move(vars)), width_(width) {}
  ZovKSRGoalI* execute() override {
    ZovKSRFloatExpI* widest = nullptr;
    double w = width_;
    for (ZovKSRFloatExpI* v : vars_) {
      double d = v->getMax() - v->getMin();
      if (d >= w) {
        w = d;
        widest = v;
      }
    }
    if (!widest) return nullptr;
    double mid = widest->getMin() * 0.5 + widest->getMax() * 0.5;
    return ZovAnd(ZovOrWithLabel(ZovKSRFloatSetMax(widest, mid), ZovKSRFloatSetMin(widest, mid), nullptr), this);
  }

private:
  std::vector<ZovKSRFloatExpI*> vars_;
  double width_;
};
