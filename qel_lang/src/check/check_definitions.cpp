// The type checker: the element definitions it makes for declarations, labels and constraint
// assignments.
#include <cstdint>
#include <memory>

#include "kiv/env.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/private/type_checker.h"

namespace {

// Copies of the open generators' names, types and index types, for the definition table.
struct GeneratorArrays {
  // The three vectors run in parallel and the loop counts by the names, so both type vectors must
  // be at least as long as the name vector. An index type may be null: visitLabeled tests for that
  // before it uses one.
  GeneratorArrays(KivEnvI* env, const std::vector<const char*>& generatorNames,
                  const std::vector<const KivQelType*>& generatorTypes,
                  const std::vector<const KivQelType*>& generatorIndexTypes)
      : names(new (env) KivQelNameArray(env)),
        types(new (env) KivQelTypeArray(env)),
        indexes(new (env) KivQelTypeArray(env)) {
    for (std::size_t i = 0; i < generatorNames.size(); ++i) {
      names->add(generatorNames[i]);
      types->add(generatorTypes[i]);
      indexes->add(generatorIndexTypes[i]);
    }
  }
  // The arrays are freed when the struct goes out of scope, at the end of the recording call that
  // built it. The callers lend them to the table by reference and never release them.
  std::unique_ptr<KivQelNameArray> names;
  std::unique_ptr<KivQelTypeArray> types;
  std::unique_ptr<KivQelTypeArray> indexes;
};

}  // namespace

// True in the outermost scope, or when the current definition table is itself nested in another
// one. A nested scope working on the top table declares nothing.
bool KivQelTypeChecker::declaresDefinitions() const {
  return currentScope_->parent == nullptr || elementDefinitions_->getParent() != nullptr;
}

KivQelElementDefinitionI* KivQelTypeChecker::declareDefinition(const char* name, const KivQelType* type,
                                                               const KivQelLocationI* location, KivQelNode* valueNode,
                                                               KivInt scopeFlag) {
  // A named type goes to defineDeclaration, which takes no separate name. Other types get a
  // definition built here, which must be added under its name before it is announced.
  if (auto* named = dynamic_cast<const KivQelNamedType*>(type))
    return announce(elementDefinitions_->defineDeclaration(named, location, valueNode, scopeFlag));
  KivQelElementDefinitionI* definition =
      elementDefinitions_->makeDefinition(name, type, location, valueNode, scopeFlag);
  elementDefinitions_->add(name, type, definition);
  return announce(definition);
}

// Gives a new label its definition, a single constraint or an array of them, following the type
// visitLabeled built from the open generators. The constraint kind is found first because both
// branches store it.
void KivQelTypeChecker::defineLabel(const char* name, const KivQelLocationI* location, const KivQelType* type,
                                    KivQelExpression* constraint) {
  ConstraintKindFinder kind;
  constraint->accept(kind);
  if (!type->isArray()) {
    KivQelConstraintDefinitionI* scalar = elementDefinitions_->defineConstraint(name, location);
    scalar->setConstraintKind(kind.kind);
    announce(scalar);
    return;
  }
  std::unique_ptr<KivQelTypeArray> indexTypes(new (env_) KivQelTypeArray(env_));
  // Walks from the outermost array type inwards, which restores generator order. For generators i
  // then j, visitLabeled wraps j's array first and i's around it, so the list comes out as i's
  // index type, then j's.
  for (const KivQelType* t = type; t->isArray(); t = t->asArray()->getItemType())
    indexTypes->add(t->asArray()->getIndexerType());
  GeneratorArrays generators(env_, generatorNames_, generatorTypes_, generatorIndexTypes_);
  KivQelArrayDefinitionI* array = elementDefinitions_->defineConstraintArray(
      name, location, *indexTypes, *generators.names, *generators.types, *generators.indexes);
  KivQelElementDefinitionI* item = array->getItemDefinition();
  if (item->getKind() == KivQelDefConstraint) item->asConstraint()->setConstraintKind(kind.kind);
  announce(array);
}

