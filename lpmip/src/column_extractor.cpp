// The column extractor: a column for every decision variable; bound changes, renamings and
// removals of variables.
#include "kiv/column_extractor.h"

#include <cmath>
#include <limits>

#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/change.h"
#include "kiv/comparison.h"
#include "kiv/env_id_table.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/lp_auxiliary.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/number.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/piecewise_linear.h"
#include "kiv/quad_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/sos.h"
#include "kiv/var_domain.h"
#include "kiv/variables.h"
#include "lp_expr_hold.h"

KIV_RTTI_DEFINE(KivColumnExtractor, KivExprExtractor)

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

KivColumnExtractor* self(void* extractor) { return static_cast<KivColumnExtractor*>(extractor); }

// An integer variable's bound at the largest integer is no bound (a variable of the binary type
// too: an integer domain created on [0, 1] keeps that type after its bounds widen).
void openIntegerBounds(KivInt type, KivNum& lb, KivNum& ub) {
  if (type == KivVarTypeFloat) return;
  if (ub == static_cast<KivNum>(KivIntMax)) ub = Inf;
  if (lb == -static_cast<KivNum>(KivIntMax)) lb = -Inf;
}

// The library keeps a binary column in [0, 1] whatever its bounds: bounds beyond [0, 1] make an
// integer column a general one.
bool beyondZeroOne(KivNum lb, KivNum ub) { return lb < 0.0 || ub > 1.0; }

// The column of a variable with a domain record: the bounds and type as the domain answers them.
// Out of line: the most common variable has none, and variableColumn then sets up nothing for it.
[[gnu::noinline]] int* domainColumn(void* extractor, KivNumVarI* var, const KivVarDomainI* domain) {
  if (domain->hasValues()) return nullptr;
  KivNum lb = domain->getLB();
  KivNum ub = domain->getUB();
  const KivInt type = domain->getType();
  openIntegerBounds(type, lb, ub);
  // A variable of the binary type whose bounds have left [0, 1] is a general integer column, as
  // when they change after extraction.
  char column = type == KivVarTypeFloat ? 'C' : type == KivVarTypeInt || beyondZeroOne(lb, ub) ? 'I' : 'B';
  return self(extractor)->getSolver()->newColumn(var, lb, ub, column, var->getName());
}

int* variableColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  auto* var = static_cast<KivNumVarI*>(expression);
  // The bounds and type as the variable answers them, read from its record once (none: a float on
  // [0, +infinity], the most common variable).
  const KivVarDomainI* domain = var->getDomain();
  if (domain != nullptr) return domainColumn(extractor, var, domain);
  static_assert(KivVarTypeFloat == 2, "a variable without a domain record is a float: a column of type 'C'");
  return self(extractor)->getSolver()->newColumn(var, 0.0, KivInfinity, 'C', var->getName());
}

int* semiContinuousColumn(void* extractor, KivNumExprI* expression, KivColumnEntry*) {
  auto* var = static_cast<KivSemiContVarI*>(expression);
  if (var->isEnumerated()) return nullptr;
  KivNum lb = var->getLB();
  KivNum ub = var->getUB();
  KivNum threshold = var->getThreshold();
  KivInt type = var->getType();
  bool integer = type == 1 || type == 3;
  char column;
  KivNum lower;
  if (lb > 0.0 || threshold < 0.0) {
    column = integer ? 'I' : 'C';
    lower = lb > threshold ? lb : threshold;
  } else {
    column = integer ? 'N' : 'S';
    lower = threshold;
  }
  if (type == 3 && ub > 1.0) ub = 1.0;
  return self(extractor)->getSolver()->newColumn(var, lower, ub, column, var->getName());
}

// ---- columns of expressions ---------------------------------------------------------------------------

// A new variable for the expression: its column, the variable extracted as a generated object, then
// the auxiliary constraint made for that column, extracted as a generated object too. Returns the
// variable's column.
template <class MakeAux>
int* newVariableColumn(void* extractor, KivNumExprI* expr, KivNum lb, KivNum ub, KivInt type, const char* suffix,
                       MakeAux makeAux) {
  KivColumnExtractor* e = self(extractor);
  KivLPExtractorManager* manager = e->getManager();
  KivEnvI* env = expr->getEnv();
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  auto* var = new (env) KivNumVarI(env, lb, ub, type, manager->makeName(expr->getName(), suffix));
  int* column = manager->acquireColumn(var);
  manager->extractGenerated(var);
  manager->extractGenerated(makeAux(env, var, column));
  return column;
}

