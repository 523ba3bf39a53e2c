// 0-1 variables and integer constants.
#pragma once

#include <cstdint>

#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/int_var.h"

// Represents 0-1 variables and integer constants behind the common integer variable interface. A
// 0-1 variable packs its whole domain into one state word, from which bounds, size and membership
// are computed arithmetically. Its one possible change is fixing, which goes through fix and then
// the embedded handler, whose idle state decides which old bounds are reported. A constant has
// nothing to change, so its modifiers reduce to a test that its value survives, and its demon and
// callback registrations are ignored. Each kind has an indexer mapping domain values to dense
// positions.
class ZovBinaryVarI;

// The variable embeds this handler by value, so the class must be complete before the variable's
// definition; the constructor's pointer needs only the forward declaration.
class ZovBinaryVarEventHandlerI final : public ZovKSREventHandlerI {
public:
  ZovBinaryVarEventHandlerI(ZovManagerI* manager, ZovBinaryVarI* var);
  void processEvents() override;
  std::int64_t getSize() const override;
  ZovDemonList demons;
  void* callbacks;
};

// A variable over a subset of {0, 1}: state 0 or 1 when fixed, 2 when both values remain.
class ZovBinaryVarI final : public ZovKSRIntVarI {
public:
  explicit ZovBinaryVarI(ZovManagerI* manager, const char* name = nullptr);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovBinaryVarI>(); }
  void display(std::ostream& os) const override;
  // Integer division maps states 0 and 1 to 0 and state 2 to 1; getSize adds one to the same
  // quotient.
  bool isFixed() const override { return value_ / 2 == 0; }
  std::int64_t getValue() const override { return value_; }
  std::int64_t getSize() const override { return value_ / 2 + 1; }
  // The low bit is the minimum: state 1 gives 1, states 0 and 2 give 0.
  std::int64_t getMin() const override { return value_ & 1; }
  // Rounds half the state up: 0 gives 0, 1 gives 1, and 2 gives 3 / 2 = 1.
  std::int64_t getMax() const override { return (value_ + 1) / 2; }
  void setValue(std::int64_t v) override;
  void setMin(std::int64_t v) override;
  void setMax(std::int64_t v) override;
  void setRange(std::int64_t a, std::int64_t b) override;
  bool isProcessing() const override { return handler_.isProcessing(); }
  bool ownsDomain() const override { return true; }
  // Holds because no nonempty subset of {0, 1} can have a hole.
  bool isInterval() const override { return true; }
  // Once v is known to be 0 or 1, a sum of 1 means that the variable is fixed to the other value.
  // With state 2 the sum is 2 or 3, so both values pass.
  bool isInDomain(std::int64_t v) const override { return (v == 0 || v == 1) && v + value_ != 1; }
  std::int64_t getNextValue(std::int64_t v) const override;
  std::int64_t getPreviousValue(std::int64_t v) const override;
  std::int64_t getSizeBefore() const override { return 0; }
  // Until the handler is idle, the old bounds stay 0 and 1 even though the state is already fixed.
  // After fixing to 1, this turns from 0 to 1 once the handler is idle.
  std::int64_t getOldMin() const override { return value_ == 1 && handler_.isIdle() ? 1 : 0; }
  // The mirror case: after fixing to 0, the old maximum stays 1 until the handler is idle, then
  // becomes 0.
  std::int64_t getOldMax() const override { return value_ == 1 || value_ == 2 || !handler_.isIdle() ? 1 : 0; }
  std::int64_t getPreviousMin() const override { return 0; }
  std::int64_t getPreviousMax() const override { return 1; }
  // Fixing to 1 moved the minimum by 1, fixing to 0 left it in place. INT64_MAX marks a variable
  // that is not fixed and so has no delta. Only the state is read, not the handler.
  std::int64_t getMinDelta() const override { return value_ == 0 ? 0 : (value_ == 1 ? 1 : INT64_MAX); }
  std::int64_t getMaxDelta() const override { return value_ == 0 ? 1 : (value_ == 1 ? 0 : INT64_MAX); }
  // The delta is the value that fixing removed: state 0 gives 1, state 1 gives 0. State 2 gives 3,
  // which matches neither domain value.
  bool isInDelta(std::int64_t v) const override { return v == (value_ ^ 1); }
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  void setDomain(const ZovKSRIntVarI* e) override;
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override;
  void removeRange(std::int64_t a, std::int64_t b) override;
  // Value, range and domain demons share one list entry point, since fixing changes all three at
  // once.
  void whenValue(ZovKSRDemonI* demon) override { attach(demon); }
  void whenRange(ZovKSRDemonI* demon) override { attach(demon); }
  void whenDomain(ZovKSRDemonI* demon) override { attach(demon); }
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override;
  bool isIdle() const override { return handler_.isIdle(); }
  bool wasInDomain(std::int64_t v) const override { return (v == 1 && value_ == 0) || (v == 0 && value_ == 1); }
  void addCallback(const ZovCallbackEntry& entry) override;
  bool hasCallback(const ZovCallbackEntry& entry) const override;
  void removeCallback(const ZovCallbackEntry& entry) override;
  void removeCallbackIfPresent(const ZovCallbackEntry& entry) override;
  void releaseCallbacks() override;

  // The state word (0, 1, or 2 while both values remain).
  std::int64_t getState() const { return value_; }
  // Neither this nor setFalse looks at the current state before calling fix.
  void setTrue() { fix(1); }
  void setFalse() { fix(0); }
  // Fixes in place: trails the state, stores it and pushes the handler.
  void fix(std::int64_t v);

