// Element definitions: what a checked model knows of each element before any data is read (its
// kind, name, declaration place and the structure its kind implies). The element definition table
// makes and owns them.
#pragma once

#include <cstdint>

#include "kiv/env_hash_table.h"
#include "kiv/rtti.h"
#include "kiv/types.h"
#include "kivqel/private/simple_array.h"

class KivQelArrayDefinitionI;
class KivQelAst;
class KivQelConstraintDefinitionI;
class KivQelDecisionExprDefinitionI;
class KivQelElementDefinitionTable;
class KivQelLocationI;
class KivQelNode;
class KivQelRangeDefinitionI;
class KivQelSetDefinitionI;
class KivQelTemplateElementDefinitionI;
class KivQelTupleDefinitionI;
class KivQelTupleSchemaDefinitionI;

// The kinds of element definitions; KivQelElementDefinitionI::getKindName gives their display names.
enum KivQelElementDefinitionKind : std::int32_t {
  KivQelDefUnknown = 0,
  KivQelDefInt = 1,
  KivQelDefFloat = 2,
  KivQelDefString = 3,
  KivQelDefBoolean = 4,
  KivQelDefArray = 5,
  KivQelDefSet = 6,
  KivQelDefConstraint = 7,
  KivQelDefRange = 8,
  KivQelDefTuple = 9,
  KivQelDefTupleSchema = 10,
  KivQelDefTemplate = 11,
  KivQelDefInterval = 12,
  KivQelDefSequence = 13,
  KivQelDefFunction = 14,
  KivQelDefCumulFunction = 15,
  KivQelDefStateFunction = 16,
};

class KivQelElementDefinitionI;
using KivQelDefinitionArray = SimpleArrayPtrI<KivQelElementDefinitionI>;
using KivQelNameArray = SimpleArrayPtrI<const char>;
// Component name to definition.
using KivQelWithTable = KivStringHashTable<KivQelElementDefinitionI*>;

class KivQelElementDefinitionI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelElementDefinitionI)
public:
  ~KivQelElementDefinitionI() override;
  KivQelElementDefinitionI(const KivQelElementDefinitionI&) = delete;
  KivQelElementDefinitionI& operator=(const KivQelElementDefinitionI&) = delete;

  const char* getName() const { return name_; }
  std::int32_t getKind() const { return kind_; }
  const KivQelLocationI* getLocation() const { return location_; }
  KivQelNode* getValueNode() const { return valueNode_; }
  KivInt getScopeFlag() const { return scopeFlag_; }
  bool hasNoValue() const { return hasNoValue_ != 0; }
  const KivEnvObjectI* getSource() const { return source_; }
  void setSource(const KivEnvObjectI* source) { source_ = source; }

  virtual bool isDecisionVariable() const;
  virtual bool isReservedKind() const;
  virtual bool isDataContainer() const;
  virtual bool isDecisionExpression() const;
  // The innermost item definition of arrays, sets and ranges; the definition itself otherwise.
  virtual const KivQelElementDefinitionI* getValueDefinition() const;

  // The display name of a kind; KivQelInternal for kind 0, KivQelAssertFailed above 16.
  static const char* getKindName(std::int32_t kind);

  // Casts after a kind check: "INTERFACE_015-ELEMENTDEFINITION_WRONG_TYPE" on a mismatch.
  KivQelArrayDefinitionI* asArray();
  KivQelConstraintDefinitionI* asConstraint();
  KivQelRangeDefinitionI* asRange();
  KivQelSetDefinitionI* asSet();
  KivQelTemplateElementDefinitionI* asTemplate();
  KivQelTupleDefinitionI* asTuple();
  KivQelTupleSchemaDefinitionI* asTupleSchema();
  // Accepts a decision expression that is not an array of them.
  KivQelDecisionExprDefinitionI* asDecisionExpr();
  const KivQelArrayDefinitionI* asArray() const { return const_cast<KivQelElementDefinitionI*>(this)->asArray(); }
  const KivQelSetDefinitionI* asSet() const { return const_cast<KivQelElementDefinitionI*>(this)->asSet(); }
  const KivQelTupleSchemaDefinitionI* asTupleSchema() const {
    return const_cast<KivQelElementDefinitionI*>(this)->asTupleSchema();
  }

