// Language-side extensions of the extractors: foralls instance by instance, sums over generators
// term by term, all data-dependent parts evaluated through the model evaluator.
#include "kiv/language_extractors.h"

#include <limits>
#include <optional>
#include <vector>

#include "kiv/adv_model_evaluator.h"
#include "kiv/aggregate.h"
#include "kiv/aggregate_pwl.h"
#include "kiv/arith_expr.h"
#include "kiv/array_functions.h"
#include "kiv/collected_map_constraints.h"
#include "kiv/column_extractor.h"
#include "kiv/comparison.h"
#include "kiv/comprehension.h"
#include "kiv/conditional_expr.h"
#include "kiv/constraint.h"
#include "kiv/default_lp_extractor.h"
#include "kiv/env_id_table.h"
#include "kiv/expr_parser.h"
#include "kiv/extractable_visitor.h"
#include "kiv/forall.h"
#include "kiv/generator.h"
#include "kiv/index_expr.h"
#include "kiv/label_callback.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/logical_extractor.h"
#include "kiv/lp_auxiliary.h"
#include "kiv/lp_extractor_manager.h"
#include "kiv/map.h"
#include "kiv/map_item_expr.h"
#include "kiv/numeric_functions.h"
#include "kiv/operators.h"
#include "kiv/piecewise_linear.h"
#include "kiv/range_constraint.h"
#include "kiv/range_with_expr_bounds.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "kiv/sub_map_expr.h"
#include "kiv/value_array_expr.h"
#include "kiv/variables.h"
#include "lp_expr_hold.h"

KIV_RTTI_DEFINE(KivAdvancedDefaultLPExtractor, KivLPExtractor)
KIV_RTTI_DEFINE(KivAdvancedExprParser, KivLPExtractor)
KIV_RTTI_DEFINE(KivAdvancedColumnExtractor, KivExprExtractor)
KIV_RTTI_DEFINE(KivAdvancedLogicalExtractor, KivLPExtractor)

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

constexpr const char* LabelProperty = "__QEL_label";

// Whether a constraint's truth is known in the current combination (it reads data only), and then
// whether it holds.
bool knownNow(KivAdvModelEvaluatorI* evaluator, KivExtractableI* c, bool& holds) {
  if (c->hasDecisionVar()) return false;
  KivEvalExprI* node = evaluator->getNode(c);
  if (node == nullptr || !node->isNum() || !static_cast<KivEvalNumExprI*>(node)->isBound()) return false;
  holds = static_cast<KivEvalNumExprI*>(node)->getSubstitutionAsNum() != 0.0;
  return true;
}

// What a disjunction states in the current combination: null when one of its members without
// decision variables holds, its only member with decision variables when the other members are
// false, else the disjunction itself.
KivConstraintI* openMemberOf(KivAdvModelEvaluatorI* evaluator, KivOrI* disjunction) {
  KivConstraintI* open = nullptr;
  KivInt count = 0;
  for (const KivExtractableList::Node* node = disjunction->getMembers().getFirst(); node != nullptr;
       node = node->next) {
    auto* member = static_cast<KivConstraintI*>(node->member);
    bool holds = false;
    if (!knownNow(evaluator, member, holds)) {
      open = member;
      ++count;
    } else if (holds) {
      return nullptr;
    }
  }
  return count == 1 ? open : disjunction;
}

