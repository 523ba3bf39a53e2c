// The CP solver object: the algorithm of the modelling layer that owns an engine manager, its
// heaps and allocators, the parameter table and the message manager of the numbered diagnostics.
// A master (worker number 0) or a worker of a parallel search (number 1 or more, with its master);
// a worker shares its master's search-phase memory and solution-restore goal and does not build
// what only a master needs.
#pragma once

#include <pthread.h>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kiv/algorithm.h"
#include "kiv/array.h"
#include "zovp/convert/convert_context.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/objective.h"
#include "zovp/kernel/parameter_ids.h"
#include "zovp/kernel/solver_link.h"
#include "zovp/la/la_array.h"
#include "zovp/presolve/presolve_context.h"
#include "zovp/solver/adopted_model.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/clocks.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/error_reporter.h"
#include "zovp/solver/event_processors.h"
#include "zovp/solver/information.h"
#include "zovp/solver/parameters.h"
#include "zovp/solver/scheduling_search_extension.h"
#include "zovp/solver/solver_parts.h"

class ZovManagerI;
class ZovMessageManager;
class ZovSolverHeap;
class ZovKSRSearchLimitI;
class ZovKSRErrorReporter;
class ZovKSRObjective;
class KivLaExtractorI;
class KivKSRSolverExtractorManagerI;
class KivCPEvalHelperI;
class ZovLaCPConverter;
class ZovLaModel;
class ZovLaObject;
class ZovKSRSearchI;
class ZovKSRGoalI;
class ZovKSRIntVarI;
class ZovKSRIntExpI;
class ZovKSRFloatExpI;
class ZovKSRConstraintI;
class KivKSRGoalI;
class KivCPSolverLimitI;
class KivCPSearchHooksI;
class KivCumulFunctionExprI;
class ZovsIntervalVarI;
class ZovsDemandI;
class ZovsSchedulerI;
class ZovsLinearizerI;
typedef struct SvoEnvironment* SVOENV;
class KivIntExprI;
class KivNumExprI;
class KivSolutionI;
class KivKSREASolverI;
struct ZovLaPresolveStatistics;
class ZovParallelStrategy;
class ZovParallelAllocator;
class ZovAnyDeferredException;

// A check outside the engine that may ask a running search to stop (polled by the propagation
// queue); it is acknowledged when the stop is made.

// A queued model change, applied before the next search (its record lives on the change heap).
class ZovKSRChange {
public:
  virtual ~ZovKSRChange();
  virtual void apply(KivCPI* solver) = 0;
  ZovKSRChange* next = nullptr;
};
// The search-phase interface's conversion, preparation and evaluator table (zovp/searchphase).
class KivCPSearchPhaseExtractor;
class KivCPSearchPhasePreparer;
class ZovEvalList;
class ZovDefaultSearch;
class ZovSolverSearchLogI;
class ZovPropagationTraceI;
class ZovConflictRefiner;
class ZovInferenceExplanationMonitor;

class KivCPSearchDecomposition;
class ZovJavaVM;
class ZovDeterminismChecker;
class ZovMasterStatistics;

// Restores a stored solution.
class KivSolutionRestoreGoalI {
public:
  virtual ~KivSolutionRestoreGoalI();
};

// The profiler of a solver: a section counter and the two section hooks.
class KivCPProfilerI {
public:
  virtual ~KivCPProfilerI();
  virtual void beginSection(KivInt kind, const char* label) = 0;
  virtual void endSection(KivInt kind, const char* label) = 0;
  KivInt sectionCounter = 0;
};
class KivEmptyCPProfilerI : public KivCPProfilerI {
public:
  void beginSection(KivInt, const char*) override {}
  void endSection(KivInt, const char*) override {}
};

// Told of the search events of the solver's search log: 0 a new best solution, 1 periodic (at most
// once a callback period), 2 the end of a search.
class KivCPSearchCallbackI {
public:
  virtual ~KivCPSearchCallbackI();
  virtual void notify(KivInt event) = 0;
};

// An object the solver deletes when it ends; search control calls it before each search.
class KivCPOwnedObjectI {
public:
  virtual ~KivCPOwnedObjectI();
  virtual void attach(KivCPI*) {}
  KivCPOwnedObjectI* chain = nullptr;
};

// The processors this process may run on: those of its affinity mask, no more than the CPU quota
// of its control groups allows.
KivInt ZovAvailableProcessors();
// The processors a CPU quota of the given microseconds per period allows, rounded up; 0 when the
// quota or the period is not positive.
KivInt ZovQuotaProcessors(double quota, double period);
// The same from the text of a cgroup's "cpu.max" ("max 100000" sets none: 0).
KivInt ZovQuotaFromCpuMax(const std::string& text);

// The process-wide engine mutex (null until the first solver is made), its lock and unlock (both
// nothing while it does not exist), and the process clock origin recorded once under it.
pthread_mutex_t* ZovGetEngineMutex();
void ZovGlobalMutexLock();
void ZovGlobalMutexUnlock();
double ZovGetProcessClockOrigin();

