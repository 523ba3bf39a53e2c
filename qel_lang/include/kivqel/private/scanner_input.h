#pragma once

#include <algorithm>
#include <cstddef>
#include <istream>

// Fills a scanner's buffer from a stream, in blocks of at most 8192 bytes, as far as it holds or the
// stream goes. The scanners scan a token again from its start after each refill, so a refill must
// grow with the token (a block at a time would cost the square of a long token's length).
inline std::size_t KivQelFillScannerBuffer(std::istream* stream, char* buffer, std::size_t max) {
  std::size_t n = 0;
  while (n < max && stream != nullptr && stream->good()) {
    stream->read(buffer + n, std::streamsize(std::min<std::size_t>(max - n, 8192)));
    std::streamsize got = stream->gcount();
    if (got <= 0) break;
    n += std::size_t(got);
  }
  return n;
}
