// The extractor manager of a CP solver, its default extractor with the objective rule, the add-on
// that gives every manager its default extractor, and the process-wide CP hooks of the modelling
// classes.
#include "zovp/extraction/cp_extractor.h"

#include <atomic>
#include <memory>
#include <ostream>

#include "kiv/algorithm.h"
#include "kiv/change.h"
#include "kiv/constraint.h"
#include "kiv/conversion.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/forall.h"
#include "kiv/linear_expr.h"
#include "kiv/logical_constraints.h"
#include "kiv/model_changes.h"
#include "kiv/mutex.h"
#include "kiv/objective.h"
#include "kiv/piecewise_function_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/scheduling/cumul_function.h"
#include "kiv/scheduling/interval_constraints.h"
#include "kiv/scheduling/interval_exprs.h"
#include "kiv/scheduling/sched_change.h"
#include "kiv/variables.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/kernel/manager.h"
#include "zovp/la/la_extractor.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivKSRCPExtractorI, KivRtti)
KIV_RTTI_DEFINE(KivKSRDefaultCPExtractorI, KivKSRCPExtractorI)
KIV_RTTI_DEFINE(KivKSRSolverExtractorManagerI, KivPlugIn)
KIV_RTTI_DEFINE(KivKSRDefaultCPExtractorPlugInAddon, KivPlugInAddon)

KivKSRCPExtractorI::~KivKSRCPExtractorI() = default;

KivKSRCPExtractorI* KivKSRCPExtractorI::makeClone(KivCPI* solver) const {
  return new KivKSRCPExtractorI(solver ? solver : solver_);
}

// ---------------------------------------------------------------------------------------------
// Default extractor

KivKSRDefaultCPExtractorI::KivKSRDefaultCPExtractorI(KivCPI* solver) : KivKSRCPExtractorI(solver) {
  if (!solver->getMaster()) KivCPInstallHooks();
  installHelper();
}

KivKSRDefaultCPExtractorI::~KivKSRDefaultCPExtractorI() { releaseVariables(); }

void KivKSRDefaultCPExtractorI::installHelper() {
  KivCPI* solver = getSolver();
  KivCPEvalHelperI* helper = solver->getEvalHelper();
  if (helper && helper->getTypeInfo() == KivCPEvalHelperI::GetTypeInfo()) return;
  solver->setEvalHelper(new KivCPEvalHelperI(solver));
}

void KivKSRDefaultCPExtractorI::clearExtraction() {
  objective_ = nullptr;
  releaseVariables();
  getSolver()->setEvalHelper(nullptr);
}

void KivKSRDefaultCPExtractorI::prepareExtraction() {
  releaseVariables();
  installHelper();
}

void KivKSRDefaultCPExtractorI::addVariable(KivIntExprI* expression, bool excluded) {
  auto* node = new VariableNode{expression, excluded ? 1 : 0, nullptr};
  if (lastVariable_)
    lastVariable_->next = node;
  else
    variables_ = node;
  lastVariable_ = node;
}

void KivKSRDefaultCPExtractorI::releaseVariables() {
  for (VariableNode* node = variables_; node;) {
    VariableNode* next = node->next;
    delete node;
    node = next;
  }
  variables_ = lastVariable_ = nullptr;
}

KivExtractableArray KivKSRDefaultCPExtractorI::getVariables() const {
  KivCPI* solver = getSolver();
  KivExtractableArray result(KivEnv(solver->getEnv()), 0);
  for (const VariableNode* node = variables_; node; node = node->next) {
    if (node->excluded) continue;
    try {
      if (solver->getIntExp(node->expression)) result.add(KivExtractable(node->expression));
    } catch (const KivAlgorithm::NotExtractedException&) {
    }
  }
  return result;
}

void ZovToBranchI::display(std::ostream& os) const { os << (getName() ? getName() : "ZovToBranchI"); }

// The manager's heap goes back to its mark when the state pushed for an extraction is popped, and
// the solver keeps the record after that: both live on the solver's extraction heap.
KivKSRConstraintRecord* KivKSRDefaultCPExtractorI::makeToBranchRecord(KivCPI* solver) {
  ZovSolverHeap* heap = solver->getExtractionHeap();
  ZovToBranchI* constraint = new (heap->allocate(sizeof(ZovToBranchI))) ZovToBranchI(solver->getManager());
  return new (heap->allocate(sizeof(KivKSRConstraintRecord))) KivKSRConstraintRecord{constraint, 1, nullptr};
}

