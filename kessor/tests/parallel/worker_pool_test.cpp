// The workers' platform threads serve solve after solve: many solves in a row on one solver and on
// new ones, every order of ending a search, its solver and its environment, and solvers searching on
// several threads at once; each solution checked against the model's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "../modelling_search_models.h"
#include "kiv/modelling.h"
#include "zovp/parallel/thread.h"
#include "zovp/solver/solver.h"

namespace {

constexpr KivInt WorkerPoolParamLogVerbosity = 11;
constexpr KivInt WorkerPoolParamWorkers = 25;
constexpr KivInt WorkerPoolParamParallelMode = 70;
constexpr KivInt WorkerPoolParamSynchronizationTicks = 71;
constexpr KivNum WorkerPoolQuiet = 20;

// Whether the queens (one a column, their rows as values) attack no other.
bool workerPoolQueensHold(const std::vector<KivInt>& q) {
  for (std::size_t i = 0; i < q.size(); ++i)
    for (std::size_t j = i + 1; j < q.size(); ++j) {
      const auto d = static_cast<KivInt>(j - i);
      if (q[i] == q[j] || q[j] - q[i] == d || q[i] - q[j] == d) return false;
    }
  return true;
}

std::vector<KivInt> workerPoolValues(KivCP& cp, const std::vector<KivIntVar>& q) {
  std::vector<KivInt> values;
  for (const KivIntVar& v : q) values.push_back(static_cast<KivInt>(cp.getValue(KivNumVar(v))));
  return values;
}

void workerPoolSetUp(KivCP& cp, KivInt workers, KivNum mode) {
  cp.setParameterValue(WorkerPoolParamLogVerbosity, WorkerPoolQuiet);
  cp.setParameterValue(WorkerPoolParamWorkers, workers);
  cp.setParameterValue(WorkerPoolParamParallelMode, mode);
}

TEST(WorkerPool, ManySolvesInARowOnOneSolverAndOnNewSolversEachFindASolution) {
  for (KivNum mode : {-1.0, 1.0}) {
    KivEnv env;
    KivModel model(env);
    const std::vector<KivIntVar> q = modelQueens(env, model, 8);
    KivCP cp(env);
    cp.getImpl()->extract(model.getImpl());
    workerPoolSetUp(cp, 4, mode);
    for (int k = 0; k < 4; ++k) {
      ASSERT_TRUE(cp.solve()) << mode << " " << k;
      EXPECT_TRUE(workerPoolQueensHold(workerPoolValues(cp, q))) << mode << " " << k;
      EXPECT_EQ(cp.getImpl()->getParallelStrategy(), nullptr);
    }
    for (int k = 0; k < 2; ++k) {
      KivCP other(env);
      other.getImpl()->extract(model.getImpl());
      workerPoolSetUp(other, 3, mode);
      ASSERT_TRUE(other.solve()) << mode << " " << k;
      EXPECT_TRUE(workerPoolQueensHold(workerPoolValues(other, q))) << mode << " " << k;
      other.end();
    }
    cp.end();
    env.end();
  }
}

// Where a case leaves its search, and what it ends first.
enum class WorkerPoolEnding {
  SolveThenSolver,       // solve; the solver, then the environment
  SolveThenEnvironment,  // solve; the environment alone, which ends the solver
  LeftThenSolver,        // first solution of a search, not ended; the solver, then the environment
  LeftThenEnvironment,   // first solution of a search, not ended; the environment alone
  EndedSearchResolved,   // search ended after its first solution, then solved again; both ended
};

TEST(WorkerPool, EveryOrderOfEndingTheSearchTheSolverAndTheEnvironmentStopsTheWorkers) {
  const WorkerPoolEnding endings[] = {WorkerPoolEnding::SolveThenSolver, WorkerPoolEnding::SolveThenEnvironment,
                                      WorkerPoolEnding::LeftThenSolver, WorkerPoolEnding::LeftThenEnvironment,
                                      WorkerPoolEnding::EndedSearchResolved};
  for (KivNum mode : {-1.0, 1.0})
    for (WorkerPoolEnding ending : endings) {
      const int c = static_cast<int>(ending);
      // A search left early is an optimisation's: its workers still search for better rulers.
      const bool left = ending == WorkerPoolEnding::LeftThenSolver || ending == WorkerPoolEnding::LeftThenEnvironment;
      KivEnv env;
      KivModel model(env);
      const std::vector<KivIntVar> q = left ? modelGolomb(env, model, 7) : modelQueens(env, model, 8);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      workerPoolSetUp(cp, 4, mode);
      if (left) {
        // Rendez-vous every few branches: the first ruler reaches the master soon.
        cp.setParameterValue(WorkerPoolParamSynchronizationTicks, 20);
        cp.startNewSearch();
        ASSERT_TRUE(cp.next()) << mode << " " << c;
        EXPECT_NE(cp.getImpl()->getParallelStrategy(), nullptr);
        EXPECT_TRUE(isGolombRuler(workerPoolValues(cp, q))) << mode << " " << c;
      } else if (ending == WorkerPoolEnding::EndedSearchResolved) {
        cp.startNewSearch();
        ASSERT_TRUE(cp.next()) << mode << " " << c;
        EXPECT_TRUE(workerPoolQueensHold(workerPoolValues(cp, q))) << mode << " " << c;
      } else {
        ASSERT_TRUE(cp.solve()) << mode << " " << c;
        EXPECT_TRUE(workerPoolQueensHold(workerPoolValues(cp, q))) << mode << " " << c;
      }
      if (ending == WorkerPoolEnding::EndedSearchResolved) {
        cp.endSearch();
        EXPECT_EQ(cp.getImpl()->getParallelStrategy(), nullptr);
        ASSERT_TRUE(cp.solve()) << mode << " " << c;
        EXPECT_TRUE(workerPoolQueensHold(workerPoolValues(cp, q))) << mode << " " << c;
      }
      if (ending != WorkerPoolEnding::SolveThenEnvironment && ending != WorkerPoolEnding::LeftThenEnvironment) cp.end();
      env.end();
    }
}

TEST(WorkerPool, SolversOnSeveralThreadsAtOnceEachFindTheirSolutions) {
  constexpr int Threads = 3;
  std::vector<int> found(Threads, 0), valid(Threads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      KivEnv env;
      KivModel model(env);
      const std::vector<KivIntVar> q = modelQueens(env, model, 6 + t);
      KivCP cp(env);
      cp.getImpl()->extract(model.getImpl());
      workerPoolSetUp(cp, 3, t % 2 == 0 ? -1.0 : 1.0);
      for (int k = 0; k < 2; ++k)
        if (cp.solve()) {
          ++found[t];
          if (workerPoolQueensHold(workerPoolValues(cp, q))) ++valid[t];
        }
      cp.end();
      env.end();
      ZovReleaseCurrentThread();
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < Threads; ++t) {
    EXPECT_EQ(found[t], 2) << t;
    EXPECT_EQ(valid[t], 2) << t;
  }
}

}  // namespace
