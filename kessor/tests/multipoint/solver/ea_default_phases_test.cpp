// The multi-point search type evolves solutions over the phases of the default search: the
// decision variables, intervals and sequences of the model when the caller gives no phase, the
// phases given to solve(phases) or to setSearchPhases otherwise. On an integer model, a model of
// intervals only and a model with sequences, the evolutionary solver is current at every reported
// solution, and the solutions are checked against enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "kiv/modelling.h"
#include "kiv/scheduling/interval_arrays.h"
#include "kiv/scheduling/sequence_var.h"
#include "search/job_shop_enumeration.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/worker_faults.h"
#include "zovp/searchphase/search_api.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"

namespace {

// Where the search phases come from.
enum class EaPhasesFrom { None, SolveCall, SolverSetting };

const char* eaPhasesName(EaPhasesFrom from) {
  switch (from) {
    case EaPhasesFrom::None:
      return "no phases";
    case EaPhasesFrom::SolveCall:
      return "solve(phases)";
    case EaPhasesFrom::SolverSetting:
      return "setSearchPhases";
  }
  return "";
}

// What one search reported.
struct EaPhasesRun {
  std::vector<long> values;               // the objective of every reported solution
  std::vector<std::int64_t> generations;  // the EA solver's generation at every reported solution
  bool eaCurrentAtEverySolution = true;
  bool optimal = false;
};

const std::vector<int> eaKnapsackWeight = {4, 7, 3, 9, 5, 6, 2, 8};
const std::vector<int> eaKnapsackValue = {6, 9, 4, 12, 7, 8, 2, 10};
constexpr int eaKnapsackCapacity = 20;

std::string eaKnapsackText() {
  std::string w, v;
  for (std::size_t i = 0; i < eaKnapsackWeight.size(); ++i) {
    w += (i ? "," : "") + std::to_string(eaKnapsackWeight[i]);
    v += (i ? "," : "") + std::to_string(eaKnapsackValue[i]);
  }
  return "using CP;\nrange I = 0..7;\nint w[I] = [" + w + "];\nint v[I] = [" + v +
         "];\ndvar int take[I] in 0..1;\nmaximize sum(i in I) v[i] * take[i];\n"
         "subject to {\n  sum(i in I) w[i] * take[i] <= " +
         std::to_string(eaKnapsackCapacity) + ";\n}\n";
}

int eaKnapsackOptimum() {
  int best = 0;
  for (unsigned set = 0; set < (1u << eaKnapsackWeight.size()); ++set) {
    int w = 0, v = 0;
    for (std::size_t i = 0; i < eaKnapsackWeight.size(); ++i)
      if (set & (1u << i)) {
        w += eaKnapsackWeight[i];
        v += eaKnapsackValue[i];
      }
    if (w <= eaKnapsackCapacity) best = std::max(best, v);
  }
  return best;
}

// Four tasks on a resource of capacity 3 (no sequence in the model).
const std::vector<int> eaTaskSize = {3, 2, 4, 2};
const std::vector<int> eaTaskHeight = {2, 1, 2, 2};
constexpr int eaTaskHorizon = 12;
constexpr int eaTaskCapacity = 3;

std::string eaTasksText() {
  return "using CP;\nrange T = 0..3;\nint d[T] = [3,2,4,2];\nint h[T] = [2,1,2,2];\n"
         "dvar interval a[t in T] in 0..12 size d[t];\n"
         "cumulFunction use = sum(t in T) pulse(a[t], h[t]);\n"
         "minimize max(t in T) endOf(a[t]);\nsubject to {\n  use <= 3;\n}\n";
}

bool eaTasksFit(const std::vector<int>& start) {
  for (int t = 0; t < eaTaskHorizon; ++t) {
    int load = 0;
    for (std::size_t k = 0; k < start.size(); ++k)
      if (start[k] <= t && t < start[k] + eaTaskSize[k]) load += eaTaskHeight[k];
    if (load > eaTaskCapacity) return false;
  }
  return true;
}

// The least makespan over every start time of every task.
int eaTasksOptimum() {
  int best = eaTaskHorizon + 1;
  std::vector<int> start(eaTaskSize.size(), 0);
  for (;;) {
    int end = 0;
    bool inside = true;
    for (std::size_t k = 0; k < start.size(); ++k) {
      end = std::max(end, start[k] + eaTaskSize[k]);
      inside = inside && start[k] + eaTaskSize[k] <= eaTaskHorizon;
    }
    if (inside && end < best && eaTasksFit(start)) best = end;
    std::size_t k = 0;
    while (k < start.size() && ++start[k] > eaTaskHorizon) start[k++] = 0;
    if (k == start.size()) break;
  }
  return best;
}

class MultipointDefaultPhasesTest : public QelModelTest {
protected:
  // The extracted modelling variables of a type, in the order of their identities.
  template <class Variable>
  std::vector<Variable*> extracted() {
    std::vector<Variable*> out;
    const KivEnvIdTable* ids = env_.getImpl()->getIdTable();
    for (KivInt id = 0; id < ids->getHighWater(); ++id)
      if (auto* x = dynamic_cast<Variable*>(ids->get(id)); x && solver().getImpl()->isExtracted(x)) out.push_back(x);
    return out;
  }

