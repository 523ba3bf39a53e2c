/*
 * Implements the expression nodes that turn an interval into a number: its start, end, length or
 * size, a function taken at one of these, or its overlap with a second interval or a fixed range.
 * Each node keeps its interval and a fallback for the absent case, held either as a constant or as
 * an expression. eval() goes through a static Evaluator hook that each concrete class has for
 * itself. Cloning copies the expression operands into the target environment, and a node destroys
 * itself once an interval it depends on is gone.
 */
#include "kiv/scheduling/interval_exprs.h"

#include <ostream>

#include "kiv/piecewise_function_expr.h"
#include "kiv/scheduling/interval_var.h"
#include "kiv/scheduling/parameter.h"
#include "sched_operands.h"

using namespace kiv_sched;

namespace {

// Both tables are indexed by the same kind, so their orders must match: kind 2 gives KivLengthOf
// here and KivLengthEval below.
const char* const OfWords[] = {"KivStartOf", "KivEndOf", "KivLengthOf", "KivSizeOf"};
const char* const EvalWords[] = {"KivStartEval", "KivEndEval", "KivLengthEval", "KivSizeEval"};

// A kind outside 0..3 prints as "?" instead of reading past the table.
const char* wordOf(const char* const* words, KivInt kind) { return kind >= 0 && kind < 4 ? words[kind] : "?"; }

// Widens the integer result to KivNum, so that integer and numeric nodes can hand evalThroughHook
// a function of the same shape.
KivNum evaluateInt(KivModelEvaluatorI* evaluator, KivIntExprI* self) {
  return static_cast<KivNum>(evaluator->evaluate(self));
}

KivNum evaluateNum(KivModelEvaluatorI* evaluator, KivNumExprI* self) { return evaluator->evaluate(self); }

}  // namespace

// ---- times of an interval -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntervalVarExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntervalVarExprI)
KivIntervalVarExprI::EvalHook KivIntervalVarExprI::Evaluator = nullptr;

KivIntervalVarExprI::KivIntervalVarExprI(KivEnvI* env, KivIntervalExprI* interval, KivInt kind, KivNumExprI* absentExpr)
    : KivIntExprI(env), interval_(interval), kindWord_(kind), absentExpr_(absentExpr) {
  // The flag shares kindWord_ with the kind. Code that needs the plain kind, as a table or cache
  // index for example, must therefore use getKind() and not the raw word.
  if (absentExpr != nullptr) kindWord_ |= KivAbsentIsExpr;
}

KivIntervalVarExprI::KivIntervalVarExprI(KivEnvI* env, KivIntervalExprI* interval, KivInt kind, KivInt absentValue)
    : KivIntExprI(env), interval_(interval), kindWord_(kind), absentValue_(absentValue) {}

KivIntervalVarExprI::~KivIntervalVarExprI() = default;

KivNum KivIntervalVarExprI::eval(KivAlgorithmI* algorithm) {
  // Evaluator starts as null and is shared by all nodes of this class, so setting it changes how
  // each of them is evaluated.
  return evalThroughHook(Evaluator, algorithm, this,
                         "KivIntervalVarExprI::eval(const KivAlgorithm) const not implemented", &evaluateInt);
}

KivExtractableI* KivIntervalVarExprI::makeClone(KivEnvI* env) const {
  KivIntervalExprI* interval = copyOf(env, interval_);
  // The operand decides which constructor is used: with an expression the flag in kindWord_ is set
  // again by the constructor, otherwise the constant is carried over.
  if (absentExpr_ != nullptr) {
    KivOperandRef<KivNumExprI> absent(copyOf(env, static_cast<KivNumExprI*>(absentExpr_)));
    return new (env) KivIntervalVarExprI(env, interval, getKind(), absent);
  }
  return new (env) KivIntervalVarExprI(env, interval, getKind(), absentValue_);
}

// Does nothing while the interval stays. Otherwise the node goes too, since its value has no
// meaning without the interval.
void KivIntervalVarExprI::endIfUsingMarked() {
  if (!anyGone({interval_})) return;
  if (interval_->isIntervalVar()) {
    auto* var = static_cast<KivIntervalVarI*>(interval_);
    // The variable caches one expression per kind as a plain pointer. The entry must be cleared
    // before this node is destroyed, or it would dangle; the comparison keeps an entry that
    // belongs to another node of the same kind.
    if (var->getCachedExpr(getKind()) == this) var->setCachedExpr(getKind(), nullptr);
  }
  env_->destroyExtractable(this, 0);
}

void KivIntervalVarExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {interval_, absentExpr_});
}

// Prints the node's name or its kind word, then the interval and the absent value, as in
// KivStartOf[x:0].
void KivIntervalVarExprI::display(std::ostream& os) const {
  displayNameOr(os, this, wordOf(OfWords, getKind()));
  os << "[";
  displayOperand(os, interval_);
  os << ":";
  displayExprOr(os, absentExpr_, absentValue_);
  os << "]";
}

