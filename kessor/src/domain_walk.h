// Walks the values of an integer variable's domain upwards; the visitor may remove the value it is
// given, and returning false stops the walk.
#pragma once

#include <cstdint>

#include "zovp/int_var.h"

template <class Visit>
bool ZovWalkDomain(const ZovKSRIntVarI* x, Visit visit) {
  for (std::int64_t v = x->getMin();;) {
    std::int64_t next = x->getNextValue(v);
    if (!visit(v)) return false;
    if (next == v) return true;
    v = next;
  }
}
