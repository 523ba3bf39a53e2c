// Extraction into the engine: the complete extraction of a model into the La model, its presolve
// and conversion into engine objects, the reset that forgets them, single extractions outside a
// complete extraction, model changes and their queue, the model dumps, and the lookups of the
// engine object a modelling object became; the removal of the objective and the evaluation helper.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

#include "kiv/change.h"
#include "kiv/env.h"
#include "kiv/env_id_table.h"
#include "kiv/exception.h"
#include "kiv/extractable.h"
#include "kiv/forall.h"
#include "kiv/variables.h"
#include "zovp/convert/converter.h"
#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/extraction/cp_extractor.h"
#include "zovp/kernel/engine_arrays.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_codes.h"
#include "zovp/la/la_extractor.h"
#include "zovp/la/la_model.h"
#include "zovp/presolve/transformer.h"
#include "zovp/sched/scheduler.h"
#include "zovp/search/to_branch.h"
#include "zovp/searchphase/phase_extractor.h"
#include "zovp/searchphase/phase_preparer.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

ZovKSRChange::~ZovKSRChange() = default;

namespace {
// Numbers the engine-model dumps of the process; the first is 1.
std::int64_t dumpCounter = 1;

// A La model of the persistent heap, deleted with its size. The deleter holds the heap itself: a
// model left to it when an extraction throws outlives the allocators of that extraction's scope.
struct LaModelDeleter {
  ZovPersistentAlloc* heap;
  void operator()(ZovLaModel* model) const {
    ZovPersistentAllocator allocator(heap);
    ZovDeleteLaModel(allocator, model);
  }
};

using PersistentAllocator = ZovPersistentAllocator;

// Undoes an extraction made during a search when the search backtracks over it: the extractable's
// use count goes back to what it was before, so that an extractable first extracted in the
// abandoned branch is no longer extracted, and the converter forgets the conversions made for it
// (their engine objects live on the search's memory and are gone after the backtrack).
class RestoreDataGoal final : public ZovKSRGoalI {
public:
  RestoreDataGoal(ZovManagerI* manager, KivCPI* solver, const KivExtractableI* extractable, KivInt count)
      : ZovKSRGoalI(manager), solver_(solver), extractable_(extractable), count_(count) {}
  ZovKSRGoalI* execute() override {
    solver_->setUseCount(extractable_, count_);
    for (std::int64_t i = 0; i < convertedCount_; ++i) solver_->getConverter()->forgetConversion(converted_[i]);
    return nullptr;
  }
  // The conversions the converter recorded, copied on the manager's heap (as the goal is).
  void takeRecorded(ZovLaCPConverter* converter) {
    convertedCount_ = converter->getRecordedCount();
    if (convertedCount_ == 0) return;
    converted_ = static_cast<const ZovLaObject**>(manager_->alloc(sizeof(ZovLaObject*) * convertedCount_));
    for (std::int64_t i = 0; i < convertedCount_; ++i) converted_[i] = converter->getRecorded(i);
    converter->clearRecorded();
  }

protected:
  const char* getClassText() const override { return "KivKSRRestoreData"; }

private:
  KivCPI* solver_;
  const KivExtractableI* extractable_;
  KivInt count_;
  const ZovLaObject** converted_ = nullptr;
  std::int64_t convertedCount_ = 0;
};
}  // namespace

// ---------------------------------------------------------------------------------------------
// Algorithm slots

void KivCPI::extract(KivExtractableI* root) {
  KivAlgorithmI::clearExtracted();
  if (root) runExtractionVisitors(root);
  if (activityDepth_ > 0 || timeLimit_ == std::numeric_limits<double>::infinity()) {
    extractModel(root);
    return;
  }
  // Called by the user, outside any activity: the extraction is timed as a search would time it,
  // so that the time limit stops a propagation of presolve or conversion that runs long. What the
  // limit stopped is extracted again whole by the next search (the stage says so).
  struct EndActivity {
    KivCPI* solver;
    ~EndActivity() { solver->endSearchActivity(); }
  };
  beginFreshActivity();
  EndActivity timed{this};
  extractModel(root);
}

void KivCPI::clearExtracted() {
  KivAlgorithmI::clearExtracted();
  resetExtraction();
}