  void configure(int seed) {
    solver().setParameterValue(ZovParamSearchType, ZovMultiPoint);
    solver().setParameterValue(ZovParamRandomSeed, seed);
    solver().setParameterValue(ZovParamFailLimit, 4000);
    if (parallel.workers == 1) return;
    solver().setParameterValue(ZovParamWorkers, static_cast<double>(parallel.workers));
    solver().getImpl()->restoreParameterValue(ZovParamParallelMode, static_cast<double>(parallel.mode));
  }

  // The workers and the parallel mode of the next searches (0 synchronized, 1 opportunistic).
  struct {
    KivInt workers = 1, mode = 0;
  } parallel;

  // Searches with the phases from where asked; check() reads every reported solution and answers
  // its objective value.
  template <class Check>
  EaPhasesRun search(EaPhasesFrom from, const KivSearchPhaseArray& phases, Check check) {
    EaPhasesRun run;
    if (from == EaPhasesFrom::SolverSetting) solver().setSearchPhases(phases);
    if (from == EaPhasesFrom::SolveCall) {
      solver().startNewSearch(phases);
    } else {
      solver().startNewSearch();
    }
    while (solver().next()) {
      const KivKSREASolverI* ea = solver().getImpl()->getCurrentEASolver();
      run.eaCurrentAtEverySolution = run.eaCurrentAtEverySolution && ea != nullptr;
      run.generations.push_back(ea ? ea->generation : -1);
      run.values.push_back(check());
    }
    run.optimal = solver().getStatus() == KivAlgorithm::Optimal;
    solver().endSearch();
    return run;
  }

  // Improving values, the EA present at each solution, and the last value the optimum when proved.
  static void expectRun(const EaPhasesRun& run, long optimum, bool minimize) {
    ASSERT_FALSE(run.values.empty());
    EXPECT_TRUE(run.eaCurrentAtEverySolution);
    for (std::size_t i = 1; i < run.values.size(); ++i)
      EXPECT_TRUE(minimize ? run.values[i] < run.values[i - 1] : run.values[i] > run.values[i - 1]);
    EXPECT_TRUE(minimize ? run.values.back() >= optimum : run.values.back() <= optimum);
    if (run.optimal) {
      EXPECT_EQ(run.values.back(), optimum);
    }
  }

