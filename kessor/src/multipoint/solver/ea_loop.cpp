/*
 * Runs the evolutionary search as a chain of engine goals. The entry goal splits the default
 * search's variables, builds completion goals from its strategies and hands them to KivEAModel;
 * the loop goal runs one generation, and the continue goal then decides whether to stop, restart
 * or go round again. Solutions reach the outer search through restore goals placed as the first
 * branch of an Or whose second branch carries on. Generations, restores and optimality proofs run
 * as sub-searches, and what must outlast them is kept in KivKSREASolverI. In a turn nextGeneration
 * has to come before mustStop and mustRestart, since it updates the counters and flags they read.
 */
#include "zovp/multipoint/solver/ea_loop.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <unordered_set>
#include <vector>

#include "kiv/objective.h"
#include "kiv/solution.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/multipoint/model/ea_solution_data.h"
#include "zovp/multipoint/processors/sandbox_goals.h"
#include "zovp/multipoint/solver/ea_decoder.h"
#include "zovp/multipoint/solver/ea_model.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/default_search.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/search_log.h"
#include "zovp/solver/solver.h"
#include "zovp/solver/stage_entries.h"
#include "zovp/vars/int_var_goals.h"

namespace ea_loop {

// 2^53 - 1 = 9007199254740991, the top of the range in which a double holds each integer exactly.
// mustStop compares with it by equality and then skips the generation test altogether.
constexpr std::int64_t NoGenerationLimit = (std::int64_t{1} << 53) - 1;

ZovsSchedulerI* schedulerOf(const KivCPI* solver) {
  // Both steps may yield null: no converter yet, or a converter without a scheduler. Callers have
  // to test the result.
  ZovLaCPConverter* converter = solver->getConverter();
  return converter ? converter->getScheduler() : nullptr;
}

// The model holds scheduling content: intervals or state functions.
bool hasSchedulingContent(const KivCPI* solver) {
  const ZovsSchedulerI* scheduler = schedulerOf(solver);
  return scheduler && scheduler->getNumberOfIntervals() + scheduler->getStateFunctionCount() > 0;
}

// Either goal may be missing.
ZovKSRGoalI* joinOptional(ZovKSRGoalI* a, ZovKSRGoalI* b) {
  if (!a) return b;
  if (!b) return a;
  return ZovAnd(a, b);
}

// The variables of the default search's phases (each once, in phase order) and the decision
// variables that no phase holds.
struct EAVariables {
  std::vector<ZovKSRIntVarI*> phase;
  std::vector<ZovKSRIntVarI*> others;
};

// Membership goes by pointer, and seen is filled by the phases before the decision variables are
// looked at. With phases {x, y} and {y, z} and decision variables {x, w}, phase becomes x, y, z
// and others becomes w.
EAVariables variablesOf(const ZovDefaultSearch* search) {
  EAVariables v;
  std::unordered_set<const ZovKSRIntVarI*> seen;
  // A phase may have no array of its own; the p.vars test in the loop condition skips it before
  // ZovArraySize is called.
  for (const ZovEnginePhase& p : search->getPhases())
    for (std::int64_t i = 0; p.vars && i < ZovArraySize(p.vars); ++i)
      if (seen.insert(p.vars[i]).second) v.phase.push_back(p.vars[i]);
  for (ZovKSRIntVarI* x : search->getDecisionVars())
    if (seen.find(x) == seen.end()) v.others.push_back(x);
  return v;
}

// A decoder in the settings has the last word. The flag stored with the solution counts only
// without one, and a solution that carries no such data is taken as infeasible.
bool isFeasible(const KivKSREASolverI* eaSolver, const KivSolutionI* solution) {
  if (const KivEAIncompleteDecoderI* decoder = eaSolver->getSettings().decoder)
    return decoder->isFeasible(solution) != 0;
  const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
  return data && data->feasible;
}

// The least feasible solution of the pool by the comparator, or null.
KivSolutionI* leastFeasible(const KivKSREASolverI* eaSolver, const KivKSRSolutionPoolI* pool,
                            const KivKSRComparatorI<KivSolution>* comparator) {
  KivSolutionI* least = nullptr;
  for (std::int64_t i = 0; pool && i < pool->getSize(); ++i) {
    KivSolutionI* s = pool->getSolution(i).getImpl();
    if (!isFeasible(eaSolver, s)) continue;
    // The held solution gives way only to one the comparator ranks better, so on a tie the lower
    // index stays. Without a comparator the first feasible solution is returned.
    if (!least || (comparator &&
                   comparator->isBetterThan(KivSolution(s), KivSolution(least), eaSolver->comparisonContext, nullptr)))
      least = s;
  }
  return least;
}

// The solution's objective value vector; empty when it holds no value of the objective.
ZovKSRObjectiveValue objectiveValueOf(const ZovKSRObjective* objective, const KivSolutionI* solution) {
  // The empty value has count 0, which the makers of cuts below test before they build a
  // constraint.
  if (!solution || !solution->getObjective()) return ZovKSRObjectiveValue();
  return objective->getValueOfSolution(KivSolution(const_cast<KivSolutionI*>(solution)),
                                       KivObjective(solution->getObjective()));
}

// The improvement constraint of the solution's objective value, or null when it has none.
ZovKSRConstraintI* improvementOf(const ZovKSRObjective* objective, const KivSolutionI* solution) {
  const ZovKSRObjectiveValue value = objectiveValueOf(objective, solution);
  if (value.getCount() == 0) return nullptr;
  return objective->makeImprovementConstraint(value);
}

// The improvement constraint that a proof of optimality refutes, for a solution valued v whose
// criteria spanned [low, high]. A float criterion fixed within its precision spans several units
// of the last place at 3.5e299, and another enclosure of the same point may lie above v there: at
// most v on a criterion before the last, the cut left out the optimum (the same first criterion,
// a better second one), and a worse solution was proven optimal. Before the last criterion it is
// strictly below the span or at most its top.
ZovKSRConstraintI* spanImprovementOf(const ZovKSRObjective* objective, const ZovKSRObjectiveValue& v,
                                     const ZovKSRObjectiveValue& low, const ZovKSRObjectiveValue& high) {
  const std::int64_t n = objective->getCount();
  if (v.getCount() == 0) return nullptr;
  // Without a full span on all criteria the cut falls back to the plain value v.
  if (v.getCount() != n || low.getCount() != n || high.getCount() != n) return objective->makeImprovementConstraint(v);
  // The last criterion keeps v itself as its top, so there the cut asks for an improvement on the
  // value and not on the span. With v = (10, 5), low = (9.9, 4.8) and high = (10.1, 5.2), top
  // becomes (10.1, 5) and is passed together with low.
  ZovKSRObjectiveValue top(high);
  if (n > 0) top[n - 1] = v[n - 1];
  return objective->makeImprovementConstraint(top, low);
}

// Null stands for "no cut to post", which joinOptional passes over when the cuts are combined.
ZovKSRGoalI* improvementGoalOf(const ZovKSRObjective* objective, const KivSolutionI* solution) {
  ZovKSRConstraintI* c = improvementOf(objective, solution);
  return c ? ZovGoalAddConstraint(c) : nullptr;
}

void emptyIfAny(KivKSREASolverI* eaSolver, KivKSRSolutionPoolI* pool) {
  if (pool) eaSolver->emptyPool(pool);
}

// Puts the manager's top search limit back when the scope ends.
class TopLimitRemoval {
public:
  // saved_ is read before the limit is cleared, and members are initialised in declaration order,
  // manager_ first. The saved limit may itself be null; putting null back is then right.
  explicit TopLimitRemoval(ZovManagerI* manager) : manager_(manager), saved_(manager->getTopLimit()) {
    manager_->setTopLimit(nullptr);
  }
  // A copy would put the saved limit back a second time, at the end of its own scope.
  TopLimitRemoval(const TopLimitRemoval&) = delete;
  TopLimitRemoval& operator=(const TopLimitRemoval&) = delete;
  ~TopLimitRemoval() { manager_->setTopLimit(saved_); }

private:
  ZovManagerI* manager_;
  ZovKSRSearchLimitI* saved_;
};

}  // namespace ea_loop

