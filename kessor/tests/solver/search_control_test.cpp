// Search control of the CP solver on La models installed into it: solution counts against
// enumeration, status codes, optimisation with replay, the lifecycle's refusals, the saved-state
// trace, limits and the failure status, clocks, values and stored solutions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kiv/operators.h"
#include "kiv/plugin.h"
#include "kiv/saved_domain.h"
#include "kiv/saved_vars.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/solution.h"
#include "kiv/solution_manager.h"
#include "search_support.h"
#include "zovp/presolve/transformer.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/engine_exceptions.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/tree_domain.h"
#include "zovp/vars/tree_saved_domain.h"

namespace {

// Lifts a limit: as a time limit it undoes an earlier limit of 0, and as an objective limit it
// does not stop a search of a model that has no objective.
constexpr double SearchControlInf = std::numeric_limits<double>::infinity();
constexpr KivInt SearchControlParamAutomaticReplay = 29;
// What getFailStatus answers once a limit has stopped a search. An exhausted tree gives 13 and a
// search still open gives 12.
constexpr KivInt FailStatusLimit = 14;

// ---- starting point ---------------------------------------------------------------------------------

TEST(SearchControl, TheStartingPointIsACopyHeldByTheDefaultSearch) {
  LaSolver h;
  h.free(2, 0, 3);
  h.install();
  KivIntVar x(h.env, 0, 3);
  // Two rounds, so the second call must replace the point that the first one left in the default
  // search.
  for (KivInt value : {2, 1}) {
    KivSolution point(h.env);
    point.add(x);
    point.setValue(x, value);
    h.cp.setStartingPoint(point);
    // The caller's solution ends before the default search's point is read, so the value read
    // below can only come from a copy that the search holds itself.
    point.end();
    KivSolution copy(const_cast<KivSolutionI*>(h.solver->getDefaultSearch()->getStartingPoint()));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(copy.getIntValue(x), value);
  }
  // Clearing leaves a null pointer in the default search, not an empty solution object.
  h.cp.clearStartingPoint();
  EXPECT_EQ(h.solver->getDefaultSearch()->getStartingPoint(), nullptr);
  EXPECT_EQ(messageOf<KivCP::EmptyHandle>([&] { h.cp.setStartingPoint(KivSolution()); }),
            "KivSolution is an empty handle");
  // With a valid point on an empty solver handle the message names KivCP; above, with an empty
  // point on a valid solver, it named KivSolution. The text tells which of the two handles was
  // empty.
  KivCP none;
  KivSolution point(h.env);
  EXPECT_EQ(messageOf<KivCP::EmptyHandle>([&] { none.setStartingPoint(point); }), "KivCP is an empty handle");
  EXPECT_EQ(messageOf<KivCP::EmptyHandle>([&] { none.clearStartingPoint(); }), "KivCP is an empty handle");
  point.end();
}

// ---- counts and status ------------------------------------------------------------------------------

TEST(SearchControl, QueensOfEightGiveTheEnumeratedNinetyTwoSolutionsOneByOne) {
  LaSolver h;
  h.queens(8);
  h.install();
  // Both searches below run this one goal object, so it must be possible to make its engine form
  // more than once.
  KivKSRGoalI* goal = h.generate();
  h.cp.startNewSearch(goal);
  std::int64_t count = 0;
  // Between two calls of next the engine stays at the solution just found, so the variables can be
  // read here. The following call backtracks from it.
  while (h.cp.next()) {
    for (std::size_t i = 0; i < h.vars.size(); ++i) ASSERT_TRUE(h.engine(i)->isFixed());
    ++count;
  }
  h.cp.endSearch();
  EXPECT_EQ(count, countQueens(8));
  EXPECT_EQ(count, 92);
  // The failure status is read after endSearch; as long as the search is open it is 12, even when
  // next has already returned false.
  EXPECT_EQ(h.solver->getFailStatus(), 13);  // the tree was exhausted
  // AutomaticReplay is on by default: the last solution is replayed, the status is feasible.
  EXPECT_EQ(h.cp.getStatus(), 1);
  // A second search over the same engine finds them all again.
  h.cp.startNewSearch(goal);
  count = 0;
  while (h.cp.next()) ++count;
  h.cp.endSearch();
  EXPECT_EQ(count, 92);
}

// A board of 3 has no solution and gives false with status 3, while boards of 1, 5 and 8 give true
// with status 1. The variables are checked only where a solution was found, because a failed solve
// promises no fixed values.
TEST(SearchControl, SolveReportsFeasibleWithFixedVariablesOrInfeasible) {
  struct Case {
    int n;
    bool found;
    KivInt status;
  };
  for (Case c : {Case{8, true, 1}, Case{3, false, 3}, Case{1, true, 1}, Case{5, true, 1}}) {
    SCOPED_TRACE(c.n);
    LaSolver h;
    h.queens(c.n);
    h.install();
    EXPECT_EQ(h.cp.solve(h.generate()), c.found);
    EXPECT_EQ(h.cp.getStatus(), c.status);
    if (c.found) {
      for (std::size_t i = 0; i < h.vars.size(); ++i) EXPECT_TRUE(h.engine(i)->isFixed());
    }
  }
}

// The search goes on after each solution until the optimum is proved, so at its end the engine has
// moved past the best ruler. Replay puts that ruler back, which is why status 2, the objective
// value and the marks can all be read afterwards.
TEST(SearchControl, GolombOfEightIsOptimalAtThirtyFourWithReplay) {
  LaSolver h;
  h.golomb(8);
  h.install();
  h.cp.setParameterValue(SearchControlParamAutomaticReplay, 1);
  ASSERT_TRUE(h.cp.solve(h.generate()));
  EXPECT_EQ(h.cp.getStatus(), 2);
  EXPECT_EQ(h.cp.getObjValue(), 34);
  // The marks of the best ruler are in force after the solve, with distinct differences.
  std::vector<std::int64_t> marks;
  for (std::size_t i = 0; i < h.vars.size(); ++i) {
    ASSERT_TRUE(h.engine(i)->isFixed());
    marks.push_back(h.engine(i)->getValue());
  }
  // The objective is the last mark, so the two must agree on 34.
  EXPECT_EQ(marks.back(), 34);
  std::set<std::int64_t> differences;
  for (std::size_t i = 0; i < marks.size(); ++i)
    for (std::size_t j = i + 1; j < marks.size(); ++j) differences.insert(marks[j] - marks[i]);
  // A set drops duplicates, so its size equals the number of pairs only if all differences are
  // distinct: 8 marks give 8 * 7 / 2 = 28 pairs.
  EXPECT_EQ(differences.size(), marks.size() * (marks.size() - 1) / 2);
}

// Without replay solve still returns true and the best value, 17, stays readable, but the status
// is 0 because no solution is put back into the engine at the end. Code that runs without replay
// must not take status 0 to mean that nothing was found.
TEST(SearchControl, OptimisationWithoutReplayFindsSolutionsButLeavesTheStatusUnknown) {
  LaSolver h;
  h.golomb(6);
  h.install();
  h.cp.setParameterValue(SearchControlParamAutomaticReplay, 0);
  EXPECT_TRUE(h.cp.solve(h.generate()));
  EXPECT_EQ(h.cp.getStatus(), 0);
  EXPECT_EQ(h.cp.getObjValue(), 17);
  EXPECT_EQ(h.solver->getSolutionCount() > 0, true);
}

// ---- lifecycle -----------------------------------------------------------------------------------------

TEST(SearchControl, LifecycleRefusalsCarryTheirTexts) {
  LaSolver h;
  h.queens(4);
  h.install();
  // The model is installed but no search has been started, so next has nothing to advance.
  EXPECT_EQ(messageOf<KivCP::WrongContext>([&] { h.cp.next(); }), "There is no active search");
  EXPECT_EQ(messageOf<KivCP::WrongContext>([&] { h.cp.solve(ZovGoalTrue(h.solver->getManager()), false); }),
            "You cannot call KivCP::solve here");
  EXPECT_EQ(messageOf<KivCP::WrongContext>([&] { h.cp.newSearch(ZovGoalTrue(h.solver->getManager())); }),
            "You cannot call KivCP::newSearch here");
  EXPECT_EQ(messageOf<KivCP::WrongContext>([&] { h.cp.add(h.solver->getManager()->getTrueConstraint()); }),
            "You cannot call KivCP::add here");
  // The sync log mode is fixed once a model is in the solver, so a test that wants the trace must
  // set it before install.
  EXPECT_EQ(messageOf<KivCP::WrongContext>([&] { h.solver->setInternalParameterValue(ZovParamSyncLog, 1); }),
            "You cannot change the sync log mode while a model is loaded in the solver");
  EXPECT_EQ(messageOf<KivCP::EmptyHandle>([&] { KivCP().solve(); }), "KivCP is an empty handle");
}

// The first search is left standing at a solution, without endSearch. The second count matches the
// full enumeration only if starting again first goes back to the root; a search that began below
// the old solution would miss some of the 4 boards.
TEST(SearchControl, StartingASecondSearchEndsTheFirstSilently) {
  LaSolver h;
  h.queens(6);
  h.install();
  h.cp.startNewSearch(h.generate());
  EXPECT_TRUE(h.cp.next());
  h.cp.startNewSearch(h.generate());
  std::int64_t count = 0;
  while (h.cp.next()) ++count;
  h.cp.endSearch();
  EXPECT_EQ(count, countQueens(6));
}

// A goal that runs a nested solve and a nested search of the true goal from inside the search.
class NestedGoal final : public KivKSRGoalI {
public:
  // The goal keeps its own solver handle but only a pointer to the caller's flag, so the flag must
  // live until the search is over.
  NestedGoal(KivEnvI* env, KivCP cp, bool* nestedFound) : KivKSRGoalI(env), cp_(cp), found_(nestedFound) {}
  // The modelling goal is only a recipe: the solver calls this to obtain the engine goal that it
  // runs. The engine goal is made on the manager that is passed in.
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override {
    struct Run final : ZovKSRGoalI {
      Run(ZovManagerI* m, KivCP cp, bool* found) : ZovKSRGoalI(m), cp(cp), found(found) {}
      // The second argument true marks the solve as nested and lets it run while the outer search
      // is active. The goals are made on the engine goal's own manager_.
      ZovKSRGoalI* execute() override {
        *found = cp.solve(ZovGoalTrue(manager_), true);
        // A nested search is driven by hand: it is made, advanced with next and closed with end
        // before control goes back to the outer search.
        ZovKSRSearchI* s = cp.newSearch(ZovGoalTrue(manager_));
        *found = *found && s->next();
        s->end();
        // Returning null means that no goal is left to run, so this branch of the outer search
        // succeeds.
        return nullptr;
      }
      KivCP cp;
      bool* found;
    };
    return manager->make<Run>(manager, cp_, found_);
  }

private:
  KivCP cp_;
  bool* found_;
};

TEST(SearchControl, NestedSolveAndSearchRunFromInsideAGoal) {
  LaSolver h;
  h.queens(4);
  h.install();
  // Starts as false, so a goal that was not executed at all would be noticed too.
  bool nested = false;
  // The goal labels no variable, so this solve succeeds as soon as the goal is done, without
  // fixing the queens.
  EXPECT_TRUE(h.cp.solve(new (h.env.getImpl()) NestedGoal(h.env.getImpl(), h.cp, &nested)));
  EXPECT_TRUE(nested);
}

// A goal whose engine form cannot be made.
class RefusingGoal final : public KivKSRGoalI {
public:
  explicit RefusingGoal(KivEnvI* env) : KivKSRGoalI(env) {}
  // The exception leaves while the engine goal is being made, that is, when solve has begun but no
  // goal of the search has run.
  ZovKSRGoalI* makeEngineGoal(ZovManagerI*) const override { throw KivCP::WrongUsage("refused goal"); }
};

TEST(SearchControl, ASolveLeftByAnExceptionLeavesTheSolverUsable) {
  LaSolver h;
  h.queens(6);
  h.install();
  EXPECT_EQ(messageOf<KivCP::WrongUsage>([&] { h.cp.solve(new (h.env.getImpl()) RefusingGoal(h.env.getImpl())); }),
            "refused goal");
  // Both the search flag and the activity depth must be unwound by the exception. The ordinary
  // solve that follows shows that the model is still installed and searchable.
  EXPECT_FALSE(h.solver->isInSearch());
  EXPECT_EQ(h.solver->getActivityDepth(), 0);
  EXPECT_TRUE(h.cp.solve(h.generate()));
  EXPECT_EQ(h.cp.getStatus(), 1);
}

// The abort is asked while no search is running and is remembered. The second solve shows that the
// first failure does not use the request up; status 17 tells an abort from a limit (14) and from
// an exhausted tree (13).
TEST(SearchControl, AbortBeforeSolveMakesEverySolveFailAtOnceUntilAnExtraction) {
  LaSolver h;
  h.queens(6);
  h.install();
  h.cp.abortSearch();
  EXPECT_TRUE(h.solver->isAborted());
  EXPECT_FALSE(h.cp.solve(h.generate()));
  EXPECT_FALSE(h.cp.solve(h.generate()));
  EXPECT_EQ(h.solver->getFailStatus(), 17);
}

TEST(SearchControl, ResolvingAnUnchangedModelPopsBackToTheStateAfterExtraction) {
  std::ostringstream trace;
  LaSolver h;
  h.queens(5);
  // The stream and the sync log are set before install, since the log mode cannot change once a
  // model is loaded and the first push is to be in the trace.
  h.solver->setOut(trace);
  h.solver->setInternalParameterValue(ZovParamSyncLog, 1);
  h.install();
  ASSERT_TRUE(h.cp.solve(h.generate()));
  EXPECT_NE(trace.str().find("@@ markAfterExtraction, pushing once\n"), std::string::npos);
  // Empties the stream, so what is read next belongs to the second solve alone.
  trace.str("");
  ASSERT_TRUE(h.cp.solve(h.generate()));
  std::string second = trace.str();
  std::size_t pop = second.find("@@ goToAfterExtraction, popping once\n");
  std::size_t push = second.find("@@ markAfterExtraction, pushing once\n");
  ASSERT_NE(pop, std::string::npos);
  ASSERT_NE(push, std::string::npos);
  // The order matters: the second solve first pops back to the saved state, which undoes what the
  // first search fixed, and then pushes again so that a further solve finds a state to return to.
  EXPECT_LT(pop, push);
  EXPECT_NE(second.find("@@ before post, search state = 1\n"), std::string::npos);
  EXPECT_NE(second.find("@@ after success, search state = 1\n"), std::string::npos);
  EXPECT_EQ(h.solver->getStage(), KivCPI::Searched);
}

TEST(SearchControl, ParametersDuringASearchFollowTheirChangeability) {
  LaSolver h;
  h.queens(6);
  h.install();
  h.cp.startNewSearch(h.generate());
  EXPECT_TRUE(h.cp.next());
  // The time limit may change while a search is open, and the solver's own value follows at once.
  // The log verbosity below may not.
  h.cp.setParameterValue(ZovParamTimeLimit, 100);
  EXPECT_EQ(h.solver->getTimeLimit(), 100);
  EXPECT_EQ(messageOf<KivCP::Exception>([&] { h.cp.setParameterValue(ZovParamLogVerbosity, ZovValueTerse); }),
            "This parameter cannot be changed during search");
  h.cp.endSearch();
  // The same change is accepted once the search has ended; an exception here would fail the test.
  h.cp.setParameterValue(ZovParamLogVerbosity, ZovValueTerse);
}

// What a search sees when its goal runs: three parameters and a draw of the engine's random
// generator; then the inner goal runs, when there is one.
struct Observed {
  double workers = 0, verbosity = 0, solutions = 0, draw = 0;
};
class ObservingGoal final : public KivKSRGoalI {
public:
  // The caller's record is written through a pointer and must outlive the search. Without an inner
  // goal the search succeeds as soon as the observation is made.
  ObservingGoal(KivEnvI* env, KivCPI* solver, Observed* seen, KivKSRGoalI* inner = nullptr)
      : KivKSRGoalI(env), solver_(solver), seen_(seen), inner_(inner) {}
  // The engine form of the inner goal is made together with the outer one, so an inner goal that
  // cannot be made is refused before anything is observed.
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override {
    struct Run final : ZovKSRGoalI {
      Run(ZovManagerI* m, KivCPI* solver, Observed* seen, ZovKSRGoalI* inner)
          : ZovKSRGoalI(m), solver(solver), seen(seen), inner(inner) {}
      // The parameters are read while the search runs, so values that the solver forces for its
      // duration are seen, not those the user set. The draw moves the generator on by one, which
      // the reseeding test relies on.
      ZovKSRGoalI* execute() override {
        *seen = {solver->getParameterValue(ZovParamWorkers), solver->getParameterValue(ZovParamLogVerbosity),
                 solver->getParameterValue(ZovParamSolutionLimit), solver->getRandom()->getFloat()};
        // The returned goal is run next in the same search; null ends it with success.
        return inner;
      }
      KivCPI* solver;
      Observed* seen;
      ZovKSRGoalI* inner;
    };
    return manager->make<Run>(manager, solver_, seen_, inner_ ? inner_->makeEngineGoal(manager) : nullptr);
  }

private:
  KivCPI* solver_;
  Observed* seen_;
  KivKSRGoalI* inner_;
};

TEST(SearchControl, SeedRandomOnSolveReseedsTheGeneratorAtEverySearch) {
  LaSolver h;
  h.queens(4);
  h.install();
  Observed seen;
  // Runs three searches, two through solve and one through startNewSearch, and keeps the one
  // number that each of them drew. Both ways of starting a search must therefore reseed.
  auto draws = [&] {
    std::vector<double> d;
    EXPECT_TRUE(h.cp.solve(new (h.env.getImpl()) ObservingGoal(h.env.getImpl(), h.solver, &seen)));
    d.push_back(seen.draw);
    EXPECT_TRUE(h.cp.solve(new (h.env.getImpl()) ObservingGoal(h.env.getImpl(), h.solver, &seen)));
    d.push_back(seen.draw);
    h.cp.startNewSearch(new (h.env.getImpl()) ObservingGoal(h.env.getImpl(), h.solver, &seen));
    EXPECT_TRUE(h.cp.next());
    h.cp.endSearch();
    d.push_back(seen.draw);
    return d;
  };
  h.cp.setParameterValue(ZovParamRandomSeed, 7);
  h.cp.setParameterValue(ZovParamSeedRandomOnSolve, 1);
  // Each search starts again from seed 7, so the three draws are the same number.
  std::vector<double> reseeded = draws();
  EXPECT_EQ(reseeded[1], reseeded[0]);
  EXPECT_EQ(reseeded[2], reseeded[0]);
  // Another seed draws another value; without reseeding the generator goes on.
  h.cp.setParameterValue(ZovParamRandomSeed, 8);
  // The parameter to reseed is still on here, so this first draw depends on seed 8 alone and not
  // on the draws made before.
  EXPECT_NE(draws()[0], reseeded[0]);
  h.cp.setParameterValue(ZovParamSeedRandomOnSolve, 0);
  // With reseeding off the three searches take successive numbers of one running sequence, so
  // neighbours differ.
  std::vector<double> running = draws();
  EXPECT_NE(running[1], running[0]);
  EXPECT_NE(running[2], running[1]);
}

// ---- limits, failure status and clocks -------------------------------------------------------------------

TEST(SearchLimits, LimitsStopTheSearchWithTheLimitFailureStatus) {
  // The count limits in the table stop the search; the two infinite objective limits do not,
  // because this model has no objective. Those two cases find all 4 boards and exhaust the tree.
  struct Case {
    const char* name;
    KivInt id;
    double value;
    std::int64_t solutions;  // found by startNewSearch and next until false
    KivInt failStatus;
  };
  const Case cases[] = {
      {"fail limit 0", ZovParamFailLimit, 0, 0, FailStatusLimit},
      {"solution limit 1", ZovParamSolutionLimit, 1, 1, FailStatusLimit},
      {"solution limit 3", ZovParamSolutionLimit, 3, 3, FailStatusLimit},
      {"branch limit 0", ZovParamBranchLimit, 0, 0, FailStatusLimit},
      {"choice points 0", ZovParamChoicePointLimit, 0, 0, FailStatusLimit},
      {"objective limit +inf", ZovParamObjectiveLimit, SearchControlInf, 4, 13},
      {"objective limit -inf", ZovParamObjectiveLimit, -SearchControlInf, 4, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaSolver h;
    h.queens(6);
    h.install();
    // Replay is off, so the status tells how the search ended and not that a solution was put
    // back: with replay on, an exhausted enumeration would report 1.
    h.cp.setParameterValue(SearchControlParamAutomaticReplay, 0);
    h.cp.setParameterValue(c.id, c.value);
    h.cp.startNewSearch(h.generate());
    std::int64_t count = 0;
    while (h.cp.next()) ++count;
    EXPECT_EQ(count, c.solutions);
    EXPECT_EQ(h.solver->getFailStatus(), 12);  // the search is still open
    // Exhausting the tree gives 3 although 4 solutions were found on the way, because without
    // replay none is in force at the end. A limit leaves the question open and gives 0.
    EXPECT_EQ(h.cp.getStatus(), c.failStatus == 13 ? 3 : 0);
    h.cp.endSearch();
    // Only endSearch turns the open status 12 into the reason why the search stopped.
    EXPECT_EQ(h.solver->getFailStatus(), c.failStatus);
  }
}

// A count limit of N keeps exactly the solutions that the unlimited search finds while its count
// is below N: the limit is tested at every choice, at the end of every backtrack and at every
// solution before the solution is taken.
TEST(SearchLimits, ACountLimitKeepsTheSolutionsFoundBelowIt) {
  struct Counter {
    const char* name;
    KivInt id;
    // Null for the solutions: the count before the k-th solution is k.
    std::int64_t (ZovManagerI::*read)() const;
  };
  const Counter counters[] = {{"branches", ZovParamBranchLimit, &ZovManagerI::getNumberOfBranches},
                              {"fails", ZovParamFailLimit, &ZovManagerI::getNumberOfFails},
                              {"choice points", ZovParamChoicePointLimit, &ZovManagerI::getNumberOfChoicePoints},
                              {"solutions", ZovParamSolutionLimit, nullptr}};
  // Expected counts come from one run and are checked in others, which works only if all of them
  // walk the same tree. They share this set-up and differ in a single limit.
  auto setUp = [](LaSolver& h) {
    h.queens(7);
    h.install();
    h.cp.setParameterValue(SearchControlParamAutomaticReplay, 0);
    h.cp.setParameterValue(ZovParamLogVerbosity, ZovValueQuiet);
  };
  for (const Counter& c : counters) {
    SCOPED_TRACE(c.name);
    // The unlimited enumeration: the count, from the search's start, at each solution.
    std::vector<std::int64_t> at;
    {
      LaSolver h;
      setUp(h);
      h.cp.startNewSearch(h.generate());
      ZovManagerI* m = h.solver->getManager();
      // The manager's counters need not start at 0 for this search, while the limits count from
      // its start, so the value before the first next is subtracted.
      const std::int64_t base = c.read ? (m->*c.read)() : 0;
      while (h.cp.next()) at.push_back(c.read ? (m->*c.read)() - base : static_cast<std::int64_t>(at.size()));
      h.cp.endSearch();
    }
    // Seven queens have 40 solutions. The check also guards the indexes 3 and 20 and the call of
    // back() below.
    ASSERT_EQ(at.size(), 40u);
    // The limits at[3] and at[3] + 1 sit on the two sides of the fourth solution. For the solution
    // counter at[k] is k: limit 3 keeps 0, 1 and 2, so 3 solutions, and limit 4 also keeps the
    // fourth. In the same way at.back() loses the last solution, 39 of 40, and one more keeps all
    // 40.
    for (std::int64_t limit : {std::int64_t{1}, std::int64_t{2}, std::int64_t{5}, std::int64_t{17}, at[3], at[3] + 1,
                               at[20], at.back(), at.back() + 1}) {
      LaSolver h;
      setUp(h);
      h.cp.setParameterValue(c.id, static_cast<double>(limit));
      h.cp.startNewSearch(h.generate());
      std::int64_t count = 0;
      while (h.cp.next()) ++count;
      // The comparison is strict because the limit is tested before a solution is taken: a count
      // that has already reached the limit rejects it. The counters do not go down during a
      // search, so counting the values below the limit gives the length of the run of kept
      // solutions.
      const std::int64_t expected = std::count_if(at.begin(), at.end(), [&](std::int64_t v) { return v < limit; });
      EXPECT_EQ(count, expected) << limit;
      h.cp.endSearch();
    }
  }
}

TEST(SearchLimits, FiniteObjectiveLimitStopsAtTheFirstSolutionAtOrBelowIt) {
  LaSolver h;
  h.golomb(6);
  h.install();
  // The optimum for 6 marks is 17, so a limit of 30 is met earlier. The search stops at that first
  // ruler, and the status stays at 1 instead of the 2 of a proved optimum.
  h.cp.setParameterValue(ZovParamObjectiveLimit, 30);
  h.cp.setParameterValue(SearchControlParamAutomaticReplay, 1);
  EXPECT_TRUE(h.cp.solve(h.generate()));
  EXPECT_EQ(h.solver->getSolutionCount(), 1);
  EXPECT_EQ(h.cp.getStatus(), 1);  // replayed, but stopped by the limit
  EXPECT_LE(h.cp.getObjValue(), 30);
}

TEST(SearchLimits, ATimeLimitSpentBeforeTheSearchGivesFalseAndUnknown) {
  LaSolver h;
  h.queens(6);
  h.install();
  // A limit of 0 is spent before the first goal. Both ways of searching must notice it, so solve
  // and startNewSearch with next are checked in turn.
  h.cp.setParameterValue(ZovParamTimeLimit, 0);
  EXPECT_FALSE(h.cp.solve(h.generate()));
  EXPECT_EQ(h.cp.getStatus(), 0);
  EXPECT_EQ(h.solver->getFailStatus(), FailStatusLimit);
  h.cp.startNewSearch(h.generate());
  EXPECT_FALSE(h.cp.next());
  h.cp.endSearch();
  EXPECT_EQ(h.solver->getFailStatus(), FailStatusLimit);
}

// A goal that waits without using the processor.
class SleepGoal final : public KivKSRGoalI {
public:
  explicit SleepGoal(KivEnvI* env) : KivKSRGoalI(env) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override {
    struct Sleep final : ZovKSRGoalI {
      using ZovKSRGoalI::ZovKSRGoalI;
      ZovKSRGoalI* execute() override {
        // The thread waits for 0.3 s of elapsed time and uses almost no processor time, which is
        // the difference that the two time modes must show.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return nullptr;
      }
    };
    return manager->make<Sleep>(manager);
  }
};

TEST(SearchLimits, ProcessorTimeModeDoesNotCountWaiting) {
  // The bounds 0.25 and 0.29 lie just below the 0.3 s of waiting: elapsed time must reach it, and
  // processor time must stay clearly under it. The single queen keeps the rest of the solve short.
  for (double mode : {static_cast<double>(ZovValueCPUTime), static_cast<double>(ZovValueElapsedTime)}) {
    LaSolver h;
    h.queens(1);
    h.install();
    h.cp.setParameterValue(ZovParamTimeMode, mode);
    EXPECT_TRUE(h.cp.solve(new (h.env.getImpl()) SleepGoal(h.env.getImpl())));
    if (mode == static_cast<double>(ZovValueCPUTime))
      EXPECT_LT(h.solver->getRootSolveTime(), 0.25);
    else
      EXPECT_GE(h.solver->getRootSolveTime(), 0.29);
  }
}

// A stop asked from outside after a number of polls.
class CountingStop final : public KivCPExternalStopI {
public:
  // Answers false to polls 1 and 2 and true from poll 3 on.
  bool shouldStop() override { return ++polls > 2; }
  // The solver calls this when it has acted on the stop, which lets the test tell a stop that was
  // obeyed from one that was merely answered.
  void acknowledge() override { acknowledged = true; }
  int polls = 0;
  bool acknowledged = false;
};

// A chain x0 < x1 < ... whose first propagation takes thousands of queue steps, so that the queue's
// periodic check (every 1024 steps) asks the external stop, which fails the propagation.
TEST(SearchLimits, TheQueuePollsTheExternalStop) {
  LaSolver h;
  // The chain has solutions, for example 0, 1, ..., 1499, so the false result below can come only
  // from the stop and not from the model.
  h.free(1500, 0, 3000);
  for (std::size_t i = 0; i + 1 < h.vars.size(); ++i) h.la->addObject(ZovLaLess::make(h.la, h.vars[i], h.vars[i + 1]));
  // The propagating passes of presolve would propagate the chain themselves and leave the
  // search's first propagation short.
  h.solver->setParameterValue(ZovParamPresolveLevel, ZovValueBasic);
  h.install();
  CountingStop stop;
  h.solver->setExternalStop(&stop);
  EXPECT_FALSE(h.cp.solve(h.generate()));
  EXPECT_TRUE(stop.acknowledged);
  // Exactly 3 polls: two refusals and the stop. Once it has been told to stop, the solver does not
  // ask again.
  EXPECT_EQ(stop.polls, 3);
  // The solver holds a bare pointer to the local stop object, which is destroyed before the
  // solver, so it is taken out first.
  h.solver->setExternalStop(nullptr);
}

// A chain of goals that neither branch, fail nor propagate: only the limit's periodic test after
// every 64th goal sees a limit reached meanwhile. The goal numbered `spend` spends the time limit.
class GoalChain final : public KivKSRGoalI {
public:
  // Links are numbered from 0, so a spend of -1 matches no link and the chain runs to its end.
  GoalChain(KivEnvI* env, KivCPI* solver, int length, int spend)
      : KivKSRGoalI(env), solver_(solver), length_(length), spend_(spend) {}
  // Only the first link is made here. Each link makes its successor when it runs, and all of them
  // point back to this object, which must stay alive for the whole search.
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override { return manager->make<Link>(manager, this, 0); }
  // The number of the last link that ran, or -1 if none did. It is mutable because the links see
  // the chain through a const pointer, makeEngineGoal being const.
  mutable int last = -1;

private:
  class Link final : public ZovKSRGoalI {
  public:
    Link(ZovManagerI* manager, const GoalChain* chain, int i) : ZovKSRGoalI(manager), chain_(chain), i_(i) {}
    ZovKSRGoalI* execute() override {
      // Recorded before the limit is spent, so the spending link itself is included.
      chain_->last = i_;
      // Setting the limit to 0 does not fail the current goal. The chain goes on until the next
      // periodic test sees that the time is used up.
      if (i_ == chain_->spend_) chain_->solver_->setTimeLimit(0);
      // The last link has number length - 1, which is 4999 for a chain of 5000; it returns null
      // and the search succeeds.
      return i_ + 1 < chain_->length_ ? manager_->make<Link>(manager_, chain_, i_ + 1) : nullptr;
    }

  private:
    const GoalChain* chain_;
    int i_;
  };
  KivCPI* solver_;
  int length_, spend_;
};

TEST(SearchLimits, TheLimitIsTestedAfterEverySixtyFourthGoal) {
  LaSolver h;
  h.free(1, 0, 1);
  h.install();
  struct Case {
    int spend;
    bool found;
  };
  for (Case c : {Case{-1, true}, Case{100, false}, Case{5, false}}) {
    // The chain lives in the environment and not in the search, so its last link can still be read
    // after solve has returned.
    auto* chain = new (h.env.getImpl()) GoalChain(h.env.getImpl(), h.solver, 5000, c.spend);
    // A case with a spending link leaves the solver with a time limit of 0, which would stop the
    // next case before its first goal.
    h.solver->setTimeLimit(SearchControlInf);
    EXPECT_EQ(h.cp.solve(chain), c.found) << c.spend;
    if (c.found) {
      EXPECT_EQ(chain->last, 4999);
      continue;
    }
    EXPECT_EQ(h.solver->getFailStatus(), FailStatusLimit) << c.spend;
    EXPECT_GT(chain->last, c.spend);
    // At most 64 goals pass between two tests. A limit spent at link 100 must be noticed somewhere
    // from link 101 to 164, and one spent at link 5 from 6 to 69.
    EXPECT_LE(chain->last, c.spend + 64);
  }
}

TEST(SearchLimits, ATimeLimitStopsALongSearchThroughTheQueue) {
  LaSolver h;
  h.golomb(11);
  h.install();
  h.cp.setParameterValue(ZovParamTimeLimit, 0.2);
  auto start = std::chrono::steady_clock::now();
  // The result is not checked: whether a ruler is found within 0.2 s depends on the machine. Only
  // the reason for the stop matters.
  h.cp.solve(h.generate());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(h.solver->getFailStatus(), FailStatusLimit);
  // A wide bound, meant to catch a limit that is not noticed and not to measure how exactly it is
  // kept.
  EXPECT_LT(seconds, 30.0);
}

// ---- values ----------------------------------------------------------------------------------------------

TEST(SolutionAccess, ObjectiveValueRefusals) {
  {
    LaSolver h;
    h.golomb(5);
    h.install();
    h.cp.setParameterValue(SearchControlParamAutomaticReplay, 1);
    ASSERT_TRUE(h.cp.solve(h.generate()));
    // A model with a single objective value has index 0 only. The shortest ruler with 5 marks has
    // length 11.
    EXPECT_EQ(h.cp.getObjValue(0), 11);
    EXPECT_THROW(h.cp.getObjValue(1), KivCP::ArgumentOutOfRange);
    EXPECT_THROW(h.cp.getObjValue(-1), KivCP::ArgumentOutOfRange);
  }
  {
    LaSolver h;
    h.queens(4);
    h.install();
    // A model without an objective is refused with a type of its own, different from an index that
    // is out of range.
    EXPECT_THROW(h.cp.getObjValue(), KivAlgorithm::NoObjectiveException);
  }
  {
    // An objective over two variables is refused because of its form, and already before any
    // solve.
    LaSolver h;
    ZovLaIntVar* x = h.la->addIntVar(0, 3);
    ZovLaIntVar* y = h.la->addIntVar(0, 3);
    h.vars = {x, y};
    h.la->addObject(ZovLaObjective::makeWithKind(h.la, 1, 2, h.array({x, y})));
    h.install();
    EXPECT_EQ(messageOf<KivCP::GetObjValueNotSupportedException>([&] { h.cp.getObjValue(); }),
              "KivCP::getValue only supported for simple or static lexicographic objectives");
  }
}

// The three segments of a pulse [10, 20) of height 5, answered before any extraction.
TEST(SolutionAccess, FixedCumulAtomsAreAnsweredFromTheModellingObject) {
  KivEnv env;
  {
    KivCP cp(env);
    // Each segment is written as start, end and value, in order of time, and a segment's end is
    // the next one's start.
    struct Case {
      KivInt s, e, h;
      std::vector<std::array<KivInt, 3>> segments;
    };
    // Segments that would be empty are left out. A pulse that reaches KivIntervalMax has nothing
    // after it, and one that starts at KivIntervalMin has nothing before it, so both have two
    // segments. Height 0, or a start after the end as in 20 to 10, leaves a single segment of
    // value 0.
    const Case cases[] = {
        {10, 20, 5, {{KivIntervalMin, 10, 0}, {10, 20, 5}, {20, KivIntervalMax, 0}}},
        {10, KivIntervalMax, 4, {{KivIntervalMin, 10, 0}, {10, KivIntervalMax, 4}}},
        {KivIntervalMin, 20, 3, {{KivIntervalMin, 20, 3}, {20, KivIntervalMax, 0}}},
        {10, 20, 0, {{KivIntervalMin, KivIntervalMax, 0}}},
        {20, 10, 7, {{KivIntervalMin, KivIntervalMax, 0}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.s);
      KivCumulFunctionExpr atom(new (env.getImpl()) KivCumulAtomI(env.getImpl(), c.s, c.e, c.h, false, true));
      ASSERT_EQ(cp._getNumberOfSegments(atom), static_cast<KivInt>(c.segments.size()));
      for (std::size_t i = 0; i < c.segments.size(); ++i) {
        KivInt k = static_cast<KivInt>(i);
        EXPECT_EQ(cp._getSegmentStart(atom, k), c.segments[i][0]);
        EXPECT_EQ(cp._getSegmentEnd(atom, k), c.segments[i][1]);
        EXPECT_EQ(cp._getSegmentValue(atom, k), c.segments[i][2]);
      }
      // Valid indexes run from 0 to the count less one, so the count itself is the first index
      // refused.
      EXPECT_THROW(cp._getSegmentStart(atom, static_cast<KivInt>(c.segments.size())), KivsConstAtomSegment2);
      EXPECT_THROW(cp._getSegmentValue(atom, -1), KivsConstAtomSegment2);
      // The end of a segment is exclusive even at the end of time: the second pulse has height 4
      // on every point from 10 up to KivIntervalMax, yet at KivIntervalMax itself the answer is 0.
      // One step further is refused.
      EXPECT_EQ(cp._getValue(atom, KivIntervalMax), 0);
      EXPECT_THROW(cp._getValue(atom, KivIntervalMax + 1), KivsConstAtomAccessor2);
    }
    KivCumulFunctionExpr pulse(new (env.getImpl()) KivCumulAtomI(env.getImpl(), 10, 20, 5, false, true));
    // The pulse covers its start and not its end: 10 and 19 lie inside, 9 and 20 outside.
    EXPECT_EQ(cp._getValue(pulse, 10), 5);
    EXPECT_EQ(cp._getValue(pulse, 19), 5);
    EXPECT_EQ(cp._getValue(pulse, 20), 0);
    EXPECT_EQ(cp._getValue(pulse, 9), 0);
    EXPECT_EQ(messageOf<KivCP::EmptyHandle>([&] { cp._getNumberOfSegments(KivCumulFunctionExpr()); }),
              "KivCP::_getNumberOfSegments(const KivCumulFunctionExpr cumul) const");
    cp.end();
  }
  env.end();
}

// Modelling variables tied to the La variables of an installed model.
struct Linked : ::testing::Test {
  LaSolver h;
  LinkStore links;
  std::vector<KivIntVar> vars;
  // A derived fixture replaces this to test another model. SetUp calls it after construction, when
  // the override is already in force. A replacement needs five variables over 0..4 at most, since
  // SetUp gives every modelling variable that range.
  virtual void build(LaSolver& s) { s.queens(5); }
  void SetUp() override {
    build(h);
    h.install();
    for (std::size_t i = 0; i < h.vars.size(); ++i) {
      vars.emplace_back(h.env, 0, 4);
      // Both sides are matched by position: vars[i] stands for h.vars[i], and so for h.engine(i).
      // The tests below depend on this.
      links.link(vars.back(), h.vars[i]);
    }
    h.solver->setExtractedObjectStore(&links);
  }
  // links is declared after h and is destroyed before it, so the solver must let go of the store
  // while it still exists.
  void TearDown() override { h.solver->setExtractedObjectStore(nullptr); }
};

TEST_F(Linked, ValuesOfFixedAndUnfixedVariables) {
  // The message depends on the overload chosen: the same unfixed variable is reported by getValue
  // as a numeric variable and by getIntValue as an integer expression.
  EXPECT_EQ(messageOf<KivCP::Exception>([&] { h.cp.getValue(KivNumVar(vars[0])); }),
            "KivCP::getValue - variable is not fixed");
  EXPECT_EQ(messageOf<KivCP::Exception>([&] { h.cp.getValue(KivIntExpr(vars[0].getImpl())); }),
            "KivCP::getIntValue - variable is not fixed");
  // Bounds can be asked for at any time, fixed or not; only a single value needs a fixed variable.
  EXPECT_EQ(h.cp.getMin(vars[0]), 0);
  EXPECT_EQ(h.cp.getMax(vars[0]), 4);
  EXPECT_FALSE(h.cp.isFixed(vars[0]));
  ASSERT_TRUE(h.cp.solve(h.generate()));
  for (std::size_t i = 0; i < vars.size(); ++i)
    EXPECT_EQ(h.cp.getValue(KivNumVar(vars[i])), static_cast<KivNum>(h.engine(i)->getValue()));
  // This variable has no entry in the store, so the refusal is about extraction and not about a
  // missing value.
  KivIntVar other(h.env, 0, 1);
  EXPECT_THROW(h.cp.getValue(KivNumVar(other)), KivAlgorithm::NotExtractedException);
  KivNumExpr sum(static_cast<KivNumExprI*>((vars[0] + vars[1]).getImpl()));
  // The sum is given an entry in the store, so it gets past the extraction check. What is refused
  // afterwards is reading the value of this kind of expression.
  links.link(sum, h.vars[0]);
  EXPECT_EQ(messageOf<KivNotImplemented>([&] { h.cp.getValue(sum); }), "Feature Not Implemented.");
}

// Free variables, so that the domains set by hand stay as set.
struct LinkedFree : Linked {
  void build(LaSolver& s) override { s.free(5, 0, 4); }
};

TEST_F(LinkedFree, StoredSolutionsRoundTripThroughTheEngine) {
  KivSolution solution(h.env);
  for (const KivIntVar& v : vars) solution.add(v);
  // A fixed variable, and one whose domain has holes.
  ZovManagerI* m = h.solver->getManager();
  // The domains are changed directly and not by a search, so the manager is taken out of edit mode
  // first.
  m->leaveEditMode();
  h.engine(0)->setValue(3);
  // Removing 0 and 4 moves the bounds of 0..4, and removing 2 makes a hole. What remains is 1 and
  // 3.
  h.engine(1)->removeValue(0);
  h.engine(1)->removeValue(2);
  h.engine(1)->removeValue(4);
  solution.store(h.solver);
  EXPECT_EQ(solution.getIntValue(vars[0]), 3);
  EXPECT_EQ(solution.getMin(vars[1]), 1);
  EXPECT_EQ(solution.getMax(vars[1]), 3);
  KivSavedNumVarI* saved = solution.getSavedNumVar(vars[1]);
  ASSERT_NE(saved->getIntDomainIfAny(), nullptr);
  // The bounds 1 and 3 alone would let 2 back in. The stored domain with its 2 values is what
  // keeps the hole.
  EXPECT_EQ(saved->getIntDomainIfAny()->getSize(), 2);
  // Restored into a fresh search: the value is fixed and the holes come back.
  LaSolver fresh;
  build(fresh);
  fresh.install();
  LinkStore freshLinks;
  // The solution is keyed by the modelling variables, so linking the same ones to the second
  // solver's variables is enough to carry it over.
  for (std::size_t i = 0; i < vars.size(); ++i) freshLinks.link(vars[i], fresh.vars[i]);
  fresh.solver->setExtractedObjectStore(&freshLinks);
  fresh.solver->getManager()->leaveEditMode();
  solution.restore(fresh.solver);
  EXPECT_TRUE(fresh.engine(0)->isFixed());
  EXPECT_EQ(fresh.engine(0)->getValue(), 3);
  EXPECT_FALSE(fresh.engine(1)->isInDomain(2));
  EXPECT_TRUE(fresh.engine(1)->isInDomain(3));
  EXPECT_TRUE(solution.isFeasible(fresh.solver));
  // freshLinks is destroyed before fresh, so the store is detached first.
  fresh.solver->setExtractedObjectStore(nullptr);
  solution.end();
}

// A float variable stored on [0.5, 2.5] does not fit an engine range [3, 4], and fits [2, 4].
TEST(SolutionOperations, FloatBoundsAreCompatibleOnlyWithAnOverlappingRange) {
  struct Case {
    double lo, hi;
    bool compatible;
  };
  // The third case touches the stored range in the single point 0.5 and still counts as
  // compatible, so both ends of the ranges are included.
  for (Case c : {Case{3, 4, false}, Case{2, 4, true}, Case{0, 0.5, true}}) {
    SCOPED_TRACE(c.lo);
    LaSolver stored;
    ZovLaFloatVar* f = stored.la->addFloatVar(0.5, 2.5);
    stored.install();
    KivNumVar var(stored.env, 0.5, 2.5);
    LinkStore links;
    links.link(var, f);
    stored.solver->setExtractedObjectStore(&links);
    KivSolution solution(stored.env);
    solution.add(var);
    solution.store(stored.solver);
    EXPECT_EQ(solution.getMin(var), 0.5);
    EXPECT_EQ(solution.getMax(var), 2.5);
    LaSolver other;
    ZovLaFloatVar* g = other.la->addFloatVar(c.lo, c.hi);
    other.install();
    LinkStore otherLinks;
    // The same modelling variable is tied to a variable of another solver, which is how one stored
    // range can be compared with several engine ranges.
    otherLinks.link(var, g);
    other.solver->setExtractedObjectStore(&otherLinks);
    EXPECT_EQ(solution.isFeasible(other.solver), c.compatible);
    other.solver->setExtractedObjectStore(nullptr);
    stored.solver->setExtractedObjectStore(nullptr);
    solution.end();
  }
}

// Engine domains kept as bit trees: the manager reads ZOV_SHARED_DOMAINS when it is made.
struct TreeDomains {
  // The variable belongs to the whole process, so the object is kept only while a solver is being
  // made. Solvers made after it is gone get their domains without it.
  TreeDomains() { setenv("ZOV_SHARED_DOMAINS", "1", 1); }
  ~TreeDomains() { unsetenv("ZOV_SHARED_DOMAINS"); }
  // A copy would clear the environment variable when it is destroyed, while the first object still
  // counts on it.
  TreeDomains(const TreeDomains&) = delete;
  TreeDomains& operator=(const TreeDomains&) = delete;
};

// One free variable in 0..1000 of a solver, tied to a modelling variable.
struct OneVar {
  // The solver is declared before the store it will point to, so the store is destroyed first and
  // the destructor has to detach it by hand.
  LaSolver h;
  LinkStore links;
  explicit OneVar(const KivIntVar& var, std::int64_t lo = 0, std::int64_t hi = 1000) {
    h.free(1, lo, hi);
    h.install();
    links.link(var, h.vars[0]);
    // The store is attached only when the link is in it, and the manager leaves edit mode last, so
    // a test can change or restore the domain right after construction.
    h.solver->setExtractedObjectStore(&links);
    h.solver->getManager()->leaveEditMode();
  }
  // The body runs before the members are destroyed, so links is still alive when the solver lets
  // go of it.
  ~OneVar() { h.solver->setExtractedObjectStore(nullptr); }
  OneVar(const OneVar&) = delete;
  OneVar& operator=(const OneVar&) = delete;
};

// A bit-tree domain with holes is saved as a tree-saved set cut to the bounds; restoring removes
// the gaps between its runs, whatever store the other engine variable has.
TEST(SolutionOperations, BitTreeDomainsAreSavedAsSetsAndRestoredGapByGap) {
  KivEnv env;
  KivIntVar var(env, 0, 1000);
  KivSolution solution(env);
  solution.add(var);
  std::set<KivInt> expected;
  {
    auto trees = std::make_unique<TreeDomains>();
    OneVar stored(var);
    // The manager has been made with tree domains by now, so the setting can go without changing
    // the stored variable.
    trees.reset();
    ZovKSRIntVarI* e = stored.h.engine(0);
    auto* domainVar = dynamic_cast<ZovDomainIntVarI*>(e);
    ASSERT_NE(domainVar, nullptr);
    // With the bounds set below, the runs 3..9, 501..599, 601..699 and 711..990 remain, 485 values
    // in all.
    e->removeRange(10, 500);
    e->removeValue(600);
    e->removeRange(700, 710);
    e->setRange(3, 990);
    // Confirms that the domain is still a bit tree after the changes; otherwise the test would
    // pass without covering that kind of store.
    ASSERT_NE(dynamic_cast<const ZovTreeDomainI*>(domainVar->getStore()), nullptr);
    // The expected set is read from the engine itself while its solver still exists. The solver
    // ends with this block and the solution outlives it, so the saved domain cannot lean on the
    // engine's.
    for (KivInt v = 0; v <= 1000; ++v)
      if (e->isInDomain(v)) expected.insert(v);
    solution.store(stored.h.solver);
  }
  KivSavedNumVarI* element = solution.getSavedNumVar(var);
  EXPECT_EQ(solution.getMin(var), 3);
  EXPECT_EQ(solution.getMax(var), 990);
  auto* tree = dynamic_cast<KivTreeSavedIntDomainI*>(element->getIntDomainIfAny());
  ASSERT_NE(tree, nullptr);
  KivIntArray values = tree->toSortedArray();
  std::vector<KivInt> saved;
  for (KivInt i = 0; i < values.getSize(); ++i) saved.push_back(values[i]);
  EXPECT_EQ(saved, std::vector<KivInt>(expected.begin(), expected.end()));
  // The first round restores into the store that a solver has without the setting, the second into
  // a bit tree. Calling reset on the empty guard of the first round does nothing.
  for (bool trees : {false, true}) {
    SCOPED_TRACE(trees);
    auto guard = trees ? std::make_unique<TreeDomains>() : nullptr;
    OneVar fresh(var);
    guard.reset();
    EXPECT_TRUE(solution.isFeasible(fresh.h.solver));
    solution.restore(fresh.h.solver);
    // Every value of 0..1000 is compared, so a gap left open and a value removed by mistake both
    // show.
    for (KivInt v = 1000; v >= 0; --v) ASSERT_EQ(fresh.h.engine(0)->isInDomain(v), expected.count(v) == 1) << v;
  }
  // A range that meets the bounds but only a gap of the saved set is not compatible.
  OneVar inGap(var, 11, 499);
  EXPECT_FALSE(solution.isFeasible(inGap.h.solver));
  solution.end();
  env.end();
}

// An optimisation run by the default search: a solution recorded after an earlier one must fix every
// variable of the default search; a search with a user goal is not checked.
TEST(SolutionOperations, ALaterSolutionOfTheDefaultSearchMustFixItsVariables) {
  LaSolver h;
  h.golomb(4);
  h.install();
  h.oneWorker();
  h.cp.setParameterValue(SearchControlParamAutomaticReplay, 1);
  // Called without a goal, so the solver's default search runs; that is what makes its variables
  // subject to the check below.
  h.cp.startNewSearch();
  ASSERT_TRUE(h.cp.next());
  EXPECT_TRUE(h.solver->hasReplayRecord());
  h.cp.endSearch();
  // Back to the state after extraction, the record kept: the variables are free again.
  h.solver->goToAfterExtraction();
  const auto& defaults = h.solver->getDefaultSearch()->getDecisionVars();
  // Confirms that some decision variable is free again, since the refusal that follows depends on
  // it.
  ASSERT_TRUE(std::any_of(defaults.begin(), defaults.end(), [](ZovKSRIntVarI* v) { return !v->isFixed(); }));
  EXPECT_EQ(messageOf<KivCP::Exception>([&] { h.solver->recordSolution(); }), "KivCP: unbound variables in solution");
  // The same solver now runs a user goal, which changes what recordSolution asks for, although the
  // earlier record is still there.
  h.cp.startNewSearch(h.generate());
  ASSERT_TRUE(h.cp.next());
  h.cp.endSearch();
  EXPECT_NO_THROW(h.solver->recordSolution());
}

// Sets a variable, marks the current search as told, and records the solution.
class RecordAtGoal final : public ZovKSRGoalI {
public:
  RecordAtGoal(ZovManagerI* manager, KivCPI* solver, ZovKSRIntVarI* var, std::int64_t value, std::int64_t mark)
      : ZovKSRGoalI(manager), solver_(solver), var_(var), value_(value), mark_(mark) {}
  // The order counts: the value must be in the engine and the mark on the search before the
  // solution is recorded, since recording looks at both.
  ZovKSRGoalI* execute() override {
    var_->setValue(value_);
    manager_->getCurrentSearch()->setMark(mark_);
    solver_->recordSolution();
    return nullptr;
  }

private:
  KivCPI* solver_;
  ZovKSRIntVarI* var_;
  std::int64_t value_, mark_;
};

// Two branches: the first records a solution and fails, the second records another.
class RecordTwiceGoal final : public KivKSRGoalI {
public:
  RecordTwiceGoal(KivEnvI* env, KivCPI* solver, ZovLaIntVar* var, std::int64_t first, std::int64_t second,
                  std::int64_t mark)
      : KivKSRGoalI(env), solver_(solver), var_(var), first_(first), second_(second), mark_(mark) {}
  ZovKSRGoalI* makeEngineGoal(ZovManagerI* manager) const override {
    // The variable is looked up when the engine goal is made. The first branch records and then
    // fails, so backtracking undoes its value and the second branch can set another. The first
    // branch carries mark 0 and only the second carries the mark under test.
    ZovKSRIntVarI* x = solver_->getConverter()->getIntVar(var_);
    return ZovOr(ZovAnd(manager->make<RecordAtGoal>(manager, solver_, x, first_, 0), ZovGoalFail(manager)),
                 manager->make<RecordAtGoal>(manager, solver_, x, second_, mark_));
  }

private:
  KivCPI* solver_;
  ZovLaIntVar* var_;
  std::int64_t first_, second_, mark_;
};

// A later solution of an optimisation replaces the recorded one only when it is better, unless the
// search is marked: then every solution replaces it.
TEST(SolutionOperations, ALaterSolutionReplacesTheRecordWhenBetterOrWhenTheSearchIsMarked) {
  struct Case {
    std::int64_t first, second, mark, recorded;
  };
  // Lower is better here. Unmarked, 2 after 0 leaves 0 recorded, while 1 after 3 replaces it. With
  // a mark of 1 or 7 the later value is kept even though it is worse, so what counts is that the
  // mark is not 0.
  for (const Case& c : {Case{0, 2, 0, 0}, Case{0, 2, 1, 2}, Case{3, 1, 0, 1}, Case{1, 3, 7, 3}}) {
    // Packs the case into one number for the trace: first 0, second 2 and mark 1 give 21.
    SCOPED_TRACE(c.first * 100 + c.second * 10 + c.mark);
    LaSolver h;
    h.free(1, 0, 3);
    h.la->addObject(ZovLaObjective::makeSimple(h.la, 1, h.vars[0]));
    h.install();
    h.cp.setParameterValue(SearchControlParamAutomaticReplay, 0);
    h.cp.startNewSearch(new (h.env.getImpl())
                            RecordTwiceGoal(h.env.getImpl(), h.solver, h.vars[0], c.first, c.second, c.mark));
    // The first branch ends in a failure, so the solution that next reports is that of the second
    // branch, and both have been recorded by then.
    ASSERT_TRUE(h.cp.next());
    ASSERT_TRUE(h.solver->hasReplayRecord());
    EXPECT_EQ(h.solver->getRecordedValues(), std::vector<std::int64_t>{c.recorded});
    h.cp.endSearch();
  }
}

TEST_F(Linked, RestoreOutsideASearchSolvesWithTheStoredValues) {
  ASSERT_TRUE(h.cp.solve(h.generate()));
  KivSolution solution(h.env);
  for (const KivIntVar& v : vars) solution.add(v);
  solution.store(h.solver);
  // The values are copied out of the solution before restore runs, so the comparison below does
  // not depend on what restore does with it.
  std::vector<KivInt> stored;
  for (const KivIntVar& v : vars) stored.push_back(solution.getIntValue(v));
  EXPECT_TRUE(h.solver->restore(solution));
  for (std::size_t i = 0; i < vars.size(); ++i) EXPECT_EQ(h.engine(i)->getValue(), stored[i]);
  solution.end();
}

TEST_F(Linked, RestoreAndPropagateForceAQuietSequentialSearchAndPutTheParametersBack) {
  Observed seen;
  // The observing goal becomes the last user goal, so a later restore runs it again and fills in
  // what it sees. Its inner goal does the labelling and gives a complete solution to store.
  ASSERT_TRUE(h.cp.solve(new (h.env.getImpl()) ObservingGoal(h.env.getImpl(), h.solver, &seen, h.generate())));
  KivSolution solution(h.env);
  for (const KivIntVar& v : vars) solution.add(v);
  solution.store(h.solver);
  // All three values differ from the forced ones, so a parameter that was not forced, or not put
  // back, shows up.
  h.cp.setParameterValue(ZovParamWorkers, 3);
  h.cp.setParameterValue(ZovParamLogVerbosity, ZovValueTerse);
  h.cp.setParameterValue(ZovParamSolutionLimit, 5);
  // The solution limit is checked twice, as a parameter and through the solver's own getter,
  // because both must be back at 5.
  auto expectUserValues = [&] {
    EXPECT_EQ(h.cp.getParameterValue(ZovParamWorkers), 3);
    EXPECT_EQ(h.cp.getParameterValue(ZovParamLogVerbosity), ZovValueTerse);
    EXPECT_EQ(h.cp.getParameterValue(ZovParamSolutionLimit), 5);
    EXPECT_EQ(h.solver->getSolutionLimit(), 5);
  };
  // The restore solves with the last user goal, which sees the forced values.
  EXPECT_TRUE(h.solver->restore(solution));
  EXPECT_EQ(seen.workers, 1);
  EXPECT_EQ(seen.verbosity, ZovValueQuiet);
  EXPECT_EQ(seen.solutions, 1);
  expectUserValues();
  // Propagating alone must put the parameters back as well, so the same check follows.
  EXPECT_TRUE(h.solver->propagate());
  expectUserValues();
  // A restore left by an exception (the last user goal refuses) puts them back too.
  EXPECT_THROW(h.cp.solve(new (h.env.getImpl()) RefusingGoal(h.env.getImpl())), KivCP::WrongUsage);
  // The refusing goal counts as the last user goal although its own solve threw, so restore meets
  // the same exception.
  EXPECT_EQ(messageOf<KivCP::WrongUsage>([&] { h.solver->restore(solution); }), "refused goal");
  expectUserValues();
  solution.end();
}

TEST(SolutionOperations, ASecondSolverAddsNoSecondAddOn) {
  KivEnv env;
  {
    KivCP first(env);
    KivCP second(env);
    KivSolutionManagerI* a = first.getImpl()->getSolutionManager();
    KivSolutionManagerI* b = second.getImpl()->getSolutionManager();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both managers must have operations of their own for numeric variables instead of falling
    // back on the default ones.
    EXPECT_NE(a->getOperations(KivNumVarI::GetTypeIndex()), a->getDefaultOperations());
    EXPECT_NE(b->getOperations(KivNumVarI::GetTypeIndex()), b->getDefaultOperations());
    KivInt addOns = 0;
    // The list of add-ons belongs to the environment that both solvers share, so it is walked when
    // both have been made.
    for (KivPlugInAddon* addOn = env.getImpl()->getPlugInRegistry()->getAddOns("CPSolutionManager"); addOn;
         addOn = addOn->getNextAddOn())
      ++addOns;
    EXPECT_EQ(addOns, 2);
    second.end();
    first.end();
  }
  env.end();
}

// ---- dumps -----------------------------------------------------------------------------------------------

// The numbers of the dump files of the pattern prefix_NNNNN.cpo present in the directory.
std::set<long> dumpNumbers(const std::string& dir) {
  std::set<long> numbers;
  // Tries the numbers in rising order by opening each file, and stops at the second one found, so
  // the result holds at most the two lowest numbers.
  for (long k = 1; k < 100000; ++k) {
    char name[64];
    // The number is padded to five digits: 7 gives /cpdump_00007.cpo.
    std::snprintf(name, sizeof name, "/cpdump_%05ld.cpo", k);
    if (std::ifstream(dir + name)) numbers.insert(k);
    if (numbers.size() >= 2) break;
  }
  return numbers;
}

TEST(ModelDumps, DumpFilesAreNumberedAndAMissingDirectoryIsAWarning) {
  // A directory of this process's own: the pooled and unpooled runs of the tests may run together.
  std::string dir = ::testing::TempDir() + "/cpsearch_dumps_" + std::to_string(::getpid());
  // Process numbers are used again in time, so files left by an earlier run under the same number
  // are removed first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string pattern = dir + "/cpdump_#.cpo";
  setenv("ZOV_MODEL_DUMP_FILE", pattern.c_str(), 1);
  // Each round makes a new solver, so the numbering has to carry on from one solver to the next.
  for (int k = 0; k < 2; ++k) {
    LaSolver h;
    h.solver->extractModel(nullptr);
  }
  std::set<long> numbers = dumpNumbers(dir);
  ASSERT_EQ(numbers.size(), 2u);
  // Only the distance is checked and not the numbers themselves, because other dumps of this
  // process may have come first.
  EXPECT_EQ(*numbers.rbegin(), *numbers.begin() + 1);
  std::string missing = dir + "/no/such/dir/cpdump_#.cpo";
  setenv("ZOV_MODEL_DUMP_FILE", missing.c_str(), 1);
  {
    LaSolver h;
    h.queens(4);
    h.install();
    ::testing::internal::CaptureStderr();
    // The capture starts after install, so what it holds was written by this extraction. A file
    // that cannot be opened gives a warning and no exception.
    h.solver->extractModel(nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: cannot open file '" + dir + "/no/such/dir/cpdump_"), std::string::npos);
    EXPECT_NE(err.find(".cpo' for writing.\n"), std::string::npos);
  }
  // The environment is shared by the tests of the process, so a later one would go on dumping its
  // models if this stayed set.
  unsetenv("ZOV_MODEL_DUMP_FILE");
  std::filesystem::remove_all(dir);
}

}  // namespace
