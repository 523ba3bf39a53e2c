// Numbering of the values a variable holds at one moment: 0 .. count-1 in increasing order. The
// constraints that keep per-value data index it with these numbers; values outside that set
// answer -1.
#pragma once

#include <cstdint>

#include "zovp/kernel/manager.h"
#include "zovp/vars/int_var.h"

struct ZovValueNumbering {
  std::int64_t count = 0;
  std::int64_t min = 0;
  std::int64_t width = 0;
  std::int64_t* values = nullptr;
  // Number by v - min when the values fill enough of their range, else null (binary search).
  std::int64_t* dense = nullptr;

  // On the manager's solver heap.
  void build(ZovManagerI* manager, const ZovKSRIntVarI* var) {
    count = var->getSize();
    values = static_cast<std::int64_t*>(manager->alloc(static_cast<std::uint64_t>(count) * 8));
    std::int64_t k = 0;
    for (std::int64_t v = var->getMin();; v = var->getNextValue(v)) {
      values[k++] = v;
      if (v == var->getMax()) break;
    }
    index(manager);
  }
  // The values of the variable among the n candidates (ascending, without repetitions) only: a
  // variable of a wide domain costs the candidates' size, not its own.
  void buildWithin(ZovManagerI* manager, const ZovKSRIntVarI* var, const std::int64_t* candidates, std::int64_t n) {
    values = static_cast<std::int64_t*>(manager->alloc(static_cast<std::uint64_t>(n > 0 ? n : 1) * 8));
    count = 0;
    for (std::int64_t i = 0; i < n; ++i)
      if (var->isInDomain(candidates[i])) values[count++] = candidates[i];
    index(manager);
  }
  void index(ZovManagerI* manager) {
    dense = nullptr;
    if (count == 0) {
      min = 0;
      width = 0;
      return;
    }
    min = values[0];
    width = values[count - 1] - min + 1;
    if (width > 0 && width <= 4 * count + 64) {
      dense = static_cast<std::int64_t*>(manager->alloc(static_cast<std::uint64_t>(width) * 8));
      for (std::int64_t i = 0; i < width; ++i) dense[i] = -1;
      for (std::int64_t i = 0; i < count; ++i) dense[values[i] - min] = i;
    }
  }
  std::int64_t numberOf(std::int64_t v) const {
    if (count == 0 || v < min || v > values[count - 1]) return -1;
    if (dense) return dense[v - min];
    std::int64_t lo = 0, hi = count - 1;
    while (lo <= hi) {
      std::int64_t mid = lo + (hi - lo) / 2;
      if (values[mid] == v) return mid;
      if (values[mid] < v)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return -1;
  }
};
