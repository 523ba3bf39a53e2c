/*
 * Builds, walks and tears down the syntax tree of a model. Composite nodes own their children in
 * numbered slots, and much of the code depends on which slot holds what, with null marking an
 * absent child. For a walk, a node's `dispatch` picks the visitor method for its kind, and the
 * default visitor goes on into the children through `acceptChildren`. Deletion avoids that
 * recursion: the nodes go through one list per thread. Types are held by two pointers, one to read
 * and one that owns, so a node can also refer to a type it must not delete.
 */
#include "kivqel/private/ast.h"

#include <new>
#include <vector>

#include "kiv/env.h"
#include "kivqel/location.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/front_errors.h"
#include "kivqel/private/type.h"

namespace {

// Given to the internal checks together with a number that differs from check to check, so a
// failure report points to one place.
constexpr const char* AstModule = "private/ast";

}  // namespace

// ---- base nodes ----------------------------------------------------------------------------------

KivQelNestingTooDeep::KivQelNestingTooDeep(const KivQelLocationI* location)
    : KivQelExceptionImpl(KivQelKeyId::QEL_EXCEPTION, location) {
  addStringArgument("Expression nested too deeply to compile.");
}

KivQelNestingTooDeep::~KivQelNestingTooDeep() = default;

// Does not return. The node may be null, in which case the exception is made without a location.
void KivQelRefuseNesting(const KivQelNode* node) {
  throw KivQelNestingTooDeep(node != nullptr ? node->getLocation() : nullptr);
}

KivQelNode::~KivQelNode() = default;

const KivQelLocationI* KivQelNode::getLocation() const {
  // Falls back to a shared object, so callers get a valid pointer even for a node that was given
  // no location.
  return location_ != nullptr ? location_ : &KivQelUnknownLocation;
}

KivQelCompositeNode::WrongIndex::WrongIndex(KivInt index, KivInt count)
    : KivQelInternal(KivQelKeyId::INTERNAL_001_INTERNAL_ERROR) {
  // The order of the arguments matters to whoever formats the message: text, then the index asked
  // for, then the number of slots.
  addStringArgument("wrong index");
  addLongArgument(index);
  addLongArgument(count);
}

KivQelCompositeNode::WrongIndex::~WrongIndex() = default;

KivQelCompositeNode::~KivQelCompositeNode() = default;

// The list sets the number of slots. Null entries are stored too, so an absent optional child does
// not shift the ones after it.
KivQelFixedCompositeNode::KivQelFixedCompositeNode(KivEnvI* env, std::initializer_list<KivQelNode*> children)
    : KivQelCompositeNode(env), children_(new (env) SimpleArrayPtrI<KivQelNode>(env, KivInt(children.size()))) {
  KivInt i = 0;
  for (KivQelNode* node : children) (*children_)[i++] = node;
}

KivQelFixedCompositeNode::~KivQelFixedCompositeNode() {
  if (children_ == nullptr) return;
  // The children go before the array, because `deleteChildren` reads them from it.
  deleteChildren();
  delete children_;
  children_ = nullptr;
}

namespace {

// The nodes left to delete by the outermost deletion of children under way on this thread: a tree
// is deleted from this list, one node after another, rather than one destructor inside another per
// level of nesting.
thread_local std::vector<KivQelNode*>* pendingDeletions = nullptr;

// Hands the node to the list; when the list cannot grow the node is deleted at once (its children
// go to the list in turn), so that a destructor never fails for want of memory.
void keepForDeletion(KivQelNode* node) noexcept {
  try {
    // If `push_back` throws, the vector is unchanged, so the node is not in the list and the
    // delete below is its only one.
    pendingDeletions->push_back(node);
  } catch (const std::bad_alloc&) {
    delete node;
  }
}

}  // namespace

