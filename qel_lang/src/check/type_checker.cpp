// The type checker: set-up, scopes and phases, statements and declarations.
#include "kivqel/private/type_checker.h"

#include "check/check_support.h"

#include <cstring>
#include <memory>

#include "kiv/env.h"
#include "kivqel/error_handler.h"
#include "kivqel/location.h"
#include "kivqel/model_definition.h"
#include "kivqel/private/analysis_visitors.h"
#include "kivqel/private/check_listener.h"
#include "kivqel/private/constraint_outline.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/function_context.h"
#include "kivqel/private/function_table.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/private/type.h"
#include "kivqel/settings.h"

namespace {

constexpr const char* ScopeModule = "private/scope";

// The outline walk after a check with a listener: every constraint scope entered and left goes to
// the listener; levels still open at the end are left.
class ConstraintOutlineBridge : public KivQelConstraintOutlineI {
public:
  // The listener is borrowed: it must outlive the bridge, because the destructor still calls it
  // for levels left open.
  ConstraintOutlineBridge(KivQelModelDefinitionI* modelDefinition, KivQelCheckListener* listener)
      : KivQelConstraintOutlineI(modelDefinition), listener_(listener) {}
  ~ConstraintOutlineBridge() override {
    for (; open_ > 0; --open_) listener_->leaveScope();
  }
  void beginConstraint(const char* label, const KivQelLocationI* location) override {
    listener_->enterScope(label, location);
    ++open_;
  }
  void endConstraint() override {
    listener_->leaveScope();
    --open_;
  }

private:
  KivQelCheckListener* listener_;
  // Number of enterScope calls not yet matched by leaveScope. After two begins and one end it is
  // 1, so the destructor sends one more leaveScope.
  KivInt open_ = 0;
};

}  // namespace

KivQelCheckListener::~KivQelCheckListener() = default;

KivQelTypeChecker::TypeError::~TypeError() = default;

// The first known location wins. An error located close to its cause passes through outer
// handlers, each offering its own node, without losing the precise position; null and unknown
// locations leave it open for the next handler.
void KivQelTypeChecker::TypeError::setLocationIfUnknown(const KivQelLocationI* location) {
  if (located_ || location == nullptr || location->isUnknown()) return;
  setLocation(location);
  located_ = true;
}

// The scope owns its name table but not its parent. The parent pointer must stay valid for as long
// as the scope is in use, which is why scopes are deleted from the innermost outwards.
KivQelTypeChecker::Scope::Scope(KivEnvI* env, Scope* parentScope)
    : KivEnvObjectI(env),
      parent(parentScope),
      names_(new (env->getAllocator()) KivStringHashTable<const KivQelType*>(env, 31)) {}

KivQelTypeChecker::Scope::~Scope() { delete names_; }

// Looks at this scope only, so a name in an outer scope doesn't count. The table's lookup returns
// 0 when the name is found.
bool KivQelTypeChecker::Scope::hasOwn(const char* name) const {
  const KivQelType* type = nullptr;
  return names_->lookup(name, type) == 0;
}

// The innermost declaration hides outer ones. A true result can still give a null type, since
// declareName may enter a name before its type is known; callers must test both. On a miss the
// type is cleared to null.
bool KivQelTypeChecker::Scope::lookup(const char* name, const KivQelType*& type) const {
  for (const Scope* s = this; s != nullptr; s = s->parent)
    if (s->names_->lookup(name, type) == 0) return true;
  type = nullptr;
  return false;
}

void KivQelTypeChecker::Scope::declare(const char* name, const KivQelType* type) { names_->add(name, type); }
void KivQelTypeChecker::Scope::set(const char* name, const KivQelType* type) { names_->set(name, type); }

KivQelTypeChecker::KivQelTypeChecker(KivQelModelDefinitionI* modelDefinition)
    : env_(modelDefinition->getEnv()),
      modelDefinition_(modelDefinition),
      errorHandler_(modelDefinition->getErrorHandler()),
      functionTable_(KivQelGetFunctionTable(modelDefinition->getEnv())),
      elementDefinitions_(modelDefinition->getElementDefinitionTable()) {
  // The root scope carries the default function context, so currentContext finds one even when no
  // inner scope has set its own.
  currentScope_ = new (env_) Scope(env_, nullptr);
  currentScope_->functionContext = functionTable_->getDefaultContext();
}

