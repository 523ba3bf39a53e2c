// Re-solves after in-place changes: they start from the last basis while the advanced-start
// parameter says so, and reach the optimum of the changed problem solved afresh.
#include "sorvo_fixture.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kPlants = 12;
constexpr int kMarkets = 15;

// A transportation LP of the given size: supplies 40 + (i * 7) % 13 (the first rows, <=), demands
// 25 + (j * 5) % 11 (the rows after them, >=), costs with two decimals that take many distinct values.
void buildTransportOf(SVOENV env, SVOPROB lp, int plants, int markets) {
  SorvoTest::Builder b{env, lp};
  std::vector<double> cost, lb, ub;
  for (int i = 0; i < plants; ++i)
    for (int j = 0; j < markets; ++j) {
      cost.push_back(1 + ((i * 37 + j * 91 + i * j * 13) % 9900) / 100.0);
      lb.push_back(0);
      ub.push_back(kInf);
    }
  b.cols(cost, lb, ub);
  for (int i = 0; i < plants; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < markets; ++j) {
      ind.push_back(i * markets + j);
      val.push_back(1);
    }
    b.row(ind, val, 'L', 40 + (i * 7) % 13);
  }
  for (int j = 0; j < markets; ++j) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int i = 0; i < plants; ++i) {
      ind.push_back(i * markets + j);
      val.push_back(1);
    }
    b.row(ind, val, 'G', 25 + (j * 5) % 11);
  }
}

void buildTransport(SVOENV env, SVOPROB lp) { buildTransportOf(env, lp, kPlants, kMarkets); }

struct Change {
  const char* label;
  std::function<void(SVOENV, SVOPROB)> apply;
};

// Each change keeps the problem feasible; each applies to the re-solved problem and to a fresh one.
const std::vector<Change>& changes() {
  static const std::vector<Change> list = {
      {"row bound",
       [](SVOENV env, SVOPROB lp) {
         int row = 3;
         double rhs = 30;
         ASSERT_EQ(SVOchgrhs(env, lp, 1, &row, &rhs), 0);
       }},
      {"cost",
       [](SVOENV env, SVOPROB lp) {
         int cols[] = {5, 40, 77};
         double values[] = {0.5, 0.25, 0.75};
         ASSERT_EQ(SVOchgobj(env, lp, 3, cols, values), 0);
       }},
      {"row bound and cost",
       [](SVOENV env, SVOPROB lp) {
         int row = kPlants + 2;
         double rhs = 38;
         ASSERT_EQ(SVOchgrhs(env, lp, 1, &row, &rhs), 0);
         int col = 100;
         double cost = 0.1;
         ASSERT_EQ(SVOchgobj(env, lp, 1, &col, &cost), 0);
       }},
      {"column bound",
       [](SVOENV env, SVOPROB lp) {
         int cols[] = {0, 1, 2};
         char lu[] = {'U', 'U', 'L'};
         double bd[] = {1, 0, 2};
         ASSERT_EQ(SVOchgbds(env, lp, 3, cols, lu, bd), 0);
       }},
      {"coefficient", [](SVOENV env, SVOPROB lp) { ASSERT_EQ(SVOLchgcoef(env, lp, 4, 4 * kMarkets + 1, 2.0), 0); }},
  };
  return list;
}

}  // namespace

TEST_F(SorvoTest, ResolveAfterInPlaceChangesStartsFromTheLastBasis) {
  buildTransport(env, lp);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
  const long long cold = SVOLgetitcnt(env, lp);
  ASSERT_GT(cold, 30);  // a problem whose cold solve takes real work
  for (const Change& change : changes()) {
    SCOPED_TRACE(change.label);
    // The reference: a fresh problem with every change up to this one.
    int status = 0;
    SVOPROB fresh = SVOLcreateprob(env, &status, "fresh");
    ASSERT_EQ(status, 0);
    buildTransport(env, fresh);
    for (const Change& c : changes()) {
      c.apply(env, fresh);
      if (&c == &change) break;
    }
    ASSERT_EQ(SVOLlpopt(env, fresh), 0);
    ASSERT_EQ(SVOLgetstat(env, fresh), SVO_STAT_OPTIMAL);
    double expected = 0;
    ASSERT_EQ(SVOLgetobjval(env, fresh, &expected), 0);
    ASSERT_EQ(SVOLfreeprob(env, &fresh), 0);

    change.apply(env, lp);
    ASSERT_EQ(SVOLlpopt(env, lp), 0);
    ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
    EXPECT_NEAR(objval(), expected, 1e-6 * (1 + std::fabs(expected)));
    // A fraction of the cold solve's iterations (a cost of a basic column moves many reduced
    // costs: some iterations remain).
    EXPECT_LE(SVOLgetitcnt(env, lp), cold / 4) << "cold " << cold;
  }
}

