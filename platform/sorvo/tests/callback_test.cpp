// Callbacks of branch and bound (progress, abort, lazy constraints, user cuts) and populate.
#include "sorvo_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// 0-1 knapsack: values 10 13 7 8 5, weights 5 7 4 3 2, capacity 11; optimum 23 with items 0, 3, 4.
class CallbackTest : public SorvoTest {
protected:
  void knapsack() {
    addCols({10, 13, 7, 8, 5}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, "BBBBB");
    addRow({0, 1, 2, 3, 4}, {5, 7, 4, 3, 2}, 'L', 11);
    ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  }
  // A 0-1 knapsack of many items with close ratios: branch and bound needs some nodes.
  void hardMip(int cols) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> weight(20, 60);
    std::vector<double> obj, lb(static_cast<size_t>(cols), 0), ub(static_cast<size_t>(cols), 1);
    std::vector<int> ind;
    std::vector<double> w;
    double total = 0;
    for (int j = 0; j < cols; ++j) {
      w.push_back(weight(rng));
      obj.push_back(-(w.back() + 5));
      ind.push_back(j);
      total += w.back();
    }
    std::string types(static_cast<size_t>(cols), 'B');
    addCols(obj, lb, ub, types.c_str());
    addRow(ind, w, 'L', std::floor(total / 2) + 0.5);
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_CUTS, -1), 0);
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_HEURISTICS, -1), 0);
  }
  void addPoolRow(bool lazy, const std::vector<int>& ind, const std::vector<double>& val, char sense, double rhs) {
    SVOSIZE beg = 0;
    const char* name = "pool";
    int rc = lazy ? SVOLaddlazyconstraints(env, lp, 1, static_cast<SVOSIZE>(ind.size()), &rhs, &sense, &beg, ind.data(),
                                           val.data(), &name)
                  : SVOLaddusercuts(env, lp, 1, static_cast<SVOSIZE>(ind.size()), &rhs, &sense, &beg, ind.data(),
                                    val.data(), &name);
    ASSERT_EQ(rc, 0);
  }
};

struct Progress {
  int calls = 0;
  SVOSIZE lastNodes = -1;
  bool nodesGrow = true;
  bool sawIncumbent = false;
  bool boundsConsistent = true;
  SVOSIZE abortAt = -1;
};

int progress(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  auto* p = static_cast<Progress*>(handle);
  ++p->calls;
  SVOSIZE nodes = 0;
  double incumbent = 0, bound = 0, gap = 0;
  int feasible = 0;
  if (SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_NODE_COUNT, &nodes) != 0 ||
      SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_BEST_INTEGER, &incumbent) != 0 ||
      SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_BEST_REMAINING, &bound) != 0 ||
      SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_MIP_REL_GAP, &gap) != 0 ||
      SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_MIP_FEAS, &feasible) != 0)
    return 1;
  if (nodes < p->lastNodes) p->nodesGrow = false;
  p->lastNodes = nodes;
  if (feasible) {
    p->sawIncumbent = true;
    // Minimisation: the bound never exceeds the incumbent and the gap is not negative.
    if (bound > incumbent + 1e-6 || gap < 0) p->boundsConsistent = false;
  }
  return p->abortAt >= 0 && nodes >= p->abortAt ? 1 : 0;
}

}  // namespace

