/*
 * Stores a directed graph of intervals whose nodes and arcs are carved from blocks and recycled
 * through free lists. Nodes are found by interval id through a hash table, and each arc is listed
 * at both of its ends. Clearing returns everything to the free lists; the blocks go back to the
 * allocator only in the destructor. Marked nodes can be contracted: a search from each unmarked
 * node runs through marked ones and adds direct arcs to the unmarked nodes found behind them.
 */
#include "kiv/scheduling/saved_prec_graph.h"

#include <cstdint>
#include <new>

#include "kiv/extractable.h"
#include "kiv/memory.h"

namespace {

constexpr KivInt TableBuckets = 31;
constexpr KivInt MaxPerBlock = 1024;
constexpr KivInt MinArcRefill = 64;
constexpr KivInt MinNodeRefill = 16;
// Contraction bits of a node's value word.
constexpr KivInt ReachedByClassTwo = KivInt(1) << 28;
constexpr KivInt ReachedOther = KivInt(1) << 29;
constexpr KivInt Visited = KivInt(1) << 30;
// These bits share the word with the caller's value and are wiped from every touched node after a
// search, so a value must not use them itself.
constexpr KivInt ContractionBits = ReachedByClassTwo | ReachedOther | Visited;
// Bit 31 and every higher bit.
constexpr KivInt MarkBits = ~KivInt(0x7fffffff);

void* asPointer(KivInt n) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(n)); }
KivInt asCount(void* p) { return static_cast<KivInt>(reinterpret_cast<std::intptr_t>(p)); }

}  // namespace

// Mixes the id in unsigned arithmetic, so a negative key also lands in 0 to n - 1; n must be
// positive.
KivInt KivSavedPrecGraphI::HashId(KivInt key, KivInt n) {
  auto k = static_cast<std::uint32_t>(key);
  k += ~(k << 15);
  k ^= k >> 10;
  k += k << 3;
  k ^= k >> 6;
  k += ~(k << 11);
  k ^= k >> 16;
  return static_cast<KivInt>(k % static_cast<std::uint64_t>(n));
}

KivSavedPrecGraphI::KivSavedPrecGraphI(KivGenAlloc* allocator)
    : allocator_(allocator),
      table_(new (allocator) NodeTable(allocator, TableBuckets, &HashId, &KivEqualKeys)),
      nodes_(allocator, 0),
      marked_(allocator, 0),
      touched_(allocator, 0),
      search_(allocator, 0),
      freeNodes_(allocator, 0),
      freeArcs_(allocator, 0),
      blocks_(allocator, 0) {}

KivSavedPrecGraphI::~KivSavedPrecGraphI() {
  // Clearing first brings every node into freeNodes_, so the loop below reaches all arc arrays.
  clear();
  for (KivInt i = 0; i < freeNodes_.getSize(); ++i) {
    auto* node = static_cast<NodeI*>(freeNodes_.get(i));
    node->inArcs.release(allocator_);
    node->outArcs.release(allocator_);
  }
  // blocks_ holds pairs of address and count; a negative count marks a node block, so -16 means 16
  // nodes and 64 means 64 arcs.
  for (KivInt i = 0; i + 1 < blocks_.getSize(); i += 2) {
    KivInt count = asCount(blocks_.get(i + 1));
    if (count < 0)
      allocator_->free(blocks_.get(i), sizeof(NodeI) * static_cast<std::size_t>(-count));
    else
      allocator_->free(blocks_.get(i), sizeof(ArcI) * static_cast<std::size_t>(count));
  }
  delete table_;
  for (KivPtrStack* stack : {&nodes_, &marked_, &touched_, &search_, &freeNodes_, &freeArcs_, &blocks_})
    stack->release(allocator_);
}

void KivSavedPrecGraphI::ensureFreeArcs(KivInt n) {
  KivInt missing = n - freeArcs_.getSize();
  if (missing <= 0) return;
  // Small shortages are rounded up and large ones split: 1 missing arc brings a block of 64, while
  // 3000 come as blocks of 1024, 1024 and 952.
  for (KivInt left = missing > MinArcRefill ? missing : MinArcRefill; left > 0;) {
    KivInt count = left < MaxPerBlock ? left : MaxPerBlock;
    auto* block = static_cast<ArcI*>(allocator_->alloc(sizeof(ArcI) * static_cast<std::size_t>(count)));
    blocks_.push(allocator_, block);
    blocks_.push(allocator_, asPointer(count));
    freeArcs_.reserve(allocator_, freeArcs_.getSize() + count);
    for (KivInt i = 0; i < count; ++i) freeArcs_.push(allocator_, ::new (block + i) ArcI{nullptr, nullptr, 0});
    left -= count;
  }
}

