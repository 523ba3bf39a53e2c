/*
 * Implements objectives and the lists of criteria they may optimize. An objective holds either one
 * linear expression or one criteria object, and the operations on a single expression throw when
 * it holds criteria. The handle classes check for empty handles and forward to the implementation
 * objects, which keep counted references on the expressions they use. A change to an objective is
 * applied first and then announced with a change record, whose forwardTo tells a receiver what was
 * added or removed.
 */
#include "kiv/objective.h"

#include <ostream>

#include "kiv/algorithm.h"
#include "kiv/array_handles.h"
#include "kiv/deleter.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/operand_ref.h"
#include "kiv/owned.h"
#include "kiv/variables.h"

namespace {

const char* const kEmptyObjective = "Using empty KivObjective handle.";

// Counting references is up to the user of the array: the constructor of KivMultiCriterionExprI
// counts its elements, while the temporary array in makeClone does not.
KivArrayI* newPointerArray(KivEnvI* env) { return new (env->getAllocator()) KivArrayI(env->getAllocator(), 0, 8); }

// The caller receives one counted reference and must see that it is given back; setExpr stores it
// in the objective, whose destructor releases it.
KivNumLinTermI* takeLinTerm(KivNumExprI* expr) {
  KivNumLinTermI* term = expr->makeLinTerm();
  term->incrementReferenceCount();
  return term;
}

// Null stands for both "no environment" and "a deleter of another kind", so callers need a single
// test.
KivForwardingDeleter* forwardingDeleter(KivEnvI* env) {
  return env ? dynamic_cast<KivForwardingDeleter*>(env->getDeleter()) : nullptr;
}

}  // namespace

// ---- exception ------------------------------------------------------------------------------------

KivNotAllowedWithMultiCriterionException::KivNotAllowedWithMultiCriterionException(const char* operation)
    : KivException(operation) {}
KivNotAllowedWithMultiCriterionException::~KivNotAllowedWithMultiCriterionException() = default;
// The message is the refused operation, giving for example "KivObjective::getExpr - not allowed
// with multi-criterion models".
void KivNotAllowedWithMultiCriterionException::print(std::ostream& os) const {
  os << getMessage() << " - not allowed with multi-criterion models";
}

// ---- KivMultiCriterionExprI -----------------------------------------------------------------------

KIV_RTTI_DEFINE(KivMultiCriterionExprI, KivRttiEnvObjectI)

KivMultiCriterionExprI::KivMultiCriterionExprI(KivEnvI* env, KivArrayI* criteria, std::int32_t kind, const char* name)
    : KivRttiEnvObjectI(env), kind_(kind), name_(env->copyString(name)) {
  // Without an array criteria_ stays unset, which is not the same as an empty list: getExprArray
  // then throws, where an empty list has size 0.
  if (criteria) {
    criteria_ = newPointerArray(env);
    // The elements go into an array of this object's own, so the caller may change or delete the
    // one it passed. A null element keeps its position but is not counted, and the destructor
    // skips it in the same way.
    for (KivInt i = 0; i < criteria->getSize(); ++i) {
      auto* e = criteria->get<KivNumExprI*>(i);
      criteria_->add(static_cast<void*>(e));
      if (e) e->incrementReferenceCount();
    }
  }
}

KivMultiCriterionExprI::~KivMultiCriterionExprI() {
  env_->freeString(name_);
  name_ = nullptr;
  if (criteria_) {
    // Through this environment and without touching the criteria: one ended with the others of a
    // model (its references still held here) is only skipped.
    for (KivInt i = 0; i < criteria_->getSize(); ++i)
      if (KivNumExprI* e = criteria_->get<KivNumExprI*>(i)) env_->releaseExpr(e);
    // The array can go only after the loop, which reads the expressions from it.
    delete criteria_;
    criteria_ = nullptr;
  }
}

// The size, the single criteria and the display are read through here, so they throw as well when
// there is no array.
KivNumExprArray KivMultiCriterionExprI::getExprArray() const {
  if (!criteria_) throw KivWrongUsage("KivMultiCriterionExprI: numExprArray not initialized");
  return KivNumExprArray(criteria_);
}

KivInt KivMultiCriterionExprI::getSize() const { return getExprArray().getSize(); }

