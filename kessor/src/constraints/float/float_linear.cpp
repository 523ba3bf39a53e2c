/*
 * Builds linear floating-point expressions and keeps their bounds consistent with those of their
 * operands. The maker functions at the end reduce trivial cases, then look the expression up in
 * the manager's table and create a node only when none matches. Each node derives its own interval
 * from its operands and, in the other direction, turns a narrowing of itself into ranges for them,
 * rounding outward both ways. Activated shifts by a constant do this through a posted constraint
 * with one demon per direction. Derivatives are assembled from further nodes, with null standing
 * for an absent term.
 */
#include "zovp/constraints/float/float_linear.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>

#include "zovp/kernel/manager.h"

namespace {
constexpr double floatLinearInf = std::numeric_limits<double>::infinity();

// Used for hashing only; whether two expressions match is decided on the pointers themselves in
// represents().
std::int64_t addressKey(const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p) / 4); }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares with the one shared zero node, so an expression whose bounds merely happen to be [0, 0]
// is not recognised.
bool isZero(ZovKSRFloatExpI* x) { return x == x->getManager()->getFloatZero(); }

// Bounds of c * x and x / c, rounded outward. An infinite constant is a finite one that overflowed
// where the model's constants were combined ((1e300 * x) / 1e-300): 0 times it is the 0 it stands
// for, and an infinite bound divided by it stays that infinity (with c's sign), never NaN.
double timesDown(double x, double c) { return x == 0 ? 0 : ZovFloatMulDown(x, c); }
double timesUp(double x, double c) { return x == 0 ? 0 : ZovFloatMulUp(x, c); }
double overDown(double x, double c) {
  return std::isinf(x) && std::isinf(c) ? (c > 0 ? x : -x) : ZovFloatDivDown(x, c);
}
double overUp(double x, double c) { return std::isinf(x) && std::isinf(c) ? (c > 0 ? x : -x) : ZovFloatDivUp(x, c); }

// The expression of the class token and key in the manager's table, else make() recorded there.
template <class Key, class Make>
ZovKSRFloatExpI* shared(ZovManagerI* m, std::int64_t token, std::int64_t hash, const Key& key, Make make) {
  ZovKSRHashTable* table = m->getExprTable();
  auto h = static_cast<std::uint64_t>(hash);
  // The key travels as an untyped pointer and represents() casts it back, so Key must be the key
  // type of the class that token names.
  if (ZovKSRExprI* found = table->findExpr(h, token, &key)) return static_cast<ZovKSRFloatExpI*>(found);
  ZovKSRFloatExpI* made = make();
  table->insert(made, h);
  return made;
}

// x and c form the lookup key, while args are the constructor's arguments in the order that T
// wants: c - x passes (c, x), and the opposite passes x alone.
template <class T, class... Args>
ZovKSRFloatExpI* sharedUnary(ZovKSRFloatExpI* x, double c, bool byBits, Args... args) {
  ZovManagerI* m = x->getManager();
  std::int64_t token = ZovTypeIndexOf<T>();
  return shared(m, token, ZovKSRFloatUnaryExpI::hashCode(token, x), ZovKSRFloatUnaryExpI::Key{x, c, byBits},
                [&] { return m->make<T>(args...); });
}

// The positive and negative products are found under their common class token.
template <class T>
ZovKSRFloatExpI* sharedProduct(double c, ZovKSRFloatExpI* x) {
  ZovManagerI* m = x->getManager();
  std::int64_t token = ZovTypeIndexOf<ZovKSRCstFloatMulI>();
  return shared(m, token, ZovKSRFloatUnaryExpI::hashCode(token, x), ZovKSRFloatUnaryExpI::Key{x, c, true},
                [&] { return m->make<T>(c, x); });
}

// Operand order is part of the identity: the hash weights the two sides differently and
// represents() compares them in place, so x + y and y + x become separate nodes.
template <class T>
ZovKSRFloatExpI* sharedBinary(ZovKSRFloatExpI* l, ZovKSRFloatExpI* r) {
  ZovManagerI* m = l->getManager();
  std::int64_t token = ZovTypeIndexOf<T>();
  return shared(m, token, ZovKSRFloatBinaryExpI::hashCode(token, l, r), ZovKSRFloatBinaryExpI::Key{l, r},
                [&] { return m->make<T>(l, r); });
}

