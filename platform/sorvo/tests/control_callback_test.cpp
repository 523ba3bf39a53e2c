// Control callbacks of branch and bound (branch, node, heuristic, incumbent, solve, delete node): every
// optimum is checked against enumeration of the 0-1 problem.
#include "sorvo_fixture.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <set>
#include <string>

namespace {

// A 0-1 problem of two knapsack rows over `items` items (maximise value).
struct TwoKnapsacks {
  std::vector<double> value, w1, w2;
  double cap1 = 0, cap2 = 0;

  explicit TwoKnapsacks(int items, unsigned seed = 5) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> weight(10, 40);
    for (int j = 0; j < items; ++j) {
      w1.push_back(weight(rng));
      w2.push_back(weight(rng));
      value.push_back(w1.back() + w2.back() + weight(rng) / 4.0);
      cap1 += w1.back();
      cap2 += w2.back();
    }
    cap1 = std::floor(cap1 / 2);
    cap2 = std::floor(cap2 / 2);
  }
  int size() const { return static_cast<int>(value.size()); }
  // The best value of the points that `accept` takes (-1 when none).
  template <class Accept>
  double best(Accept accept) const {
    double best = -1;
    const int n = size();
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
      double v = 0, a = 0, b = 0;
      for (int j = 0; j < n; ++j)
        if (mask & (1u << j)) {
          v += value[static_cast<size_t>(j)];
          a += w1[static_cast<size_t>(j)];
          b += w2[static_cast<size_t>(j)];
        }
      if (a <= cap1 && b <= cap2 && accept(mask) && v > best) best = v;
    }
    return best;
  }
  // The items of a best point, as a mask.
  unsigned bestMask() const {
    const double top = best([](unsigned) { return true; });
    unsigned mask = 0;
    (void)best([&](unsigned m) {
      double v = 0;
      for (int j = 0; j < size(); ++j)
        if (m & (1u << j)) v += value[static_cast<size_t>(j)];
      if (std::fabs(v - top) < 1e-9) mask = m;
      return true;
    });
    return mask;
  }
  void load(SVOENV env, SVOPROB lp) const {
    const int n = size();
    std::vector<double> lb(static_cast<size_t>(n), 0), ub(static_cast<size_t>(n), 1);
    std::string types(static_cast<size_t>(n), 'B');
    ASSERT_EQ(SVOLnewcols(env, lp, n, value.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
    std::vector<int> ind(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) ind[static_cast<size_t>(j)] = j;
    SorvoTest::Builder b{env, lp};
    b.row(ind, w1, 'L', cap1);
    b.row(ind, w2, 'L', cap2);
    ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_CUTS, -1), 0);
    ASSERT_EQ(SVOLsetintparam(env, SVO_PARAM_HEURISTICS, -1), 0);
  }
};

// Node data: a heap object the delete-node callback gives back.
struct Tag {
  int depth;
};

struct Tracking {
  int made = 0;
  int deleted = 0;
  int branchCalls = 0;
  int withData = 0;
  bool depthsAgree = true;
  std::set<SVOSIZE> seen;
};

void deleteTag(SVOENV, int, void* handle, int, void* data) {
  ++static_cast<Tracking*>(handle)->deleted;
  delete static_cast<Tag*>(data);
}

// Branches on the most fractional column by rows: x_j <= 0 and x_j >= 1 written as constraints
// over two columns (x_j + 0 x_k), each child tagged with its depth.
int branchByRows(SVOENV env, void* cbdata, int wherefrom, void* handle, int, int, int nodecnt, int, const int*,
                 const int* indices, const char*, const double*, const double*, int* useraction) {
  auto* t = static_cast<Tracking*>(handle);
  ++t->branchCalls;
  if (nodecnt == 0) return 0;
  void* data = nullptr;
  SVOSIZE depth = -1;
  if (SVOSgetcallbacknodeinfo(env, cbdata, wherefrom, 0, SVO_NODEINFO_USERHANDLE, &data) != 0 ||
      SVOSgetcallbacknodeinfo(env, cbdata, wherefrom, 0, SVO_NODEINFO_DEPTH, &depth) != 0)
    return 1;
  if (data != nullptr) {
    ++t->withData;
    if (static_cast<Tag*>(data)->depth != depth) t->depthsAgree = false;
  } else if (depth != 0) {
    t->depthsAgree = false;
  }
  const int j = indices[0];
  const int other = j == 0 ? 1 : 0;
  const int beg = 0;
  const int ind[2] = {j, other};
  const double val[2] = {1, 0};
  for (int side = 0; side < 2; ++side) {
    const double rhs = side;
    const char sense = side == 0 ? 'L' : 'G';
    SVOSIZE seq = -1;
    auto* tag = new Tag{static_cast<int>(depth) + 1};
    if (SVOLbranchcallbackbranchconstraints(env, cbdata, wherefrom, 1, 2, &rhs, &sense, &beg, ind, val, 0, tag, &seq) !=
        0) {
      delete tag;
      return 1;
    }
    ++t->made;
    if (!t->seen.insert(seq).second) t->depthsAgree = false;
  }
  *useraction = SVO_CALLBACK_SET;
  return 0;
}

class ControlCallbackTest : public SorvoTest {
protected:
  struct Model {
    const char* name;
    void (*load)(SVOENV, SVOPROB);
  };
  // Runs the check on each model, loaded into a fresh problem.
  template <class Check>
  void onEachModel(std::initializer_list<Model> models, Check check) {
    for (const Model& model : models) {
      SCOPED_TRACE(model.name);
      TearDown();
      SetUp();
      model.load(env, lp);
      check();
    }
  }
};

TEST_F(ControlCallbackTest, BranchCallbackMakesItsOwnChildrenAndEveryNodeDataIsGivenBack) {
  TwoKnapsacks k(11);
  k.load(env, lp);
  Tracking t;
  ASSERT_EQ(SVOLsetbranchcallbackfunc(env, branchByRows, &t), 0);
  ASSERT_EQ(SVOSsetdeletenodecallbackfunc(env, deleteTag, &t), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), k.best([](unsigned) { return true; }), 1e-6);
  EXPECT_GT(t.made, 2);
  EXPECT_GT(t.withData, 0);
  EXPECT_TRUE(t.depthsAgree);
  EXPECT_EQ(t.made, t.deleted);
}

struct Abort {
  Tracking t;
  int nodes = 0;
};

int abortAfterThree(SVOENV, void*, int, void* handle) { return ++static_cast<Abort*>(handle)->nodes >= 3 ? 1 : 0; }

TEST_F(ControlCallbackTest, AnAbortedSearchGivesBackTheDataOfItsOpenNodes) {
  TwoKnapsacks k(11);
  k.load(env, lp);
  Abort a;
  ASSERT_EQ(SVOLsetbranchcallbackfunc(env, branchByRows, &a.t), 0);
  ASSERT_EQ(SVOSsetdeletenodecallbackfunc(env, deleteTag, &a.t), 0);
  ASSERT_EQ(SVOLsetinfocallbackfunc(env, abortAfterThree, &a), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  const int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_ABORT_FEAS || stat == SVO_MIP_ABORT_INFEAS) << stat;
  EXPECT_GT(a.t.made, 0);
  EXPECT_EQ(a.t.made, a.t.deleted);
}

