// The propagation queue: event handlers with pending events, constraints to execute and constraints
// queued at five levels, the event stamp, freezing, step limits, and the cells in which variables
// record changes made to them while their own demons run.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/kernel_tables.h"

class ZovManagerI;
class ZovKSRConstraintI;
class ZovKSRExprI;
class ZovLinearRow;

// One removed value (min = max) or range; chained.
struct ZovDeltaCell {
  ZovDeltaCell* next;
  std::int64_t min;
  std::int64_t max;
};

// Base of the objects that collect a variable's changes and wake its demons. State bits: 1 queued,
// 2 running its demons, 4 touched in this propagation (5 queued, 6 running, 7 running with a
// deferred change).
class ZovKSREventHandlerI {
public:
  enum : std::int64_t { Queued = 1, Processing = 2, PendingNarrowing = 3, Touched = 4 };
  // The calls the queue makes on a touched handler beyond resetting its state: endPropagation when
  // a propagation ends, clearEvents after a failure. Every handler gets both unless its class says
  // that its versions do nothing more than the base's.
  enum Hooks : std::int32_t { EndsPropagation = 1, ClearsEvents = 2, AllHooks = 3 };
  ZovKSREventHandlerI(ZovManagerI* manager, ZovKSRExprI* expr);
  virtual ~ZovKSREventHandlerI();
  // Runs the demons of the pending events.
  virtual void processEvents() = 0;
  // Forgets the pending events after a failure.
  virtual void clearEvents() { state_ = 0; }
  virtual std::int64_t getSize() const { return 0; }
  virtual void display(std::ostream& os) const;
  // Closes the propagation (search-space statistics).
  virtual void endPropagation() {}
  // A store removed [a, b] from the variable: noted in the delta when someone watches holes.
  virtual void recordRemoval(std::int64_t, std::int64_t) {}
  // A store met [a, b] while the demons run: the removal waits for the end of the handler.
  void deferRemoval(std::int64_t a, std::int64_t b);
  // Queues the handler: records the stamp, and starts propagation unless frozen or in edit mode.
  void push();
  // A change made while the handler is processed, before its demons run: they run for it as for an
  // event pushed now, also those that ran since the handler was queued.
  void restamp();
  bool isQueued() const { return (state_ & 3) == Queued; }
  bool isProcessing() const { return (state_ & Processing) != 0; }
  bool isIdle() const { return (state_ & 3) == 0; }
  std::int64_t getPushStamp() const { return pushStamp_; }
  std::int64_t getState() const { return state_; }
  void setState(std::int64_t state) { state_ = static_cast<std::int32_t>(state); }
  ZovKSRExprI* getExpr() const { return expr_; }
  ZovManagerI* getManager() const { return manager_; }
  // Runs a demon list for the pending event: demons that ran after the push are skipped. An empty
  // list costs one test (a variable's handler passes over several lists at each event).
  void runDemons(const ZovDemonList& list, std::int64_t queueStamp) const {
    if (!list.empty()) runDemonList(list, queueStamp);
  }
  // A demon attached while the handler waits in the queue runs for the pending event as well.
  void rewindDemon(ZovKSRDemonI* demon) const;

protected:
  friend class ZovPropagationQueue;
  void runDemonList(const ZovDemonList& list, std::int64_t queueStamp) const;
  // For a final class whose endPropagation or clearEvents does no more than the base's.
  void dropHooks(std::int32_t hooks) { hooks_ &= ~hooks; }
  // The state bits above (in 32 bits, beside the hooks).
  std::int32_t state_;
  std::int32_t hooks_;
  ZovManagerI* manager_;
  std::int64_t pushStamp_;
  ZovKSRExprI* expr_;
};

