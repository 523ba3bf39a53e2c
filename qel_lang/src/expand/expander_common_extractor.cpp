#include <cmath>
#include <limits>

#include "expander_operators.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/conditional_expr.h"
#include "kiv/env.h"
#include "kiv/eval_node.h"
#include "kiv/exception.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/model.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/qel_object.h"
#include "kiv/range_expr.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/set_var_types.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_pattern.h"
#include "kiv/variables.h"
#include "kivqel/private/expander.h"

namespace {

using Evaluator = KivAdvModelEvaluatorI;

// The node of x, extracted first when it has none.
KivEvalExprI* nodeOf(Evaluator* evaluator, KivExtractableI* x) { return evaluator->getOrExtractEvalExpr(x); }

// The copy of x through the running copy operation (itself substituted).
template <class T>
T* copyOf(KivAdvExpanderI* expander, T* x) {
  return static_cast<T*>(expander->getEnv()->getCopy(x));
}

KivInt intValue(KivEvalExprI* node) { return static_cast<KivEvalIntExprI*>(node)->getIntMin(); }
KivNum numValue(KivEvalExprI* node) { return static_cast<KivEvalNumExprI*>(node)->getMin(); }

// A ground operand whose node is bound: its node, else null.
KivEvalExprI* boundNode(Evaluator* evaluator, KivExtractableI* x) {
  KivEvalExprI* node = evaluator->getEvalExpr(x);
  return KivQelTryEvalAny(node) ? node : nullptr;
}

template <class Rule>
class Inner : public KivExpanderInnerExtractor {
public:
  explicit Inner(Rule rule) : rule_(rule) {}
  KivExtractableI* extract(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) override {
    return rule_(expander, evaluator, object);
  }

private:
  Rule rule_;
};

template <class Class, class Rule>
void add(KivExpanderExtractor& table, Rule rule) {
  table.registerHandler(Class::GetTypeIndex(), new Inner<Rule>(rule));
}

// ---- rules ---------------------------------------------------------------------------------------

KivExtractableI* keep(KivAdvExpanderI*, Evaluator*, KivExtractableI* object) { return object; }

template <class Constant>
KivExtractableI* index(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  KivEvalExprI* node = nodeOf(evaluator, object);
  if (!KivQelTryEvalAny(node)) return object;
  KivEnvI* env = expander->getEnv();
  if constexpr (std::is_same_v<Constant, KivIntLinTermI>)
    return new (env) KivIntLinTermI(env, intValue(node));
  else if constexpr (std::is_same_v<Constant, KivNumLinTermI>)
    return new (env) KivNumLinTermI(env, numValue(node));
  else
    return new (env) KivSymbolConstI(env, static_cast<KivSymbolI*>(static_cast<KivEvalAnyExprI*>(node)->getValue()));
}

KivExtractableI* forall(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* all = static_cast<KivForAllI*>(object);
  KivEnvI* env = expander->getEnv();
  if (expander->forallBudget <= 0) {
    auto* comprehension = dynamic_cast<KivComprehensionI*>(all->getComprehension());
    if (comprehension == nullptr || !expander->isComprehensionEvaluable(comprehension)) return nullptr;
    KivAdvModelEvaluator::Iterator combinations(evaluator, comprehension);
    if (combinations.ok()) return nullptr;
    return new (env) KivConstConstraintI(env, 1);
  }
  KivExpanderSaved<KivInt> budget(expander->forallBudget);
  --expander->forallBudget;
  nodeOf(evaluator, object);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(object);
  if (homomorphism == nullptr) return nullptr;
  KivExpanderForAllToAndOperatorI op(expander);
  evaluator->evaluateHomomorphism(homomorphism, &op, false);
  expander->expansionCount += op.getCount();
  auto* model = new (env) KivModelI(env);
  model->add(op.getInstances());
  return model;
}

KivExtractableI* andOr(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* aggregate = static_cast<KivAggregateConstraintI*>(object);
  const std::int32_t kind = aggregate->getOperator();
  if (expander->forallBudget <= 0 || (kind != 4 && kind != 5)) return nullptr;
  KivExpanderSaved<KivInt> budget(expander->forallBudget);
  --expander->forallBudget;
  nodeOf(evaluator, object);
  KivEvalHomomorphismI* homomorphism = evaluator->getConstraintHomomorphism(object);
  if (homomorphism == nullptr) return nullptr;
  KivExpanderAggregateConstraintOperatorI op(expander);
  evaluator->evaluateHomomorphism(homomorphism, &op, false);
  expander->expansionCount += op.getCount();
  KivEnvI* env = expander->getEnv();
  KivLogicalListConstraintI* list;
  if (kind == 5)
    list = new (env) KivAndI(env);
  else
    list = new (env) KivOrI(env);
  list->add(op.getInstances());
  return list;
}

// The value of an aggregate over no combination.
KivNum defaultValue(std::int32_t code, bool integer) {
  switch (code) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return integer ? 9007199254740991.0 : std::numeric_limits<KivNum>::infinity();
    case 3:
      return integer ? -9007199254740991.0 : -std::numeric_limits<KivNum>::infinity();
    default:
      throw KivWrongUsage("KivIntAggregateExprI::getDefaultValue : bad operator");
  }
}

