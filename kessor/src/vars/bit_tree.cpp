/*
 * Stores sets of integers as binary trees in which a uniform block of indices is a single leaf. A
 * store makes each distinct pair of children once, so equal subtrees are shared and an unchanged
 * tree is recognised by its pointer. A set maps value v to index v - min_, builds the changed path
 * through the store, then installs the new root with setRoot and the new count with setSize. Sets
 * without a manager hold counted references and keep their store alive; sets with one save the old
 * root and count on the trail and release nothing.
 */
#include "zovp/vars/bit_tree.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "kiv/env.h"
#include "kiv/owned.h"
#include "kiv/rtti.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/int_set.h"

namespace ZovBits {

InvalidNodeStatusException::InvalidNodeStatusException() : KivException("InvalidNodeStatus") {}
InvalidNodeStatusException::~InvalidNodeStatusException() = default;

namespace {
constexpr std::int64_t NodesPerBlock = 1024;
constexpr const char* StoreProperty = "ZovBits::StoreI";
// Zero is handled apart because __builtin_clzll is undefined for it. The result is the bit length,
// so a universe of 4 or 5 indices gets 3 levels, and a tree has room for more indices than the
// universe holds.
std::int64_t bitsOf(std::uint64_t n) { return n == 0 ? 0 : 64 - __builtin_clzll(n); }
std::int64_t lastOf(std::int64_t base, std::int64_t level) { return base + (std::int64_t{1} << level) - 1; }

// The node's kind, checked.
std::int64_t kindOf(const NodeI* n) {
  if (n->status < ZeroKind || n->status > PairKind) throw InvalidNodeStatusException();
  return n->status;
}

// Owns an environment's counting store. The store outlives the holder while sets still use it (a
// solution ended after its environment's destroyables gives its sets back last).
class StoreHolderI : public KivDestroyableI {
public:
  explicit StoreHolderI(KivEnvI* env) : KivDestroyableI(env), store_(StoreI::MakeCounting()) {}
  ~StoreHolderI() override { store_->orphan(); }
  StoreI* getStore() const { return store_; }

private:
  StoreI* store_;
};
}  // namespace

// The leaves are members of the store, so they differ from those of another store and a tree
// cannot be used across stores without rebuild(). The bucket count must stay a power of two,
// because hashes are cut with size - 1 as a mask.
StoreI::StoreI(bool counting)
    : zero_{nullptr, nullptr, 0, 0, ZeroKind, nullptr, 1},
      one_{nullptr, nullptr, 0, 1, OneKind, nullptr, 1},
      buckets_(128, nullptr),
      entries_(0),
      maxLoad_(1.0),
      freeNodes_(nullptr),
      counting_(counting) {}

StoreI::~StoreI() {
  for (NodeI* block : blocks_) delete[] block;
}

StoreI* StoreI::Of(KivEnvI* env) {
  if (env->hasProperty(StoreProperty))
    return static_cast<StoreHolderI*>(env->getAnyProperty(StoreProperty))->getStore();
  // The holder stays owned here until the property is set, and only then is given up.
  KivOwned<StoreHolderI> holder(new (env) StoreHolderI(env));
  env->setAnyProperty(StoreProperty, holder.get());
  return holder.release()->getStore();
}

StoreI* StoreI::MakeCounting() { return new StoreI(true); }

// The store may be gone when this returns, so the caller must drop its pointer.
void StoreI::orphan() {
  if (liveSets_ > 0)
    orphaned_ = true;
  else
    delete this;
}

// The last set of an orphaned store deletes it, so nothing may touch the store after this call.
void StoreI::detachSet() {
  if (--liveSets_ == 0 && orphaned_) delete this;
}

std::int64_t StoreI::getFreeCount() const {
  std::int64_t n = 0;
  for (const NodeI* p = freeNodes_; p; p = p->next) ++n;
  return n;
}

// The rotation of the upper address makes order count. With a plain xor, (a, b) and (b, a) would
// collide and any pair of equal children would hash to 0.
std::uint64_t StoreI::hash(const NodeI* upper, const NodeI* lower) {
  std::uint64_t u = reinterpret_cast<std::uintptr_t>(upper) / 4;
  std::uint64_t l = reinterpret_cast<std::uintptr_t>(lower) / 4;
  return ((u << 3) | (u >> 61)) ^ l;
}

// Returns the one node for these children, making it if needed. A new pair has no references until
// a parent or a set root takes it. Two equal leaves collapse into that leaf, but two equal pairs
// do not, since a leaf can only stand for a uniform block.
NodeI* StoreI::makePair(NodeI* upper, NodeI* lower) {
  if (upper == lower && upper->status != PairKind) {
    ++statistics_.collapses;
    return upper;
  }
  std::uint64_t h = hash(upper, lower) & (buckets_.size() - 1);
  for (NodeI* n = buckets_[h]; n; n = n->next)
    if (n->upper == upper && n->lower == lower) return n;
  ++statistics_.misses;
  if (!freeNodes_) {
    // Space is reserved before the block is allocated, so push_back cannot throw and lose the
    // block.
    blocks_.reserve(blocks_.size() + 1);
    auto* block = new (std::nothrow) NodeI[NodesPerBlock];
    if (!block) throw KivMemoryException();
    blocks_.push_back(block);
    for (std::int64_t i = 0; i < NodesPerBlock; ++i) block[i].next = i + 1 < NodesPerBlock ? &block[i + 1] : nullptr;
    freeNodes_ = block;
  }
  NodeI* n = freeNodes_;
  freeNodes_ = n->next;
  n->upper = upper;
  n->lower = lower;
  ++upper->refs;
  ++lower->refs;
  std::int64_t h1 = std::max(upper->height, lower->height);
  n->height = h1 + 1;
  // A node is not tied to a level, so its count refers to its own height and a shorter child is
  // scaled up by one doubling per missing level. A one leaf (height 0, count 1) above a pair of
  // height 1 and count 1 gives (1 << 1) + 1 = 3 present out of 4.
  n->count = (upper->count << (h1 - upper->height)) + (lower->count << (h1 - lower->height));
  n->status = PairKind;
  n->refs = 0;
  n->next = buckets_[h];
  buckets_[h] = n;
  ++entries_;
  ++statistics_.pairsMade;
  if (static_cast<double>(entries_) > static_cast<double>(buckets_.size()) * maxLoad_) grow();
  return n;
}

// The new node is referenced before the old one is released; in the other order, assigning the
// same node again could recycle it.
void StoreI::assign(NodeI*& holder, NodeI* node) {
  ++node->refs;
  NodeI* old = holder;
  holder = node;
  if (old) release(old);
}

void StoreI::release(NodeI* node) {
  if (--node->refs > 0 || node->status != PairKind || !counting_) return;
  // The children are read first because recyclePair clears both pointers.
  NodeI* upper = node->upper;
  NodeI* lower = node->lower;
  recyclePair(node);
  // The children stand one level lower: the recursion is no deeper than the tree (64 levels).
  release(upper);
  release(lower);
}

// The children's addresses choose the bucket, so they must still be in place here. The pair must
// be in its chain, as the walk does not test for the end.
void StoreI::recyclePair(NodeI* pair) {
  NodeI** link = &buckets_[hash(pair->upper, pair->lower) & (buckets_.size() - 1)];
  while (*link != pair) link = &(*link)->next;
  *link = pair->next;
  --entries_;
  pair->upper = pair->lower = nullptr;
  pair->status = 0;
  pair->next = freeNodes_;
  freeNodes_ = pair;
  ++statistics_.pairsRecycled;
}

// Relinks the nodes into twice as many buckets without moving them, so pointers held by sets and
// parents stay valid.
void StoreI::grow() {
  std::vector<NodeI*> bigger(buckets_.size() * 2, nullptr);
  for (NodeI* chain : buckets_) {
    while (chain) {
      NodeI* next = chain->next;
      std::uint64_t h = hash(chain->upper, chain->lower) & (bigger.size() - 1);
      chain->next = bigger[h];
      bigger[h] = chain;
      chain = next;
    }
  }
  buckets_.swap(bigger);
}

// ---------------------------------------------------------------------------------------------
// Sets

namespace {
// Present indices of a node at a level.
std::int64_t countAt(const NodeI* n, std::int64_t level) { return n->count << (level - n->height); }

// Finds the least present index not below from, or -1. The caller keeps from within the node's
// block, since a one leaf returns it without checking the upper end. The upper half is searched
// only when the lower one has nothing left to offer.
std::int64_t findFromAt(const NodeI* n, std::int64_t level, std::int64_t base, std::int64_t from) {
  std::int64_t kind = kindOf(n);
  if (kind == ZeroKind) return -1;
  if (kind == OneKind) return std::max(from, base);
  std::int64_t mid = base + (std::int64_t{1} << (level - 1));
  if (from < mid) {
    std::int64_t r = findFromAt(n->lower, level - 1, base, from);
    if (r >= 0) return r;
  }
  return findFromAt(n->upper, level - 1, mid, std::max(from, mid));
}

std::int64_t findBeforeAt(const NodeI* n, std::int64_t level, std::int64_t base, std::int64_t to) {
  std::int64_t kind = kindOf(n);
  if (kind == ZeroKind) return -1;
  if (kind == OneKind) return std::min(to, lastOf(base, level));
  std::int64_t mid = base + (std::int64_t{1} << (level - 1));
  if (to >= mid) {
    std::int64_t r = findBeforeAt(n->upper, level - 1, mid, to);
    if (r >= 0) return r;
  }
  return findBeforeAt(n->lower, level - 1, base, std::min(to, mid - 1));
}

std::int64_t countRangeAt(const NodeI* n, std::int64_t level, std::int64_t base, std::int64_t lo, std::int64_t hi) {
  std::int64_t last = lastOf(base, level);
  if (hi < base || lo > last || n->status == ZeroKind) return 0;
  if (n->status == OneKind) return std::min(hi, last) - std::max(lo, base) + 1;
  // A pair wholly inside the range answers from its stored count, so only the nodes cut by a range
  // end are opened.
  if (lo <= base && hi >= last) return countAt(n, level);
  std::int64_t mid = base + (std::int64_t{1} << (level - 1));
  return countRangeAt(n->lower, level - 1, base, lo, hi) + countRangeAt(n->upper, level - 1, mid, lo, hi);
}

// The same tree in another store.
NodeI* rebuild(StoreI* to, const StoreI* from, const NodeI* n) {
  if (n->status == ZeroKind) return to->zero();
  if (n->status == OneKind) return to->one();
  NodeI* upper = rebuild(to, from, n->upper);
  return to->makePair(upper, rebuild(to, from, n->lower));
}

// Prints the upper half first and a leaf with its block size. In a tree of 2 levels holding only
// index 0, this gives (0*2.(0.1)).
void displayAt(std::ostream& os, const NodeI* n, std::int64_t level) {
  if (n->status != PairKind) {
    os << (n->status == OneKind ? "1" : "0");
    if (level > 0) os << "*" << (std::int64_t{1} << level);
    return;
  }
  os << "(";
  displayAt(os, n->upper, level - 1);
  os << ".";
  displayAt(os, n->lower, level - 1);
  os << ")";
}

ZovRevCell cellOf(ZovManagerI* manager, std::int64_t v) {
  return manager ? ZovRevCell::make(manager, v) : ZovRevCell{static_cast<std::uint64_t>(v), 0};
}
}  // namespace

SetI::SetI(ZovManagerI* manager, StoreI* store, std::int64_t min, std::int64_t max, bool full)
    : manager_(manager),
      store_(store),
      min_(min),
      size_(max < min ? 0 : max - min + 1),
      count_(cellOf(manager, 0)),
      root_(nullptr),
      rootStamp_(manager ? manager->getStamp() : 0),
      depth_(bitsOf(static_cast<std::uint64_t>(size_))) {
  if (!manager_) store_->attachSet();
  store_->assign(root_, store->zero());
  if (full) addRange(min, max);
}

SetI::SetI(ZovManagerI* manager, const SetI& other) : SetI(manager, other.store_, other) {}

SetI::SetI(ZovManagerI* manager, StoreI* store, const SetI& other)
    : manager_(manager),
      store_(store),
      min_(other.min_),
      size_(other.size_),
      count_(cellOf(manager, other.getSize())),
      root_(nullptr),
      rootStamp_(manager ? manager->getStamp() : 0),
      depth_(other.depth_) {
  if (!manager_) store_->attachSet();
  // Within one store the copy just shares the root; a tree from another store is built again node
  // by node.
  store_->assign(root_, store == other.store_ ? other.root_ : rebuild(store, other.store_, other.root_));
}

SetI::~SetI() {
  // A trailed set's root may still be on the trail: it keeps no reference of its own.
  if (manager_) return;
  // The root goes back first, because detachSet may delete the store.
  store_->release(root_);
  store_->detachSet();
}

// An operation that changed nothing yields the same pointer and stops here, leaving trail and
// references alone.
void SetI::setRoot(NodeI* root) {
  if (root == root_) return;
  if (manager_) {
    // The trail restores the old root; nodes of an engine store are never given back.
    manager_->saveIfStampChanged(&root_, &rootStamp_);
    root_ = root;
  } else {
    store_->assign(root_, root);
  }
}

void SetI::setSize(std::int64_t n) {
  if (manager_)
    count_.setValue(manager_, n);
  else
    count_.value = static_cast<std::uint64_t>(n);
}

void SetI::raiseEmpty(const char* operation) const {
  if (manager_) ZovRaiseEmptySetError(manager_, operation);
  // A set without a manager has no error reporter: the same report as an exception.
  throw ZovCPExceptions::SolverErrorException(72, operation, "Operation not permitted on an empty set");
}

// Makes one index the leaf `to` (the one leaf to add it, the zero leaf to remove it); the other
// leaf met on the way is split down to the index.
NodeI* SetI::setAt(NodeI* node, std::int64_t level, std::int64_t index, NodeI* to) {
  if (level == 0 || node == to) return to;
  bool up = (index >> (level - 1)) & 1;
  if (node->status != PairKind) {
    // A split leaf hands itself down as the child to change and remains as the untouched half.
    // Adding index 5 (binary 101) to an empty tree of 3 levels goes up, down, up and makes three
    // pairs.
    NodeI* child = setAt(node, level - 1, index, to);
    return up ? store_->makePair(child, node) : store_->makePair(node, child);
  }
  NodeI* side = up ? node->upper : node->lower;
  NodeI* changed = setAt(side, level - 1, index, to);
  if (changed == side) return node;
  return up ? store_->makePair(changed, node->lower) : store_->makePair(node->upper, changed);
}

// Adds the relative range [lo, hi] (inside the node) to a node of a level.
NodeI* SetI::addRangeAt(NodeI* node, std::int64_t level, std::int64_t lo, std::int64_t hi, std::int64_t& added) {
  if (node->status == OneKind) return node;
  if (node->status == ZeroKind && lo == 0 && hi == lastOf(0, level)) {
    added += hi + 1;
    return store_->one();
  }
  std::int64_t m = std::int64_t{1} << (level - 1);
  NodeI* upper = node->status == PairKind ? node->upper : node;
  NodeI* lower = node->status == PairKind ? node->lower : node;
  NodeI* newUpper = upper;
  NodeI* newLower = lower;
  if (lo < m) newLower = addRangeAt(lower, level - 1, lo, std::min(hi, m - 1), added);
  if (hi >= m) newUpper = addRangeAt(upper, level - 1, std::max(lo, m) - m, hi - m, added);
  if (newUpper == upper && newLower == lower) return node;
  return store_->makePair(newUpper, newLower);
}

bool SetI::contains(std::int64_t index) const {
  if (index < 0 || index >= size_) return false;
  const NodeI* n = root_;
  for (std::int64_t level = depth_; n->status == PairKind; --level)
    n = ((index >> (level - 1)) & 1) ? n->upper : n->lower;
  return n->status == OneKind;
}

bool SetI::add(std::int64_t index) {
  if (index < 0 || index >= size_ || contains(index)) return false;
  setRoot(setAt(root_, depth_, index, store_->one()));
  setSize(getSize() + 1);
  return true;
}

bool SetI::remove(std::int64_t index) {
  if (!contains(index)) return false;
  setRoot(setAt(root_, depth_, index, store_->zero()));
  setSize(getSize() - 1);
  return true;
}

std::int64_t SetI::addRange(std::int64_t a, std::int64_t b) {
  // Values outside the universe cannot be members: the range is clipped to it.
  std::int64_t lo = std::max(a, min_) - min_;
  std::int64_t hi = std::min(b, min_ + size_ - 1) - min_;
  if (size_ == 0 || hi < lo) return 0;
  ++store_->getStatistics().rangeAdds;
  std::int64_t added = 0;
  setRoot(addRangeAt(root_, depth_, lo, hi, added));
  setSize(getSize() + added);
  return added;
}

// Takes lo and hi as indices of the whole tree, but reports values to the handler, lower blocks
// first. While the handler is processing, a block is deferred: it is counted yet stays in the
// tree.
NodeI* SetI::removeRangeAt(NodeI* node, std::int64_t level, std::int64_t base, std::int64_t lo, std::int64_t hi,
                           ZovKSREventHandlerI* handler, std::int64_t& count) {
  std::int64_t last = lastOf(base, level);
  if (hi < base || lo > last || node->status == ZeroKind) return node;
  if (node->status == OneKind && lo <= base && hi >= last) {
    count += last - base + 1;
    if (!handler) return store_->zero();
    if (handler->isProcessing()) {
      handler->deferRemoval(min_ + base, min_ + last);
      return node;
    }
    handler->recordRemoval(min_ + base, min_ + last);
    return store_->zero();
  }
  NodeI* upper = node->status == OneKind ? node : node->upper;
  NodeI* lower = node->status == OneKind ? node : node->lower;
  std::int64_t mid = base + (std::int64_t{1} << (level - 1));
  NodeI* newLower = removeRangeAt(lower, level - 1, base, lo, hi, handler, count);
  NodeI* newUpper = removeRangeAt(upper, level - 1, mid, lo, hi, handler, count);
  // A one leaf whose halves both come back unchanged needs no test here, as makePair collapses
  // them into the same leaf.
  if (node->status == PairKind && newUpper == upper && newLower == lower) return node;
  return store_->makePair(newUpper, newLower);
}

std::int64_t SetI::removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler) {
  lo = std::max<std::int64_t>(lo, 0);
  hi = std::min(hi, size_ - 1);
  if (hi < lo) return 0;
  if (lo == hi) {
    if (!contains(lo)) return 0;
    if (handler && handler->isProcessing()) {
      handler->deferRemoval(min_ + lo, min_ + lo);
      return 1;
    }
    remove(lo);
    if (handler) handler->recordRemoval(min_ + lo, min_ + lo);
    return 1;
  }
  ++store_->getStatistics().rangeRemovals;
  std::int64_t count = 0;
  // Present values only are counted: the walk meets absent ones as zero leaves.
  NodeI* root = removeRangeAt(root_, depth_, 0, lo, hi, handler, count);
  if (root != root_) {
    // The size drops by what really left the tree, because count also includes deferred values
    // that are still present.
    std::int64_t removed = countRange(lo, hi) - countRangeAt(root, depth_, 0, lo, hi);
    setRoot(root);
    setSize(getSize() - removed);
  }
  return count;
}

