#include "zovp/kernel/propagation_queue.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>
#include <vector>

#include "kiv/exception.h"
#include "zovp/kernel/constraint.h"
#include "zovp/kernel/int_expr.h"
#include "zovp/kernel/linear_row.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/queue_monitor.h"
#include "zovp/kernel/search.h"

ZovKSREventHandlerI::ZovKSREventHandlerI(ZovManagerI* manager, ZovKSRExprI* expr)
    : state_(0), hooks_(AllHooks), manager_(manager), pushStamp_(manager->getQueue()->getStamp()), expr_(expr) {}

ZovKSREventHandlerI::~ZovKSREventHandlerI() = default;

void ZovKSREventHandlerI::display(std::ostream& os) const {
  if (expr_) os << *expr_;
}

void ZovKSREventHandlerI::push() { manager_->getQueue()->pushHandler(this); }

void ZovKSREventHandlerI::restamp() { pushStamp_ = manager_->getQueue()->getStamp(); }

void ZovKSREventHandlerI::deferRemoval(std::int64_t a, std::int64_t b) {
  manager_->getQueue()->deferRemoveRange(a, b);
  state_ = Touched | PendingNarrowing;
}

void ZovKSREventHandlerI::runDemonList(const ZovDemonList& list, std::int64_t queueStamp) const {
  ZovQueueMonitorI* listener = manager_->getPropagationListener();
  // The list may grow while its demons run (a demon attaching another): read it afresh each time.
  for (std::int64_t i = 0; i < list.size(); ++i) list.begin()[i]->runForEvent(pushStamp_, queueStamp, listener);
}

void ZovKSREventHandlerI::rewindDemon(ZovKSRDemonI* demon) const {
  if (isQueued()) demon->rewindStamp(this);
}

void ZovKSRSimpleEventHandlerI::processEvents() {
  state_ = Touched | Processing;
  runDemons(demons_, manager_->getQueue()->getStamp());
  state_ &= Touched;
}

void ZovKSRSimpleEventHandlerI::attach(ZovKSRDemonI* demon) {
  demons_.add(manager_, demon);
  rewindDemon(demon);
}

// ---------------------------------------------------------------------------------------------
// Lists

void ZovPropagationQueue::List::pushSlow(void* item) {
  // The list grows before the item counts: a failed growth leaves it as it was.
  if (tail + 1 == capacity) {
    auto** bigger = static_cast<void**>(std::malloc(2 * capacity * sizeof(void*)));
    if (!bigger) throw KivMemoryException();
    std::memcpy(bigger, items, capacity * sizeof(void*));
    std::free(items);
    items = bigger;
    capacity *= 2;
  }
  items[++tail] = item;
  if (head >= 1024 && head >= 2 * (tail - head + 1)) {
    std::memmove(items, items + head, (tail - head + 1) * sizeof(void*));
    tail -= head;
    head = 0;
  }
}

void ZovPropagationQueue::init(List& list) {
  list.items = static_cast<void**>(std::malloc(128 * sizeof(void*)));
  if (!list.items) throw KivMemoryException();
  list.capacity = 128;
  list.clear();
}

// ---------------------------------------------------------------------------------------------
// Queue

namespace {
constexpr std::int64_t CellsPerBlock = 256;
struct CellBlock {
  ZovDeltaCell cells[CellsPerBlock];
  CellBlock* previous;
};
}  // namespace

ZovPropagationQueue::ZovPropagationQueue(ZovManagerI* manager, EmptyFields)
    : deferredMin(0),
      deferredMax(0),
      pendingMin(0),
      pendingMax(0),
      handlers_{},
      execute_{},
      levels_{},
      pendingLists_(0),
      touched_{},
      depth_(0),
      freeCells_(nullptr),
      cellBlocks_(nullptr),
      memoryUsed_(6808 - 6152),
      manager_(manager),
      deferredRemovals_(nullptr),
      deferredPairs_(nullptr),
      deferredAdditions_(nullptr),
      propagateCount_(0),
      stepLimit_(INT64_MAX),
      steps_(0),
      checkMask_(1023),
      lastCheckTime_(0),
      threshold_(INT64_MAX),
      stamp_(0),
      watched_{},
      watchedCount_(0),
      watchRound_(-1) {
  thresholdDemons_.init();
}

ZovPropagationQueue::ZovPropagationQueue(ZovManagerI* manager) : ZovPropagationQueue(manager, EmptyFields{}) {
  init(handlers_);
  init(touched_);
  for (auto& l : execute_) init(l);
  for (auto& l : levels_) init(l);
  newBlock();
}

