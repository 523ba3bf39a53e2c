// The engine manager: memory, trail, failure, search state and statistics of one CP engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <unordered_set>
#include <vector>

#include "kiv/env.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/error_reporter.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/propagation_queue.h"
#include "zovp/kernel/solver_link.h"
#include "zovp/kernel/word_stack.h"

class KivCP;
class KivCPI;
class ZovFilterLevelTable;
class ZovKSRConstraintI;
struct ZovDecisionRecord;
class ZovKSRDemonI;
class ZovKSRExprI;
class ZovKSRGoalI;
class ZovKSRSearchI;
class ZovKSRSearchLimitI;
class ZovKSRHashTable;
class ZovQueueMonitorI;
class ZovKSRFloatExpI;
class ZovRecomputeExprI;
class ZovKSRIntVarI;
class ZovCallbackManager;
class ZovKSRRandomI;
class ZovIntVarDomainFactoryI;
namespace ZovBits {
class StoreI;
}

// Told when engine variables and float expressions are created.
class ZovCreationListenerI {
public:
  virtual ~ZovCreationListenerI();
  virtual void onIntVarCreated(ZovKSRIntVarI* var);
  virtual void onFloatExpCreated(ZovKSRFloatExpI* expr);
  ZovCreationListenerI* next = nullptr;
};

// Object whose release hook runs at teardown and reset.
class ZovEndOfLifeI {
public:
  virtual ~ZovEndOfLifeI();
  virtual void release() = 0;
  ZovEndOfLifeI* next = nullptr;
};

// The worker-thread slot: each worker of the parallel search stores itself here when it starts.
void ZovSetWorkerThread(void* worker);
void* ZovGetWorkerThread();

// Catalog index: the records (function code, id) are sorted by code then id, and position c of the
// 140-entry index is where the records of code c (0 to 138) begin; position 139 is the end.
struct ZovCatalogRecordKey {
  std::int32_t code;
  std::uint64_t id;
};
inline constexpr int ZovCatalogIndexSize = 140;
void ZovBuildCatalogIndex(ZovCatalogRecordKey** records, std::int64_t count, std::int64_t* index);

// Rounding mode codes: to nearest 1, upward 2, downward 3, toward zero 0.
int ZovGetFpuRoundingMode();
void ZovSetFpuRoundingMode(int code);
// Largest integer whose square does not exceed the engine's largest integer.
std::int64_t ZovSquareBound();

class ZovManagerI {
public:
  // Abort kinds read after a top-level search.
  enum AbortKind : std::int32_t {
    AbortNone = 0,
    Exhausted = 1,
    LimitReached = 2,
    FailTargetPending = 3,
    StopRequested = 5,
    Idle = 7
  };

  explicit ZovManagerI(KivCPI* solver = nullptr, ZovKernelSolverI* link = nullptr);
  ZovManagerI(const ZovManagerI&) = delete;
  ZovManagerI& operator=(const ZovManagerI&) = delete;
  ~ZovManagerI();
  void reset();

private:
  // Sets every field to its empty value; the public constructor builds the heaps after it, so
  // that the destructor releases whatever was built when a later step throws.
  struct EmptyFields {};
  ZovManagerI(KivCPI* solver, ZovKernelSolverI* link, EmptyFields);

public:
  // --- memory
  ZovSolverHeap* getHeapI() const { return solverHeap_; }
  ZovSolverHeap* getSearchHeap() const { return searchHeap_; }
  ZovSolverHeap* getReversibleHeap() const { return reversibleHeap_; }
  ZovSolverHeap* getGeneralHeap() const { return generalHeap_; }
  ZovFastAllocator& getFastAllocator() { return fastAllocator_; }
  ZovKSRSizeAllocatorI* getGeneralSizeAllocator() const { return generalSizes_; }
  ZovKSRSizeAllocatorI* getReversibleSizeAllocator() const { return reversibleSizes_; }
  ZovReversibleAlloc* getGeneralAllocator() const { return generalAllocator_; }
  void* alloc(std::uint64_t bytes) { return solverHeap_->allocate(bytes); }
  template <class T, class... Args>
  T* make(Args&&... args) {
    return new (alloc(sizeof(T))) T(static_cast<Args&&>(args)...);
  }
  // Replaces the general size allocator by a fresh one on a reset general heap.
  void renewGeneralSizeAllocator();

