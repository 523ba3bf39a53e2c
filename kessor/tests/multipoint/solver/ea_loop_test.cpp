// The run loop of the evolutionary search on a small model whose solutions the test enumerates:
// the loop's fields are set by hand (pools watched by a life monitor, hand-made birth and evolution
// goals, the default solution comparator as ranking), so that each decision of the loop can be
// checked on its own.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/modelling.h"
#include "multipoint/base/multipoint_test_support.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/pools/monitors.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/solver/ea_loop.h"
#include "zovp/multipoint/solver/ea_model.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var_goals.h"

namespace {

// x, y in [0, 3] with x + y >= 2, minimising 3x + 2y when asked.
struct EaLoopModel {
  KivEnv env;
  KivModel model{env};
  KivIntVar x{env, 0, 3, "x"};
  KivIntVar y{env, 0, 3, "y"};
  KivObjective objective;
  KivCP cp{env};
  KivCPI* solver = nullptr;

  explicit EaLoopModel(bool withObjective) {
    cp.setParameterValue(ZovParamWorkers, 1);
    cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
    model.add(x + y >= 2);
    if (withObjective) {
      objective = KivMinimize(env, 3 * x + 2 * y);
      model.add(objective);
    }
    solver = cp.getImpl();
    solver->extract(model.getImpl());
  }
  ~EaLoopModel() {
    cp.end();
    env.end();
  }
  EaLoopModel(const EaLoopModel&) = delete;
  EaLoopModel& operator=(const EaLoopModel&) = delete;

  static long value(long x, long y) { return 3 * x + 2 * y; }
  // The least value over every feasible assignment.
  static long optimum() {
    long best = std::numeric_limits<long>::max();
    for (long a = 0; a <= 3; ++a)
      for (long b = 0; b <= 3; ++b)
        if (a + b >= 2) best = std::min(best, value(a, b));
    return best;
  }

  ZovKSRIntVarI* engine(const KivIntVar& v) const {
    return solver->getConverter()->getIntVar(solver->getLaObject(v.getImpl()));
  }

  // A solution of (a, b) with its value and its multi-point record.
  KivSolutionI* solution(KivGenAlloc* m, long a, long b, bool feasible = true) {
    KivSolutionI* s = KivKSREASolutionDataI::makeSolution(m);
    KivSolution h(s);
    h.add(x);
    h.add(y);
    h.setValue(x, a);
    h.setValue(y, b);
    if (objective.getImpl()) {
      h.add(objective);
      h.setObjectiveValue(objective, static_cast<double>(value(a, b)));
    }
    KivKSREASolutionDataI::get(s)->feasible = feasible;
    return s;
  }

  // Runs the body as a goal of a search of the solver; true when the goal it returns succeeded.
  bool run(const std::function<ZovKSRGoalI*()>& body) {
    ZovManagerI* m = solver->getManager();
    return m->solve(ZovMakeActionGoal(m, "EaLoopTestBody", [&body](ZovManagerI*) { return body(); }), true);
  }
};

// The evolutionary solver of a run with its pools, on a counting allocator.
struct EaLoopRig {
  EaLoopModel& model;
  MpCountingAlloc alloc;
  KivKSREASolverI* ea = nullptr;

  explicit EaLoopRig(EaLoopModel& model, const std::function<void(KivKSREASettings&)>& adjust = {}) : model(model) {
    KivKSREASettings settings(&alloc);
    settings.cp = model.solver;
    settings.populationSize = 4;
    if (adjust) adjust(settings);
    ea = new (&alloc) KivKSREASolverI(&alloc, settings);
    ea->lifeMonitor = new (&alloc) KivKSRSolutionLifeMonitorI(&alloc, "KivKSRSolutionLifeMonitor");
    for (KivKSRSolutionPoolI** pool :
         {&ea->population, &ea->archive, &ea->acceptable, &ea->bestSolutions, &ea->previousBestSolutions, &ea->parents,
          &ea->deads, &ea->partialSolutions, &ea->synthesize, &ea->birthingPool})
      *pool = static_cast<KivKSRSolutionPoolI*>(ea->lifeMonitor->makePool(&alloc, nullptr).getImpl());
    ea->ranking = static_cast<KivKSRComparatorI<KivSolution>*>(
        const_cast<KivKSRAnyComparatorI*>(ea->population->getDefaultComparator()));
    ea->objectiveOpen = model.solver->getObjective() ? 1 : 0;
    ea->generation = -1;
    ea->restartCount = -1;
    ea->restart();
  }
  ~EaLoopRig() {
    delete ea;
    EXPECT_EQ(alloc.held, 0);
  }
  EaLoopRig(const EaLoopRig&) = delete;
  EaLoopRig& operator=(const EaLoopRig&) = delete;

