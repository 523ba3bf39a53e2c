// Expressions on the neighbour of an interval in a sequence: the type of the next (previous)
// interval, an integer variable over the sequence's types and two special values below them, and
// the start, end, size and length of that neighbour, read from an optional range (a range that is
// absent when the neighbour does not exist). The transition constraint of the sequence's
// precedence graph keeps them consistent with the order through the per-demand transition data.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/sched/containers.h"
#include "zovp/vars/int_var.h"

class ZovsDemandI;
class ZovsIntervalVarI;
class ZovsSequenceI;
class ZovsPrecGraphTransitionCtI;

// The origin codes of the neighbour expressions.
inline constexpr std::int32_t ZovsTransitionDataOrigin = 18;
inline constexpr std::int32_t ZovsNeighbourPresenceOrigin = 13;

// Neighbour kinds: bit value 4 the previous neighbour, the low two bits the attribute.
enum ZovsNeighbourKind : std::int32_t {
  ZovsStartOfNext = 0,
  ZovsEndOfNext = 1,
  ZovsSizeOfNext = 2,
  ZovsLengthOfNext = 3,
  ZovsStartOfPrevious = 4,
  ZovsEndOfPrevious = 5,
  ZovsSizeOfPrevious = 6,
  ZovsLengthOfPrevious = 7
};
const char* ZovsNeighbourKindName(std::int32_t kind);

class ZovsOptRangeVarI;

class ZovsOptRangeVarEventHandlerI final : public ZovKSREventHandlerI {
public:
  ZovsOptRangeVarEventHandlerI(ZovManagerI* manager, ZovsOptRangeVarI* owner);
  void processEvents() override;
  void clearEvents() override;
  std::int64_t getSize() const override;

private:
  ZovsOptRangeVarI* owner_;
};

// A range that may also be absent. Narrowing an undecided one to nothing makes it absent.
class ZovsOptRangeVarI final : public ZovKSRExprI {
public:
  enum Status : std::uint64_t { Present = 1, Absent = 2, Changed = 4 };
  ZovsOptRangeVarI(ZovManagerI* manager, std::int64_t min, std::int64_t max);
  void display(std::ostream& os) const override;
  bool isActive() const override { return true; }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsOptRangeVarI>(); }

  std::int64_t getMin() const { return min_; }
  std::int64_t getMax() const { return max_; }
  std::int64_t getOldMin() const { return oldMin_; }
  std::int64_t getOldMax() const { return oldMax_; }
  std::uint64_t getStatus() const { return status_; }
  bool isPresent() const { return (status_ & Present) != 0; }
  bool isAbsent() const { return (status_ & Absent) != 0; }
  bool isUndecided() const { return (status_ & (Present | Absent)) == 0; }
  bool hasStatusChanged() const { return (status_ & Changed) != 0; }
  // 1 when absent, the range's size when present, one more when undecided.
  std::int64_t getSize() const;

  void setMin(std::int64_t v) { setRange(v, max_); }
  void setMax(std::int64_t v) { setRange(min_, v); }
  void setRange(std::int64_t a, std::int64_t b);
  void setPresent();
  void setAbsent();
  // Sets the status-changed bit and queues the handler, so that the status demons run.
  void notifyStatus();

  void whenRange(ZovKSRDemonI* demon);
  void whenStatus(ZovKSRDemonI* demon);
  ZovsOptRangeVarEventHandlerI* getHandler() { return &handler_; }

private:
  friend class ZovsOptRangeVarEventHandlerI;
  void setStatus(std::uint64_t status);
  void queue();
  ZovsOptRangeVarEventHandlerI handler_;
  std::uint64_t status_ = 0;
  std::int64_t min_;
  std::uint64_t minStamp_ = 0;
  std::int64_t max_;
  std::uint64_t maxStamp_ = 0;
  std::int64_t oldMin_;
  std::int64_t oldMax_;
  // Set when a change arrives while the demons run: the handler runs again.
  std::uint64_t pendingStatus_ = 0;
  ZovDemonList rangeDemons_;
  ZovDemonList statusDemons_;
};

