// The engine's interval variable: a stretch of time with a start, an end, a length and a size, and a
// presence status (present, absent, or optional while undecided). Every scheduling object reads and
// narrows intervals only through the operations here; the embedded event handler hands changes to
// the temporal network, to the interval constraints and to the watching demons, then commits them.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/temporal_relations.h"
#include "zovp/vars/int_expr.h"

class ZovKSRDemonI;
class ZovsCalendarExtI;
struct ZovsIntensityProjection;
class ZovsIntervalVarI;
class ZovsStepFunctionI;
class ZovsSchedulerI;
class ZovsIntervalStartNodeI;
class ZovsIntervalEndNodeI;
class ZovsNAryItvCst;

// Six bounds: start minimum and maximum, end minimum and maximum, length minimum and maximum. The
// tightenings keep start + length = end and answer false when the window became empty (it may then
// be left partly tightened).
struct ZovsIntervalWindow {
  std::int64_t startMin, startMax, endMin, endMax, lengthMin, lengthMax;
  void init();
  void load(const ZovsIntervalVarI* interval);
  void copy(const ZovsIntervalWindow& other) { *this = other; }
  bool setStartMin(std::int64_t v);
  bool setStartMax(std::int64_t v);
  bool setEndMin(std::int64_t v);
  bool setEndMax(std::int64_t v);
  bool setLengthMin(std::int64_t v);
  bool setLengthMax(std::int64_t v);
};

// A ranged value kept for an interval (its size range) or a demand (its height range). Narrowing it
// records the old bounds once per choice point and touches the interval once per processing; an
// empty range makes the interval absent. While the interval's own events are processed, changes go
// to the scheduler's link cell of the range instead.
class ZovsSchedVarRangeI {
public:
  struct Extension {
    std::uint64_t stamp;
    std::uint64_t changes;  // 0x2 changed since the last commit, 0x4 conditional change in the cell,
                            // 0x8 committed while its watchers have still to run
    std::int64_t previousMin;
    std::int64_t previousMax;
    std::int64_t link;
    std::int64_t demandIndex;
    ZovDemonList demons;
    void* callbacks;  // run with the demons
  };
  enum : std::uint64_t { Changed = 0x2, Conditional = 0x4, Unwatched = 0x8 };
  ZovsSchedVarRangeI(ZovManagerI* manager, std::int64_t link, std::int64_t min, std::int64_t max, bool closed);
  // A fixed range without calendar extension: {value, value, none}.
  void initFixed(std::int64_t value) {
    min_ = max_ = value;
    ext_ = nullptr;
  }
  std::int64_t getMin() const { return min_; }
  std::int64_t getMax() const { return max_; }
  Extension* getExtension() const { return ext_; }
  // The value of a fixed range; KivsNotInstantiatedTIException otherwise.
  std::int64_t getValue() const;
  void save(ZovManagerI* manager);
  void setMax(ZovsIntervalVarI* interval, std::int64_t v, std::int32_t code1, std::int32_t code2);
  void setMin(ZovsIntervalVarI* interval, std::int64_t v, std::int32_t code1, std::int32_t code2);
  void setRange(ZovsIntervalVarI* interval, std::int64_t a, std::int64_t b, std::int32_t code1, std::int32_t code2);
  // The demand-height form: 1 when the request left only a null height, else 0.
  std::int64_t setDemandRange(ZovsIntervalVarI* interval, std::int64_t a, std::int64_t b, std::int32_t code1,
                              std::int32_t code2, bool checkLength);
  std::int64_t ensureLink(ZovsIntervalVarI* interval);
  bool applyLinkCell(ZovsIntervalVarI* interval, std::int32_t code);
  void commit();
  // The commit of a range whose readers have taken its change, before its watchers run: the
  // previous range becomes the current one and a change is kept for runUnwatched.
  void commitForWatchers();
  // Runs the watchers of a change kept by commitForWatchers (when the interval is not absent),
  // then applies a conditional change held in the cell; true when that left a closed cell.
  bool runUnwatched(ZovsIntervalVarI* interval, std::int32_t code);
  void clearChanges();
  void propagate(ZovManagerI* manager);
  void whenRange(ZovManagerI* manager, ZovKSRDemonI* demon);
  // A callback run when the range changed (the range must have an extension).
  void addCallback(ZovManagerI* manager, const ZovCallbackEntry& entry);

private:
  void narrowCell(ZovsIntervalVarI* interval, std::int64_t a, std::int64_t b, std::int32_t code1, std::int32_t code2);
  void markChanged(ZovsIntervalVarI* interval);
  void runWatchers(ZovManagerI* manager);
  std::int64_t min_;
  std::int64_t max_;
  Extension* ext_;
};

