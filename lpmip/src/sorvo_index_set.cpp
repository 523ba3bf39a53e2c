/*
 * Keeps extractables at consecutive positions and gives each a slot, an int whose address callers
 * hold and whose value is the current position. Until something is removed the set is direct: slot
 * number and position agree, and blocks of evenly spaced addresses are stored as a first address
 * and a step. The first removal calls mapPositions, which writes out the entries and a
 * position-to-slot table; later removals close gaps and rewrite the slots. Freed slots form a
 * linked list through their own values and are reused before new ones. Clearing makes the set
 * direct again.
 */
#include "kiv/sorvo_index_set.h"

KivSorvoIndexSet::KivSorvoIndexSet() = default;

KivSorvoIndexSet::~KivSorvoIndexSet() {
  KivSorvoFreeBlocks(handleBlocks_, BlockSize * sizeof(int));
  KivSorvoFreeBlocks(positionBlocks_, BlockSize * sizeof(int));
}

void KivSorvoIndexSet::addBlock(KivSorvoBuffer<int*>& blocks) { KivSorvoAppendBlock(blocks, BlockSize * sizeof(int)); }

int* KivSorvoIndexSet::addAny(KivExtractableI* extractable) {
  // Room first, so that a failed allocation leaves the set unchanged.
  if (freeHead_ < 0 && (handleCount_ >> BlockShift) >= handleBlocks_.getCount()) addBlock(handleBlocks_);
  if (!direct_ && (positionCount_ >> BlockShift) >= positionBlocks_.getCount()) addBlock(positionBlocks_);
  if (direct_) {
    appendExtractable(extractable);
    // No slot is free and none has moved: the next slot is the one of the next position.
    const int handle = handleCount_++;
    handleEntry(handle) = positionCount_++;
    return &handleEntry(handle);
  }
  entries_.append(extractable);
  int handle;
  if (freeHead_ >= 0) {
    handle = freeHead_;
    // A free slot holds the number of the next free one, so it is read before the position
    // overwrites it.
    freeHead_ = handleEntry(handle);
  } else {
    handle = handleCount_++;
  }
  handleEntry(handle) = positionCount_;
  positionEntry(positionCount_) = handle;
  ++positionCount_;
  return &handleEntry(handle);
}

// Must run before positionCount_ is raised, as that is the position being filled. Addresses 1000,
// 1048 and 1096 give step 48 and need no list; 1200 as the fourth does not match 1144, so the
// first three are written out and it is stored after them.
void KivSorvoIndexSet::appendExtractable(KivExtractableI* extractable) {
  const KivInt offset = positionCount_ & BlockMask;
  if (offset == 0) {
    runs_.append(Run{extractable, 0, -1});
    return;
  }
  Run& run = runs_.back();
  if (run.list < 0) {
    // The second extractable of a block gives the spacing the others are checked against.
    if (offset == 1) {
      run.step = reinterpret_cast<std::uintptr_t>(extractable) - reinterpret_cast<std::uintptr_t>(run.first);
      return;
    }
    if (run.at(lists_, offset) == extractable) return;
    listBlock(run, offset);
  }
  lists_[run.list + offset] = extractable;
}

void KivSorvoIndexSet::listBlock(Run& run, KivInt filled) {
  const KivInt list = lists_.getCount();
  lists_.lengthen(list + BlockSize);
  for (KivInt k = 0; k < filled; ++k) lists_[list + k] = run.at(lists_, k);
  // Set last, because the loop still has to compute the addresses from the first one and the step.
  run.list = list;
}

