// Expression objects held by the expression nodes of the syntax tree, and the expression visitors.
// The operands of an expression are the expressions of its node's children.
#pragma once

#include "kiv/array.h"
#include "kiv/memory.h"
#include "kiv/types.h"
#include "kivqel/private/nesting_guard.h"

class KivQelExpressionNode;
class KivQelExpressionVisitor;
class KivQelFunction;
class KivQelIdNode;
class KivQelNode;
class KivQelOperator;
class KivQelType;

class KivQelExpression : public KivEnvObjectI {
public:
  explicit KivQelExpression(KivEnvI* env) : KivEnvObjectI(env) {}
  // Deletes the owned type.
  ~KivQelExpression() override;
  KivQelExpression(const KivQelExpression&) = delete;
  KivQelExpression& operator=(const KivQelExpression&) = delete;

  // The visitor's visit of the expression's class; KivQelNestingTooDeep where the walk has nearly
  // used up its thread's stack.
  void accept(KivQelExpressionVisitor& visitor) {
    KivQelCheckNestingRoom(this);
    dispatch(visitor);
  }
  virtual void dispatch(KivQelExpressionVisitor& visitor) = 0;
  virtual bool isLabeled() const;

  // KivQelAssertFailed without node / without type.
  KivQelExpressionNode* getAstNode() const;
  const KivQelType* getType() const;
  const KivQelType* findType() const { return type_; }
  bool hasAstNode() const { return node_ != nullptr; }
  void setAstNode(KivQelExpressionNode* node) { node_ = node; }
  // A shared type: a different owned type is deleted first.
  void setType(const KivQelType* type);
  // A type made for this expression alone, owned from then on.
  void setOwnedType(KivQelType* type);
  // As setType / setOwnedType for an expression that has a type already.
  void replaceType(const KivQelType* type);
  void replaceOwnedType(KivQelType* type);

  // The expression of child i, through the checked child access of the node.
  KivQelExpression* getOperand(KivInt i) const;
  bool hasOperand(KivInt i) const;
  KivQelExpression* getFirstOperand() const { return getOperand(0); }
  KivQelExpression* getSecondOperand() const { return getOperand(1); }
  KivQelExpression* getThirdOperand() const { return getOperand(2); }
  KivQelExpression* getFourthOperand() const { return getOperand(3); }
  KivQelExpression* getFifthOperand() const { return getOperand(4); }
  bool hasFirstOperand() const { return hasOperand(0); }
  bool hasSecondOperand() const { return hasOperand(1); }
  bool hasThirdOperand() const { return hasOperand(2); }
  bool hasFourthOperand() const { return hasOperand(3); }
  bool hasFifthOperand() const { return hasOperand(4); }
  // Child nodes themselves (lists and identifiers).
  KivQelNode* getChild(KivInt i) const;
  KivQelNode* getFirstChild() const { return getChild(0); }
  KivQelNode* getSecondChild() const { return getChild(1); }
  KivQelNode* getThirdChild() const { return getChild(2); }
  // The name of the identifier node in child 0 (location, named call, tuple component).
  const char* getName() const;

private:
  KivQelExpressionNode* node_ = nullptr;
  const KivQelType* type_ = nullptr;
  KivQelType* ownedType_ = nullptr;
};

class KivQelOperatorExpression : public KivQelExpression {
public:
  KivQelOperatorExpression(KivEnvI* env, const KivQelOperator* op) : KivQelExpression(env), operator_(op) {}
  ~KivQelOperatorExpression() override;
  const KivQelOperator* getOperator() const { return operator_; }
  const KivQelFunction* getFunction() const { return function_; }
  void setFunctionAndType(const KivQelFunction* function, const KivQelType* type);

protected:
  void setOperator(const KivQelOperator* op) { operator_ = op; }

private:
  const KivQelOperator* operator_;
  const KivQelFunction* function_ = nullptr;
};

// Expression classes without fields of their own; Visit is their visitor slot.
template <void (KivQelExpressionVisitor::*Visit)(KivQelExpression&)>
class KivQelPlainExpression : public KivQelExpression {
public:
  explicit KivQelPlainExpression(KivEnvI* env) : KivQelExpression(env) {}
  void dispatch(KivQelExpressionVisitor& visitor) override;
};

