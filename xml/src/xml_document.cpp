// Documents: the node factories, the hooks and the root element.
#include "kivxml/xml_document.h"

KivXmlDocumentI::~KivXmlDocumentI() = default;
void KivXmlDocumentI::elementStarted(KivXmlElementI*) {}
void KivXmlDocumentI::attributeAdded(KivXmlElementI*, KivXmlAttributeI*) {}
void KivXmlDocumentI::elementEnded(KivXmlElementI*) {}
void KivXmlDocumentI::textAdded(KivXmlTextI*) {}
void KivXmlDocumentI::commentAdded(KivXmlCommentI*) {}
void KivXmlDocumentI::charRefAdded(KivXmlCharRefI*) {}
void KivXmlDocumentI::unusedHook() {}
void KivXmlDocumentI::cdataAdded(KivXmlCDataI*) {}
// The factories below call this and ignore its result.
void* KivXmlDocumentI::factoryExtension() { return nullptr; }

// Takes over both strings: they end up either freed or held by the new attribute, and the caller
// must not use them again.
KivXmlAttributeI* KivXmlDocumentI::createAttribute(KivXmlElementI* element, char* name, char* value) {
  factoryExtension();
  // The element's own factory may take the texts; otherwise a plain attribute adopts them.
  if (element != nullptr) {
    if (KivXmlAttributeI* own = element->createAttribute(name, value)) {
      // The strings are freed right after the element's factory has answered, so that factory must
      // copy what it needs and not keep the pointers.
      KivXmlFreeString(name);
      KivXmlFreeString(value);
      return own;
    }
  }
  // Built without texts, because the strings passed in are handed over instead of being copied.
  auto* attribute = new KivXmlAttribute(nullptr, nullptr);
  attribute->adoptName(name);
  attribute->adoptValue(value);
  return attribute;
}

// Takes over the name, as createAttribute does with its strings.
KivXmlElementI* KivXmlDocumentI::createElement(char* name) {
  factoryExtension();
  auto* element = new KivXmlElement(nullptr);
  element->adoptName(name);
  return element;
}

KivXmlTextI* KivXmlDocumentI::createText() {
  factoryExtension();
  return new KivXmlText;
}

KivXmlCommentI* KivXmlDocumentI::createComment() {
  factoryExtension();
  return new KivXmlComment;
}

KivXmlCharRefI* KivXmlDocumentI::createCharRef() {
  factoryExtension();
  return new KivXmlCharRef;
}

KivXmlPII* KivXmlDocumentI::createPI() {
  factoryExtension();
  return new KivXmlPI;
}

KivXmlCDataI* KivXmlDocumentI::createCData() {
  factoryExtension();
  return new KivXmlCData;
}

// The list's own destructor frees only its cells, so the nodes have to be destroyed here.
KivXmlDocument::~KivXmlDocument() { children_.destroyAll(); }

// Comments and processing instructions may stand before the root, so the first element is searched
// for; null when there is none.
KivXmlElementI* KivXmlDocument::getRootElement() const {
  for (const KivXmlNodeList::Cell* cell = children_.first(); cell != nullptr; cell = cell->next)
    if (cell->node->getType() == KivXmlElementNode) return static_cast<KivXmlElementI*>(cell->node);
  return nullptr;
}
