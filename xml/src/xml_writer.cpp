// The writer: each node kind's write, elements walked with an explicit stack.
#include "kivxml/xml_writer.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kivxml/xml_document.h"
#include "xml_char_classes.h"

namespace {

unsigned indentation = 0;
constexpr unsigned IndentStep = 2;
// Lines below 32 levels of elements keep the indentation of level 32, so that the written text
// stays proportional to the document however deep it nests (the counter itself keeps counting).
constexpr unsigned MaxIndentBlanks = 32 * IndentStep;

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

void lineEnd(std::ostream& out) {
  out.put('\n');
  out.flush();
}

void indent(std::ostream& out) {
  static const std::string blanks(MaxIndentBlanks, ' ');
  out.write(blanks.data(), indentation < MaxIndentBlanks ? indentation : MaxIndentBlanks);
}

// The text with the characters of `special` written as references; runs between them in one piece.
void writeEscaped(std::ostream& out, const char* text, const char* special) {
  if (text == nullptr) return;
  const char* run = text;
  for (const char* p = text; *p != '\0'; ++p) {
    const char* entity = nullptr;
    switch (*p) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '%':
        entity = "&#37;";
        break;
      default:
        break;
    }
    if (entity == nullptr || std::strchr(special, *p) == nullptr) continue;
    out.write(run, p - run);
    out << entity;
    run = p + 1;
  }
  out << run;
}

constexpr const char* AttributeSpecials = "&<>\"";
// A "%" in element content would read back as a reference error.
constexpr const char* TextSpecials = "&<>%";

// Whether the element asks that its white space be kept: the flag the parser sets, or the attribute
// of an element built in code.
bool preservesSpace(const KivXmlElementI& element) {
  if (element.isSpacePreserved()) return true;
  const char* space = element.getAttributeValue("xml:space");
  return space != nullptr && std::strcmp(space, "preserve") == 0;
}

// Elements holding text, and elements whose white space is kept, are written without any added
// line end or indentation down to their last descendant: what they hold reads back unchanged.
bool holdsText(const KivXmlElementI& element) {
  if (preservesSpace(element)) return true;
  KivXmlNodeIterator children(element.getChildren());
  while (children.hasNext()) {
    const int type = children.next()->getType();
    if (type == KivXmlTextNode || type == KivXmlCDataNode || type == KivXmlCharRefNode) return true;
  }
  return false;
}

// The UTF-8 character at `p` as the parser sees it (a character beyond 16 bits by its first unit),
// and its length in bytes.
char16_t unitAt(const char* text, std::size_t& length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  char32_t c = p[0];
  length = 1;
  if (c >= 0xF0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) {
    c = ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    length = 4;
  } else if (c >= 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
    c = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    length = 3;
  } else if (c >= 0xC0 && (p[1] & 0xC0) == 0x80) {
    c = ((c & 0x1F) << 6) | (p[1] & 0x3Fu);
    length = 2;
  }
  return c > 0xFFFF ? static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)) : static_cast<char16_t>(c);
}

// Whether the UTF-8 text starts with a character that a name may hold.
bool continuesName(const char* text) {
  std::size_t length = 0;
  return KivXmlIsNameChar(unitAt(text, length));
}

// Whether the text reads back as a name.
bool isName(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  std::size_t length = 0;
  if (!KivXmlIsNameStart(unitAt(text, length))) return false;
  for (const char* p = text + length; *p != '\0'; p += length)
    if (!KivXmlIsNameChar(unitAt(p, length))) return false;
  return true;
}

// A node that no text reads back as (a comment holding "--" or ending in "-", a processing
// instruction whose target is not a name or is reserved, or whose data holds "?>", an element or
// attribute whose name is not a name) is not written: the stream's failbit tells the caller.
bool writable(std::ostream& out, bool ok) {
  if (!ok) out.setstate(std::ios_base::failbit);
  return ok;
}

bool writableComment(const char* text) {
  if (text == nullptr) return true;
  const std::size_t length = std::strlen(text);
  return std::strstr(text, "--") == nullptr && (length == 0 || text[length - 1] != '-');
}

bool writablePI(const KivXmlPII& pi) {
  const char* target = pi.getTarget();
  if (!isName(target)) return false;
  if (std::strncmp(target, "xml", 3) == 0 && std::strcmp(target, "xml-stylesheet") != 0) return false;
  return pi.getData() == nullptr || std::strstr(pi.getData(), "?>") == nullptr;
}

