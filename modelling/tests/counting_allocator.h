// Test allocator object: allocates from the heap and checks that every block comes back with the
// size it was allocated with.
#pragma once

#include <cstdlib>
#include <map>

#include "kiv/memory.h"

class CountingAllocator : public KivGenAlloc {
  KIV_RTTI_DECLARE(CountingAllocator)
public:
  ~CountingAllocator() override {
    for (auto& [p, size] : blocks_) std::free(p);
  }
  void* alloc(std::size_t size) override {
    void* p = std::malloc(size == 0 ? 1 : size);
    blocks_[p] = size;
    ++allocations;
    return p;
  }
  void free(void* p, std::size_t size) override {
    if (p == nullptr) return;
    auto it = blocks_.find(p);
    if (it == blocks_.end() || it->second != size) {
      ++badFrees;
      return;
    }
    blocks_.erase(it);
    std::free(p);
  }
  const char* intern(const char*) override { return nullptr; }

  // Blocks handed out and not given back.
  std::size_t outstanding() const { return blocks_.size(); }

  long allocations = 0;
  // Releases of unknown blocks or with a wrong size.
  long badFrees = 0;

private:
  std::map<void*, std::size_t> blocks_;
};
