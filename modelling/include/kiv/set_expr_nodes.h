// Node shapes of the set and collection-operator expressions: one operand, two operands. Each
// holds its operands through KivSetOperand, copies them through the target environment's copy table
// in field order and visits them in field order.
#pragma once

#include "kiv/set_expr.h"

template <class Derived, class Root, class A>
class KivSetUnaryNode : public Root {
public:
  A* getOperand() const { return a_; }
  KivExtractableI* makeClone(KivEnvI* env) const override { return new (env) Derived(env, a_.copyInto(env)); }
  void visitSubExtractables(KivExtractableVisitor* visitor) override { KivSetExprOperands::visit(visitor, this, {a_}); }
  KivSetUnaryNode(KivEnvI* env, A* a) : Root(env), a_(a) {}

protected:
  KivSetOperand<A> a_;
};

template <class Derived, class Root, class A, class B>
class KivSetBinaryNode : public Root {
public:
  A* getFirstOperand() const { return a_; }
  B* getSecondOperand() const { return b_; }
  KivExtractableI* makeClone(KivEnvI* env) const override {
    A* a = a_.copyInto(env);
    B* b = b_.copyInto(env);
    return new (env) Derived(env, a, b);
  }
  void visitSubExtractables(KivExtractableVisitor* visitor) override {
    KivSetExprOperands::visit(visitor, this, {a_, b_});
  }
  KivSetBinaryNode(KivEnvI* env, A* a, B* b) : Root(env), a_(a), b_(b) {}

protected:
  KivSetOperand<A> a_;
  KivSetOperand<B> b_;
};

// The type T of a parenthesised type argument (T) of a macro, written as void (T).
template <class Signature>
struct KivParenthesisedType;
template <class T>
struct KivParenthesisedType<void(T)> {
  using Type = T;
};

// A class that exists only as a run-time type index (the evaluator registers extractors under it).
#define KIV_TYPE_INDEX_ONLY_CLASS(Class, Base) \
  class Class : public Base {                  \
    KIV_RTTI_DECLARE(Class)                    \
  public:                                      \
    Class() = delete;                          \
  };
