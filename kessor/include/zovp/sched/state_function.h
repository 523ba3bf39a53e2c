// State functions: a resource whose value over time is a state (a non-negative integer) or no state.
// The function is kept as a state timetable, a list of cells each telling what is known of the
// function over its span (undecided, stateless, or required: a state over the whole cell, inside one
// constant segment, with a state range and a duration range for that segment). Interval demands and
// fixed windows write their requirements into it through the state timetable constraint, which
// pushes the demanding intervals' bounds back; a transition matrix adds the minimal time between
// two different states.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/interval_constraints.h"
#include "zovp/sched/timetable.h"

class ZovTransitionMatrixI;
class ZovsStateTransitionTimeI;
class ZovsStateTimetableI;
class ZovsStateTimetableConstraintI;

class ZovsStateTTCell : public ZovsTTCell {
public:
  static constexpr std::int64_t StartAligned = 0x02;
  static constexpr std::int64_t EndAligned = 0x08;
  static constexpr std::int64_t Ranged = 0x10;
  static constexpr std::int64_t NoState = 0x20;
  static constexpr std::int64_t Required = 0x40;
  static constexpr std::int64_t Unbounded = INT64_MAX;

  void display(std::ostream& os) const override;
  void copyFrom(ZovsTimetableI* timetable, const ZovsTTCell* other) override;
  bool sameAs(ZovsTimetableI* timetable, const ZovsTTCell* other) const override;

  bool isRequired() const { return (flags & Required) != 0; }
  bool isNoState() const { return (flags & NoState) != 0; }
  bool isRanged() const { return (flags & Ranged) != 0; }
  bool isStartAligned() const { return (flags & StartAligned) != 0; }
  bool isEndAligned() const { return (flags & EndAligned) != 0; }
  bool isUndecided() const { return !(flags & (NoState | Required)); }
  // The bounds of the state: the range when ranged, else the whole 64-bit range.
  std::int64_t low() const { return isRanged() ? stateMin : INT64_MIN; }
  std::int64_t high() const { return isRanged() ? stateMax : INT64_MAX; }

  void reset(ZovManagerI* m);
  void setContents(ZovManagerI* m, bool ranged, std::int64_t lo, std::int64_t hi, bool startAligned, bool endAligned,
                   std::int64_t durationLow, std::int64_t durationHigh);
  void narrowRange(ZovManagerI* m, std::int64_t lo, std::int64_t hi, bool require);
  void setFlags(ZovManagerI* m, std::int64_t f) { m->setReversible(flags, f); }
  // Aligned at its end (start); a segment exactly the cell must fit its duration range (fails 22).
  void setEndAligned(ZovsStateTimetableI* timetable);
  void setStartAligned(ZovsStateTimetableI* timetable);

  std::int64_t stateMin = 0;
  std::int64_t stateMax = Unbounded;
  std::int64_t flags = 0;
  std::int64_t durationMin = 0;
  std::int64_t durationMax = Unbounded;
};

// The cells of every state timetable of a scheduler, in blocks of 1024.
class ZovsStateTTCellAllocator : public ZovsTTCellAllocator {
public:
  explicit ZovsStateTTCellAllocator(ZovManagerI* manager);
  ZovsTTCell* allocateBlock(ZovsTimetableI* timetable, std::int64_t count, ZovsTTCell* current) override;
};

// The scheduler's stack of cell boundaries whose transitions are to be verified: (time, marker)
// pairs, marker 1 a cell ending at that time, 0 a cell starting there.
class ZovsTransitionEventStack {
public:
  explicit ZovsTransitionEventStack(ZovManagerI* manager);
  void push(std::int64_t time, std::int64_t marker);
  bool pop(std::int64_t& marker, std::int64_t& time);
  void clear() { words_.clear(); }
  bool empty() const { return words_.empty(); }
  bool isActive() const { return active_; }
  void setActive(bool on) { active_ = on; }

private:
  ZovsPtrStack words_;
  bool active_ = false;
};

class ZovsNoStateModifier : public ZovsTTModifier {
public:
  void apply(ZovsTimetableI* timetable, std::int64_t value, ZovsTTCell* cell, std::int64_t last) override;
};

class ZovsStateRangeModifier : public ZovsTTModifier {
public:
  ZovsStateRangeModifier(std::int64_t stateMax, bool require) : stateMax_(stateMax), require_(require) {}
  void apply(ZovsTimetableI* timetable, std::int64_t value, ZovsTTCell* cell, std::int64_t last) override;
  // Whether some cell was narrowed, made stateless or required.
  bool changed() const { return changed_; }

private:
  std::int64_t stateMax_;
  bool require_;
  bool changed_ = false;
};

