/*
 * Owns the life cycle of a constraint solving engine: it builds the heaps, trails, propagation
 * queue and scratch storage, resets them for another model and releases them in dependency order.
 * While edit mode is on, added constraints wait in five lists by priority; leaving it prepares
 * them all, then executes them list by list. Later additions are prepared at once and then
 * executed or queued. A failure leaves by a long jump to the running search's landing or, when
 * there is none to go to, by an exception after the queue is reset. Scratch arrays are lent from a
 * growing list and also serve to build interned integer arrays.
 */
#include "zovp/kernel/manager.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#include <xmmintrin.h>
#endif

#include "kiv/exception.h"
#include "zovp/kernel/bit_tree.h"
#include "zovp/kernel/callback_list.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/int_expr.h"
#include "zovp/kernel/kernel_tables.h"
#include "zovp/kernel/queue_monitor.h"
#include "zovp/kernel/search.h"

ZovCreationListenerI::~ZovCreationListenerI() = default;
void ZovCreationListenerI::onIntVarCreated(ZovKSRIntVarI*) {}
void ZovCreationListenerI::onFloatExpCreated(ZovKSRFloatExpI*) {}
ZovEndOfLifeI::~ZovEndOfLifeI() = default;

int ZovGetFpuRoundingMode() {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
  // Doubles are computed by the SSE unit, whose control register fesetround keeps in step with the
  // x87 one: reading it is one instruction, where fegetround reads and merges both.
  static constexpr int modes[4] = {1, 3, 2, 0};
  // The two mode bits read 0 for nearest, 1 for down, 2 for up and 3 for toward zero. The table
  // turns them into the codes 1, 3, 2 and 0, the same ones the fegetround branch gives.
  return modes[(_mm_getcsr() >> 13) & 3];
#else
  switch (std::fegetround()) {
    case FE_TONEAREST:
      return 1;
    case FE_UPWARD:
      return 2;
    case FE_DOWNWARD:
      return 3;
    default:
      return 0;
  }
#endif
}

void ZovSetFpuRoundingMode(int code) {
  static const int modes[4] = {-1, FE_TONEAREST, FE_UPWARD, FE_DOWNWARD};
  // Other codes leave the current mode alone, including the 0 that the getter returns for rounding
  // toward zero.
  if (code >= 1 && code <= 3) std::fesetround(modes[code]);
}

std::int64_t ZovSquareBound() {
  // Computed on the first call and then reused. A maximum of 99 would give 9, as 10 squared is
  // already 100.
  static const std::int64_t bound = static_cast<std::int64_t>(std::floor(std::sqrt(static_cast<double>(ZovIntMax))));
  return bound;
}

namespace {
// Each thread has its own pointer, null until that thread sets it.
thread_local void* workerThread = nullptr;
}

void ZovSetWorkerThread(void* worker) { workerThread = worker; }
void* ZovGetWorkerThread() { return workerThread; }

// Sorts the records by code, then id, and fills index so that index[c] is the first position whose
// code is at least c. Codes 0, 0, 2 give index 0, 2, 2, then 3, so code 0 spans positions 0 to 1
// and code 1 is an empty range.
void ZovBuildCatalogIndex(ZovCatalogRecordKey** records, std::int64_t count, std::int64_t* index) {
  std::sort(records, records + count, [](const ZovCatalogRecordKey* a, const ZovCatalogRecordKey* b) {
    return a->code != b->code ? a->code < b->code : a->id < b->id;
  });
  std::int64_t position = 0;
  // The position only moves forward because the records are sorted, so the whole index takes one
  // pass over them.
  for (int c = 0; c < ZovCatalogIndexSize - 1; ++c) {
    while (position < count && records[position]->code < c) ++position;
    index[c] = position;
  }
  index[ZovCatalogIndexSize - 1] = count;
}

namespace {
std::mutex engineMutex;
bool fpuSetUp = false;

std::uint64_t hashExpr(const void* o) { return static_cast<const ZovKSRExprI*>(o)->getExistsHashCode(); }
std::uint64_t hashIntArray(const void* o) {
  auto* a = static_cast<const std::int64_t*>(o);
  // Interned arrays hold their length in the word just before the first element, and the table
  // stores the address of that element.
  return ZovHashIntArray(a[-1], a);
}
}  // namespace