// The constraints a body stands for in the current combination, in order: members of conjunctions
// one by one, conditionals by their evaluated condition (a constant else-branch makes nothing),
// implications whose condition is data by that condition (a false one makes nothing, and so does a
// consequence on data that holds), and disjunctions by their data members (one that holds makes
// nothing, the false ones are left out).
// While extracting (Labels), the label of a conditional, implication or disjunction passes to the
// selected constraint when that has none, and after a labelled conjunction that made instances,
// labelConjunction is called with it and the number of instances made before it.
template <bool Labels, class Visit, class LabelConjunction>
void walkInstances(KivAdvModelEvaluatorI* evaluator, KivConstraintI* body, Visit& visit,
                   LabelConjunction& labelConjunction, const KivInt& made) {
  auto walkSelected = [&](KivConstraintI* selected) {
    if (Labels && body->hasProperty(LabelProperty) && !selected->hasProperty(LabelProperty))
      selected->setStringProperty(LabelProperty, body->getStringPropertyValue(LabelProperty));
    walkInstances<Labels>(evaluator, selected, visit, labelConjunction, made);
  };
  if (body->isType(KivIfThenI::GetTypeInfo())) {
    auto* implication = static_cast<KivIfThenI*>(body);
    bool holds = false;
    if (knownNow(evaluator, implication->getLeft(), holds)) {
      if (holds) walkSelected(implication->getRight());
      return;
    }
    if (knownNow(evaluator, implication->getRight(), holds) && holds) return;
  }
  if (body->isType(KivOrI::GetTypeInfo())) {
    KivConstraintI* open = openMemberOf(evaluator, static_cast<KivOrI*>(body));
    if (open == nullptr) return;
    if (open != body) {
      walkSelected(open);
      return;
    }
  }
  if (body->isType(KivAndI::GetTypeInfo())) {
    KivInt before = made;
    const KivExtractableList& members = static_cast<KivAndI*>(body)->getMembers();
    for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next)
      walkInstances<Labels>(evaluator, static_cast<KivConstraintI*>(node->member), visit, labelConjunction, made);
    if (Labels && made > before && body->hasProperty(LabelProperty)) labelConjunction(body, before);
    return;
  }
  if (body->isType(KivConditionalConstraintI::GetTypeInfo())) {
    auto* conditional = static_cast<KivConditionalConstraintI*>(body);
    bool holds = evaluator->getNumValueOf(conditional->getCondition()) != 0.0;
    KivConstraintI* selected = holds ? conditional->getThen() : conditional->getElse();
    if (selected == nullptr) return;
    if (!holds && selected->isType(KivConstConstraintI::GetTypeInfo())) return;
    walkSelected(selected);
    return;
  }
  visit(body);
}

