// The column extractor's extension: generator indexes, map accesses, collected elements,
// divisions and powers by data, aggregates, minima and maxima over generators, decision
// expressions, conditionals, piecewise-linear aggregates and ranges get their columns.
#include "kiv/language_extractors.h"

#include "language_extractor_support.h"

using namespace KivLanguageExtractorSupport;

namespace {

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

// A new free variable w defined by w == expression (both extracted as generated objects); the
// column of w.
int* definedVariable(KivAdvancedColumnExtractor* e, const KivNumExprArg& expression) {
  KivLPExtractorManager* manager = e->getOwner()->getManager();
  KivEnvI* env = e->getOwner()->getSolver()->getEnv();
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  auto* w = new (env) KivNumVarI(env, -Inf, Inf, 2);
  int* column = manager->acquireColumn(w);
  manager->extractGenerated(w);
  KivNumExprArg gap = KivNumExprArg(w) - expression;
  KivExprHold gapHold(gap.getImpl());
  manager->extractGenerated(new (env) KivRangeI(env, 0.0, gap.getImpl(), 0.0));
  return column;
}

template <class SubMap>
int* dataSubMapColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  KivQelObject item;
  if (!selectedItem<SubMap>(e->getOwner()->getSolver(), expression, item)) return nullptr;
  KivNum value = item.toNum();
  return newGeneratedVariable(e, value, value);
}

// A selected variable gives its own column, any other expression a variable equal to it.
template <class SubMap>
int* exprSubMapColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  KivNumExprI* selected = selectedExpression<SubMap>(e->getOwner()->getSolver(), expression);
  if (selected == nullptr) return nullptr;
  if (selected->isType(KivNumVarI::GetTypeInfo())) return e->getOwner()->getManager()->acquireColumn(selected);
  return definedVariable(e, KivNumExprArg(selected));
}

// The same for the item a collected array of variables or expressions selects.
int* collectedElementColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  KivNumExprI* selected = selectedCollectedItem(e->getOwner()->getSolver(), expression);
  if (selected == nullptr) return nullptr;
  if (selected->isType(KivNumVarI::GetTypeInfo())) return e->getOwner()->getManager()->acquireColumn(selected);
  return definedVariable(e, KivNumExprArg(selected));
}

int* divByDataColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  auto* division = static_cast<KivNumDivI*>(expression);
  KivNum d = 0.0;
  if (!dataValue(e->getOwner()->getSolver(), division->getRight(), d) || d == 0.0) return nullptr;
  return definedVariable(e, KivNumExprArg(division->getLeft()) * (1.0 / d));
}

int* powerByDataColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  auto* power = static_cast<KivNumPowerI*>(expression);
  KivNum exponent = 0.0;
  if (!dataValue(e->getOwner()->getSolver(), power->getRight(), exponent)) return nullptr;
  if (exponent == 0.0) return newGeneratedVariable(e, 1.0, 1.0);
  KivNumExprArg base(power->getLeft());
  if (exponent == 1.0) return definedVariable(e, base);
  if (exponent == 2.0) return definedVariable(e, base * base);
  return nullptr;
}

// One variable per term of an aggregate, each tied to its term by a generated equality.
class AggregateTermsOp : public KivEvalHomomorphismOperatorI {
public:
  AggregateTermsOp(KivLPExtractorManager* manager, KivSorvoI* solver, KivExtractableArray& terms)
      : KivEvalHomomorphismOperatorI(solver), manager_(manager), solver_(solver), terms_(terms) {}
  void begin() override {}
  void end() override {}
  void apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) override {
    KivLPExtractorManager* manager = manager_;
    KivEnvI* env = solver_->getEnv();
    manager->ensureCapacity(env->getIdTable()->getHighWater());
    auto* v = new (env) KivNumVarI(env, -Inf, Inf, 2);
    manager->extractGenerated(v);
    KivNumExprArg gap = KivNumExprArg(v) - KivNumExprArg(static_cast<KivNumExprI*>(body));
    KivExprHold hold(gap.getImpl());
    auto* tie = new (env) KivRangeI(env, 0.0, gap.getImpl(), 0.0);
    {
      // A tie whose extraction fails (the term cannot be read) is not the manager's: it ends here,
      // and the gap it holds with it.
      KivOnUnwind endTie([tie] { tie->end(); });
      manager->extractGenerated(tie);
    }
    terms_.addPointer(v);
  }

