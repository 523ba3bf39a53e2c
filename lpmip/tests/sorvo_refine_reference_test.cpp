// Conflicts and feasibility relaxations checked against cbc on models written by hand: a conflict
// (general constraints among its candidates) must be infeasible and become feasible without any
// one of its members; a relaxation must cost what the least costly elastic model costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cbc_reference.h"
#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "lpmip_test_support.h"
#include "sorvo/sorvo.h"

namespace {

// ---- conflicts -------------------------------------------------------------------------------------

// A candidate constraint and its statement in the LP file format (binaries named after it).
struct Candidate {
  KivConstraint constraint;
  std::string rows;
  std::string binaries;
};

// The model with the chosen candidates only, over x, y, z in [0, 10] and the 0-1 variable b.
std::string conflictModel(const std::vector<Candidate>& candidates, const std::vector<size_t>& chosen) {
  std::ostringstream lp;
  lp << "Minimize\n obj: x\nSubject To\n";
  std::string binaries = " b\n";
  for (size_t k : chosen) {
    lp << candidates[k].rows;
    binaries += candidates[k].binaries;
  }
  lp << " keep: x + y + z + b >= 0\nBounds\n 0 <= x <= 10\n 0 <= y <= 10\n 0 <= z <= 10\nBinaries\n"
     << binaries << "End\n";
  return lp.str();
}

class SorvoConflictReferenceTest : public SorvoEnvTest {};

// y = |x - 5|, z = max(x, y) and b = 1 forcing x >= 7, among plain rows: several minimal conflicts
// exist, and which one the refinement finds depends on the preferences.
TEST_F(SorvoConflictReferenceTest, ConflictsOverGeneralConstraintsAreMinimal) {
  KivNumVar x(env_, 0.0, 10.0, "x");
  KivNumVar y(env_, 0.0, 10.0, "y");
  KivNumVar z(env_, 0.0, 10.0, "z");
  KivBoolVar b(env_, "b");
  KivNumExprArray both(env_, 0);
  both.add(x);
  both.add(y);
  std::vector<Candidate> candidates = {
      {KivNumExprArg(y) == KivAbs(x - 5.0),
       " a1: y - x >= -5\n a2: y + x >= 5\n a3: y - x + 20 t <= 15\n a4: y + x - 20 t <= 5\n", " t\n"},
      {y >= 3.0, " c1: y >= 3\n", ""},
      {x >= 4.0, " c2: x >= 4\n", ""},
      {x <= 6.0, " c3: x <= 6\n", ""},
      {KivNumExprArg(z) == KivMax(both),
       " m1: z - x >= 0\n m2: z - y >= 0\n m3: z - x + 20 u <= 20\n m4: z - y - 20 u <= 0\n", " u\n"},
      {z <= 5.5, " c5: z <= 5.5\n", ""},
      {KivIfThen(env_, b == 1.0, x >= 7.0), " i1: x - 7 b >= 0\n", ""},
      {b >= 1.0, " c7: b >= 1\n", ""},
      {z >= 1.0, " c8: z >= 1\n", ""},
  };
  KivModel model(env_);
  std::vector<KivExtractableI*> all;
  for (Candidate& c : candidates) {
    model.add(c.constraint);
    all.push_back(c.constraint.getImpl());
  }
  model.add(KivMinimize(env_, x));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  EXPECT_FALSE(sorvo.solve());
  KivSorvoI* solver = sorvo.getImpl();

  std::vector<size_t> everyone;
  for (size_t k = 0; k < candidates.size(); ++k) everyone.push_back(k);
  ASSERT_EQ(cbcSolve(conflictModel(candidates, everyone)).kind, CbcOutcome::Infeasible);

  // Groups of low preference leave first: each round steers the refinement away from some of the
  // conflicts (candidates: abs, y >= 3, x >= 4, x <= 6, max, z <= 5.5, indicator, b >= 1, z >= 1).
  const std::vector<std::vector<KivNum>> rounds = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1},        {1, 1, 1, 0.5, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 0.5, 0.5, 1},
      {1, 1, 1, 0.5, 1, 1, 0.5, 1, 1},    {0.5, 1, 1, 1, 1, 1, 1, 1, 1}, {0.5, 1, 1, 0.5, 2, 2, 3, 3, 1},
      {2, 2, 2, 2, 0.5, 0.5, 1, 1, 0.25},
  };
  std::vector<std::vector<size_t>> found;
  for (size_t round = 0; round < rounds.size(); ++round) {
    const std::vector<KivNum>& preferences = rounds[round];
    ASSERT_TRUE(solver->refineConflict(all, preferences)) << round;
    std::vector<size_t> members;
    for (size_t k = 0; k < all.size(); ++k) {
      const int status = solver->getConflictStatus(all[k]);
      EXPECT_TRUE(status == 3 || status == -1) << round << " " << k << " " << status;
      if (status == 3) members.push_back(k);
    }
    ASSERT_FALSE(members.empty()) << round;
    EXPECT_EQ(cbcSolve(conflictModel(candidates, members)).kind, CbcOutcome::Infeasible) << round;
    for (size_t drop = 0; drop < members.size(); ++drop) {
      std::vector<size_t> rest = members;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(drop));
      EXPECT_EQ(cbcSolve(conflictModel(candidates, rest)).kind, CbcOutcome::Optimal)
          << "round " << round << ": the conflict stays without candidate " << members[drop];
    }
    found.push_back(members);
  }
  // The preferences lead to several of the conflicts.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  EXPECT_GE(found.size(), 3u) << ::testing::PrintToString(found);
}