bool KivCPI::extractImpl(KivExtractableI* extractable, void*& object) {
  ++extractDepth_;
  struct Depth {
    KivInt& depth;
    ~Depth() { --depth; }
  } depth{extractDepth_};
  object = nullptr;
  // An extraction made during a search is undone when the search backtracks over it (the base
  // counted this extraction already); an installed map object records for itself. A change applied
  // between searches (busy, but no engine search open) has nothing to backtrack.
  const bool inSearch = isInSearch() && manager_->getSolveDepth() > 0 && !getExtractedObjectStore();
  const KivInt countBefore = getUseCount(extractable) - 1;
  if (extracting_) {
    if (inSearch)
      manager_->addReversibleGoal(manager_->make<RestoreDataGoal>(manager_, this, extractable, countBefore));
    // A branching object becomes an engine constraint of its own, not a La object.
    if (extractable->isType(KivKSRToBranchI::GetTypeInfo())) {
      object = KivKSRDefaultCPExtractorI::makeToBranchRecord(this);
      return true;
    }
    try {
      object = laExtractor_->extract(extractable);
    } catch (const KivAlgorithm::ExtractFailure&) {
      return false;
    }
    return true;
  }
  // Outside a complete extraction only variables are extracted, and converted so that their values
  // can be read. They go into the model that was converted (the presolved one when it is kept):
  // its indexes are the converter's.
  if (!extractable->isType(KivNumVarI::GetTypeInfo()))
    throw KivCP::WrongUsage("Can extract only variables at this point");
  // Where presolve changed nothing the La model itself was converted: what is extracted now goes
  // into a copy of it, as into a presolved model, and leaves the La model as it was extracted.
  if (presolvedModel_ && presolvedModel_ == laModel_) {
    PersistentAllocator persistent(persistentAlloc_);
    presolvedModel_ = laModel_->clone(persistent);
  }
  ZovLaModel* target = presolvedModel_ ? presolvedModel_ : laModel_;
  if (!target) return false;
  laExtractor_->setModel(target);
  struct Back {
    KivLaExtractorI* extractor;
    ZovLaModel* model;
    ~Back() { extractor->setModel(model); }
  } back{laExtractor_.get(), laModel_};
  // The engine objects of a variable converted here live on memory that the engine gives back when
  // it backtracks over this point: in a search, or, between searches, when it pops the state saved
  // after extraction. The extraction is undone with them.
  const bool undoable = inSearch || (manager_->getStateDepth() > 0 && !getExtractedObjectStore());
  ZovLaObject* la = laExtractor_->extract(extractable);
  if (!converter_->isConverted(la)) {
    // The engine objects made during a search go when it backtracks: so do their records.
    converter_->clearRecorded();
    converter_->setRecording(undoable);
    struct StopRecording {
      ZovLaCPConverter* converter;
      ~StopRecording() { converter->setRecording(false); }
    } stop{converter_.get()};
    converter_->convertRegular(la);
    if (converter_->getScheduler()) installSchedulingSolutionOperations();
  }
  if (undoable) {
    auto* goal = manager_->make<RestoreDataGoal>(manager_, this, extractable, countBefore);
    goal->takeRecorded(converter_.get());
    manager_->addReversibleGoal(goal);
  }
  object = la;
  return true;
}

bool KivCPI::removeImpl(KivExtractableI* extractable, void* link) {
  try {
    extractable->engineRemoveHook(this, link);
  } catch (const KivAlgorithm::RemoveFailure&) {
    return false;
  } catch (const KivAlgorithm::ExtractFailure&) {
    return false;
  } catch (const KivException& e) {
    e.print(warning());
    warning() << '\n';
    return false;
  }
  return true;
}

bool KivCPI::changeImpl(KivChange* change, void*&, KivExtractableI*) {
  KivTypeToken type = change->getTypeInfo();
  static const KivTypeToken refused[] = {KivSetForAllRangeBounds::GetTypeInfo(), KivSetForAllRangeLB::GetTypeInfo(),
                                         KivSetForAllRangeUB::GetTypeInfo(), KivSetForAllRangeLinearCoef::GetTypeInfo(),
                                         KivSetForAllRangeLinearCoefs::GetTypeInfo()};
  for (KivTypeToken t : refused)
    if (type == t) return false;
  // Each change class's CP hook decides how much of the extraction the change invalidates.
  return change->applyTo(this, nullptr) != 0;
}

// ---------------------------------------------------------------------------------------------
// Complete extraction

void KivCPI::dumpModelDisplay(KivExtractableI* model) const {
  const char* name = std::getenv("KIV_MODEL_DUMP_FILE");
  if (!name) return;
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file) return;
  if (model) file << *model << '\n';
}

void KivCPI::extractModel(KivExtractableI* model) {
  resetExtraction();
  extracting_ = 1;
  changesSuspended_ = 0;
  extractDepth_ = 0;
  failedExtractionCount_ = 0;
  try {
    dumpModelDisplay(model);
    if (model) {
      PersistentAllocator persistent(persistentAlloc_);
      laModel_ = new (persistentAlloc_->alloc(sizeof(ZovLaModel))) ZovLaModel(messages_, this);
      // What a collection of the model destroys leaves no modelling object extracted to it.
      laModel_->setWatcher(laExtractor_.get());
      laExtractor_->setModel(laModel_);
      laExtractor_->reset();
      laExtractor_->setStopCheck([](KivCPI* solver) { return solver->isTimeLimitReached(); });
      const std::int64_t depth = manager_->getStateDepth();
      manager_->pushState();
      // A failed extraction clears the solver, which resets the manager and its states with it:
      // the state is popped only when it is still there.
      struct Pop {
        ZovManagerI* manager;
        std::int64_t depth;
        ~Pop() {
          if (manager->getStateDepth() > depth) manager->popState();
        }
      } pop{manager_, depth};
      struct FinishPass {
        KivLaExtractorI* extractor;
        ~FinishPass() { extractor->finishPass(); }
      } finish{laExtractor_.get()};
      extractRoot(model);
      convertSearchPhases();
      if (getParameterValue(ZovParamUseFileLocations) != 0) laExtractor_->transferLocations();
    }
    if (laModel_) extractedConstraintCount_ = laModel_->countTopLevelConstraints();
    dumpEngineModel();
    if (laModel_) presolveAndConvert(laModel_);
  } catch (const KivCP::ModelInconsistent&) {
    warning() << "The model is inconsistent" << '\n';
    stage_ = Reextract;
    extracting_ = 0;
    throw;
  } catch (...) {
    stage_ = Reextract;
    extracting_ = 0;
    // What the extraction refused with a report is raised with its reports (lines and texts).
    if (messages_->getNbErrors() > 0) messages_->raiseErrors();
    throw;
  }
  finishExtraction();
  // The time limit may have stopped the extraction on its way (members left out, presolve or
  // conversion skipped): what was made does not stand for the model, which the next search
  // extracts again whole.
  if (isTimeLimitReached()) stage_ = Reextract;
}

