// The precedence graph's event pool, its global demon record, the graph demon base and the two
// kinds of event handlers that wake the demon lists.
#include <ostream>

#include "zovp/kernel/manager.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/precgraph.h"

// ---------------------------------------------------------------------------------------------
// Event pool

void ZovsPrecGraphEventPool::init(ZovManagerI* manager) {
  allocator_ = ZovsPersistentAllocator(manager);
  free_ = nullptr;
  created_ = 0;
}

// Reuses the head of the free list before allocating. The event is overwritten either way, so
// nothing from its last use survives. created_ counts allocations alone: take, giveBack, take,
// take leaves it at 2.
ZovsPrecGraphEvent* ZovsPrecGraphEventPool::take() {
  ZovsPrecGraphEvent* e = free_;
  if (e) {
    free_ = e->following;
  } else {
    e = static_cast<ZovsPrecGraphEvent*>(allocator_->allocate(sizeof(ZovsPrecGraphEvent)));
    ++created_;
  }
  *e = ZovsPrecGraphEvent{0, 0xffffffffLL, 0xffffffffLL, nullptr};
  return e;
}

// Splices a whole chain onto the free list in constant time. last must be reachable from first
// through following, since the links between them are not touched; a null first means an empty
// chain.
void ZovsPrecGraphEventPool::giveBack(ZovsPrecGraphEvent* first, ZovsPrecGraphEvent* last) {
  if (!first) return;
  last->following = free_;
  free_ = first;
}

// ---------------------------------------------------------------------------------------------
// Global demon record

ZovsPrecGraphGlobalDemon* ZovsPrecGraphGlobalDemon::make(ZovManagerI* manager) {
  // The record is raw manager memory and no constructor runs on it, so the fields and lists are
  // set by hand.
  auto* record = static_cast<ZovsPrecGraphGlobalDemon*>(manager->alloc(sizeof(ZovsPrecGraphGlobalDemon)));
  record->nextTracking_ = 0;
  record->graph_ = nullptr;
  for (auto& list : record->lists_) list.init();
  return record;
}

// With a graph attached the request goes straight to it. Before that it is remembered in
// nextTracking_, saved first so that backtracking withdraws it; a repeated request saves nothing
// more.
void ZovsPrecGraphGlobalDemon::requestNextTracking(ZovManagerI* manager) {
  if (graph_) {
    graph_->setNextTracking();
  } else if (!nextTracking_) {
    manager->saveValue(&nextTracking_);
    nextTracking_ = 1;
  }
}

void ZovsPrecGraphGlobalDemon::addToList(ZovManagerI* manager, int list, ZovKSRDemonI* demon) {
  lists_[list].add(manager, demon);
}

void ZovsPrecGraphGlobalDemon::addGraphDemon(ZovManagerI* manager, int list, ZovsPrecGraphDemonI* demon) {
  demon->attach(this);
  lists_[list].add(manager, demon);
}

void ZovsPrecGraphGlobalDemon::addNextDemon(ZovManagerI* m, ZovsPrecGraphDemonI* d) {
  addGraphDemon(m, NextSet, d);
  requestNextTracking(m);
}

void ZovsPrecGraphGlobalDemon::addPrevDemon(ZovManagerI* m, ZovsPrecGraphDemonI* d) {
  addGraphDemon(m, PrevSet, d);
  requestNextTracking(m);
}

// lists is null or holds ListCount entries, each of them null or an array of demons ended by a
// null pointer.
void ZovsPrecGraphGlobalDemon::mergeDemons(ZovManagerI* manager, ZovKSRDemonI* const* const* lists) {
  if (!lists) return;
  for (int l = 0; l < ListCount; ++l)
    if (lists[l])
      for (ZovKSRDemonI* const* d = lists[l]; *d; ++d) lists_[l].add(manager, *d);
}

