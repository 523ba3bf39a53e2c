// Span groups: an owner interval that, when present, starts at the earliest start and ends at the
// latest end of its present members; a present member implies a present owner. Containment is
// carried by zero-delay arcs of the temporal network; the group keeps the owner's bounds on the
// members' hull and, through watches on the members that hold the extremes, follows their changes.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/sched/containers.h"

class ZovsIntervalVarI;
class ZovManagerI;

// The hull of the windows of some intervals (the absent ones left out), against an owner's length.
struct ZovsWindowHull {
  std::int64_t earliest = ZovsHorizon;
  std::int64_t latest = -ZovsHorizon;
  void add(const ZovsIntervalVarI* x);
  // Is the owner, when not absent, shorter than the hull? Its length then bounds how far apart the
  // intervals may lie.
  bool isLongerThan(const ZovsIntervalVarI* owner) const;
};

class ZovsSpanGroup {
public:
  static constexpr std::int32_t Tag = 20;
  // Lists of an interval's span record.
  enum Links : int { Owned, MemberOf, StartWatchers, EndWatchers, LengthWatchers };
  ZovsSpanGroup(ZovsIntervalVarI* owner, std::int64_t n);
  void addMember(ZovsIntervalVarI* p);
  void close();
  void propagate();
  bool isClosed() const { return closed_ != 0; }
  ZovsIntervalVarI* getOwner() const { return owner_; }
  std::int64_t getMemberCount() const { return members_.size(); }
  ZovsIntervalVarI* getMember(std::int64_t i) const { return static_cast<ZovsIntervalVarI*>(members_[i]); }
  ZovsIntervalVarI* getStartWatch() const { return watches_[0]; }
  ZovsIntervalVarI* getEndWatch() const { return watches_[1]; }
  ZovsIntervalVarI* getLengthWatch() const { return watches_[2]; }
  // Is the owner shorter than the hull of its members' windows (ZovsWindowHull)?
  bool isShorterThanMembersHull() const;
  void display(std::ostream& os) const;

  // Event entries, called by the interval after its events.
  static void boundsChanged(ZovsIntervalVarI* p);
  static void presenceFixed(ZovsIntervalVarI* p);
  // Whenever the member is present, the time network puts its start after the owner's start
  // (atStart) or its end before the owner's end: in the owner's groups it is no longer counted
  // among the members that may start (end) the owner.
  static void memberInside(ZovsIntervalVarI* member, ZovsIntervalVarI* owner, bool atStart);

private:
  enum Watch : int { StartWatch, EndWatch, LengthWatch };
  void removeMember(ZovsIntervalVarI* p);
  void runStartWatch(ZovsIntervalVarI* p);
  void runEndWatch(ZovsIntervalVarI* p);
  void runLengthWatch(ZovsIntervalVarI* p);
  // The watch w moves to q (null: dropped), leaving the previous member's list.
  void moveWatch(int w, ZovsIntervalVarI* q);
  // May q, not absent, start (side StartWatch) or end (EndWatch) the owner?
  bool mayBound(int side, const ZovsIntervalVarI* q) const;
  ZovManagerI* manager_;
  ZovsIntervalVarI* owner_;
  ZovRevPtrStack members_;
  std::int64_t closed_ = 0;
  ZovsIntervalVarI* watches_[3] = {};
  // The members that cannot start, and those that cannot end the owner (memberInside).
  ZovRevPtrStack inside_[2];
};
