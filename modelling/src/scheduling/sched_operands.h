// What the scheduling expressions and constraints share: operand display, copies, the test of a
// gone operand, the end sweep over a list of operands and evaluation through a class-wide hook.
#pragma once

#include <exception>
#include <initializer_list>
#include <ostream>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model_evaluator.h"

namespace kiv_sched {

// An operand by its name when it has one, else by its own display.
inline void displayOperand(std::ostream& os, const KivExtractableI* operand) {
  if (operand == nullptr) return;
  if (operand->getName() != nullptr)
    os << operand->getName();
  else
    operand->display(os);
}

// The expression (by name or display) when there is one, else the number.
template <class Number>
void displayExprOr(std::ostream& os, const KivExtractableI* expr, Number number) {
  if (expr != nullptr)
    displayOperand(os, expr);
  else
    os << number;
}

// The object's name, or the word followed by "(" id ")".
inline void displayNameOr(std::ostream& os, const KivExtractableI* self, const char* word) {
  if (self->getName() != nullptr)
    os << self->getName();
  else
    os << word << "(" << self->getId() << ")";
}

// The object's name, or its id.
inline void displayNameOrId(std::ostream& os, const KivExtractableI* self) {
  if (self->getName() != nullptr)
    os << self->getName();
  else
    os << self->getId();
}

// The copy of an operand for the current copy operation (null stays null).
template <class T>
T* copyOf(KivEnvI* env, T* operand) {
  return operand == nullptr ? nullptr : static_cast<T*>(env->getCopy(operand));
}

// An operand without identity or marked for destruction.
inline bool isGone(const KivExtractableI* operand) { return operand != nullptr && operand->isEnded(); }

// Whether one of the listed operands is gone.
inline bool anyGone(std::initializer_list<const KivExtractableI*> operands) {
  for (const KivExtractableI* operand : operands)
    if (isGone(operand)) return true;
  return false;
}

// Visits self with each non-null operand in order.
inline void visitAll(KivExtractableI* self, KivExtractableVisitor* visitor,
                     std::initializer_list<KivExtractableI*> operands) {
  visitor->beginVisit(self);
  for (KivExtractableI* operand : operands)
    if (operand != nullptr) visitor->visitChild(self, operand);
  visitor->endVisit(self);
}

// The value through the installed hook; else, also when the hook fails, through the
// environment's model evaluator; else the first failure again, or KivNotImplemented with the
// given text.
template <class Expr, class Hook, class Evaluate>
KivNum evalThroughHook(Hook hook, KivAlgorithmI* algorithm, Expr* self, const char* notImplemented, Evaluate evaluate) {
  std::exception_ptr failure;
  if (hook != nullptr) {
    try {
      return hook(algorithm, self);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // An evaluator that knows no better asks the object itself again: that second call skips it.
  static thread_local const KivExtractableI* inEvaluator = nullptr;
  if (inEvaluator != self) {
    if (auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(self->getEnv()->getDefaultEvaluator())) {
      const KivExtractableI* outer = inEvaluator;
      inEvaluator = self;
      try {
        KivNum value = evaluate(evaluator, self);
        inEvaluator = outer;
        return value;
      } catch (...) {
        inEvaluator = outer;
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
  throw KivNotImplemented(notImplemented);
}

}  // namespace kiv_sched
