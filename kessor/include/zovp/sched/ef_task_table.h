// The task table of a resource's edge finders: one task per demand (window, duration, height,
// energy, status), the task set kept in four sorted orders, the record of what changed since the
// last sweep, and the services through which the sweeps turn their deductions into bound changes.
// The sweeps run forward and, for the symmetric deductions, on the mirrored table, in which start
// and end swap roles by exchanging array pointers.
//
// Notation of the sweeps, for a task i in the current orientation: est_i, lct_i = -nlct_i, p_i,
// ect_i = est_i + p_i, lst_i = lct_i - p_i. A task is regular when none of the flags 0x187 is set;
// gray-only when one of 0x185 is (a candidate that adds nothing to a set reasoned on as mandatory).
#pragma once

#include <cstdint>

#include "zovp/kernel/word_stack.h"

class ZovManagerI;
class ZovsSchedulerI;
class ZovsResourceI;
class ZovsDemandI;
class ZovsIntervalVarI;
class ZovAllocator;
class ZovsIntervalArrayI;

class ZovsEFTaskTableI {
public:
  // Task flags.
  static constexpr std::uint64_t TaskOptional = 0x1;
  static constexpr std::uint64_t TaskZeroHeight = 0x2;
  static constexpr std::uint64_t TaskZeroDuration = 0x4;
  static constexpr std::uint64_t TaskZeroAtStart = 0x8;
  static constexpr std::uint64_t TaskZeroAtEnd = 0x10;
  static constexpr std::uint64_t TaskInSet = 0x20;
  static constexpr std::uint64_t TaskChanged = 0x40;
  static constexpr std::uint64_t TaskClippedEst = 0x80;
  static constexpr std::uint64_t TaskClippedLct = 0x100;
  static constexpr std::uint64_t TaskZeroEnergyPending = 0x200;
  static constexpr std::uint64_t TaskDropped = 0x400;
  static constexpr std::uint64_t TaskVariableHeight = 0x800;
  static constexpr std::uint64_t TaskCutByPrefix = 0x1000;
  static constexpr std::uint64_t NotRegular = 0x187;
  static constexpr std::uint64_t GrayOnly = 0x185;
  static constexpr std::uint64_t ForwardNoPush = 0x8a;
  static constexpr std::uint64_t BackwardNoPush = 0x112;

  // Table flags.
  static constexpr std::uint64_t UnaryTable = 0x1;
  static constexpr std::uint64_t RebuildEst = 0x8;
  static constexpr std::uint64_t RebuildLct = 0x10;
  static constexpr std::uint64_t RebuildEctLst = 0x20;
  static constexpr std::uint64_t EstChanged = 0x40;
  static constexpr std::uint64_t LctChanged = 0x80;
  static constexpr std::uint64_t DurationChanged = 0x100;
  static constexpr std::uint64_t HeightChanged = 0x200;
  static constexpr std::uint64_t PresenceChanged = 0x400;
  static constexpr std::uint64_t SortEst = 0x800;
  static constexpr std::uint64_t SortLct = 0x1000;
  static constexpr std::uint64_t SortEct = 0x2000;
  static constexpr std::uint64_t SortLst = 0x4000;
  static constexpr std::uint64_t EstRanksStale = 0x8000;
  static constexpr std::uint64_t LctRanksStale = 0x10000;
  static constexpr std::uint64_t Mirrored = 0x20000;
  static constexpr std::uint64_t RebuildAll = 0x1fff8;
  static constexpr std::uint64_t AllChanged = 0x7fc0;
  static constexpr std::uint64_t ChangeFlags = 0x7c0;

  // Mode cell bits.
  static constexpr std::uint64_t ModeOverflowCheck = 0x1;
  static constexpr std::uint64_t ModeEnergyMaxUseful = 0x2;
  static constexpr std::uint64_t ModeWorkA = 0x4;
  static constexpr std::uint64_t ModeWorkB = 0x8;