class KivQelBinaryExpression : public KivQelOperatorExpression {
public:
  using KivQelOperatorExpression::KivQelOperatorExpression;
  // Deletes the children of the whole binary chain without recursion.
  ~KivQelBinaryExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
};

class KivQelUnaryExpression : public KivQelOperatorExpression {
public:
  using KivQelOperatorExpression::KivQelOperatorExpression;
  ~KivQelUnaryExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
};

class KivQelLiteralExpression : public KivQelExpression {
public:
  // The text is copied into environment memory; the type is set.
  KivQelLiteralExpression(KivEnvI* env, const KivQelType* type, const char* text);
  ~KivQelLiteralExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
  const char* getText() const { return text_; }

private:
  const char* text_;
};

class KivQelArraySlotExpression : public KivQelExpression {
public:
  KivQelArraySlotExpression(KivEnvI* env, bool partial) : KivQelExpression(env), partial_(partial ? 1 : 0) {}
  ~KivQelArraySlotExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
  bool isPartial() const { return partial_ != 0; }

private:
  KivInt partial_;
};

class KivQelAggregateExpression : public KivQelOperatorExpression {
public:
  using KivQelOperatorExpression::KivQelOperatorExpression;
  ~KivQelAggregateExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
};

class KivQelForallAssignExpression : public KivQelAggregateExpression {
public:
  explicit KivQelForallAssignExpression(KivEnvI* env);
  ~KivQelForallAssignExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
};

class KivQelAllExpression : public KivQelOperatorExpression {
public:
  explicit KivQelAllExpression(KivEnvI* env);
  ~KivQelAllExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
};

class KivQelNaryExpression : public KivQelOperatorExpression {
public:
  explicit KivQelNaryExpression(KivEnvI* env);
  ~KivQelNaryExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
  KivInt getOperandCount() const;
  KivQelExpression* getNaryOperand(KivInt i) const;
};

class KivQelFunctionCallExpression : public KivQelExpression {
public:
  explicit KivQelFunctionCallExpression(KivEnvI* env) : KivQelExpression(env) {}
  ~KivQelFunctionCallExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
  KivInt getArgumentCount() const;
  KivQelExpression* getArgument(KivInt i) const;
  // KivQelAssertFailed while unresolved.
  const KivQelFunction* getFunction() const;
  void setFunction(const KivQelFunction* function) { function_ = function; }

private:
  const KivQelFunction* function_ = nullptr;
};

class KivQelConditionalExpression : public KivQelOperatorExpression {
public:
  explicit KivQelConditionalExpression(KivEnvI* env);
  ~KivQelConditionalExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
  bool hasElse() const { return hasOperand(2); }
  // KivQelAssertFailed without else-branch.
  KivQelExpression* getElse() const;
};

class KivQelRangeExpression : public KivQelExpression {
public:
  explicit KivQelRangeExpression(KivEnvI* env) : KivQelExpression(env) {}
  ~KivQelRangeExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
  bool hasUpperBound() const { return hasOperand(1); }
};

// A chained comparison lower op1 middle op2 upper; the operator combines both.
class KivQelRangeCtExpression : public KivQelOperatorExpression {
public:
  KivQelRangeCtExpression(KivEnvI* env, const KivQelOperator* firstOperator, const KivQelOperator* secondOperator);
  ~KivQelRangeCtExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
  const KivQelOperator* getFirstOperator() const { return firstOperator_; }
  const KivQelOperator* getSecondOperator() const { return secondOperator_; }
  // The combined operator of two written comparisons ("NO-RANGE-OP" for any other pair).
  static const KivQelOperator* Combine(const KivQelOperator* first, const KivQelOperator* second);

private:
  const KivQelOperator* firstOperator_;
  const KivQelOperator* secondOperator_;
};

