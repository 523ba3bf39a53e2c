/*
 * Implements nodes that combine an operand with a constant array: element nodes pick the value at
 * the operand's position, and member nodes test whether the operand's value occurs in the array. A
 * shared template copies the array into the node, visits and clones the operand, prints both forms
 * and supplies the two lookups, positionOf and containsValueOf, on which the eval methods rest.
 * Integer, floating and symbol arrays use the same template, with compile-time branches where
 * symbols need other treatment. The builders take the environment from the operand.
 */
#include "kiv/value_array_expr.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model_evaluator.h"
#include "kiv/symbol_table.h"

namespace {

// Gives the node a private array, so the caller may change or end its own afterwards. An empty
// handle is refused, whereas an array of size zero is valid and yields an empty copy.
template <class Array>
Array valueArrayCopyValues(KivEnvI* env, const Array& values) {
  if (values.isEmpty()) throw KivEmptyHandleException();
  KivInt n = values.getSize();
  Array copy(KivEnv(env), n);
  for (KivInt i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<Array, KivArray>) {
      // Symbols are interned in the node's environment (a clone may move to another one).
      auto* symbol = static_cast<KivSymbolI*>(values[i]);
      // Going through the text finds or creates the symbol of the target environment; copying the
      // pointer would tie a clone to the symbols of the source. Null entries stay null, so
      // positions do not shift.
      copy[i] = symbol != nullptr ? env->makeSymbol(symbol->getText()) : nullptr;
    } else {
      copy[i] = values[i];
    }
  }
  return copy;
}

// "[" the texts "," "]" for symbols; the array printout for numbers.
template <class Array>
void printValues(std::ostream& os, const Array& values) {
  if constexpr (std::is_same_v<Array, KivArray>) {
    os << "[";
    for (KivInt i = 0; i < values.getSize(); ++i) {
      if (i > 0) os << ", ";
      // A null entry prints nothing but keeps its separator, so the symbols red, null, blue come
      // out as "[red, , blue]".
      if (values[i] != nullptr) os << static_cast<KivSymbolI*>(values[i])->getText();
    }
    os << "]";
  } else {
    os << values;
  }
}

}  // namespace

template <class Derived, class Base, class Operand, class Array>
KivValueArrayNodeI<Derived, Base, Operand, Array>::KivValueArrayNodeI(KivEnvI* env, Operand* expr, const Array& values)
    : Base(env), values_(valueArrayCopyValues(env, values)), expr_(expr) {}

template <class Derived, class Base, class Operand, class Array>
KivValueArrayNodeI<Derived, Base, Operand, Array>::~KivValueArrayNodeI() {
  // The array is the copy made in the constructor, so ending it here leaves the array passed to
  // the builder untouched.
  values_.end();
}

template <class Derived, class Base, class Operand, class Array>
void KivValueArrayNodeI<Derived, Base, Operand, Array>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, expr_.get());
  visitor->endVisit(this);
}

template <class Derived, class Base, class Operand, class Array>
KivExtractableI* KivValueArrayNodeI<Derived, Base, Operand, Array>::makeClone(KivEnvI* env) const {
  // The copied operand stays held here until the new node has been built around it, and letGo then
  // gives up this temporary hold. The node's constructor copies values_ again, which is also where
  // symbols move to the target environment.
  KivOperandRef<Operand> copy(KivCopyOperand(env, expr_.get()));
  KivExtractableI* node = new (env) Derived(env, copy.get(), values_);
  copy.letGo();
  return node;
}

template <class Derived, class Base, class Operand, class Array>
void KivValueArrayNodeI<Derived, Base, Operand, Array>::displayAs(std::ostream& os, const char* modelName,
                                                                  bool element) const {
  // For operand x and values red and blue, the verbose form of a symbol element is
  // "KivSymbolArrayIndex(x, [red, blue]) ". The short form of an element is "[red, blue][x]" and
  // that of a membership is "x in [red, blue]".
  if (this->env_->isVerboseDisplay()) {
    os << modelName << "(";
    if (expr_.get() != nullptr) expr_->display(os);
    os << ", ";
    printValues(os, values_);
    os << ") ";
  } else if (element) {
    printValues(os, values_);
    os << "[";
    if (expr_.get() != nullptr) expr_->display(os);
    os << "]";
  } else {
    if (expr_.get() != nullptr) expr_->display(os);
    os << " in ";
    printValues(os, values_);
  }
}