// Frees the whole chain from the innermost scope to the root. The parent is read before the delete
// because it is a field of the scope being freed.
KivQelTypeChecker::~KivQelTypeChecker() {
  while (currentScope_ != nullptr) {
    Scope* parent = currentScope_->parent;
    delete currentScope_;
    currentScope_ = parent;
  }
}

// Runs without a listener, so the listener_ tests throughout the visitors suppress all
// notifications. A model without a tree or a top node is left unchecked.
void KivQelTypeChecker::check() {
  listener_ = nullptr;
  KivQelAst* ast = modelDefinition_->getAst();
  if (ast == nullptr || ast->getTop() == nullptr) return;
  ast->getTop()->accept(static_cast<KivQelAstVisitor&>(*this));
}

// The listener must not be null: the outline walk uses it unconditionally, even when there is no
// tree. The inner block ends first, so listener_ already has its former value when the outline
// walk starts and the listener is then reached through the bridge only.
void KivQelTypeChecker::checkWithListener(KivQelCheckListener* listener) {
  {
    KivQelRestore<KivQelCheckListener*> following(listener_, listener);
    KivQelAst* ast = modelDefinition_->getAst();
    if (ast != nullptr && ast->getTop() != nullptr) ast->getTop()->accept(static_cast<KivQelAstVisitor&>(*this));
  }
  ConstraintOutlineBridge bridge(modelDefinition_, listener);
  bridge.computeOutline(listener->getOutlineRoot(modelDefinition_), false);
}

KivQelElementDefinitionI* KivQelTypeChecker::announce(KivQelElementDefinitionI* definition) {
  // Definitions inside a named template's body stay the template's own.
  bool outsideTemplates = elementDefinitions_->getParent() == nullptr;
  // A table with a parent belongs to a template body. Whether a definition is announced therefore
  // depends on which table is current at the moment of the call.
  if (listener_ != nullptr && definition != nullptr && outsideTemplates) listener_->definitionDeclared(definition);
  return definition;
}

// ---- scopes and phases ----------------------------------------------------------------------------

void KivQelTypeChecker::pushScope() { currentScope_ = new (env_) Scope(env_, currentScope_); }

// The root scope must never be popped; it is released by the destructor. Every pop has to match
// one pushScope, which KivQelCheckScope ensures also when an exception leaves the block.
void KivQelTypeChecker::popScope() {
  Scope* parent = currentScope_->parent;
  KIV_QEL_ASSERT(parent != nullptr, ScopeModule, 179);
  delete currentScope_;
  currentScope_ = parent;
}

// The nearest scope with a nonzero kind decides. Kind 1 is the opening part of a model or template
// body, 2 follows an objective, 3 is the inside of an objective or constraint, and 4 follows the
// end of the opening part. Within a constraint the inner 3 hides the outer 4.
std::int32_t KivQelTypeChecker::phase() const {
  for (const Scope* s = currentScope_; s != nullptr; s = s->parent)
    if (s->kind != 0) return s->kind;
  return 0;
}

// A flag set on a scope holds for everything nested in it. With inQualifier set on the
// collection's scope, an expression two scopes deeper still sees it, and the flag vanishes when
// that scope is popped.
bool KivQelTypeChecker::flagHolds(KivInt Scope::*flag) const {
  for (const Scope* s = currentScope_; s != nullptr; s = s->parent)
    if (s->*flag != 0) return true;
  return false;
}

bool KivQelTypeChecker::isRootScopeName(const char* name) const {
  const Scope* root = currentScope_;
  while (root->parent != nullptr) root = root->parent;
  return root->hasOwn(env_->intern(name));
}

// Only phases 1 and 2 can end, so a repeated call does nothing: after visitConstraints has moved
// the scope to 4, the call at the end of visitRoot neither changes it nor notifies the listener
// again. The new kind is written to the current scope, so call this at the level that owns the
// phase.
void KivQelTypeChecker::endPhase() {
  std::int32_t p = phase();
  if (p != 1 && p != 2) return;
  currentScope_->kind = 4;
  if (listener_ != nullptr) listener_->phaseEnded();
}

