#include "kiv/env.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <typeinfo>

#include "env/env_lock.h"
#include "env/env_pools.h"
#include "env/null_stream.h"
#include "kiv/attached_algorithm.h"
#include "kiv/env_id_table.h"
#include "kiv/expander.h"
#include "kiv/local_env.h"
#include "kiv/model_evaluator.h"
#include "kiv/number.h"
#include "kiv/scope_guard.h"
#include "kiv/timer.h"

// ---- KivEnv -------------------------------------------------------------------------------------

KivEnv::AbortException::AbortException() : KivException("KivEnv has been requested to abort.") {}
KivEnv::AbortException::~AbortException() = default;

KivEnv::IncompatibleMemoryManagerException::IncompatibleMemoryManagerException()
    : KivException("Incompatible memory manager") {}
KivEnv::IncompatibleMemoryManagerException::~IncompatibleMemoryManagerException() = default;

KivEnv::KivEnv() : impl_(nullptr) {
  impl_ = new (std::nothrow) KivEnvI();
  if (impl_ == nullptr) throw KivMemoryException();
}

KivEnv::KivEnv(const KivMemoryManager& memoryManager) : impl_(memoryManager.getEnv()) {}

void KivEnv::end() {
  if (impl_ == nullptr) return;
  impl_->end();
  delete impl_;
  impl_ = nullptr;
}

KivMemoryManager KivEnv::getMemoryManager() const {
  if (impl_ == nullptr) throw KivEmptyHandleException();
  return impl_->getMemoryManager();
}

// ---- creation -----------------------------------------------------------------------------------

KivEnvI::KivEnvI() {
  // A failed construction gives back what was made so far.
  KivOnUnwind release([this] {
    endPlugInRegistry();
    releaseMemory();
  });
  try {
    // 1. Flags and the allocation part.
    flags = 0;
    memoryManagerOn = std::getenv("KIV_NO_MEMORY_MANAGER") == nullptr ? 1 : 0;
    pooling = memoryManagerOn;
    largeBlocks = new KivEnvLargeBlockList(-1);
    const char* limitText = std::getenv("KIV_MEMORY_MANAGER_LIMIT");
    limit = limitText != nullptr ? static_cast<KivInt>(std::atoi(limitText)) : DefaultLimit;
    poolCount = 0;
    KivInt cellSize = 8;
    for (; cellSize <= 64; cellSize += 8) pools[poolCount++] = new KivEnvSizePool(cellSize);
    cellSize = 64;
    while (poolCount < MaxPools && cellSize < limit) {
      cellSize *= 2;
      pools[poolCount++] = new KivEnvSizePool(cellSize);
    }
    for (KivInt i = 0; i < poolCount; ++i) pools[i]->setPooled(pooling != 0);

    // 2. Streams.
    out = &std::cout;
    warning = &std::cerr;
    error = &std::cerr;
    nullStream = new KivNullStream();

    // 3. Timer, plus infinity, pooling bit; the timer is started.
    timer = new KivTimer();
    KivSetInfinity();
    if (memoryManagerOn) flags |= 1;
    timer->start();

    // 4. The allocator object.
    allocator = new KivMadrigoAlloc(this);

    // 5. Symbol table (31 buckets on a memory manager over the allocator) made here.
    makeSymbolTable();

    // 6. Identity table.
    ids = new KivEnvIdTable(this, KivEnvIdTable::InitialCapacity);

    // 7. Plug-in registry made here.
    makePlugInRegistry();

    // 8. Term-cell pools.
    termCells = new KivEnvSizePool(termCellSize);
    termCells->setPooled(memoryManagerOn != 0);
    quadCells = new KivEnvSizePool(quadCellSize);
    quadCells->setPooled(memoryManagerOn != 0);

    // 9. Recycle bin made here.
    makeRecycleBin();

    // 10. The default makers of model evaluators and of the expander.
    evaluatorFactory = &KivMakeModelEvaluator;
    expanderFactory = &KivMakeDefaultExpander;
  } catch (const std::bad_alloc&) {
    throw KivMemoryException();
  }
}

KivEnvI::~KivEnvI() {
  if (!ended_) end();
}

// ---- end ----------------------------------------------------------------------------------------

void KivEnvI::end() {
  if (ended_) return;
  ended_ = true;

  // 1. Owner thread, hooks and factories.
  delete ownerThread;
  ownerThread = nullptr;
  ownerThreadSet = 0;
  any2Bool = nullptr;
  endEndWatches();
  evaluatorExtractorHook = nullptr;
  expanderExtractorHook = nullptr;
  evaluatorFactory = nullptr;
  expanderFactory = nullptr;
  slots[KivEnvSlotRefCountManager] = nullptr;

  // 2. Destroyable objects deleted here (with `ending` set).
  ending = 1;
  endDestroyables();
  ending = 0;

  // 3. Attached algorithms, always the head of the list. The head is unlinked first so that an
  //    algorithm that does not detach itself is still deleted once.
  while (algorithms != nullptr) {
    KivAttachedAlgorithmI* head = algorithms;
    algorithms = head->nextAttached_;
    head->nextAttached_ = nullptr;
    delete head;
  }
  expander = nullptr;

  // 4. The installed deleter deleted here.
  endDeleter();

  // 5. With pooling off, every live extractable is deleted once (with `ending` set).
  if (!pooling) {
    ending = 1;
    endLiveExtractables();
    ending = 0;
  }

  // 6. Plug-in registry cleared and deleted here (with `ending` set).
  ending = 1;
  endPlugInRegistry();
  ending = 0;

  // 7. Identity table; copy table deleted here.
  delete ids;
  ids = nullptr;
  endCopyTable();

  // 8.-10. Term-cell pools, allocator object, mutex, mark arrays, null stream and all pools.
  releaseMemory();
}

