/*
 * Keeps lists of callbacks in growable blocks, fires them, and undoes reversible additions and
 * removals; a random generator whose state lives in manager memory follows. A list is one pointer,
 * null when it has no block. Reversible changes are logged in the manager's callback manager, and
 * a goal registered with the manager rolls the logs back to their earlier lengths. Firing runs
 * over a copy, so callbacks may add to or remove from the list being fired.
 */
#include "zovp/kernel/callback_list.h"

#include <algorithm>
#include <cstring>

#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"

namespace {
struct Block {
  std::int64_t count;
  std::int64_t capacity;
  ZovCallbackEntry entries[1];
};
// 16 bytes for the two counters and 24 per entry, which has to match sizeof(ZovCallbackEntry), as
// the copy in append uses that.
std::uint64_t blockBytes(std::int64_t capacity) { return 24 * capacity + 16; }

Block* newBlock(ZovManagerI* manager, std::int64_t capacity) {
  auto* b = static_cast<Block*>(manager->getGeneralAllocator()->allocate(blockBytes(capacity)));
  b->count = 0;
  b->capacity = capacity;
  return b;
}

void append(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry) {
  auto* b = static_cast<Block*>(list);
  if (!b) {
    b = newBlock(manager, 1);
    list = b;
  } else if (b->count == b->capacity) {
    // Grows by a quarter, but at least by one: 1, 2, 3, 4, 5, 6, 7, 8, 10. The old block is freed,
    // so a pointer to a block is good only until the next append; hold the address of the list
    // variable instead.
    std::int64_t capacity = b->capacity + b->capacity * 25 / 100;
    if (capacity == b->capacity) capacity = b->capacity + 1;
    Block* bigger = newBlock(manager, capacity);
    bigger->count = b->count;
    std::memcpy(bigger->entries, b->entries, b->count * sizeof(ZovCallbackEntry));
    manager->getGeneralAllocator()->free(b, blockBytes(b->capacity));
    b = bigger;
    list = b;
  }
  b->entries[b->count++] = entry;
}

// Replaces the first matching entry by the last one; false when there is none.
bool take(void* list, const ZovCallbackEntry& entry) {
  auto* b = static_cast<Block*>(list);
  if (!b) return false;
  for (std::int64_t i = 0; i < b->count; ++i) {
    if (b->entries[i] == entry) {
      // Keeps the block dense without shifting, at the cost of order: taking A from A, B, C leaves
      // C, B.
      b->entries[i] = b->entries[--b->count];
      return true;
    }
  }
  return false;
}

ZovCallbackManager& callbackManager(ZovManagerI* manager) { return manager->getCallbackManager(); }
}  // namespace

// Undoes the reversible changes logged since it was made.
class ZovCallbackListRevertI : public ZovKSRGoalI {
public:
  ZovCallbackListRevertI(ZovManagerI* m, std::int64_t removed, std::int64_t added)
      : ZovKSRGoalI(m), removedCount_(removed), addedCount_(added) {}
  ZovKSRGoalI* execute() override {
    ZovCallbackManager& cm = callbackManager(manager_);
    // Removals are undone before additions. An entry added and then removed since the mark is in
    // both logs: it is put back here and taken out below. The other way round, the take would find
    // nothing and the entry would stay. Entries put back go to the end, not to their old place.
    for (std::size_t i = static_cast<std::size_t>(removedCount_); i < cm.removed_.size(); ++i)
      append(manager_, *cm.removed_[i].list, cm.removed_[i].entry);
    cm.removed_.resize(static_cast<std::size_t>(removedCount_));
    for (std::size_t i = static_cast<std::size_t>(addedCount_); i < cm.added_.size(); ++i) {
      take(*cm.added_[i].list, cm.added_[i].entry);
      // The undo may happen while the list is being fired, and an entry that is gone must not be
      // called any more.
      cm.takeOutOfFiring(cm.added_[i].list, cm.added_[i].entry);
    }
    cm.added_.resize(static_cast<std::size_t>(addedCount_));
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "ZovCallbackListRevert"; }

private:
  std::int64_t removedCount_;
  std::int64_t addedCount_;
};

void ZovCallbackManager::log(std::vector<Record>& records, void*& list, const ZovCallbackEntry& entry) {
  // One goal per stamp is enough: it notes the log lengths before this record, so later records
  // under the same stamp are covered by it too.
  if (stamp_ != manager_->getStamp()) {
    stamp_ = manager_->getStamp();
    manager_->addReversibleGoal(manager_->make<ZovCallbackListRevertI>(
        manager_, static_cast<std::int64_t>(removed_.size()), static_cast<std::int64_t>(added_.size())));
  }
  // The record holds the address of the list variable, since the block may move. The variable must
  // therefore stay where it is until the change is undone.
  records.push_back(Record{&list, entry});
}