// Links an assignment to a constraint declared earlier, using the name checkConstraintName
// returned. If that name has no definition, or an array's items are not constraints, target stays
// null and nothing is stored.
void KivQelTypeChecker::recordConstraintAssignment(KivQelExpression*, KivQelExpression* constraint, const char* name) {
  KivQelElementDefinitionI* definition = elementDefinitions_->find(name);
  KivQelConstraintDefinitionI* target = nullptr;
  if (definition != nullptr && definition->getKind() == KivQelDefArray) {
    KivQelArrayDefinitionI* array = definition->asArray();
    KivQelElementDefinitionI* item = array->getItemDefinition();
    target = item->getKind() == KivQelDefConstraint ? item->asConstraint() : nullptr;
    if (target != nullptr && generatorDepth_ > 0) {
      // Iterations that are already set mean an earlier assignment under generators filled this
      // array, so a second one is refused.
      if (target->getIterations().isSet())
        throw TypeError(KivQelKeyId::GENERATE_053_CHECKER_DUPLICATE_CT_ASSIGNMENT).arg(name);
      GeneratorArrays generators(env_, generatorNames_, generatorTypes_, generatorIndexTypes_);
      elementDefinitions_->setConstraintIterations(array, *generators.names, *generators.types, *generators.indexes);
      // The item is fetched again after the iterations are set, so the kind below goes to the item
      // the array holds now.
      target = array->getItemDefinition()->asConstraint();
    }
  } else if (definition != nullptr && definition->getKind() == KivQelDefConstraint) {
    target = definition->asConstraint();
    // A kind of -1 marks a constraint that has no assignment yet. The last line of this method
    // replaces it, which is how a repeated assignment is noticed.
    if (target != nullptr && target->getConstraintKind() != -1)
      throw TypeError(KivQelKeyId::GENERATE_053_CHECKER_DUPLICATE_CT_ASSIGNMENT).arg(name);
  }
  ConstraintKindFinder kind;
  constraint->accept(kind);
  if (target != nullptr) target->setConstraintKind(kind.kind);
}

// Stores a range's bounds in a form that needs no evaluation: a literal by its text, a plain name
// by its definition. For a range from 1 to n, texts[0] is "1" and definitions[1] is the definition
// of n.
void KivQelTypeChecker::recordRangeBounds(KivQelElementDefinitionI* definition, KivQelExpression* range) {
  if (definition == nullptr || definition->getKind() != KivQelDefRange) return;
  if (dynamic_cast<KivQelRangeExpression*>(range) == nullptr) return;
  const char* texts[2] = {nullptr, nullptr};
  KivQelElementDefinitionI* definitions[2] = {nullptr, nullptr};
  // A range without an upper bound stops after the first pass, which leaves both upper entries
  // null.
  for (KivInt i = 0; i < 2 && range->hasOperand(i); ++i) {
    KivQelExpression* bound = range->getOperand(i);
    if (auto* literal = dynamic_cast<KivQelLiteralExpression*>(bound)) texts[i] = literal->getText();
    if (dynamic_cast<KivQelLocationExpression*>(bound) != nullptr)
      definitions[i] = elementDefinitions_->find(env_->intern(bound->getName()));
  }
  // When both bounds are computed expressions there is nothing to store, so the definition stays
  // as it was.
  if (texts[0] == nullptr && texts[1] == nullptr && definitions[0] == nullptr && definitions[1] == nullptr) return;
  static_cast<KivQelRangeDefinitionI*>(definition)->setBounds(texts[0], definitions[0], texts[1], definitions[1]);
}

