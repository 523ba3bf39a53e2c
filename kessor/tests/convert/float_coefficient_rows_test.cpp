// Linear constraints with float coefficients over integer variables (mostly 0-1) compare within the
// engine's precision: random rows of the three senses, solved with and without presolve, counted
// against enumeration in exact decimal arithmetic (the doubles 0.1 and 0.2 do not sum to 0.3).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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

// Rows of quarter coefficients whose sides lie near 2^31 to 2^33, over variables near +-2^31, 0-1
// variables among them: the doubles hold every value exactly, and the engine's precision, relative
// to a side from 1 on (1e-10 x |side|, 0.32 at 3.2e9), is the only distance by which a solution
// may pass a side. The assignments each case reaches pass a side by nothing, by less than 0.8 of
// the precision or by more than 1.25 of it, so that the solutions are known exactly: the first two
// kinds are solutions, the last is not (rows of integers hold exactly). The rows are searched to
// every solution under the search types, 1, 2 and 4 workers in both parallel modes, presolve on
// and off; the multi-point search, which is not complete, reports solutions of the rows only.
namespace {

struct QuarterRow {
  const char* name;
  std::vector<std::pair<std::int64_t, std::int64_t>> boxes;
  std::vector<std::pair<std::int64_t, int>> terms;  // (4 x coefficient, variable); variables may repeat
  std::int64_t lo4, hi4;                            // 4 x the sides; a side at +-(1 << 62) is none
  bool equal = false;                               // lo4 == hi4 written as an equality
};

constexpr std::int64_t NoSide = std::int64_t{1} << 62;

// Whether the assignment is a solution of the row: exactly, or past a side by less than the
// precision there. Fails the test when it passes a side by a distance near the precision.
bool admitted(const QuarterRow& r, const std::vector<std::int64_t>& x) {
  std::int64_t v4 = 0;
  bool fractional = r.lo4 % 4 != 0 || r.hi4 % 4 != 0;
  for (const auto& [q, i] : r.terms) {
    v4 += q * x[static_cast<std::size_t>(i)];
    fractional = fractional || q % 4 != 0;
  }
  // Integer coefficients and sides are exact: their rows hold exactly.
  auto past = [&](std::int64_t side4, std::int64_t by4) {
    if (!fractional) return true;
    const long double window4 = 4e-10L * std::max(1.0L, std::fabs(static_cast<long double>(side4) / 4));
    const auto by = static_cast<long double>(by4);
    EXPECT_TRUE(by <= 0.8L * window4 || by >= 1.25L * window4)
        << r.name << ": an assignment passes a side by " << by / 4 << ", near the precision";
    return by >= 1.25L * window4;
  };
  if (r.lo4 != -NoSide && v4 < r.lo4 && past(r.lo4, r.lo4 - v4)) return false;
  if (r.hi4 != NoSide && v4 > r.hi4 && past(r.hi4, v4 - r.hi4)) return false;
  return true;
}

std::set<std::vector<std::int64_t>> enumerateQuarterRow(const QuarterRow& r) {
  std::set<std::vector<std::int64_t>> out;
  std::vector<std::int64_t> x;
  for (const auto& box : r.boxes) x.push_back(box.first);
  for (;;) {
    if (admitted(r, x)) out.insert(x);
    std::size_t i = 0;
    while (i < x.size() && x[i] == r.boxes[i].second) x[i] = r.boxes[i].first, ++i;
    if (i == x.size()) return out;
    ++x[i];
  }
}

struct QuarterSetting {
  KivInt type, workers, mode, presolve;
};

std::set<std::vector<std::int64_t>> solveQuarterRow(const QuarterRow& r, const QuarterSetting& s) {
  KivEnv env;
  KivModel model(env);
  KivIntVarArray x(env, 0);
  for (const auto& [lo, hi] : r.boxes) x.add(KivIntVar(env, static_cast<KivNum>(lo), static_cast<KivNum>(hi)));
  model.add(x);
  KivNumExprArg e = static_cast<double>(r.terms[0].first) / 4 * KivNumExprArg(x[r.terms[0].second]);
  for (std::size_t i = 1; i < r.terms.size(); ++i)
    e = e + static_cast<double>(r.terms[i].first) / 4 * KivNumExprArg(x[r.terms[i].second]);
  const double lo = static_cast<double>(r.lo4) / 4, hi = static_cast<double>(r.hi4) / 4;
  if (r.equal)
    model.add(e == lo);
  else if (r.lo4 == -NoSide)
    model.add(e <= hi);
  else if (r.hi4 == NoSide)
    model.add(e >= lo);
  else
    model.add(KivRange(env, lo, e, hi));
  KivCP cp(env);
  cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  cp.setParameterValue(ZovParamSearchType, static_cast<KivNum>(s.type));
  cp.setParameterValue(ZovParamWorkers, static_cast<KivNum>(s.workers));
  cp.getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(s.mode));
  cp.setParameterValue(ZovParamPresolve, static_cast<KivNum>(s.presolve));
  if (s.type == ZovMultiPoint) cp.setParameterValue(ZovParamFailLimit, 2000);
  cp.getImpl()->extract(model.getImpl());
  std::set<std::vector<std::int64_t>> found;
  cp.startNewSearch();
  while (cp.next()) {
    std::vector<std::int64_t> v;
    for (KivInt i = 0; i < x.getSize(); ++i) v.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(x[i]))));
    found.insert(v);
    if (found.size() > 1000) break;
  }
  cp.endSearch();
  cp.end();
  env.end();
  return found;
}

}  // namespace

