#include "kiv/rtti.h"

#include <mutex>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/properties.h"

namespace {

const KivTypeTokenRecord* rootBase() noexcept { return nullptr; }

const KivTypeTokenRecord rootToken{&rootBase, "KivRtti"};

// Process-wide type-index counter and the lock that serialises assignment. The lock is a plain
// process-wide mutex so that assignment is race free even before any environment mutex exists.
std::atomic<KivInt> typeIndexCounter{0};

std::mutex& typeIndexMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// ---- KivRtti ------------------------------------------------------------------------------------

KivRtti::~KivRtti() = default;
KivInt KivRtti::getTypeIndex() const { return 0; }
KivTypeToken KivRtti::getTypeInfo() const { return &rootToken; }
bool KivRtti::isType(KivTypeToken token) const { return token == &rootToken; }
KivTypeToken KivRtti::getParentTypeInfo() const { return nullptr; }
KivInt KivRtti::getParentTypeIndex() const { return 0; }
KivTypeToken KivRtti::GetTypeInfo() noexcept { return &rootToken; }

KivInt KivRtti::AssignTypeIndex(std::atomic<KivInt>& indexVar) {
  KivInt index = indexVar.load(std::memory_order_acquire);
  if (index != 0) return index;
  std::lock_guard<std::mutex> lock(typeIndexMutex());
  index = indexVar.load(std::memory_order_relaxed);
  if (index == 0) {
    index = typeIndexCounter.load(std::memory_order_relaxed) + 1;
    typeIndexCounter.store(index, std::memory_order_relaxed);
    indexVar.store(index, std::memory_order_release);
  }
  return index;
}

KivInt KivRtti::GetLastTypeIndex() {
  std::lock_guard<std::mutex> lock(typeIndexMutex());
  return typeIndexCounter.load(std::memory_order_relaxed);
}

// ---- KivRttiEnvObjectI --------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivRttiEnvObjectI, KivRtti)

KivRttiEnvObjectI::~KivRttiEnvObjectI() = default;

bool KivRttiEnvObjectI::isDataCollection() const { return false; }

KivRttiEnvObjectI* KivRttiEnvObjectI::makeQelClone(KivEnvI*) {
  throw KivWrongUsage("KivRttiEnvObjectI::makeQelClone not implemented");
}

void KivRttiEnvObjectI::endContents() {}

void* KivRttiEnvObjectI::operator new(std::size_t size, KivEnvI* env) { return env->alloc(size); }
void* KivRttiEnvObjectI::operator new(std::size_t size, const KivEnv& env) { return env.getImpl()->alloc(size); }
// Used only when a constructor throws: the memory stays with the environment until it ends.
void KivRttiEnvObjectI::operator delete(void*, KivEnvI*) noexcept {}
void KivRttiEnvObjectI::operator delete(void*, const KivEnv&) noexcept {}

void KivRttiEnvObjectI::operator delete(KivRttiEnvObjectI* p, std::destroying_delete_t, std::size_t size) {
  KivEnvI* env = p->env_;
  p->~KivRttiEnvObjectI();
  if (env != nullptr) env->free(p, size);
}

// ---- KivRttiMemoryManagerObjectI ----------------------------------------------------------------

KIV_RTTI_DEFINE(KivRttiMemoryManagerObjectI, KivRtti)

KivRttiMemoryManagerObjectI::KivRttiMemoryManagerObjectI(const KivMemoryManager& memoryManager)
    : memoryManager_(memoryManager.getImpl()) {}

KivRttiMemoryManagerObjectI::~KivRttiMemoryManagerObjectI() = default;

KivMemoryManager KivRttiMemoryManagerObjectI::getMemoryManager() const { return KivMemoryManager(memoryManager_); }

KivEnvI* KivRttiMemoryManagerObjectI::getEnv() const { return KivEnvOfAllocator(memoryManager_); }

void* KivRttiMemoryManagerObjectI::operator new(std::size_t size, KivGenAlloc* memoryManager) {
  return memoryManager->alloc(size);
}
void* KivRttiMemoryManagerObjectI::operator new(std::size_t size, const KivMemoryManager& memoryManager) {
  return memoryManager.getImpl()->alloc(size);
}
void KivRttiMemoryManagerObjectI::operator delete(void*, KivGenAlloc*) noexcept {}
void KivRttiMemoryManagerObjectI::operator delete(void*, const KivMemoryManager&) noexcept {}

void KivRttiMemoryManagerObjectI::operator delete(KivRttiMemoryManagerObjectI* p, std::destroying_delete_t,
                                                  std::size_t size) {
  KivGenAlloc* memoryManager = p->memoryManager_;
  p->~KivRttiMemoryManagerObjectI();
  if (memoryManager != nullptr) memoryManager->free(p, size);
}

// ---- extensible roots ---------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivExtensibleRttiEnvObjectI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivExtensibleRttiMemoryManagerObjectI, KivRttiMemoryManagerObjectI)

KivExtensibleRttiMemoryManagerObjectI::KivExtensibleRttiMemoryManagerObjectI(const KivMemoryManager& memoryManager)
    : KivRttiMemoryManagerObjectI(memoryManager) {}

KivExtensibleRttiEnvObjectI::~KivExtensibleRttiEnvObjectI() {
  if (holder_ != nullptr) KivPropertyHolder::Destroy(holder_, env_->getAllocator());
}

KivExtensibleRttiMemoryManagerObjectI::~KivExtensibleRttiMemoryManagerObjectI() {
  if (holder_ != nullptr) KivPropertyHolder::Destroy(holder_, memoryManager_);
}

// ---- KivDestroyableI ----------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivDestroyableI, KivRttiEnvObjectI)

KivDestroyableI::KivDestroyableI(KivEnvI* env) : KivRttiEnvObjectI(env) {
  if (env->getLocalEnv() == nullptr) env->addDestroyable(this);
}

KivDestroyableI::~KivDestroyableI() {
  if (env_->getLocalEnv() == nullptr && env_->destroyables != nullptr) env_->removeDestroyable(this);
}
