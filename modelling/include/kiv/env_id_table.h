// The identity table of an environment: gives every extractable a small integer identity.
#pragma once

#include "kiv/types.h"

class KivEnvI;
class KivExtractableI;

// A slot holds an extractable (a live identity), the end marker (an extractable scheduled for
// destruction) or, when free, the address of the next free slot of the same array; the last slot
// always points to itself. Identities are reused last-freed-first.
class KivEnvIdTable {
public:
  static constexpr KivInt InitialCapacity = 4096;

  // Takes `capacity` slots from the environment's pools, all free.
  explicit KivEnvIdTable(KivEnvI* env, KivInt capacity = InitialCapacity);
  // Gives the slots back to the environment's pools.
  ~KivEnvIdTable();
  KivEnvIdTable(const KivEnvIdTable&) = delete;
  KivEnvIdTable& operator=(const KivEnvIdTable&) = delete;

  // The identity of a new extractable; doubles the table when the last slot is reached.
  KivInt newId(KivExtractableI* extractable);
  // Pushes the identity onto the free list; lowers highWater when it was the top identity.
  void releaseId(KivInt id);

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
  // Raw slot content (for tests and walkers).
  void* getSlot(KivInt id) const { return slots_[id]; }

  // The end marker: -1 as a slot word.
  static void* EndMarker() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)); }

private:
  void** allocSlots(KivInt capacity);
  void chain(KivInt from);

  KivEnvI* env_;
  KivInt highWater_;
  KivInt capacity_;
  void** slots_;
  void** freeHead_;
};
