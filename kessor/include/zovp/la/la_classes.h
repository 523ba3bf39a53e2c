// La object classes: the maker pattern every class follows, and the constants, variables and
// arrays of the La model.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "zovp/la/la_domains.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_object.h"
#include "zovp/la/la_terms.h"

// How a La class is written (every class of the La model follows it):
//
//   class ZovLaAbs : public ZovLaObject {
//   public:
//     static ZovLaAbs* make(ZovLaModel* model, ZovLaObject* x, const char* name = nullptr) {
//       return ZovLaMake<ZovLaAbs>(model, x, name);
//     }
//     // Used by ZovLaMake only (the storage comes from the model).
//     ZovLaAbs(ZovLaModel* model, ZovLaObject* x, const char* name)
//         : ZovLaObject(model, ZovLaOp_Abs, 1, makeArgumentArray(model, x), name) {
//       // store the class's own fields here, then:
//       resolveType();
//     }
//     std::uint64_t getSize() const override { return sizeof(ZovLaAbs); }
//   };
//
// - ZovLaMake allocates sizeof(T) from the model; when the model returns null the maker returns
//   null and nothing is built; when the constructor throws, the storage goes back to the model
//   (the base destructor has then taken the half-built object out of the model).
// - Operands go into an argument array from makeArgumentArray (the base constructor owns it from
//   then on); no operands: the base forms without arguments. A maker receiving an array of
//   operands copies it with makeArgumentArray(model, n, objects) so the caller keeps its own.
// - The base constructor enters the object into the model (index, users of the operands, name,
//   current location). Own fields are stored before resolveType(), which reads them through the
//   catalog's checks. Classes with a fixed type set it with setTypeCode instead.
// - A class owning a block (values, functions) gives it back to the model in its destructor and
//   copies it for a clone in copyOwnedBlocks; getSize returns sizeof the class.
// - Commutative makers order their two operands with ZovLaOrderOperands; the makeInOrder forms
//   keep the order given.

// Gives a maker's storage back to the model unless the object was built.
struct ZovLaStorageGuard {
  ZovLaModel* model;
  void* storage;
  std::uint64_t bytes;
  ~ZovLaStorageGuard() {
    if (storage) model->free(storage, bytes);
  }
};

template <class T, class... Args>
T* ZovLaMake(ZovLaModel* model, Args&&... args) {
  void* storage = model->allocate(sizeof(T));
  if (!storage) return nullptr;
  ZovLaStorageGuard guard{model, storage, sizeof(T)};
  T* object = ::new (storage) T(model, std::forward<Args>(args)...);
  guard.storage = nullptr;
  return object;
}

// The two operands of a commutative maker: the one with the lower index first (equal indexes keep
// the given order), so that one pair always gives one argument order.
inline void ZovLaOrderOperands(ZovLaObject*& a, ZovLaObject*& b) {
  if (b->getIndex() < a->getIndex()) std::swap(a, b);
}

// Whether a double is an integer value of the La model: within -(2^53-1) .. 2^53-1 and equal to its
// conversion to a 64-bit integer and back.
bool ZovLaIsIntegral(double value);

class ZovLaConstant : public ZovLaObject {
public:
  static ZovLaConstant* make(ZovLaModel* model, double value, const char* name = nullptr) {
    return ZovLaMake<ZovLaConstant>(model, value, name);
  }
  ZovLaConstant(ZovLaModel* model, double value, const char* name);
  std::uint64_t getSize() const override { return sizeof(ZovLaConstant); }
  double getValue() const { return value_; }

private:
  double value_;
};

// True and False: no operands, typed by the catalog.
template <int Op>
class ZovLaTruth : public ZovLaObject {
public:
  static ZovLaTruth* make(ZovLaModel* model, const char* name = nullptr) { return ZovLaMake<ZovLaTruth>(model, name); }
  ZovLaTruth(ZovLaModel* model, const char* name) : ZovLaObject(model, Op, name) { resolveType(); }
  std::uint64_t getSize() const override { return sizeof(ZovLaTruth); }
};
using ZovLaTrue = ZovLaTruth<ZovLaOp_True>;
using ZovLaFalse = ZovLaTruth<ZovLaOp_False>;