KivQelFunctionContext* KivQelTypeChecker::currentContext() const {
  for (const Scope* s = currentScope_; s != nullptr; s = s->parent)
    if (s->functionContext != nullptr) return s->functionContext;
  throw KivQelAssertFailed("private/typechecker", 193);
}

// Without a model summary, as outside visitRoot, the choice falls to the Sorvo context. The
// algorithm is read at each call, so a using statement affects only the expressions checked after
// it.
KivQelFunctionContext* KivQelTypeChecker::engineContext() const {
  bool cp = modelSummary_ != nullptr && modelSummary_->getHeader().algorithm == KivQelAlgorithmCP;
  return cp ? functionTable_->getCpContext() : functionTable_->getSorvoContext();
}

void KivQelTypeChecker::useEngineContext() { currentScope_->functionContext = engineContext(); }

// Phases 1 to 3 take the evaluation context; phase 4, and 0 when no scope has a kind, take the
// post-evaluation one. A filter inside a constraint is in phase 3 and so gets the former, even
// though the model around it has reached 4.
void KivQelTypeChecker::useEvaluationContext() {
  std::int32_t p = phase();
  currentScope_->functionContext =
      p >= 1 && p <= 3 ? functionTable_->getEvalContext() : functionTable_->getPostEvalContext();
}

// Only a clash within the same scope is an error; hiding a name of an outer scope is allowed.
void KivQelTypeChecker::checkUndeclared(const char* name) {
  if (currentScope_->hasOwn(name)) throw TypeError(KivQelKeyId::GENERATE_005_CHECKER_NAME_EXISTS).arg(name);
}

// With withType false the name is entered with a null type, which setDeclaredType can replace
// later. The name error is thrown without a position, so it gets the node's here before it travels
// on.
void KivQelTypeChecker::declareName(KivQelLocalIdentifierNode& node, bool withType) {
  try {
    const char* name = env_->intern(node.getId()->getName());
    checkUndeclared(name);
    currentScope_->declare(name, withType ? node.getType() : nullptr);
  } catch (TypeError& error) {
    error.setLocationIfUnknown(node.getLocation());
    throw;
  }
}

// Replaces the type in the nearest scope that holds the name, which may be an outer one. The name
// must have been declared before; otherwise an assertion failure is thrown.
void KivQelTypeChecker::setDeclaredType(const char* name, const KivQelType* type) {
  for (Scope* s = currentScope_; s != nullptr; s = s->parent) {
    if (s->hasOwn(name)) {
      s->set(name, type);
      return;
    }
  }
  throw KivQelAssertFailed(ScopeModule, 74);
}

// Called at the start of most visits, so that a pending abort takes effect before the next piece
// of work starts.
void KivQelTypeChecker::pendingAbort() {
  if (errorHandler_->getAbortState() > 0) errorHandler_->raiseAbort();
}

// The node is only a fallback position: an error that already has a location keeps it. If neither
// is known, the handler receives null.
void KivQelTypeChecker::reportAt(TypeError& error, const KivQelNode& node) {
  error.setLocationIfUnknown(node.getLocation());
  errorHandler_->reportError(*error.getQelMessage(), error.hasKnownLocation() ? error.getLocation() : nullptr);
}

const KivQelSchemaType* KivQelTypeChecker::getTupleTypeByName(const char* text) {
  const char* name = env_->intern(text);
  const KivQelType* type = nullptr;
  if (!currentScope_->lookup(name, type)) throw TypeError(KivQelKeyId::GENERATE_058_CHECKER_TYPE_UNKNOWN).arg(name);
  // The lookup above only proves that the name exists, since its entry may hold a null type. The
  // type that counts is the one from getVariableType.
  type = getVariableType(name);
  if (!type->isSchema()) throw TypeError(KivQelKeyId::GENERATE_013_CHECKER_NO_TYPE).arg(type->getName());
  return type->asSchema();
}

// ---- shared assignment tests ----------------------------------------------------------------------

