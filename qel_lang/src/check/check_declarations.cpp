// The type checker: declarations, type nodes, tuples and references.
#include <cstring>
#include <vector>

#include "check/check_support.h"
#include "kiv/env.h"
#include "kivqel/error_handler.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/element_definition.h"
#include "kivqel/private/function_context.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/nesting_guard.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/private/type_checker.h"

namespace {

// A decision type never counts as plain data here, and neither does a boolean, range or
// collection, whatever the other predicates answer. Tuple fields, reference targets and reference
// components share this definition, so widening it changes what all three accept.
bool isScalarData(const KivQelType* t) {
  return !t->isDecisionVariable() && (t->isInt() || t->isFloat() || t->isString()) && !t->isCollection() &&
         !t->isRange() && !t->isBoolean();
}

// Slot i of a fixed composite node, or null.
KivQelNode* slot(const KivQelFixedCompositeNode& node, KivInt i) {
  // A child list that is too short and a slot holding null give the same result, so callers can
  // treat an optional part as one case.
  return node.getChildCount() > i ? node.child(i) : nullptr;
}

// A null node is fine, because dynamic_cast of null yields null. Callers must still expect null
// for a node that carries no expression.
KivQelExpression* expressionOf(KivQelNode* node) {
  auto* e = dynamic_cast<KivQelExpressionNode*>(node);
  return e != nullptr ? e->getExpression() : nullptr;
}

// One row of a lookup table: the type as written in the source and the type a decision declaration
// gives it. Both point at predefined type objects, so rows own nothing.
struct TypeMapping {
  const KivQelType* written;
  const KivQelType* decision;
};

// IntPlus, FloatPlus and Boolean have a row here, while declaredType refuses them for ordinary
// variables.
const TypeMapping DecisionVariableTypes[] = {
    {&KivQelTypeInt, &KivQelTypeDvarInt},
    {&KivQelTypeFloat, &KivQelTypeDvarFloat},
    {&KivQelTypeBoolean, &KivQelTypeDvarBoolean},
    {&KivQelTypeIntPlus, &KivQelTypeDvarIntPlus},
    {&KivQelTypeFloatPlus, &KivQelTypeDvarFloatPlus},
    {&KivQelTypeInterval, &KivQelTypeDvarInterval},
    {&KivQelTypeSequence, &KivQelTypeDvarSequence},
};

// Only int and float have a decision expression form. A dexpr whose innermost type is boolean, for
// example, finds no row and ends as GENERATE_031 in declaredType.
const TypeMapping DecisionExpressionTypes[] = {
    {&KivQelTypeInt, &KivQelTypeDexprInt},
    {&KivQelTypeFloat, &KivQelTypeDexprFloat},
};

// N is deduced from the table, so a row can be added without touching a count. The first matching
// row wins, and null means the type has no decision form, which the caller turns into an error.
template <std::size_t N>
const KivQelType* mapType(const TypeMapping (&table)[N], const KivQelType* written) {
  for (const TypeMapping& m : table)
    if (KivQelSameType(m.written, written)) return m.decision;
  return nullptr;
}

}  // namespace

// Collects the indexer types of an array declaration's dimensions, in written order.
class KivQelDimensionsTypeVisitor : public KivQelDefaultAstVisitor {
public:
  explicit KivQelDimensionsTypeVisitor(KivQelTypeChecker& checker) : checker_(checker) {}
  ~KivQelDimensionsTypeVisitor() override = default;

  // These four overrides are empty on purpose of the walk: such nodes add no indexer, and their
  // types are settled elsewhere by the checker.
  void visitType(KivQelTypeNode&) override {}
  void visitExecute(KivQelExecuteNode&) override {}
  void visitUsing(KivQelUsingNode&) override {}
  void visitId(KivQelIdNode&) override {}

