// Small services of the search.
#include "zovp/search/search_services.h"
#include "kiv/array.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/vars/int_expr.h"

KivMemoryManager ZovMakePersistentMemoryManager(const KivMemoryManagerObjectI* object) {
  return object->getMemoryManager();
}

KivMemoryManager ZovMakeArrayMemoryManager(const KivArrayI* array) { return ZovMakePersistentMemoryManager(array); }

// True for an empty array too, since the scan only looks for an unfixed element.
bool ZovKSRIntVarArray::allFixed() const {
  for (ZovKSRIntExpI* e : *this)
    if (!e->isFixed()) return false;
  return true;
}

// Compares criterion by criterion and lets the first difference decide: (5, 3) is above (5, 1).
// Only the shared prefix counts, so of (5, 3) and (5) neither is above the other.
bool ZovKSRObjectiveValue::isAbove(const ZovKSRObjectiveValue& a, const ZovKSRObjectiveValue& b) {
  const std::int64_t n = a.getCount() < b.getCount() ? a.getCount() : b.getCount();
  for (std::int64_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}
