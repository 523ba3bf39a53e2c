// Tuple sets built by comprehensions over arrays of integers: every value keeps its digits (an
// integer of an array is never rounded through a float), read back through the element table and
// printed by a post-processing block.
#include <gtest/gtest.h>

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

}  // namespace tuple_comprehensions_sweep