TEST_F(CallbackTest, InformationalCallbackSeesProgressAndCanAbort) {
  hardMip(30);
  Progress seen;
  ASSERT_EQ(SVOLsetinfocallbackfunc(env, progress, &seen), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  const int finished = SVOLgetstat(env, lp);
  EXPECT_TRUE(finished == SVO_MIP_OPTIMAL || finished == SVO_MIP_OPTIMAL_TOL || finished == SVO_MIP_INFEASIBLE);
  EXPECT_GT(seen.calls, 0);
  EXPECT_TRUE(seen.nodesGrow);
  EXPECT_TRUE(seen.boundsConsistent);

  Progress stopper;
  stopper.abortAt = 5;
  ASSERT_EQ(SVOLsetinfocallbackfunc(env, progress, &stopper), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  const int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_ABORT_FEAS || stat == SVO_MIP_ABORT_INFEAS) << stat;
  if (stat == SVO_MIP_ABORT_FEAS) {
    EXPECT_EQ(x().size(), 30u);
  }
  EXPECT_LE(stopper.calls, 7);

  // Queries outside a callback call are refused.
  SVOSIZE nodes = 0;
  EXPECT_EQ(SVOLgetcallbackinfo(env, &stopper, SVO_CALLBACK_MIP, SVO_CBINFO_NODE_COUNT, &nodes), SVOERR_BAD_ARGUMENT);
  ASSERT_EQ(SVOLsetinfocallbackfunc(env, nullptr, nullptr), 0);
}

TEST_F(CallbackTest, StoredLazyConstraintsAndUserCutsGiveTheFullModelsOptimum) {
  knapsack();
  // Items 0 and 3 exclude each other: the optimum becomes 21 (items 0, 4 plus ... ) as with the row.
  addPoolRow(true, {0, 3}, {1, 1}, 'L', 1);
  EXPECT_EQ(SVOLgetnumlazyconstraints(env, lp), 1);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  const double lazyOptimum = objval();
  std::vector<double> v = x();
  EXPECT_LE(v[0] + v[3], 1 + 1e-9);

  ASSERT_EQ(SVOLfreelazyconstraints(env, lp), 0);
  addRow({0, 3}, {1, 1}, 'L', 1);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_NEAR(objval(), lazyOptimum, 1e-9);

  // A valid user cut (a cover inequality) leaves the optimum alone.
  addPoolRow(false, {0, 1}, {1, 1}, 'L', 1);
  EXPECT_EQ(SVOLgetnumusercuts(env, lp), 1);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_NEAR(objval(), lazyOptimum, 1e-9);
}

namespace {
// Lazy constraint by callback: items 0 and 3 never together.
int excludePair(SVOENV env, void* cbdata, int wherefrom, void* handle, int*) {
  ++*static_cast<int*>(handle);
  double v[5];
  if (SVOLgetcallbacknodex(env, cbdata, wherefrom, v, 0, 4) != 0) return 1;
  if (v[0] + v[3] > 1.5) {
    const int ind[2] = {0, 3};
    const double val[2] = {1, 1};
    return SVOLcutcallbackadd(env, cbdata, wherefrom, 2, 1.0, 'L', ind, val, 0);
  }
  return 0;
}
}  // namespace

TEST_F(CallbackTest, LazyConstraintCallbackCutsOffCandidates) {
  knapsack();
  int calls = 0;
  ASSERT_EQ(SVOLsetlazyconstraintcallbackfunc(env, excludePair, &calls), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  ASSERT_EQ(SVOLsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_GT(calls, 0);
  const double lazyOptimum = objval();
  std::vector<double> v = x();
  EXPECT_LE(v[0] + v[3], 1 + 1e-9);
  addRow({0, 3}, {1, 1}, 'L', 1);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_NEAR(objval(), lazyOptimum, 1e-9);
}

TEST_F(CallbackTest, PopulateGivesDistinctFeasibleSolutionsBestFirst) {
  knapsack();
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_POPULATELIM, 6), 0);
  ASSERT_EQ(SVOLpopulate(env, lp), 0);
  const int n = SVOLgetsolnpoolnumsolns(env, lp);
  EXPECT_EQ(n, 6);
  std::set<std::vector<int>> patterns;
  double previous = 1e30;
  for (int k = 0; k < n; ++k) {
    double value[5], obj = 0;
    ASSERT_EQ(SVOLgetsolnpoolx(env, lp, k, value, 0, 4), 0);
    ASSERT_EQ(SVOLgetsolnpoolobjval(env, lp, k, &obj), 0);
    const double weights[5] = {5, 7, 4, 3, 2};
    double weight = 0;
    std::vector<int> pattern;
    for (int j = 0; j < 5; ++j) {
      weight += weights[j] * value[j];
      pattern.push_back(value[j] > 0.5 ? 1 : 0);
    }
    EXPECT_LE(weight, 11 + 1e-9);
    EXPECT_LE(obj, previous + 1e-9);
    previous = obj;
    patterns.insert(pattern);
    if (k == 0) {
      EXPECT_NEAR(obj, 23, 1e-9);
    }
  }
  EXPECT_EQ(patterns.size(), static_cast<size_t>(n));
}

namespace {
int countCall(SVOENV, void*, int, void* handle, int*) {
  ++*static_cast<int*>(handle);
  return 0;
}
}  // namespace

TEST_F(CallbackTest, UserCutCallbackSeesRelaxations) {
  hardMip(30);
  int calls = 0;
  ASSERT_EQ(SVOLsetusercutcallbackfunc(env, countCall, &calls), 0);
  ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_CUTS, 0), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_GT(calls, 0);
  int lazyCalls = 0;
  calls = 0;
  ASSERT_EQ(SVOLsetlazyconstraintcallbackfunc(env, countCall, &lazyCalls), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_GT(calls, 0);
  EXPECT_GT(lazyCalls, 0);
}

namespace {
// max x + 2y + 3z  s.t.  x + y + z <= 3, x, y, z integers in 0..3: its points by enumeration.
struct Point {
  std::vector<int> v;
  double objective;
};
std::vector<Point> smallIntegerPoints() {
  std::vector<Point> points;
  for (int x = 0; x <= 3; ++x)
    for (int y = 0; y <= 3; ++y)
      for (int z = 0; z <= 3; ++z)
        if (x + y + z <= 3) points.push_back(Point{{x, y, z}, x + 2.0 * y + 3.0 * z});
  return points;
}
}  // namespace

TEST_F(CallbackTest, PopulateOverGeneralIntegersFindsTheBestDistinctPoints) {
  addCols({1, 2, 3}, {0, 0, 0}, {3, 3, 3}, "III");
  addRow({0, 1, 2}, {1, 1, 1}, 'L', 3);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  const std::vector<Point> points = smallIntegerPoints();
  ASSERT_EQ(points.size(), 20u);
  std::vector<double> best;
  for (const Point& pt : points) best.push_back(pt.objective);
  std::sort(best.rbegin(), best.rend());

  // A limit above the number of points gives every point once; a smaller one the best ones.
  for (long long limit : {1000LL, 7LL, 1LL}) {
    SCOPED_TRACE(limit);
    ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_POPULATELIM, limit), 0);
    ASSERT_EQ(SVOLpopulate(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
    EXPECT_NEAR(objval(), 9, 1e-9);
    const int n = SVOLgetsolnpoolnumsolns(env, lp);
    ASSERT_EQ(n, static_cast<int>(std::min<long long>(limit, 20)));
    std::set<std::vector<int>> seen;
    for (int k = 0; k < n; ++k) {
      double value[3], obj = 0;
      ASSERT_EQ(SVOLgetsolnpoolx(env, lp, k, value, 0, 2), 0);
      ASSERT_EQ(SVOLgetsolnpoolobjval(env, lp, k, &obj), 0);
      std::vector<int> v;
      for (double a : value) {
        EXPECT_NEAR(a, std::round(a), 1e-6);
        v.push_back(static_cast<int>(std::lround(a)));
      }
      EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const Point& pt) { return pt.v == v; }));
      EXPECT_NEAR(obj, v[0] + 2.0 * v[1] + 3.0 * v[2], 1e-9);
      EXPECT_NEAR(obj, best[static_cast<size_t>(k)], 1e-9);
      seen.insert(v);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(n));
  }
}