// The index is not checked here; KivObjectiveI::getCriterion tests the range before it calls this.
KivNumExprI* KivMultiCriterionExprI::getCriterion(KivInt i) const { return getExprArray()[i].getImpl(); }

// A static list without a name starts with "{MultiCriterion}, StaticLex(". A kind other than the
// two known ones leaves only the parenthesis.
void KivMultiCriterionExprI::display(std::ostream& os) const {
  os << (name_ ? name_ : "{MultiCriterion}") << ", ";
  if (kind_ == StaticLex)
    os << "StaticLex";
  else if (kind_ == DynamicLex)
    os << "DynamicLex";
  os << "(";
  KivPrintArray(os, getExprArray());
  os << ")";
}

// A shallow copy: the new object has its own array and its own references but shares the criterion
// expressions. The name is not carried over. Compare makeClone, which copies the expressions too.
KivMultiCriterionExprI* KivMultiCriterionExprI::copy(KivEnvI* env) const {
  return new (env) KivMultiCriterionExprI(env, criteria_, kind_, nullptr);
}

// A deep copy for another environment: each criterion is first copied into env, then the
// constructor counts the copies.
KivMultiCriterionExprI* KivMultiCriterionExprI::makeClone(KivEnvI* env) const {
  if (!criteria_) return new (env) KivMultiCriterionExprI(env, nullptr, kind_, nullptr);
  KivArrayI* copies = newPointerArray(env);
  for (KivInt i = 0; i < criteria_->getSize(); ++i)
    copies->add(static_cast<void*>(env->getCopy(criteria_->get<KivNumExprI*>(i))));
  auto* result = new (env) KivMultiCriterionExprI(env, copies, kind_, nullptr);
  // Only the temporary array is deleted. The copied expressions live on, held by the references
  // the result took in its constructor.
  delete copies;
  return result;
}

bool KivMultiCriterionExprI::isFlagSet() const { return false; }

// The environment must be tested before the allocation, which already uses its implementation
// object.
KivMultiCriterionExpr::KivMultiCriterionExpr(const KivEnv& env, const KivNumExprArray& criteria, std::int32_t kind,
                                             const char* name) {
  if (env.isEmpty()) throw KivWrongUsage("KivEnv: using empty handle");
  impl_ = new (env.getImpl()) KivMultiCriterionExprI(env.getImpl(), criteria.getImpl(), kind, name);
}

KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArray& criteria, const char* name) {
  return KivMultiCriterionExpr(env, criteria, KivMultiCriterionExprI::StaticLex, name);
}

KivMultiCriterionExpr KivDynamicLex(const KivEnv& env, const KivNumExprArray& criteria, const char* name) {
  return KivMultiCriterionExpr(env, criteria, KivMultiCriterionExprI::DynamicLex, name);
}

namespace {

// The list holds pointers because an initializer list cannot hold references. They point to the
// callers' parameters, which outlive this call.
KivMultiCriterionExpr staticLexOf(const KivEnv& env, std::initializer_list<const KivNumExprArg*> list) {
  if (env.isEmpty()) throw KivWrongUsage("KivEnv: using empty handle");
  // A scratch list: the criterion object counts the elements of its own array.
  KivHandleArray<KivNumExprArg> array(env, 0);
  for (const KivNumExprArg* e : list) array.add(*e);
  // The constructor copies the elements into its own array, so the scratch array is needed only
  // until the return.
  KivOwned<KivArrayI> scratch(array.getImpl());
  return KivMultiCriterionExpr(env, KivNumExprArray(scratch.get()), KivMultiCriterionExprI::StaticLex);
}

}  // namespace

// The overloads for one to four criteria keep the order of their arguments as the order of the
// criteria.
KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArg& e1) { return staticLexOf(env, {&e1}); }
KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArg& e1, const KivNumExprArg& e2) {
  return staticLexOf(env, {&e1, &e2});
}
KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArg& e1, const KivNumExprArg& e2,
                                   const KivNumExprArg& e3) {
  return staticLexOf(env, {&e1, &e2, &e3});
}
KivMultiCriterionExpr KivStaticLex(const KivEnv& env, const KivNumExprArg& e1, const KivNumExprArg& e2,
                                   const KivNumExprArg& e3, const KivNumExprArg& e4) {
  return staticLexOf(env, {&e1, &e2, &e3, &e4});
}