// A handler with one demon list woken by every event.
class ZovKSRSimpleEventHandlerI : public ZovKSREventHandlerI {
public:
  ZovKSRSimpleEventHandlerI(ZovManagerI* manager, ZovKSRExprI* expr) : ZovKSREventHandlerI(manager, expr) {
    demons_.init();
  }
  void processEvents() override;
  void attach(ZovKSRDemonI* demon);
  const ZovDemonList& getDemons() const { return demons_; }

private:
  ZovDemonList demons_;
};

class ZovPropagationQueue {
public:
  explicit ZovPropagationQueue(ZovManagerI* manager);

private:
  // Sets every field to its empty value; the public constructor allocates the lists after it, so
  // that the destructor frees whatever was allocated when a later step throws.
  struct EmptyFields {};
  ZovPropagationQueue(ZovManagerI* manager, EmptyFields);

public:
  ZovPropagationQueue(const ZovPropagationQueue&) = delete;
  ZovPropagationQueue& operator=(const ZovPropagationQueue&) = delete;
  ~ZovPropagationQueue();

  void freeze() { ++depth_; }
  // Lowers the freeze depth; reaching 0 runs propagation.
  void unfreeze();
  bool isFrozen() const { return depth_ > 0; }
  std::int64_t getDepth() const { return depth_; }
  std::int64_t getStamp() const { return stamp_; }
  bool isEmpty() const;
  // Constraint added during propagation: executed by the loop at its priority (0 to 4).
  void pushExecute(ZovKSRConstraintI* constraint);
  // Queues a constraint at level 1 to 5 and propagates unless frozen.
  void pushConstraint(ZovKSRConstraintI* constraint, int level);
  void pushHandler(ZovKSREventHandlerI* handler);
  // The push of a handler that changes at most once per propagation (no state test).
  void pushHandlerOnce(ZovKSREventHandlerI* handler);
  // Runs until every list is exhausted; a failure leaves by the manager's failure mechanism.
  void propagate();
  // After a failure: every item still queued is told, then the lists are emptied.
  void reset();
  // One step counted from outside the loop, polled as a loop step.
  void tick();
  // Told by a propagator that enforces a linear row (a constraint, or the link of an expression to
  // its variable; `getLinearRow` of the source fills the row over the current domains) each time it
  // runs: once a propagation has run long, the rows of the sources that keep running are taken
  // together, and a system of them that no point of the current box satisfies fails the
  // propagation.
  template <class Source>
  void noteLinearRun(const Source* source) {
    if (steps_ >= LinearWatchSteps) watchLinearRun(source, &rowOf<Source>);
  }
  // Step limit of one propagation (n <= 0: none) and the threshold above which the threshold demons
  // run; with trail, the old value is recorded first.
  void setLimit(std::int64_t n, bool trail);
  void setThreshold(std::int64_t n, bool trail);
  void addThresholdDemon(ZovKSRDemonI* demon);
  std::int64_t getLimit() const { return stepLimit_; }
  std::int64_t getThreshold() const { return threshold_; }
  std::int64_t getSteps() const { return steps_; }
  std::int64_t getPropagateCount() const { return propagateCount_; }
  std::int64_t getCheckMask() const { return checkMask_; }
  std::int64_t getMemoryUsage() const;