// A CDATA section cannot hold "]]>", nor a control character other than tab, line feed and
// carriage return: the section is closed before each such stretch, which is written as text
// ("]]>" as "]]&gt;"), and opened again after it, so that every character reads back.
void writeCData(std::ostream& out, const char* text) {
  out << "<![CDATA[";
  const char* run = text;
  for (const char* p = text; *p != '\0';) {
    const auto c = static_cast<unsigned char>(*p);
    const bool control = c < 32 && c != 9 && c != 10 && c != 13;
    if (!control && std::strncmp(p, "]]>", 3) != 0) {
      ++p;
      continue;
    }
    if (control) {
      out.write(run, p - run);
      out << "]]>" << *p << "<![CDATA[";
      run = ++p;
    } else {
      out.write(run, p + 2 - run);
      out << "]]>&gt;<![CDATA[";
      p += 3;
      run = p;
    }
  }
  out << run << "]]>";
}

// Comments, CDATA sections and processing instructions end their line unless they stand inside text.
void writeLeaf(std::ostream& out, KivXmlNodeI& node, bool inText) {
  switch (node.getType()) {
    case KivXmlCommentNode: {
      const char* text = static_cast<KivXmlCommentI&>(node).getText();
      if (!writable(out, writableComment(text))) return;
      out << "<!--" << orEmpty(text) << "-->";
      break;
    }
    case KivXmlCDataNode:
      writeCData(out, orEmpty(static_cast<KivXmlCDataI&>(node).getText()));
      break;
    case KivXmlPINode: {
      auto& pi = static_cast<KivXmlPII&>(node);
      if (pi.getTarget() == nullptr) return;
      if (!writable(out, writablePI(pi))) return;
      out << "<?" << pi.getTarget();
      if (pi.getData() != nullptr) out << ' ' << pi.getData();
      out << "?>";
      break;
    }
    default:
      node.write(out);
      return;
  }
  if (!inText) lineEnd(out);
}

// Elements below the one written, each with its open child iterator.
class ElementWriter {
public:
  explicit ElementWriter(std::ostream& out) : out_(out) {}

  // The whole element.
  void write(KivXmlElementI& element, bool inText) {
    open(element, inText);
    run();
  }

  // Only the children of the element (">" first); false when it has none.
  bool writeChildren(KivXmlElementI& element) {
    frames_.push_back(
        Frame{&element, std::make_unique<KivXmlNodeIterator>(element.getChildren()), holdsText(element), false, false});
    indentation += IndentStep;
    run();
    return hadChildren_;
  }

private:
  struct Frame {
    KivXmlElementI* element;
    std::unique_ptr<KivXmlNodeIterator> children;
    bool inText;
    bool hadChild;
    bool closes;  // false for the frame of writeChildren, whose element writes its own end
  };

  void open(KivXmlElementI& element, bool parentInText) {
    if (!writable(out_, isName(element.getName()))) return;
    if (!parentInText) indent(out_);
    out_ << '<' << orEmpty(element.getName());
    element.writeAttributes(out_);
    indentation += IndentStep;
    const bool inText = parentInText || holdsText(element);
    frames_.push_back(
        Frame{&element, std::make_unique<KivXmlNodeIterator>(element.getChildren()), inText, false, true});
  }

  void close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    indentation -= IndentStep;
    if (!frame.closes) {
      hadChildren_ = frame.hadChild;
      return;
    }
    if (frame.hadChild) {
      if (!frame.inText) indent(out_);
      out_ << "</" << orEmpty(frame.element->getName()) << '>';
    } else {
      out_ << "/>";
    }
    const bool parentInText = !frames_.empty() && frames_.back().inText;
    if (!parentInText) lineEnd(out_);
  }

  void run() {
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (!frame.children->hasNext()) {
        close();
        continue;
      }
      KivXmlNodeI* child = frame.children->next();
      if (!frame.hadChild) {
        frame.hadChild = true;
        out_ << '>';
        if (!frame.inText) lineEnd(out_);
      }
      const bool inText = frame.inText;
      if (child->getType() == KivXmlElementNode) {
        open(static_cast<KivXmlElementI&>(*child), inText);
      } else {
        writeLeaf(out_, *child, inText);
      }
    }
  }

  std::ostream& out_;
  std::vector<Frame> frames_;
  bool hadChildren_ = false;
};

}  // namespace

