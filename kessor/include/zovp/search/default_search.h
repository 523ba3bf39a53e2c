// The default search of a solver: its decision variables and phases, the completion strategies that
// supply the choosers a phase leaves open, the strategy goals built from them, the default goal run
// when no goal is given, and the impact estimator fed by the search's own branches.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kiv/owned.h"
#include "kiv/solution.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/decision.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/search/choosers.h"
#include "zovp/search/impacts.h"

class KivCPI;
class ZovKSRObjective;
class ZovKSRObjectiveValue;
class ZovKSRImpactEstimatorI;
class ZovDefaultSearch;

// A domain of at most this many values is its own value sample, listed upward.
constexpr std::int64_t ZovWholeSampleSize = 10000;

class ZovsSchedulerI;
class ZovsIntervalVarI;
class ZovsResourceI;
class KivSelfAdaptingI;
class ZovPhaseBuilder;
class ZovDecisionRecorder;
class ZovNoGoodStore;
class ZovRestartSearch;
struct ZovSearchInference;

// One strategy of the family that completes a phase.
class ZovCompletionStrategy {
public:
  explicit ZovCompletionStrategy(ZovDefaultSearch* owner, const char* name);
  virtual ~ZovCompletionStrategy();
  virtual bool isApplicable() const = 0;
  virtual ZovVarChooserI* makeVarChooser(ZovIntVarPtrArray vars) = 0;
  virtual ZovValueChooserI* makeValueChooser(ZovIntVarPtrArray vars) = 0;

  void setName(const char* name);
  const char* getName() const { return name; }
  // The name followed by " /NoRandom" when not randomized and " /Reverse" when reversed.
  void appendModifiers();
  ZovVarChooserI* makeVarChooserWith(ZovIntVarPtrArray vars, ZovKSRVarFilterI* filter);
  ZovValueChooserI* makeValueChooserWith(ZovIntVarPtrArray vars, ZovKSRValueFilterI* filter);
  ZovVarChooserI* makeVarChooserFromList(ZovIntVarPtrArray vars, ZovFilterList<ZovKSRVarFilterI> filters);
  ZovValueChooserI* makeValueChooserFromList(ZovIntVarPtrArray vars, ZovFilterList<ZovKSRValueFilterI> filters);

  ZovDefaultSearch* owner;
  std::int64_t randomized = 1;
  std::int64_t reversed = 0;
  std::int64_t permanent = 1;
  std::int64_t valueOrder = 0;
  const char* name = nullptr;

protected:
  bool notMultiPoint() const;
  bool impactsOn() const;
  ZovIntVarPtrArray presented(ZovIntVarPtrArray vars) const;
};

// One search phase handed to the default search: the variables and, when the phase names them,
// its choosers (a phase leaving one open is completed by every applicable strategy).
struct ZovEnginePhase {
  ZovIntVarPtrArray vars = nullptr;
  const void* modelVars = nullptr;
  ZovVarChooserI* varChooser = nullptr;
  ZovValueChooserI* valueChooser = nullptr;
  const char* name = nullptr;
};

// One prepared phase of a scheduling model, in search order: an integer phase (its index in the
// integer phases), an interval phase (its engine intervals) or a sequence phase (the resources of
// its sequences).
struct ZovSchedulingPhase {
  enum Kind : int { Integer = 0, Interval = 1, Sequence = 2 };
  int kind = Integer;
  std::int64_t intPhase = -1;
  std::vector<ZovsIntervalVarI*> intervals;
  std::vector<ZovsResourceI*> resources;
};

// What a solve hands the default search: the decision variables in model order with their degrees,
// the float decision variables and the prepared phases.
struct ZovSearchSetup {
  std::vector<ZovKSRIntVarI*> decisionVars;
  std::vector<std::int64_t> degrees;
  std::vector<ZovKSRFloatExpI*> floatDecisionVars;
  std::vector<ZovEnginePhase> phases;
  // The scheduler when the model has interval variables.
  bool hasSchedulingItems = false;
  ZovsSchedulerI* scheduler = nullptr;
  // The objective is not known to grow with the interval times.
  bool completeSetTimes = false;
  // The phases of a scheduling model in search order, and the positions among them of the default
  // interval phase (which takes the presence decisions) and of the default sequence phase (-1 for
  // none). Without them, the integer phases and one interval phase over every interval.
  std::vector<ZovSchedulingPhase> schedulingPhases;
  std::int64_t intervalPosition = -1;
  std::int64_t sequencePosition = -1;
};

