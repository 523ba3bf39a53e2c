/*
 * Implements decision variables, the domain record behind each one, and the handles and arrays
 * through which they are created. A variable's record may be missing, private to it or shared with
 * others. Before a bound is written, a shared record is swapped for another from the environment
 * or copied, so other variables keep theirs; a private one is changed in place and released when
 * replaced or when its variable is destroyed. The public setters update the record first and then
 * pass a change record to notifyChange, while the array form updates all its variables and
 * broadcasts a single record. Handle methods reject an empty handle before they forward to the
 * implementation.
 */
#include "kiv/variables.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "env/env_pools.h"
#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/model_evaluator.h"
#include "kiv/number.h"

namespace {

// Rounds inward: 0.5..3.7 becomes 1..3. Bounds with no integer between them come out crossed, as
// 0.2..0.8 gives 1..0, and are passed on like that.
KivVarDomainI* intDomainFor(KivEnvI* env, KivNum lb, KivNum ub) {
  return env->getIntDomain(KivClampToInt(std::ceil(lb)), KivClampToInt(std::floor(ub)));
}

KivInt truncInt(KivNum v) { return KivClampToInt(v); }

// Lets the handle methods below chain a call directly: an empty handle ends in
// KivEmptyHandleException instead of a null dereference.
KivNumVarI* checkedVar(KivNumVarI* impl) {
  if (!impl) throw KivEmptyHandleException();
  return impl;
}

}  // namespace

// ---- KivNumVarI ---------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivNumVarI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumVarI)

KivNumVarI::KivNumVarI(KivEnvI* env, KivNum lb, KivNum ub, KivInt type, const char* name) : KivIntExprI(env, name) {
  if (type == KivVarTypeInt) {
    domain_ = intDomainFor(env, lb, ub);
  } else if (type == KivVarTypeBool) {
    // A lower bound within 0..1 is truncated, so 0.5 gives 0; values outside are pulled to the
    // nearer end.
    KivInt b = lb < 0 ? 0 : (lb > 1 ? 1 : truncInt(lb));
    // A positive upper bound admits the value 1, however small: 0.5 gives 1 here, while the array
    // element constructor truncates first and gets 0.
    KivInt c = ub < 0 ? 0 : (ub > 0 ? 1 : 0);
    domain_ = env->getIntDomain(b, c);
  } else {
    domain_ = env->getNumDomain(lb, ub);
  }
}

// Uses the given record as it stands. A private record belongs to this variable from here on,
// because the destructor releases it, so it must not be handed to a second one. Null is accepted
// and leaves the variable without a domain.
KivNumVarI::KivNumVarI(KivEnvI* env, KivVarDomainI* domain, const char* name)
    : KivIntExprI(env, name), domain_(domain) {}

KivNumVarI::KivNumVarI(ArrayElementTag, KivEnvI* env, KivInt type, KivNum lb, KivNum ub, const char* name)
    : KivIntExprI(env, name) {
  if (type == KivVarTypeInt) {
    domain_ = intDomainFor(env, lb, ub);
  } else if (type == KivVarTypeBool) {
    KivInt b = truncInt(lb);
    if (b < 0) b = 0;
    if (b > 1) b = 1;
    KivInt c = truncInt(ub) > 0 ? 1 : 0;
    domain_ = env->getIntDomain(b, c);
  } else {
    domain_ = env->getNumDomain(lb, ub);
  }
}

