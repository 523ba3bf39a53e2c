/*
 * Implements aggregates over a comprehension: integer and numeric expressions that fold a numeric
 * body into one value, and a constraint node that pairs a comprehension with a constraint body.
 * The builders take the environment from the body and allocate the node in it. To evaluate an
 * expression, the shared template base has the environment's default evaluator extract the node,
 * fetches the homomorphism for it, and runs that with an operator object whose accumulator becomes
 * the result. The two expression classes differ mainly in their default values, and leave
 * reference counting, display and evaluation to the base.
 */
#include "kiv/aggregate.h"

#include <limits>
#include <ostream>
#include <type_traits>

#include "expr/operator_chain.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/comprehension.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"

namespace {

// Equal to 2^53 - 1. The integer Min and Max defaults are this value and its negation, so the two
// bounds are symmetric around zero.
constexpr KivInt IntMax = 9007199254740991;
constexpr KivNum Infinity = std::numeric_limits<KivNum>::infinity();

const char* const BadOperator = "KivIntAggregateExprI::getDefaultValue : bad operator";
const char* const EmptyBody = "ASSERT FAILED: accessing KivExtractable through 0 handle";

}  // namespace

const char* KivAggregateOperatorName(std::int32_t code) {
  switch (code) {
    case KivAggregateSum:
      return "Sum";
    case KivAggregateProd:
      return "Prod";
    case KivAggregateMin:
      return "Min";
    case KivAggregateMax:
      return "Max";
    case KivAggregateOr:
      return "Or";
    case KivAggregateAnd:
      return "And";
    default:
      return "???";
  }
}

// ---- operators ----------------------------------------------------------------------------------

KivEvalHomomorphismOperatorI::~KivEvalHomomorphismOperatorI() = default;
// The base class answers false to query, applyRun and isCompute, and applyRun leaves its arguments
// untouched, so a derived operator overrides only what it supports.
bool KivEvalHomomorphismOperatorI::query() { return false; }
bool KivEvalHomomorphismOperatorI::applyRun(KivEvalCombinationRun&, KivExtractableI*, KivExtractableI*) {
  return false;
}
bool KivEvalHomomorphismOperatorI::isCompute() { return false; }

KivEvalAggregateOp::~KivEvalAggregateOp() = default;

// Sets the accumulator to the neutral element of the operator, so the first value folded in comes
// through unchanged: 0 + v, 1 * v, or v compared with an infinity. If no value is applied
// afterwards, this start value is what getAccumulator reports. It has to run before each fold, or
// the previous total would carry over.
void KivEvalAggregateOp::begin() {
  switch (code_) {
    case KivAggregateSum:
      accumulator_ = 0.0;
      break;
    case KivAggregateProd:
      accumulator_ = 1.0;
      break;
    case KivAggregateMin:
      accumulator_ = Infinity;
      break;
    case KivAggregateMax:
      accumulator_ = -Infinity;
      break;
    default:
      break;
  }
}

void KivEvalAggregateOp::end() {}

// Folds one body value into the accumulator. The body is cast to a numeric expression without a
// check, so this operator may only be run over numeric bodies. With Sum, the values 2 and 3 take
// the accumulator from 0 to 2 to 5. Codes other than the four arithmetic ones still compute the
// value but leave the accumulator as it was.
void KivEvalAggregateOp::apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) {
  // A body the algorithm did not extract (a term of an aggregate it walked) is computed from its
  // parts.
  auto* term = static_cast<KivNumExprI*>(body);
  KivNum v = algorithm_->isExtracted(term) ? algorithm_->getValue(term) : term->eval(algorithm_);
  switch (code_) {
    case KivAggregateSum:
      accumulator_ = v + accumulator_;
      break;
    case KivAggregateProd:
      accumulator_ = v * accumulator_;
      break;
    case KivAggregateMin:
      // Written as a negated comparison, so a tie also stores v. Starting at Infinity, the values
      // 5, 3, 4 leave 5, then 3, then 3 again because 4 > 3. Rewriting it as v < accumulator_
      // would change what happens when either side is NaN, since every ordered comparison with NaN
      // is false.
      if (!(v > accumulator_)) accumulator_ = v;
      break;
    case KivAggregateMax:
      if (!(accumulator_ > v)) accumulator_ = v;
      break;
    default:
      break;
  }
}

