// The document model: lookups over elements and the process-wide parse error state.
#include <cstring>

#include "kivxml/xml_document.h"

KivXmlNodeI::~KivXmlNodeI() = default;

void KivXmlText::appendText(const char* text) {
  if (text == nullptr) return;
  if (getText() == nullptr) {
    setText(text);
    return;
  }
  const std::string joined = std::string(getText()) + text;
  setText(joined.c_str());
}

const KivXmlAttribute* KivXmlElement::getAttribute(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& attribute : attributes_)
    if (attribute->getName() != nullptr && std::strcmp(attribute->getName(), name) == 0) return attribute.get();
  return nullptr;
}

const char* KivXmlElement::getAttributeValue(const char* name) const {
  const KivXmlAttribute* attribute = getAttribute(name);
  return attribute != nullptr ? attribute->getValue() : nullptr;
}

const char* KivXmlElement::firstText(int type) const {
  for (const auto& child : children_)
    if (child->getType() == type) return static_cast<const KivXmlTextualNode*>(child.get())->getText();
  return nullptr;
}

const KivXmlElement* KivXmlDocument::getRootElement() const {
  for (const auto& child : children_)
    if (child->getType() == KivXmlElementNode) return static_cast<const KivXmlElement*>(child.get());
  return nullptr;
}

const KivXmlElement* KivXmlFindChildElement(const KivXmlElement* parent, const char* name, const KivXmlElement* after) {
  if (parent == nullptr || name == nullptr) return nullptr;
  bool skipping = after != nullptr;
  for (const auto& child : parent->getChildren()) {
    if (skipping) {
      skipping = child.get() != after;
      continue;
    }
    if (child->getType() != KivXmlElementNode) continue;
    const auto* element = static_cast<const KivXmlElement*>(child.get());
    if (element->getName() != nullptr && std::strcmp(element->getName(), name) == 0) return element;
  }
  return nullptr;
}

// ---- parse errors ---------------------------------------------------------------------------------

namespace {

struct ParseErrorState {
  int level = 0;
  int code = 0;
  int line = 0;
};

ParseErrorState& errorState() {
  static ParseErrorState state;
  return state;
}

}  // namespace

const char* KivXmlParseErrorName(int code) {
  static const char* const names[] = {nullptr,
                                      "INVALID_DOCUMENT",
                                      "EMPTY_DOCUMENT",
                                      "EARLY_END_OF_DOCUMENT",
                                      "END_OF_DOCUMENT_EXPECTED",
                                      "END_OF_DOCUMENT_UNEXPECTED",
                                      "INVALID_VERSION_INFO",
                                      "INVALID_SD_DECLARATION",
                                      nullptr,
                                      "INVALID_DECLARATION_END",
                                      "INVALID_COMMENT_CHARS",
                                      "RESERVED_PI_TARGET_NAME",
                                      "INVALID_CDATA",
                                      "INVALID_ENCODING_NAME",
                                      "INVALID_ENCODING_DECLARATION",
                                      "INVALID_TAG_NAME",
                                      "UNEXPECTED_TAG_SYMBOL",
                                      "END_TAG_EXPECTED",
                                      "END_TAG_NOT_MATCHED",
                                      "INVALID_TAG_END",
                                      "EQUAL_SIGN_EXPECTED",
                                      "INVALID_ATTRIBUTE_VALUE",
                                      "INVALID_REFERENCE_DECLARATION",
                                      "INVALID_CHARREF_DECLARATION",
                                      "INVALID_DOCTYPE_NAME"};
  constexpr int count = static_cast<int>(sizeof(names) / sizeof(names[0]));
  return code > 0 && code < count ? names[code] : nullptr;
}

bool KivXmlHasParseError() { return errorState().level != 0; }

const char* KivXmlGetParseError(int& level, int& code, int& line) {
  const ParseErrorState& state = errorState();
  level = state.level;
  code = state.code;
  line = state.line;
  return KivXmlParseErrorName(code);
}

void KivXmlClearParseError() { errorState() = ParseErrorState(); }

void KivXmlSetParseError(int level, int code, int line) { errorState() = ParseErrorState{level, code, line}; }
