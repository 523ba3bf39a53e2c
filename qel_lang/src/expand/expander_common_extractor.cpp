#include <cmath>
#include <limits>
#include <vector>

#include "expander_operators.h"
#include "expander_rules.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/algorithm.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collection_item_expr.h"
#include "kiv/collection_operators.h"
#include "kiv/conditional_expr.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/eval_node.h"
#include "kiv/exception.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/map_index.h"
#include "kiv/model.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/ordered_set.h"
#include "kiv/piecewise_linear.h"
#include "kiv/qel_object.h"
#include "kiv/range_expr.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/scope_guard.h"
#include "kiv/set_aggregate.h"
#include "kiv/set_var_types.h"
#include "kiv/slot_in_tuple_expr.h"
#include "kiv/sub_map_expr.h"
#include "kiv/symbol_comparison.h"
#include "kiv/symbol_const.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_pattern.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/tuple_set_operators.h"
#include "kiv/tuple_sub_map_expr.h"
#include "kiv/value_array_expr.h"
#include "kiv/variables.h"
#include "kivqel/private/expander.h"

namespace {

using namespace kivqel_expander;

// The copy of x through the running copy operation (itself substituted).
template <class T>
T* copyOf(KivAdvExpanderI* expander, T* x) {
  return static_cast<T*>(expander->getEnv()->getCopy(x));
}

// What the operation builds on the copy of x, the copy held meanwhile. Every use of x in the running
// copy operation gets that same copy: an operator that updates an operand nobody holds in place (a
// linear term scaled, its parts replaced and released) would change it for the other uses and
// release parts of it the copy operation has recorded. Held, the copy is copied before it is
// updated. Nothing holds it afterwards when the result does not; it stays with the environment.
template <class T, class Operation>
KivExtractableI* builtOnCopy(KivAdvExpanderI* expander, T* x, Operation operation) {
  T* copy = copyOf(expander, x);
  copy->incrementReferenceCount();
  KivAtScopeExit unhold([copy] { copy->decrementReferenceCount(); });
  return operation(copy);
}

KivInt intValue(KivEvalExprI* node) { return static_cast<KivEvalIntExprI*>(node)->getIntMin(); }
KivNum numValue(KivEvalExprI* node) { return static_cast<KivEvalNumExprI*>(node)->getMin(); }

// A ground operand whose node is bound: its node, else null.
KivEvalExprI* boundNode(Evaluator* evaluator, KivExtractableI* x) {
  KivEvalExprI* node = evaluator->getEvalExpr(x);
  return KivQelTryEvalAny(node) ? node : nullptr;
}

// ---- rules ---------------------------------------------------------------------------------------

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
  KivExpanderFlatteningOff flattening(evaluator, true);
  nodeOf(evaluator, object);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(object);
  if (homomorphism == nullptr) return nullptr;
  KivExpanderForAllToAndOperatorI op(expander);
  // A failure of one combination, reported and swallowed by the error handler, fails the copy.
  if (evaluator->evaluateHomomorphism(homomorphism, &op, false) == 0) throw KivAlgorithm::ExtractFailure();
  expander->expansionCount += op.getCount();
  // The conjunction of the instances: a constraint, so that it may stand where the forall stood (a
  // member of a conjunction, the branch of a conditional).
  auto* instances = new (env) KivAndI(env);
  instances->add(op.getInstances());
  return instances;
}

KivExtractableI* andOr(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* aggregate = static_cast<KivAggregateConstraintI*>(object);
  const std::int32_t kind = aggregate->getOperator();
  if (expander->forallBudget <= 0 || (kind != 4 && kind != 5)) return nullptr;
  KivExpanderSaved<KivInt> budget(expander->forallBudget);
  --expander->forallBudget;
  KivExpanderFlatteningOff flattening(evaluator, true);
  nodeOf(evaluator, object);
  KivEvalHomomorphismI* homomorphism = evaluator->getConstraintHomomorphism(object);
  if (homomorphism == nullptr) return nullptr;
  KivExpanderAggregateConstraintOperatorI op(expander);
  // A failure of one combination, reported and swallowed by the error handler, fails the copy.
  if (evaluator->evaluateHomomorphism(homomorphism, &op, false) == 0) throw KivAlgorithm::ExtractFailure();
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
  // A failure of one combination, reported and swallowed by the error handler, fails the copy.
  if (evaluator->evaluateHomomorphism(homomorphism, &op, false) == 0) throw KivAlgorithm::ExtractFailure();
  expander->expansionCount += op.getCount();
  return op.getAccumulator().getImpl();
}