// ---------------------------------------------------------------------------------------------
// Manager and add-on

KivKSRSolverExtractorManagerI::KivKSRSolverExtractorManagerI(KivCPI* solver)
    : KivPlugIn(solver->getEnv()), solver_(solver) {}

KivKSRSolverExtractorManagerI::~KivKSRSolverExtractorManagerI() {
  while (extractors_) {
    KivKSRCPExtractorI* next = extractors_->next_;
    delete extractors_;
    extractors_ = next;
  }
  delete defaultExtractor_;
}

void KivKSRSolverExtractorManagerI::add(KivKSRCPExtractorI* extractor) {
  std::unique_ptr<KivKSRCPExtractorI> owned(extractor);
  if (extractor->getTypeInfo() == KivKSRDefaultCPExtractorI::GetTypeInfo()) {
    delete defaultExtractor_;
    defaultExtractor_ = static_cast<KivKSRDefaultCPExtractorI*>(owned.release());
    return;
  }
  extractor->next_ = extractors_;
  extractors_ = owned.release();
}

void KivKSRSolverExtractorManagerI::clearAllExtractors() {
  for (KivKSRCPExtractorI* e = extractors_; e; e = e->next_) e->clearExtraction();
  if (defaultExtractor_) defaultExtractor_->clearExtraction();
}

void KivKSRSolverExtractorManagerI::prepareAllExtractors() {
  if (defaultExtractor_) defaultExtractor_->prepareExtraction();
  for (KivKSRCPExtractorI* e = extractors_; e; e = e->next_) e->prepareExtraction();
}

void KivKSRSolverExtractorManagerI::cloneExtractorsFrom(const KivKSRSolverExtractorManagerI& other) {
  // Adding at the head from the other's tail to its head keeps the other's order.
  std::vector<const KivKSRCPExtractorI*> others;
  for (const KivKSRCPExtractorI* e = other.extractors_; e; e = e->next_) others.push_back(e);
  for (auto it = others.rbegin(); it != others.rend(); ++it) add((*it)->makeClone(solver_));
}

bool KivKSRSolverExtractorManagerI::hasExtractorOfType(KivTypeToken token) const {
  for (const KivKSRCPExtractorI* e = extractors_; e; e = e->next_)
    if (e->getTypeInfo() == token) return true;
  return false;
}

KivKSRDefaultCPExtractorPlugInAddon::~KivKSRDefaultCPExtractorPlugInAddon() = default;

void KivKSRDefaultCPExtractorPlugInAddon::attachTo(KivPlugIn* plugIn) {
  if (!plugIn || plugIn->getTypeInfo() != KivKSRSolverExtractorManagerI::GetTypeInfo())
    throw KivWrongUsage("Wrong plugin for the solver default extractor");
  auto* manager = static_cast<KivKSRSolverExtractorManagerI*>(plugIn);
  manager->add(new KivKSRDefaultCPExtractorI(manager->getSolver()));
}

KivKSRSolverExtractorManagerI* KivCPAttachExtractorManager(KivCPI* solver) {
  KivEnvI* env = solver->getEnv();
  KivPlugInRegistry* registry = env->getPlugInRegistry();
  std::unique_ptr<KivKSRSolverExtractorManagerI> manager(new (env) KivKSRSolverExtractorManagerI(solver));
  registry->addPlugIn(manager.get(), KivCPExtractorRegistryName);
  // From here the registry files the manager: a failure below unfiles it before it goes.
  struct Unfile {
    KivPlugInRegistry* registry;
    KivPlugIn* manager;
    ~Unfile() {
      if (manager) registry->removePlugIn(manager, KivCPExtractorRegistryName);
    }
  } unfile{registry, manager.get()};
  if (!registry->hasAddOnOfType(KivKSRDefaultCPExtractorPlugInAddon::GetTypeInfo(), KivCPExtractorRegistryName)) {
    std::unique_ptr<KivKSRDefaultCPExtractorPlugInAddon> addOn(new (env) KivKSRDefaultCPExtractorPlugInAddon(env));
    // Filing attaches the add-on to every manager of the name, this one included.
    registry->addAddOn(addOn.get(), KivCPExtractorRegistryName);
    (void)addOn.release();
  }
  unfile.manager = nullptr;
  return manager.release();
}

