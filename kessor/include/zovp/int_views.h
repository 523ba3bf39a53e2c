// Integer views: variables without a domain of their own whose domain is the image of another
// variable's under y + c, c - y or -y. Queries read the viewed variable, updates are translated into
// its updates, and events are its events.
#pragma once

#include <cstdint>

#include "zovp/int_var.h"

class ZovDomainIntVarI;

enum class ZovViewKind { Add, Sub, Opp };

// The view of x under f; X is ZovKSRIntVarI for the plain views and ZovDomainIntVarI for the domain
// views, whose queries then read the variable's fields without virtual calls.
template <class X, ZovViewKind K>
class ZovAffineViewI final : public ZovKSRIntVarI {
public:
  ZovAffineViewI(X* var, std::int64_t c, const char* name);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovAffineViewI>(); }
  void display(std::ostream& os) const override;
  X* getVar() const { return var_; }
  std::int64_t getConstant() const { return c_; }
  // f and its inverse g in plain 64-bit arithmetic.
  std::int64_t f(std::int64_t y) const { return K == ZovViewKind::Add ? y + c_ : c_ - y; }
  std::int64_t g(std::int64_t v) const { return K == ZovViewKind::Add ? v - c_ : c_ - v; }
  static constexpr bool Increasing = K == ZovViewKind::Add;

  bool isFixed() const override { return var_->isFixed(); }
  std::int64_t getValue() const override { return f(var_->getValue()); }
  std::int64_t getSize() const override { return var_->getSize(); }
  std::int64_t getMin() const override { return Increasing ? var_->getMin() + c_ : c_ - var_->getMax(); }
  std::int64_t getMax() const override { return Increasing ? var_->getMax() + c_ : c_ - var_->getMin(); }
  void setValue(std::int64_t v) override { var_->setValue(g(v)); }
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  void setRange(std::int64_t a, std::int64_t b) override;
  bool isProcessing() const override { return var_->isProcessing(); }
  bool isInterval() const override { return var_->isInterval(); }
  bool isInDomain(std::int64_t v) const override { return var_->isInDomain(g(v)); }
  std::int64_t getNextValue(std::int64_t v) const override {
    return Increasing ? var_->getNextValue(g(v)) + c_ : c_ - var_->getPreviousValue(g(v));
  }
  std::int64_t getPreviousValue(std::int64_t v) const override {
    return Increasing ? var_->getPreviousValue(g(v)) + c_ : c_ - var_->getNextValue(g(v));
  }
  std::int64_t getSizeBefore() const override { return var_->getSizeBefore(); }
  std::int64_t getOldMin() const override { return Increasing ? var_->getOldMin() + c_ : c_ - var_->getOldMax(); }
  std::int64_t getOldMax() const override { return Increasing ? var_->getOldMax() + c_ : c_ - var_->getOldMin(); }
  std::int64_t getPreviousMin() const override {
    return Increasing ? var_->getPreviousMin() + c_ : c_ - var_->getPreviousMax();
  }
  std::int64_t getPreviousMax() const override {
    return Increasing ? var_->getPreviousMax() + c_ : c_ - var_->getPreviousMin();
  }
  std::int64_t getMinDelta() const override { return Increasing ? var_->getMinDelta() : var_->getMaxDelta(); }
  std::int64_t getMaxDelta() const override { return Increasing ? var_->getMaxDelta() : var_->getMinDelta(); }
  bool isInDelta(std::int64_t v) const override { return var_->isInDelta(g(v)); }
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override { var_->removeValue(g(v)); }
  void removeRange(std::int64_t a, std::int64_t b) override {
    if (Increasing)
      var_->removeRange(a - c_, b - c_);
    else
      var_->removeRange(c_ - b, c_ - a);
  }
  void whenValue(ZovKSRDemonI* demon) override { var_->whenValue(demon); }
  void whenRange(ZovKSRDemonI* demon) override { var_->whenRange(demon); }
  void whenDomain(ZovKSRDemonI* demon) override { var_->whenDomain(demon); }
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;
  bool isIdle() const override { return var_->isIdle(); }
  void addCallback(const ZovCallbackEntry& entry) override { var_->addCallback(entry); }
  bool hasCallback(const ZovCallbackEntry& entry) const override { return var_->hasCallback(entry); }
  void removeCallback(const ZovCallbackEntry& entry) override { var_->removeCallback(entry); }
  void removeCallbackIfPresent(const ZovCallbackEntry& entry) override { var_->removeCallbackIfPresent(entry); }
  void releaseCallbacks() override {}
  // Wrapping levels below this view (the domain variable counts none).
  std::int64_t getDepth() const { return depth_; }

private:
  // Removes every value y of x whose image is not kept.
  template <class Keep>
  void keepImages(Keep keep);
  X* var_;
  std::int64_t c_;
  std::int64_t depth_;
};

using ZovIntAddVarI = ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Add>;
using ZovIntAddDomainVarI = ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Add>;
using ZovIntSubVarI = ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Sub>;
using ZovIntSubDomainVarI = ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Sub>;
using ZovIntOppVarI = ZovAffineViewI<ZovKSRIntVarI, ZovViewKind::Opp>;
using ZovIntOppDomainVarI = ZovAffineViewI<ZovDomainIntVarI, ZovViewKind::Opp>;

// Makers: x + c (never collapsed), c - x (with the foldings of the opposite and of a subtraction of a
// subtraction).
ZovKSRIntVarI* ZovMakeShiftedVar(ZovKSRIntVarI* x, std::int64_t c, const char* name = nullptr);
ZovKSRIntVarI* ZovMakeSubtractedVar(ZovKSRIntVarI* x, std::int64_t c, const char* name = nullptr);

// Saturated translations of bounds through x + c and c - x (M the largest engine integer).
std::int64_t ZovViewLower(std::int64_t l, std::int64_t c);
std::int64_t ZovViewUpper(std::int64_t u, std::int64_t c);
std::int64_t ZovViewUpperFromLower(std::int64_t l, std::int64_t c);
std::int64_t ZovViewLowerFromUpper(std::int64_t u, std::int64_t c);