void KivCPI::finishExtraction() {
  collectDecisionVariables();
  extracting_ = 0;
  stage_ = Extracted;
  extractDepth_ = 0;
  searchState_ = 0;
}

void KivCPI::extractAll() {
  const double time = timeLimit_;
  const KivInt fails = failLimit_, choicePoints = choicePointLimit_, branches = branchLimit_,
               solutions = solutionLimit_;
  const double objectiveLimit = objectiveLimit_;
  const KivInt fastRestart = fastRestartMode_;
  KivExtractableI* model = getModel();
  reextracting_ = 1;
  struct Clear {
    KivInt& word;
    ~Clear() { word = 0; }
  } clear{reextracting_};
  extractModel(model);
  timeLimit_ = time;
  failLimit_ = fails;
  choicePointLimit_ = choicePoints;
  branchLimit_ = branches;
  solutionLimit_ = solutions;
  objectiveLimit_ = objectiveLimit;
  if (fastRestart) setFastRestartMode(1);
}

void KivCPI::installModel(ZovLaModel* model, const PresolvedCopy* presolved) {
  std::unique_ptr<ZovLaModel, LaModelDeleter> owned(model, LaModelDeleter{persistentAlloc_});
  // Held until it becomes the presolved model.
  std::unique_ptr<ZovLaModel, LaModelDeleter> ownedPresolved(presolved ? presolved->model : nullptr,
                                                             LaModelDeleter{persistentAlloc_});
  resetExtraction();
  extracting_ = 1;
  try {
    presolveAndConvert(model, presolved);
  } catch (...) {
    // The models go with the guards: the converted model cannot be one of them any more.
    if (presolvedModel_ == model || (ownedPresolved && presolvedModel_ == ownedPresolved.get()))
      presolvedModel_ = nullptr;
    extracting_ = 0;
    stage_ = Reextract;
    throw;
  }
  if (ownedPresolved && presolvedModel_ == ownedPresolved.get()) ownedPresolved.release();
  laModel_ = owned.release();
  extractedConstraintCount_ = laModel_->countTopLevelConstraints();
  finishExtraction();
}

namespace {
// The classes whose payload, if any, the data comparison of their catalog record covers: arrays of
// numbers and objects, arithmetic, comparisons, logic and the all-different.
bool extractionComparedByRecord(int op) {
  return op == ZovLaOp_IntArray || op == ZovLaOp_FloatArray || op == ZovLaOp_ObjectArray ||
         (op >= ZovLaOp_Plus && op <= ZovLaOp_Not) || op == ZovLaOp_True || op == ZovLaOp_False ||
         (op >= ZovLaOp_Abs && op <= ZovLaOp_Trunc) || op == ZovLaOp_Alldiff;
}

// Whether two objects of the same index in two models are alike in every respect a conversion
// reads: flags, name, arguments and users by index, and their payload. An object of a class whose
// payload this does not compare counts as different.
bool extractionSameObject(const ZovLaModel& ma, const ZovLaObject& a, const ZovLaModel& mb, const ZovLaObject& b) {
  if (a.getFlags() != b.getFlags() || a.getSize() != b.getSize() || a.compare(b) != 0) return false;
  if (a.getUserCount() != b.getUserCount()) return false;
  for (std::int64_t i = 0; i < a.getUserCount(); ++i)
    if (a.getUser(i)->getIndex() != b.getUser(i)->getIndex()) return false;
  const char* na = ma.getName(a.getIndex());
  const char* nb = mb.getName(b.getIndex());
  if ((na == nullptr) != (nb == nullptr) || (na && std::strcmp(na, nb) != 0)) return false;
  switch (a.getOpCode()) {
    case ZovLaOp_IntVar: {
      const auto& x = static_cast<const ZovLaIntVar&>(a);
      const auto& y = static_cast<const ZovLaIntVar&>(b);
      if (x.getMin() != y.getMin() || x.getMax() != y.getMax() || x.getValueCount() != y.getValueCount()) return false;
      for (std::int64_t i = 0; i < x.getValueCount(); ++i)
        if (x.getValues()[i] != y.getValues()[i]) return false;
      return true;
    }
    case ZovLaOp_FloatVar: {
      const auto& x = static_cast<const ZovLaFloatVar&>(a);
      const auto& y = static_cast<const ZovLaFloatVar&>(b);
      return x.getMin() == y.getMin() && x.getMax() == y.getMax();
    }
    case ZovLaOp_Constant:
      return static_cast<const ZovLaConstant&>(a).getValue() == static_cast<const ZovLaConstant&>(b).getValue();
    default:
      return extractionComparedByRecord(a.getOpCode());
  }
}

// Whether presolve left the model as it was: the same objects at the same indexes.
bool extractionSameModel(const ZovLaModel& a, const ZovLaModel& b) {
  const std::int64_t n = std::max(a.getNextIndex(), b.getNextIndex());
  for (std::int64_t i = 0; i < n; ++i) {
    const ZovLaObject* x = a.getObject(i);
    const ZovLaObject* y = b.getObject(i);
    if ((x == nullptr) != (y == nullptr)) return false;
    if (x && !extractionSameObject(a, *x, b, *y)) return false;
  }
  return true;
}
}  // namespace

