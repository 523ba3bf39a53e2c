// Pools: ordered lists of element pointers that do not own their elements, with listeners that
// receive an event for every addition and removal and when the pool ends. The solution pool holds
// solutions; the engine solution pool belongs to a CP solver and may live only as long as the
// search position it was made at.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/array_handles.h"
#include "kiv/exception.h"
#include "kiv/rtti.h"
#include "kiv/solution.h"
#include "zovp/kernel/visitors.h"
#include "zovp/multipoint/base/comparators.h"
#include "zovp/multipoint/base/ea_containers.h"

class KivCPI;
class KivKSRAnyPoolI;
class KivKSRSolutionPoolI;

class KivKSREvent : public KivRtti {
  KIV_RTTI_DECLARE(KivKSREvent)
public:
  ~KivKSREvent() override;
};

// Handle of a pool; the nested classes are the events of pools that are not solution pools.
class KivKSRAnyPool {
public:
  class Event : public KivKSREvent {
    KIV_RTTI_DECLARE(Event)
  public:
    explicit Event(KivKSRAnyPoolI* pool) : pool_(pool) {}
    KivKSRAnyPoolI* getPool() const { return pool_; }

  private:
    KivKSRAnyPoolI* pool_;
  };
  class ModifyEvent : public Event {
    KIV_RTTI_DECLARE(ModifyEvent)
  public:
    ModifyEvent(KivKSRAnyPoolI* pool, void* element) : Event(pool), element_(element) {}
    void* getElement() const { return element_; }

  private:
    void* element_;
  };
  class AddedEvent : public ModifyEvent {
    KIV_RTTI_DECLARE(AddedEvent)
  public:
    using ModifyEvent::ModifyEvent;
  };
  class RemovedEvent : public ModifyEvent {
    KIV_RTTI_DECLARE(RemovedEvent)
  public:
    using ModifyEvent::ModifyEvent;
  };
  class EndEvent : public Event {
    KIV_RTTI_DECLARE(EndEvent)
  public:
    using Event::Event;
  };

  KivKSRAnyPool(KivKSRAnyPoolI* impl = nullptr) : impl_(impl) {}
  KivKSRAnyPoolI* getImpl() const { return impl_; }

private:
  KivKSRAnyPoolI* impl_;
};

// Receives the events whose type its getEventType names.
class KivKSRListenerI : public KivRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivKSRListenerI)
public:
  explicit KivKSRListenerI(KivGenAlloc* memoryManager) : KivRttiMemoryManagerObjectI(memoryManager) {}
  ~KivKSRListenerI() override;
  // Nothing here.
  virtual void handleEvent(const KivKSREvent& event);
  // Every event here.
  virtual KivTypeToken getEventType(const KivKSRAnyPoolI* pool) const;
};

class KivKSRAnyPoolI : public KivExtensibleRttiMemoryManagerObjectI {
  KIV_RTTI_DECLARE(KivKSRAnyPoolI)
public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
  };

  KivKSRAnyPoolI(KivGenAlloc* memoryManager, const char* name = nullptr);
  // Removes the elements (with notifications), then tells the listeners the pool ends.
  ~KivKSRAnyPoolI() override;
  KivKSRAnyPoolI(const KivKSRAnyPoolI&) = delete;
  KivKSRAnyPoolI& operator=(const KivKSRAnyPoolI&) = delete;

  virtual void notifyAdded(void* element);
  virtual void notifyRemoved(void* element);
  virtual void notifyEnd();
  // Exception "KivAnyPool: getDefaultComparator() not supported." here.
  virtual const KivKSRAnyComparatorI* getDefaultComparator() const;
  virtual void display(std::ostream& os) const;
  virtual void displayElement(void* element, std::ostream& os) const;
  // Nothing here.
  virtual void endElement(void* element);

  std::int64_t getSize() const { return elements_.getSize(); }
  void* get(std::int64_t index) const { return elements_[index]; }
  // The element array (8-byte pointers), for the walks that read it directly.
  const KivHandleArray<void*>& getElements() const { return elements_; }
  void add(void* element);
  // The elements of another pool (not this one) in order.
  void addAll(const KivKSRAnyPoolI& other);
  void assign(const KivKSRAnyPoolI& other);
  // Every occurrence, from the back; Exception when there is none.
  void remove(void* element);
  void removeAt(std::int64_t index);
  // Every occurrence of every element of the other pool; Exception, before anything is removed,
  // when one of them is not here.
  void removeAll(const KivKSRAnyPoolI& other);
  // From the last element to the first.
  void clear();
  // Empties the pool and ends each distinct element once.
  void endElements();
  std::int64_t lastIndexOf(void* element) const;
  // Better elements first, by the comparator's isBetterThan; no notification.
  void sort(const KivKSRAnyComparatorI* comparator, KivKSRCacheSet* cacheSet);
  void addListener(KivKSRListenerI* listener);
  void removeListener(KivKSRListenerI* listener);
  std::int64_t getListenerCount() const { return listeners_.getSize(); }

  // The owner's order for the pool (not owned, not read by the pool); null at construction.
  const KivKSRAnyComparatorI* comparator = nullptr;

