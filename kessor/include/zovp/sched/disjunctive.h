// The disjunctive constraints of a resource: demands that may not share the resource must not
// overlap, and demands that follow each other are separated by their transition distance.
//
// The plain constraint compares the demand of every event with every other demand of the resource
// (or with the demands its precedence graph still lists for it) and keeps no structure between
// events. The incremental one caches the occupation bounds of its demands in four sorted orders
// and, when a demand moves, looks only at the demands whose cached bounds the move crossed; it
// serves unary resources (mode 0), capacity resources whose large demands exclude each other
// (mode 1) and state resources (mode 2).
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"
#include "zovp/sched/resource.h"

class ZovsDemandI;
class ZovsIntervalVarI;
class ZovsSchedulerI;
class ZovsTransitionTimeI;
class ZovsPrecGraphI;
class ZovsPrecGraphCtI;

// The cause code of the bound changes of both constraints.
inline constexpr std::int32_t ZovsDisjunctiveCause = 30;

// ---------------------------------------------------------------------------------------------
// The plain constraint

class ZovsDisjunctiveCtI : public ZovsResourceGlobalConstraintI {
public:
  // The demands found unable to come first or last during one pass over a full-form graph, told to
  // the graph at the end of the pass.
  struct RankBuffer {
    ZovsDemandI** notFirst = nullptr;
    ZovsDemandI** notLast = nullptr;
    ZovsDemandI* pendingNotFirst = nullptr;
    ZovsDemandI* pendingNotLast = nullptr;
    std::int64_t notFirstCount = 0;
    std::int64_t notLastCount = 0;
    std::int64_t capacity = 0;
  };

  explicit ZovsDisjunctiveCtI(ZovsResourceI* resource);
  ~ZovsDisjunctiveCtI() override;
  void post() override;
  void onDemandAdded(ZovsDemandI* d) override { propagateDemand(d); }
  void onDemandPresenceFixed(ZovsDemandI* d) override;
  void onDemandChanged(ZovsDemandI* d) override;
  void onHook12(ZovsDemandI* d) override { propagateDemand(d); }

  void propagateDemand(ZovsDemandI* d);
  void propagatePair(ZovsDemandI* d, ZovsDemandI* o, bool record, bool post);
  const RankBuffer& getRankBuffer() const { return buffer_; }

private:
  struct Snapshot {
    ZovsIntervalVarI* interval = nullptr;
    bool atStart = false;
    bool pulse = false;
    std::int64_t sMax;
    std::int64_t eMin;
    bool present = false;
  };
  void resetBuffer();
  void growBuffer(std::int64_t n);
  void flushBuffer();
  ZovsPrecGraphCtI* graphConstraint() const;

  ZovsTransitionTimeI* transition_;
  RankBuffer buffer_;
  Snapshot snapshot_;
};

// ---------------------------------------------------------------------------------------------
// The incremental constraint

class ZovsIncrementalDisjunctiveCtI;

// Runs the owner's removal of the demands that ended before every undecided demand can start.
class ZovsDisjCleanCtI : public ZovKSRConstraintI {
public:
  ZovsDisjCleanCtI(ZovManagerI* manager, ZovsIncrementalDisjunctiveCtI* owner)
      : ZovKSRConstraintI(manager), owner_(owner) {}
  void post() override {}
  void propagate() override;

private:
  ZovsIncrementalDisjunctiveCtI* owner_;
};

// Remove the demands of the nodes ranked first (last) from the orders.
class ZovsDisjRankFirstEventCatcherI : public ZovKSRDemonI {
public:
  ZovsDisjRankFirstEventCatcherI(ZovManagerI* manager, ZovsIncrementalDisjunctiveCtI* owner)
      : ZovKSRDemonI(manager), owner_(owner) {}
  void propagate() override;

private:
  ZovsIncrementalDisjunctiveCtI* owner_;
};

class ZovsDisjRankLastEventCatcherI : public ZovKSRDemonI {
public:
  ZovsDisjRankLastEventCatcherI(ZovManagerI* manager, ZovsIncrementalDisjunctiveCtI* owner)
      : ZovKSRDemonI(manager), owner_(owner) {}
  void propagate() override;

private:
  ZovsIncrementalDisjunctiveCtI* owner_;
};