// The filter levels of the constraint kinds of the engine (0 to 8), read from the solver's
// inference-level parameters.
class ZovFilterLevelTable {
public:
  static constexpr int Size = 9;
  explicit ZovFilterLevelTable(const KivCPI* solver) : solver_(solver) {}
  // The level 0 to 3 of a kind; a kind outside 0 to 8 is reported as error 67.
  std::int32_t getLevel(std::int32_t kind) const;
  // The inference-level parameter behind a kind.
  static KivInt getParameterId(std::int32_t kind);

private:
  const KivCPI* solver_;
};

class ZovIncumbentReceiverI;
// The declarations of each concern (search control, log and information, limits and clocks, model
// files, solution access) sit in a header of their own under zovp/solver/cpi/, read inside the class
// body below; the rest of the object is declared here.
class KivCPI : public KivAlgorithmI, public ZovKernelSolverI, public ZovConvertContext, public ZovPresolveContext {
public:
  // Stages of the solver's life.
  enum Stage : std::int32_t { Empty = 0, Extracted = 2, Searched = 3, Changed = 4, ChangedMore = 5, Reextract = 6 };

  KivCPI(KivEnvI* env, ZovManagerI* manager, KivInt workerNumber, KivCPI* master);
  KivCPI(const KivCPI&) = delete;
  KivCPI& operator=(const KivCPI&) = delete;
  ~KivCPI() override;

  // ---- the kernel's interface -----------------------------------------------------------------------
  KivEnvI* kernelEnv() const override { return getEnv(); }
  bool kernelTimeLimitReached() const override { return isTimeLimitReached(); }
  KivCPExternalStopI* kernelExternalStop() const override { return getExternalStop(); }
  const ZovKSRObjective* kernelObjective() const override { return getObjective(); }
  ZovAllocator* kernelObjectiveAllocator() const override { return getObjectiveAllocator(); }
  void kernelResetSearchState() override { resetSearchState(); }
  std::int32_t kernelInferenceLevel(std::int32_t kind) const override { return filterLevels_.getLevel(kind); }
  std::int64_t kernelInferenceParameter(std::int64_t id) const override;
  std::ostream& kernelWarning() const override { return warning(); }
  bool kernelReplaying() const override { return isReplaying(); }
  bool kernelParameterValue(std::int64_t id, double& value) const override;
  bool kernelSearchConfiguration(std::int64_t mask) const override { return testSearchConfiguration(mask); }

  // ---- the converter's and presolve's interfaces --------------------------------------------------
  KivCPI* conversionSolver() override { return this; }
  KivAlgorithmI* conversionAlgorithm() override { return this; }
  ZovManagerI* conversionManager() const override { return getManager(); }
  void conversionSetObjective(const ZovKSRObjective* objective) override { setObjective(objective); }
  double conversionParameter(std::int64_t id, double absent) const override;
  std::int32_t conversionInferenceLevel(std::int64_t id) const override;
  std::ostream& conversionWarning() const override;
  bool conversionTraceBegin(const ZovLaObject* object) override;
  void conversionTraceEnd(const ZovLaObject* object, bool converted) override;
  ZovsLinearizerI* conversionLinearizer() override { return getLinearizer(); }
  KivCPI* presolveSolver() override { return this; }
  ZovManagerI* presolveManager() const override { return getManager(); }
  ZovLaCPConverter* presolveConverter() const override { return getConverter(); }
  ZovMessageManager* presolveMessages() const override { return getMessageManager(); }
  double presolveParameter(std::int64_t id) const override;
  double presolveExchangeParameter(std::int64_t id, double value) override;
  double presolveInformation(std::int64_t id) const override;
  bool presolveTimeLimitReached() override;

  // ---- algorithm interface --------------------------------------------------------------------------
  bool extractImpl(KivExtractableI* extractable, void*& object) override;
  bool removeImpl(KivExtractableI* extractable, void* object) override;
  bool changeImpl(KivChange* change, void*& object, KivExtractableI* extractable) override;
  bool solve() override;
  KivInt getStatus() const override;
  KivNum getObjValue() override;
  KivNum getValue(KivConstraintI* constraint) override;
  KivNum getValue(KivObjectiveI* objective) override;
  KivNum getValue(KivNumVarI* var) override;
  KivNum getValue(KivNumExprI* expression) override;
  void extract(KivExtractableI* root) override;
  void clearExtracted() override;

  // ---- search control (zovp/solver/cpi/search_control.h)
#include "zovp/solver/cpi/search_control.h"

  // ---- search log and information (zovp/solver/cpi/log_and_information.h)
#include "zovp/solver/cpi/log_and_information.h"

  // ---- limits and clocks (zovp/solver/cpi/limits_and_clocks.h)
#include "zovp/solver/cpi/limits_and_clocks.h"