// ---- relaxations -------------------------------------------------------------------------------------

// One side of a row or a bound that may move, at the cost of its move divided by the preference.
struct Side {
  double bound;
  double preference;
};

// A random row: coefficients over the variables and its two sides (infinite when absent).
struct SorvoRefineReferenceRow {
  std::vector<int> coefficients;
  double lb, ub;
  double lowerPreference = 0, upperPreference = 0;
};

struct Instance {
  std::vector<double> lb, ub;
  std::vector<double> lowerPreference, upperPreference;
  std::vector<SorvoRefineReferenceRow> rows;
};

Instance randomInstance(std::mt19937& random) {
  Instance inst;
  const int n = 3, m = 4;
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
  const double preferences[] = {0.0, 0.5, 1.0, 2.0};
  for (int j = 0; j < n; ++j) {
    const double l = pick(-10, 0);
    inst.lb.push_back(l);
    inst.ub.push_back(l + pick(1, 8));
    inst.lowerPreference.push_back(pick(0, 1));
    inst.upperPreference.push_back(pick(0, 1));
  }
  for (int i = 0; i < m; ++i) {
    SorvoRefineReferenceRow row;
    for (int j = 0; j < n; ++j) row.coefficients.push_back(pick(-3, 3));
    if (row.coefficients[static_cast<size_t>(i % n)] == 0) row.coefficients[static_cast<size_t>(i % n)] = 1;
    const int a = pick(-30, 30), width = pick(0, 6);
    switch (pick(0, 4)) {
      case 0:  // at most
        row.lb = -KivInfinity;
        row.ub = a;
        break;
      case 1:  // at least
        row.lb = a;
        row.ub = KivInfinity;
        break;
      case 2:  // equal
        row.lb = row.ub = a;
        break;
      case 3:  // a range below zero, whose right-hand side is its upper end
        row.lb = -std::abs(a) - width - 1;
        row.ub = -std::abs(a);
        break;
      default:
        row.lb = a;
        row.ub = a + width + 1;
        break;
    }
    row.lowerPreference = preferences[pick(0, 3)];
    row.upperPreference = preferences[pick(0, 3)];
    inst.rows.push_back(row);
  }
  return inst;
}

