// The unsigned timetable of a discrete resource: non-negative contributions, a capacity per cell,
// and a slack (capacity minus the level required by the sure parts of present intervals) that only
// decreases along a branch. Its constraint mirrors the capacity timetable constraint with one slack.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/sched/cap_timetable.h"

// Keeps two reversible numbers per cell, a timetable over those cells, and a constraint that
// reacts to demand events through it. The constraint reaches the timetable through the inherited
// timetable_ pointer, and the timetable reaches its cells through the base cell type, so both
// steps rest on unchecked downcasts. Cell writes made with setCell and window growth made with
// record both go through the timetable's manager. The two are separate calls: writing a cell does
// not by itself widen a window.
class ZovsUnsgnTTCell : public ZovsTTCell {
public:
  void display(std::ostream& os) const override;
  void copyFrom(ZovsTimetableI* timetable, const ZovsTTCell* other) override;
  bool sameAs(ZovsTimetableI* timetable, const ZovsTTCell* other) const override;
  std::int64_t getCapacity() const { return capacity.getValue(); }
  std::int64_t getSlack() const { return slack.getValue(); }
  // The required level is derived, not stored: capacity 10 with slack 3 gives 7. Lowering the
  // capacity to 8 while leaving the slack at 3 would make it read 5, so a capacity change must
  // move the slack by the same amount.
  std::int64_t getRequired() const { return getCapacity() - getSlack(); }
  ZovRevCell capacity{0, 0};
  ZovRevCell slack{0, 0};
};

using ZovsUnsgnTTCellAllocator = ZovsTTCellAllocatorOf<ZovsUnsgnTTCell>;

class ZovsUnsgnTimetableI : public ZovsTimetableI {
public:
  ZovsUnsgnTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell, std::int64_t capacity);
  void display(std::ostream& os) const override;
  void flushChanges() override;
  void prepareAccess() override;
  void moveSegmentCursor(std::int64_t index) override { stepSegmentCursor(index); }

  // No runtime check is made, so every cell passed here must really be a ZovsUnsgnTTCell,
  // including the first cell and those the constructor's allocator supplies.
  static ZovsUnsgnTTCell* cell(ZovsTTCell* c) { return static_cast<ZovsUnsgnTTCell*>(c); }
  static const ZovsUnsgnTTCell* cell(const ZovsTTCell* c) { return static_cast<const ZovsUnsgnTTCell*>(c); }
  std::int64_t getCapacity() const { return capacity_.getValue(); }
  std::int64_t getPrevCapacity() const { return prevCapacity_.getValue(); }
  // Returns the window itself, not a copy, so whatever the caller does to it changes the
  // timetable's state.
  ZovsTTWindow& getCapacityWindow() { return capacityWindow_; }
  ZovsTTWindow& getChangeWindow() { return changeWindow_; }

  void increaseRequired(std::int64_t a, std::int64_t b, std::int64_t v);
  void setCapacityMax(std::int64_t a, std::int64_t b, std::int64_t v);
  void fixIfClosed();
  void narrowCapacityExpr(ZovKSRIntExpI* high, std::int64_t a, std::int64_t b);
  std::int64_t findFirstCapAbove(std::int64_t a, std::int64_t b, std::int64_t v);
  std::int64_t findLastCapAbove(std::int64_t a, std::int64_t b, std::int64_t v);

  // Takes both values as absolute amounts, not differences, and does not compare them. To cut
  // capacity 10 to 8 under a required level of 7, pass 8 and 1.
  void setCell(ZovsUnsgnTTCell* c, std::int64_t capacity, std::int64_t slack) {
    c->capacity.setValue(manager_, capacity);
    c->slack.setValue(manager_, slack);
  }
  void record(ZovsTTWindow& w, std::int64_t a, std::int64_t b) { w.widen(manager_, a, b); }

private:
  ZovRevCell capacity_;
  ZovRevCell prevCapacity_;
  ZovsTTWindow capacityWindow_;
  ZovsTTWindow changeWindow_;
};

class ZovsUnsgnTimetableConstraintI : public ZovsTimetableConstraintI {
public:
  explicit ZovsUnsgnTimetableConstraintI(ZovsResourceI* resource);
  const char* getName() const override { return "Unsigned Capatity Timetable Constraint"; }
  void post() override;
  void onDemandAdded(ZovsDemandI* d) override;
  void onConstDemandAdded(ZovsConstDemandI* f) override;
  void onDemandChanged(ZovsDemandI* d) override;
  std::ostream& display(std::ostream& os) const override;
  std::int64_t getKind() const override { return 0x40000000; }

  ZovsUnsgnTimetableI* tt() const { return static_cast<ZovsUnsgnTimetableI*>(timetable_); }
  // The index alone tells the two inherited lists apart: contributions are in 0, ranges in 1.
  ZovRevPtrStack& getActiveContributions() { return lists_[0]; }
  ZovRevPtrStack& getActiveRanges() { return lists_[1]; }
  const ZovsTracker& getLargestHeight() const { return largestHeight_; }
  const ZovsTracker& getSmallestRangeMax() const { return smallestRangeMax_; }
  ZovsTTRules& rules() { return rules_; }

  std::int64_t addContribution(ZovsDemandI* d);
  std::int64_t updateContribution(ZovsDemandI* d);
  bool addLevelRange(ZovsDemandI* d);
  void applyFixedRange(ZovsConstDemandI* f);
  void pushAway(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t m);
  void propagateLevelRange(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t c);
  void propagateChangedContribution(ZovsDemandI* d);
  void propagateChangedRange(ZovsDemandI* d);
  void propagateChanges();
  void propagateRanges();
  void setLargestHeight(ZovsDemandI* d, std::int64_t v);
  void initTrackers();
  std::int64_t refreshLargestHeight(ZovsDemandI* d, bool inactive);
  void dropLevelRange(ZovsDemandI* d);

private:
  ZovsTracker largestHeight_;
  ZovsTracker smallestRangeMax_;
  std::int64_t posted_ = 0;
  ZovsTTRules rules_;
};
