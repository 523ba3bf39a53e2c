// The order comparisons of two symbol expressions (texts compared byte by byte as unsigned values,
// a prefix first) as constraints, and the operators that build them and the symbol equalities.
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/constraint.h"
#include "kiv/set_expr_nodes.h"

// The order of two symbol texts: negative, 0 or positive as a comes before, with or after b.
int KivCompareSymbolTexts(const char* a, const char* b);

template <class Derived>
class KivSymbolComparisonBase : public KivBinaryNodeI<Derived, KivConstraintI, KivSymbolExprI, KivSymbolExprI> {
  using Base = KivBinaryNodeI<Derived, KivConstraintI, KivSymbolExprI, KivSymbolExprI>;

public:
  KivSymbolComparisonBase(KivEnvI* env, KivSymbolExprI* left, KivSymbolExprI* right, const char* name)
      : Base(env, left, right) {
    if (name) this->storeName(name);
  }
  // A new comparison over the copies, with the same name.
  KivExtractableI* makeClone(KivEnvI* env) const override {
    KivOperandRef<KivSymbolExprI> left(this->copyLeft(env));
    KivOperandRef<KivSymbolExprI> right(this->copyRight(env));
    return new (env) Derived(env, left, right, this->getName());
  }
  // "(" left op right ")".
  void display(std::ostream& os) const override {
    KivSetDisplay(os) << "(" << this->left_ << Derived::OperatorText << this->right_ << ")";
  }
  // 1.0 or 0.0 as the environment's default evaluator decides.
  KivNum eval(KivAlgorithmI*) override { return KivEvalIntByDefaultEvaluator(this, this->getClassName()); }
};

#define KIV_SYMBOL_COMPARISON_CLASS(Class, Text)                                                 \
  class Class : public KivSymbolComparisonBase<Class> {                                          \
    KIV_SET_EXPR_DECLARE(Class)                                                                  \
  public:                                                                                        \
    static constexpr const char* OperatorText = Text;                                            \
    Class(KivEnvI* env, KivSymbolExprI* left, KivSymbolExprI* right, const char* name = nullptr) \
        : KivSymbolComparisonBase(env, left, right, name) {}                                     \
    ~Class() override;                                                                           \
  };

KIV_SYMBOL_COMPARISON_CLASS(KivSymbolLTI, " < ")
KIV_SYMBOL_COMPARISON_CLASS(KivSymbolLeI, " <= ")
KIV_SYMBOL_COMPARISON_CLASS(KivSymbolGTI, " > ")
KIV_SYMBOL_COMPARISON_CLASS(KivSymbolGeI, " >= ")

// Comparisons built in the left operand's environment, unnamed; an empty handle raises KivWrongUsage
// "Using empty handle".
KivConstraint operator<(const KivSymbolExprArg a, const KivSymbolExprArg b);
KivConstraint operator<=(const KivSymbolExprArg a, const KivSymbolExprArg b);
KivConstraint operator>(const KivSymbolExprArg a, const KivSymbolExprArg b);
KivConstraint operator>=(const KivSymbolExprArg a, const KivSymbolExprArg b);
// KivAnyEqI and KivAnyNeqI.
KivConstraint operator==(const KivSymbolExprArg a, const KivSymbolExprArg b);
KivConstraint operator!=(const KivSymbolExprArg a, const KivSymbolExprArg b);
