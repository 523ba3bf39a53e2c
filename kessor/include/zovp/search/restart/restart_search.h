// The restart search: many short dives under growing fail limits instead of one depth-first tree,
// alternating ordinary restarts with extensions of the deepest partial assignment for models
// without objective, and improving the incumbent and proving optimality for models with one.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zovp/kernel/objective.h"
#include "zovp/kernel/search.h"
#include "zovp/search/restart/decision_recorder.h"
#include "zovp/search/restart/solution_pool.h"
#include "zovp/search/restart/strategy_set.h"

class KivCPI;
class KivSolutionI;
class ZovDefaultSearch;
class ZovKSRFloatExpI;
class ZovKSRRestartLimitI;
class ZovRestartSearch;

// The state of one restart loop (models without objective), on the solver heap.
struct ZovRestartExtendState {
  ZovRestartSearch* owner = nullptr;
  std::int64_t failsAtDiveStart = 0;
  std::int64_t extending = 0;
  ZovKSRGoalI** strategyGoals = nullptr;
  std::int64_t strategyCount = 0;
  std::int64_t strategyIndex = -1;
  std::int64_t bestUnfixed = 0;
  std::int64_t autoProportion = 0;
  double extendProportion = 0.5;
  std::int64_t extendDives = 0;
  std::int64_t extendDepthSum = 0;
  std::int64_t extendFails = 0;
  std::int64_t restartFailLimit = 0;
  std::int64_t maxIterExtend = 0;
  std::int64_t extendIterations = 0;
  std::int64_t foundSolution = 0;
  std::int64_t restartCycles = 0;
  std::int64_t restartDepthSum = 0;
  std::int64_t restartFails = 0;
  std::int64_t currentFailLimit = 0;
  double growthFactor = 1.15;
  // Set to 1 once a model without objective has a solution: the caller enumerates, and the next
  // dive, 2 while it runs, searches the rest of the tree once without fail limit instead of again
  // at every restart.
  std::int64_t completing = 0;
  // The limit of the ordinary dive under way (null during an extension).
  ZovKSRRestartLimitI* diveLimit = nullptr;

  void init(ZovRestartSearch* owner, const std::vector<ZovKSRGoalI*>& goals);
  bool shouldExtend() const;
};

// The answers of a dive.
enum ZovDiveAnswer : int { ZovDiveProof = 0, ZovDiveSolution = 1, ZovDiveImproving = 2, ZovDiveUndecided = 3 };

// The per-call cells of the optimisation driver.
struct ZovOptimizeCells {
  std::int64_t proofWork = 0;
  std::int64_t improveWork = 0;
  std::int64_t proofFailLimit = 0;
  double emphasis = 0;
  std::int64_t result = 2;
};

class ZovRestartSearch {
public:
  explicit ZovRestartSearch(ZovDefaultSearch* defaultSearch);
  ZovRestartSearch(const ZovRestartSearch&) = delete;
  ZovRestartSearch& operator=(const ZovRestartSearch&) = delete;

  void init(const std::vector<ZovKSRIntVarI*>& intVars, const std::vector<ZovKSRIntVarI*>& second,
            const std::vector<ZovKSRIntVarI*>& third, const std::vector<ZovKSRFloatExpI*>& floatVars);

  // The goal a restart search starts from (the top-level restart goal's body).
  ZovKSRGoalI* makeTopGoal();
  // The first goal of the restart loop without objective.
  ZovKSRGoalI* startDecisionLoop();
  ZovKSRGoalI* nextDecision(ZovRestartExtendState* state, std::int64_t* cell);
  bool recordSolution(bool flag);
  // True the first time the search stands on an assignment of the search variables, false when it
  // was reported before: a search without objective reports every solution once, over all dives.
  // Whether the solution the engine stands on was not reported before; it is remembered unless
  // `remember` is false (a dive that cannot come back to its own solutions).
  bool reportOnce(bool remember = true);
  // In a parallel worker: takes the master's incumbent when one waits, as a pool record that
  // becomes current, and as the incumbent and the bound of the dives when it is better.
  bool importSolution();
  void takeIncumbent(const std::vector<std::int64_t>& values, const std::vector<double>& objective);
  int dive(ZovKSRGoalI* goal, std::int64_t failLimit, const ZovKSRObjectiveValue& lo, const ZovKSRObjectiveValue& hi);
  std::int64_t restartSeed(std::int64_t cycle) const;

