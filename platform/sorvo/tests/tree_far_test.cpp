// The library's own tree of nodes (control callbacks, lazy constraints) over integer columns far out,
// where the doubles hold integers only to a few units of the last place of the rows' terms: the
// optima, checked against glpsol (its command and answer by each case) and against exact
// arithmetic, on every road to the tree and on the MIP library's road.
#include "sorvo_fixture.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

int acceptsEveryFarCandidate(SVOENV, void*, int, void* handle, double, double*, int* isfeas, int*) {
  ++*static_cast<int*>(handle);
  *isfeas = 1;
  return 0;
}

using FarRow = TableRow;

struct FarCase {
  const char* what;
  std::vector<double> obj, lb, ub;
  const char* types;
  std::vector<FarRow> rows;
  int sense;
  double objective;  // the optimum
  int stat = SVO_MIP_OPTIMAL;
};

// Each case is the LP file below solved by `glpsol --lp case.lp`.
const FarCase kFarCases[] = {
    // Maximize obj: x0 - 3 x2
    // Subject To r0: 3 x1 + 2 x2 = 6e13 r1: - x1 - 2 x2 - 2 x0 = -1e12 r2: 3 x0 >= 3e13 r3: 2 x0 = 8e13
    // Bounds -7e13 <= x0 <= 5e13 x1 >= -8e13 x2 free  General x0 x1 x2  End
    // glpsol: 2.6275e14 at (4e13, 6.95e13, -7.425e13), the only point. Clp's relaxation put x1 and x2
    // 0.016 off their integers, and the children of a branch there were called infeasible.
    {"a unique integer point near 1e14",
     {1, 0, -3},
     {-7e13, -8e13, -kInf},
     {5e13, kInf, kInf},
     "III",
     {{{1, 2}, {3, 2}, 'E', 6e13}, {{1, 2, 0}, {-1, -2, -2}, 'E', -1e12}, {{0}, {3}, 'G', 3e13}, {{0}, {2}, 'E', 8e13}},
     SVO_MAX,
     2.6275e14},
    // Maximize obj: x2  Subject To r0: 2 x0 + 2 x1 + 3 x2 = 9000000000000001  General x0 x1 x2  End
    // glpsol: 3e15 at (0, 0, 3e15), which misses the side by 1 (its tolerance is relative). x2 must
    // be odd: exactly, the optimum is 3e15 - 1 with x0 + x1 = 2. The tree took Clp's relaxation at
    // x2 = 3e15 for that point.
    {"an equality at 9e15 + 1",
     {0, 0, 1},
     {0, 0, 0},
     {kInf, kInf, kInf},
     "III",
     {{{0, 1, 2}, {2, 2, 3}, 'E', 9e15 + 1}},
     SVO_MAX,
     3e15 - 1},
    // Minimize obj: 2 x0 - 3 x1
    // Subject To r0: - 2 x1 = -4e11 r1: 2 x2 >= -4e11 r2: - 3 x0 + x1 - 3 x2 <= -7e10
    //            r3: - 3 x0 + 2 x1 + 3 x2 = 9e10
    // Bounds x0 >= -60000000001 x1 >= -399999999999 x2 >= 0  General x0 x1  End
    // glpsol: -393333333332 at (103333333334, 2e11, 2/3). From the node's basis Clp put x2 at
    // 0.66665, which broke r3 by 5e-5.
    {"a continuous column beside integers near 1e11",
     {2, -3, 0},
     {-60000000001, -399999999999, 0},
     {kInf, kInf, kInf},
     "IIC",
     {{{1}, {-2}, 'E', -4e11},
      {{2}, {2}, 'G', -4e11},
      {{0, 1, 2}, {-3, 1, -3}, 'L', -7e10},
      {{0, 1, 2}, {-3, 2, 3}, 'E', 9e10}},
     SVO_MIN,
     -393333333332},
    // Minimize obj: - 2 x0 + 3 x1 + 2 x2
    // Subject To r0: 3 x0 - 2 x1 + 3 x2 <= 8e13 r1: x0 + 3 x1 + 3 x2 <= 600000000000001
    //            r2: 2 x0 - 3 x1 = 3000000000001 r3: 3 x0 + 2 x1 - 3 x2 = 9e13
    // Bounds x0 free x1 free x2 >= 0  General x0 x1 x2  End
    // glpsol: -2999999999979 at (21230769230777, 13153846153851, 11). The two equalities leave a
    // lattice, x1 an odd multiple of 3; the tree's Gomory cuts near 1e13 cut off its optimum, and the
    // tree called x2 = 50 optimal.
    {"a lattice of two equalities near 1e13",
     {-2, 3, 2},
     {-kInf, -kInf, 0},
     {kInf, kInf, kInf},
     "III",
     {{{0, 1, 2}, {3, -2, 3}, 'L', 8e13},
      {{0, 1, 2}, {1, 3, 3}, 'L', 600000000000001},
      {{0, 1}, {2, -3}, 'E', 3000000000001},
      {{0, 1, 2}, {3, 2, -3}, 'E', 9e13}},
     SVO_MIN,
     -2999999999979},
    // Maximize obj: x0  Subject To r0: 2 x0 + 2 x1 = 9000000000000001  General x0 x1  End
    // glpsol: 4499999999999000 at (4499999999999000, 998), which misses the side by 5. An even
    // activity has no odd side: there is no point. The tree ran to its time limit.
    {"no integer point at 9e15 + 1",
     {1, 0},
     {0, 0},
     {kInf, kInf},
     "II",
     {{{0, 1}, {2, 2}, 'E', 9e15 + 1}},
     SVO_MAX,
     0,
     SVO_MIP_INFEASIBLE},
};

