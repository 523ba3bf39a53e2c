// A descriptor of the tests: integer variables as "intVar" elements with their bounds as decimal
// integers and their name; read back as new variables on the reader's environment.
#pragma once

#include <string>

#include "kiv/env.h"
#include "kiv/variables.h"
#include "kivxml/xml_context.h"

class XmlTestIntVarInfo : public KivXmlInfo {
public:
  explicit XmlTestIntVarInfo(KivXmlContextI* context) : KivXmlInfo(context, "integer variables") {}
  const char* getTagName() const override { return "intVar"; }
  bool writeContent(KivXmlWriter writer, KivRtti* object, KivXmlElementI* element) override {
    const KivIntVar variable(dynamic_cast<KivNumVarI*>(object));
    writer.addAttribute(element, "lb", std::to_string(static_cast<long long>(variable.getLB())).c_str());
    writer.addAttribute(element, "ub", std::to_string(static_cast<long long>(variable.getUB())).c_str());
    return true;
  }
  KivRtti* readExtractable(KivXmlReader reader, const KivXmlElementI* element) override {
    KivIntVar variable(KivEnv(reader.getEnv()),
                       static_cast<KivInt>(std::stoll(reader.getAttributeValue(element, "lb"))),
                       static_cast<KivInt>(std::stoll(reader.getAttributeValue(element, "ub"))),
                       reader.getAttributeValue(element, "name"));
    return variable.getImpl();
  }
};