// An entry of a scheduling phase: a goal and the completion slots it may fill.
struct ZovSchedulingEntry {
  ZovKSRGoalI* goal = nullptr;
  std::uint64_t slotMask = ~std::uint64_t{0};
};

// The goals of one phase: one named "(phase-[User strategy])" with both choosers given, else one
// per active strategy, named "(phase-strategy)", the strategy supplying the missing choosers (with
// firstOnly, only the first active strategy's).
std::vector<ZovKSRGoalI*> ZovMakePhaseGoals(KivCPI* solver, const ZovEnginePhase& phase,
                                            const std::vector<std::unique_ptr<ZovCompletionStrategy>>& strategies,
                                            bool firstOnly = false);
// One goal of a phase; without strategy the phase's own choosers.
ZovKSRGoalI* ZovMakePhaseGoal(KivCPI* solver, const ZovEnginePhase& phase, ZovCompletionStrategy* strategy);

// Goal i of the result is the conjunction, over the arrays in order, of each array's goal at
// position i modulo its length; as many goals as the longest array (one always-true goal when none).
std::vector<ZovKSRGoalI*> ZovCombinePhaseGoals(ZovManagerI* manager,
                                               const std::vector<std::vector<ZovKSRGoalI*>>& arrays);

// The large-neighbourhood object that a restart search drives: it is attached to the restart search
// when that search starts, told of every solution the search records, and fixes the fragment of
// a fragment step in place of the search's own random fixing (it may fail, as any fixing may).
class ZovRestartHookI {
public:
  virtual ~ZovRestartHookI() = default;
  virtual void attach(ZovRestartSearch* search) = 0;
  virtual void start() = 0;
  virtual void onSolution() = 0;
  virtual void fixFragment(double proportion) = 0;
};

class ZovDefaultSearch {
public:
  explicit ZovDefaultSearch(KivCPI* solver);
  ZovDefaultSearch(const ZovDefaultSearch&) = delete;
  ZovDefaultSearch& operator=(const ZovDefaultSearch&) = delete;
  ~ZovDefaultSearch();

  void prepare(const ZovSearchSetup& setup);
  // The restart preparation: the decision recorder and the no-good store first, then the strategy
  // manager and the restart search.
  void prepareConflicts();
  void prepareRestart();
  // Creates the no-good store once (unless conflicts are off) and registers the decision variables.
  void prepareNoGoods();
  ZovKSRGoalI* makeDefaultGoal();
  ZovKSRGoalI* makeGoal();
  ZovKSRGoalI* makeGoalOrTrue();
  std::vector<ZovKSRGoalI*> makeStrategy(bool withCompletion);
  // The self-adapting disjunction of the first scheduling phase's self-adapting goals, joined by
  // self-adapting conjunctions with those of the further phases (and, with completion and an
  // objective, with the completion goal). Null without self-adapting goals.
  KivSelfAdaptingI* makeSelfAdaptingGoal(bool withCompletion);
  // The product of the self-adapting arrays' sizes (1 without any).
  std::int64_t countCombinations() const;
  // The restart search of a scheduling model without an objective: the slot walk's strategy goals
  // as dives under the restart fail limit, growing each round; a schedule is reported once.
  ZovKSRGoalI* makeSchedulingRestartGoal();
  // Whether the current schedule (decision values, interval statuses and times) is reported for the
  // first time since the last prepare; it is then remembered.
  bool reportScheduleOnce();
  // The completion slots of a scheduling model: bits 0 and 1 the starting-point slots, 2 the
  // relaxation slot, 3 to 5 the plain slots; the relaxed mask names those whose goals are also
  // self-adapting goals.
  std::uint64_t getSlotMask() const { return slotMask; }
  std::uint64_t getRelaxedSlotMask() const { return relaxedSlotMask; }
  const std::vector<std::vector<ZovSchedulingEntry>>& getSchedulingEntries() const { return schedulingEntries; }
  const std::vector<std::vector<KivSelfAdaptingI*>>& getSelfAdaptingArrays() const { return selfAdaptingArrays; }
  // Goal i of the strategy of scheduling entry lists: the walk through the slots of the mask.
  static std::vector<ZovKSRGoalI*> walkSlots(const std::vector<std::vector<ZovSchedulingEntry>>& entries,
                                             std::uint64_t slotMask);
  ZovKSRGoalI* makeFloatCheckGoal();
  double getObjectiveGap() const;
  void clearBest();
  // The known objective bound: the best lower bound a search of the solver proved (the
  // large-neighbourhood search of scheduling models sets it); empty when none is known.
  void setBestObjective(const ZovKSRObjectiveValue& bound);
  const std::vector<double>& getBestObjective() const { return bestObjective; }
  void release();
  static std::int64_t scaleLimit(std::int64_t value, double factor);

