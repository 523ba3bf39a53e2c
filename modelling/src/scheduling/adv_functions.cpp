/*
 * Builds piecewise and step functions, either from two arrays of expressions or from generators
 * that produce the pieces, and the integer expressions that read a value from a cumul or state
 * function. Array operands are taken in the constructor and released in the destructor, and the
 * generators' comprehension is counted by hand in the same way; single expressions sit in counted
 * references. Clones copy every operand into the target environment first and then build the new
 * node from the copies. Reading a segment value goes through the environment's model evaluator.
 */
#include "kiv/scheduling/adv_functions.h"

#include <ostream>

#include "adv_support.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/comprehension.h"
#include "kiv/expr_node.h"
#include "kiv/model_evaluator.h"

using kiv_adv::buildHolding;
using kiv_adv::countedCopy;
using kiv_sched::anyGone;
using kiv_sched::copyOf;
using kiv_sched::visitAll;

namespace {

// Counts the object and returns it, so that a plain pointer member can take its share within an
// initializer list. Null passes through uncounted.
template <class T>
T* advFunctionsCounted(T* object) {
  if (object != nullptr) object->incrementReferenceCount();
  return object;
}

}  // namespace

// ==== a function given by two arrays of expressions ===============================================

KIV_RTTI_DEFINE(KivAdvPiecewiseExprFunctionI, KivAdvPiecewiseFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAdvPiecewiseExprFunctionI)

KivAdvPiecewiseExprFunctionI::KivAdvPiecewiseExprFunctionI(KivEnvI* env, const KivNumExprArray& x,
                                                           const KivNumExprArray& y, const char* name)
    : KivAdvPiecewiseExprFunctionI(env, x, y, nullptr, nullptr, name) {}

// Both forms of the function end up here. The shorter constructor passes null for x0 and y0, which
// makes the object a step function.
KivAdvPiecewiseExprFunctionI::KivAdvPiecewiseExprFunctionI(KivEnvI* env, const KivNumExprArray& x,
                                                           const KivNumExprArray& y, KivNumExprI* x0, KivNumExprI* y0,
                                                           const char* name)
    : KivAdvPiecewiseFunctionExprI(env, name), x0_(x0), y0_(y0) {
  // The arrays are taken over last: a failed construction leaves them to the caller.
  KivTakeOperandArray(x.getImpl());
  KivTakeOperandArray(y.getImpl());
  x_ = x;
  y_ = y;
}

KivAdvPiecewiseExprFunctionI::~KivAdvPiecewiseExprFunctionI() {
  // Counterpart of the two KivTakeOperandArray calls in the constructor. Each array taken there
  // has to be released here exactly once.
  KivReleaseOperandArray(env_, x_.getImpl());
  KivReleaseOperandArray(env_, y_.getImpl());
}

// The missing reference point is the only mark of a step function; no separate flag is kept.
// Cloning keeps the distinction because x0 is copied along with the rest.
bool KivAdvPiecewiseExprFunctionI::isStepFunction() const { return x0_.get() == nullptr; }

KivExtractableI* KivAdvPiecewiseExprFunctionI::makeClone(KivEnvI* env) const {
  // These two objects own the copied arrays until release() is called. If copying a later operand
  // throws, their destructors still run and can clean up.
  KivOperandArrayCopy x(env, x_.getImpl());
  KivOperandArrayCopy y(env, y_.getImpl());
  auto x0 = countedCopy(env, x0_.get());
  auto y0 = countedCopy(env, y0_.get());
  KivNumExprArray xs(x.get()), ys(y.get());
  const char* name = getName();
  // The constructor takes the arrays over through xs and ys, which only refer to them. Ownership
  // is given up after the node exists: releasing before would leave the arrays without an owner on
  // a failure, and not releasing would leave them with two.
  KivExtractableI* node = buildHolding<KivAdvPiecewiseExprFunctionI>(env, xs, ys, x0, y0, name);
  (void)x.release();
  (void)y.release();
  return node;
}

void KivAdvPiecewiseExprFunctionI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, KivExtractableArray(x_.getImpl()));
  visitor->visitArray(this, KivExtractableArray(y_.getImpl()));
  if (x0_.get() != nullptr) visitor->visitChild(this, x0_.get());
  if (y0_.get() != nullptr) visitor->visitChild(this, y0_.get());
  visitor->endVisit(this);
}

void KivAdvPiecewiseExprFunctionI::display(std::ostream& os) const {
  KivMemberDisplay(os, this)
      .member("_x", KivExtractableArray(x_.getImpl()))
      .member("_y", KivExtractableArray(y_.getImpl()))
      .member("_x0", x0_.get())
      .member("_y0", y0_.get());
}