// ---- aggregate expressions ----------------------------------------------------------------------

template <class Base>
KivAggregateExprBase<Base>::KivAggregateExprBase(KivEnvI* env, KivComprehensionI* comprehension, std::int32_t code,
                                                 KivNumExprI* body)
    : Base(env), comprehension_(comprehension), code_(code), body_(body) {
  // Takes one reference on each part that is present; the destructor gives back exactly these,
  // under the same null checks.
  if (comprehension_ != nullptr) comprehension_->incrementReferenceCount();
  if (body_ != nullptr) body_->incrementReferenceCount();
}

template <class Base>
KivAggregateExprBase<Base>::~KivAggregateExprBase() {
  // The base is a template parameter, so env_ must be reached through this-> to be found at all.
  // The two parts are given back by different calls: the comprehension through
  // deleteUnlessRecycled, the body through releaseExpr.
  KivEnvI* env = this->env_;
  if (comprehension_ != nullptr) env->deleteUnlessRecycled(comprehension_);
  if (body_ != nullptr) env->releaseExpr(body_);
}

namespace {

// The operator's name and "( " to the stream; the body, " | ", the comprehension and " ) " to the
// form.
template <class Base>
void aggregateForm(std::ostream& os, const KivExtractableI* node, kiv_detail::DisplayForm& form) {
  // The cast is unchecked, so Base must be the one the node was built with. That is why there are
  // two named wrappers below, one for each instantiation, with the plain signature that
  // displayExpressionTree accepts as a callback.
  auto* aggregate = static_cast<const KivAggregateExprBase<Base>*>(node);
  os << KivAggregateOperatorName(aggregate->getOperator()) << "( ";
  form.operand(aggregate->getBody());
  form.text(" | ");
  form.operand(aggregate->getComprehension());
  form.text(" ) ");
}

}  // namespace

void kiv_detail::intAggregateForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form) {
  aggregateForm<KivIntExprI>(os, node, form);
}

void kiv_detail::numAggregateForm(std::ostream& os, const KivExtractableI* node, DisplayForm& form) {
  aggregateForm<KivNumExprI>(os, node, form);
}

template <class Base>
void KivAggregateExprBase<Base>::displayAggregate(std::ostream& os) const {
  // Chosen at compile time from the base class, which keeps the callback's cast in step with the
  // real type of this.
  constexpr bool Integer = std::is_same_v<Base, KivIntExprI>;
  kiv_detail::displayExpressionTree(os, this, Integer ? &kiv_detail::intAggregateForm : &kiv_detail::numAggregateForm);
}

// The steps depend on each other: the node must be extracted before its homomorphism can be looked
// up, and the homomorphism is what drives the operator. Two objects are involved: the evaluator
// supplies the homomorphism, while the algorithm passed in supplies the body values. A missing
// evaluator, a missing homomorphism and a failed run each raise their own exception, so a number
// is returned only after a completed run.
template <class Base>
KivNum KivAggregateExprBase<Base>::evalAggregate(KivAlgorithmI* algorithm) {
  KivAdvModelEvaluatorI* evaluator = KivAdvModelEvaluatorI::DefaultOf(this->env_);
  if (evaluator == nullptr) throw KivWrongUsage("can not extract");
  evaluator->extractOne(this);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(this);
  if (homomorphism == nullptr) throw KivAlgorithm::NotExtractedException(evaluator, this);
  KivEvalAggregateOp op(algorithm, code_);
  // A failure the environment's error handler swallowed leaves no value.
  if (KivEvalHomomorphismI::evaluate(homomorphism, &op, false) == 0)
    throw KivInvalidExpression(this, KivQelObject(KivInt{0}), KivQelObject(KivInt{0}), 4);
  return op.getAccumulator();
}

