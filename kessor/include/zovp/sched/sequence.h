// Interval sequence variables and the constraints on them. A sequence orders a fixed set of
// intervals of one scheduler through a resource of its own: every interval gets one demand of
// value 1 on it, and the demands are the nodes of the resource's precedence graph. The sequence is
// the interface through which constraints, solutions and searches read and change that order. The
// no-overlap constraint turns the resource into a unary one with transition times; first, last,
// previous and before fix part of the order once, when they are added.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/functions.h"

class ZovsSchedulerI;
class ZovsResourceI;
class ZovsIntervalVarI;
class ZovTransitionMatrixI;
class ZovsTransitionTimeI;
struct ZovKSRObjectName;

class ZovsSequenceI {
public:
  // The type domain: the two special values (smallest type - 2 and - 1), then every distinct type
  // in increasing order.
  struct TypeDomain {
    std::int64_t size;
    const std::int64_t* values;
  };

  ZovsSequenceI(ZovsSchedulerI* scheduler, std::int64_t count, bool internal);

  // --- building (conversion)
  void setInterval(std::int64_t index, ZovsIntervalVarI* interval, std::int64_t arrayType, std::int64_t type);
  // 0 and 1 ask for the precedence graph, 2 and 3 for its stronger mode; other values do nothing.
  void setInferenceLevel(int level);
  void closeIntervalSet();
  void setName(const char* text);
  const char* getName() const;
  // Several lines: a line per interval of the order, ranked-first chain, unranked, ranked-last chain.
  void display(std::ostream& os) const;
  void setInternal(bool internal) { internal_ = internal ? 1 : 0; }

  // --- reading
  ZovsSchedulerI* getScheduler() const { return scheduler_; }
  ZovManagerI* getManager() const;
  ZovsResourceI* getResource() const { return resource_; }
  std::int64_t getCount() const { return count_; }
  ZovsIntervalVarI* getInterval(std::int64_t i) const { return intervals_[i]; }
  ZovsIntervalVarI* const* getIntervals() const { return intervals_; }
  const std::int64_t* getTypes() const { return types_; }
  // The array type of a position (its own position when the sequence has no types).
  std::int64_t getPositionType(std::int64_t i) const { return types_ ? types_[i] : i; }
  std::int64_t getMinType() const { return minType_; }
  std::int64_t getMaxType() const { return maxType_; }
  bool isFixed() const { return fixed_ != 0; }
  bool isInternal() const { return internal_ != 0; }
  // Something beside the times reads the order: an ordering constraint, a neighbour expression or
  // a same-sequence constraint. Intervals the times alone leave unordered may then not be ordered
  // at will.
  void noteOrderRead() { orderRead_ = 1; }
  bool isOrderRead() const { return orderRead_ != 0; }
  // A neighbour expression reads the order, which the times of every interval of the sequence
  // decide: it may rule out a time of any of them without pushing that interval on.
  void noteTimesReadOfEvery() const;
  // The user has no handle on the sequence (it was made for a no-overlap over intervals): a
  // solution shows its intervals' times and presences but not their order. A sequence is taken to
  // be seen until the solver marks it.
  void setUnseen(bool unseen) { unseen_ = unseen ? 1 : 0; }
  bool isUnseen() const { return unseen_ != 0; }
  // The interval's demand, or null when the interval is not in the sequence.
  ZovsDemandI* getNode(const ZovsIntervalVarI* interval) const;
  // The fixed first (last) interval; null while the graph is neither full nor closed, or unfixed.
  ZovsIntervalVarI* getFirst() const;
  ZovsIntervalVarI* getLast() const;
  // The first (last) interval of a whole order: the fixed one, or, where the search closed the
  // order without fixing it (ranked from the other end, the rest chained by their times), the end
  // of the chain of direct successors once every member's presence is fixed and that chain holds
  // every present member; null otherwise.
  ZovsIntervalVarI* getOrderFirst() const;
  ZovsIntervalVarI* getOrderLast() const;
  // The fixed direct successor (predecessor); null when none is known.
  ZovsIntervalVarI* getNext(const ZovsIntervalVarI* interval) const;
  ZovsIntervalVarI* getPrev(const ZovsIntervalVarI* interval) const;
  TypeDomain getTypeDomain();