  KivSolutionI* solution(long a, long b, bool feasible = true) { return model.solution(&alloc, a, b, feasible); }
  void fill(KivKSRSolutionPoolI* pool, int n) {
    for (int i = 0; i < n; ++i) pool->add(KivSolution(solution(3, 3)));
  }
};

// A search limit reached once the evolutionary solver has begun the given generation.
class EaLoopTestLimit : public ZovKSRSearchLimitI {
public:
  EaLoopTestLimit(ZovManagerI* m, const KivKSREASolverI* ea, std::int64_t generation)
      : ZovKSRSearchLimitI(m), ea_(ea), generation_(generation) {
    setActive(true);
  }
  bool isBoundReached() override { return ea_->generation >= generation_; }

private:
  const KivKSREASolverI* ea_;
  std::int64_t generation_;
};

ZovKSRGoalI* eaLoopCounting(ZovManagerI* m, int* count, bool succeed) {
  return ZovMakeActionGoal(m, "EaLoopTestCount", [count, succeed](ZovManagerI* mm) -> ZovKSRGoalI* {
    ++*count;
    if (!succeed) mm->fail();
    return nullptr;
  });
}

std::string eaLoopText(const ZovKSRGoalI* goal) {
  std::ostringstream os;
  os << *goal;
  return os.str();
}

TEST(MultipointEaLoopTest, GoalsDisplayTheirClassNamesWithoutTheTrailingI) {
  EaLoopModel model(true);
  EaLoopRig rig(model);
  KivCPI* cp = model.solver;
  ZovManagerI* m = cp->getManager();
  const std::vector<std::pair<ZovKSRGoalI*, std::string>> goals = {
      {ZovDefaultEAGoal(cp, nullptr), "ZovDefaultEAGoal"},
      {ZovsSetTimeNetPositiveCycleDetection(cp, 1), "ZovsSetTimeNetPositiveCycleDetection"},
      {ZovKSREASolverGoal(cp, rig.ea), "ZovKSREASolverGoal"},
      {ZovKSREASolverNextGeneration(cp, rig.ea), "ZovKSREASolverNextGeneration"},
      {ZovKSREASolverContinueLoop(cp, rig.ea, ZovGoalTrue(m)), "ZovKSREASolverContinueLoop"},
      {ZovKSREASolverRestoreBestSolution(cp, rig.ea), "ZovKSREASolverRestoreBestSolution"},
      {ZovKSREASolverImproveOn(cp, rig.ea), "ZovKSREASolverImproveOn"},
      {ZovKSREASolverUnlessInitializing(cp, rig.ea, nullptr), "ZovKSREASolverUnlessInitializing"},
      {ZovEASolverSetOptFilterActive(cp, 0), "ZovEASolverSetOptFilterActive"},
      {ZovKSREASolverStartEvolution(cp, rig.ea), "ZovKSREASolverStartEvolution"},
      {ZovEARestoreStartingPoint(cp), "ZovEARestoreStartingPoint"},
      {ZovFirstSolutionThenEA(cp, ZovGoalTrue(m), nullptr), "ZovFirstSolutionThenEA"},
      {ZovEAStoreFirstSolution(cp, nullptr), "ZovEAStoreFirstSolution"},
      {ZovInvokeEA(cp, nullptr), "ZovInvokeEA"},
      {ZovEvaluatedGoal(cp, {ZovGoalTrue(m)}, nullptr), "ZovEvaluatedGoal"},
  };
  for (const auto& [goal, name] : goals) EXPECT_EQ(eaLoopText(goal), name);
}

// The generation numbering starts at 0: a limit of n stops after the generation numbered n, and
// the stop restores the best solution on the engine.
TEST(MultipointEaLoopTest, GenerationLimitStopsAfterTheGenerationNumberedByIt) {
  for (std::int64_t limit : {std::int64_t{0}, std::int64_t{1}, std::int64_t{5}, std::int64_t{12}}) {
    SCOPED_TRACE(limit);
    EaLoopModel model(true);
    EaLoopRig rig(model, [limit](KivKSREASettings& s) { s.maxGenerations = limit; });
    ZovManagerI* m = model.solver->getManager();
    int births = 0;
    rig.ea->birthGoal = eaLoopCounting(m, &births, false);
    // A best solution that is not optimal: only the limit stops the loop.
    rig.ea->bestSolutions->add(KivSolution(rig.solution(3, 1)));
    std::int64_t x = -1, y = -1;
    const bool found = model.run([&] {
      return ZovAnd(ZovKSREASolverGoal(model.solver, rig.ea), ZovMakeActionGoal(m, "EaLoopTestRead", [&](ZovManagerI*) {
                      x = model.engine(model.x)->getValue();
                      y = model.engine(model.y)->getValue();
                      return static_cast<ZovKSRGoalI*>(nullptr);
                    }));
    });
    EXPECT_TRUE(found);
    EXPECT_EQ(births, limit + 1);
    EXPECT_EQ(rig.ea->generation, limit);
    EXPECT_EQ(rig.ea->initializing, 1);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 1);
  }
}

