// Expressions over a constant array of values: the element of an integer, float or symbol array
// selected by an integer expression (KivIntArrayElementI, KivNumArrayElementI,
// KivSymbolArrayElementI) and the membership of an expression's value in such an array
// (KivIntArrayMemberI, KivNumArrayMemberI, KivAnyArrayMemberI for symbols). Each node holds one
// reference on its operand and owns its own copy of the values (symbols interned in the node's
// environment).
#pragma once

#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/array_handles.h"
#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kiv/operand_ref.h"

// Common part (not a run-time class of its own): the operand and the owned copy of the values.
template <class Derived, class Base, class Operand, class Array>
class KivValueArrayNodeI : public Base {
public:
  Operand* getExpr() const { return expr_.get(); }
  // The node's own values (the array stays in the node; solvers and evaluators read it there).
  const Array& getValues() const { return values_; }

  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Over env's copy of the operand and a copy of the values on env.
  KivExtractableI* makeClone(KivEnvI* env) const override;

protected:
  // Copies the values on the node's environment, then takes one reference on the operand.
  KivValueArrayNodeI(KivEnvI* env, Operand* expr, const Array& values);
  ~KivValueArrayNodeI() override;
  KivValueArrayNodeI(const KivValueArrayNodeI&) = delete;
  KivValueArrayNodeI& operator=(const KivValueArrayNodeI&) = delete;

  // "<modelName>(" operand ", " values ") " in the verbose form; else values "[" index "]" for an
  // element, operand " in " values for a membership.
  void displayAs(std::ostream& os, const char* modelName, bool element) const;
  // The operand's value; whether it is a position of the array (then stored in position).
  bool positionOf(KivAlgorithmI* algorithm, KivInt& position) const;
  // Whether the operand's value is one of the values.
  bool containsValueOf(KivAlgorithmI* algorithm) const;

  Array values_;
  KivOperandRef<Operand> expr_;
};

#define KIV_VALUE_ARRAY_CLASS(Class, Base, Operand, Array)                                             \
  class Class : public KivValueArrayNodeI<Class, Base, Operand, Array> {                               \
    KIV_RTTI_DECLARE(Class)                                                                            \
    KIV_EXTRACTABLE_HOOKS_DECLARE()                                                                    \
  public:                                                                                              \
    Class(KivEnvI* env, Operand* expr, const Array& values) : KivValueArrayNodeI(env, expr, values) {} \
    static void InitTypeIndex() { (void)GetTypeIndex(); }                                              \
    void display(std::ostream& os) const override;                                                     \
    KivNum eval(KivAlgorithmI* algorithm) override;                                                    \
  };

// values[index]: KivArrayError "KivIntArrayIndex: index out of range" (resp. "KivNumArrayIndex: ...")
// when the index's value is not a position of the array. getExpr is the index.
KIV_VALUE_ARRAY_CLASS(KivIntArrayElementI, KivIntExprI, KivIntExprI, KivIntArray)
KIV_VALUE_ARRAY_CLASS(KivNumArrayElementI, KivNumExprI, KivIntExprI, KivNumArray)
// expr in values: 1.0 when the expression's value equals one of the values, else 0.0.
KIV_VALUE_ARRAY_CLASS(KivIntArrayMemberI, KivConstraintI, KivIntExprI, KivIntArray)
KIV_VALUE_ARRAY_CLASS(KivNumArrayMemberI, KivConstraintI, KivNumExprI, KivNumArray)

// symbol in symbols (the array holds KivSymbolI pointers): 1.0 when the environment's default
// evaluator finds the symbol among them, else 0.0; KivWrongUsage "can not call
// KivModelEvaluatorI::evaluate" without one.
KIV_VALUE_ARRAY_CLASS(KivAnyArrayMemberI, KivConstraintI, KivSymbolExprI, KivArray)

#undef KIV_VALUE_ARRAY_CLASS

// symbols[index]: a symbol expression, valued by the evaluator only. getExpr is the index.
class KivSymbolArrayElementI
    : public KivValueArrayNodeI<KivSymbolArrayElementI, KivSymbolExprI, KivIntExprI, KivArray> {
  KIV_RTTI_DECLARE(KivSymbolArrayElementI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivSymbolArrayElementI(KivEnvI* env, KivIntExprI* index, const KivArray& symbols)
      : KivValueArrayNodeI(env, index, symbols) {}
  static void InitTypeIndex() { (void)GetTypeIndex(); }
  void display(std::ostream& os) const override;
};

// ---- builders (no checks beyond empty handles: KivEmptyHandleException) ----------------------------

// values[index] over a copy of the values.
KivIntExprArg KivElement(const KivIntArray& values, const KivIntExprArg& index);
KivNumExprArg KivElement(const KivNumArray& values, const KivIntExprArg& index);
// expr in values over a copy of the values.
KivConstraint KivMember(const KivIntExprArg& expr, const KivIntArray& values);
KivConstraint KivMember(const KivNumExprArg& expr, const KivNumArray& values);
// symbol in symbols, and symbols[index], over a copy of the symbols.
KivConstraint KivMember(const KivSymbolExprArg& expr, const KivArray& symbols);
KivSymbolExprArg KivElement(const KivArray& symbols, const KivIntExprArg& index);
