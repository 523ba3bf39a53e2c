#include "kiv/sorvo_index_set.h"

KivSorvoIndexSet::KivSorvoIndexSet() : entries_(InitialCapacity) {}

KivSorvoIndexSet::~KivSorvoIndexSet() {
  KivSorvoFreeBlocks(handleBlocks_, BlockSize * sizeof(int));
  KivSorvoFreeBlocks(positionBlocks_, BlockSize * sizeof(int));
}

void KivSorvoIndexSet::addBlock(KivSorvoBuffer<int*>& blocks) { KivSorvoAppendBlock(blocks, BlockSize * sizeof(int)); }

int* KivSorvoIndexSet::add(KivExtractableI* extractable) {
  // Room first, so that a failed allocation leaves the set unchanged.
  if (freeHead_ < 0 && (handleCount_ >> BlockShift) >= handleBlocks_.getCount()) addBlock(handleBlocks_);
  if (!direct_ && (positionCount_ >> BlockShift) >= positionBlocks_.getCount()) addBlock(positionBlocks_);
  entries_.append(extractable);
  if (direct_) {
    // No slot is free and none has moved: the next slot is the one of the next position.
    const int handle = handleCount_++;
    handleEntry(handle) = positionCount_++;
    return &handleEntry(handle);
  }
  int handle;
  if (freeHead_ >= 0) {
    handle = freeHead_;
    freeHead_ = handleEntry(handle);
  } else {
    handle = handleCount_++;
  }
  handleEntry(handle) = positionCount_;
  positionEntry(positionCount_) = handle;
  ++positionCount_;
  return &handleEntry(handle);
}

void KivSorvoIndexSet::mapPositions() {
  if (!direct_) return;
  // Room first: when it cannot be had, the set stays as it was.
  while ((static_cast<KivInt>(positionBlocks_.getCount()) << BlockShift) < positionCount_) addBlock(positionBlocks_);
  for (int p = 0; p < positionCount_; ++p) positionEntry(p) = p;
  direct_ = false;
}

void KivSorvoIndexSet::removeAt(KivInt position) {
  if (position < 0 || position >= positionCount_) return;
  mapPositions();
  int handle = positionEntry(position);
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

void KivSorvoIndexSet::clear() {
  positionCount_ = 0;
  handleCount_ = 0;
  freeHead_ = -1;
  direct_ = true;
  entries_.clear();
}

KivExtractableI* KivSorvoIndexSet::getExtractable(KivInt position) const {
  if (position < 0 || position >= positionCount_) return nullptr;
  return entries_[position];
}

void KivSorvoIndexSet::setExtractable(KivInt position, KivExtractableI* extractable) {
  if (position < 0 || position >= positionCount_) return;
  entries_[position] = extractable;
}

bool KivSorvoIndexSet::holds(KivInt position, const KivExtractableI* extractable) const {
  return position >= 0 && position < positionCount_ && entries_[position] == extractable;
}
