/*
 * Gives the evaluator growable key stacks, an undo trail, a circular queue of pending entries and
 * lockable integer buffers. Storage is kept for reuse: resetting a stack or the trail moves its
 * indices back and leaves its arrays allocated. The pattern stack adds a chain of records to each
 * entry and recycles them through a free list. The trail saves old pointer values so that a caller
 * can return to an earlier position.
 */
#include "kivqel/eval/eval_stacks.h"

#include <algorithm>
#include <cstdint>

#include "kiv/eval_node.h"
#include "kiv/exception.h"

// ---- stacks -------------------------------------------------------------------------------------

KivEvalStack::KivEvalStack(KivAdvModelEvaluatorI* evaluator) : evaluator_(evaluator), entries_(new Entry[8]()) {}

KivEvalStack::~KivEvalStack() { delete[] entries_; }

// Doubles the array and returns the old capacity, so 8 entries become 16 and 8 is returned. The
// new entries are value-initialised, so their lists start out null, which recordsFor relies on.
KivInt KivEvalStack::grow() {
  KivInt old = capacity_;
  auto* entries = new Entry[static_cast<std::size_t>(2 * old)]();
  std::copy(entries_, entries_ + old, entries);
  delete[] entries_;
  entries_ = entries;
  capacity_ = 2 * old;
  return old;
}

void KivEvalStack::reset() {
  top_ = -1;
  mark_ = 0;
}

void KivEvalStack::push(void* key, KivEvalExprI* node, void* list) {
  if (top_ + 1 >= capacity_) grow();
  entries_[++top_] = Entry{key, node, list};
}

// Searches from the top down, so of several entries with the same key the most recently pushed is
// found. Returns -1 when there is none.
KivInt KivEvalStack::findLevel(const void* key) const {
  for (KivInt i = top_; i >= 0; --i)
    if (entries_[i].key == key) return i;
  return -1;
}

KivEvalIndexStack::~KivEvalIndexStack() = default;

KivEvalExprI* KivEvalIndexStack::findGenerator(const void* index) const {
  KivInt level = findLevel(index);
  return level < 0 ? nullptr : entries_[level].node;
}

// ---- pattern stack ------------------------------------------------------------------------------

KivEvalPatternStack::~KivEvalPatternStack() {
  for (Record* r : allocated_) delete r;
}

void KivEvalPatternStack::reset() {
  // Goes through the whole capacity, not just up to top_, because positions above the top can
  // still hold chains.
  for (KivInt i = 0; i < capacity_; ++i) {
    auto* r = static_cast<Record*>(entries_[i].list);
    while (r != nullptr) {
      Record* next = r->next;
      r->next = free_;
      free_ = r;
      r = next;
    }
    entries_[i].list = nullptr;
  }
  KivEvalStack::reset();
}

// allocated_ owns the records and the destructor deletes them through it; the free list only
// borrows them. A recycled record still carries its old link and value, so the caller must set
// both.
KivEvalPatternStack::Record* KivEvalPatternStack::takeRecord() {
  if (free_ != nullptr) {
    Record* r = free_;
    free_ = r->next;
    return r;
  }
  allocated_.push_back(new Record{nullptr, 0});
  return allocated_.back();
}

KivEvalPatternStack::Record* KivEvalPatternStack::recordsFor(KivInt position, KivInt n) {
  // link addresses the pointer to fill next, first the entry's list and then each record's next. A
  // chain of 5 with n = 3 gives 2 records back; a chain of 2 with n = 4 takes 2 more.
  auto** link = reinterpret_cast<Record**>(&entries_[position].list);
  for (KivInt i = 0; i < n; ++i) {
    if (*link == nullptr) {
      *link = takeRecord();
      (*link)->next = nullptr;
    }
    link = &(*link)->next;
  }
  // Records beyond the n wanted go back to the free list.
  Record* extra = *link;
  *link = nullptr;
  while (extra != nullptr) {
    Record* next = extra->next;
    extra->next = free_;
    free_ = extra;
    extra = next;
  }
  return static_cast<Record*>(entries_[position].list);
}

void KivEvalPatternStack::pushRecords(void* key, KivEvalExprI* node, const KivInt* words, KivInt n) {
  if (top_ + 1 >= capacity_) grow();
  // The entry is filled field by field because push would overwrite its list and lose the chain
  // that recordsFor reuses.
  KivInt position = ++top_;
  entries_[position].key = key;
  entries_[position].node = node;
  Record* r = recordsFor(position, n);
  for (KivInt i = 0; i < n; ++i, r = r->next) r->value = words[i];
}

void KivEvalPatternStack::pushSlicers(void* key, KivEvalExprI* node, KivEvalSlicerI* const slicers[4]) {
  KivInt words[4];
  for (int i = 0; i < 4; ++i) words[i] = static_cast<KivInt>(reinterpret_cast<std::intptr_t>(slicers[i]));
  pushRecords(key, node, words, 4);
}

KivInt KivEvalPatternStack::getGeneratorLevel(KivInt position) const {
  Record* r = position >= 0 && position <= top_ ? getRecords(position) : nullptr;
  if (r == nullptr) throw KivWrongUsage("KivEvalPatternStack::getGeneratorLevel");
  return r->value;
}

