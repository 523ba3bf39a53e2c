// The one scheduling object of an engine manager: the temporal and logical networks, the registries
// of the scheduling objects, the deferral state of the interval being processed, the link cells of
// conditional ranges, the options of the temporal network, the one-time initialisation, and the
// questions the search asks about the scheduling model.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "zovp/kernel/constraint.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/log_net.h"
#include "zovp/sched/time_net.h"

class KivCPI;
class KivsOracleI;
class ZovsResourceI;
class ZovsTTCellAllocator;
class ZovsTransitionEventStack;
class ZovsMapsI;
class ZovArrayAllocator;
class ZovsIntervalArrayI;
class ZovsStepFunctionI;
class ZovsLinearizerI;

class ZovKSRIntVarI;

// An integer variable that the model ties to an interval (equal to its start, end, length or size, or
// to its presence): large-neighbourhood moves restore it only with its interval.
struct ZovsLinkedVariable {
  ZovsIntervalVarI* interval;
  ZovKSRIntVarI* variable;
};

// Scratch range of a conditional change, by link number; not trailed.
struct ZovsLinkCell {
  std::int64_t min;
  std::int64_t max;
  std::int64_t closed;
};

// The literal interface whose objects are interval variables and whose value is presence.
class ZovsLogNetTimeInterface : public ZovsLiteralInterfaceI {
public:
  explicit ZovsLogNetTimeInterface(ZovsSchedulerI* scheduler) : scheduler_(scheduler) {}
  bool getValue(void* object) const override;
  bool isFixed(void* object) const override;
  void setValue(void* object, bool value) override;
  void whenValue(void* object, ZovKSRDemonI* demon) override;
  void display(std::ostream& os, void* object) const override;
  void explainFailure(void* object) override;

private:
  ZovsSchedulerI* scheduler_;
};

// The cause of the last failure: an interval with its bound and origin codes, or a resource.
struct ZovsFailureCause {
  ZovsIntervalVarI* interval;
  void* resource;
  void* timetable;
  std::int64_t value1;
  std::int64_t value2;
  std::uint64_t stamp;
  std::int32_t code1;
  std::int32_t code2;
  void clear();
};

