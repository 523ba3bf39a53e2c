// Powers, exponential and logarithm of float expressions with outward-rounded bounds: x^n for an
// integer n, x^p for a real p, e^x and ln x; the makers reduce the easy exponents and bases to
// other expressions. Two plain functions serve the linear relaxations: an exponential with exact
// extreme values under directed rounding and a logarithm exact at 0 and infinity.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/constraints/float/float_nodes.h"

class ZovKSRFloatIntPowerI : public ZovKSRFloatUnaryExpI {
public:
  ZovKSRFloatIntPowerI(ZovKSRFloatExpI* x, std::int64_t n);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatIntPowerI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double zl, double zu) override;

private:
  std::int64_t n_;
  std::int64_t odd_;
  double inverseUp_;
};

class ZovKSRFloatPowerI : public ZovKSRFloatUnaryExpI {
public:
  ZovKSRFloatPowerI(ZovKSRFloatExpI* x, double p);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRFloatPowerI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double zl, double zu) override;

private:
  double p_;
  double inverseUp_;
};

class ZovKSRExponentI : public ZovKSRFloatUnaryExpI {
public:
  explicit ZovKSRExponentI(ZovKSRFloatExpI* x) : ZovKSRFloatUnaryExpI(x, 0) {}
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRExponentI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double zl, double zu) override;
};

class ZovKSRLogI : public ZovKSRFloatUnaryExpI {
public:
  explicit ZovKSRLogI(ZovKSRFloatExpI* x) : ZovKSRFloatUnaryExpI(x, 0) {}
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRLogI>(); }
  void computeBounds(double* out) override;
  void setRangeImpl(double zl, double zu) override;
};

// x^p: a fixed 1 for p = 0, 1 / x^-p for p < 0, x for 1, the square for 2, else a power node.
ZovKSRFloatExpI* ZovPower(ZovKSRFloatExpI* x, double p);
ZovKSRFloatExpI* ZovPower(ZovKSRFloatExpI* x, std::int64_t n);
// k^x = e^(x ln k) for a constant base k >= 0 (a negative base fails).
ZovKSRFloatExpI* ZovPower(double k, ZovKSRFloatExpI* x);
// x^y = e^(y ln x).
ZovKSRFloatExpI* ZovPower(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y);
ZovKSRFloatExpI* ZovExponent(ZovKSRFloatExpI* x);
ZovKSRFloatExpI* ZovLog(ZovKSRFloatExpI* x);

// Roots t^(1/p) from the reciprocal's two roundings: exact for 0 and 1; +inf gives the largest
// double rounding down and +inf rounding up.
double ZovRootDown(double t, double inverseDown, double inverseUp);
double ZovRootUp(double t, double inverseDown, double inverseUp);
// e^t with exact extreme values under the rounding mode in force.
double ZovRoundedExp(double t);
// ln t, with -inf at 0 and +inf at +inf.
double ZovSafeLog(double t);