void KivEnvI::releaseMemory() {
  // (An identity table still present here only comes from a failed creation.)
  delete ids;
  ids = nullptr;
  for (KivEnvSizePool* pool : {termCells, quadCells}) {
    if (pool == nullptr) continue;
    pool->releaseAll();
    delete pool;
  }
  termCells = nullptr;
  quadCells = nullptr;
  delete allocator;
  allocator = nullptr;
  endMutex();
  freeMarkArrays();
  delete nullStream;
  nullStream = nullptr;
  delete timer;
  timer = nullptr;
  for (KivInt i = 0; i < poolCount; ++i) {
    pools[i]->releaseAll();
    delete pools[i];
    pools[i] = nullptr;
  }
  poolCount = 0;
  // (After the pools, whose chunks may be carved from its pages.)
  KivEnvPools::freeList(largeBlocks);
  largeBlocks = nullptr;
}

// ---- allocation ---------------------------------------------------------------------------------

void KivEnvI::checkAllocation() const {
  if (ownerThreadSet && ownerThread != nullptr && *ownerThread != std::this_thread::get_id())
    throw KivEnvAllocatorThreadMismatch();
  if (allocationDisabled) throw KivEnvAllocationDisabled();
}

void* KivEnvI::alloc(std::size_t size) {
  // (The checks only fail with an owner thread set or allocation disabled.)
  if (ownerThreadSet || allocationDisabled) checkAllocation();
  if (localEnv != nullptr) return localEnv->alloc(size);
  return poolAlloc(size);
}

void* KivEnvI::allocZeroed(std::size_t size) {
  checkAllocation();
  if (localEnv == nullptr && size != 0 && size <= static_cast<std::size_t>(KivIntMax)) {
    if (static_cast<KivInt>(size) >= limit) return KivEnvPools::allocLarge(largeBlocks, size, true);
    const KivInt c = KivEnvPools::sizeClassIndex(size);
    if (c < poolCount) return KivEnvPools::popCell(pools[c], this, true);
  }
  void* p = alloc(size);
  if (p != nullptr && size != 0) std::memset(p, 0, size);
  return p;
}

void* KivEnvI::poolAlloc(std::size_t size) {
  if (static_cast<KivInt>(size) >= limit || size > static_cast<std::size_t>(KivIntMax))
    return KivEnvPools::allocLarge(largeBlocks, size);
  if (size == 0) return nullptr;
  KivInt c = KivEnvPools::sizeClassIndex(size);
  if (c >= poolCount) throw KivMemoryException();
  return KivEnvPools::popCell(pools[c], this);
}

void KivEnvI::free(void* p, std::size_t size) {
  checkAllocation();
  if (localEnv != nullptr) {
    localEnv->free(p, size);
    return;
  }
  poolFree(p, size);
}

void KivEnvI::poolFree(void* p, std::size_t size) {
  if (p == nullptr) return;
  if (static_cast<KivInt>(size) >= limit || size > static_cast<std::size_t>(KivIntMax)) {
    KivEnvPools::freeLarge(largeBlocks, p);
    return;
  }
  // No cell is ever handed out for 0 bytes below the limit.
  if (size == 0) return;
  KivEnvPools::release(this, p, size);
}

KivTermCell* KivEnvI::newTermCell(KivNumVarI* variable, KivNum coefficient) {
  void* p = localEnv != nullptr ? localEnv->alloc(sizeof(KivTermCell)) : KivEnvPools::popCell(termCells, this);
  return new (p) KivTermCell{variable, nullptr, coefficient};
}

void KivEnvI::freeTermCell(KivTermCell* cell) {
  if (cell == nullptr) return;
  if (localEnv != nullptr) {
    localEnv->free(cell, sizeof(KivTermCell));
    return;
  }
  releaseTermCell(termCells, cell);
}

void KivEnvI::freeQuadTermCell(KivQuadTermCell* cell) {
  if (cell == nullptr) return;
  if (localEnv != nullptr) {
    localEnv->free(cell, sizeof(KivQuadTermCell));
    return;
  }
  releaseTermCell(quadCells, cell);
}

void KivEnvI::releaseTermCell(KivEnvSizePool* pool, void* cell) {
  if (pool->pooled)
    KivEnvPools::pushCell(pool, cell);
  else
    KivEnvPools::freeLarge(pool->blocks, cell);
  pool->bytesInUse -= pool->cellSize;
}