// ---- functions at a time of an interval -----------------------------------------------------------------

KIV_RTTI_DEFINE(KivIntervalVarEvalI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntervalVarEvalI)
KivIntervalVarEvalI::EvalHook KivIntervalVarEvalI::Evaluator = nullptr;

KivIntervalVarEvalI::KivIntervalVarEvalI(KivEnvI* env, KivIntervalExprI* interval, KivInt kind,
                                         KivAdvPiecewiseFunctionExprI* function, KivNumExprI* absentExpr)
    : KivNumExprI(env), interval_(interval), kindWord_(kind), absentExpr_(absentExpr), functionExpr_(function) {
  // Without an absent expression the flag stays clear and absentValue_ keeps its default.
  if (absentExpr != nullptr) kindWord_ |= KivAbsentIsExpr;
}

// The form with a function object and a constant absent value; functionExpr_ is not set here,
// which is how makeClone() recognises it.
KivIntervalVarEvalI::KivIntervalVarEvalI(KivEnvI* env, KivIntervalExprI* interval, KivInt kind, KivParameterI* function,
                                         KivNum absentValue)
    : KivNumExprI(env), interval_(interval), functionObject_(function), kindWord_(kind), absentValue_(absentValue) {}

KivIntervalVarEvalI::~KivIntervalVarEvalI() = default;

KivNum KivIntervalVarEvalI::eval(KivAlgorithmI* algorithm) {
  return evalThroughHook(Evaluator, algorithm, this,
                         "KivIntervalVarEvalI::eval(const KivAlgorithm) const not implemented", &evaluateNum);
}

// The value depends on where the interval is placed, so it counts as variable even when the
// function and the absent value are fixed.
bool KivIntervalVarEvalI::hasDecisionVar() { return true; }

KivExtractableI* KivIntervalVarEvalI::makeClone(KivEnvI* env) const {
  KivIntervalExprI* interval = copyOf(env, interval_);
  // The function expression, not the absent expression, tells the two forms apart. In the other
  // form the clone receives the same functionObject_ pointer, so both nodes use one function
  // object.
  if (functionExpr_ != nullptr) {
    KivOperandRef<KivNumExprI> absent(copyOf(env, static_cast<KivNumExprI*>(absentExpr_)));
    return new (env) KivIntervalVarEvalI(env, interval, getKind(), copyOf(env, functionExpr_), absent);
  }
  return new (env) KivIntervalVarEvalI(env, interval, getKind(), functionObject_, absentValue_);
}

void KivIntervalVarEvalI::endIfUsingMarked() {
  if (anyGone({interval_})) env_->destroyExtractable(this, 0);
}

void KivIntervalVarEvalI::visitSubExtractables(KivExtractableVisitor* visitor) {
  // Which operands are set depends on the form, so some of these pointers can be null.
  // functionObject_ is not among the visited operands.
  visitAll(this, visitor, {interval_, functionExpr_, absentExpr_});
}

void KivIntervalVarEvalI::display(std::ostream& os) const {
  displayNameOr(os, this, wordOf(EvalWords, getKind()));
  os << "[";
  displayOperand(os, interval_);
  os << ":";
  // Only a function object is printed, by name if it has one and in full otherwise; "-" fills the
  // place when there is none.
  if (functionObject_ == nullptr)
    os << "-";
  else if (functionObject_->getName() != nullptr)
    os << functionObject_->getName();
  else
    functionObject_->display(os);
  os << ":";
  displayExprOr(os, absentExpr_, absentValue_);
  os << "]";
}

// ---- overlap lengths ------------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivOverlapExprI, KivIntExprI)

KivOverlapExprI::KivOverlapExprI(KivEnvI* env, KivIntervalExprI* interval, KivNumExprI* absentExpr, KivInt absentValue)
    : KivIntExprI(env), interval_(interval), absentExpr_(absentExpr), absentValue_(absentValue) {}

KivOverlapExprI::~KivOverlapExprI() = default;

bool KivOverlapExprI::hasDecisionVar() { return true; }

// Opens the bracket that displayAbsentPart() closes, so a subclass must call both, with its own
// operand printed in between.
void KivOverlapExprI::displayHead(std::ostream& os) const {
  displayNameOr(os, this, "KivOverlapLength");
  os << "[";
  displayOperand(os, interval_);
}

void KivOverlapExprI::displayAbsentPart(std::ostream& os) const {
  if (absentExpr_ != nullptr) {
    os << ":";
    // An expression is printed whatever its value, while a constant 0 is left out: [a:b] means 0
    // when absent, and [a:b:5] means 5.
    displayOperand(os, absentExpr_);
  } else if (absentValue_ != 0) {
    os << ":" << absentValue_;
  }
  os << "]";
}

