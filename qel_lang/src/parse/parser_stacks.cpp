/*
 * Hands out raw character blocks that the object owns until each is released by its address;
 * releasing an address it does not hold does nothing.
 */
#include "kivqel/private/parser_stacks.h"

#include <algorithm>

void* KivQelParserStacks::allocate(std::size_t size) {
  blocks_.reserve(blocks_.size() + 1);
  blocks_.push_back(std::make_unique<char[]>(size));
  return blocks_.back().get();
}

void KivQelParserStacks::release(void* block) {
  auto held = std::find_if(blocks_.begin(), blocks_.end(), [block](const auto& b) { return b.get() == block; });
  if (held != blocks_.end()) blocks_.erase(held);
}