  // A dimension is either a plain collection expression in child 0, or a qualifier whose child 1
  // is the collection and whose optional child 2 is a filter. Both forms end as one entry in
  // indexers, but a qualifier also switches patternDimensions on.
  void visitDimension(KivQelDimensionNode& node) override {
    KivQelExpression* collection;
    if (node.isQualifier()) {
      auto* qualifier = static_cast<KivQelFixedCompositeNode*>(node.getChild(0));
      // A filtered qualifier is refused before anything in it is type checked.
      if (qualifier->getChildCount() > 2 && qualifier->child(2) != nullptr)
        throw KivQelTypeChecker::TypeError(KivQelKeyId::GENERATE_023_CHECKER_FILTERED_ARRAY_GENERATION);
      collection = expressionOf(qualifier->getChild(1));
      // The finder looks for local names in the collection expression. If it uses any, the size of
      // this dimension would vary with another one, and the declaration is refused.
      VariableIndexerSizeFinder finder(checker_);
      collection->accept(finder);
      if (finder.usesLocalNames)
        throw KivQelTypeChecker::TypeError(KivQelKeyId::GENERATE_052_CHECKER_VARIABLE_ARRAY_GENERATION);
      patternDimensions = true;
    } else {
      collection = expressionOf(node.getChild(0));
    }
    // The checker must visit the dimension before getType() is read below, since that visit is
    // what gives the collection expression its type.
    node.accept(static_cast<KivQelAstVisitor&>(checker_));
    const KivQelType* d = collection->getType();
    if (!d->isRange() && !d->isSet())
      throw KivQelTypeChecker::TypeError(KivQelKeyId::GENERATE_029_CHECKER_INDEXER_TYPE).arg(d->getName());
    if (d->isSet() && d->asSet()->getItemType()->isTuple()) {
      // The tuple type is changed in place, hence the const_cast. A tuple that already has a
      // schema, or has no environment, is left as it is.
      auto* tuple = const_cast<KivQelTupleType*>(d->asSet()->getItemType()->asTuple());
      if (!tuple->hasSchema() && tuple->getEnv() != nullptr) tuple->makeAnonymousSchema();
    }
    // Reached only by ranges and sets. The order of this vector is the written order, which
    // buildDimensionsType relies on.
    indexers.push_back(d);
  }

  std::vector<const KivQelType*> indexers;
  // True once at least one dimension is a qualifier. checkInitializer then takes the initializer
  // to describe a single element rather than the whole array.
  bool patternDimensions = false;

private:
  KivQelTypeChecker& checker_;
};

// Visits hand their result back through currentType_, not a return value. A caller has to read
// getCurrentType() before it visits another node, or the result is overwritten.
void KivQelTypeChecker::visitType(KivQelTypeNode& node) {
  pendingAbort();
  currentType_ = node.getType();
}

void KivQelTypeChecker::visitTypeUsage(KivQelTypeUsageNode& node) {
  pendingAbort();
  auto* id = static_cast<KivQelIdNode*>(node.getChild(0));
  const KivQelSchemaType* schema = getTupleTypeByName(id->getName());
  const KivQelTupleType* tuple = schema->getTupleType();
  KIV_QEL_ASSERT(tuple != nullptr, "private/type", 1118);
  // The node receives the tuple type rather than the schema that the name resolved to, so
  // declaredType later reads the tuple from the type node.
  node.setType(tuple);
  currentType_ = tuple;
}

// Accepts by list: any type that answers to none of these predicates is an error. The node may be
// null, in which case the error is thrown without a location from here.
void KivQelTypeChecker::checkArrayItemType(const KivQelType* t, const KivQelNode* node) {
  bool ok = t->isInt() || t->isFloat() || t->isBoolean() || t->isString() || t->isTuple() || t->isSet() ||
            t->isArray() || t->isInterval() || t->isSequence() || t->isCumulFunction() || t->isStateFunction() ||
            t->isStepFunction() || t->isPwlFunction() || t->isConstraint();
  if (ok) return;
  TypeError error(KivQelKeyId::GENERATE_056_CHECKER_ARRAY_ITEM_TYPE);
  error.arg(t->getName());
  if (node != nullptr) error.setLocationIfUnknown(node->getLocation());
  throw error;
}

void KivQelTypeChecker::checkSetItemType(const KivQelType* t, const KivQelNode* node) {
  // The collection test applies to all five kinds, so a type that passes one of them is still
  // refused if it is also a collection.
  if ((t->isInt() || t->isFloat() || t->isBoolean() || t->isString() || t->isTuple()) && !t->isCollection()) return;
  TypeError error(KivQelKeyId::GENERATE_055_CHECKER_SET_ITEM_TYPE);
  error.arg(t->getName());
  if (node != nullptr) error.setLocationIfUnknown(node->getLocation());
  throw error;
}

