// Set operations and set readers inside sums, over sets large enough to keep position tables:
// sorted unions of overlapping sets, ord, next and prev over stored sets, item over a set
// expression (computed once when it reads no index, at each index when it reads one), and the
// names of the cells of a variable array indexed by tuples. Each value is checked against the same
// computation done here in C++.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kivqel/element.h"
#include "kivqel/model.h"
#include "small_model_test_support.h"

namespace {

using SetReadersTest = SmallModelTest;

// The elements of {(7 * i) % 97 + 1 | i in 1..N}, in their order of insertion.
std::vector<long> scrambled(long n) {
  std::vector<long> out;
  for (long i = 1; i <= n; ++i) out.push_back((7 * i) % 97 + 1);
  return out;
}

constexpr long N = 90;
const std::string Scrambled = "{int} S = {(7 * i) % 97 + 1 | i in 1.." + std::to_string(N) + "};\n";

// A value of the model: x is bounded below by it and minimised.
std::string bounded(const std::string& declarations, const std::string& value) {
  return declarations + "dvar float x;\nminimize x;\nsubject to {\n  x >= " + value + ";\n}\n";
}

struct SetReadersInAggregatesValueCase {
  const char* name;
  std::string declarations;
  std::string value;
  double expected;
};

double weightedOrd() {
  const std::vector<long> s = scrambled(N);
  double sum = 0;
  for (std::size_t p = 0; p < s.size(); ++p) sum += static_cast<double>(s[p]) * static_cast<double>(p);
  return sum;
}

double steps(bool circular) {
  const std::vector<long> s = scrambled(N);
  const std::size_t n = s.size();
  double sum = 0;
  for (std::size_t p = 0; p < n; ++p) {
    if (circular) {
      sum += static_cast<double>(s[(p + 1) % n] - 2 * s[(p + n - 1) % n]);
    } else if (p > 0 && p + 1 < n) {
      sum += static_cast<double>(s[p + 1] - 2 * s[p - 1]);
    }
  }
  return sum;
}

// A union's elements: the left operand's order, then the right operand's new elements.
std::vector<long> unionOf(const std::vector<long>& a, const std::vector<long>& b) {
  std::vector<long> out = a;
  for (long v : b)
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  return out;
}

double weightedItems(const std::vector<long>& elements) {
  double sum = 0;
  for (std::size_t p = 0; p < elements.size(); ++p)
    sum += static_cast<double>(p + 1) * static_cast<double>(elements[p]);
  return sum;
}

std::vector<long> range(long from, long to) {
  std::vector<long> out;
  for (long v = from; v <= to; ++v) out.push_back(v);
  return out;
}

// The sorted union of the scrambled set and 50..149, weighted by position.
double sortedUnionValue(bool descending) {
  std::set<long> all;
  for (long v : scrambled(N)) all.insert(v);
  for (long v = 50; v <= 149; ++v) all.insert(v);
  std::vector<long> elements(all.begin(), all.end());
  if (descending) std::reverse(elements.begin(), elements.end());
  return weightedItems(elements);
}

// Over j in 1..3, the largest sum of the items of S union {100 j} weighted by position.
double dependentUnionValue() {
  double best = 0;
  for (long j = 1; j <= 3; ++j) best = std::max(best, weightedItems(unionOf(scrambled(N), {100 * j})));
  return best;
}

const SetReadersInAggregatesValueCase SetReadersInAggregatesValueCases[] = {
    {"OrdOverAStoredSet", Scrambled, "sum(v in S) v * ord(S, v)", weightedOrd()},
    {"NextAndPrevOverAStoredSet", Scrambled,
     "sum(v in S : v != first(S) && v != last(S)) (next(S, v) - 2 * prev(S, v))", steps(false)},
    {"CircularNextAndPrevOverAStoredSet", Scrambled, "sum(v in S) (nextc(S, v) - 2 * prevc(S, v))", steps(true)},
    {"OrdOverAStoredFloatSet", "{float} F = {i / 4 | i in 1..60};\n", "sum(v in F) ord(F, v)", 59.0 * 60 / 2},
    {"OrdOverAStoredStringSet",
     [] {
       std::string set = "{string} W = {";
       for (int i = 1; i <= 60; ++i) set += std::string(i > 1 ? ", " : "") + "\"w" + std::to_string(i) + "\"";
       return set + "};\n";
     }(),
     "sum(w in W) ord(W, w)", 59.0 * 60 / 2},
    {"ItemOfAUnionThatReadsNoIndex", Scrambled + "{int} T = {i | i in 50..149};\n",
     "sum(i in 0..card(S union T) - 1) (i + 1) * item(S union T, i)",
     weightedItems(unionOf(scrambled(N), range(50, 149)))},
    {"ItemOfAnIntersectionThatReadsNoIndex", Scrambled + "{int} T = {i | i in 50..149};\n",
     "sum(i in 0..card(S inter T) - 1) item(S inter T, i)",
     [] {
       double sum = 0;
       for (long v : scrambled(N)) sum += v >= 50 ? static_cast<double>(v) : 0.0;
       return sum;
     }()},
    {"SortedUnionOfOverlappingSets", Scrambled + "{int} T = {i | i in 50..149};\nsorted {int} U = S union T;\n",
     "sum(u in U) (ord(U, u) + 1) * u", sortedUnionValue(false)},
    {"DescendingUnionOfOverlappingSortedSets",
     "reversed {int} A = {(7 * i) % 97 + 1 | i in 1.." + std::to_string(N) +
         "};\nreversed {int} B = {i | i in 50..149};\nreversed {int} U = A union B;\n",
     "sum(u in U) (ord(U, u) + 1) * u", sortedUnionValue(true)},
};

class SetReaderValueTest : public SetReadersTest,
                           public ::testing::WithParamInterface<SetReadersInAggregatesValueCase> {};

TEST_P(SetReaderValueTest, ComputesTheReferenceValue) {
  const SetReadersInAggregatesValueCase& c = GetParam();
  ASSERT_TRUE(generate(bounded(c.declarations, c.value))) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), c.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetReaderValueTest, ::testing::ValuesIn(SetReadersInAggregatesValueCases),
                         [](const ::testing::TestParamInfo<SetReadersInAggregatesValueCase>& info) {
                           return std::string(info.param.name);
                         });