// The per-demand record of one kind of neighbour bound.
class ZovsTransitionBoundI {
public:
  ZovsTransitionBoundI(ZovsDemandI* demand, std::int32_t kind, ZovsOptRangeVarI* value)
      : demand_(demand), kind_(kind), value_(value) {}
  virtual ~ZovsTransitionBoundI();
  ZovsDemandI* getDemand() const { return demand_; }
  std::int32_t getKind() const { return kind_; }
  bool isPrevious() const { return (kind_ & 4) != 0; }
  bool isTimeKind() const { return (kind_ & 2) == 0; }
  ZovsOptRangeVarI* getValue() const { return value_; }
  // The kind's name, then the value's presence and range.
  void display(std::ostream& os) const;

  // --- the rules of the transition constraint
  void attachDemons(ZovsPrecGraphTransitionCtI* constraint);
  // The neighbour attribute's range of an interval.
  static void attributeRange(const ZovsIntervalVarI* x, std::int32_t kind, std::int64_t& lo, std::int64_t& hi);
  // Whether the neighbour S can be the one this bound describes.
  bool acceptsNeighbour(const ZovsDemandI* s) const;
  // Narrows the neighbour's attribute to the bound's range.
  void restrictNeighbour(ZovsIntervalVarI* n) const;
  void restrictNeighbourOneSide(ZovsIntervalVarI* n) const;
  // The own interval's bound: next kinds start after the own end, previous kinds end before its start.
  void propagateFromOwnInterval() const;
  void onRangeChange() const;

private:
  ZovsDemandI* demand_;
  std::int32_t kind_;
  ZovsOptRangeVarI* value_;
};

// startOfNext, endOfPrev ...: the neighbour's attribute, edgeValue when the interval has no such
// neighbour, absentValue when the interval is absent.
class ZovsTransitionExpI final : public ZovRealIntExpI {
public:
  ZovsTransitionExpI(ZovManagerI* manager, ZovsTransitionBoundI* bound, std::int64_t edgeValue,
                     std::int64_t absentValue);
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsTransitionExpI>(); }
  bool isActive() const override { return true; }
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t a, std::int64_t b) override;
  void whenEvent(ZovKSRDemonI* demon) override;
  ZovsTransitionBoundI* getBound() const { return bound_; }
  std::int64_t getEdgeValue() const { return edgeValue_; }
  std::int64_t getAbsentValue() const { return absentValue_; }

private:
  // Whether the interval can still have no such neighbour.
  bool canBeEdge() const;
  ZovsTransitionBoundI* bound_;
  std::int64_t edgeValue_;
  std::int64_t absentValue_;
  std::int64_t notifyPending_ = 1;
};

// The candidate neighbours of a demand summarised: for each of start, end, size and length the
// smallest and the largest value, each with the runner-up and the demand that holds it. Read for a
// demand D (seenBy), an extreme D holds gives way to the runner-up, so that D is never its own
// candidate. An empty record has a start minimum of 2^52 - 1.
struct ZovsNeighbourHull {
  static constexpr std::int64_t Empty = 4503599627370495;
  std::int64_t lo[4];
  std::int64_t hi[4];
  std::int64_t lo2[4];
  std::int64_t hi2[4];
  const ZovsDemandI* loBy[4];
  const ZovsDemandI* hiBy[4];
  void clear();
  void add(const ZovsIntervalVarI* x, const ZovsDemandI* holder = nullptr);
  // The other record's candidates added to this one.
  void merge(const ZovsNeighbourHull& other);
  ZovsNeighbourHull seenBy(const ZovsDemandI* d) const;
  // Every candidate starts at the latest at v (ends at the earliest at v).
  void lowerStartMax(std::int64_t v);
  void raiseEndMin(std::int64_t v);
  bool isEmpty() const { return lo[0] == Empty; }
};

// The neighbour data of one demand: its type variables and bounds.
class ZovsDemandTransitionData {
public:
  ZovsDemandTransitionData(ZovsDemandI* demand, std::int64_t absentType);
  ZovsDemandI* getDemand() const { return demand_; }
  ZovKSRIntVarI* getNextTypeVar() const { return nextTypeVar_; }
  ZovKSRIntVarI* getPrevTypeVar() const { return prevTypeVar_; }
  ZovKSRIntVarI* getTypeVar(bool previous) const { return previous ? prevTypeVar_ : nextTypeVar_; }
  std::int64_t getAbsentType() const { return absentType_; }
  std::int64_t getEdgeType() const { return absentType_ + 1; }
  // The variable is created once (from the values, or from the range when values is null).
  ZovKSRIntVarI* makeTypeVar(bool previous, const std::int64_t* values, std::int64_t n, std::int64_t lo,
                             std::int64_t hi);
  ZovsTransitionBoundI* getBound(std::int32_t kind);
  ZovsTransitionBoundI* findBound(std::int32_t kind) const { return bounds_ ? bounds_[kind] : nullptr; }
  const ZovRevPtrStack& getBounds(bool previous) const { return previous ? prevBounds_ : nextBounds_; }
  bool hasBounds() const { return bounds_ != nullptr; }
  // The type values and variables, then the bounds of the next kinds and of the previous kinds.
  void display(std::ostream& os) const;