// The elastic model: each side with a positive preference may move at its cost; whole marks a
// relaxation of whole constraints (both sides of a row at the row's one preference).
std::string elasticModel(const Instance& inst, bool whole) {
  std::ostringstream lp, cost;
  lp.precision(17);
  cost.precision(17);
  lp << "Minimize\n obj: 0 x0";
  auto var = [](size_t j) { return "x" + std::to_string(j); };
  std::ostringstream rows;
  rows.precision(17);
  int slacks = 0;
  auto elastic = [&](double preference, double sign) -> std::string {
    if (!(preference > 0)) return "";
    const std::string s = "s" + std::to_string(slacks++);
    cost << " + " << 1.0 / preference << " " << s;
    return (sign > 0 ? " + " : " - ") + s;
  };
  for (size_t i = 0; i < inst.rows.size(); ++i) {
    const SorvoRefineReferenceRow& row = inst.rows[i];
    std::ostringstream terms;
    for (size_t j = 0; j < row.coefficients.size(); ++j) terms << " + " << row.coefficients[j] << " " << var(j);
    const double lowerPreference = row.lowerPreference;
    const double upperPreference = whole ? row.lowerPreference : row.upperPreference;
    if (row.lb > -KivInfinity)
      rows << " l" << i << ":" << terms.str() << elastic(lowerPreference, 1) << " >= " << row.lb << "\n";
    if (row.ub < KivInfinity)
      rows << " u" << i << ":" << terms.str() << elastic(upperPreference, -1) << " <= " << row.ub << "\n";
  }
  std::ostringstream bounds;
  bounds.precision(17);
  for (size_t j = 0; j < inst.lb.size(); ++j) {
    if (whole) {
      bounds << " " << inst.lb[j] << " <= " << var(j) << " <= " << inst.ub[j] << "\n";
      continue;
    }
    bounds << " " << var(j) << " free\n";
    rows << " bl" << j << ": " << var(j) << elastic(inst.lowerPreference[j], 1) << " >= " << inst.lb[j] << "\n";
    rows << " bu" << j << ": " << var(j) << elastic(inst.upperPreference[j], -1) << " <= " << inst.ub[j] << "\n";
  }
  lp << cost.str() << "\nSubject To\n" << rows.str() << "Bounds\n" << bounds.str() << "End\n";
  return lp.str();
}

// What a point costs under the sides' preferences; NaN when an exact side is violated.
double relaxationCost(const Instance& inst, const std::vector<double>& x, bool whole) {
  double cost = 0;
  auto side = [&](double violation, double preference) {
    if (violation <= 1e-6) return;
    if (!(preference > 0))
      cost = std::nan("");
    else
      cost += violation / preference;
  };
  for (const SorvoRefineReferenceRow& row : inst.rows) {
    double activity = 0;
    for (size_t j = 0; j < x.size(); ++j) activity += row.coefficients[j] * x[j];
    if (row.lb > -KivInfinity) side(row.lb - activity, row.lowerPreference);
    if (row.ub < KivInfinity) side(activity - row.ub, whole ? row.lowerPreference : row.upperPreference);
  }
  for (size_t j = 0; j < x.size(); ++j) {
    side(inst.lb[j] - x[j], whole ? 0.0 : inst.lowerPreference[j]);
    side(x[j] - inst.ub[j], whole ? 0.0 : inst.upperPreference[j]);
  }
  return cost;
}

class SorvoRelaxationReferenceTest : public SorvoEnvTest {
protected:
  struct Built {
    KivSorvo sorvo;
    std::vector<KivNumVar> vars;
    std::vector<KivRange> ranges;
  };
  Built build(const Instance& inst) {
    Built built;
    KivModel model(env_);
    for (size_t j = 0; j < inst.lb.size(); ++j) built.vars.emplace_back(env_, inst.lb[j], inst.ub[j]);
    for (const SorvoRefineReferenceRow& row : inst.rows) {
      KivExpr expr(KivNumExprArg(env_, 0.0));
      for (size_t j = 0; j < row.coefficients.size(); ++j) expr += row.coefficients[j] * built.vars[j];
      built.ranges.emplace_back(env_, row.lb, expr, row.ub);
      model.add(built.ranges.back());
    }
    built.sorvo = KivSorvo(env_);
    built.sorvo.extract(model);
    return built;
  }
  std::vector<double> point(Built& built) {
    std::vector<double> x;
    for (KivNumVar& v : built.vars) x.push_back(built.sorvo.getValue(v));
    return x;
  }
};

