// Interval scopes: selections of the scheduler's intervals kept up to date as intervals come and
// their state changes. A root scope is fed by the scheduler, a child scope by its parent; a lock
// forbids two nested iterations over one scope within a search node.
#pragma once

#include <cstdint>

#include "zovp/sched/containers.h"
#include "zovp/sched/sched_exceptions.h"

class ZovManagerI;
class ZovsIntervalVarI;
class ZovsSchedulerI;

class KivLockedScopeException : public KivEngineException {
public:
  KivLockedScopeException();
  KivLockedScopeException(const KivLockedScopeException&) = default;
  ~KivLockedScopeException() override;
  void raise() const override;
};

class ZovsIntervalScopeI {
public:
  using Test = bool (*)(const ZovsIntervalVarI* interval);
  // A root scope of the scheduler (registered with it), or a child scope of a parent.
  ZovsIntervalScopeI(ZovsSchedulerI* scheduler, Test filter, Test openTest);
  ZovsIntervalScopeI(ZovsIntervalScopeI* parent, Test filter, Test openTest);
  virtual ~ZovsIntervalScopeI();
  // Fills the selection: a root from the scheduler's intervals, a child from its parent's.
  virtual void collect();
  virtual void refresh() {}
  virtual bool query() const { return true; }
  // 0 rejected by the filter, 1 accepted but decided, 2 accepted and open.
  virtual int accept(const ZovsIntervalVarI* interval) const;
  // An interval the scheduler registers (or the parent accepts): selected when accepted, then
  // offered to the children.
  void offer(ZovsIntervalVarI* interval);
  void lock();
  void unlock() { locked_ = 0; }
  bool isLocked() const { return locked_ != 0; }
  // The selection's bounds and size; a lock of an earlier search node is dropped first.
  std::int64_t beginIteration(void* const*& first, void* const*& last);
  std::int64_t size() const { return selection_.size(); }
  ZovsIntervalVarI* at(std::int64_t i) const { return static_cast<ZovsIntervalVarI*>(selection_[i]); }
  ZovsIntervalScopeI* getParent() const { return parent_; }

private:
  void dropStaleLock();
  ZovManagerI* manager_;
  ZovsSchedulerI* scheduler_;
  ZovsIntervalScopeI* parent_;
  ZovRevPtrStack children_;
  ZovRevPtrStack selection_;
  std::int64_t stamp_;
  Test filter_;
  Test openTest_;
  std::int64_t locked_ = 0;
};