void KivQelTypeChecker::visitArrayType(KivQelArrayTypeNode& node) {
  pendingAbort();
  node.getChild(0)->accept(static_cast<KivQelAstVisitor&>(*this));
  // The item type has to be saved now, because visiting child 1 for the index replaces
  // currentType_.
  const KivQelType* item = getCurrentType();
  checkArrayItemType(item, &node);
  node.getChild(1)->accept(static_cast<KivQelAstVisitor&>(*this));
  const KivQelType* index = getCurrentType();
  if (!index->isRange() && !index->isSet())
    throw TypeError(KivQelKeyId::GENERATE_029_CHECKER_INDEXER_TYPE).arg(index->getName());
  auto* array = new (env_) KivQelArrayType(env_, item, index);
  node.setOwnedType(array);
  currentType_ = array;
}

void KivQelTypeChecker::visitSetType(KivQelSetTypeNode& node) {
  pendingAbort();
  node.getChild(0)->accept(static_cast<KivQelAstVisitor&>(*this));
  const KivQelType* item = getCurrentType();
  checkSetItemType(item, &node);
  auto* set = new (env_) KivQelSetType(env_, item, node.getModifier());
  node.setOwnedType(set);
  currentType_ = set;
  // With modifier 2 or 3, a set of tuples needs something to sort by: at least one component of
  // the key tuple, or of the tuple itself, that is not a collection. If the components looked at
  // are two sets, the loop finds nothing and the error is thrown. The type was already stored on
  // the node by then.
  if ((node.getModifier() == 2 || node.getModifier() == 3) && item->isTuple()) {
    const KivQelTupleType* keys = item->asTuple()->getKeyTupleOrSelf();
    // The first usable component returns from the whole method, so code added after this loop
    // would run only on failure.
    for (KivInt i = 0; i < keys->getComponentCount(); ++i)
      if (!keys->getComponentType(i)->isCollection()) return;
    TypeError error(KivQelKeyId::CHECKER_NO_SORT_CRITERION);
    error.setLocationIfUnknown(node.getLocation());
    throw error;
  }
}

const KivQelType* KivQelTypeChecker::buildDimensionsType(KivQelNode* dimensions, const KivQelType* base,
                                                         bool& patternDimensions) {
  KivQelDimensionsTypeVisitor visitor(*this);
  dimensions->accept(visitor);
  patternDimensions = visitor.patternDimensions;
  const KivQelType* type = base;
  // Going backwards makes the first written dimension the outermost array. For base int and
  // dimensions A then B, the first pass builds an array of int indexed by B, and the second wraps
  // it in an array indexed by A. With no indexers the base comes back unchanged.
  for (auto it = visitor.indexers.rbegin(); it != visitor.indexers.rend(); ++it)
    type = new (env_) KivQelArrayType(env_, type, *it);
  return type;
}