// Without a best solution the stop has nothing to report: the loop's goal fails.
TEST(MultipointEaLoopTest, StopWithoutBestSolutionFails) {
  EaLoopModel model(false);
  EaLoopRig rig(model, [](KivKSREASettings& s) { s.maxGenerations = 2; });
  int births = 0;
  rig.ea->birthGoal = eaLoopCounting(model.solver->getManager(), &births, false);
  EXPECT_FALSE(model.run([&] { return ZovKSREASolverGoal(model.solver, rig.ea); }));
  EXPECT_EQ(births, 3);
}

// A generation's births: the first child joins the population, a later one replaces the last
// member only when it ranks before it; an evolving generation runs the evolution goal instead.
TEST(MultipointEaLoopTest, BirthsWhileInitializingAndEvolutionOnceThePopulationIsFull) {
  EaLoopModel model(true);
  EaLoopRig rig(model, [](KivKSREASettings& s) { s.birthsPerGeneration = 3; });
  ZovManagerI* m = model.solver->getManager();
  const std::vector<std::pair<long, long>> children = {{3, 3}, {1, 1}, {2, 2}};
  std::size_t next = 0;
  rig.ea->birthGoal = ZovMakeActionGoal(m, "EaLoopTestBirth", [&](ZovManagerI*) -> ZovKSRGoalI* {
    rig.ea->birthingPool->clear();
    const auto [a, b] = children.at(next++);
    rig.ea->birthingPool->add(KivSolution(rig.solution(a, b)));
    return nullptr;
  });
  int evolutions = 0;
  rig.ea->evolutionGoal = eaLoopCounting(m, &evolutions, true);
  ASSERT_TRUE(model.run([&] {
    EXPECT_TRUE(rig.ea->nextGeneration());
    return nullptr;
  }));
  EXPECT_EQ(next, 3u);
  ASSERT_EQ(rig.ea->population->getSize(), 1);
  EXPECT_EQ(rig.ea->population->getSolution(0).getValue(KivNumVar(model.x)), 1);
  EXPECT_EQ(rig.ea->generation, 0);
  EXPECT_EQ(rig.ea->initializing, 1);
  EXPECT_EQ(evolutions, 0);

  rig.fill(rig.ea->population, 3);
  ASSERT_TRUE(model.run([&] {
    EXPECT_TRUE(rig.ea->nextGeneration());
    return nullptr;
  }));
  EXPECT_EQ(evolutions, 1);
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(rig.ea->initializing, 0);
  EXPECT_EQ(rig.ea->generation, 1);
  EXPECT_EQ(rig.ea->generationsSinceImprovement, 1);
}

