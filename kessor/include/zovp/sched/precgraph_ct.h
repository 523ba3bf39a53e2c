// The precedence-graph constraint of a resource: it owns the resource's precedence graph during
// search, keeps it in step with the presence of the contribution intervals, replays the precedence
// requests made before the graph existed, turns temporal arcs and time windows into precedences,
// and carries the ranking operations of search and the read-only queries of the graph. The
// automatic-ranking constraint chains zero-length intervals fixed at one common time.
#pragma once

#include <cstdint>

#include "zovp/sched/precgraph.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sched_exceptions.h"

class ZovsTransitionTimeI;

class ZovsPrecGraphCtI;

// A ranking operation called while the resource has no graph (before search).
class KivNoPGException : public KivEngineException {
public:
  KivNoPGException(const char* function, const char* method, KivInt line);
  KivNoPGException(const KivNoPGException& other) = default;
  ~KivNoPGException() override;
  void print(std::ostream& os) const override;
  void raise() const override;
  const char* getDetail() const { return detail_; }
  const char* getFunctionName() const { return function_; }

private:
  const char* detail_;
  const char* function_;
};

// A precedence request made before the graph exists: kind 1 precedence, 6 direct successor; a null
// demand stands for the start (from) or the end (to) node.
struct ZovsPGJobI {
  virtual ~ZovsPGJobI();
  std::int64_t kind;
  ZovsDemandI* from;
  ZovsDemandI* to;
  ZovsPGJobI(std::int64_t k, ZovsDemandI* a, ZovsDemandI* b) : kind(k), from(a), to(b) {}
};

class ZovsPrecGraphCtI : public ZovsResourcePushedGlobalConstraintI {
public:
  ZovsPrecGraphCtI(ZovsResourceI* resource, bool fullGraph, bool graphOnly);
  ~ZovsPrecGraphCtI() override;
  const char* getName() const override { return "Precedence Graph Constraint"; }
  void post() override;
  void onDemandSetClosed() override;
  void onDemandAdded(ZovsDemandI* d) override;
  void onConstDemandAdded(ZovsConstDemandI*) override {}
  void onDemandIntervalChanged(ZovsDemandI* d) override;
  void onDemandPresenceFixed(ZovsDemandI* d) override;
  void onDemandValueChanged(ZovsDemandI* d) override;
  void onDemandChanged(ZovsDemandI*) override {}
  void onHook11(ZovsDemandI*) override {}
  void onHook12(ZovsDemandI*) override {}
  void propagate() override;

  // --- set-up
  void switchToFullGraph();
  void setGraphOnly(bool value);
  bool isGraphOnly() const { return graphOnly_.getValue() != 0; }
  bool isFullGraph() const { return fullGraph_.getValue() != 0; }
  bool hasDirectDistances() const { return directDistances_ != 0; }
  bool isTriangleUnsafe() const { return triangleUnsafe_ != 0; }
  ZovsPrecGraphI* getGraph() const { return graph_; }
  // The demand of a node (null for the sentinels and for nodes without a demand).
  ZovsDemandI* getNodeDemand(std::int64_t node) const;
  std::int64_t getJobCount() const { return jobs_.size(); }
  // Called by the graph's contribution demon: presence follows the node's contribution status.
  void contributionChanged(std::int64_t node);

  // --- precedence requests, before or during search
  void addPrecedence(ZovsDemandI* a, ZovsDemandI* b);
  void setNext(ZovsDemandI* a, ZovsDemandI* b);
  void setFirst(ZovsDemandI* b);
  void setLast(ZovsDemandI* a);

