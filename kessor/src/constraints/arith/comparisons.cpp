/*
 * Builds, narrows and prints the integer comparisons of the engine: equality, disequality and
 * order between two variables or a variable and a constant, plus ranges, offsets and equality with
 * an escape value. The makers near the end first try to settle a comparison from identity, fixed
 * sides or bounds, and otherwise look it up in the manager's constraint table or build it. A
 * posted constraint puts itself or its demons on the event lists of its variables, and its
 * propagate routine then narrows their domains. Sharing through the table works because a search
 * hash, getHashCode and represents describe the same operands in the same way, so these three have
 * to change together.
 */
#include "zovp/constraints/arith/comparisons.h"

#include <algorithm>
#include <ostream>

#include "zovp/constraints/arith/int_arith.h"
#include "zovp/constraints/arith/reification.h"
#include "zovp/kernel/decision.h"
#include "zovp/kernel/linear_row.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/eq_expr.h"

namespace {

ZovKSRConstraintI* trueConstraint(ZovManagerI* m) { return m->getTrueConstraint(); }
// The false constraint is taken as the opposite of the manager's true one, so the makers need no
// class of their own for it.
ZovKSRConstraintI* falseConstraint(ZovManagerI* m) { return m->getTrueConstraint()->getOpposite(); }

// The constraint of class T with these arguments in the manager's constraint table, else a new one
// (built with the given arguments) recorded there.
template <class T, class... Args>
ZovKSRConstraintI* recorded(ZovManagerI* m, std::uint64_t hash, const ZovTableKey& key, Args... args) {
  // The search uses the caller's hash, but a new constraint is filed under its own getHashCode.
  // For the same operands the two must give the same number, or a later request misses the entry
  // and builds a duplicate.
  ZovKSRConstraintTable* table = m->getConstraintTable();
  if (ZovKSRConstraintI* found = table->findConstraint(hash, ZovTypeIndexOf<T>(), &key)) return found;
  auto* made = new (ZovManagerAlloc(sizeof(T), m)) T(args...);
  table->insert(made, made->getHashCode());
  return made;
}

template <class T>
std::uint64_t cstKey(const void* x, std::int64_t a) {
  return ZovUnaryExprKey(ZovTypeIndexOf<T>(), x, a);
}

// The flag constantFirst is left out of both key and hash. A request for "5 >= x" can therefore
// get back the constraint first recorded as "x <= 5", which means the same and prints in its first
// form.
template <class T>
ZovKSRConstraintI* recordedCst(ZovKSRIntExpI* given, std::int64_t a, std::int64_t constantFirst = 0) {
  ZovTableKey key{given, nullptr, a, 0};
  return recorded<T>(given->getManager(), cstKey<T>(given, a), key, given->getIntVar(), a, constantFirst);
}

// The operands get different weights, 3 and 5, because order matters here: x <= y + k is not y <=
// x + k. The equality and disequality pairs use the symmetric key instead.
std::uint64_t offsetKey(std::int64_t id, const void* x, const void* y, std::int64_t k) {
  auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(x));
  auto b = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(y));
  return 537 * static_cast<std::uint64_t>(id) + 3 * (a / 4) + 5 * (b / 4) + static_cast<std::uint64_t>(k);
}

// Stands for x <= y + k. The flag reversed chooses the printed form and, like constantFirst above,
// takes no part in the search.
ZovKSRConstraintI* recordedOffset(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t k, std::int64_t reversed) {
  ZovTableKey key{x, y, k, 0};
  std::uint64_t hash = offsetKey(ZovTypeIndexOf<ZovKSRLeOffsetI>(), x, y, k);
  return recorded<ZovKSRLeOffsetI>(x->getManager(), hash, key, x->getIntVar(), y->getIntVar(), k, reversed);
}

template <class T>
ZovKSRConstraintI* recordedPair(ZovKSRIntVarI* x, ZovKSRIntVarI* y) {
  // The key is symmetric, so x == y and y == x lead to one entry. The 231 here must match the one
  // in ZovKSRPairConstraintI::getHashCode and in ZovKSRNeq.
  ZovTableKey key{x, y, 0, 0};
  return recorded<T>(x->getManager(), ZovSymmetricExprKey(ZovTypeIndexOf<T>(), x, y, 231), key, x, y);
}

void printBound(std::ostream& os, std::int64_t v) { os << v; }

}  // namespace

// Adds one while treating both ends of the range as infinities that stay put: -ZovIntMax gives
// -ZovIntMax, ZovIntMax gives ZovIntMax, and 7 gives 8. The end tests come before the addition, so
// it runs on values strictly between the ends.
std::int64_t ZovSatUp(std::int64_t a) {
  if (a < -(ZovIntMax - 1)) return -ZovIntMax;
  return a >= ZovIntMax ? ZovIntMax : a + 1;
}

