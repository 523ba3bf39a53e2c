// The MD5 message digest (RFC 1321): incremental, over bytes, no key.
#pragma once

#include <cstdint>

struct ZovMD5 {
  // Message length in bits, low word first.
  std::uint32_t bits[2];
  std::uint32_t state[4];
  unsigned char buffer[64];

  void init();
  // Adds length bytes; a length of 0 or less adds nothing.
  void update(const void* data, std::int32_t length);
  // Pads, appends the length and writes the 16-byte digest.
  void final(unsigned char digest[16]);
};
