// The identity table of an environment: gives every extractable a small integer identity.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/types.h"

class KivEnvI;
class KivExtractableI;

// A slot holds an extractable (a live identity, or null for an identity given without one), the
// end marker (an extractable scheduled for destruction) or, when it was given back, the link to the
// identity given back before it. Identities given back are reused last-freed-first, then the ones
// never handed out in increasing order.
//
// The slots live in chunks that never move: the first holds the initial capacity, each next one as
// many slots as all before it, so that the capacity doubles without copying, and the slots of a
// chunk are only touched when their identities are handed out.
class KivEnvIdTable {
public:
  static constexpr KivInt InitialCapacity = 4096;

  // Room for `capacity` identities (rounded up to a power of two), all free.
  explicit KivEnvIdTable(KivEnvI* env, KivInt capacity = InitialCapacity);
  // Gives the chunks back to the environment's pools.
  ~KivEnvIdTable();
  KivEnvIdTable(const KivEnvIdTable&) = delete;
  KivEnvIdTable& operator=(const KivEnvIdTable&) = delete;

  // The identity of a new extractable; the capacity doubles when the last slot is handed out.
  // (Inline: most identities are the next one never handed out, inside the newest chunk and short
  // of its last slot, and take one store.)
  KivInt newId(KivExtractableI* extractable) {
    if (freeHead_ < 0 && handedOut_ >= newestStart_ && handedOut_ < capacity_ - 1) {
      const KivInt id = handedOut_++;
      newest_[id - newestStart_] = extractable;
      // (The high water mark never passes the identities handed out.)
      highWater_ = handedOut_;
      return id;
    }
    return newIdAnywhere(extractable);
  }
  // Pushes the identity onto the free list; lowers highWater when it was the top identity.
  void releaseId(KivInt id);

  // Told of every identity handed out again from the free list, once its slot holds the new
  // extractable (null for none). The hook must not throw.
  using ReuseHook = void (*)(void* context, KivInt id) noexcept;
  void setReuseHook(ReuseHook hook, void* context) {
    reuseHook_ = hook;
    reuseContext_ = context;
  }

  // One more than the largest identity handed out and not given back from the top.
  KivInt getHighWater() const { return highWater_; }
  KivInt getCapacity() const { return capacity_; }

  bool isFree(KivInt id) const;
  // Whether the slot holds the end marker.
  bool isMarked(KivInt id) const;
  // The extractable of a live identity; null when the slot is free, marked or out of range.
  KivExtractableI* get(KivInt id) const;
  // Puts the end marker into the slot of a live identity.
  void mark(KivInt id);
  // Puts the extractable (back) into the slot.
  void set(KivInt id, KivExtractableI* extractable);
  // Raw slot content (for tests and walkers); a free slot holds a link word that is no address.
  void* getSlot(KivInt id) const;

  // The end marker: -1 as a slot word.
  static void* EndMarker() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)); }

private:
  // Up to 2^40 times the initial capacity, and no more than 2^MaxIdBits slots (an identity is
  // stored in 32 bits).
  static constexpr int MaxChunks = 41;
  static constexpr unsigned MaxIdBits = 31;

  void** slotAt(KivInt id) const;
  // newId for every state of the table: a given-back identity first, a chunk added before the
  // last slot is handed out.
  KivInt newIdAnywhere(KivExtractableI* extractable);
  // Adds the next chunk (the capacity doubles); KivMemoryException past the last one.
  void addChunk();
  std::size_t chunkBytes(int k) const;

  KivEnvI* env_;
  KivInt highWater_ = 0;
  KivInt capacity_ = 0;
  // Identities from this one on were never handed out (their slots are untouched).
  KivInt handedOut_ = 0;
  // The identity given back last, -1 for none.
  KivInt freeHead_ = -1;
  // log2 of the first chunk's size.
  unsigned firstBits_ = 0;
  int chunkCount_ = 0;
  void** chunks_[MaxChunks] = {};
  // The newest chunk and the first identity it holds.
  void** newest_ = nullptr;
  KivInt newestStart_ = 0;
  ReuseHook reuseHook_ = nullptr;
  void* reuseContext_ = nullptr;
};