void KivSavedPrecGraphI::ensureFreeNodes(KivInt n) {
  KivInt missing = n - freeNodes_.getSize();
  if (missing <= 0) return;
  for (KivInt left = missing > MinNodeRefill ? missing : MinNodeRefill; left > 0;) {
    KivInt count = left < MaxPerBlock ? left : MaxPerBlock;
    auto* block = static_cast<NodeI*>(allocator_->alloc(sizeof(NodeI) * static_cast<std::size_t>(count)));
    blocks_.push(allocator_, block);
    blocks_.push(allocator_, asPointer(-count));
    freeNodes_.reserve(allocator_, freeNodes_.getSize() + count);
    for (KivInt i = 0; i < count; ++i) freeNodes_.push(allocator_, ::new (block + i) NodeI());
    left -= count;
  }
}

KivSavedPrecGraphI::NodeI* KivSavedPrecGraphI::takeNode(KivExtractableI* interval, KivInt inReserve,
                                                        KivInt outReserve) {
  ensureFreeNodes(1);
  auto* node = static_cast<NodeI*>(freeNodes_.top());
  freeNodes_.pop();
  node->interval = interval;
  node->link = nullptr;
  node->value = DefaultValue;
  // A recycled node keeps the capacity of its arc arrays, so only the sizes are reset.
  node->inArcs.setSize(0);
  node->outArcs.setSize(0);
  if (inReserve > 0) node->inArcs.reserve(allocator_, inReserve);
  if (outReserve > 0) node->outArcs.reserve(allocator_, outReserve);
  nodes_.push(allocator_, node);
  return node;
}

KivSavedPrecGraphI::NodeI* KivSavedPrecGraphI::findNode(const KivExtractableI* interval) const {
  NodeI* node = nullptr;
  if (interval == nullptr || table_->lookup(interval->getId(), node) != 0) return nullptr;
  return node;
}

KivSavedPrecGraphI::NodeI* KivSavedPrecGraphI::getNode(KivExtractableI* interval) {
  if (NodeI* node = findNode(interval)) return node;
  NodeI* node = takeNode(interval, 0, 0);
  table_->add(interval->getId(), node);
  return node;
}

// Makes no test for duplicates; a caller that wants distinct arcs asks HasArc first.
KivSavedPrecGraphI::ArcI* KivSavedPrecGraphI::addArc(NodeI* source, NodeI* target, KivInt kind) {
  ensureFreeArcs(1);
  auto* arc = static_cast<ArcI*>(freeArcs_.top());
  freeArcs_.pop();
  *arc = ArcI{source, target, kind};
  source->outArcs.push(allocator_, arc);
  target->inArcs.push(allocator_, arc);
  return arc;
}

bool KivSavedPrecGraphI::HasArc(const NodeI* source, const NodeI* target, KivInt kind) {
  for (KivInt i = 0; i < source->getOutArcCount(); ++i) {
    const ArcI* arc = source->getOutArc(i);
    if (arc->target == target && arc->kind == kind) return true;
  }
  return false;
}

void KivSavedPrecGraphI::mark(NodeI* node) {
  if (node->isMarked()) return;
  node->value |= MarkBits;
  marked_.push(allocator_, node);
}

void KivSavedPrecGraphI::clear() {
  for (KivInt i = 0; i < nodes_.getSize(); ++i) {
    NodeI* node = getNodeAt(i);
    // Only out-arcs are recycled: each arc is also in its target's in-list, and taking both would
    // put it on the free list twice.
    for (KivInt j = 0; j < node->getOutArcCount(); ++j) freeArcs_.push(allocator_, node->outArcs.get(j));
    node->inArcs.setSize(0);
    node->outArcs.setSize(0);
    freeNodes_.push(allocator_, node);
  }
  nodes_.setSize(0);
  marked_.setSize(0);
  touched_.setSize(0);
  search_.setSize(0);
  table_->clear();
}

