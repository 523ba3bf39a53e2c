/*
 * Keeps ordered pools of element pointers, with a variant for solutions, and tells registered
 * listeners about changes. Membership changes go through add and removeAt, which alter the array
 * first and then send an event through deliver to the listeners whose requested type matches. The
 * virtual notify and element hooks let the solution pool send its own events and delete solutions,
 * so its destructor has to shut the pool down itself. Dropping an element leaves the object alive
 * unless endElements is used. Further functions tie a pool's life to search backtracking, look up
 * solution factories and insert non-dominated solutions.
 */
#include "zovp/multipoint/pools/pools.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "kiv/properties.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/multipoint/base/owning_guard.h"
#include "zovp/multipoint/base/quick_sort.h"
#include "zovp/solver/allocators.h"
#include "zovp/solver/solver.h"

// The parents given here decide who hears what. The solution pool's added, removed and end events
// descend from KivKSRAnyPool::Event but not from KivKSRAnyPool::ModifyEvent, so a listener that
// asks for ModifyEvent is not matched by changes in a solution pool.
KIV_RTTI_DEFINE(KivKSREvent, KivRtti)
KIV_RTTI_DEFINE_NAMED(KivKSRAnyPool::Event, KivKSREvent, "KivKSRAnyPool::Event")
KIV_RTTI_DEFINE_NAMED(KivKSRAnyPool::ModifyEvent, KivKSRAnyPool::Event, "KivKSRAnyPool::ModifyEvent")
KIV_RTTI_DEFINE_NAMED(KivKSRAnyPool::AddedEvent, KivKSRAnyPool::ModifyEvent, "KivKSRAnyPool::AddedEvent")
KIV_RTTI_DEFINE_NAMED(KivKSRAnyPool::RemovedEvent, KivKSRAnyPool::ModifyEvent, "KivKSRAnyPool::RemovedEvent")
KIV_RTTI_DEFINE_NAMED(KivKSRAnyPool::EndEvent, KivKSRAnyPool::Event, "KivKSRAnyPool::EndEvent")
KIV_RTTI_DEFINE_NAMED(KivKSRSolutionPool::Event, KivKSRAnyPool::Event, "KivKSRSolutionPool::Event")
KIV_RTTI_DEFINE_NAMED(KivKSRSolutionPool::AddedEvent, KivKSRSolutionPool::Event, "KivKSRSolutionPool::AddedEvent")
KIV_RTTI_DEFINE_NAMED(KivKSRSolutionPool::RemovedEvent, KivKSRSolutionPool::Event, "KivKSRSolutionPool::RemovedEvent")
KIV_RTTI_DEFINE_NAMED(KivKSRSolutionPool::EndEvent, KivKSRSolutionPool::Event, "KivKSRSolutionPool::EndEvent")
KIV_RTTI_DEFINE(KivKSRListenerI, KivRttiMemoryManagerObjectI)
KIV_RTTI_DEFINE(KivKSRAnyPoolI, KivExtensibleRttiMemoryManagerObjectI)
KIV_RTTI_DEFINE(KivKSRSolutionPoolI, KivKSRAnyPoolI)

KivKSREvent::~KivKSREvent() = default;
KivKSRListenerI::~KivKSRListenerI() = default;
KivKSRSolutionFactoryI::~KivKSRSolutionFactoryI() = default;
KivKSRSolutionDataSlots::~KivKSRSolutionDataSlots() = default;
KivKSRSolutionEqualityI::~KivKSRSolutionEqualityI() = default;

void KivKSRListenerI::handleEvent(const KivKSREvent&) {}

// The root event type, so a listener that does not override this matches all the event types
// defined above.
KivTypeToken KivKSRListenerI::getEventType(const KivKSRAnyPoolI*) const { return KivKSREvent::GetTypeInfo(); }

// ---- any pool ---------------------------------------------------------------------------------