  // Solution-guided goals.
  bool extend(ZovRestartExtendState* state);
  bool chooseStart(ZovRestartExtendState* state);
  bool findDeepest(ZovRestartExtendState* state, std::int64_t dives);
  bool storeDeepest(ZovRestartExtendState* state);
  bool extendFrom(ZovRestartExtendState* state);
  double drawProportion();
  void applyFragment();
  void fixAtRandom(double proportion);
  void bookFragment(std::int64_t failLimit, std::int64_t failsAtStart, bool solved);
  void treeFixSetUp(std::int64_t& stepSize, std::int64_t& freeCount);
  bool fixSome(std::int64_t stepSize, std::int64_t freeCount);
  void gentleFix(const ZovRestartSolution* record);
  // Dives from the starting point with every strategy; true when one gives an improving solution
  // (the search then stands on it). Otherwise the starting point becomes a strategy.
  bool tryStartingPoint();
  void improveConstraints();
  int fixLoop();

  // Optimisation.
  bool optimize();
  int step(ZovOptimizeCells& cells);
  void startFeasible();
  void proofConstraints();

  // Records.
  ZovRestartSolution* makeCurrentRecord();
  ZovRestartSolution* makeDeepestRecord();
  // The values a stored solution gives to the search variables; an empty objective value.
  ZovRestartSolution* makeSolutionRecord(const KivSolutionI* solution);
  ZovRestartSolution* makePartialRecord(const std::vector<ZovDecisionEntry>& decisions, std::size_t n);

  KivCPI* getSolver() const { return solver_; }
  ZovManagerI* getManager() const { return manager_; }
  ZovDefaultSearch* getDefaultSearch() const { return defaultSearch_; }
  ZovRestartStrategySet& getStrategySet() { return strategySet_; }
  ZovRestartSolutionPool& getPool() { return pool_; }
  ZovRestartSolution* getCurrent() const { return current_; }
  void setCurrent(ZovRestartSolution* r) { current_ = r; }
  const std::vector<ZovKSRIntVarI*>& getVars() const { return vars_; }
  // The value of the variable in the current record; ZovNoValue when there is no current record,
  // the variable is not a search variable or the record leaves it open.
  std::int64_t currentValueOf(const ZovKSRIntVarI* x) const;
  std::int64_t getPhase() const { return phase_; }
  const ZovKSRObjectiveValue& getBound() const { return bound_; }
  const ZovKSRObjectiveValue& getIncumbent() const { return incumbent_; }
  double getMaxProportion() const { return maxProportion_; }
  double getFragmentProportion() const { return fragmentProportion_; }
  void setFragmentProportion(double p) { fragmentProportion_ = p; }
  std::int64_t failureCount(int bucket) const { return failureCounts_[bucket]; }
  // Whether the manager is aborting or the solver's search limit is reached.
  bool stopping() const;
  std::int64_t intParam(std::int64_t id) const;
  double param(std::int64_t id) const;
  // The solver's objective value, +infinity on every criterion before the first solution.
  ZovKSRObjectiveValue solverObjective() const;
  ZovKSRObjectiveValue lowestObjective() const;
  // The work measure of the optimisation phases.
  std::int64_t work() const;
  // The counters of the optimisation steps, read by tests and statistics.
  std::int64_t proofCount = 0;
  std::int64_t dichotomyDives = 0;
  std::int64_t diveCount = 0;
  // The fails spent in each state of the optimisation driver.
  std::int64_t failsInPhase[8] = {};

private:
  std::vector<double> objectiveVector(const ZovKSRObjectiveValue& v) const;
  // The objective's value on the solution the engine stands on, as the incumbent and the records
  // keep it: the criteria's upper bounds (minimisation form).
  ZovKSRObjectiveValue solutionObjective() const;
  // The objective value of the last solution the search reported, which bounds the dives that
  // look for a better one: the incumbent, in the solver's value before the first.
  ZovKSRObjectiveValue currentObjective() const;
  ZovKSRObjectiveValue objectiveValueOf(const std::vector<double>& v) const;
  bool isStrictlyBetter(const ZovKSRObjectiveValue& p, const ZovKSRObjectiveValue& q) const;
  bool noRoomBelow(const ZovKSRObjectiveValue& lower, const ZovKSRObjectiveValue& value) const;
  ZovKSRObjectiveValue successor(const ZovKSRObjectiveValue& v) const;
  std::int64_t fragmentVarCount() const;
  void tightenBound();
  bool tryBound();
  bool findFeasible(bool& out, bool& found);
  bool findFeasibleOld(bool& found);
  int rotate();
  bool restartUntilSolution();
  int diveAll(std::int64_t failLimit);
  bool extendUntilSolution(bool& found);
  int improvePhase();
  int diveAllInWindow(std::int64_t failLimit, const ZovKSRObjectiveValue& lo, const ZovKSRObjectiveValue& hi);
  ZovRestartSolution* selectRecord();
  int improveLoop();
  bool dichotomy(std::int64_t k);
  int stepIn(ZovOptimizeCells& cells);
  int prove(std::int64_t failLimit);

