/*
 * Manages the memory of reference-counted objects shared within a solver. An object whose count
 * reaches 0 is not deleted at once but queued at the solver's manager, which deletes the queue
 * before its next allocation. Operator new and delete both go through that manager, found by way
 * of the maker or of the object itself.
 */
#include "zovp/multipoint/base/shared_objects.h"

#include "kiv/env.h"
#include "zovp/multipoint/base/owning_guard.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(KivSharedObjectMemoryManagerI, KivGenAlloc)
KIV_RTTI_DEFINE(KivSharedObjectI, KivRtti)
KIV_RTTI_DEFINE(ZovWorkMemoryManagerI, KivGenAlloc)

KivSharedObjectMakerI::~KivSharedObjectMakerI() = default;

KivSharedObjectMemoryManagerI::KivSharedObjectMemoryManagerI(KivCPI* solver)
    : solver_(solver), pending_(solver->getSolveAlloc()) {}

KivSharedObjectMemoryManagerI::~KivSharedObjectMemoryManagerI() = default;

// Creates the manager at the first call and stores it in the solver, so later calls return the
// same one. The guard gives the memory back if the constructor throws.
KivSharedObjectMemoryManagerI* KivSharedObjectMemoryManagerI::get(KivCPI* solver) {
  if (void* state = solver->getMultiPointState()) return static_cast<KivSharedObjectMemoryManagerI*>(state);
  ZovSolveAlloc* solveAlloc = solver->getSolveAlloc();
  void* memory = solveAlloc->alloc(sizeof(KivSharedObjectMemoryManagerI));
  KivKSROwningGuard guard([&] { solveAlloc->free(memory, sizeof(KivSharedObjectMemoryManagerI)); });
  auto* manager = ::new (memory) KivSharedObjectMemoryManagerI(solver);
  guard.release();
  solver->setMultiPointState(manager);
  return manager;
}

// Runs until the queue is empty, so an object released by a destructor along the way is deleted in
// the same call.
void KivSharedObjectMemoryManagerI::flush() {
  while (!pending_.isEmpty()) delete pending_.pop();
}

void* KivSharedObjectMemoryManagerI::alloc(std::size_t size) {
  flush();
  return solver_->getSolveAlloc()->alloc(size);
}

void KivSharedObjectMemoryManagerI::free(void* p, std::size_t size) { solver_->getSolveAlloc()->free(p, size); }

const char* KivSharedObjectMemoryManagerI::intern(const char* text) { return solver_->getSolveAlloc()->intern(text); }

KivSharedObjectI::~KivSharedObjectI() = default;

// Accepts null. The last release merely queues the object, so its destructor runs later, in
// flush().
void KivSharedObjectI::release(KivSharedObjectI* object) {
  if (!object) return;
  if (--object->refCount_ == 0) KivSharedObjectMemoryManagerI::get(object->getSolver())->addPending(object);
}

void* KivSharedObjectI::operator new(std::size_t size, KivSharedObjectMakerI* maker) {
  return KivSharedObjectMemoryManagerI::get(maker->getSolver())->alloc(size);
}

// Called by the language when a constructor throws after the matching operator new; no size is
// available here, so 0 is passed.
void KivSharedObjectI::operator delete(void* p, KivSharedObjectMakerI* maker) noexcept {
  KivSharedObjectMemoryManagerI::get(maker->getSolver())->free(p, 0);
}

void KivSharedObjectI::operator delete(KivSharedObjectI* p, std::destroying_delete_t, std::size_t size) {
  // The manager has to be fetched before the destructor runs, because getSolver() needs the living
  // object.
  KivSharedObjectMemoryManagerI* manager = KivSharedObjectMemoryManagerI::get(p->getSolver());
  p->~KivSharedObjectI();
  manager->free(p, size);
}

ZovWorkMemoryManagerI::~ZovWorkMemoryManagerI() = default;

void* ZovWorkMemoryManagerI::alloc(std::size_t size) { return solver_->getGeneralAllocator()->alloc(size); }

const char* ZovWorkMemoryManagerI::intern(const char* text) { return solver_->getEnv()->intern(text); }
