// The self-adapting large-neighbourhood search of scheduling models: one engine goal that builds
// first schedules with construction heuristics and the default search's goals under growing fail
// limits, computes a lower bound, and then loops over steps: LNS moves (a neighbourhood relaxes
// part of a starting solution, a sub-search under a learned fail limit re-optimises the rest),
// interleaved depth-first steps and steps of the failure-directed search, chosen by time shares.
// Learners choose the neighbourhood, its settings, the goal, the fail limit and whether a move must
// improve strictly, rewarded by the improvement per unit of work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zovp/kernel/objective.h"
#include "zovp/kernel/search.h"
#include "zovp/search/lns/heuristics.h"
#include "zovp/search/lns/lns_limits.h"
#include "zovp/search/lns/lns_portfolio.h"
#include "zovp/search/lns/solution_store.h"
#include "zovp/solver/solver.h"

class KivLearnerI;
class KivSelfAdaptingI;
class KivSolutionI;
class ZovKSRConstraintI;
class ZovsSimpleLNHoodI;

// One step of a failure-directed search, as the LNS drives it. The maker installed by default is the
// scheduler's failure-directed search (zovp/search/fds/fds_lns_step.h); without a maker there is no
// such step, and the proof comes from the other steps.
class ZovsLNSFailureDirectedStepI {
public:
  virtual ~ZovsLNSFailureDirectedStepI() = default;
  // The goal of one run under the step's own fail limit.
  virtual ZovKSRGoalI* getMainGoal() = 0;
  // Whether the step's own limit stopped the last run.
  virtual bool isLimitReached() const = 0;
  // Whether an exhausted run proves nothing.
  virtual bool isIncomplete() const = 0;
  virtual std::int64_t getFailLimit() const = 0;
  // Whether the step's next run takes the solver's restart fail limit rather than its own limit (a
  // search whose own limit still counts something else, such as the probes before its first run).
  virtual bool usesRestartFailLimit() const { return false; }
  virtual void onComplete() = 0;
  virtual void onLimit() = 0;
  virtual double getSpeedRatio() const { return 1.0; }
  virtual void setTimeCredit(double) {}
  virtual void setObjectiveCut(ZovKSRConstraintI*) {}
  // In restart mode a new bound asks for a restart instead of a new cut.
  virtual bool isInRestartMode() const { return false; }
  virtual void requestRestart() {}
};
using ZovsLNSFailureDirectedMaker = ZovsLNSFailureDirectedStepI* (*)(KivCPI* solver, ZovKSRConstraintI* cut);
// Installs the maker of failure-directed steps for every later search (null: none).
void ZovsSetLNSFailureDirectedMaker(ZovsLNSFailureDirectedMaker maker);

class ZovsSelfAdaptingLNSI : public ZovKSRGoalI, public KivCPOwnedObjectI {
public:
  explicit ZovsSelfAdaptingLNSI(KivCPI* solver);
  ~ZovsSelfAdaptingLNSI() override;
  ZovsSelfAdaptingLNSI(const ZovsSelfAdaptingLNSI&) = delete;
  ZovsSelfAdaptingLNSI& operator=(const ZovsSelfAdaptingLNSI&) = delete;

  ZovKSRGoalI* execute() override;
  virtual void buildPortfolio(KivCPI* solver) = 0;

  // ---- the flow (goals call these) ----------------------------------------------------------------
  void setUp();
  bool step();
  void computeLowerBound();
  void raiseLowerBoundByRelaxation();
  void restoreBounds();
  ZovKSRGoalI* makeInitialSearch();
  ZovKSRGoalI* heuristicIteration(std::int64_t index);
  ZovKSRGoalI* goalIteration(std::int64_t index);
  void jump();
  void storeSolution(bool byFailureDirectedSearch);
  void runLoopEntry();
  bool isInitialSearchSettled() const;
  void growFailLimit();
  void startImpactSearch();
  void updateImpactSearchBound();
  void resetDepthFirstShare();
  void raiseImpactSearchCredit(double x);
  void raiseLowerBound(const ZovKSRObjectiveValue& v);
  // A work reading of the configured measure, and the work since a reading.
  double readWork() const;
  double workSince(double reading) const;

  // ---- limits (the phase and the propagation caps) ----------------------------------------------
  ZovsLNSPropagationCaps& getCaps() { return caps_; }
  void setPhase(std::int32_t phase) { caps_.getPhase().set(phase); }
  std::int32_t getPhase() const { return const_cast<ZovsLNSPropagationCaps&>(caps_).getPhase().get(); }
  void applyPropagationLimit() { caps_.applyPropagationLimit(); }
  void liftPropagationLimit() { caps_.liftPropagationLimit(); }

  // ---- value comparisons ------------------------------------------------------------------------
  bool improves(const ZovKSRObjectiveValue& v, const ZovKSRObjectiveValue& w) const;
  bool cannotImprove(const ZovKSRObjectiveValue& w, const ZovKSRObjectiveValue& bound) const;

