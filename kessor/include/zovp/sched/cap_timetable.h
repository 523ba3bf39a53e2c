// The capacity timetable: what is known at every instant about a level made of signed
// contributions. A cell holds the level bounds min and max and two slacks: posSlack = max - Lmin and
// negSlack = Lmax - min, Lmin and Lmax being the lowest and highest levels the contributions can
// still produce there. Its constraint writes the demands into it and pushes the intervals.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/sched/timetable.h"

class ZovKSRIntExpI;

class ZovsCapTTCell : public ZovsTTCell {
public:
  void display(std::ostream& os) const override;
  void copyFrom(ZovsTimetableI* timetable, const ZovsTTCell* other) override;
  bool sameAs(ZovsTimetableI* timetable, const ZovsTTCell* other) const override;
  std::int64_t getMin() const { return min.getValue(); }
  std::int64_t getMax() const { return max.getValue(); }
  std::int64_t getPosSlack() const { return posSlack.getValue(); }
  std::int64_t getNegSlack() const { return negSlack.getValue(); }
  ZovRevCell min{0, 0};
  ZovRevCell max{0, 0};
  ZovRevCell posSlack{0, 0};
  ZovRevCell negSlack{0, 0};
};

using ZovsCapTTCellAllocator = ZovsTTCellAllocatorOf<ZovsCapTTCell>;

class ZovsCapTimetableI : public ZovsTimetableI {
public:
  ZovsCapTimetableI(ZovsTTCellAllocator* allocator, ZovsTTCell* firstCell, std::int64_t levelMin,
                    std::int64_t levelMax);
  void display(std::ostream& os) const override;
  void flushChanges() override;
  void prepareAccess() override;
  void moveSegmentCursor(std::int64_t index) override;

  static ZovsCapTTCell* cell(ZovsTTCell* c) { return static_cast<ZovsCapTTCell*>(c); }
  static const ZovsCapTTCell* cell(const ZovsTTCell* c) { return static_cast<const ZovsCapTTCell*>(c); }
  std::int64_t getGlobalMin() const { return globalMin_.getValue(); }
  std::int64_t getGlobalMax() const { return globalMax_.getValue(); }
  std::int64_t getPrevGlobalMin() const { return prevGlobalMin_.getValue(); }
  std::int64_t getPrevGlobalMax() const { return prevGlobalMax_.getValue(); }
  bool isPosClosed() const { return posClosed_ != 0; }
  bool isNegClosed() const { return negClosed_ != 0; }
  ZovsTTWindow& getFixedWindow() { return fixedWindow_; }
  ZovsTTWindow& getBoundsWindow() { return boundsWindow_; }
  ZovsTTWindow& getPosSlackWindow() { return posSlackWindow_; }
  ZovsTTWindow& getNegSlackWindow() { return negSlackWindow_; }

  void decreaseFarSlack(std::int64_t a, std::int64_t b, std::int64_t amount, bool positive);
  void decreaseNearSlack(std::int64_t a, std::int64_t b, std::int64_t amount, bool positive);
  void setLevelMax(std::int64_t a, std::int64_t b, std::int64_t v);
  void setLevelMin(std::int64_t a, std::int64_t b, std::int64_t v);
  void closeSlacks();
  std::int64_t walkSlack(bool positive) const;
  std::int64_t findFirstMaxAbove(std::int64_t a, std::int64_t b, std::int64_t v);
  std::int64_t findLastMaxAbove(std::int64_t a, std::int64_t b, std::int64_t v);
  std::int64_t findFirstMinBelow(std::int64_t a, std::int64_t b, std::int64_t v);
  std::int64_t findLastMinBelow(std::int64_t a, std::int64_t b, std::int64_t v);
  // Narrow lo .. hi to the cells where a demand of height h could be pushed; false when none.
  bool findPosSlackWindow(std::int64_t& lo, std::int64_t& hi, std::int64_t h, std::int64_t& minSlack);
  bool findNegSlackWindow(std::int64_t& lo, std::int64_t& hi, std::int64_t h, std::int64_t& minSlack);
  void onBoundChanged(ZovKSRIntExpI* expr, int side);
  void narrowBoundExprs(ZovKSRIntExpI* low, ZovKSRIntExpI* high, std::int64_t a, std::int64_t b);