KivKSRAnyPoolI::KivKSRAnyPoolI(KivGenAlloc* memoryManager, const char* name)
    : KivExtensibleRttiMemoryManagerObjectI(memoryManager),
      elements_(KivMemoryManager(memoryManager), 0),
      listeners_(memoryManager) {
  if (name) setName(name);
}

void KivKSRAnyPoolI::shutDown() {
  // Both the derived and the base destructor come through here. The flag makes the second call
  // return at once, so the end event goes out a single time.
  if (shutDown_) return;
  shutDown_ = true;
  // Emptied before the end event and while the listeners are still registered, so they see each
  // removal first and the end last.
  clear();
  if (!listeners_.isEmpty()) {
    notifyEnd();
    listeners_.destroy();
  }
}

KivKSRAnyPoolI::~KivKSRAnyPoolI() {
  shutDown();
  elements_.end();
}

void KivKSRAnyPoolI::deliver(const KivKSREvent& event) {
  const std::int64_t n = listeners_.getSize();
  if (n == 0) return;
  // Acceptance and receivers are worked out before any handler runs, so a handler may add or
  // remove listeners without upsetting the loops over listeners_. In return, a listener removed by
  // an earlier handler still gets the current event and must still be alive.
  std::vector<char> accepted(static_cast<std::size_t>(n));
  for (std::int64_t i = n - 1; i >= 0; --i) accepted[static_cast<std::size_t>(i)] = event.isType(listeners_.at(i).type);
  std::vector<KivKSRListenerI*> receivers;
  for (std::int64_t i = 0; i < n; ++i)
    if (accepted[static_cast<std::size_t>(i)]) receivers.push_back(listeners_.at(i).listener);
  for (KivKSRListenerI* listener : receivers) listener->handleEvent(event);
}

void KivKSRAnyPoolI::notifyAdded(void* element) { deliver(KivKSRAnyPool::AddedEvent(this, element)); }
void KivKSRAnyPoolI::notifyRemoved(void* element) { deliver(KivKSRAnyPool::RemovedEvent(this, element)); }
void KivKSRAnyPoolI::notifyEnd() { deliver(KivKSRAnyPool::EndEvent(this)); }

const KivKSRAnyComparatorI* KivKSRAnyPoolI::getDefaultComparator() const {
  throw Exception("KivAnyPool: getDefaultComparator() not supported.");
}

void KivKSRAnyPoolI::display(std::ostream& os) const {
  if (holder_ && holder_->getName())
    os << holder_->getName();
  else
    os << getClassName() << " (no name)";
  for (std::int64_t i = 0; i < getSize(); ++i) {
    os << "\n    [" << i << "] ";
    displayElement(get(i), os);
  }
  os << "\n";
}

void KivKSRAnyPoolI::displayElement(void* element, std::ostream& os) const { os << element; }

void KivKSRAnyPoolI::endElement(void*) {}

void KivKSRAnyPoolI::add(void* element) {
  elements_.add(element);
  // Sent after the insertion, so a handler already finds the element in the pool.
  if (!listeners_.isEmpty()) notifyAdded(element);
}

void KivKSRAnyPoolI::addAll(const KivKSRAnyPoolI& other) {
  // Adding a pool to itself would never finish: each add raises the getSize() that the loop below
  // tests.
  if (&other == this) throw Exception("KivKSRAnyPoolI::addAll(KivAnyPool) - the pool itself");
  for (std::int64_t i = 0; i < other.getSize(); ++i) add(other.get(i));
}

void KivKSRAnyPoolI::assign(const KivKSRAnyPoolI& other) {
  // Has to come before clear(), which would otherwise empty the source as well.
  if (&other == this) return;
  clear();
  addAll(other);
}

// Compares addresses, not contents, and returns the highest matching index, or -1 if there is
// none.
std::int64_t KivKSRAnyPoolI::lastIndexOf(void* element) const {
  for (std::int64_t i = getSize() - 1; i >= 0; --i)
    if (get(i) == element) return i;
  return -1;
}

