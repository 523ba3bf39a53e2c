// Test-only float helpers: the constraint lo <= e <= hi through the expression's own narrowing,
// and a bisection goal over several float variables.
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

// A manager out of edit mode, float variables on it, and failure as a result.
class FloatFixture : public ::testing::Test {
protected:
  FloatFixture() { m.leaveEditMode(); }
  ZovKSRFloatExpI* var(double lo, double hi) { return ZovKSRFloatVar(&m, lo, hi); }
  static bool fails(const std::function<void()>& f) {
    try {
      f();
    } catch (ZovKSRFailException&) {
      return true;
    }
    return false;
  }
  ZovManagerI m;
};

// An engine float array holding the values.
inline ZovKSRFloatArray floatArray(ZovManagerI& m, const std::vector<double>& values) {
  ZovKSRFloatArray a(&m, static_cast<std::int64_t>(values.size()), 0.0);
  for (std::size_t i = 0; i < values.size(); ++i) a[static_cast<std::int64_t>(i)] = values[i];
  return a;
}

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
  // The variables are copied onto the manager's heap, which never runs destructors.
  BisectAllI(ZovManagerI* m, const std::vector<ZovKSRFloatExpI*>& vars, double width)
      : ZovKSRGoalI(m),
        n_(vars.size()),
        vars_(static_cast<ZovKSRFloatExpI**>(m->alloc(sizeof(ZovKSRFloatExpI*) * vars.size()))),
        width_(width) {
    for (std::size_t i = 0; i < n_; ++i) vars_[i] = vars[i];
  }
  ZovKSRGoalI* execute() override {
    ZovKSRFloatExpI* widest = nullptr;
    double w = width_;
    for (std::size_t i = 0; i < n_; ++i) {
      ZovKSRFloatExpI* v = vars_[i];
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
  std::size_t n_;
  ZovKSRFloatExpI** vars_;
  double width_;
};