// Rejects every candidate in which the first two items are both taken.
struct Rejection {
  int n = 0;
  int calls = 0;
  int heuristicCalls = 0;
};

int rejectPairs(SVOENV, void*, int wherefrom, void* handle, double, double* x, int* isfeas, int*) {
  auto* r = static_cast<Rejection*>(handle);
  ++r->calls;
  if (wherefrom == SVO_CALLBACK_MIP_INCUMBENT_HEURSOLN) ++r->heuristicCalls;
  if (x[0] > 0.5 && x[1] > 0.5) *isfeas = 0;
  return 0;
}

TEST_F(ControlCallbackTest, RejectedCandidatesLeaveTheBestAcceptedSolution) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    SVOPROB q = SVOLcreateprob(env, nullptr, "reject");
    TwoKnapsacks k(10, seed);
    // Make the rejected pair attractive so that rejection matters.
    k.value[0] = k.value[1] = 200;
    k.load(env, q);
    Rejection r;
    ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, rejectPairs, &r), 0);
    ASSERT_EQ(SVOLmipopt(env, q), 0);
    ASSERT_EQ(SVOLgetstat(env, q), SVO_MIP_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(SVOLgetobjval(env, q, &obj), 0);
    EXPECT_NEAR(obj, k.best([](unsigned m) { return (m & 3u) != 3u; }), 1e-6);
    EXPECT_LT(k.best([](unsigned m) { return (m & 3u) != 3u; }), k.best([](unsigned) { return true; }));
    std::vector<double> x(10);
    ASSERT_EQ(SVOLgetx(env, q, x.data(), 0, 9), 0);
    EXPECT_FALSE(x[0] > 0.5 && x[1] > 0.5);
    EXPECT_GT(r.calls, 0);
    ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(SVOLfreeprob(env, &q), 0);
  }
}

// Offers the best point (known by enumeration) at the first heuristic call; or a point that
// breaks a row, which a checked offer must not make a solution.
struct Offer {
  std::vector<double> point;
  int check = 1;
  int calls = 0;
};

int offer(SVOENV, void*, int, void* handle, double* objval, double* x, int* checkfeas, int* useraction) {
  auto* o = static_cast<Offer*>(handle);
  if (o->calls++ > 0) return 0;
  for (size_t j = 0; j < o->point.size(); ++j) x[j] = o->point[j];
  *objval = 0;
  *checkfeas = o->check;
  *useraction = SVO_CALLBACK_SET;
  return 0;
}

TEST_F(ControlCallbackTest, HeuristicCallbackSuppliesASolutionThatIsCheckedWhenAsked) {
  TwoKnapsacks k(11);
  k.load(env, lp);
  const double best = k.best([](unsigned) { return true; });
  const unsigned bestMask = k.bestMask();
  Offer good;
  for (int j = 0; j < k.size(); ++j) good.point.push_back((bestMask >> j) & 1u ? 1 : 0);
  Rejection seen;
  ASSERT_EQ(SVOLsetheuristiccallbackfunc(env, offer, &good), 0);
  ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, rejectPairs, &seen), 0);
  seen.n = k.size();
  // The incumbent function sees the offer; rejecting pairs must not reject the best point here.
  ASSERT_NE((bestMask & 3u), 3u);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), best, 1e-6);
  EXPECT_EQ(seen.heuristicCalls, 1);
  EXPECT_EQ(SVOLgetnodeint(env, lp), 0);

  // Every column at 1 breaks both rows: a checked offer is dropped, the optimum is unchanged.
  Offer bad;
  bad.point.assign(static_cast<size_t>(k.size()), 1.0);
  Rejection seenBad;
  ASSERT_EQ(SVOLsetheuristiccallbackfunc(env, offer, &bad), 0);
  ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, rejectPairs, &seenBad), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), best, 1e-6);
  EXPECT_EQ(seenBad.heuristicCalls, 0);
}

// Takes the most recently opened node (depth first), or a node that does not exist.
struct Selection {
  bool outOfRange = false;
  int calls = 0;
  bool dataVisible = true;
};

int lastOpen(SVOENV env, void* cbdata, int wherefrom, void* handle, SVOSIZE* node, int* useraction) {
  auto* s = static_cast<Selection*>(handle);
  ++s->calls;
  SVOSIZE open = 0;
  if (SVOLgetcallbackinfo(env, cbdata, wherefrom, SVO_CBINFO_NODE_COUNT_LONG, &open) != 0) return 1;
  void* data = reinterpret_cast<void*>(1);
  if (SVOSgetcallbacknodeinfo(env, cbdata, wherefrom, open - 1, SVO_NODEINFO_USERHANDLE, &data) != 0 ||
      SVOSgetcallbacknodeinfo(env, cbdata, wherefrom, open, SVO_NODEINFO_USERHANDLE, &data) != SVOERR_INDEX_RANGE)
    s->dataVisible = false;
  *node = s->outOfRange ? open : open - 1;
  *useraction = SVO_CALLBACK_SET;
  return 0;
}