// ---- the entry ----------------------------------------------------------------------------------

ZovDefaultEAGoalI::ZovDefaultEAGoalI(KivCPI* solver, ZovKSRGoalI* next)
    : ZovKSRGoalI(solver->getManager()), solver_(solver), next_(next) {}

// Turns the default search into an evolutionary one. What it returns is one of three things: the
// default goal in a replay, the plain completion when there is nothing to evolve, or the model's
// goal, preceded by the cycle detection switch when the model has scheduling content.
ZovKSRGoalI* ZovDefaultEAGoalI::execute() {
  const bool verbose = ZovIntParameterValue(solver_, ZovParamLogVerbosity) == ZovValueVerbose;
  const bool scheduling = ea_loop::hasSchedulingContent(solver_);
  ZovDefaultSearch* search = solver_->getDefaultSearch();
  ZovKSRGoalI* defaultGoal = search->makeGoal();
  // A replay follows decisions already made, so no evolution is started. Decision variables still
  // open at this point are listed under the output lock, which keeps the lines whole when several
  // threads write.
  if (solver_->isReplaying()) {
    for (ZovKSRIntVarI* x : search->getDecisionVars())
      if (!x->isFixed()) {
        ZovSharedOutputLock lock(solver_);
        solver_->out() << " ! unbound in replay: " << *x << std::endl;
      }
    return defaultGoal;
  }
  ea_loop::EAVariables v = ea_loop::variablesOf(search);
  const std::vector<ZovKSRIntVarI*>* chosen = &v.others;
  std::vector<ZovKSRIntVarI*> keptAside;
  // Interval variables or a non-empty phase make the phase variables the ones to evolve, and the
  // rest is set aside for plain instantiation. With phases {x, y} and decision variables {x, w}, w
  // is set aside. Without either, the decision variables are the chosen ones and nothing is set
  // aside.
  if (solver_->getNumberOfIntervalVariables() > 0 || !v.phase.empty()) {
    chosen = &v.phase;
    if (verbose) {
      ZovSharedOutputLock lock(solver_);
      solver_->out() << " ! multi point search uses " << v.phase.size() << " phase variables" << std::endl;
    }
    keptAside = v.others;
  }
  // A scheduling model goes on even with no chosen variable, since its intervals are content
  // enough. Otherwise the goals that complete a solution do the whole work.
  if (chosen->empty() && !scheduling) return ea_loop::joinOptional(next_, defaultGoal);

  ZovManagerI* m = manager_;
  const std::vector<ZovKSRGoalI*> strategy = search->makeStrategy(false);
  ZovKSRGoalI* instantiation =
      keptAside.empty()
          ? nullptr
          : ZovKSRGenerate(ZovMakeIntVarArray(m, static_cast<std::int64_t>(keptAside.size()), keptAside.data()));
  // The order matters: the variables set aside are fixed first, then the caller's next goal runs,
  // and the default goal closes the dive.
  ZovKSRGoalI* completion = ea_loop::joinOptional(ea_loop::joinOptional(instantiation, next_), defaultGoal);
  std::vector<ZovKSRGoalI*> alternatives;
  // Each alternative has to finish a solution by itself, so the completion is appended to each
  // strategy: g1 and g2 with completion c give (g1, c) and (g2, c). When several come out,
  // KivEAModel makes a learner choose among them.
  if (!completion)
    alternatives = strategy;
  else if (strategy.empty())
    alternatives.push_back(completion);
  else
    for (ZovKSRGoalI* g : strategy) alternatives.push_back(ZovAnd(g, completion));
  ZovKSRGoalI* ea = KivEAModel(solver_, alternatives);
  // The switch stands first in the And, so it is set before the model's goal starts.
  return scheduling ? ZovAnd(ZovsSetTimeNetPositiveCycleDetection(solver_, 1), ea) : ea;
}