// The row of one instance, owned by its forall range: the instance's terms parsed under the
// current combination. 0 for a constraint that cannot be a row.
KivBool extractInstanceRow(KivAdvancedDefaultLPExtractor* e, KivExtractableI* owner, KivConstraintI* c, int** slot) {
  KivDefaultLPExtractor* d = e->getOwner();
  KivExprParser* parser = d->getParser();
  // An instance named by its label (the label callback names its handle) gives its row that name.
  const char* name = owner->getName() != nullptr ? owner->getName() : c->getName();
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
  } else {
    // A constant, or a logical constraint over data only: a row without terms, feasible exactly
    // when it holds.
    bool holds = false;
    if (c->isType(KivConstConstraintI::GetTypeInfo())) {
      holds = static_cast<KivConstConstraintI*>(c)->getTruthValue() != 0;
    } else {
      KivAdvModelEvaluatorI* evaluator = evaluatorOf(d->getSolver());
      if (evaluator == nullptr || !knownNow(evaluator, c, holds)) return 0;
    }
    KivNum x = holds ? 0.0 : 1.0;
    *slot = e->getSolver()->addRangeRow(owner, x, x, name != nullptr ? name : "unnamed");
    return 1;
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

// Clears the manager's recording flag for the duration of a walk, and sets it again afterwards
// when it was set.
class RecordingPause {
public:
  explicit RecordingPause(KivLPExtractorManager* manager) : manager_(manager), saved_(manager->getRecording()) {
    manager->setRecording(0);
  }
  ~RecordingPause() {
    if (saved_ != 0) manager_->setRecording(saved_);
  }
  RecordingPause(const RecordingPause&) = delete;
  RecordingPause& operator=(const RecordingPause&) = delete;

private:
  KivLPExtractorManager* manager_;
  KivBool saved_;
};

// The label callback told of the beginning and (also on failure) the end of a forall's instances:
// the forall is its generator context meanwhile.
class ForAllScope {
public:
  ForAllScope(KivAdvLabelCallbackI* callback, KivExtractableI* forall) : callback_(callback), forall_(forall) {
    if (callback_ != nullptr) callback_->pushContext(forall_);
  }
  ~ForAllScope() {
    if (callback_ != nullptr) callback_->popContext(forall_);
  }
  ForAllScope(const ForAllScope&) = delete;
  ForAllScope& operator=(const ForAllScope&) = delete;

private:
  KivAdvLabelCallbackI* callback_;
  KivExtractableI* forall_;
};

// The label callback told of a labelled instance (or conjunction) with its marker, then of its label.
void reportLabel(KivLabelCallbackI* callback, KivConstraintI* labelled, KivExtractableI* marker) {
  if (callback->isType(KivAdvLabelCallbackI::GetTypeInfo()))
    static_cast<KivAdvLabelCallbackI*>(callback)->setCurrent(labelled, marker);
  else
    callback->update(labelled);
  callback->onLabel(labelled->getStringPropertyValue(LabelProperty));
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
  KivLabelCallbackI* callback = nullptr;
  if (solver->hasProperty("__ForAll_Callback")) {
    callback = static_cast<KivLabelCallbackI*>(solver->getAnyProperty("__ForAll_Callback"));
    if (callback != nullptr) callback->setEvaluator(evaluator);
  }
  KivAdvLabelCallbackI* contexts = callback != nullptr && callback->isType(KivAdvLabelCallbackI::GetTypeInfo())
                                       ? static_cast<KivAdvLabelCallbackI*>(callback)
                                       : nullptr;
  KivSorvoProfilerCallbackI* profiler = nullptr;
  if (solver->hasProperty("__Alg_Profiler_CB"))
    profiler = static_cast<KivSorvoProfilerCallbackI*>(solver->getAnyProperty("__Alg_Profiler_CB"));
  // The instances belong to the outermost forall the label callback follows, else to this one.
  KivExtractableI* owner = forall;
  if (contexts != nullptr && contexts->getOutermostContext() != nullptr) owner = contexts->getOutermostContext();
  KivInt made = 0;
  std::vector<KivExtractableI*> handles;
  auto instance = [&](KivConstraintI* c) {
    if (profiler != nullptr) profiler->beginExtract(c);
    if (callback != nullptr) callback->clearCurrentIndexed();
    KivInt failures = manager->getFailureList().getCount();
    auto* handle = new (env) KivForAllRangeI(env, owner, made, nullptr);
    ++made;
    handles.push_back(handle);
    // The label callback stores (and names) the instance before its row is made.
    if (callback != nullptr && c->hasProperty(LabelProperty)) reportLabel(callback, c, handle);
    e->setCurrentInstance(c);
    struct Reset {
      KivAdvancedDefaultLPExtractor* e;
      ~Reset() { e->setCurrentInstance(nullptr); }
    } reset{e};
    manager->extractGeneratedHere(handle);
    if (manager->getFailureList().getCount() != failures) throw KivAlgorithm::CannotExtractException(solver, c);
    if (profiler != nullptr) profiler->endExtract(c);
  };
  auto labelConjunction = [&](KivConstraintI* conjunction, KivInt first) {
    if (callback != nullptr) reportLabel(callback, conjunction, handles[static_cast<std::size_t>(first)]);
  };
  RecordingPause pause(manager);
  ForAllScope scope(contexts, forall);
  KivAdvModelEvaluator::Iterator it(evaluator, comprehension);
  for (; it.ok(); ++it) walkInstances<true>(evaluator, body, instance, labelConjunction, made);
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
  auto noLabels = [](KivConstraintI*, KivInt) {};
  KivAdvModelEvaluator::Iterator it(evaluator, comprehension);
  for (; it.ok(); ++it) walkInstances<false>(evaluator, forall->getBody(), instance, noLabels, next);
  it.end();
  solver->deleteRows(rows);
  return 1;
}

// An instance that is a logical constraint over decision variables, extracted as a logical
// constraint outside a forall is: the logical extractor makes its rows and columns for the current
// combination (recording is paused, so its 0-1 columns are not kept under the shared expressions),
// and they become generated objects of the instance's handle.
KivBool extractLogicalInstance(KivAdvancedDefaultLPExtractor* e, KivConstraintI* c, int** slot) {
  for (KivLPExtractor* next = e->getManager()->getRowChain(); next != nullptr; next = next->getNext()) {
    if (!next->isType(KivLogicalExtractor::GetTypeInfo())) continue;
    KivLPEntry entry = next->lookup(c);
    if (entry.extract != nullptr && entry.extract(entry.extractor, c, slot) != 0) return 1;
  }
  return 0;
}

KivBool extractForAllRange(void* extractor, KivExtractableI* object, int** slot) {
  KivAdvancedDefaultLPExtractor* e = lp(extractor);
  KivConstraintI* c = e->getCurrentInstance();
  if (c == nullptr) return 1;
  return extractInstanceRow(e, object, c, slot) != 0 || extractLogicalInstance(e, c, slot) != 0 ? 1 : 0;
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

// Several variables' coefficients in an instance's row, sent in one call: columns taken for the
// coefficients that become nonzero, given back after the call for those that drop to zero.
KivBool forAllRangeCoefs(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivAdvancedDefaultLPExtractor* e = lp(extractor);
  auto* c = static_cast<KivSetForAllRangeLinearCoefs*>(change);
  int* slot = rowOf(e, c->getRange());
  if (slot == nullptr) return 0;
  KivSorvoI* solver = e->getSolver();
  KivLPExtractorManager* manager = e->getManager();
  const KivExtractableArray& vars = c->getVars();
  const KivNumArray& coefs = c->getCoefs();
  KivSorvoBuffer<KivNum> values;
  KivSorvoBuffer<int> columns;
  std::vector<KivNumExprI*> dropped;
  KivInt n = vars.isEmpty() ? 0 : vars.getSize();
  for (KivInt i = 0; i < n; ++i) {
    auto* var = static_cast<KivNumExprI*>(vars.getPointer(i));
    KivNum a = coefs[i];
    int* column = manager->getColumnSlot(var);
    KivNum b = column != nullptr ? solver->getCoef(*slot, *column) : 0.0;
    if (a != 0.0) {
      if (b == 0.0) column = manager->acquireColumn(var);
    } else if (b != 0.0 || b != b) {
      dropped.push_back(var);
    } else {
      continue;
    }
    values.append(a);
    columns.append(*column);
  }
  if (columns.getCount() > 0) solver->setRowCoefs(*slot, values, columns);
  for (KivNumExprI* var : dropped) manager->releaseColumn(var);
  return 1;
}

// New bounds of several forall ranges: the rows of the ranges that have one, in order, with the
// bounds given for exactly those ranges.
KivBool forAllRangeArrayBounds(void* extractor, KivChange* change, KivGeneratedRecord*) {
  KivAdvancedDefaultLPExtractor* e = lp(extractor);
  KivExtractableArray handles = change->getChangedExtractableArray();
  const KivNumArray* lbs = nullptr;
  const KivNumArray* ubs = nullptr;
  if (change->isType(KivSetForAllRangeArrayBounds::GetTypeInfo())) {
    lbs = &static_cast<KivSetForAllRangeArrayBounds*>(change)->getLBs();
    ubs = &static_cast<KivSetForAllRangeArrayBounds*>(change)->getUBs();
  } else if (change->isType(KivSetForAllRangeArrayLBs::GetTypeInfo())) {
    lbs = &static_cast<KivSetForAllRangeArrayLBs*>(change)->getLBs();
  } else {
    ubs = &static_cast<KivSetForAllRangeArrayUBs*>(change)->getUBs();
  }
  KivSorvoBuffer<int> rows;
  KivSorvoBuffer<KivNum> lower;
  KivSorvoBuffer<KivNum> upper;
  KivInt n = handles.isEmpty() ? 0 : handles.getSize();
  for (KivInt i = 0; i < n; ++i) {
    int* slot = rowOf(e, static_cast<KivForAllRangeI*>(handles.getPointer(i)));
    if (slot == nullptr) continue;
    rows.append(*slot);
    if (lbs != nullptr) lower.append((*lbs)[i]);
    if (ubs != nullptr) upper.append((*ubs)[i]);
  }
  if (rows.getCount() == 0) return 1;
  KivSorvoI* solver = e->getSolver();
  if (lbs != nullptr && ubs != nullptr) return solver->setRowBoundsList(rows, lower, upper) ? 1 : 0;
  if (lbs != nullptr) return solver->setRowLowerBounds(rows, lower) ? 1 : 0;
  return solver->setRowUpperBounds(rows, upper) ? 1 : 0;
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

// The column of a new variable equal to a minimum or maximum over generators, as they are walked
// now; null for another expression (defined further down).
int* walkedMinMaxColumn(KivLPExtractorManager* manager, KivSorvoI* solver, KivNumExprI* expression);

// The indexes of a comprehension's generators.
std::vector<KivExtractableI*> indexesOf(KivComprehensionI* comprehension) {
  std::vector<KivExtractableI*> indexes;
  for (KivInt i = 0; i < comprehension->getGeneratorCount(); ++i)
    indexes.push_back(comprehension->getGenerator(i)->getIndex());
  return indexes;
}

// Adds (or gives back) the body of a sum over generators once per combination.
class AggregateSumOp : public KivEvalHomomorphismOperatorI {
public:
  AggregateSumOp(KivExprParser* parser, bool release, KivComprehensionI* comprehension)
      : KivEvalHomomorphismOperatorI(parser->getSolver()),
        parser_(parser),
        release_(release),
        finder_(indexesOf(comprehension)) {}
  void begin() override {}
  void end() override {}
  void apply(KivEvalExprI*, KivExtractableI* body, KivExtractableI*) override {
    auto* term = static_cast<KivNumExprI*>(body);
    // A minimum or maximum over generators that depend on this sum's indexes is another one at
    // each of their values: its column is made for the values walked now, not kept by the term.
    if (isMinMax(term) && readsTheIndexes(term)) {
      if (release_) return;
      if (int* column = walkedMinMaxColumn(parser_->getManager(), parser_->getSolver(), term)) {
        parser_->appendLinear(1.0, column);
        return;
      }
    }
    if (release_) {
      parser_->releaseExpr(term);
      return;
    }
    // A term that reads this sum's indexes is another expression at each combination: the columns
    // made for it (an absolute value, a piecewise function) are not kept under the term, or the
    // next combination would reuse them.
    std::optional<RecordingPause> pause;
    if (readsTheIndexes(term)) pause.emplace(parser_->getManager());
    parser_->addExpr(term);
  }

private:
  static bool isMinMax(KivNumExprI* term) {
    std::int32_t code = -1;
    if (term->isType(KivNumAggregateExprI::GetTypeInfo()))
      code = static_cast<KivNumAggregateExprI*>(term)->getOperator();
    if (term->isType(KivIntAggregateExprI::GetTypeInfo()))
      code = static_cast<KivIntAggregateExprI*>(term)->getOperator();
    return code == KivAggregateMin || code == KivAggregateMax;
  }

  // The body is the same object at every combination: its answer is kept.
  bool readsTheIndexes(KivNumExprI* term) {
    if (term != lastTerm_) {
      lastTerm_ = term;
      lastReads_ = finder_.isBelow(term);
    }
    return lastReads_;
  }

  KivExprParser* parser_;
  bool release_;
  KivFindObjects finder_;
  KivNumExprI* lastTerm_ = nullptr;
  bool lastReads_ = false;
};

template <class Aggregate, bool Release>
KivBool sumOverGenerators(KivExprParser* parser, KivExtractableI* object) {
  auto* aggregate = static_cast<Aggregate*>(object);
  if (aggregate->getOperator() != KivAggregateSum) return 0;
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(parser->getSolver());
  if (evaluator == nullptr || aggregate->getComprehension()->hasDecisionVar()) return 0;
  evaluator->getOrExtractEvalExpr(aggregate);
  KivEvalHomomorphismI* homomorphism = evaluator->getExprHomomorphism(aggregate);
  if (homomorphism == nullptr) return 0;
  AggregateSumOp op(parser, Release, aggregate->getComprehension());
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

// The position an array element's data index selects; false when the index is not known or not a
// position of an array of that size.
bool selectedPosition(KivSorvoI* solver, KivIntExprI* index, KivInt size, KivInt& position) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr || index->hasDecisionVar()) return false;
  position = evaluator->getIntValueOf(index);
  return position >= 0 && position < size;
}

// The element of an expression array selected by its data index; null when the index is not known.
KivNumExprI* selectedElement(KivSorvoI* solver, KivNumExprArrayElementI* element) {
  KivInt i = 0;
  return selectedPosition(solver, element->getIndex(), element->getSize(), i) ? element->getElement(i) : nullptr;
}

// The value of a constant array selected by its data index; false when the index is not known or
// not a position of the array.
template <class Element>
bool selectedValue(KivSorvoI* solver, Element* element, KivNum& value) {
  KivInt i = 0;
  if (!selectedPosition(solver, element->getExpr(), element->getValues().getSize(), i)) return false;
  value = static_cast<KivNum>(element->getValues()[i]);
  return true;
}

template <class Element>
KivBool parseValueArrayElement(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNum value = 0.0;
  if (!selectedValue(parser->getSolver(), static_cast<Element*>(object), value)) return 0;
  parser->setConstant(parser->getConstant() + value);
  return 1;
}

KivBool parseArrayElement(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedElement(parser->getSolver(), static_cast<KivNumExprArrayElementI*>(object));
  if (selected == nullptr) return 0;
  parser->addExpr(selected);
  return 1;
}

KivBool releaseArrayElement(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedElement(parser->getSolver(), static_cast<KivNumExprArrayElementI*>(object));
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
}

KivBool parseConstConstraint(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  if (static_cast<KivConstConstraintI*>(object)->getTruthValue() != 0) parser->setConstant(parser->getConstant() + 1.0);
  return 1;
}

// Runs a read under the current combination; false when it meets an index or expression without a
// value yet.
template <class Read>
bool readWhenBound(Read&& read) {
  try {
    read();
  } catch (const KivModelEvaluator::Unbound&) {
    return false;
  } catch (const KivIndex::NotSubstituted&) {
    return false;
  }
  return true;
}

// The value of a data expression under the current combination; false when it depends on a
// decision variable or has no value yet.
bool dataValue(KivSorvoI* solver, KivNumExprI* expression, KivNum& value) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr || expression->hasDecisionVar()) return false;
  return readWhenBound([&] { value = evaluator->getNumValueOf(expression); });
}