// Works in three steps: visit the written type, map it to its decision form if the declaration is
// a decision, then wrap the result in the declarator's dimensions. For IntPlus with one dimension
// R, the decision case maps to DvarIntPlus and returns an array of that indexed by R.
const KivQelType* KivQelTypeChecker::declaredType(KivQelLocalVarNode& node, bool& patternDimensions) {
  auto* typeNode = static_cast<KivQelTypeNode*>(node.getChild(0));
  typeNode->accept(static_cast<KivQelAstVisitor&>(*this));
  const KivQelType* written = typeNode->getType();
  const KivQelType* mapped = written;
  // Both the mapping and the decision-only test look at the innermost type, so an array type is
  // judged by its elements.
  const KivQelType* base = KivQelInnermostType(written);
  if (node.isDecisionExpr() || node.isDecision()) {
    bool dexpr = node.isDecisionExpr();
    mapped = dexpr ? mapType(DecisionExpressionTypes, base) : mapType(DecisionVariableTypes, base);
    if (mapped == nullptr) {
      TypeError error(dexpr ? KivQelKeyId::GENERATE_031_CHECKER_NO_DEXPR_TYPE
                            : KivQelKeyId::GENERATE_030_CHECKER_NO_DVAR_TYPE);
      error.arg(written->getName()).setLocationIfUnknown(node.getLocation());
      throw error;
    }
    // The ordinary branch needs no such call, since there mapped is still the written type.
    node.setCheckedType(mapped);
  } else if (KivQelSameType(base, &KivQelTypeBoolean) || KivQelSameType(base, &KivQelTypeIntPlus) ||
             KivQelSameType(base, &KivQelTypeFloatPlus)) {
    TypeError error(KivQelKeyId::GENERATE_032_CHECKER_DVAR_TYPE_ONLY);
    error.arg(base->getName()).setLocationIfUnknown(node.getLocation());
    throw error;
  }
  auto* declarator = static_cast<KivQelFixedCompositeNode*>(node.getChild(1));
  KivQelNode* dimensions = slot(*declarator, 1);
  if (dimensions == nullptr) return node.getNamedType();
  const KivQelType* array = buildDimensionsType(dimensions, mapped, patternDimensions);
  // The array type must be set before getNamedType() is called, so that the returned type includes
  // the dimensions.
  node.setType(const_cast<KivQelType*>(array));
  return node.getNamedType();
}

// Two different errors can come out: GENERATE_007 when a non-sequence variable is given something
// that is not a range, and GENERATE_008 when the domain has the right shape but does not suit the
// variable.
void KivQelTypeChecker::checkDomain(const KivQelType* t, const KivQelType* d, const KivQelNode* node) {
  bool ok;
  if (!t->isSequence()) {
    if (!d->isRange()) {
      TypeError error(KivQelKeyId::GENERATE_007_CHECKER_NO_RANGE);
      error.setLocationIfUnknown(node->getLocation());
      throw error;
    }
    // The first test guards the cast in the second. A type that is no decision variable fails here
    // instead of reaching acceptsDomain.
    ok = t->isDecisionVariable() && t->asDecisionVariable()->acceptsDomain(d);
  } else {
    // A sequence takes an array of interval variables as its domain instead of a range. An array
    // whose getOuterArray() is not null is turned down.
    ok = KivQelTypeDvarIntervalArrayAnyDim.isAssignableFrom(d) &&
         !(d->isArray() && d->asArray()->getOuterArray() != nullptr);
  }
  if (ok) return;
  TypeError error(KivQelKeyId::GENERATE_008_CHECKER_DOMAIN_TYPE);
  error.arg(t->getName()).arg(d->getName()).setLocationIfUnknown(node->getLocation());
  throw error;
}

void KivQelTypeChecker::checkDecisionVariable(KivQelLocalVarNode& node, const KivQelType* o) {
  // Everything below judges the element type, so an array of decision variables is checked like a
  // single one.
  const KivQelType* v = KivQelInnermostType(o);
  if (!engineContext()->supportsDecisionType(v)) {
    TypeError error(KivQelKeyId::CHECKER_DVAR_TYPE);
    error.arg(v->getName()).setLocationIfUnknown(node.getLocation());
    throw error;
  }
  // Slot 2 is the domain and slot 4 the interval properties. The properties are looked at only
  // when there is no domain, whereas slot 5 is checked independently of both.
  if (KivQelNode* domain = slot(node, 2)) {
    KivQelCheckScope inner(*this);
    if (v->isSequence()) useEngineContext();
    domain->accept(static_cast<KivQelAstVisitor&>(*this));
    checkDomain(v, getCurrentType(), domain);
  } else if (KivQelNode* props = slot(node, 4)) {
    props->accept(static_cast<KivQelAstVisitor&>(*this));
  }
  if (KivQelNode* types = slot(node, 5)) {
    // Slot 5 is meaningful for sequences only, so the variable itself is tested first. Its
    // contents must then fit an int array.
    checkAssignment(&KivQelTypeDvarSequence, v, &node);
    types->accept(static_cast<KivQelAstVisitor&>(*this));
    checkAssignment(&KivQelTypeIntArray, getCurrentType(), types);
  }
}