// The constraint var == 1 - other, named after the expression with ".inverse".
KivConstraintI* makeInverse(KivLPExtractorManager* manager, KivEnvI* env, KivNumVarI* var, KivNumExprI* other,
                            const char* name) {
  KivNumExprArg gap = KivNumExprArg(var) + KivNumExprArg(other);
  KivExprHold hold(gap.getImpl());
  return new (env) KivRangeI(env, 1.0, gap.getImpl(), 1.0, manager->makeName(name, ".inverse"));
}

int* expressionDefinition(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  return newVariableColumn(extractor, expr, -Inf, Inf, 2, ".expr", [expr](KivEnvI* env, KivNumVarI*, int* column) {
    return new (env) KivExprConI(env, column, expr, expr->getName());
  });
}

int* linearDefinition(void* extractor, KivNumExprI* expr, KivColumnEntry* entry) {
  static_cast<KivNumLinTermI*>(expr)->normalize();
  return expressionDefinition(extractor, expr, entry);
}

int* piecewiseColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  return newVariableColumn(extractor, expr, -Inf, Inf, 2, ".pwl", [expr](KivEnvI* env, KivNumVarI*, int* column) {
    return new (env) KivPWLconI(env, column, static_cast<KivExprPiecewiseLinearI*>(expr), expr->getName());
  });
}

template <class Abs>
int* absColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  return newVariableColumn(extractor, expr, 0.0, Inf, 2, ".abs", [expr](KivEnvI* env, KivNumVarI*, int* column) {
    return new (env) KivAbsConI(env, column, static_cast<Abs*>(expr)->getExpr(), expr->getName());
  });
}

template <class Extremum, bool IsMax, class Node>
int* extremumColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  return newVariableColumn(extractor, expr, -Inf, Inf, 2, IsMax ? ".max" : ".min",
                           [expr](KivEnvI* env, KivNumVarI*, int* column) {
                             KivExtractableArray arguments(static_cast<Node*>(expr)->getExprs());
                             return new (env) Extremum(env, column, arguments, IsMax ? -Inf : Inf, expr->getName());
                           });
}

// The extremum over a temporary array of operands (deleted once the auxiliary constraint copied
// it) and a constant: +infinity for minima, -infinity for maxima unless the class carries one.
template <class Extremum, bool IsMax, class Fill>
int* extremumOver(void* extractor, KivNumExprI* expr, KivNum constant, Fill fill) {
  return newVariableColumn(extractor, expr, -Inf, Inf, 2, IsMax ? ".max" : ".min",
                           [expr, constant, &fill](KivEnvI* env, KivNumVarI*, int* column) {
                             KivExtractableArray arguments(KivEnv(env), 0);
                             struct Temporary {
                               KivExtractableArray& array;
                               ~Temporary() { array.end(); }
                             } temporary{arguments};
                             fill(arguments);
                             return new (env) Extremum(env, column, arguments, constant, expr->getName());
                           });
}

template <class Extremum, bool IsMax, class Node>
int* pairExtremumColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  auto* node = static_cast<Node*>(expr);
  return extremumOver<Extremum, IsMax>(extractor, expr, IsMax ? -Inf : Inf, [node](KivExtractableArray& arguments) {
    arguments.addPointer(node->getLeft());
    arguments.addPointer(node->getRight());
  });
}

template <class Extremum, bool IsMax, class Node>
int* constantExtremumColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  auto* node = static_cast<Node*>(expr);
  return extremumOver<Extremum, IsMax>(
      extractor, expr, static_cast<KivNum>(node->getValue()),
      [node](KivExtractableArray& arguments) { arguments.addPointer(node->getExpr()); });
}