// Runs the scheduler's initialisation at the first propagation.
class ZovsInitEventI : public ZovKSRConstraintI {
public:
  ZovsInitEventI(ZovManagerI* manager, ZovsSchedulerI* scheduler) : ZovKSRConstraintI(manager), scheduler_(scheduler) {}
  void post() override {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovsSchedulerI* scheduler_;
};

// The decisions of the scheduling search. Interval bounds are narrowed with the cause codes
// (bound code, 32); kinds 17 and 18 write a trailed word of a search record (other: its address).
enum ZovsDecisionKind : std::int32_t {
  ZovsDecideSetPresent = 0,
  ZovsDecideSetAbsent = 1,
  ZovsDecideSetStart = 2,
  ZovsDecideSetStartMin = 3,
  ZovsDecideSetStartMax = 4,
  ZovsDecideSetEnd = 5,
  ZovsDecideSetEndMin = 6,
  ZovsDecideSetEndMax = 7,
  ZovsDecideEndBeforeStart = 8,
  ZovsDecideStartBeforeEnd = 9,
  ZovsDecideRankFirst = 10,
  ZovsDecideRankNotFirst = 11,
  ZovsDecideRankLast = 12,
  ZovsDecideRankNotLast = 13,
  ZovsDecideGraphPrecedence = 14,
  ZovsDecideDemandMin = 15,
  ZovsDecideDemandMax = 16,
  ZovsDecidePostponeStart = 17,
  ZovsDecidePostponeEnd = 18,
  ZovsDecideLengthMin = 19,
  ZovsDecideLengthMax = 20,
  ZovsDecideSizeMin = 21,
  ZovsDecideSizeMax = 22,
  ZovsDecideNoState = 23,
  ZovsDecideStateStartAligned = 24,
  ZovsDecideStateEndAligned = 25,
  ZovsDecideStateConstant = 26,
  ZovsDecideStateValue = 27,
  ZovsDecideStateAbove = 28,
  ZovsDecideSetMapping = 29,
  ZovsDecideRemoveMapping = 30,
  ZovsDecideFail = 31,
  ZovsDecideVarMax = 32,
  ZovsDecideVarMin = 33,
  ZovsDecisionKindCount = 34
};

// Stands for the scheduling constraints that need no engine constraint of their own (their work
// is done by the networks and resources); refuses to be used inside a meta-constraint.
class ZovsSchedDefaultConstraintI : public ZovKSRConstraintI {
public:
  explicit ZovsSchedDefaultConstraintI(ZovManagerI* manager) : ZovKSRConstraintI(manager) {}
  void post() override {}
  void propagate() override {}
  void display(std::ostream& os) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override;
  static bool isDefaultConstraint(const ZovKSRConstraintI* constraint);
};

// The failure-directed search as the interval events see it: the decisions that wait for an
// interval's presence go back to the search's queue once the interval is present.
class ZovsWaitingDecisionsI {
public:
  virtual void wakeWaitingDecisions(ZovsIntervalVarI* interval) = 0;

protected:
  ~ZovsWaitingDecisionsI() = default;
};

// The LP temporal relaxation as the relaxation aids see it.
class ZovsTemporalRelaxationStateI {
public:
  // The relaxation has a run that has not ended (its answers cannot be used yet).
  virtual bool isPending() const = 0;

protected:
  ~ZovsTemporalRelaxationStateI() = default;
};

// What the structure analysis reads of the solver's search set-up.
struct ZovsPhaseSummary {
  std::uint64_t setupWord = 0;      // the solver's search set-up word
  std::int64_t intervalPhases = 0;  // search phases in force over interval variables
  bool auxiliaryPhases = false;     // the solver's auxiliary phase list is not empty
};

// The aids of the temporal relaxation that a completion goal may use.
struct ZovsRelaxationOptions {
  bool useRelaxation = false;
  bool optionA = false;
  bool optionB = false;
};

class ZovsSchedulerI {
public:
  // The structure flags of collectPhaseVariables.
  enum Structure : std::uint64_t { NotSimple = 0x1, SimpleWithoutObjective = 0x2 };
  // Inference levels of the solver's parameters.
  enum Level : int { DefaultLevel = 2, Low = 3, Basic = 4, Medium = 5, Extended = 6 };
  // The registries of scheduling objects other than intervals, pushed reversibly.
  enum Registry : int {
    Demands = 0,
    Spans,
    Alternatives,
    Sequences,
    CumulFunctions,
    StateFunctions,
    Resources,
    SameSequences,
    SameSubSequences,
    IntervalScopes,
    LinkedVariables,
    MultiSpans,
    RegistryCount
  };
  using IntervalCountListener = void (*)(ZovManagerI* manager, std::int64_t count, void* data);

  ZovsSchedulerI(ZovManagerI* manager, std::int64_t origin = 0, std::int64_t horizon = ZovsHorizon);
  // Back to the freshly built state for a new conversion; the option values stay.
  void buildLogicalNetwork();
  void postInitEvent();
  void initialize();
  bool isInitialized() const { return initialized_.getValue() != 0; }

  ZovManagerI* getManager() const { return manager_; }
  // The solver object of the manager (null for a bare manager).
  KivCPI* getCPI() const;
  void getCPI(KivCPI*& solver) const { solver = getCPI(); }
  ZovsTimeNetI* getTimeNet() const { return timeNet_; }
  ZovsLogNetI* getLogNet() const { return logNet_; }
  ZovsLogNetTimeInterface* getTimeInterface() const { return timeInterface_; }
  std::int64_t getOrigin() const { return origin_; }
  std::int64_t getHorizon() const { return horizon_; }

  // --- registration
  void addIntervalVar(ZovsIntervalVarI* interval);
  void noteFirstInterval();
  std::uint64_t getFirstIntervalStamp() const { return firstIntervalStamp_; }
  std::uint64_t getCreationStamp() const { return creationStamp_; }
  std::int64_t getNumberOfIntervals() const { return intervals_.size(); }
  ZovsIntervalVarI* getInterval(std::int64_t i) const { return static_cast<ZovsIntervalVarI*>(intervals_[i]); }
  void addObject(Registry registry, void* object) { registries_[registry].push(manager_, object); }
  const ZovRevPtrStack& getRegistry(Registry registry) const { return registries_[registry]; }
  // The grouping of the same-sequence records moves records between their two registries.
  ZovRevPtrStack& getRegistryForChange(Registry registry) { return registries_[registry]; }
  void addIntervalCountListener(IntervalCountListener listener, void* data);
  // The demand's registry index goes into the extension of its height range, then it is pushed.
  void addDemand(ZovsDemandI* demand);
  void addSpan(void* span) { addObject(Spans, span); }
  void addMultiSpan(void* map) { addObject(MultiSpans, map); }
  void addAlternative(void* alternative) { addObject(Alternatives, alternative); }
  void addSequence(void* sequence) { addObject(Sequences, sequence); }
  void addCumulFunction(void* function) { addObject(CumulFunctions, function); }
  void addStateFunction(void* function) { addObject(StateFunctions, function); }
  void addResource(void* resource) { addObject(Resources, resource); }
  void addSameSequence(void* constraint) { addObject(SameSequences, constraint); }
  void addSameSubSequence(void* candidate) { addObject(SameSubSequences, candidate); }
  void addIntervalScope(void* scope) { addObject(IntervalScopes, scope); }
  // Records the pair (a ZovsLinkedVariable on the manager's heap).
  void addLinkedVariable(ZovsIntervalVarI* interval, ZovKSRIntVarI* variable);
  const ZovRevPtrStack& getLinkedVariables() const { return registries_[LinkedVariables]; }

  // --- options of the temporal network
  void applyTimeNetOptions();
  // The precedence inference level (2 follows the default level) chooses the options.
  void setPrecedenceInferenceOptions(int precedenceLevel, int defaultLevel);
  void setInferenceLevels(int precedenceLevel, int defaultLevel);
  void setTimeNetComponentMaintenance(bool on);
  void setTimeNetPositiveCycleDetection(bool on);
  void setTimeNetDelayInference(bool on);
  void setTimeNetSelfCleaningSensitivity(double x);
  void setTestSearchConfiguration(bool on) { testConfiguration_ = on; }
  // The solver's search configuration word, as the solver object hands it over: bit 0x4000 is the
  // test configuration of the temporal network's options.
  void setSearchConfiguration(std::uint64_t word) {
    searchConfiguration_ = word;
    testConfiguration_ = (word & 0x4000) != 0;
  }
  bool usesSearchConfiguration40000() const { return (searchConfiguration_ & 0x40000) != 0; }
  std::uint64_t getSearchConfiguration() const { return searchConfiguration_; }
  bool getPositiveCycleDetection() const { return cycleDetection_; }
  bool getDelayInference() const { return delayInference_; }
  double getSelfCleaningSensitivity() const { return cleaningSensitivity_; }
  bool getComponentMaintenance() const { return componentMaintenance_; }

  // --- deferral state of the interval being processed
  ZovsIntervalWindow& getPendingWindow() { return pendingWindow_; }
  std::int64_t getPendingPresence() const { return pendingPresence_; }
  void setPendingPresence(std::int64_t v) { pendingPresence_ = v; }

  // --- link cells
  void addLinkCell(std::int64_t link);
  bool narrowLinkCell(std::int64_t link, std::int64_t a, std::int64_t b, bool reset);
  ZovsLinkCell* getLinkCell(std::int64_t link) const { return linkCells_[link]; }
  std::int64_t getLinkCellCount() const { return linkCellCount_; }

  // --- failure causes
  void setIntervalCause(ZovsIntervalVarI* interval, std::int32_t code1, std::int32_t code2);
  void setResourceCause(void* resource, std::uint64_t resourceStamp, void* timetable, std::uint64_t timetableStamp,
                        std::int64_t value1, std::int64_t value2, std::int32_t code1, std::int32_t code2);
  const ZovsFailureCause& getFailureCause() const { return cause_; }
  void setPendingFailure();
  bool hasPendingFailure() const { return pendingFailure_ != 0; }