  // --- trail
  ZovTrail* getTrail() const { return trail_; }
  ZovTrail* getDomainTrail() const { return domainTrail_; }
  ZovTrail* getUndoStack() const { return undoStack_; }
  void saveValue(void* address) { trail_->save(address); }
  void saveIfStampChanged(void* address, std::uint64_t* stamp) {
    if (*stamp != saveStamp_) {
      *stamp = saveStamp_;
      trail_->save(address);
    }
  }
  // Records the word and then stores the new value.
  template <class T>
  void setReversible(T& field, T value) {
    static_assert(sizeof(T) == 8, "reversible data are whole words");
    trail_->save(&field);
    field = value;
  }
  std::uint64_t getStamp() const { return saveStamp_; }
  std::uint64_t getFailStamp() const { return failStamp_; }
  void addWork(double w) { work_ += w; }
  double getWork() const { return work_; }

  // --- error reporting
  ZovKSRErrorReporter* getErrorReporter() const { return errorReporter_; }
  void setErrorReporter(ZovKSRErrorReporter* reporter) { setReversible(errorReporter_, reporter); }

  // --- constraints
  void add(ZovKSRConstraintI* constraint, void* modelConstraint = nullptr);
  void addUncounted(ZovKSRConstraintI* constraint);
  void remove(ZovKSRConstraintI* constraint);
  // Whether the constraint was added again while it was added: one engine constraint may stand for
  // two members of the model (equal comparisons are made once) or for a member and a condition that
  // another one posts, and the removal of one of them does not remove it for the other.
  bool isAddedMoreThanOnce(const ZovKSRConstraintI* constraint) const { return addedAgain_.count(constraint) != 0; }
  bool leaveEditMode();
  void enterEditMode();
  bool isInEditMode() const { return editMode_ != 0; }
  // Propagates, at the level below the next top-level search, the events of changes made in edit
  // mode (bounds tightened between two searches), so that undoing that search keeps their
  // consequences. A failure marks the root as failed: every later top-level search fails at its
  // first propagation, until the mark is undone with the state that holds it or the manager is reset.
  void propagateRootEdits();
  bool isRootFailed() const { return rootFailed_ != 0; }
  ZovPropagationQueue* getQueue() const { return queue_; }
  void countPropagation();
  void deactivateDemon(ZovKSRDemonI* demon);
  ZovKSRConstraintI* getTrueConstraint();
  // The shared integer constants 0 and 1, made reversibly on first use.
  ZovKSRIntVarI* getNullIntConst() { return sharedIntConst(0); }
  ZovKSRIntVarI* getOneIntConst() { return sharedIntConst(1); }
  // The shared float constant 0, made reversibly on first use (float_linear.cpp).
  ZovKSRFloatExpI* getFloatZero();
  ZovKSRConstraintI* getFirstPending(int priority) const { return pendingHeads_[priority]; }
  ZovQueueMonitorI* getPropagationListener() const { return listener_; }
  void setPropagationListener(ZovQueueMonitorI* listener) { setReversible(listener_, listener); }
  // Installs the monitor for good (not undone by backtracking): the solver's propagation trace.
  void setQueueMonitor(ZovQueueMonitorI* monitor) { listener_ = monitor; }
  void setFreezableOptimisation(bool on) { freezableOptim_ = on ? 1 : 0; }