// What a state demand asks, read from its requirement record.
struct ZovsStateDemandView {
  explicit ZovsStateDemandView(const ZovsDemandI* d, const ZovsStateTransitionTimeI* transition);
  ZovsIntervalVarI* interval;
  bool startAligned, endAligned, ranged, noState, constant;
  // The state range, narrowed to the transition object's states.
  std::int64_t low, high;
};

class ZovsStateTimetableI : public ZovsTimetableI {
public:
  ZovsStateTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell);
  void display(std::ostream& os) const override;
  void flushChanges() override;
  void prepareAccess() override;
  void moveSegmentCursor(std::int64_t index) override;

  static ZovsStateTTCell* cell(ZovsTTCell* c) { return static_cast<ZovsStateTTCell*>(c); }
  static const ZovsStateTTCell* cell(const ZovsTTCell* c) { return static_cast<const ZovsStateTTCell*>(c); }
  ZovsStateTTCell* cellAt(std::int64_t t) const { return cell(findCell(t)); }
  // The neighbours of a cell; none at the ends (the end sentinel is not a state cell).
  ZovsStateTTCell* nextCell(const ZovsTTCell* c) const { return isSentinel(c->next) ? nullptr : cell(c->next); }
  ZovsStateTTCell* prevCell(const ZovsTTCell* c) const { return c->prev ? cell(c->prev) : nullptr; }
  ZovsTTWindow& getChanges() { return changes_; }
  ZovsStateTransitionTimeI* getTransition() const { return transition_; }
  void setTransition(ZovsStateTransitionTimeI* transition, ZovsSchedulerI* scheduler) {
    transition_ = transition;
    scheduler_ = scheduler;
  }
  static std::int64_t toInternal(std::int64_t t);
  static std::int64_t toExternal(std::int64_t i);

  // --- writes (internal times, closed windows). With a transition object, queue pushes the
  // transition events of what the write changes and reset starts a batch that the write drains; a
  // write made inside a drain (queue without reset) pushes events only for real changes, which
  // the running drain takes up.
  void setNoState(std::int64_t a, std::int64_t b, bool reset, bool queue);
  void restrictStates(std::int64_t a, std::int64_t b, std::int64_t lo, std::int64_t hi, bool require, bool reset,
                      bool queue);
  void requireConstant(std::int64_t a, std::int64_t b, bool startAligned, bool endAligned, std::int64_t durationMin,
                       std::int64_t durationMax, bool reset, bool queue);
  void widenChanges(std::int64_t a, std::int64_t b) { changes_.widen(manager_, a, b); }

  // --- demands
  void addCompulsoryPart(ZovsDemandI* d, bool incremental);
  bool isDemandDone(const ZovsDemandI* d) const;
  bool wasDemandDone(const ZovsDemandI* d) const;
  void propagateDemand(ZovsDemandI* d, bool usePrevious, bool checkSegments, std::int64_t a, std::int64_t b);
  std::int64_t scanLatestEnd(std::int64_t from, std::int64_t to, std::int64_t minEnd, std::int64_t lengthMin,
                             bool relocate, const ZovsDemandI* d);
  std::int64_t scanEarliestStart(std::int64_t from, std::int64_t to, std::int64_t maxStart, std::int64_t lengthMin,
                                 bool relocate, const ZovsDemandI* d);
  bool isWindowCompatible(std::int64_t from, std::int64_t to, const ZovsDemandI* d);
  void pushAlignments(std::int64_t a, std::int64_t b, ZovsDemandI* d);
  std::int64_t firstRequiredStart(std::int64_t a, std::int64_t b) const;
  std::int64_t lastRequiredEnd(std::int64_t a, std::int64_t b) const;

  // --- transitions
  void drainTransitions();
  void checkAfter(ZovsStateTTCell* p);
  void checkBefore(ZovsStateTTCell* n);
  struct ChangeInfo {
    bool certain;
    bool ranged;
    std::int64_t lo, hi;
  };
  ZovsStateTTCell* findNextSegment(ZovsStateTTCell* p, ChangeInfo& info) const;
  ZovsStateTTCell* findPreviousSegment(ZovsStateTTCell* n, ChangeInfo& info) const;
  ZovsStateTTCell* findNextSegmentFrom(ZovsStateTTCell* n, ChangeInfo& info) const;
  ZovsStateTTCell* findPreviousSegmentFrom(ZovsStateTTCell* p, ChangeInfo& info) const;
  bool enforceTransition(ZovsStateTTCell* p, ZovsStateTTCell* n, ChangeInfo info);
  bool segmentsFitBetween(const ZovsStateTTCell* p, const ZovsStateTTCell* n) const;
  void excludeAfterSegment(ZovsStateTTCell* p);
  void excludeBeforeSegment(ZovsStateTTCell* n);
  void excludeAfterDemand(const ZovsDemandI* d);
  void excludeBeforeDemand(const ZovsDemandI* d);
  ZovsStateTTCell* nextRequiredInReach(ZovsStateTTCell* c) const;
  ZovsStateTTCell* previousRequiredInReach(ZovsStateTTCell* c) const;
  std::int64_t startAfterPrevious(std::int64_t a, std::int64_t b, const ZovsDemandI* d);
  std::int64_t startFromEndSegment(std::int64_t a, std::int64_t b, const ZovsDemandI* d);
  std::int64_t endBeforeNext(std::int64_t a, std::int64_t b, const ZovsDemandI* d);
  std::int64_t endFromStartSegment(std::int64_t a, std::int64_t b, const ZovsDemandI* d);