void ZovsPrecGraphGlobalDemon::mergeRecord(ZovManagerI* manager, const ZovsPrecGraphGlobalDemon* other) {
  for (int l = 0; l < ListCount; ++l)
    for (std::int64_t i = 0; i < other->lists_[l].size(); ++i) lists_[l].add(manager, other->lists_[l].begin()[i]);
  if (other->nextTracking_) requestNextTracking(manager);
}

void ZovsPrecGraphGlobalDemon::wake(int list) const {
  // A reference, not a copy, so that the loop sees demons added to this list meanwhile.
  const ZovDemonList& demons = lists_[list];
  // A demon may register others while it runs: the count is read at every step.
  for (std::int64_t i = 0; i < demons.size(); ++i) demons.begin()[i]->run();
}

// ---------------------------------------------------------------------------------------------
// Graph demons

ZovsPrecGraphDemonI::~ZovsPrecGraphDemonI() = default;

// The first record attached stays. Attaching the same one again does nothing, while a different
// one is reported as an error and leaves record_ unchanged.
void ZovsPrecGraphDemonI::attach(ZovsPrecGraphGlobalDemon* record) {
  if (record_ == record) return;
  if (record_) {
    manager_->getErrorReporter()->reportExpr(33, "Scheduler", "Cannot share precedence graph global demon", nullptr);
    return;
  }
  record_ = record;
}

// The current node is set by the node handler just before it wakes its lists. The graph-level
// handler does not set it.
std::int64_t ZovsPrecGraphDemonI::getGraphData() const {
  if (!record_ || !record_->getGraph()) return ZovsPrecGraphI::NoNode;
  return record_->getGraph()->getCurrentNode();
}

// ---------------------------------------------------------------------------------------------
// Event handlers

ZovsPrecGraphHandlerBaseI::ZovsPrecGraphHandlerBaseI(ZovManagerI* manager, ZovsPrecGraphI* graph,
                                                     ZovsPrecGraphGlobalDemon* record)
    : ZovKSRConstraintI(manager), graph_(graph), flags_(ZovRevCell::make(manager, 1 << 16)), record_(record) {}

// Changes gather in one word, so a handler already queued is not pushed again. With priority 1 and
// no changes the word is 0x10000; adding flag 8 makes it 0x10008 before the push.
void ZovsPrecGraphHandlerBaseI::addFlags(std::uint64_t flags) {
  std::uint64_t word = flags_.value;
  if (word & Queued) {
    flags_.setValue(manager_, static_cast<std::int64_t>(word | flags));
    return;
  }
  flags_.setValue(manager_, static_cast<std::int64_t>(word | flags));
  push(getHandlerPriority());
  // Marked queued only when the queue took it (it does not while the manager is in edit mode).
  if (getQueueFlags() & InQueue) flags_.setValue(manager_, static_cast<std::int64_t>(word | flags | Queued));
}

// The priority sits in bits 16 to 23 and the other bits are kept: p = 3 turns 0x10008 into
// 0x30008. Just the low eight bits of p count, so 256 is stored as 0.
void ZovsPrecGraphHandlerBaseI::setHandlerPriority(int p) {
  std::uint64_t word = (flags_.value & ~(0xffULL << 16)) | (static_cast<std::uint64_t>(p & 0xff) << 16);
  flags_.setValue(manager_, static_cast<std::int64_t>(word));
}

void ZovsPrecGraphHandlerBaseI::clearFlags() {
  flags_.setValue(manager_, static_cast<std::int64_t>(flags_.value & (0xffULL << 16)));
}

ZovsPrecGraphEventsHandlerI::~ZovsPrecGraphEventsHandlerI() = default;

