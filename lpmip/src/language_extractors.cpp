// Language-side extensions of the extractors: foralls instance by instance, sums over generators
// term by term, all data-dependent parts evaluated through the model evaluator.
#include "kiv/language_extractors.h"

#include <limits>

#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/array_functions.h"
#include "kiv/column_extractor.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/constraint.h"
#include "kiv/default_lp_extractor.h"
#include "kiv/env_id_table.h"
#include "kiv/expr_parser.h"
#include "kiv/forall.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/lp_auxiliary.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/operators.h"
#include "kiv/range_constraint.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/variables.h"
#include "lp_expr_hold.h"

KIV_RTTI_DEFINE(KivAdvancedDefaultLPExtractor, KivLPExtractor)
KIV_RTTI_DEFINE(KivAdvancedExprParser, KivLPExtractor)
KIV_RTTI_DEFINE(KivAdvancedColumnExtractor, KivExprExtractor)

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

KivAdvModelEvaluatorI* evaluatorOf(KivSorvoI* solver) {
  return solver != nullptr ? dynamic_cast<KivAdvModelEvaluatorI*>(solver->getModelEvaluator()) : nullptr;
}

// The comprehension of a forall (held under the numeric-expression type); null when the forall
// holds something else.
KivComprehensionI* comprehensionOf(KivForAllI* forall) {
  KivExtractableI* source = forall->getComprehension();
  if (source == nullptr || !source->isComprehension()) return nullptr;
  return static_cast<KivComprehensionI*>(source);
}

KivAdvancedDefaultLPExtractor* lp(void* extractor) { return static_cast<KivAdvancedDefaultLPExtractor*>(extractor); }
KivAdvancedExprParser* parserExt(void* extractor) { return static_cast<KivAdvancedExprParser*>(extractor); }
KivAdvancedColumnExtractor* columnExt(void* extractor) { return static_cast<KivAdvancedColumnExtractor*>(extractor); }

// ---- instances of a forall --------------------------------------------------------------------------

// The constraints a body stands for in the current combination, in order: members of conjunctions
// one by one, conditionals by their evaluated condition (a constant else-branch makes nothing).
template <class Visit>
void walkInstances(KivAdvModelEvaluatorI* evaluator, KivConstraintI* body, Visit& visit) {
  if (body->isType(KivAndI::GetTypeInfo())) {
    const KivExtractableList& members = static_cast<KivAndI*>(body)->getMembers();
    for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next)
      walkInstances(evaluator, static_cast<KivConstraintI*>(node->member), visit);
    return;
  }
  if (body->isType(KivConditionalConstraintI::GetTypeInfo())) {
    auto* conditional = static_cast<KivConditionalConstraintI*>(body);
    bool holds = evaluator->getNumValueOf(conditional->getCondition()) != 0.0;
    KivConstraintI* selected = holds ? conditional->getThen() : conditional->getElse();
    if (selected == nullptr) return;
    if (!holds && selected->isType(KivConstConstraintI::GetTypeInfo())) return;
    walkInstances(evaluator, selected, visit);
    return;
  }
  visit(body);
}

// The row of one instance, owned by its forall range: the instance's terms parsed under the
// current combination. 0 for a constraint that cannot be a row.
KivBool extractInstanceRow(KivAdvancedDefaultLPExtractor* e, KivExtractableI* owner, KivConstraintI* c, int** slot) {
  KivDefaultLPExtractor* d = e->getOwner();
  KivExprParser* parser = d->getParser();
  const char* name = c->getName();
  KivNum lb;
  KivNum ub;
  if (c->isType(KivRangeI::GetTypeInfo())) {
    auto* range = static_cast<KivRangeI*>(c);
    if (range->isType(KivRangeWithExprBoundsI::GetTypeInfo()) &&
        !static_cast<KivRangeWithExprBoundsI*>(range)->evaluateBounds(evaluatorOf(d->getSolver())))
      return 0;
    parser->parse(range->getExpr(), nullptr);
    lb = range->getLB();
    ub = range->getUB();
  } else if (c->isType(KivNumEqI::GetTypeInfo()) || c->isType(KivNumLeI::GetTypeInfo()) ||
             c->isType(KivNumGeI::GetTypeInfo())) {
    auto* comparison = static_cast<KivBinaryNumConstraintI*>(c);
    KivParseComparisonSides(parser, comparison);
    lb = c->isType(KivNumLeI::GetTypeInfo()) ? -Inf : 0.0;
    ub = c->isType(KivNumGeI::GetTypeInfo()) ? Inf : 0.0;
  } else if (c->isType(KivConstConstraintI::GetTypeInfo())) {
    KivNum x = static_cast<KivConstConstraintI*>(c)->getTruthValue() != 0 ? 0.0 : 1.0;
    *slot = e->getSolver()->addRangeRow(owner, x, x, name != nullptr ? name : "unnamed");
    return 1;
  } else {
    return 0;
  }
  if (parser->getQuadraticCount() > 0) {
    parser->reset();
    return 0;
  }
  parser->mergeRepeatedColumns();
  KivNum k = parser->getConstant();
  int* row = d->makeRow(owner, lb == -Inf ? lb : lb - k, ub == Inf ? ub : ub - k, name);
  d->sendRowTerms(row, 1.0);
  *slot = row;
  return 1;
}

