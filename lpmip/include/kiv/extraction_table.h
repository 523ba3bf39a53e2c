// How the extractables a solver object extracted were extracted, by extractable id: one entry for
// each id that was looked up for writing, so that the table grows with what is extracted rather than
// with the number of objects of the environment. Entries sit in blocks that never move (an entry
// stays where it is until the table is cleared, whatever is added meanwhile).
//
// An entry is 16 bytes, a record header that is the entry's own record when the object generated
// nothing, else holds the address of the record made for it; the header's spare words keep the use
// count and the extractor, as a small number standing for one of the few extractors of a solver
// object. The index from ids to entries has two forms: single ids in an open-addressing table of
// 8-byte slots, and aligned groups of 64 ids in which a run of ids was added, as a page of 4-byte
// positions reached through a table of groups, so that the ids of a dense run (the variables of a
// model made one after the other) cost 4 bytes each in the index. A run of new ids, each beyond all
// the others, is appended without the index and indexed at once when the run ends (a whole group
// of it then takes no page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "kiv/prefetch.h"
#include "kiv/sorvo_buffer.h"
#include "kiv/types.h"

class KivExtractableI;

// What the extractor manager keeps for an extracted object: the slot of the solver entity made
// for it (may be null) and the objects generated while extracting it, each holding one use on
// behalf of its owner. Allocated as one block of count + 2 words; a record without generated
// objects is the one its entry holds (KivExtractionEntry::record) and is never allocated.
struct KivGeneratedRecord {
  // The holder word's state bits of an entry's own record (see KivExtractionEntry).
  static constexpr std::uint32_t OwnState = 1;
  static constexpr std::uint32_t StateMask = 3;

  int* slot;
  // The number of generated objects of a record made for them (read through getCount): in an
  // entry's own record, which has none, the word holds the entry's use count.
  std::int32_t madeCount;
  // Zero in a made record; in an entry's own record, the entry's state and extractor number.
  std::uint32_t holder = 0;
  KivInt getCount() const { return (holder & StateMask) == OwnState ? 0 : madeCount; }
  KivExtractableI** getObjects() { return reinterpret_cast<KivExtractableI**>(this + 1); }
  KivExtractableI* getObject(KivInt i) { return getObjects()[i]; }
};
static_assert(sizeof(KivGeneratedRecord) == 2 * sizeof(void*), "a record header is two words");

// An entry is one record header: its slot word is the slot of the own record or the address of the
// record made for the object, its count word the use count, and its holder word the state of the
// record (none, own, made: two bits) and the extractor (the rest).
class KivExtractionEntry {
public:
  // The largest extractor number an entry holds.
  static constexpr std::uint32_t MaxExtractor = 0xFFFFFFFFu >> 2;

  // The use count.
  std::int32_t& count() { return own_.madeCount; }
  std::int32_t count() const { return own_.madeCount; }
  // The extractor that extracted the object: 0 for none, else the number the table gave it (see
  // KivExtractionTable::extractorOf and setExtractor).
  std::uint32_t extractor() const { return own_.holder >> 2; }
  void setExtractorNumber(std::uint32_t number) { own_.holder = number << 2 | (own_.holder & StateMask); }

  // The record of the object (null for none yet): the entry's own when the object generated
  // nothing (its slot is read from the entry itself), else one made for it.
  KivGeneratedRecord* record() {
    const std::uint32_t state = own_.holder & StateMask;
    return state == Own ? &own_ : state == Made ? made() : nullptr;
  }
  const KivGeneratedRecord* record() const { return const_cast<KivExtractionEntry*>(this)->record(); }
  // Makes the entry's own record, without generated objects, the entry's record.
  KivGeneratedRecord* setOwnRecord(int* slot) {
    own_.slot = slot;
    setState(Own);
    return &own_;
  }
  // Makes a record the entry's: null, the entry's own, or one with generated objects.
  void setRecord(KivGeneratedRecord* record) {
    if (record == &own_) return;
    own_.slot = reinterpret_cast<int*>(record);
    setState(record == nullptr ? None : Made);
  }

