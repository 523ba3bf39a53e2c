// Helpers of the XML tests: parsing a text with a cleared error state and reaching children by index.
#pragma once

#include <sstream>
#include <string>

#include "kivxml/xml_document.h"

struct XmlParseOutcome {
  std::string error;  // "" for none, "?" for an error without name
  int code = 0;
  int level = 0;
  int line = 0;
};

inline XmlParseOutcome ParseXml(KivXmlDocument& document, const std::string& text) {
  KivXmlClearParseError();
  std::istringstream in(text);
  document.read(in);
  XmlParseOutcome outcome;
  if (!KivXmlHasParseError()) return outcome;
  const char* name = KivXmlGetParseError(outcome.level, outcome.code, outcome.line);
  outcome.error = name != nullptr ? name : "?";
  return outcome;
}

inline KivXmlNodeI* NthNode(const KivXmlNodeList& list, int index) {
  const KivXmlNodeList::Cell* cell = list.first();
  for (int i = 0; i < index && cell != nullptr; ++i) cell = cell->next;
  return cell != nullptr ? cell->node : nullptr;
}

inline KivXmlNodeI* NthChild(const KivXmlElementI* element, int index) {
  return NthNode(static_cast<const KivXmlElement*>(element)->childList(), index);
}

inline std::string Written(KivXmlDocumentI& document) {
  std::ostringstream out;
  document.write(out);
  return out.str();
}
