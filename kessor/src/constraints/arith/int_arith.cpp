#include "zovp/constraints/arith/int_arith.h"

#include <algorithm>
#include <ostream>

#include "zovp/vars/binary_var.h"
#include "zovp/vars/int_handles.h"
#include "zovp/vars/int_views.h"

using ZovSat::Inf;

ZovKSRIntExpI* ZovSat::exactConstant(ZovManagerI* m, __int128 v) {
  if (v > Inf || v < -Inf) {
    m->add(m->make<ZovKSRFalseConstraintI>(m));
    return ZovKSRIntConst(m, v > 0 ? Inf : -Inf);
  }
  return ZovKSRIntConst(m, static_cast<std::int64_t>(v));
}

bool ZovSat::fits(double low, double high) {
  return low >= -static_cast<double>(Inf) && high <= static_cast<double>(Inf);
}

std::uint64_t ZovUnaryExprKey(std::int64_t t, const void* x, std::int64_t c) {
  auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(x));
  return static_cast<std::uint64_t>(c) + (a / 4) * 3 + static_cast<std::uint64_t>(t) * 537;
}

std::uint64_t ZovBinaryExprKey(std::int64_t t, const void* x, const void* y) {
  auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(x));
  auto b = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(y));
  return (static_cast<std::uint64_t>(t) * 179 + a / 4) * 3 + (b / 4) * 5;
}

std::uint64_t ZovSymmetricExprKey(std::int64_t t, const void* x, const void* y, std::uint64_t factor) {
  auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(x));
  auto b = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(y));
  return (a & 65535) * (b & 65535) + static_cast<std::uint64_t>(t) * factor + (a + b) / 11;
}

// ---------------------------------------------------------------------------------------------
// Bases

bool ZovKSRUnaryExpI::represents(const void* key) const {
  auto* k = static_cast<const ZovTableKey*>(key);
  return k->u == operand_ && k->c == constant_;
}

bool ZovKSRUnaryExpI::isSame(const ZovKSRExprI* other) const {
  if (other == this) return true;
  ZovTableKey key{operand_, nullptr, constant_, 0};
  return other->getTypeInfo() == getTypeInfo() && other->represents(&key);
}

std::int64_t ZovKSRUnaryExpI::getExistsHashCode() const {
  return static_cast<std::int64_t>(ZovUnaryExprKey(getTypeInfo(), operand_, constant_));
}

bool ZovKSRBinaryExpI::represents(const void* key) const {
  auto* k = static_cast<const ZovTableKey*>(key);
  if (k->u == left_ && k->v == right_) return true;
  return isSymmetric() && k->u == right_ && k->v == left_;
}

bool ZovKSRBinaryExpI::isSame(const ZovKSRExprI* other) const {
  if (other == this) return true;
  ZovTableKey key{left_, right_, 0, 0};
  return other->getTypeInfo() == getTypeInfo() && other->represents(&key);
}

std::int64_t ZovKSRBinaryExpI::getExistsHashCode() const {
  if (isSymmetric())
    return static_cast<std::int64_t>(ZovSymmetricExprKey(getTypeInfo(), left_, right_, getKeyFactor()));
  return static_cast<std::int64_t>(ZovBinaryExprKey(getTypeInfo(), left_, right_));
}

// ---------------------------------------------------------------------------------------------
// Operations

