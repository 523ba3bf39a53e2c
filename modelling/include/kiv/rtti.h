// Run-time types of the modelling layer: type tokens, dense type indices and the root classes of
// run-time typed objects owned by an environment or by a memory manager.
//
// A class with run-time type puts KIV_RTTI_DECLARE(Class) in its body and
// KIV_RTTI_DEFINE(Class, Base) in one source file; Base is its direct run-time base.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "kiv/types.h"

class KivEnv;
class KivEnvI;
class KivGenAlloc;
class KivMemoryManager;
class KivPropertyHolder;

// A type token: the address of a per-class constant record. Calling the token (KivCallTypeToken)
// gives the token of the class's direct run-time base; the root's token gives null.
struct KivTypeTokenRecord {
  const KivTypeTokenRecord* (*base)() noexcept;
  const char* className;
};
using KivTypeToken = const KivTypeTokenRecord*;

// The token of the direct run-time base of the class denoted by `token` (null for the root or null).
inline KivTypeToken KivCallTypeToken(KivTypeToken token) noexcept { return token ? token->base() : nullptr; }

// Declarations of the run-time type operations; goes in the class body.
#define KIV_RTTI_DECLARE(Class)                                \
public:                                                        \
  [[maybe_unused]] static KivTypeToken GetTypeInfo() noexcept; \
  [[maybe_unused]] static KivInt GetTypeIndex();               \
  KivInt getTypeIndex() const override;                        \
  KivTypeToken getTypeInfo() const override;                   \
  bool isType(KivTypeToken token) const override;              \
  const char* getClassName() const override;                   \
  KivTypeToken getParentTypeInfo() const override;             \
  KivInt getParentTypeIndex() const override;                  \
                                                               \
private:                                                       \
  static const KivTypeTokenRecord kivTypeToken_;               \
  static std::atomic<KivInt> kivTypeIndex_;                    \
                                                               \
public:

// Definitions of the run-time type operations with a class name other than the C++ name.
#define KIV_RTTI_DEFINE_NAMED(Class, Base, Name)                                                          \
  const KivTypeTokenRecord Class::kivTypeToken_{&Base::GetTypeInfo, Name};                                \
  std::atomic<KivInt> Class::kivTypeIndex_{0};                                                            \
  KivTypeToken Class::GetTypeInfo() noexcept { return &kivTypeToken_; }                                   \
  KivInt Class::GetTypeIndex() { return KivRtti::AssignTypeIndex(kivTypeIndex_); }                        \
  KivInt Class::getTypeIndex() const { return kivTypeIndex_.load(std::memory_order_acquire); }            \
  KivTypeToken Class::getTypeInfo() const { return &kivTypeToken_; }                                      \
  bool Class::isType(KivTypeToken token) const { return token == &kivTypeToken_ || Base::isType(token); } \
  const char* Class::getClassName() const { return Name; }                                                \
  KivTypeToken Class::getParentTypeInfo() const { return Base::GetTypeInfo(); }                           \
  KivInt Class::getParentTypeIndex() const { return Base::GetTypeIndex(); }

// Definitions of the run-time type operations; goes in one source file.
#define KIV_RTTI_DEFINE(Class, Base) KIV_RTTI_DEFINE_NAMED(Class, Base, #Class)

// Root of the run-time type scheme.
class KivRtti {
public:
  virtual ~KivRtti();
  // 0: the root has no index.
  virtual KivInt getTypeIndex() const;
  // The root token.
  virtual KivTypeToken getTypeInfo() const;
  // True for the root token only.
  virtual bool isType(KivTypeToken token) const;
  virtual const char* getClassName() const = 0;
  // The root has no base: null and 0.
  virtual KivTypeToken getParentTypeInfo() const;
  virtual KivInt getParentTypeIndex() const;

  static KivTypeToken GetTypeInfo() noexcept;
  static KivInt GetTypeIndex() { return 0; }

  // Gives `indexVar` the next process-wide type index when it has none; returns its index.
  // Data-race free: the first read is lock-free, assignment happens under a process-wide lock.
  static KivInt AssignTypeIndex(std::atomic<KivInt>& indexVar);
  // The last type index given out in this process.
  static KivInt GetLastTypeIndex();

protected:
  KivRtti() = default;
  KivRtti(const KivRtti&) = default;
  KivRtti& operator=(const KivRtti&) = default;
};