  // --- ranking operations (search only)
  void rankFirst(ZovsDemandI* d, ZovsDemandI* after = nullptr);
  void rankNotFirst(ZovsDemandI* d, ZovsDemandI* after = nullptr);
  void rankNotLast(ZovsDemandI* d, ZovsDemandI* before = nullptr);
  void rankFirstInDecision(ZovsDemandI* d, std::int64_t position, std::int32_t origin);
  void rankNotFirstInDecision(ZovsDemandI* d, std::int64_t position, std::int32_t origin);
  void rankLastInDecision(ZovsDemandI* d, std::int64_t position, std::int32_t origin);
  void rankNotLastInDecision(ZovsDemandI* d, std::int64_t position, std::int32_t origin);
  void setNotSetup(ZovsDemandI* d);
  void setNotTeardown(ZovsDemandI* d);
  void setToContribute(ZovsDemandI* d);
  void setToNotContribute(ZovsDemandI* d);

  // --- queries
  ZovsDemandI* getLastRankedFirstDemand() const;
  bool isSequenceComplete() const;
  bool isFirst(const ZovsDemandI* d) const;
  bool isLast(const ZovsDemandI* d) const;
  bool isKnownBefore(const ZovsDemandI* a, const ZovsDemandI* b) const;
  void capFirstChainEnds(std::int64_t t);
  void raiseLastChainStarts(std::int64_t t);
  // A node's position: its rank when ranked first, minus its rank when ranked last, else 0.
  std::int64_t positionOf(std::int64_t node) const;
  std::int64_t nextFreeFirstPosition() const { return graph_->getNextFrontRank(); }
  std::int64_t nextFreeLastPosition() const { return graph_->getNextBackRank(); }
  // The node that rankFirst places after: the last ranked-first node (the start node when none).
  std::int64_t lastRankedFirstNode() const;
  std::int64_t firstRankedLastNode() const;

  struct Side;

  // --- time bounds along the graph
  // p before q with delay: q starts after p's end, p ends before q's start (each when the other is
  // present).
  void propagateArc(std::int64_t p, std::int64_t q, std::int64_t delay);
  // v is d's start maximum (end minimum): every known predecessor ends by v minus its distance to d
  // (every known successor starts at v plus d's distance to it).
  void propagateToPredecessors(std::int64_t v, ZovsDemandI* d);
  void propagateToSuccessors(std::int64_t v, ZovsDemandI* d);
  // The bounds of the neighbours of a ranked-first (ranked-last) d along its chain, without the
  // excluded demand as a candidate neighbour.
  void propagateFirstChainFrom(ZovsDemandI* d, ZovsDemandI* excluded);
  void propagateLastChainFrom(ZovsDemandI* d, ZovsDemandI* excluded);
  // The chains' new parts since the ranking demons last ran.
  void propagateFirstChain();
  void propagateLastChain();
  // Bounds from the possible direct neighbours of d.
  std::int64_t earliestStartAfterFirstChain(ZovsDemandI* d) const;
  std::int64_t earliestStartInFirstChain(ZovsDemandI* d, ZovsDemandI* excluded) const;
  std::int64_t earliestStartFrom(std::int64_t node, ZovsDemandI* d, ZovsDemandI* excluded) const;
  std::int64_t earliestStartInLastChain(ZovsDemandI* d, ZovsDemandI* excluded) const;
  std::int64_t earliestStartFromLastChain(std::int64_t node, ZovsDemandI* d, ZovsDemandI* excluded) const;
  std::int64_t latestEndBeforeLastChain(ZovsDemandI* d) const;
  std::int64_t latestEndInFirstChain(ZovsDemandI* d, ZovsDemandI* excluded) const;
  std::int64_t latestEndFrom(std::int64_t node, ZovsDemandI* d, ZovsDemandI* excluded) const;
  std::int64_t latestEndInLastChain(ZovsDemandI* d, ZovsDemandI* excluded) const;
  std::int64_t latestEndFromLastChain(std::int64_t node, ZovsDemandI* d, ZovsDemandI* excluded) const;
  // Distances between the demands of two nodes (0 for the start and end nodes or without a
  // distance object).
  std::int64_t directDistance(std::int64_t a, std::int64_t b) const;
  std::int64_t generalDistance(std::int64_t a, std::int64_t b) const;
  // Bodies of the graph demons.
  void onRankedNotContributing(std::int64_t node);
  void onNewLightPredecessor(std::int64_t node);
  void onNewLightSuccessor(std::int64_t node);
  void onNextSet(std::int64_t node);
  void onPrevSet(std::int64_t node);
  void onNewSuccessors(std::int64_t node);

