// The 0-1 value of x == c as a view of x with a handler of its own, and the equality and disequality
// with a constant on computed expressions.
#pragma once

#include <cstdint>

#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/int_var.h"

// b = [x = c]: 1 when x is fixed to c, 0 when c left x's domain, open otherwise. b's demons are woken
// once, when a change of x decides b.
class ZovKSREqConstraintExpr final : public ZovKSRIntVarI {
public:
  ZovKSREqConstraintExpr(ZovKSRIntVarI* x, std::int64_t c);
  // Answers with the index of the general integer expression, so a test on the type index does not
  // single out this view.
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIntExpI>(); }
  void display(std::ostream&) const override {}
  ZovKSRIntVarI* getVar() const { return x_; }
  std::int64_t getConstant() const { return c_; }
  bool contains() const { return x_->isInDomain(c_); }
  // With min <= max, both tests hold only when the two bounds equal c.
  bool fixedToC() const { return x_->getMin() >= c_ && x_->getMax() <= c_; }
  bool isDecided() const { return !contains() || fixedToC(); }
  ZovKSRSimpleEventHandlerI* getHandler() { return &handler_; }

  bool isFixed() const override { return isDecided(); }
  // Meaningful only once b is decided: with x in 1 to 5 and c = 3 it gives 1, just as getMax does.
  std::int64_t getValue() const override { return contains() ? 1 : 0; }
  std::int64_t getSize() const override { return isDecided() ? 1 : 2; }
  // Nothing is stored for b; its bounds follow x. For c = 3, x in 1 to 5 gives 0 to 1, removing 3
  // from x gives 0 to 0, and fixing x to 3 gives 1 to 1.
  std::int64_t getMin() const override { return fixedToC() ? 1 : 0; }
  std::int64_t getMax() const override { return contains() ? 1 : 0; }
  void setValue(std::int64_t v) override;
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  void setRange(std::int64_t a, std::int64_t d) override;
  bool isProcessing() const override { return handler_.isProcessing(); }
  // Asks x and not the view's own handler, since b has no domain of its own and changes only
  // through x.
  bool isIdle() const override { return x_->isIdle(); }
  // Holds in every state, as {0}, {1} and {0, 1} have no holes.
  bool isInterval() const override { return true; }
  bool isInDomain(std::int64_t v) const override { return v == 1 ? contains() : (v == 0 ? !fixedToC() : false); }
  std::int64_t getNextValue(std::int64_t v) const override;
  std::int64_t getPreviousValue(std::int64_t v) const override;
  // A constant is enough for this and the old bounds below: b's demons wake only when b is
  // decided, and before that it was open with both values.
  std::int64_t getSizeBefore() const override { return 2; }
  std::int64_t getOldMin() const override { return 0; }
  std::int64_t getOldMax() const override { return 1; }
  std::int64_t getPreviousMin() const override { return 0; }
  std::int64_t getPreviousMax() const override { return 1; }
  // Deciding b moves exactly one bound by 1: fixing x to c lifts the minimum from 0 to 1, and
  // losing c lowers the maximum from 1 to 0.
  std::int64_t getMinDelta() const override { return fixedToC() ? 1 : 0; }
  std::int64_t getMaxDelta() const override { return contains() ? 0 : 1; }
  // The lost value is the opposite of the result: 0 when x is fixed to c, 1 when c has left x.
  // While b is open neither is lost.
  bool isInDelta(std::int64_t v) const override { return v == 0 ? fixedToC() : (v == 1 ? !contains() : false); }
  bool wasInDomain(std::int64_t v) const override { return isInDelta(v); }
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override;
  void removeRange(std::int64_t a, std::int64_t d) override;
  // Value, range and domain events coincide for a 0-1 variable, because losing either value moves
  // a bound and fixes it. One attachment therefore serves all three.
  void whenValue(ZovKSRDemonI* demon) override { attach(demon); }
  void whenRange(ZovKSRDemonI* demon) override { attach(demon); }
  void whenDomain(ZovKSRDemonI* demon) override { attach(demon); }
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;
  // Callbacks are kept by x, so an entry added through this view is also found and removed through
  // x.
  void addCallback(const ZovCallbackEntry& entry) override { x_->addCallback(entry); }
  bool hasCallback(const ZovCallbackEntry& entry) const override { return x_->hasCallback(entry); }
  void removeCallback(const ZovCallbackEntry& entry) override { x_->removeCallback(entry); }
  void removeCallbackIfPresent(const ZovCallbackEntry& entry) override { x_->removeCallbackIfPresent(entry); }
  // Does nothing because the entries belong to x; releasing them here would also drop those added
  // to x directly.
  void releaseCallbacks() override {}

private:
  void attach(ZovKSRDemonI* demon);
  // The rule of setDomain and removeValues: 0 not kept fixes x to c, 1 not kept removes c.
  void keep(bool zero, bool one);
  ZovKSRIntVarI* x_;
  std::int64_t c_;
  // Held by value, so the pointer from getHandler is valid only as long as this view.
  ZovKSRSimpleEventHandlerI handler_;
};

// The equality expression of x and c (x.makeEqualityExpr (c)).
ZovKSREqConstraintExpr* ZovMakeEqualityExpr(ZovKSRIntVarI* x, std::int64_t c);

// e == c and e != c on a computed expression, reasoning on its bounds; each the other's opposite.
class ZovCstExpressionEqConstraintI final : public ZovKSRConstraintI {
public:
  // The manager is read from e before anything else is built, so e must not be null.
  ZovCstExpressionEqConstraintI(ZovKSRIntExpI* e, std::int64_t c) : ZovKSRConstraintI(e->getManager()), e_(e), c_(c) {}
  void propagate() override;
  void post() override;
  bool getLinearRow(ZovLinearRow& row) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override { e_->whenEvent(demon); }
  const ZovKSRIntExpI* getWakingExpr() const override { return e_; }
  ZovKSRConstraintI* makeOpposite() override;
  // Looks at the bounds alone: if e can only be 1 or 5 and c is 3, the equality is not yet
  // reported as false.
  bool isFalse() const override { return c_ < e_->getMin() || c_ > e_->getMax(); }
  int getDecidedTruth() override;
  bool isImmediate() const override { return true; }

private:
  ZovKSRIntExpI* e_;
  std::int64_t c_;
};

class ZovCstExpressionNEqConstraintI final : public ZovKSRConstraintI {
public:
  ZovCstExpressionNEqConstraintI(ZovKSRIntExpI* e, std::int64_t c) : ZovKSRConstraintI(e->getManager()), e_(e), c_(c) {}
  void propagate() override;
  // The constraint attaches itself as the demon, so an event of e wakes it directly.
  void post() override { e_->whenEvent(this); }
  void metaPostDemon(ZovKSRDemonI* demon) override { e_->whenEvent(demon); }
  const ZovKSRIntExpI* getWakingExpr() const override { return e_; }
  ZovKSRConstraintI* makeOpposite() override;
  // False only once e is fixed to c: with c = 3, bounds 3 to 5 leave it open and bounds 3 to 3
  // make it false.
  bool isFalse() const override { return e_->getMin() == c_ && e_->getMax() == c_; }
  int getDecidedTruth() override;
  bool isImmediate() const override { return true; }

private:
  ZovKSRIntExpI* e_;
  std::int64_t c_;
};

ZovKSRConstraintI* ZovKSRCstExpressionEq(ZovKSRIntExpI* e, std::int64_t c);
ZovKSRConstraintI* ZovKSRCstExpressionNEq(ZovKSRIntExpI* e, std::int64_t c);