  // The goals of one phase: one with both choosers given, else one per applicable strategy (only
  // the first with firstOnly).
  std::vector<ZovKSRGoalI*> makePhaseGoals(const ZovEnginePhase& phase, bool firstOnly = false);
  void buildCompletionStrategies();
  const std::vector<std::unique_ptr<ZovCompletionStrategy>>& getCompletionStrategies() const {
    return completionStrategies;
  }

  // The branching hooks of the set-value and remove-value goals.
  void branchSetValue(ZovKSRIntVarI* var, std::int64_t value);
  void branchRemoveValue(ZovKSRIntVarI* var, std::int64_t value);
  // A bound decision: the decision recorder notes that the path holds a decision no pair states.
  void branchBound(ZovKSRIntVarI* var, std::int64_t bound);

  // Impacts: created on demand; the queries answer 0 without estimator.
  void ensureImpactEstimator();
  ZovKSRImpactEstimatorI* getImpactEstimator() const { return impactEstimator.get(); }
  void ensureStrategyManager();
  void attachImpactDemons();
  double varImpact(ZovKSRIntVarI* x);
  double valueImpact(ZovKSRIntVarI* x, std::int64_t v);
  double valueLocalImpact(ZovKSRIntVarI* x, std::int64_t v);
  double varLocalImpact(ZovKSRIntVarI* x, std::int64_t depth);
  double varLowerObjVariation(ZovKSRIntVarI* x);
  double valueLowerObjVariation(ZovKSRIntVarI* x, std::int64_t v);
  double varUpperObjVariation(ZovKSRIntVarI* x);
  double valueUpperObjVariation(ZovKSRIntVarI* x, std::int64_t v);
  double varSuccessRate(ZovKSRIntVarI* x);
  double valueSuccessRate(ZovKSRIntVarI* x, std::int64_t v);
  double varImpactOfLastBranch(ZovKSRIntVarI* x);
  // The candidate values of a variable: its domain up to 10000 values, else min, max and 1000 draws.
  void sampleValues(ZovKSRIntVarI* x, std::vector<std::int64_t>& out);
  // Base-2 log of the product of the decision variables' domain sizes; kept by the impact demons
  // once they are attached, so that reading it costs nothing per variable.
  double searchSpaceLog2() const;
  // The impact demon of decision variable `index` of the given attachment saw a domain change.
  // A domain change of decision variable x, noted by its demon of attachment `attachment` under its
  // place word (`spacePlace`).
  void noteDomainChange(ZovKSRIntVarI* x, std::uint64_t place, std::uint64_t attachment);
  // The place word of a variable's demon: the kind of its size record and the record's index.
  static std::uint64_t spacePlace(std::uint64_t kind, std::size_t index) { return index << 2 | kind; }
  // Unfixed decision variables.
  std::int64_t getCurrentSearchSize() const;