  EaPhasesRun knapsack(EaPhasesFrom from, int seed) {
    restart();
    configure(seed);
    extract(eaKnapsackText());
    const std::vector<KivNumVar> take = vars("take");
    KivIntVarArray x(KivEnv(env_.getImpl()), 0);
    for (const KivNumVar& v : take) x.add(KivIntVar(v.getImpl()));
    KivSearchPhaseArray phases(KivEnv(env_.getImpl()), 0);
    phases.add(KivSearchPhase(KivEnv(env_.getImpl()), x));
    return search(from, phases, [&] {
      long w = 0, v = 0;
      for (std::size_t i = 0; i < take.size(); ++i) {
        const auto t = static_cast<long>(solver().getValue(take[i]));
        w += t * eaKnapsackWeight[i];
        v += t * eaKnapsackValue[i];
      }
      EXPECT_LE(w, eaKnapsackCapacity);
      EXPECT_EQ(static_cast<long>(solver().getObjValue()), v);
      return v;
    });
  }

  EaPhasesRun tasks(EaPhasesFrom from, int seed) {
    restart();
    configure(seed);
    extract(eaTasksText());
    const std::vector<KivIntervalVarI*> a = extracted<KivIntervalVarI>();
    KivIntervalVarArray x(KivEnv(env_.getImpl()), 0);
    for (KivIntervalVarI* v : a) x.add(KivIntervalVar(v));
    KivSearchPhaseArray phases(KivEnv(env_.getImpl()), 0);
    phases.add(KivSearchPhase(KivEnv(env_.getImpl()), x));
    return search(from, phases, [&] {
      model_->clearCaches(false);
      auto* map = static_cast<KivMapI*>(model_->getElement("a")->asIntervalMap().getImpl());
      std::vector<int> start;
      long end = 0;
      for (KivInt t = 0; t < map->getSize(); ++t) {
        KivIntervalVar v(static_cast<KivIntervalVarI*>(map->getAtAbsoluteIndex(t).getPointer()));
        EXPECT_TRUE(solver()._isPresent(v));
        start.push_back(static_cast<int>(solver()._getStart(v)));
        EXPECT_EQ(solver()._getEnd(v) - solver()._getStart(v), eaTaskSize[static_cast<std::size_t>(t)]);
        end = std::max(end, static_cast<long>(solver()._getEnd(v)));
      }
      EXPECT_TRUE(eaTasksFit(start));
      EXPECT_EQ(static_cast<long>(solver().getObjValue()), end);
      return end;
    });
  }

