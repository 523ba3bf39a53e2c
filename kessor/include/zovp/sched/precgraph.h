// The precedence graph of one sequence: a node per interval between a start and an end sentinel,
// kept on one chain cut into six classes (ranked first, four unranked classes, ranked last), with
// direct next and previous links, per-node arc lists (sparse form) or a full relation matrix with
// its transitive closure (dense form). Changes arrive as events that the graph applies when the
// engine runs it; what changed reaches the demons of its global demon record through two kinds of
// event handlers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/kernel/kernel_tables.h"

class ZovAllocator;
class ZovsPrecGraphI;
class ZovsPrecGraphDemonI;

// --- events

struct ZovsPrecGraphEvent {
  std::int32_t kind;
  std::int64_t first;
  std::int64_t second;
  ZovsPrecGraphEvent* following;
};

// Free list of event records shared by the graphs of one scheduler; records are recycled, never
// freed one by one.
class ZovsPrecGraphEventPool {
public:
  void init(ZovManagerI* manager);
  ZovsPrecGraphEvent* take();
  // Returns the chain from first to last (linked by their following fields).
  void giveBack(ZovsPrecGraphEvent* first, ZovsPrecGraphEvent* last);
  std::int64_t getCreatedCount() const { return created_; }

private:
  ZovAllocator* allocator_ = nullptr;
  ZovsPrecGraphEvent* free_ = nullptr;
  std::int64_t created_ = 0;
};

// --- global demon record

// The demon lists of one sequence, one per kind of change of its graph.
class ZovsPrecGraphGlobalDemon {
public:
  enum List : int {
    NodesAdded = 0,        // graph flag 8
    GraphClosed,           // graph flag 16
    RankedFirst,           // run at once: a node ranked first with notification
    RankedLast,            // run at once
    FrontRanking,          // graph flag 2
    BackRanking,           // graph flag 4
    PossibleEnds,          // graph flag 32: possible firsts or lasts changed
    Presence,              // run at once: a node becomes present or absent
    NodeStatus,            // node flag 1
    PossibleNexts,         // node flag 32
    PossiblePrevs,         // node flag 64
    NextSet,               // node flag 256
    PrevSet,               // node flag 512
    Successors,            // node flag 8
    Predecessors,          // node flag 16
    ExplicitSuccessors,    // node flag 2
    ExplicitPredecessors,  // node flag 4
    CyclePartners,         // node flag 128
    ListCount
  };

  // A zeroed record on the manager heap.
  static ZovsPrecGraphGlobalDemon* make(ZovManagerI* manager);
  void requestNextTracking(ZovManagerI* manager);
  bool isNextTrackingRequested() const { return nextTracking_ != 0; }
  ZovsPrecGraphI* getGraph() const { return graph_; }
  void setGraph(ZovsPrecGraphI* graph) { graph_ = graph; }
  const ZovDemonList& getList(int list) const { return lists_[list]; }
  // Any engine demon, without binding.
  void addToList(ZovManagerI* manager, int list, ZovKSRDemonI* demon);
  // A graph demon, bound to this record first (error 33 when it serves another record).
  void addGraphDemon(ZovManagerI* manager, int list, ZovsPrecGraphDemonI* demon);
  // For each list, the demons of the matching null-terminated array that it does not hold yet.
  void mergeDemons(ZovManagerI* manager, ZovKSRDemonI* const* const* lists);
  // Every demon of the other record's lists joins this one's.
  void mergeRecord(ZovManagerI* manager, const ZovsPrecGraphGlobalDemon* other);
  void wake(int list) const;