void KivQelTypeChecker::checkAssignment(const KivQelType* target, const KivQelType* source, const KivQelNode* node) {
  const KivQelType* effective = target;
  // For a decision variable the value type is tested, widened first: boolean and int+ become int,
  // float+ becomes float. A target of base type int+ thus accepts an int source. The error text
  // still names the original target.
  if (target->isDecisionVariable()) {
    const KivQelType* value = target->asDecisionVariable()->getBaseType();
    if (KivQelSameType(value, &KivQelTypeIntPlus) || KivQelSameType(value, &KivQelTypeBoolean)) value = &KivQelTypeInt;
    if (KivQelSameType(value, &KivQelTypeFloatPlus)) value = &KivQelTypeFloat;
    effective = value;
  }
  bool ok = effective->isAssignableFrom(source);
  // An array that is itself an item of an outer array is refused as a source for an array, even if
  // the types are assignable.
  if (ok && effective->isArray() && source->isArray() && source->asArray()->getOuterArray() != nullptr) ok = false;
  if (ok) return;
  TypeError error(KivQelKeyId::GENERATE_001_CHECKER_ASSIGN_TYPE);
  error.arg(target->getName()).arg(source->getName());
  if (node != nullptr) error.setLocationIfUnknown(node->getLocation());
  throw error;
}

void KivQelTypeChecker::checkAssignmentEither(const KivQelType* first, const KivQelType* second,
                                              const KivQelType* source, const KivQelNode* node) {
  if (first->isAssignableFrom(source) || second->isAssignableFrom(source)) return;
  TypeError error(KivQelKeyId::CHECKER_ASSIGN_TYPE2);
  error.arg(first->getName()).arg(second->getName()).arg(source->getName());
  error.setLocationIfUnknown(node->getLocation());
  throw error;
}

// The inverse test: it throws when the source does fit the target. The message names the other
// type, not the target, as the one that was expected.
void KivQelTypeChecker::rejectAssignable(const KivQelType* target, const KivQelType* source, const KivQelType* other,
                                         const KivQelNode* node) {
  if (!target->isAssignableFrom(source)) return;
  TypeError error(KivQelKeyId::GENERATE_001_CHECKER_ASSIGN_TYPE);
  error.arg(other->getName()).arg(source->getName());
  error.setLocationIfUnknown(node->getLocation());
  throw error;
}

// ---- statements -----------------------------------------------------------------------------------

void KivQelTypeChecker::visitRoot(KivQelRootNode& node) {
  // Phase 1 is set on the current scope itself, without pushing one, so names declared by the
  // statements remain in that scope after the visit.
  currentScope_->kind = 1;
  currentType_ = nullptr;
  referringName_ = nullptr;
  generatorDepth_ = 0;
  // The summary is available only during the walk; visitUsing depends on it without a null test.
  modelSummary_ = &node;
  try {
    visitComposite(node);
  } catch (TypeError& error) {
    // A type error that gets this far ends the walk over the remaining children. Statements that
    // report their own errors, such as objectives and constraints, let the walk go on.
    reportAt(error, node);
  }
  modelSummary_ = nullptr;
  endPhase();
}

void KivQelTypeChecker::visitComposite(KivQelCompositeNode& node) {
  node.acceptChildren(static_cast<KivQelAstVisitor&>(*this));
}

void KivQelTypeChecker::visitTemplate(KivQelTemplateNode& node) {
  pendingAbort();
  // The enclosing table is current again after the body, also when an error leaves.
  KivQelRestore<KivQelElementDefinitionTable*> enclosing(elementDefinitions_, elementDefinitions_);
  // A template without a name is neither declared nor given a table: its definitions go to the
  // enclosing one.
  if (node.getName() != nullptr) {
    const char* name = env_->intern(node.getName()->getName());
    checkUndeclared(name);
    currentScope_->declare(name, &KivQelTypeTemplate);
    // The body's definitions go to a table of the template's own, held by its tree.
    std::unique_ptr<KivQelAst> tree(
        new (env_) KivQelAst(env_, new (env_) KivQelElementDefinitionTable(env_, elementDefinitions_)));
    tree->setTop(&node);
    // The table pointer is taken before release() gives the tree away; afterwards the unique_ptr
    // is empty and could not supply it.
    KivQelElementDefinitionTable* bodyTable = tree->getElementDefinitions();
    // Must come before the switch to the body's table: the template itself belongs to the
    // enclosing table, and announce judges by the current one.
    announce(elementDefinitions_->declareTemplate(name, node.getLocation(), tree.release()));
    elementDefinitions_ = bodyTable;
  }
  KivQelCheckScope body(*this);
  // The body goes through phases of its own. It starts at 1 even if the surrounding model has
  // already reached 4, and the endPhase below affects only the body's scope.
  body->kind = 1;
  visitComposite(node);
  endPhase();
}

