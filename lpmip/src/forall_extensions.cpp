// The forall extension of the default LP extractor: a forall extracted instance by instance with
// its labels, the rows of constant and conditional constraints and of ranges with expression
// bounds, and the changes of forall ranges.
#include "kiv/language_extractors.h"

#include "language_extractor_support.h"

using namespace KivLanguageExtractorSupport;

namespace {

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
// one by one, a forall member at each of its own combinations, conditionals by their evaluated
// condition (a constant else-branch makes nothing), implications whose condition is data by that
// condition (a false one makes nothing, and so does a consequence on data that holds), and
// disjunctions by their data members (one that holds makes nothing, the false ones are left out).
// While extracting (Labels), the label of a conditional, implication or disjunction passes to the
// selected constraint when that has none, and after a labelled conjunction that made instances,
// labelConjunction is called with it and the number of instances made before it.
template <bool Labels, class Visit, class LabelConjunction>
void walkInstances(KivAdvModelEvaluatorI* evaluator, KivConstraintI* body, Visit& visit,
                   LabelConjunction& labelConjunction, const KivInt& made) {
  // A comparison (the common body) is none of the forms below: it is an instance as it stands, found
  // by one test instead of theirs.
  if (body->isType(KivBinaryNumConstraintI::GetTypeInfo())) {
    visit(body);
    return;
  }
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
  if (body->isType(KivForAllI::GetTypeInfo())) {
    // A forall among the members of a conjunction (a forall block that holds a forall): the
    // instances of its body at each of its combinations within the current one.
    auto* inner = static_cast<KivForAllI*>(body);
    KivComprehensionI* comprehension = comprehensionOf(inner);
    if (comprehension != nullptr && !comprehension->hasDecisionVar()) {
      KivAdvModelEvaluator::Iterator it(evaluator, comprehension);
      for (; it.ok(); ++it) walkSelected(inner->getBody());
      it.end();
      return;
    }
  }
  visit(body);
}

// The bounds of the row of a comparison, left - right, by its class; null for any other constraint.
struct ComparisonBounds {
  KivTypeToken (*type)();
  KivNum lb;
  KivNum ub;
};

const ComparisonBounds* comparisonBoundsOf(KivConstraintI* c) {
  static const ComparisonBounds Comparisons[] = {
      {&KivNumEqI::GetTypeInfo, 0.0, 0.0},
      {&KivNumLeI::GetTypeInfo, -Inf, 0.0},
      {&KivNumGeI::GetTypeInfo, 0.0, Inf},
  };
  for (const ComparisonBounds& comparison : Comparisons)
    if (c->isType(comparison.type())) return &comparison;
  return nullptr;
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
  } else if (const ComparisonBounds* bounds = comparisonBoundsOf(c)) {
    KivParseComparisonSides(parser, static_cast<KivBinaryNumConstraintI*>(c));
    lb = bounds->lb;
    ub = bounds->ub;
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
      entry != nullptr && --entry->count() <= 0)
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

}  // namespace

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