// A restart removes the share of the working pool from its second call in the loop on (the first
// call ends the assembly); counters since the restart start again.
TEST(MultipointEaLoopTest, RestartRemovesTheShareOfTheWorkingPool) {
  struct Case {
    double percentage;
    int size;
    bool pareto;
    int left;
  };
  const std::vector<Case> cases = {{100, 8, false, 0}, {25, 8, false, 6},  {50, 5, false, 3}, {0, 5, false, 5},
                                   {99, 3, false, 1},  {150, 4, false, 0}, {25, 8, true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percentage << "% of " << c.size << (c.pareto ? " pareto" : ""));
    EaLoopModel model(true);
    EaLoopRig rig(model, [&c](KivKSREASettings& s) {
      s.restartPercentage = c.percentage;
      s.usePareto = c.pareto ? 1 : 0;
    });
    KivKSREASolverI* ea = rig.ea;
    KivKSRSolutionPoolI* working = c.pareto ? ea->archive : ea->population;
    EXPECT_EQ(ea->getWorkingPool(), working);
    rig.fill(working, c.size);
    if (c.pareto) rig.fill(ea->population, 2);
    ea->improvementsSinceRestart = 3;
    ea->newSolutionCount = 7;
    ea->generation = 9;
    ea->restart();  // the first restart of the loop keeps the pool
    EXPECT_EQ(ea->restartCount, 1);
    EXPECT_EQ(working->getSize(), c.size);
    EXPECT_EQ(ea->improvementsSinceRestart, 0);
    EXPECT_EQ(ea->newSolutionCount, 0);
    EXPECT_EQ(ea->generationAtRestart, 9);
    ea->restart();
    EXPECT_EQ(ea->restartCount, 2);
    EXPECT_EQ(working->getSize(), c.left);
    if (c.pareto) {
      EXPECT_EQ(ea->population->getSize(), 0);
    }
    // The removed solutions have gone with the life monitor's flush.
    EXPECT_EQ(ea->lifeMonitor->getDroppedPool()->getSize(), 0);
  }
}