  // --- reasoning on the unranked intervals
  void computePossibleFirsts();
  void computePossibleLasts();
  bool detectFirst();
  void reasonOnUnranked();
  // Keeps the start and the end of every interval that may have length 0 out of the open inside of
  // the sure part of another present interval of the resource.
  void pushOutOfSureParts();
  // The earliest end (latest start) of d as the unranked reasoning sees it.
  std::int64_t earliestEndOf(ZovsDemandI* d) const;
  std::int64_t latestStartOf(ZovsDemandI* d) const;

  // Chain steps: the next later (earlier) node of a ranked chain, NoNode past its end.
  std::int64_t laterFirst(std::int64_t x) const;
  std::int64_t earlierFirst(std::int64_t x) const;
  std::int64_t laterLast(std::int64_t x) const;
  std::int64_t earlierLast(std::int64_t x) const;
  bool contributes(std::int64_t x) const { return graph_->node(x)->isPresent(); }

private:
  // Bound setters with the precedence graph's origin code; each tightens only.
  void raiseStartMin(std::int64_t node, std::int64_t v);
  void lowerEndMax(std::int64_t node, std::int64_t v);
  void reasonPlain();
  void reasonWithTransitions();
  // The rule on the chain ends: the ranked-first chain back to its latest contributing node ends by
  // endBound, the ranked-last chain up to its earliest contributing node starts at startBound.
  void capChainEnds(std::int64_t endBound, std::int64_t startBound);
  void propagateFirstChainSafe(bool unsafe);
  void propagateLastChainSafe(bool unsafe);
  void arcsFromUnrankedAndFirstChain(std::int64_t x, bool allFirstChain);
  void arcsToUnrankedAndLastChain(std::int64_t x, bool allLastChain);
  const ZovsTransitionTimeI* anyTransition() const;
  const ZovsTransitionTimeI* directTransition() const;

  void decide(const Side& side, ZovsDemandI* d, std::int64_t position, std::int32_t origin);
  void refute(const Side& side, ZovsDemandI* d, std::int64_t position, std::int32_t origin);
  void requireGraph(const char* function, const char* method) const;
  void request(std::int64_t kind, ZovsDemandI* a, ZovsDemandI* b);
  std::int64_t nodeOf(const ZovsDemandI* d, std::int64_t sentinel) const;
  void createGraph();
  void registerDemons();
  void postTemporalPrecedences(ZovsDemandI* d, bool bothDirections);
  void postBoundPrecedences(ZovsDemandI* d);
  bool isContributionDemand(const ZovsDemandI* d) const;
  ZovManagerI* manager() const;
  void makeAbsent(ZovsDemandI* d, std::int32_t origin);
  void makePresent(ZovsDemandI* d, std::int32_t origin);

  ZovsPrecGraphI* graph_ = nullptr;
  ZovRevCell graphOnly_;
  std::int64_t directDistances_ = 0;
  ZovRevCell fullGraph_;
  std::int64_t noPairScratch_ = 0;
  std::int64_t triangleUnsafe_ = 1;
  ZovRevPtrStack jobs_;
  ZovRevPtrStack nodeDemands_;
  ZovsPrecGraphEventPool* pool_ = nullptr;
  // Set while the transition form visits the ranked-last chain ends (each visit is charged).
  std::int64_t transitionMeter_ = 0;
};

// The demon that keeps an interval's presence in step with its node's contribution status.
class ZovsPrecGraphContribDemonI : public ZovsPrecGraphDemonI {
public:
  ZovsPrecGraphContribDemonI(ZovManagerI* manager, ZovsPrecGraphCtI* constraint)
      : ZovsPrecGraphDemonI(manager), constraint_(constraint) {}
  void propagate() override { constraint_->contributionChanged(getGraphData()); }

private:
  ZovsPrecGraphCtI* constraint_;
};