class ZovLaIntVar : public ZovLaObject {
public:
  // Sub-kind 1 ("_intVar"), neither added nor kept; ZovLaModel::addIntVar makes the model's own.
  // With n > 0 the domain is the sorted distinct values (the bounds are kept as given).
  static ZovLaIntVar* make(ZovLaModel* model, std::int64_t min, std::int64_t max, std::int64_t n = 0,
                           const std::int64_t* values = nullptr, const char* name = nullptr) {
    return ZovLaMake<ZovLaIntVar>(model, min, max, n, values, name);
  }
  ZovLaIntVar(ZovLaModel* model, std::int64_t min, std::int64_t max, std::int64_t n, const std::int64_t* values,
              const char* name);
  ~ZovLaIntVar() override;
  std::uint64_t getSize() const override { return sizeof(ZovLaIntVar); }
  void copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const override;

  std::int64_t getMin() const { return min_; }
  std::int64_t getMax() const { return max_; }
  std::int64_t getValueCount() const { return valueCount_; }
  // The explicit values in ascending order, null for an interval domain; the word before the
  // first value holds the block's size in words.
  const std::int64_t* getValues() const { return values_; }
  void setRange(std::int64_t min, std::int64_t max) {
    min_ = min;
    max_ = max;
  }
  // The domain operations of presolve on this variable (la_domains.h).
  ZovLaIntDomain domain() { return {min_, max_, valueCount_, values_, this}; }
  // Sorted distinct copy of n values in a block of the model (count d + 1 in the leading word);
  // returns the first value and sets `distinct` to d.
  static std::int64_t* copyDomain(ZovLaModel* model, std::int64_t n, const std::int64_t* values,
                                  std::int64_t& distinct);

private:
  // First: it takes the 4 bytes that the object's fields leave.
  std::int32_t valueCount_;
  std::int64_t min_;
  std::int64_t max_;
  std::int64_t* values_;
};

class ZovLaFloatVar : public ZovLaObject {
public:
  // Sub-kind 1 ("_floatVar"), neither added nor kept; ZovLaModel::addFloatVar makes the model's own.
  static ZovLaFloatVar* make(ZovLaModel* model, double min, double max, const char* name = nullptr) {
    return ZovLaMake<ZovLaFloatVar>(model, min, max, name);
  }
  ZovLaFloatVar(ZovLaModel* model, double min, double max, const char* name);
  std::uint64_t getSize() const override { return sizeof(ZovLaFloatVar); }
  double getMin() const { return min_; }
  double getMax() const { return max_; }
  void setRange(double min, double max) {
    min_ = min;
    max_ = max;
  }

private:
  double min_;
  double max_;
};

// Integer arrays from doubles truncate toward zero, clamped, with 0 for NaN (ZovLaTruncate): the
// conversion itself would be undefined beyond the 64-bit range.
template <class V, class W>
V ZovLaConvertValue(W value) {
  if constexpr (std::is_same_v<V, std::int64_t> && std::is_floating_point_v<W>)
    return ZovLaTruncate(value);
  else
    return static_cast<V>(value);
}

// Integer and float arrays: a count and a value block of the model (none when the count is below 1).
template <class V, int Op, int Type>
class ZovLaNumberArray : public ZovLaObject {
public:
  static ZovLaNumberArray* make(ZovLaModel* model, std::int64_t n, const V* values, const char* name = nullptr) {
    return ZovLaMake<ZovLaNumberArray>(model, n, values, name);
  }
  template <class W>
  ZovLaNumberArray(ZovLaModel* model, std::int64_t n, const W* values, const char* name)
      : ZovLaObject(model, Op, name), count_(n), values_(nullptr) {
    if (n >= 1) {
      values_ = static_cast<V*>(model->allocate(static_cast<std::uint64_t>(n) * sizeof(V)));
      if (!values_) ZovLaThrowNoMemory();
      for (std::int64_t i = 0; i < n; ++i) values_[i] = ZovLaConvertValue<V>(values[i]);
    }
    setTypeCode(Type);
  }
  ~ZovLaNumberArray() override {
    if (values_) getModel()->free(values_, static_cast<std::uint64_t>(count_) * sizeof(V));
    values_ = nullptr;
  }
  std::uint64_t getSize() const override { return sizeof(ZovLaNumberArray); }
  void copyOwnedBlocks(ZovLaObject& copy, ZovLaModel& target) const override {
    auto& to = static_cast<ZovLaNumberArray&>(copy);
    to.values_ = nullptr;
    if (!values_) return;
    to.values_ = static_cast<V*>(target.allocate(static_cast<std::uint64_t>(count_) * sizeof(V)));
    if (!to.values_) ZovLaThrowNoMemory();
    for (std::int64_t i = 0; i < count_; ++i) to.values_[i] = values_[i];
  }
  std::int64_t getCount() const { return count_; }
  const V* getValues() const { return values_; }
  V getValue(std::int64_t i) const { return values_[i]; }

private:
  std::int64_t count_;
  V* values_;
};

