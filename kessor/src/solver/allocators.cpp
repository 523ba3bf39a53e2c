/*
 * Two allocators hand out solver memory through a size allocator laid over a solver heap: one over
 * the extraction heap, the other over a solve heap that reset() empties as a whole. Both answer a
 * zero-byte request with null and ignore the freeing of null or of zero bytes. Strings are
 * interned in the environment, so they do not come from these heaps.
 */
#include "zovp/solver/allocators.h"

#include "kiv/env.h"
#include "zovp/kernel/allocators.h"
#include "zovp/kernel/manager.h"
#include "zovp/solver/solver.h"

KIV_RTTI_DEFINE(ZovCPAlloc, KivGenAlloc)
KIV_RTTI_DEFINE(ZovPersistentAlloc, KivGenAlloc)
KIV_RTTI_DEFINE(ZovSolveAlloc, ZovCPAlloc)

ZovCPAlloc::~ZovCPAlloc() = default;

namespace {
// A size allocator on the heap, unpooled (one block per request) when the heap is.
ZovKSRSizeAllocatorI* makeSizes(ZovManagerI* manager, ZovSolverHeap* heap) {
  auto* sizes = new ZovKSRSizeAllocatorI(manager, heap);
  if (heap->getMode() == ZovSolverHeap::SeparateBlocks) sizes->setPooling(false);
  return sizes;
}
void endSizes(ZovKSRSizeAllocatorI* sizes) {
  // reset() leaves sizes_ null until the new allocator is made, so the destructor can meet null if
  // that step throws.
  if (!sizes) return;
  sizes->releasePools();
  delete sizes;
}
}  // namespace

ZovPersistentAlloc::ZovPersistentAlloc(KivCPI* solver)
    : solver_(solver),
      sizes_(makeSizes(solver->getManager(), solver->getExtractionHeap())),
      symbols_(solver->getEnv()->getSymbolTable()) {}

ZovPersistentAlloc::~ZovPersistentAlloc() { endSizes(sizes_); }

void* ZovPersistentAlloc::alloc(std::size_t bytes) { return bytes ? sizes_->allocate(bytes) : nullptr; }

void ZovPersistentAlloc::free(void* block, std::size_t bytes) {
  if (block && bytes) sizes_->free(block, bytes);
}

const char* ZovPersistentAlloc::intern(const char* text) { return solver_->getEnv()->intern(text); }

ZovSolveAlloc::ZovSolveAlloc(KivCPI* solver) : ZovSolveAlloc(solver, solver->getSolveHeap()) {}

ZovSolveAlloc::ZovSolveAlloc(KivCPI* solver, ZovSolverHeap* heap)
    : ZovCPAlloc(solver),
      symbols_(solver->getEnv()->getSymbolTable()),
      heap_(heap),
      sizes_(makeSizes(solver->getManager(), heap)) {}

ZovSolveAlloc::~ZovSolveAlloc() { endSizes(sizes_); }

void* ZovSolveAlloc::alloc(std::size_t bytes) { return bytes ? sizes_->allocate(bytes) : nullptr; }

void ZovSolveAlloc::free(void* block, std::size_t bytes) {
  if (block && bytes) sizes_->free(block, bytes);
}

const char* ZovSolveAlloc::intern(const char* text) { return getSolver()->getEnv()->intern(text); }

// The order matters: the old size allocator gives up its pools while the heap beneath still holds
// them, then the heap is reset, then a new size allocator starts on the emptied heap.
void ZovSolveAlloc::reset() {
  endSizes(sizes_);
  sizes_ = nullptr;
  heap_->reset();
  sizes_ = makeSizes(getSolver()->getManager(), heap_);
}
