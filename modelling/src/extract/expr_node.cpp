// Out-of-line helpers of the operand references and the expression node bases.
#include "kiv/expr_node.h"

#include "kiv/array.h"
#include "kiv/checked_array_copy.h"
#include "kiv/env.h"
#include "kiv/exception.h"

// Counts, copies and releases the operands of expression nodes, singly or as whole arrays.
// KivOperandArrayCopy holds counted copies while an array is being filled and gives them back if
// that fails; its release() hands the array over uncounted, ready for an owner to count with
// KivTakeOperandArray.
void KivReleaseOperand(KivEnvI* env, KivExtractableI* operand) { env->releaseExpr(operand); }

KivExtractableI* KivGetCopy(KivEnvI* env, KivExtractableI* extractable) { return env->getCopy(extractable); }

void KivTakeOperandArray(const KivArrayI* exprs) {
  KivInt n = exprs->getSize();
  for (KivInt i = 0; i < n; ++i)
    if (KivNumExprI* e = exprs->get<KivNumExprI*>(i)) e->incrementReferenceCount();
}

// Refuses null elements before allocating anything. No reference is taken on the elements here.
KivArrayI* KivCopyCheckedArray(KivEnvI* env, const KivArrayI* array, const char* emptyMessage) {
  if (array == nullptr) throw KivEmptyHandleException();
  for (KivInt i = 0; i < array->getSize(); ++i)
    if (array->get<KivExtractableI*>(i) == nullptr) throw KivArrayError(emptyMessage, 1);
  KivGenAlloc* alloc = env->getAllocator();
  return new (alloc) KivArrayI(alloc, *array);
}

// Null is accepted because the destructor of KivOperandArrayCopy passes it after release().
void KivReleaseOperandArray(KivEnvI* env, KivArrayI* exprs) {
  if (exprs == nullptr) return;
  KivInt n = exprs->getSize();
  for (KivInt i = 0; i < n; ++i)
    if (KivNumExprI* e = exprs->get<KivNumExprI*>(i)) env->releaseExpr(e);
  delete exprs;
}

KivOperandArrayCopy::KivOperandArrayCopy(Empty, KivEnvI* env, KivArrayI* empty) : env_(env), copy_(empty) {}

// Made through the constructor above: from then on the destructor releases whatever the filling
// put in when it fails.
KivOperandArrayCopy::KivOperandArrayCopy(KivEnvI* env, const KivArrayI* exprs)
    : KivOperandArrayCopy(Empty{}, env, KivExtractableArray(KivEnv(env), 0).getImpl()) {
  KivInt n = exprs->getSize();
  copy_->grow(n);
  KivExtractableArray elements(copy_);
  for (KivInt i = 0; i < n; ++i) {
    // The reference stays with element until the array has the pointer, then release() leaves it
    // to the array, so one owner gives it back on failure.
    KivOperandRef<KivNumExprI> element(KivCopyOperand(env, exprs->get<KivNumExprI*>(i)));
    elements.addPointer(element.get());
    (void)element.release();
  }
}

KivOperandArrayCopy::~KivOperandArrayCopy() { KivReleaseOperandArray(env_, copy_); }

// Lowers the counts without ending anything, so copies at 0 stay alive for the new owner. May be
// called only once.
KivArrayI* KivOperandArrayCopy::release() {
  KivArrayI* copy = copy_;
  copy_ = nullptr;
  KivInt n = copy->getSize();
  for (KivInt i = 0; i < n; ++i)
    if (KivNumExprI* e = copy->get<KivNumExprI*>(i)) e->decrementReferenceCount();
  return copy;
}
