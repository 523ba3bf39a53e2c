/*
 * Checks ZovMD5 against published digests, against zero and negative lengths, and against the
 * md5sum command. The helper digest runs one init, a series of update calls and one final, and hex
 * turns the sixteen bytes into the lowercase text used by the literals and by md5sum. Because the
 * piece sizes are a parameter, the same message can be hashed whole or split, and must give the
 * same text either way.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "zovp/kernel/md5.h"

namespace {

std::string hex(const unsigned char d[16]) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // High nibble first, so the byte 0xd4 becomes "d4", as md5sum prints it.
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

// Digest of the bytes fed in pieces of the given sizes (cycled).
std::string digest(const std::string& text, const std::vector<int>& pieces) {
  ZovMD5 md5;
  md5.init();
  std::size_t pos = 0;
  // An empty text skips the loop, so final directly follows init. The list of pieces must be
  // non-empty and hold positive sizes, or the modulo is undefined and pos may not advance.
  for (std::size_t k = 0; pos < text.size(); ++k) {
    // The last piece is cut to what is left: 80 bytes with {3, 61, 7} go in as 3, 61, 7, 3 and 6.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(pieces[k % pieces.size()]), text.size() - pos);
    md5.update(text.data() + pos, static_cast<std::int32_t>(n));
    pos += n;
  }
  unsigned char d[16];
  md5.final(d);
  return hex(d);
}

TEST(MD5, MatchesTheStandardTestSuite) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    // Whole, byte by byte, and in uneven pieces, where 3 + 61 fills a 64-byte block exactly and
    // the next piece starts a new one.
    for (const std::vector<int>& pieces :
         {std::vector<int>{1 << 20}, std::vector<int>{1}, std::vector<int>{3, 61, 7}}) {
      EXPECT_EQ(digest(c.text, pieces), c.expected) << '"' << c.text << '"';
    }
  }
}

TEST(MD5, NonPositiveLengthsAddNothing) {
  ZovMD5 md5;
  md5.init();
  md5.update("abc", 0);
  md5.update("abc", -5);
  unsigned char d[16];
  md5.final(d);
  EXPECT_EQ(hex(d), "d41d8cd98f00b204e9800998ecf8427e");
}

// Lengths around the padding boundaries (55, 56, 63, 64, 65 ...) and longer random messages, fed in
// random pieces from unaligned addresses, against the system's md5sum.
TEST(MD5, AgreesWithMd5sumAcrossBlockBoundaries) {
  std::FILE* probe = popen("command -v md5sum", "r");
  char buf[256];
  // popen starts a shell and can succeed even when the command is absent, so a line of output is
  // what shows that md5sum exists.
  bool found = probe && std::fgets(buf, sizeof buf, probe) != nullptr;
  if (probe) pclose(probe);
  if (!found) GTEST_SKIP() << "md5sum not installed";
  std::mt19937_64 rng(20261215);
  std::vector<std::size_t> lengths = {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4099};
  // A file of this process's own: the pooled and unpooled runs of this test execute side by side.
  std::string path = testing::TempDir() + "zov_md5_XXXXXX";
  // mkstemp creates the file and writes the chosen name over the X characters, so path must be a
  // writable buffer. The descriptor is not needed, as the loop reopens the file by name.
  int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0);
  close(fd);
  for (std::size_t len : lengths) {
    std::string text(len + 1, '\0');
    for (char& ch : text) ch = static_cast<char>(rng());
    std::string message = text.substr(1);  // starts one byte into an allocation: unaligned reads
    std::vector<int> pieces;
    for (int k = 0; k < 8; ++k) pieces.push_back(1 + static_cast<int>(rng() % 97));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(message.data(), 1, message.size(), f);
    // Closing flushes the buffered bytes, which must be on file before md5sum reads it.
    std::fclose(f);
    std::FILE* p = popen(("md5sum '" + path + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
    pclose(p);
    // md5sum prints the 32 hex digits first and the file name after them, so the rest of the line
    // is dropped.
    std::string reference(buf, 32);
    EXPECT_EQ(digest(message, {1 << 20}), reference) << len;
    EXPECT_EQ(digest(message, pieces), reference) << len;
  }
  std::remove(path.c_str());
}

}  // namespace