private:
  KivLPExtractorManager* manager_;
  KivSorvoI* solver_;
  KivExtractableArray& terms_;
};

// The terms of an aggregate over data, one per combination of its comprehension; false when the
// comprehension iterates decision variables or the aggregate cannot be evaluated here.
template <class Aggregate>
bool collectAggregateTerms(KivLPExtractorManager* manager, KivSorvoI* solver, Aggregate* aggregate,
                           KivExtractableArray& terms) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr || aggregate->getComprehension()->hasDecisionVar()) return false;
  evaluator->getOrExtractEvalExpr(aggregate);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(aggregate);
  if (homomorphism == nullptr) return false;
  AggregateTermsOp op(manager, solver, terms);
  // As for a sum parsed term by term: each combination's term gets columns of its own.
  RecordingPause pause(manager);
  return KivEvalHomomorphismI::evaluate(homomorphism, &op, false) != 0;
}

// A new variable tied to the minimum or maximum of the terms by a generated constraint; its column.
int* tiedMinMaxColumn(KivLPExtractorManager* manager, KivEnvI* env, std::int32_t code, KivExtractableArray& terms,
                      KivNumVarI*& variable) {
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  variable = new (env) KivNumVarI(env, -Inf, Inf, 2);
  int* column = manager->acquireColumn(variable);
  manager->extractGenerated(variable);
  if (code == KivAggregateMin)
    manager->extractGenerated(new (env) KivMinConI(env, column, terms, Inf));
  else
    manager->extractGenerated(new (env) KivMaxConI(env, column, terms, -Inf));
  return column;
}

// The terms an aggregate column holds while it is built; ended with it.
struct OwnedTerms {
  explicit OwnedTerms(KivEnvI* env) : array(KivEnv(env), 0) {}
  ~OwnedTerms() { array.end(); }
  OwnedTerms(const OwnedTerms&) = delete;
  OwnedTerms& operator=(const OwnedTerms&) = delete;
  KivExtractableArray array;
};

// The column of the minimum or maximum of an aggregate over data (null when its terms cannot be
// read).
template <class Aggregate>
int* minMaxColumn(KivLPExtractorManager* manager, KivSorvoI* solver, Aggregate* aggregate) {
  OwnedTerms terms(solver->getEnv());
  if (!collectAggregateTerms(manager, solver, aggregate, terms.array)) return nullptr;
  KivNumVarI* variable = nullptr;
  return tiedMinMaxColumn(manager, solver->getEnv(), aggregate->getOperator(), terms.array, variable);
}

}  // namespace

int* KivLanguageExtractorSupport::walkedMinMaxColumn(KivLPExtractorManager* manager, KivSorvoI* solver,
                                                     KivNumExprI* expression) {
  if (expression->isType(KivNumAggregateExprI::GetTypeInfo()))
    return minMaxColumn(manager, solver, static_cast<KivNumAggregateExprI*>(expression));
  if (expression->isType(KivIntAggregateExprI::GetTypeInfo()))
    return minMaxColumn(manager, solver, static_cast<KivIntAggregateExprI*>(expression));
  return nullptr;
}

