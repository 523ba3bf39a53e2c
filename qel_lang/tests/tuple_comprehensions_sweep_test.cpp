// Tuple sets built by comprehensions over arrays of integers: every value keeps its digits (an
// integer of an array is never rounded through a float), read back through the element table and
// printed by a post-processing block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "script_test_support.h"
#include "sweep_seeds.h"

namespace tuple_comprehensions_sweep {

class TupleComprehensionsTest : public KivQelScriptTest {
public:
  using KivQelScriptTest::run;
  // The integer field at `column` of every tuple of the set, in the set's order.
  std::vector<std::int64_t> intColumn(const char* name, KivInt column) {
    std::vector<std::int64_t> out;
    KivTupleSetI* set = models_.back()->getElement(name)->asTupleSet().getImpl();
    for (KivInt t = 0; t < set->getSize(); ++t) {
      std::unique_ptr<KivTupleI> tuple(set->makeTuple(t));
      out.push_back(tuple->getIntValue(column));
    }
    return out;
  }
  // Ends the last model and its definition: a long sweep holds one model at a time.
  void endLastModel() {
    delete models_.back();
    models_.pop_back();
    delete definitions_.back();
    definitions_.pop_back();
  }
};

// Integers beyond 2^53 up to the 64-bit limits, and maxint, of a one-dimensional array over texts:
// the tuple set of keys and values holds them exactly, keyed or not.
TEST_F(TupleComprehensionsTest, IntegersOfAnArrayKeepTheirDigits) {
  const std::vector<std::int64_t> values{9007199254740993LL, INT64_MAX,           -INT64_MAX,
                                         9007199254740991LL, -9007199254740993LL, 4611686018427387905LL};
  std::string cells;
  std::string printed = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    cells += (i > 0 ? ", " : "") + std::to_string(values[i]);
    printed += std::string(i > 0 ? " " : "") + "<\"k" + std::to_string(i) + "\" " + std::to_string(values[i]) + ">";
  }
  printed += "}";
  std::string keys;
  for (std::size_t i = 0; i < values.size(); ++i) keys += (i > 0 ? ", \"k" : "\"k") + std::to_string(i) + "\"";
  const std::string out =
      run("tuple KV { string k; int v; }\ntuple KK { key string k; int v; }\n"
          "{string} K = {" +
          keys + "};\nint kv[K] = [" + cells +
          "];\n{KV} t = { <k, kv[k]> | k in K };\n{KK} tk = { <k, kv[k]> | k in K };\n"
          "dvar float+ x in 0..1;\nmaximize x;\nsubject to {}\n"
          "execute {\n  writeln(t);\n  writeln(tk);\n}\n");
  EXPECT_EQ(out, printed + "\n" + printed + "\n");
  EXPECT_EQ(intColumn("t", 1), values);
  EXPECT_EQ(intColumn("tk", 1), values);
}