// Engine demons that push the precedence-graph constraint.
class ZovsPushPGCtDemonI : public ZovKSRDemonI {
public:
  ZovsPushPGCtDemonI(ZovManagerI* manager, ZovsPrecGraphCtI* constraint, const char* text)
      : ZovKSRDemonI(manager), constraint_(constraint), text_(text) {}
  void propagate() override { constraint_->push(); }
  void display(std::ostream& os) const override;

private:
  ZovsPrecGraphCtI* constraint_;
  const char* text_;
};

// A graph demon running one body of the constraint on the node that woke it.
template <void (ZovsPrecGraphCtI::*Body)(std::int64_t)>
class ZovsPrecGraphCtNodeDemonI : public ZovsPrecGraphDemonI {
public:
  ZovsPrecGraphCtNodeDemonI(ZovManagerI* manager, ZovsPrecGraphCtI* constraint)
      : ZovsPrecGraphDemonI(manager), constraint_(constraint) {}
  void propagate() override { (constraint_->*Body)(getEventNode()); }

private:
  ZovsPrecGraphCtI* constraint_;
};
using ZovsPrecGraphNotContribCallBackI = ZovsPrecGraphCtNodeDemonI<&ZovsPrecGraphCtI::onRankedNotContributing>;
using ZovsPrecGraphNewLightPredecessorDemonI = ZovsPrecGraphCtNodeDemonI<&ZovsPrecGraphCtI::onNewLightPredecessor>;
using ZovsPrecGraphNewLightSuccessorDemonI = ZovsPrecGraphCtNodeDemonI<&ZovsPrecGraphCtI::onNewLightSuccessor>;
using ZovsPrecGraphNextDemonI = ZovsPrecGraphCtNodeDemonI<&ZovsPrecGraphCtI::onNextSet>;
using ZovsPrecGraphPrevDemonI = ZovsPrecGraphCtNodeDemonI<&ZovsPrecGraphCtI::onPrevSet>;
using ZovsPrecGraphSuccDemonI = ZovsPrecGraphCtNodeDemonI<&ZovsPrecGraphCtI::onNewSuccessors>;

// An engine demon running one body of the constraint; it displays as its name or its class text.
class ZovsPrecGraphCtEngineDemonI : public ZovKSRDemonI {
public:
  using Body = void (*)(ZovsPrecGraphCtI* constraint);
  ZovsPrecGraphCtEngineDemonI(ZovManagerI* manager, ZovsPrecGraphCtI* constraint, Body body, const char* text)
      : ZovKSRDemonI(manager), constraint_(constraint), body_(body), text_(text) {}
  void propagate() override { body_(constraint_); }
  void display(std::ostream& os) const override;

private:
  ZovsPrecGraphCtI* constraint_;
  Body body_;
  const char* text_;
};

// Tells the sequence of a resource whose graph is fully ranked that its order may be complete; the
// sequences install it (without one, nothing is told).
using ZovsSequenceOrderHook = void (*)(ZovsResourceI* resource);
void ZovsSetSequenceOrderHook(ZovsSequenceOrderHook hook);
void ZovsNoteSequenceOrderComplete(ZovsResourceI* resource);

// Whether the solver of a manager is replaying a stored solution. Without a query installed, the
// manager's solver answers through the kernel's solver interface; a test installs one to stand in
// for it.
using ZovsReplayQuery = bool (*)(ZovManagerI* manager);
void ZovsSetReplayQuery(ZovsReplayQuery query);
ZovsReplayQuery ZovsGetReplayQuery();

