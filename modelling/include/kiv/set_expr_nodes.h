// Helpers of the set and collection-operator node classes: the parenthesised base-type argument of
// the class-declaring macros and the classes that exist only as a run-time type index.
#pragma once

#include <iosfwd>

#include "kiv/constraint.h"
#include "kiv/expr_node.h"
#include "kiv/set_expr.h"

// The type T of a parenthesised type argument (T) of a macro, written as void (T).
template <class Signature>
struct KivParenthesisedType;
template <class T>
struct KivParenthesisedType<void(T)> {
  using Type = T;
};

// The first collection is contained in the second (`left`, then `right`): equal collections count
// when the equality flag is set; otherwise a proper subset is asked for. A constraint.
template <class Derived, class Operand>
class KivSubsetExprBase : public KivBinaryNodeI<Derived, KivConstraintI, Operand, Operand> {
  using Base = KivBinaryNodeI<Derived, KivConstraintI, Operand, Operand>;

public:
  bool allowsEqual() const { return allowsEqual_ != 0; }
  // A new subset over the copies, with the same flag.
  KivExtractableI* makeClone(KivEnvI* env) const override {
    KivOperandRef<Operand> left(this->copyLeft(env));
    KivOperandRef<Operand> right(this->copyRight(env));
    KivExtractableI* node = new (env) Derived(env, left.get(), right.get(), allowsEqual_ != 0);
    left.letGo();
    right.letGo();
    return node;
  }
  // "subseteq(" left ", " right ")", or "subset(" for a proper subset.
  void display(std::ostream& os) const override {
    KivSetDisplay(os) << (allowsEqual_ != 0 ? "subseteq(" : "subset(") << this->left_.get() << ", "
                      << this->right_.get() << ")";
  }

protected:
  KivSubsetExprBase(KivEnvI* env, Operand* left, Operand* right, bool allowsEqual)
      : Base(env, left, right), allowsEqual_(allowsEqual ? 1 : 0) {}

private:
  KivInt allowsEqual_;
};

#define KIV_SUBSET_CLASS(Class, Operand)                                        \
  class Class : public KivSubsetExprBase<Class, Operand> {                      \
    KIV_SET_EXPR_DECLARE(Class)                                                 \
  public:                                                                       \
    Class(KivEnvI* env, Operand* left, Operand* right, bool allowsEqual = true) \
        : KivSubsetExprBase(env, left, right, allowsEqual) {}                   \
    ~Class() override;                                                          \
  };

// A class that exists only as a run-time type index (the evaluator registers extractors under it).
#define KIV_TYPE_INDEX_ONLY_CLASS(Class, Base) \
  class Class : public Base {                  \
    KIV_RTTI_DECLARE(Class)                    \
  public:                                      \
    Class() = delete;                          \
  };
