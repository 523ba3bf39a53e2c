/*
 * Keeps the element definitions of one scope and builds them from types. Named definitions are
 * filed by name, and nameless ones by the address of their type; lookups go on to the parent
 * scopes, while additions go to this table alone. Declarations pass through makeDefinition, which
 * classifies the type and calls definitionForType for nested items, indexes and columns, so that
 * equal type objects share one definition. The table owns what is in its two maps, and new objects
 * sit in KivOwned until a map or another definition has taken them over.
 */
#include "kivqel/private/element_definition_table.h"

#include <string>

#include "kiv/env.h"
#include "kiv/owned.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"

namespace {
constexpr const char* elementDefinitionTableUnit = "src/elementdefinitiontable";

// Drops const to suit the map's key type. Since a key is a bare address, two types with the same
// structure but at different addresses get separate definitions.
void* keyOf(const void* key) { return const_cast<void*>(key); }

// The kind tests in the order that settles types answering several of them (a boolean is also an
// integer).
struct KindTest {
  // A pointer to a member function, so one loop can apply each test to a type instead of a chain
  // of conditions.
  bool (KivQelType::*test)() const;
  std::int32_t kind;
};
constexpr KindTest KindTests[] = {
    {&KivQelType::isBoolean, KivQelDefBoolean},    {&KivQelType::isInt, KivQelDefInt},
    {&KivQelType::isFloat, KivQelDefFloat},        {&KivQelType::isString, KivQelDefString},
    {&KivQelType::isArray, KivQelDefArray},        {&KivQelType::isSet, KivQelDefSet},
    {&KivQelType::isRange, KivQelDefRange},        {&KivQelType::isTuple, KivQelDefTuple},
    {&KivQelType::isSchema, KivQelDefTupleSchema}, {&KivQelType::isConstraint, KivQelDefConstraint},
    {&KivQelType::isInterval, KivQelDefInterval},  {&KivQelType::isSequence, KivQelDefSequence},
};
}  // namespace

KivQelElementDefinitionTable::KivQelElementDefinitionTable(KivEnvI* env, KivQelElementDefinitionTable* parent)
    : KivEnvObjectI(env), parent_(parent), names_(nullptr), nameMap_(nullptr), typeMap_(nullptr) {
  // The destructor does not run when a constructor throws, so the first two objects are held by
  // KivOwned until the last allocation has succeeded. The type map comes last and can go straight
  // into its field.
  KivOwned<KivQelNameArray> names(new (env) KivQelNameArray(env));
  KivOwned<KivStringHashTable<KivQelElementDefinitionI*>> nameMap(
      new (env->getAllocator()) KivStringHashTable<KivQelElementDefinitionI*>(env, 31));
  typeMap_ = new (env->getAllocator()) KivAddressHashTable<KivQelElementDefinitionI*>(env, 31);
  nameMap_ = nameMap.release();
  names_ = names.release();
}

KivQelElementDefinitionTable::~KivQelElementDefinitionTable() {
  delete names_;
  // A definition is filed in one of the two maps, never in both, so each is deleted once.
  // Definitions do not read the ones they borrow while being destroyed, so the order among them
  // does not matter.
  for (auto it = nameMap_->iterator(); it; ++it) delete it.getValue();
  for (auto it = typeMap_->iterator(); it; ++it) delete it.getValue();
  delete nameMap_;
  delete typeMap_;
}

// With a name the key is ignored and the definition is filed by name only; the key counts just for
// nameless definitions. On success the table becomes the owner.
void KivQelElementDefinitionTable::add(const char* name, const void* key, KivQelElementDefinitionI* definition) {
  if (name != nullptr) {
    const char* interned = env_->intern(name);
    names_->add(interned);
    // Names must be unique within this table, but a child scope may reuse a name of its parent,
    // because the parent is not consulted.
    KIV_QEL_ASSERT(nameMap_->addUnique(interned, definition) == 0, elementDefinitionTableUnit, 113);
    return;
  }
  KIV_QEL_ASSERT(typeMap_->addUnique(keyOf(key), definition) == 0, elementDefinitionTableUnit, 117);
}

