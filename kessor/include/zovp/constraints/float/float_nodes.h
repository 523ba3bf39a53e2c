// Helpers of the nonlinear float expressions: products whose zero factor wins over an infinite
// one, and the lookup of identical expressions in the manager's expression table.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/constraints/float/float_linear.h"

// a * b rounded down or up, where a zero factor gives 0 even against an infinite one (bounds meet
// there only at the limit, where the product of the reals is 0).
double ZovFloatMulDownZ(double a, double b);
double ZovFloatMulUpZ(double a, double b);

// Writes the name of a named expression as a float expression does and answers true; answers
// false for an unnamed one, whose display writes its formula.
bool ZovDisplayNamed(const ZovKSRFloatExpI* e, std::ostream& os);

// Whether e is the manager's shared float zero.
inline bool ZovIsFloatZero(ZovKSRFloatExpI* e) { return e == e->getManager()->getFloatZero(); }

// The expression of class T with this key in the manager's expression table, else a new one made
// with ctor and recorded there.
template <class T, class Key, class... Args>
T* ZovSharedFloatExpr(ZovManagerI* manager, std::int64_t hash, const Key& key, Args... ctor) {
  ZovKSRHashTable* table = manager->getExprTable();
  auto h = static_cast<std::uint64_t>(hash);
  if (ZovKSRExprI* found = table->findExpr(h, ZovTypeIndexOf<T>(), &key)) return static_cast<T*>(found);
  T* made = manager->make<T>(ctor...);
  table->insert(made, h);
  return made;
}

// The shared T (x, c), its constant matched bit for bit.
template <class T>
T* ZovSharedUnaryFloatExpr(ZovKSRFloatExpI* x, double c) {
  std::int64_t hash = ZovKSRFloatUnaryExpI::hashCode(ZovTypeIndexOf<T>(), x);
  return ZovSharedFloatExpr<T>(x->getManager(), hash, ZovKSRFloatUnaryExpI::Key{x, c, true}, x, c);
}

template <class T>
T* ZovSharedBinaryFloatExpr(ZovKSRFloatExpI* l, ZovKSRFloatExpI* r) {
  std::int64_t hash = ZovKSRFloatBinaryExpI::hashCode(ZovTypeIndexOf<T>(), l, r);
  return ZovSharedFloatExpr<T>(l->getManager(), hash, ZovKSRFloatBinaryExpI::Key{l, r}, l, r);
}
