// A small 0-1 knapsack of the parallel search's tests: its items, its optimum by trying every subset,
// the model (a weight sum within the capacity, the value sum maximised) and the check of a solution.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kiv/modelling.h"

// A small 0-1 knapsack whose optimum is found by trying every subset.
struct ParallelKnapsack {
  std::vector<KivInt> weight, value;
  KivInt capacity = 0;
};

inline ParallelKnapsack parallelKnapsackOfTwelve() {
  ParallelKnapsack k;
  std::uint32_t state = 116;
  const auto draw = [&state](KivInt lo, KivInt hi) {
    state = state * 1103515245u + 12345u;
    return lo + static_cast<KivInt>((state >> 16) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  KivInt total = 0;
  for (int i = 0; i < 12; ++i) {
    k.weight.push_back(draw(10, 50));
    k.value.push_back(draw(5, 60));
    total += k.weight.back();
  }
  k.capacity = total / 2;
  return k;
}

inline KivInt parallelKnapsackBruteForce(const ParallelKnapsack& k) {
  KivInt best = 0;
  const auto n = static_cast<int>(k.weight.size());
  for (std::uint32_t subset = 0; subset < (1u << n); ++subset) {
    KivInt w = 0, v = 0;
    for (int i = 0; i < n; ++i)
      if (subset & (1u << i)) {
        w += k.weight[static_cast<std::size_t>(i)];
        v += k.value[static_cast<std::size_t>(i)];
      }
    if (w <= k.capacity && v > best) best = v;
  }
  return best;
}

// The take variables of the items.
inline std::vector<KivIntVar> modelParallelKnapsack(const KivEnv& env, const KivModel& model,
                                                    const ParallelKnapsack& k) {
  std::vector<KivIntVar> take;
  KivNumExprArg weight(env, 0), value(env, 0);
  for (std::size_t i = 0; i < k.weight.size(); ++i) {
    take.emplace_back(env, 0, 1);
    weight = weight + static_cast<KivNum>(k.weight[i]) * take.back();
    value = value + static_cast<KivNum>(k.value[i]) * take.back();
  }
  model.add(weight <= static_cast<KivNum>(k.capacity));
  model.add(KivMaximize(env, value));
  return take;
}

// The value of the solver's current solution, checked: within the capacity, equal to the objective.
inline KivInt parallelKnapsackCheckedValue(KivCP& cp, const ParallelKnapsack& k, const std::vector<KivIntVar>& take) {
  KivInt w = 0, v = 0;
  for (std::size_t i = 0; i < take.size(); ++i)
    if (cp.getValue(KivNumVar(take[i])) > 0.5) {
      w += k.weight[i];
      v += k.value[i];
    }
  EXPECT_LE(w, k.capacity);
  EXPECT_EQ(static_cast<KivNum>(v), cp.getObjValue());
  return v;
}