// A new 0-1 variable b named after the expression with ".indvar", its column and b extracted.
int* newIndicatorVariable(KivColumnExtractor* e, KivNumExprI* expr, KivNumVarI*& var) {
  KivLPExtractorManager* manager = e->getManager();
  KivEnvI* env = expr->getEnv();
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  var = new (env) KivNumVarI(env, 0.0, 1.0, 3, manager->makeName(expr->getName(), ".indvar"));
  int* column = manager->acquireColumn(var);
  manager->extractGenerated(var);
  return column;
}

// b = 0 forces lb <= body <= ub to fail: with the indicator b = 1 forcing it, b is the truth value of
// the range, so that a 0-1 value binds both ways (in negations, implications and objectives alike).
void extractConverse(KivLPExtractorManager* manager, int* column, KivNumVarI* var, KivNum lb, KivNumExprI* body,
                     KivNum ub, const char* name) {
  manager->extractGenerated(KivRangeConverseI::Create(column, var, lb, body, ub, manager->makeName(name, ".converse")));
}

// b = 1 forces lb <= sum <= ub, b = 0 its failure.
int* rangeIndicatorColumn(KivColumnExtractor* e, KivNumExprI* expr, KivNum lb, KivNumExprI* body, KivNum ub) {
  KivExprHold hold(body);
  KivNumVarI* var = nullptr;
  int* column = newIndicatorVariable(e, expr, var);
  KivLPExtractorManager* manager = e->getManager();
  manager->extractGenerated(
      KivRangeIndicatorI::Create(column, var, lb, body, ub, manager->makeName(expr->getName(), ".indicator")));
  extractConverse(manager, column, var, lb, body, ub, expr->getName());
  return column;
}

// Sum of the members of a conjunction or disjunction.
KivNumExprArg memberSum(KivEnvI* env, const KivLogicalListConstraintI* list) {
  KivNumExprArg sum(new (env) KivNumLinTermI(env, 0.0));
  for (const KivExtractableList::Node* node = list->getMembers().getFirst(); node != nullptr; node = node->next)
    sum = sum + KivNumExprArg(static_cast<KivNumExprI*>(node->member));
  return sum;
}

int* andColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  auto* conjunction = static_cast<KivAndI*>(expr);
  KivNumExprArg sum = memberSum(expr->getEnv(), conjunction);
  return rangeIndicatorColumn(self(extractor), expr, static_cast<KivNum>(conjunction->getSize()), sum.getImpl(), Inf);
}

int* orColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  KivNumExprArg sum = memberSum(expr->getEnv(), static_cast<KivOrI*>(expr));
  return rangeIndicatorColumn(self(extractor), expr, 1.0, sum.getImpl(), Inf);
}

int* ifThenColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  auto* implication = static_cast<KivIfThenI*>(expr);
  KivNumExprArg difference = KivNumExprArg(implication->getLeft()) - KivNumExprArg(implication->getRight());
  return rangeIndicatorColumn(self(extractor), expr, -Inf, difference.getImpl(), 0.0);
}

// A comparison left (==, >=, <=) right: b = 1 forces it, b = 0 forces left - right outside [Lower,
// Upper] (the comparison's own range of left - right).
template <class Indicator, int Lower, int Upper>
int* comparisonColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  KivColumnExtractor* e = self(extractor);
  KivNumVarI* var = nullptr;
  int* column = newIndicatorVariable(e, expr, var);
  KivEnvI* env = expr->getEnv();
  KivLPExtractorManager* manager = e->getManager();
  auto* comparison = static_cast<KivBinaryNumConstraintI*>(expr);
  manager->extractGenerated(new (env)
                                Indicator(env, column, comparison, manager->makeName(expr->getName(), ".indicator")));
  KivNumExprArg gap = KivNumExprArg(comparison->getLeft()) - KivNumExprArg(comparison->getRight());
  KivExprHold hold(gap.getImpl());
  extractConverse(manager, column, var, Lower < 0 ? -Inf : 0.0, gap.getImpl(), Upper > 0 ? Inf : 0.0, expr->getName());
  return column;
}

int* notColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  KivColumnExtractor* e = self(extractor);
  KivNumVarI* var = nullptr;
  int* column = newIndicatorVariable(e, expr, var);
  KivConstraintI* negated = static_cast<KivNotI*>(expr)->getNegated();
  KivConstraintI* inverse = makeInverse(e->getManager(), expr->getEnv(), var, negated, expr->getName());
  {
    // An inverse whose extraction fails (the negated constraint cannot be read) is not the
    // manager's: it ends here, before the cleared extraction ends the variable it names.
    KivOnUnwind endInverse([inverse] { inverse->end(); });
    e->getManager()->extractGenerated(inverse);
  }
  return column;
}

int* diffColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  KivColumnExtractor* e = self(extractor);
  auto* difference = static_cast<KivDiffI*>(expr);
  KivNumVarI* result = nullptr;
  int* column = newIndicatorVariable(e, expr, result);
  KivNumVarI* equal = nullptr;
  int* equalColumn = newIndicatorVariable(e, expr, equal);
  KivLPExtractorManager* manager = e->getManager();
  KivNumExprArg gap = KivNumExprArg(difference->getLeft()) - KivNumExprArg(difference->getRight());
  {
    KivExprHold hold(gap.getImpl());
    manager->extractGenerated(KivRangeIndicatorI::Create(equalColumn, equal, 0.0, gap.getImpl(), 0.0,
                                                         manager->makeName(expr->getName(), ".indicator")));
    extractConverse(manager, equalColumn, equal, 0.0, gap.getImpl(), 0.0, expr->getName());
  }
  manager->extractGenerated(makeInverse(manager, expr->getEnv(), result, equal, expr->getName()));
  return column;
}

// A range used as a 0-1 value: a lone 0-1 variable stands for x == 1 itself and for x == 0
// through its complement; anything else gets an indicator variable.
int* rangeColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  KivColumnExtractor* e = self(extractor);
  KivLPExtractorManager* manager = e->getManager();
  auto* range = static_cast<KivRangeI*>(expr);
  KivNumLinTermI* body = range->getExpr();
  body->normalize();
  KivNum lb = range->getLB();
  KivNum ub = range->getUB();
  if (body->getQuadPart() == nullptr && !body->hasParts() && lb == ub && (lb == 1.0 || lb == 0.0)) {
    KivTermCell* cell = body->getFirstTerm();
    while (cell != nullptr && cell->coefficient == 0.0) cell = cell->next;
    KivNumVarI* var = cell != nullptr ? cell->variable : nullptr;
    bool lone = cell != nullptr && cell->coefficient == 1.0 && cell->next == nullptr;
    bool binary =
        var != nullptr && (var->getType() == 3 || (var->getType() == 1 && var->getLB() >= 0.0 && var->getUB() <= 1.0));
    if (lone && binary) {
      if (lb == 1.0) return manager->acquireColumn(var);
      KivEnvI* env = expr->getEnv();
      manager->ensureCapacity(env->getIdTable()->getHighWater());
      auto* complement = new (env) KivNumVarI(env, 0.0, 1.0, 3, manager->makeName(expr->getName(), ".compvar"));
      int* column = manager->acquireColumn(complement);
      manager->extractGenerated(makeInverse(manager, env, complement, var, expr->getName()));
      manager->extractGenerated(complement);
      return column;
    }
  }
  KivEnvI* env = expr->getEnv();
  manager->ensureCapacity(env->getIdTable()->getHighWater());
  auto* var = new (env) KivNumVarI(env, 0.0, 1.0, 3, manager->makeName(expr->getName(), ".indvar"));
  int* column = manager->acquireColumn(var);
  manager->extractGenerated(
      KivRangeIndicatorI::Create(column, var, lb, body, ub, manager->makeName(expr->getName(), ".indicator")));
  extractConverse(manager, column, var, lb, body, ub, expr->getName());
  manager->extractGenerated(var);
  return column;
}

int* constraintIndVarColumn(void* extractor, KivNumExprI* expr, KivColumnEntry*) {
  auto* var = static_cast<KivConstraintIndVarI*>(expr);
  if (var->getConstraint() == nullptr || !var->getConstraint()->isNumExpr()) return nullptr;
  return self(extractor)->getManager()->acquireColumn(static_cast<KivNumExprI*>(var->getConstraint()));
}

