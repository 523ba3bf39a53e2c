// The greedy list scheduler of the construction heuristics: a graph over the time points of the
// temporal network, condensed over its equal-time cycles, with its soft arcs oriented and its tightly
// linked nodes grouped into chains, swept in priority order while each interval's start or end is
// fixed at its earliest value.
#pragma once

#include <cstdint>

class ZovManagerI;
class ZovsIntervalVarI;
class ZovsSchedulerI;

// Scratch memory of one run: blocks from the manager's general heap, given back by backtracking.
class ZovsGreedyAllocator {
public:
  explicit ZovsGreedyAllocator(ZovManagerI* manager) : manager_(manager) {}
  void* allocate(std::uint64_t bytes);
  void free(void*, std::uint64_t) {}

private:
  ZovManagerI* manager_;
};

template <class T>
struct ZovsGreedyArray {
  T* items = nullptr;
  std::int64_t count = 0;
  std::int64_t capacity = 0;
  // By steps: exactly the wanted capacity below 9, else the smallest power of two from 16.
  void reserve(ZovsGreedyAllocator* allocator, std::int64_t wanted);
  void reserveExactly(ZovsGreedyAllocator* allocator, std::int64_t wanted);
  void push(ZovsGreedyAllocator* allocator, T value) {
    if (count == capacity) reserve(allocator, count + 1);
    items[count++] = value;
  }
  T& operator[](std::int64_t i) const { return items[i]; }
};

struct ZovsGreedyNode;

struct ZovsGreedyArc {
  enum Flags : std::uint32_t { Disabled = 0x1, Hard = 0x2, Soft = 0x4 };
  ZovsGreedyNode* from;
  ZovsGreedyNode* to;
  double weight;
  std::uint32_t flags;
  bool isEnabled() const { return (flags & Disabled) == 0; }
};

struct ZovsGreedyNode {
  enum Flags : std::uint32_t { Removed = 0x1, Visited = 0x2 };
  std::int64_t index;
  ZovsGreedyArray<ZovsGreedyArc*> in;
  ZovsGreedyArray<ZovsGreedyArc*> out;
  std::int64_t component;
  std::uint32_t flags;
  bool hasMembers;
  ZovsGreedyArray<std::int64_t> members;
  double scratch;
  bool isRemoved() const { return (flags & Removed) != 0; }
};

class ZovsGreedyGraph {
public:
  enum Flags : std::uint32_t { InArcsDropped = 0x1 };
  ZovsGreedyGraph(ZovsGreedyAllocator* allocator, std::int64_t n);
  ZovsGreedyArc* addArc(ZovsGreedyNode* from, ZovsGreedyNode* to);
  ZovsGreedyNode* addNode();
  void removeNode(ZovsGreedyNode* node);
  // a absorbs b: b's arcs move to a (one per neighbour), b is removed.
  void mergeNodes(ZovsGreedyNode* a, ZovsGreedyNode* b);
  void dropInArcs();
  // Strongly connected components over the enabled arcs: the nodes grouped by component go to the
  // order array (n entries at most), their number to count.
  void computeComponents(std::int64_t n, std::int64_t* order, std::int64_t& count);
  // Soft arcs that go forward in a heuristic topological order become hard.
  void orientSoftArcs();

  std::int64_t getNodeCount() const { return nodes_.count; }
  ZovsGreedyNode* getNode(std::int64_t i) const { return nodes_[i]; }
  std::int64_t getComponentCount() const { return components_; }
  bool hasSoftArcs() const;
  ZovsGreedyAllocator* getAllocator() const { return allocator_; }

private:
  ZovsGreedyAllocator* allocator_;
  ZovsGreedyArray<ZovsGreedyNode*> nodes_;
  ZovsGreedyArray<std::int64_t> scratch_;
  std::int64_t components_ = -1;
  std::uint32_t flags_ = 0;
};

// The list scheduler over the scheduler's temporal network and the interval fixing it uses. Fixing
// marks an interval with bit 0x10000 of its mark word while the recursion visits it.
class ZovsGreedyListScheduler {
public:
  static constexpr std::uint64_t FixingMark = 0x10000;
  explicit ZovsGreedyListScheduler(ZovsSchedulerI* scheduler);
  void scheduleByTimeNet();
  // The least delay an arc keeps: 90 % of the span from the least start minimum to the greatest end
  // maximum, negated and truncated.
  static std::int64_t Threshold(double lo, double hi);
  // Whether an active arc of the network joins the graph: its delay reaches the threshold, and it
  // joins two intervals, or an interval's start to its end, or has no delay.
  static bool KeepsArc(std::int64_t delay, std::int64_t threshold, bool sameInterval, bool startToEnd);
  // Presence, then the start (with its demands at their maximum heights) or the end and the size.
  void fixOneEnd(ZovsIntervalVarI* interval, bool end);
  void fixAtEarliest(ZovsIntervalVarI* interval);
  // The interval steps of the temporal-network heuristic: present intervals fixed at their earliest
  // start and end (sizes at their minimum), optional ones made absent; then every active demand of
  // a ranged height at its maximum.
  void fixIntervalsOnTimeNet();
  // The interval steps of the by-name heuristic: its candidates (not absent, no span owner, no
  // alternatives) in the order the search configuration asks (bit 128: by name, bit 256: start
  // first), each fixed at its earliest; then, when some interval is still unfixed, all of them.
  void fixIntervalsInOrder(std::uint64_t configuration);
  // The candidates in that order; the array lives on the manager's general heap.
  ZovsGreedyArray<ZovsIntervalVarI*> orderCandidates(std::uint64_t configuration);
  // Unmarks every interval of the scheduler (after an interrupted run).
  void clearAllMarks();
  std::int64_t getDecisionCount() const { return decisions_; }

private:
  void propagateFixing(ZovsIntervalVarI* interval);
  void clearMarks(ZovsIntervalVarI* interval);
  ZovsSchedulerI* scheduler_;
  std::int64_t decisions_ = 0;
};
