// Element over constant integer arrays: the expression array[x] and the constraints value == array[x],
// value != array[x], y == array[x] (full filtering, and an incremental form with one supporting
// position per value of y for arrays of more than 6 values) and y != array[x]. Arrays are the
// manager's shared copies (equal contents give one array); x ranges over 0 .. n-1. Also the
// conditional expression of a constraint, an element over [else, then] indexed by its truth.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/vars/int_var.h"

struct ZovValueNumbering;

// array[index], bounds computed from the index's domain on demand; shared through the manager's
// expression table.
class ZovKSRElemCst final : public ZovRealIntExpI {
public:
  // array: a shared array (size in the word before the first value; null for none).
  ZovKSRElemCst(ZovManagerI* manager, const std::int64_t* array, ZovKSRIntVarI* index);
  bool isActive() const override { return false; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRElemCst>(); }
  // key: a ZovTableKey of the shared array and the index.
  bool represents(const void* key) const override;
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getExistsHashCode() const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;
  void whenEvent(ZovKSRDemonI* demon) override { index_->whenEvent(demon); }
  void display(std::ostream& os) const override;
  ZovKSRConstraintI* makeEqualConstraint(ZovKSRIntExpI* v) override;
  ZovKSRConstraintI* makeNotEqualConstraint(ZovKSRIntExpI* v);
  // A variable over the array's values, tied by y == array[index].
  ZovKSRIntVarI* makeIntVar() override;
  const std::int64_t* getArray() const { return array_; }
  ZovKSRIntVarI* getIndex() const { return index_; }

  // The key of the expression table for (shared array, index).
  static std::uint64_t key(const std::int64_t* array, const void* index);

private:
  // The index's range clipped to 0 .. n-1; fails when nothing is left.
  void clippedRange(std::int64_t& lo, std::int64_t& hi) const;
  const std::int64_t* array_;
  ZovKSRIntVarI* index_;
};

// Fields shared by the constraints over a constant array: the index x and the shared array.
class ZovKSRCstElementBaseI : public ZovKSRConstraintI {
public:
  ZovKSRCstElementBaseI(ZovKSRIntVarI* x, const std::int64_t* array)
      : ZovKSRConstraintI(x->getManager()), x_(x), array_(array), n_(array ? array[-1] : 0) {}
  ZovKSRIntVarI* getIndex() const { return x_; }
  const std::int64_t* getArray() const { return array_; }

protected:
  // Calls f(i) for each domain value i of x inside 0 .. n-1, in increasing order, until f answers
  // false; answers whether f stopped the walk.
  template <class F>
  bool anyPosition(F f) const;
  // Removes from x every position i in 0 .. n-1 for which drop(i) holds.
  template <class F>
  void removePositions(F drop);
  ZovKSRIntVarI* x_;
  const std::int64_t* array_;
  std::int64_t n_;
};

// value == array[x]: one filtering pass at execution.
class ZovKSRStaticCstElementEqI final : public ZovKSRCstElementBaseI {
public:
  ZovKSRStaticCstElementEqI(ZovKSRIntVarI* x, const std::int64_t* array, std::int64_t value)
      : ZovKSRCstElementBaseI(x, array), value_(value) {}
  void post() override {}
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRStaticCstElementEqI>(); }

private:
  std::int64_t value_;
};

// value != array[x].
class ZovKSRStaticCstElementNEqI final : public ZovKSRCstElementBaseI {
public:
  ZovKSRStaticCstElementNEqI(ZovKSRIntVarI* x, const std::int64_t* array, std::int64_t value)
      : ZovKSRCstElementBaseI(x, array), value_(value) {}
  void post() override {}
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRStaticCstElementNEqI>(); }

private:
  std::int64_t value_;
};

// y == array[x] with domain consistency after every event of y or x.
class ZovKSRStaticElementEqI : public ZovKSRCstElementBaseI {
public:
  ZovKSRStaticElementEqI(ZovKSRIntVarI* y, const std::int64_t* array, ZovKSRIntVarI* x)
      : ZovKSRCstElementBaseI(x, array), y_(y) {}
  void post() override;
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRStaticElementEqI>(); }
  ZovKSRIntVarI* getResult() const { return y_; }

protected:
  ZovKSRIntVarI* y_;
};

// y == array[x] for arrays of more than 6 values: the full filtering once, then each removed
// position or value walks one ring of equal values.
class ZovKSRIncrementalStaticElementEqI final : public ZovKSRStaticElementEqI {
public:
  ZovKSRIncrementalStaticElementEqI(ZovKSRIntVarI* y, const std::int64_t* array, ZovKSRIntVarI* x)
      : ZovKSRStaticElementEqI(y, array, x), numbering_(nullptr), next_(nullptr), support_(nullptr), witness_(0) {}
  void post() override;
  bool isFalse() const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRIncrementalStaticElementEqI>(); }
  // Demons of y's and x's domain events.
  void propagateVar();
  void propagateIndex();

private:
  std::int64_t& supportOf(std::int64_t v) const;
  ZovValueNumbering* numbering_;
  // For every position, the next position (cyclically) holding the same value.
  const std::int64_t* next_;
  // Per numbered value of y: a position holding it, kept in x when possible; -1 when none.
  std::int64_t* support_;
  mutable std::int64_t witness_;
};

// y != array[x].
class ZovKSRStaticElementNEqI final : public ZovKSRCstElementBaseI {
public:
  ZovKSRStaticElementNEqI(ZovKSRIntVarI* x, const std::int64_t* array, ZovKSRIntVarI* y)
      : ZovKSRCstElementBaseI(x, array), y_(y) {}
  void post() override;
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovKSRStaticElementNEqI>(); }
  void propagateVar();
  void propagateIndex();

private:
  ZovKSRIntVarI* y_;
};

// Makers. Arrays are shared on the manager; the constraints are returned unposted.
ZovKSRConstraintI* ZovKSRElementEq(ZovKSRIntExpI* y, const ZovKSRIntArray& array, ZovKSRIntExpI* x,
                                   const char* name = nullptr);
ZovKSRConstraintI* ZovKSRElementNeq(ZovKSRIntExpI* y, const ZovKSRIntArray& array, ZovKSRIntExpI* x,
                                    const char* name = nullptr);
// The same over a shared array.
ZovKSRConstraintI* ZovKSRSharedElementEq(ZovKSRIntExpI* y, const std::int64_t* array, ZovKSRIntExpI* x,
                                         const char* name = nullptr);
ZovKSRConstraintI* ZovKSRSharedElementNeq(ZovKSRIntExpI* y, const std::int64_t* array, ZovKSRIntExpI* x,
                                          const char* name = nullptr);
// array[index] over plain values (the array's element expression).
ZovKSRIntExpI* ZovKSRElementOfValues(ZovManagerI* manager, std::int64_t n, const std::int64_t* values,
                                     ZovKSRIntExpI* index);

// then when c holds, otherwise else: the element of [else, then] indexed by c's 0-1 variable. c
// must have an opposite (error 40 otherwise).
ZovKSRIntExpI* ZovKSRConstraintConditional(ZovKSRConstraintI* c, ZovKSRIntExpI* thenExpr, ZovKSRIntExpI* elseExpr);
ZovKSRIntExpI* ZovKSRConstraintConditional(ZovKSRConstraintI* c, std::int64_t thenValue, std::int64_t elseValue);