TEST_F(CallbackTest, PopulateKeepsOnePointPerIntegerPartOfAMixedProblem) {
  // min -x - y + c/4  s.t.  x + y - c <= 2, x, y integers in 0..2, c continuous in [0, 0.5]: the
  // integer part has six values (x + y <= 2), each met once whatever c takes.
  addCols({-1, -1, 0.25}, {0, 0, 0}, {2, 2, 0.5}, "IIC");
  addRow({0, 1, 2}, {1, 1, -1}, 'L', 2);
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_POPULATELIM, 100), 0);
  ASSERT_EQ(SVOLpopulate(env, lp), 0);
  const int n = SVOLgetsolnpoolnumsolns(env, lp);
  EXPECT_EQ(n, 6);
  std::set<std::pair<long, long>> seen;
  for (int k = 0; k < n; ++k) {
    double value[3];
    ASSERT_EQ(SVOLgetsolnpoolx(env, lp, k, value, 0, 2), 0);
    EXPECT_LE(value[0] + value[1] - value[2], 2 + 1e-6);
    seen.insert({std::lround(value[0]), std::lround(value[1])});
  }
  EXPECT_EQ(seen.size(), 6u);
}

namespace {
struct Stopper {
  int calls = 0;
  int failAt = 0;
};
// A lazy-constraint callback that adds nothing and fails at its failAt-th call.
int failingLazy(SVOENV, void*, int, void* handle, int*) {
  auto* s = static_cast<Stopper*>(handle);
  return ++s->calls >= s->failAt ? 1 : 0;
}
}  // namespace