TEST_F(ControlCallbackTest, NodeCallbackChoosesTheNextNode) {
  TwoKnapsacks k(11);
  k.load(env, lp);
  Selection s;
  ASSERT_EQ(SVOSsetnodecallbackfunc(env, lastOpen, &s), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_NEAR(objval(), k.best([](unsigned) { return true; }), 1e-6);
  EXPECT_GT(s.calls, 1);
  EXPECT_TRUE(s.dataVisible);

  Selection wrong;
  wrong.outOfRange = true;
  ASSERT_EQ(SVOSsetnodecallbackfunc(env, lastOpen, &wrong), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  const int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_ABORT_FEAS || stat == SVO_MIP_ABORT_INFEAS) << stat;
  EXPECT_FALSE(errors.empty());
}

TEST_F(ControlCallbackTest, NodeInformationAndBranchingOnlyInsideControlCallbacks) {
  void* data = nullptr;
  EXPECT_EQ(SVOSgetcallbacknodeinfo(env, nullptr, 0, 0, SVO_NODEINFO_USERHANDLE, &data), SVOERR_BAD_ARGUMENT);
  EXPECT_EQ(SVOLbranchcallbackbranchconstraints(env, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                                nullptr, nullptr),
            SVOERR_BAD_ARGUMENT);
}

// A solve callback on the node problem: it solves the node itself (or makes it infeasible first,
// or only changes it) and says whether the library is to take its result.
struct NodeSolving {
  enum Mode { Solve, SolveInfeasible, ChangeOnly } mode = Solve;
  int columns = 0;
  int calls = 0;
  int solved = 0;
  bool wellFormed = true;  // every node problem is the node's relaxation over fresh bounds
};

int solveNode(SVOENV env, void* cbdata, int wherefrom, void* handle, int* useraction) {
  auto* s = static_cast<NodeSolving*>(handle);
  ++s->calls;
  SVOPROB node = nullptr;
  if (SVOLgetcallbacknodelp(env, cbdata, wherefrom, &node) != 0 || node == nullptr) return 1;
  const int n = SVOLgetnumcols(env, node);
  if (n < s->columns || SVOLgetnumrows(env, node) < 2 || SVOLgetobjsen(env, node) != SVO_MAX ||
      SVOLgetprobtype(env, node) != SVO_PROB_LP)
    s->wellFormed = false;
  std::vector<double> ub(static_cast<size_t>(s->columns));
  if (SVOLgetub(env, node, ub.data(), 0, s->columns - 1) != 0) return 1;
  // What an earlier call changed is not seen: bounds of binaries stay 0 or 1.
  for (double u : ub)
    if (u != 0 && u != 1) s->wellFormed = false;
  if (s->mode == NodeSolving::ChangeOnly) {
    const int j = 0;
    const char lu = 'U';
    const double half = 0.5;
    if (SVOchgbds(env, node, 1, &j, &lu, &half) != 0) return 1;
    *useraction = SVO_CALLBACK_DEFAULT;
    return 0;
  }
  if (s->mode == NodeSolving::SolveInfeasible) {
    // Every column at 1 breaks both knapsack rows: with it the node has no point.
    std::vector<int> ind(static_cast<size_t>(s->columns));
    std::vector<double> val(static_cast<size_t>(s->columns), 1.0);
    for (int j = 0; j < s->columns; ++j) ind[static_cast<size_t>(j)] = j;
    const double rhs = s->columns;
    const char sense = 'E';
    const SVOSIZE beg = 0;
    if (SVOLaddrows(env, node, 0, 1, s->columns, &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr) != 0)
      return 1;
  }
  if (SVOLdualopt(env, node) != 0) return 1;
  ++s->solved;
  *useraction = SVO_CALLBACK_SET;
  return 0;
}

TEST_F(ControlCallbackTest, SolveCallbackSolvesTheNodeProblemAndTheLibraryTakesItsResult) {
  TwoKnapsacks k(11);
  k.load(env, lp);
  const double best = k.best([](unsigned) { return true; });
  for (auto mode : {NodeSolving::Solve, NodeSolving::ChangeOnly}) {
    NodeSolving s;
    s.mode = mode;
    s.columns = k.size();
    ASSERT_EQ(SVOLsetsolvecallbackfunc(env, solveNode, &s), 0);
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL) << mode;
    EXPECT_NEAR(objval(), best, 1e-6) << mode;
    EXPECT_GT(s.calls, 2) << mode;
    EXPECT_EQ(s.solved, mode == NodeSolving::Solve ? s.calls : 0);
    EXPECT_TRUE(s.wellFormed) << mode;
  }
  // A node problem the callback made infeasible and solved: every node is infeasible for the
  // library, whatever the problem itself admits.
  NodeSolving infeasible;
  infeasible.mode = NodeSolving::SolveInfeasible;
  infeasible.columns = k.size();
  ASSERT_EQ(SVOLsetsolvecallbackfunc(env, solveNode, &infeasible), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_INFEASIBLE);
  EXPECT_EQ(infeasible.calls, 1);
  EXPECT_EQ(SVOLsetsolvecallbackfunc(env, nullptr, nullptr), 0);
}

int askNodeProblem(SVOENV env, void* cbdata, int wherefrom, void* handle) {
  SVOPROB node = reinterpret_cast<SVOPROB>(1);
  if (SVOLgetcallbacknodelp(env, cbdata, wherefrom, &node) != 0 || node != nullptr) *static_cast<bool*>(handle) = false;
  return 0;
}

TEST_F(ControlCallbackTest, TheNodeProblemExistsOnlyInCallsMadeAtANode) {
  TwoKnapsacks k(8);
  k.load(env, lp);
  bool refused = true;
  NodeSolving s;
  s.columns = k.size();
  ASSERT_EQ(SVOLsetsolvecallbackfunc(env, solveNode, &s), 0);
  ASSERT_EQ(SVOLsetinfocallbackfunc(env, askNodeProblem, &refused), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  EXPECT_TRUE(refused);
  SVOPROB node = nullptr;
  EXPECT_EQ(SVOLgetcallbacknodelp(env, nullptr, 0, &node), SVOERR_BAD_ARGUMENT);
}

}  // namespace

namespace {

int acceptAll(SVOENV, void*, int, void* handle, double, double*, int*, int*) {
  ++*static_cast<int*>(handle);
  return 0;
}

// max 3 c3 - 2 c7 + ... with c3 and c7 free: c7 -> -inf lets c3 -> +inf along the two rows.
void loadUnboundedByTwoFreeColumns(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  // Columns c7, c0, c2, c3, c1, c6, c4, c5.
  b.cols({-2, 3, 1, 3, -3, 1, -1, 0}, {-inf, -3, 0, -inf, 1, 0, 0, 2}, {inf, -1, 1, inf, 6, 1, 1, 5.5}, "CIBIIBBC");
  b.row({0, 1, 2, 3}, {2, -2, -2, 1}, 'L', -8.9610350127981278);
  b.row({0, 1}, {-2, 3}, 'G', 8.9610350127981278);
  b.row({4, 7}, {-2, 3}, 'L', 10.258864075655444);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLchgobjoffset(env, lp, 1), 0);
}

// max 3 c0 + c2 - c5 - c6 + 2 c7 with c5 unbounded below and c7 free: -c5 grows without end
// (glpsol: unbounded); Clp calls the relaxation primal infeasible, from any basis.
void loadUnboundedByAColumnInTheObjectiveAlone(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  // Columns c0, c2, c3, c5, c6, c7.
  b.cols({3, 1, 0, -1, -1, 2}, {-5, 1, 0, -inf, -2, -inf}, {-3, 7.5, 1, 0.5, inf, inf}, "ICBCCC");
  b.row({5, 4}, {-3, 1}, 'L', 0.467854572450495);
  b.row({1, 0, 2}, {1, 2, -2}, 'E', -4.8817891087522822);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLchgobjoffset(env, lp, -3), 0);
}

// max c0 over an integer c0 >= -2 that no row holds, beside 3 c1 >= 6 (c1 >= 0): every integer
// c0 is a point (glpsol: integer undefined; cbc without its preprocessing: infeasible). Clp calls
// the relaxation infeasible; with the bounds boxed far out it puts c0 a double past its box, a
// fraction whose down branch is the node again.
void loadUnboundedByAnIntegerColumnAlone(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({1, 0}, {-2, 0}, {inf, inf}, "IC");
  b.row({1}, {3}, 'G', 6);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
}

}  // namespace

// The library's own tree (an incumbent callback selects it) must find the ray as Cbc does, well
// within a node limit.
TEST_F(ControlCallbackTest, TheTreeFindsTheRayOfFreeColumns) {
  onEachModel({{"two free columns along two rows", loadUnboundedByTwoFreeColumns},
               {"a column in the objective alone", loadUnboundedByAColumnInTheObjectiveAlone},
               {"an integer column alone", loadUnboundedByAnIntegerColumnAlone}},
              [&] {
                // Cbc's answer first, then the library's tree.
                ASSERT_EQ(SVOLmipopt(env, lp), 0);
                EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_UNBOUNDED);
                ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 1000), 0);
                int calls = 0;
                ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, acceptAll, &calls), 0);
                ASSERT_EQ(SVOLmipopt(env, lp), 0);
                const int stat = SVOLgetstat(env, lp);
                EXPECT_TRUE(stat == SVO_MIP_UNBOUNDED || stat == SVO_MIP_INForUNBD) << stat;
              });
}