  ZovDefaultSearch* defaultSearch_;
  KivCPI* solver_;
  ZovManagerI* manager_;
  const ZovKSRObjective* objective_;
  ZovRestartStrategySet strategySet_;
  // The position in vars of every search variable.
  std::unordered_map<const ZovKSRIntVarI*, std::int64_t> positionOf_;
  std::vector<std::int64_t> candidates_;
  std::vector<ZovKSRIntVarI*> vars_;
  std::int64_t intVarCount_ = 0;
  std::int64_t useAllVars_ = 0;
  std::vector<ZovKSRFloatExpI*> floatVars_;
  ZovKSRObjectiveValue bound_;
  ZovKSRObjectiveValue incumbent_;
  // The criteria's least values at the incumbent: with incumbent_ (their greatest) the spans of
  // float criteria fixed within their precision there.
  ZovKSRObjectiveValue incumbentLow_;
  ZovKSRObjectiveValue lastImprovement_;
  // The best incumbent taken from the master; no criterion before the first.
  ZovKSRObjectiveValue imported_;
  std::int64_t phase_ = 1;
  ZovRestartSolutionPool pool_;
  ZovRestartSolution* current_ = nullptr;
  std::int64_t rotationCounter_ = 0;
  std::int64_t rotationIndex_ = 0;
  std::int64_t adaptMaxProportion_ = 1;
  double fragmentProportion_ = 0;
  double minProportion_ = 0.0;
  double maxProportion_ = 0.8999;
  std::int64_t successCounts_[10] = {};
  std::int64_t failureCounts_[10] = {};
  std::int64_t exhaustedCounts_[10] = {};
  std::int64_t failMinimum_ = 0;
  std::int64_t failMaximum_ = 0;
  std::int64_t failSum_ = 0;
  struct AssignmentHash {
    std::size_t operator()(const std::vector<std::int64_t>& a) const;
  };
  std::unordered_set<std::vector<std::int64_t>, AssignmentHash> reported_;
};

// The top-level goal of a restart search over the solver's default search.
ZovKSRGoalI* ZovDefaultRestartGoal(KivCPI* solver);
// Runs a goal with strong inference allowed.
ZovKSRGoalI* ZovAllowStrongInferenceAndExecute(ZovKSRGoalI* goal);
