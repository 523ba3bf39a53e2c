// Integer views: variables without a domain of their own whose domain is the image of another
// variable's under y + c, c - y or -y. Queries read the viewed variable, updates are translated into
// its updates, and events are its events.
#pragma once

#include <cstdint>
#include <type_traits>

#include "zovp/vars/binary_var.h"
#include "zovp/vars/int_var.h"

class ZovDomainIntVarI;

// What a view of one variable forwards to it unchanged: the fixed and processing states, the size,
// events and callbacks, and the iterator memory of a chain of views (a view of a domain variable
// needs one slot, any other view one more than the variable it wraps).
template <class X>
class ZovIntViewBaseI : public ZovKSRIntVarI {
public:
  X* getVar() const { return var_; }
  bool isFixed() const override { return var_->isFixed(); }
  std::int64_t getSize() const override { return var_->getSize(); }
  bool isProcessing() const override { return var_->isProcessing(); }
  void whenValue(ZovKSRDemonI* demon) override { var_->whenValue(demon); }
  void whenRange(ZovKSRDemonI* demon) override { var_->whenRange(demon); }
  void whenDomain(ZovKSRDemonI* demon) override { var_->whenDomain(demon); }
  bool isIdle() const override { return var_->isIdle(); }
  void addCallback(const ZovCallbackEntry& entry) override { var_->addCallback(entry); }
  bool hasCallback(const ZovCallbackEntry& entry) const override { return var_->hasCallback(entry); }
  void removeCallback(const ZovCallbackEntry& entry) override { var_->removeCallback(entry); }
  void removeCallbackIfPresent(const ZovCallbackEntry& entry) override { var_->removeCallbackIfPresent(entry); }
  void releaseCallbacks() override {}
  std::int64_t getIteratorSlots() const override {
    return std::is_same_v<X, ZovDomainIntVarI> ? 1 : var_->getIteratorSlots() + 1;
  }

protected:
  ZovIntViewBaseI(X* var, const char* name) : ZovKSRIntVarI(var->getManager()), var_(var) {
    if (name) setName(name);
  }
  X* var_;
};

enum class ZovViewKind { Add, Sub, Opp };

// The view of x under f; X is ZovKSRIntVarI for the plain views and ZovDomainIntVarI for the domain
// views, whose queries then read the variable's fields without virtual calls.
template <class X, ZovViewKind K>
class ZovAffineViewI final : public ZovIntViewBaseI<X> {
  using ZovIntViewBaseI<X>::var_;
  using ZovIntViewBaseI<X>::manager_;

public:
  ZovAffineViewI(X* var, std::int64_t c, const char* name);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovAffineViewI>(); }
  void display(std::ostream& os) const override;
  std::int64_t getConstant() const { return c_; }
  // f and its inverse g in plain 64-bit arithmetic.
  std::int64_t f(std::int64_t y) const { return K == ZovViewKind::Add ? y + c_ : c_ - y; }
  std::int64_t g(std::int64_t v) const { return K == ZovViewKind::Add ? v - c_ : c_ - v; }
  static constexpr bool Increasing = K == ZovViewKind::Add;

  std::int64_t getValue() const override { return f(var_->getValue()); }
  std::int64_t getMin() const override { return Increasing ? var_->getMin() + c_ : c_ - var_->getMax(); }
  std::int64_t getMax() const override { return Increasing ? var_->getMax() + c_ : c_ - var_->getMin(); }
  void setValue(std::int64_t v) override { var_->setValue(g(v)); }
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  void setRange(std::int64_t a, std::int64_t b) override;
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
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;
  void addLinearTerms(ZovLinearRow& row, __int128 k) const override;

private:
  // Removes every value y of x whose image is not kept.
  template <class Keep>
  void keepImages(Keep keep);
  std::int64_t c_;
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

