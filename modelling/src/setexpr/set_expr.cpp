// Shared parts of the set expressions.
#include "kiv/set_expr.h"

#include <algorithm>
#include <string>

#include <ostream>
#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model_evaluator.h"

// A null class name is replaced by empty text, because building a std::string from a null pointer
// is undefined; the message then starts at "::eval".
void KivRefuseCollectionEval(const char* className) {
  std::string message = className ? className : "";
  message += "::eval : a collection expression cannot be evaluated to a number.";
  throw KivWrongUsage(message.c_str(), 1);
}

// Checks the handle before its pointer is taken, so callers can downcast and dereference the
// result without a null test of their own.
KivExtractableI* KivCheckedOperand(const KivExtractable& handle) {
  if (handle.isEmpty()) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  return handle.getImpl();
}

// The visitor sees beginVisit, then the operands in list order, then endVisit. Null operands are
// passed on to visitChild unfiltered.
void KivSetExprOperands::visit(KivExtractableVisitor* visitor, KivExtractableI* self,
                               std::initializer_list<KivExtractableI*> operands) {
  visitor->beginVisit(self);
  for (KivExtractableI* operand : operands) visitor->visitChild(self, operand);
  visitor->endVisit(self);
}

// A null environment counts as not verbose, which selects the plain notation.
bool KivSetExprOperands::apiDisplay(const KivEnvI* env) { return env && env->isVerboseDisplay(); }

// ---- displays, handle checks, evaluation by the default evaluator ---------------------------------

KivSetDisplay& KivSetDisplay::operator<<(const char* text) {
  os_ << text;
  return *this;
}

// A null operand writes nothing, so a display chain can include an absent operand without testing
// it.
KivSetDisplay& KivSetDisplay::operator<<(const KivExtractableI* operand) {
  if (operand) operand->display(os_);
  return *this;
}

void KivCheckHandle(const KivExtractable& handle, const char* message) {
  if (handle.isEmpty()) throw KivEmptyHandleException(message, 1);
}

// Compares environments by pointer identity; both operands must be non-null, since they are
// dereferenced unchecked.
void KivCheckSameEnv(const KivExtractableI* a, const KivExtractableI* b, const char* message) {
  if (a->getEnv() != b->getEnv()) throw KivWrongUsage(message);
}

namespace {

// dynamic_cast yields null both for an absent default evaluator and for one of another kind, so a
// single test covers the two cases.
KivModelEvaluatorI* defaultEvaluatorOf(KivEnvI* env, const char* className) {
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(env->getDefaultEvaluator());
  if (!evaluator) {
    std::string message = className;
    message += "::eval : no model evaluator";
    throw KivWrongUsage(message.c_str(), 1);
  }
  return evaluator;
}

}  // namespace

KivNum KivEvalIntByDefaultEvaluator(KivIntExprI* expression, const char* className) {
  return static_cast<KivNum>(defaultEvaluatorOf(expression->getEnv(), className)->evaluate(expression));
}

KivNum KivEvalNumByDefaultEvaluator(KivNumExprI* expression, const char* className) {
  return defaultEvaluatorOf(expression->getEnv(), className)->evaluate(expression);
}