// Scratch-array node: in-use cell, next node, capacity, then the words.
struct ZovManagerI::PooledNode {
  // Allocated apart from the node, so that when a node is replaced by a larger one the cell keeps
  // its address and its value.
  ZovRevCell* inUse;
  PooledNode* next;
  std::int64_t capacity;
  // The words start right behind the header, which lets releasePooledArray find the node by
  // stepping back one header.
  std::int64_t* words() { return reinterpret_cast<std::int64_t*>(this + 1); }
  // The node comes from malloc and must go back through free. The caller has to supply the in-use
  // cell before the list is searched.
  static PooledNode* make(std::int64_t n) {
    auto* node = static_cast<PooledNode*>(std::malloc(sizeof(PooledNode) + n * 8));
    if (!node) throw KivMemoryException();
    node->inUse = nullptr;
    node->next = nullptr;
    node->capacity = n;
    return node;
  }
};

// Leaves the heaps, trails and queue null, so that the destructor can run on a manager whose
// construction stopped halfway.
ZovManagerI::ZovManagerI(KivCPI* solver, ZovKernelSolverI* link, EmptyFields)
    : floatDisplayMode_(2),
      precision_(1e-10),
      propagationStep_(1e-11),
      solver_(solver),
      kernelSolver_(link),
      ownsEnvironment_(1),
      ownEnv_(static_cast<KivEnvI*>(nullptr)),
      constantOne_(1),
      out_(nullptr),
      saveStamp_(0),
      failStamp_(1),
      queue_(nullptr),
      undoStack_(nullptr),
      generalSizes_(nullptr),
      globalArrayCapacity_(0),
      globalArray_(nullptr),
      pooledArrays_(nullptr),
      sharedConstants_{},
      spareTable_(nullptr),
      intArrayTable_(nullptr),
      errorReporter_(nullptr),
      endOfLife_(nullptr),
      pendingHeads_{},
      pendingTails_{},
      propagationLimitFlag_(0),
      creationListeners_(nullptr),
      work_(0),
      reversibleSizes_(nullptr),
      listener_(nullptr),
      goalStack_(nullptr),
      goalMark_(0),
      editMode_(1),
      rootFailed_(0),
      freezableOptim_(1),
      fails_(0),
      propagations_(0),
      branches_(0),
      goals_(0),
      reversibleHeap_(nullptr),
      generalHeap_(nullptr),
      solverHeap_(nullptr),
      searchNesting_(0),
      failTarget_(nullptr),
      topLimit_(nullptr),
      directions_(nullptr),
      currentDirection_(0),
      cpStack_(nullptr),
      frames_(0),
      choicePoints_(0),
      domainTrail_(nullptr),
      currentSearch_(nullptr),
      runningSearch_(nullptr),
      searchDepth_(0),
      searchLeftDepth_(0),
      searchHeap_(nullptr),
      failGoal_(nullptr),
      abortFlag_(0),
      abortKind_(Idle),
      solveDepth_(0),
      stateDepth_(0),
      topSearch_(nullptr),
      trail_(nullptr),
      random_(nullptr),
      packApproximationSize_(512),
      generalAllocator_(nullptr),
      strongInference_(0),
      directedRounding_(0),
      fastAllocator_(solver, "ZovManagerI::_fastAllocator"),
      exprTable_(nullptr),
      constraintTable_(nullptr),
      tableBlock_(nullptr) {
  variableCount_.clear();
  constraintCount_.clear();
  globalArrayLock_.clear();
  // The environment belongs to a given solver, so the destructor must not end one in that case.
  if (solver) ownsEnvironment_ = 0;
  {
    std::lock_guard<std::mutex> lock(engineMutex);
    if (!fpuSetUp) fpuSetUp = true;
    ZovSetFpuRoundingMode(1);
  }
  heapMode_ = ZovNoMemoryManager() ? ZovSolverHeap::SeparateBlocks : ZovSolverHeap::Bump;
}