namespace {

// min 3 y - 3 x over integers, x - y <= -0.5, x <= 1, y free: y - x is an integer of at least 1.
void loadOptimumAlongAFreeRay(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({-3, 3}, {-inf, -inf}, {1, inf}, "II");
  b.row({0, 1}, {1, -1}, 'L', -0.5);
}

// A model of the callback sweep: the ray of c2 and c6 together costs nothing.
void loadOptimumAlongARayOfTwoColumns(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  // Columns c1, c2, c3, c5, c6.
  b.cols({0, -3, -2, 1, 3}, {0, -inf, -3, -1, -inf}, {1, 1, 5.5, 4, inf}, "IICII");
  b.row({0, 3, 2}, {-2, -2, -3}, 'G', 3.8673100284362452);
  b.row({2, 3}, {-1, 3}, 'G', 4.6224366761454156);
  b.row({1, 2, 0, 4}, {1, 3, -2, -1}, 'L', -18.867310028436243);
}

// The whole model of that seed (columns c0 to c6).
void loadTheSeedModelOfARay(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({0, 0, -3, -2, 0, 1, 3}, {0, 0, -inf, -3, -inf, -1, -inf}, {1, 1, 1, 5.5, 10, 4, inf}, "BBICIII");
  b.row({1, 5, 3}, {-2, -2, -3}, 'G', 3.8673100284362452);
  b.row({3, 5}, {-1, 3}, 'G', 4.6224366761454156);
  b.row({2, 3, 1, 6}, {1, 3, -2, -1}, 'L', -18.867310028436243);
  b.row({4, 5}, {-3, 2}, 'E', 5);
}

// Another model of the sweep, read from the LP format as the system writes the one the modelling
// layer hands over (its columns in the order c1, c5, c2, c4, c0, c3): c4 and c5 move together at
// no cost, and c4 - c5 = 20 at the optimum -38.5 (glpsol, cbc). The tree's Gomory cuts, read from
// its solver set up for repeated solves, cut that off (c4 - c5 <= 19.16, then a cut over c1, c5, c2
// and c4 that the optimum breaks by 0.8): the tree ended "optimal" at -37.5. (The same problem
// built through the column and row calls gets another tableau, and valid cuts.)
void loadRayWhoseCutsKeepTheOptimum(SVOENV env, SVOPROB lp) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("sorvo_test_" + std::to_string(::getpid()) + "_ray_cuts.lp")).string();
  {
    std::ofstream out(path);
    out << "Minimize\n obj: + 2 c1 + 1 c5 - 1 c2 - 1 c4 + 1 c0\nSubject To\n"
           " c1_1: - 2 c1 - 2 c5 + 3 c2 <= 39.187345732481418\n"
           " c2_1_low: - 2 c5 + 2 c4 + 1 c3 >= 37\n"
           " c2_1: - 2 c5 + 2 c4 + 1 c3 <= 40\n"
           " c3_1: - 3 c1 - 1 c5 - 3 c2 <= 12.812654267518583\n"
           " c4_1: - 3 c1 + 1 c2 >= 12.729115244160472\n"
           "Bounds\n -4 <= c1 <= 0\n c5 free\n 1 <= c2 <= 8.5\n c4 >= -1\n -2 <= c0 <= 5\n"
           "Generals\n c1\n c5\n c4\n c0\nBinaries\n c3\nEnd\n";
  }
  const int read = SVOLreadcopyprob(env, lp, path.c_str(), "LP");
  std::filesystem::remove(path);
  ASSERT_EQ(read, 0);
}

// Two rows that cut off that model's optimum: c5 - 2 c0 + 2 c3 <= -5 and c4 - c3 <= 1.
struct RayLazyRow {
  std::vector<int> ind;
  std::vector<double> val;
  double rhs;
};
const RayLazyRow rayLazyRows[] = {{{5, 0, 3}, {1, -2, 2}, -5}, {{4, 3}, {1, -1}, 1}};

// Valid cuts of that model: two of its rows doubled and the objective's bound at its optimum.
const RayLazyRow rayCuts[] = {{{1, 5, 3}, {4, 4, 6}, -7.7346200568724904},
                              {{2, 3, 1, 6}, {2, 6, -4, -2}, -37.734620056872486},
                              {{3, 5, 2, 6}, {2, -1, 3, -3}, -30.911509}};

// Adds every cut at every call.
int addRayCuts(SVOENV env, void* cbdata, int wherefrom, void* handle, int*) {
  ++*static_cast<int*>(handle);
  for (const RayLazyRow& r : rayCuts)
    if (SVOLcutcallbackadd(env, cbdata, wherefrom, static_cast<int>(r.ind.size()), r.rhs, 'L', r.ind.data(),
                           r.val.data(), 0) != 0)
      return 1;
  return 0;
}

// Adds the rows that the candidate breaks.
int addBrokenRayRows(SVOENV env, void* cbdata, int wherefrom, void* handle, int*) {
  ++*static_cast<int*>(handle);
  double v[7];
  if (SVOLgetcallbacknodex(env, cbdata, wherefrom, v, 0, 6) != 0) return 1;
  for (const RayLazyRow& r : rayLazyRows) {
    double a = 0;
    for (size_t k = 0; k < r.ind.size(); ++k) a += r.val[k] * v[r.ind[k]];
    if (a > r.rhs + 1e-6 && SVOLcutcallbackadd(env, cbdata, wherefrom, static_cast<int>(r.ind.size()), r.rhs, 'L',
                                               r.ind.data(), r.val.data(), 0) != 0)
      return 1;
  }
  return 0;
}

}  // namespace

// Relaxations whose integer columns move along a ray at no cost: every branch on them leaves a
// child of the same bound, and branching alone never ends. The library's tree proves Cbc's optimum
// (glpsol's 3 for the first and -38.5 for the last; glpsol does not end on the two others).
TEST_F(ControlCallbackTest, TheTreeProvesAnOptimumAlongARay) {
  onEachModel({{"one free column", loadOptimumAlongAFreeRay},
               {"two columns", loadOptimumAlongARayOfTwoColumns},
               {"the whole model", loadTheSeedModelOfARay},
               {"two free columns whose cuts keep the optimum", loadRayWhoseCutsKeepTheOptimum}},
              [&] {
                ASSERT_EQ(SVOLmipopt(env, lp), 0);
                ASSERT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
                const double optimum = objval();
                ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 1000), 0);
                int calls = 0;
                ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, acceptAll, &calls), 0);
                ASSERT_EQ(SVOLmipopt(env, lp), 0);
                EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
                EXPECT_NEAR(objval(), optimum, 1e-6 * (1 + std::fabs(optimum)));
              });
}

