// Callbacks of the solver object: progress and abort, lazy constraints and user cuts added by
// callbacks (a travelling salesman whose subtours are cut off lazily, checked against cbc on a
// full formulation), failures raised in callbacks, populate and asynchronous runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "kiv/lpmip.h"
#include "kiv/modelling.h"
#include "kiv/sorvo_callbacks.h"
#include "kiv/sorvo_run.h"
#include "lpmip_test_support.h"
#include "problem.h"
#include "sorvo/sorvo.h"
#include "tsp_model.h"

namespace {

// Cuts off every subtour of the candidate (lazy) or of the relaxation's support (user cuts).
template <class Base>
class SubtourCuts : public Base {
public:
  SubtourCuts(KivEnvI* env, const Tsp* tsp, const KivBoolVarArray* x, int* calls)
      : Base(env), tsp_(tsp), x_(x), calls_(calls) {}
  KivSorvo::CallbackI* makeClone() const override { return new SubtourCuts(*this); }
  void run() override {
    ++*calls_;
    std::vector<double> value;
    for (KivInt e = 0; e < x_->getSize(); ++e) value.push_back(this->getValue((*x_)[e].getImpl()));
    auto groups = tsp_->components(value, 0.5);
    if (groups.size() < 2) return;
    KivEnv env(this->getEnv());
    for (const auto& group : groups) {
      std::set<int> inside(group.begin(), group.end());
      KivExpr sum(KivNumExprArg(env, 0.0));
      for (size_t e = 0; e < tsp_->edges.size(); ++e)
        if (inside.count(tsp_->edges[e].first) && inside.count(tsp_->edges[e].second))
          sum += (*x_)[static_cast<KivInt>(e)];
      KivRange cut = sum <= static_cast<KivNum>(group.size()) - 1;
      this->addCut(cut.getImpl(), 0);
    }
  }

private:
  SubtourCuts(const SubtourCuts& other) = default;
  const Tsp* tsp_;
  const KivBoolVarArray* x_;
  int* calls_;
};

class SorvoCallbacksTest : public SorvoEnvTest {
protected:
  // The degree model of a TSP; the subtours are left to callbacks.
  KivModel degreeModel(const Tsp& tsp, KivBoolVarArray& x) { return tspDegreeModel(env_, tsp, x); }

  // A 0-1 knapsack of 30 items with close ratios; cuts and heuristics off, so it needs nodes.
  KivModel knapsack(KivBoolVarArray& items, std::vector<double>* weights = nullptr, double* capacity = nullptr) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> weight(20, 60);
    KivExpr worth(KivNumExprArg(env_, 0.0));
    KivExpr load(KivNumExprArg(env_, 0.0));
    double total = 0;
    for (int j = 0; j < 30; ++j) {
      items.addPointer(KivBoolVar(env_).getImpl());
      const double w = weight(rng);
      if (weights != nullptr) weights->push_back(w);
      total += w;
      worth += (w + 5) * items[j];
      load += w * items[j];
    }
    KivModel model(env_);
    if (capacity != nullptr) *capacity = std::floor(total / 2) + 0.5;
    model.add(load <= std::floor(total / 2) + 0.5);
    model.add(KivMaximize(env_, worth));
    return model;
  }
  void quiet(KivSorvoI* s) {
    s->setIntParam(SVO_PARAM_CUTS, -1);
    s->setIntParam(SVO_PARAM_HEURISTICS, -1);
  }
};

// ---- progress and abort ----------------------------------------------------------------------------

class Progress : public KivSorvo::MIPInfoCallbackI {
public:
  Progress(KivEnvI* env, KivInt abortAt) : MIPInfoCallbackI(env), abortAt_(abortAt) {}
  KivSorvo::CallbackI* makeClone() const override { return new Progress(*this); }
  void run() override {
    ++calls;
    const KivInt nodes = getNnodes();
    if (nodes < lastNodes) nodesGrow = false;
    lastNodes = nodes;
    if (hasIncumbent()) {
      sawIncumbent = true;
      // Maximisation: the bound is never below the incumbent, the gap never negative.
      if (getBestObjValue() < getIncumbentObjValue() - 1e-6 || getMIPRelativeGap() < 0) consistent = false;
    }
    EXPECT_EQ(getThreadNumber(), 0);
    if (abortAt_ >= 0 && nodes >= abortAt_) abort();
  }
  int calls = 0;
  KivInt lastNodes = -1;
  bool nodesGrow = true;
  bool sawIncumbent = false;
  bool consistent = true;

private:
  Progress(const Progress&) = default;
  KivInt abortAt_;
};

