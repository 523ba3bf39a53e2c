// Fixed arrays of pointer slots in environment memory: a length and one block of slots. Appending
// replaces the block by one a slot longer (tuple collections keep their flat column lists in one).
#pragma once

#include "kiv/memory.h"
#include "kiv/types.h"

class KivAnyFixedArrayI : public KivEnvObjectI {
public:
  // An empty array.
  explicit KivAnyFixedArrayI(KivEnvI* env) : KivEnvObjectI(env) {}
  KivAnyFixedArrayI(const KivAnyFixedArrayI&) = delete;
  KivAnyFixedArrayI& operator=(const KivAnyFixedArrayI&) = delete;
  // Frees the block; the length becomes 0.
  ~KivAnyFixedArrayI() override;

  KivInt getSize() const { return length_; }
  // Slot i, bounds tested with the array access messages.
  void* get(KivInt i) const {
    if (i < 0 || i >= length_) [[unlikely]]
      outOfBounds(i);
    return slots_[i];
  }
  void set(KivInt i, void* element);
  // A new block one longer holding the old slots and the element last.
  void add(void* element);
  // A new block holding the old slots followed by the other array's slots.
  void addAll(const KivAnyFixedArrayI& other);

private:
  // Throws the access message of an index outside the slots.
  [[noreturn]] void outOfBounds(KivInt i) const;

  KivInt length_ = 0;
  void** slots_ = nullptr;
};
