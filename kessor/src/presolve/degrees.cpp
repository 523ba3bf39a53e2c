// Degrees of the La objects: an object's degree is the sum of its users' degrees, one per entry of
// its users list, a top-level object without users counting 1. Objects are processed level by
// level, each once all its users are done.
#include <utility>

#include "zovp/presolve/passes.h"

void ZovLaDegreeCalculator::transform(ZovLaModel& model) {
  std::int64_t n = model.getNextIndex();
  ZovAllocator* own = &getAllocator();
  // The degrees are summed in the statistics' table itself (n + 1 zeros).
  std::int64_t* degree = getStatistics().resizeValues(n + 1);
  // seen: the users done, at most an object's users (fewer than 2^31); pending: the degree moved
  // down so far. The tables are sized to the model, not to the next power of two.
  ZovLaArray<std::int32_t> seen(own);
  ZovLaArray<std::int64_t> pending(own), levelA(own), levelB(own);
  ZovLaArray<std::uint8_t> inNext(own);
  seen.reserveExact(n + 1);
  pending.reserveExact(n + 1);
  inNext.reserveExact(n + 1);
  seen.growTo(n + 1, 0);
  pending.growTo(n + 1, 0);
  inNext.growTo(n + 1, 0);
  ZovLaArray<std::int64_t>* current = &levelA;
  ZovLaArray<std::int64_t>* next = &levelB;
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* root = *it;
    if (root->getUserCount() != 0) continue;
    current->push(root->getIndex());
    seen[root->getIndex()] = 1;
    pending[root->getIndex()] = 1;
  }
  while (!current->empty()) {
    for (std::int64_t f : *current) {
      if (pending[f] <= 0) continue;
      std::int64_t moved = pending[f];
      degree[f] += moved;
      pending[f] = 0;
      ZovLaObject* x = model.getObject(f);
      for (std::int64_t k = 0; k < x->getArgumentCount(); ++k) {
        ZovLaObject* a = x->getArgument(k);
        std::int64_t t = a->getIndex();
        ++seen[t];
        pending[t] += moved;
        if (!inNext[t] && seen[t] == a->getUserCount()) {
          next->push(t);
          inNext[t] = 1;
        }
      }
    }
    for (std::int64_t t : *next) inNext[t] = 0;
    std::swap(current, next);
    next->clear();
  }
}