// The fields are complete once the delegated constructor returns, so a throw below runs the
// destructor, which releases whatever was built.
ZovManagerI::ZovManagerI(KivCPI* solver, ZovKernelSolverI* link) : ZovManagerI(solver, link, EmptyFields{}) {
  solverHeap_ = new ZovSolverHeap(this, heapMode_);
  // Must exist before buildSizeAllocators, which reports a failed allocation through it.
  errorReporter_ = make<ZovKSRErrorReporter>();
  queue_ = new ZovPropagationQueue(this);
  trail_ = new ZovTrail(this);
  domainTrail_ = new ZovTrail(this);
  undoStack_ = new ZovTrail(this);
  undoStack_->setTrailing(true);
  reversibleHeap_ = new ZovSolverHeap(this, heapMode_);
  generalHeap_ = new ZovSolverHeap(this, heapMode_);
  goalStack_ = new ZovSolverHeap(this, ZovSolverHeap::Bump);
  goalMark_ = goalStack_->getIndex();
  cpStack_ = new ZovWordStack(this);
  searchHeap_ = new ZovSolverHeap(this, heapMode_);
  globalArrayCapacity_ = 1000;
  globalArray_ = static_cast<std::int64_t*>(std::malloc(1000 * 8));
  if (!globalArray_) throw KivMemoryException();
  pooledArrays_ = PooledNode::make(1000);
  // If this allocation throws, the node is already linked with a null cell, which releaseHeaps can
  // delete without harm.
  pooledArrays_->inUse = new ZovRevCell{0, 0};
  buildSizeAllocators();
  generalAllocator_ = new ZovReversibleAlloc(this);
  callbackManager_ = new ZovCallbackManager(this);
  buildPerModelState();
  random_ = make<ZovKSRRandomI>(this, 0);
  if (ZovIntVarDomainFactoryI* factory = environmentDomainFactory()) domainFactory_ = factory;
  // Only a manager without a solver opens its own environment; the destructor ends it under
  // ownsEnvironment_.
  if (!solver_) ownEnv_ = KivEnv();
}

// Runs at construction and again in reset, once the former allocators are deleted and their heaps
// emptied.
void ZovManagerI::buildSizeAllocators() {
  auto* general = new (std::nothrow) ZovKSRSizeAllocatorI(this, generalHeap_);
  if (!general) errorReporter_->reportExpr(23, "Solver initialization", "no more memory", nullptr);
  generalSizes_ = general;
  reversibleSizes_ = new ZovKSRSizeAllocatorI(this, reversibleHeap_);
  if (heapMode_ == ZovSolverHeap::SeparateBlocks) {
    generalSizes_->setPooling(false);
    reversibleSizes_->setPooling(false);
  }
}

// Runs at construction and as the last step of reset. It overwrites the old pointers without
// deleting them, so the heaps must have been reset first, and the registry arrays need
// generalAllocator_ to exist.
void ZovManagerI::buildPerModelState() {
  failGoal_ = ZovGoalFail(this, nullptr);
  exprTable_ = make<ZovKSRHashTable>(this, 128, 2.0, &hashExpr);
  constraintTable_ = make<ZovKSRConstraintTable>(this, 256);
  tableBlock_ = alloc(1024);
  for (auto& array : registryArrays_) array.init(generalAllocator_);
  for (auto& pointer : registryPointers_) pointer = nullptr;
  spareTable_ = make<ZovKSRHashTable>(this, 1024, 1.0, &hashExpr);
  intArrayTable_ = make<ZovKSRHashTable>(this, 1024, 1.0, &hashIntArray);
}

void ZovManagerI::renewGeneralSizeAllocator() {
  generalSizes_->releasePools();
  delete generalSizes_;
  // Cleared before the new allocator is built, so that a throw in between does not make the
  // destructor delete the old one twice.
  generalSizes_ = nullptr;
  generalHeap_->reset();
  generalSizes_ = new ZovKSRSizeAllocatorI(this, generalHeap_);
  if (heapMode_ == ZovSolverHeap::SeparateBlocks) generalSizes_->setPooling(false);
}