void KivQelTypeChecker::visitUsing(KivQelUsingNode& node) {
  pendingAbort();
  std::int32_t previous = modelSummary_->getHeader().algorithm;
  const char* name = node.getAlgorithm();
  std::int32_t algorithm;
  if (std::strcmp(name, "SORVO") == 0 || std::strcmp(name, "KivSorvo") == 0) {
    algorithm = KivQelAlgorithmSorvo;
  } else if (std::strcmp(name, "CP") == 0 || std::strcmp(name, "KivCP") == 0) {
    algorithm = KivQelAlgorithmCP;
  } else {
    TypeError error(KivQelKeyId::CHECKER_ALGORITHM_UNKNOWN);
    error.arg(name).setLocationIfUnknown(node.getLocation());
    throw error;
  }
  // The first using statement replaces the default silently. Later ones must name the same
  // algorithm and earn a warning; a different one is an error. "CP" followed by "KivCP" only
  // warns, because both names map to the same value.
  if (previous != KivQelAlgorithmSorvoDefault) {
    if (previous != algorithm) {
      TypeError error(KivQelKeyId::CHECKER_ALGORITHM_CHANGE);
      error.arg(name).setLocationIfUnknown(node.getLocation());
      throw error;
    }
    KivQelMessageImpl warning(KivQelKeyId::CHECKER_ALGORITHM_AGAIN);
    warning.addStringArgument(name);
    errorHandler_->reportWarning(warning, node.getLocation());
  }
  modelSummary_->getHeader().algorithm = algorithm;
  currentType_ = &KivQelTypeVoid;
}

void KivQelTypeChecker::visitExecute(KivQelExecuteNode& node) {
  pendingAbort();
  std::int32_t p = phase();
  currentType_ = &KivQelTypeVoid;
  // Script blocks are allowed in the opening part and after it has ended, but not in phase 2,
  // between an objective and the constraints.
  if (p != 1 && p != 4) {
    errorHandler_->reportError(KivQelKeyId::GENERATE_042_CHECKER_SCRIPTING_NOT_ALLOWED, node.getLocation());
    return;
  }
  node.setType(nullptr);
  node.setCheckedType(&KivQelTypeVoid);
  // A main block is not entered as a name in the scope; it is tracked by the hasMain flag in the
  // header, which also catches a second one.
  if (node.child(0) != nullptr && !node.isMain()) declareName(node, true);
  if (node.isMain()) {
    if (modelSummary_ != nullptr && modelSummary_->getHeader().hasMain != 0) {
      errorHandler_->reportError(KivQelKeyId::GENERATE_049_CHECKER_SECOND_MAIN, node.getLocation());
      return;
    }
    if (modelSummary_ != nullptr) modelSummary_->getHeader().hasMain = 1;
  }
  if (listener_ != nullptr) {
    const char* name = node.isMain() ? "main" : (node.child(0) != nullptr ? node.getId()->getName() : nullptr);
    listener_->scriptBlockDeclared(name, node.getLocation());
  }
  KivQelSettingsI* settings = modelDefinition_->getSettings();
  if (settings != nullptr && node.getText() != nullptr)
    settings->checkScriptSyntax(node.getText(), node.getBlockLocation());
}