TEST_F(SorvoCallbacksTest, InformationalCallbackSeesProgressAndAbortKeepsTheBestSolution) {
  KivBoolVarArray items(env_, 0);
  KivModel model = knapsack(items);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  Progress watch(env_.getImpl(), -1);
  s->use(&watch);
  ASSERT_TRUE(sorvo.solve());
  const double optimum = sorvo.getObjValue();
  EXPECT_GT(watch.calls, 0);
  EXPECT_TRUE(watch.nodesGrow);
  EXPECT_TRUE(watch.sawIncumbent);
  EXPECT_TRUE(watch.consistent);

  s->remove(&watch);
  Progress stopper(env_.getImpl(), 3);
  s->use(&stopper);
  const bool feasible = sorvo.solve();
  EXPECT_EQ(SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem()), feasible ? SVO_MIP_ABORT_FEAS : SVO_MIP_ABORT_INFEAS);
  EXPECT_LE(stopper.calls, 5);
  if (feasible) {
    // The best solution so far: feasible, not better than the optimum.
    EXPECT_LE(sorvo.getObjValue(), optimum + 1e-6);
    KivNumArray values(env_, 0);
    sorvo.getValues(items, values);
    EXPECT_EQ(values.getSize(), 30);
  }
  // Queries outside a call are refused; a deleted callback is unregistered.
  EXPECT_THROW(stopper.getNnodes(), KivWrongUsage);
  {
    Progress shortLived(env_.getImpl(), -1);
    s->use(&shortLived);
  }
  s->remove(&stopper);
  EXPECT_FALSE(s->getCallbackManager()->hasCallbacks());
}

// Failures raised inside callbacks reach the caller of the solve.
class Failing : public KivSorvo::MIPInfoCallbackI {
public:
  Failing(KivEnvI* env, int kind) : MIPInfoCallbackI(env), kind_(kind) {}
  KivSorvo::CallbackI* makeClone() const override { return new Failing(*this); }
  void run() override {
    if (kind_ == 0) throw KivSorvo::Exception("callback gave up", 4321);
    if (kind_ == 1) throw KivWrongUsage("callback misused");
    throw 7;
  }

private:
  Failing(const Failing&) = default;
  int kind_;
};

TEST_F(SorvoCallbacksTest, FailuresInCallbacksAreRaisedAfterTheSolve) {
  KivBoolVarArray items(env_, 0);
  KivModel model = knapsack(items);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  {
    Failing f(env_.getImpl(), 0);
    s->use(&f);
    try {
      sorvo.solve();
      ADD_FAILURE() << "no exception";
    } catch (KivSorvo::Exception& e) {
      EXPECT_STREQ(e.getMessage(), "callback gave up");
      EXPECT_EQ(e.getStatus(), 4321);
    }
  }
  {
    Failing f(env_.getImpl(), 1);
    s->use(&f);
    try {
      sorvo.solve();
      ADD_FAILURE() << "no exception";
    } catch (KivSorvo::Exception&) {
      ADD_FAILURE() << "wrong type";
    } catch (KivException& e) {
      EXPECT_STREQ(e.getMessage(), "callback misused");
    }
  }
  {
    Failing f(env_.getImpl(), 2);
    s->use(&f);
    try {
      sorvo.solve();
      ADD_FAILURE() << "no exception";
    } catch (KivSorvo::Exception& e) {
      EXPECT_EQ(e.getStatus(), SVOERR_CALLBACK);
    }
  }
  // Without callbacks the next solve runs normally: the failure was raised once.
  EXPECT_TRUE(sorvo.solve());
}

// ---- what a callback may not do to its own solver --------------------------------------------------

