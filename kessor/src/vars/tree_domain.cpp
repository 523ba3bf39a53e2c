#include "zovp/vars/tree_domain.h"

#include <algorithm>
#include <ostream>

#include "kiv/exception.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/vars/int_expr.h"
#include "zovp/vars/int_set.h"

namespace ZovBits {

namespace {
constexpr std::int64_t NodesPerBlock = 1024;
std::int64_t bitsOf(std::uint64_t n) { return n == 0 ? 0 : 64 - __builtin_clzll(n); }
}  // namespace

StoreI::StoreI()
    : zero_{nullptr, nullptr, 0, 0, 1, nullptr},
      one_{nullptr, nullptr, 0, 1, 2, nullptr},
      buckets_(128, nullptr),
      entries_(0),
      maxLoad_(1.0),
      freeNodes_(nullptr) {}

StoreI::~StoreI() {
  for (NodeI* block : blocks_) delete[] block;
}

std::uint64_t StoreI::hash(const NodeI* upper, const NodeI* lower) {
  std::uint64_t u = reinterpret_cast<std::uintptr_t>(upper) / 4;
  std::uint64_t l = reinterpret_cast<std::uintptr_t>(lower) / 4;
  return ((u << 3) | (u >> 61)) ^ l;
}

NodeI* StoreI::makePair(NodeI* upper, NodeI* lower) {
  if (upper == lower && upper->status != 3) return upper;
  std::uint64_t h = hash(upper, lower) & (buckets_.size() - 1);
  for (NodeI* n = buckets_[h]; n; n = n->next)
    if (n->upper == upper && n->lower == lower) return n;
  if (!freeNodes_) {
    auto* block = new NodeI[NodesPerBlock];
    blocks_.push_back(block);
    for (std::int64_t i = 0; i < NodesPerBlock; ++i) block[i].next = i + 1 < NodesPerBlock ? &block[i + 1] : nullptr;
    freeNodes_ = block;
  }
  NodeI* n = freeNodes_;
  freeNodes_ = n->next;
  n->upper = upper;
  n->lower = lower;
  std::int64_t h1 = std::max(upper->height, lower->height);
  n->height = h1 + 1;
  n->count = (upper->count << (h1 - upper->height)) + (lower->count << (h1 - lower->height));
  n->status = 3;
  n->next = buckets_[h];
  buckets_[h] = n;
  ++entries_;
  if (static_cast<double>(entries_) > static_cast<double>(buckets_.size()) * maxLoad_) grow();
  return n;
}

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

std::int64_t findFromAt(const NodeI* n, std::int64_t level, std::int64_t base, std::int64_t from) {
  if (n->status == 1) return -1;
  if (n->status == 2) return std::max(from, base);
  if (n->status != 3) throw KivException("InvalidNodeStatus");
  std::int64_t mid = base + (std::int64_t{1} << (level - 1));
  if (from < mid) {
    std::int64_t r = findFromAt(n->lower, level - 1, base, from);
    if (r >= 0) return r;
  }
  return findFromAt(n->upper, level - 1, mid, std::max(from, mid));
}

std::int64_t findBeforeAt(const NodeI* n, std::int64_t level, std::int64_t base, std::int64_t to) {
  if (n->status == 1) return -1;
  std::int64_t last = base + (std::int64_t{1} << level) - 1;
  if (n->status == 2) return std::min(to, last);
  if (n->status != 3) throw KivException("InvalidNodeStatus");
  std::int64_t mid = base + (std::int64_t{1} << (level - 1));
  if (to >= mid) {
    std::int64_t r = findBeforeAt(n->upper, level - 1, mid, to);
    if (r >= 0) return r;
  }
  return findBeforeAt(n->lower, level - 1, base, std::min(to, mid - 1));
}

std::int64_t countRangeAt(const NodeI* n, std::int64_t level, std::int64_t base, std::int64_t lo, std::int64_t hi) {
  std::int64_t last = base + (std::int64_t{1} << level) - 1;
  if (hi < base || lo > last || n->status == 1) return 0;
  if (n->status == 2) return std::min(hi, last) - std::max(lo, base) + 1;
  if (lo <= base && hi >= last) return countAt(n, level);
  std::int64_t mid = base + (std::int64_t{1} << (level - 1));
  return countRangeAt(n->lower, level - 1, base, lo, hi) + countRangeAt(n->upper, level - 1, mid, lo, hi);
}

void displayAt(std::ostream& os, const NodeI* n, std::int64_t level) {
  if (n->status != 3) {
    os << (n->status == 2 ? "1" : "0");
    if (level > 0) os << "*" << (std::int64_t{1} << level);
    return;
  }
  os << "(";
  displayAt(os, n->upper, level - 1);
  os << ".";
  displayAt(os, n->lower, level - 1);
  os << ")";
}
}  // namespace

