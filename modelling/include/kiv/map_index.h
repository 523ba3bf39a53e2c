// Map index objects: one subscript of an access to a multi-dimensional map, the value that selects
// a position in one dimension. A subscript is a constant (an integer, a float, a symbol, a tuple,
// another object) or an expression whose value an algorithm computes (an integer variable used as
// the subscript of a data map). The sub-map expressions own one index object per level.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/expr.h"
#include "kiv/operand_ref.h"
#include "kiv/qel_object.h"
#include "kiv/set_expr.h"
#include "kiv/tuple_pattern.h"

class KivAbstractMapI;
class KivMapI;
class KivEvalAnyExprI;
class KivSymbolI;
class KivTupleCellArrayI;
class KivTupleCollectionI;
class KivTupleI;
class KivTupleSchemaI;

// The root of all index objects.
class KivMapExtractIndexI : public KivExtractableI {
  KIV_SET_EXPR_DECLARE(KivMapExtractIndexI)
public:
  explicit KivMapExtractIndexI(KivEnvI* env) : KivExtractableI(env) {}
  ~KivMapExtractIndexI() override;

  // The subscript's value as a number.
  virtual KivNum eval(KivAlgorithmI* algorithm) = 0;
  // The position in the indexer of a dimension of a tuple-indexed map, evaluating an expression
  // subscript first.
  virtual KivInt evalAbsoluteIndex(KivAlgorithmI* algorithm, KivAbstractMapI* map, KivInt dimension) = 0;
  // The position in the first indexer of a stored map, evaluating an expression subscript first
  // (through the nodes when the algorithm is a language-runtime evaluator).
  virtual KivInt evalAbsoluteIndex(KivAlgorithmI* algorithm, KivMapI* map) = 0;
  // The same for constant subscripts only.
  virtual KivInt getAbsoluteIndex(KivAbstractMapI* map, KivInt dimension) = 0;
  virtual KivInt getAbsoluteIndex(KivMapI* map) = 0;
  virtual bool isIntIndex() const { return false; }
  virtual bool isExtractableIndex() const { return false; }
  virtual bool isIntExprIndex() const { return false; }
  // KivNotImplemented "KivMapExtractIndexI::get...Index(): Feature Not Implemented." unless the
  // class holds a value of that kind.
  virtual KivInt getIntIndex() const;
  virtual KivNum getNumIndex() const;
  virtual void* getAnyIndex() const;
  // The extractable that stands for the subscript: the index itself, or its expression.
  virtual KivExtractableI* getExtractable() const { return const_cast<KivMapExtractIndexI*>(this); }
  // Constant indexes depend on nothing that can end.
  void endIfUsingMarked() override {}
};

// ---- constant subscripts ------------------------------------------------------------------------

// A constant subscript kept as a tagged value (a constant tuple pattern is held with one
// reference). Positions are looked up in the map's indexer.
class KivMapConstIndexI : public KivMapExtractIndexI {
  KIV_SET_EXPR_DECLARE(KivMapConstIndexI)
public:
  KivMapConstIndexI(KivEnvI* env, const KivQelObject& value);
  ~KivMapConstIndexI() override;
  const KivQelObject& getValue() const { return value_; }

  KivInt evalAbsoluteIndex(KivAlgorithmI*, KivAbstractMapI* map, KivInt dimension) override {
    return getAbsoluteIndex(map, dimension);
  }
  KivInt evalAbsoluteIndex(KivAlgorithmI*, KivMapI* map) override { return getAbsoluteIndex(map); }
  KivInt getAbsoluteIndex(KivAbstractMapI* map, KivInt dimension) override;
  // The position of the value in the map's first indexer (KivMapOutOfBoundException when absent);
  // an object other than a number needs an indexer ("ASSERT FAILED: Using KivTupleMap/KivTupleMap
  // without indexer").
  KivInt getAbsoluteIndex(KivMapI* map) override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

protected:
  KivQelObject value_;
};