namespace {

[[noreturn]] void failOf(ZovKSRIntExpI* x) { x->getManager()->fail(); }

// Removes the values strictly between -r and r (r > 0) from an operand.
void removeAroundZero(ZovKSRIntExpI* x, std::int64_t r) {
  if (x->isVar()) {
    static_cast<ZovKSRIntVarI*>(x)->removeRange(1 - r, r - 1);
    return;
  }
  if (x->getMin() > -r) x->setMin(r);
  if (x->getMax() < r) x->setMax(-r);
}

std::int64_t sign(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

struct NoView {
  static ZovKSRIntVarI* view(ZovKSRIntExpI*, std::int64_t) { return nullptr; }
};

// A bound asked of a sum or difference, moved by an operand's bound d: only a lower bound of -∞
// (an upper bound of +∞) is an infinity. The operands' bounds are values, so a lower bound of the
// largest integer, or an upper bound of its opposite, moves the other operand exactly (taken for
// infinities they let x - y == L hold for x = y = L). The rule of a view's bounds.
std::int64_t lowShift(std::int64_t a, std::int64_t d) { return ZovViewLower(a, -d); }
std::int64_t highShift(std::int64_t b, std::int64_t d) { return ZovViewUpper(b, -d); }

// Lower (upper) bound of a checked sum or difference from its operands' bounds a and b (negated
// for a subtracted operand). An end of the range read from an operand stands for an infinity, as a
// computed operand there may stand for a value beyond it; a fixed operand's bound is its value,
// also at an end. Read as infinities, x - (x / x)·x at x = L had the bounds [-L, L] and was never
// fixed: a constraint over it was not checked at the solution.
std::int64_t checkedLowSum(std::int64_t a, const ZovKSRIntExpI* x, std::int64_t b, const ZovKSRIntExpI* y) {
  if ((a <= -Inf && !x->isFixed()) || (b <= -Inf && !y->isFixed())) return -Inf;
  return ZovSat::clamp(ZovSaturatedAdd(a, b));
}
std::int64_t checkedHighSum(std::int64_t a, const ZovKSRIntExpI* x, std::int64_t b, const ZovKSRIntExpI* y) {
  if ((a >= Inf && !x->isFixed()) || (b >= Inf && !y->isFixed())) return Inf;
  return ZovSat::clamp(ZovSaturatedAdd(a, b));
}

// Sums and differences of two expressions; Safe selects the saturating bounds.
template <bool Safe>
struct AddOp {
  static constexpr bool Symmetric = true;
  static constexpr int RightFactor = 1;
  static constexpr std::uint64_t KeyFactor = 231;
  static std::int64_t min(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
    return Safe ? checkedLowSum(x->getMin(), x, y->getMin(), y) : x->getMin() + y->getMin();
  }
  static std::int64_t max(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
    return Safe ? checkedHighSum(x->getMax(), x, y->getMax(), y) : x->getMax() + y->getMax();
  }
  static void narrow(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t a, std::int64_t b) {
    if (Safe)
      ZovSat::failBeyond(x->getManager(), static_cast<__int128>(x->getMin()) + y->getMin(),
                         static_cast<__int128>(x->getMax()) + y->getMax());
    x->setRange(lowShift(a, -y->getMax()), highShift(b, -y->getMin()));
    y->setRange(lowShift(a, -x->getMax()), highShift(b, -x->getMin()));
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, ZovKSRIntExpI* y) { os << "(" << *x << " + " << *y << ")"; }
};

template <bool Safe>
struct SubOp {
  static constexpr bool Symmetric = false;
  static constexpr int RightFactor = -1;
  static constexpr std::uint64_t KeyFactor = 231;
  static std::int64_t min(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
    return Safe ? checkedLowSum(x->getMin(), x, -y->getMax(), y) : x->getMin() - y->getMax();
  }
  static std::int64_t max(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
    return Safe ? checkedHighSum(x->getMax(), x, -y->getMin(), y) : x->getMax() - y->getMin();
  }
  static void narrow(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t a, std::int64_t b) {
    if (Safe)
      ZovSat::failBeyond(x->getManager(), static_cast<__int128>(x->getMin()) - y->getMax(),
                         static_cast<__int128>(x->getMax()) - y->getMin());
    x->setRange(lowShift(a, y->getMin()), highShift(b, y->getMax()));
    y->setRange(-highShift(b, -x->getMin()), -lowShift(a, -x->getMax()));
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, ZovKSRIntExpI* y) { os << "(" << *x << " - " << *y << ")"; }
};

// The bounds a - c and b - c asked of an operand by the bounds [a, b] of its shift by the constant
// c, computed exactly. Beyond the range on its own side a bound is one past the end and setting it
// fails: clamped onto the end it kept x + 2 == L at x = L.
std::int64_t lowerMinus(std::int64_t a, std::int64_t c) { return ZovLowerBoundOf(static_cast<__int128>(a) - c); }
std::int64_t upperMinus(std::int64_t b, std::int64_t c) { return ZovUpperBoundOf(static_cast<__int128>(b) - c); }

// x + c. The constant is a value, and so are the operand's bounds: the bounds move exactly, then
// are clamped (x at the largest integer plus its opposite is 0, not an infinity).
template <bool Safe>
struct IntAddOp {
  static constexpr int OperandFactor = 1;
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t c) {
    return Safe ? ZovSat::exactSub(x->getMin(), -c) : x->getMin() + c;
  }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t c) {
    return Safe ? ZovSat::exactSub(x->getMax(), -c) : x->getMax() + c;
  }
  static void narrow(ZovKSRIntExpI* x, std::int64_t c, std::int64_t a, std::int64_t b) {
    if (Safe)
      ZovSat::failBeyond(x->getManager(), static_cast<__int128>(x->getMin()) + c,
                         static_cast<__int128>(x->getMax()) + c);
    x->setRange(lowerMinus(a, c), upperMinus(b, c));
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t c) { os << "(" << c << " + " << *x << ") "; }
  static ZovKSRIntVarI* view(ZovKSRIntExpI* x, std::int64_t c) {
    return Safe ? nullptr : ZovMakeShiftedVar(x->getIntVar(), c);
  }
};