// Releases users before the storage they stand on: end-of-life objects first, then queue and
// trails, then each size allocator ahead of its heap. The null tests cover a manager that was only
// partly built.
void ZovManagerI::releaseHeaps() {
  for (ZovEndOfLifeI* o = endOfLife_; o;) {
    // The successor is read first because release() may destroy the object that holds the link.
    ZovEndOfLifeI* next = o->next;
    o->release();
    o = next;
  }
  endOfLife_ = nullptr;
  delete queue_;
  queue_ = nullptr;
  delete callbackManager_;
  callbackManager_ = nullptr;
  delete bitStore_;
  bitStore_ = nullptr;
  delete trail_;
  delete domainTrail_;
  trail_ = domainTrail_ = nullptr;
  // Unwinds the remaining undo entries while the heaps still exist, since restoring may write to
  // objects on them.
  if (undoStack_) undoStack_->restoreTo(0);
  delete undoStack_;
  undoStack_ = nullptr;
  delete solverHeap_;
  solverHeap_ = nullptr;
  if (reversibleSizes_) reversibleSizes_->releasePools();
  delete reversibleSizes_;
  reversibleSizes_ = nullptr;
  delete reversibleHeap_;
  reversibleHeap_ = nullptr;
  if (generalSizes_) generalSizes_->releasePools();
  delete generalSizes_;
  generalSizes_ = nullptr;
  delete generalHeap_;
  generalHeap_ = nullptr;
  delete goalStack_;
  delete cpStack_;
  delete searchHeap_;
  goalStack_ = nullptr;
  cpStack_ = nullptr;
  searchHeap_ = nullptr;
  std::free(globalArray_);
  globalArray_ = nullptr;
  for (PooledNode* n = pooledArrays_; n;) {
    PooledNode* next = n->next;
    // The cell came from new and the node from malloc, so each needs its own way of release.
    delete n->inUse;
    std::free(n);
    n = next;
  }
  pooledArrays_ = nullptr;
  delete generalAllocator_;
  generalAllocator_ = nullptr;
}

ZovManagerI::~ZovManagerI() {
  // Ends the searches still open, innermost state first, before their heaps go. The loop relies on
  // end() lowering solveDepth_ or changing currentSearch_ to finish.
  while (solveDepth_ > 0 && currentSearch_) {
    if (searchNesting_ == solveDepth_) --searchNesting_;
    currentSearch_->end();
  }
  if (ownsEnvironment_ && !ownEnv_.isEmpty()) ownEnv_.end();
  solver_ = nullptr;
  kernelSolver_ = nullptr;
  releaseHeaps();
}

void ZovManagerI::reset() {
  // The queue first, as a frame's pop does: the handlers it still lists (those of a search ended
  // with events queued) live on the heaps released below.
  queue_->reset();
  // Taken before the heaps are emptied and restored into the new generator below, so the random
  // sequence continues over a reset instead of starting again.
  std::unique_ptr<KivRandomStateI> random = random_->saveState();
  for (ZovEndOfLifeI* o = endOfLife_; o;) {
    ZovEndOfLifeI* next = o->next;
    o->release();
    o = next;
  }
  endOfLife_ = nullptr;
  solverHeap_->reset();
  errorReporter_ = make<ZovKSRErrorReporter>();
  constantOne_ = 1;
  variableCount_.setValue(this, 0);
  constraintCount_.setValue(this, 0);
  trail_->reset();
  domainTrail_->reset();
  // Undone before the heaps are emptied, for the same reason as in releaseHeaps.
  undoStack_->restoreTo(0);
  undoStack_->rewind();
  reversibleSizes_->releasePools();
  delete reversibleSizes_;
  reversibleSizes_ = nullptr;
  reversibleHeap_->reset();
  generalSizes_->releasePools();
  delete generalSizes_;
  generalSizes_ = nullptr;
  generalHeap_->reset();
  // Both heaps are empty by now, so the new allocators start without blocks from the former model.
  buildSizeAllocators();
  goalStack_->reset();
  goalMark_ = goalStack_->getIndex();
  cpStack_->rewind();
  frames_ = 0;
  choicePoints_ = 0;
  fails_ = 0;
  propagations_ = 0;
  currentSearch_ = nullptr;
  runningSearch_ = nullptr;
  topSearch_ = nullptr;
  searchDepth_ = searchLeftDepth_ = solveDepth_ = searchNesting_ = 0;
  searchHeap_->reset();
  globalArrayLock_.clear();
  // Marks every scratch array as free but keeps its memory and capacity for the next model.
  for (PooledNode* n = pooledArrays_; n; n = n->next) n->inUse->clear();
  freezableOptim_ = 1;
  editMode_ = 1;
  rootFailed_ = 0;
  for (int i = 0; i < 5; ++i) pendingHeads_[i] = pendingTails_[i] = nullptr;
  pendingGoals_.clear();
  addedAgain_.clear();
  precision_ = 1e-10;
  propagationStep_ = 1e-11;
  for (auto& c : sharedConstants_) c = nullptr;
  listener_ = nullptr;
  abortFlag_ = 0;
  abortKind_ = Idle;
  directions_ = nullptr;
  currentDirection_ = 0;
  stateDepth_ = 0;
  failTarget_ = nullptr;
  topLimit_ = nullptr;
  random_ = make<ZovKSRRandomI>(this);
  random_->restoreState(*random);
  buildPerModelState();
}