  // ---- extraction into the engine ----------------------------------------------------------------
  // A complete extraction of the model (the current one when null).
  void extractModel(KivExtractableI* model);
  void extractAll();
  void resetExtraction();
  // A presolve made by another solver: its presolved model (null when presolve changed nothing),
  // its figures, and whether it found the model infeasible.
  struct PresolvedCopy {
    ZovLaModel* model;
    const ZovLaPresolveStatistics* results;
    bool infeasible;
  };
  // Takes over a La model built elsewhere: it is presolved and converted, and becomes the solver's.
  // With a presolve made elsewhere, whose model this takes over too, it is converted as that
  // presolve left it.
  void installModel(ZovLaModel* model, const PresolvedCopy* presolved = nullptr);
  ZovLaModel* getLaModel() const { return laModel_; }
  ZovLaModel* getPresolvedModel() const { return presolvedModel_; }
  // The counters and degree table of the last presolve, null before the first.
  const ZovLaPresolveStatistics* getPresolveResults() const { return presolveResults_.get(); }
  bool isPresolveInfeasible() const { return presolveInfeasible_ != 0; }
  void update(KivInt kind);
  void queueChange(ZovKSRChange* change);
  void queueAddExtractable(KivExtractableI* extractable);
  // A removal from the extracted model: checked now (a removal that cannot be followed marks a
  // complete extraction), applied with the queue.
  void queueRemoveExtractable(KivExtractableI* extractable, void* argument = nullptr);
  // The CP removal of an extracted constraint whose link is its La object: during a complete
  // extraction it leaves the La model; afterwards, outside change application, it is only checked;
  // while changes are applied and no other use remains, it also leaves the presolved model and the
  // engine. KivAlgorithm::RemoveFailure when the engine cannot follow the removal (presolve changed
  // the model, the constraint was not converted on its own, or another modelling object stands for
  // the same La object).
  void removeLaConstraint(KivExtractableI* constraint, ZovLaObject* link);
  // Before a member leaves the La model: the modelling objects extracted to the objects below it
  // that lose their last user with it (which the La model then collects) are no longer extracted.
  void forgetDyingExtractions(const KivExtractableI* constraint, const ZovLaObject* link);
  // The modelling objects extracted to the La object.
  std::vector<KivExtractableI*> getExtractedTo(const ZovLaObject* object) const;
  // Whether a modelling object other than the constraint is extracted to its La object.
  bool isLinkShared(const KivExtractableI* constraint, const ZovLaObject* link) const;
  KivInt getExtractedConstraintCount() const { return extractedConstraintCount_; }
  KivInt getFailedExtractionCount() const { return failedExtractionCount_; }
  bool isExtracting() const { return extracting_ != 0; }
  // The engine objects of modelling objects: the link of the extractable's index gives its La
  // object, whose conversion gives the engine object (KivAlgorithm::NotExtractedException when a
  // step is missing).
  ZovLaObject* getLaObject(const KivExtractableI* extractable) const;
  ZovKSRIntVarI* getIntVar(const KivExtractableI* var);
  ZovKSRIntExpI* getIntExp(const KivExtractableI* expr);
  ZovKSRFloatExpI* getEngineFloatExp(const KivExtractableI* expr);
  ZovsIntervalVarI* getEngineInterval(const KivExtractableI* interval);
  // The same, null when the interval was not converted.
  ZovsIntervalVarI* findEngineInterval(const KivExtractableI* interval);
  // The demand a modelling cumul atom on an interval became (KivAlgorithm::NotExtractedException
  // when there is none: an atom with fixed bounds, or one not extracted).
  ZovsDemandI* getEngineAtom(const KivExtractableI* atom);
  // The same, null when the atom became no demand of its own.
  ZovsDemandI* findEngineAtom(const KivExtractableI* atom);
  // Gives every demand made for an extracted modelling cumul atom its link back to that atom (the
  // first atom of a demand that several became); run after each conversion of the model.
  void linkEngineAtoms();
  // Every extracted modelling object with the index of its La object, in identity order.
  std::vector<ZovModelObjectLink> listModelObjectLinks() const;
  // After installModelCopy: the modelling objects of the solver the copy was taken from (its links,
  // objects of env) are this solver's extracted objects, their La objects those of the same
  // indexes and operations in the copy. Nothing of env is written.
  void adoptModelObjects(const std::vector<ZovModelObjectLink>& links, KivEnvI* env);
  // The extracted modelling objects, in identity order, and the environment they belong to.
  std::vector<KivExtractableI*> getModelObjects() const;
  KivEnvI* getModelEnv() const;
  // The adopted objects answer for themselves; the others as the algorithm extracted them.
  bool isExtracted(const KivExtractableI* extractable) const override;
  // The engine integer variables and float expressions of the converted model, in index order.
  void collectDecisionVariables();

  // ---- model files (zovp/solver/cpi/model_files.h)
#include "zovp/solver/cpi/model_files.h"

  // ---- solution access (zovp/solver/cpi/solution_access.h)
#include "zovp/solver/cpi/solution_access.h"