  // --- failure
  [[noreturn]] void fail(ZovKSRGoalI* goal = nullptr);
  [[noreturn]] void failUncounted(void* target);
  // After a reversible goal ran as an ordinary goal: jumps when a solve runs, else throws.
  [[noreturn]] void failAfterReversibleGoal();
  // Periodic propagation-limit check of the queue.
  [[noreturn]] void failOnPropagationLimit();
  void failCountDown() { fails_.fetch_sub(1, std::memory_order_relaxed); }
  void clearPropagationLimitFlag() { propagationLimitFlag_ = 0; }
  std::int64_t getPropagationLimitFlag() const { return propagationLimitFlag_; }
  void* getFailTarget() const { return failTarget_; }
  // Runs work at the running search's current node so that a failure of that search unwinds
  // work's frames (their destructors run) before it jumps to the search's landing: for work whose
  // locals own memory, such as the preparation of a search. Searches that work starts itself still
  // fail by their own jumps. Answers what work answers.
  template <class Work>
  auto runUnwinding(Work&& work) -> decltype(work());
  // The manager's random generator (seed 0; its sequence runs on across resets).
  ZovKSRRandomI* getRandom() const { return random_; }
  // Firing state and revert log of the engine callback lists.
  ZovCallbackManager& getCallbackManager() const { return *callbackManager_; }
  // Store maker of the domain variables, and the domain width from which a tree store is used.
  ZovIntVarDomainFactoryI* getDomainFactory() const { return domainFactory_; }
  void setDomainFactory(ZovIntVarDomainFactoryI* factory) { domainFactory_ = factory; }
  // The store of the shared bit-tree domains, made on first use.
  ZovBits::StoreI* getBitStore();
  std::int64_t getCompressionThreshold() const { return compressionThreshold_; }
  void setCompressionThreshold(std::int64_t width) { compressionThreshold_ = width; }
  // Counted-variable hook of the search-space statistics: the solver object assigns indexes.
  void bumpRevCounter() { variableCountUp(); }
  void setFailTarget(void* target) { failTarget_ = target; }

  // --- abort
  void requestStop();
  void abortSearch();
  void setAbortKind(std::int32_t kind) { abortKind_.store(kind, std::memory_order_relaxed); }
  void clearAbort();
  bool isAborting() const { return abortFlag_.load(std::memory_order_relaxed) != 0; }
  std::int32_t getAbortKind() const { return abortKind_.load(std::memory_order_relaxed); }
  void setAbortFlag(bool on) { abortFlag_.store(on ? 1 : 0, std::memory_order_relaxed); }

  // --- counters
  std::int64_t getNumberOfFails() const { return fails_.load(std::memory_order_relaxed); }
  std::int64_t getNumberOfBranches() const { return branches_.load(std::memory_order_relaxed); }
  std::int64_t getNumberOfChoicePoints() const { return choicePoints_.load(std::memory_order_relaxed); }
  std::int64_t getNumberOfPropagations() const { return propagations_; }
  std::int64_t getNumberOfGoals() const { return goals_; }
  std::int64_t getNumberOfConstraints() const { return constraintCount_.getValue(); }
  std::int64_t getNumberOfVariables() const { return variableCount_.getValue(); }
  void resetCounters();
  // The counters as a whole: a search that goes on with the work of an ended one carries them over
  // the reset of its start.
  struct Counters {
    std::int64_t fails, propagations, branches, goals, choicePoints;
  };
  Counters getCounters() const;
  void setCounters(const Counters& counters);
  void addBranch() { branches_.fetch_add(1, std::memory_order_relaxed); }
  void removeBranch() { branches_.fetch_sub(1, std::memory_order_relaxed); }
  void removeChoicePoint() { choicePoints_.fetch_sub(1, std::memory_order_relaxed); }
  void variableCountUp() { variableCount_.setValue(this, variableCount_.getValue() + 1); }
  void variableCountDown() { variableCount_.setValue(this, variableCount_.getValue() - 1); }
  void constraintCountUp() { constraintCount_.setValue(this, constraintCount_.getValue() + 1); }
  void addCreationListener(ZovCreationListenerI* listener);
  void notifyCreated(ZovKSRIntVarI* var);
  void notifyCreated(ZovKSRFloatExpI* expr);
  void addEndOfLife(ZovEndOfLifeI* object);

