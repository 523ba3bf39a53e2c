/*
 * Builds the cumul and state function objects of a scheduling model: step and pulse atoms, heights
 * at an interval's bounds, alwaysIn conditions, and the range and alignment pairs used by state
 * conditions. The classes share one life cycle: a constructor stores the operands, makeClone
 * copies them into another environment and builds a twin, endIfUsingMarked destroys the object
 * once an operand is gone, and visitSubExtractables and display walk or print it. An operand left
 * null selects a variant, so the same null tests recur in these methods. KivMakeCumulComparison
 * turns a comparison with levels into an alwaysIn over the whole time range.
 */
#include "kiv/scheduling/adv_cumul_constraints.h"

#include <ostream>

#include "adv_support.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/linear_expr.h"
#include "kiv/scheduling/interval_var.h"

using kiv_adv::buildHolding;
using kiv_adv::countedCopy;
using kiv_adv::writeNameOrId;
using kiv_sched::anyGone;
using kiv_sched::copyOf;
using kiv_sched::visitAll;

namespace {

// Converting to const void* makes the stream print the address, whatever operator<< the pointed-to
// class may have. Displays use it to refer to an operand without printing its content.
const void* at(const void* p) { return p; }

// The expression's own display, nothing for none.
void writeDisplay(std::ostream& os, const KivExtractableI* expr) {
  if (expr != nullptr) expr->display(os);
}

// The header of the displays of this file: the class name, " (", name or id, "):  ".
void writeHeader(std::ostream& os, const KivExtractableI* self) {
  os << self->getClassName() << " (";
  writeNameOrId(os, self);
  os << "):  ";
}

}  // namespace

// ==== atoms on fixed times ========================================================================

KIV_RTTI_DEFINE(KivAdvCumulConstAtomI, KivAdvCumulAtomI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvCumulConstAtomI)

KivAdvCumulConstAtomI::KivAdvCumulConstAtomI(KivEnvI* env, KivNumExprI* start, KivNumExprI* end, KivNumExprI* height,
                                             const char* name)
    : KivAdvCumulAtomI(env, height, name), start_(start), end_(end) {}

// A single time means a step: the null end passed on here is the only thing that tells a step from
// a pulse in isPulse, isStep and display.
KivAdvCumulConstAtomI::KivAdvCumulConstAtomI(KivEnvI* env, KivNumExprI* time, KivNumExprI* height, const char* name)
    : KivAdvCumulConstAtomI(env, time, nullptr, height, name) {}

KivAdvCumulConstAtomI::~KivAdvCumulConstAtomI() = default;

bool KivAdvCumulConstAtomI::isPulse() const { return end_.get() != nullptr; }
bool KivAdvCumulConstAtomI::isStep() const { return end_.get() == nullptr; }
KivNumExprArg KivAdvCumulConstAtomI::getHeight() const { return KivNumExprArg(getHeightExpr()); }

// The copies stay in counted references until buildHolding has made the new atom from them. The
// end is copied even for a step, so the clone keeps the same kind as this atom.
KivExtractableI* KivAdvCumulConstAtomI::makeClone(KivEnvI* env) const {
  auto start = countedCopy(env, start_.get());
  auto end = countedCopy(env, end_.get());
  auto height = countedCopy(env, getHeightExpr());
  const char* name = getName();
  return buildHolding<KivAdvCumulConstAtomI>(env, start, end, height, name);
}

// The height is tested here together with the times, although the base class stores it. An atom
// must not outlive any of its operands, and for a step the list simply carries a null end.
void KivAdvCumulConstAtomI::endIfUsingMarked() {
  if (anyGone({start_.get(), end_.get(), getHeightExpr()})) env_->destroyExtractable(this, 0);
}