// The variables made all point to the one record, so with more than one of them it has to be a
// shared record: each destructor releases a record that is not shared, and a private one would be
// released repeatedly.
void KivNumVarI::MakeShared(KivEnvI* env, KivVarDomainI* domain, KivNumVarI** made, KivInt count) {
  if (count <= 0) return;
  // Cleared before anything can throw, so that after a failure partway the caller finds null in
  // the slots not yet filled.
  std::fill_n(made, count, nullptr);
  if (env == nullptr) throw KivEmptyHandleException("Using empty handle.");
  // The cells come straight from their pool and the identities from the table when nothing else
  // takes part: no thread or disabled check, no local environment, class index or deleter.
  KivEnvSizePool* pool = KivEnvPools::plainIdentities(env) ? KivEnvPools::plainPool(env, sizeof(KivNumVarI)) : nullptr;
  // Without a plain pool each variable takes the ordinary allocation and constructor, which handle
  // whatever the short path leaves out.
  if (pool == nullptr) {
    for (KivInt k = 0; k < count; ++k) made[k] = new (env) KivNumVarI(env, domain, nullptr);
    return;
  }
  KivEnvIdTable* ids = env->ids;
  for (KivInt k = 0; k < count; ++k) {
    // (A failure leaves the cell with the environment until it ends, as a failed constructor does.)
    auto* variable = ::new (KivEnvPools::popCell(pool, env)) KivNumVarI(env, domain, UnregisteredTag{});
    // The constructor with the unregistered tag is followed by an explicit id, taken from the
    // table once the object exists. The slot is filled last, so the caller is not given a variable
    // without its id.
    variable->setId(ids->newId(variable));
    made[k] = variable;
  }
}

// A shared record is left alone, since other variables may still point to it.
KivNumVarI::~KivNumVarI() {
  if (domain_ && !domain_->isShared()) domain_->release(env_);
  domain_ = nullptr;
}

// The clone gets its own copy of the domain, allocated in the target environment, so later bound
// changes on either variable do not reach the other.
KivExtractableI* KivNumVarI::makeClone(KivEnvI* env) const {
  return new (env) KivNumVarI(env, domain_ ? domain_->copy(env) : nullptr, getName());
}

// A variable is a leaf: there is nothing to visit between the two calls.
void KivNumVarI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

bool KivNumVarI::isEndedByRelease() const { return false; }
void KivNumVarI::end() { KivExtractableI::end(); }
bool KivNumVarI::isGround() { return true; }
bool KivNumVarI::hasDecisionVar() { return true; }
bool KivNumVarI::isNumExpr() const { return true; }
bool KivNumVarI::isDecisionVar() const { return true; }
// Does nothing, in line with isEndedByRelease answering false: letting go of a variable does not
// end it, that takes a call of end().
void KivNumVarI::release() {}

// The variable alone as a linear term, with coefficient 1.
KivNumLinTermI* KivNumVarI::makeLinTerm() { return new (env_) KivNumLinTermI(env_->newTermCell(this, 1.0)); }

KivIntLinTermI* KivNumVarI::makeIntLinTerm() { return new (env_) KivIntLinTermI(env_->newTermCell(this, 1.0)); }

// A variable without a domain counts as floating point, matching getType.
bool KivNumVarI::isIntegerValued() const { return domain_ != nullptr && domain_->getType() != KivVarTypeFloat; }

// Asks the algorithm first. If that throws anything, the environment's default evaluator gets a
// try, provided it is a KivModelEvaluatorI with a solution getter.
KivNum KivNumVarI::eval(KivAlgorithmI* algorithm) {
  try {
    return algorithm->getValue(this);
  } catch (...) {
    auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(env_->getDefaultEvaluator());
    if (evaluator && evaluator->hasSolutionGetter())
      return static_cast<KivNum>(evaluator->evaluate(static_cast<KivIntExprI*>(this)));
    // Rethrows the algorithm's own exception, so the caller sees the original reason.
    throw;
  }
}

// The comparison with the old record matters: releasing it when the same one is passed in would
// leave domain_ pointing to freed memory.
void KivNumVarI::replaceDomain(KivVarDomainI* domain) {
  if (domain_ && domain_ != domain && !domain_->isShared()) domain_->release(env_);
  domain_ = domain;
}