// The mirror of ZovSatUp: ZovIntMax stays ZovIntMax rather than dropping by one, -ZovIntMax stays
// as it is, and 7 gives 6.
std::int64_t ZovSatDown(std::int64_t a) {
  if (a > ZovIntMax - 1) return ZovIntMax;
  return a <= -ZovIntMax ? -ZovIntMax : a - 1;
}

// ---------------------------------------------------------------------------------------------
// Pairs

bool ZovKSRPairConstraintI::represents(const void* key) const {
  auto* k = static_cast<const ZovTableKey*>(key);
  // Both orders match, as the symmetric hash requires; with one order alone, y == x would land on
  // the entry of x == y and still be refused.
  return (k->u == x_ && k->v == y_) || (k->u == y_ && k->v == x_);
}

bool ZovKSRPairConstraintI::isSameAs(const ZovKSRConstraintI* other) const {
  ZovTableKey key{x_, y_, 0, 0};
  return other->represents(&key);
}

std::uint64_t ZovKSRPairConstraintI::getHashCode() const { return ZovSymmetricExprKey(getTypeInfo(), x_, y_, 231); }

// The full exchange, used when nothing is known about which side changed. The second setRange
// reads x after the first has narrowed it, so y gets the tighter bounds: with x in {1, 4, 9} and y
// in 2..7, x drops to 4 and y follows to 4 at once.
void ZovPropagateEquality(ZovKSRIntVarI* x, ZovKSRIntVarI* y) {
  x->setRange(y->getMin(), y->getMax());
  y->setRange(x->getMin(), x->getMax());
  // Sizes are read after the bounds have been exchanged, so a domain that has just shrunk can
  // qualify. At or above the limit the value-by-value exchange is skipped and this call aligns
  // bounds alone.
  if (y->getSize() < ZovKSREqConstraint::DomainExchangeLimit) y->setDomain(x);
  if (x->getSize() < ZovKSREqConstraint::DomainExchangeLimit) x->setDomain(y);
}

// The one-way, incremental counterpart of ZovPropagateEquality. Bounds go first, then the gaps
// inside them are removed range by range; an interval has no gaps, so the iterator is not even
// built for it.
void ZovPassHoles(ZovKSRIntVarI* from, ZovKSRIntVarI* to) {
  to->setRange(from->getMin(), from->getMax());
  if (from->isInterval()) return;
  ZovKSRIntVarDeltaIterator holes(from, ZovKSRIntVarDeltaIterator::Holes);
  std::int64_t lo, hi;
  while (holes.nextRange(lo, hi)) to->removeRange(lo, hi);
}

// With a demon per side, an event tells which variable moved, and its changes can be passed to the
// other one alone. Otherwise the constraint itself waits on both variables, and an event from
// either reruns the full exchange.
void ZovKSREqConstraint::post() {
  if (x_->isActive() && y_->isActive()) {
    x_->whenDomain(manager_->make<ZovKSREq_xDemonI>(this, "ZovKSREq_xDemon"));
    y_->whenDomain(manager_->make<ZovKSREq_yDemonI>(this, "ZovKSREq_yDemon"));
  } else {
    x_->whenDomain(this);
    y_->whenDomain(this);
  }
}

void ZovKSREqConstraint::propagate() {
  manager_->getQueue()->noteLinearRun(this);
  ZovPropagateEquality(x_, y_);
}
void ZovKSREqConstraint::propagateX() {
  manager_->getQueue()->noteLinearRun(this);
  ZovPassHoles(x_, y_);
}
void ZovKSREqConstraint::propagateY() {
  manager_->getQueue()->noteLinearRun(this);
  ZovPassHoles(y_, x_);
}

// States x - y = 0 as a linear row: coefficients 1 and -1 with both row bounds at 0.
bool ZovKSREqConstraint::getLinearRow(ZovLinearRow& row) const {
  row.add(x_, 1);
  row.add(y_, -1);
  row.setLower(0);
  row.setUpper(0);
  return true;
}

// Range events are enough for a demon that follows the truth of this constraint, because isFalse
// reads nothing but minima and maxima.
void ZovKSREqConstraint::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenRange(demon);
  y_->whenRange(demon);
}

// The opposite is built straight in the manager's memory and is not entered in the constraint
// table.
ZovKSRConstraintI* ZovKSREqConstraint::makeOpposite() {
  return new (ZovManagerAlloc(sizeof(ZovKSRNeqConstraint), manager_)) ZovKSRNeqConstraint(x_, y_);
}

// A bounds test, so a "no" means "not known to be false": x in {1, 3} and y in {2, 4} share no
// value, yet their bounds overlap and the answer is no.
bool ZovKSREqConstraint::isFalse() const { return x_->getMax() < y_->getMin() || y_->getMax() < x_->getMin(); }