void KivAdvCumulConstAtomI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  KivAdvCumulAtomI::visitSubExtractables(visitor);
  // The base class visits its part first, then come the times. A step has no end, hence the null
  // test before visitChild.
  for (KivExtractableI* operand :
       {static_cast<KivExtractableI*>(start_.get()), static_cast<KivExtractableI*>(end_.get())})
    if (operand != nullptr) visitor->visitChild(this, operand);
  visitor->endVisit(this);
}

// Times appear as addresses and the height in full, so a step reads "step( time , height )" and a
// pulse "pulse( start , end , height )". With a null height the separators are still written.
void KivAdvCumulConstAtomI::display(std::ostream& os) const {
  writeHeader(os, this);
  if (isStep())
    os << "step( " << at(start_.get());
  else
    os << "pulse( " << at(start_.get()) << " , " << at(end_.get());
  os << " , ";
  writeDisplay(os, getHeightExpr());
  os << " )\n";
}

// ==== atoms on an interval ========================================================================

namespace {

// Hands the height back unchanged so that the test can sit inside the base class initializer.
// Kinds from KivStepAtStartAtom to KivStepAtEndAtom pass, both ends included; any other value
// throws.
KivNumExprI* heightOfKind(KivInt kind, KivNumExprI* height) {
  if (kind < KivStepAtStartAtom || kind > KivStepAtEndAtom)
    throw KivWrongUsage("ASSERT FAILED: KivAdvCumulVarAtomI: wrong type!");
  return height;
}

}  // namespace

KIV_RTTI_DEFINE(KivAdvCumulVarAtomI, KivAdvCumulAtomI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvCumulVarAtomI)

KivAdvCumulVarAtomI::KivAdvCumulVarAtomI(KivEnvI* env, KivInt kind, KivIntervalExprI* interval, KivNumExprI* height,
                                         KivNumExprI* maxHeight, const char* name)
    // The kind is checked before the base registers the atom and counts the height.
    : KivAdvCumulAtomI(env, heightOfKind(kind, height), name),
      kind_(kind),
      interval_(interval),
      maxHeight_(maxHeight) {}

KivAdvCumulVarAtomI::~KivAdvCumulVarAtomI() = default;

bool KivAdvCumulVarAtomI::isPulse() const { return kind_ == KivPulseAtom; }
bool KivAdvCumulVarAtomI::isStep() const { return kind_ != KivPulseAtom; }

// With a maximum set, the height is a range from getHeightExpr() to maxHeight_ and has no single
// value to return, so the call throws. Callers have to expect this for atoms of variable height.
KivNumExprArg KivAdvCumulVarAtomI::getHeight() const {
  if (maxHeight_.get() != nullptr)
    throw KivWrongUsage("ASSERT FAILED: KivAdvCumulVarAtomI cannot get a non-const value ");
  return KivNumExprArg(getHeightExpr());
}

KivExtractableI* KivAdvCumulVarAtomI::makeClone(KivEnvI* env) const {
  KivInt kind = kind_;
  KivIntervalExprI* interval = copyOf(env, interval_);
  auto height = countedCopy(env, getHeightExpr());
  auto maxHeight = countedCopy(env, maxHeight_.get());
  const char* name = getName();
  return buildHolding<KivAdvCumulVarAtomI>(env, kind, interval, height, maxHeight, name);
}

void KivAdvCumulVarAtomI::endIfUsingMarked() {
  if (anyGone({interval_, maxHeight_.get(), getHeightExpr()})) env_->destroyExtractable(this, 0);
}

void KivAdvCumulVarAtomI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  KivAdvCumulAtomI::visitSubExtractables(visitor);
  // Both casts are needed: a braced list in a range-for must have elements of one type, and an
  // interval and a numeric expression are different pointer types.
  for (KivExtractableI* operand :
       {static_cast<KivExtractableI*>(interval_), static_cast<KivExtractableI*>(maxHeight_.get())})
    if (operand != nullptr) visitor->visitChild(this, operand);
  visitor->endVisit(this);
}