void KivCPI::presolveAndConvert(ZovLaModel* model, const PresolvedCopy* presolved) {
  if (isTimeLimitReached()) return;
  KivCPI* clockOwner = master_ ? master_ : this;
  clockOwner->auxClock_.begin();
  struct StopClock {
    ZovSolverClock& clock;
    ~StopClock() { clock.stop(); }
  } stop{clockOwner->auxClock_};
  releasePresolvedModel();
  presolveInfeasible_ = 0;
  presolveKeptModel_ = -1;
  converter_->reset();
  if (!presolveResults_) presolveResults_ = std::make_unique<ZovLaPresolveStatistics>();
  if (presolved) {
    // The other solver checked and presolved the same model: what it made is converted.
    if (presolved->results) presolved->results->copyTo(*presolveResults_);
    presolvedModel_ = presolved->model ? presolved->model : model;
    presolveKeptModel_ = presolved->model ? -1 : 1;
    presolveInfeasible_ = presolved->infeasible ? 1 : 0;
  } else {
    PersistentAllocator persistent(persistentAlloc_);
    // Constants the engine cannot hold exactly are refused before presolve rounds them into its
    // range.
    laExtractor_->checkIntegerConstants(*model);
    laExtractor_->checkComputedRanges(*model);
    presolvedModel_ = ZovLaPresolve(*this, *presolveResults_, *model, persistent);
    if (messages_->getNbErrors() > 0) {
      releasePresolvedModel();
      messages_->raiseErrors();
    }
    if (!presolvedModel_->isConsistent()) presolveInfeasible_ = 1;
    // A presolve that changed nothing leaves one model to convert and keep: its copy goes.
    if (extractionSameModel(*model, *presolvedModel_)) {
      releasePresolvedModel();
      presolvedModel_ = model;
      presolveKeptModel_ = 1;
    }
  }
  // An objective the engine cannot hold exactly is refused; a model that presolve proved to have
  // no solution never computes it (presolve may leave its variables' bounds crossed or open).
  if (presolveInfeasible_ == 0) laExtractor_->checkObjectiveRange(*presolvedModel_);
  if (isTimeLimitReached()) return;
  setupPropagationTrace();
  converter_->runConversion(*presolvedModel_);
  if (converter_->getScheduler()) {
    installSchedulingSolutionOperations();
    linkEngineAtoms();
  }
  // La objects made later get indexes unused in both models (the converter keeps its records by
  // index).
  model->reserveIndexesBelow(presolvedModel_->getNextIndex());
}

void KivCPI::forgetLaExtraction(const ImmediateExtraction& record) {
  for (std::int64_t i = 0; i < record.extractableCount; ++i) setUseCount(record.extractables[i], 0);
  for (std::int64_t i = 0; i < record.convertedCount; ++i) converter_->forgetConversion(record.converted[i]);
  for (std::int64_t i = 0; i < record.laObjectCount; ++i) {
    ZovLaObject* object = record.laObjects[i];
    laExtractor_->unregisterLaObject(object);
    if (laModel_ && object->getModel() == laModel_) laModel_->removeObject(object);
  }
  if (record.target) setUseCount(record.target, record.targetCount);
}

void KivCPI::releasePresolvedModel() {
  if (!presolvedModel_) return;
  // When presolve changed nothing, the converted model is the La model itself.
  if (presolvedModel_ != laModel_) {
    PersistentAllocator persistent(persistentAlloc_);
    ZovDeleteLaModel(persistent, presolvedModel_);
  }
  presolvedModel_ = nullptr;
}

void KivCPI::resetLaModel() {
  phaseList_.release();
  convertedPhases_.clear();
  // What the preparation made goes with the La model.
  if (phasePreparer_) phasePreparer_->reset();
  if (!laModel_) return;
  PersistentAllocator persistent(persistentAlloc_);
  ZovDeleteLaModel(persistent, laModel_);
  laModel_ = nullptr;
}