// ---- chains of products, quotients and conditionals ------------------------------------------------

// The operand whose copy the rule of a product or quotient makes its replacement of: the one operand
// that is not bound when the other is; null when the rule makes a constant or nothing.
template <class Node>
KivExtractableI* openFactor(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* node = static_cast<Node*>(object);
  if (!expander->extractIfGround(node->getLeft()) || !expander->extractIfGround(node->getRight())) return nullptr;
  const bool left = boundNode(evaluator, node->getLeft()) != nullptr;
  const bool right = boundNode(evaluator, node->getRight()) != nullptr;
  if (left == right) return nullptr;
  return left ? static_cast<KivExtractableI*>(node->getRight()) : node->getLeft();
}

// The branch a bound condition chooses, whose copy the rule of a conditional is; else null.
template <class Conditional>
KivExtractableI* chosenBranch(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* choice = static_cast<Conditional*>(object);
  if (!expander->extractIfGround(choice->getCondition())) return nullptr;
  KivEvalExprI* condition = boundNode(evaluator, choice->getCondition());
  if (condition == nullptr) return nullptr;
  auto* node = static_cast<KivEvalNumExprI*>(condition);
  if (node->getMin() >= 1) return choice->getThen();
  if (node->getMax() <= 0) return choice->getElse();
  return nullptr;
}

// The classes whose rule replaces an object by the copy of one of its operands (changed or not),
// and that operand.
struct ChainClass {
  KivInt (*typeIndex)();
  KivExtractableI* (*open)(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object);
};

const ChainClass ChainClasses[] = {
    {&KivNumTimesI::GetTypeIndex, &openFactor<KivNumTimesI>},
    {&KivIntTimesI::GetTypeIndex, &openFactor<KivIntTimesI>},
    {&KivNumDivI::GetTypeIndex, &openFactor<KivNumDivI>},
    {&KivIntDivI::GetTypeIndex, &openFactor<KivIntDivI>},
    {&KivConditionalConstraintI::GetTypeIndex, &chosenBranch<KivConditionalConstraintI>},
    {&KivConditionalIntExprI::GetTypeIndex, &chosenBranch<KivConditionalIntExprI>},
    {&KivConditionalNumExprI::GetTypeIndex, &chosenBranch<KivConditionalNumExprI>},
    {&KivConditionalIntSetExprI::GetTypeIndex, &chosenBranch<KivConditionalIntSetExprI>},
    {&KivConditionalNumSetExprI::GetTypeIndex, &chosenBranch<KivConditionalNumSetExprI>},
    {&KivConditionalSymbolExprI::GetTypeIndex, &chosenBranch<KivConditionalSymbolExprI>},
    {&KivConditionalSymbolSetExprI::GetTypeIndex, &chosenBranch<KivConditionalSymbolSetExprI>},
    {&KivConditionalTupleExprI::GetTypeIndex, &chosenBranch<KivConditionalTupleExprI>},
    {&KivConditionalTupleSetExprI::GetTypeIndex, &chosenBranch<KivConditionalTupleSetExprI>},
};

const ChainClass* chainClassOf(const KivExtractableI* object) {
  if (object == nullptr) return nullptr;
  const KivInt index = object->getTypeIndex();
  for (const ChainClass& c : ChainClasses)
    if (c.typeIndex() == index) return &c;
  return nullptr;
}

