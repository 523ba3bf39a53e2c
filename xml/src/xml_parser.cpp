// The XML text parser: decodes the whole stream (UTF-8 or UTF-16 with either byte order), then walks
// the text with a plain position, building the document. The first error is recorded in the
// process-wide error state and stops the parse; the document is then emptied again.
#include <istream>
#include <string>

#include "kivxml/xml_document.h"

namespace {

// ---- decoding -------------------------------------------------------------------------------------

std::string readAll(std::istream& in) {
  std::string bytes;
  char piece[2048];
  while (in) {
    in.read(piece, sizeof piece);
    const std::streamsize got = in.gcount();
    bytes.append(piece, static_cast<std::size_t>(got));
    if (got < static_cast<std::streamsize>(sizeof piece)) break;
  }
  return bytes;
}

void decodeUtf16(const std::string& bytes, std::size_t start, bool bigEndian, std::u32string& out) {
  auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    out.push_back(c);
  }
}

// Lead bytes give the number of trailing bytes; a sequence cut off by the end of the input ends it.
void decodeUtf8(const std::string& bytes, std::u32string& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int trailing = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
    if (i + static_cast<std::size_t>(trailing) >= bytes.size()) break;
    char32_t value = trailing == 0 ? lead : static_cast<char32_t>(lead & (0x3F >> trailing));
    for (int k = 1; k <= trailing; ++k)
      value = (value << 6) | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(value > 0x10FFFF ? char32_t(0xFFFD) : value);
    i += static_cast<std::size_t>(trailing) + 1;
  }
}

// ---- character classes ----------------------------------------------------------------------------

bool isSpace(char32_t c) { return c == 32 || c == 9 || c == 10 || c == 13; }
bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
// Letters beyond ASCII: every character from U+00C0 on except the two operators of Latin-1.
bool isLetter(char32_t c) { return isAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7); }
bool isNameStart(char32_t c) { return isLetter(c) || c == '_' || c == ':'; }
bool isNameChar(char32_t c) {
  return isNameStart(c) || isDigit(c) || c == '.' || c == '-' || c == 0xB7 || (c >= 0x300 && c <= 0x36F);
}
bool isVersionChar(char32_t c) {
  return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '.' || c == ':' || c == '-';
}
bool isPublicIdChar(char32_t c) {
  if (c == ' ' || c == 13 || c == 10 || isAsciiLetter(c) || isDigit(c)) return true;
  for (const char* p = "-'()+,./:=?;!*#@$_%[]"; *p != '\0'; ++p)
    if (c == static_cast<char32_t>(*p)) return true;
  return false;
}

// ---- the parser -----------------------------------------------------------------------------------

class Parser {
public:
  Parser(KivXmlDocument& document, std::u32string text) : document_(document), text_(std::move(text)) {}

  void run() {
    document();
    if (KivXmlHasParseError()) {
      int level = 0, code = 0, line = 0;
      KivXmlGetParseError(level, code, line);
      if (code != KivXmlEmptyDocument) document_.clear();
    }
  }

private:
  // ---- positions ----
  char32_t at(std::size_t i) const { return i < text_.size() ? text_[i] : 0; }
  char32_t cur() const { return at(pos_); }
  bool failed() const { return KivXmlHasParseError(); }
  bool match(const char* literal) {
    std::size_t i = pos_;
    for (const char* p = literal; *p != '\0'; ++p, ++i)
      if (at(i) != static_cast<char32_t>(static_cast<unsigned char>(*p))) return false;
    pos_ = i;
    return true;
  }
  bool lookingAt(const char* literal) const {
    std::size_t i = pos_;
    for (const char* p = literal; *p != '\0'; ++p, ++i)
      if (at(i) != static_cast<char32_t>(static_cast<unsigned char>(*p))) return false;
    return true;
  }
  bool skipSpace() {
    const std::size_t start = pos_;
    while (isSpace(cur())) ++pos_;
    return pos_ != start;
  }
  // Line ends: a line feed, a carriage return, or both together count one line each.
  int lineAt(std::size_t position) const {
    int line = 1;
    for (std::size_t i = 0; i < position && i < text_.size(); ++i) {
      if (text_[i] == 10 || (text_[i] == 13 && at(i + 1) != 10)) ++line;
    }
    return line;
  }
  bool fail(int code) {
    if (!failed()) KivXmlSetParseError(code == KivXmlEndOfDocumentExpected ? 1 : 2, code, lineAt(pos_));
    return false;
  }
  std::string utf8(std::size_t from, std::size_t to) const {
    std::string out;
    for (std::size_t i = from; i < to && i < text_.size(); ++i) KivXmlAppendUtf8(out, text_[i]);
    return out;
  }
  bool name(std::string& out) {
    if (!isNameStart(cur())) return false;
    const std::size_t start = pos_;
    while (isNameChar(cur())) ++pos_;
    out = utf8(start, pos_);
    return true;
  }
  void append(std::unique_ptr<KivXmlNodeI> node) {
    if (parent_ != nullptr) {
      parent_->addChild(std::move(node));
    } else {
      document_.addChild(std::move(node));
    }
  }

