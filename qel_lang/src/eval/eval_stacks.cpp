#include "kivqel/eval/eval_stacks.h"

#include <algorithm>

#include "kiv/eval_node.h"
#include "kiv/exception.h"

// ---- stacks -------------------------------------------------------------------------------------

KivEvalStack::KivEvalStack(KivAdvModelEvaluatorI* evaluator) : evaluator_(evaluator), entries_(new Entry[8]()) {}

KivEvalStack::~KivEvalStack() { delete[] entries_; }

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

void KivEvalTrail::reset() {
  recording_ = 0;
  topBlock_ = 0;
  used_ = 0;
}

// ---- propagation ring ---------------------------------------------------------------------------

KivEvalRing::KivEvalRing() {
  Cell* first = newBlock();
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
  if (capacity_ < n) {
    delete[] items_;
    items_ = new KivInt[static_cast<std::size_t>(n)];
    capacity_ = n;
  }
  size_ = n;
  return this;
}