// A demand's second range: unsigned bounds with flags. Flags: the set-up bits (31 to 63), 0x10 a
// range is recorded, 0x20 no range may be recorded, 0x40 restrictions must meet the recorded range
// (with the options 0x1 and 0x4), 0x100 fixed.
class ZovsFlaggedRange {
public:
  static constexpr std::uint64_t SetUpBits = 0xFFFFFFFF80000000ULL;
  enum : std::uint64_t {
    Option1 = 0x1,
    Option4 = 0x4,
    Restricted = 0x10,
    NoRange = 0x20,
    MustMeet = 0x40,
    Fixed = 0x100
  };
  struct Extension {
    std::uint64_t stamp;
    ZovDemonList demons;
    std::int64_t link;
    std::uint64_t changes;  // 0x1 changed, 0x2 conditional change
  };
  void setup(ZovManagerI* manager, ZovsIntervalVarI* owner, std::int64_t link, bool restricted, std::uint64_t min,
             std::uint64_t max, bool mustMeet, bool option1, bool option4);
  void setNone() { flags_ = SetUpBits | NoRange; }
  // The record as a demand embeds it before set-up: flags 0, range 0 .. the largest value, no
  // extension.
  void init() {
    flags_ = 0;
    min_ = 0;
    max_ = 0x7FFFFFFFFFFFFFFFULL;
    ext_ = nullptr;
  }
  void update(ZovManagerI* manager, bool none, bool restricted, std::uint64_t min, std::uint64_t max, bool mustMeet,
              bool option1, bool option4);
  void restrict(ZovsIntervalVarI* interval, std::uint64_t a, std::uint64_t b, std::int32_t code1, std::int32_t code2);
  void applyLinkCell(ZovsIntervalVarI* interval, std::int32_t code);
  void dropIfFixed(ZovsIntervalVarI* interval);
  void commit();
  void propagate();
  void setFixed(std::uint64_t v);
  std::uint64_t getFlags() const { return flags_; }
  std::uint64_t getMin() const { return min_; }
  std::uint64_t getMax() const { return max_; }
  Extension* getExtension() const { return ext_; }

private:
  std::uint64_t flags_ = 0;
  std::uint64_t min_ = 0;
  std::uint64_t max_ = 0x7FFFFFFFFFFFFFFFULL;
  Extension* ext_ = nullptr;
};

// The embedded handler of an interval. State (the queue's): low two bits 0 idle, 1 queued, 2 being
// processed, 3 processed and touched again; 0x4 pushed in this propagation.
class ZovsIntervalEventHandlerI : public ZovKSREventHandlerI {
public:
  ZovsIntervalEventHandlerI(ZovManagerI* manager, ZovsIntervalVarI* owner);
  void processEvents() override;
  void clearEvents() override;
  void endPropagation() override;
  void display(std::ostream& os) const override;
  ZovsIntervalVarI* getOwner() const { return owner_; }

private:
  ZovsIntervalVarI* owner_;
};

class ZovsIntervalVarI : public ZovKSRExprI, public ZovsTemporalRelations {
public:
  enum StatusBits : std::uint64_t { Present = 0x1, Absent = 0x2, StatusEvent = 0x4, Finished = 0x8 };
  enum ChangeBits : std::uint64_t { BoundsChanged = 0x4, PendingWindow = 0x8, Counted = 0x10000 };
  enum MarkBits : std::uint64_t { Modified = 0x1, SearchRequeue = 0x2 };

  // present: the interval must be present; possible: it may be present (false: absent from the start).
  // intensity: the step function whose integral over the interval, divided by the granularity,
  // is its size (none: the size is the length).
  ZovsIntervalVarI(ZovsSchedulerI* scheduler, std::int64_t startMin, std::int64_t startMax, std::int64_t sizeMin,
                   std::int64_t sizeMax, std::int64_t lengthMin, std::int64_t lengthMax, std::int64_t endMin,
                   std::int64_t endMax, bool present, bool possible, ZovsStepFunctionI* intensity = nullptr,
                   std::int64_t granularity = 100);
  void display(std::ostream& os) const override;
  // The name, else "_Itv" and the interval's creation index in its scheduler (search logs).
  void printShortName(std::ostream& os) const;
  bool isActive() const override { return true; }
  std::int64_t getTypeInfo() const override;
  void setName(const char* name);
  const char* getName() const { return name_ ? name_->name : nullptr; }

