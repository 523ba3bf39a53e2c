// Linear constraints with float coefficients over integer variables (mostly 0-1) compare within the
// engine's precision: random rows of the three senses, solved with and without presolve, counted
// against enumeration in exact decimal arithmetic (the doubles 0.1 and 0.2 do not sum to 0.3).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

enum class Sense { Equal, AtMost, AtLeast };

// sum(k_i / 20 * x_i) sense K / 20 over x_i in [0, hi_i].
struct FloatCoefficientRowsRow {
  std::vector<std::int64_t> k;
  std::vector<std::int64_t> hi;
  std::int64_t K;
  Sense sense;
  std::string text() const {
    std::ostringstream os;
    for (std::size_t i = 0; i < k.size(); ++i) os << k[i] << "/20*x" << i << "[0.." << hi[i] << "] ";
    os << (sense == Sense::Equal ? "==" : sense == Sense::AtMost ? "<=" : ">=") << " " << K << "/20";
    return os.str();
  }
};

bool holds(const FloatCoefficientRowsRow& r, const std::vector<std::int64_t>& x) {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < x.size(); ++i) s += r.k[i] * x[i];
  return r.sense == Sense::Equal ? s == r.K : r.sense == Sense::AtMost ? s <= r.K : s >= r.K;
}

std::int64_t enumerate(const FloatCoefficientRowsRow& r) {
  std::vector<std::int64_t> x(r.k.size(), 0);
  std::int64_t count = 0;
  for (;;) {
    if (holds(r, x)) ++count;
    std::size_t i = 0;
    while (i < x.size() && x[i] == r.hi[i]) x[i++] = 0;
    if (i == x.size()) return count;
    ++x[i];
  }
}

// One variable each, the row added as one constraint (the first term alone when `scalar`).
std::int64_t solve(const FloatCoefficientRowsRow& r, bool presolve) {
  KivEnv env;
  KivModel model(env);
  std::vector<KivIntVar> x;
  for (std::int64_t h : r.hi) x.emplace_back(env, 0, h);
  KivNumExpr e = (static_cast<double>(r.k[0]) / 20) * x[0];
  for (std::size_t i = 1; i < x.size(); ++i) e = e + (static_cast<double>(r.k[i]) / 20) * x[i];
  const double c = static_cast<double>(r.K) / 20;
  model.add(r.sense == Sense::Equal ? e == c : r.sense == Sense::AtMost ? e <= c : e >= c);
  KivCP cp(env);
  cp.setParameterValue(ZovParamPresolve, presolve ? 1 : 0);
  cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  cp.setParameterValue(ZovParamSearchType, ZovDepthFirst);
  cp.setParameterValue(ZovParamWorkers, 1);
  cp.getImpl()->extract(model.getImpl());
  cp.startNewSearch();
  std::int64_t count = 0;
  while (cp.next()) ++count;
  cp.endSearch();
  cp.end();
  env.end();
  return count;
}

// The named cases of the report, then random rows: coefficients of one or two decimals, the
// constant the value of a random assignment (sometimes off by 1/20), 0-1 variables and a few wider.
TEST(FloatCoefficientRows, CountsAgainstExactEnumeration) {
  std::vector<FloatCoefficientRowsRow> rows = {
      {{2, 4}, {1, 1}, 6, Sense::Equal},         // 0.1 x + 0.2 y == 0.3
      {{2, 4, 6}, {1, 1, 1}, 12, Sense::Equal},  // 0.1 x + 0.2 y + 0.3 z == 0.6
      {{2, 4}, {1, 1}, 6, Sense::AtMost},        // 0.1 x + 0.2 y <= 0.3
      {{2, 4}, {1, 1}, 6, Sense::AtLeast},       // 0.1 x + 0.2 y >= 0.3
      {{2}, {5}, 6, Sense::AtMost},              // 0.1 x <= 0.3
      {{2}, {5}, 6, Sense::Equal},               // 0.1 x == 0.3
      {{6}, {5}, 18, Sense::AtLeast},            // 0.3 x >= 0.9
      {{2, -4}, {1, 1}, -2, Sense::Equal},       // 0.1 x - 0.2 y == -0.1
  };
  std::mt19937_64 rng(1154);
  for (int n = 0; n < 60; ++n) {
    FloatCoefficientRowsRow r;
    const int size = 1 + static_cast<int>(rng() % 4);
    std::vector<std::int64_t> value;
    for (int i = 0; i < size; ++i) {
      std::int64_t k = 0;
      while (k == 0) k = static_cast<std::int64_t>(rng() % 61) - 30;
      r.k.push_back(k);
      r.hi.push_back(rng() % 5 == 0 ? 2 : 1);
      value.push_back(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(r.hi.back() + 1)));
    }
    r.K = 0;
    for (int i = 0; i < size; ++i) r.K += r.k[static_cast<std::size_t>(i)] * value[static_cast<std::size_t>(i)];
    if (rng() % 4 == 0) r.K += rng() % 2 == 0 ? 1 : -1;
    r.sense = static_cast<Sense>(rng() % 3);
    rows.push_back(r);
  }
  for (const FloatCoefficientRowsRow& r : rows) {
    const std::int64_t expected = enumerate(r);
    for (bool presolve : {true, false}) EXPECT_EQ(solve(r, presolve), expected) << r.text() << " presolve " << presolve;
  }
}

}  // namespace