ZovPropagationQueue::~ZovPropagationQueue() {
  std::free(handlers_.items);
  std::free(touched_.items);
  for (auto& l : execute_) std::free(l.items);
  for (auto& l : levels_) std::free(l.items);
  handlers_.items = touched_.items = nullptr;
  for (auto& l : execute_) l.items = nullptr;
  for (auto& l : levels_) l.items = nullptr;
  auto* block = static_cast<CellBlock*>(cellBlocks_);
  while (block) {
    CellBlock* previous = block->previous;
    std::free(block);
    block = previous;
  }
  cellBlocks_ = nullptr;
}

void ZovPropagationQueue::newBlock() {
  auto* block = static_cast<CellBlock*>(std::malloc(sizeof(CellBlock)));
  if (!block) throw KivMemoryException();
  block->previous = static_cast<CellBlock*>(cellBlocks_);
  cellBlocks_ = block;
  for (std::int64_t i = 0; i < CellsPerBlock; ++i)
    block->cells[i].next = i + 1 < CellsPerBlock ? &block->cells[i + 1] : freeCells_;
  freeCells_ = &block->cells[0];
  memoryUsed_ += 6152;
}

void ZovPropagationQueue::freeCells(ZovDeltaCell* chain) {
  if (!chain) return;
  ZovDeltaCell* last = chain;
  while (last->next) last = last->next;
  last->next = freeCells_;
  freeCells_ = chain;
}

void ZovPropagationQueue::clearDeferred() {
  freeCells(take(deferredRemovals_));
  freeCells(take(deferredPairs_));
  freeCells(take(deferredAdditions_));
}

std::int64_t ZovPropagationQueue::getMemoryUsage() const {
  std::int64_t capacities = handlers_.capacity + touched_.capacity;
  for (auto& l : execute_) capacities += l.capacity;
  for (auto& l : levels_) capacities += l.capacity;
  return memoryUsed_ + 8 * capacities + 480;
}

bool ZovPropagationQueue::isEmpty() const { return handlers_.empty() && pendingLists_ == 0; }

void ZovPropagationQueue::unfreeze() {
  if (depth_ <= 0) return;
  if (--depth_ == 0) propagate();
}

void ZovPropagationQueue::pushExecute(ZovKSRConstraintI* c) {
  int p = c->getPriority();
  if (p > 4) p = 4;
  if (p < 0) p = 0;
  execute_[p].push(c);
  pendingLists_ |= 1u << p;
}

void ZovPropagationQueue::pushConstraint(ZovKSRConstraintI* c, int level) {
  if (level < 1) level = 1;
  if (level > 5) level = 5;
  levels_[level - 1].push(c);
  pendingLists_ |= 1u << (4 + level);
  c->setQueueFlags(c->getQueueFlags() | ZovKSRConstraintI::InQueue);
  if (depth_ == 0) propagate();
}

void ZovPropagationQueue::pushHandler(ZovKSREventHandlerI* h) {
  h->pushStamp_ = stamp_;
  if ((h->state_ & 3) == ZovKSREventHandlerI::Queued) return;
  if (h->state_ < ZovKSREventHandlerI::Touched) touched_.push(h);
  handlers_.push(h);
  h->state_ = ZovKSREventHandlerI::Queued | ZovKSREventHandlerI::Touched;
  if (depth_ == 0 && !manager_->isInEditMode()) propagate();
}

void ZovPropagationQueue::pushHandlerOnce(ZovKSREventHandlerI* h) {
  h->pushStamp_ = stamp_;
  touched_.push(h);
  handlers_.push(h);
  h->state_ = ZovKSREventHandlerI::Queued | ZovKSREventHandlerI::Touched;
  if (depth_ == 0 && !manager_->isInEditMode()) propagate();
}

void ZovPropagationQueue::setLimit(std::int64_t n, bool trail) {
  std::int64_t limit = n <= 0 ? INT64_MAX : n;
  if (limit == stepLimit_) return;
  if (trail) manager_->saveValue(&stepLimit_);
  stepLimit_ = limit;
}

void ZovPropagationQueue::setThreshold(std::int64_t n, bool trail) {
  std::int64_t limit = n <= 0 ? INT64_MAX : n;
  if (limit == threshold_) return;
  if (trail) manager_->saveValue(&threshold_);
  threshold_ = limit;
}

void ZovPropagationQueue::addThresholdDemon(ZovKSRDemonI* demon) { thresholdDemons_.add(manager_, demon); }

void ZovPropagationQueue::tick() {
  ++steps_;
  poll();
}

