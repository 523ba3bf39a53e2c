// Demands on resources: what an interval contributes to a resource (a pulse, a step at its start or
// at its end), what it requires of it (a level range while it executes, a state requirement, its
// membership in a sequence), and the same over a fixed time window. A demand keeps its height
// range, its resource with its sign, and the flags that the resource's algorithms read.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/sched/interval_var.h"

class KivExtractableI;
class ZovManagerI;
class ZovsResourceI;
class ZovsSchedulerI;
class ZovsSchedVarRangeI;
class ZovKSRIntExpI;
struct ZovKSRObjectName;

// The flag bits shared by interval and fixed-time demands.
struct ZovsDemandFlags {
  static constexpr std::uint64_t IntervalDemand = 0x1;
  static constexpr std::uint64_t ConstraintDemand = 0x2;
  static constexpr std::uint64_t Subtracted = 0x4;
  static constexpr std::uint64_t Added = 0x8;
  static constexpr std::uint64_t AtEnd = 0x80;
  static constexpr std::uint64_t AtStart = 0x100;
  static constexpr std::uint64_t UntilEnd = 0x400;
  static constexpr std::uint64_t ZeroHeight = 0x800;
  static constexpr std::uint64_t Active = 0x1000;
  static constexpr std::uint64_t Null = 0x8000;
  static constexpr std::uint64_t NullEnergyDone = 0x20000;
  static constexpr std::uint64_t EdgeFinding = 0x40000;
  static constexpr std::uint64_t Disjunctive = 0x80000;
  static constexpr std::uint64_t UniqueType = 0x100000;
  static constexpr std::uint64_t RangedHeight = 0x200000;
  static constexpr std::uint64_t StateDemand = 0x1000000;
  static constexpr std::uint64_t StateStartAligned = 0x2000000;
  static constexpr std::uint64_t StateEndAligned = 0x4000000;
  static constexpr std::uint64_t StateConstant = 0x8000000;
  static constexpr std::uint64_t StateRange = 0x10000000;
  static constexpr std::uint64_t StateNone = 0x20000000;
  // A state requirement its resource keeps: the requirements of its interval on the same resource
  // processed after it are conjoined into it.
  static constexpr std::uint64_t StateKept = 0x40000000;
  static constexpr std::uint64_t Pulse = 0x1501;
  static constexpr std::uint64_t StepAtStart = 0x1101;
  static constexpr std::uint64_t StepAtEnd = 0x1081;
  static constexpr std::uint64_t FixedAtom = 0x1500;
  static constexpr std::uint64_t AlwaysIn = 0x1503;
  static constexpr std::uint64_t FixedAlwaysIn = 0x1502;
  static constexpr std::uint64_t IntervalState = 0x1000503;
  static constexpr std::uint64_t FixedState = 0x1000502;
  static constexpr std::uint64_t SequenceMember = 0x1001509;
};

// A state requirement as the converter hands it over (its meaning is the state functions').
struct ZovsStateRequirement {
  bool noState = false;
  bool rangeGiven = false;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool constant = false;
  bool startAligned = false;
  bool endAligned = false;
};

// The six words of a demand's window in timetable time: {first, firstMax, lastMin, last, lengthMin,
// lengthMax}.
struct ZovsDemandWindow {
  std::int64_t first;
  std::int64_t firstMax;
  std::int64_t lastMin;
  std::int64_t last;
  std::int64_t lengthMin;
  std::int64_t lengthMax;
};

// Timetable time of an engine time: t + horizon, -1 below the horizon, 2^53 - 4 above it.
std::int64_t ZovsToInternal(std::int64_t t);

class ZovsDemandI : public ZovsDemandFlags {
public:
  enum AtomKind : int { PulseAtom = 0, StartAtom = 1, EndAtom = 2 };
  // A demand with the given flags and height-range record (null: the height is fixed at [0, 0]).
  ZovsDemandI(ZovsIntervalVarI* interval, std::uint64_t flags, ZovsSchedVarRangeI* height);