  // The registration operations of the watching constraints.
  void addDemon(ZovManagerI* m, ZovsPrecGraphDemonI* d) { addGraphDemon(m, NodeStatus, d); }
  void addContributionCallback(ZovManagerI* m, ZovsPrecGraphDemonI* d) { addGraphDemon(m, Presence, d); }
  void addSuccessorDemon(ZovManagerI* m, ZovsPrecGraphDemonI* d) { addGraphDemon(m, ExplicitSuccessors, d); }
  void addNewLightSuccessorDemon(ZovManagerI* m, ZovsPrecGraphDemonI* d) { addGraphDemon(m, Successors, d); }
  void addNewLightPredecessorDemon(ZovManagerI* m, ZovsPrecGraphDemonI* d) { addGraphDemon(m, Predecessors, d); }
  void addNextDemon(ZovManagerI* m, ZovsPrecGraphDemonI* d);
  void addPrevDemon(ZovManagerI* m, ZovsPrecGraphDemonI* d);
  void enqueueFirst(ZovManagerI* m, ZovKSRDemonI* d) { addToList(m, FrontRanking, d); }
  void enqueueSecond(ZovManagerI* m, ZovKSRDemonI* d) { addToList(m, BackRanking, d); }
  void addPossibleFirstsCallback(ZovManagerI* m, ZovKSRDemonI* d) { addToList(m, RankedFirst, d); }
  void addPossibleLastsCallback(ZovManagerI* m, ZovKSRDemonI* d) { addToList(m, RankedLast, d); }
  void addUnrankedDemon(ZovManagerI* m, ZovKSRDemonI* d) { addToList(m, PossibleEnds, d); }

private:
  std::int64_t nextTracking_;
  ZovsPrecGraphI* graph_;
  ZovDemonList lists_[ListCount];
};

// Base of the demons that constraints register with a global demon record.
class ZovsPrecGraphDemonI : public ZovKSRDemonI {
public:
  explicit ZovsPrecGraphDemonI(ZovManagerI* manager) : ZovKSRDemonI(manager) {}
  ~ZovsPrecGraphDemonI() override;
  void propagate() override {}
  // Binds the demon to a record: error 33 when it is bound to another one.
  void attach(ZovsPrecGraphGlobalDemon* record);
  ZovsPrecGraphGlobalDemon* getRecord() const { return record_; }
  // The node whose handler (or presence change) woke the demon.
  std::int64_t getGraphData() const;
  std::int64_t getEventNode() const { return getGraphData(); }

private:
  ZovsPrecGraphGlobalDemon* record_ = nullptr;
};

// --- event handlers

// Shared part of the two handlers: a reversible flag word (bits 0-9 pending flags, 0x400 queued,
// bits 16-23 priority).
class ZovsPrecGraphHandlerBaseI : public ZovKSRConstraintI {
public:
  static constexpr std::uint64_t Queued = 0x400;
  ZovsPrecGraphHandlerBaseI(ZovManagerI* manager, ZovsPrecGraphI* graph, ZovsPrecGraphGlobalDemon* record);
  void post() override {}
  void addFlags(std::uint64_t flags);
  std::uint64_t getFlags() const { return flags_.value; }
  int getHandlerPriority() const { return static_cast<int>((flags_.value >> 16) & 0xff); }
  void setHandlerPriority(int p);
  ZovsPrecGraphGlobalDemon* getRecord() const { return record_; }

protected:
  void clearFlags();
  ZovsPrecGraphI* graph_;
  ZovRevCell flags_;
  ZovsPrecGraphGlobalDemon* record_;
};

class ZovsPrecGraphEventsHandlerI : public ZovsPrecGraphHandlerBaseI {
public:
  using ZovsPrecGraphHandlerBaseI::ZovsPrecGraphHandlerBaseI;
  ~ZovsPrecGraphEventsHandlerI() override;
  void propagate() override;
  std::int64_t getSeenNodeCount() const { return seenNodes_; }
  void setSeenNodeCount(std::int64_t n) { seenNodes_ = n; }

private:
  std::int64_t seenNodes_ = 0;
};

class ZovsPrecGraphNodeEventsHandlerI : public ZovsPrecGraphHandlerBaseI {
public:
  ZovsPrecGraphNodeEventsHandlerI(ZovManagerI* manager, ZovsPrecGraphI* graph, ZovsPrecGraphGlobalDemon* record,
                                  std::int64_t node)
      : ZovsPrecGraphHandlerBaseI(manager, graph, record), node_(node) {}
  ~ZovsPrecGraphNodeEventsHandlerI() override;
  void propagate() override;
  std::int64_t getNode() const { return node_; }

private:
  std::int64_t node_;
};

// --- nodes and rows

