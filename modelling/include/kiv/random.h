// Pseudo-random generators of the modelling layer: an additive lagged-Fibonacci generator over
// 53-bit integers (x(n) = x(n-1) + x(n-532) mod 2^53) seeded by a multiplicative congruential
// sequence modulo 8191. The same seed always gives the same sequence.
#pragma once

#include <cstddef>
#include <new>

#include "kiv/types.h"

class KivEnv;
class KivEnvI;
class KivGenAlloc;
class KivMemoryManager;
class KivPropertyHolder;

// The state of a generator: the lag table and the position of the word written last.
class KivRandomStateI {
public:
  static constexpr KivInt Size = 532;

  KivRandomStateI() = default;
  KivRandomStateI(const KivRandomStateI&) = delete;
  KivRandomStateI& operator=(const KivRandomStateI&) = delete;
  virtual ~KivRandomStateI();

  KivInt getPosition() const { return position_; }
  // The index (0 to 531) of the word written last; KivWrongUsage for any other value.
  void setPosition(KivInt position);
  KivInt* getWords() const { return words_; }

  // Copies the words and the position of another state (to save and restore a generator).
  void copy(const KivRandomStateI& other);
  // Allocation and release of the word array from and to an allocator.
  void allocWords(KivGenAlloc* alloc);
  void freeWords(KivGenAlloc* alloc);

  // Refills the words from a seed and sets the position to 0 (no value is drawn).
  void fill(KivInt seed);
  // Advances the generator: the next 53-bit value.
  KivInt step();

protected:
  KivInt position_ = 0;
  KivInt* words_ = nullptr;
};

// A state whose word array and whose own memory come from an allocator object.
class KivMadrigoRandomStateI : public KivRandomStateI {
public:
  // Allocates the word array from the allocator.
  explicit KivMadrigoRandomStateI(KivGenAlloc* alloc);
  // Gives the word array back to the allocator.
  ~KivMadrigoRandomStateI() override;

  KivGenAlloc* getAllocator() const { return alloc_; }

  static void* operator new(std::size_t size, KivGenAlloc* alloc);
  static void operator delete(void* p, KivGenAlloc* alloc) noexcept;
  static void operator delete(KivMadrigoRandomStateI* p, std::destroying_delete_t, std::size_t size);

private:
  KivGenAlloc* alloc_;
};

// Base of generators: a state and the draw of the next value in [0, 1).
class KivRandomBaseI {
public:
  explicit KivRandomBaseI(KivRandomStateI* state = nullptr) : state_(state) {}
  KivRandomBaseI(const KivRandomBaseI&) = delete;
  KivRandomBaseI& operator=(const KivRandomBaseI&) = delete;
  virtual ~KivRandomBaseI();
  virtual KivNum nextDouble() = 0;

  KivRandomStateI* getState() const { return state_; }

  // nextDouble() * n truncated toward zero: an integer in [0, n) for n > 0.
  KivInt getInt(KivInt n);
  // Refills the state from the seed and draws (and drops) one value.
  void reSeed(KivInt seed);

protected:
  KivRandomStateI* state_;
};

// A generator allocated, with its state, from an allocator object.
class KivRandomI : public KivRandomBaseI {
public:
  // Makes the state from the allocator and seeds it.
  KivRandomI(KivGenAlloc* alloc, KivInt seed);
  // Clears and frees the property holder, deletes the state.
  ~KivRandomI() override;

  // A value in [0, 1) with 53 random bits.
  KivNum nextDouble() override;
  // True for a generator of its own; false for an environment's shared generator.
  virtual bool isPrivate() const;

  KivGenAlloc* getAllocator() const { return alloc_; }
  KivPropertyHolder* getPropertyHolder() const { return holder_; }
  KivPropertyHolder*& propertyHolderSlot() { return holder_; }

  // `new (alloc) KivRandomI(...)`; deletion gives the memory back to the allocator.
  static void* operator new(std::size_t size, KivGenAlloc* alloc);
  static void operator delete(void* p, KivGenAlloc* alloc) noexcept;
  static void operator delete(KivRandomI* p, std::destroying_delete_t, std::size_t size);

private:
  KivGenAlloc* alloc_;
  KivPropertyHolder* holder_ = nullptr;
};

// The shared generator of an environment (seed 0, made on first use).
class KivUniqueRandomI : public KivRandomI {
public:
  KivUniqueRandomI(KivGenAlloc* alloc, KivInt seed) : KivRandomI(alloc, seed) {}
  ~KivUniqueRandomI() override;
  bool isPrivate() const override;
};

// Handle of a generator.
class KivRandom {
public:
  KivRandom(KivRandomI* impl = nullptr) : impl_(impl) {}
  // A generator allocated from the environment, on its allocator; KivEmptyHandleException on an
  // empty environment.
  KivRandom(const KivEnv& env, KivInt seed = 0);
  // A generator allocated from the memory manager; KivEmptyHandleException on an empty one.
  KivRandom(const KivMemoryManager& memoryManager, KivInt seed = 0);

  KivRandomI* getImpl() const { return impl_; }
  bool isEmpty() const { return impl_ == nullptr; }

  // The operations below raise KivEmptyHandleException on an empty handle.
  KivNum nextDouble() const;
  KivInt getInt(KivInt n) const;
  void reSeed(KivInt seed) const;
  // Deletes the generator; the handle becomes empty. Nothing for an empty handle.
  void end();

private:
  KivRandomI* impl_;
};
