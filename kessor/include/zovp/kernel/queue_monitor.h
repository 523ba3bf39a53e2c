// The neutral monitor of the propagation queue: every hook does nothing.
#pragma once

// Supplies virtual hooks with empty bodies, so a subclass overrides just the events it needs and
// the rest cost a call without effect.
class ZovManagerI;
class ZovKSRConstraintI;
class ZovKSRDemonI;

class ZovQueueMonitorI {
public:
  explicit ZovQueueMonitorI(ZovManagerI* manager) : manager_(manager) {}
  virtual ~ZovQueueMonitorI();
  // An override must match the parameter types exactly; otherwise it declares a separate function
  // and this empty body still runs.
  virtual void beforePost(ZovKSRConstraintI*) {}
  virtual void afterPost(ZovKSRConstraintI*) {}
  virtual void beforePropagate(ZovKSRConstraintI*) {}
  virtual void afterPropagate(ZovKSRConstraintI*) {}
  virtual void onDemonAttached(ZovKSRDemonI*) {}
  virtual void onAdd(ZovKSRConstraintI*, void*) {}
  virtual void onInitialPropagation() {}
  // Holds a place among the virtuals: removing or moving it means recompiling subclasses and
  // callers together.
  virtual void unused1() {}
  virtual void onDemonRun(ZovKSRDemonI*) {}
  virtual void onBacktrack() {}
  virtual void beforeLeaveEditMode() {}
  virtual void afterLeaveEditMode() {}
  virtual void unused2() {}
  virtual void unused3() {}
  virtual void unused4() {}
  ZovManagerI* getManager() const { return manager_; }

private:
  // Set once at construction; subclasses read it through getManager().
  ZovManagerI* manager_;
};