  // --- bounds
  std::int64_t getStartMin() const { return startMin_; }
  std::int64_t getStartMax() const { return startMax_; }
  std::int64_t getEndMin() const { return endMin_; }
  std::int64_t getEndMax() const { return endMax_; }
  std::int64_t getLengthMin() const { return lengthMin_; }
  std::int64_t getLengthMax() const { return lengthMax_; }
  std::int64_t getSizeMin() const { return sizeRange_ ? sizeRange_->getMin() : lengthMin_; }
  std::int64_t getSizeMax() const { return sizeRange_ ? sizeRange_->getMax() : lengthMax_; }
  const ZovsIntervalWindow& getPreviousWindow() const { return previous_; }
  // Values of a fixed interval: KivsNotInstantiatedTIException when not fixed, KivsAbsentTIException
  // when absent.
  std::int64_t getStartTime() const;
  std::int64_t getEndTime() const;
  std::int64_t getLength() const;
  std::int64_t getSize() const;
  ZovsSchedVarRangeI* getSizeRange() const { return sizeRange_; }
  bool hasSizeMinIncreased() const;
  // The calendar: the one of the intensity, else none; getCalendarExt makes one without intensity
  // at first use (for forbidden windows).
  ZovsCalendarExtI* getCalendar() const { return calendar_; }
  ZovsCalendarExtI* getCalendarExt();
  // The work coordinate of the calendar (read by the edge finders' work modes), null without one.
  const ZovsIntensityProjection* getIntensityProjection() const;

