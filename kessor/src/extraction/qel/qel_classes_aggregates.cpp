// Object extractors of the language's aggregates over ground generators: sums, products, minima
// and maxima of integer or float terms, conjunctions and disjunctions of constraints, and
// piecewise-linear functions whose breakpoints and slopes a comprehension gives.
//
// An aggregate is extracted into the model evaluator, whose node holds the evaluation over every
// combination of the generators (the homomorphism); an operator of qel_aggregates.h, run by that
// evaluation, gathers the La objects of the body at each combination into one La object.
#include "extraction/ksr_extractors.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/algorithm.h"
#include "kiv/comprehension.h"
#include "kiv/scope_guard.h"
#include "zovp/extraction/qel/qel_aggregates.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"

using Set = KivLaQelExtractorSet;

namespace {

// The evaluator node of the aggregate, whose generators and filters must not depend on decision
// variables.
KivEvalExprI* groundAggregateNode(KivLaQelExtractorI& x, KivExtractableI* aggregate, KivExtractableI* comprehension) {
  KivEvalExprI* node = x.getLanguageEvaluator()->getOrExtractEvalExpr(aggregate);
  if (!node || (comprehension && x.dependsOnVariables(comprehension))) throw KivAlgorithm::ExtractFailure();
  return node;
}

// Runs the operator over every combination of the homomorphism, with the constraint labels not
// reported meanwhile (the instances are not the model's constraints); KivAlgorithm::ExtractFailure
// when an evaluation of the body failed.
void runHomomorphism(KivLaQelExtractorI& x, KivEvalHomomorphismI* homomorphism, KivEvalHomomorphismOperatorI& op,
                     bool withValues) {
  if (!homomorphism) throw KivAlgorithm::ExtractFailure();
  const bool reporting = x.isLabelReporting();
  x.setLabelReporting(false);
  KivAtScopeExit restore([&] {
    if (reporting) x.setLabelReporting(true);
  });
  const KivInt complete = KivEvalHomomorphismI::evaluate(homomorphism, &op, withValues);
  if (complete == 0 || homomorphism->hasFailed()) throw KivAlgorithm::ExtractFailure();
}

// The La object of an aggregate that an operator of the given class accumulates.
template <class Operator, bool Constraint>
ZovLaObject* accumulate(KivLaQelExtractorI& x, KivExtractableI* aggregate) {
  KivAdvModelEvaluatorI* evaluator = x.getLanguageEvaluator();
  KivEvalHomomorphismI* homomorphism =
      Constraint ? evaluator->getConstraintHomomorphism(aggregate) : evaluator->getExprHomomorphism(aggregate);
  Operator op(&x);
  runHomomorphism(x, homomorphism, op, true);
  return op.getResult();
}

using Accumulate = ZovLaObject* (*)(KivLaQelExtractorI&, KivExtractableI*);

// The operators by aggregate kind (KivAggregateOperator): sum, product, minimum, maximum of terms of
// type T; or and and of constraints.
template <class T>
constexpr Accumulate ArithmeticalOperators[] = {
    &accumulate<KivLaAggregateSumOperator<T>, false>,
    &accumulate<KivLaAggregateProdOperator<T>, false>,
    &accumulate<KivLaAggregateMinOperator<T>, false>,
    &accumulate<KivLaAggregateMaxOperator<T>, false>,
};
constexpr Accumulate ConstraintOperators[] = {
    &accumulate<KivLaAggregateOrOperator, true>,
    &accumulate<KivLaAggregateAndOperator, true>,
};

// The operator of the kind among those of the table whose first kind is `first`; an unknown kind
// has none (KivWrongUsage).
template <std::size_t N>
Accumulate operatorOf(const Accumulate (&table)[N], std::int32_t kind, std::int32_t first) {
  const std::int64_t at = static_cast<std::int64_t>(kind) - first;
  if (at < 0 || at >= static_cast<std::int64_t>(N)) throw KivWrongUsage("ASSERT FAILED: unknown aggregate operator");
  return table[at];
}

template <class Aggregate, class T>
ZovLaObject* extractArithmeticalAggregate(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* aggregate = static_cast<Aggregate*>(e);
  const Accumulate run = operatorOf(ArithmeticalOperators<T>, aggregate->getOperator(), KivAggregateSum);
  groundAggregateNode(x, e, aggregate->getComprehension());
  return run(x, e);
}

}  // namespace

ZovLaObject* Set::extractKivIntAggregateExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  return extractArithmeticalAggregate<KivIntAggregateExprI, long long>(x, e);
}

ZovLaObject* Set::extractKivNumAggregateExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  return extractArithmeticalAggregate<KivNumAggregateExprI, double>(x, e);
}

// The conjunction or disjunction takes the aggregate's name when it has none of its own.
ZovLaObject* Set::extractKivAggregateConstraintI(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* aggregate = static_cast<KivAggregateConstraintI*>(e);
  const Accumulate run = operatorOf(ConstraintOperators, aggregate->getOperator(), KivAggregateOr);
  groundAggregateNode(x, e, aggregate->getComprehension());
  ZovLaObject* result = run(x, e);
  if (result && !x.getModel()->getName(*result) && e->getName()) x.getModel()->setName(result, e->getName());
  return result;
}

// The function's breakpoints, slopes and anchor point come from the evaluator's node; the form
// (slopes or points) from the class.
ZovLaObject* Set::extractKivAggregatePwlExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* function = static_cast<KivAggregatePwlExprI*>(e);
  auto* node = dynamic_cast<KivEvalAggregatePwlI*>(groundAggregateNode(x, e, function->getComprehension()));
  if (!node) throw KivAlgorithm::ExtractFailure();
  ZovLaModel* model = x.getModel();
  const KivInt n = node->getNbBreakpoints();
  const KivNum* breakpoints = node->getBreakpoints();
  const KivNum* slopes = node->getSlopes();
  if (n < 0 || (n > 0 && !breakpoints) || !slopes) throw KivAlgorithm::ExtractFailure();
  ZovLaObject* points = KivLaMade(ZovLaFloatArray::make(model, n, breakpoints));
  ZovLaObject* gradients = KivLaMade(ZovLaFloatArray::make(model, n + 1, slopes));
  const double anchorX = node->getAnchorX();
  const double anchorY = node->getAnchorY();
  ZovLaObject* operand = x.extractOperand(function->getArgument());
  if (e->isType(KivAggregatePointsPwlExprI::GetTypeInfo()))
    return KivLaMade(
        ZovLaCoordinatePiecewiseLinear::make(model, operand, anchorX, points, gradients, anchorY, e->getName()));
  return KivLaMade(ZovLaSlopePiecewiseLinear::make(model, operand, points, gradients, anchorX, anchorY, e->getName()));
}
