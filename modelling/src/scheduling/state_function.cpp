/*
 * Implements state functions and the constraints that keep a cumul function within levels over an
 * interval. A state function gets its transitions either from a distance object, with which it
 * registers as a user, or from a tuple set that it holds as an operand. Changes of the distance
 * come in through intensityChanged and go on as change notices, and a released distance ends the
 * registration. The constraints hold their operands, copy them when cloned and destroy themselves
 * when one of them is gone.
 */
#include "kiv/scheduling/state_function.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/sched_change.h"
#include "kiv/scheduling/transition_distance.h"
#include "sched_operands.h"

using namespace kiv_sched;

KIV_RTTI_DEFINE(KivStateFunctionExprI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivStateFunctionExprI)
KIV_RTTI_DEFINE(KivStateFunctionI, KivStateFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivStateFunctionI)
KIV_RTTI_DEFINE(KivExprAlwaysInI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivExprAlwaysInI)
KIV_RTTI_DEFINE(KivAlwaysInIntervalI, KivExprAlwaysInI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAlwaysInIntervalI)
KIV_RTTI_DEFINE(KivAlwaysInI, KivConstraintI)
KIV_RTTI_DEFINE(KivStateAlwaysI, KivConstraintI)

// ---- state functions --------------------------------------------------------------------------------------

KivStateFunctionExprI::~KivStateFunctionExprI() = default;

void KivStateFunctionExprI::visitSubExtractables(KivExtractableVisitor* visitor) { visitAll(this, visitor, {}); }

KivStateFunctionI::KivStateFunctionI(KivEnvI* env, KivTransitionDistanceI* distance, const char* name)
    : KivStateFunctionExprI(env, name), form_(DistanceForm) {
  // A function without a distance gets no registration, and getTransitionDistance then returns
  // null.
  if (distance == nullptr) return;
  KivSchedChange change(KivSchedChange::Other);
  notifyChange(&change);
  // The record of a form-0 function lives in its own environment: the function leaves the distance
  // also when that environment ends without destroying its objects.
  registration_ = new (env) KivParameterUserRegistration(env, distance, this, 0, &registration_);
}

// The tuple set form creates no registration, so registration_ tells whether a distance is
// attached.
KivStateFunctionI::KivStateFunctionI(KivEnvI* env, const KivTupleSetExprArg& transitions, const char* name)
    : KivStateFunctionExprI(env, name), form_(TupleSetForm), table_(transitions.getImpl()) {}

KivStateFunctionI::~KivStateFunctionI() { delete registration_; }

KivParameterUserLink* KivStateFunctionI::getUserLink() const {
  return registration_ != nullptr ? registration_->getLink() : nullptr;
}

KivTransitionDistanceI* KivStateFunctionI::getTransitionDistance() const {
  KivParameterUserLink* link = getUserLink();
  // The link stores the distance as a general parameter. The constructor registers nothing but a
  // KivTransitionDistanceI, which is what makes this cast valid.
  return link != nullptr ? static_cast<KivTransitionDistanceI*>(link->parameter) : nullptr;
}

void KivStateFunctionI::intensityChanged(KivParameterUserLink*) {
  // While the environment is ending, no notice is sent.
  if (env_->isEnding()) return;
  KivSchedChange change(KivSchedChange::Other);
  notifyChange(&change);
}

void KivStateFunctionI::intensityReleased(KivParameterUserLink*) {
  // Nothing is left to release if the function was built from a tuple set or without a distance.
  if (registration_ == nullptr) return;
  // The record has to forget its link while it still exists, so this comes before the delete.
  registration_->forgetLink();
  delete registration_;
}

bool KivStateFunctionI::hasDecisionVar() { return true; }

KivExtractableI* KivStateFunctionI::makeClone(KivEnvI* env) const {
  // The type of the second argument picks the constructor and with it the form of the copy. A
  // tuple set is copied into the target environment.
  if (form_ == TupleSetForm) return new (env) KivStateFunctionI(env, copyOf(env, table_.get()), getName());
  // The distance is handed on as it is, so the copy registers with the same object as the
  // original.
  return new (env) KivStateFunctionI(env, getTransitionDistance(), getName());
}

void KivStateFunctionI::endIfUsingMarked() {
  // The tuple set is the one operand that can be gone. A distance that goes away is dealt with in
  // intensityReleased, and the function lives on without it.
  if (form_ == TupleSetForm && isGone(table_)) env_->destroyExtractable(this, 0);
}

void KivStateFunctionI::visitSubExtractables(KivExtractableVisitor* visitor) { visitAll(this, visitor, {table_}); }

void KivStateFunctionI::display(std::ostream& os) const { displayNameOr(os, this, "KivStateFunctionI"); }

