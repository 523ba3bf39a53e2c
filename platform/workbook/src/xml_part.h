// XML parts of a workbook read into the XML component's document model, and written back.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kivxml/xml_document.h"

namespace kivwb {

// Parses the part; WorkbookError Damaged (naming the part) when it is not well-formed or has no
// root element.
std::unique_ptr<KivXmlDocument> parsePart(const std::string& name, std::string bytes);
std::string writePart(KivXmlDocument& document);

// The element name without its namespace prefix.
std::string_view localName(const KivXmlNodeI* node);
bool isElement(const KivXmlNodeI* node, std::string_view local);
// The value of the attribute whose name (without prefix) is `local`, or null.
const char* attributeValue(const KivXmlElementI* element, std::string_view local);
// The first child element of that local name, or null.
KivXmlElementI* childElement(const KivXmlElementI* parent, std::string_view local);
// The text content of the element: its texts, CDATA and character references, in order; with
// `deep`, those of its child elements too (elements named `skip` left out).
void appendText(const KivXmlElementI* element, std::string& out, bool deep, std::string_view skip = {});
// The text of a string item ("si" or "is"): its "t" element, or the "t" elements of its runs;
// phonetic runs are left out.
void appendRichText(const KivXmlElementI* item, std::string& out);
// Decodes the escapes "_xHHHH_" of spreadsheet texts.
std::string decodeEscapes(std::string text);

// Calls visit(child) for every child node (through the element's own list when it has one, which
// costs no iterator on the heap).
template <class Visit>
void forEachChild(const KivXmlElementI* parent, Visit visit) {
  if (const auto* element = dynamic_cast<const KivXmlElement*>(parent)) {
    for (const KivXmlNodeList::Cell* cell = element->childList().first(); cell != nullptr; cell = cell->next)
      visit(cell->node);
    return;
  }
  KivXmlNodeIterator children(parent->getChildren());
  while (children.hasNext()) visit(children.next());
}

}  // namespace kivwb
