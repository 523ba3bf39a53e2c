/*
 * Connects expressions to the syntax tree and lets visitors walk them. An expression finds its
 * operands through its node: operand i is the expression wrapped inside child i. Every concrete
 * class sends dispatch to its own visit method, and the default and no-op visitors supply
 * ready-made bodies for those methods. The polish walker flattens nested binary expressions into a
 * sequence of operands and operators, keeping its place on two explicit stacks instead of the call
 * stack. The destructor of binary expressions uses the same walker to take a long chain apart.
 */
#include "kivqel/private/expression.h"

#include "kiv/env.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/front_errors.h"
#include "kivqel/private/operator.h"
#include "kivqel/private/type.h"

namespace {

constexpr const char* ExpressionHeader = "private/expression";
constexpr const char* ExpressionSource = "../../../src/expression";

}  // namespace

// ---- base --------------------------------------------------------------------------------------

void KivQelRefuseNesting(const KivQelExpression* expression) {
  // getAstNode fails when no node is attached, so hasAstNode is asked first and an expression
  // without a node is passed on as null.
  KivQelRefuseNesting(expression->hasAstNode() ? expression->getAstNode() : nullptr);
}

// type_ may point to a borrowed type, so only ownedType_ is deleted.
KivQelExpression::~KivQelExpression() { delete ownedType_; }

bool KivQelExpression::isLabeled() const { return false; }

KivQelExpressionNode* KivQelExpression::getAstNode() const {
  if (node_ == nullptr) KivQelFailAssert(ExpressionHeader, 305);
  return node_;
}

const KivQelType* KivQelExpression::getType() const {
  // Asking for a type before one has been set is a failed assertion, not a null result.
  if (type_ == nullptr) KivQelFailAssert(ExpressionHeader, 258);
  return type_;
}

// Stores a type that the caller goes on owning. Any different type owned so far is deleted first.
// If the pointer passed in is the owned one, it stays owned, because deleting it would leave type_
// dangling.
void KivQelExpression::setType(const KivQelType* type) {
  if (ownedType_ != nullptr && ownedType_ != type) {
    delete ownedType_;
    ownedType_ = nullptr;
  }
  type_ = type;
}

// Takes ownership of the type. Passing the type that is already owned changes nothing, as the
// comparison keeps it from being deleted just before it is stored again.
void KivQelExpression::setOwnedType(KivQelType* type) {
  if (ownedType_ != nullptr && ownedType_ != type) delete ownedType_;
  ownedType_ = type;
  type_ = type;
}

// Unlike setType, this demands that a type is already there, so it can only change a typed
// expression and not give a first type to an untyped one.
void KivQelExpression::replaceType(const KivQelType* type) {
  if (type_ == nullptr) KivQelFailAssert(ExpressionHeader, 282);
  setType(type);
}

void KivQelExpression::replaceOwnedType(KivQelType* type) {
  if (type_ == nullptr) KivQelFailAssert(ExpressionHeader, 291);
  setOwnedType(type);
}

KivQelNode* KivQelExpression::getChild(KivInt i) const { return getAstNode()->getChild(i); }

// The child is a composite wrapper and the operand is the node inside it. The cast is unchecked
// and nothing tests for a gap, so ask hasOperand first where the operand may be absent.
KivQelExpression* KivQelExpression::getOperand(KivInt i) const {
  return static_cast<KivQelFixedCompositeNode*>(getChild(i))->getInnerNode();
}

// An operand can be absent in two ways: the node has too few children, or the slot holds null. The
// count is tested first, so with two children hasOperand(2) is false without any slot being read.
bool KivQelExpression::hasOperand(KivInt i) const {
  KivQelExpressionNode* node = getAstNode();
  return node->getChildCount() > i && node->child(i) != nullptr;
}

// Valid only where child 0 is an id node, since the cast is unchecked.
const char* KivQelExpression::getName() const { return static_cast<KivQelIdNode*>(getChild(0))->getName(); }

KivQelOperatorExpression::~KivQelOperatorExpression() = default;

void KivQelOperatorExpression::setFunctionAndType(const KivQelFunction* function, const KivQelType* type) {
  function_ = function;
  setType(type);
}

// ---- classes -----------------------------------------------------------------------------------

KivQelBinaryExpression::~KivQelBinaryExpression() {
  if (!hasAstNode()) return;
  KivQelExpressionNode* node = getAstNode();
  bool anyChild = false;
  // An inner binary expression gets here when its parent's children are deleted. The walk has
  // emptied it by then, so it finds no child left and returns without starting a walk of its own.
  for (KivInt i = 0; i < node->getChildCount(); ++i) anyChild = anyChild || node->child(i) != nullptr;
  if (node->getChildCount() <= 1 || !anyChild) return;
  KivQelPolishExpressionWalker walker;
  walker.start(this);
  // The walker reports an expression after everything below it, so children are deleted bottom-up.
  // For a + b + c, the children of a + b go first and then those of the whole sum. Deleting from
  // the top would nest one destructor call per level of the chain.
  while (walker.next())
    if (walker.isAtExpression()) walker.getExpression()->getAstNode()->deleteChildren();
}
void KivQelBinaryExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitBinary(*this); }