// A grid of a 2-D array over a set of texts and a set of integers holding values beyond 2^53 (in
// no order): every cell gives its tuple, and a set of the cells' values has them all.
TEST_F(TupleComprehensionsTest, GridOverLargeIntegersYieldsEveryCell) {
  const std::vector<std::string> rows{"x", "y"};
  const std::vector<std::int64_t> columns{9007199254740993LL, 5, INT64_MAX, -INT64_MAX, 9007199254740992LL, -3};
  std::string jText, gText = "[", printed = "{", keyedPrinted = "{";
  std::vector<std::int64_t> cells, js;
  for (std::size_t c = 0; c < columns.size(); ++c) jText += (c > 0 ? ", " : "") + std::to_string(columns[c]);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    gText += r > 0 ? ", [" : "[";
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // Values of both ends of the integers, and small ones.
      const std::int64_t near = columns[c] == -INT64_MAX ? columns[c] + 1 : columns[c] - 1;
      const std::int64_t v = (r + c) % 3 == 0 ? near : (r + c) % 3 == 1 ? INT64_MIN + 1 + std::int64_t(c) : 7;
      gText += (c > 0 ? ", " : "") + std::to_string(v);
      const std::string tuple = "<\"" + rows[r] + "\" " + std::to_string(columns[c]) + " " + std::to_string(v) + ">";
      printed += (printed.size() > 1 ? " " : "") + tuple;
      cells.push_back(v);
      js.push_back(columns[c]);
    }
    gText += "]";
  }
  gText += "]";
  printed += "}";
  std::vector<std::int64_t> distinctValues;
  for (std::int64_t v : cells)
    if (std::find(distinctValues.begin(), distinctValues.end(), v) == distinctValues.end()) distinctValues.push_back(v);
  const std::string out =
      run("tuple G { string s; int j; int v; }\ntuple GK { key string s; key int j; int v; }\n"
          "{string} S2 = {\"x\", \"y\"};\n{int} J = {" +
          jText + "};\nint g[S2][J] = " + gText +
          ";\n{G} gt = { <s, j, g[s][j]> | s in S2, j in J };\n"
          "{GK} gk = { <s, j, g[s][j]> | s in S2, j in J };\n"
          "{int} gv = { g[s][j] | s in S2, j in J };\n"
          "dvar float+ x in 0..1;\nmaximize x;\nsubject to {}\n"
          "execute {\n  writeln(gt);\n  writeln(gk);\n  writeln(gv.size);\n}\n");
  EXPECT_EQ(out, printed + "\n" + printed + "\n" + std::to_string(distinctValues.size()) + "\n");
  EXPECT_EQ(intColumn("gt", 1), js);
  EXPECT_EQ(intColumn("gt", 2), cells);
  EXPECT_EQ(intColumn("gk", 2), cells);
}

// A filter of a comprehension over the cells of an array and, for the reference, whether it keeps
// a value (none: the filter's data arithmetic overflows).
struct FilterCase {
  const char* filter;
  bool (*keeps)(std::int64_t);
};

// The model of `{<j, a[j]> | j in J : filter}` over the cells, printing the set.
std::string filteredModel(const std::string& filter, const std::string& cells, std::size_t count) {
  return std::string("tuple A1 { int j; int v; }\n") +
         (filter.find("top") != std::string::npos ? "int top = 9223372036854775807;\n" : "") +
         (filter.find("bottom") != std::string::npos ? "int bottom = -9223372036854775807;\n" : "") +
         "{int} J = asSet(1.." + std::to_string(count) + ");\nint a[J] = [" + cells +
         "];\n{A1} t = { <j, a[j]> | j in J : " + filter +
         " };\ndvar float+ x in 0..1;\nmaximize x;\nsubject to {}\n"
         "execute {\n  writeln(t);\n}\n";
}

// `{<j, a[j]> | j in J : filter}` over the values, for each case: the tuples the reference keeps,
// printed by a post-processing block and read back through the element table. The filters may
// use elements `top` and `bottom`, the 64-bit integers' ends but one. Integer data arithmetic holds
// only within +-(2^53-1): a case without reference expects the model's "Integer overflow.".
void expectFiltered(TupleComprehensionsTest& test, const std::vector<std::int64_t>& values,
                    const std::vector<FilterCase>& cases) {
  std::string cells;
  for (std::size_t i = 0; i < values.size(); ++i) cells += (i > 0 ? ", " : "") + std::to_string(values[i]);
  for (const FilterCase& c : cases) {
    if (c.keeps == nullptr) {
      EXPECT_NE(test.run(filteredModel(c.filter, cells, values.size())).find("Integer overflow."), std::string::npos)
          << c.filter;
      continue;
    }
    std::string printed = "{";
    std::vector<std::int64_t> kept;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (c.keeps(values[i])) {
        printed +=
            std::string(kept.empty() ? "" : " ") + "<" + std::to_string(i + 1) + " " + std::to_string(values[i]) + ">";
        kept.push_back(values[i]);
      }
    printed += "}";
    const std::string out = test.run(filteredModel(c.filter, cells, values.size()));
    EXPECT_EQ(out, printed + "\n") << c.filter;
    if (out == printed + "\n") {
      EXPECT_EQ(test.intColumn("t", 1), kept) << c.filter;
    }
  }
}