// A lower (upper) bound computed exactly, or rounded outward to an integer, as one of an engine
// integer. Beyond the range on the side it bounds (a lower bound above the largest integer, an
// upper one below its opposite) it is one past the end, so that setting it fails: clamped onto the
// end it would keep a value the bound excludes. Beyond on the other side it bounds nothing and is
// the end.
template <class T>
std::int64_t ZovLowerBoundOf(T v) {
  return v > static_cast<T>(ZovIntMax)    ? ZovIntMax + 1
         : v < static_cast<T>(-ZovIntMax) ? -ZovIntMax
                                          : static_cast<std::int64_t>(v);
}
template <class T>
std::int64_t ZovUpperBoundOf(T v) {
  return v < static_cast<T>(-ZovIntMax)  ? -ZovIntMax - 1
         : v > static_cast<T>(ZovIntMax) ? ZovIntMax
                                         : static_cast<std::int64_t>(v);
}

// Translations of bounds through x + c and c - x: a bound beyond the range on its own side is one
// past the end (setting it fails), one beyond on the other side is the end.
std::int64_t ZovViewLower(std::int64_t l, std::int64_t c);
std::int64_t ZovViewUpper(std::int64_t u, std::int64_t c);
std::int64_t ZovViewUpperFromLower(std::int64_t l, std::int64_t c);
std::int64_t ZovViewLowerFromUpper(std::int64_t u, std::int64_t c);

// Integer division rounded down and up (k > 0).
inline std::int64_t ZovFloorDiv(std::int64_t v, std::int64_t k) { return v >= 0 ? v / k : -1 - ((-1 - v) / k); }
inline std::int64_t ZovCeilDiv(std::int64_t v, std::int64_t k) { return v <= 0 ? v / k : (v - 1) / k + 1; }

// k·x for k >= 2: only multiples of k are values; bounds are rounded inward before they reach x.
template <class X>
class ZovMulPosViewI final : public ZovIntViewBaseI<X> {
  using ZovIntViewBaseI<X>::var_;
  using ZovIntViewBaseI<X>::manager_;

public:
  ZovMulPosViewI(X* var, std::int64_t k, const char* name);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovMulPosViewI>(); }
  void display(std::ostream& os) const override;
  std::int64_t getFactor() const { return k_; }
  std::int64_t getValue() const override { return var_->getValue() * k_; }
  std::int64_t getMin() const override { return var_->getMin() * k_; }
  std::int64_t getMax() const override { return var_->getMax() * k_; }
  void setValue(std::int64_t v) override;
  void setMin(std::int64_t v) override {
    if (v != -INT64_MAX) var_->setMin(ZovCeilDiv(v, k_));
  }
  void setMax(std::int64_t v) override {
    if (v != INT64_MAX) var_->setMax(ZovFloorDiv(v, k_));
  }
  void setRange(std::int64_t a, std::int64_t b) override {
    var_->setRange(a == -INT64_MAX ? a : ZovCeilDiv(a, k_), b == INT64_MAX ? b : ZovFloorDiv(b, k_));
  }
  bool isInterval() const override { return var_->isFixed(); }
  bool isInDomain(std::int64_t v) const override { return v % k_ == 0 && var_->isInDomain(v / k_); }
  std::int64_t getNextValue(std::int64_t v) const override { return var_->getNextValue(ZovFloorDiv(v, k_)) * k_; }
  std::int64_t getPreviousValue(std::int64_t v) const override {
    return var_->getPreviousValue(ZovCeilDiv(v, k_)) * k_;
  }
  std::int64_t getSizeBefore() const override { return var_->getSizeBefore(); }
  std::int64_t getOldMin() const override { return var_->getOldMin() * k_; }
  std::int64_t getOldMax() const override { return var_->getOldMax() * k_; }
  std::int64_t getPreviousMin() const override { return var_->getPreviousMin() * k_; }
  std::int64_t getPreviousMax() const override { return var_->getPreviousMax() * k_; }
  std::int64_t getMinDelta() const override { return var_->getMinDelta() * k_; }
  std::int64_t getMaxDelta() const override { return var_->getMaxDelta() * k_; }
  bool isInDelta(std::int64_t v) const override { return v % k_ == 0 && var_->isInDelta(v / k_); }
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override {
    if (v % k_ == 0) var_->removeValue(v / k_);
  }
  void removeRange(std::int64_t a, std::int64_t b) override {
    var_->removeRange(ZovCeilDiv(a, k_), ZovFloorDiv(b, k_));
  }
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;
  void addLinearTerms(ZovLinearRow& row, __int128 k) const override;

