/*
 * Produces pseudo-random numbers from a circular table of 53-bit words. Each draw adds the current
 * word to the next one, stores the sum there and moves the position onto it. A seed determines the
 * whole table, so equal seeds give equal sequences. The generator owns its state and scales words
 * to [0, 1), while the KivRandom handle rejects an empty implementation and forwards the call. The
 * environment makes one shared generator on first request.
 */
#include "kiv/random.h"

#include <cstdint>
#include <cstring>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/mutex.h"
#include "kiv/properties.h"

namespace {

constexpr KivInt Mask53 = (KivInt(1) << 53) - 1;
// A word is below 2^53, which a double holds exactly, so scaling loses nothing and the largest
// result is 1 - 2^-53, still below 1.
constexpr KivNum TwoPowMinus53 = 1.0 / 9007199254740992.0;
// Allocation, clearing, copying and freeing all use this one size and must stay in step.
constexpr std::size_t WordBytes = sizeof(KivInt) * KivRandomStateI::Size;

}  // namespace

// ---- state --------------------------------------------------------------------------------------

KivRandomStateI::~KivRandomStateI() = default;

void KivRandomStateI::setPosition(KivInt position) {
  // The next draw reads the word at the position: any other value would read outside the table.
  if (position < 0 || position >= Size) throw KivWrongUsage("KivRandomStateI::setPosition: position out of range");
  position_ = position;
}

void KivRandomStateI::copy(const KivRandomStateI& other) {
  if (this == &other) return;
  if (words_ == nullptr || other.words_ == nullptr) throw KivWrongUsage("KivRandomStateI::copy: state without words");
  std::memcpy(words_, other.words_, WordBytes);
  // With the position copied too, both states go on to give the same draws.
  position_ = other.position_;
}

void KivRandomStateI::allocWords(KivGenAlloc* alloc) {
  words_ = static_cast<KivInt*>(alloc->alloc(WordBytes));
  if (words_ == nullptr) throw KivMemoryException();
  // An all-zero table yields only zeros, as each draw is a sum of its words, so it needs a fill or
  // a copy before use.
  std::memset(words_, 0, WordBytes);
}

void KivRandomStateI::freeWords(KivGenAlloc* alloc) {
  if (words_ == nullptr) return;
  alloc->free(words_, WordBytes);
  words_ = nullptr;
}

void KivRandomStateI::fill(KivInt seed) {
  // |seed| taken without overflow (the most negative seed included); 0 counts as 1.
  std::uint64_t s = seed < 0 ? std::uint64_t(-(seed + 1)) + 1u : std::uint64_t(seed);
  if (s == 0) s = 1;
  // Starts x in 1..8190, since 0 would stay 0 under the multiplication. Seeds 1 and 8191 both
  // start at 2 and so fill the table alike.
  KivInt x = KivInt(s % 8190u) + 1;
  for (KivInt j = Size - 1; j >= 0; --j) {
    KivInt v[5];
    for (KivInt& vi : v) {
      // 17 x modulo the prime 2^13 - 1, folded without a division (2^13 is 1 modulo the prime):
      // every solver's engine fills a state when it is made.
      const KivInt y = 17 * x;
      x = (y & 8191) + (y >> 13);
      // The fold gives at most 8191 + 16, so one subtraction is enough. For x = 482, y is 8194,
      // which folds to 2 + 1 = 3, the same as 8194 - 8191.
      if (x >= 8191) x -= 8191;
      vi = x;
    }
    // Each of the first four values gives 12 bits and the fifth gives its top 5, placed side by
    // side: 4 * 12 + 5 = 53 bits, so every word fits Mask53.
    words_[j] = (v[0] >> 1) | ((v[1] >> 1) << 12) | ((v[2] >> 1) << 24) | ((v[3] >> 1) << 36) | ((v[4] >> 8) << 48);
  }
  position_ = 0;
}

KivInt KivRandomStateI::step() {
  KivInt q = position_ + 1;
  if (q >= Size) q = 0;
  // The sum of two 53-bit words fits in 54 bits, so it cannot overflow before the mask. With 5 at
  // the position and 7 after it, 12 is stored and returned, and the next draw adds 12 to the word
  // that follows.
  words_[q] = (words_[position_] + words_[q]) & Mask53;
  position_ = q;
  return words_[q];
}

KivMadrigoRandomStateI::KivMadrigoRandomStateI(KivGenAlloc* alloc) : alloc_(alloc) { allocWords(alloc); }

KivMadrigoRandomStateI::~KivMadrigoRandomStateI() { freeWords(alloc_); }

void* KivMadrigoRandomStateI::operator new(std::size_t size, KivGenAlloc* alloc) {
  void* p = alloc->alloc(size);
  if (p == nullptr) throw KivMemoryException();
  return p;
}

// Used only when the constructor throws.
void KivMadrigoRandomStateI::operator delete(void* p, KivGenAlloc* alloc) noexcept {
  alloc->free(p, sizeof(KivMadrigoRandomStateI));
}

