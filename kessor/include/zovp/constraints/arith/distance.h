// Distance constraints between two integer expressions: D = |x - y|, d = x - y with the values
// missing from d around 0, |x - y| <= k and |x - y| >= k. The last two compute their bounds in plain
// integers, or clamped to the engine range when the operands' bounds could leave it.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/vars/int_var.h"

// D = |x - y|.
class ZovDistanceI : public ZovKSRConstraintI {
public:
  ZovDistanceI(ZovKSRIntVarI* x, ZovKSRIntVarI* y, ZovKSRIntVarI* d);
  void post() override;
  void propagate() override;
  // Bounds of D and b from a, and the hole of b around a.
  void filterFrom(ZovKSRIntVarI* a, ZovKSRIntVarI* b);
  void filterFromMax();
  void filterFromMin();
  void propagateDistance();
  void filterFromX() { filterFrom(x_, y_); }
  void filterFromY() { filterFrom(y_, x_); }

private:
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI* y_;
  ZovKSRIntVarI* d_;
};

// d = x - y.
class ZovAsymmetricDistanceI : public ZovKSRConstraintI {
public:
  ZovAsymmetricDistanceI(ZovKSRIntVarI* x, ZovKSRIntVarI* y, ZovKSRIntVarI* d);
  void post() override;
  void propagate() override;
  void filterDistance();
  void filterX();
  void filterY();
  void fromX() {
    filterDistance();
    filterY();
  }
  void fromY() {
    filterDistance();
    filterX();
  }
  void queueLow() { pushLowPriority(); }

private:
  // The nearest values of d below and above 0 when d straddles 0 without taking it.
  bool holeAroundZero(std::int64_t& below, std::int64_t& above) const;
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI* y_;
  ZovKSRIntVarI* d_;
};

// |x - y| <= k; Clamped sums saturate at the engine range and compare in doubles.
template <bool Clamped>
class ZovKSRMaxDistanceI : public ZovKSRConstraintI {
public:
  ZovKSRMaxDistanceI(ZovKSRIntVarI* x, ZovKSRIntVarI* y, std::int64_t k)
      : ZovKSRConstraintI(x->getManager()), x_(x), y_(y), k_(k) {}
  void post() override;
  void propagate() override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;

private:
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI* y_;
  std::int64_t k_;
};

// |x - y| >= k, kept as k - 1.
template <bool Clamped>
class ZovKSRMinDistanceI : public ZovKSRConstraintI {
public:
  ZovKSRMinDistanceI(ZovKSRIntVarI* x, ZovKSRIntVarI* y, std::int64_t kMinusOne)
      : ZovKSRConstraintI(x->getManager()), x_(x), y_(y), m_(kMinusOne) {}
  void post() override;
  void propagate() override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  bool isFalse() const override;

private:
  ZovKSRIntVarI* x_;
  ZovKSRIntVarI* y_;
  std::int64_t m_;
};

// Whether the bound sums of the constraints may leave the engine range.
bool ZovKSRMaxDistanceMayOverflow(const ZovKSRIntExpI* x, const ZovKSRIntExpI* y, std::int64_t k);
bool ZovKSRMinDistanceMayOverflow(const ZovKSRIntExpI* x, const ZovKSRIntExpI* y, std::int64_t k);

// A new variable D = |x - y| (the constraint is added to the manager).
ZovKSRIntExpI* ZovKSRMakeDistance(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
// A new variable d = x - y (the constraint is added to the manager).
ZovKSRIntExpI* ZovKSRMakeAsymDistance(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
// The constraint d = x - y, not added.
ZovKSRConstraintI* ZovKSRMakeEqAsymDistance(ZovKSRIntExpI* d, ZovKSRIntExpI* x, ZovKSRIntExpI* y);
// |x - y| <= k: false for k < 0, true for the same operand twice.
ZovKSRConstraintI* ZovKSRMakeMaxDistance(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t k);
// |x - y| >= k: true for k <= 0, false for the same operand twice.
ZovKSRConstraintI* ZovKSRMakeMinDistance(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t k);