class ZovsIncrementalDisjunctiveCtI : public ZovsResourceGlobalConstraintI {
public:
  // Flags word.
  enum : std::uint64_t { ZeroLengthTracking = 0x4, StateLists = 0x8, AlignmentSweeps = 0x10, CleanMode = 0x20 };
  // Status word of a demand index.
  static constexpr std::int64_t Optional = 0x1;
  static constexpr std::int64_t ImpliedByOther = 0x2;
  static constexpr std::int64_t ImpliesOther = 0x4;
  static constexpr std::int64_t MayBeZero = 0x8;
  static constexpr std::int64_t InOrders = 0x10;
  static constexpr std::int64_t AtStart = 0x20;
  static constexpr std::int64_t PulseKind = 0x40;
  static constexpr std::int64_t Stale = 0x80;
  // The nine arrays of the block, in order.
  enum Array : int { Status = 0, SMin, SMax, EMin, EMax, SMinOrder, SMaxOrder, EMinOrder, EMaxOrder, ArrayCount };
  // Pair codes of the candidates.
  static constexpr std::int64_t Disjunctive = 0;
  static constexpr std::int64_t Compatible = 1;
  static constexpr std::int64_t NeverInConflict = 2;
  static constexpr std::int64_t StartAlign = 4;
  static constexpr std::int64_t EndAlign = 8;
  static constexpr std::int64_t Unbounded = INT64_MAX;

  explicit ZovsIncrementalDisjunctiveCtI(ZovsResourceI* resource);
  ~ZovsIncrementalDisjunctiveCtI() override;
  const char* getName() const override { return "Incremental Disjunctive Constraint"; }
  void post() override;
  void onDemandAdded(ZovsDemandI* d) override;
  void onDemandChanged(ZovsDemandI* d) override;
  void onHook12(ZovsDemandI* d) override;

  // --- state
  int getMode() const { return mode_; }
  std::uint64_t getOwnFlags() const { return ownFlags_; }
  std::int64_t getThreshold() const { return threshold_; }
  std::uint64_t getRelevanceMask() const { return relevance_; }
  std::int64_t getActiveCount() const { return active_; }
  std::int64_t getSlotsInUse() const { return slots_; }
  std::int64_t getCapacity() const { return capacity_; }
  bool isSwitchedOff() const { return (flags_ & SwitchedOff) != 0; }
  bool isActive(const ZovsDemandI* d) const;
  bool isRelevant(const ZovsDemandI* d) const;
  std::int64_t* array(Array a) const { return block_ + a * capacity_; }
  ZovsDisjCleanCtI* getCleanCt() const { return clean_; }
  void freeBlock();

  // --- structure
  void grow(std::int64_t n);
  void rebuild();
  void addDemand(ZovsDemandI* d, std::int64_t index);
  void refreshStatus(std::int64_t index, ZovsDemandI* d, ZovsIntervalVarI* x);
  void removeDemand(ZovsDemandI* d);
  void reevaluate(std::int64_t index, ZovsDemandI* d);
  std::int64_t* pendingOrder(ZovManagerI* m);
  void dispatchSweep(std::int64_t index, ZovsDemandI* d, std::int64_t prevSMax, std::int64_t prevEMin);
  void clean();
  void removeRankedFirst();
  void removeRankedLast();
  void switchOffSelf();
  std::int64_t moveUp(Array order, std::int64_t index, Array values);
  std::int64_t moveDown(Array order, std::int64_t index, Array values);

