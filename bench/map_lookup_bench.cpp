// Reads every item of square two-level integer maps by key and reports the time per item. The
// indexers are plain ordered sets of spread-out values, so every key goes through the sets'
// position tables: the time per item must stay flat as the maps grow (linear total time).
#include <chrono>
#include <cstdio>

#include "kiv/modelling.h"

namespace {

KivIntSetI* spreadSet(KivEnvI* env, KivInt n) {
  auto* set = new (env) KivIntSetI(env, true);
  for (KivInt i = 0; i < n; ++i) set->add(7 * i + 3);
  return set;
}

double nanosPerItem(KivInt n) {
  KivEnv env;
  KivEnvI* impl = env.getImpl();
  KivIntSetI* rows = spreadSet(impl, n);
  KivIntSetI* columns = spreadSet(impl, n);
  KivArray indexers(env, 2);
  indexers[0] = rows;
  indexers[1] = columns;
  KivIntMap map = KivMakeIntMap(env, indexers);
  indexers.end();
  KivInt k = 0;
  for (KivIntMap::Iterator it(impl->getAllocator(), map.getMapImpl()); it.ok(); it.next()) *it = k++;

  KivQelObjectArray keys(impl, 2);
  auto start = std::chrono::steady_clock::now();
  KivInt sum = 0;
  for (KivInt i = 0; i < n; ++i) {
    keys.set(0, KivQelObject(7 * i + 3));
    for (KivInt j = 0; j < n; ++j) {
      keys.set(1, KivQelObject(7 * j + 3));
      sum += map.getImpl()->getAt(keys).getInt();
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  keys.end();
  KivInt expected = n * n * (n * n - 1) / 2;
  if (sum != expected)
    std::printf("wrong sum %lld (expected %lld)\n", static_cast<long long>(sum), static_cast<long long>(expected));
  delete map.getImpl();
  delete rows;
  delete columns;
  env.end();
  return seconds * 1e9 / static_cast<double>(n * n);
}

}  // namespace

int main() {
  std::printf("%10s %14s\n", "items", "ns per item");
  for (KivInt n : {100, 316, 1000}) std::printf("%10lld %14.1f\n", static_cast<long long>(n * n), nanosPerItem(n));
  return 0;
}