void KivKSRAnyPoolI::removeAt(std::int64_t index) {
  // Fetched before the array shrinks, because the removed event needs the pointer and the slot is
  // gone by then.
  void* element = get(index);
  elements_.removeRange(index, 1);
  if (!listeners_.isEmpty()) notifyRemoved(element);
}

// Takes out every occurrence and raises if there is none. With [a, b, a], remove(a) drops index 2,
// then index 0, and leaves [b].
void KivKSRAnyPoolI::remove(void* element) {
  std::int64_t i = lastIndexOf(element);
  if (i < 0) throw Exception("KivKSRAnyPoolI::remove(KivAny) - not found");
  for (; i >= 0; i = lastIndexOf(element)) removeAt(i);
}

void KivKSRAnyPoolI::removeAll(const KivKSRAnyPoolI& other) {
  // Handled apart because the loops below would index a pool that shrinks under them.
  if (&other == this) {
    clear();
    return;
  }
  if (other.getSize() == 0) return;
  // The whole list is checked before anything is removed, so a missing element raises with this
  // pool unchanged.
  for (std::int64_t i = 0; i < other.getSize(); ++i)
    if (lastIndexOf(other.get(i)) < 0) throw Exception("KivKSRAnyPoolI::removeAll(KivAnyPool) - not found");
  // The membership test is repeated because other may hold duplicates. For [a, a], the first
  // remove(a) takes out all copies and a second call would raise.
  for (std::int64_t i = 0; i < other.getSize(); ++i)
    if (lastIndexOf(other.get(i)) >= 0) remove(other.get(i));
}

// Works from the back, so listeners see removals in reverse order. The elements themselves are not
// ended.
void KivKSRAnyPoolI::clear() {
  while (getSize() > 0) removeAt(getSize() - 1);
}

// remove drops all copies before endElement runs, so an object listed twice is ended once, and
// listeners are told of the removal while it still exists.
void KivKSRAnyPoolI::endElements() {
  while (getSize() > 0) {
    void* element = get(getSize() - 1);
    remove(element);
    endElement(element);
  }
}

void KivKSRAnyPoolI::sort(const KivKSRAnyComparatorI* comparator, KivKSRCacheSet* cacheSet) {
  // The sort swaps array slots through references, so no added or removed events are sent. The
  // comparator receives the addresses of the slots, not the element pointers, and a null
  // comparator is not replaced by the default one.
  const KivHandleArray<void*>& items = elements_;
  KivKSRPivotQuickSort(
      0, getSize() - 1, [&items](std::int64_t i) -> void*& { return items[i]; },
      [&](void* const& a, void* const& b) { return comparator->isBetterThan(&a, &b, nullptr, cacheSet); });
}

void KivKSRAnyPoolI::addListener(KivKSRListenerI* listener) {
  // The type is asked for once and stored, so later changes in the listener's answer do not affect
  // delivery. Registering twice makes two entries and two calls per event.
  listeners_.push(ListenerEntry{listener->getEventType(this), listener});
}

// An entry goes only if the listener still reports the type it registered with. Walking backwards
// keeps the indexes yet to be visited valid after a removal.
void KivKSRAnyPoolI::removeListener(KivKSRListenerI* listener) {
  KivTypeToken type = listener->getEventType(this);
  for (std::int64_t i = listeners_.getSize() - 1; i >= 0; --i)
    if (listeners_.at(i).listener == listener && listeners_.at(i).type == type) listeners_.removeAt(i);
}

// ---- solution pool ----------------------------------------------------------------------------

KivKSRSolutionPool::KivKSRSolutionPool(KivGenAlloc* memoryManager, const char* name)
    : impl_(new (memoryManager) KivKSRSolutionPoolI(memoryManager, name)) {}

std::int64_t KivKSRSolutionPool::getSize() const { return impl_ ? impl_->getSize() : 0; }