// c - x, its bounds moved exactly as those of x + c.
template <bool Safe>
struct IntSubOp {
  static constexpr int OperandFactor = -1;
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t c) {
    return Safe ? ZovSat::exactSub(c, x->getMax()) : c - x->getMax();
  }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t c) {
    return Safe ? ZovSat::exactSub(c, x->getMin()) : c - x->getMin();
  }
  static void narrow(ZovKSRIntExpI* x, std::int64_t c, std::int64_t a, std::int64_t b) {
    if (Safe)
      ZovSat::failBeyond(x->getManager(), static_cast<__int128>(c) - x->getMax(),
                         static_cast<__int128>(c) - x->getMin());
    x->setRange(lowerMinus(c, b), upperMinus(c, a));
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t c) { os << "(" << c << " - " << *x << ") "; }
  static ZovKSRIntVarI* view(ZovKSRIntExpI* x, std::int64_t c) {
    return Safe ? nullptr : ZovMakeSubtractedVar(x->getIntVar(), c);
  }
};

}  // namespace

namespace ZovArithOps {
struct Add : AddOp<false> {};
struct OverflowAdd : AddOp<true> {};
struct Sub : SubOp<false> {};
struct OverflowSub : SubOp<true> {};
struct IntAdd : IntAddOp<false> {};
struct OverflowIntAdd : IntAddOp<true> {};
struct IntSub : IntSubOp<false> {};
struct OverflowIntSub : IntSubOp<true> {};

struct Opp : IntSubOp<false> {
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t) { os << "(- " << *x << ") "; }
};

// Two 0-1 variables: bounds from their state words.
struct BinaryAdd : AddOp<false> {
  static std::int64_t state(ZovKSRIntExpI* x) { return static_cast<ZovBinaryVarI*>(x)->getState(); }
  static std::int64_t min(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return (state(x) & 1) + (state(y) & 1); }
  static std::int64_t max(ZovKSRIntExpI* x, ZovKSRIntExpI* y) { return (state(x) + 1) / 2 + (state(y) + 1) / 2; }
  static void narrow(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t a, std::int64_t b) {
    AddOp<false>::narrow(x, y, std::max<std::int64_t>(a, 0), std::min<std::int64_t>(b, 2));
  }
};

struct Abs : NoView {
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t) {
    return std::max({-x->getMax(), x->getMin(), std::int64_t{0}});
  }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t) { return std::max(-x->getMin(), x->getMax()); }
  static void narrow(ZovKSRIntExpI* x, std::int64_t, std::int64_t a, std::int64_t b) {
    if (a > 0) removeAroundZero(x, a);
    x->setRange(-b, b);
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t) { os << "ZovAbs(" << *x << ")"; }
};

// Roots of the narrowing of a square: the smallest root of a and the largest of b.
inline std::int64_t lowRoot(std::int64_t a) { return a > 0 ? ZovIntSqrtCeil(a) : 0; }
// A square beyond the engine range has no value: an upper bound at or above the range end still
// bounds the root by that of the end.
inline std::int64_t highRoot(std::int64_t b) { return ZovIntSqrtFloor(std::min(b, Inf)); }

struct Square : NoView {
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t) {
    std::int64_t lo = x->getMin(), hi = x->getMax();
    if (lo < 0 && hi > 0) return 0;
    return ZovSat::square(lo >= 0 ? lo : hi);
  }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t) {
    return std::max(ZovSat::square(x->getMin()), ZovSat::square(x->getMax()));
  }
  static void narrow(ZovKSRIntExpI* x, std::int64_t, std::int64_t a, std::int64_t b) {
    if (b < 0) failOf(x);
    if (a > 0) removeAroundZero(x, lowRoot(a));
    std::int64_t s = highRoot(b);
    x->setRange(-s, s);
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t) { os << " ZovSquare(" << *x << ")"; }
};

struct PosSquare : Square {
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t) { return ZovSat::square(x->getMin()); }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t) { return ZovSat::square(x->getMax()); }
  static void narrow(ZovKSRIntExpI* x, std::int64_t, std::int64_t a, std::int64_t b) {
    if (b < 0) failOf(x);
    x->setRange(lowRoot(a), highRoot(b));
  }
  static ZovKSRIntVarI* view(ZovKSRIntExpI* x, std::int64_t) {
    return x->getMax() <= ZovIntSqrtMax ? ZovMakePosSquareVar(x->getIntVar()) : nullptr;
  }
};