namespace {

// max 3 x5 over x2 + 3 x1 + 2 x4 = rhs with x5 = 1: integers x1 in 2..3, x2 free, x4 <= 4 (no
// integer point for rhs 6.5).
void loadRowOverIntegers(SVOENV env, SVOPROB lp, double rhs) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  // Columns x1, x2, x4, x5.
  b.cols({0, 0, 0, 3}, {2, -inf, -inf, -inf}, {3, inf, 4, inf}, "IIIC");
  b.row({1, 0, 2}, {1, 3, 2}, 'E', rhs);
  b.row({3}, {1}, 'E', 1);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
}
void loadRowWithoutIntegerPoint(SVOENV env, SVOPROB lp) { loadRowOverIntegers(env, lp, 6.5); }
void loadRowWithIntegerPoints(SVOENV env, SVOPROB lp) { loadRowOverIntegers(env, lp, 7); }

// A random model: the continuous x3 of r3 carries the fraction of r1, whose
// sum with r3 is x2 + 4 x1 - 4 x0 = rhs - 8.666667 over integers (none for rhs -1.5).
void loadRowsOverAContinuousColumn(SVOENV env, SVOPROB lp, double rhs) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  // Columns x0, x1, x2, x3.
  b.cols({0, 0, 0, -2}, {-3, -inf, -inf, -3}, {inf, inf, inf, 3}, "IIIC");
  b.row({3, 0, 1}, {1, 2, -2}, 'G', 5);
  b.row({2, 1, 3, 0}, {1, 4, -2, -1}, 'E', rhs);
  b.row({0}, {3}, 'L', 7.333333);
  b.row({3, 0}, {2, -3}, 'E', -8.666667);
}
void loadRowsWithoutIntegerPoint(SVOENV env, SVOPROB lp) { loadRowsOverAContinuousColumn(env, lp, -1.5); }
void loadRowsWithIntegerPoints(SVOENV env, SVOPROB lp) { loadRowsOverAContinuousColumn(env, lp, -1.333333); }

// Another one: 3 x1 + 4 x0 = -5.666667 beside x0 = 2 x2 - 2 x3 + 3 x5 + 6 over a continuous x0 in
// -4..-1 and free integers.
void loadRowsOverABoundedContinuousColumn(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  // Columns x0, x1, x2, x3, x5.
  b.cols({0, -3, 0, 0, 0}, {-4, -inf, -inf, -inf, -inf}, {-1, inf, inf, inf, inf}, "CIIII");
  b.row({1, 0}, {3, 4}, 'E', -5.666667);
  b.row({2, 3, 4, 0}, {2, -2, 3, -1}, 'E', -6);
}

}  // namespace

// Integer columns without a bound along a row that has no integer point: the relaxation holds
// everywhere, and branching on them leaves children of the same bound without end. The library's
// tree ends with Cbc's answer (cbc without preprocessing: infeasible, and the optimum for the
// models beside them whose rows have integer points), well within a node limit.
TEST_F(ControlCallbackTest, TheTreeEndsWhereARowHasNoIntegerPoint) {
  onEachModel({{"a row over integer columns", loadRowWithoutIntegerPoint},
               {"that row with integer points", loadRowWithIntegerPoints},
               {"two rows over a continuous column", loadRowsWithoutIntegerPoint},
               {"those rows with integer points", loadRowsWithIntegerPoints},
               {"two rows over a bounded continuous column", loadRowsOverABoundedContinuousColumn}},
              [&] {
                ASSERT_EQ(SVOLmipopt(env, lp), 0);
                const int stat = SVOLgetstat(env, lp);
                ASSERT_TRUE(stat == SVO_MIP_INFEASIBLE || stat == SVO_MIP_OPTIMAL) << stat;
                const double optimum = stat == SVO_MIP_OPTIMAL ? objval() : 0;
                ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 1000), 0);
                int calls = 0;
                ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, acceptAll, &calls), 0);
                ASSERT_EQ(SVOLmipopt(env, lp), 0);
                EXPECT_EQ(SVOLgetstat(env, lp), stat);
                if (stat == SVO_MIP_OPTIMAL) {
                  EXPECT_NEAR(objval(), optimum, 1e-6 * (1 + std::fabs(optimum)));
                }
              });
}

namespace {

// Free integers x, y (columns 0, 1) whose rows leave no integer point only together or through a
// bound: 2 x + 2 y between 1 and `upper` in two rows (none for 1.5; x + y = 1 for 2.5), and
// 2 x - 2 y + z = 1 with z in 0..`top` (none for 0.5; z = 1 for 1, minimising z).
void loadTwoRowsOverFreeIntegers(SVOENV env, SVOPROB lp, double upper) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({0, 0}, {-inf, -inf}, {inf, inf}, "II");
  b.row({0, 1}, {2, 2}, 'G', 1);
  b.row({0, 1}, {2, 2}, 'L', upper);
}
void loadTwoRowsWithoutIntegerPoint(SVOENV env, SVOPROB lp) { loadTwoRowsOverFreeIntegers(env, lp, 1.5); }
void loadTwoRowsWithIntegerPoints(SVOENV env, SVOPROB lp) { loadTwoRowsOverFreeIntegers(env, lp, 2.5); }
void loadARowOverABoundedColumn(SVOENV env, SVOPROB lp, double top) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({0, 0, 1}, {-inf, -inf, 0}, {inf, inf, top}, "IIC");
  b.row({0, 1, 2}, {2, -2, 1}, 'E', 1);
}
void loadABoundWithoutIntegerPoint(SVOENV env, SVOPROB lp) { loadARowOverABoundedColumn(env, lp, 0.5); }
void loadABoundWithIntegerPoints(SVOENV env, SVOPROB lp) { loadARowOverABoundedColumn(env, lp, 1); }
// min x over x - 2 y - z = 0.5 with z in 0..0.4 and x + y + w >= 3 over a free w: the relaxation
// is unbounded, and x - 2 y between 0.5 and 0.9 has no integer point.
void loadUnboundedRelaxationWithoutIntegerPoint(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({1, 0, 0, 0}, {-inf, -inf, 0, -inf}, {inf, inf, 0.4, inf}, "IICC");
  b.row({0, 1, 2}, {1, -2, -1}, 'E', 0.5);
  b.row({0, 1, 3}, {1, 1, 1}, 'G', 3);
}

}  // namespace

