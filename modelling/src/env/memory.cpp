#include "kiv/memory.h"

#include <cstring>
#include <mutex>

#include "kiv/env.h"
#include "kiv/exception.h"

// ---- allocator objects --------------------------------------------------------------------------

KIV_RTTI_DEFINE(KivGenAlloc, KivRtti)

KivGenAlloc::~KivGenAlloc() = default;
void* KivGenAlloc::allocZeroed(std::size_t size) {
  void* p = alloc(size);
  if (p != nullptr && size != 0) std::memset(p, 0, size);
  return p;
}

void KivGenAlloc::saveInt(KivInt*) {}
void KivGenAlloc::savePointer(void*) {}
void KivGenAlloc::saveValue(void*) {}

KIV_RTTI_DEFINE(KivMadrigoAlloc, KivGenAlloc)

KivMadrigoAlloc::~KivMadrigoAlloc() = default;

void* KivMadrigoAlloc::alloc(std::size_t size) { return env_->alloc(size); }

void* KivMadrigoAlloc::allocZeroed(std::size_t size) { return env_->allocZeroed(size); }

void KivMadrigoAlloc::free(void* p, std::size_t size) {
  if (p == nullptr || size == 0) return;
  env_->free(p, size);
}

const char* KivMadrigoAlloc::intern(const char* text) {
  // KivEnvI::intern takes the environment mutex around the symbol table.
  return env_->intern(text);
}

KivEnvI* KivEnvOfAllocator(const KivGenAlloc* alloc) {
  if (alloc == nullptr || !alloc->isType(KivMadrigoAlloc::GetTypeInfo()))
    throw KivEnv::IncompatibleMemoryManagerException();
  return static_cast<const KivMadrigoAlloc*>(alloc)->getEnv();
}

// ---- KivMemoryManager ---------------------------------------------------------------------------

KivEnvI* KivMemoryManager::getEnv() const {
  if (impl_ == nullptr) throw KivEmptyHandleException();
  return KivEnvOfAllocator(impl_);
}

void* KivMemoryManager::alloc(std::size_t size) const {
  if (impl_ == nullptr) throw KivEmptyHandleException();
  return impl_->alloc(size);
}

void KivMemoryManager::free(void* p, std::size_t size) const {
  if (impl_ == nullptr) throw KivEmptyHandleException();
  impl_->free(p, size);
}

// ---- KivEnvObjectI ------------------------------------------------------------------------------

KivEnvObjectI::~KivEnvObjectI() = default;

KivMadrigoAlloc* KivEnvObjectI::getEnvAllocator() const { return env_->getAllocator(); }

void* KivEnvObjectI::operator new(std::size_t size, KivEnvI* env) { return env->alloc(size); }
void* KivEnvObjectI::operator new(std::size_t size, const KivEnv& env) { return env.getImpl()->alloc(size); }
void KivEnvObjectI::operator delete(void*, KivEnvI*) noexcept {}
void KivEnvObjectI::operator delete(void*, const KivEnv&) noexcept {}

void KivEnvObjectI::operator delete(KivEnvObjectI* p, std::destroying_delete_t, std::size_t size) {
  KivEnvI* env = p->env_;
  p->~KivEnvObjectI();
  if (env != nullptr) env->free(p, size);
}

// ---- KivMemoryManagerObjectI --------------------------------------------------------------------

KivMemoryManagerObjectI::~KivMemoryManagerObjectI() = default;

void* KivMemoryManagerObjectI::operator new(std::size_t size, KivGenAlloc* memoryManager) {
  return memoryManager->alloc(size);
}
void* KivMemoryManagerObjectI::operator new(std::size_t size, const KivMemoryManager& memoryManager) {
  return memoryManager.getImpl()->alloc(size);
}
void KivMemoryManagerObjectI::operator delete(void*, KivGenAlloc*) noexcept {}
void KivMemoryManagerObjectI::operator delete(void*, const KivMemoryManager&) noexcept {}

void KivMemoryManagerObjectI::operator delete(KivMemoryManagerObjectI* p, std::destroying_delete_t, std::size_t size) {
  KivGenAlloc* memoryManager = p->memoryManager_;
  p->~KivMemoryManagerObjectI();
  if (memoryManager != nullptr) memoryManager->free(p, size);
}

// ---- placement allocation from an environment ---------------------------------------------------

// A new-expression must not yield null: a request of 0 bytes (an empty array) takes one byte.
void* operator new(std::size_t size, KivEnvI* env) { return env->alloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, KivEnvI* env) { return env->alloc(size != 0 ? size : 1); }
void* operator new(std::size_t size, const KivEnv& env) { return env.getImpl()->alloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, const KivEnv& env) { return env.getImpl()->alloc(size != 0 ? size : 1); }
void operator delete(void*, KivEnvI*) noexcept {}
void operator delete[](void*, KivEnvI*) noexcept {}
void operator delete(void*, const KivEnv&) noexcept {}
void operator delete[](void*, const KivEnv&) noexcept {}