template <class Aggregate, class Operator>
KivExtractableI* aggregate(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  constexpr bool integer = std::is_same_v<Aggregate, KivIntAggregateExprI>;
  auto* sum = static_cast<Aggregate*>(object);
  KivEnvI* env = expander->getEnv();
  auto constant = [env](KivNum value) -> KivExtractableI* {
    if constexpr (integer)
      return new (env) KivIntLinTermI(env, static_cast<KivInt>(value));
    else
      return new (env) KivNumLinTermI(env, value);
  };
  if (expander->aggregateBudget <= 0) {
    KivComprehensionI* comprehension = sum->getComprehension();
    if (!expander->isComprehensionEvaluable(comprehension)) return nullptr;
    KivAdvModelEvaluator::Iterator combinations(evaluator, comprehension);
    if (combinations.ok()) return nullptr;
    return constant(defaultValue(sum->getOperator(), integer));
  }
  defaultValue(sum->getOperator(), integer);
  KivExpanderSaved<KivInt> budget(expander->aggregateBudget);
  --expander->aggregateBudget;
  nodeOf(evaluator, object);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(object);
  if (homomorphism == nullptr) return nullptr;
  Operator op(expander, sum->getOperator());
  evaluator->evaluateHomomorphism(homomorphism, &op, false);
  expander->expansionCount += op.getCount();
  return op.getAccumulator().getImpl();
}

// A product with one or two bound factors.
template <class Times, class Arg>
KivExtractableI* product(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* times = static_cast<Times*>(object);
  if (!expander->extractIfGround(times->getLeft()) || !expander->extractIfGround(times->getRight())) return nullptr;
  KivEvalExprI* left = boundNode(evaluator, times->getLeft());
  KivEvalExprI* right = boundNode(evaluator, times->getRight());
  KivEnvI* env = expander->getEnv();
  constexpr bool integer = std::is_same_v<Arg, KivIntExprArg>;
  auto value = [](KivEvalExprI* node) { return integer ? KivNum(intValue(node)) : numValue(node); };
  if (left != nullptr && right != nullptr) {
    if constexpr (integer)
      return new (env) KivIntLinTermI(env, intValue(left) * intValue(right));
    else
      return new (env) KivNumLinTermI(env, numValue(left) * numValue(right));
  }
  if (left == nullptr && right == nullptr) return nullptr;
  KivNumExprI* other = left != nullptr ? times->getRight() : times->getLeft();
  KivNum factor = value(left != nullptr ? left : right);
  if constexpr (integer)
    return (static_cast<KivInt>(factor) * KivIntExprArg(static_cast<KivIntExprI*>(copyOf(expander, other)))).getImpl();
  else
    return (factor * KivNumExprArg(copyOf(expander, other))).getImpl();
}

KivExtractableI* intQuotient(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* div = static_cast<KivIntDivI*>(object);
  if (!expander->extractIfGround(div->getLeft()) || !expander->extractIfGround(div->getRight())) return nullptr;
  KivEvalExprI* dividend = boundNode(evaluator, div->getLeft());
  KivEvalExprI* divisor = boundNode(evaluator, div->getRight());
  KivEnvI* env = expander->getEnv();
  if (dividend != nullptr && divisor != nullptr) {
    if (intValue(divisor) == 0)
      throw KivInvalidExpression(object, KivQelObject(static_cast<KivExtractableI*>(div->getRight())),
                                 KivQelObject(KivInt(0)), 1);
    return new (env) KivIntLinTermI(env, intValue(dividend) / intValue(divisor));
  }
  if (divisor != nullptr) return (KivIntExprArg(copyOf(expander, div->getLeft())) / intValue(divisor)).getImpl();
  if (dividend != nullptr) return (intValue(dividend) / KivIntExprArg(copyOf(expander, div->getRight()))).getImpl();
  return nullptr;
}

