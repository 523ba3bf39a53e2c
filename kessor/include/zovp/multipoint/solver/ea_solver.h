// The evolutionary solver object: everything one run of the multi-point search owns (a private
// copy of the settings, the pools, comparators and evaluators of the run, its counters, the
// operator learner and the table from model components to engine components), and the CP
// solver's slot that designates the running one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kiv/timer.h"
#include "zovp/kernel/basic_hash_table.h"
#include "zovp/kernel/objective.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/base/comparators.h"
#include "zovp/multipoint/learners/delayed_learners.h"
#include "zovp/multipoint/pools/monitors.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/solver/ea_settings.h"

class KivCPI;
class KivEAComponentI;
class ZovEAComponentI;
class KivSharedObjectMemoryManagerI;
class KivKSRIIMKivEAPopulationListenerI;
class KivKSRPoolOperatorFactoryI;

class KivKSREASolverI : public KivExtensibleRttiMemoryManagerObjectI, public KivEAConstants, public KivEALearnerHostI {
  KIV_RTTI_DECLARE(KivKSREASolverI)
public:
  // Copies the settings onto the memory manager, sets the run's starting state and makes the
  // population listener.
  KivKSREASolverI(KivGenAlloc* memoryManager, const KivKSREASettings& settings);
  KivKSREASolverI(const KivKSREASolverI&) = delete;
  KivKSREASolverI& operator=(const KivKSREASolverI&) = delete;
  // Releases the pools, the life monitor (after flushing its pool), the population listener, the
  // settings' encoding and learner set, and the settings' extra entries.
  ~KivKSREASolverI() override;

  // The engine component of a model component; NotExtractedException when it has none.
  ZovEAComponentI* getComponent(const KivEAComponentI* component) const;
  // The engine component of a model component, or null.
  ZovEAComponentI* findComponent(const KivEAComponentI* component) const;
  // Records the engine component of a model component (the value word is saved on the table's
  // memory manager first, so that a trailing allocator restores it).
  void setComponent(const KivEAComponentI* component, ZovEAComponentI* engine);

  KivKSREASettings& getSettings() { return settings_; }
  const KivKSREASettings& getSettings() const { return settings_; }
  KivCPI* getSolver() const { return settings_.cp; }
  // The shared-object memory manager of the CP solver.
  KivSharedObjectMemoryManagerI* getSharedObjectMemoryManager() const;
  // The gene counters as the allele rules count them.
  KivAlleleExecutionCounters* getGeneCounters() { return &geneCounters_; }
  KivAlleleContext getAlleleContext() { return KivAlleleContext{settings_.cp, &geneCounters_}; }
  std::int64_t getIntronGeneCount() const { return geneCounters_.intronGenes; }
  std::int64_t getFailingGeneCount() const { return geneCounters_.failingGenes; }
  std::int64_t getReducingGeneCount() const { return geneCounters_.reducingGenes; }
  void clearGeneCounters() { geneCounters_ = KivAlleleExecutionCounters{}; }
  // Pareto mode: an open objective and usePareto.
  bool isParetoMode() const { return objectiveOpen != 0 && settings_.usePareto != 0; }

  // What the learned selections read.
  KivCPI* getLearnerSolver() const override { return settings_.cp; }
  KivDelayedLearnerSetI* getDelayedLearnerSet() const override { return delayedLearnerSet; }
  KivOperatorLearnerI* getOperatorLearner() const override { return operatorLearner; }
  std::int64_t getSynthOperatorIndex() const override { return synthOperatorIndex; }
  bool isSynthesizePoolEmpty() const override;
  // A solution was added to "population" (the population listener calls it); here it is counted.
  void onNewSolution(KivSolutionI* solution);
  // Inserts the solution into "bestSolutions" by the fitness comparator, keeping members none of
  // which beats another, in order of arrival (0 rejected, 1 equal to a member, 2 added beside
  // others, 3 a new best). After a 2 the pool is trimmed to the settings' bestSolutionsCapacity:
  // infeasible members leave first, then the oldest.
  int insertBestSolution(KivSolutionI* solution);
  // The "partialSolutions" pool, made on first need when the assembly has not made it.
  KivKSRSolutionPoolI* getPartialSolutions();
  // Ends the solutions that the life monitor saw lose their last reference.
  void flushLifeMonitor();
  // Empties a pool of the run: the life monitor sees its solutions go; without a life monitor
  // nobody else holds them and they are ended here.
  void emptyPool(KivKSRSolutionPoolI* pool);
  // Builds the run's pools and operators and returns the goal that runs the generations; until
  // they are assembled the run is the completion goal alone.
  ZovKSRGoalI* assemble();
  // The delayed learner set, made on first use (it takes over the settings' learners).
  KivDelayedLearnerSetI* getOrMakeDelayedLearnerSet();