class KivQelLabeledExpression : public KivQelExpression {
public:
  // Owns inner and the label node; the name is interned.
  KivQelLabeledExpression(KivEnvI* env, KivQelExpression* inner, const char* name, KivQelNode* labelNode);
  ~KivQelLabeledExpression() override;
  void dispatch(KivQelExpressionVisitor& visitor) override;
  bool isLabeled() const override;
  KivQelExpression* getInner() const { return inner_; }
  const char* getLabelName() const { return name_; }
  bool hasLabelNode() const { return labelNode_ != nullptr; }
  // KivQelAssertFailed without label node.
  KivQelNode* getCompositeNode() const;

private:
  KivQelExpression* inner_;
  const char* name_;
  KivQelNode* labelNode_;
};

// The expression visitor: one slot per expression class (slot 23 belongs to none).
class KivQelExpressionVisitor {
public:
  virtual ~KivQelExpressionVisitor();
  virtual void visitBinary(KivQelExpression& e) = 0;
  virtual void visitUnary(KivQelExpression& e) = 0;
  virtual void visitLiteral(KivQelExpression& e) = 0;
  virtual void visitLocation(KivQelExpression& e) = 0;
  virtual void visitTupleLocation(KivQelExpression& e) = 0;
  virtual void visitRange(KivQelExpression& e) = 0;
  virtual void visitArraySlot(KivQelExpression& e) = 0;
  virtual void visitAggregate(KivQelExpression& e) = 0;
  virtual void visitAll(KivQelExpression& e) = 0;
  virtual void visitNary(KivQelExpression& e) = 0;
  virtual void visitSetComprehension(KivQelExpression& e) = 0;
  virtual void visitSetExtension(KivQelExpression& e) = 0;
  virtual void visitArrayExtension(KivQelExpression& e) = 0;
  virtual void visitTuple(KivQelExpression& e) = 0;
  virtual void visitFunctionCall(KivQelExpression& e) = 0;
  virtual void visitForallAssign(KivQelExpression& e) = 0;
  virtual void visitPiecewise(KivQelExpression& e) = 0;
  virtual void visitPiecewiseAggregate(KivQelExpression& e) = 0;
  virtual void visitStepwise(KivQelExpression& e) = 0;
  virtual void visitStepwiseAggregate(KivQelExpression& e) = 0;
  virtual void visitConditional(KivQelExpression& e) = 0;
  virtual void visitRangeCt(KivQelExpression& e) = 0;
  virtual void visitError(KivQelExpression& e) = 0;
  virtual void visitArrayComprehension(KivQelExpression& e) = 0;
  virtual void visitLabeled(KivQelExpression& e) = 0;
  // Sees through parentheses: the parenthesised expression accepts this visitor.
  virtual void visitParenthesis(KivQelExpression& e);
};

template <void (KivQelExpressionVisitor::*Visit)(KivQelExpression&)>
void KivQelPlainExpression<Visit>::dispatch(KivQelExpressionVisitor& visitor) {
  (visitor.*Visit)(*this);
}

using KivQelLocationExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitLocation>;
using KivQelTupleLocationExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitTupleLocation>;
using KivQelSetComprehensionExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitSetComprehension>;
using KivQelSetExtensionExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitSetExtension>;
using KivQelArrayExtensionExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitArrayExtension>;
using KivQelTupleExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitTuple>;
using KivQelPiecewiseExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitPiecewise>;
using KivQelPiecewiseAggregateExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitPiecewiseAggregate>;
using KivQelStepwiseExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitStepwise>;
using KivQelStepwiseAggregateExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitStepwiseAggregate>;
using KivQelArrayComprehensionExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitArrayComprehension>;
using KivQelParenthesisExpression = KivQelPlainExpression<&KivQelExpressionVisitor::visitParenthesis>;