SetI::SetI(ZovManagerI* manager, StoreI* store, std::int64_t min, std::int64_t max, bool full)
    : manager_(manager),
      store_(store),
      min_(min),
      size_(max < min ? 0 : max - min + 1),
      count_(ZovRevCell::make(manager, 0)),
      root_(store->zero()),
      rootStamp_(manager->getStamp()),
      depth_(bitsOf(static_cast<std::uint64_t>(size_))) {
  if (!full || size_ == 0) return;
  // The full range [0, size - 1] under the zero leaf: whole aligned blocks become one leaves.
  struct Fill {
    StoreI* s;
    NodeI* at(std::int64_t level, std::int64_t base, std::int64_t hi) {
      std::int64_t last = base + (std::int64_t{1} << level) - 1;
      if (hi < base) return s->zero();
      if (hi >= last) return s->one();
      std::int64_t mid = base + (std::int64_t{1} << (level - 1));
      return s->makePair(at(level - 1, mid, hi), at(level - 1, base, hi));
    }
  } fill{store};
  root_ = fill.at(depth_, 0, size_ - 1);
  count_ = ZovRevCell::make(manager, size_);
}

SetI::SetI(ZovManagerI* manager, const SetI& other)
    : manager_(manager),
      store_(other.store_),
      min_(other.min_),
      size_(other.size_),
      count_(ZovRevCell::make(manager, other.getSize())),
      root_(other.root_),
      rootStamp_(manager->getStamp()),
      depth_(other.depth_) {}

void SetI::setRoot(NodeI* root) {
  manager_->saveIfStampChanged(&root_, &rootStamp_);
  root_ = root;
}

NodeI* SetI::addAt(NodeI* node, std::int64_t level, std::int64_t index) {
  if (level == 0 || node->status == 2) return store_->one();
  bool up = (index >> (level - 1)) & 1;
  if (node->status == 1) {
    NodeI* child = addAt(node, level - 1, index);
    return up ? store_->makePair(child, node) : store_->makePair(node, child);
  }
  NodeI* side = up ? node->upper : node->lower;
  NodeI* changed = addAt(side, level - 1, index);
  if (changed == side) return node;
  return up ? store_->makePair(changed, node->lower) : store_->makePair(node->upper, changed);
}

NodeI* SetI::removeAt(NodeI* node, std::int64_t level, std::int64_t index) {
  if (level == 0 || node->status == 1) return store_->zero();
  bool up = (index >> (level - 1)) & 1;
  if (node->status == 2) {
    NodeI* child = removeAt(node, level - 1, index);
    return up ? store_->makePair(child, node) : store_->makePair(node, child);
  }
  NodeI* side = up ? node->upper : node->lower;
  NodeI* changed = removeAt(side, level - 1, index);
  if (changed == side) return node;
  return up ? store_->makePair(changed, node->lower) : store_->makePair(node->upper, changed);
}

bool SetI::contains(std::int64_t index) const {
  if (index < 0 || index >= size_) return false;
  const NodeI* n = root_;
  for (std::int64_t level = depth_; n->status == 3; --level) n = ((index >> (level - 1)) & 1) ? n->upper : n->lower;
  return n->status == 2;
}

bool SetI::add(std::int64_t index) {
  if (index < 0 || index >= size_ || contains(index)) return false;
  setRoot(addAt(root_, depth_, index));
  count_.setValue(manager_, count_.getValue() + 1);
  return true;
}

bool SetI::remove(std::int64_t index) {
  if (!contains(index)) return false;
  setRoot(removeAt(root_, depth_, index));
  count_.setValue(manager_, count_.getValue() - 1);
  return true;
}