  // --- settings
  void setPrecision(double p);
  double getPrecision() const { return precision_; }
  double getPropagationStep() const { return propagationStep_; }
  int getFloatDisplayMode() const { return floatDisplayMode_; }
  void setFloatDisplayMode(int mode) { floatDisplayMode_ = mode; }
  std::int64_t getPackApproximationSize() const { return packApproximationSize_; }
  void setPackApproximationSize(std::int64_t size) { setReversible(packApproximationSize_, size); }
  bool isStrongInferenceAllowed() const { return strongInference_ != 0; }
  void setStrongInference(bool on);
  bool isDirectedRounding() const { return directedRounding_ != 0; }
  void setDirectedRounding(bool on);
  // Sum mode: long sums become a variable tied by a sum constraint instead of computed expressions.
  bool isSumMode() const { return sumMode_ != 0; }
  void setSumMode(bool on) {
    std::int64_t v = on ? 1 : 0;
    if (sumMode_ != v) setReversible(sumMode_, v);
  }
  KivCPI* getSolver() const { return solver_; }
  // What the kernel asks of the solver object (null without one).
  ZovKernelSolverI* getKernelSolver() const { return kernelSolver_; }
  // The solver object's link, the object and its kernel interface: set by a solver made for this
  // manager, cleared when it ends.
  void setSolver(KivCPI* solver, ZovKernelSolverI* link) {
    solver_ = solver;
    kernelSolver_ = link;
  }
  // The record of the last branching decision that a solver's search keeps (null without solver);
  // reset at every choice point the engine opens.
  ZovDecisionRecord* getDecisionRecord() const { return decisionRecord_; }
  void setDecisionRecord(ZovDecisionRecord* record) { decisionRecord_ = record; }
  // The solver's table of filter levels per constraint kind; null without solver.
  const ZovFilterLevelTable* getFilterLevelTable() const;
  KivEnvI* getOwnEnv() const { return ownEnv_.getImpl(); }
  std::ostream& out() const;
  void setOut(std::ostream* os) { out_ = os; }
  void display(std::ostream& os) const;

  // --- scratch arrays and shared tables
  std::int64_t* lockGlobalArray(std::int64_t n);
  void unlockGlobalArray();
  bool isGlobalArrayLocked() const { return globalArrayLock_.getValue() != 0; }
  void releaseGlobalArrayLock() { globalArrayLock_.setValue(this, 0); }
  std::int64_t* getPooledArray(std::int64_t n);
  void releasePooledArray(std::int64_t* words);
  // Shared copy of [len, elements]: the result points at the first element; null for length 0.
  const std::int64_t* internIntArray(std::int64_t len, const std::int64_t* elements);
  ZovKSRHashTable* getExprTable() const { return exprTable_; }
  // Work stack of the invalidation of lazy expressions (kept, so that it allocates only to grow).
  std::vector<ZovRecomputeExprI*>& getInvalidationStack() { return invalidationStack_; }
  ZovKSRConstraintTable* getConstraintTable() const { return constraintTable_; }

  // --- search (search.cpp)
  ZovKSRSearchI* startNewSearch(ZovKSRGoalI* goal);
  bool solve(ZovKSRGoalI* goal, bool restore);
  // The goal stack's push and pop, inline: the engine loop runs them at every goal.
  void pushGoal(ZovKSRGoalI* goal);
  ZovKSRGoalI* popGoal();
  void addPendingGoal(ZovKSRGoalI* goal);
  void addReversibleGoal(ZovKSRGoalI* goal);
  void pushReversibleGoal(ZovKSRGoalI* goal);
  void pushState(void* value = nullptr);
  void* popState();
  void cleanGoals();
  ZovKSRSearchI* getCurrentSearch() const { return currentSearch_; }
  ZovKSRGoalI* getFailGoal() const { return failGoal_; }
  ZovKSRSearchLimitI* getTopLimit() const { return topLimit_; }
  void setTopLimit(ZovKSRSearchLimitI* limit) { topLimit_ = limit; }
  std::int64_t getSolveDepth() const { return solveDepth_; }
  std::int64_t getSearchNesting() const { return searchNesting_; }
  std::int64_t getSearchDepth() const { return searchDepth_; }
  std::int64_t getSearchLeftDepth() const { return searchLeftDepth_; }
  std::int64_t getStateDepth() const { return stateDepth_; }
  std::int64_t getCurrentDirection() const { return currentDirection_; }