// A set expression that reads an outer index is computed again at each value of that index.
TEST_F(SetReadersTest, ItemOfAUnionThatReadsAnOuterIndex) {
  const std::string model = Scrambled +
                            "dvar float x;\nminimize x;\nsubject to {\n"
                            "  forall(j in 1..3) x >= sum(i in 0..card(S union {100 * j}) - 1) "
                            "(i + 1) * item(S union {100 * j}, i);\n}\n";
  ASSERT_TRUE(generate(model)) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), dependentUnionValue(), 1e-6);
}

// With the setting "names" on, every cell of a variable array indexed by tuples has a name of its
// own that shows its key.
TEST_F(SetReadersTest, CellsIndexedByTuplesHaveDistinctNames) {
  const std::string model =
      "tuple P { int a; string b; float c; }\n"
      "string K[0..2] = [\"k0\", \"k1\", \"k2\"];\n"
      "{P} A = {<i, K[i % 3], i / 2> | i in 1..40};\n"
      "dvar float+ z[A];\n"
      "maximize sum(a in A) z[a];\n"
      "subject to {\n  forall(a in A) z[a] <= 1;\n}\n";
  names_ = true;
  ASSERT_TRUE(generate(model)) << out_.str();
  ASSERT_TRUE(sorvo_.solve());
  EXPECT_NEAR(sorvo_.getObjValue(), 40.0, 1e-6);
  KivNumVarArray cells = model_->getElement("z")->asVarArray();
  ASSERT_EQ(cells.getSize(), 40);
  std::set<std::string> names;
  for (KivInt i = 0; i < cells.getSize(); ++i) {
    const char* name = cells[i].getName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name).find('~'), std::string::npos) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(std::string(cells[0].getName()), "z(.1,\"k1\",0.5.)");
}

}  // namespace
