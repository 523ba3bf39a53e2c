// Object extractors of the language's classes whose value must be known at extraction (ground
// expressions, generator indexes, tuple cells, ranges with expression bounds), and of conditional
// expressions, membership in an integer collection, strong arrays and tuple sets.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "extraction/ksr_extractors.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/algorithm.h"
#include "kiv/any_expr.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/collection_operators.h"
#include "kiv/conditional_expr.h"
#include "kiv/constraint.h"
#include "kiv/data_collection.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/index_expr.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/range_expr.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/tuple_cell_expr.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_schema.h"
#include "zovp/extraction/qel/qel_cp_extractor.h"
#include "zovp/extraction/qel/qel_extractor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_terms.h"
#include "zovp/solver/solver.h"

using Set = KivLaQelExtractorSet;

// ---- the evaluator's services ---------------------------------------------------------------------

void* KivLaQelExtractorI::getPiecewiseFunction(KivAdvExprPiecewiseLinearI* expression) {
  if (!expression->getFunction()) return KivLaExtractorI::getPiecewiseFunction(expression);
  return KivQelResolvePiecewiseFunction(dynamic_cast<KivAdvModelEvaluatorI*>(getSolver()->getModelEvaluator()),
                                        expression->getFunction());
}

KivParameterI* KivLaQelExtractorI::resolveFunction(KivAdvPiecewiseFunctionExprI* expression) {
  return KivQelResolvePiecewiseFunction(dynamic_cast<KivAdvModelEvaluatorI*>(getSolver()->getModelEvaluator()),
                                        expression);
}

KivAdvModelEvaluatorI* KivLaQelExtractorI::getLanguageEvaluator() const {
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(getSolver()->getModelEvaluator());
  if (!evaluator) throw KivAlgorithm::ExtractFailure();
  return evaluator;
}

namespace {

// The evaluator node of an expression, extracted into the evaluator when it has none; it must
// hold a determined collection.
KivEvalExprI* boundCollectionNode(KivLaQelExtractorI& x, KivExtractableI* expression) {
  KivEvalExprI* node = x.getLanguageEvaluator()->getOrExtractEvalExpr(expression);
  if (!node || !node->isCollectionBound()) throw KivAlgorithm::ExtractFailure();
  return node;
}

}  // namespace

KivTupleSetI* KivLaQelExtractorI::evaluateIntTupleSet(KivExtractableI* expression) {
  KivTupleSetI* tupleSet = boundCollectionNode(*this, expression)->getSubstitutionAsTupleSet();
  if (!tupleSet) throw KivAlgorithm::ExtractFailure();
  KivTupleSchemaI* schema = tupleSet->getSchema();
  const KivInt columns = schema->getColumnCount();
  if (schema->getFlatSize() != columns) throw KivAlgorithm::ExtractFailure();
  for (KivInt c = 0; c < columns; ++c)
    if (!schema->isIntColumn(c)) throw KivAlgorithm::ExtractFailure();
  return tupleSet;
}

ZovLaObject* KivLaQelExtractorI::makeLaTupleSet(KivTupleSetI* tupleSet) {
  const KivInt columns = tupleSet->getSchema()->getColumnCount();
  const KivInt count = tupleSet->getSize();
  // The tuples are gathered first: the value buffer is reused for every tuple.
  ZovLaPtrArray tuples(&getAllocator());
  for (KivInt row = 0; row < count; ++row) {
    std::int64_t* values = getIntBuffer(columns);
    for (KivInt c = 0; c < columns; ++c) values[c] = tupleSet->getColumn(c)->getIntValue(row);
    tuples.push(KivLaMade(ZovLaIntArray::make(getModel(), columns, values)));
  }
  return KivLaMade(ZovLaTupleSet::make(getModel(), tuples.size, tuples.buffer));
}

ZovLaObject* KivLaQelExtractorI::extractIntCollection(KivExtractableI* collection) {
  KivIntCollectionI* values = boundCollectionNode(*this, collection)->getSubstitutionAsIntCollection();
  if (!values) throw KivAlgorithm::ExtractFailure();
  const KivInt n = values->getSize();
  std::int64_t* buffer = getIntBuffer(n);
  for (KivInt i = 0; i < n; ++i) buffer[i] = values->getValue(i);
  return KivLaMade(ZovLaIntArray::make(getModel(), n, buffer));
}

// ---- values known at extraction -------------------------------------------------------------------

