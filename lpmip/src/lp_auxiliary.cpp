// Auxiliary constraints of the LP/MIP binding: construction, copies, visits and displays.
#include "kiv/lp_auxiliary.h"

#include <ostream>

#include "kiv/array_handles.h"
#include "kiv/comparison.h"
#include "kiv/env.h"
#include "kiv/extractable_visitor.h"
#include "kiv/linear_expr.h"
#include "kiv/piecewise_linear.h"

// ---- common part ----------------------------------------------------------------------------------

void KivAuxConstraintI::displayHeader(std::ostream& os, const char* className) const {
  // The title line shows the name when there is one and the id otherwise, so an unnamed constraint
  // can still be told apart in a listing. The test is for a null name only: an empty name is
  // printed as it is, between empty parentheses.
  os << className << " (";
  if (getName() != nullptr)
    os << getName();
  else
    os << getId();
  os << ")" << std::endl;
}

// Writes the indented label and one trailing space but does not end the line; the caller appends
// the value and the std::endl.
void KivAuxConstraintI::displayLine(std::ostream& os, const char* label) { os << "  " << label << " "; }

// Copy step shared by most makeClone methods here. A null sub-object stays null in the clone, and
// getCopy is reached only with a real object. Callers whose field has a narrower type cast the
// result back, which relies on the copy being of the same kind as its source.
KivExtractableI* KivAuxConstraintI::copyOf(KivEnvI* env, KivExtractableI* extractable) {
  return extractable != nullptr ? env->getCopy(extractable) : nullptr;
}

namespace {

// The visitor gets a matching beginVisit and endVisit for the parent even when child is null; only
// the visitChild step is dropped.
void visitOne(KivExtractableVisitor* visitor, KivExtractableI* parent, KivExtractableI* child) {
  visitor->beginVisit(parent);
  if (child != nullptr) visitor->visitChild(parent, child);
  visitor->endVisit(parent);
}

}  // namespace

// ---- absolute value -------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivAbsConI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAbsConI)

KivAbsConI::~KivAbsConI() = default;

// reference_ is handed to the clone unchanged, not translated to env, so source and clone refer to
// the same int. Only the argument is replaced by env's copy, and no name is passed on.
KivExtractableI* KivAbsConI::makeClone(KivEnvI* env) const {
  return new (env) KivAbsConI(env, reference_, static_cast<KivNumExprI*>(copyOf(env, argument_)));
}

void KivAbsConI::visitSubExtractables(KivExtractableVisitor* visitor) { visitOne(visitor, this, argument_); }

// The argument is written out through its own display, while the reference appears as an address:
// the cast to const void* makes the stream print the pointer itself. With a null argument the line
// holds just its label.
void KivAbsConI::display(std::ostream& os) const {
  displayHeader(os, "KivAbsConI");
  displayLine(os, "absvar");
  os << static_cast<const void*>(reference_) << std::endl;
  displayLine(os, "arg");
  if (argument_ != nullptr) argument_->display(os);
  os << std::endl;
}

// ---- expression definition ------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivExprConI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivExprConI)

KivExprConI::~KivExprConI() = default;

KivExtractableI* KivExprConI::makeClone(KivEnvI* env) const {
  return new (env) KivExprConI(env, reference_, static_cast<KivNumExprI*>(copyOf(env, expr_)));
}

void KivExprConI::visitSubExtractables(KivExtractableVisitor* visitor) { visitOne(visitor, this, expr_); }

// Both values are printed as addresses here, not as text, so a null expr_ needs no test before it
// is written.
void KivExprConI::display(std::ostream& os) const {
  displayHeader(os, "KivExprConI");
  displayLine(os, "var");
  os << static_cast<const void*>(reference_) << std::endl;
  displayLine(os, "expr");
  os << static_cast<const void*>(expr_) << std::endl;
}

// ---- maximum and minimum --------------------------------------------------------------------------

KivExtremumConI::KivExtremumConI(KivEnvI* env, int* result, const KivExtractableArray& arguments, KivNum constant,
                                 const char* name)
    : KivAuxConstraintI(env, result, name), arguments_(KivEnv(env), 0), constant_(constant) {
  // The object starts with an empty array of its own on env and appends the given elements to it.
  // The caller therefore keeps its array and may end it afterwards, as cloneExtremum does.
  arguments_.append(arguments);
}

// Ends the array that the constructor made. Ending the arguments would take a separate call to
// endElements, which is not made here.
KivExtremumConI::~KivExtremumConI() { arguments_.end(); }

void KivExtremumConI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, arguments_);
  visitor->endVisit(this);
}

// Shared by the maximum and the minimum, which differ only in the class name and in the label of
// the result line.
void KivExtremumConI::displayFields(std::ostream& os, const char* className, const char* label) const {
  displayHeader(os, className);
  displayLine(os, label);
  os << static_cast<const void*>(reference_) << std::endl;
  displayLine(os, "args");
  KivPrintExtractableArray(os, arguments_);
  os << std::endl;
  displayLine(os, "cnst");
  os << constant_ << std::endl;
}