// Turns the operand's value into an array position, returning false and leaving position unchanged
// when there is none. Operands that are not numeric expressions have no position.
template <class Derived, class Base, class Operand, class Array>
bool KivValueArrayNodeI<Derived, Base, Operand, Array>::positionOf(KivAlgorithmI* algorithm, KivInt& position) const {
  if constexpr (std::is_base_of_v<KivNumExprI, Operand>) {
    KivNum v = expr_->eval(algorithm);
    // The bounds are tested on the floating value before the cast, as converting an out-of-range
    // value to an integer is undefined. The cast drops the fraction, so with three values 2.9
    // gives position 2 and -0.5 gives 0, while -1.0 and 3.0 are refused. Writing the test as a
    // negated conjunction also refuses NaN.
    if (!(v > -1.0 && v < static_cast<KivNum>(values_.getSize()))) return false;
    position = static_cast<KivInt>(v);
    return true;
  } else {
    return false;
  }
}

template <class Derived, class Base, class Operand, class Array>
bool KivValueArrayNodeI<Derived, Base, Operand, Array>::containsValueOf(KivAlgorithmI* algorithm) const {
  if constexpr (std::is_same_v<Array, KivArray>) {
    // A symbol has no numeric value: the environment's evaluator decides.
    (void)algorithm;
    // The cast gives null both when there is no default evaluator and when it is of another type,
    // and both cases throw.
    auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(this->env_->getDefaultEvaluator());
    if (evaluator == nullptr) throw KivWrongUsage("can not call KivModelEvaluatorI::evaluate");
    // The choice is made at compile time because the static_cast is only valid when the base class
    // leads to KivIntExprI; other bases compile to the plain false.
    if constexpr (std::is_base_of_v<KivIntExprI, Base>)
      return evaluator->evaluate(static_cast<KivIntExprI*>(const_cast<KivValueArrayNodeI*>(this))) != 0;
    else
      return false;
  } else {
    // The operand is evaluated once, before the scan. Values are compared exactly as KivNum, so
    // 0.1 + 0.2 is not found in an array holding 0.3, and an empty array contains nothing.
    KivNum v = expr_->eval(algorithm);
    KivInt n = values_.getSize();
    for (KivInt i = 0; i < n; ++i)
      if (static_cast<KivNum>(values_[i]) == v) return true;
    return false;
  }
}

// The arguments are the concrete class, its base, the operand type and the array type. Element
// nodes take an integer operand whatever their values are, while member nodes take an operand of
// the kind they compare.
template class KivValueArrayNodeI<KivIntArrayElementI, KivIntExprI, KivIntExprI, KivIntArray>;
template class KivValueArrayNodeI<KivNumArrayElementI, KivNumExprI, KivIntExprI, KivNumArray>;
template class KivValueArrayNodeI<KivIntArrayMemberI, KivConstraintI, KivIntExprI, KivIntArray>;
template class KivValueArrayNodeI<KivNumArrayMemberI, KivConstraintI, KivNumExprI, KivNumArray>;
template class KivValueArrayNodeI<KivAnyArrayMemberI, KivConstraintI, KivSymbolExprI, KivArray>;
template class KivValueArrayNodeI<KivSymbolArrayElementI, KivSymbolExprI, KivIntExprI, KivArray>;

KIV_RTTI_DEFINE(KivIntArrayElementI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntArrayElementI)
KIV_RTTI_DEFINE(KivNumArrayElementI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumArrayElementI)
KIV_RTTI_DEFINE(KivIntArrayMemberI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntArrayMemberI)
KIV_RTTI_DEFINE(KivNumArrayMemberI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumArrayMemberI)
KIV_RTTI_DEFINE(KivAnyArrayMemberI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAnyArrayMemberI)
KIV_RTTI_DEFINE(KivSymbolArrayElementI, KivSymbolExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSymbolArrayElementI)

