// Element handles over the element table of a generated model, and their iterator.
#pragma once

#include <vector>

#include "kivqel/element.h"

class KivAlgorithmI;
class KivQelSolutionGetterI;
class KivMapI;
class KivQelElementTable;
class KivQelType;

// The element type code of a language type (kivqel/element.h lists the codes).
KivInt KivQelElementTypeCode(const KivQelType* type);
// A decision variable type, or an array of them.
bool KivQelIsDecisionType(const KivQelType* type);
// Appends the variables of the map's cells in the map's order.
void KivQelCollectVariables(KivMapI* map, KivNumVarArray& variables);

// A handle on one element of the table: a copy of its name and value. The typed accessors check
// the element type first ("GENERATE_204-ELEMENT_WRONG_TYPE" with the name and the type's name,
// "GENERATE_205-ELEMENT_NO_DVAR", "GENERATE_213-ELEMENT_NO_DEXPR") and name unnamed maps,
// collections and constraints after the element. With an algorithm, decision variables and
// expressions answer their values through the solution getter.
class KivQelElementTableElementI : public KivQelElementI {
  KIV_RTTI_DECLARE(KivQelElementTableElementI)
public:
  KivQelElementTableElementI(KivEnvI* env, const char* name, const KivQelValue& value, KivQelElementTable* table,
                             KivQelSolutionGetterI* getter);
  ~KivQelElementTableElementI() override;

  const char* getName() const override { return name_; }
  KivInt getElementType() const override;
  const KivQelLocationI* getLocation() const override;
  KIV_QEL_ELEMENT_VALUE_ACCESSORS
  bool isDecisionVariable() const override;
  bool isArray() const override;
  bool isSet() const override;
  bool isDecisionExpression() const override;
  bool isExternalData() const override;
  bool isDecisionExpressionName() const override;
  bool isPostProcessing() const override;
  KIV_QEL_ELEMENT_DECISION_ACCESSORS
  KivQelValue getValue() const override { return value_; }
  // Arrays of decision variables and expressions with a solution not yet cached are written cell
  // by cell through the handle's getter; anything else as the base writes it.
  void writeData(KivQelDataSerializerI& serializer) const override;

private:
  [[noreturn]] void wrongType() const;
  void checkKind(KivInt kind) const;
  void checkVariable() const;
  void checkExpression() const;
  KivExtractableI* extractable() const;
  KivMapI* namedMap() const;
  KivDiscreteDataCollectionI* namedCollection() const;
  // The map of the element type, named after the element.
  template <class Map>
  Map mapOf(KivInt kind) const {
    checkKind(kind);
    return Map(namedMap());
  }
  // The map of the element type as it is.
  KivExtractableMap heldMap(KivInt kind) const;
  // The collection of the element type, named after the element.
  template <class Handle, class Impl>
  Handle collectionOf(KivInt kind) const {
    checkKind(kind);
    return Handle(static_cast<Impl*>(namedCollection()));
  }

  const char* name_;
  KivQelValue value_;
  KivQelElementTable* table_;
  KivQelSolutionGetterI* getter_;
};

// The elements resolved when the iterator was made, in resolution order (internal names left out).
// An iterator that owns its elements deletes each handle when it makes the next and when it ends.
class KivQelElementTableIterator : public KivQelElementIteratorI {
  KIV_RTTI_DECLARE(KivQelElementTableIterator)
public:
  KivQelElementTableIterator(KivEnvI* env, KivQelElementTable* table, bool ownsElements, KivQelSolutionGetterI* getter);
  ~KivQelElementTableIterator() override;
  bool ok() const override { return position_ < names_.size(); }
  void next() override {
    if (ok()) ++position_;
  }
  KivQelElementI* get() override;

private:
  KivQelElementTable* table_;
  bool owns_;
  KivQelSolutionGetterI* getter_;
  std::vector<const char*> names_;
  std::size_t position_ = 0;
  KivQelElementI* last_ = nullptr;
};