// A reversible list of node indices (prepend unless present).
struct ZovsPrecGraphList {
  struct Cell {
    std::int64_t node;
    Cell* next;
  };
  Cell* head;
  bool contains(std::int64_t node) const;
  // False when the index was there already.
  bool add(ZovManagerI* manager, std::int64_t node);
  bool empty() const { return head == nullptr; }
};

struct ZovsPrecGraphNode {
  enum Status : std::uint64_t {
    RankMask = 0xffffffffULL,
    NotFirst = 1ULL << 32,
    NotLast = 1ULL << 33,
    RankedFirst = 1ULL << 34,
    RankedLast = 1ULL << 35,
    Absent = 1ULL << 36,
    Present = 1ULL << 37,
    // Exempt: counts as ranked, so that the possible-first and possible-last bookkeeping, the
    // rankings along links and the edge finders leave the node alone; no operation of the graph
    // sets it.
    Exempt = 1ULL << 38
  };
  std::uint64_t stamp;
  std::uint64_t status;
  std::uint64_t link;  // low half: following node on the chain; high half: preceding node
  ZovRevCell next;
  ZovRevCell prev;
  ZovRevCell position;
  ZovsPrecGraphNodeEventsHandlerI* handler;
  ZovsPrecGraphList declaredNexts;
  ZovsPrecGraphList declaredPrevs;
  ZovsPrecGraphList successors;
  ZovsPrecGraphList predecessors;

  std::int64_t rank() const { return static_cast<std::int64_t>(status & RankMask); }
  bool isPresent() const { return (status & Present) != 0; }
  bool isAbsent() const { return (status & Absent) != 0; }
  bool isRankedFirst() const { return (status & RankedFirst) != 0; }
  bool isRankedLast() const { return (status & RankedLast) != 0; }
  bool isRanked() const { return (status & (RankedFirst | RankedLast | Exempt)) != 0; }
  bool canBeFirst() const { return (status & NotFirst) == 0; }
  bool canBeLast() const { return (status & NotLast) == 0; }
  // Front rank r, back rank -r, 0 unranked.
  std::int64_t signedRank() const { return isRankedFirst() ? rank() : -rank(); }
  std::int64_t following() const;
  std::int64_t preceding() const;
};

// One row of the dense relation: an entry per column, kept in six lists by relation kind.
class ZovsPrecGraphRow {
public:
  static constexpr std::uint64_t None = 0x1fffffff;
  static constexpr std::uint64_t NotNext = 1ULL << 58;
  static constexpr std::uint64_t NotPrev = 1ULL << 59;
  static constexpr std::uint64_t Before = 1ULL << 60;  // the column precedes the row's node
  static constexpr std::uint64_t After = 1ULL << 61;   // the column follows the row's node
  static constexpr std::uint64_t Explicit = 1ULL << 62;
  static constexpr std::uint64_t Declared = 1ULL << 63;
  // A removed entry (its column is absent): no list, no relation. The explicit bit marks it, as no
  // unrelated entry carries it: the bare link word would read as the only entry of a list.
  static constexpr std::uint64_t Removed = 0x43ffffffffffffffULL;
  enum ListKind : int {
    Unrelated = 0,
    ExplicitSuccessors,
    ImpliedSuccessors,
    ExplicitPredecessors,
    ImpliedPredecessors,
    CyclePartners,
    ListKindCount,
    NoList = -1
  };
  enum SnapshotKind : int { SnapExplicitSucc = 0, SnapExplicitPred, SnapImpliedSucc, SnapImpliedPred, SnapCycle };
  enum FlagKind : int { DeclaredNext = 0, DeclaredPrev, ForbiddenNext, ForbiddenPrev };
  struct Slot {
    std::uint64_t word;
    std::uint64_t stamp;
  };