protected:
  KivQelElementDefinitionI(KivEnvI* env, const char* name, std::int32_t kind, const KivQelLocationI* location,
                           KivQelNode* valueNode, KivInt scopeFlag);
  void setHasNoValue(bool value) { hasNoValue_ = value ? 1 : 0; }

private:
  void checkKind(std::int32_t expected) const;

  const char* name_;
  std::int32_t kind_;
  const KivQelLocationI* location_;
  KivQelNode* valueNode_;
  KivInt scopeFlag_;
  KivInt hasNoValue_ = 0;
  const KivEnvObjectI* source_ = nullptr;
};

// int, float, string, boolean and the scheduling kinds.
class KivQelSimpleDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelSimpleDefinitionI)
public:
  KivQelSimpleDefinitionI(KivEnvI* env, const char* name, std::int32_t kind, const KivQelLocationI* location,
                          KivQelNode* valueNode, KivInt scopeFlag, bool decisionVariable);
  ~KivQelSimpleDefinitionI() override;
  bool isDecisionVariable() const override;

private:
  KivInt decisionVariable_;
};

class KivQelArrayDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelArrayDefinitionI)
public:
  // Takes the index array; the item is owned when ownsItem is set.
  KivQelArrayDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location, KivQelNode* valueNode,
                         KivInt scopeFlag, KivQelDefinitionArray* indexDefinitions,
                         KivQelElementDefinitionI* itemDefinition, bool ownsItem);
  ~KivQelArrayDefinitionI() override;

  bool isDecisionVariable() const override;
  bool isDataContainer() const override;
  bool isDecisionExpression() const override;
  const KivQelElementDefinitionI* getValueDefinition() const override;

  KivInt getDimensionCount() const { return indexDefinitions_->getCount(); }
  KivQelElementDefinitionI* getIndexDefinition(KivInt i) const { return (*indexDefinitions_)[i]; }
  const KivQelDefinitionArray* getIndexDefinitions() const { return indexDefinitions_; }
  KivQelElementDefinitionI* getItemDefinition() const { return itemDefinition_; }
  bool ownsItem() const { return ownsItem_ != 0; }

  void addWithDefinition(const char* componentName, KivQelElementDefinitionI* definition);
  bool hasWithTable() const { return withTable_ != nullptr; }
  bool hasWithDefinition(const KivQelElementDefinitionI* column) const;
  KivQelElementDefinitionI* getWithDefinition(const KivQelElementDefinitionI* column) const;
  // The array owns the new index definition; an index definition it owned there is destroyed.
  void setIndexDefinition(KivInt i, KivQelElementDefinitionI* definition);
  // An owned previous item is destroyed; the ownership flag stays as it is.
  void setItemDefinition(KivQelElementDefinitionI* definition);

private:
  KivQelDefinitionArray* indexDefinitions_;
  KivQelElementDefinitionI* itemDefinition_;
  KivQelWithTable* withTable_ = nullptr;
  KivInt ownsItem_;
  SimpleArrayI<KivInt>* ownedIndexFlags_ = nullptr;
};

// Set modifiers.
enum KivQelSetModifier : std::int32_t {
  KivQelSetPlain = -1,
  KivQelSetOrdered = 0,
  KivQelSetSorted = 1,
  KivQelSetReversed = 2,
};

class KivQelSetDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelSetDefinitionI)
public:
  KivQelSetDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location, KivQelNode* valueNode,
                       KivInt scopeFlag, KivQelElementDefinitionI* itemDefinition, std::int32_t modifier);
  ~KivQelSetDefinitionI() override;

  bool isDataContainer() const override;
  const KivQelElementDefinitionI* getValueDefinition() const override;

  KivQelElementDefinitionI* getItemDefinition() const { return itemDefinition_; }
  std::int32_t getModifier() const { return modifier_; }
  void addWithDefinition(const char* componentName, KivQelElementDefinitionI* definition);
  bool hasWithTable() const { return withTable_ != nullptr; }
  bool hasWithDefinition(const KivQelElementDefinitionI* column) const;
  KivQelElementDefinitionI* getWithDefinition(const KivQelElementDefinitionI* column) const;

private:
  KivQelElementDefinitionI* itemDefinition_;
  KivQelWithTable* withTable_ = nullptr;
  std::int32_t modifier_;
};

class KivQelRangeDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelRangeDefinitionI)
public:
  KivQelRangeDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location, KivInt scopeFlag,
                         KivQelElementDefinitionI* itemDefinition);
  ~KivQelRangeDefinitionI() override;

  const KivQelElementDefinitionI* getValueDefinition() const override;
  KivQelElementDefinitionI* getItemDefinition() const { return itemDefinition_; }

  // Each bound is a text or a definition.
  void setBounds(const char* lowerText, KivQelElementDefinitionI* lowerDefinition, const char* upperText,
                 KivQelElementDefinitionI* upperDefinition);
  bool hasLowerText() const { return lowerText_ != nullptr; }
  bool hasLowerDefinition() const { return lowerDefinition_ != nullptr; }
  bool hasUpperText() const { return upperText_ != nullptr; }
  bool hasUpperDefinition() const { return upperDefinition_ != nullptr; }
  // KivQelAssertFailed while the bound is not set.
  const char* getLowerText() const;
  const char* getUpperText() const;
  KivQelElementDefinitionI* getLowerDefinition() const;
  KivQelElementDefinitionI* getUpperDefinition() const;

private:
  KivQelElementDefinitionI* itemDefinition_;
  const char* lowerText_ = nullptr;
  KivQelElementDefinitionI* lowerDefinition_ = nullptr;
  const char* upperText_ = nullptr;
  KivQelElementDefinitionI* upperDefinition_ = nullptr;
};

class KivQelTupleDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelTupleDefinitionI)
public:
  KivQelTupleDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location, KivQelNode* valueNode,
                         KivInt scopeFlag, KivQelElementDefinitionI* schemaDefinition);
  ~KivQelTupleDefinitionI() override;
  KivQelElementDefinitionI* getSchemaDefinition() const { return schemaDefinition_; }

private:
  KivQelElementDefinitionI* schemaDefinition_;
};

class KivQelTupleSchemaDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelTupleSchemaDefinitionI)
public:
  // Takes the column array (not the column definitions).
  KivQelTupleSchemaDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location, KivInt scopeFlag,
                               KivQelDefinitionArray* columnDefinitions);
  ~KivQelTupleSchemaDefinitionI() override;

  KivInt getColumnCount() const { return columnDefinitions_->getCount(); }
  KivQelElementDefinitionI* getColumnDefinition(KivInt i) const { return (*columnDefinitions_)[i]; }
  const KivQelDefinitionArray* getColumnDefinitions() const { return columnDefinitions_; }
  KivQelTupleSchemaDefinitionI* getKeyDefinition() const { return keyDefinition_; }
  void setKeyDefinition(KivQelTupleSchemaDefinitionI* keyDefinition) { keyDefinition_ = keyDefinition; }
  // True for every column without key columns; else whether the column is one of the key's.
  bool isKeyColumn(const KivQelElementDefinitionI* columnDefinition) const;

private:
  KivQelDefinitionArray* columnDefinitions_;
  KivQelTupleSchemaDefinitionI* keyDefinition_ = nullptr;
};

// The iterations of a constraint or decision expression: names, definitions of the iterated sets
// and of their optional index sets; three parallel arrays that the definition owns.
struct KivQelIterations {
  KivQelNameArray* names = nullptr;
  KivQelDefinitionArray* definitions = nullptr;
  KivQelDefinitionArray* indexDefinitions = nullptr;

