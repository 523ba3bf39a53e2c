// The failure-directed search of a scheduler: a complete search over two-way scheduling decisions
// that chooses first the decisions whose branches fail most, runs under a fail limit that grows
// from run to run, and keeps the refuted parts of each run's last branch as no-goods for the runs
// that follow. One object holds that state across runs; a driver runs it in steps:
//
//   ZovsImpactSearchI* fds = ZovsImpactSearchI::make(scheduler, settings, nullptr);
//   bool found = manager->solve(fds->makeStepGoal(), true);  // one run under the fail limit
//   bool complete = fds->endStep(found);                    // no solution and complete: proof
//
// After a new incumbent the driver tightens its bound and calls onIncumbent.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/allocators.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/search.h"
#include "zovp/search/fds/decisions.h"

class KivCPI;
class ZovEndOfLifeI;
class ZovKSRIntVarI;
class ZovManagerI;
class ZovsIntervalVarI;
class ZovsSchedulerI;
class ZovsImpactSearchI;

// What the search reads of the solver's parameters; the defaults are the parameters' defaults.
struct ZovsImpactSearchSettings {
  std::int64_t restartFailLimit = 100;  // "RestartFailLimit"
  double growthFactor = 1.15;           // "RestartGrowthFactor"
  std::int64_t randomSeed = 0;          // "RandomSeed"
  std::int64_t workerNumber = 0;        // 0: not a parallel worker
  std::int64_t workMeasure = 1;         // "RestartTimeMeasurement"
  // The solver's values (the defaults without a solver).
  static ZovsImpactSearchSettings fromSolver(const KivCPI* solver);
};

// The fail limit of the runs: reached when the fail count meets the fail bound.
class ZovsImpactSearchLimitI : public ZovKSRSearchLimitI {
public:
  ZovsImpactSearchLimitI(ZovManagerI* manager, ZovsImpactSearchI* search, std::int64_t failLimit, double growth);
  ~ZovsImpactSearchLimitI() override;
  void onSolution() override;
  bool isBoundReached() override;
  std::uint32_t getHooks() const override {
    return ZovMonitorHooksOf(this, OnSolution | OnChoicePoint | OnBacktrackEnd);
  }
  void resetFailLimit();
  std::int64_t getCurrentFailLimit() const { return currentFailLimit_; }
  void setCurrentFailLimit(std::int64_t limit) { currentFailLimit_ = limit; }
  std::int64_t getFailBound() const { return failBound_; }
  void setFailBound(std::int64_t bound) { failBound_ = bound; }
  std::int64_t getRunStartFails() const { return runStartFails_; }
  void setRunStartFails(std::int64_t fails) { runStartFails_ = fails; }
  bool isLimitReached() const { return limitReached_ != 0; }
  void setLimitReached(bool on) { limitReached_ = on ? 1 : 0; }
  double getGrowthFactor() const { return growthFactor_; }

private:
  ZovsImpactSearchI* search_;
  std::int64_t currentFailLimit_;
  std::int64_t failBound_ = -1;
  std::int64_t runStartFails_ = -1;
  std::int64_t limitReached_ = 0;
  double growthFactor_;
};

// A literal of a no-good: a decision and its flags.
struct ZovsNoGoodLiteral {
  enum Flags : std::uint64_t { Positive = 0x1, Orientation = 0x2, RefutedBySearch = 0x4, Watched = 0x8 };
  std::uint64_t flags;
  ZovsDecisionI* decision;
  bool isPositive() const { return (flags & Positive) != 0; }
  // The literal's first branch is its decision's negative branch.
  bool isNegativeFirst() const { return (flags & Orientation) != 0; }
  // 0 the literal's first branch is entailed, 1 impossible, 2 open.
  int getStatus() const { return decision->getStatus(isNegativeFirst() ? 1 : 0); }
  // Posts the opposite of the literal's first branch.
  void refute() const { isNegativeFirst() ? decision->postPositive() : decision->postNegative(); }
};