  ZovsPrecGraphRow(ZovManagerI* manager, ZovsPrecGraphNode* node, std::int64_t self, std::int64_t n,
                   std::int64_t capacity);
  std::uint64_t entry(std::int64_t y) const { return slots_[y].word; }
  static int listOf(std::uint64_t word);
  int listOfColumn(std::int64_t y) const { return slots_[y].word == Removed ? NoList : listOf(slots_[y].word); }
  bool follows(std::int64_t y) const { return (slots_[y].word & After) != 0 && slots_[y].word != Removed; }
  bool precedes(std::int64_t y) const { return (slots_[y].word & Before) != 0 && slots_[y].word != Removed; }
  bool isRelated(std::int64_t y) const { return follows(y) || precedes(y); }
  bool isCyclePartner(std::int64_t y) const { return listOfColumn(y) == CyclePartners; }
  bool isExplicitSuccessor(std::int64_t y) const { return listOfColumn(y) == ExplicitSuccessors; }
  bool isDeclared(std::int64_t y) const { return slots_[y].word != Removed && (slots_[y].word & Declared) != 0; }
  bool isNextForbidden(std::int64_t y) const { return slots_[y].word != Removed && (slots_[y].word & NotNext) != 0; }
  bool isPrevForbidden(std::int64_t y) const { return slots_[y].word != Removed && (slots_[y].word & NotPrev) != 0; }
  std::int64_t head(int list) const { return heads_[list].getValue(); }
  std::int64_t snapshot(int kind) const { return snapshots_[kind].getValue(); }
  std::int64_t nextInList(std::int64_t y) const { return static_cast<std::int64_t>(slots_[y].word & None); }
  bool flag(int kind) const { return flags_[kind].getValue() != 0; }
  void setFlag(int kind, bool on) { flags_[kind].setValue(manager_, on ? 1 : 0); }
  ZovsPrecGraphNode* getNode() const { return node_; }
  std::int64_t getSelf() const { return self_; }
  std::int64_t listSize(int list) const;

  void markSuccessor(std::int64_t y);
  void markPredecessor(std::int64_t y);
  void markImpliedSuccessor(std::int64_t y);
  void markImpliedPredecessor(std::int64_t y);
  void demote(std::int64_t y);
  void markDeclared(std::int64_t y);
  void clearDeclared(std::int64_t y);
  void forbidNext(std::int64_t y);
  void forbidPrev(std::int64_t y);
  void remove(std::int64_t y);
  void clear();
  void extend(std::int64_t n, std::int64_t k);
  void grow(std::int64_t n, std::int64_t capacity);
  void takeSnapshot(int kind);
  void takeAllSnapshots();

private:
  void setWord(std::int64_t y, std::uint64_t w);
  void unlink(std::int64_t y);
  void insertFront(std::int64_t y, int list, std::uint64_t relationBits);
  // Moves y to the list of the new relation bits (keeping bits 58, 59 and 63).
  void moveTo(std::int64_t y, std::uint64_t relationBits);
  ZovsPrecGraphNode* node_;
  ZovManagerI* manager_;
  Slot* slots_;
  std::int64_t self_;
  ZovRevCell heads_[ListKindCount];
  ZovRevCell snapshots_[5];
  ZovRevCell flags_[4];
};

// Walk over the explicit successors of a dense node.
struct ZovsPrecGraphNodeRef {
  const ZovsPrecGraphRow* row;
  std::int64_t current;
  void init(const ZovsPrecGraphI* graph, std::int64_t i);
  bool ok() const { return current != static_cast<std::int64_t>(ZovsPrecGraphRow::None); }
  void next() { current = row->nextInList(current); }
};

// --- the graph

class ZovsPrecGraphI : public ZovKSRConstraintI {
public:
  using Node = ZovsPrecGraphNode;
  using Row = ZovsPrecGraphRow;
  static constexpr std::int64_t NoNode = 0xffffffffLL;
  static constexpr std::int64_t StartNode = 0;
  static constexpr std::int64_t EndNode = 1;
  enum GraphFlags : std::uint64_t { FrontChanged = 2, BackChanged = 4, NodesAdded = 8, Closed = 16, EndsChanged = 32 };
  enum NodeFlags : std::uint64_t {
    StatusChanged = 1,
    ExplicitSuccs = 2,
    ExplicitPreds = 4,
    Succs = 8,
    Preds = 16,
    PossibleNexts = 32,
    PossiblePrevs = 64,
    Cycles = 128,
    NextSet = 256,
    PrevSet = 512
  };