// Before the rule of a chain class copies the operand it keeps, the links below it that would be
// copied one through another (a product of a product of ...) are copied from the far end, each by a
// request of its own that finds the link below made: a chain as long as the model costs no call
// depth. A link whose rule the walk itself asked for does not walk again.
void copyChainAhead(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object, const ChainClass& chain) {
  if (expander->chainLinkAhead == object) return;
  std::vector<KivExtractableI*> links;
  for (KivExtractableI* open = chain.open(expander, evaluator, object); open != nullptr;) {
    const ChainClass* next = chainClassOf(open);
    if (next == nullptr) break;
    links.push_back(open);
    try {
      open = next->open(expander, evaluator, open);
    } catch (const KivGenerator::OutOfScope&) {
      // That link's own rule meets the same and is copied as it is.
      break;
    }
  }
  KivExpanderSaved<KivExtractableI*> saved(expander->chainLinkAhead);
  KivEnvI* env = expander->getEnv();
  for (auto link = links.rbegin(); link != links.rend(); ++link) {
    expander->chainLinkAhead = *link;
    env->getCopy(*link);
  }
}

// The rule of a chain class, its links below copied ahead.
template <KivExtractableI* (*Rule)(KivAdvExpanderI*, Evaluator*, KivExtractableI*)>
KivExtractableI* chainRule(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  if (const ChainClass* chain = chainClassOf(object)) copyChainAhead(expander, evaluator, object, *chain);
  return Rule(expander, evaluator, object);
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
  return builtOnCopy(expander, other, [factor](KivNumExprI* copy) -> KivExtractableI* {
    if constexpr (integer)
      return (static_cast<KivInt>(factor) * KivIntExprArg(static_cast<KivIntExprI*>(copy))).getImpl();
    else
      return (factor * KivNumExprArg(copy)).getImpl();
  });
}

KivExtractableI* intQuotient(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* div = static_cast<KivIntDivI*>(object);
  if (!expander->extractIfGround(div->getLeft()) || !expander->extractIfGround(div->getRight())) return nullptr;
  KivEvalExprI* dividend = boundNode(evaluator, div->getLeft());
  KivEvalExprI* divisor = boundNode(evaluator, div->getRight());
  KivEnvI* env = expander->getEnv();
  if (divisor != nullptr && intValue(divisor) == 0) {
    if (expander->keepValueless) return nullptr;
    throw KivInvalidExpression(object, KivQelObject(static_cast<KivExtractableI*>(div->getRight())),
                               KivQelObject(KivInt(0)), 1);
  }
  if (dividend != nullptr && divisor != nullptr)
    return new (env) KivIntLinTermI(env, intValue(dividend) / intValue(divisor));
  // The integer quotient of the copy and the bound value (the operator "/" would divide as numbers).
  if (divisor != nullptr) return KivDiv(KivIntExprArg(copyOf(expander, div->getLeft())), intValue(divisor)).getImpl();
  if (dividend != nullptr)
    return KivDiv(intValue(dividend), KivIntExprArg(copyOf(expander, div->getRight()))).getImpl();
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
  if (divisor != nullptr) {
    const KivNum value = numValue(divisor);
    return builtOnCopy(expander, div->getLeft(),
                       [value](KivNumExprI* copy) { return (KivNumExprArg(copy) / value).getImpl(); });
  }
  if (dividend != nullptr) return (numValue(dividend) / KivNumExprArg(copyOf(expander, div->getRight()))).getImpl();
  return nullptr;
}