KivQelUnaryExpression::~KivQelUnaryExpression() = default;
void KivQelUnaryExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitUnary(*this); }

KivQelLiteralExpression::KivQelLiteralExpression(KivEnvI* env, const KivQelType* type, const char* text)
    : KivQelExpression(env), text_(env->copyString(text != nullptr ? text : "")) {
  setType(type);
}
KivQelLiteralExpression::~KivQelLiteralExpression() {
  // The text was copied through the env in the constructor and is given back to it, except while
  // the env is ending, when no free is made.
  if (!env_->isEnding()) env_->freeString(text_);
}
void KivQelLiteralExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitLiteral(*this); }

KivQelArraySlotExpression::~KivQelArraySlotExpression() = default;
void KivQelArraySlotExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitArraySlot(*this); }

KivQelAggregateExpression::~KivQelAggregateExpression() = default;
void KivQelAggregateExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitAggregate(*this); }

KivQelForallAssignExpression::KivQelForallAssignExpression(KivEnvI* env)
    : KivQelAggregateExpression(env, &KivQelOpForall) {}
KivQelForallAssignExpression::~KivQelForallAssignExpression() = default;
// Although this is an aggregate with the forall operator, it has its own visit. A visitor that
// handles forall in visitAggregate does not get these expressions there and needs
// visitForallAssign as well.
void KivQelForallAssignExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitForallAssign(*this); }

KivQelAllExpression::KivQelAllExpression(KivEnvI* env) : KivQelOperatorExpression(env, &KivQelOpAll) {}
KivQelAllExpression::~KivQelAllExpression() = default;
void KivQelAllExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitAll(*this); }

KivQelNaryExpression::KivQelNaryExpression(KivEnvI* env) : KivQelOperatorExpression(env, &KivQelOpAnd) {}
KivQelNaryExpression::~KivQelNaryExpression() = default;
void KivQelNaryExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitNary(*this); }
// Child 0 is one list that holds all operands, so the count is the length of that list, or 0 when
// the node has no children yet.
KivInt KivQelNaryExpression::getOperandCount() const {
  if (getAstNode()->getChildCount() == 0) return 0;
  return static_cast<KivQelCompositeNode*>(getChild(0))->getChildCount();
}
// Two levels are unwrapped: child 0 gives the list, and entry i of the list is a composite around
// the operand. The index is not checked against getOperandCount here.
KivQelExpression* KivQelNaryExpression::getNaryOperand(KivInt i) const {
  auto* list = static_cast<KivQelFixedCompositeNode*>(getChild(0));
  return static_cast<KivQelFixedCompositeNode*>(list->getChild(i))->getInnerNode();
}

KivQelFunctionCallExpression::~KivQelFunctionCallExpression() = default;
void KivQelFunctionCallExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitFunctionCall(*this); }
// The arguments are a list in child 1. A call without that list counts as having no arguments,
// which keeps loops up to this count away from getArgument.
KivInt KivQelFunctionCallExpression::getArgumentCount() const {
  if (!hasOperand(1)) return 0;
  return static_cast<KivQelCompositeNode*>(getChild(1))->getChildCount();
}
KivQelExpression* KivQelFunctionCallExpression::getArgument(KivInt i) const {
  auto* list = static_cast<KivQelFixedCompositeNode*>(getChild(1));
  return static_cast<KivQelFixedCompositeNode*>(list->getChild(i))->getInnerNode();
}
const KivQelFunction* KivQelFunctionCallExpression::getFunction() const {
  if (function_ == nullptr) KivQelFailAssert(ExpressionHeader, 684);
  return function_;
}

KivQelConditionalExpression::KivQelConditionalExpression(KivEnvI* env)
    : KivQelOperatorExpression(env, &KivQelOpConditional) {}
KivQelConditionalExpression::~KivQelConditionalExpression() = default;
void KivQelConditionalExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitConditional(*this); }
// The else branch is optional, so hasElse must hold before this is called.
KivQelExpression* KivQelConditionalExpression::getElse() const {
  if (!hasElse()) KivQelFailAssert(ExpressionSource, 335);
  return getOperand(2);
}

KivQelRangeExpression::~KivQelRangeExpression() = default;
void KivQelRangeExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitRange(*this); }

