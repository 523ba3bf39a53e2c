/*
 * Answers the value of an expression from variable bounds alone: a variable has a value when its
 * lower and upper bounds are equal, and a linear term is summed over such variables. The KivNum
 * overload of evaluate passes integer linear terms to the KivInt overload and hands types it does
 * not handle itself to their own eval together with this evaluator. The lookup methods give
 * neutral answers such as null or false, and the extraction hooks report success without building
 * an object. Asking for an objective value throws.
 */
#include "kiv/model_evaluator.h"

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/linear_expr.h"
#include "kiv/number.h"
#include "kiv/variables.h"

KivModelEvaluatorI::KivModelEvaluatorI(KivEnvI* env) : KivAlgorithmI(env) {
  nodeHeap_.init();
  scratchHeap_.init();
}

KivModelEvaluatorI::~KivModelEvaluatorI() {
  // Tells the served object to drop its link while this evaluator still exists, so that it is not
  // left pointing at a destroyed one.
  if (served_) served_->forgetModelEvaluator();
}

KivNum KivModelEvaluatorI::evaluate(KivNumExprI* expression) {
  // Tested first so that the whole sum is done in KivInt with overflow checks; only the finished
  // total is converted to KivNum.
  if (expression->getTypeInfo() == KivIntLinTermI::GetTypeInfo())
    return static_cast<KivNum>(evaluate(static_cast<KivIntExprI*>(expression)));
  if (expression->isType(KivNumVarI::GetTypeInfo())) {
    auto* var = static_cast<KivNumVarI*>(expression);
    if (var->getLB() == var->getUB()) return var->getLB();
    throw KivWrongUsage("can not call KivModelEvaluatorI::evaluate");
  }
  if (expression->getTypeInfo() == KivNumLinTermI::GetTypeInfo()) {
    auto* lin = static_cast<KivNumLinTermI*>(expression);
    // The loop below walks plain terms only, so a linear term that also has parts is refused
    // rather than given a value that leaves them out.
    if (lin->hasParts()) throw KivWrongUsage("can not call KivModelEvaluatorI::evaluate");
    KivNum sum = 0.0;
    // With x fixed at 4 and y fixed at 0.5, 2x + 3y + 1 gives 8 + 1.5 + 1 = 10.5. With no terms
    // the result is the constant.
    for (KivTermCell* c = lin->getFirstTerm(); c; c = c->next) {
      // A zero coefficient contributes nothing, fixed variable or not.
      if (c->coefficient == 0.0) continue;
      if (c->variable->getLB() != c->variable->getUB()) throw KivWrongUsage("can not call evaluator");
      sum += c->variable->getLB() * c->coefficient;
    }
    return sum + lin->getConstant();
  }
  // Other expressions compute themselves from what this evaluator answers.
  return expression->eval(this);
}

KivInt KivModelEvaluatorI::evaluate(KivIntExprI* expression) {
  if (expression->isType(KivNumVarI::GetTypeInfo())) {
    auto* var = static_cast<KivNumVarI*>(expression);
    // An unfixed variable does not throw here. It falls through to the throw at the end, as do
    // linear terms with parts and all other types, since this overload has no fallback to eval.
    if (var->getLB() == var->getUB()) return KivClampToInt(var->getLB());
  } else if (expression->getTypeInfo() == KivIntLinTermI::GetTypeInfo()) {
    auto* lin = static_cast<KivIntLinTermI*>(expression);
    if (!lin->hasParts()) {
      KivInt sum = 0;
      for (KivTermCell* c = lin->getFirstTerm(); c; c = c->next) {
        KivNumVarI* var = c->variable;
        // A zero coefficient contributes nothing, fixed variable or not.
        if (c->coefficient == 0.0) continue;
        if (var->getLB() != var->getUB()) throw KivWrongUsage("can not call evaluator");
        // The builtin stores the result in sum and returns true when it does not fit, so an
        // overflow becomes an exception instead of a wrapped value. Values 3 and 5 with
        // coefficients 2 and -1 and constant 4 take sum through 6 and 1 to 5.
        if (__builtin_add_overflow(sum, KivClampToInt(var->getLB() * c->coefficient), &sum))
          throw KivIntExpr::KivOverflowOccurred("overflow occurred in addition");
      }
      if (__builtin_add_overflow(sum, lin->getIntConstant(), &sum))
        throw KivIntExpr::KivOverflowOccurred("overflow occurred in addition");
      return sum;
    }
  }
  throw KivWrongUsage("can not call KivModelEvaluatorI::evaluate");
}

