/*
 * Keeps snapshots of integer domains and the evolutionary record attached to a solution. A
 * snapshot takes the smallest form that suits the domain: bounds, a list of values or a copied
 * store. The record holds search statistics and a table from model objects to their saved
 * elements; objects are entered empty, and their elements are made when the record is first
 * filled. Storing a partial solution saves the variables first and then fills the record from the
 * running evolutionary solver, while cloning a solution duplicates its record.
 */
#include "zovp/multipoint/model/ea_solution_data.h"

#include "kiv/saved_vars.h"
#include "kiv/variables.h"
#include "zovp/convert/converter.h"
#include "zovp/kernel/objective.h"
#include "zovp/multipoint/alleles/allele_rules.h"
#include "zovp/multipoint/base/owning_guard.h"
#include "zovp/multipoint/solver/ea_solver.h"
#include "zovp/sched/scheduler.h"
#include "zovp/solver/cp.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/domain_int_var.h"
#include "zovp/vars/domain_store.h"

// ---------------------------------------------------------------------------------------------
// Saved domains

KivEASavedIntVarDomainI::~KivEASavedIntVarDomainI() = default;
KivEASavedArrayDomainI::~KivEASavedArrayDomainI() = default;
KivEASavedVirtualDomainI::~KivEASavedVirtualDomainI() = default;

// Looked up in the copied store at each call, counting from the saved minimum, instead of being
// read from an array.
std::int64_t KivEASavedVirtualDomainI::getValue(std::int64_t i) const { return store_->getNthHigher(min_, i); }

KivEASavedIntVarDomainI* KivEASavedIntVarDomainI::make(KivGenAlloc* allocator, ZovKSRIntVarI* variable) {
  const std::int64_t min = variable->getMin();
  const std::int64_t max = variable->getMax();
  // An interval is fully described by its bounds, so this test comes first and spares the work on
  // the store.
  if (variable->isInterval())
    return new (allocator->alloc(sizeof(KivEASavedIntVarDomainI))) KivEASavedIntVarDomainI(min, max);
  auto* domainVar = dynamic_cast<ZovDomainIntVarI*>(variable);
  ZovAbstractIntDomainI* store = domainVar ? domainVar->getStore() : nullptr;
  if (store && dynamic_cast<ZovIntSetDomainI*>(store)) {
    // The size only bounds the array; the number of values really walked, n, is what the snapshot
    // receives.
    const std::int64_t size = variable->getSize();
    auto* values = static_cast<std::int64_t*>(allocator->alloc(static_cast<std::size_t>(size) * sizeof(std::int64_t)));
    // Walked from the minimum until the iterator no longer advances.
    std::int64_t n = 0;
    for (std::int64_t v = min; n < size; ++n) {
      values[n] = v;
      const std::int64_t next = variable->getNextValue(v);
      // For {2, 5, 9} the walk writes 2, 5 and 9, and the step after 9 does not advance. The extra
      // ++n then counts the 9, because break skips the increment of the loop.
      if (next <= v) {
        ++n;
        break;
      }
      v = next;
    }
    return new (allocator->alloc(sizeof(KivEASavedArrayDomainI))) KivEASavedArrayDomainI(min, max, values, n);
  }
  ZovAbstractIntDomainI* copy = store ? store->copy(variable->getManager()) : nullptr;
  // Without a copied store only the bounds are kept, so {1, 2, 5} would be saved as 1 and 5.
  if (!copy) return new (allocator->alloc(sizeof(KivEASavedIntVarDomainI))) KivEASavedIntVarDomainI(min, max);
  return new (allocator->alloc(sizeof(KivEASavedVirtualDomainI)))
      KivEASavedVirtualDomainI(min, max, variable->getSize(), copy);
}

void KivEASavedIntVarDomainI::makeAll(KivCPI* solver, ZovKSRIntVarI* const* variables, std::int64_t count,
                                      KivEASavedIntVarDomainI** domains) {
  // The snapshots come from the solve allocator and must not be used beyond the life of its
  // memory. The caller provides `domains` with room for `count` pointers.
  for (std::int64_t i = 0; i < count; ++i) domains[i] = make(solver->getSolveAlloc(), variables[i]);
}

// ---------------------------------------------------------------------------------------------
// Solution records

KivEASavedElementI::~KivEASavedElementI() = default;

KivKSREASolutionDataI::KivKSREASolutionDataI(KivGenAlloc* memoryManager)
    : memoryManager_(memoryManager), table_(KivMemoryManager(memoryManager), 1, 2.0) {}