  // --- queries of the search
  double getLogSearchSpace();
  std::int64_t countVariables();
  std::int64_t getUnfixedIntervalCount() const { return counts_[0]; }
  std::int64_t getUnfixedSequenceCount() const { return counts_[1]; }
  // A sequence became fixed: one fewer for the search to fix (trailed).
  void noteSequenceFixed();
  std::int64_t getStateFunctionCount() const { return counts_[2]; }
  // A state function became done: one fewer for the search to fix (trailed).
  void noteStateFunctionDone();
  void saveCounts();
  // (b's presence implies a's, a's presence implies b's).
  void getPrecedenceStatus(const ZovsIntervalVarI* a, const ZovsIntervalVarI* b, bool& bImpliesA,
                           bool& aImpliesB) const;
  // Whether other's presence implies the interval's.
  bool impliesPresence(const ZovsIntervalVarI* interval, const ZovsIntervalVarI* other) const;
  void addPresencePairDemon(ZovsIntervalVarI* a, ZovsIntervalVarI* b, ZovKSRDemonI* demon);
  std::uint64_t getStructureFlags() const { return structureFlags_; }
  // Whether the model is a simple scheduling model that the simple completion handles: the flags
  // are recomputed from the search set-up, the resources, the temporal arcs, the spans and the
  // attached items (it switches component maintenance on when it gets that far).
  void collectPhaseVariables(const ZovsPhaseSummary& phases);
  // The aids of the temporal relaxation, none without an objective (read through the solver link).
  ZovsRelaxationOptions getRelaxationOptions();
  void getRelaxationOptions(bool& useRelaxation, bool& optionA, bool& optionB);
  // The solver's linearizer (null when it has none), and its status word and two option queries
  // (0 without one): the marking option, then whether the objective involves non-temporal terms,
  // then whether it involves presences.
  void setLinearizer(ZovsLinearizerI* linearizer);
  ZovsLinearizerI* getLinearizer() const { return linearizer_; }
  std::int64_t linearizerStatus() const;
  bool linearizerOptionA() const;
  bool linearizerOptionB() const;
  // The LP temporal relaxation, once the search has made one; without it the relaxation counts as
  // pending, so that no aid is offered.
  void setTemporalRelaxationState(ZovsTemporalRelaxationStateI* relaxation) { relaxationState_ = relaxation; }
  ZovsTemporalRelaxationStateI* getTemporalRelaxationState() const { return relaxationState_; }
  // The work of the LP relaxation's solves, in the library's deterministic time scaled by the
  // solver's TemporalRelaxationTimeFactor (not trailed).
  void addLPRelaxationWork(std::int64_t w) { lpRelaxationWork_ += w; }
  std::int64_t getLPRelaxationWork() const { return lpRelaxationWork_; }
  // True when at least one registered resource has global constraints in use (trailed).
  void updateActiveFlag();
  bool isResourceActive() const { return resourceActive_ != 0; }
  void forceNotSimple();
  void clearNotSimple();
  void markResourceEvent();
  std::int64_t getResourceEventWord() const { return resourceEvent_; }

