// Texts written as quoted string literals of the modelling language: a double quote, the text with
// its special characters escaped, a double quote. KivQelStringHelper treats the text as single
// bytes; KivQelMultiByteHelper walks it by characters of the current C locale and copies the
// characters of more than one byte unchanged.
#pragma once

#include <cstdint>
#include <iosfwd>

class KivEnvI;

class KivQelStringHelper {
public:
  KivQelStringHelper() = default;
  virtual ~KivQelStringHelper();

  // Writes the quoted, escaped text (every byte up to the NUL through EscapeChar); returns the
  // stream. A null text is written as two double quotes.
  virtual std::ostream& printEscaped(std::ostream& os, const char* text) const;

  // Writes one byte escaped: \" and \\ for the double quote and the backslash, the byte itself
  // when the stream's locale classes it as printable, \b \t \n \f \r for 8, 9, 10, 12 and 13, and
  // otherwise \x with the value in upper-case hexadecimal (the stream then writes integers in
  // decimal, upper case off).
  static void EscapeChar(std::ostream& os, unsigned char c);
};

class KivQelMultiByteHelper : public KivQelStringHelper {
public:
  explicit KivQelMultiByteHelper(std::int32_t maxCharLength) : maxCharLength_(maxCharLength) {}
  ~KivQelMultiByteHelper() override;

  // Null when the current locale's longest character is shorter than 2 bytes; otherwise a new
  // helper (from the environment's memory, or the general heap for a null environment) recording
  // that length. Give it back with Destroy.
  static KivQelMultiByteHelper* create(KivEnvI* env);
  static void Destroy(KivEnvI* env, KivQelMultiByteHelper* helper);

  // KivWrongUsage "KivQelMultiByteHelper::printEscaped" for a null text. Single-byte characters are
  // escaped, longer ones copied unchanged; an invalid or incomplete sequence ends the text there
  // (the closing double quote is still written).
  std::ostream& printEscaped(std::ostream& os, const char* text) const override;

  std::int32_t getMaxCharLength() const { return maxCharLength_; }

  // Character-wise walks in the current C locale; a null text raises KivWrongUsage with the
  // operation's full name. True at the first character longer than one byte (the walk stops at
  // the end or at an invalid sequence).
  bool hasMB(const char* text) const;
  // True unless the bytes at the start are not a valid character (an empty text is valid).
  bool isMB(const char* text) const;
  // Characters in the first n bytes (the whole text for n < 0), up to an invalid or incomplete
  // sequence.
  std::int64_t countChars(const char* text, std::int64_t n) const;
  // The length of the text cut after the last whole character that ends at or before byte n.
  std::int64_t lastCharOffset(const char* text, std::int64_t n) const;
  // lastCharOffset(text, n), with the cut bytes also taken off the column count.
  std::int64_t alignToChar(const char* text, std::int64_t n, std::int64_t& column) const;

private:
  std::int32_t maxCharLength_;
};
