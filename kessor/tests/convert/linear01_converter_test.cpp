// The 0-1 linear plug-in: which constraints become clauses and which rows, the literals of each,
// what is left to the regular conversion, and random linear constraints over 0-1 variables whose
// converted solutions are checked against enumeration.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "convert_test_support.h"
#include "zovp/convert/linear01_converter.h"
#include "zovp/vars/int_var.h"

namespace {

constexpr double Linear01ConverterInf = std::numeric_limits<double>::infinity();

// Each test adds La constraints through la, converts them with h.convert(), then looks up what was
// made in h.pending() or compares h.solutions(). la is initialised from h, so h has to stay
// declared before it.
struct Linear01 : ::testing::Test {
  ConvertHarness h;
  ZovLaModel* la = h.la();
  ZovLaIntVar* var(std::int64_t lo = 0, std::int64_t hi = 1, const char* name = nullptr) {
    return la->addIntVar(lo, hi, 0, nullptr, name);
  }
  ZovLaConstant* num(double v) { return ZovLaConstant::make(la, v); }
  // Coefficient a[k] belongs to xs[k] by position. The two arrays get their lengths separately, so
  // callers pass vectors of equal size.
  ZovLaObject* scal(const std::vector<std::int64_t>& a, const std::vector<ZovLaObject*>& xs) {
    ZovLaObject* coefficients = ZovLaIntArray::make(la, static_cast<std::int64_t>(a.size()), a.data());
    return ZovLaScalProd::make(la, coefficients,
                               ZovLaObjectArray::make(la, static_cast<std::int64_t>(xs.size()), xs.data()));
  }
  template <class T>
  T* added(T* object) {
    la->addObject(object);
    return object;
  }
  // Yields the first clause constraint still pending, or null when there is none, which is how
  // tests state that no clause was made.
  ZovSatConstraint* sat() {
    for (ZovKSRConstraintI* c : h.pending())
      if (auto* s = dynamic_cast<ZovSatConstraint*>(c)) return s;
    return nullptr;
  }
  ZovLinear01Constraint* linear() {
    for (ZovKSRConstraintI* c : h.pending())
      if (auto* s = dynamic_cast<ZovLinear01Constraint*>(c)) return s;
    return nullptr;
  }
  // The clause's literals as "x" / "!x" by the engine variables of the La variables given.
  std::set<std::string> clause(std::int64_t c, const std::vector<std::pair<ZovLaIntVar*, std::string>>& names) {
    // Dereferenced without a check, so a test asserts that sat() is not null before it calls this.
    ZovSatConstraint* s = sat();
    std::set<std::string> out;
    for (std::int64_t k = 0; k < s->getClauseSize(c); ++k) {
      // A clause stores indexes into the constraint's literal records, hence the two lookups. A
      // record whose expr is its var itself is the positive literal, and any other expr is printed
      // with "!".
      const ZovSatConstraint::Literal& l = s->getLiteralRecord(s->getClauseLiteral(c, k));
      for (const auto& [v, name] : names)
        if (l.var == h.converter.getIntVar(v)) out.insert((l.expr == l.var ? "" : "!") + name);
    }
    // The set hides literal order and repeats, and a literal whose variable is missing from names
    // leaves no trace. Pass every variable that may occur.
    return out;
  }
  std::set<std::string> row(std::int64_t r, const std::vector<std::pair<ZovLaIntVar*, std::string>>& names) {
    const ZovLinear01Row& row = linear()->getRow(r);
    std::set<std::string> out;
    // The loop stops one short of row.count, so the last counted entry is not read as a term: a
    // count of 3 yields at most two strings.
    for (std::int64_t k = 0; k + 1 < row.count; ++k) {
      // The coefficient is cut to an int when printed, so 0.1 would show as 0. This suits rows of
      // whole coefficients only.
      const ZovLinear01Literal* l = row.terms[k].literal;
      for (const auto& [v, name] : names)
        if (l->var == h.converter.getIntVar(v))
          out.insert(std::to_string(static_cast<int>(row.terms[k].coefficient)) + (l->polarity ? "" : "!") + name);
    }
    return out;
  }
};

TEST_F(Linear01, AnAtLeastOneBecomesOneClause) {
  ZovLaIntVar* x = var(0, 1, "x");
  ZovLaIntVar* y = var(0, 1, "y");
  ZovLaIntVar* z = var(0, 1, "z");
  // The sum is below 1 only at (0, 0, 0), so a single clause of the three positive literals says
  // the same.
  ZovLaObject* c = added(ZovLaGreaterOrEqual::makeInOrder(la, scal({1, 1, 1}, {z, x, y}), num(1)));
  ASSERT_TRUE(h.convert());
  ASSERT_NE(sat(), nullptr);
  EXPECT_EQ(linear(), nullptr);
  // One pending constraint in total shows that the regular conversion did not post the comparison
  // a second time.
  EXPECT_EQ(h.pending().size(), 1u);
  ASSERT_EQ(sat()->getClauseCount(), 1);
  EXPECT_EQ(clause(0, {{x, "x"}, {y, "y"}, {z, "z"}}), (std::set<std::string>{"x", "y", "z"}));
  EXPECT_TRUE(h.converter.isHandled(c));
  EXPECT_EQ(h.converter.countPlugInConversions(), 1);
}

TEST_F(Linear01, AnAtMostAllButOneBecomesTheClauseOnTheNegations) {
  ZovLaIntVar* x = var(0, 1, "x");
  ZovLaIntVar* y = var(0, 1, "y");
  ZovLaIntVar* z = var(0, 1, "z");
  // With three 0-1 variables the sum exceeds 2 only at (1, 1, 1), and forbidding that one
  // assignment is the clause of the three negations.
  added(ZovLaLessOrEqual::makeInOrder(la, scal({1, 1, 1}, {x, y, z}), num(2)));
  ASSERT_TRUE(h.convert());
  ASSERT_NE(sat(), nullptr);
  EXPECT_EQ(clause(0, {{x, "x"}, {y, "y"}, {z, "z"}}), (std::set<std::string>{"!x", "!y", "!z"}));
}

TEST_F(Linear01, WeightedTermsBecomeARowThatForces) {
  ZovLaIntVar* x = var(0, 1, "x");
  ZovLaIntVar* y = var(0, 1, "y");
  added(ZovLaLessOrEqual::makeInOrder(la, scal({2, 3}, {x, y}), num(4)));
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(sat(), nullptr);
  ASSERT_NE(linear(), nullptr);
  ASSERT_EQ(linear()->getRowCount(), 1);
  EXPECT_EQ(row(0, {{x, "x"}, {y, "y"}}), (std::set<std::string>{"2x", "3y"}));
  // The sums for (0,0), (0,1), (1,0) and (1,1) are 0, 3, 2 and 5, so the bound 4 removes only the
  // last.
  EXPECT_EQ((h.solutions({x, y})), (std::set<std::vector<std::int64_t>>{{0, 0}, {0, 1}, {1, 0}}));
}

TEST_F(Linear01, ARangeGivesAClauseAboveAndARowBelow) {
  ZovLaIntVar* x = var(0, 1, "x");
  ZovLaIntVar* y = var(0, 1, "y");
  ZovLaIntVar* z = var(0, 1, "z");
  // Above, x + y - z <= 1 fails only at (1, 1, 0), which gives the clause !x, !y, z. Below,
  // writing x as 1 - !x and y as 1 - !y turns x + y - z >= 1 into !x + !y + z <= 1, the row.
  added(ZovLaRange::make(la, scal({1, 1, -1}, {x, y, z}), 1, 1));
  ASSERT_TRUE(h.convert());
  ASSERT_NE(sat(), nullptr);
  ASSERT_NE(linear(), nullptr);
  std::vector<std::pair<ZovLaIntVar*, std::string>> names{{x, "x"}, {y, "y"}, {z, "z"}};
  EXPECT_EQ(clause(0, names), (std::set<std::string>{"!x", "!y", "z"}));
  EXPECT_EQ(row(0, names), (std::set<std::string>{"1!x", "1!y", "1z"}));
  // The stored bound is compared with the helper's result for 1 and not with 1 itself, because
  // rows keep a relaxed bound.
  EXPECT_EQ(linear()->getRow(0).bound, ZovRelaxRowBound(1));
}

TEST_F(Linear01, AnEqualityWithTheConstantFirstIsTaken) {
  ZovLaIntVar* x = var();
  ZovLaIntVar* y = var();
  ZovLaIntVar* z = var();
  added(ZovLaEqual::makeInOrder(la, num(1), scal({1, 1, 1}, {x, y, z})));
  ASSERT_TRUE(h.convert());
  // The side >= 1 excludes only (0, 0, 0), while the side <= 1 excludes four assignments, so the
  // equality does not fit in one clause and two constraints are pending.
  EXPECT_EQ(h.pending().size(), 2u);
  EXPECT_EQ((h.solutions({x, y, z})), (std::set<std::vector<std::int64_t>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST_F(Linear01, WhatDoesNotQualifyGoesToTheRegularConversion) {
  ZovLaIntVar* x = var();
  ZovLaIntVar* y = var();
  ZovLaIntVar* wide = var(0, 2);
  ZovLaIntVar* fixed = var(1, 1);
  // All four go into one model and are converted once, so a single one taken by the plug-in would
  // break the null checks below. In the first, the fixed variable leaves x >= 0, with only one
  // free variable.
  struct Case {
    const char* what;
    ZovLaObject* constraint;
  } cases[] = {
      {"one 0-1 variable beside a fixed one", ZovLaGreaterOrEqual::makeInOrder(la, scal({1, 1}, {x, fixed}), num(1))},
      {"a variable over [0, 2]", ZovLaGreaterOrEqual::makeInOrder(la, scal({1, 1}, {wide, y}), num(1))},
      {"the constant first in a comparison", ZovLaLessOrEqual::makeInOrder(la, num(1), scal({1, 1}, {x, y}))},
      {"an expression operand",
       ZovLaGreaterOrEqual::makeInOrder(la, scal({1, 1}, {x, ZovLaPlus::make(la, y, y)}), num(1))},
  };
  for (const Case& c : cases) added(c.constraint);
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(sat(), nullptr);
  EXPECT_EQ(linear(), nullptr);
  // Each one is posted as its own engine constraint.
  for (const Case& c : cases) EXPECT_NE(h.converter.getConstraint(c.constraint), nullptr) << c.what;
  EXPECT_EQ(h.converter.countPlugInConversions(), 0);
}

TEST_F(Linear01, AClauseWithALiteralAlreadyTrueIsNotAddedOneAllFalseFails) {
  ZovLaIntVar* x = var();
  ZovLaIntVar* y = var();
  ZovLaIntVar* z = var();
  added(ZovLaGreaterOrEqual::makeInOrder(la, scal({1, 1}, {x, y}), num(1)));
  h.converter.reset();
  ASSERT_TRUE(h.converter.convertRegular(x));
  // The engine variable must exist and hold 1 before the plug-in runs, since the test is about a
  // literal already true at conversion. That is why the steps of h.convert() are done by hand
  // here.
  h.converter.getIntVar(x)->setValue(1);
  ZovLaLinear01Converter plugIn(&h.converter);
  ASSERT_TRUE(plugIn.convert(*la));
  // The clause's constraint was made but holds no clause.
  ASSERT_NE(plugIn.getSatConstraint(), nullptr);
  EXPECT_EQ(plugIn.getSatConstraint()->getClauseCount(), 0);

  // A second harness keeps the first model's fixed x out of this case. The fixture's helpers build
  // in la, so the objects are made directly on m.
  ConvertHarness other;
  ZovLaModel* m = other.la();
  ZovLaIntVar* a = m->addIntVar(0, 1, 0, nullptr, nullptr);
  ZovLaIntVar* b = m->addIntVar(0, 1, 0, nullptr, nullptr);
  // The temporary vector lives until the end of this full expression, so its data pointer is valid
  // during the call.
  ZovLaObject* coefficients = ZovLaIntArray::make(m, 2, std::vector<std::int64_t>{1, 1}.data());
  std::vector<ZovLaObject*> xs{a, b};
  m->addObject(ZovLaGreaterOrEqual::makeInOrder(
      m, ZovLaScalProd::make(m, coefficients, ZovLaObjectArray::make(m, 2, xs.data())), ZovLaConstant::make(m, 1)));
  other.converter.reset();
  ASSERT_TRUE(other.converter.convertRegular(a));
  ASSERT_TRUE(other.converter.convertRegular(b));
  other.converter.getIntVar(a)->setValue(0);
  other.converter.getIntVar(b)->setValue(0);
  ZovLaLinear01Converter second(&other.converter);
  // Conversion still returns true with both literals false. The contradiction is carried by the
  // clause of size 0, and shows up as an empty solution set.
  ASSERT_TRUE(second.convert(*m));
  ASSERT_NE(second.getSatConstraint(), nullptr);
  EXPECT_EQ(second.getSatConstraint()->getClauseCount(), 1);
  EXPECT_EQ(second.getSatConstraint()->getClauseSize(0), 0);
  EXPECT_TRUE(other.solutions({a, b}).empty());
  (void)z;
}

TEST_F(Linear01, FloatCoefficientsKeepTheirSolutionsThroughTheRelaxedBound) {
  ZovLaIntVar* x = var();
  ZovLaIntVar* y = var();
  double a[] = {0.1, 0.2};
  ZovLaObject* xs[] = {x, y};
  ZovLaObject* sp = ZovLaScalProd::make(la, ZovLaFloatArray::make(la, 2, a), ZovLaObjectArray::make(la, 2, xs));
  // In doubles 0.1 + 0.2 is 0.30000000000000004, above 0.3, so an exact comparison would lose (1,
  // 1) and leave three solutions.
  added(ZovLaLessOrEqual::makeInOrder(la, sp, num(0.3)));
  ASSERT_TRUE(h.convert());
  ASSERT_NE(linear(), nullptr);
  EXPECT_EQ(h.solutions({x, y}).size(), 4u);
}

TEST_F(Linear01, WithPresolveOffNothingIsTaken) {
  ZovLaIntVar* x = var();
  ZovLaIntVar* y = var();
  ZovLaObject* c = added(ZovLaGreaterOrEqual::makeInOrder(la, scal({1, 1}, {x, y}), num(1)));
  // The parameter has to be set before h.convert(). With its default, a constraint of this shape
  // becomes a clause.
  h.solver->setParameterValue(ZovParamPresolve, 0);
  ASSERT_TRUE(h.convert());
  EXPECT_EQ(sat(), nullptr);
  EXPECT_NE(h.converter.getConstraint(c), nullptr);
}

TEST_F(Linear01, AFixedLaVariableMovesTheBound) {
  ZovLaIntVar* x = var();
  ZovLaIntVar* y = var();
  ZovLaIntVar* one = var(1, 1);
  // x + y + 2·one <= 3, so x + y <= 1: the clause (not x or not y).
  added(ZovLaLessOrEqual::makeInOrder(la, scal({1, 2, 1}, {x, one, y}), num(3)));
  ASSERT_TRUE(h.convert());
  ASSERT_NE(sat(), nullptr);
  EXPECT_EQ(clause(0, {{x, "x"}, {y, "y"}}), (std::set<std::string>{"!x", "!y"}));
}

// x + y + z + 0.13·one <= 1.13 over integer coefficients but for the fixed term: the bound moved,
// 1.13 - 0.13, is 0.9999999999999999 in doubles. The row of integers still reaches 1, what the
// subtraction lost: x + y + z <= 1, four solutions.
TEST_F(Linear01, AnIntegerRowKeepsWhatTheBoundLostToAFixedFloatTerm) {
  ZovLaIntVar* x = var();
  ZovLaIntVar* y = var();
  ZovLaIntVar* z = var();
  ZovLaIntVar* one = var(1, 1);
  double a[] = {1, 1, 1, 0.13};
  ZovLaObject* xs[] = {x, y, z, one};
  ZovLaObject* sp = ZovLaScalProd::make(la, ZovLaFloatArray::make(la, 4, a), ZovLaObjectArray::make(la, 4, xs));
  added(ZovLaLessOrEqual::makeInOrder(la, sp, num(1.13)));
  ASSERT_TRUE(h.convert());
  ASSERT_NE(linear(), nullptr);
  // The four are (0, 0, 0) and the three assignments with a single 1. Held strictly to
  // 0.9999999999999999, only the first would remain.
  EXPECT_EQ(h.solutions({x, y, z}).size(), 4u);
}

// Random linear constraints over 0-1 variables and a fixed one, in every kind the plug-in takes,
// converted together: the engine's solutions are those of enumeration.
TEST_F(Linear01, RandomConstraintsKeepTheirSolutions) {
  // The fixed seed and plain remainders repeat the same cases on each run. Adding or moving a draw
  // changes all the cases after it.
  std::mt19937_64 rng(2027);
  for (int round = 0; round < 60; ++round) {
    ConvertHarness run;
    ZovLaModel* m = run.la();
    std::vector<ZovLaIntVar*> vars;
    for (int i = 0; i < 5; ++i) vars.push_back(m->addIntVar(0, 1, 0, nullptr, nullptr));
    ZovLaIntVar* fixed = m->addIntVar(1, 1, 0, nullptr, nullptr);
    // A plain record of each constraint, a[k] going with x[k], so that the enumeration does not
    // depend on the La objects under test.
    struct Built {
      std::vector<std::int64_t> a;
      std::vector<int> x;  // -1: the fixed variable
      double lo, hi;
    };
    std::vector<Built> built;
    static const std::int64_t coefficients[] = {1, 1, 1, -1, -1, 2, 3, -2, 0};
    for (int c = 0, n = 1 + static_cast<int>(rng() % 4); c < n; ++c) {
      Built b;
      std::vector<ZovLaObject*> xs;
      for (int k = 0, size = 2 + static_cast<int>(rng() % 3); k < size; ++k) {
        // About one term in seven uses the fixed variable. A variable may also be drawn twice in
        // one constraint, so terms such as 2x and -2x can meet and cancel.
        int i = rng() % 7 == 0 ? -1 : static_cast<int>(rng() % 5);
        b.a.push_back(coefficients[rng() % 9]);
        b.x.push_back(i);
        xs.push_back(i < 0 ? static_cast<ZovLaObject*>(fixed) : vars[static_cast<std::size_t>(i)]);
      }
      ZovLaObject* sp =
          ZovLaScalProd::make(m, ZovLaIntArray::make(m, static_cast<std::int64_t>(b.a.size()), b.a.data()),
                              ZovLaObjectArray::make(m, static_cast<std::int64_t>(xs.size()), xs.data()));
      // The remainder is cast to int before 2 is subtracted, as 0 - 2 in the generator's unsigned
      // type would wrap. k1 lies in -2..2 and k2 in k1..k1 + 2, so a range is never reversed.
      auto k1 = static_cast<double>(static_cast<int>(rng() % 5) - 2);
      auto k2 = k1 + static_cast<double>(rng() % 3);
      ZovLaObject* ct = nullptr;
      switch (rng() % 5) {
        case 0:
          ct = ZovLaGreaterOrEqual::makeInOrder(m, sp, ZovLaConstant::make(m, k1));
          b.lo = k1, b.hi = Linear01ConverterInf;
          break;
        case 1:
          ct = ZovLaLessOrEqual::makeInOrder(m, sp, ZovLaConstant::make(m, k1));
          b.lo = -Linear01ConverterInf, b.hi = k1;
          break;
        case 2:
          ct = ZovLaEqual::makeInOrder(m, sp, ZovLaConstant::make(m, k1));
          b.lo = b.hi = k1;
          break;
        case 3:
          ct = ZovLaRange::make(m, sp, k1, k2);
          b.lo = k1, b.hi = k2;
          break;
        default:
          ct = ZovLaRange::make(m, sp, -Linear01ConverterInf, k2);
          b.lo = -Linear01ConverterInf, b.hi = k2;
          break;
      }
      m->addObject(ct);
      built.push_back(b);
    }
    // The result is not asserted because a round may have no solution, for instance -x - y >= 1.
    // Then expected is empty and the final comparison decides.
    run.convert();
    std::set<std::vector<std::int64_t>> expected;
    // The 32 values cover the five free variables, bit i being vars[i]: 5 stands for (1, 0, 1, 0,
    // 0). Changing the number of variables means changing this limit and each 5 in the round.
    for (int bits = 0; bits < 32; ++bits) {
      std::vector<std::int64_t> values;
      for (int i = 0; i < 5; ++i) values.push_back((bits >> i) & 1);
      bool ok = true;
      for (const Built& b : built) {
        double sum = 0;
        for (std::size_t k = 0; k < b.a.size(); ++k)
          sum += static_cast<double>(b.a[k]) *
                 static_cast<double>(b.x[k] < 0 ? 1 : values[static_cast<std::size_t>(b.x[k])]);
        // Coefficients and bounds are small whole numbers, so the double sums are exact and need
        // no tolerance. A missing side is infinite and accepts every sum.
        ok = ok && sum >= b.lo && sum <= b.hi;
      }
      if (ok) expected.insert(values);
    }
    ASSERT_EQ(run.solutions(vars), expected) << "round " << round;
  }
}

}  // namespace