void KivNumVarI::setLB(KivNum v) {
  if (!domain_) {
    // Keeps the implied upper bound of a missing domain, infinity.
    domain_ = env_->getNumDomain(v, KivInfinity);
  } else if (domain_->isBoolDomain()) {
    // A bound other than 0 or 1 does not fit a Boolean domain, so the variable moves to an integer
    // one: setLB(-2) on 0..1 gives -2..1. The other bound is read as an argument, before
    // replaceDomain can release the old record.
    KivInt l = KivClampToInt(std::ceil(v));
    if (l != 0 && l != 1)
      replaceDomain(env_->getIntDomain(l, domain_->getIntUB()));
    else if (domain_->isShared())
      replaceDomain(env_->getIntDomain(l, domain_->getIntUB()));
    else
      domain_->setLB(v);
  } else if (domain_->isShared()) {
    // The shared record is not written to; a record with the new bound is requested from the
    // environment. For integers the bound is rounded up first, so 2.3 asks for 3.
    if (domain_->isIntDomain())
      replaceDomain(env_->getIntDomain(KivClampToInt(std::ceil(v)), domain_->getIntUB()));
    else
      replaceDomain(env_->getNumDomain(v, domain_->getUB()));
  } else {
    // A private floating point record with listed values throws here, in which case no change is
    // announced.
    domain_->setLB(v);
  }
  // Carries v as the caller gave it, not as stored: setLB(2.3) on an integer variable reports 2.3
  // while the domain holds 3. It is sent after the update, so a listener that reads the variable
  // finds the new bound.
  KivSetNumVarBounds change(this, v, domain_ ? domain_->getUB() : KivInfinity);
  notifyChange(&change);
}

// Mirrors setLB with rounding downward: 3.7 on a shared integer domain asks for 3. A missing
// domain supplies 0 as the lower bound.
void KivNumVarI::setUB(KivNum v) {
  if (!domain_) {
    domain_ = env_->getNumDomain(0.0, v);
  } else if (domain_->isBoolDomain()) {
    KivInt u = KivClampToInt(std::floor(v));
    if (u != 0 && u != 1)
      replaceDomain(env_->getIntDomain(domain_->getIntLB(), u));
    else if (domain_->isShared())
      replaceDomain(env_->getIntDomain(domain_->getIntLB(), u));
    else
      domain_->setUB(v);
  } else if (domain_->isShared()) {
    if (domain_->isIntDomain())
      replaceDomain(env_->getIntDomain(domain_->getIntLB(), KivClampToInt(std::floor(v))));
    else
      replaceDomain(env_->getNumDomain(domain_->getLB(), v));
  } else {
    domain_->setUB(v);
  }
  KivSetNumVarBounds change(this, domain_ ? domain_->getLB() : 0.0, v);
  notifyChange(&change);
}

// Changes the bounds without announcing it; the caller has to send the change record, as setBounds
// and KivNumVarArray::setBounds do.
void KivNumVarI::setBoundsInternal(KivNum lb, KivNum ub) {
  if (domain_) {
    // The copy is private to this variable, which allows the two writes below.
    if (domain_->isShared()) domain_ = domain_->copy(env_);
    domain_->setLB(lb);
    domain_->setUB(ub);
  } else {
    domain_ = env_->getNumDomain(lb, ub);
  }
}

// Both bounds travel in one record, so listeners are notified once rather than once per bound.
void KivNumVarI::setBounds(KivNum lb, KivNum ub) {
  setBoundsInternal(lb, ub);
  KivSetNumVarBounds change(this, lb, ub);
  notifyChange(&change);
}

// These four getters define what a missing domain means: floating point, 0 to infinity, no listed
// values.
KivNum KivNumVarI::getLB() const { return domain_ ? domain_->getLB() : 0.0; }
KivNum KivNumVarI::getUB() const { return domain_ ? domain_->getUB() : KivInfinity; }
KivInt KivNumVarI::getType() const { return domain_ ? domain_->getType() : KivVarTypeFloat; }
bool KivNumVarI::isEnumerated() const { return domain_ ? domain_->hasValues() : false; }

// An unnamed variable is shown by kind and id. The float test comes before the one for attached
// data, so only a non-float variable can appear as KivAnyVar; Boolean ones fall under KivIntVar.
void KivNumVarI::displayVar(std::ostream& os) const {
  const char* name = getName();
  if (domain_) {
    if (name)
      os << name;
    else if (domain_->getType() == KivVarTypeFloat)
      os << "KivNumVar(" << id_ << ")";
    else if (domain_->getAnyData())
      os << "KivAnyVar(" << id_ << ")";
    else
      os << "KivIntVar(" << id_ << ")";
    domain_->display(os);
    return;
  }
  if (name)
    os << name << "[0 .. ";
  else
    os << "KivNumVar(" << id_ << ")[0 .. ";
  os << KivInfinity << "] ";
}

void KivNumVarI::displayDomain(std::ostream& os) const {
  if (domain_) domain_->display(os);
}

void KivNumVarI::display(std::ostream& os) const { displayVar(os); }

