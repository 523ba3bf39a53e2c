// The default visitors of the variables' collections: integer-variable arrays, integer sets and
// float-variable arrays (the visitors themselves are those of zovp/kernel/visitors.h).
#pragma once

#include <cstdint>

#include "kiv/types.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/visitors.h"
#include "zovp/vars/int_handles.h"

class ZovKSRFloatExpI;

template <>
struct KivKSRVisitorWalk<ZovKSRIntVar, ZovKSRIntVarArray> {
  static void walk(KivKSRAnyVisitorDriver* driver, const ZovKSRIntVarArray& a) {
    KivKSRWalkIndexed<ZovKSRIntVar>(driver, a.getImpl() ? a.getSize() : 0,
                                    [&a](std::int64_t i) { return ZovKSRIntVar(static_cast<ZovKSRIntVarI*>(a[i])); });
  }
};

// The engine's float-variable arrays hold float expressions; the element offered is the expression.
template <>
struct KivKSRVisitorWalk<ZovKSRFloatExpI*, ZovKSRFloatVarArray> {
  static void walk(KivKSRAnyVisitorDriver* driver, const ZovKSRFloatVarArray& a);
};

// Members by ascending position, stopping after the last one.
template <>
struct KivKSRVisitorWalk<KivInt, ZovKSRIntSet> {
  static void walk(KivKSRAnyVisitorDriver* driver, const ZovKSRIntSet& s);
};

using KivKSRIntVarArrayVisitorI = KivKSRVisitorI<ZovKSRIntVar, ZovKSRIntVarArray>;
using KivKSRIntSetVisitorI = KivKSRVisitorI<KivInt, ZovKSRIntSet>;
using KivKSRFloatVarArrayVisitorI = KivKSRVisitorI<ZovKSRFloatExpI*, ZovKSRFloatVarArray>;
extern KivKSRDefaultVisitorI<ZovKSRIntVar, ZovKSRIntVarArray> KivKSRDefaultIntVarArrayVisitor;
extern KivKSRDefaultVisitorI<KivInt, ZovKSRIntSet> KivKSRDefaultIntSetVisitor;
extern KivKSRDefaultVisitorI<ZovKSRFloatExpI*, ZovKSRFloatVarArray> KivKSRDefaultFloatVarArrayVisitor;