// Chains zero-length intervals fixed at one common time that could all come next (or last).
class ZovsPrecGraphAutoRankCtI : public ZovsResourcePushedGlobalConstraintI {
public:
  explicit ZovsPrecGraphAutoRankCtI(ZovsResourceI* resource);
  ~ZovsPrecGraphAutoRankCtI() override;
  const char* getName() const override { return "Precedence Graph Auto Rank Constraint"; }
  void post() override;
  void onDemandSetClosed() override { push(); }
  void onDemandAdded(ZovsDemandI*) override {}
  void onDemandIntervalChanged(ZovsDemandI* d) override;
  void onDemandPresenceFixed(ZovsDemandI*) override {}
  void onDemandValueChanged(ZovsDemandI*) override {}
  void onDemandChanged(ZovsDemandI*) override {}
  void onHook11(ZovsDemandI*) override {}
  void onHook12(ZovsDemandI*) override {}
  void propagate() override;
  bool isOff() const { return (flags_ & SwitchedOff) != 0; }

private:
  bool chains(bool firsts);
  ZovsPrecGraphCtI* precGraphCt_;
};

// --- iterators over a resource's graph; each yields node indices

// Advances along the chain's following links (towards the end node) until the end node.
struct ZovsPrecGraphNodeIterator {
  const ZovsPrecGraphI* graph = nullptr;
  std::int64_t current = ZovsPrecGraphI::NoNode;
  std::int64_t end = ZovsPrecGraphI::NoNode;
  const ZovsPrecGraphCtI* constraint = nullptr;
  // Direction: 1 along following links, -1 along preceding links.
  int direction = 1;
  bool ok() const { return current != end && current != ZovsPrecGraphI::NoNode; }
  void next();
  ZovsDemandI* demand() const { return constraint->getNodeDemand(current); }

  // The unranked nodes.
  static ZovsPrecGraphNodeIterator init(ZovsResourceI* resource);
  static ZovsPrecGraphNodeIterator initPossibleFirsts(ZovsResourceI* resource);
  static ZovsPrecGraphNodeIterator initNewRankedFirst(ZovsResourceI* resource);
  static ZovsPrecGraphNodeIterator initNewRankedLast(ZovsResourceI* resource);
  static ZovsPrecGraphNodeIterator initFirstChain(ZovsResourceI* resource, bool backwards);
  static ZovsPrecGraphNodeIterator initLastChain(ZovsResourceI* resource, bool forwards);
};

// The neighbours of a demand's node in the dense graph, never the start or the end node: kind 3 the
// explicit predecessors, 4 the explicit successors, 5 the unrelated nodes, 6 both predecessor lists,
// 7 both successor lists.
struct ZovsPrecGraphNeighbourIterator {
  const ZovsPrecGraphRow* row = nullptr;
  std::int64_t current = static_cast<std::int64_t>(ZovsPrecGraphRow::None);
  std::int64_t second = static_cast<std::int64_t>(ZovsPrecGraphRow::None);
  bool ok() const { return current != static_cast<std::int64_t>(ZovsPrecGraphRow::None); }
  void init(ZovsResourceI* resource, const ZovsDemandI* demand, int kind);
  std::int64_t next();

private:
  void skipSentinels();
};

// --- the graph accessors of resources and demands

ZovsPrecGraphCtI* ZovsPrecGraphCtOf(const ZovsResourceI* resource);
std::int64_t ZovsGetGraphCounter(const ZovsResourceI* resource);
ZovsDemandI* ZovsGetLastContributingFirstDemand(const ZovsResourceI* resource);
ZovsDemandI* ZovsGetFirstContributingLastDemand(const ZovsResourceI* resource);
ZovsDemandI* ZovsGetFirstDemand(const ZovsResourceI* resource);
ZovsDemandI* ZovsGetLastDemand(const ZovsResourceI* resource);
bool ZovsIsFullyRanked(const ZovsResourceI* resource);
bool ZovsIsSequenceComplete(const ZovsResourceI* resource);
std::int64_t ZovsGetRankingSlack(const ZovsResourceI* resource);
ZovsPrecGraphGlobalDemon* ZovsGetPrecGraphDemons(ZovsResourceI* resource);
void ZovsAddRankFirstDemon(ZovsResourceI* resource, ZovKSRDemonI* demon);
void ZovsAddRankLastDemon(ZovsResourceI* resource, ZovKSRDemonI* demon);

