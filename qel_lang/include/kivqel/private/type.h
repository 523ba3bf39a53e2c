// Type objects of the language: the type of every declaration, expression and function signature,
// with the assignability rules the type checker and the function table rest on.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "kiv/memory.h"
#include "kiv/types.h"
#include "kivqel/exception.h"
#include "kivqel/private/simple_array.h"

class KivQelArrayType;
class KivQelCollectionType;
class KivQelDecisionVarType;
class KivQelFunctionType;
class KivQelRangeType;
class KivQelSchemaType;
class KivQelSetType;
class KivQelTupleType;

// Root of the type classes. Predefined types have no environment and keep a literal name; the
// other types are allocated from an environment and keep their name interned there. An array
// made from an environment names itself when its name is first asked for.
class KivQelType : public KivEnvObjectI {
public:
  KivQelType(KivEnvI* env, const char* name) : KivEnvObjectI(env), name_(internName(name)) {}
  ~KivQelType() override;
  KivQelType(const KivQelType&) = delete;
  KivQelType& operator=(const KivQelType&) = delete;

  const char* getName() const {
    const char* name = name_.load(std::memory_order_acquire);
    return name != nullptr ? name : nameOnDemand();
  }

  virtual const char* getDeclaredName() const;
  virtual bool isAssignableFrom(const KivQelType* other) const = 0;
  virtual bool isInt() const;
  virtual bool isFloat() const;
  virtual bool isString() const;
  virtual bool isBoolean() const;
  virtual bool isConstraint() const;
  virtual bool isCollection() const;
  virtual bool isArray() const;
  virtual bool isRange() const;
  virtual bool isTuple() const;
  virtual bool isDecisionVariable() const;
  virtual bool isDecisionExpression() const;
  virtual bool isInterval() const;
  virtual bool isSequence() const;
  virtual bool isFunction() const;
  // A function type that is none of the four predefined function kinds.
  bool isUserFunction() const;
  virtual bool isStepFunction() const;
  virtual bool isPwlFunction() const;
  virtual bool isSet() const;
  virtual bool isSchema() const;
  virtual bool isTemplate() const;
  virtual bool isCumulFunction() const;
  virtual bool isStateFunction() const;
  // Casts; callers test the kind first.
  virtual const KivQelRangeType* asRange() const;
  virtual const KivQelCollectionType* asCollection() const;
  virtual const KivQelSetType* asSet() const;
  virtual const KivQelArrayType* asArray() const;
  virtual const KivQelTupleType* asTuple() const;
  virtual const KivQelSchemaType* asSchema() const;
  virtual const KivQelDecisionVarType* asDecisionVariable() const;
  virtual const KivQelFunctionType* asFunction() const;
  // The type of the values a solution gives for an element of this type.
  virtual const KivQelType* getSolutionType(bool floatValues) const;

  // The environment's interned copy of the text, or the text itself without environment.
  const char* internName(const char* text) const;
  // The type of the values an indexer of this type yields.
  const KivQelType* getIndexType() const;
  // The name shown for this type inside composite names.
  const char* getDisplayName() const;
  // The type itself, or the referent of a named type with a declared name (repeatedly).
  static const KivQelType* Unnamed(const KivQelType* type);

protected:
  void setName(const char* name) { name_.store(internName(name), std::memory_order_release); }
  // The name of a type that has none yet: made and kept by the types that name themselves late,
  // null for the others.
  virtual const char* nameOnDemand() const;

  mutable std::atomic<const char*> name_;
};

// The scalar predefined types ("int", "float", "*", "void" ...); their predicates compare the
// object with the predefined singletons.
class KivQelPredefinedType : public KivQelType {
public:
  explicit KivQelPredefinedType(const char* name) : KivQelType(nullptr, name) {}
  ~KivQelPredefinedType() override;

  bool isAssignableFrom(const KivQelType* other) const override;
  bool isInt() const override;
  bool isFloat() const override;
  bool isString() const override;
  bool isBoolean() const override;
  bool isConstraint() const override;
  bool isInterval() const override;
  bool isSequence() const override;
  bool isTemplate() const override;
};

// "range", "range*" and "range float".
class KivQelRangeType : public KivQelPredefinedType {
public:
  KivQelRangeType(const char* name, const KivQelType* baseType, bool openRange)
      : KivQelPredefinedType(name), baseType_(baseType), openRange_(openRange ? 1 : 0) {}
  ~KivQelRangeType() override;