protected:
  // Delivers the event to the listeners that want it, decided before any of them runs.
  void deliver(const KivKSREvent& event);
  // What the destructor does, run by the most derived class so that its events are sent.
  void shutDown();

private:
  struct ListenerEntry {
    KivTypeToken type;
    KivKSRListenerI* listener;
  };

  KivHandleArray<void*> elements_;
  ZovEADoublingArray<ListenerEntry> listeners_;
  bool shutDown_ = false;
};

// Handle of a solution pool; the nested classes are its events.
class KivKSRSolutionPool {
public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
  };
  class Event : public KivKSRAnyPool::Event {
    KIV_RTTI_DECLARE(Event)
  public:
    using KivKSRAnyPool::Event::Event;
  };
  class AddedEvent : public Event {
    KIV_RTTI_DECLARE(AddedEvent)
  public:
    AddedEvent(KivKSRAnyPoolI* pool, KivSolutionI* solution) : Event(pool), solution_(solution) {}
    KivSolutionI* getSolution() const { return solution_; }

  private:
    KivSolutionI* solution_;
  };
  class RemovedEvent : public Event {
    KIV_RTTI_DECLARE(RemovedEvent)
  public:
    RemovedEvent(KivKSRAnyPoolI* pool, KivSolutionI* solution) : Event(pool), solution_(solution) {}
    KivSolutionI* getSolution() const { return solution_; }

  private:
    KivSolutionI* solution_;
  };
  class EndEvent : public Event {
    KIV_RTTI_DECLARE(EndEvent)
  public:
    using Event::Event;
  };

  KivKSRSolutionPool(KivKSRSolutionPoolI* impl = nullptr) : impl_(impl) {}
  // A new solution pool on the memory manager.
  KivKSRSolutionPool(KivGenAlloc* memoryManager, const char* name);
  KivKSRSolutionPoolI* getImpl() const { return impl_; }
  std::int64_t getSize() const;
  KivSolution operator[](std::int64_t index) const;

private:
  KivKSRSolutionPoolI* impl_;
};

class KivKSRSolutionPoolI : public KivKSRAnyPoolI {
  KIV_RTTI_DECLARE(KivKSRSolutionPoolI)
public:
  KivKSRSolutionPoolI(KivGenAlloc* memoryManager, const char* name = nullptr) : KivKSRAnyPoolI(memoryManager, name) {}
  ~KivKSRSolutionPoolI() override;
  void notifyAdded(void* element) override;
  void notifyRemoved(void* element) override;
  void notifyEnd() override;
  // The default solution comparator.
  const KivKSRAnyComparatorI* getDefaultComparator() const override;
  void displayElement(void* element, std::ostream& os) const override;
  // Deletes the solution.
  void endElement(void* element) override;
  KivSolution getSolution(std::int64_t index) const { return KivSolution(static_cast<KivSolutionI*>(get(index))); }
  void add(const KivSolution& s) { KivKSRAnyPoolI::add(s.getImpl()); }
  using KivKSRAnyPoolI::add;
};