  bool isSet() const { return names != nullptr || definitions != nullptr || indexDefinitions != nullptr; }
  void destroy();
};

class KivQelConstraintDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelConstraintDefinitionI)
public:
  KivQelConstraintDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location);
  ~KivQelConstraintDefinitionI() override;

  // Once only; the three arrays have the same length and are owned from then on.
  void setIterations(KivQelNameArray* names, KivQelDefinitionArray* definitions,
                     KivQelDefinitionArray* indexDefinitions);
  const KivQelIterations& getIterations() const { return iterations_; }
  void setConstraintKind(std::int32_t kind) { constraintKind_ = kind; }
  std::int32_t getConstraintKind() const { return constraintKind_; }

private:
  KivQelIterations iterations_;
  std::int32_t constraintKind_ = -1;
};

class KivQelDecisionExprDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelDecisionExprDefinitionI)
public:
  KivQelDecisionExprDefinitionI(KivEnvI* env, const char* name, std::int32_t kind, const KivQelLocationI* location,
                                KivInt scopeFlag);
  ~KivQelDecisionExprDefinitionI() override;

  bool isDecisionExpression() const override;

  // A second call clears the iterations and stores nothing.
  void setIterations(KivQelNameArray* names, KivQelDefinitionArray* definitions,
                     KivQelDefinitionArray* indexDefinitions);
  const KivQelIterations& getIterations() const { return iterations_; }
  // The first binding only; the type checker counts the others in getBindingCount.
  void bind(void* value, void* context);
  KivInt& bindingCount() { return bindingCount_; }
  KivInt getBindingCount() const { return bindingCount_; }
  void* getBindingValue() const { return bindingValue_; }
  void* getBindingContext() const { return bindingContext_; }
  // Takes the array; inherits the flag of the first referenced expression that has it.
  void setReferences(KivQelDefinitionArray* references);
  const KivQelDefinitionArray* getReferences() const { return references_; }
  void markReferenced() { referencedMark_ = 1; }
  bool isReferenced() const { return referencedMark_ != 0; }
  void setInheritedFlag(bool flag) { inheritedFlag_ = flag ? 1 : 0; }
  bool getInheritedFlag() const { return inheritedFlag_ != 0; }

private:
  KivInt referencedMark_ = 0;
  KivInt bindingCount_ = 0;
  void* bindingValue_ = nullptr;
  void* bindingContext_ = nullptr;
  KivQelIterations iterations_;
  KivQelDefinitionArray* references_ = nullptr;
  KivInt inheritedFlag_ = 0;
};

class KivQelTemplateElementDefinitionI : public KivQelElementDefinitionI {
  KIV_RTTI_DECLARE(KivQelTemplateElementDefinitionI)
public:
  KivQelTemplateElementDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location,
                                   KivQelNode* templateNode);
  // Over the template's own tree (its top is the template node, it has no root and holds the
  // body's element definition table); the definition owns the tree.
  KivQelTemplateElementDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location, KivQelAst* tree);
  ~KivQelTemplateElementDefinitionI() override;
  KivQelNode* getTemplateNode() const { return templateNode_; }
  // The template's own tree, or null.
  KivQelAst* getTree() const { return tree_; }

private:
  KivQelNode* templateNode_;
  KivQelAst* tree_ = nullptr;
};

// The named definitions of one table in the order they were added (those added later are not
// visited).
class KivQelElementDefinitionIteratorI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelElementDefinitionIteratorI)
public:
  explicit KivQelElementDefinitionIteratorI(const KivQelElementDefinitionTable* table);
  ~KivQelElementDefinitionIteratorI() override;

  bool ok() const { return position_ < count_; }
  void next() {
    if (position_ < count_) ++position_;
  }
  // KivQelAssertFailed when the name is not in the table's own map.
  KivQelElementDefinitionI* current() const;

private:
  const KivQelElementDefinitionTable* table_;
  KivInt count_;
  KivInt position_ = 0;
};