namespace {

template <class Aggregate>
int* aggregateColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  auto* aggregate = static_cast<Aggregate*>(expression);
  std::int32_t code = aggregate->getOperator();
  if (code != KivAggregateSum && code != KivAggregateMin && code != KivAggregateMax) return nullptr;
  KivSorvoI* solver = e->getOwner()->getSolver();
  KivLPExtractorManager* manager = e->getOwner()->getManager();
  KivEnvI* env = solver->getEnv();
  OwnedTerms owned(env);
  KivExtractableArray& terms = owned.array;
  if (!collectAggregateTerms(manager, solver, aggregate, terms)) return nullptr;
  KivNumExprArg value(new (env) KivNumLinTermI(env, 0.0));
  if (code == KivAggregateSum) {
    for (KivInt i = 0; i < terms.getSize(); ++i)
      value = value + KivNumExprArg(static_cast<KivNumExprI*>(terms.getPointer(i)));
  } else {
    KivNumVarI* m = nullptr;
    tiedMinMaxColumn(manager, env, code, terms, m);
    value = value + KivNumExprArg(m);
  }
  KivExprHold hold(value.getImpl());
  return definedVariable(e, value);
}

template <class DExpr>
int* dexprColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  return columnExt(extractor)->getOwner()->getManager()->acquireColumn(dexprOf<DExpr>(expression));
}

template <class Conditional>
int* conditionalColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  KivNumExprI* selected = selectedBranch<Conditional>(e->getOwner()->getSolver(), expression);
  if (selected == nullptr) return nullptr;
  return e->getOwner()->getManager()->acquireColumn(selected);
}

// The column of the array element selected by its data index.
int* arrayElementColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  KivNumExprI* selected =
      selectedElement(e->getOwner()->getSolver(), static_cast<KivNumExprArrayElementI*>(expression));
  if (selected == nullptr) return nullptr;
  return e->getOwner()->getManager()->acquireColumn(selected);
}

// A new variable fixed at the constant array's value selected by its data index.
template <class Element>
int* valueArrayElementColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  KivNum value = 0.0;
  if (!selectedValue(e->getOwner()->getSolver(), static_cast<Element*>(expression), value)) return nullptr;
  return newGeneratedVariable(e, value, value);
}

// A piecewise-linear function given over generators (slopes or points form): the evaluator's node
// of the function builds its breakpoints, slopes and anchor from the generators. A new free
// variable y tied to the function by a generated KivPWLconI; the column of y.
int* aggregatePwlColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  auto* pwl = static_cast<KivAggregatePwlExprI*>(expression);
  KivSorvoI* solver = e->getOwner()->getSolver();
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  KivComprehensionI* comprehension = pwl->getComprehension();
  if (evaluator == nullptr || comprehension == nullptr || comprehension->hasDecisionVar()) return nullptr;
  std::vector<KivNum> breakpoints;
  std::vector<KivNum> slopes;
  KivNum anchorX = 0.0;
  KivNum anchorY = 0.0;
  bool read = readWhenBound([&] {
    auto* node = dynamic_cast<KivEvalAggregatePwlI*>(evaluator->getOrExtractEvalExpr(pwl));
    if (node == nullptr) return;
    KivInt n = node->getNbBreakpoints();
    if (n <= 0) return;
    breakpoints.assign(node->getBreakpoints(), node->getBreakpoints() + n);
    slopes.assign(node->getSlopes(), node->getSlopes() + n + 1);
    anchorX = node->getAnchorX();
    anchorY = node->getAnchorY();
  });
  if (!read || breakpoints.empty()) return nullptr;
  KivEnvI* env = solver->getEnv();
  KivNumArray points(KivEnv(env), static_cast<KivInt>(breakpoints.size()));
  KivNumArray values(KivEnv(env), static_cast<KivInt>(slopes.size()));
  struct Arrays {
    KivNumArray& points;
    KivNumArray& values;
    ~Arrays() {
      points.end();
      values.end();
    }
  } owned{points, values};
  for (std::size_t i = 0; i < breakpoints.size(); ++i) points[static_cast<KivInt>(i)] = breakpoints[i];
  for (std::size_t i = 0; i < slopes.size(); ++i) values[static_cast<KivInt>(i)] = slopes[i];
  KivNumExprArg function = KivPiecewiseLinear(KivNumExprArg(pwl->getArgument()), points, values, anchorX, anchorY);
  KivExprHold hold(function.getImpl());
  KivLPExtractorManager* manager = e->getOwner()->getManager();
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  auto* y = new (env) KivNumVarI(env, -Inf, Inf, 2);
  int* column = manager->acquireColumn(y);
  manager->extractGenerated(y);
  manager->extractGenerated(new (env)
                                KivPWLconI(env, column, static_cast<KivExprPiecewiseLinearI*>(function.getImpl())));
  return column;
}