// One record of conditional no-goods: for each negative literal, the first branches of the
// positive literals before it together with its own first branch are infeasible.
struct ZovsNoGoodRecord {
  ZovManagerI* owner;
  ZovAllocator* allocator;
  std::int64_t count;
  ZovsNoGoodLiteral* literals;
  std::int64_t w1;
  std::int64_t w2;
  ZovsNoGoodRecord* next;
  // Set while the record waits to be examined again.
  std::int64_t dirty;
  // Applies what the literals' statuses force.
  void propagate(class ZovsNoGoodConstraintI* owner);
};

// The no-good a worker sends to the others, "FDS NoGood": 24 n + 40 bytes, words
//   0 owner (the allocator the block returns to), 1 next block in a receiver's list, 2 the sender's
//   run count, 3 the sender's worker number, 4 the literal count n, then per literal three words:
//   kind x 256 with the literal's flags (bits 0-2) in the low byte, the object index and the value
//   (or second interval index) of its decision's key.
struct ZovsSharedNoGood {
  static std::uint64_t byteSize(std::int64_t n) { return static_cast<std::uint64_t>(24 * n + 40); }
  static std::int64_t literalCount(const std::int64_t* block) { return block[4]; }
  // Returns the block to the allocator it names.
  static void release(std::int64_t* block);
};
// Hands a block to the parallel search's master; answers false when no event could be made (the
// caller then returns the block).
using ZovsNoGoodSender = bool (*)(void* data, std::int64_t* block);

// Seven words per interval: status (0 present, 1 absent, 2 optional), start min and max, end min
// and max, length min and max.
inline constexpr std::int64_t ZovsSnapshotWords = 7;
void ZovsTakeIntervalSnapshot(ZovsSchedulerI* scheduler, std::int64_t* snapshot);

// The no-goods of a scheduler's failure-directed search: unconditional units, records, and the
// snapshot of the root domains that each run restores.
class ZovsNoGoodConstraintI : public ZovKSRConstraintI {
public:
  ZovsNoGoodConstraintI(ZovsSchedulerI* scheduler, ZovAllocator* allocator);
  ~ZovsNoGoodConstraintI() override;
  void post() override {}
  void propagate() override {}
  void activate();
  void deactivate();
  bool isActive() const { return active_ != 0; }
  void tightenRootSnapshot(const std::int64_t* snapshot);
  const std::int64_t* getRootSnapshot() const { return root_; }
  void addUnit(ZovsDecisionI* decision, bool sign);
  void addRecord(std::int64_t n, const ZovsNoGoodLiteral* literals);
  std::int64_t getUnitCount() const { return unitCount_; }
  ZovsDecisionI* getUnitDecision(std::int64_t i) const { return unitDecisions_[i]; }
  bool getUnitSign(std::int64_t i) const { return unitSigns_[i] != 0; }
  std::int64_t getRecordCount() const { return recordCount_; }
  ZovsNoGoodRecord* getRecords() const { return records_; }
  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  // A deduction of a record: counted on the running search when it is not probing.
  void countDeduction();
  // Examines again every record one of whose literals changed.
  void propagateChangedRecords();
  // An event of the interval at that index of the scheduler: its records are examined again.
  void onIntervalChange(std::int64_t interval);

private:
  struct WatchList {
    ZovsNoGoodRecord** items;
    std::int64_t count;
    std::int64_t capacity;
  };
  void markChanged(ZovsNoGoodRecord* record);
  ZovsSchedulerI* scheduler_;
  ZovAllocator* allocator_;
  std::int64_t recordCount_ = 0;
  ZovsNoGoodRecord* records_ = nullptr;
  std::int64_t unitCount_ = 0;
  ZovsDecisionI** unitDecisions_ = nullptr;
  std::int64_t* unitSigns_ = nullptr;
  std::int64_t active_ = 0;
  ZovsNoGoodRecord* activeHead_ = nullptr;
  std::int64_t intervalCount_ = 0;
  std::int64_t* root_ = nullptr;
  ZovKSRConstraintI* wake_ = nullptr;
  WatchList* watch_ = nullptr;
  ZovsNoGoodRecord** changed_ = nullptr;
  std::int64_t changedCount_ = 0;
  std::int64_t changedCapacity_ = 0;
};

