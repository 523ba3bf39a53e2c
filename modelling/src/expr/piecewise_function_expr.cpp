/*
 * Implements piecewise function objects, the node that applies one to an operand, and a
 * conditional that chooses between two of them. An application holds x together with either a
 * function or a parameter object, and gets its value from the static Evaluator hook.
 * KivStepwiseLinear builds an application only after the function has answered true to
 * isStepFunction. A conditional answers that question through its then-function, which is why its
 * constructor first compares the kinds of both branches.
 */
#include "kiv/piecewise_function_expr.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/operand_ref.h"

namespace {

template <class T>
T* piecewiseFunctionCopyOf(KivEnvI* env, T* object) {
  // An absent object stays absent in the copy, so callers can pass optional members without
  // testing them first.
  return object == nullptr ? nullptr : static_cast<T*>(env->getCopy(object));
}

}  // namespace

// ---- the root -------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivAdvPiecewiseFunctionExprI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvPiecewiseFunctionExprI)

KivAdvPiecewiseFunctionExprI::KivAdvPiecewiseFunctionExprI(KivEnvI* env, const char* name)
    : KivExtractableI(env, name) {}

KivAdvPiecewiseFunctionExprI::~KivAdvPiecewiseFunctionExprI() = default;

bool KivAdvPiecewiseFunctionExprI::isStepFunction() const { return false; }

void KivAdvPiecewiseFunctionExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // The root reports no children; the begin and end calls still bracket the visit.
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

// ---- the application --------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivAdvExprPiecewiseLinearI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvExprPiecewiseLinearI)

KivAdvExprPiecewiseLinearI::EvalHook KivAdvExprPiecewiseLinearI::Evaluator = nullptr;

KivAdvExprPiecewiseLinearI::KivAdvExprPiecewiseLinearI(KivEnvI* env, KivNumExprI* x,
                                                       KivAdvPiecewiseFunctionExprI* function)
    : KivNumExprI(env), x_(x), function_(function) {
  // Only x is counted here; the function is stored without taking a reference, and the destructor
  // accordingly releases x alone.
  if (x_ != nullptr) x_->incrementReferenceCount();
}

// Delegates with a null function, so neither constructor sets both function_ and functionObject_.
// The cast is needed to choose the overload, because a bare nullptr would fit both pointer types.
KivAdvExprPiecewiseLinearI::KivAdvExprPiecewiseLinearI(KivEnvI* env, KivNumExprI* x, KivParameterI* functionObject)
    : KivAdvExprPiecewiseLinearI(env, x, static_cast<KivAdvPiecewiseFunctionExprI*>(nullptr)) {
  functionObject_ = functionObject;
}

KivAdvExprPiecewiseLinearI::~KivAdvExprPiecewiseLinearI() {
  if (x_ != nullptr) env_->releaseExpr(x_);
}

KivNum KivAdvExprPiecewiseLinearI::eval(KivAlgorithmI* algorithm) {
  // The hook is static, so one assignment serves all applications; until it is set, evaluation
  // throws.
  if (Evaluator == nullptr) throw KivNotImplemented("KivAdvExprPiecewiseLinearI::eval(const KivAlgorithm) const");
  return Evaluator(algorithm, this);
}

KivExtractableI* KivAdvExprPiecewiseLinearI::makeClone(KivEnvI* env) const {
  // The reference holds the copied operand while the function is copied and the node is built; the
  // node then counts its own reference in its constructor.
  KivOperandRef<KivNumExprI> x(piecewiseFunctionCopyOf(env, x_));
  // A parameter object is handed to the clone as it is, whereas a function object is copied into
  // the target environment.
  if (function_ == nullptr && functionObject_ != nullptr)
    return new (env) KivAdvExprPiecewiseLinearI(env, x, functionObject_);
  return new (env) KivAdvExprPiecewiseLinearI(env, x, piecewiseFunctionCopyOf(env, function_));
}

void KivAdvExprPiecewiseLinearI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  // An application built on a parameter object reports x as its only child, since functionObject_
  // is not visited.
  if (x_ != nullptr) visitor->visitChild(this, x_);
  if (function_ != nullptr) visitor->visitChild(this, function_);
  visitor->endVisit(this);
}

void KivAdvExprPiecewiseLinearI::display(std::ostream&) const {}

// ---- the conditional choice -------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivConditionalPiecewiseFunctionExprI, KivAdvPiecewiseFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivConditionalPiecewiseFunctionExprI)

namespace {
// The then-function, once both functions are known to be of one kind.
KivAdvPiecewiseFunctionExprI* checkedKinds(KivAdvPiecewiseFunctionExprI* thenFunction,
                                           KivAdvPiecewiseFunctionExprI* elseFunction) {
  // Kinds are compared only when both branches are present; a null branch passes this check.
  if (thenFunction != nullptr && elseFunction != nullptr &&
      thenFunction->isStepFunction() != elseFunction->isStepFunction())
    throw KivWrongUsage(KivConditionalPiecewiseFunctionExprI::MixedKindsText);
  return thenFunction;
}
}  // namespace

// Checked before the condition is counted, so that a refused object holds nothing.
KivConditionalPiecewiseFunctionExprI::KivConditionalPiecewiseFunctionExprI(KivEnvI* env, KivNumExprI* condition,
                                                                           KivAdvPiecewiseFunctionExprI* thenFunction,
                                                                           KivAdvPiecewiseFunctionExprI* elseFunction)
    : KivConditionalFunctionExprI(env, condition, checkedKinds(thenFunction, elseFunction), elseFunction) {}

KivConditionalPiecewiseFunctionExprI::~KivConditionalPiecewiseFunctionExprI() = default;

bool KivConditionalPiecewiseFunctionExprI::isStepFunction() const {
  // The constructor has refused mixed kinds, so the then-function can speak for both branches.
  // Without a then-function the answer is false.
  return getThen() != nullptr && getThen()->isStepFunction();
}

// ---- a step function applied to an expression -----------------------------------------------------

KivNumExprArg KivStepwiseLinear(const KivNumExprArg& x, KivAdvPiecewiseFunctionExprI* function) {
  if (x.getImpl() == nullptr) throw KivEmptyHandleException("KivStepwiseLinear: using empty expression handle.");
  // A missing function and one of the wrong kind give the same error, and both are refused before
  // a node is allocated.
  if (function == nullptr || !function->isStepFunction())
    throw KivWrongUsage("KivStepwiseLinear needs a step function!");
  KivNumExprI* expression = static_cast<KivNumExprI*>(x.getImpl());
  return KivNumExprArg(new (expression->getEnv())
                           KivAdvExprPiecewiseLinearI(expression->getEnv(), expression, function));
}