KivExtractableI* numQuotient(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* div = static_cast<KivNumDivI*>(object);
  if (!expander->extractIfGround(div->getLeft()) || !expander->extractIfGround(div->getRight())) return nullptr;
  KivEvalExprI* dividend = boundNode(evaluator, div->getLeft());
  KivEvalExprI* divisor = boundNode(evaluator, div->getRight());
  KivEnvI* env = expander->getEnv();
  if (dividend != nullptr && divisor != nullptr)
    return new (env) KivNumLinTermI(env, numValue(dividend) / numValue(divisor));
  if (divisor != nullptr) return (KivNumExprArg(copyOf(expander, div->getLeft())) / numValue(divisor)).getImpl();
  if (dividend != nullptr) return (numValue(dividend) / KivNumExprArg(copyOf(expander, div->getRight()))).getImpl();
  return nullptr;
}

// The copy of the branch a bound condition chooses.
template <class Conditional>
KivExtractableI* conditional(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* choice = static_cast<Conditional*>(object);
  if (!expander->extractIfGround(choice->getCondition())) return nullptr;
  KivEvalExprI* condition = boundNode(evaluator, choice->getCondition());
  if (condition == nullptr) return nullptr;
  auto* node = static_cast<KivEvalNumExprI*>(condition);
  if (node->getMin() >= 1) return copyOf(expander, choice->getThen());
  if (node->getMax() <= 0) return copyOf(expander, choice->getElse());
  return nullptr;
}

KivExtractableI* boundedRange(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* range = static_cast<KivRangeWithExprBoundsI*>(object);
  if (!expander->extractIfGround(range->getLowerExpr()) || !expander->extractIfGround(range->getUpperExpr()))
    return nullptr;
  KivEvalExprI* lower = boundNode(evaluator, range->getLowerExpr());
  KivEvalExprI* upper = boundNode(evaluator, range->getUpperExpr());
  if (lower == nullptr || upper == nullptr) return nullptr;
  KivEnvI* env = expander->getEnv();
  return new (env) KivRangeI(env, numValue(lower), copyOf<KivNumExprI>(expander, range->getExpr()), numValue(upper));
}

// A range over two ground and bound bounds: a new range over their constants.
template <class Range>
KivExtractableI* range(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  KivIntRangeExprI* asSet = nullptr;
  Range* bounds = static_cast<Range*>(object);
  if constexpr (std::is_same_v<Range, KivIntRangeAsIntSetExprI>) {
    asSet = static_cast<KivIntRangeAsIntSetExprI*>(object)->getRange();
    if (asSet == nullptr) return nullptr;
  }
  KivNumExprI* lowerExpr = asSet != nullptr ? asSet->getLB() : bounds->getLB();
  KivNumExprI* upperExpr = asSet != nullptr ? asSet->getUB() : bounds->getUB();
  if (!expander->extractIfGround(lowerExpr) || !expander->extractIfGround(upperExpr)) return nullptr;
  KivEvalExprI* lower = boundNode(evaluator, lowerExpr);
  KivEvalExprI* upper = boundNode(evaluator, upperExpr);
  if (lower == nullptr || upper == nullptr) return nullptr;
  KivEnvI* env = expander->getEnv();
  if constexpr (std::is_same_v<Range, KivNumRangeExprI>) {
    return new (env) KivNumRangeExprI(env, new (env) KivNumLinTermI(env, numValue(lower)),
                                      new (env) KivNumLinTermI(env, static_cast<KivEvalNumExprI*>(upper)->getMax()));
  } else {
    auto* made = new (env) KivIntRangeExprI(env, new (env) KivIntLinTermI(env, intValue(lower)),
                                            new (env) KivIntLinTermI(env, intValue(upper)));
    if constexpr (std::is_same_v<Range, KivIntRangeAsIntSetExprI>)
      return new (env) KivIntRangeAsIntSetExprI(env, made);
    else
      return made;
  }
}