  // --- setters; each takes the cause codes recorded when the call fails
  void setStartMin(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setStartMax(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setEndMin(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setEndMax(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setLengthMin(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setLengthMax(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setStartRange(std::int64_t a, std::int64_t b, std::int32_t kind, std::int32_t origin);
  void setEndRange(std::int64_t a, std::int64_t b, std::int32_t kind, std::int32_t origin);
  void setLengthRange(std::int64_t a, std::int64_t b, std::int32_t kind, std::int32_t origin);
  void setSizeMin(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setSizeMax(std::int64_t v, std::int32_t kind, std::int32_t origin);
  void setPresence(bool present, std::int32_t kind, std::int32_t origin);
  // Before search, without events.
  void setInitialPresence(bool present);

  // --- status
  std::uint64_t getStatus() const { return status_; }
  bool isPresent() const { return (status_ & Present) != 0; }
  bool isAbsent() const { return (status_ & Absent) != 0; }
  bool isStatusFixed() const { return (status_ & (Present | Absent)) != 0; }
  bool isOptional() const { return !isStatusFixed(); }
  // Undecided with a presence decision waiting for the end of the interval's processing.
  bool hasPendingStatus() const { return (status_ & (Present | Absent | StatusEvent)) == StatusEvent; }
  bool isFinished() const { return (status_ & Finished) != 0; }
  void markFinished();
  std::uint64_t getChangeWord() const { return change_; }
  void setChangeWord(std::uint64_t w) { change_ = w; }
  std::uint64_t getMarkWord() const { return mark_; }
  void setMarkWord(std::uint64_t w) { mark_ = w; }
  // Decisions of the failure-directed search wait for this interval's presence: once it is present,
  // the end of the propagation wakes them (the mark is then cleared).
  void markWaitingDecisions() { mark_ |= SearchRequeue; }
  bool hasWaitingDecisions() const { return (mark_ & SearchRequeue) != 0; }
  void clearWaitingDecisions() { mark_ &= ~static_cast<std::uint64_t>(SearchRequeue); }
  bool isProcessing() const { return (handler_.getState() & 3) >= 2; }
  bool isHandlerIdle() const { return (handler_.getState() & 3) == 0; }
  ZovsIntervalEventHandlerI* getHandler() { return &handler_; }
  const ZovsIntervalEventHandlerI* getHandler() const { return &handler_; }

  // --- presence relations through the logical network
  std::int64_t getLiteral() const { return literal_; }
  void linkPresence(ZovsIntervalVarI* other);
  void linkOppositePresence(ZovsIntervalVarI* other);
  void addPresenceImplication(ZovsIntervalVarI* other);
  void addPresenceExclusion(ZovsIntervalVarI* other);
  void addPresenceCover(ZovsIntervalVarI* other);
  void postPresenceImplication(ZovsIntervalVarI* other, std::int32_t origin);
  void postPresenceExclusion(ZovsIntervalVarI* other, std::int32_t origin);
  // False when the two cannot both be present; else whether other's presence implies this one's
  // (ifOther) and this one's implies other's (ifThis).
  bool getPresenceRelation(const ZovsIntervalVarI* other, bool& ifOther, bool& ifThis) const;
  void getLiteralRelation(const ZovsIntervalVarI* other, bool& ifOther, bool& ifThis) const;

  // --- temporal relations (the kinds of ZovsTemporalRelations, this interval first)
  void addPrecedence(int kind, ZovsIntervalVarI* other, std::int64_t delay);
  void addExpressionPrecedence(int kind, ZovsIntervalVarI* other, ZovKSRIntExpI* delay);
  // The search's form: the queue is frozen around the relation, then propagates. withGraphs: the
  // precedence graphs of the resources the two intervals share are told too.
  void postPrecedence(int kind, ZovsIntervalVarI* other, std::int64_t delay, bool withGraphs = true);
  void addTimeRelation(ZovsIntervalVarI* other, bool fromStart, bool toStart, bool equal, std::int64_t delay);
  ZovsIntervalStartNodeI* getStartNode() const { return startNode_; }
  ZovsIntervalEndNodeI* getEndNode() const { return endNode_; }

  // --- events
  void pushIntervalAnyway();
  void touch();
  void whenBounds(ZovKSRDemonI* demon);
  void whenSize(ZovKSRDemonI* demon);
  void whenStatus(ZovKSRDemonI* demon);
  const ZovDemonList& getRangeDemons() const { return rangeDemons_; }
  const ZovDemonList& getStatusDemons() const { return statusDemons_; }

  // --- internal tightenings of the time nodes and duration arcs (the caller checked that v
  // tightens and that the interval is not absent)
  void increaseStartMin(std::int64_t v);
  void decreaseStartMax(std::int64_t v);
  void increaseEndMin(std::int64_t v);
  void decreaseEndMax(std::int64_t v);
  void increaseLengthMin(std::int64_t v);
  void decreaseLengthMax(std::int64_t v);
  void setAbsent(std::int32_t kind);
  [[noreturn]] void failWithCause(std::int32_t kind, std::int32_t origin);
  // The absence protocol of a relation that cannot hold: fails a present interval with the codes.
  void makeAbsentOrFail(std::int32_t kind, std::int32_t origin);
  // The presence protocol of the same kind.
  void makePresentOrFail(std::int32_t kind, std::int32_t origin);

  // --- processing (the handler's)
  void process();
  void reset();
  void endOfPropagation();
  void initialPropagate();
  // The interval's events reach the resources of its attached demands; at the end of the processing
  // the demands' height ranges are committed.
  void propagateToDemands();
  void finishDemands();

  // --- records
  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  std::int64_t getRegistryIndex() const { return registryIndex_; }
  // Whether a constraint reads the interval's times through an expression (startOf and the like,
  // an overlap length, a function evaluated at them, a neighbour's attribute in a sequence): such a
  // constraint may rule out a time that no propagation removes from the bounds, so that a later
  // time is worth trying although nothing pushes the interval there.
  void noteTimesRead() { timesRead_ = true; }
  bool areTimesRead() const { return timesRead_; }
  std::uint64_t getBaseStamp() const;
  std::int64_t newLinkId();
  void releaseLinkId(std::int64_t n);
  ZovsSchedVarRangeI* makeSizeRange(std::int64_t min, std::int64_t max);
  // Gives the interval a size range distinct from its length (the range record of a calendar).
  void setSizeRange(ZovsSchedVarRangeI* range);
  ZovRevCell& getConstraintCell() { return constraintCell_; }
  // Interval-map links, newest first: the map, the value, flags 0x1 second and 0x2 first.
  struct MapLink {
    ZovsIntervalVarI* interval;
    void* map;
    std::int64_t value;
    std::uint64_t flags;
    MapLink* previous;
  };
  void addMapLink(void* map, std::int64_t value, bool first, bool second);
  MapLink* getMapLinks() const { return reinterpret_cast<MapLink*>(mapLinks_.value); }
  // Releases the callback list.
  void endSolveCleanup();
  // Callbacks run at each processing of the interval's events, after its demons.
  void addCallback(const ZovCallbackEntry& entry);
  void removeCallback(const ZovCallbackEntry& entry);
  // Undone on backtracking.
  void removeCallbackReversibly(const ZovCallbackEntry& entry);
  // An addition made during search: the list word is recorded on the trail, so that backtracking
  // gives the list back its block of that time (a grown block is search-time memory).
  void addCallbackDuringSearch(const ZovCallbackEntry& entry);
  void* getCallbackList() const { return callbacks_; }

  // --- records of the constraints that link intervals, made at first use
  // Five lists: spans of which the interval is the master, those of which it is a member, three more.
  ZovRevPtrStack* getSpanRecord();
  // Two lists: alternatives of which the interval is the master, those of which it is a member.
  ZovRevPtrStack* getAlternativeRecord();
  ZovRevPtrStack* getAttachedList();
  // The list when it was made, else null.
  ZovRevPtrStack* findAttachedList() const { return attached_; }
  std::int64_t* getSameSequenceRecord();
  // The intervals of the same-sequence class the interval heads (the first words of its record),
  // or null when it has no record.
  ZovRevPtrStack* findSameSequenceList() const { return reinterpret_cast<ZovRevPtrStack*>(sameSequence_); }
  bool hasLinkedItems() const { return alternatives_ && alternatives_[0].size() > 0; }
  bool isAlternativeMember() const { return alternatives_ && alternatives_[1].size() > 0; }
  bool isSpanMaster() const { return spans_ && spans_[0].size() > 0; }
  bool isSpanMember() const { return spans_ && spans_[1].size() > 0; }
  // 0 when absent or counted; else 1, or the sum over the members of its alternatives.
  std::int64_t countAlternativeLeaves();

private:
  friend class ZovsIntervalWindow;
  friend struct ZovsIntervalWindowAccess;
  friend class ZovsCalendarExtI;
  void loadWindow(ZovsIntervalWindow& w) const;
  void makeCalendar(ZovsStepFunctionI* intensity, std::int64_t granularity);
  void applyWindow(const ZovsIntervalWindow& w);
  void emptyWindow(std::int32_t kind, std::int32_t origin);
  template <class Tighten>
  void narrow(Tighten tighten, std::int32_t kind, std::int32_t origin);
  void setAbsentAfterEmpty(std::int32_t kind);
  void clearModifiedIfFresh() {
    if (handler_.getState() < 4) mark_ &= ~static_cast<std::uint64_t>(Modified);
  }
  // A bound written while the interval is processed (by the networks it propagates to) is seen by
  // the demons it wakes next, those that ran since it was queued included.
  void pushIfNotProcessing() {
    if (!isProcessing())
      handler_.push();
    else
      handler_.restamp();
  }
  void saveMinima();
  void saveMaxima();
  void createTimeNodes();
  void propagateToNetworks();
  // The span groups and alternatives the interval takes part in.
  void propagateToLinkedItems();
  void wakeDemons();
  void finishProcessing();
  void walkConstraints(bool initial);
  void finishedTest();
  void applyPendingStatus(bool statusPending, bool windowPending);
  void addArc(int kind, ZovsIntervalVarI* other, std::int64_t delay, bool equal);
  std::int64_t updateItemsOfPrecedence(ZovsIntervalVarI* other, std::int64_t delay, bool withGraphs);

  ZovKSRObjectName* name_ = nullptr;
  ZovsIntervalEventHandlerI handler_;
  ZovsSchedulerI* scheduler_;
  std::uint64_t status_ = 0;
  std::int64_t startMin_ = 0;
  std::int64_t endMin_ = 0;
  std::uint64_t minStamp_;
  std::int64_t startMax_ = 0;
  std::int64_t endMax_ = 0;
  std::uint64_t maxStamp_;
  std::int64_t lengthMin_ = 0;
  std::uint64_t lengthMinStamp_;
  std::int64_t lengthMax_ = 0;
  std::uint64_t lengthMaxStamp_;
  ZovsIntervalWindow previous_{};
  std::uint64_t change_ = 0;
  ZovDemonList rangeDemons_;
  ZovDemonList statusDemons_;
  ZovsIntervalStartNodeI* startNode_ = nullptr;
  ZovsIntervalEndNodeI* endNode_ = nullptr;
  std::int64_t literal_ = -1;
  std::int64_t registryIndex_ = -1;
  ZovsSchedVarRangeI* sizeRange_ = nullptr;
  ZovsCalendarExtI* calendar_ = nullptr;
  std::int64_t linkCounter_ = 0;
  bool timesRead_ = false;
  std::uint64_t mark_ = Modified;
  ZovRevCell mapLinks_{0, 0};
  ZovRevCell constraintCell_{0, 0};
  ZovRevPtrStack* spans_ = nullptr;
  ZovRevPtrStack* alternatives_ = nullptr;
  ZovRevPtrStack* attached_ = nullptr;
  std::int64_t* sameSequence_ = nullptr;
  void* callbacks_ = nullptr;
  template <class T>
  void assignRecord(T*& member, T* value);
};

// Marks the interval's times as read by a constraint, unless the objective reads them (an objective
// ZovReadingScope lives): the expressions that read them call it when they are subscribed to.
void ZovsNoteTimesRead(ZovsIntervalVarI* interval);

// Writes the display of an interval (for the exceptions that carry one).
void ZovsDisplayInterval(std::ostream& os, const void* interval);