  // For the modifiers.
  void setCellMin(ZovsCapTTCell* c, std::int64_t v) { c->min.setValue(manager_, v); }
  void setCellMax(ZovsCapTTCell* c, std::int64_t v) { c->max.setValue(manager_, v); }
  void setCellPosSlack(ZovsCapTTCell* c, std::int64_t v) { c->posSlack.setValue(manager_, v); }
  void setCellNegSlack(ZovsCapTTCell* c, std::int64_t v) { c->negSlack.setValue(manager_, v); }
  void record(ZovsTTWindow& w, std::int64_t a, std::int64_t b) { w.widen(manager_, a, b); }

private:
  bool clampWindow(std::int64_t& a, std::int64_t& b) const;
  bool findSlackWindow(std::int64_t& lo, std::int64_t& hi, std::int64_t h, std::int64_t& minSlack, bool positive);
  ZovRevCell globalMin_;
  ZovRevCell globalMax_;
  ZovRevCell prevGlobalMin_;
  ZovRevCell prevGlobalMax_;
  std::int64_t posClosed_ = 0;
  std::int64_t negClosed_ = 0;
  ZovsTTWindow fixedWindow_;
  ZovsTTWindow boundsWindow_;
  ZovsTTWindow posSlackWindow_;
  ZovsTTWindow negSlackWindow_;
};

// The view of a demand that the timetable rules read: its windows in timetable time, its heights
// and the same at the previous propagation step.
struct ZovsTTDemandView {
  ZovsDemandI* d;
  ZovsIntervalVarI* x;
  std::int64_t es, ls, ee, le;
  std::int64_t lmin;
  std::int64_t hMin, hMax;
  std::int64_t g;
  std::int64_t pls, pee, pHMin;
  bool pulse, empty;
  explicit ZovsTTDemandView(ZovsDemandI* demand);
};

// The scans and rules shared by the capacity and unsigned timetable constraints.
class ZovsTTRules {
public:
  using Slack = std::int64_t (*)(const ZovsTTCell* cell);
  static constexpr std::int64_t NoneForward = INT64_MAX;
  static constexpr std::int64_t NoneBackward = -INT64_MAX;
  // The level-range blocking test of a cell.
  using RangeBlocks = bool (*)(const ZovsTTCell* cell, std::int64_t hMin, std::int64_t hMax);

  ZovsTTRules(ZovsTimetableI* timetable, RangeBlocks rangeBlocks) : tt_(timetable), rangeBlocks_(rangeBlocks) {}
  void setTimetable(ZovsTimetableI* timetable) { tt_ = timetable; }
  // cap < 0 (NoneBackward) means not flexible; likewise floor.
  std::int64_t findStartMin(std::int64_t lo, std::int64_t hi, std::int64_t h, std::int64_t cap, std::int64_t lmin,
                            Slack slack);
  std::int64_t findEndMax(std::int64_t lo, std::int64_t hi, std::int64_t h, std::int64_t floor, std::int64_t lmin,
                          Slack slack);
  std::int64_t findHeightMax(std::int64_t lo, std::int64_t hi, std::int64_t g, std::int64_t hMin, std::int64_t start,
                             Slack slack);
  std::int64_t findFirstShort(std::int64_t lo, std::int64_t hi, std::int64_t h, Slack slack, std::int64_t& need);
  std::int64_t findLastShort(std::int64_t lo, std::int64_t hi, std::int64_t h, Slack slack, std::int64_t& need);
  std::int64_t findNeed(std::int64_t lo, std::int64_t hi, std::int64_t g, std::int64_t h, Slack slack);
  std::int64_t findRangeStartMin(std::int64_t lo, std::int64_t hi, std::int64_t hMin, std::int64_t hMax,
                                 std::int64_t cap, std::int64_t lmin);
  std::int64_t findRangeEndMax(std::int64_t lo, std::int64_t hi, std::int64_t floor, std::int64_t lmin,
                               std::int64_t hMin, std::int64_t hMax);
  bool rangeFits(std::int64_t lo, std::int64_t hi, std::int64_t hMin, std::int64_t hMax);