// A tuple index gets its node and stays shared; a tuple pattern gets its node and is copied.
KivExtractableI* tupleIndex(KivAdvExpanderI*, Evaluator* evaluator, KivExtractableI* object) {
  nodeOf(evaluator, object);
  return object;
}
KivExtractableI* tuplePattern(KivAdvExpanderI*, Evaluator* evaluator, KivExtractableI* object) {
  nodeOf(evaluator, object);
  return nullptr;
}

// An element of an array of expressions at a bound index: the element itself, shared.
template <class Element>
KivExtractableI* elementObject(KivAdvExpanderI*, Evaluator* evaluator, KivExtractableI* object) {
  auto* element = static_cast<Element*>(object);
  nodeOf(evaluator, object);
  KivEvalExprI* index = evaluator->getEvalExpr(element->getIndex());
  if (!KivQelTryEvalAny(index)) return nullptr;
  KivInt position = intValue(index);
  if (position < 0 || position >= element->getSize()) throw KivWrongUsage("array element index out of bounds");
  return element->getElement(position);
}

}  // namespace

bool KivQelTryEvalAny(KivEvalExprI* node) {
  auto* value = dynamic_cast<KivEvalIndexExprI*>(node);
  if (value == nullptr) return false;
  try {
    return value->isBound();
  } catch (const KivException&) {
    return false;
  }
}

bool KivQelTryEvalCollection(KivEvalExprI* node) {
  if (node == nullptr) return false;
  try {
    return node->isCollectionBound();
  } catch (const KivGenerator::OutOfScope&) {
    return false;
  } catch (const KivAlgorithm::NotExtractedException&) {
    return false;
  } catch (const KivAdvModelEvaluator::Overflow&) {
    return false;
  }
}

KivExpanderCommonExtractor::~KivExpanderCommonExtractor() = default;

void KivExpanderCommonExtractor::registerAll() {
  add<KivNumVarI>(*this, keep);
  add<KivIntSetVarI>(*this, keep);
  add<KivIntSetCardVarI>(*this, keep);
  add<KivSemiContVarI>(*this, keep);
  add<KivIntIndexI>(*this, index<KivIntLinTermI>);
  add<KivNumIndexI>(*this, index<KivNumLinTermI>);
  add<KivSymbolIndexI>(*this, index<KivSymbolConstI>);
  add<KivIntRangeExprI>(*this, range<KivIntRangeExprI>);
  add<KivIntRangeAsIntSetExprI>(*this, range<KivIntRangeAsIntSetExprI>);
  add<KivNumRangeExprI>(*this, range<KivNumRangeExprI>);
  add<KivTupleIndexI>(*this, tupleIndex);
  add<KivTuplePatternI>(*this, tuplePattern);
  add<KivForAllI>(*this, forall);
  add<KivAggregateConstraintI>(*this, andOr);
  add<KivIntAggregateExprI>(*this, aggregate<KivIntAggregateExprI, KivExpanderIntExprOperatorI>);
  add<KivNumAggregateExprI>(*this, aggregate<KivNumAggregateExprI, KivExpanderNumExprOperatorI>);
  add<KivNumExprArrayElementI>(*this, elementObject<KivNumExprArrayElementI>);
  add<KivNumTimesI>(*this, product<KivNumTimesI, KivNumExprArg>);
  add<KivIntTimesI>(*this, product<KivIntTimesI, KivIntExprArg>);
  add<KivNumDivI>(*this, numQuotient);
  add<KivIntDivI>(*this, intQuotient);
  add<KivRangeWithExprBoundsI>(*this, boundedRange);
  add<KivConditionalConstraintI>(*this, conditional<KivConditionalConstraintI>);
  add<KivConditionalIntExprI>(*this, conditional<KivConditionalIntExprI>);
  add<KivConditionalNumExprI>(*this, conditional<KivConditionalNumExprI>);
  add<KivConditionalIntSetExprI>(*this, conditional<KivConditionalIntSetExprI>);
  add<KivConditionalNumSetExprI>(*this, conditional<KivConditionalNumSetExprI>);
  add<KivConditionalSymbolExprI>(*this, conditional<KivConditionalSymbolExprI>);
  add<KivConditionalSymbolSetExprI>(*this, conditional<KivConditionalSymbolSetExprI>);
  add<KivConditionalTupleExprI>(*this, conditional<KivConditionalTupleExprI>);
  add<KivConditionalTupleSetExprI>(*this, conditional<KivConditionalTupleSetExprI>);
}