// Takes values, while removeRange takes indices; both ends are clipped to the universe before the
// shift by min_.
std::int64_t SetI::removeValues(std::int64_t a, std::int64_t b) {
  std::int64_t lo = std::max(a, min_) - min_;
  std::int64_t hi = std::min(b, min_ + size_ - 1) - min_;
  if (hi < lo) return 0;
  if (lo == hi) ++store_->getStatistics().singleRemovals;
  return removeRange(lo, hi, nullptr);
}

void SetI::clear() {
  setRoot(store_->zero());
  setSize(0);
}

std::int64_t SetI::findFrom(std::int64_t index) const {
  if (index >= size_) return -1;
  std::int64_t r = findFromAt(root_, depth_, 0, std::max<std::int64_t>(index, 0));
  return r >= size_ ? -1 : r;
}

std::int64_t SetI::findBefore(std::int64_t index) const {
  if (index < 0 || size_ == 0) return -1;
  return findBeforeAt(root_, depth_, 0, std::min(index, size_ - 1));
}

std::int64_t SetI::getMinIndex() const {
  std::int64_t r = findFrom(0);
  if (r < 0) raiseEmpty("ZovBits::SetI::getMinIndex()");
  return r;
}

std::int64_t SetI::getMaxIndex() const {
  std::int64_t r = findBefore(size_ - 1);
  if (r < 0) raiseEmpty("ZovBits::SetI::getMaxIndex()");
  return r;
}