  // assembly
  // The acceptable objective value from the settings (with at most one criterion: +infinity is the
  // objective expression's current bound on the side it is optimised toward, then the settings'
  // minimum (minimisation) or maximum (maximisation) clamps it with a warning on standard output).
  void setUpAcceptableObjectiveValue();
  // Appends the evaluator and its name to the objective evaluators of the survivor selection.
  void addObjectiveEvaluator(KivKSREvaluatorI<KivSolution>* evaluator, const char* name);
  // The parent selection on a pool: the default selection without tournaments, else a tournament
  // of the evaluated size or, without one, a roulette wheel on ranks (whose update goal is joined
  // into *goal, to run before the chain). From the archive in Pareto mode with crowding, parents
  // are ordered by their crowding distance.
  KivKSRPoolProc selectParentsFromPopulation(std::int64_t selectionSize, const KivKSRPoolProc& defaultSelection,
                                             KivKSRSolutionPoolI* pool, ZovKSRGoalI** goal);
  KivKSRPoolProc selectParentsFromArchive(std::int64_t selectionSize, const KivKSRPoolProc& defaultSelection,
                                          KivKSRSolutionPoolI* pool, ZovKSRGoalI** goal);
  // Survivor selection of Pareto mode: "population" and "archive" merged, ranked by fronts and
  // crowding distance; the best populationSize become the archive and the population is emptied.
  void paretoSelect();
  // Takes the solution the parallel workers share, when the CP solver's listener has one, into
  // "synthesize".
  void importSharedSolution();
  // What happens when a new best solution arrived: counts, the improved flag, "acceptable".
  void onNewBestSolution(KivSolutionI* solution);
  // The objective value by which solutions are ranked (not-a-number without one).
  double getObjectiveValue(KivSolutionI* solution) const;
  // Whether the value is acceptable: at most (minimisation) or at least the acceptable value.
  bool isAcceptableValue(double value) const;
  // The restart of the run loop (also called once at the end of the assembly): counts it and,
  // from the third call on, removes the settings' share of the working pool at random; resets the
  // counters of the run since the restart.
  void restart();

  // ---- run loop -------------------------------------------------------------------------------
  // One generation: births while the population fills, the evolution chain once it is full;
  // answers the result of the last nested search.
  bool nextGeneration();
  // The loop ends: the best is proven optimal, the generation limit is reached or the stop
  // evaluator says so.
  bool mustStop();
  // The population starts again: a proven best, an acceptable solution without objective, enough
  // improvements since the last restart, or the restart evaluator.
  bool mustRestart();
  // Imposes the solution on the engine (completing what it leaves unbound) outside the search
  // limit; false when it cannot be imposed.
  bool restoreBestSolution(KivSolutionI* solution);
  // The objective cut for the next offspring, or null.
  ZovKSRGoalI* makeImprovementGoal();
  // The best solution is feasible and nothing improves on it: the improvement cut of its
  // objective value fails in propagation.
  bool isBestProvenOptimal();
  // The pool restarts and the improvement cut work on: "archive" in Pareto mode, else "population".
  KivKSRSolutionPoolI* getWorkingPool() const { return isParetoMode() ? archive : population; }

