/*
 * Presents the truth of x == c as a 0/1 variable b, and posts equality or disequality with a
 * constant on computed expressions. b keeps no domain of its own: its state is read from x, making
 * it 1 fixes x to c, and making it 0 removes c from x. While b is open, a constraint attaches a
 * demon to x that wakes b's listeners once x decides it. The expression constraints work on bounds
 * alone, and each can build the other as its opposite.
 */
#include "zovp/vars/eq_expr.h"

#include <new>

#include "zovp/kernel/linear_row.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/binary_var.h"
#include "zovp/vars/int_set.h"

namespace {
// Wakes b's demons once, when a change of x decides b; deactivated until backtracking.
class EqSubDemonI : public ZovKSRDemonI {
public:
  explicit EqSubDemonI(ZovKSREqConstraintExpr* expr) : ZovKSRDemonI(expr->getManager()), expr_(expr) {}
  void propagate() override {
    if (!expr_->isDecided()) return;
    manager_->deactivateDemon(this);
    expr_->getHandler()->push();
  }

private:
  ZovKSREqConstraintExpr* expr_;
};

// Posts the watcher of an open b.
class EqDelayerI : public ZovKSRConstraintI {
public:
  explicit EqDelayerI(ZovKSREqConstraintExpr* expr) : ZovKSRConstraintI(expr->getManager()), expr_(expr) {}
  // The watcher listens to domain changes, not just bounds, because b also becomes 0 when c is
  // removed from the middle of x.
  void post() override {
    if (expr_->isDecided()) return;
    expr_->getVar()->whenDomain(manager_->make<EqSubDemonI>(expr_));
  }
  void propagate() override {}

private:
  ZovKSREqConstraintExpr* expr_;
};
}  // namespace

ZovKSREqConstraintExpr::ZovKSREqConstraintExpr(ZovKSRIntVarI* x, std::int64_t c)
    : ZovKSRIntVarI(x->getManager()), x_(x), c_(c), handler_(x->getManager(), this) {}

// A b that is already decided gets no watcher, since no later change of x could decide it.
ZovKSREqConstraintExpr* ZovMakeEqualityExpr(ZovKSRIntVarI* x, std::int64_t c) {
  ZovManagerI* m = x->getManager();
  auto* b = m->make<ZovKSREqConstraintExpr>(x, c);
  if (!b->isDecided()) m->add(m->make<EqDelayerI>(b));
  return b;
}

void ZovKSREqConstraintExpr::attach(ZovKSRDemonI* demon) { handler_.attach(demon); }

void ZovKSREqConstraintExpr::setValue(std::int64_t v) {
  if (v == 1)
    x_->setValue(c_);
  else if (v == 0)
    x_->removeValue(c_);
  else
    manager_->fail();
}

// A minimum of 0 or less asks nothing of a 0/1 variable, 1 forces x to c, and anything higher
// cannot be met.
void ZovKSREqConstraintExpr::setMin(std::int64_t v) {
  if (v == 1)
    x_->setValue(c_);
  else if (v > 1)
    manager_->fail();
}

void ZovKSREqConstraintExpr::setMax(std::int64_t v) {
  if (v == 0)
    x_->removeValue(c_);
  else if (v < 0)
    manager_->fail();
}

// Empty ranges and ranges that miss both 0 and 1 fail first. After that, a is at most 1 and d at
// least 0, so -3..0 removes c from x and 0..5 changes nothing.
void ZovKSREqConstraintExpr::setRange(std::int64_t a, std::int64_t d) {
  if (d < a || a > 1 || d < 0) manager_->fail();
  if (a == 1)
    x_->setValue(c_);
  else if (d == 0)
    x_->removeValue(c_);
}

// From 0 the next value is 1 as long as x still contains c; otherwise v itself comes back, which
// marks the end of the walk.
std::int64_t ZovKSREqConstraintExpr::getNextValue(std::int64_t v) const {
  if (v < 0) return getMin();
  if (v == 0) return contains() ? 1 : 0;
  return v;
}

std::int64_t ZovKSREqConstraintExpr::getPreviousValue(std::int64_t v) const {
  if (v > 1) return getMax();
  if (v == 1) return fixedToC() ? 1 : 0;
  return v;
}

void ZovKSREqConstraintExpr::removeValue(std::int64_t v) {
  if (v == 0)
    x_->setValue(c_);
  else if (v == 1)
    x_->removeValue(c_);
}

// Covering both 0 and 1 fails, as in -2..4. A range such as -3..0 takes away 0 and so fixes x to
// c, while one that ends below 0 or starts above 1 has no effect.
void ZovKSREqConstraintExpr::removeRange(std::int64_t a, std::int64_t d) {
  if (d < a) return;
  if (a == 1) {
    x_->removeValue(c_);
  } else if (a <= 0) {
    if (d >= 1)
      manager_->fail();
    else if (d == 0)
      x_->setValue(c_);
  }
}

// The list is scanned before x is touched. If it holds both 0 and 1, x is fixed to c and then
// loses c, which is how the failure arises.
void ZovKSREqConstraintExpr::removeValues(const std::int64_t* values, std::int64_t n) {
  bool zero = false, one = false;
  for (std::int64_t i = 0; i < n; ++i) {
    zero = zero || values[i] == 0;
    one = one || values[i] == 1;
  }
  if (zero) x_->setValue(c_);
  if (one) x_->removeValue(c_);
}

void ZovKSREqConstraintExpr::removeValues(const ZovKSRIntSetI* set) {
  if (set->containsValue(0)) x_->setValue(c_);
  if (set->containsValue(1)) x_->removeValue(c_);
}