  KivCPI* getSolver() const { return solver; }
  // Turns the solver's prepared La phases into engine phases for prepare.
  ZovPhaseBuilder& getPhaseBuilder() { return *phaseBuilder; }
  // The starting point: a copy of the solution on the solver's persistent allocator, the copy held
  // before released; null clears it. Kept from one prepare to the next.
  void setStartingPoint(const KivSolutionI* solution);
  const KivSolutionI* getStartingPoint() const { return startingPoint.get(); }
  // The values a stored solution gives to engine integer variables: its saved integer variables
  // that are bound and extracted by the solver. Empty for no solution.
  std::unordered_map<const ZovKSRIntVarI*, std::int64_t> solutionValues(const KivSolutionI* solution) const;
  // Per search phase, the goal that prefers the starting point's values, when one is set.
  const std::vector<ZovKSRGoalI*>& getStartingPointGoals() const { return startingPointGoals; }
  // The goal that measures impacts by probes at the root and then fails, or null.
  ZovKSRGoalI* makeImpactInitGoal();
  // The large-neighbourhood object the restart search drives, or null; not owned.
  void setRestartHook(ZovRestartHookI* hook) { restartHook = hook; }
  ZovRestartHookI* getRestartHook() const { return restartHook; }
  ZovKSRRandomI* getRandom() const;
  std::int64_t getSearchType() const;
  bool hasObjective() const { return objective != nullptr; }
  bool hasScheduling() const { return hasSchedulingItems; }
  const std::vector<ZovKSRIntVarI*>& getDecisionVars() const { return decisionVars; }
  const std::vector<ZovKSRFloatExpI*>& getFloatDecisionVars() const { return floatDecisionVars; }
  std::int64_t getDegree(const ZovKSRIntVarI* x) const;
  const std::vector<std::vector<ZovKSRGoalI*>>& getPhaseGoalArrays() const { return phaseGoalArrays; }
  void setExtraArrays(std::vector<ZovIntVarPtrArray> arrays) { extraArrays = std::move(arrays); }
  const std::vector<ZovEnginePhase>& getPhases() const { return phases; }

  // The restart search and the decision recorder of a restart preparation (null otherwise).
  ZovRestartSearch* getRestartSearch() const { return restartSearch.get(); }
  ZovDecisionRecorder* getDecisionRecorder() const { return decisionRecorder.get(); }
  ZovNoGoodStore* getNoGoodStore() const { return noGoodStore.get(); }
  // Attaches to every open decision variable the demon that tells the no-good store of its value.
  void attachNoGoodDemons();
  // Counts a value fixed by a fragment step and records it as an equality decision.
  void recordFixing(ZovKSRIntVarI* var, std::int64_t value);
  // The no-good services the restart search calls; they do nothing without a no-good store.
  void addPathNoGoods();
  void addConflictNoGoods();
  void applyRootUnits();
  void forbidAssignment(const std::vector<ZovKSRIntVarI*>& vars, const std::vector<std::int64_t>& values);
  std::int64_t fixingCount = 0;
  // Raises the objective's lower bound by dichotomy over nested propagations of objective windows;
  // the second output is +infinity on every criterion.
  void improveObjectiveBound(ZovKSRObjectiveValue& improved, ZovKSRObjectiveValue& infinite);
  // The prober, the custom inferencers and the constraints the phase goals post; made on first use.
  ZovSearchInference& getInference();