// Every visit but the parenthesis visit raises KivQelInternal "INTERNAL_001-INTERNAL_ERROR" with
// the visit's name.
class KivQelDefaultExpressionVisitor : public KivQelExpressionVisitor {
public:
  ~KivQelDefaultExpressionVisitor() override;
  void visitBinary(KivQelExpression& e) override;
  void visitUnary(KivQelExpression& e) override;
  void visitLiteral(KivQelExpression& e) override;
  void visitLocation(KivQelExpression& e) override;
  void visitTupleLocation(KivQelExpression& e) override;
  void visitRange(KivQelExpression& e) override;
  void visitArraySlot(KivQelExpression& e) override;
  void visitAggregate(KivQelExpression& e) override;
  void visitAll(KivQelExpression& e) override;
  void visitNary(KivQelExpression& e) override;
  void visitSetComprehension(KivQelExpression& e) override;
  void visitSetExtension(KivQelExpression& e) override;
  void visitArrayExtension(KivQelExpression& e) override;
  void visitTuple(KivQelExpression& e) override;
  void visitFunctionCall(KivQelExpression& e) override;
  void visitForallAssign(KivQelExpression& e) override;
  void visitPiecewise(KivQelExpression& e) override;
  void visitPiecewiseAggregate(KivQelExpression& e) override;
  void visitStepwise(KivQelExpression& e) override;
  void visitStepwiseAggregate(KivQelExpression& e) override;
  void visitConditional(KivQelExpression& e) override;
  void visitRangeCt(KivQelExpression& e) override;
  void visitError(KivQelExpression& e) override;
  void visitArrayComprehension(KivQelExpression& e) override;
  void visitLabeled(KivQelExpression& e) override;
};

// Every visit but the parenthesis visit does nothing.
class KivQelNopExpressionVisitor : public KivQelDefaultExpressionVisitor {
public:
  ~KivQelNopExpressionVisitor() override;
  void visitBinary(KivQelExpression& e) override;
  void visitUnary(KivQelExpression& e) override;
  void visitLiteral(KivQelExpression& e) override;
  void visitLocation(KivQelExpression& e) override;
  void visitTupleLocation(KivQelExpression& e) override;
  void visitRange(KivQelExpression& e) override;
  void visitArraySlot(KivQelExpression& e) override;
  void visitAggregate(KivQelExpression& e) override;
  void visitAll(KivQelExpression& e) override;
  void visitNary(KivQelExpression& e) override;
  void visitSetComprehension(KivQelExpression& e) override;
  void visitSetExtension(KivQelExpression& e) override;
  void visitArrayExtension(KivQelExpression& e) override;
  void visitTuple(KivQelExpression& e) override;
  void visitFunctionCall(KivQelExpression& e) override;
  void visitForallAssign(KivQelExpression& e) override;
  void visitPiecewise(KivQelExpression& e) override;
  void visitPiecewiseAggregate(KivQelExpression& e) override;
  void visitStepwise(KivQelExpression& e) override;
  void visitStepwiseAggregate(KivQelExpression& e) override;
  void visitConditional(KivQelExpression& e) override;
  void visitRangeCt(KivQelExpression& e) override;
  void visitError(KivQelExpression& e) override;
  void visitArrayComprehension(KivQelExpression& e) override;
  void visitLabeled(KivQelExpression& e) override;
};

// Walks a chain of binary expressions in postfix order with two explicit stacks: each step is
// either an operand that is no binary expression, or a binary expression after its two operands.
class KivQelPolishExpressionWalker : public KivQelNopExpressionVisitor {
public:
  KivQelPolishExpressionWalker() = default;
  ~KivQelPolishExpressionWalker() override;
  KivQelPolishExpressionWalker(const KivQelPolishExpressionWalker&) = delete;
  KivQelPolishExpressionWalker& operator=(const KivQelPolishExpressionWalker&) = delete;

  void start(KivQelExpression* binaryExpression);
  bool next();
  bool isAtExpression() const { return state_ == 3; }
  // The binary expression of the step; KivQelAssertFailed unless isAtExpression.
  KivQelExpression* getExpression() const;
  // The operand of the step; KivQelInternal "not an expression" in another state.
  KivQelExpression* getOperand() const;

  void visitBinary(KivQelExpression& e) override;
  void visitParenthesis(KivQelExpression& e) override;

private:
  void descend(int operand);
  void releaseStacks();

  KivArrayI* expressionStack_ = nullptr;
  KivArrayI* stateStack_ = nullptr;
  KivQelExpression* current_ = nullptr;
  KivInt state_ = 0;
};