NodeI* SetI::removeRangeAt(NodeI* node, std::int64_t level, std::int64_t base, std::int64_t lo, std::int64_t hi,
                           ZovKSREventHandlerI* handler, std::int64_t& count) {
  std::int64_t last = base + (std::int64_t{1} << level) - 1;
  if (hi < base || lo > last || node->status == 1) return node;
  if (node->status == 2 && lo <= base && hi >= last) {
    count += last - base + 1;
    if (!handler) return store_->zero();
    if (handler->isProcessing()) {
      handler->deferRemoval(min_ + base, min_ + last);
      return node;
    }
    handler->recordRemoval(min_ + base, min_ + last);
    return store_->zero();
  }
  NodeI* upper = node->status == 2 ? node : node->upper;
  NodeI* lower = node->status == 2 ? node : node->lower;
  std::int64_t mid = base + (std::int64_t{1} << (level - 1));
  NodeI* newLower = removeRangeAt(lower, level - 1, base, lo, hi, handler, count);
  NodeI* newUpper = removeRangeAt(upper, level - 1, mid, lo, hi, handler, count);
  if (node->status == 3 && newUpper == upper && newLower == lower) return node;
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
  std::int64_t count = 0;
  // Present values only are counted: the walk meets absent ones as zero leaves.
  NodeI* root = removeRangeAt(root_, depth_, 0, lo, hi, handler, count);
  if (root != root_) {
    std::int64_t removed = countRange(lo, hi) - (root == root_ ? 0 : countRangeAt(root, depth_, 0, lo, hi));
    setRoot(root);
    count_.setValue(manager_, count_.getValue() - removed);
  }
  return count;
}

std::int64_t SetI::findFrom(std::int64_t index) const {
  if (index >= size_) return -1;
  std::int64_t r = findFromAt(root_, depth_, 0, std::max<std::int64_t>(index, 0));
  return r >= size_ ? -1 : r;
}

std::int64_t SetI::findBefore(std::int64_t index) const {
  if (index < 0) return -1;
  return findBeforeAt(root_, depth_, 0, std::min(index, size_ - 1));
}

std::int64_t SetI::getMinIndex() const {
  std::int64_t r = findFrom(0);
  if (r < 0) ZovRaiseEmptySetError(manager_, "ZovBits::SetI::getMinIndex()");
  return r;
}

std::int64_t SetI::getMaxIndex() const {
  std::int64_t r = findBefore(size_ - 1);
  if (r < 0) ZovRaiseEmptySetError(manager_, "ZovBits::SetI::getMaxIndex()");
  return r;
}

std::int64_t SetI::countRange(std::int64_t lo, std::int64_t hi) const {
  if (hi < lo) return 0;
  return countRangeAt(root_, depth_, 0, lo, hi);
}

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
  for (std::int64_t p = findFrom(0); p >= 0; p = findFrom(p + 1)) {
    if (!first) os << " ";
    os << min_ + p;
    first = false;
  }
  os << " : ";
  displayAt(os, root_, depth_);
}

}  // namespace ZovBits

// ---------------------------------------------------------------------------------------------
// Tree domain

ZovTreeDomainI::ZovTreeDomainI(ZovManagerI* manager, std::int64_t min, std::int64_t max)
    : set_(manager, manager->getBitStore(), min, max, true) {}

namespace {
ZovBits::SetI setOfValues(ZovManagerI* manager, std::int64_t n, const std::int64_t* values) {
  if (n <= 0) ZovRaiseEmptySetError(manager, "Empty array given for full set");
  std::int64_t lo = *std::min_element(values, values + n), hi = *std::max_element(values, values + n);
  ZovBits::SetI set(manager, manager->getBitStore(), lo, hi, false);
  for (std::int64_t i = 0; i < n; ++i) set.add(values[i] - lo);
  return set;
}
}  // namespace

ZovTreeDomainI::ZovTreeDomainI(ZovManagerI* manager, std::int64_t n, const std::int64_t* values)
    : set_(manager, setOfValues(manager, n, values)) {}

