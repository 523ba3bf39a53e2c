// A set of object addresses, each with a word of flags, in one open-addressed array: no allocation
// per entry, so that recording millions of generated objects costs a few bytes and no heap node
// each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class KivQelPointerFlags {
public:
  // The flags of the address, made (0) when it is not there yet. The reference is valid until the
  // next insertion.
  unsigned& operator[](const void* key);
  // The flags of the address, or null.
  const unsigned* find(const void* key) const;
  unsigned* find(const void* key);
  // Removes the address; false when it was not there.
  bool erase(const void* key);
  // Room for `extra` more addresses without a rebuild on the way.
  void reserve(std::size_t extra);
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  void clear();

private:
  struct Slot {
    const void* key;
    unsigned flags;
  };
  // The slot of the key, or of the first free (empty or erased) slot on its probe path when it is
  // not there; `found` tells which.
  std::size_t probe(const void* key, bool& found) const;
  void rehash(std::size_t capacity);

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  // Live and erased slots: what the probe paths pass over.
  std::size_t used_ = 0;
};