void KivCPDetachExtractorManager(KivCPI* solver, KivKSRSolverExtractorManagerI* manager) {
  if (!manager) return;
  KivEnvI* env = solver->getEnv();
  if (!env->isEnding()) env->getPlugInRegistry()->removePlugIn(manager, KivCPExtractorRegistryName);
  manager->clearAllExtractors();
}

// ---------------------------------------------------------------------------------------------
// The objective rule

namespace {

// Removes the objective when the pending changes are applied.
class ZovKSRRemoveObjectiveChange final : public ZovKSRChange {
public:
  void apply(KivCPI* solver) override { solver->removeObjective(); }
};

KivKSRDefaultCPExtractorI* defaultExtractorOf(KivCPI* solver) {
  KivKSRSolverExtractorManagerI* manager = solver->getExtractorManager();
  return manager ? manager->getDefaultExtractor() : nullptr;
}

}  // namespace

void KivCPExtractObjective(KivCPI* solver, KivObjectiveI* objective) {
  KivKSRDefaultCPExtractorI* d = defaultExtractorOf(solver);
  if (!d) return;
  if (d->getObjective() && d->getObjective() != objective)
    throw KivCP::MultipleObjException(-1, "KivCP can not handle more than one objective object", objective);
  d->setObjective(objective);
}

void KivCPRecordObjective(KivCPI* solver, KivObjectiveI* objective) {
  if (KivKSRDefaultCPExtractorI* d = defaultExtractorOf(solver)) d->setObjective(objective);
}

void KivCPDropObjective(KivCPI* solver) {
  if (solver->isExtracting()) {
    solver->removeObjective();
    return;
  }
  solver->queueChange(new (solver->getChangeHeap()->allocate(sizeof(ZovKSRRemoveObjectiveChange)))
                          ZovKSRRemoveObjectiveChange);
}

// ---------------------------------------------------------------------------------------------
// Hooks

