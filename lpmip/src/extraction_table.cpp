/*
 * Maps integer ids to entries that are numbered in the order of adding and stored in blocks. An id
 * is indexed in one of three ways: in a hash map from LargeId on, as a single id in an
 * open-addressing table, or through its group of neighbouring ids, which has a page of positions
 * or, when these are consecutive, just a base. Ids added in sequence are tracked as a run, and add
 * indexes the run's remaining tail before anything new. Single ids, pages and the hash map store
 * positions plus one, so that 0 means absent.
 */
#include "kiv/extraction_table.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr KivInt PagesPerBlock = 64;

// 64 gives 6 and 128 gives 7; table sizes are powers of two, so the result is exact.
unsigned log2Of(KivInt size) {
  unsigned shift = 0;
  for (KivInt s = size; s > 1; s >>= 1) ++shift;
  return shift;
}

// Doubles an open-addressing table (64 zero slots at first) and hands every old slot to `place`.
template <class Slot, class Place>
void doubled(KivSorvoBuffer<Slot>& table, unsigned& shift, Place place) {
  const KivInt size = table.getCount() == 0 ? 64 : 2 * table.getCount();
  // The larger table is built before the swap, so a failed allocation leaves the old one intact.
  // Table and shift must both be new before the old slots are placed, because their homes depend
  // on them.
  KivSorvoBuffer<Slot> old(size);
  old.lengthenZeroed(size);
  table.swap(old);
  shift = log2Of(size);
  for (KivInt k = 0; k < old.getCount(); ++k) place(old[k]);
}

// The page of every group with a base: never read, it only marks the group's slot as in use.
std::uint32_t settledPage[1];

}  // namespace

// Returns the position plus one, or 0 for an id that is not indexed. A group's slot gives the
// final answer, because pageIfRun moved the group's single ids to the page.
std::uint32_t KivExtractionTable::positionOf(KivInt id) const {
  if (id < 0 || count_ == 0) return 0;
  if (id >= LargeId) {
    auto found = largeIds_.find(id);
    return found == largeIds_.end() ? 0 : found->second;
  }
  if (groupCount_ > 0) {
    const auto small = static_cast<std::uint32_t>(id);
    if (const GroupSlot* group = groupSlotOf(small >> GroupBits)) return positionIn(*group, small);
  }
  const IdSlot* slot = idSlotOf(static_cast<std::uint32_t>(id));
  return slot == nullptr ? 0 : slot->position;
}

KivExtractionTable::GroupSlot* KivExtractionTable::groupSlotOf(std::uint32_t group) const {
  if (groupCount_ == 0) return nullptr;
  if (recent_ != nullptr && recent_->group == group) return recent_;
  // The power-of-two size lets the mask wrap the probe round. At most three quarters of the slots
  // are in use, so an empty one ends the search.
  const std::size_t mask = static_cast<std::size_t>(groups_.getCount()) - 1;
  for (std::size_t at = home(group, groupShift_);; at = (at + 1) & mask) {
    const GroupSlot& slot = groups_[static_cast<KivInt>(at)];
    if (slot.page == nullptr) return nullptr;
    if (slot.group == group) return recent_ = const_cast<GroupSlot*>(&slot);
  }
}

// Replaces a full page of consecutive positions by a base: values 101, 102, 103 and so on give
// base 100. The freed page keeps the link to the next free page in its own first bytes. A first
// value too close to NoBase is refused, so that no base equals that marker.
void KivExtractionTable::settleBase(GroupSlot& slot) {
  const std::uint32_t first = slot.page[0];
  if (first == 0 || first > NoBase - GroupSize) return;
  for (std::uint32_t k = 1; k < GroupSize; ++k)
    if (slot.page[k] != first + k) return;
  slot.base = first - 1;
  std::memcpy(slot.page, &freePages_, sizeof freePages_);
  freePages_ = slot.page;
  slot.page = settledPage;
}

KivExtractionTable::IdSlot* KivExtractionTable::idSlotOf(std::uint32_t id) const {
  if (idCount_ == 0) return nullptr;
  const std::size_t mask = static_cast<std::size_t>(ids_.getCount()) - 1;
  for (std::size_t at = home(id, idShift_);; at = (at + 1) & mask) {
    const IdSlot& slot = ids_[static_cast<KivInt>(at)];
    if (slot.position == 0) return nullptr;
    if (slot.id == id) return const_cast<IdSlot*>(&slot);
  }
}

// Expects an id that is not in the table yet; nothing here checks for a duplicate. The count stops
// short of the 32-bit limit because positions are stored plus one.
KivExtractionEntry& KivExtractionTable::add(KivInt id) {
  if (static_cast<std::uint64_t>(count_) >= UINT32_MAX - 1) throw KivMemoryException();
  if (run_.indexed != run_.length) indexRunTail();
  const auto position = static_cast<std::uint32_t>(count_);
  if ((position >> BlockBits) >= static_cast<std::uint32_t>(blocks_.getCount()))
    KivSorvoAppendBlock(blocks_, BlockSize * sizeof(KivExtractionEntry));
  // The index first: when it cannot grow, the table is as it was.
  index(id, position);
  KivExtractionEntry& entry = itemAt(position);
  // Blocks are kept by clear(), so the slot may still hold an old entry.
  entry = KivExtractionEntry{};
  ++count_;
  if (id > maxId_) maxId_ = id;
  if (id < LargeId) extendRun(static_cast<std::uint32_t>(id), position);
  return entry;
}