struct Sign : NoView {
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t) { return sign(x->getMin()); }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t) { return sign(x->getMax()); }
  static void narrow(ZovKSRIntExpI* x, std::int64_t, std::int64_t a, std::int64_t b) {
    if (a == 0 && b == 0) {
      x->setValue(0);
      return;
    }
    if (a > 1 || b < -1) failOf(x);
    if (a == 1) x->setMin(1);
    if (a == 0) x->setMin(0);
    if (b == -1) x->setMax(-1);
    if (b == 0) x->setMax(0);
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t) { os << "ZovSign(" << *x << ")"; }
};

struct NotBinary {
  static std::int64_t min(ZovKSRIntExpI* x, std::int64_t) { return x->getMax() == 0 ? 1 : 0; }
  static std::int64_t max(ZovKSRIntExpI* x, std::int64_t) { return x->getMin() == 1 ? 0 : 1; }
  static void narrow(ZovKSRIntExpI* x, std::int64_t, std::int64_t a, std::int64_t b) {
    if (a == 1) {
      if (b < 1) failOf(x);
      x->setValue(0);
    } else if (b == 0) {
      if (a > 0) failOf(x);
      x->setValue(1);
    } else if (a > 1 || b < 0) {
      failOf(x);
    }
  }
  static void print(std::ostream& os, ZovKSRIntExpI* x, std::int64_t) { os << "(1 - " << *x << ") "; }
  static ZovKSRIntVarI* view(ZovKSRIntExpI* x, std::int64_t) { return ZovMakeSubtractedVar(x->getIntVar(), 1); }
};
}  // namespace ZovArithOps

template class ZovBinaryExpT<ZovArithOps::Add>;
template class ZovBinaryExpT<ZovArithOps::BinaryAdd>;
template class ZovBinaryExpT<ZovArithOps::OverflowAdd>;
template class ZovBinaryExpT<ZovArithOps::Sub>;
template class ZovBinaryExpT<ZovArithOps::OverflowSub>;
template class ZovUnaryExpT<ZovArithOps::IntAdd>;
template class ZovUnaryExpT<ZovArithOps::OverflowIntAdd>;
template class ZovUnaryExpT<ZovArithOps::IntSub>;
template class ZovUnaryExpT<ZovArithOps::OverflowIntSub>;
template class ZovUnaryExpT<ZovArithOps::Opp>;
template class ZovUnaryExpT<ZovArithOps::Abs>;
template class ZovUnaryExpT<ZovArithOps::Square>;
template class ZovUnaryExpT<ZovArithOps::PosSquare>;
template class ZovUnaryExpT<ZovArithOps::Sign>;
template class ZovUnaryExpT<ZovArithOps::NotBinary>;

// ---------------------------------------------------------------------------------------------
// Makers

namespace {

ZovKSRIntExpI* constant(ZovManagerI* m, std::int64_t v) { return ZovKSRIntConst(m, v); }

template <class T>
ZovKSRIntExpI* recordedUnary(ZovKSRIntExpI* x, std::int64_t c) {
  ZovTableKey key{x, nullptr, c, 0};
  return ZovRecordedExpr<T>(x->getManager(), ZovUnaryExprKey(ZovTypeIndexOf<T>(), x, c), key, x, c);
}

template <class T>
ZovKSRIntExpI* recordedBinary(ZovKSRIntExpI* x, ZovKSRIntExpI* y, bool symmetric) {
  ZovTableKey key{x, y, 0, 0};
  std::int64_t t = ZovTypeIndexOf<T>();
  std::uint64_t hash = symmetric ? ZovSymmetricExprKey(t, x, y, 231) : ZovBinaryExprKey(t, x, y);
  return ZovRecordedExpr<T>(x->getManager(), hash, key, x, y);
}

bool isBinaryVar(const ZovKSRIntExpI* x) { return ZovIsA<ZovBinaryVarI>(x); }

// k - y for the two classes of a subtraction from a constant (the opposite has k = 0).
bool isSubtractionFromConstant(const ZovKSRIntExpI* x) { return ZovIsA<ZovKSRIntSubI>(x) || ZovIsA<ZovKSROppI>(x); }

}  // namespace

