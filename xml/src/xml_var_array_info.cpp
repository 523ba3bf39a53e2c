// Arrays of integer variables as XML elements.
#include "kivxml/xml_var_array_info.h"

#include <memory>

#include "kiv/env.h"

// Turns an array of variables into an element with a child per item, and such an element back into
// an array. Writing takes the array's id before those of its items, so with a new writer the array
// gets 1 and its first variable 2. Reading only looks the children's ids up in the reader's table,
// so their objects must already be linked there.
KivInt KivXmlInfo_IntVarArray::writeBody(KivXmlWriter writer, const KivIntVarArray& array, KivXmlElementI* parent) {
  std::unique_ptr<KivXmlElementI> element(makeElement(writer));
  const std::string id = KivXmlWriter::idToText(writer.getImpl()->nextId());
  writer.addAttribute(element.get(), "Id", id.c_str());
  for (KivInt i = 0; i < array.getSize(); ++i) {
    KivNumVarI* variable = array[i].getImpl();
    // The first failing item ends the write, and the unique_ptr frees the element, which the
    // parent has not yet received.
    if (variable == nullptr || getContext()->writeObject(variable, writer, element.get()) == nullptr) return -1;
  }
  if (parent != nullptr) parent->addChild(element.get());
  element.release();
  return KivXmlWriter::textToId(id.c_str());
}

void* KivXmlInfo_IntVarArray::readOther(KivXmlReader reader, const KivXmlElementI* element) {
  KivIntVarArray array(KivEnv(getContext()->getEnv()), 0);
  KivXmlNodeIterator children(element->getChildren());
  while (children.hasNext()) {
    KivXmlNodeI* node = children.next();
    if (node->getType() != KivXmlElementNode) continue;
    KivInt id = 0;
    KivNumVarI* variable = nullptr;
    if (reader.findElementId(static_cast<KivXmlElementI*>(node), id) &&
        reader.isObjectOfType(id, KivNumVarI::GetTypeInfo()))
      variable =
          dynamic_cast<KivNumVarI*>(KivXmlObjectHandler::getTypedObjectById(&reader.getImpl()->getIdTable(), id));
    // One unusable child voids the whole array: what was gathered so far is ended.
    if (variable == nullptr) {
      array.end();
      return nullptr;
    }
    array.addPointer(variable);
  }
  return array.getImpl();
}