  // ---- the fields, in their order -------------------------------------------------------------
private:
  KivKSREASettings settings_;

public:
  double acceptableObjectiveValue = 0.0;
  ZovEADoublingArray<KivKSREvaluatorI<KivSolution>*>* objectiveEvaluators = nullptr;
  ZovEADoublingArray<const char*>* objectiveEvaluatorNames = nullptr;
  std::int64_t generation = -1;
  std::int64_t incompleteSearchCount = 0;

private:
  // intronGeneCount, failingGeneCount, reducingGeneCount.
  KivAlleleExecutionCounters geneCounters_;

public:
  double logSearchSpaceAtDecode = -1.0;
  std::int64_t failsAtCompletionStart = -1;
  std::int64_t feasible = 0;
  std::int64_t newSolutionCount = 0;
  std::int64_t paretoSurvivorSelections = 0;
  std::int64_t learnerUpdates = 0;
  std::int64_t improvementsSinceRestart = 0;
  double lastGenerationTime = 0.0;
  KivTimer timer;
  KivKSRPoolOperatorFactoryI* poolOperatorFactory = nullptr;
  KivKSRSolutionLifeMonitorI* lifeMonitor = nullptr;
  KivKSRIIMKivEAPopulationListenerI* populationListener = nullptr;
  std::int64_t improvementCount = 0;
  std::int64_t newBestCount = 0;
  std::int64_t generationsSinceImprovement = 0;
  double evolvingTime = 0.0;
  std::int64_t restartCount = -1;
  double timeAtRestart = 0.0;
  std::int64_t generationAtRestart = 0;
  std::int64_t offspringCount = 0;
  std::int64_t paretoSorts = 0;
  void* comparisonContext = nullptr;
  std::int64_t paretoSelections = 0;
  KivKSREvaluatorI<KivSolution>* completionEvaluator = nullptr;
  KivKSREvaluatorI<KivSolution>* objectiveEvaluator = nullptr;
  KivKSRComparatorI<KivSolution>* ranking = nullptr;
  KivKSRComparatorI<KivSolution>* fitness = nullptr;
  KivKSRComparatorI<KivSolution>* objectiveComparator = nullptr;
  KivKSRComparatorI<KivSolution>* completionComparator = nullptr;
  KivKSRComparatorI<KivSolution>* invertedRanking = nullptr;
  KivKSRSolutionPoolI* population = nullptr;
  KivKSRSolutionPoolI* archive = nullptr;
  KivKSRSolutionPoolI* acceptable = nullptr;
  KivKSRSolutionPoolI* bestSolutions = nullptr;
  KivKSRSolutionPoolI* previousBestSolutions = nullptr;
  KivKSRSolutionPoolI* parents = nullptr;
  KivKSRSolutionPoolI* deads = nullptr;
  KivKSRSolutionPoolI* partialSolutions = nullptr;
  KivKSRSolutionPoolI* birthingPool = nullptr;
  KivOperatorLearnerI* operatorLearner = nullptr;
  ZovKSRGoalI* birthGoal = nullptr;
  ZovKSRGoalI* evolutionGoal = nullptr;
  KivDelayedLearnerSetI* delayedLearnerSet = nullptr;
  ZovEADoublingArray<const char*>* operatorNames = nullptr;
  std::int64_t synthOperatorIndex = -1;

private:
  KivBasicHashTable<const KivEAComponentI*, ZovEAComponentI*> componentTable_;

public:
  std::int64_t improved = 0;
  KivSolutionI* partialTemplate = nullptr;
  KivSolutionI* completeTemplate = nullptr;
  ZovKSRObjectiveValue objectiveBounds[2];
  std::int64_t initializing = 0;
  std::int64_t objectiveOpen = 0;
  std::int64_t importShared = 0;
  KivKSRSolutionPoolI* synthesize = nullptr;
  // The greatest top of each criterion's span over the solutions that entered "bestSolutions" since
  // its last new best; empty when one of them held no spans. A float criterion fixed within its
  // precision spans several units of the last place at 3.5e299, and a solution that ties with the
  // best (its spans meet the best's) replaces it with whatever part of that span its dive held,
  // down to a single value at the span's far end: the optimum (the same first criterion, a better
  // second one) no longer fits under that top, and the proof of a worse best passed.
  std::vector<double> bestSpanTop;
};

// The quicksort of index ranges by a comparator of indices: the element at lo is the pivot; not
// stable.
void KivEAIndexQuickSort(std::int64_t* indices, std::int64_t lo, std::int64_t hi,
                         const KivKSRComparatorI<long long>* comparator, void* context);

// The front ranks and crowding distances of n elements. dominates(i, j): element i dominates j.
// The objectives are evaluators of element indices, in order. Ranks start at 0; the members at
// both ends of a front's order by an objective get the largest finite double.
struct KivEAParetoRanking {
  std::vector<std::int64_t> rank;
  std::vector<double> crowding;
};
KivEAParetoRanking KivEAParetoRank(std::int64_t n, const std::function<bool(std::int64_t, std::int64_t)>& dominates,
                                   const std::vector<const KivKSREvaluatorI<long long>*>& objectives,
                                   bool normalizedCrowding, KivGenAlloc* memoryManager);
// The indices 0 .. n-1 ordered by rank ascending, then crowding distance descending.
std::vector<std::int64_t> KivEAParetoOrder(const KivEAParetoRanking& ranking, KivGenAlloc* memoryManager);

// The evolutionary solver the CP solver runs now, or null.
KivKSREASolverI* KivCurrentEASolver(const KivCPI* solver);
// Makes the evolutionary solver the CP solver's current one; the old value is saved on the trail,
// so backtracking past this point restores it.
void KivSetCurrentEASolver(KivCPI* solver, KivKSREASolverI* eaSolver);
// The allele rules' context of the CP solver: its current evolutionary solver's gene counters, or
// none when no evolutionary search runs.
KivAlleleContext KivEAAlleleContextOf(KivCPI* solver);
