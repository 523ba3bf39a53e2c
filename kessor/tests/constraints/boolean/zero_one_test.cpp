// The clause constraint and the 0-1 linear constraint: random clause and row sets over 0-1
// variables against enumeration, under every labelling strategy and posting mode, and the named
// cases of forcing, failure and the relaxed bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "../../brute_force.h"
#include "zovp/constraints/boolean/zero_one.h"
#include "zovp/vars/int_var.h"

namespace {

struct Lit {
  int var;
  bool positive;
};
struct RowTerm {
  double coefficient;
  Lit lit;
};
struct Row {
  std::vector<RowTerm> terms;
  double bound;
};
struct Structure {
  std::vector<std::vector<Lit>> clauses;
  std::vector<Row> rows;
};

bool value(const brute::Assignment& a, Lit l) { return (a[static_cast<std::size_t>(l.var)] == 1) == l.positive; }

bool holds(const Structure& s, const brute::Assignment& a) {
  for (const auto& clause : s.clauses) {
    bool any = false;
    for (Lit l : clause) any = any || value(a, l);
    if (!any) return false;
  }
  for (const Row& row : s.rows) {
    double sum = 0;
    for (const RowTerm& t : row.terms)
      if (value(a, t.lit)) sum += t.coefficient;
    if (sum > row.bound) return false;
  }
  return true;
}

// Both constraints over the variables (keys are the variables' positions); empty parts give none.
std::vector<ZovKSRConstraintI*> post(ZovManagerI& m, const brute::Vars& vars, const Structure& s) {
  std::vector<ZovKSRConstraintI*> out;
  if (!s.clauses.empty()) {
    auto* sat = m.make<ZovSatConstraint>(&m);
    for (const auto& clause : s.clauses) {
      std::vector<std::int64_t> lits;
      for (Lit l : clause) lits.push_back(sat->getLiteral(vars[static_cast<std::size_t>(l.var)], l.var, l.positive));
      sat->addClause(static_cast<std::int64_t>(lits.size()), lits.data());
    }
    sat->finalize();
    out.push_back(sat);
  }
  if (!s.rows.empty()) {
    auto* linear = m.make<ZovLinear01Constraint>(&m);
    for (const Row& row : s.rows) {
      std::vector<ZovLinear01Term> terms;
      for (const RowTerm& t : row.terms)
        terms.push_back(ZovLinear01Term{
            t.coefficient, linear->getLiteral(vars[static_cast<std::size_t>(t.lit.var)], t.lit.var, t.lit.positive),
            nullptr});
      linear->addRow(static_cast<std::int64_t>(terms.size()), terms.data(), row.bound);
    }
    linear->finalize();
    out.push_back(linear);
  }
  return out;
}

Structure randomStructure(std::mt19937_64& rng, int vars, bool clauses, bool rows) {
  Structure s;
  auto lit = [&] { return Lit{static_cast<int>(rng() % vars), rng() % 2 == 0}; };
  if (clauses)
    for (int c = 0, n = 1 + static_cast<int>(rng() % 5); c < n; ++c) {
      std::vector<Lit> clause;
      for (int k = 0, size = 1 + static_cast<int>(rng() % 4); k < size; ++k) clause.push_back(lit());
      s.clauses.push_back(clause);
    }
  if (rows) {
    static const double coefficients[] = {1, 1, 2, 3, 2.5, 0.5, 4};
    for (int r = 0, n = 1 + static_cast<int>(rng() % 3); r < n; ++r) {
      Row row;
      double total = 0;
      for (int k = 0, size = 1 + static_cast<int>(rng() % 5); k < size; ++k) {
        double c = coefficients[rng() % 7];
        total += c;
        row.terms.push_back(RowTerm{c, lit()});
      }
      row.bound = static_cast<double>(static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(total + 2))) -
                  (rng() % 6 == 0 ? 1 : 0);
      s.rows.push_back(row);
    }
  }
  return s;
}

