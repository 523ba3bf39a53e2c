// What the evolutionary search keeps with a solution: the record of saved elements per model object
// (for a tree encoding, the genome that produced the solution) with the statistics of how the
// solution was reached, and the saved initial domains of engine integer variables that alleles
// enumerate.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "kiv/exception.h"
#include "kiv/memory.h"
#include "kiv/solution.h"
#include "zovp/kernel/basic_hash_table.h"
#include "zovp/multipoint/pools/pools.h"

class KivCP;
class KivCPI;
class KivEAObjectI;
class KivKSREASolverI;
class ZovAbstractIntDomainI;
class ZovKSRIntVarI;

// The initial domain of an engine integer variable as a contiguous range. Saved domains live in the
// allocator they were made on (the solver's solve allocator) and are never deleted one by one.
class KivEASavedIntVarDomainI {
public:
  KivEASavedIntVarDomainI(std::int64_t min, std::int64_t max) : min_(min), max_(max) {}
  virtual std::int64_t getSize() const { return max_ - min_ + 1; }
  virtual std::int64_t getValue(std::int64_t i) const { return min_ + i; }
  virtual ~KivEASavedIntVarDomainI();
  std::int64_t getMin() const { return min_; }
  std::int64_t getMax() const { return max_; }

  // A range when the domain is one, an explicit set for a bit-set store, else a copy of the store.
  static KivEASavedIntVarDomainI* make(KivGenAlloc* allocator, ZovKSRIntVarI* variable);
  // Entry i: the saved domain of variable i, on the solver's solve allocator.
  static void makeAll(KivCPI* solver, ZovKSRIntVarI* const* variables, std::int64_t count,
                      KivEASavedIntVarDomainI** domains);

protected:
  std::int64_t min_;
  std::int64_t max_;
};

// A domain held as its values, ascending.
class KivEASavedArrayDomainI : public KivEASavedIntVarDomainI {
public:
  KivEASavedArrayDomainI(std::int64_t min, std::int64_t max, const std::int64_t* values, std::int64_t size)
      : KivEASavedIntVarDomainI(min, max), values_(values), size_(size) {}
  ~KivEASavedArrayDomainI() override;
  std::int64_t getSize() const override { return size_; }
  std::int64_t getValue(std::int64_t i) const override { return values_[i]; }

private:
  const std::int64_t* values_;
  std::int64_t size_;
};

// Any other domain: its size and a copy of its store, asked for the i-th value from the minimum.
class KivEASavedVirtualDomainI : public KivEASavedIntVarDomainI {
public:
  KivEASavedVirtualDomainI(std::int64_t min, std::int64_t max, std::int64_t size, ZovAbstractIntDomainI* store)
      : KivEASavedIntVarDomainI(min, max), size_(size), store_(store) {}
  ~KivEASavedVirtualDomainI() override;
  std::int64_t getSize() const override { return size_; }
  std::int64_t getValue(std::int64_t i) const override;

private:
  std::int64_t size_;
  ZovAbstractIntDomainI* store_;
};

// What an object of an evolutionary model saves in a solution.
class KivEASavedElementI : public KivMemoryManagerObjectI {
public:
  using KivMemoryManagerObjectI::KivMemoryManagerObjectI;
  ~KivEASavedElementI() override;
  virtual KivEASavedElementI* makeClone(KivGenAlloc* memoryManager, KivEAObjectI* object) const = 0;
  virtual void store(KivKSREASolverI* eaSolver, KivEAObjectI* object) = 0;
};

class KivEASolutionConstants {
public:
  class AlreadyPresentException : public KivException {
  public:
    AlreadyPresentException() : KivException("KivEASolutionDataI: AlreadyPresentException") {}
  };
};

// The record of one solution, in its evolutionary data slot; deleted with the solution (its saved
// elements with it).
class KivKSREASolutionDataI : public KivEASolutionDataI, public KivKSRSolutionDataSlots, public KivEASolutionConstants {
public:
  using Table = KivBasicHashTable<KivEAObjectI*, KivEASavedElementI*>;
  static constexpr std::int64_t NoCount = 9007199254740991;

  explicit KivKSREASolutionDataI(KivGenAlloc* memoryManager);
  ~KivKSREASolutionDataI() override;
  KivKSREASolutionDataI(const KivKSREASolutionDataI&) = delete;
  KivKSREASolutionDataI& operator=(const KivKSREASolutionDataI&) = delete;
  // Made on a memory manager, which gets the memory back however the record is deleted (the
  // solution deletes it through its base).
  static void* operator new(std::size_t size, KivGenAlloc* memoryManager);
  static void operator delete(void* p, KivGenAlloc* memoryManager) noexcept;
  static void operator delete(KivKSREASolutionDataI* p, std::destroying_delete_t, std::size_t size);
  KivGenAlloc* getMemoryManagerImpl() const { return memoryManager_; }

  // An empty record, stored in the solution's slot.
  static KivKSREASolutionDataI* attach(KivSolutionI* solution);
  // A new unnamed solution with an empty record.
  static KivSolutionI* makeSolution(KivGenAlloc* memoryManager);
  // The record of a solution, or null.
  static KivKSREASolutionDataI* get(const KivSolutionI* solution);
  // A clone of the solution with a copy of its record (no factory, no references).
  static KivSolutionI* cloneSolution(const KivSolutionI* solution, KivGenAlloc* memoryManager);
  // Stores the solver's state into the solution, keeping unfixed numeric variables as ranges; when
  // the solver runs an evolutionary search, the solution's record is then filled.
  static void storePartialSolution(KivSolutionI* solution, const KivCP& solver);
  // Fills the record from the evolutionary solver's search: the saved elements (made on first
  // need) store their objects' state, and the statistics of the completion are recorded.
  void fill(KivKSREASolverI* eaSolver);

  // AlreadyPresentException when the object is already there.
  void addEmpty(KivEAObjectI* object);
  // The object's saved element, or null.
  KivEASavedElementI* find(KivEAObjectI* object) const { return table_.find(object); }
  void setSavedElement(KivEAObjectI* object, KivEASavedElementI* element);
  const Table& getTable() const { return table_; }

  std::int64_t unboundVarCount = NoCount;
  std::int64_t boundVarCount = 0;
  bool feasible = false;
  bool improving = false;
  std::int64_t failCount = 0;
  double logSearchSpaceReduction = 0;
  double startLogSearchSpace = 0;
  std::int64_t intronGeneCount = 0;
  std::int64_t failingGeneCount = 0;
  std::int64_t reducingGeneCount = 0;
  // The span of each criterion of the objective (in minimisation form) when the solution was
  // stored with the objective fixed; empty otherwise.
  std::vector<double> objectiveLow, objectiveHigh;

private:
  // The statistics and clones of the saved elements; no factory, no references.
  void copyFrom(const KivKSREASolutionDataI& other);
  KivGenAlloc* memoryManager_;
  Table table_;
};