namespace {

KivCPI* cpSolverOf(KivAlgorithmI* algorithm) {
  auto* solver = dynamic_cast<KivCPI*>(algorithm);
  if (!solver) throw KivAlgorithm::CannotChangeException(algorithm);
  return solver;
}

// Levels of model change: 0 objects added, 1 scheduling objects changed in place, 2 any other change
// (the next search extracts the model again).
KivBool noteChange(KivAlgorithmI* algorithm, KivInt level) {
  cpSolverOf(algorithm)->update(level);
  return 1;
}

KivBool markChanged(KivAlgorithmI* algorithm, KivChange*, void*) { return noteChange(algorithm, 2); }

KivBool markChangedIfExtracted(KivAlgorithmI* algorithm, KivChange* change, void*) {
  KivCPI* solver = cpSolverOf(algorithm);
  if (solver->isAnyExtracted(change->getChangedExtractableArray())) solver->update(2);
  return 1;
}

// Destroyed objects: the La extractor forgets what it kept of them, and the next search extracts
// the model again when any of them is extracted.
KivBool forgetDestroyed(KivAlgorithmI* algorithm, KivChange* change, void* link) {
  if (KivLaExtractorI* extractor = cpSolverOf(algorithm)->getLaExtractor())
    extractor->forgetDestroyed(change->getChangedExtractableArray());
  return markChangedIfExtracted(algorithm, change, link);
}

KivBool markSchedChange(KivAlgorithmI* algorithm, KivChange* change, void*) {
  const std::int32_t kind = static_cast<KivSchedChange*>(change)->getKind();
  return noteChange(algorithm, kind == 0 ? 0 : kind == 1 ? 1 : 2);
}

// While a model is extracted the added objects join it; afterwards the converted engine model
// cannot take objects in place, so the next search extracts the model again.
template <class Each>
KivBool extractOrReextract(KivAlgorithmI* algorithm, Each each) {
  KivCPI* solver = cpSolverOf(algorithm);
  if (!solver->isExtracting()) {
    solver->update(2);
    return 1;
  }
  each(solver);
  return 1;
}

KivBool extractAddedArray(KivAlgorithmI* algorithm, KivChange* change, void*) {
  const KivExtractableArray& members = static_cast<KivAddToModel*>(change)->getMembers();
  return extractOrReextract(algorithm, [&](KivCPI* solver) {
    for (KivInt i = 0; i < members.getSize(); ++i) solver->extractOne(members[i].getImpl());
  });
}

KivBool extractAddedOne(KivAlgorithmI* algorithm, KivChange* change, void*) {
  KivExtractableI* member = static_cast<KivAddOneToModel*>(change)->getMember();
  return extractOrReextract(algorithm, [&](KivCPI* solver) { solver->extractOne(member); });
}

// Members removed while a model is extracted leave it; afterwards each removal is queued (or, when
// the engine cannot follow it, marks a complete extraction).
KivBool removeRemoved(KivAlgorithmI* algorithm, KivChange* change, void*) {
  const KivExtractableArray& members = static_cast<KivRemoveFromModel*>(change)->getMembers();
  KivCPI* solver = cpSolverOf(algorithm);
  for (KivInt i = 0; i < members.getSize(); ++i) {
    if (solver->isExtracting())
      solver->removeOne(members[i].getImpl());
    else
      solver->queueRemoveExtractable(members[i].getImpl());
  }
  return 1;
}

// The engine constraint of an extracted constraint joins (leaves) the engine, unless it is the
// shared always-true constraint.
void* addConstraint(KivAlgorithmI* algorithm, KivExtractableI*, void* record) {
  auto* solver = static_cast<KivCPI*>(algorithm);
  auto* constraint = static_cast<ZovKSRConstraintI*>(record);
  ZovManagerI* manager = solver->getManager();
  if (constraint && constraint != manager->getTrueConstraint()) manager->add(constraint);
  return record;
}

// The link of an extracted constraint is its La object.
void* removeConstraint(KivAlgorithmI* algorithm, KivExtractableI* constraint, void* link) {
  static_cast<KivCPI*>(algorithm)->removeLaConstraint(constraint, static_cast<ZovLaObject*>(link));
  return link;
}

void* extractObjective(KivAlgorithmI* algorithm, KivExtractableI* objective, void* node) {
  KivCPExtractObjective(static_cast<KivCPI*>(algorithm), static_cast<KivObjectiveI*>(objective));
  return node;
}

void* dropObjective(KivAlgorithmI* algorithm, KivExtractableI*, void*) {
  KivCPDropObjective(static_cast<KivCPI*>(algorithm));
  return nullptr;
}

struct ChangeHookEntry {
  KivChangeHook* hook;
  KivChangeHook handler;
};

// Every change class of the modelling layer with the handler its CP hook gets.
const ChangeHookEntry changeHooks[] = {
    {&KivAddToModel::ApplyToHook, &extractAddedArray},
    {&KivAddOneToModel::ApplyToHook, &extractAddedOne},
    {&KivRemoveFromModel::ApplyToHook, &removeRemoved},
    {&KivDestroyExtractableArray::ApplyToHook, &forgetDestroyed},
    {&KivRemoveFromAllChange::ApplyToHook, &markChangedIfExtracted},
    {&KivSchedChange::ApplyToHook, &markSchedChange},
    {&KivDestroyExtractable::ApplyToHook, &markChanged},
    {&KivSetNameChange::ApplyToHook, &markChanged},
    {&KivSetNameArrayChange::ApplyToHook, &markChanged},
    {&KivNumLinTermAddVar::ApplyToHook, &markChanged},
    {&KivNumLinTermRemoveVar::ApplyToHook, &markChanged},
    {&KivIntLinTermRemoveVar::ApplyToHook, &markChanged},
    {&KivSetNumVarBounds::ApplyToHook, &markChanged},
    {&KivNumVarChangeA::ApplyToHook, &markChanged},
    {&KivNumVarChangeB::ApplyToHook, &markChanged},
    {&KivNumVarColumnChange::ApplyToHook, &markChanged},
    {&KivSetNumVarArrayBounds::ApplyToHook, &markChanged},
    {&KivSetNumVarPossibleValues::ApplyToHook, &markChanged},
    {&KivSetSemiContBound::ApplyToHook, &markChanged},
    {&KivConversionRemoveVar::ApplyToHook, &markChanged},
    {&KivAddToAnd::ApplyToHook, &markChanged},
    {&KivRemoveFromAnd::ApplyToHook, &markChanged},
    {&KivAddToOr::ApplyToHook, &markChanged},
    {&KivRemoveFromOr::ApplyToHook, &markChanged},
    {&KivSetObjCoef::ApplyToHook, &markChanged},
    {&KivSetObjExpr::ApplyToHook, &markChanged},
    {&KivSetObjCoefsChange::ApplyToHook, &markChanged},
    {&KivSetObjConstantChange::ApplyToHook, &markChanged},
    {&KivSetObjQuadCoefChange::ApplyToHook, &markChanged},
    {&KivSetObjSenseChange::ApplyToHook, &markChanged},
    {&KivAddToObjectiveChange::ApplyToHook, &markChanged},
    {&KivAddToRangeChange::ApplyToHook, &markChanged},
    {&KivAddToSOS1Change::ApplyToHook, &markChanged},
    {&KivAddToSOS2Change::ApplyToHook, &markChanged},
    {&KivSOS1RemoveVar::ApplyToHook, &markChanged},
    {&KivSOS2RemoveVar::ApplyToHook, &markChanged},
    {&KivSetRangeBounds::ApplyToHook, &markChanged},
    {&KivSetRangeArrayBounds::ApplyToHook, &markChanged},
    {&KivSetRangeArrayLbs::ApplyToHook, &markChanged},
    {&KivSetRangeArrayUbs::ApplyToHook, &markChanged},
    {&KivSetRangeCoef::ApplyToHook, &markChanged},
    {&KivSetRangeCoefs::ApplyToHook, &markChanged},
    {&KivSetRangeExpr::ApplyToHook, &markChanged},
    {&KivSetForAllRangeBounds::ApplyToHook, &markChanged},
    {&KivSetForAllRangeLB::ApplyToHook, &markChanged},
    {&KivSetForAllRangeUB::ApplyToHook, &markChanged},
    {&KivSetForAllRangeLinearCoef::ApplyToHook, &markChanged},
    {&KivSetForAllRangeLinearCoefs::ApplyToHook, &markChanged},
    {&KivSetForAllRangeArrayBounds::ApplyToHook, &markChanged},
    {&KivSetForAllRangeArrayLBs::ApplyToHook, &markChanged},
    {&KivSetForAllRangeArrayUBs::ApplyToHook, &markChanged},
};

std::atomic<bool> hooksInstalled{false};

}  // namespace

