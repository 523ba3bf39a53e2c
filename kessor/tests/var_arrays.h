// Engine arrays over test variables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "zovp/kernel/engine_arrays.h"
#include "zovp/vars/int_var.h"

// vars[from .. from + count - 1] as an engine array.
inline ZovKSRIntVarArray makeArray(ZovManagerI& m, const std::vector<ZovKSRIntVarI*>& vars, std::size_t from,
                                   std::size_t count) {
  // The array's size and indices are signed 64-bit, hence the casts. The caller must keep from +
  // count within vars.size(), since vars[from + i] is read unchecked.
  ZovKSRIntVarArray a(&m, static_cast<std::int64_t>(count));
  for (std::size_t i = 0; i < count; ++i) a[static_cast<std::int64_t>(i)] = vars[from + i];
  return a;
}

inline ZovKSRIntVarArray makeArray(ZovManagerI& m, std::initializer_list<ZovKSRIntVarI*> vars) {
  // The temporary vector lives until the inner call returns, and by then its pointers have been
  // copied into the array.
  return makeArray(m, std::vector<ZovKSRIntVarI*>(vars), 0, vars.size());
}

inline ZovKSRIntArray makeValues(ZovManagerI& m, const std::vector<std::int64_t>& values) {
  return ZovKSRIntArray(&m, static_cast<std::int64_t>(values.size()), values.data());
}
