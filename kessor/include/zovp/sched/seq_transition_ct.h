// The transition constraint of a sequence's precedence graph: it links the neighbour expressions of
// the sequence's intervals (typeOfNext, startOfPrev ...) with the order. From the graph it computes,
// for every interval, the intervals that can still come directly after (before) it and narrows the
// type variable and the bounds to what those candidates allow; from the expressions it tells the
// graph which intervals are absent, present, last or first, and which neighbours are excluded.
#pragma once

#include <cstdint>

#include "zovp/sched/resource.h"
#include "zovp/sched/sequence_exprs.h"

class ZovsPrecGraphCtI;
class ZovRevBitSet;

class ZovsPrecGraphTransitionCtI final : public ZovsResourcePushedGlobalConstraintI {
public:
  // The option flags of the resource: the kinds of neighbour expressions in use.
  enum Options : std::uint64_t { NextTypes = 0x400, PrevTypes = 0x800, NextBounds = 0x1000, PrevBounds = 0x2000 };
  static constexpr std::uint64_t AllOptions = NextTypes | PrevTypes | NextBounds | PrevBounds;

  explicit ZovsPrecGraphTransitionCtI(ZovsResourceI* resource);
  // The set-up: without any option the constraint switches itself off.
  void post() override;
  void onDemandSetClosed() override { push(); }
  void onDemandAdded(ZovsDemandI*) override {}
  void onDemandIntervalChanged(ZovsDemandI* d) override { boundsChanged(d); }
  void onDemandPresenceFixed(ZovsDemandI* d) override;
  void onDemandValueChanged(ZovsDemandI*) override {}
  void onDemandChanged(ZovsDemandI*) override {}
  void onHook10(ZovsDemandI*) override {}
  void onHook11(ZovsDemandI*) override {}
  void onHook12(ZovsDemandI*) override {}
  void propagate() override;

  // Reactions to the neighbour data.
  void pruneByTypes(ZovsDemandI* d, bool previous);
  // The reactions to the graph and to the demands' windows recompute at once the neighbours of the
  // nodes they concern (the node itself and the chain nodes that can have it as a neighbour); the
  // full propagation is queued as well.
  void boundsChanged(ZovsDemandI* d);
  void onNodePresent(std::int64_t x);
  void onNodeAbsent(std::int64_t x);
  void onRankedFirst();
  void onRankedLast();
  // A ranked present x tells its next (previous) bounds about the intervals that can follow
  // (precede) it, walking from x along its chain: the first one is the neighbour when it is present,
  // the others possible neighbours, up to the first present one. Walking out of the ranked-first
  // chain towards the sink (out of the ranked-last chain towards the source) goes on over the
  // unranked nodes and the other chain.
  void linkNextInFirstChain(std::int64_t x);
  void linkPrevInFirstChain(std::int64_t x);
  void linkNextInLastChain(std::int64_t x);
  void linkPrevInLastChain(std::int64_t x);
  void boundRangeChanged(ZovsTransitionBoundI* bound);
  void boundStatusChanged(ZovsTransitionBoundI* bound);