bool KivCPHooksInstalled() { return hooksInstalled.load(std::memory_order_acquire); }

void KivCPInstallHooks() {
  if (KivCPHooksInstalled()) return;
  // The table is process-wide: solvers made on two threads at once install it once.
  KivEnvMutexLock lock(KivGetGlobalEnvMutex());
  if (hooksInstalled.load(std::memory_order_relaxed)) return;
  KivConstraintI::EngineExtractHook = &addConstraint;
  KivConstraintI::EngineRemoveHook = &removeConstraint;
  KivObjectiveI::EngineExtractHook = &extractObjective;
  KivObjectiveI::EngineRemoveHook = &dropObjective;
  for (const ChangeHookEntry& entry : changeHooks) *entry.hook = entry.handler;
  KivIntervalVarExprI::Evaluator = &KivCPEval::intervalValue;
  KivIntervalVarEvalI::Evaluator = &KivCPEval::functionAtInterval;
  KivOverlapVarExprI::Evaluator = &KivCPEval::overlapVar;
  KivOverlapConstExprI::Evaluator = &KivCPEval::overlapConst;
  KivCumulMinMaxExprI::Evaluator = &KivCPEval::cumulExtreme;
  KivSequenceExprI::Evaluator = &KivCPEval::sequenceValue;
  KivAdvExprPiecewiseLinearI::Evaluator = &KivCPEval::piecewiseLinear;
  hooksInstalled.store(true, std::memory_order_release);
}