// ---------------------------------------------------------------------------------------------
// Constraints

void ZovManagerI::add(ZovKSRConstraintI* c, void* modelConstraint) {
  if (!c) errorReporter_->reportExpr(39, "empty handle", "add ZovConstraint", nullptr);
  if (listener_) listener_->onAdd(c, modelConstraint);
  // Tested before markAdded, which would otherwise make a first addition look like a repeated one.
  if (c->getState() & ZovKSRConstraintI::Added) addedAgain_.insert(c);
  c->markAdded();
  if (editMode_) {
    int p = c->getPriority();
    // There are five lists, so a priority of 7 lands in list 4 and one of -2 in list 0. The method
    // remove clamps in the same way, or it would search the wrong list.
    if (p > 4) p = 4;
    if (p < 0) p = 0;
    // Already waiting: every waiting constraint but the last of its list has a successor. A test in
    // constant time, so that adding n constraints in edit mode stays linear.
    if (c->getNextPending() || pendingTails_[p] == c) return;
    // Appending at the tail keeps constraints of equal priority in the order they were added.
    if (!pendingHeads_[p]) {
      setReversible(pendingHeads_[p], c);
    } else {
      pendingTails_[p]->setNextPending(c);
    }
    setReversible(pendingTails_[p], c);
    return;
  }
  c->prepare();
  // With a frozen queue, only an immediate constraint runs now, and only while freezableOptim_ is
  // set; others wait in the queue.
  if (!queue_->isFrozen()) {
    c->execute();
  } else if (freezableOptim_ && c->isImmediate()) {
    c->execute();
  } else {
    queue_->pushExecute(c);
  }
}

void ZovManagerI::addUncounted(ZovKSRConstraintI* c) {
  // A null handle is passed on, so that add reports it.
  if (c) c->setQueueFlags(c->getQueueFlags() | ZovKSRConstraintI::Uncounted);
  add(c);
}

void ZovManagerI::remove(ZovKSRConstraintI* c) {
  if (!c) errorReporter_->reportExpr(39, "empty handle", "remove ZovConstraint", nullptr);
  // Outside edit mode this does nothing, since the constraint is no longer waiting in a list.
  if (!editMode_) return;
  int p = c->getPriority();
  if (p > 4) p = 4;
  if (p < 0) p = 0;
  ZovKSRConstraintI* previous = nullptr;
  for (ZovKSRConstraintI* k = pendingHeads_[p]; k; previous = k, k = k->getNextPending()) {
    if (k != c) continue;
    if (previous)
      previous->nextPending_ = c->nextPending_;
    else
      pendingHeads_[p] = c->nextPending_;
    // Removing C from A, B, C makes B the tail; removing a sole entry leaves head and tail null.
    if (pendingTails_[p] == c) pendingTails_[p] = previous;
    // A link left here would make add take the constraint for one already waiting and skip it.
    c->nextPending_ = nullptr;
    return;
  }
}