  // ---- document ----
  void document() {
    if (lookingAt("<?xml") && !declaration()) return;
    if (!misc()) return;
    if (lookingAt("<!DOCTYPE") && !docType()) return;
    if (!misc()) return;
    if (!(cur() == '<' && at(pos_ + 1) != '/' && element())) {
      if (!failed()) fail(KivXmlEmptyDocument);
      return;
    }
    if (!misc()) return;
    if (cur() != 0) fail(KivXmlEndOfDocumentExpected);
  }

  bool declaration() {
    match("<?xml");
    if (!skipSpace() || !match("version")) return fail(KivXmlInvalidVersionInfo);
    skipSpace();
    if (!match("=")) return fail(KivXmlInvalidVersionInfo);
    skipSpace();
    const char32_t quote = cur();
    if (quote != '\'' && quote != '"') return fail(KivXmlInvalidVersionInfo);
    const std::size_t start = ++pos_;
    while (isVersionChar(cur())) ++pos_;
    if (pos_ == start || cur() != quote) return fail(KivXmlInvalidVersionInfo);
    document_.setVersion(utf8(start, pos_).c_str());
    ++pos_;
    std::size_t saved = pos_;
    if (skipSpace() && match("encoding")) {
      skipSpace();
      if (match("=")) {
        skipSpace();
        const char32_t q = cur();
        if (q != '\'' && q != '"') return fail(KivXmlInvalidEncodingDeclaration);
        ++pos_;
        if (!isAsciiLetter(cur())) return fail(KivXmlInvalidEncodingName);
        while (isAsciiLetter(cur()) || isDigit(cur()) || cur() == '_' || cur() == '.' || cur() == '-') ++pos_;
        if (cur() != q) return fail(KivXmlInvalidEncodingName);
        ++pos_;
      } else {
        pos_ = saved;
      }
    } else {
      pos_ = saved;
    }
    saved = pos_;
    if (skipSpace() && match("standalone")) {
      skipSpace();
      if (match("=")) {
        skipSpace();
        const char32_t q = cur();
        if (q != '\'' && q != '"') return fail(KivXmlInvalidSdDeclaration);
        ++pos_;
        if (!match("yes") && !match("no")) return fail(KivXmlInvalidSdDeclaration);
        if (cur() != q) return fail(KivXmlInvalidSdDeclaration);
        ++pos_;
      } else {
        pos_ = saved;
      }
    } else {
      pos_ = saved;
    }
    skipSpace();
    if (!match("?>")) return fail(KivXmlInvalidDeclarationEnd);
    return true;
  }

  // Comments, processing instructions and white space; false once an error is recorded.
  bool misc() {
    for (;;) {
      skipSpace();
      if (lookingAt("<!--")) {
        if (!comment()) return false;
      } else if (lookingAt("<?")) {
        if (!processingInstruction()) return !failed();
      } else {
        return true;
      }
    }
  }

  bool literal(bool publicId) {
    const char32_t quote = cur();
    if (quote != '\'' && quote != '"') return fail(KivXmlInvalidExternalId);
    ++pos_;
    while (cur() != quote) {
      if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
      if (publicId && !isPublicIdChar(cur())) return fail(KivXmlInvalidExternalId);
      ++pos_;
    }
    ++pos_;
    return true;
  }

