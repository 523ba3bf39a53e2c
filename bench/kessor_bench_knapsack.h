// The 0-1 knapsack of the CP benches: the items' data from a fixed sequence, the model in the engine
// (branch and bound on the engine's objective) and in Gecode (linear constraints, branch and bound).
// The items are taken in decreasing order of value per weight, and each is first put in: the
// variables say which items are left out (0 first), their weight at least the total weight less the
// capacity, the value left out minimised through the engine's objective (each solution beating the
// last by at least 1, as Gecode's). Sums are made as the solver makes them (the manager's sum mode
// on).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "kessor_bench_gecode.h"
#include "zovp/constraints/arith/comparisons.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/objective.h"
#include "zovp/kessor.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>
#endif

namespace kessor_bench {

struct Knapsack {
  std::vector<std::int64_t> weights, values;
  std::int64_t capacity = 0;
};

// Weights and values in [10, 59], drawn independently from a fixed linear congruential sequence,
// in decreasing order of value per weight; the capacity is half the total weight.
inline Knapsack makeKnapsack(int n) {
  std::uint64_t x = 20261229;
  auto next = [&x](std::uint64_t mod) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((x >> 33) % mod);
  };
  std::vector<std::pair<std::int64_t, std::int64_t>> items;
  std::int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    std::int64_t w = 10 + next(50);
    items.push_back({w, 10 + next(50)});
    total += w;
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.second * b.first > b.second * a.first; });
  Knapsack k;
  for (auto [w, v] : items) {
    k.weights.push_back(w);
    k.values.push_back(v);
  }
  k.capacity = total / 2;
  return k;
}

inline std::int64_t sumOf(const std::vector<std::int64_t>& a) {
  std::int64_t s = 0;
  for (std::int64_t v : a) s += v;
  return s;
}

inline Optimum knapsackEngine(const Knapsack& k) {
  double t0 = threadSeconds();
  ZovManagerI m;
  m.leaveEditMode();
  m.setSumMode(true);
  auto n = static_cast<std::int64_t>(k.weights.size());
  ZovKSRIntVarArray out(&m, n, 0, 1);
  std::vector<ZovKSRIntVarI*> vars;
  for (std::int64_t i = 0; i < n; ++i) vars.push_back(out[i]->getIntVar());
  m.add(ZovKSRGeCst(ZovKSRIntVarArray::scalProd(out, ZovKSRIntArray(&m, n, k.weights.data())),
                    sumOf(k.weights) - k.capacity));
  ZovKSRIntExpI* lost = ZovKSRIntVarArray::scalProd(out, ZovKSRIntArray(&m, n, k.values.data()));
  ZovKSRIntExpI* criteria[] = {lost};
  // No relative tolerance: an improvement by 1 counts, whatever the value.
  auto* objective = m.make<ZovKSRObjective>(&m, ZovKSRObjective::Simple, 1, 1, criteria, nullptr, 0.0);
  std::int64_t before = m.getNumberOfPropagations();
  ZovKSRSearchI* s = m.startNewSearch(ZovKSRGenerate(ZovMakeIntVarArray(&m, n, vars.data())));
  s->addObjectiveFilter(objective);
  Optimum r;
  while (s->next()) {
    r.best = sumOf(k.values) - lost->getMin();
    ++r.solutions;
  }
  r.nodes = m.getNumberOfBranches();
  s->end();
  r.propagations = m.getNumberOfPropagations() - before;
  r.seconds = threadSeconds() - t0;
  return r;
}

#ifdef KIV_HAVE_GECODE
class KnapsackSpace : public Gecode::IntMinimizeSpace {
public:
  explicit KnapsackSpace(const Knapsack& k) : out(*this, static_cast<int>(k.weights.size()), 0, 1) {
    Gecode::IntArgs w(out.size()), v(out.size());
    for (int i = 0; i < out.size(); ++i) {
      w[i] = static_cast<int>(k.weights[static_cast<std::size_t>(i)]);
      v[i] = static_cast<int>(k.values[static_cast<std::size_t>(i)]);
    }
    lost = Gecode::IntVar(*this, 0, static_cast<int>(sumOf(k.values)));
    Gecode::linear(*this, w, out, Gecode::IRT_GQ, static_cast<int>(sumOf(k.weights) - k.capacity));
    Gecode::linear(*this, v, out, Gecode::IRT_EQ, lost);
    Gecode::branch(*this, out, Gecode::INT_VAR_NONE(), Gecode::INT_VAL_MIN());
  }
  KnapsackSpace(KnapsackSpace& other) : Gecode::IntMinimizeSpace(other) {
    out.update(*this, other.out);
    lost.update(*this, other.lost);
  }
  Gecode::Space* copy() override { return new KnapsackSpace(*this); }
  Gecode::IntVar cost() const override { return lost; }
  Gecode::IntVarArray out;
  Gecode::IntVar lost;
};

// The best of the lines is the value packed: the total value less the value left out.
inline Optimum knapsackGecode(const Knapsack& k) {
  Optimum r = gecodeOptimum(new KnapsackSpace(k));
  r.best = sumOf(k.values) - r.best;
  return r;
}
#endif

}  // namespace kessor_bench