// ---- KivObjectiveI ----------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivObjectiveI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivObjectiveI)

KivExtractableHook KivObjectiveI::EngineExtractHook = nullptr;
// Both hooks start as null and are read at each call of engineExtractHook or engineRemoveHook, so
// one installed later also applies to objectives that already exist.
KivExtractableHook KivObjectiveI::EngineRemoveHook = nullptr;

// The linear form is made before the objective exists (as for a range): making it may end a
// temporary, and the sweep that follows would end an objective whose expression is still empty.
KivObjectiveI::KivObjectiveI(KivEnvI* env, KivNumExprI* expr, std::int32_t sense, const char* name)
    : KivObjectiveI(env, KivOperandRef<KivNumLinTermI>(expr->makeLinTerm()), sense, name) {}

// The term arrives with a reference already counted, and release hands it over to expr_. Counting
// it again here would keep the term alive after the destructor has given back its single
// reference.
KivObjectiveI::KivObjectiveI(KivEnvI* env, KivOperandRef<KivNumLinTermI>&& term, std::int32_t sense, const char* name)
    : KivExtractableI(env, name), sense_(sense), expr_(term.release()) {}

// The objective becomes the owner of criteria and deletes it in its destructor. Callers therefore
// pass a fresh copy, not the object behind a user's handle.
KivObjectiveI::KivObjectiveI(KivEnvI* env, KivMultiCriterionExprI* criteria, std::int32_t sense, const char* name)
    : KivExtractableI(env, name), sense_(sense), criteria_(criteria) {}

// The two members are given up differently: the expression is counted and may have other holders,
// so it is released, while the criteria object belongs to this objective alone and is deleted,
// except when the whole environment is ending.
KivObjectiveI::~KivObjectiveI() {
  if (expr_) env_->releaseExpr(expr_);
  expr_ = nullptr;
  if (criteria_ && !env_->isEnding()) delete criteria_;
  criteria_ = nullptr;
}

// The clone keeps the sense but not the name. For a single expression, the copy found in the
// target environment goes through the usual constructor, which makes its linear form.
KivExtractableI* KivObjectiveI::makeClone(KivEnvI* env) const {
  if (criteria_) {
    KivMultiCriterionExprI* clone = criteria_->makeClone(env);
    // The copy takes its references on the cloned expressions before the clone gives up its own.
    // Deleting the clone first would leave nothing to copy and could end those expressions.
    KivMultiCriterionExprI* copy = clone->copy(env);
    delete clone;
    return new (env) KivObjectiveI(env, copy, sense_);
  }
  return new (env) KivObjectiveI(env, static_cast<KivNumExprI*>(env->getCopy(expr_)), sense_);
}

void KivObjectiveI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (expr_) visitor->visitChild(this, expr_);
  // The array is tested here because an objective may hold a criteria object without one, and
  // getExprArray would throw in the middle of the visit.
  if (criteria_ && criteria_->getCriteriaArray())
    visitor->visitArray(this, KivExtractableArray(criteria_->getCriteriaArray()));
  visitor->endVisit(this);
}

// An objective without a name is shown by its id, as in "obj7 = (". Only the sense -1 is shown as
// Maximize; another value reads as Minimize.
void KivObjectiveI::display(std::ostream& os) const {
  if (const char* name = getName())
    os << name;
  else
    os << "obj" << id_;
  os << " = (";
  if (expr_)
    expr_->display(os);
  else if (criteria_)
    criteria_->display(os);
  os << (sense_ == -1 ? ", KivObjective, Maximize);" : ", KivObjective, Minimize);") << std::endl;
}

void* KivObjectiveI::engineExtractHook(KivAlgorithmI* algorithm, void* argument) {
  return KivCallExtractHook(EngineExtractHook, algorithm, this, argument);
}

void* KivObjectiveI::engineRemoveHook(KivAlgorithmI* algorithm, void* argument) {
  return KivCallExtractHook(EngineRemoveHook, algorithm, this, argument);
}

