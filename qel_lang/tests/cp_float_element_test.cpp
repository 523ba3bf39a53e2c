// Float decision expressions read at decision indexes in models that declare the CP engine, solved
// end to end: every count of solutions and every solution is checked against the test's own
// enumeration of the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cp_model_support.h"

namespace {

class CpFloatElementTest : public CpModelTest {
protected:
  KivNum number(const char* name) {
    model_->clearCaches(false);
    return model_->getElement(name)->asNum();
  }
  KivInt integer(const char* name) {
    model_->clearCaches(false);
    return model_->getElement(name)->asInt();
  }
};

// One dimension over a set given out of order, the weights listed in yet another order: the index
// k selects f[k] by its position in the set, and values of k outside the set select nothing.
TEST_F(CpFloatElementTest, OneDimensionAtDecisionIndex) {
  const char* const model = R"(using CP;
{int} S = ...;
float w[S] = ...;
dvar int x[S] in 0..3;
dvar int k in 5..35;
dexpr float f[i in S] = w[i] * x[i] - 1;
dexpr float g = f[k];
subject to {
  f[k] >= 1.25;
  f[k] <= 3.5;
  sum(i in S) x[i] <= 5;
}
)";
  ASSERT_TRUE(generate(model, "S = {30, 10, 20};\nw = #[20: 0.5, 30: 1.5, 10: 2.25]#;\n")) << out_.str();
  const std::vector<KivInt> keys = {30, 10, 20};
  std::map<KivInt, double> w = {{10, 2.25}, {20, 0.5}, {30, 1.5}};
  auto f = [&](KivInt key, KivInt value) { return w[key] * static_cast<double>(value) - 1; };
  auto holds = [&](const std::vector<KivInt>& x, KivInt k) {
    KivInt sum = 0;
    for (KivInt v : x) sum += v;
    std::size_t p = 0;
    while (keys[p] != k) ++p;
    const double v = f(k, x[p]);
    return v >= 1.25 && v <= 3.5 && sum <= 5;
  };
  KivInt expected = 0;
  for (KivInt a = 0; a <= 3; ++a)
    for (KivInt b = 0; b <= 3; ++b)
      for (KivInt c = 0; c <= 3; ++c)
        for (KivInt k : keys) expected += holds({a, b, c}, k) ? 1 : 0;
  std::set<std::vector<KivInt>> seen;
  const KivInt found = countSolutions([&] {
    const std::vector<KivInt> x = values("x");
    ASSERT_EQ(x.size(), 3U);
    const KivInt k = integer("k");
    EXPECT_TRUE(holds(x, k)) << "k = " << k;
    std::size_t p = 0;
    while (p < keys.size() && keys[p] != k) ++p;
    ASSERT_LT(p, keys.size());
    // The decision expression at the decision index reads the solution's item.
    EXPECT_DOUBLE_EQ(number("g"), f(k, x[p]));
    std::vector<KivInt> s = x;
    s.push_back(k);
    EXPECT_TRUE(seen.insert(s).second);
  });
  EXPECT_EQ(found, expected);
  EXPECT_GT(found, 0);
}

// Two dimensions: both indexes free over the whole map, and a first index kept to a part of its
// range, which selects the cells of a box.
TEST_F(CpFloatElementTest, TwoDimensionsAtDecisionIndexes) {
  const char* const model = R"(using CP;
range R = 1..3;
float w[R] = ...;
dvar int x[R] in 0..2;
dvar int a in 1..2;
dvar int b in R;
dvar int c in R;
dexpr float g[i in R][j in R] = w[i] * x[j] - w[j];
subject to {
  g[a][b] >= 0.5;
  g[c][b] <= 1;
  g[a][c] != g[c][a];
}
)";
  ASSERT_TRUE(generate(model, "w = [2.25, 0.5, 1.5];\n")) << out_.str();
  const double w[4] = {0, 2.25, 0.5, 1.5};
  auto g = [&](const std::vector<KivInt>& x, KivInt i, KivInt j) {
    return w[i] * static_cast<double>(x[static_cast<std::size_t>(j - 1)]) - w[j];
  };
  auto holds = [&](const std::vector<KivInt>& x, KivInt a, KivInt b, KivInt c) {
    return g(x, a, b) >= 0.5 && g(x, c, b) <= 1 && g(x, a, c) != g(x, c, a);
  };
  KivInt expected = 0;
  for (KivInt x1 = 0; x1 <= 2; ++x1)
    for (KivInt x2 = 0; x2 <= 2; ++x2)
      for (KivInt x3 = 0; x3 <= 2; ++x3)
        for (KivInt a = 1; a <= 2; ++a)
          for (KivInt b = 1; b <= 3; ++b)
            for (KivInt c = 1; c <= 3; ++c) expected += holds({x1, x2, x3}, a, b, c) ? 1 : 0;
  std::set<std::vector<KivInt>> seen;
  const KivInt found = countSolutions([&] {
    const std::vector<KivInt> x = values("x");
    ASSERT_EQ(x.size(), 3U);
    const KivInt a = integer("a"), b = integer("b"), c = integer("c");
    EXPECT_TRUE(holds(x, a, b, c)) << a << " " << b << " " << c;
    EXPECT_TRUE(seen.insert({x[0], x[1], x[2], a, b, c}).second);
  });
  EXPECT_EQ(found, expected);
  EXPECT_GT(found, 0);
}