void KivIntArrayElementI::display(std::ostream& os) const { displayAs(os, "KivIntArrayIndex", true); }
void KivNumArrayElementI::display(std::ostream& os) const { displayAs(os, "KivNumArrayIndex", true); }
void KivIntArrayMemberI::display(std::ostream& os) const { displayAs(os, "KivIntArrayMember", false); }
void KivNumArrayMemberI::display(std::ostream& os) const { displayAs(os, "KivNumArrayMember", false); }
void KivAnyArrayMemberI::display(std::ostream& os) const { displayAs(os, "KivAnyArrayMember", false); }
void KivSymbolArrayElementI::display(std::ostream& os) const { displayAs(os, "KivSymbolArrayIndex", true); }

KivNum KivIntArrayElementI::eval(KivAlgorithmI* algorithm) {
  KivInt p = 0;
  // A position outside the array becomes an exception, so values_ is never indexed out of bounds
  // and p is read only after positionOf has set it.
  if (!positionOf(algorithm, p)) throw KivArrayError("KivIntArrayIndex: index out of range");
  return static_cast<KivNum>(values_[p]);
}

KivNum KivNumArrayElementI::eval(KivAlgorithmI* algorithm) {
  KivInt p = 0;
  if (!positionOf(algorithm, p)) throw KivArrayError("KivNumArrayIndex: index out of range");
  return values_[p];
}

// Membership is reported as a truth value, 1.0 when the value is found and 0.0 otherwise.
KivNum KivIntArrayMemberI::eval(KivAlgorithmI* algorithm) { return containsValueOf(algorithm) ? 1.0 : 0.0; }

KivNum KivNumArrayMemberI::eval(KivAlgorithmI* algorithm) { return containsValueOf(algorithm) ? 1.0 : 0.0; }

KivNum KivAnyArrayMemberI::eval(KivAlgorithmI* algorithm) { return containsValueOf(algorithm) ? 1.0 : 0.0; }

// ---- builders ----------------------------------------------------------------------------------------

namespace {

template <class Node, class Handle, class Arg, class Array>
Handle makeValueArrayNode(const Arg& operand, const Array& values) {
  // Both handles are checked first because the next line dereferences the operand's implementation
  // to reach its environment, which then allocates the node.
  if (operand.isEmpty() || values.isEmpty()) throw KivEmptyHandleException();
  KivEnvI* env = operand.getImpl()->getEnv();
  return Handle(new (env) Node(env, operand.getImpl(), values));
}

}  // namespace

// The array comes first for the caller, but the shared builder expects the operand first, so the
// index and the values change places here and in the other KivElement overloads.
KivIntExprArg KivElement(const KivIntArray& values, const KivIntExprArg& index) {
  return makeValueArrayNode<KivIntArrayElementI, KivIntExprArg>(index, values);
}

KivNumExprArg KivElement(const KivNumArray& values, const KivIntExprArg& index) {
  return makeValueArrayNode<KivNumArrayElementI, KivNumExprArg>(index, values);
}

KivConstraint KivMember(const KivIntExprArg& expr, const KivIntArray& values) {
  return makeValueArrayNode<KivIntArrayMemberI, KivConstraint>(expr, values);
}

KivConstraint KivMember(const KivNumExprArg& expr, const KivNumArray& values) {
  return makeValueArrayNode<KivNumArrayMemberI, KivConstraint>(expr, values);
}

KivConstraint KivMember(const KivSymbolExprArg& expr, const KivArray& symbols) {
  return makeValueArrayNode<KivAnyArrayMemberI, KivConstraint>(expr, symbols);
}

KivSymbolExprArg KivElement(const KivArray& symbols, const KivIntExprArg& index) {
  return makeValueArrayNode<KivSymbolArrayElementI, KivSymbolExprArg>(index, symbols);
}
