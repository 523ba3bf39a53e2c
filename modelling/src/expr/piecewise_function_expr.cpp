#include "kiv/piecewise_function_expr.h"

#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/operand_ref.h"

namespace {

template <class T>
T* copyOf(KivEnvI* env, T* object) {
  return object == nullptr ? nullptr : static_cast<T*>(env->getCopy(object));
}

void displayOperand(std::ostream& os, const KivExtractableI* operand) {
  if (operand != nullptr) operand->display(os);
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
  if (x_ != nullptr) x_->incrementReferenceCount();
}

KivAdvExprPiecewiseLinearI::KivAdvExprPiecewiseLinearI(KivEnvI* env, KivNumExprI* x, KivParameterI* functionObject)
    : KivAdvExprPiecewiseLinearI(env, x, static_cast<KivAdvPiecewiseFunctionExprI*>(nullptr)) {
  functionObject_ = functionObject;
}

KivAdvExprPiecewiseLinearI::~KivAdvExprPiecewiseLinearI() {
  if (x_ != nullptr) env_->releaseExpr(x_);
}

KivNum KivAdvExprPiecewiseLinearI::eval(KivAlgorithmI* algorithm) {
  if (Evaluator == nullptr) throw KivNotImplemented("KivAdvExprPiecewiseLinearI::eval(const KivAlgorithm) const");
  return Evaluator(algorithm, this);
}

KivExtractableI* KivAdvExprPiecewiseLinearI::makeClone(KivEnvI* env) const {
  KivOperandRef<KivNumExprI> x(copyOf(env, x_));
  if (function_ == nullptr && functionObject_ != nullptr)
    return new (env) KivAdvExprPiecewiseLinearI(env, x, functionObject_);
  return new (env) KivAdvExprPiecewiseLinearI(env, x, copyOf(env, function_));
}

void KivAdvExprPiecewiseLinearI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (x_ != nullptr) visitor->visitChild(this, x_);
  if (function_ != nullptr) visitor->visitChild(this, function_);
  visitor->endVisit(this);
}

void KivAdvExprPiecewiseLinearI::display(std::ostream&) const {}

// ---- the conditional choice -------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivConditionalPiecewiseFunctionExprI, KivAdvPiecewiseFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivConditionalPiecewiseFunctionExprI)

KivConditionalPiecewiseFunctionExprI::KivConditionalPiecewiseFunctionExprI(KivEnvI* env, KivNumExprI* condition,
                                                                           KivAdvPiecewiseFunctionExprI* thenFunction,
                                                                           KivAdvPiecewiseFunctionExprI* elseFunction)
    : KivAdvPiecewiseFunctionExprI(env), condition_(condition), then_(thenFunction), else_(elseFunction) {
  // Checked before the condition is counted, so that a refused object holds nothing.
  if (then_ != nullptr && else_ != nullptr && then_->isStepFunction() != else_->isStepFunction())
    throw KivWrongUsage(MixedKindsText);
  if (condition_ != nullptr) condition_->incrementReferenceCount();
}

KivConditionalPiecewiseFunctionExprI::~KivConditionalPiecewiseFunctionExprI() {
  if (condition_ != nullptr) env_->releaseExpr(condition_);
}

bool KivConditionalPiecewiseFunctionExprI::isStepFunction() const {
  return then_ != nullptr && then_->isStepFunction();
}

KivExtractableI* KivConditionalPiecewiseFunctionExprI::makeClone(KivEnvI* env) const {
  KivOperandRef<KivNumExprI> condition(copyOf(env, condition_));
  KivAdvPiecewiseFunctionExprI* thenCopy = copyOf(env, then_);
  KivAdvPiecewiseFunctionExprI* elseCopy = copyOf(env, else_);
  return new (env) KivConditionalPiecewiseFunctionExprI(env, condition, thenCopy, elseCopy);
}

void KivConditionalPiecewiseFunctionExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  if (condition_ != nullptr) visitor->visitChild(this, condition_);
  if (then_ != nullptr) visitor->visitChild(this, then_);
  if (else_ != nullptr) visitor->visitChild(this, else_);
  visitor->endVisit(this);
}

void KivConditionalPiecewiseFunctionExprI::display(std::ostream& os) const {
  displayOperand(os, condition_);
  os << " ? ";
  displayOperand(os, then_);
  os << " : ";
  displayOperand(os, else_);
}
