// The operands and results of the scheduling built-ins: cumul functions, state functions and
// interval variables taken from argument values, and the object result, recorded or not.
#pragma once

#include "kiv/exception.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/sequence_var.h"
#include "kiv/scheduling/state_function.h"
#include "kivqel/private/function_calls.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/value.h"

namespace kivqel_scheduling {

inline KivQelValue& tracked(KivQelValue& result, KivQelMadrigoFactory& factory, KivExtractableI* object) {
  return KivQelObjectResult(result, factory.track(object));
}

// The value's object as an Operand; the null object or another object raises the empty-handle
// error of Operand.
template <class Operand>
Operand* operandOf(const KivQelValue& value, const char* emptyHandle) {
  if (value.getKind() == KivQelValue::Object && value.getObject() == nullptr) throw KivWrongUsage(emptyHandle);
  auto* operand = dynamic_cast<Operand*>(KivQelMadrigoFactory::objectOf(value));
  if (operand == nullptr) throw KivWrongUsage(emptyHandle);
  return operand;
}

inline KivCumulFunctionExprI* cumulOf(const KivQelValue& value) {
  return operandOf<KivCumulFunctionExprI>(value, "ASSERT FAILED: KivCumulFunctionExpr: empty handle");
}

inline KivStateFunctionExprI* stateOf(const KivQelValue& value) {
  return operandOf<KivStateFunctionExprI>(value, "ASSERT FAILED: KivStateFunctionExpr: empty handle");
}

// An interval variable or an element of an array of them chosen by an index.
inline KivIntervalExprI* intervalOf(const KivQelValue& value) {
  return operandOf<KivIntervalExprI>(value, "ASSERT FAILED: KivIntervalVar: empty handle");
}

// An interval variable or an element of an array of them chosen by an index.
inline KivIntervalExprI* intervalExprOf(const KivQelValue& value) {
  return operandOf<KivIntervalExprI>(value, "ASSERT FAILED: accessing KivIntervalVar through 0 handle");
}

// A sequence variable or an element of an array of them chosen by an index.
inline KivIntervalSequenceExprI* sequenceOf(const KivQelValue& value) {
  return operandOf<KivIntervalSequenceExprI>(value, "ASSERT FAILED: KivIntervalSequenceExpr: empty handle");
}

// Whether the value holds a cumul function expression (the class or a derived one).
inline bool isCumul(const KivQelValue& value) {
  return dynamic_cast<KivCumulFunctionExprI*>(KivQelMadrigoFactory::objectOf(value)) != nullptr;
}

}  // namespace kivqel_scheduling
