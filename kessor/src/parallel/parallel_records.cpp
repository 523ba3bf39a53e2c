// The parallel allocator, shared solution records, events and the event queue.
#include <cstdlib>
#include <ostream>

#include "kiv/exception.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/manager.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/float_expr.h"
#include "zovp/vars/int_var.h"

// ---------------------------------------------------------------------------------------------
// Allocator

void* ZovParallelAllocator::allocate(std::uint64_t bytes) {
  // A request for zero bytes still takes one, because malloc(0) may return null and would pass for
  // exhausted memory. The statistics count the bytes asked for, here 0.
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) throw KivMemoryException("not enough memory");
  std::lock_guard<std::mutex> guard(lock_);
  inUse_ += bytes;
  if (inUse_ > peak_) peak_ = inUse_;
  return block;
}

// The caller must pass the size given to allocate, since the block itself does not record it. Null
// is ignored and leaves the count alone.
void ZovParallelAllocator::free(void* block, std::uint64_t bytes) {
  if (!block) return;
  std::free(block);
  std::lock_guard<std::mutex> guard(lock_);
  inUse_ -= bytes;
}

std::uint64_t ZovParallelAllocator::getBytesInUse() const {
  std::lock_guard<std::mutex> guard(lock_);
  return inUse_;
}

std::uint64_t ZovParallelAllocator::getPeakBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return peak_;
}

// ---------------------------------------------------------------------------------------------
// Records

namespace {
// A value vector of the master's objective holding the given numbers, on the shared allocator.
void setVector(ZovKSRObjectiveValue& target, const ZovKSRObjective* objective, ZovAllocator* allocator,
               const ZovKSRObjectiveValue& from) {
  // Sized by the objective, not by the source: if the source has fewer criteria, the remaining
  // entries keep what the initialisation gave them.
  target.initForObjective(objective, allocator);
  for (std::int64_t i = 0; i < target.getCount() && i < from.getCount(); ++i) target[i] = from[i];
}

// Whether a solution valued v over the criteria's spans [low, high] improves on the record.
bool improvesOnRecord(const ZovKSRObjective* objective, const ZovKSRObjectiveValue& v, const ZovKSRObjectiveValue& low,
                      const ZovKSRObjectiveValue& high, const ZovSharedSolution* record) {
  return objective->isGreaterBeyondSpans(v, low, high, record->objectiveValue, record->lowerBounds,
                                         record->upperBounds);
}
}  // namespace

// Takes a snapshot of the worker's current solution. Setting solver also switches reference
// counting on, since addRef and release do nothing while it is null; the record must be filled
// before anyone holds it.
void ZovSharedSolution::fill(KivCPI* workerSolver) {
  solver = workerSolver;
  const std::vector<ZovKSRIntVarI*>& vars = workerSolver->getDecisionVariables();
  storedSolution.resize(vars.size());
  // The minimum stands for the value: the master's restore sets it back with setValue, by the same
  // index.
  for (std::size_t i = 0; i < vars.size(); ++i) storedSolution[i] = vars[i]->getMin();
  const std::vector<ZovKSRFloatExpI*>& floats = workerSolver->getDecisionFloatVariables();
  // Float variable i keeps its range at 2 * i and 2 * i + 1, so variable 3 uses entries 6 and 7.
  // The master's restore reads the same layout.
  storedFloatRanges.resize(2 * floats.size());
  for (std::size_t i = 0; i < floats.size(); ++i) {
    storedFloatRanges[2 * i] = floats[i]->getMin();
    storedFloatRanges[2 * i + 1] = floats[i]->getMax();
  }
  // A pooled record may still hold the intervals of an earlier solution, so the list is emptied
  // even when the worker has no scheduler.
  storedIntervals.clear();
  if (ZovsSchedulerI* scheduler = workerSolver->getConverter() ? workerSolver->getConverter()->getScheduler() : nullptr)
    scheduler->storeIntervalValues(storedIntervals);
  stored = true;
  ZovWorkerThread* worker = ZovCurrentWorker();
  workerIndex = worker ? worker->workerIndex : workerSolver->getWorkerNumber();
  branchCount = workerSolver->getNumberOfBranches();
  solutionNumber = workerSolver->getSolutionCount();
  // The vectors take the shape of the master's objective and live on the shared allocator, because
  // the master and the other workers read them too.
  const ZovKSRObjective* master = strategy->solver->getObjective();
  const ZovKSRObjective* own = workerSolver->getObjective();
  if (master && own) {
    ZovAllocator* allocator = strategy->getSharedState();
    setVector(lowerBounds, master, allocator, own->getLowerBounds(allocator));
    setVector(upperBounds, master, allocator, own->getUpperBounds(allocator));
    setVector(objectiveValue, master, allocator, workerSolver->getObjectiveValue());
  }
}

