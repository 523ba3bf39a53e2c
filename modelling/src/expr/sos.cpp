/*
 * Implements two ordered-set constraints over weighted variables and a "not equal" constraint
 * between two numeric expressions, together with the functions that build them. A set keeps its
 * variables and weights in two parallel arrays, where position i of one belongs to position i of
 * the other, and additions and removals work on both. The two set kinds share their behaviour
 * through a common base and differ in the change record they announce and the name they print. The
 * builders check their handles and then create the node in an environment.
 */
#include "kiv/sos.h"
#include "expr/operand_display.h"

#include <ostream>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model_changes.h"
#include "kiv/owned.h"
#include "kiv/quad_expr.h"
#include "kiv/variables.h"

// ---- SOS ---------------------------------------------------------------------------------------------

KivSOSI::KivSOSI(KivEnvI* env, KivArrayI* vars, KivArrayI* weights, const char* name)
    : KivConstraintI(env, name), vars_(vars), weights_(weights) {}

// Drops the members marked as removed. Walking from the end means a removal only shifts entries
// that were already examined: with [a, b, c] and b and c marked, i=2 drops c, i=1 drops b and i=0
// keeps a, whereas a forward walk would step over c.
void KivSOSI::endIfUsingMarked() {
  for (KivInt i = vars_->getSize() - 1; i >= 0; --i) {
    if (!KivIsRemoved(vars_->get<KivExtractableI*>(i))) continue;
    vars_->removeRange(i, 1);
    // The weight at the same index goes too, or later weights would slide onto the wrong
    // variables. The size test covers a weight array shorter than the variable array.
    if (i < weights_->getSize()) weights_->removeRange(i, 1);
  }
}

namespace {

// Appends the member and its weight, then announces the record of the set's kind.
template <class Change, class Set>
void appendMember(Set* set, KivArrayI* vars, KivArrayI* weights, KivNumVarI* var, KivNum weight) {
  // The cast to KivExtractableI* comes before the one to void* because the array is read back as
  // KivExtractableI*; with a void* made straight from KivNumVarI*, the address could differ if the
  // base is not at offset zero.
  vars->add(static_cast<void*>(static_cast<KivExtractableI*>(var)));
  weights->add(weight);
  // The record is announced after both arrays have grown, so a listener that looks at the set
  // already finds the new member. It lives on the stack and is gone once notifyChange returns.
  Change change(set, var, weight);
  set->notifyChange(&change);
}

}  // namespace

void KivSOS1I::addVar(KivNumVarI* var, KivNum weight) {
  appendMember<KivAddToSOS1Change>(this, vars_.get(), weights_.get(), var, weight);
}

void KivSOS2I::addVar(KivNumVarI* var, KivNum weight) {
  appendMember<KivAddToSOS2Change>(this, vars_.get(), weights_.get(), var, weight);
}

void KivSOSI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  // Only the variables are visited, since the weights are plain numbers and not modelling objects.
  visitor->visitArray(this, KivExtractableArray(vars_.get()));
  visitor->endVisit(this);
}

void KivSOSI::displayAs(std::ostream& os, const char* className) const {
  kiv_detail::displayHeading(os, className, this);
  kiv_detail::displayFieldLabel(os, "_varArray");
  KivPrintArray(os, KivExtractableArray(vars_.get()));
  os << "\n";
  kiv_detail::displayFieldLabel(os, "_valArray");
  KivPrintArray(os, KivNumArray(weights_.get()));
  os << "\n";
}

void KivSOSI::copyArrays(KivEnvI* env, KivOwned<KivArrayI>& vars, KivOwned<KivArrayI>& weights) const {
  // The variables must be translated into the target environment one by one, while the weights are
  // numbers and a plain array copy is enough. Both results end up owned by the caller's holders.
  KivExtractableArray varCopy(vars_.get());
  varCopy.copy(env);
  vars.reset(varCopy.getImpl());
  KivGenAlloc* alloc = env->getAllocator();
  weights.reset(new (alloc) KivArrayI(alloc, *weights_));
}

KIV_RTTI_DEFINE(KivSOS1I, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSOS1I)

KivExtractableI* KivSOS1I::makeClone(KivEnvI* env) const { return cloneAs<KivSOS1I>(env); }