bool ZovTreeDomainI::add(std::int64_t v) { return set_.add(getIndex(v)); }
bool ZovTreeDomainI::remove(std::int64_t v) {
  std::int64_t i = getIndex(v);
  return i >= 0 && set_.remove(i);
}
std::int64_t ZovTreeDomainI::removeRange(std::int64_t lo, std::int64_t hi, ZovKSREventHandlerI* handler) {
  std::int64_t m = set_.getUniverseMin();
  return set_.removeRange(lo - m, hi - m, handler);
}
bool ZovTreeDomainI::wasIn(std::int64_t v) const {
  if (v <= getMinPossible() || v >= getMaxPossible()) return true;
  return isIn(v);
}
ZovAbstractIntDomainI* ZovTreeDomainI::copy(ZovManagerI* manager) const {
  return manager->make<ZovTreeDomainI>(manager, set_);
}
std::int64_t ZovTreeDomainI::getIndex(std::int64_t v) const {
  std::int64_t i = v - set_.getUniverseMin();
  return i >= 0 && i < set_.getUniverseSize() ? i : -1;
}
std::int64_t ZovTreeDomainI::newMin(std::int64_t oldMin, std::int64_t bound) {
  std::int64_t m = set_.getUniverseMin();
  std::int64_t found = set_.findFrom(bound - m);
  std::int64_t removed = found == oldMin - m + 1 ? 1 : set_.countRange(oldMin - m, found - 1);
  set_.setSize(set_.getSize() - removed);
  return found + m;
}
std::int64_t ZovTreeDomainI::newMax(std::int64_t oldMax, std::int64_t bound) {
  std::int64_t m = set_.getUniverseMin();
  std::int64_t found = set_.findBefore(bound - m);
  std::int64_t removed = found == oldMax - m - 1 ? 1 : set_.countRange(found + 1, oldMax - m);
  set_.setSize(set_.getSize() - removed);
  return found + m;
}
std::int64_t ZovTreeDomainI::getSize() const {
  std::int64_t s = set_.getSize();
  return s < 0 ? ZovIntMax : s;
}
std::int64_t ZovTreeDomainI::getMin() const { return set_.getMinIndex() + set_.getUniverseMin(); }
std::int64_t ZovTreeDomainI::getMax() const { return set_.getMaxIndex() + set_.getUniverseMin(); }
std::int64_t ZovTreeDomainI::getNextHigher(std::int64_t v) const {
  std::int64_t m = set_.getUniverseMin();
  if (v < m) v = m - 1;
  std::int64_t r = set_.findFrom(v - m + 1);
  return r < 0 ? v : r + m;
}
std::int64_t ZovTreeDomainI::getNextLower(std::int64_t v) const {
  std::int64_t m = set_.getUniverseMin();
  if (v <= m) return v;
  std::int64_t r = set_.findBefore(v - m - 1);
  return r < 0 ? v : r + m;
}
std::int64_t ZovTreeDomainI::getNthHigher(std::int64_t v, std::int64_t n) const {
  if (n <= 0) return v;
  std::int64_t m = set_.getUniverseMin();
  std::int64_t r = set_.findNthAfter(std::max(v, m - 1) - m, n);
  return r < 0 ? v : r + m;
}
std::int64_t ZovTreeDomainI::getNthLower(std::int64_t v, std::int64_t n) const {
  if (n <= 0) return v;
  std::int64_t m = set_.getUniverseMin();
  std::int64_t r = set_.findNthBefore(std::min(v, getMaxPossible() + 1) - m, n);
  return r < 0 ? v : r + m;
}
bool ZovTreeDomainI::isIn(std::int64_t v) const {
  std::int64_t i = getIndex(v);
  return i >= 0 && set_.contains(i);
}
void ZovTreeDomainI::display(std::ostream& os) const {
  os << "Tree[";
  set_.display(os);
  os << "]";
}
std::int64_t ZovTreeDomainI::getTypeId() const { return ZovTypeIndexOf<ZovTreeDomainI>(); }

ZovAbstractIntDomainI* ZovSharedTreeDomainFactoryI::makeDomain(ZovManagerI* manager, std::int64_t n,
                                                               const std::int64_t* values) {
  return manager->make<ZovTreeDomainI>(manager, n, values);
}

ZovAbstractIntDomainI* ZovSharedTreeDomainFactoryI::makeDomain(ZovManagerI* manager, std::int64_t min,
                                                               std::int64_t max) {
  return manager->make<ZovTreeDomainI>(manager, min, max);
}