// Swapping with empty vectors gives the storage back, where a plain clear would keep the capacity.
// This is for a record about to be destroyed; pooled records keep their storage for the next fill.
void ZovSharedSolution::clear() {
  std::vector<std::int64_t>().swap(storedSolution);
  std::vector<double>().swap(storedFloatRanges);
  std::vector<std::int64_t>().swap(storedIntervals);
  stored = false;
  lowerBounds.release();
  upperBounds.release();
  objectiveValue.release();
}

void ZovSharedSolution::addRef() {
  if (!solver) return;
  std::lock_guard<std::mutex> guard(lock);
  ++refCount;
}

void ZovSharedSolution::release() {
  if (!solver) return;
  bool last;
  {
    // The decision is made under the lock but acted on after it is released, because
    // releaseSolution may destroy the record and its mutex with it.
    std::lock_guard<std::mutex> guard(lock);
    last = --refCount == 0;
  }
  if (last) strategy->releaseSolution(this);
}

// Anything improves on a missing or empty record. Without an objective there is no order: a
// solution is turned down only when equivalent ones are to be skipped and its integers, float
// ranges and intervals all match.
bool ZovSharedSolution::improves(const ZovSharedSolution* other) const {
  if (!other || !other->hasStoredSolution()) return true;
  if (const ZovKSRObjective* objective = strategy->solver->getObjective())
    return improvesOnRecord(objective, objectiveValue, lowerBounds, upperBounds, other);
  return !(strategy->skipEquivalentSolutions && other->storedSolution == storedSolution &&
           other->storedFloatRanges == storedFloatRanges && other->storedIntervals == storedIntervals);
}

void ZovSharedSolution::print(std::ostream& os) const {
  os << "solution from [" << workerIndex << "]";
  if (strategy->hasObjective()) {
    os << " objective ";
    objectiveValue.print(os);
  }
  os << " #" << solutionNumber;
}

// The new record gains its reference before the old one loses its own. Assigning a slot to itself
// would otherwise drop the last reference and recycle the record still in use.
void ZovAssignSolution(ZovSharedSolution*& slot, ZovSharedSolution* record) {
  if (record) record->addRef();
  ZovSharedSolution* old = slot;
  slot = record;
  if (old) old->release();
}

// Reuses a pooled record if there is one. Creating and filling happen outside poolLock, so workers
// do not wait for each other's copies. No reference is taken here; the caller does that by
// assigning the record to a slot.
ZovSharedSolution* ZovParallelStrategy::acquireSolution(KivCPI* workerSolver) {
  ZovSharedSolution* record = nullptr;
  {
    std::lock_guard<std::mutex> guard(poolLock);
    if (freeSolutions) {
      record = freeSolutions;
      freeSolutions = record->next;
      record->next = nullptr;
      --freeSolutionCount;
    }
  }
  if (!record) {
    record = getSharedState()->make<ZovSharedSolution>(this);
    std::lock_guard<std::mutex> guard(poolLock);
    ++allocatedSolutions;
  }
  record->fill(workerSolver);
  return record;
}

void ZovParallelStrategy::releaseSolution(ZovSharedSolution* record) {
  // Reset before the record enters the pool, since another thread may take it as soon as the lock
  // is released.
  record->solver = nullptr;
  record->workerIndex = record->branchCount = record->solutionNumber = -1;
  bool pooled = false;
  {
    std::lock_guard<std::mutex> guard(poolLock);
    // The limit is the queue capacity per worker times the workers: with the default of 10 and 4
    // workers, up to 40 idle records are kept and further ones destroyed.
    if (freeSolutionCount < solutionPoolLimit) {
      record->next = freeSolutions;
      freeSolutions = record;
      ++freeSolutionCount;
      pooled = true;
    } else {
      --allocatedSolutions;
    }
  }
  if (!pooled) {
    record->clear();
    getSharedState()->destroy(record);
  }
}

// Compares the worker's live objective value and bounds, without needing a filled record for it.
// With no record or no objective the answer is true, so callers must do any test for duplicates
// themselves.
bool ZovParallelStrategy::isBetterThan(KivCPI* workerSolver, const ZovSharedSolution* record) const {
  if (!record || !workerSolver->hasObjective()) return true;
  const ZovKSRObjective* objective = solver->getObjective();
  if (!objective) return true;
  ZovAllocator* allocator = getSharedState();
  ZovKSRObjectiveValue v, low, high;
  setVector(v, objective, allocator, workerSolver->getObjectiveValue());
  if (const ZovKSRObjective* own = workerSolver->getObjective()) {
    setVector(low, objective, allocator, own->getLowerBounds(allocator));
    setVector(high, objective, allocator, own->getUpperBounds(allocator));
  }
  return improvesOnRecord(objective, v, low, high, record);
}