ZovsDemandI* ZovsGetNextDemand(const ZovsDemandI* d);
ZovsDemandI* ZovsGetPrevDemand(const ZovsDemandI* d);
std::int64_t ZovsGetSignedRank(const ZovsDemandI* d);
bool ZovsIsPossiblyFirst(const ZovsDemandI* d);
bool ZovsIsPossiblyLast(const ZovsDemandI* d);
bool ZovsIsRankedFirst(const ZovsDemandI* d);
bool ZovsIsRankedLast(const ZovsDemandI* d);
bool ZovsIsRanked(const ZovsDemandI* d);
bool ZovsCanBeFirst(const ZovsDemandI* d);
bool ZovsCanBeLast(const ZovsDemandI* d);
bool ZovsIsRankingDecided(const ZovsDemandI* d);
// Whether nothing outside the search tells two orders of the resource's intervals apart: every
// sequence on it is unseen by the user and read by no constraint, and no transition distance lies
// between its intervals. False for a resource without sequence.
bool ZovsIsOrderUnseen(const ZovsResourceI* resource);
void ZovsSetNextDemand(ZovsDemandI* d, ZovsDemandI* e);
void ZovsAddDemandPrecedence(ZovsDemandI* d, ZovsDemandI* e);
void ZovsSetDemandFirst(ZovsDemandI* d);
void ZovsSetDemandLast(ZovsDemandI* d);
void ZovsSetDemandNotSetup(ZovsDemandI* d);
void ZovsSetDemandNotTeardown(ZovsDemandI* d);

// The builders that the resource calls to make its precedence-graph and automatic-ranking
// constraints (the first of its builder table).
ZovsResourceGlobalConstraintI* ZovsBuildPrecGraphCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                    bool full);
ZovsResourceGlobalConstraintI* ZovsBuildAutoRankCt(ZovsResourceI* resource, ZovsResourceGlobalConstraintI* existing,
                                                   bool full);

// --- the interval sequence iterator

// A starting interval whose node does not pass the test of the iterator's type.
class KivsSequenceIteratorBadStatus : public KivEngineException {
public:
  KivsSequenceIteratorBadStatus(const char* detail, const ZovsIntervalVarI* interval, const char* file,
                                const char* method, KivInt line)
      : KivEngineException("Engine exception", file, method, line), detail_(detail), interval_(interval) {}
  KivsSequenceIteratorBadStatus(const KivsSequenceIteratorBadStatus&) = default;
  ~KivsSequenceIteratorBadStatus() override;
  void print(std::ostream& os) const override;
  void raise() const override;
  const char* getDetail() const { return detail_; }
  const ZovsIntervalVarI* getInterval() const { return interval_; }

private:
  const char* detail_;
  const ZovsIntervalVarI* interval_;
};

// The engine handle of an interval sequence, read through the resource that orders it: its
// precedence graph and the demand (and so the interval) of each graph node.
class ZovIntervalSequenceVar {
public:
  explicit ZovIntervalSequenceVar(ZovsResourceI* resource = nullptr) : resource_(resource) {}
  ZovsResourceI* getResource() const { return resource_; }

  // Types: 0 ranked first (in sequence order), 1 ranked last (from the end towards the front),
  // 2 unranked, 3 possible first, 4 possible last; from a starting interval or from the type's
  // first node.
  class Iterator {
  public:
    Iterator(const ZovIntervalSequenceVar& sequence, int type, const ZovsIntervalVarI* interval = nullptr);
    bool ok() const { return current_ != stop_ && current_ != ZovsPrecGraphI::NoNode; }
    ZovsIntervalVarI* operator*() const;
    Iterator& operator++();

  private:
    const ZovsPrecGraphCtI* constraint_ = nullptr;
    const ZovsPrecGraphI* graph_ = nullptr;
    std::int64_t current_ = ZovsPrecGraphI::NoNode;
    std::int64_t first_ = ZovsPrecGraphI::NoNode;
    std::int64_t stop_ = ZovsPrecGraphI::NoNode;
  };

private:
  ZovsResourceI* resource_;
};