void ZovKSREqConstraint::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "(" << *x_ << " == " << *y_ << ")";
}

// The constraint waits on both variables itself: a demon object for each side would double its
// memory (in a model of millions of disequalities, the largest share of the engine's). A run for
// either side's event leaves the same domains as that side's own routine would.
void ZovKSRNeqConstraint::post() {
  x_->whenValue(this);
  y_->whenValue(this);
}

// With x fixed, removing its value from y decides the pair whichever of them fired: when y is fixed
// too it fails on an equal value and changes nothing on another, so that x loses nothing either.
void ZovKSRNeqConstraint::propagate() {
  if (x_->isFixed())
    y_->removeValue(x_->getValue());
  else if (y_->isFixed())
    x_->removeValue(y_->getValue());
}

void ZovKSRNeqConstraint::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenValue(demon);
  y_->whenValue(demon);
}

ZovKSRConstraintI* ZovKSRNeqConstraint::makeOpposite() {
  return new (ZovManagerAlloc(sizeof(ZovKSREqConstraint), manager_)) ZovKSREqConstraint(x_, y_);
}

// Two different values are still possible until both sides are fixed, which is why metaPostDemon
// asks for value events rather than range events.
bool ZovKSRNeqConstraint::isFalse() const { return x_->isFixed() && y_->isFixed() && x_->getValue() == y_->getValue(); }

void ZovKSRNeqConstraint::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "(" << *x_ << " != " << *y_ << ")";
}

void ZovKSREqRangeConstraint::post() {
  x_->whenRange(this);
  y_->whenRange(this);
}

// Exchanging bounds is complete for domains of at most two values, since such a domain is just its
// minimum and maximum. One run may leave a step open: from x in {1, 5} and y in {0, 5}, y becomes
// 5 while x keeps 1 until the range event of y runs this again.
void ZovKSREqRangeConstraint::propagate() {
  x_->setRange(y_->getMin(), y_->getMax());
  y_->setRange(x_->getMin(), x_->getMax());
}

void ZovKSREqRangeConstraint::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenRange(demon);
  y_->whenRange(demon);
}

ZovKSRConstraintI* ZovKSREqRangeConstraint::makeOpposite() {
  return new (ZovManagerAlloc(sizeof(ZovKSRNeqRangeConstraint), manager_)) ZovKSRNeqRangeConstraint(x_, y_);
}

bool ZovKSREqRangeConstraint::isFalse() const { return x_->getMax() < y_->getMin() || y_->getMax() < x_->getMin(); }

void ZovKSRNeqRangeConstraint::post() {
  x_->whenValue(this);
  y_->whenValue(this);
}

// The second test is not an else: removing a value may have just fixed y. When x is 0 and y is in
// {0, 1}, y becomes 1 and the removal of 1 from x then changes nothing.
void ZovKSRNeqRangeConstraint::propagate() {
  if (x_->isFixed()) y_->removeValue(x_->getValue());
  if (y_->isFixed()) x_->removeValue(y_->getValue());
}

void ZovKSRNeqRangeConstraint::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenValue(demon);
  y_->whenValue(demon);
}

ZovKSRConstraintI* ZovKSRNeqRangeConstraint::makeOpposite() {
  return new (ZovManagerAlloc(sizeof(ZovKSREqRangeConstraint), manager_)) ZovKSREqRangeConstraint(x_, y_);
}

// The two equalities force both variables to one shared value: x's maximum equals y's minimum,
// which is at most y's maximum, which equals x's minimum. All four bounds therefore coincide.
bool ZovKSRNeqRangeConstraint::isFalse() const { return x_->getMax() == y_->getMin() && y_->getMax() == x_->getMin(); }

// ---------------------------------------------------------------------------------------------
// Comparisons with a constant

