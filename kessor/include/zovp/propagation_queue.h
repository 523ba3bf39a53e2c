// The propagation queue as far as the kernel needs it: event handlers with pending events, constraints
// to execute and constraints queued at five levels, the event stamp, freezing and reset.
#pragma once

#include <cstdint>

class ZovManagerI;
class ZovKSRConstraintI;
class ZovKSRExprI;

// Base of the objects that collect a variable's changes and wake its demons.
class ZovKSREventHandlerI {
public:
  enum : std::int64_t { Queued = 1, Processing = 2, PendingNarrowing = 3, Touched = 4 };
  ZovKSREventHandlerI(ZovManagerI* manager, ZovKSRExprI* expr);
  virtual ~ZovKSREventHandlerI();
  // Runs the demons of the pending events.
  virtual void process() = 0;
  // Forgets the pending events after a failure.
  virtual void clearEvents() {}
  // Queues the handler: records the stamp, and starts propagation unless frozen or in edit mode.
  void push();
  bool isQueued() const { return (state_ & 3) == Queued; }
  bool isProcessing() const { return (state_ & 3) >= Processing; }
  std::int64_t getPushStamp() const { return pushStamp_; }
  std::int64_t getState() const { return state_; }
  ZovKSRExprI* getExpr() const { return expr_; }
  ZovManagerI* getManager() const { return manager_; }

protected:
  friend class ZovPropagationQueue;
  std::int64_t state_;
  ZovManagerI* manager_;
  std::int64_t pushStamp_;
  ZovKSRExprI* expr_;
};

class ZovPropagationQueue {
public:
  explicit ZovPropagationQueue(ZovManagerI* manager);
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
  // Runs until every list is exhausted; a failure leaves by the manager's failure mechanism.
  void propagate();
  // After a failure: every item still queued is told, then the lists are emptied.
  void reset();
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
    void push(void* item);
    void* take();
    void clear() {
      head = 0;
      tail = -1;
    }
  };
  static void init(List& list);
  void endPropagation();

  ZovManagerI* manager_;
  List handlers_;
  List execute_[5];
  List levels_[5];
  List touched_;
  std::int64_t depth_;
  std::int64_t stamp_;
};