// Filters that a value of an array differs from one at either end of the 64-bit integers or just
// beyond 2^53 (written in the filter, held by an element, or the value itself): a value equal to it
// is left out, every other kept.
TEST_F(TupleComprehensionsTest, DifferencesFromTheEndsOfTheIntegersFilter) {
  expectFiltered(*this, {INT64_MAX, 5, -INT64_MAX, INT64_MAX - 1, INT64_MAX, 9007199254740992LL},
                 {
                     {"a[j] != 9223372036854775807", [](std::int64_t v) { return v != INT64_MAX; }},
                     {"9223372036854775807 != a[j]", [](std::int64_t v) { return v != INT64_MAX; }},
                     {"a[j] != top", [](std::int64_t v) { return v != INT64_MAX; }},
                     {"top != a[j]", [](std::int64_t v) { return v != INT64_MAX; }},
                     {"a[j] != a[j]", [](std::int64_t) { return false; }},
                     {"a[j] != -9223372036854775807", [](std::int64_t v) { return v != -INT64_MAX; }},
                     {"-9223372036854775807 != a[j]", [](std::int64_t v) { return v != -INT64_MAX; }},
                     {"a[j] != 9007199254740992", [](std::int64_t v) { return v != 9007199254740992LL; }},
                 });
}

// Orders and equalities with values at and near the ends of the 64-bit integers, and beyond 2^53,
// written in the filter, held by an element, or another cell: each compares the exact integers.
TEST_F(TupleComprehensionsTest, ComparisonsWithTheEndsOfTheIntegersFilter) {
  constexpr std::int64_t Top = INT64_MAX, Bottom = -INT64_MAX, Beyond = 9007199254740993LL;
  expectFiltered(
      *this, {Top, 5, Bottom, Top - 1, Bottom + 1, Beyond, Beyond - 1, -Beyond, Top},
      {
          {"a[j] == top", [](std::int64_t v) { return v == Top; }},
          {"a[j] == 9223372036854775807", [](std::int64_t v) { return v == Top; }},
          {"a[j] == bottom", [](std::int64_t v) { return v == Bottom; }},
          {"a[j] < top", [](std::int64_t v) { return v < Top; }},
          {"a[j] <= 9223372036854775806", [](std::int64_t v) { return v <= Top - 1; }},
          {"a[j] >= top", [](std::int64_t v) { return v >= Top; }},
          {"a[j] > 9223372036854775806", [](std::int64_t v) { return v > Top - 1; }},
          {"top > a[j]", [](std::int64_t v) { return v < Top; }},
          {"top < a[j]", [](std::int64_t) { return false; }},
          {"top <= a[j]", [](std::int64_t v) { return v >= Top; }},
          {"a[j] > bottom", [](std::int64_t v) { return v > Bottom; }},
          {"a[j] <= bottom", [](std::int64_t v) { return v <= Bottom; }},
          {"a[j] < -9223372036854775806", [](std::int64_t v) { return v < Bottom + 1; }},
          {"bottom < a[j]", [](std::int64_t v) { return v > Bottom; }},
          {"bottom >= a[j]", [](std::int64_t v) { return v <= Bottom; }},
          {"a[j] >= bottom && a[j] <= top", [](std::int64_t) { return true; }},
          {"a[j] > top || a[j] < bottom", [](std::int64_t) { return false; }},
          {"a[j] >= 9223372036854775806 || a[j] == 5", [](std::int64_t v) { return v >= Top - 1 || v == 5; }},
          {"a[j] > bottom && a[j] < top", [](std::int64_t v) { return v > Bottom && v < Top; }},
          {"a[j] == 9007199254740993", [](std::int64_t v) { return v == Beyond; }},
          {"a[j] > 9007199254740992", [](std::int64_t v) { return v > Beyond - 1; }},
          {"a[j] != 9007199254740992", [](std::int64_t v) { return v != Beyond - 1; }},
          {"a[j] < -9007199254740992", [](std::int64_t v) { return v < -Beyond + 1; }},
          {"a[j] >= -9007199254740993", [](std::int64_t v) { return v >= -Beyond; }},
          {"a[j] == a[1]", [](std::int64_t v) { return v == Top; }},
          {"a[j] < a[4]", [](std::int64_t v) { return v < Top - 1; }},
          {"a[1] <= a[4]", [](std::int64_t) { return Top <= Top - 1; }},
          {"a[1] == a[4] || a[6] == a[7]", [](std::int64_t) { return false; }},
          {"!(a[j] == top)", [](std::int64_t v) { return v != Top; }},
          {"!(a[j] <= 9223372036854775806)", [](std::int64_t v) { return v > Top - 1; }},
          {"!(a[j] < top)", [](std::int64_t v) { return v >= Top; }},
          {"!(a[j] <= top)", [](std::int64_t) { return false; }},
          {"!(a[j] >= bottom)", [](std::int64_t) { return false; }},
          {"bottom <= a[j] <= 9223372036854775806", [](std::int64_t v) { return v <= Top - 1; }},
          {"-9223372036854775806 <= a[j] <= top", [](std::int64_t v) { return v >= Bottom + 1; }},
          {"bottom < a[j] < top", [](std::int64_t v) { return v > Bottom && v < Top; }},
          {"9007199254740992 <= a[j] <= 9007199254740993",
           [](std::int64_t v) { return v >= Beyond - 1 && v <= Beyond; }},
          // Float bounds beyond 2^53 - 1 (whole numbers there) are compared with each value.
          {"a[j] >= 1e16", [](std::int64_t v) { return v >= 10000000000000000LL; }},
          {"a[j] <= -1e16", [](std::int64_t v) { return v <= -10000000000000000LL; }},
          {"0.5 <= a[j] <= 1e17", [](std::int64_t v) { return v >= 1 && v <= 100000000000000000LL; }},
          {"-1e300 <= a[j] <= 2.5", [](std::int64_t v) { return v <= 2; }},
          // Arithmetic on the data beyond +-(2^53-1) overflows, as documented.
          {"a[j] >= top - 1", nullptr},
          {"a[j] <= bottom + 1", nullptr},
      });
}