  // ---- the engine ------------------------------------------------------------------------------
  ZovManagerI* getManager() const { return manager_; }
  ZovSolverHeap* getHeap() const;
  ZovReversibleAlloc* getGeneralAllocator() const;
  ZovKSRRandomI* getRandom() const;
  ZovSolverHeap* getExtractionHeap() const { return extractionHeap_; }
  ZovSolverHeap* getSolveHeap() const { return solveHeap_; }
  ZovSolverHeap* getChangeHeap() const { return changeHeap_; }
  ZovPersistentAlloc* getPersistentAlloc() const { return persistentAlloc_; }
  ZovSolveAlloc* getSolveAlloc() const { return solveAlloc_; }
  ZovSolveAlloc* getSolveAlloc2() const { return solveAlloc2_; }
  ZovMessageManager* getMessageManager() const { return messages_; }
  // The Sorvo environment of the LP relaxation, opened on first use and closed with the solver.
  SVOENV getSorvoEnvironment();
  // The linearizer of the current search state, made on the manager's heap on first use (its
  // creation is recorded on the trail).
  ZovsLinearizerI* getLinearizer();
  // The objects that hold LP problems of the solver's Sorvo environment (the scheduler's LP
  // relaxation): each is ended by its hook when the solver ends, before the environment closes.
  void addLpOwner(void (*end)(void* owner), void* owner);
  ZovMeteredAllocatorList& getMeteredAllocators() { return meteredAllocators_; }
  void addMeteredAllocator(ZovMeteredAllocator* allocator) { meteredAllocators_.insertAtHead(allocator); }
  void removeMeteredAllocator(ZovMeteredAllocator* allocator) { meteredAllocators_.unlink(allocator); }
  ZovFastAllocator& getFastAllocator() { return fastAllocator_; }
  const ZovFilterLevelTable* getFilterLevelTable() const { return &filterLevels_; }
  ZovKSRErrorReporter* getErrorReporter() const { return errorReporter_; }
  // The engine objective of the extracted model (none until extraction makes one) and the default
  // allocator of objective value vectors, over the solve allocator.
  const ZovKSRObjective* getObjective() const { return objective_; }
  // The objective value of the solution the search reports (recorded for its replay), null while
  // none with a fixed objective is recorded: a later solution replaces it only when better.
  const ZovKSRObjectiveValue* getRecordedObjectiveValue() const {
    return replayState_ == 1 && replayObjective_.getCount() > 0 ? &replayObjective_ : nullptr;
  }
  // The criteria's least and greatest values at that solution, under the same condition.
  const ZovKSRObjectiveValue* getRecordedObjectiveLow() const {
    return getRecordedObjectiveValue() ? &replayObjectiveLow_ : nullptr;
  }
  const ZovKSRObjectiveValue* getRecordedObjectiveHigh() const {
    return getRecordedObjectiveValue() ? &replayObjectiveHigh_ : nullptr;
  }
  void setObjective(const ZovKSRObjective* objective) { objective_ = objective; }
  ZovAllocator* getObjectiveAllocator() const { return const_cast<SolveAllocator*>(&solveAllocator_); }
  // The search limit of the search in progress; none until search control has one.
  ZovKSRSearchLimitI* getActiveSearchLimit() const;
  // Objects deleted when the solver ends; an object already listed is returned, else null.
  KivCPOwnedObjectI* addOwnedObject(KivCPOwnedObjectI* object);
  char* copyString(const char* text) const;
  [[noreturn]] void fail();
  // Told by the manager when a top-level search starts: the objective value is emptied and every
  // block of the solve allocator goes back.
  void resetSearchState();
  const ZovKSRObjectiveValue& getObjectiveValue() const { return objectiveValue_; }

  // ---- the scheduling search's extension -------------------------------------------------------
  void setSchedulingSearchCallback(KivCPSchedulingSearchCallbackI* callback) { schedulingCallback_ = callback; }
  KivCPSchedulingSearchCallbackI* getSchedulingSearchCallback() const { return schedulingCallback_; }
  // Whether the scheduling-search callback of this solver, or of its master for a worker, runs.
  bool isInSchedulingSearchCallback() const;
  // The extension record, made on first use; made only while the callback runs (KivCP::Exception -1
  // otherwise).
  KivCPSchedulingSearchExtensionI* getSchedulingSearchExtension();
  // The record when one was made, else null.
  KivCPSchedulingSearchExtensionI* findSchedulingSearchExtension() const { return schedulingExtension_.get(); }
  // Calls the callback of the holder (this solver, or its master for a worker), when it has one,
  // with this solver, under the engine mutex and with the holder's in-callback flag set.
  void runSchedulingSearchCallback();
  const KivCPI* getCallbackHolder() const;

