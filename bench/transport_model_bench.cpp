// Builds a dense transportation model (P plants x M markets: P*M variables, P supply rows, M
// demand rows, one objective) through the modelling API and reports the building time and the
// environment's memory per non-zero. Building must stay linear in the number of non-zeros.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kiv/modelling.h"

namespace {

struct Result {
  double seconds;
  KivInt nonZeros;
  KivInt bytes;
};

Result build(KivInt plants, KivInt markets) {
  KivEnv env;
  auto start = std::chrono::steady_clock::now();
  KivModel model(env, "transport");
  std::vector<KivNumVar> x;
  x.reserve(static_cast<std::size_t>(plants * markets));
  for (KivInt p = 0; p < plants; ++p)
    for (KivInt m = 0; m < markets; ++m) x.emplace_back(env, 0.0, KivInfinity);
  auto at = [&](KivInt p, KivInt m) -> const KivNumVar& { return x[static_cast<std::size_t>(p * markets + m)]; };

  KivNumExprArg cost = KivNumExpr(env, 0.0);
  for (KivInt p = 0; p < plants; ++p) {
    KivNumExprArg supply = at(p, 0);
    for (KivInt m = 1; m < markets; ++m) supply = supply + at(p, m);
    model.add(supply <= static_cast<KivNum>(markets * 10));
    for (KivInt m = 0; m < markets; ++m) cost = cost + static_cast<KivNum>(1 + (p * 7 + m * 13) % 17) * at(p, m);
  }
  for (KivInt m = 0; m < markets; ++m) {
    KivNumExprArg demand = at(0, m);
    for (KivInt p = 1; p < plants; ++p) demand = demand + at(p, m);
    model.add(demand >= static_cast<KivNum>(plants * 5));
  }
  model.add(KivMinimize(env, cost));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Result r{seconds, 3 * plants * markets, env.getImpl()->getMemoryUsage()};
  env.end();
  return r;
}

}  // namespace

int main() {
  std::printf("%10s %8s %8s %12s %12s %14s %16s\n", "P*M", "P", "M", "non-zeros", "seconds", "ns/non-zero",
              "bytes/non-zero");
  const KivInt sizes[][2] = {{100, 100}, {250, 400}, {1000, 1000}};
  for (const auto& s : sizes) {
    Result r = build(s[0], s[1]);
    std::printf("%10lld %8lld %8lld %12lld %12.3f %14.1f %16.1f\n", static_cast<long long>(s[0] * s[1]),
                static_cast<long long>(s[0]), static_cast<long long>(s[1]), static_cast<long long>(r.nonZeros),
                r.seconds, 1e9 * r.seconds / static_cast<double>(r.nonZeros),
                static_cast<double>(r.bytes) / static_cast<double>(r.nonZeros));
  }
  return 0;
}
