// Reference-counted objects shared between genomes, and the per-solver memory manager that frees
// released objects lazily, one at a time, at its next allocation (so that deep trees are freed
// without recursion). Counts are plain integers: shared objects never leave their search worker.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/memory.h"
#include "kiv/rtti.h"
#include "zovp/multipoint/base/ea_containers.h"

class KivCPI;
class KivSharedObjectI;

// What made a shared object (a genome allocator or an allele factory): it knows the solver.
class KivSharedObjectMakerI {
public:
  virtual ~KivSharedObjectMakerI();
  virtual KivCPI* getSolver() const = 0;
};

// One per solver, on the solver's solve allocator: objects whose count fell to zero wait in the
// pending list and are destroyed at the next allocation.
class KivSharedObjectMemoryManagerI : public KivGenAlloc {
  KIV_RTTI_DECLARE(KivSharedObjectMemoryManagerI)
public:
  explicit KivSharedObjectMemoryManagerI(KivCPI* solver);
  // Gives the pending list's storage back without destroying the objects still listed.
  ~KivSharedObjectMemoryManagerI() override;
  // The solver's manager, made on first request and kept in the solver's multi-point state.
  static KivSharedObjectMemoryManagerI* get(KivCPI* solver);

  // Destroys the pending objects (including those their destruction releases), then allocates.
  void* alloc(std::size_t size) override;
  void free(void* p, std::size_t size) override;
  const char* intern(const char* text) override;

  void addPending(KivSharedObjectI* object) { pending_.push(object); }
  std::int64_t getPendingCount() const { return pending_.getSize(); }
  KivCPI* getSolver() const { return solver_; }
  // Destroys the pending objects.
  void flush();

private:
  KivCPI* solver_;
  ZovEADoublingArray<KivSharedObjectI*> pending_;
};

class KivSharedObjectI : public KivRtti {
  KIV_RTTI_DECLARE(KivSharedObjectI)
public:
  explicit KivSharedObjectI(KivSharedObjectMakerI* maker) : maker_(maker), refCount_(0) {}
  ~KivSharedObjectI() override;
  virtual void display(std::ostream& os) const = 0;

  KivSharedObjectMakerI* getMaker() const { return maker_; }
  KivCPI* getSolver() const { return maker_->getSolver(); }
  std::int64_t getRefCount() const { return refCount_; }
  // Null is skipped.
  static void retain(KivSharedObjectI* object) {
    if (object) ++object->refCount_;
  }
  // Null is skipped; at zero the object waits for its manager's next allocation.
  static void release(KivSharedObjectI* object);
  // Gives up a reference without queueing the object at zero: for a result handed to a caller,
  // who retains it when storing it.
  static void disown(KivSharedObjectI* object) {
    if (object) --object->refCount_;
  }

  // `new (maker) T(maker, ...)`: memory from the maker's solver's shared-object manager, given back
  // there when the object is deleted.
  static void* operator new(std::size_t size, KivSharedObjectMakerI* maker);
  static void operator delete(void* p, KivSharedObjectMakerI* maker) noexcept;
  static void operator delete(KivSharedObjectI* p, std::destroying_delete_t, std::size_t size);

private:
  KivSharedObjectMakerI* maker_;
  std::int64_t refCount_;
};

// A reference held on a shared object: assignment retains the new object before releasing the old.
template <class T>
class KivSharedObjectHolder {
public:
  KivSharedObjectHolder(T* object = nullptr) : object_(object) { KivSharedObjectI::retain(object_); }
  KivSharedObjectHolder(const KivSharedObjectHolder& other) : KivSharedObjectHolder(other.object_) {}
  ~KivSharedObjectHolder() { KivSharedObjectI::release(object_); }
  KivSharedObjectHolder& operator=(const KivSharedObjectHolder& other) { return *this = other.object_; }
  KivSharedObjectHolder& operator=(T* object) {
    KivSharedObjectI::retain(object);
    T* old = object_;
    object_ = object;
    KivSharedObjectI::release(old);
    return *this;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

private:
  T* object_;
};

// The work allocator of the genome factory: memory from the solver's general allocator, never
// given back one block at a time.
class ZovWorkMemoryManagerI : public KivGenAlloc {
  KIV_RTTI_DECLARE(ZovWorkMemoryManagerI)
public:
  explicit ZovWorkMemoryManagerI(KivCPI* solver) : solver_(solver) {}
  ~ZovWorkMemoryManagerI() override;
  void* alloc(std::size_t size) override;
  void free(void*, std::size_t) override {}
  const char* intern(const char* text) override;
  KivCPI* getSolver() const { return solver_; }

private:
  KivCPI* solver_;
};