// A range with expression bounds used as a 0-1 value: its bounds evaluated, then the column
// extractor's range.
int* rangeWithExprBoundsColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  auto* range = static_cast<KivRangeWithExprBoundsI*>(expression);
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(e->getOwner()->getSolver());
  if (evaluator == nullptr || !range->evaluateBounds(evaluator)) return nullptr;
  return e->getOwner()->getRangeColumn(range);
}

// The 0-1 variable a range's body selects in the current combination when the body is that one
// variable read through a map of expressions (open[i] == 1); null for any other body.
KivNumVarI* selectedBinary(KivSorvoI* solver, KivRangeI* range) {
  KivNumLinTermI* body = range->getExpr();
  for (KivTermCell* cell = body->getFirstTerm(); cell != nullptr; cell = cell->next)
    if (cell->coefficient != 0.0) return nullptr;
  if (body->getConstant() != 0.0 || body->getQuadPart() != nullptr || !body->hasParts() ||
      body->getFirstPart()->next != nullptr)
    return nullptr;
  KivNumExprI* part = body->getFirstPart()->expr;
  KivNumExprI* selected = nullptr;
  if (part->isType(KivIntExprSubMapExprI::GetTypeInfo()))
    selected = selectedExpression<KivIntExprSubMapExprI>(solver, part);
  else if (part->isType(KivNumExprSubMapExprI::GetTypeInfo()))
    selected = selectedExpression<KivNumExprSubMapExprI>(solver, part);
  if (selected == nullptr || !selected->isType(KivNumVarI::GetTypeInfo())) return nullptr;
  auto* var = static_cast<KivNumVarI*>(selected);
  bool binary = var->getType() == 3 || (var->getType() == 1 && var->getLB() >= 0.0 && var->getUB() <= 1.0);
  return binary ? var : nullptr;
}

// A range used as a 0-1 value. Read through a map at a forall's indexes, a 0-1 variable compared
// with 1 is that variable itself and compared with 0 its complement, as the variable written
// directly is; anything else is the column extractor's range.
int* walkedRangeColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  KivAdvancedColumnExtractor* e = columnExt(extractor);
  auto* range = static_cast<KivRangeI*>(expression);
  KivNum lb = range->getLB();
  KivNumVarI* var = nullptr;
  if (lb == range->getUB() && (lb == 0.0 || lb == 1.0)) var = selectedBinary(e->getOwner()->getSolver(), range);
  if (var == nullptr) return e->getOwner()->getRangeColumn(range);
  KivLPExtractorManager* manager = e->getOwner()->getManager();
  if (lb == 1.0) return manager->acquireColumn(var);
  KivEnvI* env = expression->getEnv();
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  auto* complement = new (env) KivNumVarI(env, 0.0, 1.0, 3, manager->makeName(expression->getName(), ".compvar"));
  int* column = manager->acquireColumn(complement);
  KivNumExprArg sum = KivNumExprArg(complement) + KivNumExprArg(var);
  {
    KivExprHold hold(sum.getImpl());
    manager->extractGenerated(
        new (env) KivRangeI(env, 1.0, sum.getImpl(), 1.0, manager->makeName(expression->getName(), ".inverse")));
  }
  manager->extractGenerated(complement);
  return column;
}

}  // namespace

