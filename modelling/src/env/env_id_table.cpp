#include "kiv/env_id_table.h"

#include <bit>

#include "kiv/env.h"
#include "kiv/exception.h"

namespace {

// A given-back slot holds the next given-back identity + 1 under this tag: the top bit set and the
// one below it clear, which no user-space address has and the end marker (all bits set) neither.
constexpr std::uint64_t FreeTag = std::uint64_t(1) << 63;
constexpr std::uint64_t TagMask = std::uint64_t(3) << 62;

void* freeLink(KivInt next) { return reinterpret_cast<void*>(FreeTag | static_cast<std::uint64_t>(next + 1)); }

bool isFreeLink(const void* word) { return (reinterpret_cast<std::uintptr_t>(word) & TagMask) == FreeTag; }

KivInt nextOfLink(const void* word) {
  return static_cast<KivInt>(reinterpret_cast<std::uintptr_t>(word) & ~TagMask) - 1;
}

}  // namespace

KivEnvIdTable::KivEnvIdTable(KivEnvI* env, KivInt capacity) : env_(env) {
  const auto wanted = static_cast<std::uint64_t>(capacity < 2 ? 2 : capacity);
  firstBits_ = static_cast<unsigned>(std::bit_width(wanted - 1));
  addChunk();
}

KivEnvIdTable::~KivEnvIdTable() {
  for (int k = 0; k < chunkCount_; ++k) env_->poolFree(chunks_[k], chunkBytes(k));
}

std::size_t KivEnvIdTable::chunkBytes(int k) const {
  const unsigned bits = k == 0 ? firstBits_ : firstBits_ + static_cast<unsigned>(k) - 1;
  return (std::size_t(1) << bits) * sizeof(void*);
}

void KivEnvIdTable::addChunk() {
  // An identity fits 32 bits: no table of more than 2^31 slots.
  if (chunkCount_ == MaxChunks || firstBits_ + static_cast<unsigned>(chunkCount_) > MaxIdBits)
    throw KivMemoryException();
  chunks_[chunkCount_] = static_cast<void**>(env_->poolAlloc(chunkBytes(chunkCount_)));
  newest_ = chunks_[chunkCount_];
  newestStart_ = chunkCount_ == 0 ? 0 : KivInt(1) << (firstBits_ + static_cast<unsigned>(chunkCount_) - 1);
  ++chunkCount_;
  capacity_ = KivInt(1) << (firstBits_ + static_cast<unsigned>(chunkCount_) - 1);
}

// (Inline: only this file uses it, on every new identity.)
inline void** KivEnvIdTable::slotAt(KivInt id) const {
  const auto n = static_cast<std::uint64_t>(id);
  const auto k = static_cast<int>(std::bit_width(n >> firstBits_));
  if (k == 0) return chunks_[0] + n;
  return chunks_[k] + (n - (std::uint64_t(1) << (firstBits_ + static_cast<unsigned>(k) - 1)));
}

KivInt KivEnvIdTable::newIdAnywhere(KivExtractableI* extractable) {
  // The last slot is about to be handed out: the next chunk is added first, so that a failure
  // leaves the table as it was.
  if (freeHead_ < 0 && handedOut_ == capacity_ - 1) addChunk();
  KivInt id;
  const bool reused = freeHead_ >= 0;
  if (reused) {
    id = freeHead_;
    freeHead_ = nextOfLink(*slotAt(id));
  } else {
    id = handedOut_++;
  }
  *slotAt(id) = extractable;
  if (highWater_ < id + 1) highWater_ = id + 1;
  if (reused && reuseHook_ != nullptr) reuseHook_(reuseContext_, id);
  return id;
}

void KivEnvIdTable::releaseId(KivInt id) {
  *slotAt(id) = freeLink(freeHead_);
  freeHead_ = id;
  if (id == highWater_ - 1) --highWater_;
}

void* KivEnvIdTable::getSlot(KivInt id) const { return id >= handedOut_ ? freeLink(-1) : *slotAt(id); }

bool KivEnvIdTable::isFree(KivInt id) const { return id >= handedOut_ || isFreeLink(*slotAt(id)); }

bool KivEnvIdTable::isMarked(KivInt id) const { return id < handedOut_ && *slotAt(id) == EndMarker(); }

KivExtractableI* KivEnvIdTable::get(KivInt id) const {
  if (id < 0 || id >= capacity_ || isFree(id) || isMarked(id)) return nullptr;
  return static_cast<KivExtractableI*>(*slotAt(id));
}

void KivEnvIdTable::mark(KivInt id) { *slotAt(id) = EndMarker(); }

void KivEnvIdTable::set(KivInt id, KivExtractableI* extractable) { *slotAt(id) = extractable; }