// The template's members are defined in this source file, so both instantiations are requested
// explicitly for code that sees only the declarations. A further base type would need its own line
// here.
template class KivAggregateExprBase<KivIntExprI>;
template class KivAggregateExprBase<KivNumExprI>;

KIV_RTTI_DEFINE(KivIntAggregateExprI, KivIntExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntAggregateExprI)

KivIntAggregateExprI::KivIntAggregateExprI(KivEnvI* env, KivComprehensionI* comprehension, std::int32_t code,
                                           KivNumExprI* body)
    : KivAggregateExprBase<KivIntExprI>(env, comprehension, code, body) {}
KivIntAggregateExprI::~KivIntAggregateExprI() = default;

// Gives the neutral element as an integer. Integers have no infinity, so Min starts from IntMax
// and Max from -IntMax. Or and And have no numeric default and end in the exception.
KivInt KivIntAggregateExprI::getDefaultValue() const {
  switch (code_) {
    case KivAggregateSum:
      return 0;
    case KivAggregateProd:
      return 1;
    case KivAggregateMin:
      return IntMax;
    case KivAggregateMax:
      return -IntMax;
    default:
      throw KivWrongUsage(BadOperator);
  }
}

// Both parts are obtained as copies belonging to the target environment, and the clone is
// allocated there too, so it does not point back into the source environment. The constructor
// takes the clone's own references on the copies.
KivExtractableI* KivIntAggregateExprI::makeClone(KivEnvI* env) const {
  KivCopyOperatorChainAhead(env, this);
  auto* body = static_cast<KivNumExprI*>(env->getCopy(body_));
  auto* comprehension = static_cast<KivComprehensionI*>(env->getCopy(comprehension_));
  return new (env) KivIntAggregateExprI(env, comprehension, code_, body);
}

// Children are visited between beginVisit and endVisit, the comprehension before the body.
void KivIntAggregateExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, comprehension_);
  visitor->visitChild(this, body_);
  visitor->endVisit(this);
}

void KivIntAggregateExprI::display(std::ostream& os) const { displayAggregate(os); }
// The result stays a KivNum even for the integer class; no rounding or conversion to KivInt
// happens on the way out.
KivNum KivIntAggregateExprI::eval(KivAlgorithmI* algorithm) { return evalAggregate(algorithm); }
bool KivIntAggregateExprI::isNonground() const { return true; }
bool KivIntAggregateExprI::isAggregate() const { return true; }
// Expansion is refused outright; an aggregate gets its value through eval and the homomorphism.
void KivIntAggregateExprI::expandHook(KivModelI*, void*) { throw KivWrongUsage("can not call expand"); }

KIV_RTTI_DEFINE(KivNumAggregateExprI, KivNumExprI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivNumAggregateExprI)

KivNumAggregateExprI::KivNumAggregateExprI(KivEnvI* env, KivComprehensionI* comprehension, std::int32_t code,
                                           KivNumExprI* body)
    : KivAggregateExprBase<KivNumExprI>(env, comprehension, code, body) {}
KivNumAggregateExprI::~KivNumAggregateExprI() = default;

// Same table as the integer version, but with true infinities for Min and Max, matching the start
// values that KivEvalAggregateOp::begin uses.
KivNum KivNumAggregateExprI::getDefaultValue() const {
  switch (code_) {
    case KivAggregateSum:
      return 0.0;
    case KivAggregateProd:
      return 1.0;
    case KivAggregateMin:
      return Infinity;
    case KivAggregateMax:
      return -Infinity;
    default:
      throw KivWrongUsage(BadOperator);
  }
}

KivExtractableI* KivNumAggregateExprI::makeClone(KivEnvI* env) const {
  KivCopyOperatorChainAhead(env, this);
  auto* body = static_cast<KivNumExprI*>(env->getCopy(body_));
  auto* comprehension = static_cast<KivComprehensionI*>(env->getCopy(comprehension_));
  return new (env) KivNumAggregateExprI(env, comprehension, code_, body);
}

