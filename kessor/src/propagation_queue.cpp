/*
 * Holds pending propagation work and runs it until nothing is left. Event handlers come first,
 * then constraints to execute by priority, then constraints to propagate by level; after each item
 * the search for work starts again at the handlers. Pushing a handler or a constraint for
 * propagation starts the loop at once, unless depth_ shows that the queue is frozen or already
 * running. The stamp, raised before each handler and each levelled constraint, records in which
 * step a handler was last pushed.
 */
#include "zovp/propagation_queue.h"

#include <cstdlib>
#include <cstring>

#include "kiv/exception.h"
#include "zovp/constraint.h"
#include "zovp/manager.h"

ZovKSREventHandlerI::ZovKSREventHandlerI(ZovManagerI* manager, ZovKSRExprI* expr)
    : state_(0), manager_(manager), pushStamp_(manager->getQueue()->getStamp()), expr_(expr) {}

ZovKSREventHandlerI::~ZovKSREventHandlerI() = default;

void ZovKSREventHandlerI::push() { manager_->getQueue()->pushHandler(this); }

// Appends at the tail, doubling the block when it is full.
void ZovPropagationQueue::List::push(void* item) {
  ++tail;
  if (tail == capacity) {
    auto** bigger = static_cast<void**>(std::malloc(2 * capacity * sizeof(void*)));
    if (!bigger) throw KivMemoryException();
    std::memcpy(bigger, items, capacity * sizeof(void*));
    std::free(items);
    items = bigger;
    capacity *= 2;
  }
  items[tail] = item;
  // Moves the live part to the front once the used-up part is large and at least twice its size.
  // With head 1024 and tail 1535, 512 items move and tail becomes 511.
  if (head >= 1024 && head >= 2 * (tail - head + 1)) {
    std::memmove(items, items + head, (tail - head + 1) * sizeof(void*));
    tail -= head;
    head = 0;
  }
}

// Expects a list that is not empty. Taking the last item rewinds the list, so the space is used
// again without a move.
void* ZovPropagationQueue::List::take() {
  void* item = items[head++];
  if (head > tail) clear();
  return item;
}

void ZovPropagationQueue::init(List& list) {
  list.items = static_cast<void**>(std::malloc(128 * sizeof(void*)));
  if (!list.items) throw KivMemoryException();
  list.capacity = 128;
  list.clear();
}

ZovPropagationQueue::ZovPropagationQueue(ZovManagerI* manager)
    : pendingMin(0),
      pendingMax(0),
      manager_(manager),
      handlers_{},
      execute_{},
      levels_{},
      touched_{},
      depth_(0),
      stamp_(0) {
  // The lists start with null pointers, so if one allocation fails the destructor can free those
  // made before it.
  try {
    init(handlers_);
    init(touched_);
    for (auto& l : execute_) init(l);
    for (auto& l : levels_) init(l);
  } catch (...) {
    this->~ZovPropagationQueue();
    throw;
  }
}

ZovPropagationQueue::~ZovPropagationQueue() {
  std::free(handlers_.items);
  std::free(touched_.items);
  for (auto& l : execute_) std::free(l.items);
  for (auto& l : levels_) std::free(l.items);
  handlers_.items = touched_.items = nullptr;
  for (auto& l : execute_) l.items = nullptr;
  for (auto& l : levels_) l.items = nullptr;
}

bool ZovPropagationQueue::isEmpty() const {
  if (!handlers_.empty()) return false;
  for (auto& l : execute_)
    if (!l.empty()) return false;
  for (auto& l : levels_)
    if (!l.empty()) return false;
  return true;
}

// Only the outermost unfreeze propagates; with a depth of 2 the first call just lowers it. Surplus
// calls do nothing.
void ZovPropagationQueue::unfreeze() {
  if (depth_ <= 0) return;
  if (--depth_ == 0) propagate();
}

// Priorities outside 0 to 4 are moved to the nearer end. Unlike the other pushes, this one does
// not start propagation.
void ZovPropagationQueue::pushExecute(ZovKSRConstraintI* c) {
  int p = c->getPriority();
  if (p > 4) p = 4;
  if (p < 0) p = 0;
  execute_[p].push(c);
}

void ZovPropagationQueue::pushConstraint(ZovKSRConstraintI* c, int level) {
  if (level < 1) level = 1;
  if (level > 5) level = 5;
  levels_[level - 1].push(c);
  c->setQueueFlags(c->getQueueFlags() | ZovKSRConstraintI::InQueue);
  if (depth_ == 0) propagate();
}

// A handler already queued gets only the new stamp, so it has one entry however many events
// arrive. The two low bits of the state tell where it stands, and the Touched bit that it must be
// tidied up afterwards.
void ZovPropagationQueue::pushHandler(ZovKSREventHandlerI* h) {
  h->pushStamp_ = stamp_;
  if ((h->state_ & 3) == ZovKSREventHandlerI::Queued) return;
  if (h->state_ < ZovKSREventHandlerI::Touched) touched_.push(h);
  if ((h->state_ & 3) == 0) {
    handlers_.push(h);
    h->state_ = ZovKSREventHandlerI::Queued | ZovKSREventHandlerI::Touched;
  }
  if (depth_ == 0 && !manager_->isInEditMode()) propagate();
}

void ZovPropagationQueue::propagate() {
  if (depth_ != 0 || manager_->isInEditMode()) return;
  // Raised so that pushes made by the work below only add to the lists and do not start a nested
  // loop.
  ++depth_;
  manager_->clearPropagationLimitFlag();
  for (;;) {
    if (!handlers_.empty()) {
      auto* h = static_cast<ZovKSREventHandlerI*>(handlers_.take());
      ++stamp_;
      h->process();
      continue;
    }
    bool found = false;
    for (auto& l : execute_) {
      if (l.empty()) continue;
      static_cast<ZovKSRConstraintI*>(l.take())->execute();
      found = true;
      break;
    }
    if (found) continue;
    for (auto& l : levels_) {
      if (l.empty()) continue;
      auto* c = static_cast<ZovKSRConstraintI*>(l.take());
      ++stamp_;
      // Cleared before the constraint runs, so a push during its own propagation can mark it
      // again.
      c->setQueueFlags(c->getQueueFlags() & ~ZovKSRConstraintI::InQueue);
      if (c->isActive()) {
        manager_->countPropagation();
        c->propagate();
      }
      found = true;
      break;
    }
    if (!found) break;
  }
  endPropagation();
  --depth_;
}

// Removes the Touched mark and leaves the two low bits, so the next run records these handlers
// anew.
void ZovPropagationQueue::endPropagation() {
  while (!touched_.empty()) {
    auto* h = static_cast<ZovKSREventHandlerI*>(touched_.take());
    h->state_ &= 3;
  }
}

// Throws away all pending work without running it: handlers lose their events and state,
// constraints their queue flag. The depth returns to zero too, which drops freezes still open.
void ZovPropagationQueue::reset() {
  while (!handlers_.empty()) static_cast<ZovKSREventHandlerI*>(handlers_.take())->clearEvents();
  for (auto& l : levels_) {
    while (!l.empty()) {
      auto* c = static_cast<ZovKSRConstraintI*>(l.take());
      c->setQueueFlags(c->getQueueFlags() & ~ZovKSRConstraintI::InQueue);
    }
  }
  for (auto& l : execute_) l.clear();
  while (!touched_.empty()) static_cast<ZovKSREventHandlerI*>(touched_.take())->state_ = 0;
  depth_ = 0;
}