void KivExtractionTable::indexRunTail() {
  while (run_.indexed < run_.length) {
    const std::uint64_t id = run_.firstId + run_.indexed;
    const std::uint32_t position = run_.firstPosition + run_.indexed;
    const auto small = static_cast<std::uint32_t>(id);
    // A whole group of the tail: no id of it was in the table before the run, its positions follow
    // each other: its slot takes the base at once.
    if ((small & (GroupSize - 1)) == 0 && run_.length - run_.indexed >= GroupSize) {
      if (4 * (groupCount_ + 1) > 3 * groups_.getCount()) growGroups();
      placeGroup(GroupSlot{small >> GroupBits, position, settledPage});
      ++groupCount_;
      run_.indexed += GroupSize;
      continue;
    }
    index(static_cast<KivInt>(id), position);
    ++run_.indexed;
  }
}

void KivExtractionTable::index(KivInt id, std::uint32_t position) {
  if (id >= LargeId) {
    largeIds_.emplace(id, position + 1);
    return;
  }
  const auto small = static_cast<std::uint32_t>(id);
  if (GroupSlot* group = groupSlotOf(small >> GroupBits)) {
    // The ids of a group with a base are all in the table already.
    const std::uint32_t offset = small & (GroupSize - 1);
    group->page[offset] = position + 1;
    // Filling the last id triggers the check; a group whose last id comes before others keeps its
    // page.
    if (offset == GroupSize - 1) settleBase(*group);
    return;
  }
  if (pageIfRun(small, position)) return;
  // At most three quarters of the index in use.
  if (4 * (idCount_ + 1) > 3 * ids_.getCount()) growIds();
  placeId(small, position);
  ++idCount_;
}

bool KivExtractionTable::pageIfRun(std::uint32_t id, std::uint32_t position) {
  const std::uint32_t offset = id & (GroupSize - 1);
  // A run of RunToPage ids or more that goes on into the group gives it its page at once (the
  // variables of a model, extracted in order, never pass through the single ids).
  const bool runGoesOn = run_.length >= static_cast<std::uint32_t>(RunToPage) && id == run_.firstId + run_.length &&
                         position == run_.firstPosition + run_.length;
  if (!runGoesOn) {
    // This close to the start of a group, the preceding ids needed for a run would lie in another
    // group.
    if (offset + 1 < RunToPage) return false;
    for (std::uint32_t k = 1; k < RunToPage; ++k)
      if (idSlotOf(id - k) == nullptr) return false;
  }
  // With 64 slots the 49th group makes 4 * 49 exceed 3 * 64 and doubles the table. Growing and
  // taking a page can fail, so both come before any id is moved.
  if (4 * (groupCount_ + 1) > 3 * groups_.getCount()) growGroups();
  std::uint32_t* page = newPage();
  const std::uint32_t first = id - offset;
  // Every single id of the group moves to the page.
  for (std::uint32_t k = 0; idCount_ > 0 && k < GroupSize; ++k) {
    // removeId shifts slots, so each id is looked up anew.
    if (IdSlot* slot = idSlotOf(first + k)) {
      page[k] = slot->position;
      removeId(slot);
    }
  }
  page[offset] = position + 1;
  GroupSlot slot{id >> GroupBits, NoBase, page};
  if (offset == GroupSize - 1) settleBase(slot);
  placeGroup(slot);
  ++groupCount_;
  return true;
}

// The caller has made room and knows the id is absent: the probe takes the first empty slot
// without comparing ids.
void KivExtractionTable::placeId(std::uint32_t id, std::uint32_t position) {
  const std::size_t mask = static_cast<std::size_t>(ids_.getCount()) - 1;
  std::size_t at = home(id, idShift_);
  while (ids_[static_cast<KivInt>(at)].position != 0) at = (at + 1) & mask;
  ids_[static_cast<KivInt>(at)] = IdSlot{id, position + 1};
}

void KivExtractionTable::placeGroup(const GroupSlot& slot) {
  const std::size_t mask = static_cast<std::size_t>(groups_.getCount()) - 1;
  std::size_t at = home(slot.group, groupShift_);
  while (groups_[static_cast<KivInt>(at)].page != nullptr) at = (at + 1) & mask;
  groups_[static_cast<KivInt>(at)] = slot;
}