  // --- registries of the linking and reified constraints
  static constexpr int RegistryArrays = 14;
  static constexpr int RegistryPointers = 5;
  ZovDoublingArray& getRegistryArray(int i) { return registryArrays_[i]; }
  void*& getRegistryPointer(int i) { return registryPointers_[i]; }
  // The shared batch constraint of a registry slot, made, recorded (trailed) and added on first need.
  template <class Batch>
  Batch* sharedBatch(int slot) {
    void*& pointer = registryPointers_[slot];
    if (!pointer) {
      Batch* made = make<Batch>(this);
      saveValue(&pointer);
      pointer = made;
      add(made);
    }
    return static_cast<Batch*>(pointer);
  }

private:
  friend class ZovKSRSearchI;
  friend class ZovKSROrI;
  friend class ZovKSRSearchLimitI;
  struct PooledNode;
  struct DirectionNode {
    std::int64_t direction;
    DirectionNode* next;
  };
  // Choice-point frames (search.cpp).
  void pushFrame(std::uint64_t w0, ZovKSRGoalI* first, ZovKSRGoalI* second, std::uint64_t w7, bool counted);
  struct Frame {
    std::uint64_t w[10];
  };
  Frame popFrameWords();
  void restoreFrame(const Frame& frame);
  bool popFrameForSearch(ZovKSRGoalI** first, ZovKSRGoalI** second, void** label);
  void* popFrameUnwinding(ZovKSRGoalI** first);
  void unwindToRoot();
  void pushDirection(std::int64_t direction);
  void runReversibleGoal(ZovKSRGoalI* goal);
  [[noreturn]] void failJump();
  // The manager's parts that make variables, defined with the variables (manager_vars.cpp): the
  // shared integer constants, and the domain stores the environment asks for (null: the default).
  ZovKSRIntVarI* sharedIntConst(int value);
  static ZovIntVarDomainFactoryI* environmentDomainFactory();
  void buildPerModelState();
  void releaseHeaps();
  void buildSizeAllocators();