// The item a complete access into a map selects under the current combination; false when the
// access does not reach an item (fewer indexes than the map has dimensions) or a key has no value.
template <class SubMap>
bool selectedItem(KivSorvoI* solver, KivExtractableI* object, KivQelObject& item) {
  auto* subMap = static_cast<SubMap*>(object);
  KivMapI* map = subMap->getMap();
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr || map->getNbDim() != subMap->getLevel()) return false;
  return readWhenBound([&] { item = subMap->getSubMap(evaluator); });
}

// The expression an expression sub-map selects, or null.
template <class SubMap>
KivNumExprI* selectedExpression(KivSorvoI* solver, KivExtractableI* object) {
  KivQelObject item;
  if (!selectedItem<SubMap>(solver, object, item) || !item.isExtractable()) return nullptr;
  return static_cast<KivNumExprI*>(item.getExtractable());
}

template <class SubMap>
KivBool parseDataSubMap(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivQelObject item;
  if (!selectedItem<SubMap>(parser->getSolver(), object, item)) return 0;
  parser->setConstant(parser->getConstant() + item.toNum());
  return 1;
}

template <class SubMap>
KivBool parseExprSubMap(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedExpression<SubMap>(parser->getSolver(), object);
  if (selected == nullptr) return 0;
  return parser->addExpr(selected);
}

