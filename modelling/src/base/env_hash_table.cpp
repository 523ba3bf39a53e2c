// Hash and equality functions of the environment hash tables, and the environment's
// object-to-boolean table.
#include "kiv/env_hash_table.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/number.h"

namespace {

// Turns table keys into bucket indexes and decides when two keys are equal. Most hashes first form
// a 64-bit word and then reduce it modulo the bucket count n, which must be at least 1, giving an
// index from 0 to n - 1. A hash and its equality function work as a pair: keys that compare equal
// must land in the same bucket, while unequal keys may share one. The environment's
// object-to-boolean table is also created here, on first use.
constexpr KivNum GoldenRatio = 0.618033;

// |x rem n| with the remainder of truncating division.
KivInt reduce(KivInt x, KivInt n) {
  // Taking the remainder before dropping the sign avoids negating the smallest integer, which
  // would overflow. Example: -7 with n = 5 gives -2, then 2.
  KivInt r = x % n;
  return r < 0 ? -r : r;
}

}  // namespace

// An empty environment gives a null allocator here instead of an exception.
KivTableMemory::KivTableMemory(const KivEnv& env) : alloc(env.isEmpty() ? nullptr : env.getImpl()->getAllocator()) {}

KivTableMemory::KivTableMemory(KivEnvI* env) : alloc(env ? env->getAllocator() : nullptr) {}

namespace kiv_detail {

void hashTableBadIndex() { throw KivWrongUsage("Hash function returned bad index"); }

void hashTableBadBucketCount() { throw KivWrongUsage("KivEnvHashTable: the bucket count must be at least 1"); }

void hashTableNoMemory() { throw KivEmptyHandleException("KivEnvHashTable: no memory manager"); }

}  // namespace kiv_detail

KivInt KivMixInteger(KivInt k0) {
  // Unsigned arithmetic wraps; right shifts are arithmetic on the signed value.
  auto sar = [](std::uint64_t v, int s) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v) >> s); };
  std::uint64_t k = static_cast<std::uint64_t>(k0);
  // Adding ~(k << 32) equals subtracting (k << 32) + 1. Key 0 becomes all ones, and the next xor
  // returns it to 0; the whole mix maps 0 to 0.
  k = k + ~(k << 32);
  k = k ^ sar(k, 22);
  k = k + ~(k << 13);
  k = k ^ sar(k, 8);
  k = k + (k << 3);
  k = k ^ sar(k, 15);
  k = k + ~(k << 27);
  k = k ^ sar(k, 31);
  return static_cast<KivInt>(k);
}

KivInt KivHashInteger(KivInt k, KivInt n) { return reduce(KivMixInteger(k), n); }

KivInt KivReduceWordUnsigned(std::uint64_t word, KivInt n) {
  return static_cast<KivInt>(word % static_cast<std::uint64_t>(n));
}

// The signed and unsigned reductions disagree once the top bit is set: for a word of all ones and
// n = 10 this gives 1, the unsigned one 5. A table must therefore stay with one of them.
KivInt KivReduceWordSigned(std::uint64_t word, KivInt n) { return reduce(static_cast<KivInt>(word), n); }

KivInt KivHashAddress(void* address, KivInt n) {
  return KivHashInteger(static_cast<KivInt>(reinterpret_cast<std::intptr_t>(address)), n);
}

KivInt KivHashFloatUnsigned(KivNum x, KivInt n) {
  constexpr KivNum Two63 = 9223372036854775808.0;
  constexpr KivNum Two64 = 18446744073709551616.0;
  KivNum p = x * GoldenRatio;
  std::uint64_t u;
  // Values outside these limits, and NaN, have no defined integer conversion, so they all share
  // the word 2^63.
  if (std::isnan(p) || p <= -Two63 || p >= Two64) {
    u = std::uint64_t(1) << 63;
  } else if (p < 0) {
    u = static_cast<std::uint64_t>(static_cast<std::int64_t>(p));  // modulo 2^64
  } else {
    u = static_cast<std::uint64_t>(p);
  }
  return static_cast<KivInt>(u % static_cast<std::uint64_t>(n));
}

// The product is truncated after clamping: x = 10 gives 6.18, then 6, and bucket 2 for n = 4.
KivInt KivHashFloat(KivNum x, KivInt n) { return reduce(KivClampToInt(x * GoldenRatio), n); }

std::uint64_t KivStringHashWord(const char* text) {
  std::uint32_t h = 0;
  if (text != nullptr) {
    for (const char* p = text; *p != '\0'; ++p) {
      // The explicit signed char makes bytes from 0x80 up negative on every platform, so the hash
      // does not depend on the signedness of plain char.
      auto b = static_cast<std::int32_t>(static_cast<signed char>(*p));
      h = (h << 4) + static_cast<std::uint32_t>(b);
      std::uint32_t g = h & 0xF0000000u;
      // Folds the top four bits into bits 4 to 7 and clears them, so h stays below 2^28 and the
      // next shift loses nothing.
      if (g != 0) h = h ^ (g >> 24) ^ g;
    }
  }
  return h;
}

KivInt KivHashString(const char* text, KivInt n) { return KivReduceWordUnsigned(KivStringHashWord(text), n); }

KivInt KivHashIntRangeBounds(KivInt lb, KivInt ub, KivInt n) {
  // Only the hash sees these substitutes: a range starting at 13 shares its word with one starting
  // at KivIntMax, and the equality function must separate them by the real bounds.
  if (lb == KivIntMax || lb == -KivIntMax) lb = 13;
  if (ub == KivIntMax || ub == -KivIntMax) ub = 113;
  // Without the factor 17, equal bounds would cancel in the xor and every single-value range would
  // fall into bucket 0.
  std::uint64_t h =
      static_cast<std::uint64_t>(KivHashInteger(lb, n) * 17) ^ static_cast<std::uint64_t>(KivHashInteger(ub, n));
  return static_cast<KivInt>(h % static_cast<std::uint64_t>(n));
}

KivInt KivHashNumRangeBounds(KivNum lb, KivNum ub, KivInt n) {
  if (std::isinf(lb)) lb = -14.0;
  if (std::isinf(ub)) ub = 27.0;
  // Two indexes can add up to 2n - 2, hence the second remainder: with n = 10, 7 + 8 = 15 gives 5.
  KivInt f = KivHashFloat(lb, n) + KivHashFloat(ub, n);
  return static_cast<KivInt>(static_cast<std::uint64_t>(f) % static_cast<std::uint64_t>(n));
}

KivBool KivEqualKeys(KivInt a, KivInt b) { return a == b ? 1 : 0; }

KivBool KivEqualAddresses(void* a, void* b) { return a == b ? 1 : 0; }

KivBool KivEqualFloats(KivNum a, KivNum b) { return a == b ? 1 : 0; }

KivBool KivEqualStrings(const char* a, const char* b) {
  // Null equals only null. It hashes to the same word as an empty text but remains a different
  // key.
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  return std::strcmp(a, b) == 0 ? 1 : 0;
}

KivAny2BoolHashTable* KivEnvI::getAny2BoolTable() {
  if (any2Bool == nullptr) any2Bool = new (allocator) KivAny2BoolHashTable(allocator, 31);
  return any2Bool;
}
