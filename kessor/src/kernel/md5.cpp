/*
 * Computes an MD5 digest from data fed in pieces. After init, update collects bytes into 64-byte
 * blocks and transform mixes each full block into the state; final pads, adds the message length
 * and writes 16 bytes. The bit count also tells how many bytes wait in the buffer. A further
 * digest needs init again, since final leaves the state used.
 */
#include "zovp/kernel/md5.h"

#include <cstring>

namespace {

// Needs s from 1 to 31, as a shift by 32 is undefined; the table below stays within 4 to 23.
inline std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline std::uint32_t loadLE(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline void storeLE(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Per-step sine constants and shift amounts of the four rounds.
constexpr std::uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int md5S[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void transform(std::uint32_t state[4], const unsigned char* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = loadLE(block + 4 * i);
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    std::uint32_t f;
    int g;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        g = (5 * i + 1) & 15;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) & 15;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
        break;
    }
    std::uint32_t t = d;
    d = c;
    c = b;
    // Uses a before it is overwritten below; t still holds the old d that becomes the next a.
    b = b + rotl(a + f + K[i] + x[g], md5S[round][i & 3]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void ZovMD5::init() {
  bits[0] = bits[1] = 0;
  state[0] = 0x67452301;
  state[1] = 0xefcdab89;
  state[2] = 0x98badcfe;
  state[3] = 0x10325476;
}

void ZovMD5::update(const void* data, std::int32_t length) {
  if (length <= 0) return;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  std::uint32_t len = static_cast<std::uint32_t>(length);
  std::uint32_t used = (bits[0] >> 3) & 63;
  std::uint32_t low = bits[0] + (len << 3);
  // A wrapped sum is smaller than before and carries into the high word: 0xfffffff8 plus one byte
  // gives 0 and a carry.
  if (low < bits[0]) ++bits[1];
  bits[0] = low;
  bits[1] += len >> 29;
  if (used) {
    std::uint32_t room = 64 - used;
    // An exactly filled buffer is transformed at once, so at most 63 bytes wait between calls.
    if (len < room) {
      std::memcpy(buffer + used, in, len);
      return;
    }
    std::memcpy(buffer + used, in, room);
    transform(state, buffer);
    in += room;
    len -= room;
  }
  // The transform reads bytes one at a time, so unaligned input needs no copy.
  for (; len >= 64; in += 64, len -= 64) transform(state, in);
  std::memcpy(buffer, in, len);
}

void ZovMD5::final(unsigned char digest[16]) {
  unsigned char length[8];
  // Saved before padding, because update counts those bytes too.
  storeLE(length, bits[0]);
  storeLE(length + 4, bits[1]);
  std::uint32_t used = (bits[0] >> 3) & 63;
  static const unsigned char padding[64] = {0x80};
  // Pads to 56 bytes modulo 64, leaving room for the length: 10 waiting bytes take 46 more, 60
  // take 60.
  update(padding, static_cast<std::int32_t>(used < 56 ? 56 - used : 120 - used));
  update(length, 8);
  for (int i = 0; i < 4; ++i) storeLE(digest + 4 * i, state[i]);
}