namespace ZovCompareOps {
// One of four operator policies plugged into ZovCstCompareT. A policy's watch must cover the
// events that can turn its isFalse to true: here a value can leave the middle of the domain, so
// domain events are needed, while the other three get by with range events.
struct EqCst {
  static constexpr std::int64_t kDescriptorKind = 1;
  static ZovKSRIntVarI* booleanExpr(ZovKSRIntVarI* x, std::int64_t a) { return ZovMakeEqualityExpr(x, a); }
  static void reify(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b) { ZovReifyEqCst(x, a, b); }
  static void propagate(ZovKSRIntVarI* x, std::int64_t a) { x->setValue(a); }
  static bool isFalse(const ZovKSRIntVarI* x, std::int64_t a) { return !x->isInDomain(a); }
  static void watch(ZovKSRIntVarI* x, ZovKSRDemonI* d) { x->whenDomain(d); }
  static ZovKSRConstraintI* opposite(ZovKSRIntVarI* x, std::int64_t a, std::int64_t);
  static void print(std::ostream& os, const ZovKSRIntVarI* x, std::int64_t a, bool) {
    os << "(" << *x << " == " << a << ")";
  }
};
struct NeqCst {
  static constexpr std::int64_t kDescriptorKind = 2;
  static ZovKSRIntVarI* booleanExpr(ZovKSRIntVarI* x, std::int64_t a) {
    (void)x;
    (void)a;
    // There is no 0-1 expression to offer for this operator. The null goes out unchanged through
    // makeBooleanExpr, so a caller there has to be ready for it.
    return nullptr;
  }
  static void reify(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b) { ZovReifyNeqCst(x, a, b); }
  static void propagate(ZovKSRIntVarI* x, std::int64_t a) { x->removeValue(a); }
  // Fixing a variable moves at least one of its bounds, so the range events requested by watch
  // also reveal this case.
  static bool isFalse(const ZovKSRIntVarI* x, std::int64_t a) { return x->isFixed() && x->getValue() == a; }
  static void watch(ZovKSRIntVarI* x, ZovKSRDemonI* d) { x->whenRange(d); }
  static ZovKSRConstraintI* opposite(ZovKSRIntVarI* x, std::int64_t a, std::int64_t);
  static void print(std::ostream& os, const ZovKSRIntVarI* x, std::int64_t a, bool) {
    os << "(" << *x << " != " << a << ")";
  }
};
struct LeCst {
  static constexpr std::int64_t kDescriptorKind = 5;
  static ZovKSRIntVarI* booleanExpr(ZovKSRIntVarI* x, std::int64_t a) {
    (void)x;
    (void)a;
    return nullptr;
  }
  static void reify(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b) { ZovLinkLeCst(x, a, b); }
  static void propagate(ZovKSRIntVarI* x, std::int64_t a) { x->setMax(a); }
  static bool isFalse(const ZovKSRIntVarI* x, std::int64_t a) { return x->getMin() > a; }
  static void watch(ZovKSRIntVarI* x, ZovKSRDemonI* d) { x->whenRange(d); }
  static ZovKSRConstraintI* opposite(ZovKSRIntVarI* x, std::int64_t a, std::int64_t constantFirst);
  static void print(std::ostream& os, const ZovKSRIntVarI* x, std::int64_t a, bool constantFirst) {
    // The flag tells how the comparison was written, not what it means: with a at 5 the same
    // constraint prints as "(5 >= x)" or "(x <= 5)".
    if (constantFirst)
      os << "(" << a << " >= " << *x << ")";
    else
      os << "(" << *x << " <= " << a << ")";
  }
};
struct GeCst {
  static constexpr std::int64_t kDescriptorKind = 3;
  static ZovKSRIntVarI* booleanExpr(ZovKSRIntVarI* x, std::int64_t a) {
    (void)x;
    (void)a;
    return nullptr;
  }
  static void reify(ZovKSRIntVarI* x, std::int64_t a, ZovKSRIntVarI* b) { ZovLinkGeCst(x, a, b); }
  static void propagate(ZovKSRIntVarI* x, std::int64_t a) { x->setMin(a); }
  static bool isFalse(const ZovKSRIntVarI* x, std::int64_t a) { return x->getMax() < a; }
  static void watch(ZovKSRIntVarI* x, ZovKSRDemonI* d) { x->whenRange(d); }
  static ZovKSRConstraintI* opposite(ZovKSRIntVarI* x, std::int64_t a, std::int64_t constantFirst);
  static void print(std::ostream& os, const ZovKSRIntVarI* x, std::int64_t a, bool constantFirst) {
    if (constantFirst)
      os << "(" << a << " <= " << *x << ")";
    else
      os << "(" << *x << " >= " << a << ")";
  }
};

// Builds a comparison outside the constraint table. The opposites below use it, so asking twice
// for an opposite through these functions makes two objects.
template <class T>
ZovKSRConstraintI* makeCst(ZovKSRIntVarI* x, std::int64_t a, std::int64_t constantFirst) {
  return new (ZovManagerAlloc(sizeof(T), x->getManager())) T(x, a, constantFirst);
}

ZovKSRConstraintI* EqCst::opposite(ZovKSRIntVarI* x, std::int64_t a, std::int64_t) {
  return makeCst<ZovKSRNeqCstConstraint>(x, a, 0);
}
ZovKSRConstraintI* NeqCst::opposite(ZovKSRIntVarI* x, std::int64_t a, std::int64_t) {
  return makeCst<ZovKSREqCstConstraint>(x, a, 0);
}
// Over the integers, the opposite of x <= 5 is x >= 6, hence the shift by one. Flipping the flag
// also flips the printed side: "(x <= 5)" turns into "(6 <= x)".
ZovKSRConstraintI* LeCst::opposite(ZovKSRIntVarI* x, std::int64_t a, std::int64_t constantFirst) {
  return makeCst<ZovKSRGeCstConstraint>(x, a + 1, !constantFirst);
}
// The reverse shift: the opposite of x >= 6 is x <= 5, so taking the opposite twice returns to the
// same constant and the same printed order.
ZovKSRConstraintI* GeCst::opposite(ZovKSRIntVarI* x, std::int64_t a, std::int64_t constantFirst) {
  return makeCst<ZovKSRLeCstConstraint>(x, a - 1, !constantFirst);
}
}  // namespace ZovCompareOps