  bool docType() {
    match("<!DOCTYPE");
    skipSpace();
    std::string docName;
    if (!name(docName)) return fail(KivXmlInvalidDocTypeName);
    const std::size_t idStart = pos_;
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
    if (cur() == '[') {
      while (cur() != ']') {
        if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
        ++pos_;
      }
    }
    while (cur() != '>') {
      if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
      ++pos_;
    }
    document_.setDocType(docName.c_str(), utf8(idStart, pos_).c_str());
    ++pos_;
    return true;
  }

  bool comment() {
    match("<!--");
    const std::size_t start = pos_;
    for (;;) {
      if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
      if (lookingAt("--")) break;
      ++pos_;
    }
    const std::size_t end = pos_;
    pos_ += 2;
    if (cur() != '>') return fail(KivXmlInvalidCommentChars);
    ++pos_;
    auto node = std::make_unique<KivXmlComment>();
    node->setText(utf8(start, end).c_str());
    append(std::move(node));
    return true;
  }

  // False without error when "<?" is not followed by a name.
  bool processingInstruction() {
    const std::size_t start = pos_;
    match("<?");
    std::string target;
    if (!name(target)) {
      pos_ = start;
      return false;
    }
    if (target.compare(0, 3, "xml") == 0 && target != "xml-stylesheet") return fail(KivXmlReservedPiTargetName);
    skipSpace();
    const std::size_t dataStart = pos_;
    while (!lookingAt("?>")) {
      if (cur() == 0) return fail(KivXmlEarlyEndOfDocument);
      ++pos_;
    }
    auto node = std::make_unique<KivXmlPI>();
    node->setTarget(target.c_str());
    node->setData(utf8(dataStart, pos_).c_str());
    pos_ += 2;
    append(std::move(node));
    return true;
  }

  bool cdata() {
    match("<![CDATA[");
    const std::size_t start = pos_;
    while (!lookingAt("]]>")) {
      const char32_t c = cur();
      if (c == 0) return fail(KivXmlEarlyEndOfDocument);
      if (c < 32 && c != 9 && c != 10 && c != 13) return fail(KivXmlInvalidCData);
      ++pos_;
    }
    auto node = std::make_unique<KivXmlCData>();
    node->setText(utf8(start, pos_).c_str());
    pos_ += 3;
    append(std::move(node));
    return true;
  }

  // A reference at "&": the character it stands for (0 when not recognised) and its text.
  struct Reference {
    char32_t character = 0;
    bool byName = false;
    long long code = 0;
    std::string name;
    std::string raw;
  };
  bool reference(Reference& ref) {
    const std::size_t start = pos_;
    ++pos_;
    if (cur() == '#') {
      ++pos_;
      const bool hex = cur() == 'x';
      if (hex) ++pos_;
      for (;;) {
        const char32_t c = cur();
        int digit = -1;
        if (isDigit(c)) digit = static_cast<int>(c - '0');
        if (hex && c >= 'a' && c <= 'f') digit = static_cast<int>(c - 'a' + 10);
        if (hex && c >= 'A' && c <= 'F') digit = static_cast<int>(c - 'A' + 10);
        if (digit < 0) break;
        if (ref.code < 0x7FFFFFFF) ref.code = ref.code * (hex ? 16 : 10) + digit;
        ++pos_;
      }
      if (cur() != ';') return false;
      ++pos_;
      if (ref.code >= 33 && ref.code <= 127) ref.character = static_cast<char32_t>(ref.code);
    } else {
      if (!name(ref.name) || cur() != ';') return false;
      ++pos_;
      ref.byName = true;
      if (ref.name == "lt") ref.character = '<';
      if (ref.name == "gt") ref.character = '>';
      if (ref.name == "amp") ref.character = '&';
      if (ref.name == "quot") ref.character = '"';
      if (ref.name == "apos") ref.character = '\'';
    }
    ref.raw = utf8(start, pos_);
    return true;
  }

  bool attributeValue(std::string& value) {
    const char32_t quote = cur();
    if (quote != '\'' && quote != '"') return false;
    ++pos_;
    for (;;) {
      const char32_t c = cur();
      if (c == 0) return fail(KivXmlEarlyEndOfDocument);
      if (c == quote) break;
      if (c == '<') return fail(KivXmlUnexpectedTagSymbol);
      if (c == '&') {
        Reference ref;
        if (!reference(ref)) return fail(KivXmlInvalidCharRefDeclaration);
        if (ref.character != 0) {
          KivXmlAppendUtf8(value, ref.character);
        } else {
          value += ref.raw;
        }
        continue;
      }
      KivXmlAppendUtf8(value, c);
      ++pos_;
    }
    ++pos_;
    return true;
  }

