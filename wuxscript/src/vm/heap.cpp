#include "wuxscript/heap.h"

#include "wuxscript/config.h"

namespace {
size_t roundUp16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }
}  // namespace

WuxTempHeap::~WuxTempHeap() {
  for (Chunk* c = first_; c;) {
    Chunk* next = c->next;
    delete[] c->start;
    delete c;
    c = next;
  }
}

WuxTempHeap::Chunk* WuxTempHeap::newChunk(size_t size) {
  size = roundUp16(size);
  char* start = new char[size];
  return new Chunk{size, start, start + size, nullptr};
}

void* WuxTempHeap::allocate(size_t size) {
  if (size == 0) return nullptr;
  size = roundUp16(size);
  size_t want = chunkSize_ > size ? chunkSize_ : size;
  if (!current_) {
    first_ = current_ = newChunk(want);
  }
  if (static_cast<size_t>(current_->end - current_->start) < size) {
    Chunk* next = current_->next;
    if (!next || next->size < size) {
      Chunk* c = newChunk(want);
      c->next = current_->next;
      current_->next = c;
      next = c;
    }
    current_ = next;
  }
  void* r = nullptr;
  if (static_cast<size_t>(current_->end - current_->start) >= size) {
    current_->end -= size;
    r = current_->end;
  }
  WUX_ASSERT(r != NULL, "src/alloc");
  return r;
}

void WuxTempHeap::reset() {
  for (Chunk* c = first_; c; c = c->next) c->end = c->start + c->size;
  current_ = first_;
}

int WuxTempHeap::chunkCount() const {
  int n = 0;
  for (Chunk* c = first_; c; c = c->next) ++n;
  return n;
}

size_t WuxTempHeap::currentChunkSize() const { return current_ ? current_->size : 0; }
