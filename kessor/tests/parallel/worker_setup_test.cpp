// The start of a parallel search: every worker builds its solver on its own thread, all of them
// before any searches, and a worker whose set-up raises stops the start: the exception of the
// lowest-numbered failing worker reaches the caller as its own class, every thread ends, and the
// solver searches again afterwards. In both modes; solutions are checked against the rules of the
// model (no two queens attack each other).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_object.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/presolve/transformer.h"
#include "zovp/search/to_branch.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt WorkerSetUpParamLogVerbosity = 11;
constexpr KivInt WorkerSetUpParamWorkers = 25;
constexpr KivInt WorkerSetUpParamPresolve = 60;
constexpr KivInt WorkerSetUpParamParallelMode = 70;
constexpr KivNum WorkerSetUpQuiet = 20;
constexpr KivInt WorkerSetUpOpportunistic = 1;
constexpr KivInt WorkerSetUpSynchronized = 0;

// One call of a fault point: which point, which worker, on which thread.
struct WorkerSetUpEvent {
  bool start;
  std::int64_t worker;
  std::thread::id thread;
};

struct WorkerSetUpFaults final : ZovWorkerFaultsI {
  std::mutex lock;
  std::vector<WorkerSetUpEvent> events;
  std::set<std::int64_t> failing;
  void note(bool start, ZovWorkerThread& w) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back({start, w.workerIndex, std::this_thread::get_id()});
  }
  void onSetUp(ZovWorkerThread& w) override {
    note(false, w);
    // The exception keeps the text's address: the texts live as long as the program.
    static const char* const texts[] = {"", "set-up of worker 1", "set-up of worker 2", "set-up of worker 3",
                                        "set-up of worker 4"};
    if (failing.count(w.workerIndex)) throw KivCP::WrongType(texts[w.workerIndex]);
  }
  void onStart(ZovWorkerThread& w) override { note(true, w); }
};

struct WorkerSetUpInstalled {
  explicit WorkerSetUpInstalled(ZovWorkerFaultsI* f) { ZovSetWorkerFaults(f); }
  ~WorkerSetUpInstalled() { ZovSetWorkerFaults(nullptr); }
  WorkerSetUpInstalled(const WorkerSetUpInstalled&) = delete;
  WorkerSetUpInstalled& operator=(const WorkerSetUpInstalled&) = delete;
};

bool workerSetUpQueensHold(const std::vector<std::int64_t>& q) {
  for (std::size_t i = 0; i < q.size(); ++i)
    for (std::size_t j = i + 1; j < q.size(); ++j) {
      const std::int64_t d = static_cast<std::int64_t>(j - i);
      if (q[i] == q[j] || q[i] - q[j] == d || q[j] - q[i] == d) return false;
    }
  return true;
}

struct WorkerSetUp : ::testing::TestWithParam<KivInt> {
  KivEnv env;
  KivModel model{env};
  KivCP cp{env};
  std::vector<KivIntVar> queens = modelQueens(env, model, 6);
  WorkerSetUpFaults faults;
  WorkerSetUpInstalled installed{&faults};
  void SetUp() override {
    cp.getImpl()->extract(model.getImpl());
    cp.setParameterValue(WorkerSetUpParamLogVerbosity, WorkerSetUpQuiet);
    cp.setParameterValue(WorkerSetUpParamWorkers, 4);
    cp.getImpl()->restoreParameterValue(WorkerSetUpParamParallelMode, GetParam());
  }
  ~WorkerSetUp() override {
    cp.end();
    env.end();
  }
  void expectSolved() {
    ASSERT_TRUE(cp.solve());
    std::vector<std::int64_t> q;
    for (const KivIntVar& v : queens) q.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(v))));
    EXPECT_TRUE(workerSetUpQueensHold(q));
  }
};

TEST_P(WorkerSetUp, EveryWorkerBuildsItsSolverOnItsOwnThreadBeforeAnySearches) {
  expectSolved();
  std::vector<std::thread::id> setUpThread(5);
  std::size_t setUps = 0;
  bool started = false;
  for (const WorkerSetUpEvent& e : faults.events) {
    ASSERT_GE(e.worker, 1);
    ASSERT_LE(e.worker, 4);
    EXPECT_NE(e.thread, std::this_thread::get_id());
    if (!e.start) {
      EXPECT_FALSE(started) << "worker " << e.worker << " set up after a search started";
      setUpThread[static_cast<std::size_t>(e.worker)] = e.thread;
      ++setUps;
    } else {
      started = true;
      EXPECT_EQ(e.thread, setUpThread[static_cast<std::size_t>(e.worker)]);
    }
  }
  EXPECT_EQ(setUps, 4u);
  EXPECT_TRUE(started);
  std::set<std::thread::id> distinct(setUpThread.begin() + 1, setUpThread.end());
  EXPECT_EQ(distinct.size(), 4u);
}