  ZovsPrecGraphI(ZovManagerI* manager, std::int64_t n, ZovsPrecGraphEventPool* pool, bool nodesOptional, bool closed,
                 ZovsPrecGraphGlobalDemon* globalDemon, std::int64_t ownerWord, bool dense);
  ~ZovsPrecGraphI() override;
  void post() override;
  void propagate() override;
  void display(std::ostream& os) const override;
  int getPriority() const override { return static_cast<int>(ownPriority_.getValue()); }

  // --- construction and set-up
  void addNodes(std::int64_t k);
  void close();
  void switchToDense();
  void enableFull() { switchToDense(); }
  void setHandlerPriority(int p);
  void setNodeHandlersPriority(int p) { setHandlerPriority(p); }
  void setOwnPriority(int p) { ownPriority_.setValue(manager_, p); }
  void mergeDemons(ZovKSRDemonI* const* const* lists);
  void mergeGlobalDemon(ZovsPrecGraphGlobalDemon* record);
  void setPropagationEnabled(bool on) { propagationEnabled_.setValue(manager_, on ? 1 : 0); }
  void enablePropagation();
  void setNextTracking() { nextTracking_.setValue(manager_, 1); }

  // --- events
  void notifyEvent(std::int32_t kind, std::int64_t first, std::int64_t second);
  void postNextEvent(std::int64_t x, std::int64_t y);
  void postAbsentEvent(std::int64_t x) { notifyEvent(8, x, NoNode); }
  void setNotContributing(std::int64_t x) { notifyEvent(8, x, NoNode); }
  void setNextNodes(std::int64_t x, std::int64_t y) { postNextEvent(x, y); }
  void dropPendingEvents();
  std::int64_t getPendingEventCount() const;
  std::int64_t getNextLinkCount() const { return nextLinks_; }
  void addGraphFlags(std::uint64_t flags);
  void addNodeFlags(std::int64_t node, std::uint64_t flags);
  void signalGlobal(std::uint64_t flags) { addGraphFlags(flags); }
  void signalNode(std::int64_t node, std::uint64_t flags) { addNodeFlags(node, flags); }

  // --- structure operations
  void rank(std::int64_t x, std::int64_t r, bool notify);
  void setNext(std::int64_t x, std::int64_t y);
  void setPrev(std::int64_t y, std::int64_t x);
  void setNextLink(std::int64_t x, std::int64_t y) { setNext(x, y); }
  void setPrevLink(std::int64_t y, std::int64_t x) { setPrev(y, x); }
  void markNotPossibleFirst(std::int64_t x);
  void markNotPossibleLast(std::int64_t x);
  void markPossibleFirst(std::int64_t x);
  void markPossibleLast(std::int64_t x);
  void makePossibleFirst(std::int64_t x) { markPossibleFirst(x); }
  void makePossibleLast(std::int64_t x) { markPossibleLast(x); }
  void setPresent(std::int64_t x);
  void setAbsent(std::int64_t x);
  // The handlers called directly by the disjunctive reasoning.
  void notFirstSparse(std::int64_t x, std::int64_t s);
  void notLastSparse(std::int64_t x, std::int64_t s);