namespace {
// The handler whose demons the loop of this thread ran last, and the queue of that loop: the
// variable that woke the source being watched, or one of those that take turns with it. A loop of
// another queue run meanwhile (a propagation inside a demon) leaves the record to that queue.
struct LastHandler {
  const ZovPropagationQueue* queue;
  const ZovKSREventHandlerI* handler;
};
thread_local LastHandler lastHandler{nullptr, nullptr};

// A propagation creeps when a watched source has run CreepingRuns times in it, or any power of two
// above, and the variable processed last still spans CreepingReach times as many values: its
// bounds move by a value or a few a round, and at that pace the propagation would not end in
// practice. A creep over a narrower domain runs on to its end.
constexpr std::int64_t CreepingRuns = std::int64_t{1} << 12;
constexpr __int128 CreepingReach = 1024;

bool creeps(const ZovPropagationQueue* queue, std::int64_t runs) {
  if (runs < CreepingRuns || lastHandler.queue != queue || !lastHandler.handler) return false;
  const auto* e = dynamic_cast<const ZovKSRIntExpI*>(lastHandler.handler->getExpr());
  return e && static_cast<__int128>(e->getMax()) - e->getMin() >= CreepingReach * runs;
}

// No contradiction is claimed: the search stops as a limit stops it, and what it found so far
// stands.
void stopCreepingPropagation(ZovManagerI* manager) {
  manager->setAbortKind(ZovManagerI::LimitReached);
  manager->setAbortFlag(true);
  manager->failUncounted(nullptr);
}
}  // namespace

void ZovPropagationQueue::watchLinearRun(const void* source, RowOf rowOf) {
  // Only the loop's own propagators: a run outside it, after a failure or a backtrack, is not one.
  if (watchRound_ != propagateCount_) return;
  WatchedRow* entry = nullptr;
  for (std::int64_t i = 0; i < watchedCount_ && !entry; ++i)
    if (watched_[i].source == source) entry = &watched_[i];
  if (!entry) {
    // A full table gives the place of its least busy source.
    if (watchedCount_ < LinearWatchRows)
      entry = &watched_[watchedCount_++];
    else
      entry = std::min_element(watched_, watched_ + LinearWatchRows,
                               [](const WatchedRow& a, const WatchedRow& b) { return a.runs < b.runs; });
    *entry = {source, rowOf, 0};
  }
  const std::int64_t runs = ++entry->runs;
  if (runs < LinearWatchRuns || (runs & (runs - 1)) != 0) return;
  // The failure may leave by a jump: the rows are gone before it.
  if (watchedRowsContradict()) manager_->fail();
  if (creeps(this, runs)) stopCreepingPropagation(manager_);
}

bool ZovPropagationQueue::watchedRowsContradict() const {
  std::vector<ZovLinearRow> rows;
  for (std::int64_t i = 0; i < watchedCount_; ++i) {
    const WatchedRow& w = watched_[i];
    if (w.runs < LinearWatchRuns) continue;
    ZovLinearRow row;
    if (w.rowOf(w.source, row) && row.normalize()) rows.push_back(std::move(row));
  }
  return ZovLinearRow::contradict(rows);
}

KivCPExternalStopI::~KivCPExternalStopI() = default;

namespace {
// A time limit of the solver object reached while the search checks its limits: the current limit
// stops the search, or, without one, the manager stops as a limit does.
void stopOnTimeLimit(ZovManagerI* manager, bool needsLimitChecking) {
  ZovKernelSolverI* solver = manager->getKernelSolver();
  if (!solver || !solver->kernelTimeLimitReached()) return;
  ZovKSRSearchI* search = manager->getCurrentSearch();
  if (needsLimitChecking && !(search && search->areLimitsEnabled())) return;
  if (ZovKSRSearchLimitI* limit = manager->getTopLimit()) {
    limit->check();
    return;
  }
  manager->setAbortKind(ZovManagerI::LimitReached);
  manager->setAbortFlag(true);
  manager->failUncounted(nullptr);
}
}  // namespace

// The cheap test between periodic checks is the solver object's time limit; an engine without a
// solver object has none.
void ZovPropagationQueue::quickCheck() { stopOnTimeLimit(manager_, true); }

namespace {
// The clock of the periodic check, read every 1024 steps of a round: its readings are only compared
// with each other over half a second, so the kernel's coarse monotonic clock (a few milliseconds
// fine, several times cheaper to read) serves.
double checkClock() {
#ifdef CLOCK_MONOTONIC_COARSE
  timespec t{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) == 0)
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
#endif
  return ZovElapsedTime();
}

// The time of the last periodic check when no check of the current round has read the clock yet.
constexpr double queueClockUnread = -1.0;
}  // namespace

void ZovPropagationQueue::periodicCheck() { periodicCheckAt(checkClock()); }