  // --- search support
  // Appends to the open-set work list, emptying it first when asked. The count is not trailed (the
  // users clear the list before use); growth records the items and the capacity.
  void pushOpenSet(void* item, bool clear);
  std::int64_t getOpenSetCount() const { return openSet_.count; }
  // The flag word of the open sets' modification record (0x1 close, 0x2 initialisation requested).
  std::uint64_t getOpenSetMark() const { return openSet_.mark; }
  void setOpenSetMark(std::uint64_t mark) { openSet_.mark = mark; }
  std::int64_t getOpenSetCapacity() const { return openSet_.capacity; }
  void* getOpenSetItem(std::int64_t i) const { return openSet_.items[i]; }
  // Intervals modified through their setters, one per propagation that modified them.
  std::int64_t getIntervalChangeCount() const { return intervalChanges_; }
  void noteIntervalChange() { ++intervalChanges_; }
  // An interval became finished during propagation: one fewer unfixed interval once counted.
  void noteIntervalFinished();
  void* reserveScratch(std::int64_t bytes);
  std::int64_t getScratchCapacity() const { return scratchCapacity_; }
  void* getScratch() const { return scratch_; }
  void pushPair(void* a, void* b);
  bool popPair(void*& a, void*& b);
  void clearCountMarks();
  void endSolve();
  void closeNetworks() {}
  // The values of the intervals in a solution, three words each in registration order: the status
  // bits present and absent, the start and the end (minima); then the count of the interval demands
  // with a height range and four words each: the resource's index in its registry, the demand's
  // among the resource's interval demands, the height minimum and maximum; then the count of the
  // state functions and, for each in registration order, its done flag, the count of its settled
  // cells (no state, or one state) and four words each: the cell's first and last time, its state
  // (-1 for no state) and its alignment flags. Appended to the vector.
  void storeIntervalValues(std::vector<std::int64_t>& words) const;
  // Imposes stored values as decisions (the presences first, then the heights of the demands of
  // present intervals, then the times of the present intervals, then the states and alignments of
  // the state functions' cells, a function done when it was), the queue frozen meanwhile.
  void restoreIntervalValues(const std::vector<std::int64_t>& words);
  // Every registered resource recomputes its level bounds.
  void restoreResourceBounds();
  // The interval of the search's current decision: each resource of its attached items marks the
  // item, and the marks the previous one left are cleared (all trailed).
  void setCurrentDecisionInterval(ZovsIntervalVarI* interval);
  ZovsIntervalVarI* getCurrentDecisionInterval() const { return currentDecisionInterval_; }
  // The failure-directed search whose waiting decisions an interval wakes when it becomes present
  // (asked only while an impact search is active); plain store.
  void setWaitingDecisions(ZovsWaitingDecisionsI* search) { waitingDecisions_ = search; }
  ZovsWaitingDecisionsI* getWaitingDecisions() const { return waitingDecisions_; }
  void wakeWaitingDecisions(ZovsIntervalVarI* interval);
  // The scheduling impact search (set by its constructor) and its no-good store; the active one is
  // set reversibly.
  // The destroy function ends the search object when the scheduler drops it (none: it is only
  // forgotten).
  void setImpactSearch(void* search, void (*destroy)(void* search) = nullptr) {
    impactSearch_ = search;
    destroyImpactSearch_ = destroy;
  }
  // Ends the scheduling impact search object (and forgets its waiting-decision interface).
  void dropImpactSearch();
  void* getImpactSearch() const { return impactSearch_; }
  void setNoGoodStore(void* store) { noGoodStore_ = store; }
  void* getNoGoodStore() const { return noGoodStore_; }
  // The scheduling no-goods another worker shared. A message copies the shared block (words: owner,
  // next, the sender's run count and worker number, n, then three words per literal) into a node
  // of exactly that size at the head of the list; the node's owner word is null (it lives on the
  // process heap, since the master's thread adds nodes while this worker searches). The taker gets
  // the list newest first and frees each node; the nodes left go with freeNoGoodMessages.
  void receiveNoGoodMessage(const std::int64_t* shared);
  std::int64_t* takeNoGoodMessages() { return noGoodMessages_.exchange(nullptr, std::memory_order_acq_rel); }
  static std::int64_t* nextNoGoodMessage(const std::int64_t* node) { return reinterpret_cast<std::int64_t*>(node[1]); }
  static void freeNoGoodMessage(std::int64_t* node);
  void freeNoGoodMessages();
  // The sending side, which the parallel search installs in each worker when its init event runs:
  // the function that hands a shared block to the master (it owns the block when it answers true)
  // and its data; none on the master and on a sequential solver.
  using NoGoodSender = bool (*)(void* data, std::int64_t* block);
  void setNoGoodSender(NoGoodSender sender, void* data) {
    noGoodSender_ = sender;
    noGoodSenderData_ = data;
  }
  NoGoodSender getNoGoodSender() const { return noGoodSender_; }
  void* getNoGoodSenderData() const { return noGoodSenderData_; }
  // What the init event runs after the scheduler's initialisation (the parallel search installs the
  // receiver of no-goods in a worker with it); one hook for the process.
  using InitHook = void (*)(ZovsSchedulerI* scheduler);
  static void setInitHook(InitHook hook);
  static InitHook getInitHook();
  void setActiveImpactSearch(void* search);
  void* getActiveImpactSearch() const { return activeImpactSearch_; }
  // The placeholder resource of demands whose resource is not set yet, built on first request.
  // --- decisions of the scheduling search (kinds of ZovsDecisionKind): the decision becomes the
  // current-decision record of the search, then it is applied. The result carries no meaning.
  std::int64_t applyDecision(std::int32_t kind, void* object, void* other, std::int64_t value);
  std::int64_t applyObjectDecision(void* object, std::int32_t kind, std::int64_t value) {
    return applyDecision(kind, object, nullptr, value);
  }
  // The state-function decisions (kinds 23 to 28) over the timetable times first .. second.
  std::int64_t applyFunctionDecision(void* function, std::int32_t kind, std::int64_t first, std::int64_t second,
                                     std::int64_t value);

