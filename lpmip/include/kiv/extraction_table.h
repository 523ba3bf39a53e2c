// How the extractables a solver object extracted were extracted, by extractable id: one entry for
// each id that was looked up for writing, so that the table grows with what is extracted rather than
// with the number of objects of the environment. Entries sit in blocks that never move (an entry
// stays where it is until the table is cleared, whatever is added meanwhile); an open-addressing
// index of positions finds them by id.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kiv/sorvo_buffer.h"
#include "kiv/types.h"

struct KivGeneratedRecord;

struct KivExtractionEntry {
  void* extractor;
  KivGeneratedRecord* record;
  KivInt count;
};

class KivExtractionTable {
public:
  KivExtractionTable() = default;
  ~KivExtractionTable() { release(); }
  KivExtractionTable(const KivExtractionTable&) = delete;
  KivExtractionTable& operator=(const KivExtractionTable&) = delete;

  // The entry of the id, or null when the table has none.
  KivExtractionEntry* find(KivInt id) {
    if (id < 0 || count_ == 0) return nullptr;
    for (std::size_t at = home(id);; at = (at + 1) & mask_) {
      std::uint32_t position = index_[static_cast<KivInt>(at)];
      if (position == 0) return nullptr;
      Item& item = itemAt(position - 1);
      if (item.id == id) return &item.entry;
    }
  }
  const KivExtractionEntry* find(KivInt id) const { return const_cast<KivExtractionTable*>(this)->find(id); }

  // The entry of the id (id >= 0), a zero entry added when the table has none.
  KivExtractionEntry& at(KivInt id) {
    if (KivExtractionEntry* entry = find(id)) return *entry;
    return add(id);
  }

  KivInt getCount() const { return count_; }

  // Calls use(entry) for every entry, in the order they were added.
  template <class Use>
  void forEach(Use use) {
    for (KivInt k = 0; k < count_; ++k) use(itemAt(static_cast<std::uint32_t>(k)).entry);
  }

  // Forgets every entry. The blocks are kept for the entries added next, so that an entry still
  // held somewhere points to memory of the table.
  void clear() {
    if (count_ == 0) return;
    count_ = 0;
    std::memset(index_.getData(), 0, static_cast<std::size_t>(index_.getCount()) * sizeof(std::uint32_t));
  }

  // Bytes held by the table.
  std::size_t bytes() const {
    return static_cast<std::size_t>(blocks_.getCapacity()) * sizeof(Item*) +
           static_cast<std::size_t>(blocks_.getCount()) * BlockSize * sizeof(Item) +
           static_cast<std::size_t>(index_.getCapacity()) * sizeof(std::uint32_t);
  }

private:
  struct Item {
    KivInt id;
    KivExtractionEntry entry;
  };
  static constexpr std::uint32_t BlockBits = 10;
  static constexpr std::uint32_t BlockSize = 1u << BlockBits;
  static constexpr KivInt InitialIndexSize = 64;

  Item& itemAt(std::uint32_t position) { return blocks_[position >> BlockBits][position & (BlockSize - 1)]; }

  // Fibonacci hashing: consecutive ids spread over the whole index.
  std::size_t home(KivInt id) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
  }

  KivExtractionEntry& add(KivInt id) {
    if (static_cast<std::uint64_t>(count_) >= UINT32_MAX - 1) throw KivMemoryException();
    // At most three quarters of the index in use.
    if (4 * (count_ + 1) > 3 * index_.getCount()) grow();
    const auto position = static_cast<std::uint32_t>(count_);
    if ((position >> BlockBits) >= static_cast<std::uint32_t>(blocks_.getCount())) {
      blocks_.growBy(1);
      blocks_.back() = nullptr;
      auto* block = static_cast<Item*>(std::calloc(BlockSize, sizeof(Item)));
      if (block == nullptr) {
        blocks_.truncate(blocks_.getCount() - 1);
        throw KivMemoryException();
      }
      blocks_.back() = block;
    }
    Item& item = itemAt(position);
    item.id = id;
    item.entry = KivExtractionEntry{nullptr, nullptr, 0};
    place(id, position);
    ++count_;
    return item.entry;
  }

  void place(KivInt id, std::uint32_t position) {
    std::size_t at = home(id);
    while (index_[static_cast<KivInt>(at)] != 0) at = (at + 1) & mask_;
    index_[static_cast<KivInt>(at)] = position + 1;
  }

  // Doubles the index and places every entry again.
  void grow() {
    const KivInt size = index_.getCount() == 0 ? InitialIndexSize : 2 * index_.getCount();
    KivSorvoBuffer<std::uint32_t> index(size);
    index.lengthenZeroed(size);
    index_.swap(index);
    mask_ = static_cast<std::size_t>(size) - 1;
    shift_ = 64;
    for (KivInt s = size; s > 1; s >>= 1) --shift_;
    for (KivInt k = 0; k < count_; ++k) {
      const auto position = static_cast<std::uint32_t>(k);
      place(itemAt(position).id, position);
    }
  }

  void release() {
    for (KivInt b = 0; b < blocks_.getCount(); ++b) std::free(blocks_[b]);
  }

  KivSorvoBuffer<Item*> blocks_;
  KivSorvoBuffer<std::uint32_t> index_;
  KivInt count_ = 0;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
};