template <class SubMap>
KivBool releaseExprSubMap(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedExpression<SubMap>(parser->getSolver(), object);
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
}

// The item a collected array of variables or expressions selects at its index under the current
// combination (the model evaluator's selected expression); null for an array of data, or when the
// index has no value yet.
KivNumExprI* selectedCollectedItem(KivSorvoI* solver, KivExtractableI* object) {
  KivAdvModelEvaluatorI* evaluator = evaluatorOf(solver);
  if (evaluator == nullptr) return nullptr;
  KivExtractableI* item = nullptr;
  if (!readWhenBound([&] { item = evaluator->getSelectedExpression(object); })) return nullptr;
  return item != nullptr && item != object ? static_cast<KivNumExprI*>(item) : nullptr;
}

// An item of data is its value; a key without item (KivInvalidExpression) is not caught here.
KivBool parseCollectedElement(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedCollectedItem(parser->getSolver(), object);
  if (selected != nullptr) return parser->addExpr(selected);
  KivNum value = 0.0;
  if (!dataValue(parser->getSolver(), static_cast<KivNumExprI*>(object), value)) return 0;
  parser->setConstant(parser->getConstant() + value);
  return 1;
}

KivBool releaseCollectedElement(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedCollectedItem(parser->getSolver(), object);
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
}

