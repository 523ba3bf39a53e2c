// Float element: y = array[x] for a constant array of doubles, an integer index x and a float y.
// The expression array[x], equality and disequality with a constant or a float expression, a
// static equality that rescans the index on every event and, over more than 6 values, an equality
// that walks the values in sorted order from two trailed supports.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

class ZovElemFltCst : public ZovKSRFloatExpI {
public:
  ZovElemFltCst(ZovKSRFloatArray array, ZovKSRIntVarI* index);
  void display(std::ostream& os) const override;
  bool represents(const void* key) const override;
  bool isSame(const ZovKSRExprI* other) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovElemFltCst>(); }
  std::int64_t getExistsHashCode() const override;
  void recompute() override;
  void setRangeImpl(double a, double b) override;
  // The demon runs on the index's domain events, after the bounds it reads are marked stale.
  void whenRangeImpl(ZovKSRDemonI* demon) override;
  void whenValueImpl(ZovKSRDemonI* demon) override { whenRangeImpl(demon); }
  // Marks the bounds, and those of the expressions over them, to be computed again: they follow
  // the index, whose changes do not reach them otherwise.
  void invalidate();
  double computeMin();
  double computeMax();
  // A new float variable tied to array[index] by the element constraint.
  ZovKSRFloatExpI* makeFloatVar();
  ZovKSRConstraintI* makeEqualConstraint(ZovKSRFloatExpI* v);
  ZovKSRConstraintI* makeNotEqualConstraint(ZovKSRFloatExpI* v);
  ZovKSRFloatArray getArray() const { return array_; }
  ZovKSRIntVarI* getIndex() const { return index_; }

private:
  ZovKSRFloatArray array_;
  ZovKSRIntVarI* index_;
};

// Shared fields of the element constraints: the array and the index.
class ZovFltElementBaseI : public ZovKSRConstraintI {
public:
  ZovFltElementBaseI(ZovKSRFloatArray array, ZovKSRIntVarI* x)
      : ZovKSRConstraintI(x->getManager()), array_(array), x_(x) {}

protected:
  std::int64_t size() const { return array_.getSize(); }
  ZovKSRFloatArray array_;
  ZovKSRIntVarI* x_;
};

// value == array[x] (Equal) or value != array[x].
template <bool Equal>
class ZovStaticCstFltElementT : public ZovFltElementBaseI {
public:
  ZovStaticCstFltElementT(double value, ZovKSRFloatArray array, ZovKSRIntVarI* x)
      : ZovFltElementBaseI(array, x), value_(value) {}
  void post() override {}
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;

private:
  double value_;
};
using ZovStaticCstFltElementEqI = ZovStaticCstFltElementT<true>;
using ZovStaticCstFltElementNEqI = ZovStaticCstFltElementT<false>;

// y == array[x], filtering every position on every event.
class ZovStaticFltElementEqI : public ZovFltElementBaseI {
public:
  ZovStaticFltElementEqI(ZovKSRFloatExpI* y, ZovKSRFloatArray array, ZovKSRIntVarI* x)
      : ZovFltElementBaseI(array, x), y_(y) {}
  void post() override;
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  void indexValue();
  // The full filtering of the static form.
  void change() { ZovStaticFltElementEqI::propagate(); }

protected:
  ZovKSRFloatExpI* y_;
};

// y == array[x] over the values in sorted order: the positions whose values are y's bounds are
// kept as supports, and an event walks the order from the old support only.
class ZovFltElementEqI : public ZovStaticFltElementEqI {
public:
  ZovFltElementEqI(ZovKSRFloatExpI* y, ZovKSRFloatArray array, ZovKSRIntVarI* x);
  void prePost() override;
  void post() override;
  void propagate() override;
  void indexChanged();
  void resultChanged();

private:
  void raiseMin(std::int64_t position, double lo);
  void lowerMax(std::int64_t position, double hi);
  std::int64_t* rank_;
  std::int64_t* order_;
  ZovRevCell minSupport_;
  ZovRevCell maxSupport_;
};

// y != array[x].
class ZovStaticFltElementNEqI : public ZovFltElementBaseI {
public:
  ZovStaticFltElementNEqI(ZovKSRFloatExpI* y, ZovKSRFloatArray array, ZovKSRIntVarI* x)
      : ZovFltElementBaseI(array, x), y_(y) {}
  void post() override;
  void propagate() override;
  bool isFalse() const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  void valueChanged();
  void indexValue();

private:
  ZovKSRFloatExpI* y_;
};

// array[index]: the constant when index is fixed inside the array, else the shared expression.
ZovKSRFloatExpI* ZovKSRFloatArrayElementAt(ZovKSRFloatArray array, ZovKSRIntExpI* index);
// y == array[x], unposted: the constant form for a fixed y, the false constraint for an empty
// array, the static form up to 6 values (or when ZOVKSR_FORCE_SIMPLE_FLOAT_ELEMENT was set at
// start-up), the sorted form beyond.
ZovKSRConstraintI* ZovKSRFloatElementEq(ZovKSRFloatExpI* y, ZovKSRFloatArray array, ZovKSRIntVarI* x,
                                        const char* name = nullptr);