  // ---- roles -----------------------------------------------------------------------------------
  KivCPI* getMaster() const { return master_; }
  KivInt getWorkerNumber() const { return workerNumber_; }
  // A worker of a parallel search built as a solver of its own, its model a copy of the master's:
  // its worker number, the number of workers of the search, the master whose shared objective
  // bound its searches raise and whether the master runs the automatic search.
  void setParallelWorker(KivInt number, KivInt workerCount, KivCPI* master, bool automatic);
  // Whether the default search is the automatic one: SearchType Auto, or a restart worker of an
  // automatic parallel search (a depth-first worker searches depth first).
  bool runsAutomaticSearch() const;
  // The number of workers of the parallel search this solver works in, 0 outside one.
  KivInt getParallelWorkerCount() const;
  KivInt getMachineCores() const { return machineCores_; }
  bool ownsManager() const { return ownsManager_; }
  KivGenAlloc* getSearchPhaseAllocator() const { return searchPhaseAlloc_; }
  // The phases set on the solver and those passed to the current solve (in force when not empty).
  KivArrayI* getSearchPhases() const { return searchPhases_; }
  // The search phases in force, converted into La phases of the La model at extraction (checked,
  // their errors raised).
  void convertSearchPhases();
  const ZovLaPtrArray& getPhaseList() const { return phaseList_; }
  KivArrayI* getSearchPhasesAlt() const { return searchPhasesAlt_; }
  KivSolutionRestoreGoalI* getSolutionRestoreGoal() const { return solutionRestoreGoal_; }
  KivCPSearchPhaseExtractor* getPhaseExtractor() const { return phaseExtractor_.get(); }
  KivCPSearchPhasePreparer* getPhasePreparer() const { return phasePreparer_.get(); }
  // The evaluator table of the search-phase interface.
  ZovEvalList* getEvalList() const { return evalList_.get(); }
  ZovConflictRefiner* getConflictRefiner() const { return conflictRefiner_.get(); }
  // The conflict refiner's operations (zovp/refiner/conflict_refiner.h): a refinement over the
  // listed constraints with their preferences, or over every constraint of the model (none given),
  // answering the number of conflict members found; the status recorded for an object (0 possible
  // member, 1 member, 2 excluded or unknown); the conflict's constraints with their statuses; the
  // conflict in the CP model text format. A solver without refiner (a worker) refuses the
  // refinement with KivCP::WrongContext and knows no conflict.
  std::int64_t refineConflict(const KivConstraintArray* constraints = nullptr,
                              const KivNumArray* preferences = nullptr);
  std::int32_t getConflictStatus(const KivExtractableI* extractable) const;
  void getConflict(KivConstraintArray& constraints, KivIntArray& statuses) const;
  void writeConflict(std::ostream& os) const;
  // Failure explanations (zovp/refiner/inference_explanation.h): every failure of a single-worker
  // depth-first search is numbered in the log when "LogSearchTags" is 1 or an explanation was asked
  // for; failure number `failure` (from 1), or every failure (-1), is explained.
  ZovInferenceExplanationMonitor* getInferenceExplanation() const { return inferenceExplanation_.get(); }
  void explainFailure(std::int64_t failure);
  // Whether a failure explanation was asked for (a solver without the monitor has none).
  bool hasFailureExplanationRequests() const;
  // The default search (zovp/search/default_search.h).
  ZovDefaultSearch* getDefaultSearch() const { return defaultSearch_.get(); }
  // The extractor of modelling objects into the La model (zovp/extraction/la_extractor.h).
  KivLaExtractorI* getLaExtractor() const { return laExtractor_.get(); }
  // Installs another La extractor (the language runtime's, for its models); the current one is
  // destroyed. The extractor must have been made for this solver.
  void setLaExtractor(std::unique_ptr<KivLaExtractorI> extractor);
  // The solver's CP extractors, filed in the environment under "CPExtract" (zovp/extraction/cp_extractor.h).
  KivKSRSolverExtractorManagerI* getExtractorManager() const { return extractorManager_; }
  // The current evaluation helper (zovp/extraction/cp_eval_helper.h), or null. setEvalHelper owns
  // the helper from the call on: a helper of the class of the current one is dropped and the
  // current one stays; otherwise the given one (or none) replaces the current one, which is deleted.
  KivCPEvalHelperI* getEvalHelper() const { return evalHelper_.get(); }
  void setEvalHelper(KivCPEvalHelperI* helper);
  // The objective leaves the solver: the engine objective, its value and the default extractor's
  // objective are cleared.
  void removeObjective();
  // The converter of La models into engine objects, made with the solver.
  ZovLaCPConverter* getConverter() const { return converter_.get(); }
  // The allocator a worker's search-phase lists come from: the shared allocator of this solver's
  // parallel search.
  KivGenAlloc* getParallelSharedAllocator();

  // ---- parallel search (zovp/parallel) -------------------------------------------------------------
  // Whether the search without caller goal runs as a parallel search here.
  bool usesParallelSearch() const;
  ZovParallelStrategy* getParallelStrategy() const { return parallelStrategy_; }
  void setParallelStrategy(ZovParallelStrategy* strategy) { parallelStrategy_ = strategy; }
  // Destroys the strategy under the solver lock (its workers stopped and joined) and forgets it.
  void destroyParallelStrategy();
  // The allocator of what the threads of this solver's parallel searches share, made on demand.
  ZovParallelAllocator* getParallelAllocator();
  // Keeps a worker's exception (the one kept before is destroyed); null clears it.
  void keepDeferredException(ZovAnyDeferredException* holder);
  // The processors of parallel events of each kind (registered by the engine's receivers) and the
  // dispatch of an event to those of its kind; a worker sends its own events through its thread
  // ("Cannot send an event from the master" elsewhere).
  void registerEventProcessor(std::int64_t kind, ZovParallelEventProcessorI* processor) {
    eventProcessors_.add(kind, processor);
  }
  void dispatchToProcessors(ZovParallelEventI* event);
  void sendEvent(ZovParallelEventI* event);
  ZovEventProcessorTable& getEventProcessors() { return eventProcessors_; }
  // Raises the kept exception, if any, clearing it first.
  void takeDeferredException();
  bool hasDeferredException() const { return deferredException_ != nullptr; }
  // On a worker of a parallel search: hands the master's incumbent that waits for this worker to
  // the receiver; false when none waits or the solver is not a worker.
  bool notifyListener(ZovIncumbentReceiverI* receiver);
  // Takes over a copy of the master's La model (a worker of a parallel search), and of its
  // presolved model when it has one, which is converted without presolving again.
  void installModelCopy(const KivCPI& master);
  // Takes, after installModelCopy, the copies of the other solver's search phases in force: the
  // objects of its own La model at the same indexes, in the same order.
  void adoptPhaseList(const KivCPI& source);
  bool isSingleSolve() const { return solveMode_ != 0; }
  bool isInNestedSolve() const;
  // " ! ", the console message and a line end on the log stream.
  void printConsoleMessage(std::int32_t index) const;
  // The Java virtual machine of the program this solver serves, if any: the workers of its
  // parallel searches attach to it for their lifetime.
  void setJavaVM(ZovJavaVM* vm) { javaVM_ = vm; }
  ZovJavaVM* getJavaVM() const { return javaVM_; }
  // The determinism checker of the parallel searches, taken over (the one held before is freed).
  void setDeterminismChecker(ZovDeterminismChecker* checker);
  ZovDeterminismChecker* getDeterminismChecker() const { return determinismChecker_; }
  // The split of the search space into sub-problems for the workers (zovp/parallel/decomposition.h).
  KivCPSearchDecomposition* getSearchDecomposition() const { return searchDecomposition_.get(); }
  void destroyDeterminismChecker();
  // The snapshot of the workers of the last parallel search (zovp/parallel/parallel_stats.h).
  ZovMasterStatistics* masterStatistics_ = nullptr;