// With several criteria there is no single linear form to return; getCriterion works for both
// kinds of objective.
KivNumLinTermI* KivObjectiveI::getExpr() const {
  if (criteria_) throw KivNotAllowedWithMultiCriterionException("KivObjective::getExpr");
  return expr_;
}

// A single expression counts as one criterion, so a loop over the criteria needs no special case:
// getCriterion(0) then returns expr_.
KivInt KivObjectiveI::getNumberOfCriteria() const { return criteria_ ? criteria_->getSize() : 1; }

KivNumExprI* KivObjectiveI::getCriterion(KivInt i) const {
  if (i < 0 || i >= getNumberOfCriteria()) throw KivWrongUsage("KivObjectiveI: Criterion index out of range");
  return criteria_ ? criteria_->getCriterion(i) : expr_;
}

void KivObjectiveI::setExpr(KivNumExprI* expr) {
  if (criteria_) throw KivNotAllowedWithMultiCriterionException("KivObjective::setExpr");
  // Made before anything is changed, so a failure here leaves the objective as it was. The new
  // reference also precedes the release of the old one: if both are the same term, its count goes
  // from 1 to 2 and back, never to 0.
  KivNumLinTermI* term = takeLinTerm(expr);
  // The objective's reference on the previous expression, released once the change is announced
  // (also when announcing it fails).
  auto previous = KivOperandRef<KivNumLinTermI>::adopt(expr_);
  // Switched before the announcement, so whoever is notified already finds the new expression in
  // the objective.
  expr_ = term;
  KivSetObjExpr change(this, previous, term);
  notifyChange(&change);
}

void KivObjectiveI::setCoef(KivNumVarI* var, KivNum coef) {
  if (criteria_) throw KivNotAllowedWithMultiCriterionException("KivObjective::setCoef");
  // Copy on write. The objective drops its own reference to see whether others remain: a count of
  // 2 becomes 1, so the term is shared and a copy is changed instead; a count of 1 becomes 0 and
  // the term is changed in place. The plain decrement is essential, since the term is still used
  // afterwards and must not be ended at 0.
  expr_->decrementReferenceCount();
  if (expr_->getReferenceCount() > 0) expr_ = static_cast<KivNumLinTermI*>(expr_->copyForUpdate());
  // Takes the reference back, on the old term or on the copy. It comes before the test for
  // aggregates so that the count is right again if that throws.
  expr_->incrementReferenceCount();
  if (expr_->hasAggregate()) throw KivWrongUsage("You can not change the coefficient of an aggregate expression");
  expr_->expandNonLinearParts();
  // The old coefficient is kept for the change record, since the term no longer holds it after
  // this call.
  KivNum previous = expr_->setLinearCoef(var, coef);
  KivSetObjCoef change(this, var, coef, previous);
  notifyChange(&change);
}

// ---- handles --------------------------------------------------------------------------------------

KivObjective::KivObjective(const KivEnv& env, KivNum constant, std::int32_t sense, const char* name) {
  if (env.isEmpty()) throw KivEmptyHandleException();
  KivEnvI* e = env.getImpl();
  // The constant is wrapped in a linear term and then follows the same path as any other
  // expression.
  impl_ = new (e) KivObjectiveI(e, new (e) KivNumLinTermI(e, constant), sense, name);
}

KivObjective::KivObjective(const KivEnv& env, const KivNumExprArg& expr, std::int32_t sense, const char* name) {
  if (env.isEmpty()) throw KivEmptyHandleException();
  if (expr.isEmpty()) throw KivEmptyHandleException("Using empty KivNumExpr handle.");
  impl_ = new (env.getImpl()) KivObjectiveI(env.getImpl(), expr.getImpl(), sense, name);
}

KivObjective::KivObjective(const KivEnv& env, const KivMultiCriterionExpr& criteria, std::int32_t sense,
                           const char* name) {
  if (env.isEmpty() || criteria.isEmpty()) throw KivWrongUsage("Using empty handle");
  KivEnvI* e = env.getImpl();
  // The objective gets a copy it can own and delete. The caller's criteria object stays
  // independent and can serve several objectives.
  impl_ = new (e) KivObjectiveI(e, criteria.getImpl()->copy(e), sense, name);
}

std::int32_t KivObjective::getSense() const {
  if (!impl_) throw KivEmptyHandleException(kEmptyObjective);
  return getImpl()->getSense();
}