KivKSREASolutionDataI::~KivKSREASolutionDataI() {
  // The record owns its saved elements; the model objects used as keys are left alone.
  table_.forEach([](const Table::Entry& e) { delete e.value; });
}

void* KivKSREASolutionDataI::operator new(std::size_t size, KivGenAlloc* memoryManager) {
  return memoryManager->alloc(size);
}

// Called by the language only when the constructor throws inside a new expression, to give the
// memory back.
void KivKSREASolutionDataI::operator delete(void* p, KivGenAlloc* memoryManager) noexcept {
  memoryManager->free(p, sizeof(KivKSREASolutionDataI));
}

void KivKSREASolutionDataI::operator delete(KivKSREASolutionDataI* p, std::destroying_delete_t, std::size_t size) {
  // The manager is read before the destructor runs, because the member is gone afterwards but is
  // still needed to free the memory.
  KivGenAlloc* memoryManager = p->memoryManager_;
  p->~KivKSREASolutionDataI();
  memoryManager->free(p, size);
}

KivKSREASolutionDataI* KivKSREASolutionDataI::attach(KivSolutionI* solution) {
  // The record is allocated from the solution's own memory manager, so both draw on the same one.
  auto* data = new (solution->getMemoryManagerImpl()) KivKSREASolutionDataI(solution->getMemoryManagerImpl());
  solution->setEvolutionaryData(data);
  return data;
}

KivSolutionI* KivKSREASolutionDataI::makeSolution(KivGenAlloc* memoryManager) {
  auto* solution = new (memoryManager) KivSolutionI(memoryManager);
  // If attaching throws, the guard deletes the solution; it is released once the solution is ready
  // to be handed to the caller.
  KivKSROwningGuard guard([&] { delete solution; });
  attach(solution);
  guard.release();
  return solution;
}

KivKSREASolutionDataI* KivKSREASolutionDataI::get(const KivSolutionI* solution) {
  // Gives null both for a solution without evolutionary data and for data of another type, so
  // callers test the result.
  return dynamic_cast<KivKSREASolutionDataI*>(solution->getEvolutionaryData());
}

KivSolutionI* KivKSREASolutionDataI::cloneSolution(const KivSolutionI* solution, KivGenAlloc* memoryManager) {
  KivSolutionI* clone = solution->makeClone(memoryManager);
  KivKSROwningGuard guard([&] { delete clone; });
  if (const KivKSREASolutionDataI* data = get(solution)) attach(clone)->copyFrom(*data);
  guard.release();
  return clone;
}

// Copies the statistics and clones the elements with this record's memory manager. This table must
// not yet contain any key of `other`, since addEmpty throws on a duplicate; cloneSolution meets
// this by copying into a newly attached record.
void KivKSREASolutionDataI::copyFrom(const KivKSREASolutionDataI& other) {
  unboundVarCount = other.unboundVarCount;
  boundVarCount = other.boundVarCount;
  feasible = other.feasible;
  improving = other.improving;
  failCount = other.failCount;
  logSearchSpaceReduction = other.logSearchSpaceReduction;
  startLogSearchSpace = other.startLogSearchSpace;
  intronGeneCount = other.intronGeneCount;
  failingGeneCount = other.failingGeneCount;
  reducingGeneCount = other.reducingGeneCount;
  crowdingDistance = other.crowdingDistance;
  objectiveLow = other.objectiveLow;
  objectiveHigh = other.objectiveHigh;
  other.table_.forEach([&](const Table::Entry& e) {
    // Entered first, so that a clone made is already owned by this record if a later one fails.
    addEmpty(e.key);
    // An entry whose element has not been made yet stays empty in the copy, and is completed when
    // the copy is filled.
    if (e.value) setSavedElement(e.key, e.value->makeClone(memoryManager_, e.key));
  });
}

void KivKSREASolutionDataI::addEmpty(KivEAObjectI* object) {
  Table::Entry** link = nullptr;
  // findOrInsert reports whether the key was there already, so entering an object twice is an
  // error here, whereas setSavedElement accepts both new and known keys.
  if (table_.findOrInsert(object, link, true)) throw AlreadyPresentException();
  (*link)->value = nullptr;
}