void KivQelTypeChecker::visitObjective(KivQelObjectiveNode& node) {
  pendingAbort();
  std::int32_t p = phase();
  currentType_ = &KivQelTypeVoid;
  if (p != 1 && p != 2) {
    errorHandler_->reportError(KivQelKeyId::GENERATE_041_CHECKER_OBJECTIVE_TOO_LATE, node.getLocation());
    return;
  }
  // A second objective would silently replace the first one: it is refused.
  if (objectiveSeen_ != 0) {
    errorHandler_->reportError(KivQelKeyId::CHECKER_SECOND_OBJECTIVE, node.getLocation());
    return;
  }
  objectiveSeen_ = 1;
  // Set on the enclosing scope before the inner one is pushed, so that it lasts beyond this visit.
  // A following script block is then refused until visitConstraints ends the phase.
  if (p == 1) currentScope_->kind = 2;
  KivQelCheckScope inner(*this);
  inner->kind = 3;
  useEngineContext();
  auto* expressionNode = static_cast<KivQelExpressionNode*>(node.getChild(0));
  try {
    // Tells the visitors below that an objective is being checked. The guard resets it also when a
    // type error leaves the block.
    KivQelRestore<KivInt> objective(checkingObjective_, 1);
    visitComposite(node);
    // An objective containing a multi-objective function must have type void, any other must be
    // assignable to float. The cast gives both branches of the conditional a common pointer type.
    MultiObjectiveFunctionFinder multi;
    expressionNode->getExpression()->accept(multi);
    checkAssignment(multi.found ? &KivQelTypeVoid : static_cast<const KivQelType*>(&KivQelTypeFloat), getCurrentType(),
                    &node);
  } catch (TypeError& error) {
    reportAt(error, node);
  }
  currentType_ = &KivQelTypeVoid;
  // The lambda captures nothing, so the checker travels through the void pointer. The null test is
  // needed because lookup can succeed for a name whose type is not yet known.
  auto isDexpr = [](void* self, const char* name) {
    const KivQelType* type = nullptr;
    auto* checker = static_cast<KivQelTypeChecker*>(self);
    return checker->scope()->lookup(checker->getEnv()->intern(name), type) && type != nullptr &&
           type->isDecisionExpression();
  };
  SimpleGoalFinder goal(isDexpr, this);
  // Reached also after a reported type error, so the header and the listener still learn about the
  // objective.
  bool simple = recordObjectiveTerms(goal.run(*expressionNode->getExpression()), &goal, node.getSense());
  if (modelSummary_ != nullptr) {
    modelSummary_->getHeader().objectiveKind = simple ? 1 : 2;
    modelSummary_->getHeader().objectiveLocation = node.getLocation();
  }
  if (listener_ != nullptr) listener_->objectiveDeclared(simple, node.getSense(), node.getLocation());
}

void KivQelTypeChecker::visitConstraints(KivQelConstraintsNode& node) {
  pendingAbort();
  // Comes before the block is visited, so its constraints, and the statements after it, see the
  // opening part as ended.
  endPhase();
  if (node.getChildCount() > 0 && node.child(0) != nullptr) node.child(0)->accept(*this);
  currentType_ = &KivQelTypeVoid;
}

void KivQelTypeChecker::visitConstraint(KivQelConstraintNode& node) {
  pendingAbort();
  KivQelCheckScope inner(*this);
  inner->kind = 3;
  useEngineContext();
  const char* name = nullptr;
  auto* expressionNode = static_cast<KivQelExpressionNode*>(node.getChild(0));
  KivQelExpression* constraint = expressionNode->getExpression();
  KivQelExpression* assigned = nullptr;
  try {
    // A name from the second child is considered only if the constraint has no label of its own.
    if (!constraint->isLabeled() && node.getChildCount() > 1 && node.child(1) != nullptr) {
      if (auto* target = dynamic_cast<KivQelExpressionNode*>(node.child(1))) {
        assigned = target->getExpression();
        name = checkConstraintName(assigned);
      }
    }
    expressionNode->accept(static_cast<KivQelAstVisitor&>(*this));
    checkAssignment(&KivQelTypeBoolean, getCurrentType(), &node);
  } catch (TypeError& error) {
    reportAt(error, node);
    // Dropping the name keeps a constraint that failed its check from being recorded under it. The
    // error is reported here, so the constraints that follow are still checked.
    name = nullptr;
  }
  if (name != nullptr) recordConstraintAssignment(assigned, constraint, name);
  currentType_ = &KivQelTypeVoid;
}

