/*
 * Prints text as quoted, escaped literals and measures text in multi-byte characters. One helper
 * works byte by byte; the other steps through the text with std::mbrlen() in the current C locale,
 * sends single-byte characters through the same EscapeChar() and copies longer ones unchanged.
 * create() makes the second helper only when the locale has multi-byte characters, and Destroy()
 * needs the environment that create() was given. The count and offset methods let a caller cut a
 * byte buffer without splitting a character.
 */
#include "kiv/escaped_string.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale>
#include <new>
#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"

// ---- KivQelStringHelper -------------------------------------------------------------------------

KivQelStringHelper::~KivQelStringHelper() = default;

// Quote and backslash come before the print test, which would let them through unescaped. Whatever
// is neither printable in the stream's locale nor in the switch gets a hex escape: 31 gives \x1F.
// The parameter is unsigned so that a byte such as 0xE9 is not sign-extended in that number.
void KivQelStringHelper::EscapeChar(std::ostream& os, unsigned char c) {
  if (c == '"') {
    os << "\\\"";
    return;
  }
  if (c == '\\') {
    os << "\\\\";
    return;
  }
  const auto& ctype = std::use_facet<std::ctype<char>>(os.getloc());
  if (ctype.is(std::ctype_base::print, static_cast<char>(c))) {
    os.put(static_cast<char>(c));
    return;
  }
  switch (c) {
    case 8:
      os << "\\b";
      return;
    case 9:
      os << "\\t";
      return;
    case 10:
      os << "\\n";
      return;
    case 12:
      os << "\\f";
      return;
    case 13:
      os << "\\r";
      return;
    default:
      break;
  }
  os << "\\x" << std::hex << std::uppercase << static_cast<unsigned>(c) << std::dec << std::nouppercase;
}

// A null text prints as an empty pair of quotes, whereas the multi-byte version throws.
std::ostream& KivQelStringHelper::printEscaped(std::ostream& os, const char* text) const {
  os << '"';
  if (text != nullptr)
    for (const char* p = text; *p != '\0'; ++p) EscapeChar(os, static_cast<unsigned char>(*p));
  os << '"';
  return os;
}

// ---- KivQelMultiByteHelper ----------------------------------------------------------------------

KivQelMultiByteHelper::~KivQelMultiByteHelper() = default;

KivQelMultiByteHelper* KivQelMultiByteHelper::create(KivEnvI* env) {
  auto length = static_cast<std::int32_t>(MB_CUR_MAX);
  // With one byte per character the plain helper is enough, and null says so.
  if (length < 2) return nullptr;
  if (env == nullptr) return new KivQelMultiByteHelper(length);
  return new (env->alloc(sizeof(KivQelMultiByteHelper))) KivQelMultiByteHelper(length);
}

void KivQelMultiByteHelper::Destroy(KivEnvI* env, KivQelMultiByteHelper* helper) {
  if (helper == nullptr) return;
  if (env == nullptr) {
    delete helper;
    return;
  }
  // The object was built by placement new in memory from env->alloc(), so its destructor is called
  // by hand and the block goes back with the size it was taken with.
  helper->~KivQelMultiByteHelper();
  env->free(helper, sizeof(KivQelMultiByteHelper));
}

std::ostream& KivQelMultiByteHelper::printEscaped(std::ostream& os, const char* text) const {
  if (text == nullptr) throw KivWrongUsage("KivQelMultiByteHelper::printEscaped");
  os << '"';
  std::mbstate_t state{};
  const char* p = text;
  for (;;) {
    std::size_t n = std::mbrlen(p, static_cast<std::size_t>(maxCharLength_), &state);
    // Zero is the terminator, the other two values are an invalid and an incomplete sequence. All
    // three end the text, and the closing quote is still written.
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) break;
    if (n == 1)
      EscapeChar(os, static_cast<unsigned char>(*p));
    else
      os.rdbuf()->sputn(p, static_cast<std::streamsize>(n));
    p += n;
  }
  os << '"';
  return os;
}

namespace {

void checkText(const char* text, const char* operation) {
  if (text == nullptr) throw KivWrongUsage(operation);
}

bool isBadLength(std::size_t n) { return n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2); }

}  // namespace

bool KivQelMultiByteHelper::hasMB(const char* text) const {
  checkText(text, "KivQelMultiByteHelper::hasMB");
  std::mbstate_t state{};
  for (const char* p = text; *p != '\0';) {
    const std::size_t n = std::mbrlen(p, static_cast<std::size_t>(maxCharLength_), &state);
    if (n == 0 || isBadLength(n)) return false;
    if (n > 1) return true;
    p += n;
  }
  return false;
}

// Looks at the first character only; an empty text is accepted.
bool KivQelMultiByteHelper::isMB(const char* text) const {
  checkText(text, "KivQelMultiByteHelper::isMB");
  if (*text == '\0') return true;
  std::mbstate_t state{};
  return !isBadLength(std::mbrlen(text, static_cast<std::size_t>(maxCharLength_), &state));
}

// A negative n means up to the terminator. In UTF-8 the 4 bytes of "aéb" count as 3; with n = 2
// the é is cut in half and the result is 1.
std::int64_t KivQelMultiByteHelper::countChars(const char* text, std::int64_t n) const {
  checkText(text, "KivQelMultiByteHelper::countChars");
  const std::size_t limit = n < 0 ? std::strlen(text) : static_cast<std::size_t>(n);
  std::mbstate_t state{};
  std::int64_t count = 0;
  std::size_t at = 0;
  while (at < limit) {
    const std::size_t k = std::mbrlen(text + at, limit - at, &state);
    if (k == 0 || isBadLength(k)) break;
    at += k;
    ++count;
  }
  return count;
}

// Finds where the last complete character within the first n bytes ends by trying suffixes of 1, 2
// and more bytes. For "aé" in UTF-8 and n = 2, k = 1 sees half a character, k = 2 decodes the a,
// and the result is 2 - 2 + 1 = 1; with n = 3 it is 3. If nothing decodes, or n is 0, it is 0.
std::int64_t KivQelMultiByteHelper::lastCharOffset(const char* text, std::int64_t n) const {
  checkText(text, "KivQelMultiByteHelper::lastCharOffset");
  const std::int64_t longest = std::min<std::int64_t>(n, maxCharLength_);
  for (std::int64_t k = 1; k <= longest; ++k) {
    // A failed attempt can leave a partial character in the state, so the next one starts afresh.
    std::mbstate_t state{};
    const std::size_t length = std::mbrlen(text + (n - k), static_cast<std::size_t>(k), &state);
    if (length == 0 || isBadLength(length)) continue;
    return n - k + static_cast<std::int64_t>(length);
  }
  return 0;
}

std::int64_t KivQelMultiByteHelper::alignToChar(const char* text, std::int64_t n, std::int64_t& column) const {
  checkText(text, "KivQelMultiByteHelper::alignToChar");
  // For the same text with n = 2 and column = 2, m is 1 and one character is counted, so column
  // becomes 2 + 1 - 2 = 1: a position counted in bytes turns into one counted in characters.
  const std::int64_t m = lastCharOffset(text, n);
  column += countChars(text, m) - n;
  return m;
}
