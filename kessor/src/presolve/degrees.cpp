// Degrees of the La objects: an object's degree is the sum of its users' degrees, one per entry of
// its users list, a top-level object without users counting 1. Objects are processed level by
// level, each once all its users are done.
#include <utility>

#include "zovp/presolve/passes.h"

void ZovLaDegreeCalculator::transform(ZovLaModel& model) {
  std::int64_t n = model.getNextIndex();
  ZovAllocator* own = &getAllocator();
  // The degrees are summed in the statistics' table itself (n + 1 zeros): an object is done once,
  // after all its users, so its entry holds the degree moved down to it from them when it is done,
  // which is its degree.
  std::int64_t* degree = getStatistics().resizeValues(n + 1);
  // seen: the users done, at most an object's users (fewer than 2^31), Done once the object is.
  // The tables are sized to the model, not to the next power of two.
  constexpr std::int32_t Done = -1;
  ZovLaArray<std::int32_t> seen(own);
  ZovLaArray<std::int64_t> levelA(own), levelB(own);
  ZovLaArray<std::uint8_t> inNext(own);
  seen.reserveExact(n + 1);
  inNext.reserveExact(n + 1);
  seen.growTo(n + 1, 0);
  inNext.growTo(n + 1, 0);
  ZovLaArray<std::int64_t>* current = &levelA;
  ZovLaArray<std::int64_t>* next = &levelB;
  for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* root = *it;
    if (root->getUserCount() != 0) continue;
    current->push(root->getIndex());
    seen[root->getIndex()] = 1;
    degree[root->getIndex()] = 1;
  }
  while (!current->empty()) {
    for (std::int64_t f : *current) {
      const std::int64_t moved = degree[f];
      seen[f] = Done;
      if (moved <= 0) {
        degree[f] = 0;
        continue;
      }
      ZovLaObject* x = model.getObject(f);
      for (std::int64_t k = 0; k < x->getArgumentCount(); ++k) {
        ZovLaObject* a = x->getArgument(k);
        std::int64_t t = a->getIndex();
        ++seen[t];
        degree[t] += moved;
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
  // An object that was never done (a user of it was not) has degree 0; its entry may hold what
  // some users moved down to it.
  for (std::int64_t t = 0; t <= n; ++t)
    if (seen[t] != Done) degree[t] = 0;
}