// The qualified call bypasses virtual dispatch. A plain display() call would return to the
// override that called this helper and recurse without end.
void printOrName(std::ostream& os, const ZovKSRFloatExpI& e) { e.ZovKSRFloatExpI::display(os); }
}  // namespace

ZovKSRFloatExpI* ZovManagerI::getFloatZero() {
  // Made on first use and then kept in its slot, which gives isZero() a single pointer to compare
  // with.
  if (!sharedConstants_[4]) setReversible(sharedConstants_[4], static_cast<void*>(ZovKSRFloatConst(this, 0.0)));
  return static_cast<ZovKSRFloatExpI*>(sharedConstants_[4]);
}

// ---------------------------------------------------------------------------------------------
// Bases

ZovKSRFloatUnaryExpI::ZovKSRFloatUnaryExpI(ZovKSRFloatExpI* x, double c)
    : ZovKSRFloatExpI(x->getManager(), -floatLinearInf, floatLinearInf), c_(c), x_(x) {
  // The bounds start infinite because the derived class's computeBounds() cannot be reached from a
  // base constructor; recompute() fills them in later.
  x->addDependent(this);
}

// The constant is left out, so x + 1 and x + 2 share a hash and are told apart by represents().
// Hashing its bits would also separate 0.0 from -0.0, which classes comparing by value treat as
// equal.
std::int64_t ZovKSRFloatUnaryExpI::hashCode(std::int64_t typeInfo, const ZovKSRFloatExpI* x) {
  return typeInfo * 543 + addressKey(x) * 11;
}

bool ZovKSRFloatUnaryExpI::represents(const void* key) const {
  auto* k = static_cast<const Key*>(key);
  // Compared by bits, 0.0 and -0.0 are different constants and a NaN matches itself; compared by
  // value, both are the other way round.
  return k->x == x_ && (matchesConstantBits() ? sameBits(k->c, c_) : k->c == c_);
}

bool ZovKSRFloatUnaryExpI::isSame(const ZovKSRExprI* other) const {
  // The cast is unchecked, so other must already be known to be a unary expression. The class is
  // not compared here either, only the operand and constant.
  auto* u = static_cast<const ZovKSRFloatUnaryExpI*>(other);
  return u->x_ == x_ && u->c_ == c_;
}

std::int64_t ZovKSRFloatUnaryExpI::getExistsHashCode() const { return hashCode(getTypeInfo(), x_); }

// Replaces the stored bounds outright instead of going through setRange(). Both ends are computed
// into a buffer first, so computeBounds() never sees a half-updated pair.
void ZovKSRFloatUnaryExpI::recompute() {
  double b[2];
  computeBounds(b);
  min_ = b[0];
  max_ = b[1];
}

namespace {
// Keeps an activated x + c or c - x and its operand consistent: the expression's changes narrow the
// operand, the operand's changes narrow the expression.
class FloatCstLinkCtI final : public ZovKSRConstraintI {
public:
  FloatCstLinkCtI(ZovKSRFloatUnaryExpI* e, bool sub)
      : ZovKSRConstraintI(e->getManager()), e_(e), x_(e->getOperand()), sub_(sub) {}
  bool isExprEventHandler() const override { return true; }
  void post() override;
  // Runs both directions once; after that, the demons attached in post() run just the step for the
  // side that changed.
  void propagate() override {
    expStep();
    varStep();
  }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << (sub_ ? "ZovKSRCstFloatSubCtI(" : "ZovKSRFloatCstAddCtI(") << *e_ << ")";
  }
  // Expression to operand: the expression's narrowing pushed down.
  void expStep() { e_->setRangeImpl(e_->getMin(), e_->getMax()); }
  // Operand to expression.
  void varStep() {
    double b[2];
    e_->computeBounds(b);
    e_->setRange(b[0], b[1]);
  }

private:
  ZovKSRFloatUnaryExpI* e_;
  ZovKSRFloatExpI* x_;
  // Selects only the printed names. The arithmetic of both steps comes from the expression's own
  // computeBounds() and setRangeImpl().
  bool sub_;
};

