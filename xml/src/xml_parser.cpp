// The XML text parser: the whole stream is decoded once into 16-bit code units (UTF-16 of either
// byte order, UTF-8 or EBCDIC 1047), then walked with a plain position. Open elements are kept on an
// explicit stack, so nesting depth costs no machine stack. The first error is recorded and stops the
// parse; the document is then emptied again.
#include <climits>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "kivxml/xml_document.h"
#include "kivxml/xml_utf8.h"
#include "xml_char_classes.h"

namespace {

// ---- decoding -------------------------------------------------------------------------------------

std::string readAll(std::istream& in) {
  std::string bytes;
  char piece[2048];
  for (;;) {
    in.read(piece, sizeof piece);
    const std::streamsize got = in.gcount();
    bytes.append(piece, static_cast<std::size_t>(got));
    // A read fills the whole piece unless the stream ends or fails, so a short count marks the
    // last piece. Input of exactly 2048 bytes takes a second pass that gets 0.
    if (got < static_cast<std::streamsize>(sizeof piece)) break;
  }
  return bytes;
}

#include "xml_ebcdic_1047.inc"

using Units = std::u16string;

void decodeUtf16(const std::string& bytes, std::size_t start, bool bigEndian, Units& out) {
  out.reserve((bytes.size() - start) / 2);
  // The test on i + 1 drops an odd last byte. The bytes 00 3C give 0x003C as big-endian and 0x3C00
  // as little-endian.
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
  }
}

// The lead byte gives the number of trailing bytes, which are taken as they come. A sequence cut off
// by the end of the input gives U+FFFD and ends the text.
void decodeUtf8(const std::string& bytes, Units& out) {
  const std::size_t size = bytes.size();
  // One unit per byte is the most the loop can write, so units are stored by index and the surplus
  // is cut off at the end.
  out.resize(size);
  std::size_t n = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = in[i];
    if (lead < 0xC0) {
      out[n++] = lead;
      ++i;
      continue;
    }
    const std::size_t trailing = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
    // The remainder size - i counts the lead byte too, so trailing + 1 bytes must be left before
    // in[i + k] is read.
    if (trailing >= size - i) {
      out[n++] = 0xFFFD;
      break;
    }
    // The mask keeps only the payload bits of the lead. For E2 82 AC, trailing is 2, the mask is
    // 0x0F and value goes from 0x2 over 0x82 to 0x20AC.
    char32_t value = lead & (0x3F >> trailing);
    for (std::size_t k = 1; k <= trailing; ++k) value = (value << 6) | (in[i + k] & 0x3F);
    // A sequence is never shorter than the units it gives (a surrogate pair comes from four bytes).
    if (value < 0x10000) {
      out[n++] = static_cast<char16_t>(value);
    } else if (value <= 0x10FFFF) {
      // Splits the code point into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and
      // 0xDE00.
      value -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (value >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      out[n++] = 0xFFFD;
    }
    i += trailing + 1;
  }
  out.resize(n);
}

// False when the first bytes match no encoding.
bool decode(const std::string& bytes, Units& text) {
  // The first four bytes are read without a length check; KivXmlDocument::read has already turned
  // away input under 8 bytes.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Without a byte order mark the opening decides: "<?" in UTF-16, or a single "<" in UTF-8 (0x3C)
  // or EBCDIC (0x4C). The UTF-16 test for 3C 00 has to come before the plain 0x3C test, which
  // would accept it as well.
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    decodeUtf16(bytes, 2, false, text);
  } else if (byte(0) == 0x3C && byte(1) == 0 && byte(2) == 0x3F && byte(3) == 0) {
    decodeUtf16(bytes, 0, false, text);
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    decodeUtf16(bytes, 2, true, text);
  } else if (byte(0) == 0 && byte(1) == 0x3C && byte(2) == 0 && byte(3) == 0x3F) {
    decodeUtf16(bytes, 0, true, text);
  } else if (byte(0) == 0x3C) {
    decodeUtf8(bytes, text);
  } else if (byte(0) == 0x4C) {
    text.reserve(bytes.size());
    for (const char b : bytes) text.push_back(Ebcdic1047[static_cast<unsigned char>(b)]);
  } else {
    return false;
  }
  // A code unit 0 ends the input.
  const std::size_t nul = text.find(char16_t(0));
  // After this cut no unit in the text is 0, so the parser can use 0 as its end mark.
  if (nul != Units::npos) text.resize(nul);
  return true;
}