// A growable array in the search's allocator: grows by half its size.
template <class T>
struct ZovsFdsArray {
  T* data = nullptr;
  std::int64_t count = 0;
  std::int64_t capacity = 0;
  void reserve(ZovAllocator* a, std::int64_t n);
  void push(ZovAllocator* a, const T& v) {
    if (count == capacity) reserve(a, capacity < 2 ? 16 : capacity + capacity / 2);
    data[count++] = v;
  }
  void release(ZovAllocator* a);
  T& operator[](std::int64_t i) { return data[i]; }
  const T& operator[](std::int64_t i) const { return data[i]; }
};

class ZovsImpactSearchI {
public:
  // A level of the branch stack.
  struct Level {
    ZovsDecisionI* decision;
    std::int64_t itemsIndex;
    std::int64_t searchDepth;
    double lastLocal;
    double averageLocal;
    std::int64_t noGoodCount;
    std::int64_t firstFailed;
    std::int64_t forced;
    std::int64_t value;
  };
  struct HeapEntry {
    double key;
    ZovsDecisionI* decision;
  };
  // Count and bytes of the decisions the generation rules would make.
  struct DecisionCount {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
  };

  // Made on the manager's heap; integer-range decisions are made over the variables given.
  static ZovsImpactSearchI* make(ZovsSchedulerI* scheduler, const ZovsImpactSearchSettings& settings,
                                 ZovKSRConstraintI* objectiveBound, ZovKSRIntVarI* const* intVars = nullptr,
                                 std::int64_t intVarCount = 0);
  ZovsImpactSearchI(ZovsSchedulerI* scheduler, const ZovsImpactSearchSettings& settings,
                    ZovKSRConstraintI* objectiveBound, ZovKSRIntVarI* const* intVars, std::int64_t intVarCount);
  ZovsImpactSearchI(const ZovsImpactSearchI&) = delete;
  ZovsImpactSearchI& operator=(const ZovsImpactSearchI&) = delete;
  ~ZovsImpactSearchI();

  // --- what a driver uses
  // The goal of one run under the fail limit.
  ZovKSRGoalI* makeStepGoal() const { return limitedRunGoal_; }
  // After a run: records the restart when the limit ended it, else puts the waiting decisions back;
  // answers true when the run ended without solution and without reaching its limit, which proves
  // that the space under the current bounds holds no solution.
  bool endStep(bool solutionFound);
  // A new incumbent: the next run filters its decisions, and the fail limit starts again.
  void onIncumbent(ZovKSRConstraintI* objectiveBound = nullptr);

  // --- set-up and the fail limit
  static std::int64_t estimateMemoryUsage(ZovsSchedulerI* scheduler, ZovKSRIntVarI* const* intVars = nullptr,
                                          std::int64_t intVarCount = 0);
  void computeInitialFailLimit(ZovKSRConstraintI* bound);
  void recordRestart();
  ZovsImpactSearchLimitI* getLimit() const { return limit_; }
  ZovsNoGoodConstraintI* getNoGoods() const { return noGoods_; }

  // --- the steps of a run (goals of the run)
  void startRun();
  void generateMoreDecisionsStep();
  void markSuccess(bool value);

  // --- decisions (keys, table, generation)
  DecisionCount countDecisions(bool initial) const;
  void generateInitialDecisions();
  bool generateMoreDecisions();
  void registerDecision(ZovsDecisionI* decision);
  ZovsDecisionI* findOrMakeDecision(const ZovsDecisionKey& key, bool& found);
  ZovsDecisionI* findDecision(const ZovsDecisionKey& key) const;
  ZovsDecisionKey getDecisionKey(const ZovsDecisionI* decision) const;
  std::int64_t getIntervalIndex(const ZovsIntervalVarI* x) const;