KivQelElementDefinitionI* KivQelElementDefinitionTable::findOwn(const char* name) const {
  KivQelElementDefinitionI* found = nullptr;
  return nameMap_->lookup(name, found) == 0 ? found : nullptr;
}

KivQelElementDefinitionI* KivQelElementDefinitionTable::find(const char* name) const {
  for (const KivQelElementDefinitionTable* table = this; table != nullptr; table = table->parent_) {
    // The name is interned again in each table's own environment before the lookup. Searching from
    // the inside out lets an inner definition hide an outer one of the same name.
    if (KivQelElementDefinitionI* found = table->findOwn(table->env_->intern(name))) return found;
  }
  return nullptr;
}

// For names that must exist: unlike find, it fails the assertion instead of returning null.
KivQelElementDefinitionI* KivQelElementDefinitionTable::getDefinition(const char* name) const {
  KivQelElementDefinitionI* found = find(name);
  KIV_QEL_ASSERT(found != nullptr, elementDefinitionTableUnit, 172);
  return found;
}

KivQelElementDefinitionI* KivQelElementDefinitionTable::findForType(const KivQelType* type, bool byNameFirst) const {
  const char* typeName = type->getDeclaredName();
  for (const KivQelElementDefinitionTable* table = this; table != nullptr; table = table->parent_) {
    KivQelElementDefinitionI* found = nullptr;
    // Within a scope the declared name comes before the type address, and both are tried before
    // moving outwards. A match by address in the inner scope therefore beats a match by name in
    // the outer one.
    if (typeName != nullptr && byNameFirst && (found = table->findOwn(typeName)) != nullptr) return found;
    if (table->typeMap_->lookup(keyOf(type), found) == 0) return found;
  }
  return nullptr;
}

// The first matching test wins, so a type answering both isBoolean and isInt gets the boolean
// kind. Function types are split afterwards, cumul and state functions before the general case,
// and a type that matches nothing gets the unknown kind.
std::int32_t KivQelElementDefinitionTable::kindOf(const KivQelType* type) {
  for (const KindTest& test : KindTests)
    if ((type->*test.test)()) return test.kind;
  if (type->isFunction()) {
    if (type->isCumulFunction()) return KivQelDefCumulFunction;
    if (type->isStateFunction()) return KivQelDefStateFunction;
    return KivQelDefFunction;
  }
  if (type->isTemplate()) return KivQelDefTemplate;
  return KivQelDefUnknown;
}

KivQelElementDefinitionI* KivQelElementDefinitionTable::makeDefinition(const char* name, const KivQelType* type,
                                                                       const KivQelLocationI* location,
                                                                       KivQelNode* valueNode, KivInt scopeFlag) {
  // Returns a definition that is not yet filed anywhere; the caller must register it or hand it to
  // an owner. Nested definitions, however, are registered in this table along the way.
  std::int32_t kind = kindOf(type);
  if (kind < 1 || kind > KivQelDefStateFunction)
    throw KivQelInternal("unsupported element definition type", elementDefinitionTableUnit, 212);
  switch (kind) {
    case KivQelDefArray:
      return makeArray(name, type, location, valueNode, scopeFlag);
    case KivQelDefSet:
      return makeSet(name, type, location, valueNode, scopeFlag);
    case KivQelDefConstraint:
      return new (env_) KivQelConstraintDefinitionI(env_, name, location);
    case KivQelDefRange:
      // A range, like a constraint or a schema, has no use for the value node, which is dropped
      // here.
      return new (env_) KivQelRangeDefinitionI(env_, name, location, scopeFlag,
                                               definitionForType(type->asRange()->getBaseType(), nullptr));
    case KivQelDefTuple: {
      const KivQelTupleType* tuple = type->asTuple();
      // A tuple definition always needs a schema definition. The type itself is changed, so later
      // calls find the same schema object, and with it the same definition by address.
      if (!tuple->hasSchema()) const_cast<KivQelTupleType*>(tuple)->makeAnonymousSchema();
      KivQelElementDefinitionI* schema = definitionForType(tuple->getSchemaType(), nullptr);
      return new (env_) KivQelTupleDefinitionI(env_, name, location, valueNode, scopeFlag, schema);
    }
    case KivQelDefTupleSchema:
      return makeTupleSchema(name, type, location, scopeFlag);
    case KivQelDefTemplate:
      // Templates are built from a syntax node or tree, not from a type, so they go through
      // defineTemplate or declareTemplate.
      throw KivQelInternal("wrong entry point for template", elementDefinitionTableUnit, 210);
    default:
      break;
  }
  // The remaining kinds say what the value is, not how it comes about. An int may be a decision
  // expression, a decision variable or plain data, and the first of these needs its own class.
  if (type->isDecisionExpression())
    return new (env_) KivQelDecisionExprDefinitionI(env_, name, kind, location, scopeFlag);
  return new (env_)
      KivQelSimpleDefinitionI(env_, name, kind, location, valueNode, scopeFlag, type->isDecisionVariable());
}