class FloatCstLinkDemonI final : public ZovKSRDemonI {
public:
  FloatCstLinkDemonI(FloatCstLinkCtI* ct, bool exp, const char* text)
      : ZovKSRDemonI(ct->getManager()), ct_(ct), exp_(exp), text_(text) {}
  void propagate() override {
    if (exp_)
      ct_->expStep();
    else
      ct_->varStep();
  }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  FloatCstLinkCtI* ct_;
  bool exp_;
  // Only the pointer is kept, so the text must outlive the demon; post() passes string literals.
  const char* text_;
};

void FloatCstLinkCtI::post() {
  e_->whenRange(manager_->make<FloatCstLinkDemonI>(this, true,
                                                   sub_ ? "ZovKSRCstFloatSubExpDemonI" : "ZovKSRFloatCstAddExpDemonI"));
  x_->whenRange(manager_->make<FloatCstLinkDemonI>(this, false,
                                                   sub_ ? "ZovKSRCstFloatSubVarDemonI" : "ZovKSRFloatCstAddVarDemonI"));
}
}  // namespace

void ZovKSRFloatUnaryExpI::activateWithLink() {
  // Stopping when startActivation() declines keeps a second link from being added for the same
  // expression.
  if (!startActivation()) return;
  manager_->add(manager_->make<FloatCstLinkCtI>(this, getTypeInfo() == ZovTypeIndexOf<ZovKSRCstFloatSubI>()));
}

ZovKSRFloatBinaryExpI::ZovKSRFloatBinaryExpI(ZovKSRFloatExpI* l, ZovKSRFloatExpI* r)
    : ZovKSRFloatExpI(l->getManager(), -floatLinearInf, floatLinearInf), l_(l), r_(r) {
  l->addDependent(this);
  r->addDependent(this);
}

std::int64_t ZovKSRFloatBinaryExpI::hashCode(std::int64_t typeInfo, const ZovKSRFloatExpI* l,
                                             const ZovKSRFloatExpI* r) {
  return typeInfo * 221 + addressKey(l) * 13 + addressKey(r) * 5;
}

bool ZovKSRFloatBinaryExpI::represents(const void* key) const {
  auto* k = static_cast<const Key*>(key);
  return k->l == l_ && k->r == r_;
}

bool ZovKSRFloatBinaryExpI::isSame(const ZovKSRExprI* other) const {
  auto* b = static_cast<const ZovKSRFloatBinaryExpI*>(other);
  return b->l_ == l_ && b->r_ == r_;
}

std::int64_t ZovKSRFloatBinaryExpI::getExistsHashCode() const { return hashCode(getTypeInfo(), l_, r_); }

// The bounds depend on both operands, so the same demon is attached to each.
void ZovKSRFloatBinaryExpI::whenRangeImpl(ZovKSRDemonI* demon) {
  l_->whenRange(demon);
  r_->whenRange(demon);
}

void ZovKSRFloatBinaryExpI::recompute() {
  double b[2];
  computeBounds(b);
  min_ = b[0];
  max_ = b[1];
}

// ---------------------------------------------------------------------------------------------
// x + y and x - y

ZovKSRFloatAddI::ZovKSRFloatAddI(ZovKSRFloatExpI* l, ZovKSRFloatExpI* r) : ZovKSRFloatBinaryExpI(l, r) {}

void ZovKSRFloatAddI::computeBounds(double* out) {
  double lmin = l_->getMin(), lmax = l_->getMax(), rmin = r_->getMin(), rmax = r_->getMax();
  ZovRoundingState saved;
  out[0] = ZovFloatAddDown(lmin, rmin);
  out[1] = ZovFloatAddUp(lmax, rmax);
  saved.restore();
}