  // ---- state -----------------------------------------------------------------------------------
  std::int32_t getStage() const { return stage_; }
  void setStage(std::int32_t stage) { stage_ = stage; }
  std::int32_t getRawStatus() const { return status_; }
  bool isChangesSuspended() const { return changesSuspended_ != 0; }
  void setChangesSuspended(bool on) { changesSuspended_ = on ? 1 : 0; }
  bool isReextracting() const { return reextracting_ != 0; }
  void setReextracting(bool on) { reextracting_ = on ? 1 : 0; }
  bool hasModel() const { return getModel() != nullptr || stage_ != Empty; }
  // The mark that the model must be extracted again: stage 6 unless changes are suspended or
  // nothing is extracted.
  void markForReextraction();

  // ---- division, restart and log modes -------------------------------------------------------
  KivInt getStrictDivision() const { return strictDivision_; }
  void setStrictDivision(KivInt v) { strictDivision_ = v; }
  KivInt getFastRestartMode() const { return fastRestartMode_; }
  KivInt getSyncLogMode() const { return syncLogMode_; }
  // Refused with KivCP::WrongContext while a model is loaded (unless it is being re-extracted).
  void setFastRestartMode(KivInt mode);
  void setSyncLogMode(KivInt mode);
  void* getFileCompatibility() const { return fileCompatibility_; }
  // The multi-point search's state on the solve allocator; null again after each reset of it.
  void* getMultiPointState() const { return multiPointState_; }
  void setMultiPointState(void* state) { multiPointState_ = state; }
  // The evolutionary solver that runs the multi-point search now (null otherwise); the setter
  // saves the old value on the trail, so backtracking restores it. Null again after each reset of
  // the solve allocator, on which the evolutionary solver lives.
  KivKSREASolverI* getCurrentEASolver() const { return currentEASolver_; }
  // The translation context of the multi-point search's pool processors (kept for the solver's
  // life once made).
  void* getPoolTranslationContext() const { return poolTranslationContext_; }
  void setPoolTranslationContext(void* context) { poolTranslationContext_ = context; }
  void setCurrentEASolver(KivKSREASolverI* eaSolver);

  // ---- parameters ------------------------------------------------------------------------------
  ZovParamManager* getParameters() const { return parameters_; }
  // Visible parameters only: KivCP::Exception "Unknown parameter" otherwise.
  double getParameterValue(KivInt id) const;
  double getParameterDefault(KivInt id) const;
  // The validating change: unknown id, refusal during search, range.
  void setParameter(KivInt id, double value, bool internal);
  void setParameterValue(KivInt id, double value) { setParameter(id, value, false); }
  void setInternalParameterValue(KivInt id, double value) { setParameter(id, value, true); }
  // Stores without validation; the id must be defined.
  void restoreParameterValue(KivInt id, double value);
  // The engine level 0 to 3 of an inference-level parameter (Default read through
  // DefaultInferenceLevel; Basic 1, Medium 2, Extended 3, anything else 0).
  std::int32_t getInferenceLevel(KivInt id) const;
  KivInt getTemporalRelaxationLevel() const;
  bool testSearchConfiguration(KivInt mask) const;

  // ---- number conversion and tables ------------------------------------------------------------
  // The integer value of x: KivCP::IntegerOverflow beyond +-2^63, KivCP::NumIsNotInteger when not
  // integral or beyond +-(2^53-1).
  static KivInt toInteger(double x);
  const double* getLog2Table() const { return log2Table_; }
  void lock() { pthread_mutex_lock(&lock_); }
  void unlock() { pthread_mutex_unlock(&lock_); }