TEST(FloatCoefficientRows, LargeSidesHoldWithinThePrecisionAndNoFurther) {
  const std::pair<std::int64_t, std::int64_t> near31{-2147483647, -2147483644}, up31{2147483644, 2147483647};
  const std::vector<QuarterRow> rows = {
      // -2.75 x1 - 2.5 x3 + 0.5 x1 - 1.5 x2 <= 3221225475.75: 3221225476 passes it by 0.25.
      {"the row of the sweep",
       {{-2, -1}, near31, {-1, 1}},
       {{-11, 0}, {-10, 2}, {2, 0}, {-6, 1}},
       -NoSide,
       12884901903},
      {"its opposite, >=", {{-2, -1}, near31, {-1, 1}}, {{11, 0}, {10, 2}, {-2, 0}, {6, 1}}, -12884901903, NoSide},
      // 1.5 x <= -3221225469.25 alone: the bound of x.
      {"one term", {near31}, {{6, 0}}, -NoSide, -12884901877},
      // 1.5 x + 0.25 y == -3221225469.25: values 0.25 and 0.5 off it.
      {"an equality", {near31, {-1, 2}}, {{6, 0}, {1, 1}}, -12884901877, -12884901877, true},
      // 2.25 x - 1.75 y in [4831838195.75, 4831838199.25] near 2^32: 0.25 below, 0.25 above.
      {"a range", {up31, {-2, 2}}, {{9, 0}, {-7, 1}}, 19327352783, 19327352797},
      // 4.25 x + 0.5 y >= 9126805491.5 near 2^33 (its precision 0.91).
      {"near 2^33", {up31, {0, 3}}, {{17, 0}, {2, 1}}, 36507221966, NoSide},
      // 3221225475.5 b0 + 0.25 b1 + 0.5 b2 + 0.75 b3 <= 3221225475.5 over 0-1 variables.
      {"a 0-1 row", {{0, 1}, {0, 1}, {0, 1}, {0, 1}}, {{12884901902, 0}, {1, 1}, {2, 2}, {3, 3}}, -NoSide, 12884901902},
      // 10000000000 b0 + b1 + 2 b2 <= 10000000000: integers, held exactly.
      {"an integer 0-1 row", {{0, 1}, {0, 1}, {0, 1}}, {{40000000000, 0}, {4, 1}, {8, 2}}, -NoSide, 40000000000},
      // 3221225475.5 (b0 + b1) - 0.25 b2 - 0.5 b3 - 0.75 b4 >= 3221225475: literals complemented.
      {"a 0-1 row with negative terms",
       {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}},
       {{12884901902, 0}, {12884901902, 1}, {-1, 2}, {-2, 3}, {-3, 4}},
       12884901900,
       NoSide},
  };
  std::vector<QuarterSetting> settings;
  for (KivInt type : {KivInt{ZovDepthFirst}, KivInt{ZovRestart}, KivInt{ZovMultiPoint}, KivInt{ZovValueAuto}})
    for (KivInt workers : {1, 2, 4})
      for (KivInt mode : {0, 1})
        for (KivInt presolve : {KivInt{ZovValueOn}, KivInt{ZovValueOff}})
          if (workers > 1 || mode == 0) settings.push_back({type, workers, mode, presolve});
  // Each row under one setting pair (presolve on and off) in four, in turn, so that every setting
  // meets two rows or more.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const QuarterRow& r = rows[k];
    const auto expected = enumerateQuarterRow(r);
    for (std::size_t j = 0; j < settings.size(); ++j) {
      if ((j / 2 + k) % 4 != 0) continue;
      const QuarterSetting& s = settings[j];
      SCOPED_TRACE(testing::Message() << r.name << ", search type " << s.type << ", " << s.workers << " workers, mode "
                                      << s.mode << ", presolve " << s.presolve);
      const auto found = solveQuarterRow(r, s);
      if (s.type == ZovMultiPoint) {
        for (const auto& v : found) EXPECT_TRUE(expected.count(v)) << "a reported assignment is no solution";
      } else {
        EXPECT_EQ(found, expected);
      }
    }
  }
}