// Appends the code units as UTF-8; a high surrogate followed by a low one is one code point.
void appendUtf8(std::string& out, const char16_t* from, const char16_t* to) {
  for (const char16_t* p = from; p < to; ++p) {
    char32_t c = *p;
    if (c < 0x80) {
      // A run of ASCII in one piece.
      const char16_t* end = p;
      while (end < to && *end < 0x80) ++end;
      const std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(end - p));
      for (char* q = out.data() + at; p < end; ++p, ++q) *q = static_cast<char>(*p);
      // The inner loop left p at end and the outer loop is about to step it, so it goes back one
      // to avoid skipping a unit.
      --p;
      continue;
    }
    // The bound is tested before p[1] is read. The pair D83D DE00 becomes 0x1F600; an unpaired
    // surrogate is passed on as it is.
    if (c >= 0xD800 && c < 0xDC00 && p + 1 < to && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    KivXmlAppendUtf8(out, c);
  }
}

// ---- character classes ----------------------------------------------------------------------------

bool isSpace(char16_t c) { return c == 32 || c == 9 || c == 10 || c == 13; }
bool parserIsAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char16_t c) { return c >= '0' && c <= '9'; }
bool isVersionChar(char16_t c) {
  return parserIsAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '.' || c == ':' || c == '-';
}
bool isEncodingChar(char16_t c) {
  return parserIsAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '.' || c == '-';
}
bool isPublicIdChar(char16_t c) {
  if (c == ' ' || c == 13 || c == 10 || parserIsAsciiLetter(c) || isAsciiDigit(c)) return true;
  // strchr also finds the terminating zero of its string, so 0 is ruled out first. The bound of
  // 0x80 keeps the cast to char from folding larger units onto ASCII.
  return c < 0x80 && c != 0 && std::strchr("-'()+,./:=?;!*#@$_%[]", static_cast<char>(c)) != nullptr;
}
bool isQuote(char16_t c) { return c == '"' || c == '\''; }