  // The interval maximum; minus and plus infinity of the unary sweeps.
  static constexpr std::int64_t kTimeMax = (std::int64_t{1} << 52) - 2;
  static constexpr std::int64_t kMinusInfinity = -INT64_MAX;
  static constexpr std::int64_t kPlusInfinity = INT64_MAX;
  // The cause code of every bound change made through the table.
  static constexpr std::int32_t kCause = 29;

  ZovsEFTaskTableI(ZovsResourceI* resource, std::int64_t threshold);

  // --- set and refresh
  void reset();
  void invalidate();
  void resize(ZovManagerI* manager, std::int64_t n);
  void addTask(std::int64_t i);
  void removeTask(std::int64_t i, bool counted);
  bool testBounds(ZovsDemandI* d);
  bool testPresence(ZovsDemandI* d);
  bool testHeight(ZovsDemandI* d);
  bool testSize(ZovsDemandI* d);
  bool updateTask(ZovsDemandI* d, ZovsIntervalVarI* v);
  void prepare();
  void releaseScratch();
  void sortByStartAndEnd();
  void sortByEnd();
  void sortByCompletionAndLatestStart();
  void computeRanks();
  void mirror();
  void updateWorkModes();
  // Puts the slot on the changed list (once).
  void markChanged(std::int64_t i);
  // The demand filter of the edge finders: usage demand, neither state, null, zero energy forced nor
  // removed from the edge finder.
  static bool passesFilter(const ZovsDemandI* d);

  // --- work modes: the tasks of a table whose members all share one work coordinate (mode A: the
  // intensity projection's function A, durations are sizes; mode B: its function B, durations are
  // lengths) are reasoned on in that coordinate. A function is a list of segments (first, second,
  // third): a break [first, second) and the break time up to its end.
  bool inWorkMode() const { return (mode_.value & (ModeWorkA | ModeWorkB)) != 0; }
  bool inWorkModeA() const { return (mode_.value & ModeWorkA) != 0; }
  bool inWorkModeB() const { return (mode_.value & ModeWorkB) != 0; }
  const ZovsIntervalArrayI* getSharedFunction() const { return sharedFunction_; }
  // Time to work coordinate over the shared function: toWorkStart (A-start) and toWorkEndMin
  // (A-endmin) read the segment at or before t, toWorkStartMax (A-startmax) and toWorkEndMax
  // (A-end) the first segment ending after t; in mode B, toWorkStartB (B-start) reads the first
  // segment ending after t, toWorkEndB (B-end) the segment at or before t.
  std::int64_t toWorkStart(std::int64_t t) const { return workAtOrBefore(sharedFunction_, t); }
  std::int64_t toWorkEndMin(std::int64_t t) const { return workAtOrBefore(sharedFunction_, t); }
  std::int64_t toWorkStartMax(std::int64_t t) const { return workEndingAfter(sharedFunction_, t); }
  std::int64_t toWorkEndMax(std::int64_t t) const { return workEndingAfter(sharedFunction_, t); }
  std::int64_t toWorkStartB(std::int64_t t) const { return workEndingAfter(sharedFunction_, t); }
  std::int64_t toWorkEndB(std::int64_t t) const { return workAtOrBefore(sharedFunction_, t); }
  // Work coordinate back to time, walking the shared function from a cursor (a segment index, -1
  // for none): the earliest time of work t, the latest one.
  std::int64_t fromWorkForward(std::int64_t t, std::int64_t cursor) const;
  std::int64_t fromWorkBackward(std::int64_t t, std::int64_t cursor) const;
  // The conversions over any function F and the cursors they read: the last segment starting at
  // or before t, the first one ending after t (-1 when none).
  static std::int64_t workAtOrBefore(const ZovsIntervalArrayI* f, std::int64_t t);
  static std::int64_t workEndingAfter(const ZovsIntervalArrayI* f, std::int64_t t);
  static std::int64_t segmentAtOrBefore(const ZovsIntervalArrayI* f, std::int64_t t);
  static std::int64_t segmentEndingAfter(const ZovsIntervalArrayI* f, std::int64_t t);
  // One conversion back to time over F (forward: the earliest time, else the latest); walked
  // receives the number of segments walked.
  static std::int64_t fromWork(const ZovsIntervalArrayI* f, std::int64_t t, std::int64_t cursor, bool forward,
                               std::int64_t* walked);