void KivMadrigoRandomStateI::operator delete(KivMadrigoRandomStateI* p, std::destroying_delete_t, std::size_t size) {
  // Read before the destructor runs, because the object that holds the pointer is gone afterwards.
  KivGenAlloc* alloc = p->alloc_;
  p->~KivMadrigoRandomStateI();
  alloc->free(p, size);
}

// ---- generators ---------------------------------------------------------------------------------

KivRandomBaseI::~KivRandomBaseI() = default;

// The conversion drops the fraction: a draw of 0.75 with n = 10 gives 7. For an ordinary positive
// n the result lies in 0..n-1, and n = 0 always gives 0.
KivInt KivRandomBaseI::getInt(KivInt n) { return KivInt(nextDouble() * KivNum(n)); }

void KivRandomBaseI::reSeed(KivInt seed) {
  if (state_ == nullptr || state_->getWords() == nullptr)
    throw KivWrongUsage("KivRandom::reSeed: generator without state");
  state_->fill(seed);
  // One draw is discarded after the fill, so the first number a caller sees is the second one from
  // the new table.
  nextDouble();
}

KivRandomI::KivRandomI(KivGenAlloc* alloc, KivInt seed) : alloc_(alloc) {
  if (alloc == nullptr) throw KivEmptyHandleException();
  state_ = new (alloc) KivMadrigoRandomStateI(alloc);
  reSeed(seed);
}

KivRandomI::~KivRandomI() {
  // Needs alloc_, which made the holder, so it happens here in the destructor while the member
  // still exists.
  KivPropertyHolder::Destroy(holder_, alloc_);
  // The state was made by the constructor: it is a KivMadrigoRandomStateI.
  delete static_cast<KivMadrigoRandomStateI*>(state_);
  state_ = nullptr;
}

KivNum KivRandomI::nextDouble() { return KivNum(state_->step()) * TwoPowMinus53; }

bool KivRandomI::isPrivate() const { return true; }

void* KivRandomI::operator new(std::size_t size, KivGenAlloc* alloc) {
  if (alloc == nullptr) throw KivEmptyHandleException();
  void* p = alloc->alloc(size);
  if (p == nullptr) throw KivMemoryException();
  return p;
}

// Used only when a constructor throws; the size of the class itself is the most this can be
// given back with, so the memory is left to the allocator (an environment frees it at its end).
void KivRandomI::operator delete(void*, KivGenAlloc*) noexcept {}

void KivRandomI::operator delete(KivRandomI* p, std::destroying_delete_t, std::size_t size) {
  KivGenAlloc* alloc = p->alloc_;
  p->~KivRandomI();
  alloc->free(p, size);
}

KivUniqueRandomI::~KivUniqueRandomI() = default;
bool KivUniqueRandomI::isPrivate() const { return false; }

// ---- handle -------------------------------------------------------------------------------------

KivRandom::KivRandom(const KivEnv& env, KivInt seed) : impl_(nullptr) {
  if (env.getImpl() == nullptr) throw KivEmptyHandleException();
  KivGenAlloc* alloc = env.getImpl()->getAllocator();
  impl_ = new (alloc) KivRandomI(alloc, seed);
}

KivRandom::KivRandom(const KivMemoryManager& memoryManager, KivInt seed) : impl_(nullptr) {
  KivGenAlloc* alloc = memoryManager.getImpl();
  if (alloc == nullptr) throw KivEmptyHandleException();
  impl_ = new (alloc) KivRandomI(alloc, seed);
}

KivNum KivRandom::nextDouble() const {
  if (impl_ == nullptr) throw KivEmptyHandleException();
  return impl_->nextDouble();
}

KivInt KivRandom::getInt(KivInt n) const {
  if (impl_ == nullptr) throw KivEmptyHandleException();
  return impl_->getInt(n);
}

void KivRandom::reSeed(KivInt seed) const {
  if (impl_ == nullptr) throw KivEmptyHandleException();
  impl_->reSeed(seed);
}

void KivRandom::end() {
  if (impl_ == nullptr) return;
  delete impl_;
  // A second call on this handle then finds nothing to delete.
  impl_ = nullptr;
}

// ---- the environment's shared generator ---------------------------------------------------------

KivUniqueRandomI* KivEnvI::getRandom() {
  // The lock covers both the test and the creation, so two threads asking at once cannot each make
  // a generator.
  KivEnvMutexLock lock(mutex);
  // Seed 0 counts as 1, so the shared generator starts with the same sequence in every environment
  // until it is seeded again.
  if (random == nullptr) random = new (allocator) KivUniqueRandomI(allocator, 0);
  return random;
}

KivRandom KivEnv::getRandom() const {
  if (impl_ == nullptr) throw KivEmptyHandleException();
  return KivRandom(impl_->getRandom());
}