  // Cells of removed values and ranges.
  ZovDeltaCell* newCell() {
    if (!freeCells_) newBlock();
    ZovDeltaCell* c = freeCells_;
    freeCells_ = c->next;
    c->next = nullptr;
    return c;
  }
  void freeCell(ZovDeltaCell* cell) {
    if (!cell) return;
    cell->next = freeCells_;
    freeCells_ = cell;
  }
  void freeCells(ZovDeltaCell* chain);
  void deferRemoveValue(std::int64_t v) { deferRemoveRange(v, v); }
  void deferRemoveRange(std::int64_t a, std::int64_t b) { prepend(deferredRemovals_, a, b); }
  void deferAddValue(std::int64_t v) { prepend(deferredAdditions_, v, v); }
  void deferPair(std::int64_t a, std::int64_t b) {
    prepend(deferredPairs_, b, b);
    prepend(deferredPairs_, a, a);
  }
  ZovDeltaCell* takeDeferredRemovals() { return take(deferredRemovals_); }
  ZovDeltaCell* takeDeferredPairs() { return take(deferredPairs_); }
  ZovDeltaCell* takeDeferredAdditions() { return take(deferredAdditions_); }
  void clearDeferred();
  // Bounds recorded for the variable whose handler runs.
  std::int64_t deferredMin;
  std::int64_t deferredMax;
  // The pending interval that float handlers use while they are processed.
  double pendingMin;
  double pendingMax;

private:
  // A growable first-in first-out list of pointers; grows by doubling, never shrinks.
  struct List {
    void** items;
    std::int64_t capacity;
    std::int64_t head;
    std::int64_t tail;
    bool empty() const { return tail < head; }
    // Inline while the array has room and its front needs no compaction.
    void push(void* item) {
      if (tail + 1 < capacity && head < 1024) {
        items[++tail] = item;
        return;
      }
      pushSlow(item);
    }
    void pushSlow(void* item);
    void* take() {
      void* item = items[head++];
      if (head > tail) clear();
      return item;
    }
    void clear() {
      head = 0;
      tail = -1;
    }
  };
  static void init(List& list);
  void prepend(ZovDeltaCell*& chain, std::int64_t a, std::int64_t b) {
    ZovDeltaCell* c = newCell();
    c->min = a;
    c->max = b;
    c->next = chain;
    chain = c;
  }
  static ZovDeltaCell* take(ZovDeltaCell*& chain) {
    ZovDeltaCell* c = chain;
    chain = nullptr;
    return c;
  }
  void newBlock();
  void poll() {
    if ((steps_ & 1023) == 0)
      periodicCheck();
    else if ((steps_ & checkMask_) == 0)
      quickCheck();
  }
  void periodicCheck();
  void periodicCheckAt(double now);
  void quickCheck();
  void endPropagation();
  using RowOf = bool (*)(const void* source, ZovLinearRow& row);
  template <class Source>
  static bool rowOf(const void* source, ZovLinearRow& row) {
    return static_cast<const Source*>(source)->getLinearRow(row);
  }
  void watchLinearRun(const void* source, RowOf rowOf);
  // Whether the rows of the busy watched sources have no common point in the current box.
  bool watchedRowsContradict() const;

  // The steps of a propagation after which linear propagators are watched, the number of watched
  // sources, and the runs of one in a propagation from which the rows are compared (then at every
  // power of two).
  static constexpr std::int64_t LinearWatchSteps = 16384;
  static constexpr int LinearWatchRows = 16;
  static constexpr std::int64_t LinearWatchRuns = 64;
  struct WatchedRow {
    const void* source;
    RowOf rowOf;
    std::int64_t runs;
  };

  List handlers_;
  List execute_[5];
  List levels_[5];
  // Bit p set while execute_[p] may hold a constraint, bit 5 + l while levels_[l] may: the loop
  // finds the next list by the lowest bit instead of testing the ten lists in turn.
  std::uint32_t pendingLists_;
  List touched_;
  std::int64_t depth_;
  ZovDeltaCell* freeCells_;
  void* cellBlocks_;
  std::int64_t memoryUsed_;
  ZovManagerI* manager_;
  ZovDeltaCell* deferredRemovals_;
  ZovDeltaCell* deferredPairs_;
  ZovDeltaCell* deferredAdditions_;
  std::int64_t propagateCount_;
  std::int64_t stepLimit_;
  std::int64_t steps_;
  std::int64_t checkMask_;
  double lastCheckTime_;
  std::int64_t threshold_;
  ZovDemonList thresholdDemons_;
  std::int64_t stamp_;
  // The watched sources of the running propagation, numbered watchRound_ (-1 outside one).
  WatchedRow watched_[LinearWatchRows];
  std::int64_t watchedCount_;
  std::int64_t watchRound_;
};