void KivQelTypeChecker::checkInitializer(KivQelLocalVarNode& node, const KivQelType* o, bool patternDimensions) {
  KivQelNode* initializer = node.getInitializer();
  {
    bool cumul = KivQelInnermostType(o)->isCumulFunction();
    // The comma keeps both calls under the one condition. A cumul function's initializer is
    // checked in a scope of its own with the engine context.
    if (cumul) pushScope(), useEngineContext();
    try {
      initializer->accept(static_cast<KivQelAstVisitor&>(*this));
    } catch (...) {
      // The scope has to be popped on the failure path too, or the error caught in visitVariable
      // would leave the scope stack one level too deep.
      if (cumul) popScope();
      throw;
    }
    if (cumul) popScope();
  }
  const KivQelType* s = getCurrentType();
  const KivQelType* t = o;
  // With pattern dimensions the initializer is the expression for one element. An int array
  // declared that way is therefore compared as int against int, not as array against int.
  if (o->isArray() && patternDimensions) t = KivQelInnermostType(o);
  checkAssignment(t, s, &node);
  // Decision variables are stricter than checkAssignment alone: the initializer must itself have a
  // decision type. Decision expressions are exempt and may be given a plain value.
  if (t->isDecisionVariable() && !t->isDecisionExpression() && node.isDecision() && !node.isDecisionExpr()) {
    if (!s->isDecisionVariable() || !t->isAssignableFrom(s)) {
      TypeError error(KivQelKeyId::GENERATE_001_CHECKER_ASSIGN_TYPE);
      error.arg(t->getName()).arg(s->getName()).setLocationIfUnknown(node.getLocation());
      throw error;
    }
  }
  KivQelExpression* e = expressionOf(initializer);
  if (e != nullptr && (t->isTuple() || t->isSet() || t->isArray())) {
    // Aggregates take over the declared type, first inside the expression through the visitor and
    // then on the expression itself. With pattern dimensions, t is the element type at this point.
    ReplaceTypeVisitor replace(t);
    e->accept(replace);
    e->replaceType(t);
  }
}