// An index that can reach no cell of the map selects nothing: the model has no solution.
TEST_F(CpFloatElementTest, IndexOutsideTheMapHasNoSolution) {
  const char* const model = R"(using CP;
range R = 1..3;
float w[R] = [2.25, 0.5, 1.5];
dvar int x[R] in 0..2;
dvar int k in 5..6;
dexpr float f[i in R] = w[i] * x[i];
subject to {
  f[k] >= 0;
}
)";
  ASSERT_TRUE(generate(model)) << out_.str();
  EXPECT_EQ(countSolutions([] {}), 0);
}

// The float element in an objective: the optimum is the enumeration's.
TEST_F(CpFloatElementTest, OptimumOverTheSelectedItem) {
  const char* const model = R"(using CP;
range R = 1..4;
float w[R] = ...;
dvar int x[R] in 0..4;
dvar int k in R;
dexpr float f[i in R] = w[i] * x[i] - x[k];
maximize f[k] - sum(i in R) x[i];
subject to {
  sum(i in R) x[i] == 6;
  x[k] >= 1;
}
)";
  ASSERT_TRUE(generate(model, "w = [1.5, -0.5, 2.75, 0.25];\n")) << out_.str();
  const double w[5] = {0, 1.5, -0.5, 2.75, 0.25};
  double best = -1e9;
  for (KivInt a = 0; a <= 4; ++a)
    for (KivInt b = 0; b <= 4; ++b)
      for (KivInt c = 0; c <= 4; ++c)
        for (KivInt d = 0; d <= 4; ++d) {
          const KivInt x[5] = {0, a, b, c, d};
          if (a + b + c + d != 6) continue;
          for (KivInt k = 1; k <= 4; ++k)
            if (x[k] >= 1) best = std::max(best, w[k] * static_cast<double>(x[k]) - static_cast<double>(x[k]) - 6.0);
        }
  ASSERT_TRUE(cp_.solve()) << out_.str();
  EXPECT_EQ(cp_.getStatus(), KivAlgorithm::Optimal);
  EXPECT_NEAR(cp_.getObjValue(), best, 1e-9);
}

// Items that the fixed variables make constants, some of them whole numbers: the element over them
// gives the enumeration's solutions.
TEST_F(CpFloatElementTest, ItemsFixedByTheModel) {
  const char* const model = R"(using CP;
range R = 1..3;
float w[R] = [2, 1.5, 3];
dvar int x[R] in 0..3;
dvar int k in R;
dexpr float f[i in R] = w[i] * x[1] - 0.5 * x[3];
subject to {
  x[1] == 2;
  x[3] == 2;
  x[2] <= 1;
  f[k] >= 2.5;
  f[k] <= 5;
}
)";
  ASSERT_TRUE(generate(model)) << out_.str();
  const double w[4] = {0, 2, 1.5, 3};
  std::set<std::pair<KivInt, KivInt>> expected;
  for (KivInt b = 0; b <= 1; ++b)
    for (KivInt k = 1; k <= 3; ++k) {
      const double f = w[k] * 2 - 0.5 * 2;
      if (f >= 2.5 && f <= 5) expected.insert({b, k});
    }
  std::set<std::pair<KivInt, KivInt>> found;
  const KivInt count = countSolutions([&] {
    const std::vector<KivInt> x = values("x");
    ASSERT_EQ(x.size(), 3U);
    EXPECT_EQ(x[0], 2);
    EXPECT_EQ(x[2], 2);
    EXPECT_TRUE(found.insert({x[1], integer("k")}).second);
  });
  EXPECT_EQ(found, expected);
  EXPECT_EQ(count, static_cast<KivInt>(expected.size()));
  EXPECT_EQ(expected.size(), 4U);
}

}  // namespace