bool ZovManagerI::leaveEditMode() {
  // Cleared first, so that constraints added by prepare() or execute() below take the direct path
  // in add and do not join the lists being walked.
  editMode_ = 0;
  if (listener_) listener_->onInitialPropagation();
  // While frozen, additions made during preparation are queued unless immediate, so execution
  // waits until every listed constraint is prepared.
  queue_->freeze();
  for (int p = 0; p < 5; ++p)
    for (ZovKSRConstraintI* c = pendingHeads_[p]; c; c = c->getNextPending()) c->prepare();
  queue_->unfreeze();
  for (int p = 0; p < 5; ++p) {
    if (!pendingHeads_[p]) continue;
    for (ZovKSRConstraintI* c = pendingHeads_[p]; c; c = c->getNextPending()) c->execute();
    setReversible(pendingHeads_[p], static_cast<ZovKSRConstraintI*>(nullptr));
    setReversible(pendingTails_[p], static_cast<ZovKSRConstraintI*>(nullptr));
  }
  // Work done in this initial phase is left out of the count.
  propagations_ = 0;
  // Reaching this point means no failure occurred; one would have left by jump or exception.
  return false;
}

void ZovManagerI::propagateRootEdits() {
  // A stopping search leaves the events to its first propagation, which stops too.
  if (rootFailed_ || isAborting() || queue_->isEmpty() || queue_->isFrozen()) return;
  // No engine loop runs here: a failure throws. Only a failure of the changes themselves marks the
  // root: a stop or a propagation limit says nothing of them.
  // Edit mode comes back however the propagation ends, an exception other than a failure included.
  struct EditModeBack {
    // Held by reference so that the destructor writes the manager's own field on both the normal
    // and the exceptional way out.
    std::int64_t& mode;
    ~EditModeBack() { mode = 1; }
  } back{editMode_};
  editMode_ = 0;
  try {
    queue_->propagate();
  } catch (const ZovKSRFailException&) {
    // A failure raised through failJump has already emptied the queue. Once the mark is set, later
    // calls return at the first test.
    if (!isAborting() && !propagationLimitFlag_) setReversible(rootFailed_, static_cast<std::int64_t>(1));
  }
}

void ZovManagerI::enterEditMode() {
  editMode_ = 1;
  for (int i = 0; i < 4; ++i) setReversible(registryPointers_[i], static_cast<void*>(nullptr));
}

void ZovManagerI::countPropagation() { ++propagations_; }

void ZovManagerI::deactivateDemon(ZovKSRDemonI* demon) {
  // Returning early spares a reversible write when nothing changes.
  if (!demon->isActive()) return;
  setReversible(demon->activeStamp_, ZovKSRDemonI::Inactive);
}

ZovKSRConstraintI* ZovManagerI::getTrueConstraint() {
  // Built on first request and shared afterwards. It is stored before getOpposite() runs, so code
  // reached from that call finds the same constraint.
  if (!sharedConstants_[3]) {
    auto* t = make<ZovKSRTrueConstraintI>(this);
    setReversible(sharedConstants_[3], static_cast<void*>(t));
    t->getOpposite();
  }
  return static_cast<ZovKSRConstraintI*>(sharedConstants_[3]);
}

// ---------------------------------------------------------------------------------------------
// Failure and abort

void ZovManagerI::failJump() {
  // The jump needs a running search that is not the one being unwound. It runs no destructors on
  // the way, so frames between the landing and this call must not depend on any.
  if (searchNesting_ != 0 && runningSearch_ && runningSearch_ != unwindingSearch_) {
    // The landing rounds to nearest; setting the mode costs far more than reading it.
    if (ZovGetFpuRoundingMode() != 1) ZovSetFpuRoundingMode(1);
    std::longjmp(runningSearch_->landing_, 1);
  }
  // With no landing to jump to, pending events are dropped here before the exception leaves.
  queue_->reset();
  throw ZovKSRFailException();
}

void ZovManagerI::fail(ZovKSRGoalI* goal) {
  // Relaxed order is enough for a plain counter that publishes no other data.
  fails_.fetch_add(1, std::memory_order_relaxed);
  // Set before the jump, since failJump does not return.
  failTarget_ = goal;
  failJump();
}

void ZovManagerI::failUncounted(void* target) {
  failTarget_ = target;
  failJump();
}