  // A 3 x 3 job shop: intervals in machine sequences. The caller's phases are the sequences for
  // solve(phases) and the intervals for setSearchPhases.
  EaPhasesRun shop(const TestJobShop& s, EaPhasesFrom from, int seed) {
    restart();
    configure(seed);
    extract(testJobShopText(s));
    KivSearchPhaseArray phases(KivEnv(env_.getImpl()), 0);
    if (from == EaPhasesFrom::SolveCall) {
      KivIntervalSequenceVarArray q(KivEnv(env_.getImpl()), 0);
      for (KivIntervalSequenceVarI* v : extracted<KivIntervalSequenceVarI>()) q.add(KivIntervalSequenceVar(v));
      phases.add(KivSearchPhase(KivEnv(env_.getImpl()), q));
    } else {
      KivIntervalVarArray x(KivEnv(env_.getImpl()), 0);
      for (KivIntervalVarI* v : extracted<KivIntervalVarI>()) x.add(KivIntervalVar(v));
      phases.add(KivSearchPhase(KivEnv(env_.getImpl()), x));
    }
    return search(from, phases, [&] {
      const std::vector<std::pair<long, long>> rows = reportedIntervalRows("itvs");
      testExpectShopSchedule(s, std::numeric_limits<int>::max(), rows);
      long end = 0;
      for (const auto& r : rows) end = std::max(end, r.second);
      EXPECT_EQ(static_cast<long>(solver().getObjValue()), end);
      return end;
    });
  }
};

const EaPhasesFrom eaPhaseSources[] = {EaPhasesFrom::None, EaPhasesFrom::SolveCall, EaPhasesFrom::SolverSetting};

TEST_F(MultipointDefaultPhasesTest, IntegerModelEvolvesWithAndWithoutPhases) {
  const int optimum = eaKnapsackOptimum();
  for (EaPhasesFrom from : eaPhaseSources) {
    SCOPED_TRACE(eaPhasesName(from));
    expectRun(knapsack(from, 3), optimum, false);
  }
}

TEST_F(MultipointDefaultPhasesTest, IntervalModelEvolvesWithAndWithoutPhases) {
  const int optimum = eaTasksOptimum();
  for (EaPhasesFrom from : eaPhaseSources) {
    SCOPED_TRACE(eaPhasesName(from));
    expectRun(tasks(from, 3), optimum, true);
  }
}

TEST_F(MultipointDefaultPhasesTest, SequenceModelEvolvesWithAndWithoutPhases) {
  std::mt19937 rng(131);
  const TestJobShop s = testRandomJobShop(rng, 3, 3);
  const int optimum = testLeastMakespan(s);
  for (EaPhasesFrom from : eaPhaseSources) {
    SCOPED_TRACE(eaPhasesName(from));
    expectRun(shop(s, from, 3), optimum, true);
  }
}

// One worker with one seed: the same solutions at the same generations.
TEST_F(MultipointDefaultPhasesTest, SeededRunWithoutPhasesRepeats) {
  std::mt19937 rng(7);
  const TestJobShop s = testRandomJobShop(rng, 3, 3);
  const EaPhasesRun first = shop(s, EaPhasesFrom::None, 11);
  const EaPhasesRun second = shop(s, EaPhasesFrom::None, 11);
  EXPECT_EQ(first.values, second.values);
  EXPECT_EQ(first.generations, second.generations);
  const EaPhasesRun firstInts = knapsack(EaPhasesFrom::None, 11);
  const EaPhasesRun secondInts = knapsack(EaPhasesFrom::None, 11);
  EXPECT_EQ(firstInts.values, secondInts.values);
  EXPECT_EQ(firstInts.generations, secondInts.generations);
}

// Counts the solutions the workers of a parallel search find and those found while the worker's
// evolutionary solver is current.
struct EaPhasesWorkerWatch final : ZovWorkerFaultsI {
  std::atomic<int> solutions{0}, evolved{0};
  void afterSolution(ZovWorkerThread& w) override {
    ++solutions;
    if (w.getSolver()->getCurrentEASolver()) ++evolved;
  }
};

// Installed for the searches of one case, removed on every way out.
struct EaPhasesWorkerWatchInstalled {
  explicit EaPhasesWorkerWatchInstalled(ZovWorkerFaultsI* watch) { ZovSetWorkerFaults(watch); }
  ~EaPhasesWorkerWatchInstalled() { ZovSetWorkerFaults(nullptr); }
};

// On two and four workers, in both parallel modes, every worker evolves over its own encoding of
// the integer, interval and sequence models (the workers' encodings found none of the variables
// and the workers only ran the completion goal), and the solutions hold against enumeration.
TEST_F(MultipointDefaultPhasesTest, EveryWorkerEvolves) {
  std::mt19937 rng(131);
  const TestJobShop s = testRandomJobShop(rng, 3, 3);
  for (KivInt workers : {2, 4})
    for (KivInt mode : {0, 1})
      for (int model = 0; model < 3; ++model) {
        SCOPED_TRACE(testing::Message() << "workers " << workers << " mode " << mode << " model " << model);
        EaPhasesWorkerWatch watch;
        const EaPhasesWorkerWatchInstalled installed(&watch);
        parallel = {workers, mode};
        const EaPhasesRun run = model == 0   ? knapsack(EaPhasesFrom::None, 3)
                                : model == 1 ? tasks(EaPhasesFrom::None, 3)
                                             : shop(s, EaPhasesFrom::None, 3);
        EaPhasesRun values = run;
        values.eaCurrentAtEverySolution = true;  // the master runs no evolutionary solver itself
        expectRun(values,
                  model == 0   ? eaKnapsackOptimum()
                  : model == 1 ? eaTasksOptimum()
                               : testLeastMakespan(s),
                  model != 0);
        EXPECT_GT(watch.solutions.load(), 0);
        EXPECT_EQ(watch.evolved.load(), watch.solutions.load());
      }
}

}  // namespace