  // --- rating, choice and branches
  bool chooseDecision();
  void applyLeftBranch();
  void applyRightBranch();
  void rateFirstBranch(double local, std::int64_t level);
  void rateSecondBranch(double local, std::int64_t level);
  void rateBranches(ZovsDecisionI* decision, double firstLocal, double secondLocal, std::int64_t level);
  void pushDecision(ZovsDecisionI* decision);
  ZovsDecisionI* popMinDecision();
  ZovsDecisionI* removeDecisionAt(std::int64_t position);
  bool admit(ZovsDecisionI* decision);
  void filterHeap();
  void requeueWaitingDecisions();
  void wakeWaitingDecisions(ZovsIntervalVarI* interval);
  void addWaitingDecision(ZovsIntervalVarI* interval, ZovsDecisionI* decision);
  // The one callback of the search on each interval: wakes its waiting decisions and its no-goods.
  static void onIntervalEvent(void* search, void* interval, ZovCallbackEntry* entry);
  // Probing: both branches of decisions tried in a saved state.
  void probeInitialDecisions();
  ZovsDecisionI* probeAndChoose(std::int64_t n);

  // --- no-goods
  void recordNoGood();
  void storeNoGood(std::int64_t n, ZovsNoGoodLiteral* literals);
  void countNoGoodDeduction();
  // Sent only by a parallel worker, through the sender the parallel search installs.
  void shareNoGood(std::int64_t n, const ZovsNoGoodLiteral* literals);
  void setNoGoodSender(ZovsNoGoodSender sender, void* data) {
    sender_ = sender;
    senderData_ = data;
  }
  // A block received from another worker: copied into this search's memory and kept, newest
  // first, until the next run start takes it in.
  void addReceivedNoGood(const std::int64_t* block);
  void receiveNoGoods();
  // Switches the no-goods on until the engine backtracks past this call: unless the solver is
  // replaying or they are on already.
  void turnOnNoGoods();
  std::int64_t getReceivedCount() const;
  // A block in the sharing format made from literals (on the given allocator).
  std::int64_t* makeSharedNoGood(ZovAllocator* allocator, std::int64_t n, const ZovsNoGoodLiteral* literals) const;

  // --- state read by drivers and tests
  ZovManagerI* getManager() const { return manager_; }
  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  const ZovsImpactSearchSettings& getSettings() const { return settings_; }
  std::int64_t getRunCount() const { return runCount_; }
  bool isInitialPhase() const { return initialPhase_ != 0; }
  bool isExhausted() const { return exhausted_ != 0; }
  bool isCompleted() const { return completed_ != 0; }
  bool isProbing() const { return probing_ != 0; }
  double getEffectivenessRatio() const { return effectivenessRatio_; }
  void setProbeBudget(double budget) { probeBudget_ = budget; }
  // The shallow-level probing schedule until the next run start sets it back to 20 and 8.
  void setProbeSchedule(std::int64_t base, std::int64_t depth) {
    probeBase_ = base;
    probeDepth_ = depth;
  }
  void setRefreshFlag() { refresh_ = 1; }
  bool getRefreshFlag() const { return refresh_ != 0; }
  std::int64_t getLiveDecisions() const { return liveDecisions_; }
  std::int64_t getHeapCount() const { return heap_.count; }
  const HeapEntry& getHeapEntry(std::int64_t i) const { return heap_[i]; }
  std::int64_t getPendingCount() const { return pending_.count; }
  ZovsDecisionI* getPending(std::int64_t i) const { return pending_[i]; }
  std::int64_t getTableCount() const { return tableCount_; }
  std::int64_t getTop() const { return top_; }
  const Level& getLevel(std::int64_t i) const { return levels_[i]; }
  std::int64_t getItemCount() const { return items_.count; }
  ZovsDecisionI* getChosen() const { return chosen_; }
  void setChosen(ZovsDecisionI* d) { chosen_ = d; }
  std::int64_t getNoGoodDeductions() const { return noGoodDeductions_; }
  // The engine's fails less those of the trial branches of probing: what the fail limit counts.
  std::int64_t getCountedFails() const;
  std::int64_t getProbeFails() const { return probeFails_; }
  std::int64_t getWaitingCount(const ZovsIntervalVarI* interval) const;

private:
  struct TableNode {
    ZovsDecisionKey key;
    ZovsDecisionI* decision;
    TableNode* next;
  };
  struct ProbeContext;
  friend class ZovsTryDecisionGoalI;
  template <class T, class... Args>
  T* makeObject(Args&&... args) {
    return new (allocator_.allocate(sizeof(T))) T(static_cast<Args&&>(args)...);
  }
  void tableInsert(const ZovsDecisionKey& key, ZovsDecisionI* decision);
  void reserveHeap(std::int64_t more);
  std::int64_t siftUp(std::int64_t i);
  std::int64_t siftDown(std::int64_t i);
  void pushLevel();
  void restoreItems(std::int64_t t);
  static DecisionCount countDecisionsFor(const ZovsSchedulerI* scheduler, std::int64_t worker,
                                         ZovKSRIntVarI* const* intVars, std::int64_t intVarCount, bool initial);
  void shrinkFailLimit();
  std::int64_t changedCount() const;
  void resetChangedCount();
  void probe(ProbeContext& c, ZovsDecisionI* decision);
  void openProbe(ProbeContext& c);
  void closeProbe(ProbeContext& c);
  // Tightens every interval to what both snapshots a and b hold beyond the current snapshot (a and b
  // the same: to that snapshot), the current snapshot with it; answers the intervals tightened.
  std::int64_t tightenToSnapshots(std::int64_t* current, const std::int64_t* a, const std::int64_t* b);
  double measureWork() const;

