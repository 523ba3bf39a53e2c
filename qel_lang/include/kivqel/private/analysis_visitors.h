// Small visitors that answer one question each about an expression: the kind of a constraint, the
// base name of a location, whether an objective is lexicographic or a simple weighted sum of
// decision expressions, whether a decision expression is an expandable sum, the bounds of a range,
// whether index sets use local names, and the retyping of the literals of an initializer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivqel/private/expression.h"

class KivQelTypeChecker;
class KivQelType;

// 0 other, 1 range constraint, 2 comparison, 3 forall aggregate, 4 logical binary.
class ConstraintKindFinder : public KivQelNopExpressionVisitor {
public:
  ~ConstraintKindFinder() override;
  void visitBinary(KivQelExpression& e) override;
  void visitAggregate(KivQelExpression& e) override;
  void visitRangeCt(KivQelExpression& e) override;
  std::int32_t kind = 0;
};

// The base name of a location; with followSlots, ct[i][j] gives ct.
class NameFinder : public KivQelNopExpressionVisitor {
public:
  explicit NameFinder(bool followSlots) : followSlots_(followSlots) {}
  ~NameFinder() override;
  void visitLocation(KivQelExpression& e) override;
  void visitArraySlot(KivQelExpression& e) override;
  const char* name = nullptr;

private:
  bool followSlots_;
};

// The name a constraint or an assert is known by: a label gives its name, a plain name itself; a
// forall is followed into its body, a forall with assignment into its array slot, a block into its
// items in order until one gives a name; an array slot leads to its array only under a forall
// with assignment. Null when nothing names the expression.
class ConstraintNameFinder : public KivQelNopExpressionVisitor {
public:
  ~ConstraintNameFinder() override;
  void visitLabeled(KivQelExpression& e) override;
  void visitLocation(KivQelExpression& e) override;
  void visitArraySlot(KivQelExpression& e) override;
  void visitAggregate(KivQelExpression& e) override;
  void visitForallAssign(KivQelExpression& e) override;
  void visitNary(KivQelExpression& e) override;
  // The name of the expression (null when none).
  static const char* find(KivQelExpression& e);
  const char* name = nullptr;

private:
  bool inForall_ = false;
};

// Whether an objective calls "staticLex".
class MultiObjectiveFunctionFinder : public KivQelNopExpressionVisitor {
public:
  ~MultiObjectiveFunctionFinder() override;
  void visitFunctionCall(KivQelExpression& e) override;
  bool found = false;
};

// An aggregate, or a product in which exactly one factor is such an expression.
class ExpandableGoalFinder : public KivQelNopExpressionVisitor {
public:
  ~ExpandableGoalFinder() override;
  void visitBinary(KivQelExpression& e) override;
  void visitAggregate(KivQelExpression& e) override;
  bool result = false;
};

// Whether an objective is a weighted sum of named decision expressions. A term is a coefficient
// (or none) and a name (or none).
class SimpleGoalFinder : public KivQelNopExpressionVisitor {
public:
  struct Term {
    bool hasCoefficient;
    std::string coefficient;
    const char* name;
  };
  using Terms = std::vector<Term>;

  // isDecisionExpression tells whether a name is a declared decision expression.
  explicit SimpleGoalFinder(bool (*isDecisionExpression)(void* context, const char* name), void* context)
      : isDecisionExpression_(isDecisionExpression), context_(context) {}
  ~SimpleGoalFinder() override;
  void visitBinary(KivQelExpression& e) override;
  void visitUnary(KivQelExpression& e) override;
  void visitLiteral(KivQelExpression& e) override;
  void visitLocation(KivQelExpression& e) override;
  void visitAggregate(KivQelExpression& e) override;
  void visitFunctionCall(KivQelExpression& e) override;
  void visitConditional(KivQelExpression& e) override;

  // Runs on the objective; then a name met twice (over both lists) clears the flag.
  bool run(KivQelExpression& objective);
  bool simple = true;
  Terms positive;
  Terms negative;

private:
  bool (*isDecisionExpression_)(void*, const char*);
  void* context_;
};

// Whether the collection of a pattern dimension uses names the model does not declare.
class VariableIndexerSizeFinder : public KivQelNopExpressionVisitor {
public:
  explicit VariableIndexerSizeFinder(const KivQelTypeChecker& checker) : checker_(checker) {}
  ~VariableIndexerSizeFinder() override;
  void visitBinary(KivQelExpression& e) override;
  void visitUnary(KivQelExpression& e) override;
  void visitLocation(KivQelExpression& e) override;
  void visitTupleLocation(KivQelExpression& e) override;
  void visitRange(KivQelExpression& e) override;
  void visitArraySlot(KivQelExpression& e) override;
  void visitSetComprehension(KivQelExpression& e) override;
  void visitSetExtension(KivQelExpression& e) override;
  void visitFunctionCall(KivQelExpression& e) override;
  void visitConditional(KivQelExpression& e) override;
  bool usesLocalNames = false;

private:
  void visitOperands(KivQelExpression& e);
  const KivQelTypeChecker& checker_;
};

// Gives the literals of an initializer or an index the named types of their target.
class ReplaceTypeVisitor : public KivQelDefaultExpressionVisitor {
public:
  explicit ReplaceTypeVisitor(const KivQelType* target) : target_(target) {}
  ~ReplaceTypeVisitor() override;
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
  void visitConditional(KivQelExpression& e) override;
  void visitError(KivQelExpression& e) override;
  void visitArrayComprehension(KivQelExpression& e) override;

private:
  void with(const KivQelType* target, KivQelExpression* e);
  const KivQelType* target_;
};

// The items of a list node (an expression list, a qualifier list) as expressions.
std::vector<KivQelExpression*> KivQelListExpressions(KivQelNode* list);
// Child i of the expression's node, or null for an empty or missing slot.
KivQelNode* KivQelChildOrNull(const KivQelExpression& e, KivInt i);