// At its first call: changes the model, solves the solver again, ends it, or (as a node
// callback) selects a node that does not exist.
enum class Misuse { Change, Solve, End, NoSuchNode };

class Misusing : public KivSorvo::NodeCallbackI {
public:
  Misusing(KivEnvI* env, Misuse what, KivModel* model, KivBoolVarArray* items, std::string* raised)
      : NodeCallbackI(env), what_(what), model_(model), items_(items), raised_(raised) {}
  KivSorvo::CallbackI* makeClone() const override { return new Misusing(*this); }
  void run() override {
    if (done_) return;
    done_ = true;
    try {
      switch (what_) {
        case Misuse::Change:
          model_->add((*items_)[0] <= 0);
          break;
        case Misuse::Solve:
          getSolver()->solve();
          break;
        case Misuse::End:
          KivSorvo(getSolver()).end();
          break;
        case Misuse::NoSuchNode:
          selectNode(getNodeCount() + 5);
          break;
      }
    } catch (const KivException& e) {
      *raised_ = e.getMessage();
      throw;
    }
  }

private:
  Misusing(const Misusing&) = default;
  Misuse what_;
  KivModel* model_;
  KivBoolVarArray* items_;
  std::string* raised_;
  bool done_ = false;
};

TEST_F(SorvoCallbacksTest, ACallbackCannotChangeSolveOrEndItsOwnSolver) {
  const struct {
    Misuse what;
    const char* message;
  } cases[] = {
      {Misuse::Change, "The model extracted by the solver cannot be changed while the solver optimises."},
      {Misuse::Solve, "The solver cannot start an optimisation from a callback of its own."},
      {Misuse::End, "The solver cannot be ended from a callback of its own optimisation."},
      {Misuse::NoSuchNode, "open nodes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // In a child process: these crashed the process or went on silently.
    const pid_t pid = fork();
    if (pid == 0) {
      KivBoolVarArray items(env_, 0);
      KivModel model = knapsack(items);
      KivSorvo sorvo(env_);
      sorvo.extract(model);
      KivSorvoI* s = sorvo.getImpl();
      quiet(s);
      std::string raised;
      int code = 0;
      {
        Misusing misuse(env_.getImpl(), c.what, &model, &items, &raised);
        s->use(&misuse);
        try {
          sorvo.solve();
          code = 10;  // no failure reached the caller
        } catch (const KivException& e) {
          if (std::string(e.getMessage()).find(c.message) == std::string::npos) code = 11;
        }
        if (raised.find(c.message) == std::string::npos) code = 12;
      }
      // The solver is still there and solves; after a refused change it solves the model as it is
      // now (with item 0 left out), as a fresh solver does.
      if (code == 0 && !sorvo.solve()) code = 13;
      if (code == 0) {
        KivSorvo fresh(env_);
        fresh.extract(model);
        if (!fresh.solve() || std::fabs(fresh.getObjValue() - sorvo.getObjValue()) > 1e-6) code = 14;
        if (c.what == Misuse::Change && sorvo.getValue(items[0]) > 0.5) code = 15;
      }
      _exit(code);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status;
  }
}

// ---- lazy constraints and user cuts ---------------------------------------------------------------

TEST_F(SorvoCallbacksTest, LazySubtourEliminationGivesTheFullFormulationsOptimum) {
  for (int cities : {10, 14, 18}) {
    SCOPED_TRACE(cities);
    Tsp tsp(cities, static_cast<unsigned>(cities));
    const double reference = cbcOptimum(tsp.fullModel(), "tsp" + std::to_string(cities));
    ASSERT_FALSE(std::isnan(reference));
    KivBoolVarArray x(env_, 0);
    KivModel model = degreeModel(tsp, x);
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    int calls = 0;
    SubtourCuts<KivSorvo::LazyConstraintCallbackI> lazy(env_.getImpl(), &tsp, &x, &calls);
    sorvo.getImpl()->use(&lazy);
    ASSERT_TRUE(sorvo.solve());
    EXPECT_NEAR(sorvo.getObjValue(), reference, 1e-6);
    EXPECT_GT(calls, 0);
    // The solution is one tour.
    KivNumArray values(env_, 0);
    sorvo.getValues(x, values);
    std::vector<double> v;
    for (KivInt e = 0; e < values.getSize(); ++e) v.push_back(values[e]);
    EXPECT_EQ(tsp.components(v, 0.5).size(), 1u);
    sorvo.end();
  }
}

TEST_F(SorvoCallbacksTest, LazyConstraintsAndUserCutsTogether) {
  Tsp tsp(12, 3);
  const double reference = cbcOptimum(tsp.fullModel(), "tspcuts");
  ASSERT_FALSE(std::isnan(reference));
  KivBoolVarArray x(env_, 0);
  KivModel model = degreeModel(tsp, x);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  int lazyCalls = 0, cutCalls = 0;  // the degree relaxation may stay integral: no count is required
  SubtourCuts<KivSorvo::LazyConstraintCallbackI> lazy(env_.getImpl(), &tsp, &x, &lazyCalls);
  SubtourCuts<KivSorvo::UserCutCallbackI> cuts(env_.getImpl(), &tsp, &x, &cutCalls);
  sorvo.getImpl()->use(&lazy);
  sorvo.getImpl()->use(&cuts);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), reference, 1e-6);
}