  int floatDisplayMode_;
  double precision_;
  double propagationStep_;
  KivCPI* solver_;
  ZovKernelSolverI* kernelSolver_;
  ZovDecisionRecord* decisionRecord_ = nullptr;
  std::int64_t ownsEnvironment_;
  KivEnv ownEnv_;
  std::int64_t constantOne_;
  std::ostream* out_;
  std::uint64_t saveStamp_;
  std::uint64_t failStamp_;
  ZovPropagationQueue* queue_;
  ZovTrail* undoStack_;
  ZovKSRSizeAllocatorI* generalSizes_;
  ZovRevCell variableCount_;
  ZovRevCell constraintCount_;
  std::int64_t globalArrayCapacity_;
  std::int64_t* globalArray_;
  PooledNode* pooledArrays_;
  ZovRevCell globalArrayLock_;
  void* sharedConstants_[6];
  ZovKSRHashTable* spareTable_;
  ZovKSRHashTable* intArrayTable_;
  ZovKSRErrorReporter* errorReporter_;
  ZovEndOfLifeI* endOfLife_;
  ZovKSRConstraintI* pendingHeads_[5];
  ZovKSRConstraintI* pendingTails_[5];
  std::int64_t propagationLimitFlag_;
  ZovCreationListenerI* creationListeners_;
  double work_;
  ZovKSRSizeAllocatorI* reversibleSizes_;
  ZovQueueMonitorI* listener_;
  ZovSolverHeap* goalStack_;
  std::uint64_t goalMark_;
  std::int64_t editMode_;
  std::int64_t rootFailed_;
  std::int64_t freezableOptim_;
  std::atomic<std::int64_t> fails_;
  std::int64_t propagations_;
  std::atomic<std::int64_t> branches_;
  std::int64_t goals_;
  ZovSolverHeap* reversibleHeap_;
  ZovSolverHeap* generalHeap_;
  std::vector<ZovKSRGoalI*> pendingGoals_;
  // The constraints added while they were added already, until the manager is reset.
  std::unordered_set<const ZovKSRConstraintI*> addedAgain_;
  ZovSolverHeap* solverHeap_;
  std::int64_t searchNesting_;
  void* failTarget_;
  ZovKSRSearchLimitI* topLimit_;
  DirectionNode* directions_;
  std::int64_t currentDirection_;
  ZovWordStack* cpStack_;
  std::int64_t frames_;
  std::atomic<std::int64_t> choicePoints_;
  ZovTrail* domainTrail_;
  ZovKSRSearchI* currentSearch_;
  ZovKSRSearchI* runningSearch_;
  // The search whose failures are raised as ZovKSRFailException (runUnwinding), or none.
  ZovKSRSearchI* unwindingSearch_ = nullptr;
  std::int64_t searchDepth_;
  std::int64_t searchLeftDepth_;
  ZovSolverHeap* searchHeap_;
  ZovKSRGoalI* failGoal_;
  std::atomic<std::int64_t> abortFlag_;
  std::atomic<std::int32_t> abortKind_;
  std::int64_t solveDepth_;
  std::int64_t stateDepth_;
  ZovKSRSearchI* topSearch_;
  ZovTrail* trail_;
  ZovKSRRandomI* random_;
  std::int64_t packApproximationSize_;
  ZovReversibleAlloc* generalAllocator_;
  std::int64_t strongInference_;
  std::int64_t directedRounding_;
  ZovFastAllocator fastAllocator_;
  ZovKSRHashTable* exprTable_;
  ZovKSRConstraintTable* constraintTable_;
  void* tableBlock_;
  ZovDoublingArray registryArrays_[RegistryArrays];
  void* registryPointers_[RegistryPointers];
  std::vector<std::uint64_t> commitBuffer_;
  std::vector<ZovRecomputeExprI*> invalidationStack_;
  ZovSolverHeap::Mode heapMode_;
  ZovCallbackManager* callbackManager_ = nullptr;
  ZovIntVarDomainFactoryI* domainFactory_ = nullptr;
  ZovBits::StoreI* bitStore_ = nullptr;
  std::int64_t compressionThreshold_ = 300000;
  std::int64_t sumMode_ = 0;
};

// An entry is the previous top index and the goal, written above the mark: entries a choice point
// may return to are never overwritten.
inline void ZovManagerI::pushGoal(ZovKSRGoalI* goal) {
  const std::uint64_t previous = goalStack_->getIndex();
  goalStack_->setIndex(goalMark_);
  goalStack_->reserve(2);
  goalStack_->put(previous);
  goalStack_->put(reinterpret_cast<std::uintptr_t>(goal));
  goalMark_ = goalStack_->getIndex();
}

inline ZovKSRGoalI* ZovManagerI::popGoal() {
  if (goalStack_->getIndex() == goalMark_) goalMark_ -= 2;
  const std::uint64_t* cursor = goalStack_->getCursor();
  auto* goal = reinterpret_cast<ZovKSRGoalI*>(static_cast<std::uintptr_t>(cursor[-1]));
  goalStack_->setIndex(cursor[-2]);
  return goal;
}

inline ZovRevCell ZovRevCell::make(ZovManagerI* manager, std::int64_t v) {
  return ZovRevCell{static_cast<std::uint64_t>(v), manager->getStamp()};
}

inline void ZovRevCell::setValue(ZovManagerI* manager, std::int64_t v) {
  if (static_cast<std::uint64_t>(v) == value) return;
  manager->saveIfStampChanged(&value, &stamp);
  value = static_cast<std::uint64_t>(v);
}