KivAdvancedColumnExtractor::KivAdvancedColumnExtractor(KivColumnExtractor* owner) : owner_(owner) {
  owner->setExtractCallback(KivIntIndexI::GetTypeIndex(), this, &indexColumn<KivIntIndexI>);
  owner->setExtractCallback(KivNumIndexI::GetTypeIndex(), this, &indexColumn<KivNumIndexI>);
  owner->setExtractCallback(KivIntAggregateExprI::GetTypeIndex(), this, &aggregateColumn<KivIntAggregateExprI>);
  owner->setExtractCallback(KivNumAggregateExprI::GetTypeIndex(), this, &aggregateColumn<KivNumAggregateExprI>);
  owner->setExtractCallback(KivNumDivI::GetTypeIndex(), this, &divByDataColumn);
  owner->setExtractCallback(KivNumPowerI::GetTypeIndex(), this, &powerByDataColumn);
  owner->setExtractCallback(KivNumExprArrayElementI::GetTypeIndex(), this, &arrayElementColumn);
  owner->setExtractCallback(KivIntArrayElementI::GetTypeIndex(), this, &valueArrayElementColumn<KivIntArrayElementI>);
  owner->setExtractCallback(KivNumArrayElementI::GetTypeIndex(), this, &valueArrayElementColumn<KivNumArrayElementI>);
  owner->setExtractCallback(KivIntDExprI::GetTypeIndex(), this, &dexprColumn<KivIntDExprI>);
  owner->setExtractCallback(KivNumDExprI::GetTypeIndex(), this, &dexprColumn<KivNumDExprI>);
  owner->setExtractCallback(KivConditionalIntExprI::GetTypeIndex(), this, &conditionalColumn<KivConditionalIntExprI>);
  owner->setExtractCallback(KivConditionalNumExprI::GetTypeIndex(), this, &conditionalColumn<KivConditionalNumExprI>);
  owner->setExtractCallback(KivConditionalIntSetExprI::GetTypeIndex(), this,
                            &conditionalColumn<KivConditionalIntSetExprI>);
  owner->setExtractCallback(KivConditionalNumSetExprI::GetTypeIndex(), this,
                            &conditionalColumn<KivConditionalNumSetExprI>);
  owner->setExtractCallback(KivAggregateSlopesPwlExprI::GetTypeIndex(), this, &aggregatePwlColumn);
  owner->setExtractCallback(KivAggregatePointsPwlExprI::GetTypeIndex(), this, &aggregatePwlColumn);
  owner->setExtractCallback(KivRangeWithExprBoundsI::GetTypeIndex(), this, &rangeWithExprBoundsColumn);
  owner->setExtractCallback(KivRangeI::GetTypeIndex(), this, &walkedRangeColumn);
  for (KivInt type : {KivIntSubMapRootI::GetTypeIndex(), KivIntSubMapSubI::GetTypeIndex()})
    owner->setExtractCallback(type, this, &dataSubMapColumn<KivIntSubMapExprI>);
  for (KivInt type : {KivNumSubMapRootI::GetTypeIndex(), KivNumSubMapSubI::GetTypeIndex()})
    owner->setExtractCallback(type, this, &dataSubMapColumn<KivNumSubMapExprI>);
  for (KivInt type : {KivIntExprSubMapRootI::GetTypeIndex(), KivIntExprSubMapSubI::GetTypeIndex()})
    owner->setExtractCallback(type, this, &exprSubMapColumn<KivIntExprSubMapExprI>);
  for (KivInt type : {KivNumExprSubMapRootI::GetTypeIndex(), KivNumExprSubMapSubI::GetTypeIndex()})
    owner->setExtractCallback(type, this, &exprSubMapColumn<KivNumExprSubMapExprI>);
  for (KivInt type : {KivElementCollectedMapIntExprI::GetTypeIndex(), KivElementCollectedMapNumExprI::GetTypeIndex()})
    owner->setExtractCallback(type, this, &collectedElementColumn);
}

KivAdvancedColumnExtractor::~KivAdvancedColumnExtractor() = default;

void* KivAdvancedColumnExtractor::Make(KivEnvI*, KivSvoExtractor* owner) {
  return new KivAdvancedColumnExtractor(static_cast<KivColumnExtractor*>(owner));
}
