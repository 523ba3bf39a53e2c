// The blocks of a generated parser's stacks and messages, owned by the parser object so that a parse
// that ends by an exception frees them as well as one that returns.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class KivQelParserStacks {
public:
  void* allocate(std::size_t size);
  // A block of allocate; others are ignored.
  void release(void* block);
  // Frees every block still held (at the end of each parse).
  void clear() { blocks_.clear(); }
  std::size_t size() const { return blocks_.size(); }

private:
  std::vector<std::unique_ptr<char[]>> blocks_;
};