ZovKSRGoalI* ZovDefaultEAGoal(KivCPI* solver, ZovKSRGoalI* next) {
  return solver->getManager()->make<ZovDefaultEAGoalI>(solver, next);
}

ZovsSetTimeNetPositiveCycleDetectionI::ZovsSetTimeNetPositiveCycleDetectionI(KivCPI* solver, std::int64_t flag)
    : ZovKSRGoalI(solver->getManager()), solver_(solver), flag_(flag) {}

ZovKSRGoalI* ZovsSetTimeNetPositiveCycleDetectionI::execute() {
  // Without a scheduler the goal succeeds and changes nothing.
  if (ZovsSchedulerI* scheduler = ea_loop::schedulerOf(solver_))
    scheduler->setTimeNetPositiveCycleDetection(flag_ != 0);
  return nullptr;
}

ZovKSRGoalI* ZovsSetTimeNetPositiveCycleDetection(KivCPI* solver, std::int64_t flag) {
  return solver->getManager()->make<ZovsSetTimeNetPositiveCycleDetectionI>(solver, flag);
}

// ---- the loop -----------------------------------------------------------------------------------

ZovKSREASolverGoalI::ZovKSREASolverGoalI(KivCPI* solver, KivKSREASolverI* eaSolver)
    : ZovKSRGoalI(solver->getManager()),
      turn_(ZovAnd(ZovKSRBacktrack(ZovKSREASolverNextGeneration(solver, eaSolver)),
                   ZovKSREASolverContinueLoop(solver, eaSolver, this))) {}