void KivAdvCumulVarAtomI::display(std::ostream& os) const {
  writeHeader(os, this);
  // The last branch takes every kind that is neither a pulse nor a step at start. It relies on the
  // range test made by heightOfKind during construction.
  os << (kind_ == KivPulseAtom         ? "pulse"
         : kind_ == KivStepAtStartAtom ? "stepAtStart"
                                       : "stepatend")
     << "( " << at(interval_) << " , ";
  writeDisplay(os, getHeightExpr());
  if (maxHeight_.get() != nullptr) {
    os << " , ";
    writeDisplay(os, maxHeight_.get());
  }
  os << " )\n";
}

// ==== the height of a cumul function at an interval's start or end ===============================

KIV_RTTI_DEFINE(KivAdvCumulHeightExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvCumulHeightExprI)
KivAdvEvalHook KivAdvCumulHeightExprI::EvalHook = nullptr;

KivAdvCumulHeightExprI::KivAdvCumulHeightExprI(KivEnvI* env, KivInt atStart, KivIntervalExprI* interval,
                                               KivCumulFunctionExprI* function, KivIntExprI* absentValue,
                                               const char* name)
    : KivIntExprI(env, name), atStart_(atStart), interval_(interval), function_(function), absentValue_(absentValue) {}

KivAdvCumulHeightExprI::~KivAdvCumulHeightExprI() = default;

// The expression does not compute the height itself. It passes the work to the static EvalHook,
// which is shared by all instances and starts as null, so it has to be set before a value can be
// read.
KivNum KivAdvCumulHeightExprI::eval(KivAlgorithmI* algorithm) {
  return KivEvaluateThroughHook(EvalHook, algorithm, this,
                                "KivAdvCumulHeightExprI::eval(const KivAlgorithm) const not implemented");
}

KivExtractableI* KivAdvCumulHeightExprI::makeClone(KivEnvI* env) const {
  KivInt atStart = atStart_;
  KivIntervalExprI* interval = copyOf(env, interval_);
  KivCumulFunctionExprI* function = copyOf(env, function_);
  auto absentValue = countedCopy(env, absentValue_.get());
  const char* name = getName();
  return buildHolding<KivAdvCumulHeightExprI>(env, atStart, interval, function, absentValue, name);
}

void KivAdvCumulHeightExprI::endIfUsingMarked() {
  if (anyGone({interval_, function_, absentValue_.get()})) env_->destroyExtractable(this, 0);
}

void KivAdvCumulHeightExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {interval_, function_, absentValue_.get()});
}

void KivAdvCumulHeightExprI::display(std::ostream& os) const {
  writeHeader(os, this);
  // Any nonzero atStart_ selects the start. The value for an absent interval is optional and is
  // printed only when given.
  os << (atStart_ != 0 ? "heightAtStart" : "heightAtEnd") << "( " << at(interval_) << " , " << at(function_);
  if (absentValue_.get() != nullptr) os << " , " << at(absentValue_.get());
  os << " )\n";
}

// ==== a cumul function over an interval ===========================================================

KIV_RTTI_DEFINE(KivAlwaysInIntervalVarI, KivExprAlwaysInI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAlwaysInIntervalVarI)

KivAlwaysInIntervalVarI::KivAlwaysInIntervalVarI(KivEnvI* env, KivCumulFunctionExprI* function,
                                                 KivIntervalExprI* interval, KivNumExprI* min, KivNumExprI* max,
                                                 const char* name)
    : KivExprAlwaysInI(env, function, min, max, name), interval_(interval) {}

// One value stands for a fixed level: it becomes the minimum and the maximum stays null. The
// display then says "alwaysEqual" instead of "alwaysIn".
KivAlwaysInIntervalVarI::KivAlwaysInIntervalVarI(KivEnvI* env, KivCumulFunctionExprI* function,
                                                 KivIntervalExprI* interval, KivNumExprI* value, const char* name)
    : KivAlwaysInIntervalVarI(env, function, interval, value, nullptr, name) {}