ZovKSRIntExpI* ZovKSRIntExp::plus(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  if (x == y) return ZovMakeScaledVar(x->getIntVar(), 2);
  if (x->isFixed()) return shifted(y, x->getMin());
  if (y->isFixed()) return shifted(x, y->getMin());
  if (ZovIsA<ZovKSROppI>(x)) return minus(y, static_cast<ZovKSRUnaryExpI*>(x)->getOperand());
  if (ZovIsA<ZovKSROppI>(y)) return minus(x, static_cast<ZovKSRUnaryExpI*>(y)->getOperand());
  double low = static_cast<double>(x->getMin()) + static_cast<double>(y->getMin());
  double high = static_cast<double>(x->getMax()) + static_cast<double>(y->getMax());
  if (!ZovSat::fits(low, high)) return recordedBinary<ZovOverflowAddI>(x, y, true);
  if (isBinaryVar(x) && isBinaryVar(y)) return recordedBinary<ZovBinaryAddI>(x, y, true);
  return recordedBinary<ZovKSRAddI>(x, y, true);
}

ZovKSRIntExpI* ZovKSRIntExp::minus(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  if (x == y) return x->getManager()->getNullIntConst();
  if (x->isFixed()) return subtractedFrom(x->getMin(), y);
  if (y->isFixed()) return shifted(x, -y->getMin());
  double low = static_cast<double>(x->getMin()) - static_cast<double>(y->getMax());
  double high = static_cast<double>(x->getMax()) - static_cast<double>(y->getMin());
  if (!ZovSat::fits(low, high)) return recordedBinary<ZovOverflowSubI>(x, y, false);
  return recordedBinary<ZovKSRSubI>(x, y, false);
}

ZovKSRIntExpI* ZovKSRIntExp::minusConstant(ZovKSRIntExpI* x, std::int64_t c) { return shifted(x, -c); }

ZovKSRIntExpI* ZovKSRIntExp::shifted(ZovKSRIntExpI* x, std::int64_t c) {
  if (c == 0) return x;
  if (x->isFixed()) return ZovSat::exactConstant(x->getManager(), static_cast<__int128>(x->getMin()) + c);
  double low = static_cast<double>(x->getMin()) + static_cast<double>(c);
  double high = static_cast<double>(x->getMax()) + static_cast<double>(c);
  if (!ZovSat::fits(low, high)) return recordedUnary<ZovOverflowIntAddI>(x, c);
  return recordedUnary<ZovKSRIntAddI>(x, c);
}

ZovKSRIntExpI* ZovKSRIntExp::subtractedFrom(std::int64_t c, ZovKSRIntExpI* x) {
  if (c == 0) return opposite(x);
  if (x->isFixed()) return ZovSat::exactConstant(x->getManager(), static_cast<__int128>(c) - x->getMin());
  double low = static_cast<double>(c) - static_cast<double>(x->getMax());
  double high = static_cast<double>(c) - static_cast<double>(x->getMin());
  if (!ZovSat::fits(low, high)) return recordedUnary<ZovOverflowIntSubI>(x, c);
  if (c == 1 && isBinaryVar(x)) return recordedUnary<ZovNotBinaryI>(x, 0);
  if (c == 1 && ZovIsA<ZovNotBinaryI>(x)) return static_cast<ZovKSRUnaryExpI*>(x)->getOperand();
  if (isSubtractionFromConstant(x)) {
    auto* sub = static_cast<ZovKSRUnaryExpI*>(x);
    return shifted(sub->getOperand(), c - sub->getConstant());
  }
  return recordedUnary<ZovKSRIntSubI>(x, c);
}

ZovKSRIntExpI* ZovKSRIntExp::opposite(ZovKSRIntExpI* x) {
  if (x->isFixed()) return constant(x->getManager(), -x->getMin());
  if (ZovIsA<ZovKSROppI>(x)) return static_cast<ZovKSRUnaryExpI*>(x)->getOperand();
  return recordedUnary<ZovKSROppI>(x, 0);
}

ZovKSRIntExpI* ZovKSRIntExp::abs(ZovKSRIntExpI* x) {
  if (x->getMin() >= 0) return x;
  if (x->getMax() > 0) return recordedUnary<ZovKSRIntAbsI>(x, 0);
  return opposite(x);
}

ZovKSRIntExpI* ZovKSRIntExp::sign(ZovKSRIntExpI* x) { return x->getManager()->make<ZovIntSgnI>(x, 0); }

ZovKSRIntExpI* ZovKSRIntExp::square(ZovKSRIntExpI* x) {
  ZovManagerI* m = x->getManager();
  if (x->getMin() < 0) return m->make<ZovKSRSquareI>(x, 0);
  if (x->getMax() <= 1) return x;
  if (x->isVar() && x->getMax() <= ZovIntSqrtMax) return ZovMakePosSquareVar(static_cast<ZovKSRIntVarI*>(x));
  return m->make<ZovPosSquareI>(x, 0);
}