ZovLaObject* Set::extractKivIntExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  const auto value = static_cast<double>(x.evalInt(static_cast<KivIntExprI*>(e)));
  return KivLaMade(ZovLaConstant::make(x.getModel(), value, e->getName()));
}

ZovLaObject* Set::extractKivNumExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* expression = static_cast<KivNumExprI*>(e);
  if (!x.canEvaluate(expression)) throw KivAlgorithm::ExtractFailure();
  double value = 0;
  try {
    value = x.evalNum(expression);
  } catch (const KivException&) {
    throw KivAlgorithm::ExtractFailure();
  }
  return KivLaMade(ZovLaConstant::make(x.getModel(), value, e->getName()));
}

// A constraint without an extractor of its own is a constant: its value is extracted as a number,
// which must be integral; non-zero is true.
ZovLaObject* Set::extractKivConstraintI(KivLaQelExtractorI& x, KivExtractableI* e) {
  KivLaObjectExtractor* numeric = x.getObjectExtractorAt(KivNumExprI::GetTypeIndex());
  ZovLaObject* value = numeric ? numeric->extract(x, e) : nullptr;
  if (!value || value->getOpCode() != ZovLaOp_Constant) throw KivAlgorithm::ExtractFailure();
  const double truth = static_cast<const ZovLaConstant*>(value)->getValue();
  if (!ZovLaIsIntegral(truth)) throw KivAlgorithm::ExtractFailure();
  if (truth != 0) return KivLaMade(ZovLaTrue::make(x.getModel(), e->getName()));
  return KivLaMade(ZovLaFalse::make(x.getModel(), e->getName()));
}

ZovLaObject* Set::extractKivIntIndexI(KivLaQelExtractorI& x, KivExtractableI* e) {
  const auto value = static_cast<double>(x.getLanguageEvaluator()->getIntIndexValue(static_cast<KivIntIndexI*>(e)));
  return KivLaMade(ZovLaConstant::make(x.getModel(), value, e->getName()));
}

ZovLaObject* Set::extractKivNumIndexI(KivLaQelExtractorI& x, KivExtractableI* e) {
  const double value = x.getLanguageEvaluator()->getNumIndexValue(static_cast<KivNumIndexI*>(e));
  return KivLaMade(ZovLaConstant::make(x.getModel(), value, e->getName()));
}

// The evaluator reads the cell through its node, extracted when it has none, and raises
// KivModelEvaluator::Unbound when the cell's value is not known.
ZovLaObject* Set::extractKivIntTupleCellExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  const auto value = static_cast<double>(x.getLanguageEvaluator()->getIntValueOf(e));
  return KivLaMade(ZovLaConstant::make(x.getModel(), value, e->getName()));
}

ZovLaObject* Set::extractKivNumTupleCellExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  const double value = x.getLanguageEvaluator()->getNumValueOf(e);
  return KivLaMade(ZovLaConstant::make(x.getModel(), value, e->getName()));
}

// Once its bounds are evaluated, the range is extracted as a plain range.
ZovLaObject* Set::extractKivRangeWithExprBoundsI(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* range = static_cast<KivRangeWithExprBoundsI*>(e);
  if (!range->evaluateBounds(x.getLanguageEvaluator())) throw KivAlgorithm::ExtractFailure();
  KivLaObjectExtractor* plain = x.getObjectExtractorAt(KivRangeI::GetTypeIndex());
  if (!plain) throw KivAlgorithm::ExtractFailure();
  return plain->extract(x, e);
}

// ---- other classes --------------------------------------------------------------------------------