// The character a recognised reference stands for, else 0.
char16_t namedCharacter(const std::string& name) {
  static const struct {
    const char* name;
    char16_t character;
  } known[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  // The comparison is case-sensitive, so "LT" gives 0, and the callers then keep the reference
  // itself.
  for (const auto& entry : known)
    if (name == entry.name) return entry.character;
  return 0;
}

// ---- the parser -----------------------------------------------------------------------------------

class Parser {
public:
  Parser(KivXmlDocumentI& document, Units text) : document_(document), text_(std::move(text)) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  void run() {
    documentRule();
    if (errorCode_ == 0) return;
    // Content left over behind the root element is level 1; the other errors are level 2.
    const int level = errorCode_ == KivXmlEndOfDocumentExpected ? 1 : 2;
    KivXmlSetParseError(level, errorCode_, lineAt(errorPos_));
    // errorAfterRoot_ is true only while comments and instructions behind the root are read, so an
    // error there leaves the finished tree in the document. An empty-document error also leaves
    // what was read before it; after other errors the document is cleared.
    if (errorCode_ != KivXmlEmptyDocument && !errorAfterRoot_) document_.clear();
  }

private:
  // ---- positions ----
  char16_t at(std::size_t i) const { return i < text_.size() ? text_[i] : char16_t(0); }
  char16_t cur() const { return at(pos_); }
  bool failed() const { return errorCode_ != 0; }
  bool lookingAt(const char* literal) const {
    std::size_t i = pos_;
    for (const char* p = literal; *p != '\0'; ++p, ++i)
      if (at(i) != static_cast<char16_t>(static_cast<unsigned char>(*p))) return false;
    return true;
  }
  // The position moves only when the whole literal is there, so after a failed match another
  // literal can be tried.
  bool match(const char* literal) {
    if (!lookingAt(literal)) return false;
    pos_ += std::strlen(literal);
    return true;
  }
  bool skipSpace() {
    const std::size_t start = pos_;
    while (isSpace(cur())) ++pos_;
    return pos_ != start;
  }
  // Lines end at a line feed, a carriage return, or the two together.
  int lineAt(std::size_t position) const {
    long long line = 1;
    const std::size_t end = std::min(position, text_.size());
    for (std::size_t i = 0; i < end; ++i)
      if (text_[i] == 10 || (text_[i] == 13 && at(i + 1) != 10)) ++line;
    return line > INT_MAX ? INT_MAX : static_cast<int>(line);
  }
  // The result is false so that a rule can record the error and leave in one statement.
  bool fail(int code) { return failAt(code, pos_); }
  bool failAt(int code, std::size_t position) {
    // Only the first error is kept, so a rule can report a specific code and its caller a general
    // one: for a "<" in an attribute value, attributeValue records KivXmlUnexpectedTagSymbol and
    // the later KivXmlInvalidAttributeValue from startTag has no effect.
    if (!failed()) {
      errorCode_ = code;
      errorPos_ = position;
    }
    return false;
  }
  char* newText(std::size_t from, std::size_t to) {
    // scratch_ is shared with other rules, so its contents do not survive a call of newText. The
    // result is a separate array that the caller has to pass on to an owner.
    scratch_.clear();
    appendUtf8(scratch_, text_.data() + from, text_.data() + to);
    return KivXmlNewString(scratch_.data(), scratch_.size());
  }
  // A name at the position: its extent, or false (position unchanged).
  bool name(std::size_t& start) {
    if (!KivXmlIsNameStart(cur())) return false;
    start = pos_;
    while (KivXmlIsNameChar(cur())) ++pos_;
    return true;
  }
  KivXmlElementI* parent() const { return open_.empty() ? nullptr : open_.back().get(); }
  void append(KivXmlNodeI* node) {
    // With no element open the node goes to the document itself, as the root does and the comments
    // before and after it.
    if (KivXmlElementI* p = parent()) {
      p->addChild(node);
    } else {
      document_.addChild(node);
    }
  }

  // ---- document ----
  void documentRule() {
    if (lookingAt("<?xml") && !declaration()) return;
    if (!misc()) return;
    if (lookingAt("<!DOCTYPE") && !docType()) return;
    if (!misc()) return;
    // Neither an end tag nor the end of the text, where cur() is 0, can start a root, so both are
    // reported as an empty document.
    if (!(cur() == '<' && at(pos_ + 1) != '/')) {
      fail(KivXmlEmptyDocument);
      return;
    }
    if (!elementTree()) return;
    errorAfterRoot_ = true;
    if (!misc()) return;
    errorAfterRoot_ = false;
    // misc has consumed what may follow the root, so a unit other than 0 is surplus content.
    if (cur() != 0) fail(KivXmlEndOfDocumentExpected);
  }

  bool quotedEnd(char16_t quote, int code) {
    if (cur() != quote) return fail(code);
    ++pos_;
    return true;
  }

  bool declaration() {
    match("<?xml");
    if (!skipSpace() || !match("version")) return fail(KivXmlInvalidVersionInfo);
    skipSpace();
    if (!match("=")) return fail(KivXmlInvalidVersionInfo);
    skipSpace();
    const char16_t quote = cur();
    if (!isQuote(quote)) return fail(KivXmlInvalidVersionInfo);
    const std::size_t start = ++pos_;
    while (isVersionChar(cur())) ++pos_;
    // Rejects a version with nothing between its quotes.
    if (pos_ == start) return fail(KivXmlInvalidVersionInfo);
    const std::size_t end = pos_;
    if (!quotedEnd(quote, KivXmlInvalidVersionInfo)) return false;
    document_.adoptVersion(newText(start, end));
    // The encoding name is checked for its form only and not stored: the text was already decoded,
    // by its first bytes, before the parser started.
    if (!pseudoAttribute("encoding", KivXmlInvalidEncodingDeclaration, [this](char16_t q) {
          if (!parserIsAsciiLetter(cur())) return fail(KivXmlInvalidEncodingName);
          while (isEncodingChar(cur())) ++pos_;
          return quotedEnd(q, KivXmlInvalidEncodingName);
        }))
      return false;
    if (!pseudoAttribute("standalone", KivXmlInvalidSdDeclaration, [this](char16_t q) {
          if (!match("yes") && !match("no")) return fail(KivXmlInvalidSdDeclaration);
          return quotedEnd(q, KivXmlInvalidSdDeclaration);
        }))
      return false;
    skipSpace();
    if (!match("?>")) return fail(KivXmlInvalidDeclarationEnd);
    return true;
  }

  // White space, the keyword, "=" and a quote, then the value rule; absent keyword or "=": position
  // restored, no error.
  template <class ValueRule>
  bool pseudoAttribute(const char* keyword, int noQuoteCode, ValueRule value) {
    // The position is saved before the white space. When "encoding" is absent, the blank is thus
    // still there for "standalone", which needs one in front of it.
    const std::size_t saved = pos_;
    if (!skipSpace() || !match(keyword)) {
      pos_ = saved;
      return true;
    }
    skipSpace();
    if (!match("=")) {
      pos_ = saved;
      return true;
    }
    skipSpace();
    const char16_t quote = cur();
    if (!isQuote(quote)) return fail(noQuoteCode);
    ++pos_;
    return value(quote);
  }

  // Comments, processing instructions and white space; false once an error is recorded.
  bool misc() {
    for (;;) {
      skipSpace();
      // A "<?" without a name behind it is not consumed, so it ends the loop and is left to the
      // caller.
      if (lookingAt("<!--")) {
        if (!comment()) return false;
      } else if (lookingAt("<?") && KivXmlIsNameStart(at(pos_ + 2))) {
        if (!processingInstruction()) return false;
      } else {
        return true;
      }
    }
  }

  bool literal(bool publicId) {
    const char16_t quote = cur();
    if (!isQuote(quote)) return fail(KivXmlInvalidExternalId);
    ++pos_;
    // The literal ends at the same quote character that opened it, so the other kind may stand
    // inside. A system literal takes any other character, while a public one is limited to the set
    // in isPublicIdChar.
    while (cur() != quote) {
      if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
      if (publicId && !isPublicIdChar(cur())) return fail(KivXmlInvalidExternalId);
      ++pos_;
    }
    ++pos_;
    return true;
  }

  bool skipTo(char16_t stop) {
    // The position is left on the stop character, and the caller steps over it.
    while (cur() != stop) {
      if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
      ++pos_;
    }
    return true;
  }

  bool docType() {
    match("<!DOCTYPE");
    skipSpace();
    std::size_t nameStart = 0;
    if (!name(nameStart)) return fail(KivXmlInvalidDocTypeName);
    const std::size_t nameEnd = pos_;
    if (skipSpace()) {
      if (match("SYSTEM")) {
        skipSpace();
        if (!literal(false)) return false;
      } else if (match("PUBLIC")) {
        skipSpace();
        if (!literal(true)) return false;
        if (!skipSpace()) return fail(KivXmlInvalidExternalId);
        if (!literal(false)) return false;
      }
    }
    skipSpace();
    // The internal subset is not parsed, only passed over to the first "]". Without this step a
    // ">" of a declaration inside the brackets would end the document type early.
    if (cur() == '[' && !skipTo(']')) return false;
    if (!skipTo('>')) return false;
    // The second text runs from the end of the name to just before the ">", so <!DOCTYPE a SYSTEM
    // "b"> gives the name a and the rest SYSTEM "b" with its leading space.
    document_.adoptDocType(newText(nameStart, nameEnd), newText(nameEnd, pos_));
    ++pos_;
    return true;
  }

  bool comment() {
    match("<!--");
    const std::size_t start = pos_;
    for (;;) {
      if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
      // The first "--" ends the comment text and must be followed by ">", so <!-- a--b --> fails
      // with KivXmlInvalidCommentChars.
      if (cur() == '-' && at(pos_ + 1) == '-') break;
      ++pos_;
    }
    const std::size_t end = pos_;
    pos_ += 2;
    if (cur() != '>') return fail(KivXmlInvalidCommentChars);
    ++pos_;
    KivXmlCommentI* node = document_.createComment();
    node->adoptText(newText(start, end));
    document_.commentAdded(node);
    append(node);
    return true;
  }

  bool processingInstruction() {
    match("<?");
    std::size_t targetStart = 0;
    // The result is not tested because both callers have already seen a name start behind "<?".
    name(targetStart);
    const std::size_t targetEnd = pos_;
    std::string target;
    appendUtf8(target, text_.data() + targetStart, text_.data() + targetEnd);
    // Targets that begin with lower-case "xml" are refused, apart from xml-stylesheet. The error
    // is placed at the target, not where reading stopped.
    if (target.compare(0, 3, "xml") == 0 && target != "xml-stylesheet")
      return failAt(KivXmlReservedPiTargetName, targetStart);
    skipSpace();
    const std::size_t dataStart = pos_;
    while (!lookingAt("?>")) {
      if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
      ++pos_;
    }
    KivXmlPII* node = document_.createPI();
    node->adoptTarget(KivXmlNewString(target.c_str()));
    node->adoptData(newText(dataStart, pos_));
    pos_ += 2;
    append(node);
    return true;
  }

  bool cdata() {
    match("<![CDATA[");
    const std::size_t start = pos_;
    // Only the full "]]>" ends the section; a lone "]", "<" or "&" is ordinary content here.
    while (!lookingAt("]]>")) {
      const char16_t c = cur();
      if (c == 0) return fail(KivXmlEarlyEndOfDocument);
      if (c < 32 && c != 9 && c != 10 && c != 13) return fail(KivXmlInvalidCData);
      ++pos_;
    }
    KivXmlCDataI* node = document_.createCData();
    node->adoptText(newText(start, pos_));
    pos_ += 3;
    document_.cdataAdded(node);
    append(node);
    return true;
  }

  // A reference at "&": the character it stands for (0 when not recognised), its code or name.
  struct Reference {
    char16_t character = 0;
    bool byName = false;
    int code = 0;
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
  };
  bool reference(Reference& ref) {
    // Starts on the "&" and on success ends behind the ";". A false result records no error,
    // because attribute values and element content report it with different codes.
    ++pos_;
    if (cur() == '#') {
      ++pos_;
      const bool hex = cur() == 'x';
      if (hex) ++pos_;
      long long code = 0;
      for (;;) {
        const char16_t c = cur();
        int digit = -1;
        if (isAsciiDigit(c)) digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        // Holding the value at INT_MAX in each round keeps the next product within long long. For
        // "x41" the value is 4, then 4 * 16 + 1 = 65.
        code = code * (hex ? 16 : 10) + digit;
        if (code > INT_MAX) code = INT_MAX;  // no limit on the digits, a bound on the value
        ++pos_;
      }
      if (cur() != ';') return false;
      ++pos_;
      ref.code = static_cast<int>(code);
      // Only codes 33 to 127 become a character: &#65; gives "A", while &#32; and &#233; leave
      // character at 0 and are known by their code alone.
      if (code >= 33 && code <= 127) ref.character = static_cast<char16_t>(code);
      return true;
    }
    if (!name(ref.nameStart)) return false;
    ref.nameEnd = pos_;
    if (cur() != ';') return false;
    ++pos_;
    ref.byName = true;
    scratch_.clear();
    appendUtf8(scratch_, text_.data() + ref.nameStart, text_.data() + ref.nameEnd);
    ref.character = namedCharacter(scratch_);
    return true;
  }

  bool attributeValue(std::string& value) {
    const char16_t quote = cur();
    if (!isQuote(quote)) return false;
    std::size_t run = ++pos_;
    // The value takes at least one byte per code unit up to the closing quote, less what references
    // shorten: room for that at once, so that a long value is not copied again at each doubling.
    const std::size_t closing = text_.find(quote, pos_);
    value.reserve((closing == Units::npos ? text_.size() : closing) - pos_);
    for (;;) {
      const char16_t c = cur();
      if (c == quote) break;
      if (c == 0) return fail(KivXmlEarlyEndOfDocument);
      if (c == '<') return fail(KivXmlUnexpectedTagSymbol);
      if (c != '&') {
        ++pos_;
        continue;
      }
      // run marks the start of plain text not copied yet. A reference interrupts it, and run then
      // moves behind the reference: "a&lt;b" is put together from a, < and b.
      appendUtf8(value, text_.data() + run, text_.data() + pos_);
      const std::size_t start = pos_;
      Reference ref;
      if (!reference(ref)) return fail(KivXmlInvalidCharRefDeclaration);
      if (ref.character != 0) {
        appendUtf8(value, &ref.character, &ref.character + 1);
      } else {
        // A reference that stands for no known character stays in the value as it was written,
        // with its "&" and ";".
        appendUtf8(value, text_.data() + start, text_.data() + pos_);
      }
      run = pos_;
    }
    appendUtf8(value, text_.data() + run, text_.data() + pos_);
    ++pos_;
    return true;
  }

  // A start tag at "<": the element made, and whether content follows.
  bool startTag(std::unique_ptr<KivXmlElementI>& element, bool& hasContent) {
    const std::size_t start = pos_;
    ++pos_;
    std::size_t nameStart = 0;
    if (!name(nameStart)) {
      pos_ = start;
      return failAt(KivXmlInvalidTagName, start);
    }
    char* tag = newText(nameStart, pos_);
    // An open parent is asked first and sees the tag as const text, so the array is freed here if
    // it makes the element. Otherwise the array itself goes to the document and is not touched
    // here again.
    KivXmlElementI* made = parent() != nullptr ? parent()->createChildElement(tag) : nullptr;
    if (made != nullptr) {
      KivXmlFreeString(tag);
    } else {
      made = document_.createElement(tag);
    }
    if (made == nullptr) return fail(KivXmlNoElementMade);
    // From here the caller's pointer owns the element, so the error returns below destroy it.
    element.reset(made);
    document_.elementStarted(made);
    // White space has to come before an attribute, so a="1"b="2" leaves the loop at b and fails
    // with KivXmlInvalidTagEnd. White space with no name behind it is the blank before the end of
    // the tag.
    while (isSpace(cur())) {
      skipSpace();
      std::size_t attributeStart = 0;
      if (!name(attributeStart)) break;
      const std::size_t attributeEnd = pos_;
      skipSpace();
      if (!match("=")) return fail(KivXmlEqualSignExpected);
      skipSpace();
      std::string value;
      if (!attributeValue(value)) return fail(KivXmlInvalidAttributeValue);
      made->addAttribute(document_, newText(attributeStart, attributeEnd), KivXmlNewString(value.data(), value.size()));
    }
    // Looked up after the loop, when the attributes are complete. Values other than "preserve"
    // leave the setting as it is.
    const char* space = made->getAttributeValue("xml:space");
    if (space != nullptr && std::strcmp(space, "preserve") == 0) made->setSpacePreserved(true);
    skipSpace();
    if (match("/>")) {
      hasContent = false;
      return true;
    }
    if (match(">")) {
      hasContent = true;
      return true;
    }
    return fail(KivXmlInvalidTagEnd);
  }

  bool endTag() {
    match("</");
    std::size_t nameStart = 0;
    if (!name(nameStart)) return fail(KivXmlInvalidTagName);
    scratch_.clear();
    appendUtf8(scratch_, text_.data() + nameStart, text_.data() + pos_);
    // parent() is not null here, since elementTree calls this rule only while an element is open.
    const char* open = parent()->getName();
    if (scratch_ != (open != nullptr ? open : "")) return failAt(KivXmlEndTagNotMatched, nameStart);
    skipSpace();
    if (!match(">")) return fail(KivXmlEndTagExpected);
    return true;
  }

  // The element has ended: the document hears of it and it joins its parent (or the document).
  void finish(KivXmlElementI* element) {
    document_.elementEnded(element);
    append(element);
  }

  void flushText(std::size_t from, std::size_t to) {
    // Two pieces of markup in a row have nothing between them, and no empty text node is made for
    // that.
    if (to <= from) return;
    KivXmlTextI* node = document_.createText();
    node->adoptText(newText(from, to));
    document_.textAdded(node);
    append(node);
  }

  bool contentReference() {
    Reference ref;
    const std::size_t start = pos_;
    if (!reference(ref)) return failAt(KivXmlInvalidReferenceDeclaration, start);
    if (ref.character != 0) {
      // A recognised character becomes a text node of its own, so a&lt;b is handed on as three
      // nodes: a, < and b.
      KivXmlTextI* node = document_.createText();
      std::string one;
      appendUtf8(one, &ref.character, &ref.character + 1);
      node->setText(one.c_str());
      document_.textAdded(node);
      append(node);
      return true;
    }
    // The rest, such as &copy; or &#233;, are kept as reference nodes that hold the name or the
    // number.
    KivXmlCharRefI* node = document_.createCharRef();
    if (ref.byName) {
      node->adoptName(newText(ref.nameStart, ref.nameEnd));
    } else {
      node->setCode(ref.code);
    }
    document_.charRefAdded(node);
    append(node);
    return true;
  }

  // The root element and everything in it; the open elements wait on open_.
  bool elementTree() {
    {
      std::unique_ptr<KivXmlElementI> root;
      bool hasContent = false;
      if (!startTag(root, hasContent)) return false;
      if (!hasContent) {
        finish(root.release());
        return true;
      }
      // Until its end tag comes the element belongs to open_, so a failed parse destroys it along
      // with the parser.
      open_.push_back(std::move(root));
    }
    std::size_t run = pos_;
    const std::size_t size = text_.size();
    for (;;) {
      while (pos_ < size && text_[pos_] != '<' && text_[pos_] != '&' && text_[pos_] != '%' && text_[pos_] != 0) ++pos_;
      const char16_t c = cur();
      flushText(run, pos_);
      if (c == 0) return fail(KivXmlEndOfDocumentUnexpected);
      if (c == '%') return fail(KivXmlInvalidReferenceDeclaration);
      if (c == '&') {
        if (!contentReference()) return false;
      } else if (at(pos_ + 1) == '/') {
        if (!endTag()) return false;
        // The element leaves open_ before finish, because append adds to the innermost open
        // element: that must be the enclosing one, not the element itself.
        KivXmlElementI* done = open_.back().release();
        open_.pop_back();
        finish(done);
        if (open_.empty()) return true;
      } else if (lookingAt("<![CDATA[")) {
        if (!cdata()) return false;
      } else if (lookingAt("<!--")) {
        if (!comment()) return false;
      } else if (at(pos_ + 1) == '?' && KivXmlIsNameStart(at(pos_ + 2))) {
        if (!processingInstruction()) return false;
      } else {
        // open_ holds the ancestors of the new element, so once KivXmlMaxNesting of them are open
        // even an empty <a/> is refused, before its tag is read.
        if (open_.size() >= static_cast<std::size_t>(KivXmlMaxNesting)) return fail(KivXmlNestingTooDeep);
        std::unique_ptr<KivXmlElementI> child;
        bool hasContent = false;
        if (!startTag(child, hasContent)) return false;
        if (hasContent) {
          open_.push_back(std::move(child));
        } else {
          finish(child.release());
        }
      }
      // Text resumes behind the markup just handled; with the old run the markup would be handed
      // on as text.
      run = pos_;
    }
  }

  KivXmlDocumentI& document_;
  Units text_;
  std::size_t pos_ = 0;
  // Elements whose end tag has not come yet, outermost first; they join their parent when it comes.
  std::vector<std::unique_ptr<KivXmlElementI>> open_;
  std::string scratch_;
  int errorCode_ = 0;
  std::size_t errorPos_ = 0;
  bool errorAfterRoot_ = false;
};

}  // namespace

// The lead byte takes the top bits and each further byte six more, the lowest six being added by
// the shared last statement: 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
void KivXmlAppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

void KivXmlDocument::read(std::istream& in) {
  // The old content goes first, so it does not remain when the new input is refused.
  clear();
  const std::string bytes = readAll(in);
  Units text;
  if (bytes.size() < 8 || !decode(bytes, text)) {
    KivXmlSetParseError(2, KivXmlInvalidDocument, 1);
    return;
  }
  Parser(*this, std::move(text)).run();
}