  // The demand kinds; each is built on the interval's manager. An empty demand has flags 0.
  static ZovsDemandI* makeAtom(ZovsIntervalVarI* interval, std::int64_t lo, std::int64_t hi, AtomKind kind);
  static ZovsDemandI* makeAlwaysIn(ZovsIntervalVarI* interval, std::int64_t lo, std::int64_t hi);
  static ZovsDemandI* makeStateRequirement(ZovsIntervalVarI* interval, const ZovsStateRequirement& requirement);
  static ZovsDemandI* makeNoState(ZovsIntervalVarI* interval);
  static ZovsDemandI* makeSequenceMember(ZovsIntervalVarI* interval, std::int64_t type, ZovsResourceI* resource);

  std::uint64_t getFlags() const { return flags_; }
  ZovsIntervalVarI* getInterval() const { return interval_; }
  ZovsResourceI* getResource() const { return resource_; }
  ZovsSchedVarRangeI* getHeightRange() const { return valueState_; }
  std::int64_t getIndex() const { return index_; }
  std::int64_t getNodeIndex() const { return nodeIndex_; }
  std::int64_t getType() const { return type_; }
  void* getTransitionData() const { return transitionData_; }
  void setTransitionData(void* data);
  const ZovsFlaggedRange& getRequirement() const { return requirement_; }
  ZovsFlaggedRange& getRequirement() { return requirement_; }
  const char* getName() const;
  void setName(const char* text);
  // The modelling cumul atom this demand was made for (null when none): solutions save and restore
  // the atom's height through it.
  KivExtractableI* getModelObject() const { return modelObject_; }
  void setModelObject(KivExtractableI* atom) { modelObject_ = atom; }
  // One line: the interval, the resource, the height and kind once processed, the state requirement.
  std::ostream& display(std::ostream& os) const;

  std::int64_t getValueMin() const;
  std::int64_t getValueMax() const;
  std::int64_t getHeightMin() const { return getValueMin(); }
  std::int64_t getHeightMax() const { return getValueMax(); }
  bool isActive() const { return (flags_ & Active) != 0; }
  bool isNull() const { return (flags_ & Null) != 0; }
  bool isConstraint() const { return (flags_ & ConstraintDemand) != 0; }
  bool isContribution() const { return !isConstraint(); }
  bool isPositive() const { return (flags_ & Subtracted) == 0; }
  bool isPulse() const { return (flags_ & UntilEnd) != 0; }
  bool isStepAtStart() const { return (flags_ & (UntilEnd | AtStart)) == AtStart; }
  bool isStepAtEnd() const { return (flags_ & AtEnd) != 0; }
  bool isStateDemand() const { return (requirement_.getFlags() & ZovsFlaggedRange::SetUpBits) != 0; }

  void setResource(ZovsResourceI* resource, bool positive);
  void setValueMax(std::int64_t v, std::int32_t cause1, std::int32_t cause2);
  void setValueMin(std::int64_t v, std::int32_t cause1, std::int32_t cause2);
  void setValueRange(std::int64_t lo, std::int64_t hi, std::int32_t cause1, std::int32_t cause2);
  // except: a global constraint of the resource not to tell (null: tell all).
  void makeNull(void* except, std::int32_t cause);
  void makeNullEnergy();
  void markEdgeFinding();
  void markDisjunctive();
  void setTypeIndex(std::int64_t i);
  void setNodeIndex(std::int64_t i);
  void setFlags(std::uint64_t flags);

  // A contribution read as a piecewise-constant function of time over the whole horizon (atoms).
  bool isInstantiated() const;
  std::int64_t getNumberOfSegments() const;
  std::int64_t getSegmentStart(std::int64_t i) const;
  std::int64_t getSegmentEnd(std::int64_t i) const;
  std::int64_t getSegmentValue(std::int64_t i) const;
  std::int64_t getValue(std::int64_t x) const;

  bool getWindow(ZovsDemandWindow& out) const;
  bool getWindowHull(ZovsDemandWindow& out) const;
  std::int64_t getFreeHeight() const;
  bool isSettled() const;

