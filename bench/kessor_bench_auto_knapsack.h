// The 0-1 knapsacks of the automatic search bench and the parallel search bench: the twenty items of
// the acceptance tests continued from a fixed sequence, the model as users write it (a weight sum
// within the capacity, the value sum maximised), its optimum by dynamic programming and its Gecode
// twin.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "zovp/kessor.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>

#include "kessor_bench_gecode_models.h"
#endif

namespace kessor_auto {

// A linear congruential sequence (the multiplier and increment of the C standard's example), its
// draws taken from the high bits.
struct Lcg {
  std::uint32_t state;
  int next(int lo, int hi) {
    state = state * 1103515245u + 12345u;
    return lo + static_cast<int>((state >> 16) % static_cast<std::uint32_t>(hi - lo + 1));
  }
};

struct Knapsack {
  std::vector<int> weight, value;
  int capacity = 0;
};

// The twenty items of the knapsack of the acceptance tests (capacity 328, optimum 452), continued
// from the sequence seeded 2026: weights in 10..50, even values in 10..60. The capacity is half the
// total weight, rounded down.
Knapsack makeKnapsack(int n) {
  Knapsack k;
  k.weight = {27, 43, 33, 45, 23, 13, 48, 32, 36, 28, 23, 23, 17, 38, 49, 50, 29, 26, 45, 28};
  k.value = {60, 34, 48, 22, 12, 58, 48, 30, 12, 10, 16, 30, 36, 18, 16, 14, 20, 34, 16, 54};
  Lcg random{2026};
  while (static_cast<int>(k.weight.size()) < n) {
    k.weight.push_back(random.next(10, 50));
    k.value.push_back(2 * random.next(5, 30));
  }
  k.weight.resize(n);
  k.value.resize(n);
  int total = 0;
  for (int w : k.weight) total += w;
  k.capacity = total / 2;
  return k;
}

// The best value within the capacity, by dynamic programming over the capacity.
int knapsackOptimum(const Knapsack& k) {
  std::vector<int> best(k.capacity + 1, 0);
  for (std::size_t i = 0; i < k.weight.size(); ++i)
    for (int c = k.capacity; c >= k.weight[i]; --c) best[c] = std::max(best[c], best[c - k.weight[i]] + k.value[i]);
  return best[k.capacity];
}

std::vector<KivIntVar> modelKnapsack(const KivEnv& env, const KivModel& model, const Knapsack& k) {
  std::vector<KivIntVar> take;
  KivNumExprArg weight(env, 0), value(env, 0);
  for (std::size_t i = 0; i < k.weight.size(); ++i) {
    take.emplace_back(env, 0, 1);
    weight = weight + k.weight[i] * take.back();
    value = value + k.value[i] * take.back();
  }
  model.add(weight <= k.capacity);
  model.add(KivMaximize(env, value));
  return take;
}

#ifdef KIV_HAVE_GECODE
class KnapsackSpace : public Gecode::IntMaximizeSpace {
public:
  KnapsackSpace(const Knapsack& k, const kessor_bench::Branching& branching)
      : take(*this, static_cast<int>(k.weight.size()), 0, 1), value(*this, 0, 1 << 20) {
    Gecode::linear(*this, Gecode::IntArgs(k.weight), take, Gecode::IRT_LQ, k.capacity);
    Gecode::linear(*this, Gecode::IntArgs(k.value), take, Gecode::IRT_EQ, value);
    branching.post(*this, take);
  }
  KnapsackSpace(KnapsackSpace& other) : Gecode::IntMaximizeSpace(other) {
    take.update(*this, other.take);
    value.update(*this, other.value);
  }
  Gecode::Space* copy() override { return new KnapsackSpace(*this); }
  Gecode::IntVar cost() const override { return value; }
  Gecode::IntVarArray take;
  Gecode::IntVar value;
};
#endif

}  // namespace kessor_auto