// The turn is built once in the constructor, with this goal passed to the continue goal as its
// loop. Going round again means returning the same objects, so a new generation needs no new loop
// goals.
ZovKSRGoalI* ZovKSREASolverGoalI::execute() { return turn_; }

ZovKSRGoalI* ZovKSREASolverGoal(KivCPI* solver, KivKSREASolverI* eaSolver) {
  return solver->getManager()->make<ZovKSREASolverGoalI>(solver, eaSolver);
}

ZovKSREASolverNextGenerationI::ZovKSREASolverNextGenerationI(KivCPI* solver, KivKSREASolverI* eaSolver)
    : ZovKSRGoalI(solver->getManager()), eaSolver_(eaSolver) {}

ZovKSRGoalI* ZovKSREASolverNextGenerationI::execute() {
  // The result is dropped on purpose: a generation that yields no solution must not fail the loop.
  // The continue goal, which follows, decides what happens next.
  eaSolver_->nextGeneration();
  return nullptr;
}

ZovKSRGoalI* ZovKSREASolverNextGeneration(KivCPI* solver, KivKSREASolverI* eaSolver) {
  return solver->getManager()->make<ZovKSREASolverNextGenerationI>(solver, eaSolver);
}

ZovKSREASolverContinueLoopI::ZovKSREASolverContinueLoopI(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* loop)
    : ZovKSRGoalI(solver->getManager()), solver_(solver), eaSolver_(eaSolver), loop_(loop) {}

// The tests are ordered: stopping wins over restarting, and restarting over a plain report of an
// improvement. Each path that goes on ends in loop_.
ZovKSRGoalI* ZovKSREASolverContinueLoopI::execute() {
  KivKSREASolverI* ea = eaSolver_;
  if (ea->generation % 10 != 0)
    if (ZovKSRSearchLimitI* limit = manager_->getTopLimit()) limit->check();
  if (ea->mustStop()) {
    // KivEAModelI::invoke turned the objective filters off before the evolution began. They go
    // back on here ahead of the final restore, so that this report is subject to them.
    ZovKSRGoalI* stop =
        ZovAnd(ZovEASolverSetOptFilterActive(solver_, 1), ZovKSREASolverRestoreBestSolution(solver_, ea));
    // A best solution this generation found is reported before the filter goes back on: within the
    // tolerances of the solution last reported, the filter would refuse it, and the search would
    // end proved on that worse one, which the proof of the best does not cover.
    if (ea->improved) return ZovOr(ZovKSREASolverRestoreBestSolution(solver_, ea), stop);
    return stop;
  }
  if (ea->mustRestart()) {
    // These pools are emptied before restart(), which deals with the working pool by its own rule
    // and may keep part of it.
    ea_loop::emptyIfAny(ea, ea->deads);
    ea_loop::emptyIfAny(ea, ea->parents);
    ea_loop::emptyIfAny(ea, ea->birthingPool);
    ea->flushLifeMonitor();
    ea->restart();
    // The best solution is reported on a restart even if this generation did not improve it. If
    // there is none, the restore goal fails and the search moves on to loop_.
    return ZovOr(ZovKSREASolverRestoreBestSolution(solver_, ea), loop_);
  }
  if (ea->improved) return ZovOr(ZovKSREASolverRestoreBestSolution(solver_, ea), loop_);
  return loop_;
}