KivQelArrayDefinitionI* KivQelElementDefinitionTable::makeArray(const char* name, const KivQelType* type,
                                                                const KivQelLocationI* location, KivQelNode* valueNode,
                                                                KivInt scopeFlag) {
  KivOwned<KivQelDefinitionArray> indexes(new (env_) KivQelDefinitionArray(env_));
  const KivQelArrayType* array = type->asArray();
  indexes->add(definitionForType(array->getIndexerType(), nullptr));
  // Nested arrays are flattened into one definition. An array over A of arrays over B of int gets
  // the index list A, B and the item int; the loop ends at the first item type that is not an
  // array.
  while (array->getItemType()->isArray()) {
    array = array->getItemType()->asArray();
    indexes->add(definitionForType(array->getIndexerType(), nullptr));
  }
  KivQelElementDefinitionI* item = definitionForType(array->getItemType(), nullptr);
  // The false flag says that the item is borrowed: it came from definitionForType and belongs to a
  // table. The index list is released only once the array has been constructed and owns it.
  auto* definition =
      new (env_) KivQelArrayDefinitionI(env_, name, location, valueNode, scopeFlag, indexes.get(), item, false);
  (void)indexes.release();
  return definition;
}

KivQelSetDefinitionI* KivQelElementDefinitionTable::makeSet(const char* name, const KivQelType* type,
                                                            const KivQelLocationI* location, KivQelNode* valueNode,
                                                            KivInt scopeFlag) {
  const KivQelSetType* set = type->asSet();
  KivQelElementDefinitionI* item = definitionForType(set->getItemType(), nullptr);
  std::int32_t order = set->getOrder();
  // Orders 0 to 3 are accepted and stored one lower, so 0 becomes -1 and 3 becomes 2. Code that
  // reads the modifier must expect the shifted range.
  if (order < 0 || order > 3) throw KivQelInternal("unexpected set modifier", elementDefinitionTableUnit, 254);
  return new (env_) KivQelSetDefinitionI(env_, name, location, valueNode, scopeFlag, item, order - 1);
}