// Infeasible models over integer columns without a bound whose relaxation holds along them, and
// their feasible twins, without a callback (Cbc's search) and under an incumbent callback (the
// library's tree), both within a node limit: Cbc branched to its limit on the first two (cbc
// without preprocessing and glpsol do not end on them either; by hand they have no point, as
// above), and the tree called the third infeasible or unbounded. The optima are cbc's and
// glpsol's (0 and 1).
TEST_F(ControlCallbackTest, IntegerColumnsWithoutABoundEndWhereNoPointExists) {
  struct Case {
    const char* name;
    void (*load)(SVOENV, SVOPROB);
    int stat;
    double optimum;
  };
  const Case cases[] = {{"two rows without an integer point", loadTwoRowsWithoutIntegerPoint, SVO_MIP_INFEASIBLE, 0},
                        {"two rows with integer points", loadTwoRowsWithIntegerPoints, SVO_MIP_OPTIMAL, 0},
                        {"a bound without an integer point", loadABoundWithoutIntegerPoint, SVO_MIP_INFEASIBLE, 0},
                        {"a bound with integer points", loadABoundWithIntegerPoints, SVO_MIP_OPTIMAL, 1},
                        {"an unbounded relaxation without an integer point", loadUnboundedRelaxationWithoutIntegerPoint,
                         SVO_MIP_INFEASIBLE, 0}};
  for (const Case& c : cases)
    for (const bool callback : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (callback ? ", an incumbent callback" : ", no callback"));
      TearDown();
      SetUp();
      c.load(env, lp);
      ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 1000), 0);
      int calls = 0;
      if (callback) {
        ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, acceptAll, &calls), 0);
      }
      ASSERT_EQ(SVOLmipopt(env, lp), 0);
      EXPECT_EQ(SVOLgetstat(env, lp), c.stat);
      if (c.stat == SVO_MIP_OPTIMAL) {
        EXPECT_NEAR(objval(), c.optimum, 1e-9);
        const std::vector<double> v = x();
        ASSERT_GE(v.size(), 2u);
        for (const size_t j : {0u, 1u}) EXPECT_EQ(v[j], std::round(v[j])) << "column " << j;
      }
    }
}

// The rows from a lazy-constraint callback join after the root, where the ray stays, beside valid
// cuts from a user-cut callback: the gap opens again below the root. Cbc's optimum with the rows in
// the problem is the reference.
TEST_F(ControlCallbackTest, TheTreeProvesAnOptimumAlongARayUnderLazyRows) {
  loadTheSeedModelOfARay(env, lp);
  for (const RayLazyRow& r : rayLazyRows) addRow(r.ind, r.val, 'L', r.rhs);
  // The reference is searched to a gap of 0: within the relative gap it may stop short of the
  // optimum the search below proves.
  ASSERT_EQ(SVOLsetdblparam(env, SVO_PARAM_MIPGAP, 0), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  ASSERT_EQ(SVOLgetstat(env, lp), SVO_MIP_OPTIMAL);
  const double optimum = objval();
  ASSERT_EQ(SVOLsetdblparam(env, SVO_PARAM_MIPGAP, 1e-4), 0);
  ASSERT_EQ(SVOLdelrows(env, lp, 4, 5), 0);
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 1000), 0);
  int calls = 0;
  ASSERT_EQ(SVOLsetlazyconstraintcallbackfunc(env, addBrokenRayRows, &calls), 0);
  int cutCalls = 0;
  ASSERT_EQ(SVOLsetusercutcallbackfunc(env, addRayCuts, &cutCalls), 0);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  EXPECT_GT(calls, 0);
  EXPECT_GT(cutCalls, 0);
  // The search leaves nodes within the relative gap of the parameters (1e-4): its solution is
  // Cbc's optimum all the same.
  const int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_OPTIMAL || stat == SVO_MIP_OPTIMAL_TOL) << stat;
  EXPECT_NEAR(objval(), optimum, 1e-6 * (1 + std::fabs(optimum)));
}

namespace {

// A model of the callback sweep whose relaxation Clp calls infeasible (the tree searches it again
// boxed at 1e10, finds a solution at the box, and searches a box of 1e13 to tell a ray), with two
// rows that the sweep stores as lazy rows; glpsol: integer undefined, cbc without preprocessing:
// infeasible, the system's Cbc road with the rows in the problem: unbounded.
void loadRayUnderLazyRows(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({0, 0, 1, 1, 3, -2, -1, 0, -2}, {-4, -2, 0, 1, 0, 3, 1, 0, -inf}, {inf, 3, 1, inf, 1, 9, 5, 1, inf},
         "IIIIIIIII");
  b.row({0, 8, 4}, {1, 3, 3}, 'G', -2);
  b.row({0, 8, 4}, {1, 3, 3}, 'L', 2);
  b.row({0, 7, 6}, {2, 1, 2}, 'G', 10);
  b.row({4, 5}, {2, 2}, 'L', 9);
  b.row({6, 2}, {2, -1}, 'G', 3);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
}
const RayLazyRow boxLazyRows[] = {{{8, 5}, {-1, -3}, -5}, {{2, 4, 8}, {1, -3, 3}, -8}};

}  // namespace

// With the rows stored as lazy rows the tree's search of the box of 1e13 ended without a point
// (Clp called its relaxations infeasible over such values) and the problem was called infeasible
// though the box of 1e10 had given a solution that keeps every row.
TEST_F(ControlCallbackTest, AFailedSearchOfAWiderBoxKeepsTheSolution) {
  loadRayUnderLazyRows(env, lp);
  for (const RayLazyRow& r : boxLazyRows) addRow(r.ind, r.val, 'L', r.rhs);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  ASSERT_EQ(SVOLgetstat(env, lp), SVO_MIP_UNBOUNDED);
  ASSERT_EQ(SVOLdelrows(env, lp, 5, 6), 0);
  for (const RayLazyRow& r : boxLazyRows) {
    const SVOSIZE beg = 0;
    ASSERT_EQ(SVOLaddlazyconstraints(env, lp, 1, static_cast<SVOSIZE>(r.ind.size()), &r.rhs, "L", &beg, r.ind.data(),
                                     r.val.data(), nullptr),
              0);
  }
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  const int stat = SVOLgetstat(env, lp);
  EXPECT_TRUE(stat == SVO_MIP_UNBOUNDED || stat == SVO_MIP_FAIL_FEAS) << stat;
  const std::vector<double> v = x();
  ASSERT_EQ(v.size(), 9u);
  for (const RayLazyRow& r : boxLazyRows) {
    double a = 0;
    for (size_t k = 0; k < r.ind.size(); ++k) a += r.val[k] * v[static_cast<size_t>(r.ind[k])];
    EXPECT_LE(a, r.rhs + 1e-6 * (1 + std::fabs(r.rhs)));
  }
}

namespace {

struct IncumbentsSeen {
  std::vector<std::vector<double>> points;
};

int recordIncumbent(SVOENV, void*, int, void* handle, double, double* x, int*, int*) {
  static_cast<IncumbentsSeen*>(handle)->points.emplace_back(x, x + 11);
  return 0;
}

}  // namespace