template <class Op>
bool ZovCstCompareT<Op>::represents(const void* key) const {
  auto* k = static_cast<const ZovTableKey*>(key);
  // The operator is not part of this test; the type index handed to the table search is what tells
  // x <= 5 from x >= 5.
  return k->u == expr_ && k->c == a_;
}

template <class Op>
bool ZovCstCompareT<Op>::isSameAs(const ZovKSRConstraintI* other) const {
  ZovTableKey key{expr_, nullptr, a_, 0};
  return other->represents(&key);
}

template <class Op>
std::uint64_t ZovCstCompareT<Op>::getHashCode() const {
  return ZovUnaryExprKey(getTypeInfo(), expr_, a_);
}

template <class Op>
ZovKSRIntVarI* ZovCstCompareT<Op>::makeBooleanExpr() {
  return Op::booleanExpr(var(), a_);
}

template <class Op>
void ZovCstCompareT<Op>::describe(ZovConstraintDescriptor& record) {
  // The record is reset first so that fields not set below hold their defaults rather than data
  // from an earlier use.
  record = ZovConstraintDescriptor{};
  record.kind = Op::kDescriptorKind;
  record.expr = var();
  record.value = a_;
}

// Posted as a decision, the comparison is recorded as its variable, operator and constant (the
// descriptor kinds are the decision kinds).
template <class Op>
void ZovCstCompareT<Op>::recordDecision() {
  if (ZovDecisionRecord* record = manager_->getDecisionRecord())
    ZovDecision::initVar(*record, Op::kDescriptorKind, var(), a_);
}

template <class Op>
void ZovCstCompareT<Op>::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    Op::print(os, var(), a_, constantFirst_ != 0);
}

template <class Op>
void ZovCstCompareT<Op>::reifyWith(ZovKSRIntVarI* b) {
  b->setName(getName());
  Op::reify(var(), a_, b);
}

// The template's members are defined in this source file, so the instantiations here are what
// other files link against. A new operator policy needs its own line.
template class ZovCstCompareT<ZovCompareOps::EqCst>;
template class ZovCstCompareT<ZovCompareOps::NeqCst>;
template class ZovCstCompareT<ZovCompareOps::LeCst>;
template class ZovCstCompareT<ZovCompareOps::GeCst>;

// ---------------------------------------------------------------------------------------------
// Ranges and offsets

bool ZovRangeI::isFalse() const {
  ZovKSRIntVarI* x = var();
  // The next value after lo - 1 is the first one at or above lo, so a gap over the whole range is
  // seen too: for 3..5 and the domain {1, 2, 8}, it is 8, which is above 5. The maximum is tested
  // first because a domain entirely below lo has no such value, and getNextValue then hands back
  // its argument.
  return x->getMax() < lo_ || x->getNextValue(lo_ - 1) > hi_;
}

ZovKSRConstraintI* ZovRangeI::makeOpposite() { return manager_->make<ZovNotRangeI>(var(), lo_, hi_); }

void ZovRangeI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  os << "(";
  printBound(os, lo_);
  os << " <= " << *expr_ << " <= ";
  printBound(os, hi_);
  os << ") ";
}

ZovKSRConstraintI* ZovNotRangeI::makeOpposite() { return manager_->make<ZovRangeI>(x_, lo_, hi_); }

void ZovNotRangeI::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "(" << *x_ << " not in [" << lo_ << ".." << hi_ << "]) ";
}

void ZovKSRLeOffsetI::post() {
  x_->whenRange(this);
  y_->whenRange(this);
}

// The variables' bounds and k are values, not infinities: each bound moves exactly (x = y = the
// largest integer does not satisfy x <= y - 1). A bound beyond the range on its own side has no
// value to take; on the other side it bounds nothing.
void ZovKSRLeOffsetI::propagate() {
  manager_->getQueue()->noteLinearRun(this);
  // Narrows x <= y + k in 128 bits, where the sums cannot overflow. With x in 0..10, y in 0..7 and
  // k = -1, high is 6 and low is 1, giving x at most 6 and y at least 1. One pass is enough:
  // lowering x's maximum and raising y's minimum touch neither of the bounds read here.
  const __int128 high = static_cast<__int128>(y_->getMax()) + k_;
  const __int128 low = static_cast<__int128>(x_->getMin()) - k_;
  // This check has to precede the casts: min caps high from above and max caps low from below, so
  // nothing after this line guards their other ends.
  ZovSat::failBeyond(manager_, low, high);
  x_->setMax(static_cast<std::int64_t>(std::min<__int128>(high, ZovIntMax)));
  y_->setMin(static_cast<std::int64_t>(std::max<__int128>(low, -ZovIntMax)));
}