// An objective with several criteria also throws, from the implementation's getExpr.
KivNumExprArg KivObjective::getExpr() const {
  if (!impl_) throw KivEmptyHandleException(kEmptyObjective);
  return KivNumExprArg(getImpl()->getExpr());
}

void KivObjective::setExpr(const KivNumExprArg& expr) const {
  if (!impl_) throw KivEmptyHandleException(kEmptyObjective);
  if (expr.isEmpty()) throw KivEmptyHandleException("Using empty KivNumExpr handle.");
  getImpl()->setExpr(expr.getImpl());
}

void KivObjective::setCoef(const KivNumExprArg& var, KivNum coef) const {
  if (!impl_) throw KivEmptyHandleException(kEmptyObjective);
  // Tested before the variable, so that with several criteria the caller learns the real obstacle
  // even if the variable handle is empty too.
  if (getImpl()->isMultiCriterion()) throw KivNotAllowedWithMultiCriterionException("KivObjective::setCoef");
  // Only a variable has a coefficient to set. An expression of another type is reported with the
  // same exception as an empty handle, and the test makes the cast below valid.
  if (var.isEmpty() || !var.getImpl()->isType(KivNumVarI::GetTypeInfo())) throw KivEmptyHandleException();
  getImpl()->setCoef(static_cast<KivNumVarI*>(var.getImpl()), coef);
}

KivObjective KivMinimize(const KivEnv& env, const KivNumExprArg& expr, const char* name) {
  return KivObjective(env, expr, KivObjective::Minimize, name);
}

KivObjective KivMaximize(const KivEnv& env, const KivNumExprArg& expr, const char* name) {
  return KivObjective(env, expr, KivObjective::Maximize, name);
}

namespace {

KivObjective multiCriterionObjective(const KivEnv& env, const KivMultiCriterionExpr& criteria, std::int32_t sense,
                                     const char* name) {
  if (env.isEmpty() || criteria.isEmpty()) throw KivWrongUsage("Using empty handle");
  // An empty list is refused here, at KivMinimize and KivMaximize; the KivObjective constructor
  // has no such test. A criteria object without an array already throws inside getSize.
  if (criteria.getImpl()->getSize() == 0) throw KivWrongUsage("Array of criteria has size 0");
  KivEnvI* e = env.getImpl();
  return KivObjective(new (e) KivObjectiveI(e, criteria.getImpl()->copy(e), sense, name));
}

}  // namespace

KivObjective KivMinimize(const KivEnv& env, const KivMultiCriterionExpr& criteria, const char* name) {
  return multiCriterionObjective(env, criteria, KivObjective::Minimize, name);
}

KivObjective KivMaximize(const KivEnv& env, const KivMultiCriterionExpr& criteria, const char* name) {
  return multiCriterionObjective(env, criteria, KivObjective::Maximize, name);
}

// ---- change records -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSetObjCoef, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetObjCoef)
KivSetObjCoef::~KivSetObjCoef() = default;
KivExtractableI* KivSetObjCoef::getChangedExtractable() const { return objective_; }
void KivSetObjCoef::forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) {
  KivForwardingDeleter* deleter = forwardingDeleter(env);
  // Nothing is forwarded unless the environment has a forwarding deleter that tracks this variable
  // for the given context.
  if (!deleter || !deleter->isTracked(context, var_)) return;
  // Only the new coefficient decides: going from 5 to 0 reports a removal, while going from 0 to 3
  // or from 3 to 4 reports an addition.
  if (coef_ == 0.0)
    receiver->remove(context, var_);
  else
    receiver->add(context, var_);
}

KIV_RTTI_DEFINE(KivSetObjExpr, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetObjExpr)
KivSetObjExpr::~KivSetObjExpr() = default;
KivExtractableI* KivSetObjExpr::getChangedExtractable() const { return objective_; }
// Reports a full replacement, with no test for tracking. The previous expression can still be used
// here because setExpr holds its reference until the announcement is over.
void KivSetObjExpr::forwardTo(KivEnvI*, KivExtractableI* context, KivChangeReceiver* receiver) {
  receiver->remove(context, previous_);
  receiver->add(context, expr_);
}