private:
  friend class ZovsStateRangeModifier;
  // A batch of transition events: reset and queue count only with a transition object.
  bool batch(bool& reset, bool& queue);
  void finishChange(bool reset);
  void pushEvent(std::int64_t time, std::int64_t marker);
  ZovsTransitionEventStack* events() const;
  ZovsTTWindow changes_;
  ZovsStateTransitionTimeI* transition_ = nullptr;
  ZovsSchedulerI* scheduler_ = nullptr;
};

// The resource global constraint of a state-function resource.
class ZovsStateTimetableConstraintI : public ZovsTimetableConstraintI {
public:
  explicit ZovsStateTimetableConstraintI(ZovsResourceI* resource);
  const char* getName() const override { return "State Timetable Constraint"; }
  void post() override;
  void onDemandAdded(ZovsDemandI* d) override;
  // A window requirement registered after posting is written as one there at posting.
  void onConstDemandAdded(ZovsConstDemandI* f) override;
  // The merged requirement is processed again as at its first processing.
  void onRequirementMerged(ZovsDemandI* d) override;
  void onDemandIntervalChanged(ZovsDemandI* d) override;
  void onDemandPresenceFixed(ZovsDemandI* d) override;
  std::ostream& display(std::ostream& os) const override;
  std::int64_t getKind() const override { return 1; }

  ZovsStateTimetableI* tt() const { return static_cast<ZovsStateTimetableI*>(timetable_); }
  ZovRevPtrStack& getPending() { return lists_[1]; }
  // Writes a fixed-time demand's state requirement into the timetable; any other demand is passed over.
  void addWindowRequirement(ZovsConstDemandI* f);
  bool transitionsIrrelevant();
  void initDemand(ZovsDemandI* d);
  void propagateChanges();

private:
  void removePending(ZovsDemandI* d);
  // Whether the function rules out times of its intervals without a push: their times are then
  // read.
  bool readsTimes() const;
  void noteTimesReadOfEvery() const;
};

// Keeps an interval whose state range is empty from covering any time.
class ZovsStateTTNoDemandCtI : public ZovsUnaryItvCst {
public:
  explicit ZovsStateTTNoDemandCtI(ZovsIntervalVarI* interval);
  void propagate() override;
  void display(std::ostream& os) const;
};

class ZovsStateFunctionI : public ZovsFunctionI {
public:
  // matrix: the transition matrix or none; the converter passes mode 0.
  ZovsStateFunctionI(ZovsResourceI* resource, ZovTransitionMatrixI* matrix, int mode);
  void display(std::ostream& os) const override;
  const char* getClassText() const override { return "ZovsStateFunction"; }
  void activate() override;
  void markDone();
  bool isDone() const { return done_ != 0; }
  std::int64_t getValue(std::int64_t t);
  std::int64_t getSegmentValue(std::int64_t i);
  ZovsStateTimetableI* getStateTimetable() const { return static_cast<ZovsStateTimetableI*>(getTimetable()); }
  ZovsStateTimetableConstraintI* getStateConstraint() const {
    return static_cast<ZovsStateTimetableConstraintI*>(getTimetableCt());
  }

  // --- decisions of the search (internal times a .. b)
  void setNoState(std::int64_t a, std::int64_t b);
  void setConstant(std::int64_t a, std::int64_t b);
  void setConstantStartAligned(std::int64_t a, std::int64_t b);
  void setConstantEndAligned(std::int64_t a, std::int64_t b);
  void setState(std::int64_t a, std::int64_t b, std::int64_t v);
  void setStateAbove(std::int64_t a, std::int64_t b, std::int64_t v);

private:
  std::int64_t done_ = 0;
};