namespace {

// A new Extremum on env over env's copies of the arguments.
template <class Extremum>
KivExtractableI* cloneExtremum(KivEnvI* env, const Extremum& source) {
  // This array is temporary: the constructor of Extremum appends its elements to an array of its
  // own.
  KivExtractableArray copies = KivExtractableArray::makeClone(source.getArguments(), env);
  // The guard ends the temporary array on return and also when the allocation or the constructor
  // throws. The returned object is complete before the guard is destroyed, so the array is still
  // valid while the constructor reads it.
  struct Guard {
    KivExtractableArray& array;
    ~Guard() { array.end(); }
  } guard{copies};
  return new (env) Extremum(env, source.getReference(), copies, source.getConstant());
}

}  // namespace

KIV_RTTI_DEFINE(KivMaxConI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivMaxConI)

KivExtractableI* KivMaxConI::makeClone(KivEnvI* env) const { return cloneExtremum(env, *this); }
void KivMaxConI::display(std::ostream& os) const { displayFields(os, "KivMaxConI", "maxvar"); }

KIV_RTTI_DEFINE(KivMinConI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivMinConI)

KivExtractableI* KivMinConI::makeClone(KivEnvI* env) const { return cloneExtremum(env, *this); }
void KivMinConI::display(std::ostream& os) const { displayFields(os, "KivMinConI", "minvar"); }

// ---- piecewise-linear function --------------------------------------------------------------------

KIV_RTTI_DEFINE(KivPWLconI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivPWLconI)

KivPWLconI::~KivPWLconI() = default;

// pwl_ is a wrapper, so get() supplies the raw pointer that copyOf expects. An empty wrapper
// passes through as null, and the clone then has no function either.
KivExtractableI* KivPWLconI::makeClone(KivEnvI* env) const {
  return new (env) KivPWLconI(env, reference_, static_cast<KivExprPiecewiseLinearI*>(copyOf(env, pwl_.get())));
}

void KivPWLconI::visitSubExtractables(KivExtractableVisitor* visitor) { visitOne(visitor, this, pwl_.get()); }

void KivPWLconI::display(std::ostream& os) const {
  displayHeader(os, "KivPWLconI");
  displayLine(os, "pwlvar");
  os << static_cast<const void*>(reference_) << std::endl;
  displayLine(os, "pwl");
  os << static_cast<const void*>(pwl_.get()) << std::endl;
}

// ---- comparison indicators ------------------------------------------------------------------------

KivComparisonIndicatorI::~KivComparisonIndicatorI() = default;

void KivComparisonIndicatorI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitOne(visitor, this, comparison_);
}

void KivComparisonIndicatorI::displayFields(std::ostream& os, const char* className) const {
  displayHeader(os, className);
  displayLine(os, "indvar");
  os << static_cast<const void*>(reference_) << std::endl;
  displayLine(os, "constraint");
  os << static_cast<const void*>(comparison_) << std::endl;
}