void ZovPropagationQueue::periodicCheckAt(double now) {
  // The first periodic check of a round only starts the measure of the time between checks.
  if (lastCheckTime_ != queueClockUnread) {
    if (now - lastCheckTime_ > 0.5)
      checkMask_ >>= 1;
    else if (checkMask_ < 1023)
      checkMask_ = 2 * checkMask_ + 1;
  }
  lastCheckTime_ = now;
  if (ZovKSRSearchLimitI* limit = manager_->getTopLimit())
    limit->check();
  else
    stopOnTimeLimit(manager_, false);
  if (manager_->isAborting()) manager_->failUncounted(nullptr);
  if (ZovKernelSolverI* solver = manager_->getKernelSolver()) {
    KivCPExternalStopI* stop = solver->kernelExternalStop();
    if (stop && stop->shouldStop()) {
      stop->acknowledge();
      manager_->failUncounted(nullptr);
    }
  }
  if (steps_ > stepLimit_) manager_->failOnPropagationLimit();
}

void ZovPropagationQueue::propagate() {
  if (depth_ != 0 || manager_->isInEditMode()) return;
  int rounding = ZovGetFpuRoundingMode();
  if (rounding != 1) ZovSetFpuRoundingMode(1);
  ++depth_;
  ++propagateCount_;
  manager_->countPropagation();
  steps_ = 0;
  watchRound_ = propagateCount_;
  watchedCount_ = 0;
  lastHandler = {this, nullptr};
  // The check that starts the round sees no time passed, so it reads no clock: the limits are
  // tested, the time between checks is measured from the round's first periodic check on.
  if (checkMask_ < 1023) checkMask_ = 2 * checkMask_ + 1;
  lastCheckTime_ = queueClockUnread;
  periodicCheckAt(queueClockUnread);
  for (;;) {
    ++steps_;
    poll();
    if (!handlers_.empty()) {
      manager_->clearPropagationLimitFlag();
      while (!handlers_.empty()) {
        auto* h = static_cast<ZovKSREventHandlerI*>(handlers_.take());
        ++steps_;
        poll();
        ++stamp_;
        lastHandler = {this, h};
        h->processEvents();
      }
    }
    if (pendingLists_ == 0) break;
    const int k = std::countr_zero(pendingLists_);
    List& l = k < 5 ? execute_[k] : levels_[k - 5];
    auto* c = static_cast<ZovKSRConstraintI*>(l.take());
    if (l.empty()) pendingLists_ &= ~(1u << k);
    if (k < 5) {
      c->execute();
      continue;
    }
    ++stamp_;
    c->setQueueFlags(c->getQueueFlags() & ~ZovKSRConstraintI::InQueue);
    if (c->isActive()) c->run();
  }
  endPropagation();
  watchRound_ = -1;
  --depth_;
  if (rounding != 1) ZovSetFpuRoundingMode(rounding);
  if (steps_ > threshold_) {
    for (std::int64_t i = 0; i < thresholdDemons_.size(); ++i) thresholdDemons_.begin()[i]->run();
  }
}

void ZovPropagationQueue::endPropagation() {
  while (!touched_.empty()) {
    auto* h = static_cast<ZovKSREventHandlerI*>(touched_.take());
    h->state_ = 0;
    if (h->hooks_ & ZovKSREventHandlerI::EndsPropagation) h->endPropagation();
  }
}

void ZovPropagationQueue::reset() {
  watchRound_ = -1;
  // Drops a handler's events.
  const auto clearHandler = [](ZovKSREventHandlerI* h) {
    if (h->hooks_ & ZovKSREventHandlerI::ClearsEvents)
      h->clearEvents();
    else
      h->state_ = 0;
  };
  while (!handlers_.empty()) clearHandler(static_cast<ZovKSREventHandlerI*>(handlers_.take()));
  depth_ = 0;
  if (pendingLists_ != 0) {
    for (auto& l : execute_) l.clear();
    for (auto& l : levels_) {
      while (!l.empty()) {
        auto* c = static_cast<ZovKSRConstraintI*>(l.take());
        c->setQueueFlags(c->getQueueFlags() & ~ZovKSRConstraintI::InQueue);
      }
    }
    pendingLists_ = 0;
  }
  if (deferredRemovals_ || deferredPairs_ || deferredAdditions_) clearDeferred();
  // A failure inside a handler's demons leaves that handler off the queue with its delta and bound
  // moves still recorded: every touched handler drops its events, or its next delta would carry them.
  while (!touched_.empty()) clearHandler(static_cast<ZovKSREventHandlerI*>(touched_.take()));
}