// ==== functions whose pieces are produced by generators ===========================================

KIV_RTTI_DEFINE(KivAggregateSegmentedFunctionI, KivAdvPiecewiseFunctionExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAggregateSegmentedFunctionI)

KivAggregateSegmentedFunctionI::KivAggregateSegmentedFunctionI(KivEnvI* env, KivComprehensionI* generators,
                                                               KivNumExprI* x, KivNumExprI* y, const char* name)
    : KivAdvPiecewiseFunctionExprI(env, name), generators_(advFunctionsCounted(generators)), x_(x), y_(y) {}

// Wraps the generators in a new comprehension and delegates, so counting happens in one place
// whichever constructor is used.
KivAggregateSegmentedFunctionI::KivAggregateSegmentedFunctionI(KivEnvI* env, const KivExtractableArray& generators,
                                                               KivNumExprI* x, KivNumExprI* y, const char* name)
    : KivAggregateSegmentedFunctionI(env, new (env) KivComprehensionI(env, generators), x, y, name) {}

KivAggregateSegmentedFunctionI::~KivAggregateSegmentedFunctionI() {
  // Gives up the share taken by advFunctionsCounted. The member is a plain pointer, so nothing
  // else would do it, and it may be null.
  if (generators_ != nullptr) env_->deleteUnlessRecycled(generators_);
}

// The pieces depend on the generators' values, so the function is not fixed until those are run
// through.
bool KivAggregateSegmentedFunctionI::isNonground() const { return true; }

KIV_RTTI_DEFINE(KivAggregateStepFunctionI, KivAggregateSegmentedFunctionI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAggregateStepFunctionI)

KivAggregateStepFunctionI::KivAggregateStepFunctionI(KivEnvI* env, KivComprehensionI* generators, KivNumExprI* x,
                                                     KivNumExprI* y, KivNumExprI* lastValue, const char* name)
    : KivAggregateSegmentedFunctionI(env, generators, x, y, name), lastValue_(lastValue) {}

KivAggregateStepFunctionI::KivAggregateStepFunctionI(KivEnvI* env, const KivExtractableArray& generators,
                                                     KivNumExprI* x, KivNumExprI* y, KivNumExprI* lastValue,
                                                     const char* name)
    : KivAggregateStepFunctionI(env, new (env) KivComprehensionI(env, generators), x, y, lastValue, name) {}

KivAggregateStepFunctionI::~KivAggregateStepFunctionI() = default;

bool KivAggregateStepFunctionI::isStepFunction() const { return true; }

KivExtractableI* KivAggregateStepFunctionI::makeClone(KivEnvI* env) const {
  // Unlike the expressions below, the comprehension is passed on as a plain pointer, because the
  // constructor of the new node counts it itself.
  KivComprehensionI* generators = copyOf(env, generators_);
  auto x = countedCopy(env, x_.get());
  auto y = countedCopy(env, y_.get());
  auto lastValue = countedCopy(env, lastValue_.get());
  const char* name = getName();
  return buildHolding<KivAggregateStepFunctionI>(env, generators, x, y, lastValue, name);
}

void KivAggregateStepFunctionI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {generators_, x_.get(), y_.get(), lastValue_.get()});
}

KIV_RTTI_DEFINE(KivAggregatePiecewiseFunctionI, KivAggregateSegmentedFunctionI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAggregatePiecewiseFunctionI)

KivAggregatePiecewiseFunctionI::KivAggregatePiecewiseFunctionI(KivEnvI* env, KivComprehensionI* generators,
                                                               KivNumExprI* x, KivNumExprI* y, KivNumExprI* lastSlope,
                                                               KivNumExprI* x0, KivNumExprI* y0, const char* name)
    : KivAggregateSegmentedFunctionI(env, generators, x, y, name), lastSlope_(lastSlope), x0_(x0), y0_(y0) {}

KivAggregatePiecewiseFunctionI::KivAggregatePiecewiseFunctionI(KivEnvI* env, const KivExtractableArray& generators,
                                                               KivNumExprI* x, KivNumExprI* y, KivNumExprI* lastSlope,
                                                               KivNumExprI* x0, KivNumExprI* y0, const char* name)
    : KivAggregatePiecewiseFunctionI(env, new (env) KivComprehensionI(env, generators), x, y, lastSlope, x0, y0, name) {
}

KivAggregatePiecewiseFunctionI::~KivAggregatePiecewiseFunctionI() = default;

