// The descriptor of arrays of integer variables (tag "intVarArray"): one child element per variable.
#pragma once

#include "kiv/variables.h"
#include "kivxml/xml_context.h"

class KivXmlInfo_IntVarArray : public KivXmlInfo {
public:
  explicit KivXmlInfo_IntVarArray(KivXmlContextI* context) : KivXmlInfo(context, nullptr) {}
  const char* getTagName() const override { return "intVarArray"; }
  // An "intVarArray" element with a fresh "Id" (the array itself is not recorded) holding each
  // variable's element, appended to the parent; its id, or -1 when a variable is missing or its
  // write fails (then nothing is appended).
  virtual KivInt writeBody(KivXmlWriter writer, const KivIntVarArray& array, KivXmlElementI* parent);
  // A new array on the context's environment (its KivArrayI) of the variables the children refer
  // to; null when a child refers to nothing known or to no numeric variable.
  void* readOther(KivXmlReader reader, const KivXmlElementI* element) override;
};