void KivQelTypeChecker::visitVariable(KivQelLocalVarNode& node) {
  pendingAbort();
  // This is thrown outside the try block, so unlike the errors below it leaves the method instead
  // of going to reportAt.
  if (node.isParameter() && phase() != 1) {
    TypeError error(KivQelKeyId::GENERATE_017_CHECKER_EXTERNAL_DATA_TOO_LATE);
    error.arg(node.getId()->getName()).setLocationIfUnknown(node.getLocation());
    throw error;
  }
  // Saves expandedName_ for the whole visit. The assignment made further down for decision
  // expressions is undone on every way out.
  KivQelRestore<const char*> expanded(expandedName_, expandedName_);
  try {
    // The name is declared, and the scope-dependent answers define and late are taken, before the
    // inner scope is opened.
    declareName(node, false);
    bool define = declaresDefinitions();
    bool late = phase() == 4;
    KivQelCheckScope inner(*this);
    // A decision variable without an initializer starts in the evaluation context. Its domain may
    // still switch to the engine context in checkDecisionVariable.
    bool engine = node.isDecisionExpr() || (node.isDecision() && node.hasInitializer());
    if (engine) {
      useEngineContext();
    } else {
      useEvaluationContext();
    }
    bool patternDimensions = false;
    const KivQelType* o = declaredType(node, patternDimensions);
    if (node.isParameter()) {
      // External data may be neither a range nor a constraint, and the innermost type is tested as
      // well so that an array of them is refused too.
      const KivQelType* item = KivQelInnermostType(o);
      if (o->isRange() || o->isConstraint() || item->isRange() || item->isConstraint())
        throw TypeError(KivQelKeyId::CHECKER_EXTERNAL_DATA_TYPE).arg(o->getName());
    }
    const char* name = env_->intern(node.getId()->getName());
    // The type is registered before references and the initializer are visited. visitReference
    // looks this declaration up again by name and needs its type.
    setDeclaredType(name, o);
    currentScope_->declaringName = name;
    // A clash with a function name only produces a warning, and checking goes on.
    if (o->isFunction() && functionTable_->contains(name)) {
      KivQelMessageImpl warning(KivQelKeyId::GENERATE_057_CHECKER_FUNCTION_NAME_EXISTS);
      warning.addStringArgument(name);
      errorHandler_->reportWarning(warning, node.getLocation());
    }
    // Stays null when this scope declares no definitions, so the code below tests it or passes the
    // null on.
    KivQelElementDefinitionI* definition = nullptr;
    if (define) {
      // An initializer is the value if there is one. A parameter without one uses the declaration
      // node itself, and anything else has no value.
      KivQelNode* value = node.hasInitializer() ? node.getInitializer() : node.isParameter() ? &node : nullptr;
      // The last argument is a bit set: 1 for a parameter, 2 for a declaration in phase 4. A
      // parameter gives 1, an ordinary variable in phase 4 gives 2.
      definition = declareDefinition(name, o, node.getLocation(), value, (node.isParameter() ? 1 : 0) | (late ? 2 : 0));
      // The slot is null when the array comes from the written type rather than from dimensions on
      // the declarator.
      if (o->isArray())
        recordDimensionRanges(definition, slot(*static_cast<KivQelFixedCompositeNode*>(node.getChild(1)), 1));
    }
    // Must be declared before the restore object that follows. Destruction runs in reverse, so
    // referencedDexprs_ stops pointing at this vector before the vector is gone.
    std::vector<KivQelElementDefinitionI*> referenced;
    KivQelRestore<std::vector<KivQelElementDefinitionI*>*> references(
        referencedDexprs_, node.isDecisionExpr() && definition != nullptr ? &referenced : referencedDexprs_);
    KivQelElementDefinitionI* dexpr = definition;
    // For an array of decision expressions, the definition being checked is that of its items, not
    // the array's own.
    if (dexpr != nullptr && dexpr->getKind() == KivQelDefArray) dexpr = dexpr->asArray()->getItemDefinition();
    KivQelRestore<KivQelElementDefinitionI*> checkedDexpr(
        checkedDexpr_, node.isDecisionExpr() && dexpr != nullptr && dexpr->isDecisionExpression() ? dexpr : nullptr);
    if (node.isDecisionExpr()) {
      ExpandableGoalFinder finder;
      if (KivQelExpression* e = expressionOf(node.getInitializer())) e->accept(finder);
      if (finder.result) expandedName_ = name;
    }
    auto* declarator = static_cast<KivQelFixedCompositeNode*>(node.getChild(1));
    if (KivQelNode* references = slot(*declarator, 2)) {
      // Guarantees that the item type is a tuple, which visitReference relies on when it calls
      // asTuple() without a test.
      checkReferenceType(o, &node);
      KivQelRestore<const char*> referring(referringName_, name);
      KivQelRestore<KivQelElementDefinitionI*> referringDefinition(referringDefinition_, definition);
      // No name counts as being declared while the references are visited. The restore puts it
      // back before the initializer is checked.
      KivQelRestore<const char*> declaring(currentScope_->declaringName, nullptr);
      references->accept(static_cast<KivQelAstVisitor&>(*this));
    }
    if (node.hasInitializer()) {
      checkInitializer(node, o, patternDimensions);
      if (o->isRange()) recordRangeBounds(definition, expressionOf(node.getInitializer()));
      // The vector can be filled only if definition was not null, which is why target is used
      // without a test.
      if (!referenced.empty()) {
        KivQelElementDefinitionI* target = definition;
        if (target->getKind() == KivQelDefArray) target = target->asArray()->getItemDefinition();
        auto* list = new (env_) KivQelDefinitionArray(env_);
        for (KivQelElementDefinitionI* d : referenced) list->add(d);
        // The list is either handed to the decision expression's definition or deleted here, so
        // exactly one of the two paths must apply.
        if (target->isDecisionExpression()) {
          target->asDecisionExpr()->setReferences(list);
        } else {
          delete list;
        }
      }
    } else if (node.isDecision()) {
      checkDecisionVariable(node, o);
    } else if (KivQelInnermostType(o)->isStateFunction()) {
      // For a state function, slot 2 holds the transition set, not a domain.
      if (KivQelNode* with = slot(node, 2)) {
        with->accept(static_cast<KivQelAstVisitor&>(*this));
        checkAssignment(functionTable_->getTransitionSetType(), getCurrentType(), with);
      }
    }
    currentType_ = o;
    currentScope_->declaringName = nullptr;
  } catch (TypeError& error) {
    // A declaration that failed before its type was known is typed ERROR.
    if (!node.hasAnyType()) {
      node.setType(nullptr);
      node.setCheckedType(&KivQelTypeError);
    }
    reportAt(error, node);
  }
  currentScope_->declaringName = nullptr;
}