// The slope after the last piece and the reference point are copied too, in the order the
// constructor expects. All five expressions share one type, so a swap would compile without
// complaint.
KivExtractableI* KivAggregatePiecewiseFunctionI::makeClone(KivEnvI* env) const {
  KivComprehensionI* generators = copyOf(env, generators_);
  auto x = countedCopy(env, x_.get());
  auto y = countedCopy(env, y_.get());
  auto lastSlope = countedCopy(env, lastSlope_.get());
  auto x0 = countedCopy(env, x0_.get());
  auto y0 = countedCopy(env, y0_.get());
  const char* name = getName();
  return buildHolding<KivAggregatePiecewiseFunctionI>(env, generators, x, y, lastSlope, x0, y0, name);
}

void KivAggregatePiecewiseFunctionI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {generators_, x_.get(), y_.get(), lastSlope_.get(), x0_.get(), y0_.get()});
}

// ==== values read from a cumul or state function ==================================================

namespace {

// Indexed by kind_, in pairs: even entries read a cumul function, odd ones a state function. For
// kind 5, 5 / 2 = 2 selects the third pair, the segment end, and the remainder 1 selects the state
// form, giving "evaluateStateSegmentEnd( ". New kinds must keep this order and extend the range
// test in display.
const char* const SegmentValueWords[] = {
    "evaluateCumulNumberOfSegments( ",
    "evaluateStateNumberOfSegments( ",
    "evaluateCumulSegmentStart( ",
    "evaluateStateSegmentStart( ",
    "evaluateCumulSegmentEnd( ",
    "evaluateStateSegmentEnd( ",
    "evaluateCumulSegmentValue( ",
    "evaluateStateSegmentValue( ",
    "evaluateCumulValue( ",
    "evaluateStateValue( ",
};

}  // namespace

KIV_RTTI_DEFINE(KivSegmentFunctionValueExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivSegmentFunctionValueExprI)

KivSegmentFunctionValueExprI::KivSegmentFunctionValueExprI(KivEnvI* env, std::int32_t kind, KivExtractableI* function,
                                                           KivIntExprI* argument, const char* name)
    : KivIntExprI(env, name), kind_(kind), function_(function), argument_(argument) {}

KivSegmentFunctionValueExprI::~KivSegmentFunctionValueExprI() = default;

KivNum KivSegmentFunctionValueExprI::eval(KivAlgorithmI*) {
  // The algorithm passed in is not used; the value comes from the evaluator of the environment.
  // The cast gives null both when there is no default evaluator and when it is of another class,
  // so both cases end in the exception.
  auto* evaluator = dynamic_cast<KivModelEvaluatorI*>(env_->getDefaultEvaluator());
  if (evaluator == nullptr)
    throw KivWrongUsage("KivSegmentFunctionValueExprI::eval: the environment has no model evaluator");
  // The evaluator receives this expression itself and reads the kind, function and argument from
  // it. The result is converted to KivNum, the common return type of eval.
  return static_cast<KivNum>(evaluator->evaluate(static_cast<KivIntExprI*>(this)));
}

KivExtractableI* KivSegmentFunctionValueExprI::makeClone(KivEnvI* env) const {
  KivExtractableI* function = copyOf(env, function_);
  auto argument = countedCopy(env, argument_.get());
  std::int32_t kind = kind_;
  const char* name = getName();
  return buildHolding<KivSegmentFunctionValueExprI>(env, kind, function, argument, name);
}

void KivSegmentFunctionValueExprI::endIfUsingMarked() {
  if (anyGone({function_, argument_.get()})) env_->destroyExtractable(this, 0);
}

void KivSegmentFunctionValueExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitAll(this, visitor, {function_, argument_.get()});
}

void KivSegmentFunctionValueExprI::display(std::ostream& os) const {
  os << "KivSegmentFunctionValueExprI (";
  kiv_adv::writeNameOrId(os, this);
  os << ")";
  // Ten words exist, so 0 to 9 are the valid kinds. The constructor stores any value, which makes
  // this the place where a wrong one is caught before it is used as an index.
  if (kind_ < 0 || kind_ > 9) throw KivWrongUsage("ASSERT FAILED: ");
  os << SegmentValueWords[kind_] << static_cast<const void*>(function_);
  // The function is shown by its address, but the argument is written out in full. Kinds without
  // an argument leave it null and the separator is dropped as well.
  if (argument_.get() != nullptr) {
    os << " , ";
    argument_->display(os);
  }
  os << " ) \n";
}