// Gives back the column uses the instance's row took.
void releaseInstance(KivDefaultLPExtractor* d, KivConstraintI* c) {
  KivExprParser* parser = d->getParser();
  parser->reset();
  if (c->isType(KivRangeI::GetTypeInfo())) {
    parser->releaseExpr(static_cast<KivRangeI*>(c)->getExpr());
  } else if (c->isType(KivNumEqI::GetTypeInfo()) || c->isType(KivNumLeI::GetTypeInfo()) ||
             c->isType(KivNumGeI::GetTypeInfo())) {
    d->releaseOperands(static_cast<KivBinaryNumConstraintI*>(c));
  }
}

KivBool extractForAll(void* extractor, KivExtractableI* object, int**) {
  KivAdvancedDefaultLPExtractor* e = lp(extractor);
  auto* forall = static_cast<KivForAllI*>(object);
  KivSorvoI* solver = e->getSolver();
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr) return 0;
  KivConstraintI* body = forall->getBody();
  KivComprehensionI* comprehension = comprehensionOf(forall);
  if (comprehension == nullptr || body->isType(KivForAllI::GetTypeInfo()) || comprehension->hasDecisionVar()) return 0;
  KivLPExtractorManager* manager = e->getManager();
  KivEnvI* env = solver->getEnv();
  KivInt made = 0;
  auto instance = [&](KivConstraintI* c) {
    KivInt failures = manager->getFailureList().getCount();
    auto* handle = new (env) KivForAllRangeI(env, forall, made, nullptr);
    ++made;
    e->setCurrentInstance(c);
    struct Reset {
      KivAdvancedDefaultLPExtractor* e;
      ~Reset() { e->setCurrentInstance(nullptr); }
    } reset{e};
    manager->extractGeneratedHere(handle);
    if (manager->getFailureList().getCount() != failures) throw KivAlgorithm::CannotExtractException(solver, c);
  };
  KivAdvModelEvaluator::Iterator it(evaluator, comprehension);
  for (; it.ok(); ++it) walkInstances(evaluator, body, instance);
  it.end();
  return 1;
}

// The instances are met again in the order of extraction, each with its forall range.
KivBool removeForAll(void* extractor, KivExtractableI* object, int*) {
  KivAdvancedDefaultLPExtractor* e = lp(extractor);
  auto* forall = static_cast<KivForAllI*>(object);
  KivSorvoI* solver = e->getSolver();
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr) return 0;
  KivLPExtractorManager* manager = e->getManager();
  KivInt id = forall->getId();
  KivInt count = manager->getGeneratedCount(id);
  KivInt next = 0;
  KivSorvoBuffer<int> rows;
  auto instance = [&](KivConstraintI* c) {
    if (next >= count) return;
    KivExtractableI* handle = manager->getGeneratedAt(id, next++);
    if (handle == nullptr) return;
    releaseInstance(e->getOwner(), c);
    int* slot = manager->getRowSlot(handle);
    if (slot != nullptr && solver->getRowSet()->holds(*slot, handle)) rows.append(*slot);
  };
  KivComprehensionI* comprehension = comprehensionOf(forall);
  if (comprehension == nullptr) return 0;
  KivAdvModelEvaluator::Iterator it(evaluator, comprehension);
  for (; it.ok(); ++it) walkInstances(evaluator, forall->getBody(), instance);
  it.end();
  solver->deleteRows(rows);
  return 1;
}

KivBool extractForAllRange(void* extractor, KivExtractableI* object, int** slot) {
  KivAdvancedDefaultLPExtractor* e = lp(extractor);
  KivConstraintI* c = e->getCurrentInstance();
  if (c == nullptr) return 1;
  return extractInstanceRow(e, object, c, slot);
}