// An integer: "int(" value ") ".
class KivMapIntIndexI : public KivMapConstIndexI {
  KIV_SET_EXPR_DECLARE(KivMapIntIndexI)
public:
  KivMapIntIndexI(KivEnvI* env, KivInt value) : KivMapConstIndexI(env, KivQelObject(value)) {}
  KivMapIntIndexI(KivEnvI* env, const KivQelObject& value) : KivMapConstIndexI(env, value) {}
  ~KivMapIntIndexI() override;
  KivNum eval(KivAlgorithmI*) override { return static_cast<KivNum>(value_.getInt()); }
  bool isIntIndex() const override { return true; }
  KivInt getIntIndex() const override { return value_.getInt(); }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

// A float: "num(" value ") ".
class KivMapNumIndexI : public KivMapConstIndexI {
  KIV_SET_EXPR_DECLARE(KivMapNumIndexI)
public:
  KivMapNumIndexI(KivEnvI* env, KivNum value) : KivMapConstIndexI(env, KivQelObject(value)) {}
  KivMapNumIndexI(KivEnvI* env, const KivQelObject& value) : KivMapConstIndexI(env, value) {}
  ~KivMapNumIndexI() override;
  KivNum eval(KivAlgorithmI*) override { return value_.getNum(); }
  KivNum getNumIndex() const override { return value_.getNum(); }
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

// An object: "any(?) ". It has no tag of its own, so only the tuple-indexed maps look it up.
class KivMapAnyIndexI : public KivMapConstIndexI {
  KIV_SET_EXPR_DECLARE(KivMapAnyIndexI)
public:
  KivMapAnyIndexI(KivEnvI* env, void* object);
  KivMapAnyIndexI(KivEnvI* env, const KivQelObject& value) : KivMapConstIndexI(env, value) {}
  ~KivMapAnyIndexI() override;
  // KivNotImplemented "KivMapAnyIndexI::eval(KivAlgorithm): Feature Not Implemented.".
  KivNum eval(KivAlgorithmI* algorithm) override;
  // A plain object: KivWrongUsage "KivMapAnyIndexI::getAbsoluteIndex" (a symbol or a tuple: its
  // own position).
  KivInt getAbsoluteIndex(KivMapI* map) override;
  using KivMapConstIndexI::getAbsoluteIndex;
  void* getAnyIndex() const override { return value_.getPointer(); }
  // KivWrongUsage "can not call KivMapAnyIndexI::makeClone".
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void display(std::ostream& os) const override;
};

// A symbol (tag 16) and a tuple (tag 32); their copies hold the same object (a symbol of another
// environment is looked up again by its text by the map).
#define KIV_MAP_OBJECT_INDEX_CLASS(Class, Object)                                                    \
  class Class : public KivMapAnyIndexI {                                                             \
    KIV_SET_EXPR_DECLARE(Class)                                                                      \
  public:                                                                                            \
    Class(KivEnvI* env, Object* object);                                                             \
    Class(KivEnvI* env, const KivQelObject& value) : KivMapAnyIndexI(env, value) {}                  \
    ~Class() override;                                                                               \
    KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) Class(env, value_); } \
  };

KIV_MAP_OBJECT_INDEX_CLASS(KivMapSymbolIndexI, KivSymbolI)
KIV_MAP_OBJECT_INDEX_CLASS(KivMapTupleIndexI, KivTupleI)
#undef KIV_MAP_OBJECT_INDEX_CLASS

// ---- expression subscripts ----------------------------------------------------------------------

// A subscript given by an expression (one reference held on it); displayed as the expression.
class KivMapExtractableIndexI : public KivMapExtractIndexI {
  KIV_SET_EXPR_DECLARE(KivMapExtractableIndexI)
public:
  // KivWrongUsage "Using an KivMapExtractableIndex with no impl." for a null expression.
  KivMapExtractableIndexI(KivEnvI* env, KivExtractableI* expression);
  ~KivMapExtractableIndexI() override;

  KivExtractableI* getExpression() const { return expression_; }
  KivExtractableI* getExtractable() const override { return expression_; }
  bool isExtractableIndex() const override { return true; }
  // KivNotImplemented "KivMapExtractableIndexI::eval(KivAlgorithm): Feature Not Implemented.".
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivInt evalAbsoluteIndex(KivAlgorithmI* algorithm, KivAbstractMapI* map, KivInt dimension) override;
  // Both refused: "Cannot getAbsoluteIndex of an extractable index.".
  KivInt getAbsoluteIndex(KivAbstractMapI* map, KivInt dimension) override;
  KivInt getAbsoluteIndex(KivMapI* map) override;
  using KivMapExtractIndexI::evalAbsoluteIndex;
  // The value as a tagged value: through the nodes of a language-runtime evaluator, else by the
  // algorithm.
  virtual KivQelObject evalKey(KivAlgorithmI* algorithm) = 0;
  KivInt evalAbsoluteIndex(KivAlgorithmI* algorithm, KivMapI* map) override;
  void display(std::ostream& os) const override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The expression copied for env's current copy operation.
  KivExtractableI* makeClone(KivEnvI* env) const override;

protected:
  // A new index of the same class over env's copy of the expression.
  virtual KivExtractableI* makeSame(KivEnvI* env) const = 0;