  // --- the rules of the transition constraint (previous: the mirror on the previous neighbour)
  void attachDemons(ZovsPrecGraphTransitionCtI* constraint);
  bool allCompatible(bool previous, const ZovsNeighbourHull& hull) const;
  void restrictFromRecord(bool previous, const ZovsNeighbourHull& hull);
  void restrictOneSide(bool previous, const ZovsNeighbourHull& hull);
  void restrictNeighbour(bool previous, ZovsIntervalVarI* n);
  void restrictNeighbourOneSide(bool previous, ZovsIntervalVarI* n);
  void propagateFromOwnInterval();
  // S may be the next (previous) neighbour; both: and this one S's previous (next) neighbour.
  bool accepts(bool previous, const ZovsDemandI* s, bool both) const;
  bool isEdgeByTypes(bool previous) const;
  bool isAbsentByTypes() const;
  bool isPresentByTypes() const;
  void removeType(bool previous, std::int64_t t, bool force);
  void setType(bool previous, std::int64_t t, bool fixed);
  void restrictTypes(bool previous, std::int64_t a, std::int64_t b);
  void setHasNeighbour(bool previous);
  void setPresent();
  void setAbsent();
  // Narrows the bounds of the side from the candidates' hull, through the relations between start,
  // end, size and length.
  void propagateBounds(bool previous, const ZovsNeighbourHull& hull, bool graphOnly);
  // Whether the demand can still be last (previous: first) in the graph's order.
  bool canBeEdge(bool previous) const;

private:
  ZovsDemandI* demand_;
  ZovKSRIntVarI* nextTypeVar_ = nullptr;
  ZovKSRIntVarI* prevTypeVar_ = nullptr;
  std::int64_t absentType_;
  ZovsTransitionBoundI** bounds_ = nullptr;
  ZovRevPtrStack nextBounds_;
  ZovRevPtrStack prevBounds_;
};

// The data of a demand, made at first use.
ZovsDemandTransitionData* ZovsGetTransitionData(ZovsDemandI* demand);

// The demons by which the neighbour data wakes the transition constraint.
class ZovsBoundExprRangeDemonI final : public ZovKSRDemonI {
public:
  ZovsBoundExprRangeDemonI(ZovManagerI* m, ZovsPrecGraphTransitionCtI* c, ZovsTransitionBoundI* b)
      : ZovKSRDemonI(m), constraint_(c), bound_(b) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovsPrecGraphTransitionCtI* constraint_;
  ZovsTransitionBoundI* bound_;
};
class ZovsBoundExprStatusDemonI final : public ZovKSRDemonI {
public:
  ZovsBoundExprStatusDemonI(ZovManagerI* m, ZovsPrecGraphTransitionCtI* c, ZovsTransitionBoundI* b)
      : ZovKSRDemonI(m), constraint_(c), bound_(b) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovsPrecGraphTransitionCtI* constraint_;
  ZovsTransitionBoundI* bound_;
};
template <bool Previous>
class ZovsPossibleTypesDemonI final : public ZovKSRDemonI {
public:
  ZovsPossibleTypesDemonI(ZovManagerI* m, ZovsPrecGraphTransitionCtI* c, ZovsDemandI* d)
      : ZovKSRDemonI(m), constraint_(c), demand_(d) {}
  void propagate() override;
  void display(std::ostream& os) const override;

private:
  ZovsPrecGraphTransitionCtI* constraint_;
  ZovsDemandI* demand_;
};
using ZovsPossibleNextTypesDemonI = ZovsPossibleTypesDemonI<false>;
using ZovsPossiblePrevTypesDemonI = ZovsPossibleTypesDemonI<true>;