bool ZovKSRLeOffsetI::getLinearRow(ZovLinearRow& row) const {
  row.add(x_, 1);
  row.add(y_, -1);
  // Just the upper side is set, since x - y <= k says nothing about how far x may lie below y.
  row.setUpper(k_);
  return true;
}

bool ZovKSRLeOffsetI::isFalse() const { return static_cast<__int128>(y_->getMax()) + k_ < x_->getMin(); }

void ZovKSRLeOffsetI::metaPostDemon(ZovKSRDemonI* demon) {
  x_->whenRange(demon);
  y_->whenRange(demon);
}

ZovKSRConstraintI* ZovKSRLeOffsetI::makeOpposite() {
  // The opposite of x <= y + k is x >= y + k + 1, that is y <= x - k - 1. For k = 0 this gives y
  // <= x - 1, stored with the operands swapped and printed as "(-1 + x >= y)".
  return new (ZovManagerAlloc(sizeof(ZovKSRLeOffsetI), manager_)) ZovKSRLeOffsetI(y_, x_, -k_ - 1, !reversed_);
}

bool ZovKSRLeOffsetI::represents(const void* key) const {
  auto* k = static_cast<const ZovTableKey*>(key);
  return k->u == x_ && k->v == y_ && k->c == k_;
}

bool ZovKSRLeOffsetI::isSameAs(const ZovKSRConstraintI* other) const {
  ZovTableKey key{x_, y_, k_, 0};
  return other->represents(&key);
}

std::uint64_t ZovKSRLeOffsetI::getHashCode() const { return offsetKey(getTypeInfo(), x_, y_, k_); }

void ZovKSRLeOffsetI::display(std::ostream& os) const {
  if (getName()) {
    os << getName();
    return;
  }
  if (reversed_) {
    os << "(";
    if (k_ != 0) os << k_ << " + ";
    os << *y_ << " >= " << *x_ << ")";
  } else {
    os << "(" << *x_ << " <= " << *y_;
    if (k_ != 0) os << " + " << k_;
    os << ")";
  }
}

// ---------------------------------------------------------------------------------------------
// Equal or escape

ZovKSREqOrEscapeConstraint::ZovKSREqOrEscapeConstraint(ZovKSRIntVarI* x, ZovKSRIntVarI* y, std::int64_t e)
    : ZovKSRConstraintI(x->getManager()),
      x_(x),
      y_(y),
      e_(e),
      demons_(static_cast<ZovKSRDemonI**>(x->getManager()->alloc(2 * sizeof(ZovKSRDemonI*)))) {}

// The demon slots double as a record of how the constraint was posted: null slots mean that it
// waits on the variables itself. handOver reads them, so posting has to come first.
void ZovKSREqOrEscapeConstraint::post() {
  if (x_->isActive() && y_->isActive()) {
    demons_[0] = manager_->make<ZovKSREqOrEscape_xDemonI>(this, "ZovKSREqOrEscape_xDemon");
    demons_[1] = manager_->make<ZovKSREqOrEscape_yDemonI>(this, "ZovKSREqOrEscape_yDemon");
    x_->whenDomain(demons_[0]);
    y_->whenDomain(demons_[1]);
  } else {
    demons_[0] = demons_[1] = nullptr;
    x_->whenDomain(this);
    y_->whenDomain(this);
  }
}

// Called once y has lost e, when plain equality is all that remains. The old subscriptions are
// switched off before ZovKSREqConstraint takes over, otherwise both would keep reacting to the
// same events.
void ZovKSREqOrEscapeConstraint::handOver() {
  if (demons_[0]) {
    manager_->deactivateDemon(demons_[0]);
    manager_->deactivateDemon(demons_[1]);
  } else {
    manager_->deactivateDemon(this);
  }
  manager_->add(new (ZovManagerAlloc(sizeof(ZovKSREqConstraint), manager_)) ZovKSREqConstraint(x_, y_));
}

void ZovKSREqOrEscapeConstraint::propagate() {
  if (!y_->isInDomain(e_)) {
    handOver();
    return;
  }
  // Removes from y what x cannot match, sparing e. With x in {1, 2}, y in {1, 3, 9} and e = 9, y
  // loses 3; x keeps 2, because y may still escape to 9. As e stays in y, the walk cannot empty
  // the domain.
  std::int64_t v = y_->getMin();
  for (;;) {
    if (v != e_ && !x_->isInDomain(v)) y_->removeValue(v);
    std::int64_t next = y_->getNextValue(v);
    // getNextValue returns its argument when no larger value is left, and that ends the walk; this
    // also holds if v has just been removed.
    if (next == v) break;
    v = next;
  }
}