// Combine runs while the base class is being built, before firstOperator_ and secondOperator_ are
// set, so it works on the constructor arguments.
KivQelRangeCtExpression::KivQelRangeCtExpression(KivEnvI* env, const KivQelOperator* firstOperator,
                                                 const KivQelOperator* secondOperator)
    : KivQelOperatorExpression(env, Combine(firstOperator, secondOperator)),
      firstOperator_(firstOperator),
      secondOperator_(secondOperator) {}
KivQelRangeCtExpression::~KivQelRangeCtExpression() = default;
void KivQelRangeCtExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitRangeCt(*this); }

// Rows stand for the first operator and columns for the second, both in the order of comparisons.
// For a <= x < b the row is 0 and the column 1, which gives KivQelOpRangeLeLt. Operators pointing
// in opposite directions, such as <= followed by >=, give KivQelOpNoRange. The order of
// comparisons and of the table must change together.
const KivQelOperator* KivQelRangeCtExpression::Combine(const KivQelOperator* first, const KivQelOperator* second) {
  static const KivQelOperator* const comparisons[4] = {&KivQelOpLe, &KivQelOpLt, &KivQelOpGe, &KivQelOpGt};
  static const KivQelOperator* const combined[4][4] = {
      {&KivQelOpRangeLeLe, &KivQelOpRangeLeLt, &KivQelOpNoRange, &KivQelOpNoRange},
      {&KivQelOpRangeLtLe, &KivQelOpRangeLtLt, &KivQelOpNoRange, &KivQelOpNoRange},
      {&KivQelOpNoRange, &KivQelOpNoRange, &KivQelOpRangeGeGe, &KivQelOpRangeGeGt},
      {&KivQelOpNoRange, &KivQelOpNoRange, &KivQelOpRangeGtGe, &KivQelOpRangeGtGt},
  };
  int a = -1;
  int b = -1;
  for (int i = 0; i < 4; ++i) {
    if (comparisons[i] == first) a = i;
    if (comparisons[i] == second) b = i;
  }
  // An index still at -1 means that the operator is not one of the four comparisons. It must be
  // caught before the table is indexed.
  return a < 0 || b < 0 ? &KivQelOpNoRange : combined[a][b];
}

// Takes over both inner and labelNode, which the destructor deletes. An inner expression is
// required, and so is at least one of name and labelNode. The name is interned in the env and is
// not freed here.
KivQelLabeledExpression::KivQelLabeledExpression(KivEnvI* env, KivQelExpression* inner, const char* name,
                                                 KivQelNode* labelNode)
    : KivQelExpression(env), inner_(inner), name_(name ? env->intern(name) : nullptr), labelNode_(labelNode) {
  if (inner == nullptr) KivQelFailAssert(ExpressionSource, 371);
  if (name == nullptr && labelNode == nullptr) KivQelFailAssert(ExpressionSource, 372);
}
KivQelLabeledExpression::~KivQelLabeledExpression() {
  delete inner_;
  delete labelNode_;
}
void KivQelLabeledExpression::dispatch(KivQelExpressionVisitor& visitor) { visitor.visitLabeled(*this); }
bool KivQelLabeledExpression::isLabeled() const { return true; }
KivQelNode* KivQelLabeledExpression::getCompositeNode() const {
  if (labelNode_ == nullptr) KivQelFailAssert(ExpressionHeader, 955);
  return labelNode_;
}

// ---- visitors ----------------------------------------------------------------------------------

KivQelExpressionVisitor::~KivQelExpressionVisitor() = default;
// Visitors see through parentheses unless they override this. The polish walker is one that does.
void KivQelExpressionVisitor::visitParenthesis(KivQelExpression& e) { e.getFirstOperand()->accept(*this); }

// Lists the visits that get a body in both the default and the no-op visitor. visitParenthesis is
// not among them, so neither macro defines it.
#define KIVQEL_EXPRESSION_VISITS(X) \
  X(visitBinary)                    \
  X(visitUnary)                     \
  X(visitLiteral)                   \
  X(visitLocation)                  \
  X(visitTupleLocation)             \
  X(visitRange)                     \
  X(visitArraySlot)                 \
  X(visitAggregate)                 \
  X(visitAll)                       \
  X(visitNary)                      \
  X(visitSetComprehension)          \
  X(visitSetExtension)              \
  X(visitArrayExtension)            \
  X(visitTuple)                     \
  X(visitFunctionCall)              \
  X(visitForallAssign)              \
  X(visitPiecewise)                 \
  X(visitPiecewiseAggregate)        \
  X(visitStepwise)                  \
  X(visitStepwiseAggregate)         \
  X(visitConditional)               \
  X(visitRangeCt)                   \
  X(visitError)                     \
  X(visitArrayComprehension)        \
  X(visitLabeled)