ZovKSRGoalI* ZovKSREASolverContinueLoop(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* loop) {
  return solver->getManager()->make<ZovKSREASolverContinueLoopI>(solver, eaSolver, loop);
}

ZovKSREASolverRestoreBestSolutionI::ZovKSREASolverRestoreBestSolutionI(KivCPI* solver, KivKSREASolverI* eaSolver)
    : ZovKSRGoalI(solver->getManager()), eaSolver_(eaSolver) {}

ZovKSRGoalI* ZovKSREASolverRestoreBestSolutionI::execute() {
  // A restore goal from the settings replaces the built-in restore entirely, including its check
  // that a best solution exists.
  if (ZovKSRGoalI* restore = eaSolver_->getSettings().restoreGoal) return restore;
  // Without a best solution there is nothing to report: the branch fails.
  KivKSRSolutionPoolI* best = eaSolver_->bestSolutions;
  if (!best || best->getSize() == 0 || !eaSolver_->restoreBestSolution(best->getSolution(0).getImpl()))
    manager_->fail();
  return nullptr;
}

ZovKSRGoalI* ZovKSREASolverRestoreBestSolution(KivCPI* solver, KivKSREASolverI* eaSolver) {
  return solver->getManager()->make<ZovKSREASolverRestoreBestSolutionI>(solver, eaSolver);
}

ZovKSREASolverImproveOnI::ZovKSREASolverImproveOnI(KivCPI* solver, KivKSREASolverI* eaSolver)
    : ZovKSRGoalI(solver->getManager()), eaSolver_(eaSolver) {}

// The cuts are built when the goal runs and not when it is made, so they follow the pools as they
// are at that moment.
ZovKSRGoalI* ZovKSREASolverImproveOnI::execute() { return eaSolver_->makeImprovementGoal(); }

ZovKSRGoalI* ZovKSREASolverImproveOn(KivCPI* solver, KivKSREASolverI* eaSolver) {
  return solver->getManager()->make<ZovKSREASolverImproveOnI>(solver, eaSolver);
}

ZovKSREASolverUnlessInitializingI::ZovKSREASolverUnlessInitializingI(KivCPI* solver, KivKSREASolverI* eaSolver,
                                                                     ZovKSRGoalI* goal)
    : ZovKSRGoalI(solver->getManager()), solver_(solver), eaSolver_(eaSolver), goal_(goal) {}

ZovKSRGoalI* ZovKSREASolverUnlessInitializingI::execute() {
  if (ZovIntParameterValue(solver_, ZovParamMultiPointImproveDuringInit) == 0 && eaSolver_->initializing)
    goal_ = nullptr;
  return goal_;
}

ZovKSRGoalI* ZovKSREASolverUnlessInitializing(KivCPI* solver, KivKSREASolverI* eaSolver, ZovKSRGoalI* goal) {
  return solver->getManager()->make<ZovKSREASolverUnlessInitializingI>(solver, eaSolver, goal);
}

// ---- the operations of the evolutionary solver that the loop calls ------------------------------

