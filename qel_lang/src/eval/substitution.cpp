/*
 * Maps integer keys to integer-sized values in scoped hash tables whose entries are chained by
 * bucket for lookup and by age for undoing. A push hides an older entry of the same key, and
 * popping back to a mark uncovers it. The manager keeps three tables over one heap and records
 * their tops as a frame's marks, so that closing the frame drops what was pushed since. The
 * override map reaches the node table by object id.
 */
#include "kivqel/eval/substitution.h"

#include <bit>
#include <cstdint>
#include <cstring>

// ---- scoped table -------------------------------------------------------------------------------

KivSubstitutionTable::KivSubstitutionTable(KivAllocationStack* heap, Entry** freeList)
    : heap_(heap), freeList_(freeList) {}

// The count must be a power of two, since the shift is 64 minus its trailing zeros: 16 buckets
// give 60. Doubling in grow keeps this true.
void KivSubstitutionTable::allocateBuckets(KivInt count) {
  auto size = static_cast<std::size_t>(count) * sizeof(Entry*);
  buckets_ = static_cast<Entry**>(heap_->alloc(size));
  std::memset(buckets_, 0, size);
  bucketCount_ = count;
  bucketShift_ = 64 - std::countr_zero(static_cast<std::uint64_t>(count));
}

// The back field holds the address of whichever pointer leads to the entry, a bucket head or a
// neighbour's next, so popTo can unlink it without finding its bucket.
void KivSubstitutionTable::link(Entry* entry, Entry** head) {
  entry->next = *head;
  if (*head != nullptr) (*head)->back = &entry->next;
  entry->back = head;
  *head = entry;
}

void KivSubstitutionTable::grow() {
  KivInt oldCount = bucketCount_;
  allocateBuckets(oldCount * 2);
  heap_->noteFreed(static_cast<std::size_t>(oldCount) * sizeof(Entry*));
  // Re-inserted oldest first, so that within a bucket the newer entries stay in front.
  Entry* reversed = nullptr;
  for (Entry* e = top_; e != nullptr;) {
    Entry* older = e->older;
    // The old chains are no longer needed, so next carries the temporary list while older stays
    // intact. With C above B above A, the list reads A, B, C.
    e->next = reversed;
    reversed = e;
    e = older;
  }
  for (Entry* e = reversed; e != nullptr;) {
    Entry* newer = e->next;
    link(e, &buckets_[bucketOf(e->key)]);
    e = newer;
  }
}

// The head must lie in the current bucket array. The key is not searched for, so a duplicate
// simply goes in front. Free entries are chained through older.
void KivSubstitutionTable::pushAt(Entry** head, KivInt key, KivInt value) {
  Entry* entry = *freeList_;
  if (entry != nullptr)
    *freeList_ = entry->older;
  else
    entry = static_cast<Entry*>(heap_->alloc(sizeof(Entry)));
  entry->key = key;
  entry->value = value;
  link(entry, head);
  entry->older = top_;
  top_ = entry;
  if (bottom_ == nullptr) bottom_ = entry;
  ++count_;
}

void KivSubstitutionTable::push(KivInt key, KivInt value) {
  if (buckets_ == nullptr) allocateBuckets(InitialBuckets);
  // Growing comes before the bucket is computed, because it replaces both the array and the shift.
  if (count_ == bucketCount_) grow();
  pushAt(&buckets_[bucketOf(key)], key, value);
}

KivSubstitutionTable::Entry* KivSubstitutionTable::find(KivInt key) const {
  // An empty table may have no buckets yet, so the count is tested before they are read.
  if (count_ == 0) return nullptr;
  for (Entry* e = buckets_[bucketOf(key)]; e != nullptr; e = e->next)
    if (e->key == key) return e;
  return nullptr;
}

void KivSubstitutionTable::setSearching(KivInt key, KivInt value) {
  // A generator sets its index at every combination, mostly in a table its frame has just emptied
  // of it: one bucket serves the search and the new entry unless the buckets must grow first.
  if (count_ != 0) {
    Entry** head = &buckets_[bucketOf(key)];
    for (Entry* e = *head; e != nullptr; e = e->next) {
      if (e->key == key) {
        e->value = value;
        return;
      }
    }
    if (count_ != bucketCount_) {
      pushAt(head, key, value);
      return;
    }
  }
  push(key, value);
}