// Takes which of the two values may stay. With neither allowed, both calls run and the second
// fails on the value just fixed.
void ZovKSREqConstraintExpr::keep(bool zero, bool one) {
  if (!zero) x_->setValue(c_);
  if (!one) x_->removeValue(c_);
}

void ZovKSREqConstraintExpr::setDomain(const std::int64_t* values, std::int64_t n) {
  bool zero = false, one = false;
  for (std::int64_t i = 0; i < n; ++i) {
    zero = zero || values[i] == 0;
    one = one || values[i] == 1;
  }
  keep(zero, one);
}

void ZovKSREqConstraintExpr::setDomain(const ZovKSRIntSetI* set) { keep(set->containsValue(0), set->containsValue(1)); }

void ZovKSREqConstraintExpr::setDomain(const ZovKSRIntVarI* e) { keep(e->isInDomain(0), e->isInDomain(1)); }

ZovDomainIndexerI* ZovKSREqConstraintExpr::makeIndexer() const {
  return manager_->make<ZovKSRRangeIndexerI>(getMin(), getMax());
}

// A decided b has lost exactly one value: 0 if x still contains c, otherwise 1. An open b has lost
// none.
ZovDeltaIteratorI* ZovKSREqConstraintExpr::makeDeltaIterator(void* memory) const {
  if (!memory) return nullptr;
  if (!isDecided()) return new (memory) ZovEmptyDeltaIterator();
  return new (memory) ZovBinaryVarIDeltaIterator(contains() ? 0 : 1);
}

ZovDeltaIteratorI* ZovKSREqConstraintExpr::makeHoleIterator(void* memory) const {
  return memory ? new (memory) ZovEmptyDeltaIterator() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Equality and disequality with a constant on computed expressions

namespace {
class AwakenVarCstDemonI : public ZovKSRDemonI {
public:
  // The expression's kind is looked up once: the demon runs at every event of the expression.
  AwakenVarCstDemonI(ZovKSRConstraintI* owner, ZovKSRIntExpI* e, std::int64_t c)
      : ZovKSRDemonI(e->getManager(), owner), e_(e), real_(dynamic_cast<ZovRealIntExpI*>(e)), c_(c) {}
  void propagate() override {
    manager_->getQueue()->noteLinearRun(static_cast<ZovKSRConstraintI*>(data_));
    // If the expression already has a variable made for it, that one is narrowed first and the
    // expression after it.
    if (real_)
      if (ZovKSRIntVarI* v = real_->getIntVarIfMade()) v->setRange(c_, c_);
    e_->setRange(c_, c_);
  }

private:
  ZovKSRIntExpI* e_;
  ZovRealIntExpI* real_;
  std::int64_t c_;
};
}  // namespace

void ZovCstExpressionEqConstraintI::post() { e_->whenEvent(manager_->make<AwakenVarCstDemonI>(this, e_, c_)); }

void ZovCstExpressionEqConstraintI::propagate() {
  manager_->getQueue()->noteLinearRun(this);
  e_->setRange(c_, c_);
}

// Equality becomes a row with coefficient 1 and both limits at c.
bool ZovCstExpressionEqConstraintI::getLinearRow(ZovLinearRow& row) const {
  row.add(e_, 1);
  row.setLower(c_);
  row.setUpper(c_);
  return true;
}

ZovKSRConstraintI* ZovCstExpressionEqConstraintI::makeOpposite() {
  return manager_->make<ZovCstExpressionNEqConstraintI>(e_, c_);
}

namespace {
// The truth of e == c (equal) or e != c from the expression's bounds, read once: each constraint is
// the other's opposite, so one of them is false when the bounds exclude c or are both c.
int expressionTruth(ZovKSRConstraintI* k, const ZovKSRIntExpI* e, std::int64_t c, bool equal) {
  const std::int64_t lo = e->getMin(), hi = e->getMax();
  const bool equalFalse = c < lo || c > hi;
  const bool unequalFalse = lo == c && hi == c;
  if (equal ? equalFalse : unequalFalse) return -1;
  return (equal ? unequalFalse : equalFalse) && k->getOpposite() ? 1 : 0;
}
}  // namespace

int ZovCstExpressionEqConstraintI::getDecidedTruth() { return expressionTruth(this, e_, c_, true); }

// Acts when c sits on a bound: with e in 3..8 and c = 3 the minimum becomes 4. A c strictly inside
// is left alone, since setRange cannot express a hole. When both bounds equal c, the first call
// asks for a range above the maximum, and that is the failure.
void ZovCstExpressionNEqConstraintI::propagate() {
  if (e_->getMin() == c_) e_->setRange(c_ + 1, INT64_MAX);
  if (e_->getMax() == c_) e_->setRange(-INT64_MAX, c_ - 1);
}

ZovKSRConstraintI* ZovCstExpressionNEqConstraintI::makeOpposite() {
  return manager_->make<ZovCstExpressionEqConstraintI>(e_, c_);
}

int ZovCstExpressionNEqConstraintI::getDecidedTruth() { return expressionTruth(this, e_, c_, false); }

ZovKSRConstraintI* ZovKSRCstExpressionEq(ZovKSRIntExpI* e, std::int64_t c) {
  return e->getManager()->make<ZovCstExpressionEqConstraintI>(e, c);
}

ZovKSRConstraintI* ZovKSRCstExpressionNEq(ZovKSRIntExpI* e, std::int64_t c) {
  return e->getManager()->make<ZovCstExpressionNEqConstraintI>(e, c);
}