bool KivKSREASolverI::nextGeneration() {
  KivCPI* cp = settings_.cp;
  // There is one way out of this method, at the end, so each start is matched by the stop there.
  timer.start();
  if (importShared) importSharedSolution();
  // Cleared before any birth, so the flag read by the continue goal is settled by what runs from
  // here on in this generation.
  improved = 0;
  const double t0 = timer.getTime();
  ++generation;
  // Births go on until the population is full: with a populationSize of 30, a population of 29
  // gets another birth and one of 30 evolves. In Pareto mode a non-empty archive is enough to
  // start evolving.
  const bool evolving = (isParetoMode() && archive && archive->getSize() > 0) ||
                        (population && population->getSize() >= settings_.populationSize);
  bool result = false;
  if (!evolving) {
    initializing = 1;
    for (std::int64_t birth = 0; birth < settings_.birthsPerGeneration; ++birth) {
      // A birth counts only if the sub-search succeeded and also left a child in birthingPool; the
      // child is read from index 0.
      const bool born = birthGoal && cp->solveSubSearch(birthGoal, true) && birthingPool && birthingPool->getSize() > 0;
      result = born;
      if (born) {
        KivSolution child = birthingPool->getSolution(0);
        // The first birth is added outright. A later one of the same generation takes the place of
        // a member and only when it ranks better than the last one, so the population grows by at
        // most one per generation.
        if (birth == 0) {
          population->add(child);
        } else if (population->getSize() > 0 &&
                   ranking->isBetterThan(child, population->getSolution(population->getSize() - 1), comparisonContext,
                                         nullptr)) {
          population->sort(ranking, nullptr);
          population->removeAt(population->getSize() - 1);
          population->add(child);
        }
      }
      flushLifeMonitor();
      if (!born) break;
    }
  } else {
    // Counted up before the goal runs, because the time bookkeeping below reads it afterwards: a
    // generation that leaves the counter at 0 also clears evolvingTime.
    ++generationsSinceImprovement;
    initializing = 0;
    // An archive can start the evolution while the population is still short; the survivor
    // selection then waits until it is full.
    if (isParetoMode() && population && population->getSize() >= settings_.populationSize) {
      paretoSelect();
      ++paretoSurvivorSelections;
    }
    result = evolutionGoal && cp->solveSubSearch(evolutionGoal, true);
    // Learning is due when the count of new solutions is a multiple of the population size, 0
    // included: with 30 members at 0, 30, 60 and so on. The test for a positive size keeps the
    // remainder from dividing by zero.
    if (delayedLearnerSet && settings_.populationSize > 0 && newSolutionCount % settings_.populationSize == 0) {
      delayedLearnerSet->learn();
      if (previousBestSolutions) {
        // The snapshot is renewed after learn(), so during learning it still holds the best
        // solutions of the previous update.
        previousBestSolutions->clear();
        if (bestSolutions) previousBestSolutions->addAll(*bestSolutions);
      }
      ++learnerUpdates;
    }
  }
  flushLifeMonitor();
  lastGenerationTime = timer.getTime() - t0;
  if (generationsSinceImprovement > 0)
    evolvingTime += lastGenerationTime;
  else
    evolvingTime = 0.0;
  timer.stop();
  return result;
}

// Called after nextGeneration has counted up, so a maxGenerations of 100 lets generation 100
// finish and stops there. An evaluator asks for the stop with any non-zero value.
bool KivKSREASolverI::mustStop() {
  if (isBestProvenOptimal()) return true;
  if (settings_.maxGenerations != ea_loop::NoGenerationLimit && generation >= settings_.maxGenerations) return true;
  return settings_.stopEvaluator && settings_.stopEvaluator->evaluate(KivCP(settings_.cp), nullptr, nullptr) != 0.0;
}

bool KivKSREASolverI::mustRestart() {
  // With an objective the trigger is a proven best. Without one, a single acceptable solution is
  // enough, as there is nothing left to improve on.
  if (settings_.cp->getObjective() ? isBestProvenOptimal() : acceptable && acceptable->getSize() > 0) return true;
  // A setting of 0 or less switches this rule off.
  if (settings_.restartAfterImprovements > 0 && improvementsSinceRestart >= settings_.restartAfterImprovements)
    return true;
  return settings_.restartEvaluator &&
         settings_.restartEvaluator->evaluate(KivCP(settings_.cp), nullptr, nullptr) != 0.0;
}