// Numerator / data: the numerator scaled by 1/d; d = 0 is refused while the data check is on.
KivBool parseDivByData(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  auto* division = static_cast<KivNumDivI*>(object);
  KivNum d = 0.0;
  if (!dataValue(parser->getSolver(), division->getRight(), d)) return 0;
  if (parser->getSolver()->getDataCheck() != 0 && d == 0.0) return 0;
  parser->addScaledExpr(division->getLeft(), 1.0 / d);
  return 1;
}

KivBool releaseDivByData(void* extractor, KivExtractableI* object, int*) {
  return parserExt(extractor)->getOwner()->releaseExpr(static_cast<KivNumDivI*>(object)->getLeft());
}

// Base ^ data for the exponents 0, 1 and 2.
KivBool parsePowerByData(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  auto* power = static_cast<KivNumPowerI*>(object);
  KivNum exponent = 0.0;
  if (!dataValue(parser->getSolver(), power->getRight(), exponent)) return 0;
  if (exponent == 0.0) {
    parser->setConstant(parser->getConstant() + 1.0);
    return 1;
  }
  if (exponent == 1.0) {
    parser->addScaledExpr(power->getLeft(), 1.0);
    return 1;
  }
  if (exponent == 2.0) return parser->addSquare(power->getLeft());
  return 0;
}