private:
  std::int64_t k_;
};

using ZovIntMulPosVarI = ZovMulPosViewI<ZovKSRIntVarI>;
using ZovIntMulPosDomainVarI = ZovMulPosViewI<ZovDomainIntVarI>;

// x·x for 0 <= x <= 94,906,265: only squares are values.
class ZovIntPosSquareVarI final : public ZovIntViewBaseI<ZovKSRIntVarI> {
public:
  ZovIntPosSquareVarI(ZovKSRIntVarI* var, const char* name);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovIntPosSquareVarI>(); }
  void display(std::ostream& os) const override;
  std::int64_t getValue() const override { return square(var_->getValue()); }
  std::int64_t getMin() const override { return square(var_->getMin()); }
  std::int64_t getMax() const override { return square(var_->getMax()); }
  void setValue(std::int64_t v) override;
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  void setRange(std::int64_t a, std::int64_t b) override {
    var_->setRange(a < 0 ? -1 : ZovIntSqrtCeil(a), b < 0 ? -1 : ZovIntSqrtFloor(b));
  }
  bool isInterval() const override { return var_->isFixed() || var_->getMax() <= 1; }
  bool isInDomain(std::int64_t v) const override;
  std::int64_t getNextValue(std::int64_t v) const override;
  std::int64_t getPreviousValue(std::int64_t v) const override;
  std::int64_t getSizeBefore() const override { return var_->getSizeBefore(); }
  std::int64_t getOldMin() const override { return square(var_->getOldMin()); }
  std::int64_t getOldMax() const override { return square(var_->getOldMax()); }
  std::int64_t getPreviousMin() const override { return square(var_->getPreviousMin()); }
  std::int64_t getPreviousMax() const override { return square(var_->getPreviousMax()); }
  std::int64_t getMinDelta() const override { return square(var_->getMinDelta()); }
  std::int64_t getMaxDelta() const override { return square(var_->getMaxDelta()); }
  bool isInDelta(std::int64_t v) const override;
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override;
  void removeRange(std::int64_t a, std::int64_t b) override {
    var_->removeRange(a < 0 ? -1 : ZovIntSqrtCeil(a), b < 0 ? -1 : ZovIntSqrtFloor(b));
  }
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;
  // Largest root whose square is an engine integer.
  static constexpr std::int64_t MaxRoot = 94906265;

private:
  // The square, or the largest engine integer for a root beyond MaxRoot.
  static std::int64_t square(std::int64_t r) { return r > MaxRoot || r < -MaxRoot ? ZovIntMax : r * r; }
  // The root of v when v is a perfect square (nearest root in doubles), else -1.
  static std::int64_t exactRoot(std::int64_t v);
  template <class Keep>
  void keepSquares(Keep keep);
};

// Makers: k·x (k >= 0; 1 gives x, 0 the shared constant 0) and x·x.
ZovKSRIntVarI* ZovMakeScaledVar(ZovKSRIntVarI* x, std::int64_t k, const char* name = nullptr);
ZovKSRIntVarI* ZovMakePosSquareVar(ZovKSRIntVarI* x, const char* name = nullptr);

class ZovBinaryVarI;

// Base of the views of a 0-1 variable: they read its state word (0, 1, or 2 while both remain).
class ZovProxyBinaryVarI : public ZovKSRIntVarI {
public:
  explicit ZovProxyBinaryVarI(ZovBinaryVarI* var, const char* name);
  ZovBinaryVarI* getVar() const { return var_; }
  bool isProcessing() const override;
  bool isIdle() const override;
  std::int64_t getSizeBefore() const override;
  void whenValue(ZovKSRDemonI* demon) override;
  void whenRange(ZovKSRDemonI* demon) override;
  void whenDomain(ZovKSRDemonI* demon) override;
  void addCallback(const ZovCallbackEntry& entry) override;
  bool hasCallback(const ZovCallbackEntry& entry) const override;
  void removeCallback(const ZovCallbackEntry& entry) override;
  void removeCallbackIfPresent(const ZovCallbackEntry& entry) override;
  void releaseCallbacks() override {}
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;

protected:
  // Read on every bound of the views: inline.
  std::int64_t state() const { return var_->getState(); }
  ZovBinaryVarI* var_;
};