TEST_P(WorkerSetUp, AFailedSetUpReachesTheCallerAndTheSolverSearchesAgain) {
  const struct {
    std::set<std::int64_t> failing;
    std::string message;
  } cases[] = {{{1}, "set-up of worker 1"},
               {{3}, "set-up of worker 3"},
               {{4}, "set-up of worker 4"},
               {{4, 2}, "set-up of worker 2"},
               {{1, 2, 3, 4}, "set-up of worker 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    faults.failing = c.failing;
    faults.events.clear();
    try {
      cp.solve();
      ADD_FAILURE() << "no exception";
    } catch (const KivCP::WrongType& e) {
      EXPECT_EQ(std::string(e.getMessage()), c.message);
    } catch (...) {
      ADD_FAILURE() << "another exception";
    }
    // Every worker tried its set-up and none searched.
    std::size_t setUps = 0;
    for (const WorkerSetUpEvent& e : faults.events) {
      EXPECT_FALSE(e.start);
      setUps += e.start ? 0 : 1;
    }
    EXPECT_EQ(setUps, 4u);
  }
  faults.failing.clear();
  expectSolved();
}

INSTANTIATE_TEST_SUITE_P(BothModes, WorkerSetUp, ::testing::Values(WorkerSetUpOpportunistic, WorkerSetUpSynchronized),
                         [](const ::testing::TestParamInfo<KivInt>& info) {
                           return info.param == WorkerSetUpOpportunistic ? std::string("Opportunistic")
                                                                         : std::string("Synchronized");
                         });

// The numbers of workers and the modes of the tests below.
struct WorkerSetUpCase {
  KivInt workers;
  KivInt mode;
};
constexpr WorkerSetUpCase WorkerSetUpCases[] = {{2, WorkerSetUpSynchronized},
                                                {4, WorkerSetUpSynchronized},
                                                {2, WorkerSetUpOpportunistic},
                                                {4, WorkerSetUpOpportunistic}};

// A branching object is extracted to a record of its own kind, not to a La object: the links that
// the workers' models take over leave it out, on 2 and 4 workers in both modes. The optimum is the
// enumeration's.
TEST(WorkerSetUpBranching, ABranchingObjectIsNoLinkOfTheWorkersModels) {
  std::int64_t best = std::numeric_limits<std::int64_t>::min();
  for (std::int64_t x = 0; x <= 4; ++x)
    for (std::int64_t y = -2; y <= 3; ++y)
      if (x + y <= 3) best = std::max(best, 2 * x + y);
  for (const WorkerSetUpCase& c : WorkerSetUpCases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, mode " << c.mode);
    KivEnv env;
    {
      const KivIntVar x(env, 0, 4, "x"), y(env, -2, 3, "y");
      KivModel model(env);
      model.add(x + y <= 3);
      KivIntVarArray vars(env, 0);
      vars.add(y);
      vars.add(x);
      model.add(KivConstraint(new (env) KivKSRToBranchI(env.getImpl(), vars.getImpl(), "branch")));
      model.add(KivMaximize(env, 2 * x + y));
      KivCP cp(env);
      cp.setParameterValue(WorkerSetUpParamLogVerbosity, WorkerSetUpQuiet);
      cp.setParameterValue(WorkerSetUpParamWorkers, c.workers);
      cp.setParameterValue(WorkerSetUpParamParallelMode, c.mode);
      cp.getImpl()->extract(model.getImpl());
      ASSERT_TRUE(cp.solve());
      EXPECT_EQ(static_cast<std::int64_t>(cp.getObjValue()), best);
      cp.end();
    }
    env.end();
  }
}

// Whether two presolved models hold the same objects at the same indexes: kinds, membership and
// the integer variables' bounds.
bool workerSetUpSameModels(const ZovLaModel& a, const ZovLaModel& b) {
  for (std::int64_t i = 0; i < std::max(a.getTableSize(), b.getTableSize()); ++i) {
    const ZovLaObject* x = i < a.getTableSize() ? a.getObject(i) : nullptr;
    const ZovLaObject* y = i < b.getTableSize() ? b.getObject(i) : nullptr;
    if (!x || !y) {
      if ((x && x->isAdded()) || (y && y->isAdded())) return false;
      continue;
    }
    if (x->getOpCode() != y->getOpCode() || x->isAdded() != y->isAdded()) return false;
    if (x->getOpCode() == ZovLaOp_IntVar) {
      const auto& u = static_cast<const ZovLaIntVar&>(*x);
      const auto& v = static_cast<const ZovLaIntVar&>(*y);
      if (u.getMin() != v.getMin() || u.getMax() != v.getMax()) return false;
    }
  }
  return true;
}

// What each worker's solver holds when its search starts (the elements its presolve eliminated and
// generated, and whether its presolved model is the master's).
struct WorkerSetUpPresolveRecorder final : ZovWorkerFaultsI {
  const KivCPI* master = nullptr;
  std::mutex lock;
  std::vector<std::int64_t> transformations;
  std::vector<bool> sameModel;
  void onStart(ZovWorkerThread& w) override {
    const KivCPI* solver = w.getSolver();
    const ZovLaPresolveStatistics* results = solver->getPresolveResults();
    const std::int64_t count = results ? results->getEliminated() + results->getGenerated() : -1;
    const bool same = solver->getPresolvedModel() && master->getPresolvedModel() &&
                      workerSetUpSameModels(*solver->getPresolvedModel(), *master->getPresolvedModel());
    std::lock_guard<std::mutex> guard(lock);
    transformations.push_back(count);
    sameModel.push_back(same);
  }
};

// The queens of 6 and two counts over one array, which presolve makes one distribute.
std::vector<KivIntVar> workerSetUpCountsModel(const KivEnv& env, const KivModel& model, std::vector<KivIntVar>& x,
                                              KivIntVar& w) {
  std::vector<KivIntVar> queens = modelQueens(env, model, 6);
  KivIntExprArray values(env, 0);
  for (int i = 0; i < 3; ++i) {
    x.emplace_back(env, 0, 3);
    values.add(x.back());
  }
  w = KivIntVar(env, 0, 1, "w");
  model.add(KivCount(values, 2) <= w);
  model.add(KivCount(values, 1) <= w);
  return queens;
}

// A worker's solver takes the model its master presolved, with the master's presolve figures, and
// does not presolve again: with presolve off on the worker's solver its model is still the
// master's presolved one.
TEST(WorkerSetUpPresolve, AWorkerTakesTheModelItsMasterPresolved) {
  KivEnv env;
  {
    KivModel model(env);
    std::vector<KivIntVar> x;
    KivIntVar w;
    workerSetUpCountsModel(env, model, x, w);
    KivCP master(env);
    master.setParameterValue(WorkerSetUpParamLogVerbosity, WorkerSetUpQuiet);
    master.getImpl()->extract(model.getImpl());
    const ZovLaPresolveStatistics* results = master.getImpl()->getPresolveResults();
    ASSERT_NE(results, nullptr);
    EXPECT_GT(results->getEliminated() + results->getGenerated(), 0);
    ASSERT_NE(master.getImpl()->getPresolvedModel(), master.getImpl()->getLaModel());
    KivEnv workerEnv;
    {
      KivCP worker(workerEnv);
      worker.setParameterValue(WorkerSetUpParamLogVerbosity, WorkerSetUpQuiet);
      worker.setParameterValue(WorkerSetUpParamPresolve, 0);
      worker.getImpl()->installModelCopy(*master.getImpl());
      const ZovLaPresolveStatistics* own = worker.getImpl()->getPresolveResults();
      ASSERT_NE(own, nullptr);
      EXPECT_EQ(own->getEliminated(), results->getEliminated());
      EXPECT_EQ(own->getGenerated(), results->getGenerated());
      ASSERT_NE(worker.getImpl()->getPresolvedModel(), nullptr);
      EXPECT_TRUE(
          workerSetUpSameModels(*worker.getImpl()->getPresolvedModel(), *master.getImpl()->getPresolvedModel()));
      worker.end();
    }
    workerEnv.end();
    master.end();
  }
  env.end();
}

// The workers search the model their master presolved: on 2 and 4 workers in both modes, each
// worker's presolved model and figures are the master's, and the solution holds (no two queens
// attack each other, at most w of the three values are 1 and at most w are 2).
TEST(WorkerSetUpPresolve, EveryWorkerSearchesTheModelItsMasterPresolved) {
  for (const WorkerSetUpCase& c : WorkerSetUpCases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, mode " << c.mode);
    KivEnv env;
    {
      KivModel model(env);
      std::vector<KivIntVar> x;
      KivIntVar w;
      const std::vector<KivIntVar> queens = workerSetUpCountsModel(env, model, x, w);
      KivCP cp(env);
      cp.setParameterValue(WorkerSetUpParamLogVerbosity, WorkerSetUpQuiet);
      cp.setParameterValue(WorkerSetUpParamWorkers, c.workers);
      cp.setParameterValue(WorkerSetUpParamParallelMode, c.mode);
      cp.getImpl()->extract(model.getImpl());
      const ZovLaPresolveStatistics* results = cp.getImpl()->getPresolveResults();
      const std::int64_t transformations = results ? results->getEliminated() + results->getGenerated() : -1;
      EXPECT_GT(transformations, 0);
      WorkerSetUpPresolveRecorder recorder;
      recorder.master = cp.getImpl();
      bool found;
      {
        WorkerSetUpInstalled installed{&recorder};
        found = cp.solve();
      }
      EXPECT_TRUE(found);
      EXPECT_EQ(recorder.transformations.size(), static_cast<std::size_t>(c.workers));
      for (std::size_t i = 0; i < recorder.transformations.size(); ++i) {
        EXPECT_EQ(recorder.transformations[i], transformations);
        EXPECT_TRUE(recorder.sameModel[i]);
      }
      if (found) {
        std::vector<std::int64_t> q;
        for (const KivIntVar& v : queens) q.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(v))));
        EXPECT_TRUE(workerSetUpQueensHold(q));
        std::int64_t ones = 0, twos = 0;
        for (const KivIntVar& xi : x) {
          const auto v = static_cast<std::int64_t>(cp.getValue(KivNumVar(xi)));
          ones += v == 1;
          twos += v == 2;
        }
        const auto most = static_cast<std::int64_t>(cp.getValue(KivNumVar(w)));
        EXPECT_LE(ones, most);
        EXPECT_LE(twos, most);
      }
      cp.end();
    }
    env.end();
  }
}