// The stop and restart tests: a proven best, a found acceptable solution without objective,
// enough improvements, the generation limit.
TEST(MultipointEaLoopTest, StopAndRestartDecisions) {
  struct Case {
    const char* name;
    bool objective;
    long bestX, bestY;  // -1: no best solution
    bool acceptable;
    std::int64_t improvements, restartAfter;
    bool stop, restart;
  };
  const long opt = EaLoopModel::optimum();
  ASSERT_EQ(opt, 4);  // x = 0, y = 2
  const std::vector<Case> cases = {
      {"nothing yet", true, -1, -1, false, 0, 0, false, false},
      {"optimal best", true, 0, 2, false, 0, 0, true, true},
      {"best not optimal", true, 1, 1, false, 0, 0, false, false},
      {"acceptable with objective", true, 1, 1, true, 0, 0, false, false},
      {"acceptable without objective", false, 1, 1, true, 0, 0, false, true},
      {"no acceptable without objective", false, 1, 1, false, 0, 0, false, false},
      {"improvements reached", true, 1, 1, false, 2, 2, false, true},
      {"improvements short", true, 1, 1, false, 1, 2, false, false},
      {"improvements never", true, 1, 1, false, 5, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EaLoopModel model(c.objective);
    EaLoopRig rig(model, [&c](KivKSREASettings& s) { s.restartAfterImprovements = c.restartAfter; });
    if (c.bestX >= 0) rig.ea->bestSolutions->add(KivSolution(rig.solution(c.bestX, c.bestY)));
    if (c.acceptable) rig.ea->acceptable->add(KivSolution(rig.solution(1, 1)));
    rig.ea->improvementsSinceRestart = c.improvements;
    bool stop = false, restart = false;
    ASSERT_TRUE(model.run([&] {
      stop = rig.ea->mustStop();
      restart = rig.ea->mustRestart();
      return nullptr;
    }));
    EXPECT_EQ(stop, c.stop);
    EXPECT_EQ(restart, c.restart);
  }
}

// The best is proven optimal exactly when its value is the enumerated optimum, and only for a
// feasible solution of a model with an objective.
TEST(MultipointEaLoopTest, BestProvenOptimalAgainstEnumeration) {
  const long opt = EaLoopModel::optimum();
  for (long a = 0; a <= 3; ++a)
    for (long b = 0; b <= 3; ++b) {
      if (a + b < 2) continue;
      for (bool feasible : {true, false}) {
        SCOPED_TRACE(testing::Message() << a << " " << b << (feasible ? "" : " infeasible"));
        EaLoopModel model(true);
        EaLoopRig rig(model);
        rig.ea->bestSolutions->add(KivSolution(rig.solution(a, b, feasible)));
        bool proven = true;
        ASSERT_TRUE(model.run([&] {
          proven = rig.ea->isBestProvenOptimal();
          return nullptr;
        }));
        EXPECT_EQ(proven, feasible && EaLoopModel::value(a, b) == opt);
      }
    }
  EaLoopModel plain(false);
  EaLoopRig rig(plain);
  rig.ea->bestSolutions->add(KivSolution(rig.solution(0, 2)));
  bool proven = true;
  ASSERT_TRUE(plain.run([&] {
    proven = rig.ea->isBestProvenOptimal();
    return nullptr;
  }));
  EXPECT_FALSE(proven);
}

// After an improving generation the loop leaves a choice point: its first branch puts the best
// solution on the engine, its second goes on with the loop. A restart answers the same choice
// point after emptying the generation's pools; otherwise the loop goes on at once.
TEST(MultipointEaLoopTest, ContinueDecisionReportsTheBestThenLoops) {
  struct Case {
    const char* name;
    bool objective;
    bool improved;
    bool acceptable;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"improved", true, true, false, {"solution 1 2", "loop"}},
      {"not improved", true, false, false, {"loop"}},
      {"restart", false, false, true, {"solution 1 2", "loop"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EaLoopModel model(c.objective);
    EaLoopRig rig(model);
    KivKSREASolverI* ea = rig.ea;
    ZovManagerI* m = model.solver->getManager();
    ea->bestSolutions->add(KivSolution(rig.solution(1, 2)));
    if (c.acceptable) ea->acceptable->add(KivSolution(rig.solution(1, 2)));
    rig.fill(ea->deads, 2);
    rig.fill(ea->parents, 1);
    ea->improved = c.improved ? 1 : 0;
    ea->generation = 3;
    std::vector<std::string> events;
    ZovKSRGoalI* loop = ZovMakeActionGoal(m, "EaLoopTestLoop", [&](ZovManagerI*) -> ZovKSRGoalI* {
      events.push_back("loop");
      return nullptr;
    });
    ZovKSRGoalI* record = ZovMakeActionGoal(m, "EaLoopTestRecord", [&](ZovManagerI* mm) -> ZovKSRGoalI* {
      ZovKSRIntVarI* x = model.engine(model.x);
      ZovKSRIntVarI* y = model.engine(model.y);
      if (x->isFixed() && y->isFixed())
        events.push_back("solution " + std::to_string(x->getValue()) + " " + std::to_string(y->getValue()));
      mm->fail();  // back into the choice point
      return nullptr;
    });
    EXPECT_FALSE(model.run([&] { return ZovAnd(ZovKSREASolverContinueLoop(model.solver, ea, loop), record); }));
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(ea->deads->getSize(), c.acceptable ? 0 : 2);
    EXPECT_EQ(ea->parents->getSize(), c.acceptable ? 0 : 1);
    EXPECT_EQ(ea->restartCount, c.acceptable ? 1 : 0);
  }
}

// With no operator the evolution produces nothing; the search limit ends the loop. In Pareto mode
// the survivors of the full population pass to the archive.
TEST(MultipointEaLoopTest, LoopWithoutOperatorsEndsByTheSearchLimit) {
  for (std::int64_t pareto : {0, 1}) {
    SCOPED_TRACE(pareto);
    EaLoopModel model(true);
    EaLoopRig rig(model, [pareto](KivKSREASettings& s) { s.usePareto = pareto; });
    ZovManagerI* m = model.solver->getManager();
    rig.fill(rig.ea->population, 4);
    int evolutions = 0;
    rig.ea->evolutionGoal = eaLoopCounting(m, &evolutions, true);
    ZovKSRSearchLimitI* saved = m->getTopLimit();
    auto* limit = m->make<EaLoopTestLimit>(m, rig.ea, 15);
    m->setTopLimit(limit);
    const bool found = model.run([&] { return ZovKSREASolverGoal(model.solver, rig.ea); });
    m->setTopLimit(saved);
    const bool aborted = m->isAborting();
    m->clearAbort();
    EXPECT_FALSE(found);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(rig.ea->generation, 15);
    EXPECT_GE(evolutions, 15);
    EXPECT_EQ(rig.ea->getWorkingPool()->getSize(), 4);
    EXPECT_EQ(rig.ea->population->getSize(), pareto ? 0 : 4);
  }
}

// The improvement cut joins the cuts of the least feasible best solution, of the first solution
// when its probability says so, and of the last imported solution; it is empty while the
// population fills unless improvements are asked for then.
TEST(MultipointEaLoopTest, ImprovementCutOfTheBestFirstAndImportedSolutions) {
  struct Case {
    const char* name;
    std::int64_t improveDuringInit;
    bool initializing;
    long best;      // value of x in the best solution (y = 3), -1 for none
    long imported;  // same for the imported solution
    bool cut;       // a goal is made
  };
  const std::vector<Case> cases = {
      {"nothing", 1, false, -1, -1, false},           {"best", 1, false, 2, -1, true},
      {"best and imported", 1, false, 3, 1, true},    {"initializing", 0, true, 2, -1, false},
      {"initializing allowed", 1, true, 2, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EaLoopModel model(true);
    model.solver->setParameterValue(ZovParamMultiPointImproveDuringInit, static_cast<double>(c.improveDuringInit));
    EaLoopRig rig(model);
    rig.ea->initializing = c.initializing ? 1 : 0;
    if (c.best >= 0) rig.ea->bestSolutions->add(KivSolution(rig.solution(c.best, 3)));
    if (c.imported >= 0) rig.ea->synthesize->add(KivSolution(rig.solution(c.imported, 3)));
    long bound = std::numeric_limits<long>::max();
    for (long v : {c.best, c.imported})
      if (v >= 0) bound = std::min(bound, EaLoopModel::value(v, 3));
    // Every assignment that the cut admits is strictly better than the bound.
    std::vector<std::pair<long, long>> admitted;
    ZovManagerI* m = model.solver->getManager();
    ZovKSRIntVarI* vars[] = {model.engine(model.x), model.engine(model.y)};
    model.run([&] {
      ZovKSRGoalI* cut = rig.ea->makeImprovementGoal();
      EXPECT_EQ(cut != nullptr, c.cut);
      if (!cut) return static_cast<ZovKSRGoalI*>(nullptr);
      ZovKSRGoalI* all = ZovAnd(ZovKSRGenerate(ZovMakeIntVarArray(m, 2, vars)),
                                ZovMakeActionGoal(m, "EaLoopTestAdmit", [&](ZovManagerI* mm) -> ZovKSRGoalI* {
                                  admitted.emplace_back(vars[0]->getValue(), vars[1]->getValue());
                                  mm->fail();
                                  return nullptr;
                                }));
      return ZovAnd(cut, all);
    });
    if (!c.cut) continue;
    std::vector<std::pair<long, long>> expected;
    for (long a = 0; a <= 3; ++a)
      for (long b = 0; b <= 3; ++b)
        if (a + b >= 2 && EaLoopModel::value(a, b) < bound) expected.emplace_back(a, b);
    EXPECT_EQ(admitted, expected);
  }
}

}  // namespace