void KivNumAggregateExprI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, comprehension_);
  visitor->visitChild(this, body_);
  visitor->endVisit(this);
}

void KivNumAggregateExprI::display(std::ostream& os) const { displayAggregate(os); }
KivNum KivNumAggregateExprI::eval(KivAlgorithmI* algorithm) { return evalAggregate(algorithm); }
bool KivNumAggregateExprI::isNonground() const { return true; }
bool KivNumAggregateExprI::isAggregate() const { return true; }
void KivNumAggregateExprI::expandHook(KivModelI*, void*) { throw KivWrongUsage("can not call expand"); }

// ---- aggregate constraint -----------------------------------------------------------------------

KIV_RTTI_DEFINE(KivAggregateConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivAggregateConstraintI)

KivAggregateConstraintI::KivAggregateConstraintI(KivEnvI* env, KivComprehensionI* comprehension, KivConstraintI* body,
                                                 std::int32_t code, const char* name)
    : KivConstraintI(env, name), comprehension_(comprehension), body_(body), code_(code) {
  // Only the comprehension is reference counted here. The body pointer is stored without a count,
  // and the destructor accordingly leaves it alone; the two must be changed together.
  if (comprehension_ != nullptr) comprehension_->incrementReferenceCount();
}

KivAggregateConstraintI::~KivAggregateConstraintI() {
  if (comprehension_ != nullptr) env_->deleteUnlessRecycled(comprehension_);
}

// The name is passed on along with the operator code, so the clone carries both.
KivExtractableI* KivAggregateConstraintI::makeClone(KivEnvI* env) const {
  auto* body = static_cast<KivConstraintI*>(env->getCopy(body_));
  auto* comprehension = static_cast<KivComprehensionI*>(env->getCopy(comprehension_));
  return new (env) KivAggregateConstraintI(env, comprehension, body, code_, getName());
}

void KivAggregateConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitChild(this, comprehension_);
  visitor->visitChild(this, body_);
  visitor->endVisit(this);
}

// Null parts are skipped while the punctuation stays, so a node with neither part prints
// "AggregateCT( , )". The operator code is not shown.
void KivAggregateConstraintI::display(std::ostream& os) const {
  os << "AggregateCT( ";
  if (comprehension_ != nullptr) comprehension_->display(os);
  os << ",";
  if (body_ != nullptr) body_->display(os);
  os << " )";
}

bool KivAggregateConstraintI::isNonground() const { return true; }
bool KivAggregateConstraintI::isAggregate() const { return true; }

// ---- builders -----------------------------------------------------------------------------------

KivIntExprArg KivIntAggregate(std::int32_t code, KivComprehensionI* comprehension, const KivNumExprArg& body) {
  KivNumExprI* b = body.getImpl();
  if (b == nullptr) throw KivWrongUsage(EmptyBody);
  KivEnvI* env = b->getEnv();
  return KivIntExprArg(new (env) KivIntAggregateExprI(env, comprehension, code, b));
}

KivNumExprArg KivNumAggregate(std::int32_t code, KivComprehensionI* comprehension, const KivNumExprArg& body) {
  KivNumExprI* b = body.getImpl();
  if (b == nullptr) throw KivWrongUsage(EmptyBody);
  KivEnvI* env = b->getEnv();
  return KivNumExprArg(new (env) KivNumAggregateExprI(env, comprehension, code, b));
}

// No name is passed, so the constructor's default applies; makeClone is the caller that supplies
// one.
KivConstraint KivAggregateConstraint(std::int32_t code, KivComprehensionI* comprehension, const KivConstraint& body) {
  KivConstraintI* b = body.getImpl();
  if (b == nullptr) throw KivWrongUsage(EmptyBody);
  KivEnvI* env = b->getEnv();
  return KivConstraint(new (env) KivAggregateConstraintI(env, comprehension, b, code));
}