  bool isRange() const override;
  const KivQelType* getBaseType() const { return baseType_; }
  bool isOpenRange() const { return openRange_ != 0; }

private:
  const KivQelType* baseType_;
  KivInt openRange_;
};

// The dvar and dexpr types.
class KivQelDecisionVarType : public KivQelPredefinedType {
public:
  KivQelDecisionVarType(const char* name, const KivQelType* baseType, bool isExpression)
      : KivQelPredefinedType(name), baseType_(baseType), isExpression_(isExpression ? 1 : 0) {}
  ~KivQelDecisionVarType() override;

  bool isAssignableFrom(const KivQelType* other) const override;
  bool isInt() const override;
  bool isFloat() const override;
  bool isBoolean() const override;
  bool isDecisionVariable() const override;
  bool isDecisionExpression() const override;
  bool isInterval() const override;
  bool isSequence() const override;
  const KivQelType* getSolutionType(bool floatValues) const override;

  const KivQelType* getBaseType() const { return baseType_; }
  // "int" for the bases "int+" and "boolean", "float" for "float+", the base otherwise.
  const KivQelType* getNormalizedBase() const;
  // Whether a range of that type may be the domain of a variable of this type.
  bool acceptsDomain(const KivQelType* rangeType) const;

private:
  const KivQelType* baseType_;
  KivInt isExpression_;
};

// "userFunction", "pwlFunction", "stepFunction", "cumulFunction" and "stateFunction".
class KivQelFunctionType : public KivQelType {
public:
  KivQelFunctionType(const char* name, const char* invokeName) : KivQelType(nullptr, name), invokeName_(invokeName) {}
  ~KivQelFunctionType() override;

  bool isAssignableFrom(const KivQelType* other) const override;
  bool isFunction() const override;
  bool isStepFunction() const override;
  bool isPwlFunction() const override;
  bool isCumulFunction() const override;
  bool isStateFunction() const override;
  const KivQelType* getSolutionType(bool floatValues) const override;
  // The built-in function called when a value of this type is applied to arguments, or null.
  virtual const char* getInvokeName() const;

private:
  const char* invokeName_;
};

// Collections of an item type. referenceFlags marks the tuple components that refer to tuples of
// another set.
class KivQelCollectionType : public KivQelType {
public:
  KivQelCollectionType(KivEnvI* env, const KivQelType* itemType);
  ~KivQelCollectionType() override;

  bool isAssignableFrom(const KivQelType* other) const override;
  bool isCollection() const override;

  const KivQelType* getItemType() const { return itemType_; }
  bool acceptsTupleIndex(const KivQelTupleType* tupleType) const;
  bool matchesReferences(const KivQelTupleType* tupleType) const;
  // KivQelAssertFailed when no flag was marked.
  KivInt getReferenceFlag(KivInt index) const;
  void markReference(KivInt index);
  bool hasReferenceFlags() const { return referenceFlags_ != nullptr; }

protected:
  // A predefined collection with a given name.
  KivQelCollectionType(const char* name, const KivQelType* itemType);
  // The collection rule shared by sets and arrays.
  bool collectionAccepts(const KivQelType* other) const;

  const KivQelType* itemType_;
  SimpleArrayI<KivInt>* referenceFlags_ = nullptr;
};

// Sets; order 0 none, 1 ordered, 2 sorted, 3 reversed.
class KivQelSetType : public KivQelCollectionType {
public:
  KivQelSetType(KivEnvI* env, const KivQelType* itemType, KivInt order = 0, bool implicitIndex = false);
  // A predefined set type.
  KivQelSetType(const char* name, const KivQelType* itemType) : KivQelCollectionType(name, itemType) {}
  ~KivQelSetType() override;

  bool isAssignableFrom(const KivQelType* other) const override;
  bool isSet() const override;

  void computeName();
  std::int32_t getOrder() const { return order_; }
  bool isImplicitIndex() const { return implicitIndex_ != 0; }

private:
  KivInt implicitIndex_ = 0;
  std::int32_t order_ = 0;
};

// "{*}": accepts every set.
class KivQelJokerSetType : public KivQelSetType {
public:
  KivQelJokerSetType(const char* name, const KivQelType* itemType) : KivQelSetType(name, itemType) {}
  ~KivQelJokerSetType() override;
  bool isAssignableFrom(const KivQelType* other) const override;
};