// From l + r in [a, b], l lies in [a - rmax, b - rmin], and r likewise. With l in [0, 10], r in
// [2, 3] and a sum in [5, 6], l gets [2, 4] and r gets [-5, 6]. Both ranges are computed from the
// old bounds before either operand is touched.
void ZovKSRFloatAddI::setRangeImpl(double a, double b) {
  double lmin = l_->getMin(), lmax = l_->getMax(), rmin = r_->getMin(), rmax = r_->getMax();
  ZovRoundingState saved;
  double l0 = ZovFloatSubDown(a, rmax), l1 = ZovFloatSubUp(b, rmin);
  double r0 = ZovFloatSubDown(a, lmax), r1 = ZovFloatSubUp(b, lmin);
  // The mode is restored before the operands are narrowed, so whatever work setRange() sets off
  // runs in the caller's mode.
  saved.restore();
  l_->setRange(l0, l1);
  r_->setRange(r0, r1);
}

void ZovKSRFloatAddI::display(std::ostream& os) const {
  if (getName())
    printOrName(os, *this);
  else
    os << "(" << *l_ << " + " << *r_ << ")";
}

ZovKSRFloatExpI* ZovKSRFloatAddI::getDerivative(ZovKSRFloatExpI* p) {
  ZovKSRFloatExpI* d1 = l_->derivative(p);
  ZovKSRFloatExpI* d2 = r_->derivative(p);
  // A null derivative counts as zero, so a sum node is needed only when both sides contribute;
  // otherwise the other derivative, or null, is the answer.
  if (d1 && d2) return sharedBinary<ZovKSRFloatAddI>(d1, d2);
  return d1 ? d1 : d2;
}

ZovKSRFloatSubI::ZovKSRFloatSubI(ZovKSRFloatExpI* l, ZovKSRFloatExpI* r) : ZovKSRFloatBinaryExpI(l, r) {}

void ZovKSRFloatSubI::computeBounds(double* out) {
  double lmin = l_->getMin(), lmax = l_->getMax(), rmin = r_->getMin(), rmax = r_->getMax();
  ZovRoundingState saved;
  out[0] = ZovFloatSubDown(lmin, rmax);
  out[1] = ZovFloatSubUp(lmax, rmin);
  saved.restore();
}

// l = (l - r) + r gives l the range [a + rmin, b + rmax], and r = l - (l - r) gives r the range
// [lmin - b, lmax - a]. With l in [0, 10], r in [1, 2] and a difference in [3, 4], l gets [4, 6]
// and r gets [-4, 7].
void ZovKSRFloatSubI::setRangeImpl(double a, double b) {
  double lmin = l_->getMin(), lmax = l_->getMax(), rmin = r_->getMin(), rmax = r_->getMax();
  ZovRoundingState saved;
  double l0 = ZovFloatAddDown(a, rmin), l1 = ZovFloatAddUp(b, rmax);
  double r0 = ZovFloatSubDown(lmin, b), r1 = ZovFloatSubUp(lmax, a);
  saved.restore();
  l_->setRange(l0, l1);
  r_->setRange(r0, r1);
}

void ZovKSRFloatSubI::display(std::ostream& os) const {
  if (getName())
    printOrName(os, *this);
  else
    os << "(" << *l_ << " - " << *r_ << ")";
}

