// Modelling-layer models shared by the CP search benches: the warehouse location (its data and
// model), the magic square and SEND + MORE = MONEY.
#pragma once

#include <cstdint>
#include <vector>

#include "kiv/all_diff.h"
#include "kiv/modelling.h"

namespace kessor_bench {

// The warehouse data of 8 warehouses and the given number of stores: fixed costs, capacities and
// supply costs from a fixed linear congruential sequence, so that every run solves the same
// instance (the first stores of a larger instance are those of a smaller one).
struct Warehouse {
  int warehouses = 8, stores = 24;
  std::vector<int> fixed, capacity;
  std::vector<std::vector<int>> cost;  // [store][warehouse]
  explicit Warehouse(int storeCount = 24) : stores(storeCount) {
    std::uint32_t state = 12345;
    auto next = [&](int lo, int hi) {
      state = state * 1103515245u + 12345u;
      return lo + static_cast<int>((state >> 16) % static_cast<std::uint32_t>(hi - lo + 1));
    };
    for (int w = 0; w < warehouses; ++w) {
      fixed.push_back(next(20, 40));
      capacity.push_back(next(2, 5));
    }
    cost.assign(stores, std::vector<int>(warehouses));
    for (auto& row : cost)
      for (int& c : row) c = next(10, 100);
  }
};

// open[w] in 0..1, supplier[s] in 0..7, the supplier of each store open, at most capacity[w]
// stores per warehouse, minimise the fixed costs of the open warehouses and the supply costs.
inline void modelWarehouse(const KivEnv& env, const KivModel& model, const Warehouse& data) {
  KivIntExprArray open(env, 0);
  for (int w = 0; w < data.warehouses; ++w) open.add(KivIntVar(env, 0, 1));
  KivIntExprArray supplier(env, 0);
  for (int s = 0; s < data.stores; ++s) supplier.add(KivIntVar(env, 0, data.warehouses - 1));
  KivNumExprArray openAsNum(env, 0);
  for (int w = 0; w < data.warehouses; ++w) openAsNum.add(open[w]);
  KivNumExprArg total(env, 0);
  for (int w = 0; w < data.warehouses; ++w) total = total + data.fixed[w] * open[w];
  for (int s = 0; s < data.stores; ++s) {
    model.add(openAsNum[supplier[s]] == 1);
    KivNumExprArray row(env, 0);
    for (int w = 0; w < data.warehouses; ++w) row.add(KivNumExprArg(env, data.cost[s][w]));
    total = total + row[supplier[s]];
  }
  for (int w = 0; w < data.warehouses; ++w) model.add(KivCount(supplier, w) <= data.capacity[w]);
  model.add(KivMinimize(env, total));
}

// The magic square of order n: the cells all different in 1..n^2, every row, column and both
// diagonals at the magic sum. Returns the cells, row by row.
inline std::vector<KivIntVar> magicSquare(const KivEnv& env, const KivModel& model, int n) {
  std::vector<KivIntVar> x;
  KivIntExprArray all(env, 0);
  for (int i = 0; i < n * n; ++i) {
    x.emplace_back(env, 1, n * n);
    all.add(x.back());
  }
  model.add(KivAllDiff(env, all));
  const int sum = n * (n * n + 1) / 2;
  auto line = [&](auto at) {
    KivNumExprArg e = at(0);
    for (int k = 1; k < n; ++k) e = e + at(k);
    model.add(e == sum);
  };
  for (int r = 0; r < n; ++r) {
    line([&](int k) { return x[r * n + k]; });
    line([&](int k) { return x[k * n + r]; });
  }
  line([&](int k) { return x[k * n + k]; });
  line([&](int k) { return x[k * n + n - 1 - k]; });
  return x;
}

// S E N D M O R Y all different, S and M not 0, SEND + MORE = MONEY; returns the letters.
inline std::vector<KivIntVar> sendMore(const KivEnv& env, const KivModel& model) {
  std::vector<KivIntVar> l;
  KivIntExprArray all(env, 0);
  for (int i = 0; i < 8; ++i) {
    l.emplace_back(env, i == 0 || i == 4 ? 1 : 0, 9);
    all.add(l.back());
  }
  model.add(KivAllDiff(env, all));
  const KivIntVar &s = l[0], &e = l[1], &n = l[2], &d = l[3], &m = l[4], &o = l[5], &r = l[6], &y = l[7];
  model.add(1000 * s + 100 * e + 10 * n + d + 1000 * m + 100 * o + 10 * r + e ==
            10000 * m + 1000 * o + 100 * n + 10 * e + y);
  return l;
}

}  // namespace kessor_bench