// A visitor derived from this one must override each visit it expects, as reaching any other
// raises an internal error carrying the name of that visit.
#define KIVQEL_DEFAULT_VISIT(name) \
  void KivQelDefaultExpressionVisitor::name(KivQelExpression&) { KivQelFailInternal(#name); }
#define KIVQEL_NOP_VISIT(name) \
  void KivQelNopExpressionVisitor::name(KivQelExpression&) {}

KIVQEL_EXPRESSION_VISITS(KIVQEL_DEFAULT_VISIT)
KIVQEL_EXPRESSION_VISITS(KIVQEL_NOP_VISIT)

#undef KIVQEL_DEFAULT_VISIT
#undef KIVQEL_NOP_VISIT
#undef KIVQEL_EXPRESSION_VISITS

KivQelDefaultExpressionVisitor::~KivQelDefaultExpressionVisitor() = default;
KivQelNopExpressionVisitor::~KivQelNopExpressionVisitor() = default;

// ---- polish walker -----------------------------------------------------------------------------

KivQelPolishExpressionWalker::~KivQelPolishExpressionWalker() { releaseStacks(); }

// Clearing the pointers lets start call this before its first walk or between walks, and lets the
// destructor call it afterwards without a double delete.
void KivQelPolishExpressionWalker::releaseStacks() {
  delete expressionStack_;
  delete stateStack_;
  expressionStack_ = nullptr;
  stateStack_ = nullptr;
}

void KivQelPolishExpressionWalker::start(KivQelExpression* binaryExpression) {
  releaseStacks();
  KivGenAlloc* allocator = binaryExpression->getEnv()->getAllocator();
  expressionStack_ = new (allocator) KivArrayI(allocator, 0, 8);
  stateStack_ = new (allocator) KivArrayI(allocator, 0, 8);
  current_ = binaryExpression;
  state_ = 0;
}

// Called through accept when an operand turns out to be binary. The enclosing expression is saved
// with the state in which it is to resume, and the inner one becomes current. Other kinds of
// operand leave current_ alone, which is how descend tells them apart.
void KivQelPolishExpressionWalker::visitBinary(KivQelExpression& e) {
  if (current_ != nullptr) {
    expressionStack_->add(static_cast<void*>(current_));
    stateStack_->add(state_);
  }
  current_ = &e;
  state_ = 0;
}

// Stops the walk at a parenthesis, which is reported as a single operand. A caller that wants its
// content visits that operand itself.
void KivQelPolishExpressionWalker::visitParenthesis(KivQelExpression&) {}

// An absent operand (left by a syntax error) is a step with nothing to descend into.
void KivQelPolishExpressionWalker::descend(int operand) {
  KivQelExpression* remembered = current_;
  if (current_->hasOperand(operand)) current_->getOperand(operand)->accept(*this);
  // Each pass goes one binary expression further down the left side, until the first operand is no
  // longer binary. State 1 is set before the visit, so a saved parent resumes with its right
  // operand.
  while (current_ != remembered) {
    state_ = 1;
    remembered = current_;
    if (current_->hasFirstOperand()) current_->getFirstOperand()->accept(*this);
  }
}

// Steps in postfix order: for a + b * c the stops are a, b, c, b * c and the whole sum. States 1
// and 2 mean the walker stands at the first or second operand of current_, and state 3 means at
// current_ itself. After descend the current expression may be a deeper one, but its state is then
// 1, so the stop is still an operand.
bool KivQelPolishExpressionWalker::next() {
  while (current_ != nullptr) {
    switch (state_) {
      case 0:
        state_ = 1;
        descend(0);
        return true;
      case 1:
        state_ = 2;
        descend(1);
        return true;
      case 2:
        state_ = 3;
        return true;
      default: {
        KivInt depth = expressionStack_->getSize();
        if (depth == 0) {
          current_ = nullptr;
          break;
        }
        // The finished expression gives way to its parent, and the loop goes on from the parent's
        // saved state. State 1 leads to the right operand, state 2 to the parent itself. Both
        // stacks must shrink together.
        current_ = expressionStack_->get<KivQelExpression*>(depth - 1);
        state_ = stateStack_->get<KivInt>(depth - 1);
        expressionStack_->removeRange(depth - 1, 1);
        stateStack_->removeRange(depth - 1, 1);
        break;
      }
    }
  }
  state_ = 0;
  return false;
}

KivQelExpression* KivQelPolishExpressionWalker::getExpression() const {
  if (state_ != 3) KivQelFailAssert(ExpressionSource, 648);
  return current_;
}

// Only valid at an operand stop. At an expression stop, or before the first next, it raises an
// internal error.
KivQelExpression* KivQelPolishExpressionWalker::getOperand() const {
  if (state_ == 1) return current_->getFirstOperand();
  if (state_ == 2) return current_->getSecondOperand();
  KivQelFailInternalLoc("not an expression", ExpressionSource, 640);
}
