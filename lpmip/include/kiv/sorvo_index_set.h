// Index sets of the LP/MIP solver binding: per kind of solver entity (rows, columns, quadratic
// constraints, special ordered sets, general constraints, pool filters) the map between problem
// positions and the extractables they stand for. Every entity owns a slot: the address of an int
// that always holds its current position, so that deletions which renumber the problem leave
// references valid. Until the first removal every entity's slot is the one of its position, and
// the map from positions to slots is not kept.
//
// Until the first removal the extractables of the positions are kept by blocks of BlockSize
// positions: a block whose extractables lie evenly spaced in memory (objects made one after the
// other, the variables of a model) as its first one and the distance between neighbours, any other
// block as a list. The first removal turns them into one array.
#pragma once

#include <cstdint>

#include "kiv/sorvo_buffer.h"
#include "kiv/types.h"

class KivExtractableI;

class KivSorvoIndexSet {
public:
  static constexpr int BlockShift = 7;
  static constexpr int BlockSize = 1 << BlockShift;
  static constexpr int BlockMask = BlockSize - 1;
  // Small: most sets of a solver object stay empty or small; larger ones grow by doubling.
  static constexpr KivInt InitialCapacity = 16;

  KivSorvoIndexSet();
  ~KivSorvoIndexSet();
  KivSorvoIndexSet(const KivSorvoIndexSet&) = delete;
  KivSorvoIndexSet& operator=(const KivSorvoIndexSet&) = delete;

  // Registers the extractable at the next position; returns its slot (a freed slot is reused).
  int* add(KivExtractableI* extractable) {
    // Most additions come before any removal, inside a block already started, and continue the
    // block's spacing (or its list): they take the next slot here.
    const int offset = positionCount_ & BlockMask;
    if (direct_ && offset >= 2 && (handleCount_ & BlockMask) != 0) {
      Run& run = runs_.back();
      if (run.list >= 0)
        lists_[run.list + offset] = extractable;
      else if (run.at(lists_, offset) != extractable)
        return addAny(extractable);
      const int handle = handleCount_++;
      int& slot = handleEntry(handle);
      slot = positionCount_++;
      return &slot;
    }
    return addAny(extractable);
  }
  // Removes a position: later positions move down by one, the slot is freed.
  void removeAt(KivInt position);
  // Removes the positions held by the slots; the survivors keep their order.
  void removeMany(const KivSorvoBuffer<int*>& slots);
  // Counts 0, no free slot; the blocks stay allocated.
  void clear();

  KivInt getCount() const { return positionCount_; }
  // The extractable registered at a position (null outside the set).
  KivExtractableI* getExtractable(KivInt position) const;
  void setExtractable(KivInt position, KivExtractableI* extractable);
  // The slot of a position (null outside the set).
  int* getSlotAt(KivInt position) {
    if (position < 0 || position >= positionCount_) return nullptr;
    return &handleEntry(direct_ ? static_cast<int>(position) : positionEntry(position));
  }
  // Whether the position lies in the set and holds this extractable.
  bool holds(KivInt position, const KivExtractableI* extractable) const;

private:
  // The extractables of a block of positions: evenly spaced from `first` by `step` bytes, or the
  // BlockSize entries of lists_ from `list` on (-1: none).
  struct Run {
    KivExtractableI* first;
    std::uintptr_t step;
    KivInt list;
    KivExtractableI* at(const KivSorvoBuffer<KivExtractableI*>& lists, KivInt offset) const {
      if (list >= 0) return lists[list + offset];
      return reinterpret_cast<KivExtractableI*>(reinterpret_cast<std::uintptr_t>(first) +
                                                static_cast<std::uintptr_t>(offset) * step);
    }
  };

  int& handleEntry(int handle) { return handleBlocks_[handle >> BlockShift][handle & BlockMask]; }
  int& positionEntry(KivInt position) { return positionBlocks_[position >> BlockShift][position & BlockMask]; }
  static void addBlock(KivSorvoBuffer<int*>& blocks);
  // Registers the extractable at the next position, whatever the state of the set.
  int* addAny(KivExtractableI* extractable);
  // Makes the map from positions to slots, and the array of the extractables, before the first
  // removal.
  void mapPositions();
  // Puts the extractable at the next position (a block is made a list when it breaks its spacing).
  void appendExtractable(KivExtractableI* extractable);
  // Makes the block of a position a list (KivMemoryException, set unchanged, without memory).
  void listBlock(Run& run, KivInt filled);

  // The extractables by blocks while direct_, then entries_.
  KivSorvoBuffer<Run> runs_;
  KivSorvoBuffer<KivExtractableI*> lists_;
  KivSorvoBuffer<KivExtractableI*> entries_;
  KivSorvoBuffer<int*> handleBlocks_;
  int handleCount_ = 0;
  KivSorvoBuffer<int*> positionBlocks_;
  int positionCount_ = 0;
  int freeHead_ = -1;
  // Whether the slot of every position is the one of the same number (no removal yet): the
  // position blocks are not used then.
  bool direct_ = true;
};