// A record goes to the master only when the master can take it: ahead by the objective's
// tolerances of the solution the master holds when it comes to restore it (the last one it took
// when a newer record replaces the one waiting, else the one waiting), as its own search demands of
// the next solution. A lexicographic value that is merely smaller (a criterion ahead by less than
// the tolerance, a later one worse) failed the master's restore, yet as the queue's latest it kept
// out the true improvements after it, went to the workers as their bound, and the proof of the
// worker that found it passed for a proof of the solution the master held.
bool ZovParallelStrategy::isNewImprovement(const ZovSharedSolution* record) const {
  ZovSharedSolution* latest = eventQueue->getLatest();
  // With equivalent solutions skipped, the record must differ both from the one the master took
  // last and from the latest one queued.
  if (skipEquivalentSolutions) return record->improves(improvement) && record->improves(latest);
  const ZovSharedSolution* last = latest ? latest : improvement;
  if (!record->improves(last)) return false;
  // Say the master took 100, 90 is queued and 89 arrives on a minimised criterion. It must beat 90
  // in either case. The tolerance is then measured from 100 if 89 will replace 90 in the queue,
  // and from 90 if the master will restore that first.
  const ZovSharedSolution* held = skipIntermediateImprovements ? improvement : last;
  const ZovKSRObjective* objective = solver->getObjective();
  if (!objective || !held || !held->hasStoredSolution()) return true;
  const std::int64_t n = objective->getCount();
  if (record->objectiveValue.getCount() != n || held->objectiveValue.getCount() != n) return true;
  // Spans that meet on a criterion before the last are one value there: the later criteria decide.
  return objective->improvesOn(record->objectiveValue, held->objectiveValue, &record->lowerBounds, &held->lowerBounds,
                               &record->upperBounds, &held->upperBounds);
}

// ---------------------------------------------------------------------------------------------
// Events

ZovParallelEventI::~ZovParallelEventI() = default;

void ZovParallelEventI::display(std::ostream& os) const { os << getName() << "@" << static_cast<const void*>(this); }

void ZovParallelEventI::addRef() {
  std::lock_guard<std::mutex> guard(lock);
  ++refCount;
}

void ZovParallelEventI::release() {
  bool last;
  {
    std::lock_guard<std::mutex> guard(lock);
    last = --refCount == 0;
  }
  // Destroyed outside the lock, which is a member of the event itself.
  if (last) destroy();
}

std::int64_t ZovParallelEventI::getRefCount() const {
  std::lock_guard<std::mutex> guard(lock);
  return refCount;
}

template <class Derived, class Base>
void ZovAllocatedEvent<Derived, Base>::destroy() {
  ZovParallelAllocator* allocator = this->strategy->getSharedState();
  // The downcast gives the allocator back the concrete type the event was made with.
  allocator->destroy(static_cast<Derived*>(this));
}
// The definition of destroy is in this source file, so each event type built on the template needs
// its instantiation here.
template class ZovAllocatedEvent<ZovConsoleEventI, ZovConsoleEventBase>;
template class ZovAllocatedEvent<ZovSolverLogEventI, ZovSolverLogEventBase>;
template class ZovAllocatedEvent<ZovSolutionEventI, ZovSolutionEventBase>;

ZovSolverLogEventBase::ZovSolverLogEventBase(ZovParallelStrategy* strategy, ZovWorkerThread* worker, std::int64_t kind)
    : ZovParallelEventI(strategy, kind, worker) {
  // The figures are copied now because the worker searches on while the event waits in the queue.
  // Without a worker the fields keep their initial values.
  if (!worker) return;
  KivCPI* s = worker->getSolver();
  currentSearchSize = s->getCurrentSearchSize();
  minSearchSize = worker->minSearchSize;
  memoryUsage = s->getMemoryUsage();
  branchCount = s->getNumberOfBranches();
  failCount = s->getNumberOfFails();
  choicePointCount = s->getNumberOfChoicePoints();
  elapsedTime = s->getSolveClock().read();
  workerIndex = worker->workerIndex;
  searchType = worker->searchType;
  decisionText = s->getDecisionText(false);
}

// The event owns its decision text, so readers such as the log must be done with it before they
// let the event go.
ZovSolverLogEventBase::~ZovSolverLogEventBase() { delete[] decisionText; }