// The same comparisons outside a comprehension's filter: in an aggregate's filter (also between two
// cells), a set's filter, a data element's value and a condition, over the cells of an array; the references are
// counted with 64-bit comparisons.
TEST_F(TupleComprehensionsTest, ComparisonsWithTheEndsOfTheIntegersInOtherDataExpressions) {
  const std::vector<std::int64_t> values{INT64_MAX,         5, -INT64_MAX, INT64_MAX - 1, 9007199254740993LL,
                                         9007199254740992LL};
  std::string cells;
  for (std::size_t i = 0; i < values.size(); ++i) cells += (i > 0 ? ", " : "") + std::to_string(values[i]);
  auto count = [&](bool (*keeps)(std::int64_t)) { return std::count_if(values.begin(), values.end(), keeps); };
  const std::string out =
      run("int top = 9223372036854775807;\n{int} J = asSet(1.." + std::to_string(values.size()) + ");\nint a[J] = [" +
          cells +
          "];\nint n = card({j | j in J : a[j] >= top});\n"
          "int s = sum(j in J : a[j] == 9007199254740993) 1;\n"
          "int t = sum(j in J : a[j] > 9007199254740992 && a[j] < top) 1;\n"
          "int b = a[1] == top;\nint c = a[4] == top;\nint d = a[4] < a[1];\n"
          "int e = (a[5] <= 9007199254740992) ? 1 : 0;\n"
          "int p = sum(i in J, j in J : a[i] == a[j]) 1;\nint q = sum(i in J, j in J : a[i] < a[j]) 1;\n"
          "{int} S = {a[j] | j in J : a[j] > 9223372036854775806};\n"
          "dvar float+ x in 0..1;\nmaximize x;\nsubject to {}\n"
          "execute {\n  writeln(n, \" \", s, \" \", t, \" \", b, \" \", c, \" \", d, \" \", e, \" \", S.size, \" \", "
          "p, \" \", q);\n}\n");
  const auto n = count([](std::int64_t v) { return v >= INT64_MAX; });
  const auto s1 = count([](std::int64_t v) { return v == 9007199254740993LL; });
  const auto t = count([](std::int64_t v) { return v > 9007199254740992LL && v < INT64_MAX; });
  const int b = values[0] == INT64_MAX, c = values[3] == INT64_MAX, d = values[3] < values[0];
  const int e = values[4] <= 9007199254740992LL ? 1 : 0;
  int p = 0, q = 0;
  for (std::int64_t u : values)
    for (std::int64_t v : values) {
      p += u == v;
      q += u < v;
    }
  std::set<std::int64_t> above;
  for (std::int64_t v : values)
    if (v > INT64_MAX - 1) above.insert(v);
  EXPECT_EQ(out, std::to_string(n) + " " + std::to_string(s1) + " " + std::to_string(t) + " " + std::to_string(b) +
                     " " + std::to_string(c) + " " + std::to_string(d) + " " + std::to_string(e) + " " +
                     std::to_string(above.size()) + " " + std::to_string(p) + " " + std::to_string(q) + "\n");
}

