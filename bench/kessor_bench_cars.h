// The car sequencing instances of the CP benchmarks (a known sequence of classes drawn at random,
// the options given so that it stays feasible) and their Gecode twin.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kessor_bench_auto_knapsack.h"

#ifdef KIV_HAVE_GECODE
#include <gecode/int.hh>
#include <gecode/minimodel.hh>
#include <gecode/search.hh>

#include "kessor_bench_gecode_models.h"
#endif

namespace kessor_cars {

using kessor_auto::Lcg;

// Car sequencing: each class of cars has a set of options, each option a capacity of p cars out of
// any q in a row. Made from a known sequence of classes drawn at random: option o is given to a
// class (the classes taken in a random order) only when the known sequence still keeps every
// window within the option's capacity; classes with the same options are then merged, and the
// demand of a class is its count in the known sequence, so the instance has a solution.
struct CarSequencing {
  int cars = 0;
  std::vector<int> p{1, 2, 1, 2, 1}, q{2, 3, 3, 5, 5};
  std::vector<std::vector<int>> hasOption;  // [class][option], 0 or 1
  std::vector<int> demand;                  // [class]
};

inline bool withinCapacity(const std::vector<int>& has, int p, int q) {
  for (std::size_t start = 0; start + q <= has.size(); ++start) {
    int n = 0;
    for (int i = 0; i < q; ++i) n += has[start + i];
    if (n > p) return false;
  }
  return true;
}

inline CarSequencing makeCarSequencing(int cars, int drawnClasses) {
  CarSequencing c;
  c.cars = cars;
  Lcg random{100};
  std::vector<int> sequence(cars);
  for (int& k : sequence) k = random.next(0, drawnClasses - 1);
  const int options = static_cast<int>(c.p.size());
  std::vector<std::vector<int>> has(drawnClasses, std::vector<int>(options, 0));
  for (int o = 0; o < options; ++o) {
    std::vector<int> order(drawnClasses);
    for (int k = 0; k < drawnClasses; ++k) order[k] = k;
    for (int k = drawnClasses - 1; k > 0; --k) std::swap(order[k], order[random.next(0, k)]);
    for (int k : order) {
      has[k][o] = 1;
      std::vector<int> cars(sequence.size());
      for (std::size_t i = 0; i < sequence.size(); ++i) cars[i] = has[sequence[i]][o];
      if (!withinCapacity(cars, c.p[o], c.q[o])) has[k][o] = 0;
    }
  }
  for (int k = 0; k < drawnClasses; ++k) {
    const int count = static_cast<int>(std::count(sequence.begin(), sequence.end(), k));
    if (count == 0) continue;
    auto same = std::find(c.hasOption.begin(), c.hasOption.end(), has[k]);
    if (same == c.hasOption.end()) {
      c.hasOption.push_back(has[k]);
      c.demand.push_back(count);
    } else {
      c.demand[same - c.hasOption.begin()] += count;
    }
  }
  return c;
}

#ifdef KIV_HAVE_GECODE
using kessor_bench::Branching;

class CarSpace : public Gecode::Space {
public:
  CarSpace(const CarSequencing& c, const Branching& branching)
      : slot(*this, c.cars, 0, static_cast<int>(c.demand.size()) - 1) {
    for (std::size_t k = 0; k < c.demand.size(); ++k)
      Gecode::count(*this, slot, static_cast<int>(k), Gecode::IRT_EQ, c.demand[k]);
    for (std::size_t o = 0; o < c.p.size(); ++o) {
      Gecode::IntArgs option(static_cast<int>(c.demand.size()));
      for (std::size_t k = 0; k < c.demand.size(); ++k) option[static_cast<int>(k)] = c.hasOption[k][o];
      Gecode::IntVarArgs has(c.cars);
      for (int i = 0; i < c.cars; ++i) {
        has[i] = Gecode::IntVar(*this, 0, 1);
        Gecode::element(*this, option, slot[i], has[i]);
      }
      for (int start = 0; start + c.q[o] <= c.cars; ++start)
        Gecode::linear(*this, has.slice(start, 1, c.q[o]), Gecode::IRT_LQ, c.p[o]);
    }
    branching.post(*this, slot);
  }
  CarSpace(CarSpace& other) : Gecode::Space(other) { slot.update(*this, other.slot); }
  Gecode::Space* copy() override { return new CarSpace(*this); }
  Gecode::IntVarArray slot;
};

#endif

}  // namespace kessor_cars
