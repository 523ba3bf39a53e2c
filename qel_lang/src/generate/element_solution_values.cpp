// Values of scalar elements after a solve, read through a solution getter.
#include "kiv/expr.h"
#include "kiv/model_evaluator.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/message.h"
#include "kivqel/private/element.h"
#include "kivqel/private/element_table.h"
#include "kivqel/private/solution_getter_bridge.h"
#include "kivqel/private/type.h"
#include "kivqel/solution_getter.h"

namespace {

// The integer answered for a decision element that holds no object.
constexpr KivInt NoIntegerValue = -9007199254740991;

[[noreturn]] void elementSolutionNotEvaluable(const char* name, const KivQelType* type) {
  throw KivQelElementTable::ElementNotEvaluable(name, type != nullptr ? type->getName() : nullptr);
}

// Asserts that the environment has a default evaluator, as the callers use the result without a
// test of their own.
KivModelEvaluatorI* defaultEvaluator(KivEnvI* env) {
  KivModelEvaluatorI* evaluator = KivQelDefaultModelEvaluator(env);
  KIV_QEL_ASSERT(evaluator != nullptr, "src/elementtable", __LINE__);
  return evaluator;
}

}  // namespace

// Tries the cheapest source first: a constant is answered directly, a non-decision expression by
// the default evaluator, and just a decision element needs the getter.
KivInt KivQelElementTable::getIntSolutionValue(const char* name, const KivQelValue& value,
                                               KivQelSolutionGetterI* getter) {
  if (value.getKind() == KivQelValue::Integer) return value.getInt();
  // The cast drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. This differs from
  // the rounding used for integer solution maps.
  if (value.getKind() == KivQelValue::Number) return static_cast<KivInt>(value.getNum());
  auto* object = static_cast<KivIntExprI*>(value.getObject());
  if (!KivQelIsDecisionType(value.getType())) return defaultEvaluator(env_)->evaluate(object);
  if (getter == nullptr) elementSolutionNotEvaluable(name, value.getType());
  // Tested after the getter, so a missing getter is reported as an error even for an element
  // without an object.
  if (object == nullptr) return NoIntegerValue;
  if (handler_ != nullptr && handler_->getAbortState() != 0) handler_->raiseAbort();
  return getter->evalIntExpr(object);
}

// Follows the order of getIntSolutionValue, with integers widened to numbers and numbers returned
// unchanged.
KivNum KivQelElementTable::getNumSolutionValue(const char* name, const KivQelValue& value,
                                               KivQelSolutionGetterI* getter) {
  if (value.getKind() == KivQelValue::Integer) return static_cast<KivNum>(value.getInt());
  if (value.getKind() == KivQelValue::Number) return value.getNum();
  auto* object = static_cast<KivNumExprI*>(value.getObject());
  if (!KivQelIsDecisionType(value.getType())) return defaultEvaluator(env_)->evaluate(object);
  if (getter == nullptr) elementSolutionNotEvaluable(name, value.getType());
  // Looks for a pending abort before the getter is asked, so a stop takes effect between two
  // elements.
  if (handler_ != nullptr && handler_->getAbortState() != 0) handler_->raiseAbort();
  return getter->evalNumExpr(object);
}