KivBool acceptRemoval(void*, KivExtractableI*, int*) { return 1; }

KivBool extractConstConstraint(void* extractor, KivExtractableI* object, int** slot) {
  auto* c = static_cast<KivConstConstraintI*>(object);
  KivNum x = c->getTruthValue() != 0 ? 0.0 : 1.0;
  *slot = lp(extractor)->getSolver()->addRangeRow(c, x, x, c->getName() != nullptr ? c->getName() : "unnamed");
  return 1;
}

KivBool removeRow(void* extractor, KivExtractableI* object, int* slot) {
  KivSorvoI* solver = lp(extractor)->getSolver();
  if (slot != nullptr && solver->getRowSet()->holds(*slot, object)) solver->deleteRow(*slot);
  return 1;
}

KivConstraintI* selectedBranch(KivSorvoI* solver, KivConditionalConstraintI* conditional) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr) return nullptr;
  return evaluator->getNumValueOf(conditional->getCondition()) != 0.0 ? conditional->getThen() : conditional->getElse();
}

KivBool extractConditional(void* extractor, KivExtractableI* object, int**) {
  KivConstraintI* selected =
      selectedBranch(lp(extractor)->getSolver(), static_cast<KivConditionalConstraintI*>(object));
  if (selected == nullptr) return 0;
  return lp(extractor)->getManager()->acquire(selected);
}

KivBool removeConditional(void* extractor, KivExtractableI* object, int*) {
  KivConstraintI* selected =
      selectedBranch(lp(extractor)->getSolver(), static_cast<KivConditionalConstraintI*>(object));
  if (selected == nullptr) return 0;
  KivLPExtractorManager* manager = lp(extractor)->getManager();
  if (KivLPExtractorManager::Entry* entry = manager->getRowEntry(selected->getId());
      entry != nullptr && --entry->count <= 0)
    return manager->remove(selected);
  return 1;
}

KivBool extractRangeWithExprBounds(void* extractor, KivExtractableI* object, int** slot) {
  auto* range = static_cast<KivRangeWithExprBoundsI*>(object);
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(lp(extractor)->getSolver());
  if (evaluator == nullptr || !range->evaluateBounds(evaluator)) return 0;
  return lp(extractor)->getOwner()->extractRange(range, slot);
}

KivBool removeRangeWithExprBounds(void* extractor, KivExtractableI* object, int* slot) {
  return lp(extractor)->getOwner()->removeRange(static_cast<KivRangeI*>(object), slot);
}

// ---- changes of forall ranges -------------------------------------------------------------------------

