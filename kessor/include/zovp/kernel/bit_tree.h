// Bit trees: sets of indices held as hash-consed binary tries. A node at level d stands for 2^d
// consecutive indices; uniform subtrees of any size are one of the store's two shared leaves and
// equal mixed subtrees are one pair, so a copy of a set is one root reference and a change rebuilds
// only the path it touches.
//
// A store serves either one engine manager, whose sets are trailed (their roots and counts are
// restored on backtracking and no node is ever given back before the store ends), or a memory
// manager's solutions, whose sets are not trailed and hold counted references: a pair whose last
// reference goes is recycled through the store's free list and reused by a later request.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kiv/exception.h"
#include "zovp/kernel/word_stack.h"

class KivEnvI;
class ZovManagerI;
class ZovKSREventHandlerI;

namespace ZovBits {

// A node status that is not one of the three kinds.
class InvalidNodeStatusException : public KivException {
public:
  InvalidNodeStatusException();
  InvalidNodeStatusException(const InvalidNodeStatusException&) = default;
  ~InvalidNodeStatusException() override;
};

// Node kinds.
enum NodeKind : std::int64_t { ZeroKind = 1, OneKind = 2, PairKind = 3 };

// A node: the zero leaf (no index present), the one leaf (every index present) or a pair. Nodes
// are immutable; a pair is never made of two equal leaves.
struct NodeI {
  NodeI* upper;  // indices whose current bit is 1
  NodeI* lower;  // indices whose current bit is 0
  std::int64_t height;
  std::int64_t count;  // present indices, counted at the node's own height
  std::int64_t status;
  NodeI* next;  // chain of the node table; on the free list, the next free pair
  std::int64_t refs;
};

// Counters of the operations asked of a store's sets.
struct StoreStatistics {
  std::int64_t pairsMade = 0;      // new or reused
  std::int64_t pairsRecycled = 0;  // given back to the free list
  std::int64_t singleAdds = 0;
  std::int64_t singleRemovals = 0;
  std::int64_t rangeAdds = 0;
  std::int64_t rangeRemovals = 0;
  std::int64_t collapses = 0;  // pair requests answered with a shared leaf
  std::int64_t membershipTests = 0;
  std::int64_t misses = 0;  // pair requests that found no pair in the table
};

class StoreI {
public:
  // The store of an engine manager: nodes are never given back before the store ends.
  StoreI() : StoreI(false) {}
  StoreI(const StoreI&) = delete;
  StoreI& operator=(const StoreI&) = delete;
  ~StoreI();
  // The counting store of an environment's solutions, made with the environment's first request
  // and ended with the environment.
  static StoreI* Of(KivEnvI* env);
  // A counting store of the caller's own.
  static StoreI* MakeCounting();
  // Sets without a manager count themselves in their store; an orphaned store (its owner ended)
  // deletes itself when its last such set goes.
  void attachSet() { ++liveSets_; }
  void detachSet();
  void orphan();

  NodeI* zero() { return &zero_; }
  NodeI* one() { return &one_; }
  // The canonical node with these children (a leaf when both are the same leaf). A new pair holds
  // a reference on each child and none on itself: its holder takes that.
  NodeI* makePair(NodeI* upper, NodeI* lower);
  // Takes a reference on the new node first, stores it, then releases the old one.
  void assign(NodeI*& holder, NodeI* node);
  // Drops one reference; a pair of a counting store that loses its last one is recycled.
  void release(NodeI* node);
  bool isCounting() const { return counting_; }

  std::int64_t getPairCount() const { return entries_; }
  std::int64_t getBucketCount() const { return static_cast<std::int64_t>(buckets_.size()); }
  std::int64_t getFreeCount() const;
  StoreStatistics& getStatistics() { return statistics_; }
  const StoreStatistics& getStatistics() const { return statistics_; }

private:
  explicit StoreI(bool counting);
  static std::uint64_t hash(const NodeI* upper, const NodeI* lower);
  void grow();
  void recyclePair(NodeI* pair);
  NodeI zero_;
  NodeI one_;
  std::vector<NodeI*> buckets_;
  std::int64_t entries_;
  double maxLoad_;
  std::vector<NodeI*> blocks_;
  NodeI* freeNodes_;
  bool counting_;
  std::int64_t liveSets_ = 0;
  bool orphaned_ = false;
  StoreStatistics statistics_;
};

// A set of indices [0, size) of a universe whose index 0 is the value min. With a manager its root
// and count are restored on backtracking; without one it is a plain value holding a counted
// reference to its root (its store must then be a counting store).
class SetI {
public:
  SetI(ZovManagerI* manager, StoreI* store, std::int64_t min, std::int64_t max, bool full);
  // A set of the other's store sharing its root.
  SetI(ZovManagerI* manager, const SetI& other);
  // A set of this store with the other's members: the root is shared when the stores are the same,
  // else the tree is rebuilt in this store.
  SetI(ZovManagerI* manager, StoreI* store, const SetI& other);
  SetI(const SetI& other) : SetI(other.manager_, other) {}
  SetI& operator=(const SetI&) = delete;
  ~SetI();