  // When the interval releases its callbacks, those of its demands' height ranges go too.
  static void releaseHeightDemons(ZovRevPtrStack* attached);
  // The resource processing of the demand (its open set accepted it).
  void process();
  bool mergeStateRequirement();

private:
  friend class ZovsResourceI;
  void registerWith(ZovsResourceI* resource);
  ZovKSRObjectName* name_ = nullptr;
  ZovsIntervalVarI* interval_;
  ZovsResourceI* resource_;
  std::int64_t index_ = -1;
  std::int64_t valueMin_ = 0;
  std::int64_t valueMax_ = 0;
  ZovsSchedVarRangeI* valueState_;
  ZovsFlaggedRange requirement_;
  std::int64_t nodeIndex_ = -1;
  std::uint64_t flags_;
  std::int64_t type_ = -1;
  void* transitionData_ = nullptr;
  KivExtractableI* modelObject_ = nullptr;
};

// A demand over a fixed window [start, end) of engine time.
class ZovsConstDemandI : public ZovsDemandFlags {
public:
  struct Bounds {
    ZovKSRIntExpI* low;
    ZovKSRIntExpI* high;
  };
  ZovsConstDemandI(ZovsSchedulerI* scheduler, std::int64_t start, std::int64_t end, std::int64_t lo, std::int64_t hi,
                   std::uint64_t flags);
  static ZovsConstDemandI* makeAtom(ZovsSchedulerI* scheduler, std::int64_t start, std::int64_t end, std::int64_t h);
  static ZovsConstDemandI* makeAlwaysIn(ZovsSchedulerI* scheduler, std::int64_t start, std::int64_t end,
                                        std::int64_t lo, std::int64_t hi);
  static ZovsConstDemandI* makeGlobalRange(ZovsSchedulerI* scheduler, std::int64_t lo, std::int64_t hi);
  // Either expression may be null: its default stands for it.
  static ZovsConstDemandI* makeGlobalRange(ZovsSchedulerI* scheduler, ZovKSRIntExpI* low, ZovKSRIntExpI* high,
                                           std::int64_t defaultLow, std::int64_t defaultHigh);
  static ZovsConstDemandI* makeStateRequirement(ZovsSchedulerI* scheduler, std::int64_t start, std::int64_t end,
                                                const ZovsStateRequirement& requirement);
  static ZovsConstDemandI* makeNoState(ZovsSchedulerI* scheduler, std::int64_t start, std::int64_t end);

  std::uint64_t getFlags() const { return flags_; }
  std::int64_t getStart() const { return start_; }
  std::int64_t getEnd() const { return end_; }
  std::int64_t getValueMin() const { return valueMin_; }
  std::int64_t getValueMax() const { return valueMax_; }
  // The state range of a state requirement.
  std::uint64_t getStateLow() const { return stateLow_; }
  std::uint64_t getStateHigh() const { return stateHigh_; }
  ZovsResourceI* getResource() const { return resource_; }
  const Bounds* getBounds() const { return bounds_; }
  ZovManagerI* getManager() const { return manager_; }
  bool isActive() const { return (flags_ & Active) != 0; }
  bool isConstraint() const { return (flags_ & ConstraintDemand) != 0; }
  bool isPositive() const { return (flags_ & Subtracted) == 0; }
  const char* getName() const;
  void setName(const char* text);
  // One line: the window, the resource, the height and kind once processed, the state requirement.
  std::ostream& display(std::ostream& os) const;
  void setResource(ZovsResourceI* resource, bool positive);
  void process();

private:
  ZovKSRObjectName* name_ = nullptr;
  ZovManagerI* manager_;
  std::int64_t start_;
  std::int64_t end_;
  std::int64_t valueMin_;
  std::int64_t valueMax_;
  ZovsResourceI* resource_;
  std::uint64_t flags_;
  Bounds* bounds_ = nullptr;
  std::uint64_t stateLow_ = 0;
  std::uint64_t stateHigh_ = 0;
};

// The entries of a resource's demand sets: kind 0 an interval demand, 1 a fixed-time demand.
struct ZovsDemandEntry {
  std::int64_t kind;
  void* demand;
};

// Writes a demand's display (for the exceptions that carry one).
void ZovsDisplayDemand(std::ostream& os, const void* demand);
void ZovsDisplayConstDemand(std::ostream& os, const void* demand);