KivAlwaysInIntervalVarI::~KivAlwaysInIntervalVarI() = default;

KivExtractableI* KivAlwaysInIntervalVarI::makeClone(KivEnvI* env) const {
  KivCumulFunctionExprI* function = copyOf(env, getFunction());
  KivIntervalExprI* interval = copyOf(env, interval_);
  auto min = countedCopy(env, getLevel1());
  auto max = countedCopy(env, getLevel2());
  const char* name = getName();
  KivExtractableI* copy = buildHolding<KivAlwaysInIntervalVarI>(env, function, interval, min, max, name);
  // The constructor takes no options, so they are carried over by hand. Without this line the
  // clone would keep just the options it was constructed with.
  static_cast<KivAlwaysInIntervalVarI*>(copy)->setOptions(getOptions());
  return copy;
}

void KivAlwaysInIntervalVarI::endIfUsingMarked() {
  // The function and levels belong to the base class, which checks them in usesGoneOperand; only
  // the interval is tested here.
  if (anyGone({interval_}) || usesGoneOperand()) env_->destroyExtractable(this, 0);
}

void KivAlwaysInIntervalVarI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  KivExprAlwaysInI::visitSubExtractables(visitor);
  if (interval_ != nullptr) visitor->visitChild(this, interval_);
  visitor->endVisit(this);
}

void KivAlwaysInIntervalVarI::display(std::ostream& os) const {
  writeHeader(os, this);
  os << (hasLevel2() ? "alwaysIn" : "alwaysEqual") << "( " << at(getFunction()) << " , " << at(interval_) << " , ";
  writeDisplay(os, getLevel1());
  if (hasLevel2()) {
    os << " , ";
    writeDisplay(os, getLevel2());
  }
  os << " )\n";
}

// ==== conditions on a state function ==============================================================

KIV_RTTI_DEFINE(KivAdvStateAlwaysI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvStateAlwaysI)

KivAdvStateAlwaysI::KivAdvStateAlwaysI(KivEnvI* env, KivStateFunctionExprI* function, KivAdvStateRangeI* range,
                                       KivAdvStateAlignmentI* alignment, const char* name)
    : KivConstraintI(env, name), function_(function), range_(range), alignment_(alignment) {}

KivAdvStateAlwaysI::~KivAdvStateAlwaysI() = default;

// The two optional arguments encode four conditions: range and alignment give "alwaysEqual", a
// range alone "alwaysIn", an alignment alone "alwaysConstant", and neither "alwaysNoState". A
// clone must therefore keep a null argument null, or it would state another condition.
const char* KivAdvStateAlwaysI::getConditionWord() const {
  if (range_ != nullptr) return alignment_ != nullptr ? "alwaysEqual" : "alwaysIn";
  return alignment_ != nullptr ? "alwaysConstant" : "alwaysNoState";
}

bool KivAdvStateAlwaysI::usesGoneCommonArgument() const { return anyGone({function_, range_, alignment_}); }

// Fixes the layout and leaves two gaps to the derived classes: printHeader writes the class name
// with the opening parenthesis that is closed here, and printExtraArguments writes the times or
// the interval, each with its leading " , ".
void KivAdvStateAlwaysI::display(std::ostream& os) const {
  printHeader(os);
  writeNameOrId(os, this);
  os << "):  " << getConditionWord() << "( " << at(function_);
  printExtraArguments(os);
  if (range_ != nullptr) os << " , " << at(range_);
  if (alignment_ != nullptr) os << " , " << at(alignment_);
  os << " ) \n";
}

KIV_RTTI_DEFINE(KivAdvStateAlwaysConstI, KivAdvStateAlwaysI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvStateAlwaysConstI)

