// The nodes of the document model: texts, attribute lookups and element children.
#include "kivxml/xml_nodes.h"

#include <cstring>
#include <memory>

#include "kivxml/xml_document.h"
#include "xml_block_allocator.h"

char* KivXmlNewString(const char* text, unsigned long length) {
  if (text == nullptr) return nullptr;
  // The extra byte holds the terminator, so text need not end in a zero itself: length 3 allocates
  // 4 bytes. The caller owns the array and returns it through KivXmlFreeString.
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* KivXmlNewString(const char* text) { return text != nullptr ? KivXmlNewString(text, std::strlen(text)) : nullptr; }

void KivXmlFreeString(char* text) { delete[] text; }

// Null leaves the present text alone, while an empty string adopts null, so no one-byte array is
// allocated for empty text.
void KivXmlOwnedText::copy(const char* text) {
  if (text == nullptr) return;
  adopt(text[0] == '\0' ? nullptr : KivXmlNewString(text));
}

// Works as a pair with operator delete below, which passes the size back with the address: memory
// taken here has to return through that operator, not the global one.
void* KivXmlNodeI::operator new(std::size_t size) { return KivXmlBlockAllocator::allocate(size); }

void KivXmlNodeI::operator delete(void* node, std::size_t size) { KivXmlBlockAllocator::release(node, size); }

KivXmlNodeI::~KivXmlNodeI() = default;

// Default for nodes that own no others; KivXmlElement overrides it to give up its attributes and
// children.
void KivXmlNodeI::detachOwnedNodes(KivXmlNodeList&) {}

void KivXmlTextI::appendText(const char* text) {
  if (text == nullptr) return;
  const char* old = getText();
  if (old == nullptr) {
    setText(text);
    return;
  }
  const std::size_t a = std::strlen(old);
  const std::size_t b = std::strlen(text);
  // The joined text is built before adoptText, because old is the text being replaced and text may
  // be the same pointer. For "ab" and "cd" this allocates 5 bytes, and the second copy takes b + 1
  // bytes to bring the terminator along.
  char* joined = new char[a + b + 1];
  std::memcpy(joined, old, a);
  std::memcpy(joined + a, text, b + 1);
  adoptText(joined);
}

// ---- the element interface ------------------------------------------------------------------------

void KivXmlElementI::insertAfter(KivXmlNodeI* node, const KivXmlNodeI*) { delete node; }

// The caller has handed the node over and this default has nowhere to keep it, so it is deleted.
void KivXmlElementI::addChild(KivXmlNodeI* node) { delete node; }

void KivXmlElementI::appendAttribute(KivXmlAttributeI* attribute) { delete attribute; }

// Null makes the parser's startTag ask the document for the element instead.
KivXmlElementI* KivXmlElementI::createChildElement(const char*) { return nullptr; }

KivXmlAttributeI* KivXmlElementI::createAttribute(const char*, const char*) { return nullptr; }

void KivXmlElementI::addAttribute(KivXmlDocumentI& document, char* name, char* value) {
  KivXmlAttributeI* attribute = document.createAttribute(this, name, value);
  document.attributeAdded(this, attribute);
  appendAttribute(attribute);
}

// The first match wins when names repeat. Attributes without a name are passed over, since strcmp
// must not get a null.
KivXmlAttributeI* KivXmlElementI::getAttribute(const char* name) const {
  if (name == nullptr) return nullptr;
  KivXmlNodeIterator attributes(getAttributes());
  while (attributes.hasNext()) {
    auto* attribute = static_cast<KivXmlAttributeI*>(attributes.next());
    if (attribute->getName() != nullptr && std::strcmp(attribute->getName(), name) == 0) return attribute;
  }
  return nullptr;
}

// Null means either that there is no such attribute or that it has no value; getAttribute tells
// the two apart.
const char* KivXmlElementI::getAttributeValue(const char* name) const {
  const KivXmlAttributeI* attribute = getAttribute(name);
  return attribute != nullptr ? attribute->getValue() : nullptr;
}

// ---- elements -------------------------------------------------------------------------------------

KivXmlElement::~KivXmlElement() {
  children_.destroyAll();
  attributes_.destroyAll();
}

void KivXmlElement::detachOwnedNodes(KivXmlNodeList& pending) {
  pending.spliceBack(attributes_);
  pending.spliceBack(children_);
}

void KivXmlElement::insertAfter(KivXmlNodeI* node, const KivXmlNodeI* reference) {
  // A false result means the list did not take the node, so it is deleted here; either way the
  // caller no longer owns it.
  if (!children_.insertAfter(node, reference)) delete node;
}

KivXmlAttributeI* KivXmlElement::getAttribute(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const KivXmlNodeList::Cell* cell = attributes_.first(); cell != nullptr; cell = cell->next) {
    auto* attribute = static_cast<KivXmlAttributeI*>(cell->node);
    if (attribute->getName() != nullptr && std::strcmp(attribute->getName(), name) == 0) return attribute;
  }
  return nullptr;
}

// The type has to be that of a textual node, as the cast is unchecked. The search ends at the
// first node of that type even if its text is null.
const char* KivXmlElement::firstText(int type) const {
  for (const KivXmlNodeList::Cell* cell = children_.first(); cell != nullptr; cell = cell->next)
    if (cell->node->getType() == type) return static_cast<const KivXmlTextualI*>(cell->node)->getText();
  return nullptr;
}

// Passing the previous result as after steps through the children of one name: for children a, b,
// a the calls give the first child, the third, then null. An after that is not among the children
// also gives null.
KivXmlElementI* KivXmlFindChildElement(const KivXmlElementI* parent, const char* name, const KivXmlElementI* after) {
  if (parent == nullptr || name == nullptr) return nullptr;
  KivXmlNodeIterator children(parent->getChildren());
  if (after != nullptr) {
    for (;;) {
      if (!children.hasNext()) return nullptr;
      if (children.next() == after) break;
    }
  }
  while (children.hasNext()) {
    KivXmlNodeI* child = children.next();
    if (child->getType() != KivXmlElementNode) continue;
    auto* element = static_cast<KivXmlElementI*>(child);
    if (element->getName() != nullptr && std::strcmp(element->getName(), name) == 0) return element;
  }
  return nullptr;
}

// The iterator keeps its position between calls, so a call resumes behind the element returned
// last. name_ goes straight to strcmp and must not be null.
KivXmlElementI* KivXmlChildElements::next() {
  while (children_.hasNext()) {
    KivXmlNodeI* child = children_.next();
    if (child->getType() != KivXmlElementNode) continue;
    auto* element = static_cast<KivXmlElementI*>(child);
    if (element->getName() != nullptr && std::strcmp(element->getName(), name_) == 0) return element;
  }
  return nullptr;
}