void KivSorvoIndexSet::mapPositions() {
  if (!direct_) return;
  // Room first: when it cannot be had, the set stays as it was.
  while ((static_cast<KivInt>(positionBlocks_.getCount()) << BlockShift) < positionCount_) addBlock(positionBlocks_);
  KivSorvoBuffer<KivExtractableI*> entries(positionCount_ > InitialCapacity ? positionCount_ : InitialCapacity);
  // getExtractable still reads the runs here, since direct_ stays true until the tables are
  // complete.
  for (int p = 0; p < positionCount_; ++p) entries.append(getExtractable(p));
  entries_.swap(entries);
  runs_.reserve(0);
  lists_.reserve(0);
  for (int p = 0; p < positionCount_; ++p) positionEntry(p) = p;
  direct_ = false;
}

void KivSorvoIndexSet::removeAt(KivInt position) {
  if (position < 0 || position >= positionCount_) return;
  mapPositions();
  int handle = positionEntry(position);
  // Removing position 1 of four moves the entries at 2 and 3 down to 1 and 2, and their slots
  // follow.
  for (KivInt p = position + 1; p < positionCount_; ++p) {
    int moved = positionEntry(p);
    positionEntry(p - 1) = moved;
    handleEntry(moved) = static_cast<int>(p - 1);
    entries_[p - 1] = entries_[p];
  }
  --positionCount_;
  entries_.truncate(positionCount_);
  handleEntry(handle) = freeHead_;
  freeHead_ = handle;
}

// Closes all gaps in one pass, where repeated calls of removeAt would shift the tail each time.
// The slots passed in must still hold positions.
void KivSorvoIndexSet::removeMany(const KivSorvoBuffer<int*>& slots) {
  KivInt n = slots.getCount();
  if (n == 0) return;
  if (n == 1) {
    removeAt(*slots[0]);
    return;
  }
  mapPositions();
  // Positions are read before any slot is freed (a freed slot holds a free-list link).
  KivSorvoBuffer<int> positions(n);
  for (KivInt i = 0; i < n; ++i) positions.append(*slots[i]);
  for (KivInt i = 0; i < n; ++i) {
    int position = positions[i];
    if (position < 0 || position >= positionCount_) continue;
    int handle = positionEntry(position);
    if (handle < 0) continue;  // listed twice
    positionEntry(position) = -1;
    handleEntry(handle) = freeHead_;
    freeHead_ = handle;
  }
  int next = 0;
  for (int p = 0; p < positionCount_; ++p) {
    int handle = positionEntry(p);
    if (handle < 0) continue;
    positionEntry(next) = handle;
    handleEntry(handle) = next;
    entries_[next] = entries_[p];
    ++next;
  }
  positionCount_ = next;
  entries_.truncate(next);
}

// The slot and position blocks stay allocated and are filled again from the start, so slot
// addresses handed out earlier get new meanings.
void KivSorvoIndexSet::clear() {
  positionCount_ = 0;
  handleCount_ = 0;
  freeHead_ = -1;
  direct_ = true;
  entries_.clear();
  runs_.clear();
  lists_.clear();
}

KivExtractableI* KivSorvoIndexSet::getExtractable(KivInt position) const {
  if (position < 0 || position >= positionCount_) return nullptr;
  if (!direct_) return entries_[position];
  return runs_[position >> BlockShift].at(lists_, position & BlockMask);
}

void KivSorvoIndexSet::setExtractable(KivInt position, KivExtractableI* extractable) {
  if (position < 0 || position >= positionCount_) return;
  if (!direct_) {
    entries_[position] = extractable;
    return;
  }
  Run& run = runs_[position >> BlockShift];
  const KivInt offset = position & BlockMask;
  if (run.at(lists_, offset) == extractable) return;
  if (run.list < 0) {
    const KivInt blockStart = position - offset;
    // Only the positions in use are written out, as the last block may be partly filled.
    listBlock(run, positionCount_ - blockStart < BlockSize ? positionCount_ - blockStart : BlockSize);
  }
  lists_[run.list + offset] = extractable;
}

bool KivSorvoIndexSet::holds(KivInt position, const KivExtractableI* extractable) const {
  return position >= 0 && position < positionCount_ && getExtractable(position) == extractable;
}