  // Index operations: an index outside [0, size) is never a member.
  bool add(std::int64_t index);
  bool remove(std::int64_t index);
  bool contains(std::int64_t index) const;
  // Removes [lo, hi]; blocks of present values are reported to the handler (or deferred to it
  // while it runs, in which case they stay); the number of values met.
  std::int64_t removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler);
  // Smallest present index >= index (largest <= index), or -1.
  std::int64_t findFrom(std::int64_t index) const;
  std::int64_t findBefore(std::int64_t index) const;
  // Index of the smallest / largest member; error 72 "Operation not permitted on an empty set"
  // for an empty set.
  std::int64_t getMinIndex() const;
  std::int64_t getMaxIndex() const;
  std::int64_t countRange(std::int64_t lo, std::int64_t hi) const;
  std::int64_t findNthAfter(std::int64_t index, std::int64_t n) const;
  std::int64_t findNthBefore(std::int64_t index, std::int64_t n) const;

  // Value operations, clipped to the universe.
  // Adds the values a to b; the number added.
  std::int64_t addRange(std::int64_t a, std::int64_t b);
  // Removes the values a to b; the number removed.
  std::int64_t removeValues(std::int64_t a, std::int64_t b);
  // The smallest member greater than v, or v itself when there is none.
  std::int64_t getNextValue(std::int64_t v) const;
  // Calls f(value) for each member in increasing order while f answers true.
  template <class F>
  void forEachValue(F f) const {
    for (std::int64_t p = findFrom(0); p >= 0; p = p + 1 < size_ ? findFrom(p + 1) : -1)
      if (!f(min_ + p)) return;
  }
  // Calls f(first, last) for each maximal run of members in increasing order.
  template <class F>
  void forEachRun(F f) const {
    std::int64_t first = -1, last = -2;
    walkRuns(root_, depth_, 0, [&](std::int64_t lo, std::int64_t hi) {
      if (lo != last + 1) {
        if (first >= 0) f(min_ + first, min_ + last);
        first = lo;
      }
      last = hi;
    });
    if (first >= 0) f(min_ + first, min_ + std::min(last, size_ - 1));
  }
  // The index of a value, -1 outside the universe.
  std::int64_t indexOf(std::int64_t v) const { return v < min_ || v > min_ + size_ - 1 ? -1 : v - min_; }
  // Every index absent.
  void clear();

  std::int64_t getUniverseMin() const { return min_; }
  std::int64_t getUniverseSize() const { return size_; }
  std::int64_t getSize() const { return count_.getValue(); }
  void setSize(std::int64_t n);
  NodeI* getRoot() const { return root_; }
  StoreI* getStore() const { return store_; }
  ZovManagerI* getManager() const { return manager_; }
  std::int64_t getDepth() const { return depth_; }
  // The members, " : ", then the tree.
  void display(std::ostream& os) const;

private:
  template <class F>
  static void walkRuns(const NodeI* n, std::int64_t level, std::int64_t base, F&& f) {
    if (n->status == OneKind) f(base, base + (std::int64_t{1} << level) - 1);
    if (n->status != PairKind) return;
    walkRuns(n->lower, level - 1, base, f);
    walkRuns(n->upper, level - 1, base + (std::int64_t{1} << (level - 1)), f);
  }
  void setRoot(NodeI* root);
  [[noreturn]] void raiseEmpty(const char* operation) const;
  NodeI* setAt(NodeI* node, std::int64_t level, std::int64_t index, NodeI* to);
  NodeI* addRangeAt(NodeI* node, std::int64_t level, std::int64_t lo, std::int64_t hi, std::int64_t& added);
  NodeI* removeRangeAt(NodeI* node, std::int64_t level, std::int64_t base, std::int64_t lo, std::int64_t hi,
                       ZovKSREventHandlerI* handler, std::int64_t& count);
  ZovManagerI* manager_;
  StoreI* store_;
  std::int64_t min_;
  std::int64_t size_;
  ZovRevCell count_;
  NodeI* root_;
  std::uint64_t rootStamp_;
  std::int64_t depth_;
};

}  // namespace ZovBits