// The indicator (Indicator at position `at` among the range's generated objects) of a range used as a
// 0-1 value, made again after the range changed: the new one keeps the old one's variable and column
// and takes its place.
template <class Indicator>
KivBool replaceRangeIndicator(KivLPExtractorManager* manager, KivRangeI* range, int* column, KivInt at,
                              const char* suffix) {
  KivInt id = range->getId();
  KivExtractableI* old = manager->getColumnGeneratedAt(id, at);
  if (old == nullptr || !old->isType(Indicator::GetTypeInfo())) return 0;
  auto* previous = static_cast<Indicator*>(old);
  KivExtractableI* var = previous->getIndicatorVar();
  if (KivLPExtractorManager::Entry* entry = manager->getRowEntry(previous->getId());
      entry != nullptr && --entry->count() <= 0)
    manager->remove(previous);
  previous->end();
  Indicator* indicator = Indicator::Create(column, var, range->getLB(), range->getExpr(), range->getUB(),
                                           manager->makeName(range->getName(), suffix));
  manager->setColumnGeneratedAt(id, at, indicator);
  return manager->acquire(indicator);
}

// The indicator and its converse, first and second generated objects of the range's column. A range
// that stands for a variable of its own has no indicator to follow the change.
KivBool rebuildRangeIndicator(KivColumnExtractor* e, KivRangeI* range, KivGeneratedRecord* record) {
  if (record == nullptr || record->slot == nullptr) return 1;
  KivLPExtractorManager* manager = e->getManager();
  return replaceRangeIndicator<KivRangeIndicatorI>(manager, range, record->slot, 0, ".indicator") != 0 &&
         replaceRangeIndicator<KivRangeConverseI>(manager, range, record->slot, 1, ".converse") != 0;
}

KivBool rangeChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  if (record == nullptr) return 1;
  return rebuildRangeIndicator(self(extractor), static_cast<KivRangeI*>(change->getChangedExtractable()), record);
}

KivBool rangeArrayChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivColumnExtractor* e = self(extractor);
  if (e->getSolver()->getNumIndConstrs() <= 0) return 1;
  KivLPExtractorManager* manager = e->getManager();
  KivExtractableArray ranges = change->getChangedExtractableArray();
  KivBool result = 1;
  for (KivInt i = 0; !ranges.isEmpty() && i < ranges.getSize(); ++i) {
    KivExtractableI* range = ranges.getPointer(i);
    if (range == nullptr) continue;
    KivLPExtractorManager::Entry* entry = manager->getColumnEntry(range->getId());
    if (entry == nullptr || manager->getColumnExtractor(*entry) != e || entry->record() == nullptr ||
        entry->record()->slot == nullptr)
      continue;
    if (rebuildRangeIndicator(e, static_cast<KivRangeI*>(range), entry->record()) == 0) result = 0;
  }
  return result;
}

// The type and lower bound of a semi-continuous column under new bounds or a new threshold: the
// current conversion of the column, else the semi-continuous type, then the adjustment by the
// threshold (ub may be lowered to 1).
char semiContinuousColumnType(KivSorvoI* solver, int column, KivNumVarI* var, KivNum threshold, KivNum& lb,
                              KivNum& ub) {
  char type = solver->getColumnConversion(column);
  if (type == 0) type = KivColumnExtractor::semiContinuousType(var->getType(), ub);
  lb = KivColumnExtractor::adjustSemiContinuous(lb, threshold, ub, type);
  return type;
}

// The library keeps a binary column in [0, 1] whatever its bounds: a column extracted as binary
// (an integer variable on [0, 1]) whose new bounds leave [0, 1] becomes a general integer column.
// A conversion's type stays as the conversion set it.
bool leavesBinary(const KivSorvoI* solver, int column, KivNum lb, KivNum ub) {
  return beyondZeroOne(lb, ub) && solver->getColumnType(column) == 'B' && solver->getColumnConversion(column) == 0;
}

