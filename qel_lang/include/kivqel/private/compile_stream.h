// The compiled-model stream: a signature followed by the model text enciphered with Blowfish in
// 8-byte blocks, in chunks of 1024 bytes, the last chunk padded with spaces.
#pragma once

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "kiv/memory.h"

// The signature: 0x13, "YQEL", 0x13.
inline constexpr char KivQelCompiledModelMagic[6] = {0x13, 'Y', 'Q', 'E', 'L', 0x13};
// The default key of compiled models (12 characters, given to the cipher with its terminating zero).
inline constexpr const char* KivQelDefaultCompileKey = "Kiv#QelModel";

// Blowfish with a key schedule on the given key bytes; each 8-byte block is enciphered alone, its
// halves read and written big-endian.
class KivQelBlowfish {
public:
  KivQelBlowfish(const unsigned char* key, std::size_t length);
  void encipherBlock(unsigned char* block) const;
  void decipherBlock(unsigned char* block) const;

private:
  std::uint32_t f(std::uint32_t x) const;
  void encipher(std::uint32_t& left, std::uint32_t& right) const;
  void decipher(std::uint32_t& left, std::uint32_t& right) const;

  std::uint32_t p_[18];
  std::uint32_t s_[4][256];
};

// Reads (deciphers) or writes (enciphers) through a target stream buffer, in chunks of 1024 bytes.
class KivQelCompileStreamBuffer : public std::streambuf {
public:
  static constexpr int ChunkSize = 1024;

  // The key is the text given (the default key when null), with its terminating zero.
  KivQelCompileStreamBuffer(std::streambuf* target, bool writing, const char* key = nullptr);
  ~KivQelCompileStreamBuffer() override;
  KivQelCompileStreamBuffer(const KivQelCompileStreamBuffer&) = delete;
  KivQelCompileStreamBuffer& operator=(const KivQelCompileStreamBuffer&) = delete;

protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  int sync() override;

private:
  bool flush();

  char chunk_[ChunkSize];
  std::streambuf* target_;
  bool writing_;
  KivQelBlowfish cipher_;
};

// An input stream over a reading buffer, which it owns.
class KivQelDecompileStream : public std::istream {
public:
  KivQelDecompileStream(KivEnvI* env, KivQelCompileStreamBuffer* buffer);
  ~KivQelDecompileStream() override;

  KivEnvI* getEnv() const { return env_; }

private:
  KivEnvI* env_;
  KivQelCompileStreamBuffer* buffer_;
};

// Writes the signature and the text enciphered; the compiled form of a model text.
std::string KivQelCompileModelText(const std::string& text, const char* key = nullptr);
