/*
 * Defines integer and numeric expression nodes that wrap another expression under a name and may
 * keep the subscripts of a map item. Both kinds share one template, which displays, visits and
 * copies the wrapped expression. A node holds its own subscript array with a reference on the
 * elements, and gives both back when it is destroyed.
 */
#include "kiv/map_item_expr.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/scope_guard.h"

KivTupleCellsDExprHash::KivTupleCellsDExprHash(KivEnvI* env)
    : KivTupleCellsHashBase<KivNumExprI*>(env, 31, &KivHashPlainCellsSum, &KivEqualPlainCells) {}
KivTupleCellsDExprHash::~KivTupleCellsDExprHash() = default;

namespace {

// A copy of the subscripts in env, each taken through the copy of the current copy operation.
KivQelObjectArray copiedSubscripts(KivEnvI* env, const KivQelObjectArray& subscripts) {
  // The guard frees the array if a clone fails midway. On success the caller receives the array
  // and has to end it.
  KivQelObjectArray copy(env, 0);
  KivOnUnwind freeCopy([&copy] { copy.end(); });
  for (KivInt i = 0; i < subscripts.getSize(); ++i) copy.add(subscripts.get(i).makeClone(env));
  return copy;
}

}  // namespace

template <class Derived, class Expression>
KivDExprItemBase<Derived, Expression>::KivDExprItemBase(KivEnvI* env, Expression* expression, const char* name)
    : Expression(env, name), expression_(expression) {}

template <class Derived, class Expression>
KivDExprItemBase<Derived, Expression>::KivDExprItemBase(KivEnvI* env, Expression* expression,
                                                        const KivQelObjectArray& subscripts, const char* name)
    : Expression(env, name), expression_(expression) {
  // The subscripts are gathered in a local array and references are taken once it is complete. The
  // field is set last, so a failure frees the local array and leaves the node without a
  // half-filled one.
  KivQelObjectArray copy(env, 0);
  KivOnUnwind freeCopy([&copy] { copy.end(); });
  for (KivInt i = 0; i < subscripts.getSize(); ++i) copy.add(subscripts.get(i));
  copy.addReferences();
  subscripts_ = copy;
}

template <class Derived, class Expression>
KivDExprItemBase<Derived, Expression>::~KivDExprItemBase() {
  // While the environment is ending, the references are not given back; the array itself is ended
  // either way.
  if (subscripts_.isEmpty()) return;
  if (!this->env_->isEnding()) subscripts_.releaseReferences();
  subscripts_.end();
}

template <class Derived, class Expression>
void KivDExprItemBase<Derived, Expression>::visitSubExtractables(KivExtractableVisitor* visitor) {
  KivSetExprOperands::visit(visitor, this, {expression_.get()});
}

template <class Derived, class Expression>
void KivDExprItemBase<Derived, Expression>::display(std::ostream& os) const {
  const char* name = this->getName();
  os << (name != nullptr ? name : this->getClassName());
  const KivInt n = subscripts_.isEmpty() ? 0 : subscripts_.getSize();
  // The placeholder is written once per subscript, so an item with two subscripts shows it twice.
  for (KivInt i = 0; i < n; ++i) os << "[display of map item is not available]";
  if (expression_) {
    os << " = ";
    expression_->display(os);
  }
}

template <class Derived, class Expression>
KivExtractableI* KivDExprItemBase<Derived, Expression>::makeClone(KivEnvI* env) const {
  Expression* inner = expression_.get();
  // A wrapper without subscripts around another of the same class is flattened: the copy is made
  // of the innermost expression and takes the outer name, so neither wrapper is rebuilt.
  if (subscripts_.isEmpty() && inner != nullptr && inner->isType(Derived::GetTypeInfo())) {
    Expression* copy = KivCopyOperand(env, static_cast<Derived*>(inner)->getExpr());
    copy->setName(this->getName());
    return copy;
  }
  KivOperandRef<Expression> copy(KivCopyOperand(env, inner));
  if (subscripts_.isEmpty()) return new (env) Derived(env, copy.get(), this->getName());
  KivQelObjectArray subscripts = copiedSubscripts(env, subscripts_);
  // The constructor makes its own copy of the subscripts, so this temporary array is ended on
  // success as well as on failure.
  KivAtScopeExit freeSubscripts([&subscripts] { subscripts.end(); });
  return new (env) Derived(env, copy.get(), subscripts, this->getName());
}

// The template bodies are visible just here, so both versions are instantiated for other units to
// link against.
template class KivDExprItemBase<KivIntDExprI, KivIntExprI>;
template class KivDExprItemBase<KivNumDExprI, KivNumExprI>;

KIV_SET_EXPR_DEFINE(KivIntDExprI, KivIntExprI)
KivIntDExprI::~KivIntDExprI() = default;
KIV_SET_EXPR_DEFINE(KivNumDExprI, KivNumExprI)
KivNumDExprI::~KivNumDExprI() = default;
