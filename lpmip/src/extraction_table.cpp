#include "kiv/extraction_table.h"

#include <cstdlib>
#include <cstring>

KivExtractionEntry& KivExtractionTable::add(KivInt id) {
  if (static_cast<std::uint64_t>(count_) >= UINT32_MAX - 1) throw KivMemoryException();
  // At most three quarters of the index in use.
  if (4 * (count_ + 1) > 3 * index_.getCount()) grow();
  const auto position = static_cast<std::uint32_t>(count_);
  if ((position >> BlockBits) >= static_cast<std::uint32_t>(blocks_.getCount())) {
    blocks_.growBy(1);
    blocks_.back() = nullptr;
    auto* block = static_cast<Item*>(std::malloc(BlockSize * sizeof(Item)));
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

void KivExtractionTable::place(KivInt id, std::uint32_t position) {
  std::size_t at = home(id);
  while (index_[static_cast<KivInt>(at)] != 0) at = (at + 1) & mask_;
  index_[static_cast<KivInt>(at)] = position + 1;
}

void KivExtractionTable::grow() {
  const KivInt size = index_.getCount() == 0 ? InitialIndexSize : 2 * index_.getCount();
  KivSorvoBuffer<std::uint32_t> index(size);
  index.lengthenZeroed(size);
  index_.swap(index);
  mask_ = static_cast<std::size_t>(size) - 1;
  shift_ = 0;
  for (KivInt s = size; s > 1; s >>= 1) ++shift_;
  for (KivInt k = 0; k < count_; ++k) {
    const auto position = static_cast<std::uint32_t>(k);
    place(itemAt(position).id, position);
  }
}

void KivExtractionTable::clear() {
  if (count_ == 0) return;
  count_ = 0;
  std::memset(index_.getData(), 0, static_cast<std::size_t>(index_.getCount()) * sizeof(std::uint32_t));
}

std::size_t KivExtractionTable::bytes() const {
  return static_cast<std::size_t>(blocks_.getCapacity()) * sizeof(Item*) +
         static_cast<std::size_t>(blocks_.getCount()) * BlockSize * sizeof(Item) +
         static_cast<std::size_t>(index_.getCapacity()) * sizeof(std::uint32_t);
}

void KivExtractionTable::release() {
  for (KivInt b = 0; b < blocks_.getCount(); ++b) std::free(blocks_[b]);
}