// One variable's new bounds (KivSetNumVarBounds) or a semi-continuous variable's new threshold
// (KivNumVarChangeB).
KivBool setBoundsChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  if (record == nullptr || record->slot == nullptr) return 1;
  KivSorvoI* solver = self(extractor)->getSolver();
  int column = *record->slot;
  KivNumVarI* var;
  KivNum lb;
  KivNum ub;
  KivNum threshold;
  if (change->isType(KivNumVarChangeB::GetTypeInfo())) {
    auto* c = static_cast<KivNumVarChangeB*>(change);
    var = c->getVar();
    lb = var->getLB();
    ub = var->getUB();
    threshold = c->getThreshold();
  } else {
    auto* c = static_cast<KivSetNumVarBounds*>(change);
    var = c->getVar();
    lb = c->getLB();
    ub = c->getUB();
    if (!var->isType(KivSemiContVarI::GetTypeInfo())) {
      openIntegerBounds(var->getType(), lb, ub);
      if (leavesBinary(solver, column, lb, ub)) solver->setColumnType(column, 'I');
      solver->setColumnBounds(column, lb, ub);
      return 1;
    }
    threshold = static_cast<KivSemiContVarI*>(var)->getThreshold();
  }
  char type = semiContinuousColumnType(solver, column, var, threshold, lb, ub);
  solver->setColumnType(column, type);
  solver->setColumnBounds(column, lb, ub);
  return 1;
}

KivNum clampBound(KivNum v) { return v < -1e20 ? -1e20 : v > 1e20 ? 1e20 : v; }

// Several variables' new bounds: one bound change over all their columns and at most one type
// change, the type list parallel to the columns from the first semi-continuous column whose type
// changes.
KivBool setArrayBoundsChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivColumnExtractor* e = self(extractor);
  KivSorvoI* solver = e->getSolver();
  KivLPExtractorManager* manager = e->getManager();
  auto* c = static_cast<KivNumVarChangeA*>(change);
  KivExtractableArray vars = c->getChangedExtractableArray();
  const KivNumArray& lbs = c->getLBs();
  const KivNumArray& ubs = c->getUBs();
  KivSorvoBuffer<int> columns;
  KivSorvoBuffer<KivNum> lower;
  KivSorvoBuffer<KivNum> upper;
  KivSorvoBuffer<int> types;
  bool typed = false;
  KivInt n = vars.isEmpty() ? 0 : vars.getSize();
  for (KivInt i = 0; i < n; ++i) {
    KivExtractableI* object = vars.getPointer(i);
    if (object == nullptr) continue;
    KivLPExtractorManager::Entry* entry = manager->getColumnEntry(object->getId());
    if (entry == nullptr || entry->record() == nullptr || entry->record()->slot == nullptr) continue;
    int column = *entry->record()->slot;
    KivNum lb = clampBound(lbs[i]);
    KivNum ub = clampBound(ubs[i]);
    char type = solver->getColumnType(column);
    char adjusted = type;
    if (object->isType(KivSemiContVarI::GetTypeInfo())) {
      auto* var = static_cast<KivSemiContVarI*>(object);
      adjusted = semiContinuousColumnType(solver, column, var, var->getThreshold(), lb, ub);
    } else {
      openIntegerBounds(static_cast<KivNumVarI*>(object)->getType(), lb, ub);
      if (leavesBinary(solver, column, lb, ub)) adjusted = 'I';
    }
    if (!typed && adjusted != type) {
      typed = true;
      for (KivInt k = 0; k < columns.getCount(); ++k) types.append(solver->getColumnType(columns[k]));
    }
    type = adjusted;
    columns.append(column);
    lower.append(lb);
    upper.append(ub);
    if (typed) types.append(type);
  }
  if (columns.getCount() == 0) return 1;
  solver->setColumnBoundLists(columns, lower, upper);
  if (typed) solver->setColumnTypes(columns, types);
  return 1;
}

KivBool acceptChange(void*, KivChange*, KivGeneratedRecord*) { return 1; }

