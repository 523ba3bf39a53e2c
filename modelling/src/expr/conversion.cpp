/*
 * Implements a conversion object, an array of variables paired with an integer type code, and the
 * handle constructors that build one from an array or from a single variable. The object owns its
 * array and deletes it on destruction, so each way of building one makes a fresh array. That array
 * sits in a KivOwned guard until the new object has taken it over.
 */
#include "kiv/conversion.h"
#include "expr/operand_display.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/owned.h"
#include "kiv/quad_expr.h"
#include "kiv/variables.h"

KIV_RTTI_DEFINE(KivConversionI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivConversionI)

KivConversionI::KivConversionI(KivEnvI* env, KivArrayI* vars, std::int32_t type, const char* name)
    : KivExtractableI(env, name), vars_(vars), type_(type) {}

KivConversionI::~KivConversionI() {
  delete vars_;
  vars_ = nullptr;
}

KivExtractableI* KivConversionI::makeClone(KivEnvI* env) const {
  KivExtractableArray copy(vars_);
  // The guard frees the array if a copy or the constructor throws. It lets go only after the clone
  // exists, because from then on the clone's destructor deletes the array.
  KivOwned<KivArrayI> target(KivExtractableArray(KivEnv(env), 0).getImpl());
  KivExtractableArray targets(target.get());
  KivInt n = copy.getSize();
  target->grow(n);
  for (KivInt i = 0; i < n; ++i) targets.addPointer(env->getCopy(copy.getPointer(i)));
  KivExtractableI* clone = new (env) KivConversionI(env, target.get(), type_);
  (void)target.release();
  return clone;
}

void KivConversionI::endIfUsingMarked() {
  // Runs from the last index down because a removal shifts the later elements: with 1 and 2 marked
  // among 0..3, removing 2 and then 1 leaves the indices still to be tested unchanged.
  for (KivInt i = vars_->getSize() - 1; i >= 0; --i)
    if (KivIsRemoved(vars_->get<KivExtractableI*>(i))) vars_->removeRange(i, 1);
}

void KivConversionI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, KivExtractableArray(vars_));
  visitor->endVisit(this);
}

void KivConversionI::display(std::ostream& os) const {
  kiv_detail::displayHeading(os, "KivConversionI", this);
  kiv_detail::displayFieldLabel(os, "vars");
  KivPrintArray(os, KivExtractableArray(vars_));
  os << "\n";
  kiv_detail::displayFieldLabel(os, "type");
  os << type_ << "\n";
}

namespace {

KivEnvI* checkedEnv(const KivEnv& env) {
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty KivEnv handle.");
  return env.getImpl();
}

}  // namespace

KivConversion::KivConversion(const KivEnv& env, const KivNumVarArray& vars, std::int32_t type, const char* name)
    : KivExtractable() {
  KivEnvI* e = checkedEnv(env);
  if (vars.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  KivGenAlloc* alloc = e->getAllocator();
  // The caller's array is copied, so the destructor's delete does not touch it.
  KivOwned<KivArrayI> copy(new (alloc) KivArrayI(alloc, *vars.getImpl()));
  impl_ = new (e) KivConversionI(e, copy.get(), type, name);
  (void)copy.release();
}

KivConversion::KivConversion(const KivEnv& env, const KivNumVar& var, std::int32_t type, const char* name)
    : KivExtractable() {
  KivEnvI* e = checkedEnv(env);
  if (var.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  KivOwned<KivArrayI> array(KivExtractableArray(env, 0).getImpl());
  KivExtractableArray(array.get()).addPointer(var.getImpl());
  impl_ = new (e) KivConversionI(e, array.get(), type, name);
  (void)array.release();
  var.getImpl()->incrementReferenceCount();
}

KIV_RTTI_DEFINE(KivConversionRemoveVar, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivConversionRemoveVar)

KivConversionRemoveVar::~KivConversionRemoveVar() = default;

void KivConversionRemoveVar::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

KivExtractableI* KivConversionRemoveVar::getChangedExtractable() const { return conversion_; }