// Constraints comparing a decision variable with an integer beyond 2^53 - 1 keep their range form:
// the CP solver refuses an equality with a value it cannot hold, finds no solution where a bound
// leaves the variable no value, and solves the model where the values lie within the bounds.
class TupleComprehensionsCpTest : public KivQelScriptCpTest {};

TEST_F(TupleComprehensionsCpTest, DecisionComparisonsWithTheEndsOfTheIntegersKeepTheirForm) {
  const std::string refused = " is out of range [-9007199254740991, 9007199254740991].\n";
  const std::pair<const char*, std::string> cases[] = {
      {"x <= top", "solved"},
      {"x >= top", "no solution"},
      {"x == 9007199254740993", "m.mod:6: Value 9007199254740992" + refused},
      {"x < top", "solved"},
      {"bottom < x", "solved"},
      {"bottom <= x <= top", "solved"},
  };
  cp_.setParameter("LogVerbosity", "Quiet");
  cp_.setParameter("Workers", 1);
  for (const auto& [constraint, outcome] : cases) {
    KivQelModelI* model = makeCpModel(std::string("using CP;\nint top = 9223372036854775807;\n"
                                                  "int bottom = -9223372036854775807;\ndvar int x in 0..10;\n"
                                                  "subject to {\n  ") +
                                      constraint + ";\n}\n");
    std::string got;
    try {
      model->generate();
      got = cp_.solve() ? "solved" : "no solution";
    } catch (const KivException& e) {
      got = e.getMessage();
    }
    EXPECT_EQ(got, outcome) << constraint << "\n" << out_.str();
  }
}

// ---- the seeded sweep ----