  // --- services of the sweeps
  void pushStartMin(std::int64_t i, std::int64_t t);
  void pushEndMax(std::int64_t i, std::int64_t t);
  [[noreturn]] void fail(std::int64_t a, std::int64_t b);
  void pushDurationMax(std::int64_t i, std::int64_t q);
  void pushEnergyMax(std::int64_t i, std::int64_t e);
  void dropTask(std::int64_t i);
  bool checkZeroEnergyTask(std::int64_t i);
  void setZeroEnergyPending(std::int64_t i);
  void checkOverflowUnary();
  void checkOverflowCumulative();
  void dropOverflowUnary(std::int64_t total);
  void dropOverflowCumulative(std::int64_t total);
  bool isEnergyMaxDone();
  void pushRankedChain(std::int64_t t);
  void getNodeIndices(std::int64_t* array) const;
  std::int64_t getSizeMax(std::int64_t i) const;
  void* getPrecedenceGraph() const;
  // A new lower bound of est_i or upper bound of lct_i in the current orientation.
  void raiseEst(std::int64_t i, std::int64_t v) {
    if (isMirrored())
      pushEndMax(i, -v);
    else
      pushStartMin(i, v);
  }
  void lowerLct(std::int64_t i, std::int64_t v) {
    if (isMirrored())
      pushStartMin(i, -v);
    else
      pushEndMax(i, v);
  }

  // --- the unary sweeps
  void runCheckOverloadN2();
  void runCheckOverloadNLogN();
  void runDetectablePrecedencesN2();
  void runDetectablePrecedencesNLogN();
  void runUnaryEdgeFindingN2();
  void runUnaryEdgeFindingNLogN();
  void runNotFirstNotLastN2();
  void runNotFirstNotLastNLogN();
  void checkOverloadN2();
  void checkOverloadNLogN();
  void detectablePrecedencesN2();
  void detectablePrecedencesNLogN();
  void unaryEdgeFindingN2();
  void unaryEdgeFindingNLogN();
  void notFirstNotLastN2();
  void notFirstNotLastNLogN();
  void removeRankedFirst();
  void removeRankedLast();

  // --- the sweeps of a discrete resource: edge finding, not-first/not-last and timetable edge
  // finding (the per-task arrays TE or FE, AE and AL are indexed by slot)
  void runDiscreteEdgeFindingN2();
  void runDiscreteEdgeFindingCNLogN();
  void runDiscreteNotFirstNotLastN3();
  void runDiscreteNotFirstNotLastN2LogN();
  void runSimpleTimetableEdgeFinding();
  void runTimetableEdgeFindingN2(bool& out);
  void runTimetableEdgeFindingCNLogN();
  void discreteEdgeFindingN2();
  void discreteEdgeFindingCNLogN();
  void discreteNotFirstNotLastN3();
  void discreteNotFirstNotLastN2LogN();
  std::int64_t fixedTaskEnergies(std::int64_t* te, std::int64_t* ae, std::int64_t* al) const;
  std::int64_t timetableEnergies(std::int64_t* fe, std::int64_t* ae, std::int64_t* al) const;
  void splitByCompulsoryPart(std::int64_t* listA, std::int64_t* listB) const;
  void simpleTimetableEdgeFinding(const std::int64_t* te, const std::int64_t* ae, const std::int64_t* al,
                                  std::int64_t* area);
  bool timetableEdgeFindingN2(const std::int64_t* fe, const std::int64_t* ae, const std::int64_t* al,
                              const std::int64_t* listA, const std::int64_t* listB, std::int64_t* area);
  void timetableEdgeFindingCNLogN(const std::int64_t* fe, const std::int64_t* ae, const std::int64_t* al,
                                  const std::int64_t* listA, const std::int64_t* listB, std::int64_t* area);
  // The sweep that runs for the quadratic timetable edge finder: it asks to be queued again after a
  // run in which a push condition held, except when that run was itself such a repetition on a
  // table that had not changed (the same run would follow forever).
  void runTimetableEdgeFindingN2Sweep();
  bool takeRequeueRequest(bool tableUnchanged);
  // The windows the quadratic timetable edge finder evaluated, in hundreds.
  double getTimetableWindowCount() const { return ttWindows_; }
  // --- bounds on work, precedence energy, positions, the level-2 edge finder, triples and
  // advanced timetabling
  void runEnergyMaxN2();
  void runEnergyMaxNLogN();
  void runDiscreteEnergyMaxN2();
  void runDiscreteEnergyMaxNLogN();
  void energyMaxN2();
  void energyMaxNLogN();
  void discreteEnergyMaxN2();
  void discreteEnergyMaxNLogN();
  void runUnaryPrecedenceEnergy();
  void runDiscretePrecedenceEnergy();
  void runUnaryPositions();
  void unaryPositions();
  void runEdgeFinderLevel2();
  void edgeFinderLevel2();
  void runDiscreteTriples();
  void discreteTriples();
  void runAdvancedTimetabling();
  void advancedTimetabling();

