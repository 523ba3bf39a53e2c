// The allocators of a CP solver object for the modelling layer's allocator interface: one for
// objects that live as long as the solver, one for objects that live for one search (reset at
// each), both over size-class pools carved from solver heaps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "zovp/kernel/allocators.h"

class KivCPI;
class KivSymbolTable;
class ZovKSRSizeAllocatorI;
class ZovSolverHeap;

// Abstract base of the solve allocator.
class ZovCPAlloc : public KivGenAlloc {
  KIV_RTTI_DECLARE(ZovCPAlloc)
public:
  explicit ZovCPAlloc(KivCPI* solver) : solver_(solver) {}
  ~ZovCPAlloc() override;
  KivCPI* getSolver() const { return solver_; }

private:
  KivCPI* solver_;
};

// For the solver's whole life: a size allocator on the solver's extraction heap.
class ZovPersistentAlloc : public KivGenAlloc {
  KIV_RTTI_DECLARE(ZovPersistentAlloc)
public:
  explicit ZovPersistentAlloc(KivCPI* solver);
  ~ZovPersistentAlloc() override;
  void* alloc(std::size_t bytes) override;
  void free(void* block, std::size_t bytes) override;
  const char* intern(const char* text) override;
  ZovKSRSizeAllocatorI* getSizeAllocator() const { return sizes_; }

private:
  KivCPI* solver_;
  ZovKSRSizeAllocatorI* sizes_;
  KivSymbolTable* symbols_;
};

// The engine's allocator interface over a solver's persistent allocator (the La models a solver
// takes over are built in it).
class ZovPersistentAllocator final : public ZovAllocator {
public:
  explicit ZovPersistentAllocator(ZovPersistentAlloc* alloc) : alloc_(alloc) {}
  void* allocate(std::uint64_t bytes) override { return alloc_->alloc(bytes); }
  void free(void* block, std::uint64_t bytes) override { alloc_->free(block, bytes); }

private:
  ZovPersistentAlloc* alloc_;
};

// For one search: a size allocator on its own heap; reset gives every block back at once.
class ZovSolveAlloc : public ZovCPAlloc {
  KIV_RTTI_DECLARE(ZovSolveAlloc)
public:
  explicit ZovSolveAlloc(KivCPI* solver);
  ZovSolveAlloc(KivCPI* solver, ZovSolverHeap* heap);
  ~ZovSolveAlloc() override;
  void* alloc(std::size_t bytes) override;
  void free(void* block, std::size_t bytes) override;
  const char* intern(const char* text) override;
  void reset();
  ZovKSRSizeAllocatorI* getSizeAllocator() const { return sizes_; }
  ZovSolverHeap* getHeap() const { return heap_; }

private:
  KivSymbolTable* symbols_;
  ZovSolverHeap* heap_;
  ZovKSRSizeAllocatorI* sizes_;
};