enum class FarRoad { Incumbent, LazyRow, Plain };

class TreeFarTest : public SorvoTest {
protected:
  // Solves c on the road and checks the optimum: its objective, integral integer columns, and rows
  // that hold within the tolerance, summed in a wider type.
  void expectOptimum(const FarCase& c, FarRoad road) {
    int calls = 0;
    ASSERT_EQ(
        SVOLsetincumbentcallbackfunc(env, road == FarRoad::Incumbent ? acceptsEveryFarCandidate : nullptr, &calls), 0);
    SVOPROB q = make(c, road == FarRoad::LazyRow);
    ASSERT_EQ(SVOsetdblparam(env, SVO_PARAM_TIMELIMIT, 30), 0);
    EXPECT_EQ(SVOLmipopt(env, q), 0);
    EXPECT_EQ(SVOLgetstat(env, q), c.stat);
    if (c.stat == SVO_MIP_INFEASIBLE) {
      double value = 0;
      EXPECT_EQ(SVOLgetobjval(env, q, &value), SVOERR_NO_SOLUTION);
    } else {
      expectHolds(c, q);
    }
    // Without a point, no candidate reaches the callback.
    EXPECT_EQ(calls > 0, road == FarRoad::Incumbent && c.stat != SVO_MIP_INFEASIBLE);
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
    ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
  }

  // c as a problem; with `lazyRow`, its first row once more as a lazy row, which the tree checks
  // every candidate against.
  SVOPROB make(const FarCase& c, bool lazyRow) {
    int status = -1;
    SVOPROB q = SVOLcreateprob(env, &status, "far");
    EXPECT_EQ(status, 0);
    const Builder b{env, q};
    b.cols(c.obj, c.lb, c.ub, c.types);
    for (const FarRow& r : c.rows) b.row(r.ind, r.val, r.sense, r.rhs);
    if (lazyRow) {
      const FarRow& r = c.rows.front();
      const SVOSIZE beg = 0;
      EXPECT_EQ(SVOLaddlazyconstraints(env, q, 1, static_cast<SVOSIZE>(r.ind.size()), &r.rhs, &r.sense, &beg,
                                       r.ind.data(), r.val.data(), nullptr),
                0);
    }
    EXPECT_EQ(SVOLchgobjsen(env, q, c.sense), 0);
    return q;
  }

  // The objective of q's solution is c's optimum, at a point with integral integer columns and
  // rows that hold within the tolerance, summed in a wider type.
  void expectHolds(const FarCase& c, SVOPROB q) {
    double value = 0;
    EXPECT_EQ(SVOLgetobjval(env, q, &value), 0);
    EXPECT_EQ(value, c.objective);
    std::vector<double> x(c.obj.size());
    EXPECT_EQ(SVOLgetx(env, q, x.data(), 0, static_cast<int>(x.size()) - 1), 0);
    for (size_t j = 0; j < x.size(); ++j)
      if (c.types[j] == 'I') {
        EXPECT_EQ(x[j], std::round(x[j])) << "x" << j;
      }
    for (const FarRow& r : c.rows) {
      long double activity = 0;
      for (size_t k = 0; k < r.ind.size(); ++k)
        activity += static_cast<long double>(r.val[k]) * x[static_cast<size_t>(r.ind[k])];
      const long double off = activity - r.rhs;
      const double tol = 1e-6;
      if (r.sense != 'G') {
        EXPECT_LE(off, tol) << "row of side " << r.rhs;
      }
      if (r.sense != 'L') {
        EXPECT_GE(off, -tol) << "row of side " << r.rhs;
      }
    }
  }
};

}  // namespace

TEST_F(TreeFarTest, OptimaOverIntegerColumnsFarOutOnEveryRoadToTheTree) {
  for (const FarCase& c : kFarCases)
    for (const FarRoad road : {FarRoad::Incumbent, FarRoad::LazyRow}) {
      SCOPED_TRACE(testing::Message() << c.what
                                      << (road == FarRoad::Incumbent ? ", incumbent callback" : ", lazy row"));
      expectOptimum(c, road);
    }
}