void KivKSREASolutionDataI::setSavedElement(KivEAObjectI* object, KivEASavedElementI* element) {
  Table::Entry** link = nullptr;
  table_.findOrInsert(object, link, true);
  KivEASavedElementI* old = (*link)->value;
  (*link)->value = element;
  // The table already points to the new element when the old one is deleted. Setting the same
  // element again must not delete it.
  if (old != element) delete old;
}

void KivKSREASolutionDataI::storePartialSolution(KivSolutionI* solution, const KivCP& solver) {
  for (KivSolutionElementListI* item = solution->getFirst(); item; item = item->next) {
    KivSolutionElementI* element = item->element;
    // Elements that are not numeric give a null var here and go to the general store at the end of
    // the loop.
    auto* saved = dynamic_cast<KivSavedNumVarI*>(element);
    KivNumVarI* var = saved ? saved->getVar() : nullptr;
    // A numeric variable that is still open can be saved by its current range, for example 3 to 8,
    // if the saved element and the variable type allow it. The continue then skips the general
    // store.
    if (var && !solver.isFixed(KivNumVar(var)) && !saved->isAnyTyped() &&
        ((!saved->getNumDomain() && var->getType() != 2) || !var->isEnumerated())) {
      saved->setBounds(solver.getMin(KivNumVar(var)), solver.getMax(KivNumVar(var)));
      continue;
    }
    solution->store(element->getExtractable(), solver.getImpl());
  }
  // The record is filled after the variables, and only when an evolutionary solver is current and
  // the solution carries a record.
  if (KivKSREASolverI* eaSolver = KivCurrentEASolver(solver.getImpl()))
    if (KivKSREASolutionDataI* data = get(solution)) data->fill(eaSolver);
}

void KivKSREASolutionDataI::fill(KivKSREASolverI* eaSolver) {
  table_.forEach([this, eaSolver](Table::Entry& entry) {
    if (!entry.value) {
      KivEASavedElementI* made = entry.key->makeSavedElement(memoryManager_);
      // The slot must be saved while it still holds null; after the assignment the earlier state
      // would be lost.
      memoryManager_->savePointer(&entry.value);
      entry.value = made;
    }
    // Runs for new and existing elements alike, so each fill refreshes what they hold.
    entry.value->store(eaSolver, entry.key);
  });
  KivCPI* cp = eaSolver->getSolver();
  unboundVarCount = cp->getCurrentSearchSize();
  // With a model of 10 variables and 4 still in the search, 6 are counted as bound.
  boundVarCount = KivAlleleModelSize(cp) - unboundVarCount;
  feasible = eaSolver->feasible != 0;
  objectiveLow.clear();
  objectiveHigh.clear();
  if (const ZovKSRObjective* objective = cp->getObjective()) {
    const ZovKSRObjectiveValue& bound = eaSolver->objectiveBounds[0];
    // An objective that is not fixed has no value to compare. The solution is then not improving,
    // and the two objective vectors stay empty as cleared above.
    if (!objective->isFixed()) {
      improving = false;
    } else {
      const ZovKSRObjectiveValue current = objective->getCurrentValue();
      // The counts are compared first, so isGreater only sees values with the same number of
      // criteria; a differing count means not improving.
      improving = bound.getCount() == current.getCount() && objective->isGreater(bound, current);
      const auto count = static_cast<std::size_t>(objective->getCount());
      objectiveLow.resize(count);
      objectiveHigh.resize(count);
      for (std::size_t i = 0; i < count; ++i)
        objective->getCriterionSpan(static_cast<std::int64_t>(i), objectiveLow[i], objectiveHigh[i]);
    }
  } else if (feasible) {
    improving = true;
  }
  // Only the failures since this completion started are counted, not those of the whole search.
  failCount = cp->getNumberOfFails() - eaSolver->failsAtCompletionStart;
  ZovsSchedulerI* scheduler = cp->getConverter() ? cp->getConverter()->getScheduler() : nullptr;
  // The sizes are logarithms, so adding the scheduler's part corresponds to multiplying the two
  // spaces. From 50.0 at decoding to 12.5 now, the reduction is 37.5.
  const double now = cp->getLogSearchSpace() + (scheduler ? scheduler->getLogSearchSpace() : 0.0);
  logSearchSpaceReduction = eaSolver->logSearchSpaceAtDecode - now;
  startLogSearchSpace = eaSolver->logSearchSpaceAtDecode;
  intronGeneCount = eaSolver->getIntronGeneCount();
  failingGeneCount = eaSolver->getFailingGeneCount();
  reducingGeneCount = eaSolver->getReducingGeneCount();
}