int* rowOf(KivAdvancedDefaultLPExtractor* e, KivForAllRangeI* handle) {
  if (handle == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivExtractable through 0 handle");
  int* slot = e->getManager()->getRowSlot(handle);
  return slot != nullptr && e->getSolver()->getRowSet()->holds(*slot, handle) ? slot : nullptr;
}

KivBool forAllRangeBounds(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivAdvancedDefaultLPExtractor* e = lp(extractor);
  auto* c = static_cast<KivForAllRangeChange*>(change);
  int* slot = rowOf(e, c->getRange());
  if (slot == nullptr) return 0;
  KivSorvoI* solver = e->getSolver();
  KivNum lb = solver->getRowLowerBound(c->getRange());
  KivNum ub = solver->getRowUpperBound(c->getRange());
  if (change->isType(KivSetForAllRangeLB::GetTypeInfo())) {
    lb = static_cast<KivSetForAllRangeLB*>(change)->getLB();
  } else if (change->isType(KivSetForAllRangeUB::GetTypeInfo())) {
    ub = static_cast<KivSetForAllRangeUB*>(change)->getUB();
  } else {
    lb = static_cast<KivSetForAllRangeBounds*>(change)->getLB();
    ub = static_cast<KivSetForAllRangeBounds*>(change)->getUB();
  }
  return solver->setRowBounds(*slot, lb, ub) ? 1 : 0;
}

// One variable's coefficient in an instance's row: the column taken when the coefficient becomes
// nonzero, given back when it drops to zero.
KivBool forAllRangeCoef(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivAdvancedDefaultLPExtractor* e = lp(extractor);
  auto* c = static_cast<KivSetForAllRangeLinearCoef*>(change);
  int* slot = rowOf(e, c->getRange());
  if (slot == nullptr) return 0;
  KivSorvoI* solver = e->getSolver();
  KivLPExtractorManager* manager = e->getManager();
  KivNumVarI* var = c->getVar();
  KivNum a = c->getCoef();
  int* column = manager->getColumnSlot(var);
  KivNum b = column != nullptr ? solver->getCoef(*slot, *column) : 0.0;
  if (a != 0.0 && b == 0.0) {
    column = manager->acquireColumn(var);
    solver->setCoef(a, *slot, *column);
  } else if (a != 0.0) {
    solver->setCoef(a, *slot, *column);
  } else if (b != 0.0 || b != b) {
    solver->setCoef(0.0, *slot, *column);
    manager->releaseColumn(var);
  }
  return 1;
}

// ---- parser -------------------------------------------------------------------------------------------

template <class Index>
KivBool parseIndex(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(parser->getSolver());
  if (evaluator == nullptr) return 0;
  KivNum value;
  if constexpr (std::is_same_v<Index, KivIntIndexI>)
    value = static_cast<KivNum>(evaluator->getIntIndexValue(static_cast<KivIntIndexI*>(object)));
  else
    value = evaluator->getNumIndexValue(static_cast<KivNumIndexI*>(object));
  parser->setConstant(parser->getConstant() + value);
  return 1;
}

KivBool releaseNothing(void*, KivExtractableI*, int*) { return 1; }

// Adds (or gives back) the body of a sum over generators once per combination.
class AggregateSumOp : public KivEvalHomomorphismOperatorI {
public:
  AggregateSumOp(KivExprParser* parser, bool release)
      : KivEvalHomomorphismOperatorI(parser->getSolver()), parser_(parser), release_(release) {}
  void begin() override {}
  void end() override {}
  void apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) override {
    auto* term = static_cast<KivNumExprI*>(body);
    if (release_)
      parser_->releaseExpr(term);
    else
      parser_->addExpr(term);
  }

private:
  KivExprParser* parser_;
  bool release_;
};

template <class Aggregate, bool Release>
KivBool sumOverGenerators(KivExprParser* parser, KivExtractableI* object) {
  auto* aggregate = static_cast<Aggregate*>(object);
  if (aggregate->getOperator() != KivAggregateSum) return 0;
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(parser->getSolver());
  if (evaluator == nullptr || aggregate->getComprehension()->hasDecisionVar()) return 0;
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(aggregate);
  if (homomorphism == nullptr) return 0;
  AggregateSumOp op(parser, Release);
  return KivEvalHomomorphismI::evaluate(homomorphism, &op, false) != 0 ? 1 : 0;
}

template <class Aggregate>
KivBool parseAggregate(void* extractor, KivExtractableI* object, int**) {
  return sumOverGenerators<Aggregate, false>(parserExt(extractor)->getOwner(), object);
}

template <class Aggregate>
KivBool releaseAggregate(void* extractor, KivExtractableI* object, int*) {
  // A recording parser gives back the column uses of every term.
  KivExprParser* parser = parserExt(extractor)->getOwner();
  if (parser->getManager()->getRecording() == 0) return 1;
  return sumOverGenerators<Aggregate, true>(parser, object);
}

// The element of an expression array selected by its data index; null when the index is not known.
KivNumExprI* selectedElement(KivExprParser* parser, KivNumExprArrayElementI* element) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(parser->getSolver());
  if (evaluator == nullptr || element->getIndex()->hasDecisionVar()) return nullptr;
  KivInt i = evaluator->getIntValueOf(element->getIndex());
  if (i < 0 || i >= element->getSize()) return nullptr;
  return element->getElement(i);
}

KivBool parseArrayElement(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedElement(parser, static_cast<KivNumExprArrayElementI*>(object));
  if (selected == nullptr) return 0;
  parser->addExpr(selected);
  return 1;
}

KivBool releaseArrayElement(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedElement(parser, static_cast<KivNumExprArrayElementI*>(object));
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
}

KivBool parseConstConstraint(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  if (static_cast<KivConstConstraintI*>(object)->getTruthValue() != 0) parser->setConstant(parser->getConstant() + 1.0);
  return 1;
}

// ---- columns ------------------------------------------------------------------------------------------

// A new float variable with the given bounds, extracted as a generated object; its column.
int* newGeneratedVariable(KivAdvancedColumnExtractor* e, KivNum lb, KivNum ub) {
  KivLPExtractorManager* manager = e->getOwner()->getManager();
  KivEnvI* env = e->getOwner()->getSolver()->getEnv();
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  auto* var = new (env) KivNumVarI(env, lb, ub, 2);
  int* column = manager->acquireColumn(var);
  manager->extractGenerated(var);
  return column;
}