  // Test hook: the next creation of the engine mutex or of a solver lock fails.
  static void failNextLockCreation();

private:
  // The refiner readies the model as a search would before it copies it.
  friend class ZovConflictRefiner;
  struct EmptyFields {};
  KivCPI(KivEnvI* env, KivInt workerNumber, KivCPI* master, EmptyFields);
  void construct(ZovManagerI* manager);
  // Search control's steps (search_control.cpp).
  bool checkNoAbortRequested() const;
  void beginSearchActivity();
  void beginFreshActivity();
  void prepareTopSearch(const KivKSRGoalI* goal, const KivArrayI* phases);
  // The phases in force (the call's when it gave some, else the solver's own).
  const KivArrayI* getPhasesInForce() const;
  // Converts the phases in force when they are not those the model holds; a phase variable that
  // the engine does not hold yet makes the model extracted again.
  void refreshSearchPhases();
  void endSearchActivity();
  void endCurrentSearch(KivInt ending);
  void prepareSolve();
  void prepareSearch();
  void applyPendingChanges();
  void resetSearchCounters();
  void startSearchOn(ZovKSRGoalI* root, bool withObjectiveFilter);
  void setUserGoal(const KivKSRGoalI* goal);
  void copyObjectiveValue();
  void traceState(const char* text, bool withState = true) const;
  void resetSolveClock();
  void recordSearchStart();
  void attachSearchMonitors(ZovKSRSearchI* search);
  // With the search log: the failure-explanation monitor, for a single-worker depth-first search
  // of a model without scheduling objects, when failures are tagged or explanations were asked for.
  void attachInferenceExplanation(ZovKSRSearchI* search);
  const KivCPI* getOutputRoot() const;
  char* copyText(const std::string& text) const;
  // Extraction's steps (extraction.cpp).
  void presolveAndConvert(ZovLaModel* model, const PresolvedCopy* presolved = nullptr);
  void releasePresolvedModel();
  void resetLaModel();
  void resetSolver();
  void finishExtraction();
  void dumpModelDisplay(KivExtractableI* model) const;
  void releaseReplayRecord();
  void recordReplayValues();
  void releaseReplayObjective();

  ZovManagerI* manager_ = nullptr;
  bool ownsManager_ = false;
  ZovMeteredAllocatorList meteredAllocators_;
  ZovSolverHeap* extractionHeap_ = nullptr;
  ZovSolverHeap* solveHeap_ = nullptr;
  ZovSolverHeap* solveHeap2_ = nullptr;
  ZovSolverHeap* changeHeap_ = nullptr;
  std::int32_t stage_ = Empty;
  std::int32_t status_ = 0;
  std::int64_t solutionCount_ = 0;
  KivInt changesSuspended_ = 0;
  KivInt extracting_ = 0;
  KivInt presolving_ = 0;
  double timeLimit_;
  KivInt failLimit_;
  KivInt choicePointLimit_;
  KivInt branchLimit_;
  KivInt solutionLimit_;
  double objectiveLimit_;
  KivInt fastRestartMode_ = 0;
  KivInt logPeriod_ = -1;
  KivInt syncLogMode_ = 0;
  KivInt strictDivision_ = 1;
  KivInt reextracting_ = 0;
  KivInt noUserGoal_ = 1;
  KivInt tupleSetMode_ = 2;
  void* fileCompatibility_ = nullptr;
  void* multiPointState_ = nullptr;
  KivKSREASolverI* currentEASolver_ = nullptr;
  void* poolTranslationContext_ = nullptr;

  ZovParamManager* parameters_ = nullptr;
  ZovMessageManager* messages_ = nullptr;
  ZovPersistentAlloc* persistentAlloc_ = nullptr;
  ZovSolveAlloc* solveAlloc_ = nullptr;
  ZovSolveAlloc* solveAlloc2_ = nullptr;
  KivKSRSolverErrorReporter* errorReporter_ = nullptr;
  ZovFilterLevelTable filterLevels_;
  const ZovKSRObjective* objective_ = nullptr;
  ZovKSRObjectiveValue objectiveValue_;
  // The engine's allocator interface over the solve allocator.
  class SolveAllocator final : public ZovAllocator {
  public:
    explicit SolveAllocator(KivCPI* solver) : solver_(solver) {}
    void* allocate(std::uint64_t bytes) override { return solver_->getSolveAlloc()->alloc(bytes); }
    void free(void* block, std::uint64_t bytes) override { solver_->getSolveAlloc()->free(block, bytes); }

  private:
    KivCPI* solver_;
  };
  SolveAllocator solveAllocator_{this};
  // The LP relaxation's environment; closed by the holder's destructor.
  struct SorvoEnvironmentHolder {
    SVOENV environment = nullptr;
    SorvoEnvironmentHolder() = default;
    SorvoEnvironmentHolder(const SorvoEnvironmentHolder&) = delete;
    SorvoEnvironmentHolder& operator=(const SorvoEnvironmentHolder&) = delete;
    ~SorvoEnvironmentHolder();
  };
  SorvoEnvironmentHolder sorvoEnvironment_;
  struct LpOwner {
    void (*end)(void* owner);
    void* owner;
  };
  std::vector<LpOwner> lpOwners_;
  ZovsLinearizerI* linearizer_ = nullptr;

