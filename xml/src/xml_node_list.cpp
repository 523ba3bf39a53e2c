// Node lists: cells from the block allocator; destruction of whole trees by a loop.
#include "kivxml/xml_node_list.h"

#include <new>

#include "kivxml/xml_nodes.h"
#include "xml_block_allocator.h"

namespace {

KivXmlNodeList::Cell* newCell(KivXmlNodeI* node, KivXmlNodeList::Cell* next) {
  void* block = KivXmlBlockAllocator::allocate(sizeof(KivXmlNodeList::Cell));
  return new (block) KivXmlNodeList::Cell{node, next};
}

// The size must match the one in newCell, since the allocator chooses the free list by it.
void releaseCell(KivXmlNodeList::Cell* cell) { KivXmlBlockAllocator::release(cell, sizeof(KivXmlNodeList::Cell)); }

}  // namespace

// Frees the cells and leaves the nodes alone; a list that owns its nodes needs destroyAll first.
KivXmlNodeList::~KivXmlNodeList() {
  while (first_ != nullptr) {
    Cell* next = first_->next;
    releaseCell(first_);
    first_ = next;
  }
}

void KivXmlNodeList::append(KivXmlNodeI* node) {
  Cell* cell = newCell(node, nullptr);
  if (last_ == nullptr) {
    first_ = cell;
  } else {
    last_->next = cell;
  }
  last_ = cell;
  ++count_;
}

// A negative position, or one past the end, appends. In A, B, C position 2 stops the walk at B and
// puts the node between B and C.
void KivXmlNodeList::insertAt(KivXmlNodeI* node, int position) {
  if (position < 0 || first_ == nullptr) {
    append(node);
    return;
  }
  if (position == 0) {
    first_ = newCell(node, first_);
    ++count_;
    return;
  }
  Cell* after = first_;
  for (int k = 1; k < position && after->next != nullptr; ++k) after = after->next;
  after->next = newCell(node, after->next);
  // Without this the next append would link behind the old tail and lose the new cell.
  if (last_ == after) last_ = after->next;
  ++count_;
}

bool KivXmlNodeList::insertAfter(KivXmlNodeI* node, const KivXmlNodeI* reference) {
  // Counts one ahead of the cell, since insertAt wants the place behind the reference: 1 for the
  // first cell.
  int position = 1;
  for (Cell* cell = first_; cell != nullptr; cell = cell->next, ++position) {
    if (cell->node == reference) {
      insertAt(node, position);
      return true;
    }
  }
  return false;
}

// Takes out the first cell holding the node and does not delete the node itself.
bool KivXmlNodeList::remove(const KivXmlNodeI* node) {
  Cell* previous = nullptr;
  for (Cell* cell = first_; cell != nullptr; previous = cell, cell = cell->next) {
    if (cell->node != node) continue;
    (previous == nullptr ? first_ : previous->next) = cell->next;
    if (last_ == cell) last_ = previous;
    releaseCell(cell);
    --count_;
    return true;
  }
  return false;
}

// Moves the cells without copying and leaves the other list empty, so its destructor does not free
// them a second time.
void KivXmlNodeList::spliceBack(KivXmlNodeList& other) {
  if (other.first_ == nullptr) return;
  if (last_ == nullptr) {
    first_ = other.first_;
  } else {
    last_->next = other.first_;
  }
  last_ = other.last_;
  count_ += other.count_;
  other.first_ = other.last_ = nullptr;
  other.count_ = 0;
}

KivXmlNodeI* KivXmlNodeList::popFront() {
  if (first_ == nullptr) return nullptr;
  Cell* cell = first_;
  // Node and successor are read before the release, because a pooled block's first bytes are
  // overwritten by the free list's link.
  KivXmlNodeI* node = cell->node;
  first_ = cell->next;
  if (first_ == nullptr) last_ = nullptr;
  --count_;
  releaseCell(cell);
  return node;
}

// Each node hands what it owns to the pending list before it is deleted, so no destructor reaches
// further than its own node.
void KivXmlNodeList::destroyAll() {
  KivXmlNodeList pending;
  pending.spliceBack(*this);
  // Nodes added by detachOwnedNodes are picked up by later rounds, so the loop ends when the whole
  // tree is gone.
  while (KivXmlNodeI* node = pending.popFront()) {
    node->detachOwnedNodes(pending);
    delete node;
  }
}

KivXmlNodeIteratorI::~KivXmlNodeIteratorI() = default;

KivXmlNodeIterator::~KivXmlNodeIterator() { delete held_; }