const KivArrayI* KivCPI::getPhasesInForce() const {
  return searchPhasesAlt_ && searchPhasesAlt_->getSize() > 0 ? searchPhasesAlt_ : searchPhases_;
}

namespace {
// The phases of the list, in order.
std::vector<const void*> phasesOf(const KivArrayI* list) {
  std::vector<const void*> phases;
  for (KivInt i = 0; list && i < list->getSize(); ++i) phases.push_back(list->get<const void*>(i));
  return phases;
}
}  // namespace

void KivCPI::setSearchPhases(const KivArrayI* phases) {
  searchPhases_->setSize(0);
  for (KivInt i = 0; phases && i < phases->getSize(); ++i) searchPhases_->add(phases->get<void*>(i));
}

void KivCPI::refreshSearchPhases() {
  if (!laExtractor_->getModel() || phasesOf(getPhasesInForce()) == convertedPhases_) return;
  if (!KivCPPhasesNameOnlyVariablesOf(this, getPhasesInForce(), laExtractor_->getModel())) {
    if (!getModel()) throw KivCP::ModelNotExtracted("Model is not loaded");
    // The model is extracted again, with the phases.
    extractAll();
    return;
  }
  convertSearchPhases();
  // A variable that only the new phases name has no engine variable yet: the model is extracted
  // again, with the phases.
  for (std::int64_t i = 0; i < phaseList_.size; ++i) {
    const ZovLaObject* vars = phaseList_[i]->getSubKind() == 0 ? ZovLaPhaseVariables(phaseList_[i]) : nullptr;
    for (std::int64_t k = 0; vars && k < vars->getArgumentCount(); ++k)
      if (!converter_->isConverted(vars->getArgument(k)) || !converter_->getIntVar(vars->getArgument(k))) {
        if (!getModel()) throw KivCP::ModelNotExtracted("Model is not loaded");
        extractAll();
        return;
      }
  }
}

void KivCPI::convertSearchPhases() {
  const KivArrayI* inForce = getPhasesInForce();
  convertedPhases_ = phasesOf(inForce);
  bool any = inForce && inForce->getSize() > 0;
  ZovLaModel* model = laExtractor_->getModel();
  // The phases of an earlier conversion leave the La model before the phases in force come in.
  if (any || model) {
    for (std::int64_t i = 0; model && i < phaseList_.size; ++i)
      if (phaseList_[i]->getModel() == model) model->removeObject(phaseList_[i]);
    phaseList_.release();
  }
  // The release collects what nothing the model keeps reaches, also La objects that modelling
  // objects were extracted to (an operand that the form of its user dropped: x in x·0 is 0); the
  // extractor, watching the model, withdraws their links.
  if (model) phasePreparer_->release(model);
  if (any) KivCPConvertSearchPhases(this, searchPhases_, searchPhasesAlt_, phaseList_);
}

void KivCPI::collectDecisionVariables() {
  decisionIntVars_.clear();
  decisionFloatVars_.clear();
  if (!laModel_ && !presolvedModel_) return;
  // Read from the conversions as they stand: an engine array of them would stay on the solver heap
  // for the whole solve.
  std::size_t n = 0;
  converter_->forEachIntVariable([&](ZovKSRIntExpI*) { ++n; });
  decisionIntVars_.reserve(n);
  converter_->forEachIntVariable([&](ZovKSRIntExpI* x) {
    if (ZovKSRIntVarI* v = x->getIntVar()) decisionIntVars_.push_back(v);
  });
  // Float variables are converted as float expressions: they are read from the converted model.
  ZovLaModel* converted = presolvedModel_ ? presolvedModel_ : laModel_;
  for (ZovLaModel::ObjectIterator it(*converted, ZovLaOp_FloatVar); it.ok(); ++it)
    if (converter_->isConverted(*it)) decisionFloatVars_.push_back(converter_->getFloatExpr(*it));
}

// ---------------------------------------------------------------------------------------------
// Reset

void KivCPI::resetExtraction() {
  if (stage_ == Empty && !laModel_) return;
  goToAfterExtraction();
  KivAlgorithmI::clearExtracted();
  resetSolver();
  extractedConstraintCount_ = 0;
}