TEST_F(CallbackTest, PopulateEndsAtTheFirstAbortOfACallback) {
  addCols({1, 2, 3}, {0, 0, 0}, {3, 3, 3}, "III");
  addRow({0, 1, 2}, {1, 1, 1}, 'L', 3);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_POPULATELIM, 30), 0);
  // At the first call (the first search itself aborts) and at a later one (a further search).
  for (int failAt : {1, 3}) {
    SCOPED_TRACE(failAt);
    Stopper stopper;
    stopper.failAt = failAt;
    ASSERT_EQ(SVOLsetlazyconstraintcallbackfunc(env, failingLazy, &stopper), 0);
    ASSERT_EQ(SVOLpopulate(env, lp), 0);
    const int stat = SVOLgetstat(env, lp);
    EXPECT_TRUE(stat == SVO_MIP_ABORT_FEAS || stat == SVO_MIP_ABORT_INFEAS) << stat;
    EXPECT_EQ(stopper.calls, failAt);
    EXPECT_LT(SVOLgetsolnpoolnumsolns(env, lp), 20);
  }
  ASSERT_EQ(SVOLsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
}

namespace {
// Runs `solve` in a child process, so that a crash or an abort of the library fails the test
// without ending the run; the objective the child found (NaN: no solution or a wrong status).
template <class F>
double inChild(F solve, int* exitStatus) {
  int fds[2];
  if (pipe(fds) != 0) return std::nan("");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double v = solve();
    ssize_t written = write(fds[1], &v, sizeof v);
    _exit(written == static_cast<ssize_t>(sizeof v) ? 0 : 3);
  }
  close(fds[1]);
  double v = std::nan("");
  if (read(fds[0], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) v = std::nan("");
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *exitStatus = status;
  return v;
}

// Lazy constraint by callback: x + y <= 7.
int capSum(SVOENV env, void* cbdata, int wherefrom, void* handle, int*) {
  ++*static_cast<int*>(handle);
  double v[2];
  if (SVOLgetcallbacknodex(env, cbdata, wherefrom, v, 0, 1) != 0) return 1;
  if (v[0] + v[1] > 7 + 1e-6) {
    const int ind[2] = {0, 1};
    const double val[2] = {1, 1};
    return SVOLcutcallbackadd(env, cbdata, wherefrom, 2, 7.0, 'L', ind, val, 0);
  }
  return 0;
}
}  // namespace

TEST_F(CallbackTest, LazyConstraintsAloneOrBesideOneRowGiveTheOptimum) {
  // max x + y, x and y integers in 0..10, the lazy row x + y <= 7: 7 by enumeration, whether the
  // model has no other row, one row that does not bind (x <= 9) or one that does (x - y <= 0);
  // and the same with x + y <= 7 an ordinary row, searched without preprocessing.
  double optimum = -1;
  for (int x = 0; x <= 10; ++x)
    for (int y = 0; y <= 10; ++y)
      if (x + y <= 7) optimum = std::max(optimum, double(x + y));
  ASSERT_EQ(optimum, 7);
  struct Case {
    const char* name;
    std::vector<double> row;  // coefficients of x and y, then the right-hand side; empty: none
    int lazy;                 // 0: an ordinary row (preprocessing off), 1: a stored lazy row, 2: by callback
  };
  const Case cases[] = {
      {"no row", {}, 1},           {"x <= 9", {1, 0, 9}, 1},           {"x - y <= 0", {1, -1, 0}, 1},
      {"no row, callback", {}, 2}, {"x <= 9, callback", {1, 0, 9}, 2}, {"x <= 9, ordinary row", {1, 0, 9}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    const double value = inChild(
        [&] {
          SVOPROB q = SVOLcreateprob(env, &status, "lazy");
          Builder b{env, q};
          b.cols({1, 1}, {0, 0}, {10, 10}, "II");
          if (!c.row.empty()) b.row({0, 1}, {c.row[0], c.row[1]}, 'L', c.row[2]);
          SVOLchgobjsen(env, q, SVO_MAX);
          int calls = 0;
          if (c.lazy == 0) {
            b.row({0, 1}, {1, 1}, 'L', 7);
            SVOLsetintparam(env, SVO_PARAM_PRESOLVE, 0);
          } else if (c.lazy == 2) {
            SVOLsetlazyconstraintcallbackfunc(env, capSum, &calls);
          } else {
            const double rhs = 7;
            const char sense = 'L';
            const SVOSIZE beg = 0;
            const int ind[2] = {0, 1};
            const double val[2] = {1, 1};
            SVOLaddlazyconstraints(env, q, 1, 2, &rhs, &sense, &beg, ind, val, nullptr);
          }
          double v = std::nan("");
          if (SVOLmipopt(env, q) == 0 && SVOLgetstat(env, q) == SVO_MIP_OPTIMAL) SVOLgetobjval(env, q, &v);
          return v;
        },
        &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status;
    EXPECT_NEAR(value, 7, 1e-9);
  }
}

namespace {

// What the callbacks of one optimisation read, call after call (a maximisation).
struct Readings {
  int calls = 0;
  SVOSIZE lastNodes = -1;
  bool nodesGrow = true;
  bool sawIncumbent = false;
  double incumbent = -1e75;
  // Once there is an incumbent, every later call reads one, never worse.
  bool incumbentKept = true;
  // The largest magnitude of the values of the relaxations a user-cut callback saw.
  double largest = 0;
};

int read(SVOENV env, void* cbdata, int wherefrom, Readings& r) {
  ++r.calls;
  SVOSIZE nodes = 0;
  double incumbent = 0;
  int feasible = 0;
  if (SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_NODE_COUNT, &nodes) != 0 ||
      SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_BEST_INTEGER, &incumbent) != 0 ||
      SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_MIP_FEAS, &feasible) != 0)
    return 1;
  if (nodes < r.lastNodes) r.nodesGrow = false;
  r.lastNodes = nodes;
  if (r.sawIncumbent && (!feasible || incumbent < r.incumbent - 1e-6 * (1 + std::fabs(r.incumbent))))
    r.incumbentKept = false;
  if (feasible) {
    r.sawIncumbent = true;
    r.incumbent = incumbent;
  }
  return 0;
}