// Acts like failJump but tests solveDepth_ instead of searchNesting_, and leaves both the failure
// count and failTarget_ as they are.
void ZovManagerI::failAfterReversibleGoal() {
  if (solveDepth_ != 0 && runningSearch_ && runningSearch_ != unwindingSearch_) {
    // The landing rounds to nearest; setting the mode costs far more than reading it.
    if (ZovGetFpuRoundingMode() != 1) ZovSetFpuRoundingMode(1);
    std::longjmp(runningSearch_->landing_, 1);
  }
  queue_->reset();
  throw ZovKSRFailException();
}

void ZovManagerI::failOnPropagationLimit() {
  // Raised before failing so that propagateRootEdits can tell this case from a real contradiction
  // and not mark the root as failed.
  propagationLimitFlag_ = 1;
  fail(nullptr);
}

// Only records the request and its kind in atomics; it neither jumps nor throws, so control
// returns to the caller. The method abortSearch differs just in the kind.
void ZovManagerI::requestStop() {
  abortKind_.store(StopRequested, std::memory_order_relaxed);
  abortFlag_.store(1, std::memory_order_relaxed);
}

void ZovManagerI::abortSearch() {
  abortKind_.store(LimitReached, std::memory_order_relaxed);
  abortFlag_.store(1, std::memory_order_relaxed);
}

void ZovManagerI::clearAbort() {
  abortKind_.store(AbortNone, std::memory_order_relaxed);
  abortFlag_.store(0, std::memory_order_relaxed);
}

ZovBits::StoreI* ZovManagerI::getBitStore() {
  // Created on first use and kept across reset; releaseHeaps deletes it.
  if (!bitStore_) bitStore_ = new ZovBits::StoreI();
  return bitStore_;
}

void ZovManagerI::resetCounters() {
  fails_ = 0;
  propagations_ = 0;
  branches_ = 0;
  goals_ = 0;
  choicePoints_ = 0;
}

ZovManagerI::Counters ZovManagerI::getCounters() const {
  return {getNumberOfFails(), propagations_, getNumberOfBranches(), goals_, getNumberOfChoicePoints()};
}

// Takes back a snapshot from getCounters, so that work done in between can be left out of the
// totals.
void ZovManagerI::setCounters(const Counters& counters) {
  fails_ = counters.fails;
  propagations_ = counters.propagations;
  branches_ = counters.branches;
  goals_ = counters.goals;
  choicePoints_ = counters.choicePoints;
}

void ZovManagerI::addCreationListener(ZovCreationListenerI* listener) {
  // The link lives in the listener, so it can be in one list and be added once; adding the head
  // again would make it its own successor. The newest listener is called first.
  listener->next = creationListeners_;
  creationListeners_ = listener;
}

void ZovManagerI::notifyCreated(ZovKSRIntVarI* var) {
  for (ZovCreationListenerI* l = creationListeners_; l; l = l->next) l->onIntVarCreated(var);
}

void ZovManagerI::notifyCreated(ZovKSRFloatExpI* expr) {
  for (ZovCreationListenerI* l = creationListeners_; l; l = l->next) l->onFloatExpCreated(expr);
}

// Objects are released newest first, by reset or the destructor, and the list is emptied
// afterwards.
void ZovManagerI::addEndOfLife(ZovEndOfLifeI* object) {
  object->next = endOfLife_;
  endOfLife_ = object;
}

// ---------------------------------------------------------------------------------------------
// Settings and output

void ZovManagerI::setPrecision(double p) {
  // The step stays a tenth of the precision: 1e-6 gives 1e-7, while 1e-12 is raised to 2e-11 and
  // gives 2e-12.
  precision_ = p < 2e-11 ? 2e-11 : p;
  propagationStep_ = precision_ * 0.1;
}

void ZovManagerI::setStrongInference(bool on) {
  std::int64_t v = on ? 1 : 0;
  // Written only on a change, so repeated calls with the same value add no reversible write.
  if (strongInference_ != v) setReversible(strongInference_, v);
}

void ZovManagerI::setDirectedRounding(bool on) {
  std::int64_t v = on ? 1 : 0;
  if (directedRounding_ != v) setReversible(directedRounding_, v);
}

std::ostream& ZovManagerI::out() const { return out_ ? *out_ : std::cout; }

