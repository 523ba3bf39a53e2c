/*
 * Expressions that stand for the dual, slack or reduced cost of another expression in a solution.
 * The shared base class holds the argument with a reference and also watches for its end, so an
 * argument destroyed earlier is not touched later. The free functions at the end build these
 * expressions from handles, in the environment of the wrapped object.
 */
#include "kiv/solution_value_expr.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"

KivSolutionValueExprI::KivSolutionValueExprI(KivEnvI* env, KivNumExprI* argument)
    : KivNumExprI(env), argument_(argument) {
  if (argument_ == nullptr) return;
  argument_->incrementReferenceCount();
  // The reference alone doesn't keep the argument alive when it is ended directly, so its end is
  // watched too.
  KivWatchEnd(argument_, this);
}

// Watching stops before the release, because releasing may end the argument and would then call
// back into an object being destroyed. A null argument has either ended already or was never
// given.
KivSolutionValueExprI::~KivSolutionValueExprI() {
  if (argument_ == nullptr) return;
  KivUnwatchEnd(env_, argument_, this);
  env_->releaseExpr(argument_);
}

// Clearing the pointer makes the destructor skip both the unwatch and the release. Other referents
// are ignored.
void KivSolutionValueExprI::referentEnded(KivExtractableI* referent) {
  if (referent == argument_) argument_ = nullptr;
}

void KivSolutionValueExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (argument_ != nullptr) visitor->visitChild(this, argument_);
  visitor->endVisit(this);
}

KivNum KivSolutionValueExprI::eval(KivAlgorithmI*) { throw KivWrongUsage("IMPLEMENT ME"); }

namespace {

// The closing text is a parameter because reducedCost ends with an extra space after its
// parenthesis, unlike dual and slack.
void displayCall(std::ostream& os, const char* name, const KivExtractableI* argument, const char* close) {
  os << name << "(";
  if (argument != nullptr) argument->display(os);
  os << close;
}

// The cast is unchecked, so T must be the type the expression was built with: KivIntExprI for dual
// and slack, KivNumExprI for reduced cost.
template <class T>
T* copiedArgument(KivEnvI* env, KivNumExprI* argument) {
  return static_cast<T*>(env->getCopy(argument));
}

const char* const EmptyHandle = "ASSERT FAILED: accessing KivExtractable through 0 handle";

}  // namespace

KIV_RTTI_DEFINE(KivDualExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivDualExprI)
KivDualExprI::~KivDualExprI() = default;
KivExtractableI* KivDualExprI::makeClone(KivEnvI* env) const {
  return new (env) KivDualExprI(env, copiedArgument<KivIntExprI>(env, argument_));
}
void KivDualExprI::display(std::ostream& os) const { displayCall(os, "dual", argument_, ")"); }

KIV_RTTI_DEFINE(KivSlackExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSlackExprI)
KivSlackExprI::~KivSlackExprI() = default;
KivExtractableI* KivSlackExprI::makeClone(KivEnvI* env) const {
  return new (env) KivSlackExprI(env, copiedArgument<KivIntExprI>(env, argument_));
}
void KivSlackExprI::display(std::ostream& os) const { displayCall(os, "slack", argument_, ")"); }

KIV_RTTI_DEFINE(KivReducedCostExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivReducedCostExprI)
KivReducedCostExprI::~KivReducedCostExprI() = default;
KivExtractableI* KivReducedCostExprI::makeClone(KivEnvI* env) const {
  return new (env) KivReducedCostExprI(env, copiedArgument<KivNumExprI>(env, argument_));
}
void KivReducedCostExprI::display(std::ostream& os) const { displayCall(os, "reducedCost", argument_, ") "); }

KivNumExprArg KivDual(const KivIntExprArg& constraint) {
  KivIntExprI* c = constraint.getImpl();
  // The handle is checked before getEnv is called on its object; the same test guards KivSlack and
  // KivReducedCost.
  if (c == nullptr) throw KivWrongUsage(EmptyHandle);
  return KivNumExprArg(new (c->getEnv()) KivDualExprI(c->getEnv(), c));
}

KivNumExprArg KivSlack(const KivIntExprArg& constraint) {
  KivIntExprI* c = constraint.getImpl();
  if (c == nullptr) throw KivWrongUsage(EmptyHandle);
  return KivNumExprArg(new (c->getEnv()) KivSlackExprI(c->getEnv(), c));
}

KivNumExprArg KivReducedCost(const KivNumExprArg& variable) {
  KivNumExprI* v = variable.getImpl();
  if (v == nullptr) throw KivWrongUsage(EmptyHandle);
  return KivNumExprArg(new (v->getEnv()) KivReducedCostExprI(v->getEnv(), v));
}
