/*
 * Models three constraints over interval expressions: a precedence with a delay, a logical
 * relation between two intervals, and the presence of one interval. Each holds its operands,
 * offers them to visitors, prints them, and clones itself by copying the operands into the target
 * environment and building the new constraint on the copies. A precedence packs its type and the
 * form of its delay into one word, and cloning and display pick the delay to use by that form.
 */
#include "kiv/scheduling/precedences.h"

#include <ostream>

#include "kiv/scheduling/interval_var.h"
#include "sched_operands.h"

using namespace kiv_sched;

namespace {

// Indexed by the precedence type, so the order must match the type numbers 0 to 7 that the
// constructors let through.
const char* const PrecedenceNames[] = {"KivEndBeforeEnd",   "KivStartBeforeEnd",   "KivEndAtEnd",   "KivStartAtEnd",
                                       "KivEndBeforeStart", "KivStartBeforeStart", "KivEndAtStart", "KivStartAtStart"};
const char* const RelationWords[] = {"Implies", "ImpliesNot", "OrWith", "EquivalentTo", "OppositeOf"};

}  // namespace

// ---- precedences ----------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivPrecedenceI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivPrecedenceI)

KivPrecedenceI::KivPrecedenceI(KivEnvI* env, KivIntervalExprI* a, KivInt type, KivIntervalExprI* b, KivNumExprI* delay)
    : KivConstraintI(env), kindWord_(type & 7), a_(a), b_(b), delayExpr_(delay) {}

// The low three bits hold the type and DelayIsNumber tells which delay member is in use; a type of
// 9 is stored as 1, KivStartBeforeEnd in the name table.
KivPrecedenceI::KivPrecedenceI(KivEnvI* env, KivIntervalExprI* a, KivInt type, KivIntervalExprI* b, KivInt delay)
    : KivConstraintI(env), kindWord_((type & 7) | DelayIsNumber), a_(a), b_(b), delayValue_(delay) {}

KivPrecedenceI::~KivPrecedenceI() = default;

// Callers have to ask hasNumberDelay first, as a numeric delay has no expression to return.
KivNumExprI* KivPrecedenceI::getDelayExpr() const {
  if (hasNumberDelay()) throw KivWrongUsage("ASSERT FAILED: getDelayExpr: delay is a number.");
  return delayExpr_;
}

bool KivPrecedenceI::hasDecisionVar() { return true; }

KivExtractableI* KivPrecedenceI::makeClone(KivEnvI* env) const {
  KivIntervalExprI* a = copyOf(env, a_);
  KivIntervalExprI* b = copyOf(env, b_);
  if (hasNumberDelay()) return new (env) KivPrecedenceI(env, a, getType(), b, delayValue_);
  KivOperandRef<KivNumExprI> delay(copyOf(env, static_cast<KivNumExprI*>(delayExpr_)));
  return new (env) KivPrecedenceI(env, a, getType(), b, static_cast<KivNumExprI*>(delay));
}

void KivPrecedenceI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {a_, b_, delayExpr_});
}

// A zero numeric delay is left out: without a name of its own, a constraint of type 4 gives
// KivEndBeforeStart[a:b] for delay 0 and KivEndBeforeStart[a:b:3] for delay 3.
void KivPrecedenceI::display(std::ostream& os) const {
  displayNameOr(os, this, PrecedenceNames[getType()]);
  os << "[";
  displayOperand(os, a_);
  os << ":";
  displayOperand(os, b_);
  if (!hasNumberDelay()) {
    os << ":";
    displayOperand(os, delayExpr_);
  } else if (delayValue_ != 0) {
    os << ":" << delayValue_;
  }
  os << "]";
}

// ---- status relations -----------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivStatusRelationI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivStatusRelationI)

KivStatusRelationI::KivStatusRelationI(KivEnvI* env, std::int32_t kind, KivIntervalExprI* first,
                                       KivIntervalExprI* second, const char* name)
    : KivConstraintI(env, name), kind_(kind), first_(first), second_(second) {}

KivStatusRelationI::~KivStatusRelationI() = default;

bool KivStatusRelationI::hasDecisionVar() { return true; }

KivExtractableI* KivStatusRelationI::makeClone(KivEnvI* env) const {
  return new (env) KivStatusRelationI(env, kind_, copyOf(env, first_), copyOf(env, second_));
}

void KivStatusRelationI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {first_, second_});
}

void KivStatusRelationI::display(std::ostream& os) const {
  displayNameOr(os, this, "KivExtractable");
  os << "[";
  displayOperand(os, first_);
  // A kind outside 0 to 4 prints as a question mark instead of reading past the table.
  os << ":" << (kind_ >= 0 && kind_ < 5 ? RelationWords[kind_] : "?") << ":";
  displayOperand(os, second_);
  os << "]";
}

// ---- presence -------------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivExecuteI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivExecuteI)

KivExecuteI::KivExecuteI(KivEnvI* env, KivIntervalExprI* interval, const char* name)
    : KivConstraintI(env, name), interval_(interval) {}

KivExecuteI::~KivExecuteI() = default;

bool KivExecuteI::hasDecisionVar() { return true; }

KivExtractableI* KivExecuteI::makeClone(KivEnvI* env) const {
  return new (env) KivExecuteI(env, copyOf(env, interval_), getName());
}

void KivExecuteI::endIfUsingMarked() {
  // Destroying goes through the environment and may end this object, so nothing may follow the
  // call.
  if (anyGone({interval_})) env_->destroyExtractable(this, 0);
}

void KivExecuteI::visitSubExtractables(KivExtractableVisitor* visitor) { visitAll(this, visitor, {interval_}); }

void KivExecuteI::display(std::ostream& os) const {
  displayNameOr(os, this, "KivPresenceOf");
  os << "(";
  displayOperand(os, interval_);
  os << ")";
}