KivBool releasePowerByData(void* extractor, KivExtractableI* object, int*) {
  return parserExt(extractor)->getOwner()->releaseExpr(static_cast<KivNumPowerI*>(object)->getLeft());
}

// The expression a decision expression stands for.
template <class DExpr>
KivNumExprI* dexprOf(KivExtractableI* object) {
  return static_cast<DExpr*>(object)->getExpr();
}

template <class DExpr>
KivBool parseDExpr(void* extractor, KivExtractableI* object, int**) {
  return parserExt(extractor)->getOwner()->addExpr(dexprOf<DExpr>(object));
}

template <class DExpr>
KivBool releaseDExpr(void* extractor, KivExtractableI* object, int*) {
  return parserExt(extractor)->getOwner()->releaseExpr(dexprOf<DExpr>(object));
}

// The branch a conditional expression selects under the current combination; null when its
// condition has no value yet or depends on a decision variable.
template <class Conditional>
KivNumExprI* selectedBranch(KivSorvoI* solver, KivExtractableI* object) {
  auto* conditional = static_cast<Conditional*>(object);
  KivNum condition = 0.0;
  if (!dataValue(solver, conditional->getCondition(), condition)) return nullptr;
  return condition != 0.0 ? conditional->getThen() : conditional->getElse();
}

template <class Conditional>
KivBool parseConditionalExpr(void* extractor, KivExtractableI* object, int**) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedBranch<Conditional>(parser->getSolver(), object);
  if (selected == nullptr) return 0;
  return parser->addExpr(selected);
}

