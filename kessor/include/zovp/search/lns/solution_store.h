// The bounded store of solutions that the large-neighbourhood search starts its moves from: sorted
// by objective value (best first), free of duplicates, with running sums of the stored values and
// three purge policies that bring it back to its keep size once it grows past its capacity.
#pragma once

#include <cstdint>
#include <limits>

#include "zovp/kernel/objective.h"

class KivCPI;
class KivGenAlloc;
class KivRandomBaseI;
class KivSolutionI;

class ZovsLNSSolutionStore {
public:
  enum Policy : std::int32_t { KeepBest = 0, DropOldest = 1, DropRandom = 2 };
  static constexpr std::int64_t NoMark = std::numeric_limits<std::int64_t>::max();

  // Clones and scratch arrays come from the allocator, random choices from the generator.
  ZovsLNSSolutionStore(KivCPI* solver, KivGenAlloc* allocator, KivRandomBaseI* random);
  // Deletes the stored and the released solution objects: each watches its extractables' ends.
  ~ZovsLNSSolutionStore();
  ZovsLNSSolutionStore(const ZovsLNSSolutionStore&) = delete;
  ZovsLNSSolutionStore& operator=(const ZovsLNSSolutionStore&) = delete;

  // 1 when a copy of the solution was stored, 0 when it was refused (the caller keeps its solution).
  int add(const KivSolutionI* solution);
  // Copies an entry equivalent to the best (within the objective's tolerances) into the target and
  // returns the target's value. The store must not be empty.
  ZovKSRObjectiveValue pickNearBest(KivSolutionI* target);
  // The same with an entry drawn among all.
  ZovKSRObjectiveValue pickAny(KivSolutionI* target);
  // The objective values the solution stored, in minimisation form.
  ZovKSRObjectiveValue valueOf(const KivSolutionI* solution) const;

  // A keep size below 1 reads as 1: the best entry always stays.
  void setKeepSize(std::int64_t keepSize) { keepSize_ = keepSize < 1 ? 1 : keepSize; }
  void setCapacity(std::int64_t capacity) { capacity_ = capacity; }
  void setPolicy(std::int32_t policy) { policy_ = policy; }
  std::int64_t getKeepSize() const { return keepSize_; }
  std::int64_t getCapacity() const { return capacity_; }
  std::int32_t getPolicy() const { return policy_; }
  std::int64_t getSize() const { return size_; }
  KivSolutionI* getEntry(std::int64_t i) const { return entries_.items[i]; }
  KivSolutionI* getNewest() const { return newest_; }
  KivSolutionI* getOldest() const { return oldest_; }
  std::int64_t getStamp() const { return stamp_; }
  const ZovKSRObjectiveValue& getBestValue() const { return best_; }
  const ZovKSRObjectiveValue& getWorstValue() const { return worst_; }
  const ZovKSRObjectiveValue& getSum() const { return sum_; }
  const ZovKSRObjectiveValue& getSumOfSquares() const { return sumOfSquares_; }

  // The hash of a solution's integer and interval values (the "HashCode" property caches it).
  static std::int64_t HashOf(const KivSolutionI* solution);

private:
  // A growable array on an allocator: power-of-two capacities, zero-filled tail.
  template <class T>
  struct Array {
    KivGenAlloc* allocator = nullptr;
    std::int64_t capacity = 0;
    std::int64_t count = 0;
    T* items = nullptr;
    void reserve(std::int64_t wanted);
    void release();
  };

  bool isLower(const ZovKSRObjectiveValue& a, const ZovKSRObjectiveValue& b) const;
  bool isStrictlyLower(const ZovKSRObjectiveValue& a, const ZovKSRObjectiveValue& b) const;
  bool isEqual(const ZovKSRObjectiveValue& a, const ZovKSRObjectiveValue& b) const;
  // Whether a stored solution holds the same values as the new one, whose value and (lazily computed)
  // hash are given.
  bool isSame(KivSolutionI* stored, const KivSolutionI* fresh, const ZovKSRObjectiveValue& freshValue,
              std::int64_t& freshHash, bool& hashed) const;
  std::int64_t storedHashOf(KivSolutionI* stored) const;
  ZovKSRObjectiveValue pickAt(std::int64_t index, KivSolutionI* target);
  void linkAsNewest(KivSolutionI* copy);
  void release(KivSolutionI* solution);
  void purge();
  void purgeKeepBest();
  void purgeDropOldest();
  void purgeDropRandom();
  void clearMarks();
  void mark(std::int64_t i);
  void compact();
  void resetExtremes();

  KivCPI* solver_;
  KivGenAlloc* allocator_;
  KivRandomBaseI* random_;
  std::int64_t keepSize_ = 1;
  std::int64_t capacity_ = 1;
  std::int32_t policy_ = KeepBest;
  std::int64_t size_ = 0;
  Array<KivSolutionI*> entries_;
  KivSolutionI* newest_ = nullptr;
  KivSolutionI* oldest_ = nullptr;
  KivSolutionI* free_ = nullptr;
  std::int64_t stamp_ = 0;
  ZovKSRObjectiveValue best_;
  ZovKSRObjectiveValue worst_;
  ZovKSRObjectiveValue sum_;
  ZovKSRObjectiveValue sumOfSquares_;
  Array<std::int64_t> marks_;
  Array<std::int64_t> permutation_;
  std::int64_t lowestMark_ = NoMark;
};