void ZovCallbackManager::takeOutOfFiring(void** list, const ZovCallbackEntry& entry) {
  if (current_ != list) return;
  // Entries before position_ have already been called, so only the rest of the copy is searched,
  // and one match is erased.
  for (std::size_t i = static_cast<std::size_t>(position_); i < copy_.size(); ++i) {
    if (copy_[i] == entry) {
      copy_.erase(copy_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void ZovCallbackList::add(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry) {
  append(manager, list, entry);
}

// Adds the entry at once and logs it, so that backtracking takes it out again.
void ZovCallbackList::addReversibly(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry) {
  append(manager, list, entry);
  ZovCallbackManager& cm = callbackManager(manager);
  cm.log(cm.added_, list, entry);
}

void ZovCallbackList::remove(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry) {
  if (!take(list, entry)) return;
  callbackManager(manager).takeOutOfFiring(&list, entry);
}

void ZovCallbackList::removeIfPresent(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry) {
  remove(manager, list, entry);
}

void ZovCallbackList::removeReversibly(ZovManagerI* manager, void*& list, const ZovCallbackEntry& entry) {
  // An entry that was not in the list is not logged; otherwise undoing would add one that never
  // was there.
  if (!take(list, entry)) return;
  ZovCallbackManager& cm = callbackManager(manager);
  cm.takeOutOfFiring(&list, entry);
  cm.log(cm.removed_, list, entry);
}

bool ZovCallbackList::contains(void* list, const ZovCallbackEntry& entry) {
  auto* b = static_cast<Block*>(list);
  if (!b) return false;
  for (std::int64_t i = 0; i < b->count; ++i)
    if (b->entries[i] == entry) return true;
  return false;
}

// Calls the entries that were in the list at the start. One added meanwhile waits for the next
// firing, and one removed before its turn is skipped.
void ZovCallbackList::fire(ZovManagerI* manager, void*& list) {
  auto* b = static_cast<Block*>(list);
  if (!b) return;
  ZovCallbackManager& cm = callbackManager(manager);
  // A list fired from inside a callback keeps the outer firing's state.
  void** outerList = cm.current_;
  std::vector<ZovCallbackEntry> outerCopy;
  std::int64_t outerPosition = cm.position_;
  if (outerList) outerCopy.swap(cm.copy_);
  // The copy is needed because a callback may add to the list, and append can then free the block.
  cm.copy_.assign(b->entries, b->entries + b->count);
  cm.current_ = &list;
  for (cm.position_ = 0; cm.position_ < static_cast<std::int64_t>(cm.copy_.size());) {
    // The entry is copied out and position_ moved on before the call, so a callback can remove
    // itself or others without disturbing the loop. The size is read again each round because the
    // copy may shrink.
    ZovCallbackEntry e = cm.copy_[static_cast<std::size_t>(cm.position_++)];
    e.function(e.data1, e.data2, &e);
  }
  cm.current_ = outerList;
  cm.position_ = outerPosition;
  if (outerList) cm.copy_.swap(outerCopy);
}

// Frees the block and clears the pointer, so the list counts as empty and a later add starts with
// a new block.
void ZovCallbackList::release(ZovManagerI* manager, void*& list) {
  auto* b = static_cast<Block*>(list);
  if (!b) return;
  manager->getGeneralAllocator()->free(b, blockBytes(b->capacity));
  list = nullptr;
}

std::int64_t ZovCallbackList::getCount(void* list) { return list ? static_cast<Block*>(list)->count : 0; }
std::int64_t ZovCallbackList::getCapacity(void* list) { return list ? static_cast<Block*>(list)->capacity : 0; }

// ---------------------------------------------------------------------------------------------
// Random generator

ZovKSRSolverRandomStateI::ZovKSRSolverRandomStateI(ZovManagerI* manager) : manager_(manager) {
  words_ = static_cast<KivInt*>(manager->getGeneralAllocator()->allocate(Size * sizeof(KivInt)));
  // The words start at zero and stay so in a generator made without a seed, until it is seeded or
  // given a state.
  std::fill(words_, words_ + Size, 0);
}

ZovKSRRandomI::ZovKSRRandomI(ZovManagerI* manager, std::int64_t seed) : stateObject_(manager) {
  state_ = &stateObject_;
  reSeed(seed);
}

ZovKSRRandomI::ZovKSRRandomI(ZovManagerI* manager) : stateObject_(manager) { state_ = &stateObject_; }

// Scales the step by 2 to the power -53. As long as step() stays within 53 bits, the conversion to
// a double and the scaling are both exact.
KivNum ZovKSRRandomI::nextDouble() { return KivNum(state_->step()) * (1.0 / 9007199254740992.0); }

namespace {
// A state outside every manager.
class TmpState : public KivRandomStateI {
public:
  // Taken from the ordinary heap, so a saved state doesn't depend on the manager's memory and
  // belongs to whoever holds the pointer.
  TmpState() { words_ = new KivInt[Size]; }
  ~TmpState() override { delete[] words_; }
};
}  // namespace

std::unique_ptr<KivRandomStateI> ZovKSRRandomI::saveState() const {
  auto saved = std::make_unique<TmpState>();
  saved->copy(*state_);
  return saved;
}

ZovKSRRandomI* ZovMakeRandom(ZovManagerI* manager, std::int64_t seed) {
  return manager->make<ZovKSRRandomI>(manager, seed);
}