  bool isOff() const { return (flags_ & SwitchedOff) != 0; }
  std::uint64_t getOptions() const { return options_; }
  bool isMedium() const { return medium_ != 0; }
  bool isExtended() const { return extended_ != 0; }
  // The types still possible as a next (previous) of some interval, at the medium level (null
  // otherwise), and the range of those types when no bound of that side is used.
  const ZovRevBitSet* getPossibleTypes(bool previous) const { return possibleTypes_[previous ? 1 : 0]; }
  std::int64_t getTypeRangeMin(bool previous) const { return typeRange_[previous ? 1 : 0][0]; }
  std::int64_t getTypeRangeMax(bool previous) const { return typeRange_[previous ? 1 : 0][1]; }

private:
  struct Candidates;
  ZovsPrecGraphCtI* graphCt() const;
  bool ready() const;
  // The order as three lists of node indices: the ranked-first chain from the source on, the
  // unranked nodes, the ranked-last chain towards the sink.
  void readOrder();
  void clearScratch();
  void collect(std::int64_t x, bool previous);
  void applySupports(std::int64_t x, bool previous, bool prune, bool member);
  void propagateSide(bool previous);
  // Whether the graph records y as x's direct next (previous).
  bool isDirectNeighbour(std::int64_t x, std::int64_t y, bool previous) const;
  // A present unranked x: the nodes the graph records as its direct previous (next) ones take x
  // as their next (previous); its bounds of the side take the nodes recorded as its direct next
  // (previous) ones.
  void updateDirectNeighbours(std::int64_t x, bool previous);
  void tellDirectNeighbours(std::int64_t x, ZovsTransitionBoundI* bound);
  void pruneAtChainEnd(std::int64_t x, bool previous);
  void pruneChainNeighbour(std::int64_t x, bool previous);
  void countTypes(bool previous);
  void boundUnrankedNeighbour(bool previous);
  void linkBounds(std::int64_t x, bool previous);
  void onRanked(bool last);
  void linkAlong(std::int64_t x, bool previous, bool firstChain);
  void linkRanked(std::int64_t x, bool previous);
  bool usesSide(bool previous) const;
  // Recomputes x's neighbours of the side (types, bounds, chain neighbour rules).
  void refresh(std::int64_t x, bool previous);
  // The number of nodes of a chain (ordered from the source side) that lie before x; x may be absent.
  std::int64_t chainSplit(std::int64_t x, bool firstChain) const;
  // The nodes of x's chain that can have x as their neighbour of the side, up to the first present.
  void refreshChainNeighbours(std::int64_t x, bool previous);
  // The same around x's rank on the given chain (x itself may have left it).
  void refreshChainNeighbours(std::int64_t x, bool previous, bool firstChain);
  bool lastCompatible(std::int64_t x, bool previous) const;
  bool isAbsentNode(std::int64_t x) const;
  bool isPresentNode(std::int64_t x) const;
  ZovsDemandI* demandOf(std::int64_t x) const;
  void addCandidate(std::int64_t x);

  ZovsPrecGraphCtI* precGraphCt_ = nullptr;
  std::uint64_t options_ = 0;
  std::int64_t medium_ = 0;
  std::int64_t extended_ = 0;
  std::int64_t minType_ = 0;
  std::int64_t maxType_ = 0;
  // Scratch, rebuilt at every use (sized at set-up).
  std::int64_t capacity_ = 0;
  std::int64_t* firsts_ = nullptr;
  std::int64_t firstCount_ = 0;
  std::int64_t* unranked_ = nullptr;
  std::int64_t unrankedCount_ = 0;
  std::int64_t* lasts_ = nullptr;
  std::int64_t lastCount_ = 0;
  // The candidates' types (sorted on use) and hull; none: the candidates include the sink (source).
  std::int64_t* types_ = nullptr;
  std::int64_t typeCount_ = 0;
  std::int64_t* candidates_ = nullptr;
  std::int64_t candidateCount_ = 0;
  bool none_ = false;
  ZovsNeighbourHull hull_{};
  std::int64_t* sorted_ = nullptr;
  // The boundary: the nodes that can follow the last unranked node (precede the first one).
  std::int64_t* boundary_ = nullptr;
  std::int64_t boundaryCount_ = 0;
  bool boundaryNone_ = false;
  ZovsNeighbourHull boundaryHull_{};
  std::int64_t* values_ = nullptr;
  std::int64_t* counts_ = nullptr;
  ZovRevBitSet* possibleTypes_[2] = {nullptr, nullptr};
  std::int64_t typeRange_[2][2] = {{0, 0}, {0, 0}};
  // The next free rank of the ranked-first (ranked-last) chain when its reaction last ran (trailed).
  std::int64_t rankSeen_[2] = {0, 0};
  // Set (trailed) once the full propagation has read the type variables' own verdicts.
  std::int64_t typesRead_ = 0;
};

// The builder that the resource calls for its transition constraint.
ZovsResourceGlobalConstraintI* ZovsBuildTransitionCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                     bool full);
