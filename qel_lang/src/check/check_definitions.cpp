// The type checker: the element definitions it makes for declarations, labels and constraint
// assignments.
#include <memory>

#include "kiv/env.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/private/type_checker.h"

bool KivQelTypeChecker::declaresDefinitions() const {
  return currentScope_->parent == nullptr || elementDefinitions_->getParent() != nullptr;
}

KivQelElementDefinitionI* KivQelTypeChecker::declareDefinition(const char* name, const KivQelType* type,
                                                               const KivQelLocationI* location, KivQelNode* valueNode,
                                                               KivInt scopeFlag) {
  if (auto* named = dynamic_cast<const KivQelNamedType*>(type))
    return elementDefinitions_->defineDeclaration(named, location, valueNode, scopeFlag);
  KivQelElementDefinitionI* definition =
      elementDefinitions_->makeDefinition(name, type, location, valueNode, scopeFlag);
  elementDefinitions_->add(name, type, definition);
  return definition;
}

void KivQelTypeChecker::defineLabel(const char* name, const KivQelLocationI* location, const KivQelType* type,
                                    KivQelExpression* constraint) {
  ConstraintKindFinder kind;
  constraint->accept(kind);
  if (!type->isArray()) {
    elementDefinitions_->defineConstraint(name, location)->setConstraintKind(kind.kind);
    return;
  }
  std::unique_ptr<KivQelTypeArray> indexTypes(new (env_) KivQelTypeArray(env_));
  for (const KivQelType* t = type; t->isArray(); t = t->asArray()->getItemType())
    indexTypes->add(t->asArray()->getIndexerType());
  std::unique_ptr<KivQelNameArray> names(new (env_) KivQelNameArray(env_));
  std::unique_ptr<KivQelTypeArray> types(new (env_) KivQelTypeArray(env_));
  std::unique_ptr<KivQelTypeArray> indexes(new (env_) KivQelTypeArray(env_));
  for (std::size_t i = 0; i < generatorNames_.size(); ++i) {
    names->add(generatorNames_[i]);
    types->add(generatorTypes_[i]);
    indexes->add(generatorIndexTypes_[i]);
  }
  KivQelArrayDefinitionI* array =
      elementDefinitions_->defineConstraintArray(name, location, *indexTypes, *names, *types, *indexes);
  KivQelElementDefinitionI* item = array->getItemDefinition();
  if (item->getKind() == KivQelDefConstraint) item->asConstraint()->setConstraintKind(kind.kind);
}

void KivQelTypeChecker::recordConstraintAssignment(KivQelExpression*, KivQelExpression* constraint, const char* name) {
  KivQelElementDefinitionI* definition = elementDefinitions_->find(name);
  KivQelConstraintDefinitionI* target = nullptr;
  if (definition != nullptr && definition->getKind() == KivQelDefArray) {
    KivQelArrayDefinitionI* array = definition->asArray();
    KivQelElementDefinitionI* item = array->getItemDefinition();
    target = item->getKind() == KivQelDefConstraint ? item->asConstraint() : nullptr;
    if (target != nullptr && generatorDepth_ > 0) {
      if (target->getIterations().isSet())
        throw TypeError(KivQelKeyId::GENERATE_053_CHECKER_DUPLICATE_CT_ASSIGNMENT).arg(name);
      std::unique_ptr<KivQelNameArray> names(new (env_) KivQelNameArray(env_));
      std::unique_ptr<KivQelTypeArray> types(new (env_) KivQelTypeArray(env_));
      std::unique_ptr<KivQelTypeArray> indexes(new (env_) KivQelTypeArray(env_));
      for (std::size_t i = 0; i < generatorNames_.size(); ++i) {
        names->add(generatorNames_[i]);
        types->add(generatorTypes_[i]);
        indexes->add(generatorIndexTypes_[i]);
      }
      elementDefinitions_->setConstraintIterations(array, *names, *types, *indexes);
      target = array->getItemDefinition()->asConstraint();
    }
  } else if (definition != nullptr && definition->getKind() == KivQelDefConstraint) {
    target = definition->asConstraint();
    if (target != nullptr && target->getConstraintKind() != -1)
      throw TypeError(KivQelKeyId::GENERATE_053_CHECKER_DUPLICATE_CT_ASSIGNMENT).arg(name);
  }
  ConstraintKindFinder kind;
  constraint->accept(kind);
  if (target != nullptr) target->setConstraintKind(kind.kind);
}