  bool element() {
    const std::size_t start = pos_;
    ++pos_;
    std::string tag;
    if (!name(tag)) {
      fail(KivXmlInvalidTagName);
      pos_ = start;
      return false;
    }
    auto node = std::make_unique<KivXmlElement>(tag.c_str());
    while (isSpace(cur())) {
      skipSpace();
      std::string attributeName;
      if (!name(attributeName)) break;
      skipSpace();
      if (!match("=")) return fail(KivXmlEqualSignExpected);
      skipSpace();
      std::string value;
      if (!attributeValue(value)) return failed() ? false : fail(KivXmlInvalidAttributeValue);
      node->appendAttribute(std::make_unique<KivXmlAttribute>(attributeName.c_str(), value.c_str()));
    }
    const char* space = node->getAttributeValue("xml:space");
    if (space != nullptr && std::string(space) == "preserve") node->setSpacePreserved(true);
    skipSpace();
    if (!match("/>")) {
      if (!match(">")) return fail(KivXmlInvalidTagEnd);
      KivXmlElement* saved = parent_;
      parent_ = node.get();
      const bool contentOk = content();
      parent_ = saved;
      if (!contentOk) return false;
      if (!match("</")) return failed() ? false : fail(KivXmlEndTagExpected);
      std::string endTag;
      if (!name(endTag)) return fail(KivXmlInvalidTagName);
      if (endTag != tag) return fail(KivXmlEndTagNotMatched);
      skipSpace();
      if (!match(">")) return fail(KivXmlEndTagExpected);
    }
    append(std::move(node));
    return true;
  }

  void flush(std::string& run) {
    if (run.empty()) return;
    auto node = std::make_unique<KivXmlText>();
    node->setText(run.c_str());
    append(std::move(node));
    run.clear();
  }

  // An element's content up to its end tag (the position stays at "</").
  bool content() {
    std::string run;
    for (;;) {
      const char32_t c = cur();
      if (c == 0) return fail(KivXmlEndOfDocumentUnexpected);
      if (c == '<') {
        flush(run);
        const char32_t next = at(pos_ + 1);
        if (next == '/') return true;
        if (next == '!' || next == '?') {
          bool matched = false;
          if (lookingAt("<![CDATA[")) {
            matched = cdata();
          } else if (lookingAt("<!--")) {
            matched = comment();
          } else if (next == '?') {
            matched = processingInstruction();
          }
          if (failed()) return false;
          if (!matched) {
            ++pos_;
            return fail(KivXmlInvalidTagName);
          }
          continue;
        }
        if (!element()) return false;
        continue;
      }
      if (c == '%') {
        flush(run);
        return fail(KivXmlInvalidReferenceDeclaration);
      }
      if (c == '&') {
        flush(run);
        Reference ref;
        if (!reference(ref)) return fail(KivXmlInvalidReferenceDeclaration);
        if (ref.character != 0) {
          std::string one;
          KivXmlAppendUtf8(one, ref.character);
          flush(one);
        } else {
          auto node = std::make_unique<KivXmlCharRef>();
          if (ref.byName) {
            node->setName(ref.name.c_str());
          } else {
            node->setCode(static_cast<int>(ref.code));
          }
          append(std::move(node));
        }
        continue;
      }
      KivXmlAppendUtf8(run, c);
      ++pos_;
    }
  }

  KivXmlDocument& document_;
  std::u32string text_;
  std::size_t pos_ = 0;
  KivXmlElement* parent_ = nullptr;
};

}  // namespace

void KivXmlAppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void KivXmlDocument::read(std::istream& in) {
  clear();
  const std::string bytes = readAll(in);
  if (bytes.size() < 8) {
    KivXmlSetParseError(2, KivXmlInvalidDocument, 1);
    return;
  }
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::u32string text;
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
  } else {
    // EBCDIC documents are not read; anything else is no document either.
    KivXmlSetParseError(2, KivXmlInvalidDocument, 1);
    return;
  }
  // A code unit 0 ends the input.
  const std::size_t nul = text.find(char32_t(0));
  if (nul != std::u32string::npos) text.resize(nul);
  Parser(*this, std::move(text)).run();
}