// Handle of a manager: every operation first checks that the handle is set.
class ZovManager {
public:
  ZovManager(ZovManagerI* impl = nullptr) : impl_(impl) {}
  ZovManagerI* getImpl() const { return impl_; }
  void add(ZovKSRConstraintI* constraint) const { check("ZovManager::add")->add(constraint); }
  void remove(ZovKSRConstraintI* constraint) const { check("ZovManager::remove")->remove(constraint); }
  [[noreturn]] void fail(ZovKSRGoalI* goal = nullptr) const { check("")->fail(goal); }
  void freeze() const { check("")->getQueue()->freeze(); }
  void unfreeze() const { check("")->getQueue()->unfreeze(); }
  ZovKSRErrorReporter* getErrorReporter() const { return check("ZovManager::getErrorReporter")->getErrorReporter(); }
  std::uint64_t getFailStamp() const { return check("ZovManager::getFailStamp")->getFailStamp(); }
  std::uint64_t getStamp() const { return check("ZovManager::getStamp")->getStamp(); }
  ZovSolverHeap* getHeap() const { return check("ZovManager::getHeap")->getHeapI(); }
  ZovReversibleAlloc* getGeneralAllocator() const {
    return check("ZovManager::getGeneralAllocator")->getGeneralAllocator();
  }
  std::int64_t getNumberOfBranches() const { return check("getNumberOfBranches")->getNumberOfBranches(); }
  std::int64_t getNumberOfChoicePoints() const { return check("getNumberOfChoicePoints")->getNumberOfChoicePoints(); }
  std::int64_t getNumberOfFails() const { return check("getNumberOfFails")->getNumberOfFails(); }
  std::int64_t getPackApproximationSize() const {
    return check("getPackApproximationSize")->getPackApproximationSize();
  }
  std::int64_t getSearchLeftDepth() const { return check("getSearchLeftDepth")->getSearchLeftDepth(); }
  std::int64_t getSolveDepth() const { return check("getSolveDepth")->getSolveDepth(); }
  bool isInEditMode() const { return check("isInEditMode")->isInEditMode(); }
  KivCPI* getSolverI() const { return check("getSolverI")->getSolver(); }
  // The solver object owning the manager as a handle (empty without one).
  KivCP getCP() const;
  std::int64_t* lockIntArray(std::int64_t n) const { return check("ZovManager::lockIntArray")->lockGlobalArray(n); }
  void unlockArray() const { check("ZovManager::unlockArray")->unlockGlobalArray(); }
  ZovKSRSearchI* newSearch(ZovKSRGoalI* goal) const { return check("ZovManager::newSearch")->startNewSearch(goal); }
  std::ostream& out() const { return check("ZovManager::out")->out(); }
  void saveValue(void* address) const { check("ZovManager::saveValue")->saveValue(address); }
  bool solve(ZovKSRGoalI* goal, bool restore) const { return impl_->solve(goal, restore); }
  ZovKSRIntVarI* getNullIntConst() const { return check("ZovManager::getNullIntConst")->getNullIntConst(); }
  ZovKSRIntVarI* getOneIntConst() const { return check("ZovManager::getOneIntConst")->getOneIntConst(); }

private:
  ZovManagerI* check(const char* method) const {
    if (!impl_) ZovKSRReportEmptyHandle(39, "empty manager", method);
    return impl_;
  }
  ZovManagerI* impl_;
};

template <class Work>
auto ZovManagerI::runUnwinding(Work&& work) -> decltype(work()) {
  struct Scope {
    ZovKSRSearchI*& field;
    ZovKSRSearchI* outer;
    ~Scope() { field = outer; }
  };
  {
    Scope scope{unwindingSearch_, unwindingSearch_};
    unwindingSearch_ = runningSearch_;
    try {
      return work();
    } catch (const ZovKSRFailException&) {
    }
  }
  // The frames of work are gone: the failure goes on as every failure of the search does.
  failJump();
}
