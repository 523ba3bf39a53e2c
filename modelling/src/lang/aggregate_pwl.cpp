/*
 * Represents a piecewise linear function whose breakpoints and slopes come from a comprehension.
 * KivPiecewiseLinear() checks the handles and allocates the node in the environment of x; the node
 * then holds counted references to its operands until destruction. Evaluation does no arithmetic
 * here: it extracts the node into the environment's default evaluator and asks the extracted
 * counterpart for the value at x. Display, cloning and visiting go through the same set of
 * operands, so a new operand has to be added to all three as well as to the constructor and
 * destructor.
 */
#include "kiv/aggregate_pwl.h"

#include <ostream>

#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/extractable_visitor.h"

namespace {

// Takes a reference and returns the same pointer, so that a constructor can count an operand in
// its initializer list. Null passes through uncounted, which matches the null tests on release.
template <class T>
T* counted(T* object) {
  if (object != nullptr) object->incrementReferenceCount();
  return object;
}

void releaseOperand(KivEnvI* env, KivNumExprI* expression) {
  if (expression != nullptr) env->releaseExpr(expression);
}

}  // namespace

// ---- KivAggregatePwlExprI -----------------------------------------------------------------------

KIV_RTTI_DEFINE(KivAggregatePwlExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAggregatePwlExprI)

KivAggregatePwlExprI::KivAggregatePwlExprI(KivEnvI* env, KivNumExprI* x, KivComprehensionI* comprehension)
    : KivNumExprI(env), x_(counted(x)), comprehension_(counted(comprehension)) {}

// Releases the two operands this class counted; those of a derived class are released by its own
// destructor, which runs first. The comprehension is not a numeric expression and goes through
// deleteUnlessRecycled() instead of releaseExpr().
KivAggregatePwlExprI::~KivAggregatePwlExprI() {
  if (comprehension_ != nullptr) env_->deleteUnlessRecycled(comprehension_);
  releaseOperand(env_, x_);
}

KIV_RTTI_DEFINE(KivAggregatePointsPwlExprI, KivAggregatePwlExprI)

// ---- KivAggregateSlopesPwlExprI -----------------------------------------------------------------

KIV_RTTI_DEFINE(KivAggregateSlopesPwlExprI, KivAggregatePwlExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAggregateSlopesPwlExprI)

KivAggregateSlopesPwlExprI::KivAggregateSlopesPwlExprI(KivEnvI* env, KivNumExprI* x, KivComprehensionI* comprehension,
                                                       KivNumExprI* breakpoint, KivNumExprI* slope,
                                                       KivNumExprI* finalSlope, KivNumExprI* anchorX,
                                                       KivNumExprI* anchorY)
    : KivAggregatePwlExprI(env, x, comprehension),
      breakpoint_(counted(breakpoint)),
      slope_(counted(slope)),
      finalSlope_(counted(finalSlope)),
      anchorX_(counted(anchorX)),
      anchorY_(counted(anchorY)) {}

// x_ and comprehension_ are left to the base destructor; releasing them here too would drop their
// counts twice.
KivAggregateSlopesPwlExprI::~KivAggregateSlopesPwlExprI() {
  releaseOperand(env_, breakpoint_);
  releaseOperand(env_, slope_);
  releaseOperand(env_, finalSlope_);
  releaseOperand(env_, anchorX_);
  releaseOperand(env_, anchorY_);
}

// With slope s, breakpoint b, final slope f and anchor (ax, ay) over comprehension C the text is:
// piecewise{ forall(C) s -> b ; f}(ax,ay) x. A null operand leaves its place blank.
void KivAggregateSlopesPwlExprI::display(std::ostream& os) const {
  auto show = [&os](const KivExtractableI* e) {
    if (e != nullptr) e->display(os);
  };
  os << "piecewise{ "
     << "forall(";
  show(comprehension_);
  os << ") ";
  show(slope_);
  os << " -> ";
  show(breakpoint_);
  os << " ; ";
  show(finalSlope_);
  os << "}(";
  show(anchorX_);
  os << ",";
  show(anchorY_);
  os << ") ";
  show(x_);
}

