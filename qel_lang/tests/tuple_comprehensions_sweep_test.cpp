// Tuple sets built by comprehensions over arrays of integers: every value keeps its digits (an
// integer of an array is never rounded through a float), read back through the element table and
// printed by a post-processing block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script_test_support.h"

namespace tuple_comprehensions_sweep {

class TupleComprehensionsTest : public KivQelScriptTest {
protected:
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

}  // namespace tuple_comprehensions_sweep