template <class Conditional>
KivBool releaseConditionalExpr(void* extractor, KivExtractableI* object, int*) {
  KivExprParser* parser = parserExt(extractor)->getOwner();
  KivNumExprI* selected = selectedBranch<Conditional>(parser->getSolver(), object);
  return selected != nullptr ? parser->releaseExpr(selected) : 1;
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

int* walkedMinMaxColumn(KivLPExtractorManager* manager, KivSorvoI* solver, KivNumExprI* expression) {
  if (expression->isType(KivNumAggregateExprI::GetTypeInfo()))
    return minMaxColumn(manager, solver, static_cast<KivNumAggregateExprI*>(expression));
  if (expression->isType(KivIntAggregateExprI::GetTypeInfo()))
    return minMaxColumn(manager, solver, static_cast<KivIntAggregateExprI*>(expression));
  return nullptr;
}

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
  owner->setChangeCallback(KivSetForAllRangeLinearCoefs::GetTypeIndex(), this, &forAllRangeCoefs);
  for (KivInt type : {KivSetForAllRangeArrayBounds::GetTypeIndex(), KivSetForAllRangeArrayLBs::GetTypeIndex(),
                      KivSetForAllRangeArrayUBs::GetTypeIndex()})
    owner->setChangeCallback(type, this, &forAllRangeArrayBounds);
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
  owner->setExtractCallbacks(KivIntArrayElementI::GetTypeIndex(), this, &parseValueArrayElement<KivIntArrayElementI>,
                             &releaseNothing);
  owner->setExtractCallbacks(KivNumArrayElementI::GetTypeIndex(), this, &parseValueArrayElement<KivNumArrayElementI>,
                             &releaseNothing);
  owner->setExtractCallbacks(KivConstConstraintI::GetTypeIndex(), this, &parseConstConstraint, &releaseNothing);
  owner->setExtractCallbacks(KivNumDivI::GetTypeIndex(), this, &parseDivByData, &releaseDivByData);
  owner->setExtractCallbacks(KivNumPowerI::GetTypeIndex(), this, &parsePowerByData, &releasePowerByData);
  owner->setExtractCallbacks(KivIntDExprI::GetTypeIndex(), this, &parseDExpr<KivIntDExprI>,
                             &releaseDExpr<KivIntDExprI>);
  owner->setExtractCallbacks(KivNumDExprI::GetTypeIndex(), this, &parseDExpr<KivNumDExprI>,
                             &releaseDExpr<KivNumDExprI>);
  owner->setExtractCallbacks(KivConditionalIntExprI::GetTypeIndex(), this,
                             &parseConditionalExpr<KivConditionalIntExprI>,
                             &releaseConditionalExpr<KivConditionalIntExprI>);
  owner->setExtractCallbacks(KivConditionalNumExprI::GetTypeIndex(), this,
                             &parseConditionalExpr<KivConditionalNumExprI>,
                             &releaseConditionalExpr<KivConditionalNumExprI>);
  owner->setExtractCallbacks(KivConditionalIntSetExprI::GetTypeIndex(), this,
                             &parseConditionalExpr<KivConditionalIntSetExprI>,
                             &releaseConditionalExpr<KivConditionalIntSetExprI>);
  owner->setExtractCallbacks(KivConditionalNumSetExprI::GetTypeIndex(), this,
                             &parseConditionalExpr<KivConditionalNumSetExprI>,
                             &releaseConditionalExpr<KivConditionalNumSetExprI>);
  for (KivInt type : {KivElementCollectedMapIntExprI::GetTypeIndex(), KivElementCollectedMapNumExprI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseCollectedElement, &releaseCollectedElement);
  for (KivInt type : {KivIntSubMapRootI::GetTypeIndex(), KivIntSubMapSubI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseDataSubMap<KivIntSubMapExprI>, &releaseNothing);
  for (KivInt type : {KivNumSubMapRootI::GetTypeIndex(), KivNumSubMapSubI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseDataSubMap<KivNumSubMapExprI>, &releaseNothing);
  for (KivInt type : {KivIntExprSubMapRootI::GetTypeIndex(), KivIntExprSubMapSubI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseExprSubMap<KivIntExprSubMapExprI>,
                               &releaseExprSubMap<KivIntExprSubMapExprI>);
  for (KivInt type : {KivNumExprSubMapRootI::GetTypeIndex(), KivNumExprSubMapSubI::GetTypeIndex()})
    owner->setExtractCallbacks(type, this, &parseExprSubMap<KivNumExprSubMapExprI>,
                               &releaseExprSubMap<KivNumExprSubMapExprI>);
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

KivAdvancedLogicalExtractor::KivAdvancedLogicalExtractor(KivLogicalExtractor* owner) : owner_(owner) {}

KivAdvancedLogicalExtractor::~KivAdvancedLogicalExtractor() = default;

void* KivAdvancedLogicalExtractor::Make(KivEnvI*, KivSvoExtractor* owner) {
  return new KivAdvancedLogicalExtractor(static_cast<KivLogicalExtractor*>(owner));
}

void KivSorvoDestroyExtension(void* extension) { delete static_cast<KivSvoExtractor*>(extension); }

void KivSorvoInstallLanguageExtractors(KivSorvoI* solver) {
  solver->addAdvancedColumnExtractor(&KivAdvancedColumnExtractor::Make, &KivSorvoDestroyExtension);
  solver->addAdvancedDefaultExtractor(&KivAdvancedDefaultLPExtractor::Make, &KivSorvoDestroyExtension);
  solver->addAdvancedParserExtractor(&KivAdvancedExprParser::Make, &KivSorvoDestroyExtension);
  solver->addAdvancedLogicalExtractor(&KivAdvancedLogicalExtractor::Make, &KivSorvoDestroyExtension);
}