  ZovsResourceI* getDefaultResource();
  // The slave intervals of the interval maps with their index variables, made on first use.
  ZovsMapsI* getMaps();
  // The one default constraint of the scheduler, made on first use.
  ZovsSchedDefaultConstraintI* getDefaultConstraint();
  // The cell allocators shared by the timetables of one kind, built on first request.
  ZovsTTCellAllocator* getCapCellAllocator();
  ZovsTTCellAllocator* getUnsgnCellAllocator();
  ZovsTTCellAllocator* getSeqCellAllocator();
  ZovsTTCellAllocator* getStateCellAllocator();
  // The stack of cell boundaries whose state transitions are to be verified, shared by the state
  // timetables; built on first request.
  ZovsTransitionEventStack* getTransitionEvents();
  // The solver's timetabling algorithm choice (0 to 2).
  std::int64_t getTimetablingAlgorithm() const { return timetablingAlgorithm_; }
  void setTimetablingAlgorithm(std::int64_t v) { timetablingAlgorithm_ = v; }
  // Work added to the manager's deterministic work counter.
  void addWork(double w);
  // The event-record pool shared by the precedence graphs (made by the first one that needs it, on
  // an allocator that outlives choice points) and the reversible flag that a graph is in use.
  void* getPrecGraphEventPool() const { return precGraphEventPool_; }
  void setPrecGraphEventPool(void* pool) { precGraphEventPool_ = pool; }
  bool isPrecGraphInUse() const { return precGraphInUse_.getValue() != 0; }
  // The two switches of the set-times search: searched again in completion mode when plain set-times
  // fails (complete), or when a later goal fails once its decisions are exhausted (continue).
  bool isCompleteSetTimes() const { return completeSetTimes_.getValue() != 0; }
  void setCompleteSetTimes() { completeSetTimes_.setValue(manager_, 1); }
  bool isContinueEnumeration() const { return continueEnumeration_.getValue() != 0; }
  void setContinueEnumeration() { continueEnumeration_.setValue(manager_, 1); }
  // The oracles of the scheduling search by kind (1 to 4), made on first use by the search, and
  // whether each was updated on the current branch (trailed).
  KivsOracleI* getOracle(int kind) const { return oracles_[kind]; }
  void setOracle(int kind, KivsOracleI* oracle) { oracles_[kind] = oracle; }
  bool isOracleStarted(int kind) const { return oracleStarted_[kind].getValue() != 0; }
  void markOracleStarted(int kind) { oracleStarted_[kind].setValue(manager_, 1); }
  void setPrecGraphInUse();
  double getWork() const;
  // The breaks of an intensity step function: the interval array of its zero-valued segments, built
  // once per function on the manager heap and kept by the function's address.
  const ZovsIntervalArrayI* getBreaks(const ZovsStepFunctionI* intensity);

private:
  struct BreaksEntry {
    const ZovsStepFunctionI* function;
    ZovsIntervalArrayI* breaks;
    BreaksEntry* next;
  };
  static constexpr std::int64_t BreaksBucketCount = 64;
  friend class ZovsFreeScratchGoalI;
  void buildMembers();
  ZovManagerI* manager_;
  ZovAllocator* persistent_;
  std::int64_t origin_;
  std::int64_t horizon_;
  ZovRevCell initialized_{};
  ZovsTimeNetI* timeNet_ = nullptr;
  ZovsLogNetTimeInterface* timeInterface_ = nullptr;
  ZovsLogNetI* logNet_ = nullptr;
  BreaksEntry** breaks_ = nullptr;
  ZovArrayAllocator* arrays_ = nullptr;
  std::uint64_t creationStamp_;
  std::uint64_t firstIntervalStamp_ = 0;
  ZovRevPtrStack intervals_;
  ZovRevPtrStack registries_[RegistryCount];
  std::int64_t counts_[3];
  ZovsIntervalWindow pendingWindow_{};
  std::int64_t pendingPresence_ = 1;
  ZovsLinkCell** linkCells_ = nullptr;
  std::int64_t linkCellCount_ = 0;
  std::int64_t linkCellCapacity_ = 0;
  ZovsFailureCause cause_{};
  std::int64_t pendingFailure_ = 0;
  bool cycleDetection_ = false;
  bool delayInference_ = false;
  double cleaningSensitivity_ = 0.0;
  bool componentMaintenance_ = false;
  bool testConfiguration_ = false;
  int precedenceLevel_ = DefaultLevel;
  int defaultLevel_ = Basic;
  std::uint64_t structureFlags_ = 0;
  std::int64_t resourceEvent_ = 0;
  void* scratch_ = nullptr;
  std::int64_t scratchCapacity_ = 0;
  ZovsPtrStack pairs_;
  struct Listener {
    IntervalCountListener function;
    void* data;
  };
  struct OpenSetList {
    std::uint64_t mark;
    std::int64_t count;
    std::int64_t capacity;
    void** items;
  };
  OpenSetList openSet_{};
  std::int64_t intervalChanges_ = 0;
  std::uint64_t searchConfiguration_ = 0;
  void* impactSearch_ = nullptr;
  void (*destroyImpactSearch_)(void*) = nullptr;
  void* noGoodStore_ = nullptr;
  std::atomic<std::int64_t*> noGoodMessages_{nullptr};
  NoGoodSender noGoodSender_ = nullptr;
  void* noGoodSenderData_ = nullptr;
  void* activeImpactSearch_ = nullptr;
  void* precGraphEventPool_ = nullptr;
  ZovRevCell precGraphInUse_{};
  ZovsSchedDefaultConstraintI* defaultConstraint_ = nullptr;
  ZovsMapsI* maps_ = nullptr;
  ZovRevCell completeSetTimes_{};
  ZovRevCell continueEnumeration_{};
  KivsOracleI* oracles_[5] = {};
  ZovRevCell oracleStarted_[5] = {};
  Listener* listeners_ = nullptr;
  ZovsResourceI* defaultResource_ = nullptr;
  ZovsTTCellAllocator* capCells_ = nullptr;
  ZovsTTCellAllocator* unsgnCells_ = nullptr;
  ZovsTTCellAllocator* seqCells_ = nullptr;
  ZovsTTCellAllocator* stateCells_ = nullptr;
  ZovsTransitionEventStack* transitionEvents_ = nullptr;
  std::int64_t timetablingAlgorithm_ = 1;
  ZovsIntervalVarI* currentDecisionInterval_ = nullptr;
  ZovsWaitingDecisionsI* waitingDecisions_ = nullptr;
  ZovsLinearizerI* linearizer_ = nullptr;
  ZovsTemporalRelaxationStateI* relaxationState_ = nullptr;
  std::int64_t lpRelaxationWork_ = 0;
  std::int64_t resourceActive_ = 0;
  std::int64_t listenerCount_ = 0;
  std::int64_t listenerCapacity_ = 0;
};

// The marks of an open set's handler record: a counter and a flag word.
struct ZovsOpenSetMarks {
  std::int64_t counter;
  std::uint64_t flags;
  // With reset, the counter and the flags are zeroed first; then flag 0x1 (full) or 0x2 (partial).
  void markFull(bool reset);
  void markPartial(bool reset);
};

// A growable array of fixed-size elements on an allocator that outlives choice points.
struct ZovsPersistentArray {
  ZovAllocator* allocator = nullptr;
  void* items = nullptr;
  std::int64_t capacity = 0;
  // At least count elements: capacity max(count, 2 x capacity), the old elements copied when asked.
  void reserve(std::int64_t elementSize, std::int64_t count, bool copy);
  void free(std::int64_t elementSize);
};

// A block of timetable cells owned by a list: 16 bytes of header and 24 per cell.
struct ZovsTimetableCellList {
  void* block = nullptr;
  std::int64_t count = 0;
  void release(ZovManagerI* manager);
};

// The longest-path distances from one interval's start or end to every time point of the network.
class ZovsTemporalDistances {
public:
  ZovsTemporalDistances(ZovsIntervalVarI* interval, bool fromEnd);
  void release();
  std::int64_t atEnd(const ZovsIntervalVarI* other) const;
  std::int64_t atStart(const ZovsIntervalVarI* other) const;

private:
  ZovManagerI* manager_;
  ZovsSchedulerI* scheduler_;
  std::int64_t* values_;
};