// Arrays of an item type over an indexer type.
class KivQelArrayType : public KivQelCollectionType {
public:
  KivQelArrayType(KivEnvI* env, const KivQelType* itemType, const KivQelType* indexerType);
  // A predefined array type with a given name.
  KivQelArrayType(const char* name, const KivQelType* itemType, const KivQelType* indexerType,
                  const KivQelType* innermostItemType);
  ~KivQelArrayType() override;

  bool isAssignableFrom(const KivQelType* other) const override;
  bool isCollection() const override;
  bool isArray() const override;
  const KivQelType* getSolutionType(bool floatValues) const override;

  const KivQelType* getIndexerType() const { return indexerType_; }
  const KivQelArrayType* getOuterArray() const { return outerArray_; }
  // innermostItemType when fixed, else the first item type that is not an array.
  const KivQelType* getInnermostItemType() const;
  // The array owns the indexer from then on.
  void setOwnedIndexer(KivQelType* indexer) { ownedIndexer_ = indexer; }
  // Cache of getIndexType of the indexer, filled by its users.
  const KivQelType* getCachedIndexType() const { return indexType_; }
  void setCachedIndexType(const KivQelType* type) const { indexType_ = type; }
  // "[indexer]" for this array and each item array below it.
  void appendIndexSuffix(std::string& out) const;

protected:
  // The innermost item's name, "[]" for an item array of an outer array, then the index suffix.
  const char* nameOnDemand() const override;

private:
  // An item array is made for its outer array alone: it learns this array, and its name shows it.
  void adoptItemArray();
  // The conditions of isAssignableFrom on this level alone, the items aside.
  bool acceptsLevel(const KivQelArrayType* other) const;

  KivQelType* ownedIndexer_ = nullptr;
  const KivQelType* indexerType_;
  mutable const KivQelType* indexType_ = nullptr;
  const KivQelArrayType* outerArray_ = nullptr;
  const KivQelType* innermostItemType_ = nullptr;
  mutable KivQelArrayType* solutionType_ = nullptr;
  mutable KivQelArrayType* floatSolutionType_ = nullptr;
};

// Tuple types: components with types, names and key flags; closed by close(), which names the type
// and makes its key tuple.
class KivQelTupleType : public KivQelType {
public:
  // "GENERATE_047-NO_TUPLE_COMPONENT": the tuple's declared name (else its name), then the
  // component name or index.
  class NoComponent : public KivQelExceptionImpl {
  public:
    explicit NoComponent(const KivQelTupleType* tuple);
    NoComponent(const NoComponent&) = default;
    ~NoComponent() override;
  };

  explicit KivQelTupleType(KivEnvI* env);
  ~KivQelTupleType() override;

  bool isAssignableFrom(const KivQelType* other) const override;
  bool isTuple() const override;
  virtual bool isKeyCompatible(const KivQelType* other) const;

  // Appends a component (the name is interned); for an open tuple only.
  void addComponent(const KivQelType* type, const char* name, bool key);
  void close();
  bool isClosed() const { return closed_ != 0; }
  // The levels of tuple types nested in this one, itself included (1 without tuple components);
  // known once closed.
  KivInt getNesting() const { return nesting_; }
  KivInt getComponentCount() const { return componentTypes_ ? componentTypes_->getCount() : 0; }
  // Index of the component of that name, -1 when none (or for a null or empty name).
  KivInt findComponent(const char* name) const;
  // Index of the component, or NoComponent.
  KivInt getComponentIndex(const char* name) const;
  bool hasComponent(const char* name) const { return findComponent(name) >= 0; }
  // NoComponent for an index outside 0..count-1.
  void checkComponent(KivInt index) const;
  const KivQelType* getComponentType(KivInt index) const;
  const char* getComponentName(KivInt index) const;
  bool isKey(KivInt index) const;
  const KivQelTupleType* getKeyTuple() const { return keyTuple_; }
  const KivQelTupleType* getKeyOwner() const { return keyOwner_; }
  KivInt getKeyIndex(KivInt i) const { return (*keyIndexes_)[i]; }
  // The key tuple, or the tuple itself when it has none.
  const KivQelTupleType* getKeyTupleOrSelf() const { return keyTuple_ ? keyTuple_ : this; }