void KivKSREASolverI::restart() {
  ++restartCount;
  // The first call ends the assembly; the first restart of the loop keeps the pool too.
  if (restartCount > 1) {
    if (KivKSRSolutionPoolI* pool = getWorkingPool()) {
      const double share = settings_.restartPercentage / 100.0;
      if (share < 1.0) {
        // Rounded down, so 25 percent of 50 solutions is 12.5 and 12 are removed at random,
        // leaving 38. The index is drawn anew from the shrunken pool each time. A share of 1 or
        // more takes the other branch and empties the pool.
        const auto n = static_cast<std::int64_t>(std::floor(static_cast<double>(pool->getSize()) * share));
        for (std::int64_t k = 0; k < n && pool->getSize() > 0; ++k)
          pool->removeAt(settings_.cp->getRandom()->getInt(pool->getSize()));
      } else {
        emptyPool(pool);
      }
    }
    if (isParetoMode() && population) emptyPool(population);
  }
  // The marks and counters that measure progress since a restart begin again here. generation
  // itself runs on, so maxGenerations bounds the whole run and not the stretch between restarts.
  timeAtRestart = timer.getTime();
  improvementsSinceRestart = 0;
  generationsSinceImprovement = 0;
  evolvingTime = 0.0;
  generationAtRestart = generation;
  flushLifeMonitor();
  newSolutionCount = 0;
  paretoSorts = 0;
}

bool KivKSREASolverI::restoreBestSolution(KivSolutionI* solution) {
  KivCPI* cp = settings_.cp;
  ZovManagerI* m = cp->getManager();
  // A top limit that has already run out would otherwise cut the restore short. The guard puts it
  // back on each way out.
  ea_loop::TopLimitRemoval unlimited(m);
  ZovKSRGoalI* goal = ZovKSRRestoreSolution(cp, solution);
  // With an objective, the default search's goal is joined on behind the restore, to settle what
  // the stored solution leaves open.
  if (cp->getObjective() && cp->getDefaultSearch())
    goal = ea_loop::joinOptional(goal, cp->getDefaultSearch()->makeGoal());
  const bool ok = cp->solveSubSearch(goal, false);
  if ((ok || m->isAborting()) && cp->getCurrentSearchSize() > 0 && settings_.completionGoal) {
    const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(solution);
    // The fail count stored with the solution bounds the completion dive. A count of 0, or a
    // solution without data, leaves the completion unlimited.
    const std::int64_t fails = data ? data->failCount : 0;
    ZovKSRGoalI* completion = settings_.completionGoal;
    if (fails > 0) completion = ZovLimitSearch(completion, ZovKSRSingleCountLimit(m, fails));
    cp->solveSubSearch(completion, false);
  }
  // The caller learns whether the restore worked; the outcome of the completion is not passed on.
  return ok;
}