KivAdvStateAlwaysConstI::KivAdvStateAlwaysConstI(KivEnvI* env, KivStateFunctionExprI* function, KivIntExprI* start,
                                                 KivIntExprI* end, KivAdvStateRangeI* range,
                                                 KivAdvStateAlignmentI* alignment, const char* name)
    : KivAdvStateAlwaysI(env, function, range, alignment, name), start_(start), end_(end) {}

KivAdvStateAlwaysConstI::~KivAdvStateAlwaysConstI() = default;

void KivAdvStateAlwaysConstI::printHeader(std::ostream& os) const { os << "KivAdvStateAlwaysConstI ("; }

void KivAdvStateAlwaysConstI::printExtraArguments(std::ostream& os) const {
  os << " , " << at(start_.get()) << " , " << at(end_.get());
}

KivExtractableI* KivAdvStateAlwaysConstI::makeClone(KivEnvI* env) const {
  KivStateFunctionExprI* function = copyOf(env, function_);
  auto start = countedCopy(env, start_.get());
  auto end = countedCopy(env, end_.get());
  KivAdvStateRangeI* range = copyOf(env, range_);
  KivAdvStateAlignmentI* alignment = copyOf(env, alignment_);
  const char* name = getName();
  return buildHolding<KivAdvStateAlwaysConstI>(env, function, start, end, range, alignment, name);
}

void KivAdvStateAlwaysConstI::endIfUsingMarked() {
  if (anyGone({start_.get(), end_.get()}) || usesGoneCommonArgument()) env_->destroyExtractable(this, 0);
}

void KivAdvStateAlwaysConstI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {function_, range_, alignment_, start_.get(), end_.get()});
}

KIV_RTTI_DEFINE(KivAdvStateAlwaysVarI, KivAdvStateAlwaysI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvStateAlwaysVarI)

KivAdvStateAlwaysVarI::KivAdvStateAlwaysVarI(KivEnvI* env, KivStateFunctionExprI* function, KivIntervalExprI* interval,
                                             KivAdvStateRangeI* range, KivAdvStateAlignmentI* alignment,
                                             const char* name)
    : KivAdvStateAlwaysI(env, function, range, alignment, name), interval_(interval) {}

KivAdvStateAlwaysVarI::~KivAdvStateAlwaysVarI() = default;

void KivAdvStateAlwaysVarI::printHeader(std::ostream& os) const { os << "KivAdvStateAlwaysVarI ("; }

void KivAdvStateAlwaysVarI::printExtraArguments(std::ostream& os) const { os << " , " << at(interval_); }

KivExtractableI* KivAdvStateAlwaysVarI::makeClone(KivEnvI* env) const {
  // Built directly rather than through buildHolding, since none of the operands is a counted copy:
  // the function, interval, range and alignment are all plain pointers from copyOf.
  return new (env) KivAdvStateAlwaysVarI(env, copyOf(env, function_), copyOf(env, interval_), copyOf(env, range_),
                                         copyOf(env, alignment_), getName());
}

void KivAdvStateAlwaysVarI::endIfUsingMarked() {
  if (anyGone({interval_}) || usesGoneCommonArgument()) env_->destroyExtractable(this, 0);
}

void KivAdvStateAlwaysVarI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {function_, range_, alignment_, interval_});
}

// ==== the companions ==============================================================================

template <class Derived>
KivExtractableI* KivAdvExprPairI<Derived>::makeClone(KivEnvI* env) const {
  // Written once for both pair classes: Derived is the concrete class, so the clone has the right
  // type without an override in each. It needs a constructor taking the environment, two
  // expressions and a name.
  auto first = countedCopy(env, first_.get());
  auto second = countedCopy(env, second_.get());
  const char* name = getName();
  return buildHolding<Derived>(env, first, second, name);
}

template <class Derived>
void KivAdvExprPairI<Derived>::endIfUsingMarked() {
  if (anyGone({first_.get(), second_.get()})) env_->destroyExtractable(this, 0);
}

template <class Derived>
void KivAdvExprPairI<Derived>::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {first_.get(), second_.get()});
}