  ZovManagerI* manager_;
  KivCPI* solver_;
  ZovsSchedulerI* scheduler_;
  ZovsImpactSearchSettings settings_;
  ZovFastAllocator allocator_;
  ZovsFdsArray<HeapEntry> heap_;
  std::int64_t liveDecisions_ = 0;
  std::int64_t initialPhase_ = 1;
  double probeBudget_;
  double effectivenessRatio_ = 1.0;
  ZovKSRRandomI* random_ = nullptr;
  std::int64_t pickCountdown_ = 100;
  ZovsFdsArray<ZovsDecisionI*> pending_;
  TableNode** buckets_ = nullptr;
  std::int64_t bucketCount_ = 0;
  std::int64_t tableCount_ = 0;
  std::int64_t refresh_ = 0;
  std::int64_t noGoodDeductions_ = 0;
  std::int64_t probing_ = 0;
  std::int64_t probeBase_ = 20;
  std::int64_t probeDepth_ = 8;
  std::int64_t probeOrigin_ = 1;
  ZovsFdsArray<Level> levels_;
  std::int64_t top_ = 0;
  ZovsFdsArray<ZovsDecisionI*> items_;
  ZovsFdsArray<ZovsDecisionI*>* waiting_ = nullptr;
  std::int64_t* waitingMarks_ = nullptr;
  std::int64_t intervalCount_ = 0;
  ZovsDecisionI* chosen_ = nullptr;
  ZovsDecisionI* rated_ = nullptr;
  std::int64_t leftApplied_ = 0;
  ZovKSRGoalI* runGoal_ = nullptr;
  ZovKSRGoalI* searchGoal_ = nullptr;
  ZovKSRGoalI* limitedRunGoal_ = nullptr;
  std::int64_t completed_ = 0;
  std::int64_t exhausted_ = 0;
  ZovsImpactSearchLimitI* limit_ = nullptr;
  std::int64_t runCount_ = 0;
  ZovsNoGoodConstraintI* noGoods_ = nullptr;
  ZovKSRIntVarI* const* intVars_;
  std::int64_t intVarCount_;
  std::int64_t changeBase_ = 0;
  ZovsFdsArray<ZovsDecisionI*> scratch_;
  ZovsFdsArray<ZovsDecisionI*> toRestore_;
  ZovEndOfLifeI* end_ = nullptr;
  std::int64_t probeFails_ = 0;
  ZovsNoGoodSender sender_ = nullptr;
  void* senderData_ = nullptr;
  std::int64_t* received_ = nullptr;
};