// Returns v itself when no larger member exists. A v below the universe starts the search at index
// 0.
std::int64_t SetI::getNextValue(std::int64_t v) const {
  if (v >= min_ + size_ - 1) return v;  // no index after the last one
  std::int64_t i = v < min_ ? -1 : v - min_;
  std::int64_t r = findFrom(i + 1);
  return r < 0 ? v : min_ + r;
}

std::int64_t SetI::countRange(std::int64_t lo, std::int64_t hi) const {
  if (hi < lo) return 0;
  return countRangeAt(root_, depth_, 0, lo, hi);
}

// Each step searches again from the root. With n of 0 or less the index comes back as given,
// member or not; running out of members gives -1.
std::int64_t SetI::findNthAfter(std::int64_t index, std::int64_t n) const {
  std::int64_t p = index;
  for (std::int64_t i = 0; i < n; ++i) {
    p = findFrom(p + 1);
    if (p < 0) return -1;
  }
  return p;
}

std::int64_t SetI::findNthBefore(std::int64_t index, std::int64_t n) const {
  std::int64_t p = index;
  for (std::int64_t i = 0; i < n; ++i) {
    p = findBefore(p - 1);
    if (p < 0) return -1;
  }
  return p;
}

void SetI::display(std::ostream& os) const {
  bool first = true;
  forEachValue([&](std::int64_t v) {
    if (!first) os << " ";
    os << v;
    first = false;
    return true;
  });
  os << " : ";
  displayAt(os, root_, depth_);
}

}  // namespace ZovBits
