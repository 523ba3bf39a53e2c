/*
 * Keeps a selection of intervals that pass a filter, drawn from the scheduler for a root scope and
 * from the parent's selection for a nested one. accept gives the verdict that collect and offer
 * share: 0 for rejected, 1 for passing the filter but not the open test, 2 for passing both.
 * collect fills a scope in bulk, while offer passes one interval down the tree of scopes, asking
 * the children even where their parent rejects it. A lock is tied by stamp_ to the manager's count
 * of choice points, so it lapses once that count has grown.
 */
#include "zovp/sched/interval_scope.h"

#include "zovp/kernel/manager.h"
#include "zovp/sched/interval_var.h"
#include "zovp/sched/scheduler.h"

KivLockedScopeException::KivLockedScopeException()
    : KivEngineException("Scope already locked", "src/zovsscopei", "ZovsIntervalScopeI::lock", 109) {}
KivLockedScopeException::~KivLockedScopeException() = default;
void KivLockedScopeException::raise() const { throw *this; }

ZovsIntervalScopeI::ZovsIntervalScopeI(ZovsSchedulerI* scheduler, Test filter, Test openTest)
    : manager_(scheduler->getManager()),
      scheduler_(scheduler),
      parent_(nullptr),
      stamp_(manager_->getNumberOfChoicePoints()),
      filter_(filter),
      openTest_(openTest) {
  children_.init(manager_, 2);
  selection_.init(manager_, 2);
  scheduler->addIntervalScope(this);
}

ZovsIntervalScopeI::ZovsIntervalScopeI(ZovsIntervalScopeI* parent, Test filter, Test openTest)
    : manager_(parent->manager_),
      scheduler_(nullptr),
      parent_(parent),
      stamp_(manager_->getNumberOfChoicePoints()),
      filter_(filter),
      openTest_(openTest) {
  children_.init(manager_, 2);
  selection_.init(manager_, 2);
  parent->children_.push(manager_, this);
}

ZovsIntervalScopeI::~ZovsIntervalScopeI() = default;

int ZovsIntervalScopeI::accept(const ZovsIntervalVarI* interval) const {
  if (filter_ && !filter_(interval)) return 0;
  return !openTest_ || openTest_(interval) ? 2 : 1;
}

void ZovsIntervalScopeI::offer(ZovsIntervalVarI* interval) {
  if (accept(interval) != 0) {
    selection_.push(manager_, interval);
    // A zero stamp makes the lock look stale: with a count of 5, the next lock or beginIteration
    // sees 0 < 5 and clears locked_.
    stamp_ = 0;
  }
  for (std::int64_t i = 0; i < children_.size(); ++i) static_cast<ZovsIntervalScopeI*>(children_[i])->offer(interval);
}

void ZovsIntervalScopeI::dropStaleLock() {
  if (stamp_ < manager_->getNumberOfChoicePoints()) {
    locked_ = 0;
    stamp_ = manager_->getNumberOfChoicePoints();
  }
}

void ZovsIntervalScopeI::lock() {
  dropStaleLock();
  if (locked_) KivLockedScopeException().raise();
  locked_ = 1;
}

std::int64_t ZovsIntervalScopeI::beginIteration(void* const*& first, void* const*& last) {
  dropStaleLock();
  first = selection_.items();
  last = selection_.items() + selection_.size();
  return selection_.size();
}

void ZovsIntervalScopeI::collect() {
  if (!parent_) {
    for (std::int64_t i = 0; i < scheduler_->getNumberOfIntervals(); ++i) {
      ZovsIntervalVarI* x = scheduler_->getInterval(i);
      if (accept(x) != 0) selection_.push(manager_, x);
    }
    return;
  }
  // The parent's lock is released however the walk ends.
  struct Unlock {
    ZovsIntervalScopeI* scope;
    ~Unlock() { scope->unlock(); }
  };
  parent_->lock();
  Unlock unlock{parent_};
  // Pushes happen only after open is set, and an open pass returns, so the second pass cannot add
  // duplicates. It runs after a refresh of a parent that had no interval with code 2.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool open = false;
    for (std::int64_t i = 0; i < parent_->selection_.size();) {
      auto* x = static_cast<ZovsIntervalVarI*>(parent_->selection_[i]);
      const int code = parent_->accept(x);
      if (code == 0) {
        // The index stays put because another element now occupies slot i.
        parent_->selection_.removeAt(manager_, i);
        continue;
      }
      ++i;
      if (code == 1) continue;
      open = true;
      if (accept(x) != 0) selection_.push(manager_, x);
    }
    if (open) return;
    parent_->refresh();
  }
}