void KivQelTypeChecker::visitAssert(KivQelAssertNode& node) {
  pendingAbort();
  KivQelCheckScope inner(*this);
  useEvaluationContext();
  // Cleared before the visit and read after it: if it is still 0, the assertion is announced as a
  // whole, without a name.
  labelSeen_ = 0;
  {
    KivQelRestore<KivInt> outline(outlineMode_, 1);
    visitComposite(node);
  }
  if (listener_ != nullptr && labelSeen_ == 0) listener_->assertDeclared(nullptr, node.getLocation());
  // Relies on currentType_ as the visit of the children left it. A mismatch is thrown on to the
  // caller rather than reported here.
  checkAssignment(&KivQelTypeBoolean, getCurrentType(), &node);
}

void KivQelTypeChecker::visitPiece(KivQelCompositeNode& node) { visitComposite(node); }
void KivQelTypeChecker::visitOffset(KivQelCompositeNode& node) { visitComposite(node); }
void KivQelTypeChecker::visitDimension(KivQelDimensionNode& node) { visitComposite(node); }
void KivQelTypeChecker::visitId(KivQelIdNode&) {}

// ---- generators -----------------------------------------------------------------------------------

const KivQelType* KivQelTypeChecker::qualifierItemType(KivQelFixedCompositeNode& qualifier) {
  // Visits the collection, then derives the type of one item: a range gives int, so 1..5 yields
  // int, and a set gives its item type. Anything else, including a set without an item type, is an
  // error.
  qualifier.getChild(1)->accept(static_cast<KivQelAstVisitor&>(*this));
  const KivQelType* t = getCurrentType();
  if (KivQelSameType(t, &KivQelTypeRange)) return &KivQelTypeInt;
  if (t->isSet() && t->asSet()->getItemType() != nullptr) return t->asSet()->getItemType();
  throw TypeError(KivQelKeyId::GENERATE_021_CHECKER_NO_QUALIFIER_TYPE).arg(t->getName());
}

// Collections are recorded only between beginGenerators and endGenerators. The expression must
// have been visited already, as its type is what gets stored.
void KivQelTypeChecker::recordGeneratorCollection(KivQelExpression* collection) {
  if (generatorDepth_ <= 0) return;
  generatorCollections_.push_back(collection->getType());
}

// The names, types and index types are parallel lists: each call adds one entry to all three, with
// null where no index type applies. The variable is matched to the most recently recorded
// collection, so that collection must be recorded first.
void KivQelTypeChecker::recordGeneratorVariable(const char* name, const KivQelType* type) {
  if (generatorDepth_ <= 0) return;
  generatorNames_.push_back(name);
  generatorTypes_.push_back(type);
  const KivQelType* index = nullptr;
  if (!generatorCollections_.empty()) {
    const KivQelType* c = generatorCollections_.back();
    // An int variable over a range is indexed by the range itself, and a variable that fits a
    // set's items by that set. Float ranges give no index.
    if (c->isRange() && !KivQelSameType(c, &KivQelTypeFloatRange) && type->isInt()) index = c;
    if (c->isSet() && c->asSet()->getItemType()->isAssignableFrom(type)) index = c;
  }
  generatorIndexTypes_.push_back(index);
}

// Packs both list lengths into one number: 3 names and 2 collections give 3 * 65536 + 2 = 196610.
// The collection count must stay below 65536 for this to be reversible.
std::size_t KivQelTypeChecker::beginGenerators() {
  ++generatorDepth_;
  return generatorNames_.size() * 65536 + generatorCollections_.size();
}

// Takes the value of the matching beginGenerators, so the pairs must nest. Leaving the outermost
// level clears everything; an inner level only cuts the lists back to their former lengths.
void KivQelTypeChecker::endGenerators(std::size_t saved) {
  --generatorDepth_;
  if (generatorDepth_ <= 0) {
    generatorDepth_ = 0;
    generatorCollections_.clear();
    generatorNames_.clear();
    generatorTypes_.clear();
    generatorIndexTypes_.clear();
    return;
  }
  // Undoes the packing: 196610 / 65536 is 3 names, and the remainder 2 is the number of
  // collections.
  std::size_t names = saved / 65536;
  generatorCollections_.resize(saved % 65536);
  generatorNames_.resize(names);
  generatorTypes_.resize(names);
  generatorIndexTypes_.resize(names);
}