// All four slots are optional and are checked independently. The node has no value of its own, so
// the resulting type is void.
void KivQelTypeChecker::visitIntervalProps(KivQelIntervalPropsNode& node) {
  pendingAbort();
  auto check = [this](KivQelNode* child) {
    child->accept(static_cast<KivQelAstVisitor&>(*this));
    return getCurrentType();
  };
  if (KivQelNode* presence = slot(node, 0))
    checkAssignmentEither(&KivQelTypeBoolean, &KivQelTypeInt, check(presence), presence);
  if (KivQelNode* range = slot(node, 1)) checkAssignment(&KivQelTypeRange, check(range), range);
  if (KivQelNode* size = slot(node, 2)) {
    const KivQelType* t = check(size);
    checkAssignmentEither(&KivQelTypeRange, &KivQelTypeInt, t, size);
    // A boolean is refused as a size by this separate check, although the presence slot accepts
    // one.
    rejectAssignable(&KivQelTypeBoolean, t, &KivQelTypeInt, size);
  }
  if (KivQelNode* intensity = slot(node, 3)) checkAssignment(&KivQelTypeStepFunction, check(intensity), intensity);
  currentType_ = &KivQelTypeVoid;
}

void KivQelTypeChecker::checkTupleField(const KivQelType* f, bool key, const KivQelNode* node) {
  // The name is stripped first so that the cast sees the tuple type itself. The limit is tested
  // with >= because this tuple is about to sit one level deeper.
  if (const auto* tuple = dynamic_cast<const KivQelTupleType*>(KivQelType::Unnamed(f));
      tuple != nullptr && tuple->getNesting() >= KivQelTupleNestingLimit)
    throw KivQelNestingTooDeep(node->getLocation());
  bool ok = isScalarData(f) || f->isTuple();
  // Keys may only be scalars or tuples. Other fields may also be sets of scalars, or
  // one-dimensional arrays of int or float: a set of strings passes, an array of strings does not.
  if (!ok && !key) {
    if (f->isArray() && f->asArray()->getItemType() != nullptr) {
      const KivQelType* item = f->asArray()->getItemType();
      ok = !item->isArray() && isScalarData(item) && !item->isString();
    } else if (f->isSet()) {
      ok = isScalarData(f->asSet()->getItemType());
    }
  }
  if (ok) return;
  TypeError error(key ? KivQelKeyId::GENERATE_016_CHECKER_TUPLE_COMPONENT_KEY_TYPE
                      : KivQelKeyId::GENERATE_015_CHECKER_TUPLE_COMPONENT_TYPE);
  error.arg(f->getName()).setLocationIfUnknown(node->getLocation());
  throw error;
}

void KivQelTypeChecker::visitTupleDeclaration(KivQelTupleDeclarationNode& node) {
  pendingAbort();
  auto* tuple = new (env_) KivQelTupleType(env_);
  {
    KivQelCheckScope fields(*this);
    auto* list = static_cast<KivQelFixedCompositeNode*>(node.getChild(1));
    for (KivInt i = 0; i < list->getChildCount(); ++i) {
      auto* field = dynamic_cast<KivQelTupleComponentNode*>(list->child(i));
      if (field == nullptr) continue;
      // Each field has its own try block, so a bad field is reported and the remaining ones are
      // still checked. The tuple is then built from the fields that passed.
      try {
        field->accept(static_cast<KivQelAstVisitor&>(*this));
        const KivQelType* f = field->getType();
        // Fields typed void or error are left out of the tuple without a further message.
        if (KivQelSameType(f, &KivQelTypeVoid) || KivQelSameType(f, &KivQelTypeError)) continue;
        checkTupleField(f, field->isKey(), field);
        tuple->addComponent(f, field->getId()->getName(), field->isKey());
      } catch (TypeError& error) {
        reportAt(error, *field);
      }
    }
  }
  // Closing comes after the last component and before the schema is built around the tuple.
  tuple->close();
  node.setType(new (env_) KivQelSchemaType(tuple));
  declareName(node, true);
  // A definition is made only in the outermost scope or one directly inside it. Deeper tuple
  // declarations get a name and a type, nothing more.
  if (currentScope_->parent == nullptr || currentScope_->parent->parent == nullptr) {
    const KivQelType* named = node.getNamedType();
    declareDefinition(env_->intern(node.getId()->getName()), named, node.getLocation(), nullptr, phase() == 4 ? 2 : 0);
  }
  currentType_ = &KivQelTypeVoid;
}

