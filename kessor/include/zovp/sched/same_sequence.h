// Same-sequence constraints between two sequences of one scheduler. A strict record (sameSequence)
// gives corresponding intervals one presence and one order; a common-subsequence record
// (sameCommonSubsequence) orders alike only the pairs whose two intervals are both present. The
// records are grouped once, when the scheduler initialises: strict records join their sequences into
// groups with one representative whose positions the others take; common-subsequence records whose
// mapping is total with equal presences become strict, the others subsequence constraints.
#pragma once

#include <cstdint>

#include "zovp/kernel/constraint.h"

class ZovsSchedulerI;
class ZovsSequenceI;
class ZovsIntervalVarI;
class ZovsDemandI;
class ZovsPrecGraphI;

class ZovsSameSequenceI {
public:
  ZovsSameSequenceI(ZovsSequenceI* first, ZovsSequenceI* second, bool strict);
  // pairs: array1 in its first n words, array2 in the next n.
  ZovsSameSequenceI(ZovsSequenceI* first, ZovsSequenceI* second, std::int64_t n, ZovsIntervalVarI* const* pairs,
                    bool strict);
  virtual ~ZovsSameSequenceI();

  ZovsSequenceI* getFirst() const { return first_; }
  ZovsSequenceI* getSecond() const { return second_; }
  const std::int64_t* getFirstToSecond() const { return firstToSecond_; }
  const std::int64_t* getSecondToFirst() const { return secondToFirst_; }
  bool isStrict() const { return strict_ != 0; }
  // The position in the second sequence of position i of the first (-1 for none).
  std::int64_t toSecond(std::int64_t i) const { return firstToSecond_ ? firstToSecond_[i] : i; }
  // The intervals of the two sequences as they stood when the record was made (the first
  // sequence's, then the second's): the grouping pass may reorder a sequence that another record
  // names by positions.
  ZovsIntervalVarI* const* getRecordedIntervals() const { return recorded_; }

  // --- the grouping pass
  void linkPresences();
  void addToSequences();
  bool isPromotable() const;
  void promote();
  void rebase();
  void checkCycle();
  void reverse();

private:
  void registerWithScheduler();
  void recordIntervals();
  ZovManagerI* manager() const;
  ZovsSequenceI* first_;
  ZovsSequenceI* second_;
  std::int64_t* firstToSecond_ = nullptr;
  std::int64_t* secondToFirst_ = nullptr;
  std::int64_t strict_;
  ZovsIntervalVarI** recorded_ = nullptr;
};

// The grouping pass of the scheduler's same-sequence records (nothing without records); it posts
// the constraints that keep every sequence of a group in its representative's order (position i of
// one is position i of the other, presences linked), and turns the common-subsequence records left
// into subsequence constraints.
void ZovsGroupSameSequences(ZovsSchedulerI* scheduler);

// The pair of two corresponding intervals of a common-subsequence constraint, with the status of
// their presences (the bits of ZovsSameSubSequenceI::PairStatus) and their nodes in the two graphs.
struct ZovsSameSubSequencePair {
  ZovsIntervalVarI* first;
  ZovsIntervalVarI* second;
  std::int64_t node1;
  std::int64_t node2;
  std::uint64_t status;
};

// The common pairs of two sequences (both intervals present) appear in one order in both. It keeps
// a table of the live pairs by node index in each graph, the common head (the longest matched
// prefix of the two ranked-first chains) and the common tail (of the ranked-last chains); a pair
// whose place contradicts the other sequence's order is made not common, and two common pairs in
// contradicting orders fail. Between a sequence and its group's representative (position i of one
// corresponding to position i of the other, presences linked) it also ranks, in one sequence, the
// next present interval that the other has ranked first (last).
class ZovsSameSubSequenceI final : public ZovKSRConstraintI {
public:
  enum PairStatus : std::uint64_t {
    Common = 1,
    NotCommon = 2,
    CommonIfSecond = 4,  // the second interval's presence alone would make the pair common
    CommonIfFirst = 8,   // the first interval's presence alone would
    DemonAttached = 0x80,
    Settled = 0x100
  };
  ZovsSameSubSequenceI(ZovManagerI* manager, ZovsSameSequenceI* record);
  // The order of a strict group: representative and member, position i to position i.
  ZovsSameSubSequenceI(ZovManagerI* manager, ZovsSequenceI* representative, ZovsSequenceI* member);
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  // The pairs made at set-up (none are kept when fewer than two could be common).
  std::int64_t getPairCount() const { return pairCount_; }
  // The live pair at a node of graph 1 or 2 (side), or null.
  const ZovsSameSubSequencePair* getPair(int side, std::int64_t node) const;
  // The last pair of the common head (front) or tail, or null.
  const ZovsSameSubSequencePair* getCommonEnd(bool front) const;
  // The bits of the backward scans from the sinks: 2 (4) the scan of graph 1 (2) reached the
  // source; 8 (16) graph 1 (2) holds a node without pair that is not absent.
  enum ScanFlags : std::int64_t { Scanned1 = 2, Scanned2 = 4, Unpaired1 = 8, Unpaired2 = 16 };
  std::int64_t getScanFlags() const { return scanFlags_; }
  // The pairs the order checks have compared with another pair, since creation.
  std::int64_t getOrderComparisonCount() const { return orderComparisons_; }
  // The nodes the chain scans, their order checks and the advances of the common head and tail
  // have visited, since creation.
  std::int64_t getScanStepCount() const { return scanSteps_; }