void checkRandom(bool clauses, bool rows, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (int k = 0; k < 25; ++k) {
    Structure s = randomStructure(rng, 5, clauses, rows);
    brute::Family f{"0-1 clauses and rows",
                    5,
                    0,
                    1,
                    [s](ZovManagerI& m, const brute::Vars& v, const brute::Instance&) { return post(m, v, s); },
                    [s](const brute::Assignment& a, const brute::Instance&) { return holds(s, a); },
                    brute::Level::None,
                    {},
                    {}};
    brute::checkEveryWay(f, 3, seed * 31 + static_cast<std::uint64_t>(k), 2);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ZeroOneConstraints, RandomClausesAgreeWithEnumeration) { checkRandom(true, false, 11); }
TEST(ZeroOneConstraints, RandomRowsAgreeWithEnumeration) { checkRandom(false, true, 12); }
TEST(ZeroOneConstraints, RandomClausesAndRowsAgreeWithEnumeration) { checkRandom(true, true, 13); }

struct Engine : ::testing::Test {
  ZovManagerI m;
  brute::Vars vars;
  Engine() {
    m.leaveEditMode();
    for (int i = 0; i < 4; ++i) vars.push_back(ZovKSRIntVar(&m, 0, 1).getImpl());
  }
  // Adds the structure's constraints; false when that fails.
  bool add(const Structure& s) {
    try {
      for (ZovKSRConstraintI* c : post(m, vars, s)) m.add(c);
    } catch (const ZovKSRFailException&) {
      return false;
    }
    return true;
  }
};

TEST_F(Engine, ARowForcesTheLargerCoefficientOnceTheBoundIsNear) {
  // 2x + 3y <= 4: nothing at first, y = 0 once x = 1.
  ASSERT_TRUE(add({{}, {Row{{{2, {0, true}}, {3, {1, true}}}, 4}}}));
  EXPECT_FALSE(vars[1]->isFixed());
  vars[0]->setValue(1);
  EXPECT_EQ(vars[1]->getMax(), 0);
}

TEST_F(Engine, AUnitClauseAndATwoLiteralClausePropagate) {
  // (x) and (not x or y): x = 1 and y = 1 at once.
  ASSERT_TRUE(add({{{{0, true}}, {{0, false}, {1, true}}}, {}}));
  EXPECT_EQ(vars[0]->getMin(), 1);
  EXPECT_EQ(vars[1]->getMin(), 1);
}

TEST_F(Engine, AWatchMovesAndTheLastLiteralIsForced) {
  // (x or y or z or w): three literals false leave w true, in any order of the changes.
  ASSERT_TRUE(add({{{{0, true}, {1, true}, {2, true}, {3, true}}}, {}}));
  for (int i : {2, 0, 1}) {
    vars[static_cast<std::size_t>(i)]->setValue(0);
  }
  EXPECT_EQ(vars[3]->getMin(), 1);
}

TEST_F(Engine, AClauseOfFalseLiteralsFailsAtTheFirstPropagation) {
  vars[0]->setValue(0);
  vars[1]->setValue(0);
  EXPECT_FALSE(add({{{{0, true}, {1, true}}}, {}}));
}

TEST_F(Engine, AnEmptyClauseFails) { EXPECT_FALSE(add({{{}}, {}})); }

TEST_F(Engine, ARowWithoutLiteralFailsOnANegativeBoundAndIsNotAddedOtherwise) {
  EXPECT_TRUE(add({{}, {Row{{}, 0}}}));
  auto* linear = m.make<ZovLinear01Constraint>(&m);
  linear->addRow(0, nullptr, 0);
  linear->addRow(0, nullptr, 3);
  EXPECT_EQ(linear->getRowCount(), 0);
  EXPECT_FALSE(add({{}, {Row{{}, -1}}}));
}

TEST_F(Engine, TrueLiteralsBeforeTheFirstPropagationCountOnce) {
  // x = 1 before posting x + y <= 1: y = 0, and x alone is still allowed.
  vars[0]->setValue(1);
  ASSERT_TRUE(add({{}, {Row{{{1, {0, true}}, {1, {1, true}}}, 1}}}));
  EXPECT_EQ(vars[1]->getMax(), 0);
}

TEST(ZeroOneConstraints, TheBoundIsRelaxedOutwardAndRoundingIsLeftNearest) {
  EXPECT_GT(ZovRelaxRowBound(4), 4.0);
  EXPECT_LE(ZovRelaxRowBound(4), 4.0 * (1 + 2e-10));
  EXPECT_GE(ZovRelaxRowBound(0.3), 0.3 * (1 + 1e-10));
  EXPECT_GE(ZovRelaxRowBound(0), 1e-10);
  EXPECT_GE(ZovRelaxRowBound(-5e-11), 5e-11);
  // Outward for a negative bound too, and by the size of the numbers a small bound came from (the
  // lower side of 0.1 x + 0.2 y >= 0.3 over negated literals: 0.3 - 0.1 - 0.2, about 5.6e-17).
  EXPECT_GT(ZovRelaxRowBound(-4), -4.0);
  EXPECT_GE(ZovRelaxRowBound(-4), -4.0 * (1 - 1e-10));
  EXPECT_GE(ZovRelaxRowBound(-1e-9, 30), 2e-9);
  EXPECT_GE(ZovRelaxRowBound(5.5e-17, 0.6), 0.6e-10);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // 0.1 + 0.2 exceeds 0.3 in doubles: the relaxed row still admits both literals true.
  Structure s{{}, {Row{{{0.1, {0, true}}, {0.2, {1, true}}}, 0.3}}};
  ZovManagerI m;
  m.leaveEditMode();
  brute::Vars vars{ZovKSRIntVar(&m, 1, 1).getImpl(), ZovKSRIntVar(&m, 1, 1).getImpl()};
  EXPECT_NO_THROW(for (ZovKSRConstraintI* c : post(m, vars, s)) m.add(c));
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

// The upward-rounded difference computed under rounding to nearest equals the processor's own
// upward subtraction: random operands of mixed magnitudes and signs, exact differences, ties of
// rounding and an overflow.
TEST(ZeroOneConstraints, UpwardDifferenceAgreesWithTheProcessor) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 60);
  std::vector<std::pair<double, double>> cases = {
      {1.0, 1e-30}, {1.0, -1e-30}, {3.0, 3.0},     {1e16, 1.0},
      {-1e16, 1.0}, {0.3, 0.1},    {328.5, 27.25}, {1.7976931348623157e308, -1.7976931348623157e308}};
  for (int i = 0; i < 20000; ++i)
    cases.emplace_back(std::ldexp(mantissa(rng), exponent(rng)), std::ldexp(mantissa(rng), exponent(rng)));
  for (const auto& [a, b] : cases) {
    std::fesetround(FE_UPWARD);
    volatile double x = a, y = b;
    volatile double expected = x - y;
    std::fesetround(FE_TONEAREST);
    const double expectedValue = expected;
    EXPECT_EQ(ZovSubtractRoundingUp(a, b), expectedValue) << a << " - " << b;
  }
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

// One row fixed true literal by literal, under rounding to nearest and upward: its failures and
// forced literals are those of the relaxed bound lowered with upward rounding, computed here with
// the processor's own upward subtraction, for rows kept as exact integers (small integer rows) and
// rows that are not (a fraction, magnitudes from 2^31 on).
TEST(ZeroOneConstraints, EveryOrderOfTrueLiteralsAgreesWithTheUpwardRelaxedSlack) {
  struct Case {
    std::vector<double> coefficients;
    double bound;
    bool exact;
  };
  const std::vector<Case> cases = {
      {{3, 5, 7, 2}, 10, true},        {{1, 1, 1}, 0, true},
      {{2, 3, 4}, -1, true},           {{1e8 + 1, 1e8, 7, 1}, 2e8 + 1, true},
      {{1e9, 1e9 + 1, 5}, 2e9, false}, {{2147483648.0, 1, 2}, 3, false},
      {{2.5, 1, 2}, 3, false},         {{3, 1, 2}, 3.5, false},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.coefficients.size());
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    for (int mode : {FE_TONEAREST, FE_UPWARD}) {
      std::sort(order.begin(), order.end());
      do {
        ZovManagerI m;
        m.leaveEditMode();
        brute::Vars vars;
        Row row{{}, c.bound};
        for (int i = 0; i < n; ++i) {
          vars.push_back(ZovKSRIntVar(&m, 0, 1).getImpl());
          row.terms.push_back(RowTerm{c.coefficients[static_cast<std::size_t>(i)], {i, true}});
        }
        std::vector<ZovKSRConstraintI*> posted = post(m, vars, Structure{{}, {row}});
        auto* linear = static_cast<ZovLinear01Constraint*>(posted[0]);
        ASSERT_EQ(linear->getRow(0).exact, c.exact) << c.bound;
        double slack = linear->getRow(0).bound;
        std::fesetround(mode);
        bool failed = false;
        try {
          m.add(linear);
          for (int i : order) {
            if (vars[static_cast<std::size_t>(i)]->isFixed()) break;
            volatile double v = slack;
            std::fesetround(FE_UPWARD);
            v = v - c.coefficients[static_cast<std::size_t>(i)];
            std::fesetround(mode);
            slack = v;
            vars[static_cast<std::size_t>(i)]->setValue(1);
          }
        } catch (const ZovKSRFailException&) {
          failed = true;
        }
        const int rounding = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(rounding, mode);
        EXPECT_EQ(failed, slack < 0) << c.bound;
        if (failed) continue;
        for (int i = 0; i < n; ++i) {
          const ZovKSRIntVarI* x = vars[static_cast<std::size_t>(i)];
          if (x->getMin() == 1) continue;
          EXPECT_EQ(x->getMax() == 0, c.coefficients[static_cast<std::size_t>(i)] > slack) << c.bound << " " << i;
        }
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
}

TEST(ZeroOneConstraints, DemonsPrintTheirClassName) {
  ZovManagerI m;
  m.leaveEditMode();
  auto* sat = m.make<ZovSatConstraint>(&m);
  auto* linear = m.make<ZovLinear01Constraint>(&m);
  ZovKSRIntVarI* x = ZovKSRIntVar(&m, 0, 1).getImpl();
  ZovSatConstraintDemonI a(sat, sat->getLiteral(x, 0, true));
  ZovLinear01RangeDemonI b(linear, linear->getLiteral(x, 0, false), nullptr);
  std::ostringstream os;
  a.display(os);
  os << " ";
  b.display(os);
  EXPECT_EQ(os.str(), "ZovSatConstraintDemon ZovLinear01RangeDemon");
  // A literal asked for again is the same one.
  EXPECT_EQ(sat->getLiteral(x, 0, true), 0);
  EXPECT_EQ(sat->getLiteral(x, 0, false), 1);
  EXPECT_EQ(linear->getLiteral(x, 0, false), linear->getLiteral(x, 0, false));
}

}  // namespace
