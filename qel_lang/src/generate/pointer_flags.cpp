#include "kivqel/private/pointer_flags.h"

namespace {

// An erased slot: probe paths go on past it, insertions may take it.
const void* const Erased = &Erased;

std::size_t hashOf(const void* key, std::size_t mask) {
  // Fibonacci hashing of the address without its alignment bits.
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) >> 3;
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}

}  // namespace

std::size_t KivQelPointerFlags::probe(const void* key, bool& found) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t freeSlot = slots_.size();
  for (std::size_t at = hashOf(key, mask);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.key == key) {
      found = true;
      return at;
    }
    if (slot.key == nullptr) {
      found = false;
      return freeSlot != slots_.size() ? freeSlot : at;
    }
    if (slot.key == Erased && freeSlot == slots_.size()) freeSlot = at;
  }
}

void KivQelPointerFlags::rehash(std::size_t capacity) {
  std::vector<Slot> old(capacity, Slot{nullptr, 0});
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.key == nullptr || slot.key == Erased) continue;
    std::size_t at = hashOf(slot.key, mask);
    while (slots_[at].key != nullptr) at = (at + 1) & mask;
    slots_[at] = slot;
  }
  used_ = count_;
}

void KivQelPointerFlags::reserve(std::size_t extra) {
  // The insertions' own rule: the live addresses fill at most half of a rebuilt table.
  const std::size_t wanted = count_ + extra;
  std::size_t capacity = slots_.empty() ? 64 : slots_.size();
  while (2 * (wanted + 1) > capacity) capacity *= 2;
  if (capacity != slots_.size()) rehash(capacity);
}

unsigned& KivQelPointerFlags::operator[](const void* key) {
  // At most three quarters of the slots live or erased; erased ones are dropped when the table is
  // rebuilt, which doubles it only when the live ones need the room.
  if (4 * (used_ + 1) > 3 * slots_.size()) {
    std::size_t capacity = slots_.empty() ? 64 : slots_.size();
    while (2 * (count_ + 1) > capacity) capacity *= 2;
    rehash(capacity);
  }
  bool found = false;
  const std::size_t at = probe(key, found);
  Slot& slot = slots_[at];
  if (!found) {
    if (slot.key == nullptr) ++used_;
    slot = Slot{key, 0};
    ++count_;
  }
  return slot.flags;
}

const unsigned* KivQelPointerFlags::find(const void* key) const {
  if (count_ == 0 || key == nullptr) return nullptr;
  bool found = false;
  const std::size_t at = probe(key, found);
  return found ? &slots_[at].flags : nullptr;
}

unsigned* KivQelPointerFlags::find(const void* key) {
  return const_cast<unsigned*>(static_cast<const KivQelPointerFlags*>(this)->find(key));
}

bool KivQelPointerFlags::erase(const void* key) {
  if (count_ == 0 || key == nullptr) return false;
  bool found = false;
  const std::size_t at = probe(key, found);
  if (!found) return false;
  slots_[at] = Slot{Erased, 0};
  --count_;
  return true;
}

void KivQelPointerFlags::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
  used_ = 0;
}