KivEvalSlicerI* KivEvalPatternStack::getTopSlicer() const {
  Record* r = top_ >= 0 ? getRecords(top_) : nullptr;
  return r == nullptr ? nullptr : reinterpret_cast<KivEvalSlicerI*>(static_cast<std::intptr_t>(r->value));
}

KivInt KivEvalPatternStack::getLevelCount(KivInt position) const {
  Record* r = position >= 0 && position <= top_ ? getRecords(position) : nullptr;
  return r == nullptr ? 0 : r->value;
}

void KivEvalPatternStack::collectLevels(KivInt position, KivEvalIntBufferI* buffer) const {
  Record* r = position >= 0 && position <= top_ ? getRecords(position) : nullptr;
  if (r == nullptr) return;
  KivInt* items = buffer->getItems();
  KivInt i = buffer->getSize() - 1;
  // Skips the first record, which getLevelCount reads, and fills the buffer from its end. Records
  // 3, 7, 5, 2 with a buffer of size 3 give 2, 5, 7.
  for (r = r->next; r != nullptr && i >= 0; r = r->next, --i) items[i] = r->value;
}

// ---- trail --------------------------------------------------------------------------------------

KivEvalTrail::KivEvalTrail() : blockArray_(new Block*[4]()) { blockArray_[0] = new Block(); }

KivEvalTrail::~KivEvalTrail() {
  for (KivInt i = 0; i < capacity_; ++i) delete blockArray_[i];
  delete[] blockArray_;
}

void KivEvalTrail::growTrail() {
  auto** blocks = new Block*[static_cast<std::size_t>(2 * capacity_)]();
  std::copy(blockArray_, blockArray_ + capacity_, blocks);
  delete[] blockArray_;
  blockArray_ = blocks;
  capacity_ *= 2;
}

// Must be called before the cell is changed, since it saves the value found there now. Does
// nothing while recording is off.
void KivEvalTrail::record(void** address) {
  if (recording_ == 0) return;
  if (used_ == BlockCells) {
    if (++topBlock_ == capacity_) growTrail();
    if (blockArray_[topBlock_] == nullptr) blockArray_[topBlock_] = new Block();
    used_ = 0;
  }
  Block* block = blockArray_[topBlock_];
  block->addresses[used_] = address;
  block->values[used_] = *address;
  ++used_;
}

// Undoes the newest record first, so a cell recorded with 1 and later with 2 ends at 1. An emptied
// block steps back to the one before, which is full because record leaves a block only then.
void KivEvalTrail::restore(Position position) {
  while (topBlock_ > position.block || (topBlock_ == position.block && used_ > position.used)) {
    if (used_ == 0) {
      --topBlock_;
      used_ = BlockCells;
      continue;
    }
    --used_;
    Block* block = blockArray_[topBlock_];
    *block->addresses[used_] = block->values[used_];
  }
}

// Forgets the records without writing any value back.
void KivEvalTrail::reset() {
  recording_ = 0;
  topBlock_ = 0;
  used_ = 0;
}

// ---- propagation ring ---------------------------------------------------------------------------

KivEvalRing::KivEvalRing() {
  Cell* first = newBlock();
  // Linking the last cell to the first closes the ring.
  first[BlockCells - 1].next = first;
  head_ = tail_ = first;
}

KivEvalRing::~KivEvalRing() {
  for (Cell* block : blocks_) delete[] block;
}

KivEvalRing::Cell* KivEvalRing::newBlock() {
  auto* cells = new Cell[BlockCells]();
  for (KivInt i = 0; i + 1 < BlockCells; ++i) cells[i].next = &cells[i + 1];
  blocks_.push_back(cells);
  return cells;
}

void KivEvalRing::append(KivEvalPushable* entry) {
  // tail_ is the free cell to write next. One cell always stays unused, so head_ == tail_ can only
  // mean empty; when the last one is reached, a new block is spliced in before head_.
  if (tail_->next == head_) {
    Cell* block = newBlock();
    block[BlockCells - 1].next = head_;
    tail_->next = block;
  }
  tail_->entry = entry;
  tail_ = tail_->next;
}

KivEvalPushable* KivEvalRing::take() {
  if (head_ == tail_) return nullptr;
  KivEvalPushable* entry = head_->entry;
  head_ = head_->next;
  return entry;
}

void KivEvalRing::reset() {
  while (KivEvalPushable* entry = take()) entry->reset();
  depth_ = 0;
}

// ---- integer buffers ----------------------------------------------------------------------------

KivEvalIntBufferI::KivEvalIntBufferI() : items_(new KivInt[16]) {}
KivEvalIntBufferI::~KivEvalIntBufferI() { delete[] items_; }

KivEvalIntBufferI* KivEvalIntBufferI::lock(KivInt n) {
  if (locked_ != 0) throw KivWrongUsage("KivEvalIntBufferI::lock : Evaluator int buffer already locked.");
  locked_ = 1;
  // Growing discards the old contents, and a large enough buffer keeps stale ones, so the holder
  // must write items before reading them.
  if (capacity_ < n) {
    delete[] items_;
    items_ = new KivInt[static_cast<std::size_t>(n)];
    capacity_ = n;
  }
  size_ = n;
  return this;
}
