// Integer arithmetic expressions: sums and differences of two expressions, shifts by a constant,
// opposite, absolute value, square, sign and the complement of a 0-1 variable. Their makers live on
// ZovKSRIntExp (int_handles.h); this header gives the classes, the saturating helpers and the reuse
// keys that other expression families share.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/linear_row.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_var.h"

// Largest integer whose square is an engine integer.
inline constexpr std::int64_t ZovIntSqrtMax = 94906265;

// Saturating helpers of the engine range (±ZovIntMax act as infinities).
namespace ZovSat {
inline constexpr std::int64_t Inf = ZovIntMax;
inline std::int64_t clamp(std::int64_t v) { return v > Inf ? Inf : (v < -Inf ? -Inf : v); }
// a - b for narrowing: an infinite a stays, an infinite b gives the opposite infinity, and the
// result is clamped.
inline std::int64_t sub(std::int64_t a, std::int64_t b) {
  if (a > Inf - 1) return Inf;
  if (a < -(Inf - 1)) return -Inf;
  if (b > Inf - 1) return -Inf;
  if (b < -(Inf - 1)) return Inf;
  return clamp(a - b);
}
// a - b computed exactly, then clamped: narrowing by a constant, which is a value and not an
// infinity, moves the bound exactly also at the ends of the range.
inline std::int64_t exactSub(std::int64_t a, std::int64_t b) { return clamp(ZovSaturatedAdd(a, -b)); }
// v², clamped to +∞.
inline std::int64_t square(std::int64_t v) { return v > ZovIntSqrtMax || v < -ZovIntSqrtMax ? Inf : v * v; }
// Fails when every value of an expression, computed exactly from its operands' bounds, lies beyond
// the engine range: such a value has no representation, and the end of the range must not stand
// for it.
inline void failBeyond(ZovManagerI* m, __int128 lo, __int128 hi) {
  if (lo > Inf || hi < -Inf) m->fail();
}
// Fails on an empty range asked of an expression: the narrowings of the operands need not see it
// (|x| asked for [1, 0] narrowed x to [0, 0]; x + y, both in [-1, 1], to [0, 1] each).
inline void failEmpty(ZovManagerI* m, std::int64_t a, std::int64_t b) {
  if (a > b) m->fail();
}
// The constant of an operation folded at make time, computed exactly: a value beyond the engine
// range has no representation, so a false constraint is added (the branch fails) and the range end
// is returned in its place.
ZovKSRIntExpI* exactConstant(ZovManagerI* m, __int128 v);
// Whether bounds computed in doubles stay within the engine range.
bool fits(double low, double high);
}  // namespace ZovSat

// Reuse keys of the expression and constraint tables, from operand addresses (t: class token).
std::uint64_t ZovUnaryExprKey(std::int64_t t, const void* x, std::int64_t c);
std::uint64_t ZovBinaryExprKey(std::int64_t t, const void* x, const void* y);
// Key that is the same for both operand orders; factor multiplies the class token.
std::uint64_t ZovSymmetricExprKey(std::int64_t t, const void* x, const void* y, std::uint64_t factor);

// The arguments that the tables compare with a candidate (represents / matchesArguments).
struct ZovTableKey {
  const void* u;
  const void* v;
  std::int64_t c;
  std::int64_t d;
};

// An expression of one operand and a constant.
class ZovKSRUnaryExpI : public ZovRealIntExpI {
public:
  ZovKSRUnaryExpI(ZovKSRIntExpI* operand, std::int64_t constant)
      : ZovRealIntExpI(operand->getManager()), constant_(constant), operand_(operand) {}
  bool isActive() const override { return false; }
  bool represents(const void* key) const override;
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getExistsHashCode() const override;
  bool isFixed() const override { return operand_->isFixed() && ZovIsInsideRange(getMin()); }
  void whenEvent(ZovKSRDemonI* demon) override { operand_->whenEvent(demon); }
  ZovKSRIntExpI* getOperand() const { return operand_; }
  std::int64_t getConstant() const { return constant_; }

protected:
  std::int64_t constant_;
  ZovKSRIntExpI* operand_;
};

// An expression of two operands; symmetric classes accept them in either order.
class ZovKSRBinaryExpI : public ZovRealIntExpI {
public:
  ZovKSRBinaryExpI(ZovKSRIntExpI* left, ZovKSRIntExpI* right)
      : ZovRealIntExpI(left->getManager()), left_(left), right_(right) {}
  bool isActive() const override { return false; }
  bool represents(const void* key) const override;
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getExistsHashCode() const override;
  void whenEvent(ZovKSRDemonI* demon) override {
    left_->whenEvent(demon);
    right_->whenEvent(demon);
  }
  virtual bool isSymmetric() const = 0;
  // Multiplier of the class token in the key of a symmetric class.
  virtual std::uint64_t getKeyFactor() const { return 231; }
  ZovKSRIntExpI* getLeft() const { return left_; }
  ZovKSRIntExpI* getRight() const { return right_; }

protected:
  ZovKSRIntExpI* left_;
  ZovKSRIntExpI* right_;
};