  // Moves another entry here, its own record with it; the other becomes a zero entry.
  void takeFrom(KivExtractionEntry& other) {
    *this = other;
    other = KivExtractionEntry{};
  }

private:
  // What the holder word says of the entry's record.
  static constexpr std::uint32_t None = 0, Own = KivGeneratedRecord::OwnState, Made = 2;
  static constexpr std::uint32_t StateMask = KivGeneratedRecord::StateMask;
  static_assert(Own != None && Own != Made && Made <= StateMask, "three states in two bits");

  void setState(std::uint32_t state) { own_.holder = (own_.holder & ~StateMask) | state; }
  KivGeneratedRecord* made() { return reinterpret_cast<KivGeneratedRecord*>(own_.slot); }

  // The own record; when the entry holds a record made for it, the slot word holds its address.
  KivGeneratedRecord own_{nullptr, 0, None};
};
static_assert(sizeof(KivExtractionEntry) == 16, "an entry is two words");

class KivExtractionTable {
public:
  KivExtractionTable() = default;
  ~KivExtractionTable() { release(); }
  KivExtractionTable(const KivExtractionTable&) = delete;
  KivExtractionTable& operator=(const KivExtractionTable&) = delete;

  // The entry of the id, or null when the table has none. An id of the group looked up last is
  // found without hashing (the terms of a row or of the objective often walk a run of ids).
  KivExtractionEntry* find(KivInt id) {
    if (KivExtractionEntry* entry = findInRuns(id)) return entry;
    return findOutsideRuns(id);
  }
  const KivExtractionEntry* find(KivInt id) const { return const_cast<KivExtractionTable*>(this)->find(id); }
  // find for an id of the two runs the table keeps (see Run), null for any other id: no index read.
  KivExtractionEntry* findInRuns(KivInt id) {
    const auto key = static_cast<std::uint64_t>(id);
    if (KivExtractionEntry* entry = inRun(run_, key)) return entry;
    return inRun(longestRun_, key);
  }
  // Asks the processor for the entry of an id of the two runs ahead of its find (nothing for any
  // other id).
  void prefetchInRuns(KivInt id) {
    if (const KivExtractionEntry* entry = findInRuns(id)) KivPrefetch(entry);
  }
  // find through the index first (the ids of the run being added that are not indexed yet are
  // looked at last).
  KivExtractionEntry* findOutsideRuns(KivInt id) {
    const auto key = static_cast<std::uint64_t>(id);
    std::uint32_t position;
    if (recent_ != nullptr && key < static_cast<std::uint64_t>(LargeId) && key >> GroupBits == recent_->group) {
      position = positionIn(*recent_, static_cast<std::uint32_t>(id));
    } else {
      position = positionOf(id);
    }
    return position != 0 ? &itemAt(position - 1) : inRun(run_, key);
  }

  // The entry of the id (id >= 0), a zero entry added when the table has none.
  KivExtractionEntry& at(KivInt id) {
    if (KivExtractionEntry* entry = find(id)) return *entry;
    return addAbsent(id);
  }
  // at for an id (id >= 0) that find just gave no entry: a zero entry added, without a look-up. An
  // id that goes on with the run being added (see appendsToRun) is appended to it; a new id of the
  // group looked up last goes straight into the group's page when the last block has room.
  KivExtractionEntry& addAbsent(KivInt id) {
    if (appendsToRun(id)) return appendToRun(id);
    if (run_.indexed != run_.length) indexRunTail();
    if (inRecentGroup(id)) return addToRecentGroup(id);
    return add(id);
  }
  // Whether the id follows the last id of the run being added, lies beyond every id of the table
  // (so that it has no entry) and finds room in the last block of entries: its entry is then
  // appended without an index write (the variables of a model, extracted in order).
  bool appendsToRun(KivInt id) const {
    const auto key = static_cast<std::uint64_t>(id);
    const auto next = static_cast<std::uint32_t>(count_);
    return key == run_.firstId + run_.length && run_.length != 0 && id > maxId_ &&
           key < static_cast<std::uint64_t>(LargeId) && next == run_.firstPosition + run_.length &&
           (next >> BlockBits) < static_cast<std::uint32_t>(blocks_.getCount()) && next < UINT32_MAX - 1;
  }
  // The entry of an id appendsToRun accepts, added to the run: a zero entry unless `entry` is given.
  KivExtractionEntry& appendToRun(KivInt id, const KivExtractionEntry& entry = KivExtractionEntry{}) {
    KivExtractionEntry& added = itemAt(static_cast<std::uint32_t>(count_));
    added = entry;
    ++count_;
    ++run_.length;
    maxId_ = id;
    return added;
  }

