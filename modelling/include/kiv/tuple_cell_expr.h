// Tuple cell expressions: one named column of a tuple-valued expression (the language's dotted
// field access), one class per value kind of the column. Each holds one reference on its tuple
// expression; the column name is a symbol of the environment's symbol table.
#pragma once

#include <iosfwd>

#include "kiv/collection_expr.h"
#include "kiv/expr.h"
#include "kiv/index_expr.h"
#include "kiv/types.h"

class KivSymbolI;

// Shared part of the cell classes.
template <class Base>
class KivTupleCellExprBase : public Base {
public:
  KivTupleExprI* getTupleExpr() const { return tupleExpr_; }
  KivSymbolI* getColumn() const { return column_; }
  // The tuple expression, ".", the column name.
  void display(std::ostream& os) const override;
  // beginVisit, the tuple expression, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;

protected:
  // A null tuple expression or column raises KivWrongUsage with the class's constructor name; the
  // reference is taken only when both are present.
  KivTupleCellExprBase(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column, const char* constructorName);
  // Gives the reference on the tuple expression back through the environment's guard.
  ~KivTupleCellExprBase() override;
  // The tuple expression's copy and the column's symbol in the target environment.
  KivTupleExprI* copiedTupleExpr(KivEnvI* env) const;
  KivSymbolI* copiedColumn(KivEnvI* env) const;

  KivTupleExprI* tupleExpr_;
  KivSymbolI* column_;
};

class KivIntTupleCellExprI : public KivTupleCellExprBase<KivIntExprI> {
  KIV_RTTI_DECLARE(KivIntTupleCellExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIntTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column);
  ~KivIntTupleCellExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The value of the cell's bound node in the default evaluator; KivWrongUsage
  // "KivIntTupleCellExprI::eval index not bound" otherwise.
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivNumTupleCellExprI : public KivTupleCellExprBase<KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumTupleCellExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNumTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column);
  ~KivNumTupleCellExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // The current minimum of the cell's node (its value when bound); KivWrongUsage
  // "KivNumTupleCellExprI::eval no evaluation node" without a node.
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivSymbolTupleCellExprI : public KivTupleCellExprBase<KivSymbolExprI> {
  KIV_RTTI_DECLARE(KivSymbolTupleCellExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSymbolTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column);
  ~KivSymbolTupleCellExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
};

// A sub-tuple column; its schema is that column's schema when the tuple expression has a schema
// with a sub-tuple column of that name (otherwise none).
class KivTupleTupleCellExprI : public KivTupleCellExprBase<KivTupleExprI> {
  KIV_RTTI_DECLARE(KivTupleTupleCellExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivTupleTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column);
  ~KivTupleTupleCellExprI() override;
  // A new cell over the copies; the key flag is passed on.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  void setKey(KivInt flag) { key_ = flag; }
  KivInt getKey() const { return key_; }

private:
  KivInt key_ = 0;
};

// Cells of collection columns: collection expressions; their value is computed by the evaluator.
class KivIntCollectionTupleCellExprI : public KivTupleCellExprBase<KivIntExprI> {
  KIV_RTTI_DECLARE(KivIntCollectionTupleCellExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIntCollectionTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column);
  ~KivIntCollectionTupleCellExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // KivWrongUsage "KivIntCollectionTupleCellExprI::eval : a collection expression cannot be
  // evaluated to a number.".
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivNumCollectionTupleCellExprI : public KivTupleCellExprBase<KivNumExprI> {
  KIV_RTTI_DECLARE(KivNumCollectionTupleCellExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivNumCollectionTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column);
  ~KivNumCollectionTupleCellExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
};

class KivSymbolCollectionTupleCellExprI : public KivTupleCellExprBase<KivSymbolCollectionExprI> {
  KIV_RTTI_DECLARE(KivSymbolCollectionTupleCellExprI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSymbolCollectionTupleCellExprI(KivEnvI* env, KivTupleExprI* tupleExpr, KivSymbolI* column);
  ~KivSymbolCollectionTupleCellExprI() override;
  KivExtractableI* makeClone(KivEnvI* env) const override;
};