  // --- neighbour expressions (conversion): the type, start, end, size or length of the next or
  // previous interval, edge when there is none, absent when the interval is absent
  ZovKSRIntExpI* makeTypeOfNext(ZovsIntervalVarI* interval, std::int64_t edge, std::int64_t absent);
  ZovKSRIntExpI* makeTypeOfPrev(ZovsIntervalVarI* interval, std::int64_t edge, std::int64_t absent);
  // Kinds 0 to 3 start, end, size and length of the next interval, 4 to 7 of the previous one.
  ZovKSRIntExpI* makeTransitionExpr(std::int32_t kind, ZovsIntervalVarI* interval, std::int64_t edge,
                                    std::int64_t absent);
  // The level of reasoning on them: 2 medium, 3 extended (the solver's inference-level reading).
  void setExpressionInferenceLevel(int level) { expressionLevel_ = level; }
  int getExpressionInferenceLevel() const { return static_cast<int>(expressionLevel_); }

  // --- order changes (through the precedence graph)
  // prev null: next is first; next null: prev is last.
  void setNext(ZovsIntervalVarI* prev, ZovsIntervalVarI* next);
  void setNodeNext(ZovsDemandI* prev, ZovsDemandI* next);
  void setBefore(ZovsIntervalVarI* a, ZovsIntervalVarI* b);
  void setNodeBefore(ZovsDemandI* a, ZovsDemandI* b);
  // end(a) + distance(a, b) <= start(b), the distance of the direct (or any-successor) transition.
  void addTransitionArc(ZovsIntervalVarI* a, ZovsIntervalVarI* b, bool direct);
  void addNextArcs(ZovsIntervalVarI* prev, ZovsIntervalVarI* next);

  // --- set-up and search
  void computeTypeIndices();
  void markFixed();

  // --- same-sequence grouping
  ZovsSequenceI* getRepresentative() const { return representative_; }
  void setRepresentative(ZovsSequenceI* s) { representative_ = s; }
  void* getGroupLink() const { return groupLink_; }
  void setGroupLink(void* link) { groupLink_ = link; }
  ZovRevPtrStack& getSameSequenceRecords() { return sameSequenceRecords_; }
  std::uint64_t getVisitMarks() const { return visitMarks_; }
  void setVisitMarks(std::uint64_t marks) { visitMarks_ = marks; }
  // The grouping may reorder the positions once, when the scheduler closes.
  void replacePositions(ZovsIntervalVarI** intervals, std::int64_t* types);

private:
  // The end of the whole chain of direct successors (predecessors when `forward` is false).
  ZovsIntervalVarI* endOfWholeChain(bool forward) const;
  struct NodeEntry {
    const ZovsIntervalVarI* interval;
    ZovsDemandI* demand;
    NodeEntry* next;
  };
  std::uint64_t bucketOf(const ZovsIntervalVarI* interval) const;
  void insertNode(const ZovsIntervalVarI* interval, ZovsDemandI* demand);
  // Asks for the precedence graph, so that its constraint exists.
  void requireGraph();
  bool isGraphOnly() const;
  ZovsDemandI* demandOf(const ZovsIntervalVarI* interval) const;
  ZovKSRIntExpI* makeNeighbourType(bool previous, ZovsIntervalVarI* interval, std::int64_t edge, std::int64_t absent);
  ZovsIntervalVarI* intervalOf(const ZovsDemandI* demand) const;