KIV_RTTI_DEFINE(KivOverlapVarExprI, KivOverlapExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivOverlapVarExprI)
KivOverlapVarExprI::EvalHook KivOverlapVarExprI::Evaluator = nullptr;

// The 0 handed to the base is the constant that remains if absentExpr is null.
KivOverlapVarExprI::KivOverlapVarExprI(KivEnvI* env, KivIntervalExprI* a, KivIntervalExprI* b, KivNumExprI* absentExpr)
    : KivOverlapExprI(env, a, absentExpr, 0), second_(b) {}

KivOverlapVarExprI::KivOverlapVarExprI(KivEnvI* env, KivIntervalExprI* a, KivIntervalExprI* b, KivInt absentValue)
    : KivOverlapExprI(env, a, nullptr, absentValue), second_(b) {}

KivOverlapVarExprI::~KivOverlapVarExprI() = default;

KivNum KivOverlapVarExprI::eval(KivAlgorithmI* algorithm) {
  return evalThroughHook(Evaluator, algorithm, this,
                         "KivOverlapVarExprI::eval(const KivAlgorithm) const not implemented", &evaluateInt);
}

KivExtractableI* KivOverlapVarExprI::makeClone(KivEnvI* env) const {
  KivIntervalExprI* a = copyOf(env, interval_);
  KivIntervalExprI* b = copyOf(env, second_);
  // As the base stores both forms, a null absentExpr_ is what marks the constant one.
  if (absentExpr_ != nullptr) {
    KivOperandRef<KivNumExprI> absent(copyOf(env, static_cast<KivNumExprI*>(absentExpr_)));
    return new (env) KivOverlapVarExprI(env, a, b, absent);
  }
  return new (env) KivOverlapVarExprI(env, a, b, absentValue_);
}

void KivOverlapVarExprI::endIfUsingMarked() {
  // The overlap needs both intervals, so losing either one ends the node.
  if (anyGone({interval_, second_})) env_->destroyExtractable(this, 0);
}

void KivOverlapVarExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {interval_, absentExpr_, second_});
}

void KivOverlapVarExprI::display(std::ostream& os) const {
  displayHead(os);
  os << ":";
  displayOperand(os, second_);
  displayAbsentPart(os);
}

KIV_RTTI_DEFINE(KivOverlapConstExprI, KivOverlapExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivOverlapConstExprI)
KivOverlapConstExprI::EvalHook KivOverlapConstExprI::Evaluator = nullptr;

KivOverlapConstExprI::KivOverlapConstExprI(KivEnvI* env, KivIntervalExprI* a, KivNumExprI* start, KivNumExprI* end,
                                           KivNumExprI* absentExpr)
    : KivOverlapExprI(env, a, absentExpr, 0), startExpr_(start), endExpr_(end) {}

KivOverlapConstExprI::KivOverlapConstExprI(KivEnvI* env, KivIntervalExprI* a, KivInt start, KivInt end,
                                           KivInt absentValue)
    : KivOverlapExprI(env, a, nullptr, absentValue), startValue_(start), endValue_(end) {}

KivOverlapConstExprI::~KivOverlapConstExprI() = default;

KivNum KivOverlapConstExprI::eval(KivAlgorithmI* algorithm) {
  return evalThroughHook(Evaluator, algorithm, this,
                         "KivOverlapConstExprI::eval(const KivAlgorithm) const not implemented", &evaluateInt);
}

KivExtractableI* KivOverlapConstExprI::makeClone(KivEnvI* env) const {
  // Built with the constants first and then given its expressions, so one path serves both
  // constructors. Wherever an expression is set, the copied constant beside it is just a leftover.
  auto* copy = new (env) KivOverlapConstExprI(env, copyOf(env, interval_), startValue_, endValue_, absentValue_);
  // For a bound or absent value held as a constant, copyOf() is handed a null pointer here and in
  // the two calls below, so it has to accept null.
  copy->absentExpr_.reset(copyOf(env, static_cast<KivNumExprI*>(absentExpr_)));
  copy->startExpr_.reset(copyOf(env, static_cast<KivNumExprI*>(startExpr_)));
  copy->endExpr_.reset(copyOf(env, static_cast<KivNumExprI*>(endExpr_)));
  return copy;
}

void KivOverlapConstExprI::endIfUsingMarked() {
  if (anyGone({interval_})) env_->destroyExtractable(this, 0);
}

void KivOverlapConstExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {interval_, absentExpr_, startExpr_, endExpr_});
}

void KivOverlapConstExprI::display(std::ostream& os) const {
  displayHead(os);
  // The range is written half open: interval a against 0 to 10 with absent value 3 prints as
  // KivOverlapLength[a:[0, 10):3].
  os << ":[";
  displayExprOr(os, startExpr_, startValue_);
  os << ", ";
  displayExprOr(os, endExpr_, endValue_);
  os << ")";
  displayAbsentPart(os);
}
