/*
 * Makes a conditional choice between two cumul functions, or an aggregate over a comprehension,
 * usable as one node of a cumul function tree. Both classes hand themselves whole to an atom
 * visitor with the sign they are reached with, so a walk through sums and negations ends at them
 * and enters neither branches nor body. An aggregate counts its comprehension on construction and
 * gives that count back on destruction.
 */
#include "kiv/scheduling/cumul_conditional_aggregate.h"

#include <ostream>

#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "sched_operands.h"

using namespace kiv_sched;

KIV_RTTI_DEFINE(KivConditionalCumulFunctionExprI, KivCumulFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivConditionalCumulFunctionExprI)
KIV_RTTI_DEFINE(KivAggregateCumulExprI, KivCumulFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAggregateCumulExprI)

// ---- conditionals ---------------------------------------------------------------------------------------

KivConditionalCumulFunctionExprI::KivConditionalCumulFunctionExprI(KivEnvI* env, KivNumExprI* condition,
                                                                   KivCumulFunctionExprI* thenFunction,
                                                                   KivCumulFunctionExprI* elseFunction)
    : KivConditionalFunctionExprI(env, condition, thenFunction, elseFunction) {}

KivConditionalCumulFunctionExprI::~KivConditionalCumulFunctionExprI() = default;

// False although visitAtoms reports the node itself as a leaf. The writer of sums relies on this:
// a nested sum that holds such a node is not simple and is shortened.
bool KivConditionalCumulFunctionExprI::isAtom() const { return false; }

void KivConditionalCumulFunctionExprI::visitAtoms(AtomVisitor& visitor, KivInt& sign) { visitor.visit(this, sign); }

bool KivConditionalCumulFunctionExprI::hasDecisionVar() { return true; }

// ---- aggregates -----------------------------------------------------------------------------------------

KivAggregateCumulExprI::KivAggregateCumulExprI(KivEnvI* env, KivComprehensionI* comprehension,
                                               KivCumulFunctionExprI* body, const char* name)
    : KivCumulFunctionExprI(env, name), comprehension_(comprehension), body_(body) {
  if (comprehension_ != nullptr) comprehension_->incrementReferenceCount();
}

KivAggregateCumulExprI::~KivAggregateCumulExprI() {
  // Gives back the count taken in the constructor. Both places test for null, so an aggregate
  // without a comprehension stays balanced.
  if (comprehension_ != nullptr) env_->deleteUnlessRecycled(comprehension_);
}

bool KivAggregateCumulExprI::isAtom() const { return false; }

void KivAggregateCumulExprI::visitAtoms(AtomVisitor& visitor, KivInt& sign) { visitor.visit(this, sign); }

bool KivAggregateCumulExprI::hasDecisionVar() { return true; }

KivExtractableI* KivAggregateCumulExprI::makeClone(KivEnvI* env) const {
  // Copied in a statement of its own because C++ leaves the evaluation order of arguments open;
  // this way the comprehension is copied before the body.
  auto* comprehension = copyOf(env, comprehension_);
  return new (env) KivAggregateCumulExprI(env, comprehension, copyOf(env, body_), getName());
}

void KivAggregateCumulExprI::endIfUsingMarked() {
  if (anyGone({comprehension_, body_})) env_->destroyExtractable(this, 0);
}

void KivAggregateCumulExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {comprehension_, body_});
}

void KivAggregateCumulExprI::display(std::ostream& os) const {
  os << "KivAggregateCumulExprI (";
  displayNameOrId(os, this);
  os << "):  ( " << static_cast<const void*>(comprehension_) << " , " << static_cast<const void*>(body_) << " ) \n";
}