KivQelTupleSchemaDefinitionI* KivQelElementDefinitionTable::makeTupleSchema(const char* name, const KivQelType* type,
                                                                            const KivQelLocationI* location,
                                                                            KivInt scopeFlag) {
  const KivQelTupleType* tuple = type->asSchema()->getTupleType();
  KIV_QEL_ASSERT(tuple != nullptr, "include/kivqel/private/type", 1118);
  KivOwned<KivQelDefinitionArray> columns(new (env_) KivQelDefinitionArray(env_));
  KivOwned<KivQelDefinitionArray> keys;
  for (KivInt i = 0; i < tuple->getComponentCount(); ++i) {
    // Passing the component name makes the lookup go by type address only, so a declaration that
    // happens to bear the type's name is not taken for the column.
    KivQelElementDefinitionI* column = definitionForType(tuple->getComponentType(i), tuple->getComponentName(i));
    columns->add(column);
    if (tuple->isKey(i)) {
      // The key list is created at the first key component, so a null list means that the tuple
      // declares no key. Key columns are the same objects as in the full list, which isKeyColumn
      // relies on.
      if (!keys) keys.reset(new (env_) KivQelDefinitionArray(env_));
      keys->add(column);
    }
  }
  KivOwned<KivQelTupleSchemaDefinitionI> schema(
      new (env_) KivQelTupleSchemaDefinitionI(env_, name, location, scopeFlag, columns.get()));
  (void)columns.release();
  // The key schema takes its name from the schema, so a nameless schema gets none and its key list
  // is simply freed. A schema named "T" gets a key schema named "T.key".
  if (keys && name != nullptr) {
    std::string keyName = std::string(name) + ".key";
    KivOwned<KivQelTupleSchemaDefinitionI> keyDefinition(
        new (env_) KivQelTupleSchemaDefinitionI(env_, keyName.c_str(), location, scopeFlag, keys.get()));
    (void)keys.release();
    schema->setKeyDefinition(keyDefinition.get());
    // Filed by type, despite having a name, so that the table owns it and a lookup of the key
    // tuple's type finds it. The schema itself only keeps a pointer to it.
    add(nullptr, tuple->getKeyTupleOrSelf(), keyDefinition.get());
    (void)keyDefinition.release();
  }
  return schema.release();
}

// Returns the existing definition for a type, or makes and files one. A null name allows a match
// by the type's declared name too. The result always belongs to a table, so callers must not
// delete it.
KivQelElementDefinitionI* KivQelElementDefinitionTable::definitionForType(const KivQelType* type, const char* name) {
  if (KivQelElementDefinitionI* found = findForType(type, name == nullptr)) return found;
  KivOwned<KivQelElementDefinitionI> definition(makeDefinition(name, type, &KivQelUnknownLocation, nullptr, 0));
  definition->setSource(type);
  // The definition is filed in this table even if the type comes from an outer scope. Nested types
  // were filed earlier, during makeDefinition, so a failure there leaves usable entries behind and
  // no half-built outer one.
  typeMap_->add(keyOf(type), definition.get());
  return definition.release();
}

KivQelElementDefinitionI* KivQelElementDefinitionTable::defineDeclaration(const KivQelNamedType* namedType,
                                                                          const KivQelLocationI* location,
                                                                          KivQelNode* valueNode, KivInt scopeFlag) {
  const char* name = namedType->getDeclaredName();
  // Always builds a new definition for the type behind the name, even if one is already filed for
  // that type, because a declaration has its own location, value node and scope flag.
  KivOwned<KivQelElementDefinitionI> definition(
      makeDefinition(name, namedType->getReferent(), location, valueNode, scopeFlag));
  definition->setSource(namedType);
  // A nameless declaration is filed under the address of the named type, not of its referent, so
  // it does not collide with the definition made for the referent.
  add(name, namedType, definition.get());
  return definition.release();
}

KivQelConstraintDefinitionI* KivQelElementDefinitionTable::defineConstraint(const char* name,
                                                                            const KivQelLocationI* location) {
  KivOwned<KivQelConstraintDefinitionI> definition(new (env_) KivQelConstraintDefinitionI(env_, name, location));
  // With a null name the constraint is filed under the common constraint type, and one table can
  // hold a single entry for that address.
  add(name, &KivQelTypeConstraint, definition.get());
  return definition.release();
}

void KivQelElementDefinitionTable::makeDefinitionLists(const KivQelTypeArray& types,
                                                       const KivQelTypeArray& optionalTypes,
                                                       KivQelDefinitionArray*& definitions,
                                                       KivQelDefinitionArray*& indexDefinitions) {
  KivOwned<KivQelDefinitionArray> made(new (env_) KivQelDefinitionArray(env_));
  KivOwned<KivQelDefinitionArray> indexes(new (env_) KivQelDefinitionArray(env_));
  for (KivInt i = 0; i < types.getCount(); ++i) {
    made->add(definitionForType(types[i], nullptr));
    const KivQelType* optional = optionalTypes[i];
    // A missing index type becomes a null entry, so position i still refers to the same iterator
    // in both lists. The optional array must be at least as long as the first one.
    indexes->add(optional != nullptr ? definitionForType(optional, nullptr) : nullptr);
  }
  // The outputs are assigned only when both lists are complete; if making a definition throws, the
  // caller's pointers stay as they were. The caller then owns the lists, but not the definitions
  // in them.
  definitions = made.release();
  indexDefinitions = indexes.release();
}

