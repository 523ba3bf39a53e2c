// Allocators of the compiler's temporary objects: blocks are never freed one by one.
#pragma once

#include <cstddef>

class WuxHeap {
public:
  virtual ~WuxHeap() = default;
  virtual void* allocate(size_t size) = 0;
};

class WuxTempHeap : public WuxHeap {
public:
  explicit WuxTempHeap(size_t chunkSize) : chunkSize_(chunkSize) {}
  ~WuxTempHeap() override;
  WuxTempHeap(const WuxTempHeap&) = delete;
  WuxTempHeap& operator=(const WuxTempHeap&) = delete;

  void* allocate(size_t size) override;
  // Rewinds every chunk to empty and makes the first one current.
  void reset();
  // Number of chunks made so far (for tests and statistics).
  int chunkCount() const;
  size_t currentChunkSize() const;

  template <class T, class... Args>
  T* make(Args&&... args) {
    return new (allocate(sizeof(T))) T(static_cast<Args&&>(args)...);
  }

private:
  struct Chunk {
    size_t size;
    char* start;
    char* end;  // the free space is [start, end); blocks are taken from its top
    Chunk* next;
  };
  Chunk* newChunk(size_t size);

  size_t chunkSize_;
  Chunk* first_ = nullptr;
  Chunk* current_ = nullptr;
};

#include <new>