  // --- queries
  ZovManagerI* getManagerI() const { return manager_; }
  ZovsPrecGraphGlobalDemon* getGlobalDemon() const { return record_; }
  ZovsPrecGraphEventsHandlerI* getEventsHandler() const { return eventsHandler_; }
  Node* node(std::int64_t i) const { return nodes_[i]; }
  Row* row(std::int64_t i) const { return rows_[i]; }
  std::int64_t getNodeCount() const { return count_.getValue(); }
  std::int64_t getCapacity() const { return capacity_.getValue(); }
  std::int64_t getPresentCount() const { return presentCount_.getValue(); }
  std::int64_t getPossibleFirstCount() const { return possibleFirsts_.getValue(); }
  std::int64_t getPossibleLastCount() const { return possibleLasts_.getValue(); }
  std::int64_t getHead(int c) const { return heads_[c].getValue(); }
  std::int64_t getNextFrontRank() const { return nextFrontRank_.getValue(); }
  std::int64_t getNextBackRank() const { return nextBackRank_.getValue(); }
  // The rank counter: one more for every ranking since creation (2 at creation).
  std::int64_t getRankCounter() const { return nextFrontRank_.getValue() - nextBackRank_.getValue() - 2; }
  std::int64_t getFirstRankedFirst() const { return firstRankedFirst_.getValue(); }
  std::int64_t getFirstRankedLast() const { return firstRankedLast_.getValue(); }
  std::int64_t getLastPresentRankedFirst() const { return lastPresentFirst_.getValue(); }
  std::int64_t getLastPresentRankedLast() const { return lastPresentLast_.getValue(); }
  std::int64_t getFirstPresentRankedFirst() const { return firstPresentFirst_.getValue(); }
  std::int64_t getFirstPresentRankedLast() const { return firstPresentLast_.getValue(); }
  std::int64_t getSeenHead0() const { return seenH0_.getValue(); }
  std::int64_t getSeenHead5() const { return seenH5_.getValue(); }
  void setSeenHead0(std::int64_t v) { seenH0_.setValue(manager_, v); }
  void setSeenHead5(std::int64_t v) { seenH5_.setValue(manager_, v); }
  std::int64_t getOwnerIndex(int i) const { return ownerIndices_[i].getValue(); }
  void setOwnerIndex(int i, std::int64_t v) { ownerIndices_[i].setValue(manager_, v); }
  std::int64_t getOwnerWord() const { return ownerWord_.getValue(); }
  std::int64_t getCurrentNode() const { return currentNode_; }
  void setCurrentNode(std::int64_t x) { currentNode_ = x; }
  bool isClosed() const { return closed_.getValue() != 0; }
  bool isDense() const { return dense_.getValue() != 0; }
  bool isFull() const { return isDense(); }
  bool isNextTracking() const { return nextTracking_.getValue() != 0; }
  bool isPropagationEnabled() const { return propagationEnabled_.getValue() != 0; }
  bool areNodesOptional() const { return optional_.getValue() != 0; }
  bool isComplete() const;
  // Whether x, ranked at the other end, already sits where ranking it at this end would put it:
  // it ends its chain and no unranked node is left between the two chains.
  bool holdsEndFromOtherSide(bool front, std::int64_t x) const;
  bool isFullyRanked() const { return isComplete(); }
  bool isPossibleNext(std::int64_t x, std::int64_t y) const;
  bool canBeNext(std::int64_t x, std::int64_t y) const { return isPossibleNext(x, y); }
  std::int64_t endOfNextChain(std::int64_t x) const;
  std::int64_t startOfPrevChain(std::int64_t y) const;
  bool hasDeclaredNext(std::int64_t x) const;
  bool hasDeclaredPrev(std::int64_t x) const;
  bool hasDirectSuccessor(std::int64_t x) const { return nodes_[x]->next.getValue() >= 0; }
  bool hasDirectPredecessor(std::int64_t x) const { return nodes_[x]->prev.getValue() >= 0; }
  bool allPredecessorsRankedFirst(std::int64_t x) const;
  bool allSuccessorsRankedLast(std::int64_t x) const;
  bool hasOnlyRankedFirstPredecessors(std::int64_t x) const { return allPredecessorsRankedFirst(x); }
  bool hasOnlyRankedLastSuccessors(std::int64_t x) const { return allSuccessorsRankedLast(x); }
  bool isRankedBefore(std::int64_t y, std::int64_t x) const;
  // Dense: every explicit predecessor (successor) and cycle partner of x has no unrelated node.
  bool hasOnlySaturatedPredecessors(std::int64_t x) const;
  bool hasOnlySaturatedSuccessors(std::int64_t x) const;
  // Whether y is known to follow x: the dense relation, or the sparse arc lists and ranks.
  bool isKnownBefore(std::int64_t x, std::int64_t y) const;
  // The class of a node on the chain (0 to 5), -1 when absent.
  int classOf(std::int64_t x) const;

private:
  friend class ZovsPrecGraphNodeEventsHandlerI;
  friend class ZovsPrecGraphEventsHandlerI;
  using Handler = void (ZovsPrecGraphI::*)(std::int64_t, std::int64_t);
  static const Handler SparseHandlers[15];
  static const Handler DenseHandlers[15];

