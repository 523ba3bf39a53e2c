// Map item expressions: a named decision expression ("dexpr int", "dexpr float") standing for
// another expression, with the subscripts of its element when it is one item of an indexed
// declaration and the map it came from. Evaluating it evaluates the expression it stands for;
// algorithms and the expander recognise it as one decision expression. Also the table that keys
// such items by the cells of their constant subscripts.
#pragma once

#include <iosfwd>

#include "kiv/expr.h"
#include "kiv/operand_ref.h"
#include "kiv/qel_object.h"
#include "kiv/set_expr.h"
#include "kiv/tuple_cell_hash.h"

class KivAbstractMapI;

// Key cells of constant subscripts to the item made for them (neither keys nor items owned): 31
// buckets at first, the cell hash ignoring the cell kinds, floats compared as floats.
class KivTupleCellsDExprHash : public KivTupleCellsHashBase<KivNumExprI*> {
public:
  explicit KivTupleCellsDExprHash(KivEnvI* env);
  ~KivTupleCellsDExprHash() override;
};

// The shared part of the integer and float items.
template <class Derived, class Expression>
class KivDExprItemBase : public Expression {
public:
  // One reference on the expression; with subscripts, a copy of the array and one reference on
  // every expression or tuple-pattern subscript.
  KivDExprItemBase(KivEnvI* env, Expression* expression, const char* name);
  KivDExprItemBase(KivEnvI* env, Expression* expression, const KivQelObjectArray& subscripts, const char* name);
  // Releases the expression and the subscripts' references, then frees the subscripts.
  ~KivDExprItemBase() override;

  Expression* getExpr() const { return expression_.get(); }
  const KivQelObjectArray& getSubscripts() const { return subscripts_; }
  KivAbstractMapI* getOwner() const { return owner_; }
  void setOwner(KivAbstractMapI* owner) { owner_ = owner; }

  KivNum eval(KivAlgorithmI* algorithm) override { return expression_->eval(algorithm); }
  bool isDecisionExpr() const override { return true; }
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The name (else the class name), "[display of map item is not available]" per subscript, then
  // " = " and the expression.
  void display(std::ostream& os) const override;
  // Without subscripts, over an item of the same class: the copy of that item's expression, named
  // after this item. Otherwise a new item over the copies of the expression and subscripts.
  KivExtractableI* makeClone(KivEnvI* env) const override;

private:
  KivOperandRef<Expression> expression_;
  KivQelObjectArray subscripts_;
  KivAbstractMapI* owner_ = nullptr;
};

class KivIntDExprI : public KivDExprItemBase<KivIntDExprI, KivIntExprI> {
  KIV_SET_EXPR_DECLARE(KivIntDExprI)
public:
  using KivDExprItemBase::KivDExprItemBase;
  ~KivIntDExprI() override;
};

class KivNumDExprI : public KivDExprItemBase<KivNumDExprI, KivNumExprI> {
  KIV_SET_EXPR_DECLARE(KivNumDExprI)
public:
  using KivDExprItemBase::KivDExprItemBase;
  ~KivNumDExprI() override;
};