  ZovKSRObjectName* name_ = nullptr;
  ZovsSchedulerI* scheduler_;
  std::int64_t count_;
  ZovsIntervalVarI** intervals_;
  std::int64_t* types_ = nullptr;
  NodeEntry** buckets_;
  std::int64_t bucketCount_ = 17;
  std::int64_t nodeCount_ = 0;
  ZovsResourceI* resource_;
  std::int64_t minType_ = INT64_MAX;
  std::int64_t maxType_ = -INT64_MAX;
  std::int64_t fixed_ = 0;
  std::int64_t orderRead_ = 0;
  std::int64_t unseen_ = 0;
  std::int64_t internal_;
  TypeDomain* typeDomain_ = nullptr;
  ZovsSequenceI* representative_ = nullptr;
  void* groupLink_ = nullptr;
  ZovRevPtrStack sameSequenceRecords_;
  std::uint64_t visitMarks_ = 0;
  std::int64_t expressionLevel_ = 2;
};

// The constraints of a sequence: they may not stand inside a meta-constraint.
class ZovsSequenceConstraintBaseI : public ZovKSRConstraintI {
public:
  ZovsSequenceConstraintBaseI(ZovManagerI* manager, ZovsSequenceI* sequence, const char* metaPostText,
                              KivInt metaPostLine, const char* oppositeText, KivInt oppositeLine)
      : ZovKSRConstraintI(manager),
        sequence_(sequence),
        metaPostText_(metaPostText),
        oppositeText_(oppositeText),
        metaPostLine_(metaPostLine),
        oppositeLine_(oppositeLine) {}
  void post() override {}
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  ZovsSequenceI* getSequence() const { return sequence_; }

protected:
  ZovsSequenceI* sequence_;

private:
  const char* metaPostText_;
  const char* oppositeText_;
  KivInt metaPostLine_;
  KivInt oppositeLine_;
};

// Makes the sequence's resource a no-overlap resource with its transition times; propagates
// nothing itself.
class ZovsNoOverlapI : public ZovsSequenceConstraintBaseI {
public:
  ZovsNoOverlapI(ZovsSchedulerI* scheduler, ZovsSequenceI* sequence, ZovTransitionMatrixI* direct,
                 ZovTransitionMatrixI* anySuccessor);
  void propagate() override {}
};

// a before b in the sequence, not necessarily directly.
class ZovsSequenceBeforeConstraintI : public ZovsSequenceConstraintBaseI {
public:
  ZovsSequenceBeforeConstraintI(ZovsSchedulerI* scheduler, ZovsSequenceI* sequence, ZovsIntervalVarI* before,
                                ZovsIntervalVarI* after);
  void propagate() override;
  ZovsIntervalVarI* getBefore() const { return before_; }
  ZovsIntervalVarI* getAfter() const { return after_; }

private:
  ZovsIntervalVarI* before_;
  ZovsIntervalVarI* after_;
};

// next directly after prev; prev null: next is first; next null: prev is last.
class ZovsSequenceNextConstraintI : public ZovsSequenceConstraintBaseI {
public:
  ZovsSequenceNextConstraintI(ZovsSchedulerI* scheduler, ZovsSequenceI* sequence, ZovsIntervalVarI* prev,
                              ZovsIntervalVarI* next);
  void propagate() override;
  ZovsIntervalVarI* getPrev() const { return prev_; }
  ZovsIntervalVarI* getNext() const { return next_; }

private:
  ZovsIntervalVarI* prev_;
  ZovsIntervalVarI* next_;
};

// The catalog's forms: first (null, a), last (a, null), previous (a, b) and before (a, b).
ZovKSRConstraintI* ZovsMakeFirst(ZovsSequenceI* sequence, ZovsIntervalVarI* a);
ZovKSRConstraintI* ZovsMakeLast(ZovsSequenceI* sequence, ZovsIntervalVarI* a);
ZovKSRConstraintI* ZovsMakePrevious(ZovsSequenceI* sequence, ZovsIntervalVarI* a, ZovsIntervalVarI* b);
ZovKSRConstraintI* ZovsMakeBefore(ZovsSequenceI* sequence, ZovsIntervalVarI* a, ZovsIntervalVarI* b);