ZovKSRFloatExpI* ZovKSRFloatSubI::getDerivative(ZovKSRFloatExpI* p) {
  ZovKSRFloatExpI* d1 = l_->derivative(p);
  ZovKSRFloatExpI* d2 = r_->derivative(p);
  if (d1 && d2) return sharedBinary<ZovKSRFloatSubI>(d1, d2);
  if (d1) return d1;
  // When only the subtracted side depends on p, its sign has to be turned.
  return d2 ? ZovKSRFloatOpposite(d2) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// x + c, c - x, -x

ZovKSRFloatCstAddI::ZovKSRFloatCstAddI(ZovKSRFloatExpI* x, double c) : ZovKSRFloatUnaryExpI(x, c) {}

void ZovKSRFloatCstAddI::activate() { activateWithLink(); }

void ZovKSRFloatCstAddI::computeBounds(double* out) {
  double lo = x_->getMin(), hi = x_->getMax();
  ZovRoundingState saved;
  out[0] = ZovFloatAddDown(lo, c_);
  out[1] = ZovFloatAddUp(hi, c_);
  saved.restore();
}

void ZovKSRFloatCstAddI::setRangeImpl(double a, double b) {
  ZovRoundingState saved;
  double lo = ZovFloatSubDown(a, c_), hi = ZovFloatSubUp(b, c_);
  saved.restore();
  x_->setRange(lo, hi);
}

void ZovKSRFloatCstAddI::display(std::ostream& os) const {
  if (getName())
    printOrName(os, *this);
  else
    os << "(" << c_ << " + " << *x_ << ")";
}

ZovKSRFloatExpI* ZovKSRFloatCstAddI::getDerivative(ZovKSRFloatExpI* p) { return x_->derivative(p); }

ZovKSRCstFloatSubI::ZovKSRCstFloatSubI(double c, ZovKSRFloatExpI* x) : ZovKSRFloatUnaryExpI(x, c) {}

void ZovKSRCstFloatSubI::activate() { activateWithLink(); }

void ZovKSRCstFloatSubI::computeBounds(double* out) {
  double lo = x_->getMin(), hi = x_->getMax();
  ZovRoundingState saved;
  out[0] = ZovFloatSubDown(c_, hi);
  out[1] = ZovFloatSubUp(c_, lo);
  saved.restore();
}

// x = c - (c - x), so the ends swap: with c = 10 and a range of [2, 3], x gets [7, 8].
void ZovKSRCstFloatSubI::setRangeImpl(double a, double b) {
  ZovRoundingState saved;
  double lo = ZovFloatSubDown(c_, b), hi = ZovFloatSubUp(c_, a);
  saved.restore();
  x_->setRange(lo, hi);
}

void ZovKSRCstFloatSubI::display(std::ostream& os) const {
  if (getName())
    printOrName(os, *this);
  else
    os << "(" << c_ << " - " << *x_ << ")";
}

// The derivative of c - x is the opposite of the operand's.
ZovKSRFloatExpI* ZovKSRCstFloatSubI::getDerivative(ZovKSRFloatExpI* p) {
  ZovKSRFloatExpI* d = x_->derivative(p);
  return d ? ZovKSRFloatOpposite(d) : nullptr;
}

// There is no constant to store, but the key still has one; the maker passes the same 0.0, so
// lookups match.
ZovKSRFloatOppI::ZovKSRFloatOppI(ZovKSRFloatExpI* x) : ZovKSRFloatUnaryExpI(x, 0.0) {}

// Negating a double is exact, so no rounding mode is involved, but the ends trade places.
void ZovKSRFloatOppI::computeBounds(double* out) {
  out[0] = -x_->getMax();
  out[1] = -x_->getMin();
}

void ZovKSRFloatOppI::display(std::ostream& os) const {
  if (getName())
    printOrName(os, *this);
  else
    os << "( - " << *x_ << ")";
}

ZovKSRFloatExpI* ZovKSRFloatOppI::getDerivative(ZovKSRFloatExpI* p) {
  ZovKSRFloatExpI* d = x_->derivative(p);
  return d ? ZovKSRFloatOpposite(d) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// c * x and x / c

void ZovKSRCstFloatMulI::display(std::ostream& os) const {
  if (getName())
    printOrName(os, *this);
  else
    os << "(" << c_ << " * " << *x_ << ")";
}

ZovKSRFloatExpI* ZovKSRCstFloatMulI::getDerivative(ZovKSRFloatExpI* p) {
  ZovKSRFloatExpI* d = x_->derivative(p);
  // Going through ZovKSRFloatScale() applies its simplifications to the derivative as well.
  return d ? ZovKSRFloatScale(c_, d) : nullptr;
}

// Nothing here checks the sign of c; ZovKSRFloatScale() picks this class for c > 0, and both bound
// methods rely on it to keep the ends in order.
ZovKSRCstFloatMulPosI::ZovKSRCstFloatMulPosI(double c, ZovKSRFloatExpI* x) : ZovKSRCstFloatMulI(x, c) {}

void ZovKSRCstFloatMulPosI::computeBounds(double* out) {
  double lo = x_->getMin(), hi = x_->getMax();
  ZovRoundingState saved;
  out[0] = timesDown(lo, c_);
  out[1] = timesUp(hi, c_);
  saved.restore();
}

void ZovKSRCstFloatMulPosI::setRangeImpl(double a, double b) {
  ZovRoundingState saved;
  double lo = overDown(a, c_), hi = overUp(b, c_);
  saved.restore();
  x_->setRange(lo, hi);
}

ZovKSRCstFloatMulNegI::ZovKSRCstFloatMulNegI(double c, ZovKSRFloatExpI* x) : ZovKSRCstFloatMulI(x, c) {}

// A negative factor reverses the interval, so the lower end comes from the operand's maximum: x in
// [1, 2] times -3 gives [-6, -3].
void ZovKSRCstFloatMulNegI::computeBounds(double* out) {
  double lo = x_->getMin(), hi = x_->getMax();
  ZovRoundingState saved;
  out[0] = timesDown(hi, c_);
  out[1] = timesUp(lo, c_);
  saved.restore();
}

// The reversal applies to the division too: a product in [-6, -3] with c = -3 gives x the range
// [1, 2].
void ZovKSRCstFloatMulNegI::setRangeImpl(double a, double b) {
  ZovRoundingState saved;
  double lo = overDown(b, c_), hi = overUp(a, c_);
  saved.restore();
  x_->setRange(lo, hi);
}

ZovKSRFloatCstDivI::ZovKSRFloatCstDivI(ZovKSRFloatExpI* x, double c) : ZovKSRFloatUnaryExpI(x, c), undefined_(0) {}

void ZovKSRFloatCstDivI::computeBounds(double* out) {
  double lo = x_->getMin(), hi = x_->getMax();
  if (c_ == 0) {
    // Dividing by zero leaves the quotient unconstrained while x can still be 0. Once the interval
    // of x excludes 0 no value fits, and that is recorded through setReversible(), once only,
    // thanks to the test of the flag.
    if ((lo > 0 || hi < 0) && !undefined_) manager_->setReversible(undefined_, std::int64_t{1});
    if (undefined_) setEmpty();
    out[0] = -floatLinearInf;
    out[1] = floatLinearInf;
    return;
  }
  ZovRoundingState saved;
  if (c_ > 0) {
    out[0] = overDown(lo, c_);
    out[1] = overUp(hi, c_);
  } else {
    out[0] = overDown(hi, c_);
    out[1] = overUp(lo, c_);
  }
  saved.restore();
}

void ZovKSRFloatCstDivI::setRangeImpl(double a, double b) {
  if (undefined_) manager_->fail();
  if (c_ == 0) {
    // With c = 0 the relation reads x = 0 times the quotient, so x must be 0 whatever a and b are.
    x_->setValue(0.0);
    return;
  }
  ZovRoundingState saved;
  double lo, hi;
  if (c_ > 0) {
    lo = timesDown(a, c_);
    hi = timesUp(b, c_);
  } else {
    // Multiplying back by a negative divisor swaps the ends: a quotient in [1, 2] with c = -4
    // gives x the range [-8, -4].
    lo = timesDown(b, c_);
    hi = timesUp(a, c_);
  }
  saved.restore();
  x_->setRange(lo, hi);
}

void ZovKSRFloatCstDivI::display(std::ostream& os) const {
  if (getName())
    printOrName(os, *this);
  else
    os << "(" << *x_ << " / " << c_ << ")";
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRFloatExpI* ZovKSRFloatScale(double c, ZovKSRFloatExpI* x) {
  // The order of the tests matters: 1, 0 and -1 are settled without a product node, and the sign
  // test decides which product class is built, as the classes themselves do not check it.
  if (c == 1) return x;
  if (c == 0 || isZero(x)) return x->getManager()->getFloatZero();
  if (c > 0) return sharedProduct<ZovKSRCstFloatMulPosI>(c, x);
  if (c == -1) return ZovKSRFloatOpposite(x);
  return sharedProduct<ZovKSRCstFloatMulNegI>(c, x);
}

ZovKSRFloatExpI* ZovKSRFloatScale(ZovKSRFloatExpI* x, double c) { return ZovKSRFloatScale(c, x); }

ZovKSRFloatExpI* ZovKSRFloatDivByCst(ZovKSRFloatExpI* x, double c) {
  if (c == 1) return x;
  if (c == -1) return ZovKSRFloatOpposite(x);
  if (isZero(x)) return x;
  // A zero divisor is not refused here; the node deals with it. Constants are matched by bits, so
  // division by 0.0 and by -0.0 are looked up as different expressions. Scaling by 1 / c instead
  // would bring in the rounding of the reciprocal.
  return sharedUnary<ZovKSRFloatCstDivI>(x, c, true, x, c);
}

ZovKSRFloatExpI* ZovKSRFloatPlus(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  // A sum node treats its two sides as independent. For x in [0, 10] and x + x in [4, 6] it would
  // give x only [-6, 6], while the product 2 * x gives [2, 3].
  if (x == y) return ZovKSRFloatScale(2.0, x);
  if (isZero(x)) return y;
  if (isZero(y)) return x;
  return sharedBinary<ZovKSRFloatAddI>(x, y);
}

ZovKSRFloatExpI* ZovKSRFloatPlus(ZovKSRFloatExpI* x, double c) {
  if (c == 0) return x;
  return sharedUnary<ZovKSRFloatCstAddI>(x, c, false, x, c);
}

ZovKSRFloatExpI* ZovKSRFloatPlus(double c, ZovKSRFloatExpI* x) { return ZovKSRFloatPlus(x, c); }

ZovKSRFloatExpI* ZovKSRFloatMinus(ZovKSRFloatExpI* x, ZovKSRFloatExpI* y) {
  // As independent operands, x - x with x in [0, 10] would get the bounds [-10, 10] instead of 0.
  if (x == y) return x->getManager()->getFloatZero();
  if (isZero(x)) return ZovKSRFloatOpposite(y);
  if (isZero(y)) return x;
  return sharedBinary<ZovKSRFloatSubI>(x, y);
}

ZovKSRFloatExpI* ZovKSRFloatMinus(double c, ZovKSRFloatExpI* x) {
  if (c != 0) return sharedUnary<ZovKSRCstFloatSubI>(x, c, false, c, x);
  return ZovKSRFloatOpposite(x);
}

// Stored as x + (-c). Negation is exact, so no precision is lost, and x - 3 shares its node with x
// + (-3).
ZovKSRFloatExpI* ZovKSRFloatMinus(ZovKSRFloatExpI* x, double c) {
  if (-c == 0) return x;
  return sharedUnary<ZovKSRFloatCstAddI>(x, -c, false, x, -c);
}

namespace {
bool isFixedAtZero(ZovKSRIntExpI* n) { return n->isFixed() && n->getValue() == 0; }
}  // namespace

ZovKSRFloatExpI* ZovKSRFloatMinus(ZovKSRFloatExpI* x, ZovKSRIntExpI* n) {
  // The integer is tested before conversion, so one that is fixed at 0 never reaches
  // ZovKSRToFloatExp().
  if (isFixedAtZero(n)) return x;
  return ZovKSRFloatMinus(x, ZovKSRToFloatExp(n));
}

ZovKSRFloatExpI* ZovKSRFloatMinus(ZovKSRIntExpI* n, ZovKSRFloatExpI* x) {
  if (isFixedAtZero(n)) return ZovKSRFloatOpposite(x);
  return ZovKSRFloatMinus(ZovKSRToFloatExp(n), x);
}

ZovKSRFloatExpI* ZovKSRFloatOpposite(ZovKSRFloatExpI* x) {
  // Only the shared zero is simplified; the opposite of an opposite becomes a further node on top
  // of the first.
  if (isZero(x)) return x;
  return sharedUnary<ZovKSRFloatOppI>(x, 0.0, false, x);
}