  // The choice in progress: the model variables of the chooser at work and the variable index.
  const void* currentPhaseVars = nullptr;
  std::int64_t currentVarIndex = -1;
  std::vector<std::int64_t> valueBuffer;
  std::vector<double> scoreBuffer;
  // The last branching decision, shown by the search log.
  ZovDecisionRecord lastDecision;

private:
  bool needsImpactPreparation(const std::vector<ZovEnginePhase>& list) const;
  bool firstGoalsReadImpacts() const;
  void prepareScheduling(const ZovSearchSetup& setup);
  ZovKSRGoalI* makeStartingPointGoal(const ZovEnginePhase& phase);
  KivCPI* solver;
  std::vector<ZovKSRIntVarI*> decisionVars;
  std::vector<std::int32_t> degrees;
  // The decision variables with a degree, by address, made at the first degree read after a reset.
  mutable std::vector<std::pair<const ZovKSRIntVarI*, std::int32_t>> degreeIndex;
  std::vector<ZovKSRFloatExpI*> floatDecisionVars;
  std::vector<ZovIntVarPtrArray> extraArrays;
  const ZovKSRObjective* objective = nullptr;
  ZovKSRConstraintI* strategyManager = nullptr;
  // The search space's log in fixed point (2^-64 units) and each open decision variable's domain
  // size as its demon last saw it (the sum trailed once a choice point, under `spaceSaveStamp`);
  // valid while the demons of attachment `spaceAttachment` hold. The demon's place word names its
  // record: a 0-1 variable (`SpaceBinary`) changes once on a path, when it is fixed, and its size
  // seen is trailed in `spaceSizes`, as is that of a variable of another kind (`SpaceTrailed`). A
  // domain variable's size (`SpaceDomain`, in `spaceDomainSeen`) is not trailed: its run names the
  // propagation in which its demon noted it (`SpaceSeenAtAttachment` until the first note), and a
  // later propagation reads the size before its changes from the variable.
  static constexpr std::uint64_t SpaceBinary = 0;
  static constexpr std::uint64_t SpaceTrailed = 1;
  static constexpr std::uint64_t SpaceDomain = 2;
  static constexpr std::int64_t SpaceSeenAtAttachment = -1;
  struct DomainSeen {
    std::int64_t size;
    std::int64_t run;
  };
  std::vector<std::int64_t> spaceSizes;
  std::vector<DomainSeen> spaceDomainSeen;
  // The note of a variable other than a 0-1 one, out of the 0-1 path; `run` is null for a trailed
  // size.
  [[gnu::noinline]] void noteSizeChange(ZovKSRIntVarI* x, std::int64_t& seen, std::int64_t* run);
  void saveSpaceSum(ZovManagerI* m);
  alignas(16) __int128 spaceLog2Fixed = 0;
  // What fixing a 0-1 variable takes off the sum: the share of two values less that of one.
  alignas(16) __int128 spaceBinaryStep = 0;
  std::uint64_t spaceSaveStamp = 0;
  std::uint64_t spaceAttachment = 0;
  bool spaceTracked = false;
  std::vector<double> bestObjective;
  double gapTolerance = 0.0001;
  std::unique_ptr<ZovKSRImpactEstimatorI> impactEstimator;
  std::vector<std::unique_ptr<ZovCompletionStrategy>> completionStrategies;
  std::vector<ZovEnginePhase> phases;
  std::vector<std::vector<ZovKSRGoalI*>> phaseGoalArrays;
  std::vector<ZovKSRGoalI*> startingPointGoals;
  ZovRestartHookI* restartHook = nullptr;
  bool hasSchedulingItems = false;
  ZovsSchedulerI* scheduler = nullptr;
  bool completeSetTimes = false;
  std::uint64_t slotMask = 0;
  std::uint64_t relaxedSlotMask = 0;
  std::vector<std::vector<ZovSchedulingEntry>> schedulingEntries;
  std::vector<std::vector<KivSelfAdaptingI*>> selfAdaptingArrays;
  std::set<std::vector<std::int64_t>> reportedSchedules;
  std::unique_ptr<ZovPhaseBuilder> phaseBuilder;
  KivOwned<KivSolutionI> startingPoint;
  std::unique_ptr<ZovRestartSearch> restartSearch;
  std::unique_ptr<ZovDecisionRecorder> decisionRecorder;
  std::unique_ptr<ZovNoGoodStore> noGoodStore;
  std::unique_ptr<ZovSearchInference> inference;
};

// The entry goal of the multi-point search, run when the search type is MultiPoint and the search
// has something to decide; the next goal runs after it (defined by the multi-point search).
ZovKSRGoalI* ZovDefaultEAGoal(KivCPI* solver, ZovKSRGoalI* next);

// Prepares the default search over the solver's decision variables and answers its default goal.
ZovKSRGoalI* ZovPrepareDefaultGoal(ZovDefaultSearch* search, const std::vector<ZovKSRIntVarI*>& decisionVars);

// The constraint that attaches the impact-changed demons to the open decision variables.
class ZovStrategyManagerCtI : public ZovKSRConstraintI {
public:
  ZovStrategyManagerCtI(ZovManagerI* manager, ZovDefaultSearch* owner) : ZovKSRConstraintI(manager), owner_(owner) {}
  void post() override;
  void propagate() override;

private:
  ZovDefaultSearch* owner_;
};

// Keeps its variable's last-branch record, so that a domain change costs no lookup while the
// estimator keeps the generation of its attachment. Its data word is its place in the search's
// size records.
class ZovImpactChangedDemonI : public ZovKSRDemonI {
public:
  // What the demons of one attachment share: their search, the attachment's number and the
  // estimator's generation when they were made. Made on the solver heap before its demons.
  struct Attachment {
    ZovDefaultSearch* owner;
    std::uint64_t number;
    std::uint64_t generation;
  };
  ZovImpactChangedDemonI(ZovManagerI* manager, const Attachment* attachment, ZovKSRIntVarI* var, std::uint64_t place);
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  const Attachment* attachment_;
  ZovKSRIntVarI* var_;
  ZovKSRImpactEstimatorI::LastBranch* record_ = nullptr;
};
