// The registry of the element definitions of one scope: the only factory of definitions, their
// owner, and their lookup by name (through the enclosing tables) or by the type object a definition
// was made for. The type checker makes one table per nested scope.
#pragma once

#include <cstdint>

#include "kiv/env_hash_table.h"
#include "kiv/memory.h"
#include "kivqel/private/element_definition.h"

class KivQelNamedType;
class KivQelType;

using KivQelTypeArray = SimpleArrayPtrI<const KivQelType>;

class KivQelElementDefinitionTable : public KivEnvObjectI {
public:
  explicit KivQelElementDefinitionTable(KivEnvI* env, KivQelElementDefinitionTable* parent = nullptr);
  ~KivQelElementDefinitionTable() override;
  KivQelElementDefinitionTable(const KivQelElementDefinitionTable&) = delete;
  KivQelElementDefinitionTable& operator=(const KivQelElementDefinitionTable&) = delete;

  KivQelElementDefinitionTable* getParent() const { return parent_; }

  // Registers a definition under its name, or, without name, under the key.
  void add(const char* name, const void* key, KivQelElementDefinitionI* definition);
  // The definition of a name here or in the nearest enclosing table that has it, or null.
  KivQelElementDefinitionI* find(const char* name) const;
  // As find; KivQelAssertFailed for a name defined nowhere.
  KivQelElementDefinitionI* getDefinition(const char* name) const;
  // The definition registered for a type object here or in an enclosing table, or null.
  KivQelElementDefinitionI* findForType(const KivQelType* type, bool byNameFirst) const;

  // The names added to this table, in order, and the definition of one of them in this table only.
  KivInt getNameCount() const { return names_->getCount(); }
  const char* getNameAt(KivInt i) const { return (*names_)[i]; }
  KivQelElementDefinitionI* findOwn(const char* name) const;

  // A declared element: the named type gives the name and the declared type.
  KivQelElementDefinitionI* defineDeclaration(const KivQelNamedType* namedType, const KivQelLocationI* location,
                                              KivQelNode* valueNode, KivInt scopeFlag);
  // A labelled constraint outside iterations (null name: unnamed).
  KivQelConstraintDefinitionI* defineConstraint(const char* name, const KivQelLocationI* location);
  // A labelled constraint inside iterations: an array of constraints over the index types.
  KivQelArrayDefinitionI* defineConstraintArray(const char* name, const KivQelLocationI* location,
                                                const KivQelTypeArray& indexTypes, const KivQelNameArray& iterNames,
                                                const KivQelTypeArray& iterTypes,
                                                const KivQelTypeArray& iterIndexTypes);
  KivQelTemplateElementDefinitionI* defineTemplate(const char* name, const KivQelLocationI* location,
                                                   KivQelNode* templateNode);
  // A template over its own tree, which the definition takes.
  KivQelTemplateElementDefinitionI* declareTemplate(const char* name, const KivQelLocationI* location, KivQelAst* tree);
  // The definition of a type inside another definition; made once per type object.
  KivQelElementDefinitionI* definitionForType(const KivQelType* type, const char* name);
  void setDecisionExprIterations(const char* name, const KivQelNameArray& iterNames, const KivQelTypeArray& iterTypes,
                                 const KivQelTypeArray& iterIndexTypes);
  void setConstraintIterations(KivQelArrayDefinitionI* arrayDefinition, const KivQelNameArray& iterNames,
                               const KivQelTypeArray& iterTypes, const KivQelTypeArray& iterIndexTypes);
  // Replaces index definition i of the array by a range definition that the array owns.
  KivQelRangeDefinitionI* makeRangeIndex(KivQelArrayDefinitionI* arrayDefinition, KivInt i);
  // The factory behind the define operations (not registered).
  KivQelElementDefinitionI* makeDefinition(const char* name, const KivQelType* type, const KivQelLocationI* location,
                                           KivQelNode* valueNode, KivInt scopeFlag);

  // The definition kind a type calls for (0 when none).
  static std::int32_t kindOf(const KivQelType* type);

private:
  KivQelArrayDefinitionI* makeArray(const char* name, const KivQelType* type, const KivQelLocationI* location,
                                    KivQelNode* valueNode, KivInt scopeFlag);
  KivQelSetDefinitionI* makeSet(const char* name, const KivQelType* type, const KivQelLocationI* location,
                                KivQelNode* valueNode, KivInt scopeFlag);
  KivQelTupleSchemaDefinitionI* makeTupleSchema(const char* name, const KivQelType* type,
                                                const KivQelLocationI* location, KivInt scopeFlag);
  void makeDefinitionLists(const KivQelTypeArray& types, const KivQelTypeArray& optionalTypes,
                           KivQelDefinitionArray*& definitions, KivQelDefinitionArray*& indexDefinitions);
  KivQelNameArray* copyNames(const KivQelNameArray& names) const;

  KivQelElementDefinitionTable* parent_;
  KivQelNameArray* names_;
  KivStringHashTable<KivQelElementDefinitionI*>* nameMap_;
  KivAddressHashTable<KivQelElementDefinitionI*>* typeMap_;
};