  // The expression (the subclasses hold its reference).
  KivExtractableI* expression_;

private:
  // The position of the valued tuple pattern of the node in the map's tuple set, or -1.
  KivInt patternPosition(KivEvalAnyExprI* node, KivMapI* map);
  // Whether a set of the schema is read by the pattern's cells: the answer for the last pair of
  // schemas asked about is kept (a schema does not change).
  bool patternFitsSchema(const KivTupleSchemaI* pattern, const KivTupleSchemaI* set);

  const KivTupleSchemaI* checkedPatternSchema_ = nullptr;
  const KivTupleSchemaI* checkedSetSchema_ = nullptr;
  bool patternFits_ = false;
  // The cells of the pattern's values, written again for every lookup (owned).
  KivTupleCellArrayI* patternCells_ = nullptr;
  // The row the last lookup found and its step from the one before: an index read inside loops
  // (z[<p, m>] over p, then m) mostly meets the row one step further, which is checked before the
  // set's key index is asked. After a few wrong guesses in a row, guesses wait until the steps
  // are regular again.
  KivInt lastRow_ = -1;
  KivInt rowStep_ = 0;
  KivInt wrongGuesses_ = 0;
};

// A float-valued expression.
class KivMapNumExprIndexI : public KivMapExtractableIndexI {
  KIV_SET_EXPR_DECLARE(KivMapNumExprIndexI)
public:
  KivMapNumExprIndexI(KivEnvI* env, KivNumExprI* expression)
      : KivMapExtractableIndexI(env, expression), held_(expression) {}
  ~KivMapNumExprIndexI() override;
  // The expression the subscript stands for: the single expression a linear wrapper with a 0
  // constant and nothing else holds, else the expression itself.
  KivNumExprI* getSimplifiedExpr() const;
  // getSimplifiedExpr() evaluated by the algorithm.
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivQelObject evalKey(KivAlgorithmI* algorithm) override;

protected:
  KivExtractableI* makeSame(KivEnvI* env) const override;

private:
  KivOperandRef<KivNumExprI> held_;
};

// An integer-valued expression: the value is truncated toward zero.
class KivMapIntExprIndexI : public KivMapNumExprIndexI {
  KIV_SET_EXPR_DECLARE(KivMapIntExprIndexI)
public:
  KivMapIntExprIndexI(KivEnvI* env, KivIntExprI* expression) : KivMapNumExprIndexI(env, expression) {}
  ~KivMapIntExprIndexI() override;
  bool isIntExprIndex() const override { return true; }
  KivQelObject evalKey(KivAlgorithmI* algorithm) override;

protected:
  KivExtractableI* makeSame(KivEnvI* env) const override;
};

// A symbol- or tuple-valued expression, valued by the nodes of the evaluator ("KivMapAnyExprIndexI::
// evalAbsoluteIndex index not bound" when it has no value).
class KivMapAnyExprIndexI : public KivMapExtractableIndexI {
  KIV_SET_EXPR_DECLARE(KivMapAnyExprIndexI)
public:
  KivMapAnyExprIndexI(KivEnvI* env, KivAnyExprI* expression)
      : KivMapExtractableIndexI(env, expression), held_(expression) {}
  ~KivMapAnyExprIndexI() override;
  KivQelObject evalKey(KivAlgorithmI* algorithm) override;

protected:
  KivExtractableI* makeSame(KivEnvI* env) const override;

private:
  KivOperandRef<KivAnyExprI> held_;
};

// ---- builders -----------------------------------------------------------------------------------

// The map index of a key is made by the environment (KivEnvI::makeMapIndex): a constant integer,
// float, symbol or tuple in the constant index of its kind (a plain text: KivWrongUsage "ASSERT
// FAILED: Map Item is not a symbol."); an integer or float expression in the expression index of
// its kind; a constraint: "KivMap wrong index type."; a constant tuple pattern in a constant
// object index; any other expression in an any-expression index.

// The map index that suits the expression of the handle, in the expression's environment;
// KivWrongUsage "ASSERT FAILED: accessing KivExtractable through 0 handle" on an empty handle.
KivMapExtractableIndexI* KivMakeMapIndex(const KivIntExprArg& index);
KivMapExtractableIndexI* KivMakeMapIndex(const KivNumExprArg& index);
KivMapExtractableIndexI* KivMakeMapIndex(const KivSymbolExprArg& index);
KivMapExtractableIndexI* KivMakeMapIndex(const KivTupleExprArg& index);