// The load rounded down to an integer: valid for every 0-1 point, not for the relaxation.
class RoundedLoad : public KivSorvo::UserCutCallbackI {
public:
  RoundedLoad(KivEnvI* env, const KivBoolVarArray* items, const std::vector<double>* weights, double capacity)
      : UserCutCallbackI(env), items_(items), weights_(weights), capacity_(capacity) {}
  KivSorvo::CallbackI* makeClone() const override { return new RoundedLoad(*this); }
  void run() override {
    ++calls;
    KivEnv env(getEnv());
    KivExpr load(KivNumExprArg(env, 0.0));
    for (KivInt j = 0; j < items_->getSize(); ++j) load += (*weights_)[static_cast<size_t>(j)] * (*items_)[j];
    KivRange cut = load <= std::floor(capacity_);
    add(cut.getImpl());
  }
  int calls = 0;

private:
  RoundedLoad(const RoundedLoad&) = default;
  const KivBoolVarArray* items_;
  const std::vector<double>* weights_;
  double capacity_;
};

TEST_F(SorvoCallbacksTest, UserCutsChangeTheSearchButNotTheOptimum) {
  KivBoolVarArray items(env_, 0);
  std::vector<double> weights;
  double capacity = 0;
  KivModel model = knapsack(items, &weights, &capacity);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  ASSERT_TRUE(sorvo.solve());
  const double optimum = sorvo.getObjValue();
  RoundedLoad cuts(env_.getImpl(), &items, &weights, capacity);
  s->use(&cuts);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_GT(cuts.calls, 0);
  EXPECT_NEAR(sorvo.getObjValue(), optimum, 1e-6);
}