// Empties the slots and deletes the nodes without deep recursion. Take A holding B holding C: A's
// call lists B and, being the outermost, starts the loop. Deleting B calls this again, which only
// lists C and returns, and the loop then deletes C. The stack stays shallow however long the chain
// is.
void KivQelFixedCompositeNode::deleteChildren() {
  std::vector<KivQelNode*> pending;
  // A null pointer means no deletion is under way on this thread, so this call provides the list
  // and has to empty it.
  const bool outermost = pendingDeletions == nullptr;
  if (outermost) pendingDeletions = &pending;
  for (KivInt i = 0; i < children_->getCount(); ++i) {
    // The slot is cleared before the node is handed over, so the array never points to a node that
    // may already be gone.
    KivQelNode* node = (*children_)[i];
    (*children_)[i] = nullptr;
    if (node != nullptr) keepForDeletion(node);
  }
  // With no slots left, a second call would find nothing to delete.
  children_->clear();
  // An inner call leaves its nodes to the loop of the outermost one, which is further up the
  // stack.
  if (!outermost) return;
  while (!pending.empty()) {
    KivQelNode* node = pending.back();
    // The node is taken off before it is deleted, because its destructor may push its own children
    // onto this same vector.
    pending.pop_back();
    delete node;
  }
  // The list is a local of this call, so the pointer must be reset before returning; the next
  // deletion then starts a list of its own.
  pendingDeletions = nullptr;
}

void KivQelFixedCompositeNode::acceptChildren(KivQelAstVisitor& visitor) {
  // Empty slots are skipped. The count is read anew on each pass, so a visitor that appends or
  // detaches children does not lead the loop past the end.
  for (KivInt i = 0; i < children_->getCount(); ++i)
    if (KivQelNode* node = (*children_)[i]) node->accept(visitor);
}

KivInt KivQelFixedCompositeNode::getChildCount() const { return children_->getCount(); }

// The plain access: no range check, and null for an empty slot. `getChild` is the checked one.
KivQelNode* KivQelFixedCompositeNode::child(KivInt index) const { return (*children_)[index]; }

// Compares by address and lets go of the first match without deleting it, so the caller has to
// take care of the node. A node that is not a child is ignored.
void KivQelFixedCompositeNode::removeChild(KivQelNode* node) {
  for (KivInt i = 0; i < children_->getCount(); ++i) {
    if ((*children_)[i] == node) {
      detachChild(i);
      return;
    }
  }
}

// Gives the node to the caller. The other children must keep their indexes, so a slot is dropped
// only at the end. From a, b, c, detaching 1 leaves a, null, c; detaching 2 after that leaves a,
// null, with two slots. The index must be in range, as it is not checked here.
KivQelNode* KivQelFixedCompositeNode::detachChild(KivInt index) {
  KivQelNode* node = (*children_)[index];
  (*children_)[index] = nullptr;
  if (index == children_->getCount() - 1) children_->removeLast();
  return node;
}

// The node gets the next free index and from then on is deleted with this one.
void KivQelFixedCompositeNode::appendChild(KivQelNode* node) { children_->add(node); }

// For slots that must be filled. With three slots, -1 and 3 raise WrongIndex, while an empty slot
// within the range fails the internal check; the result is never null.
KivQelNode* KivQelFixedCompositeNode::getChild(KivInt index) const {
  if (index < 0 || index >= children_->getCount()) throw WrongIndex(index, children_->getCount());
  KivQelNode* node = (*children_)[index];
  if (node == nullptr) KivQelFailAssert(AstModule, 207);
  return node;
}

// The default for nodes without an expression; expression nodes override it, and `getInnerNode`
// relies on the answer.
KivQelExpression* KivQelFixedCompositeNode::heldExpression() const { return nullptr; }

// For callers that know there is an expression. Where there may be none, `heldExpression` is the
// one to ask, since it returns null instead of failing.
KivQelExpression* KivQelFixedCompositeNode::getInnerNode() const {
  KivQelExpression* expression = heldExpression();
  if (expression == nullptr) KivQelFailAssert(AstModule, 667);
  return expression;
}

bool KivQelFixedCompositeNode::firstChildIsQualifier() const { return false; }

// Valid only for a node that says its first child is a qualifier. The slot is read without a
// check, so the result can still be null.
KivQelNode* KivQelFixedCompositeNode::getFirstChild() const {
  if (!firstChildIsQualifier()) KivQelFailAssert(AstModule, 1423);
  return child(0);
}