void* KivEnvI::popQuadCell() {
  return localEnv != nullptr ? localEnv->alloc(sizeof(KivQuadTermCell)) : KivEnvPools::popCell(quadCells, this);
}

KivInt KivEnvI::getMemoryUsage() const {
  KivInt total = 0;
  for (KivInt i = 0; i < poolCount; ++i) total += pools[i]->usage();
  if (termCells != nullptr) total += termCells->usage();
  if (quadCells != nullptr) total += quadCells->usage();
  if (largeBlocks != nullptr) total += largeBlocks->bytes;
  return total;
}

char* KivEnvI::copyString(const char* text) {
  if (text == nullptr) return nullptr;
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(alloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

void KivEnvI::freeString(const char* text) {
  if (text == nullptr) return;
  free(const_cast<char*>(text), std::strlen(text) + 1);
}

void KivEnvI::bindOwnerThread() {
  if (ownerThread == nullptr) ownerThread = new std::thread::id();
  *ownerThread = std::this_thread::get_id();
  ownerThreadSet = 1;
}

void KivEnvI::unbindOwnerThread() { ownerThreadSet = 0; }

bool KivEnvI::isAllocatorThread() const {
  return !ownerThreadSet || ownerThread == nullptr || *ownerThread == std::this_thread::get_id();
}

void KivEnvI::installLocalEnv(KivLocalEnvI* local) {
  local->setPrevious(localEnv);
  localEnv = local;
}

void KivEnvI::removeLocalEnv(KivLocalEnvI* local) {
  if (localEnv == local) localEnv = local->getPrevious();
  local->setPrevious(nullptr);
}

// ---- streams, display, expander -----------------------------------------------------------------

std::ostream& KivEnvI::getNullStream() const { return *nullStream; }

void KivEnvI::registerDisplayCallback(KivQelDisplayI* display) {
  if (displayCallback != nullptr && displayCallback != display)
    throw KivWrongUsage("KivQelDisplayI::Register : callback is already set");
  displayCallback = display;
}

void KivEnvI::dropDefaultExpander() {
  if (expander == nullptr || typeid(*expander) != typeid(KivExpanderI)) return;
  KivAlgorithmI* old = expander;
  expander = nullptr;
  delete old;
}

void KivEnvI::setEvaluatorFactory(KivEvaluatorFactory factory) {
  if (factory == evaluatorFactory) return;
  evaluatorFactory = factory;
  dropDefaultExpander();
}

void KivEnvI::setExpanderFactory(KivExpanderFactory factory) {
  if (factory == expanderFactory) return;
  expanderFactory = factory;
  dropDefaultExpander();
}

KivAlgorithmI* KivEnvI::getExpander() {
  if (expander == nullptr && expanderFactory != nullptr) {
    // The factory allocates from the environment itself, not from an installed local one.
    KivLocalEnvAside aside(this);
    expander = expanderFactory(this);
  }
  return expander;
}

// ---- mark arrays --------------------------------------------------------------------------------

namespace {
// Layout of a mark array block: link, in-use flag, usable words, then the words handed out.
constexpr KivInt MarkHeader = 3;
}  // namespace

KivInt* KivEnvI::newMarkArray() {
  KivInt usable = ids->getHighWater() + 1000;
  auto* block = static_cast<KivInt*>(std::calloc(static_cast<std::size_t>(usable + MarkHeader), sizeof(KivInt)));
  if (block == nullptr) throw KivMemoryException();
  block[2] = usable;
  return block;
}

KivInt* KivEnvI::takeMarkArray() {
  if (!markArraysEnabled) throw KivNotSupportedOperation();
  KivEnvMutexGuard guard(mutex);
  KivInt* previous = nullptr;
  KivInt* block = markArrays;
  while (block != nullptr) {
    if (block[1] == 0) {
      if (block[2] < ids->getHighWater()) {
        // Too small: replaced in the chain by a new array sized for the current identities.
        KivInt* fresh = newMarkArray();
        fresh[0] = block[0];
        if (previous != nullptr)
          previous[0] = reinterpret_cast<KivInt>(fresh);
        else
          markArrays = fresh;
        std::free(block);
        block = fresh;
      }
      block[1] = 1;
      return block + MarkHeader;
    }
    previous = block;
    block = reinterpret_cast<KivInt*>(block[0]);
  }
  KivInt* fresh = newMarkArray();
  if (previous != nullptr)
    previous[0] = reinterpret_cast<KivInt>(fresh);
  else
    markArrays = fresh;
  fresh[1] = 1;
  return fresh + MarkHeader;
}

void KivEnvI::returnMarkArray(KivInt* words) {
  if (words == nullptr) return;
  KivEnvMutexGuard guard(mutex);
  (words - MarkHeader)[1] = 0;
}

void KivEnvI::freeMarkArrays() {
  KivInt* block = markArrays;
  while (block != nullptr) {
    auto* next = reinterpret_cast<KivInt*>(block[0]);
    std::free(block);
    block = next;
  }
  markArrays = nullptr;
}