KivBool removeFromAllChange(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivColumnExtractor* e = self(extractor);
  KivLPExtractorManager* manager = e->getManager();
  KivSorvoI* solver = e->getSolver();
  KivExtractableArray array = change->getChangedExtractableArray();
  KivSorvoBuffer<int> columns(solver->getNcols() + 1);
  for (KivInt i = 0; !array.isEmpty() && i < array.getSize(); ++i) {
    KivExtractableI* object = array.getPointer(i);
    if (object == nullptr) continue;
    KivLPExtractorManager::Entry* entry = manager->getColumnEntry(object->getId());
    if (entry == nullptr || manager->getColumnExtractor(*entry) != e) continue;
    if (object->isType(KivNumVarI::GetTypeInfo())) {
      if (entry->record() != nullptr && entry->record()->slot != nullptr &&
          solver->getColumnSet()->holds(*entry->record()->slot, object))
        columns.append(*entry->record()->slot);
      solver->decrExtractionCount(object);
      manager->forgetColumn(object->getId());
    } else if (object->isNumExpr()) {
      manager->releaseColumn(static_cast<KivNumExprI*>(object));
    }
  }
  solver->deleteColumns(columns);
  return 1;
}

KivBool renameChange(void* extractor, KivChange* change, KivGeneratedRecord* record) {
  if (record == nullptr || record->slot == nullptr) return 1;
  KivSorvoI* solver = self(extractor)->getSolver();
  KivExtractableI* x = static_cast<KivSetNameChange*>(change)->getExtractable();
  int column = *record->slot;
  if (!solver->getColumnSet()->holds(column, x)) return 1;
  solver->setColumnName(column, x->getName());
  return 1;
}

}  // namespace

KivColumnExtractor::KivColumnExtractor(KivEnvI* env, KivExtensionArrays* extensions)
    : env_(env), extensions_(extensions) {
  registerCallbacks();
  extensions_.construct(env, this);
}

KivColumnExtractor::~KivColumnExtractor() { extensions_.destroy(); }