  // ---- state read by goals and tests ------------------------------------------------------------
  KivCPI* getSolver() const { return solver_; }
  const ZovKSRObjective* getObjective() const { return objective_; }
  bool hasSolution() const { return solutionCount_ > 0; }
  std::int64_t getSolutionCount() const { return solutionCount_; }
  bool isExhausted() const { return exhausted_; }
  void setExhausted(bool on) { exhausted_ = on; }
  bool isFinished() const { return finished_; }
  void setFinished() { finished_ = true; }
  void* getSearchLabel() const { return searchLabel_; }
  void* getInitialSearchLabel() const { return initialSearchLabel_; }
  ZovKSRGoalI* getLastGoal() const { return lastGoal_; }
  void setLastGoal(ZovKSRGoalI* goal) { lastGoal_ = goal; }
  KivSolutionI* getWorkingSolution() const { return workingSolution_; }
  KivSolutionI* getFragmentSolution() const { return fragmentSolution_; }
  KivSolutionI* getReferenceSolution() const { return referenceSolution_; }
  std::int64_t getPoolCapacity() const { return poolCapacity_; }
  ZovsLNSSolutionStore* getPool() const { return pool_.get(); }
  std::int64_t getFailLimit() const { return failLimit_; }
  void setFailLimit(std::int64_t limit) { failLimit_ = limit; }
  double getFailLimitGrowth() const { return failLimitGrowth_; }
  std::int64_t getLayer() const { return layer_; }
  const std::vector<double>& getFailLimitLadder() const { return ladder_; }
  const ZovsLNSFailureDirectedShare& getShare() const { return share_; }
  const std::vector<KivsSelfAdaptingLNHoodI*>& getNeighbourhoods() const { return neighbourhoods_; }
  const std::vector<ZovKSRGoalI*>& getGoals() const { return goals_; }
  std::int64_t getHeuristicCount() const { return static_cast<std::int64_t>(heuristics_.size()); }
  ZovsHeuristicI* getHeuristic(std::int64_t i) const { return heuristics_[static_cast<std::size_t>(i)]; }
  const ZovKSRObjectiveValue& getBestValue() const { return bestValue_; }
  const ZovKSRObjectiveValue& getLowerBound() const { return lowerBound_; }
  std::int64_t getStepCount() const { return stepCount_; }
  std::int64_t getMoveCount() const { return moveCount_; }
  std::int64_t getDepthFirstStepCount() const { return depthFirstSteps_; }
  ZovsLNSFailureDirectedStepI* getImpactSearch() const { return impactSearch_; }
  bool isImpactSearchDisabled() const { return impactSearchDisabled_; }
  // The reward of a successful move on a single-criterion objective.
  static double MoveReward(double cur, double now, double work);

protected:
  void addHeuristic(std::unique_ptr<ZovsHeuristicI> heuristic) {
    heuristics_.push_back(heuristic.get());
    ownedHeuristics_.push_back(std::move(heuristic));
  }
  bool lnsMove();
  bool depthFirstStep();
  bool impactSearchStep(double credit);
  ZovKSRGoalI* makeCut(std::int32_t phase);
  ZovKSRGoalI* makeStoreGoal(KivSolutionI* solution);
  void noteImprovement();
  // Takes the incumbent of another worker that the parallel search passes in (none outside one)
  // when it improves on bestValue, or when no solution exists: installed as the working solution
  // (install) or as bestValue only. Answers whether it was taken.
  bool importListenerSolution(bool install);
  void exchangeWorkerNoGoods();
  void dropImpactSearch();
  void fillSolutions();
  KivSolutionI* newSolution();