// Unlike getSize, this needs a non-empty handle.
KivSolution KivKSRSolutionPool::operator[](std::int64_t index) const { return impl_->getSolution(index); }

// Must run here and not just in the base destructor: by then the virtual notify calls would reach
// the base versions, and listeners would get any-pool events instead of solution-pool ones.
KivKSRSolutionPoolI::~KivKSRSolutionPoolI() { shutDown(); }

void KivKSRSolutionPoolI::notifyAdded(void* element) {
  deliver(KivKSRSolutionPool::AddedEvent(this, static_cast<KivSolutionI*>(element)));
}
void KivKSRSolutionPoolI::notifyRemoved(void* element) {
  deliver(KivKSRSolutionPool::RemovedEvent(this, static_cast<KivSolutionI*>(element)));
}
void KivKSRSolutionPoolI::notifyEnd() { deliver(KivKSRSolutionPool::EndEvent(this)); }

const KivKSRAnyComparatorI* KivKSRSolutionPoolI::getDefaultComparator() const {
  return &KivKSRDefaultSolutionComparator;
}

void KivKSRSolutionPoolI::displayElement(void* element, std::ostream& os) const {
  if (element) static_cast<KivSolutionI*>(element)->display(os);
}

// This makes endElements delete solutions, while clear and remove leave them alive.
void KivKSRSolutionPoolI::endElement(void* element) {
  if (element) delete static_cast<KivSolutionI*>(element);
}

KivKSRSolutionPool toSolutionPool(const KivKSRAnyPool& pool) {
  KivKSRAnyPoolI* impl = pool.getImpl();
  if (!impl) return KivKSRSolutionPool();
  // The runtime type is checked first because static_cast would accept any pool. An empty handle
  // has passed through above as an empty solution pool.
  if (!impl->isType(KivKSRSolutionPoolI::GetTypeInfo()))
    throw KivKSRSolutionPool::Exception("Illegal downcast from KivKSRAnyPool to KivKSRSolutionPool");
  return KivKSRSolutionPool(static_cast<KivKSRSolutionPoolI*>(impl));
}

// ---- temporary pools --------------------------------------------------------------------------

namespace {

// Run on backtrack past the position it was pushed at: deletes its object.
template <class T>
class ZovKSRMakeTemporaryI : public ZovKSRGoalI {
public:
  ZovKSRMakeTemporaryI(ZovManagerI* manager, T* object) : ZovKSRGoalI(manager), object_(object) {}
  ZovKSRGoalI* execute() override {
    delete object_;
    // Cleared so that a second execution would delete a null pointer, which does nothing.
    object_ = nullptr;
    return nullptr;
  }

private:
  T* object_;
};

}  // namespace

ZovKSRSolutionPoolI* makeTemporarySolutionPool(KivCPI* solver) {
  ZovSolveAlloc* alloc = solver->getSolveAlloc();
  auto* pool = new (static_cast<KivGenAlloc*>(alloc)) ZovKSRSolutionPoolI(alloc, solver);
  ZovManagerI* manager = solver->getManager();
  // Until the goal exists nothing else would delete the pool, so the guard covers a throw from
  // make. After release the goal is the owner, and the returned pointer must not be used once
  // search backtracks past this call.
  KivKSROwningGuard guard([pool] { delete pool; });
  ZovKSRGoalI* goal = manager->make<ZovKSRMakeTemporaryI<ZovKSRSolutionPoolI>>(manager, pool);
  guard.release();
  manager->pushReversibleGoal(goal);
  return pool;
}

// ---- static comparator and visitors -----------------------------------------------------------

KivKSRDefaultSolutionComparatorI KivKSRDefaultSolutionComparator;