// Defines the class hooks, makeClone and display of one indicator class. The three classes differ
// only in their name, which #Class also supplies as the printed title. makeClone has to name the
// concrete class in its new expression, so it is generated for each class and not written once in
// KivComparisonIndicatorI.
#define KIV_COMPARISON_INDICATOR_DEFINE(Class)                                                                \
  KIV_RTTI_DEFINE(Class, KivConstraintI)                                                                      \
  KIV_EXTRACTABLE_HOOKS_DEFINE(Class)                                                                         \
  KivExtractableI* Class::makeClone(KivEnvI* env) const {                                                     \
    return new (env) Class(env, reference_, static_cast<KivBinaryNumConstraintI*>(copyOf(env, comparison_))); \
  }                                                                                                           \
  void Class::display(std::ostream& os) const { displayFields(os, #Class); }

KIV_COMPARISON_INDICATOR_DEFINE(KivNumEqIndicatorI)
KIV_COMPARISON_INDICATOR_DEFINE(KivNumGeIndicatorI)
KIV_COMPARISON_INDICATOR_DEFINE(KivNumLeIndicatorI)

#undef KIV_COMPARISON_INDICATOR_DEFINE

// ---- range indicator ------------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivRangeIndicatorI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivRangeIndicatorI)

KivRangeIndicatorI::KivRangeIndicatorI(KivEnvI* env, int* indicator, KivExtractableI* indicatorVar, KivNum lb,
                                       KivNumExprI* expr, KivNum ub, const char* name)
    : KivAuxConstraintI(env, indicator, name), indicatorVar_(indicatorVar), lb_(lb), expr_(expr), ub_(ub) {
  // Takes one reference on the expression for the life of this object; the destructor gives it
  // back. indicatorVar_ is stored without such a reference, and the destructor leaves it alone.
  if (expr_ != nullptr) expr_->incrementReferenceCount();
}

namespace {

// An object of the class made over the linear form of expr (a fresh linear expression is ended
// again when the object cannot be made).
template <class Make>
auto overLinearTerm(KivNumExprI* expr, Make make) {
  KivNumLinTermI* term = expr->makeLinTerm();
  // The expression was linear already and nothing new was made, so there is nothing to give back
  // if make throws.
  if (term == expr) return make(expr->getEnv(), term);
  // A fresh term gets one reference here and a second from the constructor of the new object. When
  // hold is destroyed, the object's reference remains and keeps the term alive. If make throws
  // before the object took its own, the reference released by hold is the last one and the term
  // ends.
  term->incrementReferenceCount();
  struct Hold {
    KivNumLinTermI* term;
    ~Hold() { term->release(); }
  } hold{term};
  return make(expr->getEnv(), term);
}

}  // namespace

// expr must not be null: its linear form is asked for at once, and the new object is made on its
// environment. The constructor alone would accept a null expression.
KivRangeIndicatorI* KivRangeIndicatorI::Create(int* indicator, KivExtractableI* indicatorVar, KivNum lb,
                                               KivNumExprI* expr, KivNum ub, const char* name) {
  return overLinearTerm(expr, [&](KivEnvI* env, KivNumLinTermI* term) {
    return new (env) KivRangeIndicatorI(env, indicator, indicatorVar, lb, term, ub, name);
  });
}

KivRangeIndicatorI::~KivRangeIndicatorI() {
  // Gives back the reference taken in the constructor, under the same null test. KivRangeConverseI
  // objects take this path too, through their base class.
  if (expr_ != nullptr) env_->releaseExpr(expr_);
  expr_ = nullptr;
}

// Calls the constructor directly and not Create, because an expression that came through Create is
// linear already and its copy needs no second conversion. The bounds are passed on as numbers, and
// the clone is left without a name.
KivExtractableI* KivRangeIndicatorI::makeClone(KivEnvI* env) const {
  return new (env) KivRangeIndicatorI(env, reference_, copyOf(env, indicatorVar_), lb_,
                                      static_cast<KivNumExprI*>(copyOf(env, expr_)), ub_, nullptr);
}

// Only the expression is reported as a child. indicatorVar_ is not visited, although makeClone
// copies it and displayFields prints it.
void KivRangeIndicatorI::visitSubExtractables(KivExtractableVisitor* visitor) { visitOne(visitor, this, expr_); }

void KivRangeIndicatorI::display(std::ostream& os) const { displayFields(os, "KivRangeIndicatorI"); }

void KivRangeIndicatorI::displayFields(std::ostream& os, const char* className) const {
  displayHeader(os, className);
  displayLine(os, "indvar");
  os << static_cast<const void*>(reference_) << std::endl;
  displayLine(os, "var");
  if (indicatorVar_ != nullptr) indicatorVar_->display(os);
  os << std::endl;
  displayLine(os, "lb");
  os << lb_ << std::endl;
  displayLine(os, "expr");
  os << static_cast<const void*>(expr_) << std::endl;
  displayLine(os, "ub");
  os << ub_ << std::endl;
}

KIV_RTTI_DEFINE(KivRangeConverseI, KivRangeIndicatorI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivRangeConverseI)

KivRangeConverseI* KivRangeConverseI::Create(int* indicator, KivExtractableI* indicatorVar, KivNum lb,
                                             KivNumExprI* expr, KivNum ub, const char* name) {
  return overLinearTerm(expr, [&](KivEnvI* env, KivNumLinTermI* term) {
    return new (env) KivRangeConverseI(env, indicator, indicatorVar, lb, term, ub, name);
  });
}

// The override is needed because the inherited makeClone would build a KivRangeIndicatorI, and the
// copy would lose its class.
KivExtractableI* KivRangeConverseI::makeClone(KivEnvI* env) const {
  return new (env) KivRangeConverseI(env, reference_, copyOf(env, indicatorVar_), lb_,
                                     static_cast<KivNumExprI*>(copyOf(env, expr_)), ub_, nullptr);
}

void KivRangeConverseI::display(std::ostream& os) const { displayFields(os, "KivRangeConverseI"); }

KIV_RTTI_DEFINE(KivNoExtractI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNoExtractI)

KivNoExtractI::~KivNoExtractI() {
  // This object owns object_ and ends it together with itself. The field is cleared first, so code
  // that runs while the object is ending finds no pointer to it here.
  KivExtractableI* object = object_;
  object_ = nullptr;
  if (object != nullptr) object->end();
}

KivExtractableI* KivNoExtractI::makeClone(KivEnvI* env) const {
  return new (env) KivNoExtractI(env, env->getCopy(object_));
}

void KivNoExtractI::visitSubExtractables(KivExtractableVisitor* visitor) { visitOne(visitor, this, object_); }

// Uses the same title layout as displayHeader, written out in place, and puts the object's own
// display on the second line.
void KivNoExtractI::display(std::ostream& os) const {
  os << "KivNoExtractI (";
  if (getName() != nullptr)
    os << getName();
  else
    os << getId();
  os << ")" << std::endl << "  obj ";
  if (object_ != nullptr) object_->display(os);
  os << std::endl;
}