ZovSolutionEventBase::ZovSolutionEventBase(ZovParallelStrategy* strategy, ZovWorkerThread* worker,
                                           ZovSharedSolution* record)
    : ZovSolverLogEventBase(strategy, worker, Solution) {
  // This reference keeps the record out of the pool for as long as the event exists.
  ZovAssignSolution(solution, record);
}

ZovSolutionEventBase::~ZovSolutionEventBase() { ZovAssignSolution(solution, nullptr); }

const char* ZovConsoleMessage(std::int32_t index) {
  static const char* const table[ZovConsoleMessageCount] = {"Using failure-directed search."};
  // An index outside the table gives an empty text, never null.
  return index >= 0 && index < ZovConsoleMessageCount ? table[index] : "";
}

// ---------------------------------------------------------------------------------------------
// Queue

ZovParallelEventQueue::~ZovParallelEventQueue() {
  // Clearing moves the queued nodes to the free list, so it must come before the loop that
  // destroys that list.
  clear();
  ZovAssignSolution(latest_, nullptr);
  while (free_) {
    Node* n = free_;
    free_ = n->newer;
    allocator_->destroy(n);
  }
}

// Takes a node from the free list, which is chained through newer, or makes one. The node holds a
// reference to its event until unlink gives it up.
ZovParallelEventQueue::Node* ZovParallelEventQueue::makeNode(ZovParallelEventI* event) {
  Node* node;
  if (free_) {
    node = free_;
    free_ = node->newer;
  } else {
    node = allocator_->make<Node>();
  }
  event->addRef();
  node->event = event;
  node->older = node->newer = nullptr;
  return node;
}

// Appends at the newest end. The pending count is not touched here: pushSolution raises it itself,
// and for other kinds the caller does.
void ZovParallelEventQueue::push(ZovParallelEventI* event) {
  ZovEventRef hold(event);
  Node* node = makeNode(event);
  node->older = newest_;
  if (newest_)
    newest_->newer = node;
  else
    oldest_ = node;
  newest_ = node;
  ++nodeCount_;
}

// The event must be a solution event, as the cast below relies on it. When improvements are
// replaced, at most one solution waits: pushing B while A waits removes A, and the solution count
// goes 1, 0, 1.
void ZovParallelEventQueue::pushSolution(ZovParallelEventI* event) {
  if (replaceImprovements_ && lastSolution_) {
    Node* replaced = lastSolution_;
    // The accounting reads the node's event, which removing the node sets to null, so it has to
    // come first.
    account(replaced);
    remove(replaced);
  }
  push(event);
  ++solutionCount_;
  lastSolution_ = newest_;
  // latest_ holds its own reference and stays set after the event has left the queue, so new
  // solutions are still compared with the last one sent.
  ZovAssignSolution(latest_, static_cast<ZovSolutionEventBase*>(event)->solution);
  ++pending_;
}

void ZovParallelEventQueue::account(Node* node) {
  if (node->event->kind == ZovParallelEventI::Solution) {
    --solutionCount_;
    if (lastSolution_ == node) lastSolution_ = nullptr;
  }
  // Search-log lines are never counted as pending, so they are not deducted either.
  if (node->event->kind != ZovParallelEventI::SearchLog) --pending_;
}

void ZovParallelEventQueue::unlink(Node* node) {
  if (node->older)
    node->older->newer = node->newer;
  else
    oldest_ = node->newer;
  if (node->newer)
    node->newer->older = node->older;
  else
    newest_ = node->older;
  // The event is released last, once the links, the free list and the count are consistent again,
  // because the release may destroy it.
  ZovParallelEventI* event = node->event;
  node->event = nullptr;
  node->older = nullptr;
  node->newer = free_;
  free_ = node;
  --nodeCount_;
  event->release();
}

void ZovParallelEventQueue::popOldest() {
  if (oldest_) unlink(oldest_);
}

void ZovParallelEventQueue::remove(Node* node) { unlink(node); }

// The oldest event must exist and be a solution. The record gets a reference of its own before the
// event goes, and that reference passes to the caller, who must release it.
ZovSharedSolution* ZovParallelEventQueue::takeOldestSolution() {
  ZovSharedSolution* record = nullptr;
  ZovAssignSolution(record, static_cast<ZovSolutionEventBase*>(oldest_->event)->solution);
  account(oldest_);
  popOldest();
  return record;
}

// Each event is accounted for before it is dropped, which brings the counters down with the list.
// latest_ is kept.
void ZovParallelEventQueue::clear() {
  while (oldest_) {
    account(oldest_);
    popOldest();
  }
}

std::int64_t ZovParallelEventQueue::getFreeNodeCount() const {
  std::int64_t n = 0;
  for (Node* f = free_; f; f = f->newer) ++n;
  return n;
}

ZovAnyDeferredException::~ZovAnyDeferredException() = default;
