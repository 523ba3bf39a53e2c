// Solution monitors: listeners of the pools they watch that count, per solution, how many watched
// pools hold it; the life monitor keeps a pool of the live solutions and one of those whose last
// reference has gone.
#pragma once

#include "zovp/multipoint/pools/pools.h"

class KivKSRSolutionMonitorI;

// Hands the solution-pool events of a watched pool to its monitor.
class KivKSRIIMHandleEventI : public KivKSRListenerI {
public:
  KivKSRIIMHandleEventI(KivGenAlloc* memoryManager, KivKSRSolutionMonitorI* monitor)
      : KivKSRListenerI(memoryManager), monitor_(monitor) {}
  void handleEvent(const KivKSREvent& event) override;
  KivTypeToken getEventType(const KivKSRAnyPoolI* pool) const override;

private:
  KivKSRSolutionMonitorI* monitor_;
};

class KivKSRSolutionMonitorI : public KivExtensibleRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivKSRSolutionMonitorI)
public:
  explicit KivKSRSolutionMonitorI(KivGenAlloc* memoryManager);
  ~KivKSRSolutionMonitorI() override;
  KivKSRSolutionMonitorI(const KivKSRSolutionMonitorI&) = delete;
  KivKSRSolutionMonitorI& operator=(const KivKSRSolutionMonitorI&) = delete;
  // A new solution pool on the memory manager, watched by this monitor.
  virtual KivKSRSolutionPool makePool(KivGenAlloc* memoryManager, const char* name);
  // True when the solution just got its first reference.
  virtual bool onAdded(KivSolutionI* solution) = 0;
  // True when the solution lost its last reference.
  virtual bool onRemoved(KivSolutionI* solution) = 0;
  // Watches the pool; its solutions count as added, in pool order.
  void attach(KivKSRAnyPoolI* pool);
  // Stops watching; the solutions still in it count as removed, in pool order.
  void detach(KivKSRAnyPoolI* pool);

private:
  KivKSRIIMHandleEventI* handler_;
};

// Counts in the solution's evolutionary data, or in its integer property of the given name.
class KivKSRSolutionReferenceMonitorI : public KivKSRSolutionMonitorI {
  KIV_RTTI_DECLARE(KivKSRSolutionReferenceMonitorI)
public:
  KivKSRSolutionReferenceMonitorI(KivGenAlloc* memoryManager, const char* propertyName);
  ~KivKSRSolutionReferenceMonitorI() override;
  bool onAdded(KivSolutionI* solution) override;
  // KivNamedPropertySet::NotPresent for a solution never counted.
  bool onRemoved(KivSolutionI* solution) override;

private:
  const char* propertyName_;
};

class KivKSRSolutionLifeMonitorI : public KivKSRSolutionReferenceMonitorI {
  KIV_RTTI_DECLARE(KivKSRSolutionLifeMonitorI)
public:
  KivKSRSolutionLifeMonitorI(KivGenAlloc* memoryManager, const char* propertyName);
  // Deletes the live and dropped pools (not their solutions).
  ~KivKSRSolutionLifeMonitorI() override;
  bool onAdded(KivSolutionI* solution) override;
  bool onRemoved(KivSolutionI* solution) override;
  KivKSRSolutionPoolI* getLivePool() const { return live_; }
  KivKSRSolutionPoolI* getDroppedPool() const { return dropped_; }

private:
  KivKSRSolutionPoolI* live_;
  KivKSRSolutionPoolI* dropped_;
};
