/*
 * Solves small systems of equations over float variables by bisection and compares the leaf boxes
 * with solutions worked out separately. Each table row carries start domains, a callback that
 * posts the constraints and the expected points. For each row the test builds a new manager,
 * creates the variables, posts, and lets leaves() run the search to its end. The boxes are then
 * checked in both directions, so a lost solution and a stray box both show up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "float_test_support.h"

namespace {

struct FloatSolveBox {
  double lo, hi;
};

// Every leaf box of the bisection, one per variable.
std::vector<std::vector<FloatSolveBox>> leaves(ZovManagerI& m, const std::vector<ZovKSRFloatExpI*>& vars,
                                               double width) {
  // The bounds are copied into plain doubles while the search stands at a leaf, because next()
  // moves on to another box and changes them.
  std::vector<std::vector<FloatSolveBox>> found;
  ZovKSRSearchI* s = m.startNewSearch(m.make<BisectAllI>(&m, vars, width));
  while (s->next()) {
    std::vector<FloatSolveBox> leaf;
    for (ZovKSRFloatExpI* v : vars) leaf.push_back({v->getMin(), v->getMax()});
    found.push_back(leaf);
  }
  s->end();
  return found;
}

struct System {
  const char* name;
  std::vector<FloatSolveBox> domains;
  // Posts the constraints over the variables.
  std::function<void(ZovManagerI&, std::vector<ZovKSRFloatExpI*>&)> post;
  // One value per variable, in the order of domains.
  std::vector<std::vector<double>> solutions;
};

// Every true solution lies in some leaf, every leaf lies near a true solution, and leaves are no
// wider than the requested precision.
TEST(FloatSolveTest, BisectionEnclosesEverySolution) {
  // Putting y = x + 1 into x^2 + y^2 = 4 gives 2x^2 + 2x - 3 = 0, so x = (-1 +- sqrt 7) / 2, about
  // 0.823 and -1.823.
  const double r7 = std::sqrt(7.0);
  // x^(x - 1) = 8 on [2, 4], by bisection in doubles.
  double a = 2, b = 4;
  // (c - 1) log c grows on [2, 4], so one root lies between a and b. At c = 3 it is about 2.197,
  // above log 8 = 2.079, and b becomes 3. A hundred halvings are more than a double can resolve.
  for (int i = 0; i < 100; ++i) {
    double c = (a + b) / 2;
    ((c - 1) * std::log(c) < std::log(8.0) ? a : b) = c;
  }
  const System systems[] = {
      {"x^x = 27",
       {{1, 10}},
       [](ZovManagerI& m, std::vector<ZovKSRFloatExpI*>& v) { m.add(floatRange(ZovPower(v[0], v[0]), 27, 27)); },
       {{3}}},
      {"2^y = 10",
       {{-5, 5}},
       [](ZovManagerI& m, std::vector<ZovKSRFloatExpI*>& v) { m.add(floatRange(ZovPower(2.0, v[0]), 10, 10)); },
       {{std::log2(10.0)}}},
      {"x^3 = -8",
       {{-5, 5}},
       [](ZovManagerI& m, std::vector<ZovKSRFloatExpI*>& v) {
         // The whole-number exponent gives a negative base a value: (-2)^3 = -8.
         m.add(floatRange(ZovPower(v[0], std::int64_t{3}), -8, -8));
       },
       {{-2}}},
      {"x^4 = 16",
       {{-5, 5}},
       [](ZovManagerI& m, std::vector<ZovKSRFloatExpI*>& v) {
         // An even power has a root on each side of zero, and both must turn up as leaves.
         m.add(floatRange(ZovPower(v[0], std::int64_t{4}), 16, 16));
       },
       {{-2}, {2}}},
      {"x^y = 8, y = x - 1",
       {{0.5, 10}, {-1, 10}},
       [](ZovManagerI& m, std::vector<ZovKSRFloatExpI*>& v) {
         // Below x = 1 the power x^(x - 1) is at most 0.5^-0.5, about 1.41, so the root near 2.93
         // is the only one.
         m.add(floatRange(ZovPower(v[0], v[1]), 8, 8));
         m.add(ZovKSRFloatEq(v[1], ZovKSRFloatPlus(v[0], -1.0)));
       },
       {{a, a - 1}}},
      {"circle and line",
       {{-3, 3}, {-3, 3}},
       [](ZovManagerI& m, std::vector<ZovKSRFloatExpI*>& v) {
         m.add(floatRange(ZovKSRFloatPlus(ZovKSRFloatSquare(v[0]), ZovKSRFloatSquare(v[1])), 4, 4));
         m.add(ZovKSRFloatEq(v[1], ZovKSRFloatPlus(v[0], 1.0)));
       },
       {{(-1 - r7) / 2, (1 - r7) / 2}, {(-1 + r7) / 2, (1 + r7) / 2}}},
      {"two circles",
       {{-5, 5}, {-5, 5}},
       [](ZovManagerI& m, std::vector<ZovKSRFloatExpI*>& v) {
         m.add(floatRange(ZovKSRFloatPlus(ZovKSRFloatSquare(v[0]), ZovKSRFloatSquare(v[1])), 4, 4));
         // Subtracting the circle equations leaves 4x = 4, so x = 1 and y^2 = 3.
         ZovKSRFloatExpI* dx = ZovKSRFloatPlus(v[0], -2.0);
         m.add(floatRange(ZovKSRFloatPlus(ZovKSRMakeFloatMul(dx, dx), ZovKSRFloatSquare(v[1])), 4, 4));
       },
       {{1, std::sqrt(3.0)}, {1, -std::sqrt(3.0)}}},
      {"hyperbola x y = 1 and x / y = 4",
       {{-3, 3}, {-3, 3}},
       [](ZovManagerI& m, std::vector<ZovKSRFloatExpI*>& v) {
         // Multiplying both equations gives x^2 = 4. The start domain of the divisor y contains
         // zero.
         m.add(floatRange(ZovKSRMakeFloatMul(v[0], v[1]), 1, 1));
         m.add(floatRange(ZovKSRMakeFloatDiv(v[0], v[1]), 4, 4));
       },
       {{2, 0.5}, {-2, -0.5}}},
  };
  const double width = 1e-7;
  for (const System& sys : systems) {
    SCOPED_TRACE(sys.name);
    ZovManagerI m;
    m.leaveEditMode();
    std::vector<ZovKSRFloatExpI*> vars;
    for (const FloatSolveBox& d : sys.domains) vars.push_back(ZovKSRFloatVar(&m, d.lo, d.hi));
    sys.post(m, vars);
    std::vector<std::vector<FloatSolveBox>> found = leaves(m, vars, width);
    ASSERT_FALSE(found.empty());
    for (const std::vector<double>& sol : sys.solutions) {
      // All coordinates must fit the same leaf. The slack of 1e-7 covers the rounding in the
      // reference values.
      bool enclosed = false;
      for (const std::vector<FloatSolveBox>& leaf : found) {
        bool in = true;
        for (std::size_t i = 0; i < sol.size(); ++i)
          in = in && leaf[i].lo <= sol[i] + 1e-7 && sol[i] - 1e-7 <= leaf[i].hi;
        enclosed = enclosed || in;
      }
      EXPECT_TRUE(enclosed) << sol[0];
    }
    for (const std::vector<FloatSolveBox>& leaf : found) {
      bool near = false;
      for (const std::vector<double>& sol : sys.solutions) {
        bool in = true;
        // Comparing the lower ends is enough, as the width is checked below. The tolerance is a
        // hundred widths, which leaves room for neighbouring boxes that propagation cannot rule
        // out.
        for (std::size_t i = 0; i < sol.size(); ++i) in = in && std::fabs(leaf[i].lo - sol[i]) < 1e-5;
        near = near || in;
      }
      EXPECT_TRUE(near) << leaf[0].lo << " " << leaf[0].hi;
      for (const FloatSolveBox& b : leaf) EXPECT_LT(b.hi - b.lo, width);
    }
  }
}

}  // namespace