// ---- KivSemiContVarI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSemiContVarI, KivNumVarI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSemiContVarI)

KivSemiContVarI::KivSemiContVarI(KivEnvI* env, KivNum threshold, KivNum ub, KivInt type, const char* name)
    : KivNumVarI(ArrayElementTag{}, env, type, 0.0, ub, name), threshold_(threshold) {}

KivSemiContVarI::~KivSemiContVarI() = default;

KivExtractableI* KivSemiContVarI::makeClone(KivEnvI* env) const {
  // The 0..0 float range only satisfies the constructor; type and bounds come from the copied
  // record that replaces it below.
  auto* clone = new (env) KivSemiContVarI(env, threshold_, 0.0, KivVarTypeFloat, getName());
  // The clone's own record is a private copy of this one.
  if (clone->domain_ && !clone->domain_->isShared()) clone->domain_->release(env);
  clone->domain_ = domain_ ? domain_->copy(env) : nullptr;
  return clone;
}

void KivSemiContVarI::display(std::ostream& os) const {
  os << "KivSemiContI"
     << " (";
  if (const char* name = getName())
    os << name;
  else
    os << id_;
  os << ")" << std::endl;
  displayVar(os);
  os << "  "
     << "_threshold"
     << " " << threshold_ << std::endl;
}

// ---- KivSetNumVarBounds -------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivSetNumVarBounds, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivSetNumVarBounds)
KivSetNumVarBounds::~KivSetNumVarBounds() = default;
// Bound changes involve no adding or removing, so nothing is passed to the receiver.
void KivSetNumVarBounds::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

// Only the threshold changes; the domain stays as it is, and the new value is not compared with
// the upper bound.
void KivSemiContVarI::setThreshold(KivNum threshold) {
  threshold_ = threshold;
  KivNumVarChangeB change(this, threshold);
  notifyChange(&change);
}

KIV_RTTI_DEFINE(KivNumVarChangeA, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivNumVarChangeA)
KivNumVarChangeA::~KivNumVarChangeA() = default;
void KivNumVarChangeA::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

KIV_RTTI_DEFINE(KivNumVarChangeB, KivChange)
KIV_CHANGE_HOOK_DEFINE(KivNumVarChangeB)
KivNumVarChangeB::~KivNumVarChangeB() = default;
void KivNumVarChangeB::forwardTo(KivEnvI*, KivExtractableI*, KivChangeReceiver*) {}

void KivNumVarArray::setBounds(const KivNumArray& lbs, const KivNumArray& ubs) const {
  if (isEmpty() || lbs.isEmpty() || ubs.isEmpty()) throw KivEmptyHandleException("Using empty handle.");
  // Sizes are compared before the loop, so a mismatch leaves every variable untouched.
  if (lbs.getSize() != getSize() || ubs.getSize() != getSize()) throw KivWrongUsage("arrays of different sizes");
  // The internal setter is used because the public one would notify once for each element; the
  // broadcast below covers them all.
  for (KivInt i = 0; i < getSize(); ++i) (*this)[i].getImpl()->setBoundsInternal(lbs[i], ubs[i]);
  KivNumVarChangeA change(*this, lbs, ubs);
  // The array handle holds no environment of its own here, so it is found through the array's
  // memory manager.
  KivEnvOfAllocator(getImpl()->getMemoryManagerImpl())->broadcastChange(&change);
}

// ---- handles ------------------------------------------------------------------------------------

KivNumVar::KivNumVar(const KivEnv& env, KivNum lb, KivNum ub, const char* name)
    : KivNumExprArg(new (env.getImpl()) KivNumVarI(env.getImpl(), lb, ub, KivVarTypeFloat, name)) {}

KivNumVar::KivNumVar(const KivEnv& env, KivNum lb, KivNum ub, KivInt type, const char* name)
    : KivNumExprArg(new (env.getImpl()) KivNumVarI(env.getImpl(), lb, ub, type, name)) {}

