// Parses the bytes as an XML document; a document that parses is written and read back, and the
// second document must hold the same nodes as the first: node by node the same kinds, names,
// values, attributes and children, adjacent text nodes counting as one text. The only nodes allowed
// to differ are the white-space texts the writer's layout puts between the children of an element
// that holds no text (one whose content is written one child a line); inside elements that hold
// text, or keep their white space, and below them, nothing may be added.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kivxml/xml_document.h"

namespace {

bool parse(KivXmlDocument& document, const std::string& text) {
  KivXmlClearParseError();
  std::istringstream in(text);
  document.read(in);
  return !KivXmlHasParseError();
}

std::string written(KivXmlDocument& document) {
  std::ostringstream out;
  document.write(out);
  return out.str();
}

// The document model stores an empty text as null.
bool sameText(const char* a, const char* b) { return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0; }

bool isBlank(const char* text) {
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  return true;
}

std::vector<KivXmlNodeI*> nodesOf(KivXmlNodeIteratorI* held) {
  KivXmlNodeIterator iterator(held);
  std::vector<KivXmlNodeI*> nodes;
  while (iterator.hasNext()) nodes.push_back(iterator.next());
  return nodes;
}

// Whether the writer lays the element's content out on one stretch (as it must to keep it).
bool writtenOnOneStretch(const KivXmlElementI& element) {
  if (element.isSpacePreserved()) return true;
  const char* space = element.getAttributeValue("xml:space");
  if (space != nullptr && std::strcmp(space, "preserve") == 0) return true;
  for (KivXmlNodeI* child : nodesOf(element.getChildren())) {
    const int type = child->getType();
    if (type == KivXmlTextNode || type == KivXmlCDataNode || type == KivXmlCharRefNode) return true;
  }
  return false;
}

bool sameAttributes(const KivXmlElementI& a, const KivXmlElementI& b) {
  const std::vector<KivXmlNodeI*> first = nodesOf(a.getAttributes());
  const std::vector<KivXmlNodeI*> second = nodesOf(b.getAttributes());
  if (first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    auto* x = static_cast<KivXmlAttributeI*>(first[i]);
    auto* y = static_cast<KivXmlAttributeI*>(second[i]);
    if (!sameText(x->getName(), y->getName()) || !sameText(x->getValue(), y->getValue())) return false;
  }
  return true;
}

// The two nodes alike, apart from their children (which the caller compares).
bool sameNode(KivXmlNodeI* a, KivXmlNodeI* b) {
  if (a->getType() != b->getType()) return false;
  switch (a->getType()) {
    case KivXmlElementNode: {
      auto* x = static_cast<KivXmlElementI*>(a);
      auto* y = static_cast<KivXmlElementI*>(b);
      return sameText(x->getName(), y->getName()) && x->isSpacePreserved() == y->isSpacePreserved() &&
             sameAttributes(*x, *y);
    }
    case KivXmlTextNode:
    case KivXmlCommentNode:
    case KivXmlCDataNode:
      return sameText(static_cast<KivXmlTextualI*>(a)->getText(), static_cast<KivXmlTextualI*>(b)->getText());
    case KivXmlPINode: {
      auto* x = static_cast<KivXmlPII*>(a);
      auto* y = static_cast<KivXmlPII*>(b);
      return sameText(x->getTarget(), y->getTarget()) && sameText(x->getData(), y->getData());
    }
    case KivXmlCharRefNode: {
      auto* x = static_cast<KivXmlCharRefI*>(a);
      auto* y = static_cast<KivXmlCharRefI*>(b);
      return sameText(x->getName(), y->getName()) && x->getCode() == y->getCode();
    }
    default:
      return false;
  }
}

// One child for the comparison: a node, or the text of a run of adjacent text nodes (the parser
// makes a node of each reference it resolves, the writer writes the character instead or a
// reference for it, so the cut of a text into nodes is not kept, only its characters).
struct Item {
  KivXmlNodeI* node;  // null for a text
  std::string text;
};

std::vector<Item> itemsOf(const std::vector<KivXmlNodeI*>& nodes, bool dropBlank) {
  std::vector<Item> items;
  bool inText = false;
  for (KivXmlNodeI* node : nodes) {
    if (node->getType() != KivXmlTextNode) {
      items.push_back(Item{node, {}});
      inText = false;
      continue;
    }
    const char* text = static_cast<KivXmlTextI*>(node)->getText();
    if (!inText) items.push_back(Item{nullptr, {}});
    items.back().text += text != nullptr ? text : "";
    inText = true;
  }
  if (dropBlank) {
    std::vector<Item> kept;
    for (Item& item : items)
      if (item.node != nullptr || !isBlank(item.text.c_str())) kept.push_back(std::move(item));
    items = std::move(kept);
  }
  return items;
}

// Two lists of children to compare; with `exact` false the second may hold white-space texts more.
// `stretch`: the owner of the lists is written on one stretch.
struct Pair {
  std::vector<KivXmlNodeI*> first;
  std::vector<KivXmlNodeI*> second;
  bool exact;
  bool stretch;
};

// Walks both trees with an explicit stack (documents nest as deep as the parser allows).
bool sameDocuments(KivXmlDocument& a, KivXmlDocument& b) {
  if (!sameText(a.getVersion(), b.getVersion()) || !sameText(a.getDocTypeName(), b.getDocTypeName()) ||
      !sameText(a.getDocTypeId(), b.getDocTypeId()))
    return false;
  std::vector<Pair> pending;
  // At the top level the parser makes no node of the writer's line ends.
  pending.push_back(Pair{nodesOf(a.getChildren()), nodesOf(b.getChildren()), true, false});
  while (!pending.empty()) {
    const Pair pair = std::move(pending.back());
    pending.pop_back();
    const std::vector<Item> first = itemsOf(pair.first, false);
    const std::vector<Item> second = itemsOf(pair.second, !pair.exact);
    if (first.size() != second.size()) return false;
    for (std::size_t i = 0; i < second.size(); ++i) {
      if ((first[i].node == nullptr) != (second[i].node == nullptr)) return false;
      if (first[i].node == nullptr) {
        if (first[i].text != second[i].text) return false;
        continue;
      }
      if (!sameNode(first[i].node, second[i].node)) return false;
      if (first[i].node->getType() != KivXmlElementNode) continue;
      auto* x = static_cast<KivXmlElementI*>(first[i].node);
      auto* y = static_cast<KivXmlElementI*>(second[i].node);
      // Below an element written on one stretch every element is too.
      const bool stretch = pair.stretch || writtenOnOneStretch(*x);
      pending.push_back(Pair{nodesOf(x->getChildren()), nodesOf(y->getChildren()), stretch, stretch});
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KivXmlDocument document;
  if (!parse(document, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  const std::string text = written(document);
  KivXmlDocument again;
  if (!parse(again, text) || !sameDocuments(document, again)) std::abort();
  // What was read back writes the same text again.
  if (written(again) != text) std::abort();
  return 0;
}