void ZovManagerI::display(std::ostream& os) const {
  os << "ZovManagerI:"
     << " constraints: " << constraintCount_.getValue() << " editMode: " << editMode_
     << " freezableOptim: " << freezableOptim_ << " fails: " << getNumberOfFails() << " propagations: " << propagations_
     << " branches: " << getNumberOfBranches() << " numGoals: " << goals_ << " solveDepth: " << solveDepth_
     << " stateDetpth:" << stateDepth_ << std::endl;
}

// ---------------------------------------------------------------------------------------------
// Scratch arrays and interned arrays

std::int64_t* ZovManagerI::lockGlobalArray(std::int64_t n) {
  // One caller at a time may hold this array, because everyone gets the same memory.
  if (globalArrayLock_.getValue()) errorReporter_->reportExpr(52, "", "Global array already locked", nullptr);
  if (globalArrayCapacity_ < n) {
    auto* array = static_cast<std::int64_t*>(std::malloc(n * 8));
    if (!array) throw KivMemoryException();
    // Freed only after the larger block was obtained, so a failed allocation leaves the old array
    // in place. Its contents are not carried over.
    std::free(globalArray_);
    globalArray_ = array;
    globalArrayCapacity_ = n;
  }
  globalArrayLock_.setValue(this, 1);
  return globalArray_;
}

void ZovManagerI::unlockGlobalArray() { globalArrayLock_.setValue(this, 0); }

std::int64_t* ZovManagerI::getPooledArray(std::int64_t n) {
  // Points at the link leading to the node rather than at the node, so a replacement can be hooked
  // in without tracking a predecessor.
  PooledNode** link = &pooledArrays_;
  while (*link && (*link)->inUse->getValue() != 0) link = &(*link)->next;
  PooledNode* node = *link;
  if (!node) {
    node = PooledNode::make(n);
    node->inUse = new (std::nothrow) ZovRevCell{0, 0};
    if (!node->inUse) {
      // The node is not linked yet, so nothing else would free it.
      std::free(node);
      throw KivMemoryException();
    }
    node->next = pooledArrays_;
    pooledArrays_ = node;
  } else if (node->capacity < n) {
    // The first free node is taken whatever its size. With capacity 1000 and a request for 1200, a
    // node of 1200 words takes over its cell and place in the list.
    PooledNode* bigger = PooledNode::make(n);
    bigger->inUse = node->inUse;
    bigger->next = node->next;
    *link = bigger;
    std::free(node);
    node = bigger;
  }
  // The words are not cleared, so the caller must fill what it reads.
  node->inUse->setValue(this, 1);
  return node->words();
}

void ZovManagerI::releasePooledArray(std::int64_t* words) {
  // Valid only for a pointer returned by getPooledArray, which sits exactly one header past its
  // node.
  auto* node = reinterpret_cast<PooledNode*>(words) - 1;
  node->inUse->setValue(this, 0);
}

// Gives equal arrays the same address, so callers can compare them by pointer. The array {5, 7} is
// stored as 2, 5, 7 and the result points at the 5; an empty array gives null.
const std::int64_t* ZovManagerI::internIntArray(std::int64_t len, const std::int64_t* elements) {
  if (len == 0) return nullptr;
  std::int64_t* scratch = getPooledArray(len + 1);
  scratch[0] = len;
  std::memcpy(scratch + 1, elements, len * 8);
  std::uint64_t h = ZovHashIntArray(len, scratch + 1);
  const std::int64_t* result = nullptr;
  for (auto* n = intArrayTable_->bucket(h); n; n = n->next) {
    auto* a = static_cast<const std::int64_t*>(n->object);
    // Different arrays can share a bucket, so the contents decide. Comparing lengths first keeps
    // memcmp within both arrays.
    if (a[-1] == len && std::memcmp(a, scratch + 1, len * 8) == 0) {
      result = a;
      break;
    }
  }
  if (!result) {
    auto* copy = static_cast<std::int64_t*>(ZovManagerAlloc((len + 1) * 8, this));
    std::memcpy(copy, scratch, (len + 1) * 8);
    // Inserted by its first element, the form hashIntArray and the lookup above expect.
    intArrayTable_->insert(copy + 1, h);
    result = copy + 1;
  }
  // Reached whether the array was found or copied, so the scratch block goes back in both cases.
  releasePooledArray(scratch);
  return result;
}