TEST_F(SorvoCallbacksTest, StoredLazyConstraintsAndUserCutsFollowTheirRules) {
  // max 2x + y, x and y integers in 0..10, x + y <= 12; the lazy row x <= y between variables:
  // 18 at (6, 6) by enumeration.
  double best = -1;
  for (int a = 0; a <= 10; ++a)
    for (int b = 0; b <= 10; ++b)
      if (a + b <= 12 && a <= b) best = std::max(best, 2.0 * a + b);
  ASSERT_EQ(best, 18);
  KivIntVar x(env_, 0, 10, "x"), y(env_, 0, 10, "y");
  KivModel model(env_);
  KivConstraint capacity = x + y <= 12;
  model.add(capacity);
  model.add(KivMaximize(env_, 2 * x + y));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  SVOENV lenv = s->getSorvoEnv();
  SVOPROB lp = s->getSorvoProblem();

  KivConstraint between = x <= y;
  s->addLazyConstraint(between.getImpl());
  ASSERT_EQ(SVOLgetnumlazyconstraints(lenv, lp), 1);
  // Unnamed: named after its id.
  EXPECT_EQ(lp->lazy[0].name, "id" + std::to_string(between.getImpl()->getId()));
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), best, 1e-9);
  EXPECT_LE(sorvo.getValue(x), sorvo.getValue(y) + 1e-9);

  // A named two-sided range becomes its two sides, both with its name.
  KivRange band(env_, 1.0, x - y, 3.0);
  band.setName("band");
  s->addUserCut(band.getImpl());
  ASSERT_EQ(SVOLgetnumusercuts(lenv, lp), 2);
  EXPECT_EQ(lp->userCuts[0].name, "band");
  EXPECT_EQ(lp->userCuts[1].name, "band");
  // Clearing answers the library's code.
  EXPECT_EQ(s->clearUserCuts(), 0);
  EXPECT_EQ(SVOLgetnumusercuts(lenv, lp), 0);
  EXPECT_EQ(s->clearLazyConstraints(), 0);
  EXPECT_EQ(SVOLgetnumlazyconstraints(lenv, lp), 0);
  s->addLazyConstraint(between.getImpl());

  // Refused: a variable outside the model (no column is made, the pool stays), and a constraint
  // of the extracted model.
  KivIntVar outside(env_, 0, 5, "outside");
  KivConstraint foreign = x + outside <= 4;
  const KivInt columns = s->getNcols();
  EXPECT_THROW(s->addLazyConstraint(foreign.getImpl()), KivSorvo::InvalidCutException);
  EXPECT_EQ(s->getNcols(), columns);
  EXPECT_EQ(SVOLgetnumcols(lenv, lp), columns);
  EXPECT_EQ(SVOLgetnumlazyconstraints(lenv, lp), 1);
  try {
    s->addLazyConstraint(capacity.getImpl());
    ADD_FAILURE() << "no exception";
  } catch (const KivSorvo::ExtractedConstraintException& e) {
    EXPECT_EQ(e.getConstraint(), capacity.getImpl());
    EXPECT_STREQ(e.getMessage(), "ExtractedConstraintException: constraint already extracted");
  }
  EXPECT_EQ(SVOLgetnumlazyconstraints(lenv, lp), 1);
  ASSERT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), best, 1e-9);
}

// Cuts that are not linear constraints are refused; the refusal reaches the caller.
class BadCut : public KivSorvo::LazyConstraintCallbackI {
public:
  BadCut(KivEnvI* env, KivNumVarI* x) : LazyConstraintCallbackI(env), x_(x) {}
  KivSorvo::CallbackI* makeClone() const override { return new BadCut(*this); }
  void run() override {
    KivNumVar x(x_);
    KivRange square = x * x <= 1.0;
    add(square.getImpl());
  }

private:
  BadCut(const BadCut&) = default;
  KivNumVarI* x_;
};

TEST_F(SorvoCallbacksTest, NonLinearCutIsRefused) {
  KivIntVar x(env_, 0, 4, "x");
  KivModel model(env_);
  model.add(KivMaximize(env_, x));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  BadCut bad(env_.getImpl(), x.getImpl());
  sorvo.getImpl()->use(&bad);
  EXPECT_THROW(sorvo.solve(), KivSorvo::Exception);
}

// ---- populate and asynchronous runs -------------------------------------------------------------------

TEST_F(SorvoCallbacksTest, PopulateFillsThePoolWithDistinctSolutions) {
  // max 10a + 13b + 7c + 8d  s.t.  5a + 6b + 4c + 5d <= 10
  KivBoolVarArray v(env_, 0);
  for (int i = 0; i < 4; ++i) v.addPointer(KivBoolVar(env_).getImpl());
  KivModel model(env_);
  model.add(5.0 * v[0] + 6.0 * v[1] + 4.0 * v[2] + 5.0 * v[3] <= 10.0);
  model.add(KivMaximize(env_, 10.0 * v[0] + 13.0 * v[1] + 7.0 * v[2] + 8.0 * v[3]));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  ASSERT_TRUE(s->populate());
  // Feasible subsets: {}, a, b, c, d, ab? no (11), ac (9), ad (10), bc (10), cd (9): nine.
  EXPECT_EQ(s->getSolnPoolNsolns(), 9);
  std::set<std::vector<int>> seen;
  for (KivInt k = 0; k < s->getSolnPoolNsolns(); ++k) {
    std::vector<int> pattern;
    for (int i = 0; i < 4; ++i) pattern.push_back(s->getPoolValue(v[i].getImpl(), k) > 0.5 ? 1 : 0);
    seen.insert(pattern);
  }
  EXPECT_EQ(seen.size(), 9u);
  EXPECT_NEAR(s->getPoolObjValue(0), 20.0, 1e-6);
  EXPECT_NEAR(sorvo.getObjValue(), 20.0, 1e-6);
}