// The printed forms of the post-processing block: numbers as the stream writes them, texts quoted.
std::string show(std::int64_t v) { return std::to_string(v); }
std::string show(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
std::string show(const std::string& v) { return "\"" + v + "\""; }
// A float literal keeps its point.
std::string literal(double v) {
  std::string text = show(v);
  return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
}

// A tuple of the reference: its printed form and its cells (its key's printed form apart).
struct Tuple {
  std::string key;
  std::string text;
  std::vector<std::int64_t> ints;
  bool operator==(const Tuple& o) const { return text == o.text; }
};
// Adds a tuple as a set does: an equal tuple, or for a keyed set a tuple of the same key, is not
// added again (the generated tuples of one key are equal here).
void addTuple(std::vector<Tuple>& set, const Tuple& t, bool keyed) {
  for (const Tuple& u : set)
    if (keyed ? u.key == t.key : u.text == t.text) return;
  set.push_back(t);
}
std::string show(const std::vector<Tuple>& set) {
  std::string out = "{";
  for (std::size_t i = 0; i < set.size(); ++i) out += (i > 0 ? " " : "") + set[i].text;
  return out + "}";
}

class Draw {
public:
  explicit Draw(unsigned seed) : rng_(seed) {}
  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool coin() { return between(0, 1) == 1; }
  // Small integers and integers beyond 2^53 up to the 64-bit limits.
  std::int64_t integer() {
    static const std::int64_t large[] = {9007199254740993LL, -9007199254740993LL,   INT64_MAX,         -INT64_MAX,
                                         9007199254740992LL, 4611686018427387905LL, 9007199254740991LL};
    return between(0, 2) == 0 ? large[between(0, 6)] : between(-6, 9);
  }
  template <class T>
  void shuffle(std::vector<T>& values) {
    std::shuffle(values.begin(), values.end(), rng_);
  }

private:
  std::mt19937 rng_;
};

struct SweepModel {
  std::string text;
  std::string data;
  std::string prints;
  std::string expected;
  // The integer column of each computed tuple set the element table is read for.
  std::vector<std::pair<std::string, std::vector<std::vector<std::int64_t>>>> columns;
  // A data element in the model or, when its text has only small integers, in the data file.
  void declare(Draw& d, const std::string& declaration, const std::string& name, const std::string& value, bool small) {
    if (!small || d.coin()) {
      text += declaration + " = " + value + ";\n";
    } else {
      text += declaration + " = ...;\n";
      data += name + " = " + value + ";\n";
    }
  }
  void compute(const std::string& declaration, const std::string& name, const std::vector<Tuple>& set) {
    text += declaration + "\n";
    prints += "  writeln(\"" + name + " \", " + name + ");\n";
    expected += name + " " + show(set) + "\n";
    std::vector<std::vector<std::int64_t>> cells;
    for (const Tuple& t : set) cells.push_back(t.ints);
    columns.emplace_back(name, cells);
  }
  std::string finish() const {
    return text + "dvar float+ x in 0..1;\nmaximize x;\nsubject to {}\nexecute {\n" + prints + "}\n";
  }
};

bool isSmall(std::int64_t v) { return v >= -1000 && v <= 1000; }

SweepModel sweepModel(unsigned seed) {
  Draw d(seed);
  SweepModel m;
  m.text +=
      "tuple A1 { int j; int v; }\ntuple K1 { key int j; int v; }\n"
      "tuple A2 { key int j; key string s; float x; }\ntuple A3 { int v; }\n"
      "tuple G { string s; int j; int v; }\ntuple H { string s; int j; int r; int v; }\n"
      "tuple P { key int id; string nm; int q; }\n";
  // The index sets, in any order.
  std::vector<std::int64_t> js;
  for (int n = d.between(0, 5); n > 0; --n) {
    const std::int64_t v = d.integer();
    if (std::find(js.begin(), js.end(), v) == js.end()) js.push_back(v);
  }
  d.shuffle(js);
  std::vector<std::string> ss;
  for (int n = d.between(0, 3); n > 0; --n) {
    const std::string v = "s" + std::to_string(d.between(0, 4));
    if (std::find(ss.begin(), ss.end(), v) == ss.end()) ss.push_back(v);
  }
  auto listOf = [](const auto& values, auto text) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? ", " : "") + text(values[i]);
    return out;
  };
  auto intText = [](std::int64_t v) { return std::to_string(v); };
  auto allSmall = [](const std::vector<std::int64_t>& values) {
    return std::all_of(values.begin(), values.end(), isSmall);
  };
  m.declare(d, "{int} J", "J", "{" + listOf(js, intText) + "}", allSmall(js));
  m.declare(d, "{string} S", "S", "{" + listOf(ss, [](const std::string& v) { return show(v); }) + "}", true);
  // Arrays over them.
  std::vector<std::int64_t> a;
  std::vector<double> fa;
  for (std::size_t j = 0; j < js.size(); ++j) {
    a.push_back(d.integer());
    fa.push_back(d.between(-20, 20) / 4.0);
  }
  m.declare(d, "int a[J]", "a", "[" + listOf(a, intText) + "]", allSmall(a));
  m.declare(d, "float fa[J]", "fa", "[" + listOf(fa, [](double v) { return literal(v); }) + "]", true);
  std::vector<std::vector<std::int64_t>> g(ss.size());
  std::vector<std::vector<std::array<std::int64_t, 2>>> h(ss.size());
  std::vector<std::int64_t> gAll;
  std::string gText = "[", hText = "[";
  for (std::size_t s = 0; s < ss.size(); ++s) {
    gText += s > 0 ? ", [" : "[";
    hText += s > 0 ? ", [" : "[";
    for (std::size_t j = 0; j < js.size(); ++j) {
      g[s].push_back(d.integer());
      gAll.push_back(g[s].back());
      h[s].push_back({d.between(-3, 3), d.between(-3, 3)});
      gText += (j > 0 ? ", " : "") + std::to_string(g[s].back());
      hText +=
          std::string(j > 0 ? ", " : "") + "[" + std::to_string(h[s][j][0]) + ", " + std::to_string(h[s][j][1]) + "]";
    }
    gText += "]";
    hText += "]";
  }
  m.declare(d, "int g[S][J]", "g", gText + "]", allSmall(gAll));
  m.text += "range R = 1..2;\n";
  m.declare(d, "int h[S][J][R]", "h", hText + "]", true);
  // A keyed tuple set and an array over it, in the set's order.
  std::vector<std::int64_t> ids, qs, ws;
  std::vector<std::string> rows;
  for (int n = d.between(0, 4); n > 0; --n) {
    const std::int64_t id = d.integer();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    ids.push_back(id);
    qs.push_back(d.between(-3, 3));
    ws.push_back(d.integer());
    rows.push_back("<" + std::to_string(id) + ", \"n" + std::to_string(qs.back() + 3) + "\", " +
                   std::to_string(qs.back()) + ">");
  }
  m.declare(d, "{P} T", "T", "{" + listOf(rows, [](const std::string& r) { return r; }) + "}", allSmall(ids));
  m.declare(d, "int w[T]", "w", "[" + listOf(ws, intText) + "]", allSmall(ws));

  // The comprehensions and their references.
  std::vector<Tuple> c1, c8, c2, c3, c4, c5, c6;
  const int th = d.between(-4, 6);
  const double fth = d.between(-8, 8) / 4.0;
  for (std::size_t j = 0; j < js.size(); ++j) {
    const Tuple t{show(js[j]), "<" + show(js[j]) + " " + show(a[j]) + ">", {js[j], a[j]}};
    addTuple(c1, t, false);
    addTuple(c8, t, true);
    addTuple(c3, Tuple{"", "<" + show(a[j]) + ">", {a[j]}}, false);
    for (const std::string& s : ss)
      if (a[j] > th && fa[j] <= fth)
        addTuple(c2, Tuple{show(js[j]) + show(s), "<" + show(js[j]) + " " + show(s) + " " + show(fa[j]) + ">", {js[j]}},
                 true);
  }
  m.compute("{A1} c1 = { <j, a[j]> | j in J };", "c1", c1);
  m.compute("{K1} c8 = { <j, a[j]> | j in J };", "c8", c8);
  m.compute("{A3} c3 = { <a[j]> | j in J };", "c3", c3);
  m.compute("{A2} c2 = { <j, s, fa[j]> | j in J, s in S : a[j] > " + std::to_string(th) +
                " && fa[j] <= " + literal(fth) + " };",
            "c2", c2);
  const int hk = d.between(-3, 3);
  for (std::size_t s = 0; s < ss.size(); ++s)
    for (std::size_t j = 0; j < js.size(); ++j) {
      addTuple(c4, Tuple{"", "<" + show(ss[s]) + " " + show(js[j]) + " " + show(g[s][j]) + ">", {js[j], g[s][j]}},
               false);
      for (std::int64_t r = 1; r <= 2; ++r)
        if (h[s][j][std::size_t(r - 1)] != hk)
          addTuple(c5,
                   Tuple{"",
                         "<" + show(ss[s]) + " " + show(js[j]) + " " + show(r) + " " +
                             show(h[s][j][std::size_t(r - 1)]) + ">",
                         {js[j], r, h[s][j][std::size_t(r - 1)]}},
                   false);
    }
  m.compute("{G} c4 = { <s, j, g[s][j]> | s in S, j in J };", "c4", c4);
  m.compute("{H} c5 = { <s, j, r, h[s][j][r]> | s in S, j in J, r in R : h[s][j][r] != " + std::to_string(hk) + " };",
            "c5", c5);
  const int qmin = d.between(-3, 3);
  for (std::size_t t = 0; t < ids.size(); ++t)
    if (qs[t] > qmin) addTuple(c6, Tuple{"", "<" + show(ids[t]) + " " + show(ws[t]) + ">", {ids[t], ws[t]}}, false);
  m.compute("{A1} c6 = { <t.id, w[t]> | t in T : t.q > " + std::to_string(qmin) + " };", "c6", c6);
  m.compute("{A1} c7 = { <j, a[j]> | j in J : a[j] != a[j] };", "c7", {});
  // A comparison of the cells with an integer of either end, on either side.
  static const char* const orders[] = {"==", "!=", "<", "<=", ">", ">="};
  const int order = d.between(0, 5);
  const std::int64_t k = d.integer();
  const bool cellFirst = d.coin();
  auto kept = [&](std::int64_t v) {
    const std::int64_t x = cellFirst ? v : k, y = cellFirst ? k : v;
    const bool results[] = {x == y, x != y, x<y, x <= y, x> y, x >= y};
    return results[order];
  };
  std::vector<Tuple> c9;
  for (std::size_t j = 0; j < js.size(); ++j)
    if (kept(a[j])) addTuple(c9, Tuple{"", "<" + show(js[j]) + " " + show(a[j]) + ">", {js[j], a[j]}}, false);
  const std::string cell = "a[j]", bound = std::to_string(k);
  m.compute("{A1} c9 = { <j, a[j]> | j in J : " + (cellFirst ? cell : bound) + " " + orders[order] + " " +
                (cellFirst ? bound : cell) + " };",
            "c9", c9);
  return m;
}