  void pushAway(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t m, Slack slack);
  void pushInto(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t m, Slack slack);
  void propagateLevelRange(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t lo, std::int64_t hi);
  // The start and end pushes of a changed contribution (its update is done by the caller).
  void pushChangedContribution(ZovsTTDemandView& v, Slack slack);
  // The start push, presence test and end push of a changed level range (Part-specific sure-part
  // writes are done by the caller), given the new parts of the sure part to test.
  void pushChangedRange(ZovsTTDemandView& v, bool capacityRules);
  // The number of cells the scans have visited.
  std::int64_t getCellsVisited() const { return visited_; }

protected:
  // Generic backward and forward scans with a blocking test on the walk cell.
  template <class Blocks>
  std::int64_t scanStartMin(std::int64_t lo, std::int64_t hi, std::int64_t cap, std::int64_t lmin, Blocks blocks);
  template <class Blocks>
  std::int64_t scanEndMax(std::int64_t lo, std::int64_t hi, std::int64_t floor, std::int64_t lmin, Blocks blocks);
  void requireCoverage(ZovsDemandI* d, std::int64_t need);
  bool pushStart(ZovsTTDemandView& v, std::int64_t lo, std::int64_t hi, bool flexible, Slack slack);
  ZovsTimetableI* tt_;
  RangeBlocks rangeBlocks_;
  std::int64_t visited_ = 0;
};

class ZovsCapTimetableConstraintI : public ZovsTimetableConstraintI {
public:
  explicit ZovsCapTimetableConstraintI(ZovsResourceI* resource);
  const char* getName() const override { return "Capatity Timetable Constraint"; }
  void post() override;
  void onDemandSetClosed() override;
  void onDemandAdded(ZovsDemandI* d) override;
  void onConstDemandAdded(ZovsConstDemandI* f) override;
  void onDemandChanged(ZovsDemandI* d) override;
  std::ostream& display(std::ostream& os) const override;
  std::int64_t getKind() const override { return 2; }

  ZovsCapTimetableI* tt() const { return static_cast<ZovsCapTimetableI*>(timetable_); }
  ZovRevPtrStack& getActiveContributions() { return lists_[0]; }
  ZovRevPtrStack& getActiveRanges() { return lists_[1]; }
  const ZovsTracker& getLargestHeight() const { return largestHeight_; }
  const ZovsTracker& getLargestRangeMin() const { return largestRangeMin_; }
  const ZovsTracker& getSmallestRangeMax() const { return smallestRangeMax_; }
  bool hasNegative() const { return hasNegative_ != 0; }
  ZovsTTRules& rules() { return rules_; }

  std::int64_t addContribution(ZovsDemandI* d);
  void registerContribution(ZovsDemandI* d);
  std::int64_t updateContribution(ZovsDemandI* d);
  bool addLevelRange(ZovsDemandI* d);
  void applyFixedRange(ZovsConstDemandI* f);
  void addFixedContribution(ZovsConstDemandI* f);
  void propagateContribution(ZovsDemandI* d, std::int64_t a, std::int64_t b, std::int64_t posMin, std::int64_t negMin);
  void propagateChangedContribution(ZovsDemandI* d);
  void propagateChangedRange(ZovsDemandI* d);
  void propagateRange();
  void propagatePosSlack();
  void propagateNegSlack();
  std::int64_t refreshLargestHeight(ZovsDemandI* d, bool inactive);
  void refreshSmallestMax();
  void refreshLargestMin();
  void dropLevelRange(ZovsDemandI* d);
  void initTrackers();

private:
  // Notes a subtracted contribution that can take a height: the added ones may then exceed the
  // capacity.
  void noteSubtracted(const ZovsDemandI* d);
  // No subtracted contribution, now or to come (the contributions are closed): no added one may
  // then rise above the capacity.
  bool onlyAdded() const;
  ZovsTracker largestHeight_;
  ZovsTracker largestRangeMin_;
  ZovsTracker smallestRangeMax_;
  std::int64_t posted_ = 0;
  std::int64_t hasNegative_ = 0;
  ZovsTTRules rules_;
  // The demand whose changed contribution the rules push (trailed, so that a failure inside leaves
  // none), with the far height it keeps over its window: when the rules make that demand null, its
  // change comes back here and withdraws that height only (the rest is withdrawn already).
  ZovsDemandI* pushing_ = nullptr;
  std::int64_t pushedHeight_ = 0;
  std::int64_t pushedFirst_ = 0, pushedLast_ = 0;
  // What the last update of a contribution kept: a far height over a window.
  std::int64_t keptHeight_ = 0, keptFirst_ = 0, keptLast_ = 0;
};