KivQelDynamicCompositeNode::~KivQelDynamicCompositeNode() = default;
void KivQelDynamicCompositeNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitComposite(*this); }

// ---- declarations --------------------------------------------------------------------------------

KivQelLocalIdentifierNode::~KivQelLocalIdentifierNode() {
  // `type_` is not deleted: it either equals `ownedType_` or refers to a type this node does not
  // own.
  delete ownedType_;
  delete namedType_;
}

void KivQelLocalIdentifierNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitComposite(*this); }

// Takes over the type and deletes the one owned before. The comparison makes setting the same type
// again harmless; without it the type would be deleted and then kept.
void KivQelLocalIdentifierNode::setType(KivQelType* type) {
  if (ownedType_ != type) delete ownedType_;
  ownedType_ = type;
  type_ = type;
}

// Fails until a type has been set, so it must not be asked earlier.
const KivQelType* KivQelLocalIdentifierNode::getType() const {
  if (type_ == nullptr) KivQelFailAssert(AstModule, 983);
  return type_;
}

bool KivQelLocalIdentifierNode::hasInitializer() const { return false; }
// Reached only when a caller did not ask `hasInitializer` first, or when a subclass answers true
// there without overriding this.
KivQelNode* KivQelLocalIdentifierNode::getInitializer() const {
  KivQelFailInternalLoc("pure virtual", AstModule, 1007);
}
bool KivQelLocalIdentifierNode::isUninitialized() const { return false; }
// These questions answer false by default, and a subclass overrides just the ones that are true
// for it.
bool KivQelLocalIdentifierNode::isDecision() const { return false; }
bool KivQelLocalIdentifierNode::isDecisionExpr() const { return false; }
bool KivQelLocalIdentifierNode::isParameter() const { return false; }
bool KivQelLocalIdentifierNode::isTupleDeclaration() const { return false; }
bool KivQelLocalIdentifierNode::isExecute() const { return false; }

// Returns a type that carries a name. A declared type that has one is returned as it is; otherwise
// it is wrapped under this identifier's name, so an unnamed type declared for x becomes a type
// named x. The wrapper is made on the first request, kept, and deleted with the node, so callers
// must not delete it.
const KivQelType* KivQelLocalIdentifierNode::getNamedType() {
  if (namedType_ != nullptr) return namedType_;
  const KivQelType* declared = getType();
  if (declared->getDeclaredName() != nullptr) return declared;
  const char* name = env_->intern(getId()->getName());
  namedType_ = new (env_) KivQelNamedType(env_, declared, name);
  return namedType_;
}

KivQelLocalVarNode::~KivQelLocalVarNode() = default;
void KivQelLocalVarNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitVariable(*this); }

// Relies on the slot order of a variable: the type node in 0 and the declarator in 1, whose own
// first child is the identifier. The casts are not checked at run time, so a change of this order
// has to be made here as well.
KivQelIdNode* KivQelLocalVarNode::getId() const {
  auto* declarator = static_cast<KivQelFixedCompositeNode*>(getChild(1));
  return static_cast<KivQelIdNode*>(declarator->getChild(0));
}

// The most specific answer wins: the named wrapper once `getNamedType` has made it, then a type
// set on the variable, then the one of the type node. The returned pointer can therefore change
// after a call to `getNamedType`.
const KivQelType* KivQelLocalVarNode::getType() const {
  if (namedType_ != nullptr) return namedType_;
  if (type_ != nullptr) return type_;
  return static_cast<KivQelTypeNode*>(getChild(0))->getType();
}

KivQelUninitializedVarNode::~KivQelUninitializedVarNode() = default;
bool KivQelUninitializedVarNode::isUninitialized() const { return true; }

KivQelInitializedVarNode::~KivQelInitializedVarNode() = default;
bool KivQelInitializedVarNode::hasInitializer() const { return true; }
// The initializer follows the type and the declarator, in slot 2.
KivQelNode* KivQelInitializedVarNode::getInitializer() const { return getChild(2); }