// Aborts at every candidate, or throws at its n-th call.
class StopAtCandidate : public KivSorvo::IncumbentCallbackI {
public:
  StopAtCandidate(KivEnvI* env, int* calls) : IncumbentCallbackI(env), calls_(calls) {}
  KivSorvo::CallbackI* makeClone() const override { return new StopAtCandidate(*this); }
  void run() override {
    ++*calls_;
    abort();
  }

private:
  StopAtCandidate(const StopAtCandidate&) = default;
  int* calls_;
};

class ThrowAtCall : public KivSorvo::LazyConstraintCallbackI {
public:
  ThrowAtCall(KivEnvI* env, int* calls, int at) : LazyConstraintCallbackI(env), calls_(calls), at_(at) {}
  KivSorvo::CallbackI* makeClone() const override { return new ThrowAtCall(*this); }
  void run() override {
    if (++*calls_ == at_) throw KivSorvo::Exception("lazy check failed", 4711);
  }

private:
  ThrowAtCall(const ThrowAtCall&) = default;
  int* calls_;
  int at_;
};

TEST_F(SorvoCallbacksTest, PopulateEndsAtTheFirstAbortOrFailureOfACallback) {
  // max x + 2y + 3z  s.t.  x + y + z <= 3, x, y, z integers in 0..3: 20 points.
  KivIntVar x(env_, 0, 3, "x"), y(env_, 0, 3, "y"), z(env_, 0, 3, "z");
  KivModel model(env_);
  model.add(x + y + z <= 3);
  model.add(KivMaximize(env_, x + 2 * y + 3 * z));
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  s->setLongParam(SVO_PARAM_POPULATELIM, 30);
  ASSERT_TRUE(s->populate());
  EXPECT_EQ(s->getSolnPoolNsolns(), 20);
  {
    int calls = 0;
    StopAtCandidate stop(env_.getImpl(), &calls);
    s->use(&stop);
    s->populate();
    EXPECT_EQ(calls, 1);
    const int stat = SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem());
    EXPECT_TRUE(stat == SVO_MIP_ABORT_FEAS || stat == SVO_MIP_ABORT_INFEAS) << stat;
    EXPECT_LE(s->getSolnPoolNsolns(), 1);
  }
  {
    int calls = 0;
    ThrowAtCall failing(env_.getImpl(), &calls, 3);
    s->use(&failing);
    try {
      s->populate();
      ADD_FAILURE() << "no exception";
    } catch (KivSorvo::Exception& e) {
      EXPECT_STREQ(e.getMessage(), "lazy check failed");
    }
    EXPECT_EQ(calls, 3);
  }
}

TEST_F(SorvoCallbacksTest, AsynchronousRunCanBePolledWaitedOnAndEnded) {
  KivBoolVarArray items(env_, 0);
  KivModel model = knapsack(items);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  quiet(s);
  {
    std::unique_ptr<KivSorvo::SolveHandleI> handle(s->solveAsync());
    auto* run = dynamic_cast<KivAsyncSolve*>(handle.get());
    ASSERT_NE(run, nullptr);
    while (!run->test()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(run->wait(), 1);
    EXPECT_EQ(run->wait(), 1);
  }
  const double optimum = sorvo.getObjValue();

  // A run that a callback slows down is ended from outside.
  class Slow : public KivSorvo::MIPInfoCallbackI {
  public:
    using MIPInfoCallbackI::MIPInfoCallbackI;
    KivSorvo::CallbackI* makeClone() const override { return new Slow(getEnv()); }
    void run() override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
  } slow(env_.getImpl());
  s->use(&slow);
  {
    KivAsyncSolve run(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    run.end();
    EXPECT_TRUE(run.test());
  }
  const int stat = SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem());
  EXPECT_TRUE(stat == SVO_MIP_ABORT_FEAS || stat == SVO_MIP_ABORT_INFEAS) << stat;
  s->remove(&slow);
  // The solver object is usable again, with its own terminate flag restored.
  EXPECT_TRUE(sorvo.solve());
  EXPECT_NEAR(sorvo.getObjValue(), optimum, 1e-6);
}

}  // namespace