// Without the advanced start every re-solve starts cold, also from a basis that was given.
TEST_F(SorvoTest, ResolveWithoutTheAdvancedStartStartsCold) {
  buildTransport(env, lp);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  const long long cold = SVOLgetitcnt(env, lp);
  std::vector<int> cstat(static_cast<size_t>(SVOLgetnumcols(env, lp))),
      rstat(static_cast<size_t>(SVOLgetnumrows(env, lp)));
  ASSERT_EQ(SVOLgetbase(env, lp, cstat.data(), rstat.data()), 0);
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ADVANCE, 0), 0);
  changes()[2].apply(env, lp);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  const long long again = SVOLgetitcnt(env, lp);
  EXPECT_GT(again, cold / 2);
  ASSERT_EQ(SVOLcopybase(env, lp, cstat.data(), rstat.data()), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_EQ(SVOLgetitcnt(env, lp), again);
  // Back on, the given basis is the start.
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_ADVANCE, 1), 0);
  ASSERT_EQ(SVOLcopybase(env, lp, cstat.data(), rstat.data()), 0);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  EXPECT_LE(SVOLgetitcnt(env, lp), cold / 4);
}

// A basis kept from the last solve does not outlive a change of the problem's shape: a row added
// drops it, and the re-solve is right.
TEST_F(SorvoTest, AddedRowDropsTheKeptBasis) {
  buildTransport(env, lp);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  double before = objval();
  // x0 + x1 >= 20 over two columns of plant 0.
  addRow({0, 1}, {1, 1}, 'G', 20);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
  EXPECT_GE(objval(), before - 1e-9);
  std::vector<double> v = x();
  EXPECT_GE(v[0] + v[1], 20 - 1e-6);
}

// A fresh problem started from the primal and dual vectors of the last solve of the problem before
// a change: the start builds a basis from them, which takes fewer iterations than a cold solve of
// the changed problem, and reaches its optimum. The values alone start correctly too.
TEST_F(SorvoTest, AStartFromTheLastVectorsTakesFewerIterationsThanCold) {
  constexpr int plants = 40;
  constexpr int markets = 40;
  buildTransportOf(env, lp, plants, markets);
  ASSERT_EQ(SVOLlpopt(env, lp), 0);
  ASSERT_EQ(SVOLgetstat(env, lp), SVO_STAT_OPTIMAL);
  const std::vector<double> values = x();
  std::vector<double> duals(static_cast<size_t>(SVOLgetnumrows(env, lp)));
  ASSERT_EQ(SVOLgetpi(env, lp, duals.data(), 0, static_cast<int>(duals.size()) - 1), 0);
  auto demand = [](SVOENV e, SVOPROB q) {
    int row = plants + 7;
    double rhs = 33;
    ASSERT_EQ(SVOchgrhs(e, q, 1, &row, &rhs), 0);
  };
  auto cost = [](SVOENV e, SVOPROB q) {
    int col = 3 * markets + 11;
    double c = 0.2;
    ASSERT_EQ(SVOchgobj(e, q, 1, &col, &c), 0);
  };
  const std::vector<Change> cases = {
      {"one demand and one cost",
       [&](SVOENV e, SVOPROB q) {
         demand(e, q);
         cost(e, q);
       }},
      {"one demand", demand},
      {"one cost", cost},
      {"unchanged", [](SVOENV, SVOPROB) {}},
  };
  for (const Change& change : cases) {
    SCOPED_TRACE(change.label);
    // Solves a fresh copy of the changed problem after the start; its iterations and objective.
    auto run = [&](const double* start, const double* startDuals, long long& iterations, double& objective) {
      int status = 0;
      SVOPROB fresh = SVOLcreateprob(env, &status, "fresh");
      ASSERT_EQ(status, 0);
      buildTransportOf(env, fresh, plants, markets);
      change.apply(env, fresh);
      if (start) {
        ASSERT_EQ(SVOLcopystart(env, fresh, nullptr, nullptr, start, nullptr, nullptr, startDuals), 0);
      }
      ASSERT_EQ(SVOLlpopt(env, fresh), 0);
      ASSERT_EQ(SVOLgetstat(env, fresh), SVO_STAT_OPTIMAL);
      iterations = SVOLgetitcnt(env, fresh);
      ASSERT_EQ(SVOLgetobjval(env, fresh, &objective), 0);
      ASSERT_EQ(SVOLfreeprob(env, &fresh), 0);
    };
    long long cold = 0, warm = 0, primalOnly = 0;
    double coldObjective = 0, warmObjective = 0, primalObjective = 0;
    run(nullptr, nullptr, cold, coldObjective);
    run(values.data(), duals.data(), warm, warmObjective);
    run(values.data(), nullptr, primalOnly, primalObjective);
    EXPECT_NEAR(warmObjective, coldObjective, 1e-6 * (1 + std::fabs(coldObjective)));
    EXPECT_NEAR(primalObjective, coldObjective, 1e-6 * (1 + std::fabs(coldObjective)));
    ASSERT_GT(cold, 30);
    EXPECT_LT(warm, cold) << "cold " << cold;
    EXPECT_LE(warm, cold / 4) << "cold " << cold;
  }
}
