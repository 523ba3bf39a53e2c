// Table constraints and maps of float decision expressions in models that declare the CP engine,
// solved end to end: each count of solutions and each solution is checked against the test's own
// enumeration of the same model.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cp_model_support.h"

namespace {

class CpTablesTest : public CpModelTest {};

// Allowed pairs, in an order other than sorted.
const std::vector<std::pair<KivInt, KivInt>> Pairs = {{3, 1}, {1, 2}, {2, 3}, {2, 2}, {0, 3}};

std::string pairsText() {
  std::string text = "{";
  for (std::size_t i = 0; i < Pairs.size(); ++i)
    text += (i ? ", <" : "<") + std::to_string(Pairs[i].first) + ", " + std::to_string(Pairs[i].second) + ">";
  return text + "}";
}

bool isPair(KivInt a, KivInt b) {
  for (const auto& p : Pairs)
    if (p.first == a && p.second == b) return true;
  return false;
}

// The tuple set from the data file; x, y allowed, y, z forbidden; q[2], q[1] allowed (the columns
// in the other order than the array's).
TEST_F(CpTablesTest, AllowedAndForbiddenAssignments) {
  const char* const model = R"(using CP;
tuple pair { int a; int b; }
{pair} T = ...;
dvar int x in 0..3;
dvar int y in 0..3;
dvar int z in 0..3;
dvar int q[1..2] in 0..3;
subject to {
  allowedAssignments(T, x, y);
  forbiddenAssignments(T, y, z);
  allowedAssignments(T, q[2], q[1]);
  q[1] != x;
}
)";
  ASSERT_TRUE(generate(model, "T = " + pairsText() + ";\n")) << out_.str();
  KivInt expected = 0;
  for (KivInt x = 0; x <= 3; ++x)
    for (KivInt y = 0; y <= 3; ++y)
      for (KivInt z = 0; z <= 3; ++z)
        for (KivInt q1 = 0; q1 <= 3; ++q1)
          for (KivInt q2 = 0; q2 <= 3; ++q2)
            if (isPair(x, y) && !isPair(y, z) && isPair(q2, q1) && q1 != x) ++expected;
  std::set<std::array<KivInt, 5>> seen;
  const KivInt found = countSolutions([&] {
    const std::vector<KivInt> q = values("q");
    ASSERT_EQ(q.size(), 2U);
    const std::array<KivInt, 5> s = {model_->getElement("x")->asInt(), model_->getElement("y")->asInt(),
                                     model_->getElement("z")->asInt(), q[0], q[1]};
    EXPECT_TRUE(isPair(s[0], s[1]) && !isPair(s[1], s[2]) && isPair(s[4], s[3]) && s[3] != s[0]);
    EXPECT_TRUE(seen.insert(s).second);
  });
  EXPECT_EQ(found, expected);
  EXPECT_GT(found, 0);
}

// The forbidden pairs alone, enumerated with each solution replayed (the solver's default): every
// pair of the domains but the five.
TEST_F(CpTablesTest, ForbiddenPairsUnderReplay) {
  const char* const model = R"(using CP;
tuple pair { int a; int b; }
{pair} T = ...;
dvar int y in 0..3;
dvar int z in 0..3;
subject to {
  forbiddenAssignments(T, y, z);
}
)";
  ASSERT_TRUE(generate(model, "T = " + pairsText() + ";\n")) << out_.str();
  std::set<std::pair<KivInt, KivInt>> seen;
  const KivInt found = countSolutions([&] {
    model_->clearCaches(false);
    const KivInt y = model_->getElement("y")->asInt(), z = model_->getElement("z")->asInt();
    EXPECT_FALSE(isPair(y, z));
    EXPECT_TRUE(seen.insert({y, z}).second);
  });
  EXPECT_EQ(found, 16 - static_cast<KivInt>(Pairs.size()));
}

// A table of three columns given two variables is refused by the language before any solving.
TEST_F(CpTablesTest, TableOfTheWrongWidthIsRefused) {
  const char* const model = R"(using CP;
tuple triple { int a; int b; int c; }
{triple} T = {<1, 2, 3>};
dvar int x in 0..3;
dvar int y in 0..3;
subject to {
  allowedAssignments(T, x, y);
}
)";
  EXPECT_FALSE(generate(model));
}

// Maps of float decision expressions of one and two dimensions, read at data indexes, summed and
// filtered: the solutions are those of the enumeration.
TEST_F(CpTablesTest, FloatExpressionMaps) {
  const char* const model = R"(using CP;
range R = 1..3;
float w[R] = [2.25, 0.5, 1.5];
dvar int x[R] in 0..3;
dexpr float f[i in R] = w[i] * x[i];
dexpr float g[i in R][j in R] = w[i] * x[j] - w[j];
subject to {
  sum(i in R) f[i] >= 2.5;
  forall(i in R : i != 2) f[i] <= 4.5;
  g[2][3] <= 0;
  g[3][1] >= 0;
}
)";
  ASSERT_TRUE(generate(model)) << out_.str();
  const double w[3] = {2.25, 0.5, 1.5};
  auto holds = [&](const KivInt* x) {
    double sum = 0;
    for (int i = 0; i < 3; ++i) sum += w[i] * static_cast<double>(x[i]);
    return sum >= 2.5 && w[0] * static_cast<double>(x[0]) <= 4.5 && w[2] * static_cast<double>(x[2]) <= 4.5 &&
           w[1] * static_cast<double>(x[2]) - w[2] <= 0 && w[2] * static_cast<double>(x[0]) - w[0] >= 0;
  };
  KivInt expected = 0;
  for (KivInt a = 0; a <= 3; ++a)
    for (KivInt b = 0; b <= 3; ++b)
      for (KivInt c = 0; c <= 3; ++c) {
        const KivInt x[3] = {a, b, c};
        if (holds(x)) ++expected;
      }
  std::set<std::vector<KivInt>> seen;
  const KivInt found = countSolutions([&] {
    const std::vector<KivInt> x = values("x");
    ASSERT_EQ(x.size(), 3U);
    EXPECT_TRUE(holds(x.data()));
    EXPECT_TRUE(seen.insert(x).second);
  });
  EXPECT_EQ(found, expected);
  EXPECT_GT(found, 0);
}

}  // namespace
