// Allocator objects, the memory-manager handle and the bases of self-freeing objects.
#pragma once

#include <cstddef>
#include <new>

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivEnv;
class KivEnvI;
class KivMadrigoAlloc;

// An allocator object: allocation and sized release, and interning of texts.
class KivGenAlloc : public KivRtti {
  KIV_RTTI_DECLARE(KivGenAlloc)
public:
  ~KivGenAlloc() override;
  virtual void* alloc(std::size_t size) = 0;
  // `size` zero bytes, given back with free as alloc's: alloc and a fill here; an allocator that
  // knows its fresh memory is zero leaves that untouched.
  virtual void* allocZeroed(std::size_t size);
  // The caller gives back the size it asked for.
  virtual void free(void* p, std::size_t size) = 0;
  // Told before a word of a structure held in the allocator's memory changes: a counter, a pointer
  // word, any other word. An allocator whose memory is restored on backtrack records the word so
  // that the change is undone; the others (all of them here) do nothing.
  virtual void saveInt(KivInt* address);
  virtual void savePointer(void* address);
  virtual void saveValue(void* address);
  // The text of the symbol for `text` in the allocator's symbol table.
  virtual const char* intern(const char* text) = 0;
};

// The allocator object of an environment (each environment owns exactly one).
class KivMadrigoAlloc : public KivGenAlloc {
  KIV_RTTI_DECLARE(KivMadrigoAlloc)
public:
  explicit KivMadrigoAlloc(KivEnvI* env) : env_(env) {}
  ~KivMadrigoAlloc() override;

  KivEnvI* getEnv() const { return env_; }

  // The environment's allocation.
  void* alloc(std::size_t size) override;
  void* allocZeroed(std::size_t size) override;
  // The environment's release; a null address or size 0 does nothing.
  void free(void* p, std::size_t size) override;
  // The environment's symbol table, under the environment mutex.
  const char* intern(const char* text) override;

private:
  KivEnvI* env_;
};

// Handle of an allocator object.
class KivMemoryManager {
public:
  KivMemoryManager(KivGenAlloc* impl = nullptr) : impl_(impl) {}
  KivGenAlloc* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

  // The environment behind the allocator: KivEmptyHandleException on an empty handle,
  // KivEnv::IncompatibleMemoryManagerException when the allocator is not an environment's.
  KivEnvI* getEnv() const;
  void* alloc(std::size_t size) const;
  void free(void* p, std::size_t size) const;

  bool operator==(const KivMemoryManager& other) const { return impl_ == other.impl_; }

private:
  KivGenAlloc* impl_;
};

// The environment behind an allocator object, or KivEnv::IncompatibleMemoryManagerException.
KivEnvI* KivEnvOfAllocator(const KivGenAlloc* alloc);

// Object allocated from an environment (no run-time type): `new (env) T(...)`; deleting it gives
// its memory back to the environment with the object's size (nothing when the environment is null).
class KivEnvObjectI {
  KIV_ENV_OBJECT_ALLOCATION(KivEnvObjectI)
public:
  explicit KivEnvObjectI(KivEnvI* env) : env_(env) {}
  virtual ~KivEnvObjectI();

  KivEnvI* getEnv() const { return env_; }
  // The allocator object of the object's environment.
  KivMadrigoAlloc* getEnvAllocator() const;

protected:
  KivEnvI* env_;
};

// Object allocated from an allocator object (no run-time type): `new (allocator) T(...)`;
// deleting it calls the allocator's free with the object's size.
class KivMemoryManagerObjectI {
public:
  explicit KivMemoryManagerObjectI(KivGenAlloc* memoryManager) : memoryManager_(memoryManager) {}
  explicit KivMemoryManagerObjectI(const KivMemoryManager& memoryManager) : memoryManager_(memoryManager.getImpl()) {}
  virtual ~KivMemoryManagerObjectI();

  KivGenAlloc* getMemoryManagerImpl() const { return memoryManager_; }
  KivMemoryManager getMemoryManager() const { return KivMemoryManager(memoryManager_); }

  static void* operator new(std::size_t size, KivGenAlloc* memoryManager);
  static void* operator new(std::size_t size, const KivMemoryManager& memoryManager);
  static void operator delete(void* p, KivGenAlloc* memoryManager) noexcept;
  static void operator delete(void* p, const KivMemoryManager& memoryManager) noexcept;
  static void operator delete(KivMemoryManagerObjectI* p, std::destroying_delete_t, std::size_t size);

protected:
  KivGenAlloc* memoryManager_;
};

// Placement allocation from an environment for any type: forwards to KivEnvI::alloc. The matching
// placement deletes (used only when a constructor throws) leave the memory to the environment,
// which releases it when it ends.
void* operator new(std::size_t size, KivEnvI* env);
void* operator new[](std::size_t size, KivEnvI* env);
void* operator new(std::size_t size, const KivEnv& env);
void* operator new[](std::size_t size, const KivEnv& env);
void operator delete(void* p, KivEnvI* env) noexcept;
void operator delete[](void* p, KivEnvI* env) noexcept;
void operator delete(void* p, const KivEnv& env) noexcept;
void operator delete[](void* p, const KivEnv& env) noexcept;