void KivQelTypeChecker::visitQualifier(KivQelQualifierNode& node) {
  pendingAbort();
  const KivQelType* item;
  {
    // The collection gets a scope of its own, so inQualifier no longer holds when the pattern and
    // filter are visited.
    KivQelCheckScope collection(*this);
    collection->inQualifier = 1;
    item = qualifierItemType(node);
  }
  // Passes the item type to the pattern, as visitPattern reads currentType_ on entry. Nothing that
  // changes it may come between this line and the pattern's visit.
  currentType_ = item;
  recordGeneratorCollection(static_cast<KivQelExpressionNode*>(node.getChild(1))->getExpression());
  // Visited in the surrounding scope, not a temporary one, so that names it declares are visible
  // to the filter and remain after it.
  node.getChild(0)->accept(static_cast<KivQelAstVisitor&>(*this));
  if (node.getChildCount() > 2 && node.child(2) != nullptr) {
    KivQelCheckScope filter(*this);
    useEvaluationContext();
    filter->inFilter = 1;
    auto* filterNode = static_cast<KivQelExpressionNode*>(node.child(2));
    filterNode->accept(static_cast<KivQelAstVisitor&>(*this));
    checkAssignment(&KivQelTypeBoolean, filterNode->getExpression()->getType(), &node);
  }
  currentType_ = &KivQelTypeVoid;
}

void KivQelTypeChecker::visitSequenceQualifier(KivQelSequenceQualifierNode& node) {
  pendingAbort();
  const KivQelType* item = qualifierItemType(node);
  if (node.isOrdered()) {
    // Ordering needs tuples or plain int, float or string items; decision variables and
    // collections of these are excluded.
    bool orderable = item->isTuple() || ((item->isInt() || item->isFloat() || item->isString()) &&
                                         !item->isDecisionVariable() && !item->isCollection());
    if (!orderable) throw TypeError(KivQelKeyId::GENERATE_025_CHECKER_CANNOT_ORDER).arg(item->getName());
  }
  currentType_ = item;
  recordGeneratorCollection(static_cast<KivQelExpressionNode*>(node.getChild(1))->getExpression());
  {
    // The pattern finds the expected item type in the current scope. Both guards end before the
    // filter is visited, so the filter is not checked as part of a pattern.
    KivQelRestore<const KivQelType*> pattern(currentScope_->patternType, item);
    KivQelRestore<KivInt> tuple(currentScope_->tuplePattern, item->isTuple() ? 1 : 0);
    node.getChild(0)->accept(static_cast<KivQelAstVisitor&>(*this));
  }
  if (node.getChildCount() > 2 && node.child(2) != nullptr) {
    KivQelCheckScope filter(*this);
    useEvaluationContext();
    auto* filterNode = static_cast<KivQelExpressionNode*>(node.child(2));
    filterNode->accept(static_cast<KivQelAstVisitor&>(*this));
    checkAssignment(&KivQelTypeBoolean, filterNode->getExpression()->getType(), &node);
  }
  currentType_ = &KivQelTypeVoid;
}

void KivQelTypeChecker::visitPattern(KivQelPatternNode& node) {
  pendingAbort();
  // Saved at once, because visiting the children overwrites currentType_.
  const KivQelType* item = currentType_;
  {
    KivQelRestore<const KivQelType*> pattern(currentScope_->patternType, item);
    KivQelRestore<KivInt> tuple(currentScope_->tuplePattern, item->isTuple() ? 1 : 0);
    visitComposite(node);
    auto* expressionNode = static_cast<KivQelExpressionNode*>(node.getChild(0));
    // Must follow the visit, which determines the expression's type.
    checkAssignment(item, expressionNode->getExpression()->getType(), &node);
  }
  // Hands the item type back unchanged, whatever type the pattern's expression left behind.
  currentType_ = item;
}