bool KivModelEvaluatorI::hasVariableNode(KivExtractableI*) { return false; }

KivExtractableI* KivModelEvaluatorI::getValueObject(KivExtractableI*) { return nullptr; }

// The node test guards the lookup, so with the default hasVariableNode above the answer is null.
KivExtractableI* KivModelEvaluatorI::getVariableValueObject(KivExtractableI* expression) {
  return hasVariableNode(expression) ? getValueObject(expression) : nullptr;
}

KivExtractableI* KivModelEvaluatorI::getExtractedValueObject(KivExtractableI* expression, bool& plain) {
  // Set before the test, so the caller reads a defined flag even when the expression is not
  // extracted.
  plain = false;
  return isExtracted(expression) ? getVariableValueObject(expression) : nullptr;
}

const void* KivModelEvaluatorI::getValueNode(KivExtractableI*) { return nullptr; }

KivExtractableI* KivModelEvaluatorI::getNodeValueObject(const void*, KivExtractableI*, bool& answered) {
  answered = false;
  return nullptr;
}

bool KivModelEvaluatorI::hasNongroundTerm(KivExtractableI*) { return false; }

bool KivModelEvaluatorI::isBound(KivExtractableI*) { return true; }

bool KivModelEvaluatorI::hasDecisionVar(KivExtractableI* extractable) { return extractable->hasDecisionVar(); }

KivTupleI* KivModelEvaluatorI::getTupleValue(KivExtractableI*) { return nullptr; }

void KivModelEvaluatorI::installExtractors() {}

KivNumExprI* KivModelEvaluatorI::evaluateAsNumExpr(KivNumExprI*) { throw KivWrongUsage("can not call evaluator"); }

// Called for its side effect: an expression not yet extracted is extracted on the spot, and the
// null result carries no value.
KivNumExprI* KivModelEvaluatorI::evaluateExpr(KivNumExprI* expression) {
  if (!isExtracted(expression)) extractOne(expression);
  return nullptr;
}

void KivModelEvaluatorI::setSolutionGetter(KivModelEvaluatorSolutionGetterBaseI* getter) {
  // A getter must be removed before another is set; even setting the same one twice throws.
  if (getter_) throw KivWrongUsage("KivModelEvaluatorI::setSolutionGetter() getter already set");
  getter_ = getter;
}

void KivModelEvaluatorI::removeSolutionGetter(KivModelEvaluatorSolutionGetterBaseI* getter) {
  // Only the getter currently installed can be removed, so one owner cannot detach another's
  // getter by mistake.
  if (getter_ != getter) throw KivWrongUsage("KivModelEvaluatorI::removeSolutionGetter() getter mismatch");
  getter_ = nullptr;
}

bool KivModelEvaluatorI::extractImpl(KivExtractableI*, void*& object) {
  // Success with a null object means that extraction leaves nothing behind, which is why
  // removeImpl can ignore its arguments.
  object = nullptr;
  return true;
}

bool KivModelEvaluatorI::removeImpl(KivExtractableI*, void*) { return true; }

bool KivModelEvaluatorI::changeImpl(KivChange*, void*&, KivExtractableI*) { return true; }

KivNum KivModelEvaluatorI::getObjValue() { throw KivWrongUsage("can not call evaluator"); }

KivNum KivModelEvaluatorI::getValue(KivObjectiveI*) { throw KivWrongUsage("can not call evaluator"); }

KivNum KivModelEvaluatorI::getValue(KivNumVarI* var) {
  if (var->getLB() == var->getUB()) return var->getLB();
  throw KivWrongUsage("Unbound variable");
}

KivAlgorithmI* KivMakeModelEvaluator(KivEnvI* env, KivAlgorithmI*) { return new KivModelEvaluatorI(env); }