// Without callbacks or lazy rows: the tree's search for a point without the objective (integer
// columns without a bound) and then the MIP library.
TEST_F(TreeFarTest, AUniqueIntegerPointNear1e14AndNoPointAt9e15OnTheMipLibrarysRoad) {
  for (const FarCase& c : {kFarCases[0], kFarCases[4]}) {
    SCOPED_TRACE(c.what);
    expectOptimum(c, FarRoad::Plain);
  }
}

// min x2 under 2 x0 + 2 x1 + 3 x2 = 9e15 + 1 (glpsol: 0 at (4.5e15, 1, 0), which misses the side by
// 1; exactly, x2 is odd and the optimum 1, with x0 + x1 = 4.5e15 - 1), the row stored as a lazy row
// too. Clp called a node of the first search unbounded, and the search again with the bounds boxed
// at 1e10 held no point: the problem was called infeasible. Within a node limit the search ends
// there, with the first search's point.
TEST_F(TreeFarTest, APointBeyondTheBoxOfTheSearchWithLazyRowsIsKept) {
  const FarCase c{"x2 odd", {0, 0, 1}, {0, 0, 0}, {kInf, kInf, kInf}, "III", {{{0, 1, 2}, {2, 2, 3}, 'E', 9e15 + 1}},
                  SVO_MIN,  1};
  int status = -1;
  SVOPROB q = SVOLcreateprob(env, &status, "beyond the box");
  ASSERT_EQ(status, 0);
  const Builder b{env, q};
  b.cols(c.obj, c.lb, c.ub, c.types);
  const FarRow& r = c.rows.front();
  b.row(r.ind, r.val, r.sense, r.rhs);
  const SVOSIZE beg = 0;
  ASSERT_EQ(SVOLaddlazyconstraints(env, q, 1, static_cast<SVOSIZE>(r.ind.size()), &r.rhs, &r.sense, &beg, r.ind.data(),
                                   r.val.data(), nullptr),
            0);
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 200), 0);
  EXPECT_EQ(SVOLmipopt(env, q), 0);
  EXPECT_EQ(SVOLgetstat(env, q), SVO_MIP_NODE_LIM_FEAS);
  expectHolds(c, q);
  EXPECT_EQ(SVOLfreeprob(env, &q), 0);
}

// The MIP library called these two problems infeasible, with the objective and without it, where
// the tree's search for a point had found one before it.
TEST_F(TreeFarTest, OptimaFarOutOnTheMipLibrarysRoad) {
  for (const FarCase& c : {kFarCases[1], kFarCases[2]}) {
    SCOPED_TRACE(c.what);
    expectOptimum(c, FarRoad::Plain);
  }
}

// Minimize obj: 3 x0 + 3 x1 + 3 x2
// Subject To r0: 2 x0 - x1 = 6e15 r1: - 3 x0 - x1 = 19999999999999
// Bounds 0 <= x0 <= 8e15 x1 free -1e10 <= x2 <= 4e11  General x2  End
// glpsol: -7236030000000000 at (1.196e15, -3.608e15, -1e10); exactly, x0 = 1196000000000000.2 and
// x1 = -3607999999999999.6 (the rows leave no choice), x2 at its lower bound. No double point holds
// the rows to 1e-6, and the tree took Clp's point, whose x2 lay a unit in the last place below its
// bound.
TEST_F(TreeFarTest, AnIntegerColumnKeepsItsBoundBesideContinuousColumnsNear1e15) {
  const FarCase c{"x2 at its bound",
                  {3, 3, 3},
                  {0, -kInf, -1e10},
                  {8e15, kInf, 4e11},
                  "CCI",
                  {{{0, 1}, {2, -1}, 'E', 6e15}, {{0, 1}, {-3, -1}, 'E', 19999999999999}},
                  SVO_MIN,
                  -7236029999999998.2};
  for (const bool lazy : {false, true}) {
    SCOPED_TRACE(lazy ? "lazy row" : "incumbent callback");
    int calls = 0;
    ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, lazy ? nullptr : acceptsEveryFarCandidate, &calls), 0);
    SVOPROB q = make(c, lazy);
    EXPECT_EQ(SVOLmipopt(env, q), 0);
    EXPECT_EQ(SVOLgetstat(env, q), SVO_MIP_OPTIMAL);
    double value = 0;
    EXPECT_EQ(SVOLgetobjval(env, q, &value), 0);
    EXPECT_NEAR(value, c.objective, 1e-9 * std::fabs(c.objective));
    std::vector<double> x(3);
    EXPECT_EQ(SVOLgetx(env, q, x.data(), 0, 2), 0);
    EXPECT_EQ(x[2], -1e10);
    for (size_t j = 0; j < x.size(); ++j) {
      EXPECT_GE(x[j], c.lb[j]) << "x" << j;
      EXPECT_LE(x[j], c.ub[j]) << "x" << j;
    }
    EXPECT_EQ(SVOLfreeprob(env, &q), 0);
  }
  ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
}