  // --- sweeps
  std::int64_t collectCandidates(std::int64_t i, Array order, Array values, std::int64_t lo, std::int64_t hi,
                                 std::int64_t* buffer);
  void sweepUnary(std::int64_t i, ZovsDemandI* d, std::int64_t prevSMax, std::int64_t prevEMin);
  void sweepUnaryTransition(std::int64_t i, ZovsDemandI* d, std::int64_t prevSMax, std::int64_t prevEMin);
  void sweepHeights(std::int64_t i, ZovsDemandI* d, std::int64_t prevSMax, std::int64_t prevEMin);
  void sweepState(std::int64_t i, ZovsDemandI* d, std::int64_t prevSMax, std::int64_t prevEMin);
  void sweepStateTransition(std::int64_t i, ZovsDemandI* d, std::int64_t prevSMax, std::int64_t prevEMin);
  void sweepAlignment(std::int64_t i, ZovsDemandI* d, std::int64_t prevSMin, std::int64_t prevSMax,
                      std::int64_t prevEMin, std::int64_t prevEMax);
  void sweepAlignmentTransition(std::int64_t i, ZovsDemandI* d, std::int64_t prevSMin, std::int64_t prevSMax,
                                std::int64_t prevEMin, std::int64_t prevEMax);
  void heightCodes(std::int64_t i, const std::int64_t* candidates, std::int64_t n, std::int64_t* codes);
  void stateCodesStart(std::int64_t i, const std::int64_t* candidates, std::int64_t n, std::int64_t* codes);
  void stateCodesEnd(std::int64_t i, const std::int64_t* candidates, std::int64_t n, std::int64_t* codes);
  void reduceHeights(std::int64_t i, std::int64_t j, bool pushJ, bool pushI);
  void alignPair(std::int64_t i, std::int64_t j, bool pushJ, bool pushI);
  void raiseStart(std::int64_t j, std::int64_t v);
  void lowerEnd(std::int64_t j, std::int64_t v);
  void lowerStart(std::int64_t j, std::int64_t v);
  void raiseEnd(std::int64_t j, std::int64_t v);

private:
  struct PresenceRule {
    bool pushJ;
    bool pushI;
  };
  ZovsDemandI* demandAt(std::int64_t index) const;
  bool presence(std::int64_t i, std::int64_t j, PresenceRule& rule) const;
  bool secondPassAccepts(std::int64_t i, std::int64_t j) const;
  bool secondPassRuns(std::int64_t i) const;
  int relationCode(std::int64_t i, std::int64_t j) const;
  void stateCodes(std::int64_t i, const std::int64_t* candidates, std::int64_t n, std::int64_t* codes, bool startSide);
  void removeRanked(bool first);
  void readBounds(const ZovsDemandI* d, const ZovsIntervalVarI* x, std::int64_t out[4], bool withPrevious) const;
  void sortOrders();
  std::int64_t* scratch(std::int64_t& codesOffset);
  void setCached(std::int64_t i, Array values, std::int64_t v);
  void recordFlags();
  void alignmentSweep(std::int64_t i, std::int64_t prevSMin, std::int64_t prevSMax, std::int64_t prevEMin,
                      std::int64_t prevEMax, bool transition);
  enum CodeKind : int { NoCodes, HeightCodes, StateCodes };
  void precedenceSweep(std::int64_t i, std::int64_t prevSMax, std::int64_t prevEMin, bool transition, CodeKind kind);
  std::int64_t tt(std::int64_t from, std::int64_t to) const;

  ZovsSchedulerI* scheduler_;
  std::int64_t stamp_ = -1;
  std::int64_t slots_ = 0;
  std::int64_t active_ = 0;
  std::uint64_t ownFlags_ = 0;
  std::uint64_t relevance_ = 0;
  std::int64_t threshold_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t blockBytes_ = 0;
  ZovsDisjCleanCtI* clean_ = nullptr;
  std::int64_t* block_ = nullptr;
  ZovsDisjRankFirstEventCatcherI* rankFirst_ = nullptr;
  ZovsDisjRankLastEventCatcherI* rankLast_ = nullptr;
  int mode_ = 0;
  ZovsTransitionTimeI* transition_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Entry points of the resource

// The builders of the two resource slots.
ZovsResourceGlobalConstraintI* ZovsBuildDisjunctiveCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                      bool full);
ZovsResourceGlobalConstraintI* ZovsBuildIncrementalDisjunctiveCt(ZovsResourceI* resource,
                                                                 ZovsResourceGlobalConstraintI* existing, bool full);

// Puts the plain (use bit 0x40) or the incremental (use bit 0x200) disjunctive constraint on a
// resource, once; answers the resource's constraint.
ZovsDisjunctiveCtI* ZovsPostDisjunctiveCt(ZovsResourceI* resource);
ZovsIncrementalDisjunctiveCtI* ZovsPostIncrementalDisjunctiveCt(ZovsResourceI* resource);