template <class Index>
int* indexColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(e->getOwner()->getSolver());
  if (evaluator == nullptr) return nullptr;
  KivNum value;
  if constexpr (std::is_same_v<Index, KivIntIndexI>)
    value = static_cast<KivNum>(evaluator->getIntIndexValue(static_cast<KivIntIndexI*>(expression)));
  else
    value = evaluator->getNumIndexValue(static_cast<KivNumIndexI*>(expression));
  return newGeneratedVariable(e, value, value);
}

// One variable per term of an aggregate, each tied to its term by a generated equality.
class AggregateTermsOp : public KivEvalHomomorphismOperatorI {
public:
  AggregateTermsOp(KivAdvancedColumnExtractor* e, KivExtractableArray& terms)
      : KivEvalHomomorphismOperatorI(e->getOwner()->getSolver()), e_(e), terms_(terms) {}
  void begin() override {}
  void end() override {}
  void apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) override {
    KivLPExtractorManager* manager = e_->getOwner()->getManager();
    KivEnvI* env = e_->getOwner()->getSolver()->getEnv();
    manager->ensureCapacity(env->getIdTable()->getHighWater());
    auto* v = new (env) KivNumVarI(env, -Inf, Inf, 2);
    manager->extractGenerated(v);
    KivNumExprArg gap = KivNumExprArg(v) - KivNumExprArg(static_cast<KivNumExprI*>(body));
    KivExprHold hold(gap.getImpl());
    manager->extractGenerated(new (env) KivRangeI(env, 0.0, gap.getImpl(), 0.0));
    terms_.addPointer(v);
  }

private:
  KivAdvancedColumnExtractor* e_;
  KivExtractableArray& terms_;
};

template <class Aggregate>
int* aggregateColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  auto* aggregate = static_cast<Aggregate*>(expression);
  std::int32_t code = aggregate->getOperator();
  if (code != KivAggregateSum && code != KivAggregateMin && code != KivAggregateMax) return nullptr;
  KivSorvoI* solver = e->getOwner()->getSolver();
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr || aggregate->getComprehension()->hasDecisionVar()) return nullptr;
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(aggregate);
  if (homomorphism == nullptr) return nullptr;
  KivEnvI* env = solver->getEnv();
  KivExtractableArray terms(KivEnv(env), 0);
  struct Terms {
    KivExtractableArray& array;
    ~Terms() { array.end(); }
  } owned{terms};
  AggregateTermsOp op(e, terms);
  if (KivEvalHomomorphismI::evaluate(homomorphism, &op, false) == 0) return nullptr;
  KivLPExtractorManager* manager = e->getOwner()->getManager();
  KivNumExprArg value(new (env) KivNumLinTermI(env, 0.0));
  if (code == KivAggregateSum) {
    for (KivInt i = 0; i < terms.getSize(); ++i)
      value = value + KivNumExprArg(static_cast<KivNumExprI*>(terms.getPointer(i)));
  } else {
    manager->ensureCapacity(env->getIdTable()->getHighWater());
    auto* m = new (env) KivNumVarI(env, -Inf, Inf, 2);
    int* column = manager->acquireColumn(m);
    manager->extractGenerated(m);
    if (code == KivAggregateMin)
      manager->extractGenerated(new (env) KivMinConI(env, column, terms, Inf));
    else
      manager->extractGenerated(new (env) KivMaxConI(env, column, terms, -Inf));
    value = value + KivNumExprArg(m);
  }
  KivExprHold hold(value.getImpl());
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  auto* w = new (env) KivNumVarI(env, -Inf, Inf, 2);
  int* column = manager->acquireColumn(w);
  manager->extractGenerated(w);
  KivNumExprArg gap = KivNumExprArg(w) - value;
  KivExprHold gapHold(gap.getImpl());
  manager->extractGenerated(new (env) KivRangeI(env, 0.0, gap.getImpl(), 0.0));
  return column;
}

}  // namespace

// ---- extensions ---------------------------------------------------------------------------------------

