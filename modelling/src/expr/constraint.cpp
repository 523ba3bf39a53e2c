/*
 * Implements the base behaviour of constraints, the two constant constraints and a 0..1 variable
 * tied to a constraint, with the builder functions that hand them out. A constraint is also an
 * integer expression, so it can be evaluated to a number, through the environment's default
 * evaluator or through the algorithm. The variable watches its constraint instead of assuming that
 * it lives on: it registers on construction, unregisters on destruction, and clears its pointer
 * when told that the constraint ended. Code that uses this pointer must therefore expect null. The
 * builders throw on an empty handle before they create anything.
 */
#include "kiv/constraint.h"

#include <ostream>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model_evaluator.h"

// ---- KivConstraintI -----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivConstraintI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivConstraintI)

KivExtractableHook KivConstraintI::EngineExtractHook = nullptr;
KivExtractableHook KivConstraintI::EngineRemoveHook = nullptr;

KivConstraintI::~KivConstraintI() = default;

bool KivConstraintI::isEndedByRelease() const { return false; }
void KivConstraintI::end() { KivExtractableI::end(); }

// The static hook is read at call time, so one installed later also serves constraints that
// already exist.
void* KivConstraintI::engineExtractHook(KivAlgorithmI* algorithm, void* argument) {
  return KivCallExtractHook(EngineExtractHook, algorithm, this, argument);
}

void* KivConstraintI::engineRemoveHook(KivAlgorithmI* algorithm, void* argument) {
  return KivCallExtractHook(EngineRemoveHook, algorithm, this, argument);
}

bool KivConstraintI::isConstraint() const { return true; }
void KivConstraintI::release() {}
KivConstraintI* KivConstraintI::getConstraint() { return this; }
bool KivConstraintI::isRange() const { return false; }

// An active model evaluator goes before the algorithm. Otherwise the algorithm is asked first, and
// the evaluator, though inactive, answers only when that throws a KivException. With no evaluator
// the exception goes on to the caller.
KivNum KivConstraintI::eval(KivAlgorithmI* algorithm) {
  // The cast gives null both for a missing default evaluator and for one of another type, so one
  // test covers both.
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(env_->getDefaultEvaluator());
  if (evaluator && evaluator->isActive())
    return static_cast<KivNum>(evaluator->evaluate(static_cast<KivIntExprI*>(this)));
  try {
    return algorithm->getValue(this);
  } catch (const KivException&) {
    if (!evaluator) throw;
    return static_cast<KivNum>(evaluator->evaluate(static_cast<KivIntExprI*>(this)));
  }
}

// ---- KivConstConstraintI ------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivConstConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivConstConstraintI)

KivConstConstraintI::~KivConstConstraintI() = default;

KivExtractableI* KivConstConstraintI::makeClone(KivEnvI* env) const {
  return new (env) KivConstConstraintI(env, truthValue_);
}

void KivConstConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

void KivConstConstraintI::display(std::ostream& os) const {
  os << (truthValue_ != 0 ? "TrueConstraint " : "FalseConstraint ");
}

KivNum KivConstConstraintI::eval(KivAlgorithmI*) { return static_cast<KivNum>(getTruthValue()); }

// The stored value may be any integer; readers get 0 or 1, so a stored 5 counts as 1.
KivInt KivConstConstraintI::getTruthValue() const { return truthValue_ != 0 ? 1 : 0; }

// ---- KivConstraintIndVarI -----------------------------------------------------------------------

KIV_RTTI_DEFINE(KivConstraintIndVarI, KivNumVarI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivConstraintIndVarI)

KivConstraintIndVarI::KivConstraintIndVarI(KivEnvI* env, KivExtractableI* constraint, const char* name)
    : KivNumVarI(env, env->getIntDomain(0, 1), name), constraint_(constraint) {
  KivWatchEnd(constraint_, this);
}

KivConstraintIndVarI::~KivConstraintIndVarI() { KivUnwatchEnd(env_, constraint_, this); }

void KivConstraintIndVarI::referentEnded(KivExtractableI* referent) {
  if (referent == constraint_) constraint_ = nullptr;
}

KivExtractableI* KivConstraintIndVarI::makeClone(KivEnvI* env) const {
  return new (env) KivConstraintIndVarI(env, env->getCopy(constraint_));
}

// Nothing to purge here: referentEnded already clears an ended constraint.
void KivConstraintIndVarI::endIfUsingMarked() {}

void KivConstraintIndVarI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (constraint_ != nullptr) visitor->visitChild(this, constraint_);
  visitor->endVisit(this);
}

void KivConstraintIndVarI::display(std::ostream& os) const {
  if (constraint_) constraint_->display(os);
}

// ---- handles ------------------------------------------------------------------------------------

KivConstraint KivTrueConstraint(const KivEnv& env) {
  if (env.isEmpty()) throw KivEmptyHandleException();
  return KivConstraint(new (env.getImpl()) KivConstConstraintI(env.getImpl(), 1));
}

KivConstraint KivFalseConstraint(const KivEnv& env) {
  if (env.isEmpty()) throw KivEmptyHandleException();
  return KivConstraint(new (env.getImpl()) KivConstConstraintI(env.getImpl(), 0));
}

KivIntVar KivConstraintIndVar(const KivConstraint& constraint) {
  KivConstraintI* c = constraint.getImpl();
  if (!c) throw KivEmptyHandleException();
  return KivIntVar(new (c->getEnv()) KivConstraintIndVarI(c->getEnv(), c));
}

KivConstraintArray::KivConstraintArray(const KivEnv& env, KivInt n, const KivConstraint& constraint)
    : KivExtractableArray(env, 0) {
  // The array starts with exactly one constraint; n = 0 or n = 3 throws before anything is added.
  if (n != 1) throw KivWrongUsage("KivConstraintArray::KivConstraintArray: n !=1");
  addPointer(constraint.getImpl());
}