namespace {
// Flag and list of each graph-level change, in the order the handler wakes them.
struct FlagList {
  std::uint64_t flag;
  int list;
};
// propagate() relies on these positions: entries 0, 2 and 3 are the ones whose seen markers it
// moves. Reordering the table means changing those indices too.
constexpr FlagList GraphLists[] = {{8, ZovsPrecGraphGlobalDemon::NodesAdded},
                                   {16, ZovsPrecGraphGlobalDemon::GraphClosed},
                                   {2, ZovsPrecGraphGlobalDemon::FrontRanking},
                                   {4, ZovsPrecGraphGlobalDemon::BackRanking},
                                   {32, ZovsPrecGraphGlobalDemon::PossibleEnds}};
constexpr FlagList NodeLists[] = {{1, ZovsPrecGraphGlobalDemon::NodeStatus},
                                  {2, ZovsPrecGraphGlobalDemon::ExplicitSuccessors},
                                  {4, ZovsPrecGraphGlobalDemon::ExplicitPredecessors},
                                  {8, ZovsPrecGraphGlobalDemon::Successors},
                                  {16, ZovsPrecGraphGlobalDemon::Predecessors},
                                  {32, ZovsPrecGraphGlobalDemon::PossibleNexts},
                                  {64, ZovsPrecGraphGlobalDemon::PossiblePrevs},
                                  {256, ZovsPrecGraphGlobalDemon::NextSet},
                                  {512, ZovsPrecGraphGlobalDemon::PrevSet},
                                  {128, ZovsPrecGraphGlobalDemon::CyclePartners}};
// Snapshots refreshed per node flag in a dense graph.
struct FlagSnapshots {
  std::uint64_t flag;
  int first;
  int second;
};
// A second snapshot of -1 means there is none. Flags 8 and 16 cover explicit and implied relations
// together, so they refresh two.
constexpr FlagSnapshots NodeSnapshots[] = {{2, ZovsPrecGraphRow::SnapExplicitSucc, -1},
                                           {4, ZovsPrecGraphRow::SnapExplicitPred, -1},
                                           {8, ZovsPrecGraphRow::SnapExplicitSucc, ZovsPrecGraphRow::SnapImpliedSucc},
                                           {16, ZovsPrecGraphRow::SnapExplicitPred, ZovsPrecGraphRow::SnapImpliedPred},
                                           {128, ZovsPrecGraphRow::SnapCycle, -1}};
int listOfNodeFlag(std::uint64_t flag) {
  for (const FlagList& f : NodeLists)
    if (f.flag == flag) return f.list;
  return ZovsPrecGraphGlobalDemon::NodeStatus;
}
}  // namespace

void ZovsPrecGraphEventsHandlerI::propagate() {
  std::uint64_t flags = flags_.value;
  bool ran[5] = {false, false, false, false, false};
  for (int i = 0; i < 5; ++i) {
    // A change with no listener does not count as run, so its seen marker stays at the older
    // value.
    if (!(flags & GraphLists[i].flag) || record_->getList(GraphLists[i].list).empty()) continue;
    record_->wake(GraphLists[i].list);
    ran[i] = true;
  }
  if (ran[0]) seenNodes_ = graph_->getNodeCount();
  if (ran[2]) graph_->setSeenHead0(graph_->getHead(0));
  if (ran[3]) graph_->setSeenHead5(graph_->getHead(5));
  clearFlags();
}

ZovsPrecGraphNodeEventsHandlerI::~ZovsPrecGraphNodeEventsHandlerI() = default;

void ZovsPrecGraphNodeEventsHandlerI::propagate() {
  // Must come before any wake, because the demons ask getGraphData() which node changed.
  graph_->setCurrentNode(node_);
  std::uint64_t flags = flags_.value;
  for (const FlagList& f : NodeLists)
    if ((flags & f.flag) && !record_->getList(f.list).empty()) record_->wake(f.list);
  if (graph_->isDense()) {
    ZovsPrecGraphRow* row = graph_->row(node_);
    // Snapshots move after all the lists have run, so the demons still find the old heads to
    // compare with. A flag without listeners keeps its snapshot, except flag 2, which refreshes
    // regardless.
    for (const FlagSnapshots& s : NodeSnapshots) {
      bool ran = s.flag == 2 || !record_->getList(listOfNodeFlag(s.flag)).empty();
      if (!(flags & s.flag) || !ran) continue;
      row->takeSnapshot(s.first);
      if (s.second >= 0) row->takeSnapshot(s.second);
    }
  }
  clearFlags();
}
