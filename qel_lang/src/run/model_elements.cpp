// What the model object's printing and exports ask of an element: the selections and the element's
// data statement.
#include "kivqel/data_serializer.h"
#include "kivqel/element.h"

bool KivQelElementI::isDecisionVariableElement() const {
  const char* name = getName();
  return isDecisionVariable() && !(name != nullptr && name[0] == '.');
}

bool KivQelElementI::isDecisionExpressionElement() const { return isDecisionExpression(); }

bool KivQelElementI::isInternalData() const { return !isExternalData(); }

void KivQelElementI::serialize(KivQelDataSerializerI& serializer) const {
  serializer.addElement(const_cast<KivQelElementI*>(this));
}

void KivQelElementI::writeData(KivQelDataSerializerI& serializer) const { serializer.printElementValue(*this); }