template <class Derived>
void KivAdvExprPairI<Derived>::display(std::ostream& os) const {
  os << this->getClassName() << " ( " << at(first_.get());
  if (second_.get() != nullptr) os << " , " << at(second_.get());
  os << " ) ";
}

KIV_RTTI_DEFINE(KivAdvStateRangeI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvStateRangeI)
KivAdvStateRangeI::~KivAdvStateRangeI() = default;

KIV_RTTI_DEFINE(KivAdvStateAlignmentI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvStateAlignmentI)
KivAdvStateAlignmentI::~KivAdvStateAlignmentI() = default;

// The member templates are defined in this source file, so their code is generated for the classes
// listed here. A further pair class needs its own line, or its users will not link.
template class KivAdvExprPairI<KivAdvStateRangeI>;
template class KivAdvExprPairI<KivAdvStateAlignmentI>;

// ==== comparisons of a cumul function with levels =================================================

namespace {

struct ComparisonForm {
  // Which argument gives the minimum / maximum level: 'a', 'b', '0' (the constant 0) or 'M' (the
  // latest time).
  char min;
  // Both members hold the codes described above, as characters: '0' is the digit, not a null byte.
  char max;
  KivInt bits;
};

// By KivCumulComparison.
constexpr ComparisonForm ComparisonForms[] = {
    {'0', 'a', 0x100000}, {'0', 'a', 0x200000}, {'a', 'M', 0x400000},
    {'a', 'M', 0x800000}, {'a', 'b', 0x500000}, {'b', 'a', 0xa00000},
};

}  // namespace

// Every form is reduced to minimum <= function <= maximum. The third one, for example, has the
// codes 'a' and 'M', so the function must stay between a and KivIntervalMax. Forms that name only
// a ignore b, which may then be null.
KivAlwaysInIntervalI* KivMakeCumulComparison(KivEnvI* env, KivCumulFunctionExprI* function, KivCumulComparison form,
                                             KivIntExprI* a, KivIntExprI* b) {
  // The enum value is the row number, so the order of KivCumulComparison and of the table must
  // agree. The last two rows combine earlier bits: 0x500000 is 0x100000 | 0x400000, and 0xa00000
  // is 0x200000 | 0x800000.
  const ComparisonForm& f = ComparisonForms[static_cast<int>(form)];
  // Codes 'a' and 'b' return the caller's own expression, while the other two create a new
  // constant term in env. In the last row b is the minimum and a the maximum, the reverse of the
  // row before.
  auto level = [&](char which) -> KivIntExprI* {
    switch (which) {
      case 'a':
        return a;
      case 'b':
        return b;
      case '0':
        return new (env) KivIntLinTermI(env, 0);
      default:
        return new (env) KivIntLinTermI(env, KivIntervalMax);
    }
  };
  // The window runs from KivIntervalMin to KivIntervalMax, so the comparison applies at all times
  // and not just inside some interval.
  KivOperandRef<KivIntExprI> start(new (env) KivIntLinTermI(env, KivIntervalMin));
  KivOperandRef<KivIntExprI> end(new (env) KivIntLinTermI(env, KivIntervalMax));
  KivOperandRef<KivIntExprI> min(level(f.min));
  KivOperandRef<KivIntExprI> max(level(f.max));
  auto* constraint = new (env) KivAlwaysInIntervalI(env, function, start, end, min, max);
  // The bits are added to the options set by the constructor, which would be lost by a plain
  // assignment. They record which comparison was asked for, as the levels alone do not show it.
  constraint->setOptions(constraint->getOptions() | f.bits);
  // The references hold the operands while the constraint is being built and are let go only once
  // it exists. Letting go earlier would leave new terms without a holder if the construction
  // failed.
  for (KivOperandRef<KivIntExprI>* held : {&start, &end, &min, &max}) held->letGo();
  return constraint;
}