KivQelNameArray* KivQelElementDefinitionTable::copyNames(const KivQelNameArray& names) const {
  KivOwned<KivQelNameArray> copy(new (env_) KivQelNameArray(env_));
  // Null names are copied as null, not skipped, because setIterations requires as many names as
  // definitions.
  for (KivInt i = 0; i < names.getCount(); ++i) copy->add(names[i] != nullptr ? env_->intern(names[i]) : nullptr);
  return copy.release();
}

namespace {
// Hands three freshly made iteration arrays to a definition's setIterations, or frees them when
// that fails.
template <class Definition>
void giveIterations(Definition* definition, KivQelNameArray* names, KivQelDefinitionArray* definitions,
                    KivQelDefinitionArray* indexDefinitions) {
  KivOwned<KivQelNameArray> ownedNames(names);
  KivOwned<KivQelDefinitionArray> ownedDefinitions(definitions);
  KivOwned<KivQelDefinitionArray> ownedIndexes(indexDefinitions);
  definition->setIterations(names, definitions, indexDefinitions);
  (void)ownedNames.release();
  (void)ownedDefinitions.release();
  (void)ownedIndexes.release();
}
}  // namespace

void KivQelElementDefinitionTable::setConstraintIterations(KivQelArrayDefinitionI* arrayDefinition,
                                                           const KivQelNameArray& iterNames,
                                                           const KivQelTypeArray& iterTypes,
                                                           const KivQelTypeArray& iterIndexTypes) {
  KivQelDefinitionArray* definitions = nullptr;
  KivQelDefinitionArray* indexDefinitions = nullptr;
  makeDefinitionLists(iterTypes, iterIndexTypes, definitions, indexDefinitions);
  KivOwned<KivQelDefinitionArray> ownedDefinitions(definitions);
  KivOwned<KivQelDefinitionArray> ownedIndexes(indexDefinitions);
  KivQelElementDefinitionI* shared = nullptr;
  // Looks for the constraint definition that nameless constraint items share, first in this table
  // and then outwards by type address.
  if (typeMap_->lookup(keyOf(&KivQelTypeConstraint), shared) != 0) shared = findForType(&KivQelTypeConstraint, false);
  // Iterations can be set only once per constraint definition, and those of one array must not
  // show up in another. An array still using the shared item therefore gets its own; one made by
  // defineConstraintArray already has a private item and skips this.
  if (shared != nullptr && shared == arrayDefinition->getItemDefinition()) {
    arrayDefinition->setItemDefinition(new (env_)
                                           KivQelConstraintDefinitionI(env_, nullptr, arrayDefinition->getLocation()));
  }
  KivQelNameArray* names = copyNames(iterNames);
  giveIterations(arrayDefinition->getItemDefinition()->asConstraint(), names, ownedDefinitions.release(),
                 ownedIndexes.release());
}

void KivQelElementDefinitionTable::setDecisionExprIterations(const char* name, const KivQelNameArray& iterNames,
                                                             const KivQelTypeArray& iterTypes,
                                                             const KivQelTypeArray& iterIndexTypes) {
  KivQelElementDefinitionI* definition = getDefinition(name);
  // The name may stand for an array of decision expressions, in which case the iterations belong
  // to its item. Any other kind of definition makes asDecisionExpr throw.
  if (definition->getKind() == KivQelDefArray) definition = definition->asArray()->getItemDefinition();
  KivQelDecisionExprDefinitionI* expression = definition->asDecisionExpr();
  KivQelDefinitionArray* definitions = nullptr;
  KivQelDefinitionArray* indexDefinitions = nullptr;
  makeDefinitionLists(iterTypes, iterIndexTypes, definitions, indexDefinitions);
  KivOwned<KivQelDefinitionArray> ownedDefinitions(definitions);
  KivOwned<KivQelDefinitionArray> ownedIndexes(indexDefinitions);
  KivQelNameArray* names = copyNames(iterNames);
  giveIterations(expression, names, ownedDefinitions.release(), ownedIndexes.release());
}

