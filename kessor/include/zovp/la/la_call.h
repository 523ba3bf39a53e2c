// The shape shared by the La operator classes: a call of the CP model language stored as its
// operands (the argument array of ZovLaObject) and its plain parameters (the class's own fields),
// typed by the catalog once both are stored.
//
// A class is `ZovLaCall<Class, OpCode, Data>`: Data holds the own fields in signature order and
// the class adds its makers and accessors. A class without own fields and with a fixed number of
// operands derives from `ZovLaOperator<Class, OpCode, N>`, which has its makers.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "zovp/la/la_classes.h"
#include "zovp/la/la_object.h"

// Own fields: none; K plain integer parameters; K plain float parameters; K object pointers.
struct ZovLaNoData {
  std::int64_t plainInt(std::int64_t) const { return 0; }
  double plainFloat(std::int64_t) const { return 0; }
};
template <int K>
struct ZovLaIntData {
  std::int64_t values[K];
  std::int64_t plainInt(std::int64_t k) const { return k >= 0 && k < K ? values[k] : 0; }
  double plainFloat(std::int64_t) const { return 0; }
};
template <int K>
struct ZovLaFloatData {
  double values[K];
  std::int64_t plainInt(std::int64_t) const { return 0; }
  double plainFloat(std::int64_t k) const { return k >= 0 && k < K ? values[k] : 0; }
};
template <int K>
struct ZovLaPointerData {
  void* values[K];
  std::int64_t plainInt(std::int64_t) const { return 0; }
  double plainFloat(std::int64_t) const { return 0; }
};

// The construction of every call: base construction with a copy of the operands, own fields,
// then the type code (from the catalog, or fixed by the class).
template <class Data>
class ZovLaCallBase : public ZovLaObject {
public:
  // Type code argument of a class that is typed by the catalog.
  static constexpr int ByCatalog = -1;

  std::int64_t getPlainInt(std::int64_t k) const override { return data_.plainInt(k); }
  double getPlainFloat(std::int64_t k) const override { return data_.plainFloat(k); }
  const Data& getData() const { return data_; }

protected:
  ZovLaCallBase(ZovLaModel* model, int opCode, int subKind, std::int64_t n, ZovLaObject* const* operands,
                const Data& data, const char* name, int type)
      : ZovLaObject(model, opCode, subKind, n > 0 ? n : 0, n > 0 ? makeArgumentArray(model, n, operands) : nullptr,
                    name),
        data_(data) {
    if (type == ByCatalog)
      resolveType();
    else
      setTypeCode(type);
  }

  Data data_;
};

// A class `Class` of op code Op whose own fields are Data. Its constructor is public for
// ZovLaMake only: objects are made by the class's makers, from the model's storage.
template <class Class, int Op, class Data = ZovLaNoData, class Base = ZovLaCallBase<Data>>
class ZovLaCall : public Base {
public:
  static constexpr int OpCode = Op;

  ZovLaCall(ZovLaModel* model, int subKind, std::int64_t n, ZovLaObject* const* operands, const Data& data,
            const char* name, int type)
      : Base(model, Op, subKind, n, operands, data, name, type) {}
  std::uint64_t getSize() const override { return sizeof(Class); }

protected:
  // The operands are copied into the object's argument array: the caller keeps its own.
  static Class* create(ZovLaModel* model, int subKind, std::int64_t n, ZovLaObject* const* operands, const Data& data,
                       const char* name, int type = Base::ByCatalog) {
    return ZovLaMake<Class>(model, subKind, n, operands, data, name, type);
  }
  static Class* create(ZovLaModel* model, int subKind, std::initializer_list<ZovLaObject*> operands, const Data& data,
                       const char* name, int type = Base::ByCatalog) {
    return create(model, subKind, static_cast<std::int64_t>(operands.size()), operands.begin(), data, name, type);
  }
};

// A call with N operands and nothing else. Commutative operators order their two operands by
// index in `make`, so that the same pair always gives the same object; `makeInOrder` keeps them
// as given.
template <class Class, int Op, int N, bool Commutative = false>
class ZovLaOperator : public ZovLaCall<Class, Op> {
  using Call = ZovLaCall<Class, Op>;

public:
  using Call::Call;

  static Class* make(ZovLaModel* model, const char* name = nullptr) requires(N == 0) {
    return Call::create(model, 0, {}, {}, name);
  }
  static Class* make(ZovLaModel* model, ZovLaObject* a, const char* name = nullptr) requires(N == 1) {
    return Call::create(model, 0, {a}, {}, name);
  }
  static Class* make(ZovLaModel* model, ZovLaObject* a, ZovLaObject* b, const char* name = nullptr) requires(N == 2) {
    if constexpr (Commutative) ZovLaOrderOperands(a, b);
    return makeInOrder(model, a, b, name);
  }
  static Class* makeInOrder(ZovLaModel* model, ZovLaObject* a, ZovLaObject* b,
                            const char* name = nullptr) requires(N == 2) {
    return Call::create(model, 0, {a, b}, {}, name);
  }
  static Class* make(ZovLaModel* model, ZovLaObject* a, ZovLaObject* b, ZovLaObject* c,
                     const char* name = nullptr) requires(N == 3) {
    return Call::create(model, 0, {a, b, c}, {}, name);
  }
};