  std::int64_t get(const ZovRevCell& c) const { return c.getValue(); }
  void set(ZovRevCell& c, std::int64_t v) { c.setValue(manager_, v); }
  void saveNode(Node* x);
  void setStatus(std::int64_t x, std::uint64_t status);
  Node* makeNode(std::int64_t i);
  Row* makeRow(std::int64_t i);
  void setFollowing(std::int64_t x, std::int64_t f);
  void setPreceding(std::int64_t x, std::int64_t p);
  void unlink(std::int64_t x);
  void markEnd(std::int64_t x, std::uint64_t bit, bool possible);
  void insertIntoClass(std::int64_t x, int c);
  void moveToClass(std::int64_t x, int c);
  static int classOfStatus(std::uint64_t status);
  [[noreturn]] void fail();
  // A node that must be absent: the branch fails when it is present, else an absence event.
  void mustBeAbsent(std::int64_t x);
  void cycleRule(std::int64_t x, std::int64_t y);
  void wakeList(int list) const;
  void dispatch(ZovsPrecGraphEvent* event);
  void flagNode(std::int64_t x, std::uint64_t flags);

  // --- sparse
  void recomputeSparse();
  void batchStep();
  void recompute(std::int64_t, std::int64_t);
  void addArcSparse(std::int64_t x, std::int64_t y);
  void rankFirstSparseEvent(std::int64_t x, std::int64_t s) { rankFirstSparse(x, s, true); }
  void rankLastSparseEvent(std::int64_t x, std::int64_t s) { rankLastSparse(x, s, true); }
  void rankFirstSparse(std::int64_t x, std::int64_t s, bool propagate);
  void rankEndSparse(bool front, std::int64_t x, std::int64_t s, bool propagate);
  void linkPair(std::int64_t p, std::int64_t q);
  void rankLastSparse(std::int64_t x, std::int64_t s, bool propagate);
  void setNextSparseEvent(std::int64_t x, std::int64_t y) { setNextSparse(x, y, true); }
  void setNextSparse(std::int64_t x, std::int64_t y, bool propagate);
  void closeGap(std::int64_t x, std::int64_t y, bool propagate);
  void presentSparse(std::int64_t x, std::int64_t);
  bool presentNeighbours(bool before, std::int64_t x);
  void absentSparse(std::int64_t x, std::int64_t);
  void ignoreEvent(std::int64_t, std::int64_t) {}
  void reopenAfterRank(std::int64_t x, bool front);
  void notEndSparse(bool front, std::int64_t x, std::int64_t s);
  void notPossibleFirstFrom(std::int64_t y);
  void notPossibleLastFrom(std::int64_t x);
  void flagRankedFirstFromLastPresent(std::uint64_t flags);
  void flagRankedLastFromHead(std::uint64_t flags);
  void flagUnranked(std::uint64_t flags);

  // --- dense
  void recomputeDense();
  void checkNexts(std::int64_t x);
  void checkPrevs(std::int64_t x);
  void checkForcedFirst();
  void checkForcedLast();
  void checkLinks(bool nexts, std::int64_t x);
  void checkForced(bool front);
  void relate(std::int64_t x, std::int64_t y, bool explicitRelation);
  void addArcClosed(std::int64_t x, std::int64_t y);
  void implyArc(std::int64_t x, std::int64_t y);
  // Whether z is met on the walk of links (next links when forward, else prev links) from `from`
  // to `to`, the end that endOfNextChain (startOfPrevChain) gives.
  bool onLinkChain(bool forward, std::int64_t from, std::int64_t to, std::int64_t z) const;
  void linkNext(std::int64_t x, std::int64_t y);
  void linkPrev(std::int64_t x, std::int64_t y);
  void rankFirstChain(std::int64_t x);
  void rankLastChain(std::int64_t x);
  void rankChain(bool front, std::int64_t x);
  void removeFromRows(std::int64_t x);
  void nextPropagation(std::int64_t x);
  void prevPropagation(std::int64_t y);
  void denseRecomputeEvent(std::int64_t, std::int64_t);
  void addArcDense(std::int64_t x, std::int64_t y);
  void rankFirstDense(std::int64_t x, std::int64_t s);
  void rankEndDense(bool front, std::int64_t x, std::int64_t s);
  void notEndDense(bool front, std::int64_t x, std::int64_t s);
  void rankLastDense(std::int64_t x, std::int64_t s);
  void notFirstDense(std::int64_t x, std::int64_t s);
  void notLastDense(std::int64_t x, std::int64_t s);
  void setNextDense(std::int64_t x, std::int64_t y);
  void presentDense(std::int64_t x, std::int64_t);
  void absentDense(std::int64_t x, std::int64_t);
  void forbidNextDense(std::int64_t x, std::int64_t y);
  void presentMarked(std::int64_t x, std::int64_t);
  void absentPlain(std::int64_t x, std::int64_t);
  void addMarkedArc(std::int64_t x, std::int64_t y);
  void addMarkedClosure(std::int64_t x, std::int64_t y);
  void addMarkedClosureBoth(std::int64_t x, std::int64_t y);
  void implyArcWithCause(std::int64_t x, std::int64_t y, std::int64_t c, bool marked);
  void addMarkedExplicitArc(std::int64_t x, std::int64_t y);
  void addCauseArc(std::int64_t x, std::int64_t y);
  // Nodes of a row's lists, collected first: the lists change while they are walked.
  std::int64_t collect(std::int64_t x, std::initializer_list<int> lists, std::int64_t* out) const;
  // Level by caller: 0-1 closure and sparse marks, 2 link propagation, 3 links, 4 chain ranking,
  // 5 forced checks, 6 ranking handlers, 7 the chain of links of a node being ranked.
  std::int64_t* scratch(int level);

