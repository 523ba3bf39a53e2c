// The timetable of a sequence's resource: each cell tells which demand, if any, occupies that
// stretch of timetable time. A present interval not yet ranked in the precedence graph occupies its
// sure part widened on each side by half of the smallest transition distance into and out of it;
// occupied cells push the other unranked intervals' bounds, occupied neighbours exchange transition
// bounds, and the ranked ends of the sequence shrink the zone left to the unranked intervals.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/sched/timetable.h"

class ZovsTransitionTimeI;
class ZovsSeqTimetableConstraintI;

class ZovsSeqTTCell : public ZovsTTCell {
public:
  void display(std::ostream& os) const override;
  void copyFrom(ZovsTimetableI* timetable, const ZovsTTCell* other) override;
  bool sameAs(ZovsTimetableI* timetable, const ZovsTTCell* other) const override;
  ZovsDemandI* getOccupant() const { return occupant.get(); }
  ZovsRevPtr<ZovsDemandI> occupant;
};

class ZovsSeqTTCellAllocator : public ZovsTTCellAllocator {
public:
  explicit ZovsSeqTTCellAllocator(ZovManagerI* manager);
  ZovsTTCell* allocateBlock(ZovsTimetableI* timetable, std::int64_t count, ZovsTTCell* current) override;
};

class ZovsSeqTimetableI : public ZovsTimetableI {
public:
  ZovsSeqTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell);
  void display(std::ostream& os) const override;
  void flushChanges() override { changeWindow_.flush(manager_); }
  void prepareAccess() override {}
  void moveSegmentCursor(std::int64_t) override {}

  static ZovsSeqTTCell* cell(ZovsTTCell* c) { return static_cast<ZovsSeqTTCell*>(c); }
  static const ZovsSeqTTCell* cell(const ZovsTTCell* c) { return static_cast<const ZovsSeqTTCell*>(c); }
  ZovsTTWindow& getChangeWindow() { return changeWindow_; }
  ZovsTransitionTimeI* getAnySuccessorTransition() const { return anySuccessor_.get(); }
  ZovsTransitionTimeI* getDirectTransition() const { return direct_.get(); }
  bool satisfiesTriangle() const { return triangle_.getValue() != 0; }
  std::int64_t getZoneLo() const { return zoneLo_.getValue(); }
  std::int64_t getZoneHi() const { return zoneHi_.getValue(); }
  bool isZoneEmpty() const { return getZoneHi() < getZoneLo(); }
  // The demands that have no occupied window yet (the constraint's first list).
  void setUndecided(ZovRevPtrStack* list) { undecided_ = list; }
  // The occupant of the cell at t (null when free).
  ZovsDemandI* occupantAt(std::int64_t t) const { return cell(findCell(t))->getOccupant(); }

  void setTransitions(ZovsTransitionTimeI* anySuccessor, ZovsTransitionTimeI* direct);
  bool getOccupiedWindow(const ZovsDemandI* d, std::int64_t& s, std::int64_t& e) const;
  ZovsSeqTTCell* findOccupiedCell(const ZovsDemandI* d);
  bool checkFree(ZovsDemandI* d, std::int64_t s, std::int64_t e, ZovsSeqTTCell* cell);
  void occupy(ZovsDemandI* d, std::int64_t s, std::int64_t e, ZovsSeqTTCell* cell);
  void blockBefore(std::int64_t x);
  void blockAfter(std::int64_t y);
  void onRankedDemand(ZovsDemandI* d);
  void pushUndecided(ZovsDemandI* d, std::int64_t a, std::int64_t b, bool changed);
  void pushStartMin(ZovsDemandI* d, std::int64_t lo, std::int64_t hi, std::int64_t limit);
  void pushEndMax(ZovsDemandI* d, std::int64_t lo, std::int64_t hi, std::int64_t limit);
  void propagateTransitions(ZovsDemandI* d);
  void addSeqDemand(ZovsDemandI* d);
  void onSeqDemandChanged(ZovsDemandI* d);
  void onSeqPresenceFixed(ZovsDemandI* d);

private:
  // Frees u .. v from the first cell (fromStart) or from the last one.
  void freeCells(std::int64_t u, std::int64_t v, bool fromStart);
  // Whether the entry points have nothing to do (and the timetable is switched off when complete).
  bool isOff();
  bool isComplete() const;
  void setZone(std::int64_t lo, std::int64_t hi);
  void pairBound(ZovsDemandI* a, ZovsDemandI* b);

  ZovsTTWindow changeWindow_;
  ZovsRevPtr<ZovsTransitionTimeI> anySuccessor_;
  ZovsRevPtr<ZovsTransitionTimeI> direct_;
  ZovRevCell triangle_;
  ZovRevCell zoneLo_;
  ZovRevCell zoneHi_;
  ZovRevPtrStack* undecided_ = nullptr;
};

class ZovsSeqTimetableConstraintI : public ZovsTimetableConstraintI {
public:
  explicit ZovsSeqTimetableConstraintI(ZovsResourceI* resource);
  const char* getName() const override { return "Sequence Timetable Constraint"; }
  void post() override;
  void onDemandAdded(ZovsDemandI* d) override { tt()->addSeqDemand(d); }
  void onDemandIntervalChanged(ZovsDemandI* d) override { tt()->onSeqDemandChanged(d); }
  void onDemandPresenceFixed(ZovsDemandI* d) override { tt()->onSeqPresenceFixed(d); }
  std::ostream& display(std::ostream& os) const override;
  std::int64_t getKind() const override { return 0x20000000; }
  ZovsSeqTimetableI* tt() const { return static_cast<ZovsSeqTimetableI*>(timetable_); }
  ZovRevPtrStack& getUndecided() { return lists_[0]; }
  void propagateChanges();
};

class ZovsSeqTTDemonI : public ZovKSRDemonI {
public:
  ZovsSeqTTDemonI(ZovManagerI* manager, ZovsSeqTimetableConstraintI* constraint)
      : ZovKSRDemonI(manager), constraint_(constraint) {}
  void propagate() override { constraint_->propagateChanges(); }
  void display(std::ostream& os) const override;

private:
  ZovsSeqTimetableConstraintI* constraint_;
};

// Builds the sequence timetable of a resource and its constraint on the scheduler's sequence cells.
ZovsTimetableConstraintI* ZovsMakeSeqTimetable(ZovsResourceI* resource, ZovsTimetableI*& timetable);