unsigned KivXmlGetIndentation() { return indentation; }
void KivXmlSetIndentation(unsigned blanks) { indentation = blanks; }

std::ostream& KivXmlWriteAttribute(std::ostream& out, const char* name, const char* value) {
  out << orEmpty(name) << "=\"";
  writeEscaped(out, value, AttributeSpecials);
  return out << '"';
}

std::ostream& KivXmlAttributeI::write(std::ostream& out) { return KivXmlWriteAttribute(out, getName(), getValue()); }

std::ostream& KivXmlTextI::write(std::ostream& out) {
  writeEscaped(out, getText(), TextSpecials);
  return out;
}

std::ostream& KivXmlCommentI::write(std::ostream& out) {
  writeLeaf(out, *this, false);
  return out;
}

std::ostream& KivXmlCDataI::write(std::ostream& out) {
  writeLeaf(out, *this, false);
  return out;
}

std::ostream& KivXmlPII::write(std::ostream& out) {
  writeLeaf(out, *this, false);
  return out;
}

// A reference by a name that is no name, or by neither name nor code, does not read back.
std::ostream& KivXmlCharRefI::write(std::ostream& out) {
  if (getName() != nullptr) {
    if (writable(out, isName(getName()))) out << '&' << getName() << ';';
    return out;
  }
  if (writable(out, getCode() >= 0)) out << "&#" << getCode() << ';';
  return out;
}

std::ostream& KivXmlElementI::write(std::ostream& out) {
  ElementWriter(out).write(*this, false);
  return out;
}

std::ostream& KivXmlElementI::writeAttributes(std::ostream& out) {
  KivXmlNodeIterator attributes(getAttributes());
  while (attributes.hasNext()) {
    KivXmlNodeI* attribute = attributes.next();
    if (!writable(out, isName(static_cast<KivXmlAttributeI*>(attribute)->getName()))) continue;
    out.put(' ');
    attribute->write(out);
  }
  return out;
}

bool KivXmlElementI::writeChildren(std::ostream& out) { return ElementWriter(out).writeChildren(*this); }

std::ostream& KivXmlDocumentI::write(std::ostream& out) {
  // A version reads back only when made of the characters of version numbers, a document type only
  // under a name: otherwise the document is not written and the stream fails.
  const char* version = getVersion();
  const bool versionReads =
      version != nullptr && *version != '\0' &&
      version[std::strspn(version, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.:-")] == '\0';
  const char* docTypeName = getDocTypeName();
  if (!writable(out, versionReads && (docTypeName == nullptr || isName(docTypeName)))) return out;
  out << "<?xml version=\"" << version << "\"?>";
  lineEnd(out);
  if (const char* name = docTypeName) {
    out << "<!DOCTYPE " << name;
    // The stored identifier keeps what followed the name, white space included; a blank is added
    // only where the identifier would otherwise run into the name (one set in code).
    if (const char* id = getDocTypeId(); id != nullptr && id[0] != '\0') {
      if (continuesName(id)) out << ' ';
      out << id;
    }
    out << '>';
    lineEnd(out);
  }
  indentation = 0;
  return writeChildren(out);
}

// Outside the root element a document reads back only comments, processing instructions and white
// space: a second element, a text that is not white space, a CDATA section or a character
// reference there is not written and fails the stream.
bool writableAtTopLevel(KivXmlNodeI& node, bool& hadElement) {
  switch (node.getType()) {
    case KivXmlElementNode:
      if (hadElement) return false;
      hadElement = true;
      return true;
    case KivXmlTextNode: {
      const char* text = static_cast<KivXmlTextI&>(node).getText();
      return text == nullptr || text[std::strspn(text, " \t\r\n")] == '\0';
    }
    case KivXmlCDataNode:
    case KivXmlCharRefNode:
      return false;
    default:
      return true;
  }
}

std::ostream& KivXmlDocumentI::writeChildren(std::ostream& out) {
  KivXmlNodeIterator children(getChildren());
  bool hadElement = false;
  while (children.hasNext()) {
    KivXmlNodeI* node = children.next();
    if (writable(out, writableAtTopLevel(*node, hadElement))) node->write(out);
  }
  return out;
}

std::ostream& KivXmlDocument::writeChildren(std::ostream& out) { return KivXmlDocumentI::writeChildren(out); }