// Empties a slot without cutting later probes short. If ids with homes 5, 5 and 7 fill slots 5, 6
// and 7, removing the first moves the second to 5, leaves the third at its home and clears slot 6.
void KivExtractionTable::removeId(IdSlot* slot) {
  const std::size_t mask = static_cast<std::size_t>(ids_.getCount()) - 1;
  auto hole = static_cast<std::size_t>(slot - ids_.getData());
  // Later slots of the probe run move back into the hole unless their home lies (cyclically)
  // after the hole and at or before them.
  for (std::size_t at = (hole + 1) & mask;; at = (at + 1) & mask) {
    IdSlot& next = ids_[static_cast<KivInt>(at)];
    if (next.position == 0) break;
    const std::size_t wanted = home(next.id, idShift_);
    const bool stays = hole <= at ? (hole < wanted && wanted <= at) : (hole < wanted || wanted <= at);
    if (stays) continue;
    ids_[static_cast<KivInt>(hole)] = next;
    hole = at;
  }
  ids_[static_cast<KivInt>(hole)] = IdSlot{0, 0};
  --idCount_;
}

void KivExtractionTable::growIds() {
  doubled(ids_, idShift_, [this](const IdSlot& slot) {
    // placeId adds the one again.
    if (slot.position != 0) placeId(slot.id, slot.position - 1);
  });
}

void KivExtractionTable::growGroups() {
  // recent_ points into the storage that is about to be replaced.
  recent_ = nullptr;
  doubled(groups_, groupShift_, [this](const GroupSlot& slot) {
    if (slot.page != nullptr) placeGroup(slot);
  });
}

std::uint32_t* KivExtractionTable::newPage() {
  if (std::uint32_t* page = freePages_) {
    // The link must be read before the page is zeroed.
    std::memcpy(&freePages_, page, sizeof freePages_);
    std::memset(page, 0, GroupSize * sizeof(std::uint32_t));
    return page;
  }
  const KivInt block = pagesUsed_ / PagesPerBlock;
  if (block >= pageBlocks_.getCount())
    KivSorvoAppendBlock(pageBlocks_, PagesPerBlock * GroupSize * sizeof(std::uint32_t));
  std::uint32_t* page = pageBlocks_[block] + (pagesUsed_ % PagesPerBlock) * GroupSize;
  std::memset(page, 0, GroupSize * sizeof(std::uint32_t));
  ++pagesUsed_;
  return page;
}

// An entry holds a small number in place of the pointer: 0 for none, otherwise the index in
// extractors_ plus one, so a known extractor gets its number again.
void KivExtractionTable::numberExtractor(KivExtractionEntry& entry, void* extractor) {
  if (extractor == nullptr) {
    entry.setExtractorNumber(0);
    return;
  }
  KivInt k = 0;
  while (k < extractors_.getCount() && extractors_[k] != extractor) ++k;
  if (k == extractors_.getCount()) {
    // An entry has no room for a larger number.
    if (k >= static_cast<KivInt>(KivExtractionEntry::MaxExtractor)) throw KivMemoryException();
    extractors_.append(extractor);
  }
  entry.setExtractorNumber(static_cast<std::uint32_t>(k + 1));
  lastExtractor_ = entry.extractor();
}

// Keeps the blocks, tables and extractor numbers for reuse. The free list is dropped along with
// pagesUsed_, or a page could be handed out twice.
void KivExtractionTable::clear() {
  if (count_ == 0) return;
  count_ = 0;
  idCount_ = 0;
  groupCount_ = 0;
  recent_ = nullptr;
  run_ = Run{};
  longestRun_ = Run{};
  maxId_ = -1;
  pagesUsed_ = 0;
  freePages_ = nullptr;
  largeIds_.clear();
  if (ids_.getCount() > 0)
    std::memset(static_cast<void*>(ids_.getData()), 0, static_cast<std::size_t>(ids_.getCount()) * sizeof(IdSlot));
  if (groups_.getCount() > 0)
    std::memset(static_cast<void*>(groups_.getData()), 0,
                static_cast<std::size_t>(groups_.getCount()) * sizeof(GroupSlot));
}

// Blocks count in full however little they hold; the share of largeIds_ is an estimate with two
// pointers per element.
std::size_t KivExtractionTable::bytes() const {
  return static_cast<std::size_t>(blocks_.getCapacity()) * sizeof(KivExtractionEntry*) +
         static_cast<std::size_t>(blocks_.getCount()) * BlockSize * sizeof(KivExtractionEntry) +
         static_cast<std::size_t>(ids_.getCapacity()) * sizeof(IdSlot) +
         static_cast<std::size_t>(groups_.getCapacity()) * sizeof(GroupSlot) +
         static_cast<std::size_t>(pageBlocks_.getCapacity()) * sizeof(std::uint32_t*) +
         static_cast<std::size_t>(pageBlocks_.getCount()) * PagesPerBlock * GroupSize * sizeof(std::uint32_t) +
         static_cast<std::size_t>(extractors_.getCapacity()) * sizeof(void*) +
         largeIds_.size() * (sizeof(KivInt) + sizeof(std::uint32_t) + 2 * sizeof(void*));
}

// The sizes must match those the blocks were appended with.
void KivExtractionTable::release() {
  KivSorvoFreeBlocks(blocks_, BlockSize * sizeof(KivExtractionEntry));
  KivSorvoFreeBlocks(pageBlocks_, PagesPerBlock * GroupSize * sizeof(std::uint32_t));
}