// A non-null mark must be an entry still on the stack: it stays, and the newer ones join the free
// list.
void KivSubstitutionTable::popTo(Entry* mark) {
  if (count_ == 0) return;
  if (mark == nullptr) {
    // Everything goes: the whole stack joins the free list and the buckets are zeroed.
    bottom_->older = *freeList_;
    *freeList_ = top_;
    std::memset(buckets_, 0, static_cast<std::size_t>(bucketCount_) * sizeof(Entry*));
    top_ = bottom_ = nullptr;
    count_ = 0;
    return;
  }
  while (top_ != mark && top_ != nullptr) {
    Entry* e = top_;
    *e->back = e->next;
    if (e->next != nullptr) e->next->back = e->back;
    top_ = e->older;
    e->older = *freeList_;
    *freeList_ = e;
    --count_;
  }
  if (top_ == nullptr) bottom_ = nullptr;
}

void KivSubstitutionTable::forget() {
  count_ = 0;
  bucketCount_ = 0;
  bucketShift_ = 64;
  buckets_ = nullptr;
  top_ = bottom_ = nullptr;
}

// ---- manager ------------------------------------------------------------------------------------

KivSubstitutionManager::KivSubstitutionManager()
    : values_(&heap_, &freeEntries_), floats_(&heap_, &freeFloatEntries_), nodes_(&heap_, &freeEntries_) {
  heap_.init();
}

bool KivSubstitutionManager::findValue(const void* index, KivInt& value) const {
  const KivSubstitutionTable::Entry* entry = values_.find(keyOf(index));
  if (entry == nullptr) return false;
  value = entry->value;
  return true;
}

bool KivSubstitutionManager::findNumValue(const void* index, KivNum& value) const {
  const KivSubstitutionTable::Entry* entry = floats_.find(keyOf(index));
  if (entry == nullptr) return false;
  // The float table stores the bits of a number in the integer field; this turns them back without
  // conversion.
  value = std::bit_cast<KivNum>(entry->value);
  return true;
}

void KivSubstitutionManager::pushFrame(Frame& saved) {
  saved = marks_;
  marks_ = {values_.getTop(), floats_.getTop(), nodes_.getTop(), values_.getTop(), floats_.getTop()};
}

void KivSubstitutionManager::dropFrameEntries() {
  // The kept entries go with the rest: no mark may name an entry off the stack.
  marks_.keptValues = marks_.values;
  marks_.keptFloats = marks_.floats;
  dropCombinationEntries();
}

void KivSubstitutionManager::popFrame(const Frame& saved) {
  // The entries go while marks_ still describes the closing frame; restoring the outer marks first
  // would drop the wrong range.
  dropFrameEntries();
  marks_ = saved;
}

void KivSubstitutionManager::clear() {
  values_.popTo(nullptr);
  floats_.popTo(nullptr);
  nodes_.popTo(nullptr);
  marks_ = {nullptr, nullptr, nullptr, nullptr, nullptr};
}

// Where clear keeps entries and buckets for reuse, this gives up the heap itself, so the free
// lists must be emptied too: their entries lie in that heap.
void KivSubstitutionManager::reset() {
  values_.forget();
  floats_.forget();
  nodes_.forget();
  freeEntries_ = nullptr;
  freeFloatEntries_ = nullptr;
  marks_ = {nullptr, nullptr, nullptr, nullptr, nullptr};
  heap_.reset();
}

// ---- override map -------------------------------------------------------------------------------

KivSubstitutionDataVectorI::~KivSubstitutionDataVectorI() = default;

void KivSubstitutionDataVectorI::clear() { manager_->clear(); }

bool KivSubstitutionDataVectorI::isExtracted(KivInt id) { return manager_->getNodeTable().find(id) != nullptr; }

// Null can mean either no entry or an entry holding null; isExtracted tells the two apart.
void* KivSubstitutionDataVectorI::getExtracted(KivInt id) {
  KivSubstitutionTable::Entry* entry = manager_->getNodeTable().find(id);
  return entry != nullptr ? reinterpret_cast<void*>(entry->value) : nullptr;
}

void KivSubstitutionDataVectorI::setExtracted(KivInt id, void* object) {
  manager_->getNodeTable().set(id, reinterpret_cast<KivInt>(object));
}