KivQelParameterNode::~KivQelParameterNode() = default;
bool KivQelParameterNode::isParameter() const { return true; }

KivQelDecisionVarNode::~KivQelDecisionVarNode() = default;
// The initializer is optional and sits in slot 3. With three slots the first test already answers
// false and keeps `child(3)` from reading past the end; with four, a null there also means none.
bool KivQelDecisionVarNode::hasInitializer() const { return getChildCount() > 3 && child(3) != nullptr; }
// Ask `hasInitializer` first: a missing slot raises WrongIndex here, and an empty one fails the
// internal check.
KivQelNode* KivQelDecisionVarNode::getInitializer() const { return getChild(3); }
bool KivQelDecisionVarNode::isDecision() const { return true; }

KivQelDecisionExprNode::~KivQelDecisionExprNode() = default;
bool KivQelDecisionExprNode::hasInitializer() const { return true; }
// Slot 2, not 3 as for a decision variable, and required: `hasInitializer` answers true without
// looking.
KivQelNode* KivQelDecisionExprNode::getInitializer() const { return getChild(2); }
bool KivQelDecisionExprNode::isDecision() const { return true; }
// Such a node answers true to `isDecision` as well, so code that treats the two kinds differently
// has to ask this question first.
bool KivQelDecisionExprNode::isDecisionExpr() const { return true; }

KivQelTupleComponentNode::~KivQelTupleComponentNode() = default;

KivQelTupleDeclarationNode::~KivQelTupleDeclarationNode() = default;
void KivQelTupleDeclarationNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitTupleDeclaration(*this); }
// The identifier is the first child itself, with no declarator in between as there is for
// variables.
KivQelIdNode* KivQelTupleDeclarationNode::getId() const { return static_cast<KivQelIdNode*>(child(0)); }
bool KivQelTupleDeclarationNode::isTupleDeclaration() const { return true; }

// The text is copied, so the caller keeps its own buffer. A null text becomes an empty one, which
// spares later readers a null test. The block location is only referred to and is not freed by
// this node.
KivQelExecuteNode::KivQelExecuteNode(KivEnvI* env, KivQelNode* id, const char* text, bool main,
                                     const KivQelLocationI* blockLocation)
    : KivQelLocalIdentifierNode(env, {id}),
      text_(env->copyString(text != nullptr ? text : "")),
      main_(main ? 1 : 0),
      blockLocation_(blockLocation) {}

KivQelExecuteNode::~KivQelExecuteNode() {
  // The copy came from the environment and goes back to it, except while the environment itself is
  // ending.
  if (!env_->isEnding()) env_->freeString(text_);
}
void KivQelExecuteNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitExecute(*this); }
KivQelIdNode* KivQelExecuteNode::getId() const { return static_cast<KivQelIdNode*>(child(0)); }
bool KivQelExecuteNode::isExecute() const { return true; }

// ---- other nodes -------------------------------------------------------------------------------

KivQelRootNode::~KivQelRootNode() = default;
void KivQelRootNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitRoot(*this); }

// The name is held outside the child slots, so neither the deletion of children nor
// `acceptChildren` reaches it; it has to be deleted here.
KivQelTemplateNode::~KivQelTemplateNode() { delete name_; }
void KivQelTemplateNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitTemplate(*this); }
// Takes over the name and deletes the former one, unless it is the same node.
void KivQelTemplateNode::setName(KivQelIdNode* name) {
  if (name_ != name) delete name_;
  name_ = name;
}

KivQelExpressionNode::KivQelExpressionNode(KivEnvI* env, KivQelExpression* expression,
                                           std::initializer_list<KivQelNode*> children)
    : KivQelFixedCompositeNode(env, children), expression_(expression) {
  // The link back lets the expression find its node. The expression may be null, which leaves the
  // node without one.
  if (expression_ != nullptr) expression_->setAstNode(this);
}

KivQelExpressionNode::~KivQelExpressionNode() {
  // The expression goes first, while the children are in place: a binary expression deletes the
  // children of its whole chain without recursion.
  KivQelExpression* expression = expression_;
  // Cleared before the delete, so anything that comes back to this node meanwhile finds no
  // expression instead of one half destroyed.
  expression_ = nullptr;
  delete expression;
}

void KivQelExpressionNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitExpression(*this); }

KivQelExpression* KivQelExpressionNode::heldExpression() const { return expression_; }

// The former expression is not deleted, because `setLabel` passes in a new one built around it. A
// caller that really drops the old expression must delete it itself.
void KivQelExpressionNode::replaceExpression(KivQelExpression* expression) {
  expression_ = expression;
  if (expression_ != nullptr) expression_->setAstNode(this);
}

// Puts a labeled expression around the present one and makes it the node's expression. With no
// expression, or one that already has a label, it returns false and changes nothing, so a first
// label is not overwritten.
bool KivQelExpressionNode::setLabel(const char* name, KivQelNode* labelNode) {
  if (expression_ == nullptr || expression_->isLabeled()) return false;
  replaceExpression(new (env_) KivQelLabeledExpression(env_, expression_, name, labelNode));
  return true;
}

// The name is interned in the environment, so the node does not depend on the caller's buffer and
// has nothing to free.
KivQelIdNode::KivQelIdNode(KivEnvI* env, const char* name) : KivQelNode(env), name_(env->intern(name)) {}
KivQelIdNode::~KivQelIdNode() = default;
void KivQelIdNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitId(*this); }

KivQelNopNode::~KivQelNopNode() = default;
// Makes no visitor call, so such a node is passed over in a walk without any visitor having to
// know about it.
void KivQelNopNode::dispatch(KivQelAstVisitor&) {}

KivQelIncludeNode::KivQelIncludeNode(KivEnvI* env, const char* file) : KivQelNopNode(env), file_(env->intern(file)) {}
KivQelIncludeNode::~KivQelIncludeNode() = default;

KivQelUsingNode::~KivQelUsingNode() = default;
void KivQelUsingNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitUsing(*this); }

KivQelTypeNode::~KivQelTypeNode() { delete ownedType_; }
void KivQelTypeNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitType(*this); }
// Fails as long as no type has been given to the node, so a caller never gets null.
const KivQelType* KivQelTypeNode::getType() const {
  if (type_ == nullptr) KivQelFailAssert(AstModule, 780);
  return type_;
}
// Sets both pointers: the node now reads this type and deletes it at the end. The type owned
// before goes first, unless it is the same one.
void KivQelTypeNode::setOwnedType(KivQelType* type) {
  if (ownedType_ != type) delete ownedType_;
  ownedType_ = type;
  type_ = type;
}

KivQelTypeUsageNode::~KivQelTypeUsageNode() = default;
void KivQelTypeUsageNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitTypeUsage(*this); }
KivQelArrayTypeNode::~KivQelArrayTypeNode() = default;
void KivQelArrayTypeNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitArrayType(*this); }
KivQelSetTypeNode::~KivQelSetTypeNode() = default;
void KivQelSetTypeNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitSetType(*this); }
KivQelVariableDeclaratorNode::~KivQelVariableDeclaratorNode() = default;
KivQelIntervalPropsNode::~KivQelIntervalPropsNode() = default;
void KivQelIntervalPropsNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitIntervalProps(*this); }
KivQelConstraintNode::~KivQelConstraintNode() = default;
void KivQelConstraintNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitConstraint(*this); }
KivQelConstraintsNode::~KivQelConstraintsNode() = default;
void KivQelConstraintsNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitConstraints(*this); }
KivQelObjectiveNode::~KivQelObjectiveNode() = default;
void KivQelObjectiveNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitObjective(*this); }
KivQelPatternNode::~KivQelPatternNode() = default;
void KivQelPatternNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitPattern(*this); }

KivQelQualifierNode::~KivQelQualifierNode() = default;
void KivQelQualifierNode::dispatch(KivQelAstVisitor& visitor) {
  // Checked before the visitor is called, so `visitQualifier` may count on `simple_` being set and
  // hence on `getFirstChild` being allowed.
  if (simple_ == 0) KivQelFailAssert(AstModule, 1418);
  visitor.visitQualifier(*this);
}
bool KivQelQualifierNode::firstChildIsQualifier() const { return simple_ != 0; }