  // --- read access, in the current orientation
  ZovManagerI* getManager() const { return manager_; }
  ZovsResourceI* getResource() const { return resource_; }
  std::uint64_t getFlags() const { return flags_; }
  std::int64_t getStamp() const { return stamp_; }
  std::int64_t getSlotCount() const { return slotCount_; }
  std::int64_t getTaskCount() const { return taskCount_; }
  std::int64_t getThreshold() const { return threshold_; }
  std::int64_t getRegularCount() const { return regularCount_; }
  std::uint64_t getMode() const { return mode_.value; }
  std::int64_t getCapacity() const { return capacity_; }
  std::int64_t getHorizon() const { return horizon_; }
  bool isUnary() const { return (flags_ & UnaryTable) != 0; }
  bool isMirrored() const { return (flags_ & Mirrored) != 0; }
  std::int64_t getArrayCapacity() const { return arrayCapacity_; }
  std::uint64_t taskFlags(std::int64_t i) const { return taskFlags_[i]; }
  std::int64_t est(std::int64_t i) const { return est_[i]; }
  std::int64_t lct(std::int64_t i) const { return -nlct_[i]; }
  std::int64_t duration(std::int64_t i) const { return duration_[i]; }
  std::int64_t ect(std::int64_t i) const { return est_[i] + duration_[i]; }
  std::int64_t lst(std::int64_t i) const { return -nlct_[i] - duration_[i]; }
  std::int64_t height(std::int64_t i) const { return height_ ? height_[i] : 1; }
  std::int64_t energy(std::int64_t i) const { return energy_ ? energy_[i] : duration_[i]; }
  bool isMember(std::int64_t i) const { return (taskFlags_[i] & TaskInSet) != 0; }
  bool isRegular(std::int64_t i) const { return (taskFlags_[i] & NotRegular) == 0; }
  bool isGrayOnly(std::int64_t i) const { return (taskFlags_[i] & GrayOnly) != 0; }
  bool isNoPush(std::int64_t i) const { return (taskFlags_[i] & noPush_) != 0; }
  bool isNoPushOther(std::int64_t i) const { return (taskFlags_[i] & otherNoPush_) != 0; }
  std::uint64_t getNoPushMask() const { return noPush_; }
  const std::int64_t* estArray() const { return est_; }
  const std::int64_t* negatedLctArray() const { return nlct_; }
  const std::int64_t* durationArray() const { return duration_; }
  const std::int64_t* energyArray() const { return energy_; }
  const std::int64_t* estOrder() const { return estOrder_; }
  const std::int64_t* lctOrder() const { return lctOrder_; }
  const std::int64_t* ectOrder() const { return ectOrder_; }
  const std::int64_t* lstOrder() const { return lstOrder_; }
  const std::int64_t* estRanks() const { return estRank_; }
  const std::int64_t* lctRanks() const { return lctRank_; }
  std::int64_t getChangedCount() const { return changedCount_; }
  std::int64_t* getScratch() const { return scratch_; }
  ZovsDemandI* demandOf(std::int64_t i) const;
  // Set by the goals that restore or clear a slot's pending zero-energy check.
  void setTaskFlag(std::int64_t i, std::uint64_t bit, bool on) {
    if (on)
      taskFlags_[i] |= bit;
    else
      taskFlags_[i] &= ~bit;
  }
  // Turns a mirrored table forward and gives the block back (the dealloc goal).
  void freeBlock();
  enum GoalKind : int { DeallocGoal = 0, SetZeroEnergyGoal, UnsetZeroEnergyGoal };

