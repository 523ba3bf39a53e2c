/*
 * Turns model text into a compiled model and back, using a cipher on 8-byte blocks whose tables
 * are set up from a key. When writing, characters gather in a chunk that is padded, enciphered in
 * place and passed to the target stream buffer; when reading, chunks are fetched from the target,
 * deciphered in place and handed out. The direction of a buffer is fixed when it is made, and text
 * comes back only under the key it was written with.
 */
#include "kivqel/private/compile_stream.h"

#include <cstring>
#include <exception>
#include <sstream>

#include "compile_stream_tables.h"
#include "kiv/env.h"
#include "kivqel/exception.h"

namespace {

constexpr const char* CompileStreamModule = "compilestream";

// The bytes are widened to unsigned before the shifts, and the fixed order keeps compiled data
// independent of the host: 00 00 01 02 reads as 258.
std::uint32_t readBigEndian(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void writeBigEndian(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

[[noreturn]] void cipherFailed(bool writing, const char* text) {
  KivQelInternal error(KivQelKeyId::INTERNAL_005_INTERNAL_ERROR1_LOC);
  error.addStringArgument(writing ? "compile failed" : "decompile failed")
      .addStringArgument(text != nullptr ? text : "")
      .addStringArgument(CompileStreamModule)
      .addIntArgument(writing ? 119 : 172);
  throw error;
}

}  // namespace

// ---- cipher ------------------------------------------------------------------------------------

KivQelBlowfish::KivQelBlowfish(const unsigned char* key, std::size_t length) {
  std::memcpy(p_, KivQelBlowfishInitP, sizeof(p_));
  std::memcpy(s_, KivQelBlowfishInitS, sizeof(s_));
  // The key bytes repeat until all words are served: a 3-byte key gives bytes 0 1 2 0 to the first
  // word and 1 2 0 1 to the second.
  std::size_t k = 0;
  for (std::uint32_t& p : p_) {
    std::uint32_t data = 0;
    for (int i = 0; i < 4; ++i) {
      data = (data << 8) | (length > 0 ? key[k] : 0);
      k = length > 0 ? (k + 1) % length : 0;
    }
    p ^= data;
  }
  // Each result is the input of the next call and also replaces table words that later calls use,
  // so the order of these loops is part of the cipher. 9 calls fill p_, then 512 fill s_.
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  for (int i = 0; i < 18; i += 2) {
    encipher(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (auto& box : s_) {
    for (int i = 0; i < 256; i += 2) {
      encipher(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

std::uint32_t KivQelBlowfish::f(std::uint32_t x) const {
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void KivQelBlowfish::encipher(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (int i = 0; i < 16; ++i) {
    l ^= p_[i];
    r ^= f(l);
    std::swap(l, r);
  }
  // Takes back the swap of the last round; decipher() does the same, which lets it undo the rounds
  // with p_ read from the other end.
  std::swap(l, r);
  r ^= p_[16];
  l ^= p_[17];
  left = l;
  right = r;
}

void KivQelBlowfish::decipher(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (int i = 17; i > 1; --i) {
    l ^= p_[i];
    r ^= f(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p_[1];
  l ^= p_[0];
  left = l;
  right = r;
}

void KivQelBlowfish::encipherBlock(unsigned char* block) const {
  std::uint32_t l = readBigEndian(block);
  std::uint32_t r = readBigEndian(block + 4);
  encipher(l, r);
  writeBigEndian(block, l);
  writeBigEndian(block + 4, r);
}

void KivQelBlowfish::decipherBlock(unsigned char* block) const {
  std::uint32_t l = readBigEndian(block);
  std::uint32_t r = readBigEndian(block + 4);
  decipher(l, r);
  writeBigEndian(block, l);
  writeBigEndian(block + 4, r);
}

// ---- stream buffer -------------------------------------------------------------------------------

namespace {

const char* keyOrDefault(const char* key) { return key != nullptr ? key : KivQelDefaultCompileKey; }

}  // namespace

// The key length counts the terminating zero, so "abc" is a 4-byte key for writer and reader
// alike. The target is used but not owned, and must outlive a writing buffer, whose end still
// flushes into it.
KivQelCompileStreamBuffer::KivQelCompileStreamBuffer(std::streambuf* target, bool writing, const char* key)
    : chunk_{},
      target_(target),
      writing_(writing),
      cipher_(reinterpret_cast<const unsigned char*>(keyOrDefault(key)), std::strlen(keyOrDefault(key)) + 1) {
  // One slot is held back so that overflow() has room for the character that no longer fits.
  if (writing_)
    setp(chunk_, chunk_ + ChunkSize - 1);
  else
    setg(chunk_, chunk_, chunk_);
}

KivQelCompileStreamBuffer::~KivQelCompileStreamBuffer() {
  if (!writing_) return;
  flush();
  target_->pubsync();
}

bool KivQelCompileStreamBuffer::flush() {
  auto n = static_cast<std::size_t>(pptr() - pbase());
  if (n == 0) return true;
  // Rounds up to whole blocks: 13 characters become 16, the last three being spaces. A flush in
  // mid-text leaves its padding there as well. The padding fits in the chunk only while ChunkSize
  // is a multiple of 8.
  std::size_t padded = (n + 7) / 8 * 8;
  std::memset(chunk_ + n, ' ', padded - n);
  try {
    for (std::size_t i = 0; i < padded; i += 8) cipher_.encipherBlock(reinterpret_cast<unsigned char*>(chunk_ + i));
  } catch (const std::exception& e) {
    cipherFailed(true, e.what());
  }
  std::streamsize written = target_->sputn(chunk_, std::streamsize(padded));
  setp(chunk_, chunk_ + ChunkSize - 1);
  return written == std::streamsize(padded);
}

KivQelCompileStreamBuffer::int_type KivQelCompileStreamBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof()) && c != 0) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  if (!flush()) return traits_type::eof();
  // Eof would mean failure here, so a successful flush without a character answers 0.
  return traits_type::eq_int_type(c, traits_type::eof()) ? 0 : c;
}

KivQelCompileStreamBuffer::int_type KivQelCompileStreamBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  std::streamsize n = target_->sgetn(chunk_, ChunkSize);
  if (n <= 0) return traits_type::eof();
  // A block cut short is refused: its missing bytes cannot be deciphered.
  if (n % 8 != 0) cipherFailed(false, "the compiled model ends inside an 8-byte block");
  try {
    for (std::streamsize i = 0; i < n; i += 8) cipher_.decipherBlock(reinterpret_cast<unsigned char*>(chunk_ + i));
  } catch (const std::exception& e) {
    cipherFailed(false, e.what());
  }
  setg(chunk_, chunk_, chunk_ + n);
  // The conversion keeps a byte such as 0xFF from being taken for the end of input.
  return traits_type::to_int_type(chunk_[0]);
}

int KivQelCompileStreamBuffer::sync() {
  if (!writing_) return 0;
  bool ok = flush();
  target_->pubsync();
  return ok ? 0 : -1;
}

KivQelDecompileStream::KivQelDecompileStream(KivEnvI* env, KivQelCompileStreamBuffer* buffer)
    : std::istream(buffer), env_(env), buffer_(buffer) {
  // Failures of the buffer leave the stream as exceptions instead of an unexplained end of input.
  exceptions(std::ios::badbit);
}

// The stream owns the buffer, but not the stream buffer that it reads from.
KivQelDecompileStream::~KivQelDecompileStream() { delete buffer_; }

std::string KivQelCompileModelText(const std::string& text, const char* key) {
  std::ostringstream out;
  // The magic goes out unenciphered, since a reader looks for it before it sets up the cipher.
  out.write(KivQelCompiledModelMagic, sizeof(KivQelCompiledModelMagic));
  {
    KivQelCompileStreamBuffer buffer(out.rdbuf(), true, key);
    std::ostream writer(&buffer);
    writer.write(text.data(), std::streamsize(text.size()));
    writer.flush();
  }
  return out.str();
}