// Every worker starts from the master's values of all parameters, the internal ones included, on 2
// and 4 workers in both modes: the values the caller set on the master (internal integer and float
// parameters, a visible one) are each worker's when its search starts, and the solution holds.
struct WorkerSetUpParameterRecorder final : ZovWorkerFaultsI {
  std::mutex lock;
  std::vector<KivInt> ids;
  std::vector<std::vector<double>> values;
  void onStart(ZovWorkerThread& w) override {
    std::vector<double> seen;
    for (KivInt id : ids) seen.push_back(ZovParameterValue(w.getSolver(), id));
    std::lock_guard<std::mutex> guard(lock);
    values.push_back(seen);
  }
};

TEST(WorkerSetUpParameters, EveryWorkerStartsFromTheMastersValuesInternalOnesIncluded) {
  const struct {
    KivInt id;
    double value;
    const char* name;
  } settings[] = {{1064, 0, "RandomizeStrategies (internal)"},
                  {1074, 7, "RestartGoalEvaporationLimit (internal)"},
                  {1127, 1000.5, "RestartNoGoodsPurgeLimitFactor (internal float)"},
                  {15, 77, "RestartFailLimit"}};
  for (const WorkerSetUpCase& c : WorkerSetUpCases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, mode " << c.mode);
    KivEnv env;
    {
      KivModel model(env);
      const std::vector<KivIntVar> queens = modelQueens(env, model, 8);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      cp.setParameterValue(WorkerSetUpParamLogVerbosity, WorkerSetUpQuiet);
      cp.setParameterValue(WorkerSetUpParamWorkers, c.workers);
      cp.getImpl()->restoreParameterValue(WorkerSetUpParamParallelMode, c.mode);
      WorkerSetUpParameterRecorder recorder;
      for (const auto& p : settings) {
        ASSERT_NE(ZovParameterValue(cp.getImpl(), p.id), p.value) << p.name << " is set to its default";
        cp.getImpl()->setParameter(p.id, p.value, true);
        recorder.ids.push_back(p.id);
      }
      bool found;
      {
        WorkerSetUpInstalled installed{&recorder};
        found = cp.solve();
      }
      EXPECT_TRUE(found);
      ASSERT_EQ(recorder.values.size(), static_cast<std::size_t>(c.workers));
      for (const std::vector<double>& seen : recorder.values)
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], settings[i].value) << settings[i].name;
      if (found) {
        std::vector<std::int64_t> q;
        for (const KivIntVar& v : queens) q.push_back(static_cast<std::int64_t>(cp.getValue(KivNumVar(v))));
        EXPECT_TRUE(workerSetUpQueensHold(q));
      }
      cp.end();
    }
    env.end();
  }
}

}  // namespace