void KivSOS1I::display(std::ostream& os) const { displayAs(os, "KivSOS1I"); }

KIV_RTTI_DEFINE(KivSOS2I, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSOS2I)

KivExtractableI* KivSOS2I::makeClone(KivEnvI* env) const { return cloneAs<KivSOS2I>(env); }

void KivSOS2I::display(std::ostream& os) const { displayAs(os, "KivSOS2I"); }

// ---- difference --------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivDiffI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivDiffI)

KivExtractableI* KivDiffI::makeClone(KivEnvI* env) const {
  return KivCloneRightFirst<KivDiffI>(env, left_.get(), right_.get());
}

void KivDiffI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, left_);
  visitor->visitChild(this, right_);
  visitor->endVisit(this);
}

void KivDiffI::display(std::ostream& os) const {
  // Verbose form: an unnamed constraint with id 7 prints as "c7: KivDiff(x != y) ". The short form
  // prints just the name if there is one, and otherwise "x != y".
  if (env_->isVerboseDisplay()) {
    if (getName() != nullptr)
      os << getName();
    else
      os << "c" << id_;
    os << ": KivDiff(";
    if (left_ != nullptr) left_->display(os);
    os << " != ";
    if (right_ != nullptr) right_->display(os);
    os << ") ";
    return;
  }
  if (getName() != nullptr) {
    os << getName() << " ";
    return;
  }
  if (left_ != nullptr) left_->display(os);
  os << " != ";
  if (right_ != nullptr) right_->display(os);
}

KivNum KivDiffI::eval(KivAlgorithmI* algorithm) {
  KivNum a = left_->eval(algorithm);
  KivNum b = right_->eval(algorithm);
  // The result is a truth value, 1.0 when the sides differ. The comparison is exact, with no
  // tolerance, so 2.0 against 2.0000001 counts as different.
  return a == b ? 0.0 : 1.0;
}

// ---- builders ----------------------------------------------------------------------------------------

namespace {

template <class Node>
KivConstraint makeSOS(const KivEnv& env, const KivNumVarArray& vars, const KivNumArray& weights, const char* name) {
  // The handles are tested before getImpl is used on them. Sizes must match as well, because the
  // arrays are paired by position: three variables with two weights are refused.
  if (env.isEmpty()) throw KivEmptyHandleException("Using empty KivEnv handle.");
  if (vars.isEmpty() || weights.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  if (vars.getSize() != weights.getSize()) throw KivWrongUsage("KivSOS: the variable and weight arrays differ in size");
  KivEnvI* e = env.getImpl();
  KivGenAlloc* alloc = e->getAllocator();
  // The node gets its own copies, so later changes to the caller's arrays do not reach it. The
  // holders keep the copies until the node exists and are released only then, so a failed
  // allocation does not leak them.
  KivOwned<KivArrayI> varCopy(new (alloc) KivArrayI(alloc, *vars.getImpl()));
  KivOwned<KivArrayI> weightCopy(new (alloc) KivArrayI(alloc, *weights.getImpl()));
  KivConstraint result(new (e) Node(e, varCopy.get(), weightCopy.get(), name));
  (void)varCopy.release();
  (void)weightCopy.release();
  return result;
}

}  // namespace

KivConstraint KivSOS1(const KivEnv& env, const KivNumVarArray& vars, const KivNumArray& weights, const char* name) {
  return makeSOS<KivSOS1I>(env, vars, weights, name);
}

KivConstraint KivSOS2(const KivEnv& env, const KivNumVarArray& vars, const KivNumArray& weights, const char* name) {
  return makeSOS<KivSOS2I>(env, vars, weights, name);
}

KivConstraint KivDiff(const KivEnv&, const KivNumExprArg& left, const KivNumExprArg& right, const char* name) {
  if (left.isEmpty() || right.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  // The environment is taken from the left operand, not from the first argument, and the right
  // operand must belong to the same one.
  KivEnvI* e = left.getImpl()->getEnv();
  if (right.getImpl()->getEnv() != e) throw KivWrongUsage("KivDiff: mixing mismatch Environments");
  return KivConstraint(new (e) KivDiffI(e, left.getImpl(), right.getImpl(), name));
}
