/*
 * Counts how often each solution is held by the pools a monitor is attached to. A handler
 * registered with the pools turns their events into onAdded and onRemoved, and attaching or
 * detaching sends the present contents through the same two calls. The life monitor builds on the
 * count, moving a solution between its live and dropped pools when the count leaves or reaches
 * zero.
 */
#include "zovp/multipoint/pools/monitors.h"

#include <cstring>

#include "zovp/multipoint/base/owning_guard.h"

KIV_RTTI_DEFINE(KivKSRSolutionMonitorI, KivExtensibleRttiMemoryManagerObjectI)
KIV_RTTI_DEFINE(KivKSRSolutionReferenceMonitorI, KivKSRSolutionMonitorI)
KIV_RTTI_DEFINE(KivKSRSolutionLifeMonitorI, KivKSRSolutionReferenceMonitorI)

void KivKSRIIMHandleEventI::handleEvent(const KivKSREvent& event) {
  // Foreign events are dropped first, and each cast below follows a test of the exact event type.
  // A pool that ends is detached, which gives back the references it held.
  if (!event.isType(KivKSRSolutionPool::Event::GetTypeInfo())) return;
  if (event.isType(KivKSRSolutionPool::AddedEvent::GetTypeInfo()))
    monitor_->onAdded(static_cast<const KivKSRSolutionPool::AddedEvent&>(event).getSolution());
  else if (event.isType(KivKSRSolutionPool::RemovedEvent::GetTypeInfo()))
    monitor_->onRemoved(static_cast<const KivKSRSolutionPool::RemovedEvent&>(event).getSolution());
  else if (event.isType(KivKSRSolutionPool::EndEvent::GetTypeInfo()))
    monitor_->detach(static_cast<const KivKSRSolutionPool::EndEvent&>(event).getPool());
}

KivTypeToken KivKSRIIMHandleEventI::getEventType(const KivKSRAnyPoolI*) const {
  // Naming the common base type covers the added, removed and end events together.
  return KivKSRSolutionPool::Event::GetTypeInfo();
}

KivKSRSolutionMonitorI::KivKSRSolutionMonitorI(KivGenAlloc* memoryManager)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager),
      handler_(new (memoryManager) KivKSRIIMHandleEventI(memoryManager, this)) {}

// The destructor detaches nothing, so pools still using the handler must be detached or ended
// before the monitor is deleted.
KivKSRSolutionMonitorI::~KivKSRSolutionMonitorI() { delete handler_; }

KivKSRSolutionPool KivKSRSolutionMonitorI::makePool(KivGenAlloc* memoryManager, const char* name) {
  auto* pool = new (memoryManager) KivKSRSolutionPoolI(memoryManager, name);
  KivKSROwningGuard guard([pool] { delete pool; });
  // Attached before it is returned, so no later addition goes uncounted; the guard deletes the
  // pool if this throws.
  attach(pool);
  guard.release();
  return KivKSRSolutionPool(pool);
}

void KivKSRSolutionMonitorI::attach(KivKSRAnyPoolI* pool) {
  pool->addListener(handler_);
  // Solutions already in the pool are reported as if just added, so that a later detach, which
  // reports each one as removed, balances the count.
  for (std::int64_t i = 0; i < pool->getSize(); ++i) onAdded(static_cast<KivSolutionI*>(pool->get(i)));
}

void KivKSRSolutionMonitorI::detach(KivKSRAnyPoolI* pool) {
  pool->removeListener(handler_);
  for (std::int64_t i = 0; i < pool->getSize(); ++i) onRemoved(static_cast<KivSolutionI*>(pool->get(i)));
}

KivKSRSolutionReferenceMonitorI::KivKSRSolutionReferenceMonitorI(KivGenAlloc* memoryManager, const char* propertyName)
    : KivKSRSolutionMonitorI(memoryManager), propertyName_(memoryManager->intern(propertyName)) {}

KivKSRSolutionReferenceMonitorI::~KivKSRSolutionReferenceMonitorI() = default;

// Answers true only when the count goes from 0 to 1. The count lives in the solution's data slots
// if it has them, otherwise in an integer property, where a missing property means 0.
bool KivKSRSolutionReferenceMonitorI::onAdded(KivSolutionI* solution) {
  if (KivKSRSolutionDataSlots* data = KivKSRSolutionDataSlotsOf(solution)) return ++data->referenceCount == 1;
  KivInt n = solution->hasProperty(propertyName_) ? solution->getIntProperty(propertyName_) : 0;
  solution->setIntProperty(propertyName_, ++n);
  return n == 1;
}

// Answers true only when the count returns to 0. A solution added to two pools gives true, false;
// removing it from both gives false, true. Each call must match an earlier onAdded.
bool KivKSRSolutionReferenceMonitorI::onRemoved(KivSolutionI* solution) {
  if (KivKSRSolutionDataSlots* data = KivKSRSolutionDataSlotsOf(solution)) return --data->referenceCount == 0;
  KivInt n = solution->getIntProperty(propertyName_) - 1;
  solution->setIntProperty(propertyName_, n);
  return n == 0;
}

KivKSRSolutionLifeMonitorI::KivKSRSolutionLifeMonitorI(KivGenAlloc* memoryManager, const char* propertyName)
    : KivKSRSolutionReferenceMonitorI(memoryManager, propertyName),
      live_(new (memoryManager) KivKSRSolutionPoolI(memoryManager)),
      dropped_(nullptr) {
  // A constructor that throws does not run its own destructor, so the guard frees live_ if making
  // dropped_ fails.
  KivKSROwningGuard guard([this] { delete live_; });
  dropped_ = new (memoryManager) KivKSRSolutionPoolI(memoryManager);
  guard.release();
}

KivKSRSolutionLifeMonitorI::~KivKSRSolutionLifeMonitorI() {
  delete live_;
  delete dropped_;
}

bool KivKSRSolutionLifeMonitorI::onAdded(KivSolutionI* solution) {
  bool first = KivKSRSolutionReferenceMonitorI::onAdded(solution);
  if (first) {
    live_->add(solution);
    // A solution that comes back leaves the dropped pool; one seen for the first time is not in
    // it, hence the lookup before the removal.
    if (dropped_->lastIndexOf(solution) >= 0) dropped_->remove(solution);
  }
  return first;
}

bool KivKSRSolutionLifeMonitorI::onRemoved(KivSolutionI* solution) {
  bool last = KivKSRSolutionReferenceMonitorI::onRemoved(solution);
  // While other references remain nothing moves; only the last removal takes the solution from
  // live_ to dropped_.
  if (last) {
    live_->remove(solution);
    dropped_->add(solution);
  }
  return last;
}