void ZovKSREqOrEscapeConstraint::propagateX() {
  if (!y_->isInDomain(e_)) return;
  std::int64_t lo = x_->getMin(), hi = x_->getMax();
  // y may hold the range of x plus e. When e lies outside that range, y is first cut to the span
  // covering both and then loses the gap: x in 5..8 with e = 0 cuts y to 0..8 and removes 1..4.
  // The inner test skips an empty gap, as with e = 4.
  if (e_ < lo) {
    y_->setRange(e_, hi);
    if (e_ + 1 <= lo - 1) y_->removeRange(e_ + 1, lo - 1);
  } else if (e_ > hi) {
    y_->setRange(lo, e_);
    if (hi + 1 <= e_ - 1) y_->removeRange(hi + 1, e_ - 1);
  } else {
    y_->setRange(lo, hi);
  }
  if (x_->isInterval()) return;
  ZovKSRIntVarDeltaIterator holes(x_, ZovKSRIntVarDeltaIterator::Holes);
  std::int64_t v;
  // Gaps outside lo..hi were dealt with by the range steps above, and e has to survive even when x
  // has lost it.
  while (holes.next(v))
    if (v >= lo && v <= hi && v != e_) y_->removeValue(v);
}

void ZovKSREqOrEscapeConstraint::propagateY() {
  // While y can still be e, a change in y proves nothing about x, so x is left alone until the
  // escape is gone.
  if (!y_->isInDomain(e_)) handOver();
}