KivQelSequenceQualifierNode::~KivQelSequenceQualifierNode() = default;
void KivQelSequenceQualifierNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitSequenceQualifier(*this); }

KivQelDimensionNode::~KivQelDimensionNode() = default;
void KivQelDimensionNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitDimension(*this); }
// The same node kind occurs with and without a qualifier; `getFirstChild` may be called only when
// this flag is set.
bool KivQelDimensionNode::firstChildIsQualifier() const { return qualifier_ != 0; }

KivQelAssertNode::~KivQelAssertNode() = default;
void KivQelAssertNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitAssert(*this); }
KivQelReferenceNode::~KivQelReferenceNode() = default;
void KivQelReferenceNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitReference(*this); }
KivQelPieceNode::~KivQelPieceNode() = default;
void KivQelPieceNode::dispatch(KivQelAstVisitor& visitor) { visitor.visitComposite(*this); }
KivQelOffsetNode::~KivQelOffsetNode() = default;
KivQelStepNode::~KivQelStepNode() = default;

// ---- tree and visitors --------------------------------------------------------------------------

KivQelAst::KivQelAst(KivEnvI* env, KivQelElementDefinitionTable* elementDefinitions)
    : KivEnvObjectI(env), elementDefinitions_(elementDefinitions) {}

KivQelAst::~KivQelAst() {
  // The nodes go before the table, so the definitions still exist while the nodes' destructors
  // run.
  delete root_;
  delete elementDefinitions_;
}

// The walk starts at `top_`, while deletion starts at `root_`. With no top set, the visitor is not
// called at all.
void KivQelAst::accept(KivQelAstVisitor& visitor) {
  if (top_ != nullptr) top_->accept(visitor);
}

KivQelAstVisitor::~KivQelAstVisitor() = default;

KivQelDefaultAstVisitor::~KivQelDefaultAstVisitor() = default;
// The step that carries a walk downwards. Most methods below end here, so a subclass can handle
// those kinds by overriding this one alone. An override that should still reach the children has
// to call `acceptChildren` or this version.
void KivQelDefaultAstVisitor::visitComposite(KivQelCompositeNode& node) { node.acceptChildren(*this); }
void KivQelDefaultAstVisitor::visitRoot(KivQelRootNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitTemplate(KivQelTemplateNode& node) { visitComposite(node); }
// The walk stops here: the children of a plain type node are not visited unless a subclass does
// so.
void KivQelDefaultAstVisitor::visitType(KivQelTypeNode&) {}
void KivQelDefaultAstVisitor::visitTypeUsage(KivQelTypeUsageNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitArrayType(KivQelArrayTypeNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitSetType(KivQelSetTypeNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitVariable(KivQelLocalVarNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitIntervalProps(KivQelIntervalPropsNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitExpression(KivQelExpressionNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitConstraint(KivQelConstraintNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitObjective(KivQelObjectiveNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitQualifier(KivQelQualifierNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitSequenceQualifier(KivQelSequenceQualifierNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitPattern(KivQelPatternNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitTupleDeclaration(KivQelTupleDeclarationNode& node) { visitComposite(node); }
// Nothing below an execute block is visited, not even its identifier; a visitor interested in
// scripts has to override this.
void KivQelDefaultAstVisitor::visitExecute(KivQelExecuteNode&) {}
void KivQelDefaultAstVisitor::visitUsing(KivQelUsingNode&) {}
void KivQelDefaultAstVisitor::visitDimension(KivQelDimensionNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitAssert(KivQelAssertNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitPiece(KivQelCompositeNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitOffset(KivQelCompositeNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitConstraints(KivQelConstraintsNode& node) { visitComposite(node); }
void KivQelDefaultAstVisitor::visitReference(KivQelReferenceNode& node) { visitComposite(node); }
// An identifier is not a composite and has no children, so there is nothing to go on to.
void KivQelDefaultAstVisitor::visitId(KivQelIdNode&) {}