private:
  void attach(ZovKSRDemonI* demon);
  // The rule of setDomain: which of 0 and 1 remain allowed.
  void keep(bool zero, bool one);
  // Change it through fix: a plain store would neither trail the old state nor push the handler.
  std::int64_t value_;
  ZovBinaryVarEventHandlerI handler_;
};

// Indexer of a 0-1 domain: values at indexes 0 and 1, indexes of the values 0 and 1 (2: absent).
class ZovBinaryVarIndexerI : public ZovDomainIndexerI {
public:
  // A full domain is {0, 1, 0, 1}; one fixed to 1 is {1, 2, 2, 0}, where 2 fills the missing
  // second value and the index of the absent 0.
  ZovBinaryVarIndexerI(signed char v0, signed char v1, signed char i0, signed char i1) : bytes_{v0, v1, i0, i1} {}
  std::int64_t getValue(std::int64_t i) const override { return bytes_[i]; }
  // No range check: v must be 0 or 1, or the read leaves the index half of the array.
  std::int64_t getIndex(std::int64_t v) const override { return bytes_[2 + v]; }
  // Relies on the second value being 1 when present and 2 when absent, giving sizes 2 and 1.
  std::int64_t getSize() const override { return 3 - bytes_[1]; }

private:
  signed char bytes_[4];
};

// Each modifier passes check the condition under which the constant's value would be lost; no
// modifier stores anything.
class ZovKSRIntConstI final : public ZovKSRIntVarI {
public:
  ZovKSRIntConstI(ZovManagerI* manager, std::int64_t value, const char* name = nullptr);
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIntConstI>(); }
  void display(std::ostream& os) const override;
  bool isFixed() const override { return true; }
  std::int64_t getValue() const override { return value_; }
  std::int64_t getSize() const override { return 1; }
  std::int64_t getMin() const override { return value_; }
  std::int64_t getMax() const override { return value_; }
  void setValue(std::int64_t v) override { check(v != value_); }
  void setMin(std::int64_t v) override { check(v > value_); }
  void setMax(std::int64_t v) override { check(v < value_); }
  // An empty range (a > b) fails for every value, while removeRange with a > b removes nothing and
  // passes.
  void setRange(std::int64_t a, std::int64_t b) override { check(value_ < a || value_ > b); }
  bool isProcessing() const override { return false; }
  bool isInterval() const override { return true; }
  bool isInDomain(std::int64_t v) const override { return v == value_; }
  // Answers v itself when nothing higher exists: for the constant 5, 3 gives 5, while 5 and 7 come
  // back unchanged.
  std::int64_t getNextValue(std::int64_t v) const override { return v < value_ ? value_ : v; }
  std::int64_t getPreviousValue(std::int64_t v) const override { return v > value_ ? value_ : v; }
  std::int64_t getSizeBefore() const override { return 0; }
  std::int64_t getOldMin() const override { return value_; }
  std::int64_t getOldMax() const override { return value_; }
  std::int64_t getPreviousMin() const override { return value_; }
  std::int64_t getPreviousMax() const override { return value_; }
  std::int64_t getMinDelta() const override { return 0; }
  std::int64_t getMaxDelta() const override { return 0; }
  bool isInDelta(std::int64_t) const override { return false; }
  void setDomain(const std::int64_t* values, std::int64_t n) override;
  void setDomain(const ZovKSRIntSetI* set) override;
  // Tests the domain of e as it is now; later changes to e are not followed here.
  void setDomain(const ZovKSRIntVarI* e) override { check(!e->isInDomain(value_)); }
  void removeValues(const std::int64_t* values, std::int64_t n) override;
  void removeValues(const ZovKSRIntSetI* set) override;
  void removeValue(std::int64_t v) override { check(v == value_); }
  void removeRange(std::int64_t a, std::int64_t b) override { check(a <= value_ && value_ <= b); }
  // The demon is dropped, since a constant has no event that could wake it.
  void whenValue(ZovKSRDemonI*) override {}
  void whenRange(ZovKSRDemonI*) override {}
  void whenDomain(ZovKSRDemonI*) override {}
  ZovDomainIndexerI* makeIndexer() const override;
  ZovDeltaIteratorI* makeDeltaIterator(void* memory) const override;
  // Nothing is ever removed from a constant, so the delta iterator serves for holes too.
  ZovDeltaIteratorI* makeHoleIterator(void* memory) const override { return makeDeltaIterator(memory); }
  bool isIdle() const override { return true; }
  void addCallback(const ZovCallbackEntry&) override {}
  bool hasCallback(const ZovCallbackEntry&) const override { return false; }
  void removeCallback(const ZovCallbackEntry&) override {}
  void removeCallbackIfPresent(const ZovCallbackEntry&) override {}
  void releaseCallbacks() override {}

private:
  // The argument is the failing condition, not the one to be met: for the constant 5, setMin(6)
  // passes true and setMin(5) false.
  void check(bool fails) const;
  std::int64_t value_;
};

// Index of a constant's value is 0.
class ZovIntConstIndexerI : public ZovDomainIndexerI {
public:
  explicit ZovIntConstIndexerI(std::int64_t value) : value_(value) {}
  std::int64_t getValue(std::int64_t) const override { return value_; }
  // Absence is -1 here but 2 in the 0-1 indexer, so the two markers are not interchangeable.
  std::int64_t getIndex(std::int64_t v) const override { return v == value_ ? 0 : -1; }
  std::int64_t getSize() const override { return 1; }

private:
  std::int64_t value_;
};