  // Value vectors of the search outlive the solve allocator: the search is deleted with the solver.
  class ValueAllocator final : public ZovAllocator {
  public:
    void* allocate(std::uint64_t bytes) override { return bytes ? ::operator new(bytes) : nullptr; }
    void free(void* block, std::uint64_t) override { ::operator delete(block); }
  };
  void keep(ZovKSRObjectiveValue& field, const ZovKSRObjectiveValue& value) {
    field = ZovKSRObjectiveValue(value, &values_);
  }
  ValueAllocator values_;
  KivCPI* solver_;
  const ZovKSRObjective* objective_;
  // The heuristics in the order they run: the search's own (held in ownedHeuristics_), then the
  // extension's.
  std::vector<ZovsHeuristicI*> heuristics_;
  std::vector<std::unique_ptr<ZovsHeuristicI>> ownedHeuristics_;
  std::vector<ZovKSRGoalI*> goals_;
  std::vector<KivsSelfAdaptingLNHoodI*> neighbourhoods_;
  KivRandomBaseI* random_;
  std::int64_t intervalCount_ = 0;
  std::int64_t modelSize_ = 0;
  KivLearnerI* improvementLearner_ = nullptr;
  KivSelfAdaptingI* goalChooser_ = nullptr;
  KivLearnerI* failLimitLearner_ = nullptr;
  KivSelfAdaptingI* neighbourhoodChooser_ = nullptr;
  std::vector<double> ladder_;
  void* initialSearchLabel_ = nullptr;
  void* searchLabel_ = nullptr;
  bool exhausted_ = false;
  std::int64_t solutionCount_ = 0;
  bool finished_ = false;
  std::int64_t firstSolutionLayer_ = -1;
  std::int64_t lastSolutionLayer_ = -1;
  double failLimitGrowth_ = 1.0;
  std::int64_t failLimit_ = -1;
  std::int64_t layer_ = -1;
  std::int64_t goalIndex_ = -1;
  ZovKSRObjectiveValue lowerBound_;
  std::int64_t timeMeasurement_ = 0;
  std::int64_t stepCount_ = 0;
  std::int64_t moveCount_ = 0;
  std::int64_t depthFirstSteps_ = 0;
  ZovKSRObjectiveValue bestValue_;
  ZovKSRObjectiveValue storedValue_;
  std::vector<KivSolutionI*> solutions_;
  KivSolutionI* workingSolution_ = nullptr;
  KivSolutionI* fragmentSolution_ = nullptr;
  KivSolutionI* fullSolution_ = nullptr;
  KivSolutionI* boundsSolution_ = nullptr;
  KivSolutionI* referenceSolution_ = nullptr;
  std::unique_ptr<ZovsLNSSolutionStore> pool_;
  std::int64_t poolCapacity_ = 1;
  double depthFirstShare_ = 0;
  ZovsLNSFailureDirectedStepI* impactSearch_ = nullptr;
  double depthFirstTime_ = 0;
  double impactSearchTime_ = 5.0;
  double lnsTime_ = 0;
  std::int64_t depthFirstFails_ = 1;
  std::int64_t impactSearchFails_ = 1;
  std::int64_t impactSearchCredit_ = 0;
  ZovsLNSFailureDirectedShare share_;
  bool emphasisApplied_ = false;
  bool impactSearchStartPending_ = false;
  bool impactSearchBoundPending_ = false;
  bool impactSearchDisabled_ = false;
  ZovKSRGoalI* lastGoal_ = nullptr;
  bool importListenerSolutions_ = true;
  bool leaveAtFirstSolution_ = false;
  bool setUpDone_ = false;
  bool boundsStored_ = false;
  ZovsLNSPropagationCaps caps_;
  friend class ZovsImpactSearchMinimizeWithSolutionI;
};

// The built-in portfolio: the default search's goals and self-adapting goal, the fail-limit ladder
// and the neighbourhood wrappers the model's scheduling objects call for.
class ZovsDefaultSelfAdaptingLNSI final : public ZovsSelfAdaptingLNSI {
public:
  using ZovsSelfAdaptingLNSI::ZovsSelfAdaptingLNSI;
  void buildPortfolio(KivCPI* solver) override;
};

// The goal the default search runs for the automatic search on scheduling models.
ZovKSRGoalI* ZovsMakeDefaultSelfAdaptingLNS(KivCPI* solver);

// ---- goals ---------------------------------------------------------------------------------------
ZovKSRGoalI* ZovsSelfAdaptingLNSRun(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsSelfAdaptingLNSStep(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsSelfAdaptingLNSComputeLB(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsDFSInitialSolution(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsJump(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsRerunLastGoal(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsRestoreBounds(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsLastSearchLeaf(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsFinishSearch(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsSingleMove(ZovsSelfAdaptingLNSI* search, ZovsSimpleLNHoodI* hood, ZovKSRGoalI* goal,
                            ZovKSRConstraintI* constraint);
// Runs the goal under the fail limit (at least 1; none from 2^53-1), keeps the best solution found
// in the solution and leaves the engine on it.
ZovKSRGoalI* ZovsMinimizeWithSolution(ZovKSRGoalI* goal, KivSolutionI* solution, ZovsSelfAdaptingLNSI* search,
                                      std::int64_t failLimit);
ZovKSRGoalI* ZovsImpactSearchMinimizeWithSolution(ZovsSelfAdaptingLNSI* search, KivSolutionI* solution);
ZovKSRGoalI* ZovsStoreSolution(ZovsSelfAdaptingLNSI* search, bool byFailureDirectedSearch);
ZovKSRGoalI* ZovsDoStore(KivCPI* solver, KivSolutionI* solution);
ZovKSRGoalI* ZovsDoStoreTMP(KivCPI* solver, KivSolutionI* solution);
ZovKSRGoalI* ZovsDoRestore(KivCPI* solver, KivSolutionI* solution);
ZovKSRGoalI* ZovsRestoreAndStoreWithPOS(KivCPI* solver, KivSolutionI* source, KivSolutionI* target);
ZovKSRGoalI* ZovsFixObjective(KivCPI* solver);
ZovKSRGoalI* ZovsAddInPool(ZovsSelfAdaptingLNSI* search, KivSolutionI* solution);
ZovKSRGoalI* ZovsSetPropagationLimit(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsClearPropagationLimit(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsBeforeObjectiveCut(ZovsSelfAdaptingLNSI* search);
ZovKSRGoalI* ZovsAfterObjectiveCut(ZovsSelfAdaptingLNSI* search, std::int32_t phase);
ZovKSRGoalI* ZovsTurnOnNoGoods(KivCPI* solver);