  KivInt getCount() const { return count_; }

  // The extractor of an entry of this table (null for none), and the setting of it.
  void* extractorOf(const KivExtractionEntry& entry) const {
    return entry.extractor() == 0 ? nullptr : extractors_[static_cast<KivInt>(entry.extractor()) - 1];
  }
  void setExtractor(KivExtractionEntry& entry, void* extractor) {
    // The extractor set last comes first: entries are mostly extracted by one extractor in a row.
    if (lastExtractor_ != 0 && extractor == extractors_[static_cast<KivInt>(lastExtractor_) - 1]) {
      entry.setExtractorNumber(lastExtractor_);
      return;
    }
    numberExtractor(entry, extractor);
  }

  // Calls use(entry) for every entry, in the order they were added: block by block, the entries of
  // a block one after the other (an entry added meanwhile is met too, as the count is read at each).
  template <class Use>
  void forEach(Use use) {
    for (KivInt first = 0; first < count_; first += BlockSize) {
      KivExtractionEntry* block = blocks_[first >> BlockBits];
      for (KivInt k = first; k < count_ && k - first < static_cast<KivInt>(BlockSize); ++k) use(block[k - first]);
    }
  }

  // Forgets every entry. The blocks are kept for the entries added next, so that an entry still
  // held somewhere points to memory of the table.
  void clear();

  // Bytes held by the table.
  std::size_t bytes() const;

private:
  static constexpr std::uint32_t BlockBits = 10;
  static constexpr std::uint32_t BlockSize = 1u << BlockBits;
  static constexpr std::uint32_t GroupBits = 6;
  static constexpr std::uint32_t GroupSize = 1u << GroupBits;
  // A group gets its page once this many consecutive ids of it are in the table (or its first id
  // continues a run of so many).
  static constexpr KivInt RunToPage = 4;
  // Ids from this one on are kept in a map (an environment never hands out so many).
  static constexpr KivInt LargeId = 0xFFFFFFFF;

  // A single id and its position + 1 (0: a free slot).
  struct IdSlot {
    std::uint32_t id;
    std::uint32_t position;
  };
  // A group (id >> GroupBits) and its page of positions + 1; a null page marks a free slot. A group
  // whose ids all have entries, at consecutive positions, keeps the position of its first id as its
  // base, so that a look-up in it reads no page (the ids of a model's variables, extracted in order).
  struct GroupSlot {
    std::uint32_t group;
    std::uint32_t base;
    std::uint32_t* page;
  };
  static constexpr std::uint32_t NoBase = 0xFFFFFFFF;

  // Ids added one after the other, each at the position after the one before: the entry of an id
  // of the run is found by its distance from the first, without the index. The table keeps the run
  // being added to and the longest one before it (the variables of a model, extracted in order,
  // are one run: the terms of a row that visit them column-wise then read no index). The first
  // `indexed` ids of the run being added are in the index, the others are once the run ends; those
  // of every other run are.
  struct Run {
    std::uint64_t firstId = 0;
    std::uint32_t firstPosition = 0;
    std::uint32_t length = 0;
    std::uint32_t indexed = 0;
  };
  KivExtractionEntry* inRun(const Run& run, std::uint64_t key) {
    const std::uint64_t offset = key - run.firstId;
    return offset < run.length ? &itemAt(run.firstPosition + static_cast<std::uint32_t>(offset)) : nullptr;
  }
  // Notes the entry just added, and indexed, at the position for the id (the run's own ids are all
  // indexed by then).
  void extendRun(std::uint32_t id, std::uint32_t position) {
    if (run_.length != 0 && id == run_.firstId + run_.length && position == run_.firstPosition + run_.length) {
      run_.indexed = ++run_.length;
      return;
    }
    if (run_.length > longestRun_.length) longestRun_ = run_;
    run_ = Run{id, position, 1, 1};
  }
  // Indexes the ids of the run being added that are not yet (a whole group of them takes no page).
  void indexRunTail();