  ZovManagerI* manager_;
  std::uint64_t failStampSeen_;
  ZovsPrecGraphEvent* pendingHead_ = nullptr;
  ZovsPrecGraphEvent* pendingTail_ = nullptr;
  ZovsPrecGraphEventPool* pool_;
  ZovsPrecGraphEvent* current_ = nullptr;
  ZovRevCell propagationEnabled_;
  ZovRevCell ownPriority_;
  ZovRevCell handlerPriority_;
  std::int64_t nextLinks_ = 0;
  double batchRatio_ = 0.1;
  ZovRevCell optional_;
  ZovRevCell ownerWord_;
  ZovRevCell closed_;
  ZovRevCell dense_;
  ZovRevCell nextTracking_;
  ZovRevCell capacity_;
  ZovRevCell count_;
  ZovRevCell presentCount_;
  Node** nodes_ = nullptr;
  Row** rows_ = nullptr;
  ZovRevCell heads_[6];
  ZovRevCell firstRankedFirst_;
  ZovRevCell firstRankedLast_;
  ZovRevCell ownerIndices_[4];
  ZovRevCell lastPresentFirst_;
  ZovRevCell lastPresentLast_;
  ZovRevCell firstPresentFirst_;
  ZovRevCell firstPresentLast_;
  ZovRevCell seenH0_;
  ZovRevCell seenH5_;
  ZovRevCell possibleFirsts_;
  ZovRevCell possibleLasts_;
  ZovRevCell nextFrontRank_;
  ZovRevCell nextBackRank_;
  ZovsPrecGraphEventsHandlerI* eventsHandler_ = nullptr;
  std::int64_t currentNode_ = NoNode;
  ZovsPrecGraphGlobalDemon* record_ = nullptr;
  // Scratch arrays of node indices by nesting level, grown with the capacity; not trailed.
  std::int64_t* scratch_[8] = {};
  std::int64_t scratchSize_ = 0;
};

// The possible nexts (or prevs) of a node, each passing isPossibleNext.
class ZovsPrecGraphNextIterator {
public:
  explicit ZovsPrecGraphNextIterator(const ZovsPrecGraphI* graph) : graph_(graph) {}
  void initNexts(std::int64_t x);
  void initPrevs(std::int64_t y);
  bool atEnd() const { return position_ >= count_; }
  std::int64_t current() const { return candidates_[position_]; }
  void next() { ++position_; }
  ~ZovsPrecGraphNextIterator();

private:
  void gather(std::int64_t x, bool forward);
  const ZovsPrecGraphI* graph_;
  std::int64_t* candidates_ = nullptr;
  std::int64_t count_ = 0;
  std::int64_t capacity_ = 0;
  std::int64_t position_ = 0;
};