  // Charges a phase of base weight F and per-unit weight K to the work measure when it ends, also
  // when a push or a failure leaves the phase (the services flush the open meters before they call
  // a setter that may fail).
  class WorkMeter {
  public:
    WorkMeter(ZovsEFTaskTableI* table, double base, double perUnit);
    ~WorkMeter();
    WorkMeter(const WorkMeter&) = delete;
    WorkMeter& operator=(const WorkMeter&) = delete;
    void count(std::int64_t k = 1) { units_ += k; }
    void flush();

  private:
    friend class ZovsEFTaskTableI;
    ZovsEFTaskTableI* table_;
    WorkMeter* outer_;
    double base_;
    double perUnit_;
    std::int64_t units_ = 0;
  };
  void flushMeters();

private:
  void refreshTask(std::int64_t i, bool incremental);
  void computeWindow(std::int64_t i, const ZovsDemandI* d, const ZovsIntervalVarI* v);
  void rebuildOrder(const std::int64_t* keys, std::int64_t* list);
  void sortOrder(const std::int64_t* keys, std::int64_t* list, std::uint64_t sortFlag, std::uint64_t rebuildFlag,
                 std::uint64_t ranksFlag);
  void cutFixedPrefix();
  void removeFromOrder(std::int64_t* list, std::int64_t i, std::int64_t& scanned);
  void setModeBits(std::uint64_t value);
  void layOut(std::int64_t* block, std::int64_t capacity, bool cumulative);
  bool isForward() const { return !isMirrored(); }
  // The demand's node in the resource's precedence graph is ranked (first or last).
  bool isRankedNode(const ZovsDemandI* d) const;
  void removeRanked(bool first, bool counted);
  void registerGoal(GoalKind kind, std::int64_t slot);
  // The interval of task i, null when absent; charges a push and flushes the open meters.
  ZovsIntervalVarI* pushTarget(std::int64_t i);
  [[noreturn]] void failOverflow();

  ZovManagerI* manager_;
  ZovsSchedulerI* scheduler_;
  ZovsResourceI* resource_;
  std::uint64_t flags_;
  std::int64_t stamp_;
  std::int64_t recount_;
  std::int64_t slotCount_;
  std::int64_t taskCount_;
  std::int64_t threshold_;
  std::int64_t regularCount_;
  ZovRevCell mode_;
  std::int64_t capacity_;
  std::int64_t horizon_;
  const ZovsIntervalArrayI* sharedFunction_;
  std::uint64_t* taskFlags_;
  std::int64_t* est_;
  std::int64_t* nlct_;
  std::int64_t* duration_;
  std::int64_t* height_;
  std::int64_t* energy_;
  std::uint64_t noPush_;
  std::uint64_t otherNoPush_;
  std::int64_t* scratch_;
  std::int64_t arrayCapacity_;
  std::int64_t bytes_;
  std::int64_t* block_;
  std::int64_t* estOrder_;
  std::int64_t* lctOrder_;
  std::int64_t* ectOrder_;
  std::int64_t* lstOrder_;
  std::int64_t* estRank_;
  std::int64_t* lctRank_;
  std::int64_t changedCount_;
  std::int64_t* changed_;
  WorkMeter* meters_ = nullptr;
  bool requeueAsked_ = false;
  bool requeued_ = false;
  double ttWindows_ = 0;
  // The manager's fail stamp when meters_ was set: a failure leaves by a jump that runs no
  // destructor, so a chain from before the last backtrack is stale.
  std::uint64_t metersStamp_ = 0;
  WorkMeter* liveMeters();
};