// A MIP start that holds is the first incumbent, in Cbc's search and in the library's tree (with an
// incumbent callback, which sees it first); a start that breaks a row or leaves a column without a
// value is not taken. No node is searched, so only the start can give the solution.
TEST_F(ControlCallbackTest, AMipStartThatHoldsIsTheFirstIncumbent) {
  TwoKnapsacks k(11);
  k.load(env, lp);
  ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, 0), 0);
  const double best = k.best([](unsigned) { return true; });
  const unsigned bestMask = k.bestMask();
  std::vector<int> columns(11);
  std::vector<double> good(11), ones(11, 1.0);
  for (int j = 0; j < 11; ++j) {
    columns[static_cast<size_t>(j)] = j;
    good[static_cast<size_t>(j)] = (bestMask >> j) & 1u ? 1 : 0;
  }
  const SVOSIZE beg = 0;
  struct Case {
    const char* what;
    const std::vector<double>* values;
    int count;
    bool taken;
  } cases[] = {{"the optimum", &good, 11, true},
               {"every item, over both capacities", &ones, 11, false},
               {"the optimum without its last column", &good, 10, false}};
  for (const bool tree : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (tree ? ", the library's tree" : ", Cbc"));
      if (SVOLgetnummipstarts(env, lp) > 0) {
        ASSERT_EQ(SVOLdelmipstarts(env, lp, 0, SVOLgetnummipstarts(env, lp) - 1), 0);
      }
      ASSERT_EQ(SVOLaddmipstarts(env, lp, 1, c.count, &beg, columns.data(), c.values->data(), nullptr, nullptr), 0);
      IncumbentsSeen seen;
      ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, tree ? recordIncumbent : nullptr, tree ? &seen : nullptr), 0);
      ASSERT_EQ(SVOLmipopt(env, lp), 0);
      const int stat = SVOLgetstat(env, lp);
      std::vector<double> x(11, -1);
      const bool found = SVOLgetx(env, lp, x.data(), 0, 10) == 0;
      if (c.taken) {
        ASSERT_TRUE(found) << stat;
        EXPECT_NEAR(objval(), best, 1e-6);
        if (tree) {
          ASSERT_FALSE(seen.points.empty());
          EXPECT_EQ(seen.points.front(), good);
        }
      } else if (found) {
        // Whatever the root found keeps both capacities.
        double a = 0, b = 0;
        for (size_t j = 0; j < 11; ++j) {
          a += k.w1[j] * x[j];
          b += k.w2[j] * x[j];
        }
        EXPECT_LE(a, k.cap1 + 1e-6);
        EXPECT_LE(b, k.cap2 + 1e-6);
        if (tree) {
          EXPECT_TRUE(seen.points.empty() || seen.points.front() != *c.values);
        }
      }
    }
  }
  ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
}

// A search that leaves nodes which might improve on its solution by no more than the relative gap
// ends optimal within the tolerance, in the library's tree (with an incumbent callback) as in
// Cbc's: its best bound is then one of those nodes', which enumeration's optimum does not pass. An
// optimum stated without the tolerance is enumeration's. The tree once called each of these
// optimal with its best bound at its solution, 2% below the optimum.
TEST_F(ControlCallbackTest, AnOptimumWithinTheGapIsStatedSo) {
  struct Case {
    unsigned seed;
    double gap;
  } cases[] = {{1, 0.02}, {2, 0.02}, {3, 0.05}, {4, 0.1}};
  int treeWithinGap = 0;
  for (const Case& c : cases)
    for (const bool tree : {false, true}) {
      SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", gap " << c.gap
                                      << (tree ? ", the library's tree" : ", Cbc"));
      TearDown();
      SetUp();
      TwoKnapsacks k(14, c.seed);
      k.load(env, lp);
      ASSERT_EQ(SVOLsetdblparam(env, SVO_PARAM_MIPGAP, c.gap), 0);
      int calls = 0;
      ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, tree ? acceptAll : nullptr, tree ? &calls : nullptr), 0);
      ASSERT_EQ(SVOLmipopt(env, lp), 0);
      const double best = k.best([](unsigned) { return true; });
      const int stat = SVOLgetstat(env, lp);
      const double value = objval();
      double bound = 0;
      ASSERT_EQ(SVOLgetbestobjval(env, lp, &bound), 0);
      if (stat == SVO_MIP_OPTIMAL) {
        EXPECT_NEAR(value, best, 1e-6);
        EXPECT_NEAR(bound, best, 1e-6);
      } else {
        ASSERT_EQ(stat, SVO_MIP_OPTIMAL_TOL);
        if (tree) ++treeWithinGap;
        EXPECT_LE(value, best + 1e-6);
        EXPECT_GE(bound, best - 1e-6);
        EXPECT_LE(bound - value, c.gap * std::max(value, bound) + 1e-6);
      }
    }
  ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
  EXPECT_GT(treeWithinGap, 0);
}

namespace {

// A model of the callback sweep (columns c0 to c7; maximise 2 c0 + 2 c7 - 3 c2 - 1), with a row
// that bounds its objective 1.9e-6 above the optimum (the sweep's valid cut at cbc's optimum) and
// two more (stored as lazy constraints when `lazy`). glpsol and cbc (without preprocessing):
// optimum 0.8821588654106396 at c0 4, c1 7, c2 2.70594704486312.
void loadObjectiveBoundAboveTheOptimum(SVOENV env, SVOPROB lp, bool lazy) {
  SorvoTest::Builder b{env, lp};
  b.cols({2, 0, -3, 0, 0, 0, 0, 2}, {-3, 2, 2, -4, -2, -2, -1, 0}, {4, 9, 7.5, -1, 1.5, 2.5, 2.5, 1}, "IICICCCI");
  b.row({4, 7}, {2, -3}, 'G', -0.50145206233487016);
  b.row({2, 0, 1}, {-1, 3, -3}, 'E', -11.70594704486312);
  b.row({4, 0, 3}, {1, -1, 1}, 'G', -5.2507260311674351);
  b.row({4, 5, 7, 0}, {-3, -3, 1, -3}, 'L', -12.74749382363674);
  b.row({0, 1, 6, 3}, {1, 1, 2, -2}, 'G', 17.114415409638767);
  b.row({1, 3, 5, 7}, {1, -3, -1, 2}, 'E', 13.500109360953651);
  b.row({0, 7, 2}, {2, 2, -3}, 'L', 1.88216075215887);
  const RayLazyRow further[] = {{{5, 0, 4}, {-2, -1, -3}, -11}, {{5, 6}, {2, -3}, -4}};
  for (const RayLazyRow& r : further) {
    if (!lazy) {
      b.row(r.ind, r.val, 'G', r.rhs);
      continue;
    }
    const SVOSIZE beg = 0;
    ASSERT_EQ(SVOLaddlazyconstraints(env, lp, 1, static_cast<SVOSIZE>(r.ind.size()), &r.rhs, "G", &beg, r.ind.data(),
                                     r.val.data(), nullptr),
              0);
  }
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
  ASSERT_EQ(SVOLchgobjoffset(env, lp, -1), 0);
}
void loadObjectiveBoundWithRows(SVOENV env, SVOPROB lp) { loadObjectiveBoundAboveTheOptimum(env, lp, false); }
void loadObjectiveBoundWithLazyRows(SVOENV env, SVOPROB lp) { loadObjectiveBoundAboveTheOptimum(env, lp, true); }

}  // namespace