// Allocation from an environment for the classes below: `new (env) T(...)` takes the memory from
// the environment and the deleting destructor gives it back with the object's dynamic size.
#define KIV_ENV_OBJECT_ALLOCATION(Class)                            \
public:                                                             \
  static void* operator new(std::size_t size, KivEnvI* env);        \
  static void* operator new(std::size_t size, const KivEnv& env);   \
  static void operator delete(void* p, KivEnvI* env) noexcept;      \
  static void operator delete(void* p, const KivEnv& env) noexcept; \
  static void operator delete(Class* p, std::destroying_delete_t, std::size_t size);

// Run-time typed object owned by an environment.
class KivRttiEnvObjectI : public KivRtti {
  KIV_RTTI_DECLARE(KivRttiEnvObjectI)
  KIV_ENV_OBJECT_ALLOCATION(KivRttiEnvObjectI)
public:
  explicit KivRttiEnvObjectI(KivEnvI* env) : env_(env) {}
  ~KivRttiEnvObjectI() override;

  KivEnvI* getEnv() const { return env_; }

  // False here; the integer collections answer true.
  virtual bool isDataCollection() const;
  // Copy for the language runtime in another environment; refused here with KivWrongUsage.
  virtual KivRttiEnvObjectI* makeQelClone(KivEnvI* env);
  // Hook; nothing here.
  virtual void endContents();

protected:
  KivEnvI* env_;
};

// Run-time typed object owned by a memory manager (an allocator object); may have none.
class KivRttiMemoryManagerObjectI : public KivRtti {
  KIV_RTTI_DECLARE(KivRttiMemoryManagerObjectI)
public:
  explicit KivRttiMemoryManagerObjectI(KivGenAlloc* memoryManager) : memoryManager_(memoryManager) {}
  explicit KivRttiMemoryManagerObjectI(const KivMemoryManager& memoryManager);
  ~KivRttiMemoryManagerObjectI() override;

  KivGenAlloc* getMemoryManagerImpl() const { return memoryManager_; }
  KivMemoryManager getMemoryManager() const;
  // The environment behind the memory manager; KivEnv::IncompatibleMemoryManagerException when it
  // is not an environment's allocator.
  KivEnvI* getEnv() const;

  // `new (allocator) T(...)`; deletion gives the memory back through the allocator's free.
  static void* operator new(std::size_t size, KivGenAlloc* memoryManager);
  static void* operator new(std::size_t size, const KivMemoryManager& memoryManager);
  static void operator delete(void* p, KivGenAlloc* memoryManager) noexcept;
  static void operator delete(void* p, const KivMemoryManager& memoryManager) noexcept;
  static void operator delete(KivRttiMemoryManagerObjectI* p, std::destroying_delete_t, std::size_t size);

protected:
  KivGenAlloc* memoryManager_;
};

// Environment object that can carry a name and named properties.
class KivExtensibleRttiEnvObjectI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivExtensibleRttiEnvObjectI)
public:
  explicit KivExtensibleRttiEnvObjectI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  // Clears and frees the property holder when there is one.
  ~KivExtensibleRttiEnvObjectI() override;

  KivPropertyHolder* getPropertyHolder() const { return holder_; }

protected:
  KivPropertyHolder* holder_ = nullptr;
};

// Memory-manager object that can carry a name and named properties.
class KivExtensibleRttiMemoryManagerObjectI : public KivRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivExtensibleRttiMemoryManagerObjectI)
public:
  explicit KivExtensibleRttiMemoryManagerObjectI(KivGenAlloc* memoryManager)
      : KivRttiMemoryManagerObjectI(memoryManager) {}
  explicit KivExtensibleRttiMemoryManagerObjectI(const KivMemoryManager& memoryManager);
  // Clears and frees the property holder when there is one.
  ~KivExtensibleRttiMemoryManagerObjectI() override;

  KivPropertyHolder* getPropertyHolder() const { return holder_; }

  // Named properties and name (defined with the named properties).
  void setName(const char* name);
  void setAnyProperty(const char* name, void* value);
  void setIntProperty(const char* name, KivInt value);
  void* getAnyProperty(const char* name) const;
  KivInt getIntProperty(const char* name) const;
  bool hasProperty(const char* name) const;

protected:
  KivPropertyHolder* holder_ = nullptr;
};

// Environment object that the environment deletes when it ends (unless deleted before).
class KivDestroyableI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivDestroyableI)
public:
  // Files the object in the environment's destroyables unless a local environment is installed.
  explicit KivDestroyableI(KivEnvI* env);
  // Takes the object out of the environment's destroyables under the same condition.
  ~KivDestroyableI() override;
};
