/*
 * Turns the bytes of an XML part into a document tree and back, and reads names, attributes and
 * text out of that tree. parsePart hands the prepared bytes to the component's reader and then
 * asks an error state that lives outside the document; writePart serialises a tree. The lookups
 * compare local names only, so a part may use whatever prefix it likes. Text is gathered by
 * appendNodeText, which appendText calls for one level or a whole subtree, and appendRichText
 * builds on appendText. decodeEscapes is a separate step on a finished string that no function
 * here calls.
 */
#include "xml_part.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "kivwb/workbook.h"
#include "kivxml/xml_parse_error.h"
#include "kivxml/xml_utf8.h"

namespace kivwb {

namespace {

// The XML component reads "%" in content as a parameter-entity reference: every "%" of the part
// becomes the character reference "&#37;", which reads back as "%" in content and in attribute
// values alike. A UTF-8 byte-order mark is dropped.
std::string prepared(std::string bytes) {
  std::size_t start = 0;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  const std::size_t percents = std::size_t(std::count(bytes.begin() + std::ptrdiff_t(start), bytes.end(), '%'));
  // With no mark and no "%" the string goes back as it came, without a second buffer.
  if (start == 0 && percents == 0) return bytes;
  std::string out;
  // A "%" of one byte grows to the five of "&#37;", so four more are reserved for each: "5%" needs
  // 2 + 4 = 6 bytes.
  out.reserve(bytes.size() - start + 4 * percents);
  for (std::size_t i = start; i < bytes.size(); ++i) {
    if (bytes[i] == '%') {
      out += "&#37;";
    } else {
      out.push_back(bytes[i]);
    }
  }
  return out;
}

// The value 0 to 15 of a digit in either case, or -1, by which decodeEscapes tells that a group is
// no escape.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The text a text, CDATA or character-reference node stands for; nothing for other nodes.
void appendNodeText(const KivXmlNodeI* node, std::string& out) {
  switch (node->getType()) {
    case KivXmlTextNode:
    case KivXmlCDataNode: {
      const char* text = static_cast<const KivXmlTextualI*>(node)->getText();
      if (text != nullptr) out += text;
      break;
    }
    case KivXmlCharRefNode: {
      const auto* ref = static_cast<const KivXmlCharRefI*>(node);
      // A reference with a name, or a code outside 1 to 0x10FFFF, adds nothing. Code 37 appends
      // "%", which undoes the replacement made by prepared.
      if (ref->getName() == nullptr && ref->getCode() > 0 && ref->getCode() <= 0x10FFFF)
        KivXmlAppendUtf8(out, char32_t(ref->getCode()));
      break;
    }
    default:
      break;
  }
}

std::unique_ptr<KivXmlDocument> parsePart(const std::string& name, std::string bytes) {
  auto document = std::make_unique<KivXmlDocument>();
  std::istringstream in(prepared(std::move(bytes)));
  bytes.clear();
  // The error state is not part of the document: without this call an error left by an earlier
  // read would be taken for one of this part.
  KivXmlClearParseError();
  document->read(in);
  if (KivXmlHasParseError()) {
    int level = 0, code = 0, line = 0;
    const char* error = KivXmlGetParseError(level, code, line);
    KivXmlClearParseError();
    throw WorkbookError(ErrorCode::Damaged, "the part " + name + " is not well-formed XML (" +
                                                (error != nullptr ? error : "error") + " at line " +
                                                std::to_string(line) + ")");
  }
  // Checked here so that callers may use the root element of a returned document without a null
  // test.
  if (document->getRootElement() == nullptr)
    throw WorkbookError(ErrorCode::Damaged, "the part " + name + " has no root element");
  return document;
}

std::string writePart(KivXmlDocument& document) {
  std::ostringstream out;
  document.write(out);
  // The writer fails the stream on a node that cannot be written as markup; the part would be
  // cut short there.
  if (!out) throw WorkbookError(ErrorCode::Write, "a part of the workbook cannot be written as XML");
  // On an expiring stream str() can hand over its buffer instead of copying the whole part.
  return std::move(out).str();
}

// Null, nodes that are no elements and elements without a name all give an empty view. Otherwise
// the view points into the node's own name and must not outlive it.
std::string_view localName(const KivXmlNodeI* node) {
  if (node == nullptr || node->getType() != KivXmlElementNode) return {};
  const char* name = static_cast<const KivXmlElementI*>(node)->getName();
  if (name == nullptr) return {};
  std::string_view text(name);
  // "x:row" is cut after the colon and gives "row"; a name without a colon is answered whole.
  const std::size_t colon = text.rfind(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// `local` must not be empty: localName answers empty for a text node too, and the two would
// compare equal.
bool isElement(const KivXmlNodeI* node, std::string_view local) { return localName(node) == local; }

namespace {

// The value when the attribute's name (without prefix) is `local`, else null.
const char* valueIfNamed(const KivXmlNodeI* node, std::string_view local) {
  // The cast is unchecked, so only nodes from an attribute list may be passed in.
  const auto* attribute = static_cast<const KivXmlAttributeI*>(node);
  const char* name = attribute->getName();
  if (name == nullptr) return nullptr;
  std::string_view text(name);
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    // "xmlns:x" declares a prefix; it is no attribute "x".
    if (text.substr(0, colon) == "xmlns") return nullptr;
    text = text.substr(colon + 1);
  }
  if (text != local) return nullptr;
  const char* value = attribute->getValue();
  // An attribute without a value gives "", which leaves null to mean that the name did not match.
  return value != nullptr ? value : "";
}

}  // namespace

const char* attributeValue(const KivXmlElementI* element, std::string_view local) {
  if (const auto* own = dynamic_cast<const KivXmlElement*>(element)) {
    // This walk and the iterator below apply the same test in list order; a change to one belongs
    // in the other.
    for (const KivXmlNodeList::Cell* cell = own->attributeList().first(); cell != nullptr; cell = cell->next)
      if (const char* value = valueIfNamed(cell->node, local)) return value;
    return nullptr;
  }
  KivXmlNodeIterator attributes(element->getAttributes());
  while (attributes.hasNext())
    if (const char* value = valueIfNamed(attributes.next(), local)) return value;
  return nullptr;
}

KivXmlElementI* childElement(const KivXmlElementI* parent, std::string_view local) {
  KivXmlElementI* found = nullptr;
  forEachChild(parent, [&](KivXmlNodeI* child) {
    // forEachChild cannot be stopped early, so the null test is what keeps the first match from
    // being replaced by a later one.
    if (found == nullptr && isElement(child, local)) found = static_cast<KivXmlElementI*>(child);
  });
  return found;
}

void appendText(const KivXmlElementI* element, std::string& out, bool deep, std::string_view skip) {
  if (!deep) {
    forEachChild(element, [&](KivXmlNodeI* child) { appendNodeText(child, out); });
    return;
  }
  // An explicit stack of child iterators: nesting depth costs no machine stack.
  std::vector<std::unique_ptr<KivXmlNodeIterator>> stack;
  stack.push_back(std::make_unique<KivXmlNodeIterator>(element->getChildren()));
  while (!stack.empty()) {
    if (!stack.back()->hasNext()) {
      stack.pop_back();
      continue;
    }
    KivXmlNodeI* child = stack.back()->next();
    // Pushing a child's iterator suspends its parent's until the child is used up, which keeps
    // document order: "a<b>c</b>d" gives "acd", and "ad" without `deep`. An empty `skip` leaves
    // nothing out.
    if (child->getType() == KivXmlElementNode) {
      if (skip.empty() || localName(child) != skip)
        stack.push_back(std::make_unique<KivXmlNodeIterator>(static_cast<KivXmlElementI*>(child)->getChildren()));
    } else {
      appendNodeText(child, out);
    }
  }
}

void appendRichText(const KivXmlElementI* item, std::string& out) {
  forEachChild(item, [&](KivXmlNodeI* child) {
    if (isElement(child, "t")) {
      appendText(static_cast<KivXmlElementI*>(child), out, false);
    } else if (isElement(child, "r")) {
      // Runs add their texts in order: "inl" in a "t" followed by a run with "ine" gives "inline".
      // An "rPh" child matches neither name, and so its "t" is never reached.
      forEachChild(static_cast<KivXmlElementI*>(child), [&](KivXmlNodeI* run) {
        if (isElement(run, "t")) appendText(static_cast<KivXmlElementI*>(run), out, false);
      });
    }
  });
}

std::string decodeEscapes(std::string text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound makes every index up to i + 6, the closing underscore, valid before it is read.
    if (text[i] == '_' && i + 6 < text.size() + 0 && text[i + 1] == 'x' && text[i + 6] == '_') {
      int code = 0;
      bool hex = true;
      for (std::size_t k = 2; k < 6; ++k) {
        const int digit = hexDigit(text[i + k]);
        // A bad digit also spoils `code`, but the flag keeps it from being used; the underscore is
        // then copied as plain text and the scan goes on with the next character.
        if (digit < 0) hex = false;
        code = code * 16 + digit;
      }
      if (hex) {
        KivXmlAppendUtf8(out, char32_t(code));
        // Six here and one from the loop step over the seven characters of the escape. Decoded
        // text is not scanned again: "_x005F_x000D_" gives "_" and then the plain "x000D_", so the
        // literal text "_x000D_" can be stored.
        i += 6;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace kivwb