// A solution pool of a CP solver (it has the solution pool's run-time type).
class ZovKSRSolutionPoolI : public KivKSRSolutionPoolI {
public:
  ZovKSRSolutionPoolI(KivGenAlloc* memoryManager, KivCPI* solver)
      : KivKSRSolutionPoolI(memoryManager, nullptr), solver_(solver) {}
  KivCPI* getSolver() const { return solver_; }

private:
  KivCPI* solver_;
};

// A new engine solution pool on the solver's solve allocator, deleted when the search backtracks
// past the current position.
ZovKSRSolutionPoolI* makeTemporarySolutionPool(KivCPI* solver);

// The same pointer as a solution pool; Exception "Illegal downcast from KivKSRAnyPool to
// KivKSRSolutionPool" for another pool.
KivKSRSolutionPool toSolutionPool(const KivKSRAnyPool& pool);

// The solutions' own order: a is better when its objective value is strictly better.
class KivKSRDefaultSolutionComparatorI : public KivKSRIsBetterThanComparatorI<KivSolution> {
public:
  KivKSRDefaultSolutionComparatorI() : KivKSRIsBetterThanComparatorI<KivSolution>(nullptr) {}
  using KivKSRIsBetterThanComparatorI<KivSolution>::isBetterThan;
  bool isBetterThan(const KivSolution& a, const KivSolution& b, void*, KivKSRCacheSet*) const override {
    return a.getImpl()->isBetterThan(b.getImpl());
  }
  KivKSRClonableObjectI* makeClone(KivGenAlloc*) const override {
    return const_cast<KivKSRDefaultSolutionComparatorI*>(this);
  }
};
extern KivKSRDefaultSolutionComparatorI KivKSRDefaultSolutionComparator;

// The pool's solutions in pool order.
template <>
struct KivKSRVisitorWalk<KivSolution, KivKSRSolutionPool> {
  static void walk(KivKSRAnyVisitorDriver* driver, const KivKSRSolutionPool& pool);
};
const KivKSRDefaultVisitorI<KivSolution, KivKSRSolutionPool>* getDefaultSolutionPoolVisitor();

// Makes a solution after a prototype.
class KivKSRSolutionFactoryI {
public:
  virtual ~KivKSRSolutionFactoryI();
  virtual KivSolution makeSolution(const KivSolution& prototype, KivCPI* solver) = 0;
};

// The fields of a solution's evolutionary data that the pools and monitors read (the EA's record
// derives from it): the factory of new solutions, the count of watched pools holding it and its
// crowding distance in the archive.
class KivKSRSolutionDataSlots {
public:
  virtual ~KivKSRSolutionDataSlots();
  KivKSRSolutionFactoryI* solutionFactory = nullptr;
  KivInt referenceCount = 0;
  double crowdingDistance = 0.0;
};
// The slots of a solution's evolutionary data, or null.
KivKSRSolutionDataSlots* KivKSRSolutionDataSlotsOf(const KivSolutionI* solution);

// From the solution's evolutionary data when it has a factory slot, else the any-property
// "StoreSolutionFactory", else null.
KivKSRSolutionFactoryI* getSolutionFactory(const KivSolution& solution);
void setSolutionFactory(const KivSolution& solution, KivKSRSolutionFactoryI* factory);

// Tells whether two solutions are the same (the EA solver's test).
class KivKSRSolutionEqualityI {
public:
  virtual ~KivKSRSolutionEqualityI();
  virtual bool areEqual(const KivSolution& a, const KivSolution& b) const = 0;
};

// Adds s to a pool of mutually non-dominated solutions: 0 when a member is better (s rejected), 1
// when s equals a member (not added), 2 when added beside members it neither beats nor loses to,
// 3 when added and every previous member (beaten) removed.
int insertNonDominated(const KivKSRSolutionEqualityI& equality, const KivSolution& s, KivKSRSolutionPoolI* pool,
                       const KivKSRAnyComparatorI* comparator);