  bool inRecentGroup(KivInt id) const {
    const auto key = static_cast<std::uint64_t>(id);
    return recent_ != nullptr && key < static_cast<std::uint64_t>(LargeId) && key >> GroupBits == recent_->group;
  }
  // A zero entry for a new id of the recent group (which has a page, or a base when it holds all its
  // ids), written into the page when the last block has room.
  KivExtractionEntry& addToRecentGroup(KivInt id) {
    const auto next = static_cast<std::uint32_t>(count_);
    if ((next >> BlockBits) < static_cast<std::uint32_t>(blocks_.getCount()) && next < UINT32_MAX - 1) {
      const std::uint32_t offset = static_cast<std::uint32_t>(id) & (GroupSize - 1);
      recent_->page[offset] = next + 1;
      if (offset == GroupSize - 1) settleBase(*recent_);
      KivExtractionEntry& entry = itemAt(next);
      entry = KivExtractionEntry{};
      ++count_;
      if (id > maxId_) maxId_ = id;
      extendRun(static_cast<std::uint32_t>(id), next);
      return entry;
    }
    return add(id);
  }

  KivExtractionEntry& itemAt(std::uint32_t position) {
    return blocks_[position >> BlockBits][position & (BlockSize - 1)];
  }

  // Fibonacci hashing: the top bits of the key times the golden ratio. Runs of consecutive keys,
  // and several runs far apart, spread evenly, so that linear probing never walks long clusters.
  static std::size_t home(std::uint64_t key, unsigned shift) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - shift));
  }

  // The position + 1 of the id's entry, 0 when the table has none.
  std::uint32_t positionOf(KivInt id) const;
  // The position + 1 of the entry of an id of the group, 0 when the table has none.
  static std::uint32_t positionIn(const GroupSlot& group, std::uint32_t id) {
    const std::uint32_t offset = id & (GroupSize - 1);
    return group.base != NoBase ? group.base + offset + 1 : group.page[offset];
  }
  // The slot of a group that has a page, null when it has none; a slot found becomes the recent one.
  GroupSlot* groupSlotOf(std::uint32_t group) const;
  // The slot of a single id, null when it is not in the table of single ids.
  IdSlot* idSlotOf(std::uint32_t id) const;

  // A zero entry for an id the table does not hold (the run's tail indexed first).
  KivExtractionEntry& add(KivInt id);
  // Puts the position + 1 of a new entry into the index.
  void index(KivInt id, std::uint32_t position);
  // Gives the id's group a page when the id ends a run of RunToPage ids of the group, or continues
  // the run being added to when that run is as long; true when it did.
  bool pageIfRun(std::uint32_t id, std::uint32_t position);
  void placeId(std::uint32_t id, std::uint32_t position);
  void placeGroup(const GroupSlot& slot);
  // Gives a group its base when its ids are all in the table at consecutive positions; its page,
  // read no more, goes back for the next group (the slot keeps a page of no use as its mark).
  void settleBase(GroupSlot& slot);
  // Takes a single id out of its table (backward-shift deletion).
  void removeId(IdSlot* slot);
  void growIds();
  void growGroups();
  // A zeroed page from the page blocks.
  std::uint32_t* newPage();
  // Gives the entry the number of the extractor, numbering an extractor met first.
  void numberExtractor(KivExtractionEntry& entry, void* extractor);
  // Frees the blocks.
  void release();

  KivSorvoBuffer<KivExtractionEntry*> blocks_;
  KivInt count_ = 0;
  KivSorvoBuffer<IdSlot> ids_;
  KivInt idCount_ = 0;
  unsigned idShift_ = 0;
  KivSorvoBuffer<GroupSlot> groups_;
  KivInt groupCount_ = 0;
  unsigned groupShift_ = 0;
  // The slot of the group found last (null: none). Slots stay in place until the groups grow or
  // the table is cleared, which forget it.
  mutable GroupSlot* recent_ = nullptr;
  Run run_;
  Run longestRun_;
  // The largest id of the table (-1: none).
  KivInt maxId_ = -1;
  // Pages come from blocks of pages; pages in use are the first pagesUsed_ of them, but for the
  // pages given back by groups with a base, which are listed through their first words.
  KivSorvoBuffer<std::uint32_t*> pageBlocks_;
  KivInt pagesUsed_ = 0;
  std::uint32_t* freePages_ = nullptr;
  KivSorvoBuffer<void*> extractors_;
  // The number of the extractor set last (0: none yet).
  std::uint32_t lastExtractor_ = 0;
  std::unordered_map<KivInt, std::uint32_t> largeIds_;
};