class ZovLaIntArray : public ZovLaNumberArray<std::int64_t, ZovLaOp_IntArray, ZovLaType_IntArray> {
public:
  using ZovLaNumberArray::ZovLaNumberArray;
  static ZovLaIntArray* make(ZovLaModel* model, std::int64_t n, const std::int64_t* values,
                             const char* name = nullptr) {
    return ZovLaMake<ZovLaIntArray>(model, n, values, name);
  }
  // Each double truncated toward zero.
  static ZovLaIntArray* makeFromFloats(ZovLaModel* model, std::int64_t n, const double* values,
                                       const char* name = nullptr) {
    return ZovLaMake<ZovLaIntArray>(model, n, values, name);
  }
  std::uint64_t getSize() const override { return sizeof(ZovLaIntArray); }
};

class ZovLaFloatArray : public ZovLaNumberArray<double, ZovLaOp_FloatArray, ZovLaType_FloatArray> {
public:
  using ZovLaNumberArray::ZovLaNumberArray;
  static ZovLaFloatArray* make(ZovLaModel* model, std::int64_t n, const double* values, const char* name = nullptr) {
    return ZovLaMake<ZovLaFloatArray>(model, n, values, name);
  }
  // The integers as doubles.
  static ZovLaFloatArray* makeFromIntArray(ZovLaModel* model, const ZovLaIntArray* array, const char* name = nullptr) {
    return ZovLaMake<ZovLaFloatArray>(model, array->getCount(), array->getValues(), name);
  }
  std::uint64_t getSize() const override { return sizeof(ZovLaFloatArray); }
};

// A set of tuples: one ZovLaIntArray operand per tuple, typed by the catalog.
class ZovLaTupleSet : public ZovLaObject {
public:
  static ZovLaTupleSet* make(ZovLaModel* model, std::int64_t n, ZovLaObject* const* tuples,
                             const char* name = nullptr) {
    return ZovLaMake<ZovLaTupleSet>(model, n, tuples, name);
  }
  ZovLaTupleSet(ZovLaModel* model, std::int64_t n, ZovLaObject* const* tuples, const char* name);
  std::uint64_t getSize() const override { return sizeof(ZovLaTupleSet); }
};

// An array of La objects (its operands), with the type its maker chooses.
class ZovLaObjectArray : public ZovLaObject {
public:
  // Type intExprArray and sub-kind 0 whatever the elements; error 112 for a constraint element.
  static ZovLaObjectArray* make(ZovLaModel* model, std::int64_t n, ZovLaObject* const* objects,
                                const char* name = nullptr);
  // The given type; sub-kind 0 for intExprArray and floatExprArray, else the type code.
  static ZovLaObjectArray* makeTyped(ZovLaModel* model, std::int64_t n, ZovLaObject* const* objects, int type,
                                     const char* name = nullptr) {
    return ZovLaMake<ZovLaObjectArray>(model, ZovLaOp_ObjectArray, n, objects, type, name);
  }
  // One new constant per value of an integer or float array, named like the array.
  static ZovLaObjectArray* makeFromIntArray(ZovLaModel* model, const ZovLaIntArray* array) {
    return model->toConstantArray(array);
  }
  static ZovLaObjectArray* makeFromFloatArray(ZovLaModel* model, const ZovLaFloatArray* array) {
    return model->toConstantArray(array);
  }
  ZovLaObjectArray(ZovLaModel* model, int opCode, std::int64_t n, ZovLaObject* const* objects, int type,
                   const char* name);
  std::uint64_t getSize() const override { return sizeof(ZovLaObjectArray); }
  // Of an array of interval variables (its arguments): true when it is not empty and every element
  // after the first is absent; `empty` tells an empty array.
  static bool onlyFirstMayBePresent(const ZovLaObject* array, bool& empty);
};

class ZovLaIntervalVarArray : public ZovLaObjectArray {
public:
  static ZovLaIntervalVarArray* make(ZovLaModel* model, std::int64_t n, ZovLaObject* const* intervals,
                                     const char* name = nullptr) {
    return ZovLaMake<ZovLaIntervalVarArray>(model, ZovLaOp_IntervalVarArray, n, intervals,
                                            static_cast<int>(ZovLaType_IntervalVarArray), name);
  }
  using ZovLaObjectArray::ZovLaObjectArray;
  std::uint64_t getSize() const override { return sizeof(ZovLaIntervalVarArray); }
};

// Error 112 at the first element typed "constraint", naming its function; whether there was one.
bool ZovLaReportConstraintElement(ZovLaModel* model, std::int64_t n, ZovLaObject* const* objects);