// ---- LP callbacks and cut rounds ----------------------------------------------------------------

namespace {

// Reads the simplex run at every LP callback call (kind 1); stops at an iteration when asked to.
class SimplexWatch : public KivSorvo::OptimizationCallbackI {
public:
  SimplexWatch(KivEnvI* env, SVOSIZE stopAt) : OptimizationCallbackI(env), stopAt_(stopAt) {}
  KivSorvo::CallbackI* makeClone() const override { return new SimplexWatch(*this); }
  int getKind() const override { return 1; }
  void run() override {
    KivCallbackManager* m = getManager();
    SVOSIZE iterations = 0;
    double objective = 0;
    int primalFeasible = 0;
    ASSERT_EQ(SVOLgetcallbackinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), SVO_CBINFO_ITCOUNT_LONG,
                                  &iterations),
              0);
    ASSERT_EQ(SVOLgetcallbackinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), SVO_CBINFO_PRIMAL_OBJ,
                                  &objective),
              0);
    ASSERT_EQ(SVOLgetcallbackinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(), SVO_CBINFO_PRIMAL_FEAS,
                                  &primalFeasible),
              0);
    // Search items are not those of a simplex run.
    double bound = 0;
    EXPECT_NE(SVOLgetcallbackinfo(m->getLibraryEnv(), m->getCallbackData(), m->getWhereFrom(),
                                  SVO_CBINFO_BEST_REMAINING, &bound),
              0);
    codes.insert(m->getWhereFrom());
    if (iterations < last) ordered = false;
    last = iterations;
    lastObjective = objective;
    if (primalFeasible != 0 && primalFeasible != 1) ordered = false;
    ++calls;
    if (stopAt_ >= 0 && iterations >= stopAt_) abort();
  }
  int calls = 0;
  SVOSIZE last = 0;
  double lastObjective = 0;
  bool ordered = true;
  std::set<int> codes;

private:
  SimplexWatch(const SimplexWatch&) = default;
  SVOSIZE stopAt_;
};

// Counts the calls of one kind of the MIP family (the cut-round kinds among them).
class KindCount : public KivSorvo::MIPCallbackI {
public:
  KindCount(KivEnvI* env, int kind) : MIPCallbackI(env), kind_(kind) {}
  KivSorvo::CallbackI* makeClone() const override { return new KindCount(*this); }
  int getKind() const override { return kind_; }
  void run() override {
    ++calls;
    codes.insert(getManager()->getWhereFrom());
  }
  int calls = 0;
  std::set<int> codes;

private:
  KindCount(const KindCount&) = default;
  int kind_;
};

// A transportation problem of 12 sources and 15 sinks with generated costs.
KivModel transport(const KivEnv& env) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> cost(1, 40);
  const int sources = 12, sinks = 15;
  KivModel model(env);
  std::vector<KivNumVarArray> x;
  KivExpr total(KivNumExprArg(env, 0.0));
  for (int i = 0; i < sources; ++i) {
    x.emplace_back(env, sinks, 0.0, KivInfinity);
    KivExpr out(KivNumExprArg(env, 0.0));
    for (int j = 0; j < sinks; ++j) {
      out += x[i][j];
      total += cost(rng) * x[i][j];
    }
    model.add(out <= 50 + 3 * i);
  }
  for (int j = 0; j < sinks; ++j) {
    KivExpr in(KivNumExprArg(env, 0.0));
    for (int i = 0; i < sources; ++i) in += x[i][j];
    model.add(in >= 30 + j);
  }
  model.add(KivMinimize(env, total));
  return model;
}

}  // namespace