int readInfo(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  return read(env, cbdata, wherefrom, *static_cast<Readings*>(handle));
}

int readAtCut(SVOENV env, void* cbdata, int wherefrom, void* handle, int*) {
  auto& r = *static_cast<Readings*>(handle);
  double v[3];
  if (SVOLgetcallbacknodex(env, cbdata, wherefrom, v, 0, 2) != 0) return 1;
  for (const double a : v) r.largest = std::max(r.largest, std::fabs(a));
  return read(env, cbdata, wherefrom, r);
}

}  // namespace

// Cbc's solution of an unbounded problem lies at the artificial bound of a column that states a
// function over a free column, so the library runs Cbc again with a bound 1e3 times larger to tell
// a ray. That run is the library's own: the informational and user-cut callbacks neither hear its
// search begin again (no incumbent, no nodes) nor see its relaxations; and when it ends without a
// point (Cbc called it infeasible) it tells no optimum. max |x| + y over 7 y - 2 x <= 1, x integer,
// both free: unbounded (x = k, y = (1 + 2 k) / 7 gains 9 / 7 per unit of k).
TEST_F(CallbackTest, CallbacksDoNotHearTheSearchThatTellsARay) {
  const double inf = SVO_INFBOUND;
  // Columns 0 x (integer), 1 r = |x|, 2 y.
  addCols({0, 1, 1}, {-inf, -inf, -inf}, {inf, inf, inf}, "ICC");
  ASSERT_EQ(SVOEaddabs(env, lp, 1, 0, nullptr), 0);
  addRow({2, 0}, {7, -2}, 'L', 1);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "informational and user-cut callbacks" : "no callback");
    Readings info, cuts;
    ASSERT_EQ(SVOLsetinfocallbackfunc(env, listening ? readInfo : nullptr, &info), 0);
    ASSERT_EQ(SVOLsetusercutcallbackfunc(env, listening ? readAtCut : nullptr, &cuts), 0);
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    const int stat = SVOLgetstat(env, lp);
    EXPECT_TRUE(stat == SVO_MIP_UNBOUNDED || stat == SVO_MIP_FAIL_FEAS) << stat;
    const std::vector<double> v = x();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[1], std::fabs(v[0]), 1e-6 * (1 + std::fabs(v[0])));
    EXPECT_LE(7 * v[2] - 2 * v[0], 1 + 1e-6 * (1 + std::fabs(v[0])));
    if (!listening) continue;
    for (const Readings* r : {&info, &cuts}) {
      SCOPED_TRACE(r == &info ? "informational callback" : "user-cut callback");
      EXPECT_GT(r->calls, 0);
      EXPECT_TRUE(r->nodesGrow);
      EXPECT_TRUE(r->incumbentKept);
    }
    // The relaxations the user-cut callback saw are those of the search that gave the solution
    // (up to 2e10 there, where r = |x| is 1e10), not those of the larger bound (2e13).
    double largest = 0;
    for (const double a : v) largest = std::max(largest, std::fabs(a));
    EXPECT_LT(cuts.largest, 10 * largest);
  }
}
