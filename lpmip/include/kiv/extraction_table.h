// How the extractables a solver object extracted were extracted, by extractable id: one entry for
// each id that was looked up for writing, so that the table grows with what is extracted rather than
// with the number of objects of the environment. Entries sit in blocks that never move (an entry
// stays where it is until the table is cleared, whatever is added meanwhile); an open-addressing
// index of positions finds them by id.
#pragma once

#include <cstddef>
#include <cstdint>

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
  void clear();

  // Bytes held by the table.
  std::size_t bytes() const;

private:
  struct Item {
    KivInt id;
    KivExtractionEntry entry;
  };
  static constexpr std::uint32_t BlockBits = 10;
  static constexpr std::uint32_t BlockSize = 1u << BlockBits;
  static constexpr KivInt InitialIndexSize = 64;

  Item& itemAt(std::uint32_t position) { return blocks_[position >> BlockBits][position & (BlockSize - 1)]; }

  // Fibonacci hashing: the top bits of the id times the golden ratio. Runs of consecutive ids, and
  // several runs far apart, spread evenly, so that linear probing never walks long clusters (keeping
  // ids in their order in the index made such clusters, and extraction quadratic, when the runs of
  // several ranges of ids overlapped in it).
  std::size_t home(KivInt id) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull) >> (64 - shift_));
  }

  // A zero entry for an id the table does not hold.
  KivExtractionEntry& add(KivInt id);
  // Puts the position of an entry into the index, at the first free place from the id's home.
  void place(KivInt id, std::uint32_t position);
  // Doubles the index and places every entry again.
  void grow();
  // Frees the blocks.
  void release();

  KivSorvoBuffer<Item*> blocks_;
  KivSorvoBuffer<std::uint32_t> index_;
  KivInt count_ = 0;
  std::size_t mask_ = 0;
  // log2 of the index size.
  unsigned shift_ = 0;
};