  // --- reactions of the demons
  // A ranked chain of graph side grew (front: the ranked-first one).
  void reactToChain(int side, bool front);
  // The nodes that can be next at the ends of graph side changed.
  void reactToEnds(int side);
  // The presence of node x of graph side changed.
  void reactToNode(int side, std::int64_t x);
  // The presences of a pair's intervals changed.
  void reactToPair(ZovsSameSubSequencePair* pair);

private:
  void evaluate(ZovsSameSubSequencePair* p);
  void removePair(ZovsSameSubSequencePair* p);
  void makeNotCommon(ZovsSameSubSequencePair* p);
  bool isLive(const ZovsSameSubSequencePair* p) const;
  ZovsSameSubSequencePair* livePair(int side, std::int64_t node) const;
  const ZovsPrecGraphI* graphOf(int side) const { return side == 1 ? graph1_ : graph2_; }
  ZovsSameSubSequencePair** tableOf(int side) const { return side == 1 ? pairs1_ : pairs2_; }
  // The node of the common head (tail) in graph side; the source (sink) without one.
  std::int64_t headNode(int side) const;
  std::int64_t tailNode(int side) const;
  void scanFromSink(int side);
  // The pairs of a ranked chain of graph side (front: ranked first), all of it or from where the
  // last scan ended: pairs that cannot be common leave, the others are checked against the other
  // graph's order.
  void scanChain(int side, bool front, bool incremental);
  // P against the pairs placed before (after) it in graph side: a pair that the other graph places
  // after (before) P is made not common when it is not marked common; two common ones fail.
  void checkOrder(int side, ZovsSameSubSequencePair* p, bool before);
  bool resolveConflict(ZovsSameSubSequencePair* p, ZovsSameSubSequencePair* q);
  void advance(bool front);
  void mirrorNext(bool front, const std::int64_t* at);
  // P common, with its ranked bits in graph side, unranked in the other graph: the pairs that follow
  // (precede) it in graph side cannot be the next ranked first (last) in the other one. Without P,
  // the pairs of graph side's ranked-last (ranked-first) chain up to the common tail (head).
  void filter(int side, ZovsSameSubSequencePair* p, bool front, bool rankedFirst, bool rankedLast);
  // Past the common head (tail) of the other graph, its first common pair that graph side has not
  // placed at that end, or the candidates for that end of the other graph, filter graph side.
  void filterNotSequenced(int side, bool front);
  ZovsSequenceI* first_;
  ZovsSequenceI* second_;
  const std::int64_t* firstToSecond_;
  ZovsIntervalVarI* const* recorded_;  // the intervals by the positions of the map, or null
  bool strictOrder_;
  const ZovsPrecGraphI* graph1_ = nullptr;
  const ZovsPrecGraphI* graph2_ = nullptr;
  ZovsSameSubSequencePair** pairs1_ = nullptr;
  ZovsSameSubSequencePair** pairs2_ = nullptr;
  ZovsSameSubSequencePair* list_ = nullptr;  // every pair made, in node order of graph 1
  std::int64_t pairCount_ = 0;
  ZovsSameSubSequencePair* head_ = nullptr;
  ZovsSameSubSequencePair* tail_ = nullptr;
  std::int64_t tableSize1_ = 0;  // entries of pairs1_; pairs2_ follows them
  std::int64_t scanFlags_ = 0;
  std::int64_t orderComparisons_ = 0;
  std::int64_t scanSteps_ = 0;
};