void ZovKSREqOrEscapeConstraint::display(std::ostream& os) const {
  if (getName())
    os << getName();
  else
    os << "(" << *x_ << " == " << *y_ << ") or (" << *y_ << " == " << e_ << ")";
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRConstraintI* ZovKSREq(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  // The cheap answers come first: the same object, a fixed side, then disjoint bounds. After
  // these, either expression may supply a special constraint of its own, x being asked before y,
  // and variables are requested last.
  if (x == y) return trueConstraint(m);
  if (x->isFixed()) return ZovKSREqCst(y, x->getMin());
  if (y->isFixed()) return ZovKSREqCst(x, y->getMin());
  if (x->getMin() > y->getMax() || y->getMin() > x->getMax()) return falseConstraint(m);
  if (ZovKSRConstraintI* special = x->makeEqualConstraint(y)) return special;
  if (ZovKSRConstraintI* special = y->makeEqualConstraint(x)) return special;
  ZovKSRIntVarI* vx = x->getIntVar();
  ZovKSRIntVarI* vy = y->getIntVar();
  // With at most two values on both sides, equal bounds already mean equal domains, so the lighter
  // range version suffices. It is built anew on each request, without going through the constraint
  // table.
  if (vx->getSize() <= 2 && vy->getSize() <= 2)
    return new (ZovManagerAlloc(sizeof(ZovKSREqRangeConstraint), m)) ZovKSREqRangeConstraint(vx, vy);
  return recordedPair<ZovKSREqConstraint>(vx, vy);
}

ZovKSRConstraintI* ZovKSREqCst(ZovKSRIntExpI* x, std::int64_t a) {
  if (!x->isVar()) return ZovKSRCstExpressionEq(x, a);
  return recordedCst<ZovKSREqCstConstraint>(x, a);
}

ZovKSRConstraintI* ZovKSRNeq(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  if (x == y) return falseConstraint(m);
  if (x->isFixed()) return ZovKSRNeqCst(y, x->getMin());
  if (y->isFixed()) return ZovKSRNeqCst(x, y->getMin());
  if (x->getMax() < y->getMin() || y->getMax() < x->getMin()) return trueConstraint(m);
  ZovTableKey key{x, y, 0, 0};
  std::uint64_t hash = ZovSymmetricExprKey(ZovTypeIndexOf<ZovKSRNeqConstraint>(), x, y, 231);
  return recorded<ZovKSRNeqConstraint>(m, hash, key, x->getIntVar(), y->getIntVar());
}

ZovKSRConstraintI* ZovKSRNeqCst(ZovKSRIntExpI* x, std::int64_t a) {
  if (!x->isVar()) return ZovKSRCstExpressionNEq(x, a);
  return recordedCst<ZovKSRNeqCstConstraint>(x, a);
}

ZovKSRConstraintI* ZovKSRLe(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  if (x == y) return trueConstraint(m);
  if (x->isFixed()) return ZovKSRLeCst(x->getMin(), y);
  if (y->isFixed()) return ZovKSRLeCst(x, y->getMin());
  if (x->getMax() <= y->getMin()) return trueConstraint(m);
  if (x->getMin() > y->getMax()) return falseConstraint(m);
  return recordedOffset(x, y, 0, 0);
}

ZovKSRConstraintI* ZovKSRGe(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  if (x == y) return trueConstraint(m);
  if (x->isFixed()) return ZovKSRGeCst(x->getMin(), y);
  if (y->isFixed()) return ZovKSRGeCst(x, y->getMin());
  if (x->getMin() >= y->getMax()) return trueConstraint(m);
  if (x->getMax() < y->getMin()) return falseConstraint(m);
  // x >= y is stored as y <= x, with the flag set so that it prints in the order it was written.
  return recordedOffset(y, x, 0, 1);
}

ZovKSRConstraintI* ZovKSRGt(ZovKSRIntExpI* x, ZovKSRIntExpI* y) {
  ZovManagerI* m = x->getManager();
  if (x == y) return falseConstraint(m);
  // A fixed side is a value, also at an end of the range, where the constant makers saturate as
  // for an infinity (x fixed at L above y kept y = L, and x above y fixed at -L kept x = -L).
  if (x->isFixed()) return ZovKSRGtValue(x->getMin(), y);
  if (y->isFixed()) return ZovKSRGtValue(x, y->getMin());
  if (x->getMin() > y->getMax()) return trueConstraint(m);
  if (x->getMax() <= y->getMin()) return falseConstraint(m);
  // Strictness becomes an offset: x > y is y <= x - 1 over the integers.
  return recordedOffset(y, x, -1, 1);
}

ZovKSRConstraintI* ZovKSRGtValue(std::int64_t v, ZovKSRIntExpI* y) {
  // v > y becomes y <= v - 1, so 5 > y gives y <= 4. Nothing lies below -ZovIntMax, so at that end
  // the answer is the false constraint and the subtraction is not reached.
  return v <= -ZovIntMax ? falseConstraint(y->getManager()) : ZovKSRLeCst(y, v - 1);
}

ZovKSRConstraintI* ZovKSRGtValue(ZovKSRIntExpI* x, std::int64_t v) {
  return v >= ZovIntMax ? falseConstraint(x->getManager()) : ZovKSRGeCst(x, v + 1);
}

ZovKSRConstraintI* ZovKSRLeCst(ZovKSRIntExpI* x, std::int64_t a) { return recordedCst<ZovKSRLeCstConstraint>(x, a); }
// a <= x is the same as x >= a, so the operator class changes along with the side; the 1 keeps the
// constant first when printed.
ZovKSRConstraintI* ZovKSRLeCst(std::int64_t a, ZovKSRIntExpI* x) { return recordedCst<ZovKSRGeCstConstraint>(x, a, 1); }
ZovKSRConstraintI* ZovKSRGeCst(ZovKSRIntExpI* x, std::int64_t a) { return recordedCst<ZovKSRGeCstConstraint>(x, a); }
ZovKSRConstraintI* ZovKSRGeCst(std::int64_t a, ZovKSRIntExpI* x) { return recordedCst<ZovKSRLeCstConstraint>(x, a, 1); }

// Unlike the comparisons with one constant, ranges are not shared: two equal requests give two
// constraints.
ZovKSRConstraintI* ZovKSRRange(ZovKSRIntExpI* x, std::int64_t lo, std::int64_t hi) {
  return x->getManager()->make<ZovRangeI>(x->getIntVar(), lo, hi);
}

ZovKSRConstraintI* ZovKSRNotRange(ZovKSRIntExpI* x, std::int64_t lo, std::int64_t hi) {
  return x->getManager()->make<ZovNotRangeI>(x->getIntVar(), lo, hi);
}

ZovKSRConstraintI* ZovKSREqOrEscape(ZovKSRIntExpI* x, ZovKSRIntExpI* y, std::int64_t e) {
  return x->getManager()->make<ZovKSREqOrEscapeConstraint>(x->getIntVar(), y->getIntVar(), e);
}

// The copy starts from v's bounds and name alone; gaps inside v's domain reach it through the
// equality, which is added to the manager before the copy is returned.
ZovKSRIntVarI* ZovKSRTiedCopy(ZovKSRIntVarI* v) {
  ZovManagerI* m = v->getManager();
  ZovKSRIntVarI* copy = ZovKSRIntVar(m, v->getMin(), v->getMax(), v->getName()).getImpl();
  m->add(ZovKSREq(copy, v));
  return copy;
}

// Gives back v itself when it owns its domain or is fixed, so a caller must not assume that the
// result is a new variable.
ZovKSRIntVarI* ZovKSROwnDomainVar(ZovKSRIntVarI* v) { return v->ownsDomain() || v->isFixed() ? v : ZovKSRTiedCopy(v); }