// The copy of the branch a bound condition chooses.
template <class Conditional>
KivExtractableI* conditional(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  KivExtractableI* branch = chosenBranch<Conditional>(expander, evaluator, object);
  return branch != nullptr ? copyOf(expander, branch) : nullptr;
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

// An element of an array of expressions at a bound index: the element, copied. The body
// serves the integer and float classes; the integer one has only a run-time type here (no object
// of it is made), so only the float class's fields are ever read.
KivExtractableI* elementObject(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  auto* element = dynamic_cast<KivNumExprArrayElementI*>(object);
  if (element == nullptr) return nullptr;
  nodeOf(evaluator, object);
  KivEvalExprI* index = evaluator->getEvalExpr(element->getIndex());
  if (!KivQelTryEvalAny(index)) return nullptr;
  KivInt position = intValue(index);
  if (position < 0 || position >= element->getSize()) {
    if (expander->keepValueless) return nullptr;
    throw KivWrongUsage("array element index out of bounds");
  }
  return heldExpression(expander, element->getElement(position));
}

// A constant of the value of a bound node: integer or float term, symbol or tuple constant.
template <class Constant>
KivExtractableI* constantOf(KivEnvI* env, KivEvalExprI* node) {
  if constexpr (std::is_same_v<Constant, KivIntLinTermI>) {
    return new (env) KivIntLinTermI(env, intValue(node));
  } else if constexpr (std::is_same_v<Constant, KivNumLinTermI>) {
    return new (env) KivNumLinTermI(env, numValue(node));
  } else if constexpr (std::is_same_v<Constant, KivSymbolConstI>) {
    return new (env) KivSymbolConstI(env, static_cast<KivSymbolI*>(static_cast<KivEvalAnyExprI*>(node)->getValue()));
  } else {
    auto* tuple = dynamic_cast<KivEvalTupleI*>(static_cast<KivRtti*>(static_cast<KivEvalAnyExprI*>(node)->getValue()));
    return tuple != nullptr ? new (env) KivTupleConstI(env, tuple) : nullptr;
  }
}

// A tuple cell whose node is bound: a constant of its value.
template <class Constant>
KivExtractableI* cell(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  KivEvalExprI* node = nodeOf(evaluator, object);
  if (!KivQelTryEvalAny(node)) return nullptr;
  return constantOf<Constant>(expander->getEnv(), node);
}

KivExtractableI* none(KivAdvExpanderI*, Evaluator*, KivExtractableI*) { return nullptr; }

// A value computed from data alone (the size of a set, a position in it, an item of it, a neighbour in it)
// once its node is bound: a constant of it.
template <class Constant>
KivExtractableI* groundValue(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  if (!expander->extractIfGround(object)) return nullptr;
  KivEvalExprI* node = boundNode(evaluator, object);
  return node != nullptr ? constantOf<Constant>(expander->getEnv(), node) : nullptr;
}

// A membership test over data alone once its node is bound: the constraint that always or never
// holds. It is decided while the copy is made, as the indexes it reads are bound then (a tuple
// index stays itself in the copy, so that a cell of a collection read from it would be decided
// nowhere else).
KivExtractableI* groundMembership(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  if (!expander->extractIfGround(object)) return nullptr;
  KivEvalExprI* node = boundNode(evaluator, object);
  if (node == nullptr) return nullptr;
  auto* truth = static_cast<KivEvalNumExprI*>(node);
  KivEnvI* env = expander->getEnv();
  if (truth->getMin() >= 1) return new (env) KivConstConstraintI(env, 1);
  if (truth->getMax() <= 0) return new (env) KivConstConstraintI(env, 0);
  return nullptr;
}

// An item of a collected array at a bound index: the variable or expression it selects, copied,
// or the constant of a data item; the copy of the element while the index is open or has no item.
template <class Constant>
KivExtractableI* collectedElement(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  KivEvalExprI* node = nodeOf(evaluator, object);
  try {
    if (KivExtractableI* item = evaluator->getSelectedExpression(object); item != nullptr && item != object)
      return copyOf(expander, item);
  } catch (const KivException&) {
    return nullptr;
  }
  if (!KivQelTryEvalAny(node)) return nullptr;
  return constantOf<Constant>(expander->getEnv(), node);
}

// An integer or float expression subscript whose expression is bound: a constant subscript.
template <class Constant>
KivExtractableI* mapNumIndex(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  KivNumExprI* expression = static_cast<KivMapNumExprIndexI*>(object)->getSimplifiedExpr();
  KivEvalExprI* node = nodeOf(evaluator, expression);
  if (!KivQelTryEvalAny(node)) return nullptr;
  KivEnvI* env = expander->getEnv();
  if constexpr (std::is_same_v<Constant, KivMapIntIndexI>)
    return new (env) KivMapIntIndexI(env, intValue(node));
  else
    return new (env) KivMapNumIndexI(env, numValue(node));
}

// A symbol or tuple expression subscript whose expression is bound: a symbol subscript; else by
// the node's value kind (1 tuple-valued, 2 undecided, 0 a tuple pattern) a tuple subscript over a
// tuple of its own (the node's value is the evaluator's, refilled at its next value), an
// undecided one holding the value, or none.
KivExtractableI* mapAnyIndex(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  KivExtractableI* expression = static_cast<KivMapAnyExprIndexI*>(object)->getExpression();
  KivEvalExprI* node = nodeOf(evaluator, expression);
  if (!KivQelTryEvalAny(node)) return nullptr;
  void* value = static_cast<KivEvalAnyExprI*>(node)->getValue();
  if (value == nullptr) return nullptr;
  KivEnvI* env = expander->getEnv();
  if (expression->isType(KivSymbolExprI::GetTypeInfo()))
    return new (env) KivMapSymbolIndexI(env, static_cast<KivSymbolI*>(value));
  switch (node->getValueKind()) {
    case 1: {
      auto* tuple = dynamic_cast<KivTupleI*>(static_cast<KivRtti*>(value));
      if (tuple == nullptr || tuple->getCollection() == nullptr) return nullptr;
      return new (env) KivMapTupleIndexI(env, tuple->getCollection()->makeTuple(tuple->getIndex()));
    }
    case 2:
      return new (env) KivMapAnyIndexI(env, value);
    default:
      return nullptr;
  }
}

// A piecewise-linear function over generators, while an aggregate level may be unrolled: the
// function the evaluator's node builds, over the copy of the argument.
template <bool Slopes>
KivExtractableI* piecewise(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  if (expander->aggregateBudget < 1) return nullptr;
  KivExpanderSaved<KivInt> budget(expander->aggregateBudget);
  --expander->aggregateBudget;
  auto* pwl = static_cast<KivAggregatePwlExprI*>(object);
  auto* node = dynamic_cast<KivEvalAggregatePwlI*>(nodeOf(evaluator, object));
  if (node == nullptr) return nullptr;
  KivInt n = node->getNbBreakpoints();
  KivEnvI* env = expander->getEnv();
  KivExtractableI* result;
  if (n == 0) {
    if (!Slopes || node->getSlopes() == nullptr) return nullptr;
    result = new (env) KivNumLinTermI(env, node->getSlopes()[0]);
  } else {
    KivNumArray points(KivEnv(env), n);
    KivNumArray slopes(KivEnv(env), n + 1);
    KivAtScopeExit endArrays([&] {
      points.end();
      slopes.end();
    });
    for (KivInt i = 0; i < n; ++i) points[i] = node->getBreakpoints()[i];
    for (KivInt i = 0; i <= n; ++i) slopes[i] = node->getSlopes()[i];
    KivNumExprArg argument(copyOf<KivNumExprI>(expander, pwl->getArgument()));
    result = KivPiecewiseLinear(argument, points, slopes, node->getAnchorX(), node->getAnchorY()).getImpl();
  }
  expander->expansionCount += 1;
  return result;
}

// A union or intersection over generators: a constant collection over a free copy of the node's
// value once the node computes it, else the aggregate itself.
template <class Constant, class Collection>
KivExtractableI* setAggregate(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  if (!expander->extractIfGround(object)) return nullptr;
  KivEvalExprI* node = evaluator->getEvalExpr(object);
  if (!KivQelTryEvalCollection(node)) return object;
  auto* value = dynamic_cast<Collection*>(node->getFreeCopyOfValue());
  if (value == nullptr) return object;
  KivEnvI* env = expander->getEnv();
  return new (env) Constant(env, value, 1);
}

// An access into a map of tuples: once the integer access to its rows goes through every
// dimension and is bound, the selected row as a tuple constant.
KivExtractableI* tupleSubMap(KivAdvExpanderI* expander, Evaluator* evaluator, KivExtractableI* object) {
  KivIntSubMapExprI* rows = static_cast<KivTupleSubMapExprI*>(object)->getRowExpr();
  if (rows == nullptr) return nullptr;
  KivMapI* map = rows->getMap();
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  if (map->getNbDim() != rows->getLevel()) return nullptr;
  if (!expander->extractIfGround(object)) return nullptr;
  KivEvalExprI* node = evaluator->getEvalExpr(object);
  if (!KivQelTryEvalAny(node)) return nullptr;
  return constantOf<KivTupleConstI>(expander->getEnv(), node);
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
  add<KivIntTupleCellExprI>(*this, cell<KivIntLinTermI>);
  add<KivNumTupleCellExprI>(*this, cell<KivNumLinTermI>);
  add<KivSymbolTupleCellExprI>(*this, cell<KivSymbolConstI>);
  add<KivTupleTupleCellExprI>(*this, cell<KivTupleConstI>);
  add<KivForAllI>(*this, forall);
  add<KivAggregateConstraintI>(*this, andOr);
  add<KivIntAggregateExprI>(*this, aggregate<KivIntAggregateExprI, KivExpanderIntExprOperatorI>);
  add<KivNumAggregateExprI>(*this, aggregate<KivNumAggregateExprI, KivExpanderNumExprOperatorI>);
  add<KivAggregateSlopesPwlExprI>(*this, piecewise<true>);
  add<KivAggregatePointsPwlExprI>(*this, piecewise<false>);
  add<KivIntAggregateUnionSetExprI>(*this, setAggregate<KivIntCollectionConstI, KivIntCollectionI>);
  add<KivIntAggregateInterSetExprI>(*this, setAggregate<KivIntCollectionConstI, KivIntCollectionI>);
  add<KivNumAggregateUnionSetExprI>(*this, setAggregate<KivNumCollectionConstI, KivNumCollectionI>);
  add<KivNumAggregateInterSetExprI>(*this, setAggregate<KivNumCollectionConstI, KivNumCollectionI>);
  add<KivSymbolAggregateUnionSetExprI>(*this, setAggregate<KivSymbolCollectionConstI, KivAnyCollectionI>);
  add<KivSymbolAggregateInterSetExprI>(*this, setAggregate<KivSymbolCollectionConstI, KivAnyCollectionI>);
  add<KivTupleAggregateUnionSetExprI>(*this, setAggregate<KivTupleSetConstI, KivTupleSetI>);
  add<KivTupleAggregateInterSetExprI>(*this, setAggregate<KivTupleSetConstI, KivTupleSetI>);
  add<KivEvaluableIntCollectionSlotInTuple>(*this, cell<KivIntLinTermI>);
  add<KivEvaluableIntMapSlotInTuple>(*this, cell<KivIntLinTermI>);
  add<KivEvaluableNumCollectionSlotInTuple>(*this, cell<KivNumLinTermI>);
  add<KivEvaluableNumMapSlotInTuple>(*this, cell<KivNumLinTermI>);
  add<KivIntCollectionCardI>(*this, groundValue<KivIntLinTermI>);
  add<KivNumCollectionCardI>(*this, groundValue<KivIntLinTermI>);
  add<KivSymbolCollectionCardI>(*this, groundValue<KivIntLinTermI>);
  add<KivTupleCollectionCardI>(*this, groundValue<KivIntLinTermI>);
  add<KivIntCollectionFirstI>(*this, groundValue<KivIntLinTermI>);
  add<KivIntCollectionLastI>(*this, groundValue<KivIntLinTermI>);
  add<KivNumCollectionFirstI>(*this, groundValue<KivNumLinTermI>);
  add<KivNumCollectionLastI>(*this, groundValue<KivNumLinTermI>);
  add<KivSymbolCollectionFirstI>(*this, groundValue<KivSymbolConstI>);
  add<KivSymbolCollectionLastI>(*this, groundValue<KivSymbolConstI>);
  add<KivIntCollectionOrdI>(*this, groundValue<KivIntLinTermI>);
  add<KivNumCollectionOrdI>(*this, groundValue<KivIntLinTermI>);
  add<KivSymbolCollectionOrdI>(*this, groundValue<KivIntLinTermI>);
  add<KivTupleSetOrdI>(*this, groundValue<KivIntLinTermI>);
  add<KivIntCollectionExprItemI>(*this, groundValue<KivIntLinTermI>);
  add<KivNumCollectionExprItemI>(*this, groundValue<KivNumLinTermI>);
  add<KivIntCollectionExprOperatorI>(*this, groundValue<KivIntLinTermI>);
  add<KivNumCollectionExprOperatorI>(*this, groundValue<KivNumLinTermI>);
  add<KivIntCollectionExprMemberI>(*this, groundMembership);
  add<KivNumCollectionExprMemberI>(*this, groundMembership);
  add<KivSymbolCollectionExprMemberI>(*this, groundMembership);
  add<KivTupleSetExprMemberI>(*this, groundMembership);
  add<KivElementCollectedMapIntExprI>(*this, collectedElement<KivIntLinTermI>);
  add<KivElementCollectedMapNumExprI>(*this, collectedElement<KivNumLinTermI>);
  add<KivIntArrayElementI>(*this, cell<KivIntLinTermI>);
  add<KivNumArrayElementI>(*this, cell<KivNumLinTermI>);
  add<KivIntExprArrayElementI>(*this, elementObject);
  add<KivNumExprArrayElementI>(*this, elementObject);
  add<KivSymbolArrayElementI>(*this, cell<KivSymbolConstI>);
  addSubMaps<KivIntSubMapExprI, KivIntSubMapRootI, KivIntSubMapSubI, ItemKind::Int>(*this);
  addSubMaps<KivIntExprSubMapExprI, KivIntExprSubMapRootI, KivIntExprSubMapSubI, ItemKind::Object>(*this);
  addSubMaps<KivNumSubMapExprI, KivNumSubMapRootI, KivNumSubMapSubI, ItemKind::Num>(*this);
  addSubMaps<KivNumExprSubMapExprI, KivNumExprSubMapRootI, KivNumExprSubMapSubI, ItemKind::Object>(*this);
  addSubMaps<KivSymbolSubMapExprI, KivSymbolSubMapRootI, KivSymbolSubMapSubI, ItemKind::Symbol>(*this);
  add<KivTupleSubMapExprI>(*this, tupleSubMap);
  add<KivTupleSubMapRootI>(*this, tupleSubMap);
  add<KivTupleSubMapSubI>(*this, tupleSubMap);
  add<KivMapNumExprIndexI>(*this, mapNumIndex<KivMapNumIndexI>);
  add<KivMapIntExprIndexI>(*this, mapNumIndex<KivMapIntIndexI>);
  add<KivMapAnyExprIndexI>(*this, mapAnyIndex);
  add<KivMapNumIndexI>(*this, none);
  add<KivMapIntIndexI>(*this, none);
  add<KivMapAnyIndexI>(*this, none);
  add<KivMapSymbolIndexI>(*this, none);
  add<KivMapTupleIndexI>(*this, none);
  add<KivNumTimesI>(*this, chainRule<product<KivNumTimesI, KivNumExprArg>>);
  add<KivIntTimesI>(*this, chainRule<product<KivIntTimesI, KivIntExprArg>>);
  add<KivNumDivI>(*this, chainRule<numQuotient>);
  add<KivIntDivI>(*this, chainRule<intQuotient>);
  add<KivRangeWithExprBoundsI>(*this, boundedRange);
  add<KivConditionalConstraintI>(*this, chainRule<conditional<KivConditionalConstraintI>>);
  add<KivConditionalIntExprI>(*this, chainRule<conditional<KivConditionalIntExprI>>);
  add<KivConditionalNumExprI>(*this, chainRule<conditional<KivConditionalNumExprI>>);
  add<KivConditionalIntSetExprI>(*this, chainRule<conditional<KivConditionalIntSetExprI>>);
  add<KivConditionalNumSetExprI>(*this, chainRule<conditional<KivConditionalNumSetExprI>>);
  add<KivConditionalSymbolExprI>(*this, chainRule<conditional<KivConditionalSymbolExprI>>);
  add<KivConditionalSymbolSetExprI>(*this, chainRule<conditional<KivConditionalSymbolSetExprI>>);
  add<KivConditionalTupleExprI>(*this, chainRule<conditional<KivConditionalTupleExprI>>);
  add<KivConditionalTupleSetExprI>(*this, chainRule<conditional<KivConditionalTupleSetExprI>>);
}