// Works in two passes, as an arc may lead to a node that is copied later. The first pass leaves in
// each source node's link a pointer to its copy, the second reads both ends through these links,
// and the last loop resets them. The const source is thus written to while the copy runs.
void KivSavedPrecGraphI::copyFrom(const KivSavedPrecGraphI& other) {
  if (&other == this) return;
  clear();
  ensureFreeNodes(other.getNodeCount());
  KivInt arcCount = 0;
  for (KivInt i = 0; i < other.getNodeCount(); ++i) {
    NodeI* source = other.getNodeAt(i);
    NodeI* node = takeNode(source->interval, source->getInArcCount(), source->getOutArcCount());
    table_->add(source->interval->getId(), node);
    source->link = node;
    node->value = source->value;
    arcCount += source->getInArcCount();
  }
  ensureFreeArcs(arcCount);
  for (KivInt i = 0; i < other.getNodeCount(); ++i) {
    NodeI* source = other.getNodeAt(i);
    for (KivInt j = 0; j < source->getOutArcCount(); ++j) {
      ArcI* arc = source->getOutArc(j);
      addArc(source->link, arc->target->link, arc->kind);
    }
  }
  for (KivInt i = 0; i < other.getNodeCount(); ++i) other.getNodeAt(i)->link = nullptr;
}

// Follows u's arcs of one class into marked nodes, then walks on through marked nodes over arcs of
// either class. A path from u to m with kind 0 and from m to y with kind 2 adds an arc from u to y
// with kind 2 plus ContractedArc: bit 0 comes from the first arc, bit 1 from the last.
void KivSavedPrecGraphI::closure(NodeI* u, KivInt arcClass) {
  auto touch = [this](NodeI* node) { touched_.push(allocator_, node); };
  for (KivInt i = 0; i < u->getOutArcCount(); ++i) {
    ArcI* arc = u->getOutArc(i);
    NodeI* t = arc->target;
    if ((arc->kind & 1) != arcClass || !t->isMarked() || (t->value & Visited) != 0) continue;
    t->value |= Visited;
    search_.push(allocator_, t);
    touch(t);
  }
  while (search_.getSize() > 0) {
    auto* x = static_cast<NodeI*>(search_.top());
    search_.pop();
    // Arcs added below go to u, never to a marked node, so the out-arcs of x stay as they are.
    for (KivInt i = 0; i < x->getOutArcCount(); ++i) {
      ArcI* arc = x->getOutArc(i);
      NodeI* y = arc->target;
      if ((y->value & Visited) != 0) continue;
      if (y->isMarked()) {
        y->value |= Visited;
        search_.push(allocator_, y);
        touch(y);
        continue;
      }
      const bool classTwo = (arc->kind & 2) != 0;
      // An arc without bit 1 makes a later one with it redundant, but not the reverse, so y
      // receives at most two arcs: first one with bit 1, then one without.
      if ((y->value & ReachedOther) != 0 || ((y->value & ReachedByClassTwo) != 0 && classTwo)) continue;
      y->value |= classTwo ? ReachedByClassTwo : ReachedOther;
      addArc(u, y, (arc->kind & 2) | arcClass | ContractedArc);
      touch(y);
    }
  }
}

void KivSavedPrecGraphI::clearContractionBits() {
  for (KivInt i = 0; i < touched_.getSize(); ++i) static_cast<NodeI*>(touched_.get(i))->value &= ~ContractionBits;
  touched_.setSize(0);
}

void KivSavedPrecGraphI::contract() {
  if (marked_.getSize() == 0) return;
  for (NodeTable::Iterator it = table_->iterator(); it.ok(); ++it) {
    NodeI* u = it.getValue();
    if (u->isMarked()) continue;
    // The bits stay set between the two calls, so class 0 has priority: marked nodes it visited
    // are not searched again for class 1.
    closure(u, 0);
    closure(u, 1);
    clearContractionBits();
  }
  // Marked nodes and their arcs remain in the graph; only the marks are removed.
  for (KivInt i = 0; i < marked_.getSize(); ++i) static_cast<NodeI*>(marked_.get(i))->value &= ~MarkBits;
  marked_.setSize(0);
}