KivStateFunction::KivStateFunction(const KivEnv& env, KivTransitionDistanceI* distance, const char* name)
    : KivExtractable(nullptr) {
  KivEnvI* e = env.getImpl();
  // Checked before the object is placed in the environment, which needs a real one.
  if (e == nullptr) throw KivEmptyHandleException();
  impl_ = new (e) KivStateFunctionI(e, distance, name);
}

// ---- always-in constraints ----------------------------------------------------------------------------------

KivExprAlwaysInI::KivExprAlwaysInI(KivEnvI* env, KivCumulFunctionExprI* function, KivNumExprI* level1,
                                   KivNumExprI* level2, const char* name)
    : KivConstraintI(env, name), function_(function), level1_(level1), level2_(level2) {}

KivExprAlwaysInI::~KivExprAlwaysInI() = default;

KivNumExprI* KivExprAlwaysInI::getLevel1() const { return level1_; }

bool KivExprAlwaysInI::hasDecisionVar() { return true; }

// Kept apart from endIfUsingMarked so that a derived class can test these operands together with
// its own and destroy itself just once.
bool KivExprAlwaysInI::usesGoneOperand() const { return anyGone({function_, level1_, level2_}); }

void KivExprAlwaysInI::endIfUsingMarked() {
  if (usesGoneOperand()) env_->destroyExtractable(this, 0);
}

// Visits the operands without beginVisit and endVisit; the derived class puts those around this
// call and its own operands. The casts give the list a single element type, which the loop needs,
// and null operands such as an absent second level are skipped.
void KivExprAlwaysInI::visitSubExtractables(KivExtractableVisitor* visitor) {
  for (KivExtractableI* operand : {static_cast<KivExtractableI*>(function_), static_cast<KivExtractableI*>(level1_),
                                   static_cast<KivExtractableI*>(level2_)})
    if (operand != nullptr) visitor->visitChild(this, operand);
}

KivAlwaysInIntervalI::KivAlwaysInIntervalI(KivEnvI* env, KivCumulFunctionExprI* function, KivNumExprI* start,
                                           KivNumExprI* end, KivNumExprI* level1, KivNumExprI* level2, const char* name)
    : KivExprAlwaysInI(env, function, level1, level2, name), start_(start), end_(end) {}

// With one level the second is null, and display then writes alwaysEqual instead of alwaysIn.
KivAlwaysInIntervalI::KivAlwaysInIntervalI(KivEnvI* env, KivCumulFunctionExprI* function, KivNumExprI* start,
                                           KivNumExprI* end, KivNumExprI* level, const char* name)
    : KivAlwaysInIntervalI(env, function, start, end, level, nullptr, name) {}

KivAlwaysInIntervalI::~KivAlwaysInIntervalI() = default;

KivExtractableI* KivAlwaysInIntervalI::makeClone(KivEnvI* env) const {
  KivCumulFunctionExprI* function = copyOf(env, getFunction());
  // The copied expressions stay in holders until the new constraint has taken them as operands. An
  // absent second level goes through the same steps.
  KivOperandRef<KivNumExprI> start(copyOf(env, start_.get()));
  KivOperandRef<KivNumExprI> end(copyOf(env, end_.get()));
  KivOperandRef<KivNumExprI> level1(copyOf(env, getLevel1()));
  KivOperandRef<KivNumExprI> level2(copyOf(env, getLevel2()));
  auto* copy = new (env) KivAlwaysInIntervalI(env, function, start, end, level1, level2, getName());
  // The constructor takes no options, so they are carried over separately.
  copy->setOptions(getOptions());
  return copy;
}

void KivAlwaysInIntervalI::endIfUsingMarked() {
  // Does not call the base version, which could destroy the object before start_ and end_ are
  // looked at.
  if (usesGoneOperand() || anyGone({start_, end_})) env_->destroyExtractable(this, 0);
}

void KivAlwaysInIntervalI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  // The function and the levels are visited first, then the start and the end.
  KivExprAlwaysInI::visitSubExtractables(visitor);
  for (KivExtractableI* operand : {start_.get(), end_.get()})
    if (operand != nullptr) visitor->visitChild(this, operand);
  visitor->endVisit(this);
}

void KivAlwaysInIntervalI::display(std::ostream& os) const {
  os << "KivAlwaysInIntervalI (";
  displayNameOrId(os, this);
  // The function and the bounds are printed as addresses, while the levels are written out as
  // expressions.
  os << "):  " << (hasLevel2() ? "alwaysIn" : "alwaysEqual") << "( " << static_cast<const void*>(getFunction()) << " , "
     << static_cast<const void*>(start_.get()) << " , " << static_cast<const void*>(end_.get()) << " , ";
  if (getLevel1() != nullptr) getLevel1()->display(os);
  if (hasLevel2()) {
    os << " , ";
    getLevel2()->display(os);
  }
  os << " )\n";
}