// Binds the decision expressions named in a goal to their coefficient and sense. The untyped goal
// pointer must point to a SimpleGoalFinder, since the cast is not checked. The result is the
// caller's flag, turned false if a term's expression was already bound.
bool KivQelTypeChecker::recordObjectiveTerms(bool simple, const void* goal, KivInt sense) {
  const auto& finder = *static_cast<const SimpleGoalFinder*>(goal);
  auto record = [&](const SimpleGoalFinder::Terms& terms, KivInt termSense) {
    for (const SimpleGoalFinder::Term& term : terms) {
      if (term.name == nullptr) continue;
      KivQelElementDefinitionI* definition = elementDefinitions_->find(env_->intern(term.name));
      if (definition == nullptr || definition->getKind() == KivQelDefArray || !definition->isDecisionExpression())
        continue;
      KivQelDecisionExprDefinitionI* expression = definition->asDecisionExpr();
      // The first binding is kept. A further term on the same expression raises the count and
      // makes the goal no longer simple.
      if (expression->bindingCount() > 0) {
        ++expression->bindingCount();
        simple = false;
        continue;
      }
      // The term's text belongs to the finder, so the binding gets the interned copy. Null stands
      // for a term written without a coefficient.
      const char* coefficient = term.hasCoefficient ? env_->intern(term.coefficient.c_str()) : nullptr;
      expression->bind(const_cast<char*>(coefficient), reinterpret_cast<void*>(static_cast<std::intptr_t>(termSense)));
    }
  };
  record(finder.positive, sense);
  // Subtracted terms pull the other way, so they get the opposite sense: 0 becomes 1, and a
  // nonzero sense becomes 0.
  record(finder.negative, sense != 0 ? 0 : 1);
  return simple;
}

// Runs in the clean-up of visitAggregate and undoes its depth increment, also when nothing is
// recorded. The depth is tested before the decrement, and 2 marks the outermost aggregate. The
// generators must still be open here, because their arrays are copied.
void KivQelTypeChecker::recordSumGenerators(bool isSum) {
  bool outermost = generatorDepth_ == 2;
  --generatorDepth_;
  if (!outermost || expandedName_ == nullptr || !isSum) return;
  GeneratorArrays generators(env_, generatorNames_, generatorTypes_, generatorIndexTypes_);
  if (elementDefinitions_->find(expandedName_) != nullptr)
    elementDefinitions_->setDecisionExprIterations(expandedName_, *generators.names, *generators.types,
                                                   *generators.indexes);
}

void KivQelTypeChecker::recordDimensionRanges(KivQelElementDefinitionI* definition, KivQelNode* dimensions) {
  auto* list = dynamic_cast<KivQelFixedCompositeNode*>(dimensions);
  if (definition == nullptr || definition->getKind() != KivQelDefArray || list == nullptr) return;
  KivQelArrayDefinitionI* array = definition->asArray();
  // Stops at the shorter of the written dimensions and the array's own, so extra entries on either
  // side are ignored.
  for (KivInt i = 0; i < list->getChildCount() && i < array->getDimensionCount(); ++i) {
    auto* dimension = dynamic_cast<KivQelDimensionNode*>(list->child(i));
    if (dimension == nullptr) continue;
    KivQelNode* item = dimension->getChild(0);
    // A dimension written as a qualifier keeps its index expression as the second child of a
    // composite node, so one more step down is needed.
    if (dimension->isQualifier()) item = static_cast<KivQelFixedCompositeNode*>(item)->getChild(1);
    auto* expression = dynamic_cast<KivQelExpressionNode*>(item);
    KivQelElementDefinitionI* index = array->getIndexDefinition(i);
    if (expression == nullptr || index == nullptr || index->getKind() != KivQelDefRange) continue;
    auto* range = static_cast<KivQelRangeDefinitionI*>(index);
    // One known bound, lower or upper, is enough to leave this index as it is.
    if (range->hasLowerText() || range->hasLowerDefinition() || range->hasUpperText() || range->hasUpperDefinition())
      continue;
    recordRangeBounds(elementDefinitions_->makeRangeIndex(array, i), expression->getExpression());
  }
}

// Adds a reference to the set or array definition being filled, if there is one. Another kind of
// referring definition is an internal error, not a fault in the model text.
void KivQelTypeChecker::recordReference(const char* component, const char* referenced) {
  if (referringDefinition_ == nullptr) return;
  KivQelElementDefinitionI* target = elementDefinitions_->getDefinition(env_->intern(referenced));
  if (auto* set = dynamic_cast<KivQelSetDefinitionI*>(referringDefinition_)) {
    set->addWithDefinition(component, target);
  } else if (auto* array = dynamic_cast<KivQelArrayDefinitionI*>(referringDefinition_)) {
    array->addWithDefinition(component, target);
  } else {
    throw KivQelInternal("unsupported referring element definition", "../../../src/typechecker", 3026);
  }
}
