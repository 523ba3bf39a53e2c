// Minimum and maximum expressions: of an expression and a constant, of two expressions and of an
// array (with a form for arrays of 0-1 variables and its constraint y == max or min of them).
// The makers fold fixed and dominated operands, reuse identical expressions and split long arrays
// into groups of at most 20.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/constraints/arith/int_arith.h"

namespace ZovMinMaxOps {
struct IntMax;
struct IntMin;
struct Max;
struct Min;
struct ArrayMax;
struct ArrayMin;
struct BinaryArrayMax;
struct BinaryArrayMin;
}  // namespace ZovMinMaxOps

using ZovKSRIntMaxI = ZovUnaryExpT<ZovMinMaxOps::IntMax>;
using ZovKSRIntMinI = ZovUnaryExpT<ZovMinMaxOps::IntMin>;
using ZovKSRMaxI = ZovBinaryExpT<ZovMinMaxOps::Max>;
using ZovKSRMinI = ZovBinaryExpT<ZovMinMaxOps::Min>;
extern template class ZovUnaryExpT<ZovMinMaxOps::IntMax>;
extern template class ZovUnaryExpT<ZovMinMaxOps::IntMin>;
extern template class ZovBinaryExpT<ZovMinMaxOps::Max>;
extern template class ZovBinaryExpT<ZovMinMaxOps::Min>;

// The maximum or minimum of n variables (the given expressions' variables), on the solver heap.
template <class Op>
class ZovArrayExtremeT final : public ZovRealIntExpI {
public:
  ZovArrayExtremeT(ZovManagerI* manager, std::int64_t n, ZovKSRIntVarI** elements)
      : ZovRealIntExpI(manager), n_(n), e_(elements) {}
  bool isActive() const override { return false; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovArrayExtremeT>(); }
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t lo, std::int64_t hi) override;
  void whenEvent(ZovKSRDemonI* demon) override {
    for (std::int64_t i = 0; i < n_; ++i) e_[i]->whenEvent(demon);
  }
  void display(std::ostream& os) const override;
  ZovKSRConstraintI* makeEqualConstraint(ZovKSRIntExpI* v) override;
  ZovKSRIntVarI* makeIntVar() override;
  std::int64_t getCount() const { return n_; }
  ZovKSRIntVarI** getElements() const { return e_; }

private:
  std::int64_t n_;
  ZovKSRIntVarI** e_;
};

using ZovKSRArrayMax = ZovArrayExtremeT<ZovMinMaxOps::ArrayMax>;
using ZovKSRArrayMin = ZovArrayExtremeT<ZovMinMaxOps::ArrayMin>;
using ZovBinaryArrayMaxI = ZovArrayExtremeT<ZovMinMaxOps::BinaryArrayMax>;
using ZovBinaryArrayMinI = ZovArrayExtremeT<ZovMinMaxOps::BinaryArrayMin>;
extern template class ZovArrayExtremeT<ZovMinMaxOps::ArrayMax>;
extern template class ZovArrayExtremeT<ZovMinMaxOps::ArrayMin>;
extern template class ZovArrayExtremeT<ZovMinMaxOps::BinaryArrayMax>;
extern template class ZovArrayExtremeT<ZovMinMaxOps::BinaryArrayMin>;

// y == max (IsMax) or min of n 0-1 variables; supported remembers that an element at the extreme
// value was seen.
template <bool IsMax>
class ZovBinaryArrayCtT final : public ZovKSRConstraintI {
public:
  ZovBinaryArrayCtT(ZovKSRIntVarI** elements, std::int64_t n, ZovKSRIntVarI* y)
      : ZovKSRConstraintI(y->getManager()), e_(elements), n_(n), y_(y), supported_(0) {}
  void post() override;
  void propagate() override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovBinaryArrayCtT>(); }
  // y fixed: the elements follow.
  void propagateVar();

private:
  void setSupported();
  ZovKSRIntVarI** e_;
  std::int64_t n_;
  ZovKSRIntVarI* y_;
  std::int64_t supported_;
};
using ZovBinaryArrayMaxCtI = ZovBinaryArrayCtT<true>;
using ZovBinaryArrayMinCtI = ZovBinaryArrayCtT<false>;
extern template class ZovBinaryArrayCtT<true>;
extern template class ZovBinaryArrayCtT<false>;

// Makers.
ZovKSRIntExpI* ZovKSRMax(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
ZovKSRIntExpI* ZovKSRMin(ZovKSRIntExpI* x, ZovKSRIntExpI* y);
ZovKSRIntExpI* ZovKSRMax(ZovKSRIntExpI* x, std::int64_t c);
ZovKSRIntExpI* ZovKSRMin(ZovKSRIntExpI* x, std::int64_t c);
inline ZovKSRIntExpI* ZovKSRMax(std::int64_t c, ZovKSRIntExpI* x) { return ZovKSRMax(x, c); }
inline ZovKSRIntExpI* ZovKSRMin(std::int64_t c, ZovKSRIntExpI* x) { return ZovKSRMin(x, c); }
// Arrays of 20 or more become a tree of array expressions of at most 20 children.
ZovKSRIntExpI* ZovKSRMaxOfArray(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* expressions);
ZovKSRIntExpI* ZovKSRMinOfArray(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* expressions);
// One array expression over the expressions' variables (the 0-1 form when all are 0-1 variables).
ZovKSRIntExpI* ZovMakeArrayMax(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* expressions);
ZovKSRIntExpI* ZovMakeArrayMin(ZovManagerI* manager, std::int64_t n, ZovKSRIntExpI* const* expressions);