void KivCPI::resetSolver() {
  // The scheduler goes with the manager's heap: the no-goods other workers sent it go first.
  if (ZovsSchedulerI* scheduler = converter_ ? converter_->getScheduler() : nullptr) scheduler->freeNoGoodMessages();
  // The LP problems and the linearizer belong to the manager's state that the reset ends.
  for (const LpOwner& o : lpOwners_) o.end(o.owner);
  lpOwners_.clear();
  manager_->reset();
  linearizer_ = nullptr;
  manager_->setErrorReporter(errorReporter_);
  status_ = 0;
  __atomic_store_n(&solutionCount_, 0, __ATOMIC_RELAXED);
  objective_ = nullptr;
  objectiveValue_.release();
  stage_ = Empty;
  changesSuspended_ = 0;
  extracting_ = 0;
  timeLimit_ = std::numeric_limits<double>::infinity();
  failLimit_ = choicePointLimit_ = branchLimit_ = solutionLimit_ = KivIntMax;
  for (ZovKSRChange* c = pendingHead_; c;) {
    ZovKSRChange* next = c->next;
    c->~ZovKSRChange();
    c = next;
  }
  pendingHead_ = pendingLast_ = nullptr;
  changeHeap_->reset();
  converter_->reset();
  releasePresolvedModel();
  laExtractor_->reset();
  laExtractor_->setModel(nullptr);
  resetLaModel();
  // The extractors forget the model that ends and get ready for the next one.
  extractorManager_->clearAllExtractors();
  extractorManager_->prepareAllExtractors();
  if (presolveResults_) presolveResults_->reset();
  userGoal_ = nullptr;
  propagateTarget_ = nullptr;
  propagateMode_ = 0;
  decisionIntVars_.clear();
  decisionFloatVars_.clear();
  parameters_->notifySetters();
  releaseReplayRecord();
  // The linearizer lived on the manager's heap that the reset emptied.
  linearizer_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Changes

void KivCPI::update(KivInt kind) {
  if (changesSuspended_) return;
  if (kind == 0 && (stage_ == Extracted || stage_ == Searched || stage_ == Changed)) stage_ = Changed;
  if (kind == 1 && stage_ >= Extracted && stage_ <= ChangedMore) stage_ = ChangedMore;
  if (kind == 2 && stage_ != Empty) stage_ = Reextract;
}

void KivCPI::queueChange(ZovKSRChange* change) {
  change->next = nullptr;
  if (pendingLast_)
    pendingLast_->next = change;
  else
    pendingHead_ = change;
  pendingLast_ = change;
}

namespace {
// Marks the solver as searching while a queued change extracts or removes, and puts the word back
// however the change ends.
class InSearch {
public:
  explicit InSearch(KivCPI* solver) : solver_(solver), old_(solver->isInSearch()) { solver->setInSearch(true); }
  ~InSearch() { solver_->setInSearch(old_); }
  InSearch(const InSearch&) = delete;
  InSearch& operator=(const InSearch&) = delete;

private:
  KivCPI* solver_;
  bool old_;
};

// Extracts an extractable added to the extracted model.
class AddExtractableChange final : public ZovKSRChange {
public:
  explicit AddExtractableChange(KivExtractableI* extractable) : extractable_(extractable) {}
  void apply(KivCPI* solver) override {
    InSearch busy(solver);
    solver->extractOne(extractable_);
  }

private:
  KivExtractableI* extractable_;
};
}  // namespace

void KivCPI::queueAddExtractable(KivExtractableI* extractable) {
  if (!changesSuspended_ && (stage_ == Extracted || stage_ == Searched || stage_ == Changed)) stage_ = Changed;
  queueChange(new (changeHeap_->allocate(sizeof(AddExtractableChange))) AddExtractableChange(extractable));
}

namespace {
// Removes an extractable from the extracted model when the queue is applied.
class RemoveExtractableChange final : public ZovKSRChange {
public:
  explicit RemoveExtractableChange(KivExtractableI* extractable) : extractable_(extractable) {}
  void apply(KivCPI* solver) override {
    if (!solver->isExtracted(extractable_)) return;
    extractable_->engineRemoveHook(solver, solver->getExtracted(extractable_));
    InSearch busy(solver);
    solver->removeOne(extractable_);
  }

private:
  KivExtractableI* extractable_;
};

bool sameArguments(const ZovLaObject* a, const ZovLaObject* b) {
  if (a->getArgumentCount() != b->getArgumentCount()) return false;
  for (std::int64_t i = 0; i < a->getArgumentCount(); ++i) {
    const ZovLaObject* x = a->getArgument(i);
    const ZovLaObject* y = b->getArgument(i);
    if ((x == nullptr) != (y == nullptr) || (x && x->getIndex() != y->getIndex())) return false;
  }
  return true;
}

bool sameDomain(const ZovLaObject* a, const ZovLaObject* b) {
  if (a->getOpCode() == ZovLaOp_IntVar) {
    auto* x = static_cast<const ZovLaIntVar*>(a);
    auto* y = static_cast<const ZovLaIntVar*>(b);
    return x->getMin() == y->getMin() && x->getMax() == y->getMax() && x->getValueCount() == y->getValueCount();
  }
  if (a->getOpCode() == ZovLaOp_FloatVar) {
    auto* x = static_cast<const ZovLaFloatVar*>(a);
    auto* y = static_cast<const ZovLaFloatVar*>(b);
    return x->getMin() == y->getMin() && x->getMax() == y->getMax();
  }
  return true;
}
}  // namespace

void KivCPI::queueRemoveExtractable(KivExtractableI* extractable, void*) {
  if (!isExtracted(extractable)) return;
  auto markReextract = [this] {
    if (!changesSuspended_ && stage_ != Empty) stage_ = Reextract;
  };
  try {
    extractable->engineRemoveHook(this, getExtracted(extractable));
  } catch (const KivAlgorithm::RemoveFailure&) {
    markReextract();
  } catch (const KivAlgorithm::ExtractFailure&) {
    markReextract();
  } catch (const KivException& e) {
    e.print(warning());
    warning() << '\n';
    markReextract();
  }
  if (stage_ == Reextract) return;
  if (!changesSuspended_ && (stage_ == Extracted || stage_ == Searched || stage_ == Changed)) stage_ = Changed;
  queueChange(new (changeHeap_->allocate(sizeof(RemoveExtractableChange))) RemoveExtractableChange(extractable));
}

bool KivCPI::isPresolvedModelACopy() {
  if (presolveKeptModel_ >= 0) return presolveKeptModel_ == 1;
  bool same = laModel_ && presolvedModel_;
  const std::int64_t n = !same ? 0 : std::max(laModel_->getNextIndex(), presolvedModel_->getNextIndex());
  for (std::int64_t i = 0; same && i < n; ++i) {
    const ZovLaObject* a = laModel_->getObject(i);
    const ZovLaObject* b = presolvedModel_->getObject(i);
    if (!a || !b) {
      // An object on one side only must not be a member (a constraint presolve made or dropped).
      same = !(a && a->isAdded()) && !(b && b->isAdded());
      continue;
    }
    same = a->getOpCode() == b->getOpCode() && a->isAdded() == b->isAdded() && sameArguments(a, b) && sameDomain(a, b);
  }
  presolveKeptModel_ = same ? 1 : 0;
  return same;
}

void KivCPI::forgetDyingExtractions(const KivExtractableI* constraint, const ZovLaObject* link) {
  // The objects below the member that lose their last user with it: the La model collects them.
  // (A set beside the list: a long sum's terms are each looked up among the dying ones.)
  std::vector<const ZovLaObject*> dying{link};
  std::unordered_set<const ZovLaObject*> dyingSet{link};
  auto isDying = [&](const ZovLaObject* o) { return dyingSet.count(o) != 0; };
  for (bool grown = true; grown;) {
    grown = false;
    for (std::size_t d = 0; d < dying.size(); ++d)
      for (std::int64_t i = 0; i < dying[d]->getArgumentCount(); ++i) {
        const ZovLaObject* a = dying[d]->getArgument(i);
        if (!a || a->isAdded() || a->isKept() || isDying(a)) continue;
        std::int64_t users = 0;
        for (std::int64_t u = 0; u < a->getUserCount(); ++u) users += isDying(a->getUser(u));
        if (users < a->getUserCount()) continue;
        dying.push_back(a);
        dyingSet.insert(a);
        grown = true;
      }
  }
  // Every modelling object extracted to one of them (a sub-expression of the member; the La model
  // shares identical expressions) is no longer extracted, and the converter forgets what it made of
  // them: their indexes may serve again. Variables stay.
  for (std::size_t d = 1; d < dying.size(); ++d) {
    bool forgotten = false;
    for (KivExtractableI* e : getExtractedTo(dying[d])) {
      if (e == constraint || e->isType(KivNumVarI::GetTypeInfo())) continue;
      setUseCount(e, 0);
      forgotten = true;
    }
    if (forgotten) converter_->forgetConversion(dying[d]);
  }
}

std::vector<KivExtractableI*> KivCPI::getExtractedTo(const ZovLaObject* object) const {
  std::vector<KivExtractableI*> found;
  auto consider = [&](KivExtractableI* e) {
    if (e && isExtracted(e) && getExtracted(e) == object && std::find(found.begin(), found.end(), e) == found.end())
      found.push_back(e);
  };
  // An adopted model has modelling objects of its own.
  if (adoptedModel_) {
    for (KivExtractableI* e : getModelObjects()) consider(e);
    return found;
  }
  // The extractor knows the owner of each La object, and every modelling object of one that
  // several share (by their ids: some may have ended since).
  const std::vector<KivInt>* ids = laExtractor_->getSharingIds(object->getIndex());
  if (!ids) {
    consider(laExtractor_->getExtractableOf(object->getIndex()));
    return found;
  }
  const KivEnvIdTable* table = getEnv()->getIdTable();
  for (const KivInt id : *ids)
    if (table && id >= 0 && id < table->getHighWater() && !table->isFree(id)) consider(table->get(id));
  return found;
}

bool KivCPI::isLinkShared(const KivExtractableI* constraint, const ZovLaObject* link) const {
  const std::vector<KivExtractableI*> users = getExtractedTo(link);
  return std::any_of(users.begin(), users.end(), [&](const KivExtractableI* e) { return e != constraint; });
}

void KivCPI::removeLaConstraint(KivExtractableI* constraint, ZovLaObject* link) {
  if (!link || KivLaExtractorI::isModelMarker(link) || !laModel_ || link->getModel() != laModel_)
    throw KivAlgorithm::RemoveFailure();
  // A complete extraction under way: nothing is converted yet.
  if (extracting_ && stage_ == Empty) {
    laModel_->removeObject(link);
    return;
  }
  // The engine follows a removal only where the converted model is the La model itself and the
  // constraint became one engine constraint of its own.
  if (!link->isAdded()) {
    // Gone already: the change record removed it before the use count came to 0.
    if (extracting_) return;
    throw KivAlgorithm::RemoveFailure();
  }
  if (!isPresolvedModelACopy()) throw KivAlgorithm::RemoveFailure();
  ZovLaObject* twin = presolvedModel_->getObject(link->getIndex());
  // The converter keeps the engine constraint of a member through its clean-up.
  ZovKSRConstraintI* engine = twin ? converter_->getMemberConstraint(twin) : nullptr;
  // A constraint that became part of the scheduler (a precedence is an arc of the temporal network)
  // is recorded with the scheduler's shared default constraint, which is not its own to remove.
  if (!engine || engine == manager_->getTrueConstraint() || ZovsSchedDefaultConstraintI::isDefaultConstraint(engine))
    throw KivAlgorithm::RemoveFailure();
  // Another modelling object extracted to the same La object (a disjunction or conjunction of one
  // member is that member) would keep a link to it.
  if (isLinkShared(constraint, link)) throw KivAlgorithm::RemoveFailure();
  // An engine constraint that another member (or a condition another member posts) shares stays
  // for that one: the model is extracted again without the member.
  if (manager_->isAddedMoreThanOnce(engine)) throw KivAlgorithm::RemoveFailure();
  if (!extracting_ || getUseCount(constraint) > 1) return;
  forgetDyingExtractions(constraint, link);
  laModel_->removeObject(link);
  if (presolvedModel_ != laModel_) presolvedModel_->removeObject(twin);
  manager_->remove(engine);
  // What the clean-up kept of the member goes with it.
  if (!converter_->isConverted(twin)) converter_->forgetConversion(twin);
}

// ---------------------------------------------------------------------------------------------
// The engine-model dump

void KivCPI::dumpEngineModel() {
  const char* value = std::getenv("ZOV_MODEL_DUMP_FILE");
  if (!value) return;
  std::string name = value;
  std::size_t hash = name.find('#');
  if (hash != std::string::npos) {
    char number[32];
    std::snprintf(number, sizeof number, "%05ld", static_cast<long>(dumpCounter));
    name = name.substr(0, hash) + number + name.substr(hash + 1);
  }
  std::ofstream file(name, std::ios::out | std::ios::trunc);
  if (!file)
    std::cerr << "Warning: cannot open file '" << name << "' for writing." << std::endl;
  else if (laModel_)
    laModel_->write(file, this, 0, 0);
  ++dumpCounter;
}

// ---------------------------------------------------------------------------------------------
// Lookups

ZovLaObject* KivCPI::getLaObject(const KivExtractableI* extractable) const {
  if (adoptedModel_) return adoptedModel_->find(extractable);
  // A branching object is extracted to a record of its own kind.
  if (!isExtracted(extractable) || extractable->isType(KivKSRToBranchI::GetTypeInfo())) return nullptr;
  return static_cast<ZovLaObject*>(getExtracted(extractable));
}

ZovKSRIntVarI* KivCPI::getIntVar(const KivExtractableI* var) {
  ZovLaObject* object = getLaObject(var);
  ZovKSRIntVarI* engine = object && converter_->isConverted(object) ? converter_->getIntVar(object) : nullptr;
  if (!engine) throw KivAlgorithm::NotExtractedException(this, const_cast<KivExtractableI*>(var));
  return engine;
}

ZovKSRIntExpI* KivCPI::getIntExp(const KivExtractableI* expr) {
  ZovLaObject* object = getLaObject(expr);
  ZovKSRIntExpI* engine = object && converter_->isConverted(object) ? converter_->getIntExpr(object) : nullptr;
  if (!engine) throw KivAlgorithm::NotExtractedException(this, const_cast<KivExtractableI*>(expr));
  return engine;
}

ZovKSRFloatExpI* KivCPI::getEngineFloatExp(const KivExtractableI* expr) {
  ZovLaObject* object = getLaObject(expr);
  ZovKSRFloatExpI* engine = object && converter_->isConverted(object) ? converter_->getFloatExpr(object) : nullptr;
  if (!engine) throw KivAlgorithm::NotExtractedException(this, const_cast<KivExtractableI*>(expr));
  return engine;
}

// ---------------------------------------------------------------------------------------------
// The objective's removal and the evaluation helper

void KivCPI::setEvalHelper(KivCPEvalHelperI* helper) {
  ZovSolverPart<KivCPEvalHelperI> given(helper);
  if (given && evalHelper_ && evalHelper_->getTypeInfo() == given->getTypeInfo()) return;
  evalHelper_ = std::move(given);
}

void KivCPI::removeObjective() {
  objective_ = nullptr;
  objectiveValue_.release();
  if (extractorManager_ && extractorManager_->getDefaultExtractor())
    extractorManager_->getDefaultExtractor()->setObjective(nullptr);
}