// 1 - b.
class ZovNotBinaryVarI final : public ZovProxyBinaryVarI {
public:
  ZovNotBinaryVarI(ZovBinaryVarI* var, const char* name) : ZovProxyBinaryVarI(var, name) {}
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovNotBinaryVarI>(); }
  void display(std::ostream& os) const override;
  bool isFixed() const override { return state() != 2; }
  std::int64_t getValue() const override { return 1 - state(); }
  std::int64_t getSize() const override { return state() / 2 + 1; }
  std::int64_t getMin() const override { return state() == 0 ? 1 : 0; }
  std::int64_t getMax() const override { return state() == 1 ? 0 : 1; }
  void setValue(std::int64_t v) override;
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  void setRange(std::int64_t a, std::int64_t c) override;
  bool isInterval() const override { return true; }
  bool isInDomain(std::int64_t v) const override;
  std::int64_t getNextValue(std::int64_t v) const override;
  std::int64_t getPreviousValue(std::int64_t v) const override;
  std::int64_t getOldMin() const override { return 0; }
  std::int64_t getOldMax() const override { return 1; }
  std::int64_t getPreviousMin() const override { return 0; }
  std::int64_t getPreviousMax() const override { return 1; }
  std::int64_t getMinDelta() const override { return state() == 0 ? 1 : (state() == 1 ? 0 : INT64_MAX); }
  std::int64_t getMaxDelta() const override { return state() == 0 ? 0 : (state() == 1 ? 1 : INT64_MAX); }
  bool isInDelta(std::int64_t v) const override { return state() != 2 && v == state(); }
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override;
  void removeRange(std::int64_t a, std::int64_t c) override;
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
};

// k·b for k >= 2: the domain is a subset of {0, k}.
class ZovIntMulPosBoolVarI final : public ZovProxyBinaryVarI {
public:
  ZovIntMulPosBoolVarI(ZovBinaryVarI* var, std::int64_t k, const char* name) : ZovProxyBinaryVarI(var, name), k_(k) {}
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIntExpI>(); }
  void display(std::ostream& os) const override;
  bool isFixed() const override { return state() != 2; }
  std::int64_t getValue() const override { return state() * k_; }
  std::int64_t getSize() const override { return state() == 2 ? 2 : 1; }
  std::int64_t getMin() const override { return state() == 1 ? k_ : 0; }
  std::int64_t getMax() const override { return state() == 0 ? 0 : k_; }
  void setValue(std::int64_t v) override;
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  void setRange(std::int64_t a, std::int64_t c) override;
  bool isInterval() const override;
  bool isInDomain(std::int64_t v) const override;
  std::int64_t getNextValue(std::int64_t v) const override;
  std::int64_t getPreviousValue(std::int64_t v) const override;
  std::int64_t getOldMin() const override { return 0; }
  std::int64_t getOldMax() const override { return k_; }
  std::int64_t getPreviousMin() const override { return 0; }
  std::int64_t getPreviousMax() const override { return k_; }
  std::int64_t getMinDelta() const override { return state() == 0 ? 0 : (state() == 1 ? k_ : INT64_MAX); }
  std::int64_t getMaxDelta() const override { return state() == 0 ? k_ : (state() == 1 ? 0 : INT64_MAX); }
  bool isInDelta(std::int64_t v) const override { return (state() == 0 && v == k_) || (state() == 1 && v == 0); }
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override;
  void removeRange(std::int64_t a, std::int64_t c) override;
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  std::int64_t getFactor() const { return k_; }

private:
  // The rule shared by setDomain: which of 0 and k remain allowed.
  void keep(bool zero, bool k);
  std::int64_t k_;
};
