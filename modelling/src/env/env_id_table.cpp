#include "kiv/env_id_table.h"

#include <cstring>

#include "kiv/env.h"

KivEnvIdTable::KivEnvIdTable(KivEnvI* env, KivInt capacity)
    : env_(env), highWater_(0), capacity_(capacity), slots_(nullptr), freeHead_(nullptr) {
  slots_ = allocSlots(capacity_);
  chain(0);
  freeHead_ = slots_;
}

KivEnvIdTable::~KivEnvIdTable() { env_->poolFree(slots_, static_cast<std::size_t>(capacity_) * sizeof(void*)); }

void** KivEnvIdTable::allocSlots(KivInt capacity) {
  return static_cast<void**>(env_->poolAlloc(static_cast<std::size_t>(capacity) * sizeof(void*)));
}

void KivEnvIdTable::chain(KivInt from) {
  for (KivInt i = from; i < capacity_ - 1; ++i) slots_[i] = &slots_[i + 1];
  slots_[capacity_ - 1] = &slots_[capacity_ - 1];
}

KivInt KivEnvIdTable::newId(KivExtractableI* extractable) {
  void** slot = freeHead_;
  KivInt id = slot - slots_;
  if (id == capacity_ - 1) {
    // The last free slot: every other slot is in use, so the copy holds no free-list links.
    KivInt oldCapacity = capacity_;
    void** grown = allocSlots(2 * oldCapacity);
    std::memcpy(grown, slots_, static_cast<std::size_t>(oldCapacity) * sizeof(void*));
    env_->poolFree(slots_, static_cast<std::size_t>(oldCapacity) * sizeof(void*));
    slots_ = grown;
    capacity_ = 2 * oldCapacity;
    chain(oldCapacity);
    freeHead_ = &slots_[oldCapacity];
  } else {
    freeHead_ = static_cast<void**>(*slot);
  }
  slots_[id] = extractable;
  if (highWater_ < id + 1) highWater_ = id + 1;
  return id;
}

void KivEnvIdTable::releaseId(KivInt id) {
  slots_[id] = freeHead_;
  freeHead_ = &slots_[id];
  if (id == highWater_ - 1) --highWater_;
}

bool KivEnvIdTable::isFree(KivInt id) const {
  auto* content = static_cast<void**>(slots_[id]);
  return content >= slots_ && content < slots_ + capacity_;
}

bool KivEnvIdTable::isMarked(KivInt id) const { return slots_[id] == EndMarker(); }

KivExtractableI* KivEnvIdTable::get(KivInt id) const {
  if (id < 0 || id >= capacity_ || isFree(id) || isMarked(id)) return nullptr;
  return static_cast<KivExtractableI*>(slots_[id]);
}

void KivEnvIdTable::mark(KivInt id) { slots_[id] = EndMarker(); }

void KivEnvIdTable::set(KivInt id, KivExtractableI* extractable) { slots_[id] = extractable; }