// Seeded models of tuple sets built by comprehensions (keyed and not, with integer, float and text
// fields, filters (comparisons of the cells with integers of either end among them), 2-D and 3-D arrays, a
// tuple-indexed array, duplicates, empty results) over integers of both ends of the 64-bit range: the post-processing
// block prints each set as the reference builds it, and the element table holds the same integers.
TEST_F(TupleComprehensionsTest, SeededComprehensionsMatchTheReference) {
  const auto [first, seeds] = sweepSeeds(1, std::getenv("KIV_LARGE_TESTS") != nullptr ? 2000 : 150);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    const SweepModel m = sweepModel(seed);
    dataText_ = m.data;
    const std::string out = run(m.finish());
    EXPECT_EQ(out, m.expected) << "seed " << seed << "\n" << m.finish() << "--- data\n" << m.data;
    if (out == m.expected)
      for (const auto& [name, cells] : m.columns)
        for (std::size_t c = 0; !cells.empty() && c < cells.front().size(); ++c) {
          std::vector<std::int64_t> expected;
          for (const auto& row : cells) expected.push_back(row[c]);
          // The integer columns: j (or id), then the value (A1, K1, G, H), the value only (A3).
          const std::string n = name;
          const KivInt at = n == "c3" ? 0 : n == "c4" ? KivInt(c + 1) : n == "c5" ? KivInt(c + 1) : KivInt(c);
          EXPECT_EQ(intColumn(n.c_str(), at), expected) << "seed " << seed << " " << name << " column " << at;
        }
    endLastModel();
    if (HasFailure()) break;
  }
}

}  // namespace tuple_comprehensions_sweep