KivNum KivNumVar::getLB() const { return checkedVar(getImpl())->getLB(); }
KivNum KivNumVar::getUB() const { return checkedVar(getImpl())->getUB(); }
KivInt KivNumVar::getType() const {
  if (!getImpl()) throw KivEmptyHandleException("Using empty handle KivNumVar::getType");
  return getImpl()->getType();
}
void KivNumVar::setLB(KivNum v) const { checkedVar(getImpl())->setLB(v); }
void KivNumVar::setUB(KivNum v) const { checkedVar(getImpl())->setUB(v); }
void KivNumVar::setBounds(KivNum lb, KivNum ub) const { checkedVar(getImpl())->setBounds(lb, ub); }

KivIntVar::KivIntVar(const KivEnv& env, KivNum min, KivNum max, const char* name)
    : KivIntExprArg(new (env.getImpl()) KivNumVarI(env.getImpl(), min, max, KivVarTypeInt, name)) {}

KivInt KivIntVar::getLB() const {
  KivVarDomainI* d = checkedVar(getImpl())->getDomain();
  return d ? KivClampToInt(d->getLB()) : 0;
}
KivInt KivIntVar::getUB() const {
  KivVarDomainI* d = checkedVar(getImpl())->getDomain();
  // Infinity has no integer form, so an unbounded variable reports the clamping limit instead.
  return KivClampToInt(d ? d->getUB() : KivInfinity);
}
KivInt KivIntVar::getType() const {
  if (!getImpl()) throw KivEmptyHandleException("Using empty handle KivNumVar::getType");
  return getImpl()->getType();
}
KivIntArray KivIntVar::getValues() const {
  KivVarDomainI* d = checkedVar(getImpl())->getDomain();
  // Without a domain the result is an empty handle, which callers must test before use.
  return KivIntArray(d ? d->getIntValues() : nullptr);
}
void KivIntVar::setLB(KivNum v) const { checkedVar(getImpl())->setLB(v); }
void KivIntVar::setUB(KivNum v) const { checkedVar(getImpl())->setUB(v); }

// Takes the environment's 0..1 record directly, with no rounding of bounds.
KivBoolVar::KivBoolVar(const KivEnv& env, const char* name)
    : KivIntVar(new (env.getImpl()) KivNumVarI(env.getImpl(), env.getImpl()->getIntDomain(0, 1), name)) {}

// A count of zero or less gives an array with no elements.
KivNumVarArray::KivNumVarArray(const KivEnv& env, KivInt n, KivNum lb, KivNum ub) : KivExtractableArray(env, 0) {
  for (KivInt i = 0; i < n; ++i) addPointer(KivNumVar(env, lb, ub).getImpl());
}

KivNumVarArray::KivNumVarArray(const KivEnv& env, const KivNumArray& lbs, KivNum ub, KivInt type)
    : KivNumVarArray(KivMakeNumVarArray(env, lbs, ub, type)) {}

KivIntVarArray::KivIntVarArray(const KivEnv& env, KivInt n, KivInt min, KivInt max) : KivExtractableArray(env, 0) {
  for (KivInt i = 0; i < n; ++i)
    addPointer(KivIntVar(env, static_cast<KivNum>(min), static_cast<KivNum>(max)).getImpl());
}

KivBoolVarArray::KivBoolVarArray(const KivEnv& env, KivInt n) : KivIntVarArray(env, n) {}

// Makes one variable per lower bound, all with the same upper bound and type.
KivNumVarArray KivMakeNumVarArray(const KivEnv& env, const KivNumArray& lbs, KivNum ub, KivInt type) {
  if (lbs.isEmpty()) throw KivEmptyHandleException();
  KivNumVarArray result(KivExtractableArray(env, 0).getImpl());
  KivEnvI* envI = env.getImpl();
  for (KivInt i = 0; i < lbs.getSize(); ++i) {
    auto* var = new (envI) KivNumVarI(KivNumVarI::ArrayElementTag{}, envI, type, lbs[i], ub);
    // The node is created here without a variable handle around it, so its reference is counted by
    // hand.
    var->incrementReferenceCount();
    result.addPointer(var);
  }
  return result;
}

// The threshold is kept beside the domain, which runs from 0 to ub; the result is an ordinary
// KivNumVar handle.
KivNumVar KivSemiContVar(const KivEnv& env, KivNum threshold, KivNum ub, KivInt type, const char* name) {
  return KivNumVar(new (env.getImpl()) KivSemiContVarI(env.getImpl(), threshold, ub, type, name));
}