// The bound on the objective held the tree's relaxation where c0 was 2.7e-7 below its integer, c2
// following it along the equality; c0 rounded alone left the equality off by 8e-7 (within the
// tolerance) and the objective 2.4e-6 above the optimum. The candidate's continuous columns are
// solved for again at its integers: the optimum, with the equality kept. Cbc's search (rows in the
// problem, no callback) gave its own point with c0 3.99999973 and the objective 1.9e-6 above the
// optimum, every row kept: its continuous columns too are solved for again at its integers.
TEST_F(ControlCallbackTest, RoundedCandidatesKeepTheirRows) {
  for (const bool callback : {true, false})
    onEachModel(
        {{"rows in the problem", loadObjectiveBoundWithRows}, {"stored lazy rows", loadObjectiveBoundWithLazyRows}},
        [&] {
          SCOPED_TRACE(callback ? "an incumbent callback" : "no callback");
          int calls = 0;
          if (callback) {
            ASSERT_EQ(SVOLsetincumbentcallbackfunc(env, acceptAll, &calls), 0);
          }
          ASSERT_EQ(SVOLmipopt(env, lp), 0);
          EXPECT_EQ(calls > 0, callback);
          const int stat = SVOLgetstat(env, lp);
          EXPECT_TRUE(stat == SVO_MIP_OPTIMAL || stat == SVO_MIP_OPTIMAL_TOL) << stat;
          EXPECT_NEAR(objval(), 0.8821588654106396, 1e-9);
          const std::vector<double> v = x();
          ASSERT_EQ(v.size(), 8u);
          EXPECT_NEAR(-v[2] + 3 * v[0] - 3 * v[1], -11.70594704486312, 1e-9);
          for (const size_t j : {0u, 1u, 3u, 7u}) EXPECT_EQ(v[j], std::round(v[j])) << "c" << j;
        });
}

namespace {

// max x + y over 7 x - y <= 3, x integer, both free, with a stored lazy row x >= -1000 (the tree
// searches it): unbounded (glpsol, cbc). Boxed at 1e10 the relaxation is integral at the box
// (x = (1e10 + 3) / 7); a box of 1e13 takes a branch (x = (1e13 + 3) / 7 is not an integer).
void loadRayBeyondAnIntegralBox(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({1, 1}, {-inf, -inf}, {inf, inf}, "IC");
  b.row({0, 1}, {7, -1}, 'L', 3);
  const double rhs = -1000;
  const SVOSIZE beg = 0;
  const int ind = 0;
  const double val = 1;
  ASSERT_EQ(SVOLaddlazyconstraints(env, lp, 1, 1, &rhs, "G", &beg, &ind, &val, nullptr), 0);
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
}

}  // namespace

// A solution at the box makes the tree search a box 1e3 times wider to tell a ray; a node limit
// that stops that search, after it found a point of its own or before, leaves the solution that the
// completed search gives (which keeps the smaller box's point) and says the limit stopped it.
TEST_F(ControlCallbackTest, AStoppedSearchOfAWiderBoxKeepsTheSolution) {
  loadRayBeyondAnIntegralBox(env, lp);
  ASSERT_EQ(SVOLmipopt(env, lp), 0);
  ASSERT_EQ(SVOLgetstat(env, lp), SVO_MIP_UNBOUNDED);
  const std::vector<double> solution = x();
  ASSERT_EQ(solution.size(), 2u);
  EXPECT_LE(7 * solution[0] - solution[1], 3 + 1e-6);
  for (const long long limit : {1LL, 2LL}) {
    SCOPED_TRACE(testing::Message() << "node limit " << limit);
    ASSERT_EQ(SVOLsetlongparam(env, SVO_PARAM_NODELIMIT, limit), 0);
    ASSERT_EQ(SVOLmipopt(env, lp), 0);
    EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_NODE_LIM_FEAS);
    EXPECT_EQ(x(), solution);
  }
}

namespace {

// Stores a row as a lazy constraint.
void addLazyRow(SVOENV env, SVOPROB lp, const RayLazyRow& r, char sense) {
  const SVOSIZE beg = 0;
  const char senses[2] = {sense, 0};
  ASSERT_EQ(SVOLaddlazyconstraints(env, lp, 1, static_cast<SVOSIZE>(r.ind.size()), &r.rhs, senses, &beg, r.ind.data(),
                                   r.val.data(), nullptr),
            0);
}

// A model of the callback sweep (columns c0 to c6; minimise 2 c5 + c6 - c2) with its two lazy rows
// stored: unbounded (cbc; glpsol: the relaxation is), c5 falling without end, c0 following it in
// r2 and c6 in the lazy row f1. At the box of 1e13 the relaxation held the lazy row f0 (3 c4 - c2
// <= 12.964347) only to 2.3e-6: the candidate broke it, and the node solved the same relaxation
// again without end.
const RayLazyRow sweepRayLazyRows[] = {{{4, 2}, {3, -1}, 12.964347014949343},
                                       {{5, 2, 6}, {-1, 3, -2}, 4.1068259488054446}};
void loadRayWhoseLazyRowTheWiderBoxHoldsLoosely(SVOENV env, SVOPROB lp) {
  const double inf = SVO_INFBOUND;
  SorvoTest::Builder b{env, lp};
  b.cols({0, 0, -1, 0, 0, 2, 1}, {0, -3, -5, 0, 0, -inf, -inf}, {inf, -2, -0.5, 1, 5, -2.5, inf}, "IICIICC");
  b.row({1, 2}, {2, -1}, 'L', -2.0356529850506577);
  b.row({1, 3}, {3, 1}, 'G', -8);
  b.row({1, 3}, {3, 1}, 'L', -6);
  b.row({2, 0, 5, 3}, {-2, 1, 2, 3}, 'G', -8.449421914812822);
  b.row({2, 0, 5, 3}, {-2, 1, 2, 3}, 'L', -5.449421914812822);
  b.row({4, 3}, {-3, 2}, 'L', -8);
  for (const RayLazyRow& r : sweepRayLazyRows) addLazyRow(env, lp, r, 'L');
}

// max 1e8 x over an integer x >= 0 with a stored lazy row x >= -5: unbounded by hand (and cbc,
// glpsol). The box of 1e10 gives a solution at the box (objective 1e18); the relaxation of the box
// of 1e13 reaches 1e21, beyond the infinite bound: no status was set.
void loadRayBeyondTheInfiniteBound(SVOENV env, SVOPROB lp) {
  SorvoTest::Builder b{env, lp};
  b.cols({1e8}, {0}, {SVO_INFBOUND}, "I");
  addLazyRow(env, lp, {{0}, {1}, -5}, 'G');
  ASSERT_EQ(SVOLchgobjsen(env, lp, SVO_MAX), 0);
}

}  // namespace

// Unbounded models whose search of the box 1e3 times wider than the one of the solution did not end
// (the same relaxation again and again at a node) or ended without a status: each tells the ray,
// with the point of the smaller box, which keeps the lazy rows.
TEST_F(ControlCallbackTest, TheSearchOfAWiderBoxTellsTheRay) {
  onEachModel({{"a lazy row held loosely", loadRayWhoseLazyRowTheWiderBoxHoldsLoosely},
               {"a relaxation beyond the infinite bound", loadRayBeyondTheInfiniteBound}},
              [&] {
                ASSERT_EQ(SVOLmipopt(env, lp), 0);
                EXPECT_EQ(SVOLgetstat(env, lp), SVO_MIP_UNBOUNDED);
                const std::vector<double> v = x();
                if (v.size() != 7) return;
                for (const RayLazyRow& r : sweepRayLazyRows) {
                  double a = 0;
                  for (size_t k = 0; k < r.ind.size(); ++k) a += r.val[k] * v[static_cast<size_t>(r.ind[k])];
                  EXPECT_LE(a, r.rhs + 1e-6 * (1 + std::fabs(r.rhs)));
                }
              });
}