// The LP callback runs after every simplex iteration: the iteration counts it reads grow to the
// solve's own count, from the call-site code of the simplex that ran. An abort stops the simplex
// where it was asked to.
TEST_F(SorvoCallbacksTest, LpCallbackFollowsTheSimplexIterations) {
  for (const int algorithm : {SVO_ALG_PRIMAL, SVO_ALG_DUAL}) {
    SCOPED_TRACE(algorithm);
    KivModel model = transport(env_);
    KivSorvo sorvo(env_);
    sorvo.extract(model);
    KivSorvoI* s = sorvo.getImpl();
    s->setIntParam(SVO_PARAM_ROOTALG, algorithm);
    s->setIntParam(SVO_PARAM_PRESOLVE, 0);
    // Every solve from the start, not from the last one's basis.
    s->setIntParam(SVO_PARAM_ADVANCE, 0);
    SimplexWatch watch(env_.getImpl(), -1);
    s->use(&watch);
    ASSERT_TRUE(sorvo.solve());
    const KivInt iterations = s->getNiterations();
    ASSERT_GT(iterations, 5);
    EXPECT_GE(watch.calls, iterations);
    EXPECT_TRUE(watch.ordered);
    EXPECT_EQ(watch.last, iterations);
    EXPECT_EQ(watch.codes, (std::set<int>{algorithm == SVO_ALG_PRIMAL ? SVO_CALLBACK_PRIMAL : SVO_CALLBACK_DUAL}));
    EXPECT_TRUE(std::isfinite(watch.lastObjective));
    s->remove(&watch);

    SimplexWatch stopper(env_.getImpl(), 3);
    s->use(&stopper);
    sorvo.solve();
    EXPECT_EQ(SVOLgetstat(s->getSorvoEnv(), s->getSorvoProblem()), SVO_STAT_ABORT_USER);
    EXPECT_EQ(stopper.last, 3);
    EXPECT_EQ(s->getNiterations(), 3);
    s->remove(&stopper);
    sorvo.end();
    model.end();
  }
}

// Cbc's probing, Gomory and flow cover / MIR generators run at the root of a knapsack: the
// callbacks of their kinds hear of each round from the generator's call-site code.
TEST_F(SorvoCallbacksTest, CutRoundsReachTheCallbacksOfTheirKinds) {
  KivBoolVarArray items(env_, 0);
  KivModel model = knapsack(items);
  KivSorvo sorvo(env_);
  sorvo.extract(model);
  KivSorvoI* s = sorvo.getImpl();
  s->setIntParam(SVO_PARAM_HEURISTICS, -1);
  const struct {
    int kind;
    int code;
  } kinds[] = {{6, SVO_CALLBACK_MIP_PROBE},   {7, SVO_CALLBACK_MIP_FRACCUT},  {15, SVO_CALLBACK_MIP_FLOWMIR},
               {18, SVO_CALLBACK_MIP_PROBE},  {19, SVO_CALLBACK_MIP_FRACCUT}, {21, SVO_CALLBACK_MIP_FLOWMIR},
               {8, SVO_CALLBACK_MIP_DISJCUT}, {5, SVO_CALLBACK_MIP}};
  std::vector<std::unique_ptr<KindCount>> counts;
  for (const auto& k : kinds) {
    counts.push_back(std::make_unique<KindCount>(env_.getImpl(), k.kind));
    s->use(counts.back().get());
  }
  ASSERT_TRUE(sorvo.solve());
  for (size_t i = 0; i < counts.size(); ++i) {
    SCOPED_TRACE(kinds[i].kind);
    // Cbc's default generators hold no disjunctive one.
    if (kinds[i].code == SVO_CALLBACK_MIP_DISJCUT) {
      EXPECT_EQ(counts[i]->calls, 0);
      continue;
    }
    EXPECT_GT(counts[i]->calls, 0);
    EXPECT_EQ(counts[i]->codes, (std::set<int>{kinds[i].code}));
  }
  for (auto& count : counts) s->remove(count.get());
}