// One class per operation: Op gives the bounds, the narrowing, the text and the variable.
template <class Op>
class ZovUnaryExpT final : public ZovKSRUnaryExpI {
public:
  using ZovKSRUnaryExpI::ZovKSRUnaryExpI;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovUnaryExpT>(); }
  std::int64_t getMin() const override { return Op::min(operand_, constant_); }
  std::int64_t getMax() const override { return Op::max(operand_, constant_); }
  void setRange(std::int64_t a, std::int64_t b) override {
    ZovSat::failEmpty(manager_, a, b);
    Op::narrow(operand_, constant_, a, b);
  }
  void display(std::ostream& os) const override { Op::print(os, operand_, constant_); }
  // A shift or a subtraction from the constant adds its operand's terms (Op gives the operand's
  // factor); the other operations are terms of their own.
  void addLinearTerms(ZovLinearRow& row, __int128 k) const override {
    if constexpr (requires { Op::OperandFactor; }) {
      row.add(operand_, k * Op::OperandFactor);
      row.addConstant(k * constant_);
    } else {
      row.addTerm(this, k);
    }
  }
  ZovKSRIntVarI* makeIntVar() override {
    ZovKSRIntVarI* view = Op::view(operand_, constant_);
    return view ? view : ZovRealIntExpI::makeIntVar();
  }
};

template <class Op>
class ZovBinaryExpT final : public ZovKSRBinaryExpI {
public:
  using ZovKSRBinaryExpI::ZovKSRBinaryExpI;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovBinaryExpT>(); }
  bool isSymmetric() const override { return Op::Symmetric; }
  std::uint64_t getKeyFactor() const override { return Op::KeyFactor; }
  bool isFixed() const override { return getMin() == getMax() && ZovIsInsideRange(getMin()); }
  std::int64_t getMin() const override { return Op::min(left_, right_); }
  std::int64_t getMax() const override { return Op::max(left_, right_); }
  void setRange(std::int64_t a, std::int64_t b) override {
    ZovSat::failEmpty(manager_, a, b);
    Op::narrow(left_, right_, a, b);
  }
  void display(std::ostream& os) const override { Op::print(os, left_, right_); }
  // A sum or a difference adds its operands' terms (Op gives the right operand's factor); the other
  // operations are terms of their own.
  void addLinearTerms(ZovLinearRow& row, __int128 k) const override {
    if constexpr (requires { Op::RightFactor; }) {
      row.add(left_, k);
      row.add(right_, k * Op::RightFactor);
    } else {
      row.addTerm(this, k);
    }
  }
};

// The operations (defined in int_arith.cpp).
namespace ZovArithOps {
struct Add;
struct BinaryAdd;
struct OverflowAdd;
struct Sub;
struct OverflowSub;
struct IntAdd;
struct OverflowIntAdd;
struct IntSub;
struct OverflowIntSub;
struct Opp;
struct Abs;
struct Square;
struct PosSquare;
struct Sign;
struct NotBinary;
}  // namespace ZovArithOps

using ZovKSRAddI = ZovBinaryExpT<ZovArithOps::Add>;
using ZovBinaryAddI = ZovBinaryExpT<ZovArithOps::BinaryAdd>;
using ZovOverflowAddI = ZovBinaryExpT<ZovArithOps::OverflowAdd>;
using ZovKSRSubI = ZovBinaryExpT<ZovArithOps::Sub>;
using ZovOverflowSubI = ZovBinaryExpT<ZovArithOps::OverflowSub>;
using ZovKSRIntAddI = ZovUnaryExpT<ZovArithOps::IntAdd>;
using ZovOverflowIntAddI = ZovUnaryExpT<ZovArithOps::OverflowIntAdd>;
using ZovKSRIntSubI = ZovUnaryExpT<ZovArithOps::IntSub>;
using ZovOverflowIntSubI = ZovUnaryExpT<ZovArithOps::OverflowIntSub>;
using ZovKSROppI = ZovUnaryExpT<ZovArithOps::Opp>;
using ZovKSRIntAbsI = ZovUnaryExpT<ZovArithOps::Abs>;
using ZovKSRSquareI = ZovUnaryExpT<ZovArithOps::Square>;
using ZovPosSquareI = ZovUnaryExpT<ZovArithOps::PosSquare>;
using ZovIntSgnI = ZovUnaryExpT<ZovArithOps::Sign>;
using ZovNotBinaryI = ZovUnaryExpT<ZovArithOps::NotBinary>;

// Instantiated once, in int_arith.cpp.
extern template class ZovBinaryExpT<ZovArithOps::Add>;
extern template class ZovBinaryExpT<ZovArithOps::BinaryAdd>;
extern template class ZovBinaryExpT<ZovArithOps::OverflowAdd>;
extern template class ZovBinaryExpT<ZovArithOps::Sub>;
extern template class ZovBinaryExpT<ZovArithOps::OverflowSub>;
extern template class ZovUnaryExpT<ZovArithOps::IntAdd>;
extern template class ZovUnaryExpT<ZovArithOps::OverflowIntAdd>;
extern template class ZovUnaryExpT<ZovArithOps::IntSub>;
extern template class ZovUnaryExpT<ZovArithOps::OverflowIntSub>;
extern template class ZovUnaryExpT<ZovArithOps::Opp>;
extern template class ZovUnaryExpT<ZovArithOps::Abs>;
extern template class ZovUnaryExpT<ZovArithOps::Square>;
extern template class ZovUnaryExpT<ZovArithOps::PosSquare>;
extern template class ZovUnaryExpT<ZovArithOps::Sign>;
extern template class ZovUnaryExpT<ZovArithOps::NotBinary>;

// The object of class T with these arguments in the manager's expression table, else a new one
// recorded there.
template <class T, class... Args>
ZovKSRIntExpI* ZovRecordedExpr(ZovManagerI* manager, std::uint64_t key, const ZovTableKey& args, Args... ctor) {
  ZovKSRHashTable* table = manager->getExprTable();
  if (ZovKSRExprI* found = table->findExpr(key, ZovTypeIndexOf<T>(), &args)) return static_cast<ZovKSRIntExpI*>(found);
  T* made = manager->make<T>(ctor...);
  table->insert(made, key);
  return made;
}