  KivCPI* master_;
  KivInt workerNumber_;
  KivCPI* boundHolder_ = nullptr;
  KivInt parallelWorkerCount_ = 0;
  bool parallelAutomatic_ = false;
  std::unique_ptr<ZovAdoptedModel> adoptedModel_;
  KivInt machineCores_ = 1;
  KivGenAlloc* searchPhaseAlloc_ = nullptr;
  KivArrayI* searchPhases_ = nullptr;
  KivArrayI* searchPhasesAlt_ = nullptr;
  ZovLaPtrArray phaseList_;
  // The phases phaseList_ was converted from, in order.
  std::vector<const void*> convertedPhases_;
  KivSolutionRestoreGoalI* solutionRestoreGoal_ = nullptr;
  std::unique_ptr<ZovPersistentAlloc> parallelSharedAlloc_;
  ZovSolverPart<KivCPSearchPhaseExtractor> phaseExtractor_;
  ZovSolverPart<KivCPSearchPhasePreparer> phasePreparer_;
  ZovSolverPart<ZovConflictRefiner> conflictRefiner_;
  ZovSolverPart<ZovInferenceExplanationMonitor> inferenceExplanation_;
  ZovSolverPart<ZovDefaultSearch> defaultSearch_;
  std::unique_ptr<ZovInfoManager> information_;
  std::unique_ptr<ZovSolverSearchLogI> searchLog_;
  std::unique_ptr<ZovPropagationTraceI> propagationTrace_;
  std::uint64_t startMemoryUsage_ = 0;
  double startLogSearchSpace_ = 0;
  std::int64_t startNonFixedCount_ = 0;
  KivInt profilerState_ = 0;
  ZovSolverPart<ZovEvalList> evalList_;
  KivKSRSolverExtractorManagerI* extractorManager_ = nullptr;
  ZovSolverPart<KivCPEvalHelperI> evalHelper_;
  std::unique_ptr<KivLaExtractorI> laExtractor_;
  std::unique_ptr<ZovLaCPConverter> converter_;
  ZovSolverPart<KivCPSearchDecomposition> searchDecomposition_;

  // Search control.
  KivInt searchState_ = 0;
  KivInt ending_ = 0;
  KivInt replaying_ = 0;
  KivInt restoring_ = 0;
  KivInt solveMode_ = 0;
  // The search started is an enumeration: all solutions of a model without objective.
  bool enumerating_ = false;
  KivInt propagateMode_ = 0;
  KivInt replayState_ = 0;
  KivInt extractDepth_ = 0;
  KivInt failedExtractionCount_ = 0;
  KivInt extractedConstraintCount_ = 0;
  KivInt presolveInfeasible_ = 0;
  // Whether presolve left the La model as it was (-1 not known yet).
  KivInt presolveKeptModel_ = -1;
  KivInt beforeSearchDone_ = 0;
  // A search begun after the time limit was spent whose load time-out report is not written yet.
  bool loadTimeoutPending_ = false;
  // The lower bound of the objective's first criterion known to this solver and its workers.
  double lowBound_ = -std::numeric_limits<double>::infinity();
  const KivKSRGoalI* userGoal_ = nullptr;
  KivExtractableI* propagateTarget_ = nullptr;
  KivCPSolverLimitI* activeLimit_ = nullptr;
  KivCPSearchHooksI* hooks_ = nullptr;
  KivCPExternalStopI* externalStop_ = nullptr;
  ZovKSRGoalI* getGoal_ = nullptr;
  const KivSolution* pendingRestore_ = nullptr;
  // The change queue.
  ZovKSRChange* pendingHead_ = nullptr;
  ZovKSRChange* pendingLast_ = nullptr;
  // The La model (owned), its presolved copy (owned) and the presolve counters.
  ZovLaModel* laModel_ = nullptr;
  ZovLaModel* presolvedModel_ = nullptr;
  std::unique_ptr<ZovLaPresolveStatistics> presolveResults_;
  // The recorded solution of the replay: the engine values of the decision variables.
  std::vector<ZovKSRIntVarI*> decisionIntVars_;
  // The float variables of the converted model, handed to the default search.
  std::vector<ZovKSRFloatExpI*> decisionFloatVars_;
  std::vector<std::int64_t> replayValues_;
  // The intervals of the recorded solution, by registry index: {status bits, start, end}.
  std::vector<std::int64_t> replayIntervals_;
  // The objective value of the recorded solution (empty when it was not fixed), and the bounds of
  // its criteria then: a float criterion is fixed within its precision, and a replay that
  // propagates in another order encloses the same value in bounds a rounding apart.
  ZovKSRObjectiveValue replayObjective_;
  ZovKSRObjectiveValue replayObjectiveLow_, replayObjectiveHigh_;

  pthread_mutex_t lock_;
  bool lockMade_ = false;
  ZovSolverClock solverClock_, solveClock_, extractionClock_, auxClock_;
  KivInt activityDepth_ = 0;
  std::int32_t savedRounding_ = 1;
  KivCPProfilerI* ownProfiler_ = nullptr;
  KivCPProfilerI* profiler_ = nullptr;
  KivCPSearchCallbackI* searchCallback_ = nullptr;
  KivCPSchedulingSearchCallbackI* schedulingCallback_ = nullptr;
  bool inSchedulingCallback_ = false;
  std::unique_ptr<KivCPSchedulingSearchExtensionI> schedulingExtension_;
  double callbackPeriod_ = 0;
  double lastCallbackTime_ = 0;
  KivCPOwnedObjectI* ownedObjects_ = nullptr;
  ZovKSRErrorReporter* previousReporter_ = nullptr;
  double log2Table_[513];
  ZovFastAllocator fastAllocator_;
  ZovParallelStrategy* parallelStrategy_ = nullptr;
  ZovParallelAllocator* parallelAllocator_ = nullptr;
  ZovAnyDeferredException* deferredException_ = nullptr;
  ZovJavaVM* javaVM_ = nullptr;
  ZovDeterminismChecker* determinismChecker_ = nullptr;
  ZovEventProcessorTable eventProcessors_;
  void releaseParallelSearch();
};
