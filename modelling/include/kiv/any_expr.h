// Expressions whose values are not numbers (symbols, tuples, sets of symbols and tuples): the
// reference-counted root KivAnyExprI, the roots below it that add no behaviour of their own
// (KivSchemaExprI, KivTupleSetExprI, KivSymbolExprI) and the equality and inequality constraints
// between two such expressions (KivAnyEqI, KivAnyNeqI).
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/extractable.h"
#include "kiv/types.h"

class KivTupleSchemaI;

// Root of the any-typed expressions: a reference count (0 at construction; each holder that keeps
// the expression adds one) and the release-on-end behaviour of expressions, without being numeric.
class KivAnyExprI : public KivExtractableI {
  KIV_RTTI_DECLARE(KivAnyExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivAnyExprI(KivEnvI* env, const char* name = nullptr) : KivExtractableI(env, name) {}
  ~KivAnyExprI() override;

  bool isEndedByRelease() const override;
  // Lowers the count by one; when no reference is left the expression is destroyed through its
  // environment.
  void end() override;
  // False, without walking the sub-objects.
  bool isGround() override;
  bool hasDecisionVar() override;
  bool isAnyExpr() const override;
  // Nothing: the count of an any-typed expression is never reset.
  void resetReferenceCount() override;
  KivInt getReferenceCount() const override;
  // end() unless the environment is ending.
  virtual void release();

  // Taking and dropping references without ending (as on numeric expressions).
  void incrementReferenceCount() { ++referenceCount_; }
  void decrementReferenceCount() { --referenceCount_; }

protected:
  KivInt referenceCount_ = 0;
};

// An any-typed expression whose values are described by a tuple schema (not owned, null at
// construction).
class KivSchemaExprI : public KivAnyExprI {
  KIV_RTTI_DECLARE(KivSchemaExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivSchemaExprI(KivEnvI* env, const char* name = nullptr) : KivAnyExprI(env, name) {}
  ~KivSchemaExprI() override;

  // Stores the pointer.
  virtual void setSchema(KivTupleSchemaI* schema);
  KivTupleSchemaI* getSchema() const { return schema_; }

protected:
  KivTupleSchemaI* schema_ = nullptr;
};

// Base of the tuple-set expressions.
class KivTupleSetExprI : public KivSchemaExprI {
  KIV_RTTI_DECLARE(KivTupleSetExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Registers and names the object; reference count 0, no schema.
  explicit KivTupleSetExprI(KivEnvI* env, const char* name = nullptr) : KivSchemaExprI(env, name) {}
  ~KivTupleSetExprI() override;
};

// Base of every symbol-valued expression.
class KivSymbolExprI : public KivAnyExprI {
  KIV_RTTI_DECLARE(KivSymbolExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  explicit KivSymbolExprI(KivEnvI* env, const char* name = nullptr) : KivAnyExprI(env, name) {}
  ~KivSymbolExprI() override;
};

// Shared part of the equality and inequality constraints: two operands, one reference held on
// each, given back through the environment's release guard on destruction.
class KivAnyComparisonI : public KivConstraintI {
public:
  KivAnyExprI* getLeft() const { return left_; }
  KivAnyExprI* getRight() const { return right_; }
  // beginVisit, the left operand, the right operand, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // 1.0 when the default evaluator finds that the constraint holds, 0.0 otherwise.
  KivNum eval(KivAlgorithmI* algorithm) override;

protected:
  KivAnyComparisonI(KivEnvI* env, KivAnyExprI* left, KivAnyExprI* right, const char* name);
  ~KivAnyComparisonI() override;
  void displayWith(std::ostream& os, const char* op) const;

  KivAnyExprI* left_;
  KivAnyExprI* right_;
};

// left == right.
class KivAnyEqI : public KivAnyComparisonI {
  KIV_RTTI_DECLARE(KivAnyEqI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAnyEqI(KivEnvI* env, KivAnyExprI* left, KivAnyExprI* right, const char* name = nullptr)
      : KivAnyComparisonI(env, left, right, name) {}
  ~KivAnyEqI() override;
  // Folds to a constant constraint when both sides are (or copy to) one object or two symbol
  // constants; otherwise a new equality over the copies, with the same name.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "(" left " == " right ")".
  void display(std::ostream& os) const override;
};

// left != right.
class KivAnyNeqI : public KivAnyComparisonI {
  KIV_RTTI_DECLARE(KivAnyNeqI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivAnyNeqI(KivEnvI* env, KivAnyExprI* left, KivAnyExprI* right, const char* name = nullptr)
      : KivAnyComparisonI(env, left, right, name) {}
  ~KivAnyNeqI() override;
  // A new inequality over the copies (right copied first), with the same name; never folded.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // "(" left " != " right ")".
  void display(std::ostream& os) const override;
};

// Argument handles of symbol and tuple-set expressions: they take no reference of their own.
class KivSymbolExprArg : public KivExtractable {
public:
  KivSymbolExprArg(KivSymbolExprI* impl = nullptr) : KivExtractable(impl) {}
  KivSymbolExprI* getImpl() const { return static_cast<KivSymbolExprI*>(impl_); }
};

class KivTupleSetExprArg : public KivExtractable {
public:
  KivTupleSetExprArg(KivTupleSetExprI* impl = nullptr) : KivExtractable(impl) {}
  KivTupleSetExprI* getImpl() const { return static_cast<KivTupleSetExprI*>(impl_); }
};