KivAdvancedDefaultLPExtractor::KivAdvancedDefaultLPExtractor(KivDefaultLPExtractor* owner) : owner_(owner) {
  attach(owner->getManager());
  owner->setExtractCallbacks(KivForAllI::GetTypeIndex(), this, &extractForAll, &removeForAll);
  owner->setExtractCallbacks(KivForAllRangeI::GetTypeIndex(), this, &extractForAllRange, &acceptRemoval);
  owner->setExtractCallbacks(KivConstConstraintI::GetTypeIndex(), this, &extractConstConstraint, &removeRow);
  owner->setExtractCallbacks(KivConditionalConstraintI::GetTypeIndex(), this, &extractConditional, &removeConditional);
  owner->setExtractCallbacks(KivRangeWithExprBoundsI::GetTypeIndex(), this, &extractRangeWithExprBounds,
                             &removeRangeWithExprBounds);
  owner->setChangeCallback(KivSetForAllRangeBounds::GetTypeIndex(), this, &forAllRangeBounds);
  owner->setChangeCallback(KivSetForAllRangeLB::GetTypeIndex(), this, &forAllRangeBounds);
  owner->setChangeCallback(KivSetForAllRangeUB::GetTypeIndex(), this, &forAllRangeBounds);
  owner->setChangeCallback(KivSetForAllRangeLinearCoef::GetTypeIndex(), this, &forAllRangeCoef);
}

KivAdvancedDefaultLPExtractor::~KivAdvancedDefaultLPExtractor() { attach(nullptr); }

void* KivAdvancedDefaultLPExtractor::Make(KivEnvI*, KivSvoExtractor* owner) {
  return new KivAdvancedDefaultLPExtractor(static_cast<KivDefaultLPExtractor*>(owner));
}

KivAdvancedExprParser::KivAdvancedExprParser(KivExprParser* owner) : owner_(owner) {
  owner->setExtractCallbacks(KivIntIndexI::GetTypeIndex(), this, &parseIndex<KivIntIndexI>, &releaseNothing);
  owner->setExtractCallbacks(KivNumIndexI::GetTypeIndex(), this, &parseIndex<KivNumIndexI>, &releaseNothing);
  owner->setExtractCallbacks(KivIntAggregateExprI::GetTypeIndex(), this, &parseAggregate<KivIntAggregateExprI>,
                             &releaseAggregate<KivIntAggregateExprI>);
  owner->setExtractCallbacks(KivNumAggregateExprI::GetTypeIndex(), this, &parseAggregate<KivNumAggregateExprI>,
                             &releaseAggregate<KivNumAggregateExprI>);
  owner->setExtractCallbacks(KivNumExprArrayElementI::GetTypeIndex(), this, &parseArrayElement, &releaseArrayElement);
  owner->setExtractCallbacks(KivConstConstraintI::GetTypeIndex(), this, &parseConstConstraint, &releaseNothing);
}

KivAdvancedExprParser::~KivAdvancedExprParser() = default;

void* KivAdvancedExprParser::Make(KivEnvI*, KivSvoExtractor* owner) {
  return new KivAdvancedExprParser(static_cast<KivExprParser*>(owner));
}

KivAdvancedColumnExtractor::KivAdvancedColumnExtractor(KivColumnExtractor* owner) : owner_(owner) {
  owner->setExtractCallback(KivIntIndexI::GetTypeIndex(), this, &indexColumn<KivIntIndexI>);
  owner->setExtractCallback(KivNumIndexI::GetTypeIndex(), this, &indexColumn<KivNumIndexI>);
  owner->setExtractCallback(KivIntAggregateExprI::GetTypeIndex(), this, &aggregateColumn<KivIntAggregateExprI>);
  owner->setExtractCallback(KivNumAggregateExprI::GetTypeIndex(), this, &aggregateColumn<KivNumAggregateExprI>);
}

KivAdvancedColumnExtractor::~KivAdvancedColumnExtractor() = default;

void* KivAdvancedColumnExtractor::Make(KivEnvI*, KivSvoExtractor* owner) {
  return new KivAdvancedColumnExtractor(static_cast<KivColumnExtractor*>(owner));
}

void KivSorvoDestroyExtension(void* extension) { delete static_cast<KivSvoExtractor*>(extension); }

void KivSorvoInstallLanguageExtractors(KivSorvoI* solver) {
  solver->addAdvancedColumnExtractor(&KivAdvancedColumnExtractor::Make, &KivSorvoDestroyExtension);
  solver->addAdvancedDefaultExtractor(&KivAdvancedDefaultLPExtractor::Make, &KivSorvoDestroyExtension);
  solver->addAdvancedParserExtractor(&KivAdvancedExprParser::Make, &KivSorvoDestroyExtension);
}