namespace {

// Whether a La object reaches a decision variable.
bool reachesVariable(const ZovLaObject* root) {
  std::vector<const ZovLaObject*> stack{root};
  std::unordered_set<const ZovLaObject*> seen{root};
  while (!stack.empty()) {
    const ZovLaObject* o = stack.back();
    stack.pop_back();
    const int op = o->getOpCode();
    if (op == ZovLaOp_IntVar || op == ZovLaOp_FloatVar || op == ZovLaOp_IntervalVar || op == ZovLaOp_SequenceVar)
      return true;
    for (std::int64_t i = 0; i < o->getArgumentCount(); ++i)
      if (const ZovLaObject* a = o->getArgument(i); a && seen.insert(a).second) stack.push_back(a);
  }
  return false;
}

// A condition over decision variables gives a La conditional; a known condition selects the branch,
// whose La object is the answer. The model's evaluator does not see the variables under an
// aggregate over an index set: a condition it takes for data is extracted first, and its La form
// tells. A condition over variables is never decided by their bounds, which would drop the
// variables of the other parts from the model.
template <class Conditional>
ZovLaObject* extractConditional(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* conditional = static_cast<Conditional*>(e);
  KivNumExprI* condition = conditional->getCondition();
  ZovLaObject* c = nullptr;
  if (x.dependsOnVariables(condition)) {
    c = x.extractOperand(condition);
  } else {
    try {
      c = x.extractOperand(condition);
    } catch (const KivAlgorithm::ExtractFailure&) {
      c = nullptr;
    }
    // A condition without variables is decided below; its La form stays the extraction of the
    // condition's objects, and is kept so that no collection of the model's garbage frees it under
    // them (the workers of a parallel search read every extracted object).
    if (c && !reachesVariable(c)) {
      x.getModel()->keepObject(c);
      c = nullptr;
    }
  }
  if (c) {
    ZovLaObject* t = x.extractOperand(conditional->getThen());
    ZovLaObject* f = x.extractOperand(conditional->getElse());
    return KivLaMade(ZovLaConditional::make(x.getModel(), c, t, f, e->getName()));
  }
  const bool chosen = x.evalInt(condition) != 0;
  ZovLaObject* taken = x.extractOperand(chosen ? conditional->getThen() : conditional->getElse());
  // The branch not taken still requires what it does of its operands (an index inside its array,
  // an exact conversion) when it may have no value: the conditional stays whole over the decided
  // condition. A branch the engine cannot extract is left out, as the decision leaves it.
  ZovLaObject* left = nullptr;
  try {
    left = x.extractOperand(chosen ? conditional->getElse() : conditional->getThen());
  } catch (const KivAlgorithm::ExtractFailure&) {
    return taken;
  }
  if (!ZovLaMayHaveNoValue(left)) {
    x.getModel()->keepObject(left);
    return taken;
  }
  ZovLaObject* decided = chosen ? static_cast<ZovLaObject*>(ZovLaTrue::make(x.getModel()))
                                : static_cast<ZovLaObject*>(ZovLaFalse::make(x.getModel()));
  KivLaMade(decided);
  return KivLaMade(
      ZovLaConditional::make(x.getModel(), decided, chosen ? taken : left, chosen ? left : taken, e->getName()));
}

}  // namespace

ZovLaObject* Set::extractKivConditionalExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  if (e->isType(KivConditionalIntExprI::GetTypeInfo())) return extractConditional<KivConditionalIntExprI>(x, e);
  return extractConditional<KivConditionalNumExprI>(x, e);
}

// Membership in an integer range is a La range over the range's bounds; in any other integer
// collection, membership in the array of its values.
ZovLaObject* Set::extractKivIntCollectionExprMemberI(KivLaQelExtractorI& x, KivExtractableI* e) {
  auto* member = static_cast<KivIntCollectionExprMemberI*>(e);
  ZovLaObject* element = x.extractOperand(member->getLeft());
  KivIntExprI* collection = member->getRight();
  if (collection && collection->isType(KivIntRangeExprI::GetTypeInfo())) {
    auto* range = static_cast<KivIntRangeExprI*>(collection);
    const auto lb = static_cast<double>(x.evalInt(range->getLB()));
    const auto ub = static_cast<double>(x.evalInt(range->getUB()));
    return KivLaMade(ZovLaRange::make(x.getModel(), element, lb, ub, e->getName()));
  }
  if (!collection) throw KivAlgorithm::ExtractFailure();
  ZovLaObject* values = x.extractIntCollection(collection);
  return KivLaMade(ZovLaIntMember::make(x.getModel(), element, values, e->getName()));
}

ZovLaObject* Set::extractKivStrongExprArrayI(KivLaQelExtractorI& x, KivExtractableI* e) {
  ZovLaObject* array = x.getObjectArray(static_cast<KivStrongExprArrayI*>(e)->getExprs().getImpl());
  return KivLaMade(ZovLaStrong::make(x.getModel(), array, e->getName()));
}

ZovLaObject* Set::extractKivTupleSetExprI(KivLaQelExtractorI& x, KivExtractableI* e) {
  return x.makeLaTupleSet(x.evaluateIntTupleSet(e));
}