KivQelArrayDefinitionI* KivQelElementDefinitionTable::defineConstraintArray(
    const char* name, const KivQelLocationI* location, const KivQelTypeArray& indexTypes,
    const KivQelNameArray& iterNames, const KivQelTypeArray& iterTypes, const KivQelTypeArray& iterIndexTypes) {
  // Unlike arrays built by makeArray, this one gets a private, nameless item and owns it, as the
  // final true says, so its iterations can be set without touching the shared constraint
  // definition.
  KivOwned<KivQelConstraintDefinitionI> item(new (env_) KivQelConstraintDefinitionI(env_, nullptr, location));
  KivOwned<KivQelDefinitionArray> indexes(new (env_) KivQelDefinitionArray(env_));
  for (KivInt i = 0; i < indexTypes.getCount(); ++i) indexes->add(definitionForType(indexTypes[i], nullptr));
  KivOwned<KivQelArrayDefinitionI> array(
      new (env_) KivQelArrayDefinitionI(env_, name, location, nullptr, 0, indexes.get(), item.get(), true));
  (void)indexes.release();
  (void)item.release();
  add(name, &KivQelTypeConstraintArray, array.get());
  // The table owns the array from the moment it is added, so it is released before the iterations
  // are set. If that step throws, the array stays filed and is deleted with the table.
  KivQelArrayDefinitionI* added = array.release();
  setConstraintIterations(added, iterNames, iterTypes, iterIndexTypes);
  return added;
}

KivQelTemplateElementDefinitionI* KivQelElementDefinitionTable::defineTemplate(const char* name,
                                                                               const KivQelLocationI* location,
                                                                               KivQelNode* templateNode) {
  // The template node is only borrowed and must outlive the definition.
  KivOwned<KivQelTemplateElementDefinitionI> definition(
      new (env_) KivQelTemplateElementDefinitionI(env_, name, location, templateNode));
  add(name, &KivQelTypeTemplate, definition.get());
  return definition.release();
}

KivQelTemplateElementDefinitionI* KivQelElementDefinitionTable::declareTemplate(const char* name,
                                                                                const KivQelLocationI* location,
                                                                                KivQelAst* tree) {
  // The tree passes to the definition on construction, so if registering it throws, deleting the
  // definition deletes the tree as well. The caller must not delete it after that.
  KivOwned<KivQelTemplateElementDefinitionI> definition(
      new (env_) KivQelTemplateElementDefinitionI(env_, name, location, tree));
  add(name, &KivQelTypeTemplate, definition.get());
  return definition.release();
}

KivQelRangeDefinitionI* KivQelElementDefinitionTable::makeRangeIndex(KivQelArrayDefinitionI* arrayDefinition,
                                                                     KivInt i) {
  KivQelElementDefinitionI* index = arrayDefinition->getIndexDefinition(i);
  // The location and scope flag are read from the current index definition before it is replaced,
  // since setIndexDefinition may delete that object. The new range is not filed in the table.
  KivOwned<KivQelElementDefinitionI> range(
      makeDefinition(nullptr, &KivQelTypeRange, index->getLocation(), nullptr, index->getScopeFlag()));
  // The array now owns the range, so the pointer returned below is borrowed and lasts until the
  // same index is replaced again or the array is destroyed.
  arrayDefinition->setIndexDefinition(i, range.get());
  // The cast is unchecked and relies on kindOf classifying KivQelTypeRange as a range.
  return static_cast<KivQelRangeDefinitionI*>(range.release());
}
