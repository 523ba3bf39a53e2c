// Heap allocator object for the service tests: checks that every block comes back with the size it
// was allocated with, and interns texts in a set of its own.
#pragma once

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "kiv/memory.h"

class SvcTestAllocator : public KivGenAlloc {
  KIV_RTTI_DECLARE(SvcTestAllocator)
public:
  ~SvcTestAllocator() override {
    for (auto& [p, size] : blocks_) std::free(p);
  }
  void* alloc(std::size_t size) override {
    void* p = std::malloc(size == 0 ? 1 : size);
    blocks_[p] = size;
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
  const char* intern(const char* text) override {
    if (text == nullptr) return nullptr;
    return symbols_.insert(text).first->c_str();
  }

  // Blocks handed out and not given back.
  std::size_t outstanding() const { return blocks_.size(); }
  // Releases of unknown blocks or with a wrong size.
  long badFrees = 0;

private:
  std::map<void*, std::size_t> blocks_;
  std::set<std::string> symbols_;
};