void KivKSRVisitorWalk<KivSolution, KivKSRSolutionPool>::walk(KivKSRAnyVisitorDriver* driver,
                                                              const KivKSRSolutionPool& pool) {
  KivKSRSolutionPoolI* impl = pool.getImpl();
  // An empty handle is walked as length 0, so the lambda has no index for which to dereference
  // impl.
  KivKSRWalkIndexed<KivSolution>(driver, impl ? impl->getSize() : 0,
                                 [impl](std::int64_t i) { return impl->getSolution(i); });
}

namespace {
KivKSRDefaultVisitorI<KivSolution, KivKSRSolutionPool> defaultSolutionPoolVisitor;
}

const KivKSRDefaultVisitorI<KivSolution, KivKSRSolutionPool>* getDefaultSolutionPoolVisitor() {
  return &defaultSolutionPoolVisitor;
}

// ---- solution factories -----------------------------------------------------------------------

KivKSRSolutionDataSlots* KivKSRSolutionDataSlotsOf(const KivSolutionI* solution) {
  // Yields null both when the solution has no evolutionary data and when that data is of another
  // kind.
  return dynamic_cast<KivKSRSolutionDataSlots*>(solution->getEvolutionaryData());
}

namespace {
constexpr const char* solutionFactoryProperty = "StoreSolutionFactory";

KivKSRSolutionDataSlots* factorySlot(const KivSolution& solution) {
  return KivKSRSolutionDataSlotsOf(solution.getImpl());
}
}  // namespace

KivKSRSolutionFactoryI* getSolutionFactory(const KivSolution& solution) {
  // A slot has the last word: if it exists but holds null, null is returned and the property is
  // not consulted.
  if (KivKSRSolutionDataSlots* slot = factorySlot(solution)) return slot->solutionFactory;
  KivSolutionI* impl = solution.getImpl();
  if (impl->hasProperty(solutionFactoryProperty))
    return static_cast<KivKSRSolutionFactoryI*>(impl->getAnyProperty(solutionFactoryProperty));
  return nullptr;
}

void setSolutionFactory(const KivSolution& solution, KivKSRSolutionFactoryI* factory) {
  // Writes to the same place getSolutionFactory reads first. Setting the property on a solution
  // that has a slot would have no effect on the lookup.
  if (KivKSRSolutionDataSlots* slot = factorySlot(solution)) {
    slot->solutionFactory = factory;
    return;
  }
  solution.getImpl()->setAnyProperty(solutionFactoryProperty, factory);
}

// ---- best-solution insertion ------------------------------------------------------------------

int insertNonDominated(const KivKSRSolutionEqualityI& equality, const KivSolution& s, KivKSRSolutionPoolI* pool,
                       const KivKSRAnyComparatorI* comparator) {
  KivGenAlloc* memoryManager = pool->getMemoryManagerImpl();
  // Beaten members are gathered here rather than removed in the loop, which keeps the index valid
  // and leaves the pool untouched if a later member beats s.
  KivKSRSolutionPoolI beaten(memoryManager, nullptr);
  // 3 means s is added and beat every member, or the pool was empty; 2, added beside a member it
  // does not beat; 1, an equal member exists, so s is not added; 0, s is beaten.
  int result = 3;
  // Stops at 1 or 0, since no later member can get s added. Suppose both numbers are minimised,
  // the pool is (4,6), (7,2) and s is (3,5). The first member is beaten; the second is neither
  // better, worse nor equal, so result becomes 2 and the pool ends as (7,2), (3,5).
  for (std::int64_t i = 0; i < pool->getSize() && result > 1; ++i) {
    KivSolution m = pool->getSolution(i);
    if (comparator->isBetterThan(&s, &m, nullptr, nullptr))
      beaten.add(m);
    else if (comparator->isBetterThan(&m, &s, nullptr, nullptr))
      result = 0;
    else if (equality.areEqual(s, m))
      result = 1;
    else
      result = std::min(result, 2);
  }
  if (result != 0) {
    pool->removeAll(beaten);
    if (result != 1) pool->add(s);
  }
  return result;
}
