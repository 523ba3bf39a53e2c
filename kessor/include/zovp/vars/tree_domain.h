// Shared bit-tree domains: sets of indices held as hash-consed binary tries whose nodes live in one
// store per manager, so that runs of present or absent values collapse into shared leaves and a
// domain of a hundred million values with a few holes costs a few dozen nodes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "zovp/kernel/word_stack.h"
#include "zovp/vars/domain_store.h"

class ZovManagerI;
class ZovKSREventHandlerI;

namespace ZovBits {

// A node: the zero leaf (status 1), the one leaf (status 2) or a pair (status 3). Nodes are
// immutable; a pair is never made of two equal leaves.
struct NodeI {
  NodeI* upper;
  NodeI* lower;
  std::int64_t height;
  std::int64_t count;  // present indices, counted at the node's own height
  std::int64_t status;
  NodeI* next;  // chain of the node table
};

class StoreI {
public:
  StoreI();
  StoreI(const StoreI&) = delete;
  StoreI& operator=(const StoreI&) = delete;
  ~StoreI();
  NodeI* zero() { return &zero_; }
  NodeI* one() { return &one_; }
  // The canonical node with these children (a leaf when both are the same leaf).
  NodeI* makePair(NodeI* upper, NodeI* lower);
  std::int64_t getPairCount() const { return entries_; }
  std::int64_t getBucketCount() const { return static_cast<std::int64_t>(buckets_.size()); }

private:
  static std::uint64_t hash(const NodeI* upper, const NodeI* lower);
  void grow();
  NodeI zero_;
  NodeI one_;
  std::vector<NodeI*> buckets_;
  std::int64_t entries_;
  double maxLoad_;
  std::vector<NodeI*> blocks_;
  NodeI* freeNodes_;
};

// A set of indices [0, size) of a universe starting at min; its root is restored on backtracking.
class SetI {
public:
  SetI(ZovManagerI* manager, StoreI* store, std::int64_t min, std::int64_t max, bool full);
  SetI(ZovManagerI* manager, const SetI& other);
  bool add(std::int64_t index);
  bool remove(std::int64_t index);
  // Removes [lo, hi]; blocks of present values are reported to the handler (or deferred to it
  // while it runs, in which case they stay); the number of values met.
  std::int64_t removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler);
  bool contains(std::int64_t index) const;
  // Smallest present index >= index (largest <= index), or -1.
  std::int64_t findFrom(std::int64_t index) const;
  std::int64_t findBefore(std::int64_t index) const;
  std::int64_t getMinIndex() const;
  std::int64_t getMaxIndex() const;
  std::int64_t countRange(std::int64_t lo, std::int64_t hi) const;
  std::int64_t findNthAfter(std::int64_t index, std::int64_t n) const;
  std::int64_t findNthBefore(std::int64_t index, std::int64_t n) const;
  std::int64_t getUniverseMin() const { return min_; }
  std::int64_t getUniverseSize() const { return size_; }
  std::int64_t getSize() const { return count_.getValue(); }
  void setSize(std::int64_t n) { count_.setValue(manager_, n); }
  NodeI* getRoot() const { return root_; }
  std::int64_t getDepth() const { return depth_; }
  void display(std::ostream& os) const;

private:
  void setRoot(NodeI* root);
  NodeI* addAt(NodeI* node, std::int64_t level, std::int64_t index);
  NodeI* removeAt(NodeI* node, std::int64_t level, std::int64_t index);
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

// A domain store over a shared bit tree.
class ZovTreeDomainI final : public ZovAbstractIntDomainI {
public:
  ZovTreeDomainI(ZovManagerI* manager, std::int64_t min, std::int64_t max);
  ZovTreeDomainI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values);
  ZovTreeDomainI(ZovManagerI* manager, const ZovBits::SetI& other) : set_(manager, other) {}
  bool add(std::int64_t v) override;
  std::int64_t removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler) override;
  bool remove(std::int64_t v) override;
  bool hasSupportDemons() const override { return false; }
  bool wasIn(std::int64_t v) const override;
  ZovAbstractIntDomainI* copy(ZovManagerI* manager) const override;
  void setSizeOne() override { set_.setSize(1); }
  std::int64_t getValue(std::int64_t index) const override { return set_.getUniverseMin() + index; }
  std::int64_t newMin(std::int64_t oldMin, std::int64_t bound) override;
  std::int64_t newMax(std::int64_t oldMax, std::int64_t bound) override;
  std::int64_t getIndex(std::int64_t v) const override;
  bool isSparse() const override { return false; }
  std::int64_t getSize() const override;
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  std::int64_t getMinPossible() const override { return set_.getUniverseMin(); }
  std::int64_t getMaxPossible() const override { return set_.getUniverseMin() + set_.getUniverseSize() - 1; }
  std::int64_t getNextHigher(std::int64_t v) const override;
  std::int64_t getNextLower(std::int64_t v) const override;
  std::int64_t getNthHigher(std::int64_t v, std::int64_t n) const override;
  std::int64_t getNthLower(std::int64_t v, std::int64_t n) const override;
  bool isIn(std::int64_t v) const override;
  void display(std::ostream& os) const override;
  std::int64_t getTypeId() const override;
  const ZovBits::SetI& getSet() const { return set_; }

private:
  ZovBits::SetI set_;
};

// Tree domains for every store (selected by ZOV_SHARED_DOMAINS).
class ZovSharedTreeDomainFactoryI : public ZovIntVarDomainFactoryI {
public:
  ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) override;
  ZovAbstractIntDomainI* makeDomain(ZovManagerI* manager, std::int64_t min, std::int64_t max) override;
};