// Joins up to four cuts into one conjunction, so a new solution has to satisfy all that were
// posted: from the working pool, the best solutions, the first solution and the synthesize pool.
// Null means that nothing is demanded.
ZovKSRGoalI* KivKSREASolverI::makeImprovementGoal() {
  KivCPI* cp = settings_.cp;
  if (ZovIntParameterValue(cp, ZovParamMultiPointImproveDuringInit) == 0 && initializing) return nullptr;
  const ZovKSRObjective* objective = cp->getObjective();
  if (!objective) return nullptr;
  ZovKSRGoalI* result = nullptr;
  const KivCP handle(cp);
  if (objectiveOpen && settings_.worstImp) {
    const double u = cp->getRandom()->nextDouble();
    // The evaluator's value acts as a probability: at 0.5, a draw of 0.3 posts the cut and a draw
    // of 0.7 does not.
    if (settings_.worstImp->evaluate(handle, nullptr, nullptr) > u)
      if (KivSolutionI* s = ea_loop::leastFeasible(this, getWorkingPool(), ranking))
        result = ea_loop::improvementGoalOf(objective, s);
  }
  // This cut is not left to chance: it is posted whenever a feasible best solution has an
  // objective value.
  if (bestSolutions && bestSolutions->getSize() > 0)
    if (KivSolutionI* s = ea_loop::leastFeasible(this, bestSolutions, ranking))
      result = ea_loop::joinOptional(result, ea_loop::improvementGoalOf(objective, s));
  if (settings_.firstSolution && settings_.firstImp)
    if (settings_.firstImp->evaluate(handle, nullptr, nullptr) > cp->getRandom()->nextDouble())
      result = ea_loop::joinOptional(result, ea_loop::improvementGoalOf(objective, settings_.firstSolution));
  if (synthesize && synthesize->getSize() > 0)
    result = ea_loop::joinOptional(
        result, ea_loop::improvementGoalOf(objective, synthesize->getSolution(synthesize->getSize() - 1).getImpl()));
  return result;
}

// Tries to refute that anything better than the best exists: the sub-search posts the improvement
// cut, and its failure is the proof. The goal brings no branching of its own, so a proof comes
// from what the engine derives when the cut is added.
bool KivKSREASolverI::isBestProvenOptimal() {
  KivCPI* cp = settings_.cp;
  const ZovKSRObjective* objective = cp->getObjective();
  if (!objective || !bestSolutions || bestSolutions->getSize() == 0) return false;
  KivSolutionI* best = bestSolutions->getSolution(0).getImpl();
  const KivKSREASolutionDataI* data = KivKSREASolutionDataI::get(best);
  if (!data || !data->feasible) return false;
  // An objective whose improvement cannot be stated is never proven optimal.
  ZovKSRConstraintI* cut = nullptr;
  if (data->objectiveLow.size() == static_cast<std::size_t>(objective->getCount())) {
    // The infinite values serve as vectors of the right length; the loop overwrites each entry.
    ZovKSRObjectiveValue low = objective->makeInfiniteValue(), high = objective->makeInfiniteValue();
    for (std::int64_t i = 0; i < low.getCount(); ++i) {
      low[i] = data->objectiveLow[static_cast<std::size_t>(i)];
      high[i] = data->objectiveHigh[static_cast<std::size_t>(i)];
      // The best's own span may be a sliver of what the same point spans in other dives.
      if (bestSpanTop.size() == data->objectiveHigh.size())
        high[i] = std::max(high[i], bestSpanTop[static_cast<std::size_t>(i)]);
    }
    cut = ea_loop::spanImprovementOf(objective, ea_loop::objectiveValueOf(objective, best), low, high);
  } else {
    cut = ea_loop::improvementOf(objective, best);
  }
  // Without a cut nothing was refuted, so the answer is no, just as when the sub-search succeeds.
  if (!cut || cp->solveSubSearch(ZovGoalAddConstraint(cut), true)) return false;
  // The search reports the solver's recorded solution, which the best one replaces when restored
  // only if its value, as the engine gives it then, is better. A tolerance does not carry a proof
  // from one value to another (nothing may improve on a lexicographically worse value beyond the
  // tolerance while something does on a better one): the recorded value is proven as well. One
  // criterion needs no second proof: nothing lies a tolerance below the better of the two values.
  const ZovKSRObjectiveValue* recorded = cp->getRecordedObjectiveValue();
  if (objective->getCount() < 2 || !recorded || recorded->getCount() != objective->getCount()) return true;
  ZovKSRConstraintI* recordedCut =
      ea_loop::spanImprovementOf(objective, *recorded, *cp->getRecordedObjectiveLow(), *cp->getRecordedObjectiveHigh());
  // A recorded value whose cut cannot be built leaves the proof incomplete, and the method answers
  // no.
  return recordedCut && !cp->solveSubSearch(ZovGoalAddConstraint(recordedCut), true);
}