void KivColumnExtractor::registerCallbacks() {
  setExtractCallback(KivNumVarI::GetTypeIndex(), this, &variableColumn);
  setExtractCallback(KivSemiContVarI::GetTypeIndex(), this, &semiContinuousColumn);
  setExtractCallback(KivExprPiecewiseLinearI::GetTypeIndex(), this, &piecewiseColumn);
  setExtractCallback(KivNumMinI::GetTypeIndex(), this, &pairExtremumColumn<KivMinConI, false, KivNumMinI>);
  setExtractCallback(KivIntMinI::GetTypeIndex(), this, &pairExtremumColumn<KivMinConI, false, KivIntMinI>);
  setExtractCallback(KivNumMinCstI::GetTypeIndex(), this, &constantExtremumColumn<KivMinConI, false, KivNumMinCstI>);
  setExtractCallback(KivIntMinCstI::GetTypeIndex(), this, &constantExtremumColumn<KivMinConI, false, KivIntMinCstI>);
  setExtractCallback(KivNumMinArrayI::GetTypeIndex(), this, &extremumColumn<KivMinConI, false, KivNumMinArrayI>);
  setExtractCallback(KivIntMinArrayI::GetTypeIndex(), this, &extremumColumn<KivMinConI, false, KivIntMinArrayI>);
  setExtractCallback(KivNumMaxI::GetTypeIndex(), this, &pairExtremumColumn<KivMaxConI, true, KivNumMaxI>);
  setExtractCallback(KivIntMaxI::GetTypeIndex(), this, &pairExtremumColumn<KivMaxConI, true, KivIntMaxI>);
  setExtractCallback(KivNumMaxCstI::GetTypeIndex(), this, &constantExtremumColumn<KivMaxConI, true, KivNumMaxCstI>);
  setExtractCallback(KivIntMaxCstI::GetTypeIndex(), this, &constantExtremumColumn<KivMaxConI, true, KivIntMaxCstI>);
  setExtractCallback(KivNumMaxArrayI::GetTypeIndex(), this, &extremumColumn<KivMaxConI, true, KivNumMaxArrayI>);
  setExtractCallback(KivIntMaxArrayI::GetTypeIndex(), this, &extremumColumn<KivMaxConI, true, KivIntMaxArrayI>);
  setExtractCallback(KivNumAbsI::GetTypeIndex(), this, &absColumn<KivNumAbsI>);
  setExtractCallback(KivIntAbsI::GetTypeIndex(), this, &absColumn<KivIntAbsI>);
  setExtractCallback(KivConstraintIndVarI::GetTypeIndex(), this, &constraintIndVarColumn);
  setExtractCallback(KivRangeI::GetTypeIndex(), this, &rangeColumn);
  setExtractCallback(KivNumEqI::GetTypeIndex(), this, &comparisonColumn<KivNumEqIndicatorI, 0, 0>);
  setExtractCallback(KivNumGeI::GetTypeIndex(), this, &comparisonColumn<KivNumGeIndicatorI, 0, 1>);
  setExtractCallback(KivNumLeI::GetTypeIndex(), this, &comparisonColumn<KivNumLeIndicatorI, -1, 0>);
  setExtractCallback(KivAndI::GetTypeIndex(), this, &andColumn);
  setExtractCallback(KivOrI::GetTypeIndex(), this, &orColumn);
  setExtractCallback(KivNotI::GetTypeIndex(), this, &notColumn);
  setExtractCallback(KivDiffI::GetTypeIndex(), this, &diffColumn);
  setExtractCallback(KivIfThenI::GetTypeIndex(), this, &ifThenColumn);
  setExtractCallback(KivNumLinTermI::GetTypeIndex(), this, &linearDefinition);
  for (KivInt type : {KivIntLinTermI::GetTypeIndex(), KivNumTimesCstI::GetTypeIndex(), KivIntTimesCstI::GetTypeIndex(),
                      KivNumTimesI::GetTypeIndex(), KivIntTimesI::GetTypeIndex(), KivNumSquareI::GetTypeIndex(),
                      KivIntSquareI::GetTypeIndex(), KivNumPowerCstI::GetTypeIndex(), KivNumDivCstI::GetTypeIndex(),
                      KivIntDivCstI::GetTypeIndex(), KivNumDivI::GetTypeIndex(), KivIntDivI::GetTypeIndex()})
    setExtractCallback(type, this, &expressionDefinition);
  setChangeCallback(KivSetNumVarBounds::GetTypeIndex(), this, &setBoundsChange);
  setChangeCallback(KivNumVarChangeB::GetTypeIndex(), this, &setBoundsChange);
  setChangeCallback(KivNumVarChangeA::GetTypeIndex(), this, &setArrayBoundsChange);
  setChangeCallback(KivDestroyExtractable::GetTypeIndex(), this, &acceptChange);
  setChangeCallback(KivDestroyExtractableArray::GetTypeIndex(), this, &acceptChange);
  setChangeCallback(KivRemoveFromAllChange::GetTypeIndex(), this, &removeFromAllChange);
  for (KivInt type :
       {KivSetRangeBounds::GetTypeIndex(), KivSetRangeCoef::GetTypeIndex(), KivSetRangeExpr::GetTypeIndex()})
    setChangeCallback(type, this, &rangeChange);
  setChangeCallback(KivSetRangeArrayBounds::GetTypeIndex(), this, &rangeArrayChange);
  setChangeCallback(KivSetNameChange::GetTypeIndex(), this, &renameChange);
}

int* KivColumnExtractor::getRangeColumn(KivRangeI* range) { return rangeColumn(this, range, nullptr); }

void KivColumnExtractor::addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer) {
  extensions_.add(env, this, factory, destroyer);
}

char KivColumnExtractor::semiContinuousType(KivInt domainType, KivNum& ub) {
  if (domainType == 3) {
    if (ub > 1.0) ub = 1.0;
    return 'N';
  }
  return domainType == 1 ? 'N' : 'S';
}

KivNum KivColumnExtractor::adjustSemiContinuous(KivNum& lb, KivNum scLowerBound, KivNum& ub, char& type) {
  if (type == 'B') {
    if (ub > 1.0) ub = 1.0;
    return lb;
  }
  if (type == 'N' || type == 'S') {
    if (lb > 0.0 || scLowerBound < 0.0) {
      type = type == 'N' ? 'I' : 'C';
      lb = lb > scLowerBound ? lb : scLowerBound;
    } else {
      lb = scLowerBound;
    }
  }
  return lb;
}
