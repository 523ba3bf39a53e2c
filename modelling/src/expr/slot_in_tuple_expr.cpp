/*
 * Implements expression nodes that pair a container with a key, the slot, which may itself hold a
 * modelling object. One template carries the shared behaviour, and four instantiations fix the
 * numeric base class and the kind of container. A counted object held by the slot gains a
 * reference on construction and gives it back on destruction, so the slot must keep naming the
 * same object in between. Evaluation always throws, with a text supplied by the derived class.
 */
#include "kiv/slot_in_tuple_expr.h"

#include <ostream>

#include "kiv/any_expr.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"

namespace {

// Whether a key of this tag is an expression whose modelling object the extractable holds.
bool holdsExpression(std::int32_t tag) {
  switch (tag) {
    case KivTagIntExpr:
    case KivTagIntIndex:
    case KivTagNumExpr:
    case KivTagNumIndex:
    case KivTagAnyExpr:
    case KivTagSymbolIndex:
    case KivTagTupleExpr:
    case KivTagTupleIndex:
    case KivTagVarTuplePattern:
      return true;
    default:
      return false;
  }
}

// The constructor and the destructor both branch on this test, which keeps the way an object is
// counted matched to the way it is released.
bool isCountedExpr(KivExtractableI* object) { return object->isType(KivNumExprI::GetTypeInfo()); }

}  // namespace

template <class Derived, class Base>
KivEvaluableSlotInTupleI<Derived, Base>::KivEvaluableSlotInTupleI(KivEnvI* env, KivExtractableI* container,
                                                                  const KivQelObject& slot)
    : Base(env), container_(container), slot_(slot) {
  // Only what the slot holds is counted here; the container is stored without touching a count.
  KivExtractableI* held = getHeldExtractable();
  if (held == nullptr) return;
  if (isCountedExpr(held))
    static_cast<KivNumExprI*>(held)->incrementReferenceCount();
  else if (held->isType(KivAnyExprI::GetTypeInfo()))
    static_cast<KivAnyExprI*>(held)->incrementReferenceCount();
}

template <class Derived, class Base>
KivEvaluableSlotInTupleI<Derived, Base>::~KivEvaluableSlotInTupleI() {
  KivExtractableI* held = getHeldExtractable();
  // While the environment is ending, no count is given back. Otherwise each branch below undoes
  // the matching increment of the constructor.
  if (held == nullptr || this->env_->isEnding()) return;
  if (isCountedExpr(held))
    this->env_->releaseExpr(held);
  else if (held->isType(KivAnyExprI::GetTypeInfo()))
    this->env_->releaseObject(held);
}

template <class Derived, class Base>
KivExtractableI* KivEvaluableSlotInTupleI<Derived, Base>::getHeldExtractable() const {
  // The tag is checked before the key is asked for its object, so plain keys give null and callers
  // need a single null test.
  return holdsExpression(slot_.getTag()) ? slot_.getExtractable() : nullptr;
}

template <class Derived, class Base>
void KivEvaluableSlotInTupleI<Derived, Base>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, container_);
  if (KivExtractableI* held = getHeldExtractable()) visitor->visitChild(this, held);
  visitor->endVisit(this);
}

template <class Derived, class Base>
KivExtractableI* KivEvaluableSlotInTupleI<Derived, Base>::makeClone(KivEnvI* env) const {
  // The container and the slot are both carried over to the target environment, and the Derived
  // constructor then takes the clone's own reference on the copied slot object.
  KivExtractableI* container = container_ != nullptr ? env->getCopy(container_) : nullptr;
  return new (env) Derived(env, container, slot_.makeClone(env));
}

template <class Derived, class Base>
void KivEvaluableSlotInTupleI<Derived, Base>::display(std::ostream& os) const {
  // Without a container the class name stands in for it, so the text still reads as a name
  // followed by the slot in brackets.
  if (container_ != nullptr)
    container_->display(os);
  else
    os << this->getClassName();
  os << "[";
  slot_.display(os);
  os << "]";
}

template <class Derived, class Base>
KivNum KivEvaluableSlotInTupleI<Derived, Base>::eval(KivAlgorithmI*) {
  throw KivWrongUsage(Derived::EvalRefusal);
}

// The member definitions live in this source file, so each concrete class needs its instantiation
// here; a new one without it would fail at link time.
template class KivEvaluableSlotInTupleI<KivEvaluableIntCollectionSlotInTuple, KivIntExprI>;
template class KivEvaluableSlotInTupleI<KivEvaluableIntMapSlotInTuple, KivIntExprI>;
template class KivEvaluableSlotInTupleI<KivEvaluableNumCollectionSlotInTuple, KivNumExprI>;
template class KivEvaluableSlotInTupleI<KivEvaluableNumMapSlotInTuple, KivNumExprI>;

KIV_RTTI_DEFINE(KivEvaluableIntCollectionSlotInTuple, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivEvaluableIntCollectionSlotInTuple)
KIV_RTTI_DEFINE(KivEvaluableIntMapSlotInTuple, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivEvaluableIntMapSlotInTuple)
KIV_RTTI_DEFINE(KivEvaluableNumCollectionSlotInTuple, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivEvaluableNumCollectionSlotInTuple)
KIV_RTTI_DEFINE(KivEvaluableNumMapSlotInTuple, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivEvaluableNumMapSlotInTuple)
