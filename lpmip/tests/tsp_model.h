// A travelling salesman over generated cities: the edges with integral lengths, the components
// of a solution's edges, and the full model (degrees and a single-commodity flow) in LP format,
// with the optimum cbc finds on it, as the reference of the lazy formulation.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cbc_reference.h"

#include "kiv/modelling.h"

struct Tsp {
  int n = 0;
  std::vector<std::pair<int, int>> edges;  // i < j
  std::vector<double> cost;                // integral, so optima compare exactly

  explicit Tsp(int cities, unsigned seed) : n(cities) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(0, 100);
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      x[static_cast<size_t>(i)] = coord(rng);
      y[static_cast<size_t>(i)] = coord(rng);
    }
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        edges.emplace_back(i, j);
        auto a = static_cast<size_t>(i), b = static_cast<size_t>(j);
        cost.push_back(std::round(std::hypot(x[a] - x[b], y[a] - y[b])));
      }
  }

  // The components of the graph of the edges whose value is above the threshold.
  std::vector<std::vector<int>> components(const std::vector<double>& value, double threshold) const {
    std::vector<int> parent(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) parent[static_cast<size_t>(i)] = i;
    auto find = [&](int v) {
      while (parent[static_cast<size_t>(v)] != v)
        v = parent[static_cast<size_t>(v)] = parent[static_cast<size_t>(parent[static_cast<size_t>(v)])];
      return v;
    };
    for (size_t e = 0; e < edges.size(); ++e)
      if (value[e] > threshold) parent[static_cast<size_t>(find(edges[e].first))] = find(edges[e].second);
    std::vector<std::vector<int>> groups(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) groups[static_cast<size_t>(find(i))].push_back(i);
    std::vector<std::vector<int>> out;
    for (auto& g : groups)
      if (!g.empty()) out.push_back(g);
    return out;
  }

  // The full model with a single-commodity flow in LP format.
  std::string fullModel() const {
    std::ostringstream lp;
    auto xe = [&](size_t e) { return "x_" + std::to_string(edges[e].first) + "_" + std::to_string(edges[e].second); };
    auto f = [](int i, int j) { return "f_" + std::to_string(i) + "_" + std::to_string(j); };
    lp << "Minimize\n obj:";
    for (size_t e = 0; e < edges.size(); ++e) lp << " + " << cost[e] << " " << xe(e);
    lp << "\nSubject To\n";
    for (int i = 0; i < n; ++i) {
      lp << " deg" << i << ":";
      for (size_t e = 0; e < edges.size(); ++e)
        if (edges[e].first == i || edges[e].second == i) lp << " + " << xe(e);
      lp << " = 2\n";
    }
    for (int i = 0; i < n; ++i) {
      lp << " flow" << i << ":";
      for (int j = 0; j < n; ++j)
        if (j != i) lp << " + " << f(i, j) << " - " << f(j, i);
      lp << " = " << (i == 0 ? n - 1 : -1) << "\n";
    }
    for (size_t e = 0; e < edges.size(); ++e) {
      auto [i, j] = edges[e];
      lp << " cap" << e << ": " << f(i, j) << " + " << f(j, i) << " - " << (n - 1) << " " << xe(e) << " <= 0\n";
    }
    lp << "Binaries\n";
    for (size_t e = 0; e < edges.size(); ++e) lp << " " << xe(e) << "\n";
    lp << "End\n";
    return lp.str();
  }
};

// The optimum cbc finds on a model file; NaN when it does not report one.
inline double cbcOptimum(const std::string& model, const std::string& /*stem*/) {
  const CbcOutcome outcome = cbcSolve(model);
  return outcome.kind == CbcOutcome::Optimal ? outcome.objective : std::nan("");
}

// The degree model of the travelling salesman: one 0-1 variable per edge appended to x, degree 2
// at every city, the tour length minimised; the subtours are left to callbacks.
inline KivModel tspDegreeModel(KivEnv env, const Tsp& tsp, KivBoolVarArray& x) {
  KivModel model(env);
  KivExpr length(KivNumExprArg(env, 0.0));
  for (size_t e = 0; e < tsp.edges.size(); ++e) {
    x.addPointer(KivBoolVar(env).getImpl());
    length += tsp.cost[e] * x[static_cast<KivInt>(e)];
  }
  for (int i = 0; i < tsp.n; ++i) {
    KivExpr degree(KivNumExprArg(env, 0.0));
    for (size_t e = 0; e < tsp.edges.size(); ++e)
      if (tsp.edges[e].first == i || tsp.edges[e].second == i) degree += x[static_cast<KivInt>(e)];
    model.add(degree == 2.0);
  }
  model.add(KivMinimize(env, length));
  return model;
}
