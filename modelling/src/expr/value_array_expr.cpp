#include "kiv/value_array_expr.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"

namespace {

template <class Array>
Array copyValues(KivEnvI* env, const Array& values) {
  if (values.isEmpty()) throw KivEmptyHandleException();
  KivInt n = values.getSize();
  Array copy(KivEnv(env), n);
  for (KivInt i = 0; i < n; ++i) copy[i] = values[i];
  return copy;
}

}  // namespace

template <class Derived, class Base, class Operand, class Array>
KivValueArrayNodeI<Derived, Base, Operand, Array>::KivValueArrayNodeI(KivEnvI* env, Operand* expr, const Array& values)
    : Base(env), values_(copyValues(env, values)), expr_(expr) {}

template <class Derived, class Base, class Operand, class Array>
KivValueArrayNodeI<Derived, Base, Operand, Array>::~KivValueArrayNodeI() {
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
  KivOperandRef<Operand> copy(KivCopyOperand(env, expr_.get()));
  KivExtractableI* node = new (env) Derived(env, copy.get(), values_);
  copy.letGo();
  return node;
}

template <class Derived, class Base, class Operand, class Array>
void KivValueArrayNodeI<Derived, Base, Operand, Array>::displayAs(std::ostream& os, const char* modelName,
                                                                  bool element) const {
  if (this->env_->isVerboseDisplay()) {
    os << modelName << "(";
    if (expr_.get() != nullptr) expr_->display(os);
    os << ", " << values_ << ") ";
  } else if (element) {
    os << values_ << "[";
    if (expr_.get() != nullptr) expr_->display(os);
    os << "]";
  } else {
    if (expr_.get() != nullptr) expr_->display(os);
    os << " in " << values_;
  }
}

template <class Derived, class Base, class Operand, class Array>
bool KivValueArrayNodeI<Derived, Base, Operand, Array>::positionOf(KivAlgorithmI* algorithm, KivInt& position) const {
  KivNum v = expr_->eval(algorithm);
  if (!(v > -1.0 && v < static_cast<KivNum>(values_.getSize()))) return false;
  position = static_cast<KivInt>(v);
  return true;
}

template <class Derived, class Base, class Operand, class Array>
bool KivValueArrayNodeI<Derived, Base, Operand, Array>::containsValueOf(KivAlgorithmI* algorithm) const {
  KivNum v = expr_->eval(algorithm);
  KivInt n = values_.getSize();
  for (KivInt i = 0; i < n; ++i)
    if (static_cast<KivNum>(values_[i]) == v) return true;
  return false;
}

template class KivValueArrayNodeI<KivIntArrayElementI, KivIntExprI, KivIntExprI, KivIntArray>;
template class KivValueArrayNodeI<KivNumArrayElementI, KivNumExprI, KivIntExprI, KivNumArray>;
template class KivValueArrayNodeI<KivIntArrayMemberI, KivConstraintI, KivIntExprI, KivIntArray>;
template class KivValueArrayNodeI<KivNumArrayMemberI, KivConstraintI, KivNumExprI, KivNumArray>;

KIV_RTTI_DEFINE(KivIntArrayElementI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntArrayElementI)
KIV_RTTI_DEFINE(KivNumArrayElementI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumArrayElementI)
KIV_RTTI_DEFINE(KivIntArrayMemberI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntArrayMemberI)
KIV_RTTI_DEFINE(KivNumArrayMemberI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumArrayMemberI)

void KivIntArrayElementI::display(std::ostream& os) const { displayAs(os, "KivIntArrayIndex", true); }
void KivNumArrayElementI::display(std::ostream& os) const { displayAs(os, "KivNumArrayIndex", true); }
void KivIntArrayMemberI::display(std::ostream& os) const { displayAs(os, "KivIntArrayMember", false); }
void KivNumArrayMemberI::display(std::ostream& os) const { displayAs(os, "KivNumArrayMember", false); }

KivNum KivIntArrayElementI::eval(KivAlgorithmI* algorithm) {
  KivInt p = 0;
  if (!positionOf(algorithm, p)) throw KivArrayError("KivIntArrayIndex: index out of range");
  return static_cast<KivNum>(values_[p]);
}

KivNum KivNumArrayElementI::eval(KivAlgorithmI* algorithm) {
  KivInt p = 0;
  if (!positionOf(algorithm, p)) throw KivArrayError("KivNumArrayIndex: index out of range");
  return values_[p];
}

KivNum KivIntArrayMemberI::eval(KivAlgorithmI* algorithm) { return containsValueOf(algorithm) ? 1.0 : 0.0; }

KivNum KivNumArrayMemberI::eval(KivAlgorithmI* algorithm) { return containsValueOf(algorithm) ? 1.0 : 0.0; }

// ---- builders ----------------------------------------------------------------------------------------

namespace {

template <class Node, class Handle, class Arg, class Array>
Handle makeValueArrayNode(const Arg& operand, const Array& values) {
  if (operand.isEmpty() || values.isEmpty()) throw KivEmptyHandleException();
  KivEnvI* env = operand.getImpl()->getEnv();
  return Handle(new (env) Node(env, operand.getImpl(), values));
}

}  // namespace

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
