// The set-expression framework: what every set-valued or collection-operator expression class
// shares, whatever its element type. Integer and float set expressions derive from KivIntExprI and
// KivNumExprI and refuse numeric evaluation; symbol and tuple set expressions derive from
// KivAnyExprI. Every class has its own run-time type and its own three extraction hooks (empty:
// the algorithms reach the classes through their type-index tables), holds one reference on each
// expression operand, copies its operands through the environment's copy table, visits them in
// declaration order and displays itself in the language's syntax (or, while the environment's
// API-display flag is set, in the form naming the class where it has one).
#pragma once

#include <initializer_list>
#include <iosfwd>

#include "kiv/any_expr.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/expr_node.h"
#include "kiv/extractable.h"
#include "kiv/operand_ref.h"

class KivAlgorithmI;
class KivDiscreteDataCollectionI;
class KivExtractableVisitor;

// Run-time type and hooks of a set-expression class (in the class body / in one source file).
#define KIV_SET_EXPR_DECLARE(Class) \
  KIV_RTTI_DECLARE(Class)           \
  KIV_EXTRACTABLE_HOOKS_DECLARE()
#define KIV_SET_EXPR_DEFINE(Class, Base) \
  KIV_RTTI_DEFINE(Class, Base)           \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)
// The refusal of numeric evaluation of an integer or float set-expression class.
#define KIV_SET_EXPR_REFUSE_EVAL(Class) \
  KivNum Class::eval(KivAlgorithmI*) { KivRefuseCollectionEval(#Class); }

// KivWrongUsage "<class name>::eval : a collection expression cannot be evaluated to a number.".
[[noreturn]] void KivRefuseCollectionEval(const char* className);

// The implementation behind an expression handle; KivWrongUsage "ASSERT FAILED: accessing
// KivExtractable through 0 handle" for an empty handle.
KivExtractableI* KivCheckedOperand(const KivExtractable& handle);

// Visits and display modes shared by the set expressions.
class KivSetExprOperands {
public:
  // beginVisit(self), visitChild(self, operand) for each operand in order, endVisit(self).
  static void visit(KivExtractableVisitor* visitor, KivExtractableI* self,
                    std::initializer_list<KivExtractableI*> operands);
  // Whether displays write their API form (the environment's API-display flag).
  static bool apiDisplay(const KivEnvI* env);
};

// Writes a display made of literal pieces and operands (through their own display; nothing for a
// null operand).
class KivSetDisplay {
public:
  explicit KivSetDisplay(std::ostream& os) : os_(os) {}
  KivSetDisplay& operator<<(const char* text);
  KivSetDisplay& operator<<(const KivExtractableI* operand);

private:
  std::ostream& os_;
};

// Raises KivEmptyHandleException with the message when the handle is empty.
void KivCheckHandle(const KivExtractable& handle, const char* message);
// Raises KivWrongUsage with the message when the two objects belong to different environments.
void KivCheckSameEnv(const KivExtractableI* a, const KivExtractableI* b, const char* message);

// The numeric value of an expression under the environment's default model evaluator, for the
// eval of operators that have a number as value (card, ord, first, last). KivWrongUsage
// "<className>::eval : no model evaluator" when the environment has none.
KivNum KivEvalIntByDefaultEvaluator(KivIntExprI* expression, const char* className);
KivNum KivEvalNumByDefaultEvaluator(KivNumExprI* expression, const char* className);