// References need a set or array whose items are tuples with at least one scalar or tuple
// component. For any other type item stays null or fails the tuple test, and the error follows.
void KivQelTypeChecker::checkReferenceType(const KivQelType* t, const KivQelNode* node) {
  const KivQelType* item = nullptr;
  if (t->isSet()) item = t->asSet()->getItemType();
  if (t->isArray()) item = KivQelInnermostType(t);
  bool ok = false;
  if (item != nullptr && item->isTuple()) {
    const KivQelTupleType* tuple = item->asTuple();
    for (KivInt i = 0; i < tuple->getComponentCount() && !ok; ++i) {
      const KivQelType* c = tuple->getComponentType(i);
      ok = c->isTuple() || isScalarData(c);
    }
  }
  if (ok) return;
  TypeError error(KivQelKeyId::GENERATE_043_CHECKER_NO_REFERENCE_TYPE);
  error.arg(t->getName()).setLocationIfUnknown(node->getLocation());
  throw error;
}

void KivQelTypeChecker::visitReference(KivQelReferenceNode& node) {
  pendingAbort();
  auto* target = static_cast<KivQelIdNode*>(node.getChild(1));
  const KivQelType* r = resolveName(target->getName());
  // p becomes the type each referring component must fit: the tuple for a set of tuples, the item
  // for a set of scalars, int for an int range. A float range or an array leaves it null and is
  // refused.
  const KivQelType* p = nullptr;
  if (r->isSet()) {
    const KivQelType* item = r->asSet()->getItemType();
    if (item->isTuple())
      p = item->asTuple();
    else if (isScalarData(item))
      p = item;
  } else if (r->isRange() && r->asRange()->getBaseType()->isInt()) {
    p = r->asRange()->getBaseType();
  }
  if (p == nullptr) throw TypeError(KivQelKeyId::GENERATE_044_CHECKER_NO_REFERENCEABLE_TYPE).arg(r->getName());
  // Set by visitVariable around the visit of the references, so this method depends on being
  // reached from there.
  const KivQelType* declared = resolveName(referringName_);
  const KivQelType* item = declared->isSet() ? declared->asSet()->getItemType() : KivQelInnermostType(declared);
  const KivQelTupleType* c = item->asTuple();
  auto* names = static_cast<KivQelFixedCompositeNode*>(node.getChild(0));
  for (KivInt i = 0; i < names->getChildCount(); ++i) {
    const char* n = static_cast<KivQelIdNode*>(names->getChild(i))->getName();
    // A negative index means the tuple has no component of that name.
    KivInt d = c->findComponent(n);
    if (d < 0) throw TypeError(KivQelKeyId::GENERATE_045_CHECKER_NO_REFERENCE_COMPONENT).arg(n).arg(c->getName());
    const KivQelType* k = c->getComponentType(d);
    if (!p->isAssignableFrom(k))
      throw TypeError(KivQelKeyId::GENERATE_046_CHECKER_REFERENCE_MISMATCH).arg(n).arg(k->getName()).arg(p->getName());
    // Recorded name by name as the loop goes, so names before a failing one have already been
    // recorded when the error is thrown.
    recordReference(n, target->getName());
    // Only tuple-valued components are marked on the collection, by their index d. Scalar
    // references are kept through recordReference alone.
    if (k->isTuple() && declared->isCollection())
      const_cast<KivQelCollectionType*>(declared->asCollection())->markReference(d);
  }
  currentType_ = &KivQelTypeVoid;
}
