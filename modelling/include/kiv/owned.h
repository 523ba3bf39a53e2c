// Owning guards for objects made on an environment or an allocator object while a larger object
// is being built: the guard releases what it holds when the building fails (the stack unwinds)
// and hands it over with release() once the new owner has it.
//
//   KivOwned<KivArrayI> copy(new (alloc) KivArrayI(alloc, *source));
//   auto* node = new (env) KivSomeNodeI(env, copy.get());  // takes the array over on success
//   copy.release();
#pragma once

#include <cstddef>

#include "kiv/types.h"

class KivEnvI;

// Sole owner of one object deleted through its class's delete (arrays, environment objects and
// extractables give their memory back to where it came from).
template <class T>
class KivOwned {
public:
  KivOwned() noexcept = default;
  explicit KivOwned(T* object) noexcept : object_(object) {}
  ~KivOwned() { delete object_; }
  KivOwned(KivOwned&& other) noexcept : object_(other.release()) {}
  KivOwned& operator=(KivOwned&& other) noexcept {
    reset(other.release());
    return *this;
  }
  KivOwned(const KivOwned&) = delete;
  KivOwned& operator=(const KivOwned&) = delete;

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  T& operator*() const noexcept { return *object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  // Hands the object over: the guard forgets it.
  [[nodiscard]] T* release() noexcept {
    T* object = object_;
    object_ = nullptr;
    return object;
  }
  // Deletes the held object and holds the given one.
  void reset(T* object = nullptr) noexcept {
    T* old = object_;
    object_ = object;
    delete old;
  }

private:
  T* object_ = nullptr;
};

// Raw environment memory (KivEnvI::alloc / KivEnvI::free).
void* KivEnvAllocBlock(KivEnvI* env, std::size_t size);
void KivEnvFreeBlock(KivEnvI* env, void* block, std::size_t size) noexcept;

// Sole owner of a block of `count` elements of T from the environment's memory (T trivially
// destructible: the block is given back without running destructors).
template <class T>
class KivOwnedBlock {
public:
  KivOwnedBlock(KivEnvI* env, KivInt count)
      : env_(env), count_(count), block_(static_cast<T*>(KivEnvAllocBlock(env, bytes(count)))) {}
  ~KivOwnedBlock() {
    if (block_ != nullptr) KivEnvFreeBlock(env_, block_, bytes(count_));
  }
  KivOwnedBlock(const KivOwnedBlock&) = delete;
  KivOwnedBlock& operator=(const KivOwnedBlock&) = delete;

  T* get() const noexcept { return block_; }
  T& operator[](KivInt i) const noexcept { return block_[i]; }
  KivInt getCount() const noexcept { return count_; }

  // Hands the block over: the guard forgets it.
  [[nodiscard]] T* release() noexcept {
    T* block = block_;
    block_ = nullptr;
    return block;
  }

  // Size in bytes of a block of `count` elements.
  static std::size_t bytes(KivInt count) noexcept { return static_cast<std::size_t>(count) * sizeof(T); }

private:
  KivEnvI* env_;
  KivInt count_;
  T* block_;
};