KivNum KivAggregateSlopesPwlExprI::eval(KivAlgorithmI* algorithm) {
  try {
    KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(env_);
    if (evaluator == nullptr) throw KivWrongUsage("can not extract");
    // Extraction has to come before getEvalExpr(), which looks up the node that stands for this
    // expression in the evaluator.
    evaluator->extractOne(this);
    KivEvalExprI* found = evaluator->getEvalExpr(this);
    // The type test is what makes the static_cast below valid.
    if (found == nullptr || !found->isType(KivEvalAggregatePwlI::GetTypeInfo()))
      throw KivAlgorithm::NotExtractedException(evaluator, this);
    // The point is evaluated by the calling algorithm, while the shape of the function comes from
    // the evaluator.
    KivNum at = algorithm->getValue(x_);
    return static_cast<KivEvalAggregatePwlI*>(found)->valueAt(at);
  } catch (...) {
    // Whatever fails above, including the two throws of this function, reaches the caller as
    // KivNotImplemented.
    throw KivNotImplemented("KivAggregateSlopesPwlExprI::eval not implemented");
  }
}

// Copies the operands into the target environment first, then lets the constructor count the
// copies; the counts of this node's own operands are not touched here.
KivExtractableI* KivAggregateSlopesPwlExprI::makeClone(KivEnvI* env) const {
  auto copy = [env](KivExtractableI* e) { return static_cast<KivNumExprI*>(env->getCopy(e)); };
  KivNumExprI* x = copy(x_);
  auto* comprehension = static_cast<KivComprehensionI*>(env->getCopy(comprehension_));
  KivNumExprI* breakpoint = copy(breakpoint_);
  KivNumExprI* slope = copy(slope_);
  KivNumExprI* finalSlope = copy(finalSlope_);
  KivNumExprI* anchorX = copy(anchorX_);
  KivNumExprI* anchorY = copy(anchorY_);
  return new (env) KivAggregateSlopesPwlExprI(env, x, comprehension, breakpoint, slope, finalSlope, anchorX, anchorY);
}

// Reports the operands between beginVisit() and endVisit(), x and the comprehension ahead of the
// rest. The casts give the braced list a single element type.
void KivAggregateSlopesPwlExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  for (KivExtractableI* child : {static_cast<KivExtractableI*>(x_), static_cast<KivExtractableI*>(comprehension_),
                                 static_cast<KivExtractableI*>(breakpoint_), static_cast<KivExtractableI*>(slope_),
                                 static_cast<KivExtractableI*>(finalSlope_), static_cast<KivExtractableI*>(anchorX_),
                                 static_cast<KivExtractableI*>(anchorY_)})
    visitor->visitChild(this, child);
  visitor->endVisit(this);
}

bool KivAggregateSlopesPwlExprI::isNonground() const { return true; }
bool KivAggregateSlopesPwlExprI::isAggregate() const { return true; }

KivNumExprArg KivPiecewiseLinear(const KivNumExprArg& x, KivComprehensionI* comprehension,
                                 const KivNumExprArg& breakpoint, const KivNumExprArg& slope,
                                 const KivNumExprArg& finalSlope, const KivNumExprArg& anchorX,
                                 const KivNumExprArg& anchorY) {
  // Tested before x.getImpl() is dereferenced for its environment. The other handles are refused
  // here too, so no numeric operand of the new node is null.
  for (const KivNumExprArg* operand : {&x, &breakpoint, &slope, &finalSlope, &anchorX, &anchorY})
    if (operand->isEmpty()) throw KivEmptyHandleException("Using empty handle in aggregate KivPiecewiseLinear");
  KivEnvI* env = x.getImpl()->getEnv();
  return KivNumExprArg(new (env) KivAggregateSlopesPwlExprI(env, x.getImpl(), comprehension, breakpoint.getImpl(),
                                                            slope.getImpl(), finalSlope.getImpl(), anchorX.getImpl(),
                                                            anchorY.getImpl()));
}
