// Expressions chosen by a condition: condition ? then : else, over one family root (integer and
// float sets, symbol sets, tuple sets, symbols). The three operands are held with one reference
// each. The classes' run-time parent is the family root: the template is not a run-time type.
#pragma once

#include <iosfwd>
#include <type_traits>

#include "kiv/collection_expr.h"
#include "kiv/expr_node.h"

// The constant truth value of a constraint that is a constant constraint: 1 or 0; -1 otherwise.
KivInt KivConstantTruthValue(const KivExtractableI* condition);
// Writes condition " ? " then " : " else through the display walk: a chain of choices takes no call
// per level.
void KivDisplayChoice(std::ostream& os, const KivExtractableI* choice);

template <class Root, class Class, int Variant>
class KivConditionalExprI : public Root {
public:
  KivNumExprI* getCondition() const { return condition_; }
  Root* getThen() const { return then_; }
  Root* getElse() const { return else_; }
  // The copy of the chosen branch when the copied condition is a constant constraint; otherwise a
  // new conditional over the three copies.
  KivExtractableI* makeClone(KivEnvI* env) const override {
    KivCopyOperatorChainAhead(env, this);
    KivNumExprI* condition = KivCopyOperand(env, condition_.get());
    Root* thenCopy = KivCopyOperand(env, then_.get());
    Root* elseCopy = KivCopyOperand(env, else_.get());
    const KivInt truth = KivConstantTruthValue(condition);
    if (truth >= 0) return truth != 0 ? thenCopy : elseCopy;
    return new (env) Class(env, condition, thenCopy, elseCopy);
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivSetExprOperands::visit(visitor, this, {condition_, then_, else_});
  }
  // condition " ? " then " : " else.
  void display(std::ostream& os) const override { KivDisplayChoice(os, this); }

protected:
  KivConditionalExprI(KivEnvI* env, KivNumExprI* condition, Root* thenExpr, Root* elseExpr)
      : Root(env), condition_(condition), then_(thenExpr), else_(elseExpr) {
    if constexpr (std::is_base_of_v<KivSchemaExprI, Root>) {
      if (thenExpr) this->setSchema(thenExpr->getSchema());
    }
  }

  KivOperandRef<KivNumExprI> condition_;
  KivOperandRef<Root> then_;
  KivOperandRef<Root> else_;
};

#define KIV_CONDITIONAL_CLASS(Class, Root, ...) KIV_CONDITIONAL_CLASS_OF(Class, Root, 0, __VA_ARGS__)
#define KIV_CONDITIONAL_CLASS_OF(Class, Root, Variant, ...)                     \
  class Class : public KivConditionalExprI<Root, Class, Variant> {              \
    KIV_SET_EXPR_DECLARE(Class)                                                 \
  public:                                                                       \
    Class(KivEnvI* env, KivNumExprI* condition, Root* thenExpr, Root* elseExpr) \
        : KivConditionalExprI(env, condition, thenExpr, elseExpr) {}            \
    ~Class() override;                                                          \
    __VA_ARGS__                                                                 \
  };

// The integer and float conditionals evaluate to the then branch's value when the condition
// evaluates to exactly 1.0, else to the else branch's; the integer one is integer valued.
KIV_CONDITIONAL_CLASS_OF(KivConditionalIntExprI, KivIntExprI, 1, KivNum eval(KivAlgorithmI* algorithm) override;
                         bool isIntegerValued() const override;)
KIV_CONDITIONAL_CLASS(KivConditionalNumExprI, KivNumExprI, KivNum eval(KivAlgorithmI* algorithm) override;
                      bool isIntegerValued() const override;)
KIV_CONDITIONAL_CLASS(KivConditionalIntSetExprI, KivIntExprI, KivNum eval(KivAlgorithmI* algorithm) override;)
KIV_CONDITIONAL_CLASS(KivConditionalNumSetExprI, KivNumExprI, KivNum eval(KivAlgorithmI* algorithm) override;)
KIV_CONDITIONAL_CLASS(KivConditionalSymbolSetExprI, KivSymbolCollectionExprI)
KIV_CONDITIONAL_CLASS(KivConditionalTupleSetExprI, KivTupleSetExprI)
KIV_CONDITIONAL_CLASS(KivConditionalSymbolExprI, KivSymbolExprI)
