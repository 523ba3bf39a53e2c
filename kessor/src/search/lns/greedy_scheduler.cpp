/*
 * Fixes the intervals of a schedule at their earliest times by applying decisions to the
 * scheduler. scheduleByTimeNet copies the time network into a ZovsGreedyGraph, merges cycles of
 * equal time, orients the soft arcs and then sweeps the nodes through a GreedyHeap, handing each
 * start or end to fixOneEnd. fixIntervalsInOrder works without a graph: it sorts the intervals
 * once and passes them to fixAtEarliest. Both routes spread an interval's fixing through
 * propagateFixing, whose marks clearMarks must remove before the next interval. Merging and
 * component search read the in-arcs, so they have to run before dropInArcs.
 */
#include "zovp/search/lns/greedy_scheduler.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "kiv/exception.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/sched/alternative.h"
#include "zovp/sched/containers.h"
#include "zovp/sched/demand.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"
#include "zovp/sched/span.h"
#include "zovp/sched/time_net.h"

namespace {

constexpr double greedySchedulerInfinity = std::numeric_limits<double>::infinity();

// Holds round-to-nearest for the lifetime of the object. The initializer of saved runs before the
// constructor body, so it captures the caller's mode, and the destructor restores it on an
// exception too.
struct GreedyRoundingScope {
  int saved = std::fegetround();
  GreedyRoundingScope() { std::fesetround(FE_TONEAREST); }
  ~GreedyRoundingScope() { std::fesetround(saved); }
};

// A priority record: four keys, the node, the heap position.
struct GreedyRecord {
  // Compared from keys[0] to keys[3]; the smaller record leaves the heap first.
  double keys[4];
  std::int64_t node;
  // The slot in the heap's items, from 1 up, or -1 while the record is outside the heap. Callers
  // test it before they push a record or move it up.
  std::int64_t position;
};

// Equal keys fall back to the node number, so two distinct nodes never tie and the pop order does
// not depend on the order of the pushes.
bool greedyRecordLess(const GreedyRecord* a, const GreedyRecord* b) {
  for (int i = 0; i < 4; ++i)
    if (a->keys[i] != b->keys[i]) return a->keys[i] < b->keys[i];
  return a->node < b->node;
}

// A binary heap, 1-based, of records ordered by their keys.
struct GreedyHeap {
  // Slot 0 of items stays unused, which makes the children of slot i the slots 2i and 2i + 1, and
  // its parent i / 2.
  ZovsGreedyAllocator* allocator;
  GreedyRecord** items = nullptr;
  std::int64_t count = 0;
  std::int64_t capacity = 0;
  // Records move between slots only here, which keeps each position in step with its slot.
  // Swapping a slot with itself is harmless, and pop does that when one record is left.
  void swapAt(std::int64_t i, std::int64_t j) {
    GreedyRecord* t = items[i];
    items[i] = items[j];
    items[j] = t;
    items[i]->position = i;
    items[j]->position = j;
  }
  // Moves a record toward the root after its key got smaller. orientSoftArcs calls it directly
  // with the record's position once it has lowered keys[0].
  void up(std::int64_t i) {
    while (i > 1 && greedyRecordLess(items[i], items[i / 2])) {
      swapAt(i, i / 2);
      i /= 2;
    }
  }
  // Swaps the record with the smaller of its two children until neither is smaller. Comparing the
  // right child with best rather than with i is what picks the smaller one.
  void down(std::int64_t i) {
    for (;;) {
      std::int64_t l = 2 * i, best = i;
      if (l <= count && greedyRecordLess(items[l], items[best])) best = l;
      if (l + 1 <= count && greedyRecordLess(items[l + 1], items[best])) best = l + 1;
      if (best == i) return;
      swapAt(i, best);
      i = best;
    }
  }
  void push(GreedyRecord* r) {
    // The new record goes to slot count + 1, which must stay below capacity. With capacity 16 the
    // slots 1 to 15 are usable, so the sixteenth push doubles the block to 32.
    if (count + 1 >= capacity) {
      std::int64_t n = capacity == 0 ? 16 : 2 * capacity;
      auto* block = static_cast<GreedyRecord**>(allocator->allocate(static_cast<std::uint64_t>(n) * sizeof(void*)));
      if (count > 0) std::memcpy(block, items, static_cast<std::size_t>(count + 1) * sizeof(void*));
      items = block;
      capacity = n;
    }
    items[++count] = r;
    r->position = count;
    up(count);
  }
  // Needs a heap that is not empty. The last record takes the root's slot and sinks from there.
  GreedyRecord* pop() {
    GreedyRecord* r = items[1];
    swapAt(1, count);
    --count;
    if (count > 0) down(1);
    // The swap left the old last slot in position, so it is reset here to show that the record is
    // out of the heap.
    r->position = -1;
    return r;
  }
};

// Gives null for a null node and for a node that belongs to no interval, so callers can test the
// result alone.
ZovsIntervalVarI* greedyIntervalOf(ZovsTimeNetNodeI* node) {
  return node && node->isIntervalNode() ? static_cast<ZovsIntervalTNodeI*>(node)->getInterval() : nullptr;
}

bool greedyIsEndNode(ZovsTimeNetNodeI* node) {
  ZovsIntervalVarI* x = greedyIntervalOf(node);
  return x != nullptr && x->getEndNode() == node;
}

// A network node out of the schedule: absent, or flagged so.
bool greedyNodeExcluded(ZovsTimeNetNodeI* node) {
  return node == nullptr || (node->getStatus() & ZovsTimeNetNodeI::Absent) != 0 ||
         (node->flags & ZovsTimeNetNodeI::Absent) != 0;
}

bool greedyArcActive(const ZovsTimeNetArcI* arc) { return (arc->flags & ZovsTimeNetArcI::False) == 0; }

// The node's time: the end minimum of its interval for an end node, the start minimum for a start
// node, the node's minimum otherwise.
double greedyTimeOf(ZovsTimeNetNodeI* node) {
  // The exclusion test comes first because it also covers a null node, which the calls below could
  // not take.
  if (greedyNodeExcluded(node)) return 0;
  if (ZovsIntervalVarI* x = greedyIntervalOf(node))
    return static_cast<double>(greedyIsEndNode(node) ? x->getEndMin() : x->getStartMin());
  return static_cast<double>(node->getMin());
}

bool greedyIsSpanMaster(const ZovsIntervalVarI* x) { return x->isSpanMaster(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Memory

void* ZovsGreedyAllocator::allocate(std::uint64_t bytes) {
  // A request for zero bytes is raised to 8. Failure is reported by the exception, so callers use
  // the result without a null check.
  void* block = manager_->getGeneralHeap()->allocate(bytes == 0 ? 8 : bytes);
  if (block == nullptr) throw KivMemoryException("not enough memory");
  return block;
}

// Grows to exactly the wanted capacity, copies count elements bytewise and zeroes the rest, so T
// must be a type that can be moved with memcpy. The count itself is unchanged: an array filled
// through items while count stays 0 would lose its values if it grew later, so such arrays are
// reserved at full size up front.
template <class T>
void ZovsGreedyArray<T>::reserveExactly(ZovsGreedyAllocator* allocator, std::int64_t wanted) {
  if (wanted <= capacity) return;
  auto* block = static_cast<T*>(allocator->allocate(static_cast<std::uint64_t>(wanted) * sizeof(T)));
  if (count > 0) std::memcpy(static_cast<void*>(block), items, static_cast<std::size_t>(count) * sizeof(T));
  std::memset(static_cast<void*>(block + count), 0, static_cast<std::size_t>(wanted - count) * sizeof(T));
  if (items) allocator->free(items, static_cast<std::uint64_t>(capacity) * sizeof(T));
  items = block;
  capacity = wanted;
}

// Up to 8 elements the capacity is exactly what was asked for; from 9 on it is the next power of
// two, at least 16. So 5 gives 5, 9 gives 16 and 17 gives 32.
template <class T>
void ZovsGreedyArray<T>::reserve(ZovsGreedyAllocator* allocator, std::int64_t wanted) {
  if (wanted <= capacity) return;
  std::int64_t n = wanted;
  if (wanted >= 9) {
    n = 16;
    while (n < wanted) n *= 2;
  }
  reserveExactly(allocator, n);
}

// The bodies of reserve and reserveExactly are in this source file, so these lines emit them for
// other sources that use arrays of the same element types.
template struct ZovsGreedyArray<ZovsGreedyArc*>;
template struct ZovsGreedyArray<ZovsGreedyNode*>;
template struct ZovsGreedyArray<std::int64_t>;

// ---------------------------------------------------------------------------------------------
// Graph

ZovsGreedyGraph::ZovsGreedyGraph(ZovsGreedyAllocator* allocator, std::int64_t n) : allocator_(allocator) {
  // Room for at least one node is reserved even when n is zero or less. The loop then adds nodes 0
  // to n - 1, so a graph index equals the network index it stands for.
  nodes_.reserveExactly(allocator, n < 1 ? 1 : n);
  for (std::int64_t i = 0; i < n; ++i) addNode();
}

ZovsGreedyNode* ZovsGreedyGraph::addNode() {
  auto* node = static_cast<ZovsGreedyNode*>(allocator_->allocate(sizeof(ZovsGreedyNode)));
  // The index is the count before the push, which makes it the node's own place in nodes_. Nodes
  // are allocated one by one, so pointers to them stay valid when nodes_ grows.
  new (node) ZovsGreedyNode{nodes_.count, {}, {}, -1, 0, false, {}, -greedySchedulerInfinity};
  nodes_.push(allocator_, node);
  return node;
}

// The same arc object goes into the source's out list and the target's in list, so a change of its
// flags or ends is seen from both sides. It starts enabled and neither hard nor soft; callers set
// weight and flags right after.
ZovsGreedyArc* ZovsGreedyGraph::addArc(ZovsGreedyNode* from, ZovsGreedyNode* to) {
  auto* arc = static_cast<ZovsGreedyArc*>(allocator_->allocate(sizeof(ZovsGreedyArc)));
  *arc = ZovsGreedyArc{from, to, 1.0, 0};
  from->out.push(allocator_, arc);
  // Once the in-arcs are dropped they are not rebuilt, so arcs added later are known to their
  // source only.
  if ((flags_ & InArcsDropped) == 0) to->in.push(allocator_, arc);
  return arc;
}

// Disables the arcs the node has at this moment. An arc added to it afterwards stays enabled, as
// happens when the network is copied and a later node points to an excluded earlier one, which is
// why the graph walks also test isRemoved on the target.
void ZovsGreedyGraph::removeNode(ZovsGreedyNode* node) {
  node->flags |= ZovsGreedyNode::Removed;
  for (std::int64_t i = 0; i < node->in.count; ++i) node->in[i]->flags |= ZovsGreedyArc::Disabled;
  for (std::int64_t i = 0; i < node->out.count; ++i) node->out[i]->flags |= ZovsGreedyArc::Disabled;
}

bool ZovsGreedyGraph::hasSoftArcs() const {
  for (std::int64_t i = 0; i < nodes_.count; ++i) {
    const ZovsGreedyNode* x = nodes_[i];
    for (std::int64_t k = 0; k < x->out.count; ++k)
      if (x->out[k]->flags & ZovsGreedyArc::Soft) return true;
  }
  return false;
}

// Moves b's arcs over to a and marks b removed. At most one of b's arcs per neighbour moves, and
// none to a neighbour a already lists: with a to y and b to y, the first stays and the second is
// disabled. Arcs between a and b are disabled too, as they would become loops.
void ZovsGreedyGraph::mergeNodes(ZovsGreedyNode* a, ZovsGreedyNode* b) {
  // The scratch value of a node marks it as a neighbour of a.
  for (int dir = 0; dir < 2; ++dir) {
    ZovsGreedyArray<ZovsGreedyArc*>& mine = dir == 0 ? a->in : a->out;
    ZovsGreedyArray<ZovsGreedyArc*>& theirs = dir == 0 ? b->in : b->out;
    auto otherEnd = [dir](ZovsGreedyArc* arc) { return dir == 0 ? arc->from : arc->to; };
    for (std::int64_t i = 0; i < mine.count; ++i) otherEnd(mine[i])->scratch = 1;
    for (std::int64_t i = 0; i < theirs.count; ++i) {
      ZovsGreedyArc* arc = theirs[i];
      ZovsGreedyNode* y = otherEnd(arc);
      if (y == a || y == b || y->scratch == 1 || !arc->isEnabled()) {
        arc->flags |= ZovsGreedyArc::Disabled;
        continue;
      }
      // Only the end that touched b changes. The neighbour holds the same arc object in its own
      // list and so sees the new end without further work.
      if (dir == 0)
        arc->to = a;
      else
        arc->from = a;
      mine.push(allocator_, arc);
      y->scratch = 1;
    }
    // Both lists are walked to take the marks off again. A mark left behind would make the next
    // direction or the next merge treat that node as an existing neighbour and drop an arc.
    for (std::int64_t i = 0; i < mine.count; ++i) otherEnd(mine[i])->scratch = -greedySchedulerInfinity;
    for (std::int64_t i = 0; i < theirs.count; ++i) otherEnd(theirs[i])->scratch = -greedySchedulerInfinity;
  }
  // The arcs that moved are a's now; the others are disabled.
  for (int dir = 0; dir < 2; ++dir) {
    ZovsGreedyArray<ZovsGreedyArc*>& theirs = dir == 0 ? b->in : b->out;
    for (std::int64_t i = 0; i < theirs.count; ++i)
      if ((dir == 0 ? theirs[i]->to : theirs[i]->from) == b) theirs[i]->flags |= ZovsGreedyArc::Disabled;
    theirs.count = 0;
  }
  b->flags |= ZovsGreedyNode::Removed;
}

void ZovsGreedyGraph::dropInArcs() {
  // The flag stops addArc from filling the emptied lists again.
  flags_ |= InArcsDropped;
  for (std::int64_t i = 0; i < nodes_.count; ++i) {
    ZovsGreedyNode* x = nodes_[i];
    x->in.items = nullptr;
    x->in.count = x->in.capacity = 0;
  }
}

// Finds strongly connected components in two passes: a forward search records the finishing order,
// then a backward search over the in-arcs takes the nodes from last finished to first. Each
// backward search gathers one component, so its nodes stand next to each other in order, and
// components are numbered with sources before their successors. Disabled arcs and removed nodes
// are left out; removed nodes keep component -1.
void ZovsGreedyGraph::computeComponents(std::int64_t n, std::int64_t* order, std::int64_t& count) {
  const std::int64_t total = nodes_.count;
  if (n > total) n = total;
  scratch_.reserveExactly(allocator_, 2 * total + 1);
  std::int64_t* finish = scratch_.items;
  std::int64_t finished = 0;
  // Iterative depth-first search: a stack of (node, next arc) pairs.
  ZovsGreedyArray<std::int64_t> stack;
  // Each node is stacked at most once, as two numbers, so this size is enough and the block does
  // not move while the reference k points into it.
  stack.reserveExactly(allocator_, 2 * total + 2);
  for (std::int64_t i = 0; i < total; ++i) nodes_[i]->component = -1;
  for (std::int64_t r = 0; r < total; ++r) {
    ZovsGreedyNode* root = nodes_[r];
    if (root->isRemoved() || (root->flags & ZovsGreedyNode::Visited)) continue;
    root->flags |= ZovsGreedyNode::Visited;
    stack.count = 0;
    stack.items[stack.count++] = r;
    stack.items[stack.count++] = 0;
    while (stack.count > 0) {
      ZovsGreedyNode* x = nodes_[stack.items[stack.count - 2]];
      std::int64_t& k = stack.items[stack.count - 1];
      if (k < x->out.count) {
        // The arc counter is advanced before anything is stacked, so the search resumes at the
        // next arc when it comes back to x.
        ZovsGreedyArc* arc = x->out[k++];
        ZovsGreedyNode* y = arc->to;
        if (!arc->isEnabled() || y->isRemoved() || (y->flags & ZovsGreedyNode::Visited)) continue;
        y->flags |= ZovsGreedyNode::Visited;
        stack.items[stack.count++] = y->index;
        stack.items[stack.count++] = 0;
      } else {
        finish[finished++] = x->index;
        stack.count -= 2;
      }
    }
  }
  // The backward pass uses the same Visited bit, so it has to start from cleared flags.
  for (std::int64_t i = 0; i < total; ++i) nodes_[i]->flags &= ~static_cast<std::uint32_t>(ZovsGreedyNode::Visited);
  std::int64_t written = 0, component = 0;
  for (std::int64_t f = finished - 1; f >= 0; --f) {
    ZovsGreedyNode* root = nodes_[finish[f]];
    if (root->flags & ZovsGreedyNode::Visited) continue;
    root->flags |= ZovsGreedyNode::Visited;
    stack.count = 0;
    stack.items[stack.count++] = root->index;
    while (stack.count > 0) {
      ZovsGreedyNode* x = nodes_[stack.items[--stack.count]];
      x->component = component;
      // At most n nodes are written when order is given, but components are still assigned to the
      // others. Without order the nodes are only counted.
      if (written < n || order == nullptr) {
        if (order) order[written] = x->index;
        ++written;
      }
      for (std::int64_t k = 0; k < x->in.count; ++k) {
        ZovsGreedyArc* arc = x->in[k];
        ZovsGreedyNode* y = arc->from;
        if (!arc->isEnabled() || y->isRemoved() || (y->flags & ZovsGreedyNode::Visited)) continue;
        y->flags |= ZovsGreedyNode::Visited;
        stack.items[stack.count++] = y->index;
      }
    }
    ++component;
  }
  for (std::int64_t i = 0; i < total; ++i) {
    nodes_[i]->flags &= ~static_cast<std::uint32_t>(ZovsGreedyNode::Visited);
    // Scratch values do not survive this call. The times stored in the scratch of chain heads and
    // tails are therefore set after the last call.
    nodes_[i]->scratch = -greedySchedulerInfinity;
  }
  components_ = component;
  count = written;
}

// Lays the nodes in one sequence that respects every arc not marked soft, and turns the soft arcs
// that point forward in it into hard ones. Soft arcs that point backward stay soft. Since all the
// new hard arcs follow one sequence, they cannot close a cycle with the old ones.
void ZovsGreedyGraph::orientSoftArcs() {
  if (!hasSoftArcs()) return;
  const std::int64_t total = nodes_.count;
  auto* records =
      static_cast<GreedyRecord*>(allocator_->allocate(static_cast<std::uint64_t>(total) * sizeof(GreedyRecord)));
  ZovsGreedyArray<std::int64_t> hardIn, order;
  hardIn.reserveExactly(allocator_, total);
  order.reserveExactly(allocator_, total);
  // These arrays are indexed through items, and order 0 means that the node was not reached.
  for (std::int64_t i = 0; i < total; ++i) {
    records[i] = GreedyRecord{{0, 0, 0, 0}, i, -1};
    hardIn.items[i] = 0;
    order.items[i] = 0;
  }
  for (std::int64_t i = 0; i < total; ++i) {
    ZovsGreedyNode* u = nodes_[i];
    if (u->isRemoved()) continue;
    for (std::int64_t k = 0; k < u->out.count; ++k) {
      ZovsGreedyArc* arc = u->out[k];
      // keys[0] sums the pull of the soft arcs that still wait in front of a node. A weight of 0
      // adds 1 and a weight of -9 adds 1 / 10, so a soft arc close to zero is the costliest to
      // break. Soft weights are zero or negative, which keeps the divisor at 1 or more.
      if (!arc->isEnabled() || arc->to->isRemoved()) continue;
      if (arc->flags & ZovsGreedyArc::Soft)
        records[arc->to->index].keys[0] += 1 / (1 - arc->weight);
      else
        ++hardIn.items[arc->to->index];
    }
  }
  GreedyHeap heap{allocator_};
  for (std::int64_t i = 0; i < total; ++i)
    if (!nodes_[i]->isRemoved() && hardIn.items[i] == 0) heap.push(&records[i]);
  std::int64_t next = 0;
  // Among the nodes with no hard arc left in front, the one with the smallest soft load goes next.
  // Its unplaced soft predecessors are the ones whose arcs end up pointing backward.
  while (heap.count > 0) {
    GreedyRecord* r = heap.pop();
    ZovsGreedyNode* u = nodes_[r->node];
    order.items[r->node] = ++next;
    u->flags |= ZovsGreedyNode::Visited;
    for (std::int64_t k = 0; k < u->out.count; ++k) {
      ZovsGreedyArc* arc = u->out[k];
      ZovsGreedyNode* v = arc->to;
      if (!arc->isEnabled() || v->isRemoved() || (v->flags & ZovsGreedyNode::Visited)) continue;
      if (arc->flags & ZovsGreedyArc::Soft) {
        records[v->index].keys[0] -= 1 / (1 - arc->weight);
        // The load only goes down, so moving up is enough to restore the heap. A node outside the
        // heap just keeps the new key for its later push.
        if (records[v->index].position > 0) heap.up(records[v->index].position);
      } else if (--hardIn.items[v->index] == 0) {
        heap.push(&records[v->index]);
      }
    }
  }
  for (std::int64_t i = 0; i < total; ++i) nodes_[i]->flags &= ~static_cast<std::uint32_t>(ZovsGreedyNode::Visited);
  for (std::int64_t i = 0; i < total; ++i) {
    ZovsGreedyNode* u = nodes_[i];
    for (std::int64_t k = 0; k < u->out.count; ++k) {
      ZovsGreedyArc* arc = u->out[k];
      if (!arc->isEnabled() || (arc->flags & ZovsGreedyArc::Soft) == 0) continue;
      std::int64_t a = order.items[arc->from->index], b = order.items[arc->to->index];
      // Both ends need a place in the sequence. With a at 2 and b at 5 the arc becomes hard; with
      // a at 5 and b at 2 it stays soft.
      if (a > 0 && b > 0 && a < b)
        arc->flags = (arc->flags & ~static_cast<std::uint32_t>(ZovsGreedyArc::Soft)) | ZovsGreedyArc::Hard;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Fixing

ZovsGreedyListScheduler::ZovsGreedyListScheduler(ZovsSchedulerI* scheduler) : scheduler_(scheduler) {}

// Fixes one end of x at its minimum, making x present first if that is still open. isAbsent is
// asked again after a decision, since the decision may have changed the interval's state.
void ZovsGreedyListScheduler::fixOneEnd(ZovsIntervalVarI* x, bool end) {
  if (x->isAbsent()) return;
  if (!x->isPresent()) scheduler_->applyDecision(ZovsDecideSetPresent, x, nullptr, 0);
  if (!end) {
    if (!x->isAbsent() && x->getStartMin() != x->getStartMax())
      scheduler_->applyDecision(ZovsDecideSetStart, x, nullptr, x->getStartMin());
    // Runs even when the start was already fixed, so the demands still get their values. The marks
    // it sets are cleared at once, ready for the next interval.
    propagateFixing(x);
    clearMarks(x);
  } else {
    if (!x->isAbsent() && x->getEndMin() != x->getEndMax())
      scheduler_->applyDecision(ZovsDecideSetEnd, x, nullptr, x->getEndMin());
    // With the end settled, the size maximum is pulled down to the size minimum, which closes the
    // size range.
    if (x->getSizeRange() != nullptr) scheduler_->applyDecision(ZovsDecideSizeMax, x, nullptr, x->getSizeMin());
  }
  ++decisions_;
}

// Fixes both ends in one go. The demands are settled between start and end, so the end minimum is
// read after their effect on the interval.
void ZovsGreedyListScheduler::fixAtEarliest(ZovsIntervalVarI* x) {
  if (x->isAbsent()) return;
  if (!x->isPresent()) scheduler_->applyDecision(ZovsDecideSetPresent, x, nullptr, 0);
  if (!x->isAbsent() && x->getStartMin() != x->getStartMax())
    scheduler_->applyDecision(ZovsDecideSetStart, x, nullptr, x->getStartMin());
  propagateFixing(x);
  clearMarks(x);
  if (!x->isAbsent() && x->getEndMin() != x->getEndMax())
    scheduler_->applyDecision(ZovsDecideSetEnd, x, nullptr, x->getEndMin());
  if (x->getSizeRange() != nullptr) scheduler_->applyDecision(ZovsDecideSizeMax, x, nullptr, x->getSizeMin());
  ++decisions_;
}

// For each interval it reaches whose start is fixed, raises the active demands to their largest
// value: a demand open between 2 and 5 gets the minimum 5. It then goes down to the members of
// alternatives and up to the owners of spans.
void ZovsGreedyListScheduler::propagateFixing(ZovsIntervalVarI* x) {
  // The mark ends the recursion when links lead back to an interval already seen, such as one that
  // several groups share.
  if (x->getMarkWord() & FixingMark) return;
  x->setMarkWord(x->getMarkWord() | FixingMark);
  if (!x->isAbsent() && x->getStartMin() == x->getStartMax()) {
    if (ZovRevPtrStack* attached = x->findAttachedList()) {
      for (std::int64_t j = 0; j < attached->size(); ++j) {
        auto* d = static_cast<ZovsDemandI*>((*attached)[j]);
        if ((d->getFlags() & ZovsDemandFlags::Active) && d->getValueMin() < d->getValueMax())
          scheduler_->applyDecision(ZovsDecideDemandMin, d, nullptr, d->getValueMax());
      }
    }
  }
  if (x->hasLinkedItems()) {
    ZovRevPtrStack& owned = x->getAlternativeRecord()[0];
    for (std::int64_t j = 0; j < owned.size(); ++j) {
      auto* alt = static_cast<ZovsAlternativeI*>(owned[j]);
      for (std::int64_t i = 0; i < alt->getMemberCount(); ++i) propagateFixing(alt->getMember(i));
    }
  }
  if (x->isSpanMember()) {
    ZovRevPtrStack& of = x->getSpanRecord()[ZovsSpanGroup::MemberOf];
    for (std::int64_t j = 0; j < of.size(); ++j) propagateFixing(static_cast<ZovsSpanGroup*>(of[j])->getOwner());
  }
}

// Follows the same links as propagateFixing and stops at unmarked intervals. The two walks must
// match: an interval left marked would make a later propagateFixing return at once and skip its
// demands.
void ZovsGreedyListScheduler::clearMarks(ZovsIntervalVarI* x) {
  if ((x->getMarkWord() & FixingMark) == 0) return;
  x->setMarkWord(x->getMarkWord() & ~FixingMark);
  if (x->hasLinkedItems()) {
    ZovRevPtrStack& owned = x->getAlternativeRecord()[0];
    for (std::int64_t j = 0; j < owned.size(); ++j) {
      auto* alt = static_cast<ZovsAlternativeI*>(owned[j]);
      for (std::int64_t i = 0; i < alt->getMemberCount(); ++i) clearMarks(alt->getMember(i));
    }
  }
  if (x->isSpanMember()) {
    ZovRevPtrStack& of = x->getSpanRecord()[ZovsSpanGroup::MemberOf];
    for (std::int64_t j = 0; j < of.size(); ++j) clearMarks(static_cast<ZovsSpanGroup*>(of[j])->getOwner());
  }
}

// Gives every present interval its earliest start and end. Unlike fixOneEnd, it turns a still
// optional interval absent, and it does not walk to linked intervals.
void ZovsGreedyListScheduler::fixIntervalsOnTimeNet() {
  const std::int64_t n = scheduler_->getNumberOfIntervals();
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    if (x->isAbsent()) continue;
    if (!x->isPresent()) {
      scheduler_->applyDecision(ZovsDecideSetAbsent, x, nullptr, 0);
      ++decisions_;
      continue;
    }
    bool fixed = false;
    if (x->getStartMin() != x->getStartMax()) {
      scheduler_->applyDecision(ZovsDecideSetStart, x, nullptr, x->getStartMin());
      fixed = true;
    }
    if (!x->isAbsent() && x->getEndMin() != x->getEndMax()) {
      scheduler_->applyDecision(ZovsDecideSetEnd, x, nullptr, x->getEndMin());
      fixed = true;
    }
    if (x->getSizeRange() != nullptr) scheduler_->applyDecision(ZovsDecideSizeMax, x, nullptr, x->getSizeMin());
    if (fixed) ++decisions_;
  }
  // Demands are raised in a second pass, after all the intervals have been handled, and only when
  // resources are registered.
  if (scheduler_->getRegistry(ZovsSchedulerI::Resources).size() == 0) return;
  for (std::int64_t i = 0; i < n; ++i) {
    ZovRevPtrStack* attached = scheduler_->getInterval(i)->findAttachedList();
    for (std::int64_t j = 0; attached && j < attached->size(); ++j) {
      auto* d = static_cast<ZovsDemandI*>((*attached)[j]);
      if ((d->getFlags() & ZovsDemandFlags::Active) && d->getValueMin() < d->getValueMax())
        scheduler_->applyDecision(ZovsDecideDemandMin, d, nullptr, d->getValueMax());
    }
  }
}

namespace {

// Names byte by byte, a named interval before an unnamed one; 0 for two unnamed ones.
int greedyCompareNames(const ZovsIntervalVarI* a, const ZovsIntervalVarI* b) {
  const char* p = a->getName();
  const char* q = b->getName();
  // With a null and b named the result is 1, which puts a last.
  if (p == nullptr || q == nullptr) return (p == nullptr) - (q == nullptr);
  for (; *p && *p == *q; ++p, ++q) {
  }
  // Unsigned bytes put values from 128 up after plain ASCII. A name that is a prefix of another
  // comes first, as its ending zero is the smaller byte.
  return static_cast<int>(static_cast<unsigned char>(*p)) - static_cast<int>(static_cast<unsigned char>(*q));
}

}  // namespace

ZovsGreedyArray<ZovsIntervalVarI*> ZovsGreedyListScheduler::orderCandidates(std::uint64_t configuration) {
  ZovsGreedyAllocator allocator(scheduler_->getManager());
  ZovsGreedyArray<ZovsIntervalVarI*> candidates;
  const std::int64_t n = scheduler_->getNumberOfIntervals();
  candidates.reserveExactly(&allocator, n < 1 ? 1 : n);
  for (std::int64_t i = 0; i < n; ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    // Absent intervals, span masters and intervals with linked items are left out;
    // fixIntervalsInOrder gets to them only in its final pass.
    if (!x->isAbsent() && !x->isSpanMaster() && !x->hasLinkedItems()) candidates.items[candidates.count++] = x;
  }
  const bool byName = (configuration & 128) != 0;
  // Bit 256 puts the start before the name.
  const bool startFirst = (configuration & 256) != 0;
  // Configuration 0 sorts by start, 128 by name and then start, 384 by start and then name. Bit
  // 256 without bit 128 also sorts by start alone. Full ties keep the scheduler's order, because
  // the sort is stable.
  std::stable_sort(candidates.items, candidates.items + candidates.count,
                   [byName, startFirst](const ZovsIntervalVarI* a, const ZovsIntervalVarI* b) {
                     if (!byName || startFirst) {
                       if (a->getStartMin() != b->getStartMin()) return a->getStartMin() < b->getStartMin();
                       return byName && greedyCompareNames(a, b) < 0;
                     }
                     int c = greedyCompareNames(a, b);
                     if (c != 0) return c < 0;
                     return a->getStartMin() < b->getStartMin();
                   });
  return candidates;
}

void ZovsGreedyListScheduler::fixIntervalsInOrder(std::uint64_t configuration) {
  // The order is taken once, so it reflects the start minimums before any of these intervals was
  // fixed.
  ZovsGreedyArray<ZovsIntervalVarI*> candidates = orderCandidates(configuration);
  for (std::int64_t i = 0; i < candidates.count; ++i) fixAtEarliest(candidates.items[i]);
  // This pass covers all intervals, including the masters the candidates left out; absent ones
  // return at once.
  if (scheduler_->getUnfixedIntervalCount() > 0)
    for (std::int64_t i = 0; i < scheduler_->getNumberOfIntervals(); ++i) fixAtEarliest(scheduler_->getInterval(i));
}

// Clears the mark on every interval without following links. The other bits of the mark word are
// kept.
void ZovsGreedyListScheduler::clearAllMarks() {
  for (std::int64_t i = 0; i < scheduler_->getNumberOfIntervals(); ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    x->setMarkWord(x->getMarkWord() & ~FixingMark);
  }
}

// ---------------------------------------------------------------------------------------------
// The list scheduler

std::int64_t ZovsGreedyListScheduler::Threshold(double lo, double hi) {
  GreedyRoundingScope rounding;
  // A horizon from 0 to 100 gives -90, and one from 0 to 5 gives -4, since the cast cuts -4.5
  // toward zero.
  const double span = (lo - hi) * 0.9;
  // With no interval to measure, lo and hi are still infinite and the result is 0, so only delays
  // of zero or more pass. The test also keeps an infinite value away from the integer cast.
  return std::isfinite(span) ? static_cast<std::int64_t>(span) : 0;
}

// With a threshold of -90, a delay of -50 between two intervals is kept and one of -95 is dropped.
// Inside one interval, only the arc from start to end or a zero delay passes; the arc from end
// back to start is added later, in step 7.
bool ZovsGreedyListScheduler::KeepsArc(std::int64_t delay, std::int64_t threshold, bool sameInterval, bool startToEnd) {
  return delay >= threshold && (!sameInterval || startToEnd || delay == 0);
}

// Sweeps the network nodes in precedence order and fixes each start or end as it comes up.
// Round-to-nearest holds for the whole call, including the decisions applied from it.
void ZovsGreedyListScheduler::scheduleByTimeNet() {
  GreedyRoundingScope rounding;
  ZovManagerI* manager = scheduler_->getManager();
  ZovsGreedyAllocator allocator(manager);
  ZovsTimeNetI* net = scheduler_->getTimeNet();
  const std::int64_t nIntervals = scheduler_->getNumberOfIntervals();

  // 1. The threshold: 90 % of the horizon, as a negative delay.
  double lo = greedySchedulerInfinity, hi = -greedySchedulerInfinity;
  for (std::int64_t i = 0; i < nIntervals; ++i) {
    ZovsIntervalVarI* x = scheduler_->getInterval(i);
    if (x->isAbsent()) continue;
    lo = std::fmin(lo, static_cast<double>(x->getStartMin()));
    hi = std::fmax(hi, static_cast<double>(x->getEndMax()));
  }
  const std::int64_t T = Threshold(lo, hi);

  // 2. One graph node per network node.
  const std::int64_t n = net ? net->getNodeCount() : 0;
  ZovsGreedyGraph graph(&allocator, n);
  bool soft = false;
  for (std::int64_t k = 0; k < n; ++k) {
    ZovsTimeNetNodeI* p = net->getNode(k);
    ZovsGreedyNode* g = graph.getNode(k);
    if (greedyNodeExcluded(p)) {
      graph.removeNode(g);
      continue;
    }
    // This widens hi only after T was computed, so the threshold rests on the intervals alone,
    // while the priorities of step 11 use the wider value.
    hi = std::fmax(hi, static_cast<double>(p->getMax()));
    g->hasMembers = true;
    g->members.push(&allocator, k);
    ZovsIntervalVarI* px = greedyIntervalOf(p);
    ZovRevPtrStack& out = p->outgoing();
    for (std::int64_t a = 0; a < out.size(); ++a) {
      auto* arc = static_cast<ZovsTimeNetArcI*>(out[a]);
      ZovsTimeNetNodeI* q = arc->target;
      if (q == nullptr || !greedyArcActive(arc)) continue;
      const std::int64_t m = q->index, d = arc->getDelayMin();
      // Loops and targets without a valid place in the network are skipped, because m is used as a
      // graph index.
      if (m == k || m < 0 || m >= n) continue;
      ZovsIntervalVarI* qx = greedyIntervalOf(q);
      bool startToEnd = px != nullptr && px->getStartNode() == p && qx == px && px->getEndNode() == q;
      if (!KeepsArc(d, T, qx == px, startToEnd)) continue;
      ZovsGreedyArc* g2 = graph.addArc(g, graph.getNode(m));
      g2->weight = static_cast<double>(d);
      if (d >= 0) {
        g2->flags = ZovsGreedyArc::Hard;
      } else {
        // Disabled for the first component search, so that it follows only delays of zero or more.
        // A cycle of such delays can hold only if all of them are zero, and then its nodes share
        // one time.
        g2->flags = ZovsGreedyArc::Disabled | ZovsGreedyArc::Soft;
        soft = true;
      }
    }
  }

  // 3. Equal-time cycles, the soft arcs disabled.
  ZovsGreedyArray<std::int64_t> order;
  order.reserveExactly(&allocator, n + 1);
  std::int64_t written = 0;
  graph.computeComponents(n, order.items, written);
  if (soft) {
    for (std::int64_t k = 0; k < graph.getNodeCount(); ++k) {
      ZovsGreedyNode* x = graph.getNode(k);
      for (std::int64_t a = 0; a < x->out.count; ++a) {
        ZovsGreedyArc* arc = x->out[a];
        if (arc->flags & ZovsGreedyArc::Soft)
          arc->flags &= ~static_cast<std::uint32_t>(ZovsGreedyArc::Disabled);
        else if (arc->isEnabled())
          arc->flags |= ZovsGreedyArc::Hard;
      }
    }
  }

  // 4. and 8. Members' ends toward their master's end, soft.
  auto masterArcs = [&](ZovsSchedulerI::Registry registry, const std::int64_t* representative) {
    const ZovRevPtrStack& records = scheduler_->getRegistry(registry);
    for (std::int64_t r = 0; r < records.size(); ++r) {
      ZovsIntervalVarI* master;
      std::int64_t count;
      auto member = [&](std::int64_t i) -> ZovsIntervalVarI* {
        return registry == ZovsSchedulerI::Spans ? static_cast<ZovsSpanGroup*>(records[r])->getMember(i)
                                                 : static_cast<ZovsAlternativeI*>(records[r])->getMember(i);
      };
      if (registry == ZovsSchedulerI::Spans) {
        master = static_cast<ZovsSpanGroup*>(records[r])->getOwner();
        count = static_cast<ZovsSpanGroup*>(records[r])->getMemberCount();
      } else {
        master = static_cast<ZovsAlternativeI*>(records[r])->getMaster();
        count = static_cast<ZovsAlternativeI*>(records[r])->getMemberCount();
      }
      if (master == nullptr || master->isAbsent()) continue;
      for (std::int64_t i = 0; i < count; ++i) {
        ZovsIntervalVarI* y = member(i);
        // Only members that are still optional get an arc.
        if (y->isAbsent() || y->isPresent()) continue;
        std::int64_t from = y->getEndNode()->index, to = master->getEndNode()->index;
        if (from < 0 || from >= n || to < 0 || to >= n) continue;
        // After the merge an arc must join the surviving nodes. The first call passes no table,
        // since nothing is merged yet and mergeNodes will move its arcs.
        if (representative) from = representative[from], to = representative[to];
        if (from == to || graph.getNode(from)->isRemoved() || graph.getNode(to)->isRemoved()) continue;
        ZovsGreedyArc* arc = graph.addArc(graph.getNode(from), graph.getNode(to));
        arc->weight = 0;
        arc->flags = ZovsGreedyArc::Soft;
        soft = true;
      }
    }
  };
  masterArcs(ZovsSchedulerI::Spans, nullptr);

  // 5. Condense every component into its first node.
  ZovsGreedyArray<std::int64_t> representative;
  representative.reserveExactly(&allocator, n + 1);
  for (std::int64_t k = 0; k < n; ++k) representative.items[k] = k;
  for (std::int64_t i = 0; i < written;) {
    std::int64_t j = i + 1;
    ZovsGreedyNode* first = graph.getNode(order.items[i]);
    // Nodes of a component are neighbours in order, so one forward scan finds them all.
    while (j < written && graph.getNode(order.items[j])->component == first->component) {
      ZovsGreedyNode* b = graph.getNode(order.items[j]);
      graph.mergeNodes(first, b);
      first->members.push(&allocator, b->index);
      ++j;
    }
    // If the component holds 4, 7 and 9 and 4 comes first, all three map to 4.
    for (std::int64_t m = 0; m < first->members.count; ++m) representative.items[first->members[m]] = first->index;
    i = j;
  }

  // 6. Orientation.
  if (soft) graph.orientSoftArcs();

  // 7. Length arcs.
  for (std::int64_t k = 0; k < n; ++k) {
    ZovsTimeNetNodeI* p = net->getNode(k);
    if (greedyNodeExcluded(p)) continue;
    ZovsGreedyNode* g = graph.getNode(k);
    g->members.count = 0;
    g->members.push(&allocator, k);
    ZovsIntervalVarI* x = greedyIntervalOf(p);
    if (x == nullptr || x->getEndNode() != p) continue;
    ZovRevPtrStack& out = p->outgoing();
    for (std::int64_t a = 0; a < out.size(); ++a) {
      auto* arc = static_cast<ZovsTimeNetArcI*>(out[a]);
      if (arc->target != x->getStartNode() || !greedyArcActive(arc)) continue;
      const std::int64_t d = arc->getDelayMin();
      ZovRevPtrStack* attached = x->findAttachedList();
      // A delay of -20 from end to start limits the length to 20. Such arcs are kept if the
      // interval has attached demands or the delay is not below T. They come after the
      // orientation, so they stay soft: they shape the components of step 9 but do not count as
      // precedences in the sweep.
      if (d >= 0 || !((attached && attached->size() > 0) || d >= T)) continue;
      std::int64_t s = x->getStartNode()->index;
      if (s < 0 || s >= n) continue;
      std::int64_t from = representative.items[k], to = representative.items[s];
      if (from == to) continue;
      ZovsGreedyArc* g2 = graph.addArc(graph.getNode(from), graph.getNode(to));
      g2->weight = static_cast<double>(d);
      g2->flags = ZovsGreedyArc::Soft;
    }
  }

  // 8. The second list of master-and-members records.
  masterArcs(ZovsSchedulerI::Alternatives, representative.items);

  // 9. Components again, soft arcs counted; the in-arcs are not needed any more.
  written = 0;
  graph.computeComponents(n, order.items, written);
  const std::int64_t components = graph.getComponentCount();
  graph.dropInArcs();

  // 10. Chains.
  const bool chains = components >= 2;
  // Each component gets one entry node and one exit node, which may be the same. Arcs between
  // components are then led from exit to entry, so that a component is finished before the ones it
  // is linked to begin.
  ZovsGreedyArray<std::int64_t> heads, tails, lastSource;
  if (chains) {
    heads.reserveExactly(&allocator, components);
    tails.reserveExactly(&allocator, components);
    lastSource.reserveExactly(&allocator, components);
    for (std::int64_t c = 0; c < components; ++c) lastSource.items[c] = -1;
    auto enabledArc = [](ZovsGreedyNode* from, ZovsGreedyNode* to) {
      for (std::int64_t a = 0; a < from->out.count; ++a)
        if (from->out[a]->to == to && from->out[a]->isEnabled() && from->out[a]->weight >= 0) return true;
      return false;
    };
    for (std::int64_t i = 0; i < written;) {
      std::int64_t j = i;
      const std::int64_t c = graph.getNode(order.items[i])->component;
      while (j < written && graph.getNode(order.items[j])->component == c) ++j;
      const std::int64_t size = j - i;
      if (size == 1) {
        heads.items[c] = tails.items[c] = order.items[i];
      } else {
        ZovsGreedyNode* a = graph.getNode(order.items[i]);
        ZovsGreedyNode* b = graph.getNode(order.items[i + 1]);
        // Two nodes joined by an enabled arc of weight zero or more already have an order, so they
        // serve as head and tail themselves.
        if (size == 2 && enabledArc(b, a)) {
          heads.items[c] = b->index, tails.items[c] = a->index;
        } else if (size == 2 && enabledArc(a, b)) {
          heads.items[c] = a->index, tails.items[c] = b->index;
        } else {
          // In other cases two extra nodes are added, with hard arcs from the head to each member
          // and from each member to the tail. Their indices are n or above, which is how later
          // steps tell them from network nodes.
          ZovsGreedyNode* head = graph.addNode();
          ZovsGreedyNode* tail = graph.addNode();
          double time = greedySchedulerInfinity;
          for (std::int64_t m = i; m < j; ++m) {
            ZovsGreedyNode* x = graph.getNode(order.items[m]);
            for (ZovsGreedyArc* arc : {graph.addArc(head, x), graph.addArc(x, tail)}) {
              arc->weight = 0;
              arc->flags = ZovsGreedyArc::Hard;
            }
            time = std::fmin(time, greedyTimeOf(net->getNode(x->index)));
          }
          // The extra nodes have no network time, so they carry the earliest time among the
          // members.
          head->scratch = tail->scratch = time;
          head->component = tail->component = c;
          heads.items[c] = head->index, tails.items[c] = tail->index;
        }
      }
      i = j;
    }
    for (std::int64_t i = 0; i < written; ++i) {
      ZovsGreedyNode* x = graph.getNode(order.items[i]);
      const std::int64_t cx = x->component;
      const bool ownTail = tails.items[cx] == x->index;
      const std::int64_t outCount = x->out.count;
      for (std::int64_t a = 0; a < outCount; ++a) {
        ZovsGreedyArc* arc = x->out[a];
        ZovsGreedyNode* y = arc->to;
        // Arcs inside a component keep their place, and arcs to the extra nodes are already where
        // they belong.
        if (!arc->isEnabled() || y->index >= n || y->isRemoved() || y->component == cx || y->component < 0) continue;
        const std::int64_t cy = y->component;
        if (!ownTail) {
          arc->flags |= ZovsGreedyArc::Disabled;
          // order lists whole components one after another, so remembering the last source is
          // enough to add a single link per pair of components. Three arcs from inside component 2
          // into component 5 become one link.
          if (lastSource.items[cy] != cx) {
            lastSource.items[cy] = cx;
            ZovsGreedyArc* link = graph.addArc(graph.getNode(tails.items[cx]), graph.getNode(heads.items[cy]));
            link->weight = 0;
            link->flags = ZovsGreedyArc::Hard;
          }
        } else if (heads.items[cy] != y->index) {
          // The tail is the exit already, so its arc is kept with its flags and only led to the
          // other component's head.
          arc->to = graph.getNode(heads.items[cy]);
        }
      }
    }
  }

  // 11. Priorities and in-degrees.
  const std::int64_t total = graph.getNodeCount();
  auto* records =
      static_cast<GreedyRecord*>(allocator.allocate(static_cast<std::uint64_t>(total) * sizeof(GreedyRecord)));
  ZovsGreedyArray<std::int64_t> inDegree;
  inDegree.reserveExactly(&allocator, total);
  for (std::int64_t k = 0; k < total; ++k) {
    ZovsGreedyNode* g = graph.getNode(k);
    records[k] = GreedyRecord{{0, 0, 0, 0}, k, -1};
    inDegree.items[k] = 0;
    if (g->isRemoved()) continue;
    if (k < n) {
      ZovsTimeNetNodeI* p = net->getNode(k);
      if (greedyNodeExcluded(p)) continue;
      ZovsIntervalVarI* x = greedyIntervalOf(p);
      // With hi above 0, a component's head waits behind every ready node that is not a head, so a
      // component already begun goes on before a new one is opened.
      records[k].keys[0] = chains && g->component >= 0 && heads.items[g->component] == k ? hi : 0;
      // Times are read here once, before the sweep applies its first decision, and are not
      // refreshed. At equal times an end goes before a start.
      records[k].keys[1] = greedyTimeOf(p);
      records[k].keys[2] = greedyIsEndNode(p) ? -1 : 1;
      records[k].keys[3] = x && x->hasLinkedItems() ? -1 : 1;
    } else {
      records[k].keys[0] = hi;
      records[k].keys[1] = g->scratch;
    }
  }
  for (std::int64_t k = 0; k < total; ++k) {
    ZovsGreedyNode* g = graph.getNode(k);
    if (g->isRemoved()) continue;
    // Each popped member walks the out arcs of its representative, so an arc counts once per
    // member and its target waits for the last of them. An extra node counts as one.
    const std::int64_t weight = g->hasMembers ? g->members.count : 1;
    for (std::int64_t a = 0; a < g->out.count; ++a) {
      ZovsGreedyArc* arc = g->out[a];
      if (arc->isEnabled() && (arc->flags & ZovsGreedyArc::Hard) && !arc->to->isRemoved())
        inDegree.items[arc->to->index] += weight;
    }
  }

  // 12. The sweep.
  GreedyHeap heap{&allocator};
  // Pushes a node's records. The position test skips those already in the heap.
  auto release = [&](ZovsGreedyNode* g) {
    if (g->hasMembers) {
      for (std::int64_t m = 0; m < g->members.count; ++m)
        if (records[g->members[m]].position < 0) heap.push(&records[g->members[m]]);
    } else if (records[g->index].position < 0) {
      heap.push(&records[g->index]);
    }
  };
  // A popped record has position -1 again, just like one that was never pushed, so this table is
  // what stops a second release.
  ZovsGreedyArray<std::int64_t> released;
  released.reserveExactly(&allocator, total);
  for (std::int64_t k = 0; k < total; ++k) released.items[k] = 0;
  for (std::int64_t k = 0; k < total; ++k) {
    ZovsGreedyNode* g = graph.getNode(k);
    if (!g->isRemoved() && inDegree.items[k] == 0 && (k >= n || !greedyNodeExcluded(net->getNode(k)))) {
      released.items[k] = 1;
      release(g);
    }
  }
  while (heap.count > 0) {
    GreedyRecord* r = heap.pop();
    ZovsGreedyNode* g;
    if (r->node < n) {
      ZovsTimeNetNodeI* p = net->getNode(r->node);
      ZovsIntervalVarI* x = greedyIntervalOf(p);
      // The popped node decides which end is fixed. Span masters and intervals with linked items
      // get no decision of their own here, but their nodes still pass on the precedence below.
      if (x && !x->isAbsent() && !greedyIsSpanMaster(x) && !x->hasLinkedItems()) fixOneEnd(x, x->getEndNode() == p);
      g = graph.getNode(representative.items[r->node]);
    } else {
      g = graph.getNode(r->node);
    }
    for (std::int64_t a = 0; a < g->out.count; ++a) {
      ZovsGreedyArc* arc = g->out[a];
      ZovsGreedyNode* y = arc->to;
      if (!arc->isEnabled() || (arc->flags & ZovsGreedyArc::Hard) == 0 || y->isRemoved()) continue;
      // Only hard arcs are taken off, just as only hard arcs were counted in step 11.
      if (--inDegree.items[y->index] == 0 && !released.items[y->index]) {
        released.items[y->index] = 1;
        release(y);
      }
    }
  }

  // 13. Whatever the sweep left.
  if (scheduler_->getUnfixedIntervalCount() > 0) {
    // Nodes caught behind an unmet precedence and the masters skipped above are fixed here, each
    // start before its end.
    for (std::int64_t i = 0; i < nIntervals; ++i) {
      ZovsIntervalVarI* x = scheduler_->getInterval(i);
      fixOneEnd(x, false);
      fixOneEnd(x, true);
    }
  }
}