// Random models with ranges of every kind (at most, at least, equal, ranged above and below zero)
// and preferences on each side and each bound: the relaxation is the least costly elastic point.
TEST_F(SorvoRelaxationReferenceTest, RelaxationsCostWhatTheElasticModelCosts) {
  std::mt19937 random(5);
  int relaxed = 0, negativeRanges = 0;
  for (int round = 0; round < 16; ++round) {
    const Instance inst = randomInstance(random);
    for (const SorvoRefineReferenceRow& row : inst.rows)
      negativeRanges += row.lb < row.ub && row.ub < 0 && row.lb > -KivInfinity;
    const std::string what = "round " + std::to_string(round) + "\n" + elasticModel(inst, false);

    // By sides of the ranges and bounds of the variables.
    Built built = build(inst);
    KivSorvoI::FeasOptSides ranges, variables;
    for (size_t i = 0; i < inst.rows.size(); ++i) {
      ranges.objects.push_back(built.ranges[i].getImpl());
      ranges.lower.push_back(inst.rows[i].lowerPreference);
      ranges.upper.push_back(inst.rows[i].upperPreference);
    }
    for (size_t j = 0; j < inst.lb.size(); ++j) {
      variables.objects.push_back(built.vars[j].getImpl());
      variables.lower.push_back(inst.lowerPreference[j]);
      variables.upper.push_back(inst.upperPreference[j]);
    }
    const CbcOutcome reference = cbcSolve(elasticModel(inst, false));
    ASSERT_NE(reference.kind, CbcOutcome::Failed) << what;
    const bool ok = built.sorvo.getImpl()->feasOpt(ranges, variables) != 0;
    ASSERT_EQ(ok, reference.kind == CbcOutcome::Optimal) << what;
    if (ok) {
      ++relaxed;
      EXPECT_NEAR(built.sorvo.getObjValue(), reference.objective, 1e-6) << what;
      EXPECT_NEAR(relaxationCost(inst, point(built), false), reference.objective, 1e-6) << what;
    }

    // By whole constraints, each at its lower-side preference, the bounds exact.
    Built whole = build(inst);
    std::vector<KivExtractableI*> constraints;
    std::vector<KivNum> preferences;
    for (size_t i = 0; i < inst.rows.size(); ++i) {
      constraints.push_back(whole.ranges[i].getImpl());
      preferences.push_back(inst.rows[i].lowerPreference);
    }
    const CbcOutcome wholeReference = cbcSolve(elasticModel(inst, true));
    ASSERT_NE(wholeReference.kind, CbcOutcome::Failed) << what;
    const bool wholeOk = whole.sorvo.getImpl()->feasOpt(constraints, preferences) != 0;
    ASSERT_EQ(wholeOk, wholeReference.kind == CbcOutcome::Optimal) << what;
    if (wholeOk) {
      EXPECT_NEAR(whole.sorvo.getObjValue(), wholeReference.objective, 1e-6) << what;
      EXPECT_NEAR(relaxationCost(inst, point(whole), true), wholeReference.objective, 1e-6) << what;
    }
  }
  // The rounds met relaxations that cost something and ranges below zero.
  EXPECT_GT(relaxed, 4);
  EXPECT_GT(negativeRanges, 2);
}

// -5 <= w <= -2 with w <= -7: the range's right-hand side is its upper end (-2, range value -3);
// only its lower side may move, to -7, at cost 2.
TEST_F(SorvoRelaxationReferenceTest, TheLowerSideOfARangeBelowZeroMoves) {
  using Sides = KivSorvoI::FeasOptSides;
  KivNumVar w(env_, -20.0, -7.0, "w");
  KivRange window(env_, -5.0, w, -2.0, "window");
  KivModel model(env_);
  model.add(window);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* solver = sorvo.getImpl();
  double range = 0;
  const int row = solver->getRowIndex(window.getImpl());
  ASSERT_EQ(SVOLgetrngval(solver->getSorvoEnv(), solver->getSorvoProblem(), &range, row, row), 0);
  ASSERT_LT(range, 0.0);
  EXPECT_FALSE(solver->feasOpt(Sides{{window.getImpl()}, {}, {1.0}}, Sides{}));
  ASSERT_TRUE(solver->feasOpt(Sides{{window.getImpl()}, {1.0}, {}}, Sides{}));
  EXPECT_NEAR(sorvo.getObjValue(), 2.0, 1e-6);
  EXPECT_NEAR(sorvo.getValue(w), -7.0, 1e-6);
  // The upper side of the same range, for a variable above it.
  KivNumVar v(env_, 1.0, 3.0, "v");
  KivRange below(env_, -5.0, v, -2.0, "below");
  KivModel other(env_);
  other.add(below);
  KivSorvo second(env_);
  second.extract(other);
  EXPECT_FALSE(second.getImpl()->feasOpt(Sides{{below.getImpl()}, {1.0}, {}}, Sides{}));
  ASSERT_TRUE(second.getImpl()->feasOpt(Sides{{below.getImpl()}, {}, {0.5}}, Sides{}));
  EXPECT_NEAR(second.getObjValue(), 3.0 / 0.5, 1e-6);
}

}  // namespace