  bool hasSchema() const { return schema_ != nullptr; }
  // KivQelAssertFailed without schema.
  const KivQelType* getSchemaType() const;
  void setSchema(const KivQelType* schema, bool owned);
  void makeAnonymousSchema();

  // Raisers of KivQelTupleType::NoComponent.
  [[noreturn]] void raiseNoComponent(const char* name) const;
  [[noreturn]] void raiseNoComponent(KivInt index) const;

protected:
  // The predefined "<*>".
  explicit KivQelTupleType(const char* name);

private:
  // Appends the component type's name as this tuple type's name holds it.
  void appendComponentName(std::string& text, const KivQelType* component) const;

  const KivQelType* schema_ = nullptr;
  KivInt ownsSchema_ = 0;
  SimpleArrayPtrI<const KivQelType>* componentTypes_ = nullptr;
  SimpleArrayPtrI<const char>* componentNames_ = nullptr;
  KivInt closed_ = 0;
  KivInt nesting_ = 1;
  SimpleArrayI<KivInt>* keyFlags_ = nullptr;
  KivQelTupleType* keyTuple_ = nullptr;
  const KivQelTupleType* keyOwner_ = nullptr;
  SimpleArrayI<KivInt>* keyIndexes_ = nullptr;
};

// "<*>": accepts every tuple type.
class KivQelJokerTupleType : public KivQelTupleType {
public:
  explicit KivQelJokerTupleType(const char* name) : KivQelTupleType(name) {}
  ~KivQelJokerTupleType() override;
  bool isAssignableFrom(const KivQelType* other) const override;
};

// The schema of a tuple type.
class KivQelSchemaType : public KivQelType {
public:
  // Owns the tuple type; named "tuple" and the tuple's name.
  explicit KivQelSchemaType(KivQelTupleType* tupleType);
  // Does not own it; named prefix, "tuple", the tuple's name.
  KivQelSchemaType(const KivQelTupleType* tupleType, const char* prefix);
  // The predefined "schema type".
  explicit KivQelSchemaType(const char* name) : KivQelType(nullptr, name) {}
  ~KivQelSchemaType() override;

  bool isAssignableFrom(const KivQelType* other) const override;
  bool isSchema() const override;
  const KivQelTupleType* getTupleType() const { return tupleType_; }

private:
  const KivQelTupleType* tupleType_ = nullptr;
  KivInt ownsTuple_ = 0;
};

// A name given to a type: every question is forwarded to the referent.
class KivQelNamedType : public KivQelType {
public:
  KivQelNamedType(KivEnvI* env, const KivQelType* referent, const char* declaredName);
  ~KivQelNamedType() override;

  const KivQelType* getReferent() const { return referent_; }
  const char* getDeclaredName() const override;
  bool isAssignableFrom(const KivQelType* other) const override;
  bool isInt() const override;
  bool isFloat() const override;
  bool isString() const override;
  bool isBoolean() const override;
  bool isConstraint() const override;
  bool isCollection() const override;
  bool isArray() const override;
  bool isRange() const override;
  bool isTuple() const override;
  bool isDecisionVariable() const override;
  bool isDecisionExpression() const override;
  bool isInterval() const override;
  bool isSequence() const override;
  bool isFunction() const override;
  bool isStepFunction() const override;
  bool isPwlFunction() const override;
  bool isSet() const override;
  bool isSchema() const override;
  bool isTemplate() const override;
  bool isCumulFunction() const override;
  bool isStateFunction() const override;
  const KivQelRangeType* asRange() const override;
  const KivQelCollectionType* asCollection() const override;
  const KivQelSetType* asSet() const override;
  const KivQelArrayType* asArray() const override;
  const KivQelTupleType* asTuple() const override;
  const KivQelSchemaType* asSchema() const override;
  const KivQelDecisionVarType* asDecisionVariable() const override;
  const KivQelFunctionType* asFunction() const override;
  const KivQelType* getSolutionType(bool floatValues) const override;

private:
  const KivQelType* referent_;
  const char* declaredName_;
};

// Tuple and set types that the built-in functions make for transitions; they inherit every rule.
class KivQelTransitionTupleType : public KivQelTupleType {
public:
  using KivQelTupleType::KivQelTupleType;
  ~KivQelTransitionTupleType() override;
};

class KivQelTransitionSetType : public KivQelSetType {
public:
  using KivQelSetType::KivQelSetType;
  ~KivQelTransitionSetType() override;
};
